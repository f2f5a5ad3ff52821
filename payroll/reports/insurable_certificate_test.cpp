/*
 * Exercises the certificate against a sample company on disk, from the collected day counts and
 * incomes through the template fields to the window and its printed document. The tests write
 * hiring dates, links, absences and declaration incomes into the sample's tables, then compare
 * what CollectInsurableMonths or the form returns with values from the calendar and currency
 * functions. A second, parameterised fixture opens the window for each employee of freshly written
 * samples and checks their default period.
 */
#include "payroll/reports/insurable_certificate.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "payroll/reports/document_fixture.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"

namespace {

// The sample company of December 2025 with October and November closed and
// archived.
class InsurableCertificateTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a sample that
    // failed to open.
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    employer = TableRecordIdAt(kTableEmployers, 0);
  }

  // Replaces both dates of a staff record; an empty leaving date sets no end. A failed assertion
  // here returns only from this helper, and the calling test goes on.
  static void Dates(std::uint32_t id, std::string_view hired, std::string_view left) {
    ASSERT_TRUE(PutFieldText(kTableStaff, id, kStaffFieldHireDate, hired));
    ASSERT_TRUE(PutFieldText(kTableStaff, id, kStaffFieldLeaveDate, left));
  }
  // Stores a declaration with nothing but the insurable income set. The amount is in the month's
  // own currency, so leva for the 2025 months used here.
  static void Income(std::uint32_t id, int month, int year, double insurable) {
    Declaration1Record record;
    SetDeclarationAmount(record, decl::kInsurableIncome, insurable);
    ASSERT_TRUE(WriteDeclarationMonth(id, month, year, record));
  }
  // The declaration order matters: word takes its path from sample, and scoped refers to
  // presenter, so each must be constructed after, and destroyed before, the one it uses.
  SampleFolder sample{SampleCompanyOptions{12, 12, 2025, 2}};
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  RecordedWordProcessor word{sample.path()};
};

}  // namespace

// The cases sit on the edges of the rules: the hiring day counts and the leaving day doesn't, so
// 20.11 counts up to 19. Leaving on the 1st, leaving the month before and being hired the month
// after each give no days.
TEST_F(InsurableCertificateTest, DaysInEmploymentFollowTheHiringAndLeavingDays) {
  struct Case {
    const char* hired;
    const char* left;
    int firstDay, lastDay;  // the working days of November 2025 counted; 0, 0 none
  } cases[] = {
      {"01.01.2020", "", 1, 30},
      {"10.11.2025", "", 10, 30},
      {"01.01.2020", "20.11.2025", 1, 19},
      {"01.01.2020", "01.11.2025", 0, 0},
      {"01.12.2025", "", 0, 0},
      {"01.01.2020", "31.10.2025", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hired) + " - " + c.left);
    Dates(1, c.hired, c.left);
    const int expected = c.firstDay == 0 ? 0 : WorkingDaysInRange(c.firstDay, c.lastDay, 11, 2025);
    const InsurableMonths data = CollectInsurableMonths(1, 11, 2025, 11, 2025, false, 1);
    ASSERT_EQ(data.months.size(), 1u);
    EXPECT_EQ(data.months[0].employmentDays, expected);
    // Equal to the employment days only as long as the sample gives record 1 no uninsured absence
    // in November.
    EXPECT_EQ(data.months[0].insuredDays, expected);
    EXPECT_EQ(data.employmentDays, expected);
  }
}

