/*
 * Builds the on-line payment files of banks 1, 3 and 8 whole in memory and then writes them in one
 * step. WriteOnlineBankingFile picks the line function of the bank and calls it for each chosen
 * employee; the function fills the line or gives 0 and leaves the reason in the shared
 * BankFileContext. The same context gathers the total and the count. The header of bank 1 and the
 * summary of bank 3 read them, so both are built after the last line although they stand first in
 * the file.
 */
#include "payroll/banks/online_banking.h"

#include <algorithm>
#include <filesystem>

#include "payroll/banks/bank_records.h"
#include "payroll/engine/payslip_calc.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/bank_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"

namespace {

constexpr double kMinimumAmount = 0.01;

// The tolerance lets through an amount of 0.01 that arithmetic left slightly smaller: the limit is
// 0.009999, so 0.005 still fails.
bool PaysAmount(double amount) {
  // Half a stotinka below the minimum counts as below it.
  return amount >= kMinimumAmount - 0.000001;
}

// The IBAN and amount of the employee's payment, checked as the transfer
// files check them: false, with the context's omission set, without a valid
// IBAN or with an amount below the minimum.
bool TakePayment(BankFileContext& context, std::uint32_t staffId, std::string& iban,
                 double& amount) {
  // TakeLineIban sets the omission itself. As it runs first, an employee with neither an IBAN nor
  // an amount is named for the IBAN.
  if (!TakeLineIban(context, staffId, iban)) return false;
  amount = GetBankPaymentAmount(staffId, context.paymentType);
  if (PaysAmount(amount)) return true;
  context.omission = BankOmission::NoAmount;
  return false;
}

// The text with ';' and every control byte written as blanks
// (IsBlankedInBankText), cut at `cut` (0: whole).
std::string Clean(std::string_view text, std::size_t cut = 0) {
  // The cut may come before the blanking because one byte is replaced by one byte, so the length
  // stays within the cut.
  std::string clean(cut != 0 ? text.substr(0, cut) : text);
  std::replace_if(clean.begin(), clean.end(), IsBlankedInBankText, ' ');
  return clean;
}

// The cleaned text filled with blanks to the width and cut at it.
std::string Padded(std::string_view text, std::size_t width) {
  std::string padded = Clean(text, width);
  // An empty text becomes a value of blanks only: a missing BIC at width 8 is written as eight
  // blanks, not as an empty value.
  padded.resize(width, ' ');
  return padded;
}

// Values one after another, each followed by ';', ended by CR LF.
class ValueLine {
 public:
  // The line works in the caller's string, which must outlive it, and drops what the string held,
  // so one buffer can serve all employees in turn.
  explicit ValueLine(std::string& buffer) : buffer_(buffer) { buffer_.clear(); }
  // The text is appended as it is. Record texts have to pass through Clean or Padded first, or a
  // ';' in them would shift the values behind it.
  ValueLine& Value(std::string_view text) {
    buffer_ += text;
    buffer_ += ';';
    return *this;
  }
  ValueLine& Empty(int count = 1) {
    for (int i = 0; i < count; ++i) buffer_ += ';';
    return *this;
  }
  // The size is at least 2 because of the line end, so a finished line cannot be taken for the 0
  // that marks an omitted employee.
  std::size_t End() {
    buffer_ += "\r\n";
    return buffer_.size();
  }

 private:
  std::string& buffer_;
};

// Bank 0 or a failed read gives an empty text; the callers still write the separator or the field,
// so the layout holds.
std::string BankText(std::int32_t bank, FieldTag tag) {
  RecordBuffer record{};
  if (bank == 0 || !TableReadRecord(kTableBanks, std::uint32_t(bank), record)) return {};
  return GetFieldText(record, tag);
}

std::string StaffText(std::uint32_t staffId, FieldTag tag) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableStaff, staffId, record)) return {};
  return GetFieldText(record, tag);
}

// The employee's employer record; zeroed when he has none.
RecordBuffer EmployerOf(std::uint32_t staffId) {
  RecordBuffer employer{};
  const auto id = std::uint32_t(TableGetFieldInt(kTableStaff, staffId, kStaffFieldEmployer, 4));
  if (id == 0 || !TableReadRecord(kTableEmployers, id, employer)) employer.fill(0);
  return employer;
}

std::string Amount(double amount) {
  return StrPrintf("%.2f", amount);
}

