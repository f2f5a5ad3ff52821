/*
 * Checks the bank file layouts byte by byte: single lines, header and trailer blocks, and whole
 * files on disk. A typical test fills in bank, employer, employee and account records, registers
 * them, then calls a layout function with a BankFileContext and compares the text with a string
 * put together by hand. The fixture pins the clock to one day, so dates in the expected text stay
 * fixed. The whole-file test takes its lines from the layout and checks what WriteBankFile puts
 * around them. A last suite writes texts full of separators and line breaks and compares the shape
 * of the records.
 */
#include "payroll/banks/bank_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "payroll/banks/bank_clock.h"
#include "payroll/banks/bank_fixture.h"
#include "payroll/banks/bank_layout_support.h"
#include "payroll/engine/engine_scope.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"

namespace {

const std::string kIban = "BG80BNBG96611020345678";
// The _cp texts hold one byte per character, so size() counts characters and the padding in F
// comes out right; in UTF-8 this name would be longer than 18 bytes.
const std::string kName = "Иван Петров Иванов"_cp.c_str();  // 18
const std::string kEmployer = "Фирма А ООД"_cp.c_str();
const std::string kPayer = "Фирма ООД"_cp.c_str();
const std::string kSalary = "Заплата"_cp.c_str();
const std::string kAdvance = "Аванс"_cp.c_str();
const std::string kOther = "Други"_cp.c_str();
// Day, month, year. It appears as 20261214 in the fixed-width records and as 141226 in the header
// of bank 13.
const BankDate kToday = {14, 12, 2026};

// A field of an expected fixed-width record: the text, then blanks up to the
// width.  A text is never longer than its field here: the cases cut by hand.
std::string F(std::string_view text, std::size_t width) {
  // EXPECT_LE records the failure but lets the function go on, so the next line must cope with a
  // text that is too long.
  EXPECT_LE(text.size(), width) << text;
  // The sizes are unsigned: without the min, a text longer than the width would wrap round to a
  // huge number of blanks.
  return std::string(text) + Blanks(width - std::min(width, text.size()));
}

// Takes the text by value and converts that copy in place, so the constants passed in keep their
// own code page.
std::string Dos(std::string text) {
  ConvertToDosCyrillic(text.data(), text.size());
  return text;
}

// One employee's line of a layout.
struct LineCase {
  // Shown by SCOPED_TRACE when a check of this case fails.
  const char* what;
  int type;
  double amount;               // of the payment type; 0 = none
  std::string second = {};     // BankData field 201
  std::string expected = {};   // the line, CR LF included; empty = no line
  const char* last = nullptr;  // the last name, when not "Иванов"
  // Ten characters, the length bank 11 requires before it writes the number.
  const char* personalNumber = "7501020018";
};

// A header or trailer of a layout, for a total and a count.
struct BlockCase {
  double total;
  int count;
  std::string expected;
};

class BankLayoutsTest : public BankFixture {
 protected:
  // The clock is pinned after the base set-up, before the body of the test runs.
  void SetUp() override {
    BankFixture::SetUp();
    SetBankToday(kToday);
  }
  // An empty date hands BankToday back to the system clock, so the pinned day does not leak into
  // later tests.
  void TearDown() override { SetBankToday({}); }

  // The payer settings of the bank's Banks.dat record.
  TestRecord& Payer(std::int32_t bank, std::uint8_t format = 0) {
    // The record is returned by reference so that a test can set a field again before Register, as
    // the test of the bank 11 reason does with field 205.
    TestRecord& r = Bank(std::uint32_t(bank));
    // The same field number holds different things from bank to bank: 200 is the payer's IBAN for
    // bank 2, a payment date for bank 4 and the payer's name for bank 6.
    switch (bank) {
      case 2:
        return r.Text(200, "BG18UBBS88881000000001")
            .Text(202, kSalary)
            .Text(203, kAdvance)
            .Text(204, kOther);
      case 3:
        return r.Text(200, "BG66UNCR70001520000002")
            .Text(202, "01.06.2024")
            .Text(203, "1.6.2024")
            .Text(204, "BGN");
      // The date has a one-digit day and month on purpose: 5.3.2024 must come out as 20240305. The
      // reasons are in small letters so that the change to capitals shows.
      case 4:
        return r.Text(200, "5.3.2024")
            .Text(201, "BG08STSA93000000000003")
            .Text(202, "Фирма ООД"_cp)
            .Text(203, "BGN")
            .Text(204, "заплата"_cp)
            .Text(205, "аванс за март abc"_cp)
            .Text(206, "други"_cp);
      case 6:
        return r.Text(200, "Фирма ООД"_cp)
            .Text(201, "BG22TTBB94000000000004")
            .Text(202, "1234567890");
      // Field 211 has ten characters and is written as 01022024; field 212 has eight, and no date
      // appears for it in the expected lines. The raw format byte tells the budget form (1) from
      // credit transfers (0).
      case 8:
        return r.Text(200, "BG44CECB97900000000005")
            .Text(201, kSalary)
            .Text(202, kAdvance)
            .Text(203, kOther)
            .Text(205, kPayer)
            .Text(207, "15.07.2024")
            .Text(210, "ABC")
            .Text(211, "01.02.2024")
            .Text(212, "1.2.2024")
            .Text(213, "123456789")
            .Raw(kBankFieldFormat, {format});
      case 9:
        return r.Text(200, "92309230")
            .Text(201, "BGN")
            .Text(202, kSalary)
            .Text(203, kAdvance)
            .Text(204, kOther)
            .Text(205, "BG27PRCB92300000000006")
            .Text(206, "5.3.2024");
      case 10:
        return r.Text(200, "FINV").Text(201, kSalary).Text(202, kAdvance).Text(203, kOther);
      // The bank code is two characters longer than the 8 that the header writes, so the expected
      // header shows the cut.
      case 11:
        return r.Text(200, "05.03.2024")
            .Text(201, "RZBBBGSFXX")
            .Text(202, "BG11RZBB91550000000007")
            .Text(203, kPayer)
            .Text(204, kSalary)
            .Text(205, kAdvance)
            .Text(206, kOther);
      case 13:
        return r.Text(200, "123456789")
            .Text(201, kPayer)
            .Text(203, "IORTBGSF")
            .Text(204, "BG55IORT80001000000008")
            .Text(205, kSalary)
            .Text(206, kAdvance)
            .Text(207, kOther);
      case 19:
        return r.Text(200, "BG79SOMB91301234567890")
            .Text(201, "BGN")
            .Text(205, kSalary)
            .Text(206, kAdvance)
            .Text(207, kOther);
      // Bank 5 ends up here: its lines hold just the IBAN and the amount, so its record needs no
      // payer settings.
      default:
        return r;
    }
  }

