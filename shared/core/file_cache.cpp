#include "shared/core/file_cache.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "shared/core/files.h"
#include "shared/core/memory.h"

namespace {

// What the check of a file compares: its stamp, or none for a missing file.
using FileState = std::optional<FileStamp>;

struct KeptFile {
  FileState state;
  FileBytes bytes;          // nothing for a missing file
  // Read after the file system's time had passed the state's
  // (StampSettled): the bytes hold while the state does.  Else they serve
  // their round only.
  bool settled = false;
  std::uint64_t round = 0;  // the round it was last checked in
  // Read through its folder (LoadFolderFileCached): the folder's count of
  // changes when the file was last checked.
  std::uint64_t folderChanges = 0;
};

// A folder whose files are checked through it: the folder's own state, and
// the system's notices of changes to the files in it.
struct WatchedFolder {
  int watch = -1;  // the inotify watch; -1 when the system gave none
  FileState state;
  // Taken after the file system's time had passed it (StampSettled): the
  // folder's names hold while it does.  Else every file is checked again
  // at the next round.
  bool settled = false;
  std::uint64_t round = 0;    // the round it was last checked in
  std::uint64_t changes = 1;  // moves on whenever every file must be checked again
};

struct KeptName {
  std::filesystem::path found;
  std::uint64_t round = 0;
};

// The names of a folder as listed, kept while the folder's own state is what
// it was before the listing.
struct FolderNames {
  FileStamp state;
  std::unordered_map<std::string, std::string> byFolded;  // ASCII lower case -> the name
  FolderEntryNames names;                                 // as listed
};
// At most this many folders' names are kept.
constexpr std::size_t kMaxListedFolders = 64;
std::atomic<std::uint64_t> g_listingCount{0};

std::uint64_t InodeKey(std::uint64_t device, std::uint64_t inode) {
  return inode * 0x9E3779B97F4A7C15ull ^ device;
}

std::atomic<std::uint64_t> g_lastRound{0};
thread_local std::uint64_t t_round = 0;

std::mutex g_mutex;
std::unordered_map<std::string, KeptFile> g_files;  // by path
// The paths of the kept files by device and inode.
std::unordered_multimap<std::uint64_t, std::string> g_byInode;
std::unordered_map<std::string, KeptName> g_names;  // by folder + '/' + name
std::unordered_map<std::string, std::shared_ptr<const FolderNames>> g_listings;  // by folder
// How many files are kept whose inode is known, for a writer to see at once
// whether it need look.
std::atomic<std::size_t> g_keptInodes{0};
// The folders read through, by path, and the inotify descriptor of their
// watches (-1 until the first, -2 when the system has none to give).
std::unordered_map<std::string, WatchedFolder> g_folders;
int g_notify = -1;

void UnlinkInode(const std::string& path, const FileStamp& state) {
  auto [first, last] = g_byInode.equal_range(InodeKey(state.device, state.inode));
  for (auto it = first; it != last; ++it) {
    if (it->second == path) {
      g_byInode.erase(it);
      g_keptInodes = g_byInode.size();
      return;
    }
  }
}

void EraseLocked(const std::string& path) {
  const auto it = g_files.find(path);
  if (it == g_files.end()) return;
  if (it->second.state) UnlinkInode(path, *it->second.state);
  g_files.erase(it);
}

void Keep(const std::string& path, const FileState& state, FileBytes bytes, bool settled,
          std::uint64_t round) {
  std::lock_guard lock(g_mutex);
  EraseLocked(path);
  g_files.emplace(path, KeptFile{state, std::move(bytes), settled, round});
  if (state) g_byInode.emplace(InodeKey(state->device, state->inode), path);
  g_keptInodes = g_byInode.size();
}

// The state of the file or folder at the path; none when it cannot be
// looked at (errno tells why).
FileState StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOfStat(st);
}

// Takes the notices queued since the last look: a file named in one is
// checked alone at its next read, and a folder that went or overflowed the
// queue has every file checked again.
void TakeNoticesLocked() {
  if (g_notify < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(g_notify, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      for (auto& [folder, watched] : g_folders) {
        if (event->wd != watched.watch && !(event->mask & IN_Q_OVERFLOW)) continue;
        if (event->len > 0 && !(event->mask & IN_Q_OVERFLOW)) {
          EraseLocked((std::filesystem::path(folder) / event->name).native());
        } else {
          ++watched.changes;
          if (event->mask & IN_IGNORED) watched.watch = -1;
        }
      }
    }
  }
}

