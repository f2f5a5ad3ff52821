/*
 * Builds the declaration-1 text file in memory and replaces the target in one step.
 * WriteNapDeclarationFile walks the listed employees and their months, filters them, joins or caps
 * linked records and hands each remaining month to WriteDeclarationLines. That function derives
 * the insured periods from a day calendar and splits the record when there are too many for one
 * line. The day calendar has a slot on each side of the month: slot 0 for the day before the 1st
 * and the slot after the last day for what follows. The other functions find the year of the
 * marked months, choose the file name, and pack, store and read back the summary of what was
 * written.
 */
#include "payroll/declarations/declaration_file.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "payroll/declarations/declaration_records.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/statutory.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::uint8_t kSalDataPaid = 1;  // bit 0 of SalData field 101
constexpr char kEndOfFile = 0x1A;
// The first month a file may hold.
constexpr int kFirstFileMonthIndex = 2005 * 12;

// Numbers the months without gaps, so that ranges crossing a year compare as plain integers:
// December 2004 is 24059 and January 2005 is 24060.
int MonthIndex(int month, int year) {
  return year * 12 + (month - 1);
}

// Windows' MulDiv: a * b / c rounded half away from zero; 0 for c = 0.
int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  const long long product = 2LL * a * b;
  // Doubling both sides lets half of the divisor be added without a fraction: 1 * 5 / 2 becomes
  // (10 + 2) / 4 = 3.
  const long long q = (product + (product >= 0 ? c : -c)) / (2LL * c);
  return int(q);
}

// The employee's NOIData record from the open archive or table 10210.
bool ReadNoiRecord(const TableDataContainer* archive, std::uint32_t staffId, RecordSpan out) {
  if (!archive) return TableReadRecord(kTableDeclarationData, staffId, out);
  const int n = archive->IndexOf(staffId);
  return n >= 0 && archive->ReadRecordAt(n, out);
}

// An entry without a RecordId never passes, whatever the other filters say.
bool PassesFilters(const NapFileRequest& request, const NapStaffEntry& entry) {
  return entry.staffId != 0 && (request.employer == 0 || entry.employer == request.employer) &&
         (request.includeLeft || !entry.left);
}

// Both ends are included, and a range whose end lies before its start counts 0.
int CountInsured(const InsuredDays& calendar, int from, int to) {
  int count = 0;
  for (int d = from; d <= to; ++d) count += calendar[std::size_t(d)] ? 1 : 0;
  return count;
}

// Overwrites just the two day digits inside the days code and leaves its other characters alone.
// The clamp guarantees exactly two digits: 7 is stored as "07".
void SetInsuredDaysOfCode(Declaration1Record& r, int days) {
  const std::string digits = StrPrintf("%02d", std::clamp(days, 0, 99));
  r.bytes[decl::kDaysCode + 1] = std::uint8_t(digits[0]);
  r.bytes[decl::kDaysCode + 2] = std::uint8_t(digits[1]);
}

// Adds to the file only after formatting has succeeded, so a refused record leaves no partial line
// behind.
bool AppendLine(std::string& file, std::string& line, int month, int year, std::uint32_t staffId,
                const Declaration1Record& record, DeclarationRefusal* refusal) {
  if (FormatDeclarationLine(line, month, year, staffId, record, refusal) == 0) return false;
  file += line;
  return true;
}

// The linked record's month as the employee's own month is read.
void ReadLinkedMonth(const NapFileRequest& request, std::uint32_t linked, int month, int year,
                     bool current, Declaration1Record& out) {
  if (current) {
    GetOrBuildDeclarationRecord(linked, month, year, out);
    return;
  }
  if (request.archive) {
    RecordBuffer noi{};
    // When the archive has no record or no such month, the default record stands in, so the caller
    // can join or cap without a special case.
    if (!ReadNoiRecord(request.archive, linked, noi) ||
        !ReadDeclarationMonth(month, year, out, noi))
      DefaultDeclarationRecord(linked, out);
    return;
  }
  GetDeclarationRecord(linked, month, year, out);
}

// Gives 0 for a link to a missing or deleted record, so the employee is then treated as a single
// one.
std::uint32_t CurrentLinkedStaffId(std::uint32_t staffId) {
  const auto linked =
      std::uint32_t(TableGetFieldInt(kTableStaff, staffId, kStaffFieldLinkedRecord, 4));
  if (linked == 0 || TableIndexOfId(kTableStaff, linked) < 0 || TableIsDeleted(kTableStaff, linked))
    return 0;
  return linked;
}

