/*
 * Checks the leave report of one employee and the leave summary of the staff against a small data
 * folder with two employees and three leave kinds. Each test first calls SetUpFolder, then stores
 * due days, rests or absences, and only then computes values or opens a form, because the forms
 * read what is stored at that point. Placeholders are tested directly through Fill, whole
 * documents through Template and Document. Recorder programs stand in for the word processor and
 * the print program, so a test can read which file was handed to them.
 */
#include "personnel/records/holiday_report.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "personnel/records/leave_screen_fixture.h"
#include "personnel/records/staff_settings.h"
#include "shared/docs/print_job.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/started_programs.h"

namespace {

using personnel::FillHolidayTemplate;
using personnel::HolidayReportValues;
using personnel::TFSetupHolidayReport;
using personnel::TFStaffHolidays;

// The record ids also fix the document names: 6 gives HR0000000006.rtf.
constexpr std::uint32_t kAnna = 4;
constexpr std::uint32_t kBoris = 6;
// The digit is the one that picks the kind in a placeholder: Д1 and ОД1 read kPaid, Д3 and ОД3
// read kExtra.
constexpr int kPaid = 12000;   // digit 1
constexpr int kExtra = 12005;  // digit 3
constexpr int kPlain = 12070;

class HolidayReportTest : public LeaveScreenTest {
 protected:
  // Only kPaid and kExtra get the two true flags; kPlain goes without them, so that a test can
  // show its absences staying out of the report. The clock is fixed at 2025, which keeps the
  // expected years independent of the day of the run.
  HolidayReportTest() {
    kinds = {LeaveKind(kPaid, {}, {}, true, true).Text(kKindFieldFullName, "Платен отпуск"_cp),
             LeaveKind(kExtra, {}, {}, true, true).Text(kKindFieldFullName, "Допълнителен"_cp),
             LeaveKind(kPlain)};
    AddEmployee(kAnna, "01.01.2011");
    AddEmployee(kBoris, "01.01.2011");
    SetLeaveClockYear([] { return 2025; });
    SetMonth(6, 2025);
  }
  // Has to run before Template, which writes into the Blanks folder made here. The recorder's path
  // replaces the word processor's in the settings, so opening a document only records its path.
  void SetUpFolder() {
    Open();
    std::filesystem::create_directories(dir / "Blanks");
    writer = dir / "writer";
    programs.WriteRecorder(writer);
    CurrentStaffSettings().wordPath.assign(writer.string());
  }
  // A template of the placeholders, one cell each between '|'.
  void Template(std::string_view name, const std::vector<std::string>& fields) {
    // The '|' stands outside the angle brackets and survives the filling, so an empty field still
    // shows in the document as two separators in a row.
    std::string body;
    for (const std::string& f : fields) body += "<" + cp1251::FromUtf8(f) + ">|";
    WriteFileText(dir / "Blanks" / name,
                  "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 " + body + "\\par }");
  }
  std::string Document(std::uint32_t employee) const {
    return cp1251::ToUtf8(
        ReadRtfText(ReadFileText(dir / "Docs" / personnel::HolidayReportDocumentName(employee)))
            .value_or("<none>"));
  }
  // Index 0 is passed, so the placeholders of an absence row show the first absence of the year.
  static std::string Fill(const char* placeholderUtf8, const HolidayReportValues& values) {
    return cp1251::ToUtf8(FillHolidayTemplate(cp1251::FromUtf8(placeholderUtf8), values, 0));
  }

