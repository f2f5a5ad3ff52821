/*
 * Builds a modal dialog that edits one month's hours and amount per employee, for lecturer hours
 * or for overtime; the mode chooses the two record fields. The first show fills the grid from the
 * records and keeps the texts it read. The calculator works on the selected row and changes grid
 * cells alone. OK checks the cells, then writes the rows whose texts differ from those shown, and
 * last stores changed lecturer rates. The overtime hourly rate follows the engine's month, while
 * the rows are stored under the month read when the form was built.
 */
#include "payroll/entry/lecture_hours.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>
#include <string>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/working_days.h"
#include "payroll/entry/group_entry.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// Column 0 shows the row number. The id column ties a row to its employee: RowEmployee parses it
// back from the cell text.
constexpr int kColNumber = 1;
constexpr int kColName = 2;
constexpr int kColHours = 3;
constexpr int kColAmount = 4;
constexpr int kColId = 5;

constexpr std::uint32_t kSalaryCode = 10000;
constexpr std::uint32_t kSeniorityCode = 10005;
constexpr std::uint32_t kPlainDeduction = 14000;
constexpr std::uint32_t kAdvanceDeduction = 14005;
constexpr int kOvertimeSumGroup = 11;
constexpr int kFullDay = 8;

// Where each mode keeps its hours and its amount.
struct ModeFields {
  FieldTag hours;   // Staff
  FieldTag amount;  // SalData
};
// Any mode other than overtime gets the lecturer fields, the same split that FormCreate makes.
ModeFields FieldsOf(int mode) {
  return mode == kOvertimeMode ? ModeFields{kStaffFieldOvertimeHours, kSalDataFieldOvertimePay}
                               : ModeFields{kStaffFieldLecturerHours, kSalDataFieldLecturerPay};
}

std::string FieldString(TableId tableId, std::uint32_t id, FieldTag tag) {
  // The buffer starts zeroed, so a read that puts nothing in it gives an empty string.
  std::array<char, 256> text{};
  TableGetFieldString(tableId, id, tag, text);
  return text.data();
}

// The employees of the grid: those on show in the main window, or those of
// the staff filter while it shows another table; only existing employees.
std::vector<std::uint32_t> EmployeesOnShow() {
  std::vector<std::uint32_t> ids;
  for (const std::uint32_t id : GroupEntryEmployees())
    if (TableIndexOfId(kTableStaff, id) >= 0) ids.push_back(id);
  return ids;
}

// The calculator value of the text: nullopt with the text invalid, a
// negative number as it is; an empty text is 0.
std::optional<double> CalculatorValue(QLineEdit* edit) {
  std::string text = ControlText(edit);
  TrimSpaces(text);
  // Validation may rewrite the text into its normal form, so it has to come before the conversion.
  // An empty text passes it and becomes 0 below.
  if (!ValidateByType(text, ValueType::CURRENCY)) return std::nullopt;
  return text.empty() ? 0.0 : TextToNumber(text);
}

}  // namespace