// Stretches the summary to take in one more employee-month. The count must go up last, because
// both tests above it use 0 to recognise the first month.
void Widen(NapFileSummary& s, int month, int year) {
  if (s.count == 0 || MonthIndex(month, year) < MonthIndex(s.firstMonth, s.firstYear)) {
    s.firstMonth = month;
    s.firstYear = year;
  }
  if (s.count == 0 || MonthIndex(month, year) > MonthIndex(s.lastMonth, s.lastYear)) {
    s.lastMonth = month;
    s.lastYear = year;
  }
  ++s.count;
}

}  // namespace

// Fixes the stored layout: one byte for the month and two for the year, the same again for the
// last month, then two bytes for the count. UnpackNapFileSummary must read the same offsets.
std::array<std::uint8_t, kNapFileSummarySize> PackNapFileSummary(const NapFileSummary& s) {
  std::array<std::uint8_t, kNapFileSummarySize> bytes{};
  bytes[0] = std::uint8_t(s.firstMonth);
  WriteU16(&bytes[1], std::uint16_t(s.firstYear));
  bytes[3] = std::uint8_t(s.lastMonth);
  WriteU16(&bytes[4], std::uint16_t(s.lastYear));
  WriteU16(&bytes[6], std::uint16_t(s.count));
  return bytes;
}

NapFileSummary UnpackNapFileSummary(std::span<const std::uint8_t, kNapFileSummarySize> bytes) {
  return {bytes[0], ReadU16(&bytes[1]), bytes[3], ReadU16(&bytes[4]), ReadU16(&bytes[6])};
}

std::filesystem::path NapFileSummaryPath() {
  return FindDataFile(GetProgramFolder(), "NOIInfo.cfg");
}

bool WriteNapFileSummary(const NapFileSummary& summary) {
  const auto bytes = PackNapFileSummary(summary);
  return WriteFileAtomic(NapFileSummaryPath(), bytes);
}

NapFileSummary ReadNapFileSummary() {
  std::array<std::uint8_t, kNapFileSummarySize> bytes{};
  if (ReadFilePrefix(NapFileSummaryPath(), bytes) < bytes.size()) return {};
  return UnpackNapFileSummary(bytes);
}

// The limits are tested from the newest down, so 2016 passes over the first two and stops at 2015,
// while year 0 falls through to the oldest name.
std::string NapFileNameForYear(int year) {
  if (year >= 2021) return "EMPL2021.TXT";
  if (year >= 2017) return "EMPL2017.TXT";
  if (year >= 2015) return "EMPL2015.TXT";
  return "EMPL2000.TXT";
}

MarkedYear FindMarkedDeclarationYear(const NapFileRequest& request,
                                     std::span<const NapStaffEntry> staff) {
  MarkedYear found;
  const NapMonthRange& range = request.range;
  for (const NapStaffEntry& entry : staff) {
    if (!PassesFilters(request, entry)) continue;
    RecordBuffer noi{};
    if (!ReadNoiRecord(request.archive, entry.staffId, noi)) continue;
    int month = range.firstMonth, year = range.firstYear;
    for (; MonthIndex(month, year) <= MonthIndex(range.lastMonth, range.lastYear);
         NextMonth(month, year)) {
      Declaration1Record r;
      // Looks only at months stored in the employee's record; nothing is built here, not even for
      // the current month.
      if (!ReadDeclarationMonth(month, year, r, noi) ||
          !(r.Flags() & Declaration1Record::kFlagForSending) ||
          (request.correctionsOnly && r.CorrectionCode() == 0))
        continue;
      if (found.year == 0) {
        found.year = year;
      } else if (found.year != year) {
        // One second year settles the answer, so the search ends here; the year returned is the
        // first one met.
        found.mixed = true;
        return found;
      }
    }
  }
  return found;
}

// For an earlier month the corrected copy is tried first, and the archive is read only when there
// is none. The output always ends up filled, since a fresh record replaces a failed read.
void ReadDeclarationStaffRecord(std::uint32_t staffId, int month, int year, int currentMonth,
                                int currentYear, RecordSpan out) {
  const bool found = MonthIndex(month, year) >= MonthIndex(currentMonth, currentYear)
                         ? TableReadRecord(kTableStaff, staffId, out)
                         : ReadCorrectedStaff(staffId, month, year, out) ||
                               ReadArchivedRecord(kTableStaff, staffId, month, year, out);
  if (!found) TableFreshRecord(kTableStaff, staffId, out);
}

