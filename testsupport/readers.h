// Independent readers of the documents the programs write, for checking an
// export by reading it back: separated text (quoted cells), the text of an
// RTF document, and an outside checker run to its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lines ended by CR LF (a last line without one is taken too); cells split at
// the separator; a cell that begins with '"' runs to the next lone '"', with
// "" standing for one '"' and separators, CR and LF taken as text.  Nothing
// when a quoted cell is not closed or text follows its closing quote.
std::optional<std::vector<std::vector<std::string>>> ReadSeparatedText(std::string_view text,
                                                                       char separator);

// The text of an RTF document, as Windows-1251 bytes: \par, \line and \row
// end a line, \cell ends a cell with a TAB, \'hh is the byte hh, \\ \{ \} are the
// characters; other control words, line breaks of the source and braces are
// dropped.  Nothing when the braces do not balance, the document does not
// begin with "{\rtf", or the text goes on after the closing brace.
// codePage receives the \ansicpg value (0 when there is none).
std::optional<std::string> ReadRtfText(std::string_view rtf, int* codePage = nullptr);

// Runs the program (searched in PATH) with the arguments and waits for it;
// its exit status, or -1 when it could not be started.  Its standard output
// is kept in *out when out is given.
int RunProgramAndWait(const std::vector<std::string>& argv, std::string* out = nullptr);

// Converts the documents with LibreOffice headless into UTF-8 text files
// <stem>.txt of the folder, in one start, with a profile of its own made
// in the folder; LibreOffice's exit status, or -1 when it could not start.
int ConvertToTextWithWordProcessor(const std::vector<std::filesystem::path>& documents,
                                   const std::filesystem::path& folder);

// The text the word processor shows of the document: LibreOffice headless
// converts it to UTF-8 text (its byte-order mark and CR dropped); empty when
// the conversion fails.
std::string WordProcessorText(const std::filesystem::path& document);

// The string value of the XPath expression in the XML file as xmllint reads
// it (UTF-8), without the final line break; nothing when xmllint fails.
std::optional<std::string> ReadXPath(const std::filesystem::path& file,
                                     const std::string& expression);

// The staff record whose personal number (10 characters) the text holds; 0
// when it holds none.
std::uint32_t StaffNamedInText(std::string_view text);

// Lays the folder out as the run script does: its subfolders, then the
// sample company and the shipped templates written by the MakeSampleData
// program at that path.  False when a run of the program failed.
bool LayOutSampleFolder(const std::filesystem::path& folder, const std::string& makeSampleData);
