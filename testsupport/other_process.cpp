#include "testsupport/other_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr int kPipeLimitMs = 60000;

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
