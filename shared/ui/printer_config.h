// The printer settings dialog: where printouts go (the default printer,
// another printer, or the matrix printer), the page size and margins, font,
// orientation and the matrix printer's controls.  It edits a working copy of
// the settings record and writes it back, and saves PrnSet.cfg, only on OK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/settings/printer_settings.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFPrnCfg : public FormBase {
 public:
  // The printers come from the list given (the system's printers in the
  // programs); the record edited is the program's unless another is given.
  TFPrnCfg(QWidget* owner, const PrinterList& printers,
           PrinterSettings& settings = CurrentPrinterSettings());

  // The working copy, as the controls have set it so far.
  const PrinterSettings& WorkingCopy() const { return work_; }

  // Handlers, named after control and event.
  void CBPrintTypeChange();
  void LBPrinterClick();
  void CmbLPTPrinterChange();
  void CmbLPTFontChange();
  void BtnFontClick();
  void BtnOkClick();

 private:
  bool IsMatrix() const;
  void ShowPageSize(std::int32_t width, std::int32_t height);
  void ShowMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void ShowFont();
  void ApplyTargetRules();
  // The number in an edit in the units of the target: hundredths of a
  // millimetre or whole characters and lines.  Nothing, after the message
  // and with the focus on the edit, when the text is not a number.
  std::optional<std::int32_t> ReadField(QLineEdit* edit);
  std::string FieldText(std::int32_t value) const;

  const PrinterList& printers_;
  PrinterSettings& settings_;
  // The settings as the dialog showed them: OK stores what changed since.
  const PrinterSettings shown_;
  PrinterSettings work_;

  QComboBox* CBPrintType;
  QListWidget* LBPrinter;
  QLabel* LText;
  QLineEdit* EWidth;
  QLineEdit* EHeight;
  QLabel* LFields;
  QLineEdit* ELeft;
  QLineEdit* ETop;
  QLineEdit* ERight;
  QLineEdit* EBottom;
  QLabel* LblOrientation;
  QComboBox* CmbOrientation;
  QCheckBox* CheckManual;
  QCheckBox* CheckDosCodes;
  QComboBox* CmbLPTPrinter;
  QComboBox* CmbLPTFont;
  QLabel* LblFontTitle;
  QLabel* LblFont;
  QPushButton* BtnFont;
};
