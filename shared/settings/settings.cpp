/*
 * Keeps two fixed-size settings records in memory and merges them with their files, so that
 * several running copies of the program can change different fields without undoing each other.
 * One layout description per record drives encoding, decoding and the list of field spans. Loading
 * fills the record and then hands it to a SettingsCopy, which keeps its image as the baseline.
 * Later saves and take-ups compare record and baseline field by field to find this copy's own
 * changes, so a load has to come first. Failed saves are reported through one shared sink.
 */
#include "shared/settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include "shared/core/file_change.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/settings/layout_fields.h"
#include "shared/settings/settings_fields.h"

namespace {

// The fields follow one another without offsets, so their order here is the file's order. They
// fill 102 bytes: eight 32-bit numbers (32) and two 35-byte fonts (70).
constexpr auto kPayslipLayoutFields = [](auto& io, auto& l) {
  kPageFields(io, l);
  io.I32(l.frameWidth);
  io.I32(l.blankLines);
  kFontFields(io, l.mainFont);
  kFontFields(io, l.namesFont);
};

// Writing, reading and the field spans for merging all come from this one description, so a field
// added or moved here changes all three together. The offsets are the file format: shifting one
// makes existing files decode wrongly.
constexpr auto kSalariesLayout = [](auto& io, auto& c) {
  io.At(0).U8(c.reserved0);
  io.At(1).U16(c.serverPort);
  io.At(3).Text(c.serverHost);
  io.At(263).U8(c.payrollEditorPage);
  io.At(264).U16(c.firstStartYear);
  io.At(266).U8(c.reserved266);
  io.At(267).U16(c.payslipSortMode);
  io.At(269).Bytes(c.reserved269);
  // The nested layouts have to fill the gaps exactly: 271 + 63 = 334, 334 + 102 = 436, and 436 +
  // 102 = 538, where recapView starts.
  kPrintLayoutFields(io.At(271), c.textPageLayout);
  kPayslipLayoutFields(io.At(334), c.payslipLayout);
  kPayslipLayoutFields(io.At(436), c.recapLayout);
  io.At(538).I32(c.recapView);
  io.At(542).I32(c.bankChoice);
  io.At(546).I32(c.bankPaymentKind);
  io.At(550).Text(c.bankFileName);
  io.At(810).I32(c.absenceBaseFlag);
  io.At(814).I32(c.cardZeroingFlag);
  io.At(818).I32(c.reserved818);
  io.At(822).Bytes(c.reserved822);
  io.At(866).Text(c.wordPath);
  // Sets the position for the loop, whose texts then follow each other: 1126 + 5 * 128 = 1766, the
  // offset of passwordAccess.
  io.At(1126);
  for (auto& rate : c.lecturerRates) io.Text(rate);
  io.At(1766).U8(c.passwordAccess);
  io.End();
};

constexpr auto kCalculationsLayout = [](auto& io, auto& c) {
  io.At(0).U8(c.reserved0);
  io.At(1).I32(c.nightWorkRate);
  io.At(5).Bytes(c.reserved5);
  io.End();
};

// The unit of the size depends on the layout that takes the font: points for payslips, tenths of a
// point for the text pages.
LayoutFont Courier(std::uint16_t size) {
  LayoutFont f;
  f.face.assign("Courier");
  f.size = size;
  f.style = 0;
  return f;
}

PayslipLayout DefaultPayslipLayout() {
  PayslipLayout l;
  l.leftMargin = l.rightMargin = l.topMargin = l.bottomMargin = 2;
  l.pageWidth = 80;
  l.pageHeight = 60;
  l.frameWidth = 3;
  l.blankLines = 2;
  l.mainFont = Courier(10);
  l.namesFont = Courier(12);
  return l;
}

std::recursive_mutex& SinkLock() {
  static std::recursive_mutex lock;
  return lock;
}

SettingsSaveFailureSink& Sink() {
  static SettingsSaveFailureSink sink;
  return sink;
}

void TellSaveFailure(const std::filesystem::path& path);

bool SaveImage(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (WriteFileAtomic(path, bytes)) return true;
  TellSaveFailure(path);
  return false;
}

// The sink is copied under the lock and called after the lock is released. A sink that shows a
// message box for a long time therefore doesn't block another thread that installs a sink or
// reports a failure.
void TellSaveFailure(const std::filesystem::path& path) {
  SettingsSaveFailureSink sink;
  {
    std::lock_guard guard(SinkLock());
    sink = Sink();
  }
  if (sink) sink(path);
}

SettingsCopy<SalariesConfig, SalariesConfig::kSize>& SalariesCopy();
SettingsCopy<CalculationsConfig, CalculationsConfig::kSize>& CalculationsCopy();

}  // namespace

