// TFCorrectCorrections, " Корекции на корекциите - фишове": for one employee
// and a range of past months, per correction class, what the month-close
// payslips, the corrected payslips and the posted corrections hold, and the
// technical corrections entered by hand (PayrollMasterCorrections.bin):
// the visible one goes into the payslip of its month, the hidden one into
// the corrections collected for it.  The corrections can be calculated again
// for the employee or for all.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "payroll/engine/correction_totals.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/entry/correction_grids.h"
#include "shared/core/memory.h"
#include "shared/ui/form.h"
#include "shared/values/value_types.h"

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QShowEvent;
class StringGrid;

class TFCorrectCorrections : public FormBase {
  Q_OBJECT

 public:
  static constexpr int kClassCount = 18;
  // The grid's columns.
  enum Column {
    kColYear = 0,
    kColMonth,
    kColClass,
    kColArchived,
    kColCorrected,
    kColDifference,
    kColContained,
    kColRest,
    kColRecorded,
    kColVisible,
    kColHidden,
    kColCount
  };
  // The classes counted in days; the others are amounts in stotinki.
  static bool IsDayClass(int cls) { return cls == 1 || cls == 3; }
  // The name of a class (1251).
  static std::string ClassName(int cls);
  // The value of a class in a record, and a value put into it.
  static std::int64_t ClassValue(const CorrectionTotals& totals, int cls);
  static void SetClassValue(CorrectionTotals& totals, int cls, std::int64_t value);

  // The entries are the caller's list of the shown employee's master
  // corrections (158-byte items).
  TFCorrectCorrections(QWidget* owner, std::uint32_t staffId, StructuredArray& entries);

  void FormCreate();
  void FormShow();
  void MonthComboChange();
  void CmbSumChange();
  void CmbSortOrderChange();
  void CmbStaffChange();
  void BtnSaveClick();
  void BtnClearClick();
  void BtnCopyClick();
  void BtnCalculateClick();
  void BtnAllClick();

  StringGrid* Grid() const { return Grid_; }
  std::uint32_t ShownStaff() const { return shown_; }
  const CorrectionPeriod& Period() const { return period_; }

  // The choices kept for the rest of the program run (the "От" month and
  // the class) are forgotten.
  static void ForgetRememberedChoices();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  [[nodiscard]] bool ReadCorrectionPeriod();
  void FillCorrectionRowLabels();
  void FillTechnicalCorrectionColumns();
  void FillPayslipComparisonColumns();
  [[nodiscard]] bool CheckCorrectionCell(int col, int row, ValueType type);
  void InvalidCell(int col, int row);
  // The classes shown per month: all 18, or the one chosen.
  int ShownClassCount() const { return shownClass_ < 0 ? kClassCount : 1; }
  int ShownClass(int index) const { return shownClass_ < 0 ? index : shownClass_; }
  // The index of the list entry of the month; -1 when there is none.
  int EntryOfMonth(int month, int year) const;
  void EnableSaving();

  std::uint32_t staffId_;
  StructuredArray& entries_;
  // The employee's entries as the form read them: a save stores only the
  // months the user changed since.
  StructuredArray read_{nullptr, nullptr, std::int32_t(kPayrollMasterCorrectionSize)};
  std::uint32_t shown_ = 0;
  // The current month when the form opened: its months are listed up to
  // the one before it, and a save stores only while it is still current.
  int shownMonth_ = 0, shownYear_ = 0;
  CorrectionPeriod period_;
  int shownClass_ = -1;
  QFrame* PnlTop;
  QComboBox* CmbFrom;
  QComboBox* CmbTo;
  QComboBox* CmbSum;
  QComboBox* CmbSortOrder;
  QListWidget* CmbStaff;
  QLabel* LblName;
  QPushButton* BtnCalculate;
  QPushButton* BtnSave;
  QPushButton* BtnClear;
  QPushButton* BtnAll;
  QPushButton* BtnCopy;
  StringGrid* Grid_;
};

// Shows the dialog modally for the employee (the first listed one for 0 or
// one not listed).
void ShowCorrectCorrections(QWidget* owner, std::uint32_t staffId);
