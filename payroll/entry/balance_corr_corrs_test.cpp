// The technical corrections of the recapitulation corrections on the sample
// company closed in March 2025 and open in April, employee 1 (2000.00 a
// month) paying his pension fund at an employer rate of 13.72 %.
#include "payroll/entry/balance_corr_corrs.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/fund_bases.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/entry/correction_dialogs_fixture.h"
#include "payroll/entry/entry_testing.h"
#include "shared/core/files.h"
#include "shared/records/saldata_fields.h"
#include "shared/ui/messages.h"
#include "testsupport/child_process.h"

namespace {

using Form = TFBalanceCorrCorrs;

constexpr std::uint32_t kEmployee = 1;
constexpr std::uint8_t kPensionFund = 2;

// Starts its tests from a March 2025 that is closed and an engine that stands in April. A failed
// step leaves closed_ false, so a test asserts closed() before it opens a form; otherwise it would
// compare grids built on a half-prepared company.
class BalanceCorrCorrsTest : public CorrectionDialogsTest {
 protected:
  // The order matters. The rate is written before the recalculation and the close, so March is
  // closed with 13.72 in it. After that the engine moves to April, the open month is calculated,
  // and the staff index is freed and built anew for it.
  BalanceCorrCorrsTest() : CorrectionDialogsTest(3, 2025) {
    Form::ForgetRememberedChoices();
    if (!sample_.ok()) return;
    closed_ = PutFieldText(kTablePayrollData, kEmployee, SalDataKindField(14507), "13.72");
    sample_.RecalcAll();
    // The close runs only if the rate was stored, so closed_ stands for both steps.
    closed_ = closed_ && RunMonthClose(3, 2025, {}).ok;
    SetEngineMonth(4, 2025);
    SampleTables::RecalcAll(4, 2025);
    FreeStaffIndex();
    BuildStaffIndex();
  }
  // The chosen period outlives a form, as the first test shows, so it is dropped here as well as
  // in the constructor. Otherwise the next test could open on a period that this one chose.
  ~BalanceCorrCorrsTest() override { Form::ForgetRememberedChoices(); }
  bool closed() const { return ready() && closed_; }

  std::unique_ptr<Form> Open(std::uint32_t id) {
    auto form = std::make_unique<Form>(nullptr, id, entries_);
    form->show();
    return form;
  }
  // The first of the two rows of the fund in the month.
  static int RowOf(const Form& form, int month, int year, std::uint8_t fund) {
    // A month that is not in the grid gives a negative first row. The loop then ends before it
    // starts and the result is -1.
    const int first = FirstRowOf(*form.Grid(), month, year);
    // The scan stops at the end of the month's block of kRowsPerMonth rows, so a fund missing from
    // this month is not found in the next one.
    for (int row = first; first >= 0 && row < first + Form::kRowsPerMonth; ++row)
      if (form.Grid()->Object(Form::kColFund, row) == fund) return row;
    return -1;
  }
  // Fills the first slot alone; the others keep the defaults of the record. Rates are in
  // thousandths of a percent and bases in stotinki, so 500 and 100000 appear in the grid as 0.500
  // and 1000.00.
  static BalanceMasterCorrection Entry(int month, int year, std::uint8_t fund, std::uint16_t rate,
                                       std::int32_t base) {
    BalanceMasterCorrection entry;
    entry.recordId = kEmployee;
    entry.month = std::uint8_t(month);
    entry.year = std::uint16_t(year);
    entry.funds[0] = fund;
    entry.rates[0] = rate;
    entry.bases[0] = base;
    return entry;
  }

