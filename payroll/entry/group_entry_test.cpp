/*
 * Checks the group entry of a payment item from the list of items offered, through the grid, down
 * to the stored fields, the table files and the calculated payslips. Tests either fill a grid
 * directly with OpenGrid or go through the menu and the chooser with RunGroupEntry. The fixture
 * supplies the main window, a data folder and a scripted presenter, whose answers must be queued
 * before the click that asks for them. What the grid should list depends on the table the main
 * window shows, so tests choose that node before they open it. Where another program is involved,
 * a child process or a settings change alters the data behind the open form.
 */
#include "payroll/entry/group_entry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/engine/recalc.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/lecture_hours.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/payments_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"

namespace {

constexpr std::uint32_t kSocialExpenses = 10185;  // "СБКО", an accrual with its own input
// The grid's columns as the tests rely on them: 1 is the number, 2 the name, 3 the value, 4 the
// mark of a changed row ("Да" or empty) and 5 the hidden employee id.
constexpr int kColData = 3;
constexpr int kColChanged = 4;
constexpr int kColId = 5;

// The helpers read and write through the table functions, not through the form, so a test compares
// what was really stored with what the grid showed.
class GroupEntryTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    Settle();
  }
  // Nothing means that the record is absent or that it holds no such field. Tests of cleared
  // values need that difference from a stored text, which GetFieldText alone would not show.
  static std::optional<std::string> Field(TableId table, std::uint32_t id, FieldTag tag) {
    RecordBuffer record{};
    if (!TableReadRecord(table, id, record)) return std::nullopt;
    std::array<std::uint8_t, 256> bytes{};
    // Only the returned size counts here; the bytes are dropped and the text is fetched
    // separately.
    if (GetField(record, tag, bytes) == 0) return std::nullopt;
    return GetFieldText(record, tag);
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test would go on
  // with the old value.
  static void SetSalData(std::uint32_t id, FieldTag tag, std::string_view text) {
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(kTablePayrollData, id, record));
    SetFieldText(record, tag, text, kRecordBufferSize);
    ASSERT_TRUE(TableWriteRecord(kTablePayrollData, record));
  }
  static std::vector<std::uint32_t> FilteredStaff() {
    std::vector<std::uint32_t> ids;
    // An id of 0 ends the walk over the filtered staff.
    for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id))
      ids.push_back(id);
    return ids;
  }
  static std::vector<std::uint32_t> GridIds(const StringGrid& grid) {
    std::vector<std::uint32_t> ids;
    // Row 0 holds the headings. A grid filled for no employees still has one empty row, whose id
    // cell is skipped because std::stoul throws on empty text.
    for (int row = 1; row < grid.RowCount(); ++row)
      if (!grid.Cell(kColId, row).empty())
        ids.push_back(std::uint32_t(std::stoul(grid.Cell(kColId, row))));
    return ids;
  }
  // The grid of the item of the group, filled as the chooser fills it.
  std::unique_ptr<TFEditByList> OpenGrid(int group, std::uint32_t code) {
    // The target goes in before the rows, since filling them reads the current value of the
    // target's field for each employee. The function returns a value, so it can use EXPECT but not
    // ASSERT, and the check on the target keeps a failed lookup from being dereferenced.
    auto form = std::make_unique<TFEditByList>(window_.get());
    const auto target = GroupEntryTargetOf(group, code);
    EXPECT_TRUE(target.has_value());
    if (target) form->SetTarget(*target);
    form->FillRows(GroupEntryEmployees());
    form->show();
    return form;
  }
  // Drives the menu item: the chooser picks the item, the script works the
  // grid, the chooser is left.
  void RunGroupEntry(const char* menuItem, std::uint32_t code,
                     std::function<void(TFEditByList&)> script) {
    // Both answers are queued before the menu item is triggered, because the modal forms run
    // inside trigger(). The first answer serves the chooser. Its click on BtnSelect opens the
    // grid, which takes the second answer, so the script has finished before BtnExit is clicked.
    presenter.AnswerForm([code](QDialog& chooser) {
      auto* list = FindControl<QListWidget>(&chooser, "LBFields");
      list->setCurrentRow(FindItemObject(list, code));
      ClickControl(&chooser, "BtnSelect");
      ClickControl(&chooser, "BtnExit");
    });
    // The cast holds only while the second form shown is the grid; a script that made another form
    // appear first would break it.
    presenter.AnswerForm([script](QDialog& grid) { script(static_cast<TFEditByList&>(grid)); });
    window_->Action(menuItem)->trigger();
    Settle();
  }
};

