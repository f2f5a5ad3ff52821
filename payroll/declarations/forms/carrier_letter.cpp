/*
 * Makes the carrier letter by giving the template filler a callback that answers one field at a
 * time, then hands the result to the word processor. PrintNapCarrierLetter checks the employee and
 * the carrier and looks up the template's name, PrintCarrierLetter turns the outcome into a
 * message or an opened document, and FillCarrierLetter does the filling. The summary of the last
 * file and the chosen carrier are read once per letter, so its fields agree with each other.
 */
#include "payroll/declarations/forms/carrier_letter.h"

#include <array>
#include <optional>
#include <string>

#include "payroll/declarations/declaration_file.h"
#include "payroll/declarations/forms/nap_pickers.h"
#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/builtin_columns.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"

namespace {

constexpr std::uint32_t kCarrierLetterTemplate = 6;  // the small-documents record

std::string MonthText(int month, int year) {
  return StrPrintf("%02d.%04d", month, year);
}

// Day 1 only completes the pair so that the date check can judge it. Returning no value, not an
// empty fill, is what keeps the field's own text in the letter.
std::optional<TemplateFieldFill> Month(int month, int year) {
  if (!IsValidDate(1, month, year)) return std::nullopt;  // left as typed
  return TemplateFieldFill{MonthText(month, year), {}};
}

}  // namespace

TemplateResult FillCarrierLetter(std::string_view templateName, std::string_view outputName,
                                 std::uint32_t staffId, std::filesystem::path* made) {
  ClearFileError();  // a letter not made gives its own reason, or none
  // Reported as an unreadable template although none was tried; PrintCarrierLetter tells the two
  // apart by the employee number.
  if (staffId == 0) return TemplateResult::TemplateUnreadable;
  const NapFileSummary summary = ReadNapFileSummary();
  const std::uint32_t carrier = GetChosenCarrier();
  const OwnTemplateFields own = [&](std::string_view name) -> std::optional<TemplateFieldFill> {
    if (name == "ТЕК_МЕСЕЦ"_cp.view())
      return TemplateFieldFill{MonthText(GetEngineMonth(), GetEngineYear()), {}};
    if (name == "ОТ_МЕСЕЦ"_cp.view()) return Month(summary.firstMonth, summary.firstYear);
    if (name == "ДО_МЕСЕЦ"_cp.view()) return Month(summary.lastMonth, summary.lastYear);
    if (name == "ЗАПИСИ"_cp.view()) return TemplateFieldFill{StrPrintf("%d", summary.count), {}};
    TableId tableId{};
    FieldTag tag{};
    // Carriers columns are caught before the general case below, which knows only the employee and
    // not the chosen carrier.
    if (ParseTemplateField(name, tableId, tag) && tableId == kTableCarriers)
      return TemplateFieldFill{FormatLetterField(tableId, tag, {.carrier = carrier}), {}};
    return TemplateFieldFill{FormatTemplateField(name, staffId), {}};
  };
  return MakeDocumentFromTemplate(templateName, outputName, staffId, own, made);
}

bool PrintCarrierLetter(QWidget* owner, std::string_view templateName, std::string_view outputName,
                        std::uint32_t staffId) {
  const TemplateResult result = FillCarrierLetter(templateName, outputName, staffId);
  // Without an employee the code goes on with made false, so the user hears of the letter and not
  // of a missing template.
  if (result == TemplateResult::TemplateUnreadable && staffId != 0) {
    ShowMissingTemplate(owner, TemplateFilePath(templateName));
    return false;
  }
  const bool made = result == TemplateResult::Made;
  SalariesConfig& config = CurrentSalariesConfig();
  return OpenMadeDocument(owner, made, TemplateDocumentPath(outputName), config.wordPath.str(),
                          [&config](const std::string& chosen) {
                            // Keeps the word processor chosen in place of the configured one for
                            // the next letter.
                            config.wordPath.assign(chosen);
                            (void)SaveSalariesConfig();  // a failure is told by the settings' sink
                          });
}

void PrintNapCarrierLetter(QWidget* owner, std::uint32_t staffId) {
  if (staffId == 0) return;
  if (GetChosenCarrier() == 0) {
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Не е избран приносител."_cp);
    return;
  }
  std::array<char, 256> name{};
  // The buffer starts zeroed, so a record that yields nothing leaves an empty name.
  TableGetFieldString(kTableDocumentTemplates, kCarrierLetterTemplate, kTemplateFieldFile, name);
  PrintCarrierLetter(owner, name.data(), kCarrierLetterName, staffId);
}
