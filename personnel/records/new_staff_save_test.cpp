// The employee card at work: the rules of its fields, its OK and what the
// main window's commands store after it, on the sample company.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "personnel/agencies/nssi_data.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/new_staff_children.h"
#include "personnel/records/staff_window_fixture.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/shown_values.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/ui/string_grid.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"
#include "testsupport/child_process.h"

namespace personnel {
namespace {

// One id opens the whole card: OpenCard reads the staff, contract and annex records of an employee
// under the same number, so the sample must hold this id in all three tables.
constexpr std::uint32_t kEmployee = 1;

// The nine digits with their check digit.
std::string Egn(std::string egn) {
  // Weights of the Bulgarian personal number's checksum, one for each of the nine digits. The
  // input must be exactly nine digits, since neither length nor characters are checked here.
  constexpr int kWeights[] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
  int sum = 0;
  for (int k = 0; k < 9; ++k) sum += (egn[std::size_t(k)] - '0') * kWeights[k];
  // The check digit is the weighted sum modulo 11, with a remainder of 10 written as 0 so that it
  // stays one digit. "800515124" gives 16+0+0+25+10+45+7+6+24 = 133, remainder 1, hence
  // "8005151241"; "174403000" gives 109, remainder 10, hence "1744030000".
  egn += std::to_string(sum % 11 == 10 ? 0 : sum % 11);
  return egn;
}
// A valid personal number of 15.05.1980 whose ninth digit is the given one.
std::string EgnWithNinthDigit(int ninth) {
  // The ninth digit carries the sex, even for a man and odd for a woman. Digit 4 makes
  // "8005151241", a man's number, and 7 makes "8005151278", a woman's.
  return Egn("80051512" + std::to_string(ninth));
}

// Tests on this fixture reach the card in two ways. Rule tests build it with OpenCard on the
// fixture's buffers, fill it with Type and Pick, press OK through PressOk and then compare the
// buffers with the copies in before_; nothing goes to the tables there. Command tests queue a
// callback with presenter.AnswerForm, then choose a menu command of the main window; the callback
// plays the user while the card is open, and the result is read back from the tables.
class CardAtWorkTest : public StaffWindowTest {
 protected:
  void SetUp() override {
    StaffWindowTest::SetUp();
    // The count must cover the ids that EverySampleCardIsStoredAsItWas walks, 1 to 12.
    StartSampleCompany(12);
    InstallStaffCard();
  }

  // The card of the sample's first employee on buffers of the test.
  std::unique_ptr<TFNewStaff> OpenCard(std::uint32_t id = kEmployee) {
    // EXPECT is used because the function returns a value, and the ASSERT macros compile only in
    // functions returning void. Reading the three records anew on each call gives every case of a
    // loop a fresh start, even after the case before it changed the buffers.
    EXPECT_TRUE(TableReadRecord(kTableStaff, id, staff_));
    EXPECT_TRUE(TableReadRecord(kTableContracts, id, contract_));
    EXPECT_TRUE(TableReadRecord(kTableAnnexes, id, agreement_));
    // The snapshot is taken before the card is built, so that anything the card writes into the
    // buffers, on opening or on OK, shows up as a difference.
    before_ = {staff_, contract_, agreement_};
    // The card works on the fixture's own buffers: after OK the tests find the new values in
    // staff_, contract_ and agreement_. The buffers are members and the card a local of the test,
    // so they outlive it.
    auto card = std::make_unique<TFNewStaff>(nullptr, staff_, contract_, agreement_, lines_,
                                             kRecordBufferSize);
    return card;
  }
  // Sets the text as a program would, which sends textChanged but moves no focus, so what the card
  // does on leaving an edit is not triggered. The text is in code page 1251; literals in UTF-8
  // with Cyrillic letters must be converted first. A missing control fails the test but ends only
  // this helper, not the caller.
  static void Type(QWidget& card, const char* name, std::string_view text1251) {
    auto* edit = FindControl<QLineEdit>(&card, name);
    ASSERT_NE(edit, nullptr) << name;
    edit->setText(FromCp1251(text1251));
  }
  static void Pick(QWidget& card, const char* name, int index) {
    auto* combo = FindControl<QComboBox>(&card, name);
    ASSERT_NE(combo, nullptr) << name;
    combo->setCurrentIndex(index);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand to run the handlers tied to it. Index -1 means that nothing is
    // chosen.
    emit combo->activated(index);
  }
  // Presses OK; true when the card closed with OK.
  bool PressOk(TFNewStaff& card) {
    // Clearing first makes LastMessage speak of this press alone. Several tests press OK
    // repeatedly on one card, each time after a refusal; once accepted, result() stays Accepted,
    // so a later refusal on the same card would not be noticed.
    presenter.Clear();
    card.BtnOkClick();
    return card.result() == QDialog::Accepted;
  }
  // Gives an empty string when nothing was said, so a comparison with an expected message fails
  // plainly instead of reading the back of an empty vector.
  std::string LastMessage() const {
    const auto texts = presenter.MessageTexts();
    return texts.empty() ? std::string() : texts.back();
  }
  // Covers the three records but not lines_. It is used after refusals, where OK must leave no
  // half-written record, and after an OK without changes.
  bool BuffersUnchanged() const {
    return staff_ == before_[0] && contract_ == before_[1] && agreement_ == before_[2];
  }

  RecordBuffer staff_{}, contract_{}, agreement_{}, lines_{};
  // Kept in the order staff, contract, agreement; tests use the indexes 0, 1 and 2 directly.
  std::array<RecordBuffer, 3> before_{};
};

TEST_F(CardAtWorkTest, TheSampleEmployeeIsStoredAsHeWas) {
  // Nothing is typed between opening and OK, so any difference found below comes from the card
  // itself.
  auto card = OpenCard();
  ASSERT_TRUE(PressOk(*card)) << LastMessage();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldFirstName),
            ReadRecordText(before_[0], kStaffFieldFirstName));
  EXPECT_EQ(ReadRecordRef(staff_, kStaffFieldProfession),
            ReadRecordRef(before_[0], kStaffFieldProfession));
  // What OK only writes again of what the card showed (the days code, the
  // birth date from the ЕГН) is no change: the records stay as read.
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldDaysCodeDigit),
            ReadRecordText(before_[0], kStaffFieldDaysCodeDigit));
  EXPECT_TRUE(BuffersUnchanged());
}

