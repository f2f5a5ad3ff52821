/*
 * Drives the staff window as a user would, on a sample company written to a temporary folder, and
 * checks what each command tells, keeps in the open tables and leaves on disk. A test selects a
 * node and a row, queues the answers to the coming boxes in the presenter, and then runs the menu
 * command, because the boxes are answered while the command is still running. The card and list
 * dialogs are replaced by hooks that edit the buffers the command hands them. Changes by another
 * running copy are made by child processes or helper writes, timed to fall while a question, a
 * dialog or a wait for a file lock is in progress. The month dialog has a fixture of its own and
 * is mostly built directly, without the main window.
 */
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "personnel/records/month_form.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_window_fixture.h"
#include "shared/columns/table_forms.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_container.h"
#include "shared/ui/combo_fillers.h"
#include "shared/zip/zip_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/file_retries.h"
#include "testsupport/other_change_at_write.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::CurrentRecordDialogs;

constexpr std::uint32_t kMainRecord = 5;    // the sample's person with two contracts
constexpr std::uint32_t kSecondRecord = 6;  // his second contract
constexpr std::uint32_t kLeaver = 8;        // the sample's leaver, with a leave date
constexpr std::uint32_t kPlain = 1;         // no leave date

// A missing record fails the test without stopping it: the caller then gets the zeroed buffer, and
// the table and id are in the failure text.
RecordBuffer Read(TableId table, std::uint32_t id) {
  RecordBuffer record{};
  EXPECT_TRUE(TableReadRecord(table, id, record)) << table << " " << id;
  return record;
}

// The tags a record holds, in order.
std::vector<FieldTag> FieldTags(ConstRecordSpan record) {
  // A field is one length byte, a two-byte tag, and then as many data bytes as the length says; a
  // zero length ends the record. A field with 4 data bytes thus moves the position by 7. The check
  // of pos + 3 keeps the read of the tag inside the span when a record fills its buffer to the
  // end.
  std::vector<FieldTag> tags;
  for (std::size_t pos = kRecordHeaderSize; pos + 3 <= record.size() && record[pos] != 0;
       pos += 3 + record[pos])
    tags.push_back(FieldTag(ReadI16(&record[pos + 1])));
  return tags;
}

// Helpers for tests that run commands of the main window. What they change lies in the fixture's
// presenter, the open tables and the global dialog hooks, so a hook installed in a test stays
// until another one replaces it.
class StaffCommandsTest : public StaffWindowTest {
 protected:
  // The card as a stand-in: it runs the script on the buffers it gets and
  // ends with OK (or Cancel).
  struct Card {
    // Tests compare this count to tell that a command reached the card, or that it was refused
    // before the card.
    int opened = 0;
    int page = -1;
    // Copies taken when the card ends, also after Cancel, so a test can see what the command had
    // put in the buffers even when nothing was stored.
    RecordBuffer staff{}, contract{}, agreement{};
  };
  void InstallCard(Card& card, std::function<void(RecordSpan, RecordSpan, RecordSpan)> script,
                   bool ok = true) {
    CurrentRecordDialogs().staffCard = [&card, script, ok](
                                           QWidget*, RecordSpan staff, RecordSpan contract,
                                           RecordSpan agreement, RecordSpan, int page) {
      card.page = page;
      ++card.opened;
      // A null script means the card changes nothing; calling an empty std::function would throw.
      if (script) script(staff, contract, agreement);
      // Copied after the script, so the copies hold its edits too. The copy has no bound of its
      // own: the spans may be no longer than a RecordBuffer.
      std::copy(staff.begin(), staff.end(), card.staff.begin());
      std::copy(contract.begin(), contract.end(), card.contract.begin());
      std::copy(agreement.begin(), agreement.end(), card.agreement.begin());
      return ok;
    };
  }
  // Gives an empty text when nothing was told, so a missing message fails a comparison instead of
  // reading the back of an empty vector. Tests with several steps clear the presenter between
  // them, otherwise the text of an earlier step could satisfy a later check.
  std::string LastMessage() const {
    const auto texts = presenter.MessageTexts();
    return texts.empty() ? std::string() : texts.back();
  }
  // A plain search by bytes: the part must be in the same code page as the message, hence the _cp
  // literals for Cyrillic text.
  static bool Says(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
  }
  // A second employer, without staff: his id (0 when not added).
  static std::uint32_t AddSecondEmployer() {
    RecordBuffer employer{};
    TableNewRecordHeader(kTableEmployers, employer);
    SetFieldText(employer, kEmployerFieldName, "Втора фирма ЕООД"_cp, kRecordBufferSize);
    // The id is read from the buffer after the add, and only when the add succeeded. No real
    // record is expected under 0, and the callers assert on that.
    return TableAddRecord(kTableEmployers, employer) ? GetRecordId(employer) : 0;
  }
  // Gives the employee a leave date through the card, as a user would.
  void EnterLeaveDate(std::uint32_t id, std::string_view date) {
    Card card;
    InstallCard(card, [date](RecordSpan staff, RecordSpan, RecordSpan) {
      SetFieldText(staff, kStaffFieldLeaveDate, date, kRecordBufferSize);
    });
    // The row is looked for in the grid on show, so the caller must first select a node that lists
    // the employee.
    SelectRow(id);
    Choose("NEdit");
    // Proves that the edit went through the card; without it a command that did nothing would only
    // show up later, as a puzzling refusal for want of a date.
    EXPECT_EQ(card.opened, 1);
  }
};

// The steps of a new user on the sample company: moving employees to
// "Напуснали" and back.
TEST_F(StaffCommandsTest, AnEmployeeMovesToTheLeftAndBackOnlyWhenHeMay) {
  TFMain& main = StartSampleCompany(12);
  Select("Персонал"_cp);

  // No leave date: refused.
  presenter.Clear();
  SelectRow(kPlain);
  Choose("NDiscard");
  EXPECT_TRUE(Says(LastMessage(), "Не е въведена дата на напускане"_cp)) << LastMessage();
  // The message alone is not enough: the command could tell the user and still set the flag.
  EXPECT_FALSE(TableIsDeleted(kTableStaff, kPlain));

  // A main record whose second record is active: refused, leave date or not.
  EnterLeaveDate(kMainRecord, "31.03.2025");
  presenter.Clear();
  SelectRow(kMainRecord);
  Choose("NDiscard");
  EXPECT_TRUE(Says(LastMessage(), "защото за него има втори запис."_cp)) << LastMessage();
  EXPECT_FALSE(TableIsDeleted(kTableStaff, kMainRecord));

  // The leaver goes after the question; Cancel keeps him.
  SelectRow(kLeaver);
  presenter.Clear();
  Choose("NDiscard");  // the question's default is Cancel
  EXPECT_FALSE(TableIsDeleted(kTableStaff, kLeaver));
  // The answer is queued before the command, since Choose returns only when the box has been
  // closed.
  presenter.AnswerMessage(IDOK);
  Choose("NDiscard");
  const std::string question = LastMessage();
  EXPECT_TRUE(Says(question, "Данните за служителя "_cp)) << question;
  EXPECT_TRUE(Says(question, FormatPersonName(1, kLeaver, nullptr, 0))) << question;
  EXPECT_TRUE(Says(question, "и да са предадени декларации 1 и 6."_cp)) << question;
  EXPECT_TRUE(TableIsDeleted(kTableStaff, kLeaver));
  // The flag keeps the record in the table, but the node of the present staff must no longer list
  // it; -1 stands for a record without a row.
  EXPECT_EQ(RowOf(kLeaver), -1);

  // Once the second record has gone, the main record may follow.
  Select("Персонал/Втори запис"_cp);
  // The second record is a record of its own with its own leave date: the date given to the main
  // record does not count for it.
  EnterLeaveDate(kSecondRecord, "31.03.2025");
  presenter.AnswerMessage(IDOK);
  SelectRow(kSecondRecord);
  Choose("NDiscard");
  EXPECT_TRUE(TableIsDeleted(kTableStaff, kSecondRecord));
  Select("Персонал"_cp);
  // The main record already has its leave date from the refused attempt above, so the question is
  // all that is left to answer.
  presenter.AnswerMessage(IDOK);
  SelectRow(kMainRecord);
  Choose("NDiscard");
  EXPECT_TRUE(TableIsDeleted(kTableStaff, kMainRecord));

  Select("Персонал/Напуснали"_cp);
  std::vector<std::uint32_t> left = Ids();
  // The grid has its own order of the staff; sorting makes this a comparison of which records are
  // there.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::uint32_t>{kMainRecord, kSecondRecord, kLeaver}));

  // Undone with "Възстановяване на напуснал...": the whole staff shows again.
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  SelectRow(kLeaver);
  Choose("NRestore");
  const std::string restore = LastMessage();
  EXPECT_TRUE(Says(restore, FormatPersonName(0, kLeaver, nullptr, 0))) << restore;
  // The id 8 is shown as five digits with leading zeros, followed by two spaces.
  EXPECT_TRUE(Says(restore, "00008  "_cp)) << restore;
  EXPECT_TRUE(Says(restore, "ще бъдат възстановени."_cp)) << restore;
  EXPECT_FALSE(TableIsDeleted(kTableStaff, kLeaver));
  // The command was given on the node of those who left, so the first node being current shows
  // that the restore itself changed the selection.
  EXPECT_EQ(main.Tree()->currentItem(), main.Tree()->topLevelItem(0));
  EXPECT_GT(RowOf(kLeaver), 0);

  // On disk as well.
  TableDataContainer file;
  // A separate container loads the file anew, so this checks what was written and not what the
  // open table holds in memory.
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  // The moves there and back only set and clear a flag in the record. The restored leaver has lost
  // it, while the second record, moved and not restored, still has it.
  EXPECT_FALSE(file.HasFlagAt(file.IndexOf(kLeaver), kRecordDeleted));
  EXPECT_TRUE(file.HasFlagAt(file.IndexOf(kSecondRecord), kRecordDeleted));
}

