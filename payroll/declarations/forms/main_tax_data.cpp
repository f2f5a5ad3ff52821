/*
 * Edits the income one employee had from another employer: identification, six amounts and a short
 * list of non-taxable incomes by code. The constructor copies the record into the controls, and
 * BtnOkClick checks them one after another into a copy that replaces the record only when
 * everything passed. The amounts run through the kAmountEdits table in both directions, so a field
 * is loaded and stored by the same entry. Cancel closes the form without touching the record.
 */
#include "payroll/declarations/forms/main_tax_data.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/string_grid.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::string_view kYearCaption = "Отчетна година"_cp;
constexpr std::string_view kNameCaption = "Име на работодател"_cp;
constexpr std::string_view kEikCaption = "ЕИК на работодател"_cp;
constexpr std::string_view kNonTaxableCaption = "Необлагаеми доходи"_cp;

// Ties an edit's control name and caption to the record field it shows; the member pointer lets
// one loop serve all six amounts.
struct AmountEdit {
  const char* name;
  std::string_view caption;
  double OtherEmployerIncome::*field;
};
// The position matters: the first three entries are placed among the general fields, the last
// three in the reliefs group, and EditAmounts uses the same indexes.
const std::array<AmountEdit, 6> kAmountEdits = {{
    {"EditExtraSumm", "Облагаем доход"_cp, &OtherEmployerIncome::taxableIncome},
    {"EditExtraTax", "Авансов данък по чл. 42 от ЗДДФЛ"_cp, &OtherEmployerIncome::advanceTax},
    {"EditDOO", "Задължителни осигурителни вноски по КСО и ЗЗО"_cp,
     &OtherEmployerIncome::contributions},
    {"EditInvalidSum", "За намалена работоспособност по чл. 18, ал. 1 или ал. 2"_cp,
     &OtherEmployerIncome::reducedCapacityRelief},
    {"EditVolPens", "За доброволно осигуряване по чл. 19, ал. 1 или ал. 2"_cp,
     &OtherEmployerIncome::voluntaryInsurance},
    {"EditVolZO", "За добр. ЗО и застр. \"Живот\" по чл. 19, ал. 1 или ал. 2"_cp,
     &OtherEmployerIncome::healthLifeInsurance},
}};

// Amounts under 0.01 show as an empty field: 12.5 becomes "12.50", while 0 and 0.004 become blank.
std::string AmountText(double amount) {
  return amount >= 0.01 ? StrPrintf("%.2f", amount) : std::string();
}