// OK puts what the user changed into the record as read, and nothing that
// the card only wrote again of what it showed: an empty yearly percent
// stays empty beside the salary he typed.
TEST_F(CardAtWorkTest, TheUsersChangeIsStoredAndWhatTheCardOnlyNormalisedIsNot) {
  RecordBuffer record{};
  // The empty percent has to be in the table before the card opens, because OpenCard reads the
  // record from there and takes its snapshot from the same read.
  ASSERT_TRUE(TableReadRecord(kTableStaff, kEmployee, record));
  const RecordBuffer read = record;
  SetField(record, kStaffFieldSeniorityPercent, nullptr, 0, 0);
  // The update is given both the record as read and the changed one, hence the copy made before
  // the field was emptied.
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, read, record));
  auto card = OpenCard();
  EXPECT_EQ(ControlTextOf(card.get(), "EYearPercent"), "");
  Type(*card, "EEmployeeSalary", "1500");
  ASSERT_TRUE(PressOk(*card)) << LastMessage();
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldSalary), "1500.00");
  // Control and record differ on purpose after OK: the edit shows the normalised "0.00", while the
  // field, which the user left alone, is still empty. Storing the control's text without comparing
  // it with what was shown would break the next line.
  EXPECT_EQ(ControlTextOf(card.get(), "EYearPercent"), "0.00");
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldSeniorityPercent), "");
  // Only the salary differs from the record as read.
  RecordBuffer expected = before_[0];
  // The expected record is built from the snapshot with one field replaced, so the comparison
  // covers the other staff fields without naming them.
  SetFieldText(expected, kStaffFieldSalary, "1500.00", kRecordBufferSize);
  EXPECT_EQ(ShownRecord::Of(staff_), ShownRecord::Of(expected));
  EXPECT_EQ(contract_, before_[1]);
  EXPECT_EQ(agreement_, before_[2]);
}

// Every card of the sample is stored as it was, without a word: each
// personal number fits its person's sex, and nothing the user left is
// written again.
TEST_F(CardAtWorkTest, EverySampleCardIsStoredAsItWas) {
  for (std::uint32_t id = 1; id <= 12; ++id) {
    SCOPED_TRACE(id);
    auto card = OpenCard(id);
    ASSERT_TRUE(PressOk(*card)) << LastMessage();
    EXPECT_TRUE(presenter.MessageTexts().empty());
    // The number is taken from before_ because staff_ has already been through OK and could hold a
    // rewritten one.
    const std::string egn = ReadRecordText(before_[0], kStaffFieldPersonalNumber);
    EXPECT_EQ(ReadRecordText(staff_, kStaffFieldPersonalNumber), egn);
    EXPECT_EQ(ReadRecordRef(staff_, kStaffFieldSex), ReadRecordRef(before_[0], kStaffFieldSex));
    EXPECT_TRUE(BuffersUnchanged());
  }
}

TEST_F(CardAtWorkTest, AmountsAreStoredAsTypedWithTwoDecimals) {
  struct Case {
    const char* typed;
    // Also the text the edit must show after OK. An empty input is not a refusal: it is stored as
    // "0.00". Blanks around the number are dropped, and a decimal comma is refused like letters
    // are.
    const char* stored;  // empty: refused
  };
  const Case cases[] = {
      {"131072.01", "131072.01"},
      {"131071.99", "131071.99"},
      {"", "0.00"},
      {" 1200.5 ", "1200.50"},
      {"12,50", ""},
      {"abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto card = OpenCard();
    // The same text goes into the salary of the staff record, of the contract and of the
    // agreement's new state, so one case checks three fields that end up in three different
    // records.
    Type(*card, "EEmployeeSalary", c.typed);
    Type(*card, "ESalary", c.typed);
    Type(*card, "EExSalary2", c.typed);
    const bool ok = PressOk(*card);
    if (*c.stored == 0) {
      EXPECT_FALSE(ok);
      // With all three edits wrong, the message checked is the last one shown, and it names one
      // field. The buffers must be untouched although OK had three records to fill.
      EXPECT_EQ(LastMessage(), "Некоректни данни \"Размер на ОТВ\"!"_cp.view());
      EXPECT_TRUE(BuffersUnchanged());
      continue;
    }
    ASSERT_TRUE(ok) << LastMessage();
    EXPECT_EQ(ReadRecordText(staff_, kStaffFieldSalary), c.stored);
    EXPECT_EQ(ReadRecordText(contract_, kContractFieldSalary), c.stored);
    EXPECT_EQ(ReadRecordText(agreement_, kAnnexFieldSalaryAfter), c.stored);
    EXPECT_EQ(ControlTextOf(card.get(), "EEmployeeSalary"), c.stored);
  }
}

TEST_F(CardAtWorkTest, TheNinthDigitOfTheEgnMustFitTheSex) {
  struct Case {
    int ninth;
    int sex;  // item of CBSex: 0 the woman, 1 the man
    bool ok;
  };
  // Each digit is tried with both sexes, so a check that looks at only one of the two would fail:
  // 4 is refused for the woman and accepted for the man, 7 the other way round.
  const Case cases[] = {{4, 0, false}, {4, 1, true}, {7, 1, false}, {7, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ninth << " " << c.sex);
    auto card = OpenCard();
    Type(*card, "EEGN", EgnWithNinthDigit(c.ninth));
    Pick(*card, "CBSex", c.sex);
    EXPECT_EQ(PressOk(*card), c.ok) << LastMessage();
    if (c.ok) {
      EXPECT_EQ(ReadRecordText(staff_, kStaffFieldPersonalNumber), EgnWithNinthDigit(c.ninth));
      // The birth date is not typed; it follows from the number, where 800515 reads as year 80,
      // month 05, day 15.
      EXPECT_EQ(ReadRecordText(staff_, kStaffFieldBirthDate), "15.05.1980");
    } else {
      EXPECT_EQ(LastMessage(), "Невалидни данни за 'ЕГН'!"_cp.view());
    }
  }
  // A number that is no ЕГН, and none at all.
  auto card = OpenCard();
  // Wrong only in its last digit: the first nine give 109 + 3*6 = 127, remainder 6, so a valid
  // number would end in 6 and not in 1. The message differs from the one for a number that does
  // not fit the sex.
  Type(*card, "EEGN", "8005151231");
  EXPECT_FALSE(PressOk(*card));
  EXPECT_EQ(LastMessage(), "Невалидни данни\r\nв поле \"ЕГН\"."_cp.view());
  // The same card goes on after each refusal, so these steps also check that a refused OK leaves
  // it usable.
  Type(*card, "EEGN", "");
  EXPECT_FALSE(PressOk(*card));
  EXPECT_EQ(LastMessage(), "Въвеждането на Име, Фамилия и ЕГН е задължително."_cp.view());
  // An ЛНЧ needs the birth date instead.
  Pick(*card, "CBEGN", 1);
  // With the second kind of number chosen the birth date can no longer be derived, so its edit has
  // to be enabled, and OK insists on a date there.
  Type(*card, "EEGN", "1234567890");
  EXPECT_TRUE(FindControl<QLineEdit>(card.get(), "EBirthDate")->isEnabled());
  Type(*card, "EBirthDate", "");
  EXPECT_FALSE(PressOk(*card));
  EXPECT_EQ(LastMessage(), "Полето \"Рожд. дата (чужд.)\"\r\nтрябва да бъде попълнено!"_cp.view());
  Type(*card, "EBirthDate", "3.4.1990");
  ASSERT_TRUE(PressOk(*card)) << LastMessage();
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldForeigner), "Да"_cp.view());
  // The typed 3.4.1990 is stored with two-digit day and month, just as a date taken from an ЕГН
  // is.
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldBirthDate), "03.04.1990");
}

