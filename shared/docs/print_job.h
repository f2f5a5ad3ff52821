// Print-job files: text reports handed to the print program Tolvex.
//
// A job is a text file of Windows-1251 lines, each ended by CR LF: the
// printer header (window title, printer, font, page, orientation, paper feed
// and code table), then the sections "Header:", "Footer:", "Titles:",
// optionally "Types:" and other blocks, and "Data:" with one line per row.
// Titles, types and cells are separated by TAB and paired by position.
//
// A job is written whole or not at all: its text is collected first and
// written in one go; when that fails, no file (not even an older job of the
// same name) is left at the path, so that a cut job is never printed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings/printer_settings.h"

// The printer header's lines, each ended by CR LF.
std::string PrintJobHeaderText(std::string_view windowTitle, const PrinterSettings& settings);

// A job being written.
class PrintJobFile {
 public:
  explicit PrintJobFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  // A line; CR LF is appended.
  void Line(std::string_view text);
  // Text written as it is.
  void Text(std::string_view text) { text_ += text; }
  const std::string& Content() const { return text_; }
  // Writes the file whole, replacing an existing one.  False when the path
  // is empty or the file cannot be written whole; no file is then at the
  // path.
  [[nodiscard]] bool Close();

 private:
  std::filesystem::path path_;
  std::string text_;
};

// Starts a job with the printer header.
PrintJobFile WritePrintJobHeader(const std::filesystem::path& path, std::string_view windowTitle,
                                 const PrinterSettings& settings);

// A block of a job that a dialog adds to the next job written from a grid
// (a "Types:" section, say); empty at start.  The grid writers write it
// after the titles when it holds more than blanks, and empty it.
std::string& PrintJobExtraText();

// ---- reading a job -------------------------------------------------------

enum class PrintJobPrinter { Default, Named, Matrix };

struct PrintJob {
  std::string windowTitle;
  PrintJobPrinter printer = PrintJobPrinter::Default;
  std::string printerName;             // Named
  std::string matrixKind, matrixMode;  // Matrix: "EPSON1", "Draft 12" ... or empty
  std::string fontFace;                // empty: none given
  int fontPoints = 10;
  bool bold = false, italic = false;
  bool pageGiven = false;
  // Millimetres for system printers, characters and lines for the matrix
  // printer.
  double pageWidth = 0, pageHeight = 0, left = 0, top = 0, right = 0, bottom = 0;
  bool landscape = false;
  bool manualFeed = false;
  bool dosCodes = false;
  std::string header, footer;  // lines separated by '\n'
  std::vector<std::string> titles;
  std::vector<bool> numberColumns;  // by position; missing entries are text
  std::vector<std::vector<std::string>> rows;
};

struct PrintJobReadResult {
  std::optional<PrintJob> job;
  // Why the job was refused (1251 text), with its line number when it has one.
  std::string error;
};

// Reads a job.  Each section holds one line, except "Header:" and
// "Footer:", whose texts run up to the next section, and "Data:".  A job is
// refused when a header line or a section is not of
// the format, when it has no "Titles:" or no "Data:" section, when a row has
// more cells than there are titles, or when its last line is cut (no CR LF
// at its end).
PrintJobReadResult ParsePrintJob(std::string_view bytes);
PrintJobReadResult ReadPrintJob(const std::filesystem::path& path);
