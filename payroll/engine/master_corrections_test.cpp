/*
 * Runs the master corrections code against real files in a scoped data folder and checks what it
 * leaves on disk and in memory. Small builders make entries and lay them out as file bytes; a test
 * writes these, calls a load, save or start-up check, then parses the file or the array back and
 * compares whole entries. The tests of one fixture share the folder path, one array of 158-byte
 * items and a list of messages caught from the sink. The file must be in place before the call,
 * since the functions under test take no path.
 */
#include "payroll/engine/master_corrections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/codec.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_payroll_files.h"
#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both records get the same month, but the amount goes into different fields: 100 gives a payslip
// wage fund of 100 and a collected income tax of 10. Records stored in each other's place would
// therefore not compare equal.
PayrollMasterCorrection Entry(std::uint32_t id, int month, int year, std::int32_t wageFund = 100) {
  PayrollMasterCorrection e;
  e.recordId = id;
  e.payslip.month = std::uint8_t(month);
  e.payslip.year = std::uint16_t(year);
  e.payslip.wageFund = wageFund;
  e.collected.month = std::uint8_t(month);
  e.collected.year = std::uint16_t(year);
  e.collected.incomeTax = wageFund / 10;
  return e;
}

// Lays the entries out in the order given, without sorting. The binary search needs ascending
// RecordIds, so a caller wanting a valid file lists them that way; the out-of-order case below
// relies on nothing being put right here.
Bytes PayrollFile(const std::vector<PayrollMasterCorrection>& entries) {
  Bytes bytes(entries.size() * kPayrollMasterCorrectionSize);
  for (std::size_t i = 0; i < entries.size(); ++i)
    StorePayrollMasterCorrection(
        entries[i], SpanAt<kPayrollMasterCorrectionSize>(bytes, i * kPayrollMasterCorrectionSize));
  return bytes;
}

// Bytes after the last whole entry are passed over in silence, so a test that cares about the
// exact length also compares the raw bytes or the size.
std::vector<PayrollMasterCorrection> ReadPayrollFile(const std::filesystem::path& path) {
  const Bytes bytes = ReadFileBytes(path);
  std::vector<PayrollMasterCorrection> out;
  for (std::size_t at = 0; at + kPayrollMasterCorrectionSize <= bytes.size();
       at += kPayrollMasterCorrectionSize)
    out.push_back(ParsePayrollMasterCorrection(SpanAt<kPayrollMasterCorrectionSize>(bytes, at)));
  return out;
}

std::vector<PayrollMasterCorrection> Items(const StructuredArray& array) {
  std::vector<PayrollMasterCorrection> out;
  for (int i = 0; i < array.Count(); ++i)
    out.push_back(ParsePayrollMasterCorrection(array.ItemBytes<kPayrollMasterCorrectionSize>(i)));
  return out;
}

// An empty list leaves the array empty, which is how a test asks a save to remove an employee's
// entries.
void Fill(StructuredArray& array, const std::vector<PayrollMasterCorrection>& entries) {
  array.Clear();
  std::array<std::uint8_t, kPayrollMasterCorrectionSize> bytes{};
  for (const auto& e : entries) {
    StorePayrollMasterCorrection(e, bytes);
    EXPECT_TRUE(array.Add(bytes.data()));
  }
}

std::vector<std::uint32_t> Ids(const std::vector<PayrollMasterCorrection>& entries) {
  std::vector<std::uint32_t> ids;
  for (const auto& e : entries) ids.push_back(e.recordId);
  return ids;
}

class MasterCorrectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is global and captures this fixture, so it must be taken off again in TearDown
    // before the message list is destroyed.
    SetMasterCorrectionsMessageSink([this](const std::string& m) { messages.push_back(m); });
  }
  void TearDown() override { SetMasterCorrectionsMessageSink(nullptr); }

  std::filesystem::path PayrollPath() const { return dir / "PayrollMasterCorrections.bin"; }
  void WritePayroll(const Bytes& bytes) {
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(WriteWholeFile(PayrollPath(), std::span<const std::uint8_t>(bytes)));
  }

  ScopedDataFolder dir;
  std::vector<std::string> messages;
  // Loads clear and refill this array, so expected entries are kept elsewhere before a load
  // overwrites what was saved from it.
  StructuredArray array{nullptr, nullptr, kPayrollMasterCorrectionSize};
};

