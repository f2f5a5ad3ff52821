/*
 * Checks the notice file byte by byte against a small invented company. The fixture writes the
 * company's records as real table files into a temporary data folder, registers them and opens the
 * profession list, after which a test calls the writer or a single formatter. Tests that need
 * other data change a fresh Company and call Register again, which replaces the files and tables
 * of the set-up. The field helpers at the bottom are tested without any records.
 */
#include "personnel/agencies/notification_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/records/annex_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::NoticeRefusal;
using personnel::NotificationFileResult;

constexpr std::uint32_t kEmployer = 1;
// Has one marked employee, whose line must not turn up in the file of kEmployer.
constexpr std::uint32_t kOtherEmployer = 2;
constexpr std::uint32_t kProfession = 9;  // "2321 6001" in the profession list
constexpr std::uint32_t kActivity = 4;    // "8411"

// The fixture employer's records, in the order the file takes them.
enum : std::uint32_t {
  kNewContract = 1,   // type 1, also a marked agreement: the contract only
  kEkatteNotice = 2,  // type 2, a foreigner with a comma and a quote in the names
  kTerminated = 3,    // type 3
  kAgreement21 = 4,   // an agreement of type "21"
  kUnmarked = 5,
  kOfOther = 6,  // marked, of another employer
  kLeft = 7,     // marked, marked deleted
};

// Leaves the foreigner field out, which gives kind "0" in the line. A field set again on the
// returned record replaces the default, as the EKATTE of kEkatteNotice does.
TestRecord Employee(std::uint32_t id, std::string_view first, std::string_view middle,
                    std::string_view last, std::string_view number,
                    std::uint32_t employer = kEmployer) {
  TestRecord r(id);
  r.Text(kStaffFieldFirstName, first)
      .Text(kStaffFieldMiddleName, middle)
      .Text(kStaffFieldLastName, last)
      .Text(kStaffFieldPersonalNumber, number)
      .Int(kStaffFieldEmployer, std::int32_t(employer))
      .Text(kStaffFieldEkatte, "68134");
  return r;
}

// A complete, open-ended contract whose defaults the company below overrides where a case needs
// it.
TestRecord Contract(std::uint32_t id, std::string_view correction, std::string_view document,
                    bool marked = true) {
  TestRecord r(id);
  r.Int(kContractFieldBasis, 1)
      .Text(kContractFieldDate, "15.03.2024")
      .Text(kContractFieldTerm, "безсрочен"_cp)
      .Text(kContractFieldSalary, "1500.00")
      .Int(kContractFieldProfession, kProfession)
      .Int(kContractFieldEconomicActivity, kActivity)
      .Text(kContractFieldNoticeKind, correction)
      .Text(kContractFieldNoticeDocument, document);
  // An unmarked contract has no mark field at all, rather than one holding 0.
  if (marked) r.Int(kContractFieldNoticePending, 1, 1);
  return r;
}

// Basis 3 and the date 10.05.2024 differ from the contract's 1 and 15.03.2024, so a value taken
// from the wrong record shows in the bytes.
TestRecord Agreement(std::uint32_t id, std::string_view correction, std::string_view document,
                     bool marked = true) {
  TestRecord r(id);
  r.Int(kAnnexFieldBasisAfter, 3)
      .Text(kAnnexFieldDate, "10.05.2024")
      .Text(kAnnexFieldTermAfter, "безсрочен"_cp)
      .Int(kAnnexFieldProfessionAfter, kProfession)
      .Int(kAnnexFieldEconomicActivityAfter, kActivity)
      .Text(kAnnexFieldNoticeKind, correction)
      .Text(kAnnexFieldNoticeDocument, document);
  if (marked) r.Int(kAnnexFieldNoticePending, 1, 1);
  return r;
}

