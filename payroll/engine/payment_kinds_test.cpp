/*
 * Exercises the payment-kind catalogue from the reading of record fields to the cache file. Tests
 * that need a table register a few records first; most then build the catalogue and compare its
 * entries with the fields left in the table, which separates stored repairs from values forced
 * only in memory. Other tests insert entries straight into the catalogue, with no record behind
 * them. The catalogue is one global, so expected counts and positions hold only if a test starts
 * with it empty. The tests of code ranges, code sets, sum groups and type texts use plain TEST,
 * since they register no table and touch no entry.
 */
#include "payroll/engine/payment_kinds.h"

#include <gtest/gtest.h>

#include "payroll/engine/payments_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "testsupport/temp_dir.h"

namespace {

using CatalogueTest = PaymentsTest;

// Returns a copy, so the result stays valid across later insertions, overlays and rebuilds. A
// missing code is reported with its number and yields an all-zero entry, which lets the test go
// on; ASSERT_TRUE cannot be used in a function that returns a value.
PaymentKind Entry(std::uint32_t code) {
  const auto e = GetPaymentKind(code);
  EXPECT_TRUE(e.has_value()) << code;
  return e.value_or(PaymentKind{});
}

// Number fields are read leniently: leading blanks and trailing letters are dropped (" 11003abc"
// gives 11003), and text without digits gives 0. Fields 10, 21 and 22 take words as well as
// digits, in either letter case for field 10.
TEST_F(CatalogueTest, EntriesReadTheRecordFields) {
  RegisterPayments({
      KindRecord(11003, "1 ", "Премия"_cp)
          .Text(2, " 11003abc")
          .Text(3, "-7")
          .Text(8, "4")
          .Text(9, "x")
          .Text(10, "да"_cp)
          .Text(11, "3")
          .Text(12, "1")
          .Text(13, "101" + std::string(28, '0') + "11111")
          .Text(21, "Да"_cp)
          .Text(22, "Д"_cp),
      KindRecord(11004, "1").Text(10, "2").Text(22, "2").Text(21, "Не"_cp).Deleted(),
      KindRecord(11005, "1").Text(10, "Не"_cp),
  });
  BuildPaymentKindCatalogue();
  const PaymentKind a = Entry(11003);
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.deleted, 0);
  EXPECT_EQ(a.inputField, 11003);
  EXPECT_EQ(a.secondInputField, -7);
  EXPECT_EQ(a.method, 4);
  EXPECT_EQ(a.baseGroup, 0);
  EXPECT_EQ(a.paidFor, 1);
  EXPECT_EQ(a.taxReduction, 3);
  EXPECT_EQ(a.dayCategory, 1);
  // Character i of field 13 sets bit i. The text has 36 characters: the ones at positions 0, 2 and
  // 31 give 1 + 4 + 0x80000000, and the four ones after position 31 are dropped.
  EXPECT_EQ(a.sumGroups, 0x80000005u);  // only the first 32 characters count
  EXPECT_EQ(a.keptAtClose, 1);
  EXPECT_EQ(a.fundType, 1);
  const PaymentKind b = Entry(11004);
  EXPECT_EQ(b.deleted, 1);
  EXPECT_EQ(b.paidFor, 2);
  EXPECT_EQ(b.fundType, 2);
  EXPECT_EQ(b.keptAtClose, 0);
  EXPECT_EQ(Entry(11005).paidFor, 0);
}

