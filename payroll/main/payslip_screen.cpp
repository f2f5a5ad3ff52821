/*
 * Shows one employee's stored payslip for the engine's current month, switches it between leva and
 * euro, and prints it. The form fills its list before the signals are connected; the first show
 * event then picks the requested employee, and later changes of list, order or currency end in
 * ShowEmployee, which reads the records again. Two flags steer the amounts: payslipEuro_ is what
 * the files hold, displayEuro_ what the user sees, and amounts are converted only while they
 * differ. Printing reads fresh records instead of using the copy on the screen.
 */
#include "payroll/main/payslip_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "payroll/engine/contributions.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/main/print/matrix_text.h"
#include "payroll/main/print/payslip_drawing.h"
#include "payroll/main/print_pages_form.h"
#include "payroll/main/print_payslips.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/settings/layout_bounds.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// The accrual codes whose quantities QuantityText gives a fixed format instead of the general one.
constexpr std::uint16_t kSeniorityCode = 10005;
constexpr std::uint16_t kHoursCode = 10125;
constexpr std::uint16_t kOvertimeCode = 10110;

std::string Money(double amount) {
  return FormatNumberByType(ValueType::CURRENCY, amount);
}

// The general case rounds by way of text: 2.5 becomes "2.500", is parsed back to 2.5 and comes out
// as "2.5", so the padding zeros go. The special codes keep theirs, as in "21.0" or "1.50".
std::string QuantityText(std::uint16_t code, double quantity) {
  if (code == kSeniorityCode || code == kHoursCode)
    return FormatNumberByType(ValueType::FLOAT1, quantity);
  if (code == kOvertimeCode) return FormatNumberByType(ValueType::CURRENCY, quantity);
  const std::string threeDecimals = FormatNumberByType(ValueType::FLOAT3, quantity);
  return FormatNumberByType(ValueType::TEXT, ParseDouble(threeDecimals).value_or(0));
}

// The amount with two decimals when it reaches the threshold, else nothing.
void ShowAmount(QLabel* label, double amount, bool byMagnitude) {
  // By magnitude a negative amount such as -5 is shown, which a net pay can be when the deductions
  // exceed the accruals; otherwise a negative amount leaves the label empty, as zero does.
  const bool shown = byMagnitude ? std::fabs(amount) > 0.01 : amount >= 0.01;
  SetCaption(label, shown ? Money(amount) : std::string());
}

// The buffer is cleared first so that a caller may ignore the result and still not see bytes of an
// earlier record. Id 0 means no employee and is never looked up.
bool ReadRecord(TableId table, std::uint32_t id, RecordBuffer& record) {
  record.fill(0);
  return id != 0 && TableReadRecord(table, id, record);
}

// The employee's payslip of the current month; all zero when there is none.
PayrollRecord StoredPayslip(std::uint32_t staffId) {
  PayrollRecord payslip;
  RecordBuffer record{};
  if (ReadRecord(kTablePayslips, staffId, record)) UnpackPayroll(payslip, record);
  return payslip;
}

}  // namespace

