/*
 * Collects a leaver's pay and sickness figures for the chosen months, shows them in a grid and
 * feeds them to a document template. The window keeps one entry per line of its month list. A
 * recalculation copies the check marks into the entries, CollectLeavingMonths fills the selected
 * ones, and FillGrid writes the rows and sums the totals. Printing runs the same recalculation
 * first, then hands the entries and totals to LeavingCertificateFields, which answers the
 * template's fields one at a time and remembers which month it has reached. Fields must therefore
 * be asked for in document order.
 */
#include "payroll/reports/leaving_certificate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/reports/employee_document.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// The order is shared by the titles in the constructor, the two-line headings in GridDrawCell and
// the cells FillGrid writes, so a new column has to go into all of them. kLcColumns stays last
// because it serves as the count.
enum LeavingColumn : int {
  kLcMonth = 0,
  kLcWorkedDays,
  kLcGross,
  kLcNet,
  kLcNetPerDay,
  kLcIncapacityDays,
  kLcSickDays,
  kLcBenefit,
  kLcBenefitPerDay,
  kLcMinimumWageDays,
  kLcColumns,
};

// The employer-paid sickness kinds.
constexpr std::array<std::uint16_t, 6> kSickKinds = {12130, 12140, 12150, 12160, 12170, 12180};

// The month's payslip: the corrected copy, else the archive, before the
// current month; the live one from it on.
bool LeavingPayslip(std::uint32_t employee, int month, int year, PayrollRecord& payslip) {
  // Both dates use day 1, so only month and year decide. With the engine at 12.2025, 11.2025 is
  // read from the corrected or archived payslips, while 12.2025 itself compares equal and takes
  // the live record.
  if (CompareDates(1, month, year, 1, GetEngineMonth(), GetEngineYear()) < 0)
    return ReadCorrectedPayroll(employee, month, year, payslip) ||
           ReadArchivedPayroll(employee, month, year, payslip);
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayslips, employee, record)) return false;
  UnpackPayroll(payslip, record);
  return true;
}

// A prefix test, so template names may carry a suffix: "д10" is taken as "д1". The length is
// checked first because the comparison covers key.size() characters, which a shorter name does not
// have.
bool StartsNoCase(std::string_view name, std::string_view key) {
  return name.size() >= key.size() && CompareTextNoCase(name, key, key.size()) == 0;
}

}  // namespace

std::string LeavingDaysText(int days) {
  return days == 0 ? std::string("-") : StrPrintf("%d", days);
}

// Negative amounts fall below the threshold too, so -5 shows as "-" just like 0.
std::string LeavingAmountText(double amount) {
  return amount >= 0.01 ? StrPrintf("%.2f", amount) : std::string("-");
}

// The check for zero days comes before the division. 100 over 3 days gives 33.33, and 100 over 0
// days gives 0, which LeavingAmountText then shows as "-".
double LeavingDailyAverage(double amount, int days) {
  return days == 0 || amount < 0.01 ? 0.0 : RoundMoney(amount / days);
}

// Entries that are not selected are skipped and keep whatever an earlier call left in them, so
// code that reads the figures has to look at the selected flag.
void CollectLeavingMonths(std::uint32_t employee, std::vector<LeavingMonthEntry>& entries,
                          bool euro) {
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();
  for (LeavingMonthEntry& entry : entries) {
    if (!entry.selected) continue;
    // The same entries are filled again on every recalculation. Without this reset the sickness
    // days would add up from one call to the next.
    entry.sums = MonthBaseSums{};
    entry.sickDays = 0;
    PayrollRecord payslip;
    const bool havePayslip = LeavingPayslip(employee, entry.month, entry.year, payslip);
    // A month without a payslip goes on with a blank record, so nothing a failed read may have
    // left behind is counted.
    if (!havePayslip) payslip = PayrollRecord{};
    // The stored count is capped at kMaxPayslipItems so that a larger one cannot lead past the end
    // of the accrual arrays. Several sickness lines in a month add up: 2 days and 1 day give 3.
    for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i)
      if (std::find(kSickKinds.begin(), kSickKinds.end(), payslip.accrualCodes[std::size_t(i)]) !=
          kSickKinds.end())
        entry.sickDays = std::int32_t(entry.sickDays + payslip.accrualQuantities[std::size_t(i)]);
    bool haveSums = false;
    // The same boundary as in LeavingPayslip, so the sickness days and the base sums of a month
    // both come from closed data or both from live data.
    if (CompareDates(1, entry.month, entry.year, 1, currentMonth, currentYear) < 0) {
      haveSums = GetBaseSums(employee, entry.month, entry.year, entry.sums);
      // A closed month without stored sums stays selected with blank sums, and the currency
      // conversion below is skipped for it.
      if (!haveSums) entry.sums = MonthBaseSums{};
    } else {
      RecordBuffer staff{};
      const bool haveStaff = TableReadRecord(kTableStaff, employee, staff);
      // Without a Staff record the sums are still built, from an empty span. The payslip passed is
      // the one read above, or the blank one.
      BuildMonthBaseSums(entry.month, entry.year, &payslip,
                         haveStaff ? ConstRecordSpan(staff) : ConstRecordSpan(), entry.sums, false);
      haveSums = true;
    }
    // Every month in the certificate's currency, whichever its own.
    if (haveSums && IsEuroPeriod(entry.month, entry.year) != euro)
      ConvertBaseSumsCurrency(entry.sums, euro);
  }
}

