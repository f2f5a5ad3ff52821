/*
 * Edits one employee's payment of a chosen kind for the dialog year, spreads its sum over the
 * months of a period, and writes the monthly shares into the payslips or takes them out again.
 * entry_ is the working copy shared by loading, controls, grid and buttons, while shownEntry_
 * keeps the entry as loaded, so that a store is made as a change against it. Choosing an employee
 * or a payment, and finishing an action, lead back to ShowEmployeeExtraPayment, which reloads
 * both. The grid must match entry_ before shares are posted, because IncludeOrClear takes months
 * and amounts from its cells.
 */
#include "payroll/entry/extra_payments_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_records.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/recalc.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/core/files.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

// The header array in FillSpreadMonthRows and the cell numbers in ShowSpreadGrid, IncludeOrClear
// and BtnNAPDoc1Click rely on this column order: 1 is the month, 3 the share. Column 0 is a narrow
// margin without text.
constexpr int kGridCols = 9;
constexpr int kFirstRow = 1;  // the header is the one fixed row
// Appended to the name of a staff record that is linked to one with a lower id, so that the two
// can be told apart in the list.
constexpr std::string_view kSecondRecord = " (2 з.)"_cp;

// The entry with a null text ends the list, and PaymentName stops on it; a new payment goes before
// it.
const ComboListEntry kPayments[] = {
    {std::int32_t(kExtraPaymentResults), "ДТВ - постигнати резултати"_cp.c_str()},
    {std::int32_t(kExtraPaymentThirteenth), "13-та заплата"_cp.c_str()},
    {0, nullptr},
};

// A code that is not in the list gives an empty name.
std::string PaymentName(std::uint32_t code) {
  for (const ComboListEntry* p = kPayments; p->text; ++p)
    if (std::uint32_t(p->id) == code) return p->text;
  return {};
}

// The remembered defaults of the two payments, set anew by each creation of
// the form.
std::array<ExtraPaymentDefaults, 2> gDefaults;

// Any code other than the thirteenth salary, 0 included, shares the first slot. The result is a
// reference, so callers change the remembered values through it.
ExtraPaymentDefaults& DefaultsOf(std::uint32_t code) {
  return gDefaults[code == kExtraPaymentThirteenth ? 1 : 0];
}

// Both months are compared as their first day; the result is negative when the first month is the
// earlier one and 0 when they are the same.
int CompareMonths(int m1, int y1, int m2, int y2) {
  return CompareDates(1, m1, y1, 1, m2, y2);
}

// The month is used directly as an index, so the caller must have made sure that it is a real one.
std::string MonthText(int month, int year) {
  return StrPrintf("%s %u", std::string(MonthNames[std::size_t(month)]).c_str(), unsigned(year));
}

// An entry that has no period yet holds no valid date and is shown as an empty text.
std::string DateText(int day, int month, int year) {
  return IsValidDate(day, month, year) ? FormatDate(day, month, year) : std::string();
}

// The payroll field that carries the monthly share. Each of the two payments has its own, so
// posting one leaves the other's sum alone.
FieldTag SpreadItem(std::uint32_t code) {
  return code == kExtraPaymentThirteenth ? kSalDataFieldThirteenthSum : kSalDataFieldResultsSum;
}

// Both ends must be real dates; a period of a single day is accepted.
bool ValidPeriod(const ExtraPaymentEntry& e) {
  return IsValidDate(e.fromDay, e.fromMonth, e.fromYear) &&
         IsValidDate(e.toDay, e.toMonth, e.toYear) &&
         CompareDates(e.fromDay, e.fromMonth, e.fromYear, e.toDay, e.toMonth, e.toYear) <= 0;
}

// The day after the previous spread's last day.
void DayAfter(const ExtraPaymentEntry& previous, int& day, int& month, int& year) {
  // NextDay carries over the ends of months and years: a spread that ended on 31.12.2024 gives
  // 1.1.2025.
  day = previous.toDay, month = previous.toMonth, year = previous.toYear;
  NextDay(day, month, year);
}

// A start on the given day itself does not count as before it, so a spread may begin right after
// the previous one.
bool StartsBefore(const ExtraPaymentEntry& entry, int day, int month, int year) {
  return CompareDates(entry.fromDay, entry.fromMonth, entry.fromYear, day, month, year) < 0;
}

// The item of a SalData record as cents.
std::uint32_t ItemCents(ConstRecordSpan record, FieldTag tag) {
  // Zero and negative amounts both give 0, since a negative number of cents would wrap in the
  // unsigned result.
  const std::int32_t cents = MoneyToCents(TextToNumber(GetFieldText(record, tag)));
  return cents > 0 ? std::uint32_t(cents) : 0;
}

// An amount below one cent, negative ones included, empties the field instead of writing 0.00 into
// it.
void SetItem(RecordSpan record, FieldTag tag, double amount) {
  if (amount >= 0.01)
    SetFieldText(record, tag, FormatFixed(amount, 2), 0);
  else
    SetField(record, tag, nullptr, 0, 0);
}

}  // namespace

// In January and February the dialog still works on the year just ended: February 2025 gives 2024,
// March 2025 gives 2025.
int ExtraPaymentsDialogYear(int currentMonth, int currentYear) {
  return currentMonth <= 2 ? currentYear - 1 : currentYear;
}

ExtraPaymentDefaults InitialExtraPaymentDefaults(std::uint32_t code, int dialogYear) {
  ExtraPaymentDefaults d;
  if (code == kExtraPaymentThirteenth) {
    d.payMonth = 12, d.payYear = dialogYear;
    d.fromDay = 1, d.fromMonth = 1, d.fromYear = dialogYear;
    d.toDay = 31, d.toMonth = 12, d.toYear = dialogYear;
  } else {
    d.payMonth = 10, d.payYear = dialogYear;
    d.fromDay = 15, d.fromMonth = 9, d.fromYear = dialogYear - 1;
    d.toDay = 14, d.toMonth = 9, d.toYear = dialogYear;
  }
  return d;
}

