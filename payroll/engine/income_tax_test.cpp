/*
 * Checks the bracket arithmetic, the table repairs, the reliefs and the handling of the current
 * table against worked numbers. The pure calculations run on rows held in memory, while the table
 * tests write small record files into a scratch folder, register them and read the result back
 * from disk. Tables, events and the engine month are shared by the whole process, so the fixture
 * clears them around each of its tests. Several cases sit on a rounding edge or a bracket bound on
 * purpose; changing their amounts loses what they check.
 */
#include "payroll/engine/income_tax.h"

#include <gtest/gtest.h>

#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "shared/records/table_container.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/recording_event_sink.h"

namespace {

using Rows = std::vector<TaxBracket>;

// Brackets as texts: from, to (empty = absent), fixed tax, percent.
struct TextRow {
  std::string from, to, fixedTax, percent;
  bool deleted = false;
};

// Record ids run from 1 in row order. An empty upper bound leaves field 2 out altogether, which is
// how an open bracket is stored.
void WriteTaxFile(const std::filesystem::path& path, const std::vector<TextRow>& rows) {
  RecordFileBuilder b;
  std::uint32_t id = 1;
  for (const TextRow& r : rows) {
    TestRecord rec(id++);
    rec.Text(1, r.from);
    if (!r.to.empty()) rec.Text(2, r.to);
    rec.Text(3, r.fixedTax).Text(4, r.percent).Deleted(r.deleted);
    b.Add(rec);
  }
  b.WriteTo(path);
}

// The rows of a table file as they are on disk now.
Rows ReadTaxFile(const std::filesystem::path& path) {
  TableDataContainer table;
  EXPECT_TRUE(table.Open(path));
  Rows rows;
  ReadTaxTableRows(rows, table);
  return rows;
}

// Already in the form NormaliseTaxTable leaves: starts at 0, each lower bound 0.01 above the
// previous upper bound, last row open. Tax at 1000 is 50, which is the fixed tax of the third row.
const Rows kThreeBrackets = {{0, 500, 0, 0}, {500.01, 1000, 0, 10}, {1000.01, 0, 50, 20}};
const Rows kFlatTen = {{0, 0, 0, 10}};

class IncomeTaxTest : public ::testing::Test {
 protected:
  // Tables left registered by an earlier test would otherwise be found under the same id.
  void SetUp() override { CloseAllTables(); }
  void TearDown() override {
    FreeCurrentTaxTable();
    CloseAllTables();
    FreeTableEvents();
    // The engine month outlives a test and decides the currency when a date is not valid.
    SetEngineMonth(0, 0);
  }

  // TaxTbl1.dat with the rows, registered and loaded as the current table.
  void UseCurrentTable(const std::vector<TextRow>& rows) {
    WriteTaxFile(dir / "TaxTbl1.dat", rows);
    // A failed ASSERT leaves this helper alone, not the calling test, which then goes on without a
    // current table.
    ASSERT_TRUE(RegisterTable(kTableTaxMonthly, "./TaxTbl1.dat"));
    LoadCurrentTaxTable();
  }

  ScopedDataFolder dir;
};

}  // namespace

// In the three brackets 800 gives (800 - 500) * 10 % = 30. At 1000.01 the third row starts: 0.01 *
// 20 % + 50 = 50.002. 1000.004 is still 1000.00 in whole stotinki, so the second row applies:
// 500.004 * 10 % = 50.0004.
TEST(ProgressiveTax, WorkedExamples) {
  EXPECT_EQ(ProgressiveTax(1000, kFlatTen), 100);
  const std::pair<double, double> cases[] = {
      {400, 0},
      {800, 30},
      {1500, 150},
      {500, 0},
      {1000, 50},
      {1000.01, 50.002},
      {0, 0},
      {-10, 0},
      // Between two printed bounds: the lower bracket, by whole stotinki.
      {500.005, 0},
      {500.004, 0},
      {1000.004, 50.0004},
  };
  for (const auto& [amount, tax] : cases)
    EXPECT_NEAR(ProgressiveTax(amount, kThreeBrackets), tax, 1e-9) << amount;
  // No rows means no tax, not an access to a first row.
  EXPECT_EQ(ProgressiveTax(800, {}), 0);
}

TEST(ProgressiveTax, AboveEveryClosedBracketTheLastRowApplies) {
  // The last row is closed at 2000 here, so 2500 fits no bracket and is still taxed by that row:
  // 1500 * 20 % + 50 = 350.
  const Rows closed = {{0, 500, 0, 0}, {500.01, 1000, 0, 10}, {1000.01, 2000, 50, 20}};
  EXPECT_NEAR(ProgressiveTax(2500, closed), (2500 - 1000) * 0.2 + 50, 1e-9);
}

