/*
 * Checks the sums and field texts of a tax notice, first as plain computation and then through the
 * form that shows and prints it. The computation tests pass hand-made sums and inputs through
 * ComputeTaxNoticeValues and read the result as template fields from TaxNoticeFields. The form
 * tests run on a sample company folder, where a scripted presenter collects the messages and a
 * recorder program stands in for the word processor. The last test calls UpdateNoticeSums twice,
 * before and after a one-off payment is stored, and compares the two results.
 */
#include "payroll/reports/tax_notice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "payroll/engine/contributions.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/settings.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

// 1000.00 of income and no contributions: ДО 1000.00, ДГД 100.00.
TaxNoticeSums ThousandWithTax(double tax) {
  TaxNoticeSums sums;
  sums.income = 1000;
  sums.tax = tax;
  return sums;
}

// The values must be computed before the fields are built, because ComputeTaxNoticeValues takes
// the sums by reference and may change them. Several calls on one object therefore start from what
// the earlier ones left. The fields object is new at each call, so this helper can't show an
// effect of the order in which fields are asked for.
std::string Field(TaxNoticeSums& sums, const TaxNoticeInputs& inputs, std::string_view name) {
  const TaxNoticeValues values = ComputeTaxNoticeValues(sums, inputs);
  TaxNoticeFields fields(sums, inputs, values, 0);
  return fields.Text(name);
}

// The contributions are a tenth of the income, so 2000 brings 200 and leaves 1800. The voluntary
// insurance is a flat 500, high enough to meet the 10 % cap in the test that uses it.
OtherEmployerIncome Other(std::string code, double taxable, double tax) {
  OtherEmployerIncome o;
  o.year = 2025;
  o.code = std::move(code);
  o.name = "Друга фирма"_cp;
  o.taxableIncome = taxable;
  o.advanceTax = tax;
  o.contributions = taxable / 10;
  o.voluntaryInsurance = 500;
  return o;
}

}  // namespace

TEST(TaxNoticeValues, TheTaxDifferenceIsMadeWholeAndShownInWholeAmounts) {
  struct Case {
    double tax;
    const char* taxField;    // УГД after the rounding
    const char* difference;  // ДАНЪК
  } cases[] = {
      {112.99, "113.00", "-13.00"},  // a difference of 12.99
      {87.01, "87.00", "13.00"},     // of -12.99
      {100.50, "100.50", ".........."}, {99.20, "99.20", ".........."},
      {100, "100.00", ".........."},    {105.49, "105.49", "-5.00"},
      {0, "..........", "100.00"},
  };
  TaxNoticeInputs inputs;
  inputs.kind = 2;
  inputs.months = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tax);
    TaxNoticeSums sums = ThousandWithTax(c.tax);
    // The fields are read from the same sums, which are computed anew each time, so the rounding
    // must also hold when it is repeated on an already rounded tax.
    EXPECT_EQ(Field(sums, inputs, "ДАНЪК"_cp), c.difference);
    EXPECT_EQ(Field(sums, inputs, "УГД"_cp), c.taxField);
    EXPECT_EQ(Field(sums, inputs, "ДГД"_cp), "100.00");
  }
}

// The fraction is cut towards zero and not rounded: 12.99 gives 12 and -12.99 gives -12, where
// rounding down would give -13.
TEST(TaxNoticeValues, WholeAmounts) {
  for (const auto& [amount, whole] : std::vector<std::pair<double, double>>{
           {12.99, 12}, {-12.99, -12}, {0.99, 0}, {-0.5, 0}, {1, 1}, {1234.56, 1234}}) {
    EXPECT_EQ(WholeAmount(amount), whole) << amount;
    // -0.0 compares equal to 0, so the check above can't notice a negative zero from -0.5; only
    // the sign bit tells.
    EXPECT_FALSE(std::signbit(WholeAmount(amount)) && WholeAmount(amount) == 0) << amount;
  }
  EXPECT_EQ(NoticeAmountText(0), "..........");
  EXPECT_EQ(NoticeAmountText(-3.5), "-3.50");
}