bool IsLeftBeforeDeclarationMonth(std::uint32_t staffId, int month, int year, int currentMonth,
                                  int currentYear) {
  const bool current = MonthIndex(month, year) >= MonthIndex(currentMonth, currentYear);
  RecordBuffer staff{};
  const bool found = current ? TableReadRecord(kTableStaff, staffId, staff)
                             : ReadCorrectedStaff(staffId, month, year, staff) ||
                                   ReadArchivedRecord(kTableStaff, staffId, month, year, staff);
  // No record is taken as having left, which is why this reads the tables itself:
  // ReadDeclarationStaffRecord would hide the miss behind a fresh record.
  if (!found) return true;
  int day = 0, leftMonth = 0, leftYear = 0;
  // An empty, unreadable or impossible date counts as no leave date. For May, a leave date of 1
  // May goes on to the payroll check below, while 2 May returns false here.
  if (!ParseDate(ValueType::DATE, GetFieldText(staff, kStaffFieldLeaveDate), day, leftMonth,
                 leftYear) ||
      !IsValidDate(day, leftMonth, leftYear) ||
      CompareDates(day, leftMonth, leftYear, 1, month, year) > 0)
    return false;
  RecordBuffer salData{};
  const bool paid = current
                        ? TableReadRecord(kTablePayrollData, staffId, salData)
                        : ReadCorrectedSalData(staffId, month, year, salData) ||
                              ReadArchivedRecord(kTablePayrollData, staffId, month, year, salData);
  // Someone who left but still has a paid month counts as present; missing payroll data counts as
  // unpaid.
  return !paid || (GetFieldInt(salData, kSalDataFieldFlags, 1) & kSalDataPaid) == 0;
}

// Records a period at each insured day followed by an uninsured one, then adds at most one period
// still open at the month's end. With days 3 to 10 and 20 onwards insured, past the end of a
// 30-day month, the results are 3 to 10 and 20 to 0. If the month and both neighbouring slots are
// all alike there is no boundary, and the count is 0 whether insured or not.
int FindInsuredPeriods(const InsuredDays& calendar, int daysInMonth, std::array<int, 31>& starts,
                       std::array<int, 31>& ends) {
  starts.fill(0);
  ends.fill(0);
  const int n = std::clamp(daysInMonth, 0, 31);
  const auto flag = [&](int i) { return calendar[std::size_t(i)] != 0; };
  bool allEqual = true;
  for (int i = 1; i <= n + 1; ++i) allEqual = allEqual && flag(i) == flag(0);
  if (allEqual) return 0;
  const auto rising = [&](int l) { return !flag(l - 1) && flag(l); };
  int count = 0, lastEnd = 0;
  for (int k = 0; k <= n && count < 31; ++k) {
    if (!flag(k) || flag(k + 1)) continue;
    int start = 0;
    // Walks back to the nearest day on which the insurance began. If there is none, the period was
    // already running in slot 0 and its start stays 0.
    for (int l = k; l >= 1; --l)
      if (rising(l)) {
        start = l;
        break;
      }
    starts[std::size_t(count)] = start;
    ends[std::size_t(count)] = k;
    ++count;
    lastEnd = k;
  }
  // Searches only after the last closed period, so a period already recorded is not found twice.
  for (int l = std::max(1, lastEnd + 1); l <= n && count < 31; ++l)
    if (rising(l)) {
      starts[std::size_t(count)] = l;
      ends[std::size_t(count)] = 0;
      ++count;
      break;
    }
  return count;
}

