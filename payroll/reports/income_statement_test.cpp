/*
 * Tests the fitting of names on records made in memory, and the employee list and the income
 * statement on sample companies with archived months. The expected amounts come from the payslips
 * themselves, read from the live table for the current month and from the archives for the closed
 * ones, and are then compared with the table's slots: 0 for the period, 1 onwards for the months.
 * A separate sample crosses from leva to euro between December 2025 and January 2026, to show that
 * each month is converted by its own currency.
 */
#include "payroll/reports/income_statement.h"

#include <QComboBox>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/engine/euro.h"
#include "payroll/engine/month_archives.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"
#include "testsupport/form_testing.h"

namespace {

// Builds a record in memory alone, so the name tests need no tables. A field given as "" reads
// back as empty.
RecordBuffer Staff(std::string_view number, std::string_view personal, std::string_view first,
                   std::string_view middle, std::string_view last) {
  RecordBuffer r{};
  SetFieldText(r, kStaffFieldNumber, number, r.size());
  SetFieldText(r, kStaffFieldPersonalNumber, personal, r.size());
  SetFieldText(r, kStaffFieldFirstName, first, r.size());
  SetFieldText(r, kStaffFieldMiddleName, middle, r.size());
  SetFieldText(r, kStaffFieldLastName, last, r.size());
  return r;
}

// Font metrics need a running Qt application, hence the second base.
class FitEmployeeNameTest : public ::testing::Test, public WithQtApplication {};

}  // namespace

TEST_F(FitEmployeeNameTest, ShortensStepByStepAndNeverShowsTheInitialOfAnEmptyName) {
  const QFontMetrics metrics(QFont("DejaVu Sans", 10));
  // Widths are measured with the same metrics that the function gets, so each case is exactly wide
  // enough for its text whatever the font's real pixel sizes are.
  const auto width = [&](std::string_view text) {
    return metrics.horizontalAdvance(FromCp1251(text));
  };
  const RecordBuffer full = Staff("00012", "8001011234", "Иван"_cp, "Петров"_cp, "Стоянов"_cp);
  const RecordBuffer noMiddle = Staff("00012", "8001011234", "Иван"_cp, "", "Стоянов"_cp);
  const RecordBuffer noFirst = Staff("", "8001011234", "", "Петров"_cp, "Стоянов"_cp);
  struct Case {
    const char* what;
    // A reference is enough, as the three records above outlive the cases.
    const RecordBuffer& staff;
    int mode;
    std::string fitTo;  // the width of this text; empty: no width
    std::string name;
  } cases[] = {
      {"no width: the whole name", full, 0, "", "00012  Иван Петров Стоянов"_cp},
      {"by name, it fits", full, 1, "Иван Петров Стоянов"_cp, "Иван Петров Стоянов"_cp},
      {"middle initial", full, 1, "Иван П. Стоянов"_cp, "Иван П. Стоянов"_cp},
      {"no middle name", full, 1, "Иван Стоянов"_cp, "Иван Стоянов"_cp},
      {"first initial", full, 1, "И. Стоянов"_cp, "И. Стоянов"_cp},
      {"the surname", full, 1, "Стоянов"_cp, "Стоянов"_cp},
      {"nothing fits: the last form", full, 1, "И", "Стоянов"_cp},
      {"the personal number first", full, 2, "8001011234  И. Стоянов"_cp,
       "8001011234  И. Стоянов"_cp},
      {"the employee number first", full, 0, "00012  Стоянов"_cp, "00012  Стоянов"_cp},
      {"an empty middle name has no initial", noMiddle, 1, "Иван Стоянов"_cp, "Иван Стоянов"_cp},
      {"an empty middle name, number first", noMiddle, 0, "00012  Иван Стоянов"_cp,
       "00012  Иван Стоянов"_cp},
      {"an empty first name has no initial", noFirst, 1, "Стоянов"_cp, "Стоянов"_cp},
      {"no employee number: no number", noFirst, 0, " Петров Стоянов"_cp, " Петров Стоянов"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases without a width also pass no metrics, which must give the first form unshortened.
    // The last case, a first form without number and first name, keeps the blank between the names
    // at its front.
    const std::string name = c.fitTo.empty()
                                 ? FitEmployeeName(c.mode, c.staff, nullptr, 0)
                                 : FitEmployeeName(c.mode, c.staff, &metrics, width(c.fitTo));
    EXPECT_EQ(name, c.name);
    // Taking the first character of an empty name could slip a zero byte into the text, which
    // would be hard to see when printed.
    EXPECT_EQ(name.find('\0'), std::string::npos);
  }
}

namespace {

// The sample company of March 2025 with January and February closed and
// archived, every payslip calculated.
class IncomeStatementTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
  }
  // March is the open month, so its payslip is in the live table; January and February are read
  // from their archives. The checks are EXPECT and not ASSERT because an ASSERT cannot return from
  // a function that gives back a value.
  static PayrollRecord PayslipOf(std::uint32_t id, int month) {
    PayrollRecord p;
    if (month == 3)
      EXPECT_TRUE(SampleFolder::StoredPayslip(id, p));
    else
      EXPECT_TRUE(ReadArchivedPayroll(id, month, 2025, p));
    return p;
  }
  // Negative when there is no such row, so the callers check the result before they read amounts
  // from it.
  static int Row(const RecapTable& t, int subKind, std::int32_t key = 0) {
    return t.FindRow(kRecapItemSection, subKind, key);
  }
  static std::vector<std::string> Titles(const RecapTable& t) {
    std::vector<std::string> titles;
    for (const RecapColumn& c : t.Columns()) titles.push_back(c.title);
    return titles;
  }
  // Brought back into the code page of the tables, so that the texts can be compared and cut by
  // bytes.
  static std::vector<std::string> Items(QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i) items.push_back(ToCp1251(combo.itemText(i)));
    return items;
  }

  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
  // Shared by several builds in one test, since each successful build empties it first.
  RecapTable table;
};

}  // namespace

