#include "payroll/banks/bank_records.h"

#include <gtest/gtest.h>

#include "payroll/banks/bank_fixture.h"

namespace {

class BankRecordsTest : public BankFixture {};

}  // namespace

TEST_F(BankRecordsTest, IbanFromTheAccountAndTheBanksCommonCodes) {
  Bank(1).Text(111, "BG").Text(112, "SOMB").Text(113, "9130");
  Bank(4);
  Bank(5).Text(111, "BGX").Text(112, "AB").Text(113, "12345");
  Bank(6).Text(111, "BG").Text(112, "TTBB").Text(113, "9400");
  struct Case {
    std::int32_t fileBank, accountBank;
    const char* account;
    const char* iban;  // "" = none
  } const cases[] = {
      // An old account: country, fresh check digits, bank, branch, account.
      {1, 0, "1234567890", "BG79SOMB91301234567890"},
      // No common codes: 12 '0' in front, the check digits computed.
      {4, 0, "1234567890", "0080000000001234567890"},
      // Codes of other lengths change nothing.
      {5, 0, "1234567890", "0080000000001234567890"},
      // A valid IBAN stays as it is, also in small letters.
      {4, 0, "BG80BNBG96611020345678", "BG80BNBG96611020345678"},
      {4, 0, "bg80bnbg96611020345678", "BG80BNBG96611020345678"},
      {1, 0, "BG79SOMB91301234567890", "BG79SOMB91301234567890"},
      // The common codes replace another bank's: new check digits.
      {1, 0, "BG80BNBG96611020345678", "BG92SOMB91301020345678"},
      // A mistyped IBAN is not paid, nor is any other length.
      {4, 0, "BG81BNBG96611020345678", ""},
      {1, 0, "BG81BNBG96611020345678", ""},
      {1, 0, "", ""},
      {1, 0, "123456789012345", ""},
      {1, 0, "12345678901234567890", ""},
      {1, 0, "BG79SOMB9130123456789X", ""},
      // The account bank (field 105) gives the codes.
      {1, 6, "1234567890", "BG86TTBB94001234567890"},
      // No bank, or a bank without an account field.
      {0, 0, "1234567890", ""},
      {28, 0, "1234567890", ""},
  };
  std::uint32_t id = 0;
  for (const Case& c : cases) Account(++id, c.fileBank, c.account, "Да"_cp.view(), c.accountBank);
  Register();
  id = 0;
  for (const Case& c : cases) EXPECT_EQ(GetEmployeeIban(++id), c.iban) << id << " " << c.account;
  EXPECT_EQ(GetEmployeeIban(99), "");  // no bank-data record
  EXPECT_EQ(GetEmployeeIban(0), "");
}

TEST_F(BankRecordsTest, BicAndBankNameFollowTheAccountBank) {
  Bank(1);
  Bank(6);
  Account(1, 1, "BG80BNBG96611020345678");
  Account(2, 1, "BG80BNBG96611020345678", "Да"_cp.view(), 6);  // account at bank 6
  Account(3, 1, "");
  Register();
  EXPECT_EQ(GetEmployeeBic(1), "BNBGBGSF");
  EXPECT_EQ(GetEmployeeBic(2), "BNBGBG22");
  EXPECT_EQ(GetEmployeeBic(3), "");
  EXPECT_EQ(GetEmployeeBankName(1), std::string(GetBankName(1)));
  EXPECT_EQ(GetEmployeeBankName(2), std::string(GetBankName(6)));
  EXPECT_EQ(GetEmployeeBankName(9), "");
}

TEST(BankRecords, BicFromIban) {
  EXPECT_EQ(BicFromIban("BG40TTBB94001512345678"), "TTBBBG22");
  EXPECT_EQ(BicFromIban("BG80BNBG96611020345678"), "BNBGBGSF");
  EXPECT_EQ(BicFromIban("BG80BNBG"), "BNBGBGSF");
  EXPECT_EQ(BicFromIban("BG80BNB"), "");
  EXPECT_EQ(BicFromIban(""), "");
}

TEST_F(BankRecordsTest, FullNameJoinsAndCollapsesBlanks) {
  Employee(1, "Иван"_cp, "Петров"_cp, "Иванов"_cp);
  Employee(2, " Мария "_cp, "", "Георгиева  Петкова"_cp);
  Employee(3, "", "", "");
  Register();
  EXPECT_EQ(GetEmployeeFullName(1), "Иван Петров Иванов"_cp.view());
  EXPECT_EQ(GetEmployeeFullName(2), "Мария Георгиева Петкова"_cp.view());
  EXPECT_EQ(GetEmployeeFullName(3), "");
  EXPECT_EQ(GetEmployeeFullName(4), "");
}
