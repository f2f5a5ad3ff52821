// The electronic employment records (ЕТЗ): one text line per employee in
// DigitalRecords.stdf in the program folder, keyed by the employee's Staff.dat
// RecordId, with the 33 items of the record form in fields 1 to 32 (all
// texts; a number of 0 leaves its field empty), the code lists the screen
// offers for the coded items, and the filling of a line from the employee's
// card, labour contract and additional agreement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shared/text/line_changes.h"

namespace personnel {

inline constexpr std::string_view kDigitalRecordsFileName = "DigitalRecords.stdf";

// The fields of a line (field 0 is the key); the item numbers of the form
// follow in the comments.
enum EmploymentRecordField : std::size_t {
  kEtzIncluded = 1,          // 1: the employee goes into the next file
  kEtzRelationship = 3,      // item 1: 1 labour, 2 civil service, 3 civil service ended
  kEtzCorrection = 4,        // item 2: 0 regular, 1 correction, 2 deletion
  kEtzDocumentType = 5,      // item 3: 0 to 3
  kEtzContractDate = 6,      // item 10
  kEtzOrderNumber = 7,       // item 11
  kEtzReason = 8,            // item 12
  kEtzRank = 9,              // item 13
  kEtzStartDate = 10,        // item 14
  kEtzFinalDate = 11,        // item 15
  kEtzAnnexDate = 12,        // item 16
  kEtzAnnexStartDate = 13,   // item 16A
  kEtzAnnexNumber = 14,      // item 17
  kEtzSalary = 15,           // item 18
  kEtzCodeNkpd = 16,         // item 19
  kEtzCodePosition = 17,     // item 20
  kEtzCodeKid = 18,          // item 21
  kEtzCodeEkatte = 19,       // item 22
  kEtzWorkTime = 20,         // item 23: 1 daily, 2 weekly
  kEtzWorkHours = 21,        // item 23A
  kEtzHolidayDays = 23,      // item 24
  kEtzUsedHolidayDays = 24,  // item 25
  kEtzEndDate = 25,          // item 26
  kEtzEndReason = 26,        // item 27
  kEtzDateSum1 = 27,         // item 28
  kEtzDateSum2 = 28,         // item 29
  kEtzTraining1 = 29,        // item 30
  kEtzTraining2 = 30,        // item 31
  kEtzTraining3 = 31,        // item 32
  kEtzNotifications = 32,    // item 33: 1 garnishment notices present
};

// The document types of item 3.
inline constexpr int kEtzConclusion = 1;
inline constexpr int kEtzChange = 2;
inline constexpr int kEtzTermination = 3;

// Program folder + "DigitalRecords.stdf".
std::filesystem::path GetDigitalRecordsPath();
// Opens the table on its file (closing one open before); closes it.
void OpenDigitalRecords();
void CloseDigitalRecords();
bool DigitalRecordsOpen();

// The key written as "%u" with field 3 = 1 and field 5 = 1, ended by CR LF.
std::string NewEmploymentRecordLine(std::uint32_t employee);
// The employee's stored line (ended by CR LF) and stored = true; otherwise
// a new line and stored = false.
std::string ReadEmploymentRecordLine(std::uint32_t employee, bool& stored);
// Stores a form's change of an employee's line from `shown` (as
// ReadEmploymentRecordLine gave it, `stored` as it said) to `now` over his
// line as the file holds it when it is written (StoreLineChange): only the
// fields its user changed go over it; a line another program removed
// meanwhile is refused (kRemoved).  kFailed when the table is not open.
[[nodiscard]] LineStore StoreEmploymentRecordChange(std::string_view shown, bool stored,
                                                    std::string_view now);
// The employees that have a stored line, in key order.
template <class Visit>
void ForEachEmploymentRecordLine(Visit&& visit);
std::size_t EmploymentRecordLineCount();
std::string EmploymentRecordLineAt(std::size_t n);

// ---- code lists ---------------------------------------------------------------
// Each item begins with its code; the code is what the line stores.
std::span<const std::string_view> EtzRelationshipList();
std::span<const std::string_view> EtzCorrectionList();
std::span<const std::string_view> EtzDocumentList();
std::span<const std::string_view> EtzLabourReasonList();
std::span<const std::string_view> EtzCivilReasonList();
std::span<const std::string_view> EtzRankList();
std::span<const std::string_view> EtzWorkTimeList();
std::span<const std::string_view> EtzNotificationsList();
// The labour list of item 27 as stored ("001 - чл. 71, ал. 1 КТ"); the screen
// shows it with two blanks instead of " - ".
std::span<const std::string_view> EtzLabourEndReasonList();
std::span<const std::string_view> EtzCivilEndReasonList();
// The digits of the number the item begins with (after blanks); empty when
// it begins with none.
std::string LeadingCode(std::string_view item);

// ---- filling from the records -----------------------------------------------
// Fields 19, 20, 21, 23 and 24 from the card and the leave of the year.
void FillLineFromCard(std::string& line, std::uint32_t employee, int year);
void FillLineFromContract(std::string& line, std::uint32_t employee);
void FillLineFromAgreement(std::string& line, std::uint32_t employee);
// A fresh line of the key, filled from the card and then from the agreement
// for document type 2, else from the contract.
std::string FillEmploymentRecordLine(std::uint32_t employee, int documentType, int year);

}  // namespace personnel

template <class Visit>
void personnel::ForEachEmploymentRecordLine(Visit&& visit) {
  for (std::size_t n = 0, count = EmploymentRecordLineCount(); n < count; ++n) {
    const std::string line = EmploymentRecordLineAt(n);
    if (!line.empty()) visit(std::string_view(line));
  }
}
