// The XML file of electronic employment records (ЕТЗ) of one employer, its
// covering letter and the notice of one employee, all made from the lines of
// DigitalRecords.stdf.  The file is Windows-1251 text, one element a line,
// lines ended by CR LF, texts escaped so that any name keeps it well-formed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace personnel {

inline constexpr std::string_view kEtzLetterTemplate = "Letter_ETZ.rtf";
inline constexpr std::string_view kEtzLetterName = "Letter.rtf";
inline constexpr std::string_view kEtzNoticeName = "Notice_ETZ.rtf";

// The default name of the employer's file: "ETZ", the employer's
// identification code (Employer field 10) and ".xml".
std::string EtzFileName(std::uint32_t employer);

// The whole file: the employer's code and one "rowenum" per employee in the
// order given (an employee without a stored line gets an empty one).
std::string FormatEtzXml(std::uint32_t employer, std::span<const std::uint32_t> employees);
// Writes the file whole under a temporary name and puts it in place: false,
// and a file of that name as it was, when it could not be written.
[[nodiscard]] bool WriteEtzXmlFile(const std::filesystem::path& path, std::uint32_t employer,
                                   std::span<const std::uint32_t> employees);

// Fills the template into the letter: "REC_CNT1" the count, a table field
// the employer's or the chosen representative's column (none when 0), every
// other field empty.  False when the template cannot be read or the letter
// cannot be written.
[[nodiscard]] bool FillEtzLetter(const std::filesystem::path& templatePath,
                                 const std::filesystem::path& letter, std::uint32_t employer,
                                 std::uint32_t representative, unsigned count);

// The text of a field of the notice template for the employee and his line.
std::string EtzNoticeField(std::string_view name, std::uint32_t employee, std::string_view line);
// Fills "Notice_ETZ.rtf" of Blanks into Docs for the employee whose line is
// given; the document's path, nothing when it was not made.
std::optional<std::filesystem::path> FillEtzNotice(std::uint32_t employee, std::string_view line);

}  // namespace personnel
