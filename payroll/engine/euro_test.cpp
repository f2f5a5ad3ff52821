/*
 * Checks the leva-euro arithmetic from the single amount up to whole records. The first tests fix
 * the start month and the rounding of LevToEuro and EuroToLev, compared as exact doubles; the
 * later ones run payslips, Staff texts and SalData fields through the conversion and look at what
 * changed and what stayed. Most record tests then convert the same record back, with amounts
 * chosen to survive the double rounding. The last two tests depend on the process-wide
 * payment-kind catalogue, which their fixture fills and empties around each test.
 */
#include "payroll/engine/euro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "testsupport/record_file_builder.h"

namespace {

// Goes by the length GetField returns, so a field of no bytes counts as absent. Used where a
// removed or missing field matters, which an empty text from GetFieldText would not tell apart
// from an empty field.
bool HasField(const RecordBuffer& record, std::int16_t tag) {
  std::array<std::uint8_t, 64> out{};
  return GetField(record, tag, out) > 0;
}

}  // namespace

// The cases keep month and year from being judged apart: 12.2025 has a late month but an early
// year, 1.1999 the right month but an early year, and month 0 is refused even in 2026.
TEST(Euro, PeriodStartsInJanuary2026) {
  const std::tuple<int, int, bool> cases[] = {
      {12, 2025, false}, {1, 2026, true},  {0, 2026, false},
      {5, 2027, true},   {12, 2026, true}, {1, 1999, false},
  };
  for (const auto& [month, year, want] : cases)
    EXPECT_EQ(IsEuroPeriod(month, year), want) << month << "." << year;
}

TEST(Euro, ConversionsRoundToTheCent) {
  const std::tuple<double, double> toEuro[] = {
      {1.95583, 1.00}, {100.00, 51.13},   {1000.00, 511.29},
      {0.005, 0.00},   {-100.00, -51.13}, {0.0, 0.0},
  };
  for (const auto& [leva, euro] : toEuro) EXPECT_EQ(LevToEuro(leva), euro) << leva;
  const std::tuple<double, double> toLeva[] = {
      {1.00, 1.96},
      {51.13, 100.00},
      {511.29, 1000.00},
      {-51.13, -100.00},
  };
  for (const auto& [euro, leva] : toLeva) EXPECT_EQ(EuroToLev(euro), leva) << euro;
  // 100.00 gives 51.13, and 51.13 * 1.95583 = 100.0016 gives 100.00 again. Not every amount
  // returns: 0.01 leva becomes 0.01 euro, which becomes 0.02 leva.
  EXPECT_EQ(EuroToLev(LevToEuro(100.00)), 100.00);
}

// Guards against rounding twice. 30.11 leva rounded first to five decimals is 15.39500, and
// rounding that to the cent would give 15.40 instead of 15.39.
TEST(Euro, TheExactProductDecidesTheCent) {
  const std::tuple<double, double> toEuro[] = {
      {30.11, 15.39},      // 15.394998...: below the half, though its 5-decimal text is 15.39500
      {-30.11, -15.39},    //
      {977.915, 500.00},   // exactly 500
      {0.01, 0.01},        // 0.0051...
      {0.0097791, 0.00},   // 0.004999995...
      {0.00977915, 0.01},  // exactly half a cent: up
      {-0.00977915, -0.01}, {21474836.47, 10979909.54},
  };
  for (const auto& [leva, euro] : toEuro) EXPECT_EQ(LevToEuro(leva), euro) << leva;
  const std::tuple<double, double> toLeva[] = {
      {500.00, 977.92},                        // exactly 977.915: half away from zero
      {-500.00, -977.92}, {1500.00, 2933.75},  // 2933.745
      {0.01, 0.02},                            // 0.0195583
      {0.0025, 0.00},                          // 0.004889575
  };
  for (const auto& [euro, leva] : toLeva) EXPECT_EQ(EuroToLev(euro), leva) << euro;
  for (double odd :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(LevToEuro(odd), 0.0);
    EXPECT_EQ(EuroToLev(odd), 0.0);
  }
  // The sign has to be asked for separately, since -0.0 == 0.0 and an equality check would pass
  // for either.
  EXPECT_FALSE(std::signbit(LevToEuro(-0.001))) << "no negative zero";
}