  // An employee of employer 1 paid `amount` by the payment type through the
  // bank; the account is kIban unless given.
  void Payee(std::uint32_t id, std::int32_t bank, int type, double amount,
             std::string_view second = {}, const char* last = nullptr,
             const char* personalNumber = "7501020018", std::string_view account = kIban) {
    Employee(id, "Иван"_cp, "Петров"_cp, last ? std::string_view(last) : "Иванов"_cp.view())
        .Text(150, personalNumber);
    TestRecord& data = Account(id, bank, account);
    // The field is left out altogether when no text is given, which is the case the layouts show
    // as a blank BIC or document field.
    if (!second.empty()) data.Text(kBankDataFieldSecond, second);
    // Three decimals keep 0.004 apart from 0. With two it would be stored as 0.00 and the cases
    // below one cent would test nothing new.
    const std::string text = StrPrintf("%.3f", amount);
    // Each payment type reads its amount from another place: a salary from the payslip, an advance
    // from field 14402, anything else from field 10150. A salary of 0 still gets a payslip with 0,
    // while for the other types an amount of 0 leaves the payroll field out.
    if (type == kBankPaySalary)
      Payslip(id, {{10100, amount}}, {});
    else if (amount != 0)
      PayrollData(id).Text(type == kBankPayAdvance ? 14402 : 10150, text);
  }

  // Each case: a fresh company with one employee; the line function's line
  // and length.
  void CheckLines(std::int32_t bank, BankLineFunction line, std::span<const LineCase> cases,
                  std::uint8_t format = 0) {
    for (const LineCase& c : cases) {
      SCOPED_TRACE(c.what);
      // Clears the records of the previous case, since every case uses employee 1 again.
      Reset();
      Payer(bank, format);
      Employer(1, "123456789", kEmployer);
      Payee(1, bank, c.type, c.amount, c.second, c.last, c.personalNumber);
      // Comes after the last record is filled in and before the layout function runs.
      Register();
      // A new context for each case, so an omission reason or a total cannot carry over from the
      // one before.
      BankFileContext context;
      context.bank = bank;
      context.paymentType = c.type;
      std::string written;
      const std::size_t length = line(context, 1, written);
      // An empty expected text means that the employee gets no line; the function must return 0
      // and name the missing amount as the reason.
      if (c.expected.empty()) {
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(context.omission, BankOmission::NoAmount);
        continue;
      }
      // The returned length has to count the whole line, CR LF included.
      EXPECT_EQ(length, written.size());
      EXPECT_EQ(written, c.expected);
    }
  }

  void CheckBlocks(std::int32_t bank, std::string (*block)(const BankFileContext&),
                   std::span<const BlockCase> cases) {
    // One set-up serves all the cases: they differ in total and count, which sit in the context
    // and not in the records.
    Reset();
    Payer(bank);
    Register();
    for (const BlockCase& c : cases) {
      BankFileContext context;
      context.bank = bank;
      context.total = c.total;
      context.count = c.count;
      EXPECT_EQ(block(context), c.expected) << c.total;
    }
  }

  std::string Read(const char* name = "Bank.txt") {
    const auto bytes = LoadFileToGlobal(dir / name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the engine scope covers
  // the whole of one test.
  PayrollEngineScope engine_;
};

// Built from kIban when the program starts, so it has to stay below it: constants of one source
// file are initialised in the order of their definitions. BIC 8, IBAN 22 and personal number 10
// make 40 characters.
const std::string kUbbStart = "UBBSBGSF" + kIban + "7501020018";

}  // namespace

// Covers the BIC field of 8 in its three forms: filled, blank when there is none, and cut from
// UBBSBGSFXXX. Amounts stand at the left of their field here, unlike bank 3.
TEST_F(BankLayoutsTest, Bank2Lines) {
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "UBBSBGSF",
       kUbbStart + F(kName, 35) + F("1234.50", 15) + F(kAdvance, 70) + "\r\n"},
      {"salary, no BIC", kBankPaySalary, 850, "",
       Blanks(8) + kIban + "7501020018" + F(kName, 35) + F("850.00", 15) + F(kSalary, 70) + "\r\n"},
      {"other payment, a long BIC cut", kBankPayChristmas, 0.29, "UBBSBGSFXXX",
       kUbbStart + F(kName, 35) + F("0.29", 15) + F(kOther, 70) + "\r\n"},
      {"no amount", kBankPayAdvance, 0},
  };
  // Checks the hand-made text, not the layout: 40 + 35 + 15 + 70 and CR LF make 162. A miscount
  // stops the test here instead of showing up as a puzzling difference later.
  ASSERT_EQ(cases[0].expected.size(), kUBBLineLength);
  CheckLines(2, WriteUBBRecord, cases);
  // The header is 8 for today's date, 22 for the IBAN, 21 for the total, 5 for the count and CR
  // LF, 58 in all. Zero total and count are still written as 0.00 and 0.
  const BlockCase headers[] = {
      {0, 0, "20261214BG18UBBS88881000000001" + F("0.00", 21) + F("0", 5) + "\r\n"},
      {1234.5, 12, "20261214BG18UBBS88881000000001" + F("1234.50", 21) + F("12", 5) + "\r\n"},
  };
  ASSERT_EQ(headers[0].expected.size(), kUBBHeaderLength);
  CheckBlocks(2, WriteUBBHeader, headers);
}