// The default data behind kExpectedFile. Tests reach into the vectors by position: contracts[0] to
// contracts[2] are kNewContract, kEkatteNotice and kTerminated, contracts[4] is kUnmarked and
// agreements[1] is kAgreement21. A record inserted in between would shift them.
struct Company {
  // The order here is the order of the lines in the file.
  std::vector<TestRecord> staff{
      Employee(kNewContract, "ivan"_cp, "петров"_cp, "Христофорова-Константинова"_cp, "8001011234"),
      Employee(kEkatteNotice, "John", "Smith, Jr", "O\"Neil", "1234567890")
          .Text(kStaffFieldForeigner, "Да"_cp)
          .Text(kStaffFieldEkatte, "10135"),
      Employee(kTerminated, "Мария"_cp, "", "Иванова"_cp, "8502021234"),
      Employee(kAgreement21, "Петър"_cp, "Колев"_cp, "Димов"_cp, "7505051234"),
      Employee(kUnmarked, "Анна"_cp, "", "Ненова"_cp, "9001011234"),
      Employee(kOfOther, "Друг"_cp, "", "Служител"_cp, "9101011234", kOtherEmployer),
      Employee(kLeft, "Напуснал"_cp, "", "Служител"_cp, "9201011234").Deleted(),
  };
  // The contract of kAgreement21 is dated 01.09.2019, a date that must not appear: an agreement of
  // type "21" replaces it with 01.04.2017.
  std::vector<TestRecord> contracts{
      Contract(kNewContract, "0", "1"),
      Contract(kEkatteNotice, "1", "2")
          .Int(kContractFieldBasis, 12)
          .Text(kContractFieldDate, "01.02.2010")
          .Text(kContractFieldTerm, "31.12.2026")
          .Text(kContractFieldSalary, "2000")
          .Int(kContractFieldProfession, 0)
          .Int(kContractFieldEconomicActivity, 0),
      Contract(kTerminated, "2", "3")
          .Text(kContractFieldDate, "01.06.2015")
          .Text(kContractFieldTerm, "")
          .Text(kContractFieldSalary, "900.50")
          .Text(kContractFieldEndDate, "28.02.2025")
          .Int(kContractFieldFireReason, 5),
      Contract(kAgreement21, "0", "1", false).Text(kContractFieldDate, "01.09.2019"),
      Contract(kUnmarked, "0", "1", false),
      Contract(kOfOther, "0", "1"),
      Contract(kLeft, "0", "1"),
  };
  // The first one is marked but never written, because the contract of the same employee is marked
  // as well.
  std::vector<TestRecord> agreements{
      Agreement(kNewContract, "1", "2"),
      Agreement(kAgreement21, "0", "21"),
  };
  std::string employerCode = "121212121";
};

// The fixture employer's file.
const std::string kExpectedFile =
    "0,1,\"121212121\",\"8001011234\",0,\"IVAN\",\"ПЕТРОВ\",\"ХРИСТОФОРОВА-КОНСТАНТИНОВ\","
    "01,15,03,2024,,,,1500.00,,,,\"23216001\",\"8411\",\"68134\",,,,\"\",\"518302749\"\r\n"
    "1,2,\"121212121\",\"1234567890\",2,\"JOHN\",\"SMITH  JR\",\"O'NEIL\","
    "12,01,04,2017,,,,2000,31,12,2026,\"\",\"\",\"10135\",,,,\"\",\"518302749\"\r\n"
    "2,3,\"121212121\",\"8502021234\",0,\"МАРИЯ\",\"\",\"ИВАНОВА\","
    "01,01,06,2015,,,,900.50,,,,\"23216001\",\"8411\",\"\",28,02,2025,\"05\",\"518302749\"\r\n"
    "0,2,\"121212121\",\"7505051234\",0,\"ПЕТЪР\",\"КОЛЕВ\",\"ДИМОВ\","
    "03,01,04,2017,10,05,2024,,,,,\"23216001\",\"8411\",\"68134\",,,,\"\",\"518302749\"\r\n"_cp;

class NotificationFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Register(Company{}); }
  // The profession list is not one of the tables registered below and is closed by its own call.
  void TearDown() override { CloseProfessionCodeList(); }

  // May run several times in one test. It returns void because the ASSERT macros need that.
  void Register(const Company& company) {
    // Tables opened for an earlier company must be closed before their files are written again.
    CloseAllTables();
    const auto write = [this](const std::vector<TestRecord>& records, const char* file) {
      RecordFileBuilder builder;
      for (const TestRecord& r : records) builder.Add(r);
      builder.WriteTo(dir / file);
    };
    write(company.staff, "Staff.dat");
    write(company.contracts, "Contract.dat");
    write(company.agreements, "Annex.dat");
    // Field 10 is the employer's code that the lines carry as their third field.
    write({TestRecord(kEmployer).Text(10, company.employerCode).Text(60, "Фирма"_cp),
           TestRecord(kOtherEmployer).Text(10, "999999999")},
          "Employer.dat");
    write({TestRecord(kActivity).Text(1, "8411").Text(2, "Дейност"_cp)}, "NCEcAct.dat");
    // The entry with id 2 comes first, so the code "23216001" in the lines shows that the entry
    // was found by its id 9 and not by position.
    write({TestRecord(2).Text(1, "2"), TestRecord(kProfession).Text(1, "2321 6001")},
          "NCProff.dat");
    // The names are relative while the files were written under dir, so this relies on dir being
    // the data folder in force.
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTableContracts, "Contract.dat"},
                            {kTableAnnexes, "Annex.dat"},
                            {kTableEmployers, "Employer.dat"},
                            {kTableEconomicActivities, "NCEcAct.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    ASSERT_TRUE(OpenProfessionCodeList(dir / "NCProff.dat"));
  }
  // In a folder of its own, apart from the record files, so that a test can take away its write
  // permission and count what lies in it.
  std::filesystem::path File() const { return dir / "out" / "UTD62_2021.txt"; }
  // Creates the folder first, since the writer does not: a path in a missing folder makes it fail.
  NotificationFileResult Write(std::uint32_t employer = kEmployer) {
    std::filesystem::create_directories(File().parent_path());
    return personnel::WriteNotificationFile(File(), employer);
  }

  // Declared before the registry, and therefore destroyed after it: the folder outlives the
  // registry scope.
  ScopedDataFolder dir;
  TableRegistryScope registry;
};

TEST_F(NotificationFileTest, TheFixtureEmployersFileHasTheExpectedBytes) {
  const NotificationFileResult result = Write();
  EXPECT_TRUE(result.written);
  // Employees 1 to 4. The unmarked one, the one of the other employer and the deleted one are
  // passed over without being listed as skipped.
  EXPECT_EQ(result.lines, 4);
  EXPECT_TRUE(result.skipped.empty());
  const std::string bytes = ReadFileText(File());
  EXPECT_EQ(bytes, kExpectedFile);
  // Every line has its 27 fields.
  std::size_t start = 0;
  // Steps from one CR LF to the next. 27 fields have 26 commas between them, and the count is
  // exact because commas inside names were turned into blanks.
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = bytes.substr(start, end - start);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 26) << line;
  }

  // The marks stay: a second run writes the same, over the first file.
  const NotificationFileResult again = Write();
  EXPECT_EQ(again.lines, 4);
  EXPECT_EQ(ReadFileText(File()), kExpectedFile);
}

TEST_F(NotificationFileTest, AnEmployerWithNothingMarkedGetsAnEmptyFile) {
  std::filesystem::create_directories(File().parent_path());
  std::ofstream(File()) << "an older file";
  // Employer 3 has no staff, so the walk finds nobody; the older content must still be replaced.
  const NotificationFileResult result = Write(3);
  EXPECT_TRUE(result.written);
  EXPECT_EQ(result.lines, 0);
  EXPECT_EQ(ReadFileText(File()), "");
}

