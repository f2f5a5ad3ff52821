/*
 * Checks the reading, formatting and storing of absence documents against small tables written
 * into a temporary data folder. The fixture supplies the staff, employers, representative and
 * carrier, and each test adds its own documents. Expected values are whole records, month splits,
 * counters and the send marks left in the table afterwards. The leave dates, bank data and fund
 * membership of the fixture's people and employers are chosen so that each opens a different
 * branch, so a change to one of them can upset several tests.
 */
#include "personnel/agencies/noi_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/records/absence_document_fields.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/shown_values.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace personnel;

// Ids are record ids within their own table, so employer 1 and employee 1 do not clash.
constexpr std::uint32_t kEmployer = 1;
constexpr std::uint32_t kOtherEmployer = 2;
constexpr std::uint32_t kRepresentative = 5;
constexpr std::uint32_t kCarrier = 8;
constexpr std::uint32_t kIvan = 1;    // no leave date
constexpr std::uint32_t kLeaver = 2;  // left on 05.02.2015; his second record is 3
constexpr std::uint32_t kSecond = 3;
constexpr std::uint32_t kStranger = 4;  // of the other employer
constexpr std::uint32_t kBanked = 6;    // with a bank account

// A document of January 2015 waiting to be sent.
TestRecord Document(std::uint32_t id, std::uint32_t employee, int kind = 1) {
  // The period is a Monday to Friday, and the reasons, 18 for 3 days and 5 for 2, also add up to
  // 5. No day count is stored, so the reading has to work it out. Tests chain further calls on the
  // result to add fields or to set one of these again.
  TestRecord r(id);
  r.Int(kAbsenceDocumentFieldEmployee, std::int32_t(employee))
      .Int(kAbsenceDocumentFieldKind, kind, 2)
      .Int(kAbsenceDocumentFieldFlags, kNoiDocumentToSend, 2)
      .Int(kAbsenceDocumentFieldMonth, 1, 1)
      .Int(kAbsenceDocumentFieldYear, 2015, 2)
      .Text(kAbsenceDocumentFieldFrom, "19.01.2015")
      .Text(kAbsenceDocumentFieldTo, "23.01.2015")
      .Int(kAbsenceDocumentFieldFirstReason, 18, 2)
      .Int(kAbsenceDocumentFieldFirstReasonDays, 3, 1)
      .Int(kAbsenceDocumentFieldFirstReason + 2, 5, 2)
      .Int(kAbsenceDocumentFieldFirstReasonDays + 2, 2, 1);
  return r;
}

