#include "shared/settings/printer_settings.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/settings/settings_fields.h"

namespace {

constexpr auto kPrinterSettingsLayout = [](auto& io, auto& s) {
  io.At(0).I32(s.target);
  io.At(4).Text(s.printerName);
  io.At(264).Text(s.fontFace);
  io.At(296).I32(s.fontSize);
  for (auto* number :
       {&s.fontStyle, &s.pageWidth, &s.pageHeight, &s.leftMargin, &s.topMargin, &s.rightMargin,
        &s.bottomMargin, &s.orientation, &s.manualFeed, &s.dosCodes, &s.matrixKind, &s.matrixMode})
    io.I32(*number);
  io.End();
};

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
  WriteLayout(kPrinterSettingsLayout, settings, image);
  return image;
}

PrinterSettings DecodePrinterSettings(std::span<const std::uint8_t, kPrinterSettingsSize> image) {
  return ReadLayout<PrinterSettings>(kPrinterSettingsLayout, image);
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

namespace {

// The file as this program last read or wrote it: a form's save puts only
// what its user changed over the file as it is then.
SettingsCopy<PrinterSettings, kPrinterSettingsSize>& PrinterCopy() {
  static SettingsCopy<PrinterSettings, kPrinterSettingsSize> copy(
      EncodePrinterSettings, DecodePrinterSettings,
      FieldSpansOf<PrinterSettings>(kPrinterSettingsLayout));
  return copy;
}

}  // namespace

const SettingsFields& PrinterSettingsFields() {
  static const SettingsFields fields(FieldSpansOf<PrinterSettings>(kPrinterSettingsLayout));
  return fields;
}

void LoadPrinterSettings(PrinterSettings& settings, const PrinterList& printers) {
  (void)ReadPrinterSettingsFile(GetPrinterSettingsPath(), settings);  // else the defaults
  PrinterCopy().Read(settings);
  RefreshPrinterSettings(settings, printers);
}

void LoadPrinterSettings(const PrinterList& printers) {
  LoadPrinterSettings(CurrentPrinterSettings(), printers);
}

bool StorePrinterSettingsChanges(const PrinterSettings& shown, const PrinterSettings& now,
                                 PrinterSettings& settings) {
  return PrinterCopy().StoreChanges(GetPrinterSettingsPath(), shown, now, settings);
}

bool TakeUpPrinterSettings(const PrinterList& printers) {
  PrinterSettings& settings = CurrentPrinterSettings();
  const PrinterSettings before = settings;
  if (!PrinterCopy().TakeUp(GetPrinterSettingsPath(), settings)) return false;
  RefreshPrinterSettings(settings, printers);
  return !(settings == before);
}

std::filesystem::path MatrixPrinterDevice() {
  std::lock_guard lock(DeviceLock());
  return DeviceSetting();
}

void SetMatrixPrinterDevice(const std::filesystem::path& device) {
  std::lock_guard lock(DeviceLock());
  DeviceSetting() = device;
}