TEST_F(InsurableCertificateTest, TwoLinkedRecordsCountADayOnceAndCapTheirIncome) {
  // The first record insured from the 10th, the second up to the 9th.
  Dates(1, "10.11.2025", "");
  // The leaving day isn't counted, so this record ends on the 9th and meets the first one without
  // overlap or gap.
  Dates(2, "01.01.2020", "10.11.2025");
  ASSERT_TRUE(PutFieldInt(kTableStaff, 1, kStaffFieldLinkedRecord, 2, 4));
  const double maximum = GetMaxInsurableIncome(11, 2025);
  // The uncapped cases must fit under the maximum: 1000 + 1500 is 2500 leva, and 1955.83 + 977.92
  // is 2933.75.
  ASSERT_GT(maximum, 3000);
  struct Case {
    // own and linked are stored in leva, as November 2025 requires; expected is in the currency
    // asked for.
    double own, linked;
    int currency;
    double expected;
  } cases[] = {
      {1000, 1500, 1, 2500},
      {2000, 3000, 1, maximum},
      {1955.83, 977.92, 2, 1500},  // each brought into euro before adding
      {2000, 3000, 2, LevToEuro(maximum)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linked);
    Income(1, 11, 2025, c.own);
    Income(2, 11, 2025, c.linked);
    const InsurableMonths alone = CollectInsurableMonths(1, 11, 2025, 11, 2025, false, c.currency);
    const InsurableMonths united = CollectInsurableMonths(1, 11, 2025, 11, 2025, true, c.currency);
    ASSERT_EQ(united.months.size(), 1u);
    EXPECT_EQ(alone.months[0].insuredDays, WorkingDaysInRange(10, 30, 11, 2025));
    // Uniting leaves the employment days alone, so here the insured days exceed them.
    EXPECT_EQ(united.months[0].employmentDays, alone.months[0].employmentDays);
    EXPECT_EQ(united.months[0].insuredDays, WorkingDaysInMonth(11, 2025));
    EXPECT_EQ(united.insuredDays, WorkingDaysInMonth(11, 2025));
    // Half a cent of tolerance absorbs the cut to float precision and the currency conversion.
    EXPECT_NEAR(united.months[0].income, c.expected, 0.005);
    EXPECT_NEAR(united.income, c.expected, 0.005);
  }
}

TEST_F(InsurableCertificateTest, AbsencesOfClassesOneToSixStayInsured) {
  Dates(1, "01.01.2020", "");
  // Adds kinds just outside both ends of the insured range 1 to 6; the code's last digit serves as
  // the class.
  for (const std::uint32_t code : {12950u, 12957u}) {
    PaymentKind kind;
    kind.code = code;
    kind.kind = 2;
    kind.dayCategory = std::uint8_t(code % 10);  // classes 0 and 7
    ASSERT_TRUE(AddPaymentKindToCatalogue(kind));
  }
  struct Case {
    int kind;
    int out;  // the working days taken out
  } cases[] = {
      {12055, 0},  // class 3
      {12125, 0},  // class 2
      {12950, 5},  // class 0
      {12957, 5},  // class 7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    AbsenceItem absence;
    absence.SetKind(c.kind);
    absence.SetFirst({3, 11, 2025});  // Monday to Friday
    absence.SetLast({7, 11, 2025});
    ASSERT_TRUE(LayOutAbsences(1, std::vector<AbsenceItem>{absence}));
    const InsurableMonths data = CollectInsurableMonths(1, 11, 2025, 11, 2025, false, 1);
    // An absence never shortens the employment days, whatever its class; only the insured days on
    // the next line may drop.
    EXPECT_EQ(data.months[0].employmentDays, WorkingDaysInMonth(11, 2025));
    EXPECT_EQ(data.months[0].insuredDays, WorkingDaysInMonth(11, 2025) - c.out);
  }
}

TEST_F(InsurableCertificateTest, APeriodStopsAfterTwentyFourMonths) {
  // The period spans 30 months, so the last six, January to June 2026, must be missing.
  const InsurableMonths data = CollectInsurableMonths(1, 1, 2024, 6, 2026, false, 1);
  ASSERT_EQ(data.months.size(), 24u);
  EXPECT_EQ(data.months.front().month, 1);
  EXPECT_EQ(data.months.back().year, 2025);
  EXPECT_EQ(data.months.back().month, 12);
  // A reversed period gives an empty result and no error.
  EXPECT_TRUE(CollectInsurableMonths(1, 5, 2025, 4, 2025, false, 1).months.empty());
}

