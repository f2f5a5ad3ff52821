/*
 * Checks the declaration writer from end to end: most tests mark months for sending, run
 * WriteNapDeclarationFile through the Write helper, then read the text file back and take its
 * lines apart. The fixture company supplies the staff, so the expected line counts follow from its
 * people: one line each for the plain employee, the foreigner and the linked pair, and two for the
 * person with seven insured periods. Refusals gather in one list that lasts for the whole test.
 * Marked months also last until they are overwritten, so loops over years clear both before the
 * next round. The last tests call the helpers for summaries, file names, insured periods and
 * record splitting directly.
 */
#include "payroll/declarations/declaration_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numeric>

#include "payroll/declarations/declaration_fixture.h"
#include "payroll/declarations/declaration_store.h"
#include "shared/core/files.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"

namespace {

// Binary mode matters here: in text mode Windows would turn CR LF into LF and stop at the 0x1A end
// byte, and the tests check both.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each returned line keeps its CR LF, so the sizes add up to the file's size. Bytes after the last
// CR LF, such as the closing 0x1A, are not returned.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(file.substr(start, end + 2 - start));
  return lines;
}

class DeclarationFileTest : public DeclarationCompany {
 protected:
  // Asks for January of the first year to December of the last, with March 2025 as the current
  // month to match the engine start in the fixture. The output folder has to exist before the
  // tests put an older file into it.
  NapFileRequest Request(int firstYear, int lastYear) const {
    NapFileRequest request;
    request.path = dir / "out" / "EMPL.TXT";
    std::filesystem::create_directories(request.path.parent_path());
    request.currentMonth = 3;
    request.currentYear = 2025;
    request.range = {1, firstYear, 12, lastYear};
    return request;
  }
  // Each refusal is appended to the refused member as a pair of staff id and reason. Nothing here
  // empties that list, so a test with several writes has to clear it itself.
  NapFileResult Write(const NapFileRequest& request) {
    const std::vector<NapStaffEntry> staff = StaffList();
    return WriteNapDeclarationFile(request, staff, [this](std::uint32_t id, DeclarationRefusal r) {
      refused.emplace_back(id, r);
    });
  }

  std::vector<std::pair<std::uint32_t, DeclarationRefusal>> refused;
};

}  // namespace

