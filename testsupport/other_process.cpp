#include "testsupport/other_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr int kPipeLimitMs = 60000;
constexpr uid_t kNobody = 65534;

bool WriteAllTo(int fd, const std::string& text) {
  std::size_t put = 0;
  while (put < text.size()) {
    const ssize_t w = ::write(fd, text.data() + put, text.size() - put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    put += std::size_t(w);
  }
  return true;
}

std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    text.append(buffer, std::size_t(r));
  }
  return text;
}

bool ExitedWell(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The folder and what it holds go to the user (the folder's own entries, as
// a test's fixtures are).
bool GiveToUser(const std::filesystem::path& folder, uid_t user) {
  if (::chown(folder.c_str(), user, user) != 0) return false;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (::lchown(it->path().c_str(), user, user) != 0) return false;
  return !ec;
}

}  // namespace

void MakeNamedPipe(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

std::string ReadPipeUntilClosed(const std::filesystem::path& path) {
  // Opened without waiting for a writer; a poll on a pipe that never had a
  // writer reports nothing, so the first report comes with the writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPipeLimitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (r <= 0) break;  // the writer has closed the pipe
    text.append(buffer, std::size_t(r));
  }
  ::close(fd);
  return text;
}

std::optional<std::string> RunAsOrdinaryUser(const std::filesystem::path& folder,
                                             const std::function<std::string()>& body) {
  int result[2];
  if (::pipe2(result, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(result[0]);
    ::close(result[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(result[0]);
    if (::geteuid() == 0) {
      if (!GiveToUser(folder, kNobody) || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
          ::setuid(kNobody) != 0 || ::geteuid() == 0)
        ::_exit(2);
    }
    const bool written = WriteAllTo(result[1], body());
    ::_exit(written ? 0 : 1);
  }
  ::close(result[1]);
  std::string text = ReadAllFrom(result[0]);
  ::close(result[0]);
  if (!ExitedWell(pid)) return std::nullopt;
  return text;
}
