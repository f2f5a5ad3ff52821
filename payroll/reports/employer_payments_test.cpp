#include "payroll/reports/employer_payments.h"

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
#include "payroll/reports/changeover_sample.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_print_job.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

std::string Shown(double amount) {
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string();
}

template <typename Change>
void ChangeStaff(std::uint32_t id, Change change) {
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, id, record));
  change(record);
  ASSERT_TRUE(TableWriteRecord(kTableStaff, record));
}

// The sample company of January 2026 with December 2025 closed and
// archived, the employer's rates in both months, every payslip calculated
// and the staff order loaded.  Employees 5 and 6 are the two records of one
// person.
class EmployerPaymentsTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    LoadStaffIndex();
    employer = TableRecordIdAt(kTableEmployers, 0);
    savedPrinter_ = CurrentPrinterSettings();
    SetDefaultPrinterSettings(CurrentPrinterSettings());
  }
  void TearDown() override {
    FreeStaffIndex();
    CurrentPrinterSettings() = savedPrinter_;
  }

  // What the employer owes for the employee (with his second record) over
  // December 2025 and January 2026 in the currency, each month converted
  // before it is added.
  InsuranceTotals Expected(std::uint32_t id, bool euro) const {
    InsuranceTotals sum{};
    for (const auto& [month, year] : {std::pair{12, 2025}, std::pair{1, 2026}}) {
      InsuranceTotals own{}, employerTotals{};
      if (!ComputeEmployeeContributions(id, employer, month, year, false, false, own,
                                        employerTotals, true))
        continue;
      ConvertTotalsForPeriod(employerTotals, month, year, euro);
      AddTotals(sum, employerTotals);
    }
    return sum;
  }

  std::unique_ptr<TFEmployerInsurancePayments> Open(int fromMonth = 12, int fromYear = 2025) {
    auto form = std::make_unique<TFEmployerInsurancePayments>(nullptr);
    form->show();
    auto* from = form->Control<QComboBox>("CmbFromMonth");
    from->setCurrentIndex(FindItemObject(from, std::int64_t(fromYear) * 32 + fromMonth));
    return form;
  }
  static int RowOf(const StringGrid& grid, std::uint32_t id) {
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Object(0, row) == id) return row;
    return -1;
  }

  SampleFolder sample{SampleAcrossTheEuro()};
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  PrinterSettings savedPrinter_;
};

}  // namespace

TEST_F(EmployerPaymentsTest, CreatedForTheCurrentMonthInEuro) {
  auto form = std::make_unique<TFEmployerInsurancePayments>(nullptr);
  auto* from = form->Control<QComboBox>("CmbFromMonth");
  auto* to = form->Control<QComboBox>("CmbToMonth");
  // January 2026 and the 99 months before it.
  ASSERT_EQ(from->count(), 100);
  EXPECT_EQ(ItemObject(from, 0), 2017 * 32 + 10);
  EXPECT_EQ(ItemObject(from, 99), 2026 * 32 + 1);
  EXPECT_EQ(from->currentIndex(), 99);
  EXPECT_EQ(to->currentIndex(), 99);
  EXPECT_EQ(Utf8(ControlText(to)), "Януари 2026 г.");
  EXPECT_FALSE(form->Control<QCheckBox>("ChkCurrency")->isChecked());
  EXPECT_EQ(form->Control<QLabel>("CurrencyPanel")->text(), "EUR");
  EXPECT_TRUE(form->Control<QCheckBox>("ChkShowDeleted")->isChecked());
  EXPECT_FALSE(form->Control<QCheckBox>("ChkShowDeleted")->isEnabled());
  EXPECT_FALSE(form->Control<QWidget>("BtnShow")->isVisibleTo(form.get()));
  // Computed before it is shown, sorted by the names.
  const StringGrid& grid = *form->Grid();
  EXPECT_GT(grid.RowCount(), 3);
  EXPECT_EQ(form->Sort().column, kEpName);
  for (int row = 2; row < grid.RowCount() - 1; ++row)
    EXPECT_LE(grid.Cell(kEpName, row - 1), grid.Cell(kEpName, row));
  EXPECT_EQ(Utf8(grid.Cell(kEpAll, 0)), "Всичко");
  form->show();
  const auto folder = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(
      form->grab().save(QString::fromStdString((folder / "employer-payments.png").string())));
}

