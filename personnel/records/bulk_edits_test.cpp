// The edits of many employees at once, on the sample company in the
// running personnel program: a field filled for everybody, one field edited
// down a list, the agreements' terms taken into the general data, and the
// order of the employees.
#include <QListWidget>

#include <memory>

#include "personnel/records/edit_by_list.h"
#include "personnel/records/group_operation.h"
#include "personnel/records/staff_bulk_edit.h"
#include "personnel/records/staff_window_fixture.h"
#include "personnel/records/update_data.h"
#include "personnel/records/user_fields.h"
#include "personnel/records/user_sort.h"
#include "shared/records/annex_fields.h"
#include "shared/records/builtin_columns.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/ui/combo_fillers.h"
#include "shared/values/value_types.h"
#include "testsupport/child_process.h"
#include "testsupport/failing_opens.h"
#include "testsupport/look_and_saves.h"

using personnel::BulkEditEmployees;
using personnel::NormaliseStaffFieldValue;
using personnel::TFEditByList;
using personnel::TFGrpOpr;
using personnel::TFUpdateData;
using personnel::TFUserSort;

namespace {

// The first user column added to the staff table gets this tag. AddUserField and the restart test
// both assert it, so the sample company must not already have a user column.
constexpr FieldTag kUserField = kStaffFieldFirstUserColumn;

// The field of the employee as Staff.dat on disk holds it.
std::string FileText(const std::filesystem::path& file, std::uint32_t id, FieldTag tag) {
  // A container of its own opens the file, so the answer comes from disk and not from the table
  // the running program holds. Comparing it with TableGetFieldText shows whether a change reached
  // both places.
  TableDataContainer table;
  // The bracketed texts keep a failed read apart from an empty field, which is a legitimate result
  // after a value is cleared.
  if (!table.Open(file)) return "<unreadable>";
  RecordBuffer record{};
  // An id that is no longer in the file ends up here as "<missing>", which the removal test
  // expects for employee 3.
  if (!table.ReadRecordAt(table.IndexOf(id), record)) return "<missing>";
  return ReadRecordText(record, tag);
}

// Chooses a field as a user would, finding the item by the tag number it carries rather than by
// its caption. The ASSERT returns from this helper only, so after a failure the calling test still
// runs on with the field unchosen.
void ChooseField(QWidget& form, FieldTag tag) {
  auto* fields = FindControl<QComboBox>(&form, "CmbField");
  const int index = FindItemObject(fields, tag.Number());
  ASSERT_GE(index, 0) << tag;
  fields->setCurrentIndex(index);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal
  // is sent by hand for the form to react to the field.
  emit fields->activated(index);
}

// Fixture for the bulk edits. A test starts the company, opens a form on a field, presses its
// button with the answer already queued in the presenter, then compares StoredTexts (the loaded
// table) with FileText (the disk).
class BulkEditTest : public StaffWindowTest {
 protected:
  // The sample company with the columns of the staff table that its own
  // Staff.dat leaves out.
  void StartCompany(int employees) {
    StartSampleCompany(employees);
    static const ColumnDescriptor columns[] = {
        ColumnDescriptor::Make(kStaffFieldSeniorityPercent, 12, 0, "ПРОЦЕНТ"_cp,
                               "Годишен процент"_cp),
        ColumnDescriptor::Make(kStaffFieldSeniorityMinYears, 0, 0, "МИН_СТАЖ"_cp,
                               "Минимален стаж"_cp),
        ColumnDescriptor::Make(kStaffFieldEmployer, 10, 0, "РАБОТОДАТЕЛ"_cp, "Работодател"_cp),
        ColumnDescriptor::Make(kStaffFieldAddressNumber, 5, 4, "ПК"_cp, "Пощенски код"_cp),
        ColumnDescriptor::Make(kStaffFieldAddressPlace, 0, 0, "НАС_МЯСТО"_cp, "Населено място"_cp),
        ColumnDescriptor::Make(kStaffFieldRegion, 10, 0, "ОБЛАСТ"_cp, "Област"_cp),
    };
    // Several tests edit these fields, and they could not be chosen or stored if the staff table
    // had no column for them.
    EnsureTableColumns(kTableStaff, columns);
    Pump();
  }
  void AddUserField() {
    // The column is made without a tag. TableAddUserColumn fills the tag into this same object,
    // which is why it is not const and is checked afterwards.
    ColumnDescriptor column =
        ColumnDescriptor::Make(kNoField, std::uint8_t(ValueType::TEXT), 0, "КОД"_cp, "Код"_cp);
    ASSERT_TRUE(TableAddUserColumn(kTableStaff, column, kStaffFieldFirstUserColumn, kNoField));
    ASSERT_EQ(column.Tag(), kUserField);
  }
  // The form (the list, the group operation) on every employee, the field
  // chosen.
  template <class Form>
  std::unique_ptr<Form> OpenWithField(FieldTag tag) {
    // The 0 stands for no particular employer, so all employees are listed. The form is returned
    // even if ChooseField failed, because a fatal assertion there does not leave this function.
    auto form = std::make_unique<Form>(window_.get(), 0);
    form->show();
    Pump();
    ChooseField(*form, tag);
    return form;
  }
  std::vector<std::string> StoredTexts(FieldTag tag) {
    // The texts come in the order of BulkEditEmployees, which is the staff order, so before[0] in
    // a test belongs to the first listed employee and not necessarily to the lowest id.
    std::vector<std::string> texts;
    for (const std::uint32_t id : BulkEditEmployees(0, 0))
      texts.push_back(TableGetFieldText(kTableStaff, id, tag));
    return texts;
  }
};

// Runs the check without any form. A decimal comma is taken as a point ("1200,5" becomes
// "1200.50"), a postal code needs four digits, a list caption is cut to its leading number ("3
// години трудов стаж" becomes "3"), and an empty salary is valid.
TEST_F(BulkEditTest, ValuesAreCheckedAsTheCardChecksThem) {
  StartCompany(4);
  AddUserField();
  const struct {
    FieldTag tag;
    std::string_view typed;
    bool valid;
    std::string_view stored;
  } cases[] = {
      {kStaffFieldSalary, "1200", true, "1200.00"},
      {kStaffFieldSalary, "1200,5", true, "1200.50"},
      {kStaffFieldSalary, "12x", false, ""},
      {kStaffFieldSeniorityPercent, "0.6", true, "0.60"},
      {kStaffFieldSeniorityPercent, "много", false, ""},
      {kStaffFieldAddressNumber, "1000", true, "1000"},
      {kStaffFieldAddressNumber, "100", false, ""},
      {kStaffFieldAddressNumber, "10a0", false, ""},
      {kStaffFieldSeniorityMinYears, "3 години трудов стаж"_cp.view(), true, "3"},
      {kStaffFieldSeniorityMinYears, "12", true, "12"},
      {kStaffFieldSeniorityMinYears, "31", false, ""},
      {kStaffFieldSeniorityMinYears, "0", false, ""},
      {kStaffFieldDailyHours, "6 часа"_cp.view(), true, "6 часа"_cp.view()},
      {kStaffFieldDailyHours, "9 часа"_cp.view(), false, ""},
      {kStaffFieldEkatte, "68134", true, "68134"},
      {kStaffFieldEkatte, "68-134", false, ""},
      {kStaffFieldHireDate, "5.3.2024", true, "05.03.2024"},
      {kStaffFieldHireDate, "32.3.2024", false, ""},
      {kUserField, "каквото и да е"_cp.view(), true, "каквото и да е"_cp.view()},
      {kStaffFieldSalary, "", true, ""},
  };
  for (const auto& c : cases) {
    // The text goes in as typed and comes back normalised in the same string, so each case needs
    // its own copy.
    std::string text(c.typed);
    EXPECT_EQ(NormaliseStaffFieldValue(c.tag, text), c.valid) << c.tag << " " << c.typed;
    // On a refusal the text must be left exactly as typed, so that a form can go on showing the
    // user what he entered.
    EXPECT_EQ(text, c.valid ? c.stored : c.typed) << c.tag << " " << c.typed;
  }
}

// The cases run one after another on the same company, so each starts from what the one before
// stored. The refused 31 is therefore checked against the "12" of the second case.
TEST_F(BulkEditTest, GroupOperationFillsEveryListedEmployee) {
  StartCompany(6);
  const struct {
    FieldTag tag;
    std::string_view value;  // chosen from the list or typed
    bool valid;
    std::string_view stored;
  } cases[] = {
      {kStaffFieldSeniorityMinYears, "3 години трудов стаж"_cp.view(), true, "3"},
      {kStaffFieldSeniorityMinYears, "12", true, "12"},
      {kStaffFieldSeniorityMinYears, "31", false, ""},
      {kStaffFieldDailyHours, "6 часа"_cp.view(), true, "6 часа"_cp.view()},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> before = StoredTexts(c.tag);
    TFGrpOpr form(window_.get(), 0);
    form.show();
    Pump();
    ChooseField(form, c.tag);
    // These fields take their value through the combo box, even a number typed into it such as 12.
    // Other fields use EditData instead.
    ASSERT_TRUE(FindControl<QComboBox>(&form, "CmbData")->isVisible()) << c.tag;
    FillControl(&form, "CmbData", c.value);
    // Messages of the earlier cases are dropped first, because the checks below look at the
    // message by its index.
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnOk");
    if (c.valid) {
      EXPECT_EQ(form.result(), QDialog::Accepted) << c.value;
      // Six equal texts for six employees: one skipped employee would make the vectors differ.
      EXPECT_EQ(StoredTexts(c.tag), std::vector<std::string>(6, std::string(c.stored))) << c.value;
      EXPECT_EQ(FileText(dir / "Staff.dat", 1, c.tag), c.stored);
    } else {
      EXPECT_NE(form.result(), QDialog::Accepted) << c.value;
      // Asserted, not just expected, because the next line reads element 0.
      ASSERT_FALSE(presenter.MessageTexts().empty());
      // The refusal is the very first message, so an invalid value is turned down before the user
      // is asked to confirm anything.
      EXPECT_NE(presenter.MessageTexts()[0].find("Невалидни данни"_cp.view()), std::string::npos);
      EXPECT_EQ(StoredTexts(c.tag), before) << c.value;
    }
  }
}

TEST_F(BulkEditTest, GroupOperationFollowsTheEmployerAndLeavesEqualRecordsAlone) {
  StartCompany(4);
  AddUserField();
  // The second argument is the employer to start with. The form has to preselect it in
  // CmbEmployer, and all four employees of the sample belong to employer 1.
  TFGrpOpr form(window_.get(), 1);
  form.show();
  Pump();
  EXPECT_EQ(ComboSelectedObject(FindControl<QComboBox>(&form, "CmbEmployer")), 1);
  ChooseField(form, kUserField);
  // The spaces around the value are trimmed before it is stored: "  A7 " ends up as "A7" in all
  // four records.
  FillControl(&form, "EditData", "  A7 ");
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(StoredTexts(kUserField), std::vector<std::string>(4, "A7"));

  // Nothing differs: the file is not written again.
  struct stat before {};
  // Inode and modification time are both kept: a file replaced by a new one changes the first, a
  // file written in place changes the second.
  ASSERT_EQ(::stat((dir / "Staff.dat").c_str(), &before), 0);
  TFGrpOpr again(window_.get(), 0);
  again.show();
  Pump();
  ChooseField(again, kUserField);
  // Cells are addressed column first, then row. Column 3 holds the value of the chosen field and
  // row 1 is the first listed employee.
  EXPECT_EQ(again.Grid()->Cell(3, 1), "A7");
  FillControl(&again, "EditData", "A7");
  presenter.AnswerMessage(IDOK);
  ClickControl(&again, "BtnOk");
  // Having nothing to write still counts as success, so the form closes as accepted.
  EXPECT_EQ(again.result(), QDialog::Accepted);
  struct stat after {};
  ASSERT_EQ(::stat((dir / "Staff.dat").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  // An empty value removes the field; "Отказ" on the question changes nothing.
  TFGrpOpr clear(window_.get(), 0);
  clear.show();
  Pump();
  ChooseField(clear, kUserField);
  FillControl(&clear, "EditData", "");
  // The same form is used for both answers: a cancelled question leaves it open with its field and
  // its empty value, and the second press then carries the change out.
  presenter.AnswerMessage(IDCANCEL);
  ClickControl(&clear, "BtnOk");
  EXPECT_NE(clear.result(), QDialog::Accepted);
  EXPECT_EQ(StoredTexts(kUserField), std::vector<std::string>(4, "A7"));
  presenter.AnswerMessage(IDOK);
  ClickControl(&clear, "BtnOk");
  EXPECT_EQ(StoredTexts(kUserField), std::vector<std::string>(4, ""));
  // Read from the file as well, where a removed field comes back as an empty text and not as
  // "<missing>", since the record itself is still there.
  EXPECT_EQ(FileText(dir / "Staff.dat", 2, kUserField), "");
}

// A code list field stores the id of the chosen record, not its caption. The test checks both
// sides: the number in the staff record and the name that is read through it.
TEST_F(BulkEditTest, GroupOperationStoresTheChosenRecordOfACodeList) {
  StartCompany(3);
  // Index 1 is the second region, so at least two must exist.
  ASSERT_GE(TableRecordCount(kTableRegions), 2);
  const std::uint32_t region = TableRecordIdAt(kTableRegions, 1);
  TFGrpOpr form(window_.get(), 0);
  form.show();
  Pump();
  ChooseField(form, kStaffFieldRegion);
  auto* data = FindControl<QComboBox>(&form, "CmbData");
  ASSERT_TRUE(data->isVisible());
  // Just one of the two inputs is shown at a time: the combo box for a code list, the edit line
  // for free text.
  EXPECT_FALSE(FindControl<QLineEdit>(&form, "EditData")->isVisible());
  // The item is found by the record id it carries, so the test does not depend on how the list is
  // sorted.
  data->setCurrentIndex(FindItemObject(data, region));
  EXPECT_EQ(ControlTextOf(&form, "LblFullName"), ControlText(data));
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  for (const std::uint32_t id : BulkEditEmployees(0, 0))
    EXPECT_EQ(TableGetFieldInt(kTableStaff, id, kStaffFieldRegion, 4), std::int32_t(region)) << id;
  // Reading the reference as text follows the id into the regions table and gives that region's
  // name.
  EXPECT_EQ(TableGetFieldText(kTableStaff, 1, kStaffFieldRegion),
            TableGetFieldText(kTableRegions, region, kClassifierFieldName));
}

TEST_F(BulkEditTest, AFailedWriteIsToldAndTheTableComesBackFromItsFile) {
  StartCompany(4);
  // Kept to prove that neither the table in memory nor the file holds part of the operation after
  // the failure.
  const std::vector<std::string> before = StoredTexts(kStaffFieldDailyHours);
  TFGrpOpr form(window_.get(), 0);
  form.show();
  Pump();
  ChooseField(form, kStaffFieldDailyHours);
  FillControl(&form, "CmbData", "6 часа"_cp);
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  {
    // No new file can be made beside Staff.dat.
    FailingOpens full([](const fs::path& path, int flags) {
      // Only opens that would create a file with "Staff" in its path fail, as on a full disk. A
      // plain open of Staff.dat returns 0 here and goes through, so the table can still be loaded
      // again from it.
      return (flags & O_CREAT) && path.string().find("Staff") != std::string::npos ? ENOSPC : 0;
    });
    // The click stands in a block of its own, so that the failing opens last just for the save and
    // not for the checks that follow.
    ClickControl(&form, "BtnOk");
  }
  EXPECT_NE(form.result(), QDialog::Accepted);
  const auto texts = presenter.MessageTexts();
  // The first message is the question, the second the error, which must name the file.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("Грешка при запис във файла"_cp.view()), std::string::npos);
  EXPECT_NE(texts[1].find("Staff.dat"), std::string::npos);
  // The new values were already meant for all four records, so memory has to fall back to the
  // file. Otherwise the program would show hours that were never stored.
  EXPECT_EQ(StoredTexts(kStaffFieldDailyHours), before);
  EXPECT_EQ(FileText(dir / "Staff.dat", 1, kStaffFieldDailyHours), before[0]);
  // The grid of the open form must show the stored value again too, not the one the user tried to
  // write.
  EXPECT_EQ(form.Grid()->Cell(3, 1), before[0]);
}

// The payroll program stores a salary while a group operation is open here:
// the operation stores every employee's value, and the salary stays.
TEST_F(BulkEditTest, GroupOperationAfterThePayrollProgramStoredASalaryKeepsIt) {
  StartCompany(4);
  // The form is opened before the other process writes, so what it has loaded is older than the
  // file by the time OK is pressed.
  const std::unique_ptr<TFGrpOpr> operation = OpenWithField<TFGrpOpr>(kStaffFieldDailyHours);
  TFGrpOpr& form = *operation;
  FillControl(&form, "CmbData", "6 часа"_cp);
  // The arguments tell the writer to set one field of one record: employee 3, the salary's tag
  // number, and the new text.
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set", "3",
                      std::to_string(kStaffFieldSalary.Number()), "4444.00"});
  // Both the "ok" and the exit are awaited, so the other program's write is complete before the
  // operation starts.
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);

  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  // Nothing here calls FollowTableFiles, so the operation has to build on the newer file by
  // itself. Writing back whole records as loaded earlier would undo the 4444.00.
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);  // the question only
  EXPECT_EQ(StoredTexts(kStaffFieldDailyHours), std::vector<std::string>(4, "6 часа"_cp.c_str()));
  for (const std::uint32_t id : BulkEditEmployees(0, 0))
    EXPECT_EQ(FileText(dir / "Staff.dat", id, kStaffFieldDailyHours), "6 часа"_cp.view()) << id;
  EXPECT_EQ(TableGetFieldText(kTableStaff, 3, kStaffFieldSalary), "4444.00");
  EXPECT_EQ(FileText(dir / "Staff.dat", 3, kStaffFieldSalary), "4444.00");
}

