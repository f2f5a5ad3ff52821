// Payroll.dat (table 10200), the payslips of the current month (RecordId =
// the Staff record's): the fields of the stored payslip.  Amounts are 4-byte
// stotinki.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kPayrollFieldFlags{101};  // 1 byte
inline constexpr FieldTag kPayrollFieldTaxBase{111};
inline constexpr FieldTag kPayrollFieldInsurableIncome{112};
inline constexpr FieldTag kPayrollFieldHolidayBase{113};
inline constexpr FieldTag kPayrollFieldAccrualCount{191};    // 1 byte
inline constexpr FieldTag kPayrollFieldDeductionCount{192};  // 1 byte
// The items, the accruals first, each in a field of its own.
inline constexpr FieldTag kPayrollFieldFirstItem{201};
inline constexpr FieldTag kPayrollFieldLastItem{264};
