#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

bool SpawnDetached(const std::filesystem::path& program, std::span<const std::string> args) {
  if (program.empty()) return false;
  const std::string path = program.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new session, so the child outlives us and gets none of our signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Nobody waits for the child; a small watcher reaps it when it ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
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
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      std::error_code ec;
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
  const std::string argument = file.string();
  return SpawnDetached(handler, std::span<const std::string>(&argument, 1));
}
