/*
 * Adds up an employee's gross pay, incapacity benefit, social payments and compensations by month,
 * shows them in a grid and fills them into an RTF certificate. BtnCreateClick is the centre: it
 * reads the ticked months, has CollectGrossMonths add the amounts in the chosen currency, stores
 * the result in months_ and redraws the grid from it. Changes of employer, employee, months or
 * currency lead back to it, and printing calls it again through a callback before the template
 * fields are filled. The grid and the certificate both work from months_ and each adds up its own
 * totals.
 */
#include "payroll/reports/gross_certificate.h"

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

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/reports/employee_document.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

// The order must match kTitles in the constructor. Columns from kGcGross on hold amounts, which
// the drawing handler relies on for their alignment.
enum GrossColumn : int {
  kGcNumber = 0,
  kGcMonth,
  kGcGross,
  kGcIncapacity,
  kGcSocial,
  kGcCompensations,
  kGcColumns,
};

// Accruals with exactly these codes go into the compensations column. The test is independent of
// IsSocialPayment, so a code that met both would be added to both columns.
constexpr std::array<std::uint16_t, 8> kCompensationKinds = {10158, 10160, 10165, 10170,
                                                             10175, 10180, 12055, 12057};

// Converts when the currency of the month differs from the wanted one. An amount of December 2025
// (leva) wanted in euro goes through LevToEuro, one of January 2026 wanted in euro is returned
// unchanged.
double InCurrency(double amount, bool euroMonth, bool euro) {
  if (euroMonth == euro) return amount;
  return euro ? LevToEuro(amount) : EuroToLev(amount);
}

// The year is that of the month being collected, not the current one. Up to 2016 two fixed codes
// decide; from 2017 the fund type of the payment kind does, and a code without a payment kind does
// not count. Generated kinds are ruled out for every year.
bool IsSocialPayment(std::uint32_t code, int year) {
  if (IsGeneratedPaymentKind(code)) return false;
  if (year <= 2016) return code == 10185 || code == 10415;
  const std::optional<PaymentKind> kind = GetPaymentKind(code);
  return kind && kind->fundType == 2;
}

// Anything smaller than a cent in size shows as a dash: 0.004 gives "-", while -0.5 gives "-0.50".
std::string GrossAmountText(double amount) {
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string("-");
}

}  // namespace

// Adds to the amounts already in months and does not clear them, so a second call for a linked
// record sums both records. The caller sets month and year in each entry beforehand.
void CollectGrossMonths(std::uint32_t employee, std::vector<GrossMonth>& months, bool euro) {
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();
  for (GrossMonth& m : months) {
    const bool euroMonth = IsEuroPeriod(m.month, m.year);
    PayrollRecord payslip;
    MonthBaseSums sums;
    bool haveSums = false;
    // The engine's current month is worked out from the live payslip and staff tables; other
    // months come from stored sums and payslips.
    if (m.month == currentMonth && m.year == currentYear) {
      RecordBuffer record{};
      // Without a payslip in the current month the entry keeps the amounts it came with.
      if (!TableReadRecord(kTablePayslips, employee, record)) continue;
      UnpackPayroll(payslip, record);
      RecordBuffer staff{};
      const bool haveStaff = TableReadRecord(kTableStaff, employee, staff);
      BuildMonthBaseSums(m.month, m.year, &payslip,
                         haveStaff ? ConstRecordSpan(staff) : ConstRecordSpan(), sums, false);
      haveSums = true;
    } else {
      // The sums and the payslip are looked up separately, so gross and benefit can be added even
      // when no payslip is found. A corrected payslip takes precedence over the archived one; if
      // neither can be read, an empty record leaves no accruals to add.
      haveSums = GetBaseSums(employee, m.month, m.year, sums);
      if (!ReadCorrectedPayroll(employee, m.month, m.year, payslip) &&
          !ReadArchivedPayroll(employee, m.month, m.year, payslip))
        payslip = PayrollRecord{};
    }
    if (haveSums) {
      m.gross += InCurrency(sums.grossRemuneration, euroMonth, euro);
      m.incapacity += InCurrency(sums.benefit, euroMonth, euro);
    }
    // The count comes from the record, so it is capped at the capacity of the arrays before it is
    // used as an index.
    for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i) {
      const std::uint16_t code = payslip.accrualCodes[std::size_t(i)];
      const double amount = InCurrency(payslip.accrualAmounts[std::size_t(i)], euroMonth, euro);
      if (IsSocialPayment(code, m.year)) m.social += amount;
      if (std::find(kCompensationKinds.begin(), kCompensationKinds.end(), code) !=
          kCompensationKinds.end())
        m.compensations += amount;
    }
  }
}

