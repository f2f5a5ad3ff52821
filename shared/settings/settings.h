// The payroll program's own settings files in the program folder:
// Salaries.cfg (remembered choices, print layouts, calculation switches, the
// word-processor path) and Calculations.cfg (the configured night-work rate).
// Each file is the little-endian image of one record, field by field at fixed
// offsets; the records are process-wide and read and changed in place by the
// main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/core/layout_cursor.h"

// A font of a print layout (35 bytes): face name, size, style bits
// (1 bold, 2 italic).
struct LayoutFont {
  FixedText<32> face;
  std::uint16_t size = 0;
  std::uint8_t style = 0;
  bool operator==(const LayoutFont&) const = default;
};

// Page layout of the text pages on the matrix printer (63 bytes).  The font
// size is in tenths of a point.
struct PrintLayout {
  std::int32_t reserved = 0;
  std::int32_t leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;  // mm
  std::int32_t pageWidth = 0;                                                     // characters
  std::int32_t pageHeight = 0;                                                    // lines
  LayoutFont font;
  bool operator==(const PrintLayout&) const = default;
};

// Print layout of payslips and of the recapitulation (102 bytes).  Font sizes
// are in points.
struct PayslipLayout {
  std::int32_t leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;  // mm
  std::int32_t pageWidth = 0;   // characters, or mm when printing through the system printer
  std::int32_t pageHeight = 0;  // lines, or mm
  std::int32_t frameWidth = 0;  // pixels, 1-4
  std::int32_t blankLines = 0;  // between two payslips, 1-10
  LayoutFont mainFont;
  LayoutFont namesFont;
  bool operator==(const PayslipLayout&) const = default;
};

// Salaries.cfg.
struct SalariesConfig {
  static constexpr std::size_t kSize = 1767;

  std::uint8_t reserved0 = 0;                   // 0
  std::uint16_t serverPort = 0;                 // 1
  FixedText<260> serverHost;                    // 3
  std::uint8_t payrollEditorPage = 0;           // 263: 0-6
  std::uint16_t firstStartYear = 0;             // 264
  std::uint8_t reserved266 = 0;                 // 266
  std::uint16_t payslipSortMode = 0;            // 267: 0 number, 1 name, 2 EGN
  std::array<std::uint8_t, 2> reserved269{};    // 269
  PrintLayout textPageLayout;                   // 271
  PayslipLayout payslipLayout;                  // 334
  PayslipLayout recapLayout;                    // 436
  std::int32_t recapView = 0;                   // 538: 1-8
  std::int32_t bankChoice = 0;                  // 542
  std::int32_t bankPaymentKind = 0;             // 546
  FixedText<260> bankFileName;                  // 550
  std::int32_t absenceBaseFlag = 0;             // 810
  std::int32_t cardZeroingFlag = 0;             // 814
  std::int32_t reserved818 = 0;                 // 818
  std::array<std::uint8_t, 44> reserved822{};   // 822
  FixedText<260> wordPath;                      // 866: full path of WinWord.exe
  std::array<FixedText<128>, 5> lecturerRates;  // 1126
  std::uint8_t passwordAccess = 0;              // 1766

  bool operator==(const SalariesConfig&) const = default;
};

// Calculations.cfg.
struct CalculationsConfig {
  static constexpr std::size_t kSize = 64;

  std::uint8_t reserved0 = 0;                // 0
  std::int32_t nightWorkRate = 0;            // 1: stotinki an hour, 0 = none configured
  std::array<std::uint8_t, 59> reserved5{};  // 5

  bool operator==(const CalculationsConfig&) const = default;
};

// The file images.
std::array<std::uint8_t, SalariesConfig::kSize> EncodeSalariesConfig(const SalariesConfig& config);
SalariesConfig DecodeSalariesConfig(std::span<const std::uint8_t, SalariesConfig::kSize> bytes);
std::array<std::uint8_t, CalculationsConfig::kSize> EncodeCalculationsConfig(
    const CalculationsConfig& config);
CalculationsConfig DecodeCalculationsConfig(
    std::span<const std::uint8_t, CalculationsConfig::kSize> bytes);

// The process-wide records.
SalariesConfig& CurrentSalariesConfig();
CalculationsConfig& CurrentCalculationsConfig();

// The files in the program folder (an existing file is found whatever the
// case of its name).
std::filesystem::path GetSalariesConfigPath();
std::filesystem::path GetCalculationsConfigPath();

// Zeroes the whole record, then sets the defaults.
void SetDefaultSalariesConfig();

// Zeroes the record, then takes the first 64 bytes of the file when there
// are that many.
void LoadCalculationsConfig();
// LoadCalculationsConfig, then the first 1767 bytes of Salaries.cfg become the
// record; a shorter, missing or unreadable file gives the defaults.
void LoadSalariesConfig();

// The calculation switches of Salaries.cfg (the absence base, the card
// transfers) and the configured night-work rate of Calculations.cfg as the
// files hold them, read as LoadSalariesConfig reads them (a file missing or
// too short gives their defaults); none when a file is there and cannot be
// read.  Only the files are read (any thread): the records stay as the
// program has them.
struct CalculationSwitches {
  std::int32_t absenceBaseFlag = 1;
  std::int32_t cardZeroingFlag = 1;
  std::int32_t nightWorkRate = 0;
  friend bool operator==(const CalculationSwitches&, const CalculationSwitches&) = default;
};
std::optional<CalculationSwitches> ReadCalculationSwitches();

// Write the record atomically; true on success.  A failure is also passed to
// the save-failure sink.
[[nodiscard]] bool SaveCalculationsConfig();
[[nodiscard]] bool SaveSalariesConfig();

// Where a failed save of a settings file is reported (the user interface
// installs a message box here at start-up).  An empty function removes it.
using SettingsSaveFailureSink = std::function<void(const std::filesystem::path& file)>;
void SetSettingsSaveFailureSink(SettingsSaveFailureSink sink);

// Writes a settings file atomically; a failure also goes to the sink.
[[nodiscard]] bool SaveSettingsFile(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes);
