/*
 * Carries a replacement of several files through a numbered journal: an entry's position in the
 * list names its files, new/n and old/n, and the manifest stores that list in the same order, so a
 * rollback works alike from memory or from disk. Begin takes the locks and makes the journal, the
 * staging calls append entries, Commit writes the manifest and then renames, and RollBack or
 * Finish ends the swap. The manifest is what tells an unfinished swap from a leftover journal.
 * RollBackPending and FinishPending end a swap whose object has gone, under the same locks taken
 * in the same order.
 */
#include "shared/core/file_swap.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>

#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/core/folder_work.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kManifestName = "manifest";
constexpr std::string_view kManifestTitle = "FileSwap 1";

bool Exists(const fs::path& path) {
  std::error_code ec;
  // The link itself is asked about, not its target, so a dangling link counts as there.
  return fs::exists(fs::symlink_status(path, ec));
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::atomic<FileSwapRenameCall> g_rename{nullptr};

bool Rename(const fs::path& from, const fs::path& to) {
  ForgetCachedFile(from);
  ForgetCachedFile(to);
  ForgetCachedNames();
  // Read once: a second read could find nullptr after the test had passed.
  const FileSwapRenameCall call = g_rename;
  return (call ? call : std::rename)(from.c_str(), to.c_str()) == 0;
}

bool RemoveJournal(const fs::path& journal) {
  std::error_code ec;
  if (!Exists(journal)) return true;
  fs::remove_all(journal, ec);
  return !ec;
}

// A name inside the folder: relative, without "..".
bool IsInsideName(std::string_view name) {
  // An absolute name would replace the folder altogether when joined to it with '/'.
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(std::string(name)))
    if (part == ".." || part == ".") return false;
  return true;
}

struct Manifest {
  std::string note;
  std::vector<FileSwap::Entry> entries;
};

// One malformed line refuses the whole manifest, so a rollback does not run from part of a list.
std::optional<Manifest> ReadManifest(const fs::path& journal) {
  const auto bytes = LoadFileToGlobal(journal / std::string(kManifestName));
  if (!bytes) return std::nullopt;
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  std::string line;
  if (!std::getline(in, line) || line != kManifestTitle) return std::nullopt;
  Manifest manifest;
  if (!std::getline(in, manifest.note)) return std::nullopt;
  while (std::getline(in, line)) {
    // "<R|P|D> <0|1> <name>"
    if (line.size() < 5 || (line[0] != 'R' && line[0] != 'P' && line[0] != 'D') || line[1] != ' ' ||
        (line[2] != '0' && line[2] != '1') || line[3] != ' ')
      return std::nullopt;
    // "D 1 Archives/S_10_25.dat" gives preserved false, removed true, existed true, and the name
    // from the fifth character on.
    FileSwap::Entry entry{line[0] == 'P', line[0] == 'D', line[2] == '1', line.substr(4)};
    if (!IsInsideName(entry.name)) return std::nullopt;
    manifest.entries.push_back(std::move(entry));
  }
  return manifest;
}

// The number counts entries of all kinds, so new/ may have gaps: a staged file, a removal and
// another staged file use new/0 and new/2.
fs::path EntryPath(const fs::path& journal, const char* side, std::size_t n) {
  return journal / side / std::to_string(n);
}

// Puts the entries back, the last first.  True when every one went back.
bool RollBackEntries(const fs::path& folder, const fs::path& journal,
                     const std::vector<FileSwap::Entry>& entries) {
  bool ok = true;
  std::set<fs::path> touched;
  // Backwards because a name may be entered twice: with Staff.dat staged as 0 and 1, old/1 holds
  // the content of new/0 and old/0 the original, which must land last.
  for (std::size_t i = entries.size(); i-- > 0;) {
    const FileSwap::Entry& e = entries[i];
    const fs::path target = folder / e.name;
    const fs::path oldPath = EntryPath(journal, "old", i);
    const fs::path newPath = EntryPath(journal, "new", i);
    touched.insert(target.parent_path());
    // An old file in the journal means the target was moved or copied, so it goes back over
    // whatever is there. With no old file, an added target is deleted only if its new file has
    // left the journal; otherwise the swap never put it there. Entries already put back are passed
    // over, so a failed rollback can be run again.
    if (Exists(oldPath)) {
      // The rename stands before "&& ok" so that it still runs after an earlier entry has failed.
      ok = Rename(oldPath, target) && ok;
    } else if (!e.existed && (e.preserved || !Exists(newPath)) && Exists(target)) {
      // A file the swap (or what came after it) added.
      ok = DeleteFileRetry(target) && ok;
    }
  }
  for (const fs::path& f : touched) SyncFolder(f);
  return ok;
}

}  // namespace

