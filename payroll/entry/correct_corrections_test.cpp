// The technical corrections of the payslip corrections on the sample
// company of April 2025, whose months October 2024 to March 2025 are
// closed into their archives.  Employee 1 earns 2000.00 a month; employee 9
// is hired in the open month and has no closed payslip.
#include "payroll/entry/correct_corrections.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include "payroll/engine/month_archives.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/posted_corrections.h"
#include "payroll/entry/correction_dialogs_fixture.h"
#include "payroll/entry/entry_testing.h"
#include "shared/core/files.h"
#include "shared/ui/messages.h"
#include "testsupport/child_process.h"

namespace {

namespace fs = std::filesystem;
using Form = TFCorrectCorrections;

// These two ids pick the two kinds of payslip history the tests need: one employee has archived
// months to compare and correct, while the other has none, so his grid cells take the form for a
// missing payslip.
constexpr std::uint32_t kEmployee = 1;
constexpr std::uint32_t kNewcomer = 9;
// Class numbers as ClassValue and SetClassValue take them. With all classes shown they are also
// the offset of the class's row from the first row of its month. Classes 1 and 3 are the ones that
// IsDayClass counts in days; the other two used here are amounts in stotinki.
constexpr int kWageFund = 0;
constexpr int kEmployerSickDays = 1;
constexpr int kInsuredSickDays = 3;
constexpr int kIncomeTax = 6;

// Opens the form on an entry list that the fixture owns and prepares corrected payslips and stored
// entries for employees of the sample company. Most preparations must be done before Open, because
// the form compares what it read with what the user changes.
class CorrectCorrectionsTest : public CorrectionDialogsTest {
 protected:
  // The remembered month and class outlive a form, and the tests of one run share the process.
  // Without forgetting them on both sides of a test, a form could open with another test's period
  // or a single class, and the expected rows would shift.
  CorrectCorrectionsTest() { Form::ForgetRememberedChoices(); }
  ~CorrectCorrectionsTest() override { Form::ForgetRememberedChoices(); }

  // The form keeps a reference to entries_, not a copy, so it has to be destroyed before the
  // fixture. A unique_ptr local to the test body ensures that.
  std::unique_ptr<Form> Open(std::uint32_t id) {
    auto form = std::make_unique<Form>(nullptr, id, entries_);
    form->show();
    return form;
  }
  // The row of the class in the month.
  static int RowOf(const Form& form, int month, int year, int cls) {
    // Returns -1 when the month is not in the grid. Adding the class is right only while all
    // classes are shown: with one class chosen a month has a single row, and the sum would land in
    // another month or past the end.
    const int first = FirstRowOf(*form.Grid(), month, year);
    return first < 0 ? -1 : first + cls;
  }
  // The corrected payslip of the month: the archived one, changed.
  static bool WriteCorrectedPayslip(std::uint32_t id, int month, int year,
                                    const std::function<void(PayrollRecord&)>& change) {
    // Starts from the archived payslip so that the two versions differ only by what the callback
    // changes; the difference column then shows just that change. Returns false without writing
    // when the employee has no archived payslip for the month.
    PayrollRecord payslip;
    if (!ReadArchivedPayroll(id, month, year, payslip)) return false;
    change(payslip);
    PackedPayroll packed;
    PackPayrollItems(packed, payslip);
    return WriteCorrectedPayroll(id, month, year, packed);
  }
  // ... with the salary raised by the amount.
  static bool WriteCorrectedRaise(std::uint32_t id, int month, int year, double raise) {
    return WriteCorrectedPayslip(id, month, year, [&](PayrollRecord& payslip) {
      // Raises only the accrual lines with code 10000 and leaves the rest of the record alone,
      // taxes included. A payslip without such a line is written unchanged and still counts as
      // success.
      for (int i = 0; i < payslip.accrualCount; ++i)
        if (payslip.accrualCodes[i] == 10000) payslip.accrualAmounts[i] += raise;
    });
  }
  // ... with a late sick leave: days paid by the employer and days paid by
  // social security.
  static bool WriteCorrectedSickLeave(std::uint32_t id, int month, int year, int employerDays,
                                      int insuredDays) {
    return WriteCorrectedPayslip(id, month, year, [&](PayrollRecord& payslip) {
      // Each tuple is a code, its days and its amount. Only the employer's part carries money,
      // 140.00, which later appears as 14000 stotinki; the insured days have a zero amount, so
      // they show up in their day class alone.
      for (const auto& [code, days, amount] :
           {std::tuple{12130, employerDays, 140.0}, std::tuple{12125, insuredDays, 0.0}}) {
        // The post-increment takes the first free slot and counts it at once, so the second tuple
        // goes into the slot after the first.
        const int i = payslip.accrualCount++;
        payslip.accrualCodes[i] = std::uint16_t(code);
        payslip.accrualQuantities[i] = float(days);
        payslip.accrualAmounts[i] = amount;
      }
    });
  }
  static PayrollMasterCorrection Hidden(std::uint32_t id, int month, int year, int cls,
                                        std::int64_t value) {
    // Both blocks carry the month and year although only the collected one gets a value. Stored
    // entries are compared whole with ones built here, so the dates of the empty payslip block
    // matter too.
    PayrollMasterCorrection entry;
    entry.recordId = id;
    entry.payslip.month = entry.collected.month = std::uint8_t(month);
    entry.payslip.year = entry.collected.year = std::uint16_t(year);
    // The value is in the units of the record: stotinki for amounts, so -1000 is shown as -10.00.
    Form::SetClassValue(entry.collected, cls, value);
    return entry;
  }

