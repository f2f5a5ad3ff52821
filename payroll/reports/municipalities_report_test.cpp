#include "payroll/reports/municipalities_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "payroll/declarations/declaration_records.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/month_archives.h"
#include "payroll/reports/changeover_sample.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/settings.h"
#include "shared/values/dates.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

// The report is written in code page 1251 while plain literals here are UTF-8, so cells are
// converted before comparing.
std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// Empty pieces are kept, as is the text after the last separator: n separators give n + 1 parts.
// Counting cells and lines below depends on this.
std::vector<std::string> Split(const std::string& text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
       start = end + separator.size())
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

constexpr std::uint32_t kFirstPosition = 11, kSecondPosition = 22;

// Six employees of the sample company in August 2023 with the months
// 07.2022 to 07.2023 archived; 6 is the second record of 5.  In the staff
// archives employee 1 holds the first position up to 12.2022 and the second
// one from 01.2023, employee 2 none, the others the first.
class MunicipalitiesReportTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Thirteen closed months before 08.2023 are exactly 07.2022 to 07.2023, the report's period.
  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.employees = 6;
    options.month = 8;
    options.year = 2023;
    options.closedMonths = 13;
    return options;
  }
  static void Positions(const std::filesystem::path&) {
    // Runs through 12.2022 whatever the month, then up to 07.2023.
    for (int month = 7, year = 2022; year < 2023 || month <= 7; NextMonth(month, year)) {
      TableRegistryScope archive;
      // The archive name takes a two-digit year, such as S_07_22.dat. The scope object lives for
      // one pass, so each month registers its own file as the staff table.
      ASSERT_TRUE(
          RegisterTable(kTableStaff, StrPrintf("./Archives/S_%02d_%02d.dat", month, year - 2000)));
      for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
        RecordBuffer r{};
        const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
        ASSERT_TRUE(TableReadRecord(kTableStaff, id, r));
        // Employee 1 gets 22 just in the archives of 2023, which splits the employee into two
        // pairs.
        const std::uint32_t position = id == 2                   ? 0
                                       : id == 1 && year == 2023 ? kSecondPosition
                                                                 : kFirstPosition;
        SetFieldInt(r, kStaffFieldProfession, std::int32_t(position), 4, r.size());
        ASSERT_TRUE(TableWriteRecord(kTableStaff, r));
      }
    }
  }
  void SetUp() override { ASSERT_TRUE(sample.ok()); }

  // February 2023 of employee 1: 15 days declared of the month's 20, a
  // salary of 1000, six percent for ten years, a payslip without items.
  void FifteenDaysOfTwenty() {
    // Starts from the archived record so that fields not set here keep their sample values.
    RecordBuffer staff{}, salData{};
    ASSERT_TRUE(LoadArchivedEmployeeRecords(1, 2, 2023, staff, salData));
    SetFieldText(staff, kStaffFieldSalary, "1000", staff.size());
    SetFieldText(staff, kStaffFieldSpecialityService, FormatYearsMonthsDays(10, 0, 0),
                 staff.size());
    // 0.6 for each of ten years makes the 6 percent.
    SetFieldText(staff, kStaffFieldSeniorityPercent, "0.6", staff.size());
    SetFieldText(staff, kStaffFieldSeniorityMinYears, "", staff.size());
    // Staff and payslip are stored as corrections, so the report has to prefer them to the plain
    // archives for the expected figures to appear.
    ASSERT_TRUE(WriteCorrectedStaff(2, 2023, staff));
    // Without items the accrual columns stay blank and the total is salary plus bonus alone.
    PackedPayroll empty;
    empty.employeeId = 1;
    ASSERT_TRUE(WriteCorrectedPayroll(1, 2, 2023, empty));
    Declaration1Record declaration;
    (void)GetDeclarationRecord(1, 2, 2023, declaration);  // stored or default
    declaration.bytes[decl::kDaysWithContributions] = 15;
    ASSERT_TRUE(WriteDeclarationMonth(1, 2, 2023, declaration));
    // The expected 750.00 rests on this divisor, so a changed calendar fails here rather than in
    // the sums.
    ASSERT_EQ(WorkingDaysInMonth(2, 2023), 20);
  }

  // Declared in the order of need: the scoped object takes a reference to the presenter, so it
  // must come after it and be destroyed before it.
  SampleFolder sample{Options(), Positions};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

}  // namespace

// 1000 * 15 / 20 = 750.00, 6 percent of that is 45.00, together 795.00. The other calls expect a
// bare group of 14 TABs.
TEST_F(MunicipalitiesReportTest, FifteenWorkedDaysOfTwentyWithSeniority) {
  FifteenDaysOfTwenty();
  EXPECT_EQ(MunicipalityMonthGroup({1, kFirstPosition}, 2, 2023),
            std::string(14, '\t'));  // of the second position then
  EXPECT_EQ(MunicipalityMonthGroup({1, kSecondPosition}, 2, 2023),
            "\t\t750.00\t45.00\t\t\t\t\t\t795.00\t\t\t\t\t");
  // In December 2022 the employee still held the first position.
  EXPECT_EQ(MunicipalityMonthGroup({1, kSecondPosition}, 12, 2022), std::string(14, '\t'));
  // August 2023 is the open month and has no archive.
  EXPECT_EQ(MunicipalityMonthGroup({1, kSecondPosition}, 8, 2023), std::string(14, '\t'));

  // A month marked all off shares nothing out: empty cells, never "nan".
  MarkMonthAllOff(2, 2023);
  // The 15 declared days are still there, so this reaches the share with a divisor of zero.
  const std::string group = MunicipalityMonthGroup({1, kSecondPosition}, 2, 2023);
  EXPECT_EQ(group, std::string(14, '\t'));
}

