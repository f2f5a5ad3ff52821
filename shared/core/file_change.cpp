#include "shared/core/file_change.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

#include "shared/core/folder_work.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_hookMutex;
FileChangeStepHook g_hook;

void RunStepHook(const fs::path& path) {
  FileChangeStepHook hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) hook(path);
}

bool Missing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

}  // namespace

void SetFileChangeStepHook(FileChangeStepHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = std::move(hook);
}

bool StoreFileChange(const fs::path& path, const FileBytesChange& change) {
  const DataFolderWrite folderWrite(path);
  if (!folderWrite) return false;
  std::uint64_t size = 0;
  FileHandle held = OpenFileForWriting(path, &size);
  // A file that is there but cannot be locked or opened is never written
  // over from the writer's copy.
  if (!held && !Missing(LastFileError())) return false;
  // A file not there yet: the writers of new files take turns, and the one
  // that waited finds the file the other made.
  FileHandle newFiles;
  if (!held) {
    newFiles = OpenNewFilesLock(path.parent_path());
    if (!newFiles) return false;
    held = OpenFileForWriting(path, &size);
    if (!held && !Missing(LastFileError())) return false;
  }
  HeldFileImage file;
  file.existed = held.valid();
  file.bytes.resize(held ? std::size_t(size) : 0);
  if (!file.bytes.empty() && !ReadFileAt(held, 0, file.bytes)) return false;
  file.held = &held;
  RunStepHook(path);
  switch (change(file)) {
    case FileChangeResult::kWrite:
      return ReplaceHeldFile(path, held, file.bytes);
    case FileChangeResult::kWritten:
    case FileChangeResult::kLeave:
      return true;
    case FileChangeResult::kFail:
      break;
  }
  return false;
}