// Accrual n and deduction n share a row only by position; they are not related. With 3 accruals
// and 5 deductions there are 5 rows, and the last two have an empty left half. The grid needs its
// seven columns beforehand.
void FillPayslipGrid(StringGrid& grid, const PayrollRecord& payslip) {
  const int rows = std::max(int(payslip.accrualCount), int(payslip.deductionCount));
  SetGridRowCount(grid, rows);
  // An empty payslip still has row 1, which the loop below does not reach, so the previous
  // employee's text is wiped here.
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetCell(col, 1, "");
  for (int i = 0; i < rows; ++i) {
    const std::size_t n = std::size_t(i);
    const int row = i + 1;
    // New for each row and written out whole, so the cells left empty here overwrite what the row
    // held before.
    std::array<std::string, 7> cells;
    cells[0] = StrPrintf("%d", row);
    if (i < payslip.accrualCount) {
      const std::uint16_t code = payslip.accrualCodes[n];
      cells[1] = PaymentKindName(code);
      if (payslip.accrualQuantities[n] > 0)
        cells[2] = QuantityText(code, payslip.accrualQuantities[n]);
      // Only the amount is dropped when it is under 0.01 either way; the item keeps its row, name
      // and quantity.
      if (std::fabs(payslip.accrualAmounts[n]) >= 0.01) cells[3] = Money(payslip.accrualAmounts[n]);
    }
    if (i < payslip.deductionCount) {
      cells[4] = PaymentKindName(payslip.deductionCodes[n]);
      if (payslip.deductionQuantities[n] > 0)
        cells[5] = FormatNumberByType(ValueType::FLOAT3, payslip.deductionQuantities[n]);
      if (std::fabs(payslip.deductionAmounts[n]) >= 0.01)
        cells[6] = Money(payslip.deductionAmounts[n]);
    }
    for (int col = 0; col < 7; ++col) grid.SetCell(col, row, cells[std::size_t(col)]);
  }
  AutoSizeGridColumns(grid);
}

