// The fixed-width layouts of banks 2 to 6 and 8 to 10 and the separated
// layouts of banks 11, 13 and 19.
//
// A line function builds one employee's line, CR LF included, into `line`
// and returns its length; 0 (with context.omission set) when the employee
// gets no line: a staff id or payment type of 0, no IBAN of 22 characters,
// or an amount not above 0 (banks 13 and 19: under 0.01).  The layouts whose
// header or trailer prints a total add each written amount to the context's
// total.  Reasons follow the payment type; payer texts come from the bank's
// own Banks.dat record; today's date is BankToday.  Every text of a line has
// a blank for each separator and control byte (IsBlankedInBankText), so no
// text moves a field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "payroll/banks/bank_file.h"

// Bank 2: a header, written first and rewritten over itself at the end.
inline constexpr std::size_t kUBBHeaderLength = 58;
inline constexpr std::size_t kUBBLineLength = 162;
std::string WriteUBBHeader(const BankFileContext& context);
std::size_t WriteUBBRecord(BankFileContext& context, std::uint32_t staffId, std::string& line);

// Bank 3: a trailer after the lines.  The line ends in the employee's
// BankData field 201 in 15 characters when it holds exactly 2, else in 8.
inline constexpr std::size_t kUniCreditLongLineLength = 102;
inline constexpr std::size_t kUniCreditShortLineLength = 95;
inline constexpr std::size_t kUniCreditTrailerLength = 58;
std::size_t WriteUniCreditRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line);
std::string WriteUniCreditTrailer(const BankFileContext& context);

// Bank 4: a "DP" header rewritten over itself, "PORD" lines; both with
// their small Cyrillic letters raised to capitals, amounts without a point.
inline constexpr std::size_t kDSKHeaderLength = 109;
inline constexpr std::size_t kDSKLineLength = 147;
std::string WriteDSKHeader(const BankFileContext& context);
std::size_t WriteDSKRecord(BankFileContext& context, std::uint32_t staffId, std::string& line);

// Bank 5: lines only (the DOS code page).
inline constexpr std::size_t kHebrosLineLength = 39;
std::size_t WriteHebrosRecord(BankFileContext& context, std::uint32_t staffId, std::string& line);

// Bank 6 (the DOS code page): the payer line, the "01" header at offset 52,
// rewritten there at the end, and one "02" line per employee.
inline constexpr std::size_t kExpressBankPayerLineLength = 52;
inline constexpr std::size_t kExpressBankHeaderLength = 72;
inline constexpr std::size_t kExpressBankLineLength = 125;
std::string WriteExpressBankPayerLine(const BankFileContext& context);
std::string WriteExpressBankHeader(const BankFileContext& context);
std::size_t WriteExpressBankRecord(BankFileContext& context, std::uint32_t staffId,
                                   std::string& line);

// Bank 8: by field 208 of its record the credit-transfer form (an "OMP"
// header rewritten over itself) or the budget-payment form (no header).
inline constexpr std::size_t kCCBHeaderLength = 110;
inline constexpr std::size_t kCCBLineLength = 266;
inline constexpr std::size_t kCCBBudgetLineLength = 281;
std::string WriteCCBHeader(const BankFileContext& context);
// The budget-payment line when `budget` is set.
std::size_t WriteCCBRecord(BankFileContext& context, std::uint32_t staffId, std::string& line,
                           bool budget);
std::size_t WriteCCBBudgetRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line);

// Bank 9: "311" lines only.
inline constexpr std::size_t kProCreditLineLength = 299;
std::size_t WriteProCreditRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line);

// Bank 10: lines only (the DOS code page).
inline constexpr std::size_t kFIBLineLength = 250;
std::size_t WriteFIBRecord(BankFileContext& context, std::uint32_t staffId, std::string& line);

// Bank 11: TAB-separated; the header is put in front of the lines.
std::string WriteKBCHeader(const BankFileContext& context);
std::size_t WriteKBCRecord(BankFileContext& context, std::uint32_t staffId, std::string& line);

// Bank 13: ';' after every value; the header is put in front of the lines.
std::string WriteInvestbankHeader(const BankFileContext& context);
std::size_t WriteInvestbankRecord(BankFileContext& context, std::uint32_t staffId,
                                  std::string& line);

// Bank 19: ';'-separated; the header is put in front of the lines only when
// the file is written for one employer (whose name it carries).
std::string WriteDBankHeader(const BankFileContext& context, std::uint32_t employer);
std::size_t WriteDBankRecord(BankFileContext& context, std::uint32_t staffId, std::string& line);

// The layouts of banks 2 to 6, of banks 8 to 10, and of banks 11, 13, 19.
std::vector<std::pair<std::int32_t, BankFileLayout>> LayoutsOfBanks2To6();
std::vector<std::pair<std::int32_t, BankFileLayout>> LayoutsOfBanks8To10();
std::vector<std::pair<std::int32_t, BankFileLayout>> SeparatedLayouts();
