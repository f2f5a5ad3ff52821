/*
 * Runs the tax equalisation form on a sample company written to a folder, and checks both the grid
 * and what ends up in the tables and files. A test may first lay out income from another employer,
 * then opens the form, works its controls and reads the stored field back by employee id. Several
 * tests let a second process, or the editor callback, change the same data while the form is open,
 * to show that OK and the edit build on the latest stored values. TaxEqualisation() holds state
 * that outlives a form, so what one opening leaves there decides how the next one starts.
 */
#include "payroll/declarations/forms/main_tax.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "payroll/engine/euro.h"
#include "payroll/engine/other_employers.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_other_employers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// April is the current month and January to March are closed, so the year up to the current month
// has four months.
SampleCompanyOptions April2025() {
  SampleCompanyOptions options;
  options.employees = 3;
  options.month = 4;
  options.year = 2025;
  options.closedMonths = 3;
  return options;
}

// Income of 10000.00 at another employer in the year, without tax withheld.
void OtherIncome(std::uint32_t id, int year) {
  // Without tax withheld there, the whole 10 % of 10000.00, that is 1000, is still to be
  // collected. This is what makes the employee's difference large enough to recognise.
  OtherEmployerIncome other;
  other.year = std::uint16_t(year);
  other.code = "121212121";
  other.name = "Друга фирма"_cp;
  other.taxableIncome = 10000;
  // A failed assertion leaves this function and not the calling test, which goes on with the
  // failure recorded.
  ASSERT_TRUE(LayOutOtherEmployers(id, std::vector<OtherEmployerIncome>{other}));
}

// Builds a fresh company folder for each test from the options of the derived fixture. The payroll
// is calculated before a form opens, as the grid shows incomes computed from it.
class MainTaxTest : public ::testing::Test, public WithQtApplication {
 protected:
  virtual SampleCompanyOptions Options() const = 0;
  void SetUp() override {
    sample = std::make_unique<SampleFolder>(Options());
    ASSERT_TRUE(sample->ok());
    sample->RecalcAll();
    SetDefaultPrinterSettings(CurrentPrinterSettings());
  }
  std::unique_ptr<TFMainTax> Open(StaffPayrollEditor editor = {}) {
    auto form = std::make_unique<TFMainTax>(nullptr, std::move(editor));
    form->show();
    return form;
  }
  static StringGrid& Grid(const TFMainTax& form) { return *form.Control<StringGrid>("StringGrid"); }
  // Tells three states apart: no record, a record without the field, and a stored text. An
  // included employee without a difference has "0.00" stored, while an excluded one has no field
  // at all, so the two must not look alike here.
  static std::string Stored14702(std::uint32_t id) {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePayrollData, id, record)) return "<no record>";
    // Needed just for the length GetField returns; the text itself is read by the call after it.
    std::array<std::uint8_t, 32> out{};
    if (GetField(record, kSalDataFieldTaxEqualisation, out, out.size()) == 0) return "<none>";
    return GetFieldText(record, kSalDataFieldTaxEqualisation);
  }
  static void Choose(TFMainTax& form, const char* name, int month, int year) {
    auto* combo = form.Control<QComboBox>(name);
    // The items carry year and month as one number, (year - 2000) * 256 + month: April 2025 is 25
    // * 256 + 4 = 6404. Finding the item by this number keeps the tests free of the month names
    // shown.
    const int index = FindItemObject(combo, std::int64_t(year - 2000) * 256 + month);
    ASSERT_GE(index, 0) << name;
    combo->setCurrentIndex(index);
  }

  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, so it is destroyed before it.
  ScopedPresenter scoped{presenter};
  std::unique_ptr<SampleFolder> sample;
};

class MainTaxApril : public MainTaxTest {
 protected:
  SampleCompanyOptions Options() const override { return April2025(); }
};

class MainTaxAcrossTheEuro : public MainTaxTest {
 protected:
  SampleCompanyOptions Options() const override { return SampleAcrossTheEuro(); }
};

}  // namespace

