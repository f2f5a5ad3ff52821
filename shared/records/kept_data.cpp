#include "shared/records/kept_data.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "shared/core/files.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kBoth = kKeptBySalaries | kKeptByStaff;

// The rows, each piece before the pieces computed from it.
const KeptDataRow kRows[] = {
    {"staff order", kBoth, {kTableStaff}, {"Staff.ndx"}, {}},
    {"work calendar", kBoth, {kTableCalendar}, {}, {}},
    {"statutory amounts", kKeptBySalaries, {kTableMinSal}, {}, {}},
    {"monthly tax table", kKeptBySalaries, {kTableTaxMonthly}, {}, {}},
    {"payment-kind catalogue", kKeptBySalaries, {kTablePaymentKinds}, {}, {}},
    {"extra-pay months", kKeptBySalaries, {}, {"ExtraPay.cfg"}, {}},
    {"calculation settings", kKeptBySalaries, {}, {"PayrollCalculationSettings.cfg"}, {}},
    {"calculation switches", kKeptBySalaries, {}, {"Salaries.cfg", "Calculations.cfg"}, {}},
    {"Salaries settings", kKeptBySalaries, {}, {"Salaries.cfg", "Calculations.cfg"}, {}},
    {"absence files", kKeptBySalaries, {}, {"Absences.stdf"}, {}},
    {"payslips",
     kKeptBySalaries,
     {kTableStaff, kTablePayrollData, kTablePaymentKinds, kTableTaxMonthly, kTableTaxAnnual,
      kTableMinSal, kTableCalendar, kTableBaseSums, kTablePostedCorrections,
      kTableRecapCorrections, kTableEmployers, kTableBankData, kTableOldAbsences},
     {"StaffCalendars.stdf", "StaffHolidayBases.bin", "ExtraPayments.stdf", "OtherEmployers.stdf"},
     {"work calendar", "statutory amounts", "monthly tax table", "payment-kind catalogue",
      "extra-pay months", "calculation settings", "calculation switches", "absence files"}},
    {"leave counts", kKeptByStaff, {kTablePaymentKinds}, {}, {"work calendar"}},
    {"old years' rests", kKeptByStaff, {}, {"OldYearsRests.bin"}, {}},
    {"individual due days", kKeptByStaff, {}, {"StaffDueDays.bin"}, {}},
    {"Staff settings", kKeptByStaff, {}, {"Staff.cfg"}, {}},
    {"printer settings", kBoth, {}, {"PrnSet.cfg"}, {}},
};

template <class T, std::size_t N>
std::span<const T> Listed(const std::array<T, N>& list) {
  std::size_t n = 0;
  while (n < N && list[n] != T{}) ++n;
  return std::span<const T>(list.data(), n);
}

struct KeptFile {
  std::string name;
  fs::path path;                   // where it was found
  std::optional<FileStamp> stamp;  // as it was before the piece was built
  std::optional<FileStamp> seen;   // as the last look found it
  bool settled = false;
  bool gone = false;  // there when the piece was built, not there since
  // When the stamp was first taken: without a probe, a stamp is settled
  // once the coarsest step of a file system's clock has passed since.
  std::chrono::steady_clock::time_point stampedAt{};
};

struct Keeper {
  std::string name;
  const KeptDataRow* row = nullptr;  // none: an unlisted keeper
  std::function<KeptRefresh()> refresh;
  std::optional<std::thread::id> thread;  // the only thread that builds it
  std::vector<KeptFile> files;
  bool marked = false;
  std::optional<KeptFileFault> unread;  // the file its keeper could not read
};

std::mutex g_mutex;
std::vector<Keeper> g_keepers;  // in the rows' order, unlisted ones last
// The marks set and the marks taken, so that an unmarked register costs one
// read.
std::atomic<std::uint64_t> g_marks{0};
std::atomic<std::uint64_t> g_fileChanges{0};
// The faults handed out by TakeUntoldKeptFileFaults that still last.
std::vector<KeptFileFault> g_told;
// The faults told otherwise that the register has not found yet.
std::vector<KeptFileFault> g_toldBefore;
// The registered tables whose file the table layer found changed and could
// not read, until it reads it again.
std::vector<std::pair<TableId, KeptFileFault>> g_tableFaults;

