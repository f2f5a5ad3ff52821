/*
 * Checks the on-line files byte by byte against texts written out here. A test describes
 * employees, accounts, payroll data and the bank through the fixture, calls Register, writes
 * Bank.txt into the fixture's directory and reads it back. Tests that go through several banks
 * call Reset at the start of each round so that no records carry over. The day is fixed, which
 * makes the dates in the SWIFT messages predictable.
 */
#include "payroll/banks/online_banking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

#include "payroll/banks/bank_fixture.h"
#include "payroll/engine/engine_scope.h"
#include "shared/core/files.h"
#include "testsupport/failing_opens.h"

namespace {

class OnlineBankingTest : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    // The SWIFT messages print the current day, so the expected texts with "240305" hold only with
    // 5 March 2024 set here.
    SetBankToday({5, 3, 2024});
  }
  void TearDown() override { SetBankToday({}); }

  std::string Read(const char* name = "Bank.txt") {
    const auto bytes = LoadFileToGlobal(dir / name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
  // The request is for the advance in every test, which is why the tests put the amounts into
  // payroll field 14402. The result and the choice of employees are optional.
  bool Write(std::int32_t bank, BankFileResult* result = nullptr, std::uint32_t employer = 0,
             std::span<const std::uint32_t> staffIds = {}) {
    BankFileRequest request;
    request.bank = bank;
    request.employer = employer;
    request.paymentType = kBankPayAdvance;
    request.staffIds = staffIds;
    return WriteOnlineBankingFile(request, (dir / "Bank.txt").string(), result);
  }
  // Two employees of employer 1 paid 1000 and 250.75 as their advance.
  void TwoEmployees(std::int32_t bank) {
    Employer(1, "121212121", "Фирма ЕООД"_cp);
    Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp);
    Employee(2, "Мария"_cp, "Иванова"_cp, "Петрова"_cp).Text(150, "8002030040");
    Account(1, bank, "BG80BNBG96611020345678");
    Account(2, bank, "BG80BNBG96611020345678");
    PayrollData(1).Text(14402, "1000");
    PayrollData(2).Text(14402, "250.75");
  }

  // A member, so the engine is set up before SetUp and lives until after TearDown of each test.
  PayrollEngineScope engine_;
};

// The lines of a text, split at CR LF (the last one without its end).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// The expected MT103 message; the accounts, the currency, the day and the reason are fixed to the
// values the test sets. The name appears twice, under field 59 and after /IZL/. No line end
// follows "-}", so the next message joins directly.
std::string Mt103(const char* number, const char* amount, const std::string& name,
                  const char* egn) {
  return "{1:F01UNCRBGSFXXXX0000000000}{2:I103UNCRBGSFXXXXN0000}{4:\r\n"
         ":20:240305" +
         std::string(number) +
         "\r\n"
         ":23B:CRED\r\n"
         ":32A:240305BGN" +
         amount +
         "\r\n"
         ":50K:/BG79SOMB91301234567890\r\n"
         ":52D:SOMBBGSF\r\n"
         ":57D:BNBGBGSF\r\n"
         ":59:/BG80BNBG96611020345678\r\n" +
         name + "\r\n:70:" + std::string("Аванс"_cp) +
         "\r\n"
         ":71A:SHA\r\n"
         ":72:/DTYPE/BUDJ/OPER/BISER\r\n"
         "/DOC/NUM9DAT240305\r\n"
         "/EGN/" +
         egn + "\r\n/IZL/" + name + "\r\n-}";
}

}  // namespace

TEST_F(OnlineBankingTest, Bank3BeginsWithTheSummaryAndNumbersTheMessages) {
  TwoEmployees(3);
  Bank(3).Text(200, "BG79SOMB91301234567890").Text(204, "BGN");
  Register();
  BankFileResult result;
  // The whole file is compared, so the order counts too: the summary with 1000 + 250.75 as
  // "1250,75" first, then the messages numbered 1 and 2.
  ASSERT_TRUE(Write(3, &result));
  EXPECT_EQ(result.lines, 2);
  EXPECT_TRUE(result.omitted.empty());
  const std::string expected =
      "{1:F01UNCRBGSFXXXX0000000000}{2:I198UNCRBGSFXXXXN0000}{4:\r\n"
      ":20:240305/" +
      std::string("Аванс"_cp) +
      "\r\n"
      ":12:151\r\n"
      ":77E::B01:240305\r\n"
      ":B1T:007BGN1250,75\r\n"
      "-}" +
      Mt103("0000000001", "1000,00", "Иван Петров Иванов"_cp, "7501020018") +
      Mt103("0000000002", "250,75", "Мария Иванова Петрова"_cp, "8002030040");
  EXPECT_EQ(Read(), expected);
}

