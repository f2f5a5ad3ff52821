/*
 * Drives RecapTable by hand, without a company's data behind it: rows are appended or fund blocks
 * made, amounts added, and the results read back through FindRow, Amount and RowLabel.
 * BeginRecapRows comes first because it sets the stride that sizes every row. An amount put into a
 * group slot is counted in slot 0, the total, as well. Labels are kept in code page 1251 and
 * turned into UTF-8 for comparison. One test writes the export into a scoped folder; the others
 * stay in memory.
 */
#include "payroll/reports/recap/recap_rows.h"

#include <gtest/gtest.h>

#include "payroll/engine/master_corrections.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "testsupport/data_folder.h"

namespace {

// A table of three slots (all, one group, others) with the fund tables.
RecapTable FundTables() {
  // The stride must be set before any section is added, since a row cannot be appended while it is
  // 0. The section list is built before the sections themselves.
  RecapTable t;
  t.BeginRecapRows(kRecapRowHeaderSize + 3 * 8);
  t.BuildFundSectionList();
  t.AddFundSections();
  return t;
}

// Takes the amount rows only, in table order, so a comparison checks both the wording and the
// order and passes over titles and rules.
std::vector<std::string> LabelsOf(const RecapTable& t, int section) {
  std::vector<std::string> labels;
  for (int i = 0; i < t.RowCount(); ++i)
    if (t.RowSection(i) == section && t.RowKind(i) == kRecapAmounts)
      labels.push_back(cp1251::ToUtf8(t.RowLabel(i)));
  return labels;
}

// A label of 64 characters is kept whole, but one of 65 drops to 63, not to 64.
TEST(RecapRows, LabelsAreCutTo63WhenLonger) {
  RecapTable t;
  ASSERT_TRUE(t.BeginRecapRows(kRecapRowHeaderSize + 16));
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {0, 0}, {64, 64}, {65, 63}, {200, 63}};
  for (const auto& [length, kept] : cases) {
    ASSERT_TRUE(t.AppendRecapRow(kRecapAmounts, 1, 0, 5, std::string(length, 'x')));
    EXPECT_EQ(t.RowLabel(t.RowCount() - 1).size(), kept) << length;
  }
  RecapTable empty;
  EXPECT_FALSE(empty.AppendRecapRow(kRecapTitle, 0, 0, 0));
  // 73 bytes are the row header alone, with no room for a slot.
  EXPECT_FALSE(empty.BeginRecapRows(kRecapRowHeaderSize));
  EXPECT_TRUE(t.IsRecapRowZero(99));
}

TEST(RecapRows, AmountsGoToTheTotalAndTheSlot) {
  RecapTable t;
  t.BeginRecapRows(kRecapRowHeaderSize + 3 * 8);
  t.AppendRecapRow(kRecapAmounts, 1, 0, 10000, "a");
  EXPECT_TRUE(t.AddToItemRow(1, 10000, 5, 1));
  EXPECT_TRUE(t.AddToItemRow(1, 10000, 7, 2));
  EXPECT_TRUE(t.AddToItemRow(1, 10000, 1, 9));  // outside the stride: the total only
  EXPECT_FALSE(t.AddToItemRow(1, 10005, 1, 1));
  // 5 + 7 + 1: the amount meant for slot 9 still counts in the total.
  EXPECT_EQ(t.Amount(0, 0), 13);
  EXPECT_EQ(t.Amount(0, 1), 5);
  EXPECT_EQ(t.Amount(0, 2), 7);
  EXPECT_FALSE(t.IsRecapRowZero(0));
}

