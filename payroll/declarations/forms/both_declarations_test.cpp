#include "payroll/declarations/forms/both_declarations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_compare.h"
#include "payroll/engine/money.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

std::string Shown(double amount) {
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string("-");
}

// The sample company of January 2026 with December 2025 closed and
// archived, every payslip calculated.  Employees 5 and 6 are the two records
// of one person.
class BothDeclarationsTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    employer = TableRecordIdAt(kTableEmployers, 0);
  }
  std::unique_ptr<TFBothDeclarations> Open(std::uint32_t employee) {
    auto form = std::make_unique<TFBothDeclarations>(nullptr, employer, employee);
    form->show();
    return form;
  }
  // The four columns the figures of the employee (or of the list) give.
  struct Expected {
    InsuranceTotals employee{}, employer{}, all{}, declaration1{};
  };
  static Expected Of(std::uint32_t id, std::uint32_t employerFilter, int month, int year) {
    Expected e;
    ComputeDeclaration6Totals(id, employerFilter, month, year, false, false, e.employee,
                              e.employer);
    e.declaration1 = ComputeDeclaration1Totals(id, month, year);
    return e;
  }
  static void Finish(Expected& e, int month, int year, bool euro) {
    for (InsuranceTotals* t : {&e.employee, &e.employer, &e.declaration1})
      ConvertTotalsForPeriod(*t, month, year, euro);
    e.all = e.employee;
    AddTotals(e.all, e.employer);
  }
  static void ExpectGrid(const StringGrid& grid, const Expected& e) {
    const InsuranceTotals* columns[4] = {&e.employee, &e.employer, &e.all, &e.declaration1};
    for (int n = 0; n < 4; ++n)
      for (int row = 1; row <= 7; ++row)
        EXPECT_EQ(grid.Cell(2 + n, row), Shown((*columns[n])[std::size_t(row - 1)]))
            << "column " << 2 + n << ", row " << row;
  }

  SampleFolder sample{SampleAcrossTheEuro()};
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(BothDeclarationsTest, TheChosenEmployeeAndTheWholeList) {
  auto form = Open(1);
  EXPECT_EQ(form->ChosenEmployee(), 1u);
  Expected one = Of(1, 0, 1, 2026);
  ASSERT_GE(one.employer[0], 0.01);
  ASSERT_GE(one.declaration1[0], 0.01);
  Finish(one, 1, 2026, true);
  const StringGrid& grid = *form->EmployeeGrid();
  ExpectGrid(grid, one);
  EXPECT_EQ(grid.Cell(1, 4), "ДЗПО професионален"_cp.view());
  for (int col = 2; col <= 5; ++col) EXPECT_EQ(grid.Cell(col, 4), "-") << col;
  EXPECT_EQ(grid.Cell(3, 7), "-");  // the employer pays no tax
  EXPECT_EQ(grid.Cell(4, 7), grid.Cell(2, 7));
  // The sums leave the tax out.
  double sum = 0;
  for (int row = 1; row <= 6; ++row) sum += ParseDouble(grid.Cell(4, row)).value_or(0);
  EXPECT_EQ(ControlTextOf(form.get(), "LblAllSums"), Shown(sum));

  // The lower grid: every employee of the list.
  Expected all;
  auto* staff = form->Control<QComboBox>("CmbStaff");
  ASSERT_GT(staff->count(), 2);
  for (int n = 0; n < staff->count(); ++n) {
    const Expected e = Of(std::uint32_t(ItemObject(staff, n)), employer, 1, 2026);
    AddTotals(all.employee, e.employee);
    AddTotals(all.employer, e.employer);
    AddTotals(all.declaration1, e.declaration1);
  }
  Finish(all, 1, 2026, true);
  ExpectGrid(*form->GridDoc6(), all);
}

// The pair counts once, on the record with the smaller RecordId, on both
// sides; the list leaves the second record out.
TEST_F(BothDeclarationsTest, ALinkedPairCountsOnce) {
  InsuranceTotals employee{}, employerTotals{};
  ComputeDeclaration6Totals(6, 0, 1, 2026, false, false, employee, employerTotals);
  EXPECT_EQ(employee, InsuranceTotals{});
  EXPECT_EQ(employerTotals, InsuranceTotals{});
  EXPECT_EQ(ComputeDeclaration1Totals(6, 1, 2026), InsuranceTotals{});
  ComputeDeclaration6Totals(5, 0, 1, 2026, false, false, employee, employerTotals);
  EXPECT_GT(employerTotals[0], 0);
  EXPECT_GT(ComputeDeclaration1Totals(5, 1, 2026)[0], 0);
  // Closed months too.
  ComputeDeclaration6Totals(6, 0, 12, 2025, false, false, employee, employerTotals);
  EXPECT_EQ(employerTotals, InsuranceTotals{});

  auto form = Open(6);
  auto* staff = form->Control<QComboBox>("CmbStaff");
  EXPECT_LT(FindItemObject(staff, 6), 0);
  EXPECT_GE(FindItemObject(staff, 5), 0);
}