// The cases take one repair at a time: outer bounds, a row of equal bounds, a gap of more than
// 0.01, a sound table, a single row and no rows. The sound and the empty table must report no
// change, since that answer decides whether the file is written.
TEST(NormaliseTaxTable, Repairs) {
  struct Case {
    Rows in;
    Rows out;
    bool changed;
  };
  const Case cases[] = {
      {{{5, 500, 0, 0}, {500.01, 3000, 0, 10}}, {{0, 500, 0, 0}, {500.01, 0, 0, 10}}, true},
      {{{0, 500, 0, 0}, {700, 700, 0, 5}, {500.01, 0, 0, 10}},
       {{0, 500, 0, 0}, {500.01, 0, 0, 10}},
       true},
      {{{0, 500, 0, 0}, {503, 0, 0, 10}}, {{0, 500, 0, 0}, {500.01, 0, 0, 10}}, true},
      {{{0, 500, 0, 0}, {500.01, 0, 0, 10}}, {{0, 500, 0, 0}, {500.01, 0, 0, 10}}, false},
      {{{3, 3, 0, 10}}, {{0, 0, 0, 10}}, true},  // one row: only its bounds
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    Rows rows = c.in;
    EXPECT_EQ(NormaliseTaxTable(rows), c.changed);
    EXPECT_EQ(rows, c.out);
  }
}

TEST(TaxRowToRecord, TwoDecimalsAndNoOpenUpperBound) {
  RecordBuffer record{};
  TaxRowToRecord({500.01, 1000, 0, 10}, record);
  EXPECT_EQ(GetFieldText(record, 1), "500.01");
  EXPECT_EQ(GetFieldText(record, 2), "1000.00");
  EXPECT_EQ(GetFieldText(record, 3), "0.00");
  EXPECT_EQ(GetFieldText(record, 4), "10.00");
  // The same buffer is used again, so the 1000.00 written before must be gone and not just left
  // unwritten.
  TaxRowToRecord({1000.01, 0, 50, 20}, record);
  std::array<std::uint8_t, 16> out{};
  EXPECT_EQ(GetField(record, 2, out), 0u);
}

TEST(Reliefs, ReducedCapacityAndChildren) {
  EXPECT_EQ(GetReducedCapacityRelief(12, 2025), 660.00);
  EXPECT_EQ(GetReducedCapacityRelief(1, 2026), 337.45);
  EXPECT_EQ(GetAnnualReducedCapacityRelief(2025), 7920.00);
  EXPECT_EQ(GetAnnualReducedCapacityRelief(2026), 4049.40);

  // Seven children get the same as three, while disabled children are counted one by one: three
  // give 3000.
  const std::tuple<int, bool, bool, double> amounts[] = {
      {1, false, false, 500},      {2, false, false, 1000},  {3, false, false, 1500},
      {7, false, false, 1500},     {1, false, true, 255.65}, {2, false, true, 511.29},
      {4, false, true, 766.94},    {1, true, false, 1000},   {3, true, false, 3000},
      {2, true, true, 511.29 * 2}, {0, false, false, 0},
  };
  for (const auto& [count, disabled, euro, want] : amounts) {
    EXPECT_EQ(ChildReliefAmount(count, disabled, euro), want) << count << disabled << euro;
  }
  EXPECT_EQ(GetChildReliefForMonth(21, false, 5, 2025), 0);
  EXPECT_EQ(GetChildReliefForMonth(0, true, 5, 2025), 0);
  // Month 13 forms no valid date, so the currency comes from the engine month set here, a euro
  // month, although the year passed is 2025. This test has no fixture and sets the month back
  // itself.
  SetEngineMonth(2, 2026);
  EXPECT_EQ(GetChildReliefForMonth(1, false, 13, 2025), 255.65) << "the engine month's currency";
  SetEngineMonth(0, 0);

  const std::tuple<std::string, std::string, int, int, double> children[] = {
      {"2", "1", 5, 2025, 2000}, {"2", "1", 5, 2026, 511.29 + 511.29}, {"25", "1", 5, 2025, 1000},
      {"", "", 5, 2025, 0},      {"1 дете"_cp, "x", 5, 2025, 500},
  };
  // The 25 is out of range and drops out alone, leaving 1000 for the disabled child. Text after a
  // number is ignored, and text without a number counts as 0.
  for (const auto& [n, disabled, month, year, want] : children) {
    TestRecord salData(4);
    salData.Text(14719, n).Text(14723, disabled);
    EXPECT_EQ(CalcChildTaxRelief(salData.Image(), month, year), want)
        << n << "/" << disabled << " " << year;
  }
}

