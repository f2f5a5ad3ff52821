// TFAbsences, " Въвеждане на отсъствия": the absences of one employee,
// listed, added, changed and deleted through TFFillAbsence, printed through
// the print program, with a staff list and stepping from employee to
// employee in staff order.  Every change is stored at once: the employee's
// lines of Absences.stdf, which the payroll program reads, and his used
// leave days in AbsDays.dat.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shared/calendar/absences.h"
#include "shared/ui/form.h"

class QCloseEvent;
class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QTimer;
class StringGrid;

namespace personnel {

// Stores the changes the user made to the employee's absences as a window
// showed them: staff field 600 (the month's worked hours of the payroll
// program) removed, the changes put over his lines of Absences.stdf as the
// file holds them then (StoreAbsenceChanges: another program's absences
// stay), his AbsDays.dat record recomputed when he has one.  False, with a
// message owned by the owner, when Absences.stdf could not be written or a
// change was refused (it names why).
bool SaveEmployeeAbsences(QWidget* owner, std::uint32_t employee,
                          std::span<const ShownAbsences::Change> changes);

class TFAbsences : public FormBase {
  Q_OBJECT

 public:
  TFAbsences(QWidget* owner, std::uint32_t employee);

  void ShowEmployeeAbsences(std::uint32_t employee);
  void CBStaffChange();
  void CBSortOrderChange();
  void BtnAddClick();
  void BtnEditClick();
  void BtnDeleteClick();
  void BtnPrintClick();
  void SBHomeClick();
  void SBBackwardClick();
  void SBForwardClick();
  void SBEndClick();
  void SBBRewClick();
  void SBFRewClick();
  void SBStopClick();
  void SBExploreClick();
  void TimerTimer();

  std::uint32_t Employee() const { return employee_; }
  const std::vector<AbsenceItem>& List() const { return list_; }
  StringGrid* Grid() const { return SGSingleTable; }
  QTimer* StepTimer() const { return Timer; }
  int Beeps() const { return beeps_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormCreate();
  void FillAbsencesGrid();
  void FillAbsenceRow(int row, const AbsenceItem& item);
  void SelectAbsence(const AbsenceItem& item);
  void FillStaffList();
  void SelectShownEmployee();
  void StaffListShown(bool shown);
  // Stepping to another employee; a beep and the timer stopped when there
  // is none.
  void StepTo(std::uint32_t employee);
  void Beep();
  // The row's absence index; -1 on the title row, beyond the list or with
  // an empty list.
  int CurrentAbsence() const;
  // The id of the second contract of a main record; 0 when none.
  std::uint32_t LinkedRecord() const;
  // Stores the user's change of an absence of the second contract: added
  // (no absence before), changed or deleted (none after).
  void StoreLinked(std::uint32_t linked, const std::optional<AbsenceItem>& before,
                   const std::optional<AbsenceItem>& after);
  // Stores the user's change of the shown absence (the key of a new one is
  // one the window does not show); the window then shows the employee's
  // absences as the file holds them.
  bool StoreShown(int key, const std::optional<AbsenceItem>& after);
  void ShowStoredList();

  std::uint32_t openedWith_;
  std::uint32_t employee_ = 0;
  // The absences on show, the grid's rows in order, and each as shown by
  // its place in the list.
  std::vector<AbsenceItem> list_;
  ShownAbsences shown_;
  bool forward_ = true;
  int lineHeight_ = 0;
  int beeps_ = 0;
  bool firstShown_ = false;
  // The view the window opened with (the list shown, the order): what the
  // user left as it was is not stored in Staff.cfg at the close.
  std::uint8_t shownListShown_ = 0;
  int shownSortOrder_ = 0;

  QWidget* PEmployee;
  QLabel* LName;
  QLabel* LblStartYear;
  StringGrid* SGSingleTable;
  QComboBox* CBStaff;
  QComboBox* CBSortOrder;
  QLabel* LSort;
  QPushButton* SBExplore;
  QPushButton* BtnEdit;
  QTimer* Timer;
};

// Opens TFAbsences for the employee with the absence worker paused; after it
// closes, the used leave days of the employee it was opened with are
// recomputed.
void ShowAbsences(QWidget* owner, std::uint32_t employee);

}  // namespace personnel