// December 2025 in leva and January 2026 in euro, each brought into the
// chosen currency before they are added; the pair of employees 5 and 6 on
// the row of 5 alone; "ДЗПО пр." blank; the total row the sum of the
// employees.
TEST_F(EmployerPaymentsTest, TwoMonthsAcrossTheChangeoverInEitherCurrency) {
  auto form = Open();
  const StringGrid& grid = *form->Grid();
  for (const bool euro : {true, false}) {
    SCOPED_TRACE(euro);
    if (!euro) ClickControl(form.get(), "ChkCurrency");
    EXPECT_EQ(form->Control<QLabel>("CurrencyPanel")->text(), euro ? "EUR" : "BGN");
    InsuranceTotals grand{};
    int listed = 0;
    for (std::uint32_t id = 1; id <= 12; ++id) {
      SCOPED_TRACE(id);
      const int row = RowOf(grid, id);
      if (id == 6) {
        EXPECT_LT(row, 0);  // shown with employee 5
        continue;
      }
      ASSERT_GT(row, 0);
      ++listed;
      const InsuranceTotals expected = Expected(id, euro);
      AddTotals(grand, expected);
      double all = 0;
      for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(grid.Cell(kEpFirstAmount + slot, row), Shown(expected[std::size_t(slot)]))
            << slot;
        all += expected[std::size_t(slot)];
      }
      EXPECT_EQ(grid.Cell(kEpAll, row), Shown(all));
      EXPECT_NE(grid.Cell(kEpAll, row), "");
      EXPECT_EQ(grid.Cell(6, row), "");  // "ДЗПО пр."
      EXPECT_EQ(grid.Cell(kEpEmployeeNumber, row), StrPrintf("%05u", id));
    }
    // The month before the changeover is converted, not added as it is.
    const InsuranceTotals december = [&] {
      InsuranceTotals own{}, totals{};
      EXPECT_TRUE(
          ComputeEmployeeContributions(1, employer, 12, 2025, false, false, own, totals, true));
      return totals;
    }();
    const InsuranceTotals january = [&] {
      InsuranceTotals own{}, totals{};
      EXPECT_TRUE(
          ComputeEmployeeContributions(1, employer, 1, 2026, false, false, own, totals, true));
      return totals;
    }();
    const double pension =
        euro ? LevToEuro(december[0]) + january[0] : december[0] + EuroToLev(january[0]);
    EXPECT_EQ(grid.Cell(kEpFirstAmount, RowOf(grid, 1)), Shown(pension));
    EXPECT_NE(Shown(pension), Shown(december[0] + january[0]));

    ASSERT_EQ(grid.RowCount(), listed + 2);
    const int total = grid.RowCount() - 1;
    EXPECT_EQ(grid.Object(0, total), 0);
    EXPECT_EQ(grid.Cell(kEpName, total), "");
    for (int slot = 0; slot < 6; ++slot)
      EXPECT_EQ(grid.Cell(kEpFirstAmount + slot, total), Shown(grand[std::size_t(slot)])) << slot;
    EXPECT_EQ(grid.Cell(6, total), "");
  }
}

TEST_F(EmployerPaymentsTest, NamesCarryTheirMarks) {
  struct Case {
    std::uint32_t id;
    bool flagged;
    const char* suffix;
  } cases[] = {
      {1, false, ""},        {3, true, " (нап.)"},       {5, false, ""},  // the first of the pair
      {6, false, " (2 з.)"}, {6, true, " (2 з., нап.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ChangeStaff(c.id, [&](RecordBuffer& r) {
      r[0] = c.flagged ? std::uint8_t(r[0] | kRecordDeleted) : std::uint8_t(r[0] & ~kRecordDeleted);
    });
    EXPECT_EQ(Utf8(FormatEmployeeNameWithMarks(c.id)),
              Utf8(FormatPersonName(1, c.id, nullptr, 0)) + c.suffix);
  }

  // One out of the list is shown while he has amounts in the period.
  auto form = Open();
  const int row = RowOf(*form->Grid(), 3);
  ASSERT_GT(row, 0);
  EXPECT_TRUE(Utf8(form->Grid()->Cell(kEpName, row)).ends_with(" (нап.)"));
}

