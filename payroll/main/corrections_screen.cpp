/*
 * Shows one employee's month-close and corrected payslips of a past month and runs the commands
 * that change them. LoadMonth fills the record and payslip members from the form's staffId_,
 * month_ and year_, sizes the two paint boxes and asks for a repaint; the paint callbacks then
 * draw from those members. The accrual, percentage and recalculation commands meet in ApplyChange,
 * which writes the corrected months, calculates them again and collects the differences into the
 * open month. The hand correction goes its own way, straight to the archived payslip. File
 * failures gather in writeFailures_ until ShowWriteFailures tells them. The staff index and the
 * engine month must be set before the form is made.
 */
#include "payroll/main/corrections_screen.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_key.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/payslip_changes.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/payslip_editor.h"
#include "payroll/main/payslip_screen.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/print/payslip_drawing.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

constexpr int kDesignedHeight = 560;
// The boxes have this height only until the constructor's first LoadMonth, which measures the
// payslips and sizes them anew.
constexpr int kBoxHeight = 280;
constexpr std::uint16_t kSalaryCode = 10000;

void NotAvailable(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr, "Командата още не е налична."_cp);
}

// The first month whose differences are collected: January 2023, unless the
// calculation settings fix another.
void CollectionStart(int& month, int& year) {
  const CalcSettings settings = GetCalcSettings();
  // A fixed start counts only when its month and year are both in range: month 13 of 2024, or
  // March 1999, is passed over and the collection starts in January 2023.
  if (settings.fixedStart && settings.month >= 1 && settings.month <= 12 && settings.year >= 2000 &&
      settings.year <= 2100) {
    month = settings.month;
    year = settings.year;
    return;
  }
  month = 1;
  year = 2023;
}

// The fonts the payslips are drawn with on the screen.
void UseScreenFonts(std::string_view face) {
  // The fonts and the frame width are kept outside the form. They must be set before LoadMonth
  // measures a payslip, since the measured heights depend on them, and set again after a print.
  SetPayslipMainFont(MakeLayoutFont(face, 8, 0));
  SetPayslipNamesFont(MakeLayoutFont(face, 8, std::uint8_t(kStyleBold)));
  SetPayslipFrameWidth(1);
}

}  // namespace

// The static inside the function is made at the first call, so a screen may install its dialog at
// any point of the start-up. Both functions begin empty, and an empty one is what the commands
// test for. The reference is to the one shared object: assigning to it changes the dialogs for
// every later caller.
CorrectionDialogs& InstalledCorrectionDialogs() {
  static CorrectionDialogs dialogs;
  return dialogs;
}

void FillCorrectionMonths(QComboBox* combo) {
  // With April 2025 open the rows run from January 2024 to March 2025, 12 + 3 = 15; with January
  // 2025 open, the 12 months of 2024.
  int month = 1, year = GetEngineYear() - 1;
  const int lastMonth = GetEngineMonth(), lastYear = GetEngineYear();
  // Both dates are the first of their month, so the comparison is by month alone, and the strict
  // "less than" keeps the open month out of the list.
  for (; CompareDates(1, month, year, 1, lastMonth, lastYear) < 0; NextMonth(month, year))
    AddItem(combo, StrPrintf("%s %d", std::string(MonthNames[std::size_t(month)]).c_str(), year),
            MakeMonthKey(month, year));
}

void RemindNapCorrection(QWidget* owner, std::uint32_t staffId) {
  ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr,
                   "Напомняме Ви, че, ако има разлика между оригиналния"_cp,
                   "и коригирания фиш, трябва да предадете в НАП"_cp,
                   "корекции към декларация No 1 за служителя"_cp,
                   FormatPersonName(1, staffId, nullptr, 0) + ".");
}

void RecalcPayslip(std::uint32_t staffId) {
  RecalcEmployeeMonth(staffId, GetEngineMonth(), GetEngineYear(), true);
}

// The white fill clears what the last payslip left, as a shorter one would not cover it. Without a
// callback the box stays white; calling an empty std::function would throw.
void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (OnPaint) OnPaint(painter);
}

