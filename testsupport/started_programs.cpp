/*
 * Makes a named pipe in the test's folder and collects what the recorder scripts print into it.
 * StartedWith reads until the writer closes its end, then reopens the pipe for the next program.
 */
#include "testsupport/started_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

StartedPrograms::StartedPrograms(const std::filesystem::path& folder) : pipe_(folder / "args") {
  if (::mkfifo(pipe_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  Reopen();
}

StartedPrograms::~StartedPrograms() {
  if (fd_ >= 0) ::close(fd_);
}

void StartedPrograms::Reopen() {
  if (fd_ >= 0) ::close(fd_);
  // O_NONBLOCK lets the open return with no writer there yet.
  fd_ = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("the pipe cannot be opened");
}

void StartedPrograms::WriteRecorder(const std::filesystem::path& program) const {
  std::ofstream(program, std::ios::binary | std::ios::trunc)
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << pipe_.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

std::string StartedPrograms::StartedWith() {
  std::string text;
  bool opened = false;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // The limit is on each wait; what was read before it ran out is still returned.
    if (::poll(&p, 1, 20000) <= 0) return text + "<no program>";
    char buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      opened = true;
    } else if (n == 0 && opened) {
      // A fresh descriptor drops the hang-up state, so the next poll waits for a new writer.
      Reopen();
      return text;
    }
  }
}