TEST_F(IncomeStatementTest, TheTotalsByMonthAreThoseOfThePayslips) {
  // The period asked for runs to May while March is the current month, in leva and with a column
  // for each month.
  BuildIncomeStatement(table, 1, false, 1, 2025, 5, 2025, 3, 2025, false, true, 1);
  // The period is cut at the current month.
  EXPECT_EQ(Titles(table),
            (std::vector<std::string>{"Перо"_cp, "Всичко"_cp, "01.2025", "02.2025", "03.2025"}));
  EXPECT_EQ(table.RowLabel(0), "Справка за доходите на"_cp.view());
  EXPECT_EQ(table.RowLabel(2), "за периода 01.2025 - 03.2025"_cp.view());
  const int accruals = Row(table, kRecapAccruals), deductions = Row(table, kRecapDeductions),
            net = Row(table, kRecapNet);
  ASSERT_GE(accruals, 0);
  ASSERT_GE(deductions, 0);
  ASSERT_GE(net, 0);
  double all = 0;
  // The month number also serves as the slot, because the period starts in January: slot 1 is
  // January, slot 3 March.
  for (int month = 1; month <= 3; ++month) {
    SCOPED_TRACE(month);
    const PayrollRecord p = PayslipOf(1, month);
    EXPECT_NEAR(table.Amount(accruals, month), p.totalAccruals, 0.005);
    EXPECT_NEAR(table.Amount(deductions, month), p.totalDeductions, 0.005);
    EXPECT_NEAR(table.Amount(net, month), p.totalAccruals - p.totalDeductions, 0.005);
    // Each accrual on the payslip must still have its row after the empty items were taken out.
    for (int i = 0; i < p.accrualCount; ++i) {
      const int row = Row(table, kRecapItem, p.accrualCodes[std::size_t(i)]);
      ASSERT_GE(row, 0) << p.accrualCodes[std::size_t(i)];
    }
    all += p.totalAccruals;
  }
  // Slot 0 holds the whole period, here the sum of the three payslips.
  EXPECT_NEAR(table.Amount(accruals, 0), all, 0.005);

  // Without the months: the two columns alone, the same total.
  BuildIncomeStatement(table, 1, false, 1, 2025, 3, 2025, 3, 2025, false, false, 1);
  EXPECT_EQ(Titles(table), (std::vector<std::string>{"Перо"_cp, "Всичко"_cp}));
  // Only the slot of the total is left once the month columns are removed.
  EXPECT_EQ(table.SlotCount(), 1);
  EXPECT_NEAR(table.Amount(Row(table, kRecapAccruals), 0), all, 0.005);

  // In euro every month is converted before it is added.
  BuildIncomeStatement(table, 1, false, 2, 2025, 2, 2025, 3, 2025, false, true, 2);
  // A single month is titled without "периода" and without a range.
  EXPECT_EQ(table.RowLabel(2), "за 02.2025"_cp.view());
  // The period starts in February, so February is slot 1 here. The wider tolerance allows for
  // rounding in the conversion.
  EXPECT_NEAR(table.Amount(Row(table, kRecapAccruals), 1), LevToEuro(PayslipOf(1, 2).totalAccruals),
              0.02);
}