// Each repair is checked twice where it matters: in the table through Field, and in the entry. A
// value may differ between the two, because some are forced only in the entry.
TEST_F(CatalogueTest, TheBuildStoresItsRepairs) {
  RegisterPayments({
      KindRecord(12085, "2").Text(13, "1"),
      KindRecord(12100, "2").Text(13, "0000000011"),
      KindRecord(12155, "2").Text(12, "1"),
      KindRecord(12160, "2").Text(23, "1"),
      KindRecord(12165, "2").Text(8, "1").Text(12, "3"),
      KindRecord(14100, "3"),
      KindRecord(14140, "3"),
      KindRecord(10140, "1"),
  });
  BuildPaymentKindCatalogue();
  // The repair replaces the whole text, not just the missing digits: the old "1" at position 0 is
  // gone, and positions 7 and 8 give bits 7 and 8, that is groups 8 and 9.
  EXPECT_EQ(Field(12085, kKindFieldSumGroups), "000000011");
  EXPECT_EQ(Entry(12085).sumGroups, (1u << 7) | (1u << 8));
  EXPECT_EQ(Field(12100, kKindFieldSumGroups), "000000001");
  EXPECT_EQ(Field(12155, kKindFieldDayCategory), "2");
  EXPECT_EQ(Entry(12155).dayCategory, 2);
  // The record came with 1 in field 23; the build overwrites it with the code that employer-paid
  // sickness kinds report.
  EXPECT_EQ(TableGetFieldInt(kTablePaymentKinds, 12160, kKindFieldReportCode, 2), 107);
  EXPECT_EQ(Entry(12165).method, 2);
  EXPECT_EQ(Entry(12165).dayCategory, 2);
  EXPECT_EQ(Field(12165, kKindFieldMethod), "1");  // the method is only forced in the entry
  EXPECT_EQ(Field(14100, kKindFieldKeptAtClose), "Да"_cp.view());
  EXPECT_EQ(Entry(14100).keptAtClose, 1);
  // The flag is not set for every deduction: 14100 gets it in record and entry, 14140 in neither.
  // 10140 below has it in the entry while its record stays without the field.
  EXPECT_EQ(Entry(14140).keptAtClose, 0);
  EXPECT_EQ(Entry(10140).keptAtClose, 1);
  EXPECT_FALSE(HasField(10140, kKindFieldKeptAtClose));
}

// These values are changed in the entry while the record keeps its own text, so entry and table
// are expected to disagree after a build.
TEST_F(CatalogueTest, EntryOnlyNormalisations) {
  RegisterPayments({
      KindRecord(14013, "3").Text(2, "14702").Text(3, "14703"),
      KindRecord(14026, "3").Text(2, "14702").Text(3, "14703"),
      KindRecord(14155, "3").Text(2, "100"),
      KindRecord(15001, "3").Text(8, "1").Text(9, "2"),
      KindRecord(15002, "3").Text(8, "2").Text(9, "2"),
  });
  BuildPaymentKindCatalogue();
  EXPECT_EQ(Entry(14013).inputField, 0);
  EXPECT_EQ(Entry(14026).secondInputField, 0);
  EXPECT_EQ(Field(14026, kKindFieldInput), "14702");
  EXPECT_EQ(Entry(14155).inputField, 14054);
  // Both kinds name group 2. Method 1 turns it into group 4, while method 2 leaves it alone.
  EXPECT_EQ(Entry(15001).baseGroup, 4);
  EXPECT_EQ(Entry(15002).baseGroup, 2);

  // The overlay's reading: only 14026 loses its input fields, only 12165's
  // day category is forced, and nothing is stored.
  const PaymentKind e13 = BuildPaymentKindEntry(KindRecord(14013, "3").Text(2, "14702").Image());
  EXPECT_EQ(e13.inputField, 14702);
  const PaymentKind e155 = BuildPaymentKindEntry(KindRecord(12155, "2").Text(12, "1").Image());
  EXPECT_EQ(e155.dayCategory, 1);
  const PaymentKind e165 = BuildPaymentKindEntry(KindRecord(12165, "2").Text(12, "1").Image());
  EXPECT_EQ(e165.dayCategory, 2);
  EXPECT_EQ(e165.method, 2);
  // Sum groups are normalised on this path too: the "1" at position 0 would give bit 0, but 12100
  // comes out with bit 8 alone, the same mask that its repaired text "000000001" stands for.
  EXPECT_EQ(BuildPaymentKindEntry(KindRecord(12100, "2").Text(13, "1").Image()).sumGroups, 1u << 8);
}

