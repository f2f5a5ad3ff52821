/*
 * Runs the readers, the writers and the one-time conversion on small record files that each test
 * lays out in its own data folder. The fixture sets the engine month to April 2025, so whether a
 * month lies before, at or after it decides between archives and live tables. MakeFolder gives
 * employee 5 a different amount in each payslip file, and the amount read back therefore tells
 * which file was used. Live records can be read only once MakeFolder has registered the tables.
 * Reported write failures gather in `messages`, where tests check both their presence and their
 * absence.
 */
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payslip_changes.h"

#include <gtest/gtest.h>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/fund_bases.h"
#include "payroll/engine/month_key.h"
#include "payroll/engine/payments_fixture.h"
#include "platform/codepage.h"
#include "shared/core/file_cache.h"
#include "shared/records/raw_file.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/file_system_time.h"
#include "testsupport/laid_out_payroll_files.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

// One packed item of eight bytes: code at 0, quantity at 2, amount at 4. The casts keep the bit
// pattern, so a negative code or amount would be stored unchanged.
std::vector<std::uint8_t> Item(std::int16_t code, std::uint16_t quantity, std::int32_t amount) {
  std::vector<std::uint8_t> b(8);
  WriteU16(&b[0], static_cast<std::uint16_t>(code));
  WriteU16(&b[2], quantity);
  WriteU32(&b[4], static_cast<std::uint32_t>(amount));
  return b;
}

// A stored payslip with one accrual (10000) of the amount in stotinki and,
// when given, one deduction (14100) of the quantity in its stored unit.
TestRecord Payslip(std::uint32_t id, std::int32_t cents, std::uint16_t deductionQuantity = 0) {
  TestRecord r(id);
  // Field 191 goes with the accrual items in 201, and 192 with the deduction items in 202. The
  // amount is in stotinki: 111111 is read back as 1111.11.
  r.Int(191, 1, 1).Raw(201, Item(10000, 2150, cents));
  // A quantity of 0 leaves both deduction fields out, which gives a payslip without deductions
  // rather than one with a zero quantity.
  if (deductionQuantity) r.Int(192, 1, 1).Raw(202, Item(14100, deductionQuantity, 100));
  return r;
}

// Field 110 is the one the fixture's Name() reads back.
TestRecord Staff(std::uint32_t id, std::string_view name) {
  return TestRecord(id).Text(110, name);
}

class MonthArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected results below depend on this month: April 2025 is read live, March 2025 and
    // December 2024 from the archives.
    SetEngineMonth(4, 2025);
    std::filesystem::create_directories(dir / "Archives");
    SetArchiveWriteFailureSink([this](const std::string& m) { messages.push_back(m); });
  }

  // Writes straight into the folder, past the engine's own writers, so a file may have any name,
  // letter case or content a test needs.
  void Archive(std::string_view name, std::vector<TestRecord> records) {
    WriteRecordFile(dir / "Archives" / name, std::move(records));
  }

  // March 2025 closed with employees 5 and 7, whose payslips and staff records
  // of 5 were corrected; December 2024 likewise; April 2025 is open.
  void MakeFolder() {
    // Employee 7 is left out of every corrected copy, so reading 7 shows the fall back to the
    // closed month's files.
    Archive("S_03_25.dat", {Staff(5, "Closed5"), Staff(7, "Closed7")});
    Archive("SC_03_25.dat", {Staff(5, "Corrected5")});
    // There is no SDC_ file and no record for 7 here, which leads the SalData reader to each of
    // its fallbacks: SD_ for 5, a fresh record for 7.
    Archive("SD_03_25.dat", {TestRecord(5).Text(14507, "8.38")});
    Archive("P_03_25.dat", {Payslip(5, 100000), Payslip(7, 70000)});
    Archive("PC_03_25.dat", {Payslip(5, 111111)});
    Archive("S_12_24.dat", {Staff(5, "Closed5")});
    Archive("SC_12_24.dat", {Staff(5, "Corrected5")});
    Archive("P_12_24.dat", {Payslip(5, 120000)});
    Archive("PC_12_24.dat", {Payslip(5, 121212)});
    // A corrected copy of the open month is a decoy: a reader that took it for the engine month
    // would return 4444.44 instead of the live 4000.00.
    Archive("PC_04_25.dat", {Payslip(5, 444444)});
    WriteRecordFile(dir / "Payroll.dat", {Payslip(5, 400000)});
    WriteRecordFile(dir / "Staff.dat", {Staff(5, "Live5")});
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
    // without the tables.
    ASSERT_TRUE(RegisterTable(kTablePayslips, "./Payroll.dat"));
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  }

  static double Amount(const PayrollRecord& p) { return p.accrualAmounts[0]; }
  static std::string Name(const RecordBuffer& staff) { return GetFieldText(staff, FieldTag{110}); }

  // The ids in the order they are stored, so a test can check the order too. A file that is no
  // valid table gives an empty list.
  static std::vector<std::uint32_t> IdsOf(const std::filesystem::path& path) {
    std::vector<std::uint32_t> ids;
    const RawTableFile file = OpenRawTableFile(path);
    for (std::uint32_t i = 0; file.valid() && i < file.header.RecordsCount; ++i) {
      RecordBuffer record{};
      if (ReadRawTableRecordAt(file, i, record)) ids.push_back(GetRecordId(record));
    }
    return ids;
  }

  // Members are destroyed in reverse order. Declared first, the folder outlives the engine and the
  // registered tables that use its files.
  ScopedDataFolder dir;
  std::vector<std::string> messages;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

