// Files replaced together, with a way back.
//
// The new content of each file is written first into a journal folder inside
// the data folder, where nothing reads it.  Commit() then writes the journal's
// manifest and, file by file, moves the old file into the journal and the
// new one into its place (renames within one file system: each file is at
// every moment whole, old or new).  Until Finish() the old files can be put
// back with RollBack(), and after a crash a later run finds the manifest
// (Pending) and puts them back (RollBackPending).  A file can also be kept as
// it is (Preserve) so that a rollback restores it when something else
// changed it after the commit.
//
// Before Commit() nothing in the data folder has changed; a swap that is
// dropped (Discard, or the object going without a commit) leaves no trace.
//
// A swap is whole-folder work (folder_work.h): it holds the folder, and the
// work lock of its journal (WorkLock, named after the journal), from Begin()
// until it is finished, rolled back or dropped, or the object goes (a swap whose rollback failed keeps its journal for a
// later run).  Another program's journal is thus never taken for a
// leftover: Begin() refuses a journal that is held, and an unfinished swap
// is put back or finished (RollBackPending, FinishPending) only under its
// lock, while no running program is at work on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/files.h"
#include "shared/core/folder_work.h"

// The rename that moves a swap's files between the folder and the journal
// (::rename when none is set); tests put their own in place to stop or
// fail a swap between its renames.  nullptr puts the system's back.
using FileSwapRenameCall = int (*)(const char* from, const char* to);
void SetFileSwapRenameCall(FileSwapRenameCall call);

class FileSwap {
 public:
  // The journal is the folder's subfolder of that name.
  FileSwap(std::filesystem::path folder, std::string journalName);
  ~FileSwap();
  FileSwap(const FileSwap&) = delete;
  FileSwap& operator=(const FileSwap&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path Journal() const { return folder_ / journalName_; }

  // A fresh, empty journal; a leftover one without a manifest is removed.
  // False when another swap (of this program or another) holds the
  // journal, the journal cannot be made, or a manifest of an unfinished swap
  // is there (it must be rolled back first).
  [[nodiscard]] bool Begin();
  // The path where the new content of the file (a name relative to the
  // folder, '/' between folders) is to be written whole by the caller; an
  // empty file is there already.  The folders of the file are made.  Empty
  // when the swap has not begun or the place cannot be made.
  std::filesystem::path Stage(std::string_view name);
  // Stage, then the bytes written there.
  [[nodiscard]] bool StageBytes(std::string_view name, std::span<const std::uint8_t> bytes);
  // Stage, then the bytes of the source written there and read back; false
  // when the source cannot be read or the copy is not the same.
  [[nodiscard]] bool StageCopy(std::string_view name, const std::filesystem::path& source);
  // The file goes at the commit (kept in the journal until Finish, so that
  // a rollback brings it back); true, with nothing to do, when it is not
  // there.
  [[nodiscard]] bool StageRemoval(std::string_view name);
  // Keeps a copy of the file as it is now, for a rollback.
  [[nodiscard]] bool Preserve(std::string_view name);
  // A line of the caller's own kept in the manifest (no line breaks).
  void SetNote(std::string note) { note_ = std::move(note); }

  // Moves the staged files into place.  On failure everything moved is put
  // back and false is returned.
  [[nodiscard]] bool Commit();
  // Puts the old files back (and removes the files the swap added); the
  // journal goes.  False, with the journal kept, when something could not be
  // put back.
  [[nodiscard]] bool RollBack();
  // The journal goes; the swap can no longer be undone.
  [[nodiscard]] bool Finish();
  // Before the commit: drops the staged files and the journal.
  void Discard();

  bool Committed() const { return committed_; }

  // Whether a swap under way holds the folder's journal (its lock is held,
  // by this program or another): what the journal holds is then that swap's
  // and is to be left alone.
  static bool Held(const std::filesystem::path& folder, std::string_view journalName);
  // Whether an unfinished swap's manifest is in the folder's journal, and its
  // note.
  static bool Pending(const std::filesystem::path& folder, std::string_view journalName);
  // The name of the journal's manifest relative to the folder: another swap
  // that stages its removal takes the journal's swap out of reach (and
  // brings it back when it is itself put back).
  static std::string ManifestName(std::string_view journalName);
  static std::optional<std::string> PendingNote(const std::filesystem::path& folder,
                                                std::string_view journalName);
  // Puts back the files of an unfinished swap, as RollBack() does, under the
  // journal's lock.  True when there was none or all went back; false, with
  // nothing done, while the journal is held.
  [[nodiscard]] static bool RollBackPending(const std::filesystem::path& folder,
                                            std::string_view journalName);
  // Drops an unfinished swap's journal, keeping the files as they are, under
  // the journal's lock; true when there was none.  False, with nothing done,
  // while the journal is held.
  [[nodiscard]] static bool FinishPending(const std::filesystem::path& folder,
                                          std::string_view journalName);

  struct Entry {
    bool preserved = false;  // kept as it is, not replaced
    bool removed = false;    // taken away, nothing put in its place
    bool existed = false;    // the file was there before the swap
    std::string name;
  };

 private:
  std::filesystem::path NewPath(std::size_t n) const;
  std::filesystem::path OldPath(std::size_t n) const;
  bool WriteManifest() const;

  std::filesystem::path folder_;
  std::string journalName_;
  std::vector<Entry> entries_;
  std::string note_;
  FolderWork work_;  // from Begin until the journal is gone
  WorkLock lock_;    // the same
  bool begun_ = false;
  bool committed_ = false;
};