// Delete, table by table: the records that must stay are refused with their
// message; the others go after the question.
TEST_F(StaffCommandsTest, DeleteRefusesWhatMustStay) {
  StartSampleCompany(12);
  // A refused record has both flags false: it stays and is not marked. A record that is physically
  // deleted has removed set, and one that stays in the table with the deleted flag has markedOnly
  // set.
  struct Case {
    const char* what;
    TableId table;
    std::function<std::uint32_t()> prepare;  // the record to delete
    std::string_view message;                // the refusal, or part of the question
    bool removed;
    bool markedOnly = false;
  };
  // Writes a record with one text field. The id is read back from the buffer after the write, so
  // the case that passes 0 works with whatever id the record holds by then.
  const auto add = [](TableId table, std::uint32_t id, FieldTag tag, std::string_view text) {
    RecordBuffer record{};
    TableNewRecordHeader(table, record);
    SetRecordId(id, record);
    SetFieldText(record, tag, text, kRecordBufferSize);
    EXPECT_TRUE(TableWriteRecord(table, record));
    return GetRecordId(record);
  };
  const Case cases[] = {
      {"the only employer", kTableEmployers, [] { return 1u; }, "поне един работодател."_cp, false},
      {"a built-in absence kind", kTablePaymentKinds, [] { return 12000u; },
       "Избраното отсъствие е служебно"_cp, false},
      {"a user absence kind is only marked", kTablePaymentKinds,
       [&] { return add(kTablePaymentKinds, 13001, kKindFieldInLeaveBalances, "Да"_cp); },
       "Избраното отсъствие ще бъде изтрито."_cp, false, true},
      {"a built-in template", kTableDocumentTemplates,
       [] { return TableRecordIdAt(kTableDocumentTemplates, 0); }, "Шаблонът е служебен и"_cp,
       false},
      {"a built-in contract basis", kTableContractTypes,
       [] { return TableRecordIdAt(kTableContractTypes, 0); },
       "Този запис не може да бъде изтрит."_cp, false},
      {"a position", kTablePositions,
       [&] { return add(kTablePositions, 0, kClassifierFieldName, "Пазач"_cp); },
       "Записът ще бъде изтрит физически"_cp, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t id = c.prepare();
    // Lets the window take in the record that prepare may have just added, before its node is
    // selected and its row looked for.
    Pump();
    ASSERT_TRUE(window_->SelectTableNode(c.table));
    Pump();
    SelectRow(id);
    presenter.Clear();
    // OK is queued for the refused cases as well. A question left unanswered counts as Cancel, and
    // then a record would stay even if the refusal were missing.
    presenter.AnswerMessage(IDOK);
    Choose("NDelete");
    EXPECT_TRUE(Says(LastMessage(), c.message)) << LastMessage();
    // A negative index means the record is not in the table. The user kind 13001 must keep its
    // index and have the flag, while the position must have no index at all.
    EXPECT_EQ(TableIndexOfId(c.table, id) < 0, c.removed);
    EXPECT_EQ(TableIsDeleted(c.table, id), c.markedOnly);
  }
}

// An employer counts as having staff even when the one employee he has is marked as left. The
// leaver is moved under the second employer, the delete is refused, and after he is moved back the
// same delete goes through.
TEST_F(StaffCommandsTest, AnEmployerWithStaffEvenLeftStaysAndOneWithoutGoes) {
  StartSampleCompany(12);
  const std::uint32_t second = AddSecondEmployer();
  ASSERT_NE(second, 0u);
  // A left employee of the second employer.
  RecordBuffer staff = Read(kTableStaff, kLeaver);
  // The employer is stored as a 4-byte number, the id of his record.
  SetFieldInt(staff, kStaffFieldEmployer, std::int32_t(second), 4, kRecordBufferSize);
  // The flags are in the first byte of a record. Setting one here marks the employee as left
  // without the command and its question.
  staff[0] |= kRecordDeleted;
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, staff));
  Pump();

  ASSERT_TRUE(window_->SelectTableNode(kTableEmployers));
  SelectRow(second);
  presenter.Clear();
  Choose("NDelete");
  EXPECT_TRUE(Says(LastMessage(), "Към този работодател има въведени служители."_cp));
  EXPECT_GE(TableIndexOfId(kTableEmployers, second), 0);

  // The same buffer is used again, so the deleted flag stays set and the employer is the one thing
  // that differs between the refused delete and the allowed one.
  SetFieldInt(staff, kStaffFieldEmployer, 1, 4, kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, staff));
  Pump();
  ASSERT_TRUE(window_->SelectTableNode(kTableEmployers));
  SelectRow(second);
  presenter.AnswerMessage(IDOK);
  Choose("NDelete");
  EXPECT_LT(TableIndexOfId(kTableEmployers, second), 0);
}

// Another copy removes the other of the last two employers while this
// copy's removal waits for the staff's lock after its question: the count
// is taken again with the removal, and the last employer stays.
TEST_F(StaffCommandsTest, OfTheLastTwoEmployersRemovedByTwoCopiesOneStays) {
  StartSampleCompany(12);
  const std::uint32_t second = AddSecondEmployer();
  ASSERT_NE(second, 0u);
  // Read before anything is removed: this is the id the other copy will be told to remove, while
  // this copy deletes the second one.
  const std::uint32_t first = TableRecordIdAt(kTableEmployers, 0);
  ASSERT_NE(first, second);
  Pump();
  ASSERT_TRUE(window_->SelectTableNode(kTableEmployers));
  SelectRow(second);

  // While this child runs it holds the lock of Staff.dat, and ending it gives the lock back. It is
  // empty until the question is shown, which is also how the retry callback knows that the race
  // has not begun.
  std::unique_ptr<ChildProcess> staffHeld;
  bool removed = false;
  // File retries may also happen on other threads; only a wait of the thread that runs the command
  // may set off the other copy's removal.
  const std::thread::id thread = std::this_thread::get_id();
  // Called in place of the wait between two tries of a file. The order is: the question starts the
  // holder of Staff.dat, OK lets the removal try the lock and fail, this callback lets the other
  // copy remove the first employer and frees the lock, and the next try succeeds with one employer
  // left.
  const TestFileRetries retries([&](std::chrono::milliseconds) {
    if (removed || !staffHeld || std::this_thread::get_id() != thread) return;
    // Set first, so later waits do nothing, even when one of the checks below leaves the callback
    // early.
    removed = true;
    ChildProcess other(
        {DataWriterProgram().string(), "table-serve", dir.path().string(), "Employer.dat"});
    ASSERT_EQ(other.ReadLine(), "ready");
    ASSERT_TRUE(other.Send("remove " + std::to_string(first)));
    ASSERT_EQ(other.ReadLine(), "ok");
    // Freed only after the other copy has answered "ok". If the lock were given back sooner, this
    // copy could count the employers while there were still two.
    staffHeld.reset();
  });
  // The removal's first try of the staff's lock, however long it takes, is
  // followed by a wait: the waits alone count towards the retry time.
  FileRetry().total = std::chrono::minutes(10);
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  presenter.WhileMessageShown([&] {
    staffHeld = std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "hold", (dir / "Staff.dat").string()});
    // Waits until the child really has the lock; otherwise the question could be answered and the
    // employer removed before there was anything to wait for.
    ASSERT_EQ(staffHeld->ReadLine(), "held");
  });
  Choose("NDelete");
  // The hook refers to locals of this test, while the presenter belongs to the fixture and lives
  // longer, so it is taken out here.
  presenter.WhileMessageShown({});
  // Without this the test could pass with no race at all.
  EXPECT_TRUE(removed);
  EXPECT_TRUE(Says(LastMessage(), "поне един работодател."_cp)) << LastMessage();
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Employer.dat"));
  // One record is left, and it is the one this copy wanted to delete: the other copy's removal
  // stood and this one was given up.
  EXPECT_EQ(file.GetRecordCount(), 1);
  EXPECT_GE(file.IndexOf(second), 0);
}

