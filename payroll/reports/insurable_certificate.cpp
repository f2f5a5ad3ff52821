/*
 * Collects working days, insured days and insurable income month by month for one employee, shows
 * them in a window and hands them to a document template. For each month a mask of day flags is
 * narrowed from the company calendar to the employment days, then to the insured days, and
 * counted; the income comes from that month's declaration record. The window keeps the last result
 * in data_, which both the grid and the template fields read. Handlers that change the staff list
 * or the period therefore refill the list, settle employee_ and then collect again, in that order.
 * Printing collects once more through the same method.
 */
#include "payroll/reports/insurable_certificate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "payroll/declarations/declaration_records.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "payroll/reports/employee_document.h"
#include "payroll/reports/income_statement.h"
#include "payroll/reports/report_grid.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

// The order is the order of the grid's columns and of kTitles in FormCreate. The drawing handler
// treats every column from kIiEmploymentDays on as a number, so text columns must stay before it;
// kIiColumns is the count and must stay last.
enum InsurableColumn : int {
  kIiNumber = 0,
  kIiMonth,
  kIiEmploymentDays,
  kIiInsuredDays,
  kIiUninsuredDays,
  kIiIncome,
  kIiColumns,
};

// Zero and negative counts give empty text. The difference of employment and insured days can be
// negative with united records, because only the insured days take in the linked record: 15
// employment days and 20 insured ones give -5 and a blank.
std::string PositiveDays(int days) {
  return days > 0 ? StrPrintf("%d", days) : std::string();
}

// The unrounded amount is tested, so 0.009 gives empty text although it would print as 0.01. The
// absolute value lets a negative amount of a cent or more through with its sign.
std::string IncomeText(double amount) {
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string();
}

// Counts over the whole mask, so flags past the end of a short month must already be 0;
// EmploymentDayMask sees to that.
int CountSet(const DayFlags& mask) {
  return int(std::count_if(mask.begin(), mask.end(), [](std::uint8_t f) { return f != 0; }));
}

// The month's income of the employee's declaration-1 record in the
// certificate's currency.
double MonthIncome(std::uint32_t employee, int month, int year, int currency) {
  Declaration1Record record;
  // Only the engine's current month goes through the call that may build the record; other months
  // are read as they are stored.
  if (month == GetEngineMonth() && year == GetEngineYear())
    GetOrBuildDeclarationRecord(employee, month, year, record);
  else
    GetDeclarationRecord(employee, month, year, record);
  double income = DeclarationAmount(record, decl::kInsurableIncome);
  // The month alone decides the currency its stored amount is in. The two conditions exclude each
  // other, so an amount is converted at most once: 1955.83 leva of November 2025 asked for in euro
  // becomes 1000.00, and asked for in leva stays as it is.
  const bool euroMonth = IsEuroPeriod(month, year);
  if (currency == 1 && euroMonth) income = EuroToLev(income);
  if (currency == 2 && !euroMonth) income = LevToEuro(income);
  // Cuts the amount to float precision, about seven significant digits, before it is added up:
  // 1234.56 becomes roughly 1234.56006. Sums can thus differ from exact ones far below a cent.
  return double(float(income));
}

// Returns 0 both when the staff record can't be read and when its link field is 0;
// CollectInsurableMonths takes 0 as having nothing to unite.
std::uint32_t LinkedRecord(std::uint32_t employee) {
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, employee, staff)) return 0;
  return std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
}

}  // namespace

