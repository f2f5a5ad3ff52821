// The one-off payments of an employee (" Диференцирано заплащане и
// допълнително материално стимулиране"): the sum of the pay for achieved
// results (10190) or of the 13th salary (10195), the month it is paid in,
// whether it is deducted again in that payslip and the period it is spread
// over; the monthly shares of the spread, their inclusion into the payslips
// of the months and their removal, the declaration-1 records of those months
// and the list of every employee's sums for the spreadsheet program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "payroll/engine/extra_payment_spread.h"
#include "payroll/engine/extra_payments.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StringGrid;

// The year of the dialog's entries: the current year, the year before in
// January and February.
int ExtraPaymentsDialogYear(int currentMonth, int currentYear);

// What the dialog remembers of each payment while it is open: pay month,
// deduction and spread period.
struct ExtraPaymentDefaults {
  int payMonth = 0, payYear = 0;
  bool deduct = false;
  int fromDay = 0, fromMonth = 0, fromYear = 0;
  int toDay = 0, toMonth = 0, toYear = 0;
};
// The defaults of the payment (10190 or 10195) for the dialog year: the
// results pay in October, spread from 15.09. of the year before to 14.09.;
// the 13th salary in December, spread over the calendar year.
ExtraPaymentDefaults InitialExtraPaymentDefaults(std::uint32_t code, int dialogYear);

// The grid of the month rows: 9 columns, the header row, one row per month
// from the first to the last, the total row "Общо"; the widths fitted,
// column 0 10 pixels wide.
void FillSpreadMonthRows(StringGrid& grid, int firstMonth, int firstYear, int lastMonth,
                         int lastYear);

// The last included entry of the year before: year = dialog year - 1, the
// employee's and code's entry, included, both dates valid, from not after to.
[[nodiscard]] bool FindPreviousYearSpread(std::uint32_t employee, int dialogYear,
                                          std::uint32_t code, ExtraPaymentEntry& out);

// The export's text: the payment's name, the header line and one line per
// employee (in the order given) with his entry of the year and code when it
// has a sum.
std::string ExtraPaymentsExportText(std::uint32_t code, const std::vector<std::uint32_t>& staff,
                                    int year);

class TFExtraPayments : public FormBase {
  Q_OBJECT

 public:
  // employee: the one chosen when the form shows (0: the first of the list).
  TFExtraPayments(QWidget* owner, std::uint32_t employee);

  void FormCreate();
  void FormShow();
  void CBSortOrderChange();
  void CBStaffChange();
  void CmbPaymentChange();
  void CmbPayMonthChange();
  void BtnSaveClick();
  void BtnDoCorrectionsClick();
  void BtnNAPDoc1Click();
  void BtnPrintClick();

  const ExtraPaymentEntry& Entry() const { return entry_; }
  int DialogYear() const { return dialogYear_; }
  // The path of the export file.
  static std::filesystem::path ExportPath();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::uint32_t ChosenEmployee() const;
  void FillStaffList();
  void ShowEmployeeExtraPayment(std::uint32_t employee);
  void LoadExtraPaymentForDialog(std::uint32_t employee);
  void ApplyRememberedSpreadDefaults();
  void ShowSpreadGrid();
  void UpdateExtraPaymentButtons();
  [[nodiscard]] bool ReadExtraPaymentControls();
  [[nodiscard]] bool RefuseOverlap(const ExtraPaymentEntry& previous);
  [[nodiscard]] bool IncludeOrClear(bool include);
  // Stores the entry as the form has it now (none: its user took it away):
  // only what changed from what the form showed goes over the entry as the
  // file holds it.  Told when the file could not be written or another
  // program removed the entry meanwhile; true when stored.  What the file
  // then holds is what the form shows.
  [[nodiscard]] bool StoreEntry(const std::optional<ExtraPaymentEntry>& now);
  // Takes the entry of the employee, year and payment from the file as the
  // one shown.
  void KeepStoredEntry(std::uint32_t employee);
  // The staff record of a month for the days: the corrected archive, the
  // plain archive, the live record.
  static bool ReadMonthStaff(std::uint32_t employee, int month, int year, RecordBuffer& record);

  std::uint32_t firstEmployee_;
  bool shown_ = false;
  int currentMonth_ = 0, currentYear_ = 0, dialogYear_ = 0;
  std::uint32_t code_ = kExtraPaymentResults;
  ExtraPaymentEntry entry_;
  // The entry as the file held it when shown or stored (none when it had
  // none), by payment code.
  ShownExtraPayments shownEntry_;

  QComboBox* CmbPayment;
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
  QLabel* LName;
  QLabel* LblYear;
  QWidget* PEmployee;
  QLineEdit* EditSum;
  QLabel* LblPayCurrency;
  QComboBox* CmbPayMonth;
  QCheckBox* ChkDeduction;
  QComboBox* CmbFrom;
  QComboBox* CmbTo;
  QPushButton* BtnSave;
  QLabel* LblPayed;
  StringGrid* Grid;
  QPushButton* BtnDoCorrections;
  QPushButton* BtnPrint;
  QCheckBox* ChkCorrection;
  QPushButton* BtnNAPDoc1;
  QPushButton* BCancel;
};

// Waits for the background recalculation, then the dialog for the employee
// (0: the first); true when it closed with OK.
bool ShowExtraPayments(QWidget* owner, std::uint32_t employee);
