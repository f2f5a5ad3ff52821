/*
 * Exercises the classifier against a small file written into a test data folder and opened before
 * each test. The fill functions are checked on bare widgets, the chooser through scripts that
 * receive the open form, read its controls and click its buttons. The remembered path and the
 * opening count outlive a single test, so the fixture resets the path on both sides and closes
 * what it opened; a test that closes the file itself opens it again or leaves the count at one.
 */
#include "personnel/records/professions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/qt_text.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"

namespace personnel {
namespace {

// The position in the table fixes the RecordId: the entry at index 12 has RecordId 13. Inserting
// an entry in the middle shifts the ids and indexes the tests use as plain numbers.
struct Entry {
  const char* code;
  std::string_view name;
};
// RecordIds from 1.  The two professions of 2321 lie out of code order; the
// unit group 2322 has none.
const Entry kEntries[] = {
    {"1", "Ръководители"_cp},
    {"11", "Законодатели"_cp},
    {"111", "Законодатели и висши служители"_cp},
    {"1111", "Законодатели"_cp},
    {"1111 1001", "Народен представител"_cp},
    {"2", "Специалисти"_cp},
    {"21", "Специалисти по природни науки"_cp},
    {"211", "Физици"_cp},
    {"2111", "Физици и астрономи"_cp},
    {"2111 2001", "Физик"_cp},
    {"23", "Преподаватели"_cp},
    {"232", "Преподаватели в професионалното обучение"_cp},
    {"2321", "Преподаватели в професионалното обучение"_cp},
    {"2321 6002", "Учител, практическо обучение"_cp},
    {"2321 6001", "Преподавател, професионално обучение"_cp},
    {"2322", "Инструктори"_cp},
};

std::vector<std::string> Codes(const QComboBox* combo) {
  std::vector<std::string> codes;
  for (int i = 0; i < combo->count(); ++i) {
    const std::string text = ToCp1251(combo->itemText(i));
    // "Всички" has no blank, so find gives npos and the whole word is returned as its code.
    codes.push_back(text.substr(0, text.find(' ')));
  }
  return codes;
}

// Takes nine characters, the length of a full profession code. On a list of unit groups it would
// also pick up the start of the name.
std::vector<std::string> Codes(const QListWidget* list) {
  std::vector<std::string> codes;
  for (int i = 0; i < list->count(); ++i)
    codes.push_back(ToCp1251(list->item(i)->text()).substr(0, 9));
  return codes;
}

std::string CurrentCode(const QComboBox* combo) {
  const std::string text = ToCp1251(combo->currentText());
  return text.substr(0, text.find(' '));
}

// The code of a list item: its text before the two blanks.
std::string CurrentCode(const QListWidget* list) {
  if (!list->currentItem()) return "";
  const std::string text = ToCp1251(list->currentItem()->text());
  // Searches for two blanks because a profession code has a single one inside: "2321 6001  ..."
  // gives "2321 6001".
  return text.substr(0, text.find("  "));
}

// The chooser's path as shown: the three combos, the unit group and the
// profession.
struct Shown {
  std::string classCode, subclass, group, unitGroup, code;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.classCode << "/" << s.subclass << "/" << s.group << "/" << s.unitGroup << "/"
             << s.code;
}
// The cast is unchecked, so only a script answering the profession chooser may call this. An empty
// list shows as an empty string.
Shown ShownPath(QDialog& form) {
  auto& chooser = static_cast<TFSelProff&>(form);
  return {CurrentCode(chooser.CmbGroup1), CurrentCode(chooser.CmbGroup2),
          CurrentCode(chooser.CmbGroup3), CurrentCode(chooser.LeftList),
          CurrentCode(chooser.RightList)};
}

class ProfessionsTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    // Back to the built-in path 2, 23, 232, 2321 with no code; otherwise the result would depend
    // on which test ran before.
    RememberedProfessionPath() = {};
    RecordFileBuilder file;
    std::uint32_t id = 0;
    for (const Entry& e : kEntries)
      file.Add(
          TestRecord(++id).Text(kClassifierFieldCode, e.code).Text(kClassifierFieldName, e.name));
    file.WriteTo(dir / "NCProff.dat");
    ASSERT_TRUE(OpenProfessionFile());
  }
  void TearDown() override {
    CloseProfessionFile();
    RememberedProfessionPath() = {};
  }