// The order matters: the controls are made first, then the lists are filled and the month is
// loaded, and the signals are connected last. LoadMonth needs the fonts, both boxes and a settled
// staffId_.
TFCorrs::TFCorrs(QWidget* owner, int year, int month, std::uint32_t staffId)
    : FormBase(owner, "FCorrs", " Коригиране на фишовете за минали месеци"_cp),
      month_(month),
      year_(year),
      staffId_(staffId) {
  // As high as the screen allows in steps of 13 pixels, never lower than
  // designed.
  int height = kDesignedHeight;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // With 1040 pixels available the limit is 920, and 27 steps give 560 + 27 * 13 = 911; one more
    // would make 924. With a limit of 573 or less the loop adds nothing and the height stays 560.
    const int limit = screen->availableGeometry().height() - 120;
    while (height + 13 < limit) height += 13;
  }
  resize(900, height);
  // request_ lives as long as the form, so this is the code the accrual dialog gets the first
  // time; later it gets back what was last entered.
  request_.code = kSalaryCode;

  auto* menuBar = new QMenuBar(this);
  QMenu* menu = menuBar->addMenu(QString::fromUtf8("Коригиране"));
  menu->setObjectName("NCorrections");
  // The object names are used to find the actions again: DisableDirectWrites looks them up as
  // strings, so a name changed here must be changed there too, or the command stays enabled on
  // data that cannot be written.
  const auto item = [&](const char* name, std::string_view caption) {
    QAction* action = menu->addAction(FromCp1251(caption));
    action->setObjectName(name);
    return action;
  };
  QAction* CmChangeSalary = item("CmChangeSalary", "Промяна на начисление за минал период..."_cp);
  QAction* CmChangePercent =
      item("CmChangePercent", "Промяна на процент за минал период (служител)..."_cp);
  QAction* CmChangeEmployerPercent =
      item("CmChangeEmployerPercent", "Промяна на процент за минал период (работодател)..."_cp);
  QAction* CmRecalc = item("CmRecalc", "Преизчисляване на фишовете..."_cp);
  QAction* CmEditOriginal = item("CmEditOriginal", "Ръчно коригиране на оригиналния фиш..."_cp);
  CmRestoreOriginal = item("CmRestoreOriginal", "Възстановяване на оригиналния фиш..."_cp);
  CmRestoreOriginal->setVisible(false);
  CmRestoreOriginal->setEnabled(false);
  menu->addSeparator();
  QAction* CmPrint = item("CmPrint", "Отпечатване"_cp);
  QAction* CmExit = item("CmExit", "Изход"_cp);
  CmExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  auto* tools = new QHBoxLayout();
  const auto button = [&](const char* name, std::string_view hint) {
    auto* b = MakeControl<QToolButton>(this, name);
    b->setToolTip(FromCp1251(hint));
    b->setAutoRaise(true);
    tools->addWidget(b);
    return b;
  };
  auto* SBFirst = button("SBFirst", " В началото "_cp);
  SBFirst->setArrowType(Qt::UpArrow);
  auto* SBPrev = button("SBPrev", " Предишен "_cp);
  SBPrev->setArrowType(Qt::LeftArrow);
  auto* SBNext = button("SBNext", " Следващ "_cp);
  SBNext->setArrowType(Qt::RightArrow);
  auto* SBLast = button("SBLast", " В края "_cp);
  SBLast->setArrowType(Qt::DownArrow);
  auto* SBChangeSalary = button("SBChangeSalary", " Промяна на начисление "_cp);
  SBChangeSalary->setText("+");
  auto* SBPrint = button("SBPrint", " Отпечатване "_cp);
  SBPrint->setText("P");
  CmbMonth = MakeControl<QComboBox>(this, "CmbMonth");
  CmbMonth->setMaxVisibleItems(24);
  tools->addWidget(CmbMonth);
  tools->addWidget(MakeControl<QLabel>(this, "LblSortOrder", "Подреждане по"_cp));
  CBSortOrder = MakeControl<QComboBox>(this, "CBSortOrder");
  // count() is taken before the row is added, so the rows get the numbers 0, 1 and 2. The row's
  // position is what payslipSortMode stores and what FillStaffList passes on, so moving a row
  // would change what a saved setting selects.
  for (const auto& mode : {"Номер"_cp.view(), "Име"_cp.view(), "ЕГН"_cp.view()})
    AddItem(CBSortOrder, mode, CBSortOrder->count());
  tools->addWidget(CBSortOrder);
  auto* LblRecalcFrom = MakeControl<QLabel>(this, "LblRecalcFrom", "Преизчисли корекциите от"_cp);
  auto* CmbRecalcFrom = MakeControl<QComboBox>(this, "CmbRecalcFrom");
  for (QWidget* hidden :
       {static_cast<QWidget*>(LblRecalcFrom), static_cast<QWidget*>(CmbRecalcFrom)}) {
    hidden->setVisible(false);
    hidden->setEnabled(false);
  }
  tools->addStretch();

  ScrollBox = MakeControl<QScrollArea>(this, "ScrollBox");
  auto* boxes = new QWidget(ScrollBox);
  PBCorrected = new PaintBox(boxes);
  PBCorrected->setObjectName("PBCorrected");
  PBOriginal = new PaintBox(boxes);
  PBOriginal->setObjectName("PBOriginal");
  ScrollBox->setWidget(boxes);
  // The inner widget keeps the size LoadMonth gives it, so the scroll area scrolls when the two
  // payslips are higher than the view instead of squeezing them.
  ScrollBox->setWidgetResizable(false);
  CBStaff = MakeControl<QComboBox>(this, "CBStaff");
  CBStaff->setFixedWidth(260);

  auto* body = new QHBoxLayout();
  body->addWidget(ScrollBox, 1);
  body->addWidget(CBStaff, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addLayout(tools);
  layout->addLayout(body, 1);

  // Opening: the screen fonts, the months, the boxes, the employees.
  UseScreenFonts("Tahoma");
  FillCorrectionMonths(CmbMonth);
  // The box shows no row when the month asked for is not in the list; month_ and year_ still hold
  // it, and LoadMonth reads by them, not by the box.
  CmbMonth->setCurrentIndex(FindItemObject(CmbMonth, MakeMonthKey(month_, year_)));
  // The form has not been laid out yet, so the viewport may still be narrow; 600 is the least
  // width counted, which makes a box at least 588 wide. LoadMonth later changes the heights and
  // keeps this width.
  const int boxWidth = std::max(ScrollBox->viewport()->width(), 600) - 12;
  PBCorrected->setGeometry(4, 4, boxWidth, kBoxHeight);
  PBOriginal->setGeometry(4, 8 + kBoxHeight, boxWidth, kBoxHeight);
  boxes->resize(boxWidth + 8, 2 * kBoxHeight + 12);
  // The callbacks read the members at the time of painting, so after a reload update() is enough
  // and nothing has to be assigned again.
  PBCorrected->OnPaint = [this](QPainter& p) {
    DrawBox(p, corrected_, correctedStaff_, correctedSalData_, "Коригиран"_cp.c_str());
  };
  PBOriginal->OnPaint = [this](QPainter& p) {
    DrawBox(p, closed_, closedStaff_, closedSalData_, "Оригинален"_cp.c_str());
  };
  const std::uint16_t mode = CurrentSalariesConfig().payslipSortMode;
  // A stored mode above 2 has no row in the box and is shown as the first one.
  CBSortOrder->setCurrentIndex(mode <= 2 ? mode : 0);
  FillStaffList();
  const int index = FindItemObject(CBStaff, staffId_);
  // An employee who is not in the list is replaced by the one the box shows, so that the box and
  // staffId_ agree. With an empty list the id asked for stays.
  if (index >= 0)
    CBStaff->setCurrentIndex(index);
  else if (CBStaff->count() > 0)
    staffId_ = std::uint32_t(ItemObject(CBStaff, CBStaff->currentIndex()));
  LoadMonth();

  // Connected only after the first load: filling the boxes and setting their rows above would
  // otherwise call the slots, each loading the month again.
  connect(CmChangeSalary, &QAction::triggered, this, &TFCorrs::CmChangeSalaryClick);
  connect(SBChangeSalary, &QToolButton::clicked, this, &TFCorrs::CmChangeSalaryClick);
  connect(CmChangePercent, &QAction::triggered, this, &TFCorrs::CmChangePercentClick);
  connect(CmChangeEmployerPercent, &QAction::triggered, this,
          &TFCorrs::CmChangeEmployerPercentClick);
  connect(CmRecalc, &QAction::triggered, this, &TFCorrs::CmRecalcClick);
  connect(CmEditOriginal, &QAction::triggered, this, &TFCorrs::CmEditOriginalClick);
  connect(CmPrint, &QAction::triggered, this, &TFCorrs::CmPrintClick);
  connect(SBPrint, &QToolButton::clicked, this, &TFCorrs::CmPrintClick);
  connect(CmExit, &QAction::triggered, this, &QDialog::reject);
  connect(SBFirst, &QToolButton::clicked, this, &TFCorrs::SBFirstClick);
  connect(SBPrev, &QToolButton::clicked, this, &TFCorrs::SBPrevClick);
  connect(SBNext, &QToolButton::clicked, this, &TFCorrs::SBNextClick);
  connect(SBLast, &QToolButton::clicked, this, &TFCorrs::SBLastClick);
  connect(CmbMonth, &QComboBox::currentIndexChanged, this, &TFCorrs::CmbMonthChange);
  connect(CBSortOrder, &QComboBox::currentIndexChanged, this, &TFCorrs::CBSortOrderChange);
  connect(CBStaff, &QComboBox::currentIndexChanged, this, &TFCorrs::CBStaffChange);
  // The employee's payslips of the month, as the files hold them at each look.
  RefillAtLook([this] { LoadMonth(); });
}