double GetOvertimeHourlyRate(std::uint32_t employee) {
  const int month = GetEngineMonth(), year = GetEngineYear();
  RecordBuffer staff{};
  // Id 0 is what RowEmployee gives for a blank row; it is answered without reading the table.
  if (employee == 0 || !TableReadRecord(kTableStaff, employee, staff)) return 0;
  const std::string salary = GetFieldText(staff, kStaffFieldSalary);
  if (salary.empty()) return 0;
  int daily = GetDailyWorkingHours(staff);
  // A figure outside 1 to 8 is replaced, not moved to the nearer limit: 0 and 12 both become 8,
  // while 4 stays 4.
  if (daily < 1 || daily > kFullDay) daily = kFullDay;
  // A salary of 1680.00 over 21 days of 8 hours is divided by 168 and gives 10.00; at 4 hours a
  // day it gives 20.00.
  const int hours = WorkingDaysInMonth(month, year) * daily;
  // A month without working days has no hourly rate.
  if (hours <= 0) return 0;

  const double salaryAmount = RoundMoney(TextToNumber(salary));
  double base = salaryAmount;
  const std::uint32_t overtimeGroup = GetSumGroupMask(kOvertimeSumGroup);
  // The bonus counts only when its payment kind belongs to the overtime sum group. It is worked
  // from the salary alone, before other inputs join the base: 12 percent of 1000.00 adds 120.00.
  if (const auto seniority = GetPaymentKind(kSeniorityCode);
      seniority && (seniority->sumGroups & overtimeGroup) != 0) {
    const double percent =
        GetSeniorityBonusPercent(staff, kStaffFieldSpecialityService, kStaffFieldSeniorityMinYears,
                                 kStaffFieldSeniorityPercent);
    if (percent > 0) base += RoundMoney(percent * salaryAmount * 0.01);
  }
  RecordBuffer salData{};
  // Without a payroll record the base simply stays at the salary and the bonus.
  if (TableReadRecord(kTablePayrollData, employee, salData)) {
    std::vector<FieldTag> inputs;
    {
      // The tags are copied out under the catalogue's lock, which ends with this block, so the
      // field reads below do not hold it.
      std::lock_guard lock(PaymentKindCatalogueMutex());
      // Salary and seniority are passed over because the steps above have dealt with them; adding
      // their inputs here would count them twice.
      for (const PaymentKind& k : PaymentKinds())
        if (!k.deleted && k.kind == kKindAccrual && k.method == 0 &&
            (k.sumGroups & overtimeGroup) != 0 && k.inputField > 0 && k.code != kSalaryCode &&
            k.code != kSeniorityCode && k.code != kAdvanceDeduction && k.code != kPlainDeduction)
          inputs.push_back(FieldTag(k.inputField));
    }
    for (const FieldTag tag : inputs) {
      const double value = TextToNumber(GetFieldText(salData, tag));
      // The size is compared without its sign: a negative input lowers the base, and one smaller
      // than kMinMoney either way is dropped.
      if (std::fabs(value) >= kMinMoney) base += value;
    }
  }
  // The rate itself is rounded, so the calculator multiplies by whole cents: 2000.00 over 168
  // hours counts as 11.90 an hour.
  return RoundMoney(base / hours);
}

// The title is chosen from the parameter, because the base class is constructed before mode_ gets
// its value.
TFLektHours::TFLektHours(QWidget* owner, int mode)
    : FormBase(
          owner, "FLektHours",
          mode == kOvertimeMode ? " Извънреден труд"_cp.view() : " Лекторски часове"_cp.view()),
      mode_(mode) {
  const SystemSettings settings = GetSystemSettings();
  // The month is fixed here and handed to StoreInShownMonth on OK, so a change of the current
  // month while the form is open does not redirect the rows.
  month_ = settings.CurrentMonth();
  year_ = settings.CurrentYear();
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  SGStaff = MakeControl<StringGrid>(this, "SGStaff");
  SGStaff->SetColCount(6);
  SGStaff->SetRowCount(2);
  SGStaff->SetFixedRows(1);
  SGStaff->SetFixedCols(1);
  SGStaff->SetRowSelect(true);
  SGStaff->setMinimumSize(480, 320);
  SGStaff->OnSelectCell = [this](int col, int row, bool& canSelect) {
    SGStaffSelectCell(col, row, canSelect);
  };
  SGStaff->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    SGStaffDrawCell(col, row, rect, state);
  };
  SGStaff->OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*SGStaff, handled); };
  SGStaff->OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*SGStaff, handled); };
  body->addWidget(SGStaff, 1);

  auto* calculator = MakeControl<QGroupBox>(this, "GBCalculator", "Калкулатор"_cp);
  auto* lines = new QGridLayout(calculator);
  // The arrays count from 0 but the control names from 1, so EditHours[0] is the control
  // "EditHours1".
  for (int n = 0; n < 5; ++n) {
    const std::string number = std::to_string(n + 1);
    if (n > 0) lines->addWidget(MakeControl<QLabel>(calculator, "LblPlus" + number, "+"), n, 0);
    EditHours[std::size_t(n)] = MakeControl<QLineEdit>(calculator, "EditHours" + number);
    ESumm[std::size_t(n)] = MakeControl<QLineEdit>(calculator, "ESumm" + number);
    // Lecturer mode keeps this currency text; in overtime mode SGStaffSelectCell replaces it with
    // the employee's hourly rate.
    Lbl[std::size_t(n)] = MakeControl<QLabel>(calculator, "Lbl" + number, "евро"_cp);
    EditHours[std::size_t(n)]->setMaximumWidth(60);
    ESumm[std::size_t(n)]->setMaximumWidth(60);
    lines->addWidget(EditHours[std::size_t(n)], n, 1);
    lines->addWidget(MakeControl<QLabel>(calculator, "LblTimes" + number, "ч.  x"_cp), n, 2);
    lines->addWidget(ESumm[std::size_t(n)], n, 3);
    lines->addWidget(Lbl[std::size_t(n)], n, 4);
  }
  auto* calculate = MakeControl<QPushButton>(calculator, "BtnCalculate", "Изчисляване"_cp);
  lines->addWidget(calculate, 5, 1, 1, 4);
  auto* side = new QVBoxLayout;
  side->addWidget(calculator);
  side->addStretch();
  body->addLayout(side);
  layout->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* cancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(calculate, &QPushButton::clicked, this, &TFLektHours::BtnCalculateClick);
  connect(ok, &QPushButton::clicked, this, &TFLektHours::BtnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Runs last because it writes into the ESumm edits made above. The grid is left to showEvent.
  FormCreate();
}

