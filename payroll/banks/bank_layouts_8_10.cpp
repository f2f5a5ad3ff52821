// The fixed-width layouts of banks 8, 9 and 10.
#include <cmath>
#include <string>

#include "payroll/banks/bank_layout_support.h"
#include "payroll/banks/bank_layouts.h"
#include "payroll/banks/bank_records.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/employer_fields.h"

namespace {

// Shared by both forms of the line, which differ in the room they give the text: 35 bytes in the
// credit transfer, 70 in the budget payment.
std::string CcbReason(const BankFileContext& context) {
  return BankReason(context, kCcbFieldReasonAdvance, kCcbFieldReasonSalary, kCcbFieldReasonOther);
}

}  // namespace

std::string WriteCCBHeader(const BankFileContext& context) {
  std::string date = BankSettingText(context.bank, kCcbFieldPaymentDate);
  // The length is tested here because DayMonthYear returns empty text for other lengths.
  // "05.03.2024" becomes "05032024", while a date already stored as "05032024" passes through
  // unchanged.
  if (date.size() == 10) date = DayMonthYear(date);
  std::string header;
  // Total and count are padded with blanks to a fixed width, so the header written at the end
  // covers the first one exactly. The widths add up to 108, with CR LF kCCBHeaderLength.
  PutFixedRecord(header, {
                             {5, "OMPDP"},
                             {8, std::move(date)},
                             {22, BankSettingText(context.bank, kCcbFieldPayerIban)},
                             {6, BankSettingText(context.bank, kCcbField204)},
                             {35, BankSettingText(context.bank, kCcbFieldPayerName)},
                             {13, StrPrintf("%13.02f", context.total)},
                             {6, StrPrintf("%6d", context.count)},
                             {8, BankSettingText(context.bank, kCcbField206)},
                             {5, "FIXED"},
                         });
  return header;
}

std::size_t WriteCCBRecord(BankFileContext& context, std::uint32_t staffId, std::string& line,
                           bool budget) {
  // The choice comes before TakeLinePayee, since the budget function makes that call itself;
  // taking the payee first would run the checks twice and add the amount to the total.
  if (budget) return WriteCCBBudgetRecord(context, staffId, line);
  LinePayee payee;
  // The default applies, so the amount is added to the total that WriteCCBHeader prints at the
  // end.
  if (!TakeLinePayee(context, staffId, payee)) return 0;
  // The last two dates go through DayMonthYear without the length test of the header, so a date
  // that is not 10 characters long leaves eight blanks. The widths add up to 264, and CR LF makes
  // kCCBLineLength.
  return PutFixedRecord(line,
                        {
                            {8, BankDataText(staffId, kBankDataFieldSecond)},
                            {22, payee.iban},
                            {13, StrPrintf("%13.02f", payee.amount)},
                            {35, GetEmployeeFullName(staffId)},
                            {35, CcbReason(context)},
                            {41, {}},
                            {18, BankSettingText(context.bank, kCcbField210)},
                            {8, {}},
                            {8, DayMonthYear(BankSettingText(context.bank, kCcbFieldDate211))},
                            {8, DayMonthYear(BankSettingText(context.bank, kCcbFieldDate212))},
                            {35, BankSettingText(context.bank, kCcbFieldPayerName)},
                            {13, BankSettingText(context.bank, kCcbFieldPayerBulstat)},
                            {20, {}},
                        });
}

std::size_t WriteCCBBudgetRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line) {
  LinePayee payee;
  // This form has no header to print a total, so the amount stays out of the context's.
  if (!TakeLinePayee(context, staffId, payee, AmountFloor::AboveZero, LineTotal::Keep)) return 0;
  // The payer's name and number come from the employee's own employer record here, not from the
  // bank's settings as in the credit transfer. Lines of one file can thus name different
  // employers, and an employer of 0 leaves both fields blank.
  const std::uint32_t employer = EmployerOf(staffId);
  // The widths add up to 279, and CR LF makes kCCBBudgetLineLength.
  return PutFixedRecord(line, {
                                  {22, payee.iban},
                                  {13, StrPrintf("%13.02f", payee.amount)},
                                  {35, GetEmployeeFullName(staffId)},
                                  {70, CcbReason(context)},
                                  {70, {}},
                                  {6, {}},
                                  {30, EmployerText(employer, kEmployerFieldName)},
                                  {13, EmployerText(employer, kEmployerFieldEik)},
                                  {10, {}},
                                  {10, {}},
                              });
}