// The holders of the program, made before main (and by tests); never freed,
// so that a holder made at namespace scope may go at any time at the exit.
struct HolderList {
  std::mutex mutex;
  std::vector<const KeptPieceHolder*> holders;
};

HolderList& Holders() {
  static HolderList* const list = new HolderList;
  return *list;
}

std::size_t RowIndex(const KeptDataRow* row) {
  return row ? std::size_t(row - std::begin(kRows)) : std::size(kRows);
}

Keeper* FindKeeper(std::string_view name) {
  for (Keeper& k : g_keepers)
    if (k.name == name) return &k;
  return nullptr;
}

fs::path KeptFilePath(std::string_view name) {
  return FindDataFile(GetProgramFolder(), name);
}

// The stamps of the keeper's files, taken before it reads them.  A file
// that was there before (or gone already) and is not there now is gone.
void TakeStamps(std::vector<KeptFile>& files) {
  for (KeptFile& f : files) {
    const bool wasThere = f.stamp.has_value() || f.gone;
    const std::optional<FileStamp> before = f.stamp;
    f.path = KeptFilePath(f.name);
    f.stamp = StampAt(f.path);
    f.seen = f.stamp;
    f.gone = wasThere && !f.stamp;
    const std::int64_t fileSystemNs =
        f.stamp ? FileSystemTimeNs(*f.stamp, f.path.parent_path()) : 0;
    // Without a probe, a stamp taken again as it was once the step has
    // passed since it was first taken is settled.
    const bool same = before.has_value() && before == f.stamp;
    f.settled = !f.stamp || StampSettled(*f.stamp, fileSystemNs) ||
                (fileSystemNs == 0 && same && TimeStepPassedSince(f.stampedAt));
    if (!same) f.stampedAt = TimeStepClockNow();
  }
}

// The first gone file of the list, as a fault.
std::optional<KeptFileFault> GoneFile(const std::vector<KeptFile>& files) {
  for (const KeptFile& f : files)
    if (f.gone) return KeptFileFault{f.path.empty() ? KeptFilePath(f.name) : f.path, 0};
  return std::nullopt;
}

// What keeps the keeper's piece from being built; under the lock.
std::optional<KeptFileFault> FaultLocked(const Keeper& keeper) {
  if (keeper.unread) return keeper.unread;
  if (keeper.row)
    for (const TableId table : Listed(keeper.row->tables))
      for (const auto& [id, fault] : g_tableFaults)
        if (id == table) return fault;
  return GoneFile(keeper.files);
}

// The file's stamp now, one stat where it was found; a file not there is
// looked for again (it may come back under another case of its name).
std::optional<FileStamp> StampNow(const KeptFile& file) {
  if (std::optional<FileStamp> stamp = StampAt(file.path)) return stamp;
  return StampAt(KeptFilePath(file.name));
}

// Marks the keeper; under the lock.
void MarkLocked(Keeper& keeper) {
  keeper.marked = true;
  ++g_marks;
}

// Marks the pieces computed from the piece just built again, not the piece.
void MarkComputedFromLocked(std::string_view name) {
  for (Keeper& k : g_keepers) {
    if (!k.row || k.marked) continue;
    const auto from = Listed(k.row->computedFrom);
    if (std::find(from.begin(), from.end(), name) != from.end()) MarkLocked(k);
  }
}

// Whether a piece the keeper's piece is computed from cannot be built: the
// piece waits, marked, until it can.
bool FromFaultyLocked(const Keeper& keeper) {
  if (!keeper.row) return false;
  for (const std::string_view from : Listed(keeper.row->computedFrom))
    if (const Keeper* k = FindKeeper(from); k && FaultLocked(*k)) return true;
  return false;
}

}  // namespace

std::span<const KeptDataRow> KeptDataRows() {
  return kRows;
}

const KeptDataRow* FindKeptDataRow(std::string_view name) {
  for (const KeptDataRow& row : kRows)
    if (row.name == name) return &row;
  return nullptr;
}