TEST_F(InsurableCertificateTest, TheFieldsTakeTheMonthsInTurnAndTheAverageOverAllMonths) {
  InsurableMonths data;
  // The values are month, year, employment days, insured days and income. November has no income
  // and no uninsured days, and December has no days, so each kind of blank field occurs.
  data.months = {{10, 2025, 20, 18, 1000}, {11, 2025, 19, 19, 0}, {12, 2025, 0, 0, 500}};
  data.employmentDays = 39;
  data.insuredDays = 37;
  data.income = 1500;
  InsurableCertificateFields fields(data, 0);
  // Every call moves a counter forward, so the checks below depend on their order and none can be
  // dropped or moved alone.
  const auto text = [&fields](std::string_view name) { return fields.Fill(name).text; };
  // This call already uses up October, which is why the next month name is November.
  EXPECT_EQ(fields.Fill("МЕСЕЦ"_cp).mask, "МЕСЕЦ"_cp.view());
  EXPECT_EQ(text("МЕСЕЦ"_cp), "Ноември 2025"_cp.view());
  EXPECT_EQ(text("ДНИ1"_cp), "20");
  EXPECT_EQ(text("ДНИ3"_cp), "2");
  EXPECT_EQ(text("ДНИ3"_cp), "");  // no uninsured days in November
  EXPECT_EQ(text("ДОХОД"_cp), "1000.00");
  EXPECT_EQ(text("ДОХОД"_cp), "");
  EXPECT_EQ(text("ДОХОД"_cp), "500.00");
  EXPECT_EQ(text("ДОХОД"_cp), "");  // past the last month
  // The calls for ДНИ3 and ДОХОД in between haven't moved the counter of ДНИ1, so its second field
  // is still November.
  EXPECT_EQ(text("ДНИ1"_cp), "19");
  EXPECT_EQ(text("ДНИ1"_cp), "");
  EXPECT_EQ(text("ОБЩО1"_cp), "39");
  EXPECT_EQ(text("ОБЩО3"_cp), "2");
  EXPECT_EQ(text("ОБЩО4"_cp), "1500.00");
  // 1500 over three months, the one without income included.
  EXPECT_EQ(text("СМОД"_cp), "500.00");
  EXPECT_EQ(text("НЕЩО"_cp), "");
  EXPECT_EQ(InsurableCertificateFields(InsurableMonths{}, 0).Fill("СМОД"_cp).text, "");
}

// The months shown are collected again at the print: an insurable income
// stored since they were shown is what the certificate carries, and the
// grid shows it.
TEST_F(InsurableCertificateTest, ThePrintCarriesAnIncomeStoredSinceTheMonthsWereShown) {
  Income(1, 11, 2025, 1234.5);
  TFEmplInsInc form(nullptr, 1, employer);
  form.show();
  // The box starts ticked because the sample's month is in leva; the click clears it and collects
  // the months again in euro.
  ClickControl(&form, "ChkCurrency");  // euro
  ASSERT_EQ(form.Data().months.size(), 12u);
  // The period starts in January, so index 10 is November.
  ASSERT_NEAR(form.Data().months[10].income, LevToEuro(1234.5), 0.005);
  // Written behind the open form, which still holds the old amount until the print collects again.
  Income(1, 11, 2025, 2000);
  WriteDocumentTemplate(sample.path(), "SD.rtf", "<ОБЩО4>"_cp);
  ClickControl(&form, "BtnPrint");
  ASSERT_EQ(form.Data().months.size(), 12u);
  EXPECT_NEAR(form.Data().months[10].income, LevToEuro(2000), 0.005);
  // Row 11 is month index 10 plus the title row, and column 5 is the income.
  EXPECT_EQ(form.Grid()->Cell(5, 11), StrPrintf("%.2f", LevToEuro(2000)));
  const std::filesystem::path document = sample.path() / "Docs" / "B1.rtf";
  EXPECT_EQ(WordProcessorText(document), StrPrintf("%.2f\n", form.Data().income));
}