TEST_F(DeclarationFileTest, FilesOfEachYear) {
  struct Case {
    int year;
    std::size_t fields;
    const char* name;
    std::size_t insurable, daysCode;  // indexes of these fields
    const char* firstDays;
    const char* secondDays;
  };
  // The indexes follow from the layouts. From 2015 the ten period fields start at 8, so the days
  // code of 2016 is field 18. In 2018 its first digit has a field of its own at 18, which moves
  // the code to 19. In 2020 the separate unpaid leave field moves the insurable income from 33 to
  // 34, and in 2021 the digit field is gone and both move back by one.
  for (const Case& c : {Case{2012, 97, "EMPL2000.TXT", 35, 23, "\"01408\"", "\"01108\""},
                        Case{2016, 57, "EMPL2015.TXT", 35, 18, "\"01408\"", "\"01108\""},
                        Case{2018, 55, "EMPL2017.TXT", 33, 19, "\"1408\"", "\"1108\""},
                        Case{2020, 54, "EMPL2017.TXT", 34, 19, "\"1408\"", "\"1108\""},
                        Case{2021, 53, "EMPL2021.TXT", 33, 18, "\"1408\"", "\"1108\""}}) {
    MarkMay(c.year);
    NapFileRequest request = Request(c.year, c.year);
    request.path = dir / c.name;
    const NapFileResult result = Write(request);
    ASSERT_EQ(result.outcome, NapFileOutcome::kWritten) << c.year;
    EXPECT_EQ(NapFileNameForYear(c.year), c.name);
    EXPECT_EQ(result.year, c.year);
    EXPECT_EQ(result.lines, 5) << c.year;
    // Four employee-months: the pair gives one, the seven periods two lines.
    EXPECT_EQ(result.summary, (NapFileSummary{5, c.year, 5, c.year, 4})) << c.year;
    EXPECT_TRUE(refused.empty());

    const std::string file = ReadAll(request.path);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\x1A');
    EXPECT_EQ(std::count(file.begin(), file.end(), '\x1A'), 1);
    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 5u) << c.year;
    // Lines drops whatever follows the last CR LF, so this sum proves that the end byte is the
    // only thing after the last line.
    EXPECT_EQ(std::accumulate(lines.begin(), lines.end(), std::size_t{0},
                              [](std::size_t n, const std::string& l) { return n + l.size(); }) +
                  1,
              file.size());
    for (const std::string& line : lines) {
      const std::vector<std::string> fields = SplitFields(line);
      EXPECT_EQ(fields.size(), c.fields) << c.year << ": " << line;
      EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
      // Field 4 is skipped because it is the bare digit for the kind of personal number, which has
      // no quotes.
      for (std::size_t text : {2u, 3u, 5u, 6u}) {  // EIK, number, family name, initials
        EXPECT_EQ(fields[text].front(), '"') << line;
        EXPECT_EQ(fields[text].back(), '"') << line;
      }
    }
    EXPECT_EQ(SplitFields(lines[0])[5], "\"" + std::string("ГЕОРГИЕВ"_cp) + "\"");
    // The quote in the name becomes an apostrophe and the comma a blank, which gives two blanks in
    // a row. A comma left in place would shift the fields after it.
    EXPECT_EQ(SplitFields(lines[1])[5], "\"O'BRIEN  JR.\"");
    // The pair's line: the amounts of both, capped at the maximum of 2000.
    EXPECT_EQ(SplitFields(lines[2])[5], "\"" + std::string("ПЕТРОВА"_cp) + "\"");
    EXPECT_EQ(SplitFields(lines[2])[c.insurable], "2000.00") << c.year << ": " << lines[2];
    // The seven periods: the first five, then the last two.
    const std::vector<std::string> first = SplitFields(lines[3]), second = SplitFields(lines[4]);
    // The older layout has five more fields before the periods: four for the address and the
    // working time flag.
    const std::size_t periods = c.year < 2015 ? 13 : 8;
    // Start and end days alternate. A start of 0 means insured since before the month, so the five
    // pairs read as days 1-2, 4-6, 8-10, 12-14 and 16-18.
    EXPECT_EQ(std::vector<std::string>(first.begin() + periods, first.begin() + periods + 10),
              (std::vector<std::string>{"0", "2", "4", "6", "8", "10", "12", "14", "16", "18"}))
        << c.year;
    // An end of 0 beside a start of 24 means insured past the end of the month. The unused pairs
    // are 0 as well, so only the start tells the two apart.
    EXPECT_EQ(std::vector<std::string>(second.begin() + periods, second.begin() + periods + 10),
              (std::vector<std::string>{"20", "22", "24", "0", "0", "0", "0", "0", "0", "0"}))
        << c.year;
    // The day counts are calendar days of the periods on each line: 2 + 3 + 3 + 3 + 3 = 14 on the
    // first, and 3 + 8 = 11 on the second. Together they make the 31 days of May less the six
    // absent ones.
    EXPECT_EQ(first[c.daysCode], c.firstDays) << c.year;
    EXPECT_EQ(second[c.daysCode], c.secondDays) << c.year;
    ASSERT_TRUE(WriteNapFileSummary(result.summary));
    EXPECT_EQ(ReadNapFileSummary(), result.summary);
    // Only this year's months are marked for the next file.
    for (std::uint32_t id : {kPlain, kForeigner, kFirstOfPair, kSecondOfPair, kSevenPeriods})
      ASSERT_TRUE(WriteDeclarationMonth(id, 5, c.year, Declaration1Record{}));
  }
}

TEST_F(DeclarationFileTest, MarkedMonthsOfTwoYears) {
  MarkMay(2020);
  MarkMay(2021);
  const NapFileRequest request = Request(2020, 2021);
  const std::vector<NapStaffEntry> staff = StaffList();
  // One file holds the months of a single year, so a range with marks in two years is reported as
  // mixed before anything is written.
  EXPECT_TRUE(FindMarkedDeclarationYear(request, staff).mixed);
  const NapFileResult result = Write(request);
  EXPECT_EQ(result.outcome, NapFileOutcome::kWrittenOneYear);
  EXPECT_EQ(result.year, 2021);  // the first month taken, walking back from the last
  EXPECT_EQ(result.lines, 5);
  for (const std::string& line : Lines(ReadAll(request.path)))
    EXPECT_TRUE(line.starts_with("5,2021,")) << line;

  NapFileRequest one = Request(2021, 2021);
  // May 2020 is still marked, but it lies outside this range and so does not make the result
  // mixed. A range without marks gives year 0.
  EXPECT_EQ(FindMarkedDeclarationYear(one, staff).year, 2021);
  EXPECT_FALSE(FindMarkedDeclarationYear(one, staff).mixed);
  one.range = {1, 2022, 12, 2022};
  EXPECT_EQ(FindMarkedDeclarationYear(one, staff).year, 0);
}

