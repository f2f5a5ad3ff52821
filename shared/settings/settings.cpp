#include "shared/settings/settings.h"

#include <mutex>
#include <optional>
#include <utility>

#include "shared/core/files.h"
#include "shared/settings/layout_fields.h"

namespace {

constexpr auto kPayslipLayoutFields = [](auto& io, auto& l) {
  kPageFields(io, l);
  io.I32(l.frameWidth);
  io.I32(l.blankLines);
  kFontFields(io, l.mainFont);
  kFontFields(io, l.namesFont);
};

constexpr auto kSalariesLayout = [](auto& io, auto& c) {
  io.At(0).U8(c.reserved0);
  io.At(1).U16(c.serverPort);
  io.At(3).Text(c.serverHost);
  io.At(263).U8(c.payrollEditorPage);
  io.At(264).U16(c.firstStartYear);
  io.At(266).U8(c.reserved266);
  io.At(267).U16(c.payslipSortMode);
  io.At(269).Bytes(c.reserved269);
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

bool SaveImage(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (WriteFileAtomic(path, bytes)) return true;
  SettingsSaveFailureSink sink;
  {
    std::lock_guard guard(SinkLock());
    sink = Sink();
  }
  if (sink) sink(path);
  return false;
}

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

void SetDefaultSalariesConfig() {
  SalariesConfig& c = CurrentSalariesConfig();
  c = SalariesConfig{};

  PrintLayout& a = c.textPageLayout;
  a.leftMargin = a.rightMargin = a.topMargin = a.bottomMargin = 2;
  a.pageWidth = 80;
  a.pageHeight = 60;
  a.font = Courier(100);

  c.payslipLayout = DefaultPayslipLayout();
  c.recapLayout = DefaultPayslipLayout();
  c.recapView = 1;
  c.absenceBaseFlag = 1;
  c.cardZeroingFlag = 1;
  c.reserved818 = 1;
  c.lecturerRates[0].assign("7.20");
  c.lecturerRates[1].assign("6.00");
  c.lecturerRates[2].assign("5.40");
  c.lecturerRates[3].assign("7.20");
}

void LoadCalculationsConfig() {
  CurrentCalculationsConfig() = CalculationsConfig{};
  std::array<std::uint8_t, CalculationsConfig::kSize> bytes{};
  if (ReadFilePrefix(GetCalculationsConfigPath(), bytes) == bytes.size())
    CurrentCalculationsConfig() = DecodeCalculationsConfig(bytes);
}

void LoadSalariesConfig() {
  LoadCalculationsConfig();
  std::array<std::uint8_t, SalariesConfig::kSize> bytes{};
  if (ReadFilePrefix(GetSalariesConfigPath(), bytes) == bytes.size())
    CurrentSalariesConfig() = DecodeSalariesConfig(bytes);
  else
    SetDefaultSalariesConfig();
}

std::optional<CalculationSwitches> ReadCalculationSwitches() {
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

bool SaveCalculationsConfig() {
  return SaveImage(GetCalculationsConfigPath(),
                   EncodeCalculationsConfig(CurrentCalculationsConfig()));
}

bool SaveSalariesConfig() {
  return SaveImage(GetSalariesConfigPath(), EncodeSalariesConfig(CurrentSalariesConfig()));
}

void SetSettingsSaveFailureSink(SettingsSaveFailureSink sink) {
  std::lock_guard guard(SinkLock());
  Sink() = std::move(sink);
}

bool SaveSettingsFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return SaveImage(path, bytes);
}