// The navigation, the print and the exit stay enabled. Disabling an action stops its menu item,
// not its handler: CmRecalcClick called directly still runs, and the failed write is then told by
// ShowWriteFailures.
void TFCorrs::DisableDirectWrites() {
  for (const char* name : {"CmChangeSalary", "CmChangePercent", "CmChangeEmployerPercent",
                           "CmRecalc", "CmEditOriginal"})
    if (auto* action = findChild<QAction*>(name)) action->setEnabled(false);
  Control<QToolButton>("SBChangeSalary")->setEnabled(false);
}

// ---- the employee and the month -------------------------------------------------------

void TFCorrs::FillStaffList() {
  // A box without a selected row gives -1, which is taken as the first order.
  FillStaffNameList(CBStaff, std::max(CBSortOrder->currentIndex(), 0), 22);
}

void TFCorrs::CBSortOrderChange() {
  CurrentSalariesConfig().payslipSortMode = std::uint16_t(std::max(CBSortOrder->currentIndex(), 0));
  FillStaffList();
  // The row is selected again with the signals blocked, so that CBStaffChange does not load the
  // month for a mere change of order.
  const QSignalBlocker block(CBStaff);
  const int index = FindItemObject(CBStaff, staffId_);
  if (index >= 0) CBStaff->setCurrentIndex(index);
}