TEST_F(DeclarationFileTest, AnOlderFileIsReplacedOnlyByACompleteOne) {
  const NapFileRequest request = Request(2021, 2021);
  ASSERT_TRUE(WriteWholeFile(request.path, std::string_view("older file")));

  // Nothing marked: no file to hand in, the older one stays.
  NapFileResult result = Write(request);
  EXPECT_EQ(result.outcome, NapFileOutcome::kEmpty);
  EXPECT_EQ(result.lines, 0);
  EXPECT_EQ(ReadAll(request.path), "older file");

  // A folder that cannot be written: the writer fails and the older file
  // stays whole, with no temporary file left beside it.
  MarkMay(2021);
  SetReadOnlyFolder(request.path.parent_path());
  result = Write(request);
  // The folder has to be writable again before the last writes of this test, one of which must
  // succeed.
  SetReadOnlyFolder({});
  EXPECT_EQ(result.outcome, NapFileOutcome::kNotWritten);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(ReadAll(request.path), "older file");
  // The single entry is the older file itself. A temporary file left behind by the failed write
  // would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(request.path.parent_path()), {}), 1);

  // The same request succeeds without marking the months again, so a failed write leaves the marks
  // in place.
  result = Write(request);
  EXPECT_EQ(result.outcome, NapFileOutcome::kWritten);
  EXPECT_EQ(Lines(ReadAll(request.path)).size(), 5u);

  NapFileRequest noPath = request;
  noPath.path.clear();
  EXPECT_EQ(Write(noPath).outcome, NapFileOutcome::kNotWritten);
}