TEST_F(CardAtWorkTest, AProfessionCodeIsLookedUpInTheClassifier) {
  struct Case {
    const char* typed;
    const char* shown;
    std::uint32_t id;  // 0: refused
    // The message, not the id, tells whether a case is accepted: an empty code has id 0 too, but
    // there it means a contract stored without a profession.
    std::string_view message;
  };
  const Case cases[] = {
      {"23216001", "2321 6001", 5, {}},
      {"2321 6001", "2321 6001", 5, {}},
      {"", "", 0, {}},
      {"2321600", "2321600", 0, "Дължината на кода\r\nтрябва да e 8 знака."_cp},
      {"99999999", "9999 9999", 0, "Въведеният код не фигурира\r\nв номенклатурата."_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto card = OpenCard();
    // The shown text is checked for refused codes as well. Eight digits are split into two groups
    // of four even when the classifier lacks them, as "9999 9999", while seven digits stay as
    // typed.
    Type(*card, "EditNKPCode1", c.typed);
    const bool ok = PressOk(*card);
    EXPECT_EQ(ControlTextOf(card.get(), "EditNKPCode1"), c.shown);
    EXPECT_EQ(ok, c.message.empty()) << LastMessage();
    if (ok)
      EXPECT_EQ(ReadRecordRef(contract_, kContractFieldProfession), c.id);
    else
      EXPECT_EQ(LastMessage(), c.message);
  }
}

TEST_F(CardAtWorkTest, ATermIsStoredLowerCasedWithSingleBlanks) {
  struct Case {
    const char* typed;
    std::string_view stored;  // empty: refused
  };
  const Case cases[] = {
      {"Безсрочен  ", "безсрочен"_cp},
      {"  БЕЗСРОЧЕН", "безсрочен"_cp},
      {"31.12.2030", "31.12.2030"},
      {"1.2.2031", "01.02.2031"},
      {"", ""},
      {"до края", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto card = OpenCard();
    Type(*card, "EContractPeriod", cp1251::FromUtf8(c.typed));
    // Refused and accepted-but-empty are told apart by the view's pointer: {} has a null pointer
    // and stands for a refusal, while the literal "" has a non-null one and stands for an empty
    // term that is stored. Testing stored.empty() would mix up the two.
    const bool refused = c.stored.data() == nullptr;
    EXPECT_EQ(PressOk(*card), !refused) << LastMessage();
    if (refused)
      EXPECT_EQ(LastMessage(), "Невалидни данни\r\nв поле \"Срок на договора\"."_cp.view());
    else
      EXPECT_EQ(ReadRecordText(contract_, kContractFieldTerm), c.stored);
  }
}

TEST_F(CardAtWorkTest, DatesAreCheckedBeforeTheirOrder) {
  // An empty message means that OK must accept the dates. The order check needs both dates, so a
  // missing start lets any valid end pass, while 28.02.2025 is refused after a start on
  // 01.03.2025. 31.02.2025 looks like a date but is none, and it must be reported even with no end
  // date beside it.
  struct Case {
    const char* from;  // EEmpFromDate
    const char* to;    // EEmpToDate
    std::string_view message;
  };
  const Case cases[] = {
      {"01.03.2025", "31.03.2025", {}},
      {"", "31.03.2025", {}},  // no start: nothing to compare
      {"01.03.2025", "28.02.2025", "Невалидни данни за 'Дата на прекратяване'!"_cp},
      // A text that is no date is said by the date check, not by a failure.
      {"31.02.2025", "", "Невалидни данни за 'В сила от дата'!"_cp},
      {"01.03.2025", "юни", "Невалидни данни за 'Дата на прекратяване'!"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    auto card = OpenCard();
    Type(*card, "EEmpFromDate", c.from);
    Type(*card, "EEmpToDate", cp1251::FromUtf8(c.to));
    EXPECT_EQ(PressOk(*card), c.message.empty()) << LastMessage();
    if (!c.message.empty()) {
      EXPECT_EQ(LastMessage(), c.message);
      // A bad date must stop OK before anything reaches a record, even though the other fields of
      // the card were valid.
      EXPECT_TRUE(BuffersUnchanged());
    }
  }
}

TEST_F(CardAtWorkTest, AContractNoticeOfTypeThreeNeedsATerminationDate) {
  struct Case {
    int type;  // item of CBDocType
    const char* end;
    std::string_view message;
  };
  // The two document types have opposite rules: item 3 requires the termination date and item 1
  // forbids it, so each is tried with and without one.
  const Case cases[] = {
      {3, "", "Не е въведена Дата на прекратяване на ТД"_cp},
      {3, "31.03.2025", {}},
      {1, "", {}},
      {1, "31.03.2025", "Полето \"Дата на прекратяване\"\r\nтрябва да e празно."_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.end);
    auto card = OpenCard();
    FindControl<QCheckBox>(card.get(), "CBNotice")->setChecked(true);
    // setChecked sends no clicked signal, so the click handler is called directly after the box is
    // set, in the order a real click would have.
    card->CBNoticeClick();
    Pick(*card, "CBCorrCode", 0);
    Pick(*card, "CBDocType", c.type);
    Type(*card, "EToDate", c.end);
    EXPECT_EQ(PressOk(*card), c.message.empty()) << LastMessage();
    if (!c.message.empty()) {
      EXPECT_EQ(LastMessage(), c.message);
      continue;
    }
    EXPECT_TRUE(ReadFlagBit(contract_, kContractFieldNoticePending));
    // What is stored is the number of the chosen item as text: item 0 of CBCorrCode gives "0", and
    // item 3 of CBDocType gives "3".
    EXPECT_EQ(ReadRecordText(contract_, kContractFieldNoticeKind), "0");
    EXPECT_EQ(ReadRecordText(contract_, kContractFieldNoticeDocument), std::to_string(c.type));
  }
}

TEST_F(CardAtWorkTest, TheBonusFollowsServicePercentSalaryAndMinimum) {
  struct Case {
    const char* service;
    const char* percent;
    const char* salary;
    int minimum;  // 0: none chosen
    const char* bonus;
  };
  // The bonus is whole years * percent * salary / 100, and zero when the years fall short of the
  // minimum. 5 years at 0.6 on 1000 give 30.00; 3 years 11 months count as 3, below the minimum of
  // 5; 12 years 3 months 5 days count as 12 and give 72.00. No minimum, an empty percent or a
  // salary that is no number also give 0.00.
  const Case cases[] = {
      {"5 г", "0.6", "1000", 5, "30.00"},
      {"3 г 11 м", "0.6", "1000", 5, "0.00"},
      {"12 г 3 м 5 д", "0.6", "1000", 1, "72.00"},
      {"12 г", "0.6", "1000", 0, "0.00"},
      {"12 г", "", "1000", 1, "0.00"},
      {"12 г", "0.6", "abc", 1, "0.00"},
  };
  // The same rule is at work in three places of the card: the general data and the old and new
  // columns of the agreement. Each row names the four inputs and the result of one place.
  const struct {
    const char* service;
    const char* percent;
    const char* salary;
    const char* firstYear;
    const char* result;
  } sets[] = {{"EExperience", "EYearPercent", "EEmployeeSalary", "CBFirstYear", "EWorkSum"},
              {"EExExperience", "EExYearPercent", "EExSalary", "CBExFirstYear", "EExWorkSum"},
              {"EExExperience2", "EExYearPercent2", "EExSalary2", "CBExFirstYear2", "EExWorkSum2"}};
  for (const auto& s : sets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.result) + " " + c.service + " " + std::to_string(c.minimum));
      auto card = OpenCard();
      // Items count from 0 and stand for 1 year upwards, so minimum 5 is item 4, and 0 becomes -1,
      // no choice. The texts follow, and the result is read without pressing OK, so the card must
      // recompute as they change.
      Pick(*card, s.firstYear, c.minimum - 1);
      Type(*card, s.service, cp1251::FromUtf8(c.service));
      Type(*card, s.percent, c.percent);
      Type(*card, s.salary, c.salary);
      EXPECT_EQ(ControlTextOf(card.get(), s.result), c.bonus);
    }
  }
  // Picking the minimum recomputes too, and OK stores what is shown.
  auto card = OpenCard();
  Type(*card, "EExperience", "6 г"_cp);
  Type(*card, "EYearPercent", "1");
  Type(*card, "EEmployeeSalary", "1500");
  // Item 6 asks for 7 years, one more than the 6 typed, so the bonus is zero. Item 5 asks for
  // exactly 6, which is enough: 6 * 1 * 1500 / 100 = 90.00.
  Pick(*card, "CBFirstYear", 6);
  EXPECT_EQ(ControlTextOf(card.get(), "EWorkSum"), "0.00");
  Pick(*card, "CBFirstYear", 5);
  EXPECT_EQ(ControlTextOf(card.get(), "EWorkSum"), "90.00");
  ASSERT_TRUE(PressOk(*card)) << LastMessage();
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldAmount250), "90.00");
  // The record holds the years, not the item: item 5 is stored as "6".
  EXPECT_EQ(ReadRecordText(staff_, kStaffFieldSeniorityMinYears), "6");
}

