/*
 * Runs a modal window with four payment columns that become one declaration, written as a file or
 * printed from a template. Each column goes through the same path: its tick enables the inputs,
 * the chosen kind, payment type and month go to the payroll computation, and the result lands in
 * the amount edits, where it can be retyped. File and print read the edits back into rows, so what
 * counts is the text on screen and not the computed totals. The window also keeps, per column, the
 * last computation and the texts it produced, so that untouched columns can be computed again when
 * the payroll data may have changed.
 */
#include "payroll/declarations/forms/declaration6_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "payroll/declarations/forms/nap_pickers.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// A month is stored in a combo item as year * 32 + month, so January 2026 is 2026 * 32 + 1 =
// 64833. SelectedMonth takes this apart with a mask of 31 and a shift by 5, so the three numbers
// must change together.
constexpr int kMonthFactor = 32;
// These serve both as item objects and as indexes of CmbCalc: FillColumn reads currentIndex() as
// the kind. The items must therefore be added in exactly this order.
constexpr int kOriginal = 0, kDifference = 1, kCorrected = 2;

// The label captions of rows 10 to 17, which the messages name.
constexpr std::string_view kAmountCaptions[kDeclaration6Amounts] = {
    "10. Дължими вноски за ДОО"_cp,
    "11. Дължими вноски за УПФ"_cp,
    "12. Дължими вноски за ДЗПО - универс. фонд"_cp,
    "13. Дължими вноски за ДЗПО - проф. фонд"_cp,
    "14. Дължими вноски за ЗО"_cp,
    "15. Дължими вноски за ФГВРС"_cp,
    "16. Удърж. данък по чл.42 и чл.49, ал.5 ЗДДФЛ"_cp,
    "17. Авансов данък по чл. 42, ал. 6 ЗДДФЛ"_cp,
};
// Used for the label and for the messages about a refused date, so that both name the row alike.
constexpr std::string_view kPayDateCaption = "18. Дата на изплащане/начисляване"_cp;
// The names of the column's amount edits: the column's number between the
// two parts.
constexpr std::pair<const char*, const char*> kAmountEditNames[kDeclaration6Amounts] = {
    {"EditDOO", ""}, {"EditUPF", ""},   {"EditDZPO", "1"}, {"EditDZPO", "2"},
    {"EditZO", ""},  {"EditFGVRS", ""}, {"EditTax", "1"},  {"EditTax", "2"}};
// The column number goes between the two parts: slot 2 in column 1 is "EditDZPO11", slot 6 in
// column 2 is "EditTax21" and slot 7 in column 1 is "EditTax12".
std::string AmountEditName(int slot, int n) {
  const auto& [before, after] = kAmountEditNames[slot];
  return before + std::to_string(n) + after;
}
// The template's amount fields, slot by slot, each followed by the column.
constexpr std::string_view kAmountFields[kDeclaration6Amounts] = {
    "ДОО"_cp, "УПФ"_cp, "ДЗПОУ"_cp, "ДЗПОП"_cp, "ЗО"_cp, "ФГВРС"_cp, "ДОД"_cp, "ЧДОД"_cp};

// The current month is the engine's, not the calendar's.
bool IsCurrentMonth(int month, int year) {
  return month == GetEngineMonth() && year == GetEngineYear();
}

// Negative amounts come out empty as well as zero, unlike in SetAmountText, which shows them. A
// column holding -12.40 therefore prints nothing in that place.
std::string AmountOrEmpty(double amount) {
  return amount >= 0.01 ? FormatNumberByType(ValueType::CURRENCY, amount) : std::string();
}