TEST_F(DeclarationFileTest, ControlBytesOfNamesNeverReachTheFile) {
  // Every byte below a blank, DEL and 0x98, with the end-of-file byte 0x1A
  // at the start of a name, where the initials take it from.
  std::string hostile = "\x1A";
  for (int b = 0; b < 0x20; ++b)
    if (b != 0) hostile += char(b);
  hostile += "\x7F\x98\",A";
  const std::string region = "Region" + hostile;
  // The region name is read from this table for the years before 2011, so the lines of 2006 and
  // 2010 carry these bytes through a lookup as well as from the Staff record.
  RecordFileBuilder().Add(TestRecord(1).Text(1, region)).WriteTo(dir / "Regions.dat");
  ASSERT_TRUE(RegisterTable(kTableRegions, "./Regions.dat"));
  for (std::uint32_t id : {kPlain, kForeigner, kFirstOfPair, kSecondOfPair, kSevenPeriods}) {
    RecordBuffer staff{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, id, staff));
    for (FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName,
                         kStaffFieldAddressNumber, kStaffFieldAddressStreet,
                         kStaffFieldAddressPlace})
      SetFieldText(staff, tag, hostile + GetFieldText(staff, tag), staff.size());
    SetFieldInt(staff, kStaffFieldRegion, 1, 4, staff.size());
    // Only the foreigner can have such a number and still get a line. Everybody else needs exactly
    // ten characters, or the record is refused before its line is written.
    if (id == kForeigner)
      SetFieldText(staff, kStaffFieldPersonalNumber, "12\x1A\r\n4", staff.size());
    ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  }
  RecordBuffer employer{};
  ASSERT_TRUE(TableReadRecord(kTableEmployers, kEmployer, employer));
  SetFieldText(employer, kEmployerFieldEik, "123\x1A\r\n" + hostile, employer.size());
  ASSERT_TRUE(TableWriteRecord(kTableEmployers, employer));

  // One year of each layout: before 2007 (no line for the foreigner) and up
  // to 2010 with the address (the employee absent in the fixture years has
  // one line there), 2012 without it, 2016 and 2021.
  for (auto [year, lines] : {std::pair{2006, 3}, {2010, 4}, {2012, 5}, {2016, 5}, {2021, 5}}) {
    MarkMay(year);
    const NapFileRequest request = Request(year, year);
    const NapFileResult result = Write(request);
    ASSERT_EQ(result.outcome, NapFileOutcome::kWritten) << year;
    ASSERT_EQ(result.lines, lines) << year;
    const std::string file = ReadAll(request.path);
    ASSERT_FALSE(file.empty());
    // The first 0x1A found must be the last byte of the file, which rules out any earlier one from
    // the names.
    EXPECT_EQ(file.find('\x1A'), file.size() - 1) << year;
    const std::string body = file.substr(0, file.size() - 1);
    // With equal counts of CR LF pairs, of LF and of CR, no single CR or LF from a name is left in
    // the text.
    EXPECT_EQ(Lines(body).size(), std::size_t(lines)) << year;
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), lines) << year;
    EXPECT_EQ(std::count(body.begin(), body.end(), '\r'), lines) << year;
    for (char c : body) {
      // Where char is signed, the Cyrillic letters are negative and would fail the comparison with
      // 0x20.
      const auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b >= 0x20 || c == '\r' || c == '\n') << year << ": byte " << int(b);
      EXPECT_NE(b, 0x7F) << year;
      EXPECT_NE(b, 0x98) << year;
    }
    // The quotes and commas of the names did not add fields.
    const std::size_t fields = SplitFields(Lines(body)[0]).size();
    for (const std::string& line : Lines(body)) EXPECT_EQ(SplitFields(line).size(), fields) << line;
    for (std::uint32_t id : {kPlain, kForeigner, kFirstOfPair, kSecondOfPair, kSevenPeriods})
      ASSERT_TRUE(WriteDeclarationMonth(id, 5, year, Declaration1Record{}));
    // Before 2007 a foreigner's number must have ten characters too, so the one here, with six, is
    // refused in 2006 and accepted in the later years.
    EXPECT_EQ(refused.size(), year < 2007 ? 1u : 0u) << year;
    refused.clear();
  }
}

TEST_F(DeclarationFileTest, IncompleteRecordsAreReportedAndLeftOut) {
  MarkMay(2021);
  Declaration1Record noKind = WorkedMonth(1500);
  // The record still has its income, so it passes the check for nothing to report and is refused
  // for the missing kind.
  noKind.bytes[decl::kInsuredKind] = 0;
  ASSERT_TRUE(WriteDeclarationMonth(kForeigner, 5, 2021, noKind));
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, kPlain, staff));
  // Nine digits instead of ten. For an employee who is not a foreigner this is refused in every
  // layout.
  SetFieldText(staff, kStaffFieldPersonalNumber, "800101123", staff.size());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));

  const NapFileResult result = Write(Request(2021, 2021));
  EXPECT_EQ(result.outcome, NapFileOutcome::kWritten);
  // The pair gives one line and the seven periods two. The count of the summary is per
  // employee-month, so it is 2.
  EXPECT_EQ(result.lines, 3);
  EXPECT_EQ(result.summary.count, 2);
  EXPECT_EQ(refused, (std::vector<std::pair<std::uint32_t, DeclarationRefusal>>{
                         {kPlain, DeclarationRefusal::kNoPersonalNumber},
                         {kForeigner, DeclarationRefusal::kNoInsuredKind}}));
}

