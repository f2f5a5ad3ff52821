/*
 * Checks the month keys and the extra payments store against real files in a temporary data
 * folder. The fixture sets up the folder, the table registry and the engine; tests then fill
 * ExtraPayments.stdf through saves or by hand, open the table and look at the results through the
 * load functions or the raw text. Hand-written lines must be in place before OpenExtraPayments,
 * which scans the file. The back-fill tests also need system settings and SalData records, and one
 * of them lets a child process change an entry while the fill is under way.
 */
#include "payroll/engine/extra_payments.h"

#include <gtest/gtest.h>

#include <array>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_key.h"
#include "payroll/engine/payments_fixture.h"
#include "shared/records/registry_scope.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/other_change_at_write.h"
#include "testsupport/temp_dir.h"

namespace {

// Keys order like their months and split back.
TEST(MonthKeyTest, BuildsAndSplits) {
  struct Case {
    int month, year, key;
  };
  // The key is the year less 2000 in the upper 16 bits plus the month, so 3.2025 gives 25 * 65536
  // + 3. The 1999 case makes it negative: -65529 must split by rounding down to -1, as rounding
  // towards zero would give the year 2000.
  for (const Case& c : {Case{1, 2000, 1}, Case{12, 2000, 12}, Case{3, 2025, (25 << 16) + 3},
                        Case{12, 2025, (25 << 16) + 12}, Case{1, 2026, (26 << 16) + 1},
                        Case{3, 2026, (26 << 16) + 3}, Case{12, 2099, (99 << 16) + 12},
                        Case{7, 1999, -65536 + 7}}) {
    EXPECT_EQ(MakeMonthKey(c.month, c.year), c.key) << c.month << "." << c.year;
    int month = 0, year = 0;
    SplitMonthKey(c.key, month, year);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(year, c.year);
  }
  // The year outweighs the month: 12.2025 is 1638412 and 1.2026 is 1703937, although 12 is greater
  // than 1.
  EXPECT_LT(MakeMonthKey(12, 2025), MakeMonthKey(1, 2026));
  EXPECT_LT(MakeMonthKey(2, 2025), MakeMonthKey(3, 2025));
}

// Fields outside the key and the amount stay 0, so with amount 0 the result equals what
// FindExtraPayment returns for an absent entry.
ExtraPaymentEntry Entry(std::uint32_t employee, int year, std::uint32_t code,
                        std::uint32_t amount) {
  ExtraPaymentEntry e;
  e.employee = employee;
  e.year = std::uint16_t(year);
  e.code = code;
  e.amount = amount;
  return e;
}

class ExtraPaymentsTest : public ::testing::Test {
 protected:
  std::string FileText() const { return ReadFileText(dir / "ExtraPayments.stdf"); }
  // Writes the lines as the file holds them: padded to one length.
  void WriteLines(std::string text) const {
    std::size_t longest = 0;
    for (std::size_t p = 0; p < text.size();) {
      // Each line, the last one too, must end with CR LF. Without it `find` returns npos, adding 2
      // wraps to 1, and the loop would start over without end.
      const std::size_t end = text.find("\r\n", p) + 2;
      longest = std::max(longest, end - p);
      p = end;
    }
    PadLines(text, longest);
    WriteFileText(dir / "ExtraPayments.stdf", text);
  }

