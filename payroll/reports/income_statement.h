// The employee income statement, "Справка за доходите на": every payment
// item of one employee's payslips over a range of months with the subtotals
// and totals of the recapitulation, in one column for the period and, on
// request, one column per month; built on the recapitulation rows and
// drawn by the report tables.
//
// Also the employee list of a period shared by the documents for one
// employee: the live staff and the leavers that the archived staff files of
// the period still hold.
#pragma once

#include <cstdint>
#include <string>

#include "payroll/reports/recap/recap_rows.h"
#include "shared/records/codec.h"

class QComboBox;
class QFontMetrics;

// The employee's name as the lists show it, fitted to the width: sort mode 2
// puts the personal number before it, any other mode but 1 the employee
// number (none when the number is empty).  The forms are tried in turn
// (first middle last; first M. last; first last; F. last; last) until one
// fits; the last stands when none does, the first without metrics or width.
// An initial whose name is empty is left out with its ". ".
std::string FitEmployeeName(int sortMode, ConstRecordSpan staff, const QFontMetrics* metrics,
                            int width);

// Refills the employee combo: the live staff table, then, when both months
// are valid, the archived staff files of the closed months from the last
// (at most the month before the current one) back to the first.  Deleted
// records, records of another employer (0 = any) and records already listed
// are skipped; with skipLinked a record whose linked record is listed is
// skipped too.  A second contract (its linked record has a lower RecordId)
// reads " (2 з.)" after its name.  The items are sorted by text; the item
// selected before is selected again, else none.
void FillStaffComboForPeriod(QComboBox* combo, const QFontMetrics* metrics, int sortMode,
                             std::uint32_t employer, int firstMonth, int firstYear, int lastMonth,
                             int lastYear, int currentMonth, int currentYear, bool skipLinked);

// The employee's Staff record: the live one, else the newest archived copy
// from the month before the current month back to the first month.
bool ReadStatementStaff(std::uint32_t employee, int firstMonth, int firstYear, int currentMonth,
                        int currentYear, RecordBuffer& staff);

// Builds the statement into the table (emptied first).  currency 1 leva, 2
// euro.  Nothing for no employee or an invalid or reversed period; a last
// month after the current month is the current month.  unite adds the
// payslips of the linked second contract to the same months.
void BuildIncomeStatement(RecapTable& table, std::uint32_t employee, bool unite, int firstMonth,
                          int firstYear, int lastMonth, int lastYear, int currentMonth,
                          int currentYear, bool corrected, bool byMonth, int currency);
