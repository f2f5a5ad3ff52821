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
#include <utility>
#include <vector>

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

// Both records take up what another copy stored in their files: every field
// this copy did not change since it read, took up or wrote the file becomes
// the file's (a file missing, too short or unreadable leaves the record as
// it is).  True when the calculation switches of Salaries.cfg (the absence
// base, the card transfers) or the night-work rate of Calculations.cfg are
// other now.
bool TakeUpSalariesConfigs();

// Write the fields this copy changed since it read, took up or wrote the
// file over the file as it holds it (see SettingsCopy); the record becomes
// what the file then holds.  True on success; a failure is also passed to
// the save-failure sink.
[[nodiscard]] bool SaveCalculationsConfig();
[[nodiscard]] bool SaveSalariesConfig();
// Stores only the fields a form changed from `shown` to `now` over the file
// as it holds it (SettingsCopy::StoreChanges); the record takes them.
[[nodiscard]] bool StoreSalariesConfigChanges(const SalariesConfig& shown,
                                              const SalariesConfig& now);
[[nodiscard]] bool StoreCalculationsConfigChanges(const CalculationsConfig& shown,
                                                  const CalculationsConfig& now);
// Only the fields a form changed from `shown` to `now` go into `record`, the
// record as this copy holds it now (what another copy stored, taken up
// while the form was open, stays); the next save stores them
// (SettingsCopy::PutChanges).
void PutSalariesConfigChanges(const SalariesConfig& shown, const SalariesConfig& now,
                              SalariesConfig& record);

// Where a failed save of a settings file is reported (the user interface
// installs a message box here at start-up).  An empty function removes it.
using SettingsSaveFailureSink = std::function<void(const std::filesystem::path& file)>;
void SetSettingsSaveFailureSink(SettingsSaveFailureSink sink);

// Writes a settings file atomically; a failure also goes to the sink.
[[nodiscard]] bool SaveSettingsFile(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes);

// ---- a copy's write of a settings file ---------------------------------------

// The fields of a settings record, each as [begin, end), and the offsets of
// those among them that are bytes of switches: of such a byte only the bits
// that differ are put over another image, each bit being a unit of its own.
struct SettingsFields {
  SettingsFields(std::vector<std::pair<std::size_t, std::size_t>> fieldSpans,
                 std::vector<std::size_t> flagOffsets = {})
      : spans(std::move(fieldSpans)), flagBytes(std::move(flagOffsets)) {}
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::vector<std::size_t> flagBytes;
};

// The fields of `own` that differ from `filed` put over `file` (all three
// images of one record); of a byte of switches the bits that differ.
void PutOwnSettingsFields(const SettingsFields& fields, std::span<const std::uint8_t> filed,
                          std::span<const std::uint8_t> own, std::span<std::uint8_t> file);

// Under the file's writer lock (and the data folder's write): the file as it
// is, with the fields of `own` that differ from `filed` put over it, is
// written (a missing file, or one shorter than the record, gets `own`
// whole; the file is the record's size after).  `own` and `filed` become
// what the file holds then.  False on failure (the file as it was, told to
// the save-failure sink).
[[nodiscard]] bool StoreOwnSettingsFields(const std::filesystem::path& path,
                                          const SettingsFields& fields,
                                          std::span<std::uint8_t> filed,
                                          std::span<std::uint8_t> own);
// The file's fields that `own` left as `filed` go into `own`, and `filed`
// becomes the file's image.  False, with nothing changed, when the file is
// missing, shorter than the record or cannot be read.
bool TakeUpSettingsFields(const std::filesystem::path& path, const SettingsFields& fields,
                          std::span<std::uint8_t> filed, std::span<std::uint8_t> own);

// A settings record of N bytes as one copy keeps it beside its file.
template <class Config, std::size_t N>
class SettingsCopy {
 public:
  using Image = std::array<std::uint8_t, N>;
  using Encode = Image (*)(const Config&);
  using Decode = Config (*)(std::span<const std::uint8_t, N>);

  SettingsCopy(Encode encode, Decode decode, SettingsFields fields)
      : encode_(encode), decode_(decode), fields_(std::move(fields)) {}

  // The record as the copy read it from the file (or its defaults, when it
  // found none to read).
  void Read(const Config& record) { filed_ = encode_(record); }
  const Image& Filed() const { return filed_; }
  // Stores the fields of the record this copy changed (StoreOwnSettingsFields);
  // the record becomes what the file holds.
  [[nodiscard]] bool Store(const std::filesystem::path& path, Config& record) {
    Image own = encode_(record);
    if (!StoreOwnSettingsFields(path, fields_, filed_, own)) return false;
    record = decode_(own);
    return true;
  }
  // Stores the fields a form changed from `shown` to `now` over the file as
  // it holds it, and nothing else; the record takes them and the file's
  // other fields, but for those this copy changed elsewhere and has not
  // stored yet.  A form left as shown writes nothing, not even a missing
  // file: what it showed of one is defaults and derived values.
  [[nodiscard]] bool StoreChanges(const std::filesystem::path& path, const Config& shown,
                                  const Config& now, Config& record) {
    const Image shownImage = encode_(shown);
    const Image nowImage = encode_(now);
    if (shownImage == nowImage) return true;
    Image base = shownImage;
    Image written = nowImage;
    if (!StoreOwnSettingsFields(path, fields_, base, written)) return false;
    Image result = written;
    PutOwnSettingsFields(fields_, filed_, encode_(record), result);
    PutOwnSettingsFields(fields_, shownImage, nowImage, result);
    filed_ = written;
    record = decode_(result);
    return true;
  }
  // The fields that differ between `shown` and `now` (what a form showed
  // and what its user left) put over `record`; its other fields stay.
  void PutChanges(const Config& shown, const Config& now, Config& record) const {
    Image result = encode_(record);
    PutOwnSettingsFields(fields_, encode_(shown), encode_(now), result);
    record = decode_(result);
  }
  // Takes up the file (TakeUpSettingsFields); true when the record changed.
  bool TakeUp(const std::filesystem::path& path, Config& record) {
    Image own = encode_(record);
    const Image before = own;
    if (!TakeUpSettingsFields(path, fields_, filed_, own) || own == before) return false;
    record = decode_(own);
    return true;
  }

 private:
  Encode encode_;
  Decode decode_;
  SettingsFields fields_;
  Image filed_{};
};
