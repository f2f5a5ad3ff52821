#include "payroll/declarations/declaration6.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "payroll/declarations/declaration_fixture.h"
#include "shared/records/employer_fields.h"

namespace {

class Declaration6File : public DeclarationCompany {
 protected:
  // The employer record of the fixture replaced by one with these fields.
  void SetEmployer(std::string_view name, std::string_view member, std::string_view fundEik,
                   std::string_view email = "office@firm.bg",
                   std::string_view phone = "02/981-22 33", std::string_view mobile = "") {
    TestRecord employer(kEmployer);
    employer.Text(kEmployerFieldEik, "123456789").Text(kEmployerFieldName, name);
    employer.Text(kEmployerFieldStateBudget, member).Text(kEmployerFieldInsuranceFundEik, fundEik);
    employer.Text(kEmployerFieldEmail, email).Text(kEmployerFieldTelephone, phone);
    employer.Text(kEmployerFieldMobile, mobile);
    ASSERT_TRUE(TableReplaceRecord(kTableEmployers, employer.Image()));
  }
  static Declaration6Row Row(int type, double first) {
    Declaration6Row row;
    row.paymentType = std::uint8_t(type);
    row.month = 2;
    row.year = 2025;
    row.payDay = 28;
    row.payMonth = 2;
    row.payYear = 2025;
    row.amounts[0] = first;
    row.amounts[4] = 80.5;
    row.amounts[6] = 99.999;
    return row;
  }
};

TEST_F(Declaration6File, OnlyTheFirstColumnSent) {
  SetEmployer("Фирма ООД"_cp, "Не"_cp, "");
  const Declaration6Row rows[4] = {Row(5, 1234.5), {}, {}, {}};
  const std::string file = FormatDeclaration6File(kEmployer, rows);
  EXPECT_EQ(file,
            std::string("\"123456789\",\"Фирма ООД\",0,\"office@firm.bg\",\"029812233\",\"\","_cp) +
                "02,2025,28/02/2025,0,5,1234.50,,,,80.50,,100.00,," + std::string(39, ',') +
                "\"518302749\"\r\n\x1A");
  // 39 commas of the three rows not sent (behind the one ending column 1),
  // then the id, CR LF and one 0x1A.
  const std::size_t id = file.rfind(",\"518302749\"");
  ASSERT_NE(id, std::string::npos);
  EXPECT_EQ(file.substr(id - 39, 40), std::string(40, ','));
  EXPECT_TRUE(file.ends_with("\"518302749\"\r\n\x1A"));
  EXPECT_EQ(std::ranges::count(file, '\x1A'), 1);
}

TEST_F(Declaration6File, TheInsuranceFundMemberSendsUnderItsFundsId) {
  struct Case {
    std::string member;
    std::string flag;
    std::string last;
  };
  const std::vector<Case> cases{
      {"Да"_cp, ",1,", "\"987654321\"\r\n\x1A"},
      {"да"_cp, ",1,", "\"987654321\"\r\n\x1A"},
      {"Не"_cp, ",0,", "\"518302749\"\r\n\x1A"},
      {"", ",0,", "\"518302749\"\r\n\x1A"},
  };
  for (const Case& c : cases) {
    SetEmployer("Фирма"_cp, c.member, "987654321");
    const Declaration6Row rows[4] = {{}, Row(8, 0), {}, Row(9, 1)};
    const std::string file = FormatDeclaration6File(kEmployer, rows);
    SCOPED_TRACE(file);
    EXPECT_NE(file.find(std::string("\"Фирма\""_cp) + c.flag), std::string::npos);
    EXPECT_TRUE(file.ends_with(c.last));
    // The sent columns in order, then 26 commas of the two missing rows.
    ASSERT_NE(file.find("/2025,0,8,,"), std::string::npos);
    EXPECT_LT(file.find("/2025,0,8,,"), file.find("/2025,0,9,1.00,"));
    EXPECT_NE(file.find(std::string(27, ',') + c.last.substr(0, 11)), std::string::npos);
  }
}

// Quotes and apostrophes are dropped, commas and control bytes become
// blanks, the telephones keep their digits alone, and every field keeps to
// its width.
TEST_F(Declaration6File, TextFieldsCannotBreakTheLine) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string written;
  };
  const std::vector<Case> cases{
      {"\"Звезда\" О'Нийл, ООД"_cp, 0, "\"Звезда ОНийл  ООД\","_cp},
      {"ред\r\nвтори"_cp, 0, "\"ред  втори\","_cp},
      {"abcdef", 3, "\"abc\","},
      {"a\"b'cdef", 3, "\"abc\","},
      {"", 20, "\"\","},
      // Every other control byte, DEL and 0x98 (no character in
      // Windows-1251) are blanks too.
      {std::string("a\tb\0c\x1Ag\x7Fh\x98i", 11), 0, "\"a b c g h i\","},
  };
  for (const Case& c : cases) {
    std::string line;
    AppendQuotedCsvText(line, c.text, c.limit);
    EXPECT_EQ(line, c.written) << c.text;
  }
  EXPECT_EQ(KeepDigitsOnly("+359 (2) 981/22-33"), "35929812233");

  SetEmployer(std::string(70, 'N') + "\r\n", "", "", std::string(60, 'e'), "", "0888 12 34 56");
  const Declaration6Row rows[4] = {};
  const std::string file = FormatDeclaration6File(kEmployer, rows);
  EXPECT_EQ(file.find_first_of("\r\n"), file.size() - 3);
  EXPECT_NE(file.find("\"" + std::string(60, 'N') + "\",0,\"" + std::string(50, 'e') +
                      "\",\"\",\"0888123456\","),
            std::string::npos)
      << file;

  // A TAB, a NUL, a Ctrl-Z, DEL and 0x98 in the name are blanks: the first
  // such byte of the file is its end, CR LF 0x1A.
  SetEmployer(std::string("Фирма"_cp) + std::string("\t\0\x1A\x7F\x98", 5) + "ООД"_cp.c_str(), "",
              "");
  const std::string named = FormatDeclaration6File(kEmployer, rows);
  EXPECT_NE(named.find("\"Фирма     ООД\","_cp.view()), std::string::npos) << named;
  EXPECT_EQ(named.find_first_of(std::string("\t\0\x1A\x7F\x98\r\n", 7)), named.size() - 3);
}

