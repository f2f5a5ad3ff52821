// The recapitulation of the sample company.
#include <gtest/gtest.h>

#include <map>

#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/recalc.h"
#include "payroll/reports/recap/contribution_rows.h"
#include "payroll/reports/recap/recap_rows.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/table_registry.h"

namespace {

// A valid personal number of a birth date in the 20th century.
std::string PersonalNumber(int day, int month, int year) {
  // Year, month and day take two digits each, followed by a fixed 123. The month is written
  // without an offset, which marks a birth in the 1900s.
  std::string digits = StrPrintf("%02d%02d%02d123", year % 100, month, day);
  static constexpr std::array<int, 9> kWeights = {2, 4, 8, 5, 10, 9, 7, 3, 6};
  int sum = 0;
  for (std::size_t i = 0; i < kWeights.size(); ++i) sum += (digits[i] - '0') * kWeights[i];
  // The check digit is the weighted sum modulo 11, with 10 written as 0. For 31.12.1959 the digits
  // 591231123 give 134, and 134 mod 11 = 2.
  return digits + char('0' + (sum % 11) % 10);
}

// Returns the RecordId by which the staff records then refer to the division or position. The
// write is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::uint32_t AddNamedRecord(TableId table, std::string_view name) {
  RecordBuffer record{};
  record[1] = MakeRecordKey();
  TableNewRecordHeader(table, record);
  SetFieldText(record, FieldTag{2}, name, record.size());
  EXPECT_TRUE(TableWriteRecord(table, record));
  return GetRecordId(record);
}

// Reads the whole record, lets the caller alter its fields and writes it back, so the other fields
// survive. A failed ASSERT ends only this helper; the calling test goes on.
template <typename Change>
void ChangeRecord(TableId table, std::uint32_t id, Change change) {
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(table, id, record));
  change(RecordSpan(record));
  ASSERT_TRUE(TableWriteRecord(table, record));
}

// The column of a title, -1 when there is none.
int ColumnOf(const RecapTable& t, std::string_view title) {
  for (std::size_t c = 0; c < t.Columns().size(); ++c)
    if (t.Columns()[c].title == title) return int(c);
  return -1;
}

// Column 0 holds the labels, so the amounts of column c lie in slot c - 1. An item without a row,
// or a column that was not found (-1), reads as 0, so an expected 0 does not prove that the row
// exists.
double ItemAmount(const RecapTable& t, std::uint32_t code, int column) {
  const int row = t.FindRow(kRecapItemSection, kRecapItem, std::int32_t(code));
  return row < 0 || column < 1 ? 0 : t.Amount(row, column - 1);
}

// The employer's state-insurance contributions of the sample on an insurable
// income: the pension fund, general illness and maternity, unemployment, and
// work accidents, each rounded by itself.
double EmployerStateInsurance(double insurable) {
  // For 1929.60 the parts are 161.70, 40.52, 11.58 and 7.72, together 221.52. Rounding only the
  // sum could differ by a stotinka, which the exact comparisons below would notice.
  double sum = 0;
  for (const double rate : {0.0838, 0.021, 0.006, 0.004}) sum += RoundMoney(insurable * rate);
  return sum;
}