// Every amount of whole stotinki (cents) up to 100 000.00 against the exact
// quotient or product in integers: euro cents = leva cents * 100000 / 195583
// and leva cents = euro cents * 195583 / 100000, rounded half away from zero.
// The amount is given both as the nearest double and as cents * 0.01, which
// may lie an ulp away from it.
TEST(Euro, EveryAmountUpTo100000MatchesExactDecimalArithmetic) {
  constexpr std::int64_t kRate = 195583;  // leva per euro in 1/100000
  constexpr std::int64_t kScale = 100000;
  int wrong = 0;
  // Stops after about ten mismatches, so that a broken conversion does not print millions of
  // failures.
  for (std::int64_t n = 1; n <= 10'000'000 && wrong < 10; ++n) {
    // Integer rounding to nearest: (2a + b) / (2b) is a / b plus a half, cut. For 100.00 leva, n =
    // 10000: 2000195583 / 391166 = 5113 cents. An exact half cannot occur here, because 2 * n *
    // kScale is even and kRate is odd.
    const std::int64_t euroCents = (2 * n * kScale + kRate) / (2 * kRate);
    // Here halves do occur and go up: 500.00 euro, n = 50000, gives 19558400000 / 200000 = 97792,
    // so 977.915 becomes 977.92. The products pass 32 bits, hence the 64-bit types.
    const std::int64_t levaCents = (2 * n * kRate + kScale) / (2 * kScale);
    const double amount = double(n) / 100;
    const double euro = double(euroCents) / 100;
    const double leva = double(levaCents) / 100;
    if (LevToEuro(amount) != euro || LevToEuro(CentsToMoney(std::int32_t(n))) != euro ||
        LevToEuro(-amount) != -euro) {
      ADD_FAILURE() << amount << " leva: " << LevToEuro(amount) << ", not " << euro;
      ++wrong;
    }
    if (EuroToLev(amount) != leva || EuroToLev(CentsToMoney(std::int32_t(n))) != leva ||
        EuroToLev(-amount) != -leva) {
      ADD_FAILURE() << amount << " euro: " << EuroToLev(amount) << ", not " << leva;
      ++wrong;
    }
  }
}

TEST(Euro, PayslipAmountsAndTotalsChangeQuantitiesStay) {
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10000, 21.5f, 100.00, p));
  EXPECT_TRUE(AddDeductionItem(14100, 2.2f, 1.95583, p));
  p.totalAccruals = 100.00;
  p.totalDeductions = 1.96;
  p.taxBase = 1000.00;
  p.insurableIncome = 100.00;
  p.holidayBase = 1.95583;
  // True converts towards the euro, false towards the lev. The deductions total of 1.96 gives
  // 1.0021, so 1.00, the same as its item of 1.95583.
  ConvertPayslipCurrency(p, true);
  EXPECT_EQ(p.accrualAmounts[0], 51.13);
  EXPECT_EQ(p.deductionAmounts[0], 1.00);
  EXPECT_EQ(p.totalAccruals, 51.13);
  EXPECT_EQ(p.totalDeductions, 1.00);
  EXPECT_EQ(p.taxBase, 511.29);
  EXPECT_EQ(p.insurableIncome, 51.13);
  EXPECT_EQ(p.holidayBase, 1.00);
  EXPECT_EQ(p.accrualQuantities[0], 21.5f);
  EXPECT_EQ(p.deductionQuantities[0], 2.2f);
  // Only amounts that come back whole are checked: 511.29 * 1.95583 = 999.996 gives 1000.00,
  // whereas the deduction of 1.95583 would return as 1.96.
  ConvertPayslipCurrency(p, false);
  EXPECT_EQ(p.accrualAmounts[0], 100.00);
  EXPECT_EQ(p.taxBase, 1000.00);
}

