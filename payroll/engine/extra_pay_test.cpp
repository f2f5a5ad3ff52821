#include "payroll/engine/extra_pay.h"

#include <gtest/gtest.h>

#include "shared/records/codec.h"
#include "testsupport/data_folder.h"
#include "testsupport/temp_dir.h"

namespace {

std::vector<std::uint8_t> Rows(std::initializer_list<ExtraPayMonth> rows) {
  std::vector<std::uint8_t> bytes;
  for (const auto& r : rows) {
    std::uint8_t b[kExtraPayRowSize];
    b[0] = r.month;
    WriteU16(b + 1, r.year);
    WriteU32(b + 3, r.paidMask);
    WriteU32(b + 7, r.advanceMask);
    bytes.insert(bytes.end(), b, b + kExtraPayRowSize);
  }
  return bytes;
}

class ExtraPayTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeExtraPayRows(); }
  void TearDown() override { FreeExtraPayRows(); }

  void WriteConfig(const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(WriteWholeFile(dir / "ExtraPay.cfg", std::span<const std::uint8_t>(bytes)));
  }

  ScopedDataFolder dir;
};

TEST_F(ExtraPayTest, LoadKeepsValidRowsSortedFirstOfAMonthWins) {
  WriteConfig(Rows({{12, 2024, 8, 8},
                    {3, 2024, 1, 0},
                    {12, 2024, 2, 0},
                    {13, 2024, 1, 0},
                    {5, 2024, 0, 0},
                    {4, 2024, 0, 4}}));
  LoadExtraPayRows();
  const auto rows = GetExtraPayRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (ExtraPayMonth{3, 2024, 1, 0}));
  EXPECT_EQ(rows[1], (ExtraPayMonth{4, 2024, 0, 4}));
  EXPECT_EQ(rows[2], (ExtraPayMonth{12, 2024, 8, 8}));
}

TEST_F(ExtraPayTest, AFileOfTheWrongSizeOrNoneGivesNoRows) {
  auto bytes = Rows({{3, 2024, 1, 0}, {4, 2024, 1, 0}});
  bytes.push_back(0);  // 23 bytes
  WriteConfig(bytes);
  LoadExtraPayRows();
  EXPECT_TRUE(GetExtraPayRows().empty());

  std::filesystem::remove(dir / "ExtraPay.cfg");
  LoadExtraPayRows();
  EXPECT_TRUE(GetExtraPayRows().empty());
}

TEST_F(ExtraPayTest, MonthWithoutARowReadsAsNothingPaid) {
  WriteConfig(Rows({{12, 2024, 8, 8}}));
  LoadExtraPayRows();
  ExtraPayMonth row;
  EXPECT_TRUE(GetExtraPayMonth(12, 2024, row));
  EXPECT_EQ(row.paidMask, 8u);
  EXPECT_FALSE(GetExtraPayMonth(3, 2025, row));
  EXPECT_EQ(row, (ExtraPayMonth{3, 2025, 0, 0}));
}

TEST_F(ExtraPayTest, SetRowsReportsWhetherTheyChanged) {
  WriteConfig(Rows({{3, 2024, 1, 0}, {12, 2024, 8, 8}}));
  LoadExtraPayRows();

  // The same rows in the same order: nothing written.
  const std::vector<ExtraPayMonth> same = {{3, 2024, 1, 0}, {12, 2024, 8, 8}};
  bool saved = false;
  EXPECT_FALSE(SetExtraPayRows(same, &saved));
  EXPECT_TRUE(saved);
  std::filesystem::remove(dir / "ExtraPay.cfg");
  EXPECT_FALSE(SetExtraPayRows(same));
  EXPECT_FALSE(std::filesystem::exists(dir / "ExtraPay.cfg"));

  // The same rows in another order: rewritten sorted.
  const std::vector<ExtraPayMonth> swapped = {{12, 2024, 8, 8}, {3, 2024, 1, 0}};
  EXPECT_TRUE(SetExtraPayRows(swapped, &saved));
  EXPECT_TRUE(saved);
  EXPECT_EQ(ReadFileBytes(dir / "ExtraPay.cfg"), Rows({{3, 2024, 1, 0}, {12, 2024, 8, 8}}));

  // Empty masks and repeated months are kept as given; an empty list writes an
  // empty file.
  const std::vector<ExtraPayMonth> odd = {{5, 2025, 0, 0}, {5, 2025, 1, 1}};
  EXPECT_TRUE(SetExtraPayRows(odd));
  EXPECT_EQ(GetExtraPayRows().size(), 2u);
  EXPECT_TRUE(SetExtraPayRows({}));
  EXPECT_TRUE(std::filesystem::exists(dir / "ExtraPay.cfg"));
  EXPECT_EQ(std::filesystem::file_size(dir / "ExtraPay.cfg"), 0u);
  EXPECT_FALSE(SetExtraPayRows({}));
}

TEST_F(ExtraPayTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
  WriteConfig(Rows({{3, 2024, 1, 0}}));
  LoadExtraPayRows();
  // A folder in place of the file cannot be replaced.
  std::filesystem::remove(dir / "ExtraPay.cfg");
  std::filesystem::create_directory(dir / "ExtraPay.cfg");
  std::filesystem::create_directory(dir / "ExtraPay.cfg" / "keep");
  bool saved = true;
  EXPECT_TRUE(SetExtraPayRows(std::vector<ExtraPayMonth>{{4, 2024, 1, 0}}, &saved));
  EXPECT_FALSE(saved);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ExtraPay.cfg" / "keep"));
}

TEST(ExtraPayMonths, CompareByYearThenMonth) {
  EXPECT_EQ(CompareExtraPayMonths({12, 2024}, {1, 2025}), -1);
  EXPECT_EQ(CompareExtraPayMonths({2, 2025}, {1, 2025}), 1);
  EXPECT_EQ(CompareExtraPayMonths({2, 2025, 1, 0}, {2, 2025, 0, 1}), 0);
}

}  // namespace