TEST_F(CardAtWorkTest, LeavingADateEditNormalisesItAndFillsTheEffectiveDate) {
  auto card = OpenCard();
  card->show();
  QApplication::setActiveWindow(card.get());
  // The normalising hangs on edits losing focus, and Qt moves the focus between widgets only in an
  // active window. Without this wait the setFocus calls below could pass without effect.
  ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
  auto* date = FindControl<QLineEdit>(card.get(), "EContractDate");
  auto* from = FindControl<QLineEdit>(card.get(), "EFromDate");
  auto* number = FindControl<QLineEdit>(card.get(), "EContractNumber");
  // The page has to be in front first, because a widget on a hidden page cannot take the focus.
  card->PCEmployeeData->setCurrentIndex(1);
  // The effective date is filled from the contract date only when it is empty, so the sample's
  // value must go first.
  from->clear();
  date->setFocus();
  date->setText("1.2.2024");
  number->setFocus();
  EXPECT_EQ(date->text(), "01.02.2024");
  EXPECT_EQ(from->text(), "01.02.2024");
  // A filled effective date is left alone.
  date->setFocus();
  date->setText("3.2.2024");
  number->setFocus();
  EXPECT_EQ(date->text(), "03.02.2024");
  EXPECT_EQ(from->text(), "01.02.2024");
  // An invalid date stays as typed and is said; going to "Отказ" says nothing.
  presenter.Clear();
  date->setFocus();
  date->setText("32.1.2024");
  number->setFocus();
  EXPECT_EQ(date->text(), "32.1.2024");
  EXPECT_EQ(LastMessage(), "Невалидни данни за 'Дата на сключване'!"_cp.view());
  presenter.Clear();
  date->setFocus();
  // The edit still holds 32.1.2024, so leaving it towards any other control would bring the
  // message again. A user who cancels must not be stopped by it.
  FindControl<QPushButton>(card.get(), "BtnCancel")->setFocus();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // An amount of the agreement shows two decimals once left.
  card->PCEmployeeData->setCurrentIndex(2);
  auto* salary = FindControl<QLineEdit>(card.get(), "EExSalary");
  salary->setFocus();
  salary->setText("1234.5");
  FindControl<QLineEdit>(card.get(), "EExNumber")->setFocus();
  EXPECT_EQ(salary->text(), "1234.50");
  // 1.005 has no exact binary form and lies slightly below its decimal value, so plain rounding of
  // the double would show 1.00; the card must give 1.01. A text that is no number turns into 0.00
  // on leaving, whereas an empty edit stays empty.
  for (const auto& [typed, shown] :
       {std::pair{"1.005", "1.01"}, std::pair{"abc", "0.00"}, std::pair{"", ""}}) {
    salary->setFocus();
    salary->setText(typed);
    FindControl<QLineEdit>(card.get(), "EExNumber")->setFocus();
    EXPECT_EQ(salary->text(), shown);
  }
  card->hide();
}

TEST_F(CardAtWorkTest, TheBasisDecidesTheTerm) {
  // Open-ended bases 8 and 12 beside the sample's two.
  for (std::uint32_t id : {8u, 12u}) {
    RecordBuffer basis{};
    TableNewRecordHeader(kTableContractTypes, basis);
    SetRecordId(id, basis);
    SetFieldText(basis, kClassifierFieldCode, std::to_string(id), kRecordBufferSize);
    SetFieldText(basis, kClassifierFieldName, "чл. 67 КТ"_cp, kRecordBufferSize);
    ASSERT_TRUE(TableWriteRecord(kTableContractTypes, basis));
  }
  struct Case {
    std::uint32_t basis;
    const char* before;
    std::string_view after;
    bool enabled;
  };
  // Both new bases put the open-ended term in place of whatever was there, but 8 also locks the
  // edit while 12 leaves it open. Basis 2 is for a fixed term: it keeps a valid date without its
  // blanks and empties anything else.
  const Case cases[] = {
      {12, "31.12.2030", "безсрочен"_cp, true},
      {8, "", "безсрочен"_cp, false},
      {2, " 31.12.2030 ", "31.12.2030", true},
      {2, "безсрочен", "", true},
      {2, "до края", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.basis << " " << c.before);
    auto card = OpenCard();
    auto* box = FindControl<QComboBox>(card.get(), "CBAnnexReason2");
    Type(*card, "EExContractPeriod2", cp1251::FromUtf8(c.before));
    // The term is typed before the basis is picked, because the choice acts on the text already in
    // the edit; the other order would leave the typed text standing.
    Pick(*card, "CBAnnexReason2", FindItemObject(box, c.basis));
    auto* term = FindControl<QLineEdit>(card.get(), "EExContractPeriod2");
    EXPECT_EQ(ToCp1251(term->text()), c.after);
    EXPECT_EQ(term->isEnabled(), c.enabled);
  }
}