  // Opens the chooser for an edit holding the text; the script sees it.
  bool Choose(QLineEdit& edit, std::string_view text, std::function<void(QDialog&)> script) {
    edit.setText(FromCp1251(text));
    // The script has to be in place before the call below, which shows the form and returns only
    // when it is finished.
    presenter.AnswerForm(std::move(script));
    return ChooseProfessionCode(nullptr, &edit);
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, so it is destroyed first.
  ScopedPresenter scoped{presenter};
};

TEST_F(ProfessionsTest, TheEntriesAreReadInFileOrderThroughOneHandle) {
  std::array<std::uint8_t, 2048> entry{};
  std::vector<std::string> codes;
  for (bool more = FirstProfession(entry); more; more = NextProfession(entry))
    codes.push_back(GetFieldText(entry, kClassifierFieldCode));
  ASSERT_EQ(codes.size(), std::size(kEntries));
  EXPECT_EQ(codes.front(), "1");
  EXPECT_EQ(codes.back(), "2322");
  // Reading on past the end keeps failing and does not wrap round to the first entry.
  EXPECT_FALSE(NextProfession(entry));
  // RecordId 15 is the fifteenth entry, "2321 6001", although its code sorts before that of entry
  // 14. The table has 16 entries, so 17 is not found.
  ASSERT_TRUE(FindProfessionByCode(15, entry));
  EXPECT_EQ(GetFieldText(entry, kClassifierFieldCode), "2321 6001");
  EXPECT_FALSE(FindProfessionByCode(17, entry));
  CloseProfessionFile();
  EXPECT_FALSE(FirstProfession(entry));
  EXPECT_FALSE(FindProfessionByCode(15, entry));
  // Opened again so that the close in TearDown has an opening to match.
  ASSERT_TRUE(OpenProfessionFile());
}

TEST_F(ProfessionsTest, EveryUserClosesItsOwnOpening) {
  std::array<std::uint8_t, 2048> entry{};
  // SetUp made the count 1 and this makes it 2. The first close leaves 1 and the file readable,
  // the second leaves 0 and closes it.
  ASSERT_TRUE(OpenProfessionFile());  // a second user, such as the card
  CloseProfessionFile();
  EXPECT_TRUE(FirstProfession(entry)) << "the first user's opening holds";
  CloseProfessionFile();
  EXPECT_FALSE(FirstProfession(entry));
  CloseProfessionFile();  // one close too many changes nothing
  // The program's hold outlives its users.
  HoldProfessionFile(true);
  // With the hold on, the count goes to 1 and back to 0 without closing the list; only releasing
  // the hold closes it.
  ASSERT_TRUE(OpenProfessionFile());
  CloseProfessionFile();
  EXPECT_TRUE(FirstProfession(entry));
  HoldProfessionFile(false);
  EXPECT_FALSE(FirstProfession(entry));
  ASSERT_TRUE(OpenProfessionFile());
}

TEST_F(ProfessionsTest, TheComboListsOneLevelUnderThePrefix) {
  struct Case {
    int level;
    const char* prefix;
    const char* selected;
    std::vector<std::string> codes;
    int current;
  };
  // The last number is the expected index, with "Всички" at 0. For prefix "2" and selected "23"
  // the items are "Всички", 21, 23, so the index is 2. Selected "2321 6001" at level 3 is compared
  // as "232". Prefix "9" finds no entry, which leaves index 0.
  const Case cases[] = {
      {1, "", "2", {"Всички"_cp, "1", "2"}, 2},        {1, "", "", {"Всички"_cp, "1", "2"}, 1},
      {2, "", "", {"Всички"_cp, "11", "21", "23"}, 1}, {2, "2", "23", {"Всички"_cp, "21", "23"}, 2},
      {2, "2", "2", {"Всички"_cp, "21", "23"}, 1},  // "2" is not the first two of "21"
      {3, "23", "2321 6001", {"Всички"_cp, "232"}, 1}, {3, "9", "", {"Всички"_cp}, 0},
  };
  // One combo serves all the cases, so items left over from the previous fill would show up as
  // extra codes.
  QComboBox combo;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.prefix + " " + c.selected);
    FillProfessionCombo(&combo, c.level, c.prefix, c.selected);
    EXPECT_EQ(Codes(&combo), c.codes);
    EXPECT_EQ(combo.currentIndex(), c.current);
    EXPECT_EQ(ItemObject(&combo, 0), 0);
  }
  FillProfessionCombo(&combo, 4, "23", "");
  // "Всички" and the unit groups 2321 and 2322.
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(ToCp1251(combo.itemText(1)), "2321  " + std::string(kEntries[12].name));
  EXPECT_EQ(ItemObject(&combo, 1), 13);
}