// The folder's count of changes for this round: checked (its notices
// taken and its state compared) at its first use in the round.
std::uint64_t CheckFolderLocked(const std::string& folder, std::uint64_t round) {
  WatchedFolder& watched = g_folders[folder];
  if (watched.round == round) return watched.changes;
  if (g_notify == -1) {
    g_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_notify < 0) g_notify = -2;
  }
  TakeNoticesLocked();
  if (watched.watch < 0 && g_notify >= 0) {
    watched.watch = ::inotify_add_watch(g_notify, folder.c_str(),
                                        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                            IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    ++watched.changes;  // what changed before the watch is not known
  }
  const FileState state = StateOf(folder);
  // The folder's names hold while its state taken after the file system's
  // time had passed it stays as it was; without a watch every file is
  // checked alone, every round.
  const bool same = state && state == watched.state && watched.settled;
  if (!same || watched.watch < 0) ++watched.changes;
  // The files of this round are read after the look at the file system's
  // time.
  if (!same) watched.settled = state && StampSettled(*state, FileSystemTimeNs(*state, folder));
  watched.state = state;
  watched.round = round;
  return watched.changes;
}

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

std::string NameKey(const std::filesystem::path& folder, std::string_view name) {
  std::string key = folder.native();
  key += '/';
  key += name;
  return key;
}

}  // namespace

FileCheckRound::FileCheckRound() {
  if (t_round != 0) return;
  BeginFileCheckRound();
  opened_ = true;
}

FileCheckRound::~FileCheckRound() {
  if (opened_) EndFileCheckRound();
}

void BeginFileCheckRound() {
  t_round = ++g_lastRound;
}

void EndFileCheckRound() {
  t_round = 0;
}

std::uint64_t CurrentFileCheckRound() {
  return t_round;
}

namespace {

// The bytes read as the cache hands them out: their memory goes back to the
// kept buffers (memory.h) when the last holder lets go, for the next read.
FileBytes Shared(ByteBuffer&& loaded) {
  return FileBytes(new ByteBuffer(std::move(loaded)),
                   [](const ByteBuffer* bytes) {
                     auto* owned = const_cast<ByteBuffer*>(bytes);
                     KeepBuffer(std::move(*owned));
                     delete owned;
                   });
}

}  // namespace

FileBytes LoadFileCached(const std::filesystem::path& path, FileCheck check) {
  if (path.empty()) return {};
  const std::string& key = path.native();
  const std::uint64_t round = t_round;
  if (round != 0 && check == FileCheck::OncePerRound) {
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(key);
    if (it != g_files.end() && it->second.round == round) return it->second.bytes;
  }

  const FileState found = StateOf(key);
  if (!found) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      // A missing file's absence holds while its folder's names do.
      Keep(key, std::nullopt, {}, true, round);
      return {};
    }
    // Not to be looked at: the read itself tells why, and counts it.
    ForgetCachedFile(path);
    auto loaded = LoadFileToGlobal(path);
    if (!loaded) return {};
    return Shared(std::move(*loaded));
  }
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(key);
    if (it != g_files.end() && it->second.state == found && it->second.settled &&
        it->second.bytes) {
      it->second.round = round;
      return it->second.bytes;
    }
  }
  // Kept with the state seen before the read: a change made while it is
  // read leaves the file newer than what is kept, so it is read again.
  const std::int64_t fileSystemNs = FileSystemTimeNs(*found, path.parent_path());
  auto loaded = LoadFileToGlobal(path);
  if (!loaded) {
    ForgetCachedFile(path);
    return {};
  }
  FileBytes bytes = Shared(std::move(*loaded));
  Keep(key, found, bytes, StampSettled(*found, fileSystemNs), round);
  return bytes;
}

