/*
 * Shows a month's recapitulation on screen sheets and sends the same rows to a system printer, a
 * text device or a text file. The constructor takes the month, staff filter and currency; the
 * first show runs ShowSteps, which applies the report settings and calls RecalcRecapitulation.
 * That rebuilds table_ and ends in LayoutSheets, which lays report_ out over the same table for
 * PaintSheet to draw. Export and printing rebuild at the command and again once confirmed.
 * Printing borrows report_ for the printer's layout, so the screen layout has to be made again
 * afterwards.
 */
#include "payroll/main/recap_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/corrections_screen.h"
#include "payroll/main/print_conf_form.h"
#include "payroll/main/print_pages_form.h"
#include "payroll/main/print_payslips.h"
#include "payroll/main/wage_fund_kinds.h"
#include "payroll/reports/select_divisions.h"
#include "payroll/reports/select_month.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_order.h"
#include "shared/settings/layout_bounds.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/system_printers.h"
#include "shared/ui/wait_window.h"

namespace {

// The kind is at once the value kept in the settings, the argument of BuildRecap and the index
// into groupItems_, so a number must not be reused for another grouping. The captions are in 1251.
struct Grouping {
  int kind;
  const char* name;
  std::string_view caption;
};
// The order here is the order in the menu. The kinds 1-8 are also the range checked by
// RecapGroupingOnShow and NGroupClick, and groupItems_ has nine slots with slot 0 left null; a
// ninth kind needs changes in those places too.
constexpr Grouping kGroupings[] = {
    {1, "NGroupAge", "Преди /след 60 г."_cp},
    {2, "NGroupCategories", "Категории"_cp},
    {3, "NGroupDivisions", "Отдели"_cp},
    {4, "NGroupPositions", "Длъжности"_cp},
    {5, "NGroupEducation", "Образование"_cp},
    {6, "NGroupProfessions", "КГП"_cp},
    {7, "NGroupSex", "Пол"_cp},
    {8, "NGroupRecapGroups", "Групи"_cp},
};

// The PDF file proposed for the recapitulation of a month where there is no
// printer: "Рекапитулация MM.YYYY.pdf" in the program folder's Docs (1251).
std::string ProposedRecapFile(int month, int year) {
  // Month and year are padded with zeros: March 2025 gives "Рекапитулация 03.2025.pdf".
  const std::string name =
      std::string("Рекапитулация"_cp) + StrPrintf(" %02d.%04d.pdf", month, year);
  return PathToCp1251(GetProgramFolder() / "Docs" / PathFromCp1251(name));
}

}  // namespace

int RecapGroupingOnShow(int stored) {
  // The result can index groupItems_ without a further check: 8 stays 8, while 0, 9 and -1 give 2.
  return stored >= 1 && stored <= 8 ? stored : 2;
}