// The message of rows whose employee another program removed.
std::string NotStored(const std::string& rows) {
  // The rows are given as the message shows them, by grid row number: "2" is the second employee,
  // not an id.
  return std::string("Не са записани редове: "_cp) + rows + "\r\n" +
         std::string("Записите им са премахнати от друга програма."_cp);
}

bool Offered(const std::vector<GroupEntryItem>& items, std::uint32_t code) {
  return std::any_of(items.begin(), items.end(),
                     [code](const GroupEntryItem& item) { return item.code == code; });
}

TEST_F(GroupEntryTest, TheChooserOffersTheItemsOfItsGroup) {
  // A deduction of the user's with the employer's percentage beside the
  // employee's.
  RecordBuffer record{};
  // The new record brings its own id, which serves below as the item's code and as the number of
  // its input field. The second input field, own + 500, is what puts the deduction into the
  // employer's group as well.
  ASSERT_TRUE(NewPaymentKindRecord(kKindDeduction, record, kRecordBufferSize));
  const std::uint32_t own = GetRecordId(record);
  SetFieldText(record, kKindFieldInput, std::to_string(own), kRecordBufferSize);
  SetFieldText(record, kKindFieldSecondInput, std::to_string(own + 500), kRecordBufferSize);
  SetFieldText(record, kKindFieldShortName, "Own fund", kRecordBufferSize);
  SetFieldText(record, kKindFieldMethod, "1", kRecordBufferSize);
  ASSERT_TRUE(TableWriteRecord(kTablePaymentKinds, record));
  Settle();
  // The groups are picked from the catalogue, so it is rebuilt after the record is written; until
  // then the new deduction would not be offered.
  BuildPaymentKindCatalogue();
  struct Case {
    int group;
    std::vector<std::uint32_t> offered, notOffered;
  } cases[] = {
      {kGroupAccruals, {10000, kSocialExpenses}, {10190, 10195, 10110, 10215, 10300, 14002}},
      {kGroupDeductions, {}, {14000, 14002, 14030, 10000}},
      {kGroupAdvances, {14002, 14402}, {10000}},
      {kGroupEmployeePercents, {own}, {14000, 10000}},
      {kGroupEmployerPercents, {own}, {14000, 14160, 14145}},
  };
  for (const Case& c : cases) {
    const std::vector<GroupEntryItem> items = GroupEntryItems(c.group);
    // Without this an empty list would pass for the deductions, whose case names only codes that
    // must be missing.
    EXPECT_FALSE(items.empty()) << c.group;
    for (const std::uint32_t code : c.offered)
      EXPECT_TRUE(Offered(items, code)) << c.group << " " << code;
    for (const std::uint32_t code : c.notOffered)
      EXPECT_FALSE(Offered(items, code)) << c.group << " " << code;
    // Each group keeps to its payment class and calculation type.
    for (const GroupEntryItem& item : items) {
      // The advances are fixed fields and not catalogue entries, so there is no payment kind to
      // look up for them.
      if (c.group == kGroupAdvances) continue;
      const auto kind = GetPaymentKind(item.code);
      // Fatal, because the lines below dereference the kind.
      ASSERT_TRUE(kind.has_value()) << item.code;
      EXPECT_FALSE(kind->deleted);
      if (c.group == kGroupDeductions) {
        // Method 1 marks the percentage deductions, which have groups of their own. The same item
        // must not turn up both there and among the plain deductions.
        EXPECT_NE(kind->method, 1) << item.code;
      }
      if (c.group == kGroupEmployeePercents || c.group == kGroupEmployerPercents) {
        EXPECT_EQ(kind->kind, kKindDeduction) << item.code;
        EXPECT_EQ(kind->method, 1) << item.code;
      }
      if (c.group == kGroupEmployerPercents) {
        EXPECT_NE(kind->secondInputField, 0) << item.code;
      }
    }
  }
  // The items come in code order, so the salary's 10000 leads the accruals.
  EXPECT_EQ(GroupEntryItems(kGroupAccruals).front().code, 10000u);
  const auto advances = GroupEntryItems(kGroupAdvances);
  EXPECT_EQ(advances[0].text, "Аванс за удържане"_cp.view());
  EXPECT_EQ(advances[1].text, "Аванс за изплащане"_cp.view());
}