// The personnel program's other copy clears the leave date while the
// question of the move is up: after OK the date is looked at again with
// the move, the employee stays and the user is told.
TEST_F(StaffCommandsTest, AnEmployeeWhoseLeaveDateAnotherCopyClearedDuringTheQuestionStays) {
  StartSampleCompany(12);
  Select("Персонал"_cp);
  SelectRow(kLeaver);
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  // The refusal after the question is a message too and calls the hook again, so the change is
  // made just once.
  bool cleared = false;
  presenter.WhileMessageShown([&] {
    if (cleared) return;
    cleared = true;
    ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", kLeaver,
                                          kStaffFieldLeaveDate.Number(), ""));
  });
  // The date is still there when the command starts, so the question is asked; it is gone by the
  // time OK is handled.
  Choose("NDiscard");
  presenter.WhileMessageShown({});
  EXPECT_TRUE(Says(LastMessage(), "Не е въведена дата на напускане"_cp)) << LastMessage();
  EXPECT_FALSE(TableIsDeleted(kTableStaff, kLeaver));
  TableDataContainer file;
  // The table in memory could be right while the file has the flag, so the stored record is read
  // as well.
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kLeaver), stored));
  EXPECT_EQ(stored[0] & kRecordDeleted, 0);
}

// The template's file goes with its record only when it is a plain name of
// a file in Blanks.
TEST_F(StaffCommandsTest, DeletingAUserTemplateDeletesOnlyAPlainFileOfBlanks) {
  StartSampleCompany(12);
  std::filesystem::create_directories(dir / "Blanks");
  // These two lie in the folder above Blanks, where the "..", backslash and full-path cases of the
  // table point. They must survive all the cases.
  WriteFileText(dir / "victim.rtf", "outside");
  WriteFileText(dir / "Staff.rtf", "outside");
  struct Case {
    std::string field;  // field 3 of the template
    std::string file;   // the file that lies in Blanks, when any
    bool deleted;
  };
  // Deleted are the plain names with the extension in small or capital letters. Kept are a name
  // with a space, one with another extension, and names that lead out of the folder; a Cyrillic
  // name and a bare extension must at least not hinder the delete of the record.
  const Case cases[] = {
      {"User_1.rtf", "User_1.rtf", true},
      {"OTHER2.RTF", "OTHER2.RTF", true},
      {"../victim.rtf", "", false},
      {(dir / "victim.rtf").string(), "", false},
      {"..\\Staff.rtf", "", false},
      {"a b.rtf", "a b.rtf", false},
      {"Шаблон.rtf"_cp.view().data(), "", false},
      {"notes.txt", "notes.txt", false},
      {".rtf", "", false},
  };
  std::uint32_t id = 1001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // An empty name means that the case puts no file in Blanks, and then there is none to look for
    // after the delete.
    if (!c.file.empty()) WriteFileText(dir / "Blanks" / c.file, "template");
    RecordBuffer record{};
    TableNewRecordHeader(kTableDocumentTemplates, record);
    SetRecordId(id, record);
    SetFieldText(record, kTemplateFieldFile, c.field, kRecordBufferSize);
    ASSERT_TRUE(TableWriteRecord(kTableDocumentTemplates, record));
    Pump();
    ASSERT_TRUE(window_->SelectTableNode(kTableDocumentTemplates));
    SelectRow(id);
    presenter.AnswerMessage(IDOK);
    Choose("NDelete");
    EXPECT_LT(TableIndexOfId(kTableDocumentTemplates, id), 0);  // the record goes in any case
    // For "a b.rtf" the file still exists, so the left side is false and matches deleted; for
    // "User_1.rtf" it is gone and both are true.
    if (!c.file.empty()) {
      EXPECT_EQ(!std::filesystem::exists(dir / "Blanks" / c.file), c.deleted);
    }
    ++id;
  }
  EXPECT_EQ(ReadFileText(dir / "victim.rtf"), "outside");
  EXPECT_EQ(ReadFileText(dir / "Staff.rtf"), "outside");
}

// Fills a person with fields that should and should not go to a second record, runs the command
// with a card that leaves the staff buffer alone, and compares both the set and the order of the
// stored fields. With the card passive, whatever is in the stored record was put there by the
// command.
TEST_F(StaffCommandsTest, ASecondRecordCopiesThePersonAndGetsItsContractsUnderItsId) {
  StartSampleCompany(12);
  // The person's record with everything that is copied and what is not.
  ColumnDescriptor user = ColumnDescriptor::Make(kNoField, 0, 0, "ЛИЧНО"_cp, "Лично поле"_cp);
  // The column is made without a tag and gets one here, from the first user tag up; user.Tag() is
  // usable only after this call.
  ASSERT_TRUE(TableAddUserColumn(kTableStaff, user, kStaffFieldFirstUserColumn, kNoField));
  RecordBuffer person = Read(kTableStaff, kPlain);
  // The text of a field is "x" and its own tag number, so a value copied into the wrong field is
  // seen. Position, division and hire date are filled on purpose although they are not among the
  // copied fields: they must be missing from the new record.
  for (FieldTag tag :
       {kStaffFieldSpecialityService, kStaffFieldReducedCapacity, kStaffFieldAddressNumber,
        kStaffFieldAddressStreet, kStaffFieldAddressPlace, kStaffFieldOfficePhone,
        kStaffFieldHomePhone, kStaffFieldMobilePhone, kStaffFieldIban, kStaffFieldBic,
        kStaffFieldPosition, kStaffFieldDivision, kStaffFieldHireDate})
    SetFieldText(person, tag, "x" + std::to_string(tag.Number()), kRecordBufferSize);
  SetFieldInt(person, kStaffFieldEducation, 2, 4, kRecordBufferSize);
  SetFieldText(person, user.Tag(), "лично"_cp, kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, person));
  Pump();

  Card card;
  InstallCard(card, [](RecordSpan, RecordSpan contract, RecordSpan agreement) {
    SetFieldText(contract, kContractFieldBasis, "ТД-2"_cp, kRecordBufferSize);
    SetFieldText(agreement, kAnnexFieldBasisBefore, "ДС-2"_cp, kRecordBufferSize);
  });
  // Set to a page other than the first, so the 0 checked after the command shows that it was
  // reset.
  CurrentStaffSettings().lastCardPage = 3;
  Select("Персонал"_cp);
  SelectRow(kPlain);
  // Read before the command, since the new record takes this id and the counter then moves on.
  const std::uint32_t next = FindTable(kTableStaff)->GetNextId();
  Choose("NSecondRecord");
  ASSERT_EQ(card.opened, 1);
  EXPECT_EQ(CurrentStaffSettings().lastCardPage, 0);

  // Exactly the person's fields, in the order of the columns, IBAN and BIC last.
  const RecordBuffer stored = Read(kTableStaff, next);
  // The kind of contract and the link to the main record come first and are the new record's own;
  // the rest is built below from the person.
  std::vector<FieldTag> expected = {kStaffFieldContractKind, kStaffFieldLinkedRecord};
  ColumnDescriptor column;
  const std::set<FieldTag> copied = {kStaffFieldFirstName,         kStaffFieldMiddleName,
                                     kStaffFieldLastName,          kStaffFieldPersonalNumber,
                                     kStaffFieldSpecialityService, kStaffFieldTotalService,
                                     kStaffFieldReducedCapacity,   kStaffFieldAddressNumber,
                                     kStaffFieldAddressStreet,     kStaffFieldAddressPlace,
                                     kStaffFieldOfficePhone,       kStaffFieldHomePhone,
                                     kStaffFieldMobilePhone,       kStaffFieldSex,
                                     kStaffFieldEducation,         kStaffFieldFirstSpeciality,
                                     kStaffFieldSecondSpeciality,  kStaffFieldDegree,
                                     kStaffFieldEmployer,          kStaffFieldRegion};
  // Walks the columns in their order until there are no more. A field the person has empty is not
  // expected, because an empty field is not stored in the record; user columns are expected
  // whatever their number.
  for (int n = 0; TableGetColumnAt(kTableStaff, n, column); ++n)
    if ((copied.contains(column.Tag()) || column.Tag() >= kStaffFieldFirstUserColumn) &&
        !GetFieldText(person, column.Tag()).empty())
      expected.push_back(column.Tag());
  // These two are not in the set above, so they are expected once, at the end, and not at the
  // places of their columns.
  expected.push_back(kStaffFieldIban);
  expected.push_back(kStaffFieldBic);
  EXPECT_EQ(FieldTags(stored), expected);
  EXPECT_EQ(GetFieldText(stored, kStaffFieldContractKind), "2");
  EXPECT_EQ(std::uint32_t(GetFieldInt(stored, kStaffFieldLinkedRecord, 4)), kPlain);
  for (FieldTag tag : expected) {
    // Leaves out the kind and the link, which must differ from the person's: the kind is "2", and
    // the link holds the id of the main record.
    if (tag > kStaffFieldLinkedRecord) {
      EXPECT_EQ(GetFieldText(stored, tag), GetFieldText(person, tag)) << tag;
    }
  }
  // Its contract and agreement under its own id.
  EXPECT_EQ(GetFieldText(Read(kTableContracts, next), kContractFieldBasis), "ТД-2"_cp.view());
  EXPECT_EQ(GetFieldText(Read(kTableAnnexes, next), kAnnexFieldBasisBefore), "ДС-2"_cp.view());
  EXPECT_GE(StaffOrderIndexOf(next), 0);
}

