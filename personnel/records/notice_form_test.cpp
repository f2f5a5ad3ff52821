/*
 * Drives the notice dialog and the two fillers against a sample company in a temporary data
 * folder. The fixture writes small templates whose first text is their own name, so a filled
 * document shows which template it came from. The tests set the pending marks straight in the
 * contract and annex records, then open the form, because the list is built in its constructor. A
 * recorder stands for the word processor and reports the path it was started with.
 */
#include "personnel/records/notice_form.h"

#include <QListWidget>

#include "personnel/records/staff_window_fixture.h"
#include "platform/codepage.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

using personnel::TFNotice;

// The base fixture supplies the data folder, the main window and the presenter that collects
// messages; this one adds the templates, the company and the recorder.
class NoticeFormTest : public StaffWindowTest {
 protected:
  // The base set-up comes first, since the lines after it write into the folder it provides. The
  // templates share one list of placeholders, with ДРУГО as a name no filler knows.
  void SetUp() override {
    StaffWindowTest::SetUp();
    programs.WriteRecorder(writer);
    std::filesystem::create_directories(dir / "Blanks");
    // Each template says which it is, then its placeholders.
    for (const char* name : {"Notice_62_1.rtf", "Notice_62_2.rtf", "Notice_62_3.rtf"})
      Template(name, {"ТИП_ЕГН", "ЕКАТТЕ", "ТД, ОСНОВАНИЕ", "тд, осн_пр", "ДС, ОСНОВАНИЕ2",
                      "ОД, ИМЕ", "ДРУГО"});
    StartSampleCompany(6);
    // Points the word processor's path at the recorder, so opening a document leaves a trace
    // instead of starting a real program.
    CurrentStaffSettings().wordPath.assign(writer.string());
  }

  // Builds a body such as "Notice_62_1|<ТИП_ЕГН>|<ЕКАТТЕ>|": the name without its four characters
  // ".rtf", then the placeholders in angle brackets, each closed by a bar. The bars keep empty
  // values visible in the filled text.
  void Template(std::string_view name, std::initializer_list<const char*> fields) {
    std::string body = std::string(name.substr(0, name.size() - 4)) + "|";
    for (const char* f : fields) body += "<" + cp1251::FromUtf8(f) + ">|";
    WriteFileText(dir / "Blanks" / name,
                  "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 " + body + "\\par }");
  }
  std::string Document() const {
    return ReadRtfText(ReadFileText(dir / "Docs" / "Notice_621.rtf")).value_or("<none>");
  }

  // The pending marks of the employee's contract and agreement, the notice
  // type of the contract.
  static void Mark(std::uint32_t id, bool contract, bool agreement, std::string_view type = "1") {
    // A failed ASSERT in this helper leaves the helper alone, not the calling test; the test goes
    // on with the failure recorded.
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(kTableContracts, id, record));
    ASSERT_TRUE(WriteFlagBit(record, kContractFieldNoticePending, contract));
    SetFieldText(record, kContractFieldNoticeDocument, type, record.size());
    ASSERT_TRUE(TableReplaceRecord(kTableContracts, record));
    // The buffer is reused for the annex, so the contract has to be written back before this read.
    ASSERT_TRUE(TableReadRecord(kTableAnnexes, id, record));
    ASSERT_TRUE(WriteFlagBit(record, kAnnexFieldNoticePending, agreement));
    ASSERT_TRUE(TableReplaceRecord(kTableAnnexes, record));
  }
  static void SetField(TableId table, std::uint32_t id, FieldTag tag, std::string_view text) {
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(table, id, record));
    SetFieldText(record, tag, text, record.size());
    ASSERT_TRUE(TableReplaceRecord(table, record));
  }
  // Stores a four-byte record id, the form in which the basis and reason fields refer to their
  // code lists.
  static void SetId(TableId table, std::uint32_t id, FieldTag tag, std::uint32_t value) {
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(table, id, record));
    SetFieldInt(record, tag, std::int32_t(value), 4, record.size());
    ASSERT_TRUE(TableReplaceRecord(table, record));
  }
  // Reads the ids attached to the items in list order, so the check does not depend on how the
  // names were shortened.
  static std::vector<std::int64_t> Listed(const TFNotice& form) {
    const auto* list = form.Control<QListWidget>("LBStaff");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < list->count(); ++i) ids.push_back(ItemObject(list, i));
    return ids;
  }
  // Selects by id, not by row, because the row depends on which other employees have a pending
  // notice.
  static void Pick(TFNotice& form, std::uint32_t id) {
    auto* list = form.Control<QListWidget>("LBStaff");
    list->setCurrentRow(FindItemObject(list, id));
  }

  // The initialisers use `dir` of the base class, which is constructed before these members.
  StartedPrograms programs{dir.path()};
  std::filesystem::path writer = dir / "writer";
};

