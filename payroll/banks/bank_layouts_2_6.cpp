// The fixed-width layouts of banks 2 to 6: records without separators.
#include <string>

#include "payroll/banks/bank_layout_support.h"
#include "payroll/banks/bank_layouts.h"
#include "payroll/banks/bank_records.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/staff_fields.h"

namespace {

// "%0<width+1>.02f" without its point: the last two digits are the
// stotinki.
std::string AmountWithoutPoint(double amount, int width) {
  // The extra character of width is the point that is erased next: 1234.5 at width 14 prints as
  // "000000001234.50", 15 characters, and leaves "00000000123450", 14 characters.
  std::string text = StrPrintf("%0*.02f", width + 1, amount);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.erase(point, 1);
  return text;
}

// Works in place on the finished record and returns its length, so a line function can end with
// this call.
std::size_t UpperCased(std::string& line) {
  UpperCaseCyrillic(line.data(), line.size());
  return line.size();
}

}  // namespace

// The fields take 56 bytes and CR LF two, which gives kUBBHeaderLength. The length must not depend
// on total or count, because the final header is written over the placeholder that stands in front
// of the first line.
std::string WriteUBBHeader(const BankFileContext& context) {
  std::string header;
  PutFixedRecord(header, {
                             {8, TodayText()},
                             {22, BankSettingText(context.bank, kUbbFieldPayerIban)},
                             {21, StrPrintf("%.02f", context.total)},
                             {5, StrPrintf("%d", context.count)},
                         });
  return header;
}

std::size_t WriteUBBRecord(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  LinePayee payee;
  // The payee is taken before any other text is looked up; the 0 returned here leaves the omission
  // already set in the context for the caller.
  if (!TakeLinePayee(context, staffId, payee)) return 0;
  const std::string reason =
      BankReason(context, kUbbFieldReasonAdvance, kUbbFieldReasonSalary, kUbbFieldReasonOther);
  // The widths add up to 160, and CR LF brings the line to kUBBLineLength. A change to a width has
  // to be matched in that constant.
  return PutFixedRecord(line, {
                                  {8, BankDataText(staffId, kBankDataFieldSecond)},
                                  {22, payee.iban},
                                  {10, StaffText(staffId, kStaffFieldPersonalNumber)},
                                  {35, GetEmployeeFullName(staffId)},
                                  {15, StrPrintf("%.02f", payee.amount)},
                                  {70, reason},
                              });
}

std::size_t WriteUniCreditRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line) {
  LinePayee payee;
  if (!TakeLinePayee(context, staffId, payee)) return 0;
  std::string second = BankDataText(staffId, kBankDataFieldSecond);
  // The width must be taken before the text is moved into the field list below. The first five
  // fields take 85 bytes, so with CR LF the line has 85 + 15 + 2 = 102 bytes for a two-character
  // text and 85 + 8 + 2 = 95 otherwise, an empty text included.
  const std::size_t secondWidth = second.size() == 2 ? 15 : 8;
  return PutFixedRecord(line, {
                                  {35, GetEmployeeFullName(staffId)},
                                  {22, payee.iban},
                                  {10, StaffText(staffId, kStaffFieldPersonalNumber)},
                                  {3, BankSettingText(context.bank, kUniCreditFieldCurrency)},
                                  {15, StrPrintf("%15.02f", payee.amount)},
                                  {secondWidth, std::move(second)},
                              });
}

// Appended once the lines are done, when the context's total holds the sum of the written amounts.
// A stored date that is not 10 characters long becomes eight blanks, so the fields after it keep
// their places.
std::string WriteUniCreditTrailer(const BankFileContext& context) {
  std::string trailer;
  PutFixedRecord(trailer,
                 {
                     {8, DayMonthYear(BankSettingText(context.bank, kUniCreditFieldPaymentDate))},
                     {8, DayMonthYear(BankSettingText(context.bank, kUniCreditFieldValueDate))},
                     {22, BankSettingText(context.bank, kUniCreditFieldPayerIban)},
                     {3, BankSettingText(context.bank, kUniCreditFieldCurrency)},
                     {15, StrPrintf("%15.02f", context.total)},
                 });
  return trailer;
}

std::string WriteDSKHeader(const BankFileContext& context) {
  std::string header;
  // Fields with empty text are blank filler that holds the later fields at their offsets. The
  // total is zero-padded without its point: 1234.5 prints as twelve zeros and "123450". The widths
  // add up to 107, and CR LF makes kDSKHeaderLength.
  PutFixedRecord(header, {
                             {2, "DP"},
                             {8, PaymentDate(BankSettingText(context.bank, kDskFieldPaymentDate))},
                             {22, BankSettingText(context.bank, kDskFieldPayerIban)},
                             {6, {}},
                             {35, BankSettingText(context.bank, kDskFieldPayerName)},
                             {3, BankSettingText(context.bank, kDskFieldCurrency)},
                             {18, AmountWithoutPoint(context.total, 18)},
                             {6, StrPrintf("%06d", context.count)},
                             {7, {}},
                         });
  // Raised after the record is put together, so the payer name from the settings is covered too.
  UpperCased(header);
  return header;
}

