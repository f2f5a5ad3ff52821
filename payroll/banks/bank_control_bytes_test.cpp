// Control bytes in the stored texts of the bank files: every file of a layout
// that carries a name, and the three on-line banking files, write each byte
// 0x00-0x1F, DEL and 0x98 of a name, a payer text or a bank code as a blank,
// and keep their line widths and field counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "payroll/banks/bank_clock.h"
#include "payroll/banks/bank_file.h"
#include "payroll/banks/bank_fixture.h"
#include "payroll/banks/online_banking.h"
#include "payroll/engine/engine_scope.h"
#include "shared/core/memory.h"

namespace {

// 0x00-0x1F, DEL and 0x98, which is no character in Windows-1251.
std::string ControlBytes() {
  std::string bytes;
  for (int b = 0; b < 0x20; ++b) bytes += char(b);
  return bytes + "\x7F\x98";
}

// How many of the bytes one name carries: a name of 2n + 1 bytes fits the
// narrowest name field (26).
constexpr std::size_t kBytesPerName = 7;

// Letters with the bytes between them ("а", byte, "б", byte, ...): no run of
// blanks inside shrinks and nothing is trimmed at the ends, so the name
// keeps every byte.  No letter becomes 0x98 in the DOS code page.
std::string Interleaved(std::string_view bytes) {
  static const std::string letters = "абвгдежз"_cp;
  std::string name(1, letters[0]);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    name += bytes[i];
    name += letters[i + 1];
  }
  return name;
}

struct FileCase {
  std::int32_t bank;
  std::uint8_t format;        // Banks.dat field 208: the budget form of banks 1, 7, 8
  bool online;                // the on-line banking file
  std::uint32_t employer;     // 0 = every employer (bank 19 heads the file of one)
  bool tabSeparated = false;  // the layout's own separator is the TAB
};

class BankControlBytesTest : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    SetBankToday({5, 3, 2024});
  }
  void TearDown() override { SetBankToday({}); }

  // The case's file when every name, the bank's payer texts and the
  // employee's second bank field are `text`, and the bank's country, bank
  // and branch codes, which go into every IBAN and BIC, are pieces of it.
  // The first employee has an IBAN, the second an old 10-digit account with
  // the text's first byte inside.
  std::string WriteWith(const FileCase& c, const std::string& text) {
    Reset();
    TestRecord& bank = Bank(std::uint32_t(c.bank))
                           .Text(kBankFieldName, text)
                           .Text(kBankFieldCountryCode, text.substr(0, 2))
                           .Text(kBankFieldBankCode, text.substr(1, 4))
                           .Text(kBankFieldBranchCode, text.substr(3, 4));
    for (std::int16_t tag : {200, 201, 202, 203, 204, 205, 206, 207, 210, 211, 212, 213})
      bank.Text(tag, text);
    if (c.format != 0) bank.Raw(kBankFieldFormat, {c.format});
    Employer(1, text, text);
    Employee(1, text, text, text);
    Account(1, c.bank, "BG80BNBG96611020345678").Text(kBankDataFieldSecond, text);
    PayrollData(1).Text(14402, "100");
    Employee(2, text, "", text);
    Account(2, c.bank, "1234" + text.substr(1, 1) + "56789");
    PayrollData(2).Text(14402, "2.5");
    Register();
    BankFileRequest request;
    request.bank = c.bank;
    request.employer = c.employer;
    request.paymentType = kBankPayAdvance;
    BankFileResult result;
    const std::string path = (dir / "Bank.txt").string();
    EXPECT_TRUE(c.online ? WriteOnlineBankingFile(request, path, &result)
                         : WriteBankFile(request, path, &result));
    EXPECT_EQ(result.lines, 2);
    const auto bytes = LoadFileToGlobal(dir / "Bank.txt");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }

  PayrollEngineScope engine_;
};

// Each line of a file (split at CR LF): its width and its ';' and TAB.
struct LineShape {
  std::size_t width, semicolons, tabs;
  bool operator==(const LineShape&) const = default;
};
void PrintTo(const LineShape& s, std::ostream* out) {
  *out << s.width << "/" << s.semicolons << "/" << s.tabs;
}
std::vector<LineShape> Shape(const std::string& file) {
  std::vector<LineShape> shape;
  std::size_t start = 0;
  for (std::size_t end = 0; start < file.size(); start = end + 2) {
    end = std::min(file.find("\r\n", start), file.size());
    const std::string_view line = std::string_view(file).substr(start, end - start);
    shape.push_back({line.size(), std::size_t(std::ranges::count(line, ';')),
                     std::size_t(std::ranges::count(line, '\t'))});
  }
  return shape;
}

}  // namespace

TEST_F(BankControlBytesTest, EveryFileWritesThemAsBlanks) {
  const FileCase cases[] = {
      {1, 0, false, 0},        {1, 1, false, 0},  {2, 0, false, 0},  {3, 0, false, 0},
      {4, 0, false, 0},        {6, 0, false, 0},  {7, 0, false, 0},  {7, 1, false, 0},
      {8, 0, false, 0},        {8, 1, false, 0},  {9, 0, false, 0},  {10, 0, false, 0},
      {11, 0, false, 0, true}, {12, 0, false, 0}, {13, 0, false, 0}, {14, 0, false, 0},
      {15, 0, false, 0},       {18, 0, false, 0}, {19, 0, false, 1}, {20, 0, false, 0},
      {1, 0, true, 0},         {3, 0, true, 0},   {8, 0, true, 0},
  };
  const std::string all = ControlBytes();
  for (const FileCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "bank " << c.bank << (c.format ? " budget" : "")
                                    << (c.online ? " on-line" : ""));
    for (std::size_t from = 0; from < all.size(); from += kBytesPerName) {
      const std::string bytes = all.substr(from, kBytesPerName);
      SCOPED_TRACE(testing::Message() << "bytes from " << from);
      const std::string file = WriteWith(c, Interleaved(bytes));
      const std::string blanked = WriteWith(c, Interleaved(std::string(bytes.size(), ' ')));
      // The same lines, widths and fields as with blanks for the bytes, byte
      // for byte.
      EXPECT_EQ(Shape(file), Shape(blanked));
      EXPECT_EQ(file, blanked);
      // No such byte but the line ends, the TAB separators of a
      // TAB-separated layout and the end byte 0x1A of bank 1's on-line file.
      std::string inside = file;
      for (std::size_t at; (at = inside.find("\r\n")) != std::string::npos;) inside.erase(at, 2);
      if (c.tabSeparated) std::erase(inside, '\t');
      if (c.online && c.bank == 1 && inside.ends_with('\x1A')) inside.pop_back();
      EXPECT_EQ(inside.find_first_of(all), std::string::npos);
    }
  }
}