void TFLektHours::FormCreate() {
  if (mode_ == kOvertimeMode) {
    const std::array<const char*, 5> coefficients = {"1.5", "1.75", "2.0", "", ""};
    for (std::size_t n = 0; n < 5; ++n) SetControlText(ESumm[n], coefficients[n]);
  } else {
    // The copy is both the source of the edits and the baseline BtnOkClick compares with to find
    // the rates the user changed.
    shownRates_ = CurrentSalariesConfig();
    for (std::size_t n = 0; n < 5; ++n)
      SetControlText(ESumm[n], shownRates_.lecturerRates[n].str());
  }
}

void TFLektHours::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // A later show event must not fill the grid again, since that would replace what the user has
  // typed.
  if (filled_) return;
  filled_ = true;
  FormShow();
}

void TFLektHours::FormShow() {
  StringGrid& grid = *SGStaff;
  const ModeFields fields = FieldsOf(mode_);
  const std::array<const char*, 6> titles = {
      "", "Номер"_cp.c_str(), "Име"_cp.c_str(), "Брой"_cp.c_str(), "Сума"_cp.c_str(), ""};
  for (int col = 0; col < 6; ++col) grid.SetCell(col, 0, titles[std::size_t(col)]);
  const std::vector<std::uint32_t> employees = EmployeesOnShow();
  // One blank row stays below the titles when there are no employees. Its id cell is empty, so
  // RowEmployee gives 0 and the calculator, the check and the writes pass it over.
  grid.SetRowCount(1 + std::max<int>(1, int(employees.size())));
  for (int row = 1; row < grid.RowCount(); ++row) ClearGridRowCells(grid, row);
  // Indexed by grid row, so entry 0 belongs to the title row and is not used.
  secondRecord_.assign(std::size_t(grid.RowCount()), false);
  shownHours_.Clear();
  shownAmounts_.Clear();
  int row = 1;
  for (const std::uint32_t id : employees) {
    grid.SetCell(0, row, std::to_string(row));
    grid.SetObject(0, row, id);
    grid.SetCell(kColNumber, row, FieldString(kTableStaff, id, kStaffFieldNumber));
    grid.SetCell(kColName, row, FormatPersonName(1, id, nullptr, 0));
    // The stored text is kept unformatted; WriteRow later asks these values whether the user
    // changed the cell.
    shownHours_.Keep(row, FieldString(kTableStaff, id, fields.hours));
    shownAmounts_.Keep(row, FieldString(kTablePayrollData, id, fields.amount));
    grid.SetCell(kColHours, row, *shownHours_.Find(row));
    grid.SetCell(kColAmount, row, *shownAmounts_.Find(row));
    grid.SetCell(kColId, row, std::to_string(id));
    secondRecord_[std::size_t(row)] = FieldString(kTableStaff, id, kStaffFieldContractKind) == "2";
    ++row;
  }
  AutoSizeGridColumns(grid);
  // The two widths are set after the automatic sizing so that they have the last word.
  grid.SetColWidth(kColId, -1);
  grid.SetColWidth(kColAmount, grid.Canvas().TextWidth(" 10000.00 "));
  markedRow_ = 0;
  // Forgetting the last employee makes the call below work out the hourly rate even if the same
  // employee is selected again after a refill.
  rateEmployee_ = 0;
  bool canSelect = true;
  SGStaffSelectCell(grid.Col(), grid.Row(), canSelect);
}

