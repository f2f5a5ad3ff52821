// The fields of the settings files of both programs' shared folder, each a
// unit of its own, as a copy's store puts them over the file as it holds it
// (SettingsCopy): for a look at what differs between two images of a file
// by its units.
#pragma once

#include "shared/settings/settings.h"

const SettingsFields& SalariesConfigFields();
const SettingsFields& CalculationsConfigFields();
const SettingsFields& PrinterSettingsFields();
