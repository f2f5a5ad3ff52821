/*
 * Makes a document for one employee from a template and opens it, and supplies the controls, the
 * months' grid and the month check list for such windows. PrintEmployeeDocument settles the word
 * processor, collects the data, makes the document and opens it, stopping at the first step that
 * fails. The month list packs month and year into one number per item, so FillCertificateMonthList
 * and the two functions that read it back must be given the same yearBase.
 */
#include "payroll/reports/employee_document.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/string_grid.h"
#include "shared/values/dates.h"

#include <utility>
#include <vector>

#include "shared/settings/settings.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/word_path.h"

bool PrintEmployeeDocument(QWidget* form, std::string_view templateName,
                           std::string_view documentName, std::uint32_t employee,
                           const std::function<bool()>& collect, const OwnTemplateFields& own) {
  SalariesConfig& config = CurrentSalariesConfig();
  // Both the check before the work and the opening at the end get this, so a path chosen at either
  // point is kept in the settings.
  const auto store = [&config](const std::string& chosen) {
    config.wordPath.assign(chosen);
    (void)SaveSalariesConfig();  // a failure is told by the settings' sink
  };
  if (!EnsureWinWordPath(form, config.wordPath.str(), store) || !collect()) return false;
  const TemplateResult result = MakeDocumentFromTemplate(templateName, documentName, employee, own);
  if (result == TemplateResult::TemplateUnreadable) {
    ShowMissingTemplate(form, TemplateFilePath(templateName));
    return false;
  }
  // Any result other than TemplateUnreadable comes here, with a flag that tells whether the
  // document was made. The path is read from the settings again because store may have replaced it
  // since the first check.
  return OpenMadeDocument(form, result == TemplateResult::Made, TemplateDocumentPath(documentName),
                          config.wordPath.str(), store);
}

EmployeeDocumentControls MakeEmployeeDocumentControls(QWidget* form, QGridLayout* grid,
                                                      std::string_view sortOrderName,
                                                      std::string_view staffName,
                                                      std::uint32_t employer) {
  EmployeeDocumentControls c;
  const auto label = [form](const char* name, std::string_view text) {
    return MakeControl<QLabel>(form, name, text);
  };
  c.employer = MakeControl<QComboBox>(form, "CmbEmployer");
  c.sortOrder = MakeControl<QComboBox>(form, sortOrderName);
  c.staff = MakeControl<QComboBox>(form, staffName);
  // The names are fitted to the list's width before the layout runs.
  c.staff->setMinimumWidth(300);
  c.staff->resize(300, c.staff->sizeHint().height());
  c.name = label("LblEnployeeName", "");
  c.currency = MakeControl<QCheckBox>(form, "ChkCurrency", " Покажи сумите в левове"_cp);
  c.currencyPanel = MakeControl<QLabel>(form, "CurrencyPanel");
  c.currencyPanel->setAlignment(Qt::AlignCenter);
  c.currencyPanel->setMinimumWidth(48);
  grid->addWidget(label("LblEmployer", "Работодател"_cp), 0, 0);
  grid->addWidget(c.employer, 0, 1, 1, 3);
  grid->addWidget(label("LblSortOrder", "Подреждане"_cp), 1, 0);
  grid->addWidget(c.sortOrder, 1, 1);
  grid->addWidget(label("LblStaff", "Служител"_cp), 2, 0);
  grid->addWidget(c.staff, 2, 1, 1, 3);
  grid->addWidget(c.name, 3, 1, 1, 3);

  FillEmployerCombo(c.employer, false);
  SelectItemObjectOrFirst(c.employer, employer);
  AddItem(c.sortOrder, "Номер"_cp, 0);
  AddItem(c.sortOrder, "Име"_cp, 1);
  AddItem(c.sortOrder, "ЕГН"_cp, 2);
  c.sortOrder->setCurrentIndex(0);
  return c;
}

// The print button is handed back unconnected; only the close button is connected here.
QHBoxLayout* MakePrintCloseRow(QDialog* form, std::string_view printCaption, QPushButton*& print) {
  print = MakeControl<QPushButton>(form, "BtnPrint", printCaption);
  auto* close = MakeControl<QPushButton>(form, "BtnClose", "Изход"_cp);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(print);
  row->addWidget(close);
  QObject::connect(close, &QPushButton::clicked, form, &QDialog::reject);
  return row;
}

StringGrid* MakeCertificateGrid(QWidget* form, std::string_view name, int columns) {
  auto* grid = MakeControl<StringGrid>(form, name);
  grid->SetColCount(columns);
  grid->SetRowCount(2);
  grid->SetFixedRows(1);
  grid->SetFixedCols(1);
  grid->SetDefaultRowHeight(19);
  grid->SetRowSelect(true);
  return grid;
}

void ResetCertificateGrid(StringGrid& grid, int months) {
  // 12 months give 13 rows with the totals, 1 month gives 1 row without.
  SetGridRowCount(grid, months + (months >= 2 ? 1 : 0));
  ClearGridCells(grid);
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) grid.SetCell(0, row, "");
}

std::string MonthYearText(int month, int year) {
  return StrPrintf("%s %d", std::string(MonthNames[std::size_t(month)]).c_str(), year);
}

void FillCertificateMonthList(QListWidget* list, int currentMonth, int currentYear, int yearBase) {
  list->clear();
  std::vector<std::pair<int, int>> months;
  int month = currentMonth, year = currentYear;
  // Started in March 2025, the list stops at 15 months with December 2023, which is before January
  // 2024. Started in December 2025, it runs on to January 2024, 23 months.
  do {
    PrevMonth(month, year);
    months.emplace_back(month, year);
  } while (months.size() < 32 &&
           (months.size() < 15 || CompareDates(1, month, year, 1, 1, currentYear - 1) > 0));
  const std::size_t n = months.size();
  // The vector runs from newest to oldest, so walking it backwards lists the oldest first, and i
  // below 12 picks the newest twelve. With yearBase 2000, February 2025 is stored as 25 × 256 + 2
  // = 6402.
  for (std::size_t i = n; i-- > 0;) {
    const auto [m, y] = months[i];
    AddCheckItem(list, StrPrintf("%s %04d", std::string(MonthNames[std::size_t(m)]).c_str(), y),
                 std::int64_t(y - yearBase) * 256 + m, i < 12);
  }
}

bool CertificateListMonth(const QListWidget* list, int index, int yearBase, int& month, int& year) {
  // 6402 gives back 6402 & 255 = 2 and 6402 / 256 = 25, so February 2025 with yearBase 2000. Both
  // outputs are set even when the result is false.
  const std::int64_t object = ItemObject(list, index);
  month = int(object & 255);
  year = int(object / 256) + yearBase;
  return IsValidDate(1, month, year);
}

// The first checked item is the earliest only because the list is filled oldest first. Gaps aren't
// noticed: January and March checked give January to March. The outputs keep their values when no
// month is found.
bool CheckedMonthRange(const QListWidget* list, int yearBase, int& firstMonth, int& firstYear,
                       int& lastMonth, int& lastYear) {
  bool found = false;
  for (int i = 0; i < list->count(); ++i) {
    int month = 0, year = 0;
    if (list->item(i)->checkState() != Qt::Checked ||
        !CertificateListMonth(list, i, yearBase, month, year))
      continue;
    if (!found) firstMonth = month, firstYear = year;
    lastMonth = month, lastYear = year;
    found = true;
  }
  return found;
}