// Another program gives a listed employee other daily hours after this one's
// table had them equal to the value the user then types for all: "all"
// reaches him too.
TEST_F(BulkEditTest, GroupOperationReachesAnEmployeeTheOtherProgramChangedToAnotherValue) {
  StartCompany(4);
  {
    // A first operation gives all four employees "6 часа", so that the loaded table already equals
    // the value typed later.
    const std::unique_ptr<TFGrpOpr> first = OpenWithField<TFGrpOpr>(kStaffFieldDailyHours);
    FillControl(first.get(), "CmbData", "6 часа"_cp);
    presenter.AnswerMessage(IDOK);
    ClickControl(first.get(), "BtnOk");
    ASSERT_EQ(StoredTexts(kStaffFieldDailyHours),
              std::vector<std::string>(4, "6 часа"_cp.c_str()));
  }
  const std::unique_ptr<TFGrpOpr> operation = OpenWithField<TFGrpOpr>(kStaffFieldDailyHours);
  TFGrpOpr& form = *operation;
  // Employee 3 now has "8 часа" on disk. An operation that skipped employees by comparing with the
  // older table alone would see "6 часа" for him and leave him out.
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set", "3",
                      std::to_string(kStaffFieldDailyHours.Number()), "8 часа"_cp.c_str()});
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);
  FillControl(&form, "CmbData", "6 часа"_cp);
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);  // the question only
  for (const std::uint32_t id : BulkEditEmployees(0, 0))
    EXPECT_EQ(FileText(dir / "Staff.dat", id, kStaffFieldDailyHours), "6 часа"_cp.view()) << id;
  EXPECT_EQ(StoredTexts(kStaffFieldDailyHours), std::vector<std::string>(4, "6 часа"_cp.c_str()));
}