TEST_F(MainTaxApril, OpensOnTopWithTheCurrentYearUpToTheCurrentMonth) {
  auto form = Open();
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Utf8(ControlTextOf(form.get(), "CmbFromMonth")), "Януари 2025");
  EXPECT_EQ(Utf8(ControlTextOf(form.get(), "CmbToMonth")), "Април 2025");
  auto* months = form->Control<QComboBox>("CmbFromMonth");
  EXPECT_EQ(Utf8(ToCp1251(months->itemText(0))), "Декември 2023");
  // December 2023, the twelve months of 2024 and January to April 2025: 1 + 12 + 4 = 17.
  EXPECT_EQ(months->count(), 17);
  const StringGrid& grid = Grid(*form);
  // Row 0 holds the titles, so employees start at row 1.
  ASSERT_EQ(grid.RowCount(), 1 + sample->employees());
  EXPECT_EQ(Utf8(grid.Cell(1, 0)), "Име, презиме, фамилия");
  for (int row = 1; row < grid.RowCount(); ++row) {
    EXPECT_EQ(grid.Object(0, row), row) << "the rows carry the Staff ids";
    EXPECT_EQ(grid.Cell(0, row), std::to_string(row));
    EXPECT_FALSE(grid.Cell(2, row).empty()) << "taxable income";
    EXPECT_EQ(grid.Cell(13, row), "") << "including starts unchecked";
  }
  // Excluding one employee has a meaning only while including is on, so the box stays disabled
  // until CheckInclude is checked.
  EXPECT_FALSE(form->Control<QCheckBox>("ChkDontInclude")->isEnabled());
  EXPECT_EQ(ControlTextOf(form.get(), "CurrencyPanel"), "BGN");
}

TEST_F(MainTaxApril, APeriodOfMoreThanTwelveMonthsIsRefused) {
  auto form = Open();
  const int rows = Grid(*form).RowCount();
  // December 2023 to December 2024 is thirteen months, one more than allowed. The refusal has to
  // leave the grid as it was.
  Choose(*form, "CmbFromMonth", 12, 2023);
  Choose(*form, "CmbToMonth", 12, 2024);
  ClickControl(form.get(), "BtnPeriod");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                std::string("Периодът не може да включва\r\nповече от дванадесет месеца."_cp)});
  EXPECT_EQ(Grid(*form).RowCount(), rows);
  // From December 2024 to March 2024 runs backwards and is passed over without a message. Moving
  // the end to March 2025 then gives December to March, the four months expected below.
  Choose(*form, "CmbToMonth", 3, 2024);
  Choose(*form, "CmbFromMonth", 12, 2024);
  ClickControl(form.get(), "BtnPeriod");  // the first month after the last: nothing
  Choose(*form, "CmbToMonth", 3, 2025);
  ClickControl(form.get(), "BtnPeriod");
  EXPECT_EQ(presenter.MessageTexts().size(), 1u) << "four months across the year are accepted";
  EXPECT_EQ(TaxEqualisation().months, 4);
}

