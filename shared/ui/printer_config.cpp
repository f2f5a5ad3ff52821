/*
 * Builds the printer settings dialog and carries the user's choices between a settings record and
 * the controls. The constructor copies the record twice, once as shown and once as the working
 * copy, fills the controls with signals blocked and then connects the handlers. The handlers
 * update the working copy and the edits when the target, printer or font changes, while typed
 * sizes and margins stay in the edits until OK reads and checks them. The target decides the units
 * of those edits, whole characters and lines or hundredths of a millimetre, so it must be set
 * before numbers are shown or read.
 */
#include "shared/ui/printer_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// The A4 sheet shown when a system printer is chosen but not yet clicked.
constexpr std::int32_t kSheetWidth = 21000;
constexpr std::int32_t kSheetHeight = 29700;
// The text page shown when the matrix printer is chosen.
constexpr std::int32_t kMatrixWidth = 80;
constexpr std::int32_t kMatrixHeight = 60;

struct NamedValue {
  std::string_view text;
  std::int32_t value;
};
// The stored values skip 2: EPSON sits at index 2 but is stored as 3. Code for this list therefore
// goes by the value attached to an entry, not by its index.
const std::array<NamedValue, 3> kMatrixKinds = {{
    {"Неизвестен"_cp, 0},
    {"IBM Емулация"_cp, 1},
    {"EPSON Емулация"_cp, 3},
}};
const std::array<NamedValue, 4> kMatrixModes = {{
    {"Не се управлява"_cp, 0},
    {"Draft 10", 1},
    {"Draft 12", 2},
    {"Compression", 3},
}};

// The arguments are copies because the lowering works in place. A stored "laser" finds the listed
// "Laser".
bool EqualNoCase(std::string a, std::string b) {
  LowerCaseText(a);
  LowerCaseText(b);
  return a == b;
}

