/*
 * Writes lines and whole payslips to temporary files and compares the bytes, and checks the lines
 * of a text payslip column by column. The printer tests go through Open, WritePrinterLine and
 * Close and then read the file back; /dev/full stands for a device that opens and then refuses the
 * data. The payslip tests share a fixture with a sample company, because the names of payment
 * kinds and the Staff record come from its tables. Without a heading the item rows begin at
 * lines[3], so the expected line numbers shift with the number of rows.
 */
#include "payroll/main/print/matrix_text.h"

#include <gtest/gtest.h>

#include "payroll/main/print/payslip_drawing.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/values/dates.h"
#include "testsupport/temp_dir.h"

namespace {

// A device standing in for the printer: an empty file.
std::filesystem::path EmptyDevice(const TempDir& dir) {
  // Open creates nothing, so the file has to exist before a printer is opened on it.
  const auto path = dir / "lpt";
  WriteFileText(path, "");
  return path;
}

TEST(MatrixPrinterLine, IndentTextConversionAndTheLineWidth) {
  struct Case {
    int width;
    int indent;
    std::string text;
    bool convert;
    std::string written;
  };
  // Я is 0xDF in Windows-1251; the conversion lowers it by 64, which gives 0x9F.
  const std::string ya = "Я"_cp;
  // The converted case is split into two literals because \x takes all hex digits that follow, and
  // 1a would become part of the escape. Width 8 with indent 5 leaves 3 places, so abcdef is cut to
  // abc. Indent 12 is held at 8, where no text fits, yet its blanks are still written: only blanks
  // of the text are dropped. Width 600 with indent 590 leaves room for 10 letters.
  const Case cases[] = {
      {80, 4, "abc", false, "    abc\r\n"},
      {80, 4, "abc   ", false, "    abc\r\n"},  // blanks at the end dropped
      {80, 4, "    ", false, "\r\n"},           // blanks alone: no indent
      {80, 4, "", false, "\r\n"},               // nothing
      {80, 0, ya + "1a", true,
       "\x9F"
       "1a\r\n"},                               // Я leaves as 0x9F
      {80, 0, ya, false, ya + "\r\n"},          // unconverted
      {8, 5, "abcdef", false, "     abc\r\n"},  // cut at the line width
      {8, 12, "abc", false, "        \r\n"},    // the indent held within it
      {600, 590, "abcdefghijklmn", false, std::string(590, ' ') + "abcdefghij\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MatrixPrinter printer;
    ASSERT_TRUE(printer.Open(EmptyDevice(dir)));
    printer.SetLineWidth(c.width);
    EXPECT_TRUE(WritePrinterLine(printer, c.indent, c.text, c.convert));
    EXPECT_TRUE(printer.Close());
    EXPECT_EQ(ReadFileText(dir / "lpt"), c.written) << c.indent << " " << c.text;
  }
}

TEST(MatrixPrinterLine, ADeviceThatCannotBeOpenedOrWritten) {
  TempDir dir;
  MatrixPrinter missing;
  EXPECT_FALSE(missing.Open(dir / "no-printer"));
  EXPECT_FALSE(std::filesystem::exists(dir / "no-printer"));  // nothing created
  // The path is kept even after a failed opening.
  EXPECT_EQ(missing.Device(), dir / "no-printer");
  EXPECT_FALSE(WritePrinterLine(missing, 0, "abc", false));

  MatrixPrinter full;  // a full disk
  // On Linux /dev/full opens normally but refuses writes as a full disk would, so the failure
  // appears only with the first line.
  ASSERT_TRUE(full.Open("/dev/full"));
  EXPECT_FALSE(WritePrinterLine(full, 0, "abc", false));
  EXPECT_TRUE(full.Failed());
  // A failure sticks: a later line is refused too, even an empty one, and Close still reports it.
  EXPECT_FALSE(WritePrinterLine(full, 0, "", false));
  EXPECT_FALSE(full.Close());
}

TEST(MatrixPrinterLine, AnOpenedFileIsWrittenFromTheStart) {
  TempDir dir;
  WriteFileText(dir / "lpt", "an earlier job, longer than this one");
  MatrixPrinter printer;
  ASSERT_TRUE(printer.Open(dir / "lpt"));
  // The new line is shorter than the earlier job, so a leftover tail of the old text would show in
  // the comparison.
  EXPECT_TRUE(WritePrinterLine(printer, 0, "x", false));
  EXPECT_TRUE(printer.Close());
  EXPECT_EQ(ReadFileText(dir / "lpt"), "x\r\n");
}

class PayslipTextTest : public ::testing::Test {
 protected:
  // A record that cannot be read marks the test as failed and comes back as it was left by the
  // reading; the ASSERT form cannot be used in a function that returns a value.
  static RecordBuffer Read(TableId table, std::uint32_t id) {
    RecordBuffer r{};
    EXPECT_TRUE(TableReadRecord(table, id, r));
    return r;
  }
  // Set up anew for each test, since the framework builds a new fixture object every time; a test
  // asserts ok() first so that a failed setup stops it there.
  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
};

// An item without a kind in the catalogue keeps its row, named by its code.
TEST_F(PayslipTextTest, AnItemWithoutAKindKeepsItsRow) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10000, 20, 2000.00, p));
  EXPECT_TRUE(AddDeductionItem(14100, 6.58f, 131.60, p));
  // The second deduction beside a single accrual, so it makes the second item row, lines[4].
  EXPECT_TRUE(AddDeductionItem(9999, 0, 7.25, p));
  p.totalAccruals = 2000.00;
  p.totalDeductions = 138.85;
  const auto lines = PayslipTextLines(3, 2025, p, {}, kCurrencyAsMonth);
  ASSERT_GE(lines.size(), 6u);
  const std::string name = "9999 Неизвестно перо"_cp;
  EXPECT_EQ(lines[4].substr(37, name.size()), name);
  EXPECT_EQ(lines[4].substr(62, 6), "  7.25");
  EXPECT_EQ(lines[5], std::string(69, '-'));
}