TEST_F(GroupEntryTest, AHiddenItemIsNeverOffered) {
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, kSocialExpenses, record));
  // The record is marked as deleted, not removed, and the catalogue is then rebuilt from it. Both
  // ways to the item must close: the chooser's list and the lookup of its target.
  ASSERT_TRUE(TableMarkDeleted(kTablePaymentKinds, record));
  Settle();
  BuildPaymentKindCatalogue();
  EXPECT_FALSE(Offered(GroupEntryItems(kGroupAccruals), kSocialExpenses));
  EXPECT_FALSE(GroupEntryTargetOf(kGroupAccruals, kSocialExpenses).has_value());
}

TEST_F(GroupEntryTest, TheGridListsTheStaffGridAndKeepsTheIdColumnHidden) {
  ChooseNode(kTableStaff);
  auto form = OpenGrid(kGroupAccruals, 10000);
  const StringGrid& grid = *form->Grid();
  EXPECT_EQ(grid.Cell(1, 0), "Номер"_cp.view());
  EXPECT_EQ(grid.Cell(kColData, 0), "Данни"_cp.view());
  // The id stays in the grid as the link from a row to its employee; the width of -1 only keeps it
  // out of sight.
  EXPECT_EQ(grid.ColWidth(kColId), -1);
  // The cursor starts on the value of the first employee, so typing can begin at once.
  EXPECT_EQ(grid.Col(), kColData);
  EXPECT_EQ(grid.Row(), 1);
  ASSERT_GT(grid.RowCount(), 2);
  const std::uint32_t first = GridIds(grid)[0];
  // A salary that is not stored shows as an empty cell, hence the empty default.
  EXPECT_EQ(grid.Cell(kColData, 1), Field(kTableStaff, first, kStaffFieldSalary).value_or(""));
  EXPECT_EQ(grid.Cell(2, 1), FormatPersonName(1, first, nullptr, 0));
  // The main window's grid gives the rows, in its order.
  const StringGrid& main = *window_->Grid();
  std::vector<std::uint32_t> shown;
  // The main grid keeps the id in its last column, whatever its number of columns. Comparing whole
  // lists checks the order too, not just which employees are there.
  for (int row = 1; row < main.RowCount(); ++row)
    shown.push_back(std::uint32_t(std::stoul(main.Cell(main.ColCount() - 1, row))));
  EXPECT_EQ(GridIds(grid), shown);
}

