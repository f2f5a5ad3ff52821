/*
 * Checks the printed list against hand-worked rows, reading the job back both parsed and as raw
 * bytes. The tests build their records, call Register() and then go through Write(), which puts
 * the job at one fixed path; the column test calls the title and row functions directly instead.
 * Together they cover the layouts, the selection, the total and a failed write.
 */
#include "payroll/banks/bank_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "payroll/banks/bank_fixture.h"
#include "payroll/engine/engine_scope.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "testsupport/failing_opens.h"

namespace {

// Gives the tests a writer fixed to the advance payment, whose amounts they store in payroll field
// 14402, and two ways to read the result.
class BankListTest : public BankFixture {
 protected:
  std::filesystem::path Job() const { return dir / "DataFile.txt"; }
  // An employer or a division of 0 sets no limit.
  BankListJob Write(std::int32_t bank, std::uint32_t employer = 0, std::uint32_t division = 0) {
    BankFileRequest request;
    request.bank = bank;
    request.employer = employer;
    request.division = division;
    request.paymentType = kBankPayAdvance;
    return WriteBankListJob(request, Job(), "Salaries", PrinterSettings{});
  }
  // A job that cannot be read fails the test but yields an empty PrintJob, so an empty result is
  // not dereferenced.
  PrintJob Read() {
    PrintJobReadResult read = ReadPrintJob(Job());
    EXPECT_TRUE(read.job) << read.error;
    return read.job ? *read.job : PrintJob{};
  }
  std::string Text() {
    const auto bytes = LoadFileToGlobal(Job());
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }

  // Constructed after the BankFixture base and destroyed before it, so the fixture outlives the
  // engine scope.
  PayrollEngineScope engine_;
};

}  // namespace

TEST_F(BankListTest, Bank10ListsNameNumberIbanAndAmountWithTheTotalAfterThreeTabs) {
  Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp);
  Employee(2, "Мария"_cp, "Иванова"_cp, "Петрова"_cp).Text(150, "80020300401234");
  Employee(3, "Петър"_cp, "Петров"_cp, "Петров"_cp);
  for (std::uint32_t id : {1u, 2u, 3u}) Account(id, 10, "BG80BNBG96611020345678");
  PayrollData(1).Text(14402, "100");
  PayrollData(2).Text(14402, "20.5");
  // Chosen, but an amount of 0 gives no row.
  PayrollData(3).Text(14402, "0");
  Register();
  ASSERT_EQ(Write(10), BankListJob::Written);
  const PrintJob job = Read();
  EXPECT_EQ(job.windowTitle, "Salaries");
  EXPECT_EQ(job.titles, (std::vector<std::string>{"Име"_cp, "ЕГН"_cp, "IBAN", "Сума"_cp}));
  // Two employees and the total, 100.00 + 20.50 = 120.50.
  ASSERT_EQ(job.rows.size(), 3u);
  EXPECT_EQ(job.rows[0], (std::vector<std::string>{"Иван Петров Иванов"_cp, "7501020018",
                                                   "BG80BNBG96611020345678", "100.00"}));
  EXPECT_EQ(job.rows[1][1], "8002030040");  // cut at 10 characters
  EXPECT_TRUE(Text().ends_with("Data:\r\n" + std::string("Иван Петров Иванов"_cp) +
                               "\t7501020018\tBG80BNBG96611020345678\t100.00\r\n" +
                               std::string("Мария Иванова Петрова"_cp) +
                               "\t8002030040\tBG80BNBG96611020345678\t20.50\r\n\t\t\t120.50\r\n"));
}

