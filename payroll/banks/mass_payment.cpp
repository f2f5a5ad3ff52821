/*
 * Builds the fixed-width headers and lines of the mass-payment files and bundles them into layouts
 * for the bank file writer. Payer data is looked up in the bank's record, payee data through
 * TakeLinePayee and the employee lookups, and FieldLine sets the columns side by side. A header
 * carries the context's total and count, which are complete only after the lines, so the layouts
 * supply the header as the closing block as well. The header and line forms of a file have to
 * match, which is why both take the same budget choice.
 */
#include "payroll/banks/mass_payment.h"

#include "payroll/banks/bank_catalogue.h"
#include "payroll/banks/bank_layout_support.h"
#include "payroll/banks/bank_records.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"

namespace {

// Fields one after another, each followed by ';'.
class FieldLine {
 public:
  // Works on the caller's string, which must outlive the object, and drops whatever it held, so
  // one string can serve line after line.
  explicit FieldLine(std::string& buffer) : buffer_(buffer) { buffer_.clear(); }
  // After each call position_ equals the buffer's size; the resize brings the buffer to the end
  // that PutFixedField reported before the separator goes on. A row is thus as long as its widths,
  // plus one per field, plus two for CR LF: seven fields of 185 columns in all give 194.
  FieldLine& Field(std::string_view text, std::size_t width) {
    position_ = PutFixedField(buffer_, position_, text, width);
    buffer_.resize(position_);
    buffer_ += ';';
    ++position_;
    return *this;
  }
  FieldLine& Blank(std::size_t width) { return Field({}, width); }
  // Has to come last in a chain: position_ does not move past the CR LF, so a later field would
  // not be placed behind it.
  std::size_t End() {
    buffer_ += "\r\n";
    return buffer_.size();
  }

 private:
  std::string& buffer_;
  std::size_t position_ = 0;
};

// Reads the record anew on each call. A record that cannot be read is treated like an empty field,
// and the row is still written.
std::string BankText(std::int32_t bank, FieldTag tag) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableBanks, std::uint32_t(bank), record)) return {};
  return GetFieldText(record, tag);
}

// A code that is not three characters long, such as "BG" or an empty one, becomes "BGN"; the
// letters themselves are not checked.
std::string Currency(std::int32_t bank) {
  std::string currency = BankText(bank, kBankFieldPayerCurrency);
  return currency.size() == 3 ? currency : "BGN";
}

// The opening fields shared by the three headers: kind, line kind, date,
// payer's BIC and IBAN.
void HeaderStart(FieldLine& line, const BankFileContext& context, std::string_view kind,
                 std::string_view lineKind) {
  // PaymentDate gives eight digits: "5.3.2024" becomes "20240305" and an empty date "00000000".
  line.Field(kind, 3)
      .Field(lineKind, 2)
      .Field(PaymentDate(BankText(context.bank, kBankFieldPayerPaymentDate)), 8)
      .Field(BankText(context.bank, kBankFieldPayerBic), 8)
      .Field(BankText(context.bank, kBankFieldPayerIban), 22);
}

void HeaderEnd(FieldLine& line, const BankFileContext& context, std::string_view mark) {
  // The format itself pads the numbers on the left, so they end at the right edge of their
  // columns: 1534.5 becomes nine blanks and "1534.50".
  line.Field(Currency(context.bank), 3)
      .Field(StrPrintf("%16.02f", context.total), 16)
      .Field(StrPrintf("%6d", context.count), 6)
      .Field(mark, 7);
}

std::string Reason(const BankFileContext& context) {
  // A payment type other than advance or salary takes the third reason text.
  const FieldTag tag = context.paymentType == kBankPayAdvance  ? kBankFieldReasonAdvance
                       : context.paymentType == kBankPaySalary ? kBankFieldReasonSalary
                                                               : kBankFieldReasonOther;
  return BankText(context.bank, tag);
}

// The employee's part every mass-payment line starts with: name, BIC, IBAN;
// false (context.omission set) without an IBAN.
struct Payee {
  std::string name, bic, iban, bankName;
  double amount = 0;
};
// TakeLinePayee also adds the amount to the context's total, so this may run once per line, and a
// true result must end in a written line. On false payee is left untouched.
bool GetPayee(BankFileContext& context, std::uint32_t staffId, Payee& payee) {
  LinePayee line;
  if (!TakeLinePayee(context, staffId, line)) return false;
  payee.iban = std::move(line.iban);
  payee.amount = line.amount;
  payee.name = GetEmployeeFullName(staffId);
  payee.bic = GetEmployeeBic(staffId);
  payee.bankName = GetEmployeeBankName(staffId);
  return true;
}

std::string Amount(double amount) {
  return StrPrintf("%13.02f", amount);
}

}  // namespace

std::string WriteCreditTransferHeader(const BankFileContext& context, bool budget) {
  if (budget) return WriteBudgetPaymentHeader(context);
  std::string buffer;
  FieldLine line(buffer);
  HeaderStart(line, context, "OMP", "DP");
  line.Field(BankText(context.bank, kBankFieldPayerName), 35);
  HeaderEnd(line, context, "ZPL");
  line.End();
  return buffer;
}

std::string WriteBudgetPaymentHeader(const BankFileContext& context) {
  std::string buffer;
  FieldLine line(buffer);
  HeaderStart(line, context, "OBP", "BP");
  // Six blank columns and their separator make this header seven characters longer than the credit
  // transfer one, 129 against 122.
  line.Blank(6).Field(BankText(context.bank, kBankFieldPayerName), 35);
  HeaderEnd(line, context, {});
  line.End();
  return buffer;
}

