/*
 * Fills a template for one employee and, for the two functions that also open, hands the result to
 * the word processor. A filler works out the placeholders it knows into a map, Make() turns the
 * map into a lookup, and FillFromTemplate() asks that lookup first and the employee's records for
 * the rest. OpenWhenFilled() surrounds a filler with the check for a word processor, the messages
 * on failure and the opening. The leave order keeps a three-way result, so that a refusal is not
 * reported a second time as a failure.
 */
#include "personnel/records/fill_documents.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/leave_balances.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/professions.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/payments_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/word_path.h"

namespace personnel {

namespace {

constexpr std::uint8_t kOrderToPrint = 2;  // the absence's document mark
constexpr int kYearlyLeave = 12000;
constexpr int kExtraLeave1 = 12005;
constexpr int kExtraLeave2 = 12010;
constexpr std::uint32_t kContractAmountKind = 10100;

// Refused means that the leave order had nothing to print and no further message may follow;
// Failed still has to be reported. The public fillers reduce both to false.
enum class Fill { Made, Refused, Failed };

// Makes an owned string of the 1251 bytes. The keys of the field maps need this encoding to match
// the names found in the templates.
template <std::size_t N>
std::string T(const cp1251::Literal<N>& text) {
  return std::string(text.view());
}

using Fields = std::map<std::string, std::string, std::less<>>;

// The placeholders of the table.
OwnFieldTexts FromTable(Fields fields) {
  return [fields = std::move(fields)](std::string_view name) -> std::optional<std::string> {
    // Looks the name up without building a string, which the transparent comparison of the map
    // allows. A name not in the map gives nullopt and so goes on to the records; a name with an
    // empty text stays empty.
    const auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    return it->second;
  };
}

bool Make(std::uint32_t employee, std::string_view templateName, std::string_view documentName,
          Fields fields) {
  return FillFromTemplate(employee, templateName, documentName, FromTable(std::move(fields)));
}

// Only the reading is done under the lock; the sort works on the copy. The leave order depends on
// the sort, since it takes its first and last date from the ends of the marked absences.
std::vector<AbsenceItem> EmployeeAbsences(std::uint32_t employee) {
  LockStaffIndex();
  std::vector<AbsenceItem> items = ReadOwnerAbsences(employee);
  UnlockStaffIndex();
  SortAbsenceItems(items);
  return items;
}

int CurrentYear() {
  return GetSystemSettings().CurrentYear();
}

std::string Number(int n) {
  return std::to_string(n);
}
std::string Date(const CalendarDate& d) {
  return StrPrintf("%02d.%02d.%04d", d.day, d.month, d.year);
}
std::string ForYear(int year) {
  return T(" за "_cp) + Number(year) + T(" г."_cp);
}

// Prints up to three absences marked for an order, in the sorted order; further marked ones are
// left out. An employee with no absences is refused without a message, one with absences but none
// marked is told so. The marks are cleared in the local copy, not in the stored absences.
Fill LeaveOrder(std::uint32_t employee, std::string_view templateName,
                std::string_view documentName, QWidget* owner) {
  if (employee == 0 || templateName.empty() || documentName.empty()) return Fill::Failed;
  std::vector<AbsenceItem> absences = EmployeeAbsences(employee);
  if (absences.empty()) return Fill::Refused;
  std::vector<std::size_t> taken;
  // Has to finish before the first balance is asked for: each balance is computed from the whole
  // list, so all the chosen absences must already count as used.
  for (std::size_t i = 0; i < absences.size() && taken.size() < 3; ++i)
    if (absences[i].leftOut == kOrderToPrint) {
      // Counted as used in the balances below.
      absences[i].leftOut = 0;
      taken.push_back(i);
    }
  if (taken.empty()) {
    ShowMessageLines(owner, MB_OK, nullptr, "Няма заповеди !"_cp);
    return Fill::Refused;
  }
  const std::string none = "...";
  Fields fields;
  // The year of the computer's clock, not the CurrentYear() of the settings that the other fillers
  // use.
  fields[T("ГОДИНА"_cp)] = Number(QDate::currentDate().year());
  fields[T("ОТ_ДАТА"_cp)] = Date(absences[taken.front()].First());
  fields[T("ДО_ДАТА"_cp)] = Date(absences[taken.back()].Last());
  int total = 0;
  // Runs three times even for one absence. Placeholders of unused places must be in the map with
  // "...", or they would be looked up in the employee's records.
  for (std::size_t n = 0; n < 3; ++n) {
    const std::string digit = Number(int(n) + 1);
    // Puts the number of the place between head and tail: the second place with "_МГ" gives
    // "ДНИ2_МГ".
    const auto name = [&digit](std::string_view head, std::string_view tail = {}) {
      return std::string(head) + digit + std::string(tail);
    };
    // Days and leave text go together: with a count of 0 both become "...", so no leave is named
    // without its days.
    const auto set = [&](const std::string& days, const std::string& leave, int count,
                         const std::string& text) {
      fields[days] = count != 0 ? Number(count) : none;
      fields[leave] = count != 0 ? text : none;
    };
    const std::string D = T("ДНИ"_cp), L = T("ОТПУСК"_cp), R = T("ОСТАТЪК"_cp);
    const std::string MG = T("_МГ"_cp), PMG = T("_ПМГ"_cp), Y2009 = "_2009";
    const std::string OST = T("_ОСТ"_cp);
    if (n >= taken.size()) {
      for (const std::string& tail : {std::string(), MG, PMG, Y2009}) {
        fields[name(D, tail)] = none;
        fields[name(L, tail)] = none;
        fields[name(R, tail)] = none;
        fields[name(L, OST + tail)] = none;
      }
      continue;
    }
    const AbsenceItem& a = absences[taken[n]];
    const CalendarDate first = a.First(), last = a.Last();
    const int year = first.year;
    // The balance is that of the leave year in which the absence starts, which depends on the
    // kind.
    LeaveBalance b;
    (void)GetLeaveBalance(employee, a.Kind(),
                          GetLeaveYearOfDate(a.Kind(), first.day, first.month, first.year), b,
                          absences);
    const int worked =
        WorkingDaysBetween(first.day, first.month, first.year, last.day, last.month, last.year);
    total += worked;
    // Days booked to earlier rests are printed in their own placeholders and are taken off here.
    // Two working days with one booked to last year give 1 for the current year and 1 for the year
    // before. The lower bound keeps a booking larger than the period from printing a negative
    // number.
    const int days =
        std::max(0, worked - (a.restLastYear + a.restYearBefore + a.rest2010 + a.RestUpTo2009()));
    const std::string kindName =
        TableGetFieldText(kTablePaymentKinds, std::uint32_t(a.Kind()), kKindFieldFullName);
    // Decides which rest the "_ПМГ" placeholders carry: a 2012 absence prints its rest of 2010, a
    // 2013 absence that of the year before last, 2011.
    const bool before2013 = year < 2013;
    set(name(D), name(L), days, kindName + ForYear(year));
    set(name(D, MG), name(L, MG), a.restLastYear, kindName + ForYear(year - 1));
    set(name(D, PMG), name(L, PMG), before2013 ? a.rest2010 : a.restYearBefore,
        kindName + ForYear(year - 2));
    set(name(D, Y2009), name(L, Y2009), a.RestUpTo2009(), kindName + T(" за 2009 г."_cp));
    set(name(R), name(L, OST), b.left, kindName);
    set(name(R, MG), name(L, OST + MG), b.lastYearLeft, kindName + ForYear(year - 1));
    set(name(R, PMG), name(L, OST + PMG), before2013 ? b.left2010 : b.yearBeforeLastLeft,
        kindName + (before2013 ? T(" за 2010 г."_cp) : ForYear(year - 2)));
    set(name(R, Y2009), name(L, OST + Y2009), b.leftUpTo2009, kindName + T(" за 2009 г."_cp));
  }
  // The name without a number is the sum of whole periods, including the days booked to earlier
  // rests.
  fields[T("ДНИ"_cp)] = Number(total);
  return Make(employee, templateName, documentName, std::move(fields)) ? Fill::Made : Fill::Failed;
}

// A kind with no entry for the current year gives "0" here, not the "..." of the leave orders.
std::string DueDaysText(std::uint32_t employee, int kind) {
  StaffDueDaysEntry entry;
  return FindStaffDueDays(employee, std::uint16_t(kind), std::uint16_t(CurrentYear()), entry)
             ? Number(entry.dueDays)
             : "0";
}

}  // namespace

bool FillTemplateFromRecords(std::uint32_t employee, std::string_view templateName,
                             std::string_view documentName) {
  // With an empty map the lookup knows no name, so all placeholders are filled from the records.
  return Make(employee, templateName, documentName, {});
}

bool FillLeaveOrder(std::uint32_t employee, std::string_view templateName,
                    std::string_view documentName, QWidget* owner) {
  return LeaveOrder(employee, templateName, documentName, owner) == Fill::Made;
}

bool FillContractAnnex(std::uint32_t employee, std::string_view templateName,
                       std::string_view documentName) {
  Fields fields;
  fields[T("ГОД_ОТП"_cp)] = DueDaysText(employee, kYearlyLeave);
  fields[T("ДОП_ОТП1"_cp)] = DueDaysText(employee, kExtraLeave1);
  fields[T("ДОП_ОТП2"_cp)] = DueDaysText(employee, kExtraLeave2);
  // Keeps at most 31 characters of the amount; an empty field stays empty, since position 0 is
  // valid for substr on any string.
  fields[T("СУМА_ПКС"_cp)] =
      TableGetFieldText(kTablePayrollData, employee, SalDataKindField(kContractAmountKind))
          .substr(0, 31);
  // The profession texts of the contract.
  const bool classifier = OpenProfessionFile();
  const bool made = Make(employee, templateName, documentName, std::move(fields));
  if (classifier) CloseProfessionFile();
  return made;
}

// Adds up the balances of all kinds for the current year: the rests of 2010 and of the years up to
// 2009 go into one placeholder, the rest of the current year into the other. A sum of 0 prints
// "...".
bool FillDueDays(std::uint32_t employee, std::string_view templateName,
                 std::string_view documentName, QWidget* owner) {
  if (employee == 0 || templateName.empty() || documentName.empty()) return false;
  const int year = CurrentYear();
  std::vector<LeaveBalance> lines;
  BuildLeaveList(lines, employee, year, EmployeeAbsences(employee), false);
  int oldRest = 0, left = 0;
  bool dueEntered = false;
  for (const LeaveBalance& line : lines) {
    if (line.year != year) continue;
    oldRest += line.left2010 + line.leftUpTo2009;
    left += line.left;
    // One kind with days due is enough to hold back the warning, which also needs a saved
    // document.
    dueEntered = dueEntered || line.due > 0;
  }
  Fields fields;
  fields[T("ДНИ1"_cp)] = oldRest != 0 ? Number(oldRest) : "...";
  fields[T("ДНИ2"_cp)] = left != 0 ? Number(left) : "...";
  const bool made = Make(employee, templateName, documentName, std::move(fields));
  if (made && !dueEntered)
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr,
                     "Полагаемите дни за текущата година"_cp,
                     "не са въведени за избрания служител."_cp);
  return made;
}