TEST_F(MonthArchivesTest, Names) {
  EXPECT_EQ(GetArchiveFilePath(kTablePayslips, 12, 2025).filename(), "P_12_25.dat");
  EXPECT_EQ(GetArchiveFilePath(kTablePayslips, 1, 2030).filename(), "P_01_30.dat");
  EXPECT_EQ(GetArchiveFilePath(kTableStaff, 3, 2025), dir / "Archives" / "S_03_25.dat");
  EXPECT_EQ(GetArchiveFilePath(kTablePayrollData, 3, 2025).filename(), "SD_03_25.dat");
  EXPECT_EQ(GetArchiveFilePath(kTablePaymentKinds, 3, 2025).filename(), "PM_03_25.dat");
  EXPECT_TRUE(GetArchiveFilePath(kTableEmployers, 3, 2025).empty());
  EXPECT_EQ(GetCorrectedStaffPath(3, 2025), dir / "Archives" / "SC_03_25.dat");
  EXPECT_EQ(GetCorrectedSalDataPath(3, 2025).filename(), "SDC_03_25.dat");
  // 2009 less 2000 is 9, padded to "09".
  EXPECT_EQ(GetCorrectedPayrollPath(11, 2009).filename(), "PC_11_09.dat");
}

// The newest closed month is that of the newest month archive in Archives:
// corrected copies (a month corrected is closed already) and names of no
// month are passed over.  It is found in one listing of the folder while
// the folder is unchanged, and an archive made since is seen at once.
TEST_F(MonthArchivesTest, TheNewestClosedMonthIsThatOfTheNewestMonthArchive) {
  // The folder exists but is empty, which gives 0, the key for no closed month.
  EXPECT_EQ(NewestClosedMonth(), 0);
  MakeFolder();
  // Each name fails in some way: corrected copies, months 13 and 00, a year that is no number,
  // other prefixes. Accepting X_08_25.dat, for example, would make August 2025 the newest month.
  for (const char* name : {"PC_06_25.dat", "SDC_06_25.dat", "P_13_25.dat", "P_00_26.dat",
                           "R07_25_1.bin", "NAP_2025.dat", "X_08_25.dat", "P_08_2x.dat"})
    WriteFileText(dir / "Archives" / name, "x");
  PassFileSystemTime(dir / "Archives");
  EXPECT_EQ(NewestClosedMonth(), MakeMonthKey(3, 2025));
  // Counted after the first look, so the second one must be answered from the kept listing for the
  // number to stay the same.
  const std::uint64_t listings = FolderListingCount();
  EXPECT_EQ(NewestClosedMonth(), MakeMonthKey(3, 2025));
  EXPECT_EQ(FolderListingCount(), listings);
  // A table without records still counts as an archive, and the letter case of its name does not
  // matter. The new file changes the folder, so the kept listing may not answer the next call.
  WriteRecordFile(dir / "Archives/pm_04_25.DAT", {});
  EXPECT_EQ(NewestClosedMonth(), MakeMonthKey(4, 2025));
  // January 2026 comes after April 2025 although its month number is smaller: the key orders by
  // year first.
  WriteRecordFile(dir / "Archives/S_01_26.dat", {});
  EXPECT_EQ(NewestClosedMonth(), MakeMonthKey(1, 2026));
  EXPECT_EQ(BeforeClosedMonthText(12, 2025, NewestClosedMonth()),
            "Месец 12.2025 г. е преди последния приключен месец 01.2026 г."_cp.view());
}

