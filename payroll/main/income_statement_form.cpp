/*
 * Shows one employee's income statement in a modal window and prints it. The choices in the top
 * panel are captured in build_, which fills table_; report_ then lays that table out and paints it
 * on two page boxes. A change that affects who can be listed refills the employee list first,
 * while the other choices go straight to a new build. Printing works on the same table_ and
 * report_ but with another report font, so the screen font has to be set back and the statement
 * built again afterwards.
 */
#include "payroll/main/income_statement_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/corrections_screen.h"
#include "payroll/main/print_pages_form.h"
#include "payroll/main/print_payslips.h"
#include "payroll/main/recap_form.h"
#include "payroll/reports/income_statement.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/system_printers.h"
#include "shared/ui/wait_window.h"

namespace {

constexpr int kPageGap = 8;
// Serves both as the offset at which a page is drawn and as the height taken off the layout, so
// the two must change together.
constexpr int kPageMargin = 4;

// A4 at 96 dots per inch, the page of the matrix printer's preview.
constexpr int kMatrixPageWidth = 794;
constexpr int kMatrixPageHeight = 1123;

// Hundredths of a millimetre in pixels of that resolution.
int HundredthsToPixels(int dotsPerInch, int hundredths) {
  // An inch is 2540 hundredths of a millimetre. The product is formed in 64 bits so it cannot
  // overflow an int, and the division cuts the fraction off: 96 dots and 21000 give 793.
  return int(std::int64_t(dotsPerInch) * hundredths / 2540);
}

// The PDF file proposed where there is no printer: "Доходи <RecordId>.pdf"
// in the program folder's Docs (1251).
std::string ProposedStatementFile(std::uint32_t employee) {
  const std::string name = std::string("Доходи"_cp) + StrPrintf(" %u.pdf", employee);
  return PathToCp1251(GetProgramFolder() / "Docs" / PathFromCp1251(name));
}

}  // namespace

