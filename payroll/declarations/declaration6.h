// Declaration no. 6: per employer and per payment, the social-security and
// health contributions due and the income tax withheld, as up to four
// payment rows of one line of the file "NRA62007.TXT" (Windows-1251, ended
// by CR LF and the byte 0x1A).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/reports/recap/contribution_rows.h"

inline constexpr int kDeclaration6Columns = 4;
inline constexpr std::string_view kDeclaration6FileName = "NRA62007.TXT";
inline constexpr std::string_view kDeclaration6Template = "Decl6.rtf";
// The slots of rows 10 to 17.
inline constexpr int kDeclaration6Amounts = 8;

// One payment column as read from the screen; payment type 0 = not sent.
struct Declaration6Row {
  std::uint8_t correction = 0;  // 1 for "К"
  std::uint8_t paymentType = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  InsuranceTotals amounts{};  // slots 0-7 from rows 10-17, slot 8 stays 0
  std::uint8_t payDay = 0;
  std::uint8_t payMonth = 0;
  std::uint16_t payYear = 0;
};

// The payment types of a year: text and code.
struct Declaration6PaymentType {
  std::string_view text;  // 1251
  int code;
};
std::vector<Declaration6PaymentType> Declaration6PaymentTypes(int year);
// The index selected after a fill: the third item up to 2012, the second
// from 2013.
int DefaultDeclaration6PaymentIndex(int year);

// What the figures of a column are: the original payroll, the corrected one
// minus the original, or the corrected one.
enum class Declaration6Kind { kOriginal = 0, kDifference = 1, kCorrected = 2 };

// The amounts of one payment of the employer (0: every employer) for the
// month, by payment type (see the screen); the month totals of the current
// month from the live tables, of a closed month from its archives (the
// corrected copies first when corrected).
void ComputeDecl6Amounts(InsuranceTotals& totals, std::uint32_t employer, int month, int year,
                         bool corrected, int paymentType);
// The amounts a column shows for its kind, in the currency asked for.
InsuranceTotals ComputeDeclaration6Column(std::uint32_t employer, int month, int year,
                                          Declaration6Kind kind, int paymentType, bool euro);

// The file's field writers; each appends its text and a comma.
// '"', at most limit characters (0: any) of the text with every '"' and '\''
// left out and every ',' and control byte (IsControlByte: CR and LF among
// them) a blank, '"'.
void AppendQuotedCsvText(std::string& line, std::string_view text, std::size_t limit);
// "%.2f" for an amount of at least 0.01, else nothing.
void AppendCsvAmount(std::string& line, double amount);
std::string KeepDigitsOnly(std::string_view text);

// The whole file (0x1A included) for the employer record (table 1300) and
// the rows in column order; the rows without a payment type are left out.
std::string FormatDeclaration6File(std::uint32_t employer, const Declaration6Row (&rows)[4]);

// A negative amount of a sent row, which the file leaves empty: its column
// (1-4) and row of the form (10-17).
struct NegativeDeclaration6Amount {
  int column = 0;
  int row = 0;
};
std::vector<NegativeDeclaration6Amount> FindNegativeDeclaration6Amounts(
    const Declaration6Row (&rows)[4]);