TEST_F(MonthArchivesTest, AFolderCopiedFromWindowsIsReadWhateverItsCase) {
  // SetUp made this folder, and it must go before the upper-case one is made. The call works
  // because the folder is still empty; a folder with files in it would make it throw.
  std::filesystem::remove(dir / "Archives");
  std::filesystem::create_directories(dir / "ARCHIVES");
  WriteRecordFile(dir / "ARCHIVES" / "P_03_25.DAT", {Payslip(5, 100000)});
  PayrollRecord p;
  EXPECT_TRUE(ReadArchivedPayroll(5, 3, 2025, p));
  EXPECT_DOUBLE_EQ(Amount(p), 1000.00);
}

TEST_F(MonthArchivesTest, ReadersFindTheMonthsRecordsAndPreferTheCorrectedCopy) {
  MakeFolder();
  RecordBuffer staff{}, salData{};
  ASSERT_TRUE(LoadArchivedEmployeeRecords(5, 3, 2025, staff, salData));
  EXPECT_EQ(Name(staff), "Corrected5");
  EXPECT_EQ(GetFieldText(salData, FieldTag{14507}), "8.38");
  // SC_03_25.dat exists but holds only employee 5. The fallback to S_ is therefore decided by
  // record, not by whether the corrected file is there.
  ASSERT_TRUE(LoadArchivedEmployeeRecords(7, 3, 2025, staff, salData));
  EXPECT_EQ(Name(staff), "Closed7");
  EXPECT_EQ(GetRecordId(salData), 7u);  // a fresh SalData record of the employee
  EXPECT_EQ(MeasureRecord(salData), kMinRecordSize);
  EXPECT_FALSE(LoadArchivedEmployeeRecords(9, 3, 2025, staff, salData));

  PayrollRecord p;
  EXPECT_TRUE(ReadArchivedPayroll(5, 3, 2025, p));
  EXPECT_DOUBLE_EQ(Amount(p), 1000.00);
  EXPECT_EQ(p.employeeId, 5u);
  EXPECT_TRUE(ReadCorrectedPayroll(5, 3, 2025, p));
  EXPECT_DOUBLE_EQ(Amount(p), 1111.11);
  EXPECT_FALSE(ReadCorrectedPayroll(7, 3, 2025, p));
  // `p` still held the payslip of 5 from the read before, so this shows that a failed read clears
  // the record.
  EXPECT_EQ(p, PayrollRecord{});
  // A month without a PC_ file: false and a zeroed payslip.
  p.accrualCount = 3;
  EXPECT_FALSE(ReadCorrectedPayroll(5, 2, 2025, p));
  EXPECT_EQ(p, PayrollRecord{});

  EXPECT_TRUE(ReadArchivedRecord(kTableStaff, 7, 3, 2025, staff));
  EXPECT_FALSE(ReadArchivedRecord(kTableStaff, 8, 3, 2025, staff));
  // This table has no archive, so its path is empty and the read fails like that of a missing
  // file.
  EXPECT_FALSE(ReadArchivedRecord(kTableEmployers, 7, 3, 2025, staff));
  // The Staff buffer serves here only as room for a raw Payroll record.
  EXPECT_TRUE(ReadCorrectedPayrollRecord(5, 3, 2025, staff));
  EXPECT_FALSE(ReadCorrectedSalData(5, 3, 2025, staff));
}

