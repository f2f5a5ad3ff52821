/*
 * Starts other programs from an argument vector with posix_spawn, detached or waited for, and
 * looks up whether and where a program can be started. SpawnDetached copies the starter shared
 * under a mutex and calls it, or SpawnProcessDetached when none is installed;
 * OpenWithDesktopHandler goes the same way after a search of PATH. RunProgramAndWait does not
 * consult the starter: it spawns the child itself and then polls until the child ends. Each child
 * that is started is also reaped, by a watcher thread or by the waiting caller.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// argv for posix_spawn: the program, the arguments, a terminating null.  The
// strings must outlive the vector.
std::vector<char*> ArgumentVector(const std::string& path, std::span<const std::string> args) {
  std::vector<char*> argv;
  // Two more than the arguments: the program in front and the null at the end.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

namespace {

// Built at the first call, so a starter can be installed even while other static objects are still
// being constructed.
std::mutex& StarterMutex() {
  static std::mutex mutex;
  return mutex;
}

ProcessStarter& InstalledStarter() {
  static ProcessStarter starter;
  return starter;
}

}  // namespace

ProcessStarter SetProcessStarter(ProcessStarter starter) {
  std::lock_guard lock(StarterMutex());
  return std::exchange(InstalledStarter(), std::move(starter));
}

bool SpawnDetached(const std::filesystem::path& program, std::span<const std::string> args) {
  if (program.empty()) return false;
  ProcessStarter starter;
  {
    // Only the copy is made under the lock. The mutex is not recursive, so a starter that itself
    // called SpawnDetached or SetProcessStarter would deadlock if it ran with the lock held.
    std::lock_guard lock(StarterMutex());
    starter = InstalledStarter();
  }
  return starter ? starter(program, args) : SpawnProcessDetached(program, args);
}

bool SpawnProcessDetached(const std::filesystem::path& program, std::span<const std::string> args) {
  if (program.empty()) return false;
  const std::string path = program.string();
  std::vector<char*> argv = ArgumentVector(path, args);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new session, so the child outlives us and gets none of our signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // posix_spawn takes the path as it stands, without a search of PATH, and returns the error
  // number instead of setting errno.
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Nobody waits for the child; a small watcher reaps it when it ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

std::optional<int> RunProgramAndWait(const std::filesystem::path& program,
                                     std::span<const std::string> args,
                                     const std::function<void()>& whileWaiting,
                                     const PassedDescriptor& passed) {
  if (program.empty()) return std::nullopt;
  const std::string path = program.string();
  std::vector<char*> argv = ArgumentVector(path, args);
  pid_t pid = 0;
  int spawned = 0;
  // All three parts must be given; the default PassedDescriptor has fd -1 and takes the plain
  // branch.
  if (passed.fd >= 0 && passed.as >= 0 && !passed.variable.empty()) {
    // The descriptor goes to the child through a copy above `as`, so that
    // the child's copy is a new one, open across the start of the program.
    const int copy = ::fcntl(passed.fd, F_DUPFD_CLOEXEC, std::max(passed.as + 1, 10));
    // For `as` 3 the copy is sought from max(4, 10) = 10 upwards, for `as` 12 from 13, so it never
    // equals `as`. That matters because dup2 onto a different number gives a descriptor without
    // close-on-exec, while the copy itself closes when the program starts.
    if (copy < 0) return std::nullopt;
    const std::string named = passed.variable + "=" + std::to_string(passed.as);
    // An inherited value of the variable is left out, so the child finds one definition only. The
    // entries point into environ and `named`, which must both last until posix_spawn returns.
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
      if (!std::string_view(*e).starts_with(passed.variable + "="))
        env.push_back(*e);
    env.push_back(const_cast<char*>(named.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Runs in the child, so this program's own descriptor `as` is left alone.
    posix_spawn_file_actions_adddup2(&actions, copy, passed.as);
    spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(copy);
  } else {
    spawned = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  }
  if (spawned != 0) return std::nullopt;
  // The child's process descriptor becomes readable when it ends: waiting on
  // it, up to 50 ms at a time, leaves the caller its turns meanwhile.
  const int ended = int(::syscall(SYS_pidfd_open, pid, 0));
  // Without a process descriptor the loop is skipped: waitpid below blocks and whileWaiting is not
  // called.
  if (ended >= 0) {
    pollfd fd{ended, POLLIN, 0};
    while (true) {
      // Called before the first poll, so a program that ends at once still gives one turn.
      if (whileWaiting) whileWaiting();
      const int ready = ::poll(&fd, 1, 50);
      // Zero is the 50 ms running out and EINTR a signal; both go round again.
      if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    ::close(ended);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A child ended by a signal has no exit code.
  if (waited != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

int ProgramStartProblem(const std::filesystem::path& program) {
  std::error_code ec;
  const auto status = std::filesystem::status(program, ec);
  if (program.empty() || !std::filesystem::exists(status)) return ENOENT;
  if (!std::filesystem::is_regular_file(status)) return EACCES;
  return ::access(program.c_str(), X_OK) == 0 ? 0 : errno;
}

std::filesystem::path FindProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (name.empty() || !path) return {};
  std::string_view folders(path);
  while (true) {
    // The last folder has no colon after it: end is npos and substr takes the rest.
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    // An empty entry, as between the colons of "a::b", is skipped and not taken as the current
    // folder.
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      std::error_code ec;
      // Folders usually pass X_OK too, hence the test for a regular file first.
      if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (end == std::string_view::npos) break;
    folders.remove_prefix(end + 1);
  }
  return {};
}

bool OpenWithDesktopHandler(const std::filesystem::path& file) {
  const std::filesystem::path handler = FindProgramOnPath("xdg-open");
  if (handler.empty() || file.empty()) return false;
  // The path travels as one argument, so blanks or semicolons in it need no quoting.
  const std::string argument = file.string();
  return SpawnDetached(handler, std::span<const std::string>(&argument, 1));
}
