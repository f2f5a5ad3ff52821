// Fixtures built in code: a settings file laid out in the data folder as a
// test needs it before it runs what it tests.  No program writes PrnSet.cfg
// whole: its printer dialog stores only the fields its user changed, over
// the file as it holds it (StorePrinterSettingsChanges), so this is the
// tests' own writer.
#pragma once

#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"

// Writes the 348 bytes safely (a crash leaves the old file or the new one);
// a failure goes to the settings' save-failure sink.
[[nodiscard]] inline bool SavePrinterSettings(const PrinterSettings& settings) {
  const PrinterSettingsImage image = EncodePrinterSettings(settings);
  return SaveSettingsFile(GetPrinterSettingsPath(), image);
}
[[nodiscard]] inline bool SavePrinterSettings() {
  return SavePrinterSettings(CurrentPrinterSettings());
}
