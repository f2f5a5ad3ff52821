// TFBalanceCorrCorrs, " Корекции на корекциите - рекапитулация": for one
// employee and a range of months, per fund, the rate and insurable base of
// the month-close payslip, the base of the corrected payslip, their
// difference, the recapitulation corrections recorded in BCorrs.dat and the
// technical corrections of rates and bases entered by hand
// (BalanceMasterCorrections.bin).  The corrections can be calculated again
// for the employee or for all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "payroll/engine/master_corrections.h"
#include "payroll/entry/correction_grids.h"
#include "shared/core/memory.h"
#include "shared/ui/form.h"

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QShowEvent;
class StringGrid;

class TFBalanceCorrCorrs : public FormBase {
  Q_OBJECT

 public:
  // The funds shown, in their order.
  struct FundRow {
    std::uint8_t code;
    const char* name;  // 1251
  };
  static std::span<const FundRow> Funds();
  static constexpr int kFundCount = 13;
  // Two rows per fund and month.
  static constexpr int kRowsPerMonth = 2 * kFundCount;
  enum Column {
    kColYear = 0,
    kColMonth,
    kColFund,
    kColRate,
    kColBase,
    kColCorrectedBase,
    kColDifference,
    kColRecordedRate,
    kColRecordedBase,
    kColTechnicalRate,
    kColTechnicalBase,
    kColCount
  };

  // The entries are the caller's list of the shown employee's master
  // corrections (256-byte items).
  TFBalanceCorrCorrs(QWidget* owner, std::uint32_t staffId, StructuredArray& entries);

  void FormCreate();
  void FormShow();
  void MonthComboChange();
  void CmbSortOrderChange();
  void CmbStaffChange();
  void BtnSaveClick();
  void BtnClearClick();
  void BtnCalcClick();
  void BtnAllClick();

  StringGrid* Grid() const { return Grid_; }
  std::uint32_t ShownStaff() const { return shown_; }
  const CorrectionPeriod& Period() const { return period_; }

  // The "От" month kept for the rest of the program run goes back to
  // January 2013.
  static void ForgetRememberedChoices();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  [[nodiscard]] bool ReadFundCorrectionPeriod();
  void FillFundRowLabels();
  void FillFundCorrectionColumns();
  // The first of the two rows of the fund in the month that begins at row;
  // -1 for a fund not shown.
  static int FundRowOf(int monthRow, int fund);
  // A technical cell checked and normalised; the value in stotinki or
  // thousandths, none (the message shown) when it is not valid.
  [[nodiscard]] std::optional<std::int64_t> CheckFundCell(int col, int row);
  void InvalidCell(int col, int row);

  std::uint32_t staffId_;
  StructuredArray& entries_;
  // The employee's entries as the form read them: a save stores only the
  // months the user changed since.
  StructuredArray read_{nullptr, nullptr, std::int32_t(kBalanceMasterCorrectionSize)};
  std::uint32_t shown_ = 0;
  // The current month when the form opened, the last one listed: a save
  // stores only while it is still current.
  int shownMonth_ = 0, shownYear_ = 0;
  CorrectionPeriod period_;
  QFrame* PnlTop;
  QComboBox* CmbFrom;
  QComboBox* CmbTo;
  QComboBox* CmbSortOrder;
  QListWidget* CmbStaff;
  QLabel* LblName;
  QPushButton* BtnSave;
  QPushButton* BtnClear;
  QPushButton* BtnCalc;
  QPushButton* BtnAll;
  StringGrid* Grid_;
};

// Shows the dialog modally for the employee (the first listed one for 0 or
// one not listed).
void ShowBalanceCorrCorrs(QWidget* owner, std::uint32_t staffId);