// Sets every flag once from the company calendar and from then on only clears, so the hiring,
// leaving and own-calendar steps can't bring back a day another step removed. If the staff record
// can't be read, the two date steps are skipped.
void EmploymentDayMask(std::uint32_t employee, int month, int year, DayFlags& mask) {
  DayFlags off{};
  GetMonthDaysOff(month, year, off);
  const int length = DaysInMonth(month, year);
  // All 31 flags are written, so the caller's earlier contents don't matter, and days past the
  // month's end become 0.
  for (int d = 0; d < 31; ++d) mask[std::size_t(d)] = d < length && off[std::size_t(d)] == 0;
  RecordBuffer staff{};
  const bool haveStaff = TableReadRecord(kTableStaff, employee, staff);
  int day = 0, m = 0, y = 0;
  if (haveStaff && ReadDateField(staff, kStaffFieldHireDate, day, m, y)) {
    // The month's last day is compared with the hiring date: hired on 01.12.2025, November ends
    // before it and loses all its days. The hiring day itself counts, so hiring on 10.11 clears
    // only 1 to 9.
    if (CompareDates(length, month, year, day, m, y) < 0) mask.fill(0);
    if (m == month && y == year)
      for (int d = 1; d < day; ++d) mask[std::size_t(d - 1)] = 0;
  }
  if (haveStaff && ReadDateField(staff, kStaffFieldLeaveDate, day, m, y)) {
    // The leaving day is no longer a day of employment. Leaving on 01.11 or earlier empties
    // November, while leaving on 20.11 keeps 1 to 19.
    if (CompareDates(day, m, y, 1, month, year) <= 0) mask.fill(0);
    if (m == month && y == year)
      for (int d = day; d <= 31; ++d) mask[std::size_t(d - 1)] = 0;
  }
  MonthCalendar own{};
  (void)GetStaffMonthCalendar(employee, month, year, own, false);
  // The call's result is dropped, so only own.days decides here: a zero clears the day, and a
  // nonzero value can't restore one cleared above.
  for (int d = 0; d < 31; ++d)
    if (own.days[std::size_t(d)] == 0) mask[std::size_t(d)] = 0;
}

void InsuredDayMask(std::uint32_t employee, int month, int year, DayFlags& mask) {
  // Starting from the employment mask makes the insured days of one record a subset of its
  // employment days, so their difference can't be negative until a second record is united.
  EmploymentDayMask(employee, month, year, mask);
  std::array<AbsenceItem, 96> absences{};
  const int count = GetMonthAbsences(employee, month, year, absences);
  for (int i = 0; i < count; ++i) {
    const AbsenceItem& absence = absences[std::size_t(i)];
    const std::optional<PaymentKind> kind = GetPaymentKind(std::uint32_t(absence.Kind()));
    // An absence leaves its days insured when its kind isn't in the catalogue or has a category
    // from 1 to 6. Category 3 changes nothing; 0 or 7 goes on to clear the days.
    if (!kind || (kind->dayCategory >= 1 && kind->dayCategory <= 6)) continue;
    const CalendarDate first = absence.First(), last = absence.Last();
    // Walks the days of the month, not those of the absence, which clips absences crossing a
    // month's end: one from 28.10 to 05.11 clears 1 to 5 in November. Overlapping absences merely
    // clear a flag twice.
    for (int d = 1; d <= DaysInMonth(month, year); ++d)
      if (CompareDates(d, month, year, first.day, first.month, first.year) >= 0 &&
          CompareDates(d, month, year, last.day, last.month, last.year) <= 0)
        mask[std::size_t(d - 1)] = 0;
  }
}

InsurableMonths CollectInsurableMonths(std::uint32_t employee, int firstMonth, int firstYear,
                                       int lastMonth, int lastYear, bool unite, int currency) {
  InsurableMonths data;
  // An impossible month gives an empty result, which callers see as zero months and zero totals.
  if (!IsValidDate(1, firstMonth, firstYear) || !IsValidDate(1, lastMonth, lastYear)) return data;
  // Both ends are compared as the first of their month, so the last month is included and a first
  // month after the last gives no pass at all. A period from January 2024 to June 2026 stops after
  // December 2025, the 24th month.
  for (int month = firstMonth, year = firstYear;
       CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0 &&
       data.months.size() < std::size_t(kMaxInsurableMonths);
       NextMonth(month, year)) {
    InsurableMonth m;
    m.month = month;
    m.year = year;
    DayFlags mask{};
    EmploymentDayMask(employee, month, year, mask);
    // The employment days must be counted before the next call, which overwrites the same mask.
    m.employmentDays = CountSet(mask);
    InsuredDayMask(employee, month, year, mask);
    m.insuredDays = CountSet(mask);
    m.income = MonthIncome(employee, month, year, currency);
    data.employmentDays += m.employmentDays;
    data.insuredDays += m.insuredDays;
    data.income += m.income;
    data.months.push_back(m);
  }
  const std::uint32_t linked = unite ? LinkedRecord(employee) : 0;
  if (linked == 0) return data;
  // Insured days and income are summed anew from the united months. The employment days keep their
  // total, as they stay those of the employee's own record.
  data.insuredDays = 0;
  data.income = 0;
  for (InsurableMonth& m : data.months) {
    // The first pass kept only counts, and counts can't show which days coincide, so both masks
    // are built again. Own days from the 10th on and linked days up to the 9th together give the
    // whole month.
    DayFlags own{}, other{};
    InsuredDayMask(employee, m.month, m.year, own);
    InsuredDayMask(linked, m.month, m.year, other);
    for (std::size_t d = 0; d < own.size(); ++d) own[d] = own[d] != 0 || other[d] != 0;
    m.insuredDays = CountSet(own);
    m.income += MonthIncome(linked, m.month, m.year, currency);
    // The month's maximum is in that month's own currency.
    double maximum = GetMaxInsurableIncome(m.month, m.year);
    const bool euroMonth = IsEuroPeriod(m.month, m.year);
    if (currency == 1 && euroMonth) maximum = EuroToLev(maximum);
    if (currency == 2 && !euroMonth) maximum = LevToEuro(maximum);
    // The cap applies to the sum of both records, after conversion to the same currency. A maximum
    // of 0.01 or less sets no cap, and without a linked record the income is never capped here.
    if (maximum > 0.01 && m.income > maximum) m.income = maximum;
    data.insuredDays += m.insuredDays;
    data.income += m.income;
  }
  return data;
}