// Only amounts and days are added up, no daily averages. Those are worked out from the totals: 800
// over 20 days and 840 over 21 days give 1640 / 41 = 40.00, which weighs each month by its days.
LeavingTotals SumLeavingMonths(const std::vector<LeavingMonthEntry>& entries) {
  LeavingTotals t;
  for (const LeavingMonthEntry& e : entries) {
    if (!e.selected) continue;
    t.workedDays += e.sums.workedDays;
    t.gross += e.sums.grossRemuneration;
    t.net += e.sums.netRemuneration;
    t.incapacityDays += e.sums.incapacityDays;
    t.benefit += e.sums.benefit;
    t.minimumWageDays += e.sums.minimumWageDays;
    t.sickDays += e.sickDays;
  }
  return t;
}

// Each call may move the position, so asking for a month field twice shows two different months.
// The checks run in the order month field, month names, totals, employee's fields, and the first
// match wins.
TemplateFieldFill LeavingCertificateFields::Fill(std::string_view name) {
  const std::string_view monthMask = "месец"_cp;
  const std::size_t count = entries_.size();
  if (StartsNoCase(name, monthMask)) {
    // The first month field must not step past entry 0, which may itself be selected. With only
    // entries 1 and 3 of four selected, the first field stops at 1, the second steps to 2 and
    // skips on to 3, and the third reaches 4 and finds no month left.
    if (monthSeen_) ++position_;
    monthSeen_ = true;
    while (position_ < count && !entries_[position_].selected) ++position_;
    // The mask is returned even when the months have run out, so a spare row of the template still
    // gets its month field answered, with empty text.
    if (position_ >= count) return {std::string(), std::string(monthMask)};
    const LeavingMonthEntry& e = entries_[position_];
    return {StrPrintf("%02d.%04d", e.month, e.year), std::string(monthMask)};
  }
  // The month names: empty once the months have run out.
  const LeavingMonthEntry* e = position_ < count ? &entries_[position_] : nullptr;
  struct MonthName {
    std::string_view key;
    int which;
  };
  // The number is the case in the switch below. No key is the beginning of another, so the order
  // of the table does not affect the match.
  static const std::array<MonthName, 9> kMonthNames = {{{"д1"_cp, 0},
                                                        {"бруто"_cp, 1},
                                                        {"нето1"_cp, 2},
                                                        {"нето2"_cp, 3},
                                                        {"д2"_cp, 4},
                                                        {"д3"_cp, 5},
                                                        {"сума1"_cp, 6},
                                                        {"сума2"_cp, 7},
                                                        {"д4"_cp, 8}}};
  for (const MonthName& m : kMonthNames) {
    if (!StartsNoCase(name, m.key)) continue;
    // An empty answer rather than a fall through, so that a spare row does not reach the totals or
    // the employee's fields.
    if (!e) return {};
    const MonthBaseSums& s = e->sums;
    switch (m.which) {
      case 0:
        return {LeavingDaysText(s.workedDays), {}};
      case 1:
        return {LeavingAmountText(s.grossRemuneration), {}};
      case 2:
        return {LeavingAmountText(s.netRemuneration), {}};
      case 3:
        // Net pay is divided by the worked days, while the benefit further down is divided by the
        // days of incapacity.
        return {LeavingAmountText(LeavingDailyAverage(s.netRemuneration, s.workedDays)), {}};
      case 4:
        return {LeavingDaysText(s.incapacityDays), {}};
      case 5:
        return {LeavingDaysText(e->sickDays), {}};
      case 6:
        return {LeavingAmountText(s.benefit), {}};
      case 7:
        return {LeavingAmountText(LeavingDailyAverage(s.benefit, s.incapacityDays)), {}};
      default:
        return {LeavingDaysText(s.minimumWageDays), {}};
    }
  }
  const LeavingTotals& t = totals_;
  // The position gives the field number, t1 for the first and t9 for the last. The order is that
  // of the grid columns after the month, so the two have to be changed together.
  const std::array<std::string, 9> totals = {
      LeavingDaysText(t.workedDays),
      LeavingAmountText(t.gross),
      LeavingAmountText(t.net),
      LeavingAmountText(LeavingDailyAverage(t.net, t.workedDays)),
      LeavingDaysText(t.incapacityDays),
      LeavingDaysText(t.sickDays),
      LeavingAmountText(t.benefit),
      LeavingAmountText(LeavingDailyAverage(t.benefit, t.incapacityDays)),
      LeavingDaysText(t.minimumWageDays)};
  for (std::size_t i = 0; i < totals.size(); ++i)
    if (StartsNoCase(name, StrPrintf("t%zu", i + 1))) return {totals[i], {}};
  // Whatever is not a month or totals field is looked up among the employee's fields.
  return {FormatTemplateField(name, employee_), {}};
}