TFForm::TFForm(QWidget* owner, std::uint32_t staffId)
    : FormBase(owner, "FForm", " Фиш"_cp), first_(staffId) {
  setFixedSize(884, 587);
  QFont font("Tahoma");
  font.setPixelSize(12);
  setFont(font);

  auto* LSort = MakeControl<QLabel>(this, "LSort", "Подреждане по"_cp);
  CBSortOrder = MakeControl<QComboBox>(this, "CBSortOrder");
  // Each item carries its position, 0 to 2, and that position is the mode passed to
  // FillStaffNameList, so the order of the captions must not change alone.
  for (const auto& mode : {"Номер"_cp.view(), "Име"_cp.view(), "ЕГН"_cp.view()})
    AddItem(CBSortOrder, mode, CBSortOrder->count());
  CBStaff = MakeControl<QComboBox>(this, "CBStaff");
  CBStaff->setEditable(true);
  CBStaff->setFixedWidth(320);  // the names are fitted to it before the form is laid out
  CBStaff->setInsertPolicy(QComboBox::NoInsert);
  ChkCurrency = MakeControl<QCheckBox>(this, "ChkCurrency", " Покажи сумите в левове"_cp);
  CurrencyPanel = MakeControl<QLabel>(this, "CurrencyPanel");
  CurrencyPanel->setAlignment(Qt::AlignCenter);
  CurrencyPanel->setAutoFillBackground(true);
  auto* PEmployee = MakeControl<QWidget>(this, "PEmployee");
  LName = MakeControl<QLabel>(PEmployee, "LName");
  QFont nameFont("MS Sans Serif");
  nameFont.setPixelSize(13);
  nameFont.setBold(true);
  LName->setFont(nameFont);
  (new QHBoxLayout(PEmployee))->addWidget(LName);

  SGSingleTable = MakeControl<StringGrid>(this, "SGSingleTable");
  SGSingleTable->SetColCount(7);
  SGSingleTable->SetRowCount(2);
  SGSingleTable->SetFixedRows(1);
  SGSingleTable->SetFixedCols(1);
  SGSingleTable->SetDefaultRowHeight(20);
  SGSingleTable->SetRowSelect(true);
  const std::array<std::string_view, 7> titles = {"",
                                                  "Начисления"_cp.view(),
                                                  "Дни, %"_cp.view(),
                                                  "Сума"_cp.view(),
                                                  "Удръжки"_cp.view(),
                                                  "Процент"_cp.view(),
                                                  "Сума"_cp.view()};
  for (int col = 0; col < 7; ++col) SGSingleTable->SetCell(col, 0, titles[std::size_t(col)]);
  SGSingleTable->SetColWidth(0, 35);
  // Columns 2 and 5 hold quantities and 3 and 6 amounts, as FillPayslipGrid writes them; a change
  // of columns has to be made in both places.
  SGSingleTable->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    if (col == 2 || col == 5) AlignGridText(2, *SGSingleTable, col, row, rect, state);
    if (col == 3 || col == 6) AlignGridText(1, *SGSingleTable, col, row, rect, state);
  };

  auto* totals = new QGridLayout;
  // Puts the caption in col and the amount in col + 1, which is why the calls below step through
  // columns 0, 2 and 4.
  const auto amountLabel = [&](const char* name, std::string_view caption, int row, int col) {
    auto* label = MakeControl<QLabel>(this, name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(64);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    totals->addWidget(new QLabel(FromCp1251(caption), this), row, col);
    totals->addWidget(label, row, col + 1);
    return label;
  };
  LblAllPaymentsSum = amountLabel("LblAllPaymentsSum", "Общо начисления"_cp, 0, 0);
  LInsureSumm = amountLabel("LInsureSumm", "Осигурителна сума"_cp, 1, 0);
  LblExtraInsureSum = amountLabel("LblExtraInsureSum", "Осиг. сума при друг р-л"_cp, 2, 0);
  LblTaxBase = amountLabel("LblTaxBase", "Данъчна основа"_cp, 0, 2);
  LblInsureSum = amountLabel("LblInsureSum", "Лични осигурителни вноски"_cp, 1, 2);
  LblTaxReduction = amountLabel("LblTaxReduction", "Данъчни облекчения"_cp, 2, 2);
  LblTaxedSum = amountLabel("LblTaxedSum", "Облагаема сума с ДДФЛ"_cp, 0, 4);
  LblAllTaxesSum = amountLabel("LblAllTaxesSum", "Общо удръжки"_cp, 1, 4);
  LblSumToPay = amountLabel("LblSumToPay", "Сума за получаване"_cp, 2, 4);

  auto* Panel1 = MakeControl<QWidget>(this, "Panel1");
  auto* strip = new QHBoxLayout(Panel1);
  const auto stripLabel = [&](const char* name, std::string_view caption) {
    strip->addWidget(new QLabel(FromCp1251(caption), Panel1));
    auto* label = MakeControl<QLabel>(Panel1, name);
    label->setMinimumWidth(80);
    strip->addWidget(label);
    strip->addSpacing(24);
    return label;
  };
  LSalary = stripLabel("LSalary", "Основна заплата"_cp);
  LExp = stripLabel("LExp", "Трудов стаж"_cp);
  LMOD = stripLabel("LMOD", "МОД"_cp);
  strip->addStretch();
  auto* SBPrint = MakeControl<QPushButton>(this, "SBPrint", "Печат"_cp);

  auto* top = new QHBoxLayout;
  top->addWidget(LSort);
  top->addWidget(CBSortOrder);
  top->addWidget(CBStaff);
  top->addStretch();
  top->addWidget(ChkCurrency);
  top->addWidget(CurrencyPanel);
  top->addWidget(SBPrint);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(PEmployee);
  layout->addWidget(SGSingleTable, 1);
  layout->addLayout(totals);
  layout->addWidget(Panel1);

  // Creation: the currency of the month, the remembered sort mode, the list.
  ChkCurrency->setEnabled(false);
  // The flags start equal, so nothing is converted until the box is clicked. A tick means leva,
  // hence the negation here and in ChkCurrencyClick.
  payslipEuro_ = displayEuro_ = IsEuroPeriod(GetEngineMonth(), GetEngineYear());
  ChkCurrency->setChecked(!displayEuro_);
  ShowCurrencyCaption(CurrencyPanel, displayEuro_);
  // A stored mode above 2 is shown as 2, the last item. The box must be set before FillStaffList,
  // which takes the mode from it.
  shownSortMode_ = std::min<int>(CurrentSalariesConfig().payslipSortMode, 2);
  CBSortOrder->setCurrentIndex(shownSortMode_);
  FillStaffList();

  // Connected last, so that setting up the boxes above does not start ShowEmployee. The currency
  // box uses clicked, which Qt sends for the user's clicks but not for setChecked.
  connect(CBSortOrder, &QComboBox::currentIndexChanged, this, &TFForm::CBSortOrderChange);
  connect(CBStaff, &QComboBox::currentIndexChanged, this, &TFForm::CBStaffChange);
  connect(ChkCurrency, &QCheckBox::clicked, this, &TFForm::ChkCurrencyClick);
  connect(SBPrint, &QPushButton::clicked, this, &TFForm::SBPrintClick);
  // The employee shown, as the payslips are at each look.
  RefillAtLook([this] {
    // Until the first show event no employee is chosen and there is nothing to refresh.
    if (shown_ != 0) ShowEmployee(shown_);
  });
}