void SetFileSwapRenameCall(FileSwapRenameCall call) {
  g_rename = call;
}

FileSwap::FileSwap(fs::path folder, std::string journalName)
    : folder_(std::move(folder)), journalName_(std::move(journalName)) {}

// A committed swap keeps its journal here, since that holds the old files a later RollBackPending
// needs.
FileSwap::~FileSwap() {
  if (begun_ && !committed_) Discard();
}

fs::path FileSwap::NewPath(std::size_t n) const {
  return EntryPath(Journal(), "new", n);
}

fs::path FileSwap::OldPath(std::size_t n) const {
  return EntryPath(Journal(), "old", n);
}

bool FileSwap::Begin() {
  if (begun_) return false;
  // The whole folder first: a swap is whole-folder work.  Then the
  // journal's lock: a journal without a manifest is another swap's making
  // while that swap holds it, and only a leftover once nobody does.
  work_ = FolderWork::Take(folder_, journalName_);
  if (!work_) return false;
  lock_ = WorkLock::Take(folder_, journalName_);
  if (!lock_) {
    work_.Release();
    return false;
  }
  std::error_code ec;
  if (!Pending(folder_, journalName_) && RemoveJournal(Journal())) {
    fs::create_directories(Journal() / "new", ec);
    fs::create_directories(Journal() / "old", ec);
    entries_.clear();
    committed_ = false;
    // The second create_directories clears the error of the first, so a failure to make "new"
    // shows only in this check.
    begun_ =
        !ec && fs::is_directory(Journal() / "new", ec) && fs::is_directory(Journal() / "old", ec);
  }
  // A refused Begin must let go at once: RollBackPending needs these same locks, even while this
  // object lives.
  if (!begun_) {
    lock_.Release();
    work_.Release();
  }
  return begun_;
}

fs::path FileSwap::Stage(std::string_view name) {
  if (!begun_ || committed_ || !IsInsideName(name)) return {};
  const fs::path target = folder_ / std::string(name);
  if (!CreatePath(target)) return {};
  // Whether the file exists is settled now, not at the commit: if it goes in between, Commit's
  // first rename fails and the swap is rolled back.
  entries_.push_back({false, false, Exists(target), std::string(name)});
  // The place is taken at once: the content then replaces an empty file.
  if (!CreateNewFile(NewPath(entries_.size() - 1))) {
    // Keeps the numbering in step: the next entry takes this number, and Commit does not look for
    // a file that was not made.
    entries_.pop_back();
    return {};
  }
  return NewPath(entries_.size() - 1);
}

bool FileSwap::StageBytes(std::string_view name, std::span<const std::uint8_t> bytes) {
  const fs::path path = Stage(name);
  return !path.empty() && WriteFileAtomic(path, bytes);
}

bool FileSwap::StageCopy(std::string_view name, const fs::path& source) {
  auto bytes = LoadFileToGlobal(source);
  std::optional<ByteBuffer> copy;
  // StageBytes appended the entry, so the last number is this copy's.
  const bool staged = bytes && StageBytes(name, *bytes) &&
                      (copy = LoadFileToGlobal(NewPath(entries_.size() - 1))) && *copy == *bytes;
  // Their memory serves the next copy.
  if (bytes) KeepBuffer(std::move(*bytes));
  if (copy) KeepBuffer(std::move(*copy));
  return staged;
}

bool FileSwap::StageRemoval(std::string_view name) {
  if (!begun_ || committed_ || !IsInsideName(name)) return false;
  if (!Exists(folder_ / std::string(name))) return true;
  entries_.push_back({false, true, true, std::string(name)});
  return true;
}

bool FileSwap::Preserve(std::string_view name) {
  if (!begun_ || committed_ || !IsInsideName(name)) return false;
  const fs::path target = folder_ / std::string(name);
  const bool existed = Exists(target);
  // Entered even when the file is absent: the entry alone makes a rollback delete a file created
  // there later.
  entries_.push_back({true, false, existed, std::string(name)});
  if (!existed) return true;
  auto bytes = LoadFileToGlobal(target);
  const bool kept = bytes && WriteFileAtomic(OldPath(entries_.size() - 1), *bytes);
  if (bytes) KeepBuffer(std::move(*bytes));
  return kept;
}

bool FileSwap::WriteManifest() const {
  std::string text(kManifestTitle);
  text += '\n';
  // ReadManifest takes the note as exactly one line, so a line break in it would make the rest
  // read as an entry.
  text += note_;
  text += '\n';
  for (const Entry& e : entries_) {
    text += e.preserved ? 'P' : e.removed ? 'D' : 'R';
    text += e.existed ? " 1 " : " 0 ";
    text += e.name;
    text += '\n';
  }
  // Written atomically, so a cut-off run leaves either no manifest or a whole one.
  return WriteFileAtomic(Journal() / std::string(kManifestName), text);
}