std::array<std::uint8_t, SalariesConfig::kSize> EncodeSalariesConfig(const SalariesConfig& config) {
  std::array<std::uint8_t, SalariesConfig::kSize> out{};
  WriteLayout(kSalariesLayout, config, out);
  return out;
}

SalariesConfig DecodeSalariesConfig(std::span<const std::uint8_t, SalariesConfig::kSize> bytes) {
  return ReadLayout<SalariesConfig>(kSalariesLayout, bytes);
}

std::array<std::uint8_t, CalculationsConfig::kSize> EncodeCalculationsConfig(
    const CalculationsConfig& config) {
  std::array<std::uint8_t, CalculationsConfig::kSize> out{};
  WriteLayout(kCalculationsLayout, config, out);
  return out;
}

CalculationsConfig DecodeCalculationsConfig(
    std::span<const std::uint8_t, CalculationsConfig::kSize> bytes) {
  return ReadLayout<CalculationsConfig>(kCalculationsLayout, bytes);
}

namespace {

// Holds the baseline image for the whole run. It starts as all zeros, so until Read has been
// called every nonzero field of the record would count as changed here and be written over the
// file's.
SettingsCopy<SalariesConfig, SalariesConfig::kSize>& SalariesCopy() {
  static SettingsCopy<SalariesConfig, SalariesConfig::kSize> copy(
      EncodeSalariesConfig, DecodeSalariesConfig, FieldSpansOf<SalariesConfig>(kSalariesLayout));
  return copy;
}

SettingsCopy<CalculationsConfig, CalculationsConfig::kSize>& CalculationsCopy() {
  static SettingsCopy<CalculationsConfig, CalculationsConfig::kSize> copy(
      EncodeCalculationsConfig, DecodeCalculationsConfig,
      FieldSpansOf<CalculationsConfig>(kCalculationsLayout));
  return copy;
}

}  // namespace

const SettingsFields& SalariesConfigFields() {
  static const SettingsFields fields(FieldSpansOf<SalariesConfig>(kSalariesLayout));
  return fields;
}

const SettingsFields& CalculationsConfigFields() {
  static const SettingsFields fields(FieldSpansOf<CalculationsConfig>(kCalculationsLayout));
  return fields;
}

SalariesConfig& CurrentSalariesConfig() {
  static SalariesConfig config;
  return config;
}

CalculationsConfig& CurrentCalculationsConfig() {
  static CalculationsConfig config;
  return config;
}

std::filesystem::path GetSalariesConfigPath() {
  return FindDataFile(GetProgramFolder(), "Salaries.cfg");
}

std::filesystem::path GetCalculationsConfigPath() {
  return FindDataFile(GetProgramFolder(), "Calculations.cfg");
}

// Leaves the baseline alone. Called outside a load, the defaults that differ from the baseline
// count as changes of this copy, and the next save writes them.
void SetDefaultSalariesConfig() {
  SalariesConfig& c = CurrentSalariesConfig();
  c = SalariesConfig{};

  PrintLayout& a = c.textPageLayout;
  a.leftMargin = a.rightMargin = a.topMargin = a.bottomMargin = 2;
  a.pageWidth = 80;
  a.pageHeight = 60;
  // Tenths of a point here, so 100 is the same 10 points that the payslip layout writes as 10.
  a.font = Courier(100);

  c.payslipLayout = DefaultPayslipLayout();
  c.recapLayout = DefaultPayslipLayout();
  c.recapView = 1;
  c.absenceBaseFlag = 1;
  c.cardZeroingFlag = 1;
  c.reserved818 = 1;
  // Four of the five rates get a default; the fifth stays empty from the reset above.
  c.lecturerRates[0].assign("7.20");
  c.lecturerRates[1].assign("6.00");
  c.lecturerRates[2].assign("5.40");
  c.lecturerRates[3].assign("7.20");
}