// SWIFT amounts have a decimal comma: 1250.75 becomes "1250,75".
std::string SwiftAmount(double amount) {
  std::string text = Amount(amount);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

// The remainders keep each part at two digits: 5 March 2024 gives "240305".
std::string Yymmdd() {
  const BankDate date = BankToday();
  return StrPrintf("%02u%02u%02u", unsigned(date.year - 2000) % 100u, unsigned(date.month) % 100u,
                   unsigned(date.day) % 100u);
}

// Bank 1's reason for the payment type.
FieldTag MunicipalReasonField(int paymentType) {
  return paymentType == kBankPayAdvance  ? kBankFieldReasonAdvance
         : paymentType == kBankPaySalary ? kBankFieldReasonSalary
                                         : kBankFieldReasonOther;
}

// Bank 3's reason word for the payment type.
std::string_view SwiftReason(int paymentType) {
  // Static, because the function returns a view and the text behind it must outlive the call.
  static const std::string advance = "Аванс"_cp, salary = "Заплата"_cp,
                           extra = "Допълнително възнаграждение"_cp;
  return paymentType == kBankPayAdvance ? advance : paymentType == kBankPaySalary ? salary : extra;
}

std::string SwiftCurrency(const BankFileContext& context) {
  return Clean(BankText(context.bank, kUniCreditFieldCurrency));
}

// "dd.mm.yyyy" as "yyyymmdd": characters 6-9, 3-4 and 0-1 of the text.
std::string ReorderedDate(std::string_view typed) {
  const auto part = [&](std::size_t from, std::size_t count) {
    // substr throws when it starts behind the end, so a part missing from a short text is left
    // empty instead. "05.03.2024" gives "2024", "03" and "05".
    return from < typed.size() ? typed.substr(from, count) : std::string_view();
  };
  std::string date(part(6, 4));
  date += part(3, 2);
  date += part(0, 2);
  return date;
}

}  // namespace

// WriteOnlineBankingFile relies on this test: after it, a bank that is neither 1 nor 3 is treated
// as bank 8.
bool HasOnlineBankingFile(std::int32_t bank) {
  return bank == 1 || bank == 3 || bank == 8;
}

std::size_t WriteMunicipalBankOnlineRecord(BankFileContext& context, std::uint32_t staffId,
                                           std::string& line) {
  std::string iban;
  double amount = 0;
  if (!TakePayment(context, staffId, iban, amount)) {
    line.clear();
    return 0;
  }
  // Added only once the payment is accepted, so omitted employees do not enter the header's total.
  context.total += amount;
  const RecordBuffer employer = EmployerOf(staffId);
  // A value is known only by its place, so an unused one still needs its ';'. A change here must
  // keep the 20 separators of the line.
  return ValueLine(line)
      .Value("BP")
      .Value(Clean(GetEmployeeFullName(staffId), 35))
      .Value(Padded(GetEmployeeBic(staffId), 8))
      .Value(Padded(iban, kIbanLength))
      .Empty()
      .Value(Clean(BankText(GetEmployeeCardBank(staffId), kBankFieldName), 35))
      .Value(Amount(amount))
      .Value(Clean(BankText(context.bank, MunicipalReasonField(context.paymentType)), 70))
      .Empty()
      .Value("9")
      .Empty(3)
      .Value(Clean(GetFieldText(employer, kEmployerFieldEik), 13))
      .Value("0")
      .Value("0")
      .Value(Clean(GetFieldText(employer, kEmployerFieldName), 30))
      .Empty(3)
      .End();
}

// Call it after the last employee line, when the total and the count in the context are final.
std::string WriteMunicipalBankOnlineHeader(const BankFileContext& context) {
  std::string header;
  ValueLine(header)
      .Value("OBP")
      .Value("BP")
      .Value(Padded(ReorderedDate(BankText(context.bank, kBankFieldPayerPaymentDate)), 8))
      .Value(Padded(BankText(context.bank, kBankFieldPayerBic), 8))
      .Value(Padded(BankText(context.bank, kBankFieldPayerIban), kIbanLength))
      .Empty()
      .Value(Clean(BankText(context.bank, kBankFieldPayerName), 35))
      .Value(Clean(BankText(context.bank, kBankFieldPayerCurrency)))
      .Value(Amount(context.total))
      .Value(StrPrintf("%u", unsigned(context.count)))
      .Empty()
      .End();
  return header;
}

std::size_t WriteCCBOnlineRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line) {
  std::string iban;
  double amount = 0;
  if (!TakePayment(context, staffId, iban, amount)) {
    line.clear();
    return 0;
  }
  // Without an employer the zeroed record gives an empty name and EIK, but their separators stay.
  const RecordBuffer employer = EmployerOf(staffId);
  return ValueLine(line)
      .Value("NB")
      .Value(Clean(BankText(context.bank, kCcbFieldPaymentDate)))
      .Value(Amount(amount))
      .Value(Clean(iban))
      .Value(Clean(GetEmployeeFullName(staffId), 26))
      .Empty(2)
      .Value(Clean(GetFieldText(employer, kEmployerFieldName), 30))
      .Value(Clean(GetFieldText(employer, kEmployerFieldEik)))
      .Empty()
      .End();
}

