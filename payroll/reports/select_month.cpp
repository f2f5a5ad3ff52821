#include "payroll/reports/select_month.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/month_archives.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

std::string MonthText(int month, int year) {
  const std::string_view name = month >= 1 && month <= 12 ? MonthNames[std::size_t(month)] : "";
  return std::string(name) + StrPrintf(" %d ", year) + std::string("г."_cp);
}

bool HasArchives(int month, int year) {
  return FileExists(GetArchiveFilePath(kTableStaff, month, year)) &&
         FileExists(GetArchiveFilePath(kTablePayslips, month, year));
}

}  // namespace

PrintMonth& CurrentPrintMonth() {
  static PrintMonth choice;
  return choice;
}

TFSelectBalanceMonth::TFSelectBalanceMonth(QWidget* owner)
    : FormBase(owner, "FSelectBalanceMonth", " Избор на месец"_cp) {
  ListBox = MakeControl<QListWidget>(this, "ListBox");
  ChkCorrectedPayroll =
      MakeControl<QCheckBox>(this, "ChkCorrectedPayroll", " Коригирани фишове"_cp);
  ChkEuroCurrency = MakeControl<QCheckBox>(this, "ChkEuroCurrency", " Отпечатване в евро"_cp);
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox, 1);
  layout->addWidget(ChkCorrectedPayroll);
  layout->addWidget(ChkEuroCurrency);
  layout->addLayout(buttons);
  resize(260, 320);

  // The closed months with archives, oldest first, then the current month.
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();
  std::vector<int> closed;
  int month = currentMonth, year = currentYear;
  for (int back = 0; back < kPickerMonthsBack; ++back) {
    if (--month < 1) {
      month = 12;
      --year;
    }
    if (year < 0) break;
    if (HasArchives(month, year)) closed.push_back(year * 256 + month);
  }
  for (auto it = closed.rbegin(); it != closed.rend(); ++it)
    AddItem(ListBox, MonthText(*it % 256, *it / 256), *it);
  AddItem(ListBox, MonthText(currentMonth, currentYear), currentYear * 256 + currentMonth);
  const PrintMonth& choice = CurrentPrintMonth();
  int row = FindItemObject(ListBox, choice.year * 256 + choice.month);
  if (row < 0) row = ListBox->count() - 1;
  ListBox->setCurrentRow(row);
  ChkCorrectedPayroll->setChecked(choice.corrected);
  const std::int64_t chosen = ItemObject(ListBox, row);
  ChkEuroCurrency->setChecked(CompareDates(1, int(chosen % 256), int(chosen / 256), 1, 1, 2026) >=
                              0);
  ListBoxClick();

  connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
  connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { BtnOkClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelectBalanceMonth::ListBoxClick() {
  const bool closedMonth =
      ListBox->currentRow() >= 0 && ListBox->currentRow() < ListBox->count() - 1;
  if (!closedMonth) ChkCorrectedPayroll->setChecked(false);
  ChkCorrectedPayroll->setEnabled(closedMonth);
}

void TFSelectBalanceMonth::BtnOkClick() {
  const int row = ListBox->currentRow();
  if (row < 0) return;
  const std::int64_t item = ItemObject(ListBox, row);
  if (item == 0) return;
  PrintMonth& choice = CurrentPrintMonth();
  choice.month = int(item % 256);
  choice.year = int(item / 256);
  if (!IsValidDate(1, choice.month, choice.year)) return;
  choice.corrected = ChkCorrectedPayroll->isChecked();
  choice.euro = ChkEuroCurrency->isChecked();
  accept();
}

bool SelectArchivedMonth(QWidget* owner) {
  CurrentPrintMonth().euro = false;
  TFSelectBalanceMonth form(owner);
  return form.ShowModal() == QDialog::Accepted;
}
