#include "payroll/reports/payments_report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/reports/changeover_sample.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/grid_print_job.h"
#include "shared/values/texts.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

std::string Shown(double amount) {
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string();
}

// One character, one unit of width.
int Chars(std::string_view text) {
  return int(text.size());
}

TEST(PaymentsReportTitles, WrapTitleToWidthBreaksAtMostTwice) {
  struct Case {
    const char* title;
    int width;
    const char* wrapped;
  } cases[] = {
      {"Заплата", 10, "Заплата"},                                          // fits
      {"  Основна   заплата ", 20, "Основна заплата"},                     // blanks collapsed, fits
      {"Обезщетение", 5, "Обезщетение"},                                   // one word stays
      {"Платен отпуск по чл. 155", 10, "Платен отпуск|по чл.|155"},        // two words a line
      {"Допълнително възнаграждение", 10, "Допълнително|възнаграждение"},  // wider words
      {"Аванс заплата", 8, "Аванс|заплата"},  // the rest is wider than the width
      {"Бонус за", 8, "Бонус за"},            // the rest fits the widest word's width
      {"а б в г д е ж", 3, "а б|в г|д е ж"},  // at most two breaks
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(WrapTitleToWidth(cp1251::FromUtf8(c.title), c.width, Chars)), c.wrapped)
        << c.title;
  EXPECT_EQ(WidestWordWidth(cp1251::FromUtf8("а бвг де"), Chars), 3);
}

// A grid of the report's shape with the titles, rows and widths given.
void FillGrid(StringGrid& grid, const std::vector<std::vector<std::string>>& rows) {
  grid.SetColCount(int(rows.front().size()));
  grid.SetRowCount(int(rows.size()));
  grid.SetFixedRows(1);
  for (int row = 0; row < int(rows.size()); ++row)
    for (int col = 0; col < int(rows[std::size_t(row)].size()); ++col)
      grid.SetCell(col, row, rows[std::size_t(row)][std::size_t(col)]);
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetColWidth(col, 64);
}

class PaymentsReportFile : public ::testing::Test, public WithQtApplication {
 protected:
  std::string Written(const StringGrid& grid) {
    EXPECT_TRUE(WriteReportFile(dir / "Report.stf", "Януари 2026 г."_cp, "", grid));
    const std::string text = ReadFileText(dir / "Report.stf");
    return text.substr(text.find("Header:"));
  }
  ScopedDataFolder dir;
};

// One printed item column: the types line "\tText\tNumber"; other grids get
// an empty types section; empty first titles and cells are a blank, '|' a
// blank, hidden columns stay out, and a TAB in a name is a blank.
TEST_F(PaymentsReportFile, TypesOnlyForThreeOrFourPrintedColumns) {
  StringGrid grid;
  FillGrid(grid, {{"", "Номер"_cp, "Име"_cp, "Основна|заплата"_cp},
                  {"1", "00001", "Иван\tИванов"_cp, "100.00"},
                  {"", "", "", "100.00"}});
  EXPECT_EQ(Written(grid),
            std::string("Header:\r\nЯнуари 2026 г.\r\nFooter:\r\n\r\nTitles:\r\n"
                        "Номер\tИме\tОсновна заплата\r\nTypes:\r\n\tText\tNumber\r\nData:\r\n"
                        "00001\tИван Иванов\t100.00\r\n \t\t100.00\r\n"_cp));

  FillGrid(grid, {{"", "", "Име"_cp, "А"_cp, "Дни"_cp}, {"1", "7", "Петър"_cp, "5.00", "2"}});
  EXPECT_NE(
      Written(grid).find("Titles:\r\n \tИме\tА\tДни\r\nTypes:\r\n\tText\tText\tNumber\r\n"_cp),
      std::string::npos);

  for (const int cols : {3, 6}) {
    SCOPED_TRACE(cols);
    std::vector<std::string> titles = {"", "Номер"_cp, "Име"_cp, "А"_cp, "Б"_cp, "В"_cp};
    titles.resize(std::size_t(cols));
    FillGrid(grid, {titles, std::vector<std::string>(std::size_t(cols), "1")});
    EXPECT_NE(Written(grid).find("Types:\r\nData:\r\n"), std::string::npos);
  }
  FillGrid(grid, {{"", "Номер"_cp, "Име"_cp, "А"_cp, "Б"_cp}, {"1", "2", "3", "4", "5"}});
  grid.SetColWidth(3, -1);
  EXPECT_NE(Written(grid).find("Titles:\r\nНомер\tИме\tБ\r\nTypes:\r\n\tText\tText\tNumber\r\n"
                               "Data:\r\n2\t3\t5\r\n"_cp),
            std::string::npos);
}