TEST_F(DeclarationFileTest, WhichMonthsAreTaken) {
  MarkMay(2021);
  Declaration1Record corrected = WorkedMonth(1500);
  corrected.SetCorrectionCode(Declaration1Record::kCorrection);
  ASSERT_TRUE(WriteDeclarationMonth(kPlain, 5, 2021, corrected));
  Declaration1Record unmarked = WorkedMonth(1500);
  unmarked.SetFlags(0);
  // Without the flag the foreigner's month is not taken, which leaves four lines: one of kPlain,
  // one of the pair and two of the seven periods.
  ASSERT_TRUE(WriteDeclarationMonth(kForeigner, 5, 2021, unmarked));

  struct Case {
    const char* what;
    std::uint32_t employer;
    bool correctionsOnly, includeLeft, foreignerLeft;
    int lines;
  };
  // Employer 0 puts no limit on the employer, while 9 matches nobody on the list. The correction
  // stands on kPlain alone, hence one line when only corrections are wanted.
  for (const Case& c : {Case{"all marked months", 0, false, false, false, 4},
                        Case{"corrections only", 0, true, false, false, 1},
                        Case{"another employer", 9, false, false, false, 0},
                        Case{"a left employee is out", 0, false, false, true, 4},
                        Case{"unless asked for", 0, false, true, true, 4}}) {
    NapFileRequest request = Request(2021, 2021);
    request.employer = c.employer;
    request.correctionsOnly = c.correctionsOnly;
    request.includeLeft = c.includeLeft;
    std::vector<NapStaffEntry> staff = StaffList();
    staff[0].left = c.foreignerLeft;  // the corrected employee
    const NapFileResult result = WriteNapDeclarationFile(request, staff, nullptr);
    // The table holds the count before the left employee is taken off. In the fourth case 4 - 1 =
    // 3 lines remain, and with includeLeft all 4 do.
    EXPECT_EQ(result.lines, c.lines - (c.foreignerLeft && !c.includeLeft ? 1 : 0)) << c.what;
  }
}

TEST_F(DeclarationFileTest, LeftBeforeTheMonth) {
  struct Case {
    const char* what;
    const char* leaveDate;  // nullptr: no archive of the month
    bool paidInMonth;
    bool left;
  };
  // The 1st of the month is the border: a leave date on or before it counts as left, a later one
  // does not. A payment in the month keeps the employee in whatever the date, and a month without
  // an archived Staff record counts as left.
  for (const Case& c : {Case{"no Staff record of the month", nullptr, false, true},
                        Case{"still employed", "", false, false},
                        Case{"leaving within the month", "15.05.2021", false, false},
                        Case{"left on the 1st", "01.05.2021", false, true},
                        Case{"left before, but paid in the month", "30.04.2021", true, false},
                        Case{"left before", "30.04.2021", false, true}}) {
    // Each case starts without archives. Otherwise the files of the previous case would stand in
    // for those the first case must not find.
    std::filesystem::remove_all(dir / "Archives");
    if (c.leaveDate) {
      const std::filesystem::path staff = GetArchiveFilePath(kTableStaff, 5, 2021);
      std::filesystem::create_directories(staff.parent_path());
      RecordFileBuilder().Add(TestRecord(kPlain).Text(365, c.leaveDate)).WriteTo(staff);
      RecordFileBuilder()
          .Add(TestRecord(kPlain).Int(101, c.paidInMonth ? 1 : 2, 1))
          .WriteTo(GetArchiveFilePath(kTablePayrollData, 5, 2021));
    }
    EXPECT_EQ(IsLeftBeforeDeclarationMonth(kPlain, 5, 2021, 3, 2025), c.left) << c.what;
  }
  EXPECT_FALSE(IsLeftBeforeDeclarationMonth(kPlain, 3, 2025, 3, 2025));  // the live records
  // Nobody in the live Staff table has id 99, and a missing record counts as left here too.
  EXPECT_TRUE(IsLeftBeforeDeclarationMonth(99, 3, 2025, 3, 2025));
}

TEST_F(DeclarationFileTest, TheCurrentMonthIsBuilt) {
  // The stored record has only its flag, without kind, days or amounts. The full line below can
  // therefore come only from building the month anew.
  Declaration1Record marked;
  marked.SetFlags(Declaration1Record::kFlagForSending);
  ASSERT_TRUE(WriteDeclarationMonth(kPlain, 3, 2025, marked));
  NapFileRequest request = Request(2024, 2025);
  request.range = {1, 2024, 3, 2025};
  const NapFileResult result = Write(request);
  ASSERT_EQ(result.outcome, NapFileOutcome::kWritten);
  EXPECT_EQ(result.summary, (NapFileSummary{3, 2025, 3, 2025, 1}));
  const std::vector<std::string> lines = Lines(ReadAll(request.path));
  ASSERT_EQ(lines.size(), 1u);
  // Built from the live records: no payslip, so the working days of March
  // 2025 are days without contributions.
  const std::vector<std::string> fields = SplitFields(lines[0]);
  EXPECT_EQ(fields[0], "3");
  // March 2025 has 21 days from Monday to Friday, written as 21 days of 08 hours. The same 21
  // stands in field 22, and it is what keeps a line without income from being refused as empty.
  EXPECT_EQ(fields[18], "\"2108\"");
  EXPECT_EQ(fields[22], "21");
}

