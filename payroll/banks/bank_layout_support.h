// What the bank layouts share: the payer settings of a bank, the dates as
// the layouts print them, the employee's IBAN and amount for a line, and
// the builders of fixed-width and separated records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "payroll/banks/bank_file.h"
#include "shared/records/field_tag.h"

// A text field of the bank's Banks.dat record (1251); empty when missing.
std::string BankSettingText(std::int32_t bank, FieldTag tag);
// A text field of the employee's staff, bank-data or employer record.
std::string StaffText(std::uint32_t staffId, FieldTag tag);
std::string BankDataText(std::uint32_t staffId, FieldTag tag);
std::string EmployerText(std::uint32_t employerId, FieldTag tag);
// The employer of the employee (staff field 310); 0 for none.
std::uint32_t EmployerOf(std::uint32_t staffId);

// A typed date as "yyyymmdd": the first three digit groups of the text in
// day, month, year order ("5.3.2024" gives "20240305"); a missing group is 0.
std::string PaymentDate(std::string_view typed);
// A stored "dd.mm.yyyy" as "ddmmyyyy" (the characters at positions 2 and 5
// taken out) when it has exactly 10 characters; otherwise empty.
std::string DayMonthYear(std::string_view stored);
// Today (BankToday) as "yyyymmdd".
std::string TodayText();

// The bank's reason text of the context's payment type: the advance text
// for an advance, the salary text for the salary, the other text for every
// other payment.
std::string BankReason(const BankFileContext& context, FieldTag advance, FieldTag salary,
                       FieldTag other);

// The employee's part of a line that every layout checks.
struct LinePayee {
  std::string iban;
  double amount = 0;
};
enum class AmountFloor {
  AboveZero,  // an amount above 0
  OneCent,    // at least 0.01
};
// Whether the line's amount counts in the file total (only the layouts whose
// header or trailer prints the total keep one).
enum class LineTotal { Add, Keep };
// The IBAN and the amount of the employee's line: false, with the context's
// omission set, for a staff id or payment type of 0, without an IBAN of 22
// characters, or with an amount under the floor.  A line's amount is added
// to the context's total unless `total` says Keep.
bool TakeLinePayee(BankFileContext& context, std::uint32_t staffId, LinePayee& payee,
                   AmountFloor floor = AmountFloor::AboveZero, LineTotal total = LineTotal::Add);

// One field of a fixed-width record: the text left-aligned in the width,
// padded with blanks and cut at the width.
struct FixedField {
  std::size_t width;
  std::string text;
};
// The record of the fields one after another, then CR LF, into `line`
// (PutFixedField for each); its length.
std::size_t PutFixedRecord(std::string& line, std::initializer_list<FixedField> fields);

// A text of a separated record: at most `cut` bytes, a blank for every
// separator and control byte (IsBlankedInBankText).
std::string SeparatedValue(std::string_view text, std::size_t cut = std::string_view::npos);
// The values of a separated record, as SeparatedValue gives them, into
// `line`: each followed by the separator when `terminated`, else joined by
// it; then CR LF.  Its length.
std::size_t PutSeparatedRecord(std::string& line, char separator,
                               std::initializer_list<std::string> values, bool terminated);

// A layout of the line function and a closing block put where `closing`
// says; the block with total and count 0 opens the file when `placeholder`
// is set.
using BankLineFunction = std::size_t (*)(BankFileContext&, std::uint32_t, std::string&);
using BankBlockFunction = std::string (*)(const BankFileContext&);
BankFileLayout MakeBankLayout(BankLineFunction line, BankClosing closing = BankClosing::None,
                              BankBlockFunction block = nullptr, bool placeholder = false);