TEST(Euro, AmountTextsOfAStaffRecord) {
  struct Case {
    std::string salary;
    bool toEuro;
    std::string want;  // empty: the field is removed
  };
  const Case cases[] = {
      {"1000", true, "511.30"},   // 511.2918... cut to 511.29 plus one cent
      {"1.95583", true, "1.00"},  // 1.000: nothing cut
      {"1000.00", true, "511.30"},
      {"511.30", false, "1000.02"},  // towards leva plainly
      {"0.005", true, "0.01"},       // rounded up even below a cent
      {"0", true, ""},
      {"abc", true, ""},
  };
  for (const Case& c : cases) {
    TestRecord staff(5, 91);
    staff.Text(100, "5").Text(350, c.salary).Text(355, c.salary).Text(250, "100.00");
    RecordBuffer record = staff.Image();
    ConvertStaffAmountsCurrency(record, c.toEuro);
    EXPECT_EQ(GetFieldText(record, 350), c.want) << c.salary;
    EXPECT_EQ(GetFieldText(record, 355), c.want) << c.salary;
    EXPECT_EQ(GetFieldText(record, 250), c.toEuro ? "51.13" : "195.58");
    EXPECT_EQ(GetFieldText(record, 100), "5");
  }
}

// Unlike the salary fields, this rounds to nearest: 0.005 leva is 0.0026 euro, so 0.00, and the
// field goes. What is written has two decimals, so "100" comes back as "100.00".
TEST(Euro, AmountTextBelowACentIsRemoved) {
  TestRecord r(1, 40);
  r.Text(250, "0.005").Text(251, "100");
  RecordBuffer record = r.Image();
  ConvertAmountText(record, 250, true);
  EXPECT_FALSE(HasField(record, 250));
  ConvertAmountText(record, 251, true);
  EXPECT_EQ(GetFieldText(record, 251), "51.13");
  ConvertAmountText(record, 251, false);
  EXPECT_EQ(GetFieldText(record, 251), "100.00");
}

// Probes both sides of the edges of the lists, such as 14718 in and 14719 out. 14007 stands in
// both tests: a rate, and therefore not an amount.
TEST(Euro, RateAndAmountInputKindLists) {
  for (std::int16_t tag : {10110, 10200, 12051, 14002, 14711, 14715, 14718, 14722})
    EXPECT_TRUE(IsEuroAmountInputKind(tag)) << tag;
  for (std::int16_t tag : {10111, 14710, 14719, 14723, 14007})
    EXPECT_FALSE(IsEuroAmountInputKind(tag)) << tag;
  for (std::int16_t tag : {14007, 14010, 14014, 14054, 14507, 14514, 14601, 14607})
    EXPECT_TRUE(IsEuroRateInputKind(tag)) << tag;
  for (std::int16_t tag : {14006, 14015, 14053, 14506, 14515, 14600, 14608})
    EXPECT_FALSE(IsEuroRateInputKind(tag)) << tag;
}

TEST(Euro, SalDataAmountsChangeAndEverythingElseStays) {
  const std::string longText(40, '1');
  TestRecord r(12, 123);
  r.Text(10110, "100.00")     // an amount
      .Text(14010, "100.00")  // a rate: never
      .Text(10300, "100.00")  // not an amount by the rule
      .Text(10140, "0.004")   // rounds to 0: left alone
      .Text(10142, longText)  // longer than 32 bytes
      .Text(10145, "-100");
  const RecordBuffer before = r.Image();
  RecordBuffer record = before;
  // Claims the rate tag 14010 as an amount on purpose, so that only the conversion's own exclusion
  // of rates can keep that field unchanged.
  const auto isAmount = [](std::int16_t tag) { return IsEuroAmountInputKind(tag) || tag == 14010; };
  ConvertSalDataAmounts(record, true, isAmount);
  EXPECT_EQ(GetFieldText(record, 10110), "51.13");
  EXPECT_EQ(GetFieldText(record, 14010), "100.00");
  EXPECT_EQ(GetFieldText(record, 10300), "100.00");
  EXPECT_EQ(GetFieldText(record, 10140), "0.004");
  EXPECT_EQ(GetFieldText(record, 10142), longText);
  EXPECT_EQ(GetFieldText(record, 10145), "-51.13");
  // The texts change length, "-100" to "-51.13", and the record's id must survive that.
  EXPECT_EQ(GetRecordId(record), 12u);

  ConvertSalDataAmounts(record, false, isAmount);
  EXPECT_EQ(GetFieldText(record, 10110), "100.00");
  EXPECT_EQ(GetFieldText(record, 10145), "-100.00");
  // The way back must leave it too, although 0.004 * 1.95583 = 0.0078 would round to 0.01: an
  // amount that is itself under half a cent counts as zero.
  EXPECT_EQ(GetFieldText(record, 10140), "0.004");
}