// One value typed into row 1 and OK pressed.
TEST_F(GroupEntryTest, OkChecksAndWritesTheTypedValue) {
  struct Case {
    const char* name;
    int group;
    std::uint32_t code;
    TableId table;
    FieldTag tag;
    // Stored before the grid opens, and only for payroll data; nothing leaves the record as the
    // test finds it.
    std::optional<std::string> before;
    const char* typed;
    std::string message;  // none when empty
    // Nothing means that the field must be gone from the record, which is not the same as an empty
    // or zero amount.
    std::optional<std::string> after;
  } cases[] = {
      {"an amount", kGroupAccruals, kSocialExpenses, kTablePayrollData, SalDataKindField(10185),
       std::nullopt, "12.5", "", "12.50"},
      {"an amount refuses three decimals", kGroupAccruals, kSocialExpenses, kTablePayrollData,
       SalDataKindField(10185), "20.00", "12.505", "Невалидни данни в ред 1."_cp, "20.00"},
      {"a cleared cell removes the field", kGroupAdvances, 14002, kTablePayrollData,
       kSalDataFieldAdvance, "50.00", "", "", std::nullopt},
      {"the salary goes to the staff record", kGroupAccruals, 10000, kTableStaff, kStaffFieldSalary,
       std::nullopt, "1500", "", "1500.00"},
  };
  // The cases share one data folder and run in order. The first leaves 12.50 for the employee, so
  // the second sets 20.00 before typing 12.505: finding 20.00 afterwards shows that the refused
  // value was neither stored nor rounded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages of the case before are dropped, so the count of one below belongs to this case.
    presenter.Clear();
    ChooseNode(kTableStaff);
    const std::uint32_t id = GroupEntryEmployees().front();
    if (c.table == kTablePayrollData && c.before) SetSalData(id, c.tag, *c.before);
    Settle();
    auto form = OpenGrid(c.group, c.code);
    TypeInCell(*form->Grid(), kColData, 1, c.typed);
    // The mark appears as soon as the cell differs from the text it was filled with. That holds
    // for a cleared cell too, where "50.00" becomes empty, and for a value that OK will refuse.
    EXPECT_EQ(form->Grid()->Cell(kColChanged, 1), "Да"_cp.view());
    const bool closed = PressOk(*form, "BtnOk");
    // OK closes the form exactly when there is nothing to complain of; otherwise the cursor goes
    // to the row named in the message.
    EXPECT_EQ(closed, c.message.empty());
    if (!c.message.empty()) {
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      EXPECT_EQ(presenter.MessageTexts()[0], c.message);
      EXPECT_EQ(form->Grid()->Row(), 1);
    }
    Settle();
    EXPECT_EQ(Field(c.table, id, c.tag), c.after);
  }
}

// Another program stores a salary while the grid is open, and this program
// takes it up as it writes the employee's record (as its pass stores the
// worked hours); the user types another employee's salary and presses OK:
// the row the user left as it was keeps the other program's salary.
TEST_F(GroupEntryTest, ARowLeftAsItWasKeepsWhatAnotherProgramStoredMeanwhile) {
  ChooseNode(kTableStaff);
  auto form = OpenGrid(kGroupAccruals, 10000);
  const std::vector<std::uint32_t> ids = GridIds(*form->Grid());
  ASSERT_GE(ids.size(), 3u);
  // If the salary were 4444.00 from the start, the checks at the end would prove nothing.
  ASSERT_NE(Field(kTableStaff, ids[2], kStaffFieldSalary), "4444.00");
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set",
                      std::to_string(ids[2]), std::to_string(kStaffFieldSalary.Number()),
                      "4444.00"});
  // The "ok" line and the exit code 0 together show that the other program has stored the salary
  // before this one goes on.
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, ids[2], record));
  // The update takes the record as it was read beside the changed one. Only the worked hours
  // differ between the two, so the older salary held in both must not be written over 4444.00.
  const RecordBuffer read = record;
  SetFieldText(record, kStaffFieldWorkedHours, "100", kRecordBufferSize);
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, read, record));

  // Row 1 is ids[0], while ids[2] stands in row 3, which still shows its old salary. OK has to
  // compare that cell with the text first shown: compared with the stored 4444.00 it would look
  // changed, and the old salary would be written back.
  TypeInCell(*form->Grid(), kColData, 1, "1500");
  ASSERT_TRUE(PressOk(*form, "BtnOk"));
  EXPECT_TRUE(presenter.MessageTexts().empty());
  Settle();
  EXPECT_EQ(Field(kTableStaff, ids[0], kStaffFieldSalary), "1500.00");
  EXPECT_EQ(Field(kTableStaff, ids[2], kStaffFieldSalary), "4444.00");
  // The salary is also read from the file itself, so a value held only by this program's tables
  // would not pass.
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(ids[2]), record));
  EXPECT_EQ(GetFieldText(record, kStaffFieldSalary), "4444.00");
}