// The length of the employee's second field chooses the width of the last column: two characters
// give 15, while none, five and ten give 8, the ten being cut. The lines are therefore 102 or 95
// characters long, CR LF included.
TEST_F(BankLayoutsTest, Bank3Lines) {
  const std::string start = F(kName, 35) + kIban + "7501020018BGN";
  const LineCase cases[] = {
      {"two characters in 15", kBankPayAdvance, 1234.5, "AB",
       start + "        1234.50" + "AB" + Blanks(13) + "\r\n"},
      {"five characters in 8", kBankPaySalary, 850, "ABCDE",
       start + "         850.00" + F("ABCDE", 8) + "\r\n"},
      {"none in 8", kBankPayChristmas, 0.29, "", start + "           0.29" + Blanks(8) + "\r\n"},
      {"ten cut at 8", kBankPayAdvance, 1, "ABCDEFGHIJ",
       start + "           1.00" + "ABCDEFGH" + "\r\n"},
      {"no amount", kBankPayAdvance, 0, "AB"},
  };
  ASSERT_EQ(cases[0].expected.size(), kUniCreditLongLineLength);
  ASSERT_EQ(cases[1].expected.size(), kUniCreditShortLineLength);
  CheckLines(3, WriteUniCreditRecord, cases);
  // The payment date of 10 characters loses its points; the value date of 8
  // characters leaves its field blank.
  const BlockCase trailers[] = {
      {1234.5, 1, "01062024" + Blanks(8) + "BG66UNCR70001520000002BGN        1234.50\r\n"},
      {0, 0, "01062024" + Blanks(8) + "BG66UNCR70001520000002BGN           0.00\r\n"},
  };
  ASSERT_EQ(trailers[0].expected.size(), kUniCreditTrailerLength);
  CheckBlocks(3, WriteUniCreditTrailer, trailers);
}

// Amounts are written in hundredths and filled with zeros: 50 gives 5000 and 1234.56 gives 123456.
// The 0.29 case catches a conversion that cuts instead of rounding, since 0.29 * 100 is slightly
// below 29 in a double and would give 28.
TEST_F(BankLayoutsTest, Bank4LinesInCapitalsAndAmountsWithoutAPoint) {
  // The name is expected in capitals although it is stored in mixed case. In the advance reason
  // the Latin abc stays small: the change applies to the Cyrillic letters.
  const std::string name = "ИВАН ПЕТРОВ ИВАНОВ"_cp.c_str();
  const LineCase cases[] = {
      {"50", kBankPayAdvance, 50, "",
       "PORD" + kIban + F(name, 35) + "00000000005000" + F("АВАНС ЗА МАРТ abc"_cp, 35) +
           Blanks(35) + "\r\n"},
      {"salary", kBankPaySalary, 1234.56, "",
       "PORD" + kIban + F(name, 35) + "00000000123456" + F("ЗАПЛАТА"_cp, 35) + Blanks(35) + "\r\n"},
      {"other", kBankPayChristmas, 0.29, "",
       "PORD" + kIban + F(name, 35) + "00000000000029" + F("ДРУГИ"_cp, 35) + Blanks(35) + "\r\n"},
      {"no amount", kBankPaySalary, 0},
  };
  ASSERT_EQ(cases[0].expected.size(), kDSKLineLength);
  CheckLines(4, WriteDSKRecord, cases);
  const std::string payer =
      "DP20240305BG08STSA93000000000003" + Blanks(6) + F("ФИРМА ООД"_cp, 35) + "BGN";
  // The total takes 18 digits and the count 6; zero values fill both fields with zeros, not
  // blanks.
  const BlockCase headers[] = {
      {1234.56, 2, payer + "000000000000123456" + "000002" + Blanks(7) + "\r\n"},
      {0, 0, payer + std::string(18, '0') + "000000" + Blanks(7) + "\r\n"},
  };
  ASSERT_EQ(headers[0].expected.size(), kDSKHeaderLength);
  CheckBlocks(4, WriteDSKHeader, headers);
}

// IBAN, amount set to the right in 15 characters and CR LF: 39 in all.
TEST_F(BankLayoutsTest, Bank5Lines) {
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "", kIban + "        1234.50\r\n"},
      {"salary", kBankPaySalary, 0.29, "", kIban + "           0.29\r\n"},
      {"no amount", kBankPayAdvance, 0},
  };
  ASSERT_EQ(cases[0].expected.size(), kHebrosLineLength);
  CheckLines(5, WriteHebrosRecord, cases);
}

// The amount is filled with zeros as for bank 4 but keeps its point. Today's date stands in the
// middle of the line, so this test depends on the pinned clock.
TEST_F(BankLayoutsTest, Bank6Lines) {
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "AA 123456",
       "027501020018" + F(kName, 26) + F("AA 123456", 34) + "20261214" + "00000000000001234.50" +
           "0" + kIban + "\r\n"},
      {"name cut at 26", kBankPaySalary, 0.29, "",
       "027501020018" + std::string("Иван Петров Иванов-Констан"_cp) + Blanks(34) + "20261214" +
           "00000000000000000.29" + "0" + kIban + "\r\n",
       "Иванов-Константинопол"_cp.c_str()},
      {"no amount", kBankPayAdvance, 0},
  };
  ASSERT_EQ(cases[0].expected.size(), kExpressBankLineLength);
  CheckLines(6, WriteExpressBankRecord, cases);
  // The total comes before the payer's IBAN, and the count 3 is written as 00003, followed by
  // today's date.
  const BlockCase headers[] = {
      {1234.5, 3,
       "01" + std::string("00000000000001234.50") + F("BG22TTBB94000000000004", 25) + "00003" +
           "20261214" + "1234567890" + "\r\n"},
  };
  ASSERT_EQ(headers[0].expected.size(), kExpressBankHeaderLength);
  CheckBlocks(6, WriteExpressBankHeader, headers);
}

