// The small dialogs around the revenue-agency files of the payroll program:
// the month picker of the declaration-1 screen with its month range and the
// one-year rule, the carrier picker (the person who hands the files to the
// agency) and the output file dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payroll/declarations/declaration_file.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// ---- the month range and the chosen months ------------------------------------

// Year 0: January of last year to the payroll's current month; another year:
// its January to December.
void SetNapMonthRange(int year);
// Any other range (the screen's closed months end before the current one).
void SetNapMonthRange(const NapMonthRange& range);
const NapMonthRange& GetNapMonthRange();

// One month of the range and whether it was chosen.
struct NapMonthItem {
  int month = 0;
  int year = 0;
  bool chosen = false;
};
// Period mode marks the chosen months for sending (every month of one year,
// none allowed); fill mode fills closed months (at least one).
enum class NapPickerMode { kPeriod, kFill };
void SetNapPickerMode(NapPickerMode mode);
// The months of the range as the picker was confirmed; empty after a cancel.
const std::vector<NapMonthItem>& GetNapMonthSelection();
void FreeNapMonthSelection();

// Error box: "Един файл не може да съдържа" / "данни за различни години.".
void ShowOneYearPerFileError(QWidget* owner);

class TFMonths : public FormBase {
 public:
  explicit TFMonths(QWidget* owner);

  void BtnOkClick();

 private:
  QListWidget* CLBMonths;
};

// Shows TFMonths over the range; true on OK.  On cancel the chosen months
// are freed.
bool SelectNapMonths(QWidget* owner);

// ---- the carrier ----------------------------------------------------------------

// The chosen carrier: a RecordId of Carriers.dat (table 1310), 0 for none;
// kept until the program ends.
std::uint32_t GetChosenCarrier();
void SetChosenCarrier(std::uint32_t carrier);
// With no carrier chosen and exactly one record in Carriers.dat, that one
// becomes the chosen carrier.
void ChooseOnlyCarrier();

class TFSelectCarrier : public FormBase {
 public:
  explicit TFSelectCarrier(QWidget* owner);

  void BtnOkClick();

 private:
  QComboBox* CmbCarrier;
};

// ---- the output file ------------------------------------------------------------

class TFNOIFile : public FormBase {
 public:
  // fileName: the name offered on every drive.
  TFNOIFile(QWidget* owner, std::string_view fileName);

  void BtnFileClick();
  void BtnOkClick();
  // The chosen path (after OK).
  const std::string& Path() const { return path_; }

 private:
  QComboBox* CmbFileName;
  std::string path_;
};

// Shows TFNOIFile offering the file name of `path`; true when it ended with
// OK, `path` then holding the chosen path (a relative one taken in the
// program folder).
bool ChooseNapFileName(QWidget* owner, std::string& path);