void KeepData(KeptPieceKey, std::string_view name, std::function<KeptRefresh()> refresh,
              KeptOn on) {
  Keeper fresh;
  fresh.name = std::string(name);
  fresh.row = FindKeptDataRow(name);
  fresh.refresh = std::move(refresh);
  if (on == KeptOn::ThisThread) fresh.thread = std::this_thread::get_id();
  if (fresh.row)
    for (const std::string_view file : Listed(fresh.row->files))
      fresh.files.push_back({std::string(file), {}, std::nullopt, std::nullopt, false, false});
  {
    // Registered again: a file that was there before and is not now is gone.
    std::lock_guard lock(g_mutex);
    if (const Keeper* kept = FindKeeper(name); kept && kept->files.size() == fresh.files.size())
      fresh.files = kept->files;
  }
  TakeStamps(fresh.files);
  std::lock_guard lock(g_mutex);
  if (Keeper* kept = FindKeeper(name)) {
    // Built again: its marks go, those computed from it stay.
    *kept = std::move(fresh);
    return;
  }
  const auto at = std::find_if(g_keepers.begin(), g_keepers.end(), [&](const Keeper& k) {
    return RowIndex(k.row) > RowIndex(fresh.row);
  });
  g_keepers.insert(at, std::move(fresh));
}

void ForgetKeptData(KeptPieceKey, std::string_view name) {
  std::lock_guard lock(g_mutex);
  std::erase_if(g_keepers, [&](const Keeper& k) { return k.name == name; });
}

void ForgetAllKeptData() {
  std::lock_guard lock(g_mutex);
  g_keepers.clear();
  g_told.clear();
  g_tableFaults.clear();
}

KeptPieceHolder::KeptPieceHolder(std::string_view name, std::function<KeptRefresh()> rebuild,
                                 KeptOn on)
    : name_(name), rebuild_(std::move(rebuild)), on_(on) {
  HolderList& list = Holders();
  std::lock_guard lock(list.mutex);
  list.holders.push_back(this);
}

KeptPieceHolder::~KeptPieceHolder() {
  HolderList& list = Holders();
  std::lock_guard lock(list.mutex);
  std::erase(list.holders, this);
}

void KeptPieceHolder::Keep() const {
  KeepData(KeptPieceKey(), name_, rebuild_, on_);
}

void KeptPieceHolder::Forget() const {
  ForgetKeptData(KeptPieceKey(), name_);
}

std::vector<std::string> KeptPieceHolders() {
  HolderList& list = Holders();
  std::lock_guard lock(list.mutex);
  std::vector<std::string> names;
  for (const KeptPieceHolder* holder : list.holders)
    if (std::find(names.begin(), names.end(), holder->Name()) == names.end())
      names.push_back(holder->Name());
  return names;
}

std::vector<std::string> RegisteredKeepers() {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> names;
  for (const Keeper& k : g_keepers) names.push_back(k.name);
  return names;
}

std::vector<std::string> UnlistedKeepers() {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> names;
  for (const Keeper& k : g_keepers)
    if (!k.row) names.push_back(k.name);
  return names;
}

void KeptTableReloaded(TableId tableId) {
  ++g_fileChanges;
  KeptTableChanged(tableId);
}

void KeptTableChanged(TableId tableId) {
  std::lock_guard lock(g_mutex);
  for (Keeper& k : g_keepers) {
    if (!k.row) continue;
    const auto tables = Listed(k.row->tables);
    if (std::find(tables.begin(), tables.end(), tableId) != tables.end()) MarkLocked(k);
  }
}

void KeptTableReadFault(TableId tableId, const fs::path& path, int error) {
  {
    std::lock_guard lock(g_mutex);
    const auto at = std::find_if(g_tableFaults.begin(), g_tableFaults.end(),
                                 [&](const auto& fault) { return fault.first == tableId; });
    if (error != 0) {
      if (at != g_tableFaults.end()) {
        at->second = {path, error};
        return;
      }
      g_tableFaults.emplace_back(tableId, KeptFileFault{path, error});
    } else {
      if (at == g_tableFaults.end()) return;
      g_tableFaults.erase(at);
    }
  }
  // A calculation that read the table before is made again (and stops on
  // the fault); once the file is read, what waited for it is built again.
  ++g_fileChanges;
  if (error == 0) KeptTableChanged(tableId);
}