// The payroll program stores a listed employee's salary while the list is
// open here: the rows the user changed are written, and the salary the list
// showed before stays out of the record, whether the window's look took the
// new salary in before "Запиши" or the first of two saves loaded the file.
class EditByListSharingTest : public BulkEditTest, public LookAndSavesTest {};

TEST_P(EditByListSharingTest, ASalaryThePayrollProgramStoredWhileTheListWasOpenStays) {
  // The parameter tells whether the window takes the foreign change in before the save, and how
  // many times the user saves.
  const LookAndSaves c = GetParam();
  StartCompany(4);
  const std::unique_ptr<TFEditByList> list = OpenWithField<TFEditByList>(kStaffFieldSalary);
  TFEditByList& form = *list;
  StringGrid& grid = *form.Grid();
  // Rows and employee ids are used interchangeably below, which holds only while row 3 is employee
  // 3.
  ASSERT_EQ(personnel::BulkEditRowEmployee(grid, 3), 3u);
  const std::string shown = grid.Cell(3, 3);
  // If the sample salary were already 4444.00, an overwritten salary could not be told from a kept
  // one.
  ASSERT_NE(shown, "4444.00");
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set", "3",
                      std::to_string(kStaffFieldSalary.Number()), "4444.00"});
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);
  if (c.look) {
    // Exactly one table file is expected to have changed, and the reload must bring the new salary
    // into memory.
    ASSERT_EQ(FollowTableFiles(), 1);
    ASSERT_EQ(TableGetFieldText(kTableStaff, 3, kStaffFieldSalary), "4444.00");
  }
  // Each save edits the row of its own number: the first puts 1001 into row 1, the second 1002
  // into row 2. Row 3 must stay out of this, as it is the one the other program changed.
  for (int save = 1; save <= c.saves; ++save) {
    grid.SetCell(3, save, std::to_string(1000 + save));
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnSave");
    EXPECT_EQ(presenter.MessageTexts().size(), 1u);  // the question only
  }
  // The grid goes on showing the old salary for row 3. It is out of date but harmless as long as
  // unchanged rows are not written, which the last two checks confirm.
  EXPECT_EQ(grid.Cell(3, 3), shown);
  for (int row = 1; row <= c.saves; ++row) {
    // The typed number comes back with two decimals: 1001 is stored as "1001.00".
    const std::string typed = std::to_string(1000 + row) + ".00";
    EXPECT_EQ(TableGetFieldText(kTableStaff, std::uint32_t(row), kStaffFieldSalary), typed);
    EXPECT_EQ(FileText(dir / "Staff.dat", std::uint32_t(row), kStaffFieldSalary), typed);
  }
  EXPECT_EQ(TableGetFieldText(kTableStaff, 3, kStaffFieldSalary), "4444.00");
  EXPECT_EQ(FileText(dir / "Staff.dat", 3, kStaffFieldSalary), "4444.00");
}