// The document's own fields; any other field becomes empty.
std::optional<TemplateFieldFill> Decl6Field(std::string_view name, std::uint32_t employer,
                                            const Declaration6Row (&rows)[4]) {
  const auto fill = [](std::string text) { return TemplateFieldFill{std::move(text), {}}; };
  if (name == "РАБ"_cp.view())
    return fill(TableGetFieldText(kTableEmployers, employer, kEmployerFieldName));
  // The last character must be a column digit from 1 to 4, which also keeps the index into rows
  // within 0 to 3. "ДОО5" fails here and prints as empty.
  if (name.size() < 2 || name.back() < '1' || name.back() > '4') return fill("");
  const Declaration6Row& row = rows[name.back() - '1'];
  const std::string_view field = name.substr(0, name.size() - 1);
  // Payment type 0 marks a column that is not sent, because ReadColumn leaves its row cleared.
  // Without this test such a column would print a month of "00.0000".
  if (row.paymentType == 0) return fill("");
  if (field == "К"_cp.view()) return fill(row.correction != 0 ? std::string("К"_cp) : "");
  // Only the last decimal digit is printed: 8 gives "8", and a two-digit code such as 15 would
  // give "5".
  if (field == "КОД"_cp.view()) return fill(StrPrintf("%d", row.paymentType % 10));
  if (field == "МГ"_cp.view()) return fill(StrPrintf("%02d.%04d", row.month, row.year));
  if (field == "ДАТА"_cp.view()) return fill(FormatDate(row.payDay, row.payMonth, row.payYear));
  for (int slot = 0; slot < kDeclaration6Amounts; ++slot)
    if (field == kAmountFields[slot]) return fill(AmountOrEmpty(row.amounts[std::size_t(slot)]));
  return fill("");
}

}  // namespace

// The old selection is lost with the old items. A caller that wants to keep the chosen code must
// read it before the call, as CmbMonthChange does.
void FillDecl6PaymentTypes(QComboBox* combo, int year) {
  combo->clear();
  for (const Declaration6PaymentType& type : Declaration6PaymentTypes(year))
    AddItem(combo, type.text, type.code);
  combo->setCurrentIndex(DefaultDeclaration6PaymentIndex(year));
}

void SetAmountText(QWidget* control, double amount) {
  SetControlText(control, amount <= -0.01 || amount >= 0.01
                              ? FormatNumberByType(ValueType::CURRENCY, amount)
                              : std::string("-"));
}

// Controls other than combos and edits get just the enabled flag. Enabling does not bring back
// cleared content; ChkSendClick sets the defaults afterwards.
void SetInputEnabled(QWidget* control, bool enable, bool clear) {
  control->setEnabled(enable);
  auto* combo = qobject_cast<QComboBox*>(control);
  auto* edit = qobject_cast<QLineEdit*>(control);
  if (!combo && !edit) return;
  // Starting from the control's own palette keeps its other colours; the base colour alone is
  // replaced.
  QPalette palette = control->palette();
  const QPalette& standard = QApplication::palette();
  palette.setColor(QPalette::Base, standard.color(enable ? QPalette::Base : QPalette::Button));
  control->setPalette(palette);
  if (enable || !clear) return;
  if (combo) {
    combo->setCurrentIndex(-1);
    // An editable combo may hold typed text that belongs to no item, so its text is emptied
    // besides the selection.
    if (combo->isEditable()) combo->setEditText({});
  } else {
    edit->clear();
  }
}

// ---- the window ----------------------------------------------------------------------------