// Gives every test a fresh sample company of twelve employees whose current month is March 2025,
// with two closed months behind it. Divisions, positions and rates are written first and the
// payslips recalculated last, so the stored payslips already reflect them. Tests that change staff
// or payslips afterwards do not recalculate, and the recapitulation reads what they stored.
class RecapSampleTest : public ::testing::Test {
 protected:
  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.employees = 12;
    options.month = 3;
    options.year = 2025;
    options.closedMonths = 2;
    return options;
  }

  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    // Two divisions and two positions; employees 1 and 2 in the first
    // division, 3 in the second, the rest in none.  The employer's rates of
    // the pension and the health fund.
    const std::uint32_t office = AddNamedRecord(kTableDivisions, "Офис"_cp);
    const std::uint32_t shop = AddNamedRecord(kTableDivisions, "Цех"_cp);
    AddNamedRecord(kTableDivisions, "Склад"_cp);  // nobody's: its column goes
    const std::uint32_t clerk = AddNamedRecord(kTablePositions, "Счетоводител"_cp);
    divisions = {office, shop};
    for (std::uint32_t id = 1; id <= 12; ++id) {
      ChangeRecord(kTableStaff, id, [&](RecordSpan r) {
        if (id <= 2) SetFieldInt(r, FieldTag{300}, std::int32_t(office), 4, r.size());
        if (id == 3) SetFieldInt(r, FieldTag{300}, std::int32_t(shop), 4, r.size());
        // The odd RecordIds are the clerks; the even ones have no position and fall under the
        // others.
        if (id % 2 == 1) SetFieldInt(r, FieldTag{200}, std::int32_t(clerk), 4, r.size());
      });
      // The rates are stored as text in percent; the fund tables find them again as the row keys
      // 8380 and 4800.
      ChangeRecord(kTablePayrollData, id, [](RecordSpan r) {
        SetFieldText(r, FieldTag{14507}, "8.38", r.size());
        SetFieldText(r, FieldTag{14510}, "4.8", r.size());
      });
    }
    folder.RecalcAll();
  }

  SampleFolder folder{Options()};
  // The RecordIds of the two divisions in use, the office first and then the shop.
  std::vector<std::uint32_t> divisions;
};

// Employees 1 (plain salary of 2000.00) and 2 (1800.00 and 12 years of
// seniority at 0.6 %: 129.60) make the first division.
TEST_F(RecapSampleTest, DivisionsAgainstHandWorkedFigures) {
  RecapTable t;
  ASSERT_TRUE(t.BuildRecap(3, 0, 0, 3, 2025, false, {}));
  // Columns are looked up by title because empty ones are dropped after the rows are filled. What
  // remains is the label, the total, the two divisions and the others.
  const int office = ColumnOf(t, "Офис"_cp), shop = ColumnOf(t, "Цех"_cp),
            other = ColumnOf(t, "Други"_cp);
  ASSERT_EQ(office, 2);
  ASSERT_EQ(shop, 3);
  ASSERT_EQ(other, 4);
  EXPECT_EQ(ColumnOf(t, "Склад"_cp), -1);
  EXPECT_EQ(t.Stride(), kRecapRowHeaderSize + 4 * 8);
  EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(0)), "Рекапитулация за Март 2025 г. (BGN)");

  const double gross1 = 2000.00, gross2 = 1800.00 + 129.60;
  struct Case {
    std::uint32_t code;
    double office;
  };
  const std::vector<Case> cases = {
      {10000, 3800.00},
      {10005, 129.60},
      // 6.58 % of each gross, rounded per payslip: 131.60 + 126.97.
      {14100, 131.60 + 126.97},
      // 3.20 %: 64.00 + 61.75.
      {14115, 64.00 + 61.75},
  };
  for (const Case& c : cases) EXPECT_NEAR(ItemAmount(t, c.code, office), c.office, 1e-6) << c.code;

  // Every amount row: the total is the sum of the group slots.
  for (int i = 0; i < t.RowCount(); ++i) {
    if (t.RowKind(i) != kRecapAmounts) continue;
    double groups = 0;
    // Slot 0 is the total itself, so the sum starts at slot 1.
    for (int slot = 1; slot < t.SlotCount(); ++slot) groups += t.Amount(i, slot);
    EXPECT_NEAR(t.Amount(i, 0), groups, 1e-6) << cp1251::ToUtf8(t.RowLabel(i));
  }

  // The pension fund of the office: the two insurable incomes at 8.38 %.
  const int base = t.FindRow(2, kRecapFundBase, 8380);
  // The row index is used in the checks that follow, so the test must stop here if the block is
  // missing.
  ASSERT_GE(base, 0);
  EXPECT_NEAR(t.Amount(base, office - 1), gross1 + gross2, 1e-6);
  // The contribution is worked on the summed base and stays unrounded: 3929.60 x 8.38 % =
  // 329.30048, where rounding per employee would give 329.30.
  EXPECT_NEAR(t.Amount(t.FindRow(2, kRecapFundContribution, 8380), office - 1),
              (gross1 + gross2) * 0.0838, 1e-6);
  EXPECT_EQ(t.FindRow(2, kRecapFundCorrection, 8380), -1);  // no corrections: no row
  EXPECT_NEAR(t.Amount(t.FindRow(12, kRecapFundBase, 4800), office - 1), gross1 + gross2, 1e-6);
  EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(base)), "Обл. за ФП с 8.38 %");  // funds 4 and 10 too

  // The totals of the items.
  const int accruals = t.FindRow(kRecapItemSection, kRecapAccruals);
  const int deductions = t.FindRow(kRecapItemSection, kRecapDeductions);
  const int net = t.FindRow(kRecapItemSection, kRecapNet);
  // The indices also show the order of the totals: accruals, then deductions, then the net amount.
  ASSERT_TRUE(accruals >= 0 && deductions > accruals && net > deductions);
  double payslipAccruals = 0, payslipDeductions = 0;
  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord p;
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, p));
    payslipAccruals += p.totalAccruals;
    payslipDeductions += p.totalDeductions;
  }
  EXPECT_NEAR(t.Amount(accruals, 0), payslipAccruals, 1e-6);
  EXPECT_NEAR(t.Amount(net, 0), payslipAccruals - payslipDeductions, 1e-6);
  EXPECT_EQ(t.FindRow(kRecapItemSection, kRecapOwed), -1);  // nobody owes
}

