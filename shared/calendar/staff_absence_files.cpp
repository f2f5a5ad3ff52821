#include "shared/calendar/staff_absence_files.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/files.h"
#include "shared/records/errors_log.h"
#include "shared/text/text_lines.h"

namespace {

// What the last export could not write.
struct ExportState {
  std::mutex mutex;
  bool everyone = false;                     // every employee reads Absences.stdf
  std::unordered_set<std::uint32_t> failed;  // these employees read Absences.stdf
  std::atomic<bool> warning{false};          // the user has not been told yet
};

ExportState& State() {
  static ExportState state;
  return state;
}

// Whether anything but folders and hidden entries is left in the folder.
bool HoldsFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
    if (ec) return true;
    if (it->path().filename().string().starts_with('.')) continue;
    if (!fs::is_directory(fs::symlink_status(it->path(), ec))) return true;
  }
  return bool(ec);
}

// An empty folder, made when missing; false when a file may have stayed in
// it or it cannot be made.
bool PrepareFolder(const fs::path& folder) {
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (fs::exists(status))
    return fs::is_directory(status) && DeleteTree(folder) && !HoldsFiles(folder);
  return fs::create_directory(folder, ec);
}

// Writes one employee's file; a file cut short is removed.
bool WriteOwnerFile(const fs::path& path, std::string_view lines) {
  if (WriteWholeFile(path, lines)) return true;
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
  return false;
}

void LogExportProblems(const fs::path& folder, const std::vector<std::string>& problems) {
  std::string entry = FormatErrorsLogHeader(folder);
  for (const std::string& problem : problems) entry += "\r\n" + problem;
  entry += "\r\n";
  entry += "Отсъствията на тези служители се четат от Absences.stdf."_cp;
  (void)WriteErrorsLogEntry(entry);  // the log is the last place to tell
}

}  // namespace

fs::path GetStaffAbsencesFolder() {
  return FindDataFile(GetProgramFolder(), "StaffAbsences");
}

std::string FormatStaffAbsenceFileName(std::uint32_t owner) {
  return StrPrintf("%06u.txt", owner);
}

bool ExportStaffAbsenceFiles() {
  const fs::path folder = GetStaffAbsencesFolder();
  bool everyone = false;
  std::unordered_set<std::uint32_t> failed;
  std::vector<std::string> problems;
  if (!PrepareFolder(folder)) {
    everyone = true;
    problems.push_back("Папката не може да бъде изчистена или създадена."_cp);
  } else if (const auto table = AbsencesTable()) {
    std::uint32_t owner = 0;
    std::string lines;
    const auto writeOwner = [&] {
      if (owner == 0) return;
      const std::string name = FormatStaffAbsenceFileName(owner);
      if (!WriteOwnerFile(folder / name, lines)) {
        failed.insert(owner);
        problems.push_back(std::string("Файлът не може да бъде записан: "_cp) + name);
      }
      lines.clear();
    };
    std::string line;
    for (std::int64_t n = 0; n < table->LineCount(); ++n) {
      if (table->ReadLine(n, line) == 0) {
        everyone = true;
        problems.push_back("Файлът Absences.stdf не може да бъде прочетен докрай."_cp);
        break;
      }
      const std::uint32_t key = ParseLineKey(line);
      if (key == 0) continue;
      if (key != owner) {
        writeOwner();
        owner = key;
      }
      lines += line;
    }
    if (!everyone) writeOwner();
    table->Close();
  }

  ExportState& state = State();
  {
    std::lock_guard lock(state.mutex);
    state.everyone = everyone;
    state.failed = std::move(failed);
  }
  if (problems.empty()) return true;
  LogExportProblems(folder, problems);
  state.warning = true;
  return false;
}

std::vector<AbsenceItem> ReadStaffAbsenceFile(std::uint32_t owner) {
  if (owner == 0) return {};
  bool fromTable = false;
  {
    ExportState& state = State();
    std::lock_guard lock(state.mutex);
    fromTable = state.everyone || state.failed.contains(owner);
  }
  if (fromTable) return ReadOwnerAbsences(owner);
  const auto bytes = LoadFileToGlobal(GetStaffAbsencesFolder() / FormatStaffAbsenceFileName(owner));
  if (!bytes) return {};
  return ParseAbsenceLines(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

int LoadStaffAbsenceFile(std::uint32_t owner, StructuredArray& items) {
  return SetAbsenceArray(items, ReadStaffAbsenceFile(owner));
}

bool StaffAbsenceExportIncomplete() {
  ExportState& state = State();
  std::lock_guard lock(state.mutex);
  return state.everyone || !state.failed.empty();
}

bool TakeStaffAbsenceExportWarning() {
  return State().warning.exchange(false);
}

std::string StaffAbsenceExportWarningText() {
  std::string text = "Файловете с отсъствията на някои служители не бяха записани в папка"_cp;
  text += "\r\n";
  text += cp1251::FromUtf8(GetStaffAbsencesFolder().string());
  text += "\r\n";
  text += "Заплатите им се изчисляват с отсъствията от Absences.stdf."_cp;
  text += "\r\n";
  text += "Подробностите са описани във файл "_cp;
  text += cp1251::FromUtf8(GetErrorsLogPath().string());
  return text;
}