// The codes go in unsorted so that insertions at the front, in the middle and at the end all
// occur.
TEST_F(CatalogueTest, InsertionKeepsCodeOrder) {
  for (std::uint32_t code : {300u, 100u, 200u, 50u, 400u})
    EXPECT_TRUE(AddPaymentKindToCatalogue({.code = code}));
  EXPECT_FALSE(AddPaymentKindToCatalogue({.code = 200}));
  EXPECT_FALSE(AddPaymentKindToCatalogue({.code = 0}));
  ASSERT_EQ(PaymentKindCount(), 5);
  std::vector<std::uint32_t> codes;
  for (const auto& e : PaymentKinds()) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{50, 100, 200, 300, 400}));
  EXPECT_EQ(PaymentKindIndex(50), 0);
  EXPECT_EQ(PaymentKindIndex(400), 4);
  // 250 falls between two entries and 0xFFFFFFFF beyond the last one, so a search must compare the
  // code at the place where it stops and must not read past the end.
  EXPECT_EQ(PaymentKindIndex(250), -1);
  EXPECT_EQ(PaymentKindIndex(0xFFFFFFFFu), -1);
  ASSERT_NE(FindPaymentKind(300), nullptr);
  EXPECT_EQ(FindPaymentKind(300)->code, 300u);
  EXPECT_EQ(FindPaymentKind(301), nullptr);
  // Clearing keeps the memory, so lookups must not reach the entries that were there before.
  ClearPaymentKindCatalogue();
  EXPECT_EQ(PaymentKindIndex(50), -1);
}

// 10000 and 14000 lie in the program's own ranges and do not count, so the first user accrual
// takes the start of its range, 11000.
TEST_F(CatalogueTest, NewKindsTakeTheNextCodeOfTheirUserRange) {
  RegisterPayments({KindRecord(10000, "1"), KindRecord(14000, "3")});
  BuildPaymentKindCatalogue();
  RecordBuffer record{};
  ASSERT_TRUE(NewPaymentKindRecord(1, record, record.size()));
  EXPECT_EQ(GetRecordId(record), 11000u);
  EXPECT_EQ(GetFieldText(record, kKindFieldClass), "1");
  EXPECT_EQ(GetFieldText(record, kKindFieldInputPage), "2");
  EXPECT_EQ(GetFieldText(record, kKindFieldNumber), "11000");
  EXPECT_EQ(GetFieldText(record, kKindFieldInput), "11000");
  EXPECT_EQ(GetFieldText(record, kKindFieldKeptAtClose), "Да"_cp.view());
  EXPECT_EQ(GetFieldText(record, kKindFieldFullName), "Ново начисление"_cp.view());

  // Deleted kinds keep their codes.
  EXPECT_TRUE(AddPaymentKindToCatalogue({.code = 11000, .kind = 1}));
  // The next code follows the highest one in use, 11005 + 1 = 11006. The gap 11001 to 11004 is not
  // filled.
  EXPECT_TRUE(AddPaymentKindToCatalogue({.code = 11005, .kind = 1, .deleted = 1}));
  ASSERT_TRUE(NewPaymentKindRecord(1, record, record.size()));
  EXPECT_EQ(GetRecordId(record), 11006u);

  // A new absence gets its kind number but no input field and no month-close flag.
  ASSERT_TRUE(NewPaymentKindRecord(2, record, record.size()));
  EXPECT_EQ(GetRecordId(record), 13000u);
  EXPECT_EQ(GetFieldText(record, kKindFieldNumber), "13000");
  EXPECT_EQ(GetFieldText(record, kKindFieldFullName), "Ново отсъствие"_cp.view());
  EXPECT_EQ(GetFieldText(record, kKindFieldInput), "");
  EXPECT_EQ(GetFieldText(record, kKindFieldKeptAtClose), "");

  ASSERT_TRUE(NewPaymentKindRecord(3, record, record.size()));
  EXPECT_EQ(GetRecordId(record), 15000u);
  EXPECT_EQ(GetFieldText(record, kKindFieldInputPage), "3");

  EXPECT_FALSE(NewPaymentKindRecord(4, record, record.size()));
}