void FillSpreadMonthRows(StringGrid& grid, int firstMonth, int firstYear, int lastMonth,
                         int lastYear) {
  const std::vector<SpreadMonthRow> rows =
      MakeSpreadMonthRows(firstMonth, firstYear, lastMonth, lastYear);
  grid.SetColCount(kGridCols);
  // One header row, the months and one row for the totals: 17 months make 19 rows. Loops over the
  // months therefore run from kFirstRow to below RowCount() - 1.
  grid.SetRowCount(kFirstRow + int(rows.size()) + 1);
  ClearGridCells(grid);
  const char* headers[kGridCols] = {"",
                                    "Месец"_cp.c_str(),
                                    "Дни"_cp.c_str(),
                                    "Сума"_cp.c_str(),
                                    "Ориг."_cp.c_str(),
                                    "Кор."_cp.c_str(),
                                    "K ",
                                    "Декл.1"_cp.c_str(),
                                    ""};
  for (int col = 0; col < kGridCols; ++col) grid.SetCell(col, 0, headers[col]);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    grid.SetCell(1, kFirstRow + int(i), rows[i].month);
    // The month travels with the row as an object; the posting and the declaration loops read it
    // from here and not from the text.
    grid.SetObject(1, kFirstRow + int(i), rows[i].item);
  }
  const int total = grid.RowCount() - 1;
  grid.SetCell(1, total, "Общо"_cp);
  grid.SetObject(1, total, 0);
  AutoSizeGridColumns(grid);
  // Has to follow the automatic sizing, which would otherwise set this width as well.
  grid.SetColWidth(0, 10);
}

// Last year's spread matters only once it has been included in the payslips and has a valid
// period. The entry is filled in either case, so it is to be used only when the result is true.
bool FindPreviousYearSpread(std::uint32_t employee, int dialogYear, std::uint32_t code,
                            ExtraPaymentEntry& out) {
  FindExtraPayment(employee, dialogYear - 1, code, out);
  return out.included != 0 && ValidPeriod(out);
}

std::string ExtraPaymentsExportText(std::uint32_t code, const std::vector<std::uint32_t>& staff,
                                    int year) {
  // The text is tab separated with CR LF line ends and stays in code page 1251, like the texts it
  // is put together from.
  std::string text = "\t" + PaymentName(code) + "\r\n";
  text += "Номер\tИме, презиме, фамилия\tСума"_cp;
  text += "\tИзпл. през\tУдр."_cp;
  text += "\tРазпр. от\tРазпр. до"_cp;
  text += "\tИзплатено"_cp;
  text += "\r\n";
  for (std::uint32_t id : staff) {
    text += TableGetFieldText(kTableStaff, id, kStaffFieldNumber);
    text += '\t';
    text += FormatPersonName(1, id, nullptr, 0);
    ExtraPaymentEntry e;
    FindExtraPayment(id, year, code, e);
    // An employee without a sum still gets a line, with just the number and the name.
    if (e.amount != 0) {
      // The cents are padded to two digits: 123456 becomes 1234.56 and 5 becomes 0.05.
      text += StrPrintf("\t%u.%02u", e.amount / 100, e.amount % 100);
      text += '\t';
      // The tab is written even when the month is missing, so that the columns after it stay in
      // place.
      if (IsValidDate(1, e.payMonth, e.payYear)) text += MonthText(e.payMonth, e.payYear);
      text += '\t';
      if (e.deduct) text += "Да"_cp;
      text += '\t' + DateText(e.fromDay, e.fromMonth, e.fromYear);
      text += '\t' + DateText(e.toDay, e.toMonth, e.toYear);
      if (e.included) text += "\tДа"_cp;
    }
    text += "\r\n";
  }
  return text;
}

// ---- the form ----------------------------------------------------------------------