INSTANTIATE_TEST_SUITE_P(Orders, EditByListSharingTest, testing::ValuesIn(kLookAndSaves),
                         LookAndSavesTest::Name);

// Another copy of the program removes a listed employee while the list is
// open here, and the user types a salary into his row and another's.  The
// other row is stored; his is not, the user is told which, and the row
// stays as changed (the next save tells it again), whether the window's
// look took the removal in before "Запиши" or the save's own load did.
class EditByListRemovalTest : public BulkEditTest, public testing::WithParamInterface<bool> {
 protected:
  // Another copy of the program removes the employee.
  void RemoveEmployee(std::uint32_t id) {
    ChildProcess other(
        {DataWriterProgram().string(), "table", dir.path().string(), "remove", std::to_string(id)});
    ASSERT_EQ(other.ReadLine(), "ok");
    ASSERT_EQ(other.Wait(), 0);
    // With the parameter set, the removal is already known to this program when the button is
    // pressed. Without it, the save is the first to find out.
    if (GetParam()) {
      ASSERT_EQ(FollowTableFiles(), 1);
    }
  }
  // What the presenter showed after the question of the form's OK or save.
  std::vector<std::string> Press(QWidget& form, const char* button, int answer) {
    // Earlier messages are cleared, so that the first one left after the click is the question.
    presenter.Clear();
    presenter.AnswerMessage(answer);
    ClickControl(&form, button);
    std::vector<std::string> texts = presenter.MessageTexts();
    // The question is taken off and the rest returned, so an empty result means the save had
    // nothing to report. The check for empty is needed because erasing begin() of an empty vector
    // is undefined.
    if (!texts.empty()) texts.erase(texts.begin());
    return texts;
  }
  static std::string NotStored(const std::string& what) {
    return what + "\r\n" + std::string("Записите им са премахнати от друга програма."_cp);
  }
};