  // The item size must be that of PayrollMasterCorrection, since the form works on this list as an
  // array of such records.
  StructuredArray entries_{nullptr, nullptr, kPayrollMasterCorrectionSize};
};

TEST_F(CorrectCorrectionsTest, ListsTheClosedMonthsAndEighteenClassesPerMonth) {
  ASSERT_TRUE(ready());
  auto form = Open(kEmployee);
  auto* from = form->Control<QComboBox>("CmbFrom");
  auto* to = form->Control<QComboBox>("CmbTo");
  // From the first archived month up to the month before the open one; July
  // 2024, the default first month, is not listed: the last month is chosen.
  ASSERT_EQ(from->count(), 6);
  EXPECT_EQ(from->itemText(0).toStdString(), "2024  Октомври");
  // A list item's object packs the month into the high 16 bits and the year into the low ones:
  // October 2024 is 10 * 65536 + 2024 = 657384.
  EXPECT_EQ(ItemObject(from, 0), 10 * 65536 + 2024);
  EXPECT_EQ(to->itemText(5).toStdString(), "2025  Март");
  EXPECT_EQ(from->currentIndex(), 5);
  EXPECT_EQ(to->currentIndex(), 5);
  EXPECT_EQ(form->ShownStaff(), kEmployee);
  EXPECT_EQ(form->windowState() & Qt::WindowMaximized, Qt::WindowMaximized);

  ChoosePeriod(*form, 12, 2024, 3, 2025);
  const StringGrid& grid = *form->Grid();
  // One header row and 18 rows for each of the four months from December to March: 73 in all.
  ASSERT_EQ(grid.RowCount(), 1 + 4 * Form::kClassCount);
  const int december = FirstRowOf(grid, 12, 2024);
  ASSERT_EQ(december, 1);
  EXPECT_EQ(Utf8Cell(grid, 0, december), "2024");
  EXPECT_EQ(Utf8Cell(grid, 1, december), "Декември (BGN)");
  EXPECT_EQ(Utf8Cell(grid, 2, december + 17), "13-та заплата");
  // The year is written only in the first row of a month, but the rows below it still carry it as
  // the cell's object, so a row can be matched to its month without looking upwards.
  EXPECT_EQ(grid.Cell(0, december + 1), "");
  EXPECT_EQ(grid.Object(0, december + 1), 2024);
  EXPECT_EQ(Utf8Cell(grid, 3, december), "2000.00");
  EXPECT_EQ(Utf8Cell(grid, 9, 0), "Видима|техническа|корекция");
  // The header is two lines higher than a row.
  EXPECT_GT(grid.RowHeight(0), 20 + 20);
  EXPECT_TRUE(SaveFormScreenshot(*form, "correct_corrections.png"));

  // Only the technical columns can be chosen.
  QTest::mouseClick(form->Grid()->viewport(), Qt::LeftButton, {},
                    form->Grid()->CellRect(3, december + 2).center());
  // The click was on the archived column, 3. The row follows the mouse, but the column is moved to
  // one of the two that can be edited, 9 or 10.
  EXPECT_EQ(grid.Row(), december + 2);
  EXPECT_GE(grid.Col(), 9);

  // A period whose first month is after its last leaves the grid.
  auto* fromBox = form->Control<QComboBox>("CmbFrom");
  auto* toBox = form->Control<QComboBox>("CmbTo");
  // The last month is moved first, which gives the valid period 12.2024 to 1.2025. Setting the
  // first month to February would then reverse it, so the form keeps the earlier period and its
  // two months of rows.
  toBox->setCurrentIndex(FindCorrectionMonth(toBox, 1, 2025));
  fromBox->setCurrentIndex(FindCorrectionMonth(fromBox, 2, 2025));
  EXPECT_EQ(form->Period(), (CorrectionPeriod{12, 2024, 1, 2025}));
  EXPECT_EQ(grid.RowCount(), 1 + 2 * Form::kClassCount);
}

TEST_F(CorrectCorrectionsTest, TheListStartsInJanuaryOfTheYearWhenTheArchivesBeginLater) {
  ASSERT_TRUE(ready());
  // The archives of 2024 gone: January 2025 is listed first.
  for (int month = 10; month <= 12; ++month)
    fs::remove(GetArchiveFilePath(kTablePayslips, month, 2024));
  // The archives have to be gone before the form is opened, because it is its opening that is to
  // find the first listed month.
  auto form = Open(kEmployee);
  auto* from = form->Control<QComboBox>("CmbFrom");
  ASSERT_EQ(from->count(), 3);
  EXPECT_EQ(ItemObject(from, 0), 1 * 65536 + 2025);
}

TEST_F(CorrectCorrectionsTest, ComparesThePayslipsAndCarriesTheRestAndCopiesTheHiddenCorrection) {
  ASSERT_TRUE(ready());
  // January: a hidden correction of -10.00; February: the corrected payslip
  // 40.00 above the archived one.
  ASSERT_TRUE(SavePayrollEntries(kEmployee, {Hidden(kEmployee, 1, 2025, kWageFund, -1000)}));
  ASSERT_TRUE(WriteCorrectedRaise(kEmployee, 2, 2025, 40));
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 1, 2025, 2, 2025);
  StringGrid& grid = *form->Grid();
  const int january = RowOf(*form, 1, 2025, kWageFund);
  const int february = RowOf(*form, 2, 2025, kWageFund);
  EXPECT_EQ(grid.Cell(Form::kColHidden, january), "-10.00");
  // The rest of a month comes from the months before it in the period, so the first month has
  // none, and January's own hidden correction counts only from February on.
  EXPECT_EQ(grid.Cell(Form::kColRest, january), "");
  EXPECT_EQ(grid.Cell(Form::kColCorrected, january), "");
  EXPECT_EQ(grid.Cell(Form::kColArchived, february), "2000.00");
  EXPECT_EQ(grid.Cell(Form::kColCorrected, february), "2040.00");
  EXPECT_EQ(grid.Cell(Form::kColDifference, february), "40.00");
  // February's rest is January's -10.00 carried over. February's own difference of 40.00 is not in
  // it yet.
  EXPECT_EQ(grid.Cell(Form::kColRest, february), "-10.00");

