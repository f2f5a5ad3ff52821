#include "payroll/reports/leaving_certificate.h"

#include <QCheckBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/engine/contributions.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/reports/document_fixture.h"
#include "payroll/reports/insurable_certificate.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/staff_fields.h"
#include "shared/templates/shipped_templates.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"

namespace {

LeavingMonthEntry Entry(bool selected, int month, int worked, float gross, float net) {
  LeavingMonthEntry e;
  e.selected = selected;
  e.month = month;
  e.year = 2025;
  e.sums.workedDays = std::uint8_t(worked);
  e.sums.grossRemuneration = gross;
  e.sums.netRemuneration = net;
  return e;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Without the blanks around: the empty boxes of a month field read as
// blanks and narrow spaces.
std::string Trimmed(std::string text) {
  for (std::size_t at; (at = text.find("\xE2\x80\x86")) != std::string::npos;) text.erase(at, 3);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

TEST(LeavingCertificateFields, TheMonthFieldsWalkTheSelectedMonthsAndTheTotalsStayFilled) {
  const std::vector<LeavingMonthEntry> entries = {
      Entry(false, 1, 5, 100, 80), Entry(true, 2, 20, 1000, 800), Entry(false, 3, 0, 0, 0),
      Entry(true, 4, 21, 1050, 840)};
  const LeavingTotals totals = SumLeavingMonths(entries);
  EXPECT_EQ(totals.workedDays, 41);
  EXPECT_FLOAT_EQ(totals.gross, 2050);
  LeavingCertificateFields fields(entries, totals, 0);
  const auto text = [&fields](std::string_view name) { return fields.Fill(name).text; };
  // Before the first month field: the list's first entry, selected or not.
  EXPECT_EQ(text("д1"_cp), "5");
  const TemplateFieldFill first = fields.Fill("МЕСЕЦ1"_cp);
  EXPECT_EQ(first.text, "02.2025");
  EXPECT_EQ(first.mask, "месец"_cp.view());
  EXPECT_EQ(text("д10"_cp), "20");  // taken as д1
  EXPECT_EQ(text("нето2"_cp), "40.00");
  EXPECT_EQ(text("д2"_cp), "-");
  EXPECT_EQ(text("сума2"_cp), "-");
  EXPECT_EQ(text("месец"_cp), "04.2025");
  EXPECT_EQ(text("бруто"_cp), "1050.00");
  EXPECT_EQ(text("Месец"_cp), "");  // the months have run out
  EXPECT_EQ(text("д1"_cp), "");
  EXPECT_EQ(text("нето1"_cp), "");
  EXPECT_EQ(text("T1"), "41");
  EXPECT_EQ(text("t2"), "2050.00");
  EXPECT_EQ(text("t4"), StrPrintf("%.2f", std::round(1640.0 / 41 * 100) / 100));
  EXPECT_EQ(text("t5"), "-");
  EXPECT_EQ(text("НЕЩО"_cp), "");
}

TEST(LeavingCertificateFields, DayCountsAndAmountsAsTheGridShowsThem) {
  EXPECT_EQ(LeavingDaysText(0), "-");
  EXPECT_EQ(LeavingDaysText(256), "256");
  EXPECT_EQ(LeavingAmountText(0.009), "-");
  EXPECT_EQ(LeavingAmountText(-5), "-");
  EXPECT_EQ(LeavingAmountText(12.345), "12.35");
  EXPECT_DOUBLE_EQ(LeavingDailyAverage(100, 3), 33.33);
  EXPECT_DOUBLE_EQ(LeavingDailyAverage(100, 0), 0);
  EXPECT_DOUBLE_EQ(LeavingDailyAverage(0.005, 3), 0);
}

namespace {

// The sample company of December 2025 with six months closed and archived;
// employee 8 leaves on the 15th.
class LeavingCertificateTest : public ::testing::Test, public WithQtApplication {
 protected:
  static constexpr std::uint32_t kLeaver = 8;
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    employer = TableRecordIdAt(kTableEmployers, 0);
  }
  // Checks the last n months of the list only.
  static void CheckLast(TFFireCertificate& form, int n) {
    auto* list = form.Control<QListWidget>("ChkListMonths");
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setCheckState(i >= list->count() - n ? Qt::Checked : Qt::Unchecked);
  }
  // A template of twelve month rows, the totals and the employee's and
  // employer's names.
  void WriteTwelveRowTemplate() {
    std::string body = "<ОД, ИМЕ>\\par "_cp;
    for (int row = 0; row < 12; ++row) body += "<месец>;<д1>;<бруто>;<нето1>\\par "_cp;
    body += "<t1>;<t2>;<t3>\\par <ОД, ИМЕ>;<РАБ, ИМЕ>"_cp;
    WriteDocumentTemplate(sample.path(), "Udostoverenie_lv.rtf", body);
  }

  SampleFolder sample{SampleCompanyOptions{12, 12, 2025, 6}};
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  RecordedWordProcessor word{sample.path()};
};

}  // namespace

TEST_F(LeavingCertificateTest, TheMonthListAndTheTwelveOldestCheckedMonths) {
  TFFireCertificate form(nullptr, employer, kLeaver);
  auto* list = form.Control<QListWidget>("ChkListMonths");
  ASSERT_EQ(list->count(), 23);  // November 2025 back to January 2024
  EXPECT_EQ(ToCp1251(list->item(0)->text()), "Януари 2024"_cp.view());
  EXPECT_EQ(ToCp1251(list->item(22)->text()), "Ноември 2025"_cp.view());
  EXPECT_EQ(list->item(10)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list->item(11)->checkState(), Qt::Checked);
  EXPECT_TRUE(form.Control<QCheckBox>("ChkCurrency")->isChecked());  // leva in 2025
  EXPECT_EQ(form.Employee(), kLeaver);

  CheckLast(form, 23);
  int selected = 0;
  for (const LeavingMonthEntry& e : form.Entries()) selected += e.selected ? 1 : 0;
  EXPECT_EQ(selected, 12);
  EXPECT_TRUE(form.Entries()[11].selected);  // December 2024
  EXPECT_FALSE(form.Entries()[12].selected);
  EXPECT_EQ(list->item(20)->checkState(), Qt::Checked);  // the marks stay

  CheckLast(form, 1);
  EXPECT_EQ(form.Grid()->RowCount(), 2);  // one month: no totals row
  CheckLast(form, 2);
  EXPECT_EQ(form.Grid()->RowCount(), 4);
}

TEST_F(LeavingCertificateTest, FiveMonthsFillTheirRowsAndTheTotalsOfATwelveRowTemplate) {
  TFFireCertificate form(nullptr, employer, kLeaver);
  CheckLast(form, 5);  // July to November 2025
  const LeavingTotals& totals = form.Totals();
  ASSERT_GT(totals.workedDays, 0);
  MonthBaseSums november;
  ASSERT_TRUE(GetBaseSums(kLeaver, 11, 2025, november));
  const StringGrid& grid = *form.Grid();
  ASSERT_EQ(grid.RowCount(), 7);
  EXPECT_EQ(grid.Cell(0, 5), "Ноември 2025"_cp.view());
  EXPECT_EQ(grid.Cell(1, 5), LeavingDaysText(november.workedDays));
  EXPECT_EQ(grid.Cell(2, 5), LeavingAmountText(november.grossRemuneration));
  EXPECT_EQ(grid.Cell(1, 6), StrPrintf("%d", totals.workedDays));

  WriteTwelveRowTemplate();
  ClickControl(&form, "BtnPrint");
  const std::filesystem::path document = sample.path() / "Docs" / "Udostoverenie.rtf";
  EXPECT_EQ(word.StartedWith(), document.string() + "\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());

  const std::vector<std::string> lines = Lines(WordProcessorText(document));
  ASSERT_EQ(lines.size(), 15u);
  const std::string name = cp1251::ToUtf8(FormatTemplateField("ОД, ИМЕ"_cp, kLeaver));
  const std::string employerName = cp1251::ToUtf8(FormatTemplateField("РАБ, ИМЕ"_cp, kLeaver));
  ASSERT_FALSE(name.empty());
  ASSERT_FALSE(employerName.empty());
  EXPECT_EQ(lines[0], name);
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    const LeavingMonthEntry& e = form.Entries()[form.Entries().size() - 5 + std::size_t(row)];
    EXPECT_EQ(Trimmed(lines[std::size_t(row + 1)]),
              StrPrintf("%02d.2025 ;%s;%s;%s", e.month, LeavingDaysText(e.sums.workedDays).c_str(),
                        LeavingAmountText(e.sums.grossRemuneration).c_str(),
                        LeavingAmountText(e.sums.netRemuneration).c_str()));
  }
  for (int row = 5; row < 12; ++row) EXPECT_EQ(Trimmed(lines[std::size_t(row + 1)]), ";;;") << row;
  EXPECT_EQ(lines[13],
            StrPrintf("%d;%s;%s", totals.workedDays, LeavingAmountText(totals.gross).c_str(),
                      LeavingAmountText(totals.net).c_str()));
  EXPECT_EQ(lines[14], name + ";" + employerName);
}

// The months shown are collected again at the print: a month's base sums
// stored since they were shown are what the certificate carries, and the
// grid shows them.
TEST_F(LeavingCertificateTest, ThePrintCarriesTheBaseSumsStoredSinceTheMonthsWereShown) {
  TFFireCertificate form(nullptr, employer, kLeaver);
  CheckLast(form, 1);  // November 2025
  MonthBaseSums november;
  ASSERT_TRUE(GetBaseSums(kLeaver, 11, 2025, november));
  november.grossRemuneration += 100;
  ASSERT_TRUE(SaveBaseSums(kLeaver, 11, 2025, november));

  WriteDocumentTemplate(sample.path(), "Udostoverenie_lv.rtf", "<месец>;<д1>;<бруто>"_cp);
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(form.Grid()->Cell(2, 1), LeavingAmountText(november.grossRemuneration));
  const std::filesystem::path document = sample.path() / "Docs" / "Udostoverenie.rtf";
  const std::vector<std::string> lines = Lines(WordProcessorText(document));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Trimmed(lines[0]), StrPrintf("11.2025 ;%s;%s",
                                         LeavingDaysText(november.workedDays).c_str(),
                                         LeavingAmountText(november.grossRemuneration).c_str()));
}

TEST_F(LeavingCertificateTest, ADocumentThatCannotBeSavedIsReportedAndNotOpened) {
  TFFireCertificate form(nullptr, employer, kLeaver);
  ClickControl(&form, "BtnPrint");  // no template: said, and nothing made
  EXPECT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{
                MissingTemplateMessage(sample.path() / "Blanks" / "Udostoverenie_lv.rtf")}));
  presenter.Clear();

  WriteTwelveRowTemplate();
  // A plain file where the folder should be: the save fails.
  WriteFileText(sample.path() / "Docs", "a file where the folder should be");
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(
                                          sample.path() / "Docs" / "Udostoverenie.rtf", ENOTDIR)});
  // Nothing was started: the next start the recorder sees is the one below.
  std::filesystem::remove_all(sample.path() / "Docs");
  presenter.Clear();
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(word.StartedWith(), (sample.path() / "Docs" / "Udostoverenie.rtf").string() + "\n");
}

