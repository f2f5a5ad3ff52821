// Printing a text report on the matrix printer: the range of pages, and a
// confirmation before each page.  The pages are counted and written on the
// same text page, the one of the printer settings.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "payroll/main/print/matrix_text.h"
#include "shared/ui/form.h"

class QLineEdit;
class QLabel;
class QPushButton;
class QRadioButton;

// Says that the matrix printer's device cannot be opened or written:
// "Грешка!" and the device's path.
void ShowMatrixPrinterError(QWidget* owner, const MatrixPrinter& printer);

class TFPrintPages : public FormBase {
  Q_OBJECT

 public:
  // build: the report as the files hold it now; built for the page count
  // and again when "Печат" is pressed (after its look).
  TFPrintPages(QWidget* owner, std::function<std::unique_ptr<TextReport>()> build,
               const TextPage& page);

  void RBAllClick();
  void RBPagesClick();
  void BPrintClick();
  // Leaving "От" or "До": a whole number, written back normalised.
  bool CheckPageField(QLineEdit* edit);

  // Sets "До" to the page count; false (and "Печат" disabled) for none.
  bool ShowPageCount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<std::unique_ptr<TextReport>()> build_;
  std::unique_ptr<TextReport> report_;
  TextPage page_;
  QRadioButton* RBAll;
  QRadioButton* RBPages;
  QLabel* LFrom;
  QLabel* LTo;
  QLineEdit* EditFrom;
  QLineEdit* EditTo;
  QPushButton* BPrint;
};

// Prints the report on the matrix printer with the text page of the printer
// settings: the range dialog, unless there are no pages.  The report is
// built by `build` (which computes it from the files as they are then),
// once for the range dialog and again once "Печат" is pressed, so that what
// is printed is what the files hold when the dialog is confirmed.
void PrintTextReport(QWidget* owner, const std::function<std::unique_ptr<TextReport>()>& build);