TEST_F(DeclarationFileTest, FromAYearlyArchive) {
  // MarkMay is not used, so the live declaration table has no marked month and the lines can come
  // only from the yearly archive.
  ArchiveStaff(5, 2016);
  RecordFileBuilder archive;
  for (std::uint32_t id : {kPlain, kForeigner, kFirstOfPair, kSecondOfPair, kSevenPeriods}) {
    const Declaration1Record r = WorkedMonth(id == kSecondOfPair ? 1000 : 1500);
    archive.Add(TestRecord(id).Raw(DeclarationTag(5, 2016),
                                   std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end())));
  }
  archive.WriteTo(dir / "NAP_2016.dat");
  TableDataContainer container;
  ASSERT_TRUE(container.Open(dir / "NAP_2016.dat"));
  NapFileRequest request = Request(2016, 2016);
  // The request holds only a pointer, so the container has to stay open until Write returns.
  request.archive = &container;
  const NapFileResult result = Write(request);
  EXPECT_EQ(result.outcome, NapFileOutcome::kWritten);
  EXPECT_EQ(result.lines, 5);
  EXPECT_EQ(result.summary.count, 4);
}

TEST(NapFileSummary, EightBytes) {
  const NapFileSummary summary{11, 2024, 2, 2025, 300};
  const auto bytes = PackNapFileSummary(summary);
  // Each end of the range is a month byte and a two-byte year, low byte first, followed by a
  // two-byte count: 2024 is 0x07E8, stored as E8 07, and 300 is 0x012C, stored as 2C 01.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{11, 0xE8, 0x07, 2, 0xE9, 0x07, 0x2C, 0x01}));
  EXPECT_EQ(UnpackNapFileSummary(bytes), summary);

  ScopedDataFolder dir;
  // A missing file reads as an empty summary, and so does the one below that is a byte too short.
  EXPECT_EQ(ReadNapFileSummary(), NapFileSummary{});
  ASSERT_TRUE(
      WriteWholeFile(dir / "NOIInfo.cfg", std::string_view("\x05\xE5\x07\x05\xE5\x07\x04")));
  EXPECT_EQ(ReadNapFileSummary(), NapFileSummary{});  // 7 bytes
  ASSERT_TRUE(WriteNapFileSummary(summary));
  EXPECT_EQ(std::filesystem::file_size(dir / "NOIInfo.cfg"), 8u);
  EXPECT_EQ(ReadNapFileSummary(), summary);
}

TEST(NapFileName, ByYear) {
  // The years stand on both sides of each change of name. Year 0, which FindMarkedDeclarationYear
  // gives when nothing is marked, falls under the oldest name.
  for (auto [year, name] : {std::pair{0, "EMPL2000.TXT"},
                            {2014, "EMPL2000.TXT"},
                            {2015, "EMPL2015.TXT"},
                            {2016, "EMPL2015.TXT"},
                            {2017, "EMPL2017.TXT"},
                            {2020, "EMPL2017.TXT"},
                            {2021, "EMPL2021.TXT"},
                            {2026, "EMPL2021.TXT"}})
    EXPECT_EQ(NapFileNameForYear(year), name) << year;
}