TEST_F(IncomeStatementTest, EmptyItemsGoWithoutLeavingTwoRulesTogether) {
  BuildIncomeStatement(table, 1, false, 1, 2025, 3, 2025, 3, 2025, false, false, 1);
  // An empty table would pass the loop below without checking anything.
  ASSERT_GT(table.RowCount(), 0);
  for (int i = 0; i < table.RowCount(); ++i) {
    // Only items with a key must have an amount; a row with key 0 may be zero and is not looked
    // at.
    if (table.RowKind(i) == kRecapAmounts && table.RowSubKind(i) == kRecapItem &&
        table.RowKey(i) != 0) {
      EXPECT_FALSE(table.IsRecapRowZero(i)) << table.RowLabel(i);
    }
    if (i > 0) {
      EXPECT_FALSE(table.RowKind(i) == kRecapRule && table.RowKind(i - 1) == kRecapRule);
    }
  }
}

TEST_F(IncomeStatementTest, NothingIsBuiltForNoEmployeeOrAReversedPeriod) {
  // A valid statement comes first, so that the refused calls have rows which they could wrongly
  // clear.
  BuildIncomeStatement(table, 1, false, 1, 2025, 3, 2025, 3, 2025, false, false, 1);
  const int rows = table.RowCount();
  BuildIncomeStatement(table, 1, false, 3, 2025, 1, 2025, 3, 2025, false, false, 1);
  EXPECT_EQ(table.RowCount(), rows);  // the previous rows stay
  BuildIncomeStatement(table, 0, false, 1, 2025, 3, 2025, 3, 2025, false, false, 1);
  EXPECT_EQ(table.RowCount(), rows);
  // Month 13 is refused as invalid, before any comparison of the two dates.
  BuildIncomeStatement(table, 1, false, 13, 2025, 3, 2025, 3, 2025, false, false, 1);
  EXPECT_EQ(table.RowCount(), rows);
}

TEST_F(IncomeStatementTest, UnitedRecordsAddTheSecondContract) {
  // Employee 5 has his second contract in record 6.
  const auto accruals = [&](bool unite) {
    BuildIncomeStatement(table, 5, unite, 1, 2025, 3, 2025, 3, 2025, false, false, 1);
    return table.Amount(Row(table, kRecapAccruals), 0);
  };
  double own = 0, second = 0;
  for (int month = 1; month <= 3; ++month) {
    own += PayslipOf(5, month).totalAccruals;
    second += PayslipOf(6, month).totalAccruals;
  }
  // If the second contract had no pay, both totals would be equal and the test could not tell them
  // apart.
  ASSERT_GT(second, 0);
  EXPECT_NEAR(accruals(false), own, 0.005);
  EXPECT_NEAR(accruals(true), own + second, 0.005);
}