TEST(TaxNoticeValues, CapsAndReliefsByKind) {
  struct Case {
    int kind;
    double reduced;    // ДО_ИНВ
    double voluntary;  // ДОЗ_1+2
  } cases[] = {
      // Kind 1: the months' reliefs; the voluntary insurance at most 10 % of
      // the income less that relief.
      {1, 1980, RoundMoney((6000 - 1980) * 0.1)},
      {2, 500, 800},  // kind 2: the relief of the sums, no cap
      {3, 0, 800},    // kind 3: no relief
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The income is 6500 - 500 = 6000 for each kind. Kind 1 caps the voluntary 800 at (6000 -
    // 1980) * 0.1 = 402, which leaves a base of 3018 and a tax of 301.80. Kind 2 ends at 4100 and
    // 410, kind 3 at 4600 and 460.
    TaxNoticeSums sums;
    sums.income = 6500;
    sums.contributions = 500;
    sums.reducedCapacity = 1;
    sums.reducedCapacityRelief = 500;
    sums.voluntaryA = 800;
    sums.donations5 = 400;
    sums.donations50 = 100;
    TaxNoticeInputs inputs;
    inputs.kind = c.kind;
    inputs.months = 3;
    // Both reliefs are set to different amounts, 1980 here and 500 in the sums, so the result
    // shows which of them a kind has used.
    inputs.monthlyReducedReliefs = 1980;
    inputs.childRelief = 150;
    inputs.disabledChildrenRelief = 50;
    const TaxNoticeValues v = ComputeTaxNoticeValues(sums, inputs);
    EXPECT_DOUBLE_EQ(v.income, 6000);
    EXPECT_DOUBLE_EQ(v.reducedRelief, c.reduced);
    EXPECT_DOUBLE_EQ(v.voluntary12, c.voluntary);
    EXPECT_DOUBLE_EQ(v.donations5, 300);  // at most 5 % of ДО
    EXPECT_DOUBLE_EQ(v.donations50, 100);
    EXPECT_DOUBLE_EQ(v.donations, 400);
    // Donations and both child reliefs are deducted in each of the three kinds; only the first two
    // deductions depend on the kind.
    const double base = 6000 - c.reduced - c.voluntary - 400 - 150 - 50;
    EXPECT_NEAR(v.taxBase, base, 1e-9);
    EXPECT_DOUBLE_EQ(v.taxDue, RoundMoney(base * 0.1));
  }
}

TEST(TaxNoticeValues, TheOtherEmployersOfKindOne) {
  TaxNoticeSums sums = ThousandWithTax(100);
  TaxNoticeInputs inputs;
  inputs.kind = 1;
  inputs.months = 12;
  inputs.others = {Other("121212121", 2000, 150)};
  EXPECT_EQ(Field(sums, inputs, "ДО"_cp), "2800.00");  // 1000 + 2000 - 200
  // The 100 withheld here plus the 150 the other employer withheld.
  EXPECT_EQ(Field(sums, inputs, "ГДОД"_cp), "250.00");
  EXPECT_EQ(Field(sums, inputs, "ДОЗ_1+2"_cp), "280.00");  // 500 capped at 10 %
  EXPECT_EQ(Field(sums, inputs, "РБ1_БУЛСТАТ"_cp), "121212121");
  EXPECT_EQ(Field(sums, inputs, "рб1_ИМЕ"_cp), "");  // only Latin letters ignore the case
  EXPECT_EQ(Field(sums, inputs, "РБ1_ИМЕ"_cp), "Друга фирма"_cp.view());
  // The other employer's own field shows the full 2000, while ДО above counts it less the
  // contributions.
  EXPECT_EQ(Field(sums, inputs, "ОБЛД1"_cp), "2000.00");
  EXPECT_EQ(Field(sums, inputs, "УГД1"_cp), "150.00");
  // An absent second employer leaves its fields empty.
  EXPECT_EQ(Field(sums, inputs, "РБ2_БУЛСТАТ"_cp), "");
  // The text is empty here and not the row of dots that a zero amount gives.
  EXPECT_EQ(Field(sums, inputs, "ОБЛД2"_cp), "");
  EXPECT_EQ(Field(sums, inputs, "ЗОВ2"_cp), "");
}

// One TaxNoticeFields object serves all the readings, because asking for "ГДОД+" changes what
// "ГДОД" gives afterwards. First it is 87.00 + 13.02 = 100.02. Then the equalisation is settled as
// the whole difference of 13.00, and the sum becomes 100.00.
TEST(TaxNoticeValues, TheEqualisationSettlesAgainstTheWholeDifference) {
  TaxNoticeSums sums = ThousandWithTax(87.01);  // withheld 87.00, due 100.00
  TaxNoticeInputs inputs;
  inputs.kind = 1;
  inputs.months = 12;
  inputs.equalisationMet = true;
  inputs.equalisation = 13.02;
  const TaxNoticeValues values = ComputeTaxNoticeValues(sums, inputs);
  // The equalisation came in with the inputs; this shows that the computation copies it into the
  // sums.
  EXPECT_DOUBLE_EQ(sums.equalisation, 13.02);
  TaxNoticeFields fields(sums, inputs, values, 0);
  EXPECT_EQ(fields.Text("ГДОД"_cp), "100.02");  // before "ГДОД+" is met
  EXPECT_EQ(fields.Text("ГДОД+"_cp), "13.00");
  EXPECT_EQ(fields.Text("ГДОД-"_cp), "..........");
  EXPECT_EQ(fields.Text("ГДОД"_cp), "100.00");

  // A refund, and an equalisation met nowhere.
  TaxNoticeSums refund = ThousandWithTax(120);
  // The withheld 120 is 20 above the due 100. The refund appears in "ГДОД-" without its sign, and
  // "ГДОД+" stays dotted.
  inputs.equalisation = -20;
  TaxNoticeFields minus(refund, inputs, ComputeTaxNoticeValues(refund, inputs), 0);
  EXPECT_EQ(minus.Text("ГДОД-"_cp), "20.00");
  EXPECT_EQ(minus.Text("ГДОД+"_cp), "..........");
  // The amount of -20 is still in the inputs; the flag alone decides that it isn't shown.
  inputs.equalisationMet = false;
  TaxNoticeFields none(refund, inputs, ComputeTaxNoticeValues(refund, inputs), 0);
  EXPECT_EQ(none.Text("ГДОД-"_cp), "..........");
}

TEST(TaxNoticeValues, TheNonTaxableIncomesOfKindThree) {
  TaxNoticeSums sums = ThousandWithTax(100);
  TaxNoticeInputs inputs;
  inputs.kind = 3;
  inputs.months = 12;
  inputs.year = 2025;
  // Each entry is a code and its amount, found by the number after "Д". A code that isn't in the
  // list, such as 150, gives an empty text.
  inputs.nonTaxable = {{101, 250.5}, {104, 30}};
  EXPECT_EQ(Field(sums, inputs, "Д101"_cp), "250.50");
  EXPECT_EQ(Field(sums, inputs, "Д104"_cp), "30.00");
  EXPECT_EQ(Field(sums, inputs, "Д150"_cp), "");
  EXPECT_EQ(Field(sums, inputs, "ГОД"_cp), "2025");
  inputs.kind = 2;  // no list in another kind
  EXPECT_EQ(Field(sums, inputs, "Д101"_cp), "");
}

namespace {

// The sample company of December 2025 with October and November closed and
// archived, every payslip calculated: the notice opens on the current year.
class TaxNoticeFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The payslips are calculated first because the form tests compare with stored ones. The word
  // processor's path is then pointed at the recorder, and the old path is kept for TearDown, since
  // the settings don't belong to the fixture.
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    employer = TableRecordIdAt(kTableEmployers, 0);
    const std::filesystem::path writer = sample.path() / "writer";
    programs.WriteRecorder(writer);
    savedWord = CurrentSalariesConfig().wordPath.str();
    CurrentSalariesConfig().wordPath.assign(writer.string());
  }
  void TearDown() override { CurrentSalariesConfig().wordPath.assign(savedWord); }

  // December is the sample's current month, so its payslip is in the live store, while earlier
  // months come from the archives. EXPECT is used because ASSERT can't stand in a function that
  // returns a value.
  static PayrollRecord PayslipOf(std::uint32_t id, int month) {
    PayrollRecord p;
    if (month == 12)
      EXPECT_TRUE(SampleFolder::StoredPayslip(id, p));
    else
      EXPECT_TRUE(ReadArchivedPayroll(id, month, 2025, p));
    return p;
  }
  static std::string Label(const TFNotice& form, const char* name) {
    return ToCp1251(form.Control<QLabel>(name)->text());
  }
  // Setting the index in code doesn't emit activated, which Qt keeps for a choice by the user, so
  // it is emitted by hand. A failed ASSERT leaves only this helper and not the calling test.
  static void Choose(TFNotice& form, const char* name, std::int64_t object) {
    auto* combo = form.Control<QComboBox>(name);
    const int index = FindItemObject(combo, object);
    ASSERT_GE(index, 0) << name << " " << object;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // Writes the smallest RTF frame the print needs around the given fields. The body must be in
  // code page 1251, as the header declares.
  void WriteTemplate(int kind, std::string_view body) {
    std::filesystem::create_directories(sample.path() / "Blanks");
    WriteFileText(sample.path() / "Blanks" / TaxNoticeTemplate(kind),
                  std::string("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}"
                              "{\\info{\\creatim\\yr2025}}\\paperw11906\\f0 ") +
                      std::string(body) + "\\par}");
  }
  // The text the word processor shows of the document.
  static std::string DocumentText(const std::filesystem::path& document) {
    return WordProcessorText(document);
  }

  // The order of these members matters: the programs need the sample's path, and the scoped
  // presenter refers to the one before it. They are destroyed in reverse, so the folder goes last.
  SampleFolder sample{SampleCompanyOptions{12, 12, 2025, 2}};
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  StartedPrograms programs{sample.path()};
  std::string savedWord;
};

}  // namespace

