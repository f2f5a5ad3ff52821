/*
 * Builds small record tables in a temporary data folder, has the appendix 9 and appendix 10 files
 * written from them and checks the result both as raw bytes and through xmllint. The fixture fixes
 * the clock, registers the tables and opens the document and children data before each of its
 * tests, and undoes the clock and the opened data afterwards. Its tests make a document, store it
 * with its line of circumstances, hand the list to a writer and compare XPath values with the
 * expected ones. The tests of the month parts need none of that state, since they work on plain
 * values.
 */
#include "personnel/agencies/nssi_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personnel/agencies/nssi_data.h"
#include "platform/codepage.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_agency_lists.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

// Ids count within their own table, so employer 1 and employee 1, or region 3 and employee 3, are
// different records and do not clash.
constexpr std::uint32_t kEmployer = 1;
constexpr std::uint32_t kRepresentative = 4;
constexpr std::uint32_t kRegion = 3;
constexpr std::uint32_t kIme = 1;      // first name "Име"
constexpr std::uint32_t kHostile = 2;  // a name and an address with '&' and '<'
constexpr std::uint32_t kParent = 3;   // has children
constexpr std::string_view kIban = "BG80BNBG96611020345678";

// The one-digit hour, minute and second show the padding: the file has to say 09:05:07. Day 13
// cannot be taken for a month, so a swap of day and month in 13-12-2026 would show.
SystemTime TestNow() {
  return {.year = 2026, .month = 12, .day = 13, .hour = 9, .minute = 5, .second = 7};
}

