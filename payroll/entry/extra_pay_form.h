// The months of the extra payments ("Настройки..."): for the current year the
// month in which each of the six extra payments is accrued and whether its
// advance deduction is added in the payslip; the seven years before are shown
// as they were paid.  The choices are kept in ExtraPay.cfg
// (payroll/engine/extra_pay.h).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "payroll/engine/extra_pay.h"
#include "shared/records/shown_values.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;

// The rows the dialog works on: the stored ones, with a zeroed row added for
// every month of the year and of the seven years before it that has none,
// sorted by year and month.
std::vector<ExtraPayMonth> ExtraPayWorkingRows(int year);
// The rows to store: those of a valid month with a mask bit set.
std::vector<ExtraPayMonth> ExtraPayRowsToStore(const std::vector<ExtraPayMonth>& rows);

class TFExtraPay : public FormBase {
  Q_OBJECT

 public:
  // Edits the rows in place, for the engine's month and year.  A payment whose
  // month and box are left as shown keeps its rows as they are.
  TFExtraPay(QWidget* owner, std::vector<ExtraPayMonth>& rows);

  void FormCreate();
  void CmbYearChange();
  void BtnOkClick();

  int ShownYear() const { return shownYear_; }

 private:
  // One extra payment: its bit, month combo and deduction box.
  struct Choice {
    std::uint32_t bit;
    QComboBox* combo;
    QCheckBox* box;
  };
  // A payment's month and box.
  using Shown = std::pair<std::int64_t, bool>;
  static Shown ChoiceNow(const Choice& choice);
  void ShowChoice(Choice& choice);
  void StoreChoice(const Choice& choice);
  void ShowAll();
  void StoreAll();

  std::vector<ExtraPayMonth>& rows_;
  int currentMonth_;
  int currentYear_;
  int shownYear_;
  std::array<Choice, 6> choices_{};
  // Each payment's month and box as shown, by its bit.
  ShownValues<std::uint32_t, Shown> shown_;
  QComboBox* CmbYear;
};

// The dialog on the stored rows; true when OK changed them (they are saved
// then; a failed save is told).  The caller starts a new recalculation pass.
bool EditExtraPayMonths(QWidget* owner);