// Employee 1 appears under both positions, and employee 2 comes last despite the lowest position
// value.
TEST_F(MunicipalitiesReportTest, PairsByPositionWithPositionZeroLast) {
  const std::vector<MunicipalityPair> expected = {{1, kFirstPosition},
                                                  {3, kFirstPosition},
                                                  {4, kFirstPosition},
                                                  {5, kFirstPosition},
                                                  {6, kFirstPosition},
                                                  {1, kSecondPosition},
                                                  {2, 0}};
  const std::vector<MunicipalityPair> pairs = CollectMunicipalityPairs();
  // Stops the test on a different size, since the loop indexes both vectors.
  ASSERT_EQ(pairs.size(), expected.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].staffId, expected[i].staffId) << i;
    EXPECT_EQ(pairs[i].position, expected[i].position) << i;
  }
}

TEST_F(MunicipalitiesReportTest, TheFileHasItsHeadersAndALinePerPair) {
  const std::filesystem::path path = sample.path() / "Report.txt";
  ASSERT_TRUE(WriteMunicipalitiesReport(path));
  const std::vector<std::string> lines = Split(ReadFileText(path), "\r\n");
  // Two title lines, seven pairs and the empty piece after the final line end.
  ASSERT_EQ(lines.size(), 2 + 7 + 1u);
  EXPECT_EQ(lines.back(), "");
  const std::vector<std::string> head = Split(lines[0], "\t");
  // 6 + 13 * 14 = 188 cells, the same for titles and data.
  ASSERT_EQ(head.size(), 6 + 13 * 14u);
  EXPECT_EQ(Utf8(head[5]), "Дейности");
  EXPECT_EQ(head[7], "07.2022");
  // The last of 13 groups starts 12 * 14 = 168 cells after the first.
  EXPECT_EQ(head[7 + 12 * 14], "07.2023");
  const std::vector<std::string> numbers = Split(lines[1], "\t");
  ASSERT_EQ(numbers.size(), 6 + 13 * 14u);
  EXPECT_EQ(numbers[6], "0");
  EXPECT_EQ(numbers[7], "1");
  EXPECT_EQ(numbers[19], "10");
  // Leaves out the empty last piece.
  for (std::size_t n = 2; n < lines.size() - 1; ++n) {
    const std::vector<std::string> cells = Split(lines[n], "\t");
    ASSERT_EQ(cells.size(), 6 + 13 * 14u) << n;
    EXPECT_EQ(cells[0], std::to_string(n - 1));
    EXPECT_EQ(Utf8(cells[3]), "трудово");
    EXPECT_EQ(Utf8(cells[4]), "Образование");
  }
  // The second record carries its mark; employee 1's two lines share out
  // the months.
  EXPECT_TRUE(Utf8(Split(lines[6], "\t")[1]).ends_with(" (2 зап.)"));
  EXPECT_FALSE(Utf8(Split(lines[5], "\t")[1]).ends_with(" (2 зап.)"));
  const std::vector<std::string> first = Split(lines[2], "\t"), second = Split(lines[7], "\t");
  const auto salary = [](const std::vector<std::string>& cells, int month) {
    // Months count from 0 at 07.2022, so 01.2023 is month 6 and its salary cell is 6 + 84 + 1 =
    // 91.
    return cells[std::size_t(6 + month * 14 + 1)];
  };
  EXPECT_NE(salary(first, 0), "");  // 07.2022
  EXPECT_EQ(salary(first, 6), "");  // 01.2023
  EXPECT_EQ(salary(second, 0), "");
  EXPECT_NE(salary(second, 6), "");

  // A file that cannot be written is said, and nothing is started.
  std::filesystem::create_directories(sample.path() / "Export" / "Report.txt");
  // A directory standing at the file's path makes the write fail.
  RunMunicipalitiesReport(nullptr);
  // The single message also shows that the success text was not given.
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(
                                          sample.path() / "Export" / "Report.txt", EISDIR)});
}

// The command: the file in "Export", said, and opened in the spreadsheet
// program beside the configured word processor.
TEST_F(MunicipalitiesReportTest, TheCommandOpensTheFileInTheSpreadsheetProgram) {
  StartedPrograms programs{sample.path()};
  programs.WriteRecorder(sample.path() / "Excel");
  // The spreadsheet program is looked for beside this path, so the recorder lies in the same
  // folder.
  CurrentSalariesConfig().wordPath.assign((sample.path() / "Word").string());
  RunMunicipalitiesReport(nullptr);
  const std::filesystem::path path = sample.path() / "Export" / "Report.txt";
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Създаден е файл\r\n"_cp) + path.string()});
  // The recorder notes its argument, which must be the full path of the report.
  EXPECT_EQ(programs.StartedWith(), path.string() + "\n");
  EXPECT_NE(ReadFileText(path).find("07.2022"), std::string::npos);
  // The configuration is global; the reset keeps the changed path from later tests.
  SetDefaultSalariesConfig();
}