  grid.SetCol(Form::kColHidden);
  // The cursor stands on another class of February on purpose: the copy works on the whole month
  // of the selected row and then moves the cursor to the month's first row.
  grid.SetRow(february + 5);
  ClickControl(form.get(), "BtnCopy");
  // The copied value cancels the rest and the difference together: -(-10.00 + 40.00) = -30.00.
  EXPECT_EQ(grid.Cell(Form::kColHidden, february), "-30.00");
  EXPECT_EQ(grid.Row(), february);
  // A class without a difference or rest is emptied.
  EXPECT_EQ(grid.Cell(Form::kColHidden, february + kIncomeTax), "");

  // A month without a closed payslip.
  form->Control<QListWidget>("CmbStaff")
      ->setCurrentRow(FindItemObject(form->Control<QListWidget>("CmbStaff"), kNewcomer));
  EXPECT_EQ(form->ShownStaff(), kNewcomer);
  // The dashes tell a missing archived payslip apart from a class whose value is zero, which would
  // be left empty.
  EXPECT_EQ(grid.Cell(Form::kColArchived, RowOf(*form, 2, 2025, kIncomeTax)), "----");
  EXPECT_EQ(grid.Cell(Form::kColCorrected, RowOf(*form, 2, 2025, kIncomeTax)), "");
}

