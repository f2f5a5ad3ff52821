// How the engine reads the text fields of its records: a numeric text field
// reads as the decimal integer at its start (TextToInt, money.h), and a yes/no
// field says yes when it begins with 'Д' or 'д'.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/records/codec.h"

// The first byte is 'Д' or 'д' (1251).
bool TextSaysYes(std::string_view text);

// The same on a field of a record; an absent field reads as 0 or no.
std::int32_t GetFieldNumber(ConstRecordSpan record, FieldTag tag);
bool GetFieldYes(ConstRecordSpan record, FieldTag tag);