TEST_F(BankLayoutsTest, Bank6PayerNameIsCutAt50) {
  // Sets just the name instead of calling Payer: 60 characters must come back as 50 and CR LF, 52
  // in all. In the finished file this line stands before the header.
  Bank(6).Text(200, std::string(60, 'x'));
  Register();
  BankFileContext context;
  context.bank = 6;
  const std::string line = WriteExpressBankPayerLine(context);
  ASSERT_EQ(line.size(), kExpressBankPayerLineLength);
  EXPECT_EQ(line, std::string(50, 'x') + "\r\n");
}

TEST_F(BankLayoutsTest, Bank8CreditTransferLines) {
  // The part of the line that does not depend on the case: it comes from the payer's settings,
  // with blanks for the fields that stay empty.
  const std::string tail = Blanks(41) + F("ABC", 18) + Blanks(8) + "01022024" + Blanks(8) +
                           F(kPayer, 35) + F("123456789", 13) + Blanks(20) + "\r\n";
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "CECBBGSF",
       "CECBBGSF" + kIban + "      1234.50" + F(kName, 35) + F(kAdvance, 35) + tail},
      {"salary", kBankPaySalary, 0.29, "",
       Blanks(8) + kIban + "         0.29" + F(kName, 35) + F(kSalary, 35) + tail},
      {"no amount", kBankPayAdvance, 0},
  };
  ASSERT_EQ(cases[0].expected.size(), kCCBLineLength);
  CheckLines(
      8,
      [](BankFileContext& c, std::uint32_t id, std::string& line) {
        // WriteCCBRecord has a fourth parameter, the budget flag, so the lambda fixes it at false
        // to fit the type CheckLines takes.
        return WriteCCBRecord(c, id, line, false);
      },
      cases);
  // In the expected header both the total and the count stand at the right of their fields, 13 and
  // 6 characters wide.
  const BlockCase headers[] = {
      {1234.5, 2,
       "OMPDP15072024BG44CECB97900000000005" + Blanks(6) + F(kPayer, 35) + "      1234.50" +
           "     2" + Blanks(8) + "FIXED\r\n"},
  };
  ASSERT_EQ(headers[0].expected.size(), kCCBHeaderLength);
  CheckBlocks(8, WriteCCBHeader, headers);
}

// A date of ten characters with points loses them. Other texts are taken as they are and fitted to
// 8: 15/7/24 gains one blank, 2024-07-15-x is cut to 2024-07-, and an empty setting gives blanks.
TEST_F(BankLayoutsTest, Bank8HeaderDates) {
  struct Case {
    const char* stored;
    std::string written;
  } const cases[] = {
      {"15.07.2024", "15072024"},
      {"15/7/24", "15/7/24 "},
      {"", Blanks(8)},
      {"2024-07-15-x", "2024-07-"},
  };
  for (const Case& c : cases) {
    Reset();
    Bank(8).Text(207, c.stored);
    Register();
    BankFileContext context;
    context.bank = 8;
    // The date follows the five characters OMPDP, hence offset 5.
    EXPECT_EQ(WriteCCBHeader(context).substr(5, 8), c.written) << c.stored;
  }
}

// The budget form starts with the IBAN: the BIC given in the first case must not appear. The
// reason has 70 characters here against 35 in a credit transfer, and the line ends with the
// employer's data instead of the payer's.
TEST_F(BankLayoutsTest, Bank8BudgetLines) {
  const std::string tail = Blanks(70) + Blanks(6) + F(kEmployer, 30) + F("123456789", 13) +
                           Blanks(10) + Blanks(10) + "\r\n";
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "CECBBGSF",
       kIban + "      1234.50" + F(kName, 35) + F(kAdvance, 70) + tail},
      {"other", kBankPayChristmas, 0.29, "",
       kIban + "         0.29" + F(kName, 35) + F(kOther, 70) + tail},
      {"no amount", kBankPayAdvance, 0},
  };
  ASSERT_EQ(cases[0].expected.size(), kCCBBudgetLineLength);
  CheckLines(8, WriteCCBBudgetRecord, cases, 1);
  // The budget flag of the line function chooses the form.
  CheckLines(
      8,
      [](BankFileContext& c, std::uint32_t id, std::string& line) {
        // The same cases again with the flag set to true, which must lead to the same lines as
        // calling WriteCCBBudgetRecord directly.
        return WriteCCBRecord(c, id, line, true);
      },
      cases, 1);
}

TEST_F(BankLayoutsTest, Bank9Lines) {
  const std::string bank = F("Прокредит Банк"_cp, 26);
  // Builds the whole record and leaves amount and reason open, as nothing else changes between the
  // cases. The stored date 5.3.2024 appears twice, as 20240305.
  const auto line = [&](const std::string& amount, const std::string& reason) {
    return "311" + std::string("20261214") + "000000" + "23092309" + bank + F(kName, 26) +
           "BG80BNBG96" + "0000000000" + "23092309" + bank + "BGN" + amount + F(reason, 26) +
           Blanks(26) + F(kEmployer, 26) + "BG27PRCB92" + "0000000000" + "000000000000" +
           "20240305" + "20240305" + Blanks(6) + Blanks(6) + "000000" + " " + Blanks(4) + "\r\n";
  };
  const LineCase cases[] = {
      {"0.29", kBankPayAdvance, 0.29, "", line("00000000000029", kAdvance)},
      {"1234.56", kBankPaySalary, 1234.56, "", line("00000000123456", kSalary)},
      {"other", kBankPayChristmas, 100, "", line("00000000010000", kOther)},
      {"no amount", kBankPayAdvance, 0},
  };
  ASSERT_EQ(cases[0].expected.size(), kProCreditLineLength);
  CheckLines(9, WriteProCreditRecord, cases);
}

