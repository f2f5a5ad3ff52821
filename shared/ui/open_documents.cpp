#include "shared/ui/open_documents.h"

#include "platform/codepage.h"
#include "platform/process.h"
#include "shared/core/files.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/word_path.h"

void ShowNoWordProcessor(QWidget* form, const std::filesystem::path& document) {
  ShowMessageLines(form, MB_OK | MB_ICONERROR, nullptr, "Няма програма, която да отвори"_cp,
                   PathToCp1251(document), "Изберете я с \"Директория на WORD...\""_cp,
                   "или инсталирайте LibreOffice Writer."_cp);
}

bool OpenInWordProcessor(QWidget* form, const std::filesystem::path& document,
                         const std::string& configured,
                         const std::function<void(const std::string&)>& store) {
  std::string program = configured;
  if (!EnsureWinWordPath(form, configured, [&](const std::string& chosen) {
        program = chosen;
        store(chosen);
      }))
    return false;
  const std::filesystem::path start = WordProcessorProgram(program);
  if (start.empty()) {
    ShowNoWordProcessor(form, document);
    return false;
  }
  return LaunchProgram(start, document.string(), std::nullopt);
}

bool OpenMadeDocument(QWidget* form, bool made, const std::filesystem::path& document,
                      const std::string& configured,
                      const std::function<void(const std::string&)>& store) {
  if (!made) {
    ShowFileNotCreated(form, PathToCp1251(document), LastFileError());
    return false;
  }
  return OpenInWordProcessor(form, document, configured, store);
}

void ShowMissingTemplate(QWidget* form, const std::filesystem::path& templatePath) {
  ShowMessageLines(form, MB_OK | MB_ICONERROR, nullptr, "Шаблонът на документа"_cp,
                   PathToCp1251(templatePath), "липсва или не може да бъде прочетен."_cp);
}

bool ShowHelpFile(QWidget* form, const std::filesystem::path& helpFile) {
  if (!FileExists(helpFile)) {
    ShowMessageLines(form, MB_OK | MB_ICONERROR, nullptr, "Файлът с помощната информация"_cp,
                     PathToCp1251(helpFile), "не е открит."_cp);
    return false;
  }
  if (OpenWithDesktopHandler(helpFile)) return true;
  ShowMessageLines(form, MB_OK | MB_ICONERROR, nullptr, "Няма програма, която да отвори"_cp,
                   PathToCp1251(helpFile));
  return false;
}