// Employees of insured kind 12 or 250 add nothing for the months of that
// kind; a single employee row gets no total row; a from month after the to
// month leaves the grid empty.
TEST_F(EmployerPaymentsTest, KindsWithoutInsuranceSingleRowsAndReversedPeriods) {
  // Employee 1 of kind 12 from January: only December counts for him.
  ChangeStaff(1, [](RecordBuffer& r) { SetFieldInt(r, kStaffFieldInsuredKind, 12, 4, r.size()); });
  // Employee 2 of kind 250 in January and alone at a new employer.
  RecordBuffer record{};
  record[1] = MakeRecordKey();
  TableNewRecordHeader(kTableEmployers, record);
  SetFieldText(record, kEmployerFieldName, "Втора фирма"_cp, record.size());
  ASSERT_TRUE(TableWriteRecord(kTableEmployers, record));
  const std::uint32_t second = GetRecordId(record);
  ChangeStaff(2, [&](RecordBuffer& r) {
    SetFieldInt(r, kStaffFieldInsuredKind, 250, 4, r.size());
    SetFieldInt(r, kStaffFieldEmployer, std::int32_t(second), 4, r.size());
  });
  auto form = Open();
  const StringGrid& grid = *form->Grid();
  const InsuranceTotals december = [&] {
    InsuranceTotals own{}, totals{};
    EXPECT_TRUE(
        ComputeEmployeeContributions(1, employer, 12, 2025, false, false, own, totals, true));
    ConvertTotalsForPeriod(totals, 12, 2025, true);
    return totals;
  }();
  ASSERT_GT(RowOf(grid, 1), 0);
  EXPECT_EQ(grid.Cell(kEpFirstAmount, RowOf(grid, 1)), Shown(december[0]));
  EXPECT_LT(RowOf(grid, 2), 0);

  // The second employer: employee 2 alone, with December only, no total.
  auto* employers = form->Control<QComboBox>("CmbEmployer");
  ASSERT_EQ(employers->count(), 2);
  employers->setCurrentIndex(FindItemObject(employers, second));
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Object(0, 1), 2);
  EXPECT_EQ(grid.Cell(0, 1), "1");
  EXPECT_NE(grid.Cell(kEpAll, 1), "");

  // Only January: his kind adds nothing, and the row goes.
  auto* from = form->Control<QComboBox>("CmbFromMonth");
  from->setCurrentIndex(from->count() - 1);
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Object(0, 1), 0);
  EXPECT_EQ(grid.Cell(kEpName, 1), "");

  // From January to December: nothing at all.
  auto* to = form->Control<QComboBox>("CmbToMonth");
  employers->setCurrentIndex(FindItemObject(employers, employer));
  to->setCurrentIndex(to->count() - 2);
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Object(0, 1), 0);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_FALSE(std::filesystem::exists(TFEmployerInsurancePayments::JobFile()));
}

TEST_F(EmployerPaymentsTest, TitleClicksSortTextAndNumbersWithTheTotalLast) {
  auto form = Open();
  StringGrid& grid = *form->Grid();
  grid.resize(1200, 800);
  const int total = grid.RowCount() - 1;
  const std::string all = grid.Cell(kEpAll, total);
  const auto click = [&](int col) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(col, 0).center());
  };
  click(kEpName);  // sorted by the names already: reversed
  EXPECT_TRUE(form->Sort().descending);
  for (int row = 2; row < total; ++row)
    EXPECT_GE(grid.Cell(kEpName, row - 1), grid.Cell(kEpName, row));
  click(kEpAll);
  EXPECT_FALSE(form->Sort().descending);
  for (int row = 2; row < total; ++row)
    EXPECT_LE(ShownAmount(grid, kEpAll, row - 1), ShownAmount(grid, kEpAll, row));
  for (int row = 1; row < total; ++row) EXPECT_EQ(grid.Cell(0, row), std::to_string(row));
  EXPECT_EQ(grid.Cell(kEpAll, total), all);
  EXPECT_EQ(grid.Object(0, total), 0);

  // The chosen employee stays chosen when the report is computed again.
  grid.SetRow(3);
  const std::int64_t chosen = grid.Object(0, 3);
  ClickControl(form.get(), "ChkIncludeCorrections");
  EXPECT_EQ(grid.Object(0, grid.Row()), chosen);
}

TEST_F(EmployerPaymentsTest, PrintingWritesReportStfAndExportOffersTheTable) {
  StartedPrograms programs{sample.path()};
  programs.WriteRecorder(PrintProgramPath());
  const std::filesystem::path job = TFEmployerInsurancePayments::JobFile();
  auto form = Open();
  const int rows = form->Grid()->RowCount() - 1;

  // A job that cannot be written is said, and the form stays.
  std::filesystem::create_directories(job);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(job, EISDIR)});
  EXPECT_TRUE(form->isVisible());
  std::filesystem::remove(job);

  presenter.Clear();
  ClickControl(form.get(), "BtnExport");
  const auto& shown = presenter.shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().form, "FExportTable");

  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n");
  EXPECT_EQ(form->result(), QDialog::Accepted);
  const std::string text = ReadFileText(job);
  const std::string expected =
      std::string(
          "Header:\r\nОсигурителни вноски\tДекември 2025 - Януари 2026 г.\r\n"
          "Titles:\r\nНомер\tИме, презиме, фамилия\tДОО\tУПФ\tДЗПО ун.\tДЗПО пр.\tЗО\t"
          "ФГВРС\tВсичко\r\n"_cp) +
      "Types:\r\nText\tText\tNumber\tNumber\tNumber\tNumber\tNumber\tNumber\tNumber\r\nData:\r\n";
  EXPECT_NE(text.find(expected), std::string::npos) << Utf8(text);
  const std::string data = text.substr(text.find("Data:\r\n") + 7);
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), rows);
  EXPECT_EQ(std::count(data.begin(), data.end(), '\t'), rows * 8);
}