// A file that cannot be put in place leaves an older file of that name as
// it was, and no temporary file beside it.
TEST_F(NotificationFileTest, AFailedWriteKeepsTheOlderFile) {
  std::filesystem::create_directories(File().parent_path());
  std::ofstream(File()) << "an older file";
  // Without write permission on the folder, no new file can be created in it and none renamed.
  std::filesystem::permissions(File().parent_path(), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
  // True where the permissions are not enforced, as for root; the older file has then rightly been
  // replaced and the checks on it are left out.
  const bool rootCanWrite = personnel::WriteNotificationFile(File(), kEmployer).written;
  // Given back before the checks, so that the folder can be cleaned up whatever they find.
  std::filesystem::permissions(File().parent_path(), std::filesystem::perms::owner_all);
  if (!rootCanWrite) {
    EXPECT_EQ(ReadFileText(File()), "an older file");
    // The one entry is the older file itself; a second would be a leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(File().parent_path()), {}), 1);
  }
  // Where the folder's mode does not stop the writer (as root), a folder in
  // the file's place does.
  std::filesystem::create_directories(dir / "taken" / "UTD62_2021.txt" / "inside");
  // The target is a folder with something in it, which a file cannot replace, even for root.
  const NotificationFileResult result =
      personnel::WriteNotificationFile(dir / "taken" / "UTD62_2021.txt", kEmployer);
  EXPECT_FALSE(result.written);
  EXPECT_TRUE(std::filesystem::exists(dir / "taken" / "UTD62_2021.txt" / "inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "taken"), {}), 1);
  // The folder does not exist and the writer does not create it.
  EXPECT_FALSE(personnel::WriteNotificationFile(dir / "missing" / "x.txt", kEmployer).written);
}

// A field written as it is stored that holds a quote, a comma or a line
// break would break the line: the employee gets no line and is named; the
// others are written.
TEST_F(NotificationFileTest, AFieldThatWouldBreakTheLineRefusesIt) {
  // One spoiled field each, with the employee whose line it must cost.
  struct Case {
    const char* what;
    std::function<void(Company&)> change;
    std::uint32_t refused;
  };
  const std::vector<Case> cases{
      {"correction code", [](Company& c) { c.contracts[0].Text(kContractFieldNoticeKind, "0\""); },
       kNewContract},
      {"document type", [](Company& c) { c.contracts[1].Text(kContractFieldNoticeDocument, "2,"); },
       kEkatteNotice},
      {"salary with a comma",
       [](Company& c) { c.contracts[2].Text(kContractFieldSalary, "1,500.00"); }, kTerminated},
      {"salary with a line break",
       [](Company& c) { c.contracts[0].Text(kContractFieldSalary, "1500\r\n"); }, kNewContract},
      {"agreement's correction code",
       [](Company& c) { c.agreements[1].Text(kAnnexFieldNoticeKind, "0\n"); }, kAgreement21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew in each round, so that the damage of one case does not carry over to the next.
    Company company;
    c.change(company);
    Register(company);
    const NotificationFileResult result = Write();
    EXPECT_TRUE(result.written);
    // Three of the usual four lines remain.
    EXPECT_EQ(result.lines, 3);
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].staffId, c.refused);
    EXPECT_EQ(result.skipped[0].reason, NoticeRefusal::kFieldBreaker);
    const std::string bytes = ReadFileText(File());
    // Counts line feeds in the whole file, so a break let through from a stored field would show
    // as an extra line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
  }
  // The employer's code is in every line: every employee is refused.
  Company company;
  // The comma sits in a field that contract and agreement lines share, which is why all four
  // marked employees are refused, the one with the agreement included.
  company.employerCode = "12,3";
  Register(company);
  const NotificationFileResult result = Write();
  EXPECT_EQ(result.lines, 0);
  EXPECT_EQ(result.skipped.size(), 4u);
}

// A TAB, a NUL or a Ctrl-Z in a field written as it is stored goes into the
// file as a blank: the employee keeps his line of 27 fields, the same as with
// a blank stored in the byte's place, and no byte below a blank but the line
// ends reaches the file.
TEST_F(NotificationFileTest, ControlBytesInFieldsWrittenAsStoredBecomeBlanks) {
  struct Field {
    const char* what;
    // Stores the text, with the byte in place of its '@'.
    std::function<void(Company&, const std::string&)> store;
    std::string text;
  };
  // One entry for each field the formatters write as stored, in contract lines, agreement lines or
  // both. The '@' stands in front, in the middle or at the end of the text; "3@" also shows that
  // the document type is still read as 3.
  const std::vector<Field> fields{
      {"salary",
       [](Company& c, const std::string& t) { c.contracts[0].Text(kContractFieldSalary, t); },
       "1500@.00"},
      {"notice kind",
       [](Company& c, const std::string& t) { c.contracts[1].Text(kContractFieldNoticeKind, t); },
       "@1"},
      {"document",
       [](Company& c, const std::string& t) {
         c.contracts[2].Text(kContractFieldNoticeDocument, t);
       },
       "3@"},
      {"employer's code", [](Company& c, const std::string& t) { c.employerCode = t; },
       "1212@12121"},
      {"agreement's notice kind",
       [](Company& c, const std::string& t) { c.agreements[1].Text(kAnnexFieldNoticeKind, t); },
       "0@"},
  };
  // Returns the bytes of the file made with the given byte in place of the '@'. The text is passed
  // on as a std::string, which keeps its full length when the byte is a NUL.
  const auto fileWith = [this](const Field& field, char byte) {
    std::string text = field.text;
    text[text.find('@')] = byte;
    Company company;
    field.store(company, text);
    Register(company);
    const NotificationFileResult result = Write();
    EXPECT_EQ(result.lines, 4);
    EXPECT_TRUE(result.skipped.empty());
    return ReadFileText(File());
  };
  for (const Field& field : fields) {
    // The file to compare with: the same text with an ordinary blank in that place.
    const std::string blanked = fileWith(field, ' ');
    for (const char byte : {'\t', '\0', '\x1A'}) {
      SCOPED_TRACE(testing::Message() << field.what << ", byte " << int(byte));
      const std::string bytes = fileWith(field, byte);
      EXPECT_EQ(bytes, blanked);
      std::size_t start = 0;
      for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
           start = end + 2) {
        const std::string line = bytes.substr(start, end - start);
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 26) << line;
        // Cyrillic letters lie above 0x7F and are negative where char is signed; without the cast
        // they would count as control bytes.
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20;
        })) << line;
      }
      // After the last CR LF nothing may follow, so the search must have stopped exactly at the
      // end of the file.
      EXPECT_EQ(start, bytes.size());
    }
  }
}