TFExtraPayments::TFExtraPayments(QWidget* owner, std::uint32_t employee)
    : FormBase(owner, "FExtraPayments",
               " Диференцирано заплащане и допълнително материално стимулиране"_cp),
      firstEmployee_(employee) {
  // The month is read once and kept for the life of the form. IncludeOrClear hands these values to
  // StoreInShownMonth, which refuses the work when they are no longer current.
  const SystemSettings settings = GetSystemSettings();
  currentMonth_ = settings.CurrentMonth();
  currentYear_ = settings.CurrentYear();
  dialogYear_ = ExtraPaymentsDialogYear(currentMonth_, currentYear_);
  // Each new form starts from the initial values again, so nothing remembered from an earlier
  // dialog or another year is carried over.
  for (std::uint32_t code : {kExtraPaymentResults, kExtraPaymentThirteenth})
    DefaultsOf(code) = InitialExtraPaymentDefaults(code, dialogYear_);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  layout->addLayout(top);
  CmbPayment = MakeControl<QComboBox>(this, "CmbPayment");
  FillComboFromList(CmbPayment, kPayments, std::int32_t(kExtraPaymentResults));
  top->addWidget(MakeControl<QLabel>(this, "LblPayment", "ДМС"_cp), 0, 0);
  top->addWidget(CmbPayment, 0, 1);
  LblYear = MakeControl<QLabel>(this, "LblYear", std::to_string(dialogYear_));
  top->addWidget(LblYear, 0, 2);
  CBSortOrder = MakeControl<QComboBox>(this, "CBSortOrder");
  // FillStaffList passes the chosen position on as the name format, so the order of these three
  // items matters and not just their texts.
  AddItem(CBSortOrder, "Номер"_cp, 0);
  AddItem(CBSortOrder, "Име"_cp, 1);
  AddItem(CBSortOrder, "ЕГН"_cp, 2);
  top->addWidget(MakeControl<QLabel>(this, "LblOrderBy", "Подреждане по"_cp), 1, 0);
  top->addWidget(CBSortOrder, 1, 1);
  CBStaff = MakeControl<QComboBox>(this, "CBStaff");
  CBStaff->setMinimumWidth(320);
  top->addWidget(CBStaff, 2, 0, 1, 3);
  LName = MakeControl<QLabel>(this, "LName");
  QFont bold = LName->font();
  bold.setBold(true);
  LName->setFont(bold);
  top->addWidget(LName, 3, 0, 1, 3);

  // The fields of the entry and the save button share this parent, so that a single setEnabled
  // call locks them all when the sum is already in the payslips.
  PEmployee = MakeControl<QWidget>(this, "PEmployee");
  auto* panel = new QGridLayout(PEmployee);
  EditSum = MakeControl<QLineEdit>(PEmployee, "EditSum");
  EditSum->setMaxLength(16);
  LblPayCurrency = MakeControl<QLabel>(PEmployee, "LblPayCurrency");
  panel->addWidget(MakeControl<QLabel>(PEmployee, "LblSum", "Сума за изплащане"_cp), 0, 0);
  panel->addWidget(EditSum, 0, 1);
  panel->addWidget(LblPayCurrency, 0, 2);
  CmbPayMonth = MakeControl<QComboBox>(PEmployee, "CmbPayMonth");
  CmbPayMonth->setMaxVisibleItems(16);
  panel->addWidget(MakeControl<QLabel>(PEmployee, "LblPayMonth", "Изплаща се през"_cp), 1, 0);
  panel->addWidget(CmbPayMonth, 1, 1);
  ChkDeduction = MakeControl<QCheckBox>(PEmployee, "ChkDeduction", " Удръжка във фиша"_cp);
  panel->addWidget(ChkDeduction, 1, 2);
  CmbFrom = MakeControl<QComboBox>(PEmployee, "CmbFrom");
  CmbTo = MakeControl<QComboBox>(PEmployee, "CmbTo");
  // The lists only offer common dates. Any other date can be typed, which is why
  // ReadExtraPaymentControls parses the text and does not look at the chosen item.
  for (QComboBox* combo : {CmbFrom, CmbTo}) {
    combo->setEditable(true);
    combo->lineEdit()->setMaxLength(16);
    combo->setMaxVisibleItems(32);
  }
  auto* period = new QHBoxLayout;
  period->addWidget(MakeControl<QLabel>(PEmployee, "LblSpread", "Разпределя се"_cp));
  period->addWidget(MakeControl<QLabel>(PEmployee, "LblFrom", "от"_cp));
  period->addWidget(CmbFrom);
  period->addWidget(MakeControl<QLabel>(PEmployee, "LblTo", "до"_cp));
  period->addWidget(CmbTo);
  panel->addLayout(period, 2, 0, 1, 3);
  BtnSave =
      MakeControl<QPushButton>(PEmployee, "BtnSave", "Запиши сумата и изискванията за лицето"_cp);
  panel->addWidget(BtnSave, 3, 0, 1, 3);
  layout->addWidget(PEmployee);

  LblPayed = MakeControl<QLabel>(this, "LblPayed", "Сумата е изплатена"_cp);
  LblPayed->setFont(bold);
  LblPayed->setStyleSheet("color: rgb(128, 0, 0);");
  LblPayed->hide();
  layout->addWidget(LblPayed);

  Grid = MakeControl<StringGrid>(this, "Grid");
  Grid->SetFixedRows(1);
  Grid->SetFixedCols(0);
  Grid->SetRowSelect(true);
  // The number of rows is settled here, from September of the year before to January of the year
  // after. ShowSpreadGrid later writes into these rows without changing their number.
  FillSpreadMonthRows(*Grid, 9, dialogYear_ - 1, 1, dialogYear_ + 1);
  Grid->setMinimumHeight(Grid->DefaultRowHeight() * (Grid->RowCount() + 1));
  layout->addWidget(Grid, 1);

  auto* buttons = new QGridLayout;
  BtnDoCorrections =
      MakeControl<QPushButton>(this, "BtnDoCorrections", "Включи сумите във фишовете на лицето"_cp);
  BtnPrint = MakeControl<QPushButton>(this, "BtnPrint", "Списък в Excel"_cp);
  ChkCorrection = MakeControl<QCheckBox>(this, "ChkCorrection", " Попълни \"Код корекция\""_cp);
  ChkCorrection->setChecked(true);
  BtnNAPDoc1 = MakeControl<QPushButton>(this, "BtnNAPDoc1", "Актуализирай Декларация № 1"_cp);
  BCancel = MakeControl<QPushButton>(this, "BCancel", "Изход"_cp);
  BCancel->setDefault(true);
  buttons->addWidget(BtnDoCorrections, 0, 0);
  buttons->addWidget(BtnPrint, 0, 1);
  buttons->addWidget(ChkCorrection, 1, 0);
  buttons->addWidget(BtnNAPDoc1, 1, 1);
  buttons->addWidget(BCancel, 2, 1);
  layout->addLayout(buttons);

  // The lists: the spread dates from September of the year before the
  // dialog year to December of the current year; the pay months from
  // September of the year before the dialog year to January after it.
  for (int m = 9, y = dialogYear_ - 1; CompareMonths(m, y, 12, currentYear_) <= 0;
       NextMonth(m, y)) {
    // Each month offers two starts and two ends that fit together: the 1st to the 14th, and the
    // 15th to the last day, which for February 2024 is the 29th.
    CmbFrom->addItem(FromCp1251(FormatDate(1, m, y)));
    CmbFrom->addItem(FromCp1251(FormatDate(15, m, y)));
    CmbTo->addItem(FromCp1251(FormatDate(14, m, y)));
    CmbTo->addItem(FromCp1251(FormatDate(DaysInMonth(m, y), m, y)));
  }
  for (int m = 9, y = dialogYear_ - 1; CompareMonths(m, y, 1, dialogYear_ + 1) <= 0;
       NextMonth(m, y))
    AddItem(CmbPayMonth, MonthText(m, y), MakeSpreadMonthItem(m, y));

  // The handlers are connected only after the lists are filled, as each added item could otherwise
  // start a load. The sort combo uses activated, which comes from the user alone, so setting its
  // index in FormCreate does not refill the list a second time.
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });
  connect(CBStaff, &QComboBox::currentIndexChanged, this, [this] { CBStaffChange(); });
  connect(CmbPayment, &QComboBox::currentIndexChanged, this, [this] { CmbPaymentChange(); });
  connect(CmbPayMonth, &QComboBox::currentIndexChanged, this, [this] { CmbPayMonthChange(); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
  connect(BtnDoCorrections, &QPushButton::clicked, this, [this] { BtnDoCorrectionsClick(); });
  connect(BtnNAPDoc1, &QPushButton::clicked, this, [this] { BtnNAPDoc1Click(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
  FormCreate();
}

std::filesystem::path TFExtraPayments::ExportPath() {
  return GetProgramFolder() / "Export" / "ExtraPayments.txt";
}

void TFExtraPayments::FormCreate() {
  CBSortOrder->setCurrentIndex(0);
  FillStaffList();
}

// A window can receive this event more than once, for example when it is restored. The flag limits
// FormShow to the first time, so the user's choice is not replaced by the starting employee.
void TFExtraPayments::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TFExtraPayments::FormShow() {
  int index = firstEmployee_ == 0 ? 0 : FindItemObject(CBStaff, firstEmployee_);
  // With an empty staff list even index 0 does not exist, and nothing is chosen.
  if (index >= CBStaff->count()) index = -1;
  {
    // The signal is held back and the handler called directly, so the employee is shown exactly
    // once, also when the index stays at -1 and no signal would come.
    const QSignalBlocker block(CBStaff);
    CBStaff->setCurrentIndex(index);
  }
  CBStaffChange();
}

void TFExtraPayments::FillStaffList() {
  // The employee is remembered by id, because the position changes with the sort order. Signals
  // stay blocked throughout, so rebuilding the list does not reload the entry or discard what was
  // typed.
  const std::uint32_t chosen = ChosenEmployee();
  const QSignalBlocker block(CBStaff);
  CBStaff->clear();
  const int mode = std::max(CBSortOrder->currentIndex(), 0);
  const QFontMetrics metrics(CBStaff->font());
  const int width = CBStaff->width() - 24;
  // The marker is added after the name has been fitted, so its width is taken off first.
  const int secondWidth = width - metrics.horizontalAdvance(FromCp1251(kSecondRecord));
  std::vector<std::pair<std::string, std::uint32_t>> items;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    if (TableIsDeletedAt(kTableStaff, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    RecordBuffer staff{};
    bool second = false;
    if (TableReadRecord(kTableStaff, id, staff)) {
      const auto other = std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
      // Of two linked records only the one with the higher id is marked: if 9 links to 5, 9 gets
      // the marker and 5 does not. A record that cannot be read is listed without it.
      second = other != 0 && other < id;
    }
    const int fit = second ? secondWidth : width;
    // While the combo is too narrow to leave a positive width, no metrics are passed and the name
    // is not fitted to it.
    std::string name = FormatPersonName(mode, id, fit > 0 ? &metrics : nullptr, fit);
    if (second) name += kSecondRecord;
    items.emplace_back(std::move(name), id);
  }
  // The sort goes by the bytes of the finished text, so the format chosen above also decides the
  // order. Equal texts keep the order of the table.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, id] : items) AddItem(CBStaff, name, id);
  CBStaff->setCurrentIndex(chosen == 0 ? -1 : FindItemObject(CBStaff, chosen));
}

// 0 stands for no choice, and the callers treat it that way.
std::uint32_t TFExtraPayments::ChosenEmployee() const {
  const int index = CBStaff->currentIndex();
  return index < 0 ? 0 : std::uint32_t(ItemObject(CBStaff, index));
}

void TFExtraPayments::CBSortOrderChange() {
  FillStaffList();
}

void TFExtraPayments::CBStaffChange() {
  ShowEmployeeExtraPayment(ChosenEmployee());
}

void TFExtraPayments::CmbPaymentChange() {
  code_ = std::uint32_t(ComboSelectedObject(CmbPayment));
  CBStaffChange();
}

void TFExtraPayments::CmbPayMonthChange() {
  int month = 0, year = 0;
  // Without a chosen item the month comes out as 0 and the currency label is emptied; otherwise
  // the pay month decides between euro and leva.
  SplitSpreadMonthItem(SpreadMonthItem(ComboSelectedObject(CmbPayMonth)), month, year);
  if (month == 0)
    SetCaption(LblPayCurrency, "");
  else
    SetCaption(LblPayCurrency, IsEuroPeriod(month, year) ? "евро"_cp : "лева"_cp);
}

// An entry with a zero sum counts as absent. Nothing is kept as shown then, so the next store is a
// new entry and not a change of an old one.
void TFExtraPayments::KeepStoredEntry(std::uint32_t employee) {
  FindExtraPayment(employee, dialogYear_, code_, entry_);
  shownEntry_.Clear();
  if (entry_.amount != 0) shownEntry_.Keep(code_, entry_);
}

// An empty value asks for the entry to be removed. A failed write and an entry removed meanwhile
// are both told to the user here, so callers only need the result to decide whether to go on.
bool TFExtraPayments::StoreEntry(const std::optional<ExtraPaymentEntry>& now) {
  const ExtraPaymentStore store = StoreExtraPaymentChange(shownEntry_.ChangeOf(code_, now));
  if (store == ExtraPaymentStore::kFailed) ShowFileWriteError(this, ExtraPaymentsPath());
  if (store == ExtraPaymentStore::kRemoved) TellRecordRemoved(this);
  return store == ExtraPaymentStore::kStored;
}

void TFExtraPayments::LoadExtraPaymentForDialog(std::uint32_t employee) {
  KeepStoredEntry(employee);
  // Only an included entry with a valid period and no last month's sum needs filling in. The sum
  // is needed next year, when the new spread can begin in the same month.
  if (entry_.included == 0 || entry_.lastMonthSum != 0 || !ValidPeriod(entry_)) return;
  // The sum written into the last month of the spread, kept with the entry.
  RecordBuffer salData{};
  // A last month that is the current one or later is read from the live payroll table; an earlier
  // one comes from the corrected data of that month.
  const bool found = CompareMonths(entry_.toMonth, entry_.toYear, currentMonth_, currentYear_) >= 0
                         ? TableReadRecord(kTablePayrollData, employee, salData)
                         : ReadCorrectedSalData(employee, entry_.toMonth, entry_.toYear, salData);
  if (!found) return;
  const std::uint32_t cents = ItemCents(salData, SpreadItem(code_));
  if (cents == entry_.lastMonthSum) return;
  entry_.lastMonthSum = cents;
  // Loading again after the store makes shownEntry_ match what is now stored; without it the next
  // change would be measured against the old entry.
  if (StoreEntry(entry_)) KeepStoredEntry(employee);
}

// Works in both directions: valid values of the entry become the defaults, missing ones are filled
// from them. The pay month and the period are judged separately, so an entry with only one of the
// two takes just the other. This carries the values of one employee over to the next who has none.
void TFExtraPayments::ApplyRememberedSpreadDefaults() {
  ExtraPaymentDefaults& d = DefaultsOf(code_);
  if (IsValidDate(1, entry_.payMonth, entry_.payYear)) {
    d.payMonth = entry_.payMonth, d.payYear = entry_.payYear;
    d.deduct = entry_.deduct != 0;
  } else {
    entry_.payMonth = std::uint8_t(d.payMonth), entry_.payYear = std::uint16_t(d.payYear);
    entry_.deduct = d.deduct ? 1 : 0;
  }
  if (ValidPeriod(entry_)) {
    d.fromDay = entry_.fromDay, d.fromMonth = entry_.fromMonth, d.fromYear = entry_.fromYear;
    d.toDay = entry_.toDay, d.toMonth = entry_.toMonth, d.toYear = entry_.toYear;
  } else {
    entry_.fromDay = std::uint8_t(d.fromDay), entry_.fromMonth = std::uint8_t(d.fromMonth);
    entry_.fromYear = std::uint16_t(d.fromYear);
    entry_.toDay = std::uint8_t(d.toDay), entry_.toMonth = std::uint8_t(d.toMonth);
    entry_.toYear = std::uint16_t(d.toYear);
  }
}

void TFExtraPayments::ShowEmployeeExtraPayment(std::uint32_t employee) {
  if (employee == 0) {
    SetCaption(LName, "");
    EditSum->clear();
    CmbFrom->setEditText(QString());
    CmbTo->setEditText(QString());
    CmbPayMonth->setCurrentIndex(-1);
    ChkDeduction->setChecked(false);
    LblPayed->hide();
    // The employee number stays 0 in the empty entry, and the posting and declaration buttons do
    // nothing when they find it so.
    entry_ = ExtraPaymentEntry{};
    entry_.year = std::uint16_t(dialogYear_);
    entry_.code = code_;
    shownEntry_.Clear();
    PEmployee->setEnabled(false);
    BtnDoCorrections->setEnabled(false);
    return;
  }
  LoadExtraPaymentForDialog(employee);
  const bool included = entry_.included != 0;
  LblPayed->setVisible(included);
  // Once the sum is in the payslips its fields are locked. It has to be cleared from them first,
  // so the shares posted always belong to the entry shown.
  PEmployee->setEnabled(!included);
  SetCaption(BtnDoCorrections, included ? "Изчисти сумите от фишовете на лицето"_cp
                                        : "Включи сумите във фишовете на лицето"_cp);
  // Comes before the controls and the grid are filled, since both show the dates that this call
  // may have put into entry_.
  ApplyRememberedSpreadDefaults();

  SetCaption(LName, FormatPersonName(0, employee, nullptr, 0));
  SetControlText(EditSum, entry_.amount == 0
                              ? std::string()
                              : StrPrintf("%u.%02u", entry_.amount / 100, entry_.amount % 100));
  CmbPayMonth->setCurrentIndex(
      FindItemObject(CmbPayMonth, MakeSpreadMonthItem(entry_.payMonth, entry_.payYear)));
  // Called directly because the combo sends no signal when its index does not change.
  CmbPayMonthChange();
  ChkDeduction->setChecked(entry_.deduct != 0);
  CmbFrom->setEditText(FromCp1251(DateText(entry_.fromDay, entry_.fromMonth, entry_.fromYear)));
  CmbTo->setEditText(FromCp1251(DateText(entry_.toDay, entry_.toMonth, entry_.toYear)));
  ShowSpreadGrid();
  UpdateExtraPaymentButtons();
}

// The sources are tried in order and the first that has the record wins: the corrected data of the
// month, its archive, then the current staff table.
bool TFExtraPayments::ReadMonthStaff(std::uint32_t employee, int month, int year,
                                     RecordBuffer& record) {
  return ReadCorrectedStaff(employee, month, year, record) ||
         ReadArchivedRecord(kTableStaff, employee, month, year, record) ||
         TableReadRecord(kTableStaff, employee, record);
}

void TFExtraPayments::ShowSpreadGrid() {
  const std::uint32_t employee = entry_.employee;
  std::vector<SpreadMonthRow> rows = MakeSpreadYearRows(dialogYear_);
  RecordBuffer noi{};
  // A failed read is followed by zeroing the whole record, so that the declaration lookups below
  // start from a defined state.
  if (!TableReadRecord(kTableDeclarationData, employee, noi)) noi.fill(0);
  std::vector<std::string> corrections(rows.size()), declared(rows.size()), currency(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int month = 0, year = 0;
    SplitSpreadMonthItem(rows[i].item, month, year);
    if (month == 0) continue;
    // Days and currency belong to the months of the spread only. The declaration columns below are
    // filled for the other months too.
    if (IsSpreadMonthAt(month, year, entry_, currentMonth_, currentYear_)) {
      RecordBuffer staff{};
      if (ReadMonthStaff(employee, month, year, staff))
        rows[i].days =
            CountSpreadDays(employee, month, year, staff, entry_, code_ == kExtraPaymentThirteenth);
      if (!IsEuroPeriod(month, year)) currency[i] = "BGN";
    }
    Declaration1Record record;
    if (ReadDeclarationMonth(month, year, record, noi)) {
      if (record.CorrectionCode() == Declaration1Record::kCorrection) corrections[i] = "К"_cp;
      const double income = DeclarationAmount(record, decl::kInsurableIncome);
      if (income >= 0.01) declared[i] = FormatFixed(income, 2);
    }
  }
  // The shares are worked out only now, after every row has its days, because the sum is divided
  // over the whole spread.
  const SpreadTotal total = FillSpreadSharesAt(rows, entry_, currentMonth_, currentYear_);
  FillPostedSpreadItems(rows, entry_);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = kFirstRow + int(i);
    // The last grid row is kept for the totals and no month may overwrite it.
    if (row >= Grid->RowCount() - 1) break;
    const SpreadMonthRow& r = rows[i];
    Grid->SetCell(1, row, r.month);
    Grid->SetObject(1, row, r.item);
    Grid->SetCell(2, row, r.days == 0 ? std::string() : std::to_string(r.days));
    Grid->SetCell(3, row, r.share);
    Grid->SetObject(3, row, r.shareCents);
    Grid->SetCell(4, row, r.posted);
    Grid->SetCell(5, row, r.corrected);
    Grid->SetCell(6, row, corrections[i]);
    Grid->SetCell(7, row, declared[i]);
    Grid->SetCell(8, row, currency[i]);
  }
  const int last = Grid->RowCount() - 1;
  // The days are added up for the same entry and current month as the shares, so the two totals
  // cover the same spread.
  const int totalDays = SumSpreadDaysAt(rows, entry_, currentMonth_, currentYear_);
  Grid->SetCell(2, last, totalDays == 0 ? std::string() : std::to_string(totalDays));
  Grid->SetCell(3, last, total.text);
  Grid->SetObject(3, last, 0);
  Grid->SetCell(8, last, total.leva ? "BGN" : "");
  AutoSizeGridColumns(*Grid);
  Grid->SetColWidth(0, 10);
}

void TFExtraPayments::UpdateExtraPaymentButtons() {
  // Posting is possible only while the pay month is the current month; a sum to be paid in October
  // 2025 has to wait until that month is open.
  const bool payNow = entry_.payMonth == currentMonth_ && entry_.payYear == currentYear_;
  BtnDoCorrections->setEnabled(entry_.employee != 0 && entry_.amount != 0 && payNow);
  const bool declaration = (entry_.payMonth == currentMonth_ || entry_.payYear == currentYear_) &&
                           (entry_.included != 0 || entry_.declared != 0);
  ChkCorrection->setEnabled(declaration);
  BtnNAPDoc1->setEnabled(declaration);
}

// A result of true means refused. If last year's spread ended on 14.9.2024, a start on 1.9.2024 is
// refused and replaced by 15.9.2024, in the entry as well as in the field; the user then has to
// repeat the command.
bool TFExtraPayments::RefuseOverlap(const ExtraPaymentEntry& previous) {
  int day = 0, month = 0, year = 0;
  DayAfter(previous, day, month, year);
  if (!StartsBefore(entry_, day, month, year)) return false;
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                   "Периодът застъпва миналогодишния период."_cp);
  entry_.fromDay = std::uint8_t(day), entry_.fromMonth = std::uint8_t(month);
  entry_.fromYear = std::uint16_t(year);
  CmbFrom->setEditText(FromCp1251(FormatDate(day, month, year)));
  CmbFrom->setFocus();
  return true;
}

// The checks run from the employee to the dates, and each accepted value goes into entry_ at once.
// After a result of false the entry may therefore hold some of the new values, and it must not be
// stored.
bool TFExtraPayments::ReadExtraPaymentControls() {
  const std::uint32_t employee = ChosenEmployee();
  if (employee == 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Не е избран служител."_cp);
    return false;
  }
  entry_.employee = employee;
  entry_.year = std::uint16_t(dialogYear_);
  entry_.code = code_;
  if (code_ == 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Не е избрано плащане."_cp);
    return false;
  }
  const std::string_view sumLabel = "Сума за изплащане"_cp;
  std::string text;
  if (!CheckControlValue(text, EditSum, sumLabel, ValueType::CURRENCY, false)) return false;
  // A declared entry keeps a sum: its line would read as absent without one,
  // and its declared mark and period with it.
  const bool declared = entry_.declared != 0;
  // An empty sum is a valid answer that means no payment. The dates are not looked at then, and
  // BtnSaveClick removes the stored entry.
  if (text.empty()) {
    if (declared) {
      ShowRequiredField(EditSum, sumLabel);
      return false;
    }
    entry_.amount = 0;
    return true;
  }
  // The sum is kept in cents as an unsigned number: a negative sum would
  // wrap, one beyond the cents' range would be cut.
  const double amount = TextToNumber(text);
  // The largest 32-bit value is refused along with negative ones, as it marks a sum that does not
  // fit. A sum of zero is refused only for a declared entry.
  const std::int32_t cents = MoneyToCents(amount);
  if (cents < 0 || cents == std::numeric_limits<std::int32_t>::max() || (cents == 0 && declared)) {
    ShowInvalidField(EditSum, sumLabel);
    return false;
  }
  entry_.amount = std::uint32_t(cents);
  if (cents == 0) return true;

  int payMonth = 0, payYear = 0;
  SplitSpreadMonthItem(SpreadMonthItem(ComboSelectedObject(CmbPayMonth)), payMonth, payYear);
  if (payMonth == 0) return false;
  entry_.payMonth = std::uint8_t(payMonth), entry_.payYear = std::uint16_t(payYear);
  entry_.deduct = ChkDeduction->isChecked() ? 1 : 0;

  // One row for each end of the period, with day, month and year in that order.
  int dates[2][3] = {};
  const std::pair<QComboBox*, std::string_view> fields[2] = {{CmbFrom, "от"_cp}, {CmbTo, "до"_cp}};
  for (int i = 0; i < 2; ++i) {
    if (!CheckControlValue(text, fields[i].first, fields[i].second, ValueType::DATE, true))
      return false;
    if (!ParseDate(ValueType::DATE, text, dates[i][0], dates[i][1], dates[i][2])) return false;
  }
  entry_.fromDay = std::uint8_t(dates[0][0]), entry_.fromMonth = std::uint8_t(dates[0][1]);
  entry_.fromYear = std::uint16_t(dates[0][2]);
  entry_.toDay = std::uint8_t(dates[1][0]), entry_.toMonth = std::uint8_t(dates[1][1]);
  entry_.toYear = std::uint16_t(dates[1][2]);
  if (CompareDates(dates[0][0], dates[0][1], dates[0][2], dates[1][0], dates[1][1], dates[1][2]) >
      0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалиден период."_cp);
    return false;
  }
  // The spread may end in the pay month but not after it: with payment in October 2025 an end on
  // 31.10.2025 passes and one on 14.11.2025 is refused.
  if (CompareMonths(entry_.toMonth, entry_.toYear, payMonth, payYear) > 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "Последният месец на зададения период не може"_cp,
                     "да е след месеца, в който се изплаща сумата."_cp);
    return false;
  }
  ExtraPaymentEntry previous;
  // Comes last, because the comparison needs the new start date that has just been put into
  // entry_.
  if (FindPreviousYearSpread(employee, dialogYear_, code_, previous) && RefuseOverlap(previous))
    return false;
  return true;
}

void TFExtraPayments::BtnSaveClick() {
  if (!ReadExtraPaymentControls()) return;
  if (entry_.amount != 0 || entry_.declared != 0) {
    (void)StoreEntry(entry_);
    // The saved month, deduction and period become the proposal for the next employee who has
    // none, which spares typing them again for a whole staff.
    ExtraPaymentDefaults& d = DefaultsOf(code_);
    d.payMonth = entry_.payMonth, d.payYear = entry_.payYear;
    d.deduct = entry_.deduct != 0;
    d.fromDay = entry_.fromDay, d.fromMonth = entry_.fromMonth, d.fromYear = entry_.fromYear;
    d.toDay = entry_.toDay, d.toMonth = entry_.toMonth, d.toYear = entry_.toYear;
  } else {
    (void)StoreEntry(std::nullopt);
  }
  // Loads the entry again whether or not the store succeeded, so the form shows what is really
  // stored.
  CBStaffChange();
}

// Posts the shares shown in the grid, or takes them out, then marks the entry and recalculates.
// Before it is called with true, entry_ and the grid must agree, which BtnDoCorrectionsClick
// ensures by refilling the grid.
bool TFExtraPayments::IncludeOrClear(bool include) {
  const std::uint32_t employee = entry_.employee;
  ExtraPaymentEntry previous;
  // Two spreads can meet in one month: one that ends on 14.9.2024 and one that starts on 15.9.2024
  // both put their share into the same field of September 2024.
  const bool hasPrevious = FindPreviousYearSpread(employee, dialogYear_, code_, previous);
  const FieldTag tag = SpreadItem(code_);
  std::vector<std::string> failures;
  bool ok = true;
  // The current month's shares go into the live payroll data, which are of
  // another month once another program has closed this one: the month is
  // checked in one step with the writes.  The pass is waited for first, so
  // that no write of it waits behind a close that waits for this store.
  if (!AwaitPayslips(this)) return false;
  const bool inMonth = StoreInShownMonth(this, currentMonth_, currentYear_, [&] {
    const ArchiveWriteFailureCollector collect(failures);
    // Set to 0 first, so that clearing stores an entry without a last month's sum and including
    // sets it anew in the loop.
    entry_.lastMonthSum = 0;
    // The first failed write ends the loop, and the steps after it that mark the entry and collect
    // the differences are then skipped.
    for (int row = kFirstRow; row < Grid->RowCount() - 1 && ok; ++row) {
      int month = 0, year = 0;
      SplitSpreadMonthItem(SpreadMonthItem(Grid->Object(1, row)), month, year);
      if (month == 0 || !IsSpreadMonthAt(month, year, entry_, currentMonth_, currentYear_))
        continue;
      double x = TextToNumber(Grid->Cell(3, row));
      const bool previousLast = hasPrevious && month == previous.toMonth && year == previous.toYear;
      const double previousSum = CentsToMoney(std::int32_t(previous.lastMonthSum));
      // Only this spread's own share is remembered, so it has to be taken before last year's part
      // is added to x. Next year's run adds this number back in the shared month.
      if (include && month == entry_.toMonth && year == entry_.toYear)
        entry_.lastMonthSum = std::uint32_t(std::max(MoneyToCents(x), 0));
      if (previousLast) x += previousSum;
      // Clearing must leave last year's part in the shared month. With an own share of 50.00 and
      // 30.00 from last year, including writes 80.00 and clearing writes 30.00; in the other
      // months clearing writes 0, which empties the field.
      if (!include) x = previousLast ? previousSum : 0;

      RecordBuffer salData{};
      if (CompareMonths(month, year, currentMonth_, currentYear_) < 0) {
        // A month that was corrected before is continued from its corrected record, otherwise from
        // the archived one. If neither exists the month is left out and does not count as a
        // failure.
        if (!ReadCorrectedSalData(employee, month, year, salData) &&
            !ReadArchivedRecord(kTablePayrollData, employee, month, year, salData))
          continue;
        SetItem(salData, tag, x);
        // The month after is needed for the range of the recalculation; December 2024 gives
        // January 2025. The base sums must be taken while the month still holds its old values, so
        // before the corrected record is written.
        int nextMonth = month, nextYear = year;
        NextMonth(nextMonth, nextYear);
        // Of the month's base sums only those the share alters are stored.
        const BaseSumsBeforeCorrection before =
            TakeBaseSumsBeforeCorrection(employee, month, year, nextMonth, nextYear);
        ok = WriteCorrectedSalData(month, year, salData) &&
             RecalcCorrectedMonths(employee, month, year, nextMonth, nextYear, &before);
      } else {
        if (!TableReadRecord(kTablePayrollData, employee, salData)) continue;
        // A copy from before the change goes to the update together with the changed record, so it
        // must be taken before SetItem.
        const RecordBuffer read = salData;
        SetItem(salData, tag, x);
        ok = TableUpdateRecord(kTablePayrollData, read, salData);
      }
    }
    if (ok) {
      // The mark is changed only after every month has been written, since the form locks its
      // fields and names its button by it.
      entry_.included = include ? 1 : 0;
      ok = StoreEntry(entry_);
    }
    if (ok) {
      const CalcSettings settings = GetCalcSettings();
      // Differences are collected from January 2023 unless the settings give a fixed start with a
      // month from 1 to 12 and a year from 2000 to 2100; a value outside these ranges falls back
      // to the same January.
      int startMonth = 1, startYear = 2023;
      if (settings.fixedStart != 0 && settings.month >= 1 && settings.month <= 12 &&
          settings.year >= 2000 && settings.year <= 2100)
        startMonth = settings.month, startYear = settings.year;
      ok = CollectCorrectionDifferences(employee, startMonth, startYear, currentMonth_,
                                        currentYear_);
    }
    return true;
  });
  if (!inMonth) return false;
  // Runs after a failure too, because months written before it may already have changed what the
  // current payslip depends on.
  RecalcEmployeeMonth(employee, currentMonth_, currentYear_, true);
  if (!ok) {
    if (failures.empty()) failures.push_back("Корекцията не можа да бъде записана."_cp.c_str());
    failures.resize(std::min<std::size_t>(failures.size(), 5));
    // The message below always takes five lines, so the list is brought to exactly that length:
    // seven failures lose the last two, a single one gets four empty lines after it.
    failures.resize(5);
    const auto line = [&](std::size_t i) {
      return failures[i].empty() ? MessageText() : MessageText(failures[i]);
    };
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, line(0), line(1), line(2), line(3),
                     line(4));
  }
  return ok;
}

void TFExtraPayments::BtnDoCorrectionsClick() {
  if (entry_.employee == 0) return;
  // The same button includes and clears, and the entry's mark decides which one it is.
  const bool include = entry_.included == 0;
  if (!include) {
    // Clearing works on the stored entry and reads no controls, which are locked at this point; it
    // only asks for confirmation.
    if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr,
                         "Разпределените суми ще бъдат"_cp, "изтрити от фишовете на лицето."_cp,
                         "Искате ли да продължите?"_cp) != IDOK)
      return;
  } else {
    if (!ReadExtraPaymentControls()) return;
    // An included entry without a sum would be written as a line that reads
    // as absent.
    if (entry_.amount == 0) {
      ShowRequiredField(EditSum, "Сума за изплащане"_cp);
      return;
    }
    // The pay month may have been changed in the combo after the button was enabled, so it is
    // compared again with what was just read.
    if (entry_.payMonth != currentMonth_ || entry_.payYear != currentYear_) {
      ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr,
                       "Текущият месец не съвпада с месеца,"_cp, "в който се изплаща сумата."_cp);
      return;
    }
    ExtraPaymentEntry previous;
    if (FindPreviousYearSpread(entry_.employee, dialogYear_, code_, previous) &&
        RefuseOverlap(previous))
      return;
    // The shares included are those of the sum and period just read, which
    // may differ from the saved ones the grid showed.
    ShowSpreadGrid();
  }
  (void)IncludeOrClear(include);
  // Shows the stored state after success and failure alike, including the button's new caption and
  // the locked or opened fields.
  CBStaffChange();
}