TFForm::~TFForm() {
  const int mode = std::max(CBSortOrder->currentIndex(), 0);
  // Compared with the mode shown, not the one stored: a stored 7 appears as 2, and if the user
  // leaves it so, the settings keep 7.
  if (mode != shownSortMode_) CurrentSalariesConfig().payslipSortMode = std::uint16_t(mode);
}

void TFForm::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // The currency box is disabled only until the first show event has run, so it also marks that
  // the employee was already picked; a later show keeps the user's choice.
  if (ChkCurrency->isEnabled()) return;
  const int index = FindItemObject(CBStaff, first_);
  CBStaff->setCurrentIndex(index >= 0 ? index : 0);
  // Called directly because the list already stands on its first item: if that is the employee
  // wanted, setCurrentIndex changes nothing and sends no signal.
  CBStaffChange();
  ChkCurrency->setEnabled(true);
}

void TFForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  FormBase::keyPressEvent(event);
}

void FillStaffNameList(QComboBox* box, int mode, int margin) {
  // Clearing and refilling would otherwise report index changes halfway through. The caller has to
  // refresh the screen itself, as CBSortOrderChange does.
  const QSignalBlocker block(box);
  box->clear();
  const QFontMetrics metrics(box->font());
  // A box no wider than the margin gives no usable width, and the names are then formatted without
  // metrics.
  const int width = box->width() - margin;
  std::vector<std::pair<std::string, std::uint32_t>> items;
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id)) {
    std::string name = FormatPersonName(mode, id, width > 0 ? &metrics : nullptr, width);
    RecordBuffer staff{};
    if (ReadRecord(kTableStaff, id, staff)) {
      // Field 2 holds the other record's RecordId as a 4-byte number.
      const auto linked = std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
      // Only the later record of a linked pair gets the mark: if 5 and 6 point to each other, 6 is
      // marked because 5 < 6, and 5 is not. It is added after the name was fitted to the width.
      if (linked != 0 && linked < id) name += " (2 з.)"_cp.view();
    }
    items.emplace_back(std::move(name), id);
  }
  // Stable, so employees with equal text stay in the order of the staff filter.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, id] : items) AddItem(box, name, id);
  box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

bool PrintOnePayslipPage(QWidget* owner, int month, int year, bool pageRange,
                         const std::function<void(QPainter&, int left, int top)>& draw) {
  const PayslipLayout layout =
      PrintedLayout(CurrentSalariesConfig().payslipLayout, CurrentPrinterSettings());
  QPrinter printer(QPrinter::HighResolution);
  SetUpPayslipPrinter(printer, CurrentPrinterSettings(), ProposedPayslipsFile(month, year));
  UsePayslipLayout();
  PrintDialogRequest request;
  request.pageRangeEnabled = pageRange;
  // A declined dialog also returns false, but without a message, so false alone does not mean an
  // error.
  if (!AskPayslipPrinter(owner, printer, request)) return false;

  QPainter painter;
  bool ok = painter.begin(&printer);
  if (ok) {
    // Each margin is converted with the resolution of its own axis, since the two may differ.
    draw(painter, MarginPixels(printer.logicalDpiX(), layout.leftMargin),
         MarginPixels(printer.logicalDpiY(), layout.topMargin));
    // The job is finished before the printer's state is asked, so errors raised while ending it
    // count too.
    ok = painter.end() && printer.printerState() != QPrinter::Error;
  }
  if (!ok) {
    if (painter.isActive()) printer.abort();
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, {}, "Грешка при Отпечатване на документа!"_cp);
  }
  return ok;
}