std::uint32_t TFLektHours::RowEmployee(int row) const {
  // Text that is no number, zero and negative numbers all mean a row without an employee.
  const auto id = ParseInt64(SGStaff->Cell(kColId, row));
  return id && *id > 0 ? std::uint32_t(*id) : 0;
}

void TFLektHours::SGStaffSelectCell(int col, int row, bool&) {
  markedRow_ = row;
  const std::uint32_t employee = RowEmployee(row);
  // The rate needs record reads and a pass over the payment kinds, so moving between the columns
  // of one row does not work it out again.
  if (employee != rateEmployee_) {
    rateEmployee_ = employee;
    if (mode_ == kOvertimeMode) {
      const std::string rate = "x " + FormatFixed(GetOvertimeHourlyRate(employee), 2);
      for (QLabel* label : Lbl) SetCaption(label, rate);
    }
  }
  const bool edits = col == kColHours || col == kColAmount;
  // Only hours and amount can be typed into; on the other columns the whole row is selected
  // instead.
  SGStaff->Editing = edits;
  SGStaff->SetRowSelect(!edits);
  // Repaints the whole view, because the row that was marked before must lose its colour too.
  SGStaff->viewport()->update();
}

void TFLektHours::SGStaffDrawCell(int col, int row, const QRect& rect, unsigned) {
  if (row < 1 || col < kColNumber || col > kColAmount) return;
  GridCanvas& canvas = SGStaff->Canvas();
  if (!canvas.painter()) return;
  const QPalette& palette = SGStaff->palette();
  // Hours and amount keep the plain edit colours even on the marked row; the mark and the yellow
  // show on number and name only.
  if (col >= kColHours) {
    canvas.brushColor = palette.base().color();
    canvas.fontColor = palette.text().color();
  } else if (row == markedRow_) {
    const bool focused = SGStaff->hasFocus() || SGStaff->EditorMode();
    canvas.brushColor = focused ? palette.highlight().color() : palette.button().color();
    canvas.fontColor = focused ? palette.highlightedText().color() : palette.buttonText().color();
  } else {
    const bool second = std::size_t(row) < secondRecord_.size() && secondRecord_[std::size_t(row)];
    canvas.brushColor = second ? QColor(Qt::yellow) : QColor(Qt::white);
    canvas.fontColor = Qt::black;
  }
  canvas.FillRect(rect);
  canvas.TextOut(rect.left() + 2, rect.top() + 2, SGStaff->Cell(col, row));
}

void TFLektHours::BtnCalculateClick() {
  const int row = SGStaff->Row();
  if (RowEmployee(row) == 0) return;
  double hours = 0, amount = 0;
  // In lecturer mode the ESumm edits already hold money per hour, so the factor is 1. In overtime
  // mode they hold coefficients: 8 hours x 1.5 x 10.00 is 120.00.
  const double rate = mode_ == kOvertimeMode ? GetOvertimeHourlyRate(RowEmployee(row)) : 1.0;
  for (std::size_t n = 0; n < 5; ++n) {
    const std::optional<double> h = CalculatorValue(EditHours[n]);
    if (!h) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни !"_cp);
      EditHours[n]->setFocus();
      return;
    }
    const std::optional<double> r = CalculatorValue(ESumm[n]);
    if (!r) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни !"_cp);
      ESumm[n]->setFocus();
      return;
    }
    // A negative entry ends the calculation without a message. The cells are set only after the
    // loop, so they keep their former texts.
    if (*h < 0 || *r < 0) return;
    hours += *h;
    // The sum is rounded once, at the end. A line with hours but no rate still adds its hours,
    // with 0 to the amount.
    amount += *h * *r * rate;
  }
  SGStaff->SetCell(kColHours, row, FormatNumberByType(ValueType::TEXT, hours));
  SGStaff->SetCell(kColAmount, row, FormatFixed(RoundMoney(amount), 2));
  SGStaff->viewport()->update();
}