// The file is in RecordId order, as the search needs, but employee 7's months are mixed. The load
// has to sort them by year before month: 11/2023 comes ahead of 2/2024 although 11 is the larger
// month.
TEST_F(MasterCorrectionsTest, LoadFindsEveryEntryOfTheEmployeeSortedByMonth) {
  WritePayroll(
      PayrollFile({Entry(3, 1, 2024), Entry(7, 5, 2024), Entry(7, 2, 2024), Entry(7, 11, 2023),
                   Entry(7, 3, 2024), Entry(9, 1, 2024), Entry(12, 1, 2024)}));
  ASSERT_EQ(LoadPayrollMasterCorrections(7, array), 4);
  const auto items = Items(array);
  std::vector<std::pair<int, int>> months;
  for (const auto& e : items) months.emplace_back(e.payslip.month, e.payslip.year);
  EXPECT_EQ(months,
            (std::vector<std::pair<int, int>>{{11, 2023}, {2, 2024}, {3, 2024}, {5, 2024}}));
  // Comparing the whole entry shows that both records and their amounts moved together in the
  // sort.
  EXPECT_EQ(items[0], Entry(7, 11, 2023));

  // Every employee is found, the first and the last too; others are not.
  for (std::uint32_t id : {3u, 9u, 12u})
    EXPECT_EQ(LoadPayrollMasterCorrections(id, array), 1) << id;
  // Covers zero, an id below the first entry, ids in the gaps between entries and one past the
  // last.
  for (std::uint32_t id : {0u, 1u, 5u, 8u, 13u})
    EXPECT_EQ(LoadPayrollMasterCorrections(id, array), 0) << id;
}

TEST_F(MasterCorrectionsTest, MissingFileLoadsNothing) {
  // Starts with an entry in the array, so the count of 0 below proves that the load clears it even
  // when there is no file.
  Fill(array, {Entry(7, 1, 2024)});
  EXPECT_EQ(LoadPayrollMasterCorrections(7, array), 0);
  EXPECT_EQ(array.Count(), 0);
}

// Nine entries share RecordId 5, so a binary search can hit one in the middle of the run. The
// answer must still be the run's first offset, 0, and for employee 6 the offset 9 * 158 = 1422.
TEST_F(MasterCorrectionsTest, SearchStepsBackToTheFirstEntry) {
  std::vector<PayrollMasterCorrection> entries;
  for (int i = 0; i < 9; ++i) entries.push_back(Entry(5, i + 1, 2024));
  entries.push_back(Entry(6, 1, 2024));
  WritePayroll(PayrollFile(entries));
  std::uint64_t size = 0;
  const FileHandle file = OpenFileForReading(PayrollPath(), &size);
  EXPECT_EQ(FindFirstEntryOfRecord(file, 5, kPayrollMasterCorrectionSize, size), 0u);
  EXPECT_EQ(FindFirstEntryOfRecord(file, 6, kPayrollMasterCorrectionSize, size),
            9 * kPayrollMasterCorrectionSize);
  EXPECT_FALSE(FindFirstEntryOfRecord(file, 4, kPayrollMasterCorrectionSize, size));
  // The size passed in bounds the search: with 0 there is nothing to look at, though the open file
  // does hold entries.
  EXPECT_FALSE(FindFirstEntryOfRecord(file, 5, kPayrollMasterCorrectionSize, 0));
}