TEST_F(BankLayoutsTest, Bank9WithoutAPaymentDate) {
  // A bare bank record without any of the Payer texts, so there is no payment date to convert.
  Bank(9);
  Payee(1, 9, kBankPayAdvance, 10);
  Register();
  BankFileContext context;
  context.bank = 9;
  context.paymentType = kBankPayAdvance;
  std::string line;
  ASSERT_EQ(WriteProCreditRecord(context, 1, line), kProCreditLineLength);
  // The two date fields of 8 stand next to each other at offset 258, right after the payer's bank
  // code, ten zeros and twelve zeros (236 + 10 + 12). Without a date both are filled with zeros
  // and the record keeps its full length.
  EXPECT_EQ(line.substr(258, 16), std::string(16, '0'));
}

// Single blanks stand between the first four fields, so the name begins at 22 + 1 + 13 + 1 = 37.
// The fixed 9 in the tail is part of every line.
TEST_F(BankLayoutsTest, Bank10Lines) {
  const std::string tail =
      Blanks(44) + "9" + Blanks(45) + F(kEmployer, 32) + Blanks(4) + F("123456789", 14) + "\r\n";
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "",
       kIban + " " + "      1234.50" + " " + F(kName, 35) + " " + F(kAdvance, 35) + tail},
      {"salary", kBankPaySalary, 0.29, "",
       kIban + " " + "         0.29" + " " + F(kName, 35) + " " + F(kSalary, 35) + tail},
      {"no amount", kBankPayAdvance, 0},
  };
  ASSERT_EQ(cases[0].expected.size(), kFIBLineLength);
  CheckLines(10, WriteFIBRecord, cases);
}

// Here widths vary, so no length constant is checked. The long name is cut at 35, in the middle of
// its last part, and both an 11-digit and an empty personal number leave the fourth field empty
// with its tab in place.
TEST_F(BankLayoutsTest, Bank11Lines) {
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "",
       kIban + "\t1234.50\t" + kName + "\t7501020018\t" + kAdvance + "\r\n"},
      {"11-digit personal number: an empty fourth field", kBankPaySalary, 0.29, "",
       kIban + "\t0.29\t" + kName + "\t\t" + kSalary + "\r\n", nullptr, "75010200181"},
      {"name cut at 35", kBankPayChristmas, 12, "",
       kIban + "\t12.00\t" + "Иван Петров Иванов-Константинопол-Х"_cp.c_str() + "\t\t" + kOther +
           "\r\n",
       "Иванов-Константинопол-Хасково"_cp.c_str(), ""},
      {"no amount", kBankPayAdvance, 0},
  };
  CheckLines(11, WriteKBCRecord, cases);
  const BlockCase headers[] = {
      {1234.5, 2, "RZBBBGSF\tBG11RZBB91550000000007\t" + kPayer + "\t1234.50\t2\t05.03.2024\r\n"},
  };
  CheckBlocks(11, WriteKBCHeader, headers);
}

TEST_F(BankLayoutsTest, Bank11ReasonIsCutAt70) {
  // Replaces the advance reason with 80 characters before Register, so the cut at 70 has something
  // to remove.
  Payer(11).Text(205, std::string(80, 'r'));
  Payee(1, 11, kBankPayAdvance, 5);
  Register();
  BankFileContext context;
  context.bank = 11;
  context.paymentType = kBankPayAdvance;
  std::string line;
  ASSERT_GT(WriteKBCRecord(context, 1, line), 0u);
  // The reason is the last field and no tab follows it, so everything after the last tab is the
  // reason and CR LF.
  EXPECT_EQ(line.substr(line.rfind('\t') + 1), std::string(70, 'r') + "\r\n");
}

// One cent is the smallest amount that gets a line. The case of 0.004 must be refused like no
// amount at all, with the same omission reason.
TEST_F(BankLayoutsTest, Bank13Lines) {
  const std::string start =
      "BP;" + kName + ";BNBGBGSF;" + kIban + ";" + "Инвест банк"_cp.c_str() + ";;";
  // Six semicolons lead from the reason, field 8, to the payer's name, field 14; the three at the
  // end close the Bulstat and two empty fields.
  const std::string end = ";;;;;;" + kPayer + ";123456789;;;\r\n";
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "", start + "1234.50;" + kAdvance + end},
      {"one cent", kBankPaySalary, 0.01, "", start + "0.01;" + kSalary + end},
      {"other", kBankPayChristmas, 7, "", start + "7.00;" + kOther + end},
      {"less than a cent", kBankPayAdvance, 0.004},
      {"no amount", kBankPayAdvance, 0},
  };
  CheckLines(13, WriteInvestbankRecord, cases);
  const BlockCase headers[] = {
      {350.5, 2, "OMP;BP;141226;IORTBGSF;BG55IORT80001000000008;;" + kPayer + ";BGN;350.50;2;\r\n"},
  };
  CheckBlocks(13, WriteInvestbankHeader, headers);
}