// What xmllint reads at the path: the string value of the expression.
std::string XPath(const std::filesystem::path& file, const std::string& expression) {
  // The expressions are wrapped in string() or count(), which give a value even when no node
  // matches. An expected "" therefore holds for an empty element and for an absent one alike;
  // where the difference matters, use count().
  std::string out;
  // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
  // void. After a failure the caller still gets whatever was read.
  EXPECT_EQ(RunProgramAndWait({"xmllint", "--xpath", expression, file.string()}, &out), 0)
      << expression;
  // xmllint ends its output with a line break of its own. Just one is taken off, so an empty value
  // comes back as "" and a line break belonging to the value itself would stay.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Each expression's string value as xmllint reads it from the file.
struct XPathCase {
  // The value is in UTF-8, as xmllint prints it; expected texts that start as Windows-1251 records
  // go through cp1251::ToUtf8 first.
  std::string expression, value;
};
// xmllint runs once per case and a mismatch does not stop the loop, so one run reports each wrong
// path with its expression.
void ExpectXPaths(const std::filesystem::path& file, const std::vector<XPathCase>& cases) {
  for (const XPathCase& c : cases) EXPECT_EQ(XPath(file, c.expression), c.value) << c.expression;
}

// A child of kParent; number is what the mask in BenefitDocument::children selects by, and
// relation is 1 or 2 in the records laid out here.
ChildRecord Child(std::uint8_t number, std::uint8_t relation, std::string_view name) {
  ChildRecord c;
  c.employee = kParent;
  c.number = number;
  c.relation = relation;
  c.firstName = std::string(name);
  c.lastName = "Петрова"_cp;
  c.idKind = 1;
  c.personalNumber = "1550010006";
  c.birthDate = "01.10.2015";
  // Not a date: the appendix 10 test expects the day of the birth document to come out empty and
  // the file to stay well-formed.
  c.birthCertificateDate = "bad";
  c.motherFirstName = "Елена"_cp;
  // The same 1 that reads as ChildFlagEGN 0 for the child is expected as FlagEGN 2 for the mother.
  c.motherIdKind = 1;
  return c;
}

// Clock, registered tables and opened data are shared beyond a single test object, so whatever a
// new test changes there has to be put back in TearDown.
class NssiXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNssiClock(TestNow);
    // Writes one table's records and registers the table. The file goes to dir while its
    // registered name is relative, so the two meet only as long as relative names resolve to the
    // folder of dir.
    const auto write = [this](std::initializer_list<TestRecord> records, const char* file,
                              TableId id) {
      RecordFileBuilder builder;
      for (const TestRecord& r : records) builder.Add(r);
      builder.WriteTo(dir / file);
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    };
    // The fields the employees share. Several are expected in another form in the file: the
    // insured kind 1 as "01", the daily hours "6 часа" as "6", and the contract term as
    // EmploymentType 1 with its expiry date.
    const auto employee = [](std::uint32_t id, std::string_view first, std::string_view street) {
      TestRecord r(id);
      r.Text(kStaffFieldFirstName, first)
          .Text(kStaffFieldMiddleName, "Петров"_cp)
          .Text(kStaffFieldLastName, "Иванов"_cp)
          .Text(kStaffFieldPersonalNumber, "8001011234")
          .Int(kStaffFieldEmployer, kEmployer)
          .Int(kStaffFieldRegion, kRegion)
          .Text(kStaffFieldAddressStreet, street)
          .Int(kStaffFieldInsuredKind, 1)
          .Text(kStaffFieldIban, kIban)
          .Text(kStaffFieldDailyHours, "6 часа"_cp)
          .Text(kStaffFieldContractTerm, "31.12.2027");
      return r;
    };
    // The second employee leaves on 01.02.2027, inside the sheet's period of 25.01 to 05.02.2027,
    // so a termination date is expected for him; being marked a foreigner, he gets FlagEGN 2 where
    // the first employee gets 0.
    write({employee(kIme, "Име"_cp, "ул. Роза 1"_cp),
           employee(kHostile, "A&B <C>", "</Street> & \"x\"")
               .Text(kStaffFieldLeaveDate, "01.02.2027")
               .Text(kStaffFieldForeigner, "Да"_cp),
           employee(kParent, "Мария"_cp, "")},
          "Staff.dat", kTableStaff);
    write({TestRecord(kEmployer)
               .Text(kEmployerFieldEik, "121212121")
               .Text(kEmployerFieldName, "Фирма & Син"_cp)
               .Int(kEmployerFieldRegion, kRegion)
               .Text(kEmployerFieldCity, "София"_cp)},
          "Employer.dat", kTableEmployers);
    // Field 1 is expected as the office code NSSI_RO and field 2 as the region's name in the
    // insured's address. The employer and the employees all point to this record.
    write({TestRecord(kRegion).Text(1, "22").Text(2, "София-град"_cp)}, "Regions.dat",
          kTableRegions);
    // The delegated mark is what makes FlagDelegated 1; the circumstances test passes
    // representative 0 and expects 0.
    write({TestRecord(kRepresentative)
               .Text(kRepresentativeFieldNames[0], "Георги"_cp)
               .Text(kRepresentativeFieldPosition, "Управител"_cp)
               .Int(kRepresentativeFieldEmployer, kEmployer)
               .Int(kRepresentativeFieldDelegated, 1, 1)},
          "Representatives.dat", kTableRepresentatives);
    OpenNssiDocuments();
    OpenChildrenTable();
    // The lines stand in the order 2, 1, 3. With mask 0x5 the file must name child 1 and then
    // child 3, whereas picking by line position would give children 2 and 3, so the mask is shown
    // to go by the child's number.
    ASSERT_TRUE(LayOutEmployeeChildren(kParent, FormatChildLine(Child(2, 2, "Второ"_cp)) +
                                                  FormatChildLine(Child(1, 1, "Първо"_cp)) +
                                                  FormatChildLine(Child(3, 1, "Трето"_cp))));
  }
  // Runs before the members are destroyed, so the data is closed while its folder still exists.
  // The empty function gives later tests the local time again.
  void TearDown() override {
    CloseNssiData();
    SetNssiClock({});
  }

  // A certificate with a period across a month end. Its account state 1 puts the IBAN under
  // Certificates and leaves the changed account empty.
  static BenefitDocument Sheet(std::uint32_t employee) {
    BenefitDocument d;
    d.employee = employee;
    d.appendix = kAppendix9;
    d.operation = kOperationSubmit;
    d.flags = kBenefitWriteToFile | kBenefitInsuredForRisk;  // 257
    d.sheetNumber = "E2027000001";
    d.issueDate = {25, 1, 2027};
    d.fromDate = {25, 1, 2027};
    d.toDate = {5, 2, 2027};
    // Five weekdays from 25 to 29 January and five from 1 to 5 February make 10, the sheet's own
    // number, so nothing is taken off and each part states 5 days.
    d.workingDays = 10;
    // The leading zeros are expected to go: the file says 42.
    d.registerNumber = "0042";
    d.accountState = 1;
    return d;
  }
  // An application of kParent. Bit n-1 of children stands for child number n: 0x5 is binary 101
  // and selects children 1 and 3, 0x2 selects child 2, and 0 selects none.
  static BenefitDocument Application(std::uint8_t type, std::uint32_t children) {
    BenefitDocument d;
    d.employee = kParent;
    d.appendix = kAppendix10;
    d.operation = kOperationCorrect;
    d.flags = kBenefitWriteToFile;
    d.benefitType = type;
    d.leaveArticle = 8;
    // Two calendar months, 1 to 31 March and 1 to 10 April; whether the file cuts the period so
    // depends on the benefit type.
    d.fromDate = {1, 3, 2027};
    d.toDate = {10, 4, 2027};
    d.children = children;
    d.declarationNumber = "D&7";
    return d;
  }
  // Takes a copy, so the caller's document stays as it was, and returns that copy as it stands
  // after the call; the lists are built from what comes back.
  BenefitDocument Stored(BenefitDocument d, std::string_view circumstances = "") {
    EXPECT_TRUE(AddBenefitDocument(d, circumstances));
    return d;
  }
  std::filesystem::path File() const { return dir / "out.xml"; }

  // Declared before the registry so that it is destroyed after it: members go in reverse order,
  // and the folder outlasts the registrations that point into it.
  ScopedDataFolder dir;
  TableRegistryScope registry;
};