TEST_F(PayslipTextTest, ItemRowsAndTheirPositions) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10005, 21, 144.00, p));
  EXPECT_TRUE(AddAccrualItem(10110, 1.5f, 30.25, p));
  EXPECT_TRUE(AddAccrualItem(10000, 2.5f, 0, p));
  EXPECT_TRUE(AddDeductionItem(14100, 2.5f, 131.60, p));
  EXPECT_TRUE(AddDeductionItem(14000, 0, 172.44, p));
  p.totalAccruals = 174.25;
  p.totalDeductions = 304.04;
  p.taxBase = 120.5;
  const auto lines = PayslipTextLines(3, 2025, p, {}, kCurrencyAsMonth);
  // Three item rows, after the longer of the two lists, and eight other lines.
  ASSERT_EQ(lines.size(), 11u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), std::size_t(kPayslipTextWidth));
  EXPECT_EQ(lines[0], std::string(69, '-'));
  EXPECT_EQ(lines[1].substr(1, 10), "Начисления"_cp.view());
  EXPECT_EQ(lines[1].substr(37, 7), "Удръжки"_cp.view());
  // Accrual 10005, quantity 21: a blank and 21.0, its 0 at 25; the deduction
  // percentage 2.5: a blank and 2.500, the last 0 at 58.
  EXPECT_EQ(lines[3].substr(21, 5), " 21.0");
  EXPECT_EQ(lines[3][25], '0');
  EXPECT_EQ(lines[3].substr(28, 7), " 144.00");
  EXPECT_EQ(lines[3].substr(53, 6), " 2.500");
  EXPECT_EQ(lines[3][58], '0');
  EXPECT_EQ(lines[3].substr(62, 6), "131.60");
  EXPECT_EQ(lines[3].substr(1, PaymentKindName(10005).size()), PaymentKindName(10005));
  EXPECT_EQ(lines[3].substr(37, 4), PaymentKindName(14100).substr(0, 4));
  EXPECT_EQ(lines[4].substr(21, 5), " 1.50");
  // The ten blanks cover the quantity: a deduction quantity of 0 prints nothing.
  EXPECT_EQ(lines[4].substr(52, 16), std::string(10, ' ') + "172.44");
  // The tie 2.5 rounds to the even digit, 2.
  EXPECT_EQ(lines[5].substr(21, 14), "    2         ");  // "%.0f", no amount
  EXPECT_EQ(lines[5].substr(36), std::string(33, ' '));  // no third deduction
  EXPECT_EQ(lines[6], std::string(69, '-'));
  EXPECT_EQ(lines[7].substr(1, 15), "Общо начисления"_cp.view());
  EXPECT_EQ(lines[7].substr(28, 7), " 174.25");
  EXPECT_EQ(lines[7].substr(61, 8), " 304.04 ");
  EXPECT_EQ(lines[8].substr(29, 6), "120.50");
  // 174.25 less 304.04 is -129.79: a net amount below zero is printed with its sign.
  EXPECT_EQ(lines[8].substr(60, 8), " -129.79");
  EXPECT_EQ(lines[9].substr(1, 17), "Осигурителна сума"_cp.view());
  EXPECT_EQ(lines[9].substr(18, 17), std::string(17, ' '));  // no insurable income
  EXPECT_EQ(lines[9].substr(37, 6), "Подпис"_cp.view());
}

