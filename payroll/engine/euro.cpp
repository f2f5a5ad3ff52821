#include "payroll/engine/euro.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "shared/values/texts.h"

namespace {

constexpr std::int16_t kStaffSalary = 350;
constexpr std::int16_t kStaffSalaryOther = 355;
constexpr std::int16_t kStaffAmount250 = 250;
// Longer fields hold no amount.
constexpr std::size_t kMaxAmountFieldLength = 32;

// The rate in extended precision: the conversions divide or multiply by it
// rather than rounding through a shorter reciprocal.
constexpr long double kLevaPerEuroExact = 1.95583L;

// The product, in cents, rounded to the nearest cent, half away from zero,
// as the changeover law rounds.  A product of whole cents and the rate is
// either exactly a half cent (500.00 euro are 977.915 leva) or well away from
// it (leva with two decimals come at least 0.0000025 cent near), so only a
// fraction short of the half by the binary noise of the amount counts as the
// half: 2^-51 of the product, below a millionth of a cent up to 21 million.
double RoundConvertedAmount(long double cents) {
  if (!std::isfinite(cents)) return 0.0;
  const long double magnitude = std::fabs(cents);
  const long double noise = magnitude * std::ldexp(1.0L, -51);
  long double whole = std::floor(magnitude);
  if (magnitude - whole + noise >= 0.5L) whole += 1;
  const double rounded = static_cast<double>(whole) / 100;
  return (cents < 0 ? -rounded : rounded) + 0.0;  // + 0.0 turns -0 into +0
}

double Convert(double amount, bool toEuro) {
  return toEuro ? LevToEuro(amount) : EuroToLev(amount);
}

// Stores the amount with two decimals, or removes the field when it is below
// a cent in absolute value.
void StoreAmountText(RecordSpan record, std::int16_t tag, double value) {
  if (value > -kMinMoney && value < kMinMoney) {
    SetField(record, tag, nullptr, 0, record.size());
    return;
  }
  SetFieldText(record, tag, FormatNumberByType(ValueType::CURRENCY, value), record.size());
}

}  // namespace

bool IsEuroPeriod(int month, int year) {
  return year > 2026 || (year == 2026 && month >= 1);
}

double LevToEuro(double amount) {
  return RoundConvertedAmount(static_cast<long double>(amount) * 100 / kLevaPerEuroExact);
}

double EuroToLev(double amount) {
  return RoundConvertedAmount(static_cast<long double>(amount) * 100 * kLevaPerEuroExact);
}

void ConvertPayslipCurrency(PayrollRecord& payslip, bool toEuro) {
  const int accruals = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  const int deductions = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < accruals; ++i)
    payslip.accrualAmounts[i] = Convert(payslip.accrualAmounts[i], toEuro);
  for (int i = 0; i < deductions; ++i)
    payslip.deductionAmounts[i] = Convert(payslip.deductionAmounts[i], toEuro);
  for (double* total : {&payslip.totalAccruals, &payslip.totalDeductions, &payslip.taxBase,
                        &payslip.insurableIncome, &payslip.holidayBase}) {
    *total = Convert(*total, toEuro);
  }
}

void ConvertBaseSumsCurrency(MonthBaseSums& sums, bool toEuro) {
  for (float* amount : {&sums.grossRemuneration, &sums.benefit, &sums.netRemuneration})
    *amount = static_cast<float>(Convert(*amount, toEuro));
}

void ConvertAmountText(RecordSpan record, std::int16_t tag, bool toEuro) {
  if (record.size() <= kRecordHeaderSize) return;
  StoreAmountText(record, tag, Convert(TextToNumber(GetFieldText(record, tag)), toEuro));
}