// Rates are keys in thousandths of a percent, 8380 for 8.38 %. The block of 19000 is made first,
// yet 8380 must end up above it. With no corrections, the computed table has neither a corrections
// row nor a corrected base row.
TEST(RecapFundTables, RateBlocksInAscendingOrder) {
  RecapTable t = FundTables();
  ASSERT_TRUE(t.AddFundBase(2, 19000, 100, 1));
  ASSERT_TRUE(t.AddFundBase(2, 8380, 200, 2));
  ASSERT_TRUE(t.AddFundBase(2, 8380, 50, 1));
  EXPECT_FALSE(t.AddFundBase(1, 8380, 50, 1));  // "-" has no table
  t.ComputeFundSectionTotals(2);
  EXPECT_EQ(LabelsOf(t, 2), (std::vector<std::string>{"Обл. за ФП с 8.38 %", "Вноска за ФП 8.38 %",
                                                      "Обл. за ФП с  19 %", "Вноска за ФП  19 %",
                                                      "Всичко облагаеми за ФП", "Вноска за ФП"}));
  const int base = t.FindRow(2, kRecapFundBase, 8380);
  EXPECT_EQ(t.Amount(base, 0), 250);
  const int total = t.FindRow(2, kRecapFundBasesTotal);
  // The total of the bases adds the rate blocks slot by slot: 250 + 100 in all, 100 + 50 in slot 1
  // and 200 in slot 2.
  EXPECT_EQ(t.Amount(total, 0), 350);
  EXPECT_EQ(t.Amount(total, 1), 150);
  EXPECT_EQ(t.Amount(total, 2), 200);
  // Contributions unrounded: 250 x 8.38 % + 100 x 19 %.
  EXPECT_DOUBLE_EQ(t.Amount(t.FindRow(2, kRecapFundTotal), 0), 8380 * 250 * 0.00001 + 19.0);
}

// Trailing zeros are dropped (8500 gives 8.5), a third decimal is kept (8381), and a whole percent
// is padded with one more space.
TEST(RecapFundTables, RateTexts) {
  const std::vector<std::pair<int, const char*>> cases = {
      {8380, "Обл. за ФП с 8.38 %"},  {19000, "Обл. за ФП с  19 %"}, {8500, "Обл. за ФП с 8.5 %"},
      {8381, "Обл. за ФП с 8.381 %"}, {500, "Обл. за ФП с 0.5 %"},
  };
  for (const auto& [rate, label] : cases) {
    RecapTable t = FundTables();
    t.AddFundBase(2, rate, 1, 1);
    EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(t.FindRow(2, kRecapFundBase, rate))), label);
  }
}

TEST(RecapFundTables, CorrectionAtANewRateMakesItsBlock) {
  RecapTable t = FundTables();
  t.AddFundCorrection(12, 4800, 30, 1);
  t.AddFundCorrection(12, 0, 30, 1);  // no rate: nothing
  t.ComputeFundSectionTotals(12);
  // The block exists with a base of 0 because the correction made it. The corrected base is 0 +
  // 30, and the contribution is worked on that: 30 x 4.8 % = 1.44.
  EXPECT_EQ(t.Amount(t.FindRow(12, kRecapFundBase, 4800), 0), 0);
  EXPECT_EQ(t.Amount(t.FindRow(12, kRecapFundTotalBase, 4800), 0), 30);
  EXPECT_DOUBLE_EQ(t.Amount(t.FindRow(12, kRecapFundContribution, 4800), 0), 30 * 0.048);
  EXPECT_EQ(t.Amount(t.FindRow(12, kRecapFundBasesTotal), 0), 30);
}

// Bases are in stotinki and the table's amounts in leva, so 100000 arrives as 1000.
TEST(RecapFundTables, EmployeeRowsTakeTheFirstMasterEntryAndPosition) {
  RecapTable t = FundTables();
  std::vector<FundBaseItem> items = {
      {1, 3, 25, 0, 0}, {2, 3, 25, 8380, 100000}, {4, 3, 25, 0, 100000}, {10, 3, 25, 0, 100000}};
  std::vector<FundBaseItem> corrections = {{4, 3, 25, 1400, 5000},  // fund 4 without a rate
                                           {4, 3, 25, 0, 7000},     // and without its own
                                           {2, 3, 25, 8380, -2000}};
  std::vector<std::uint8_t> masters(2 * kBalanceMasterCorrectionSize);
  BalanceMasterCorrection m;
  m.month = 3;
  m.year = 2025;
  m.funds = {2, 2};
  m.rates = {8380, 8380};
  m.bases = {300, 400};
  StoreBalanceMasterCorrection(m, masters.data());
  m.bases = {900, 0};
  StoreBalanceMasterCorrection(m, masters.data() + kBalanceMasterCorrectionSize);
  t.AddEmployeeFundRows(items, corrections, masters, 2, 3, 2025, 1);
  EXPECT_EQ(t.Amount(t.FindRow(2, kRecapFundBase, 8380), 0), 1000);
  // -2000 stotinki give -20 and the first master entry's first position gives 3. Its second
  // position (4.00) and the second entry of the same month (9.00) must not be added.
  EXPECT_EQ(t.Amount(t.FindRow(2, kRecapFundCorrection, 8380), 0), -20 + 3);
  EXPECT_EQ(t.Amount(t.FindRow(4, kRecapFundCorrection, 1400), 0), 50);
  // A base without a rate makes no block, so funds 4 and 10 get nothing from the items.
  EXPECT_EQ(t.FindRow(4, kRecapFundBase, 0), -1);
  EXPECT_EQ(t.Amount(t.FindRow(10, kRecapFundBasesTotal), 0), 0);
}

