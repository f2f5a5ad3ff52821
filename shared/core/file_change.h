// The one way a writer changes a file of the data folder that it reads and
// writes back whole (a settings record, a side file of entries): under the
// writer's lock, taken whether or not the file is there yet, the file is
// read as it is, the writer's change is put over it, and the result is put
// in place atomically.  Two copies that store at the same moment, even the
// first store of a file neither found, take turns: the second reads what the
// first wrote and puts only its own change over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "shared/core/files.h"

// The file as the writer holds it while its change is made.
struct HeldFileImage {
  // Whether the file was there (a file of no bytes is there).
  bool existed = false;
  // Its bytes as read under the lock (none when it was not there); the
  // change leaves here what the file is to hold.
  std::vector<std::uint8_t> bytes;
  // The file, open for writing and locked (not valid when it was not
  // there), for a change that writes part of it in place.
  FileHandle* held = nullptr;
};

enum class FileChangeResult : std::uint8_t {
  kWrite,    // `bytes` become the file, put in place atomically
  kWritten,  // the change wrote the held file itself
  kLeave,    // nothing to write: the file holds what it should
  kFail,     // nothing written; the store fails
};

using FileBytesChange = std::function<FileChangeResult(HeldFileImage& file)>;

// Holds the data folder's write (DataFolderWrite) and the file's writer lock
// (OpenFileForWriting; while the file is not there, the folder's lock of new
// files, ".NewFiles.lock", taken as that is, then the file looked for again)
// for the whole change; reads the file whole and runs the change on it.
// False, nothing written, when the folder or the file cannot be held, a file
// that is there cannot be opened or read, the change fails or the write
// fails (LastFileError tells the file layer's reason).
[[nodiscard]] bool StoreFileChange(const std::filesystem::path& path,
                                   const FileBytesChange& change);

// Called with the file's path once the file is held and read, before the
// change is made: tests order two writers' steps with it.  None by default.
using FileChangeStepHook = std::function<void(const std::filesystem::path& path)>;
void SetFileChangeStepHook(FileChangeStepHook hook);
