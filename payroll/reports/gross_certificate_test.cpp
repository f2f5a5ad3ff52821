/*
 * Tries the gross certificate first as a bare field filler on hand-made months, then as a whole
 * form on a sample company with closed months in leva and in euro. The form tests set the month
 * list and the boxes as a user would, read the collected amounts back through Months() and compare
 * them with the stored base sums. The print tests write a small template first, click the print
 * button and read the text of the finished document.
 */
#include "payroll/reports/gross_certificate.h"

#include <QCheckBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/euro.h"
#include "payroll/reports/document_fixture.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"

TEST(GrossCertificateFields, TheNthFieldOfANameTakesTheNthMonth) {
  const std::vector<GrossMonth> months = {{11, 2025, 1000, 50, 0, 0}, {12, 2025, 1100, 0, 20, 5}};
  GrossCertificateFields fields(months, 0);
  // Captured by reference because each Fill moves the filler on: the order of the calls below is
  // part of the test.
  const auto text = [&fields](std::string_view name) { return fields.Fill(name).text; };
  const TemplateFieldFill first = fields.Fill("МЕСЕЦ"_cp);
  EXPECT_EQ(first.text, "Ноември 2025"_cp.view());
  EXPECT_EQ(first.mask, "МЕСЕЦ"_cp.view());
  EXPECT_EQ(text("БТВ_СУМА"_cp), "1000.00");
  EXPECT_EQ(text("СБ_СУМА"_cp), "0.00");  // zero included
  // A digit after the name starts no count of its own: this is the second gross field and takes
  // the 1100 of December.
  EXPECT_EQ(text("БТВ_СУМА1"_cp), "1100.00");
  EXPECT_EQ(text("БТВ_СУМА"_cp), "");  // more fields than months
  // Months are counted apart from amounts, so December still comes here although the gross fields
  // have run out.
  EXPECT_EQ(text("МЕСЕЦ"_cp), "Декември 2025"_cp.view());
  EXPECT_EQ(text("МЕСЕЦ"_cp), "");
  // Totals do not depend on how many fields were filled before: 1000 + 1100, and below 0 + 5.
  EXPECT_EQ(text("БТВ_ОБЩО"_cp), "2100.00");
  EXPECT_EQ(text("ОБ_ОБЩО"_cp), "5.00");
  EXPECT_EQ(text("бтв_сума"_cp), "");  // the case counts
}

namespace {

// The sample company of March 2026 with November 2025 to February 2026
// closed and archived: two months in leva, two in euro.
class GrossCertificateTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    employer = TableRecordIdAt(kTableEmployers, 0);
  }

  // The order of the members matters: the word processor is built from the path of the sample, and
  // the scoped presenter from the presenter, so each must come after what it uses.
  SampleFolder sample{SampleCompanyOptions{12, 3, 2026, 4}};
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  RecordedWordProcessor word{sample.path()};
};

}  // namespace

TEST_F(GrossCertificateTest, ACertificateInLevaBringsTheEuroMonthsIntoLevaBeforeTheTotals) {
  TFEmplBruto form(nullptr, 1, employer);
  EXPECT_FALSE(form.Control<QCheckBox>("ChkCurrency")->isChecked());  // February in euro
  auto* list = form.Control<QListWidget>("ChkListMonths");
  ASSERT_GE(list->count(), 15);
  EXPECT_EQ(ToCp1251(list->item(list->count() - 1)->text()), "Февруари 2026"_cp.view());
  // Every box is set, not just the last four, so the result does not hang on what the form ticked
  // when it opened.
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(i >= list->count() - 4 ? Qt::Checked : Qt::Unchecked);
  ClickControl(&form, "ChkCurrency");  // leva
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "BGN");

  const std::pair<int, int> periods[] = {{11, 2025}, {12, 2025}, {1, 2026}, {2, 2026}};
  ASSERT_EQ(form.Months().size(), 4u);
  double total = 0, unconverted = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [month, year] = periods[i];
    SCOPED_TRACE(month);
    MonthBaseSums sums;
    ASSERT_TRUE(GetBaseSums(1, month, year, sums));
    // A month without pay would match in either currency and prove nothing.
    ASSERT_GT(sums.grossRemuneration, 1);
    // The 2025 base sums are stored in leva, those of 2026 in euro, so only the latter are
    // converted.
    const double leva =
        year == 2026 ? EuroToLev(sums.grossRemuneration) : double(sums.grossRemuneration);
    EXPECT_EQ(form.Months()[i].month, month);
    EXPECT_NEAR(form.Months()[i].gross, leva, 0.005);
    total += form.Months()[i].gross;
    unconverted += sums.grossRemuneration;
  }
  // The two sums must lie apart, or a total of unconverted amounts would pass as well.
  ASSERT_GT(std::fabs(total - unconverted), 1);
  const StringGrid& grid = *form.Grid();
  // Row 0 is no month: November is row 1, January row 3, and the totals follow the four months in
  // row 5. Cell takes the column first.
  ASSERT_EQ(grid.RowCount(), 6);
  EXPECT_EQ(grid.Cell(1, 3), "Януари 2026"_cp.view());
  EXPECT_EQ(grid.Cell(2, 5), StrPrintf("%.2f", total));

  // Five gross fields for four months: the fifth stays empty, which gives the two semicolons
  // together before the total.
  WriteDocumentTemplate(
      sample.path(), "Bruto_lv.rtf",
      "<МЕСЕЦ>;<БТВ_СУМА>;<БТВ_СУМА>;<БТВ_СУМА>;<БТВ_СУМА>;<БТВ_СУМА>;<БТВ_ОБЩО>"_cp);
  ClickControl(&form, "BtnPrint");
  const std::filesystem::path document = sample.path() / "Docs" / "B1.rtf";
  EXPECT_EQ(word.StartedWith(), document.string() + "\n");
  std::string expected = cp1251::ToUtf8(" Ноември 2025 "_cp);
  for (const GrossMonth& m : form.Months()) expected += StrPrintf(";%.2f", m.gross);
  expected += StrPrintf(";;%.2f\n", total);
  EXPECT_EQ(WordProcessorText(document), expected);
}