// The index is -1 while the box has no selected row, as when its list is emptied; the employee
// shown then stays.
void TFCorrs::CBStaffChange() {
  const int index = CBStaff->currentIndex();
  if (index >= 0) ShowStaff(std::uint32_t(ItemObject(CBStaff, index)));
}

// The way to another employee for both the box and the four buttons. An id of 0 means that there
// is nobody to go to and leaves the screen as it is.
void TFCorrs::ShowStaff(std::uint32_t staffId) {
  if (staffId == 0) return;
  staffId_ = staffId;
  {
    // Without the block, setting the row would come back here through CBStaffChange and load the
    // month twice. An employee missing from the list is still loaded; the box just keeps its row.
    const QSignalBlocker block(CBStaff);
    const int index = FindItemObject(CBStaff, staffId);
    if (index >= 0) CBStaff->setCurrentIndex(index);
  }
  LoadMonth();
}

void TFCorrs::SBFirstClick() {
  ShowStaff(FirstFilteredStaff());
}
void TFCorrs::SBPrevClick() {
  ShowStaff(PrevFilteredStaff(staffId_));
}
void TFCorrs::SBNextClick() {
  ShowStaff(NextFilteredStaff(staffId_));
}
void TFCorrs::SBLastClick() {
  ShowStaff(LastFilteredStaff());
}

void TFCorrs::CmbMonthChange() {
  const int index = CmbMonth->currentIndex();
  if (index < 0) return;
  // The key is split straight into month_ and year_, which every later command takes as its month.
  SplitMonthKey(int(ItemObject(CmbMonth, index)), month_, year_);
  LoadMonth();
}