// Builds the controls and takes the starting state, but no rows: those come with the first show,
// in ShowSteps.
TFRecapit::TFRecapit(QWidget* owner) : FormBase(owner, "FRecapit", "Рекапитулации"_cp) {
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowFlag(Qt::WindowSystemMenuHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* TopPanel = MakeControl<QWidget>(this, "TopPanel");
  ChkCurrency = MakeControl<QCheckBox>(TopPanel, "ChkCurrency", " Покажи сумите в левове"_cp);
  CurrencyPanel = MakeControl<QLabel>(TopPanel, "CurrencyPanel");
  CurrencyPanel->setAlignment(Qt::AlignCenter);
  CurrencyPanel->setMinimumWidth(48);
  auto* BtnEurBgn = MakeControl<QPushButton>(TopPanel, "BtnEurBgn", "EUR/BGN");
  BtnEurBgn->setVisible(false);
  BtnEurBgn->setEnabled(false);
  // The keys move the sheets: nothing on the form takes the focus from it.
  ChkCurrency->setFocusPolicy(Qt::NoFocus);
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(8, 4, 8, 4);
  top->addWidget(ChkCurrency);
  top->addWidget(CurrencyPanel);
  top->addWidget(BtnEurBgn);
  top->addStretch(1);

  scrollBox_ = MakeControl<QScrollArea>(this, "ScrollBox");
  scrollBox_->setFocusPolicy(Qt::NoFocus);
  // The sheets keep the size LayoutSheets gives them and are scrolled, instead of being fitted to
  // the viewport.
  scrollBox_->setWidgetResizable(false);
  // keyPressEvent moves by this step, and the wheel by four of them for a notch, 64 pixels.
  scrollBox_->verticalScrollBar()->setSingleStep(16);
  scrollBox_->verticalScrollBar()->setTracking(true);
  scrollBox_->horizontalScrollBar()->setTracking(true);
  // Made without a parent: setWidget below hands it over to the scroll area.
  sheets_ = new QWidget;
  sheets_->setObjectName("Sheets");
  // White sheets on a grey ground.
  QPalette ground = sheets_->palette();
  ground.setColor(QPalette::Window, QColor(128, 128, 128));
  sheets_->setPalette(ground);
  sheets_->setAutoFillBackground(true);
  for (int k = 0; k < kRecapScreenPages; ++k) {
    auto* box = new PaintBox(sheets_);
    box->setObjectName(QString("PaintBox%1").arg(k + 1));
    // Sheets lie one under another, 1123 + 8 pixels apart: their tops are at 8, 1139, 2270 and
    // 3401.
    box->setGeometry(kRecapSheetGap, kRecapSheetGap + k * (kRecapSheetHeight + kRecapSheetGap),
                     kRecapSheetWidth, kRecapSheetHeight);
    // k is captured by value, as the callback runs long after the loop has ended.
    box->OnPaint = [this, k](QPainter& dc) { PaintSheet(k, dc); };
    paintBoxes_[std::size_t(k)] = box;
  }
  // To begin with 810 by 4532 pixels. LayoutSheets changes just the width later; the height stays.
  sheets_->resize(kRecapSheetWidth + 2 * kRecapSheetGap,
                  kRecapScreenPages * (kRecapSheetHeight + kRecapSheetGap) + kRecapSheetGap);
  scrollBox_->setWidget(sheets_);
  // Wheel events arrive at the viewport and not at the form, so eventFilter has to watch it there.
  scrollBox_->viewport()->installEventFilter(this);

  // Must come before the layout below, which looks the menu bar up by its name, and before the
  // first show, which uses groupItems_.
  BuildMenus();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(findChild<QMenuBar*>("MainMenu"));
  layout->addWidget(TopPanel);
  layout->addWidget(scrollBox_, 1);

  // The screen less a margin, centred on the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->geometry();
    // A desktop of 1920 by 1080 gives 1870 by 1000; a very small one still gives at least 320 by
    // 240.
    resize(std::max(desktop.width() - 50, 320), std::max(desktop.height() - 80, 240));
    // rect() has the new size only after the resize, so the order of the two calls matters for the
    // centring.
    move(desktop.center() - rect().center());
  }

  // The state at creation: the engine month, the employer and division of
  // the staff filter (the division only when the filter names both), the
  // currency of the month.
  month_ = GetEngineMonth();
  year_ = GetEngineYear();
  const StaffFilter filter = GetStaffFilter();
  employer_ = std::uint32_t(filter.employer);
  // With divisions_ left empty the recapitulation is not narrowed to any division.
  if (filter.employer != 0 && filter.division != 0)
    divisions_.push_back(std::uint32_t(filter.division));
  const bool euro = IsEuroPeriod(month_, year_);
  // A tick means leva, so the box holds the opposite of the euro flag here and wherever it is
  // read.
  ChkCurrency->setChecked(!euro);
  ShowCurrencyCaption(CurrencyPanel, euro);
  // The disabled box also serves as the mark that the show steps have not run yet: showEvent tests
  // it and ShowSteps enables it.
  ChkCurrency->setEnabled(false);

  // clicked comes from the user's clicks and not from setChecked, so setting the box from code
  // starts no rebuild.
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { ChkCurrencyClick(); });
}

TFRecapit::~TFRecapit() {
  table_.FreeRecapRows();
}

