// Two small dialogs of the main menu that set what the absence entry obeys:
// TFSettings switches the control of the days entered against the days left
// (bits 0 and 1 of the absence-control flags of Staff.cfg), and TFFirstYear
// sets the first year from which absences are held (System.cfg), deleting
// the absences that start in earlier years.
#pragma once

#include <cstdint>

#include "shared/records/system_settings.h"
#include "shared/ui/form.h"

class QComboBox;

namespace personnel {

// " Настройка": the two absence-control switches.
class TFSettings : public FormBase {
  Q_OBJECT

 public:
  explicit TFSettings(QWidget* owner);
  // Stores the switches the user changed from what the dialog showed over
  // the flags as held now and saves Staff.cfg, ending with OK; with none
  // changed it ends with Cancel and writes nothing.
  void BtnOkClick();

 private:
  // The flags as the switches showed them.
  std::uint8_t shownFlags_ = 0;
  QComboBox* CmbYesNo1;
  QComboBox* CmbYesNo2;
};

// TFSettings, then the copies of the two bits that the absence entry reads.
void EditAbsenceControl(QWidget* owner);

// "Начална година": the first year for entering absences.
class TFFirstYear : public FormBase {
  Q_OBJECT

 public:
  explicit TFFirstYear(QWidget* owner);
  // A year other than the one shown: asks before a year that is not
  // earlier than the current one, stores the year and deletes every absence
  // that starts before it (the absence worker paused meanwhile).  The year
  // shown ends the dialog with OK, storing and deleting nothing.  A year
  // another program stored meanwhile refuses the store, told, and the
  // dialog stays open (StoreSystemSettingsChanges).
  void BtnOkClick();

 private:
  SystemSettings shown_;  // the block as the form showed its year
  int shownYear_ = 0;
  QComboBox* CBYear;
};

// Deletes, for every staff record (deleted ones too), the absences whose
// start lies in a year before the year; the number of employees whose
// absences changed.  False in ok when a file could not be written.
int DeleteAbsencesBefore(int year, bool& ok);

}  // namespace personnel