void TFForm::FillStaffList() {
  // With the box fixed at 320 pixels, the margin of 24 leaves 296 for a name.
  FillStaffNameList(CBStaff, std::max(CBSortOrder->currentIndex(), 0), 24);
}

void TFForm::CBSortOrderChange() {
  // The refill moves the list to its first item, so the employee is found again by id, not by
  // position, which changes with the order.
  const std::uint32_t selected = shown_;
  FillStaffList();
  SelectItemObjectOrFirst(CBStaff, selected);
  CBStaffChange();
}

void TFForm::CBStaffChange() {
  const int index = CBStaff->currentIndex();
  // No item is chosen, for instance when the filter lets nobody through; the screen stays as it
  // is.
  if (index < 0) return;
  ShowEmployee(std::uint32_t(ItemObject(CBStaff, index)));
}

void TFForm::ChkCurrencyClick() {
  if (!ChkCurrency->isEnabled()) return;
  displayEuro_ = !ChkCurrency->isChecked();
  ShowCurrencyCaption(CurrencyPanel, displayEuro_);
  // Reads the stored amounts again instead of converting the shown ones back, so repeated clicks
  // do not pile up rounding differences.
  CBStaffChange();
}

double TFForm::DisplayAmount(double amount) const {
  // Once the flags differ, the display currency alone gives the direction: euro shown means leva
  // stored.
  if (displayEuro_ == payslipEuro_) return amount;
  return displayEuro_ ? LevToEuro(amount) : EuroToLev(amount);
}

void TFForm::ShowEmployee(std::uint32_t staffId) {
  const int month = GetEngineMonth(), year = GetEngineYear();
  const bool convert = displayEuro_ != payslipEuro_;
  shown_ = staffId;
  SetCaption(LName, FormatPersonName(0, staffId, nullptr, 0));

  // Held to the end of the method, so the records and the contribution figures are read under one
  // lock.
  EngineLock lock;
  // payslip_ is converted in place, so after the next line it holds the display currency and its
  // totals go to the labels unchanged.
  payslip_ = StoredPayslip(staffId);
  if (convert) ConvertPayslipCurrency(payslip_, displayEuro_);
  FillPayslipGrid(*SGSingleTable, payslip_);

  RecordBuffer staff{};
  // The result is ignored on purpose of the cleared buffer: without a record the fields are read
  // from zero bytes.
  ReadRecord(kTableStaff, staffId, staff);
  if (convert) ConvertStaffAmountsCurrency(staff, displayEuro_);
  const double salary = ParseDouble(GetFieldText(staff, kStaffFieldSalary)).value_or(0);
  SetCaption(LSalary, salary >= 0.01 ? Money(salary) : std::string());
  SetCaption(LExp, GetFieldText(staff, kStaffFieldSpecialityService));
  // The salary was converted along with its record, while this figure comes from a calculation for
  // the month and is converted by itself.
  ShowAmount(LMOD, DisplayAmount(GetMinInsurableIncome(staff, month, year)), false);

  ShowAmount(LblAllPaymentsSum, payslip_.totalAccruals, true);
  ShowAmount(LblAllTaxesSum, payslip_.totalDeductions, true);
  ShowAmount(LblTaxedSum, payslip_.taxBase, false);
  ShowAmount(LInsureSumm, payslip_.insurableIncome, false);

  RecordBuffer salData{};
  ReadRecord(kTablePayrollData, staffId, salData);
  double other = ParseDouble(GetFieldText(salData, kSalDataFieldInsuredElsewhere)).value_or(0);
  // Converted by hand because only this one field is needed. With 1.95583 leva to the euro, 1000
  // leva become 511.29 euro.
  if (convert) other = RoundMoney(other * (displayEuro_ ? double(kEuroPerLev) : kLevaPerEuro));
  ShowAmount(LblExtraInsureSum, other, false);
  ShowAmount(LblSumToPay, payslip_.totalAccruals - payslip_.totalDeductions, true);

  ContributionCalc calc;
  InitContributionCalc(calc, staffId, month, year);
  // The sums are built from the payslip already in the display currency, so the three results are
  // shown without another conversion.
  SumContributionBases(calc, payslip_);
  ShowAmount(LblTaxBase, calc.taxableIncome, false);
  ShowAmount(LblInsureSum, calc.contributions, false);
  ShowAmount(LblTaxReduction, calc.reliefShown, false);
}

