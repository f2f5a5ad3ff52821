// The corrections screen: one employee's payslips of a past month, the
// corrected one drawn above the month-close one as they print, and the
// commands that correct them: a changed accrual or percentage over a range
// of past months, the payslips calculated again, or the month-close payslip
// corrected by hand.  After each change the differences are collected into
// the open month (payroll/engine/past_corrections.h) and the open month's
// payslip is calculated again.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;

// The change of an accrual over past months, filled by the change-of-accrual
// dialog: the payment code (or the Staff field tag when codeIsStaffTag), the
// SalData tag (code 0), the first and the last month, the new value.
struct CorrectionRequest {
  std::uint16_t code = 0;
  FieldTag tag;
  std::int32_t fromMonth = 0;
  std::int32_t fromYear = 0;
  std::int32_t toMonth = 0;
  std::int32_t toYear = 0;
  double value = 0;
  bool codeIsStaffTag = false;
};

// The change of a contribution percentage: the deduction's code (employee)
// or the SalData field (employer), the months and the new percentage.
struct PercentRequest {
  std::uint16_t code = 0;
  std::int32_t fromMonth = 0;
  std::int32_t fromYear = 0;
  std::int32_t toMonth = 0;
  std::int32_t toYear = 0;
  double value = 0;
};

// The dialogs that ask for a change; the data-entry screens install them at
// start-up.  A command whose dialog is not installed says that it is not
// available.
struct CorrectionDialogs {
  std::function<bool(QWidget* owner, CorrectionRequest& request)> changeAccrual;
  std::function<bool(QWidget* owner, PercentRequest& request, bool employer)> changePercent;
};
CorrectionDialogs& InstalledCorrectionDialogs();

// One row per month from January of the year before the engine year up to
// the month before the engine month, "<month name> <year>", the month key
// (MakeMonthKey) as the item's number.
void FillCorrectionMonths(QComboBox* combo);

// The information box that reminds of the corrections to declaration no. 1.
void RemindNapCorrection(QWidget* owner, std::uint32_t staffId);
// The employee's payslip of the engine month again, his linked record's
// with it.
void RecalcPayslip(std::uint32_t staffId);

// A paint box that draws through its callback.
class PaintBox : public QWidget {
 public:
  explicit PaintBox(QWidget* parent) : QWidget(parent) {}
  std::function<void(QPainter&)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TFCorrs : public FormBase {
  Q_OBJECT

 public:
  // The screen on the employee and the month (a past month).
  TFCorrs(QWidget* owner, int year, int month, std::uint32_t staffId);

  void CmChangeSalaryClick();
  void CmChangePercentClick();
  void CmChangeEmployerPercentClick();
  void CmRecalcClick();
  void CmEditOriginalClick();
  void CmPrintClick();
  void CBSortOrderChange();
  void CBStaffChange();
  void CmbMonthChange();
  void SBFirstClick();
  void SBPrevClick();
  void SBNextClick();
  void SBLastClick();

  std::uint32_t ShownStaff() const { return staffId_; }
  int ShownMonth() const { return month_; }
  int ShownYear() const { return year_; }
  const PayrollRecord& CorrectedPayslip() const { return corrected_; }
  const PayrollRecord& ClosedPayslip() const { return closed_; }
  const CorrectionRequest& Request() const { return request_; }

 protected:
  // Every command but the print changes the archives or the current month.
  void DisableDirectWrites() override;

 private:
  void FillStaffList();
  void ChangePercent(bool employer);
  void ShowStaff(std::uint32_t staffId);
  // Reads the month's records and payslips and sizes the paint boxes.
  void LoadMonth();
  // The change, the corrected months from the first month up to the engine
  // month, the differences collected into it, then finish.
  void ApplyChange(const std::function<bool()>& change, int fromMonth, int fromYear);
  // The open month's payslip again, the month loaded, the reminder.
  void Finish(bool recalc);
  void ShowWriteFailures();
  void DrawBox(QPainter& painter, const PayrollRecord& payslip, ConstRecordSpan staff,
               ConstRecordSpan salData, const char* title);

  int month_;
  int year_;
  std::uint32_t staffId_;
  RecordBuffer closedStaff_{};
  RecordBuffer correctedStaff_{};
  RecordBuffer closedSalData_{};
  RecordBuffer correctedSalData_{};
  PayrollRecord corrected_;
  PayrollRecord closed_;
  CorrectionRequest request_;
  std::vector<std::string> writeFailures_;

  QComboBox* CmbMonth;
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
  QScrollArea* ScrollBox;
  PaintBox* PBCorrected;
  PaintBox* PBOriginal;
  QAction* CmRestoreOriginal;
};

// The corrections screen modally on the employee and the month.
void ShowCorrections(QWidget* owner, int year, int month, std::uint32_t staffId);
