/*
 * Opens a folder to all users, then hands the calling thread's file-system ids to an unprivileged
 * user when the process runs as root, so that permission bits bind it. Later mode changes go
 * through SetMode, which takes the saved ids back while it changes a mode and notes the mode it
 * replaces. The destructor restores the ids first and then plays those notes backwards.
 */
#include "testsupport/restricted_access.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Runs the change with the test's own file access, so that it may change
// modes of files it owns.
template <typename Change>
void AsOwner(bool switched, uid_t uid, gid_t gid, Change change) {
  if (switched) {
    setfsuid(uid);
    setfsgid(gid);
  }
  change();
  if (switched) {
    setfsgid(kNoGroup);
    setfsuid(kNobody);
  }
}

}  // namespace

RestrictedAccess::RestrictedAccess(const fs::path& folder) {
  // The iterator below leaves out the folder itself, so it is opened here.
  fs::permissions(folder, fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The status is the link's own: a symbolic link is neither folder nor regular file here, and
    // its target keeps its mode.
    const auto status = fs::symlink_status(entry.path());
    if (fs::is_directory(status))
      fs::permissions(entry.path(), fs::perms::all);
    else if (fs::is_regular_file(status))
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::group_write |
                                        fs::perms::others_read | fs::perms::others_write);
  }
  // Without root the permission bits bind already; switched_ stays false and AsOwner runs a change
  // directly.
  if (::geteuid() != 0) return;
  savedUid_ = uid_t(setfsuid(kNobody));
  savedGid_ = gid_t(setfsgid(kNoGroup));
  switched_ = true;
  // setfsuid answers with the previous id: asking again tells whether the
  // change took.
  if (uid_t(setfsuid(kNobody)) != kNobody || gid_t(setfsgid(kNoGroup)) != kNoGroup)
    throw std::runtime_error("the file-system user id could not be changed");
}

RestrictedAccess::~RestrictedAccess() {
  if (switched_) {
    setfsgid(savedGid_);
    setfsuid(savedUid_);
  }
  std::error_code ec;
  // Backwards, so that a path changed twice ends at its first mode: a 0666 file denied and then
  // allowed is noted as 0666 and 0000, and gets 0000, then 0666. The error code keeps a path
  // removed meanwhile from throwing here.
  for (auto it = changed_.rbegin(); it != changed_.rend(); ++it)
    fs::permissions(it->first, it->second, ec);
}

void RestrictedAccess::SetMode(const fs::path& path, fs::perms mode) {
  AsOwner(switched_, savedUid_, savedGid_, [&] {
    changed_.emplace_back(path, fs::status(path).permissions());
    fs::permissions(path, mode);
  });
}

void RestrictedAccess::DenyWrite(const fs::path& path) {
  // A folder keeps its execute bits, without which the files in it could not be reached for
  // reading.
  const bool folder = fs::is_directory(path);
  SetMode(path, folder ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec
                       : fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void RestrictedAccess::DenyRead(const fs::path& path) {
  SetMode(path, fs::perms::none);
}

void RestrictedAccess::Allow(const fs::path& path) {
  const bool folder = fs::is_directory(path);
  SetMode(path, folder ? fs::perms::all
                       : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read |
                             fs::perms::others_write);
}
