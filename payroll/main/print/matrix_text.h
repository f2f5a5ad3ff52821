// Text for the matrix printer: lines of Windows-1251 text written to the
// printer's device (or a file standing in for it), each ended by CR LF, the
// Cyrillic letters optionally in the code page of Bulgarian DOS printers;
// and one payslip as such text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"
#include "shared/settings/printer_settings.h"

// The text page of the matrix printer in characters and lines.
struct TextPage {
  int width = 80;
  int left = 0;
  int right = 0;
  int height = 60;
  int top = 0;
  int bottom = 0;
};

// The text page of the printer settings.
TextPage MatrixTextPage(const PrinterSettings& settings);

// The device of the matrix printer opened for writing.  Every line is bounded
// by the line width: the indent is held within it and the text is cut at it.
class MatrixPrinter {
 public:
  MatrixPrinter() = default;
  ~MatrixPrinter();
  MatrixPrinter(const MatrixPrinter&) = delete;
  MatrixPrinter& operator=(const MatrixPrinter&) = delete;

  // Opens the device, which must exist (nothing is created; a regular file
  // standing in for the printer is emptied).  False when it cannot be opened.
  [[nodiscard]] bool Open(const std::filesystem::path& device);
  // Closes the device; false when a write failed or the closing reports one.
  [[nodiscard]] bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // A write failed since the device was opened.
  bool Failed() const { return failed_; }
  const std::filesystem::path& Device() const { return device_; }

  // The characters of a line, indent included (at least 1).
  void SetLineWidth(int width);
  int LineWidth() const { return lineWidth_; }

  // One write of the whole line; false when the device refuses it, takes
  // fewer bytes or failed before.
  [[nodiscard]] bool WriteBytes(std::string_view bytes);

 private:
  int fd_ = -1;
  bool failed_ = false;
  int lineWidth_ = kMaxMatrixPageWidth;
  std::filesystem::path device_;
};

// Writes the indent blanks, the text (converted to the DOS code page when
// asked) and CR LF in one write; blanks at the end of the text are dropped,
// and an empty text gives CR LF alone.  True when the whole line was written.
[[nodiscard]] bool WritePrinterLine(MatrixPrinter& printer, int indent, std::string_view text,
                                    bool convert);

// A report made of text pages.
class TextReport {
 public:
  virtual ~TextReport() = default;
  // The number of pages on the text page.
  virtual int PageCount(const TextPage& page) const = 0;
  // Writes the page of that index (from 0), the Cyrillic letters converted
  // to the DOS code page when asked; false when a write failed.
  virtual bool WritePage(int index, MatrixPrinter& printer, const TextPage& page,
                         bool convert) const = 0;
};

// The width of a text payslip line in characters.
inline constexpr int kPayslipTextWidth = 69;

// The lines of a text payslip (without the top margin), each
// kPayslipTextWidth wide before its blanks at the end are dropped.  Without
// a Staff record (an empty span) there is no heading.
std::vector<std::string> PayslipTextLines(int month, int year, const PayrollRecord& payslip,
                                          ConstRecordSpan staff, std::uint8_t currencyKind);

// The top margin as empty lines and then the text payslip, each line after
// the left margin; the Cyrillic letters converted when asked.  Stops at the
// first failed write; true when every line was written.
[[nodiscard]] bool WritePayslipText(MatrixPrinter& printer, int leftMargin, int topMargin,
                                    int month, int year, const PayrollRecord& payslip,
                                    ConstRecordSpan staff, bool convert, std::uint8_t currencyKind);