// Names are matched by prefix, and each of the five month prefixes has its own counter: the first
// "БТВ_СУМА" field asked for gets the first month, the second the next. Fields past the last month
// come out empty. The counters run on from call to call, so the template's fields must be asked
// for in their order.
TemplateFieldFill GrossCertificateFields::Fill(std::string_view name) {
  static const std::array<std::string_view, 5> kMonthNames = {
      "МЕСЕЦ"_cp, "БТВ_СУМА"_cp, "ВН_СУМА"_cp, "СБ_СУМА"_cp, "ОБ_СУМА"_cp};
  const auto amount = [](double value) { return StrPrintf("%.2f", value); };
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (!name.starts_with(kMonthNames[i])) continue;
    const int n = counters_[i]++;
    const std::string mask = i == 0 ? std::string(kMonthNames[0]) : std::string();
    if (n >= int(months_.size())) return {std::string(), mask};
    const GrossMonth& m = months_[std::size_t(n)];
    switch (i) {
      case 0:
        return {MonthYearText(m.month, m.year), mask};
      case 1:
        return {amount(m.gross), {}};
      case 2:
        return {amount(m.incapacity), {}};
      case 3:
        return {amount(m.social), {}};
      default:
        return {amount(m.compensations), {}};
    }
  }
  // Totals are summed afresh from months_ and do not advance a counter, so they may be asked for
  // repeatedly. A zero prints as "0.00" here, where the grid shows a dash.
  static const std::array<std::pair<std::string_view, double GrossMonth::*>, 4> kTotals = {{
      {"БТВ_ОБЩО"_cp, &GrossMonth::gross},
      {"ВН_ОБЩО"_cp, &GrossMonth::incapacity},
      {"СБ_ОБЩО"_cp, &GrossMonth::social},
      {"ОБ_ОБЩО"_cp, &GrossMonth::compensations},
  }};
  for (const auto& [key, field] : kTotals) {
    if (!name.starts_with(key)) continue;
    double total = 0;
    for (const GrossMonth& m : months_) total += m.*field;
    return {amount(total), {}};
  }
  // Other names are left to the general employee fields.
  return {FormatTemplateField(name, employee_), {}};
}

// The flag must agree with the currency of the collected amounts. BtnPrintClick passes the state
// of ChkCurrency, the same box from which BtnCreateClick derives the currency.
std::string GrossCertificateTemplate(bool leva) {
  return leva ? "Bruto_lv.rtf" : "Bruto.rtf";
}

// ---- the window ---------------------------------------------------------------------------

