// The payslip of one employee for one month: the PayrollRecord the engine
// builds in memory, its integer image PackedPayroll, and its stored form, the
// employee's record of Payroll.dat (table 10200) and of the month archives.
//
// The stored form round-trips: UnpackPayroll after PackPayroll gives the
// record back with every amount and base rounded to the stotinka, accrual
// quantities to the hundredth and deduction quantities to the thousandth, and
// the totals equal to the sums of the item amounts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/records/codec.h"

// At most this many accruals and this many deductions per payslip.
inline constexpr int kMaxPayslipItems = 32;
// The income-tax deduction, always the first deduction of a payslip.
inline constexpr std::uint16_t kIncomeTaxCode = 14000;

// A payslip in memory.  Item order is meaningful: accruals keep the order in
// which the calculation added them.  Slots past the counts are zero.
struct PayrollRecord {
  std::uint32_t employeeId = 0;  // RecordId of the Staff.dat (and Payroll.dat) record
  std::uint8_t flags = 0;        // tag 101: nonzero = changed by hand
  std::uint8_t accrualCount = 0;
  std::array<std::uint16_t, kMaxPayslipItems> accrualCodes{};
  std::array<float, kMaxPayslipItems> accrualQuantities{};  // days, hours, percent or 0
  std::array<double, kMaxPayslipItems> accrualAmounts{};
  std::uint8_t deductionCount = 0;
  std::array<std::uint16_t, kMaxPayslipItems> deductionCodes{};
  std::array<float, kMaxPayslipItems> deductionQuantities{};  // percent or 0
  std::array<double, kMaxPayslipItems> deductionAmounts{};
  double totalAccruals = 0;
  double totalDeductions = 0;
  double taxBase = 0;
  double insurableIncome = 0;
  double holidayBase = 0;

  bool operator==(const PayrollRecord&) const = default;
};

// The integer image of a payslip, from which the stored form is written and
// into which it is read.  The recalculation compares two images to decide
// whether a payslip changed.  Slots past the counts are zero; the two sums
// are sums of the integer amounts.
struct PackedPayroll {
  std::uint32_t employeeId = 0;
  std::uint8_t flags = 0;
  std::uint8_t accrualCount = 0;
  std::array<std::int16_t, kMaxPayslipItems> accrualCodes{};
  std::array<std::uint16_t, kMaxPayslipItems> accrualQuantities{};  // hundredths
  std::array<std::int32_t, kMaxPayslipItems> accrualAmounts{};      // stotinki
  std::uint8_t deductionCount = 0;
  std::array<std::int16_t, kMaxPayslipItems> deductionCodes{};
  std::array<std::uint16_t, kMaxPayslipItems> deductionQuantities{};  // thousandths
  std::array<std::int32_t, kMaxPayslipItems> deductionAmounts{};      // stotinki
  std::int32_t accrualSum = 0;
  std::int32_t deductionSum = 0;
  std::int32_t taxBase = 0;          // tag 111
  std::int32_t insurableIncome = 0;  // tag 112
  std::int32_t holidayBase = 0;      // tag 113

  bool operator==(const PackedPayroll&) const = default;
};

// The stored form: the Payroll.dat record of an employee (RecordId = the
// employee's Staff RecordId).  Integer fields that are 0 are not stored.  The
// items follow one another from tag 201, the accruals first, then the
// deductions, 8 bytes each: i16 payment code, u16 quantity (hundredths for
// accruals, thousandths for deductions), i32 amount in stotinki,
// little-endian.  Item tags after the last item, up to 264, are absent.  The
// totals are not stored.
struct PayslipTableRecord {
  static constexpr std::int16_t kFlagsTag = 101;            // 1 byte
  static constexpr std::int16_t kTaxBaseTag = 111;          // 4 bytes, stotinki
  static constexpr std::int16_t kInsurableIncomeTag = 112;  // 4 bytes, stotinki
  static constexpr std::int16_t kHolidayBaseTag = 113;      // 4 bytes, stotinki
  static constexpr std::int16_t kAccrualCountTag = 191;     // 1 byte
  static constexpr std::int16_t kDeductionCountTag = 192;   // 1 byte
  static constexpr std::int16_t kFirstItemTag = 201;
  static constexpr std::int16_t kLastItemTag = 264;
  static constexpr std::size_t kItemSize = 8;
  // The largest stored quantity: 655.35 for accruals, 65.535 for deductions.
  static constexpr std::int32_t kMaxStoredQuantity = 65535;
};

// ---- item lists -----------------------------------------------------------------

// Appends an accrual; false (nothing done) when 32 exist.  An item that
// finds its list full is noted in Errors.log (once per employee and code in a
// run), so a caller with nothing more to do may discard the result.
[[nodiscard]] bool AddAccrualItem(std::uint16_t code, float quantity, double amount,
                                  PayrollRecord& record);
// Removes the item and shifts the rest down, zeroing the freed last slot;
// nothing for an index out of range.
void RemoveAccrualItem(int index, PayrollRecord& record);
[[nodiscard]] bool AddDeductionItem(std::uint16_t code, float quantity, double amount,
                                    PayrollRecord& record);
// Inserts at the position (clamped to 0..count), shifting later items up;
// false (nothing done) when 32 exist.
[[nodiscard]] bool InsertDeductionItem(int position, std::uint16_t code, float quantity,
                                       double amount, PayrollRecord& record);
void RemoveDeductionItem(int index, PayrollRecord& record);

// ---- conversions ----------------------------------------------------------------

// The integer image of a payslip: quantities in hundredths (accruals) and
// thousandths (deductions), amounts and bases in stotinki, the two sums
// added up from the integer amounts.  A quantity outside 0..65535 of its unit
// is held at that range's end and noted in Errors.log (once per employee and
// code in a run); a count above 32 packs 32 items.
void PackPayrollItems(PackedPayroll& out, const PayrollRecord& record);
// Writes the image into the record's fields: tags 101, 111, 112, 113, 191,
// 192 (each removed when 0), the items from tag 201, then removes every item
// tag after the last item up to 264.  The RecordId is the caller's.  Returns
// the record's used length.
std::size_t WritePayrollFields(const PackedPayroll& packed, RecordSpan record);
// PackPayrollItems then WritePayrollFields; 0 for an empty buffer.
std::size_t PackPayroll(const PayrollRecord& record, RecordSpan buffer);
// Reads the stored form into an image: the RecordId, the tags and the items;
// the sums are recomputed from the items.  An empty record gives a zero
// image.  A damaged record whose counts exceed 32 yields its first 32 items
// of each list (noted in Errors.log once per record in a run); a missing item
// reads as zeros.
void UnpackPayrollItems(PackedPayroll& out, ConstRecordSpan record);
// UnpackPayrollItems, then every quantity, amount, sum and base converted
// back to its value in memory.
void UnpackPayroll(PayrollRecord& out, ConstRecordSpan record);

// The thousandths form of a quantity or rate that older data stored in
// hundredths: q * 0.01 read back as thousandths (q * 10).  A result above
// 65535 is held at 65535 and noted in Errors.log under the file's name with
// the record and code it belongs to.
std::uint16_t ConvertOldDeductionQuantity(std::uint16_t hundredths, std::string_view fileName,
                                          std::uint32_t recordId, std::int32_t code);
