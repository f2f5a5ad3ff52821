// The carrier letter of the declaration-1 files ("Отпечатване на протокол..."
// on the declaration-1 screen): the letter template of the small-documents
// table filled with the months and the count of the last file (NOIInfo.cfg),
// the chosen carrier and the employee, saved as "Letter_NII1.rtf" in `Docs`
// and opened in the word processor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "shared/templates/template_fields.h"

class QWidget;

inline constexpr std::string_view kCarrierLetterName = "Letter_NII1.rtf";

// Fills the template of that file name in `Blanks` into the document of that
// name in `Docs`: "ТЕК_МЕСЕЦ" the current month, "ОТ_МЕСЕЦ" and "ДО_МЕСЕЦ"
// the months of NOIInfo.cfg (left as typed when not valid), "ЗАПИСИ" its
// count, a carriers column that column of the chosen carrier (empty without
// one), any other field its value for the employee.  Both names must be bare
// file names.  Without an employee nothing is made.
[[nodiscard]] TemplateResult FillCarrierLetter(std::string_view templateName,
                                               std::string_view outputName, std::uint32_t staffId,
                                               std::filesystem::path* made = nullptr);
// Fills the letter and opens it in the word processor.  A template that
// cannot be read is reported with the path it was looked for at, a letter
// that could not be saved with its own path ("Грешка при създаване на
// файл"); nothing is opened then and the result is false, as it is when the
// word processor did not start.
bool PrintCarrierLetter(QWidget* owner, std::string_view templateName, std::string_view outputName,
                        std::uint32_t staffId);
// The screen's command for the employee shown: nothing without one, "Не е
// избран приносител." without a chosen carrier; else the letter of the
// template named by the small-documents record 6.
void PrintNapCarrierLetter(QWidget* owner, std::uint32_t staffId);
