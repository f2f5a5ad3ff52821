#include "shared/settings/printer_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "shared/core/files.h"
#include "shared/records/codec.h"

namespace {

// Byte offsets of the fields in the file.
constexpr std::size_t kTargetAt = 0;
constexpr std::size_t kPrinterNameAt = 4;
constexpr std::size_t kFontFaceAt = 264;
constexpr std::size_t kNumbersAt = 296;  // fontSize ... matrixMode, 13 i32

// The 13 numbers from the font size on, in file order.
template <typename Settings>
auto Numbers(Settings& s) {
  using Int = std::conditional_t<std::is_const_v<Settings>, const std::int32_t, std::int32_t>;
  return std::array<Int*, 13>{&s.fontSize,    &s.fontStyle,  &s.pageWidth,   &s.pageHeight,
                              &s.leftMargin,  &s.topMargin,  &s.rightMargin, &s.bottomMargin,
                              &s.orientation, &s.manualFeed, &s.dosCodes,    &s.matrixKind,
                              &s.matrixMode};
}

static_assert(kNumbersAt + 13 * 4 == kPrinterSettingsSize);

std::mutex& DeviceLock() {
  static std::mutex lock;
  return lock;
}

std::filesystem::path& DeviceSetting() {
  static std::filesystem::path device = [] {
    const char* env = std::getenv("PAYROLL_MATRIX_PRINTER");
    return std::filesystem::path(env != nullptr && *env != '\0' ? env : "/dev/usb/lp0");
  }();
  return device;
}

}  // namespace

PrinterSettingsImage EncodePrinterSettings(const PrinterSettings& settings) {
  PrinterSettingsImage image{};
  WriteU32(image.data() + kTargetAt, static_cast<std::uint32_t>(settings.target));
  std::memcpy(image.data() + kPrinterNameAt, settings.printerName.bytes.data(),
              settings.printerName.bytes.size());
  std::memcpy(image.data() + kFontFaceAt, settings.fontFace.bytes.data(),
              settings.fontFace.bytes.size());
  const auto numbers = Numbers(settings);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    WriteU32(image.data() + kNumbersAt + 4 * i, static_cast<std::uint32_t>(*numbers[i]));
  return image;
}

PrinterSettings DecodePrinterSettings(std::span<const std::uint8_t, kPrinterSettingsSize> image) {
  PrinterSettings settings;
  settings.target = ReadI32(image.data() + kTargetAt);
  std::memcpy(settings.printerName.bytes.data(), image.data() + kPrinterNameAt,
              settings.printerName.bytes.size());
  std::memcpy(settings.fontFace.bytes.data(), image.data() + kFontFaceAt,
              settings.fontFace.bytes.size());
  const auto numbers = Numbers(settings);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    *numbers[i] = ReadI32(image.data() + kNumbersAt + 4 * i);
  return settings;
}

PrinterSettings& CurrentPrinterSettings() {
  static PrinterSettings settings = [] {
    PrinterSettings s;
    SetDefaultPrinterSettings(s);
    return s;
  }();
  return settings;
}

void SetDefaultPrinterSettings(PrinterSettings& settings) {
  settings = PrinterSettings{};
  settings.target = kPrintToDefaultPrinter;
  settings.fontFace.assign("MS Sans Serif");
  settings.fontSize = 100;
  settings.pageWidth = 21000;
  settings.pageHeight = 29700;
}

std::string ReadDefaultPrinter(const PrinterList& printers) {
  std::string name = printers.DefaultPrinter();
  if (name.size() > 259) name.resize(259);
  return name;
}

std::filesystem::path GetPrinterSettingsPath() {
  return FindDataFile(GetProgramFolder(), kPrinterSettingsFileName);
}

bool ReadPrinterSettingsFile(const std::filesystem::path& path, PrinterSettings& settings) {
  PrinterSettingsImage image{};
  if (ReadFilePrefix(path, image) != image.size()) {
    SetDefaultPrinterSettings(settings);
    return false;
  }
  settings = DecodePrinterSettings(image);
  return true;
}

void ClampMatrixTextPage(PrinterSettings& s) {
  for (std::int32_t* margin : {&s.leftMargin, &s.topMargin, &s.rightMargin, &s.bottomMargin})
    *margin = std::clamp(*margin, 0, kMaxMatrixPageHeight);
  s.pageWidth = std::max(s.pageWidth, kMinMatrixPageWidth);
  s.pageHeight = std::max(s.pageHeight, s.topMargin + s.bottomMargin + 2);
}

void RefreshPrinterSettings(PrinterSettings& settings, const PrinterList& printers) {
  if (settings.target == kPrintToMatrixPrinter) {
    ClampMatrixTextPage(settings);
    return;
  }
  if (settings.target == kPrintToDefaultPrinter) {
    const std::string name = ReadDefaultPrinter(printers);
    if (!name.empty()) settings.printerName.assign(name);
  }
  const PageMetrics page = printers.Metrics(settings.printerName.str());
  settings.pageWidth = page.physicalWidth;
  settings.pageHeight = page.physicalHeight;
  settings.leftMargin = std::max(settings.leftMargin, page.leftOffset);
  settings.topMargin = std::max(settings.topMargin, page.topOffset);
  settings.rightMargin = std::max(settings.rightMargin, page.rightMargin);
  settings.bottomMargin = std::max(settings.bottomMargin, page.bottomMargin);
}

void LoadPrinterSettings(PrinterSettings& settings, const PrinterList& printers) {
  (void)ReadPrinterSettingsFile(GetPrinterSettingsPath(), settings);  // else the defaults
  RefreshPrinterSettings(settings, printers);
}

void LoadPrinterSettings(const PrinterList& printers) {
  LoadPrinterSettings(CurrentPrinterSettings(), printers);
}

bool SavePrinterSettings(const PrinterSettings& settings) {
  const PrinterSettingsImage image = EncodePrinterSettings(settings);
  return SaveSettingsFile(GetPrinterSettingsPath(), image);
}

bool SavePrinterSettings() {
  return SavePrinterSettings(CurrentPrinterSettings());
}

std::filesystem::path MatrixPrinterDevice() {
  std::lock_guard lock(DeviceLock());
  return DeviceSetting();
}

void SetMatrixPrinterDevice(const std::filesystem::path& device) {
  std::lock_guard lock(DeviceLock());
  DeviceSetting() = device;
}