// A closed record comes from the month's archive, else from the current table, else it is a fresh
// one. A corrected record or payslip that does not exist is a copy of the closed one, so a month
// never corrected shows two equal payslips.
void TFCorrs::LoadMonth() {
  const auto load = [&](TableId tableId, RecordBuffer& closed, RecordBuffer& corrected) {
    // The buffers are members and still hold the employee or month shown before, so they are
    // cleared before each read.
    closed.fill(0);
    if (!ReadArchivedRecord(tableId, staffId_, month_, year_, closed) &&
        !TableReadRecord(tableId, staffId_, closed))
      TableFreshRecord(tableId, staffId_, closed);
    corrected.fill(0);
    const bool found = tableId == kTableStaff
                           ? ReadCorrectedStaff(staffId_, month_, year_, corrected)
                           : ReadCorrectedSalData(staffId_, month_, year_, corrected);
    if (!found) corrected = closed;
  };
  load(kTableStaff, closedStaff_, correctedStaff_);
  load(kTablePayrollData, closedSalData_, correctedSalData_);
  // A month without its archived payslip shows a zeroed one.
  (void)ReadArchivedPayroll(staffId_, month_, year_, closed_);
  if (!ReadCorrectedPayroll(staffId_, month_, year_, corrected_)) corrected_ = closed_;

  // Measuring needs a painter, and there is none outside a paint event; one on a single-pixel
  // image serves, as only the heights are used.
  QImage image(1, 1, QImage::Format_RGB32);
  QPainter painter(&image);
  int width = 0, upper = 0, lower = 0;
  MeasurePayslip(painter, corrected_, width, upper);
  MeasurePayslip(painter, closed_, width, lower);
  painter.end();
  // With upper = 300 and lower = 280, the corrected box is 308 high at y = 4, the original starts
  // at 4 + 316 = 320, leaving a gap of 8, and ends at 608, and the inner widget is 612 high.
  PBCorrected->resize(PBCorrected->width(), upper + 8);
  PBOriginal->setGeometry(PBOriginal->x(), PBCorrected->y() + upper + 8 + 8, PBOriginal->width(),
                          lower + 8);
  PBOriginal->parentWidget()->resize(PBOriginal->parentWidget()->width(),
                                     PBOriginal->y() + lower + 12);
  // A resize to the same size repaints nothing, so the new data must be asked for explicitly.
  PBCorrected->update();
  PBOriginal->update();
}

void TFCorrs::DrawBox(QPainter& painter, const PayrollRecord& payslip, ConstRecordSpan staff,
                      ConstRecordSpan salData, const char* title) {
  const EngineLock lock;
  DrawPayslip(painter, 4, 4, painter.device()->width(), painter.device()->height(), month_, year_,
              &payslip, staff, salData, 0, title, true);
}

// ---- the commands ------------------------------------------------------------------------

void TFCorrs::ShowWriteFailures() {
  if (writeFailures_.empty()) return;
  // The failures are taken out of the member first, so that the next command starts with an empty
  // list and none is told twice.
  std::vector<std::string> lines = std::move(writeFailures_);
  writeFailures_.clear();
  // The list always ends up five long, as the box takes five lines: of seven failures the first
  // five are shown, and two are followed by three empty lines.
  lines.resize(std::min<std::size_t>(lines.size(), 5));
  lines.resize(5);
  const auto line = [&](std::size_t i) -> MessageText {
    return lines[i].empty() ? MessageText() : MessageText(lines[i]);
  };
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, line(0), line(1), line(2), line(3),
                   line(4));
}

// Nothing is written when AwaitPayslips returns false. A null change means a plain recalculation.
// With April 2025 open and a change from February, February and March are calculated again, then
// the differences are collected into April.
void TFCorrs::ApplyChange(const std::function<bool()>& change, int fromMonth, int fromYear) {
  int startMonth = 0, startYear = 0;
  // The collection has its own start, usually far before fromMonth: the differences posted in the
  // open month are those of all its corrected months together, not just of this change.
  CollectionStart(startMonth, startYear);
  if (!AwaitPayslips(this)) return;
  const int month = GetEngineMonth(), year = GetEngineYear();
  // A corrected copy that cannot be written stops the correction: nothing is
  // collected from months that were not all written.
  bool ok;
  {
    const ArchiveWriteFailureCollector collect(writeFailures_);
    // Of a change, the base sums as the months give them before it: only
    // those it alters are stored.  The recalculation asked for as such
    // stores every sum it computes otherwise than the record holds.
    std::optional<BaseSumsBeforeCorrection> before;
    if (change) before = TakeBaseSumsBeforeCorrection(staffId_, fromMonth, fromYear, month, year);
    // The steps depend on each other in this order: the recalculation reads the changed values,
    // and the collection compares the recalculated payslips. The first one to fail keeps the rest
    // from running.
    ok = (!change || change()) &&
         RecalcCorrectedMonths(staffId_, fromMonth, fromYear, month, year,
                               before ? &*before : nullptr) &&
         CollectCorrectionDifferences(staffId_, startMonth, startYear, month, year);
  }
  if (!ok) {
    // A step can fail without a file failure being collected; the general line makes sure the user
    // is told something. The month is then loaded again, so the screen follows the files.
    if (writeFailures_.empty())
      writeFailures_.emplace_back("Корекцията не можа да бъде записана."_cp.c_str());
    ShowWriteFailures();
    LoadMonth();
    return;
  }
  Finish(true);
}

