// The notifications under art. 62 of the Labour Code: one line for each
// labour contract or additional agreement of an employer that the employee
// card marked for the file ("Запис във файл"), in the comma-separated text
// file the employer hands to the agency.  The file is Windows-1251 text, one
// line per marked item ended by CR LF, 27 fields a line, no header and no
// trailer.  The marks are never cleared here: a second run writes the same
// lines again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace personnel {

// The default name of the file.
inline constexpr std::string_view kNotificationFileName = "UTD62_2021.txt";

// What of an employee waits for the file: his contract (bit 0 of contract
// field 210), else his additional agreement (bit 0 of agreement field 500),
// else nothing.  An employee gives at most one line.
enum class PendingNotice { kNone, kContract, kAgreement };
PendingNotice FindPendingNotice(std::uint32_t staffId);
// Every employee of the employer (Staff.dat records not marked deleted, field
// 310 equal to it) with something pending, in file order.
void ForEachPendingNotice(std::uint32_t employer,
                          const std::function<void(std::uint32_t staffId, PendingNotice)>& visit);

// The code of the profession list's entry (NCProff.dat field 1), without
// blanks and control characters; empty for none.  The list is the one the
// program holds open.
std::string ProfessionCodeText(std::uint32_t professionId);

// A quoted field: the text cut to maxLength bytes (0: no limit), Latin and
// Cyrillic letters in upper case, commas and control bytes (CR and LF among
// them) as blanks and '"' as an apostrophe, between double quotes and
// followed by a comma.
void AppendQuotedField(std::string& line, std::string_view text, std::size_t maxLength);
// "dd,mm,yyyy," for a valid date, else three empty fields ",,,".
void AppendDateFields(std::string& line, int day, int month, int year);

// Why an employee got no line.
enum class NoticeRefusal {
  kNone,
  kUnreadable,  // the employee's record, or the contract or agreement, cannot be read
  // a field written as it is stored (the employer's code, the correction
  // code, the document type, the salary) holds a '"', a comma, a CR or a LF;
  // its other control bytes are written as blanks
  kFieldBreaker,
};
struct NoticeLine {
  std::string text;  // with its CR LF; empty when refused
  NoticeRefusal refusal = NoticeRefusal::kNone;
};
// The line of the employee's labour contract and that of his additional
// agreement.  The profession code is read from the profession code list the
// program holds open.
NoticeLine FormatContractNotice(std::uint32_t staffId);
NoticeLine FormatAgreementNotice(std::uint32_t staffId);

struct NotificationFileResult {
  bool written = false;  // the file is in place
  int lines = 0;         // the lines it holds
  // The employees whose marked item gave no line, with the reason.
  struct Skipped {
    std::uint32_t staffId = 0;
    NoticeRefusal reason = NoticeRefusal::kNone;
  };
  std::vector<Skipped> skipped;
};
// Writes the file of the employer anew: built whole, then put in place
// atomically, so that a failure leaves an older file of that name as it was.
NotificationFileResult WriteNotificationFile(const std::filesystem::path& path,
                                             std::uint32_t employer);

}  // namespace personnel
