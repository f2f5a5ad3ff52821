#include "payroll/main/print_conf_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>

#include "payroll/main/print/drawing.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/settings/layout_bounds.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// The whole number an edit holds: empty reads as 0; nothing when the text is
// not an integer.
std::optional<std::int32_t> EditNumber(QLineEdit* edit) {
  std::string text = ControlText(edit);
  TrimSpaces(text);
  if (!ValidateByType(text, ValueType::INTEGER)) return std::nullopt;
  if (text.empty()) return 0;
  const auto number = ParseInt64(text);
  if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
      *number > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*number);
}

}  // namespace

int& RecapOrientation() {
  static int orientation = 0;
  return orientation;
}

std::string FormatFontText(std::string_view face, int size, int style) {
  std::string text = std::string(face) + StrPrintf(", %d pt", size);
  if (style & kStyleBold) text += ", Bold";
  if (style & kStyleItalic) text += ", Italic";
  return text;
}

bool ChooseFont(QWidget* owner, LayoutFont& font) {
  FontChoice choice;
  choice.face = font.face.str();
  choice.pointSize = font.size;
  choice.bold = (font.style & kStyleBold) != 0;
  choice.italic = (font.style & kStyleItalic) != 0;
  if (!CurrentPresenter().ShowFontDialog(owner, choice)) return false;
  font.face.assign(choice.face);
  font.size = static_cast<std::uint16_t>(std::clamp(choice.pointSize, 0, 0xFFFF));
  const bool plainEffects = !choice.underline && !choice.strikeOut;
  font.style = 0;
  if (plainEffects && choice.bold) font.style |= kStyleBold;
  if (plainEffects && choice.italic) font.style |= kStyleItalic;
  return true;
}