void TFExtraPayments::BtnNAPDoc1Click() {
  const std::uint32_t employee = entry_.employee;
  if (employee == 0) return;
  // With the box unchecked, 0 is written as the code, so the declaration records carry no
  // correction mark.
  const auto code = std::uint8_t(ChkCorrection->isChecked() ? Declaration1Record::kCorrection : 0);
  for (int row = kFirstRow; row < Grid->RowCount() - 1; ++row) {
    int month = 0, year = 0;
    SplitSpreadMonthItem(SpreadMonthItem(Grid->Object(1, row)), month, year);
    // Only months of the spread before the current one, with a share of at least one cent, get a
    // new declaration record. The current month and later ones are passed over.
    if (month == 0 || !IsSpreadMonthAt(month, year, entry_, currentMonth_, currentYear_) ||
        CompareMonths(month, year, currentMonth_, currentYear_) >= 0 ||
        std::fabs(TextToNumber(Grid->Cell(3, row))) < 0.01)
      continue;
    Declaration1Record record;
    BuildDeclarationRecord(employee, month, year, record);
    record.SetCorrectionCode(code);
    if (!WriteDeclarationMonth(employee, month, year, record)) continue;
  }
  // The mark is stored once and stays when the sum is cleared from the payslips. From then on
  // ReadExtraPaymentControls insists on a sum for this entry.
  if (entry_.declared == 0) {
    entry_.declared = 1;
    (void)StoreEntry(entry_);
  }
  CBStaffChange();
}