// As gaps are never filled, one kind at the last code makes a range full: 11999 for accruals and
// 16000 for deductions.
TEST_F(CatalogueTest, AFullUserRangeRefusesANewKind) {
  RegisterPayments({KindRecord(11999, "1"), KindRecord(16000, "3"), KindRecord(13500, "2")});
  BuildPaymentKindCatalogue();
  RecordBuffer record{};
  record.fill(0xAB);
  EXPECT_FALSE(NewPaymentKindRecord(1, record, record.size()));
  EXPECT_FALSE(NewPaymentKindRecord(3, record, record.size()));
  EXPECT_EQ(record[0], 0xAB);  // untouched
  ASSERT_TRUE(NewPaymentKindRecord(2, record, record.size()));
  EXPECT_EQ(GetRecordId(record), 13501u);
}

// The second kind reaches the table only after the build. Counting from the 13000 of the build
// would give 13001, a code already taken, so the table's codes must be considered too.
TEST_F(CatalogueTest, ANewCodeSkipsKindsTheTableGotSinceTheBuild) {
  RegisterPayments({KindRecord(13000, "2")});
  BuildPaymentKindCatalogue();
  RecordBuffer added = KindRecord(13001, "2").Image();
  ASSERT_TRUE(TableWriteRecord(kTablePaymentKinds, added));
  RecordBuffer record{};
  ASSERT_TRUE(NewPaymentKindRecord(2, record, record.size()));
  EXPECT_EQ(GetRecordId(record), 13002u);
}

TEST(PaymentCodeRanges, OneTableForCreationDeletionAndDisplay) {
  struct Case {
    std::uint32_t code;
    bool user;
  };
  // The cases sit on the edges of the ranges. Both ends are inclusive, and the deduction range
  // ends at 16000 rather than 15999.
  for (const Case c :
       {Case{9999, false}, Case{10999, false}, Case{11000, true}, Case{11999, true},
        Case{12000, false}, Case{13000, true}, Case{13999, true}, Case{14000, false},
        Case{14999, false}, Case{15000, true}, Case{16000, true}, Case{16001, false}})
    EXPECT_EQ(IsUserPaymentCode(c.code), c.user) << c.code;
  ASSERT_NE(UserPaymentCodeRange(3), nullptr);
  EXPECT_EQ(UserPaymentCodeRange(3)->last, 16000u);
  EXPECT_EQ(UserPaymentCodeRange(0), nullptr);
}

TEST(PaymentCodeSets, FixedSets) {
  EXPECT_TRUE(IsGeneratedPaymentKind(10300));
  EXPECT_TRUE(IsGeneratedPaymentKind(10330));
  EXPECT_FALSE(IsGeneratedPaymentKind(10335));
  EXPECT_FALSE(IsGeneratedPaymentKind(10301));
  EXPECT_TRUE(IsGeneratedPaymentKind(14380));
  EXPECT_FALSE(IsGeneratedPaymentKind(14385));
  EXPECT_TRUE(IsGeneratedPaymentKind(14062));
  EXPECT_TRUE(IsCardTransferKind(14095));
  EXPECT_FALSE(IsCardTransferKind(14031));
  EXPECT_TRUE(IsMasterCorrectionKind(14560));
  EXPECT_FALSE(IsMasterCorrectionKind(14545));
  EXPECT_TRUE(IsEmployerPaidSickKind(12180));
  EXPECT_FALSE(IsEmployerPaidSickCode(12175));
  // The mapping works one way, from a source code to the code 5 above it. 12130 is itself a
  // result, so it maps to 0, as does the paired leave code 12001 below.
  EXPECT_EQ(GetEmployerPaidSickCode(12175), 12180u);
  EXPECT_EQ(GetEmployerPaidSickCode(12130), 0u);
  EXPECT_EQ(GetPairedLeaveCode(12060), 12061u);
  EXPECT_EQ(GetPairedLeaveCode(12001), 0u);
  EXPECT_EQ(kCardTransferCodes.size(), 27u);
}