TEST_F(RecapSampleTest, ArchivesOfTwoGroupingsByteForByte) {
  RecapTable t;
  ASSERT_TRUE(t.BuildRecap(3, 0, 0, 3, 2025, false, {}));
  const auto divisionsFile = folder.path() / "Archives" / "R03_25_3.bin";
  // Read before the second grouping is built, so the later comparison shows that building by
  // positions leaves the divisions' file as it was.
  const std::string byDivisions = ReadFileText(divisionsFile);
  RecapTable u;
  ASSERT_TRUE(u.BuildRecap(4, 0, 0, 3, 2025, false, {}));
  const std::string byPositions = ReadFileText(folder.path() / "Archives" / "R03_25_4.bin");
  EXPECT_EQ(ReadFileText(divisionsFile), byDivisions);  // still beside it

  // Both files are held against the table still in memory: the header fields at their fixed
  // offsets, then the rows byte for byte. A change of the row layout or of the header shows up
  // here.
  for (const auto& [table, kind, bytes] :
       {std::tuple<const RecapTable*, int, std::string>{&t, 3, byDivisions},
        {&u, 4, byPositions}}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(bytes.size(), 128 + table->RowBytes().size());
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(ReadU32(b), 566374u);
    EXPECT_EQ(ReadU16(b + 4), 20);
    EXPECT_EQ(ReadU16(b + 6), 128);
    EXPECT_EQ(ReadU16(b + 8), table->Stride());
    EXPECT_EQ(ReadU32(b + 10), std::uint32_t(table->RowCount()));
    // The label column is counted too, so this is one more than the slots: 5 columns for the 4
    // slots of the divisions.
    EXPECT_EQ(ReadU16(b + 14), table->Columns().size());
    EXPECT_EQ(b[16], kind);
    EXPECT_EQ(b[17], 3);
    EXPECT_EQ(ReadU16(b + 18), 2025);
    // The rest of the 128-byte header must be zero, not left over memory.
    EXPECT_TRUE(std::all_of(b + 20, b + 128, [](std::uint8_t x) { return x == 0; }));
    EXPECT_TRUE(std::equal(b + 128, b + bytes.size(), table->RowBytes().begin()));
  }
  // Positions: the clerks and the others; empty columns dropped first.
  EXPECT_EQ(u.Columns().size(), 4u);
  // The total, the clerks and the others make three slots.
  EXPECT_EQ(u.Stride(), kRecapRowHeaderSize + 3 * 8);
  EXPECT_EQ(t.Stride(), kRecapRowHeaderSize + 4 * 8);
}