TEST_P(EditByListRemovalTest, ARowWhoseEmployeeWasRemovedIsToldAndStaysChanged) {
  StartCompany(4);
  const std::unique_ptr<TFEditByList> list = OpenWithField<TFEditByList>(kStaffFieldSalary);
  TFEditByList& form = *list;
  StringGrid& grid = *form.Grid();
  ASSERT_EQ(personnel::BulkEditRowEmployee(grid, 3), 3u);
  RemoveEmployee(3);
  // Both rows are typed after the removal, one for a living employee and one for the removed, so a
  // single save has to store the one and report the other.
  grid.SetCell(3, 1, "1001");
  grid.SetCell(3, 3, "1003");
  // The message lists grid rows, not ids. Here both are 3.
  const std::string told = NotStored(std::string("Не са записани редове: 3"_cp));
  EXPECT_EQ(Press(form, "BtnSave", IDOK), std::vector<std::string>{told});
  EXPECT_EQ(FileText(dir / "Staff.dat", 1, kStaffFieldSalary), "1001.00");
  EXPECT_EQ(FileText(dir / "Staff.dat", 3, kStaffFieldSalary), "<missing>");
  // The text was normalised to two decimals although it could not be stored, and it stays in the
  // grid as the user's own value.
  EXPECT_EQ(grid.Cell(3, 3), "1003.00");
  // Row 1 is stored and shown as such; row 3 is still the user's change.
  EXPECT_EQ(Press(form, "BtnSave", IDOK), std::vector<std::string>{told});
}

// The group operation and the update of the general data name those of
// their employees whom another copy of the program removed meanwhile.
TEST_P(EditByListRemovalTest, TheGroupWritersNameTheEmployeesThatWereRemoved) {
  StartCompany(4);
  const std::unique_ptr<TFGrpOpr> operation = OpenWithField<TFGrpOpr>(kStaffFieldDailyHours);
  TFGrpOpr& group = *operation;
  FillControl(&group, "CmbData", "6 часа"_cp);
  RemoveEmployee(3);
  // The form still lists the removed employee as row 3. He is named in the message, but the others
  // are stored and the form is accepted all the same.
  EXPECT_EQ(Press(group, "BtnOk", IDOK),
            std::vector<std::string>{NotStored(std::string("Не са записани редове: 3"_cp))});
  EXPECT_EQ(group.result(), QDialog::Accepted);
  EXPECT_EQ(FileText(dir / "Staff.dat", 4, kStaffFieldDailyHours), "6 часа"_cp.view());

  // Employee 2's agreement holds another basis than his record.
  RecordBuffer agreement{};
  ASSERT_TRUE(TableReadRecord(kTableAnnexes, 2, agreement));
  // The agreement must hold something to transfer, or there would be nothing to write for employee
  // 2.
  ASSERT_TRUE(WriteRecordRef(agreement, kAnnexFieldBasisAfter, 2));
  ASSERT_TRUE(TableReplaceRecord(kTableAnnexes, agreement));
  Pump();
  TFUpdateData update(window_.get());
  update.show();
  auto* list = FindControl<QListWidget>(&update, "CheckList");
  // Three of the four are left, since employee 3 was removed above. Employee 2 is therefore still
  // at index 1.
  ASSERT_EQ(list->count(), 3);
  ASSERT_EQ(ItemObject(list, 1), 2);
  // The message repeats the text of the list item, so it is taken down before the save.
  const std::string name = ToCp1251(list->item(1)->text());
  // Two are checked: the first still exists and the second is removed just before the save, so the
  // message must name the second alone.
  list->item(0)->setCheckState(Qt::Checked);
  list->item(1)->setCheckState(Qt::Checked);
  RemoveEmployee(2);
  // This form asks a yes or no question, hence IDYES and not the IDOK of the other two.
  EXPECT_EQ(Press(update, "BtnSave", IDYES),
            std::vector<std::string>{NotStored(std::string("Не са записани данните на: "_cp) + name)});
  EXPECT_EQ(update.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Orders, EditByListRemovalTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Look" : "NoLook";
                         });

// The same for a field chosen from a code list: only the row whose code the
// user chose goes out, and another program's employer of another row stays.
TEST_F(BulkEditTest, EditByListKeepsACodeThePayrollProgramStoredWhileItWasOpen) {
  StartCompany(4);
  TFEditByList form(window_.get(), 0);
  form.show();
  Pump();
  ChooseField(form, kStaffFieldEmployer);
  StringGrid& grid = *form.Grid();
  // For a code list the id is kept as the object of the cell, beside its caption. Employer 1 is
  // what the list loaded for employee 3.
  ASSERT_EQ(grid.Object(3, 3), 1);
  // "set" without a value empties the field: the employer reads as 0 afterwards.
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set", "3",
                      std::to_string(kStaffFieldEmployer.Number())});
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);
  ASSERT_EQ(FollowTableFiles(), 1);
  ASSERT_EQ(TableGetFieldInt(kTableStaff, 3, kStaffFieldEmployer, 4), 0);
  // Object 0 means no employer. Only row 2 is changed by the user.
  grid.SetObject(3, 2, 0);
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnSave");
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 2, kStaffFieldEmployer, 4), 0);
  // The list was loaded with employer 1 in this row. If it were written together with row 2, this
  // would read 1 again.
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 3, kStaffFieldEmployer, 4), 0);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 1, kStaffFieldEmployer, 4), 1);
  EXPECT_TRUE(FileText(dir / "Staff.dat", 3, kStaffFieldEmployer).empty());
}