TEST_F(TaxNoticeFormTest, ADecemberOpensOnTheCurrentYearWithTheSumsOfThePayslips) {
  TFNotice form(nullptr, 2, employer, 1);
  form.show();
  EXPECT_EQ(form.windowTitle(),
            FromCp1251(" Служебна бележка (прекратено/неосн. тр. правоотношение)"_cp));
  EXPECT_EQ(ControlTextOf(&form, "CmbYear"), "Текущата година"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CmbFromMonth"), "Януари 2025 г."_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CmbToMonth"), "Декември 2025 г."_cp.view());
  EXPECT_TRUE(form.Control<QCheckBox>("ChkCurrency")->isChecked());  // leva in 2025
  EXPECT_FALSE(form.Control<QCheckBox>("ChkUseCorrections")->isVisible());
  EXPECT_EQ(form.Employee(), 1u);

  // The payslips of the archived months and of the current one.
  double income = 0;
  // October and November come from the archives and December from the live store, so the sum
  // covers both sources.
  for (int month = 10; month <= 12; ++month)
    income += SumAccrualGroup(2, PayslipOf(1, month), month, 2025);
  EXPECT_NEAR(form.Sums().income, income, 0.005);
  EXPECT_EQ(Label(form, "LblIncome"), StrPrintf("%.2f", form.Sums().income));
  EXPECT_NE(Label(form, "LblTax"), "-");

  // Another employee, then the euro.
  Choose(form, "CmbStaff", 2);
  EXPECT_EQ(form.Employee(), 2u);
  const double leva = form.Sums().income;
  // The box is ticked for leva, so this click clears it and turns the sums into euro. The
  // tolerance of 0.03 leaves a cent for each of the three months.
  ClickControl(&form, "ChkCurrency");
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "EUR");
  EXPECT_NEAR(form.Sums().income, LevToEuro(leva), 0.03);

  // One month: December alone.
  Choose(form, "CmbFromMonth", 2025 * 256 + 12);
  const double december = SumAccrualGroup(2, PayslipOf(2, 12), 12, 2025);
  EXPECT_NEAR(form.Sums().income, LevToEuro(december), 0.01);

  // The previous year: the sample has no payslips then.
  Choose(form, "CmbYear", 0);
  EXPECT_EQ(ControlTextOf(&form, "CmbToMonth"), "Декември 2024 г."_cp.view());
  EXPECT_EQ(Label(form, "LblIncome"), "-");
}

