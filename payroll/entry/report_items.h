// TFSelectFieldRep, " Справка за пера по избор": the employer, optionally
// some of its divisions, a group of payment items and the items whose
// amounts per employee the payments report shows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QListWidget;

// What the chooser hands to the payments report: the checked items' codes
// and the checked divisions' RecordIds in list order (no divisions: all of
// the employer's), and the employer.
struct PaymentsReportRequest {
  std::vector<std::uint16_t> codes;
  std::vector<std::int32_t> divisions;
  std::uint32_t employer = 0;

  bool operator==(const PaymentsReportRequest&) const = default;
};

// The payments report, shown modally for a request; installed by the
// reports at start-up.  Without one "Справка" says that the command is not
// available.
using PaymentsReport = std::function<void(QWidget* owner, const PaymentsReportRequest&)>;
PaymentsReport& InstalledPaymentsReport();

class TFSelectFieldRep : public FormBase {
  Q_OBJECT

 public:
  explicit TFSelectFieldRep(QWidget* owner);

  void ChkDivisionsClick();
  void CmbEmployerChange();
  void CmbTypeChange();
  void SpBtnAllClick();
  void SpBtnNoneClick();
  // Hands the choice to the report; the dialog stays open.
  void BtnOkClick();

 private:
  QComboBox* CmbEmployer;
  QCheckBox* ChkDivisions;
  QListWidget* ChkListDivisions;
  QComboBox* CmbType;
  QListWidget* ChkListPayments;
};

// "Справка за пера по избор...": the dialog, shown modally.
void SelectPaymentItemsForReport(QWidget* owner);
