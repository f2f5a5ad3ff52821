#include "shared/calendar/staff_absence_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/records/errors_log.h"
#include "shared/records/kept_data.h"
#include "shared/text/text_lines.h"

namespace {

// What the last export could not write.
struct ExportState {
  std::mutex mutex;
  bool everyone = false;                     // every employee reads Absences.stdf
  std::unordered_set<std::uint32_t> failed;  // these employees read Absences.stdf
  std::atomic<bool> warning{false};          // the user has not been told yet
  // For the warning: what went wrong, why, and whether Errors.log took it.
  std::string problem;
  std::string consequence;
  int error = 0;
  int logError = 0;
  // The lines of Absences.stdf whose changes the files have taken up.
  std::shared_ptr<const TextTableLines> taken;
};

// The register's "absence files": what the files took up, followed
// whenever another program changed Absences.stdf.
KeptPiece<ExportState> g_absenceFiles("absence files", [] {
  return FollowStaffAbsenceFiles().empty() ? KeptRefresh::Unchanged : KeptRefresh::Changed;
});

ExportState& State() {
  return g_absenceFiles.Piece();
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
  return CreatePath(folder / FormatStaffAbsenceFileName(0));  // the folder of such files
}

// The files an export writes, in the order it writes them: the lines of
// each run of one owner's lines (a later run of the same owner takes the
// place of an earlier one).  False when Absences.stdf cannot be read to its
// end.
bool PlanOwnerFiles(TextDataTable& table, std::unordered_map<std::uint32_t, std::string>& files) {
  std::uint32_t owner = 0;
  std::string lines, line;
  for (std::int64_t n = 0; n < table.LineCount(); ++n) {
    if (table.ReadLine(n, line) == 0) return false;
    const std::uint32_t key = ParseLineKey(line);
    if (key == 0) continue;
    if (key != owner) {
      if (owner != 0) files.insert_or_assign(owner, std::move(lines));
      lines.clear();
      owner = key;
    }
    lines += line;
  }
  if (owner != 0) files.insert_or_assign(owner, std::move(lines));
  return true;
}

// Whether the folder holds exactly the files an export would leave, each
// with the same bytes, and nothing else but hidden entries: the export then
// has nothing to change (a start after a start on the same data).  The
// files read stay in memory for the engine (file_cache.h).
bool FolderHoldsExactly(const fs::path& folder,
                        const std::unordered_map<std::uint32_t, std::string>& files) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
  std::size_t matched = 0;
  for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if (name.starts_with('.')) continue;
    std::uint32_t owner = 0;
    if (name.size() < 10 || !name.ends_with(".txt") ||
        std::from_chars(name.data(), name.data() + name.size() - 4, owner).ptr !=
            name.data() + name.size() - 4)
      return false;
    const auto wanted = files.find(owner);
    if (wanted == files.end() || FormatStaffAbsenceFileName(owner) != name ||
        !it->is_regular_file(ec) || it->is_symlink(ec))
      return false;
    const FileBytes bytes = LoadFileCached(it->path());
    if (!bytes ||
        !std::equal(bytes->begin(), bytes->end(), wanted->second.begin(), wanted->second.end()))
      return false;
    ++matched;
  }
  return !ec && matched == files.size();
}

// Whether the folder holds this export already; the table's file is closed
// again.
bool AlreadyExported(TextDataTable& table, const fs::path& folder) {
  std::unordered_map<std::uint32_t, std::string> planned;
  const bool read = PlanOwnerFiles(table, planned);
  table.Close();
  return read && FolderHoldsExactly(folder, planned);
}

// Writes one employee's file; a file cut short is removed.
bool WriteOwnerFile(const fs::path& path, std::string_view lines) {
  if (WriteWholeFile(path, lines)) return true;
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
  return false;
}

// Writes the problems to Errors.log; 0, or the errno that kept it from
// being written.
int LogExportProblems(const fs::path& folder, const std::vector<std::string>& problems) {
  std::string entry = FormatErrorsLogHeader(folder);
  for (const std::string& problem : problems) entry += "\r\n" + problem;
  entry += "\r\n";
  entry += "Отсъствията на тези служители се четат от Absences.stdf."_cp;
  ClearFileError();
  if (WriteErrorsLogEntry(entry)) return 0;
  return LastFileError() != 0 ? LastFileError() : EIO;
}

// ": <why>" of an errno, or nothing.
std::string Because(int error) {
  return error != 0 ? ": " + FileErrorText(error) : std::string();
}

}  // namespace

void StopFollowingStaffAbsenceFiles() {
  g_absenceFiles.Forget();
}

fs::path GetStaffAbsencesFolder() {
  return FindDataFile(GetProgramFolder(), "StaffAbsences");
}

std::string FormatStaffAbsenceFileName(std::uint32_t owner) {
  return StrPrintf("%06u.txt", owner);
}

