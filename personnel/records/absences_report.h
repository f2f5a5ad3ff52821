// TFAbsencesReport, " Справка за отработени дни и отсъствия": for the
// employees of one employer or division over a range of months, the days
// worked and the absence days of every kind that takes part in the leave
// balances, with a totals row; sorted by a click on a column title and
// printed through the print program as Report.stf.  It changes no data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/calendar/work_calendar.h"
#include "shared/ui/form.h"

class QComboBox;
class QShowEvent;
class StringGrid;

namespace personnel {

// The hire date (staff field 364) and the leaving date (field 365) that hold
// for the month: for a month before the current month of the system
// settings from the month's corrected staff archive, else its archive, else
// the current table; from the current table for the current month and
// later.  A date that is not exactly 10 characters forming a valid date is
// all zero.
void GetEmploymentDates(std::uint32_t employee, int month, int year, CalendarDate& hire,
                        CalendarDate& leave);

// The object of a month item: (year - 2000) * 256 + month.
inline std::int64_t ReportMonthObject(int month, int year) {
  return std::int64_t(year - 2000) * 256 + month;
}

class TFAbsencesReport : public FormBase {
  Q_OBJECT

 public:
  explicit TFAbsencesReport(QWidget* owner);

  void CmbEmployerChange();
  void BtnCreateClick();
  void BtnPrintClick();
  // A click on the title of the column.
  void SortByColumn(int col);

  StringGrid* Grid() const { return Grid_; }
  QComboBox* FromMonths() const { return CmbFrom; }
  QComboBox* ToMonths() const { return CmbTo; }
  // The print types of the columns printed, in their order.
  std::vector<std::string> PrintTypes() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FillMonthLists();
  void BuildKindColumns();
  void FillAbsencesReportRows(std::uint32_t employer, std::uint32_t division, int fromMonth,
                              int fromYear, int toMonth, int toYear);
  void FillAbsencesReportRow(int row, std::uint32_t employee, int fromMonth, int fromYear,
                             int toMonth, int toYear);
  void FitTitles();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  // The report of the choices, its titles and its rows.
  struct Choices {
    std::uint32_t employer = 0, division = 0;
    int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  };
  void FillReport(const Choices& choices);
  // At the look: the report again with the choices it was made with, in the
  // order and on the row its user chose.
  void Refill();

  std::optional<Choices> shownChoices_;
  bool shown_ = false;
  bool totalsRow_ = false;
  int lineHeight_ = 0;
  int sortColumn_ = -1;
  bool descending_ = false;

  QComboBox* CmbEmployer;
  QComboBox* CmbDivision;
  QComboBox* CmbFrom;
  QComboBox* CmbTo;
  StringGrid* Grid_;
};

void ShowAbsencesReport(QWidget* owner);

}  // namespace personnel
