// The fields of Staff.cfg, each a unit of its own (a byte of switches bit by
// bit), as a copy's store puts them over the file as it holds it
// (SettingsCopy): for a look at what differs between two images of the file
// by its units.
#pragma once

#include "shared/settings/settings.h"

const SettingsFields& StaffSettingsFields();