// The sample company of January 2026 with December 2025 closed and
// archived.  Employees 5 and 6 are the two records of one person.
class PaymentsReportTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    savedPrinter_ = CurrentPrinterSettings();
    SetDefaultPrinterSettings(CurrentPrinterSettings());
  }
  void TearDown() override {
    EndPaymentsReport();
    CurrentPrinterSettings() = savedPrinter_;
  }

  static void Choose(std::vector<std::uint16_t> codes, std::vector<std::int32_t> divisions = {}) {
    ASSERT_TRUE(BeginPaymentsReport(int(codes.size()), int(divisions.size())));
    std::ranges::copy(codes, PaymentsReportWorkingSet().codes.begin());
    std::ranges::copy(divisions, PaymentsReportWorkingSet().divisions.begin());
  }

  // The item's amount and quantity of the employee over December 2025 and
  // January 2026, each month brought into the currency first.
  static std::pair<double, double> Expected(std::uint32_t id, std::uint16_t code, bool euro) {
    double amount = 0, quantity = 0;
    for (const auto& [month, year] : {std::pair{12, 2025}, std::pair{1, 2026}}) {
      PayrollRecord payslip;
      if (year == 2025 ? !ReadArchivedPayroll(id, month, year, payslip)
                       : !SampleFolder::StoredPayslip(id, payslip))
        continue;
      if (euro != IsEuroPeriod(month, year)) ConvertPayslipCurrency(payslip, euro);
      for (int i = 0; i < payslip.accrualCount; ++i)
        if (payslip.accrualCodes[std::size_t(i)] == code) {
          amount += payslip.accrualAmounts[std::size_t(i)];
          quantity += payslip.accrualQuantities[std::size_t(i)];
        }
      for (int i = 0; i < payslip.deductionCount; ++i)
        if (payslip.deductionCodes[std::size_t(i)] == code)
          amount += payslip.deductionAmounts[std::size_t(i)];
    }
    return {amount, quantity};
  }

  std::unique_ptr<TFPaymentsReport> Open() {
    auto form = std::make_unique<TFPaymentsReport>(nullptr);
    auto* from = form->Control<QComboBox>("CmbFrom");
    from->setCurrentIndex(FindItemObject(from, 2025 * 65536 + 12));
    return form;
  }
  static int RowOf(const StringGrid& grid, std::uint32_t id) {
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Object(0, row) == id) return row;
    return -1;
  }
  static int ColumnOf(const StringGrid& grid, std::string_view title) {
    for (int col = 0; col < grid.ColCount(); ++col)
      if (grid.Cell(col, 0) == title) return col;
    return -1;
  }

  SampleFolder sample{ChangeoverSampleOptions()};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  PrinterSettings savedPrinter_;
};

}  // namespace

TEST_F(PaymentsReportTest, QuantityColumnsForAbsencesAndTheCountedItems) {
  const struct {
    std::uint32_t code;
    bool has;
  } cases[] = {{0, false},    {10000, true}, {10110, true},  {10005, false},
               {12000, true}, {12125, true}, {14100, false}, {9999, false}};
  for (const auto& c : cases) EXPECT_EQ(HasQuantityColumn(c.code), c.has) << c.code;
}

TEST_F(PaymentsReportTest, CreatedOnTheArchivedMonthsInEuro) {
  Choose({10000, 12000, 14100});
  auto form = std::make_unique<TFPaymentsReport>(nullptr);
  auto* from = form->Control<QComboBox>("CmbFrom");
  ASSERT_EQ(from->count(), 2);
  EXPECT_EQ(ItemObject(from, 0), 2025 * 65536 + 12);
  EXPECT_EQ(Utf8(ControlText(from)), "Януари 2026 г.");
  EXPECT_FALSE(form->Control<QCheckBox>("ChkCurrency")->isChecked());
  EXPECT_TRUE(form->Control<QCheckBox>("ChkUniteRecords")->isChecked());
  EXPECT_EQ(form->Control<QLabel>("CurrencyPanel")->text(), "EUR");
  EXPECT_FALSE(form->Control<QWidget>("BtnApply")->isVisibleTo(form.get()));
  const StringGrid& grid = *form->Grid();
  EXPECT_EQ(grid.ColCount(), 8);  // the salary, its days, ...; "Сума" gone
  EXPECT_EQ(grid.Object(3, 0), 10000);
  EXPECT_EQ(grid.Object(4, 0), 10000);
  EXPECT_EQ(Utf8(grid.Cell(4, 0)), "Дни");
  (*form).show();
  const auto folder = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(
      (*form).grab().save(QString::fromStdString((folder / "payments-report.png").string())));
}

