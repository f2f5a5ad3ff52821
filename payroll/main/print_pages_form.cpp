/*
 * Asks for a range of pages and writes it to the matrix printer's device, with a question before
 * each page. The report is built once with the dialog, to count its pages, and once more when the
 * range has been accepted, and both use the same text page. ShowPageCount has to run before
 * printing, since it fills the last page number, which is checked even when all pages are chosen.
 * A refusal, a failure or a stop leaves the dialog open; it is accepted after the last page has
 * been dealt with and the device closed.
 */
#include "payroll/main/print_pages_form.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/wait_window.h"
#include "shared/ui/messages.h"
#include "shared/ui/page_confirm.h"
#include "shared/ui/qt_text.h"
#include "shared/values/value_types.h"

namespace {
// More pages than any report has; a larger number is refused.
constexpr std::int64_t kMaxPages = 1000000;
}  // namespace

// Used after a failed open, write or close alike, so the printer must still know its device path
// when it is not open.
void ShowMatrixPrinterError(QWidget* owner, const MatrixPrinter& printer) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Грешка!"_cp,
                   PathToCp1251(printer.Device()));
}

// `build` has been moved from by the time the report is made, so the report comes from build_.
// This works because the class declares build_ before report_, and members are initialised in that
// order.
TFPrintPages::TFPrintPages(QWidget* owner, std::function<std::unique_ptr<TextReport>()> build,
                           const TextPage& page)
    : FormBase(owner, "FPrintPages", "Печат"_cp),
      build_(std::move(build)),
      report_(build_()),
      page_(page) {
  auto* GBPages = MakeControl<QGroupBox>(this, "GBPages");
  RBAll = MakeControl<QRadioButton>(GBPages, "RBAll", "Всички страници"_cp);
  RBPages = MakeControl<QRadioButton>(GBPages, "RBPages", "Страници"_cp);
  LFrom = MakeControl<QLabel>(GBPages, "LFrom", "От"_cp);
  LTo = MakeControl<QLabel>(GBPages, "LTo", "До"_cp);
  EditFrom = MakeControl<QLineEdit>(GBPages, "EditFrom");
  EditTo = MakeControl<QLineEdit>(GBPages, "EditTo");
  RBAll->setChecked(true);
  EditFrom->setText("1");
  // Setting the radio button from code does not emit clicked, so RBAllClick does not run here and
  // the range controls have to be disabled by hand.
  for (QWidget* w : {static_cast<QWidget*>(LFrom), static_cast<QWidget*>(LTo),
                     static_cast<QWidget*>(EditFrom), static_cast<QWidget*>(EditTo)})
    w->setEnabled(false);
  auto* grid = new QGridLayout(GBPages);
  grid->addWidget(RBAll, 0, 0, 1, 4);
  grid->addWidget(RBPages, 1, 0);
  grid->addWidget(LFrom, 1, 1);
  grid->addWidget(EditFrom, 1, 2);
  grid->addWidget(LTo, 1, 3);
  grid->addWidget(EditTo, 1, 4);

  BPrint = MakeControl<QPushButton>(this, "BPrint", "Печат"_cp);
  auto* BCancel = MakeControl<QPushButton>(this, "BCancel", "Отказ"_cp);
  BPrint->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BPrint);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GBPages);
  layout->addLayout(buttons);

  EditFrom->installEventFilter(this);
  EditTo->installEventFilter(this);
  connect(RBAll, &QRadioButton::clicked, this, &TFPrintPages::RBAllClick);
  connect(RBPages, &QRadioButton::clicked, this, &TFPrintPages::RBPagesClick);
  connect(BPrint, &QPushButton::clicked, this, &TFPrintPages::BPrintClick);
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The filter sees the loss of focus before the field does. The event is passed on whatever the
// check says, so the field still handles it.
bool TFPrintPages::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == EditFrom || watched == EditTo))
    CheckPageField(static_cast<QLineEdit*>(watched));
  return FormBase::eventFilter(watched, event);
}

// The text is handed over as a variable because validation may rewrite it; the field gets the
// rewritten text back only when it is valid.
bool TFPrintPages::CheckPageField(QLineEdit* edit) {
  std::string text = ControlText(edit);
  if (!ValidateByType(text, ValueType::INTEGER)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни!"_cp);
    edit->setFocus();
    return false;
  }
  SetControlText(edit, text);
  return true;
}