// The texts of `own` win over the records. An empty function is allowed and means that there are
// none. The lambda borrows `own` and must not outlive this call.
bool FillFromTemplate(std::uint32_t employee, std::string_view templateName,
                      std::string_view documentName, const OwnFieldTexts& own) {
  if (employee == 0 || templateName.empty() || documentName.empty()) return false;
  const OwnTemplateFields ownOrRecords = [&own, employee](std::string_view name) {
    std::optional<std::string> text = own ? own(name) : std::nullopt;
    return TemplateFieldFill{text ? std::move(*text) : FormatTemplateField(name, employee), {}};
  };
  return MakeDocumentFromTemplate(templateName, documentName, employee, ownOrRecords) ==
         TemplateResult::Made;
}

namespace {

// The order matters: the word processor is settled before anything is written, the last file error
// is cleared before the filler runs, and its result then decides between silence, a message and
// opening.
void OpenWhenFilled(std::string_view templateName, std::string_view documentName,
                    std::uint32_t employee, QWidget* owner, const std::function<Fill()>& fill) {
  if (employee == 0) return;
  if (!EnsureWinWordPath(owner, StaffWordPath(), &KeepChosenWordPath)) return;
  ClearFileError();  // a document not made gives its own reason, or none
  const Fill made = fill();
  // A refused leave order has said why; a document not made is said and
  // never replaced by an older file of that name.
  if (made == Fill::Refused) return;
  // A template that can't be read gets a message with its path. Other failures go on to
  // OpenMadeDocument() with false, together with the file error the filler may have left.
  if (made == Fill::Failed && !TemplateReadable(TemplateFilePath(templateName))) {
    ShowMissingTemplate(owner, TemplateFilePath(templateName));
    return;
  }
  (void)OpenMadeDocument(owner, made == Fill::Made, TemplateDocumentPath(documentName),
                         StaffWordPath(), &KeepChosenWordPath);
}

}  // namespace

