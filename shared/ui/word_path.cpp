/*
 * Finds the program that opens documents and lets the user replace a configured one that has
 * vanished. EnsureWinWordPath asks and stores the choice made through ChooseWordProcessor;
 * WordProcessorProgram only resolves the path and asks nothing.
 */
#include "shared/ui/word_path.h"

#include <cstdlib>
#include <string_view>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"

namespace {

// The first executable of that name in the folders of PATH.
std::filesystem::path FindInSearchPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const std::string& folder : SplitText(path, ':')) {
    // An empty PATH entry traditionally means the current folder; skipping it keeps a program
    // there from being picked up.
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    // With an error code, a missing or unreadable folder counts as no match instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

}  // namespace

bool EnsureWinWordPath(QWidget* form, const std::string& configured,
                       const std::function<void(const std::string&)>& store) {
  if (configured.empty() || FileExists(PathFromCp1251(configured))) return true;
  const int answer =
      ShowMessageLines(form, MB_OKCANCEL | MB_ICONQUESTION, nullptr, "Файлът"_cp, configured,
                       "не е открит."_cp, "Искате ли да го потърсим?"_cp);
  // A refusal only adds this advice; the choice of a program is offered either way.
  if (answer != IDOK)
    ShowMessageLines(form, MB_OK | MB_ICONERROR, nullptr, "Моля, потърсете WinWord.exe ръчно."_cp);
  // Works on a copy, so a cancelled choice leaves the setting as it was and `store` is not called.
  std::string chosen = configured;
  if (!ChooseWordProcessor(form, chosen)) return false;
  store(chosen);
  return true;
}

bool ChooseWordProcessor(QWidget* owner, std::string& path) {
  if (IsReadOnlyRun())
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, DataNotWritableNotice());
  return BrowseForProgram(owner, path);
}

std::filesystem::path WordProcessorProgram(const std::string& configured) {
  if (!configured.empty() && FileExists(PathFromCp1251(configured)))
    return PathFromCp1251(configured);
  return FindInSearchPath("lowriter");
}