TEST_F(CardAtWorkTest, AnActivityTypedAsItsCodeChoosesItsItem) {
  struct Case {
    const char* typed;
    std::string_view message;
  };
  const Case cases[] = {
      {"6920", {}}, {"", {}}, {"6921", "Невалидни данни\r\nв поле \"Код на ИД по НКИД\"."_cp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto card = OpenCard();
    auto* box = FindControl<QComboBox>(card.get(), "CBPosCode");
    // Dropping the current item leaves the typed text as the only clue, so OK has to find the item
    // by its code.
    box->setCurrentIndex(-1);
    box->setEditText(c.typed);
    EXPECT_EQ(PressOk(*card), c.message.empty()) << LastMessage();
    if (!c.message.empty()) {
      EXPECT_EQ(LastMessage(), c.message);
      continue;
    }
    // An empty text is accepted and stored as reference 0, no activity; "6920" leads to record 1
    // of the classifier.
    EXPECT_EQ(ReadRecordRef(contract_, kContractFieldEconomicActivity), *c.typed ? 1u : 0u);
  }
  // A typed text that names no item of a box without a message stops silently.
  auto card = OpenCard();
  FindControl<QComboBox>(card.get(), "CmbFireReason")->setEditText("чл. 999"_cp.c_str());
  EXPECT_FALSE(PressOk(*card));
  EXPECT_TRUE(presenter.MessageTexts().empty());
  FindControl<QComboBox>(card.get(), "CBPosition")->setEditText("Шеф"_cp.c_str());
  // A valid item here clears the first obstacle. While it was wrong OK stopped silently, and the
  // message about the position could not have appeared.
  FindControl<QComboBox>(card.get(), "CmbFireReason")->setCurrentIndex(0);
  EXPECT_FALSE(PressOk(*card));
  EXPECT_EQ(LastMessage(), "Некоректни данни \"Длъжност\"!"_cp.view());
}

TEST_F(CardAtWorkTest, ARecordWithNoRoomLeftIsSaidAndNothingIsStored) {
  // User fields whose texts fill the record to its last bytes.
  std::vector<FieldTag> tags;
  // The 45 extra fields must exist before the card is opened. With 200 characters in each they
  // alone ask for 9000, so the staff record cannot take everything typed.
  for (int n = 0; n < 45; ++n) {
    ColumnDescriptor column = ColumnDescriptor::Make(kNoField, 0, 0, "ПОЛЕ"_cp, "Поле"_cp);
    ASSERT_TRUE(TableAddUserColumn(kTableStaff, column, kStaffFieldFirstUserColumn, kNoField));
    tags.push_back(column.Tag());
  }
  auto card = OpenCard();
  // Edits are picked by a positive Tag property and not by name, as the added fields have no names
  // known to this test.
  for (QLineEdit* edit : card->findChildren<QLineEdit*>())
    if (edit->property("Tag").toInt() > 0) edit->setText(QString(200, 'x'));
  EXPECT_FALSE(PressOk(*card));
  EXPECT_EQ(LastMessage(),
            "Данните не се побират в записа.\r\nСъкратете някой от текстовете."_cp.view());
  // Running out of room is noticed only while the texts are being written, so this checks that
  // fields which still fitted were not left behind in the buffers.
  EXPECT_TRUE(BuffersUnchanged());
  EXPECT_TRUE(card->isVisible() || card->result() != QDialog::Accepted);
}

TEST_F(CardAtWorkTest, TheCopyButtonsAskFirstAndNoIsTheDefault) {
  auto card = OpenCard();
  Type(*card, "EEmployeeSalary", "2000.00");
  Type(*card, "ESalary", "1000.00");
  // The default answer (No) copies nothing.
  ClickControl(card.get(), "BBUpdate");
  const ScriptedPresenter::Shown* asked = presenter.Last(ScriptedPresenter::Kind::Message);
  ASSERT_NE(asked, nullptr);
  // The mask 0xF00 cuts out the bits of the message box type that name the default button. The
  // second button of a Yes/No box is No, so pressing Enter by mistake overwrites nothing.
  EXPECT_EQ(asked->message.type & 0xF00u, MB_DEFBUTTON2);
  EXPECT_EQ(ControlTextOf(card.get(), "ESalary"), "1000.00");
  // The answer must be queued before the click, since the question is asked and answered inside
  // it. One answer serves one question, so it is queued again before each copy.
  presenter.AnswerMessage(IDYES);
  ClickControl(card.get(), "BBUpdate");
  EXPECT_EQ(ControlTextOf(card.get(), "ESalary"), "2000.00");
  // From the general data into the "От" column, with the bonus.
  Type(*card, "EExperience", "10 г"_cp);
  Type(*card, "EYearPercent", "1");
  // Item 0 is a minimum of 1 year, so 10 years count: 10 * 1 * 2000 / 100 = 200.00.
  Pick(*card, "CBFirstYear", 0);
  EXPECT_EQ(ControlTextOf(card.get(), "EWorkSum"), "200.00");
  presenter.AnswerMessage(IDYES);
  ClickControl(card.get(), "BBUpdateFromCommon");
  EXPECT_EQ(ControlTextOf(card.get(), "EExSalary"), "2000.00");
  EXPECT_EQ(ControlTextOf(card.get(), "EExExperience"), "10 г"_cp.view());
  EXPECT_EQ(ControlTextOf(card.get(), "EExWorkSum"), "200.00");
  // And the "На" column back into the general data.
  Type(*card, "EExSalary2", "3000.00");
  Type(*card, "EExExperience2", "2 г"_cp);
  Type(*card, "EExYearPercent2", "1");
  // Item 1 asks for 2 years, exactly the service typed. After the copy the general data must show
  // 2 * 1 * 3000 / 100 = 60.00, which needs salary, service, percent and minimum to have come over
  // together.
  Pick(*card, "CBExFirstYear2", 1);
  presenter.AnswerMessage(IDYES);
  ClickControl(card.get(), "BBUpdateAnnex");
  EXPECT_EQ(ControlTextOf(card.get(), "EEmployeeSalary"), "3000.00");
  EXPECT_EQ(ControlTextOf(card.get(), "EExperience"), "2 г"_cp.view());
  EXPECT_EQ(ControlTextOf(card.get(), "EWorkSum"), "60.00");
  EXPECT_EQ(FindControl<QComboBox>(card.get(), "CBFirstYear")->currentIndex(), 1);
}

// ---- the children ----------------------------------------------------------------

struct ChildCase {
  const char* name;
  int kind;  // item of CmbEgnType: 0 none, 1 ЕГН, 2 ЛНЧ
  const char* egn;
  const char* birth;
  bool parents;  // certificate and both parents filled
  // Item of CmbMotherEgnType, which counts differently from the child's list: it has no entry for
  // "none", so 0 is an ЕГН and must have a number, while 1 is an ЛНЧ and may go without.
  int motherKind;
  const char* motherEgn;
  std::string_view message;  // empty: accepted
};

TEST_F(CardAtWorkTest, AChildsNumberKindDecidesWhatItNeeds) {
  // One valid number serves the child and the parents. The cases keep pointers into this string,
  // so it must stay alive and unchanged while they are used.
  const std::string egn = EgnWithNinthDigit(4);
  const ChildCase cases[] = {
      {"ЕГН", 1, egn.c_str(), "", true, 0, "", {}},
      {"ЕГН без номер", 1, "", "", false, 0, "", "Полето \"ЕГН\"\r\nтрябва да бъде попълнено!"_cp},
      {"без номер", 0, "", "01.02.2015", true, 0, egn.c_str(), {}},
      {"без родители", 0, "", "01.02.2015", false, 0, "",
       "Полето \"Дата\"\r\nтрябва да бъде попълнено!"_cp},
      {"без дата", 2, "12345", "", true, 0, egn.c_str(),
       "Полето \"Дата на раждане\"\r\nтрябва да бъде попълнено!"_cp},
      {"майка с ЛНЧ без номер", 2, "12345", "01.02.2015", true, 1, "", {}},
      {"майка без ЕГН", 2, "12345", "01.02.2015", true, 0, "",
       "Полето \"ЕГН\"\r\nтрябва да бъде попълнено!"_cp},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record starts with an ЕГН kind and a certificate number, so the test can tell values
    // replaced on OK from values merely left over.
    ChildRecord child;
    child.number = 1;
    child.relation = 1;
    child.idKind = 1;
    child.birthCertificate = "77";  // filled before; an ЕГН empties it
    TFEditChild dialog(nullptr, child);
    Type(dialog, "EditName", "Ана"_cp);
    Type(dialog, "EditSecondName", "Петрова"_cp);
    Type(dialog, "EditLastName", "Иванова"_cp);
    dialog.CmbEgnType->setCurrentIndex(c.kind);
    // Checked right after the choice and before OK: the parents' part is open unless the child has
    // an ЕГН.
    EXPECT_EQ(FindControl<QWidget>(&dialog, "GBMother")->isEnabled(), c.kind != 1);
    Type(dialog, "EditEgn", c.egn);
    Type(dialog, "EditBirthDate", c.birth);
    if (c.parents) {
      Type(dialog, "EditDocument", "123");
      Type(dialog, "EditDocumentDate", "03.02.2015");
      for (const char* who : {"Mother", "Father"}) {
        // The parents' controls differ only in this word, for example EditMotherName and
        // EditFatherName.
        const std::string w(who);
        Type(dialog, ("Edit" + w + "Name").c_str(), "Име"_cp);
        Type(dialog, ("Edit" + w + "SecondName").c_str(), "Презиме"_cp);
        Type(dialog, ("Edit" + w + "LastName").c_str(), "Фамилия"_cp);
        FindControl<QComboBox>(&dialog, "Cmb" + w + "EgnType")->setCurrentIndex(0);
        Type(dialog, ("Edit" + w + "Egn").c_str(), egn);
      }
      // The mother's kind and number are set after the loop, which gave both parents a valid ЕГН;
      // the father keeps his, so the outcome depends on the mother alone.
      FindControl<QComboBox>(&dialog, "CmbMotherEgnType")->setCurrentIndex(c.motherKind);
      Type(dialog, "EditMotherEgn", c.motherEgn);
    }
    presenter.Clear();
    dialog.BtnOkClick();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message.empty()) << LastMessage();
    if (!c.message.empty()) {
      EXPECT_EQ(LastMessage(), c.message);
      EXPECT_EQ(child.firstName, "");  // the record changes only on OK
      continue;
    }
    EXPECT_EQ(child.firstName, "Ана"_cp.view());
    EXPECT_EQ(child.idKind, std::uint8_t(c.kind));
    // With an ЕГН the birth date comes from the number, and the certificate and parents are
    // dropped although this case typed them in. With the other kinds they are stored as entered.
    if (c.kind == 1) {
      EXPECT_EQ(child.birthDate, "15.05.1980");
      EXPECT_EQ(child.birthCertificate, "");
      EXPECT_EQ(child.motherFirstName, "");
    } else {
      EXPECT_EQ(child.birthCertificate, "123");
      EXPECT_EQ(child.motherFirstName, "Име"_cp.view());
      EXPECT_EQ(child.motherIdKind, std::uint8_t(c.motherKind));
    }
  }
}