TFNOIDocNo6::TFNOIDocNo6(QWidget* owner)
    : FormBase(owner, "FNOIDocNo6", " НАП - Декларация No 6"_cp) {
  auto* LblFirm = MakeControl<QLabel>(this, "LblFirm", "Работодател"_cp);
  CmbFirm = MakeControl<QComboBox>(this, "CmbFirm");
  ChkCurrency = MakeControl<QCheckBox>(this, "ChkCurrency", " Покажи сумите в левове"_cp);
  // Stays disabled until FormShow, and ChkCurrencyClick does nothing while it is disabled.
  ChkCurrency->setEnabled(false);
  CurrencyPanel = MakeControl<QLabel>(this, "CurrencyPanel");
  CurrencyPanel->setAlignment(Qt::AlignCenter);
  CurrencyPanel->setMinimumWidth(48);
  auto* BtnFile = MakeControl<QPushButton>(this, "BtnFile", "Файл"_cp);
  auto* BtnPrint = MakeControl<QPushButton>(this, "BtnPrint", "Печат"_cp);
  auto* BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);

  auto* grid = new QGridLayout;
  // The grid row being filled. The caption helper puts its label on this row without advancing it,
  // so each row is counted by the increment that follows.
  int line = 0;
  const auto caption = [&](std::string_view name, std::string_view text) {
    grid->addWidget(MakeControl<QLabel>(this, name, text), line, 0);
  };
  caption("LblSend", " Изпращане"_cp);
  const int sendLine = line++;
  // This row has no caption: the kinds of figures stand directly below the send ticks.
  const int calcLine = line++;
  caption("LblCorr", "7. Код корекция"_cp);
  const int corrLine = line++;
  caption("LblPay", "8. Вид плащане"_cp);
  const int payLine = line++;
  caption("LblMonth", "9. Месец, година"_cp);
  const int monthLine = line++;
  const int firstAmountLine = line;
  for (int slot = 0; slot < kDeclaration6Amounts; ++slot) {
    caption(StrPrintf("LblAmount%d", slot + 10), kAmountCaptions[slot]);
    ++line;
  }
  caption("LblPayDate", kPayDateCaption);
  const int payDateLine = line++;
  const int buttonLine = line++;

  for (int c = 0; c < kDeclaration6Columns; ++c) {
    // The number from 1 is used in control names and also as the grid column, since grid column 0
    // holds the captions. Arrays and handlers take the index c from 0.
    const int n = c + 1;
    ChkSend[c] = MakeControl<QCheckBox>(this, StrPrintf("ChkSend%d", n), StrPrintf("%d", n));
    CmbCalc[c] = MakeControl<QComboBox>(this, StrPrintf("CmbCalc%d", n));
    CmbCorr[c] = MakeControl<QComboBox>(this, StrPrintf("CmbCorr%d", n));
    // The index doubles as the correction flag: ReadColumn stores 1 for index 1 and 0 otherwise,
    // so "-" must stay first.
    AddItem(CmbCorr[c], "-", 0);
    AddItem(CmbCorr[c], "К"_cp, 1);
    CmbPay[c] = MakeControl<QComboBox>(this, StrPrintf("CmbPay%d", n));
    CmbMonth[c] = MakeControl<QComboBox>(this, StrPrintf("CmbMonth%d", n));
    CmbMonth[c]->setMaxVisibleItems(24);
    for (int slot = 0; slot < kDeclaration6Amounts; ++slot)
      EditAmount[std::size_t(slot)][c] = MakeControl<QLineEdit>(this, AmountEditName(slot, n));
    EditPayDate[c] = MakeControl<QLineEdit>(this, StrPrintf("EditPayDate%d", n));
    BtnFillIn[c] = MakeControl<QPushButton>(this, StrPrintf("BtnFillIn%d", n), "Попълване"_cp);

    grid->addWidget(ChkSend[c], sendLine, n);
    grid->addWidget(CmbCalc[c], calcLine, n);
    grid->addWidget(CmbCorr[c], corrLine, n);
    grid->addWidget(CmbPay[c], payLine, n);
    grid->addWidget(CmbMonth[c], monthLine, n);
    for (int slot = 0; slot < kDeclaration6Amounts; ++slot)
      grid->addWidget(EditAmount[std::size_t(slot)][c], firstAmountLine + slot, n);
    grid->addWidget(EditPayDate[c], payDateLine, n);
    grid->addWidget(BtnFillIn[c], buttonLine, n);

    // Qt emits clicked and activated for user actions, not for setChecked or setCurrentIndex. Code
    // that changes these controls must call the handler itself, as the constructor does below, and
    // handlers can set combos without calling each other.
    connect(ChkSend[c], &QCheckBox::clicked, this, [this, c] { ChkSendClick(c); });
    connect(CmbPay[c], &QComboBox::activated, this, [this, c] { CmbPayTypeChange(c); });
    connect(CmbMonth[c], &QComboBox::activated, this, [this, c] { CmbMonthChange(c); });
    connect(BtnFillIn[c], &QPushButton::clicked, this, [this, c] { BtnFillInClick(c); });
  }

  auto* top = new QHBoxLayout;
  top->addWidget(LblFirm);
  top->addWidget(CmbFirm, 1);
  top->addWidget(ChkCurrency);
  top->addWidget(CurrencyPanel);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(BtnFile);
  buttons->addWidget(BtnPrint);
  buttons->addWidget(BtnClose);
  buttons->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addLayout(grid, 1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(body, 1);

  // 1. The kinds of figures.
  for (QComboBox* combo : CmbCalc) {
    // Added in the order of kOriginal, kDifference and kCorrected, because the index is used as
    // the kind.
    AddItem(combo, "Оригинална"_cp, kOriginal);
    AddItem(combo, "Разлика"_cp, kDifference);
    AddItem(combo, "Коригирана"_cp, kCorrected);
    combo->setCurrentIndex(0);
  }
  // 2. The employers in table order.
  for (int n = 0; n < TableRecordCount(kTableEmployers); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    AddItem(CmbFirm, TableGetFieldText(kTableEmployers, id, kEmployerFieldName), id);
  }
  // With no employers nothing is selected, and BtnFileClick then stops without writing.
  CmbFirm->setCurrentIndex(CmbFirm->count() > 0 ? 0 : -1);
  // 3. The months from January 2005, at most the last 100, oldest first.
  const int month = GetEngineMonth(), year = GetEngineYear();
  int firstMonth = 0, firstYear = 0;
  FirstListedReportMonth(month, year, firstMonth, firstYear);
  // Comparing the first days of the months includes the current month as the last item.
  // ChkSendClick relies on this when it picks the last index as the default.
  for (QComboBox* combo : CmbMonth)
    for (int m = firstMonth, y = firstYear; CompareDates(1, m, y, 1, month, year) <= 0;
         NextMonth(m, y))
      AddItem(combo, StrPrintf("%02d.%04d", m, y), std::int64_t(y) * kMonthFactor + m);
  // 4. The currency of the current month.
  const bool euro = IsEuroPeriod(month, year);
  // A tick means leva, so the box is the reverse of euro; FillColumn negates it again.
  ChkCurrency->setChecked(!euro);
  ShowCurrencyCaption(CurrencyPanel, euro);
  // 5. The correction and the payment types of the current year.
  CmbCorr[0]->setCurrentIndex(0);
  for (QComboBox* combo : CmbPay) FillDecl6PaymentTypes(combo, year);
  // 6. Column 1 sent and filled, the others disabled.
  ChkSend[0]->setChecked(true);
  // Run for all four columns because setting a tick in code does not call the handler: column 1
  // gets its defaults here, the others are emptied and disabled.
  for (int c = 0; c < kDeclaration6Columns; ++c) ChkSendClick(c);
  // Must follow ChkSendClick, which selects the type and month that the computation reads.
  FillColumn(0);
  // 7. Column 2 sent with the fourth payment type.
  ChkSend[1]->setChecked(true);
  ChkSendClick(1);
  // Chosen by position in the list of the current year, replacing the second type that
  // ChkSendClick has just selected. It has to come before FillColumn.
  CmbPay[1]->setCurrentIndex(3);
  FillColumn(1);
  // Sets the payment date for the type chosen in code: code 8 in January 2026 gives 31.01.2026.
  // The amounts just filled are not touched.
  CmbMonthChange(1);

  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { ChkCurrencyClick(); });
  connect(BtnFile, &QPushButton::clicked, this, [this] { BtnFileClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
  // The columns filled, as the files hold them at each look (the file's
  // and the print's too, after their last dialog).
  RefillAtLook([this] { RefillColumns(); });
}

void TFNOIDocNo6::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  FormShow();
}