// Moves a share of the source into the part, so the source shrinks with each call and d must be
// the days it still covers, not those of the whole month. The caller sets the source's own days
// code afterwards.
void SplitDeclarationRecord(Declaration1Record& part, Declaration1Record& source, int n, int d) {
  part = source;
  SetInsuredDaysOfCode(part, n);
  int sum = 0;
  bool first = true;
  for (std::size_t offset : {decl::kDaysWithContributions, decl::kSickDays, decl::kChildCareDays,
                             decl::kDaysWithoutContributions, decl::kUnpaidLeaveDays,
                             decl::kOccupationalDiseaseDays, decl::kEmployerPaidSickDays}) {
    const int value = source.bytes[offset];
    // Rounding can push the shares past n, so later counts give way to earlier ones. With n = 10
    // and d = 20, 17 contribution days give 9 and 3 sick days would give 2; as 11 exceeds 10, the
    // sick days get 1 and the source keeps 8 and 2.
    int share = std::clamp(MulDiv(n, value, d), 0, value);
    if (!first && sum + share > n) share = std::max(0, n - sum);
    first = false;
    sum += share;
    part.bytes[offset] = std::uint8_t(share);
    source.bytes[offset] = std::uint8_t(value - share);
  }
  const int hoursDigit = source.bytes[decl::kDaysCode + 4] - '0';
  const int worked = ReadU16(&source.bytes[decl::kWorkedHours]);
  // Hours follow the part's contribution days times the daily hours digit of the code, not the
  // ratio n / d: 9 days at 8 hours give 72. A character that is not a digit is forced into 0 to 9,
  // and the result never exceeds the hours available.
  const int partWorked = std::clamp(
      part.bytes[decl::kDaysWithContributions] * std::clamp(hoursDigit, 0, 9), 0, worked);
  WriteU16(&part.bytes[decl::kWorkedHours], std::uint16_t(partWorked));
  WriteU16(&source.bytes[decl::kWorkedHours], std::uint16_t(worked - partWorked));
  const int overtime = ReadU16(&source.bytes[decl::kOvertimeHours]);
  const int partOvertime = std::clamp(MulDiv(n, overtime, d), 0, overtime);
  WriteU16(&part.bytes[decl::kOvertimeHours], std::uint16_t(partOvertime));
  WriteU16(&source.bytes[decl::kOvertimeHours], std::uint16_t(overtime - partOvertime));
  for (std::size_t offset :
       {decl::kInsurableIncome, decl::kHealthIncome, decl::kChildCareIncome, decl::kBenefitBase,
        decl::kSocialExpenses, decl::kPensionBase, decl::kUnpaidLeaveHealthIncome, decl::kGrossPay,
        decl::kTaxableIncome, decl::kVoluntaryPension, decl::kVoluntaryHealth, decl::kNetPay,
        decl::kMonthlyTax}) {
    const double value = DeclarationAmount(source, offset);
    const double share = d > 0 ? RoundMoney(n * value / d) : 0.0;
    SetDeclarationAmount(part, offset, share);
    // The source keeps the difference instead of a second rounded share, so no cent is lost: 10 of
    // 30 days of 1000.00 take 333.33 and leave 666.67.
    SetDeclarationAmount(source, offset, value - share);
  }
}

int WriteDeclarationLines(std::string& file, int month, int year, int currentMonth, int currentYear,
                          std::uint32_t staffId, const Declaration1Record& record,
                          DeclarationRefusal* refusal) {
  // Set before anything can return, so a caller that gets 0 lines for an invalid month still finds
  // a reason.
  if (refusal) *refusal = DeclarationRefusal::kNothingToReport;
  const int days = DaysInMonth(month, year);
  if (days == 0) return 0;
  RecordBuffer staff{};
  ReadDeclarationStaffRecord(staffId, month, year, currentMonth, currentYear, staff);
  InsuredDays calendar{};
  BuildInsuredDaysCalendar(staffId, month, year, staff, calendar);
  // Insurance that ended before the 1st would otherwise be found as a period with start and end
  // both 0, taking up one of the five places.
  if (calendar[0] && !calendar[1]) calendar[0] = 0;

  std::array<int, 31> starts{}, ends{};
  int periods = FindInsuredPeriods(calendar, days, starts, ends);
  int insured = CountInsured(calendar, 1, days);
  // The splits below take amounts away from this copy; the caller's record stays untouched.
  Declaration1Record rest = record;
  std::string line;
  int lines = 0;
  // Each pass writes the first five periods and leaves the rest for the next. Seven periods
  // therefore give one line of five and one of two.
  while (periods > 5) {
    const int sixth = starts[5];
    const int before = CountInsured(calendar, 1, sixth - 1);
    const InsuredDays whole = calendar;
    // Clearing runs through the slot after the month too, so the fifth period is not followed by
    // one that seems to go on beyond the month.
    for (int i = sixth; i <= days + 1; ++i) calendar[std::size_t(i)] = 0;
    Declaration1Record part;
    SplitDeclarationRecord(part, rest, before, insured);
    // Must follow the split: the amounts left in rest now belong to this smaller number of days,
    // which is the divisor of the next pass.
    insured -= before;
    SetInsuredPeriodDays(part, calendar, days);
    if (!AppendLine(file, line, month, year, staffId, part, refusal)) return lines;
    ++lines;
    calendar = whole;
    // Slot 0 is cleared with the days already written, so the sixth period becomes the first one
    // of the remaining calendar.
    for (int i = 0; i < sixth; ++i) calendar[std::size_t(i)] = 0;
    // Needed only after a split; a month that fits on one line keeps the days code of its record.
    SetInsuredDaysOfCode(rest, CountInsured(calendar, 1, days));
    periods = FindInsuredPeriods(calendar, days, starts, ends);
  }
  SetInsuredPeriodDays(rest, calendar, days);
  if (AppendLine(file, line, month, year, staffId, rest, refusal)) ++lines;
  return lines;
}

