#include "payroll/reports/tax_notice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "payroll/engine/annual_tax.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/tax_reliefs.h"
#include "payroll/reports/employee_document.h"
#include "payroll/reports/income_statement.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payments_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

double AtLeastCent(double amount) {
  return amount < 0.01 ? 0.0 : amount;
}

bool SameAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

double ToCurrency(double amount, bool fromEuro, bool euro) {
  if (fromEuro == euro) return amount;
  return euro ? LevToEuro(amount) : EuroToLev(amount);
}

void AddNonTaxable(std::vector<NonTaxableIncomeEntry>& list, std::uint16_t code, double amount) {
  for (NonTaxableIncomeEntry& entry : list)
    if (entry.code == code) {
      entry.amount += amount;
      return;
    }
  list.push_back({code, amount});
}

// The payslip of a month for the notice's lists: before the current month
// the corrected copy, else the archive; the live one from the current month.
bool LoadNoticePayslip(std::uint32_t employee, int month, int year, PayrollRecord& payslip) {
  payslip = PayrollRecord{};
  return LoadPayrollOfMonth(employee, payslip, month, year, true);
}

// The payslip of the equalisation months: the archived one before the
// current month (never the corrected copy), the live one in it.
bool ReadEqualisationPayslip(std::uint32_t employee, int month, int year, PayrollRecord& payslip) {
  const int order = CompareDates(1, month, year, 1, GetEngineMonth(), GetEngineYear());
  if (order > 0) return false;
  if (order < 0) return ReadArchivedPayroll(employee, month, year, payslip);
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayslips, employee, record)) return false;
  UnpackPayroll(payslip, record);
  return true;
}

int CountMonths(int firstMonth, int firstYear, int lastMonth, int lastYear) {
  if (!IsValidDate(1, firstMonth, firstYear) || !IsValidDate(1, lastMonth, lastYear)) return 0;
  return std::max(0, (lastYear - firstYear) * 12 + lastMonth - firstMonth + 1);
}

}  // namespace

double WholeAmount(double amount) {
  std::string text = StrPrintf("%.2f", amount);
  text.replace(text.size() - 2, 2, "00");
  const double whole = std::strtod(text.c_str(), nullptr);
  return std::fabs(whole) < 1 ? 0.0 : whole;
}

std::string NoticeAmountText(double amount) {
  return amount == 0 ? std::string("..........") : StrPrintf("%.2f", amount);
}

TaxNoticeValues ComputeTaxNoticeValues(TaxNoticeSums& sums, const TaxNoticeInputs& in) {
  TaxNoticeValues v;
  const std::size_t others = std::min<std::size_t>(in.others.size(), 2);
  const bool kind1 = in.kind == 1;
  v.taxWithheld = sums.tax;
  double income = sums.income - sums.contributions;
  for (std::size_t i = 0; i < others; ++i) {
    v.taxWithheld += in.others[i].advanceTax;
    income += in.others[i].taxableIncome - in.others[i].contributions;
  }
  v.income = AtLeastCent(income);

  if (sums.reducedCapacity) {
    if (in.kind == 1) v.reducedRelief = in.monthlyReducedReliefs;
    if (in.kind == 2) v.reducedRelief = sums.reducedCapacityRelief;
  }
  for (std::size_t i = 0; i < others; ++i) v.reducedRelief += in.others[i].reducedCapacityRelief;

  const double cap = (v.income - v.reducedRelief) * 0.1;
  const auto capped = [&](double amount) { return kind1 ? std::min(amount, cap) : amount; };
  double voluntary12 = capped(sums.voluntaryA), voluntary34 = capped(sums.voluntaryB);
  for (std::size_t i = 0; i < others; ++i) {
    voluntary12 += capped(in.others[i].voluntaryInsurance);
    voluntary34 += capped(in.others[i].healthLifeInsurance);
  }
  v.voluntary12 = RoundMoney(voluntary12);
  v.voluntary34 = RoundMoney(voluntary34);
  v.childRelief = in.childRelief;
  v.disabledRelief = in.disabledChildrenRelief;

  const double base = v.income;
  v.donations5 = std::min(sums.donations5, base * 0.05);
  v.donations15 = std::min(sums.donations15, base * 0.15);
  v.donations50 = std::min(sums.donations50, base * 0.5);
  v.donations = std::min(v.donations5 + v.donations15 + v.donations50, base * 0.65);

  v.taxBase = AtLeastCent(v.income - v.reducedRelief - v.voluntary12 - v.voluntary34 - v.donations -
                          v.childRelief - v.disabledRelief);
  v.taxDue = AtLeastCent(RoundMoney(v.taxBase * 0.1));

  const double difference = v.taxWithheld - v.taxDue;
  const std::string text = StrPrintf("%.2f", difference);
  if (text.ends_with("99")) {
    const double step = difference > 0 ? 0.01 : -0.01;
    sums.tax += step;
    v.taxWithheld += step;
  }

  sums.equalisation = in.equalisation;
  v.plus = in.equalisationMet && in.equalisation >= 0.01 ? in.equalisation : 0.0;
  v.minus = in.equalisationMet && in.equalisation <= -0.01 ? -in.equalisation : 0.0;
  return v;
}

