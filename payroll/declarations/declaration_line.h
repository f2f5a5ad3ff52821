// One line of the declaration-1 file: the comma-separated fields of one
// employee-month, in the layout of its year (before 2007, 2007 to 2014, from
// 2015 with the changes of 2017, 2019 and 2021).  The line is Windows-1251
// text ended by CR LF; the text fields are quoted and can never break the
// line (no quote, comma, CR or LF gets through).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "payroll/declarations/declaration_build.h"

// Why a record gives no line.
enum class DeclarationRefusal {
  kNothingToReport = 0,  // left out silently
  kNoInsuredKind = 1,    // "Вид осигурен" missing
  kNoPersonalNumber = 2  // "ЕГН" missing or not valid
};

// The field writers: each appends its text and a comma, and returns the new
// length of the line.
// "%d"; a negative value writes nothing.
std::size_t AppendIntField(int value, std::string& line);
// "%.2f"; a negative value writes nothing.
std::size_t AppendAmountField(double value, std::string& line);
// "%.3f" before 2009, "%.2f" from 2009; a negative value writes nothing.
std::size_t AppendRateField(double value, int year, std::string& line);
// The text upper-cased in double quotes, each '"' an apostrophe, each ',',
// CR and LF a blank.
std::size_t AppendDeclarationText(std::string_view text, std::string& line);
// The personal number in quotes with the same replacements (an empty pair of
// quotes when it is neither 10 characters long nor a foreigner's), then the
// identifier kind: 2 for a foreigner, else 0.
std::size_t AppendPersonalNumberField(std::string_view number, bool foreigner, std::string& line);
// '1' or '0'.
std::size_t AppendFlagField(bool on, std::string& line);

// Clears what the insured kind of the record does not carry.
void ApplyInsuredKindRules(Declaration1Record& record);

// Replaces the line by the employee-month's line (ended by CR LF) and
// returns its length; 0 when it gives none, the reason in `refusal` when
// given.  The employee's Staff and Employer records are read from the
// current tables.
std::size_t FormatDeclarationLine(std::string& line, int month, int year, std::uint32_t staffId,
                                  const Declaration1Record& record,
                                  DeclarationRefusal* refusal = nullptr);