// Employee 4 has both marks and must appear once; employee 5 has a mark but his staff record is
// deleted, so the expected list is 2, 3, 4.
TEST_F(NoticeFormTest, ListsTheEmployeesWithAPendingNoticeOnce) {
  Mark(2, true, false);
  Mark(3, false, true);
  Mark(4, true, true);
  Mark(5, true, false);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 5, record));
  ASSERT_TRUE(TableMarkDeleted(kTableStaff, record));
  // 120 wide letters cannot fit the list, which forces the short form for employee 3.
  const std::string longName(120, 'W');
  SetField(kTableStaff, 3, kStaffFieldLastName, longName);
  TFNotice form(window_.get());
  EXPECT_EQ(Listed(form), (std::vector<std::int64_t>{2, 3, 4}));
  EXPECT_EQ(form.Control<QListWidget>("LBStaff")->currentRow(), 0);
  // Number and names joined by blanks, while they fit the list.
  const auto text = [](FieldTag tag) { return TableGetFieldText(kTableStaff, 2, tag); };
  EXPECT_EQ(ToCp1251(form.Control<QListWidget>("LBStaff")->item(0)->text()),
            text(kStaffFieldNumber) + " " + text(kStaffFieldFirstName) + " " +
                text(kStaffFieldMiddleName) + " " + text(kStaffFieldLastName));
  // A name too wide keeps the initial of the middle name.
  const auto text3 = [](FieldTag tag) { return TableGetFieldText(kTableStaff, 3, tag); };
  EXPECT_EQ(ToCp1251(form.Control<QListWidget>("LBStaff")->item(1)->text()),
            text3(kStaffFieldNumber) + " " + text3(kStaffFieldFirstName) + " " +
                text3(kStaffFieldMiddleName).substr(0, 1) + ". " + longName);
}

