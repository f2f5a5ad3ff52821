// TFFillAbsence, " Отсъствие на служител": one absence of an employee,
// new or changed, with its day counts, its share booked to the rests of
// earlier years, the sick-leave flags the payroll program reads, and the
// checks against the employee's other absences and leave balances.  The
// dialog works on a copy; the caller's absence changes only on OK, and the
// caller stores the list.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "shared/calendar/absences.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QWidget;

namespace personnel {

// The absence kinds: every record of Payments.dat not marked deleted whose
// field 20 is filled, in stored order, as "%02d  " and the short name, with
// the RecordId as object.
void FillAbsenceKindCombo(QComboBox* combo);

class TFFillAbsence : public FormBase {
  Q_OBJECT

 public:
  // The other absences are every item of the list that differs from the
  // absence, in list order.
  TFFillAbsence(QWidget* owner, AbsenceItem& absence, std::span<const AbsenceItem> list,
                std::uint32_t employee);

  void CmbAbsenceChange();
  void EFromDateChange();
  void EFromDateExit();
  void EToDateChange();
  void EToDateExit();
  void EditOldYearDaysChange();
  void BtnFromDateClick();
  void BtnToDateClick();
  void BtnOkClick();

  const AbsenceItem& Working() const { return work_; }
  int WorkDays() const { return workDays_; }

 private:
  // The four old-year columns: last year, the year before last, 2010, up to
  // 2009.
  struct OldColumn {
    QLabel* year = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* rest = nullptr;
  };
  // The five leave years of an individual kind.
  struct YearColumn {
    QLabel* year = nullptr;
    QLabel* days = nullptr;
    QLabel* used = nullptr;
    QLabel* allowed = nullptr;
  };

  void FormCreate();
  void RecountAbsenceDays();
  void UpdateSickLeaveBoxes();
  void ShowLeaveRests();
  void ShowIndividualLeaveYears();
  void SetOldColumn(int column, bool enabled);
  void SetSickLeaveDefaults();
  [[nodiscard]] bool ReadDateEdit(QLineEdit* edit, QLabel* label, CalendarDate& out);
  [[nodiscard]] bool ValidateAbsence();
  [[nodiscard]] bool Refuse(QWidget* focus, const char* line1, const char* line2 = nullptr,
                            const char* line3 = nullptr);

  AbsenceItem& absence_;
  AbsenceItem work_;
  std::vector<AbsenceItem> others_;
  std::uint32_t employee_;
  bool newAbsence_;
  int workDays_ = 0;
  bool individual_ = false;
  bool accumulating_ = false;
  bool limited_ = false;
  int yearlyDays_ = 0;
  bool daysPanelShown_ = false;
  bool panel2Shown_ = false;
  bool limitedShown_ = false;

  QComboBox* CmbAbsence;
  QLabel* LLongName;
  QLabel* LblFromDate;
  QLineEdit* EFromDate;
  QPushButton* BtnFromDate;
  QLabel* LblToDate;
  QLineEdit* EToDate;
  QPushButton* BtnToDate;
  QLabel* LblCalendarDays;
  QLabel* LblWorkDays;
  QLabel* LblLimitedLeft;
  QLabel* LblLimited;
  QCheckBox* CBOrder;
  QCheckBox* ChkEmployerPays;
  QCheckBox* ChkContinuation;
  QWidget* DaysPanel;
  QLabel* LblCurrYear;
  QLineEdit* EditCurrYear;
  QLabel* LblCurrRest;
  std::array<OldColumn, 4> old_{};
  QWidget* Panel2;
  std::array<YearColumn, 5> years_{};
};

// TFFillAbsence shown modally on the absence; true when it closed with OK,
// the absence then holding the entered values.  The index of the absence in
// the list (-1 for a new one) is not used.
bool EditEmployeeAbsence(QWidget* owner, std::uint32_t employee, AbsenceItem& absence,
                         std::span<const AbsenceItem> list, int index);

}  // namespace personnel