TEST_F(CorrectCorrectionsTest, CopiedNegativeDayDifferencesAreSavedAsBytesAndCancelTheDays) {
  ASSERT_TRUE(ready());
  // February's payslip, corrected after a late sick leave: 2 more days paid
  // by the employer and 3 more paid by social security.
  ASSERT_TRUE(WriteCorrectedSickLeave(kEmployee, 2, 2025, 2, 3));
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 2, 2025, 3, 2025);
  StringGrid& grid = *form->Grid();
  // These two row numbers are used again after the form is reopened. That holds only because the
  // same period is chosen there with all classes shown.
  const int employer = RowOf(*form, 2, 2025, kEmployerSickDays);
  const int insured = RowOf(*form, 2, 2025, kInsuredSickDays);
  ASSERT_EQ(grid.Cell(Form::kColDifference, employer), "2");
  ASSERT_EQ(grid.Cell(Form::kColDifference, insured), "3");
  EXPECT_EQ(grid.Cell(Form::kColRest, RowOf(*form, 3, 2025, kEmployerSickDays)), "2");

  grid.SetCol(Form::kColHidden);
  grid.SetRow(insured);
  ClickControl(form.get(), "BtnCopy");
  // The copy turns the sign of the difference, so days added by the corrected payslip give a
  // negative number of days, which the save then has to accept.
  EXPECT_EQ(grid.Cell(Form::kColHidden, employer), "-2");
  EXPECT_EQ(grid.Cell(Form::kColHidden, insured), "-3");
  ClickControl(form.get(), "BtnSave");
  EXPECT_TRUE(Messages().empty());

  // The record keeps the bytes of -2 and -3.
  std::vector<PayrollMasterCorrection> stored = PayrollEntries(kEmployee);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].collected.month, 2);
  // The record has one unsigned byte for days, so a negative count is kept modulo 256: 256 - 2 =
  // 254 and 256 - 3 = 253. The money beside it is a signed amount, -140.00 as -14000.
  EXPECT_EQ(stored[0].collected.employerSickDays, 254);
  EXPECT_EQ(stored[0].collected.insuredSickDays, 253);
  EXPECT_EQ(stored[0].collected.employerSick, -14000);

  // Shown again as entered; the rest of March has the days cancelled.
  form.reset();
  form = Open(kEmployee);
  ChoosePeriod(*form, 2, 2025, 3, 2025);
  StringGrid& shown = *form->Grid();
  EXPECT_EQ(shown.Cell(Form::kColHidden, employer), "-2");
  EXPECT_EQ(shown.Cell(Form::kColHidden, insured), "-3");
  // February's difference of 2 and its hidden -2 add up to zero, and a zero rest is shown as an
  // empty cell. If 254 were read back as a positive count, 256 days would be carried here.
  EXPECT_EQ(shown.Cell(Form::kColRest, RowOf(*form, 3, 2025, kEmployerSickDays)), "");
  EXPECT_EQ(shown.Cell(Form::kColRest, RowOf(*form, 3, 2025, kInsuredSickDays)), "");
  EXPECT_EQ(shown.Cell(Form::kColRest, RowOf(*form, 3, 2025, kEmployerSickDays + 1)), "");

  // Saved again unchanged, the bytes stay; the collected corrections of the
  // open month hold no sick days.
  ClickControl(form.get(), "BtnSave");
  EXPECT_TRUE(Messages().empty());
  stored = PayrollEntries(kEmployee);
  ASSERT_EQ(stored.size(), 1u);
  // A full round trip must not change the byte: 254 is shown as -2, which is checked as valid
  // input and stored as 254 again.
  EXPECT_EQ(stored[0].collected.employerSickDays, 254);
  EXPECT_EQ(stored[0].collected.insuredSickDays, 253);
  // Collects from February into the open April. The differences and the stored bytes cancel: 2 +
  // 254 and 3 + 253 are both 256, which is 0 in a byte, and 14000 - 14000 leaves no money.
  ASSERT_TRUE(CollectCorrectionDifferences(kEmployee, 2, 2025, 4, 2025));
  CorrectionTotals posted;
  ASSERT_TRUE(ReadPostedCorrection(kEmployee, 4, 2025, posted));
  EXPECT_EQ(posted.employerSickDays, 0);
  EXPECT_EQ(posted.insuredSickDays, 0);
  EXPECT_EQ(posted.employerSick, 0);
}