// The personnel program removes a listed employee while the grid is open,
// and the user types a salary into his row and another's: OK stores the
// other row, tells which row was not stored and stays open with it marked,
// whether the window's look took the removal in first or the write found it.
class GroupEntryRemovalTest : public GroupEntryTest, public testing::WithParamInterface<bool> {};

TEST_P(GroupEntryRemovalTest, ARowWhoseEmployeeWasRemovedIsToldAndStaysMarked) {
  ChooseNode(kTableStaff);
  auto form = OpenGrid(kGroupAccruals, 10000);
  const std::vector<std::uint32_t> ids = GridIds(*form->Grid());
  ASSERT_GE(ids.size(), 3u);
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "remove",
                      std::to_string(ids[1])});
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);
  // With the parameter set, the program takes in the removal before OK, and one change is
  // expected. Without it, the write is the first to meet the missing record. The outcome must be
  // the same.
  if (GetParam()) {
    ASSERT_EQ(FollowTableFiles(), 1);
  }
  TypeInCell(*form->Grid(), kColData, 1, "1500");
  TypeInCell(*form->Grid(), kColData, 2, "1600");
  // Cleared just before OK, so that only messages given from then on are searched.
  presenter.Clear();
  EXPECT_FALSE(PressOk(*form, "BtnOk"));
  const std::vector<std::string> texts = presenter.MessageTexts();
  // The message is looked for among those shown and need not be the only one.
  EXPECT_NE(std::find(texts.begin(), texts.end(), NotStored("2")), texts.end());
  // The stored row loses its mark and the refused one keeps it, so the user can see what is still
  // open.
  EXPECT_EQ(form->Grid()->Cell(kColChanged, 1), "");
  EXPECT_EQ(form->Grid()->Cell(kColChanged, 2), "Да"_cp.view());
  Settle();
  EXPECT_EQ(Field(kTableStaff, ids[0], kStaffFieldSalary), "1500.00");
  EXPECT_EQ(Field(kTableStaff, ids[1], kStaffFieldSalary), std::nullopt);
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  // A negative index means that the file has no such record: OK must not bring the removed
  // employee back.
  EXPECT_LT(file.IndexOf(ids[1]), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, GroupEntryRemovalTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           // The returned text ends the test's name, which may hold only letters,
                           // digits and underscores here.
                           return info.param ? "Look" : "NoLook";
                         });

// Another program closes the month while a form of the month's data is open
// (it stores the next month): OK says so, stores nothing and closes the form.
TEST_F(GroupEntryTest, AFormOfAMonthAnotherProgramClosedStoresNothing) {
  const struct {
    const char* form;
    std::function<std::unique_ptr<QDialog>()> open;  // with a value typed in
  } cases[] = {
      {"the group entry",
       [this]() -> std::unique_ptr<QDialog> {
         auto form = OpenGrid(kGroupAccruals, kSocialExpenses);
         TypeInCell(*form->Grid(), kColData, 1, "12.5");
         return form;
       }},
      {"the lecture hours",
       [this]() -> std::unique_ptr<QDialog> {
         auto form = std::make_unique<TFLektHours>(window_.get(), kLecturerMode);
         form->show();
         form->Grid()->SetCell(3, 1, "10");
         form->Grid()->SetCell(4, 1, "96");
         return form;
       }},
  };
  // Counted up before each store, so the first case moves to 04.2025 and the second to 05.2025.
  // The expected message puts a fixed 0 before the month, which fits months below 10 only.
  int month = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    ChooseNode(kTableStaff);
    Settle();
    presenter.Clear();
    // Opened before the month changes, so the form holds data of the month that is then closed.
    const std::unique_ptr<QDialog> form = c.open();
    ++month;
    ASSERT_TRUE(
        StoreSettingsAsTheOtherProgram(dir.path(), {"month", std::to_string(month), "2025"}));
    // Taken after the typing and the change of month, so a difference found later can only come
    // from pressing OK.
    const std::string staff = FileBytes("Staff.dat"), salData = FileBytes("SalData.dat");

    // False here does not mean that the form stayed open, as it does for a refused value: the form
    // closes without being accepted, which is why its visibility is checked separately.
    EXPECT_FALSE(PressOk(*form, "BtnOk"));
    EXPECT_EQ(presenter.MessageTexts(),
              std::vector<std::string>{
                  std::string("Текущият месец е променен от друга програма на 0"_cp) +
                  std::to_string(month) + ".2025 " + "г.\r\nДанните не са записани."_cp.c_str()});
    EXPECT_FALSE(form->isVisible());
    // Compared inside EXPECT_TRUE so that a failure prints the short note and not the contents of
    // both files.
    EXPECT_TRUE(FileBytes("Staff.dat") == staff) << "Staff.dat written";
    EXPECT_TRUE(FileBytes("SalData.dat") == salData) << "SalData.dat written";
  }
}