TEST_F(RecapSampleTest, AgeGroupsByBirthDate) {
  struct Case {
    std::uint32_t id;
    std::string foreigner, birthDate, egn;
    int group;  // 0 left out
  };
  // The first two cases lie on either side of the boundary day. A foreigner goes by the birth date
  // field, whatever the case of the flag's first letter, and a malformed date is not made up for
  // by a valid personal number. For 5912310000 the weighted sum is 103, which asks for a check
  // digit of 4, not 0.
  const std::vector<Case> cases = {
      {1, "", "", PersonalNumber(31, 12, 1959), 1},
      {2, "", "", PersonalNumber(1, 1, 1960), 2},
      {3, "Да"_cp, "01.1.1950", PersonalNumber(1, 1, 1940), 0},  // 9 characters
      {6, "да"_cp, "15.06.1955", "", 1},
      {7, "", "", "5912310000", 0},  // not a valid personal number
  };
  for (const Case& c : cases)
    ChangeRecord(kTableStaff, c.id, [&](RecordSpan r) {
      SetFieldText(r, FieldTag{140}, c.foreigner, r.size());
      SetFieldText(r, FieldTag{320}, c.birthDate, r.size());
      SetFieldText(r, FieldTag{150}, c.egn, r.size());
    });
  for (const Case& c : cases) {
    RecordBuffer staff{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, c.id, staff));
    EXPECT_EQ(RecapAgeGroup(staff), c.group) << c.id;
  }
  RecapTable t;
  // The payslips are not recalculated after the staff changes; only the grouping of the employees
  // differs.
  ASSERT_TRUE(t.BuildRecap(1, 0, 0, 3, 2025, false, {}));
  const int before = ColumnOf(t, "Преди 60 г."_cp), after = ColumnOf(t, "След 60 г."_cp);
  ASSERT_EQ(before, 2);
  ASSERT_EQ(after, 3);
  // 73 + 3 x 8: the total and the two age groups. There is no column of others, so employees
  // without a valid birth date are missing from the total as well.
  EXPECT_EQ(t.Stride(), 97u);
  double salaries = 0;  // every employee's 10000 but 3's and 7's
  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord p;
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, p));
    for (int i = 0; i < p.accrualCount; ++i)
      if (p.accrualCodes[std::size_t(i)] == 10000 && id != 3 && id != 7)
        salaries += p.accrualAmounts[std::size_t(i)];
  }
  PayrollRecord six;
  ASSERT_TRUE(SampleFolder::StoredPayslip(6, six));
  EXPECT_NEAR(ItemAmount(t, 10000, 1), salaries, 1e-6);
  // Employee 1 with 2000.00 and employee 6 are the two born before 1960.
  EXPECT_NEAR(ItemAmount(t, 10000, before), 2000.00 + six.accrualAmounts[0], 1e-6);
  EXPECT_NEAR(ItemAmount(t, 10000, after), salaries - 2000.00 - six.accrualAmounts[0], 1e-6);
}

TEST_F(RecapSampleTest, AmountsOwedOfANegativeNet) {
  PayrollRecord p;
  p.employeeId = 3;
  EXPECT_TRUE(AddAccrualItem(10000, 0, 100.00, p));
  EXPECT_TRUE(AddDeductionItem(14002, 0, 112.34, p));
  // The totals are set by hand to match the two items; the net amount is then 100.00 - 112.34 =
  // -12.34.
  p.totalAccruals = 100.00;
  p.totalDeductions = 112.34;
  RecordBuffer record{};
  // The stored record is read first, so that the new payslip is packed into an existing record and
  // keeps its RecordId.
  ASSERT_TRUE(TableReadRecord(kTablePayslips, 3, record));
  PackPayroll(p, record);
  ASSERT_TRUE(TableWriteRecord(kTablePayslips, record));

  RecapTable t;
  ASSERT_TRUE(t.BuildRecap(3, 0, 0, 3, 2025, false, {}));
  const int owed = t.FindRow(kRecapItemSection, kRecapOwed);
  ASSERT_GE(owed, 0);
  // The amount owed keeps the minus sign of the net. It shows in the total and in the shop's
  // column, employee 3's division.
  EXPECT_NEAR(t.Amount(owed, 0), -12.34, 1e-9);
  EXPECT_NEAR(t.Amount(owed, ColumnOf(t, "Цех"_cp) - 1), -12.34, 1e-9);
  EXPECT_EQ(t.RowKind(owed - 1), kRecapRule);
  // The total is the first cell after the label in the export.
  EXPECT_NE(t.RecapExportText().find(std::string("Дължими суми"_cp) + "\t-12.34"),
            std::string::npos);
}