  bool closed_ = false;
  // Handed to each form that Open creates, so it has to outlive them; the forms are locals of the
  // tests and go first.
  StructuredArray entries_{nullptr, nullptr, kBalanceMasterCorrectionSize};
};

TEST_F(BalanceCorrCorrsTest, ShowsTheFundsOfTheMonthsUpToTheCurrentOne) {
  ASSERT_TRUE(closed());
  auto form = Open(kEmployee);
  auto* from = form->Control<QComboBox>("CmbFrom");
  // September 2024 to April 2025; January 2013 is not listed: the last month.
  ASSERT_EQ(from->count(), 8);
  EXPECT_EQ(from->itemText(7).toStdString(), "2025  Април");
  EXPECT_EQ(from->currentIndex(), 7);
  EXPECT_EQ(form->Control<QComboBox>("CmbTo")->currentIndex(), 7);

  ChoosePeriod(*form, 3, 2025, 4, 2025);
  const StringGrid& grid = *form->Grid();
  // One title row, then a full block of rows for each of the two months chosen.
  ASSERT_EQ(grid.RowCount(), 1 + 2 * Form::kRowsPerMonth);
  const int march = FirstRowOf(grid, 3, 2025);
  ASSERT_EQ(march, 1);
  EXPECT_EQ(Utf8Cell(grid, 1, march), "Март (BGN)");
  EXPECT_EQ(Utf8Cell(grid, 2, march), "ФП");
  EXPECT_EQ(Utf8Cell(grid, 2, march + 1), "");
  // The second row of a fund has a blank name but still carries the fund's number as its object.
  // Code that looks for a fund must therefore read the object and not the text.
  EXPECT_EQ(grid.Object(Form::kColFund, march + 1), kPensionFund);
  EXPECT_EQ(Utf8Cell(grid, 2, march + 25 - 1), "ЗО НО");
  EXPECT_EQ(grid.Cell(Form::kColRate, march), "13.720");
  EXPECT_EQ(grid.Cell(Form::kColTechnicalRate, march), "13.720");
  // Equal bases leave the difference blank instead of showing 0.00.
  EXPECT_EQ(grid.Cell(Form::kColBase, march), "2000.00");
  EXPECT_EQ(grid.Cell(Form::kColCorrectedBase, march), "2000.00");
  EXPECT_EQ(grid.Cell(Form::kColDifference, march), "");
  EXPECT_EQ(grid.Cell(Form::kColTechnicalBase, march), "");
  // The open month has no closed payslip: no bases.
  EXPECT_EQ(grid.Cell(Form::kColBase, RowOf(*form, 4, 2025, kPensionFund)), "");
  EXPECT_EQ(Utf8Cell(grid, Form::kColRecordedRate, 0), "Записан|процент");
  EXPECT_TRUE(SaveFormScreenshot(*form, "balance_corr_corrs.png"));

  // The first month chosen is remembered for the next opening.
  form.reset();
  form = Open(kEmployee);
  // A form without a remembered choice opens on April alone, so the 3 in this result is what
  // proves the memory.
  EXPECT_EQ(form->Period(), (CorrectionPeriod{3, 2025, 4, 2025}));
}

// One pair of typed texts and its outcome. When refusedCol is not 0, the two stored values are not
// looked at.
struct FundCellCase {
  const char* name;
  const char* rate;
  const char* base;
  int refusedCol;  // 0: stored
  std::uint16_t storedRate;
  std::int32_t storedBase;
};

// "0,5" and "0.5" both give 0.5 * 1000 = 500, and "-250.5" gives -25050 stotinki. A rate of 70
// would be 70000 thousandths, more than the 65535 that 16 bits hold. "1.2345" and "1.005" have one
// decimal more than their units can keep. A base without a rate is refused at the rate cell, not
// at the base.
const FundCellCase kFundCellCases[] = {
    {"BaseAndRate", "0.5", "1000", 0, 500, 100000},
    {"NegativeBase", "0,5", "-250.5", 0, 500, -25050},
    {"BaseWithoutRate", "", "1000", Form::kColTechnicalRate, 0, 0},
    {"FourDecimalRate", "1.2345", "1000", Form::kColTechnicalRate, 0, 0},
    {"RateAboveTheField", "70", "1", Form::kColTechnicalRate, 0, 0},
    {"NegativeRate", "-1", "1", Form::kColTechnicalRate, 0, 0},
    {"ThreeDecimalBase", "1", "1.005", Form::kColTechnicalBase, 0, 0},
};

class FundCells : public BalanceCorrCorrsTest,
                  public ::testing::WithParamInterface<FundCellCase> {};

TEST_P(FundCells, AreCheckedAndStoredInThousandthsAndStotinki) {
  ASSERT_TRUE(closed());
  const FundCellCase& c = GetParam();
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 3, 2025, 4, 2025);
  StringGrid& grid = *form->Grid();
  // The second row of the fund, without a proposed rate.
  const int row = RowOf(*form, 3, 2025, kPensionFund) + 1;
  TypeInCell(grid, Form::kColTechnicalRate, row, c.rate);
  TypeInCell(grid, Form::kColTechnicalBase, row, c.base);
  ClickControl(form.get(), "BtnSave");
  // Read back from storage and not from the grid, so a refused cell is seen to have left no entry
  // at all.
  const std::vector<BalanceMasterCorrection> stored = BalanceEntries(kEmployee);
  if (c.refusedCol != 0) {
    EXPECT_EQ(Messages(), std::vector<std::string>{"Невалидни данни."});
    // After a refusal the grid's cursor stands on the offending cell.
    EXPECT_EQ(grid.Col(), c.refusedCol);
    EXPECT_EQ(grid.Row(), row);
    EXPECT_TRUE(stored.empty());
    return;
  }
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(stored.size(), 1u);
  // Compares the whole record. What was typed in the fund's second row lands in slot 0, because
  // the fund's first row had no base to store.
  EXPECT_EQ(stored[0], Entry(3, 2025, kPensionFund, c.storedRate, c.storedBase));
  // Shown again on the first row of the fund, in place of the proposed rate.
  const std::string base = grid.Cell(Form::kColTechnicalBase, row);
  // The assignment destroys the old form, and `grid` with it, so the base text was copied
  // beforehand. The new form opens on the remembered March, which keeps the row numbers the same.
  form = Open(kEmployee);
  // Both accepted cases have a rate of 0.5, so one literal serves them.
  EXPECT_EQ(form->Grid()->Cell(Form::kColTechnicalRate, row - 1), "0.500");
  EXPECT_EQ(form->Grid()->Cell(Form::kColTechnicalBase, row - 1), base);
}