// Each case edits row 1 and saves. A valid value is stored and shown normalised, while a refused
// one stays in the grid as typed and the record keeps what it had.
TEST_F(BulkEditTest, EditByListWritesTheCheckedRowsAndRefusesTheOthers) {
  StartCompany(4);
  const struct {
    FieldTag tag;
    std::string_view typed;  // into row 1
    bool written;
    std::string_view shown;  // in the grid after "Запиши"
  } cases[] = {
      {kStaffFieldSalary, " 1200 ", true, "1200.00"},
      {kStaffFieldSalary, "12x", false, "12x"},
      {kStaffFieldSalary, "", true, ""},
      {kStaffFieldAddressNumber, "1000", true, "1000"},
      {kStaffFieldAddressNumber, "123", false, "123"},
      {kStaffFieldSeniorityPercent, "0,6", true, "0.60"},
  };
  for (const auto& c : cases) {
    // Read anew for each case, because the cases build on one another: after the first, the stored
    // salary is "1200.00", which the refused "12x" must leave alone.
    const std::string stored = TableGetFieldText(kTableStaff, 1, c.tag);
    const std::string second = TableGetFieldText(kTableStaff, 2, c.tag);
    TFEditByList form(window_.get(), 0);
    form.show();
    Pump();
    ChooseField(form, c.tag);
    StringGrid& grid = *form.Grid();
    ASSERT_EQ(personnel::BulkEditRowEmployee(grid, 1), 1u);
    EXPECT_EQ(grid.Cell(3, 1), stored);
    grid.SetCell(3, 1, c.typed);
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnSave");
    EXPECT_EQ(grid.Cell(3, 1), c.shown) << c.typed;
    EXPECT_EQ(TableGetFieldText(kTableStaff, 1, c.tag), c.written ? c.shown : stored) << c.typed;
    EXPECT_EQ(FileText(dir / "Staff.dat", 1, c.tag), c.written ? c.shown : stored) << c.typed;
    // Employee 2 was not edited, so a save must not touch his value.
    EXPECT_EQ(TableGetFieldText(kTableStaff, 2, c.tag), second);
    const auto texts = presenter.MessageTexts();
    if (c.written) {
      EXPECT_EQ(texts.size(), 1u) << c.typed;
    } else {
      // Here the question comes first and the refusal second, the other way round than in the
      // group operation, because the rows are checked one by one during the save.
      ASSERT_EQ(texts.size(), 2u) << c.typed;
      EXPECT_NE(texts[1].find("Невалидни данни за"_cp.view()), std::string::npos);
      // The number after the colon is the row that was refused.
      EXPECT_NE(texts[1].find(": 1"), std::string::npos);
    }
  }
}

TEST_F(BulkEditTest, EditByListChoosesACodeForEachRow) {
  StartCompany(4);
  TFEditByList form(window_.get(), 0);
  form.show();
  Pump();
  ChooseField(form, kStaffFieldEmployer);
  auto* data = FindControl<QComboBox>(&form, "CmbData");
  ASSERT_TRUE(data->isVisible());
  StringGrid& grid = *form.Grid();
  EXPECT_EQ(grid.Object(3, 1), 1);
  // Row 2 loses its employer: no item of the list is chosen for it.
  grid.SetRow(2);
  // The object is set directly in the grid, without the combo box, and the save must still notice
  // that the row has changed.
  grid.SetObject(3, 2, 0);
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnSave");
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 2, kStaffFieldEmployer, 4), 0);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 1, kStaffFieldEmployer, 4), 1);
  // Choosing the employer again writes it back.
  grid.SetRow(2);
  // The choice goes to the selected row, so row 2 has to be current before the combo box is used.
  data->setCurrentIndex(FindItemObject(data, 1));
  emit data->activated(data->currentIndex());
  // Both parts of the cell follow the choice: the id that is saved and the caption that is shown.
  EXPECT_EQ(grid.Object(3, 2), 1);
  EXPECT_EQ(grid.Cell(3, 2), "Примерна фирма ООД"_cp.view());
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnSave");
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 2, kStaffFieldEmployer, 4), 1);
}

// Works on two records in memory, without a company. The agreement gains its terms step by step,
// and each copy may change just the fields it holds.
TEST_F(BulkEditTest, AgreementTermsAreCopiedOnlyWhereTheAgreementHoldsThem) {
  RecordBuffer agreement{};
  RecordBuffer employee{};
  ASSERT_TRUE(WriteRecordText(employee, kStaffFieldSalary, "900.00"));
  ASSERT_TRUE(WriteRecordRef(employee, kStaffFieldContractType, 3));
  ASSERT_TRUE(WriteRecordRef(employee, kStaffFieldProfession, 77));
  ASSERT_TRUE(WriteRecordText(employee, kStaffFieldContractTerm, "безсрочен"_cp));
  // Without any new term nothing changes.
  EXPECT_FALSE(personnel::CopyAgreementTerms(agreement, employee));
  EXPECT_EQ(ReadRecordText(employee, kStaffFieldSalary), "900.00");
  EXPECT_EQ(ReadRecordRef(employee, kStaffFieldProfession), 77u);

  ASSERT_TRUE(WriteRecordRef(agreement, kAnnexFieldBasisAfter, 5));
  ASSERT_TRUE(WriteRecordText(agreement, kAnnexFieldTermAfter, "31.12.2026"));
  ASSERT_TRUE(WriteRecordRef(agreement, kAnnexFieldEconomicActivityAfter, 9));
  EXPECT_TRUE(personnel::CopyAgreementTerms(agreement, employee));
  // The agreement's basis goes into the contract type, replacing 3 with 5. The salary and the
  // profession have no new term yet and keep 900.00 and 77.
  EXPECT_EQ(ReadRecordRef(employee, kStaffFieldContractType), 5u);
  EXPECT_EQ(ReadRecordText(employee, kStaffFieldContractTerm), "31.12.2026");
  // The employee had no economic activity before, so a copied term can add a field as well as
  // replace one.
  EXPECT_EQ(ReadRecordRef(employee, kStaffFieldEconomicActivity), 9u);
  EXPECT_EQ(ReadRecordText(employee, kStaffFieldSalary), "900.00");
  EXPECT_EQ(ReadRecordRef(employee, kStaffFieldProfession), 77u);

  ASSERT_TRUE(WriteRecordText(agreement, kAnnexFieldSalaryAfter, "1100.00"));
  ASSERT_TRUE(WriteRecordRef(agreement, kAnnexFieldProfessionAfter, 88));
  // The earlier terms are still in the agreement. They are copied again with the same values,
  // together with the new salary and profession.
  EXPECT_TRUE(personnel::CopyAgreementTerms(agreement, employee));
  EXPECT_EQ(ReadRecordText(employee, kStaffFieldSalary), "1100.00");
  EXPECT_EQ(ReadRecordRef(employee, kStaffFieldProfession), 88u);
}

