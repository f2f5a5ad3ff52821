// Lines and ';'-separated fields of text tables: scanning a buffer, composing
// and normalising lines, reading and setting single fields, keys, and the
// searches over the fixed-length lines of an open table file.
//
// All text is Windows-1251 bytes.  A line in a buffer ends with CR LF (a lone
// CR or a lone LF also ends it when read).  Field 0 of a line is its key.
// Blank and control bytes are the bytes 0x00 to 0x20; bytes 0x80 and above
// are never blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/core/files.h"

// A line holds at most 2048 bytes with its CR LF.
inline constexpr std::size_t kMaxTextLineLength = 2048;
inline constexpr std::size_t kMaxTextLineContent = kMaxTextLineLength - 2;

// ---- scanning a buffer ------------------------------------------------------
// Each works on the range [position, buffer.size()) and returns a position;
// buffer.size() stands for the end.

// The next CR or LF.
std::size_t FindLineEnd(std::string_view buffer, std::size_t position);
// After the line break at position (CR LF, a lone CR or a lone LF); position
// itself when no break is there.
std::size_t SkipLineBreak(std::string_view buffer, std::size_t position);
// The next ';', TAB, CR or LF.
std::size_t FindFieldEnd(std::string_view buffer, std::size_t position);
// The next decimal digit.
std::size_t SkipToDigit(std::string_view buffer, std::size_t position);
// The next byte that is not a decimal digit.
std::size_t SkipDigits(std::string_view buffer, std::size_t position);

// The range without its leading and trailing blank and control bytes, cut to
// at most `maximum` bytes.
std::string CopyTrimmedText(std::string_view range, std::size_t maximum);
// The unsigned decimal number that starts at the first digit of the range.
// 0 when there is no digit, when the run of digits is 32 or longer, or when
// the number does not fit 32 bits.  Signs are not read.
std::uint32_t ParseNumberAt(std::string_view range);

// ---- composing a line ---------------------------------------------------------
// Each appends to the line and returns its new length.

// ';' unless the line is empty, then the text (a TAB, CR or LF in it is
// written as a blank).
std::size_t AppendTextField(std::string& line, std::string_view text);
// ';' unless the line is empty, then "%u" of the value; nothing after the
// ';' for 0.
std::size_t AppendUIntField(std::string& line, std::uint32_t value);
// ';' unless the line is empty, then the number as FormatNumberByType prints
// it for a text column (up to 9 decimals, no trailing zeros); nothing after
// the ';' when that gives "0".
std::size_t AppendNumberField(std::string& line, double number);

// Removes trailing blank and control bytes, ';' and '_' and ends the line
// with CR LF; returns the new length.
std::size_t TerminateLine(std::string& line);
// The same on the first `length` bytes of the line (the rest is dropped).
std::size_t TerminateLineAt(std::string& line, std::size_t length);
// TerminateLineAt the first CR or LF within the first 2048 bytes.
std::size_t TerminateLineBuffer(std::string& line);
// Removes trailing ';', '_', blank and control bytes and leading blank and
// control bytes (a leading ';' stays).  Content that would not fit 2046
// bytes is cut at its last ';' within the first 2047 bytes and normalised
// again, or cut to 2046 bytes when there is no such ';'.  Ends the line with
// CR LF; returns the new length.
std::size_t NormalizeLine(std::string& line);

// ---- fields of a line ---------------------------------------------------------
// Read, fields end at ';', TAB, CR or LF; the line ends at its first CR or LF.
// Written, fields end at ';' only: a writer turns every TAB of the line and
// every TAB, CR and LF of the field's text into a blank.

// Bounds [start, end) of field n (0-based); false when the line ends before.
[[nodiscard]] bool FindLineField(std::string_view line, std::size_t n, std::size_t& start,
                                 std::size_t& end);
// Field n without its leading and trailing blank and control bytes, cut to
// `maximum` bytes; empty when the field is missing.
std::string GetLineField(std::string_view line, std::size_t n,
                         std::size_t maximum = kMaxTextLineContent);
// ParseNumberAt of field n read with at most 15 bytes; 0 when missing.
std::uint32_t GetLineFieldInt(std::string_view line, std::size_t n);
// Replaces field n (counted at ';' only) by the text without its leading and
// trailing blank and control bytes, a TAB, CR or LF inside it and every TAB
// of the line becoming a blank; missing fields are first added as empty
// fields before the line end.  A change that would make the line longer than `capacity` is not
// made.  Returns the new length.
std::size_t SetLineField(std::string& line, std::size_t n, std::string_view text,
                         std::size_t capacity = kMaxTextLineLength);
// SetLineField with "%d" of the value; an empty field for 0.
std::size_t SetLineFieldInt(std::string& line, std::size_t n, std::int32_t value,
                            std::size_t capacity = kMaxTextLineLength);

// ---- keys and blocks of lines --------------------------------------------------

// The number at the start of the line after blank and control bytes (a line
// break ends the search): its first byte must be a digit.  0 when there is
// none, and for a number above 4294967295, which is never a key.
std::uint32_t ParseLineKey(std::string_view line);
// ParseLineKey of up to 15 bytes read at the offset; 0 at or past the end of
// the file or when the read fails.
std::uint32_t ReadLineKeyAt(const FileHandle& file, std::uint64_t offset, std::uint64_t fileSize);

// Index of the first line of the key in a file of `lineCount` lines of
// `lineLength` bytes, found by binary search, and the number of its lines
// when `count` is given; -1 when absent, for key 0, an invalid handle or no
// lines.
std::int64_t FindKeyLines(std::uint32_t key, const FileHandle& file, std::int64_t lineCount,
                          std::size_t lineLength, std::int64_t* count = nullptr);
// Index of the first line in [from, to) whose key is greater than the key;
// to when none is; -1 when a line has the key or cannot be read.
std::int64_t FindInsertLineLinear(std::uint32_t key, const FileHandle& file, std::int64_t from,
                                  std::int64_t to, std::int64_t lineCount, std::size_t lineLength);
// Index where the lines of a new key go to keep the keys ascending; 0 for an
// empty file; -1 when the key exists, for key 0, an invalid handle or a line
// that cannot be read.
std::int64_t FindInsertLine(std::uint32_t key, const FileHandle& file, std::int64_t lineCount,
                            std::size_t lineLength);

// The lines of the text (split at its line breaks; an empty line between two
// breaks is a line) each with field 0 set to the key (SetLineField: TABs
// become blanks) and normalised, into
// `out`.  Returns the total bytes and gives the number of lines and the
// longest line length (CR LF included).
std::size_t BuildKeyLines(std::string& out, std::uint32_t key, std::string_view text,
                          std::int64_t& lineCount, std::size_t& longest);
// Pads every line shorter than lineLength with '_' before its line end, so
// that each line with its break is exactly that long; returns the new length.
std::size_t PadLines(std::string& buffer, std::size_t lineLength);