void TFNOIDocNo6::FormShow() {
  ChkCurrency->setEnabled(true);
}

// The sent columns are computed anew in the other currency, not converted, so amounts typed by
// hand in rows 10 to 16 are replaced. Row 17 is not computed and keeps its text.
void TFNOIDocNo6::ChkCurrencyClick() {
  if (!ChkCurrency->isEnabled()) return;
  ShowCurrencyCaption(CurrencyPanel, !ChkCurrency->isChecked());
  for (int c = 0; c < kDeclaration6Columns; ++c)
    if (ChkSend[c]->isChecked()) FillColumn(c);
}

// Unticking empties the column. Ticking it again restores the default choices but leaves the
// amounts empty until they are filled or typed; such a column differs from its recorded texts, so
// RefillColumns passes it by.
void TFNOIDocNo6::ChkSendClick(int c) {
  const bool enable = ChkSend[c]->isChecked();
  // The casts give the list one element type, which the loop over a braced list needs.
  for (QWidget* control : {static_cast<QWidget*>(CmbCalc[c]), static_cast<QWidget*>(CmbCorr[c]),
                           static_cast<QWidget*>(CmbPay[c]), static_cast<QWidget*>(CmbMonth[c])})
    SetInputEnabled(control, enable, true);
  for (auto& row : EditAmount) SetInputEnabled(row[c], enable, true);
  SetInputEnabled(EditPayDate[c], enable, true);
  BtnFillIn[c]->setEnabled(enable);
  if (!enable) return;
  CmbCalc[c]->setCurrentIndex(kOriginal);
  CmbCorr[c]->setCurrentIndex(0);
  // The second type is the default here; a list with fewer than two types leaves nothing selected.
  CmbPay[c]->setCurrentIndex(CmbPay[c]->count() > 1 ? 1 : -1);
  // The last item is the current month. An empty list gives -1, which means no selection.
  CmbMonth[c]->setCurrentIndex(CmbMonth[c]->count() - 1);
}