// The controls are created first, then the employer is selected, since FormCreate fills the
// employee list from it. FormCreate also builds the first statement by direct call, so the signals
// are connected only after it.
TFEmplInc::TFEmplInc(QWidget* owner, std::uint32_t employee, std::uint32_t employer)
    : FormBase(owner, "FEmplInc", "Справка за доходите на служител"_cp), employee_(employee) {
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  auto* top = MakeControl<QWidget>(this, "TopPanel");
  auto* fields = new QGridLayout(top);
  fields->setContentsMargins(8, 8, 8, 4);
  CmbEmployer = MakeControl<QComboBox>(top, "CmbEmployer");
  CmbFromMonth = MakeControl<QComboBox>(top, "CmbFromMonth");
  CmbToMonth = MakeControl<QComboBox>(top, "CmbToMonth");
  CBSortOrder = MakeControl<QComboBox>(top, "CBSortOrder");
  CBStaff = MakeControl<QComboBox>(top, "CBStaff");
  // The names are fitted to the list's width before the layout runs.
  CBStaff->setMinimumWidth(320);
  CBStaff->resize(320, CBStaff->sizeHint().height());
  ChkUniteRecords = MakeControl<QCheckBox>(top, "ChkUniteRecords", " Обединяване на записи"_cp);
  ChkCorrections = MakeControl<QCheckBox>(top, "ChkCorrections", " Коригирани фишове"_cp);
  ChkAllMonths = MakeControl<QCheckBox>(top, "ChkAllMonths", " Покажи сумите по месеци"_cp);
  ChkCurrency = MakeControl<QCheckBox>(top, "ChkCurrency", " Покажи сумите в левове"_cp);
  CurrencyPanel = MakeControl<QLabel>(top, "CurrencyPanel");
  CurrencyPanel->setAlignment(Qt::AlignCenter);
  CurrencyPanel->setMinimumWidth(48);
  auto* BtnCreate = MakeControl<QPushButton>(top, "BtnCreate", "Попълване"_cp);
  // The button stays hidden because CBStaffChange calls its handler for every valid selection.
  BtnCreate->setVisible(false);
  auto* BtnPrint = MakeControl<QPushButton>(top, "BtnPrint", "Печат"_cp);
  auto* BtnClose = MakeControl<QPushButton>(top, "BtnClose", "Изход"_cp);
  fields->addWidget(MakeControl<QLabel>(top, "LblEmployer", "Работодател"_cp), 0, 0);
  fields->addWidget(CmbEmployer, 0, 1, 1, 3);
  fields->addWidget(MakeControl<QLabel>(top, "LblFrom", "От месец"_cp), 1, 0);
  fields->addWidget(CmbFromMonth, 1, 1);
  fields->addWidget(MakeControl<QLabel>(top, "LblTo", "До месец"_cp), 1, 2);
  fields->addWidget(CmbToMonth, 1, 3);
  fields->addWidget(MakeControl<QLabel>(top, "LblSort", "Подреждане"_cp), 2, 0);
  fields->addWidget(CBSortOrder, 2, 1);
  fields->addWidget(MakeControl<QLabel>(top, "LblStaff", "Служител"_cp), 3, 0);
  fields->addWidget(CBStaff, 3, 1, 1, 3);
  fields->addWidget(ChkUniteRecords, 0, 4);
  fields->addWidget(ChkCorrections, 1, 4);
  fields->addWidget(ChkAllMonths, 2, 4);
  auto* currency = new QHBoxLayout;
  currency->addWidget(ChkCurrency);
  currency->addWidget(CurrencyPanel);
  fields->addLayout(currency, 3, 4);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(BtnCreate);
  buttons->addWidget(BtnPrint);
  buttons->addWidget(BtnClose);
  buttons->addStretch(1);
  fields->addLayout(buttons, 0, 5, 4, 1);

  ScrollBox = MakeControl<QScrollArea>(this, "ScrollBox");
  // The holder keeps the size set by FormCreate and BuildShown instead of being fitted to the
  // window, and the scroll area scrolls over what does not fit.
  ScrollBox->setWidgetResizable(false);
  pages_ = new QWidget;
  pages_->setObjectName("Pages");
  QPalette ground = pages_->palette();
  ground.setColor(QPalette::Window, QColor(128, 128, 128));
  pages_->setPalette(ground);
  pages_->setAutoFillBackground(true);
  for (int k = 0; k < 2; ++k) {
    auto* box = new PaintBox(pages_);
    box->setObjectName(QString("PaintBox%1").arg(k + 1));
    // The page index is captured by value, so each box keeps its own: 0 for the first page, 1 for
    // the second.
    box->OnPaint = [this, k](QPainter& dc) { PaintPage(k, dc); };
    paintBoxes_[k] = box;
  }
  ScrollBox->setWidget(pages_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(top);
  layout->addWidget(ScrollBox, 1);
  resize(900, 700);

  UseFormFont();
  FillEmployerCombo(CmbEmployer, false);
  SelectItemObjectOrFirst(CmbEmployer, employer);

  FormCreate();

  // These signals come from the user's choice and not from setCurrentIndex, so filling and
  // selecting in code does not start a build in between.
  for (QComboBox* combo : {CmbEmployer, CmbFromMonth, CmbToMonth})
    connect(combo, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  // Uniting records is an input of FillStaff, so this box takes the employer's path; the check
  // boxes connected below alter only the statement.
  connect(ChkUniteRecords, &QCheckBox::clicked, this, [this] { CmbEmployerChange(); });
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });
  connect(CBStaff, &QComboBox::activated, this, [this] { CBStaffChange(); });
  for (QCheckBox* box : {ChkCorrections, ChkAllMonths, ChkCurrency})
    connect(box, &QCheckBox::clicked, this, [this] { CBStaffChange(); });
  connect(BtnCreate, &QPushButton::clicked, this, [this] { BtnCreateClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  // BuildShown is registered rather than BtnCreateClick, so a refill repeats the captured choices
  // and does not read the controls again.
  RefillAtLook([this] { BuildShown(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

TFEmplInc::~TFEmplInc() {
  table_.FreeRecapRows();
}

QWidget* TFEmplInc::PaintBox1() const {
  return paintBoxes_[0];
}
QWidget* TFEmplInc::PaintBox2() const {
  return paintBoxes_[1];
}

// The report font is a shared setting, so it must be set before the first layout and again after
// printing. Qt gives a point size of -1 for a font sized in pixels, hence the lower bound of 1.
void TFEmplInc::UseFormFont() {
  SetReportFont({ToCp1251(font().family()), std::max(1, font().pointSize()), 0});
}

// The order matters: the page boxes get their size before anything is laid out, and the months and
// the sort order are filled before FillStaff reads them. The last call builds the first statement.
void TFEmplInc::FormCreate() {
  // The page of the print settings at the screen's resolution.
  const PrinterSettings& settings = CurrentPrinterSettings();
  // For this target the page size in the settings is not in hundredths of a millimetre: 136 by 60
  // would come out as 5 by 2 pixels at 96 dots per inch. The fixed A4 size is used instead.
  if (settings.target == kPrintToMatrixPrinter) {
    pageWidth_ = kMatrixPageWidth;
    pageHeight_ = kMatrixPageHeight;
  } else {
    pageWidth_ = HundredthsToPixels(paintBoxes_[0]->logicalDpiX(), settings.pageWidth);
    pageHeight_ = HundredthsToPixels(paintBoxes_[0]->logicalDpiY(), settings.pageHeight);
    // If either side is missing or rounds down to zero, both are replaced, so the page keeps A4
    // proportions.
    if (pageWidth_ <= 0 || pageHeight_ <= 0) {
      pageWidth_ = kMatrixPageWidth;
      pageHeight_ = kMatrixPageHeight;
    }
  }
  // Orientation 1 is landscape. The swap comes after the size is settled, so it covers the fixed
  // size too: 794 by 1123 becomes 1123 by 794.
  if (settings.orientation == 1) std::swap(pageWidth_, pageHeight_);
  paintBoxes_[0]->setGeometry(kPageGap, kPageGap, pageWidth_, pageHeight_);
  // The second page lies one gap below the first: with a height of 1123 it starts at 1139, and the
  // holder is 2270 high with gaps above, between and below.
  paintBoxes_[1]->setGeometry(kPageGap, 2 * kPageGap + pageHeight_, pageWidth_, pageHeight_);
  pages_->resize(pageWidth_ + 2 * kPageGap, 2 * pageHeight_ + 3 * kPageGap);

  const int month = GetEngineMonth(), year = GetEngineYear();
  for (QComboBox* combo : {CmbFromMonth, CmbToMonth}) {
    combo->clear();
    FillArchivedMonthsCombo(combo, month, year, 256);
    // Both lists start on their last entry, so the window opens on a period of a single month.
    combo->setCurrentIndex(combo->count() - 1);
  }
  // A checked box means amounts in leva, so it starts checked when the engine's month is not in
  // the euro period.
  const bool euro = IsEuroPeriod(month, year);
  ChkCurrency->setChecked(!euro);
  ShowCurrencyCaption(CurrencyPanel, euro);
  AddItem(CBSortOrder, "Номер"_cp, 0);
  AddItem(CBSortOrder, "Име"_cp, 1);
  AddItem(CBSortOrder, "ЕГН"_cp, 2);
  CBSortOrder->setCurrentIndex(0);

  FillStaff();
  // An employee who is not in the list gives way to the first one; CBStaffChange then reads
  // employee_ back from the list, so the two agree.
  SelectItemObjectOrFirst(CBStaff, employee_);
  CBStaffChange();
}

// Refills the employee list from the employer, period, sort order and uniting choice. When either
// month cannot be read, the list stays as it was.
void TFEmplInc::FillStaff() {
  int firstMonth = 0, firstYear = 0, lastMonth = 0, lastYear = 0;
  if (!GetComboMonth(CmbFromMonth, firstMonth, firstYear) ||
      !GetComboMonth(CmbToMonth, lastMonth, lastYear))
    return;
  const QFontMetrics metrics(CBStaff->font());
  FillStaffComboForPeriod(CBStaff, &metrics, int(ComboSelectedObject(CBSortOrder)),
                          std::uint32_t(ComboSelectedObject(CmbEmployer)), firstMonth, firstYear,
                          lastMonth, lastYear, GetEngineMonth(), GetEngineYear(),
                          ChkUniteRecords->isChecked());
}

// Handles every choice that can change who is in the list. When the refill leaves nothing
// selected, the first employee is taken, or the statement is cleared if the list is empty.
void TFEmplInc::CmbEmployerChange() {
  FillStaff();
  if (CBStaff->currentIndex() < 0) {
    if (CBStaff->count() == 0) {
      table_.FreeRecapRows();
      employee_ = 0;
      // Without this a later refill would bring back the statement of the employee shown before,
      // as BuildShown runs whatever build_ holds.
      build_ = nullptr;
      pages_->update();
      for (PaintBox* box : paintBoxes_) box->update();
    } else {
      CBStaff->setCurrentIndex(0);
    }
  }
  CBStaffChange();
}

// Only the list is ordered anew; employee_ and the statement on the screen are left alone.
void TFEmplInc::CBSortOrderChange() {
  FillStaff();
}

void TFEmplInc::CBStaffChange() {
  if (CBStaff->currentIndex() < 0) return;
  employee_ = std::uint32_t(ComboSelectedObject(CBStaff));
  BtnCreateClick();
}

// Captures the current choices and shows the statement for them. If AwaitPayslips returns false,
// the earlier captured choices and the pages stay as they are.
void TFEmplInc::BtnCreateClick() {
  if (!AwaitPayslips(this)) return;
  // The report takes 1 for leva and 2 for euro.
  const int currency = ChkCurrency->isChecked() ? 1 : 2;
  ShowCurrencyCaption(CurrencyPanel, currency == 2);
  int firstMonth = 0, firstYear = 0, lastMonth = 0, lastYear = 0;
  static_cast<void>(GetComboMonth(CmbFromMonth, firstMonth, firstYear));
  static_cast<void>(GetComboMonth(CmbToMonth, lastMonth, lastYear));
  // The statement shown is built again with these choices at each look.
  build_ = [this, employee = employee_, unite = ChkUniteRecords->isChecked(), firstMonth,
            firstYear, lastMonth, lastYear, corrections = ChkCorrections->isChecked(),
            all = ChkAllMonths->isChecked(), currency] {
    // The engine's month and year are read at each run and not captured, so a later rebuild
    // follows a change of the current month while the chosen period stays fixed.
    BuildIncomeStatement(table_, employee, unite, firstMonth, firstYear, lastMonth, lastYear,
                         GetEngineMonth(), GetEngineYear(), corrections, all, currency);
  };
  BuildShown();
}

// Runs the captured build, lays the result out and repaints. It does nothing until choices have
// been captured or after the list has become empty.
void TFEmplInc::BuildShown() {
  if (!build_) return;
  build_();
  // The layout of the screen pages.
  QImage page(std::max(1, pageWidth_), std::max(1, pageHeight_), QImage::Format_RGB32);
  {
    // The image only gives the layout a device to work with; nothing drawn on it reaches the
    // screen.
    QPainter dc(&page);
    report_.LayoutRecapCanvas(dc, pageHeight_ - kPageMargin);
  }
  const int width = std::max(pageWidth_, report_.ReportTableWidth() + 20);
  // The boxes only grow here. A table 900 wide needs 920, so boxes of 794 become 920 and the
  // holder 936; a narrower statement afterwards keeps that width.
  if (report_.ReportTableWidth() + 20 > paintBoxes_[0]->width()) {
    for (PaintBox* box : paintBoxes_) box->resize(width, box->height());
    pages_->resize(width + 2 * kPageGap, pages_->height());
  }
  for (PaintBox* box : paintBoxes_) box->update();
}

// Draws page n, counted from 0, within the box's own size, which may exceed pageWidth_ after
// BuildShown has widened it.
void TFEmplInc::PaintPage(int n, QPainter& dc) {
  if (table_.RowCount() == 0) return;
  const PaintBox* box = paintBoxes_[n];
  report_.DrawReportPage(dc, n, kPageMargin, kPageMargin, box->width(), box->height());
}

void TFEmplInc::BtnPrintClick() {
  const PrinterSettings& settings = CurrentPrinterSettings();
  // The font size is kept in tenths of a point: 100 gives 10, 95 gives 9, and anything under 10 is
  // raised to 1.
  SetReportFont({settings.fontFace.str(), std::max(1, settings.fontSize / 10), settings.fontStyle});
  if (settings.target == kPrintToMatrixPrinter) {
    PrintTextReport(this, [this] {
      // Building inside the callback gives the text report a table made with the print font
      // already set.
      BuildShown();
      return std::make_unique<RecapTextReport>(table_);
    });
  } else {
    PrintOnSystemPrinter();
  }
  UseFormFont();
  // Building again restores the screen's layout, since report_ was last used with the print font.
  // With no employee selected this call returns at once.
  CBStaffChange();
}

void TFEmplInc::PrintOnSystemPrinter() {
  const PrinterSettings& settings = CurrentPrinterSettings();
  QPrinter printer(QPrinter::HighResolution);
  SetUpPayslipPrinter(printer, settings, ProposedStatementFile(employee_));
  printer.setDocName("Recapitulation");
  printer.setPageOrientation(settings.orientation == 1 ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait);
  PrintRecapPages(
      this, report_, printer,
      [&settings](const DeviceCaps& caps) {
        // The margins are converted at the printer's resolution, not the screen's: 1000 hundredths
        // at 600 dots per inch are 236 pixels.
        const int x = HundredthsToPixels(caps.logPixelsX, settings.leftMargin);
        const int y = HundredthsToPixels(caps.logPixelsY, settings.topMargin);
        return RecapPageArea{x, y, caps.horzRes - x, caps.vertRes - y};
      },
      "Грешка при отпечатване на документа !"_cp);
}

// Opens no window when AwaitPayslips returns false. The form lives on the stack, so its table is
// released as soon as the modal loop ends.
void ShowIncomeStatement(QWidget* owner, std::uint32_t employee, std::uint32_t employer) {
  if (!AwaitPayslips(owner)) return;
  TFEmplInc form(owner, employee, employer);
  form.ShowModal();
}