TFEmplBruto::TFEmplBruto(QWidget* owner, std::uint32_t employee, std::uint32_t employer)
    : FormBase(owner, "FEmplBruto", " Справка за брутното възнаграждение на служител"_cp),
      employee_(employee) {
  auto* grid = new QGridLayout;
  const EmployeeDocumentControls controls =
      MakeEmployeeDocumentControls(this, grid, "CBSortOrder", "CBStaff", employer);
  CmbEmployer = controls.employer;
  CBSortOrder = controls.sortOrder;
  CBStaff = controls.staff;
  LblEnployeeName = controls.name;
  ChkCurrency = controls.currency;
  CurrencyPanel = controls.currencyPanel;
  ChkListMonths = MakeControl<QListWidget>(this, "ChkListMonths");
  ChkListMonths->setMinimumHeight(120);
  ChkUniteRecords = MakeControl<QCheckBox>(this, "ChkUniteRecords", " Обединяване на записи"_cp);
  grid->addWidget(ChkListMonths, 0, 4, 6, 1);
  grid->addWidget(ChkUniteRecords, 4, 1);
  grid->addWidget(ChkCurrency, 5, 1);
  grid->addWidget(CurrencyPanel, 5, 2);

  StringGrid_ = MakeCertificateGrid(this, "StringGrid", kGcColumns);

  auto* BtnCreate = MakeControl<QPushButton>(this, "BtnCreate", "Изчисляване"_cp);
  // The button stays hidden because each change of a choice recalculates by itself.
  BtnCreate->setVisible(false);
  QPushButton* BtnPrint = nullptr;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(StringGrid_, 1);
  layout->addLayout(MakePrintCloseRow(this, "Печат"_cp, BtnPrint));
  resize(std::max(sizeHint().width(), 700), 560);

  static const char* const kTitles[kGcColumns] = {"",      "Месец, година", "Бруто",
                                                  "Болн.", "СБКО",          "Обезщ."};
  for (int col = 0; col < kGcColumns; ++col)
    StringGrid_->SetCell(col, 0, cp1251::FromUtf8(kTitles[col]));
  StringGrid_->SetColWidth(0, 30);
  StringGrid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    if (row >= StringGrid_->FixedRows() && col >= kGcGross)
      AlignGridText(1, *StringGrid_, col, row, rect, state);
  };

  const int month = GetEngineMonth(), year = GetEngineYear();
  FillCertificateMonthList(ChkListMonths, month, year, 2000);
  // The month before the current one decides the starting currency. With January 2026 current,
  // that is December 2025, so the box is ticked and leva are shown; a month later it starts in
  // euro.
  int before = month, beforeYear = year;
  PrevMonth(before, beforeYear);
  ChkCurrency->setChecked(!IsEuroPeriod(before, beforeYear));

  const std::uint32_t given = employee_;
  FillStaff();
  SelectItemObjectOrFirst(CBStaff, given);
  // Read back from the list, since the employee asked for may not be in it and another may have
  // been selected instead.
  employee_ = std::uint32_t(ComboSelectedObject(CBStaff));
  LblEnployeeName->setText(CBStaff->currentIndex() >= 0 ? CBStaff->currentText() : QString());
  if (CmbEmployer->count() == 1 && CmbEmployer->currentIndex() == 0) CBSortOrder->setFocus();
  BtnCreateClick();  // what the form shows first

  // Connected after the first fill because itemChanged also fires when code changes an item. The
  // activated and clicked signals answer to the user alone, so the handlers can set the combo's
  // index without being called again.
  connect(CmbEmployer, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  connect(ChkListMonths, &QListWidget::itemChanged, this, [this] { CmbEmployerChange(); });
  connect(ChkUniteRecords, &QCheckBox::clicked, this, [this] { CmbEmployerChange(); });
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });
  connect(CBStaff, &QComboBox::activated, this, [this] { CBStaffChange(); });
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { BtnCreateClick(); });
  connect(BtnCreate, &QPushButton::clicked, this, [this] { BtnCreateClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
}

// Who is listed depends on the employer, the span of the ticked months and the uniting of records.
// Callers must select the employee again afterwards, as the constructor and CmbEmployerChange do.
void TFEmplBruto::FillStaff() {
  int firstMonth = 0, firstYear = 0, lastMonth = 0, lastYear = 0;
  (void)CheckedMonthRange(ChkListMonths, 2000, firstMonth, firstYear, lastMonth, lastYear);
  const QFontMetrics metrics(font());
  FillEmployeeComboWithLeavers(CBStaff, &metrics, int(ComboSelectedObject(CBSortOrder)),
                               std::uint32_t(ComboSelectedObject(CmbEmployer)), firstMonth,
                               firstYear, lastMonth, lastYear, GetEngineMonth(), GetEngineYear(),
                               ChkUniteRecords->isChecked());
}

// Keeps the chosen employee if the refilled list still holds him, else takes the first one, or 0
// when the list is empty. Each path recalculates once, the middle one through CBStaffChange.
void TFEmplBruto::CmbEmployerChange() {
  FillStaff();
  if (CBStaff->count() == 0) {
    employee_ = 0;
    LblEnployeeName->clear();
    BtnCreateClick();
    return;
  }
  const int index = FindItemObject(CBStaff, employee_);
  if (index < 0) {
    CBStaff->setCurrentIndex(0);
    CBStaffChange();
    return;
  }
  CBStaff->setCurrentIndex(index);
  BtnCreateClick();
}

// Affects the names in the list alone; the employee and his amounts are not collected again.
void TFEmplBruto::CBSortOrderChange() {
  const QFontMetrics metrics(font());
  RefreshEmployeeComboNames(CBStaff, &metrics, int(ComboSelectedObject(CBSortOrder)));
}

void TFEmplBruto::CBStaffChange() {
  if (CBStaff->currentIndex() < 0) return;
  employee_ = std::uint32_t(ComboSelectedObject(CBStaff));
  LblEnployeeName->setText(CBStaff->currentText());
  BtnCreateClick();
}

// Returns false when waiting for the payslips does not succeed, leaving months_ and the grid as
// they were. Printing uses the result through its callback. At most kMaxGrossMonths ticked months
// are taken, in list order.
bool TFEmplBruto::BtnCreateClick() {
  if (!AwaitPayslips(this)) return false;
  std::vector<GrossMonth> months;
  for (int i = 0; i < ChkListMonths->count() && int(months.size()) < kMaxGrossMonths; ++i) {
    GrossMonth m;
    if (ChkListMonths->item(i)->checkState() == Qt::Checked &&
        CertificateListMonth(ChkListMonths, i, 2000, m.month, m.year))
      months.push_back(m);
  }
  if (months.empty()) return true;
  const bool euro = !ChkCurrency->isChecked();
  CollectGrossMonths(employee_, months, euro);
  // The linked record's amounts are added onto the same months: 1000.00 and 200.00 gross give one
  // row of 1200.00. A record of contract kind "2" does not draw in its partner, and a link of 0
  // means there is none.
  if (ChkUniteRecords->isChecked() && employee_ != 0) {
    RecordBuffer staff{};
    if (TableReadRecord(kTableStaff, employee_, staff) &&
        GetFieldText(staff, kStaffFieldContractKind) != "2") {
      const auto linked = std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
      if (linked != 0) CollectGrossMonths(linked, months, euro);
    }
  }
  months_ = std::move(months);
  ShowCurrencyCaption(CurrencyPanel, euro);
  FillGrid();
  return true;
}

// Month n goes to row n, under the title row. A total row follows from two months on: three months
// fill rows 1 to 3 and the total row 4, while a single month has none. The total adds the stored
// amounts, not their rounded texts.
void TFEmplBruto::FillGrid() {
  StringGrid& grid = *StringGrid_;
  const int count = int(months_.size());
  ResetCertificateGrid(grid, count);
  GrossMonth total;
  const auto write = [&grid](int row, const GrossMonth& m) {
    grid.SetCell(kGcGross, row, GrossAmountText(m.gross));
    grid.SetCell(kGcIncapacity, row, GrossAmountText(m.incapacity));
    grid.SetCell(kGcSocial, row, GrossAmountText(m.social));
    grid.SetCell(kGcCompensations, row, GrossAmountText(m.compensations));
  };
  for (int n = 0; n < count; ++n) {
    const GrossMonth& m = months_[std::size_t(n)];
    grid.SetCell(kGcNumber, n + 1, StrPrintf("%d", n + 1));
    grid.SetCell(kGcMonth, n + 1, MonthYearText(m.month, m.year));
    write(n + 1, m);
    total.gross += m.gross;
    total.incapacity += m.incapacity;
    total.social += m.social;
    total.compensations += m.compensations;
  }
  if (count >= 2) write(count + 1, total);
  AutoSizeGridColumns(grid);
  grid.SetRow(1);
  grid.viewport()->update();
}

void TFEmplBruto::BtnPrintClick() {
  // CmbEmployerChange sets the employee to 0 when the list is empty, so there is nobody to print
  // for.
  if (employee_ == 0) return;
  // The months are collected again from what the files hold once the last
  // dialog is answered: another program may have closed or corrected one
  // since they were shown.
  GrossCertificateFields fields(months_, employee_);
  (void)PrintEmployeeDocument(this, GrossCertificateTemplate(ChkCurrency->isChecked()),
                              StrPrintf("B%u.rtf", employee_), employee_,
                              [this] { return BtnCreateClick(); },
                              [&fields](std::string_view name) -> std::optional<TemplateFieldFill> {
                                return fields.Fill(name);
                              });
}

void ShowGrossPayCertificate(QWidget* owner, std::uint32_t employee, std::uint32_t employer) {
  TFEmplBruto form(owner, employee, employer);
  form.ShowModal();
}
