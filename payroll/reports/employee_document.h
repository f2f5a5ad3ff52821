// Printing the documents for one employee: a template of `Blanks` filled
// into a document of `Docs` and opened in the word processor of the
// settings.  Only a document just saved is opened; one that could not be
// saved is reported with its path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/templates/template_fields.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class StringGrid;

// Fills the template into the document and opens it.  The word processor
// that opens it is settled first (one of the settings that is gone is asked
// for: the command's last dialogs); then `collect` computes what the
// document carries from what the files hold at that answer (false: the
// command stops, nothing is made), and `own` gives its fields.  A missing or
// unreadable template is said, naming where it was looked for, and nothing
// is made.  True when the document was made and opened.
bool PrintEmployeeDocument(QWidget* form, std::string_view templateName,
                           std::string_view documentName, std::uint32_t employee,
                           const std::function<bool()>& collect, const OwnTemplateFields& own);

// The controls every document window for one employee has.
struct EmployeeDocumentControls {
  QComboBox* employer = nullptr;   // CmbEmployer
  QComboBox* sortOrder = nullptr;  // "Номер", "Име", "ЕГН"
  QComboBox* staff = nullptr;
  QLabel* name = nullptr;         // LblEnployeeName
  QCheckBox* currency = nullptr;  // ChkCurrency, " Покажи сумите в левове"
  QLabel* currencyPanel = nullptr;
};
// Rows 0 to 3 of the layout: "Работодател" and CmbEmployer (the employers
// without the empty choice, the given one selected, else the first),
// "Подреждане" and the sort order list (at "Номер"), "Служител" and the
// employee list, and the name label below it.  The currency check box and
// its panel are made but not placed.  The lists take the names given.
EmployeeDocumentControls MakeEmployeeDocumentControls(QWidget* form, QGridLayout* grid,
                                                      std::string_view sortOrderName,
                                                      std::string_view staffName,
                                                      std::uint32_t employer);
// The row of BtnPrint (with the caption) and BtnClose ("Изход"), which
// closes the form.
QHBoxLayout* MakePrintCloseRow(QDialog* form, std::string_view printCaption, QPushButton*& print);

// The months' grid of a certificate under the name: the columns, one title
// row, column 0 fixed, whole rows selected, 19 pixels a row.
StringGrid* MakeCertificateGrid(QWidget* form, std::string_view name, int columns);

// Empties the grid for the months: one row a month and a totals row below
// two or more (one empty row for none), every data cell empty, the fixed
// column included.
void ResetCertificateGrid(StringGrid& grid, int months);

// "Ноември 2025": the month's name and the year.
std::string MonthYearText(int month, int year);

// The month check list of the certificates: going back from the month
// before the current one until at least 15 months are taken and the last is
// January of the previous year or earlier, at most 32; oldest first as
// "Януари 2025", each carrying (year - yearBase) × 256 + month; the last
// twelve checked.
void FillCertificateMonthList(QListWidget* list, int currentMonth, int currentYear, int yearBase);
// The month of an item's object; false for an item of no valid month.
bool CertificateListMonth(const QListWidget* list, int index, int yearBase, int& month, int& year);
// The earliest and the latest checked month; false when none is checked.
bool CheckedMonthRange(const QListWidget* list, int yearBase, int& firstMonth, int& firstYear,
                       int& lastMonth, int& lastYear);