TEST_F(GrossCertificateTest, UnitingAddsTheLinkedRecordUnlessTheEmployeeIsTheSecondContract) {
  ASSERT_TRUE(PutFieldInt(kTableStaff, 1, kStaffFieldLinkedRecord, 2, 4));
  TFEmplBruto form(nullptr, 1, employer);
  auto* list = form.Control<QListWidget>("ChkListMonths");
  // The list ends with February 2026, so the third item from the end is December.
  for (int i = 0; i < list->count(); ++i)  // December 2025 alone
    list->item(i)->setCheckState(i == list->count() - 3 ? Qt::Checked : Qt::Unchecked);
  ASSERT_EQ(form.Months().size(), 1u);
  ASSERT_EQ(form.Months()[0].month, 12);
  const double own = form.Months()[0].gross;
  // The amounts of record 2 are collected directly, in leva, as a yardstick; the form works in
  // euro, hence the conversion in the comparison.
  std::vector<GrossMonth> linked = {{12, 2025}};
  CollectGrossMonths(2, linked, false);
  ASSERT_GT(linked[0].gross, 1);

  ClickControl(&form, "ChkUniteRecords");
  EXPECT_NEAR(form.Months()[0].gross, own + LevToEuro(linked[0].gross), 0.01);

  ASSERT_TRUE(PutFieldText(kTableStaff, 1, kStaffFieldContractKind, "2"));
  // The record was changed behind the form, so the months must be collected again. The box for
  // uniting is still ticked, yet only the employee's own pay may remain.
  ClickControl(&form, "BtnCreate");
  EXPECT_NEAR(form.Months()[0].gross, own, 0.005);
}

// The months shown are collected again at the print: a month's base sums
// stored since they were shown (another program's correction, taken up by
// the look) are what the certificate carries, and the grid shows them.
TEST_F(GrossCertificateTest, ThePrintCarriesTheBaseSumsStoredSinceTheMonthsWereShown) {
  TFEmplBruto form(nullptr, 1, employer);
  auto* list = form.Control<QListWidget>("ChkListMonths");
  for (int i = 0; i < list->count(); ++i)  // December 2025 alone
    list->item(i)->setCheckState(i == list->count() - 3 ? Qt::Checked : Qt::Unchecked);
  ASSERT_EQ(form.Months().size(), 1u);
  const double shown = form.Months()[0].gross;
  MonthBaseSums sums;
  ASSERT_TRUE(GetBaseSums(1, 12, 2025, sums));
  // December 2025 is kept in leva, so the form, which shows euro, must rise by LevToEuro(100),
  // about 51.13.
  sums.grossRemuneration += 100;
  ASSERT_TRUE(SaveBaseSums(1, 12, 2025, sums));

  WriteDocumentTemplate(sample.path(), "Bruto.rtf", "<БТВ_СУМА>"_cp);
  // Nothing is clicked between the correction and the print, so the print itself has to collect
  // the months anew.
  ClickControl(&form, "BtnPrint");
  ASSERT_EQ(form.Months().size(), 1u);
  EXPECT_NEAR(form.Months()[0].gross, shown + LevToEuro(100), 0.01);
  const std::filesystem::path document = sample.path() / "Docs" / "B1.rtf";
  EXPECT_EQ(WordProcessorText(document), StrPrintf("%.2f\n", form.Months()[0].gross));
}