TEST(RecapFundTables, StateInsuranceWhenFundsFourAndTenAreEmpty) {
  RecapTable t = FundTables();
  t.AddFundBase(2, 8380, 100, 1);
  t.AddFundBase(12, 4800, 100, 1);
  t.AddFundBase(4, 1400, 0, 1);  // an empty block: the table goes
  t.DropEmptyFundSections();
  EXPECT_EQ(t.FindRow(4, kRecapFundBasesTotal), -1);
  // The section title stands seven rows above the total of the bases: the four rows of the single
  // rate block and two more lie between them.
  EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(t.FindRow(2, kRecapFundBasesTotal) - 7)),
            "Държавно обществено осигуряване");
  // The correction rows still show here because ComputeFundSectionTotals has not run on this
  // table.
  EXPECT_EQ(LabelsOf(t, 2),
            (std::vector<std::string>{"Обл. за ДОО с 8.38 %", "Корекции",
                                      "Общо обл. за ДОО с 8.38 %", "Вноска за ДОО 8.38 %",
                                      "Всичко облагаеми за ДОО", "Вноска за ДОО"}));
  EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(t.FindRow(12, kRecapFundBasesTotal))),
            "Всичко облагаеми за ЗО");

  // Fund 10 still there: no relabelling.
  RecapTable u = FundTables();
  u.AddFundBase(2, 8380, 100, 1);
  u.AddFundBase(10, 1000, 100, 1);
  u.DropEmptyFundSections();
  EXPECT_EQ(cp1251::ToUtf8(u.RowLabel(u.FindRow(2, kRecapFundBasesTotal))),
            "Всичко облагаеми за ФП");

  // Fund 2 empty as well: nothing of it remains to relabel.
  RecapTable v = FundTables();
  v.AddFundBase(12, 4800, 100, 1);
  v.DropEmptyFundSections();
  EXPECT_EQ(v.FindRow(2, kRecapFundBasesTotal), -1);
}