TEST_F(NotificationFileTest, ARecordThatCannotBeReadGivesNoLine) {
  struct Case {
    std::uint32_t staffId;
    bool contract;
  };
  // No such employee; no contract; no agreement.
  for (const Case c : {Case{99, true}, Case{99, false}, Case{kTerminated, false}}) {
    const personnel::NoticeLine line = c.contract ? personnel::FormatContractNotice(c.staffId)
                                                  : personnel::FormatAgreementNotice(c.staffId);
    EXPECT_EQ(line.refusal, NoticeRefusal::kUnreadable) << c.staffId;
    EXPECT_EQ(line.text, "");
  }
  Company company;
  // Calls the formatter directly, which does not look at the marks: choosing who gets a line is
  // left to the walk over the staff.
  company.agreements.push_back(Agreement(kUnmarked, "0", "2"));
  // Position 4 is kUnmarked. Without the contract the line is still made: after the basis "03"
  // come three empty fields, then 10,05,2024 from the agreement.
  company.contracts.erase(company.contracts.begin() + 4);  // kUnmarked has no contract now
  Register(company);
  // An agreement without a contract has no contract date.
  EXPECT_EQ(
      personnel::FormatAgreementNotice(kUnmarked).text,
      "0,2,\"121212121\",\"9001011234\",0,\"АННА\",\"\",\"НЕНОВА\","
      "03,,,,10,05,2024,,,,,\"23216001\",\"8411\",\"68134\",,,,\"\",\"518302749\"\r\n"_cp.view());
}

