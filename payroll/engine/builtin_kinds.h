// The built-in payment kinds: the kinds with fixed codes that the engine
// relies on, added to Payments.dat (table 10100) when missing, with the
// renames and field normalisations that bring a data folder of any age to the
// current set.  Every change is stored in the table at once; a second run
// changes nothing.
#pragma once

#include <string>
#include <string_view>

// Runs every step on the registered table 10100.  A missing template or a
// record that cannot be read skips only that step.
void EnsureBuiltInPaymentKinds();
// The master-correction kinds (the last step of the above).
void EnsureMasterCorrectionKinds();

// Replaces the first occurrence of find in text; false (nothing changed)
// when either text is empty, find is longer than text, or it does not occur.
bool ReplaceFirstSubstring(std::string& text, std::string_view find, std::string_view replacement);