// Three uses of New: a cancelled card, an accepted one whose three records must share one id, and
// a company without an employer, where the command is refused before a card is opened.
TEST_F(StaffCommandsTest, ANewEmployeeGetsHisContractsAndACancelledCardStoresNothing) {
  StartSampleCompany(12);
  Select("Персонал"_cp);
  Card cancelled;
  InstallCard(cancelled, nullptr, false);
  const int before = TableRecordCount(kTableStaff);
  Choose("NNew");
  EXPECT_EQ(cancelled.opened, 1);
  EXPECT_EQ(GetFieldText(cancelled.staff, kStaffFieldContractKind), "1");  // a main record
  EXPECT_EQ(TableRecordCount(kTableStaff), before);

  Card card;
  InstallCard(card, [](RecordSpan staff, RecordSpan contract, RecordSpan agreement) {
    SetFieldText(staff, kStaffFieldFirstName, "Нина"_cp, kRecordBufferSize);
    SetFieldInt(staff, kStaffFieldEmployer, 1, 4, kRecordBufferSize);
    SetFieldText(contract, kContractFieldBasis, "ТД-9"_cp, kRecordBufferSize);
    SetFieldText(agreement, kAnnexFieldBasisBefore, "ДС-9"_cp, kRecordBufferSize);
  });
  Choose("NNew");
  ASSERT_EQ(TableRecordCount(kTableStaff), before + 1);
  // Positions count from 0, so the old number of records is the position of the one just added at
  // the end.
  const std::uint32_t id = TableRecordIdAt(kTableStaff, before);
  EXPECT_EQ(GetFieldText(Read(kTableStaff, id), kStaffFieldFirstName), "Нина"_cp.view());
  EXPECT_EQ(GetFieldText(Read(kTableContracts, id), kContractFieldBasis), "ТД-9"_cp.view());
  EXPECT_EQ(GetFieldText(Read(kTableAnnexes, id), kAnnexFieldBasisBefore), "ДС-9"_cp.view());
  EXPECT_EQ(Ids().back(), id);

  // Without an employer no card opens.
  RecordBuffer employer = Read(kTableEmployers, 1);
  // Removed directly in the table, because the delete command refuses to remove the only employer.
  ASSERT_TRUE(TableRemoveRecord(kTableEmployers, employer));
  Pump();
  Select("Персонал"_cp);
  presenter.Clear();
  Choose("NNew");
  // Still 1 from the accepted card above: the refused command did not open it again.
  EXPECT_EQ(card.opened, 1);
  EXPECT_TRUE(Says(LastMessage(), "да е въведен поне един работодател."_cp));
}

// A record dialog that is not built yet says so and changes nothing.
TEST_F(StaffCommandsTest, ARecordDialogNotBuiltYetSaysSo) {
  StartSampleCompany(12);
  const auto staff = ReadFileBytes(dir / "Staff.dat");
  // Both are kept as plain UTF-8 so that they read well in the trace; the node is turned into the
  // program's code page when it is selected.
  struct Case {
    const char* node;
    const char* command;
  };
  const Case cases[] = {{"Персонал", "NEdit"},         {"Персонал", "NNew"},
                        {"Персонал", "NSecondRecord"}, {"Работодатели", "NEdit"},
                        {"Шаблони", "NNew"},           {"Приносители", "NNew"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + c.command);
    Select(cp1251::FromUtf8(c.node));
    // Puts the cursor on a record, so that Edit and the second record have something to work on
    // and cannot stop at another message.
    window_->Grid()->SetRow(1);
    presenter.Clear();
    Choose(c.command);
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter.MessageTexts()[0], "Командата още не е налична."_cp.view());
  }
  // Compared byte by byte: neither a new record nor a rewritten old one may have reached the file.
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat"), staff);
}

// Starts the program step by step instead of with StartSampleCompany, because the restart hook,
// the saved settings and the instance lock have to be in place before the window runs.
TEST_F(StaffCommandsTest, TheRestartAfterARestoreWaitsForTheLock) {
  SampleCompanyOptions options;
  options.employees = 12;
  ASSERT_TRUE(WriteSampleCompany(options));
  const std::filesystem::path from = dir / "from";
  std::filesystem::create_directories(from);
  MakeArchive(from / "Data.zip", {{"Salaries.cfg", "restored settings"}});
  struct Start {
    std::filesystem::path program;
    // Both start as true, the state that must not be seen, so they are false only when the starter
    // really found it so.
    bool lockHeld = true;
    bool tablesOpen = true;
  };
  std::vector<Start> starts;
  // Records the state at the very moment the new copy would be started. Looking after the command
  // has ended would not tell whether the lock was freed before the start or after it.
  personnel::RestartStarter() = [&starts](const std::filesystem::path& program) {
    starts.push_back({program, InstanceMutexHeld(), !GetRegisteredTables().empty()});
    return true;
  };
  ASSERT_TRUE(SaveStaffSettings());
  // Kept for a comparison at the end: the archive holds only Salaries.cfg, so Staff.cfg has to
  // come through the restore unchanged.
  const auto settings = ReadFileBytes(dir / "Staff.cfg");
  ASSERT_EQ(CreateInstanceMutex(), InstanceLock::Acquired);
  ASSERT_TRUE(StartAsTheProgram());
  CurrentStaffSettings().lastCardPage = 4;  // not saved over the restored data

  presenter.AnswerFolder(from.string());
  presenter.AnswerMessage(IDOK);
  Choose("NUnzip");
  EXPECT_TRUE(window_->RestartOnClose());
  ASSERT_EQ(starts.size(), 1u);
  // A new copy started with the lock still held would find the program already running, and open
  // tables could still be written over the restored files.
  EXPECT_FALSE(starts[0].lockHeld);
  EXPECT_FALSE(starts[0].tablesOpen);
  EXPECT_EQ(starts[0].program, personnel::OwnProgramPath());
  EXPECT_EQ(ReadFileText(dir / "Salaries.cfg"), "restored settings");
  // The page set to 4 in memory would change these bytes if the settings were saved on the way
  // out.
  EXPECT_EQ(ReadFileBytes(dir / "Staff.cfg"), settings);
}

TEST_F(StaffCommandsTest, ACancelledRestoreGoesOn) {
  StartSampleCompany(12);
  bool started = false;
  // The assignment both notes the call and gives the true that reports a successful start.
  personnel::RestartStarter() = [&started](const std::filesystem::path&) { return started = true; };
  Choose("NUnzip");  // no folder chosen
  EXPECT_FALSE(window_->RestartOnClose());
  EXPECT_FALSE(GetRegisteredTables().empty());
  // An ordinary close after the cancelled restore: it must end the program without starting
  // another copy.
  window_->FormClose();
  EXPECT_FALSE(started);
}

TEST_F(StaffCommandsTest, TheOtherCommandsOpenTheirDialogs) {
  TFMain& main = StartSampleCompany(12);
  Select("Персонал"_cp);
  struct Case {
    const char* command;
    const char* form;  // the form shown, when the command shows one
  };
  const Case cases[] = {{"NZip", "FZipFiles"},
                        {"CmSendTableToExcel", "FExportTable"},
                        {"NSetMonth", "FMonth"},
                        {"NUsers", "FUsers"},
                        {"NPrintConfig", "FPrnCfg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Drops the forms of the case before, so the last form found below was shown by this command.
    presenter.Clear();
    Choose(c.command);
    const auto* form = presenter.Last(ScriptedPresenter::Kind::Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->form, c.form);
    for (const std::string& text : presenter.MessageTexts())
      EXPECT_NE(text, "Командата още не е налична."_cp.view());
  }

  // The grid on show becomes the print job with the node's caption; the
  // print program is not there, which is told.
  presenter.Clear();
  Choose("NPrintTable");
  const std::string job = ReadFileText(dir / "Report.stf");
  EXPECT_NE(job.find("Персонал"_cp.view()), std::string::npos);
  // Row 1 is the first record on show; its first name in the job proves that the contents were
  // printed and not just the caption.
  EXPECT_NE(job.find(main.Grid()->Cell(ColumnOf(kStaffFieldFirstName), 1)), std::string::npos);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);

  // The word processor chosen is kept in Staff.cfg at once.
  WriteFileText(dir / "writer", "#!/bin/sh\n");
  presenter.AnswerOpen((dir / "writer").string());
  Choose("CmWinWord");
  EXPECT_EQ(CurrentStaffSettings().wordPath.str(), (dir / "writer").string());
  const auto cfg = ReadFileBytes(dir / "Staff.cfg");
  // The file has a fixed size of 605 bytes, and the path starts at byte 344 as text ended by a
  // zero byte. A change of the layout would move it and make older files unreadable, so the
  // numbers are written out here.
  ASSERT_EQ(cfg.size(), 605u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cfg[344])), (dir / "writer").string());
}