// One value typed into one technical cell, with what the grid shows and what the record holds
// after saving.
struct CellCase {
  const char* name;
  int cls;
  int col;
  const char* typed;
  const char* shown;  // after "Запиши"; null when refused
  // The raw value of the record, so negative days are expected here as their unsigned byte and
  // amounts as stotinki.
  std::int64_t stored;
};

// Amounts may have up to two decimals, with a comma or a point; days must be whole. The day limits
// come from the byte: -255 is kept as 1, but -256 would become 0 and could not be told from no
// correction, so it is refused like 300.
const CellCase kCellCases[] = {
    {"AmountWithComma", kWageFund, Form::kColVisible, "12,34", "12.34", 1234},
    {"NegativeHidden", kWageFund, Form::kColHidden, "-0.05", "-0.05", -5},
    {"WholeDays", kEmployerSickDays, Form::kColVisible, "3", "3", 3},
    {"ThreeDecimals", kWageFund, Form::kColVisible, "1.234", nullptr, 0},
    {"DaysWithDecimal", kEmployerSickDays, Form::kColVisible, "12.3", nullptr, 0},
    {"DaysAboveAByte", kEmployerSickDays, Form::kColHidden, "300", nullptr, 0},
    {"NegativeDays", kEmployerSickDays, Form::kColHidden, "-2", "-2", 254},
    {"MostNegativeDays", kInsuredSickDays, Form::kColVisible, "-255", "-255", 1},
    {"DaysBelowAByte", kInsuredSickDays, Form::kColHidden, "-256", nullptr, 0},
    {"NotANumber", kIncomeTax, Form::kColHidden, "1x", nullptr, 0},
};

class CorrectionCells : public CorrectCorrectionsTest,
                        public ::testing::WithParamInterface<CellCase> {};

// Types each case into a March row of its class, saves, and checks either the refusal or the shown
// and stored value.
TEST_P(CorrectionCells, AreCheckedAndStoredInStotinkiOrDays) {
  ASSERT_TRUE(ready());
  const CellCase& c = GetParam();
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 2, 2025, 3, 2025);
  StringGrid& grid = *form->Grid();
  const int row = RowOf(*form, 3, 2025, c.cls);
  TypeInCell(grid, c.col, row, c.typed);
  ClickControl(form.get(), "BtnSave");
  const std::vector<PayrollMasterCorrection> stored = PayrollEntries(kEmployee);
  // A refused cell stops the save completely: one message, the cursor on the cell in question so
  // that the user can correct it, and no entry written.
  if (!c.shown) {
    EXPECT_EQ(Messages(), std::vector<std::string>{"Невалидни данни."});
    EXPECT_EQ(grid.Col(), c.col);
    EXPECT_EQ(grid.Row(), row);
    EXPECT_TRUE(stored.empty());
    return;
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(grid.Cell(c.col, row), c.shown);
  ASSERT_EQ(stored.size(), 1u);
  // Only one cell was filled, yet both blocks of the entry have to be dated, whichever of them
  // holds the value.
  EXPECT_EQ(stored[0].payslip.month, 3);
  EXPECT_EQ(stored[0].collected.year, 2025);
  // The visible column belongs to the payslip block and the hidden one to the collected block, so
  // a value saved into the wrong block would fail here.
  const CorrectionTotals& block =
      c.col == Form::kColVisible ? stored[0].payslip : stored[0].collected;
  EXPECT_EQ(Form::ClassValue(block, c.cls), c.stored);
}