// Returns 0 when nothing is selected, the same value that marks an unsent column in a row.
int TFNOIDocNo6::SelectedPaymentType(int c) const {
  return CmbPay[c]->currentIndex() < 0 ? 0 : int(ComboSelectedObject(CmbPay[c]));
}

// Both results are zeroed first, so a caller that ignores the returned value sees month 0 and year
// 0 when nothing is chosen.
bool TFNOIDocNo6::SelectedMonth(int c, int& month, int& year) const {
  month = year = 0;
  if (CmbMonth[c]->currentIndex() < 0) return false;
  const std::int64_t object = ComboSelectedObject(CmbMonth[c]);
  // The low five bits hold the month and the rest the year: 64833 & 31 is 1 and 64833 >> 5 is
  // 2026.
  month = int(object & 31);
  year = int(object >> 5);
  return IsValidDate(1, month, year);
}

// Types 6 and 8 get the last day of the chosen month, for example 28.02.2026; other types get an
// empty date. A date typed earlier is replaced in both cases.
void TFNOIDocNo6::SetPayDate(int c, int type, bool checkDate) {
  std::string text;
  int month = 0, year = 0;
  const bool valid = SelectedMonth(c, month, year);
  // The year test holds even when checkDate is false, so that no date is built from the zeros of
  // an unselected month.
  if ((type == 6 || type == 8) && (valid || !checkDate) && year > 0)
    text = FormatDate(DaysInMonth(month, year), month, year);
  // An edit that already shows the right text is not written again.
  if (ControlText(EditPayDate[c]) != text) SetControlText(EditPayDate[c], text);
}

void TFNOIDocNo6::CmbPayTypeChange(int c) {
  SetPayDate(c, SelectedPaymentType(c), true);
}

void TFNOIDocNo6::CmbMonthChange(int c) {
  // Read before the list is rebuilt, which would lose it. The code is then looked up again by
  // value, since its position may differ in another year's list.
  const int type = SelectedPaymentType(c);
  int month = 0, year = 0;
  if (!SelectedMonth(c, month, year)) return;
  FillDecl6PaymentTypes(CmbPay[c], year);
  CmbPay[c]->setCurrentIndex(FindItemObject(CmbPay[c], type));
  SetPayDate(c, type, false);
}

void TFNOIDocNo6::BtnFillInClick(int c) {
  int month = 0, year = 0;
  (void)SelectedMonth(c, month, year);
  // Only January and December pass. With no month chosen the month is 0, so code 9 is refused then
  // too.
  if (SelectedPaymentType(c) == 9 && month != 1 && month != 12) {
    ShowMessageLines(this, MB_ICONERROR, {},
                     "Код 9 се попълва само за месеца, в който е възможно"_cp,
                     "да има данък по чл. 49, ал. 5 ЗДДФЛ."_cp);
    CmbMonth[c]->setFocus();
    return;
  }
  // A false result leaves the column exactly as it was.
  if (!AwaitPayslips(this)) return;
  FillColumn(c);
}