// The tables are built anew for each test, so marks cleared by one test cannot be seen by another.
class NoiDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The id ends the personal number, which makes the people distinct in the output: employee 1
    // has 8001011231. The hours are text with a word behind the number, as the formatter must take
    // the 8 out of it.
    const auto person = [](std::uint32_t id, std::string_view first, std::uint32_t employer) {
      return TestRecord(id)
          .Text(kStaffFieldFirstName, first)
          .Text(kStaffFieldMiddleName, "Петров"_cp)
          .Text(kStaffFieldLastName, "Колев"_cp)
          .Text(kStaffFieldPersonalNumber, "800101123" + std::to_string(id))
          .Text(kStaffFieldDailyHours, "8 часа"_cp)
          .Int(kStaffFieldInsuredKind, 1)
          .Int(kStaffFieldEmployer, std::int32_t(employer));
    };
    // The two leave dates, 05.02.2015 and 10.01.2015, let a test choose by the start of its period
    // whether the second person still counts. The last name holds quotes, a comma and a line break
    // for the cleaning of fields.
    RecordFileBuilder()
        .Add(person(kIvan, "Иван"_cp, kEmployer))
        .Add(person(kLeaver, "Ана"_cp, kEmployer)
                 .Text(kStaffFieldLeaveDate, "05.02.2015")
                 .Int(kStaffFieldLinkedRecord, kSecond))
        .Add(person(kSecond, "Ана2"_cp, kEmployer).Text(kStaffFieldLeaveDate, "10.01.2015"))
        .Add(person(kStranger, "Друг"_cp, kOtherEmployer))
        .Add(person(kBanked, "Боб \"Б\", \r\nМл."_cp, kEmployer)
                 .Text(kStaffFieldIban, "BG80BNBG96611020345678")
                 .Text(kStaffFieldBic, "BNBGBGSD")
                 .Text(kStaffFieldForeigner, "Да"_cp))
        .WriteTo(dir / "Staff.dat");
    // The second employer has the state budget field filled and so takes the path of a fund
    // member; the first has only its own number.
    RecordFileBuilder()
        .Add(TestRecord(kEmployer).Text(kEmployerFieldEik, "121212121"))
        .Add(TestRecord(kOtherEmployer)
                 .Text(kEmployerFieldEik, "222222222")
                 .Text(kEmployerFieldStateBudget, "Да"_cp)
                 .Text(kEmployerFieldInsuranceFundEik, "555555555"))
        .WriteTo(dir / "Employer.dat");
    // The middle name and the card date are missing on purpose: the summary must show them as ""
    // and 0,0,0.
    RecordFileBuilder()
        .Add(TestRecord(kRepresentative)
                 .Text(kRepresentativeFieldNames[0], "Георги"_cp)
                 .Text(kRepresentativeFieldNames[2], "Стоев"_cp)
                 .Text(kRepresentativeFieldPosition, "Управител"_cp)
                 .Text(kRepresentativeFieldPersonalNumber, "7001011234")
                 .Text(kRepresentativeFieldIdCardNumber, "640000001"))
        .WriteTo(dir / "Representatives.dat");
    // The card date is in the short form, to show that the summary writes its parts without
    // leading zeros.
    RecordFileBuilder()
        .Add(TestRecord(kCarrier)
                 .Text(kCarrierFieldNames[0], "Петър"_cp)
                 .Text(kCarrierFieldPersonalNumber, "7502021234")
                 .Text(kCarrierFieldIdCardDate, "3.4.2010"))
        .WriteTo(dir / "Carriers.dat");
    // The documents table is not among these; WriteDocuments registers it once a test has written
    // its file.
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTableEmployers, "Employer.dat"},
                            {kTableRepresentatives, "Representatives.dat"},
                            {kTableCarriers, "Carriers.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    run.month = 1;
    run.year = 2015;
  }
  // Must run before anything that reads documents, as the table has no file until then.
  void WriteDocuments(const std::vector<TestRecord>& documents) {
    RecordFileBuilder builder;
    for (const TestRecord& d : documents) builder.Add(d);
    builder.WriteTo(dir / "AbsDocs.dat");
    ASSERT_TRUE(RegisterTable(kTableAbsenceDocuments, "./AbsDocs.dat"));
  }
  // Goes over the whole table without regard to employer or month, so documents outside the run
  // count as well.
  static int Marked() {
    int marked = 0;
    for (int n = 0; n < TableRecordCount(kTableAbsenceDocuments); ++n) {
      const auto d = ReadNoiDocumentRecord(TableRecordIdAt(kTableAbsenceDocuments, n));
      marked += d && (d->flags & kNoiDocumentToSend) != 0;
    }
    return marked;
  }

  // Declared before registry and therefore destroyed after it: the folder outlives the scope of
  // the tables that lie in it.
  ScopedDataFolder dir;
  TableRegistryScope registry;
  NoiFileRun run;
};

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(NoiDocumentsTest, TheRecordOfADocument) {
  // The second date is 31 February, which must come out as three empty fields and not as numbers.
  // The two choices, 1 and 2, must come out as 1 and 0.
  WriteDocuments({Document(10, kIvan)
                      .Text(kAbsenceDocumentFieldText31, "X1")
                      .Text(kAbsenceDocumentFieldText32, "E")
                      .Int(kAbsenceDocumentFieldNumber33, 42, 2)
                      .Text(kAbsenceDocumentFieldDate34, "19.01.2015")
                      .Text(kAbsenceDocumentFieldText41, "123")
                      .Text(kAbsenceDocumentFieldDate42, "31.02.2015")
                      .Int(kAbsenceDocumentFieldChoice51, 1, 1)
                      .Int(kAbsenceDocumentFieldChoice61, 2, 1)
                      .Int(kAbsenceDocumentFieldAmount74, 12345)});
  const auto d = ReadNoiDocumentRecord(10);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->days, 5);  // Monday to Friday, counted when not stored
  EXPECT_EQ(d->persons, 1);
  // The whole record is compared, so a field too many or too few shows at once. The period fits
  // into one month and fills the first of the eight pieces; the other seven are runs of seven
  // commas.
  const std::string expected =
      std::string(
          "\"121212121\",0,\"\",\"8001011231\",0,\"Иван\",\"Петров\",\"Колев\",0,\"\",\"E0042X1\","
          "19,01,2015,23,01,2015,5,\"18;18;18;05;05\",2,\"\",\"\",19,01,2015,\"123\",,,,1,1,1,0,1,,"
          ",,0"
          ",,,,,,,,,"  // dates 29 to 31 are empty
          ",1,2015,19,23,5,,8"_cp.view()) +
      Repeat(",,,,,,,", 7) +
      std::string(
          ",,,,\"\",,,,0,123.45,\"Георги\",\"Стоев\",\"Управител\",\"518302749\"\r\n"_cp.view());
  EXPECT_EQ(FormatNoiDocumentRecord(kEmployer, *d, 1, kRepresentative, run).value_or("-"),
            expected);
}