TemplateFieldFill InsurableCertificateFields::Fill(std::string_view name) {
  // The position in this list is also the index into counters_ and the case number in the switch
  // below, so the three must change together.
  static const std::array<std::string_view, 5> kMonthNames = {"МЕСЕЦ"_cp, "ДНИ1"_cp, "ДНИ2"_cp,
                                                              "ДНИ3"_cp, "ДОХОД"_cp};
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (!name.starts_with(kMonthNames[i])) continue;
    // Each name has its own counter, so the third ДНИ1 can be filled before the first ДОХОД. The
    // counters never go back, which makes one object good for a single pass through one document.
    const int n = counters_[i]++;
    // A template with more rows than months gets empty text for the rest; МЕСЕЦ still returns its
    // mask along with it.
    if (n >= int(data_.months.size()))
      return {std::string(), i == 0 ? std::string("МЕСЕЦ"_cp) : ""};
    const InsurableMonth& m = data_.months[std::size_t(n)];
    switch (i) {
      case 0:
        return {MonthYearText(m.month, m.year), std::string("МЕСЕЦ"_cp)};
      case 1:
        return {PositiveDays(m.employmentDays), {}};
      case 2:
        return {PositiveDays(m.insuredDays), {}};
      case 3:
        return {PositiveDays(m.employmentDays - m.insuredDays), {}};
      default:
        return {IncomeText(m.income), {}};
    }
  }
  if (name.starts_with("ОБЩО1"_cp.view())) return {PositiveDays(data_.employmentDays), {}};
  if (name.starts_with("ОБЩО2"_cp.view())) return {PositiveDays(data_.insuredDays), {}};
  if (name.starts_with("ОБЩО3"_cp.view()))
    return {PositiveDays(data_.employmentDays - data_.insuredDays), {}};
  if (name.starts_with("ОБЩО4"_cp.view())) return {IncomeText(data_.income), {}};
  if (name.starts_with("СМОД"_cp.view())) {
    // Without months there is nothing to divide by, so the average stays empty.
    if (data_.months.empty()) return {};
    const std::string text = StrPrintf("%.2f", data_.income / double(data_.months.size()));
    // The rounded text is tested here, unlike in IncomeText: an average of 0.006 prints as 0.01,
    // while 0.004 rounds to 0.00 and is left blank. Months without income count in the divisor, so
    // 1000, 0 and 500 average 500.00.
    return {std::strtod(text.c_str(), nullptr) < 0.01 ? std::string() : text, {}};
  }
  return {FormatTemplateField(name, employee_), {}};
}

std::string InsurableCertificateTemplate(bool leva) {
  return leva ? "SD_lv.rtf" : "SD.rtf";
}

// ---- the window ---------------------------------------------------------------------------