bool TFLektHours::CheckRows() {
  StringGrid& grid = *SGStaff;
  for (int row = 1; row < grid.RowCount(); ++row) {
    // A blank row has no record to go to, so whatever was typed there is not checked.
    if (RowEmployee(row) == 0) continue;
    for (const int col : {kColHours, kColAmount}) {
      std::string text = grid.Cell(col, row);
      TrimSpaces(text);
      if (!ValidateByType(text, ValueType::CURRENCY)) {
        ShowMessageLines(this, MB_OK, nullptr,
                         std::string("Невалидни данни за "_cp) + std::to_string(row) + " " +
                             grid.Cell(kColName, row));
        // The editor is closed before the cursor moves to the bad cell, so that it is not left
        // open over another one.
        grid.HideEditor();
        grid.SetCol(col);
        grid.SetRow(row);
        grid.setFocus();
        return false;
      }
      // Validation may have normalised the text, such as " 2.5 " to "2.50"; putting it back makes
      // WriteRow store that form.
      if (text != grid.Cell(col, row)) grid.SetCell(col, row, text);
    }
  }
  return true;
}

void TFLektHours::WriteRow(int row) {
  const std::uint32_t id = RowEmployee(row);
  const ModeFields fields = FieldsOf(mode_);
  // Staff records are the personnel program's: an employee who is gone is
  // passed over, and payroll data is made only for one who exists.  Each
  // is an edit over the record as the form read it: a value the user left
  // as it was read is not written, so what another program stored
  // meanwhile stays.
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, id, staff)) return;
  const std::string& hours = SGStaff->Cell(kColHours, row);
  if (shownHours_.Changed(row, hours) && GetFieldText(staff, fields.hours) != hours) {
    // The copy must be taken before the field is set: it is the base from which the write tells
    // the user's edit.
    const RecordBuffer read = staff;
    SetFieldText(staff, fields.hours, hours, kRecordBufferSize);
    // A failure is told by the main window.
    (void)TableWriteRecord(kTableStaff, StoreBase(true, read), staff);
  }
  const std::string& amount = SGStaff->Cell(kColAmount, row);
  // Reached whether or not the hours were written, so either column can change alone.
  if (!shownAmounts_.Changed(row, amount)) return;
  RecordBuffer salData{};
  const bool salDataRead = TableReadRecord(kTablePayrollData, id, salData);
  if (!salDataRead) {
    // An empty amount does not bring a payroll record into being.
    if (amount.empty()) return;
    TableFreshRecord(kTablePayrollData, id, salData);
  } else if (GetFieldText(salData, fields.amount) == amount) {
    return;
  }
  const RecordBuffer readSalData = salData;
  SetFieldText(salData, fields.amount, amount, kRecordBufferSize);
  (void)TableWriteRecord(kTablePayrollData, StoreBase(salDataRead, readSalData), salData);
}

void TFLektHours::BtnOkClick() {
  // The editor is closed before CheckRows reads the cells.
  SGStaff->HideEditor();
  // Both columns of every row are checked before anything is written, so
  // that hours and amounts never come apart.
  if (!CheckRows()) return;
  // The rows are of a month another program may have closed meanwhile.
  if (!StoreInShownMonth(this, month_, year_, [&] {
        for (int row = 1; row < SGStaff->RowCount(); ++row)
          if (RowEmployee(row) != 0) WriteRow(row);
        return true;
      })) {
    reject();
    return;
  }
  if (mode_ == kLecturerMode) {
    // Only the rates the user changed go over the file as it is: another
    // copy's rates (a close into euro) stay where he left them.
    SalariesConfig rates = shownRates_;
    bool changed = false;
    for (std::size_t n = 0; n < 5; ++n) {
      std::string text = ControlText(ESumm[n]);
      TrimSpaces(text);
      // Compared after validation, so "7.2" typed over "7.20" is no change. An invalid rate is
      // skipped without a message and does not stop the form from closing.
      if (!ValidateByType(text, ValueType::CURRENCY) || shownRates_.lecturerRates[n].str() == text)
        continue;
      rates.lecturerRates[n].assign(text);
      changed = true;
    }
    // A failure is told by its sink.
    if (changed && !IsReadOnlyRun()) (void)StoreSalariesConfigChanges(shownRates_, rates);
  }
  accept();
}

void ShowLectureHours(QWidget* owner, int mode) {
  // The form lives on the stack for the length of the modal run; BtnOkClick has done its writes by
  // the time ShowModal returns.
  TFLektHours form(owner, mode);
  form.ShowModal();
}
