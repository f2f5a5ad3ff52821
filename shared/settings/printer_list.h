// The printers of the system, as the printer settings and their dialog see
// them: the default printer, the list of printers, and each one's page
// metrics.  The drawing layer answers these from the system's print service;
// tests and machines without printers use a fixed list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"

// The page of a printer in hundredths of a millimetre: the physical sheet and
// the unprintable strip on each side.  The default is an A4 sheet printable
// to its edges, which stands in for a printer that cannot be asked.
struct PageMetrics {
  std::int32_t physicalWidth = 21000;
  std::int32_t physicalHeight = 29700;
  std::int32_t leftOffset = 0;    // unprintable left margin
  std::int32_t rightMargin = 0;   // unprintable right margin
  std::int32_t topOffset = 0;     // unprintable top margin
  std::int32_t bottomMargin = 0;  // unprintable bottom margin

  friend bool operator==(const PageMetrics&, const PageMetrics&) = default;
};

// The printer that writes each print job into a PDF file: always one of the
// printers of the system's list, and its default printer when the system
// names none (a machine without printers can still print, to a file).
inline constexpr std::string_view kPdfFilePrinter = "Печат в PDF файл"_cp;

inline bool IsPdfFilePrinter(std::string_view printerName) {
  return printerName == kPdfFilePrinter;
}

// Printer names are Windows-1251 texts, as they are stored in PrnSet.cfg.
class PrinterList {
 public:
  virtual ~PrinterList() = default;
  // The name of the default printer; empty when there is none.
  virtual std::string DefaultPrinter() const = 0;
  virtual std::vector<std::string> PrinterNames() const = 0;
  // The metrics of the named printer; A4 without margins when the name is
  // empty or no such printer can be asked.
  virtual PageMetrics Metrics(std::string_view name) const = 0;
};

// A list given in advance: no printers at all, or named ones with their pages.
class FixedPrinterList : public PrinterList {
 public:
  FixedPrinterList() = default;
  FixedPrinterList(std::string defaultPrinter,
                   std::vector<std::pair<std::string, PageMetrics>> printers)
      : default_(std::move(defaultPrinter)), printers_(std::move(printers)) {}

  std::string DefaultPrinter() const override { return default_; }
  std::vector<std::string> PrinterNames() const override {
    std::vector<std::string> names;
    for (const auto& p : printers_) names.push_back(p.first);
    return names;
  }
  PageMetrics Metrics(std::string_view name) const override {
    for (const auto& p : printers_)
      if (!name.empty() && p.first == name) return p.second;
    return {};
  }

 private:
  std::string default_;
  std::vector<std::pair<std::string, PageMetrics>> printers_;
};