// Leva months and euro months brought into the chosen currency one by one;
// a second record's amounts on its main row, its days only apart; the totals
// from the shown texts; rows sorted by the names.
TEST_F(PaymentsReportTest, MonthsAcrossTheChangeoverAndUnitedRecords) {
  Choose({10000, 12000, 14100, 12060, 10110});
  auto form = Open();
  const StringGrid& grid = *form->Grid();
  for (const bool euro : {true, false}) {
    SCOPED_TRACE(euro);
    if (!euro) ClickControl(form.get(), "ChkCurrency");
    EXPECT_EQ(form->Control<QLabel>("CurrencyPanel")->text(), euro ? "EUR" : "BGN");
    // Unused leave nowhere: its columns went.
    ASSERT_EQ(grid.ColCount(), 3 + 2 + 2 + 1 + 2);
    for (int col = 3; col < grid.ColCount(); ++col) EXPECT_NE(grid.Object(col, 0), 12060);
    double total = 0;
    for (std::uint32_t id = 1; id <= 12; ++id) {
      SCOPED_TRACE(id);
      const int row = RowOf(grid, id);
      if (id == 6) {
        EXPECT_LT(row, 0);
        continue;
      }
      ASSERT_GT(row, 0);
      auto [amount, days] = Expected(id, 10000, euro);
      if (id == 5) amount += Expected(6, 10000, euro).first;  // the days overlap: not added
      EXPECT_EQ(grid.Cell(3, row), Shown(amount));
      EXPECT_EQ(grid.Cell(4, row), days > 0 ? FormatNumberByType(ValueType::TEXT, days) : "");
      EXPECT_EQ(grid.Cell(7, row), Shown(Expected(id, 14100, euro).first +
                                         (id == 5 ? Expected(6, 14100, euro).first : 0)));
      total += TextToNumber(grid.Cell(3, row));
    }
    // Not simply the two months added.
    PayrollRecord december, january;
    ASSERT_TRUE(ReadArchivedPayroll(1, 12, 2025, december));
    ASSERT_TRUE(SampleFolder::StoredPayslip(1, january));
    EXPECT_NE(grid.Cell(3, RowOf(grid, 1)),
              Shown(december.accrualAmounts[0] + january.accrualAmounts[0]));
    const int last = grid.RowCount() - 1;
    EXPECT_EQ(grid.Object(0, last), 0);
    EXPECT_EQ(grid.Cell(3, last), Shown(total));
    for (int row = 2; row < last; ++row) EXPECT_LE(grid.Cell(2, row - 1), grid.Cell(2, row));
  }

  // Apart, the second record has its own row.
  ClickControl(form.get(), "ChkUniteRecords");
  ASSERT_GT(RowOf(grid, 6), 0);
  EXPECT_EQ(grid.Cell(3, RowOf(grid, 5)), Shown(Expected(5, 10000, false).first));
}

TEST_F(PaymentsReportTest, OverlapRuleForTheDaysOfASecondRecord) {
  const auto dates = [](std::uint32_t id, const char* hire, const char* leave) {
    RecordBuffer r{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, id, r));
    SetFieldText(r, kStaffFieldHireDate, hire, r.size());
    SetFieldText(r, kStaffFieldLeaveDate, leave, r.size());
    ASSERT_TRUE(TableWriteRecord(kTableStaff, r));
  };
  const struct {
    const char *mainHire, *mainLeave, *secondHire, *secondLeave;
    std::uint32_t code;
    bool adds;
  } cases[] = {
      {"01.01.2020", "", "01.06.2025", "", 10000, false},           // both employed
      {"01.01.2020", "", "01.06.2025", "", 10110, true},            // counts always add
      {"01.01.2020", "01.12.2025", "15.12.2025", "", 10000, true},  // one after the other
      {"01.01.2020", "20.12.2025", "15.12.2025", "", 10000, false},
      {"01.01.2026", "", "01.01.2020", "31.12.2025", 12000, true},   // the second one first
      {"01.01.2026", "", "01.01.2020", "31.13.2025", 12000, false},  // no valid leave date
  };
  for (const auto& c : cases) {
    dates(5, c.mainHire, c.mainLeave);
    dates(6, c.secondHire, c.secondLeave);
    EXPECT_EQ(MayAddLinkedQuantity(c.code, 5, 6), c.adds) << c.mainLeave << c.secondHire;
  }
}

