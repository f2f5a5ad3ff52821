// The print configuration of payslips (Tag 1) and of recapitulations
// (Tag 2): margins, the text page of the matrix printer, the frame width,
// the blank lines between payslips or tables, the two fonts and, for the
// recapitulation on a system printer, the orientation.  The dialog shows the
// layout as it is printed with (PrintedLayout: a system printer's sheet, the
// values held within their ranges); OK puts only the values its user
// changed from what it showed into the settings as the program holds them
// then (PutSalariesConfigChanges), and they reach Salaries.cfg with the next
// save of the settings.
#pragma once

#include <string>
#include <string_view>

#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr int kPayslipLayoutTag = 1;
inline constexpr int kRecapLayoutTag = 2;

// The orientation of the recapitulation on a system printer while the
// program runs: 0 portrait, 1 landscape; never saved.
int& RecapOrientation();

// "face, N pt", then ", Bold" and ", Italic" by the style bits.
std::string FormatFontText(std::string_view face, int size, int style);

// The font dialog on the font; true, and the font holding the choice, when
// the user chose one.  A style other than exactly bold, italic or both
// (underlined or struck out) keeps neither bit.
bool ChooseFont(QWidget* owner, LayoutFont& font);

class TFPrintConfForm : public FormBase {
 public:
  TFPrintConfForm(QWidget* owner, int tag, SalariesConfig& config = CurrentSalariesConfig(),
                  const PrinterSettings& printer = CurrentPrinterSettings());

  int Tag() const { return tag_; }
  const SalariesConfig& WorkingCopy() const { return work_; }

  // Handlers, named after control and event.
  void ELeftExit();
  void ETopExit();
  void BtnMainFontClick();
  void BtnNamesFontClick();
  void BtnOkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PayslipLayout& Layout();
  void EditExit(QLineEdit* edit);
  void ShowFonts();

  int tag_;
  bool matrix_;
  SalariesConfig& config_;
  // The settings as the dialog showed them (its layout as printed with), and
  // as its user leaves them.
  SalariesConfig shown_;
  SalariesConfig work_;
  bool checkingExit_ = false;

  QLineEdit* ELeft;
  QLineEdit* ETop;
  QLineEdit* ERight;
  QLineEdit* EBottom;
  QLineEdit* EWidth;
  QLineEdit* EHeight;
  QComboBox* CBRows;
  QComboBox* CBFrameSize;
  QLabel* LFont;
  QLabel* LFontN;
  QPushButton* BtnMainFont;
  QPushButton* BtnNamesFont;
  QComboBox* CmbOrientation;
  QPushButton* BtnCancel;
};