TEST_F(RecapSampleTest, CheckedDivisionsAndTheirNames) {
  RecapTable t;
  // The office stands behind the 0 and must therefore be ignored, although it is a valid RecordId.
  const std::vector<std::uint32_t> checked = {divisions[1], 0, divisions[0]};  // 0 ends the list
  ASSERT_TRUE(t.BuildRecap(3, 0, 0, 3, 2025, false, checked));
  // Row 2 of the header names the checked divisions that were taken.
  EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(2)), "Цех");
  // Only employee 3 is taken: the other columns are empty and go.
  ASSERT_EQ(t.Columns().size(), 3u);
  EXPECT_EQ(t.Columns()[2].title, "Цех"_cp.view());
  PayrollRecord three;
  ASSERT_TRUE(SampleFolder::StoredPayslip(3, three));
  EXPECT_NEAR(ItemAmount(t, 10000, 1), three.accrualAmounts[0], 1e-6);
  EXPECT_NEAR(t.Amount(t.FindRow(kRecapItemSection, kRecapAccruals), 0), three.totalAccruals, 1e-6);
}

TEST_F(RecapSampleTest, AClosedMonthBesideARecalculationLeavesTheKindsAlone) {
  // The current name of the salary item differs from the closed month's.
  ChangeRecord(kTablePaymentKinds, 10000,
               [](RecordSpan r) { SetFieldText(r, FieldTag{7}, "Заплата сега"_cp, r.size()); });
  // The file and the catalogue are noted before the recapitulations, so that both can be compared
  // with their later state.
  const std::string payments = ReadFileText(folder.path() / "Payments.dat");
  const std::vector<PaymentKind> catalogue(PaymentKinds().begin(), PaymentKinds().end());

  // Both recapitulations of February are built while the recalculation thread is at work on the
  // current month. The pass is restarted before each one so that the second does not simply meet
  // an idle thread.
  StartRecalcThread();
  RestartRecalcPass();
  RecapTable t;
  ASSERT_TRUE(t.BuildRecap(2, 0, 0, 2, 2025, false, {}));
  RestartRecalcPass();
  RecapTable u;
  ASSERT_TRUE(u.BuildRecap(3, 0, 0, 2, 2025, false, {}));
  // The thread must be idle and stopped before the comparisons, or it could still be using the
  // catalogue while it is read here.
  WaitRecalcIdle();
  StopRecalcThread();

  EXPECT_EQ(ReadFileText(folder.path() / "Payments.dat"), payments);
  EXPECT_EQ(std::vector<PaymentKind>(PaymentKinds().begin(), PaymentKinds().end()), catalogue);
  EXPECT_FALSE(ArchivedPaymentKindsActive());
  EXPECT_TRUE(FileExists(folder.path() / "Archives" / "R02_25_2.bin"));

  // The closed month's payslips: each a whole month of salary.
  double salaries = 0;
  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord p;
    // Employees without a payslip in February are passed over, as the recapitulation has nothing
    // to add for them.
    if (ReadArchivedPayroll(id, 2, 2025, p)) salaries += p.accrualAmounts[0];
  }
  // Guards the comparison below: without any archived payslip, 0 would equal 0 and prove nothing.
  EXPECT_GT(salaries, 0);
  const int row = t.FindRow(kRecapItemSection, kRecapItem, 10000);
  ASSERT_GE(row, 0);
  EXPECT_NEAR(t.Amount(row, 0), salaries, 1e-6);
  // The amounts are those of the closed month, but the label carries the name written into the
  // current table above.
  EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(row)), "Заплата сега");
}

TEST_F(RecapSampleTest, InvalidMonthOrMissingArchiveLeavesNoRows) {
  RecapTable t;
  // Month 13 is refused as such, while June 2024 is a valid month without the data to build from.
  // Both must return false and leave the table empty.
  EXPECT_FALSE(t.BuildRecap(3, 0, 0, 13, 2025, false, {}));
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_FALSE(t.BuildRecap(3, 0, 0, 6, 2024, false, {}));  // no staff archive
  EXPECT_EQ(t.RowCount(), 0);
}