// The personal number is written without the length check of bank 11, and three empty fields close
// each line.
TEST_F(BankLayoutsTest, Bank19Lines) {
  const LineCase cases[] = {
      {"advance", kBankPayAdvance, 1234.5, "",
       kIban + ";1234.50;BGN;7501020018;" + kName + ";" + kAdvance + ";;;\r\n"},
      {"one cent", kBankPaySalary, 0.01, "",
       kIban + ";0.01;BGN;7501020018;" + kName + ";" + kSalary + ";;;\r\n"},
      {"other", kBankPayChristmas, 7, "",
       kIban + ";7.00;BGN;7501020018;" + kName + ";" + kOther + ";;;\r\n"},
      {"less than a cent", kBankPayAdvance, 0.004},
  };
  CheckLines(19, WriteDBankRecord, cases);
  // The header takes the employer as a second argument and so does not fit CheckBlocks; the same
  // steps are written out here.
  Reset();
  Payer(19);
  Employer(1, "123456789", kEmployer);
  Register();
  BankFileContext context;
  context.bank = 19;
  context.total = 350.5;
  context.count = 2;
  EXPECT_EQ(WriteDBankHeader(context, 1), "BG79SOMB91301234567890;" + kEmployer + ";350.50;2\r\n");
}

// Every layout leaves out an employee without an IBAN, with the reason, and
// writes a line for no one whose payment type is 0.
TEST_F(BankLayoutsTest, NoIbanNoLine) {
  struct Case {
    std::int32_t bank;
    BankLineFunction line;
  } const cases[] = {
      {2, WriteUBBRecord},         {3, WriteUniCreditRecord},   {4, WriteDSKRecord},
      {5, WriteHebrosRecord},      {6, WriteExpressBankRecord}, {8, WriteCCBBudgetRecord},
      {9, WriteProCreditRecord},   {10, WriteFIBRecord},        {11, WriteKBCRecord},
      {13, WriteInvestbankRecord}, {19, WriteDBankRecord},
  };
  // Bank 8 is in the list with its budget function, whose signature fits the table without a
  // wrapper.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    Reset();
    Payer(c.bank);
    // Employee 1 has an empty account, and employee 2 an IBAN with the wrong check digits, 81
    // where kIban has 80. Employee 3 is the one who can be paid.
    Payee(1, c.bank, kBankPayAdvance, 100, "AB", nullptr, "7501020018", "");
    Payee(2, c.bank, kBankPayAdvance, 100, "AB", nullptr, "7501020018", "BG81BNBG96611020345678");
    Payee(3, c.bank, kBankPayAdvance, 100);
    Register();
    BankFileContext context;
    context.bank = c.bank;
    context.paymentType = kBankPayAdvance;
    std::string line;
    for (std::uint32_t id : {1u, 2u}) {
      // Set to the other reason first, so that finding NoIban afterwards proves the call has
      // written it.
      context.omission = BankOmission::NoAmount;
      EXPECT_EQ(c.line(context, id, line), 0u) << id;
      EXPECT_EQ(context.omission, BankOmission::NoIban) << id;
    }
    // A refused employee must leave the total untouched, or the header would not match the lines.
    EXPECT_EQ(context.total, 0);
    context.paymentType = 0;
    EXPECT_EQ(c.line(context, 3, line), 0u);
    context.paymentType = kBankPayAdvance;
    // Staff id 0 stands for nobody and gives no line even with a valid payment type.
    EXPECT_EQ(c.line(context, 0, line), 0u);
    // Shows that employee 3 does get a line, so the zeros above come from the payment type and the
    // id and not from the test data.
    EXPECT_GT(c.line(context, 3, line), 0u);
  }
}