TEST_F(InsurableCertificateTest, TheFormShowsTheLastTwelveMonthsAndPrintsTheCertificate) {
  Income(1, 11, 2025, 1234.5);
  TFEmplInsInc form(nullptr, 1, employer);
  form.show();
  // January 2024 to December 2025; the default start is twelve entries from the end.
  EXPECT_EQ(form.Control<QComboBox>("CmbFromMonth")->count(), 24);
  EXPECT_EQ(ControlTextOf(&form, "CmbFromMonth"), "Януари 2025 г."_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CmbToMonth"), "Декември 2025 г."_cp.view());
  EXPECT_TRUE(form.Control<QCheckBox>("ChkCurrency")->isChecked());  // leva in 2025
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "BGN");
  ASSERT_EQ(form.Data().months.size(), 12u);
  const StringGrid& grid = *form.Grid();
  EXPECT_EQ(grid.RowCount(), 14);  // title, twelve months, totals
  EXPECT_EQ(grid.Cell(1, 11), "Ноември 2025"_cp.view());
  EXPECT_EQ(grid.Cell(5, 11), "1234.50");
  EXPECT_EQ(grid.Cell(2, 13), StrPrintf("%d", form.Data().employmentDays));

  // A shorter period: two months and the totals, nothing left of the longer one.
  auto* from = form.Control<QComboBox>("CmbFromMonth");
  // setCurrentIndex alone doesn't emit activated, so the signal is sent by hand to run the form's
  // handler. Two from the end is November, which leaves November and December.
  from->setCurrentIndex(from->count() - 2);
  emit from->activated(from->count() - 2);
  ASSERT_EQ(form.Data().months.size(), 2u);
  EXPECT_EQ(form.Grid()->RowCount(), 4);
  EXPECT_EQ(form.Grid()->Cell(0, 2), "2");
  // Row 3 now holds the totals, which have no number; a leftover of the longer period would show 3
  // here.
  EXPECT_EQ(form.Grid()->Cell(0, 3), "");
  EXPECT_EQ(form.Grid()->Cell(5, 1), "1234.50");
  // Back to twelve months, so November returns to row 11 for the check in euro.
  from->setCurrentIndex(from->count() - 12);
  emit from->activated(from->count() - 12);

  ClickControl(&form, "ChkCurrency");  // euro
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "EUR");
  EXPECT_EQ(form.Grid()->Cell(5, 11), StrPrintf("%.2f", LevToEuro(1234.5)));

  // Each month field occurs once, so both take January; the totals and the average cover the whole
  // period.
  WriteDocumentTemplate(sample.path(), "SD.rtf", "<МЕСЕЦ>;<ДОХОД>|<ОБЩО4>|<СМОД>|<ОД, ИМЕ>"_cp);
  ClickControl(&form, "BtnPrint");
  const std::filesystem::path document = sample.path() / "Docs" / "B1.rtf";
  EXPECT_EQ(word.StartedWith(), document.string() + "\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  const double total = form.Data().income;
  // January may have no income in the sample, and the field is then blank instead of 0.00, which
  // the expected text allows for.
  const double january = form.Data().months[0].income;
  const std::string expected =
      cp1251::ToUtf8(std::string(" Януари 2025 ;"_cp) +
                     (january >= 0.01 ? StrPrintf("%.2f", january) : std::string()) +
                     StrPrintf("|%.2f|%.2f|", total, total / 12) +
                     TableGetFieldText(kTableStaff, 1, kStaffFieldFirstName)) +
      "\n";
  EXPECT_EQ(WordProcessorText(document), expected);
}

namespace {

// The sample company as it is written for a new user, of the month.
class SampleInsurableCertificateTest : public ::testing::TestWithParam<std::pair<int, int>>,
                                       public WithQtApplication {
 protected:
  SampleFolder sample{SampleOfMonth(GetParam().first, GetParam().second)};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

// The certificate's default period shows no month with days in employment
// and no insurable income: the sample's history reaches over all of it.
TEST_P(SampleInsurableCertificateTest, EveryMonthOfTheDefaultPeriodWithDaysHasItsIncome) {
  ASSERT_TRUE(sample.ok());
  sample.RecalcAll();
  const std::uint32_t employer = TableRecordIdAt(kTableEmployers, 0);
  // Relies on the sample numbering its staff records from 1 without gaps.
  for (std::uint32_t id = 1; id <= std::uint32_t(sample.employees()); ++id) {
    TFEmplInsInc form(nullptr, id, employer);
    // The form falls back to another employee when the given one isn't listed, and the checks
    // below would then pass for the wrong person.
    ASSERT_EQ(form.Employee(), id);
    ASSERT_EQ(form.Data().months.size(), 12u);
    for (const InsurableMonth& m : form.Data().months) {
      SCOPED_TRACE(testing::Message() << "employee " << id << ", " << m.month << "." << m.year);
      // Months before hiring or after leaving have no days and need no income.
      if (m.employmentDays > 0) {
        // One cent is the smallest amount the grid prints, so each such month has a visible
        // income.
        EXPECT_GE(m.income, 0.01);
      }
    }
  }
}

// With December 2026 the default period is that whole year; with January 2026 it runs from
// February 2025 and so crosses a year's end.
INSTANTIATE_TEST_SUITE_P(Months, SampleInsurableCertificateTest,
                         ::testing::Values(std::pair{12, 2026}, std::pair{1, 2026}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, which gives
                           // m12_2026 and m1_2026.
                           return "m" + std::to_string(info.param.first) + "_" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