TEST_F(LeavingCertificateTest, MonthsInLevaAreBroughtIntoEuro) {
  MonthBaseSums november;
  ASSERT_TRUE(GetBaseSums(kLeaver, 11, 2025, november));
  ASSERT_GT(november.grossRemuneration, 1);
  std::vector<LeavingMonthEntry> entries(1);
  entries[0].selected = true;
  entries[0].month = 11;
  entries[0].year = 2025;
  CollectLeavingMonths(kLeaver, entries, true);
  EXPECT_NEAR(entries[0].sums.grossRemuneration, LevToEuro(november.grossRemuneration), 0.006);
  EXPECT_EQ(entries[0].sums.workedDays, november.workedDays);
  CollectLeavingMonths(kLeaver, entries, false);
  EXPECT_FLOAT_EQ(entries[0].sums.grossRemuneration, november.grossRemuneration);
}

TEST_F(LeavingCertificateTest, TheShippedTemplateIsFilledWhole) {
  ASSERT_GT(WriteShippedTemplates(sample.path()), 0);
  TFFireCertificate form(nullptr, employer, kLeaver);
  CheckLast(form, 5);
  ClickControl(&form, "BtnPrint");
  const std::filesystem::path document = sample.path() / "Docs" / "Udostoverenie.rtf";
  EXPECT_EQ(word.StartedWith(), document.string() + "\n");
  const std::string text = WordProcessorText(document);
  EXPECT_EQ(text.find('<'), std::string::npos) << text;
  const LeavingTotals& t = form.Totals();
  const std::string totals = StrPrintf(
      "Общо:\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", LeavingDaysText(t.workedDays).c_str(),
      LeavingAmountText(t.gross).c_str(), LeavingAmountText(t.net).c_str(),
      LeavingAmountText(LeavingDailyAverage(t.net, t.workedDays)).c_str(),
      LeavingDaysText(t.incapacityDays).c_str(), LeavingDaysText(t.sickDays).c_str(),
      LeavingAmountText(t.benefit).c_str(),
      LeavingAmountText(LeavingDailyAverage(t.benefit, t.incapacityDays)).c_str(),
      LeavingDaysText(t.minimumWageDays).c_str());
  EXPECT_NE(text.find(totals), std::string::npos) << text;
  EXPECT_NE(text.find(cp1251::ToUtf8(FormatTemplateField("РАБ, ИМЕ"_cp, kLeaver))),
            std::string::npos);
}