// ApplyChange passes true, since the collected differences alter the open month's payslip. The
// hand correction collects none and passes false.
void TFCorrs::Finish(bool recalc) {
  if (recalc) RecalcPayslip(staffId_);
  LoadMonth();
  RemindNapCorrection(this, staffId_);
}

void TFCorrs::CmChangeSalaryClick() {
  const auto& dialog = InstalledCorrectionDialogs().changeAccrual;
  if (!dialog) return NotAvailable(this);
  // The months start from the one on the screen at each opening, while the code and the value stay
  // as last entered.
  request_.fromMonth = request_.toMonth = month_;
  request_.fromYear = request_.toYear = year_;
  if (!dialog(this, request_)) return;
  const CorrectionRequest r = request_;
  ApplyChange(
      [&] {
        return SetValueInCorrectedMonths(staffId_, r.code, r.tag, r.value, r.fromMonth, r.fromYear,
                                         r.toMonth, r.toYear, r.codeIsStaffTag);
      },
      r.fromMonth, r.fromYear);
}

void TFCorrs::CmChangePercentClick() {
  ChangePercent(false);
}

void TFCorrs::CmChangeEmployerPercentClick() {
  ChangePercent(true);
}

void TFCorrs::ChangePercent(bool employer) {
  const auto& dialog = InstalledCorrectionDialogs().changePercent;
  if (!dialog) return NotAvailable(this);
  // Unlike the accrual request, this one is made anew each time, so no code or percentage is
  // carried over from the last change.
  PercentRequest r;
  r.fromMonth = r.toMonth = month_;
  r.fromYear = r.toYear = year_;
  if (!dialog(this, r, employer)) return;
  // For the employee, code 14100 with 7.58 is stored in the SalData field 14007, found from the
  // code; for the employer, code 14507 is itself the field's tag.
  ApplyChange(
      [&] {
        // The employee's percentage is the input of his contribution kind,
        // the employer's a SalData field of its own.
        return employer
                   ? SetSalDataInCorrectedMonths(staffId_, FieldTag(std::int16_t(r.code)), r.value,
                                                 r.fromMonth, r.fromYear, r.toMonth, r.toYear)
                   : SetValueInCorrectedMonths(staffId_, r.code, kNoField, r.value, r.fromMonth,
                                               r.fromYear, r.toMonth, r.toYear, false);
      },
      r.fromMonth, r.fromYear);
}

void TFCorrs::CmRecalcClick() {
  int lastMonth = GetEngineMonth(), lastYear = GetEngineYear();
  // The last month that can be corrected is the one before the open month; it ends the range named
  // in the question.
  PrevMonth(lastMonth, lastYear);
  const std::string name(MonthNames[std::size_t(month_)]);
  // With April 2025 open, March 2025 is named alone, as "Март 2025 г."; from January the text is
  // "месеците от Януари 2025 г. до Март 2025 г.".
  const std::string months = month_ == lastMonth && year_ == lastYear
                                 ? name + " " + std::to_string(year_) + " г."_cp.c_str()
                                 : "месеците от "_cp.c_str() + name + " " + std::to_string(year_) +
                                       " г. до "_cp.c_str() +
                                       std::string(MonthNames[std::size_t(lastMonth)]) + " " +
                                       std::to_string(lastYear) + " г."_cp.c_str();
  if (ShowMessageLines(
          this, MB_OKCANCEL | MB_ICONQUESTION, nullptr, "Фишът и базовите суми на служителя за"_cp,
          months, "ще бъдат преизчислени. Корекциите ще"_cp,
          "бъдат включени в текущата ведомост."_cp, "Искате ли да продължите ?"_cp) != IDOK)
    return;
  ApplyChange(nullptr, month_, year_);
}

