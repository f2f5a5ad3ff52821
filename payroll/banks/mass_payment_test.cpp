/*
 * Checks the mass-payment files both whole, as WriteBankFile leaves them on disk, and row by row
 * through the header and record functions. The tests fill the tables first, mostly through
 * Company, then call Register and only then write; those that loop over cases start each round
 * with Reset. Expected rows are put together from literals and counted blanks, so a column that
 * moves or changes width shows up as a difference in bytes. The offsets given to substr follow
 * from the column widths plus one separator per column.
 */
#include "payroll/banks/mass_payment.h"

#include <gtest/gtest.h>

#include "payroll/banks/bank_fixture.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"

namespace {

// The numbers beside the texts are their lengths in the one-byte code page. Blanks in the expected
// rows complete them to the column width, for example 18 + 17 = 35 for this name.
const std::string kName1 = "Иван Петров Иванов"_cp.c_str();       // 18
const std::string kName2 = "Мария Георгиева Петкова"_cp.c_str();  // 23
const std::string kBank1 = "Общинска банка"_cp.c_str();           // 14
const std::string kPayer = "Фирма ООД"_cp.c_str();                // 9
const std::string kAdvance = "Аванс"_cp.c_str();                  // 5
const std::string kEmployer = "Фирма А ООД"_cp.c_str();           // 11

class MassPaymentTest : public BankFixture {
 protected:
  // Two employees of employer 1 paid through the bank, one with a wrong
  // IBAN, one without an advance, one not to send, one of another bank.
  void Company(std::int32_t bank, std::uint8_t format = 0) {
    // Country, bank and branch codes complete a bare ten-digit account to an IBAN of 22
    // characters: 2 + 2 check digits + 4 + 4 + 10.
    PayerBank(std::uint32_t(bank))
        .Text(111, "BG")
        .Text(112, "SOMB")
        .Text(113, "9130")
        .Raw(kBankFieldFormat, {format});
    Employer(1, "123456789", kEmployer);
    Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp);
    Account(1, bank, "1234567890");
    // Field 14402 holds the advance, the payment type that Write asks for. The two valid amounts,
    // 1234.50 and 300.00, make the 1534.50 of the headers.
    PayrollData(1).Text(14402, "1234.5");
    Employee(2, "Мария"_cp, "Георгиева"_cp, "Петкова"_cp);
    Account(2, bank, "BG92SOMB91305555555555");
    PayrollData(2).Text(14402, "300");
    Employee(3, "Петър"_cp, "", "Петров"_cp);
    // The account of employee 2 with check digits 93 in place of 92, so it counts as no IBAN.
    Account(3, bank, "BG93SOMB91305555555555");  // mistyped
    PayrollData(3).Text(14402, "50");
    Employee(4, "Георги"_cp, "", "Георгиев"_cp);
    Account(4, bank, "1234567891");  // no advance
    Employee(5, "Анна"_cp, "", "Иванова"_cp);
    // Marked not to be sent: this employee gets no line and, unlike the other unpaid ones, no
    // entry in the omission list.
    Account(5, bank, "1234567892", "Не"_cp.view());
    PayrollData(5).Text(14402, "10");
    Employee(7, "Стоян"_cp, "", "Стоянов"_cp);
    Account(7, bank, "");  // no account
    PayrollData(7).Text(14402, "20");
  }

  std::string Read(const char* name) {
    const auto bytes = LoadFileToGlobal(dir / name);
    // A missing file gives a text that no expected file equals, so the comparison fails with a
    // readable difference.
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }

  BankFileResult Write(std::int32_t bank, const char* name = "Bank.txt") {
    BankFileResult result;
    BankFileRequest request;
    request.bank = bank;
    request.paymentType = kBankPayAdvance;
    EXPECT_TRUE(WriteBankFile(request, (dir / name).string(), &result)) << bank;
    return result;
  }
};

// Total and count must come in already padded to 16 and 6 columns.
std::string CreditTransferHeader(const std::string& total, const std::string& count) {
  return "OMP;DP;20240305;SOMBBGSF;BG79SOMB91301234567890;" + kPayer + Blanks(26) + ";BGN;" +
         total + ";" + count + ";ZPL    ;\r\n";
}

