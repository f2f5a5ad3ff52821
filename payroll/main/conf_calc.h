// The calculation settings dialog: the calculation switches kept in
// Salaries.cfg and the night-work rate kept in Calculations.cfg.  When it
// closes with OK the settings files hold the new values and the caller hands
// them to the engine.
#pragma once

#include "shared/settings/settings.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TFConfCalc : public FormBase {
 public:
  explicit TFConfCalc(QWidget* owner);

  // Checks every field, then stores what changed from what the dialog
  // showed over the files as they hold them (another copy's switches stored
  // meanwhile stay).  OK when something was stored, Cancel when nothing
  // changed; after a failed check or a failed save (reported by the settings
  // layer) the dialog stays open and the records and files are as they were.
  void BtnOkClick();

 private:
  // Both records as the dialog showed them.
  SalariesConfig shownSalaries_;
  CalculationsConfig shownCalculations_;
  QComboBox* CBAbsenceBase;
  QComboBox* CBCalc;
  QLabel* LblNightWork;
  QLineEdit* EditNightWork;
};

// The calculation options of the settings records handed to the engine: the
// absence-base and card-transfer switches of Salaries.cfg and the night-work
// rate of Calculations.cfg.  They are the register's "calculation switches"
// (shared/records/kept_data.h): read again from the files into the engine,
// on any thread, when another copy of the program changed either file.
void ApplyCalcOptions();
