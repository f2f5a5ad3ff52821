/*
 * Builds a tab-separated table of employees with their pay components as a print job and starts
 * the print program on it. The dialog turns the chosen employer and ticked divisions into ids,
 * replaces the global staff filter with an empty one, runs the writer and puts the filter back.
 * The writer walks the filtered staff, and each accepted employee becomes a row whose amounts are
 * also added to a running Totals, which gives the last row. Titles, types, employee rows and the
 * totals row are separate pieces of code that must agree on the same fifteen columns in the same
 * order.
 */
#include "personnel/records/staff_schedule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <vector>

#include "payroll/engine/money.h"
#include "payroll/engine/working_days.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/division_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// Fifteen titles separated by tabs. A column added or moved here must change in kTypes,
// EmployeeRow and TotalsRow as well, or the cells slide under the wrong titles.
constexpr std::string_view kTitles =
    "Име, презиме, фамилия\tДлъжност\tОбразование\tПКС\tДТВ ПКС\tОбщ тр. стаж\tСтаж по спец. (за "
    "ДТВ)\tПедагог. стаж\tОРЗ\t%\tСума\t ДТВ НС\tДТВ чужд език\tДТВ тежък труд\tБРЗ"_cp;
// One type per title: four Text, one Number, three Text, then seven Number.
constexpr std::string_view kTypes =
    "Text\tText\tText\tText\tNumber\tText\tText\tText\tNumber\tNumber\tNumber\tNumber\tNumber\tNumb"
    "er\tNumber";

// A field's text as a number; an empty or missing text is 0.
double Amount(TableId table, std::uint32_t id, FieldTag tag) {
  // Text that does not parse as a number counts as 0 as well, so the cell shows a dash.
  return ParseDouble(TableGetFieldText(table, id, tag)).value_or(0);
}

// The name of the code-list entry a staff field points at.
std::string LookupName(std::uint32_t id, FieldTag tag, TableId list) {
  // The sign is tested before the cast, because a negative number would turn into a huge record
  // id. Without an entry the name is empty, and the caller still adds the tab that keeps the
  // columns in line.
  const std::int32_t entry = TableGetFieldInt(kTableStaff, id, tag, 4);
  return entry > 0 ? TableGetFieldText(list, std::uint32_t(entry), kClassifierFieldName)
                   : std::string();
}

// Zero is written as "0.00" here, while AppendAmountCell writes a dash for it.
void AppendFixed(std::string& line, double value) {
  line += '\t';
  line += FormatFixed(value, 2);
}

// The sums of the amount columns.
struct Totals {
  // The percent column has no sum, as adding percentages of different salaries means nothing.
  double qualification = 0, salary = 0, seniority = 0, degree = 0, language = 0, hardWork = 0,
         total = 0;
};

// The row of one employee; the amounts go into the totals.
std::string EmployeeRow(std::uint32_t id, ConstRecordSpan staff, Totals& totals) {
  // Collapsing the spaces afterwards hides a missing part: first name, no middle name and last
  // name give two spaces in a row, which become one.
  std::string name = TableGetFieldText(kTableStaff, id, kStaffFieldFirstName) + " " +
                     TableGetFieldText(kTableStaff, id, kStaffFieldMiddleName) + " " +
                     TableGetFieldText(kTableStaff, id, kStaffFieldLastName);
  CollapseSpaces(name);
  std::string line = name;
  for (const auto& [tag, list] : {std::pair{kStaffFieldPosition, kTablePositions},
                                  std::pair{kStaffFieldEducation, kTableEducation},
                                  std::pair{kStaffFieldDegree, kTableDegrees}})
    line += "\t" + LookupName(id, tag, list);
  // The payroll record is looked up under the employee's own staff id.
  const double qualification = Amount(kTablePayrollData, id, kSalDataFieldQualificationBonus);
  AppendAmountCell(line, qualification);
  for (const FieldTag tag :
       {kStaffFieldTotalService, kStaffFieldSpecialityService, kStaffFieldTeachingService})
    line += "\t" + TableGetFieldText(kTableStaff, id, tag);
  const double salary = Amount(kTableStaff, id, kStaffFieldSalary);
  // Computed from the record in the buffer, so staff must hold the record of this same id.
  const double percent =
      GetSeniorityBonusPercent(staff, kStaffFieldSpecialityService, kStaffFieldSeniorityMinYears,
                               kStaffFieldSeniorityPercent);
  // A salary of 1000 with 12.5 percent gives 125.00. Without a salary the sum is 0, though the
  // percent cell still shows its value.
  const double seniority = salary > 0 && percent > 0 ? RoundMoney(salary * percent * 0.01) : 0;
  const double degree = Amount(kTablePayrollData, id, kSalDataFieldScientificDegreeBonus);
  const double language = Amount(kTablePayrollData, id, kSalDataFieldForeignLanguageBonus);
  const double hardWork = Amount(kTablePayrollData, id, kSalDataFieldHardWorkBonus);
  AppendAmountCell(line, salary);
  AppendAmountCell(line, percent);
  AppendAmountCell(line, seniority);
  AppendAmountCell(line, degree);
  AppendAmountCell(line, language);
  AppendAmountCell(line, hardWork);
  // The percent is left out, being already contained in the seniority sum: 30 + 1000 + 125 + 0 +
  // 15.50 + 0 makes 1170.50.
  const double total = qualification + salary + seniority + degree + language + hardWork;
  AppendAmountCell(line, total);
  totals.qualification += qualification;
  totals.salary += salary;
  totals.seniority += seniority;
  totals.degree += degree;
  totals.language += language;
  totals.hardWork += hardWork;
  totals.total += total;
  return line;
}

