// Today's date as the bank files print it: the local date, or a date set in
// its place (the tests set one, so that a file's bytes do not depend on the
// day it is written).
#pragma once

struct BankDate {
  int day = 0;
  int month = 0;
  int year = 0;  // four digits
  bool operator==(const BankDate&) const = default;
};

// The date set with SetBankToday, else the local date.
BankDate BankToday();
// From now on BankToday gives the date; a date of all zeros gives the local
// date again.  For the main thread, as the bank files are written there.
void SetBankToday(BankDate date);