// The case names become parts of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cells, CorrectionCells, ::testing::ValuesIn(kCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectCorrectionsTest, AMonthWithEmptyCellsLosesItsEntryAndOtherMonthsKeepTheirs) {
  ASSERT_TRUE(ready());
  // November lies outside the period chosen below and February inside it, so one entry is beyond
  // the reach of the clearing and the other is not.
  ASSERT_TRUE(SavePayrollEntries(kEmployee, {Hidden(kEmployee, 11, 2024, kWageFund, 500),
                                             Hidden(kEmployee, 2, 2025, kIncomeTax, 700)}));
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 1, 2025, 3, 2025);
  EXPECT_EQ(form->Grid()->Cell(Form::kColHidden, RowOf(*form, 2, 2025, kIncomeTax)), "7.00");
  ClickControl(form.get(), "BtnClear");
  EXPECT_EQ(form->Grid()->Cell(Form::kColHidden, RowOf(*form, 2, 2025, kIncomeTax)), "");
  ClickControl(form.get(), "BtnSave");
  const std::vector<PayrollMasterCorrection> stored = PayrollEntries(kEmployee);
  // February has no value left in either column, so its entry is removed rather than stored with
  // zeros. November was not shown and has to come back identical in all its fields.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], Hidden(kEmployee, 11, 2024, kWageFund, 500));
}

// Another copy's screen stores its months of the employee (11.2024
// changed, 12.2024 added, 01.2025 taken away) while this copy's screen shows
// him, or after this copy saved; this copy's user types a correction of
// 03.2025 and saves.  Both copies' months are in the file, and the month the
// other copy took away stays away, and the open month's collected
// corrections are collected from both copies' months.
TEST_F(CorrectCorrectionsTest, AnotherCopysMonthsSurviveThisCopysSave) {
  ASSERT_TRUE(ready());
  for (const bool otherFirst : {true, false}) {
    SCOPED_TRACE(otherFirst ? "the other copy first" : "this copy first");
    // Each pass writes the same starting entries again, since the pass before it has changed the
    // file.
    ASSERT_TRUE(SavePayrollEntries(kEmployee, {Hidden(kEmployee, 11, 2024, kWageFund, 500),
                                               Hidden(kEmployee, 1, 2025, kWageFund, 300),
                                               Hidden(kEmployee, 2, 2025, kIncomeTax, 700)}));
    ChildProcess other({DataWriterProgram().string(), "corrections", GetProgramFolder().string(),
                        "payroll", std::to_string(kEmployee)});
    // Waits until the other process reports itself ready before the form opens, so both sides work
    // from the same starting entries.
    ASSERT_EQ(other.ReadLine(), "ready");
    // Waiting for "stored" makes the order certain: the file is written before the test goes on. A
    // failed ASSERT leaves only this lambda; it marks the test as failed but does not stop the
    // loop.
    const auto otherStores = [&] {
      for (const char* change : {"put 11 2024 900", "put 12 2024 400", "remove 1 2025", "save"})
        ASSERT_TRUE(other.Send(change));
      ASSERT_EQ(other.ReadLine(), "stored");
    };
    auto form = Open(kEmployee);
    // Only February and March are shown, so the three months changed by the other process are not
    // on this screen.
    ChoosePeriod(*form, 2, 2025, 3, 2025);
    // The form has already read the entries here, with November still at 500. A save of its whole
    // list would bring back 500 and January's 300; storing just the months changed since reading
    // avoids that.
    if (otherFirst) otherStores();
    TypeInCell(*form->Grid(), Form::kColHidden, RowOf(*form, 3, 2025, kWageFund), "2.50");
    ClickControl(form.get(), "BtnSave");
    EXPECT_TRUE(Messages().empty());
    if (!otherFirst) otherStores();
    // The result is the same for both orders: November, December and January as the other process
    // left them, March as typed here, and February, which neither changed, as it was.
    EXPECT_EQ(PayrollEntries(kEmployee), (std::vector<PayrollMasterCorrection>{
                                             Hidden(kEmployee, 11, 2024, kWageFund, 900),
                                             Hidden(kEmployee, 12, 2024, kWageFund, 400),
                                             Hidden(kEmployee, 2, 2025, kIncomeTax, 700),
                                             Hidden(kEmployee, 3, 2025, kWageFund, 250)}));
    // The open month's collected corrections hold both copies' months.
    ASSERT_TRUE(CollectCorrectionDifferences(kEmployee, 11, 2024, 4, 2025));
    CorrectionTotals posted;
    ASSERT_TRUE(ReadPostedCorrection(kEmployee, 4, 2025, posted));
    EXPECT_EQ(Form::ClassValue(posted, kWageFund), 900 + 400 + 250);
    EXPECT_EQ(Form::ClassValue(posted, kIncomeTax), 700);
  }
}

