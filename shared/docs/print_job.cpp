/*
 * Turns printer settings and collected text into a print-job file, and turns such a file back into
 * a PrintJob. On the writing side the header text starts a PrintJobFile, further text gathers in
 * memory, and the disk is touched only by Close. On the reading side ParsePrintJob splits the
 * bytes into lines and walks them once with a single index: header lines, then sections, then
 * rows. The small parsers fill the job in place and report failure with false, which the caller
 * turns into a refusal. The two sides share no format table, so a changed label, separator or
 * field order must be changed in both.
 */
#include "shared/docs/print_job.h"

#include <charconv>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"

namespace {

// Used for writing only. The reader splits at "\n" and drops one trailing "\r", so lines ended by
// a bare LF are read too.
constexpr std::string_view kLineEnd = "\r\n";

// Settings count these from 1, hence the "- 1" at the lookup; the range checks in PrinterLine must
// follow the table sizes.
const char* const kMatrixKinds[] = {"IBM1", "IBM2", "EPSON1", "EPSON2", "FUJITSU"};
const char* const kMatrixModes[] = {"Draft 10", "Draft 12", "Compression 17", "Pica 10 (NLQ)",
                                    "Elite 12 (NLQ)"};

std::string PrinterLine(const PrinterSettings& s) {
  std::string line = "Printer: ";
  if (s.target == kPrintToMatrixPrinter) {
    line += "LPT1";
    // The mode is written only after a valid kind because ParsePrinter tells them apart by
    // position: a mode standing alone would be read back as the kind.
    if (s.matrixKind >= 1 && s.matrixKind <= 5) {
      line += ", ";
      line += kMatrixKinds[s.matrixKind - 1];
      if (s.matrixMode >= 1 && s.matrixMode <= 5) {
        line += ", ";
        line += kMatrixModes[s.matrixMode - 1];
      }
    }
  } else if (s.target == kPrintToOtherPrinter) {
    line += s.printerName.str();
  } else {
    line += "Default";
  }
  return line;
}

// For printers other than the matrix one the values are hundredths: 21005 is written as "210.05",
// the two-digit padding keeping the zero. Matrix values go out as whole numbers. Names and order
// must match ParsePage, which checks each position.
std::string PageLine(const PrinterSettings& s) {
  const char* const names[] = {"Width", "Height", "Left", "Top", "Right", "Bottom"};
  const std::int32_t values[] = {s.pageWidth, s.pageHeight,  s.leftMargin,
                                 s.topMargin, s.rightMargin, s.bottomMargin};
  std::string line = "Page:";
  for (int i = 0; i < 6; ++i) {
    line += i == 0 ? " " : ", ";
    if (s.target == kPrintToMatrixPrinter)
      line += StrPrintf("%s %d", names[i], values[i]);
    else
      line += StrPrintf("%s %d.%02d", names[i], values[i] / 100, std::abs(values[i] % 100));
  }
  return line;
}

// ---- reading ---------------------------------------------------------------

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  // Empty parts are kept, since cells are paired with titles by position: "a\t\tb" gives three
  // parts, and empty text gives one empty part, never none. The separator must not be empty, or
  // the search would stop advancing.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// The number must fill the whole text, so "12 " or "12mm" fails. from_chars ignores the locale, so
// the decimal sign is a point whatever the system settings.
bool ParseNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParsePrinter(std::string_view value, PrintJob& job) {
  if (value.empty()) return false;
  if (value == "Default") {
    job.printer = PrintJobPrinter::Default;
    return true;
  }
  // Only "LPT1" alone or followed by ", " means the matrix printer; "LPT10" falls through to a
  // named printer. "LPT1, EPSON1, Draft 12" splits into three parts, and the kind and mode are
  // stored as read, without a check against the tables above.
  if (value == "LPT1" || value.starts_with("LPT1, ")) {
    job.printer = PrintJobPrinter::Matrix;
    const std::vector<std::string> parts = Split(value, ", ");
    if (parts.size() > 3) return false;
    if (parts.size() > 1) job.matrixKind = parts[1];
    if (parts.size() > 2) job.matrixMode = parts[2];
    return true;
  }
  job.printer = PrintJobPrinter::Named;
  job.printerName = std::string(value);
  return true;
}

bool ParseFont(std::string_view value, PrintJob& job) {
  const std::vector<std::string> parts = Split(value, ", ");
  if (parts.size() < 2 || parts[0].empty() || !parts[1].ends_with(" pt")) return false;
  double points = 0;
  // Cuts the three characters of " pt" that were checked above. Fractions are accepted but dropped
  // on storing: "10.5 pt" becomes 10.
  if (!ParseNumber(std::string_view(parts[1]).substr(0, parts[1].size() - 3), points) ||
      points < 0 || points > 1000)
    return false;
  job.fontFace = parts[0];
  job.fontPoints = int(points);
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] == "Bold")
      job.bold = true;
    else if (parts[i] == "Italic")
      job.italic = true;
    else
      return false;
  }
  return true;
}