std::string TaxNoticeFields::Text(std::string_view name) {
  const double difference = WholeAmount(values_.taxDue - values_.taxWithheld);
  const auto amount = [](double value) { return NoticeAmountText(value); };
  if (name == "ГОД"_cp.view()) return StrPrintf("%u", unsigned(inputs_.year));
  if (name == "ОБЛД"_cp.view()) return amount(sums_.income);
  if (name == "ЗОВ"_cp.view()) return amount(sums_.contributions);
  if (name == "УГД"_cp.view()) return amount(sums_.tax);
  for (std::size_t i = 0; i < 2; ++i) {
    const OtherEmployerIncome* other = i < inputs_.others.size() ? &inputs_.others[i] : nullptr;
    const std::string n = std::to_string(i + 1);
    const auto is = [&](std::string_view prefix, std::string_view suffix) {
      return SameAsciiNoCase(name, std::string(prefix) + n + std::string(suffix));
    };
    const auto ofOther = [&](double OtherEmployerIncome::*field) {
      return other ? amount(other->*field) : std::string();
    };
    if (is("РБ"_cp, "_БУЛСТАТ"_cp)) return other ? other->code : std::string();
    if (is("РБ"_cp, "_ИМЕ"_cp)) return other ? other->name : std::string();
    if (is("ОБЛД"_cp, "")) return ofOther(&OtherEmployerIncome::taxableIncome);
    if (is("ЗОВ"_cp, "")) return ofOther(&OtherEmployerIncome::contributions);
    if (is("УГД"_cp, "")) return ofOther(&OtherEmployerIncome::advanceTax);
  }
  if (name == "ДО"_cp.view()) return amount(values_.income);
  if (name == "ДО_ИНВ"_cp.view()) return amount(values_.reducedRelief);
  if (name == "ДОЗ_1+2"_cp.view()) return amount(values_.voluntary12);
  if (name == "ДОЗ_3+4"_cp.view()) return amount(values_.voluntary34);
  if (name == "ПЕНС"_cp.view()) return amount(AtLeastCent(inputs_.pensionContributions));
  if (name == "ДЕЦА"_cp.view() || name == "ДЕЦА1"_cp.view()) return amount(values_.childRelief);
  if (name == "ДЕЦА2"_cp.view()) return amount(values_.disabledRelief);
  if (name == "ДАР"_cp.view()) return amount(values_.donations);
  if (name == "ДАР5"_cp.view()) return amount(values_.donations5);
  if (name == "ДАР15"_cp.view()) return amount(values_.donations15);
  if (name == "ДАР50"_cp.view()) return amount(values_.donations50);
  if (name == "ГДО25"_cp.view()) return amount(values_.taxBase);
  if (name == "ДГД"_cp.view()) return amount(values_.taxDue);
  if (name == "ДАНЪК"_cp.view()) return amount(difference);
  if (name == "ГДОД+"_cp.view()) {
    if (std::fabs(values_.plus - difference) < 0.03) values_.plus = difference;
    return amount(values_.plus);
  }
  if (name == "ГДОД-"_cp.view()) {
    if (std::fabs(values_.minus + difference) < 0.03) values_.minus = -difference;
    return amount(values_.minus);
  }
  if (name == "ГДОД"_cp.view())
    return amount(inputs_.kind == 1 ? values_.taxWithheld + (values_.plus - values_.minus)
                                    : values_.taxWithheld);
  if (inputs_.kind == 3 && name.size() == 4 && name[0] == "Д"_cp.view()[0]) {
    const auto code = ParseInt64(name.substr(1));
    if (code)
      for (const NonTaxableIncomeEntry& entry : inputs_.nonTaxable)
        if (entry.code == *code) return amount(entry.amount);
    return std::string();
  }
  return FormatTemplateField(name, employee_);
}

