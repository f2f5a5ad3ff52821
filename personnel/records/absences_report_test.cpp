/*
 * Checks the absences report in two ways: on a small staff laid out by hand in March 2025, and
 * from the main window on a sample company. The first group adds employees, calls Open, stores the
 * absences a test needs and then builds the form, whose grid, month lists and print job are read
 * back. The second group goes through menu commands and the modal forms they open, so the answer
 * to a form is handed over before its command is chosen.
 */
#include "personnel/records/absences_report.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "payroll/engine/month_archives.h"
#include "personnel/records/holiday_days.h"
#include "personnel/records/holiday_report.h"
#include "personnel/records/leave_screen_fixture.h"
#include "personnel/records/staff_window_fixture.h"
#include "programs/tolvex/tolvex_layout.h"
#include "shared/docs/print_job.h"
#include "shared/records/staff_index.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/pdf_words.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/started_programs.h"

namespace {

using personnel::TFAbsencesReport;

constexpr int kPlain = 12070;
constexpr int kPaid = 12000;
constexpr int kUnused = 12080;

class AbsencesReportTest : public LeaveScreenTest {
 protected:
  AbsencesReportTest() {
    // The order matters: the names below are given by position, and the tests expect the columns
    // 4, 5 and 6 in this order.
    kinds = {LeaveKind(kPaid, {}, "20", true, true), LeaveKind(kPlain), LeaveKind(kUnused)};
    kinds[0].Text(kKindFieldShortName, "Платен"_cp);
    kinds[1].Text(kKindFieldShortName, "Неплатен"_cp);
    kinds[2].Text(kKindFieldShortName, "Друг"_cp);
    // Not a kind of the balances: no column.
    kinds.push_back(TestRecord(12090).Text(kKindFieldClass, "2"));
    // The working days of March 2025 run from Monday the 3rd to Monday the 31st: four weeks of 5
    // and one more, 21 in all, the 3rd counted as one. The worked days expected below start from
    // it.
    SetMonth(3, 2025);
  }
  // An employee with the number and, when given, a leaving date.
  TestRecord& Employee(std::uint32_t id, const char* number, std::string_view hired = {},
                       std::string_view left = {}) {
    // The new record goes to the end of staff, so back() is the one just added. The reference
    // returned lets a test mark it Deleted in the same statement.
    AddEmployee(id, hired);
    staff.back().Text(kStaffFieldNumber, number);
    if (!left.empty()) staff.back().Text(kStaffFieldLeaveDate, left);
    return staff.back();
  }
  // The row of the employee's number; -1 when not shown.
  static int RowOf(const TFAbsencesReport& form, const char* number) {
    // Row 0 holds the titles. The totals row has an empty number, so the search does not stop on
    // it.
    for (int row = 1; row < form.Grid()->RowCount(); ++row)
      if (form.Grid()->Cell(1, row) == number) return row;
    return -1;
  }
  // The cells from column 3 on: the worked days, then one cell for each kind, hidden kinds too.
  static std::vector<std::string> Row(const TFAbsencesReport& form, int row) {
    std::vector<std::string> cells;
    for (int col = 3; col < form.Grid()->ColCount(); ++col)
      cells.push_back(form.Grid()->Cell(col, row));
    return cells;
  }
};

TEST_F(AbsencesReportTest, WorkedAndAbsenceDaysOfMarch) {
  Employee(1, "01", "10.03.2025");                // 16 working days from the 10th
  Employee(2, "02", "01.01.2020", "01.03.2025");  // left on the 1st: no day
  Employee(3, "03", "01.01.2020", "15.03.2025");  // up to the 14th: 10 days
  Employee(4, "04", "01.01.2020");
  Employee(5, "05", "01.01.2020", "15.03.2025").Deleted();  // out of the list, shown
  Employee(6, "06", "01.01.2020", "20.02.2025").Deleted();  // left before March
  Employee(7, "07", "01.01.2020").Deleted();                // no leaving date
  Open();
  // Two overlapping absences: the common days count for the first one.
  SetAbsences(4, {Absence(kPlain, {3, 3, 2025}, {7, 3, 2025}),
                  Absence(kPaid, {5, 3, 2025}, {11, 3, 2025}, 0, 2)});
  TFAbsencesReport form(nullptr);
  form.show();
  StringGrid* grid = form.Grid();
  // Columns 0 to 3 and the three kinds make 7. A kind without days keeps its column and is only
  // hidden by the width -1.
  ASSERT_EQ(grid->ColCount(), 7);
  EXPECT_EQ(grid->Cell(3, 0), "Отработени дни"_cp.view());
  // The kinds of the balances in table order.
  EXPECT_EQ(grid->Cell(4, 0), "Платен"_cp.view());
  EXPECT_EQ(grid->Object(5, 0), kPlain);
  EXPECT_EQ(grid->Object(6, 0), kUnused);
  EXPECT_EQ(grid->ColWidth(6), -1);  // nobody used it
  struct Case {
    const char* number;
    std::vector<std::string> cells;  // worked, then the kinds
  };
  // 04 has 21 working days less 7: the first absence takes its 5 days, 3 to 7 March, and the
  // second, 5 to 11 March, is left with the 10th and the 11th. An empty list of cells means no row
  // at all, unlike 02, whose row is there with empty cells.
  for (const Case& c : {Case{"01", {"16", "", "", ""}}, Case{"02", {"", "", "", ""}},
                        Case{"03", {"10", "", "", ""}}, Case{"04", {"14", "2", "5", ""}},
                        Case{"05", {"10", "", "", ""}}, Case{"06", {}}, Case{"07", {}}}) {
    SCOPED_TRACE(c.number);
    const int row = RowOf(form, c.number);
    if (c.cells.empty()) {
      EXPECT_EQ(row, -1);
      continue;
    }
    ASSERT_GT(row, 0);
    EXPECT_EQ(Row(form, row), c.cells);
  }
  // A deleted employee who is still shown is told apart by the mark after the name.
  const int five = RowOf(form, "05");
  EXPECT_NE(grid->Cell(2, five).find(" (нап.)"_cp.view()), std::string::npos);
  const int totals = grid->RowCount() - 1;
  EXPECT_EQ(grid->Cell(2, totals), "Всичко"_cp.view());
  // 16 + 10 + 14 + 10 = 50 worked days. The kind nobody used has an empty total, not a 0.
  EXPECT_EQ(Row(form, totals), (std::vector<std::string>{"50", "2", "5", ""}));

  // Sorting by the worked days keeps the totals last; a second click
  // reverses.
  grid->SetRow(RowOf(form, "04"));
  form.SortByColumn(3);
  // Upwards the rows are 10, 10, 14, 16 and the empty one, so 04 with its 14 moves to row 3.
  EXPECT_EQ(grid->Cell(3, 1), "10");
  EXPECT_EQ(grid->Cell(3, totals - 1), "");  // the empty row sorts last
  EXPECT_EQ(grid->Cell(2, totals), "Всичко"_cp.view());
  EXPECT_EQ(grid->Row(), RowOf(form, "04"));  // the same employee stays selected
  EXPECT_EQ(grid->Row(), 3);
  form.SortByColumn(3);
  // Downwards they are 16, 14, 10, 10: 01 leads and 04 is on row 2. The empty row is last in both
  // directions, so it is not sorted as a zero.
  EXPECT_EQ(grid->Cell(1, 1), "01");
  EXPECT_EQ(grid->Cell(3, totals - 1), "");
  EXPECT_EQ(grid->Row(), 2);
}

TEST_F(AbsencesReportTest, ASingleEmployeeHasNoTotalsRow) {
  Employee(1, "01", "01.01.2020");
  Open();
  TFAbsencesReport form(nullptr);
  form.show();
  // The titles and the employee; a totals row would make it 3.
  ASSERT_EQ(form.Grid()->RowCount(), 2);
  EXPECT_EQ(form.Grid()->Cell(3, 1), "21");
}

TEST_F(AbsencesReportTest, TheMonthListsStartAtTheFirstStaffArchive) {
  Employee(1, "01", "01.01.2020");
  Open();
  {
    // Without any archive: the current month alone.
    TFAbsencesReport form(nullptr);
    // The form is not shown in this test: the constructor fills the month lists by itself.
    ASSERT_EQ(form.FromMonths()->count(), 1);
    EXPECT_EQ(ControlText(form.FromMonths()), "Март 2025"_cp.view());
    // The object of March 2025 is 25 * 256 + 3 = 6403.
    EXPECT_EQ(ComboSelectedObject(form.ToMonths()), personnel::ReportMonthObject(3, 2025));
  }
  std::filesystem::create_directories(dir / "Archives");
  RecordFileBuilder archive;
  archive.Add(TestRecord(1).Text(kStaffFieldHireDate, "05.01.2025"));
  archive.WriteTo(GetArchiveFilePath(kTableStaff, 1, 2025));
  TFAbsencesReport form(nullptr);
  // The archive of January opens the lists from there: January, February and March, though
  // February has none. The end of the range starts at the current month, index 2.
  ASSERT_EQ(form.FromMonths()->count(), 3);
  EXPECT_EQ(form.FromMonths()->itemText(0), FromCp1251("Януари 2025"_cp.view()));
  EXPECT_EQ(form.ToMonths()->currentIndex(), 2);
}

TEST_F(AbsencesReportTest, EmploymentDatesOfPastMonthsComeFromTheArchives) {
  Employee(1, "01", "10.03.2025", "2025-04-01");
  Open();
  std::filesystem::create_directories(dir / "Archives");
  const auto write = [](const std::filesystem::path& path, std::string_view hired) {
    RecordFileBuilder archive;
    archive.Add(TestRecord(1).Text(kStaffFieldHireDate, hired));
    archive.WriteTo(path);
  };
  // February gets both files with different dates, so that the result tells which one was read:
  // the 7th comes from the corrected archive, the 6th would come from the plain one.
  write(GetArchiveFilePath(kTableStaff, 1, 2025), "05.01.2025");
  write(GetArchiveFilePath(kTableStaff, 2, 2025), "06.01.2025");
  write(GetCorrectedStaffPath(2, 2025), "07.01.2025");
  struct Case {
    int month;
    CalendarDate hire;
  };
  // January has the plain archive alone. March is the current month and April a later one, so both
  // read the current table, as does December 2024, which is past but has neither file.
  for (const Case& c : {Case{1, {5, 1, 2025}}, Case{2, {7, 1, 2025}}, Case{3, {10, 3, 2025}},
                        Case{4, {10, 3, 2025}}, Case{12, {10, 3, 2024}}}) {
    SCOPED_TRACE(c.month);
    const int year = c.month == 12 ? 2024 : 2025;
    CalendarDate hire, leave;
    personnel::GetEmploymentDates(1, c.month, year, hire, leave);
    EXPECT_EQ(hire, (c.month == 12 ? CalendarDate{10, 3, 2025} : c.hire));
    // A date not of the form dd.mm.yyyy is none.
    EXPECT_EQ(leave, CalendarDate{});
  }
}

TEST_F(AbsencesReportTest, ThePrintedJobFollowsTheShownColumns) {
  Employee(1, "01", "01.01.2020");
  Employee(2, "02", "01.01.2020");
  Open();
  // Monday and Tuesday off leave 02 with 19 worked days; with the 21 of 01 the totals are 40 and
  // 2.
  SetAbsences(2, {Absence(kPlain, {3, 3, 2025}, {4, 3, 2025})});
  StartedPrograms started(dir.path());
  // The recorder takes the place of the print program and has to be there before the click; it
  // keeps the argument it was started with.
  started.WriteRecorder(PrintProgramPath());
  TFAbsencesReport form(nullptr);
  form.show();
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(started.StartedWith(), (dir / "Report.stf").string() + "\n");
  const PrintJobReadResult read = ReadPrintJob(dir / "Report.stf");
  // A failed read ends the test here, before the empty result is dereferenced.
  ASSERT_TRUE(read.job) << read.error;
  const PrintJob& job = *read.job;
  EXPECT_EQ(job.header, " Справка за отработени дни и отсъствия"_cp.view());
  // Only shown columns reach the job: column 0 and the kinds without days are missing. The types
  // and the cells of a row follow the same four places.
  EXPECT_EQ(job.titles,
            (std::vector<std::string>{"Номер"_cp.c_str(), "Име"_cp.c_str(),
                                      "Отработени дни"_cp.c_str(), "Неплатен"_cp.c_str()}));
  EXPECT_EQ(job.numberColumns, (std::vector<bool>{false, false, true, true}));
  ASSERT_EQ(job.rows.size(), 3u);
  EXPECT_EQ(job.rows[2], (std::vector<std::string>{"", "Всичко"_cp.c_str(), "40", "2"}));
  const std::string text = ReadFileText(dir / "Report.stf");
  // The types are checked in the raw text as well, independently of ReadPrintJob: tabs between the
  // columns and CR LF at the line ends.
  EXPECT_NE(text.find("Types:\r\nText\tText\tNumber\tNumber\r\nData:\r\n"), std::string::npos);

  // On the page: the shown columns, the hidden kinds left out.
  ASSERT_TRUE(PrintJobToPdf(job, dir / "report.pdf"));
  const std::vector<PdfPage> pages = ReadPdfPages(dir / "report.pdf");
  ASSERT_EQ(pages.size(), 1u);
  std::string words;
  for (const PdfWord& w : pages[0].words) words += w.text + " ";
  EXPECT_NE(words.find("Неплатен"), std::string::npos);
  // The search minds the case: Неплатен contains the word with a small letter only, so it does not
  // match here.
  EXPECT_EQ(words.find("Платен"), std::string::npos);
  // The totals row on one line, its numbers right-aligned under the rows'.
  const auto word = [&pages](const char* text, int nth = 0) {
    // nth goes down only on a word with the same text, because && skips its second test otherwise.
    // With nth 1 the second match is returned.
    for (const PdfWord& w : pages[0].words)
      if (w.text == text && nth-- == 0) return w;
    ADD_FAILURE() << text;
    return PdfWord{};
  };
  // The first 2 belongs to the row of employee 02, the second to the totals.
  const PdfWord total = word("Всичко"), forty = word("40"), two = word("2", 1);
  EXPECT_NEAR(forty.yMin, total.yMin, 1.0);
  EXPECT_NEAR(two.yMin, total.yMin, 1.0);
  EXPECT_NEAR(forty.xMax, word("21").xMax, 1.0);
  EXPECT_NEAR(two.xMax, word("2").xMax, 1.0);
  EXPECT_EQ(words.find("Друг"), std::string::npos);
}

}  // namespace