bool ParsePage(std::string_view value, PrintJob& job) {
  const char* const names[] = {"Width", "Height", "Left", "Top", "Right", "Bottom"};
  double* const targets[] = {&job.pageWidth, &job.pageHeight, &job.left,
                             &job.top,       &job.right,      &job.bottom};
  const std::vector<std::string> parts = Split(value, ", ");
  if (parts.size() != 6) return false;
  for (int i = 0; i < 6; ++i) {
    const std::string_view part = parts[std::size_t(i)];
    const std::string_view name = names[i];
    // The part needs its name, a space and at least one more character; the size test comes before
    // the index so that a part such as "Width" is not read past its end.
    if (!part.starts_with(name) || part.size() < name.size() + 2 || part[name.size()] != ' ')
      return false;
    if (!ParseNumber(part.substr(name.size() + 1), *targets[i]) || *targets[i] < 0) return false;
  }
  job.pageGiven = true;
  return true;
}

bool ParseHeaderLine(std::string_view line, PrintJob& job) {
  // The key ends at the first ": ", so a value may contain another one: "WindowTitle: Report: May"
  // gives the title "Report: May".
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return false;
  const std::string_view key = line.substr(0, colon);
  const std::string_view value = line.substr(colon + 2);
  if (key == "WindowTitle") {
    job.windowTitle = std::string(value);
    return true;
  }
  if (key == "Printer") return ParsePrinter(value, job);
  if (key == "Font") return ParseFont(value, job);
  if (key == "Page") return ParsePage(value, job);
  if (key == "Orientation" && (value == "Portrait" || value == "Landscape")) {
    job.landscape = value == "Landscape";
    return true;
  }
  if (key == "PaperFeed" && (value == "Auto" || value == "Manual")) {
    job.manualFeed = value == "Manual";
    return true;
  }
  if (key == "CodeTable" && (value == "Windows" || value == "DOS")) {
    job.dosCodes = value == "DOS";
    return true;
  }
  return false;
}

// The whole line must match. The names here must stay the same as those in the section chain of
// ParsePrintJob, as this test also decides where the printer header and the header and footer
// texts end.
bool IsSectionLine(std::string_view line) {
  return line == "Header:" || line == "Footer:" || line == "Titles:" || line == "Types:" ||
         line == "Data:";
}

// Lines count from 1; 0 stands for a refusal that belongs to no single line. The job stays unset,
// which is how a caller tells a refusal from a result.
PrintJobReadResult Refuse(std::size_t line, std::string_view why) {
  PrintJobReadResult result;
  result.error = line == 0 ? std::string(why)
                           : "ред "_cp.c_str() + StrPrintf("%zu: ", line) + std::string(why);
  return result;
}

}  // namespace

std::string PrintJobHeaderText(std::string_view windowTitle, const PrinterSettings& s) {
  std::string text = "WindowTitle: " + std::string(windowTitle);
  text += kLineEnd;
  text += PrinterLine(s);
  text += kLineEnd;
  // ParseFont refuses an empty face, so without one the whole line is left out and the reader
  // keeps its defaults. The size is stored in tenths of a point and cut to whole points: 105 gives
  // "10 pt".
  if (const std::string face = s.fontFace.str(); !face.empty()) {
    text += "Font: " + face + StrPrintf(", %d pt", s.fontSize / 10);
    if (s.fontStyle & kFontBold) text += ", Bold";
    if (s.fontStyle & kFontItalic) text += ", Italic";
    text += kLineEnd;
  }
  text += PageLine(s);
  text += kLineEnd;
  text += s.orientation != 0 ? "Orientation: Landscape" : "Orientation: Portrait";
  text += kLineEnd;
  text += s.manualFeed != 0 ? "PaperFeed: Manual" : "PaperFeed: Auto";
  text += kLineEnd;
  text += s.dosCodes != 0 ? "CodeTable: DOS" : "CodeTable: Windows";
  text += kLineEnd;
  return text;
}

void PrintJobFile::Line(std::string_view text) {
  text_ += text;
  text_ += kLineEnd;
}

bool PrintJobFile::Close() {
  if (path_.empty()) return false;
  ClearFileError();  // a failed write leaves its own reason
  if (WriteFileAtomic(path_, text_)) return true;
  // An older job of this name would be printed in place of this one.
  (void)DeleteFileRetry(path_);  // the job has failed either way
  return false;
}