// A leaver (record marked deleted) is listed only with a valid leave date,
// with " (нап.)", and only his archived months count; divisions and the
// employer filter the records.
TEST_F(PaymentsReportTest, LeaversDivisionsAndEmployers) {
  RecordBuffer r{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, r));
  r[0] |= kRecordDeleted;
  SetFieldText(r, kStaffFieldLeaveDate, "01.01.2026", r.size());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, r));
  Choose({10000});
  auto form = Open();
  const StringGrid& grid = *form->Grid();
  const int row = RowOf(grid, 1);
  ASSERT_GT(row, 0);
  EXPECT_TRUE(Utf8(grid.Cell(2, row)).ends_with(" (нап.)"));
  PayrollRecord december;
  ASSERT_TRUE(ReadArchivedPayroll(1, 12, 2025, december));
  ConvertPayslipCurrency(december, true);
  EXPECT_EQ(grid.Cell(3, row), Shown(december.accrualAmounts[0]));

  SetFieldText(r, kStaffFieldLeaveDate, "", r.size());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, r));
  ClickControl(form.get(), "ChkCorrections");
  EXPECT_LT(RowOf(grid, 1), 0);

  // Another employer: nobody, one empty row and the total row.
  PaymentsReportWorkingSet().employer = 999;
  ClickControl(form.get(), "ChkCorrections");
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.ColCount(), 3);
  PaymentsReportWorkingSet().employer = 0;
  PaymentsReportWorkingSet().divisions[0] = 999;
  PaymentsReportWorkingSet().divisionCount = 1;
  ClickControl(form.get(), "ChkCorrections");
  EXPECT_EQ(grid.Object(0, 1), 0);

  // From after to: the titles and one empty row.
  auto* from = form->Control<QComboBox>("CmbFrom");
  auto* to = form->Control<QComboBox>("CmbTo");
  from->setCurrentIndex(1);
  to->setCurrentIndex(0);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.ColCount(), 6);
  EXPECT_EQ(Utf8(grid.Cell(5, 0)), "Сума");
}

TEST_F(PaymentsReportTest, PrintingHandsAWholeJobToThePrintProgram) {
  StartedPrograms programs{sample.path()};
  programs.WriteRecorder(PrintProgramPath());
  Choose({10000});
  auto form = Open();
  const std::filesystem::path job = TFPaymentsReport::JobFile();

  // An older job of the name is not printed when the new one fails.
  std::filesystem::create_directories(job);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(job, EISDIR)});
  std::filesystem::remove(job);

  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n");
  const PrintJobReadResult read = ReadPrintJob(job);
  ASSERT_TRUE(read.job) << Utf8(read.error) << Utf8(ReadFileText(job));
  EXPECT_EQ(Utf8(read.job->header), "Декември 2025 г. - Януари 2026 г.");
  EXPECT_EQ(read.job->rows.size(), std::size_t(form->Grid()->RowCount() - 1));
  EXPECT_EQ(read.job->titles.size(), 4u);

  presenter.Clear();
  ClickControl(form.get(), "BtnExport");
  ASSERT_FALSE(presenter.shown().empty());
  EXPECT_EQ(presenter.shown().front().form, "FExportTable");
}

// A click on a title sorts the employee rows, names as text and amounts as
// numbers, the numbering and the total row in place; no items, no report.
TEST_F(PaymentsReportTest, TitleClicksSortAndNoItemsShowNothing) {
  Choose({10000});
  auto form = Open();
  form->show();
  StringGrid& grid = *form->Grid();
  grid.resize(1200, 800);
  const int total = grid.RowCount() - 1;
  const std::string sum = grid.Cell(3, total);
  const auto click = [&](int col) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(col, 0).center());
  };
  click(3);
  EXPECT_FALSE(form->Sort().descending);
  for (int row = 2; row < total; ++row)
    EXPECT_LE(TextToNumber(grid.Cell(3, row - 1)), TextToNumber(grid.Cell(3, row)));
  click(3);
  EXPECT_TRUE(form->Sort().descending);
  for (int row = 2; row < total; ++row)
    EXPECT_GE(TextToNumber(grid.Cell(3, row - 1)), TextToNumber(grid.Cell(3, row)));
  for (int row = 1; row < total; ++row) EXPECT_EQ(grid.Cell(0, row), std::to_string(row));
  EXPECT_EQ(grid.Cell(3, total), sum);
  EXPECT_EQ(grid.Object(0, total), 0);

  ASSERT_TRUE(BeginPaymentsReport(0, 0));
  ShowPaymentsReport(nullptr, 0);
  EXPECT_TRUE(presenter.shown().empty());
}