// ---- from the main window, as the user reaches it -------------------------------------

namespace {

class LeaveCommandsTest : public StaffWindowTest {
 protected:
  // The company's leave computation as in its month, March 2025.
  LeaveCommandsTest() {
    SetLeaveClockYear([] { return 2025; });
  }
  // An empty function takes the fixed year away again. The destructor runs after a failed
  // assertion too, so the next test does not inherit 2025.
  ~LeaveCommandsTest() override { SetLeaveClockYear({}); }
};

TEST_F(LeaveCommandsTest, TheSampleCompanysAbsencesReportAndLeaveLines) {
  StartSampleCompany(6);
  Select("Персонал"_cp);
  LockStaffIndex();
  // 10 to 12 March 2025 is Monday to Wednesday: the 3 days looked for in both the report and the
  // leave lines.
  ASSERT_TRUE(
      LayOutAbsences(1, std::vector<AbsenceItem>{Absence(kPaid, {10, 3, 2025}, {12, 3, 2025})}));
  UnlockStaffIndex();
  StartedPrograms started(dir.path());
  started.WriteRecorder(PrintProgramPath());
  // The form opens and closes within Choose, so the lambda is set before it and presses BtnClose
  // itself.
  presenter.AnswerForm([](QDialog& dialog) {
    auto& form = dynamic_cast<TFAbsencesReport&>(dialog);
    EXPECT_EQ(ControlText(form.FromMonths()), "Март 2025"_cp.view());
    const StringGrid& grid = *form.Grid();
    ASSERT_EQ(grid.RowCount(), 8);  // six employees and the totals
    // The column is found by the kind kept as the object of its title, since its place depends on
    // the kinds of the sample company.
    int paidColumn = -1;
    for (int col = 4; col < grid.ColCount(); ++col)
      if (grid.Object(col, 0) == kPaid) paidColumn = col;
    ASSERT_GT(paidColumn, 0);
    for (int row = 1; row <= 6; ++row) EXPECT_FALSE(grid.Cell(3, row).empty()) << row;
    // Object(0, row) is the employee's record number, so the row is found whatever the order of
    // the list.
    for (int row = 1; row <= 6; ++row)
      if (grid.Object(0, row) == 1) {
        EXPECT_EQ(grid.Cell(paidColumn, row), "3");
      }
    ClickControl(&form, "BtnPrint");
    ClickControl(&form, "BtnClose");
  });
  Choose("NAbsReport");
  EXPECT_EQ(started.StartedWith(), (dir / "Report.stf").string() + "\n");

  SelectRow(1);
  EXPECT_EQ(window_->Action("NHolidayDays")->shortcut(), QKeySequence(Qt::Key_F9));
  presenter.AnswerForm([](QDialog& dialog) {
    auto& form = dynamic_cast<personnel::TFHolidayDays&>(dialog);
    EXPECT_EQ(form.Employee(), 1u);
    // Stays false when there is no line of the kind for 2025, so a missing line fails the check
    // like a wrong number.
    bool used = false;
    for (const LeaveBalance& line : form.Lines())
      if (line.kind == kPaid && line.year == 2025) used = line.used == 3;
    EXPECT_TRUE(used);
    ClickControl(&form, "BtnClose");
  });
  Choose("NHolidayDays");

  presenter.AnswerForm([](QDialog& dialog) {
    auto& form = dynamic_cast<personnel::TFStaffHolidays&>(dialog);
    // The employees of the staff filter and the totals.
    const int totals = form.Grid()->RowCount() - 1;
    // Row 0 holds the titles, so a last row of 2 or more means at least one employee above the
    // totals.
    EXPECT_GE(totals, 2);
    EXPECT_EQ(form.YearShown(), 2025);
    EXPECT_FALSE(form.Grid()->Cell(5, totals).empty());  // the days left of the company
    ClickControl(&form, "BtnClose");
  });
  Choose("NStaffHolidays");
  EXPECT_TRUE(presenter.MessageTexts().empty()) << JoinedMessages(presenter);
}

}  // namespace