std::vector<NonTaxableIncomeEntry> CollectNonTaxableIncomes(std::uint32_t employee, int firstMonth,
                                                            int firstYear, int lastMonth,
                                                            int lastYear, bool euro) {
  std::vector<NonTaxableIncomeEntry> list;
  if (CountMonths(firstMonth, firstYear, lastMonth, lastYear) == 0) return list;
  for (int month = firstMonth, year = firstYear;
       CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0; NextMonth(month, year)) {
    PayrollRecord payslip;
    if (!LoadNoticePayslip(employee, month, year, payslip)) continue;
    const bool fromEuro = IsEuroPeriod(month, year);
    for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i) {
      const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
      const double amount = payslip.accrualAmounts[std::size_t(i)];
      if (IsGeneratedPaymentKind(code) || std::fabs(amount) < 0.01 || PaymentKindIndex(code) < 0)
        continue;
      if (year < 2023) {
        std::array<char, 64> groups{};
        const std::size_t n = ReadTableFieldOfMonth(month, year, kTablePaymentKinds, code,
                                                    kKindFieldSumGroups, groups);
        if (n >= 2 && groups[1] != '0') continue;
      }
      if (const std::uint16_t report = GetPaymentKindReportCode(code))
        AddNonTaxable(list, report, ToCurrency(amount, fromEuro, euro));
    }
  }
  RecordBuffer salData{};
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();
  if (TableReadRecord(kTablePayrollData, employee, salData) &&
      (firstYear != currentYear || currentMonth == 12)) {
    const bool fromEuro = IsEuroPeriod(currentMonth, currentYear);
    for (int pair = 0; pair < kSalDataNonTaxableIncomePairs; ++pair) {
      const FieldTag codeTag = kSalDataFieldNonTaxableIncomes + 2 * pair;
      const FieldTag amountTag = codeTag + 1;
      const std::int32_t code = GetFieldInt(salData, codeTag, 2);
      if (code < 101 || code > 111) break;
      const double amount = std::strtod(GetFieldText(salData, amountTag).c_str(), nullptr);
      if (std::fabs(amount) >= 0.01)
        AddNonTaxable(list, std::uint16_t(code), ToCurrency(amount, fromEuro, euro));
    }
  }
  return list;
}