std::size_t WriteDSKRecord(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  LinePayee payee;
  if (!TakeLinePayee(context, staffId, payee)) return 0;
  const std::string reason =
      BankReason(context, kDskFieldReasonAdvance, kDskFieldReasonSalary, kDskFieldReasonOther);
  // The amount has 14 digits here against 18 in the header, both with the last two as the
  // fraction. The widths add up to 145, with CR LF kDSKLineLength.
  PutFixedRecord(line, {
                           {4, "PORD"},
                           {22, payee.iban},
                           {35, GetEmployeeFullName(staffId)},
                           {14, AmountWithoutPoint(payee.amount, 14)},
                           {35, reason},
                           {35, {}},
                       });
  return UpperCased(line);
}

std::size_t WriteHebrosRecord(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  LinePayee payee;
  // Bank 5 has neither header nor trailer, so nothing would print a total and the context's is
  // left alone.
  if (!TakeLinePayee(context, staffId, payee, AmountFloor::AboveZero, LineTotal::Keep)) return 0;
  return PutFixedRecord(line, {
                                  {22, payee.iban},
                                  {15, StrPrintf("%15.02f", payee.amount)},
                              });
}

std::string WriteExpressBankPayerLine(const BankFileContext& context) {
  std::string payer;
  // The name is padded or cut to 50 bytes, so the line is 52 bytes long with CR LF for every
  // payer. The header's offset in the file relies on that.
  PutFixedRecord(payer, {{50, BankSettingText(context.bank, kExpressFieldPayerName)}});
  return payer;
}

std::string WriteExpressBankHeader(const BankFileContext& context) {
  std::string header;
  // Unlike the amounts of bank 4, the total keeps its point inside the zero padding: 1234.5 prints
  // as "00000000000001234.50", 20 characters. The widths add up to 70, with CR LF
  // kExpressBankHeaderLength.
  PutFixedRecord(header, {
                             {2, "01"},
                             {20, StrPrintf("%020.02f", context.total)},
                             {25, BankSettingText(context.bank, kExpressFieldPayerIban)},
                             {5, StrPrintf("%05d", context.count)},
                             {8, TodayText()},
                             {10, BankSettingText(context.bank, kExpressFieldPayerBin)},
                         });
  return header;
}

std::size_t WriteExpressBankRecord(BankFileContext& context, std::uint32_t staffId,
                                   std::string& line) {
  LinePayee payee;
  if (!TakeLinePayee(context, staffId, payee)) return 0;
  // The amount is printed in the same zero-padded form as the header's total, with the point kept.
  // The widths add up to 123, and CR LF makes kExpressBankLineLength.
  return PutFixedRecord(line, {
                                  {2, "02"},
                                  {10, StaffText(staffId, kStaffFieldPersonalNumber)},
                                  {26, GetEmployeeFullName(staffId)},
                                  {34, BankDataText(staffId, kBankDataFieldSecond)},
                                  {8, TodayText()},
                                  {20, StrPrintf("%020.02f", payee.amount)},
                                  {1, "0"},
                                  {22, payee.iban},
                              });
}

std::vector<std::pair<std::int32_t, BankFileLayout>> LayoutsOfBanks2To6() {
  // No placeholder is asked for, because the opening of this bank is two lines while its closing
  // block is just the second one. The opening is therefore set by hand below.
  BankFileLayout bank6 =
      MakeBankLayout(WriteExpressBankRecord, BankClosing::Overwrite, WriteExpressBankHeader);
  // The final header goes behind the payer line, which stays as first written. Offset 0 would
  // destroy the payer line and leave the placeholder header with total and count 0 in the file.
  bank6.closingOffset = kExpressBankPayerLineLength;
  bank6.opening = [](const BankFileContext& c) {
    return WriteExpressBankPayerLine(c) + WriteExpressBankHeader(c);
  };
  // Banks 2 and 4 open with their own header as placeholder and overwrite it at the end; bank 3
  // writes nothing in front and appends its trailer; bank 5 takes the defaults and has lines
  // alone.
  return {
      {2, MakeBankLayout(WriteUBBRecord, BankClosing::Overwrite, WriteUBBHeader, true)},
      {3, MakeBankLayout(WriteUniCreditRecord, BankClosing::Append, WriteUniCreditTrailer)},
      {4, MakeBankLayout(WriteDSKRecord, BankClosing::Overwrite, WriteDSKHeader, true)},
      {5, MakeBankLayout(WriteHebrosRecord)},
      {6, std::move(bank6)},
  };
}