// Makes the menus and connects their items to the handlers. The object names given here are the
// ones the items are looked up by.
void TFRecapit::BuildMenus() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu");
  const auto item = [this](QMenu* menu, const char* name, std::string_view caption) {
    QAction* action = menu->addAction(FromCp1251(caption));
    action->setObjectName(name);
    action->setParent(this);
    return action;
  };
  QMenu* recap = bar->addMenu(FromCp1251("Рекапитулация"_cp));
  recap->setObjectName("NRecap");
  QMenu* by = recap->addMenu(FromCp1251("Рекапитулация по"_cp));
  by->setObjectName("NRecapBy");
  auto* radio = new QActionGroup(this);
  // Checking one grouping unchecks the one before; ShowSteps and NGroupClick rely on it and clear
  // nothing themselves.
  radio->setExclusive(true);
  for (const Grouping& g : kGroupings) {
    QAction* action = item(by, g.name, g.caption);
    action->setCheckable(true);
    radio->addAction(action);
    groupItems_[std::size_t(g.kind)] = action;
    // triggered is not sent by setChecked, so ShowSteps can tick an item without NGroupClick
    // storing it as the user's choice.
    connect(action, &QAction::triggered, this, [this, kind = g.kind] { NGroupClick(kind); });
  }
  QAction* divisions = item(recap, "NSelectDivisions", "Подбор на отдели..."_cp);
  // Kept in a member because NSelectMonthClick switches it on and off with the month.
  NWageFund = item(recap, "NWageFund", "Пера изплащани от ФРЗ..."_cp);
  QAction* monthItem = item(recap, "NSelectMonth", "Избор на месец..."_cp);
  QAction* exitItem = item(recap, "NExit", "Изход"_cp);
  exitItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  QMenu* print = bar->addMenu(FromCp1251("Печат"_cp));
  print->setObjectName("NPrintMenu");
  QAction* printItem = item(print, "NPrint", "Отпечатване..."_cp);
  printItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* config = item(print, "NPrintConfig", "Настройка на отпечатването..."_cp);
  QAction* exportItem = item(print, "NExport", "Експорт..."_cp);
  // The items with shortcuts are added to the form as well, so the keys belong to the window and
  // not just to the menus.
  for (QAction* action : {exitItem, printItem}) addAction(action);

  connect(divisions, &QAction::triggered, this, [this] { NSelectDivisionsClick(); });
  connect(NWageFund, &QAction::triggered, this, [this] { NWageFundClick(); });
  connect(monthItem, &QAction::triggered, this, [this] { NSelectMonthClick(); });
  connect(exitItem, &QAction::triggered, this, &QDialog::reject);
  connect(printItem, &QAction::triggered, this, [this] { NPrintClick(); });
  connect(config, &QAction::triggered, this, [this] { NPrintConfigClick(); });
  connect(exportItem, &QAction::triggered, this, [this] { NExportClick(); });
}

QWidget* TFRecapit::Sheet(int k) const {
  // Null for an index outside 0-3, so callers can ask without knowing how many sheets there are.
  return k >= 0 && k < kRecapScreenPages ? paintBoxes_[std::size_t(k)] : nullptr;
}

void TFRecapit::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // A form can get more than one show event, for instance when hidden and shown again; the steps
  // run just while the currency box is still disabled.
  if (!ChkCurrency->isEnabled()) ShowSteps();
}

void TFRecapit::ShowSteps() {
  // Set before the rebuild, because the layout at its end measures the columns with these
  // settings.
  SetReportSettings(PrintedLayout(CurrentSalariesConfig().recapLayout, CurrentPrinterSettings()));
  // The grouping shown first is the one remembered (a stored one out of
  // range shows as 2, and stays stored as it is: no choice of the user's).
  const int kind = RecapGroupingOnShow(CurrentSalariesConfig().recapView);
  groupItems_[std::size_t(kind)]->setChecked(true);
  RecalcRecapitulation(kind);
  // Enabled last, which lets clicks through and keeps a later show event from running the steps
  // again.
  ChkCurrency->setEnabled(true);
}

void TFRecapit::NGroupClick(int kind) {
  // Keeps the index into groupItems_ and the stored setting within 1-8.
  if (kind < 1 || kind > 8) return;
  // Chosen from the menu, the item is ticked already; this keeps the tick right when the handler
  // is called directly.
  groupItems_[std::size_t(kind)]->setChecked(true);
  CurrentSalariesConfig().recapView = kind;
  RecalcRecapitulation(kind);
}

// The one way to new rows: waits for the payslips, builds, converts the currency when needed, lays
// the sheets out and scrolls back to the top left. The kind is kept even when the wait is given
// up, so a later rebuild uses it.
void TFRecapit::RecalcRecapitulation(int kind) {
  kind_ = kind;
  // Given up here, the form goes on showing the rows and sheets it had.
  if (!AwaitPayslips(this)) return;
  // A failed write of the month's recapitulation archive leaves the rows
  // built: they are shown all the same.
  static_cast<void>(table_.BuildRecap(kind, employer_, 0, month_, year_, corrected_, divisions_));
  const bool payslipEuro = IsEuroPeriod(month_, year_);
  const bool displayEuro = !ChkCurrency->isChecked();
  // Rows are built in the currency of the month and converted just when the box asks for the other
  // one. March 2025 is in leva: with the box ticked nothing is done, with it cleared the amounts
  // become euro. As each conversion starts from fresh rows, none is applied on top of another.
  if (payslipEuro != displayEuro) {
    table_.ConvertRecapCurrency(displayEuro);
    // The title names the currency, so it has to change along with the amounts, from "(BGN)" to
    // "(EUR)" for example.
    table_.SetRecapTitle(month_, year_, corrected_, displayEuro);
  }

  // After the conversion, so that the sheets are measured from the rows finally shown.
  LayoutSheets();
  scrollBox_->horizontalScrollBar()->setValue(0);
  scrollBox_->verticalScrollBar()->setValue(0);
}