// Takes the choices from the combos, computes the amounts and remembers the computation for
// RefillColumns. Without a valid month nothing changes, not even the remembered one.
void TFNOIDocNo6::FillColumn(int c) {
  const auto employer = std::uint32_t(ComboSelectedObject(CmbFirm));
  int kind = CmbCalc[c]->currentIndex();
  const int type = SelectedPaymentType(c);
  int month = 0, year = 0;
  if (!SelectedMonth(c, month, year)) return;
  // Type 6 is always computed as a difference. The combo is moved as well, so that the window
  // shows the kind really used.
  if (type == 6) {
    kind = kDifference;
    CmbCalc[c]->setCurrentIndex(kind);
  }
  // Everything is captured by value: a later refill repeats the choices made now, even if the
  // combos or the currency tick have changed since. An unselected kind, index -1, counts as the
  // original.
  const auto compute = [employer, month, year, figures = Declaration6Kind(std::max(kind, 0)), type,
                        euro = !ChkCurrency->isChecked()] {
    return ComputeDeclaration6Column(employer, month, year, figures, type, euro);
  };
  // The correction code is preset only for corrected figures of a month other than the current
  // one: with January 2026 current, corrected December 2025 gets "К" and corrected January gets
  // "-".
  CmbCorr[c]->setCurrentIndex(kind == kCorrected && !IsCurrentMonth(month, year) ? 1 : 0);
  filled_[std::size_t(c)].compute = compute;
  ShowColumn(c, compute());
}

// The totals fill rows 10 to 16. Row 17 has no computed figure, so its edit is left alone, but its
// text is recorded too.
void TFNOIDocNo6::ShowColumn(int c, const InsuranceTotals& totals) {
  FilledColumn& filled = filled_[std::size_t(c)];
  for (std::size_t slot = 0; slot < filled.texts.size(); ++slot) {
    QLineEdit* edit = EditAmount[slot][c];
    if (slot <= std::size_t(kTotalsIncomeTax)) SetAmountText(edit, totals[slot]);
    // Read back from the edit, so that RefillColumns compares like with like whatever the control
    // made of the text.
    filled.texts[slot] = ControlText(edit);
  }
}

void TFNOIDocNo6::RefillColumns() {
  for (int c = 0; c < kDeclaration6Columns; ++c) {
    const FilledColumn& filled = filled_[std::size_t(c)];
    if (!ChkSend[c]->isChecked() || !filled.compute) continue;
    // One changed amount keeps the whole column as the user left it, including row 17, although
    // that row is never computed. Changes to the kind, type or month do not count here.
    bool asFilled = true;
    for (std::size_t slot = 0; slot < filled.texts.size(); ++slot)
      asFilled = asFilled && ControlText(EditAmount[slot][c]) == filled.texts[slot];
    if (asFilled) ShowColumn(c, filled.compute());
  }
}

// Checks the edits in form order and fills the row from them. A column that is not sent succeeds
// with a cleared row, whose payment type 0 tells the later steps to leave it out.
bool TFNOIDocNo6::ReadColumn(int c, Declaration6Row& row) {
  row = {};
  if (!ChkSend[c]->isChecked()) return true;
  for (int slot = 0; slot < kDeclaration6Amounts; ++slot) {
    std::string text;
    if (!CheckControlValue(text, EditAmount[std::size_t(slot)][c], kAmountCaptions[slot],
                           ValueType::CURRENCY, false))
      return false;
    // An accepted text that is no number, such as "-" or an empty edit, becomes 0.
    row.amounts[std::size_t(slot)] = ParseDouble(text).value_or(0);
  }
  std::string date;
  if (!CheckEditValue(date, EditPayDate[c], kPayDateCaption, ValueType::DATE, true)) return false;
  int day = 0, month = 0, year = 0;
  if (!ParseDate(ValueType::DATE, date, day, month, year)) return false;
  // The date is written back in full form, so "5.2.2026" becomes "05.02.2026" in the window.
  SetControlText(EditPayDate[c], FormatDate(day, month, year));
  row.payDay = std::uint8_t(day);
  row.payMonth = std::uint8_t(month);
  row.payYear = std::uint16_t(year);
  row.correction = CmbCorr[c]->currentIndex() == 1 ? 1 : 0;
  row.paymentType = std::uint8_t(SelectedPaymentType(c));
  int rowMonth = 0, rowYear = 0;
  (void)SelectedMonth(c, rowMonth, rowYear);
  row.month = std::uint8_t(rowMonth);
  row.year = std::uint16_t(rowYear);
  return true;
}