void LookAtKeptFiles() {
  // The files named once, looked at outside the lock.
  std::vector<std::string> names;
  std::vector<KeptFile> files;
  {
    std::lock_guard lock(g_mutex);
    for (const Keeper& k : g_keepers)
      for (const KeptFile& f : k.files)
        if (std::find(names.begin(), names.end(), f.name) == names.end()) {
          names.push_back(f.name);
          files.push_back(f);
        }
  }
  if (names.empty()) return;
  struct Seen {
    std::optional<FileStamp> stamp;
    bool settled = false;  // a change in its tick would show by now
    bool noProbe = false;  // no probe gave the file system's time
  };
  std::vector<Seen> now;
  now.reserve(names.size());
  for (const KeptFile& file : files) {
    Seen seen{StampNow(file), true};
    if (seen.stamp) {
      const std::int64_t fileSystemNs = FileSystemTimeNs(*seen.stamp, GetProgramFolder());
      seen.settled = StampSettled(*seen.stamp, fileSystemNs);
      seen.noProbe = fileSystemNs == 0;
    }
    now.push_back(seen);
  }
  std::lock_guard lock(g_mutex);
  std::vector<std::string> counted;  // each change once, whoever keeps the file
  for (Keeper& k : g_keepers) {
    for (KeptFile& f : k.files) {
      const auto at = std::find(names.begin(), names.end(), f.name);
      if (at == names.end()) continue;  // a keeper registered meanwhile stamped it itself
      const Seen& seen = now[std::size_t(at - names.begin())];
      if (seen.stamp != f.seen) {
        // A change not seen before: counted once, however long the piece
        // waits to be built (on its thread, or until its file can be read).
        if (std::find(counted.begin(), counted.end(), f.name) == counted.end()) {
          counted.push_back(f.name);
          ++g_fileChanges;
        }
        // Gone until the piece is built again from it.
        if (!seen.stamp && f.seen) f.gone = true;
        f.seen = seen.stamp;
        MarkLocked(k);
      } else if (seen.stamp != f.stamp) {
        MarkLocked(k);  // seen already: still to be built
      } else if (!f.settled &&
                 (seen.settled || (seen.noProbe && TimeStepPassedSince(f.stampedAt)))) {
        // Built so soon after the file's change that a second change in the
        // same tick could have left the stamp as it was: built once more,
        // now that such a change would show.
        MarkLocked(k);
      }
    }
  }
}

void FollowKeptData() {
  (void)FollowTableFiles();
  (void)RefreshKeptData();
}

bool AnyKeptDataMarked() {
  if (g_marks.load() == 0) return false;
  std::lock_guard lock(g_mutex);
  return std::any_of(g_keepers.begin(), g_keepers.end(), [](const Keeper& k) { return k.marked; });
}

std::uint64_t KeptFileChangeCount() {
  return g_fileChanges.load();
}