TEST_F(PayslipTextTest, TwoAccrualsAndNoDeductionsOrNothingAtAll) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord two;
  EXPECT_TRUE(AddAccrualItem(10000, 21, 2000, two));
  EXPECT_TRUE(AddAccrualItem(10005, 7, 140, two));
  const auto lines = PayslipTextLines(3, 2025, two, {}, kCurrencyAsMonth);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3].substr(36), std::string(33, ' '));
  EXPECT_EQ(lines[4].substr(36), std::string(33, ' '));
  EXPECT_EQ(lines[5], std::string(69, '-'));

  const auto empty = PayslipTextLines(3, 2025, PayrollRecord{}, {}, kCurrencyAsMonth);
  ASSERT_EQ(empty.size(), 9u);  // one empty item row
  EXPECT_EQ(empty[3], std::string(69, ' '));
  EXPECT_EQ(empty[5].substr(18, 17), std::string(17, ' '));
  EXPECT_EQ(empty[6].substr(56), std::string(13, ' '));  // nothing to receive
}

TEST_F(PayslipTextTest, TheHeadingAndTheWrittenPayslip) {
  ASSERT_TRUE(sample.ok());
  const RecordBuffer staff = Read(kTableStaff, 1);
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10000, 21, 2000, p));
  p.totalAccruals = 2000;
  const auto lines = PayslipTextLines(3, 2025, p, staff, kCurrencyToEuro);
  const std::string name = " " + FormatStaffNameLine(staff);
  EXPECT_EQ(lines[0].substr(0, name.size()), name);
  const std::string period = " Март 2025 г."_cp;
  // The period ends in column 67, one before the last column of the line.
  EXPECT_EQ(lines[0].substr(68 - period.size(), period.size()), period);
  const std::string salary = " " + FormatSalaryLine(staff, 3, 2025, kCurrencyToEuro);
  EXPECT_EQ(lines[1].substr(0, std::min<std::size_t>(salary.size(), 69)), salary.substr(0, 69));
  // The position line exists only when it has text; it moves the first rule from lines[2] to
  // lines[3].
  const bool withPosition = !FormatPositionLine(staff).empty();
  EXPECT_EQ(lines[withPosition ? 3 : 2], std::string(69, '-'));

  TempDir dir;
  MatrixPrinter printer;
  ASSERT_TRUE(printer.Open(EmptyDevice(dir)));
  ASSERT_TRUE(WritePayslipText(printer, 3, 2, 3, 2025, p, staff, true, kCurrencyToEuro));
  EXPECT_TRUE(printer.Close());
  // The two lines of the top margin are bare CR LF, without the left margin of 3.
  std::string expected = "\r\n\r\n";
  for (std::string line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // А to я are 0xC0 to 0xFF in Windows-1251 and 0x80 to 0xBF after the subtraction; digits,
    // blanks and dashes lie below 0xC0 and stay as they are.
    for (char& c : line)
      if (static_cast<unsigned char>(c) >= 0xC0) c = char(static_cast<unsigned char>(c) - 64);
    expected += (line.empty() ? "" : "   ") + line + "\r\n";
  }
  EXPECT_EQ(ReadFileText(dir / "lpt"), expected);
}

TEST_F(PayslipTextTest, TheWritingStopsAtTheFirstFailedLine) {
  ASSERT_TRUE(sample.ok());
  MatrixPrinter printer;
  ASSERT_TRUE(printer.Open("/dev/full"));
  EXPECT_FALSE(WritePayslipText(printer, 0, 0, 3, 2025, PayrollRecord{}, {}, true, 0));
  EXPECT_TRUE(printer.Failed());
}

}  // namespace