TEST_F(MainTaxApril, OkStoresTheDifferencesOfTheIncludedEmployees) {
  OtherIncome(1, 2025);
  auto form = Open();
  StringGrid& grid = Grid(*form);
  EXPECT_EQ(grid.Cell(10, 1), std::string("да"_cp));
  // The other income alone brings 1000; the bound of 900 leaves room for what the employee's own
  // months add or take away.
  const double difference = ParseDouble(grid.Cell(11, 1)).value_or(0);
  EXPECT_GE(difference, 900) << "10 % of the other income to collect";
  EXPECT_TRUE(grid.Cell(11, 1).ends_with(".00"));

  ClickControl(form.get(), "CheckInclude");
  EXPECT_TRUE(form->Control<QCheckBox>("ChkDontInclude")->isEnabled());
  for (int row = 1; row < grid.RowCount(); ++row)
    EXPECT_EQ(grid.Cell(13, row), std::string("Да"_cp));
  // ChkDontInclude acts on the grid's current row, so the row is set before the click.
  grid.SetRow(2);
  ClickControl(form.get(), "ChkDontInclude");
  EXPECT_EQ(grid.Cell(13, 2), "");
  ClickControl(form.get(), "BtnOk");
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(Stored14702(1), grid.Cell(11, 1));
  EXPECT_EQ(Stored14702(2), "<none>") << "excluded";
  // An empty cell of an included employee is stored as "0.00", which keeps it distinct from the
  // excluded employee above.
  EXPECT_EQ(Stored14702(3), grid.Cell(11, 3).empty() ? "0.00" : grid.Cell(11, 3));
  EXPECT_TRUE(TaxEqualisation().include) << "remembered";

  // The next opening starts with including on; unchecked, OK removes them.
  form.reset();  // one window at a time
  form = Open();
  EXPECT_TRUE(form->Control<QCheckBox>("CheckInclude")->isChecked());
  ClickControl(form.get(), "CheckInclude");
  ClickControl(form.get(), "BtnOk");
  for (std::uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(Stored14702(id), "<none>") << id;
}

// While the form is open another copy of the program enters the income of
// an employee from another employer: OK stores the difference computed
// from it, which the grid shows, the user's exclusion kept.
TEST_F(MainTaxApril, OkStoresTheDifferenceOfAnIncomeAnotherCopyEnteredWhileItWasOpen) {
  // Opened before the other income exists, so the grid starts from a difference that is out of
  // date by the time OK is pressed.
  auto form = Open();
  StringGrid& grid = Grid(*form);
  ClickControl(form.get(), "CheckInclude");
  grid.SetRow(2);
  ClickControl(form.get(), "ChkDontInclude");
  const std::string before = grid.Cell(11, 1);

  OtherEmployerIncome other;
  other.year = 2025;
  other.code = "121212121";
  other.name = "Друга фирма"_cp;
  other.taxableIncome = 10000;
  const std::string line = FormatOtherEmployerLine(1, other);
  ChildProcess copy({DataWriterProgram().string(), "other-employers-window",
                     sample->path().string(), "1"});
  // Waiting for this line makes sure the other copy is up, with no income listed for employee 1,
  // before the command is sent.
  EXPECT_EQ(copy.ReadLine(), "shown 0");
  EXPECT_TRUE(StoredByTheOtherCopy(copy, "add " + line.substr(0, line.size() - 2)));
  // The other copy has ended before OK is pressed, so its line is in the file and the order of the
  // two programs is fixed.
  EXPECT_EQ(copy.Wait(), 0);

  ClickControl(form.get(), "BtnOk");
  EXPECT_EQ(form->result(), QDialog::Accepted);
  const double difference = ParseDouble(Stored14702(1)).value_or(0);
  // Measured against the difference seen before the other copy wrote: the new 10000.00 adds about
  // 1000 to it. A form that stored its old figures would fail here.
  EXPECT_GE(difference, ParseDouble(before).value_or(0) + 900) << Stored14702(1);
  EXPECT_EQ(Stored14702(1), grid.Cell(11, 1));
  EXPECT_EQ(Stored14702(2), "<none>") << "excluded";
  // Left on, it would open the form of a later test in this process with including checked, and
  // that test's click on CheckInclude would turn it off.
  TaxEqualisation().include = false;  // remembered while the program runs
}

TEST_F(MainTaxApril, SortingKeepsTheExclusionWithItsEmployee) {
  // The extra 10000 lifts employee 2 above the others in column 2, the taxable income, so the sort
  // has a known first row.
  OtherIncome(2, 2025);
  auto form = Open();
  StringGrid& grid = Grid(*form);
  ClickControl(form.get(), "CheckInclude");
  grid.SetRow(2);
  ClickControl(form.get(), "ChkDontInclude");
  form->StringGridMouseDown(2);
  form->StringGridMouseDown(2);  // descending: employee 2 first
  // The id moves with its row, and so does the exclusion; the number in column 0 belongs to the
  // position and is not sorted. The current row follows the employee it was on, from row 2 to row
  // 1.
  EXPECT_EQ(grid.Object(0, 1), 2);
  EXPECT_EQ(grid.Cell(0, 1), "1") << "the numbers stay";
  EXPECT_EQ(grid.Cell(13, 1), "");
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_TRUE(form->Control<QCheckBox>("ChkDontInclude")->isChecked());
  // The employee now in row 2 is included, so the box has to clear and the cell must still say so.
  grid.SetRow(2);
  form->StringGridClick();
  EXPECT_FALSE(form->Control<QCheckBox>("ChkDontInclude")->isChecked());
  EXPECT_EQ(grid.Cell(13, 2), std::string("Да"_cp));
}

TEST_F(MainTaxApril, TheEmployeesDataAreEditedAndTheRowComputedAgain) {
  std::vector<std::uint32_t> edited;
  // The callback stands in for the employee editor: it changes the records it is handed, and
  // returning true has them stored. The other employer's income goes to its own file from inside
  // the callback, so the row shows it only if that file is read again after the edit.
  auto form = Open([&](QWidget*, RecordSpan staff, RecordSpan salData, RecordSpan) {
    edited.push_back(GetRecordId(staff));
    SetFieldText(salData, kSalDataFieldDonations5, "100", salData.size());
    OtherIncome(GetRecordId(staff), 2025);
    return true;
  });
  StringGrid& grid = Grid(*form);
  grid.SetRow(3);
  // Empty before the edit, which proves that the mark found afterwards comes from the income
  // entered in the callback.
  EXPECT_EQ(grid.Cell(10, 3), "");
  ClickControl(form.get(), "BtnEdit");
  EXPECT_EQ(edited, std::vector<std::uint32_t>{3});
  EXPECT_EQ(TableGetFieldText(kTablePayrollData, 3, kSalDataFieldDonations5), "100");
  EXPECT_EQ(grid.Cell(10, 3), std::string("да"_cp)) << "the other employer's income is taken again";
  EXPECT_EQ(grid.Cell(5, 3), std::string("да"_cp));
  EXPECT_EQ(grid.Cell(0, 3), "3");
}

// The personnel program stores a new last name while the editor is open,
// and this program takes the file up meanwhile (as its background pass
// does): the edit is stored over that name, not over the record as the
// editor read it.
TEST_F(MainTaxApril, AnEditKeepsWhatThePersonnelProgramStoredWhileTheEditorWasOpen) {
  const std::string name = "Петрова"_cp;
  auto form = Open([&](QWidget*, RecordSpan staff, RecordSpan, RecordSpan) {
    ChildProcess other({DataWriterProgram().string(), "table", sample->path().string(), "set",
                        "3", std::to_string(kStaffFieldLastName.Number()), name});
    EXPECT_EQ(other.ReadLine(), "ok");
    EXPECT_EQ(other.Wait(), 0);
    // Storing another employee makes this process take up the file the child has changed. The
    // check after it confirms that the new name has arrived in the table while the editor's own
    // copy of employee 3 still has the old one.
    RecordBuffer first{};
    EXPECT_TRUE(TableReadRecord(kTableStaff, 1, first));
    SetFieldText(first, kStaffFieldWorkedHours, "100", first.size());
    EXPECT_TRUE(TableReplaceRecord(kTableStaff, first));
    EXPECT_EQ(TableGetFieldText(kTableStaff, 3, kStaffFieldLastName), name);
    // Just the salary is changed in the editor's copy. Writing that copy back whole would bring
    // the old last name back with it.
    SetFieldText(staff, kStaffFieldSalary, "2222.00", staff.size());
    return true;
  });
  Grid(*form).SetRow(3);
  ClickControl(form.get(), "BtnEdit");
  // A separate container reads the file from disk, so the check does not depend on the table this
  // process holds in memory.
  TableDataContainer file;
  ASSERT_TRUE(file.Open(sample->path() / "Staff.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(3), stored));
  EXPECT_EQ(GetFieldText(stored, kStaffFieldLastName), name);
  EXPECT_EQ(GetFieldText(stored, kStaffFieldSalary), "2222.00");
}

// Another program stores the next advance of the employee, this program's
// look takes it in, the editor reads the payroll data, and the other program
// stores the next advance again while the editor is open: the edit is
// stored over the second value, not over the first.
TEST_F(MainTaxApril, AnEditOfThePayrollDataKeepsTheOtherProgramsLastValue) {
  // This child stays running and answers one command at a time, as it has to store twice: before
  // the form opens and while the editor is open.
  ChildProcess other(
      {DataWriterProgram().string(), "table-serve", sample->path().string(), "SalData.dat"});
  ASSERT_EQ(other.ReadLine(), "ready");
  const auto otherStores = [&](const std::string& value) {
    EXPECT_TRUE(
        other.Send("set 3 " + std::to_string(kSalDataFieldNextAdvance.Number()) + " " + value));
    EXPECT_EQ(other.ReadLine(), "ok") << value;
  };
  otherStores("111.00");
  // Takes the first value into this process, so the editor starts from 111.00 and not from the
  // sample's own value.
  ASSERT_GE(FollowTableFiles(), 1);
  ASSERT_EQ(TableGetFieldText(kTablePayrollData, 3, kSalDataFieldNextAdvance), "111.00");
  auto form = Open([&](QWidget*, RecordSpan, RecordSpan salData, RecordSpan) {
    // No look at the files follows this store, so this process still holds 111.00 when the editor
    // returns. The expected 222.00 can come only from reading the file again as the edit is
    // stored.
    otherStores("222.00");
    SetFieldText(salData, kSalDataFieldDonations5, "100", salData.size());
    return true;
  });
  Grid(*form).SetRow(3);
  ClickControl(form.get(), "BtnEdit");
  TableDataContainer file;
  ASSERT_TRUE(file.Open(sample->path() / "SalData.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(3), stored));
  EXPECT_EQ(GetFieldText(stored, kSalDataFieldNextAdvance), "222.00");
  EXPECT_EQ(GetFieldText(stored, kSalDataFieldDonations5), "100");
}

TEST_F(MainTaxApril, ThePrintJobStartsThePrintProgramOnlyWhenWrittenWhole) {
  StartedPrograms programs{sample->path()};
  programs.WriteRecorder(PrintProgramPath());
  auto form = Open();
  // A folder with the name of the job file makes creating the file fail with EISDIR. Once the
  // folder is removed, the same click succeeds.
  const std::filesystem::path job = GetProgramFolder() / "Report1.stf";
  std::filesystem::create_directories(job);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(job, EISDIR)});
  std::filesystem::remove(job);
  ClickControl(form.get(), "BtnPrint");
  // The recorder put in the print program's place notes how it was started, here with the path of
  // the job.
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n\n");
  const std::string text = ReadFileText(job);
  EXPECT_NE(text.find("Header:\r\n Изравняване на ДЗДДФЛ          Април 2025 г.\r\n"_cp),
            std::string::npos);
  std::string types = "Types:\r\nText";
  // One text column, the name, and twelve numbers make the thirteen titles counted below.
  for (int i = 0; i < 12; ++i) types += "\tNumber";
  EXPECT_NE(text.find("Footer:\r\n\r\nTitles:\r\n"), std::string::npos);
  EXPECT_NE(text.find(types + "\r\nData:\r\n"), std::string::npos);
  const PrintJobReadResult read = ReadPrintJob(job);
  ASSERT_TRUE(read.job) << Utf8(read.error);
  ASSERT_EQ(read.job->titles.size(), 13u);
  ASSERT_EQ(read.job->rows.size(), std::size_t(sample->employees()));
  // The job begins with grid column 1, the name; the row numbers of column 0 are left out.
  EXPECT_EQ(read.job->rows[0][0], Grid(*form).Cell(1, 1));
}

// The period lies in the leva year 2025 while the current month is already a euro month, so the
// difference is computed in leva and stored in euro.
TEST_F(MainTaxAcrossTheEuro, ALevaYearStoredInAEuroMonth) {
  OtherIncome(1, 2025);
  auto form = Open();
  EXPECT_EQ(Utf8(ControlTextOf(form.get(), "CmbFromMonth")), "Януари 2025");
  EXPECT_EQ(Utf8(ControlTextOf(form.get(), "CmbToMonth")), "Декември 2025");
  EXPECT_TRUE(TaxEqualisation().previousYearTable);
  StringGrid& grid = Grid(*form);
  const std::string leva = grid.Cell(11, 1);
  ASSERT_FALSE(leva.empty());
  // Column 11 is in leva and column 12 is the same amount in euro with two decimals: at the fixed
  // rate of 1.95583, 1000.00 leva are 511.29 euro.
  EXPECT_EQ(grid.Cell(12, 1), StrPrintf("%.2f", LevToEuro(ParseDouble(leva).value_or(0))));
  ClickControl(form.get(), "CheckInclude");
  ClickControl(form.get(), "BtnOk");
  EXPECT_EQ(Stored14702(1), grid.Cell(12, 1)) << "the whole leva in euro";

  // A period of the euro year shows euro only.
  form.reset();  // one window at a time
  form = Open();
  // Within the euro year nothing is converted, so the leva column has to stay empty in every row.
  Choose(*form, "CmbFromMonth", 1, 2026);
  Choose(*form, "CmbToMonth", 1, 2026);
  ClickControl(form.get(), "BtnPeriod");
  EXPECT_EQ(ControlTextOf(form.get(), "CurrencyPanel"), "EUR");
  for (int row = 1; row < Grid(*form).RowCount(); ++row)
    EXPECT_EQ(Grid(*form).Cell(11, row), "") << row;
}
