/*
 * Fills, reads and combines declaration-1 records. A stored month falls back to defaults from the
 * Staff record, while a closed month is computed anew from archived Staff, payroll data and
 * payslip records with that month's payment kinds. For two records of one person, the remaining
 * functions find the linked id, compare the insurance data, and add up the amounts or hold the
 * joint incomes within a maximum. The public functions that fill a record clear it first, so
 * callers may reuse one.
 */
#include "payroll/declarations/declaration_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "shared/records/economic_activity_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_ids.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

void SetStaffInsuranceFields(Declaration1Record& out, int kind, int group,
                             std::uint32_t activityId) {
  out.bytes[decl::kInsuredKind] = std::uint8_t(kind);
  out.bytes[decl::kQualificationGroup] = std::uint8_t(group);
  // Five bytes hold four characters and a terminator, so a code such as 84112 is kept as 8411 and
  // a zero byte.
  std::array<char, 5> activity{};
  TableGetFieldString(kTableEconomicActivities, activityId, kEconomicActivityFieldCode, activity);
  std::memcpy(&out.bytes[decl::kActivityCode], activity.data(), activity.size());
}

// The view points into the record and must not outlive it. The length stops at five, so a code
// without a terminator does not run into the next field.
std::string_view ActivityCode(const Declaration1Record& r) {
  const char* text = reinterpret_cast<const char*>(&r.bytes[decl::kActivityCode]);
  return {text, strnlen(text, 5)};
}

}  // namespace

void InitDeclarationFromStaffRecord(Declaration1Record& out, ConstRecordSpan staff) {
  out.bytes.fill(0);
  if (staff.empty()) return;
  SetStaffInsuranceFields(out, GetFieldInt(staff, kStaffFieldInsuredKind, 4),
                          GetFieldInt(staff, kStaffFieldEmployerGroup, 4),
                          std::uint32_t(GetFieldInt(staff, kStaffFieldEconomicActivity, 4)));
}

void DefaultDeclarationRecord(std::uint32_t staffId, Declaration1Record& out) {
  out.bytes.fill(0);
  SetStaffInsuranceFields(
      out, TableGetFieldInt(kTableStaff, staffId, kStaffFieldInsuredKind, 4),
      TableGetFieldInt(kTableStaff, staffId, kStaffFieldEmployerGroup, 4),
      std::uint32_t(TableGetFieldInt(kTableStaff, staffId, kStaffFieldEconomicActivity, 4)));
  std::memcpy(&out.bytes[decl::kDaysCode], "00000", 6);
}

bool GetDeclarationRecord(std::uint32_t staffId, int month, int year, Declaration1Record& out) {
  RecordBuffer noi{};
  if (TableReadRecord(kTableDeclarationData, staffId, noi) &&
      ReadDeclarationMonth(month, year, out, noi))
    return true;
  DefaultDeclarationRecord(staffId, out);
  return false;
}

void BuildDeclarationRecord(std::uint32_t staffId, int month, int year, Declaration1Record& out) {
  out.bytes.fill(0);
  if (staffId == 0 || !IsValidDate(1, month, year)) return;
  RecordBuffer staff{};
  // Without a Staff record the result stays zeroed. Missing payroll data or a missing payslip is
  // replaced by a fresh record below, and the month is still computed.
  if (!ReadCorrectedStaff(staffId, month, year, staff) &&
      !ReadArchivedRecord(kTableStaff, staffId, month, year, staff))
    return;
  RecordBuffer salData{}, payslip{};
  if (!ReadCorrectedSalData(staffId, month, year, salData) &&
      !ReadArchivedRecord(kTablePayrollData, staffId, month, year, salData))
    TableFreshRecord(kTablePayrollData, staffId, salData);
  if (!ReadCorrectedPayrollRecord(staffId, month, year, payslip) &&
      !ReadArchivedRecord(kTablePayslips, staffId, month, year, payslip))
    TableFreshRecord(kTablePayslips, staffId, payslip);
  // The lock lasts to the end of the function and so covers the switch of payment kinds, the
  // computation and the switch back. A return added in between would leave the archived kinds in
  // use.
  EngineLock lock;
  UseArchivedPaymentKinds(month, year);
  ComputeDeclarationRecord(out, month, year, staff, salData, payslip, false);
  RestoreCurrentPaymentKinds();
}