TFEmplInsInc::TFEmplInsInc(QWidget* owner, std::uint32_t employee, std::uint32_t employer)
    : FormBase(owner, "FEmplInsInc", " Справка за осигурителния доход на служител"_cp),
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
  CmbFromMonth = MakeControl<QComboBox>(this, "CmbFromMonth");
  CmbToMonth = MakeControl<QComboBox>(this, "CmbToMonth");
  ChkUniteRecords = MakeControl<QCheckBox>(this, "ChkUniteRecords", " Обединяване на записи"_cp);
  grid->addWidget(MakeControl<QLabel>(this, "LblFrom", "От месец"_cp), 4, 0);
  grid->addWidget(CmbFromMonth, 4, 1);
  grid->addWidget(MakeControl<QLabel>(this, "LblTo", "До месец"_cp), 4, 2);
  grid->addWidget(CmbToMonth, 4, 3);
  grid->addWidget(ChkUniteRecords, 5, 1);
  grid->addWidget(ChkCurrency, 6, 1);
  grid->addWidget(CurrencyPanel, 6, 2);

  StringGrid_ = MakeCertificateGrid(this, "StringGrid", kIiColumns);

  QPushButton* BtnPrint = nullptr;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(StringGrid_, 1);
  layout->addLayout(MakePrintCloseRow(this, "Печат"_cp, BtnPrint));
  resize(std::max(sizeHint().width(), 560), 520);

  StringGrid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    if (row >= StringGrid_->FixedRows() && col >= kIiEmploymentDays)
      AlignGridText(1, *StringGrid_, col, row, rect, state);
  };
  // Needs all controls and the grid above, as it fills them and collects the first months.
  FormCreate();

  // These controls, like ChkUniteRecords below, are inputs of FillStaff, so they share the handler
  // that refills the staff list. Qt emits activated and clicked for user actions only, so code
  // that sets an index or a check mark must call the handler itself.
  for (QComboBox* combo : {CmbEmployer, CmbFromMonth, CmbToMonth})
    connect(combo, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  connect(ChkUniteRecords, &QCheckBox::clicked, this, [this] { CmbEmployerChange(); });
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });
  connect(CBStaff, &QComboBox::activated, this, [this] { CBStaffChange(); });
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { ChkCurrencyClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
}

void TFEmplInsInc::FormCreate() {
  static const char* const kTitles[kIiColumns] = {"",        "Месец, година", "Раб. дни",
                                                  "В осиг.", "Без осиг.",     "ОД"};
  for (int col = 0; col < kIiColumns; ++col)
    StringGrid_->SetCell(col, 0, cp1251::FromUtf8(kTitles[col]));
  StringGrid_->SetColWidth(0, 30);
  const int month = GetEngineMonth(), year = GetEngineYear();
  FillMonthCombo(CmbFromMonth, 1, year - 1, month, year);
  FillMonthCombo(CmbToMonth, 1, year - 1, month, year);
  // Starts the period twelve months back, the current one included. In December 2025 the list
  // holds 24 months and index 12 is January 2025; in January 2026 it holds 13 and index 1 is
  // February 2025.
  CmbFromMonth->setCurrentIndex(std::max(0, CmbFromMonth->count() - 12));
  CmbToMonth->setCurrentIndex(CmbToMonth->count() - 1);
  ChkCurrency->setChecked(!IsEuroPeriod(month, year));
  ShowCurrencyCaption(CurrencyPanel, !ChkCurrency->isChecked());

  const std::uint32_t given = employee_;
  FillStaff();
  SelectItemObjectOrFirst(CBStaff, given);
  // Read back from the list, because the given employee may not be in it for this period and
  // another may have been selected instead.
  employee_ = std::uint32_t(ComboSelectedObject(CBStaff));
  LblEnployeeName->setText(CBStaff->currentIndex() >= 0 ? CBStaff->currentText() : QString());
  if (CmbEmployer->count() == 1 && CmbEmployer->currentIndex() == 0) CmbFromMonth->setFocus();
  BtnCreateClick();  // what the form shows first
}

// If the first month can't be read, the last one isn't tried and keeps the caller's value; that is
// why callers start all four at 0.
bool TFEmplInsInc::Period(int& firstMonth, int& firstYear, int& lastMonth, int& lastYear) const {
  return GetComboMonth(CmbFromMonth, firstMonth, firstYear) &&
         GetComboMonth(CmbToMonth, lastMonth, lastYear);
}

void TFEmplInsInc::FillStaff() {
  int firstMonth = 0, firstYear = 0, lastMonth = 0, lastYear = 0;
  (void)Period(firstMonth, firstYear, lastMonth, lastYear);
  const QFontMetrics metrics(CBStaff->font());
  FillStaffComboForPeriod(CBStaff, &metrics, int(ComboSelectedObject(CBSortOrder)),
                          std::uint32_t(ComboSelectedObject(CmbEmployer)), firstMonth, firstYear,
                          lastMonth, lastYear, GetEngineMonth(), GetEngineYear(),
                          ChkUniteRecords->isChecked());
}