std::string WriteIABankHeader(const BankFileContext& context) {
  std::string buffer;
  FieldLine line(buffer);
  HeaderStart(line, context, "OMP", "DP");
  line.Field(BankText(context.bank, kBankFieldPayerName), 35);
  // The mark stays blank but keeps its seven columns, so the header is still 122 long.
  HeaderEnd(line, context, {});
  line.End();
  return buffer;
}

std::size_t WriteCreditTransferRecord(BankFileContext& context, std::uint32_t staffId,
                                      std::string& line, bool budget) {
  if (budget) return WriteBudgetPaymentRecord(context, staffId, line);
  Payee payee;
  // The string is cleared only when FieldLine is built, so after a return of 0 it still holds its
  // former text; callers must go by the length.
  if (!GetPayee(context, staffId, payee)) return 0;
  return FieldLine(line)
      .Field("DP", 2)
      .Field(payee.name, 35)
      .Field(payee.bic, 8)
      .Field(payee.iban, 22)
      .Field(payee.bankName, 35)
      .Field(Amount(payee.amount), 13)
      .Field(Reason(context), 70)
      .Blank(12)
      .Blank(6)
      .Blank(3)
      .Blank(8)
      .End();
}

std::size_t WriteBudgetPaymentRecord(BankFileContext& context, std::uint32_t staffId,
                                     std::string& line) {
  Payee payee;
  if (!GetPayee(context, staffId, payee)) return 0;
  RecordBuffer employer{};
  const auto employerId =
      std::uint32_t(TableGetFieldInt(kTableStaff, staffId, kStaffFieldEmployer, 4));
  // An employee without an employer, or with one whose record cannot be read, still gets a line:
  // the amount is already in the total, and leaving here would make the header disagree with the
  // lines. Zeroing removes anything a failed read may have left in the buffer.
  if (employerId == 0 || !TableReadRecord(kTableEmployers, employerId, employer)) employer.fill(0);
  return FieldLine(line)
      .Field("BP", 2)
      .Field(payee.name, 35)
      .Field(payee.bic, 8)
      .Field(payee.iban, 22)
      .Blank(6)
      .Field(payee.bankName, 35)
      .Field(Amount(payee.amount), 13)
      .Field(Reason(context), 70)
      .Blank(12)
      .Field("9", 18)
      .Blank(8)
      .Blank(8)
      .Blank(8)
      .Field(GetFieldText(employer, kEmployerFieldEik), 13)
      .Blank(10)
      .Blank(10)
      .Field(GetFieldText(employer, kEmployerFieldName), 30)
      .Blank(6)
      .Blank(3)
      .Blank(8)
      .End();
}

std::size_t WriteIABankRecord(BankFileContext& context, std::uint32_t staffId, std::string& line) {
  Payee payee;
  if (!GetPayee(context, staffId, payee)) return 0;
  RecordBuffer staff{};
  // The amount is already counted at this point too, so an unreadable staff record must not drop
  // the line.
  if (!TableReadRecord(kTableStaff, staffId, staff)) staff.fill(0);
  // The prefix and the personal number share the 70 columns with the reason: three letters and ten
  // digits leave 57 for the reason text.
  return FieldLine(line)
      .Field("DP", 2)
      .Field(payee.name, 35)
      .Field(payee.bic, 8)
      .Field(payee.iban, 22)
      .Field(payee.bankName, 35)
      .Field(Amount(payee.amount), 13)
      .Field(std::string("ЕГН"_cp.view()) + GetFieldText(staff, kStaffFieldPersonalNumber) +
                 Reason(context),
             70)
      .End();
}

// Opening and closing use the same function, so the header first written with unfinished totals is
// replaced by one of equal length. A header whose length changed in between, for instance through
// a changed budget flag, would no longer fit the space before the first line.
std::vector<std::pair<std::int32_t, BankFileLayout>> MassPaymentLayouts() {
  BankFileLayout placeholder;
  placeholder.opening = [](const BankFileContext& c) {
    return WriteCreditTransferHeader(c, c.budget);
  };
  placeholder.line = [](BankFileContext& c, std::uint32_t id, std::string& line) {
    return WriteCreditTransferRecord(c, id, line, c.budget);
  };
  placeholder.closing = BankClosing::Overwrite;
  placeholder.closingBlock = placeholder.opening;

  // Bank 7 writes nothing at the start; the closing block, already copied from placeholder, goes
  // in front of the finished lines instead.
  BankFileLayout inFront = placeholder;
  inFront.opening = nullptr;
  inFront.closing = BankClosing::Prepend;

  BankFileLayout bank18;
  bank18.opening = [](const BankFileContext& c) { return WriteIABankHeader(c); };
  bank18.line = [](BankFileContext& c, std::uint32_t id, std::string& line) {
    return WriteIABankRecord(c, id, line);
  };
  bank18.closing = BankClosing::Overwrite;
  bank18.closingBlock = bank18.opening;

  return {{1, placeholder}, {7, inFront}, {14, placeholder}, {18, bank18}, {20, placeholder}};
}

// Passes false for the budget form in both places, so the context's budget flag has no effect on
// these files.
BankFileLayout StandardBankLayout() {
  BankFileLayout layout;
  layout.opening = [](const BankFileContext& c) { return WriteCreditTransferHeader(c, false); };
  layout.line = [](BankFileContext& c, std::uint32_t id, std::string& line) {
    return WriteCreditTransferRecord(c, id, line, false);
  };
  layout.closing = BankClosing::Overwrite;
  layout.closingBlock = layout.opening;
  return layout;
}