bool ExportStaffAbsenceFiles() {
  // The files follow Absences.stdf from now on.
  g_absenceFiles.Keep();
  const fs::path folder = GetStaffAbsencesFolder();
  const auto table = AbsencesTable();
  // The lines as they are before the export reads them: a change made
  // meanwhile is taken up again by the next FollowStaffAbsenceFiles.
  std::shared_ptr<const TextTableLines> taken = AbsencesLines();
  bool everyone = false;
  std::unordered_set<std::uint32_t> failed;
  std::vector<std::string> problems;
  std::string problem, consequence;  // for the user
  int error = 0;
  ClearFileError();
  if (IsInReadOnlyFolder(folder) || (table && table->ReadError() != 0)) {
    // A data folder the program may not write, or an Absences.stdf it cannot
    // read: the files of the last export stay, and every employee's absences
    // are read from Absences.stdf itself (the user is told of either once).
    everyone = true;
  } else if (table && AlreadyExported(*table, folder)) {
    // The files of the last export are those of this one.
  } else if (!PrepareFolder(folder)) {
    everyone = true;
    error = LastFileError();
    problems.push_back(std::string("Папката не може да бъде изчистена или създадена"_cp) +
                       Because(error) + ".");
    problem = "Папката не може да бъде изчистена или създадена:"_cp;
    consequence = "Заплатите се изчисляват с отсъствията от Absences.stdf."_cp;
  } else if (table) {
    std::uint32_t owner = 0;
    std::string lines;
    const auto writeOwner = [&] {
      if (owner == 0) return;
      const std::string name = FormatStaffAbsenceFileName(owner);
      ClearFileError();
      if (!WriteOwnerFile(folder / name, lines)) {
        failed.insert(owner);
        if (error == 0) error = LastFileError();
        problems.push_back(std::string("Файлът не може да бъде записан: "_cp) + name +
                           Because(LastFileError()));
        problem = "Файловете с отсъствията на някои служители не бяха записани в папка"_cp;
        consequence = "Заплатите им се изчисляват с отсъствията от Absences.stdf."_cp;
      }
      lines.clear();
    };
    std::string line;
    for (std::int64_t n = 0; n < table->LineCount(); ++n) {
      if (table->ReadLine(n, line) == 0) {
        everyone = true;
        error = LastFileError();
        problems.push_back(std::string("Файлът Absences.stdf не може да бъде прочетен докрай"_cp) +
                           Because(error) + ".");
        problem =
            "Файлът Absences.stdf не може да бъде прочетен докрай, за да се запише в папка"_cp;
        consequence =
            "Отсъствията се четат от Absences.stdf; фишовете, чиито отсъствия не могат да бъдат прочетени, не се преизчисляват."_cp;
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

  const bool written = !everyone && problems.empty();
  const int logError = problems.empty() ? 0 : LogExportProblems(folder, problems);
  ExportState& state = State();
  {
    std::lock_guard lock(state.mutex);
    state.everyone = everyone;
    state.failed = std::move(failed);
    state.problem = std::move(problem);
    state.consequence = std::move(consequence);
    state.error = error;
    state.logError = logError;
    state.taken = std::move(taken);
  }
  if (!problems.empty()) state.warning = true;
  return written;
}

std::vector<std::uint32_t> FollowStaffAbsenceFiles() {
  ExportState& state = State();
  // One follower at a time: the files are written in the order of the
  // changes.
  std::lock_guard lock(state.mutex);
  const std::shared_ptr<const TextTableLines> now = AbsencesLines();
  if (!now || now == state.taken) return {};
  const std::shared_ptr<const TextTableLines> before = std::exchange(state.taken, now);
  if (!before) return {};
  std::vector<std::uint32_t> changed = ChangedKeys(*before, *now);
  if (changed.empty() || state.everyone) return changed;
  const fs::path folder = GetStaffAbsencesFolder();
  for (const std::uint32_t owner : changed) {
    const fs::path path = folder / FormatStaffAbsenceFileName(owner);
    const std::string_view lines = now->Lines(owner);
    // A file that cannot be written or removed leaves its employee's
    // absences to be read from Absences.stdf.
    if (lines.empty() ? !DeleteFileRetry(path) : !WriteOwnerFile(path, lines))
      state.failed.insert(owner);
  }
  return changed;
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
  const FileBytes bytes =
      LoadFolderFileCached(GetStaffAbsencesFolder(), FormatStaffAbsenceFileName(owner));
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
  ExportState& state = State();
  std::lock_guard lock(state.mutex);
  std::string text = state.problem;
  text += "\r\n";
  text += cp1251::FromUtf8(GetStaffAbsencesFolder().string());
  if (state.error != 0) text += " (" + FileErrorText(state.error) + ")";
  text += "\r\n";
  text += state.consequence;
  text += "\r\n";
  const std::string log = cp1251::FromUtf8(GetErrorsLogPath().string());
  if (state.logError == 0) return text + std::string("Подробностите са описани във файл "_cp) + log;
  return text + std::string("Подробностите не можаха да бъдат записани във файл "_cp) + log + " (" +
         FileErrorText(state.logError) + ").";
}