// Measures on an image off the screen, then fits the sheets to the result. Needed after any change
// of the rows or fonts, and after report_ has been laid out for a printer.
void TFRecapit::LayoutSheets() {
  // The layout of the screen sheets: as wide as the table with its margins
  // when that is wider than a sheet.
  QImage sheet(kRecapSheetWidth, kRecapSheetHeight, QImage::Format_RGB32);
  int needed = 0;
  {
    QPainter dc(&sheet);
    // Rows may reach down to 1123 - 38 = 1085, which leaves the bottom margin free.
    screenPages_ = report_.LayoutRecapCanvas(dc, kRecapSheetHeight - kRecapSheetMargin);
    needed = report_.ReportTableWidth() + 2 * kRecapSheetMargin;
  }
  // A table 800 pixels wide needs 800 + 2 * 38 = 876, so the sheets become 876 wide; one of 700
  // needs 776 and they stay at 794.
  const int width = std::max(kRecapSheetWidth, needed);
  for (PaintBox* box : paintBoxes_) box->resize(width, kRecapSheetHeight);
  sheets_->resize(width + 2 * kRecapSheetGap, sheets_->height());
  // Asked for explicitly: a sheet whose size did not change would not repaint itself for new rows.
  for (PaintBox* box : paintBoxes_) box->update();
}

void TFRecapit::PaintSheet(int k, QPainter& dc) {
  const PaintBox* box = paintBoxes_[std::size_t(k)];
  // A sheet past the last page stays blank.
  if (k >= screenPages_ || table_.RowCount() == 0) return;
  // Left and top are the margins, right and bottom the edges of the box; the width already has
  // room for both side margins from LayoutSheets.
  report_.DrawReportPage(dc, k, kRecapSheetMargin, kRecapSheetMargin, box->width(), box->height());
}

// Scrolls the sheets; a key not handled here goes on to the base form. The scroll bar keeps its
// value within its range, so moves past either end simply stop there.
void TFRecapit::keyPressEvent(QKeyEvent* event) {
  QScrollBar* vertical = scrollBox_->verticalScrollBar();
  QScrollBar* horizontal = scrollBox_->horizontalScrollBar();
  switch (event->key()) {
    case Qt::Key_PageUp:
      vertical->setValue(vertical->value() - scrollBox_->height());
      return;
    case Qt::Key_PageDown:
      vertical->setValue(vertical->value() + scrollBox_->height());
      return;
    case Qt::Key_Up:
      vertical->setValue(vertical->value() - vertical->singleStep());
      return;
    case Qt::Key_Down:
      vertical->setValue(vertical->value() + vertical->singleStep());
      return;
    case Qt::Key_Left:
      horizontal->setValue(horizontal->value() - horizontal->singleStep());
      return;
    case Qt::Key_Right:
      horizontal->setValue(horizontal->value() + horizontal->singleStep());
      return;
    default:
      FormBase::keyPressEvent(event);
  }
}

// Turns the wheel into arrow keys for the form and swallows the event, so the scroll area does not
// scroll a second time by itself.
bool TFRecapit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollBox_->viewport() && event->type() == QEvent::Wheel) {
    // Each step of the wheel: four presses of the arrow key.
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // A delta of -360 is three steps, thus twelve Down keys; a small one such as 30 divides to 0
    // and is raised to one step.
    const int steps = std::max(1, std::abs(delta) / 120);
    const Qt::Key key = delta > 0 ? Qt::Key_Up : Qt::Key_Down;
    // Without a vertical delta nothing moves, though the event is still taken. The posted keys
    // belong to Qt's event queue and act when the event loop next runs, not inside this call.
    if (delta != 0)
      for (int i = 0; i < 4 * steps; ++i)
        QApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    return true;
  }
  return FormBase::eventFilter(watched, event);
}