TEST_F(MonthArchivesTest, PayrollOfAMonth) {
  MakeFolder();
  struct Case {
    int month, year;
    bool flag;
    std::uint32_t id;
    bool found;
    double amount;
  };
  const Case cases[] = {
      {4, 2025, true, 5, true, 4000.00},   // the engine month: live, never the PC_ copy
      {5, 2025, true, 5, true, 4000.00},   // later: live
      {4, 2025, false, 7, false, 0},       // no live payslip
      {3, 2025, true, 5, true, 1111.11},   // earlier, corrected
      {3, 2025, false, 5, true, 1000.00},  // earlier, as closed
      {3, 2025, true, 7, true, 700.00},    // no corrected one: as closed
      {12, 2024, true, 5, true, 1212.12}, {2, 2025, true, 5, false, 0},  // no archive
  };
  // A new payslip in each round keeps an amount from passing into the next case; where nothing is
  // found, 0 is expected.
  for (const Case& c : cases) {
    PayrollRecord p;
    EXPECT_EQ(LoadPayrollOfMonth(c.id, p, c.month, c.year, c.flag), c.found)
        << c.month << "/" << c.year;
    EXPECT_DOUBLE_EQ(Amount(p), c.amount) << c.month << "/" << c.year;
  }
}

// Here the flag matters for December alone. March 2025 without it gives 1111.11, where
// LoadPayrollOfMonth gives 1000.00 for the same month and flag.
TEST_F(MonthArchivesTest, CorrectedPayrollOfAMonth) {
  MakeFolder();
  struct Case {
    int month, year;
    bool flag;
    double amount;
  };
  const Case cases[] = {
      {4, 2025, true, 4000.00},   // the engine month: live
      {3, 2025, false, 1111.11},  // not December: the PC_ copy whatever the flag
      {3, 2025, true, 1111.11},
      {12, 2024, false, 1200.00},  // December: the PC_ copy only with the flag
      {12, 2024, true, 1212.12},
  };
  for (const Case& c : cases) {
    PayrollRecord p;
    EXPECT_TRUE(LoadPayrollOfMonthCorrected(5, p, c.month, c.year, c.flag));
    EXPECT_DOUBLE_EQ(Amount(p), c.amount) << c.month << "/" << c.year << " " << c.flag;
  }
}

TEST_F(MonthArchivesTest, StaffOfAMonth) {
  MakeFolder();
  RecordBuffer staff{};
  EXPECT_TRUE(LoadStaffOfMonth(5, staff, 4, 2025, true));
  EXPECT_EQ(Name(staff), "Live5");
  EXPECT_TRUE(LoadStaffOfMonth(5, staff, 3, 2025, true));
  EXPECT_EQ(Name(staff), "Closed5");  // the SC_ copy only counts for December
  EXPECT_TRUE(LoadStaffOfMonth(5, staff, 12, 2024, true));
  EXPECT_EQ(Name(staff), "Corrected5");
  EXPECT_TRUE(LoadStaffOfMonth(5, staff, 12, 2024, false));
  EXPECT_EQ(Name(staff), "Closed5");
  // Employee 9 is in no file, yet the result is true. A caller can tell only by the RecordId,
  // which is 0 and not the 9 asked for.
  EXPECT_TRUE(LoadStaffOfMonth(9, staff, 3, 2025, true));
  EXPECT_EQ(GetRecordId(staff), 0u);
  EXPECT_EQ(MeasureRecord(staff), kMinRecordSize);
}