// The account bank's name and its padding.
struct BankName {
  // 14 letters and 21 blanks fill the 35 columns; another name needs its own pad so that the sum
  // stays 35.
  std::string name = kBank1;
  std::size_t pad = 21;
};
const BankName kBank7 = {"Юробанк И Еф Джи България"_cp.c_str(), 10};
const BankName kBank18 = {"Интернешънъл Асет Банк"_cp.c_str(), 13};

std::string Line1(const BankName& bank = {}) {
  return "DP;" + kName1 + Blanks(17) + ";SOMBBGSF;BG79SOMB91301234567890;" + bank.name +
         Blanks(bank.pad) + ";      1234.50;" + kAdvance + Blanks(65) + ";" + Blanks(12) + ";" +
         Blanks(6) + ";" + Blanks(3) + ";" + Blanks(8) + ";\r\n";
}
std::string Line2(const BankName& bank = {}) {
  return "DP;" + kName2 + Blanks(12) + ";SOMBBGSF;BG92SOMB91305555555555;" + bank.name +
         Blanks(bank.pad) + ";       300.00;" + kAdvance + Blanks(65) + ";" + Blanks(12) + ";" +
         Blanks(6) + ";" + Blanks(3) + ";" + Blanks(8) + ";\r\n";
}

}  // namespace

TEST_F(MassPaymentTest, CreditTransferFileByteForByte) {
  Company(1);
  Register();
  const BankFileResult result = Write(1);
  const std::string header = CreditTransferHeader("         1534.50", "     2");
  // Measuring the expected rows first means that a slip in the literals is reported as such and
  // not as a wrong file.
  ASSERT_EQ(header.size(), kCreditTransferHeaderLength);
  ASSERT_EQ(Line1().size(), kCreditTransferLineLength);
  EXPECT_EQ(Read("Bank.txt"), header + Line1() + Line2());
  EXPECT_EQ(result.lines, 2);
  // A failed IBAN check and an empty account give the same reason; employee 4 has an account but
  // no payroll data.
  const std::vector<BankFileOmission> omitted = {
      {3, BankOmission::NoIban}, {4, BankOmission::NoAmount}, {7, BankOmission::NoIban}};
  EXPECT_EQ(result.omitted, omitted);
}

// The finished file has the same form as that of bank 1, although this header is added after the
// lines.
TEST_F(MassPaymentTest, HeaderInFrontForBank7) {
  Company(7);
  Register();
  EXPECT_EQ(Write(7).lines, 2);
  EXPECT_EQ(Read("Bank.txt"),
            CreditTransferHeader("         1534.50", "     2") + Line1(kBank7) + Line2(kBank7));
}

TEST_F(MassPaymentTest, BudgetFormOfBank1) {
  Company(1, 1);
  Register();
  EXPECT_EQ(Write(1).lines, 2);
  const std::string file = Read("Bank.txt");
  const std::string header = "OBP;BP;20240305;SOMBBGSF;BG79SOMB91301234567890;" + Blanks(6) + ";" +
                             kPayer + Blanks(26) + ";BGN;         1534.50;     2;" + Blanks(7) +
                             ";\r\n";
  ASSERT_EQ(header.size(), kBudgetPaymentHeaderLength);
  const std::string line = "BP;" + kName1 + Blanks(17) + ";SOMBBGSF;BG79SOMB91301234567890;" +
                           Blanks(6) + ";" + kBank1 + Blanks(21) + ";      1234.50;" + kAdvance +
                           Blanks(65) + ";" + Blanks(12) + ";9" + Blanks(17) + ";" + Blanks(8) +
                           ";" + Blanks(8) + ";" + Blanks(8) + ";123456789" + Blanks(4) + ";" +
                           Blanks(10) + ";" + Blanks(10) + ";" + kEmployer + Blanks(19) + ";" +
                           Blanks(6) + ";" + Blanks(3) + ";" + Blanks(8) + ";\r\n";
  ASSERT_EQ(line.size(), kBudgetPaymentLineLength);
  // The first line is compared in full; for the second the total size and its opening characters
  // are enough.
  ASSERT_EQ(file.size(), header.size() + 2 * line.size());
  EXPECT_EQ(file.substr(0, header.size()), header);
  EXPECT_EQ(file.substr(header.size(), line.size()), line);
  EXPECT_EQ(file.substr(header.size() + line.size(), 3), "BP;");
}