FileBytes LoadFolderFileCached(const std::filesystem::path& folder, std::string_view name) {
  const std::filesystem::path path = folder / std::string(name);
  const std::uint64_t round = t_round;
  if (round == 0) return LoadFileCached(path);
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(g_mutex);
    changes = CheckFolderLocked(folder.native(), round);

    const auto it = g_files.find(path.native());
    if (it != g_files.end() && it->second.folderChanges == changes && it->second.settled)
      return it->second.bytes;
  }
  FileBytes bytes = LoadFileCached(path);
  std::lock_guard lock(g_mutex);
  const auto it = g_files.find(path.native());
  // Kept only when nothing was noticed of the folder meanwhile.
  if (it != g_files.end() && it->second.bytes == bytes &&
      g_folders[folder.native()].changes == changes)
    it->second.folderChanges = changes;
  return bytes;
}

void ForgetCachedFile(const std::filesystem::path& path) {
  std::lock_guard lock(g_mutex);
  EraseLocked(path.native());
}

void ForgetCachedInode(std::uint64_t device, std::uint64_t inode) {
  std::lock_guard lock(g_mutex);
  auto [first, last] = g_byInode.equal_range(InodeKey(device, inode));
  while (first != last) {
    const auto file = g_files.find(first->second);
    if (file != g_files.end() && file->second.state && file->second.state->device == device &&
        file->second.state->inode == inode) {
      g_files.erase(file);
      first = g_byInode.erase(first);
    } else {
      ++first;
    }
  }
  g_keptInodes = g_byInode.size();
}

bool KeepsCachedInodes() {
  return g_keptInodes != 0;
}

void ForgetCachedFiles() {
  std::lock_guard lock(g_mutex);
  g_files.clear();
  g_byInode.clear();
  g_keptInodes = 0;
  g_names.clear();
  g_listings.clear();
  for (auto& [folder, watched] : g_folders) ++watched.changes;
}

void ForgetCachedNames() {
  std::lock_guard lock(g_mutex);
  g_names.clear();
}

namespace {

// The folder's names as kept, or listed now (and kept when the folder's
// state had settled); nothing when the folder cannot be looked at.
std::shared_ptr<const FolderNames> ListingOf(const std::filesystem::path& folder) {
  const std::string& key = folder.native();
  const FileState state = StateOf(key);
  if (!state) return {};
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_listings.find(key);
    if (it != g_listings.end() && it->second->state == *state) return it->second;
  }
  const std::int64_t fileSystemNs = FileSystemTimeNs(*state, folder);
  ++g_listingCount;
  auto names = std::make_shared<FolderNames>();
  names->state = *state;
  std::vector<std::string> listed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = it->path().filename().native();
    // The first of names alike stands, as the folder lists them.
    names->byFolded.emplace(FoldedName(entry), entry);
    listed.push_back(std::move(entry));
  }
  names->names = std::make_shared<const std::vector<std::string>>(std::move(listed));
  std::lock_guard lock(g_mutex);
  if (ec || !StampSettled(*state, fileSystemNs)) {
    g_listings.erase(key);
  } else {
    if (g_listings.size() >= kMaxListedFolders && !g_listings.contains(key)) g_listings.clear();
    g_listings.insert_or_assign(key, names);
  }
  return names;
}

}  // namespace

std::string FindFolderNameNoCase(const std::filesystem::path& folder, std::string_view name) {
  const std::shared_ptr<const FolderNames> listing = ListingOf(folder);
  if (!listing) return {};
  const auto found = listing->byFolded.find(FoldedName(name));
  return found != listing->byFolded.end() ? found->second : std::string();
}

FolderEntryNames ListFolderNamesCached(const std::filesystem::path& folder) {
  const std::shared_ptr<const FolderNames> listing = ListingOf(folder);
  return listing ? listing->names : FolderEntryNames();
}

std::uint64_t FolderListingCount() {
  return g_listingCount;
}

bool RecallDataFile(const std::filesystem::path& folder, std::string_view name,
                    std::filesystem::path& out) {
  const std::uint64_t round = t_round;
  if (round == 0) return false;
  std::lock_guard lock(g_mutex);
  const auto it = g_names.find(NameKey(folder, name));
  if (it == g_names.end() || it->second.round != round) return false;
  out = it->second.found;
  return true;
}

void RememberDataFile(const std::filesystem::path& folder, std::string_view name,
                      const std::filesystem::path& found) {
  const std::uint64_t round = t_round;
  if (round == 0) return;
  std::lock_guard lock(g_mutex);
  g_names.insert_or_assign(NameKey(folder, name), KeptName{found, round});
}