NapFileResult WriteNapDeclarationFile(const NapFileRequest& request,
                                      std::span<const NapStaffEntry> staff,
                                      const IncompleteDeclarationSink& incomplete) {
  NapFileResult result;
  // Returns the default outcome, kNotWritten, before any record is read.
  if (request.path.empty() || staff.empty()) return result;
  const NapMonthRange& range = request.range;
  const auto report = [&](std::uint32_t staffId, DeclarationRefusal reason) {
    if (reason != DeclarationRefusal::kNothingToReport && incomplete) incomplete(staffId, reason);
  };
  std::string file;
  bool mixedYears = false;
  for (const NapStaffEntry& entry : staff) {
    if (!PassesFilters(request, entry)) continue;
    const std::uint32_t id = entry.staffId;
    RecordBuffer noi{};
    // An employee without a stored declaration record is passed over entirely, even for the
    // current month, which could otherwise be built.
    if (!ReadNoiRecord(request.archive, id, noi)) continue;
    int month = range.lastMonth, year = range.lastYear;
    for (; MonthIndex(month, year) >= MonthIndex(range.firstMonth, range.firstYear) &&
           MonthIndex(month, year) >= kFirstFileMonthIndex;
         PrevMonth(month, year)) {
      const bool current = month == request.currentMonth && year == request.currentYear;
      Declaration1Record r;
      std::uint32_t linked = 0;
      if (current) {
        GetOrBuildDeclarationRecord(id, month, year, r);
        linked = CurrentLinkedStaffId(id);
      } else {
        if (!ReadDeclarationMonth(month, year, r, noi)) continue;
        linked = GetArchivedLinkedStaffId(id, month, year);
      }
      if (!(r.Flags() & Declaration1Record::kFlagForSending)) continue;
      const bool correction = r.CorrectionCode() != 0;
      // A month with a correction code skips the check for having left, since corrections may
      // concern people who are already gone.
      if (request.correctionsOnly
              ? !correction
              : !correction && IsLeftBeforeDeclarationMonth(id, month, year, request.currentMonth,
                                                            request.currentYear))
        continue;
      if (r.bytes[decl::kInsuredKind] == 0) {
        report(id, DeclarationRefusal::kNoInsuredKind);
        continue;
      }
      if (linked != 0) {
        Declaration1Record other;
        ReadLinkedMonth(request, linked, month, year, current, other);
        const double maximum = GetMaxInsurableIncome(month, year);
        // With equal insurance data the pair shares one line on the smaller RecordId: of 10 and
        // 20, entry 10 writes the joined month and entry 20 skips it. Otherwise each record keeps
        // its own line and the two are capped together, with the smaller RecordId passed first
        // from either side so that both entries split the maximum alike.
        if (SameInsuranceData(r, other)) {
          if (linked < id) continue;  // the linked record carries the month
          AddLinkedDeclarationAmounts(r, other);
          CapDeclarationIncome(r, maximum);
        } else if (linked < id) {
          CapJointDeclarationIncome(other, r, maximum);
        } else {
          CapJointDeclarationIncome(r, other, maximum);
        }
      }
      // The first month to get this far fixes the year, even if its line is refused below. That is
      // how marked months of two years can still end with no line at all.
      if (result.year == 0) {
        result.year = year;
      } else if (year != result.year) {
        mixedYears = true;
        continue;
      }
      DeclarationRefusal reason = DeclarationRefusal::kNothingToReport;
      const int lines = WriteDeclarationLines(file, month, year, request.currentMonth,
                                              request.currentYear, id, r, &reason);
      if (lines > 0) {
        result.lines += lines;
        // Counts the employee-month once however many lines it took: a split month adds 2 to the
        // lines but 1 to the summary.
        Widen(result.summary, month, year);
      } else {
        report(id, reason);
      }
    }
  }
  // Leaves before the write, so an older file at the path stays in place when there is nothing to
  // send.
  if (result.lines == 0) {
    result.outcome = mixedYears ? NapFileOutcome::kMixedYearsEmpty : NapFileOutcome::kEmpty;
    return result;
  }
  file += kEndOfFile;
  if (!WriteFileAtomic(request.path, file)) {
    result.outcome = NapFileOutcome::kNotWritten;
    return result;
  }
  result.outcome = mixedYears ? NapFileOutcome::kWrittenOneYear : NapFileOutcome::kWritten;
  return result;
}