  // dir belongs to a base class, so it already exists when this member is initialized.
  StartedPrograms programs{dir.path()};
  std::filesystem::path writer;
};

// Of 20 due days the absence from 3 to 7 March uses 5, so ОД1 is 15. One day reads "1 ден" and
// other numbers "дни", and the small letter д works like the capital. A digit without a kind, a
// letter, no digit or two digits all give an empty text.
TEST_F(HolidayReportTest, ThePlaceholdersOfAYear) {
  SetUpFolder();
  UpdateStaffDueDays({kAnna, kPaid, 2025, 20, 0, 0, 0});
  UpdateStaffDueDays({kAnna, kExtra, 2025, 1, 0, 0, 0});
  SetAbsences(kAnna, {Absence(kPaid, {3, 3, 2025}, {7, 3, 2025})});
  const HolidayReportValues values = personnel::ComputeHolidayReportValues(kAnna, 2025);
  struct Case {
    const char* placeholder;
    const char* text;
  };
  for (const Case& c :
       {Case{"ГОД", "2025"}, Case{"Д1", "20 дни"}, Case{"д3", "1 ден"}, Case{"Д2", ""},
        Case{"Д5", ""}, Case{"ДА", ""}, Case{"Д", ""}, Case{"Д10", ""}, Case{"ОД1", "15 дни"},
        Case{"од3", "1 ден"}, Case{"ОД5", ""}, Case{"МИН_ГОД", "за 2024 г."}, Case{"ПМГ", "2023"},
        Case{"No", "1"}, Case{"ОТПУСК", "Платен отпуск"}, Case{"ОТ_ДАТА", "03.03.2025"},
        Case{"ДО_ДАТА", "07.03.2025"}, Case{"РД", "5"}}) {
    SCOPED_TRACE(c.placeholder);
    EXPECT_EQ(Fill(c.placeholder, values), c.text);
  }
}

// The rest of 5 is the one of 2010 and the 7 that of 2009. For 2011 the 5 appears under ОДПМГ,
// while the placeholders of the last year stay empty.
TEST_F(HolidayReportTest, TheYear2011ShowsThe2010Rest) {
  SetUpFolder();
  UpdateOldYearsRest({kAnna, kPaid, 2011, 0, 0, 5, 7});
  const HolidayReportValues values = personnel::ComputeHolidayReportValues(kAnna, 2011);
  for (const char* empty : {"МИН_ГОД", "ОДМГ", "ПМГ"}) EXPECT_EQ(Fill(empty, values), "") << empty;
  EXPECT_EQ(Fill("ОДПМГ", values), "5 дни");
  EXPECT_EQ(Fill("Д2009", values), "7 дни");
}

// Of five absences three become rows: the kPlain one and the one of 2024 drop out, and the numbers
// still run 1, 2, 3 without a gap. The template has four rows, so the fourth ends as five empty
// cells.
TEST_F(HolidayReportTest, TheAbsenceRowsOfTheTemplateAreFilledInTurn) {
  SetUpFolder();
  SetAbsences(kAnna, {Absence(kPaid, {3, 3, 2025}, {4, 3, 2025}),
                      Absence(kPlain, {5, 3, 2025}, {5, 3, 2025}),
                      Absence(kExtra, {10, 3, 2025}, {10, 3, 2025}),
                      Absence(kPaid, {2, 6, 2025}, {6, 6, 2025}, 0, 1),
                      Absence(kPaid, {5, 1, 2024}, {5, 1, 2024})});
  std::vector<std::string> fields = {"ГОД"};
  for (int n = 0; n < 4; ++n)
    for (const char* f : {"No", "ОТПУСК", "ОТ_ДАТА", "ДО_ДАТА", "РД"}) fields.push_back(f);
  Template("HolidayReport.rtf", fields);
  ASSERT_EQ(personnel::MakeHolidayReport("HolidayReport.rtf", kAnna, 2025),
            personnel::HolidayReportResult::Made);
  const std::string expected =
      "2025|1|Платен отпуск|03.03.2025|04.03.2025|2|2|Допълнителен|10.03.2025|10.03.2025|1|"
      "3|Платен отпуск|02.06.2025|06.06.2025|5||||||";
  EXPECT_EQ(Document(kAnna).substr(0, expected.size()), expected);
}

TEST_F(HolidayReportTest, TheDialogMakesTheChosenReportAndStaysOpen) {
  SetUpFolder();
  Template("HolidayRest.rtf", {"ГОД", "Д1"});
  TFSetupHolidayReport form(nullptr, kBoris);
  form.show();
  EXPECT_EQ(ControlTextOf(&form, "CBYear"), "2025");
  EXPECT_EQ(FindControl<QComboBox>(&form, "CBYear")->itemText(0), "2011");
  // The detailed report's template is missing: said, and nothing made.
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{MissingTemplateMessage(dir / "Blanks" / "HolidayReport.rtf")});
  // Cleared so that the message about the missing template does not linger into the second
  // attempt.
  presenter.Clear();
  EXPECT_FALSE(std::filesystem::exists(dir / "Docs" / "HR0000000006.rtf"));
  auto* type = FindControl<QComboBox>(&form, "CBReportType");
  type->setCurrentIndex(1);
  FindControl<QComboBox>(&form, "CBYear")->setCurrentIndex(0);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(programs.StartedWith(), (dir / "Docs" / "HR0000000006.rtf").string() + "\n");
  // Year 2011 was chosen and Boris has no due days, so Д1 is empty between its separators.
  EXPECT_EQ(Document(kBoris).substr(0, 6), "2011||");
  EXPECT_TRUE(form.isVisible());
}

