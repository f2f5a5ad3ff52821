// What the payment item dialogs read from and write into a record of
// Payments.dat (table 10100): the lists they offer, the older forms of the
// stored values, the participation string of the sums, the locks of the
// program's own items and the income code of the non-taxed items.  Plain
// functions, so the rules hold without a dialog on show.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/codec.h"
#include "shared/ui/combo_fillers.h"

// ---- the lists of the dialogs (1251 texts, ended by a null text) ----------------

extern const ComboListEntry kAccrualCalcTypes[];
extern const ComboListEntry kAbsenceCalcTypes[];
extern const ComboListEntry kDeductionCalcTypes[];
extern const ComboListEntry kTaxReductions[];
extern const ComboListEntry kDeclarationDayGroups[];
// The hourly rate, offered only to the accrual 10125.
inline constexpr std::int32_t kHourlyRateCalcType = 5;
inline constexpr std::uint32_t kHourlyRateCode = 10125;
// The absence type whose daily amount is entered per employee.
inline constexpr std::int32_t kDailyAmountCalcType = 6;

// A sum the dialogs offer in their participation list.
struct ParticipationSum {
  int number;
  std::string_view name;  // 1251
};
// Sums 1-5 and 7-11 (sum 11 is the last); the absence dialog leaves out 11.
std::span<const ParticipationSum> ParticipationSums(bool withOvertimeBase);
inline constexpr int kOvertimeBaseSum = 11;
inline constexpr int kSocialExpenseSum = 5;
inline constexpr int kTaxableSum = 2;

// ---- stored values ---------------------------------------------------------------

// Field 10, the days an accrual is paid for: 'Д'/'д' or '1' read as 1, '2'
// as 2, anything else as 0.
int ReadPaidForDays(ConstRecordSpan record);
// Field 22, the wage-fund type: 'Д'/'д' first read as 1, else the number.
int ReadFundType(ConstRecordSpan record);
// A yes-field as the dialogs read it: exactly "Да".
bool IsYesField(ConstRecordSpan record, std::int16_t tag);
// The sums whose positions of field 13 hold '1', in order.
std::vector<int> ReadParticipation(ConstRecordSpan record);
// Field 13 of the checked sums: position sum − 1 is '1', every earlier one
// not set '0'; the string ends after the highest checked sum (empty when
// none is checked).
std::string ParticipationText(std::span<const int> checkedSums);
// The income code the dialogs show: 107 for an employer-paid sickness code,
// else field 23 (a 2-byte number) when in 101-199, else 0.
int ReadReportCode(ConstRecordSpan record);

// ---- locks ------------------------------------------------------------------------

// What of an accrual the user may not change; the short name and the
// non-taxed box are always free.
struct AccrualLocks {
  bool fullName = false;
  bool calcType = false;
  bool paidFor = false;
  bool keptAtClose = false;
  bool fundType = false;
  bool sums = false;         // the whole participation list
  bool sumsButLast = false;  // every sum but the last (the seniority bonus)
};
// From the item number (field 5) and the code.
AccrualLocks GetAccrualLocks(std::uint32_t code, int itemNumber);
// Whether the sum of overtime pay (sum 11) is offered for this code and
// calculation type; codes 10000 and 10005 keep theirs as they are.
bool OffersOvertimeBase(std::uint32_t code, int calcType);
// The program's own absences whose name, type, service, declaration group,
// sums and fund type are fixed.  Items without a number are free.
bool IsAbsenceLocked(std::uint32_t code, std::string_view itemNumberField);
// The deductions the user may change beyond the short name.
bool IsDeductionEditable(std::uint32_t code);

// ---- saving -----------------------------------------------------------------------

// Writes a text field (an empty text removes it).  False when the record has
// no room for it; the record is then as it was.
bool StoreField(RecordSpan record, std::int16_t tag, std::string_view text);

// What the accrual dialog stores.
struct AccrualChoice {
  std::string fullName, shortName;
  bool calcTypeEnabled = true;
  std::int64_t calcType = 0;
  int paidFor = 0;   // 0 all working days, 1 worked days, 2 worked days and paid leave
  int fundType = 0;  // index in "-", "ФРЗ", "СБКО"
  bool keptAtClose = false;
  std::vector<int> sums;
};
// Fields 6, 7, 8 (when enabled), 10, 22, 21 and 13; false when one did not fit.
bool StoreAccrualFields(RecordSpan record, const AccrualChoice& choice);

// What the absence dialog stores.
struct AbsenceChoice {
  std::string fullName, shortName;
  std::int64_t calcType = 0;
  bool dayGroupEnabled = true;
  std::int64_t dayGroup = 0;
  bool countsForService = false;
  int fundType = 0;  // index in "-", "ФРЗ"
  std::vector<int> sums;
};
// Fields 6, 7, 8, 2, 3, 4, 12 (when enabled), 14 and 22.  Field 13 is
// written last, after the income code (StoreParticipation).
bool StoreAbsenceFields(RecordSpan record, const AbsenceChoice& choice);
bool StoreParticipation(RecordSpan record, std::span<const int> sums);

// What the deduction dialog stores.
struct DeductionChoice {
  std::string fullName, shortName;
  bool calcTypeEnabled = true;
  std::int64_t calcType = 0;
  std::int64_t reduction = 0;
  bool keptAtClose = false;
};
// Fields 6, 7, 8 (when enabled), 11 and 21.
bool StoreDeductionFields(RecordSpan record, const DeductionChoice& choice);

// How the income code of an accrual or absence is settled on saving.
enum class ReportCodeRule {
  EmployerPaidSick,  // always 107
  NotNonTaxed,       // 0, the field goes
  Conflict,          // non-taxed yet in the taxable sum: refused
  Typed,             // the code typed, 104-111
};
ReportCodeRule GetReportCodeRule(std::uint32_t code, bool nonTaxed, bool inTaxableSum);
inline constexpr int kEmployerPaidSickReportCode = 107;
inline constexpr int kFirstReportCode = 104;
inline constexpr int kLastReportCode = 111;
// Field 23 as a 2-byte number; 0 removes it.
bool StoreReportCode(RecordSpan record, int code);