// Whole files through WriteBankFile: two employees paid 100 and 250.5, one
// without an IBAN, one without an amount; the header or trailer where the
// layout puts it, with the final total and count.
TEST_F(BankLayoutsTest, Files) {
  struct Case {
    std::int32_t bank;
    std::uint8_t format;
    std::uint32_t employer;  // 0 = every employer
    // The file from its two lines.
    std::string (*file)(const std::string& line1, const std::string& line2);
  };
  // The lambdas become plain function pointers and so cannot capture; they rely on the constants
  // and helpers at the top of the file. Each header or trailer carries 100 + 250.5 = 350.50 and a
  // count of 2, so the employees left out must not be counted.
  const Case cases[] = {
      {2, 0, 0,
       [](const std::string& a, const std::string& b) {
         return "20261214BG18UBBS88881000000001" + F("350.50", 21) + F("2", 5) + "\r\n" + a + b;
       }},
      {3, 0, 0,
       [](const std::string& a, const std::string& b) {
         return a + b + "01062024" + Blanks(8) + "BG66UNCR70001520000002BGN         350.50\r\n";
       }},
      {4, 0, 0,
       [](const std::string& a, const std::string& b) {
         return "DP20240305BG08STSA93000000000003" + Blanks(6) + F("ФИРМА ООД"_cp, 35) + "BGN" +
                "000000000000035050" + "000002" + Blanks(7) + "\r\n" + a + b;
       }},
      {5, 0, 0, [](const std::string& a, const std::string& b) { return Dos(a + b); }},
      {6, 0, 0,
       [](const std::string& a, const std::string& b) {
         // The whole file is converted, payer line and header included, not just the lines.
         return Dos(F(kPayer, 50) + "\r\n" + "0100000000000000350.50" +
                    F("BG22TTBB94000000000004", 25) + "00002" + "20261214" + "1234567890" + "\r\n" +
                    a + b);
       }},
      {8, 0, 0,
       [](const std::string& a, const std::string& b) {
         return "OMPDP15072024BG44CECB97900000000005" + Blanks(6) + F(kPayer, 35) +
                "       350.50" + "     2" + Blanks(8) + "FIXED\r\n" + a + b;
       }},
      {8, 1, 0, [](const std::string& a, const std::string& b) { return a + b; }},
      {9, 0, 0, [](const std::string& a, const std::string& b) { return a + b; }},
      {10, 0, 0, [](const std::string& a, const std::string& b) { return Dos(a + b); }},
      {11, 0, 0,
       [](const std::string& a, const std::string& b) {
         return "RZBBBGSF\tBG11RZBB91550000000007\t" + kPayer + "\t350.50\t2\t05.03.2024\r\n" + a +
                b;
       }},
      {13, 0, 0,
       [](const std::string& a, const std::string& b) {
         return "OMP;BP;141226;IORTBGSF;BG55IORT80001000000008;;" + kPayer + ";BGN;350.50;2;\r\n" +
                a + b;
       }},
      {19, 0, 1,
       [](const std::string& a, const std::string& b) {
         return "BG79SOMB91301234567890;" + kEmployer + ";350.50;2\r\n" + a + b;
       }},
      {19, 0, 0, [](const std::string& a, const std::string& b) { return a + b; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bank << "/" << int(c.format) << "/" << c.employer);
    // Each case starts from empty records, as all of them use the staff ids 1 to 4 again.
    Reset();
    Payer(c.bank, c.format);
    Employer(1, "123456789", kEmployer);
    Payee(1, c.bank, kBankPayAdvance, 100, "AB");
    Payee(2, c.bank, kBankPayAdvance, 10, "AB", nullptr, "7501020018", "");  // no IBAN
    Payee(3, c.bank, kBankPayAdvance, 0, "AB");                              // no amount
    Payee(4, c.bank, kBankPayAdvance, 250.5, "AB", "Петков"_cp.c_str());
    Register();

    // The two lines as the layout builds them.
    const BankFileLayout* layout = FindBankLayout(c.bank);
    ASSERT_NE(layout, nullptr);
    BankFileContext context;
    context.bank = c.bank;
    context.paymentType = kBankPayAdvance;
    // The line function is called directly here, so the budget flag has to be set by hand to agree
    // with the format byte stored in the bank's record.
    context.budget = c.format != 0;
    std::string line1, line2;
    // The lines come from the layout itself, so this test is about order, header, totals and code
    // page; the text of the lines is checked bank by bank above.
    ASSERT_GT(layout->line(context, 1, line1), 0u);
    ASSERT_GT(layout->line(context, 4, line2), 0u);

    BankFileRequest request;
    request.bank = c.bank;
    // Decides whether bank 19 gets a header: its two cases differ in nothing but this value.
    request.employer = c.employer;
    request.paymentType = kBankPayAdvance;
    BankFileResult result;
    ASSERT_TRUE(WriteBankFile(request, (dir / "Bank.txt").string(), &result));
    EXPECT_EQ(result.lines, 2);
    // Those left out are expected in the order of their ids, each with its own reason.
    const std::vector<BankFileOmission> omitted = {{2, BankOmission::NoIban},
                                                   {3, BankOmission::NoAmount}};
    EXPECT_EQ(result.omitted, omitted);
    EXPECT_EQ(Read(), c.file(line1, line2));
  }
}

TEST_F(BankLayoutsTest, Bank10FileIsInTheDosCodePageEmployerNameIncluded) {
  Payer(10);
  // Uses its own employer name, whose last letter is a capital Я, to check a letter that the other
  // expected texts do not contain.
  Employer(1, "123456789", "Фирма Я"_cp);
  Payee(1, 10, kBankPayAdvance, 100);
  Register();
  BankFileRequest request;
  request.bank = 10;
  request.paymentType = kBankPayAdvance;
  ASSERT_TRUE(WriteBankFile(request, (dir / "Bank.txt").string()));
  const std::string file = Read();
  // One payee and no header or trailer: the file is exactly one line long, so offsets in the file
  // are offsets in the line.
  ASSERT_EQ(file.size(), kFIBLineLength);
  // "Иван" and "Аванс" at their places, "Фирма Я" at offset 198.
  EXPECT_EQ(file.substr(37, 4), "\x88\xA2\xA0\xAD");
  // The reason follows the name field of 35 that starts at 37 and one blank: 37 + 35 + 1 = 73.
  EXPECT_EQ(file.substr(73, 5), "\x80\xA2\xA0\xAD\xB1");
  // The employer's name comes after the reason and the first part of the tail: 73 + 35 + 44 + 1 +
  // 45 = 198.
  EXPECT_EQ(file.substr(198, 7), "\x94\xA8\xB0\xAC\xA0 \x9F");
}

// A bank-2 employee whose account bank is not in the catalogue has no IBAN:
// no line, and the reason among those left out.
TEST_F(BankLayoutsTest, Bank2AccountBankOutsideTheCatalogue) {
  Payer(2);
  Payee(1, 2, kBankPayAdvance, 100);
  // The IBAN is the same valid one as for employee 1; what differs is the account's bank, 99,
  // which is not in the catalogue. That alone must be enough to leave the employee out.
  Account(2, 2, kIban, "Да"_cp.view(), 99);
  Employee(2, "Петър"_cp, "", "Петров"_cp);
  PayrollData(2).Text(14402, "50");
  Register();
  BankFileRequest request;
  request.bank = 2;
  request.paymentType = kBankPayAdvance;
  BankFileResult result;
  ASSERT_TRUE(WriteBankFile(request, (dir / "MPLSSAL.txt").string(), &result));
  EXPECT_EQ(result.lines, 1);
  const std::vector<BankFileOmission> omitted = {{2, BankOmission::NoIban}};
  EXPECT_EQ(result.omitted, omitted);
  // One header of 58 and one line of 162 characters, so nothing was written for employee 2.
  EXPECT_EQ(Read("MPLSSAL.txt").size(), kUBBHeaderLength + kUBBLineLength);
}

TEST_F(BankLayoutsTest, TodayComesFromTheClock) {
  EXPECT_EQ(BankToday(), kToday);
  EXPECT_EQ(TodayText(), "20261214");
  // A day and a month of one digit must be filled with zeros: 1 February 2027 gives 20270201.
  SetBankToday({1, 2, 2027});
  EXPECT_EQ(TodayText(), "20270201");
  // With an empty date the real clock is used again, so the checks below can test just a plausible
  // range.
  SetBankToday({});
  const BankDate local = BankToday();
  EXPECT_GE(local.year, 2024);
  EXPECT_TRUE(local.month >= 1 && local.month <= 12);
}

// Hostile texts in every layout: separators, line breaks, quotes and
// Cyrillic in the names, the reasons, the payer's and the employer's data.
// The file has as many records as with plain texts, each of the same width
// (fixed layouts) or with the same number of separators.
struct HostileCase {
  std::int32_t bank;
  std::uint8_t format;
  char separator;  // 0 for a fixed-width layout
};
// GoogleTest finds this by argument lookup and uses it to show the parameter of a failing test, so
// it has to stay in the namespace of HostileCase.
void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << "bank " << c.bank << (c.format ? " budget" : "");
}