// Each run of tabs stands for empty text cells. The append calls add their own leading tab, so
// three tabs here skip exactly three columns.
std::string TotalsRow(const Totals& totals) {
  std::string line(std::string_view("Всичко"_cp));
  line += "\t\t\t";
  AppendAmountCell(line, totals.qualification);
  line += "\t\t\t";
  AppendFixed(line, totals.salary);
  // The empty cell under the percent title.
  line += "\t";
  AppendFixed(line, totals.seniority);
  AppendAmountCell(line, totals.degree);
  AppendAmountCell(line, totals.language);
  AppendAmountCell(line, totals.hardWork);
  AppendFixed(line, totals.total);
  return line;
}

}  // namespace

// Shared by the writer and the dialog's error message, so both mean the same file.
std::filesystem::path StaffScheduleFilePath() {
  return GetProgramFolder() / "DataFile.txt";
}

// Zero, negative values and anything below 0.01 give the dash: 0.009 becomes "-", 0.01 becomes
// "0.01".
std::size_t AppendAmountCell(std::string& line, double value) {
  if (value >= 0.01)
    AppendFixed(line, value);
  else
    line += "\t-";
  return line.size();
}

StaffScheduleResult WriteStaffScheduleFile(std::string_view windowTitle, PrinterSettings printer,
                                           std::int32_t employer,
                                           std::span<const std::uint32_t> divisions) {
  // Landscape is set on the by-value copy, so the caller's settings keep their orientation.
  printer.orientation = 1;
  const std::filesystem::path path = StaffScheduleFilePath();
  PrintJobFile job = WritePrintJobHeader(path, windowTitle, printer);
  job.Line("Header:");
  job.Line("Поименно щатно разписание"_cp);
  job.Line("Titles:");
  job.Line(kTitles);
  job.Line("Types:");
  job.Line(kTypes);
  job.Line("Data:");
  Totals totals;
  // One buffer serves the whole walk; each successful read overwrites the previous employee, so
  // nothing may keep a view of it.
  RecordBuffer staff;
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id)) {
    // A record that cannot be read is left out of both the rows and the totals.
    if (!TableReadRecord(kTableStaff, id, staff)) continue;
    if (employer != 0 && TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4) != employer)
      continue;
    // An empty list means no restriction, not "no division". With a list, an employee whose
    // division is not in it is skipped.
    if (!divisions.empty()) {
      const auto division =
          std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldDivision, 4));
      if (std::ranges::find(divisions, division) == divisions.end()) continue;
    }
    job.Line(EmployeeRow(id, staff, totals));
  }
  // Written even when no employee matched, so the table then consists of this row alone.
  job.Line(TotalsRow(totals));
  // The job is closed before the program starts, so that the program finds the complete file; a
  // failed close ends the run here.
  if (!job.Close()) return StaffScheduleResult::NotWritten;
  return StartPrintProgram(path) ? StaffScheduleResult::Started : StaffScheduleResult::NotStarted;
}

// ---- TFShtatno -------------------------------------------------------------------