TEST_F(GroupEntryTest, APercentageTakesThreeDecimals) {
  const auto items = GroupEntryItems(kGroupEmployeePercents);
  ASSERT_FALSE(items.empty());
  const auto target = GroupEntryTargetOf(kGroupEmployeePercents, items[0].code);
  ASSERT_TRUE(target.has_value());
  // The value type comes with the target and decides how many decimals OK accepts: 2.125 is stored
  // whole here, while 12.505 is refused for an amount.
  EXPECT_EQ(target->type, ValueType::FLOAT3);
  ChooseNode(kTableStaff);
  const std::uint32_t id = GroupEntryEmployees().front();
  auto form = OpenGrid(kGroupEmployeePercents, items[0].code);
  TypeInCell(*form->Grid(), kColData, 1, "2.125");
  ASSERT_TRUE(PressOk(*form, "BtnOk"));
  EXPECT_TRUE(presenter.MessageTexts().empty());
  Settle();
  EXPECT_EQ(Field(kTablePayrollData, id, target->tag), "2.125");
}

TEST_F(GroupEntryTest, OkWithoutAChangeMarkWritesNothing) {
  struct Case {
    int group;
    std::uint32_t code;
  } cases[] = {{kGroupAccruals, 10000}, {kGroupAccruals, kSocialExpenses}};
  for (const Case& c : cases) {
    ChooseNode(kTableStaff);
    // The files are compared byte by byte, so even a record rewritten with the same values could
    // show up as a change.
    const std::string staff = FileBytes("Staff.dat"), salData = FileBytes("SalData.dat");
    auto form = OpenGrid(c.group, c.code);
    StringGrid& grid = *form->Grid();
    const std::string stored = grid.Cell(kColData, 1);
    TypeInCell(grid, kColData, 1, "777");
    EXPECT_EQ(grid.Cell(kColChanged, 1), "Да"_cp.view());
    // The mark follows the comparison with the text first shown, not the fact of typing: 777 sets
    // it and the old text takes it away again.
    TypeInCell(grid, kColData, 1, stored);  // typed back
    EXPECT_EQ(grid.Cell(kColChanged, 1), "");
    EXPECT_TRUE(PressOk(*form, "BtnOk"));
    Settle();
    EXPECT_EQ(FileBytes("Staff.dat"), staff) << c.code;
    EXPECT_EQ(FileBytes("SalData.dat"), salData) << c.code;
  }
}