// What a new user does: a new employee with his contract, an agreement and
// a child; OK; he is found again under his new id, and the payroll program
// reads him from the same file.
TEST_F(CardAtWorkTest, ANewEmployeeWithAContractAnAgreementAndAChildIsStored) {
  Select("Персонал"_cp);
  const std::string egn = EgnWithNinthDigit(4);
  // The callback is only queued here. It runs when Choose opens the card below, while that call is
  // still waiting for the card to close, so the locals it captures by reference are alive.
  presenter.AnswerForm([&](QDialog& form) {
    auto& card = dynamic_cast<TFNewStaff&>(form);
    Type(card, "ENumber", "00100");
    Type(card, "EEGN", egn);
    Pick(card, "CBSex", 1);
    Type(card, "EFirstName", "Петър"_cp);
    Type(card, "ESecondName", "Иванов"_cp);
    Type(card, "ELastName", "Стоянов"_cp);
    Pick(card, "CBQualification", 0);
    Pick(card, "CBRealHours", 7);
    Type(card, "EEmployeeSalary", "131072.01");
    Type(card, "EditNKPCode", "23216001");
    Type(card, "EEmpFromDate", "1.3.2025");
    Type(card, "EContractNumber", "17");
    Type(card, "EContractDate", "28.2.2025");
    Type(card, "EFromDate", "1.3.2025");
    Pick(card, "CBContractReason", 0);
    Type(card, "EContractPeriod", "Безсрочен"_cp);
    Type(card, "ESalary", "131072.01");
    Type(card, "EExNumber", "1");
    Type(card, "EExContractDate", "1.4.2025");
    Type(card, "EExFromDate", "1.4.2025");
    Type(card, "EExSalary2", "140000");
    Pick(card, "CBRegion", 0);
    // The child, through his dialog.
    card.PCEmployeeData->setCurrentIndex(4);
    // The dialog's callback is queued before the button that opens it is pressed, because the
    // click returns only after the dialog has closed.
    presenter.AnswerForm([&](QDialog& dialog) {
      Type(dialog, "EditName", "Ана"_cp);
      Type(dialog, "EditSecondName", "Петрова"_cp);
      Type(dialog, "EditLastName", "Стоянова"_cp);
      // A month above 40 marks a birth in the 2000s: 15 43 01 is 01.03.2015, the date expected
      // further down though it is typed nowhere. The nine digits sum to 78, remainder 1, so the
      // number ends in 1.
      Type(dialog, "EditEgn", Egn("154301000"));
      ClickControl(&dialog, "BtnOk");
    });
    ClickControl(&card, "BtnAddChild");
    ClickControl(&card, "BtnOk");
  });
  const int before = TableRecordCount(kTableStaff);
  Choose("NNew");
  ASSERT_EQ(TableRecordCount(kTableStaff), before + 1) << LastMessage();
  // The new record is expected at the end of the table; its id then leads to the contract and the
  // agreement too, which must have been stored under the same number.
  const std::uint32_t id = TableRecordIdAt(kTableStaff, TableRecordCount(kTableStaff) - 1);
  RecordBuffer staff{}, contract{}, agreement{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, id, staff));
  ASSERT_TRUE(TableReadRecord(kTableContracts, id, contract));
  ASSERT_TRUE(TableReadRecord(kTableAnnexes, id, agreement));
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldFirstName), "Петър"_cp.view());
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldSalary), "131072.01");
  EXPECT_EQ(ReadRecordRef(staff, kStaffFieldProfession), 5u);
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldHireDate), "01.03.2025");
  // Item 7 of the hours box stands for 8 hours, and the days code digit takes the same 8.
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldDailyHours), "8 часа"_cp.view());
  // A new record takes what the card makes of every control.
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldDaysCodeDigit), "8");
  // The percent was not typed either, yet here it is stored as 0.00. An existing record with an
  // empty percent keeps it empty, but a new one has no earlier value to keep.
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldSeniorityPercent), "0.00");
  EXPECT_EQ(ReadRecordText(contract, kContractFieldTerm), "безсрочен"_cp.view());
  EXPECT_EQ(ReadRecordText(contract, kContractFieldSalary), "131072.01");
  EXPECT_EQ(ReadRecordText(agreement, kAnnexFieldSalaryAfter), "140000.00");
  // The child under his id, in the file.
  CloseChildrenTable();
  const std::vector<ChildRecord> children = LoadEmployeeChildren(id);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].employee, id);
  EXPECT_EQ(children[0].firstName, "Ана"_cp.view());
  EXPECT_EQ(children[0].birthDate, "01.03.2015");
  // While the card was open the employee had no id yet; no child may be left under key 0, or the
  // next new employee's card could pick it up.
  EXPECT_TRUE(LoadEmployeeChildren(0).empty());

  // Opening him again shows it all.
  SelectRow(id);
  // The texts are copied out inside the callback, since the controls can be read only while the
  // card is open.
  std::string salary, term, child;
  presenter.AnswerForm([&](QDialog& form) {
    salary = ControlTextOf(&form, "EEmployeeSalary");
    term = ControlTextOf(&form, "EContractPeriod");
    // Column 1 holds the first name, and row 0 is the heading, so this is the first child.
    child = FindControl<StringGrid>(&form, "ChildrenGrid")->Cell(1, 1);
    ClickControl(&form, "BtnCancel");
  });
  Choose("NEdit");
  EXPECT_EQ(salary, "131072.01");
  EXPECT_EQ(term, "безсрочен"_cp.view());
  EXPECT_EQ(child, "Ана"_cp.view());

  // The payroll program reads the file at its next start: he is in it.
  window_->FormClose();
  window_.reset();
  // After the window is gone the tables are closed as well, so that the registration below opens
  // the file afresh and the read does not come from a table still held open.
  CloseAllTables();
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  RecordBuffer read{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, id, read));
  EXPECT_EQ(ReadRecordText(read, kStaffFieldPersonalNumber), egn);
}

