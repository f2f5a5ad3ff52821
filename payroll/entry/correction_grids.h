// What the two screens of technical corrections share (TFCorrectCorrections
// for the payslip corrections, TFBalanceCorrCorrs for the recapitulation
// corrections): the months they list, the employee list, the grid with its
// multi-line header, and the correction calculation of one employee or of
// every listed one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QWidget;
class StringGrid;

// The first and the last month shown, both included.
struct CorrectionPeriod {
  int fromMonth = 0;
  int fromYear = 0;
  int toMonth = 0;
  int toYear = 0;

  bool operator==(const CorrectionPeriod&) const = default;
};
// Calls f(month, year) for every month of the period in order.
void ForEachPeriodMonth(const CorrectionPeriod& period,
                        const std::function<void(int month, int year)>& f);

// The current month of the system settings.
void CurrentCorrectionMonth(int& month, int& year);
// The first month the lists offer: from January 2000 on, the first whose
// archived payslip file exists, but never later than January of the current
// year.
void FirstListedCorrectionMonth(int& month, int& year);
// The first month of the correction calculation: July of the year before
// the given year, unless the calculation settings fix another month.
void DefaultCorrectionStart(int countFromYear, int& month, int& year);

// One item per month from the first to the last (both included): "%d  %s"
// with the year and the month name, object month × 65536 + year.
void FillCorrectionMonthCombo(QComboBox* combo, int firstMonth, int firstYear, int lastMonth,
                              int lastYear);
// The item of the month; -1 when it is not listed.
int FindCorrectionMonth(const QComboBox* combo, int month, int year);
// The period of the two lists; false, the period unchanged, when either has
// no month chosen or the first month is after the last.
[[nodiscard]] bool ReadMonthPeriod(const QComboBox* from, const QComboBox* to,
                                   CorrectionPeriod& period);
// The month name, with " (BGN)" for a month before January 2026.
std::string CorrectionMonthLabel(int month, int year);

// "Номер", "Име", "ЕГН".
void FillCorrectionSortOrders(QComboBox* sortOrder);
// The employees of the staff filter in the chosen order, their texts
// sorted, the chosen employee kept chosen (none when he is gone).
void FillCorrectionStaffList(const QComboBox* sortOrder, QListWidget* staff);
// The RecordId of the chosen employee; 0 for none.
std::uint32_t ChosenStaff(const QListWidget* staff);
// Chooses the employee without telling the list's listeners; false when he
// is not listed.
bool ChooseStaff(QListWidget* staff, std::uint32_t recordId);
// At opening: the sort orders, the employees, and the employee given chosen
// (the first one where he is 0 or not listed), all without telling the
// lists' listeners.
void OpenCorrectionStaffList(QComboBox* sortOrder, QListWidget* staff, std::uint32_t recordId);

// The grid of a screen: one fixed row and column, typed into, rows of the
// given height; the header row `extraLines` text lines higher than the
// others and drawn line by line ('|' starts a line) with the alignment of
// DrawMultiLineCell; only the columns of `editableFrom` onward can be
// chosen, and a click on any cell of a data row makes that row current.
void SetUpCorrectionGrid(StringGrid& grid, int rowHeight, int extraLines, int headerAlignment,
                         int editableFrom);

// An amount of stotinki as two-decimal text, a zero as an empty text.
std::string CorrectionAmountText(std::int64_t stotinki);
// A rate of thousandths of a percent as three-decimal text, a zero as an
// empty text.
std::string CorrectionRateText(std::int64_t thousandths);
// A cell's text trimmed and read as a number; empty (or unreadable) is 0.
double CorrectionCellNumber(const std::string& cell);

// The question asked before the corrections of every employee are
// calculated; true for OK.
bool AskRecalcAllCorrections(QWidget* owner);
// The corrections of past months of one employee, as the screens calculate
// them: the months from the default first month (counted from the year of
// the month before the current one) up to the month before the current one
// calculated again into their corrected copies, their differences posted
// into the current month, and the current payslip calculated again with
// the linked record's.  False when a corrected copy or the posted correction
// could not be stored.  The caller waits for the background pass first.
[[nodiscard]] bool RecalcEmployeeCorrections(std::uint32_t recordId);
// RecalcEmployeeCorrections of every listed employee in list order, each
// chosen in the list (without telling its listeners) and passed to `shown`
// before his calculation.  The failures of writes are gathered, not shown
// one by one.  Returns the employees whose calculation failed.
std::vector<std::uint32_t> RecalcListedCorrections(
    QListWidget* staff, const std::function<void(std::uint32_t recordId)>& shown,
    std::vector<std::string>& writeFailures);
// Tells which employees' corrections could not be calculated (up to three
// by name, then how many more) with the first write failure; nothing when
// every calculation succeeded.
void ReportFailedCorrections(QWidget* owner, const std::vector<std::uint32_t>& failed,
                             const std::vector<std::string>& writeFailures);