TaxNoticeInputs GatherTaxNoticeInputs(std::uint32_t employee, int kind, int firstMonth,
                                      int firstYear, int lastMonth, int lastYear, bool pastYear,
                                      bool euro) {
  TaxNoticeInputs in;
  in.kind = kind;
  in.months = CountMonths(firstMonth, firstYear, lastMonth, lastYear);
  in.year = pastYear ? GetEngineYear() - 1 : GetEngineYear();
  if (in.months == 0) return in;

  // The equalisation of December and of the January after it.
  int month = 12, year = lastYear;
  for (int n = 0; n < 2; ++n, NextMonth(month, year)) {
    const int order = CompareDates(1, month, year, 1, GetEngineMonth(), GetEngineYear());
    if (order > 0) continue;
    PayrollRecord payslip;
    if (!ReadEqualisationPayslip(employee, month, year, payslip)) break;
    const bool fromEuro = IsEuroPeriod(month, year);
    for (int i = 0; i < std::min<int>(payslip.deductionCount, kMaxPayslipItems); ++i)
      if (payslip.deductionCodes[std::size_t(i)] == 14400) {
        in.equalisationMet = true;
        in.equalisation += ToCurrency(payslip.deductionAmounts[std::size_t(i)], fromEuro, euro);
      }
  }

  for (int m = firstMonth, y = firstYear; CompareDates(1, m, y, 1, lastMonth, lastYear) <= 0;
       NextMonth(m, y))
    in.monthlyReducedReliefs +=
        ToCurrency(GetReducedCapacityRelief(m, y), IsEuroPeriod(m, y), euro);

  RecordBuffer salData{};
  const bool haveSalData = TableReadRecord(kTablePayrollData, employee, salData);
  in.pensionContributions =
      haveSalData ? ReadAmountField(salData, kSalDataFieldPensionContributions) : 0;
  TaxReliefs reliefs;
  if (kind == 2) {
    SumChildReliefsForPeriod(reliefs, employee, firstMonth, firstYear, lastMonth, lastYear, euro);
    in.childRelief = reliefs.childRelief;
    in.disabledChildrenRelief = reliefs.disabledChildrenRelief;
  } else {
    GetTaxReliefs(employee, reliefs, firstMonth, firstYear);
    const bool fromEuro = IsEuroPeriod(firstMonth, firstYear);
    const int flags = haveSalData ? GetFieldInt(salData, kSalDataFieldFlags, 1) : 0;
    if ((flags & (pastYear ? 2 : 8)) != 0) {
      in.childRelief = ToCurrency(reliefs.childRelief, fromEuro, euro) * in.months;
      in.disabledChildrenRelief =
          ToCurrency(reliefs.disabledChildrenRelief, fromEuro, euro) * in.months;
    }
  }

  if (kind == 1)
    for (const OtherEmployerIncome& other : LoadOtherEmployers(employee)) {
      if (other.year != firstYear || other.code.empty()) continue;
      if (in.others.size() < 2) in.others.push_back(other);
    }
  if (kind == 3)
    in.nonTaxable =
        CollectNonTaxableIncomes(employee, firstMonth, firstYear, lastMonth, lastYear, euro);
  return in;
}

std::string TaxNoticeTemplate(int kind) {
  return StrPrintf("Tax%d.rtf", kind);
}

// ---- the window ---------------------------------------------------------------------------

