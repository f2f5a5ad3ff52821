// The separated layouts: bank 11 (TAB), banks 13 and 19 (';').  Values are
// written without padding; a width given is a cut.
#include <string>

#include "payroll/banks/bank_clock.h"
#include "payroll/banks/bank_layout_support.h"
#include "payroll/banks/bank_layouts.h"
#include "payroll/banks/bank_records.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"

namespace {

// Fixes two decimals whatever the value, so 1234.5 becomes 1234.50 and 0.29 stays 0.29. An amount
// of 0.004 would come out as 0.00, which is why the line functions of banks 13 and 19 ask for a
// floor of one cent before they format.
std::string Amount(double amount) {
  return StrPrintf("%.2f", amount);
}

}  // namespace

// Total and count are read from the context as they stand at the call, so the block has to be
// built after the last line. The bank code is cut at 8 characters: RZBBBGSFXX is written as
// RZBBBGSF. The closing false leaves no tab after the payment date.
std::string WriteKBCHeader(const BankFileContext& context) {
  std::string header;
  PutSeparatedRecord(header, '\t',
                     {
                         SeparatedValue(BankSettingText(context.bank, kKbcFieldBankCode), 8),
                         SeparatedValue(BankSettingText(context.bank, kKbcFieldPayerIban), 22),
                         SeparatedValue(BankSettingText(context.bank, kKbcFieldPayerName), 35),
                         Amount(context.total),
                         StrPrintf("%d", context.count),
                         BankSettingText(context.bank, kKbcFieldPaymentDate),
                     },
                     false);
  return header;
}

// Returns the length of the line, CR LF included, or 0 when TakeLinePayee finds nothing to pay;
// the reason for a refusal is then in the context's omission.
std::size_t WriteKBCRecord(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  LinePayee payee;
  if (!TakeLinePayee(context, staffId, payee)) return 0;
  std::string personalNumber = StaffText(staffId, kStaffFieldPersonalNumber);
  // A number that is not exactly 10 characters long is emptied, not cut. Its tab is still written,
  // so the reason stays the fifth field: 75010200181 has 11 digits and gives two tabs in a row.
  if (personalNumber.size() != 10) personalNumber.clear();
  const std::string reason =
      BankReason(context, kKbcFieldReasonAdvance, kKbcFieldReasonSalary, kKbcFieldReasonOther);
  return PutSeparatedRecord(line, '\t',
                            {
                                payee.iban,
                                Amount(payee.amount),
                                SeparatedValue(GetEmployeeFullName(staffId), 35),
                                std::move(personalNumber),
                                SeparatedValue(reason, 70),
                            },
                            false);
}

// The empty sixth value holds a place, so the payer's name stays seventh. With the closing true
// the record also ends in a separator, as in "350.50;2;".
std::string WriteInvestbankHeader(const BankFileContext& context) {
  const BankDate today = BankToday();
  std::string header;
  PutSeparatedRecord(
      header, ';',
      {
          "OMP",
          "BP",
          StrPrintf("%02d%02d%02d", today.day % 100, today.month % 100, today.year % 100),
          BankSettingText(context.bank, kInvestbankFieldBankCode),
          BankSettingText(context.bank, kInvestbankFieldPayerIban),
          {},
          BankSettingText(context.bank, kInvestbankFieldPayerName),
          "BGN",
          Amount(context.total),
          StrPrintf("%d", context.count),
      },
      true);
  return header;
}

std::size_t WriteInvestbankRecord(BankFileContext& context, std::uint32_t staffId,
                                  std::string& line) {
  LinePayee payee;
  // The floor lets 0.01 through and refuses 0.004, which would otherwise print as 0.00.
  if (!TakeLinePayee(context, staffId, payee, AmountFloor::OneCent)) return 0;
  const std::string reason = BankReason(context, kInvestbankFieldReasonAdvance,
                                        kInvestbankFieldReasonSalary, kInvestbankFieldReasonOther);
  // The position in the list is the position in the record, so the empty values must stay: five of
  // them after the reason put the payer's name at place 14 and the Bulstat at 15. Seventeen values
  // with the closing separator make 17 semicolons.
  return PutSeparatedRecord(line, ';',
                            {
                                "BP",
                                GetEmployeeFullName(staffId),
                                GetEmployeeBic(staffId),
                                payee.iban,
                                GetEmployeeBankName(staffId),
                                {},
                                Amount(payee.amount),
                                reason,
                                {},
                                {},
                                {},
                                {},
                                {},
                                BankSettingText(context.bank, kInvestbankFieldPayerName),
                                BankSettingText(context.bank, kInvestbankFieldPayerBulstat),
                                {},
                                {},
                            },
                            true);
}

// Needs an employer as well as the context, unlike the other two headers, so SeparatedLayouts
// wraps it instead of passing it directly.
std::string WriteDBankHeader(const BankFileContext& context, std::uint32_t employer) {
  std::string header;
  PutSeparatedRecord(header, ';',
                     {
                         BankSettingText(context.bank, kBankFieldPayerIban),
                         EmployerText(employer, kEmployerFieldName),
                         Amount(context.total),
                         StrPrintf("%d", context.count),
                     },
                     false);
  return header;
}

std::size_t WriteDBankRecord(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  LinePayee payee;
  if (!TakeLinePayee(context, staffId, payee, AmountFloor::OneCent)) return 0;
  const std::string reason =
      BankReason(context, kBankFieldReasonAdvance, kBankFieldReasonSalary, kBankFieldReasonOther);
  // Nine values without a closing separator: the three empty ones at the end leave the line ending
  // in ";;;" after the reason.
  return PutSeparatedRecord(line, ';',
                            {
                                payee.iban,
                                Amount(payee.amount),
                                BankSettingText(context.bank, kBankFieldPayerCurrency),
                                StaffText(staffId, kStaffFieldPersonalNumber),
                                GetEmployeeFullName(staffId),
                                reason,
                                {},
                                {},
                                {},
                            },
                            false);
}

// Pairs each bank number with its layout. Banks 11 and 13 pass their header function directly;
// bank 19 is put together first because its header depends on the employer.
std::vector<std::pair<std::int32_t, BankFileLayout>> SeparatedLayouts() {
  BankFileLayout bank19 = MakeBankLayout(WriteDBankRecord);
  // The block goes before the lines in the file although it needs their final total and count.
  bank19.closing = BankClosing::Prepend;
  bank19.closingBlock = [](const BankFileContext& c) {
    // Employer 0 stands for a file over every employer; there is no single name to write then, so
    // the block is empty and the file holds just the lines.
    return c.employer != 0 ? WriteDBankHeader(c, c.employer) : std::string();
  };
  return {
      {11, MakeBankLayout(WriteKBCRecord, BankClosing::Prepend, WriteKBCHeader)},
      {13, MakeBankLayout(WriteInvestbankRecord, BankClosing::Prepend, WriteInvestbankHeader)},
      {19, std::move(bank19)},
  };
}