TEST(RecapFundTables, JointHealthBasesOfLinkedRecords) {
  // The order in which the bases give way against 1100.00.
  struct Case {
    const char* name;
    std::array<int, 6> before;  // first 12, 13, 14, second 12, 13, 14
    std::array<int, 6> after;
  };
  // In the first case the bases add up to 120000, and second 14 gives the 10000 too many. In the
  // second, 30000 must go: 20000 from second 14, then 10000 from first 14. The third takes the
  // same 30000 from the thirteens.
  const std::vector<Case> cases = {
      {"second 14 first", {40000, 0, 10000, 50000, 0, 20000}, {40000, 0, 10000, 50000, 0, 10000}},
      {"then first 14", {50000, 0, 10000, 60000, 0, 20000}, {50000, 0, 0, 60000, 0, 0}},
      {"then the thirteens", {50000, 20000, 0, 50000, 20000, 0}, {50000, 10000, 0, 50000, 0, 0}},
      {"second 12 spent: first 12 is the maximum",
       {120000, 0, 0, 30000, 0, 0},
       {110000, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<FundBaseItem, 3> first = {FundBaseItem{12, 3, 25, 1, c.before[0]},
                                         FundBaseItem{13, 3, 25, 1, c.before[1]},
                                         FundBaseItem{14, 3, 25, 1, c.before[2]}};
    std::array<FundBaseItem, 3> second = {FundBaseItem{12, 3, 25, 1, c.before[3]},
                                          FundBaseItem{13, 3, 25, 1, c.before[4]},
                                          FundBaseItem{14, 3, 25, 1, c.before[5]}};
    CapJointFundBases(first, second, 110000);
    EXPECT_EQ((std::array<int, 6>{first[0].base, first[1].base, first[2].base, second[0].base,
                                  second[1].base, second[2].base}),
              c.after);
  }
}

TEST(RecapColumns, EmptyGroupColumnsAreDropped) {
  RecapTable t;
  t.BeginRecapRows(kRecapRowHeaderSize + 4 * 8);
  t.AppendRecapRow(kRecapAmounts, 1, 0, 10000, "a");
  t.AddToRecapRow(0, 5, 3);
  ASSERT_EQ(t.Stride(), kRecapRowHeaderSize + 32);
  // Slots 1 and 2 are 0 in the only row, but dropping goes by the column list, which a table built
  // by hand does not have.
  t.DropEmptyRecapColumns();  // no columns: nothing to drop
  EXPECT_EQ(t.Stride(), kRecapRowHeaderSize + 32);
}

TEST(RecapExport, CellsOfTheRows) {
  RecapTable t;
  t.BeginRecapRows(kRecapRowHeaderSize + 2 * 8);
  t.AppendRecapRow(kRecapTitle, 0, 0, 0, "Title\tone");
  t.AppendRecapRow(kRecapTableStart, 0, 0, 0);
  t.AppendRecapRow(kRecapAmounts, 1, 0, 1, "a\r\nb");
  t.SetAmount(2, 0, -0.004);
  t.SetAmount(2, 1, -0.01);
  t.AppendRecapRow(kRecapRule, 1, 0, 0);
  t.AppendRecapRow(kRecapAmounts, 1, 0, 2, "c");
  t.SetAmount(4, 0, 1234.5);
  t.SetAmount(4, 1, 1234.5);
  t.AppendRecapRow(kRecapTableEnd, 1, 0, 0);
  // Tabs and line breaks inside a label become spaces, one per character. An amount that rounds to
  // zero leaves its cell empty, the table start and the rule give no line, and the table end gives
  // a blank one.
  EXPECT_EQ(t.RecapExportText(), "Title one\r\na  b\t\t-0.01\r\nc\t1234.50\t1234.50\r\n\r\n");

  ScopedDataFolder dir;
  const auto path = dir.path() / "Export.txt";
  EXPECT_TRUE(t.ExportRecapText(path));
  EXPECT_EQ(ReadFileText(path), t.RecapExportText());
  // A file that cannot be made is reported and leaves nothing behind.
  EXPECT_FALSE(t.ExportRecapText(dir.path() / "missing" / "Export.txt"));
  EXPECT_FALSE(RecapTable().ExportRecapText(path));
}

}  // namespace

namespace {

TEST(RecapRows, TitleCurrencyAndFreeing) {
  RecapTable t;
  t.BeginRecapRows(kRecapRowHeaderSize + 2 * 8);
  t.AppendRecapRow(kRecapTitle, 0, 0, 0, "old");
  t.AppendRecapRow(kRecapAmounts, 1, 0, 10000, "a");
  t.SetAmount(1, 0, 195.58);
  t.SetAmount(1, 1, -10);
  const std::vector<std::tuple<int, int, bool, bool, const char*>> titles = {
      {3, 2025, false, false, "Рекапитулация за Март 2025 г. (BGN)"},
      {12, 2025, true, true, "Рекапитулация за Декември 2025 г., коригирани фишове (EUR)"},
  };
  for (const auto& [month, year, corrected, euro, title] : titles) {
    t.SetRecapTitle(month, year, corrected, euro);
    EXPECT_EQ(cp1251::ToUtf8(t.RowLabel(0)), title);
  }
  // Each amount is rounded after conversion at 1.95583: 195.58 becomes 100.00 and -10 becomes
  // -5.11. Going back, 100.00 gives 195.583, hence 195.58.
  t.ConvertRecapCurrency(true);
  EXPECT_DOUBLE_EQ(t.Amount(1, 0), 100.00);
  EXPECT_DOUBLE_EQ(t.Amount(1, 1), -5.11);
  t.ConvertRecapCurrency(false);
  EXPECT_DOUBLE_EQ(t.Amount(1, 0), 195.58);
  t.FreeRecapRows();
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_EQ(t.Stride(), 0u);
  EXPECT_TRUE(t.Columns().empty());
  EXPECT_TRUE(t.FundSections().empty());
  // The stride is gone with the rows, so BeginRecapRows is needed before the table can be filled
  // again.
  EXPECT_FALSE(t.AppendRecapRow(kRecapTitle, 0, 0, 0));
  EXPECT_FALSE(t.WriteRecapArchive(3, 3, 2025));
}

}  // namespace