TEST(SumGroups, MasksAndNames) {
  EXPECT_EQ(GetSumGroupMask(1), 1u);
  // Group n is bit n - 1, so group 11 is bit 10; numbers outside 1 to 11 give an empty mask.
  EXPECT_EQ(GetSumGroupMask(11), 1u << 10);
  EXPECT_EQ(GetSumGroupMask(0), 0u);
  EXPECT_EQ(GetSumGroupMask(12), 0u);
  EXPECT_EQ(SumGroupTable()[1].name, "Обща облагаема сума"_cp.view());
}

TEST(PaymentKindTypeText, Names) {
  EXPECT_EQ(PaymentKindTypeText("2"), "Отсъствие"_cp.view());
  EXPECT_EQ(PaymentKindTypeText("1"), "Начисление"_cp.view());
  EXPECT_EQ(PaymentKindTypeText("3"), "Удръжка"_cp.view());
  EXPECT_FALSE(PaymentKindTypeText("").has_value());
  // The whole text must match; a valid first digit is not enough.
  EXPECT_FALSE(PaymentKindTypeText("12").has_value());
}

// A catalogue entry has no member for the report code, so it comes from the record. 250 lies
// outside 101-199 and gives 0, 12130 gives 107 although its record has no field 23, and 10030 has
// no record at all.
TEST_F(CatalogueTest, ReportCodes) {
  RegisterPayments({KindRecord(10010, "1").Int(23, 150, 2), KindRecord(10020, "1").Int(23, 250, 2),
                    KindRecord(12130, "2")});
  EXPECT_EQ(GetPaymentKindReportCode(10010), 150);
  EXPECT_EQ(GetPaymentKindReportCode(10020), 0);
  EXPECT_EQ(GetPaymentKindReportCode(12130), 107);
  EXPECT_EQ(GetPaymentKindReportCode(10030), 0);
}

// Bit 4 is group 5 and bit 3 is group 4. 10185 gets fund type 2 by its code alone, and 11000 moves
// from group 5 to 4 but keeps group 1. 11001 has another fund type and 15000 is a deduction, so
// both stay as they were.
TEST_F(CatalogueTest, SocialExpenseKindsCountInGroupFour) {
  EXPECT_TRUE(AddPaymentKindToCatalogue({.code = 10185, .kind = 1, .sumGroups = 1u << 4}));
  EXPECT_TRUE(AddPaymentKindToCatalogue(
      {.code = 11000, .kind = 1, .fundType = 2, .sumGroups = (1u << 4) | 1u}));
  EXPECT_TRUE(
      AddPaymentKindToCatalogue({.code = 11001, .kind = 1, .fundType = 1, .sumGroups = 1u << 4}));
  EXPECT_TRUE(
      AddPaymentKindToCatalogue({.code = 15000, .kind = 3, .fundType = 2, .sumGroups = 1u << 4}));
  ApplySocialExpenseKindGroups();
  EXPECT_EQ(Entry(10185).fundType, 2);
  EXPECT_EQ(Entry(10185).sumGroups, 1u << 3);
  EXPECT_EQ(Entry(11000).sumGroups, (1u << 3) | 1u);
  EXPECT_EQ(Entry(11001).sumGroups, 1u << 4);
  EXPECT_EQ(Entry(15000).sumGroups, 1u << 4);
}