// Runs the dialog from the menu, then looks in three places: the message, System.cfg, which both
// programs read, and the month shown in the main window.
TEST_F(StaffCommandsTest, TheMonthDialogSetsTheMonthOfBothPrograms) {
  TFMain& main = StartSampleCompany(12);
  presenter.AnswerForm([](QDialog& form) {
    auto* year = form.findChild<QComboBox*>("CBYear");
    auto* month = form.findChild<QComboBox*>("CBMonth");
    // The years go from the one before the current to the one after: for 2025 index 0 is 2024 and
    // index 2 is 2026. Months count from 0, so 2 is March and 11 is December.
    ASSERT_EQ(year->count(), 3);
    EXPECT_EQ(ToCp1251(year->itemText(0)), "2024");
    EXPECT_EQ(month->currentIndex(), 2);
    month->setCurrentIndex(11);
    year->setCurrentIndex(2);
    ClickControl(&form, "BtnOk");
  });
  presenter.AnswerMessage(IDOK);
  Choose("NSetMonth");
  EXPECT_TRUE(Says(LastMessage(), "ще бъдат променени."_cp));
  const auto file = ReadSystemSettingsFile(dir / "System.cfg");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->CurrentMonth(), 12);
  EXPECT_EQ(file->CurrentYear(), 2026);
  EXPECT_EQ(ToCp1251(main.MonthLabel()->text()), "Декември 2026 г."_cp.view());
}

// Builds the month dialog directly and calls its OK handler, so a test can change files or
// settings between the opening of the dialog and OK.
class MonthFormTest : public StaffWindowTest {
 protected:
  // The sample company of 03.2025, its closed months from 03.2024 to 02.2025.
  static bool WriteMarchSample() {
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    return WriteSampleCompany(options);
  }
};

TEST_F(MonthFormTest, OkWritesTheFileAndAsksOnlyForAChange) {
  struct Case {
    const char* what;
    // Both count from 0: month index 3 is April, and year index 0, 1 and 2 is 2024, 2025 and 2026
    // while the current year is 2025.
    int monthIndex, yearIndex;
    std::optional<int> answer;  // the answer to the question, when one is asked
    // The payroll program closes a month while the question is up: the name
    // of its archive that appears.
    const char* closedMeanwhile;
    bool accepted;
    int month, year;   // in System.cfg afterwards
    const char* told;  // the refusal (UTF-8), when the month is refused
  };
  // The sample's closed months run from 03.2024 to 02.2025.
  const Case cases[] = {
      {"no change", 2, 1, std::nullopt, nullptr, true, 3, 2025, nullptr},
      {"a later month, confirmed", 11, 2, IDOK, nullptr, true, 12, 2026, nullptr},
      {"another month, cancelled", 11, 2, IDCANCEL, nullptr, false, 3, 2025, nullptr},
      {"a closed month", 1, 1, std::nullopt, nullptr, false, 3, 2025,
       "Месец 02.2025 г. е приключен: архивите му са в папката Archives.\r\n"
       "Приключен месец не може да бъде направен текущ отново."},
      {"a month before the last closed one, with no archives of its own", 0, 0, std::nullopt,
       nullptr, false, 3, 2025,
       "Месец 01.2024 г. е преди последния приключен месец 02.2025 г.\r\n"
       "Текущ може да бъде само месец след последния приключен."},
      {"a month closed while asked", 3, 2, IDOK, "P_04_26.dat", false, 3, 2025,
       "Месец 04.2026 г. е приключен: архивите му са в папката Archives.\r\n"
       "Приключен месец не може да бъде направен текущ отново."},
      {"a later month closed while asked", 3, 1, IDOK, "PM_05_25.dat", false, 3, 2025,
       "Месец 04.2025 г. е преди последния приключен месец 05.2025 г.\r\n"
       "Текущ може да бъде само месец след последния приключен."},
  };
  ASSERT_TRUE(WriteMarchSample());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The month is put back to 03.2025 for each case, since a confirmed one leaves 12.2026 behind.
    SystemSettings settings = *ReadSystemSettingsFile(dir / "System.cfg");
    settings.SetCurrentMonth(3);
    settings.SetCurrentYear(2025);
    SetSystemSettings(settings);
    ASSERT_TRUE(SaveSystemSettings());
    // The settings stay in memory but the file goes, so its presence after OK tells whether it was
    // written. This works for the case without a change too, where the month in the file would be
    // the same either way.
    std::filesystem::remove(dir / "System.cfg");
    presenter.Clear();
    if (c.answer) presenter.AnswerMessage(*c.answer);
    // A case that closes no month gets the path of a file that does not exist; the removal after
    // OK can then run for all cases, as removing a missing file is no error.
    const std::filesystem::path archive =
        dir / "Archives" / (c.closedMeanwhile ? c.closedMeanwhile : "none");
    if (c.closedMeanwhile)
      presenter.WhileMessageShown([&] { RecordFileBuilder().WriteTo(archive); });
    personnel::TFMonth form(nullptr);
    form.CBMonth->setCurrentIndex(c.monthIndex);
    form.CBYear->setCurrentIndex(c.yearIndex);
    form.BtnOkClick();
    presenter.WhileMessageShown({});
    std::filesystem::remove(archive);
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
    const std::vector<std::string> texts = presenter.MessageTexts();
    // One text for the question and one for the refusal. A month closed while asked gives 1 + 1 =
    // 2, a month already closed is refused without a question and gives 1, and no change gives 0.
    EXPECT_EQ(texts.size(), (c.answer ? 1u : 0u) + (c.told ? 1u : 0u));
    if (c.told) {
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.back(), cp1251::FromUtf8(c.told)) << cp1251::ToUtf8(texts.back());
    }
    EXPECT_EQ(std::filesystem::exists(dir / "System.cfg"), c.accepted);
    // The month in memory must agree with the outcome as well: a refusal may not leave the chosen
    // month there with nothing on disk.
    EXPECT_EQ(GetSystemSettings().CurrentMonth(), c.month);
    EXPECT_EQ(GetSystemSettings().CurrentYear(), c.year);
    if (c.accepted) {
      EXPECT_EQ(ReadSystemSettingsFile(dir / "System.cfg")->CurrentMonth(), c.month);
    }
  }
}

// Another copy moves the current month to 05.2025 while the dialog shows
// 03.2025 and its user chooses 04.2025: before OK, or while the question of
// the change is up.  OK puts no month over the other copy's, and tells (a
// month left as shown is no change: AnOpenDialogKeepsTheMonthItWasOpenedIn).
TEST_F(MonthFormTest, OkDoesNotPutBackAMonthAnotherCopyMovedMeanwhile) {
  ASSERT_TRUE(WriteMarchSample());
  (void)FollowSystemSettingsFile();
  for (const bool duringTheQuestion : {false, true}) {
    SCOPED_TRACE(duringTheQuestion ? "during the question" : "before OK");
    // The first pass leaves 05.2025 in the file, so both passes begin by setting March again.
    ASSERT_TRUE(UpdateSystemSettings([&](SystemSettings& s) {
      s.SetCurrentMonth(3);
      s.SetCurrentYear(2025);
      return true;
    }));
    (void)FollowSystemSettingsFile();
    presenter.Clear();
    // Built while March is still current: OK compares against the month the dialog was opened in,
    // so the order of this line and the other copy's change matters.
    personnel::TFMonth form(nullptr);
    const auto moveTheMonth = [&] {
      ASSERT_TRUE(StoreSettingsAsTheOtherProgram(dir.path(), {"month", "5", "2025"}));
    };
    bool moved = false;
    if (duringTheQuestion) {
      form.CBMonth->setCurrentIndex(3);  // April
      presenter.AnswerMessage(IDOK);
      presenter.WhileMessageShown([&] {
        // The refusal is a second message and would call the hook again.
        if (moved) return;
        moved = true;
        moveTheMonth();
      });
    } else {
      form.CBMonth->setCurrentIndex(3);  // April
      presenter.AnswerMessage(IDOK);
      // Here this copy also takes in the new month before OK. The settings in memory then already
      // say May, and the dialog must still notice that this is not the month it showed.
      moveTheMonth();
      (void)FollowSystemSettingsFile();
    }
    form.BtnOkClick();
    presenter.WhileMessageShown({});
    const std::vector<std::string> texts = presenter.MessageTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "Текущият месец е променен от друга програма на 05.2025 г.\r\n"
              "Данните не са записани."_cp.view())
        << cp1251::ToUtf8(texts.back());
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The file keeps the other copy's May; neither the chosen April nor the old March was put over
    // it.
    EXPECT_EQ(ReadSystemSettingsFile(dir / "System.cfg")->CurrentMonth(), 5);
  }
}