bool FileSwap::Commit() {
  if (!begun_ || committed_) return false;
  // The new files must all be there before anything moves.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].preserved && !entries_[i].removed && !Exists(NewPath(i))) return false;
  if (!WriteManifest()) return false;
  SyncFolder(Journal() / "new");
  SyncFolder(Journal() / "old");
  // Set before the first rename: from here RollBack must restore from the journal, while Discard
  // would delete it with the old files inside.
  committed_ = true;
  std::set<fs::path> touched;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.preserved) continue;
    const fs::path target = folder_ / e.name;
    touched.insert(target.parent_path());
    // A replaced file takes both renames, an added one only the second, a removed one only the
    // first. If the second fails, old/i is already in the journal for the rollback to find.
    const bool moved =
        (!e.existed || Rename(target, OldPath(i))) && (e.removed || Rename(NewPath(i), target));
    if (!moved) {
      (void)RollBack();  // what cannot be put back stays in the journal
      return false;
    }
  }
  for (const fs::path& f : touched) SyncFolder(f);
  SyncFolder(Journal() / "old");
  return true;
}

bool FileSwap::RollBack() {
  if (!begun_) return false;
  if (!committed_) {
    Discard();
    return true;
  }
  const bool ok = RollBackEntries(folder_, Journal(), entries_);
  if (ok) {
    RemoveJournal(Journal());
    // Reached only when all went back; otherwise the swap stays begun and locked, and RollBack may
    // be called again.
    begun_ = false;
    lock_.Release();
    work_.Release();
  }
  return ok;
}

bool FileSwap::Finish() {
  if (!begun_ || !committed_) return false;
  // Without the manifest nothing can be rolled back; it goes first, and
  // while it stays the swap is not finished.
  if (!DeleteFileRetry(Journal() / std::string(kManifestName))) return false;
  // The manifest's removal is made durable before the old files go: if it came back after a crash,
  // a rollback would find nothing to restore.
  SyncFolder(Journal());
  begun_ = false;
  // What stays of a journal without its manifest is a leftover, for the
  // next Begin to remove.
  const bool removed = RemoveJournal(Journal());
  lock_.Release();
  work_.Release();
  // False here means only that remains of the journal are left; the swap itself is over.
  return removed;
}

void FileSwap::Discard() {
  if (committed_) return;
  if (begun_) RemoveJournal(Journal());
  entries_.clear();
  begun_ = false;
  lock_.Release();
  work_.Release();
}

std::string FileSwap::ManifestName(std::string_view journalName) {
  return std::string(journalName) + "/" + std::string(kManifestName);
}

bool FileSwap::Held(const fs::path& folder, std::string_view journalName) {
  return WorkLockHeld(folder, journalName);
}

// Takes no lock, and is true also for a committed swap still running; Held tells the two apart.
bool FileSwap::Pending(const fs::path& folder, std::string_view journalName) {
  return Exists(folder / std::string(journalName) / std::string(kManifestName));
}

// An unreadable manifest gives no note, just as a missing one does.
std::optional<std::string> FileSwap::PendingNote(const fs::path& folder,
                                                 std::string_view journalName) {
  const auto manifest = ReadManifest(folder / std::string(journalName));
  if (!manifest) return std::nullopt;
  return manifest->note;
}

bool FileSwap::RollBackPending(const fs::path& folder, std::string_view journalName) {
  const fs::path journal = folder / std::string(journalName);
  if (!Pending(folder, journalName)) return true;
  const FolderWork work = FolderWork::Take(folder, journalName);
  if (!work) return false;
  const WorkLock lock = WorkLock::Take(folder, journalName);
  if (!lock) return false;
  // The swap may have ended meanwhile.
  if (!Pending(folder, journalName)) return true;
  const auto manifest = ReadManifest(journal);
  // The journal stays when its manifest cannot be read, since it may hold the only old files.
  if (!manifest) return false;
  if (!RollBackEntries(folder, journal, manifest->entries)) return false;
  return RemoveJournal(journal);
}

bool FileSwap::FinishPending(const fs::path& folder, std::string_view journalName) {
  const fs::path journal = folder / std::string(journalName);
  // Asks for the journal folder, not the manifest, so a leftover without one is removed too;
  // deleting the missing manifest below counts as success.
  if (!Exists(journal)) return true;
  const FolderWork work = FolderWork::Take(folder, journalName);
  if (!work) return false;
  const WorkLock lock = WorkLock::Take(folder, journalName);
  if (!lock) return false;
  if (!DeleteFileRetry(journal / std::string(kManifestName))) return false;
  SyncFolder(journal);
  return RemoveJournal(journal);
}