namespace {

PaymentKind Kind(std::uint32_t code, std::uint8_t kind, std::uint8_t method, std::int16_t input) {
  PaymentKind k;
  k.code = code;
  k.kind = kind;
  k.method = method;
  k.inputField = input;
  return k;
}

// The catalogue is shared by the whole process, so it is emptied before filling, against kinds
// left by other tests, and again afterwards. A kind that cannot be added ends SetUp with a fatal
// failure, and the test body is then not run.
class EuroCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreePaymentKindCatalogue();
    for (const PaymentKind& k : {
             Kind(11000, kKindAccrual, 0, 11000),  // an amount typed in
             Kind(11005, kKindAccrual, 1, 11005),  // a percent of the salary
             Kind(11010, kKindAccrual, 4, 11010),  // an amount a worked day
             Kind(11015, kKindAccrual, 5, 11015),
             Kind(13000, kKindAbsence, 6, 13000),  // a daily amount
             Kind(13005, kKindAbsence, 1, 13005), Kind(15000, kKindDeduction, 0, 15000),
             Kind(15005, kKindDeduction, 1, 15005),  // a percent
             Kind(10110, kKindAccrual, 1, 10110),    // the catalogue decides over the list
             Kind(14010, kKindDeduction, 0, 14010),  // a rate tag is never converted
         }) {
      ASSERT_TRUE(AddPaymentKindToCatalogue(k));
    }
  }
  void TearDown() override { FreePaymentKindCatalogue(); }
};

}  // namespace

// Where a kind has the tag as its input field, its method decides: 0, 4, 5 and 6 are amounts here,
// 1 is not, even for 10110, which the fixed list names. 10140 has no kind, so the list makes it an
// amount; 14719 is in neither.
TEST_F(EuroCatalogueTest, AmountTagsByTheCatalogueAndTheList) {
  const std::pair<std::int16_t, bool> cases[] = {
      {11000, true}, {11005, false}, {11010, true},  {11015, true}, {13000, true},  {13005, false},
      {15000, true}, {15005, false}, {10110, false}, {10140, true}, {14719, false},
  };
  for (const auto& [tag, want] : cases) EXPECT_EQ(IsSalDataAmountTag(tag), want) << tag;
  EXPECT_EQ(PaymentKindIndexByInputTag(13000), PaymentKindIndex(13000));
  // A tag that no kind takes as input gives -1, so the index must be checked before use.
  EXPECT_EQ(PaymentKindIndexByInputTag(12345), -1);
}

TEST_F(EuroCatalogueTest, SalDataRecordThereAndBack) {
  // 36 characters, over the 32-byte limit. Its tag 11010 is an amount by the catalogue, so the
  // length alone keeps it from being converted.
  const std::string longText = "100.00" + std::string(30, ' ');
  TestRecord r(8, 200);
  r.Text(11000, "100.00")
      .Text(15000, "100")
      .Text(11005, "100.00")
      .Text(14010, "100.00")
      .Text(13000, "0")
      .Text(11010, longText)
      .Text(14719, "2");
  RecordBuffer record = r.Image();
  ConvertSalDataCurrency(record, true);
  EXPECT_EQ(GetFieldText(record, 11000), "51.13");
  EXPECT_EQ(GetFieldText(record, 15000), "51.13");
  EXPECT_EQ(GetFieldText(record, 11005), "100.00");
  EXPECT_EQ(GetFieldText(record, 14010), "100.00");
  // A zero stays as text here, whereas a zero salary in a Staff record loses its field.
  EXPECT_EQ(GetFieldText(record, 13000), "0") << "a zero amount is left alone";
  EXPECT_FALSE(HasField(record, 11015)) << "a missing amount stays missing";
  EXPECT_EQ(GetFieldText(record, 11010), longText);
  EXPECT_EQ(GetFieldText(record, 14719), "2");

  ConvertSalDataCurrency(record, false);
  EXPECT_EQ(GetFieldText(record, 11000), "100.00");
  EXPECT_EQ(GetFieldText(record, 15000), "100.00");
  EXPECT_EQ(GetFieldText(record, 13000), "0");
  EXPECT_FALSE(HasField(record, 11015));
}