// Any month may be made the current month; one that leaves months after
// the newest closed one unclosed is asked about, naming them, and is set
// only with OK.
TEST_F(MonthFormTest, AMonthThatSkipsMonthsNamesThemInItsQuestion) {
  // The newest closed month is 02.2025. Choosing 06.2025 (index 5) leaves 03 to 05 open and names
  // them as a range; choosing 04.2025 leaves only 03, named in the singular; choosing 03.2025
  // skips nothing, so the question has no extra lines, even when the current month was May.
  struct Case {
    const char* what;
    int from;  // the current month of 2025 before
    int monthIndex, yearIndex;
    int answer;
    const char* asked;  // the lines of the question after the first two (UTF-8)
  } cases[] = {
      {"months skipped, set", 3, 5, 1, IDOK,
       "Месеците 03.2025 - 05.2025 г. не са приключени.\r\n"
       "Месец 06.2025 г. ще може да бъде приключен едва след тях."},
      {"the current month skipped, cancelled", 3, 3, 1, IDCANCEL,
       "Месец 03.2025 г. не е приключен.\r\n"
       "Месец 04.2025 г. ще може да бъде приключен едва след тях."},
      {"the month after the newest closed one", 5, 2, 1, IDOK, nullptr},
  };
  ASSERT_TRUE(WriteMarchSample());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(UpdateSystemSettings([&](SystemSettings& s) {
      s.SetCurrentMonth(c.from);
      s.SetCurrentYear(2025);
      return true;
    }));
    (void)FollowSystemSettingsFile();
    presenter.Clear();
    presenter.AnswerMessage(c.answer);
    personnel::TFMonth form(nullptr);
    form.CBMonth->setCurrentIndex(c.monthIndex);
    form.CBYear->setCurrentIndex(c.yearIndex);
    form.BtnOkClick();
    // The whole question is put together and compared, so a stray line, such as a warning where no
    // month is skipped, is caught too.
    const std::string asked =
        std::string("Текущите месец и година\r\nще бъдат променени.\r\n"_cp) +
        (c.asked ? cp1251::FromUtf8(c.asked) + "\r\n" : std::string()) +
        std::string("Искате ли да продължите ?"_cp);
    // Comparing the whole list also proves that one box was shown and no refusal followed it.
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{asked});
    const auto file = ReadSystemSettingsFile(dir / "System.cfg");
    ASSERT_TRUE(file.has_value());
    const bool set = c.answer == IDOK;
    EXPECT_EQ(form.result() == QDialog::Accepted, set);
    // The index counts from 0 and the stored month from 1: index 5 is stored as 6. After Cancel
    // the month from before must still be there.
    EXPECT_EQ(file->CurrentMonth(), set ? c.monthIndex + 1 : c.from);
  }
}

// Files of Archives named like month archives that are none (a name of a
// month no program could have closed, an empty file, a folder) are passed
// over when the dialog finds the newest closed month, and named in its
// question.
TEST_F(MonthFormTest, FilesNamedLikeMonthArchivesThatAreNoneArePassedOverAndNamed) {
  ASSERT_TRUE(WriteMarchSample());
  ASSERT_TRUE(UpdateSystemSettings([&](SystemSettings& s) {
    s.SetCurrentMonth(5);
    s.SetCurrentYear(2025);
    return true;
  }));
  (void)FollowSystemSettingsFile();
  std::ofstream(dir / "Archives" / "P_12_99.dat") << "not an archive";
  // Opening and closing the stream without writing creates the empty file.
  std::ofstream(dir / "Archives" / "S_05_25.dat");
  std::filesystem::create_directory(dir / "Archives" / "PM_06_25.dat");
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  personnel::TFMonth form(nullptr);
  // March follows the real newest closed month, 02.2025. Were the empty S_05_25 or the folder
  // PM_06_25 taken for an archive, the newest closed month would be May or June and March would be
  // refused.
  form.CBMonth->setCurrentIndex(2);  // March
  form.CBYear->setCurrentIndex(1);   // 2025
  form.BtnOkClick();
  // The names are listed in the order of their bytes: "PM_" comes before "P_1" because "M" is less
  // than the underscore.
  const std::string asked =
      std::string("Текущите месец и година\r\nще бъдат променени.\r\n"
                  "В папката Archives има файлове с имена на архиви на месец,\r\n"
                  "които не са архиви на приключен месец:\r\n"_cp) +
      "PM_06_25.dat, P_12_99.dat, S_05_25.dat\r\n" +
      std::string("Те не са взети предвид; преместете ги извън папката Archives.\r\n"
                  "Искате ли да продължите ?"_cp);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0], asked) << cp1251::ToUtf8(presenter.MessageTexts()[0]);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(ReadSystemSettingsFile(dir / "System.cfg")->CurrentMonth(), 3);
}

// With the clock more than a year behind the data, the archives of the
// months before the current one are still the closed months.
TEST_F(MonthFormTest, TheArchivesOfADataFolderAheadOfTheClockAreClosedMonths) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, and 2 more puts the data beyond the year after the clock's: a
  // tm_year of 125 gives 2027. Taken from the clock, the test does not grow out of date.
  const int year = local.tm_year + 1900 + 2;
  SampleCompanyOptions options;
  options.month = 3;
  options.year = year;
  ASSERT_TRUE(WriteSampleCompany(options));
  (void)FollowSystemSettingsFile();
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  personnel::TFMonth form(nullptr);
  form.CBMonth->setCurrentIndex(3);  // April
  form.CBYear->setCurrentIndex(1);   // the year
  form.BtnOkClick();
  // February is closed and March, the current month, is not, so going to April skips exactly
  // March. Had the archives not been recognized as closed months, the question would name other
  // months or none.
  const std::string asked =
      std::string("Текущите месец и година\r\nще бъдат променени.\r\n"_cp) +
      StrPrintf("%s03.%04d%s\r\n%s04.%04d%s\r\n", "Месец "_cp.c_str(), year,
                " г. не е приключен."_cp.c_str(), "Месец "_cp.c_str(), year,
                " г. ще може да бъде приключен едва след тях."_cp.c_str()) +
      std::string("Искате ли да продължите ?"_cp);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0], asked) << cp1251::ToUtf8(presenter.MessageTexts()[0]);
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(MonthFormTest, DatePartsAreReadAfterTheirCheck) {
  // An empty text is fine unless the date is required, and then gives zeros without a message. A
  // text that is no date, or a day that does not exist such as 31.02, is refused and told even
  // when the field may stay empty.
  struct Case {
    const char* text;
    bool required;
    bool ok;
    int day, month, year;
    bool message;
  };
  const Case cases[] = {
      {"", false, true, 0, 0, 0, false},
      {"", true, false, 0, 0, 0, true},
      {"15.03.2025", true, true, 15, 3, 2025, false},
      {"31.02.2025", false, false, 0, 0, 0, true},
      {"abc", false, false, 0, 0, 0, true},
  };
  QLineEdit edit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    presenter.Clear();
    edit.setText(c.text);
    // Start at 9 so that the zeros expected for an empty or refused text must have been written by
    // the call.
    int day = 9, month = 9, year = 9;
    EXPECT_EQ(personnel::ReadCheckedDateParts(&edit, day, month, year, "Дата"_cp, c.required),
              c.ok);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(!presenter.MessageTexts().empty(), c.message);
  }
}

// Another copy gives an employee of the same employer the personal number
// the card of a new employee, or of another employee, shows while it is
// open: the card's OK is refused under the staff's lock and told, and
// nothing of it is stored.
TEST_F(StaffCommandsTest, APersonalNumberAnotherCopyTookWhileTheCardWasOpenIsRefused) {
  StartSampleCompany(12);
  Select("Персонал"_cp);
  for (const bool added : {true, false}) {
    SCOPED_TRACE(added ? "a new employee" : "an employee's card");
    // Each pass has its own number; with the same one, the second pass would meet the number
    // stored in the first.
    const std::string number = added ? "7501010007" : "7501010015";
    const int before = TableRecordCount(kTableStaff);
    const auto staff = ReadFileBytes(dir / "Staff.dat");
    // The employee the other copy gives the number to. When the card is that of the plain employee
    // it must be someone else, so the leaver takes it.
    const std::uint32_t taker = added ? kPlain : kLeaver;
    Card card;
    // Runs while the card counts as open. The card's buffer and the other copy's write get the
    // same number, and the employer is set to 1 because numbers are compared within one employer.
    InstallCard(card, [&](RecordSpan record, RecordSpan, RecordSpan) {
      SetFieldInt(record, kStaffFieldEmployer, 1, 4, kRecordBufferSize);
      SetFieldText(record, kStaffFieldPersonalNumber, number, kRecordBufferSize);
      ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", taker,
                                            kStaffFieldPersonalNumber.Number(), number));
    });
    presenter.Clear();
    if (!added) SelectRow(kPlain);
    Choose(added ? "NNew" : "NEdit");
    EXPECT_EQ(card.opened, 1);
    EXPECT_EQ(LastMessage(), "Съществува служител с такова ЕГН!"_cp.view());
    EXPECT_EQ(TableRecordCount(kTableStaff), before);
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / "Staff.dat"));
    EXPECT_EQ(file.GetRecordCount(), before);
    RecordBuffer stored{};
    // The other copy's number must still be in the file: the refusal may not undo what was stored
    // meanwhile.
    ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(added ? kPlain : kLeaver), stored));
    EXPECT_EQ(GetFieldText(stored, kStaffFieldPersonalNumber), number) << "the other copy's";
    if (!added) {
      ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kPlain), stored));
      EXPECT_NE(GetFieldText(stored, kStaffFieldPersonalNumber), number);
    }
    // The file does differ from before, because of the other copy's write; this shows that the
    // write really took place.
    EXPECT_NE(ReadFileBytes(dir / "Staff.dat"), staff);
  }
}