// With no pages the last page number stays as it was, and nothing in this class enables the button
// again.
bool TFPrintPages::ShowPageCount() {
  const int count = report_->PageCount(page_);
  if (count <= 0) {
    BPrint->setEnabled(false);
    return false;
  }
  SetControlText(EditTo, StrPrintf("%d", count));
  return true;
}

// The controls are enabled before the focus is set, as Qt does not give the focus to a disabled
// control.
void TFPrintPages::RBPagesClick() {
  for (QWidget* w : {static_cast<QWidget*>(LFrom), static_cast<QWidget*>(LTo),
                     static_cast<QWidget*>(EditFrom), static_cast<QWidget*>(EditTo)})
    w->setEnabled(true);
  EditFrom->setFocus();
}

// Puts the page count back over a number typed by the user. Without pages it returns early and
// leaves the range controls as they are.
void TFPrintPages::RBAllClick() {
  if (!ShowPageCount()) return;
  for (QWidget* w : {static_cast<QWidget*>(LFrom), static_cast<QWidget*>(LTo),
                     static_cast<QWidget*>(EditFrom), static_cast<QWidget*>(EditTo)})
    w->setEnabled(false);
}

void TFPrintPages::BPrintClick() {
  // Refuses an empty field by itself, whatever the validation says of it. The limit is compared in
  // 64 bits, before the conversion to int: 99999999999 can be parsed but would not fit.
  const auto pageNumber = [this](QLineEdit* edit, int& out) {
    std::string text = ControlText(edit);
    if (text.empty() || !ValidateByType(text, ValueType::INTEGER) ||
        !ParseInt64(text).has_value() || *ParseInt64(text) > kMaxPages) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни!"_cp);
      edit->setFocus();
      return false;
    }
    out = int(*ParseInt64(text));
    return true;
  };
  int from = 0, to = 0;
  if (!pageNumber(EditFrom, from) || !pageNumber(EditTo, to)) return;
  // Together the two conditions leave 1 <= from <= to, so a negative last page is refused as well.
  if (to < from || from <= 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни!"_cp);
    return;
  }
  // Printed as the files hold it now (the button's look has taken them up,
  // the pass has brought the payslips up to date), and as built, whatever
  // the looks of the pages' questions take up.
  if (!AwaitPayslips(this)) return;
  report_ = build_();
  const RefillsHeld printing;
  // The fields are ignored for all pages. The count is taken from the report just built, as "До"
  // may still show that of the earlier one: with 1 shown and 2 pages now, both are printed.
  if (RBAll->isChecked()) {
    from = 1;
    to = report_->PageCount(page_);
  }

  MatrixPrinter printer;
  if (!printer.Open(MatrixPrinterDevice())) {
    ShowMatrixPrinterError(this, printer);
    return;
  }
  printer.SetLineWidth(page_.width);
  // The user counts pages from 1 and the report from 0: a range of 2 to 3 writes the indexes 1 and
  // 2 and asks about 2 and 3.
  for (int index = from - 1; index < to; ++index) {
    const int answer = ConfirmPage(this, index + 1);
    if (answer == kSkipThisPage) continue;
    // The pages already written stay on the device, and closing it can still fail and be told.
    if (answer == kStopPrinting) {
      if (!printer.Close()) ShowMatrixPrinterError(this, printer);
      return;
    }
    if (!report_->WritePage(index, printer, page_, true)) {
      (void)printer.Close();  // the write's failure is told
      ShowMatrixPrinterError(this, printer);
      return;
    }
  }
  // A failure may show only on closing, so the dialog is not accepted before this has succeeded.
  if (!printer.Close()) {
    ShowMatrixPrinterError(this, printer);
    return;
  }
  accept();
}

// The pages are counted before the dialog is shown, so a report without pages ends here without a
// window or a message.
void PrintTextReport(QWidget* owner, const std::function<std::unique_ptr<TextReport>()>& build) {
  TFPrintPages form(owner, build, MatrixTextPage(CurrentPrinterSettings()));
  if (!form.ShowPageCount()) return;
  form.ShowModal();
}
