// File permissions that hold in a test as they hold for a user.
//
// The tests also run as root, whose rights pass over every permission bit.
// While a RestrictedAccess lives, the file access of the thread that made it
// (and of the threads that thread starts) runs as an unprivileged user (the
// file-system user id), so a file or folder whose read or write permission
// is taken away really cannot be read or written, as for any other user.
// Everything is put back when the object goes.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <utility>
#include <vector>

class RestrictedAccess {
 public:
  // Opens the folder and everything in it to every user (folders rwx, files
  // rw), then takes the unprivileged user's file access.
  explicit RestrictedAccess(const std::filesystem::path& folder);
  ~RestrictedAccess();
  RestrictedAccess(const RestrictedAccess&) = delete;
  RestrictedAccess& operator=(const RestrictedAccess&) = delete;

  // A file or folder that may be read but not written: nothing can be made,
  // renamed or removed in such a folder.
  void DenyWrite(const std::filesystem::path& path);
  // A file that may be neither read nor written.
  void DenyRead(const std::filesystem::path& path);
  // The rights given back.
  void Allow(const std::filesystem::path& path);

 private:
  void SetMode(const std::filesystem::path& path, std::filesystem::perms mode);

  bool switched_ = false;  // the file access was handed to another user
  uid_t savedUid_ = 0;
  gid_t savedGid_ = 0;
  std::vector<std::pair<std::filesystem::path, std::filesystem::perms>> changed_;
};