void LoadCalculationsConfig() {
  CurrentCalculationsConfig() = CalculationsConfig{};
  std::array<std::uint8_t, CalculationsConfig::kSize> bytes{};
  // A longer file is accepted and its tail ignored; a short count leaves the zeroed record.
  if (ReadFilePrefix(GetCalculationsConfigPath(), bytes) == bytes.size())
    CurrentCalculationsConfig() = DecodeCalculationsConfig(bytes);
  // Runs after a failed read too, so that the baseline equals the record and the zeros don't pass
  // for changes made here.
  CalculationsCopy().Read(CurrentCalculationsConfig());
}

void LoadSalariesConfig() {
  LoadCalculationsConfig();
  std::array<std::uint8_t, SalariesConfig::kSize> bytes{};
  if (ReadFilePrefix(GetSalariesConfigPath(), bytes) == bytes.size())
    CurrentSalariesConfig() = DecodeSalariesConfig(bytes);
  else
    SetDefaultSalariesConfig();
  // Defaults become the baseline as well. If another copy creates the file later, its values win
  // at the next save over defaults nobody touched here.
  SalariesCopy().Read(CurrentSalariesConfig());
}

std::optional<CalculationSwitches> ReadCalculationSwitches() {
  // A short count from ReadFilePrefix doesn't tell a missing file from an unreadable one.
  // Comparing the failure count before and after both reads does.
  const std::uint64_t failedReads = FailedReadCount();
  CalculationSwitches switches;
  std::array<std::uint8_t, SalariesConfig::kSize> bytes{};
  if (ReadFilePrefix(GetSalariesConfigPath(), bytes) == bytes.size()) {
    const SalariesConfig file = DecodeSalariesConfig(bytes);
    switches.absenceBaseFlag = file.absenceBaseFlag;
    switches.cardZeroingFlag = file.cardZeroingFlag;
  }
  std::array<std::uint8_t, CalculationsConfig::kSize> calculationBytes{};
  if (ReadFilePrefix(GetCalculationsConfigPath(), calculationBytes) == calculationBytes.size())
    switches.nightWorkRate = DecodeCalculationsConfig(calculationBytes).nightWorkRate;
  if (FailedReadCount() != failedReads) return std::nullopt;
  return switches;
}

bool TakeUpSalariesConfigs() {
  SalariesConfig& salaries = CurrentSalariesConfig();
  CalculationsConfig& calculations = CurrentCalculationsConfig();
  // The tuple holds copies of the three values. References, as from std::tie, would follow the
  // records and the comparison below would find no change.
  const auto before =
      std::tuple(salaries.absenceBaseFlag, salaries.cardZeroingFlag, calculations.nightWorkRate);
  (void)SalariesCopy().TakeUp(GetSalariesConfigPath(), salaries);
  (void)CalculationsCopy().TakeUp(GetCalculationsConfigPath(), calculations);
  return before !=
         std::tuple(salaries.absenceBaseFlag, salaries.cardZeroingFlag, calculations.nightWorkRate);
}

bool SaveCalculationsConfig() {
  return CalculationsCopy().Store(GetCalculationsConfigPath(), CurrentCalculationsConfig());
}

bool SaveSalariesConfig() {
  return SalariesCopy().Store(GetSalariesConfigPath(), CurrentSalariesConfig());
}

bool StoreSalariesConfigChanges(const SalariesConfig& shown, const SalariesConfig& now) {
  return SalariesCopy().StoreChanges(GetSalariesConfigPath(), shown, now, CurrentSalariesConfig());
}

bool StoreCalculationsConfigChanges(const CalculationsConfig& shown,
                                    const CalculationsConfig& now) {
  return CalculationsCopy().StoreChanges(GetCalculationsConfigPath(), shown, now,
                                         CurrentCalculationsConfig());
}