TEST_F(BulkEditTest, UpdateDataWritesTheCheckedEmployees) {
  StartCompany(4);
  // Employee 2's agreement holds no new salary.
  RecordBuffer agreement{};
  ASSERT_TRUE(TableReadRecord(kTableAnnexes, 2, agreement));
  // An empty text takes the new salary out of the agreement. Copying must then leave the
  // employee's salary alone instead of blanking it.
  ASSERT_TRUE(WriteRecordText(agreement, kAnnexFieldSalaryAfter, ""));
  // The basis gives this agreement a term to transfer, which the check of the contract type looks
  // for.
  ASSERT_TRUE(WriteRecordRef(agreement, kAnnexFieldBasisAfter, 2));
  ASSERT_TRUE(TableReplaceRecord(kTableAnnexes, agreement));
  Pump();
  const std::string salary = TableGetFieldText(kTableStaff, 2, kStaffFieldSalary);
  // With an empty salary to begin with, the later comparison could not show a salary that was
  // wiped.
  ASSERT_FALSE(salary.empty());

  TFUpdateData form(window_.get());
  form.show();
  auto* list = FindControl<QListWidget>(&form, "CheckList");
  ASSERT_EQ(list->count(), 4);
  // A line of the list begins with the employee's number. Its first two characters are enough to
  // show that the first item is employee 1.
  EXPECT_EQ(ToCp1251(list->item(0)->text()).substr(0, 2),
            TableGetFieldText(kTableStaff, 1, kStaffFieldNumber).substr(0, 2));
  // Nothing checked: nothing happens and the form stays.
  presenter.Clear();
  // Not even the question is asked when no one is checked.
  ClickControl(&form, "BtnSave");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_NE(form.result(), QDialog::Accepted);

  list->item(1)->setCheckState(Qt::Checked);
  presenter.AnswerMessage(IDYES);
  ClickControl(&form, "BtnSave");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(TableGetFieldText(kTableStaff, 2, kStaffFieldSalary), salary);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 2, kStaffFieldContractType, 4), 2);
  EXPECT_EQ(FileText(dir / "Staff.dat", 2, kStaffFieldSalary), salary);
}

// "Прехвърляне на данни от ДС" opened, another copy of the program corrects
// an agreement's salary: "Запиши" writes the corrected salary into the
// staff record, the salary the payroll program computes from.
TEST_F(BulkEditTest, UpdateDataWritesTheAgreementAsAnotherCopyCorrectedItWhileItWasOpen) {
  StartCompany(4);
  RecordBuffer agreement{};
  ASSERT_TRUE(TableReadRecord(kTableAnnexes, 2, agreement));
  // This salary is stored before the form opens, so 1500.00 is what the form finds at first.
  ASSERT_TRUE(WriteRecordText(agreement, kAnnexFieldSalaryAfter, "1500.00"));
  ASSERT_TRUE(TableReplaceRecord(kTableAnnexes, agreement));
  Pump();
  // The answer is queued before Choose, which opens the form and comes back only when it is done.
  presenter.AnswerForm([&](QDialog& form) {
    // Modal, as the program shows it.
    form.hide();
    // Qt ignores a change of modality while a window is visible, so the form is hidden first and
    // shown again afterwards.
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    const int row = FindItemObject(list, 2);
    ASSERT_GE(row, 0);
    list->item(row)->setCheckState(Qt::Checked);
    // The correction arrives after the employee is checked and before the save, so a form that
    // kept the agreement from its opening would write 1500.00.
    EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Annex.dat", 2,
                                          kAnnexFieldSalaryAfter.Number(), "1600.00"));
    presenter.AnswerMessage(IDYES);
    ClickControl(&form, "BtnSave");
  });
  Choose("NUpdateData");
  EXPECT_EQ(TableGetFieldText(kTableStaff, 2, kStaffFieldSalary), "1600.00");
  EXPECT_EQ(FileText(dir / "Staff.dat", 2, kStaffFieldSalary), "1600.00");
}

// Positions run from 1 to the number of employees. A larger one is refused with a message, while
// zero or text that is no number is ignored silently. The new order is stored only by the save
// button.
TEST_F(BulkEditTest, UserSortMovesWithinTheListOnly) {
  StartCompany(10);
  const std::vector<std::uint32_t> order = GetStaffOrder();
  TFUserSort form(window_.get());
  form.show();
  auto* list = FindControl<QListWidget>(&form, "LBStaff");
  ASSERT_EQ(list->count(), 10);

  const struct {
    std::string_view typed;
    std::string_view message;  // empty: none
  } refused[] = {{"15", "Максималната позиция е 10"_cp.view()},
                 {"11", "Максималната позиция е 10"_cp.view()},
                 {"0", ""},
                 {"abc", ""}};
  for (const auto& r : refused) {
    presenter.Clear();
    list->setCurrentRow(2);
    FillControl(&form, "ENumber", r.typed);
    ClickControl(&form, "BtnMove");
    const auto texts = presenter.MessageTexts();
    if (r.message.empty())
      EXPECT_TRUE(texts.empty()) << r.typed;
    else
      EXPECT_EQ(texts, std::vector<std::string>{std::string(r.message)}) << r.typed;
    // After a refusal the third employee must still be in the third place.
    EXPECT_EQ(ItemObject(list, 2), order[2]) << r.typed;
  }

  // The third employee to the top: every line is numbered again.
  list->setCurrentRow(2);
  FillControl(&form, "ENumber", "1");
  ClickControl(&form, "BtnMove");
  EXPECT_EQ(ItemObject(list, 0), order[2]);
  EXPECT_EQ(ItemObject(list, 1), order[0]);
  // Every line is compared with a freshly made one, since moving one employee shifts the numbers
  // of those he passed.
  for (int i = 0; i < list->count(); ++i)
    EXPECT_EQ(ToCp1251(list->item(i)->text()),
              personnel::StaffOrderLine(i + 1, std::uint32_t(ItemObject(list, i))));
  EXPECT_EQ(GetStaffOrder(), order);  // not before "ОК"
  ClickControl(&form, "BSave");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  std::vector<std::uint32_t> moved = order;
  // The rotation repeats the move on the expected order: of the first three, a b c becomes c a b,
  // and the rest stay where they were.
  std::rotate(moved.begin(), moved.begin() + 2, moved.begin() + 3);
  EXPECT_EQ(GetStaffOrder(), moved);
  EXPECT_TRUE(IsStaffOrderChanged());
}