INSTANTIATE_TEST_SUITE_P(Cells, FundCells, ::testing::ValuesIn(kFundCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BalanceCorrCorrsTest, AMonthWithRatesOnlyLosesItsEntryAndOtherMonthsKeepTheirs) {
  ASSERT_TRUE(closed());
  // October lies outside the period chosen below, so its entry must pass through the save
  // untouched.
  const BalanceMasterCorrection october = Entry(10, 2024, 12, 4800, 5000);
  ASSERT_TRUE(SaveBalanceEntries(kEmployee, {october, Entry(3, 2025, kPensionFund, 500, 100000)}));
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 3, 2025, 4, 2025);
  StringGrid& grid = *form->Grid();
  const int row = RowOf(*form, 3, 2025, kPensionFund);
  // The technical rate takes the place of the proposed one.
  EXPECT_EQ(grid.Cell(Form::kColTechnicalRate, row), "0.500");
  EXPECT_EQ(grid.Cell(Form::kColTechnicalBase, row), "1000.00");
  // Clearing empties the technical bases and leaves the rates in place.
  ClickControl(form.get(), "BtnClear");
  EXPECT_EQ(grid.Cell(Form::kColTechnicalBase, row), "");
  EXPECT_EQ(grid.Cell(Form::kColTechnicalRate, row), "0.500");
  // A row with a rate but no base makes no entry, so March ends up with nothing to store and its
  // old entry goes.
  ClickControl(form.get(), "BtnSave");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(BalanceEntries(kEmployee), std::vector<BalanceMasterCorrection>{october});
}

