// Number text that does not depend on the process locale.  Every number that
// goes into a file, or whose text decides a rounding, is written and read here.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// printf-style formatting into a std::string, always in the "C" locale, so
// "%.2f" gives "2.34" under any desktop locale.
std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrPrintfV(const char* format, std::va_list args);

// "%.<decimals>f" of the value, locale-free.
std::string FormatFixed(double value, int decimals);

// The whole text as a decimal number ('.' as the decimal point, optional
// sign, optional exponent); nothing when the text is not exactly a number.
std::optional<double> ParseDouble(std::string_view text);

// The whole text as a decimal integer in range; nothing on any other text
// or on overflow.
std::optional<std::int64_t> ParseInt64(std::string_view text);