TEST_F(ProfessionsTest, TheListSelectsTheCodeOrItsFirstItem) {
  QListWidget list;
  FillProfessionList(&list, 9, "2321", "2321 6001");
  // This list is not sorted, so the file's order shows: 6002 before 6001. That makes the selection
  // of 6001 a real match and not just the first item.
  EXPECT_EQ(Codes(&list), (std::vector<std::string>{"2321 6002", "2321 6001"}));
  EXPECT_EQ(CurrentCode(&list), "2321 6001");
  FillProfessionList(&list, 9, "2321", "");
  EXPECT_EQ(CurrentCode(&list), "2321 6002");
  FillProfessionList(&list, 9, "2322", "");
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.currentItem(), nullptr);
}

TEST_F(ProfessionsTest, AnEmptyEditOpensOnTheRememberedPath) {
  QLineEdit edit;
  Shown first;
  ASSERT_TRUE(Choose(edit, "", [&](QDialog& form) {
    first = ShownPath(form);
    // The professions are sorted by their text.
    EXPECT_EQ(Codes(static_cast<TFSelProff&>(form).RightList),
              (std::vector<std::string>{"2321 6001", "2321 6002"}));
    // Down another path: subclass 21.
    auto& chooser = static_cast<TFSelProff&>(form);
    // Object 7 is subclass 21. The index change emits a signal that refills the levels below: the
    // remembered 232 and 2321 do not lie under 21, so 211, 2111 and "2111 2001" are taken as first
    // entries.
    chooser.CmbGroup2->setCurrentIndex(FindItemObject(chooser.CmbGroup2, 7));
    ClickControl(&form, "BtnOk");
  }));
  // No code was remembered at first, so the top of the sorted list is selected, 6001, though 6002
  // comes first in the file.
  EXPECT_EQ(first, (Shown{"2", "23", "232", "2321", "2321 6001"}));
  EXPECT_EQ(ToCp1251(edit.text()), "2111 2001");
  EXPECT_EQ(edit.selectedText(), edit.text());

  Shown again;
  // This script clicks nothing, and the form then ends without being accepted. The path shown is
  // the one confirmed by the first OK.
  EXPECT_FALSE(Choose(edit, "", [&](QDialog& form) { again = ShownPath(form); }));
  EXPECT_EQ(again, (Shown{"2", "21", "211", "2111", "2111 2001"}));
  EXPECT_TRUE(edit.text().isEmpty()) << "a cancelled chooser leaves the edit";
}

