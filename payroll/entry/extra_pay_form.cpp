/*
 * Lets the user choose in which month of the current year each extra payment is made and whether
 * it is also marked in the advance mask; earlier years can only be looked at. The form edits a
 * working set of month rows padded with empty months, each payment being one bit in a row's two
 * masks. Showing a year fills the controls from the rows, and storing writes changed controls
 * back, before another year is shown or on OK. The padding is dropped again before the changes are
 * saved.
 */
#include "payroll/entry/extra_pay_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/ui/messages.h"
#include "shared/values/dates.h"

namespace {

// The years shown: the current one and the seven before it.
constexpr int kYearsShown = 8;
// From this year on the 13th salary and the differentiated pay are no more.
constexpr int kLastYearOfOldPays = 2023;
constexpr std::uint32_t kBitThirteenth = 8;
constexpr std::uint32_t kBitDifferentiated = 16;

bool LessByMonth(const ExtraPayMonth& a, const ExtraPayMonth& b) {
  return CompareExtraPayMonths(a, b) < 0;
}

}  // namespace

std::vector<ExtraPayMonth> ExtraPayWorkingRows(int year) {
  std::vector<ExtraPayMonth> rows = GetExtraPayRows();
  // Adds an empty row for each missing month, because StoreChoice only edits rows that exist. For
  // 2025 this covers January 2018 to December 2025; stored rows outside that span are kept.
  for (int y = year - kYearsShown + 1; y <= year; ++y)
    for (int month = 1; month <= 12; ++month)
      if (std::ranges::none_of(
              rows, [&](const ExtraPayMonth& r) { return r.month == month && r.year == y; }))
        rows.push_back({std::uint8_t(month), std::uint16_t(y), 0, 0});
  std::ranges::stable_sort(rows, LessByMonth);
  return rows;
}

// Undoes the padding of ExtraPayWorkingRows: rows with both masks empty are dropped, as are those
// with an impossible month or year.
std::vector<ExtraPayMonth> ExtraPayRowsToStore(const std::vector<ExtraPayMonth>& rows) {
  std::vector<ExtraPayMonth> kept;
  for (const ExtraPayMonth& r : rows)
    if (IsValidDate(1, r.month, r.year) && (r.paidMask != 0 || r.advanceMask != 0))
      kept.push_back(r);
  return kept;
}

TFExtraPay::TFExtraPay(QWidget* owner, std::vector<ExtraPayMonth>& rows)
    : FormBase(owner, "FExtraPay", " Допълнителни възнаграждения"_cp),
      rows_(rows),
      currentMonth_(GetEngineMonth()),
      currentYear_(GetEngineYear()),
      shownYear_(GetEngineYear()) {
  auto* layout = new QVBoxLayout(this);
  auto* year = new QHBoxLayout;
  year->addWidget(MakeControl<QLabel>(this, "LblYear", "Година"_cp));
  CmbYear = MakeControl<QComboBox>(this, "CmbYear");
  year->addWidget(CmbYear, 1);
  layout->addLayout(year);

  auto* grid = new QGridLayout;
  grid->addWidget(MakeControl<QLabel>(this, "LblMonth", "Да се начисли във ведомостта за"_cp), 0,
                  1);
  struct Line {
    std::uint32_t bit;
    const char* label;  // 1251
    const char* combo;
    const char* box;
  };
  const std::array<Line, 6> lines = {{
      {1, "24-ти май"_cp.c_str(), "Cmb2405", "Check2405"},
      {2, "15-ти септември"_cp.c_str(), "Cmb1509", "Check1509"},
      {32, "1-ви ноември"_cp.c_str(), "Cmb0111", "Check0111"},
      {4, "Коледа"_cp.c_str(), "CmbCristmas", "CheckCristmas"},
      {kBitThirteenth, "13-та заплата (до 2023 г.)"_cp.c_str(), "CmbSalary13", "CheckSalary13"},
      {kBitDifferentiated, "Дифер. запл. (до 2023 г.)"_cp.c_str(), "CmbDifPay", "CheckDifPay"},
  }};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const int row = int(i) + 1;
    // Skipping the three letters "Cmb" turns "Cmb2405" into the label name "Lbl2405". Row 0 holds
    // the heading, so the payments start at row 1.
    grid->addWidget(MakeControl<QLabel>(this, std::string("Lbl") + (line.combo + 3), line.label),
                    row, 0);
    auto* combo = MakeControl<QComboBox>(this, line.combo);
    combo->setMinimumWidth(140);
    auto* box = MakeControl<QCheckBox>(this, line.box, " Удръжка във фиша"_cp);
    grid->addWidget(combo, row, 1);
    grid->addWidget(box, row, 2);
    choices_[i] = {line.bit, combo, box};
  }
  layout->addLayout(grid);

  auto* ok = AddOkCancelButtons(*this, layout, "BtnOk", "OK");

  // Runs before the signals are connected, so filling the year list does not set off
  // CmbYearChange.
  FormCreate();
  connect(CmbYear, &QComboBox::currentIndexChanged, this, &TFExtraPay::CmbYearChange);
  connect(ok, &QPushButton::clicked, this, &TFExtraPay::BtnOkClick);
}