TEST_F(StaffCommandsTest, APersonalNumberIsUniqueExceptBetweenThePersonsTwoRecords) {
  StartSampleCompany(12);
  presenter.Clear();
  const auto egn = [](std::uint32_t id) {
    return GetFieldText(Read(kTableStaff, id), kStaffFieldPersonalNumber);
  };
  struct Case {
    const char* what;
    std::function<RecordBuffer()> record;
    bool conflict;
    std::string_view message;
  };
  // Builds a record that is not in the table. The id 999 keeps it from being taken for one of the
  // sample's records, and a link of 0 leaves the field out, as in a main record.
  const auto fresh = [&](std::string_view kind, std::uint32_t linked, std::string_view number) {
    RecordBuffer r{};
    TableNewRecordHeader(kTableStaff, r);
    SetRecordId(999, r);
    SetFieldText(r, kStaffFieldContractKind, kind, kRecordBufferSize);
    if (linked) SetFieldInt(r, kStaffFieldLinkedRecord, std::int32_t(linked), 4, kRecordBufferSize);
    SetFieldInt(r, kStaffFieldEmployer, 1, 4, kRecordBufferSize);
    SetFieldText(r, kStaffFieldPersonalNumber, number, kRecordBufferSize);
    return r;
  };
  const Case cases[] = {
      {"an empty number", [&] { return fresh("1", 0, ""); }, false, {}},
      {"the record itself", [&] { return Read(kTableStaff, kPlain); }, false, {}},
      {"a new main record with another's number", [&] { return fresh("1", 0, egn(kPlain)); }, true,
       "Съществува служител с такова ЕГН!"_cp},
      {"the second record of the person",
       [&] { return Read(kTableStaff, kSecondRecord); },
       false,
       {}},
      {"the person's main record", [&] { return Read(kTableStaff, kMainRecord); }, false, {}},
      {"a second record of someone else", [&] { return fresh("2", kPlain, egn(kMainRecord)); },
       true, "Съществува служител с такова ЕГН!"_cp},
      {"another employer's employee",
       [&] {
         // Same number and same kind as in the conflict above; the employer alone is different,
         // and that is enough to allow it.
         RecordBuffer r = fresh("1", 0, egn(kPlain));
         SetFieldInt(r, kStaffFieldEmployer, 2, 4, kRecordBufferSize);
         return r;
       },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    presenter.Clear();
    // The result is true when there is a conflict, not when the number is unique.
    EXPECT_EQ(personnel::CheckEgnUnique(c.record()), c.conflict);
    // Without a conflict both sides are empty, so this also checks that nothing was told.
    EXPECT_EQ(LastMessage(), c.message);
  }
  // A left employee: his number is reported as such.
  RecordBuffer left = Read(kTableStaff, kPlain);
  left[0] |= kRecordDeleted;
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, left));
  presenter.Clear();
  // A second record linked to the main one but with the number of somebody else, who has left: the
  // link excuses only the linked person's own number, and those who left still count.
  RecordBuffer second = fresh("2", kMainRecord, egn(kPlain));
  EXPECT_TRUE(personnel::CheckEgnUnique(second));
  EXPECT_EQ(LastMessage(), "Съществува служител с такова ЕГН в таблицата 'Напуснали'!"_cp.view());
}

}  // namespace

namespace {

TEST_F(StaffCommandsTest, TheSickLeaveLetterIsOpenedFromTheFirstMediumThatHoldsIt) {
  StartSampleCompany(12);
  std::filesystem::create_directories(dir / "media" / "usb");
  std::filesystem::create_directories(dir / "media" / "card");
  // Lines of a mount table: the device, the folder, the file system, the options and two numbers.
  // Both media lie under the folder that is set as the place of removable media below.
  WriteFileText(dir / "mounts", "/dev/sdc1 " + (dir / "media" / "usb").string() +
                                    " vfat rw 0 0\n/dev/sdd1 " + (dir / "media" / "card").string() +
                                    " vfat rw 0 0\n");
  // These two settings are global to the process, so they are kept here and put back at the end
  // for the tests that follow.
  const auto savedTable = MountTablePath();
  const auto savedMedia = RemovableMediaFolders();
  MountTablePath() = dir / "mounts";
  RemovableMediaFolders() = {dir / "media"};
  // A program that ends at once with success stands in for the word processor, so opening the
  // letter needs no real one.
  CurrentStaffSettings().wordPath.assign("/bin/true");
  std::filesystem::create_directories(dir / "home");
  const ScopedEnvironment home("HOME", (dir / "home").string());

  presenter.Clear();
  Choose("NSicknessPrint");
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0], "Файлът Letter.rtf не е открит."_cp.view());

  // The home folder, where the files go by default, holds it.
  WriteFileText(dir / "home" / "Letter.rtf", "{\\rtf1}");
  presenter.Clear();
  Choose("NSicknessPrint");
  // A letter that was found is handed to the word processor without a word, so no message at all
  // is the sign of success.
  EXPECT_TRUE(presenter.MessageTexts().empty());

  WriteFileText(dir / "media" / "card" / "LETTER.RTF", "{\\rtf1}");
  presenter.Clear();
  Choose("NSicknessPrint");
  EXPECT_TRUE(presenter.MessageTexts().empty());

  MountTablePath() = savedTable;
  RemovableMediaFolders() = savedMedia;
}

}  // namespace