TEST_F(RecapSampleTest, MonthContributionsOfTheSampleCompany) {
  InsuranceTotals totals{};
  ComputeMonthContributions(totals, 0, 3, 2025, false);
  // The employer's ДОО part of the state-insurance funds and the health fund
  // over every insurable income, capped per employee (and pair) and rounded.
  double pension = 0, health = 0, employee = 0;
  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord p;
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, p));
    pension += EmployerStateInsurance(p.insurableIncome);
    health += RoundMoney(p.insurableIncome * 0.048);
    for (int i = 0; i < p.deductionCount; ++i)
      if (const auto c = p.deductionCodes[std::size_t(i)];
          c == 14100 || c == 14105 || c == 14110 || c == 14125)
        employee += p.deductionAmounts[std::size_t(i)];
  }
  // The tolerance lets one stotinka pass, since the order of adding and rounding may differ from
  // the sum made here.
  EXPECT_NEAR(totals[0], RoundMoney(pension + employee), 0.011);
  EXPECT_GT(totals[4], health);  // the employee's health deductions besides
  EXPECT_DOUBLE_EQ(totals[7], totals[6]);

  // The totals start at 1 so that a call that left them untouched would fail; they must come back
  // as 0.
  InsuranceTotals flagged{1, 1, 1, 1, 1, 1, 1, 1, 1};
  ComputeFlaggedFundContributions(flagged, 0);
  EXPECT_EQ(flagged, InsuranceTotals{});
}

}  // namespace

namespace {

TEST_F(RecapSampleTest, ClosedMonthAndEmployeeContributions) {
  // The closed month: its payslips' own deductions and the employer's
  // contributions at the archived rates.
  InsuranceTotals month{};
  // Uses the archived payslips of February, so the expected figures are summed from the same
  // archive, employee by employee.
  ComputeContributionsForMonth(month, 0, 2, 2025, false, false);
  double pension = 0, tax = 0;
  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord p;
    if (!ReadArchivedPayroll(id, 2, 2025, p)) continue;
    pension += EmployerStateInsurance(p.insurableIncome);
    for (int i = 0; i < p.deductionCount; ++i) {
      const auto code = p.deductionCodes[std::size_t(i)];
      if (code == 14100 || code == 14105 || code == 14110 || code == 14125)
        pension += p.deductionAmounts[std::size_t(i)];
      if (code == kIncomeTaxCode) tax += p.deductionAmounts[std::size_t(i)];
    }
  }
  EXPECT_NEAR(month[0], RoundMoney(pension), 1e-6);
  EXPECT_NEAR(month[6], RoundMoney(tax), 1e-6);

  // Employee 5 holds a second contract, record 6: reported together with
  // the main record, and not on its own.
  InsuranceTotals employee{}, employer{}, alone{}, aloneEmployer{};
  // With true as the last argument, linked contracts are reported as one: record 5 succeeds with
  // both incomes, and record 6 returns false so that it is not counted twice.
  ASSERT_TRUE(ComputeEmployeeContributions(5, 0, 3, 2025, false, false, employee, employer, true));
  EXPECT_FALSE(
      ComputeEmployeeContributions(6, 0, 3, 2025, false, false, alone, aloneEmployer, true));
  PayrollRecord five, six;
  ASSERT_TRUE(SampleFolder::StoredPayslip(5, five));
  ASSERT_TRUE(SampleFolder::StoredPayslip(6, six));
  // Both insurable incomes enter the employer's total, each with its own rounded contributions.
  EXPECT_NEAR(employer[0],
              RoundMoney(EmployerStateInsurance(five.insurableIncome) +
                         EmployerStateInsurance(six.insurableIncome)),
              0.011);
  // With false the second contract is worked out by itself, so only its own income counts.
  ASSERT_TRUE(
      ComputeEmployeeContributions(6, 0, 3, 2025, false, false, alone, aloneEmployer, false));
  EXPECT_NEAR(aloneEmployer[0], RoundMoney(EmployerStateInsurance(six.insurableIncome)), 1e-6);
}

}  // namespace

