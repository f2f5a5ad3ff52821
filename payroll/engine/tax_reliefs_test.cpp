/*
 * Checks the field readers, the amount writer, the filling of the reliefs and the accrual sum,
 * mostly through tables of cases. Each table case builds its own small record, so no field carries
 * over from one case to the next. A null text in a table means that the field is left out, which
 * is kept apart from a field with empty text. The tests that depend on the month use the fixture,
 * because the engine month is state shared by the whole program.
 */
#include "payroll/engine/tax_reliefs.h"

#include <gtest/gtest.h>

#include <string>

#include "payroll/engine/engine_state.h"
#include "testsupport/record_file_builder.h"

namespace {

constexpr std::int16_t kTag = 14716;

class TaxReliefsTest : public ::testing::Test {
 protected:
  // Resets the engine month after each test of the fixture, so a month set by one test cannot
  // decide the currency in another.
  void TearDown() override { SetEngineMonth(0, 0); }
};

}  // namespace

// Covers the lenient side of the conversion: a leading blank, trailing letters and an exponent are
// accepted, and negative amounts become 0. The long text after the table has 64 characters, 62
// zeros and "15"; cutting it to 63 leaves a final "1", so the result is 1 and not 15.
TEST(ReadAmountField, ReadsANumberOfAtLeastACent) {
  const struct {
    const char* text;  // null: no field
    double amount;
  } cases[] = {
      {nullptr, 0},    {"", 0},    {"0.004", 0}, {"0.01", 0.01}, {"125.5", 125.5},
      {" 7.25", 7.25}, {"-30", 0}, {"abc", 0},   {"12x", 12},    {"1e3", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<none>");
    TestRecord record(5);
    if (c.text) record.Text(kTag, c.text);
    EXPECT_DOUBLE_EQ(ReadAmountField(record.Image(), kTag), c.amount);
  }
  // Only the first 63 characters are read.
  EXPECT_DOUBLE_EQ(
      ReadAmountField(TestRecord(5).Text(kTag, std::string(62, '0') + "15").Image(), kTag), 1);
  // An empty span is shorter than a record header, so the reader returns before it looks for the
  // field.
  EXPECT_DOUBLE_EQ(ReadAmountField({}, kTag), 0);
}

// "21" and "-2" come back as they are, because the limits on the number of children belong to the
// relief lookup and not to this reader.
TEST(ReadCountField, OnlyAWholeNumberCounts) {
  const struct {
    const char* text;
    int count;
  } cases[] = {
      {nullptr, 0}, {"", 0}, {"3", 3}, {"21", 21}, {"3a", 0}, {"2.5", 0}, {"-2", -2}, {"x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<none>");
    TestRecord record(5);
    if (c.text) record.Text(kTag, c.text);
    EXPECT_EQ(ReadCountField(record.Image(), kTag), c.count);
  }
}

TEST(SetAmountField, StoresTwoDecimalsOrRemovesTheField) {
  const struct {
    double amount;
    const char* stored;  // null: no field
  } cases[] = {
      {12.5, "12.50"},  {0.01, "0.01"}, {1234567.891, "1234567.89"},
      {0.004, nullptr}, {0, nullptr},   {-3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    // The field starts as "999", so a case that expects no field proves a removal and not just
    // that nothing was written. Field 14720 is there to show that a neighbour survives both the
    // replacement and the removal.
    RecordBuffer record = TestRecord(5).Text(kTag, "999").Text(14720, "1").Image();
    SetAmountField(record, kRecordBufferSize, c.amount, kTag);
    std::array<std::uint8_t, 64> out{};
    if (c.stored) {
      EXPECT_EQ(GetFieldText(record, kTag), c.stored);
    } else {
      // Uses the length from GetField, where 0 means that no bytes were found for the tag.
      EXPECT_EQ(GetField(record, kTag, out), 0u);
    }
    EXPECT_EQ(GetFieldText(record, 14720), "1");  // the other fields stay
  }
}

TEST_F(TaxReliefsTest, FillTaxReliefsReadsThePayrollData) {
  TaxReliefs reliefs;
  // Values left over from earlier use must not survive the call, so the first and the last of the
  // nine slots are preset.
  reliefs.otherTaxableIncome = 99;  // slots 1-9 become 0
  reliefs.furtherHealthLifeInsurance = 99;
  const RecordBuffer salData = TestRecord(5)
                                   .Text(14716, "100")
                                   .Text(14717, "300.5")
                                   .Text(14718, "200")
                                   .Text(14720, "0.004")
                                   .Text(14719, "2")
                                   .Text(14723, "1")
                                   .Image();
  // March 2025 is a valid month, so the engine month plays no part. The pension sum of 0.004 is
  // below a cent and is expected as 0, which is why it is not set in the expected value.
  FillTaxReliefs(reliefs, salData, 3, 2025);
  TaxReliefs want;
  want.donations5 = 100;
  want.donations15 = 200;    // field 14718
  want.donations50 = 300.5;  // field 14717
  want.childRelief = 1000;
  want.disabledChildrenRelief = 1000;
  // Compares all fifteen members, so an amount put into the wrong donation slot fails as well.
  EXPECT_EQ(reliefs, want);
}

TEST_F(TaxReliefsTest, ChildReliefsByCountAndMonth) {
  // This month is used just by the cases with month 0 or 13. One child then gives 255.65 instead
  // of the 500 of 2025, although the case passes 2025 as its year.
  SetEngineMonth(2, 2026);
  const struct {
    const char* children;
    const char* disabled;
    int month, year;
    double child, disabledRelief;
  } cases[] = {
      {"1", nullptr, 3, 2025, 500, 0},     {"3", "2", 3, 2025, 1500, 2000},
      {"5", nullptr, 1, 2026, 766.94, 0},  {"2", "1", 12, 2025, 1000, 1000},
      {"3a", "x", 3, 2025, 0, 0},   // no whole number: no relief
      {"21", "21", 3, 2025, 0, 0},  // more than 20: none either
      {"20", "0", 3, 2025, 1500, 0},       {"-1", nullptr, 3, 2025, 0, 0},
      {"1", "1", 0, 2025, 255.65, 511.29},  // month 0: the engine month, in euro
      {"1", nullptr, 13, 2025, 255.65, 0},
  };
  // Three children and twenty both give 1500, while two disabled children give 2000, so the two
  // reliefs follow separate scales. The counts "0" and "-1" fall below the lower bound and give
  // nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.children) + " " + std::to_string(c.month));
    TestRecord salData(5);
    salData.Text(kSalDataFieldChildren, c.children);
    if (c.disabled) salData.Text(kSalDataFieldDisabledChildren, c.disabled);
    TaxReliefs reliefs;
    FillTaxReliefs(reliefs, salData.Image(), c.month, c.year);
    EXPECT_DOUBLE_EQ(reliefs.childRelief, c.child);
    EXPECT_DOUBLE_EQ(reliefs.disabledChildrenRelief, c.disabledRelief);
  }
}

// The first sum is 10.00 - 2.50 = 7.50: a negative correction lowers it, and the items 10305 and
// 10000 are passed over. The deduction with code 10320 is left out because the sum walks the
// accrual list alone; the same code added as an accrual of 1.25 then raises the sum to 8.75.
TEST(SumAccrualCorrections, SumsTheThreeCorrectionAccruals) {
  PayrollRecord payslip;
  EXPECT_TRUE(AddAccrualItem(10300, 0, 10.00, payslip));
  EXPECT_TRUE(AddAccrualItem(10315, 0, -2.50, payslip));
  EXPECT_TRUE(AddAccrualItem(10305, 0, 7.00, payslip));  // not one of them
  EXPECT_TRUE(AddAccrualItem(10000, 21, 1500, payslip));
  EXPECT_TRUE(AddDeductionItem(10320, 0, 99, payslip));  // a deduction, whatever its code
  EXPECT_DOUBLE_EQ(SumAccrualCorrections(payslip), 7.50);
  EXPECT_TRUE(AddAccrualItem(10320, 0, 1.25, payslip));
  EXPECT_DOUBLE_EQ(SumAccrualCorrections(payslip), 8.75);
  EXPECT_DOUBLE_EQ(SumAccrualCorrections(PayrollRecord{}), 0);
}