// Each case starts again from employees 3, 7, 7, 9 and saves one employee's list, which takes the
// place of that employee's old entries at the sorted position. Saving two entries for 5 gives 3,
// 5, 5, 7, 7, 9; an empty list for 7 gives 3, 9.
TEST_F(MasterCorrectionsTest, SaveReplacesOnlyTheEmployeesEntries) {
  struct Case {
    const char* name;
    std::uint32_t id;
    std::vector<PayrollMasterCorrection> entries;
    std::vector<std::uint32_t> ids;
  };
  const std::vector<Case> cases = {
      {"removes", 7, {}, {3, 9}},
      {"replaces", 7, {Entry(7, 8, 2024, 5)}, {3, 7, 9}},
      {"inserts", 5, {Entry(5, 1, 2024), Entry(5, 2, 2024)}, {3, 5, 5, 7, 7, 9}},
      {"appends", 11, {Entry(11, 1, 2024)}, {3, 7, 7, 9, 11}},
      {"first", 1, {Entry(1, 1, 2024)}, {1, 3, 7, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePayroll(
        PayrollFile({Entry(3, 1, 2024), Entry(7, 1, 2024), Entry(7, 2, 2024), Entry(9, 1, 2024)}));
    Fill(array, c.entries);
    ASSERT_TRUE(SavePayrollMasterCorrections(c.id, array));
    const auto file = ReadPayrollFile(PayrollPath());
    EXPECT_EQ(Ids(file), c.ids);
    // Loads into the array that was just saved, so the comparison is against the case's own list.
    ASSERT_EQ(LoadPayrollMasterCorrections(c.id, array), int(c.entries.size()));
    EXPECT_EQ(Items(array), c.entries);
    // Employee 9 follows or precedes the changed entries, so finding it shows the file is still
    // searchable after the save.
    ASSERT_EQ(LoadPayrollMasterCorrections(9, array), 1);
  }
}

// A missing file counts as one without entries, not as a failed read.
TEST_F(MasterCorrectionsTest, SaveCreatesAMissingFile) {
  Fill(array, {Entry(4, 1, 2024)});
  ASSERT_TRUE(SavePayrollMasterCorrections(4, array));
  EXPECT_EQ(ReadPayrollFile(PayrollPath()), (std::vector{Entry(4, 1, 2024)}));
}

TEST_F(MasterCorrectionsTest, SaveRefusesWhatWouldDamageTheFile) {
  const Bytes original = PayrollFile({Entry(3, 1, 2024), Entry(9, 1, 2024)});
  WritePayroll(original);
  Fill(array, {Entry(8, 1, 2024)});
  EXPECT_FALSE(SavePayrollMasterCorrections(7, array));  // another employee's entry
  EXPECT_FALSE(SavePayrollMasterCorrections(0, array));
  // This array is empty, so the item size alone is the reason for the refusal, not an item's
  // content.
  StructuredArray wrongSize(nullptr, nullptr, kBalanceMasterCorrectionSize);
  EXPECT_FALSE(SavePayrollMasterCorrections(8, wrongSize));
  EXPECT_EQ(ReadFileBytes(PayrollPath()), original);

  Bytes damaged = original;
  // One extra byte makes 317, no multiple of 158. The array still holds employee 8's own entry, so
  // the save below is refused for the file's size and must leave the odd byte in place.
  damaged.push_back(0);
  WritePayroll(damaged);
  EXPECT_FALSE(SavePayrollMasterCorrections(8, array));
  EXPECT_EQ(ReadFileBytes(PayrollPath()), damaged);
}

TEST_F(MasterCorrectionsTest, BalanceEntriesOfOneMonth) {
  // The bases 1 to 6 tell the entries apart where employee and month are the same. The rate 8380
  // stands for 8.380 percent.
  const auto balance = [](std::uint32_t id, int month, int year, std::int32_t base) {
    BalanceMasterCorrection e;
    e.recordId = id;
    e.month = std::uint8_t(month);
    e.year = std::uint16_t(year);
    e.funds[0] = 1;
    e.rates[0] = 8380;
    e.bases[0] = base;
    return e;
  };
  const std::vector<BalanceMasterCorrection> entries = {
      balance(2, 3, 2024, 1), balance(5, 3, 2024, 2), balance(5, 4, 2024, 3),
      balance(5, 3, 2023, 4), balance(5, 3, 2024, 5), balance(6, 3, 2024, 6)};
  Bytes bytes(entries.size() * kBalanceMasterCorrectionSize);
  for (std::size_t i = 0; i < entries.size(); ++i)
    StoreBalanceMasterCorrection(
        entries[i], SpanAt<kBalanceMasterCorrectionSize>(bytes, i * kBalanceMasterCorrectionSize));
  // Pins the byte layout: 4 for the RecordId, 1 for the month, 2 for the year, 35 fund codes and
  // 35 two-byte rates put the first base at 4 + 1 + 2 + 35 + 70 = 112.
  EXPECT_EQ(ReadU32(&bytes[kBalanceMasterCorrectionSize + 112]), 2u);  // the base at byte 112
  ASSERT_TRUE(
      WriteWholeFile(dir / "BalanceMasterCorrections.bin", std::span<const std::uint8_t>(bytes)));

  StructuredArray out(nullptr, nullptr, kBalanceMasterCorrectionSize);
  // Two entries of the same month both come back, and in file order (bases 2, then 5), because the
  // sort is stable.
  ASSERT_EQ(LoadBalanceMasterCorrections(5, out, 3, 2024), 2);
  EXPECT_EQ(ParseBalanceMasterCorrection(out.ItemBytes<kBalanceMasterCorrectionSize>(0)),
            balance(5, 3, 2024, 2));
  EXPECT_EQ(ParseBalanceMasterCorrection(out.ItemBytes<kBalanceMasterCorrectionSize>(1)),
            balance(5, 3, 2024, 5));
  ASSERT_EQ(LoadBalanceMasterCorrections(5, out, 0, 0), 4);
  EXPECT_EQ(ParseBalanceMasterCorrection(out.ItemBytes<kBalanceMasterCorrectionSize>(0)),
            balance(5, 3, 2023, 4));  // sorted by year, then month
  EXPECT_EQ(ParseBalanceMasterCorrection(out.ItemBytes<kBalanceMasterCorrectionSize>(3)),
            balance(5, 4, 2024, 3));

  // Saving the empty array removes all four entries of employee 5, so of six entries those of 2
  // and 6 remain.
  out.Clear();
  ASSERT_TRUE(SaveBalanceMasterCorrections(5, out));
  EXPECT_EQ(ReadFileBytes(dir / "BalanceMasterCorrections.bin").size(),
            2 * kBalanceMasterCorrectionSize);
  EXPECT_EQ(LoadBalanceMasterCorrections(6, out, 0, 0), 1);
}

// ---- the start-up check ----------------------------------------------------------------

// An old entry: RecordId, then records of the given length holding a month,
// a year and a first amount.
Bytes OldEntry(std::uint32_t id, std::size_t recordLength, int records, int month, int year) {
  Bytes bytes(4 + recordLength * std::size_t(records), 0);
  WriteU32(bytes.data(), id);
  for (int r = 0; r < records; ++r) {
    std::uint8_t* record = bytes.data() + 4 + recordLength * std::size_t(r);
    record[0] = std::uint8_t(month);
    WriteU16(record + 1, std::uint16_t(year));
    WriteU32(record + 3, std::uint32_t(1000 * (r + 1) + id));  // wage fund
  }
  return bytes;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(MasterCorrectionsTest, Converts142ByteEntries) {
  // Two entries make 284 bytes, which is no multiple of 158, so only the 142-byte layout can take
  // the file whole.
  const Bytes old = Join({OldEntry(2, 69, 2, 3, 2020), OldEntry(5, 69, 2, 4, 2021)});
  WritePayroll(old);
  UpgradePayrollMasterCorrections();
  const auto file = ReadPayrollFile(PayrollPath());
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[1].recordId, 5u);
  EXPECT_EQ(file[1].payslip.month, 4);
  EXPECT_EQ(file[1].payslip.wageFund, 1005);
  EXPECT_EQ(file[1].collected.year, 2021);
  EXPECT_EQ(file[1].collected.wageFund, 2005);
  EXPECT_EQ(file[1].collected.thirteenthSalary, 0);
  EXPECT_EQ(ReadFileBytes(dir / "PayrollMasterCorrections.bin.old"), old);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MasterCorrectionsTest, Converts81ByteEntriesDroppingStrayBytes) {
  std::vector<Bytes> parts;
  for (std::uint32_t id = 1; id <= 5; ++id) parts.push_back(OldEntry(id, 77, 1, 6, 2019));
  // The file is 5 * 81 + 10 = 415 bytes, a multiple of neither 142 nor 158, so the check comes to
  // the 81-byte layout. The ten stray bytes must not become a sixth entry: the result is 5 * 158 =
  // 790 bytes.
  parts.push_back(Bytes(10, 0xEE));
  WritePayroll(Join(parts));
  UpgradePayrollMasterCorrections();
  ASSERT_EQ(ReadFileBytes(PayrollPath()).size(), 790u);
  const auto file = ReadPayrollFile(PayrollPath());
  EXPECT_EQ(file[4].recordId, 5u);
  EXPECT_EQ(file[4].payslip.wageFund, 1005);
  // The old entry has no collected record. The converted one gets the month and year of the
  // payslip record and no amounts.
  CorrectionTotals onlyMonth;
  onlyMonth.month = 6;
  onlyMonth.year = 2019;
  EXPECT_EQ(file[4].collected, onlyMonth);
  EXPECT_TRUE(messages.empty());
}

// The size alone cannot decide here: 11218 is the smallest length that both 142 and 158 divide.
// The 142-byte reading is tried first and has to fail on the content before the file is accepted
// as it stands.
TEST_F(MasterCorrectionsTest, KeepsAValid158ByteFileThatFailsAs142) {
  // 11218 bytes: 79 entries of 142 or 71 of 158.
  std::vector<PayrollMasterCorrection> entries;
  // The remainder plus one keeps the month within 1 to 12: id 12 gives 1, id 71 gives 12.
  for (std::uint32_t id = 1; id <= 71; ++id) entries.push_back(Entry(id, 1 + int(id % 12), 2024));
  const Bytes bytes = PayrollFile(entries);
  ASSERT_EQ(bytes.size(), 11218u);
  WritePayroll(bytes);
  UpgradePayrollMasterCorrections();
  EXPECT_EQ(ReadFileBytes(PayrollPath()), bytes);
  EXPECT_FALSE(std::filesystem::exists(dir / "PayrollMasterCorrections.bin.old"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MasterCorrectionsTest, AFileOfNoLayoutIsSetAsideAndReported) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each file fails for a different reason. A size divisible by 158 rules out the 81-byte attempt,
  // so the first two end there. The year 2100 would pass in 158-byte entries but is too late for
  // the older layouts, and 284 bytes are no multiple of 158. Forty bytes hold no whole entry of
  // any layout.
  const std::vector<Case> cases = {
      {"158 out of order", PayrollFile({Entry(9, 1, 2024), Entry(3, 1, 2024)})},
      {"158 bad month", PayrollFile({Entry(3, 13, 2024)})},
      {"81 zero id", Join({OldEntry(1, 77, 1, 6, 2019), OldEntry(0, 77, 1, 6, 2019)})},
      {"81 bad year", Join({OldEntry(1, 77, 1, 6, 1999)})},
      {"142 bad year, no other layout",
       Join({OldEntry(1, 69, 2, 6, 2100), OldEntry(2, 69, 2, 6, 2100)})},
      {"shorter than an entry", Bytes(40, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // The copy from the previous case would otherwise take the plain name, and the new one would
    // get a numbered name.
    std::filesystem::remove(dir / "PayrollMasterCorrections.bin.old");
    WritePayroll(c.bytes);
    UpgradePayrollMasterCorrections();
    EXPECT_FALSE(std::filesystem::exists(PayrollPath()));
    EXPECT_EQ(ReadFileBytes(dir / "PayrollMasterCorrections.bin.old"), c.bytes);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("PayrollMasterCorrections.bin.old"), std::string::npos);
    EXPECT_NE(messages[0].find("неизвестен формат"_cp), std::string::npos);
  }
}

// With the plain name taken, the set-aside file goes to the next free one, ending in old2, and the
// earlier copy keeps its content.
TEST_F(MasterCorrectionsTest, SetAsideNeverOverwritesAnEarlierCopy) {
  WriteFileText(dir / "PayrollMasterCorrections.bin.old", "earlier");
  WritePayroll(Bytes(40, 1));
  UpgradePayrollMasterCorrections();
  EXPECT_EQ(ReadFileText(dir / "PayrollMasterCorrections.bin.old"), "earlier");
  EXPECT_EQ(ReadFileBytes(dir / "PayrollMasterCorrections.bin.old2"), Bytes(40, 1));
}

// An empty file holds no entries to lose, so unlike the 40-byte one it stays where it is and
// nothing is reported. With no file at all, the check does not create one.
TEST_F(MasterCorrectionsTest, NoFileOrAnEmptyOneIsLeftAlone) {
  UpgradePayrollMasterCorrections();
  EXPECT_FALSE(std::filesystem::exists(PayrollPath()));
  WritePayroll({});
  UpgradePayrollMasterCorrections();
  EXPECT_TRUE(std::filesystem::exists(PayrollPath()));
  EXPECT_TRUE(messages.empty());
}

}  // namespace