void FillDocumentAndOpen(std::string_view templateName, std::string_view documentName,
                         std::uint32_t employee, QWidget* owner, const std::function<bool()>& fill) {
  // The caller's filler knows just yes and no, so its false counts as a failure to be reported,
  // not as a refusal.
  OpenWhenFilled(templateName, documentName, employee, owner,
                 [&fill] { return fill() ? Fill::Made : Fill::Failed; });
}

void FillTemplateAndOpen(std::string_view templateName, std::string_view documentName,
                         std::uint32_t employee, FillKind kind, QWidget* owner) {
  OpenWhenFilled(templateName, documentName, employee, owner, [&]() -> Fill {
    const auto made = [](bool ok) { return ok ? Fill::Made : Fill::Failed; };
    switch (kind) {
      case FillKind::kRecords:
        return made(FillTemplateFromRecords(employee, templateName, documentName));
      case FillKind::kLeaveOrder:
        // Called directly and not through FillLeaveOrder(), whose bool would turn a refusal into a
        // failure and bring a second message.
        return LeaveOrder(employee, templateName, documentName, owner);
      case FillKind::kContract:
      case FillKind::kAgreement:
        return made(FillContractAnnex(employee, templateName, documentName));
      case FillKind::kDueDays:
        return made(FillDueDays(employee, templateName, documentName, owner));
    }
    // Reached when `kind` holds a number outside the enumeration.
    return Fill::Failed;
  });
}

// The number becomes part of a file name, so anything but ten digits is replaced by the fallback,
// which also keeps path characters out. "8001011234" in "C%s.rtf" gives "C8001011234.rtf"; a
// nine-digit number with "Contract1" gives "CContract1.rtf". Only the first "%s" is replaced, and
// a pattern without one comes back unchanged.
std::string EmployeeDocumentName(std::string_view pattern, std::string_view personalNumber,
                                 std::string_view fallback) {
  const bool usable =
      personalNumber.size() == 10 && std::all_of(personalNumber.begin(), personalNumber.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; });
  std::string name(pattern);
  if (const auto at = name.find("%s"); at != std::string::npos)
    name.replace(at, 2, usable ? personalNumber : fallback);
  return name;
}

}  // namespace personnel