// The form opens on 2025, so each case is a change of year and BtnCreate really rebuilds the grid.
// 2011 has one column fewer, since its last year is already 2010.
TEST_F(HolidayReportTest, TheSummaryTitlesFollowTheYear) {
  SetUpFolder();
  struct Case {
    int year;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases = {
      {2011, {"Пол.|2011", "Изп.|2011", "Ост.|2011", "Ост.|2010", "Ост.|2009", "Ост.|общо"}},
      {2012,
       {"Пол.|2012", "Изп.|2012", "Ост.|2012", "Ост.|2011", "Ост.|2010", "Ост.|2009", "Ост.|общо"}},
      {2013,
       {"Пол.|2013", "Изп.|2013", "Ост.|2013", "Ост.|2012", "Ост.|2011", "Ост.|2009", "Ост.|общо"}},
  };
  TFStaffHolidays form(nullptr);
  EXPECT_EQ(form.YearShown(), 2025);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    form.Years()->setCurrentIndex(FindItemObject(form.Years(), c.year));
    ClickControl(&form, "BtnCreate");
    EXPECT_EQ(form.YearShown(), c.year);
    std::vector<std::string> titles;
    for (int col = 3; col < form.Grid()->ColCount(); ++col)
      titles.push_back(cp1251::ToUtf8(form.Grid()->Cell(col, 0)));
    EXPECT_EQ(titles, c.titles);
  }
}

TEST_F(HolidayReportTest, TheSummaryRowsTotalsAndPrint) {
  SetUpFolder();
  UpdateStaffDueDays({kAnna, kPaid, 2025, 20, 0, 0, 0});
  UpdateStaffDueDays({kBoris, kPaid, 2025, 22, 0, 0, 0});
  UpdateOldYearsRest({kBoris, kPaid, 2025, 0, 0, 0, 4});
  SetAbsences(kAnna, {Absence(kPaid, {3, 3, 2025}, {7, 3, 2025})});
  TFStaffHolidays form(nullptr);
  const StringGrid& grid = *form.Grid();
  // The title row, two employees and the totals row.
  ASSERT_EQ(grid.RowCount(), 4);
  const auto row = [&grid](int r) {
    std::vector<std::string> cells;
    for (int col = 3; col < grid.ColCount(); ++col) cells.push_back(grid.Cell(col, r));
    return cells;
  };
  // due, used, left, last year, year before last, 2009, total
  EXPECT_EQ(row(1), (std::vector<std::string>{"20", "5", "15", "", "", "", "15"}));
  EXPECT_EQ(row(2), (std::vector<std::string>{"22", "", "22", "", "", "4", "26"}));
  // The totals leave due and used empty and add up the rests: 15 + 22 = 37, and 15 + 26 = 41 with
  // the 4 days of 2009.
  EXPECT_EQ(row(3), (std::vector<std::string>{"", "", "37", "", "", "4", "41"}));

  // The same year again is not computed anew.
  SetAbsences(kAnna, {});
  // Anna's absence is gone from the data, yet her used days still read 5, because the year has not
  // changed.
  ClickControl(&form, "BtnCreate");
  EXPECT_EQ(grid.Cell(4, 1), "5");

  programs.WriteRecorder(PrintProgramPath());
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), (dir / "StaffHolidays.stf").string() + "\n");
  const PrintJobReadResult read = ReadPrintJob(dir / "StaffHolidays.stf");
  ASSERT_TRUE(read.job) << read.error;
  EXPECT_EQ(read.job->header, "Отпуски"_cp.view());
  // In print the two lines of a grid title are joined by a space, and the due days are the third
  // column, not the fourth as in the grid.
  EXPECT_EQ(read.job->titles.at(2), "Пол. 2025"_cp.view());
  EXPECT_EQ(read.job->rows.size(), 3u);
}

}  // namespace