// Takes the records and helpers of BankLayoutsTest and runs once for each bank and form in the
// list at the end. WriteWith produces a file from a given text and Shape reduces it to numbers, so
// two files with different texts can be compared.
class HostileTextTest : public BankLayoutsTest, public testing::WithParamInterface<HostileCase> {
 protected:
  // The file written when every text is `text` (`second` the employee's
  // BankData field 201).
  std::string WriteWith(std::string_view text, std::string_view second) {
    const HostileCase& c = GetParam();
    Reset();
    // Payer comes first because it also stores the format byte that selects the budget form; the
    // loop then replaces the texts.
    TestRecord& bank = Payer(c.bank, c.format);
    for (std::int16_t tag : {200, 201, 202, 203, 204, 205, 206, 207, 210, 211, 212, 213})
      bank.Text(tag, text);
    Employer(1, text, text);
    Employee(1, text, text, text);
    Account(1, c.bank, kIban).Text(kBankDataFieldSecond, second);
    PayrollData(1).Text(14402, "100");
    // An empty middle name and no second field, so the two lines also differ in which of their
    // texts are filled.
    Employee(2, text, "", text);
    Account(2, c.bank, kIban);
    PayrollData(2).Text(14402, "2.5");
    Register();
    BankFileRequest request;
    request.bank = c.bank;
    // A definite employer, so that bank 19 writes its header and the employer's name in it is
    // tested too.
    request.employer = 1;
    request.paymentType = kBankPayAdvance;
    BankFileResult result;
    EXPECT_TRUE(WriteBankFile(request, (dir / "Bank.txt").string(), &result));
    EXPECT_EQ(result.lines, 2);
    return Read();
  }

  // Each record's width, or its number of separators.
  std::vector<std::size_t> Shape(const std::string& file) {
    std::vector<std::size_t> shape;
    std::size_t start = 0;
    // Cuts the file at each CR LF. A line break let through from a text would either add a record
    // or leave a lone CR or LF in one, which the check below reports.
    for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string record = file.substr(start, end - start);
      EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos) << record;
      const char separator = GetParam().separator;
      // Fixed-width layouts are compared by length, separated ones by the number of separators,
      // since their fields may differ in length.
      shape.push_back(separator ? std::size_t(std::count(record.begin(), record.end(), separator))
                                : record.size());
      // A tab is allowed just where it is the separator; the same goes for the semicolon below.
      if (separator != '\t') {
        EXPECT_EQ(record.find('\t'), std::string::npos) << record;
      }
      if (separator != ';') {
        EXPECT_EQ(record.find(';'), std::string::npos) << record;
      }
    }
    // Holds when the last record ends with CR LF and no bytes follow it.
    EXPECT_EQ(start, file.size());
    return shape;
  }
};

TEST_P(HostileTextTest, KeepsEveryFieldInPlace) {
  const std::string plain = WriteWith("Фирма"_cp, "ABCDEFG");
  // The second field has 7 characters in both calls. That matters for bank 3, where its length
  // chooses the width of the line; with different lengths the shapes could differ for that reason
  // alone.
  const std::string hostile = WriteWith("\"Фирма\";\tООД\r\nя;"_cp, "a;\tb\r\n\"");
  const std::vector<std::size_t> shape = Shape(plain);
  // Two employees are paid, so there are at least two records, and more where a layout adds a
  // header or trailer. This keeps two empty files from passing as equal.
  EXPECT_GE(shape.size(), 2u);
  EXPECT_EQ(Shape(hostile), shape);
  // The quotes and the Cyrillic are written as they are (bank 5 writes no
  // text).
  if (GetParam().bank == 5) return;
  EXPECT_NE(hostile.find('"'), std::string::npos);
  // Banks with the DOS code page need the searched word converted as well, or it would not be
  // found in their files.
  const bool dos = BankUsesDosCodePage(GetParam().bank);
  EXPECT_NE(hostile.find(dos ? Dos("ООД"_cp) : std::string("ООД"_cp)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, HostileTextTest,
    testing::Values(HostileCase{2, 0, 0}, HostileCase{3, 0, 0}, HostileCase{4, 0, 0},
                    HostileCase{5, 0, 0}, HostileCase{6, 0, 0}, HostileCase{8, 0, 0},
                    HostileCase{8, 1, 0}, HostileCase{9, 0, 0}, HostileCase{10, 0, 0},
                    HostileCase{11, 0, '\t'}, HostileCase{13, 0, ';'}, HostileCase{19, 0, ';'}),
    [](const testing::TestParamInfo<HostileCase>& info) {
      // Test names must be unique within the suite, and bank 8 is in the list twice, so the budget
      // form gets a suffix.
      return "Bank" + std::to_string(info.param.bank) + (info.param.format ? "Budget" : "");
    });