TEST_F(NoiDocumentsTest, AmountsAndTextsOfTheRecord) {
  struct Case {
    std::uint32_t amount;
    std::string_view field;
  } cases[] = {{12345, ",123.45,"}, {0, ",,"}, {7, ",0.07,"}, {100, ",1.00,"}};
  // The documents are made by hand and have no period, so no month pieces are written. Looking for
  // the amount together with the first name behind it ties the match to the right place, as ",,"
  // alone would be found in many.
  for (const Case& c : cases) {
    NoiDocument d;
    d.employee = kBanked;
    d.kind = 2;
    d.amount74 = c.amount;
    const std::string record =
        FormatNoiDocumentRecord(kEmployer, d, 1, kRepresentative, run).value_or("");
    const std::string tail = std::string(c.field) + std::string("\"Георги\""_cp.view());
    EXPECT_NE(record.find(tail), std::string::npos) << c.amount << " " << record;
  }
  NoiDocument d;
  d.employee = kBanked;
  d.kind = 3;
  // Only with this bit do the IBAN and BIC reach the record.
  d.flags = kNoiDocumentPaidByBank;
  const std::string record =
      FormatNoiDocumentRecord(kEmployer, d, 2, kRepresentative, run).value_or("");
  // A '"' becomes an apostrophe; a comma, CR and LF blanks, runs of blanks one.
  EXPECT_NE(record.find(",2,\"Боб 'Б' Мл.\",\"Петров\""_cp.view()), std::string::npos) << record;
  // The 0 in front is the value for payment by bank; without the bit it would be 2.
  EXPECT_NE(record.find(",0,\"BNBGBGSD\",\"BG80BNBG96611020345678\","), std::string::npos);
  // Without an IBAN, or of another kind, no record.
  d.employee = kIvan;
  // The bank bit is still set and this employee has no IBAN.
  EXPECT_FALSE(FormatNoiDocumentRecord(kEmployer, d, 1, kRepresentative, run));
  d.flags = 0;
  // The bank bit is cleared first, so the kind alone is the reason for the refusal.
  d.kind = 7;
  EXPECT_FALSE(FormatNoiDocumentRecord(kEmployer, d, 1, kRepresentative, run));
  // A fund member names the fund, then itself.
  d.kind = 1;
  EXPECT_TRUE(FormatNoiDocumentRecord(kOtherEmployer, d, 1, kRepresentative, run)
                  .value_or("")
                  .starts_with("\"555555555\",1,\"222222222\","));
}