void TFExtraPay::FormCreate() {
  shownYear_ = currentYear_;
  CmbYear->clear();
  AddItem(CmbYear,
          std::string("Текущата ("_cp) + std::to_string(currentYear_) + std::string(" г.)"_cp),
          currentYear_);
  AddItem(CmbYear,
          std::string("Миналата ("_cp) + std::to_string(currentYear_ - 1) + std::string(" г.)"_cp),
          currentYear_ - 1);
  // The years must stay in descending order without gaps, because CmbYearChange computes the year
  // as currentYear_ minus the item index.
  for (int n = 2; n < kYearsShown; ++n)
    AddItem(CmbYear, std::to_string(currentYear_ - n), currentYear_ - n);
  CmbYear->setCurrentIndex(0);
  ShowAll();
  CmbYear->setFocus();
}

void TFExtraPay::ShowChoice(Choice& choice) {
  choice.box->setChecked(false);
  int stored = 0;
  // Where a payment falls in several months of the year, the first matching row is the one shown.
  for (const ExtraPayMonth& r : rows_)
    if (r.year == shownYear_ && (r.paidMask & choice.bit) != 0) {
      stored = r.month;
      choice.box->setChecked((r.advanceMask & choice.bit) != 0);
      break;
    }
  QComboBox* combo = choice.combo;
  combo->clear();
  AddItem(combo, "Не се начислява"_cp, 0);
  const bool current = shownYear_ == currentYear_;
  for (int month = current ? currentMonth_ : 1; month <= 12; ++month)
    AddItem(combo, MonthNames[std::size_t(month)], month);
  bool enabled = current;
  // A payment set for a month already past is missing from the list above, so it is added at the
  // end and locked. In September a payment stored for May gives the months 9 to 12, then 5, with
  // the controls disabled.
  if (current && stored != 0 && stored < currentMonth_) {
    AddItem(combo, MonthNames[std::size_t(stored)], stored);
    enabled = false;
  }
  if (shownYear_ > kLastYearOfOldPays &&
      (choice.bit == kBitThirteenth || choice.bit == kBitDifferentiated))
    enabled = false;
  combo->setEnabled(enabled);
  choice.box->setEnabled(enabled);
  combo->setCurrentIndex(FindItemObject(combo, stored));
  // Kept once the controls have their final state, as StoreChoice compares against it to see
  // whether the user changed anything.
  shown_.Keep(choice.bit, {stored, choice.box->isChecked()});
}

TFExtraPay::Shown TFExtraPay::ChoiceNow(const Choice& choice) {
  const QComboBox* combo = choice.combo;
  return {ItemObject(combo, combo->currentIndex()), choice.box->isChecked()};
}

void TFExtraPay::StoreChoice(const Choice& choice) {
  const QComboBox* combo = choice.combo;
  if (!combo->isEnabled() || combo->currentIndex() < 0 || shownYear_ != currentYear_) return;
  const auto month = ItemObject(combo, combo->currentIndex());
  // Left as shown: the rows stay as they are, also where the payment falls
  // in more than one month.
  if (!shown_.Changed(choice.bit, ChoiceNow(choice))) return;
  // Clears the bit in all the rows of the current year and sets it only for the chosen month,
  // leaving other payments' bits alone. Moving bit 4 from November to December takes it from row
  // 11 and puts it in row 12; month 0 just removes it.
  for (ExtraPayMonth& r : rows_) {
    if (r.year != currentYear_) continue;
    r.paidMask &= ~choice.bit;
    r.advanceMask &= ~choice.bit;
    if (month != 0 && month == r.month) {
      r.paidMask |= choice.bit;
      if (choice.box->isChecked()) r.advanceMask |= choice.bit;
    }
  }
}

void TFExtraPay::ShowAll() {
  for (Choice& choice : choices_) ShowChoice(choice);
}

void TFExtraPay::StoreAll() {
  for (const Choice& choice : choices_) StoreChoice(choice);
}

void TFExtraPay::CmbYearChange() {
  const int index = CmbYear->currentIndex();
  if (index < 0) return;
  const int year = currentYear_ - index;
  if (year == shownYear_) return;
  // Must come before shownYear_ changes: StoreChoice writes only while the current year is shown,
  // so edits would otherwise be lost on switching to another year.
  StoreAll();
  shownYear_ = year;
  ShowAll();
}

void TFExtraPay::BtnOkClick() {
  StoreAll();
  accept();
}

bool EditExtraPayMonths(QWidget* owner) {
  std::vector<ExtraPayMonth> rows = ExtraPayWorkingRows(GetEngineYear());
  // Taken before the form edits the rows and filtered in the same way as the result, so padding
  // does not count as a change.
  const std::vector<ExtraPayMonth> shown = ExtraPayRowsToStore(rows);
  {
    TFExtraPay form(owner, rows);
    // Switching years may already have altered the rows, but on cancel this local set is simply
    // discarded.
    if (form.ShowModal() != QDialog::Accepted) return false;
  }
  // What the user changed goes over the months as the file holds them.
  bool saved = true;
  const bool changed = StoreExtraPayChanges(shown, ExtraPayRowsToStore(rows), &saved);
  if (!saved) ShowFileWriteError(owner, GetExtraPayConfigPath());
  return changed;
}