TFPrintConfForm::TFPrintConfForm(QWidget* owner, int tag, SalariesConfig& config,
                                 const PrinterSettings& printer)
    : FormBase(owner, "FPrintConfForm", {}),
      tag_(tag),
      matrix_(printer.target == kPrintToMatrixPrinter),
      config_(config),
      shown_(config) {
  PayslipLayout& shownLayout = tag == kPayslipLayoutTag ? shown_.payslipLayout : shown_.recapLayout;
  shownLayout = PrintedLayout(shownLayout, printer);
  work_ = shown_;
  std::string caption(tag == kPayslipLayoutTag
                          ? " Настройка на отпечатването на фишове"_cp.view()
                          : " Настройка на отпечатването на рекапитулации"_cp.view());
  caption += matrix_ ? " (матричен принтер)"_cp.view() : " (системен принтер)"_cp.view();
  SetCaption(this, caption);
  QFont font(MapFontFace("Tahoma"));
  font.setPixelSize(12);
  setFont(font);

  auto* LblFields = MakeControl<QLabel>(this, "LblFields", "Полета"_cp);
  auto* LblUnits = MakeControl<QLabel>(this, "LblUnits", "(милиметри)"_cp);
  auto* LblLeft = MakeControl<QLabel>(this, "LblLeft", "Ляво"_cp);
  ELeft = MakeControl<QLineEdit>(this, "ELeft");
  auto* LblTop = MakeControl<QLabel>(this, "LblTop", "Горе"_cp);
  ETop = MakeControl<QLineEdit>(this, "ETop");
  auto* LblRight = MakeControl<QLabel>(this, "LblRight", "Дясно"_cp);
  ERight = MakeControl<QLineEdit>(this, "ERight");
  auto* LblBottom = MakeControl<QLabel>(this, "LblBottom", "Долу"_cp);
  EBottom = MakeControl<QLineEdit>(this, "EBottom");
  auto* LblPageSize = MakeControl<QLabel>(
      this, "LblPageSize", "Размер на печатната страница (брой знаци, брой редове)"_cp);
  auto* LblWidth = MakeControl<QLabel>(this, "LblWidth", "Ширина"_cp);
  EWidth = MakeControl<QLineEdit>(this, "EWidth");
  auto* LblHeight = MakeControl<QLabel>(this, "LblHeight", "Височина"_cp);
  EHeight = MakeControl<QLineEdit>(this, "EHeight");
  auto* LblRows = MakeControl<QLabel>(this, "LblRows", "Брой редове"_cp);
  CBRows = MakeControl<QComboBox>(this, "CBRows");
  auto* LblFrameSize =
      MakeControl<QLabel>(this, "LblFrameSize", "Дебелина на рамката в пиксели"_cp);
  CBFrameSize = MakeControl<QComboBox>(this, "CBFrameSize");
  auto* LblMainFont = MakeControl<QLabel>(this, "LblMainFont", "Основен шрифт"_cp);
  LFont = MakeControl<QLabel>(this, "LFont");
  BtnMainFont = MakeControl<QPushButton>(this, "BtnMainFont", "Шрифт..."_cp);
  auto* LblNamesFont =
      MakeControl<QLabel>(this, "LblNamesFont", "Шрифт за имената на служителите"_cp);
  LFontN = MakeControl<QLabel>(this, "LFontN");
  BtnNamesFont = MakeControl<QPushButton>(this, "BtnNamesFont", "Шрифт..."_cp);
  auto* LblOrientation = MakeControl<QLabel>(this, "LblOrientation", "Ориентация"_cp);
  CmbOrientation = MakeControl<QComboBox>(this, "CmbOrientation");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(LblFields, row, 0, 1, 2);
  grid->addWidget(LblUnits, row, 2, 1, 2);
  grid->addWidget(LblLeft, ++row, 0);
  grid->addWidget(ELeft, row, 1);
  grid->addWidget(LblTop, row, 2);
  grid->addWidget(ETop, row, 3);
  grid->addWidget(LblRight, ++row, 0);
  grid->addWidget(ERight, row, 1);
  grid->addWidget(LblBottom, row, 2);
  grid->addWidget(EBottom, row, 3);
  grid->addWidget(LblPageSize, ++row, 0, 1, 4);
  grid->addWidget(LblWidth, ++row, 0);
  grid->addWidget(EWidth, row, 1);
  grid->addWidget(LblHeight, row, 2);
  grid->addWidget(EHeight, row, 3);
  grid->addWidget(LblRows, ++row, 0, 1, 3);
  grid->addWidget(CBRows, row, 3);
  grid->addWidget(LblFrameSize, ++row, 0, 1, 3);
  grid->addWidget(CBFrameSize, row, 3);
  grid->addWidget(LblMainFont, ++row, 0, 1, 4);
  grid->addWidget(LFont, ++row, 0, 1, 3);
  grid->addWidget(BtnMainFont, row, 3);
  grid->addWidget(LblNamesFont, ++row, 0, 1, 4);
  grid->addWidget(LFontN, ++row, 0, 1, 3);
  grid->addWidget(BtnNamesFont, row, 3);
  grid->addWidget(LblOrientation, ++row, 0);
  grid->addWidget(CmbOrientation, row, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  for (int n = 1; n <= 10; ++n) AddItem(CBRows, StrPrintf("%d", n), n);
  for (int n = 1; n <= 4; ++n) AddItem(CBFrameSize, StrPrintf("%d", n), n);
  AddItem(CmbOrientation, "Портрет"_cp, 0);
  AddItem(CmbOrientation, "Пейзаж"_cp, 1);

  if (matrix_) {
    SetCaption(LblUnits, "(брой знаци, брой редове)"_cp);
    for (QWidget* w :
         std::initializer_list<QWidget*>{CBFrameSize, LblFrameSize, LblMainFont, LFont,
                                         LblNamesFont, LFontN, BtnMainFont, BtnNamesFont})
      w->setEnabled(false);
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{ERight, EBottom, LblRight, LblBottom, EWidth,
                                                      EHeight, LblWidth, LblHeight, LblPageSize})
      w->setEnabled(false);
  }
  if (tag == kPayslipLayoutTag) {
    SetCaption(LblRows, "Брой редове между фишовете"_cp);
    SetCaption(LblNamesFont, "Шрифт за имената на служителите"_cp);
  } else {
    SetCaption(LblRows, "Брой редове между таблиците"_cp);
    SetCaption(LblNamesFont, "Шрифт за имената на таблиците"_cp);
  }

  const PayslipLayout& l = Layout();
  SetControlText(EWidth, StrPrintf("%d", l.pageWidth));
  SetControlText(EHeight, StrPrintf("%d", l.pageHeight));
  SetControlText(ELeft, StrPrintf("%d", l.leftMargin));
  SetControlText(ETop, StrPrintf("%d", l.topMargin));
  SetControlText(ERight, StrPrintf("%d", l.rightMargin));
  SetControlText(EBottom, StrPrintf("%d", l.bottomMargin));
  CBFrameSize->setCurrentIndex(kFrameWidthRange.Clamp(l.frameWidth) - 1);
  CBRows->setCurrentIndex(kBlankLinesRange.Clamp(l.blankLines) - 1);
  ShowFonts();

  const bool orientation = tag == kRecapLayoutTag && !matrix_;
  CmbOrientation->setCurrentIndex(orientation && RecapOrientation() == 1 ? 1 : 0);
  CmbOrientation->setEnabled(orientation);
  LblOrientation->setEnabled(orientation);

  ELeft->installEventFilter(this);
  ETop->installEventFilter(this);
  connect(BtnMainFont, &QPushButton::clicked, this, [this] { BtnMainFontClick(); });
  connect(BtnNamesFont, &QPushButton::clicked, this, [this] { BtnNamesFontClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

PayslipLayout& TFPrintConfForm::Layout() {
  return tag_ == kPayslipLayoutTag ? work_.payslipLayout : work_.recapLayout;
}

void TFPrintConfForm::ShowFonts() {
  const PayslipLayout& l = Layout();
  SetCaption(LFont, FormatFontText(l.mainFont.face.str(), l.mainFont.size, l.mainFont.style));
  SetCaption(LFontN, FormatFontText(l.namesFont.face.str(), l.namesFont.size, l.namesFont.style));
}

bool TFPrintConfForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == ELeft || watched == ETop)) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Leaving the dialog (another window, a popup) is not leaving the field.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        QApplication::focusWidget() != BtnCancel)
      EditExit(static_cast<QLineEdit*>(watched));
  }
  return FormBase::eventFilter(watched, event);
}

