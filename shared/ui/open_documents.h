// Opening what the programs hand to other programs: a filled document in
// the word processor, the help file with the desktop's handler.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

// Opens the document in the word processor of the settings (`configured`,
// checked with EnsureWinWordPath, which may let the user choose another and
// keep it through `store`), or in LibreOffice Writer when none is configured.
// No program at all, or one that cannot be started, is reported; false then.
[[nodiscard]] bool OpenInWordProcessor(QWidget* form, const std::filesystem::path& document,
                                       const std::string& configured,
                                       const std::function<void(const std::string&)>& store);

// Says that no program opens the document, and which setting chooses one.
void ShowNoWordProcessor(QWidget* form, const std::filesystem::path& document);

// OpenInWordProcessor for a document just made from a template; one that was
// not made is said ("Грешка при създаване на файл", its path and the file
// layer's error) and not opened, so an older document of that name is never shown as the new one.
// False then.
[[nodiscard]] bool OpenMadeDocument(QWidget* form, bool made, const std::filesystem::path& document,
                                    const std::string& configured,
                                    const std::function<void(const std::string&)>& store);

// Says that the template a document is made from could not be read, naming
// the path it was looked for at.
void ShowMissingTemplate(QWidget* form, const std::filesystem::path& templatePath);

// Opens the help file with the desktop's handler.  A missing help file, or no
// handler, is said in a message box; false then.
[[nodiscard]] bool ShowHelpFile(QWidget* form, const std::filesystem::path& helpFile);