std::string LeavingCertificateTemplate(bool leva) {
  return leva ? "Udostoverenie_lv.rtf" : "Udostoverenie.rtf";
}

// ---- the window ---------------------------------------------------------------------------

TFFireCertificate::TFFireCertificate(QWidget* owner, std::uint32_t employer, std::uint32_t employee)
    : FormBase(owner, "FFireCertificate", " Удостоверение при напускане"_cp) {
  auto* grid = new QGridLayout;
  const EmployeeDocumentControls controls =
      MakeEmployeeDocumentControls(this, grid, "CmbSortOrder", "CmbStaff", employer);
  CmbEmployer = controls.employer;
  CmbSortOrder = controls.sortOrder;
  CmbStaff = controls.staff;
  LblEnployeeName = controls.name;
  ChkCurrency = controls.currency;
  CurrencyPanel = controls.currencyPanel;
  ChkListMonths = MakeControl<QListWidget>(this, "ChkListMonths");
  ChkListMonths->setMinimumHeight(120);
  grid->addWidget(ChkListMonths, 0, 4, 5, 1);
  grid->addWidget(ChkCurrency, 4, 1);
  grid->addWidget(CurrencyPanel, 4, 2);

  Grid_ = MakeCertificateGrid(this, "Grid", kLcColumns);

  auto* BtnCreate = MakeControl<QPushButton>(this, "BtnCreate", "Изчисляване"_cp);
  // The button stays hidden. Changing a check mark or the currency recalculates by itself.
  BtnCreate->setVisible(false);
  QPushButton* BtnPrint = nullptr;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Grid_, 1);
  layout->addLayout(MakePrintCloseRow(this, "Попълване и печат"_cp, BtnPrint));
  resize(std::max(sizeHint().width(), 760), 560);

  const int month = GetEngineMonth(), year = GetEngineYear();
  FillCertificateMonthList(ChkListMonths, month, year, 0);
  // Entry i belongs to line i of the month list from here on. BtnCreateClick relies on this when
  // it copies the check marks, so the list must not be refilled or sorted without rebuilding the
  // entries.
  entries_.resize(std::size_t(ChkListMonths->count()));
  for (int i = 0; i < ChkListMonths->count(); ++i) {
    LeavingMonthEntry& entry = entries_[std::size_t(i)];
    (void)CertificateListMonth(ChkListMonths, i, 0, entry.month, entry.year);
  }
  // The currency starts as that of the month before the engine's, the newest one in the list. With
  // the engine at 01.2026 that is 12.2025, still in leva, so the box starts checked.
  int before = month, beforeYear = year;
  PrevMonth(before, beforeYear);
  ChkCurrency->setChecked(!IsEuroPeriod(before, beforeYear));

  static const char* const kTitles[kLcColumns] = {"Месец", "дни",  "БТВ",    "НТВ",    "НТВ",
                                                  "ВНБР",  "ВНБР", "Обезщ.", "Обезщ.", "Дни на"};
  for (int col = 0; col < kLcColumns; ++col) Grid_->SetCell(col, 0, cp1251::FromUtf8(kTitles[col]));
  // Room for the two lines GridDrawCell paints, plus a margin: a text height of 15 gives 35, and
  // the second line ends at 2 + 15 + 15 = 32.
  Grid_->SetRowHeight(0, 2 * Grid_->Canvas().TextHeight("TEXT") + 5);
  Grid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };

  // This has to follow the filling of the month list, because FillStaff reads the range of checked
  // months from it.
  FillStaff();
  SelectItemObjectOrFirst(CmbStaff, employee);
  // Called directly because the signals are not connected yet, and QComboBox::activated comes only
  // from the user's own choice anyway.
  CmbStaffChange();
  if (CmbEmployer->count() == 1 && CmbEmployer->currentIndex() == 0) CmbSortOrder->setFocus();

  // The signals are connected last, so that filling the lists above does not set off
  // recalculations.
  connect(CmbEmployer, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  connect(CmbSortOrder, &QComboBox::activated, this, [this] { CmbSortOrderChange(); });
  connect(CmbStaff, &QComboBox::activated, this, [this] { CmbStaffChange(); });
  // itemChanged also fires when a check mark is set by code, and each change recalculates all the
  // selected months.
  connect(ChkListMonths, &QListWidget::itemChanged, this, [this] { BtnCreateClick(); });
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { BtnCreateClick(); });
  connect(BtnCreate, &QPushButton::clicked, this, [this] { BtnCreateClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
}

// The month range is that of the check marks at the time of the call. The staff list is filled on
// opening and on a change of employer, not when other months are checked.
void TFFireCertificate::FillStaff() {
  int firstMonth = 0, firstYear = 0, lastMonth = 0, lastYear = 0;
  (void)CheckedMonthRange(ChkListMonths, 0, firstMonth, firstYear, lastMonth, lastYear);
  const QFontMetrics metrics(font());
  FillEmployeeComboWithLeavers(CmbStaff, &metrics, int(ComboSelectedObject(CmbSortOrder)),
                               std::uint32_t(ComboSelectedObject(CmbEmployer)), firstMonth,
                               firstYear, lastMonth, lastYear, GetEngineMonth(), GetEngineYear(),
                               false);
}

void TFFireCertificate::CmbEmployerChange() {
  FillStaff();
  if (CmbStaff->count() == 0) {
    // With employee 0 BtnPrintClick does nothing, so no document can be made for an employee who
    // is no longer listed.
    employee_ = 0;
    LblEnployeeName->clear();
    ClearGridCells(*Grid_);
    return;
  }
  // Keeps the employee shown before if the new list has them, else takes the first.
  SelectItemObjectOrFirst(CmbStaff, employee_);
  CmbStaffChange();
}

void TFFireCertificate::CmbSortOrderChange() {
  const QFontMetrics metrics(font());
  RefreshEmployeeComboNames(CmbStaff, &metrics, int(ComboSelectedObject(CmbSortOrder)));
}

void TFFireCertificate::CmbStaffChange() {
  if (CmbStaff->currentIndex() < 0) {
    employee_ = 0;
    LblEnployeeName->clear();
    ClearGridCells(*Grid_);
    return;
  }
  employee_ = std::uint32_t(ComboSelectedObject(CmbStaff));
  LblEnployeeName->setText(CmbStaff->currentText());
  BtnCreateClick();
}

bool TFFireCertificate::BtnCreateClick() {
  // When the wait is given up, the entries, totals and grid stay as they were.
  if (!AwaitPayslips(this)) return false;
  int selected = 0;
  for (int i = 0; i < ChkListMonths->count() && std::size_t(i) < entries_.size(); ++i) {
    // The count stops further months once kMaxLeavingMonths are taken. The list runs from the
    // oldest month, so with 23 checked the oldest twelve are used, and the marks of the others
    // stay on although they are left out.
    const bool take =
        selected < kMaxLeavingMonths && ChkListMonths->item(i)->checkState() == Qt::Checked;
    entries_[std::size_t(i)].selected = take;
    selected += take ? 1 : 0;
  }
  // The box stands for leva, so the flag is turned round for the functions that ask for euro.
  const bool euro = !ChkCurrency->isChecked();
  ShowCurrencyCaption(CurrencyPanel, euro);
  CollectLeavingMonths(employee_, entries_, euro);
  FillGrid();
  return true;
}

void TFFireCertificate::FillGrid() {
  StringGrid& grid = *Grid_;
  totals_ = LeavingTotals{};
  int shown = 0;
  for (const LeavingMonthEntry& e : entries_) shown += e.selected ? 1 : 0;
  ResetCertificateGrid(grid, shown);
  // Month rows and the totals row go through the same function, so both get their daily averages
  // and dashes by the same rules.
  const auto write = [&grid](int row, int worked, double gross, double net, int incapacity,
                             int sick, double benefit, int minimumWage) {
    grid.SetCell(kLcWorkedDays, row, LeavingDaysText(worked));
    grid.SetCell(kLcGross, row, LeavingAmountText(gross));
    grid.SetCell(kLcNet, row, LeavingAmountText(net));
    grid.SetCell(kLcNetPerDay, row, LeavingAmountText(LeavingDailyAverage(net, worked)));
    grid.SetCell(kLcIncapacityDays, row, LeavingDaysText(incapacity));
    grid.SetCell(kLcSickDays, row, LeavingDaysText(sick));
    grid.SetCell(kLcBenefit, row, LeavingAmountText(benefit));
    grid.SetCell(kLcBenefitPerDay, row,
                 LeavingAmountText(LeavingDailyAverage(benefit, incapacity)));
    grid.SetCell(kLcMinimumWageDays, row, LeavingDaysText(minimumWage));
  };
  // Row 0 holds the titles.
  int row = 1;
  for (const LeavingMonthEntry& e : entries_) {
    if (!e.selected) continue;
    grid.SetCell(kLcMonth, row, MonthYearText(e.month, e.year));
    write(row, e.sums.workedDays, e.sums.grossRemuneration, e.sums.netRemuneration,
          e.sums.incapacityDays, e.sickDays, e.sums.benefit, e.sums.minimumWageDays);
    ++row;
  }
  // The totals are set for a single month too, since the document needs them, but their row
  // appears only from two months on. By now row is one past the last month: five months fill rows
  // 1 to 5 and the totals go to row 6.
  totals_ = SumLeavingMonths(entries_);
  if (shown >= 2)
    write(row, totals_.workedDays, totals_.gross, totals_.net, totals_.incapacityDays,
          totals_.sickDays, totals_.benefit, totals_.minimumWageDays);
  AutoSizeGridColumns(grid);
  grid.SetRow(1);
  grid.viewport()->update();
}

void TFFireCertificate::GridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  if (row >= Grid_->FixedRows()) {
    AlignGridText(1, *Grid_, col, row, rect, state);
    return;
  }
  // One pair per column in the order of LeavingColumn. A null pair leaves the plain title set in
  // the constructor.
  static const std::array<std::pair<const char*, const char*>, kLcColumns> kTwoLines = {{
      {nullptr, nullptr},
      {"Отр.", "дни"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {"СД", "НТВ"},
      {"ВНБР", "общо"},
      {"ВНБР", "раб."},
      {nullptr, nullptr},
      {"СД", "обезщ."},
      {"Дни на", "МРЗ"},
  }};
  const auto& [first, second] = kTwoLines[std::size_t(col)];
  if (!first) return;
  GridCanvas& canvas = Grid_->Canvas();
  // The background is filled first so that the two lines are not drawn over the one-line title.
  canvas.FillRect(rect);
  const int height = canvas.TextHeight("TEXT");
  canvas.TextOut(rect.left() + 2, rect.top() + 2, cp1251::FromUtf8(first));
  canvas.TextOut(rect.left() + 2, rect.top() + 2 + height, cp1251::FromUtf8(second));
}

void TFFireCertificate::BtnPrintClick() {
  if (employee_ == 0) return;
  // The months are collected again from what the files hold once the last
  // dialog is answered: another program may have closed or corrected one
  // since they were shown.
  std::optional<LeavingCertificateFields> fields;
  (void)PrintEmployeeDocument(this, LeavingCertificateTemplate(ChkCurrency->isChecked()),
                              "Udostoverenie.rtf", employee_,
                              [&] {
                                // Returning false stops the print when the user gives up waiting
                                // for the payslips.
                                if (!BtnCreateClick()) return false;
                                // Built only after the recalculation, because the totals are
                                // copied while the entries are held by reference. Each print gets
                                // a new object, so the walk through the months starts again from
                                // the first.
                                fields.emplace(entries_, totals_, employee_);
                                return true;
                              },
                              [&fields](std::string_view name) -> std::optional<TemplateFieldFill> {
                                // This relies on the callback above having run and returned true,
                                // as fields is empty until then.
                                return fields->Fill(name);
                              });
}

void ShowFireCertificate(QWidget* owner, std::uint32_t employer, std::uint32_t employee) {
  TFFireCertificate form(owner, employer, employee);
  form.ShowModal();
}