// The template's <Д150> has no amount and becomes empty, so the two bars around it meet just
// before the first name. The tax due and the difference between them aren't compared.
TEST_F(TaxNoticeFormTest, ThePrintedNoticeOpensInTheWordProcessor) {
  WriteTemplate(3, "<ГОД>|<ОБЛД>|<УГД>|<ДГД>|<ДАНЪК>|<Д150>|<ОД, ИМЕ>"_cp);
  TFNotice form(nullptr, 3, employer, 1);
  form.show();
  ClickControl(&form, "BtnPrint");
  const std::filesystem::path document = sample.path() / "Docs" / "B1.rtf";
  EXPECT_EQ(programs.StartedWith(), document.string() + "\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());

  const std::string text = DocumentText(document);
  const std::string expected = StrPrintf("2025|%.2f|%.2f|", form.Sums().income, form.Sums().tax);
  EXPECT_TRUE(text.starts_with(expected)) << text;
  EXPECT_TRUE(text.ends_with(
      "||" + cp1251::ToUtf8(TableGetFieldText(kTableStaff, 1, kStaffFieldFirstName)) + "\n"))
      << text;
}

// Three prints follow one another on the same form: without a template, with the folder's name
// taken by a file, and with both in order. The messages are cleared in between so that each check
// sees only its own.
TEST_F(TaxNoticeFormTest, OnlyADocumentJustSavedIsOpened) {
  TFNotice form(nullptr, 1, employer, 1);
  form.show();
  ClickControl(&form, "BtnPrint");  // no template: said, and nothing made
  EXPECT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{
                MissingTemplateMessage(sample.path() / "Blanks" / "Tax1.rtf")}));
  EXPECT_FALSE(std::filesystem::exists(sample.path() / "Docs" / "B1.rtf"));
  presenter.Clear();

  WriteTemplate(1, "<ОБЛД>"_cp);
  // A plain file where the folder should be: the save fails.
  WriteFileText(sample.path() / "Docs", "a file where the folder should be");
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(
                                          sample.path() / "Docs" / "B1.rtf", ENOTDIR)});
  // Nothing was started: the next start the recorder sees is the one below.
  std::filesystem::remove_all(sample.path() / "Docs");
  presenter.Clear();
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), (sample.path() / "Docs" / "B1.rtf").string() + "\n");
}

