// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

// Whether the path lies in a folder a TempDir made (after its links are
// followed).
bool InTestFolder(const std::filesystem::path& path);

// Whole-file helpers for assertions.
std::string ReadFileText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, std::string_view bytes);
// Whether the file is a folder's work lock (".<name>.lock", WorkLock): made
// by the work it guards and left in place, it is none of the folder's data,
// and the snapshots of a data folder leave it out.
bool IsWorkLockFile(const std::filesystem::path& path);
// The names of the folder's entries, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);