namespace {

// Only the form with all fields goes back to the page used last, and only when that page exists: 3
// gives the address page, while 9 is out of range and falls back to the general page. The other
// forms have a fixed page and take no notice of the last one: the contract form opens the contract
// page even after 3.
TEST(StaffCardPage, TheFormTypeChoosesThePage) {
  struct Case {
    int formType, lastPage, page;
  };
  const Case cases[] = {
      {personnel::kFormAllFields, 3, personnel::kCardAddress},
      {personnel::kFormAllFields, 5, personnel::kCardOther},
      {personnel::kFormAllFields, 0, personnel::kCardGeneral},
      {personnel::kFormAllFields, 9, personnel::kCardGeneral},
      {personnel::kFormGeneral, 3, personnel::kCardGeneral},
      {personnel::kFormContract, 3, personnel::kCardContract},
      {personnel::kFormAgreement, 0, personnel::kCardAgreement},
      {personnel::kFormUserFields, 1, personnel::kCardOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(personnel::StaffCardStartPage(c.formType, c.lastPage), c.page)
        << c.formType << " " << c.lastPage;
}

TEST_F(StaffCommandsTest, EditOpensTheCardOnThePageOfTheFormAndWritesTheThreeRecords) {
  StartSampleCompany(12);
  Card card;
  InstallCard(card, [](RecordSpan staff, RecordSpan contract, RecordSpan agreement) {
    SetFieldText(staff, kStaffFieldFirstName, "Мария"_cp, kRecordBufferSize);
    SetFieldText(contract, kContractFieldBasis, "ТД-1"_cp, kRecordBufferSize);
    SetFieldText(agreement, kAnnexFieldBasisBefore, "ДС-1"_cp, kRecordBufferSize);
  });
  Choose("NForm3");
  Select("Персонал"_cp);
  SelectRow(kPlain);
  // Enter in the grid is Edit.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent handles the key before it returns, so the event may live on the stack.
  QCoreApplication::sendEvent(window_->Grid(), &enter);
  Pump();
  ASSERT_EQ(card.opened, 1);
  EXPECT_EQ(card.page, personnel::kCardContract);
  // The contract is kept under the id of the employee, and the agreement likewise; this is how the
  // three records of a person are found together.
  EXPECT_EQ(GetRecordId(card.contract), kPlain);
  EXPECT_EQ(GetFieldText(Read(kTableStaff, kPlain), kStaffFieldFirstName), "Мария"_cp.view());
  EXPECT_EQ(GetFieldText(Read(kTableContracts, kPlain), kContractFieldBasis), "ТД-1"_cp.view());
  EXPECT_EQ(GetFieldText(Read(kTableAnnexes, kPlain), kAnnexFieldBasisBefore), "ДС-1"_cp.view());
}

TEST_F(StaffCommandsTest, ACodeListRecordIsAddedAndEditedThroughItsDialog) {
  StartSampleCompany(12);
  struct Opened {
    std::string title;
    bool withEmployer = false;
  };
  std::vector<Opened> opened;
  // One hook serves the different code lists. It notes what it was given and fills in a code and a
  // name, and it edits the command's own buffer, so returning true is all that is needed to have
  // the record stored.
  CurrentRecordDialogs().listRecord = [&opened](QWidget*, RecordSpan record, std::string_view title,
                                                bool withEmployer) {
    opened.push_back({std::string(title), withEmployer});
    SetFieldText(record, kClassifierFieldCode, "77", kRecordBufferSize);
    SetFieldText(record, kClassifierFieldName, "Охрана"_cp, kRecordBufferSize);
    return true;
  };
  Select("Номенклатури/Отдели"_cp);
  const int before = TableRecordCount(kTableDivisions);
  Choose("NNew");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].title, " Отдели"_cp.view());
  // The dialog is asked to show an employer for divisions, but not for positions further down.
  EXPECT_TRUE(opened[0].withEmployer);
  ASSERT_EQ(TableRecordCount(kTableDivisions), before + 1);
  const std::uint32_t id = TableRecordIdAt(kTableDivisions, before);
  EXPECT_EQ(GetFieldText(Read(kTableDivisions, id), kClassifierFieldName), "Охрана"_cp.view());
  EXPECT_GT(RowOf(id), 0);

  window_->SelectTableNode(kTablePositions);
  Pump();
  SelectRow(TableRecordIdAt(kTablePositions, 0));
  Choose("NEdit");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_FALSE(opened[1].withEmployer);
  // The record was changed under its old id and position, not added again as a new one.
  EXPECT_EQ(GetFieldText(Read(kTablePositions, TableRecordIdAt(kTablePositions, 0)),
                         kClassifierFieldName),
            "Охрана"_cp.view());
}

// New on the absence kinds opens their dialog on the next user kind; OK adds
// it, and Edit changes it in place.
TEST_F(StaffCommandsTest, AbsenceKindsAreAddedAndEditedInTheirDialog) {
  StartSampleCompany(12);
  ASSERT_TRUE(window_->SelectTableNode(kTablePaymentKinds));
  Pump();
  // The function runs while the dialog is shown; its last click on OK is what lets the command go
  // on.
  presenter.AnswerForm([](QDialog& form) {
    EXPECT_EQ(form.objectName(), "FEditAbs");
    EXPECT_EQ(ControlTextOf(&form, "ENumber"), "13000");
    FillControl(&form, "EName", "Отпуск за кръводаряване"_cp);
    FillControl(&form, "EShortName", "Кръводаряване"_cp);
    ClickControl(&form, "BtnOk");
  });
  Choose("NNew");
  Pump();
  ASSERT_GE(TableIndexOfId(kTablePaymentKinds, 13000), 0);
  const RecordBuffer added = Read(kTablePaymentKinds, 13000);
  EXPECT_EQ(GetFieldText(added, kKindFieldFullName), "Отпуск за кръводаряване"_cp.view());
  EXPECT_EQ(GetFieldText(added, kKindFieldClass), "2");

  SelectRow(13000);
  presenter.AnswerForm([](QDialog& form) {
    ClickControl(&form, "CheckDayLimit");
    FillControl(&form, "EFromDate", "01.01");
    FillControl(&form, "EDays", "2");
    ClickControl(&form, "BtnOk");
  });
  Choose("NEdit");
  Pump();
  const RecordBuffer edited = Read(kTablePaymentKinds, 13000);
  EXPECT_EQ(GetFieldText(edited, kKindFieldYearlyDays), "2");
  // The second dialog touched only the limit of days, so the name entered in the first one must
  // still be in the record.
  EXPECT_EQ(GetFieldText(edited, kKindFieldFullName), "Отпуск за кръводаряване"_cp.view());
}

// Another copy adds a kind under 13000 before this copy's dialog opens,
// while it is open, or while this copy's store waits for the file: both
// kinds stay, this copy's under the code free at its store, which its user
// is told when it is not the one shown.
TEST_F(StaffCommandsTest, TwoCopiesAddingAnAbsenceKindKeepBoth) {
  enum class When { BeforeTheOpen, WhileOpen, AtTheStore };
  for (const When when : {When::BeforeTheOpen, When::WhileOpen, When::AtTheStore}) {
    SCOPED_TRACE(int(when));
    // Every pass needs a new sample company, as the one before already holds both kinds.
    StartSampleCompany(12);
    ASSERT_TRUE(window_->SelectTableNode(kTablePaymentKinds));
    Pump();
    const auto theirs = [this] {
      EXPECT_TRUE(AddRecordAsTheOtherProgram(
          GetProgramFolder(), "Payments.dat", 13000,
          {{kKindFieldClass.Number(), "2"}, {kKindFieldFullName.Number(), "Дарение"_cp.c_str()}}));
    };
    if (when == When::BeforeTheOpen) theirs();
    // Lives for one pass, so the change waiting for the write is let go before the next pass
    // writes its own sample.
    std::optional<OtherChangeAtWrite> atWrite;
    if (when == When::AtTheStore) {
      atWrite.emplace(GetProgramFolder() / "Payments.dat", theirs);
      ASSERT_TRUE(atWrite->Held());
    }
    std::string shown;
    presenter.AnswerForm([&](QDialog& form) {
      shown = ControlTextOf(&form, "ENumber");
      if (when == When::WhileOpen) theirs();
      FillControl(&form, "EName", "Кръводаряване"_cp);
      ClickControl(&form, "BtnOk");
    });
    // The presenter is not cleared in this test, so new messages are told from old ones by the
    // count.
    const std::size_t told = presenter.MessageTexts().size();
    Choose("NNew");
    Pump();
    if (atWrite) {
      EXPECT_TRUE(atWrite->Made());
    }
    // The number shown is the one free when the dialog opened. It is 13001 only when the other
    // copy had already stored 13000; in the other two passes the dialog shows 13000 and the record
    // still ends up under 13001.
    EXPECT_EQ(shown, when == When::BeforeTheOpen ? "13001" : "13000");
    EXPECT_EQ(GetFieldText(Read(kTablePaymentKinds, 13000), kKindFieldFullName),
              "Дарение"_cp.view());
    EXPECT_EQ(GetFieldText(Read(kTablePaymentKinds, 13001), kKindFieldFullName),
              "Кръводаряване"_cp.view());
    const auto texts = presenter.MessageTexts();
    // The code shown was the code stored, so there is nothing to tell the user.
    if (when == When::BeforeTheOpen) {
      EXPECT_EQ(texts.size(), told);
    } else {
      ASSERT_GT(texts.size(), told);
      EXPECT_TRUE(Says(texts.back(), "13001")) << texts.back();
    }
    // Ends the pass in the order of a program that closes: the window goes first, because it still
    // uses the tables and their events, and only then are those closed and freed.
    window_->FormClose();
    window_.reset();
    CloseAllTables();
    FreeTableEvents();
  }
}

}  // namespace

// The payroll program stores a salary while the card is open on the
// employee; the card's new last name is stored and the salary stays.
TEST_F(StaffCommandsTest, TheCardsSaveKeepsWhatThePayrollProgramStoredMeanwhile) {
  StartSampleCompany(12);
  Select("Персонал"_cp);
  Card card;
  InstallCard(card, [this](RecordSpan staff, RecordSpan, RecordSpan) {
    TableDataContainer other;  // the other program's own load of the file
    ASSERT_TRUE(other.Open(dir / "Staff.dat"));
    RecordBuffer theirs{};
    ASSERT_TRUE(other.ReadRecordAt(other.IndexOf(kPlain), theirs));
    SetFieldText(theirs, kStaffFieldSalary, "2400.00", kRecordBufferSize);
    // Only the used part of the buffer is passed on, as measured, not the whole fixed-size buffer.
    ASSERT_TRUE(other.ReplaceRecord(std::span(theirs.data(), MeasureRecord(theirs)), true));
    // The card's own buffer still has the salary from before, so storing it whole would undo the
    // other program's change. The two checks at the end pass only if the save brings both changes
    // together.
    SetFieldText(staff, kStaffFieldLastName, "Новаков"_cp, kRecordBufferSize);
  });
  SelectRow(kPlain);
  Choose("NEdit");
  ASSERT_EQ(card.opened, 1);
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kPlain), stored));
  EXPECT_EQ(GetFieldText(stored, kStaffFieldLastName), "Новаков"_cp.c_str());
  EXPECT_EQ(GetFieldText(stored, kStaffFieldSalary), "2400.00");
}
