// Posted corrections and master corrections in the payslip.
//
// The differences found when past months are recalculated are posted into
// the open month as one CorrectionTotals record per employee and month, kept
// in the employee's record of PCorrs.dat (table 10310, RecordId = the Staff
// RecordId): fields 101 to 132, one month's item each, contiguous from 101.
// An item is normally 77 bytes; the older 69-, 61- and 57-byte items are
// read by their length (ParseCorrectionTotals) and an item of any other
// length is passed over.
//
// The payslip calculation turns the posted record of its month into the
// items 10300-10330 and 14300-14380, and a past month's hand-entered payroll
// master correction into the items 10400-10420 and 14500-14580.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payroll/engine/correction_totals.h"
#include "payroll/engine/payslip.h"
#include "shared/core/memory.h"
#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

inline constexpr int kMaxPostedCorrections = 32;

// Zeroes out and sets its month and year, then widens the first of fields
// 101-132 that holds an item of that month into it; true when one was found.
[[nodiscard]] bool ParseCorrectionRecord(CorrectionTotals& out, int month, int year,
                                         ConstRecordSpan record);
// The same from the employee's PCorrs record; false when there is none.
[[nodiscard]] bool ReadPostedCorrection(std::uint32_t employeeId, int month, int year,
                                        CorrectionTotals& out);

// Puts the item into the record as a 77-byte field: over the field of the
// same month, else into the first free field from 101; when all 32 are taken
// the item of the earliest month makes room.  Changes stay within bufferSize
// (the record's size when 0).  Returns the record's used length; without an
// item only the length.
std::size_t StoreCorrectionItem(const CorrectionTotals* item, RecordSpan record,
                                std::size_t bufferSize);
// Stores the employee's posted correction of the item's month: the slots 3,
// 8, 13, 69 and 73 of -1, 0 or 1 stotinka are stored as 0; the PCorrs record
// is made when missing.  The result of the table write.
[[nodiscard]] bool SavePostedCorrection(std::uint32_t employeeId, const CorrectionTotals& item);
// Removes the month's item from a PCorrs record, the items after it moving
// down one field each, their bytes as they are; true when there was one.
bool DropCorrectionItem(RecordSpan record, int month, int year);
// DropCorrectionItem on the employee's PCorrs record; true when the record
// was written back.
[[nodiscard]] bool DropCorrectionOfMonth(std::uint32_t employeeId, int month, int year);

// AddCorrectionTotals with the collected block of the first of the payroll
// master corrections (158-byte items) whose collected block is of the month.
void AddMasterCorrectionOfMonth(CorrectionTotals& totals, const StructuredArray& masterCorrections,
                                int month, int year);
// Takes the payslip's posted correction items off their slots; the items
// 10305 and 10310 take their quantity in whole days (hundredths / 100,
// rounded) off the day count, which stops at 0.
void SubtractPostedCorrectionItems(CorrectionTotals& totals, const PackedPayroll& payslip);

// For a payslip with an employee and a month: one item per slot of the
// month's posted correction whose amount or day count is not 0, in slot
// order, amount = slot x 0.01, quantity the days (0 for the other slots).
void AddPostedCorrectionItems(PayrollRecord& payslip, int month, int year);
// The same for the payslip block of a payroll master correction, as the
// master-correction items (no item for the slots 69 and 73).
void AddMasterCorrectionBlock(PayrollRecord& payslip, const CorrectionTotals& block);
// AddMasterCorrectionBlock with the payslip block of the first of the
// employee's payroll master corrections whose payslip block is of the month.
void AddMasterCorrectionItems(PayrollRecord& payslip, int month, int year);
