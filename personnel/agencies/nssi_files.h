// The files of benefit documents in the folder NssiDocuments: their dated
// names ("Pril9_" or "Pril10_", the day, month and year as ddmmyyyy, '_', a
// running number and ".xml"; the covering letter takes ".rtf"), the removal
// of the program's old files, and the covering letter made from the
// template "NssiLetter2016.rtf".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The name of the n-th file of the appendix on that day.
std::string MakeNssiFileName(std::uint16_t appendix, int day, int month, int year, unsigned n);
// The path in NssiDocuments of the appendix's first file of today (NssiNow)
// whose name is not taken; its number.
unsigned MakeNssiFilePath(std::filesystem::path& path, std::uint16_t appendix);

// Whether the name is one the program gives its files (MakeNssiFileName,
// with ".xml" or ".rtf"), and the date in it.
bool IsNssiFileName(std::string_view name, int& day, int& month, int& year);
// Deletes from NssiDocuments the program's files dated before the first day
// of the month before today's; any other file stays.  The number deleted.
int PurgeOldNssiFiles();

// The template of the covering letter, in Blanks.
inline constexpr std::string_view kNssiLetterTemplate = "NssiLetter2016.rtf";
// What the letter names: the chosen records, and how many documents of each
// appendix the file holds.
struct NssiLetterData {
  std::uint32_t employer = 0;
  std::uint32_t representative = 0;
  std::uint32_t carrier = 0;
  int count9 = 0;
  int count10 = 0;
};
// Fills the template into the letter: a table field the chosen employer's,
// carrier's or representative's column, "БУЛСТАТ" the employer's code
// (field 115 where field 110 is filled in, else field 10), "NUMBER9" and
// "NUMBER10" the counts above 0; every other field empty.  False when the
// template cannot be read or the letter cannot be written.
[[nodiscard]] bool MakeNssiLetter(const std::filesystem::path& letter, const NssiLetterData& data);