TEST_F(CorrectCorrectionsTest, OneClassShowsOneRowPerMonthWithoutSavingAndIsRememberedOnce) {
  ASSERT_TRUE(ready());
  {
    auto form = Open(kEmployee);
    ChoosePeriod(*form, 1, 2025, 3, 2025);
    // The first item of the box stands for all classes, so a class is found at its number plus
    // one: income tax, 6, is item 7.
    form->Control<QComboBox>("CmbSum")->setCurrentIndex(kIncomeTax + 1);
    EXPECT_EQ(form->Grid()->RowCount(), 1 + 3);
    EXPECT_EQ(Utf8Cell(*form->Grid(), 2, 1), "ДДФЛ");
    // With one class each month is a single row, so row 2 is already February and has its own
    // month label.
    EXPECT_EQ(Utf8Cell(*form->Grid(), 1, 2), "Февруари (BGN)");
    // Saving and clearing work on complete months. With one class shown the other cells of a month
    // are not in the grid, so both buttons stay off.
    EXPECT_FALSE(form->Control<QPushButton>("BtnSave")->isEnabled());
    EXPECT_FALSE(form->Control<QPushButton>("BtnClear")->isEnabled());
  }
  // Opened again: the class and the first month are remembered.
  {
    // The earlier form is gone by now, so the class and first month can only come from the choices
    // kept between forms. This opening also uses up the remembered class, which the next one
    // shows.
    auto form = Open(kEmployee);
    EXPECT_EQ(form->Control<QComboBox>("CmbSum")->currentIndex(), kIncomeTax + 1);
    EXPECT_EQ(form->Period().fromMonth, 1);
    EXPECT_EQ(form->Grid()->RowCount(), 1 + 3);
    EXPECT_FALSE(form->Control<QPushButton>("BtnSave")->isEnabled());
  }
  // The class was taken once; the first month stays.
  auto form = Open(kEmployee);
  EXPECT_EQ(form->Control<QComboBox>("CmbSum")->currentIndex(), 0);
  EXPECT_TRUE(form->Control<QPushButton>("BtnSave")->isEnabled());
  EXPECT_EQ(form->Period().fromMonth, 1);
}

TEST_F(CorrectCorrectionsTest, CalculateRecalculatesTheClosedMonthsOfTheEmployee) {
  ASSERT_TRUE(ready());
  // Sets 2200 for code 10000 in March's corrected data only. No corrected payslip is calculated by
  // this, so the corrected cell stays empty until the button is pressed.
  ASSERT_TRUE(SetValueInCorrectedMonths(kEmployee, 10000, kNoField, 2200, 3, 2025, 3, 2025, false));
  auto form = Open(kEmployee);
  // No period is chosen: without remembered choices the form opens on the last closed month alone,
  // which is March.
  const int row = RowOf(*form, 3, 2025, kWageFund);
  EXPECT_EQ(form->Grid()->Cell(Form::kColCorrected, row), "");
  ClickControl(form.get(), "BtnCalculate");
  EXPECT_EQ(form->Grid()->Cell(Form::kColCorrected, row), "2200.00");
  // The recalculated 2200.00 less the archived 2000.00.
  EXPECT_EQ(form->Grid()->Cell(Form::kColDifference, row), "200.00");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CorrectCorrectionsTest, AllAsksFirstAndFillsTheLabelsAgain) {
  ASSERT_TRUE(ready());
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 2, 2025, 3, 2025);
  // The answer is set before the click because the question is asked while the click is being
  // handled.
  presenter.AnswerMessage(IDCANCEL);
  ClickControl(form.get(), "BtnAll");
  ASSERT_EQ(Messages().size(), 1u);
  // A search from the end limited to position 0 finds the text only at the very start, so this
  // checks how the message begins.
  EXPECT_EQ(Messages()[0].rfind("Фишовете и базовите суми на всички служители", 0), 0u);
  // These bits of a message box type hold its icon.
  EXPECT_EQ(presenter.shown().back().message.type & 0xF0u, unsigned(MB_ICONQUESTION));
  // Cancelling must stop the work before anything is written, so the corrected file of March does
  // not exist yet.
  EXPECT_FALSE(FileExists(GetCorrectedPayrollPath(3, 2025)));

  // Forgets the messages recorded so far, so the count below covers the second click alone: one
  // question and no list of failures.
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  ClickControl(form.get(), "BtnAll");
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(FileExists(GetCorrectedPayrollPath(3, 2025)));
  // The top panel has to be usable again once the calculation has ended.
  EXPECT_TRUE(form->Control<QFrame>("PnlTop")->isEnabled());
  const StringGrid& grid = *form->Grid();
  // The run goes through other employees, so the grid has to be filled again for the shown one,
  // with labels and the same period.
  const int first = FirstRowOf(grid, 2, 2025);
  ASSERT_EQ(first, 1);
  EXPECT_EQ(Utf8Cell(grid, 1, first), "Февруари (BGN)");
  EXPECT_EQ(Utf8Cell(grid, 2, first + 6), "ДДФЛ");
  EXPECT_EQ(grid.Cell(Form::kColArchived, first), "2000.00");
  EXPECT_EQ(form->Control<QListWidget>("CmbStaff")->currentRow(), 0);
}