void TFRecapit::ChkCurrencyClick() {
  if (!ChkCurrency->isEnabled()) return;
  // By the time of the click the box has its new state, so what is read here is the currency
  // wanted.
  ShowCurrencyCaption(CurrencyPanel, !ChkCurrency->isChecked());
  // The rows are built again instead of converted back, so switching to and fro gathers no
  // rounding.
  RecalcRecapitulation(kind_);
}

void TFRecapit::NSelectDivisionsClick() {
  // The picker works on divisions_ itself: after OK it holds the new choice, after Cancel the old
  // one.
  TFSelStaf form(this, divisions_, employer_);
  if (form.ShowModal() == QDialog::Accepted) RecalcRecapitulation(kind_);
}

void TFRecapit::NWageFundClick() {
  TFSelFRZ form(this);
  {
    // Held just while the dialog is up and may write its records; it is released before the
    // catalogue is built again.
    const RecordEditorScope writesOnOk;
    if (form.ShowModal() != QDialog::Accepted) return;
  }
  {
    // Built again as the engine's start builds it: the kinds of the
    // social-expense fund keep their fund type and sum groups.
    EngineLock lock;
    // Both calls run under the one lock, so other holders of it do not meet a catalogue that has
    // been built but lacks the social-expense groups.
    BuildPaymentKindCatalogue();
    ApplySocialExpenseKindGroups();
  }
  QThread::msleep(500);
  // The show steps read the settings again as well, so the grouping is the stored one.
  ShowSteps();
}

void TFRecapit::NSelectMonthClick() {
  // A reference to a shared choice: it is filled with the form's month for the picker to start
  // from, and holds the picked month afterwards.
  PrintMonth& choice = CurrentPrintMonth();
  choice.month = month_;
  choice.year = year_;
  choice.corrected = corrected_;
  if (!SelectArchivedMonth(this)) return;
  // The same month confirmed again builds nothing.
  if (choice.month == month_ && choice.year == year_ && choice.corrected == corrected_) return;
  month_ = choice.month;
  year_ = choice.year;
  corrected_ = choice.corrected;
  // The item follows the engine's month: with March 2025 in the engine, February disables it and
  // going back to March enables it. The currency box keeps its state; the rebuild converts if the
  // new month needs it.
  NWageFund->setEnabled(month_ == GetEngineMonth() && year_ == GetEngineYear());
  RecalcRecapitulation(kind_);
}

void TFRecapit::NPrintConfigClick() {
  TFPrintConfForm form(this, kRecapLayoutTag);
  form.ShowModal();
  // The columns follow the fonts; the rows stay as built.
  SetReportSettings(PrintedLayout(CurrentSalariesConfig().recapLayout, CurrentPrinterSettings()));
  // Lays out without a rebuild, so the month's archive is not written again.
  LayoutSheets();
}

void TFRecapit::NExportClick() {
  // The rows exported are built from the payslips as the files hold them
  // now, and shown.
  RecalcRecapitulation(kind_);
  if (table_.RowCount() == 0) return;
  // Proposed: Export\Balance_<year>_<month of today>.txt in the program
  // folder, the folder made when missing.
  const std::filesystem::path folder = GetProgramFolder() / "Export";
  // With an error code the call does not throw: if the folder cannot be made the dialog still
  // opens, and another place can be chosen.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions: in March 2025 they hold 125
  // and 2, and the name is Balance_2025_03.txt.
  localtime_r(&now, &today);
  FileDialogRequest request;
  request.fileName = PathToCp1251(
      folder / StrPrintf("Balance_%04d_%02d.txt", today.tm_year + 1900, today.tm_mon + 1));
  request.filter = "TXT файлове (*.txt)|*.txt|Всички файлове (*.*)|*.*"_cp;
  request.defaultExt = "txt";
  request.overwritePrompt = true;
  const std::optional<std::string> chosen = CurrentPresenter().ShowSaveDialog(this, request);
  if (!chosen) return;
  // Written as the payslips are once the file is chosen (the presenter has
  // taken the look): built again, and shown.
  RecalcRecapitulation(kind_);
  // Tested again, because the second build may have found other payslips than the first.
  if (table_.RowCount() == 0) return;
  const std::filesystem::path path = PathFromCp1251(*chosen);
  // A failed write ends with its own message and skips the one about the file created.
  if (!table_.ExportRecapText(path)) return ShowFileWriteError(this, path);
  ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Създаден е файл"_cp,
                   PathToCp1251(path));
}

