// The insurable income certificate, "Справка за осигурителния доход на
// служител": for one employee and a period of at most 24 months the working
// days in employment, the insured days, the days without insurance and the
// insurable income of the declaration-1 records, with totals and the
// average monthly insurable income ("СМОД").  Its print button fills
// "SD.rtf" (euro) or "SD_lv.rtf" (leva) into "B<RecordId>.rtf" of Docs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/calendar/work_calendar.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class StringGrid;

inline constexpr int kMaxInsurableMonths = 24;

struct InsurableMonth {
  int month = 0;
  int year = 0;
  int employmentDays = 0;
  int insuredDays = 0;
  double income = 0;  // in the certificate's currency
};

struct InsurableMonths {
  std::vector<InsurableMonth> months;
  int employmentDays = 0;
  int insuredDays = 0;
  double income = 0;
};

// The days of the month the employee is employed on: the company's working
// days, from the hiring day on, before the leaving day, and only those his
// own calendar of the month marks (live Staff record).  Flag d - 1 is day d.
void EmploymentDayMask(std::uint32_t employee, int month, int year, DayFlags& mask);
// The employment days less the days of absences whose payment kind has the
// absence class 0 or above 6.
void InsuredDayMask(std::uint32_t employee, int month, int year, DayFlags& mask);

// The months from the first to the last, at most 24.  currency 1 leva, 2
// euro: every month's income is brought into it before it is added.  With
// unite, the linked second-contract record of the live Staff record adds
// its insured days (a day insured in either counts once) and its income,
// the sum capped at the month's maximum insurable income brought into the
// same currency.
InsurableMonths CollectInsurableMonths(std::uint32_t employee, int firstMonth, int firstYear,
                                       int lastMonth, int lastYear, bool unite, int currency);

// The template's fields in document order: the n-th field of a month name
// ("МЕСЕЦ", "ДНИ1", "ДНИ2", "ДНИ3", "ДОХОД") takes the n-th month, the
// totals and "СМОД" the period; any other name is a field of the
// employee's records.
class InsurableCertificateFields {
 public:
  InsurableCertificateFields(const InsurableMonths& data, std::uint32_t employee)
      : data_(data), employee_(employee) {}
  TemplateFieldFill Fill(std::string_view name);

 private:
  const InsurableMonths& data_;
  std::uint32_t employee_;
  int counters_[5] = {};
};

// "SD_lv.rtf" in leva, else "SD.rtf".
std::string InsurableCertificateTemplate(bool leva);

class TFEmplInsInc : public FormBase {
  Q_OBJECT

 public:
  TFEmplInsInc(QWidget* owner, std::uint32_t employee, std::uint32_t employer);

  void FormCreate();
  void CmbEmployerChange();
  void CBSortOrderChange();
  void CBStaffChange();
  void ChkCurrencyClick();
  // False when the user gave the wait for the payslips up.
  bool BtnCreateClick();
  void BtnPrintClick();

  std::uint32_t Employee() const { return employee_; }
  const InsurableMonths& Data() const { return data_; }
  StringGrid* Grid() const { return StringGrid_; }

 private:
  void FillStaff();
  bool Period(int& firstMonth, int& firstYear, int& lastMonth, int& lastYear) const;
  void FillGrid();

  std::uint32_t employee_ = 0;
  InsurableMonths data_;

  QComboBox* CmbEmployer;
  QComboBox* CmbFromMonth;
  QComboBox* CmbToMonth;
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
  QCheckBox* ChkUniteRecords;
  QCheckBox* ChkCurrency;
  QLabel* CurrencyPanel;
  QLabel* LblEnployeeName;
  StringGrid* StringGrid_;
};

// Opens the certificate on the employee and employer; the caller waits for
// the recalculation pass first.
void ShowInsurableIncomeCertificate(QWidget* owner, std::uint32_t employee, std::uint32_t employer);