TEST_F(MonthArchivesTest, CorrectedCopiesAreMadeAndKeptRecordByRecord) {
  // `a` and `a2` share RecordId 7, so writing the second must replace the first.
  const RecordBuffer a = Staff(7, "A").Image(), b = Staff(3, "B").Image(),
                     a2 = Staff(7, "A2").Image();
  EXPECT_TRUE(WriteCorrectedStaff(6, 2025, a));  // no file yet: made with this record
  EXPECT_EQ(IdsOf(GetCorrectedStaffPath(6, 2025)), (std::vector<std::uint32_t>{7}));
  EXPECT_TRUE(WriteCorrectedStaff(6, 2025, b));
  EXPECT_TRUE(WriteCorrectedStaff(6, 2025, a2));
  // Employee 7 was written first but 3 is listed first: a new record is put in RecordId order, not
  // at the end. 7 appears once, as it was replaced.
  EXPECT_EQ(IdsOf(GetCorrectedStaffPath(6, 2025)), (std::vector<std::uint32_t>{3, 7}));
  RecordBuffer read{};
  ASSERT_TRUE(ReadCorrectedStaff(7, 6, 2025, read));
  EXPECT_EQ(Name(read), "A2");
  EXPECT_FALSE(WriteCorrectedStaff(6, 2025, {}));
  EXPECT_FALSE(WriteCorrectedStaff(6, 2025, TestRecord(0).Image()));

  EXPECT_TRUE(WriteCorrectedSalData(6, 2025, TestRecord(7).Text(14507, "8.38").Image()));
  ASSERT_TRUE(ReadCorrectedSalData(7, 6, 2025, read));
  EXPECT_EQ(GetFieldText(read, FieldTag{14507}), "8.38");
  // The two refused writes above, the empty record and RecordId 0, return false without a report.
  EXPECT_TRUE(messages.empty());
}

TEST_F(MonthArchivesTest, PayslipsGoToTheCorrectedCopyAndTheArchive) {
  PayrollRecord p;
  p.employeeId = 12;
  EXPECT_TRUE(AddAccrualItem(10000, 21.5f, 1234.56, p));
  EXPECT_TRUE(AddDeductionItem(14100, 2.2f, 12.34, p));
  PackedPayroll packed;
  PackPayrollItems(packed, p);
  ASSERT_TRUE(WriteCorrectedPayroll(12, 6, 2025, packed));
  PayrollRecord read;
  ASSERT_TRUE(ReadCorrectedPayroll(12, 6, 2025, read));
  EXPECT_DOUBLE_EQ(read.accrualAmounts[0], 1234.56);
  // The quantity passes through its stored unit, thousandths (2.2 as 2200), so it is compared as a
  // float.
  EXPECT_FLOAT_EQ(read.deductionQuantities[0], 2.2f);

  // No P_06_25.dat exists yet, so this save also has to make the archive.
  ASSERT_TRUE(SaveArchivedPayroll(6, 2025, p));
  ASSERT_TRUE(ReadArchivedPayroll(12, 6, 2025, read));
  // With one item on each side, the totals equal the amounts of those items.
  EXPECT_DOUBLE_EQ(read.totalAccruals, 1234.56);
  EXPECT_DOUBLE_EQ(read.totalDeductions, 12.34);
}

TEST_F(MonthArchivesTest, AnUnreadableCopyOrArchiveIsNeverReplaced) {
  MakeFolder();
  // A file that is no table, and an archive whose last record was cut short.
  const auto garbage = std::vector<std::uint8_t>{1, 2, 3, 4, 5};
  ASSERT_TRUE(
      WriteWholeFile(GetCorrectedStaffPath(3, 2025), std::span<const std::uint8_t>(garbage)));
  auto cut = ReadFileBytes(GetArchiveFilePath(kTablePayslips, 3, 2025));
  // One missing byte is enough to make the last record incomplete and the whole archive unreadable
  // as a table.
  cut.pop_back();
  ASSERT_TRUE(WriteWholeFile(GetArchiveFilePath(kTablePayslips, 3, 2025),
                             std::span<const std::uint8_t>(cut)));

  EXPECT_FALSE(WriteCorrectedStaff(3, 2025, Staff(9, "New").Image()));
  // Comparing all bytes shows that the failed write left the file untouched, not merely that it
  // added no record.
  EXPECT_EQ(ReadFileBytes(GetCorrectedStaffPath(3, 2025)), garbage);
  PayrollRecord p;
  p.employeeId = 9;
  EXPECT_FALSE(StoreArchivedPayslipChanges(3, 2025, p, p, {}, {}));
  EXPECT_EQ(ReadFileBytes(GetArchiveFilePath(kTablePayslips, 3, 2025)), cut);
  // One message for each failed write, in the order of the writes, each naming its file.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("SC_03_25.dat"), std::string::npos);
  EXPECT_NE(messages[1].find("P_03_25.dat"), std::string::npos);
}