// Another copy's screen stores its base corrections of the employee
// (10.2024 changed, 11.2024 added, 12.2024 taken away) while this copy's
// screen shows him, or after this copy saved; this copy's user clears
// 03.2025 and saves.  Both copies' months are as they left them.
TEST_F(BalanceCorrCorrsTest, AnotherCopysMonthsSurviveThisCopysSave) {
  ASSERT_TRUE(closed());
  // Both orders are run, because a save that wrote back all the months it had read at opening
  // would undo the other copy's work only when the other copy stored first.
  for (const bool otherFirst : {true, false}) {
    SCOPED_TRACE(otherFirst ? "the other copy first" : "this copy first");
    ASSERT_TRUE(SaveBalanceEntries(kEmployee, {Entry(10, 2024, 12, 4800, 5000),
                                               Entry(12, 2024, 12, 4800, 6000),
                                               Entry(3, 2025, kPensionFund, 500, 100000)}));
    // A real second process, driven line by line over its input and output. It must report "ready"
    // before commands are sent.
    ChildProcess other({DataWriterProgram().string(), "corrections", GetProgramFolder().string(),
                        "balance", std::to_string(kEmployee)});
    ASSERT_EQ(other.ReadLine(), "ready");
    // Waiting for "stored" makes sure the other copy's write is finished before this one goes on.
    // A failed ASSERT here leaves just the lambda, not the test.
    const auto otherStores = [&] {
      for (const char* change : {"put 10 2024 7000", "put 11 2024 8000", "remove 12 2024", "save"})
        ASSERT_TRUE(other.Send(change));
      ASSERT_EQ(other.ReadLine(), "stored");
    };
    auto form = Open(kEmployee);
    ChoosePeriod(*form, 3, 2025, 4, 2025);
    if (otherFirst) otherStores();
    ClickControl(form.get(), "BtnClear");
    ClickControl(form.get(), "BtnSave");
    EXPECT_TRUE(Messages().empty());
    if (!otherFirst) otherStores();
    // October has the other copy's fund 1, rate 1000 and base 7000 in place of 12, 4800 and 5000.
    // November is new, December is gone by its "remove", and March is gone by this copy's
    // clearing.
    EXPECT_EQ(BalanceEntries(kEmployee),
              (std::vector<BalanceMasterCorrection>{Entry(10, 2024, 1, 1000, 7000),
                                                    Entry(11, 2024, 1, 1000, 8000)}));
  }
}

// Puts the same fund in two slots of one entry. The slots spread over the fund's two rows, and
// -2500 stotinki show as -25.00.
TEST_F(BalanceCorrCorrsTest, TwoTechnicalCorrectionsOfAFundShowAndAreSavedAgain) {
  ASSERT_TRUE(closed());
  BalanceMasterCorrection march = Entry(3, 2025, kPensionFund, 500, 100000);
  march.funds[1] = kPensionFund;
  march.rates[1] = 13720;
  march.bases[1] = -2500;
  ASSERT_TRUE(SaveBalanceEntries(kEmployee, {march}));
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 3, 2025, 4, 2025);
  const StringGrid& grid = *form->Grid();
  const int row = RowOf(*form, 3, 2025, kPensionFund);
  EXPECT_EQ(grid.Cell(Form::kColTechnicalBase, row), "1000.00");
  EXPECT_EQ(grid.Cell(Form::kColTechnicalRate, row + 1), "13.720");
  EXPECT_EQ(grid.Cell(Form::kColTechnicalBase, row + 1), "-25.00");
  // Nothing was typed, so the record must come back equal, with its slots in the same order.
  ClickControl(form.get(), "BtnSave");
  EXPECT_EQ(BalanceEntries(kEmployee), std::vector<BalanceMasterCorrection>{march});
}