TEST(Reliefs, ReducedWorkingCapacityAndFlatTax) {
  // The last entry is a Latin D, which must not pass for the Cyrillic letter; the empty one leaves
  // the field out of the record.
  const std::pair<std::string, bool> staff[] = {
      {"Да"_cp, true}, {"да"_cp, true}, {"Д"_cp, true}, {"Не"_cp, false}, {"", false}, {"D", false},
  };
  for (const auto& [text, want] : staff) {
    TestRecord r(1);
    if (!text.empty()) r.Text(330, text);
    EXPECT_EQ(HasReducedWorkingCapacity(r.Image()), want) << text;
  }
  EXPECT_EQ(GetFlatTaxOnExcess(1000, 400), 60);
  EXPECT_EQ(GetFlatTaxOnExcess(400, 400.005), 0);
  // 0.05 * 10 % is half a stotinka and rounds up.
  EXPECT_EQ(GetFlatTaxOnExcess(100.05, 100), 0.01);
}

// In 2025 the base 1000 leaves 340 and a tax of 34.00. A base of 660.004 leaves 0.004, which
// rounds to nothing, and 600 lies below the relief. Without the relief 1234.565 gives 123.4565,
// rounded to 123.46.
TEST_F(IncomeTaxTest, MonthlyTaxWithTheReducedCapacityRelief) {
  UseCurrentTable({{"0", "", "0", "10"}});
  const std::tuple<double, bool, int, int, double> cases[] = {
      {1000, true, 3, 2025, 34.00},   {1000, true, 3, 2026, 66.26},  // 66.255 rounded half away
      {1000, false, 3, 2026, 100.00}, {600, true, 3, 2025, 0},
      {660.004, true, 3, 2025, 0},    {1234.565, false, 3, 2025, 123.46},
  };
  for (const auto& [base, reduced, month, year, want] : cases) {
    EXPECT_EQ(CalcMonthlyTax(base, reduced, month, year), want)
        << base << " " << reduced << " " << year;
  }
}

TEST_F(IncomeTaxTest, MonthlyReliefBefore2008IsTwiceTheFirstUpperBound) {
  UseCurrentTable({{"0", "200", "0", "0"}, {"200.01", "", "0", "10"}});
  EXPECT_EQ(CalcMonthlyTax(1000, true, 3, 2007), 40.00);  // 1000 - 400 = 600: (600 - 200) * 10 %
  // Without the relief the first 200 are still free: (1000 - 200) * 10 % = 80.
  EXPECT_EQ(CalcMonthlyTax(1000, false, 3, 2007), 80.00);
}

TEST_F(IncomeTaxTest, AnnualReliefIsTwelveTimesTheMonthlyReliefOfTheYear) {
  EXPECT_EQ(CalcAnnualTax(20000, true, kFlatTen, 2025), 1208.00);  // (20000 - 7920) * 10 %
  EXPECT_EQ(CalcAnnualTax(20000, true, kFlatTen, 2026), 1595.06);  // (20000 - 4049.40) * 10 %
  EXPECT_EQ(CalcAnnualTax(20000, false, kFlatTen, 2026), 2000.00);
  // An income below the relief of 7920 gives 0 and not a negative tax.
  EXPECT_EQ(CalcAnnualTax(5000, true, kFlatTen, 2025), 0);
  EXPECT_EQ(CalcAnnualTax(20000, false, {}, 2025), 0);
  const Rows oldTable = {{0, 1000, 0, 0}, {1000.01, 0, 0, 10}};
  EXPECT_EQ(CalcAnnualTax(20000, true, oldTable, 2007),
            1700.00);  // 20000 - 2000 = 18000: 17000 * 10 %
}

// No table and an empty table are different states that both give 0. Loading without a registered
// table stores an empty vector, so a table counts as present. The call with the relief set also
// checks that no first row is read from it.
TEST_F(IncomeTaxTest, NoCurrentTableTaxesNothing) {
  EXPECT_FALSE(HasCurrentTaxTable());
  EXPECT_EQ(CalcMonthlyTax(1000, false, 3, 2025), 0);
  LoadCurrentTaxTable();  // table 10110 not registered: an empty table
  EXPECT_TRUE(HasCurrentTaxTable());
  EXPECT_TRUE(GetCurrentTaxRows().empty());
  EXPECT_EQ(CalcMonthlyTax(1000, true, 3, 2025), 0);
}