void ConvertAmountTextRoundUp(RecordSpan record, std::int16_t tag, bool toEuro) {
  if (record.size() <= kRecordHeaderSize) return;
  if (!toEuro) {
    ConvertAmountText(record, tag, toEuro);
    return;
  }
  const double amount = TextToNumber(GetFieldText(record, tag));
  std::string text =
      FormatNumberByType(ValueType::FLOAT3, static_cast<double>(amount * kEuroPerLev));
  const char cut = text.back();
  text.pop_back();
  double value = TextToNumber(text);
  if (cut >= '1' && cut <= '9') value += text.front() == '-' ? -0.01 : 0.01;
  StoreAmountText(record, tag, RoundMoney(value));
}

void ConvertStaffAmountsCurrency(RecordSpan staffRecord, bool toEuro) {
  ConvertAmountTextRoundUp(staffRecord, kStaffSalary, toEuro);
  ConvertAmountTextRoundUp(staffRecord, kStaffSalaryOther, toEuro);
  ConvertAmountText(staffRecord, kStaffAmount250, toEuro);
}

bool IsEuroAmountInputKind(std::int16_t tag) {
  static constexpr std::array<std::int16_t, 25> kTags = {
      10110, 10140, 10142, 10145, 10150, 10155, 10156, 10157, 10187, 10195, 10200, 10215, 12051,
      14002, 14205, 14207, 14210, 14402, 14700, 14701, 14702, 14705, 14720, 14721, 14722,
  };
  if (tag >= 14711 && tag <= 14718) return true;
  return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

bool IsEuroRateInputKind(std::int16_t tag) {
  return (tag >= 14007 && tag <= 14014) || tag == 14054 || (tag >= 14507 && tag <= 14514) ||
         (tag >= 14601 && tag <= 14607);
}

void ConvertSalDataAmounts(RecordSpan salDataRecord, bool toEuro,
                           const std::function<bool(std::int16_t)>& isAmountTag) {
  const ConstRecordSpan in = salDataRecord;
  if (in.size() <= kRecordHeaderSize) return;
  std::vector<std::uint8_t> work(in.begin(), in.end());
  const std::uint8_t key = in[1];
  std::size_t pos = kRecordHeaderSize;
  while (pos + 3 <= in.size() && in[pos] != 0) {
    const std::size_t length = in[pos];
    const std::int16_t tag = ReadI16(&in[pos + 1]);
    if (tag == 0 || pos + 3 + length > in.size()) break;
    if (length <= kMaxAmountFieldLength && !IsEuroRateInputKind(tag) && isAmountTag(tag)) {
      std::array<std::uint8_t, kMaxAmountFieldLength> bytes{};
      std::copy_n(&in[pos + 3], length, bytes.begin());
      ScrambleField(bytes.data(), length, key);
      const double v = RoundMoney(
          TextToNumber(std::string_view(reinterpret_cast<const char*>(bytes.data()), length)));
      if (v <= -kMinMoney || v >= kMinMoney) {
        SetFieldText(work, tag, FormatNumberByType(ValueType::CURRENCY, Convert(v, toEuro)),
                     work.size());
      }
    }
    pos += 3 + length;
  }
  std::copy(work.begin(), work.end(), salDataRecord.begin());
}

int PaymentKindIndexByInputTag(std::int16_t tag) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  const std::span<const PaymentKind> kinds = PaymentKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].inputField == tag) return static_cast<int>(i);
  }
  return -1;
}

bool IsSalDataAmountTag(std::int16_t tag) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  const int index = PaymentKindIndexByInputTag(tag);
  if (index < 0) return IsEuroAmountInputKind(tag);
  const PaymentKind& kind = PaymentKinds()[static_cast<std::size_t>(index)];
  switch (kind.kind) {
    case kKindAccrual:
      return kind.method == 0 || kind.method == 4 || kind.method == 5;
    case kKindAbsence:
      return kind.method == 6;
    case kKindDeduction:
      return kind.method == 0;
    default:
      return false;
  }
}

void ConvertSalDataCurrency(RecordSpan salDataRecord, bool toEuro) {
  // One catalogue for the whole record, even if it is rebuilt meanwhile.
  std::lock_guard lock(PaymentKindCatalogueMutex());
  ConvertSalDataAmounts(salDataRecord, toEuro, IsSalDataAmountTag);
}