TEST_F(BulkEditTest, StaffOrderLineLeavesOutEmptyNames) {
  StartCompany(2);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, record));
  ASSERT_TRUE(WriteRecordText(record, kStaffFieldFirstName, "Ива"_cp));
  ASSERT_TRUE(WriteRecordText(record, kStaffFieldMiddleName, ""));
  ASSERT_TRUE(WriteRecordText(record, kStaffFieldLastName, "Петрова"_cp));
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
  // Two spaces follow the number and one stands between the names. The empty middle name must not
  // leave a second space behind.
  EXPECT_EQ(personnel::StaffOrderLine(3, 1), "3  Ива Петрова"_cp.view());
}

// As a user would: a field of his own added through "Потребителски полета...",
// filled for everybody with "Групови операции...", still there in the view
// "Потребителски полета" after a restart.
TEST_F(BulkEditTest, AUserFieldFilledForEverybodyShowsAfterARestart) {
  StartCompany(6);
  presenter.AnswerForm([this](QDialog& fields) {
    // The answer for the inner form is queued from within the outer one, before BtnNew opens it.
    presenter.AnswerForm([](QDialog& field) {
      FillControl(&field, "EditName", "Смяна"_cp);
      FillControl(&field, "EditCode", "СМЯНА"_cp);
      ClickControl(&field, "BtnOk");
    });
    ClickControl(&fields, "BtnNew");
    ClickControl(&fields, "BtnSave");
  });
  Choose("NFields");
  const std::vector<ColumnDescriptor> added = personnel::StaffUserFields();
  ASSERT_EQ(added.size(), 1u);
  // The form gave the new field the first user tag, so the rest of the test can go by kUserField.
  ASSERT_EQ(added.front().Tag(), kUserField);
  presenter.AnswerForm([](QDialog& form) {
    ChooseField(form, kUserField);
    FillControl(&form, "EditData", "Смяна А"_cp);
    ClickControl(&form, "BtnOk");
  });
  // Answers the confirmation that BtnOk brings up. It has to be queued before the menu item is
  // chosen, because the form runs to its end inside that call.
  presenter.AnswerMessage(IDOK);
  Choose("NGroupOperations");
  EXPECT_EQ(StoredTexts(kUserField), std::vector<std::string>(6, std::string("Смяна А"_cp)));

  // The window is closed and freed before the tables and their events, as at the end of the
  // program. After that the values can only come from the files.
  window_->FormClose();
  window_.reset();
  CloseAllTables();
  FreeTableEvents();
  ASSERT_TRUE(StartAsTheProgram());
  Choose("NForm5");
  const int col = ColumnOf(kUserField);
  ASSERT_GT(col, 0);
  const std::vector<std::uint32_t> ids = Ids();
  // Without rows the loop below would check nothing and pass.
  ASSERT_FALSE(ids.empty());
  for (const std::uint32_t id : ids)
    EXPECT_EQ(window_->Grid()->Cell(col, RowOf(id)), "Смяна А"_cp.view()) << id;
}

TEST_F(BulkEditTest, TheListFollowsTheStaffOrderAndTheFilter) {
  StartCompany(5);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 3, record));
  // Employee 3 is the only one given division 7, so filtering by it must leave just him.
  ASSERT_TRUE(WriteRecordRef(record, kStaffFieldDivision, 7));
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
  ASSERT_TRUE(TableReadRecord(kTableStaff, 2, record));
  // Employee 2 is marked as deleted but stays in the order set below, so the list itself has to
  // leave him out.
  ASSERT_TRUE(TableMarkDeleted(kTableStaff, record));
  Pump();
  SetStaffOrder(std::vector<std::uint32_t>{5, 4, 3, 2, 1});
  // Zero means no restriction. The order 5 4 3 2 1 gives 5 4 3 1 without the deleted employee, and
  // an employer with no staff gives an empty list.
  const struct {
    std::int32_t employer;
    std::int32_t division;
    std::vector<std::uint32_t> ids;
  } cases[] = {
      {0, 0, {5, 4, 3, 1}},
      {1, 0, {5, 4, 3, 1}},
      {0, 7, {3}},
      {2, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BulkEditEmployees(c.employer, c.division), c.ids) << c.employer << " " << c.division;
}

TEST_F(BulkEditTest, TheStaffGridShowsTheNewOrderAndItsFilterAgain) {
  StartCompany(5);
  const StaffFilter filter = GetStaffFilter();
  // The comparison inside the loop would mean little if the grid had no filter to lose.
  ASSERT_NE(filter, StaffFilter{});  // the main records of the node
  const std::vector<std::uint32_t> shown = Ids();
  ASSERT_EQ(shown.size(), 5u);
  // The cancelled run comes first and the saved one second, with a single move expected at the
  // end. From a b c d e one move gives e a b c d; had the cancelled one been stored too, the
  // result would be d e a b c.
  for (const int answer : {QDialog::Rejected, QDialog::Accepted}) {
    presenter.AnswerForm([answer](QDialog& form) {
      FindControl<QListWidget>(&form, "LBStaff")->setCurrentRow(4);
      FillControl(&form, "ENumber", "1");
      ClickControl(&form, "BtnMove");
      ClickControl(&form, answer == QDialog::Accepted ? "BSave" : "BtnCancel");
    });
    Choose("NUserSort");
    // Checked after both answers: opening the form must not leave the grid with another filter,
    // whichever way it is closed.
    EXPECT_EQ(GetStaffFilter(), filter);
  }
  std::vector<std::uint32_t> moved = shown;
  std::rotate(moved.begin(), moved.begin() + 4, moved.end());
  EXPECT_EQ(Ids(), moved);
}

}  // namespace