TEST_F(ProfessionsTest, AFullCodeOpensOnItsOwnPath) {
  QLineEdit edit;
  Shown shown;
  // The blanks around the code are trimmed before it is split into levels. Choosing 6002 matters:
  // 6001 would be selected even without a match.
  ASSERT_TRUE(Choose(edit, "  2321 6002 ", [&](QDialog& form) {
    shown = ShownPath(form);
    ClickControl(&form, "BtnOk");
  }));
  EXPECT_EQ(shown, (Shown{"2", "23", "232", "2321", "2321 6002"}));
  EXPECT_EQ(ToCp1251(edit.text()), "2321 6002");
}

TEST_F(ProfessionsTest, CancellingKeepsTheCodesTakenFromTheEdit) {
  QLineEdit edit;
  EXPECT_FALSE(Choose(edit, "2111 2001", [](QDialog& form) { ClickControl(&form, "BtnCancel"); }));
  EXPECT_EQ(ToCp1251(edit.text()), "2111 2001");
  // The path was taken from the edit before the chooser opened, and cancelling does not put the
  // old one back.
  EXPECT_EQ(RememberedProfessionPath().subclass, "21");
  EXPECT_EQ(RememberedProfessionPath().unitGroup, "2111");
  // A short text changes only the levels it has; the chooser then finds
  // no subclass 21 under class 1 and shows the first.
  Shown shown;
  EXPECT_FALSE(Choose(edit, "1", [&](QDialog& form) { shown = ShownPath(form); }));
  EXPECT_EQ(shown, (Shown{"1", "11", "111", "1111", "1111 1001"}));
}

TEST_F(ProfessionsTest, AllClassesWidenTheNextLevel) {
  QLineEdit edit;
  std::vector<std::string> subclasses;
  (void)Choose(edit, "", [&](QDialog& form) {
    auto& chooser = static_cast<TFSelProff&>(form);
    // "Всички" gives an empty class code, so the next combo has no prefix and lists the
    // two-character codes of both classes.
    chooser.CmbGroup1->setCurrentIndex(0);
    subclasses = Codes(chooser.CmbGroup2);
  });
  EXPECT_EQ(subclasses, (std::vector<std::string>{"Всички"_cp, "11", "21", "23"}));
}

TEST_F(ProfessionsTest, AUnitGroupWithoutProfessionsOffersNothing) {
  QLineEdit edit;
  bool stayedOpen = false;
  EXPECT_FALSE(Choose(edit, "", [&](QDialog& form) {
    auto& chooser = static_cast<TFSelProff&>(form);
    chooser.LeftList->setCurrentRow(1);  // 2322
    EXPECT_EQ(chooser.RightList->count(), 0);
    ClickControl(&form, "BtnOk");
    // Read inside the script, right after the click, because the form is gone once Choose returns.
    stayedOpen = form.isVisible();
  }));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(edit.text().isEmpty());
  // Moving through the levels updates the path at once, without waiting for OK.
  EXPECT_EQ(RememberedProfessionPath().unitGroup, "2322");
}

TEST_F(ProfessionsTest, WithoutTheFileNothingCanBeChosen) {
  // Closed first, so that no open handle or loaded list remains and the opening below has to look
  // for the file.
  CloseProfessionFile();
  std::filesystem::remove(dir / "NCProff.dat");
  // The failed opening still raises the count to 1, which the close in TearDown takes back.
  EXPECT_FALSE(OpenProfessionFile());
  QLineEdit edit;
  std::size_t classes = 0;
  EXPECT_FALSE(Choose(edit, "", [&](QDialog& form) {
    classes = std::size_t(static_cast<TFSelProff&>(form).CmbGroup1->count());
    ClickControl(&form, "BtnOk");
  }));
  // "Всички" is added without reading the file, so it is the one item left.
  EXPECT_EQ(classes, 1u);
  EXPECT_TRUE(edit.text().isEmpty());
}

}  // namespace
}  // namespace personnel