TEST(NotificationFields, QuotedFieldsAndDateGroups) {
  struct Quoted {
    std::string text;
    std::size_t max;
    std::string field;
  };
  // The last text is given its length of 10 because it contains a NUL. Its literal is split after
  // \x98 and \x1F, since the d or e that follows would otherwise be read as part of the
  // hexadecimal number.
  const Quoted quoted[] = {
      {"abc xyz", 0, "\"ABC XYZ\","},
      {"абвя ёЁ"_cp, 0, "\"АБВЯ ёЁ\","_cp},  // ё has no upper case here
      {"a,b\"c\rd\ne", 0, "\"A B'C D E\","},
      {"123456", 4, "\"1234\","},
      {"1234", 4, "\"1234\","},
      {"", 5, "\"\","},
      // Control bytes, a NUL and the byte 0x98 (no character in Windows-1251)
      // are blanks: the line keeps its fields.
      {std::string("a\tb\0c\x98"
                   "d\x1F"
                   "e\x7F",
                   10),
       0, "\"A B C D E \","},
  };
  for (const Quoted& q : quoted) {
    // Starts with something in the line, to show that the field is appended and what stands before
    // it is kept.
    std::string line = "x,";
    personnel::AppendQuotedField(line, q.text, q.max);
    EXPECT_EQ(line, "x," + q.field) << q.text;
  }
  struct Date {
    int day, month, year;
    std::string fields;
  };
  // 29 February exists in 2024 but not in 2025. 0, 0, 0 is what a date text that cannot be split
  // passes on.
  const Date dates[] = {{1, 4, 2017, "01,04,2017,"}, {29, 2, 2024, "29,02,2024,"},
                        {29, 2, 2025, ",,,"},        {0, 0, 0, ",,,"},
                        {31, 13, 2024, ",,,"},       {1, 1, -1, ",,,"}};
  for (const Date& d : dates) {
    std::string line;
    personnel::AppendDateFields(line, d.day, d.month, d.year);
    EXPECT_EQ(line, d.fields) << d.day << "." << d.month << "." << d.year;
  }
}

// Dates as the card stored them: the contract date must pass the date
// check; the end of the term is only split into its numbers.
TEST_F(NotificationFileTest, StoredDatesAndTerms) {
  struct Case {
    std::string date, term;
    std::string fields;  // fields 10 to 19 of the line
  };
  // In the expected text the date takes three fields, the absent agreement date three, the salary
  // one and the term three. "5.3.24" is filled up to 05,03,2024, while 31 February gives empty
  // fields both as a date and as a term.
  const Case cases[] = {
      {"15.03.2024", "безсрочен"_cp, "15,03,2024,,,,1500.00,,,,"},
      {"", "", ",,,,,,1500.00,,,,"},
      {"31.02.2024", "30.06.2025", ",,,,,,1500.00,30,06,2025,"},
      {"5.3.24", "31.02.2025", "05,03,2024,,,,1500.00,,,,"},
      {"неизвестна"_cp, "до завръщане"_cp, ",,,,,,1500.00,,,,"},
  };
  for (const Case& c : cases) {
    Company company;
    company.contracts[0].Text(kContractFieldDate, c.date).Text(kContractFieldTerm, c.term);
    Register(company);
    const std::string line = personnel::FormatContractNotice(kNewContract).text;
    // The end of field 8, the cut surname, and field 9, the basis "01", so the comparison starts
    // at field 10.
    const std::string prefix = "ХРИСТОФОРОВА-КОНСТАНТИНОВ\",01,"_cp;
    const std::size_t at = line.find(prefix);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.substr(at + prefix.size(), c.fields.size()), c.fields)
        << c.date << " " << c.term;
  }
}

}  // namespace