TEST_F(BothDeclarationsTest, MonthAndCurrency) {
  auto form = Open(2);
  ASSERT_EQ(form->ChosenEmployee(), 2u);
  // Leva for the euro month.
  ClickControl(form.get(), "ChkCurrency");
  EXPECT_EQ(ControlTextOf(form.get(), "CurrencyPanel"), "BGN");
  Expected leva = Of(2, 0, 1, 2026);
  Finish(leva, 1, 2026, false);
  ExpectGrid(*form->EmployeeGrid(), leva);
  // December 2025 from its archives, in leva as it was paid.
  auto* month = form->Control<QComboBox>("CmbMonth");
  month->setCurrentIndex(FindItemObject(month, 2025 * 32 + 12));
  emit month->activated(month->currentIndex());
  Expected december = Of(2, 0, 12, 2025);
  ASSERT_GE(december.employer[0], 0.01);
  Finish(december, 12, 2025, false);
  ExpectGrid(*form->EmployeeGrid(), december);
}

namespace {

// The sample company as it is written, every payslip calculated: for every
// employee and for the whole list, the contributions and the tax of
// declaration 6 are those declaration 1 gives, in a month of 2025 and in
// one of 2026.  Two differences are the declarations' own: declaration 1
// takes the state-insurance funds at their summed rate where declaration 6
// rounds each fund by itself (a stotinka at most, for each employee), and
// its guarantee fund is on the gross pay, which is the insurable income only
// without employer-paid sickness and below the maximum.
class SampleDeclarationsAgreeTest : public ::testing::TestWithParam<std::pair<int, int>>,
                                    public WithQtApplication {
 protected:
  static double Cell(const StringGrid& grid, int col, int row) {
    return ParseDouble(grid.Cell(col, row)).value_or(0);
  }
  // Rows 1 (state insurance) to 7 (the tax); the guarantee fund row only
  // when asked; the state insurance within the stotinkas of the employees.
  static void ExpectAgree(const StringGrid& grid, const std::string& what, int employees,
                          bool guaranteeFund) {
    EXPECT_NEAR(Cell(grid, 4, 1), Cell(grid, 5, 1), 0.01 * employees + 0.001) << what;
    for (int row = 2; row <= 7; ++row) {
      if (row == 6 && !guaranteeFund) continue;
      EXPECT_EQ(grid.Cell(4, row), grid.Cell(5, row)) << what << ", row " << row;
    }
  }
  // Whether the employee's guarantee fund is on the same base in both.
  static bool SameGuaranteeBase(std::uint32_t id, int month, int year) {
    if (TableGetFieldInt(kTableStaff, id, kStaffFieldLinkedRecord, 4) != 0) return false;
    Declaration1Record record;
    GetOrBuildDeclarationRecord(id, month, year, record);
    return MoneyToCents(DeclarationAmount(record, decl::kGrossPay)) ==
           MoneyToCents(DeclarationAmount(record, decl::kInsurableIncome));
  }

  SampleFolder sample{SampleOfMonth(GetParam().first, GetParam().second)};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

INSTANTIATE_TEST_SUITE_P(Months, SampleDeclarationsAgreeTest,
                         ::testing::Values(std::pair{3, 2025}, std::pair{2, 2026}),
                         [](const auto& info) {
                           return "m" + std::to_string(info.param.first) + "_" +
                                  std::to_string(info.param.second);
                         });

TEST_P(SampleDeclarationsAgreeTest, DeclarationsOneAndSixShowNoDifference) {
  ASSERT_TRUE(sample.ok());
  sample.RecalcAll();
  const auto [month, year] = GetParam();
  const std::uint32_t employer = TableRecordIdAt(kTableEmployers, 0);
  TFBothDeclarations form(nullptr, employer, 1);
  form.show();
  auto* staff = form.Control<QComboBox>("CmbStaff");
  ASSERT_GT(staff->count(), 2);
  int sameGuaranteeBase = 0;
  for (int n = 0; n < staff->count(); ++n) {
    const auto id = std::uint32_t(ItemObject(staff, n));
    if (id == 0) continue;
    TFBothDeclarations one(nullptr, employer, id);
    one.show();
    ASSERT_EQ(one.ChosenEmployee(), id);
    const StringGrid& grid = *one.EmployeeGrid();
    // The employer's part is there: the funds carry the sample's rates.
    for (int row : {1, 3, 5, 6}) EXPECT_NE(grid.Cell(3, row), "-") << id << ", row " << row;
    const bool same = SameGuaranteeBase(id, month, year);
    sameGuaranteeBase += same ? 1 : 0;
    ExpectAgree(grid, "employee " + std::to_string(id), 1, same);
  }
  EXPECT_GE(sameGuaranteeBase, 6);
  ExpectAgree(*form.GridDoc6(), "the list", staff->count(), false);
}

}  // namespace