bool SameInsuranceData(const Declaration1Record& a, const Declaration1Record& b) {
  return a.bytes[decl::kInsuredKind] == b.bytes[decl::kInsuredKind] &&
         ActivityCode(a) == ActivityCode(b) &&
         a.bytes[decl::kQualificationGroup] == b.bytes[decl::kQualificationGroup] &&
         a.bytes[decl::kWorkingTimeCode] == b.bytes[decl::kWorkingTimeCode] &&
         a.bytes[decl::kDaysCode + 4] == b.bytes[decl::kDaysCode + 4];
}

// Each call adds again, so a pair must be merged only once; the linked record stays as it is.
void AddLinkedDeclarationAmounts(Declaration1Record& record, const Declaration1Record& linked) {
  for (std::size_t offset :
       {decl::kHealthIncome, decl::kSocialExpenses, decl::kInsurableIncome, decl::kGrossPay,
        decl::kTaxableIncome, decl::kNetPay, decl::kMonthlyTax})
    SetDeclarationAmount(
        record, offset,
        double(DeclarationAmount(record, offset)) + double(DeclarationAmount(linked, offset)));
}

void CapJointDeclarationIncome(Declaration1Record& lower, Declaration1Record& higher,
                               double maximum) {
  // A maximum below one cent means that no limit applies.
  if (maximum < 0.01) return;
  const auto cents = [](const Declaration1Record& r, std::size_t offset) {
    return std::int64_t(MoneyToCents(RoundMoney(DeclarationAmount(r, offset))));
  };
  const std::int64_t x = MoneyToCents(RoundMoney(maximum));
  // In the order they are lowered; the last one is the lower record's
  // insurable income, which takes the whole maximum when all else fails.
  struct Value {
    Declaration1Record* record;
    std::size_t offset;
    std::int64_t cents;
  };
  std::array<Value, 6> values{{
      {&higher, decl::kUnpaidLeaveHealthIncome, 0},
      {&lower, decl::kUnpaidLeaveHealthIncome, 0},
      {&higher, decl::kHealthIncome, 0},
      {&lower, decl::kHealthIncome, 0},
      {&higher, decl::kInsurableIncome, 0},
      {&lower, decl::kInsurableIncome, 0},
  }};
  std::int64_t sum = 0;
  for (Value& v : values) sum += v.cents = cents(*v.record, v.offset);
  if (sum <= x) return;
  bool settled = false;
  // Each value gives way as far as needed, down to zero, before the next is touched. With a
  // maximum of 2000 and a sum of 2250, an unpaid-leave income of 100 drops to 0, then one of 50,
  // leaving 2100; a health income of 200 then drops to 100 and the loop ends.
  for (std::size_t i = 0; i + 1 < values.size() && !settled; ++i) {
    const std::int64_t others = sum - values[i].cents;
    const std::int64_t lowered = x - others;
    values[i].cents = std::max<std::int64_t>(0, lowered);
    sum = others + values[i].cents;
    settled = lowered >= 0;
  }
  // Here the other five are zero and the lower insurable income alone exceeds the maximum.
  if (!settled) values.back().cents = x;
  for (const Value& v : values)
    SetDeclarationAmount(*v.record, v.offset, CentsToMoney(std::int32_t(v.cents)));
}

std::uint32_t GetArchivedLinkedStaffId(std::uint32_t staffId, int month, int year) {
  RecordBuffer staff{};
  if (!ReadArchivedRecord(kTableStaff, staffId, month, year, staff)) return 0;
  const auto linked = std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
  if (linked == 0) return 0;
  RecordBuffer other{};
  // Both records are looked up in the same month's archive, so later changes to the current table
  // do not affect the link.
  if (!ReadArchivedRecord(kTableStaff, linked, month, year, other) ||
      RecordHasFlag(other, kRecordDeleted))
    return 0;
  return linked;
}