TEST_F(GroupEntryTest, FillingAllRowsChecksTheValueAndAsksFirst) {
  ChooseNode(kTableStaff);
  auto form = OpenGrid(kGroupAccruals, kSocialExpenses);
  StringGrid& grid = *form->Grid();
  // An invalid value is refused before the question is asked, so no answer is queued for this
  // click.
  FillControl(form.get(), "EditData", "abc");
  ClickControl(form.get(), "BtnApply");
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0], "Невалидни данни !"_cp.view());
  EXPECT_EQ(grid.Cell(kColChanged, 1), "");

  FillControl(form.get(), "EditData", "7,5");
  // The value is put into its stored form before the question, comma included: "7,5" becomes
  // "7.50" in the edit box and stays so after Cancel, while the rows are left alone.
  presenter.AnswerMessage(IDCANCEL);
  ClickControl(form.get(), "BtnApply");
  EXPECT_EQ(ControlText(form->Control<QLineEdit>("EditData")), "7.50");
  EXPECT_EQ(
      presenter.Last(ScriptedPresenter::Kind::Message)->message.text,
      "Въведената стойност ще бъде попълнена\r\nза всички служители в списъка.\r\nИскате ли да "
      "продължите ?"_cp.view());
  EXPECT_EQ(grid.Cell(kColChanged, 1), "");

  // The second click works with the 7.50 left in the box. Filling only changes the cells and marks
  // them; storing is left to OK, which this test does not press.
  presenter.AnswerMessage(IDOK);
  ClickControl(form.get(), "BtnApply");
  for (int row = 1; row < grid.RowCount(); ++row) {
    EXPECT_EQ(grid.Cell(kColData, row), "7.50");
    EXPECT_EQ(grid.Cell(kColChanged, row), "Да"_cp.view());
  }
}

// Staff records are the personnel program's: none is ever made here, and
// payroll data only for an employee who exists.
TEST_F(GroupEntryTest, OkMakesPayrollDataOnlyForExistingEmployees) {
  ChooseNode(kTableStaff);
  const std::uint32_t id = GroupEntryEmployees().front();
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTablePayrollData, id, record));
  // Leaves an employee who is on the staff but has no payroll record, beside an id that has
  // neither.
  ASSERT_TRUE(TableRemoveRecord(kTablePayrollData, record));
  Settle();
  constexpr std::uint32_t kNobody = 9999;
  ASSERT_LT(TableIndexOfId(kTableStaff, kNobody), 0);

  // The first code is stored in the payroll data and the second in the staff record, so both
  // tables are tried with the missing employee.
  for (const std::uint32_t code : {kSocialExpenses, std::uint32_t(10000)}) {
    auto form = std::make_unique<TFEditByList>(window_.get());
    form->SetTarget(*GroupEntryTargetOf(kGroupAccruals, code));
    // The ids are passed in directly, because the usual list of employees is taken from existing
    // staff and would not contain 9999.
    form->FillRows({id, kNobody});
    form->show();
    TypeInCell(*form->Grid(), kColData, 2, "42");
    presenter.Clear();
    // The row of the employee there is not is told, and stays marked.
    ASSERT_FALSE(PressOk(*form, "BtnOk"));
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{NotStored("2")});
    EXPECT_EQ(form->Grid()->Cell(kColChanged, 2), "Да"_cp.view());
    Settle();
  }
  // A record found absent gets only what was set: an empty value sets
  // nothing, and no record is made for it.
  EXPECT_EQ(Field(kTablePayrollData, id, SalDataKindField(kSocialExpenses)), std::nullopt);
  EXPECT_FALSE(TableReadRecord(kTablePayrollData, kNobody, record));
  EXPECT_FALSE(TableReadRecord(kTableStaff, kNobody, record));
}

TEST_F(GroupEntryTest, WithTheBanksOnShowTheEmployeesComeFromTheStaffFilter) {
  ChooseNode(kTableBanks);
  ASSERT_EQ(window_->Tag(), kTableBanks);
  const std::string staff = FileBytes("Staff.dat");
  std::vector<std::uint32_t> rows;
  // The script fills rows by reference; that works because the call returns only after both forms
  // are closed.
  RunGroupEntry("NDeficit", kSocialExpenses, [&](TFEditByList& form) {
    rows = GridIds(*form.Grid());
    FillControl(&form, "EditData", "50");
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnApply");
    ClickControl(&form, "BtnOk");
  });
  EXPECT_EQ(rows, FilteredStaff());
  // The item is stored in the payroll data, so filling it for the whole list must leave the staff
  // file untouched.
  EXPECT_EQ(FileBytes("Staff.dat"), staff);
  // A payroll record without a staff record would mean that OK had made one for somebody who does
  // not exist.
  for (int n = 0; n < TableRecordCount(kTablePayrollData); ++n)
    EXPECT_GE(TableIndexOfId(kTableStaff, TableRecordIdAt(kTablePayrollData, n)), 0);
  for (const std::uint32_t id : rows)
    EXPECT_EQ(Field(kTablePayrollData, id, SalDataKindField(kSocialExpenses)), "50.00");

  // The salary with the banks on show leaves the staff file as it is when
  // nothing is changed.
  RunGroupEntry("PMDeficit", 10000, [](TFEditByList& form) { ClickControl(&form, "BtnOk"); });
  EXPECT_EQ(FileBytes("Staff.dat"), staff);
}