// Each bank's titles and columns; the amount sits third except for banks
// 9-11, and bank 4 raises the row's small letters.
TEST_F(BankListTest, EachBankHasItsColumns) {
  struct Case {
    std::int32_t bank;
    const char* titles;  // UTF-8
    const char* row;     // UTF-8
  };
  const Case cases[] = {
      {1, "Име\tЕГН\tСума\tIBAN", "Иван Петров\t7501020018\t5.00\tBG80BNBG96611020345678"},
      {2, "Име\tЕГН\tСума\tBIC код\tIBAN",
       "Иван Петров\t7501020018\t5.00\tBNBGBGSF\tBG80BNBG96611020345678"},
      {3, "Име\tЕГН\tСума\tСметка Кт", "Иван Петров\t7501020018\t5.00\tBG80BNBG96611020345678"},
      {4, "Име\tЕГН\tСума\tIBAN", "ИВАН ПЕТРОВ\t7501020018\t5.00\tBG80BNBG96611020345678"},
      {6, "Име\tЕГН\tСума\tIBAN\tЛична карта",
       "Иван Петров\t7501020018\t5.00\tBG80BNBG96611020345678\tBNBGBGSF"},
      {7, "Име\tЕГН\tСума", "Иван Петров\t7501020018\t5.00"},
      {9, "Име\tЕГН\tIBAN\tСума", "Иван Петров\t7501020018\tBG80BNBG96611020345678\t5.00"},
      {12, "Име\tЕГН\tСума\tIBAN", "Иван Петров\t7501020018\t5.00\tBG80BNBG96611020345678"},
      {13, "Име\tЕГН\tСума\tСметка", "Иван Петров\t7501020018\t5.00\tBG80BNBG96611020345678"},
      {25, "Име\tЕГН\tСума\tIBAN", "Иван Петров\t7501020018\t5.00\tBG80BNBG96611020345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    Reset();
    Employee(1, "Иван"_cp, "", "Петров"_cp);
    // Field 201 has 8 characters here, below both cuts (31 and 63), and shows just in the rows of
    // banks 2 and 6.
    Account(1, c.bank, "BG80BNBG96611020345678").Text(201, "BNBGBGSF");
    PayrollData(1).Text(14402, "5");
    Register();
    EXPECT_EQ(BankListTitles(c.bank), cp1251::FromUtf8(c.titles));
    std::string row;
    const std::size_t length = WriteBankListRow(c.bank, 1, kBankPayAdvance, row);
    EXPECT_EQ(length, row.size());
    EXPECT_EQ(row, cp1251::FromUtf8(c.row));
    EXPECT_EQ(WriteBankListRow(c.bank, 1, kBankPaySalary, row), 0u);  // no payslip: 0
  }
}

// The list holds the file's employees: the employer, division and "to send"
// marks of the screen decide, not the main window's filter.
TEST_F(BankListTest, TheListTakesTheFilesSelection) {
  // One employee per reason: 2 has another employer, 3 another division, 4 a mark against sending,
  // 5 is deleted; 1 passes every selection below.
  Employee(1, "А"_cp, "", "Първи"_cp, 1, 7);
  Employee(2, "Б"_cp, "", "Втори"_cp, 2, 7);
  Employee(3, "В"_cp, "", "Трети"_cp, 1, 8);
  Employee(4, "Г"_cp, "", "Четвърти"_cp, 1, 7);
  Employee(5, "Д"_cp, "", "Пети"_cp, 1, 7).Deleted();
  for (std::uint32_t id : {1u, 2u, 3u, 5u}) Account(id, 1, "BG80BNBG96611020345678");
  Account(4, 1, "BG80BNBG96611020345678", "Не"_cp);
  for (std::uint32_t id = 1; id <= 5; ++id) PayrollData(id).Text(14402, "10");
  Register();
  struct Case {
    std::uint32_t employer, division;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, 0, {"А Първи"_cp, "Б Втори"_cp, "В Трети"_cp}},
      {1, 0, {"А Първи"_cp, "В Трети"_cp}},
      {1, 7, {"А Първи"_cp}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Write(1, c.employer, c.division), BankListJob::Written);
    std::vector<std::string> names;
    // The total row has an empty first cell and is passed over.
    for (const auto& row : Read().rows)
      if (!row[0].empty()) names.push_back(row[0]);
    EXPECT_EQ(names, c.names);
  }
  // The job of the last case is removed first, so the check at the end shows that neither call
  // wrote one.
  std::filesystem::remove(Job());
  // Employer 2 has nobody in division 8, and nobody here is paid through bank 3.
  EXPECT_EQ(Write(1, 2, 8), BankListJob::NobodyChosen);
  EXPECT_EQ(Write(3), BankListJob::NobodyChosen);
  EXPECT_FALSE(std::filesystem::exists(Job()));
}

TEST_F(BankListTest, AJobThatCannotBeWrittenLeavesNothing) {
  Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp);
  Account(1, 1, "BG80BNBG96611020345678");
  PayrollData(1).Text(14402, "10");
  Register();
  // An older job lies at the path, so the test also shows that a failed write does not leave it
  // there to pass for the new one.
  ASSERT_TRUE(WriteWholeFile(Job(), std::string_view("old job\r\n")));
  // Set up after the old job is stored, since from here each open that may create a file fails for
  // lack of space; other opens go through.
  FailingOpens failing(
      [](const std::filesystem::path&, int flags) { return (flags & O_CREAT) != 0 ? ENOSPC : 0; });
  EXPECT_EQ(Write(1), BankListJob::WriteFailed);
  EXPECT_FALSE(std::filesystem::exists(Job()));
}

// Whoever the bank's file leaves out (no IBAN where its layout needs one) is
// not listed either, so the list and the file name the same employees.
TEST_F(BankListTest, TheListLeavesOutWhomTheFileLeavesOut) {
  // Bank 1 takes the general way, bank 12 the one through WriteStandardBankListJob().
  for (const std::int32_t bank : {1, 12}) {
    SCOPED_TRACE(bank);
    Reset();
    Employee(1, "Иван"_cp, "", "Петров"_cp);
    Employee(2, "Мария"_cp, "", "Петрова"_cp);
    Account(1, bank, "BG80BNBG96611020345678");
    // One character short of 22, so GetEmployeeIban() gives an empty text.
    Account(2, bank, "BG80BNBG9661102034567");
    PayrollData(1).Text(14402, "10");
    PayrollData(2).Text(14402, "20");
    PayerBank(bank);
    Register();
    ASSERT_EQ(Write(bank), BankListJob::Written);
    const PrintJob job = Read();
    ASSERT_EQ(job.rows.size(), 2u);
    EXPECT_EQ(job.rows[0][0], std::string("Иван Петров"_cp));
    // Not 30.00: whoever is left out does not count in the total either.
    EXPECT_EQ(job.rows[1][2], "10.00");  // the total
  }
}