std::vector<std::string> RefreshKeptData() {
  std::vector<std::string> built;
  if (g_marks.load() == 0) return built;
  // The engine lock first: no calculation reads a piece while it is built.
  const std::lock_guard engine(StaffIndexMutex());
  const std::thread::id self = std::this_thread::get_id();
  std::vector<std::string> later;  // left marked for a later call
  for (;;) {
    // The first marked piece this thread may build, in the rows' order.
    std::string name;
    std::function<KeptRefresh()> refresh;
    std::vector<KeptFile> files;
    bool faulty = false;  // it could not be built before
    {
      std::lock_guard lock(g_mutex);
      auto at = std::find_if(g_keepers.begin(), g_keepers.end(), [&](const Keeper& k) {
        return k.marked && (!k.thread || *k.thread == self) &&
               std::find(later.begin(), later.end(), k.name) == later.end() && !FromFaultyLocked(k);
      });
      if (at == g_keepers.end()) {
        // The marks all taken: the next call costs one read again.
        if (std::none_of(g_keepers.begin(), g_keepers.end(),
                         [](const Keeper& k) { return k.marked; }))
          g_marks = 0;
        break;
      }
      at->marked = false;
      name = at->name;
      refresh = at->refresh;
      files = at->files;
      faulty = FaultLocked(*at).has_value();
    }
    // Its files' stamps before it reads them.  One gone keeps the piece as
    // it is: it is built again once the file is back.
    TakeStamps(files);
    const bool gone = GoneFile(files).has_value();
    const std::uint64_t failedReads = FailedReadCount();
    KeptRefresh done = KeptRefresh::Unreadable;
    if (!gone) done = refresh ? refresh() : KeptRefresh::Unchanged;
    std::optional<KeptFileFault> unread;
    if (!gone && (done == KeptRefresh::Unreadable || FailedReadCount() != failedReads)) {
      // The keeper kept its piece as it was; its file is named.
      const FailedRead failed = LastFailedRead();
      if (FailedReadCount() != failedReads && !failed.path.empty())
        unread = KeptFileFault{failed.path, failed.error != 0 ? failed.error : EIO};
      else
        unread = KeptFileFault{files.empty() ? fs::path() : files.front().path, EIO};
      done = KeptRefresh::Unreadable;
    }
    std::lock_guard lock(g_mutex);
    Keeper* keeper = FindKeeper(name);
    if (!keeper) continue;
    keeper->unread = std::move(unread);
    if (done == KeptRefresh::Later || done == KeptRefresh::Unreadable) {
      // Tried again at the next call; the change it waits for is counted.
      if (done == KeptRefresh::Unreadable) keeper->files = std::move(files);
      keeper->marked = true;
      later.push_back(name);
      continue;
    }
    keeper->files = std::move(files);
    built.push_back(name);
    // Built again after a fault: what is computed from it may have been
    // left undone meanwhile.
    if (done == KeptRefresh::Changed || faulty) MarkComputedFromLocked(name);
  }
  return built;
}

std::vector<fs::path> KeptFilesGone() {
  std::vector<KeptFile> files;
  {
    std::lock_guard lock(g_mutex);
    for (const Keeper& k : g_keepers)
      for (const KeptFile& f : k.files)
        if ((f.stamp || f.gone) &&
            std::none_of(files.begin(), files.end(),
                         [&](const KeptFile& seen) { return seen.name == f.name; }))
          files.push_back(f);
  }
  std::vector<fs::path> gone;
  for (const KeptFile& file : files)
    if (!StampNow(file)) gone.push_back(file.path.empty() ? KeptFilePath(file.name) : file.path);
  return gone;
}

std::vector<KeptFileFault> KeptFileFaults() {
  std::vector<KeptFileFault> faults;
  for (const fs::path& file : KeptFilesGone()) faults.push_back({file, 0});
  std::lock_guard lock(g_mutex);
  for (const Keeper& k : g_keepers)
    if (k.unread && std::find(faults.begin(), faults.end(), *k.unread) == faults.end())
      faults.push_back(*k.unread);
  for (const auto& [id, fault] : g_tableFaults)
    if (std::find(faults.begin(), faults.end(), fault) == faults.end()) faults.push_back(fault);
  return faults;
}

std::optional<KeptFileFault> KeptPieceFault(std::string_view name) {
  std::lock_guard lock(g_mutex);
  const Keeper* keeper = FindKeeper(name);
  if (!keeper) return std::nullopt;
  if (std::optional<KeptFileFault> fault = FaultLocked(*keeper)) return fault;
  if (!keeper->row) return std::nullopt;
  for (const std::string_view from : Listed(keeper->row->computedFrom))
    if (const Keeper* k = FindKeeper(from))
      if (std::optional<KeptFileFault> fault = FaultLocked(*k)) return fault;
  return std::nullopt;
}

std::vector<KeptFileFault> TakeUntoldKeptFileFaults() {
  const std::vector<KeptFileFault> faults = KeptFileFaults();
  std::lock_guard lock(g_mutex);
  std::vector<KeptFileFault> untold;
  for (const KeptFileFault& fault : faults)
    if (std::ranges::find(g_told, fault) == g_told.end() &&
        std::erase(g_toldBefore, fault) == 0)
      untold.push_back(fault);
  // A fault that is over is told again should it come back.
  g_told = faults;
  return untold;
}

void NoteKeptFileFaultsTold(const std::vector<KeptFileFault>& faults) {
  std::lock_guard lock(g_mutex);
  for (const KeptFileFault& fault : faults)
    if (std::ranges::find(g_toldBefore, fault) == g_toldBefore.end())
      g_toldBefore.push_back(fault);
}