TEST_F(IncomeTaxTest, ARepairedTableIsWrittenBackWithoutItsDeletedRecords) {
  // Must exist before the load, as the events are sent while the table is written back.
  RecordingEventSink sink;
  UseCurrentTable({
      {"5", "500", "0", "0"},
      {"600", "600", "0", "3", true},  // deleted: removed from the file
      {"700", "700", "0", "5"},        // lower equals upper: goes
      {"503", "1000.004", "0", "10"},
      {"1000.01", "3000", "50", "20"},
  });
  // The deleted record goes first and 1000.004 is rounded to 1000. Then 5 becomes 0, the 700 row
  // is dropped, 503 becomes 500.01 to follow 500, and the last bound 3000 is opened.
  const Rows want = {{0, 500, 0, 0}, {500.01, 1000, 0, 10}, {1000.01, 0, 50, 20}};
  EXPECT_EQ(GetCurrentTaxRows(), want);
  EXPECT_EQ(ReadTaxFile(dir / "TaxTbl1.dat"), want);
  EXPECT_EQ(TableRecordCount(kTableTaxMonthly), 3);
  int added = 0;
  for (const TableEvent& e : sink.Take())
    added += e.code == kEventRecordAdded && e.tableId == kTableTaxMonthly;
  // One event for each row written, not for each of the five records the file began with.
  EXPECT_EQ(added, 3);

  // A sound table is not written again.
  const auto before = std::filesystem::last_write_time(dir / "TaxTbl1.dat");
  Rows rows;
  // False here means that nothing had to be written, not that the load failed.
  EXPECT_FALSE(LoadTaxTableRows(rows, kTableTaxMonthly));
  EXPECT_EQ(rows, want);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "TaxTbl1.dat"), before);
}

// The removal of the deleted record fails on a protected table, so the walk has to step past it or
// it would never end. The first bound 5 still needs mending, which makes the load try a write that
// is refused.
TEST_F(IncomeTaxTest, ADeletedRecordOfAProtectedTableDoesNotStopTheLoad) {
  WriteTaxFile(dir / "TaxTbl1.dat",
               {{"5", "500", "0", "0"}, {"1", "1", "0", "0", true}, {"500.01", "", "0", "10"}});
  // A cut-short file loads protected: nothing may be written over it.
  {
    std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "TaxTbl1.dat");
    bytes.push_back(0);
    EXPECT_TRUE(WriteWholeFile(dir / "TaxTbl1.dat", std::span<const std::uint8_t>(bytes)));
  }
  ASSERT_TRUE(RegisterTable(kTableTaxMonthly, "./TaxTbl1.dat"));
  // Makes sure the added byte did protect the table; without that the checks below would prove
  // nothing.
  ASSERT_FALSE(GetWriteProtectedTables().empty());
  const std::vector<std::uint8_t> before = ReadFileBytes(dir / "TaxTbl1.dat");
  Rows rows;
  EXPECT_FALSE(LoadTaxTableRows(rows, kTableTaxMonthly));
  EXPECT_EQ(rows, (Rows{{0, 500, 0, 0}, {500.01, 0, 0, 10}})) << "repaired in memory";
  EXPECT_EQ(ReadFileBytes(dir / "TaxTbl1.dat"), before) << "but not written over the file";
}

// The flat rates tell the tables apart: a tax of 100 on 1000 means the current one, 200 last
// year's. The year passed to the calculation does not choose the table.
TEST_F(IncomeTaxTest, LastYearsTableIsSwappedInAndOut) {
  UseCurrentTable({{"0", "", "0", "10"}});
  WriteTaxFile(dir / "TaxTbl3.dat", {{"0", "", "0", "20"}});
  EXPECT_EQ(CalcMonthlyTax(1000, false, 3, 2025), 100);
  UsePreviousYearTaxTable();
  EXPECT_EQ(CalcMonthlyTax(1000, false, 3, 2024), 200);
  UsePreviousYearTaxTable();  // twice: the current table stays kept aside
  RestoreCurrentTaxTable();
  EXPECT_EQ(CalcMonthlyTax(1000, false, 3, 2025), 100);
  // A restore with nothing kept aside must leave the current table in place.
  RestoreCurrentTaxTable();
  EXPECT_EQ(CalcMonthlyTax(1000, false, 3, 2025), 100);

  std::filesystem::remove(dir / "TaxTbl3.dat");
  UsePreviousYearTaxTable();
  EXPECT_EQ(CalcMonthlyTax(1000, false, 3, 2024), 100) << "no file: nothing changes";
}

TEST_F(IncomeTaxTest, AnnualTablesOfThisAndLastYear) {
  Rows rows;
  // Neither file exists yet, so there is nothing to fall back on.
  EXPECT_FALSE(LoadAnnualTaxTable(rows, false));
  WriteTaxFile(dir / "TaxTbl2.dat", {{"0", "", "0", "10"}});
  EXPECT_TRUE(LoadAnnualTaxTable(rows, true)) << "no TaxTbl4.dat: TaxTbl2.dat";
  EXPECT_EQ(rows, kFlatTen);
  WriteTaxFile(dir / "TaxTbl4.dat", {{"0", "", "0", "15"}});
  EXPECT_TRUE(LoadAnnualTaxTable(rows, true));
  EXPECT_EQ(rows, (Rows{{0, 0, 0, 15}}));
  // Last year's file is now present but must not be taken when the current year is asked for.
  EXPECT_TRUE(LoadAnnualTaxTable(rows, false));
  EXPECT_EQ(rows, kFlatTen);
}
