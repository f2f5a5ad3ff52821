// How the engine reads the text fields of its records: a numeric text field
// reads as the decimal integer at its start, and a yes/no field says yes when
// it begins with 'Д' or 'д'.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/records/codec.h"

// The decimal integer at the start of the text after leading blanks (bytes
// 1-32) and an optional sign; 0 when there is none.  A number beyond the
// range of int32 gives the nearest bound.
std::int32_t LeadingInt(std::string_view text);
// The first byte is 'Д' or 'д' (1251).
bool TextSaysYes(std::string_view text);

// The same on a field of a record; an absent field reads as 0 or no.
std::int32_t GetFieldNumber(ConstRecordSpan record, std::int16_t tag);
bool GetFieldYes(ConstRecordSpan record, std::int16_t tag);