TEST_F(Declaration6File, NegativeAmountsAreFoundAndWrittenEmpty) {
  SetEmployer("Фирма"_cp, "", "");
  Declaration6Row rows[4] = {Row(5, 10), Row(6, -25.4), {}, {}};
  rows[1].amounts[6] = -0.004;  // shown as "-": nothing to warn of
  rows[2].amounts[0] = -3;      // a column not sent
  const auto found = FindNegativeDeclaration6Amounts(rows);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].column, 2);
  EXPECT_EQ(found[0].row, 10);
  const std::string file = FormatDeclaration6File(kEmployer, rows);
  EXPECT_NE(file.find(",0,6,,,,,80.50,,,,"), std::string::npos) << file;
}

TEST(Declaration6PaymentTypes, ByYear) {
  const auto codes = [](int year) {
    std::vector<int> out;
    for (const auto& type : Declaration6PaymentTypes(year)) out.push_back(type.code);
    return out;
  };
  EXPECT_EQ(codes(2012), (std::vector<int>{1, 2, 3, 4, 9}));
  EXPECT_EQ(codes(2013), (std::vector<int>{4, 5, 6, 8, 9}));
  EXPECT_EQ(Declaration6PaymentTypes(2012)[std::size_t(DefaultDeclaration6PaymentIndex(2012))].code,
            3);
  EXPECT_EQ(Declaration6PaymentTypes(2025)[std::size_t(DefaultDeclaration6PaymentIndex(2025))].code,
            5);
}

}  // namespace