TEST_F(IncomeStatementTest, TheListHoldsLeaversAndMarksSecondContracts) {
  QComboBox combo;
  // Names are fitted to the width of the combo, so it is set by hand: 400 leaves 376 pixels for
  // the text.
  combo.resize(400, 24);
  const QFontMetrics metrics(combo.font());
  // Employee 8 is gone from the live table; February's archive holds him.
  RecordBuffer leaver{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 8, leaver));
  // Only the live record is marked deleted; the archives of January and February keep their copy
  // of him.
  ASSERT_TRUE(TableMarkDeleted(kTableStaff, leaver));

  FillStaffComboForPeriod(&combo, &metrics, 1, 0, 1, 2025, 3, 2025, 3, 2025, false);
  // Eleven from the live table and the leaver from the archive. The others are in the archives too
  // but must not be listed twice.
  EXPECT_EQ(combo.count(), 12);
  EXPECT_GE(FindItemObject(&combo, 8), 0);
  const std::string second = ToCp1251(combo.itemText(FindItemObject(&combo, 6)));
  EXPECT_TRUE(second.ends_with(" (2 з.)"_cp.view())) << second;
  // Sorted by text.
  const std::vector<std::string> items = Items(combo);
  // Each neighbouring pair is compared without regard to case, the same order that is used when
  // the items are inserted.
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_LE(CompareTextNoCase(items[i - 1], items[i], 64), 0) << items[i - 1] << items[i];

  // A period of the current month alone has no archives: the leaver is gone.
  FillStaffComboForPeriod(&combo, &metrics, 1, 0, 3, 2025, 3, 2025, 3, 2025, false);
  // The last month steps back from March to February, which lies before the first month, so no
  // archive is opened.
  EXPECT_EQ(FindItemObject(&combo, 8), -1);
  // The second contract whose main record is listed is left out on request.
  FillStaffComboForPeriod(&combo, &metrics, 1, 0, 3, 2025, 3, 2025, 3, 2025, true);
  // Record 5 is read before 6, so when 6 comes up its linked record is already listed.
  EXPECT_EQ(FindItemObject(&combo, 6), -1);
  EXPECT_GE(FindItemObject(&combo, 5), 0);

  // By personal number every item begins with the number and two blanks.
  combo.setCurrentIndex(FindItemObject(&combo, 3));
  FillStaffComboForPeriod(&combo, &metrics, 2, 0, 1, 2025, 3, 2025, 3, 2025, false);
  for (const std::string& item : Items(combo)) {
    // Ten digits and two blanks are 12 characters, so an item with a name must be longer; this
    // also keeps the cut below within the text.
    ASSERT_GT(item.size(), 12u);
    EXPECT_EQ(item.substr(10, 2), "  ") << item;
  }
  EXPECT_EQ(ItemObject(&combo, combo.currentIndex()), 3);  // chosen again

  // Another employer: nobody.
  FillStaffComboForPeriod(&combo, &metrics, 1, 999, 1, 2025, 3, 2025, 3, 2025, false);
  // The employee chosen before is not in the new list, so nothing may be left selected.
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(IncomeStatementAcrossTheEuro, EachMonthIsBroughtIntoTheChosenCurrency) {
  SampleFolder sample{SampleAcrossTheEuro()};
  ASSERT_TRUE(sample.ok());
  sample.RecalcAll();
  PayrollRecord december, january;
  // December is closed and read from its archive in leva; January is the current month and read
  // from the live table in euro.
  ASSERT_TRUE(ReadArchivedPayroll(1, 12, 2025, december));
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, january));
  RecapTable table;
  struct Case {
    int currency;
    double december;
    double january;
  } cases[] = {
      {2, LevToEuro(december.totalAccruals), january.totalAccruals},
      {1, december.totalAccruals, EuroToLev(january.totalAccruals)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    // The period crosses the end of the year, so December 2025 is slot 1 and January 2026 slot 2.
    BuildIncomeStatement(table, 1, false, 12, 2025, 1, 2026, 1, 2026, false, true, c.currency);
    const int row = table.FindRow(kRecapItemSection, kRecapAccruals);
    ASSERT_GE(row, 0);
    // Each item is converted on its own: the sum may differ by a few cents.
    EXPECT_NEAR(table.Amount(row, 1), c.december, 0.05);
    EXPECT_NEAR(table.Amount(row, 2), c.january, 0.05);
    // The total must be the sum of the converted months, not of the amounts as stored.
    EXPECT_NEAR(table.Amount(row, 0), table.Amount(row, 1) + table.Amount(row, 2), 0.005);
  }
}