namespace {

TEST_F(RecapSampleTest, WithoutDivisionsOnlyTheOthersColumnRemains) {
  // Takes employees 1 to 3 out of their divisions, which empties every division column.
  for (std::uint32_t id = 1; id <= 3; ++id)
    ChangeRecord(kTableStaff, id,
                 [](RecordSpan r) { SetFieldInt(r, FieldTag{300}, 0, 4, r.size()); });
  RecapTable t;
  ASSERT_TRUE(t.BuildRecap(3, 0, 0, 3, 2025, false, {}));
  ASSERT_EQ(t.Columns().size(), 3u);
  EXPECT_EQ(t.Columns()[0].title, "Перо"_cp.view());
  EXPECT_EQ(t.Columns()[1].title, "Всичко"_cp.view());
  EXPECT_EQ(t.Columns()[2].title, "Други"_cp.view());
  // Exact equality holds because each amount is added to the total and to the others in the same
  // order.
  for (int i = 0; i < t.RowCount(); ++i) EXPECT_EQ(t.Amount(i, 0), t.Amount(i, 1)) << i;

  // Without a grouping the second slot repeats the total, in the export too.
  RecapTable plain;
  ASSERT_TRUE(plain.BuildRecap(0, 0, 0, 3, 2025, false, {}));
  // Two columns stand over two slots here, while a grouped table has one column more than slots.
  // The export goes by the slots and so prints the amount twice.
  EXPECT_EQ(plain.Columns().size(), 2u);
  EXPECT_EQ(plain.SlotCount(), 2);
  const int salary = plain.FindRow(kRecapItemSection, kRecapItem, 10000);
  EXPECT_EQ(plain.Amount(salary, 0), plain.Amount(salary, 1));
  const std::string amount = StrPrintf("%.2f", plain.Amount(salary, 0));
  EXPECT_NE(plain.RecapExportText().find("\t" + amount + "\t" + amount + "\r\n"),
            std::string::npos);
}

TEST_F(RecapSampleTest, CorrectedPayslipsOfAClosedMonth) {
  PayrollRecord corrected;
  // February's archived payslip is the starting point: it is altered in memory and stored as the
  // corrected one, while the archived one stays as it is for the plain recapitulation.
  ASSERT_TRUE(ReadArchivedPayroll(1, 2, 2025, corrected));
  const double salary = corrected.accrualAmounts[0];
  corrected.accrualAmounts[0] += 100;
  EXPECT_TRUE(AddAccrualItem(10300, 0, 55.55, corrected));  // a generated correction item
  PackedPayroll packed;
  PackPayrollItems(packed, corrected);
  ASSERT_TRUE(WriteCorrectedPayroll(1, 2, 2025, packed));

  RecapTable plain, fixed;
  ASSERT_TRUE(plain.BuildRecap(3, 0, 0, 2, 2025, false, {}));
  ASSERT_TRUE(fixed.BuildRecap(3, 0, 0, 2, 2025, true, {}));
  const auto amount = [](const RecapTable& t, std::uint32_t code) {
    const int row = t.FindRow(kRecapItemSection, kRecapItem, std::int32_t(code));
    return row < 0 ? 0.0 : t.Amount(row, 0);
  };
  EXPECT_NEAR(amount(fixed, 10000) - amount(plain, 10000), 100, 1e-6);
  // The whole recapitulation includes the generated item; the single column further down leaves
  // the same item out.
  EXPECT_NEAR(amount(fixed, 10300), 55.55, 1e-6);
  EXPECT_EQ(cp1251::ToUtf8(fixed.RowLabel(0)),
            "Рекапитулация за Февруари 2025 г. (коригирани фишове) (BGN)");

  // One employee's payslip into a column: the corrected one without its
  // generated items, in euro.
  RecapTable column;
  ASSERT_TRUE(column.BeginRecapRows(kRecapRowHeaderSize + 3 * 8));
  // False gives the hidden kinds a row as well, so that the items looked up below have one.
  column.AddPaymentItemRows(false);
  ASSERT_TRUE(column.AddPayslipToRecapColumn(1, 2, 2025, 3, 2025, 2, true, 2));
  // The raised salary is converted from leva to euro as one amount and goes into slot 2, the one
  // asked for.
  EXPECT_DOUBLE_EQ(column.Amount(column.FindRow(1, kRecapItem, 10000), 2), LevToEuro(salary + 100));
  EXPECT_EQ(column.Amount(column.FindRow(1, kRecapItem, 10300), 0), 0);
  EXPECT_FALSE(column.AddPayslipToRecapColumn(1, 6, 2024, 3, 2025, 1, false, 0));
}

TEST_F(RecapSampleTest, TheCurrentMonthsColumnLeavesCardTransfersOut) {
  PayrollRecord extras;
  ASSERT_TRUE(SampleFolder::StoredPayslip(10, extras));
  EXPECT_TRUE(AddDeductionItem(14030, 0, 500.00, extras));  // the net paid to a card
  // The stored total includes the card transfer, so the payslip's own total and the expected one
  // differ by 500.00.
  extras.totalDeductions += 500.00;
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTablePayslips, 10, record));
  PackPayroll(extras, record);
  ASSERT_TRUE(TableWriteRecord(kTablePayslips, record));
  double cards = 0, deductions = 0;
  for (int i = 0; i < extras.deductionCount; ++i) {
    const auto code = extras.deductionCodes[std::size_t(i)];
    (IsCardTransferKind(code) ? cards : deductions) += extras.deductionAmounts[std::size_t(i)];
  }
  // Makes sure the added item is the payslip's only card transfer, so that the remaining
  // deductions are the right figure to expect.
  ASSERT_EQ(cards, 500.00);
  RecapTable t;
  ASSERT_TRUE(t.BeginRecapRows(kRecapRowHeaderSize + 2 * 8));
  t.AddPaymentItemRows(true);
  ASSERT_TRUE(t.AddPayslipToRecapColumn(10, 3, 2025, 3, 2025, 1, false, 0));
  // The totals are summed from the item rows, not taken from the payslip, which is why the card
  // transfer is missing from the deductions.
  t.ComputeRecapTotals();
  EXPECT_NEAR(t.Amount(t.FindRow(1, kRecapDeductions), 0), deductions, 1e-6);
  EXPECT_NEAR(t.Amount(t.FindRow(1, kRecapAccruals), 0), extras.totalAccruals, 1e-6);
}

}  // namespace

