#include "payroll/main/word_path.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/settings/settings.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"

namespace {

// The first executable of that name in the folders of PATH.
std::filesystem::path FindInSearchPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const std::string& folder : SplitText(path, ':')) {
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

void StoreWordPath(const std::string& path) {
  CurrentSalariesConfig().wordPath.assign(path);
  (void)SaveSalariesConfig();  // a failure is told by the settings' sink
}

}  // namespace

bool EnsureWinWordPath(QWidget* form) {
  const std::string path = CurrentSalariesConfig().wordPath.str();
  if (path.empty() || FileExists(PathFromCp1251(path))) return true;
  const int answer = ShowMessageLines(form, MB_OKCANCEL | MB_ICONQUESTION, nullptr, "Файлът"_cp,
                                      path, "не е открит."_cp, "Искате ли да го потърсим?"_cp);
  if (answer != IDOK)
    ShowMessageLines(form, MB_OK | MB_ICONERROR, nullptr, "Моля, потърсете WinWord.exe ръчно."_cp);
  std::string chosen = path;
  if (!BrowseForProgram(form, chosen)) return false;
  StoreWordPath(chosen);
  return true;
}

std::filesystem::path WordProcessorProgram() {
  const std::string path = CurrentSalariesConfig().wordPath.str();
  if (!path.empty() && FileExists(PathFromCp1251(path))) return PathFromCp1251(path);
  return FindInSearchPath("xdg-open");
}
