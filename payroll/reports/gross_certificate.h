// The gross pay certificate, "Справка за брутното възнаграждение на
// служител": for one employee and up to twelve chosen months the gross pay,
// the pay for temporary incapacity, the social payments and the
// compensations of every month, with totals.  "Печат" fills "Bruto.rtf"
// (euro) or "Bruto_lv.rtf" (leva) into "B<RecordId>.rtf" of Docs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/templates/template_fields.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class StringGrid;

inline constexpr int kMaxGrossMonths = 12;

struct GrossMonth {
  int month = 0;
  int year = 0;
  double gross = 0;
  double incapacity = 0;
  double social = 0;
  double compensations = 0;
};

// Adds the employee's amounts to the months, each month brought into the
// certificate's currency: the gross pay and the pay for temporary
// incapacity of the month's base sums (the stored ones of a past month,
// built from the live payslip and Staff record for the current one), the
// social payments and the compensations of its payslip.  The current month
// without a payslip adds nothing.
void CollectGrossMonths(std::uint32_t employee, std::vector<GrossMonth>& months, bool euro);

// The template's fields in document order: the n-th field of "МЕСЕЦ",
// "БТВ_СУМА", "ВН_СУМА", "СБ_СУМА" or "ОБ_СУМА" takes the n-th month (empty
// past the last), "…_ОБЩО" the totals; any other name is a field of the
// employee's records.
class GrossCertificateFields {
 public:
  GrossCertificateFields(const std::vector<GrossMonth>& months, std::uint32_t employee)
      : months_(months), employee_(employee) {}
  TemplateFieldFill Fill(std::string_view name);

 private:
  const std::vector<GrossMonth>& months_;
  std::uint32_t employee_;
  int counters_[5] = {};
};

std::string GrossCertificateTemplate(bool leva);

class TFEmplBruto : public FormBase {
  Q_OBJECT

 public:
  TFEmplBruto(QWidget* owner, std::uint32_t employee, std::uint32_t employer);

  void CmbEmployerChange();
  void CBSortOrderChange();
  void CBStaffChange();
  // False when the user gave the wait for the payslips up.
  bool BtnCreateClick();
  void BtnPrintClick();

  std::uint32_t Employee() const { return employee_; }
  const std::vector<GrossMonth>& Months() const { return months_; }
  StringGrid* Grid() const { return StringGrid_; }

 private:
  void FillStaff();
  void FillGrid();

  std::uint32_t employee_ = 0;
  std::vector<GrossMonth> months_;

  QComboBox* CmbEmployer;
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
  QLabel* LblEnployeeName;
  QListWidget* ChkListMonths;
  QCheckBox* ChkUniteRecords;
  QCheckBox* ChkCurrency;
  QLabel* CurrencyPanel;
  StringGrid* StringGrid_;
};

// Opens the certificate on the employee and employer; the caller waits for
// the recalculation pass first.
void ShowGrossPayCertificate(QWidget* owner, std::uint32_t employee, std::uint32_t employer);