// Fails only when the employee has no staff record, which includes id 0; a missing payslip is
// returned as zeros. The lock covers just the reads, since the conversion works on copies.
bool TFForm::ReadPrintedPayslip(std::uint32_t staffId, PrintedPayslip& out) const {
  {
    EngineLock lock;
    out.payslip = StoredPayslip(staffId);
    if (!ReadRecord(kTableStaff, staffId, out.staff)) return false;
    TableReadOrNewRecord(kTablePayrollData, staffId, out.salData);
  }
  // Tells the printing code which conversion was made, so it has to change together with the three
  // converted records.
  out.kind = kCurrencyAsMonth;
  if (displayEuro_ != payslipEuro_) {
    out.kind = displayEuro_ ? kCurrencyToEuro : kCurrencyToLeva;
    ConvertPayslipCurrency(out.payslip, displayEuro_);
    ConvertStaffAmountsCurrency(out.staff, displayEuro_);
    ConvertSalDataCurrency(out.salData, displayEuro_);
  }
  return true;
}

void TFForm::SBPrintClick() {
  // The payslip is read as the files hold it once the last dialog is
  // confirmed (the matrix printer has none: at the button's look).
  if (CurrentPrinterSettings().target == kPrintToMatrixPrinter)
    PrintOnMatrixPrinter(shown_);
  else
    PrintOnSystemPrinter(shown_);
}

void TFForm::PrintOnMatrixPrinter(std::uint32_t staffId) {
  PrintedPayslip printed;
  // Read before the device is opened, so an unknown employee starts no print.
  if (!ReadPrintedPayslip(staffId, printed)) return;
  MatrixPrinter printer;
  if (!printer.Open(MatrixPrinterDevice())) {
    ShowMatrixPrinterError(this, printer);
    return;
  }
  printer.SetLineWidth(CurrentPrinterSettings().pageWidth);
  const PayslipLayout layout =
      PrintedLayout(CurrentSalariesConfig().payslipLayout, CurrentPrinterSettings());
  bool ok;
  {
    EngineLock lock;
    ok = WritePayslipText(printer, layout.leftMargin, layout.topMargin, GetEngineMonth(),
                          GetEngineYear(), printed.payslip, printed.staff, true, printed.kind);
  }
  // Close stands first in the condition so that it runs even when writing failed; one message then
  // serves both failures.
  if (!printer.Close() || !ok) ShowMatrixPrinterError(this, printer);
}

void TFForm::PrintOnSystemPrinter(std::uint32_t staffId) {
  if (staffId == 0) return;
  // Taken before the dialog, so the proposed file name and the printed page name the same month.
  const int month = GetEngineMonth(), year = GetEngineYear();
  PrintOnePayslipPage(this, month, year, true, [&](QPainter& painter, int left, int top) {
    PrintedPayslip printed;
    if (!ReadPrintedPayslip(staffId, printed)) return;
    // ReadPrintedPayslip has released its own lock by now. This one covers the drawing, and none
    // is held by this method while the dialog is open.
    EngineLock lock;
    DrawPayslip(painter, left, top, painter.device()->width(), painter.device()->height(), month,
                year, &printed.payslip, printed.staff, printed.salData, printed.kind, {}, true);
  });
}

void ShowPayslips(QWidget* owner, std::uint32_t staffId) {
  // The form lives only for this call; its destructor stores a changed sort mode after the modal
  // loop ends.
  TFForm form(owner, staffId);
  form.ShowModal();
}