TEST_F(NoticeFormTest, TheTemplateFollowsWhatIsPending) {
  struct Case {
    bool contract, agreement;
    const char* type;
    const char* notice;
  };
  // The contract's type matters only when the contract's notice is the pending one: type "3" with
  // just the agreement marked still gives Notice_62_2. With both marks the contract goes first.
  const Case cases[] = {{true, false, "3", "Notice_62_3"},
                        {true, false, "1", "Notice_62_1"},
                        {true, false, "", "Notice_62_1"},
                        {false, true, "3", "Notice_62_2"},
                        {true, true, "0", "Notice_62_1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notice) + " " + c.type);
    Mark(2, c.contract, c.agreement, c.type);
    // A new form for each case, since a form keeps the list it made when it was constructed.
    TFNotice form(window_.get());
    Pick(form, 2);
    ClickControl(&form, "BtnPrint");
    EXPECT_EQ(programs.StartedWith(), (dir / "Docs" / "Notice_621.rtf").string() + "\n");
    // The bar after the name makes this an exact match of the template, not of a longer name
    // beginning the same way.
    EXPECT_TRUE(Document().starts_with(std::string(c.notice) + "|"));
  }
}

TEST_F(NoticeFormTest, TheNoticesFillTheirOwnPlaceholders) {
  Template("Contract.rtf",
           {"ТИП_ЕГН", "ЕКАТТЕ", "ТД, ОСНОВАНИЕ", "тд, осн_пр", "ОД, ИМЕ", "ДРУГО"});
  Template("Annex.rtf", {"ТИП_ЕГН", "ЕКАТТЕ", "дс, основание2", "ДС,ВИД_ДОКУМЕНТ", "ОД, ИМЕ"});
  // A basis without a code keeps its blank; a reason without one does not.
  SetField(kTableContractTypes, 2, kClassifierFieldCode, "");
  SetField(kTableFireReasons, 14, kClassifierFieldCode, "");
  // Employee 2 gets the two entries whose codes were just emptied, so his notice shows both rules
  // for the blank at once.
  SetId(kTableContracts, 2, kContractFieldBasis, 2);
  SetId(kTableContracts, 2, kContractFieldFireReason, 14);
  SetId(kTableContracts, 3, kContractFieldFireReason, 2);
  SetId(kTableContracts, 4, kContractFieldBasis, 0);
  SetId(kTableAnnexes, 4, kAnnexFieldBasisAfter, 2);
  SetId(kTableAnnexes, 5, kAnnexFieldBasisAfter, 1);
  SetId(kTableAnnexes, 6, kAnnexFieldBasisAfter, 0);
  SetField(kTableStaff, 3, kStaffFieldForeigner, "1");
  SetField(kTableStaff, 3, kStaffFieldEkatte, "56784");
  SetField(kTableStaff, 4, kStaffFieldEkatte, "");
  const auto name = [](std::uint32_t id) {
    return TableGetFieldText(kTableStaff, id, kStaffFieldFirstName);
  };
  struct Case {
    std::uint32_t id;
    bool agreement;
    std::string expected;
  };
  // Employee 2 shows " чл. 68" for the basis, with the blank, but "чл. 326" for the reason.
  // Employee 4 appears twice: his contract has basis 0 and prints nothing between the bars, his
  // agreement has basis 2, whose code is empty, and prints the name without a blank.
  const Case cases[] = {
      {2, false,
       cp1251::FromUtf8("0|68134| чл. 68, ал. 1, т. 1 КТ|чл. 326, ал. 1 КТ|") + name(2)},
      {3, false,
       cp1251::FromUtf8("2|56784|1 чл. 67, ал. 1, т. 1 КТ|2 чл. 325, ал. 1, т. 1 КТ|") + name(3)},
      {4, false, "0||||" + name(4)},
      {4, true, cp1251::FromUtf8("0||чл. 68, ал. 1, т. 1 КТ|2|") + name(4)},
      {5, true, cp1251::FromUtf8("0|68134|1 чл. 67, ал. 1, т. 1 КТ|2|") + name(5)},
      {6, true, "0|68134||2|" + name(6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const bool made = c.agreement ? personnel::FillAgreementNotice(c.id, "Annex.rtf", "N.rtf")
                                  : personnel::FillContractNotice(c.id, "Contract.rtf", "N.rtf");
    ASSERT_TRUE(made);
    const std::string text = ReadRtfText(ReadFileText(dir / "Docs" / "N.rtf")).value_or("");
    // Drops the template's own name up to the first bar. The contract template ends with ДРУГО,
    // which fills to nothing and leaves a second bar at the end.
    EXPECT_EQ(text.substr(text.find('|') + 1), c.expected + (c.agreement ? "|\n" : "||\n"));
  }
  // Employee 0 and an empty template name are refused by the fillers themselves, without the
  // dialog.
  EXPECT_FALSE(personnel::FillContractNotice(0, "Contract.rtf", "N.rtf"));
  EXPECT_FALSE(personnel::FillAgreementNotice(2, "", "N.rtf"));
}

TEST_F(NoticeFormTest, AMissingTemplateIsSaidAndTheOldNoticeIsNotOpened) {
  std::filesystem::remove(dir / "Blanks" / "Notice_62_1.rtf");
  std::filesystem::create_directories(dir / "Docs");
  WriteFileText(dir / "Docs" / "Notice_621.rtf", "{\\rtf1 old\\par }");
  Mark(2, true, false);
  TFNotice form(window_.get());
  // Nothing has to be picked: the constructor selects the first row, and employee 2 stands there.
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{MissingTemplateMessage(dir / "Blanks" / "Notice_62_1.rtf")});
  EXPECT_EQ(ReadFileText(dir / "Docs" / "Notice_621.rtf"), "{\\rtf1 old\\par }");
  // The next notice made is the first one opened.
  Mark(2, false, true);
  // The form still shows the list made for the contract, but the click looks the marks up again
  // and now takes Notice_62_2.rtf, which exists. The single recorded path also shows that the
  // failed try started nothing.
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), (dir / "Docs" / "Notice_621.rtf").string() + "\n");
}

TEST_F(NoticeFormTest, MarksClearedAfterTheListWasMadeFillNothing) {
  Mark(2, true, false);
  TFNotice form(window_.get());
  // Cleared behind the open form: employee 2 is still listed and selected, yet the click finds no
  // pending notice and returns without a message.
  Mark(2, false, false);
  ClickControl(&form, "BtnPrint");
  EXPECT_FALSE(std::filesystem::exists(dir / "Docs" / "Notice_621.rtf"));
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

TEST_F(NoticeFormTest, TheMainWindowsCommandShowsTheDialog) {
  Mark(3, false, true);
  std::vector<std::int64_t> listed;
  // The answer must be in place before the command runs, because the dialog is modal and Choose
  // returns only after it is closed. The ids are copied out, as the form is gone by then.
  presenter.AnswerForm([&listed](QDialog& form) {
    listed = Listed(static_cast<TFNotice&>(form));
    ClickControl(&form, "BtnClose");
  });
  Choose("NNotice");
  EXPECT_EQ(listed, std::vector<std::int64_t>{3});
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

}  // namespace