TEST_F(BalanceCorrCorrsTest, AFundShowsTwoRecordedCorrectionsOfAMonth) {
  ASSERT_TRUE(closed());
  std::vector<FundBaseItem> items;
  // Three corrections for a fund that has two rows: rates 1000, 2000 and 3000, bases 100, 200 and
  // 300.
  for (std::uint16_t n = 1; n <= 3; ++n)
    items.push_back({kPensionFund, 3, 25, std::uint16_t(n * 1000), std::int32_t(n * 100)});
  ASSERT_TRUE(StoreRecapCorrections(kEmployee, 3, 2025, items));
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 3, 2025, 4, 2025);
  const StringGrid& grid = *form->Grid();
  const int row = RowOf(*form, 3, 2025, kPensionFund);
  EXPECT_EQ(grid.Cell(Form::kColRecordedRate, row), "1.000");
  // The cell's object keeps the rate as the whole number 1000 beside the text "1.000".
  EXPECT_EQ(grid.Object(Form::kColRecordedRate, row), 1000);
  EXPECT_EQ(grid.Cell(Form::kColRecordedBase, row), "1.00");
  EXPECT_EQ(grid.Cell(Form::kColRecordedRate, row + 1), "2.000");
  EXPECT_EQ(grid.Cell(Form::kColRecordedBase, row + 1), "2.00");
  // The third has no row: the next fund's rows stay empty.
  EXPECT_EQ(grid.Cell(Form::kColRecordedRate, row + 2), "");
}

TEST_F(BalanceCorrCorrsTest, RecalculateCalculatesTheEmployeeWithoutRefreshingTheGrid) {
  ASSERT_TRUE(closed());
  // The change covers March alone and is stored before the form opens, but March has not yet been
  // recalculated with it.
  ASSERT_TRUE(SetValueInCorrectedMonths(kEmployee, 10000, kNoField, 2200, 3, 2025, 3, 2025, false));
  auto form = Open(kEmployee);
  ChoosePeriod(*form, 3, 2025, 4, 2025);
  const int row = RowOf(*form, 3, 2025, kPensionFund);
  ClickControl(form.get(), "BtnCalc");
  EXPECT_EQ(form->Grid()->Cell(Form::kColCorrectedBase, row), "2000.00");
  EXPECT_TRUE(Messages().empty());
  // Only a new form reads the calculated result: 2200.00 - 2000.00 = 200.00.
  form = Open(kEmployee);
  EXPECT_EQ(form->Grid()->Cell(Form::kColCorrectedBase, row), "2200.00");
  EXPECT_EQ(form->Grid()->Cell(Form::kColDifference, row), "200.00");
}

TEST_F(BalanceCorrCorrsTest, CalculateAllAsksFirstAndSaysDoneOnlyWhenAllSucceeded) {
  ASSERT_TRUE(closed());
  auto form = Open(kEmployee);
  // The answer is queued before the click, because the question is asked while the click is being
  // handled.
  presenter.AnswerMessage(IDCANCEL);
  ClickControl(form.get(), "BtnAll");
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Фишовете и базовите суми на всички служители", 0), 0u);
  EXPECT_FALSE(FileExists(GetCorrectedPayrollPath(3, 2025)));

  // Drops the first question from the list, so the two messages counted below are the new question
  // and the result.
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  ClickControl(form.get(), "BtnAll");
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1], "Готово.");
  EXPECT_TRUE(FileExists(GetCorrectedPayrollPath(3, 2025)));
  // The list shows the employee of the grid again.
  EXPECT_EQ(ChosenStaff(form->Control<QListWidget>("CmbStaff")), kEmployee);

  // A corrected copy that is no table is never written over.
  WriteFileText(GetCorrectedPayrollPath(2, 2025), "not a table");
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  ClickControl(form.get(), "BtnAll");
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1].rfind("Корекциите не можаха да бъдат изчислени за:", 0), 0u);
  // The mask keeps the icon bits of the message type and ignores its buttons.
  EXPECT_EQ(presenter.shown().back().message.type & 0xF0u, unsigned(MB_ICONERROR));
}

}  // namespace