namespace {

// The sample company of March 2025 with January and February closed.
class NoticeSpreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
  }
  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
};

}  // namespace

// The period is March alone, so January's 100.00 doesn't count until an included entry spreads the
// payment over it. The sums are then taken again for the same period.
TEST_F(NoticeSpreadTest, AnIncludedSpreadChangesTheSumsOfTheMonthsBeforeThePeriod) {
  // January's pay for results, as the spread of a one-off payment posts it.
  RecordBuffer staff{}, salData{};
  ASSERT_TRUE(LoadArchivedEmployeeRecords(1, 1, 2025, staff, salData));
  SetFieldText(salData, kSalDataFieldResultsSum, "100.00", salData.size());
  // The changed record is stored as January's corrected data. It starts from the archived one, so
  // its other fields keep their values.
  ASSERT_TRUE(WriteCorrectedSalData(1, 2025, salData));
  TaxNoticeSums before;
  UpdateNoticeSums(before, 1, 3, 2025, 3, 2025, false);

  ExtraPaymentEntry entry;
  entry.employee = 1;
  entry.year = 2025;
  entry.code = kExtraPaymentResults;
  entry.amount = 30000;
  entry.payMonth = 3, entry.payYear = 2025;
  entry.fromDay = 1, entry.fromMonth = 1, entry.fromYear = 2025;
  entry.toDay = 31, entry.toMonth = 3, entry.toYear = 2025;
  entry.included = 1;
  ASSERT_TRUE(SaveExtraPayment(entry));
  // A new object, so the two results differ only through the stored entry.
  TaxNoticeSums after;
  UpdateNoticeSums(after, 1, 3, 2025, 3, 2025, false);
  // The income must grow by exactly the posted 100. For contributions and tax only the direction
  // is checked, which keeps the test free of the rates.
  EXPECT_NEAR(after.income - before.income, 100, 0.005);
  EXPECT_GT(after.contributions, before.contributions);
  EXPECT_GT(after.tax, before.tax);
  // Rounded to the stotinka.
  EXPECT_NEAR(after.contributions * 100, std::round(after.contributions * 100), 1e-6);
}