void TFEmplInsInc::CmbEmployerChange() {
  FillStaff();
  if (CBStaff->count() == 0) {
    // Zero marks that nobody is selected, and BtnPrintClick then does nothing.
    employee_ = 0;
    LblEnployeeName->clear();
    ClearGridCells(*StringGrid_);
    return;
  }
  // Keeps the current employee if the refilled list still has him; otherwise the first entry takes
  // over through CBStaffChange, since setCurrentIndex doesn't trigger that handler.
  const int index = FindItemObject(CBStaff, employee_);
  if (index >= 0) {
    CBStaff->setCurrentIndex(index);
    BtnCreateClick();
    return;
  }
  CBStaff->setCurrentIndex(0);
  CBStaffChange();
}

// The order has no part in the months, so nothing is collected again.
void TFEmplInsInc::CBSortOrderChange() {
  FillStaff();
  if (CBStaff->currentIndex() < 0) ClearGridCells(*StringGrid_);
}

void TFEmplInsInc::CBStaffChange() {
  if (CBStaff->currentIndex() < 0) return;
  employee_ = std::uint32_t(ComboSelectedObject(CBStaff));
  LblEnployeeName->setText(CBStaff->currentText());
  BtnCreateClick();
}

void TFEmplInsInc::ChkCurrencyClick() {
  // Amounts are converted month by month while they are collected, so a change of currency needs a
  // new collection and not just a redraw.
  CBStaffChange();
}

bool TFEmplInsInc::BtnCreateClick() {
  if (!AwaitPayslips(this)) return false;
  int firstMonth = 0, firstYear = 0, lastMonth = 0, lastYear = 0;
  // An unreadable or reversed period leaves data_ and the grid as they were and still returns
  // true; false is kept for a wait the user gave up.
  if (!Period(firstMonth, firstYear, lastMonth, lastYear) ||
      CompareDates(1, firstMonth, firstYear, 1, lastMonth, lastYear) > 0)
    return true;
  const bool leva = ChkCurrency->isChecked();
  ShowCurrencyCaption(CurrencyPanel, !leva);
  data_ = CollectInsurableMonths(employee_, firstMonth, firstYear, lastMonth, lastYear,
                                 ChkUniteRecords->isChecked(), leva ? 1 : 2);
  FillGrid();
  return true;
}

void TFEmplInsInc::FillGrid() {
  StringGrid& grid = *StringGrid_;
  const int months = int(data_.months.size());
  ResetCertificateGrid(grid, months);
  const auto write = [&grid](int row, int employment, int insured, double income) {
    grid.SetCell(kIiEmploymentDays, row, PositiveDays(employment));
    grid.SetCell(kIiInsuredDays, row, PositiveDays(insured));
    grid.SetCell(kIiUninsuredDays, row, PositiveDays(employment - insured));
    grid.SetCell(kIiIncome, row, IncomeText(income));
  };
  for (int n = 0; n < months; ++n) {
    const InsurableMonth& m = data_.months[std::size_t(n)];
    grid.SetCell(kIiNumber, n + 1, StrPrintf("%d", n + 1));
    grid.SetCell(kIiMonth, n + 1, MonthYearText(m.month, m.year));
    write(n + 1, m.employmentDays, m.insuredDays, m.income);
  }
  // A single month would only be repeated by a totals row, so totals begin at two months. With
  // twelve months they stand in row 13, after the titles in row 0 and the months in rows 1 to 12.
  if (months >= 2) write(months + 1, data_.employmentDays, data_.insuredDays, data_.income);
  AutoSizeGridColumns(grid);
  grid.SetRow(1);
  grid.viewport()->update();
}

void TFEmplInsInc::BtnPrintClick() {
  if (employee_ == 0) return;
  // The months are collected again from what the files hold once the last
  // dialog is answered: another program may have closed or corrected one
  // since they were shown.
  InsurableCertificateFields fields(data_, employee_);
  (void)PrintEmployeeDocument(this, InsurableCertificateTemplate(ChkCurrency->isChecked()),
                              StrPrintf("B%u.rtf", employee_), employee_,
                              [this] { return BtnCreateClick(); },
                              [&fields](std::string_view name) -> std::optional<TemplateFieldFill> {
                                // fields refers to data_ instead of copying it, so the months that
                                // BtnCreateClick assigns before the template is filled are the
                                // ones printed. It is created anew for each print because its
                                // counters only go forward.
                                return fields.Fill(name);
                              });
}

void ShowInsurableIncomeCertificate(QWidget* owner, std::uint32_t employee,
                                    std::uint32_t employer) {
  // The form is destroyed on return, so no pointer to it or its grid may be kept beyond this call.
  TFEmplInsInc form(owner, employee, employer);
  form.ShowModal();
}
