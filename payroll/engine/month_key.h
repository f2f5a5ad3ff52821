// Month keys: one int for a month, ((year - 2000) << 16) + month, as the
// month lists of the correction screens carry them.
#pragma once

// ((year - 2000) << 16) + month.
int MakeMonthKey(int month, int year);
// month = the low 16 bits, year = the high bits + 2000.
void SplitMonthKey(int key, int& month, int& year);