TEST(InsuredPeriods, FoundInTheCalendar) {
  struct Case {
    const char* what;
    std::vector<int> uninsured;  // calendar indexes with flag 0
    std::vector<std::pair<int, int>> periods;
  };
  // Index 0 is the day before the month and 1 to 30 are its days. In the results a start of 0
  // means insured from before the month and an end of 0 insured beyond it. A month insured
  // throughout gives no periods at all, the same as one not insured at all.
  const std::vector<Case> cases = {
      {"the whole month", {}, {}},
      {"not insured at all",
       [] {
         std::vector<int> all;
         for (int i = 0; i <= 31; ++i) all.push_back(i);
         return all;
       }(),
       {}},
      {"hired on the 10th", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{10, 0}}},
      {"leaving on the 20th", {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}, {{0, 19}}},
      {"an absence inside", {5}, {{0, 4}, {6, 0}}},
      {"insured only the day before",
       {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
       {{0, 0}}},
      {"seven periods",
       {3, 7, 11, 15, 19, 23},
       {{0, 2}, {4, 6}, {8, 10}, {12, 14}, {16, 18}, {20, 22}, {24, 0}}},
  };
  for (const Case& c : cases) {
    InsuredDays calendar{};
    // For a month of 30 days the 32 entries run from the day before it to the day after it.
    std::fill(calendar.begin(), calendar.begin() + 32, std::uint8_t{1});  // 30 days
    for (int i : c.uninsured) calendar[std::size_t(i)] = 0;
    std::array<int, 31> starts{}, ends{};
    const int count = FindInsuredPeriods(calendar, 30, starts, ends);
    ASSERT_EQ(count, int(c.periods.size())) << c.what;
    for (int i = 0; i < count; ++i)
      EXPECT_EQ((std::pair{starts[std::size_t(i)], ends[std::size_t(i)]}),
                c.periods[std::size_t(i)])
          << c.what << ", period " << i;
  }
}

TEST(SplitDeclaration, ThePartTakesItsShareAndTheRestStays) {
  Declaration1Record source = WorkedMonth(1500);
  source.bytes[decl::kDaysWithContributions] = 19;
  source.bytes[decl::kSickDays] = 2;
  source.bytes[decl::kEmployerPaidSickDays] = 4;
  WriteU16(&source.bytes[decl::kOvertimeHours], 10);
  Declaration1Record part;
  SplitDeclarationRecord(part, source, 14, 25);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&part.bytes[decl::kDaysCode]), 5), "01408");
  // Day counts are rounded to whole days for the part, and the source keeps the difference, 19 -
  // 11 = 8, so that no day is lost or counted twice.
  EXPECT_EQ(part.bytes[decl::kDaysWithContributions], 11);  // 14 x 19 / 25 = 10.64
  EXPECT_EQ(source.bytes[decl::kDaysWithContributions], 8);
  EXPECT_EQ(part.bytes[decl::kSickDays], 1);              // 1.12
  EXPECT_EQ(part.bytes[decl::kEmployerPaidSickDays], 2);  // 2.24, within 14
  EXPECT_EQ(source.bytes[decl::kEmployerPaidSickDays], 2);
  // The hours follow the rounded days and not the share of 168, which would be 94.08. The source
  // keeps 168 - 88 = 80.
  EXPECT_EQ(ReadU16(&part.bytes[decl::kWorkedHours]), 88);  // 11 days of 8 hours
  EXPECT_EQ(ReadU16(&source.bytes[decl::kWorkedHours]), 80);
  EXPECT_EQ(ReadU16(&part.bytes[decl::kOvertimeHours]), 6);  // 5.6
  EXPECT_EQ(ReadU16(&source.bytes[decl::kOvertimeHours]), 4);
  // Amounts are shared without rounding to days: 1500 x 14 / 25 = 840, and 660 stays in the
  // source.
  EXPECT_FLOAT_EQ(DeclarationAmount(part, decl::kInsurableIncome), 840);
  EXPECT_FLOAT_EQ(DeclarationAmount(source, decl::kInsurableIncome), 660);
  EXPECT_FLOAT_EQ(DeclarationAmount(part, decl::kMonthlyTax), 84);
  EXPECT_FLOAT_EQ(DeclarationAmount(part, decl::kStateInsuranceRateEmployer), 8.22f);  // rates stay

  // The day counts of the part never pass its days.
  Declaration1Record busy = WorkedMonth(100);
  busy.bytes[decl::kDaysWithContributions] = 10;
  busy.bytes[decl::kSickDays] = 10;
  busy.bytes[decl::kChildCareDays] = 10;
  // Half of each count is 5, which would make 15 days in a part of 10, so the counts have to be
  // cut down to fit.
  SplitDeclarationRecord(part, busy, 10, 20);
  EXPECT_EQ(part.bytes[decl::kDaysWithContributions] + part.bytes[decl::kSickDays] +
                part.bytes[decl::kChildCareDays],
            10);
}
