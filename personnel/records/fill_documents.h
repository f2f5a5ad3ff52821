// The documents the personnel program fills for one employee from the RTF
// templates of Blanks into Docs and opens in the word processor: any
// template from the employee's records, the leave order of the absences
// marked for an order, the labour contract and the additional agreement,
// and the order on leaving with the unused leave.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace personnel {

enum class FillKind : int {
  kRecords = 1,     // FillTemplateFromRecords
  kLeaveOrder = 2,  // FillLeaveOrder
  kContract = 3,    // FillContractAnnex
  kAgreement = 4,   // FillContractAnnex
  kDueDays = 5,     // FillDueDays
};

// Each filler loads the template of that name from Blanks, replaces every
// placeholder and saves the document of that name in Docs; both names are
// plain file names (1251).  True when the document was saved; false, and
// nothing written, when the employee is 0, a name is empty or not plain, or
// the template cannot be read.
bool FillTemplateFromRecords(std::uint32_t employee, std::string_view templateName,
                             std::string_view documentName);
// Without an absence: false and no message; without one marked for an
// order: "Няма заповеди !" and false.
bool FillLeaveOrder(std::uint32_t employee, std::string_view templateName,
                    std::string_view documentName, QWidget* owner = nullptr);
bool FillContractAnnex(std::uint32_t employee, std::string_view templateName,
                       std::string_view documentName);
// Warns (owned by `owner`) when the due days of the current year are
// missing, after the document is saved.
bool FillDueDays(std::uint32_t employee, std::string_view templateName,
                 std::string_view documentName, QWidget* owner = nullptr);

// Fills the template into the document with the filler of the kind and opens
// the document in the word processor of the settings.  Nothing happens for
// employee 0 or when no word processor may be used; a document that could
// not be made is said and nothing is opened.
void FillTemplateAndOpen(std::string_view templateName, std::string_view documentName,
                         std::uint32_t employee, FillKind kind, QWidget* owner);

// The placeholder loop the fillers share: a name the filler knows gets the
// text `own` gives it, any other the generic field of the employee's
// records (empty when unknown).  The same result as the fillers above.
using OwnFieldTexts = std::function<std::optional<std::string>(std::string_view name)>;
bool FillFromTemplate(std::uint32_t employee, std::string_view templateName,
                      std::string_view documentName, const OwnFieldTexts& own);

// Runs `fill` when a word processor may be used (EnsureWinWordPath, the path
// kept in the personnel settings) and opens the document it made; one not
// made is said (the template's path when the template cannot be read) and
// nothing is opened.  Nothing happens for employee 0.
void FillDocumentAndOpen(std::string_view templateName, std::string_view documentName,
                         std::uint32_t employee, QWidget* owner, const std::function<bool()>& fill);

// The document's file name for the employee: the pattern ("C%s.rtf") with
// the personal number when it is exactly 10 digits, else with the fallback
// ("Contract1").
std::string EmployeeDocumentName(std::string_view pattern, std::string_view personalNumber,
                                 std::string_view fallback);

}  // namespace personnel