// Stops at the first refusal so that one message appears at a time. The rows are then partly
// filled and must not be used.
bool TFNOIDocNo6::ReadColumns(Declaration6Row (&rows)[4]) {
  for (int c = 0; c < kDeclaration6Columns; ++c)
    if (!ReadColumn(c, rows[c])) return false;
  return true;
}

// The columns are checked before the dialogs, so that a wrong entry is reported before a name is
// asked for, and read again just before the text is built.
void TFNOIDocNo6::BtnFileClick() {
  Declaration6Row rows[4];
  if (!ReadColumns(rows)) return;
  if (CmbFirm->currentIndex() < 0) return;
  const auto employer = std::uint32_t(ComboSelectedObject(CmbFirm));
  // The file leaves a negative amount empty: the user is told which ones
  // and may stop.
  const std::vector<NegativeDeclaration6Amount> negative = FindNegativeDeclaration6Amounts(rows);
  if (!negative.empty()) {
    std::string list;
    // The column counts from 1 and the row carries its form number, so 10 is taken off to index
    // the captions. A negative amount in row 14 of column 2 uses caption 4 and is listed as "2:
    // 14. ...".
    for (const NegativeDeclaration6Amount& n : negative) {
      if (!list.empty()) list += "\r\n";
      list += StrPrintf("%d: ", n.column) + std::string(kAmountCaptions[n.row - 10]);
    }
    if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONWARNING, {},
                         "Отрицателните суми остават празни във файла."_cp,
                         std::string("Колона, ред:\r\n"_cp) + list,
                         "Да бъде ли създаден файлът?"_cp) != IDOK)
      return;
  }
  // Goes in as the proposed name and comes back as the chosen one.
  std::string path(kDeclaration6FileName);
  if (!ChooseNapFileName(this, path)) return;
  // Made once the name is chosen (its OK took the look, which filled the
  // columns again), over the payslips the pass made of what the files hold:
  // the columns and the employer's data as the files hold them then.
  if (!AwaitPayslips(this)) return;
  if (!ReadColumns(rows)) return;
  const std::string file = FormatDeclaration6File(employer, rows);
  // Redraws the window at once, before the write holds up the event loop.
  repaint();
  // Clears any earlier error, so that LastFileError below speaks of this write.
  ClearFileError();
  if (WriteWholeFile(std::filesystem::path(path), file))
    ShowMessageLines(this, MB_ICONINFORMATION, {}, std::string("Файлът "_cp) + path,
                     "е създаден успешно."_cp);
  else
    ShowFileNotCreated(this, path, LastFileError());
}

// The rows are checked first, then the template's fields are answered one by one by name through
// Decl6Field. A column that is not sent leaves its fields empty.
void TFNOIDocNo6::BtnPrintClick() {
  Declaration6Row rows[4];
  if (!ReadColumns(rows)) return;
  if (!AwaitPayslips(this)) return;
  const auto employer = std::uint32_t(ComboSelectedObject(CmbFirm));
  const TemplateResult result = MakeDocumentFromTemplate(
      kDeclaration6Template, kDeclaration6Template, 0,
      [&](std::string_view name) { return Decl6Field(name, employer, rows); });
  // A template that cannot be read gets its own message and ends here. Other failures go on to
  // OpenMadeDocument, which is told whether the document was made.
  if (result == TemplateResult::TemplateUnreadable) {
    ShowMissingTemplate(this, TemplateFilePath(kDeclaration6Template));
    return;
  }
  SalariesConfig& config = CurrentSalariesConfig();
  (void)OpenMadeDocument(this, result == TemplateResult::Made,
                         TemplateDocumentPath(kDeclaration6Template), config.wordPath.str(),
                         [&config](const std::string& chosen) {
                           // The newly chosen word processor is stored in the shared settings and
                           // saved at once, so later documents use it as well.
                           config.wordPath.assign(chosen);
                           (void)SaveSalariesConfig();  // a failure is told by the settings' sink
                         });
}

void ShowDeclaration6(QWidget* owner) {
  // The constructor has already filled columns 1 and 2 by the time ShowModal puts the window up.
  TFNOIDocNo6 form(owner);
  form.ShowModal();
}