void TFExtraPayments::BtnPrintClick() {
  if (code_ == 0) return;
  const std::filesystem::path path = ExportPath();
  std::error_code error;
  // An error here is not looked at, since the write that follows fails without the folder and
  // reports it.
  std::filesystem::create_directories(path.parent_path(), error);
  std::vector<std::uint32_t> staff;
  // The employees are taken in the order of the combo, so the exported list follows the sorting
  // chosen in the form.
  for (int i = 0; i < CBStaff->count(); ++i) staff.push_back(std::uint32_t(ItemObject(CBStaff, i)));
  if (!WriteFileAtomic(path, ExtraPaymentsExportText(code_, staff, dialogYear_)))
    return ShowJobFileError(this, path);
  // If no spreadsheet program could be started, the user is told where the file is and the
  // desktop's handler for it is tried.
  if (StartSpreadsheetProgram(path)) return;
  ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Създаден е файл"_cp,
                   PathToCp1251(path));
  (void)OpenWithDesktopHandler(path);
}

bool ShowExtraPayments(QWidget* owner, std::uint32_t employee) {
  // The running calculation of the payslips is waited for before the form is built, because the
  // form reads payroll data when it is first shown.
  if (!AwaitPayslips(owner)) return false;
  TFExtraPayments form(owner, employee);
  return form.ShowModal() == QDialog::Accepted;
}
