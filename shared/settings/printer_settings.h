// The printer settings: where and how every printout of both programs goes,
// kept as the 348-byte PrnSet.cfg in the program folder.  Numbers are
// little-endian i32; texts are zero-terminated Windows-1251 in fixed fields,
// kept whole (bytes after the terminator included) so that a file read and
// written back is unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shared/settings/printer_list.h"
#include "shared/settings/settings.h"

inline constexpr std::size_t kPrinterSettingsSize = 348;
inline constexpr std::string_view kPrinterSettingsFileName = "PrnSet.cfg";

// Print targets.
inline constexpr std::int32_t kPrintToDefaultPrinter = 0;  // the system's default printer
inline constexpr std::int32_t kPrintToOtherPrinter = 1;    // a printer chosen from the list
inline constexpr std::int32_t kPrintToMatrixPrinter = 2;  // plain text to the matrix printer device

// Font style bits.
inline constexpr std::int32_t kFontBold = 1;
inline constexpr std::int32_t kFontItalic = 2;

// The text page of the matrix printer: a line holds at least this many
// characters and at most what its line buffer takes (indent and text within
// 510 bytes before CR LF).
inline constexpr std::int32_t kMinMatrixPageWidth = 20;
inline constexpr std::int32_t kMaxMatrixPageWidth = 510;
inline constexpr std::int32_t kMaxMatrixPageHeight = 9999;

struct PrinterSettings {
  std::int32_t target = kPrintToDefaultPrinter;
  FixedText<260> printerName;
  FixedText<32> fontFace;
  std::int32_t fontSize = 0;   // tenths of a point
  std::int32_t fontStyle = 0;  // kFontBold | kFontItalic
  // Hundredths of a millimetre for system printers; characters and lines
  // for the matrix printer.
  std::int32_t pageWidth = 0;
  std::int32_t pageHeight = 0;
  std::int32_t leftMargin = 0;
  std::int32_t topMargin = 0;
  std::int32_t rightMargin = 0;
  std::int32_t bottomMargin = 0;
  std::int32_t orientation = 0;  // 0 portrait, 1 landscape
  std::int32_t manualFeed = 0;   // 1 on
  std::int32_t dosCodes = 0;     // 1: Cyrillic in the DOS code table on the matrix printer
  std::int32_t matrixKind = 0;   // 0 unknown, 1 IBM emulation, 3 EPSON emulation
  std::int32_t matrixMode = 0;   // 0 not controlled, 1 Draft 10, 2 Draft 12, 3 Compression

  friend bool operator==(const PrinterSettings&, const PrinterSettings&) = default;
};

using PrinterSettingsImage = std::array<std::uint8_t, kPrinterSettingsSize>;

PrinterSettingsImage EncodePrinterSettings(const PrinterSettings& settings);
PrinterSettings DecodePrinterSettings(std::span<const std::uint8_t, kPrinterSettingsSize> image);

// The record of the running program, read once at start.
PrinterSettings& CurrentPrinterSettings();

// Zeroes the record and sets the defaults: the default printer, font
// "MS Sans Serif" at 10 points, an A4 page without margins.
void SetDefaultPrinterSettings(PrinterSettings& settings);

// The name of the system's default printer, cut to 259 bytes; empty when
// there is none.
std::string ReadDefaultPrinter(const PrinterList& printers);

// The program folder's PrnSet.cfg (an existing file of another letter case
// is used as it is).
std::filesystem::path GetPrinterSettingsPath();

// The first 348 bytes of the file become the record; a missing or shorter
// file gives the defaults.  True when the file was used.
[[nodiscard]] bool ReadPrinterSettingsFile(const std::filesystem::path& path,
                                           PrinterSettings& settings);

// What loading does after the file was read.  The matrix printer keeps its
// text page, held within sound bounds (see ClampMatrixTextPage).  The default
// printer's name replaces the stored one for target 0.  For system printers
// the page size becomes the printer's sheet and each margin is raised to the
// printer's unprintable margin.
void RefreshPrinterSettings(PrinterSettings& settings, const PrinterList& printers);

// A text page with at least 20 characters a line and at least two lines
// between the margins: a stored page that says otherwise would leave no
// lines to print.  Margins are held within 0-9999.
void ClampMatrixTextPage(PrinterSettings& settings);

// Reads PrnSet.cfg into the record and refreshes it from the printers.
void LoadPrinterSettings(PrinterSettings& settings, const PrinterList& printers);
void LoadPrinterSettings(const PrinterList& printers);

// A form's change: the fields it changed from `shown` to `now` go over the
// file as it holds it, under its lock (SettingsCopy::StoreChanges); the
// settings take them and the file's other fields (another copy's).
[[nodiscard]] bool StorePrinterSettingsChanges(const PrinterSettings& shown,
                                               const PrinterSettings& now,
                                               PrinterSettings& settings);

// The fields another copy stored in PrnSet.cfg that this copy did not
// change go into the running program's record (SettingsCopy::TakeUp), which
// is then refreshed from this machine's printers; true when the record
// changed.  A file gone or unreadable changes nothing.
[[nodiscard]] bool TakeUpPrinterSettings(const PrinterList& printers);
// The device the matrix printer's text goes to, opened as a file: the
// environment's PAYROLL_MATRIX_PRINTER when set, else /dev/usb/lp0.  The
// path belongs to the machine, not to the shared data folder, so it is not
// kept in PrnSet.cfg.
std::filesystem::path MatrixPrinterDevice();
void SetMatrixPrinterDevice(const std::filesystem::path& device);