TEST_F(NssiXmlTest, AnAppendix9FileHoldsTheMarkedCertificates) {
  BenefitDocument unmarked = Sheet(kIme);
  unmarked.flags = kBenefitInsuredForRisk;
  // Two of the four belong in the file: the second lacks the write flag and the third is of
  // appendix 10. The last one is numbered 2, by its place in the file and not its place in the
  // list.
  const std::vector<BenefitDocument> list = {Stored(Sheet(kIme)), Stored(unmarked),
                                             Stored(Application(1, 0)), Stored(Sheet(kHostile))};
  ASSERT_TRUE(WriteNssiXmlFile(File(), kEmployer, kRepresentative, list));

  const std::string bytes = ReadFileText(File());
  EXPECT_TRUE(bytes.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?><BPril9 xmlns:xsd="));
  EXPECT_EQ(bytes.find_first_of("\r\n"), std::string::npos);
  // The three letters of the name as six UTF-8 bytes, spelled out so that this check does not lean
  // on the converter that the expected values below use.
  EXPECT_NE(bytes.find("<FirstName>\xD0\x98\xD0\xBC\xD0\xB5</FirstName>"), std::string::npos);
  EXPECT_TRUE(
      bytes.ends_with("<Exported>1</Exported><DateExport><Day>13</Day><Month>12</Month>"
                      "<Year>2026</Year></DateExport><Source>518302749</Source></BPril9>"));
  // Fatal, because the path checks below mean nothing on a file that does not parse.
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--noout", File().string()}), 0);

  const std::filesystem::path f = File();
  EXPECT_EQ(XPath(f, "count(//NumberPril9)"), "2");
  const std::string first = "/BPril9/DocList/NumberPril9[1]/";
  const std::string second = "/BPril9/DocList/NumberPril9[2]/";
  ExpectXPaths(
      File(),
      {
          {"string(/BPril9/FlagDelegated)", "1"},
          {"string(/BPril9/TypeOfDocument)", "0"},
          {"string(//NSSI_RO_All/NSSI_RO)", "22"},
          {"string(//Insurer/BulName)", cp1251::ToUtf8("Фирма & Син"_cp)},
          {"string(//Insurer/FlagKasa)", "0"},
          {"string(//Insurer/BULSTAT)", "121212121"},
          {"string(" + first + "Number)", "1"},
          {"string(" + second + "Number)", "2"},
          {"string(" + first + "CodeOperation)", "0"},
          {"string(" + first + "FlagCertificate)", "1"},
          {"string(" + first + "Insured/FlagEGN)", "0"},
          {"count(" + first + "Insured/RequestEGNType)", "0"},
          {"string(" + first + "Insured/InsuredAddress/EGNRegion)",
           cp1251::ToUtf8("София-град"_cp)},
          // The sick leave in its two months.
          {"count(" + first + "Certificates/SickLeaveMonths/BSickLeave)", "2"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[1]/FromDay)", "25"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[1]/ToDay)", "31"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[1]/Month)", "1"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[1]/Days)", "5"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[2]/FromDay)", "1"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[2]/ToDay)", "5"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[2]/Year)", "2027"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[2]/Days)", "5"},
          {"string(" + first + "Certificates/SickLeaveMonths/BSickLeave[2]/PersonalLegalWorkHours)",
           "6"},
          // No children.
          {"string(" + first + "Certificates/ChildDataFlag)", "0"},
          {"count(" + first + "Certificates/ChildData/BChildData/*)", "0"},
          {"string(" + first + "Certificates/ChildData/FlagTwins)", "9"},
          {"string(" + first + "Certificates/ChildData/CountTwins)", ""},
          {"count(" + first + "Certificates/ChildData/*)", "12"},
          {"string(" + first + "Certificates/ChildData/ChildFlagStepFamilyStopped)", "0"},
          // The contract's term, the account, the registry number.
          {"string(" + first + "Certificates/EmploymentType)", "1"},
          {"string(" + first + "Certificates/EploymentDateExpire/Year)", "2027"},
          {"string(" + first + "Certificates/SixMonthsInsurance)", "9"},
          {"string(" + first + "Certificates/InsuranceRigthsOZM)", "9"},
          {"string(" + first + "Certificates/TypeOfInsured)", "01"},
          {"string(" + first + "Certificates/NumberInEmployerRegistry)", "42"},
          {"string(" + first + "Certificates/BankAccountDeclared)", "0"},
          {"string(" + first + "Certificates/FlagBankAccount)", "0"},
          {"string(" + first + "Certificates/IBAN)", std::string(kIban)},
          {"string(" + first + "CertificateChanges/BankAccountChanged)", "0"},
          {"string(" + first + "CertificateChanges/FlagBankAccountChanged)", "9"},
          {"string(" + first + "CertificateChanges/IBAN_Changed)", ""},
          {"string(" + first + "CertificateChanges/A2LeaveWithPaySickLeave/Months/SickNumber)",
           "1"},
          {"string(" + first + "Representative/FirstName)", cp1251::ToUtf8("Георги"_cp)},
          {"string(" + first + "DateSaved)", "13-12-2026"},
          {"string(" + first + "TimeSaved)", "09:05:07"},
          // The texts with '&' and '<' read back as they are.
          {"string(" + second + "Insured/FirstName)", "A&B <C>"},
          {"string(" + second + "Insured/InsuredAddress/EGNAddress)", "</Street> & \"x\""},
          {"string(" + second + "Insured/FlagEGN)", "2"},
          // He left within the sick leave.
          {"string(" + second + "Certificates/InsuranceTerminationDate/Day)", "01"},
          {"string(" + second + "Certificates/InsuranceTerminationDate/Month)", "02"},
      });
}