// A typed number in hundredths: the whole part times 100 plus two decimals
// ("12.5" is 1250).  Nothing when it does not fit 32 bits.
std::optional<std::int32_t> HundredthsOf(std::string_view text) {
  // The sign comes off first and is put back on the finished sum. Parsed with the whole part it
  // would be lost in "-0.5", and "-1.5" would come out as -100 + 50 instead of -150.
  const bool negative = !text.empty() && text.front() == '-';
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const auto whole = ParseInt64(text.substr(0, point));
  std::int64_t decimals = 0;
  if (point != std::string_view::npos) {
    // A single decimal is padded and extra ones are cut without rounding: "5" becomes "50", "239"
    // becomes "23".
    std::string frac(text.substr(point + 1, 2));
    frac.resize(2, '0');
    const auto d = ParseInt64(frac);
    if (!d) return std::nullopt;
    decimals = *d;
  }
  if (!whole || *whole > std::numeric_limits<std::int32_t>::max() / 100) return std::nullopt;
  const std::int64_t value = *whole * 100 + decimals;
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

// The printer list and the record are kept by reference, so both must outlive the dialog.
TFPrnCfg::TFPrnCfg(QWidget* owner, const PrinterList& printers, PrinterSettings& settings)
    : FormBase(owner, "FPrnCfg", " Настройка на печата"_cp),
      printers_(printers),
      settings_(settings),
      shown_(settings),
      work_(settings) {
  auto* Label1 = MakeControl<QLabel>(this, "Label1", "Насочване на печата към"_cp);
  CBPrintType = MakeControl<QComboBox>(this, "CBPrintType");
  auto* Label2 = MakeControl<QLabel>(this, "Label2", "Избор на (мрежов) принтер"_cp);
  LBPrinter = MakeControl<QListWidget>(this, "LBPrinter");
  LText = MakeControl<QLabel>(this, "LText");
  auto* LWidth = MakeControl<QLabel>(this, "LWidth", "Ширина"_cp);
  EWidth = MakeControl<QLineEdit>(this, "EWidth");
  auto* LHeight = MakeControl<QLabel>(this, "LHeight", "Височина"_cp);
  EHeight = MakeControl<QLineEdit>(this, "EHeight");
  LFields = MakeControl<QLabel>(this, "LFields");
  auto* LLeft = MakeControl<QLabel>(this, "LLeft", "Ляво"_cp);
  ELeft = MakeControl<QLineEdit>(this, "ELeft");
  auto* LTop = MakeControl<QLabel>(this, "LTop", "Горе"_cp);
  ETop = MakeControl<QLineEdit>(this, "ETop");
  auto* LRight = MakeControl<QLabel>(this, "LRight", "Дясно"_cp);
  ERight = MakeControl<QLineEdit>(this, "ERight");
  auto* LBottom = MakeControl<QLabel>(this, "LBottom", "Долу"_cp);
  EBottom = MakeControl<QLineEdit>(this, "EBottom");
  LblOrientation = MakeControl<QLabel>(this, "LblOrientation", "Ориентация"_cp);
  CmbOrientation = MakeControl<QComboBox>(this, "CmbOrientation");
  CheckManual = MakeControl<QCheckBox>(this, "CheckManual", " Ръчно подаване на хартията"_cp);
  CheckDosCodes =
      MakeControl<QCheckBox>(this, "CheckDosCodes", " Кодиране на кирилицата за ДОС"_cp);
  auto* LblLPT1 = MakeControl<QLabel>(this, "LblLPT1", "За матричен принтер"_cp);
  auto* LblLPTPrinter = MakeControl<QLabel>(this, "LblLPTPrinter", "Вид принтер"_cp);
  CmbLPTPrinter = MakeControl<QComboBox>(this, "CmbLPTPrinter");
  auto* LblLPTFont = MakeControl<QLabel>(this, "LblLPTFont", "Вид печат"_cp);
  CmbLPTFont = MakeControl<QComboBox>(this, "CmbLPTFont");
  LblFontTitle = MakeControl<QLabel>(this, "LblFontTitle", "Шрифт:"_cp);
  LblFont = MakeControl<QLabel>(this, "LblFont");
  BtnFont = MakeControl<QPushButton>(this, "BtnFont", "Шрифт..."_cp);
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(Label1, row, 0, 1, 4);
  grid->addWidget(CBPrintType, ++row, 0, 1, 4);
  grid->addWidget(Label2, ++row, 0, 1, 4);
  grid->addWidget(LBPrinter, ++row, 0, 1, 4);
  grid->addWidget(LText, ++row, 0, 1, 4);
  grid->addWidget(LWidth, ++row, 0);
  grid->addWidget(EWidth, row, 1);
  grid->addWidget(LHeight, row, 2);
  grid->addWidget(EHeight, row, 3);
  grid->addWidget(LFields, ++row, 0, 1, 4);
  grid->addWidget(LLeft, ++row, 0);
  grid->addWidget(ELeft, row, 1);
  grid->addWidget(LTop, row, 2);
  grid->addWidget(ETop, row, 3);
  grid->addWidget(LRight, ++row, 0);
  grid->addWidget(ERight, row, 1);
  grid->addWidget(LBottom, row, 2);
  grid->addWidget(EBottom, row, 3);
  grid->addWidget(LblOrientation, ++row, 0);
  grid->addWidget(CmbOrientation, row, 1, 1, 3);
  grid->addWidget(CheckManual, ++row, 0, 1, 4);
  grid->addWidget(CheckDosCodes, ++row, 0, 1, 4);
  grid->addWidget(LblLPT1, ++row, 0, 1, 4);
  grid->addWidget(LblLPTPrinter, ++row, 0);
  grid->addWidget(CmbLPTPrinter, row, 1, 1, 3);
  grid->addWidget(LblLPTFont, ++row, 0);
  grid->addWidget(CmbLPTFont, row, 1, 1, 3);
  grid->addWidget(LblFontTitle, ++row, 0);
  grid->addWidget(LblFont, row, 1, 1, 2);
  grid->addWidget(BtnFont, row, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // Ties the dialog to its layout's size hint: the user cannot resize it, and it adapts when a
  // caption changes length.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The controls show the working copy; programmatic choices fire no handler.
  {
    const QSignalBlocker b1(CBPrintType), b2(LBPrinter), b3(CmbLPTPrinter), b4(CmbLPTFont);
    AddItem(CBPrintType, "Принтера по подразбиране"_cp, kPrintToDefaultPrinter);
    AddItem(CBPrintType, "Друг принтер"_cp, kPrintToOtherPrinter);
    AddItem(CBPrintType, "LPT1: (само за матричен принтер)"_cp, kPrintToMatrixPrinter);
    // The list positions double as the stored target values, so IsMatrix can compare the index
    // itself. This line has to run before the numbers are shown below, because FieldText picks its
    // units by the target.
    CBPrintType->setCurrentIndex(std::clamp(work_.target, 0, 2));

    const std::string stored = work_.printerName.str();
    const auto names = printers_.PrinterNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
      AddItem(LBPrinter, names[i], static_cast<std::int64_t>(i));
      // An empty stored name selects no row; if several names differ in case alone, the last one
      // wins.
      if (!stored.empty() && EqualNoCase(names[i], stored))
        LBPrinter->setCurrentRow(static_cast<int>(i));
    }

    ShowPageSize(work_.pageWidth, work_.pageHeight);
    ShowMargins(work_.leftMargin, work_.topMargin, work_.rightMargin, work_.bottomMargin);

    AddItem(CmbOrientation, "Портрет"_cp, 0);
    AddItem(CmbOrientation, "Пейзаж"_cp, 1);
    CmbOrientation->setCurrentIndex(work_.orientation == 1 ? 1 : 0);
    CheckManual->setChecked(work_.manualFeed == 1);
    CheckDosCodes->setChecked(work_.dosCodes == 1);
    for (const auto& kind : kMatrixKinds) AddItem(CmbLPTPrinter, kind.text, kind.value);
    for (const auto& mode : kMatrixModes) AddItem(CmbLPTFont, mode.text, mode.value);
    // A stored value that is not in the list falls back to the first entry.
    CmbLPTPrinter->setCurrentIndex(std::max(FindItemObject(CmbLPTPrinter, work_.matrixKind), 0));
    CmbLPTFont->setCurrentIndex(std::max(FindItemObject(CmbLPTFont, work_.matrixMode), 0));
  }
  ShowFont();
  // For a target within range this finds nothing changed and just sets captions and enabled
  // states, so the stored size and margins stay on show. A target clamped above differs from the
  // record and goes through the full switch.
  CBPrintTypeChange();

  connect(CBPrintType, &QComboBox::currentIndexChanged, this, [this] { CBPrintTypeChange(); });
  // This signal also follows the keyboard, but a click on the row already selected does not raise
  // it.
  connect(LBPrinter, &QListWidget::currentRowChanged, this, [this] { LBPrinterClick(); });
  connect(CmbLPTPrinter, &QComboBox::currentIndexChanged, this, [this] { CmbLPTPrinterChange(); });
  connect(CmbLPTFont, &QComboBox::currentIndexChanged, this, [this] { CmbLPTFontChange(); });
  connect(BtnFont, &QPushButton::clicked, this, [this] { BtnFontClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFPrnCfg::IsMatrix() const {
  return CBPrintType->currentIndex() == kPrintToMatrixPrinter;
}

// Zero and below give an empty text, which ReadField reads back as 0. 1250 becomes "12.50" for a
// system printer and "1250" for the matrix printer.
std::string TFPrnCfg::FieldText(std::int32_t value) const {
  if (value <= 0) return {};
  return IsMatrix() ? StrPrintf("%d", value) : StrPrintf("%d.%02d", value / 100, value % 100);
}

void TFPrnCfg::ShowPageSize(std::int32_t width, std::int32_t height) {
  SetControlText(EWidth, FieldText(width));
  SetControlText(EHeight, FieldText(height));
}

void TFPrnCfg::ShowMargins(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom) {
  SetControlText(ELeft, FieldText(left));
  SetControlText(ETop, FieldText(top));
  SetControlText(ERight, FieldText(right));
  SetControlText(EBottom, FieldText(bottom));
}

// The size is kept in tenths of a point: 120 shows as "12 pt", and 105 is cut to 10.
void TFPrnCfg::ShowFont() {
  std::string text = work_.fontFace.str() + StrPrintf(", %d pt", work_.fontSize / 10);
  if (work_.fontStyle & kFontBold) text += ", Bold";
  if (work_.fontStyle & kFontItalic) text += ", Italic";
  SetCaption(LblFont, text);
}

// work_.target still holds the previous target on entry, which tells a real switch from a repeated
// call. It must not be updated before the test for leaving the matrix printer.
void TFPrnCfg::CBPrintTypeChange() {
  const int choice = CBPrintType->currentIndex();
  if (choice != work_.target) {
    if (choice == kPrintToDefaultPrinter) {
      work_.printerName.assign(ReadDefaultPrinter(printers_));
      // Blocked so that the printer is read once, by the call further down, after the target has
      // been updated.
      const QSignalBlocker block(LBPrinter);
      LBPrinter->setCurrentRow(-1);
      for (int i = 0; i < LBPrinter->count(); ++i)
        if (EqualNoCase(ToCp1251(LBPrinter->item(i)->text()), work_.printerName.str()))
          LBPrinter->setCurrentRow(i);
    }
    if (choice == kPrintToMatrixPrinter) {
      const QSignalBlocker block(LBPrinter);
      LBPrinter->setCurrentRow(-1);
      ShowPageSize(kMatrixWidth, kMatrixHeight);
      ShowMargins(0, 0, 0, 0);
    } else if (work_.target == kPrintToMatrixPrinter) {
      // Left as they were, 80 and 60 would read as 0.80 and 0.60 mm. A4 stays until a printer is
      // selected; if the default printer was found in the list, its own size replaces A4 at once.
      ShowPageSize(kSheetWidth, kSheetHeight);
      ShowMargins(0, 0, 0, 0);
    }
    work_.target = choice;
    // With a row selected this overwrites the size and margins in the edits, typed ones included,
    // with the printer's own.
    if (choice != kPrintToMatrixPrinter) LBPrinterClick();
  }
  ApplyTargetRules();
}

void TFPrnCfg::ApplyTargetRules() {
  const bool matrix = IsMatrix();
  LBPrinter->setEnabled(CBPrintType->currentIndex() == kPrintToOtherPrinter);
  SetCaption(LText, matrix ? "Размер на печатната страница (брой знаци, брой редове)"_cp.view()
                           : "Размер на печатната страница (задават се в милиметри)"_cp.view());
  SetCaption(LFields, matrix ? "Полета (брой знаци, брой редове)"_cp.view()
                             : "Полета (задават се в милиметри)"_cp.view());
  EWidth->setEnabled(matrix);
  EHeight->setEnabled(matrix);
  for (QWidget* w : std::initializer_list<QWidget*>{LblFontTitle, LblFont, BtnFont, LblOrientation,
                                                    CmbOrientation})
    w->setEnabled(!matrix);
  CheckDosCodes->setEnabled(matrix);
  CmbLPTPrinter->setEnabled(matrix);
  if (!matrix) {
    // The handler is called directly below whether or not the index changed, so the block keeps it
    // from running twice. For a system printer both matrix lists end on their first entry, and OK
    // then stores 0 for kind and mode.
    const QSignalBlocker block(CmbLPTPrinter);
    CmbLPTPrinter->setCurrentIndex(0);
  }
  CmbLPTPrinterChange();
}

void TFPrnCfg::CmbLPTPrinterChange() {
  const bool unknown = ItemObject(CmbLPTPrinter, CmbLPTPrinter->currentIndex()) == 0;
  if (unknown) {
    // Unblocked, this reset would run CmbLPTFontChange and overwrite the width; with a system
    // printer the edit would show "0.80" instead of the page width.
    const QSignalBlocker block(CmbLPTFont);
    CmbLPTFont->setCurrentIndex(0);
  }
  CmbLPTFont->setEnabled(!unknown);
}

// Modes 2 and 3 suggest 96 and 137 characters, the others 80. The user may still type another
// width, and OK reads the edit, not the mode.
void TFPrnCfg::CmbLPTFontChange() {
  const auto mode = ItemObject(CmbLPTFont, CmbLPTFont->currentIndex());
  SetControlText(EWidth, FieldText(mode == 2 ? 96 : mode == 3 ? 137 : 80));
}

// The margins shown are the printer's minimums, the same ones OK checks against, so they pass as
// they stand. The working copy takes just the name; the numbers stay in the edits.
void TFPrnCfg::LBPrinterClick() {
  const int row = LBPrinter->currentRow();
  if (row < 0) return;
  const std::string name = ToCp1251(LBPrinter->item(row)->text());
  work_.printerName.assign(name);
  const PageMetrics page = printers_.Metrics(name);
  ShowPageSize(page.physicalWidth, page.physicalHeight);
  ShowMargins(page.leftOffset, page.topOffset, page.rightMargin, page.bottomMargin);
}

void TFPrnCfg::BtnFontClick() {
  FontChoice font;
  font.face = work_.fontFace.str();
  font.pointSize = work_.fontSize / 10;
  font.bold = (work_.fontStyle & kFontBold) != 0;
  font.italic = (work_.fontStyle & kFontItalic) != 0;
  if (!CurrentPresenter().ShowFontDialog(this, font)) return;
  work_.fontFace.assign(font.face);
  work_.fontSize = font.pointSize * 10;
  // The style is rebuilt from these two flags, so other bits in it are dropped.
  work_.fontStyle = (font.bold ? kFontBold : 0) | (font.italic ? kFontItalic : 0);
  ShowFont();
}

// The value starts at 0, so an empty edit that passes validation reads as 0. On an empty result
// the caller should simply stop, as the user has already been told.
std::optional<std::int32_t> TFPrnCfg::ReadField(QLineEdit* edit) {
  std::string text = ControlText(edit);
  TrimSpaces(text);
  std::optional<std::int32_t> value = 0;
  if (!ValidateByType(text, IsMatrix() ? ValueType::INTEGER : ValueType::CURRENCY)) {
    value.reset();
  } else if (!text.empty()) {
    if (IsMatrix()) {
      const auto number = ParseInt64(text);
      if (number && *number >= std::numeric_limits<std::int32_t>::min() &&
          *number <= std::numeric_limits<std::int32_t>::max())
        value = static_cast<std::int32_t>(*number);
      else
        value.reset();
    } else {
      value = HundredthsOf(text);
    }
  }
  if (!value) {
    ShowMessageLines(this, MB_OK, {}, "Невалидни данни !"_cp);
    FocusControlForInput(edit);
  }
  return value;
}

// Everything is gathered in a local copy and the first failed check returns, so a refused OK shows
// one message and leaves the record and work_ as they were.
void TFPrnCfg::BtnOkClick() {
  PrinterSettings copy = work_;
  copy.target = CBPrintType->currentIndex();
  const int row = LBPrinter->currentRow();
  // The list's spelling replaces the stored one. With no row selected, as after switching to the
  // matrix printer, the earlier name is kept.
  if (row >= 0) copy.printerName.assign(ToCp1251(LBPrinter->item(row)->text()));
  const bool matrix = IsMatrix();

  PageMetrics minimum{0, 0, 0, 0, 0, 0};
  if (matrix) {
    const auto width = ReadField(EWidth);
    if (!width) return;
    if (*width < kMinMatrixPageWidth || *width > kMaxMatrixPageWidth) {
      ShowRangeError(EWidth, "Ширина"_cp, kMinMatrixPageWidth, kMaxMatrixPageWidth);
      return;
    }
    // The height is just read here, because its lower limit depends on the margins checked below.
    const auto height = ReadField(EHeight);
    if (!height) return;
    copy.pageWidth = *width;
    copy.pageHeight = *height;
  } else {
    if (row < 0) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, {}, "Не е избран принтер !"_cp);
      return;
    }
    // The size comes from the printer again, not from the disabled edits.
    minimum = printers_.Metrics(copy.printerName.str());
    copy.pageWidth = minimum.physicalWidth;
    copy.pageHeight = minimum.physicalHeight;
  }

  struct Margin {
    QLineEdit* edit;
    std::int32_t minimum;
    std::string_view refusal;
    std::string_view label;
    std::int32_t* field;
  };
  const Margin margins[] = {
      {ELeft, minimum.leftOffset, "Лявото поле не може да бъде"_cp, "Ляво"_cp, &copy.leftMargin},
      {ETop, minimum.topOffset, "Горното поле не може да бъде"_cp, "Горе"_cp, &copy.topMargin},
      {ERight, minimum.rightMargin, "Дясното поле не може да бъде"_cp, "Дясно"_cp,
       &copy.rightMargin},
      {EBottom, minimum.bottomMargin, "Долното поле не може да бъде"_cp, "Долу"_cp,
       &copy.bottomMargin},
  };
  for (const Margin& m : margins) {
    const auto value = ReadField(m.edit);
    if (!value) return;
    if (!matrix && *value < m.minimum) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, {}, m.refusal,
                       std::string("по-малко от "_cp) +
                           StrPrintf("%d.%02d", m.minimum / 100, m.minimum % 100) +
                           std::string(" милиметра"_cp));
      // The minimum is filled in, so pressing OK again gets past this field.
      SetControlText(m.edit, FieldText(m.minimum));
      FocusControlForInput(m.edit);
      return;
    }
    if (matrix && (*value < 0 || *value > kMaxMatrixPageHeight)) {
      ShowRangeError(m.edit, m.label, 0, kMaxMatrixPageHeight);
      return;
    }
    *m.field = *value;
  }
  if (matrix) {
    // At least two lines between the margins, or nothing could be printed.
    const std::int32_t lowest = copy.topMargin + copy.bottomMargin + 2;
    // Margins of 2 and 3 give a lowest height of 7, so 6 is refused and 7 passes. Large margins
    // can push the lowest height above the usual maximum; the upper limit then rises with it, or
    // the range would be empty.
    if (copy.pageHeight < lowest || copy.pageHeight > std::max(lowest, kMaxMatrixPageHeight)) {
      ShowRangeError(EHeight, "Височина"_cp, lowest, std::max(lowest, kMaxMatrixPageHeight));
      return;
    }
  }

  copy.orientation = CmbOrientation->currentIndex() == 1 ? 1 : 0;
  copy.matrixKind =
      static_cast<std::int32_t>(ItemObject(CmbLPTPrinter, CmbLPTPrinter->currentIndex()));
  copy.matrixMode = static_cast<std::int32_t>(ItemObject(CmbLPTFont, CmbLPTFont->currentIndex()));
  copy.manualFeed = CheckManual->isChecked() ? 1 : 0;
  copy.dosCodes = CheckDosCodes->isChecked() ? 1 : 0;
  work_ = copy;
  // What the user changed goes over the file as another copy may have left
  // it; a failure is told by the settings' sink.
  if (!StorePrinterSettingsChanges(shown_, copy, settings_)) settings_ = copy;
  accept();
}