TEST_F(OnlineBankingTest, Bank1HasTheHeaderWithTotalAndCountAndEndsIn1A) {
  TwoEmployees(1);
  PayerBank(1).Text(101, "Общинска банка"_cp).Text(202, "05.03.2024");
  Register();
  ASSERT_TRUE(Write(1));
  const std::string line1 =
      "BP;" + std::string("Иван Петров Иванов"_cp) + ";BNBGBGSF;BG80BNBG96611020345678;;" +
      std::string("Общинска банка"_cp) + ";1000.00;" + std::string("Аванс"_cp) +
      ";;9;;;;121212121;0;0;" + std::string("Фирма ЕООД"_cp) + ";;;;\r\n";
  const std::string file = Read();
  EXPECT_EQ(file.substr(0, file.find("\r\n") + 2),
            "OBP;BP;20240305;SOMBBGSF;BG79SOMB91301234567890;;" + std::string("Фирма ООД"_cp) +
                ";BGN;1250.75;2;;\r\n");
  // The CR LF in front proves that the text begins a line and is not the tail of a longer one.
  EXPECT_NE(file.find("\r\n" + line1), std::string::npos);
  ASSERT_GE(file.size(), 3u);
  // The byte 0x1A must follow the last line end directly, with no line end of its own.
  EXPECT_EQ(file.substr(file.size() - 3), "\r\n\x1A");
}

// A ';', CR or LF in a text is written as a blank: every line keeps its
// values, and no SWIFT field is opened by a name.
TEST_F(OnlineBankingTest, SeparatorsInTextsBecomeBlanks) {
  struct Case {
    std::int32_t bank;
    std::size_t separators;  // ';' per employee line
    std::size_t lines;       // in the file
  };
  // Bank 1 has the header, two lines and the piece with 0x1A, so 4. Bank 8 has two lines and the
  // empty rest, so 3. For bank 3 the summary has 5 line ends and each message 15, which makes 35
  // line ends and 36 pieces.
  for (const Case& c : {Case{1, 20, 4}, Case{8, 10, 3}, Case{3, 0, 6 + 2 * 15}}) {
    SCOPED_TRACE(c.bank);
    Reset();
    Employer(1, "12;34", "Фирма;\r\nООД"_cp);
    // Left as it is, this name would put a line of its own beginning with ":59:" into the SWIFT
    // message; the count of such lines below must stay at one per employee.
    Employee(1, "Иван;\r\n:59:/X"_cp, "Петров"_cp, "Иванов;"_cp);
    Employee(2, "Мария"_cp, "Иванова"_cp, "Петрова"_cp);
    PayrollData(1).Text(14402, "10");
    PayrollData(2).Text(14402, "20");
    Account(1, c.bank, "BG80BNBG96611020345678");
    Account(2, c.bank, "BG80BNBG96611020345678");
    PayerBank(c.bank).Text(204, "Фирма;\r\nООД"_cp).Text(206, "За;\r\nмарт"_cp);
    Register();
    BankFileResult result;
    ASSERT_TRUE(Write(c.bank, &result));
    EXPECT_EQ(result.lines, 2);
    const std::vector<std::string> lines = Lines(Read());
    EXPECT_EQ(lines.size(), c.lines);
    if (c.bank == 3) {
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.starts_with(":59:"); }),
                2);
      continue;
    }
    // The header of bank 1 has 11 separators instead of 20, so it is checked apart and the
    // employee lines begin at index 1.
    const std::size_t first = c.bank == 1 ? 1 : 0;
    if (c.bank == 1) {
      EXPECT_EQ(std::ranges::count(lines[0], ';'), 11);
    }
    for (std::size_t i = first; i < first + 2; ++i)
      EXPECT_EQ(std::size_t(std::ranges::count(lines[i], ';')), c.separators) << lines[i];
  }
}

TEST_F(OnlineBankingTest, AnAmountBelowOneStotinkaGivesNothingInEveryFile) {
  for (const std::int32_t bank : {1, 3, 8}) {
    SCOPED_TRACE(bank);
    Reset();
    Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp);
    Employee(2, "Мария"_cp, "Иванова"_cp, "Петрова"_cp);
    Account(1, bank, "BG80BNBG96611020345678");
    Account(2, bank, "BG80BNBG96611020345678");
    // The two amounts lie on either side of the limit: 0.005 is left out and 0.01 is paid.
    PayrollData(1).Text(14402, "0.005");
    PayrollData(2).Text(14402, "0.01");
    PayerBank(bank);
    Register();
    BankFileResult result;
    ASSERT_TRUE(Write(bank, &result));
    EXPECT_EQ(result.lines, 1);
    EXPECT_EQ(result.omitted, (std::vector<BankFileOmission>{{1, BankOmission::NoAmount}}));
    EXPECT_EQ(Read().find("Иван Петров"_cp.view()), std::string::npos);
    EXPECT_NE(Read().find(bank == 3 ? "0,01\r\n" : ";0.01;"), std::string::npos);
  }
}

