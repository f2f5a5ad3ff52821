// Files read again and again: a calculation that reads the same files for
// every employee (month archives, settings, an employee's own files) keeps
// what it read in memory instead of opening the file each time.
//
// A kept file is checked against the file system (one stat: the file's
// stamp, files.h) before it is used; inside a check round at most once per
// round, so that a round over many employees makes no file-system call for a
// file it already checked.  What is kept follows the layer's one rule
// (StampSettled): it holds while the stamp taken before it was read stays as
// it was, and only when the file system's own time had gone past that stamp's
// before the read; else it serves its round and is read again at the next.
// A round is a pass of the calculation: a change made by another program or
// another process meanwhile is seen at the first read of the next round.
// This process's own changes through the file layer (files.h) drop what was
// kept of the file at once, inside a round too.  The case-insensitive search
// of FindDataFile is remembered for the round in the same way; the names of
// the folder it searches are listed once and kept while the folder itself is
// unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/memory.h"

// A check round on this thread for the object's life: the files read during
// it are checked once.  A round already open on the thread goes on (the
// inner object does nothing).
class FileCheckRound {
 public:
  FileCheckRound();
  ~FileCheckRound();
  FileCheckRound(const FileCheckRound&) = delete;
  FileCheckRound& operator=(const FileCheckRound&) = delete;

 private:
  bool opened_ = false;
};
// A new round on this thread, ending the one it has (for a thread whose
// rounds do not fit one scope, as the background pass); EndFileCheckRound
// closes it.
void BeginFileCheckRound();
void EndFileCheckRound();
// The round open on this thread; 0 outside one.
std::uint64_t CurrentFileCheckRound();

using FileBytes = std::shared_ptr<const ByteBuffer>;

// The whole file as LoadFileToGlobal reads it, from memory while the file
// has not changed since; nothing when it is missing or cannot be read (a
// file that could not be read counts in FailedReadCount and is tried again
// at the next read).  Checked once per round, or at every read
// (FileCheck::EveryRead) for a file whose change another program makes to
// stop this one's work at once.
enum class FileCheck { OncePerRound, EveryRead };
FileBytes LoadFileCached(const std::filesystem::path& path,
                         FileCheck check = FileCheck::OncePerRound);

// A file of a folder of many small files (one per employee, say), checked
// through its folder: once per round the folder's own state is compared and
// the system's notices of changes to files in it (inotify) are taken; only a
// file named in a notice, or every file after the folder itself changed, is
// checked alone at its next read.  The folder's state counts as unchanged
// only where it was taken after the file system's time had passed it
// (StampSettled).  Outside a round, and where the system
// gives no notices, as LoadFileCached.
FileBytes LoadFolderFileCached(const std::filesystem::path& folder, std::string_view name);

// Drops what is kept of the file (a path as it was read) or of every file
// whose device and inode these are; the file layer's writers call them.
void ForgetCachedFile(const std::filesystem::path& path);
void ForgetCachedInode(std::uint64_t device, std::uint64_t inode);
// Whether any kept file's device and inode are known, for a writer to see
// at once whether it need look up those of the file it writes.
bool KeepsCachedInodes();
// Drops every kept file and remembered name search.
void ForgetCachedFiles();
// Names in a folder have changed (a file made, removed or renamed): the
// remembered name searches are done again.
void ForgetCachedNames();

// The name of the folder's entry that equals `name` without regard to ASCII
// case; empty when there is none or the folder cannot be read.  The folder's
// names are listed once and kept while the folder's own state (which folder
// lies at the path, its modification and change times) stays as it was
// before the listing, so a lookup costs one stat: a name made, removed or
// renamed in the folder, by any program, moves those times on.  A listing
// whose folder changed so soon before it, by the file system's own time,
// that a change during it could leave the times as they were is not kept
// (StampSettled).
std::string FindFolderNameNoCase(const std::filesystem::path& folder, std::string_view name);
// The names of the folder's entries (files and folders, as the folder lists
// them), listed and kept as FindFolderNameNoCase keeps them: a look costs one
// stat while the folder is unchanged.  Nothing when the folder cannot be
// looked at.
using FolderEntryNames = std::shared_ptr<const std::vector<std::string>>;
FolderEntryNames ListFolderNamesCached(const std::filesystem::path& folder);
// How many times a folder's names were listed so far.
std::uint64_t FolderListingCount();

// The result of FindDataFile(folder, name) remembered in this thread's round:
// true with the path when there is one.  RememberDataFile keeps a result.
bool RecallDataFile(const std::filesystem::path& folder, std::string_view name,
                    std::filesystem::path& out);
void RememberDataFile(const std::filesystem::path& folder, std::string_view name,
                      const std::filesystem::path& found);