TEST_F(NssiXmlTest, CircumstancesOfACertificate) {
  BenefitDocument d = Sheet(kIme);
  // State 2 moves the account: Certificates declares it with an empty IBAN, and the IBAN appears
  // among the changes as IBAN_Changed.
  d.accountState = 2;
  d.circumstancesNumber = "C<1>";
  d.circumstancesNumberDate = {2, 2, 2027};
  // After the leading 0 come four groups of five fields, each a code and its values. Code 3 gives
  // the paid leave from 01.02 to 03.03.2027, hence two months with the second ending on day 3, and
  // its order N&1 of 04.03. Code 4 gives the child's death on 10.02. Codes 9 and 11 follow, and
  // the date 12.02.2027 of code 11 must not fill the termination date that code 9 leaves empty.
  const std::string line =
      "0;3;01.02.2027;03.03.2027;N&1;04.03.2027;4;10.02.2027;;;;9;;;;;11;12.02.2027;;;\r\n";
  ASSERT_TRUE(WriteNssiXmlFile(File(), kEmployer, 0, {Stored(d, line)}));
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--noout", File().string()}), 0);
  const std::string c = "//CertificateChanges/";
  ExpectXPaths(File(), {
                           {"string(//FlagDelegated)", "0"},
                           {"string(//NumberPril9/FlagCertificate)", "3"},
                           {"string(" + c + "InsuredIsDead)", "0"},
                           {"string(" + c + "InsuredDateDead/Day)", ""},
                           {"string(" + c + "A2LeaveWithPay)", "1"},
                           {"count(" + c + "A2LeaveWithPaySickLeave/Months)", "2"},
                           {"string(" + c + "A2LeaveWithPaySickLeave/Months[2]/ToDay)", "3"},
                           {"string(" + c + "A2OrderLeaveWithPay)", "N&1"},
                           {"string(" + c + "A2DateOrderLeaveWithPay/Day)", "04"},
                           {"string(" + c + "ChildFlagAlive2)", "1"},
                           {"string(" + c + "ChildDeathDate/Day)", "10"},
                           // Code 9 is the first found of 5 to 13, and its value 1 is empty.
                           {"string(" + c + "TerminationDateFromDeclaration/Day)", ""},
                           {"string(" + c + "A2FlagStepParent)", "1"},
                           {"string(" + c + "A2ChildFlagStepFamilyStopped)", "1"},
                           {"string(" + c + "A2ChildFlagKindergarden)", "0"},
                           {"string(" + c + "A2NumberInEmployerRegistry)", "C<1>"},
                           {"string(" + c + "BankAccountChanged)", "1"},
                           {"string(" + c + "FlagBankAccountChanged)", "0"},
                           {"string(" + c + "IBAN_Changed)", std::string(kIban)},
                           {"string(//Certificates/BankAccountDeclared)", "1"},
                           {"string(//Certificates/FlagBankAccount)", "9"},
                           {"string(//Certificates/IBAN)", ""},
                       });
}

