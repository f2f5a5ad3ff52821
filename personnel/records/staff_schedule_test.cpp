/*
 * Tests the staff schedule from the single cell up to the dialog. The first fixture writes small
 * tables with known values, registers them and puts a recorder at the print program's path, so a
 * test can compare the job file and see what was started. The window test works on the sample
 * company instead: it adds divisions, opens the dialog from the menu and answers it through the
 * presenter. Both read the job back with ParsePrintJob, which shows that the print side accepts
 * what was written.
 */
#include "personnel/records/staff_schedule.h"

#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include "personnel/records/staff_window_fixture.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/staff_order.h"
#include "shared/ui/grid_print_job.h"
#include "shared/values/texts.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/started_programs.h"

namespace {

using personnel::StaffScheduleResult;
using personnel::WriteStaffScheduleFile;

// A file that cannot be loaded reads as empty text, so a missing job fails in the comparison
// rather than here.
std::string FileText(const std::filesystem::path& path) {
  const auto bytes = LoadFileToGlobal(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Two employers, three divisions, four current employees and one who left.
class StaffScheduleTest : public ::testing::Test {
 protected:
  // The order matters: the files are written first, then registered as tables, and the staff index
  // is loaded from the registered staff.
  void SetUp() override {
    // Writes the given records as one table file into the test's folder; the first argument of
    // Text and Int is the field's tag.
    const auto write = [this](const std::vector<TestRecord>& records, const char* file) {
      RecordFileBuilder builder;
      for (const TestRecord& r : records) builder.Add(r);
      builder.WriteTo(dir / file);
    };
    write({TestRecord(1).Text(60, "Алфа ООД"_cp), TestRecord(2).Text(60, "Бета ЕООД"_cp),
           TestRecord(3).Text(60, "Стара фирма"_cp).Deleted()},
          "Employer.dat");
    write({TestRecord(1).Text(2, "Цех"_cp).Int(3, 1), TestRecord(2).Text(2, "Склад"_cp).Int(3, 1),
           TestRecord(3).Text(2, "Офис"_cp).Int(3, 2),
           TestRecord(4).Text(2, "Закрит"_cp).Int(3, 1).Deleted()},
          "Division.dat");
    write({TestRecord(1).Text(2, "Шлосер"_cp), TestRecord(2).Text(2, "Счетоводител"_cp)},
          "Position.dat");
    write({TestRecord(1).Text(2, "Средно"_cp), TestRecord(2).Text(2, "Висше"_cp)}, "Educate.dat");
    write({TestRecord(1).Text(2, "Първа"_cp)}, "Degrees.dat");
    // Each employee covers a case. The first has stray spaces in the names and 25 years at 0.5
    // percent, which gives 12.5. The second has a percent but no salary. The third has neither
    // division nor code-list entries. The fourth is deleted, and the salary of 700 must not reach
    // the sums. The fifth belongs to the other employer and has no middle name.
    write({TestRecord(1)
               .Text(110, " Иван "_cp)
               .Text(120, "Петров"_cp)
               .Text(130, "  Иванов"_cp)
               .Int(310, 1)
               .Int(300, 1)
               .Int(200, 1)
               .Int(170, 1)
               .Int(270, 1)
               .Text(240, "30 г 2 м 1 д"_cp)
               .Text(230, "25 г 0 м 0 д"_cp)
               .Text(350, "1000")
               .Text(210, "0.5"),
           TestRecord(2)
               .Text(110, "Мария"_cp)
               .Text(120, "Георгиева"_cp)
               .Text(130, "Колева"_cp)
               .Int(310, 1)
               .Int(300, 2)
               .Int(200, 2)
               .Int(170, 2)
               .Text(230, "10 г 0 м 0 д"_cp)
               .Text(245, "3 г 1 м 0 д"_cp)
               .Text(210, "1"),
           TestRecord(3)
               .Text(110, "Петър"_cp)
               .Text(120, "Стоянов"_cp)
               .Text(130, "Петров"_cp)
               .Int(310, 1)
               .Text(350, "850.5"),
           TestRecord(4)
               .Text(110, "Напуснал"_cp)
               .Text(130, "Служител"_cp)
               .Int(310, 1)
               .Int(300, 1)
               .Text(350, "700")
               .Deleted(),
           TestRecord(5).Text(110, "Елена"_cp).Text(130, "Димова"_cp).Int(310, 2).Int(300, 3)},
          "Staff.dat");
    // Employee 2 has no payroll record and employee 3 has an explicit "0"; both must end up as
    // dashes.
    write({TestRecord(1)
               .Text(kSalDataFieldQualificationBonus, "30")
               .Text(kSalDataFieldForeignLanguageBonus, "15.5"),
           TestRecord(3).Text(kSalDataFieldHardWorkBonus, "0")},
          "SalData.dat");
    for (auto [id, file] : {std::pair{kTableEmployers, "Employer.dat"},
                            {kTableDivisions, "Division.dat"},
                            {kTablePositions, "Position.dat"},
                            {kTableEducation, "Educate.dat"},
                            {kTableDegrees, "Degrees.dat"},
                            {kTableStaff, "Staff.dat"},
                            {kTablePayrollData, "SalData.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    LoadStaffIndex();
    // The writer lists just the staff that pass the global filter, so one left over from another
    // test would drop rows.
    SetStaffFilter({});
    SetDefaultPrinterSettings(printer);
    // Set to 0 on purpose: the landscape found in the file can then come from the writer alone.
    printer.orientation = 0;
    // The recorder notes what it was started with, and StartedWith reads that back.
    started.WriteRecorder(PrintProgramPath());
  }

  // The expected start of the file, up to and including "Data:". The titles and types are spelled
  // out again, so an accidental change of the constants in the code shows up as a difference.
  std::string Header() const {
    PrinterSettings landscape = printer;
    landscape.orientation = 1;
    return PrintJobHeaderText("Персонал"_cp, landscape) +
           std::string(
               "Header:\r\nПоименно щатно разписание\r\nTitles:\r\nИме, презиме, "
               "фамилия\tДлъжност\t"
               "Образование\tПКС\tДТВ ПКС\tОбщ тр. стаж\tСтаж по спец. (за ДТВ)\tПедагог. "
               "стаж\tОРЗ\t%"
               "\tСума\t ДТВ НС\tДТВ чужд език\tДТВ тежък "
               "труд\tБРЗ\r\nTypes:\r\nText\tText\tText\tText"
               "\tNumber\tText\tText\tText\tNumber\tNumber\tNumber\tNumber\tNumber\tNumber\tNumber"
               "\r\n"
               "Data:\r\n"_cp.view());
  }

  // The folder is declared first because members are built in declaration order and started needs
  // its path; it is also destroyed last.
  ScopedDataFolder dir;
  TableRegistryScope registry;
  StartedPrograms started{dir.path()};
  PrinterSettings printer;
};

TEST_F(StaffScheduleTest, TheFileOfAnEmployerHasTheExpectedBytes) {
  // With no divisions given, the third employee, who has none, must be listed too.
  EXPECT_EQ(WriteStaffScheduleFile("Персонал"_cp, printer, 1, {}), StaffScheduleResult::Started);
  // The program gets the path of the job file and nothing else.
  EXPECT_EQ(started.StartedWith(), personnel::StaffScheduleFilePath().string() + "\n");
  // In the totals row 30 + 1850.50 + 125 + 15.50 makes 2021.00, the same as adding the row totals
  // 1170.50, 0 and 850.50. The zero salary sum of a row shows a dash, as in the second row, while
  // its percent of 10.00 stays visible.
  const std::string expected =
      Header() +
      std::string(
          "Иван Петров Иванов\tШлосер\tСредно\tПърва\t30.00\t30 г 2 м 1 д\t25 г 0 м 0 "
          "д\t\t1000.00\t"
          "12.50\t125.00\t-\t15.50\t-\t1170.50\r\n"
          "Мария Георгиева Колева\tСчетоводител\tВисше\t\t-\t\t10 г 0 м 0 д\t3 г 1 м 0 "
          "д\t-\t10.00\t-"
          "\t-\t-\t-\t-\r\n"
          "Петър Стоянов Петров\t\t\t\t-\t\t\t\t850.50\t-\t-\t-\t-\t-\t850.50\r\n"
          "Всичко\t\t\t\t30.00\t\t\t\t1850.50\t\t125.00\t-\t15.50\t-\t2021.00\r\n"_cp.view());
  const std::string written = FileText(dir / "DataFile.txt");
  EXPECT_EQ(written, expected);
  // The print program reads it.
  const PrintJobReadResult job = ParsePrintJob(written);
  ASSERT_TRUE(job.job) << job.error;
  EXPECT_TRUE(job.job->landscape);
  // Three employees and the totals row, which counts as a row like the others.
  EXPECT_EQ(job.job->rows.size(), 4u);
}

TEST_F(StaffScheduleTest, TheEmployerAndTheDivisionsChooseTheRows) {
  struct Case {
    const char* what;
    std::int32_t employer;
    std::vector<std::uint32_t> divisions;
    std::vector<std::string> names;
    // Left empty when the case does not check the totals.
    std::string totals;
  };
  // The fifth employee has no amounts, so the totals for every employer equal those of employer 1
  // alone. The divisions 2 and 1 are given in reverse to show that the rows keep the staff order.
  const Case cases[] = {
      {"every employer",
       0,
       {},
       {"Иван Петров Иванов"_cp, "Мария Георгиева Колева"_cp, "Петър Стоянов Петров"_cp,
        "Елена Димова"_cp},
       "Всичко\t\t\t\t30.00\t\t\t\t1850.50\t\t125.00\t-\t15.50\t-\t2021.00"_cp},
      {"one division", 1, {1}, {"Иван Петров Иванов"_cp}, {}},
      {"two divisions", 1, {2, 1}, {"Иван Петров Иванов"_cp, "Мария Георгиева Колева"_cp}, {}},
      // Empty sums: "0.00" for the salaries, "-" for the bonuses.
      {"an employer without salaries",
       2,
       {},
       {"Елена Димова"_cp},
       "Всичко\t\t\t\t-\t\t\t\t0.00\t\t0.00\t-\t-\t-\t0.00"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases write to the same file, so the text must be read before the next case runs.
    EXPECT_EQ(WriteStaffScheduleFile("Персонал"_cp, printer, c.employer, c.divisions),
              StaffScheduleResult::Started);
    (void)started.StartedWith();
    const PrintJobReadResult job = ParsePrintJob(FileText(dir / "DataFile.txt"));
    ASSERT_TRUE(job.job) << job.error;
    std::vector<std::string> names;
    // The name is the first cell of a row.
    for (const auto& row : job.job->rows) names.push_back(row.at(0));
    ASSERT_FALSE(names.empty());
    // The totals row must come last; it is taken off so that the names alone are compared.
    EXPECT_EQ(names.back(), "Всичко"_cp.view());
    names.pop_back();
    EXPECT_EQ(names, c.names);
    if (!c.totals.empty()) {
      // Compared in the raw text, because the tabs of the empty cells matter here as well.
      const std::string text = FileText(dir / "DataFile.txt");
      EXPECT_TRUE(text.ends_with(c.totals + "\r\n")) << text.substr(text.rfind("Всичко"_cp.view()));
    }
  }
}

TEST_F(StaffScheduleTest, AJobThatCannotBeWrittenIsNeverStarted) {
  // A directory with something in it takes the name of the job file, so the name can neither be
  // opened for writing nor cleared by a plain remove.
  std::filesystem::create_directories(dir / "DataFile.txt" / "in the way");
  EXPECT_EQ(WriteStaffScheduleFile("Персонал"_cp, printer, 0, {}), StaffScheduleResult::NotWritten);
}

TEST(AppendAmountCellTest, SmallAmountsShowADash) {
  struct Case {
    double value;
    const char* cell;
  };
  // The cases sit on both sides of the 0.01 limit. The last one shows that a large amount gets
  // neither an exponent nor separators.
  const Case cases[] = {{0, "\t-"},           {0.009, "\t-"},    {-5, "\t-"},
                        {0.01, "\t0.01"},     {12.5, "\t12.50"}, {125, "\t125.00"},
                        {1e6, "\t1000000.00"}};
  for (const Case& c : cases) {
    // The line starts with text to prove that the cell is appended, and that the returned length
    // counts the whole line: "x", a tab and "0.01" give 6.
    std::string line = "x";
    const std::size_t length = personnel::AppendAmountCell(line, c.value);
    EXPECT_EQ(length, line.size());
    EXPECT_EQ(line, std::string("x") + c.cell) << c.value;
  }
}

// "Щатно разписание..." on the sample company: the divisions of the chosen
// employer, at least one of them, and the staff filter as it was.
class StaffScheduleWindowTest : public StaffWindowTest {};

// Runs the whole path from the menu command to the printed names, with the main window showing a
// different set of employees from the one the schedule needs.
TEST_F(StaffScheduleWindowTest, TheDialogAsksForADivisionAndRestoresTheFilter) {
  StartSampleCompany(12);
  StartedPrograms started(dir.path());
  // The recorder must be in place before the dialog's OK starts the program.
  started.WriteRecorder(PrintProgramPath());
  // Two divisions of the first employer; three employees in the first.
  const std::int32_t employer = std::int32_t(TableRecordIdAt(kTableEmployers, 0));
  std::vector<std::uint32_t> divisions;
  // Both divisions are needed: with a single one, ticking it would count as all divisions chosen
  // and lift the restriction.
  for (const std::string_view name : {"Цех"_cp.view(), "Склад"_cp.view()}) {
    RecordBuffer r{};
    TableNewRecordHeader(kTableDivisions, r);
    SetFieldText(r, kClassifierFieldName, name, kRecordBufferSize);
    SetFieldInt(r, kClassifierFieldEmployer, employer, 4, kRecordBufferSize);
    ASSERT_TRUE(TableAddRecord(kTableDivisions, r));
    divisions.push_back(GetRecordId(r));
  }
  // The first three employees of this employer move into the first division. Their names are kept
  // in the order of Ids(), which the rows of the schedule are later compared with.
  std::vector<std::string> listed;
  for (const std::uint32_t id : Ids()) {
    if (TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4) != employer) continue;
    RecordBuffer r{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, id, r));
    SetFieldInt(r, kStaffFieldDivision, std::int32_t(divisions[0]), 4, kRecordBufferSize);
    ASSERT_TRUE(TableReplaceRecord(kTableStaff, r));
    std::string name = TableGetFieldText(kTableStaff, id, kStaffFieldFirstName) + " " +
                       TableGetFieldText(kTableStaff, id, kStaffFieldMiddleName) + " " +
                       TableGetFieldText(kTableStaff, id, kStaffFieldLastName);
    listed.push_back(name);
    if (listed.size() == 3) break;
  }
  // With fewer than three employees the final comparison would prove less.
  ASSERT_EQ(listed.size(), 3u);
  Pump();
  // The view of those who left is selected, so the window's filter would hide the very employees
  // the schedule must list. This makes the later checks meaningful.
  Select("Персонал/Напуснали"_cp);
  Pump();
  const StaffFilter before = GetStaffFilter();
  ASSERT_TRUE(before.outOfList);
  std::vector<std::string> items;
  std::vector<std::string> messages;
  presenter.Clear();
  // The answer is registered first and runs when the menu command opens the dialog. It fills the
  // local vectors by reference, and they are checked after the dialog has closed.
  presenter.AnswerForm([&](QDialog& form) {
    auto* firms = FindControl<QComboBox>(&form, "CmbFirm");
    ASSERT_GT(firms->count(), 0);
    // The first employer is preselected, so its divisions are listed without any action by the
    // user.
    EXPECT_EQ(ItemObject(firms, firms->currentIndex()), employer);
    auto* list = FindControl<QListWidget>(&form, "CheckListDivisions");
    for (int i = 0; i < list->count(); ++i) {
      items.push_back(ToCp1251(list->item(i)->text()));
      EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
    }
    // OK without a tick must show the message, leave the dialog open with result 0 and write no
    // file.
    ClickControl(&form, "BtnOk");  // none ticked
    messages = presenter.MessageTexts();
    EXPECT_EQ(form.result(), 0);
    EXPECT_FALSE(FileExists(dir / "DataFile.txt"));
    // All followed by None must end with no ticks. If ticks remained, every division would count
    // as chosen and more than the three employees would be listed.
    ClickControl(&form, "BtnAll");
    ClickControl(&form, "BtnNone");
    list->item(0)->setCheckState(Qt::Checked);
    SaveScreenshot(form, "staff-schedule-dialog.png");
    ClickControl(&form, "BtnOk");
  });
  Choose("NShtatno");
  EXPECT_EQ(items, (std::vector<std::string>{"Цех"_cp, "Склад"_cp}));
  EXPECT_EQ(messages, std::vector<std::string>{std::string("Моля, изберете поне един отдел."_cp)});
  EXPECT_EQ(started.StartedWith(), personnel::StaffScheduleFilePath().string() + "\n");
  // The filter must be the same as before the dialog, although the schedule was made with an empty
  // one.
  EXPECT_EQ(GetStaffFilter(), before);
  // Only the current employees of the ticked division.
  const PrintJobReadResult job = ParsePrintJob(FileText(dir / "DataFile.txt"));
  ASSERT_TRUE(job.job) << job.error;
  std::vector<std::string> names;
  for (const auto& row : job.job->rows) names.push_back(row.at(0));
  // The names were joined from the raw fields, while the rows have their spaces collapsed; both
  // need the same form to be compared.
  for (std::string& name : listed) CollapseSpaces(name);
  listed.push_back(std::string("Всичко"_cp));
  EXPECT_EQ(names, listed);
}

}  // namespace
