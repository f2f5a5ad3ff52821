// The two leave reports of the personnel program:
//
// - TFSetupHolidayReport, " Справка за отпуски": one employee's leave of a
//   year filled into the template HolidayReport.rtf (the detailed report) or
//   HolidayRest.rtf (the notice of the remaining leave) of Blanks, saved as
//   Docs/HR%010u.rtf and opened in the word processor;
// - TFStaffHolidays, " Отпуски - общо": for the employees that pass the
//   staff filter, the due, used and remaining days of the accumulating kinds
//   of a year with the rests of earlier years, printed as StaffHolidays.stf.
//
// Both open after the absence worker's pass (WaitForAbsenceSweep).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/calendar/absences.h"
#include "shared/ui/form.h"

class QComboBox;
class QShowEvent;
class StringGrid;

namespace personnel {

// What the leave templates are filled from, for one employee and year.
struct HolidayReportValues {
  std::uint32_t employee = 0;
  int year = 0;
  int sum2010 = 0;            // the 2010 rests left of the report kinds
  int sum2009 = 0;            // the rests of 2009 and earlier left
  int lastYearSum = 0;        // the last-year rests left (after 2011)
  int yearBeforeLastSum = 0;  // the year-before-last rests left (after 2011)
  // The absences of the kinds that are individual and accumulate, of every
  // year, in list order.
  std::vector<AbsenceItem> reportAbsences;
  // Those of them whose leave year is the year: the document's rows.
  std::vector<AbsenceItem> absences;
};
HolidayReportValues ComputeHolidayReportValues(std::uint32_t employee, int year);

// The text of one placeholder of the leave templates; index is the current
// absence of the document's rows.  Any placeholder not of these templates
// is the generic template field of the employee.
std::string FillHolidayTemplate(std::string_view placeholder, const HolidayReportValues& values,
                                std::size_t index);

// Fills the template (a plain file name of Blanks) into Docs/HR%010u.rtf for
// the employee and year.  Nothing when the template cannot be read.
enum class HolidayReportResult { Made, TemplateUnreadable, DocumentUnwritable };
HolidayReportResult MakeHolidayReport(std::string_view templateName, std::uint32_t employee,
                                      int year);
// "HR%010u.rtf" of the employee.
std::string HolidayReportDocumentName(std::uint32_t employee);

class TFSetupHolidayReport : public FormBase {
  Q_OBJECT

 public:
  TFSetupHolidayReport(QWidget* owner, std::uint32_t employee);

  void CBSortOrderChange();
  void BtnOkClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::uint32_t employee_;
  bool shown_ = false;
  QComboBox* CBYear;
  QComboBox* CBReportType;
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
};

class TFStaffHolidays : public FormBase {
  Q_OBJECT

 public:
  explicit TFStaffHolidays(QWidget* owner);

  void BtnCreateClick();
  void BtnPrintClick();

  StringGrid* Grid() const { return Grid_; }
  int YearShown() const { return year_; }
  QComboBox* Years() const { return CBYear; }

 private:
  void SetLeaveGridTitles(int year);
  // A row of each employee of the staff filter, and the totals row.
  void WriteStaffRows();
  void FillLeaveGrid(int year);
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  void FitColumns();

  int year_ = 0;
  int lineHeight_ = 0;
  QComboBox* CBYear;
  StringGrid* Grid_;
};

void ShowHolidayReport(QWidget* owner, std::uint32_t employee);
void ShowStaffHolidays(QWidget* owner);

}  // namespace personnel