void TFPrintConfForm::ELeftExit() {
  EditExit(ELeft);
}

void TFPrintConfForm::ETopExit() {
  EditExit(ETop);
}

void TFPrintConfForm::EditExit(QLineEdit* edit) {
  if (checkingExit_) return;
  std::string text = ControlText(edit);
  TrimSpaces(text);
  if (ValidateByType(text, ValueType::INTEGER)) return;
  checkingExit_ = true;
  ShowMessageLines(this, MB_OK, {}, "Невалидни данни!"_cp);
  FocusControlForInput(edit);
  checkingExit_ = false;
}

void TFPrintConfForm::BtnMainFontClick() {
  if (ChooseFont(this, Layout().mainFont)) ShowFonts();
}

void TFPrintConfForm::BtnNamesFontClick() {
  if (ChooseFont(this, Layout().namesFont)) ShowFonts();
}

void TFPrintConfForm::BtnOkClick() {
  // Each value is a whole number, not negative; an enabled one must also
  // leave room for text, and its range is shown when it does not.
  struct Field {
    QLineEdit* edit;
    std::string_view label;
    std::int32_t value = 0;
  };
  Field fields[] = {{EWidth, "Ширина"_cp}, {EHeight, "Височина"_cp}, {ELeft, "Ляво"_cp},
                    {ETop, "Горе"_cp},     {ERight, "Дясно"_cp},     {EBottom, "Долу"_cp}};
  Field &width = fields[0], &height = fields[1], &left = fields[2], &top = fields[3];
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    Field& f = fields[i];
    const auto number = EditNumber(f.edit);
    if (!number || *number < 0) {
      checkingExit_ = true;
      ShowMessageLines(this, MB_OK, {}, "Невалидни данни !"_cp);
      FocusControlForInput(f.edit);
      checkingExit_ = false;
      return;
    }
    f.value = *number;
    if (!f.edit->isEnabled()) continue;
    LayoutRange range;
    switch (i) {
      case 0:
        range = LayoutWidthRange(matrix_);
        break;
      case 1:
        range = LayoutHeightRange(matrix_);
        break;
      case 2:
        range = LayoutLeftRange(width.value, matrix_);
        break;
      case 3:
        range = LayoutTopRange(height.value, matrix_);
        break;
      case 4:
        range = LayoutRightRange(width.value, left.value, matrix_);
        break;
      default:
        range = LayoutBottomRange(height.value, top.value, matrix_);
        break;
    }
    if (!range.Contains(f.value)) {
      checkingExit_ = true;
      ShowRangeError(f.edit, f.label, range.minimum, range.maximum);
      checkingExit_ = false;
      return;
    }
  }

  PayslipLayout& l = Layout();
  l.pageWidth = fields[0].value;
  l.pageHeight = fields[1].value;
  l.leftMargin = fields[2].value;
  l.topMargin = fields[3].value;
  l.rightMargin = fields[4].value;
  l.bottomMargin = fields[5].value;
  l.frameWidth = CBFrameSize->currentIndex() + 1;
  l.blankLines = CBRows->currentIndex() + 1;
  PutSalariesConfigChanges(shown_, work_, config_);
  if (CmbOrientation->isEnabled()) RecapOrientation() = CmbOrientation->currentIndex() == 1 ? 1 : 0;
  accept();
}
