#include "shared/settings/settings.h"

#include <mutex>
#include <type_traits>
#include <utility>

#include "shared/core/files.h"
#include "shared/settings/image_cursor.h"

namespace {

template <class Io, class Layout>
void PayslipLayoutFields(Io& io, Layout& l) {
  PageFields(io, l);
  io.I32(l.frameWidth);
  io.I32(l.blankLines);
  io.Font(l.mainFont);
  io.Font(l.namesFont);
}

template <class Io, class Config>
void SalariesFields(Io& io, Config& c) {
  io.At(0).U8(c.reserved0);
  io.At(1).U16(c.serverPort);
  io.At(3).template Text<260>(c.serverHost);
  io.At(263).U8(c.payrollEditorPage);
  io.At(264).U16(c.firstStartYear);
  io.At(266).U8(c.reserved266);
  io.At(267).U16(c.payslipSortMode);
  io.At(269).template Bytes<2>(c.reserved269);
  PrintLayoutFields(io.At(271), c.textPageLayout);
  PayslipLayoutFields(io.At(334), c.payslipLayout);
  PayslipLayoutFields(io.At(436), c.recapLayout);
  io.At(538).I32(c.recapView);
  io.At(542).I32(c.bankChoice);
  io.At(546).I32(c.bankPaymentKind);
  io.At(550).template Text<260>(c.bankFileName);
  io.At(810).I32(c.absenceBaseFlag);
  io.At(814).I32(c.cardZeroingFlag);
  io.At(818).I32(c.reserved818);
  io.At(822).template Bytes<44>(c.reserved822);
  io.At(866).template Text<260>(c.wordPath);
  io.At(1126);
  for (auto& rate : c.lecturerRates) io.template Text<128>(rate);
  io.At(1766).U8(c.passwordAccess);
  io.At(SalariesConfig::kSize);
}

template <class Io, class Config>
void CalculationsFields(Io& io, Config& c) {
  io.At(0).U8(c.reserved0);
  io.At(1).I32(c.nightWorkRate);
  io.At(5).template Bytes<59>(c.reserved5);
  io.At(CalculationsConfig::kSize);
}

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
  ImageCursor<true> io(out);
  SalariesFields(io, config);
  return out;
}

SalariesConfig DecodeSalariesConfig(std::span<const std::uint8_t, SalariesConfig::kSize> bytes) {
  SalariesConfig config;
  ImageCursor<false> io(bytes);
  SalariesFields(io, config);
  return config;
}

std::array<std::uint8_t, CalculationsConfig::kSize> EncodeCalculationsConfig(
    const CalculationsConfig& config) {
  std::array<std::uint8_t, CalculationsConfig::kSize> out{};
  ImageCursor<true> io(out);
  CalculationsFields(io, config);
  return out;
}

CalculationsConfig DecodeCalculationsConfig(
    std::span<const std::uint8_t, CalculationsConfig::kSize> bytes) {
  CalculationsConfig config;
  ImageCursor<false> io(bytes);
  CalculationsFields(io, config);
  return config;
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