TEST_F(NoiDocumentsTest, MonthPiecesAroundTheLeaveDate) {
  const BenefitDate from{20, 1, 2015}, to{10, 3, 2015};
  const std::vector<NoiMonthPiece> pieces = BuildMonthPieces(kLeaver, from, to, 100);
  // The pieces hold 9, 3, 17 and 7 working days, 36 together. February is split because the leave
  // date falls inside it, with the 5th in the later half.
  const std::vector<NoiMonthPiece> expected = {
      {1, 2015, 20, 31, 9}, {2, 2015, 1, 4, 3}, {2, 2015, 5, 28, 17}, {3, 2015, 1, 10, 7}};
  EXPECT_EQ(pieces, expected);
  // The working days never exceed the limit.
  struct Case {
    int limit;
    // Limit 11 runs out in the second piece, 30 leaves one day for March and 36 is an exact fit. A
    // piece without days stays in the list, so there are always four.
    std::vector<int> days;
  } cases[] = {{11, {9, 2, 0, 0}}, {0, {0, 0, 0, 0}}, {30, {9, 3, 17, 1}}, {36, {9, 3, 17, 7}}};
  for (const Case& c : cases) {
    std::vector<int> days;
    for (const NoiMonthPiece& p : BuildMonthPieces(kLeaver, from, to, c.limit))
      days.push_back(p.workingDays);
    EXPECT_EQ(days, c.days) << c.limit;
  }
  // Without a leave date February stays whole, which leaves three pieces.
  EXPECT_EQ(BuildMonthPieces(kIvan, from, to, 100).size(), 3u);
  // A period that ends before it starts gives no pieces.
  EXPECT_TRUE(BuildMonthPieces(kIvan, to, from, 100).empty());
}

TEST_F(NoiDocumentsTest, ADocumentReadsAndStoresBack) {
  // Each field set here meets one rule of the reading: a first reason of 0, a person count out of
  // range, a stored day count that differs from the 5 of the calendar, and a text longer than its
  // 15 characters.
  WriteDocuments({Document(10, kIvan, 4)
                      .Int(kAbsenceDocumentFieldFirstReason, 0, 2)
                      .Int(kAbsenceDocumentFieldFirstReasonDays, 2, 1)
                      .Int(kAbsenceDocumentFieldPersons, 7, 1)
                      .Int(kAbsenceDocumentFieldDays, 3, 2)
                      .Text(kAbsenceDocumentFieldText41, "12345678901234567890")});
  auto d = ReadNoiDocumentRecord(10);
  ASSERT_TRUE(d);
  // Kind 4 reads its first pair though its reason is 0; the second follows.
  EXPECT_EQ(d->reasons[0], 0);
  EXPECT_EQ(d->reasonDays[0], 2);
  EXPECT_EQ(d->reasons[1], 5);
  EXPECT_EQ(d->persons, 1);
  EXPECT_EQ(d->days, 3);
  EXPECT_EQ(d->text41, "123456789012345");
  // Copied after the reading, so the corrected person count and the cut text are the same in both
  // and do not pass for edits.
  const NoiDocument shown = *d;
  d->flags = 0;
  // An emptied date must be stored too and read back as invalid.
  d->to = {};
  ASSERT_TRUE(WriteNoiDocumentRecord(shown, *d));
  const auto back = ReadNoiDocumentRecord(10);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->flags, 0);
  EXPECT_FALSE(back->to.Valid());
  EXPECT_EQ(back->reasons, d->reasons);
  // No record has this id, so the reading gives nothing.
  EXPECT_FALSE(ReadNoiDocumentRecord(99));
}