// A second record of a person gets his own id, and the child entered on its
// card is stored under it; editing a card changes only that card's children.
TEST_F(CardAtWorkTest, TheChildrenOfASecondRecordAndOfAnEditAreStoredUnderTheirId) {
  const auto addChild = [this](TFNewStaff& card, const char* name) {
    // The name is captured by value, because this callback runs later than the line that queues
    // it.
    presenter.AnswerForm([name](QDialog& dialog) {
      Type(dialog, "EditName", cp1251::FromUtf8(name));
      Type(dialog, "EditSecondName", "Петров"_cp);
      Type(dialog, "EditLastName", "Петров"_cp);
      Type(dialog, "EditEgn", Egn("154301000"));
      ClickControl(&dialog, "BtnOk");
    });
    ClickControl(&card, "BtnAddChild");
  };
  Select("Персонал"_cp);
  SelectRow(kEmployee);
  presenter.AnswerForm([&](QDialog& form) {
    auto& card = dynamic_cast<TFNewStaff&>(form);
    // The card of a second record starts without an id of its own. Had it kept the first
    // employee's key, the child added here would land with him.
    EXPECT_EQ(CardEmployeeKey(), 0u);
    Pick(card, "CBRealHours", 3);
    Pick(card, "CBQualification", 0);
    Pick(card, "CBRegion", 0);
    addChild(card, "Иво");
    ClickControl(&card, "BtnOk");
  });
  const int before = TableRecordCount(kTableStaff);
  Choose("NSecondRecord");
  ASSERT_EQ(TableRecordCount(kTableStaff), before + 1) << LastMessage();
  // The old count is also the index of the record just added, as indexes start at 0.
  const std::uint32_t second = TableRecordIdAt(kTableStaff, before);
  ASSERT_EQ(LoadEmployeeChildren(second).size(), 1u);
  EXPECT_EQ(LoadEmployeeChildren(second)[0].firstName, "Иво"_cp.view());
  // The copy was made from this employee, so this catches a child stored under the source record.
  EXPECT_TRUE(LoadEmployeeChildren(kEmployee).empty());

  // The first employee gets two children; then one is deleted, and a
  // cancelled card changes nothing.
  Select("Персонал"_cp);
  SelectRow(kEmployee);
  std::vector<std::string> rows;
  presenter.AnswerForm([&](QDialog& form) {
    auto& card = dynamic_cast<TFNewStaff&>(form);
    auto* grid = FindControl<StringGrid>(&card, "ChildrenGrid");
    EXPECT_EQ(grid->RowCount(), 2);  // one empty data row
    addChild(card, "Ана");
    EXPECT_EQ(grid->RowCount(), 2);  // the first child takes it
    addChild(card, "Боян");
    // Data starts at row 1; with the heading and two children the grid now has three rows. The
    // names are collected here and compared after the card has closed.
    for (int row = 1; row < grid->RowCount(); ++row) rows.push_back(grid->Cell(1, row));
    ClickControl(&card, "BtnOk");
  });
  Choose("NEdit");
  EXPECT_EQ(rows, (std::vector<std::string>{"Ана"_cp.view().data(), "Боян"_cp.view().data()}));
  EXPECT_EQ(LoadEmployeeChildren(kEmployee).size(), 2u);
  presenter.AnswerForm([&](QDialog& form) {
    auto* grid = FindControl<StringGrid>(&form, "ChildrenGrid");
    grid->SetRow(1);
    // Deleting asks for confirmation, so the answer has to be waiting before the click.
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnDeleteChild");
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cell(1, 1), "Боян"_cp.view());
    ClickControl(&form, "BtnOk");
  });
  Choose("NEdit");
  ASSERT_EQ(LoadEmployeeChildren(kEmployee).size(), 1u);
  presenter.AnswerForm([&](QDialog& form) {
    // The child is removed in the card, but the card is then cancelled. The count read from the
    // table afterwards must still be 1, so a deletion may reach the file only with the card's OK.
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnDeleteChild");
    ClickControl(&form, "BtnCancel");
  });
  Choose("NEdit");
  EXPECT_EQ(LoadEmployeeChildren(kEmployee).size(), 1u);
  EXPECT_EQ(LoadEmployeeChildren(second).size(), 1u);
}

