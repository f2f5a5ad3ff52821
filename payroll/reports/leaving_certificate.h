// The leaving certificate, "Удостоверение при напускане": for one employee
// and up to twelve chosen months the worked days, gross and net pay, the
// days and benefits of temporary incapacity, the employer-paid sickness days
// and the days paid at the minimum wage, month by month, with totals and
// daily averages.  "Попълване и печат" fills "Udostoverenie.rtf" (euro) or
// "Udostoverenie_lv.rtf" (leva) into "Udostoverenie.rtf" of Docs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class StringGrid;

inline constexpr int kMaxLeavingMonths = 12;

struct LeavingMonthEntry {
  bool selected = false;  // takes part in the calculation
  int month = 0;
  int year = 0;
  MonthBaseSums sums;
  std::int32_t sickDays = 0;  // paid by the employer
};

// The six values summed: the amounts as 32-bit floats like the months' own,
// the day counts as integers.
struct LeavingTotals {
  int workedDays = 0;
  float gross = 0;
  float net = 0;
  int incapacityDays = 0;
  float benefit = 0;
  int minimumWageDays = 0;
  std::int32_t sickDays = 0;
};

// Fills the selected entries: the month's base sums (the stored ones before
// the current month, built from the live payslip and Staff record from it
// on) brought into the certificate's currency, and the employer-paid
// sickness days of the month's payslip.
void CollectLeavingMonths(std::uint32_t employee, std::vector<LeavingMonthEntry>& entries,
                          bool euro);
LeavingTotals SumLeavingMonths(const std::vector<LeavingMonthEntry>& entries);

// A day count "%d", "-" when 0; an amount "%.2f" from 0.01 on, else "-".
std::string LeavingDaysText(int days);
std::string LeavingAmountText(double amount);
// The amount per day rounded to the stotinka; 0 without days or amount.
double LeavingDailyAverage(double amount, int days);

// The template's fields in document order.  A field beginning with "месец"
// (any case) moves on to the next selected month and shows it as
// "мм.гггг"; the month names (д1, бруто, нето1, нето2, д2, д3, сума1, сума2,
// д4) take the values of that month and are empty once the months have run
// out; the totals t1 to t9 and the employee's fields are always filled.
class LeavingCertificateFields {
 public:
  LeavingCertificateFields(const std::vector<LeavingMonthEntry>& entries,
                           const LeavingTotals& totals, std::uint32_t employee)
      : entries_(entries), totals_(totals), employee_(employee) {}
  TemplateFieldFill Fill(std::string_view name);

 private:
  const std::vector<LeavingMonthEntry>& entries_;
  LeavingTotals totals_;
  std::uint32_t employee_;
  std::size_t position_ = 0;
  bool monthSeen_ = false;
};

std::string LeavingCertificateTemplate(bool leva);

class TFFireCertificate : public FormBase {
  Q_OBJECT

 public:
  TFFireCertificate(QWidget* owner, std::uint32_t employer, std::uint32_t employee);

  void CmbEmployerChange();
  void CmbSortOrderChange();
  void CmbStaffChange();
  // False when the user gave the wait for the payslips up.
  bool BtnCreateClick();
  void BtnPrintClick();

  std::uint32_t Employee() const { return employee_; }
  const std::vector<LeavingMonthEntry>& Entries() const { return entries_; }
  const LeavingTotals& Totals() const { return totals_; }
  StringGrid* Grid() const { return Grid_; }

 private:
  void FillStaff();
  void FillGrid();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);

  std::uint32_t employee_ = 0;
  std::vector<LeavingMonthEntry> entries_;
  LeavingTotals totals_;

  QComboBox* CmbEmployer;
  QComboBox* CmbSortOrder;
  QComboBox* CmbStaff;
  QLabel* LblEnployeeName;
  QListWidget* ChkListMonths;
  QCheckBox* ChkCurrency;
  QLabel* CurrencyPanel;
  StringGrid* Grid_;
};

// Opens the certificate on the employer and employee; the caller waits for
// the recalculation pass first.
void ShowFireCertificate(QWidget* owner, std::uint32_t employer, std::uint32_t employee);
