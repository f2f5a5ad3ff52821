// Monthly base sums: the sums of a month's payslip that benefits, holiday
// pay and reports need for each past month of an employee, worked out when a
// month is closed or corrected and kept in BasSum1.dat (table 10140), one
// record per employee (RecordId = the Staff RecordId) with one 43-byte field
// per month.  The holiday-pay base is also kept in StaffHolidayBases.bin
// (holiday_bases.h), whose value wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

// The base sums of one month; stored as 43 bytes, little-endian, packed, in
// the order of the members.
struct MonthBaseSums {
  float salary = 0;                  // 0: salary under the employment contract
  float minInsurableIncome = 0;      // 4
  std::uint8_t workedDays = 0;       // 8
  float grossRemuneration = 0;       // 9: including paid leave
  float reducedMinInsurable = 0;     // 13: the minimum insurable income for the worked days
  std::uint8_t incapacityDays = 0;   // 17: days of incapacity or maternity
  float benefit = 0;                 // 18: benefit for incapacity or maternity
  std::uint8_t minimumWageDays = 0;  // 22
  float minimumWageAmount = 0;       // 23
  float netRemuneration = 0;         // 27
  float selfInsuredIncome = 0;       // 31: left 0 by the build
  float holidayBase = 0;             // 35
  float lastValue = 0;               // 39: left 0 by the build, kept as stored

  bool operator==(const MonthBaseSums&) const = default;
};
inline constexpr std::size_t kMonthBaseSumsSize = 43;

void StoreMonthBaseSums(const MonthBaseSums& sums,
                        std::span<std::uint8_t, kMonthBaseSumsSize> bytes);
MonthBaseSums ParseMonthBaseSums(std::span<const std::uint8_t, kMonthBaseSumsSize> bytes);

// The field tag of a month in a BasSum1 record: (year - 2000) x 256 + month
// as a 16-bit value; 0 (no field) for a month outside 1-12 or a year outside
// 2000-2200.
FieldTag BaseSumsMonthTag(int month, int year);

// The base sums of the payslip of the month (zeroed without a payslip): the
// salary (Staff field 350), the minimum insurable income, the holiday-pay base
// (GetHolidayBaseForBaseSums), the employee's working days less the absences
// that are not paid leave, the gross remuneration of sum group 1 (at most the
// maximum insurable income with capped set), the incapacity days and
// benefits, the net remuneration, the days and amount at the minimum wage
// and the reduced minimum insurable income.  An empty Staff record stands for
// none.
void BuildMonthBaseSums(int month, int year, const PayrollRecord* payslip, ConstRecordSpan staff,
                        MonthBaseSums& out, bool capped);

// The month's sums from a BasSum1 record (zeroed first); the bytes read, 0
// when the record or the month is missing.
std::size_t GetMonthBaseSums(int month, int year, MonthBaseSums& out, ConstRecordSpan record);
// Stores the sums as the month's field of the record within limit bytes and
// removes the field of the same month three years earlier; returns the used
// length.  Nothing for no sums, an empty record or a limit of 0.
std::size_t PutBaseSums(int month, int year, const MonthBaseSums* sums, RecordSpan record,
                        std::size_t limit);

// The month's sums from the employee's BasSum1 record; true when found.
// Found or not, a base that StaffHolidayBases.bin holds for the month takes
// the place of the holiday-pay base.
[[nodiscard]] bool GetBaseSums(std::uint32_t recordId, int month, int year, MonthBaseSums& out);
// Stores the sums in the employee's BasSum1 record (made when missing), then
// the holiday-pay base in stotinki in StaffHolidayBases.bin.  False for a
// RecordId, month or year of 0, and when the record could not be stored.
[[nodiscard]] bool SaveBaseSums(std::uint32_t recordId, int month, int year,
                                const MonthBaseSums& sums);
// Stores the change of the month's sums from `was` to `now` (the sums of a
// payslip before and after its change) in the employee's BasSum1 record:
// only the parts of the month (RecordLayoutOf) that `now` holds otherwise
// than `was` go over the month as `read` held it (the record as read before
// the change; empty: none was, and a month it lacks takes `now` whole), and
// that change over the record as the file holds it at the write
// (TableUpdateRecord): what another program stored meanwhile in the other
// parts, months and records stays, and a part it changed too refuses the
// store (event 9001, ChangedByBoth).  The holiday-pay base, where it is such
// a part, then goes to StaffHolidayBases.bin.  True when all was stored (or
// nothing was to be); false for a RecordId of 0, a month or year outside
// the record's, and a store that failed or was refused.
[[nodiscard]] bool SaveBaseSumsChange(std::uint32_t recordId, int month, int year,
                                      ConstRecordSpan read, const MonthBaseSums& was,
                                      const MonthBaseSums& now);

// The holiday-pay base the base sums of a month keep: the payslip's own when
// its accrual 10000 has at least 10 days; else the base of the nearest of
// the 12 months before that has base sums or a stored base, in euro when
// that month was in leva and the payslip's month is in euro; the payslip's
// own when there is none.
double GetHolidayBaseForBaseSums(const PayrollRecord& payslip, int month, int year);

// The one-time filling of the holiday-pay bases of the months of the year
// before the month, run once the Staff table is loaded; nothing when
// HolidayBase.bin exists, which it writes at the end, once every base is
// stored.  The employees and years whose entries in StaffHolidayBases.bin
// are damaged get their bases in the table only, the others in the file
// too; it returns those keys, for the program to tell, and the filling is
// done all the same.
[[nodiscard]] std::vector<HolidayBaseKey> EnsureHolidayBases(int month, int year);