TEST_F(CatalogueTest, PastMonthOverlay) {
  RegisterPayments({
      KindRecord(11000, "1").Text(13, "1").Deleted(),
      KindRecord(11001, "1").Text(8, "1").Text(10, "1"),
      KindRecord(11002, "1"),
  });
  BuildPaymentKindCatalogue();
  std::filesystem::create_directories(dir / "Archives");
  WriteRecordFile(dir / "Archives" / "PM_03_25.dat",
                  {
                      KindRecord(11000, "1").Text(13, "11"),
                      KindRecord(11001, "1").Text(8, "4").Text(10, "2"),
                      KindRecord(11500, "1"),
                  });
  // A copy taken before the overlay, so it can be compared with the entry after the undoing.
  const PaymentKind current = Entry(11000);

  UseArchivedPaymentKinds(3, 2025);
  int month = 0, year = 0;
  EXPECT_TRUE(ArchivedPaymentKindsActive(&month, &year));
  EXPECT_EQ(month, 3);
  EXPECT_EQ(year, 2025);
  EXPECT_EQ(Entry(11000).deleted, 0);  // deleted today, alive then
  EXPECT_EQ(Entry(11000).sumGroups, 3u);
  EXPECT_EQ(Entry(11001).method, 4);
  EXPECT_EQ(Entry(11001).paidFor, 2);
  EXPECT_EQ(PaymentKindIndex(11500), -1);  // kinds the catalogue lacks are ignored
  // If the repeated call saved the overlaid values as the current ones, the restore below could no
  // longer bring back the entry held in current.
  UseArchivedPaymentKinds(3, 2025);        // the same month again changes nothing
  EXPECT_EQ(Entry(11000).sumGroups, 3u);

  RestoreCurrentPaymentKinds();
  EXPECT_FALSE(ArchivedPaymentKindsActive());
  EXPECT_EQ(Entry(11000), current);
  EXPECT_EQ(Entry(11001).method, 1);
  EXPECT_EQ(Entry(11001).paidFor, 1);

  // Another month first restores; a month without an archive keeps today's kinds.
  UseArchivedPaymentKinds(3, 2025);
  // March must be undone even though April has nothing to put in its place; otherwise its values
  // would pass for today's.
  UseArchivedPaymentKinds(4, 2025);
  EXPECT_FALSE(ArchivedPaymentKindsActive());
  EXPECT_EQ(Entry(11000), current);
}

TEST_F(CatalogueTest, CacheFileHoldsTheEntries) {
  EXPECT_TRUE(AddPaymentKindToCatalogue(
      {.code = 10000, .kind = 1, .inputField = -2, .sumGroups = 0x01020304}));
  EXPECT_TRUE(AddPaymentKindToCatalogue({.code = 14000, .kind = 3, .method = 7, .keptAtClose = 1}));
  ASSERT_TRUE(SavePaymentKindCatalogue());
  const auto bytes = ReadFileBytes(dir / "Payments.bin");
  ASSERT_EQ(bytes.size(), 2 * kPaymentKindSize);
  EXPECT_EQ(bytes[0], 0x10);  // 10000 = 0x2710
  EXPECT_EQ(bytes[1], 0x27);
  EXPECT_EQ(bytes[4], 1);
  // The input field starts at offset 6, after the code (4 bytes), kind and deleted flag. -2 is
  // 0xFFFE, low byte first. The sum groups fill the last four bytes, 17 to 20.
  EXPECT_EQ(bytes[6], 0xFE);
  EXPECT_EQ(bytes[17], 0x04);
  EXPECT_EQ(bytes[20], 0x01);
  EXPECT_EQ(ParsePaymentKind(&bytes[kPaymentKindSize]), Entry(14000));

  ClearPaymentKindCatalogue();
  // Saving an empty catalogue counts as success and removes the file, so no old entries are left
  // on disk.
  ASSERT_TRUE(SavePaymentKindCatalogue());
  EXPECT_FALSE(std::filesystem::exists(dir / "Payments.bin"));
}

TEST_F(CatalogueTest, WithoutPaymentsFileTheBuildStillRuns) {
  ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
  BuildPaymentKindCatalogue();
  // A table that has no file is not written, so nothing is added either.
  EXPECT_EQ(PaymentKindCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "Payments.dat"));
}

}  // namespace