namespace {

TEST_F(RecapSampleTest, RecordsOfAMonth) {
  struct Case {
    const char* name;
    std::uint32_t id;
    int month;
    bool withStaff;
    bool loads;
    bool freshSalData;
  };
  // Employee 9 (hired in the month) has no payslip in the closed month.
  const std::vector<Case> cases = {
      {"current month", 1, 3, true, true, false},
      {"closed month", 2, 2, true, true, false},
      {"closed month, no payslip", 9, 2, true, false, false},
      {"closed month, no staff buffer", 2, 2, false, true, false},
      {"current month, no SalData record", 4, 3, true, true, true},
  };
  RecordBuffer removed{};
  // Employee 4 loses the payroll data record, yet loading must still succeed with a fresh record
  // that carries the employee's RecordId and has field 14007 empty.
  ASSERT_TRUE(TableReadRecord(kTablePayrollData, 4, removed));
  ASSERT_TRUE(TableRemoveRecord(kTablePayrollData, removed));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PayrollRecord payslip;
    RecordBuffer staff{}, salData{};
    // An empty span tells the call that no staff record is wanted; the payslip and the payroll
    // data are still loaded.
    const bool loaded = LoadEmployeeMonthRecords(
        c.id, c.month, 2025, payslip,
        c.withStaff ? std::span<std::uint8_t>(staff) : std::span<std::uint8_t>(), salData, false);
    EXPECT_EQ(loaded, c.loads);
    // After a failed load the buffers are not looked at.
    if (!loaded) continue;
    EXPECT_EQ(payslip.employeeId, c.id);
    EXPECT_EQ(GetRecordId(salData), c.id);
    EXPECT_EQ(GetFieldText(salData, FieldTag{14007}).empty(), c.freshSalData);
    if (c.withStaff) {
      EXPECT_EQ(GetRecordId(staff), c.id);
    }
  }
  // March 2025 is the current month and so not past. Month 13 is no month at all and is refused
  // even in an earlier year.
  EXPECT_FALSE(IsPastMonth(3, 2025));
  EXPECT_TRUE(IsPastMonth(2, 2025));
  EXPECT_FALSE(IsPastMonth(13, 2024));
}

}  // namespace