// Codes and amounts are parallel arrays of which only the first accrualCount entries count. The
// first match is returned, and 0 when the code is missing, so an accrual left out of a payslip
// fails a comparison with 100.
double AccrualAmount(const PayrollRecord& payslip, std::uint32_t code) {
  for (int i = 0; i < payslip.accrualCount; ++i)
    if (payslip.accrualCodes[std::size_t(i)] == code) return payslip.accrualAmounts[std::size_t(i)];
  return 0;
}

// As a new user: "Начисления", "СБКО", "Попълване" with 100, OK; every
// listed payslip is calculated with it.
TEST_F(GroupEntryTest, SocialExpensesOfOneHundredForAllReachEveryPayslip) {
  ChooseNode(kTableStaff);
  std::vector<std::uint32_t> rows;
  RunGroupEntry("NDeficit", kSocialExpenses, [&](TFEditByList& form) {
    EXPECT_EQ(ToCp1251(form.windowTitle()), " Данни за \"СБКО\""_cp.view());
    rows = GridIds(*form.Grid());
    FillControl(&form, "EditData", "100");
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnApply");
    ClickControl(&form, "BtnOk");
  });
  ASSERT_FALSE(rows.empty());
  std::vector<std::string> forms;
  for (const auto& shown : presenter.shown())
    if (shown.kind == ScriptedPresenter::Kind::Form) forms.push_back(shown.form);
  // Sorted so that the order in which the presenter recorded the forms does not matter; each of
  // the two must have been shown exactly once.
  std::sort(forms.begin(), forms.end());
  EXPECT_EQ(forms, (std::vector<std::string>{"FEditByList", "FSelectField"}));
  for (const std::uint32_t id : rows) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Field(kTablePayrollData, id, SalDataKindField(kSocialExpenses)), "100.00");
    // The stored text shows that the entry worked; the payslip shows that the calculation takes it
    // up.
    EXPECT_DOUBLE_EQ(AccrualAmount(Payslip(id), kSocialExpenses), 100.0);
  }
}

}  // namespace

namespace {

// On a data folder the program may not write, the grid of the group entry
// says so and cannot be closed with OK: nothing typed into it seems stored.
TEST_F(GroupEntryTest, OnDataThatCannotBeWrittenTheGridSaysSoAndHasNoOk) {
  ChooseNode(kTableStaff);
  // Whatever is stored beforehand is kept for comparison, so the test does not depend on the field
  // being empty.
  const auto before = Field(kTablePayrollData, FirstFilteredStaff(), SalDataKindField(kSocialExpenses));
  SetReadOnlyFolder(GetProgramFolder(), EACCES);
  std::string line;
  // Starts as true so that the check below fails if the script never runs; the empty line does the
  // same for the notice.
  bool okEnabled = true;
  RunGroupEntry("NDeficit", kSocialExpenses, [&](TFEditByList& form) {
    line = DataNotWritableLine(&form);
    okEnabled = FindControl<QPushButton>(&form, "BtnOk")->isEnabled();
    FillControl(&form, "EditData", "100");
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnApply");
    ClickControl(&form, "BtnOk");
    // With OK disabled its click closes nothing, so the script has to leave the modal grid by
    // itself.
    form.reject();
  });
  // Lifted before the checks so that a failing one cannot leave the folder read-only for later
  // tests in the same process.
  SetReadOnlyFolder({});
  EXPECT_EQ(line, DataNotWritableNotice());
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(Field(kTablePayrollData, FirstFilteredStaff(), SalDataKindField(kSocialExpenses)),
            before);
}

}  // namespace
