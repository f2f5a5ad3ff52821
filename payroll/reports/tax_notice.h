// The income and tax notice, "Служебна бележка", of one employee for a
// period within one year, in three kinds: 1 the main employment (with the
// incomes from other employers of the year), 2 an ended or secondary
// employment, 3 with the non-taxable incomes by report code.  The window
// shows the three main sums; its print button fills "Tax1.rtf", "Tax2.rtf"
// or "Tax3.rtf" of Blanks into "B<RecordId>.rtf" of Docs and opens it in
// the word processor.
//
// The printed values are a pure function of the sums and the inputs
// gathered for the print (ComputeTaxNoticeValues), so they are reached
// without a screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/other_employers.h"
#include "payroll/reports/tax_notice_sums.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class RTFWordDocument;

// One non-taxable income of the kind-3 notice: at most one per report code.
struct NonTaxableIncomeEntry {
  std::uint16_t code = 0;  // 101-199
  double amount = 0;

  bool operator==(const NonTaxableIncomeEntry&) const = default;
};

// What the print step reads besides the sums, all in the notice's currency.
struct TaxNoticeInputs {
  int kind = 1;
  int year = 0;    // the notice's year
  int months = 0;  // of the period, both ends counted
  // Kind 1: the monthly reduced-capacity reliefs of the period's months.
  double monthlyReducedReliefs = 0;
  double childRelief = 0;
  double disabledChildrenRelief = 0;
  // Kind 1: the other employers of the year with an identification code,
  // the first two of them.
  std::vector<OtherEmployerIncome> others;
  bool equalisationMet = false;  // a deduction 14400 in December or January
  double equalisation = 0;
  double pensionContributions = 0;                // SalData field 14720 as stored
  std::vector<NonTaxableIncomeEntry> nonTaxable;  // kind 3
};

// The values of the notice's fields.
struct TaxNoticeValues {
  double taxWithheld = 0;
  double income = 0;          // ДО
  double reducedRelief = 0;   // ДО_ИНВ
  double voluntary12 = 0;     // ДОЗ_1+2
  double voluntary34 = 0;     // ДОЗ_3+4
  double childRelief = 0;     // ДЕЦА
  double disabledRelief = 0;  // ДЕЦА2
  double donations5 = 0;
  double donations15 = 0;
  double donations50 = 0;
  double donations = 0;  // ДАР
  double taxBase = 0;    // ГДО25
  double taxDue = 0;     // ДГД
  double plus = 0;       // ГДОД+
  double minus = 0;      // ГДОД-
};

// "%.2f" with its last two digits "00", read back; 0 below 1 in magnitude.
double WholeAmount(double amount);
// "%.2f", or ten dots for an amount that is exactly zero.
std::string NoticeAmountText(double amount);

// The print values.  The tax withheld ending in ".99" against the tax due is
// made whole by one stotinka, in the sums too; the sums' equalisation
// becomes the inputs'.
TaxNoticeValues ComputeTaxNoticeValues(TaxNoticeSums& sums, const TaxNoticeInputs& inputs);

// The text of one field of the template, in the order the fields come:
// "ГДОД+" and "ГДОД-" settle the equalisation against the whole tax
// difference, which "ГДОД" then uses.  A name of no field of the notice is
// a field of the employee's records (FormatTemplateField).
class TaxNoticeFields {
 public:
  TaxNoticeFields(const TaxNoticeSums& sums, const TaxNoticeInputs& inputs,
                  const TaxNoticeValues& values, std::uint32_t employee)
      : sums_(sums), inputs_(inputs), values_(values), employee_(employee) {}
  std::string Text(std::string_view name);

 private:
  const TaxNoticeSums& sums_;
  const TaxNoticeInputs& inputs_;
  TaxNoticeValues values_;
  std::uint32_t employee_;
};

// The non-taxable incomes of the period: the accruals by report code and,
// for a past year or in December, the list of the SalData record.
std::vector<NonTaxableIncomeEntry> CollectNonTaxableIncomes(std::uint32_t employee, int firstMonth,
                                                            int firstYear, int lastMonth,
                                                            int lastYear, bool euro);
// Gathers the inputs of the print from the tables; `pastYear` is the choice
// "Миналата година".
TaxNoticeInputs GatherTaxNoticeInputs(std::uint32_t employee, int kind, int firstMonth,
                                      int firstYear, int lastMonth, int lastYear, bool pastYear,
                                      bool euro);
// "Tax<kind>.rtf".
std::string TaxNoticeTemplate(int kind);

class TFNotice : public FormBase {
  Q_OBJECT

 public:
  TFNotice(QWidget* owner, int kind, std::uint32_t employer, std::uint32_t employee);

  void FormCreate();
  void CmbEmployerChange();
  void CmbSortByChange();
  void CmbStaffChange();
  void CmbYearChange();
  void CmbMonthChange();
  void ChkCurrencyClick();
  void BtnPrintClick();

  std::uint32_t Employee() const { return employee_; }
  const TaxNoticeSums& Sums() const { return sums_; }
  bool Euro() const;

 private:
  void FillStaff();
  void UpdateSums();
  void LabelName();

  int kind_;
  std::uint32_t employee_ = 0;
  int firstMonth_ = 0, firstYear_ = 0, lastMonth_ = 0, lastYear_ = 0;
  TaxNoticeSums sums_;

  QComboBox* CmbEmployer;
  QComboBox* CmbSortBy;
  QComboBox* CmbStaff;
  QComboBox* CmbYear;
  QComboBox* CmbFromMonth;
  QComboBox* CmbToMonth;
  QCheckBox* ChkUseCorrections;
  QCheckBox* ChkAddCorrections;
  QCheckBox* ChkCurrency;
  QLabel* CurrencyPanel;
  QLabel* LblEnployeeName;
  QLabel* LblIncome;
  QLabel* LblInsure;
  QLabel* LblTax;
};

// Opens the notice of the kind (1-3) on the employer and employee; the
// caller waits for the recalculation pass first.
void ShowTaxNotice(QWidget* owner, std::uint32_t employer, std::uint32_t employee, int kind);
