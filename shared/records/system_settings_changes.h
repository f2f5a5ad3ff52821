// A form's change of System.cfg's block stored by its units, over the
// block as the file holds it (system_settings.h).
#pragma once

#include <cstdint>

#include "shared/records/system_settings.h"

// What became of a store of a form's change of the block.
enum class SystemSettingsStore : std::uint8_t {
  kStored,       // stored, or nothing to store
  kBothChanged,  // refused: another program changed a unit the user changed too
  kFailed,       // the file could not be read or written (LastFileError)
};
// Stores what a form's user changed of the block from what the form showed
// (`shown`) to `now`, unit by unit (the current month with its year, the
// year of the leave records, the marker), over the block as the file holds
// it, in one step under its lock (UpdateSystemSettings): the other units
// stay as the file has them.  A unit the user changed that another program
// changed meanwhile to another value is a unit both changed: nothing is
// written (kBothChanged), and the program takes the file's block.
SystemSettingsStore StoreSystemSettingsChanges(const SystemSettings& shown,
                                               const SystemSettings& now);