TFShtatno::TFShtatno(QWidget* owner) : FormBase(owner, "FShtatno", " Щатно разписание"_cp) {
  auto* LblFirm = MakeControl<QLabel>(this, "LblFirm", "Работодател"_cp);
  auto* LblDivisions = MakeControl<QLabel>(this, "LblDivisions", "Отдели"_cp);
  CmbFirm = MakeControl<QComboBox>(this, "CmbFirm");
  CheckListDivisions = MakeControl<QListWidget>(this, "CheckListDivisions");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LblFirm);
  layout->addWidget(CmbFirm);
  layout->addWidget(LblDivisions);
  layout->addWidget(CheckListDivisions, 1);
  layout->addLayout(MakeCheckButtons(this, CheckListDivisions));
  QPushButton* BtnOk = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  connect(BtnOk, &QPushButton::clicked, this, &TFShtatno::BtnOkClick);
  resize(380, 420);

  // The count covers deleted positions too, hence the check in the loop. The record id travels
  // with the item as its number and is read back by CmbFirmChange and BtnOkClick.
  const int employers = TableRecordCount(kTableEmployers);
  for (int n = 0; n < employers; ++n) {
    if (TableIsDeletedAt(kTableEmployers, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    AddItem(CmbFirm, TableGetFieldText(kTableEmployers, id, kEmployerFieldName), id);
  }
  // The divisions are filled by one direct call and the signal is connected last. Connected
  // earlier, adding the first employer would already trigger the handler, as an empty combo box
  // selects its first item itself.
  if (CmbFirm->count() > 0) CmbFirm->setCurrentIndex(0);
  CmbFirmChange();
  connect(CmbFirm, &QComboBox::currentIndexChanged, this, &TFShtatno::CmbFirmChange);
}

// Rebuilds the list from nothing, so ticks made for the previous employer are lost. With no
// employer chosen it stays empty.
void TFShtatno::CmbFirmChange() {
  CheckListDivisions->clear();
  const int chosen = CmbFirm->currentIndex();
  if (chosen < 0) return;
  const auto employer = std::int32_t(ItemObject(CmbFirm, chosen));
  const int divisions = TableRecordCount(kTableDivisions);
  for (int n = 0; n < divisions; ++n) {
    if (TableIsDeletedAt(kTableDivisions, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableDivisions, n);
    if (TableGetFieldInt(kTableDivisions, id, kDivisionFieldEmployer, 4) != employer) continue;
    AddCheckItem(CheckListDivisions, TableGetFieldText(kTableDivisions, id, kDivisionFieldName), id,
                 false);
  }
}

void TFShtatno::BtnOkClick() {
  // Employers exist but none is chosen: the click does nothing and the dialog stays open.
  if (CmbFirm->count() > 0 && CmbFirm->currentIndex() < 0) return;
  std::vector<std::uint32_t> divisions;
  const int count = CheckListDivisions->count();
  // An employer without divisions skips the demand for a tick, and the empty vector then lists all
  // of its employees.
  if (count > 0) {
    for (int i = 0; i < count; ++i)
      if (CheckListDivisions->item(i)->checkState() == Qt::Checked)
        divisions.push_back(std::uint32_t(ItemObject(CheckListDivisions, i)));
    if (divisions.empty()) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, изберете поне един отдел."_cp);
      return;
    }
    // Every division chosen: the employees without one are listed too.
    if (int(divisions.size()) == count) divisions.clear();
  }
  // Index -1 gets this far only when the box has no employers at all; 0 then means every employer.
  const std::int32_t employer =
      CmbFirm->currentIndex() < 0 ? 0 : std::int32_t(ItemObject(CmbFirm, CmbFirm->currentIndex()));
  // The writer follows the global staff filter, so the main window's current view would otherwise
  // narrow the schedule. Nothing between here and the restoring call returns early.
  const StaffFilter saved = GetStaffFilter();
  SetStaffFilter({});
  const QWidget* main = MainForm();
  const std::string title = main ? ToCp1251(main->windowTitle()) : std::string();
  const StaffScheduleResult result =
      WriteStaffScheduleFile(title, CurrentPrinterSettings(), employer, divisions);
  // Restored before the error message, so the main window has its own filter again while the
  // message is open.
  SetStaffFilter(saved);
  // A job that could not be written is never printed; the user is told.
  if (result == StaffScheduleResult::NotWritten) ShowFileWriteError(this, StaffScheduleFilePath());
  // The dialog closes whatever the result was.
  accept();
}

void ShowStaffSchedule(QWidget* owner) {
  TFShtatno form(owner);
  form.ShowModal();
}

}  // namespace personnel