// The label's name is made by dropping the first four characters of name, so "EditDOO" gives
// "LblDOO"; every name passed must therefore start with "Edit". A maxLength of 0 leaves Qt's own
// limit in force.
QLineEdit* LabelledEdit(QWidget* form, QGridLayout* grid, int row, const char* name,
                        std::string_view caption, int maxLength) {
  auto* edit = MakeControl<QLineEdit>(form, name);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  grid->addWidget(MakeControl<QLabel>(form, std::string("Lbl") + (name + 4), caption), row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

}  // namespace

TFMainTaxData::TFMainTaxData(QWidget* owner, OtherEmployerIncome& record)
    : FormBase(owner, "FMainTaxData", " Данни за доходи при друг работодател"_cp), record_(record) {
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  layout->addLayout(fields);
  EditYear = LabelledEdit(this, fields, 0, "EditYear", kYearCaption, 8);
  EditName = LabelledEdit(this, fields, 1, "EditName", kNameCaption,
                          int(OtherEmployerIncome::kMaxNameLength));
  EditBulstat = LabelledEdit(this, fields, 2, "EditBulstat", kEikCaption,
                             int(OtherEmployerIncome::kMaxCodeLength));
  for (std::size_t k = 0; k < 3; ++k)
    EditAmounts[k] =
        LabelledEdit(this, fields, int(k) + 3, kAmountEdits[k].name, kAmountEdits[k].caption, 0);
  auto* reliefs = MakeControl<QGroupBox>(this, "GroupReliefs", "Данъчни облекчения по ЗДДФЛ"_cp);
  auto* reliefGrid = new QGridLayout(reliefs);
  for (std::size_t k = 3; k < 6; ++k)
    EditAmounts[k] = LabelledEdit(this, reliefGrid, int(k) - 3, kAmountEdits[k].name,
                                  kAmountEdits[k].caption, 0);
  layout->addWidget(reliefs);
  auto* incomes = MakeControl<QGroupBox>(this, "GroupNonTaxable", kNonTaxableCaption);
  auto* incomesLayout = new QVBoxLayout(incomes);
  Grid = MakeControl<StringGrid>(incomes, "Grid");
  incomesLayout->addWidget(Grid);
  layout->addWidget(incomes);
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  buttons->addStretch();
  BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  Grid->SetColCount(3);
  // One title row and four rows for pairs of code and amount.
  Grid->SetRowCount(5);
  Grid->SetFixedRows(1);
  Grid->SetFixedCols(1);
  Grid->SetCell(1, 0, "Код"_cp);
  Grid->SetCell(2, 0, "Сума"_cp);
  Grid->SetColWidth(0, 12);
  Grid->SetColWidth(1, Grid->Canvas().TextWidth("_9999_"));
  Grid->SetColWidth(2, Grid->Canvas().TextWidth("_99999999.99_"));
  Grid->Editing = true;

  if (record.year != 0) SetControlText(EditYear, StrPrintf("%u", unsigned(record.year)));
  SetControlText(EditName, record.name);
  SetControlText(EditBulstat, record.code);
  for (std::size_t k = 0; k < 6; ++k)
    SetControlText(EditAmounts[k], AmountText(record.*kAmountEdits[k].field));
  for (int k = 0; k < OtherEmployerIncome::kMaxNonTaxable; ++k) {
    const int code = record.nonTaxableCodes[std::size_t(k)];
    const double amount = record.nonTaxableAmounts[std::size_t(k)];
    // BtnOkClick stores the pairs packed from the front, with zeros after them, so the first
    // unusable pair ends the list.
    if (code < 101 || code > 199 || amount < 0.01) break;
    Grid->SetCell(1, k + 1, StrPrintf("%d", code));
    Grid->SetCell(2, k + 1, StrPrintf("%.2f", amount));
  }
  EditYear->setFocus();
}

void TFMainTaxData::BtnOkClick() {
  // All input is gathered in a copy, so a refusal halfway leaves record_ as it was and the form
  // open.
  OtherEmployerIncome copy = record_;
  int year = 0;
  if (!CheckIntegerInRange(EditYear, year, kYearCaption, true, 0, 0)) return;
  copy.year = std::uint16_t(year);
  std::string text;
  // The name is one field of a line of the other-employers table.
  if (!CheckEditLineText(text, EditName, kNameCaption, true)) return;
  copy.name = text.substr(0, OtherEmployerIncome::kMaxNameLength);
  if (!CheckEditValue(text, EditBulstat, kEikCaption, ValueType::NUMBER, true)) return;
  copy.code = text.substr(0, OtherEmployerIncome::kMaxCodeLength);
  for (std::size_t k = 0; k < 6; ++k) {
    if (!CheckEditValue(text, EditAmounts[k], kAmountEdits[k].caption, ValueType::CURRENCY, false))
      return;
    // A blank amount is stored as 0, which AmountText shows as blank again.
    copy.*kAmountEdits[k].field = text.empty() ? 0 : ParseDouble(text).value_or(0);
  }
  // Cleared first, so that pairs the user deleted do not survive behind the ones written below.
  copy.nonTaxableCodes.fill(0);
  copy.nonTaxableAmounts.fill(0);
  std::size_t pairs = 0;
  // Puts the grid cursor on the offending cell before the message. The required flag tells a
  // missing half of a pair from text that cannot be accepted.
  const auto refuse = [&](int col, int row, bool required) {
    Grid->SetCol(col);
    Grid->SetRow(row);
    Grid->setFocus();
    if (required)
      ShowRequiredField(Grid, kNonTaxableCaption);
    else
      ShowInvalidField(Grid, kNonTaxableCaption);
  };
  // Blank rows are skipped and the rest closed up: with rows 1 and 3 filled, the pairs land at
  // indexes 0 and 1. The bound on pairs keeps the writes inside the record's arrays.
  for (int row = 1; row < Grid->RowCount() && pairs < copy.nonTaxableCodes.size(); ++row) {
    std::string code = Grid->Cell(1, row);
    CollapseSpaces(code);
    std::string amountText = Grid->Cell(2, row);
    TrimSpaces(amountText);
    int number = 0;
    if (!code.empty()) {
      const auto parsed = ParseInt64(code);
      // The length is checked besides the range, so "0105" is refused although it parses to 105.
      if (code.size() != 3 || !parsed || *parsed < 104 || *parsed > 111)
        return refuse(1, row, false);
      number = int(*parsed);
    }
    double amount = 0;
    if (!amountText.empty()) {
      if (!ValidateByType(amountText, ValueType::CURRENCY)) return refuse(2, row, false);
      // Text that does not parse becomes -1 and is refused by the same test as a negative amount.
      amount = ParseDouble(amountText).value_or(-1);
      if (amount < 0) return refuse(2, row, false);
    }
    // A number of 0 stands for no code and an amount under 0.01 for no amount. Code 105 with an
    // amount of 0 is thus half a pair, and the amount is asked for.
    const bool hasCode = number != 0, hasAmount = amount >= 0.01;
    if (!hasCode && !hasAmount) continue;
    if (!hasCode) return refuse(1, row, true);
    if (!hasAmount) return refuse(2, row, true);
    copy.nonTaxableCodes[pairs] = std::uint16_t(number);
    copy.nonTaxableAmounts[pairs] = amount;
    ++pairs;
  }
  // The only place where the record changes, reached after every field and row has passed.
  record_ = copy;
  accept();
}

// True only when the form was closed through an accepted OK.
bool EditOtherEmployerIncome(QWidget* owner, OtherEmployerIncome& record) {
  TFMainTaxData form(owner, record);
  return form.ShowModal() == QDialog::Accepted;
}