TEST_F(CorrectCorrectionsTest, AllNamesTheEmployeesWhoseCorrectionsFailed) {
  ASSERT_TRUE(ready());
  // A corrected copy that is no table is never written over.
  WriteFileText(GetCorrectedPayrollPath(3, 2025), "not a table");
  auto form = Open(kEmployee);
  // March is the period by default, so the unreadable file is the one the calculation has to write
  // to.
  presenter.AnswerMessage(IDOK);
  ClickControl(form.get(), "BtnAll");
  const std::vector<std::string> messages = Messages();
  // The first message is the question before the start and the second names the employees who
  // failed. Its "и още " shows that a long list is cut short instead of naming everybody.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].rfind("Корекциите не можаха да бъдат изчислени за:", 0), 0u);
  EXPECT_NE(messages[1].find("и още "), std::string::npos);
}

class CorrectCorrectionsIntoTheEuro : public CorrectionDialogsTest {
 protected:
  // The open month is March 2026, so the closed months reach back over the change of currency on 1
  // January 2026.
  CorrectCorrectionsIntoTheEuro() : CorrectionDialogsTest(3, 2026) {
    Form::ForgetRememberedChoices();
  }
  ~CorrectCorrectionsIntoTheEuro() override { Form::ForgetRememberedChoices(); }
  StructuredArray entries_{nullptr, nullptr, kPayrollMasterCorrectionSize};
};

TEST_F(CorrectCorrectionsIntoTheEuro, TheRestOfTheLevaMonthsIsConvertedInJanuary) {
  ASSERT_TRUE(ready());
  PayrollMasterCorrection december;
  december.recordId = kEmployee;
  december.payslip.month = december.collected.month = 12;
  december.payslip.year = december.collected.year = 2025;
  december.collected.wageFund = 19558;  // 195.58 leva
  ASSERT_TRUE(SavePayrollEntries(kEmployee, {december}));
  // The form is a local object and the entries belong to the fixture, so the form is destroyed
  // first.
  Form form(nullptr, kEmployee, entries_);
  form.show();
  ChoosePeriod(form, 11, 2025, 2, 2026);
  const StringGrid& grid = *form.Grid();
  // The "(BGN)" after the month's name marks the months in leva; from January 2026 it is left out.
  EXPECT_EQ(Utf8Cell(grid, 1, FirstRowOf(grid, 1, 2026)), "Януари");
  // December's correction counts only for the months after it, so its own rest is still empty.
  EXPECT_EQ(grid.Cell(Form::kColRest, FirstRowOf(grid, 12, 2025)), "");
  // Converted at the fixed rate of 1.95583 leva for a euro: 195.58 / 1.95583 = 99.998, rounded to
  // 100.00.
  EXPECT_EQ(grid.Cell(Form::kColRest, FirstRowOf(grid, 1, 2026)), "100.00");
  // The conversion happens once, on entering January. Dividing again in February would give about
  // 51.13.
  EXPECT_EQ(grid.Cell(Form::kColRest, FirstRowOf(grid, 2, 2026)), "100.00");
}

}  // namespace
