// The salary-transfer file of one bank: the employees paid through it and
// marked "to send", one line each with the amount of the chosen payment,
// plus the header or trailer of the bank's layout.  Each bank's line and
// header come from its layout (BankFileLayout); a bank without one gets no
// file.
//
// The file is built whole in memory and put in place in one step (a
// temporary file in the target's folder, renamed over it): after any failure
// there is no new file and an older file of that name is untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The payment chosen on the bank screen.
enum BankPaymentType : int {
  kBankPayAdvance = 1,
  kBankPaySalary = 2,
  kBankPayMay24 = 11,
  kBankPaySeptember15 = 12,
  kBankPayChristmas = 13,
  kBankPayThirteenthOld = 14,
  kBankPayDifferentiated = 15,
  kBankPayNovember1 = 16,
  kBankPayThirteenth = 17,
  kBankPayResults = 18,
};

// Why a chosen employee got no line.
enum class BankOmission {
  NoIban,    // no valid IBAN of 22 characters
  NoAmount,  // the amount is not above the layout's minimum
};
struct BankFileOmission {
  std::uint32_t staffId = 0;
  BankOmission reason = BankOmission::NoIban;
  bool operator==(const BankFileOmission&) const = default;
};

// The state of the file being written, handed to the layout functions: the
// layouts that print a total add every written employee's amount to it; the
// line count grows by one for every line written.
struct BankFileContext {
  std::int32_t bank = 0;
  int paymentType = 0;
  bool budget = false;         // banks 1, 7, 8: field 208 of the bank's record
  std::uint32_t employer = 0;  // 0 = every employer
  double total = 0;
  int count = 0;
  // Set by a line function that returns 0.
  BankOmission omission = BankOmission::NoIban;
};

// Where the closing block of a layout goes once the lines are written.
enum class BankClosing {
  None,       // no header and no trailer
  Overwrite,  // over the opening placeholder at `closingOffset`
  Prepend,    // in front of everything written before
  Append,     // after the lines (a trailer)
};

struct BankFileLayout {
  // What comes before the lines (a placeholder with total and count 0);
  // empty for none.
  std::function<std::string(const BankFileContext&)> opening;
  // One employee's line, CR LF included, into `line`; its length, or 0 (with
  // context.omission set) when the employee gets none.
  std::function<std::size_t(BankFileContext&, std::uint32_t staffId, std::string& line)> line;
  BankClosing closing = BankClosing::None;
  std::size_t closingOffset = 0;
  // The header or trailer with the final total and count; empty for none.
  std::function<std::string(const BankFileContext&)> closingBlock;
};

// Makes the layout the one of the bank; an empty line function removes it.
void RegisterBankLayout(std::int32_t bank, BankFileLayout layout);
// The bank's layout; null when it has none.
const BankFileLayout* FindBankLayout(std::int32_t bank);
// Whether WriteBankFile makes a file for the bank: banks 12 and 15 (the
// standard file) and the banks with a layout of their own.
bool HasBankFileLayout(std::int32_t bank);
// Banks 5, 6, 10 and 18 read their files in the Bulgarian DOS code page.
bool BankUsesDosCodePage(std::int32_t bank);

// The amount the payment type pays the employee (0 for staff id 0 and for
// an unknown type): the advance (payroll-data field 14402), the salary from
// the current payslip (the first card-transfer deduction of the account
// bank, as a positive amount, or else the net pay), the holiday, 13th-salary
// and differentiated-pay fields of the payroll data, or the extra payment
// 10195 or 10190 of the current year (of the year before in January).
double GetBankPaymentAmount(std::uint32_t staffId, int paymentType);

// True when the list is empty or holds the id.
bool IsInRecordList(std::uint32_t staffId, std::span<const std::uint32_t> list);

// The bytes a text put into a bank line carries a blank in place of: ';',
// which separates fields, and every control byte (IsControlByte: TAB, CR
// and LF among them), so that no text moves a field or a line and no byte a
// bank cannot read reaches its file.
bool IsBlankedInBankText(char c);

// The employee's IBAN for a line into `iban`: false, with the context's
// omission set to NoIban, when he has no valid IBAN of 22 characters
// (GetEmployeeIban).  Every file that pays an account asks this.
bool TakeLineIban(BankFileContext& context, std::uint32_t staffId, std::string& iban);

// Writes `width` bytes from `position` of the buffer (grown as needed):
// blanks with the text over their start, cut to the width.  Separators and
// control bytes of the text become blanks (IsBlankedInBankText), so that no
// field can move another.  Returns the position after the field.
std::size_t PutFixedField(std::string& buffer, std::size_t position, std::string_view text,
                          std::size_t width);

// Raises the small Cyrillic letters 0xE0-0xFF of the 1251 text to capitals.
void UpperCaseCyrillic(char* text, std::size_t length);

// The selection and outcome of one file.
struct BankFileRequest {
  std::int32_t bank = 0;
  std::uint32_t employer = 0;  // 0 = every employer
  std::uint32_t division = 0;  // 0 = every division
  int paymentType = 0;
  std::span<const std::uint32_t> staffIds;  // empty = every chosen employee
};
struct BankFileResult {
  int lines = 0;
  std::vector<BankFileOmission> omitted;  // chosen employees without a line
};

// Whether the employee is chosen for the request's file: not marked
// deleted, paid through the bank (BankData field 100), marked "to send"
// (field 110 beginning with 'Д' or 'д'), of the employer and division when
// they are given, and in the record list.
bool IsChosenForBankFile(const BankFileRequest& request, std::uint32_t staffId);
// The chosen employees in the order of the staff table's records, as the
// files walk them.
std::vector<std::uint32_t> ChooseBankFileStaff(const BankFileRequest& request);

// Whether the bank's file gives the employee a line (the layout's own
// tests: an IBAN where it needs one, its minimum amount); true for a bank
// without a layout.
bool BankFileGivesLine(const BankFileRequest& request, std::uint32_t staffId);

// Writes the bank's file; false (and no new file) for bank 0, an empty file
// name, a bank without a layout, or a failed write.  Banks 12 and 15 write
// the standard file (WriteStandardBankFile).
[[nodiscard]] bool WriteBankFile(const BankFileRequest& request, const std::string& fileName,
                                 BankFileResult* result = nullptr);
// The standard mass-payment file of banks 12 and 15: the credit-transfer
// header and "DP" lines, selected as WriteBankFile selects.
[[nodiscard]] bool WriteStandardBankFile(const BankFileRequest& request,
                                         const std::string& fileName,
                                         BankFileResult* result = nullptr);
