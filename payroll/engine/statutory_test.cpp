#include "payroll/engine/statutory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

struct MinSalRow {
  std::string date;
  std::string wage, selfInsured, maxInsurable, child, night;
  bool deleted = false;
};

class StatutoryTest : public ::testing::Test {
 protected:
  void Load(const std::vector<MinSalRow>& rows) {
    RecordFileBuilder b;
    std::uint32_t id = 1;
    for (const MinSalRow& r : rows) {
      TestRecord rec(id++);
      rec.Text(1, r.date)
          .Text(2, r.wage)
          .Text(3, r.selfInsured)
          .Text(4, r.maxInsurable)
          .Text(5, r.child);
      if (!r.night.empty()) rec.Text(6, r.night);
      rec.Deleted(r.deleted);
      b.Add(rec);
    }
    b.WriteTo(dir / "MinSal.dat");
    ASSERT_TRUE(RegisterTable(kTableMinSal, "./MinSal.dat"));
    LoadMinSalTable();
  }

  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

}  // namespace

TEST_F(StatutoryTest, TheRowOfAMonthIsTheLastDatedOnOrBeforeItsFirst) {
  Load({
      {"01.07.2024", "933.00", "933.00", "3750.00", "450.00", "0.15"},
      {"01.01.2024", "933.00", "933.00", "3750.00", "375.00", "0.15"},
      {"01.01.2025", "1077.00", "1077.00", "4130.00", "450.00", ""},
  });
  struct Case {
    int month, year;
    double wage, child;
  };
  const Case cases[] = {
      {6, 2024, 933.00, 375.00},
      {7, 2024, 933.00, 450.00},
      {12, 2023, 0, 0},
      {3, 2025, 1077.00, 450.00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetMinimumWage(c.month, c.year), c.wage) << c.month << "." << c.year;
    EXPECT_EQ(GetChildUnder2Amount(c.month, c.year), c.child) << c.month << "." << c.year;
  }
  EXPECT_EQ(GetMinSelfInsuredIncome(12, 2023), 0);
  EXPECT_EQ(GetMaxInsurableIncome(12, 2023), 0);
  EXPECT_EQ(GetMaxInsurableIncome(2, 2025), 4130.00);
  EXPECT_EQ(GetMinSelfInsuredIncome(8, 2024), 933.00);
  const auto rows = GetStatutoryRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].month, 1);
  EXPECT_EQ(rows[0].year, 2024);
  EXPECT_EQ(rows[1].month, 7);
}

TEST_F(StatutoryTest, OfTwoRowsOfOneDateTheLaterInTheTableWins) {
  Load({
      {"01.01.2025", "1000.00", "", "", "", ""},
      {"01.01.2025", "1077.00", "", "", "", ""},
      {"15.01.2025", "1200.00", "", "", "", ""},  // after the 1st: not yet valid in 01.2025
  });
  EXPECT_EQ(GetMinimumWage(1, 2025), 1077.00);
  EXPECT_EQ(GetMinimumWage(2, 2025), 1200.00);
}

TEST_F(StatutoryTest, UnusableRecordsAreSkipped) {
  Load({
      {"1.1.2024", "933.00", "", "", "", ""},          // not 10 characters
      {"01.01.2024", "0", "", "", "", ""},             // no minimum wage
      {"01.01.2024", "800.00", "", "", "", "", true},  // deleted
      {"01.02.2024", "933.00", "", "", "", ""},
  });
  EXPECT_EQ(GetStatutoryRows().size(), 1u);
  EXPECT_EQ(GetMinimumWage(1, 2024), 0);
  EXPECT_EQ(GetMinimumWage(2, 2024), 933.00);
}

TEST_F(StatutoryTest, NightWorkRateFallsBackToTheConfiguredRate) {
  Load({
      {"01.01.2024", "933.00", "", "", "", "0.15"},
      {"01.01.2025", "1077.00", "", "", "", ""},
  });
  SetCalcOptions(0, 0, 25);
  EXPECT_EQ(GetNightWorkRate(6, 2024), 0.15);
  EXPECT_EQ(GetNightWorkRate(6, 2025), 0.25);
  EXPECT_EQ(GetNightWorkRate(6, 2023), 0.25);
}

TEST_F(StatutoryTest, NoTableMeansZeros) {
  LoadMinSalTable();
  EXPECT_TRUE(GetStatutoryRows().empty());
  EXPECT_EQ(GetMinimumWage(1, 2025), 0);
  FreeMinSalTable();
  EXPECT_EQ(GetMaxInsurableIncome(1, 2025), 0);
}

TEST_F(StatutoryTest, AMonthInEuroGetsTheAmountsOfALevaRowInEuro) {
  Load({
      {"01.01.2025", "1077.00", "1077.00", "4130.00", "900.00", "0.15"},
  });
  // Every amount at the changeover rate, to the nearest cent.
  EXPECT_EQ(GetMinimumWage(1, 2026), 550.66);
  EXPECT_EQ(GetMinSelfInsuredIncome(3, 2026), 550.66);
  EXPECT_EQ(GetMaxInsurableIncome(1, 2026), 2111.64);
  EXPECT_EQ(GetChildUnder2Amount(7, 2027), 460.16);
  EXPECT_EQ(GetNightWorkRate(1, 2026), 0.08);
  // The months in leva keep the row as it is.
  EXPECT_EQ(GetMinimumWage(12, 2025), 1077.00);
  EXPECT_EQ(GetStatutoryRows()[0].minimumWage, 1077.00);
}

TEST_F(StatutoryTest, ARowInEuroIsUsedAsItIs) {
  Load({
      {"01.01.2025", "1077.00", "", "4130.00", "", ""},
      {"01.03.2026", "620.20", "", "2111.64", "", ""},
  });
  struct Case {
    int month, year;
    double wage;
  } cases[] = {{12, 2025, 1077.00}, {2, 2026, 550.66}, {3, 2026, 620.20}, {1, 2027, 620.20}};
  for (const Case& c : cases)
    EXPECT_EQ(GetMinimumWage(c.month, c.year), c.wage) << c.month << "." << c.year;
}

TEST_F(StatutoryTest, TheUserIsToldOnceThatTheAmountsOf2026AreMissing) {
  Load({
      {"01.01.2025", "1077.00", "1077.00", "4130.00", "", "0.15"},
  });
  // Nothing to tell for a month in leva.
  EXPECT_EQ(TakeLevaStatutoryAmountsWarning(12, 2025), "");
  const std::string text = TakeLevaStatutoryAmountsWarning(2, 2026);
  EXPECT_NE(text.find("01.01.2025"), std::string::npos);
  EXPECT_NE(text.find("1077.00"), std::string::npos);
  EXPECT_NE(text.find("550.66"), std::string::npos);
  EXPECT_NE(text.find("2111.64"), std::string::npos);
  EXPECT_NE(text.find("0.08"), std::string::npos);
  // The child amount of 0 is not listed; the warning comes once.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  EXPECT_EQ(TakeLevaStatutoryAmountsWarning(2, 2026), "");
  LoadMinSalTable();
  EXPECT_EQ(TakeLevaStatutoryAmountsWarning(3, 2026), "");
}

TEST_F(StatutoryTest, NothingIsToldWhen2026HasItsRow) {
  Load({
      {"01.01.2025", "1077.00", "", "", "", ""},
      {"01.01.2026", "620.20", "", "", "", ""},
  });
  EXPECT_EQ(TakeLevaStatutoryAmountsWarning(1, 2026), "");
  EXPECT_EQ(TakeLevaStatutoryAmountsWarning(5, 2026), "");
}