TEST_F(NoiDocumentsTest, FiftyDocumentsAFileAndTheRestStayMarked) {
  std::vector<TestRecord> documents;
  // One document more than a file takes. The two added below are marked as well but belong to
  // another employer and another month.
  for (std::uint32_t id = 1; id <= 51; ++id) documents.push_back(Document(id, kIvan));
  documents.push_back(Document(60, kStranger));
  documents.push_back(Document(61, kIvan).Int(kAbsenceDocumentFieldMonth, 2, 1));
  WriteDocuments(documents);
  EXPECT_EQ(CountNoiDocuments(kEmployer, run).documents, 51);

  // A file 2 that cannot be written: nothing loses its mark.
  const std::filesystem::path file1 = dir / "POPO2015.txt", file2 = dir / "POPP2015.txt";
  // The folder does not exist, so file 2 fails when file 1 has already been written.
  EXPECT_EQ(WriteNoiFiles(file1, dir / "missing" / "POPP2015.txt", kEmployer, kRepresentative,
                          kCarrier, run),
            NoiFilesResult::kFile2Failed);
  // 51 documents of the run and the 2 outside it.
  EXPECT_EQ(Marked(), 53);

  EXPECT_EQ(WriteNoiFiles(file1, file2, kEmployer, kRepresentative, kCarrier, run),
            NoiFilesResult::kWritten);
  const std::string bytes = ReadFileText(file1);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 50);
  EXPECT_EQ(bytes.back(), '\x1a');
  // Left are number 51, the other employer's document and the one of February. The first 50 went
  // out in the order of the table.
  EXPECT_EQ(Marked(), 3);
  EXPECT_TRUE(ReadNoiDocumentRecord(51)->flags & kNoiDocumentToSend);
  EXPECT_FALSE(ReadNoiDocumentRecord(50)->flags & kNoiDocumentToSend);
  EXPECT_EQ(run.counters[0], 50);
  // 50 documents of 5 days each.
  EXPECT_EQ(run.counters[1], 250);

  // The ten commas before the 50 are the nine empty fields and the separator of the first counter.
  // All documents are of kind 1, so only the first pair of counters is filled.
  EXPECT_EQ(ReadFileText(file2),
            "\"121212121\",0,\"Георги\",\"\",\"Стоев\",\"Управител\",\"7001011234\",0,"
            "\"640000001\",0,0,0,\"\",\"7502021234\",0,\"Петър\",\"\",\"\",\"\",3,4,2010,\"\""
            ",,,,,,,,,,50,250,0,0,0,0,0,0,0,0,0,0,\"518302749\"\r\n\x1a"_cp.view());

  // The next run writes the last one.
  EXPECT_EQ(WriteNoiFiles(file1, file2, kEmployer, kRepresentative, kCarrier, run),
            NoiFilesResult::kWritten);
  EXPECT_EQ(Marked(), 2);
  // None left: file 1 goes away.
  EXPECT_EQ(WriteNoiFiles(file1, file2, kEmployer, kRepresentative, kCarrier, run),
            NoiFilesResult::kWritten);
  // The summary is still written in this case; only the file of documents is removed.
  EXPECT_FALSE(std::filesystem::exists(file1));
}

// The files clear the send marks of the documents they hold, and store
// nothing else: what the reading computed (the days of an empty count, a
// second person who is none, a repeated reason dropped) stays out of the
// record, and the other bits of the flags stay as the file holds them.
TEST_F(NoiDocumentsTest, TheFilesClearOnlyTheSendMarks) {
  // Made so that the build changes much in memory: both people left before 09.02.2015, so the
  // second person is dropped along with the repeated reason 18, and the missing day count is
  // worked out.
  WriteDocuments({Document(4, kLeaver, 1)
                      .Int(kAbsenceDocumentFieldPersons, 2, 1)
                      .Int(kAbsenceDocumentFieldFlags, kNoiDocumentToSend | kNoiDocumentFlag8, 2)
                      .Text(kAbsenceDocumentFieldFrom, "09.02.2015")
                      .Text(kAbsenceDocumentFieldTo, "13.02.2015")
                      .Int(kAbsenceDocumentFieldFirstReason + 4, 18, 2)
                      .Int(kAbsenceDocumentFieldFirstReasonDays + 4, 1, 1)});
  RecordBuffer before{};
  ASSERT_TRUE(TableReadRecord(kTableAbsenceDocuments, 4, before));
  const std::filesystem::path file1 = dir / "POPO2015.txt", file2 = dir / "POPP2015.txt";
  ASSERT_EQ(WriteNoiFiles(file1, file2, kEmployer, kRepresentative, kCarrier, run),
            NoiFilesResult::kWritten);
  ASSERT_EQ(run.counted, 1);
  // The record as it was, with the send bit gone and the other flag still set; a further
  // difference would mean that a computed value was stored.
  RecordBuffer expected = before;
  SetFieldInt(expected, kAbsenceDocumentFieldFlags, kNoiDocumentFlag8, 2, kRecordBufferSize);
  RecordBuffer after{};
  ASSERT_TRUE(TableReadRecord(kTableAbsenceDocuments, 4, after));
  EXPECT_EQ(ShownRecord::Of(after), ShownRecord::Of(expected));
}