std::size_t WriteProCreditRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line) {
  LinePayee payee;
  if (!TakeLinePayee(context, staffId, payee, AmountFloor::AboveZero, LineTotal::Keep)) return 0;
  const std::string reason = BankReason(context, kProCreditFieldReasonAdvance,
                                        kProCreditFieldReasonSalary, kProCreditFieldReasonOther);
  // Built once because the line carries the same date in two adjacent fields. A setting without
  // digits gives "00000000", not blanks.
  const std::string paymentDate =
      PaymentDate(BankSettingText(context.bank, kProCreditFieldPaymentDate));
  // The amount is a whole number of hundredths in 14 digits: 1234.56 prints as "00000000123456".
  // Rounding matters because 19.99 * 100 falls just below 1999 in a double, and cutting the
  // fraction would lose a cent. The widths add up to 297, with CR LF kProCreditLineLength.
  return PutFixedRecord(line, {
                                  {3, "311"},
                                  {8, TodayText()},
                                  {6, "000000"},
                                  {8, "23092309"},
                                  {26, "Прокредит Банк"_cp},
                                  {26, GetEmployeeFullName(staffId)},
                                  {10, BankDataText(staffId, kBankDataFieldAccount)},
                                  {10, "0000000000"},
                                  {8, "23092309"},
                                  {26, "Прокредит Банк"_cp},
                                  {3, BankSettingText(context.bank, kProCreditFieldCurrency)},
                                  {14, StrPrintf("%014lld", std::llround(payee.amount * 100))},
                                  {26, reason},
                                  {26, {}},
                                  {26, EmployerText(EmployerOf(staffId), kEmployerFieldName)},
                                  {10, BankSettingText(context.bank, kProCreditFieldPayerIban)},
                                  {10, "0000000000"},
                                  {12, "000000000000"},
                                  {8, paymentDate},
                                  {8, paymentDate},
                                  {6, {}},
                                  {6, {}},
                                  {6, "000000"},
                                  {1, {}},
                                  {4, {}},
                              });
}

std::size_t WriteFIBRecord(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  LinePayee payee;
  // Bank 10 has no header or trailer, so the total is not kept.
  if (!TakeLinePayee(context, staffId, payee, AmountFloor::AboveZero, LineTotal::Keep)) return 0;
  const std::string reason =
      BankReason(context, kFibFieldReasonAdvance, kFibFieldReasonSalary, kFibFieldReasonOther);
  const std::uint32_t employer = EmployerOf(staffId);
  // The one-byte empty fields put a blank between the neighbouring values, even when a name fills
  // its whole width. The widths add up to 248, and CR LF makes kFIBLineLength.
  return PutFixedRecord(line, {
                                  {22, payee.iban},
                                  {1, {}},
                                  {13, StrPrintf("%13.02f", payee.amount)},
                                  {1, {}},
                                  {35, GetEmployeeFullName(staffId)},
                                  {1, {}},
                                  {35, reason},
                                  {44, {}},
                                  {1, "9"},
                                  {45, {}},
                                  {32, EmployerText(employer, kEmployerFieldName)},
                                  {4, {}},
                                  {14, EmployerText(employer, kEmployerFieldEik)},
                              });
}

std::vector<std::pair<std::int32_t, BankFileLayout>> LayoutsOfBanks8To10() {
  // Only the credit-transfer form of bank 8 has a header.
  const auto ccbHeader = [](const BankFileContext& c) {
    // The same function opens and closes the file, so c.budget must hold the same value at both
    // moments: a header built at the end alone would be written over the first line. In the budget
    // form the empty text leaves no bytes to place there.
    return c.budget ? std::string() : WriteCCBHeader(c);
  };
  // One layout serves both forms of bank 8; the header and the line each read the form from the
  // context when they are called.
  BankFileLayout bank8;
  bank8.opening = ccbHeader;
  bank8.line = [](BankFileContext& c, std::uint32_t id, std::string& line) {
    return WriteCCBRecord(c, id, line, c.budget);
  };
  bank8.closing = BankClosing::Overwrite;
  bank8.closingBlock = ccbHeader;
  // Banks 9 and 10 take the defaults of MakeBankLayout, so their files consist of the employees'
  // lines alone.
  return {
      {8, std::move(bank8)},
      {9, MakeBankLayout(WriteProCreditRecord)},
      {10, MakeBankLayout(WriteFIBRecord)},
  };
}