void TFRecapit::NPrintClick() {
  // Printed as the payslips are now, and shown so.
  RecalcRecapitulation(kind_);
  if (CurrentPrinterSettings().target == kPrintToMatrixPrinter) {
    // The report is made by a callback, so the rows are built anew at the moment PrintTextReport
    // asks for it.
    PrintTextReport(this, [this] {
      RecalcRecapitulation(kind_);
      return std::make_unique<RecapTextReport>(table_);
    });
    return;
  }
  PrintOnSystemPrinter();
  // Printing leaves report_ laid out for the printer's pages; without this rebuild the sheets
  // would be drawn from that layout. It runs after a cancelled or failed print too.
  RecalcRecapitulation(kind_);
}

void TFRecapit::PrintOnSystemPrinter() {
  const PayslipLayout layout =
      PrintedLayout(CurrentSalariesConfig().recapLayout, CurrentPrinterSettings());
  QPrinter printer(QPrinter::HighResolution);
  SetUpPayslipPrinter(printer, CurrentPrinterSettings(), ProposedRecapFile(month_, year_));
  printer.setDocName("Recapitulation");
  // Set before PrintRecapPages, which reads the page size in pixels from the printer to break the
  // rows into pages.
  printer.setPageOrientation(RecapOrientation() == 1 ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait);
  // The area is a callback because the resolution is certain only after the print dialog.
  // Capturing layout by reference is fine, as the call returns before the local goes.
  PrintRecapPages(
      this, report_, printer,
      [&layout](const DeviceCaps& caps) {
        return RecapPageArea{MarginPixels(caps.logPixelsX, layout.leftMargin),
                             MarginPixels(caps.logPixelsY, layout.topMargin), caps.horzRes,
                             caps.vertRes};
      },
      "Грешка при Отпечатване на документа!"_cp,
      // The rows printed are the payslips as the files hold them at the
      // confirmation.
      [this] { RecalcRecapitulation(kind_); });
}

// Lays out twice: first to tell the dialog how many pages there are, then on the printer actually
// chosen, with the rows as rebuilt.
void PrintRecapPages(QWidget* owner, RecapReport& report, QPrinter& printer,
                     const std::function<RecapPageArea(const DeviceCaps&)>& pageArea,
                     std::string_view failure, const std::function<void()>& rebuild) {
  int count = 0;
  {
    // Lives in its own block, so it is finished before the real painter begins: a paint device
    // takes one painter at a time.
    MeasuringPainter measure(printer);
    const DeviceCaps caps = GetDeviceCaps(printer);
    count = report.LayoutRecapCanvas(measure.painter(), caps.vertRes - pageArea(caps).top);
  }
  PrintDialogRequest request;
  request.minPage = request.fromPage = 1;
  request.maxPage = request.toPage = count;
  request.pageRangeEnabled = true;
  // Cancelling prints nothing and shows no message.
  if (!AskPayslipPrinter(owner, printer, request)) return;
  // Must come before the layout below: the form's rebuild lays the same report out for the screen,
  // which would otherwise replace the printer's layout.
  if (rebuild) rebuild();

  // Read again, since the dialog may have changed the printer, its resolution or its paper.
  const DeviceCaps caps = GetDeviceCaps(printer);
  const RecapPageArea area = pageArea(caps);
  QPainter painter;
  bool ok = painter.begin(&printer);
  if (ok) count = report.LayoutRecapCanvas(painter, caps.vertRes - area.top);
  // Uses the new page count, which can differ from the one offered in the dialog. The indexes
  // count from 0, as for the screen sheets.
  const PageIndexRange pages = ChosenPages(request, count);
  for (int index = pages.first; ok && index <= pages.last; ++index) {
    report.DrawReportPage(painter, index, area.left, area.top, area.right, area.bottom);
    // A new page is begun just between pages, as one after the last would come out blank. A
    // failure here ends the loop.
    if (index < pages.last) ok = printer.newPage();
  }
  // Some errors show up only when the output is finished, so both the result of end() and the
  // printer's state are looked at.
  if (ok) ok = painter.end() && printer.printerState() != QPrinter::Error;
  if (!ok) {
    // When begin() itself failed there is no active painter, and nothing to abort or end.
    if (painter.isActive()) {
      printer.abort();
      painter.end();
    }
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, {}, failure);
  }
}

void ShowRecapitulation(QWidget* owner) {
  // Waits before the form is made, and opens nothing when the wait is given up.
  if (!AwaitPayslips(owner)) return;
  TFRecapit form(owner);
  form.ShowModal();
}