TEST_F(NoiDocumentsTest, KindsOfTheFileAndSecondPersons) {
  // The first employee has kind 2 beside his kind 12, while the second has a 12 alone. In the last
  // document the leave date 05.02 falls inside the period, so the second person stays.
  WriteDocuments({Document(1, kIvan, 2), Document(2, kIvan, 12), Document(3, kBanked, 12),
                  Document(4, kLeaver, 1)
                      .Int(kAbsenceDocumentFieldPersons, 2, 1)
                      .Text(kAbsenceDocumentFieldFrom, "02.02.2015")
                      .Text(kAbsenceDocumentFieldTo, "06.02.2015")});
  // The count has to come first, because it marks the kinds that decide on the "A".
  EXPECT_EQ(CountNoiDocuments(kEmployer, run).documents, 4);
  const NoiDocumentsFile file = BuildNoiDocumentsFile(kEmployer, kRepresentative, run);
  std::vector<std::string> lines;
  // Cuts at each CR LF and leaves out the end byte behind the last one.
  for (std::size_t at = 0, end; (end = file.bytes.find("\r\n", at)) != std::string::npos;
       at = end + 2)
    lines.push_back(file.bytes.substr(at, end - at));
  // Four documents, one of them with two records.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[1].find(",1,\"\",\"\","), std::string::npos) << lines[1];   // has kind 2
  EXPECT_NE(lines[2].find(",1,\"A\",\"\","), std::string::npos) << lines[2];  // has none
  // Two persons: the second record names its own person and n = 2.
  EXPECT_NE(lines[3].find("\"Ана\""_cp.view()), std::string::npos);
  // The fields are the persons, the number of this person and the insured kind.
  EXPECT_NE(lines[3].find(",2,1,1,"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("\"Ана2\""_cp.view()), std::string::npos);
  EXPECT_NE(lines[4].find(",2,2,1,"), std::string::npos) << lines[4];
  // A document for two persons is listed once, since there is one mark to clear.
  EXPECT_EQ(file.written.size(), 4u);
  // Kinds 11 to 16 add their days but no record count; the second person
  // adds both.
  EXPECT_EQ(run.counters[0], 2);
  EXPECT_EQ(run.counters[1], 10);
  EXPECT_EQ(run.counters[2], 1);
  EXPECT_EQ(run.counters[3], 15);
}

TEST_F(NoiDocumentsTest, ASecondPersonWhoLeftBeforeThePeriod) {
  // Both have left before the period: one record, the repeated reason 18
  // dropped.
  WriteDocuments({Document(4, kLeaver, 1)
                      .Int(kAbsenceDocumentFieldPersons, 2, 1)
                      .Text(kAbsenceDocumentFieldFrom, "09.02.2015")
                      .Text(kAbsenceDocumentFieldTo, "13.02.2015")
                      .Int(kAbsenceDocumentFieldFirstReason + 4, 18, 2)
                      .Int(kAbsenceDocumentFieldFirstReasonDays + 4, 1, 1)
                      .Int(kAbsenceDocumentFieldFirstReason + 6, 7, 2)
                      .Int(kAbsenceDocumentFieldFirstReasonDays + 6, 1, 1),
                  Document(5, kIvan).Int(kAbsenceDocumentFieldFlags, 3, 2)});
  // The second document is paid by bank without an IBAN, so it gives no record and only one line
  // is expected.
  const NoiDocumentsFile file = BuildNoiDocumentsFile(kEmployer, kRepresentative, run);
  EXPECT_EQ(std::count(file.bytes.begin(), file.bytes.end(), '\n'), 1);
  EXPECT_NE(file.bytes.find(",\"18;18;18;05;05;07\","), std::string::npos) << file.bytes;
  ASSERT_EQ(file.written.size(), 1u);
  EXPECT_EQ(file.written[0].persons, 1);
  // The bank check of the counting pass names the employee.
  EXPECT_EQ(CountNoiDocuments(kEmployer, run).withoutBankAccount, kIvan);
}

}  // namespace