// Header widths, line widths, total and count for every bank of the layout.
TEST_F(MassPaymentTest, HeaderAndLineWidthsByBank) {
  // Bank 14 stores format 1 and still gets the credit transfer form, unlike banks 1 and 7.
  struct Case {
    std::int32_t bank;
    std::uint8_t format;  // field 208
    std::size_t header, line;
    const char* start;
  } const cases[] = {
      {1, 0, 122, 227, "OMP;DP;"},  {1, 1, 129, 347, "OBP;BP;"},  {7, 1, 129, 347, "OBP;BP;"},
      {14, 1, 122, 227, "OMP;DP;"}, {20, 0, 122, 227, "OMP;DP;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    Reset();
    Company(c.bank, c.format);
    Register();
    EXPECT_EQ(Write(c.bank).lines, 2);
    const std::string file = Read("Bank.txt");
    ASSERT_EQ(file.size(), c.header + 2 * c.line);
    EXPECT_EQ(file.substr(0, 7), c.start);
    EXPECT_EQ(file.substr(c.header - 2, 2), "\r\n");
    // Characters 4 to 6 of the header are the line kind with its separator, "DP;" or "BP;", and
    // the first line must begin with the same three.
    EXPECT_EQ(file.substr(c.header, 3), std::string(c.start).substr(4, 3));
    EXPECT_EQ(file.substr(c.header + c.line - 2, 2), "\r\n");
    // The header's total and count are those of the lines.
    EXPECT_EQ(file.substr(c.header - 34, 24), "         1534.50;     2;")
        << file.substr(0, c.header);
  }
}

TEST_F(MassPaymentTest, Bank18InTheDosCodePageWithThePersonalNumberInTheReason) {
  Company(18);
  // Adds a name beginning with "Я", which is 0xDF in code page 1251 and so shows whether the
  // conversion took place. The amount of 1 raises the total to 1535.50.
  Employee(6, "Янко"_cp, "", "Яворов"_cp);
  Account(6, 18, "1234567893");
  PayrollData(6).Text(14402, "1");
  Register();
  EXPECT_EQ(Write(18).lines, 3);
  const std::string file = Read("Bank.txt");
  ASSERT_EQ(file.size(), 122u + 3 * kIABankLineLength);
  std::string header = CreditTransferHeader("         1535.50", "     3");
  // The mark, its separator and CR LF are the last ten characters; the seven of the mark turn to
  // blanks for this bank.
  header.replace(header.size() - 10, 7, Blanks(7));
  // Expected rows are built in code page 1251 and converted last; the conversion works in place,
  // so lengths and offsets stay as they were.
  ConvertToDosCyrillic(header.data(), header.size());
  EXPECT_EQ(file.substr(0, 122), header);
  // The first 121 characters, up to the separator after the amount, are the common line. The
  // reason then takes 18 characters and 52 blanks, and 121 + 70 + 3 gives 194.
  std::string line =
      Line1(kBank18).substr(0, 121) + "ЕГН7501020018Аванс"_cp.c_str() + Blanks(52) + ";\r\n";
  ASSERT_EQ(line.size(), kIABankLineLength);
  ConvertToDosCyrillic(line.data(), line.size());
  EXPECT_EQ(file.substr(122, kIABankLineLength), line);
  // "Я" of the third name is 0x9F.
  EXPECT_EQ(std::uint8_t(file[122 + 2 * kIABankLineLength + 3]), 0x9F);
}

// A ';' or line break kept inside a text would split a column or a row for the reader of the file.
// The separator counts, 11 in the line and 10 in the header, equal the numbers of columns.
TEST_F(MassPaymentTest, SeparatorsAndLineBreaksInTextsKeepEveryWidth) {
  PayerBank(20).Text(204, "Фирма;ООД\r\n"_cp).Text(206, "Аванс;\r\nмарт"_cp);
  Employee(1, "Иван;"_cp, "Петров\r\n"_cp, "Иванов"_cp);
  Account(1, 20, "BG80BNBG96611020345678");
  PayrollData(1).Text(14402, "10");
  Register();
  EXPECT_EQ(Write(20).lines, 1);
  const std::string file = Read("Bank.txt");
  ASSERT_EQ(file.size(), kCreditTransferHeaderLength + kCreditTransferLineLength);
  const std::string line = file.substr(kCreditTransferHeaderLength);
  EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 11);
  EXPECT_EQ(line.find('\r'), kCreditTransferLineLength - 2);
  // The ';' becomes a second blank after the first name, while the line break ending the second
  // name leaves no blank of its own.
  EXPECT_EQ(line.substr(3, 36), "Иван  Петров Иванов"_cp.c_str() + Blanks(16) + ";");
  // Inside the reason ';', CR and LF leave one blank each, three in all. The column starts at 121.
  EXPECT_EQ(line.substr(121, 14), "Аванс   март"_cp.c_str() + Blanks(2));
  const std::string header = file.substr(0, kCreditTransferHeaderLength);
  EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 10);
  // The payer's name starts at 48; the three blanks after it stand for CR, LF and the first of the
  // padding.
  EXPECT_EQ(header.substr(48, 12), "Фирма ООД  "_cp.c_str() + std::string(" "));
}