// Nothing is on disk yet: the caller adds its sections and must call Close, and a job dropped
// before that leaves the path untouched.
PrintJobFile WritePrintJobHeader(const std::filesystem::path& path, std::string_view windowTitle,
                                 const PrinterSettings& settings) {
  PrintJobFile job(path);
  job.Text(PrintJobHeaderText(windowTitle, settings));
  return job;
}

// One string for the whole process, handed out by reference, so text left in it stays until
// someone empties it. No lock guards it.
std::string& PrintJobExtraText() {
  static std::string text;
  return text;
}

PrintJobReadResult ParsePrintJob(std::string_view bytes) {
  if (bytes.empty()) return Refuse(0, "файлът е празен"_cp);
  if (bytes.back() != '\n') return Refuse(0, "файлът не е записан докрай"_cp);
  // The final "\n" is taken off first; otherwise Split would add an empty last line, which would
  // become an extra row of blank cells.
  std::vector<std::string> lines = Split(bytes.substr(0, bytes.size() - 1), "\n");
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();

  PrintJob job;
  bool header = false, footer = false, titles = false, types = false, data = false;
  std::size_t n = 0;
  // The printer header, up to the first section.
  for (; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (IsSectionLine(line)) break;
    if (!ParseHeaderLine(line, job)) return Refuse(n + 1, "непознат ред в заглавната част"_cp);
  }
  // The sections; each but "Data:" holds one line.
  for (; n < lines.size() && !data; ++n) {
    const std::string& line = lines[n];
    // The pointer does three jobs: null means an unknown section, the flag behind it shows a
    // repeat, and its address tells below which section is being read.
    bool* seen = line == "Header:"   ? &header
                 : line == "Footer:" ? &footer
                 : line == "Titles:" ? &titles
                 : line == "Types:"  ? &types
                 : line == "Data:"   ? &data
                                     : nullptr;
    if (!seen) return Refuse(n + 1, "непознат раздел"_cp);
    if (*seen) return Refuse(n + 1, "разделът се повтаря"_cp);
    *seen = true;
    // Leaves n on the "Data:" line itself, without the loop's own step; the row loop then begins
    // with ++n to reach the first row.
    if (seen == &data) break;
    if (n + 1 >= lines.size()) return Refuse(n + 1, "разделът няма съдържание"_cp);
    // A types section may be empty: every column is then text.
    if (seen == &types && IsSectionLine(lines[n + 1])) continue;
    // The line after a section name is taken as content even if it reads like a section name, so
    // an empty header needs an empty line. Moving n here lets the loop's step land on the next
    // section.
    const std::string& content = lines[++n];
    if (seen == &header || seen == &footer) {
      // A header or footer text may hold line breaks: its lines run up to
      // the next section.
      std::string& text = seen == &header ? job.header : job.footer;
      text = content;
      while (n + 1 < lines.size() && !IsSectionLine(lines[n + 1])) text += "\n" + lines[++n];
    } else if (seen == &titles) {
      job.titles = Split(content, "\t");
    } else {
      for (const std::string& type : Split(content, "\t")) {
        // An empty type is text.
        if (!type.empty() && type != "Number" && type != "Text")
          return Refuse(n + 1, "непознат вид колона"_cp);
        // The count is not compared with the titles, as the sections may come in either order;
        // fewer types than titles is allowed.
        job.numberColumns.push_back(type == "Number");
      }
    }
  }
  if (!titles) return Refuse(0, "липсва разделът \"Titles:\""_cp);
  if (!data) return Refuse(0, "липсва разделът \"Data:\""_cp);
  for (++n; n < lines.size(); ++n) {
    std::vector<std::string> cells = Split(lines[n], "\t");
    if (cells.size() > job.titles.size())
      return Refuse(n + 1, "редът има повече клетки от заглавията на колоните"_cp);
    // Pads short rows so that each row is as wide as the titles: with three titles, "a\tb" becomes
    // "a", "b" and an empty cell.
    cells.resize(job.titles.size());
    job.rows.push_back(std::move(cells));
  }
  PrintJobReadResult result;
  // The job is handed over only here, after the last row has passed, so a refused file never
  // yields a half-filled job.
  result.job = std::move(job);
  return result;
}

PrintJobReadResult ReadPrintJob(const std::filesystem::path& path) {
  const auto bytes = LoadFileToGlobal(path);
  if (!bytes) return Refuse(0, "файлът не може да бъде прочетен"_cp);
  return ParsePrintJob(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}