  // Members are destroyed in reverse order, so being first keeps the folder in place until the
  // engine and the tables have gone.
  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

TEST_F(ExtraPaymentsTest, EntryBytesFollowTheStoredLayout) {
  // Four different bytes in the employee number make the byte order visible: little-endian storage
  // must put 0x04 first.
  ExtraPaymentEntry e = Entry(0x01020304, 2025, 10195, 123456);
  e.payMonth = 12;
  e.payYear = 2025;
  e.deduct = 1;
  e.fromDay = 1, e.fromMonth = 1, e.fromYear = 2025;
  e.toDay = 31, e.toMonth = 12, e.toYear = 2025;
  e.included = 1;
  e.declared = 1;
  e.lastMonthSum = 777;
  std::array<std::uint8_t, kExtraPaymentEntrySize> bytes{};
  StoreExtraPaymentEntry(e, bytes);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(ReadU16(&bytes[4]), 2025);
  EXPECT_EQ(ReadU32(&bytes[6]), 10195u);
  EXPECT_EQ(ReadU32(&bytes[10]), 123456u);
  EXPECT_EQ(bytes[14], 12);
  EXPECT_EQ(ReadU16(&bytes[15]), 2025);
  EXPECT_EQ(bytes[17], 1);
  EXPECT_EQ(bytes[22], 31);
  EXPECT_EQ(ReadU16(&bytes[24]), 2025);
  EXPECT_EQ(ReadU32(&bytes[28]), 777u);
  // Reading the bytes back covers the fields without an offset check of their own, such as the
  // included and declared marks.
  EXPECT_EQ(ParseExtraPaymentEntry(bytes), e);
}

TEST_F(ExtraPaymentsTest, LinesWriteOptionalFieldsEmptyAndReadBack) {
  ExtraPaymentEntry e = Entry(17, 2025, 10190, 50000);
  e.payMonth = 10;
  e.payYear = 2025;
  std::string line;
  FormatExtraPaymentLine(line, e);
  // The six semicolons at the end open the empty deduct, from, to, included, declared and last sum
  // fields; the entry still reads back equal because empty means 0.
  EXPECT_EQ(line, "17;2025;10190;50000;10;2025;;;;;;\r\n");
  ExtraPaymentEntry back;
  ASSERT_TRUE(ParseExtraPaymentLine(back, line));
  EXPECT_EQ(back, e);

  e.deduct = 1;
  e.fromDay = 15, e.fromMonth = 9, e.fromYear = 2024;
  e.toDay = 14, e.toMonth = 9, e.toYear = 2025;
  e.included = 1;
  e.lastMonthSum = 4166;
  FormatExtraPaymentLine(line, e);
  // Declared is still 0 and so leaves an empty field between the included mark and 4166, which
  // keeps the sum in field 11.
  EXPECT_EQ(line, "17;2025;10190;50000;10;2025;1;15.09.2024;14.09.2025;1;;4166\r\n");
  ASSERT_TRUE(ParseExtraPaymentLine(back, line));
  EXPECT_EQ(back, e);
}

TEST_F(ExtraPaymentsTest, ParsingKeepsOtherFieldsOfABadDateAndRefusesMissingKeys) {
  ExtraPaymentEntry e;
  // 31 February spoils only the from date; the to date and the mark behind it are still read. The
  // line stops after field 9, so declared and the last sum come out as 0.
  ASSERT_TRUE(ParseExtraPaymentLine(e, "5;2024;10195;900;12;2024;;31.02.2024;31.12.2024;1"));
  EXPECT_EQ(e.fromDay, 0);
  EXPECT_EQ(e.fromYear, 0);
  EXPECT_EQ(e.toDay, 31);
  EXPECT_EQ(e.included, 1);
  EXPECT_EQ(e.lastMonthSum, 0u);
  // Numbers are read from the first digit of their field.
  ASSERT_TRUE(ParseExtraPaymentLine(e, "5;x2024;10195;  900"));
  EXPECT_EQ(e.year, 2024);
  EXPECT_EQ(e.amount, 900u);
  // One line for each way to fail: amount 0, year 0, employee 0, an empty code and no amount field
  // at all.
  for (const char* bad :
       {"5;2024;10195;0", "5;0;10195;10", "0;2024;10195;10", "5;2024;;10", "5;2024;10195"})
    EXPECT_FALSE(ParseExtraPaymentLine(e, bad)) << bad;
}

// No table is opened here. The lookup still hands back the key it was asked for, and the refused
// save must not create the file.
TEST_F(ExtraPaymentsTest, WithoutATableNothingIsReadOrWritten) {
  ExtraPaymentEntry out;
  FindExtraPayment(3, 2025, 10190, out);
  EXPECT_EQ(out, Entry(3, 2025, 10190, 0));
  EXPECT_FALSE(SaveExtraPayment(Entry(3, 2025, 10190, 10)));
  EXPECT_FALSE(CheckExtraPaymentsDuplicates());
  EXPECT_EQ(BackfillExtraPaymentsPaid(), 0);
  CloseExtraPaymentsFile();  // no object: nothing happens
  EXPECT_FALSE(std::filesystem::exists(dir / "ExtraPayments.stdf"));
}

TEST_F(ExtraPaymentsTest, SavesKeepEntriesSortedByCodeThenYear) {
  OpenExtraPayments();
  ASSERT_TRUE(ExtraPaymentsTable());
  // Saved in neither code nor year order, so the order checked below has to come from the sort.
  ASSERT_TRUE(SaveExtraPayment(Entry(8, 2025, 10195, 300)));
  ASSERT_TRUE(SaveExtraPayment(Entry(8, 2025, 10190, 200)));
  ASSERT_TRUE(SaveExtraPayment(Entry(8, 2024, 10190, 100)));
  ASSERT_TRUE(SaveExtraPayment(Entry(3, 2025, 10190, 50)));
  ASSERT_TRUE(SaveExtraPayment(Entry(8, 2025, 10190, 250)));  // replaces

  const auto entries = LoadEmployeeExtraPayments(8);
  // Four saves for employee 8 leave three entries, because the last one has the key of the second
  // and changes its amount from 200 to 250.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], Entry(8, 2024, 10190, 100));
  EXPECT_EQ(entries[1], Entry(8, 2025, 10190, 250));
  EXPECT_EQ(entries[2], Entry(8, 2025, 10195, 300));
  EXPECT_EQ(LoadEmployeeYearExtraPayments(8, 2025).size(), 2u);

  ExtraPaymentEntry found;
  FindExtraPayment(8, 2025, 10195, found);
  EXPECT_EQ(found.amount, 300u);
  FindExtraPayment(8, 2023, 10195, found);
  // `found` still held the 300 of the previous lookup, so this also shows that a miss clears the
  // old values.
  EXPECT_EQ(found, Entry(8, 2023, 10195, 0));

  // The file holds employee 3 before employee 8.
  const std::string text = FileText();
  EXPECT_LT(text.find("3;2025;10190;50"), text.find("8;2024;10190;100"));
  EXPECT_FALSE(CheckExtraPaymentsDuplicates());
}

TEST_F(ExtraPaymentsTest, DeletingTheLastEntryRemovesTheEmployeesLines) {
  OpenExtraPayments();
  ASSERT_TRUE(SaveExtraPayment(Entry(4, 2025, 10190, 10)));
  ASSERT_TRUE(SaveExtraPayment(Entry(9, 2025, 10190, 20)));
  // The employee has lines but none with this code: the update itself does not fail, yet the
  // result must be false.
  EXPECT_FALSE(DeleteExtraPayment(4, 2025, 10195));
  ASSERT_TRUE(DeleteExtraPayment(4, 2025, 10190));
  EXPECT_TRUE(LoadEmployeeExtraPayments(4).empty());
  EXPECT_EQ(FileText().find("4;2025"), std::string::npos);
  EXPECT_EQ(LoadEmployeeExtraPayments(9).size(), 1u);
}

TEST_F(ExtraPaymentsTest, FindsDuplicatesWrittenByOtherMeans) {
  // Written by hand because SaveExtraPayment would replace the first entry instead of adding a
  // second. The 10195 line between the two equal keys makes sure that more than neighbouring lines
  // are compared.
  WriteLines(
      "2;2025;10190;10;10;2025\r\n"
      "5;2025;10190;10;10;2025\r\n"
      "5;2025;10195;10;12;2025\r\n"
      "5;2025;10190;99;10;2025\r\n");
  OpenExtraPayments();
  EXPECT_TRUE(CheckExtraPaymentsDuplicates());

  WriteLines(
      "5;2024;10190;10;10;2024\r\n"
      "5;2025;10190;10;10;2025\r\n");
  // The file was replaced underneath the table, so it is opened again to scan the new lines. The
  // two entries share employee and code but not the year, which makes them distinct.
  OpenExtraPayments();
  EXPECT_FALSE(CheckExtraPaymentsDuplicates());
}

TEST_F(ExtraPaymentsTest, BackfillTakesTheLastMonthSumFromTheSalDataOfTheSpreadToMonth) {
  // Current month 03.2025: a spread-to month of 12.2024 is read from its
  // archives, one of 05.2025 from the live table.
  SystemSettings settings;
  settings.SetMarker(1);
  settings.SetCurrentMonth(3);
  settings.SetCurrentYear(2025);
  SetSystemSettings(settings);
  // Employee 8 has a live 13th salary sum of 90, so an entry of his filled by mistake from the
  // live table would show 9000 instead of 0 or 55.
  WriteRecordFile(dir / "SalData.dat",
                  {TestRecord(7).Text(10157, "412.50"), TestRecord(8).Text(10195, "90")});
  ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
  SetSystemSettings(settings);
  std::filesystem::create_directories(dir / "Archives");
  // The archive holds only field 10195 for employee 7 and the live table only 10157, so reading
  // the wrong source would find no sum.
  WriteRecordFile(dir / "Archives/SD_12_24.dat", {TestRecord(7).Text(10195, "1200.10")});

  WriteLines(
      "7;2024;10195;500;12;2024;;01.01.2024;31.12.2024;1\r\n"        // archive: 1200.10
      "7;2025;10190;500;10;2025;;15.09.2024;31.05.2025;1\r\n"        // live: 412.50
      "8;2023;10195;500;12;2023;;01.01.2023;31.12.2023;1\r\n"        // 2023: untouched
      "8;2025;10195;500;12;2025;;01.01.2025;31.05.2025;\r\n"         // not included
      "8;2025;10190;500;10;2025;;15.09.2024;30.11.2024;1\r\n"        // no archive: untouched
      "8;2024;10195;500;12;2024;;01.01.2024;31.03.2025;1;;55\r\n");  // has a sum
  OpenExtraPayments();
  EXPECT_EQ(BackfillExtraPaymentsPaid(), 0);

  struct Expect {
    std::uint32_t employee;
    int year;
    std::uint32_t code;
    std::uint32_t lastMonthSum;
  };
  // Sums are in cents: "1200.10" becomes 120010 and "412.50" becomes 41250.
  for (const Expect& x :
       {Expect{7, 2024, 10195, 120010}, Expect{7, 2025, 10190, 41250}, Expect{8, 2023, 10195, 0},
        Expect{8, 2025, 10195, 0}, Expect{8, 2025, 10190, 0}, Expect{8, 2024, 10195, 55}}) {
    ExtraPaymentEntry e;
    FindExtraPayment(x.employee, x.year, x.code, e);
    EXPECT_EQ(e.lastMonthSum, x.lastMonthSum) << x.employee << " " << x.year << " " << x.code;
  }
}

// Another copy of the program marks the entry declared after the fill read
// it, before the fill writes its sum: both stay.
TEST_F(ExtraPaymentsTest, BackfillKeepsWhatAnotherProgramStoredMeanwhile) {
  SystemSettings settings;
  settings.SetMarker(1);
  settings.SetCurrentMonth(3);
  settings.SetCurrentYear(2025);
  SetSystemSettings(settings);
  WriteRecordFile(dir / "SalData.dat", {TestRecord(7).Text(10157, "412.50")});
  ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
  SetSystemSettings(settings);
  // Ends with the included mark in field 9, so the ";1" that the child process adds below is the
  // declared mark in field 10.
  const std::string line = "7;2025;10190;500;10;2025;;15.09.2024;31.05.2025;1";
  WriteLines(line + "\r\n");
  OpenExtraPayments();
  const OtherChangeAtWrite other(dir / "ExtraPayments.stdf", [&] {
    ChildProcess dialog({DataWriterProgram().string(), "extra-payments-window",
                         (dir / "ExtraPayments.stdf").string(), "7", "2025", "10190"});
    // Waiting for this answer makes sure the child has loaded the entry before it is told to
    // change it.
    EXPECT_EQ(dialog.ReadLine(), "shown 500");
    EXPECT_TRUE(dialog.Send("change " + line + ";1"));
    EXPECT_EQ(dialog.ReadLine(), "stored");
    // The child has to finish before the callback returns, so its change is in the file by the
    // time the fill goes on to write.
    EXPECT_EQ(dialog.Wait(), 0);
  });
  ASSERT_TRUE(other.Held());
  EXPECT_EQ(BackfillExtraPaymentsPaid(), 0);
  EXPECT_TRUE(other.Made());
  ExtraPaymentEntry e;
  FindExtraPayment(7, 2025, 10190, e);
  // The sum comes from the fill and the mark from the child. Writing the whole entry as first read
  // would have put declared back to 0.
  EXPECT_EQ(e.lastMonthSum, 41250u);
  EXPECT_EQ(e.declared, 1);
}

TEST_F(ExtraPaymentsTest, ClosingTheFileKeepsTheObject) {
  OpenExtraPayments();
  ASSERT_TRUE(SaveExtraPayment(Entry(1, 2025, 10190, 10)));
  CloseExtraPaymentsFile();
  ASSERT_TRUE(ExtraPaymentsTable());
  ExtraPaymentEntry e;
  // The lookup works after the handle was closed, so closing needs no new call to
  // OpenExtraPayments; only CloseExtraPayments gives up the object.
  FindExtraPayment(1, 2025, 10190, e);
  EXPECT_EQ(e.amount, 10u);
  CloseExtraPayments();
  EXPECT_FALSE(ExtraPaymentsTable());
}

}  // namespace