TEST_F(MassPaymentTest, HeaderDateCurrencyAndTotals) {
  // The rows cover a one-digit day and month, an empty date, a two-letter currency that falls back
  // to "BGN", a count that fills its six columns, and 0.005, which the format rounds to 0.01.
  struct Case {
    const char* date;
    const char* currency;
    double total;
    int count;
    const char* expected;  // date, then currency ... count
  } const cases[] = {
      {"5.3.2024", "EUR", 1234.5, 1, "20240305;EUR;         1234.50;     1;"},
      {"", "", 0, 0, "00000000;BGN;            0.00;     0;"},
      {"15.12.2025", "BG", 12345678.9, 123456, "20251215;BGN;     12345678.90;123456;"},
      {"01.01.2026", "USD", 0.005, 7, "20260101;USD;            0.01;     7;"},
  };
  for (const Case& c : cases) {
    Reset();
    Bank(14).Text(202, c.date).Text(201, c.currency);
    Register();
    BankFileContext context;
    context.bank = 14;
    context.total = c.total;
    context.count = c.count;
    const std::string header = WriteCreditTransferHeader(context, false);
    ASSERT_EQ(header.size(), kCreditTransferHeaderLength) << c.date;
    const std::string expected = c.expected;
    // The date with its separator takes nine characters from 7 on. The currency starts at 84,
    // behind the name at 48 with its 35 columns and separator, so the expected text is split after
    // nine characters.
    EXPECT_EQ(header.substr(7, 9), expected.substr(0, 9)) << c.date;
    EXPECT_EQ(header.substr(84, expected.size() - 9), expected.substr(9)) << c.date;
  }
}

TEST_F(MassPaymentTest, LongNameIsCutAndAmountRightAligned) {
  PayerBank(20);
  Employee(1, "Александър-Константин"_cp, "Христофоров"_cp, "Поповски"_cp);
  Account(1, 20, "BG80BNBG96611020345678");
  PayrollData(1).Text(14402, "98765.4");
  Register();
  BankFileContext context;
  context.bank = 20;
  context.paymentType = kBankPayAdvance;
  std::string line;
  ASSERT_EQ(WriteCreditTransferRecord(context, 1, line, false), kCreditTransferLineLength);
  // The double first name, the second name and two blanks take 34 of the 35 columns, which leaves
  // room for one letter of the last name.
  EXPECT_EQ(line.substr(3, 36),
            std::string("Александър-Константин Христофоров П"_cp.c_str()) + ";");
  EXPECT_EQ(line.substr(107, 14), "     98765.40;");
  EXPECT_DOUBLE_EQ(context.total, 98765.4);
  // No payment type, or another employee of no account: no line, no total.
  context.paymentType = 0;
  // The call above wrote a line for the same employee, so the payment type alone stops this one.
  EXPECT_EQ(WriteCreditTransferRecord(context, 1, line, false), 0u);
  context.paymentType = kBankPayAdvance;
  EXPECT_EQ(WriteCreditTransferRecord(context, 2, line, false), 0u);
  EXPECT_EQ(context.omission, BankOmission::NoIban);
  EXPECT_DOUBLE_EQ(context.total, 98765.4);
}