TEST_F(MonthArchivesTest, DeductionQuantitiesBecomeThousandthsOnce) {
  WriteRecordFile(dir / "Payroll.dat",
                  {Payslip(5, 100, 220), Payslip(6, 100, 7000), Payslip(7, 100)});
  Archive("P_03_25.dat", {Payslip(5, 100, 838)});
  Archive("pc_03_25.dat", {Payslip(5, 100, 100)});
  // The PM_ and S_ files get payslip-shaped records on purpose: if the conversion touched them,
  // their quantity 100 would become 1000.
  Archive("PM_03_25.dat", {Payslip(5, 100, 100)});
  Archive("S_03_25.dat", {Payslip(5, 100, 100)});
  const auto paymentsBefore = ReadFileBytes(dir / "Archives" / "PM_03_25.dat");
  std::array<std::uint8_t, kFundBaseItemSize> rate{};
  // The fourth value, 320, is the rate that the conversion must multiply.
  StoreFundBaseItem({12, 3, 25, 320, 50000}, rate);
  WriteRecordFile(dir / "BCorrs.dat", {TestRecord(5).Raw(101, {rate.begin(), rate.end()})});

  ConvertDeductionQuantities();

  // Reads the stored number itself, not the unpacked quantity. -1 stands for an unreadable file or
  // a missing record, which keeps it apart from 0, a payslip without deductions.
  const auto quantity = [](const std::filesystem::path& path, std::uint32_t id) {
    RecordBuffer record{};
    const RawTableFile file = OpenRawTableFile(path);
    if (!file.valid() || !ReadRawTableRecord(file, id, record)) return -1;
    PackedPayroll packed;
    UnpackPayrollItems(packed, record);
    return int(packed.deductionQuantities[0]);
  };
  EXPECT_EQ(quantity(dir / "Payroll.dat", 5), 2200);
  // 7000 x 10 is 70000, more than the 65535 that 16 bits can hold.
  EXPECT_EQ(quantity(dir / "Payroll.dat", 6), 65535);  // 70.00 % does not fit: held and logged
  EXPECT_EQ(quantity(dir / "Payroll.dat", 7), 0);
  EXPECT_EQ(quantity(dir / "Archives" / "P_03_25.dat", 5), 8380);
  EXPECT_EQ(quantity(dir / "Archives" / "pc_03_25.dat", 5), 1000);
  EXPECT_EQ(quantity(dir / "Archives" / "S_03_25.dat", 5), 100);
  EXPECT_EQ(ReadFileBytes(dir / "Archives" / "PM_03_25.dat"), paymentsBefore);
  // The log gives the held value as a quantity: 65535 thousandths are 65.535.
  EXPECT_NE(ReadFileText(dir / "Errors.log").find("65.535"), std::string::npos);

  RecordBuffer bcorrs{};
  const RawTableFile file = OpenRawTableFile(dir / "BCorrs.dat");
  ASSERT_TRUE(ReadRawTableRecord(file, 5, bcorrs));
  std::array<FundBaseItem, 4> items{};
  ASSERT_EQ(ReadCorrectionItems(items, bcorrs), 1);
  // Only the rate changes, 320 x 10 = 3200; the other four values stay as they were.
  EXPECT_EQ(items[0], (FundBaseItem{12, 3, 25, 3200, 50000}));
}

}  // namespace
