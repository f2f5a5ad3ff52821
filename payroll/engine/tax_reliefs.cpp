/*
 * Converts between the text fields of a payroll record and the numbers of the relief computations.
 * The readers answer 0 for a field they cannot use, so FillTaxReliefs has no error path and an
 * unusable field simply gives no relief. FillTaxReliefs reads the amounts first, then settles
 * which month applies and looks up both child reliefs for that month. The accrual sum stands apart
 * and works on a payslip instead of a record.
 */
#include "payroll/engine/tax_reliefs.h"

#include <algorithm>
#include <string>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::size_t kMaxAmountText = 63;
constexpr int kMaxChildren = 20;

bool IsAccrualCorrection(std::uint16_t code) {
  return code == 10300 || code == 10315 || code == 10320;
}

// The child relief of a count read from the record, for counts of 1-20.
double ChildReliefOf(ConstRecordSpan salData, std::int16_t tag, bool disabled, int month,
                     int year) {
  // A negative count passes ReadCountField unchanged, so the lower bound here is what stops "-1"
  // as well as a missing field.
  const int count = ReadCountField(salData, tag);
  if (count < 1 || count > kMaxChildren) return 0;
  return GetChildReliefForMonth(count, disabled, month, year);
}

}  // namespace

double ReadAmountField(ConstRecordSpan record, std::int16_t tag) {
  if (record.size() <= kRecordHeaderSize) return 0;
  std::string text = GetFieldText(record, tag);
  // The cut comes before the conversion, so digits beyond the limit change the value instead of
  // making the field invalid.
  if (text.size() > kMaxAmountText) text.resize(kMaxAmountText);
  const double amount = TextToNumber(text);
  return amount < kMinMoney ? 0 : amount;
}

int ReadCountField(ConstRecordSpan record, std::int16_t tag) {
  if (record.size() <= kRecordHeaderSize) return 0;
  std::string text = GetFieldText(record, tag);
  // The whole text must be an integer: "3a" gives 0 here, while ReadAmountField takes the leading
  // number of "12x" as 12.
  if (text.empty() || !ValidateByType(text, ValueType::INTEGER)) return 0;
  return TextToInt(text);
}

std::size_t SetAmountField(RecordSpan record, std::size_t limit, double amount, std::int16_t tag) {
  if (amount >= kMinMoney)
    return SetFieldText(record, tag, FormatNumberByType(ValueType::CURRENCY, amount), limit);
  // A null value of length 0 takes the field out, so ReadAmountField gives 0 for it afterwards.
  return SetField(record, tag, nullptr, 0, limit);
}

void FillTaxReliefs(TaxReliefs& reliefs, ConstRecordSpan salData, int month, int year) {
  // Clears slots 1-9 too, so a caller must enter the other employers' totals after this call, not
  // before.
  reliefs = TaxReliefs{};
  reliefs.donations5 = ReadAmountField(salData, kSalDataFieldDonations5);
  reliefs.donations15 = ReadAmountField(salData, kSalDataFieldDonations15);
  reliefs.donations50 = ReadAmountField(salData, kSalDataFieldDonations50);
  reliefs.pensionContributions = ReadAmountField(salData, kSalDataFieldPensionContributions);
  // Month and year are replaced together: for month 0 of 2025 the passed year is dropped as well.
  if (!IsValidDate(1, month, year)) {
    month = GetEngineMonth();
    year = GetEngineYear();
  }
  reliefs.childRelief = ChildReliefOf(salData, kSalDataFieldChildren, false, month, year);
  reliefs.disabledChildrenRelief =
      ChildReliefOf(salData, kSalDataFieldDisabledChildren, true, month, year);
}

double SumAccrualCorrections(const PayrollRecord& payslip) {
  double sum = 0;
  // The payslip's own count is capped at the array size, so a larger count cannot lead the loop
  // past the arrays.
  const int count = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i)
    if (IsAccrualCorrection(payslip.accrualCodes[std::size_t(i)]))
      sum += payslip.accrualAmounts[std::size_t(i)];
  return sum;
}