TFNotice::TFNotice(QWidget* owner, int kind, std::uint32_t employer, std::uint32_t employee)
    : FormBase(owner, "FNotice",
               kind == 2 ? " Служебна бележка (прекратено/неосн. тр. правоотношение)"_cp.view()
               : kind == 3 ? " Служебна бележка (необлагаеми доходи)"_cp.view()
                           : " Служебна бележка (основно трудово правоотношение)"_cp.view()),
      kind_(kind),
      employee_(employee) {
  auto* grid = new QGridLayout;
  const auto label = [this](const char* name, std::string_view text) {
    return MakeControl<QLabel>(this, name, text);
  };
  const EmployeeDocumentControls controls =
      MakeEmployeeDocumentControls(this, grid, "CmbSortBy", "CmbStaff", employer);
  CmbEmployer = controls.employer;
  CmbSortBy = controls.sortOrder;
  CmbStaff = controls.staff;
  LblEnployeeName = controls.name;
  ChkCurrency = controls.currency;
  CurrencyPanel = controls.currencyPanel;
  CmbYear = MakeControl<QComboBox>(this, "CmbYear");
  CmbFromMonth = MakeControl<QComboBox>(this, "CmbFromMonth");
  CmbToMonth = MakeControl<QComboBox>(this, "CmbToMonth");
  grid->addWidget(label("LblYear", "Година"_cp), 4, 0);
  grid->addWidget(CmbYear, 4, 1);
  grid->addWidget(label("LblFrom", "От месец"_cp), 5, 0);
  grid->addWidget(CmbFromMonth, 5, 1);
  grid->addWidget(label("LblTo", "До месец"_cp), 5, 2);
  grid->addWidget(CmbToMonth, 5, 3);
  ChkUseCorrections =
      MakeControl<QCheckBox>(this, "ChkUseCorrections", " Кор. фиш за посл. м. от периода"_cp);
  ChkAddCorrections =
      MakeControl<QCheckBox>(this, "ChkAddCorrections", " Добави кор. за 1-ви м. от периода"_cp);
  for (QCheckBox* box : {ChkUseCorrections, ChkAddCorrections}) {
    box->setVisible(false);
    box->setEnabled(false);
  }
  grid->addWidget(ChkCurrency, 6, 1);
  grid->addWidget(CurrencyPanel, 6, 2);

  auto* SumsPanel = MakeControl<QWidget>(this, "SumsPanel");
  auto* sums = new QGridLayout(SumsPanel);
  LblIncome = MakeControl<QLabel>(SumsPanel, "LblIncome", "-");
  LblInsure = MakeControl<QLabel>(SumsPanel, "LblInsure", "-");
  LblTax = MakeControl<QLabel>(SumsPanel, "LblTax", "-");
  sums->addWidget(MakeControl<QLabel>(SumsPanel, "LblIncomeTitle", "Облагаем доход"_cp), 0, 0);
  sums->addWidget(LblIncome, 0, 1);
  sums->addWidget(MakeControl<QLabel>(SumsPanel, "LblInsureTitle", "Осигуровки"_cp), 1, 0);
  sums->addWidget(LblInsure, 1, 1);
  sums->addWidget(MakeControl<QLabel>(SumsPanel, "LblTaxTitle", "Платен данък"_cp), 2, 0);
  sums->addWidget(LblTax, 2, 1);
  grid->addWidget(SumsPanel, 7, 0, 1, 4);

  QPushButton* BtnPrint = nullptr;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(MakePrintCloseRow(this, "Печат"_cp, BtnPrint));

  AddItem(CmbYear, "Миналата година"_cp, 0);
  AddItem(CmbYear, "Текущата година"_cp, 1);
  const int month = GetEngineMonth(), year = GetEngineYear();
  CmbYear->setCurrentIndex(month == 12 ? 1 : 0);
  const bool euro = month == 12 ? IsEuroPeriod(month, year) : IsEuroPeriod(12, year - 1);
  ChkCurrency->setChecked(!euro);
  ShowCurrencyCaption(CurrencyPanel, euro);

  FormCreate();

  connect(CmbEmployer, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  connect(CmbSortBy, &QComboBox::activated, this, [this] { CmbSortByChange(); });
  connect(CmbStaff, &QComboBox::activated, this, [this] { CmbStaffChange(); });
  connect(CmbYear, &QComboBox::activated, this, [this] { CmbYearChange(); });
  connect(CmbFromMonth, &QComboBox::activated, this, [this] { CmbMonthChange(); });
  connect(CmbToMonth, &QComboBox::activated, this, [this] { CmbMonthChange(); });
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { ChkCurrencyClick(); });
  for (QCheckBox* box : {ChkUseCorrections, ChkAddCorrections})
    connect(box, &QCheckBox::clicked, this, [this] { UpdateSums(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
}

bool TFNotice::Euro() const {
  return !ChkCurrency->isChecked();
}

void TFNotice::FormCreate() {
  const std::uint32_t given = employee_;
  CmbYearChange();
  const int index = FindItemObject(CmbStaff, given);
  if (index >= 0) {
    CmbStaff->setCurrentIndex(index);
    employee_ = given;
  } else {
    employee_ = std::uint32_t(ComboSelectedObject(CmbStaff));
  }
  UpdateSums();
  LabelName();
  if (CmbEmployer->count() == 1 && CmbEmployer->currentIndex() == 0) CmbSortBy->setFocus();
}

void TFNotice::LabelName() {
  const QFontMetrics metrics(LblEnployeeName->font());
  LblEnployeeName->setText(
      employee_ == 0 ? QString()
                     : FromCp1251(FormatPersonName(int(ComboSelectedObject(CmbSortBy)), employee_,
                                                   &metrics, LblEnployeeName->width())));
}

void TFNotice::FillStaff() {
  const QFontMetrics metrics(CmbStaff->font());
  FillStaffComboForPeriod(CmbStaff, &metrics, int(ComboSelectedObject(CmbSortBy)),
                          std::uint32_t(ComboSelectedObject(CmbEmployer)), firstMonth_, firstYear_,
                          lastMonth_, lastYear_, GetEngineMonth(), GetEngineYear(), true);
}

void TFNotice::UpdateSums() {
  UpdateNoticeSums(sums_, employee_, firstMonth_, firstYear_, lastMonth_, lastYear_, Euro());
  const auto shown = [](double amount) {
    return amount == 0 ? QString("-") : QString::fromLatin1(StrPrintf("%.2f", amount));
  };
  LblIncome->setText(shown(sums_.income));
  LblInsure->setText(shown(sums_.contributions));
  LblTax->setText(shown(sums_.tax));
}

void TFNotice::CmbEmployerChange() {
  CmbSortByChange();
}

void TFNotice::CmbSortByChange() {
  FillStaff();
}

void TFNotice::CmbStaffChange() {
  if (CmbStaff->currentIndex() < 0) return;
  const auto chosen = std::uint32_t(ComboSelectedObject(CmbStaff));
  if (chosen == employee_) return;
  employee_ = chosen;
  UpdateSums();
  LabelName();
}

void TFNotice::CmbYearChange() {
  if (CmbYear->currentIndex() < 0) return;
  int lastMonth = GetEngineMonth(), lastYear = GetEngineYear();
  if (ComboSelectedObject(CmbYear) == 0) {
    lastMonth = 12;
    lastYear = GetEngineYear() - 1;
  }
  FillMonthCombo(CmbFromMonth, 12, lastYear - 1, lastMonth, lastYear);
  FillMonthCombo(CmbToMonth, 12, lastYear - 1, lastMonth, lastYear);
  CmbFromMonth->setCurrentIndex(CmbFromMonth->count() > 1 ? 1 : 0);
  CmbToMonth->setCurrentIndex(CmbToMonth->count() - 1);
  static_cast<void>(GetComboMonth(CmbFromMonth, firstMonth_, firstYear_));
  static_cast<void>(GetComboMonth(CmbToMonth, lastMonth_, lastYear_));
  FillStaff();
  UpdateSums();
}

void TFNotice::CmbMonthChange() {
  if (CmbFromMonth->currentIndex() < 0 || CmbToMonth->currentIndex() < 0) return;
  static_cast<void>(GetComboMonth(CmbFromMonth, firstMonth_, firstYear_));
  static_cast<void>(GetComboMonth(CmbToMonth, lastMonth_, lastYear_));
  FillStaff();
  UpdateSums();
}

void TFNotice::ChkCurrencyClick() {
  ShowCurrencyCaption(CurrencyPanel, Euro());
  UpdateSums();
}

void TFNotice::BtnPrintClick() {
  if (employee_ == 0) return;
  // The sums and the figures are computed again from what the files hold
  // once the last dialog is answered, and shown.
  const bool lastYear = ComboSelectedObject(CmbYear) == 0;
  TaxNoticeInputs inputs;
  std::optional<TaxNoticeFields> fields;
  const std::string document = StrPrintf("B%u.rtf", employee_);
  (void)PrintEmployeeDocument(
      this, TaxNoticeTemplate(kind_), document, employee_,
      [&] {
        if (!AwaitPayslips(this)) return false;
        UpdateSums();
        inputs = GatherTaxNoticeInputs(employee_, kind_, firstMonth_, firstYear_, lastMonth_,
                                       lastYear_, lastYear, Euro());
        if (inputs.months == 0) return false;
        fields.emplace(sums_, inputs, ComputeTaxNoticeValues(sums_, inputs), employee_);
        return true;
      },
      [&fields](std::string_view name) -> std::optional<TemplateFieldFill> {
        return TemplateFieldFill{fields->Text(name), {}};
      });
}

void ShowTaxNotice(QWidget* owner, std::uint32_t employer, std::uint32_t employee, int kind) {
  TFNotice form(owner, kind, employer, employee);
  form.ShowModal();
}