// Two copies of the program on one data folder: the other copy changes one
// child of the employee and adds one while this one's card shows him, and
// the card's user changes the other child.  Everything stays, whichever
// copy stores first; a change of a child the other copy removed is refused
// and told.
class ChildrenSharingTest : public CardAtWorkTest, public testing::WithParamInterface<bool> {
 protected:
  // The employee's two children, stored as a card stores them.
  void StoreTwoChildren() {
    Select("Персонал"_cp);
    SelectRow(kEmployee);
    presenter.AnswerForm([&](QDialog& card) {
      // Each round queues its own dialog callback just before its click, so the two children are
      // entered one after the other on the same card. The numbers make their birth dates
      // 01.03.2015 and 02.12.2016.
      for (const auto& [name, egn] : {std::pair{"Ана", "154301000"}, {"Боян", "165202000"}}) {
        presenter.AnswerForm([&](QDialog& dialog) {
          Type(dialog, "EditName", cp1251::FromUtf8(name));
          Type(dialog, "EditSecondName", "Петрова"_cp);
          Type(dialog, "EditLastName", "Петрова"_cp);
          Type(dialog, "EditEgn", Egn(egn));
          ClickControl(&dialog, "BtnOk");
        });
        ClickControl(&card, "BtnAddChild");
      }
      ClickControl(&card, "BtnOk");
    });
    Choose("NEdit");
    ASSERT_EQ(LoadEmployeeChildren(kEmployee).size(), 2u) << LastMessage();
  }
  // Starts the other copy on the same data folder and waits for its line "shown 2". From then on
  // it has both children loaded, so whatever it stores later rests on the state from before this
  // card's OK.
  std::unique_ptr<ChildProcess> OtherCard() {
    auto other = std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "children-window", dir.path().string(),
        std::to_string(kEmployee)});
    EXPECT_EQ(other->ReadLine(), "shown 2");
    return other;
  }
  static std::string Change(const std::string& what, const ChildRecord& child) {
    const std::string line = FormatChildLine(child);
    // A command to the other copy is the verb, then the child's formatted line without its last
    // two characters. The formatted line must be at least that long, or the unsigned subtraction
    // wraps round.
    return what + " " + line.substr(0, line.size() - 2);
  }
  // The card on the employee; its user gives the first child a second name.
  void EditFirstChild(const std::function<void()>& meanwhile) {
    // Messages from storing the two children are dropped, so the tests can compare the whole list
    // with what this card alone said.
    presenter.Clear();
    presenter.AnswerForm([&](QDialog& card) {
      // Runs once the card is open and before its user touches anything, which is the moment when
      // the other copy can store behind the card's back.
      meanwhile();
      FindControl<StringGrid>(&card, "ChildrenGrid")->SetRow(1);
      presenter.AnswerForm([](QDialog& dialog) {
        Type(dialog, "EditSecondName", "Иванова"_cp);
        ClickControl(&dialog, "BtnOk");
      });
      ClickControl(&card, "BtnEditChild");
      ClickControl(&card, "BtnOk");
    });
    Choose("NEdit");
  }
};

TEST_P(ChildrenSharingTest, WhatTheOtherCopyStoredWhileTheCardWasOpenStays) {
  const bool otherFirst = GetParam();
  StoreTwoChildren();
  const std::vector<ChildRecord> before = LoadEmployeeChildren(kEmployee);
  ChildRecord renamed = before[1];
  // The other copy changes the second child and this card the first, so the two changes concern
  // different records and both can be kept.
  renamed.lastName = "Георгиева"_cp;
  ChildRecord added = before[1];
  added.number = 3;
  added.firstName = "Вера"_cp;
  added.personalNumber = Egn("174403000");
  const std::vector<std::string> theirs = {Change("change 2", renamed), Change("add", added)};
  // Held outside the callback so that the process lives on after the card has closed. In the
  // second order it stores only then, from a view that is older than this card's change.
  std::unique_ptr<ChildProcess> other;
  EditFirstChild([&] {
    other = OtherCard();
    if (otherFirst) {
      for (const std::string& change : theirs)
        ASSERT_TRUE(StoredByTheOtherCopy(*other, change)) << change;
    }
  });
  // An ASSERT inside the callback leaves only the callback. This one ends the test if the callback
  // did not run at all, before the pointer is used.
  ASSERT_TRUE(other);
  if (!otherFirst) {
    for (const std::string& change : theirs)
      ASSERT_TRUE(StoredByTheOtherCopy(*other, change)) << change;
  }
  EXPECT_EQ(other->Wait(), 0);
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
  const std::vector<ChildRecord> stored = LoadEmployeeChildren(kEmployee);
  ASSERT_EQ(stored.size(), 3u);
  ChildRecord first = before[0];
  first.secondName = "Иванова"_cp;
  // Whole records are compared: the first child must carry this card's new name and otherwise be
  // as before, and the other two must be exactly what the other copy sent.
  EXPECT_EQ(stored[0], first);
  EXPECT_EQ(stored[1], renamed);
  EXPECT_EQ(stored[2], added);
}

// Runs the test once with the other copy storing second and once with it storing first; the result
// must be the same.
INSTANTIATE_TEST_SUITE_P(Orders, ChildrenSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// A plain TEST_F on the parameterised fixture: it runs once and has no parameter, so GetParam must
// not be called here or in the helpers it uses.
TEST_F(ChildrenSharingTest, AChangeOfAChildTheOtherCopyRemovedIsRefusedAndTold) {
  StoreTwoChildren();
  const std::vector<ChildRecord> before = LoadEmployeeChildren(kEmployee);
  EditFirstChild([&] {
    // The process is local to the callback and has ended before the card goes on, so the child is
    // certainly gone from the file when OK tries to store the change.
    const std::unique_ptr<ChildProcess> other = OtherCard();
    ASSERT_TRUE(StoredByTheOtherCopy(*other, "delete 1"));
    EXPECT_EQ(other->Wait(), 0);
  });
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                "Записът е премахнат от друга програма.\r\nПромяната не е съхранена."_cp});
  // The edited child must not come back through the card's OK, and the one nobody touched stays
  // exactly as it was.
  EXPECT_EQ(LoadEmployeeChildren(kEmployee), std::vector<ChildRecord>{before[1]});
}


}  // namespace
}  // namespace personnel