TEST_F(NssiXmlTest, AnAppendix10FileNamesTheChildren) {
  // One group with code 23 and empty values. The first two applications both carry it, yet the
  // leave for work is expected only in the first, of type 8, and stays 0 in the second, of type 1.
  const std::string work = "0;23;;;;\r\n";
  const std::vector<BenefitDocument> list = {
      Stored(Application(8, 0x5), work),  // children 1 and 3
      Stored(Application(1, 0x2), work),  // child 2
      Stored(Application(2, 0)),
  };
  ASSERT_TRUE(WriteNssiPril10File(File(), kEmployer, kRepresentative, list));
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--noout", File().string()}), 0);
  EXPECT_TRUE(ReadFileText(File()).starts_with(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><BPril10_ZD xmlns:xsd="));
  const std::string d1 = "//NumberPril10[1]/", d2 = "//NumberPril10[2]/", d3 = "//NumberPril10[3]/";
  // The first application gets a single sick leave element, numbered 1 and with an empty month,
  // while the third, of type 2, gets one for each month of its period. FlagTwins is 1 with two
  // children chosen, 0 with one and 9 with none. FlagCertificate is 3 with a line of circumstances
  // and 1 without.
  ExpectXPaths(
      File(),
      {
          {"string(/BPril10_ZD/TypeOfDocument)", "1"},
          {"string(" + d1 + "CodeOperation)", "1"},
          {"string(" + d1 + "NumberOfApplication)", "9"},
          {"string(" + d1 + "TypeOfBenefit)", "8"},
          {"string(" + d1 + "Insured/RequestEGNType)", "1"},
          {"count(" + d1 + "ChildData/BChildDataClass)", "2"},
          {"string(" + d1 + "ChildData/BChildDataClass[1]/ChildFirstName)",
           cp1251::ToUtf8("Първо"_cp)},
          {"string(" + d1 + "ChildData/BChildDataClass[2]/ChildNumber)", "3"},
          {"string(" + d1 + "ChildData/BChildDataClass[1]/ChildFlagEGN)", "0"},
          {"string(" + d1 + "ChildData/BChildDataClass[1]/ChildBirthDate/Year)", "2015"},
          {"string(" + d1 + "ChildData/BChildDataClass[1]/ChildBirthDoc/ChildBirthDocDate/Day)",
           ""},
          {"string(" + d1 + "ChildData/BChildDataClass[1]/ChildBirthDoc/MotherData/FlagEGN)", "2"},
          {"string(" + d1 + "FlagTwins)", "1"},
          {"string(" + d1 + "CountTwins)", "2"},
          {"string(" + d1 + "FlagCertificate)", "3"},
          {"string(" + d1 + "Certificates1/LeavePermission)", "1"},
          {"string(" + d1 + "Certificates1/LeavePermissionReason)", "8"},
          {"string(" + d1 + "Certificates1/NumberInEmployerRegistry)", "D&7"},
          {"string(" + d1 + "Certificates1/InsuranceRigthsOZM3A)", "9"},
          {"count(" + d1 + "Certificates1/SickLeaveMonths/BSickLeave)", "1"},
          {"string(" + d1 + "Certificates1/SickLeaveMonths/BSickLeave/SickNumber)", "1"},
          {"string(" + d1 + "Certificates1/SickLeaveMonths/BSickLeave/Month)", ""},
          {"string(" + d1 + "Certificates2/A2FlagLeaveForChildWork)", "1"},
          {"string(" + d1 + "Certificates2/A2LeavePermissionReasonWork)", "1"},
          {"string(" + d1 + "Certificates2/A2FlagAgreement1)", "0"},
          {"string(" + d2 + "Insured/RequestEGNType)", "2"},
          {"string(" + d2 + "FlagTwins)", "0"},
          {"string(" + d2 + "Certificates2/A2FlagLeaveForChildWork)", "0"},
          {"string(" + d2 + "Certificates2/A2LeavePermissionReasonWork)", "0"},
          {"string(" + d3 + "Insured/RequestEGNType)", "1"},
          {"string(" + d3 + "FlagTwins)", "9"},
          {"string(" + d3 + "FlagCertificate)", "1"},
          // A maternity leave in its months, with the working days of each.
          {"count(" + d3 + "Certificates1/SickLeaveMonths/BSickLeave)", "2"},
          {"string(" + d3 + "Certificates1/SickLeaveMonths/BSickLeave[2]/ToDay)", "10"},
          {"string(" + d3 + "Certificates1/SickLeaveMonths/BSickLeave[2]/PersonalLegalWorkHours)",
           "6"},
      });
}

TEST_F(NssiXmlTest, NothingIsWrittenForAnEmptyListOrAFolderThatCannotTakeTheFile) {
  EXPECT_FALSE(WriteNssiXmlFile(File(), kEmployer, kRepresentative, {}));
  EXPECT_FALSE(std::filesystem::exists(File()));

  std::filesystem::create_directories(dir / "locked");
  const std::filesystem::path kept = dir / "locked" / "Pril9_13122026_1.xml";
  WriteFileText(kept, "older");
  SetReadOnlyFolder(dir / "locked");
  // The result is kept and the folder restriction lifted before anything is checked, so that it
  // does not reach into the later steps or tests.
  const bool written = WriteNssiXmlFile(kept, kEmployer, kRepresentative, {Stored(Sheet(kIme))});
  SetReadOnlyFolder({});
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFileText(kept), "older");
  // One entry means that the older file is alone in the folder: a temporary file left beside it
  // would make two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "locked"),
                          std::filesystem::directory_iterator()),
            1);
}