// An employee without an account and one whose IBAN has wrong check digits
// get no payment in any of the three files and are named as having no valid
// IBAN; the file is the one of the other two employees alone, total and
// count included.
TEST_F(OnlineBankingTest, AnEmployeeWithoutAValidIbanIsLeftOutAndNamed) {
  for (const std::int32_t bank : {1, 3, 8}) {
    SCOPED_TRACE(bank);
    Reset();
    Employer(1, "121212121", "Фирма ЕООД"_cp);
    Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp);
    Employee(2, "Мария"_cp, "Иванова"_cp, "Петрова"_cp);
    Employee(3, "Петър"_cp, "Георгиев"_cp, "Димитров"_cp);
    Employee(4, "Елена"_cp, "Стоянова"_cp, "Николова"_cp);
    Account(1, bank, "BG80BNBG96611020345678");
    Account(2, bank, "");
    // Differs from the valid IBAN only in the check digits, 81 for 80, so nothing but the checksum
    // can reject it.
    Account(3, bank, "BG81BNBG96611020345678");
    Account(4, bank, "BG80BNBG96611020345678");
    for (const std::uint32_t id : {1u, 2u, 3u, 4u}) PayrollData(id).Text(14402, "100");
    // One set of fields serves all three banks: 202 is the payment date of bank 1, 207 that of
    // bank 8, and 204 holds the currency of bank 3.
    PayerBank(bank).Text(202, "05.03.2024").Text(204, "BGN").Text(207, "05.03.2024");
    Register();

    BankFileResult result;
    ASSERT_TRUE(Write(bank, &result));
    EXPECT_EQ(result.lines, 2);
    EXPECT_EQ(result.omitted, (std::vector<BankFileOmission>{{2, BankOmission::NoIban},
                                                             {3, BankOmission::NoIban}}));
    // Read before the second Write, which puts its file in the same place.
    const std::string file = Read();
    for (const std::string_view name : {"Мария"_cp.view(), "Петър"_cp.view()})
      EXPECT_EQ(file.find(name), std::string::npos);
    EXPECT_EQ(file.find(":59:/\r\n"), std::string::npos);

    // Paying employees 1 and 4 alone must give the same bytes. This also shows that the omitted
    // ones leave no trace in the total, the count or the message numbers.
    const std::uint32_t paid[] = {1, 4};
    BankFileResult alone;
    ASSERT_TRUE(Write(bank, &alone, 0, paid));
    EXPECT_EQ(alone.lines, 2);
    EXPECT_EQ(file, Read());
  }
}

TEST_F(OnlineBankingTest, Bank8WithoutAnEmployerKeepsItsSeparators) {
  Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp, 0);
  Account(1, 8, "BG80BNBG96611020345678");
  PayrollData(1).Text(14402, "12.5");
  Bank(8).Text(207, "05.03.2024");
  Register();
  ASSERT_TRUE(Write(8));
  // Six separators follow the name: its own, two empty values, the employer's empty name and EIK,
  // and the last empty value.
  EXPECT_EQ(Read(), "NB;05.03.2024;12.50;BG80BNBG96611020345678;" +
                        std::string("Иван Петров Иванов"_cp) + ";;;;;;\r\n");
}

TEST_F(OnlineBankingTest, OnlyBanks1And3And8HaveAFileAndAFailedWriteLeavesNone) {
  TwoEmployees(3);
  Bank(3).Text(204, "BGN");
  Register();
  for (const std::int32_t bank : {0, 2, 7, 12}) EXPECT_FALSE(Write(bank)) << bank;
  EXPECT_FALSE(std::filesystem::exists(dir / "Bank.txt"));

  // An earlier file is put in place to show that a failed write leaves it as it was.
  ASSERT_TRUE(WriteWholeFile(dir / "Bank.txt", std::string_view("old\r\n")));
  {
    // Only opens that may create a file fail, as on a full disk. The block ends the failures
    // before the file is read back.
    FailingOpens failing([](const std::filesystem::path&, int flags) {
      return (flags & O_CREAT) != 0 ? ENOSPC : 0;
    });
    EXPECT_FALSE(Write(3));
  }
  EXPECT_EQ(Read(), "old\r\n");
  // A failed write must not leave a temporary file in the directory either.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}