namespace {

// Whether the two payslips hold the same items in the same order.
bool SameItems(const PayrollRecord& a, const PayrollRecord& b) {
  // The counts are compared first because the loops index both payslips by the counts of a.
  // Entries past the count are not looked at, nor are the totals.
  if (a.accrualCount != b.accrualCount || a.deductionCount != b.deductionCount) return false;
  for (int i = 0; i < a.accrualCount; ++i)
    if (a.accrualCodes[i] != b.accrualCodes[i] ||
        a.accrualQuantities[i] != b.accrualQuantities[i] ||
        a.accrualAmounts[i] != b.accrualAmounts[i])
      return false;
  for (int i = 0; i < a.deductionCount; ++i)
    if (a.deductionCodes[i] != b.deductionCodes[i] ||
        a.deductionQuantities[i] != b.deductionQuantities[i] ||
        a.deductionAmounts[i] != b.deductionAmounts[i])
      return false;
  return true;
}

}  // namespace

// Works with three states of the payslip: as shown to the user, as he edited it, and as the
// archive holds it when the store is made. The first two give his changes, which are then put over
// the third.
void TFCorrs::CmEditOriginalClick() {
  PayrollRecord payslip;
  if (!ReadArchivedPayroll(staffId_, month_, year_, payslip)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Служителят няма оригинален"_cp,
                     "фиш за избрания месец."_cp);
    return;
  }
  payslip.employeeId = staffId_;
  // The copy must be taken before the editor opens, as the editor changes payslip in place.
  const PayrollRecord shown = payslip;
  // The month's base sums as this program holds them at the open: the sums
  // the change alters go over them, and another copy's change of one since
  // refuses that store.
  RecordBuffer baseSums{};
  // An employee without a base sums record is remembered here, and the store is then given an
  // empty span in place of the buffer.
  const bool hasBaseSums = TableReadRecord(kTableBaseSums, staffId_, baseSums);
  // Confirmed as shown: nothing is stored, nor the month's base sums made
  // again over what another copy stored meanwhile.
  if (!EditPayslipItems(this, payslip) || SameItems(payslip, shown)) return;
  if (!AwaitPayslips(this)) return;
  RecordBuffer staff{};
  if (!ReadArchivedRecord(kTableStaff, staffId_, month_, year_, staff))
    TableFreshRecord(kTableStaff, staffId_, staff);
  // The user's changes go over the payslip as the archive holds it now:
  // another program's changes of its other items stay.
  bool saved;
  bool refused = false;
  {
    const ArchiveWriteFailureCollector collect(writeFailures_);
    // If the salary was shown as 2000.00 and edited to 2100.00 while another program changed a
    // deduction to 12.34, both changes are kept. If the other program changed the salary itself,
    // the store is refused. The callback works out the totals over the merged payslip, so they fit
    // both changes.
    saved = StoreArchivedPayslipChanges(
        month_, year_, shown, payslip,
        hasBaseSums ? ConstRecordSpan(baseSums) : ConstRecordSpan(),
        [&](PayrollRecord& result, const PayrollRecord& held) {
          RecalcArchivedPayslipTotals(result, held, month_, year_, staff);
        },
        &refused);
  }
  // Looked at before saved, because a refusal is not a file failure and has its own message. The
  // reload shows the item as the other program left it.
  if (refused) {
    // An item the user changed is not on the payslip as he saw it any more.
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                     "Перото е променено или премахнато от друга програма."_cp,
                     "Промяната не е съхранена."_cp);
    LoadMonth();
    return;
  }
  if (!saved) {
    ShowWriteFailures();
    LoadMonth();
    return;
  }
  Finish(false);
}

void TFCorrs::CmPrintClick() {
  hide();
  PrintOnePayslipPage(this, month_, year_, false, [&](QPainter& painter, int left, int top) {
    const EngineLock lock;
    DrawCorrectedPayslipPair(painter, left, top, painter.device()->width(),
                             painter.device()->height(), staffId_, month_, year_, 0);
  });
  // The print may leave its own fonts set. They are replaced before show(), so the boxes are not
  // painted with them; the form is hidden in between.
  UseScreenFonts("MS Sans Serif");
  show();
}

void ShowCorrections(QWidget* owner, int year, int month, std::uint32_t staffId) {
  TFCorrs form(owner, year, month, staffId);
  form.ShowModal();
}