// ---- the days of the sick leave in its months ------------------------------------------

TEST(SickLeaveMonths, APeriodIsCutAtTheMonthEnds) {
  // Three parts across a year end: 25 to 31 December 2026, the whole of January 2027, and 1 to 3
  // February. In the last check below, 41 years would make 492 parts, of which 256 are kept.
  const std::vector<MonthPart> parts = SplitByMonth({25, 12, 2026}, {3, 2, 2027});
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].firstDay, 25);
  EXPECT_EQ(parts[0].lastDay, 31);
  EXPECT_EQ(parts[1].year, 2027);
  EXPECT_EQ(parts[1].lastDay, 31);
  EXPECT_EQ(parts[2].firstDay, 1);
  EXPECT_EQ(parts[2].lastDay, 3);
  EXPECT_TRUE(SplitByMonth({5, 2, 2027}, {4, 2, 2027}).empty());
  // A default-made date counts as invalid and yields no parts.
  EXPECT_TRUE(SplitByMonth({}, {4, 2, 2027}).empty());
  // A period longer than the day table is cut there.
  EXPECT_EQ(SplitByMonth({1, 1, 2000}, {31, 12, 2040}).size(), 256u);
}

TEST(SickLeaveMonths, TheDaysFollowTheInsuranceAndTheSheet) {
  // 25.01.2027 is a Monday: 5 working days in January, 2 in February.
  const BenefitDate from{25, 1, 2027}, to{2, 2, 2027};
  const std::vector<MonthPart> parts = SplitByMonth(from, to);
  ASSERT_EQ(parts.size(), 2u);
  // The cases fill the members by position, so a new member belongs at the end or every row has to
  // change with it.
  struct Case {
    const char* what;
    std::uint16_t flags, workingDays;
    std::uint8_t sixState;
    BenefitDate sixDate;
    std::uint8_t twelveState;
    BenefitDate twelveDate;
    std::vector<int> days;
  };
  const std::uint16_t insured = kBenefitInsuredForRisk;
  // With 3 working days on the sheet the calendar's 5 and 2 are 4 too many, all taken from
  // January: 1 and 2. With 1 day the excess is 6: January gives its 5 and February one more,
  // leaving 0 and 1. State 2 with a date counts from that day on, the day included: from Thursday
  // 28 January there remain 28 and 29, so 2 and 2. State 2 without a date leaves no days. A sheet
  // number above the calendar's count adds nothing.
  const Case cases[] = {
      {"as the calendar says", insured, 7, 0, {}, 0, {}, {5, 2}},
      {"the excess taken from the first part", insured, 3, 0, {}, 0, {}, {1, 2}},
      {"the first part emptied", insured, 1, 0, {}, 0, {}, {0, 1}},
      {"not insured for the risk", 0, 7, 0, {}, 0, {}, {0, 0}},
      {"six months reached on Thursday", insured, 7, 2, {28, 1, 2027}, 0, {}, {2, 2}},
      {"six months reached after the part", insured, 7, 2, {1, 2, 2027}, 0, {}, {0, 2}},
      {"six months not reached, no date", insured, 7, 2, {}, 0, {}, {0, 0}},
      {"twelve months not reached, no date", insured, 7, 1, {}, 2, {}, {0, 0}},
      {"twelve months reached in February", insured, 7, 0, {}, 2, {2, 2, 2027}, {0, 1}},
  };
  // The parts are cut once and shared by the cases; the document's own dates stay unset, so the
  // days come from the parts and the fields filled here.
  for (const Case& c : cases) {
    BenefitDocument d;
    d.flags = c.flags;
    d.workingDays = c.workingDays;
    d.sixMonthState = c.sixState;
    d.sixMonthDate = c.sixDate;
    d.twelveMonthState = c.twelveState;
    d.twelveMonthDate = c.twelveDate;
    EXPECT_EQ(SickLeavePartDays(d, parts), c.days) << c.what;
  }
}

}  // namespace