std::size_t WriteMT103Message(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  std::string iban;
  double amount = 0;
  if (!TakePayment(context, staffId, iban, amount)) {
    line.clear();
    return 0;
  }
  const std::string date = Yymmdd();
  const std::string fullName = GetEmployeeFullName(staffId);
  std::string personalNumber = StaffText(staffId, kStaffFieldPersonalNumber);
  line = "{1:F01UNCRBGSFXXXX0000000000}{2:I103UNCRBGSFXXXXN0000}{4:\r\n";
  // The reference is the date and ten digits, "2403050000000001" for the first message, which
  // fills the 16 characters SWIFT allows in field 20. The count grows only after a written
  // message, so an omitted employee leaves no gap in the numbers.
  line += ":20:" + date + StrPrintf("%010u", unsigned(context.count + 1)) + "\r\n";
  line += ":23B:CRED\r\n";
  line += ":32A:" + date + SwiftCurrency(context) + SwiftAmount(amount) + "\r\n";
  // Cleaned once and used twice: as the payer's account and as the source of the payer bank's BIC.
  const std::string payerIban = Clean(BankText(context.bank, kBankFieldPayerIban));
  line += ":50K:/" + payerIban + "\r\n";
  line += ":52D:" + BicFromIban(payerIban) + "\r\n";
  line += ":57D:" + Clean(GetEmployeeBic(staffId)) + "\r\n";
  line += ":59:/" + Clean(iban) + "\r\n";
  // The second line of field 59, the payee's name, cut to 35 characters; the /IZL/ line below
  // carries it uncut.
  line += Clean(fullName, 35) + "\r\n";
  line += ":70:" + std::string(SwiftReason(context.paymentType)) + "\r\n";
  line += ":71A:SHA\r\n";
  line += ":72:/DTYPE/BUDJ/OPER/BISER\r\n";
  line += "/DOC/NUM9DAT" + date + "\r\n";
  line += "/EGN/" + Clean(personalNumber, 15) + "\r\n";
  line += "/IZL/" + Clean(fullName) + "\r\n";
  line += "-}";
  // WriteMT198Message reports this sum, so it must be complete before the summary is built.
  context.total += amount;
  return line.size();
}

std::string WriteMT198Message(const BankFileContext& context) {
  const std::string date = Yymmdd();
  std::string message = "{1:F01UNCRBGSFXXXX0000000000}{2:I198UNCRBGSFXXXXN0000}{4:\r\n";
  message += ":20:" + date + '/' + std::string(SwiftReason(context.paymentType)) + "\r\n";
  message += ":12:151\r\n";
  message += ":77E::B01:" + date + "\r\n";
  message += ":B1T:007" + SwiftCurrency(context) + SwiftAmount(context.total) + "\r\n";
  message += "-}";
  return message;
}

bool WriteOnlineBankingFile(const BankFileRequest& request, const std::string& fileName,
                            BankFileResult* result) {
  if (!HasOnlineBankingFile(request.bank) || fileName.empty()) return false;
  BankFileContext context;
  context.bank = request.bank;
  context.paymentType = request.paymentType;
  context.employer = request.employer;

  using LineFunction = std::size_t (*)(BankFileContext&, std::uint32_t, std::string&);
  const LineFunction lineOf = request.bank == 1   ? WriteMunicipalBankOnlineRecord
                              : request.bank == 3 ? WriteMT103Message
                                                  : WriteCCBOnlineRecord;
  std::string lines, line;
  std::vector<BankFileOmission> omitted;
  for (const std::uint32_t staffId : ChooseBankFileStaff(request)) {
    // The omission is copied at once, because the context has one place for it and the next
    // omitted employee overwrites it.
    if (lineOf(context, staffId, line) == 0) {
      omitted.push_back({staffId, context.omission});
      continue;
    }
    lines += line;
    // Raised after the line is built: WriteMT103Message numbers its message with the count + 1.
    ++context.count;
  }

  std::string bytes;
  if (request.bank == 1)
    bytes = WriteMunicipalBankOnlineHeader(context) + lines + '\x1A';
  else if (request.bank == 3)
    bytes = WriteMT198Message(context) + lines;
  else
    bytes = std::move(lines);
  // A failed write returns before the result is touched, so the caller's result keeps its old
  // contents.
  if (!WriteFileAtomic(std::filesystem::path(fileName), bytes)) return false;
  if (result) {
    result->lines = context.count;
    result->omitted = std::move(omitted);
  }
  return true;
}
