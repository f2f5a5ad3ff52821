/*
 * Turns stored records and payment amounts into the text of bank file lines. Settings, staff and
 * employer texts come through one lookup that yields empty text for an absent record, so a builder
 * pads instead of failing. A line function first calls TakeLinePayee, which either fills the IBAN
 * and amount or sets the omission, and then hands its texts to one of the two record builders. The
 * context carries the running total from line to line, so a header or trailer that prints it has
 * to be built after the lines.
 */
#include "payroll/banks/bank_layout_support.h"

#include <algorithm>
#include <array>

#include "payroll/banks/bank_clock.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"

namespace {

// Id 0 is refused before the table is read, so an employee without an employer yields empty texts
// and not some record's data.
std::string RecordText(TableId table, std::uint32_t id, FieldTag tag) {
  RecordBuffer record{};
  if (id == 0 || !TableReadRecord(table, id, record)) return {};
  return GetFieldText(record, tag);
}

}  // namespace

std::string BankSettingText(std::int32_t bank, FieldTag tag) {
  return RecordText(kTableBanks, std::uint32_t(bank), tag);
}

std::string StaffText(std::uint32_t staffId, FieldTag tag) {
  return RecordText(kTableStaff, staffId, tag);
}

std::string BankDataText(std::uint32_t staffId, FieldTag tag) {
  return RecordText(kTableBankData, staffId, tag);
}

std::string EmployerText(std::uint32_t employerId, FieldTag tag) {
  return RecordText(kTableEmployers, employerId, tag);
}

std::uint32_t EmployerOf(std::uint32_t staffId) {
  return std::uint32_t(TableGetFieldInt(kTableStaff, staffId, kStaffFieldEmployer, 4));
}

std::string PaymentDate(std::string_view typed) {
  std::array<int, 3> groups{};
  std::size_t found = 0;
  for (std::size_t i = 0; i < typed.size() && found < groups.size();) {
    if (typed[i] < '0' || typed[i] > '9') {
      ++i;
      continue;
    }
    int value = 0;
    // The cap is applied at each digit, so a long run of digits cannot overflow the int, yet the
    // whole run is still consumed as one group.
    for (; i < typed.size() && typed[i] >= '0' && typed[i] <= '9'; ++i)
      value = std::min(value * 10 + (typed[i] - '0'), 99999);
    groups[found++] = value;
  }
  // The remainders keep the result at eight digits whatever was typed: a lone "2024" lands in the
  // day group and gives "00000024".
  return StrPrintf("%04d%02d%02d", groups[2] % 10000, groups[1] % 100, groups[0] % 100);
}

std::string DayMonthYear(std::string_view stored) {
  if (stored.size() != 10) return {};
  std::string date(stored);
  // Position 5 goes first; erasing position 2 first would shift the second separator to position
  // 4.
  date.erase(5, 1);
  date.erase(2, 1);
  return date;
}

std::string TodayText() {
  const BankDate today = BankToday();
  return StrPrintf("%04d%02d%02d", today.year % 10000, today.month % 100, today.day % 100);
}

std::string BankReason(const BankFileContext& context, FieldTag advance, FieldTag salary,
                       FieldTag other) {
  const int type = context.paymentType;
  return BankSettingText(context.bank, type == kBankPayAdvance  ? advance
                                       : type == kBankPaySalary ? salary
                                                                : other);
}

bool TakeLinePayee(BankFileContext& context, std::uint32_t staffId, LinePayee& payee,
                   AmountFloor floor, LineTotal total) {
  if (staffId == 0 || context.paymentType == 0) {
    context.omission = BankOmission::NoAmount;
    return false;
  }
  if (!TakeLineIban(context, staffId, payee.iban)) return false;
  payee.amount = GetBankPaymentAmount(staffId, context.paymentType);
  const bool enough = floor == AmountFloor::OneCent ? payee.amount >= 0.01 : payee.amount > 0;
  if (!enough) {
    context.omission = BankOmission::NoAmount;
    return false;
  }
  // The total grows after the last check, so an employee who gets no line never counts in it.
  if (total == LineTotal::Add) context.total += payee.amount;
  return true;
}

std::size_t PutFixedRecord(std::string& line, std::initializer_list<FixedField> fields) {
  line.clear();
  std::size_t position = 0;
  for (const FixedField& field : fields)
    position = PutFixedField(line, position, field.text, field.width);
  // The length is the end of the last field, so it depends on the widths alone: 22 and 15 with CR
  // LF make 39.
  line.resize(position);
  line += "\r\n";
  return line.size();
}

std::string SeparatedValue(std::string_view text, std::size_t cut) {
  std::string value(text.substr(0, cut));
  std::replace_if(value.begin(), value.end(), IsBlankedInBankText, ' ');
  return value;
}

std::size_t PutSeparatedRecord(std::string& line, char separator,
                               std::initializer_list<std::string> values, bool terminated) {
  line.clear();
  bool first = true;
  for (const std::string& value : values) {
    // Two values "a" and "b" with ';' become "a;b" when joined and "a;b;" when terminated.
    if (!first && !terminated) line += separator;
    line += SeparatedValue(value);
    if (terminated) line += separator;
    first = false;
  }
  line += "\r\n";
  return line.size();
}

BankFileLayout MakeBankLayout(BankLineFunction line, BankClosing closing, BankBlockFunction block,
                              bool placeholder) {
  BankFileLayout layout;
  layout.line = line;
  layout.closing = closing;
  if (block) layout.closingBlock = block;
  // The placeholder and the final block come from the same function, which keeps them equally long
  // when it builds a fixed-width record.
  if (block && placeholder) layout.opening = block;
  return layout;
}
