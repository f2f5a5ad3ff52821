/*
 * Checks which employees a bank file takes, how its header, lines and trailer are put together,
 * which code page it is in and what a failed write leaves behind. A test first adds staff, bank
 * and payroll records in memory. Register then writes them out as tables, so records must be added
 * before it. WriteBankFile next makes the file in the same folder, and the test compares its
 * bytes. Bank layouts sit in a registry shared by the tests, so a replaced layout is put back when
 * its TestLayout goes out of scope. Loops over several banks call Reset, because records otherwise
 * pile up from round to round.
 */
#include "payroll/banks/bank_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "payroll/banks/bank_fixture.h"
#include "payroll/banks/mass_payment.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/extra_payments.h"
#include "shared/core/files.h"
#include "testsupport/failing_opens.h"

namespace {

// A layout of the test on a bank that has none: every line is the staff id.
class TestLayout {
 public:
  TestLayout(std::int32_t bank, BankFileLayout layout) : bank_(bank) {
    // The old layout is copied out before the registration below, because the pointer leads to the
    // registry's own entry, which that call replaces. With no old layout, saved_ keeps its empty
    // line function.
    if (const BankFileLayout* before = FindBankLayout(bank)) saved_ = *before;
    // Without a line function the registration would remove the layout. The default needs neither
    // an IBAN nor an amount, so any chosen employee gets a line.
    if (!layout.line)
      layout.line = [](BankFileContext& c, std::uint32_t id, std::string& line) {
        line = "L" + std::to_string(id) + "\r\n";
        // Adding 1 per line makes the total equal the line count, so a header printing both shows
        // the same number twice, as in "H2/2".
        c.total += 1;
        return line.size();
      };
    RegisterBankLayout(bank, std::move(layout));
  }
  // An empty line function removes a layout, so this one call covers both cases: it restores the
  // earlier layout or leaves the bank without one.
  ~TestLayout() { RegisterBankLayout(bank_, saved_); }
  // A copy would write the saved layout back a second time, perhaps over one registered since.
  TestLayout(const TestLayout&) = delete;
  TestLayout& operator=(const TestLayout&) = delete;