// The baseline stays as it is, which is why the next save still sees these fields as changed.
void PutSalariesConfigChanges(const SalariesConfig& shown, const SalariesConfig& now,
                              SalariesConfig& record) {
  SalariesCopy().PutChanges(shown, now, record);
}

void SetSettingsSaveFailureSink(SettingsSaveFailureSink sink) {
  std::lock_guard guard(SinkLock());
  Sink() = std::move(sink);
}

// Replaces the whole file without merging, so nothing another copy stored in it is kept.
bool SaveSettingsFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return SaveImage(path, bytes);
}

void PutOwnSettingsFields(const SettingsFields& fields, std::span<const std::uint8_t> filed,
                          std::span<const std::uint8_t> own, std::span<std::uint8_t> file) {
  for (const auto& [begin, end] : fields.spans) {
    // Stops at the first span that passes the end of an image, which requires the spans in
    // ascending order: later ones are not looked at.
    if (end > own.size() || end > filed.size() || end > file.size()) break;
    if (std::equal(own.begin() + std::ptrdiff_t(begin), own.begin() + std::ptrdiff_t(end),
                   filed.begin() + std::ptrdiff_t(begin)))
      continue;
    // Matched by the span's start, and one byte is merged, so a span listed as switches must be a
    // single byte long.
    if (std::find(fields.flagBytes.begin(), fields.flagBytes.end(), begin) !=
        fields.flagBytes.end()) {
      // With filed 0100, own 0101 and file 0110, changed is 0001 and the file's byte becomes 0111:
      // this copy's bit goes in, and the bit set by the other copy stays.
      const std::uint8_t changed = std::uint8_t(own[begin] ^ filed[begin]);
      file[begin] = std::uint8_t((file[begin] & ~changed) | (own[begin] & changed));
      continue;
    }
    std::copy(own.begin() + std::ptrdiff_t(begin), own.begin() + std::ptrdiff_t(end),
              file.begin() + std::ptrdiff_t(begin));
  }
}

// `filed` and `own` must be the same length, since the final image, as long as `own`, is copied
// into both.
bool StoreOwnSettingsFields(const std::filesystem::path& path, const SettingsFields& fields,
                            std::span<std::uint8_t> filed, std::span<std::uint8_t> own) {
  // Starts as this copy's record and ends as what the file holds, whichever branch runs below.
  std::vector<std::uint8_t> image(own.begin(), own.end());
  const bool stored = StoreFileChange(path, [&](HeldFileImage& file) {
    // A missing file, or one shorter than the record, gets the record whole.
    if (file.bytes.size() < own.size()) {
      file.bytes = image;
      return FileChangeResult::kWrite;
    }
    // Cuts a longer file to the record's length. The comparison below then differs by size, so
    // such a file is rewritten even when no field changed.
    std::vector<std::uint8_t> merged(file.bytes.begin(),
                                     file.bytes.begin() + std::ptrdiff_t(own.size()));
    PutOwnSettingsFields(fields, filed, own, merged);
    image = merged;
    // A file that holds these bytes already is left as it is.
    if (merged == file.bytes) return FileChangeResult::kLeave;
    file.bytes = std::move(merged);
    return FileChangeResult::kWrite;
  });
  // `own` and `filed` are still untouched here, so the changes stay pending and a later save tries
  // them again.
  if (!stored) {
    TellSaveFailure(path);
    return false;
  }
  std::copy(image.begin(), image.end(), own.begin());
  std::copy(image.begin(), image.end(), filed.begin());
  return true;
}

bool TakeUpSettingsFields(const std::filesystem::path& path, const SettingsFields& fields,
                          std::span<std::uint8_t> filed, std::span<std::uint8_t> own) {
  std::vector<std::uint8_t> file(own.size());
  if (ReadFilePrefix(path, file) != file.size()) return false;
  std::vector<std::uint8_t> taken = file;
  PutOwnSettingsFields(fields, filed, own, taken);
  std::copy(taken.begin(), taken.end(), own.begin());
  // The baseline takes the file's image, not the merged one. With filed 1, own 2 and file 3, own
  // stays 2 and filed becomes 3, so the change is still seen as unsaved. With own 1, the field
  // becomes 3 in both.
  std::copy(file.begin(), file.end(), filed.begin());
  return true;
}