namespace {

// The sample company of December 2026: its closed months keep the working
// days of the official calendar it writes, so the leaving certificate (the
// months' base sums) and the insurable-income certificate (the calendar)
// count the same days.  September 2026 has 20: the 7th stands for Unification
// Day and the 22nd is Independence Day.
TEST(SampleCertificatesTest, ClosedMonthsCountTheDaysOfTheCalendar) {
  SampleFolder sample{SampleCompanyOptions{12, 12, 2026, 6}};
  ASSERT_TRUE(sample.ok());
  constexpr std::uint32_t kEmployee = 1;  // a plain salary, never absent
  EXPECT_EQ(WorkingDaysInMonth(9, 2026), 20);
  for (int month = 6; month <= 11; ++month) {
    SCOPED_TRACE(month);
    std::vector<LeavingMonthEntry> entries(1);
    entries[0].selected = true;
    entries[0].month = month;
    entries[0].year = 2026;
    CollectLeavingMonths(kEmployee, entries, true);
    const InsurableMonths insurable =
        CollectInsurableMonths(kEmployee, month, 2026, month, 2026, false, 2);
    ASSERT_EQ(insurable.months.size(), 1u);
    EXPECT_EQ(entries[0].sums.workedDays, WorkingDaysInMonth(month, 2026));
    EXPECT_EQ(insurable.months[0].insuredDays, WorkingDaysInMonth(month, 2026));
  }
}

// The closed months of the sample company give every employee the incomes
// of the month's archived payslip in the leaving certificate (their base
// sums: the gross) and in the insurable-income certificate (their
// declaration-1 records: the insurable income), the same in both where the
// whole gross is insurable.  It is not for the main record of the linked
// pair (5), whose insurable income the pair's maximum cuts, nor for the
// sickness (4) of November, whose first days the employer pays.
TEST(SampleCertificatesTest, ClosedMonthsGiveTheIncomesOfTheirPayslipsInBothCertificates) {
  SampleFolder sample{SampleCompanyOptions{12, 12, 2026, 6}};
  ASSERT_TRUE(sample.ok());
  int same = 0;
  for (std::uint32_t id = 1; id <= std::uint32_t(sample.employees()); ++id) {
    SCOPED_TRACE(id);
    std::vector<LeavingMonthEntry> leaving;
    for (int month = 6; month <= 11; ++month) leaving.push_back({true, month, 2026, {}, 0});
    CollectLeavingMonths(id, leaving, true);
    const InsurableMonths insurable = CollectInsurableMonths(id, 6, 2026, 11, 2026, false, 2);
    ASSERT_EQ(insurable.months.size(), leaving.size());
    for (std::size_t k = 0; k < leaving.size(); ++k) {
      SCOPED_TRACE(leaving[k].month);
      PayrollRecord payslip;
      if (!ReadArchivedPayroll(id, leaving[k].month, 2026, payslip)) {
        EXPECT_EQ(insurable.months[k].income, 0.0);  // hired later
        continue;
      }
      // The gross: sum group 1 of the accruals.
      const double gross = SumAccrualGroup(1, payslip, leaving[k].month, 2026);
      EXPECT_EQ(MoneyToCents(insurable.months[k].income), MoneyToCents(payslip.insurableIncome));
      EXPECT_EQ(MoneyToCents(leaving[k].sums.grossRemuneration), MoneyToCents(gross));
      if (MoneyToCents(payslip.insurableIncome) == MoneyToCents(gross)) {
        EXPECT_DOUBLE_EQ(insurable.months[k].income, leaving[k].sums.grossRemuneration);
        ++same;
      }
    }
  }
  EXPECT_GT(same, 0);
  // A plain salary of 1100.00 in each.
  std::vector<LeavingMonthEntry> leaving{{true, 11, 2026, {}, 0}};
  CollectLeavingMonths(1, leaving, true);
  EXPECT_FLOAT_EQ(leaving[0].sums.grossRemuneration, 1100.0f);
}

}  // namespace