 private:
  std::int32_t bank_;
  BankFileLayout saved_;
};

class BankFileTest : public BankFixture {
 protected:
  std::string Read(const char* name) {
    const auto bytes = LoadFileToGlobal(dir / name);
    // A missing file gives a marker text instead of an empty string, so it cannot pass for a file
    // with no lines.
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
  // The names in the folder, sorted.
  std::vector<std::string> Folder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets two snapshots be compared directly.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Write(const BankFileRequest& request, const char* name = "Bank.txt",
             BankFileResult* result = nullptr) {
    return WriteBankFile(request, (dir / name).string(), result);
  }

  // Constructed before SetUp and destroyed after TearDown, so the engine scope spans the whole
  // test, table closing included.
  PayrollEngineScope engine_;
};

BankFileRequest Request(std::int32_t bank, std::uint32_t employer = 0, std::uint32_t division = 0) {
  BankFileRequest r;
  r.bank = bank;
  r.employer = employer;
  r.division = division;
  // The advance is read straight from payroll-data field 14402, so a test can set the amount
  // without building a payslip.
  r.paymentType = kBankPayAdvance;
  return r;
}

}  // namespace

TEST_F(BankFileTest, BanksWithoutALayoutGetNoFileAndAnOldOneStays) {
  // No records were added: the tables exist but are empty.
  Register();
  ASSERT_TRUE(WriteWholeFile(dir / "Old.txt", std::string_view("old file\r\n")));
  // Besides banks without a layout, the list holds 0 and numbers outside the catalogue's 1 to 27
  // (28 and -1). Both an existing and a new target are tried for each.
  for (std::int32_t bank : {0, 16, 17, 21, 27, 28, -1}) {
    EXPECT_FALSE(Write(Request(bank), "Old.txt")) << bank;
    EXPECT_FALSE(Write(Request(bank), "New.txt")) << bank;
  }
  // Bank 1 has a layout, so the empty file name is what must be refused here.
  EXPECT_FALSE(WriteBankFile(Request(1), ""));
  EXPECT_FALSE(WriteStandardBankFile(Request(0), (dir / "New.txt").string()));
  EXPECT_EQ(Read("Old.txt"), "old file\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "New.txt"));
}

// Of the banks of the list, 16, 17 and 21-27 have no file layout.
TEST(BankFileLayouts, TheBanksWithoutALayoutAre16_17And21To27) {
  std::vector<std::int32_t> without;
  for (std::int32_t bank = 1; bank <= 27; ++bank)
    if (!HasBankFileLayout(bank)) without.push_back(bank);
  EXPECT_EQ(without, (std::vector<std::int32_t>{16, 17, 21, 22, 23, 24, 25, 26, 27}));
}

TEST_F(BankFileTest, ChoosesEmployeesByBankFlagEmployerDivisionAndList) {
  // The default line asks for no account or amount, so the employees below can leave both out and
  // the result depends on the selection alone.
  TestLayout layout(2, {});
  Employee(1, "А"_cp, "", "А"_cp, 1, 10);
  Account(1, 2, "", "Да"_cp.view());
  Employee(2, "Б"_cp, "", "Б"_cp, 1, 20);
  Account(2, 2, "", "да"_cp.view());
  Employee(3, "В"_cp, "", "В"_cp, 2, 10);
  Account(3, 2, "", "Д"_cp.view());
  Employee(4, "Г"_cp, "", "Г"_cp, 1, 10);
  Account(4, 2, "", "Не"_cp.view());
  Employee(5, "Д"_cp, "", "Д"_cp, 1, 10);
  Account(5, 2, "", "");  // no flag
  Employee(6, "Е"_cp, "", "Е"_cp, 1, 10);
  Account(6, 4, "", "Да"_cp.view());  // another bank
  Employee(7, "Ж"_cp, "", "Ж"_cp, 1, 10).Deleted();
  Account(7, 2, "", "Да"_cp.view());
  Employee(8, "З"_cp, "", "З"_cp, 1, 10);  // no bank data
  Employee(9, "И"_cp, "", "И"_cp, 1, 10);
  Account(9, 2, "", " Да"_cp.view());  // the flag must come first
  Register();

  // Employee 4 is listed but flagged "Не": the list narrows the selection and does not override
  // the flag, hence just L2 and L3.
  const std::uint32_t three[] = {2, 3, 4};
  BankFileRequest listed = Request(2);
  listed.staffIds = three;
  struct Case {
    BankFileRequest request;
    const char* lines;
  } const cases[] = {
      {Request(2), "L1\r\nL2\r\nL3\r\n"}, {Request(2, 1), "L1\r\nL2\r\n"},
      {Request(2, 2), "L3\r\n"},          {Request(2, 0, 10), "L1\r\nL3\r\n"},
      {Request(2, 1, 20), "L2\r\n"},      {Request(2, 3), ""},
      {listed, "L2\r\nL3\r\n"},
  };
  for (const Case& c : cases) {
    BankFileResult result;
    ASSERT_TRUE(Write(c.request, "Bank.txt", &result));
    EXPECT_EQ(Read("Bank.txt"), c.lines) << c.request.employer << "/" << c.request.division;
    // A line such as "L1\r\n" is 4 bytes, so 12 bytes mean 3 lines. This holds only while the
    // staff ids have one digit.
    EXPECT_EQ(result.lines, int(std::string_view(c.lines).size() / 4));
    // Omissions are for chosen employees without a line; those filtered out by flag, bank or
    // employer must not appear.
    EXPECT_TRUE(result.omitted.empty());
  }
}

TEST_F(BankFileTest, HeaderModes) {
  Employee(1, "А"_cp, "", "А"_cp);
  Account(1, 2, "");
  Employee(2, "Б"_cp, "", "Б"_cp);
  Account(2, 2, "");
  Register();
  const auto header = [](const char* kind) {
    // The pointer is captured by value, since the returned function outlives this call; the string
    // literal behind it lasts for the whole program.
    return [kind](const BankFileContext& c) {
      return std::string(kind) + std::to_string(c.count) + "/" + std::to_string(int(c.total)) +
             "\r\n";
    };
  };
  // Two opening lines whose second starts at offset 52, like bank 6's.
  const auto twoLines = [](const BankFileContext& c) {
    // 50 zeros plus CR LF make 52 bytes. The opening writes "010" there with count 0, and the
    // closing block puts "012" over it, leaving the line end in place. A placeholder and its
    // replacement must therefore be equally long.
    return std::string(50, '0') + "\r\n01" + std::to_string(c.count) + "\r\n";
  };
  struct Case {
    const char* name;
    std::function<std::string(const BankFileContext&)> opening;
    BankClosing closing;
    std::size_t offset;
    std::function<std::string(const BankFileContext&)> closingBlock;
    std::string file;
  } const cases[] = {
      {"placeholder", header("H"), BankClosing::Overwrite, 0, header("H"), "H2/2\r\nL1\r\nL2\r\n"},
      {"offset 52", twoLines, BankClosing::Overwrite, 52,
       [](const BankFileContext& c) { return "01" + std::to_string(c.count); },
       std::string(50, '0') + "\r\n012\r\nL1\r\nL2\r\n"},
      {"in front", nullptr, BankClosing::Prepend, 0, header("F"), "F2/2\r\nL1\r\nL2\r\n"},
      {"trailer", nullptr, BankClosing::Append, 0, header("T"), "L1\r\nL2\r\nT2/2\r\n"},
      {"none", header("N"), BankClosing::None, 0, header("X"), "N0/0\r\nL1\r\nL2\r\n"},
      {"no insert without an employer", nullptr, BankClosing::Prepend, 0,
       [](const BankFileContext& c) { return c.employer ? std::string("E\r\n") : std::string(); },
       "L1\r\nL2\r\n"},
  };
  for (const Case& c : cases) {
    BankFileLayout l;
    l.opening = c.opening;
    l.closing = c.closing;
    l.closingOffset = c.offset;
    l.closingBlock = c.closingBlock;
    // Lives for one round, so bank 2 has its earlier state back before the next case registers its
    // layout.
    TestLayout layout(2, l);
    ASSERT_TRUE(Write(Request(2))) << c.name;
    EXPECT_EQ(Read("Bank.txt"), c.file) << c.name;
  }
}

TEST_F(BankFileTest, DosCodePageForBanks5_6_10And18Only) {
  // Banks 2 and 11 are the counterexamples whose text must stay in code page 1251.
  for (std::int32_t bank : {5, 6, 10, 18, 2, 11}) {
    BankFileLayout l;
    l.opening = [](const BankFileContext&) { return std::string("Яя\r\n"_cp.c_str()); };
    l.line = [](BankFileContext&, std::uint32_t, std::string& line) {
      line = "Аа;\r\n"_cp.c_str();
      return line.size();
    };
    TestLayout layout(bank, l);
    Reset();
    Employee(1, "Я"_cp, "", "Я"_cp);
    Account(1, bank, "");
    Register();
    ASSERT_TRUE(Write(Request(bank))) << bank;
    const bool dos = bank == 5 || bank == 6 || bank == 10 || bank == 18;
    EXPECT_EQ(BankUsesDosCodePage(bank), dos);
    // The Cyrillic letters here move down by 0x40, for example 0xDF to 0x9F and 0xE0 to 0xA0,
    // while ';' and CR LF keep their bytes. Opening and lines are both checked.
    EXPECT_EQ(Read("Bank.txt"), dos ? "\x9F\xBF\r\n\x80\xA0;\r\n" : "\xDF\xFF\r\n\xC0\xE0;\r\n")
        << bank;
  }
}

// A failure at any file-layer open that writes leaves no new file and an old
// one as it was, for a header rewritten in place, one put in front and the
// standard file.
TEST_F(BankFileTest, AFailedWriteLeavesNoFileBehind) {
  const std::int32_t banks[] = {
      1,   // placeholder header rewritten in place
      7,   // header put in front
      18,  // as bank 1, in the DOS code page
      15,  // the standard file
  };
  for (const std::int32_t bank : banks) {
    SCOPED_TRACE(bank);
    Reset();
    std::filesystem::remove(dir / "Bank.txt");
    PayerBank(std::uint32_t(bank));
    for (std::uint32_t id = 1; id <= 3; ++id) {
      Employee(id, "Иван"_cp, "", "Иванов"_cp);
      Account(id, bank, "BG80BNBG96611020345678");
      PayrollData(id).Text(14402, "100");
    }
    Register();
    // The opens that may write, of a good write over an older file.
    const std::string old = "an older file\r\n";
    ASSERT_TRUE(WriteWholeFile(dir / "Bank.txt", old));
    // O_RDONLY has no bit of its own, so an open counts as writing when one of these flags is set.
    // Reads of the tables are let through.
    const auto writes = [](int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0; };
    int opens = 0;
    {
      // Returning 0 lets the open go ahead, so this pass merely counts. The block ends the hook
      // before the files are prepared for the failing rounds.
      FailingOpens counted([&](const std::filesystem::path&, int flags) {
        if (writes(flags)) ++opens;
        return 0;
      });
      ASSERT_TRUE(Write(Request(bank), "Bank.txt"));
    }
    // With no counted open the loop below would run zero times and prove nothing.
    ASSERT_GT(opens, 0);
    const std::string fresh = Read("Bank.txt");
    ASSERT_TRUE(WriteWholeFile(dir / "Bank.txt", old));
    const std::vector<std::string> before = Folder();
    // From the chosen open on, every such open fails (a retry fails too).
    for (int failAt = 1; failAt <= opens; ++failAt) {
      int seen = 0;
      FailingOpens failing([&](const std::filesystem::path&, int flags) {
        // The && keeps reads out of the count. With failAt 2 the first writing open succeeds and
        // the second and later ones get EIO, so a failure after a partial write is covered too.
        return writes(flags) && ++seen >= failAt ? EIO : 0;
      });
      BankFileResult result;
      EXPECT_FALSE(Write(Request(bank), "Bank.txt", &result)) << failAt;
      EXPECT_EQ(Read("Bank.txt"), old) << failAt;
      // The same folder listing as before also shows that no temporary file was left.
      EXPECT_EQ(Folder(), before) << failAt;
    }
    {
      // A new file that cannot be made: none is left.
      FailingOpens failing(
          [&](const std::filesystem::path&, int flags) { return writes(flags) ? EIO : 0; });
      EXPECT_FALSE(Write(Request(bank), "New.txt"));
      EXPECT_EQ(Folder(), before);
    }
    // A folder that is not there: no file, false.
    EXPECT_FALSE(Write(Request(bank), "Missing/Bank.txt"));
    EXPECT_EQ(Folder(), before);
    // With the hooks gone, the same request must give the same bytes as the first good write, so
    // the failures left no state that alters a later file.
    ASSERT_TRUE(Write(Request(bank)));
    EXPECT_EQ(Read("Bank.txt"), fresh);
  }
}

TEST_F(BankFileTest, PaymentAmountByType) {
  PayrollData(1)
      .Text(14402, "250.5")
      .Text(10140, "11")
      .Text(10145, "12")
      .Text(10142, "16")
      .Text(10150, "13")
      .Text(10155, "14")
      .Text(10156, "15.25");
  // The account bank field is left out here, yet the salary case still expects bank 1's deduction.
  Account(1, 1, "", "Да"_cp.view());
  Account(2, 1, "", "Да"_cp.view(), 20);
  // Accruals less deductions would be 1700 - 230 = 1470, so the expected 80 shows that the
  // transfer deduction wins over the net pay. For employee 2 the net pay is 1000 - 150 = 850.
  Payslip(1, {{10100, 1500}, {10110, 200}}, {{14000, 150}, {14030, 80}});
  Payslip(2, {{10100, 1000}}, {{14000, 100}, {14030, 50}});
  Register();
  OpenExtraPaymentsTable(dir / "ExtraPayments.stdf");
  const auto save = [](std::uint32_t employee, int year, std::uint32_t code, std::uint32_t cents) {
    ExtraPaymentEntry e;
    e.employee = employee;
    e.year = std::uint16_t(year);
    e.code = code;
    e.amount = cents;
    // A failed ASSERT leaves just this lambda, which must return void for it to compile; the test
    // itself goes on.
    ASSERT_TRUE(SaveExtraPayment(e));
  };
  // Amounts are stored in cents: 123456 is expected back as 1234.56.
  save(1, 2024, 10195, 123456);
  save(1, 2024, 10190, 50001);
  save(1, 2025, 10195, 99900);

  struct Case {
    std::uint32_t staff;
    int type;
    double amount;
  } const cases[] = {
      {1, kBankPayAdvance, 250.5},
      // The card-transfer deduction of the account bank (bank 1: 14030).
      {1, kBankPaySalary, 80},
      // Account at bank 20: no such deduction, the net pay.
      {2, kBankPaySalary, 850},
      {3, kBankPaySalary, 0},  // no payslip
      {1, kBankPayMay24, 11},
      {1, kBankPaySeptember15, 12},
      {1, kBankPayNovember1, 16},
      {1, kBankPayChristmas, 13},
      {1, kBankPayThirteenthOld, 14},
      {1, kBankPayDifferentiated, 15.25},
      {1, kBankPayThirteenth, 1234.56},
      {1, kBankPayResults, 500.01},
      {2, kBankPayThirteenth, 0},
      {1, 3, 0},
      {1, 0, 0},
      {0, kBankPayAdvance, 0},
  };
  SystemSettings settings = GetSystemSettings();
  settings.SetCurrentMonth(3);
  settings.SetCurrentYear(2024);
  SetSystemSettings(settings);
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(GetBankPaymentAmount(c.staff, c.type), c.amount)
        << c.staff << " type " << c.type;

  // In January the extra payments are those of the year before.
  settings.SetCurrentMonth(1);
  // January 2026 looks to 2025, where 99900 cents give 999. In February the year is 2026 itself,
  // which has no entry, so the amount is 0.
  settings.SetCurrentYear(2026);
  SetSystemSettings(settings);
  EXPECT_DOUBLE_EQ(GetBankPaymentAmount(1, kBankPayThirteenth), 999);
  settings.SetCurrentMonth(2);
  SetSystemSettings(settings);
  EXPECT_DOUBLE_EQ(GetBankPaymentAmount(1, kBankPayThirteenth), 0);
}

TEST_F(BankFileTest, StandardFileKeepsToTheEmployer) {
  for (std::int32_t bank : {12, 15}) {
    SCOPED_TRACE(bank);
    Reset();
    PayerBank(std::uint32_t(bank));
    Employee(1, "Иван"_cp, "", "Иванов"_cp, 1);
    Account(1, bank, "BG80BNBG96611020345678");
    PayrollData(1).Text(14402, "100");
    Employee(2, "Петър"_cp, "", "Петров"_cp, 2);
    Account(2, bank, "BG80BNBG96611020345678");
    PayrollData(2).Text(14402, "200");
    Bank(1).Raw(kBankFieldFormat, {1});
    Register();
    BankFileResult result;
    // Both employees are paid through this bank; asking for employer 2 must leave Иван's 100 out
    // of the lines and the header total.
    ASSERT_TRUE(Write(Request(bank, 2), "Bank.txt", &result));
    EXPECT_EQ(result.lines, 1);
    const std::string file = Read("Bank.txt");
    ASSERT_EQ(file.size(), kCreditTransferHeaderLength + kCreditTransferLineLength);
    EXPECT_EQ(file.substr(0, 7), "OMP;DP;");
    // The amount is right-aligned in 16 bytes and the line count in 6, each followed by ';', 24
    // bytes in all. Including the other employer would give 300.00 and 2.
    EXPECT_EQ(file.substr(88, 24), "          200.00;     1;");
    // The name starts 3 bytes into the line; in code page 1251 a letter is one byte, so it takes 5
    // + 1 + 6 = 12.
    EXPECT_EQ(file.substr(kCreditTransferHeaderLength + 3, 12), "Петър Петров"_cp.view());
  }
}

TEST(BankFileFormat, PutFixedField) {
  struct Case {
    std::string before;
    std::size_t position;
    std::string_view text;
    std::size_t width;
    std::string after;
  } const cases[] = {
      {"", 0, "abc", 5, "abc  "},           {"", 0, "abcdef", 4, "abcd"},
      {"xxxxxxxx", 2, "ab", 3, "xxab xxx"}, {"xx", 1, {}, 3, "x   "},
      {"", 0, "a;b\r\nc", 8, "a b  c  "},   {"", 0, "abc", 0, ""},
      {"", 0, "a\tb", 4, "a b "},
  };
  for (const Case& c : cases) {
    std::string buffer = c.before;
    // The returned position is start plus width even when the text is shorter or cut, so fields
    // can be chained. With "xx", position 1 and width 3 the buffer grows to 4 bytes.
    EXPECT_EQ(PutFixedField(buffer, c.position, c.text, c.width), c.position + c.width);
    EXPECT_EQ(buffer, c.after) << c.text;
  }
}

TEST(BankFileFormat, UpperCaseCyrillicAndRecordLists) {
  std::string text = "абвя АЯ az 09 ёЁ"_cp.c_str();
  UpperCaseCyrillic(text.data(), text.size());
  // ё and Ё lie outside 0xE0-0xFF in code page 1251, so ё stays small; Latin letters and digits
  // are untouched as well.
  EXPECT_EQ(text, "АБВЯ АЯ az 09 ёЁ"_cp.view());
  const std::uint32_t ids[] = {4, 7, 9};
  EXPECT_TRUE(IsInRecordList(7, ids));
  EXPECT_FALSE(IsInRecordList(8, ids));
  // An empty list means no restriction, so an id found nowhere still passes.
  EXPECT_TRUE(IsInRecordList(8, {}));
}
