#include "testsupport/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  startError_ = EINVAL;
  if (argv.empty()) return;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0) {
    startError_ = errno;
    return;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    startError_ = errno;
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    startError_ = rc;
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  startError_ = 0;
  pid_ = pid;
  input_ = in[1];
  output_ = out[0];
  // A child that ends early must not end the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  Wait();
  if (output_ >= 0) ::close(output_);
}

bool ChildProcess::Send(std::string_view line) {
  if (input_ < 0) return false;
  std::string text(line);
  text += '\n';
  std::size_t put = 0;
  while (put < text.size()) {
    const ssize_t n = ::write(input_, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += std::size_t(n);
  }
  return true;
}

std::optional<std::string> ChildProcess::ReadLine() {
  for (;;) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (output_ < 0) return std::nullopt;
    char block[4096];
    const ssize_t n = ::read(output_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffered_.append(block, std::size_t(n));
  }
}

int ChildProcess::Wait() {
  if (waited_ || pid_ <= 0) return status_;
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  waited_ = true;
  status_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return status_;
}

std::filesystem::path ProgramAsItIsNow(const std::filesystem::path& program) {
  // Left open on purpose: the path serves until the process ends.
  const int held = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (held < 0) return program;
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held);
}

std::filesystem::path DataWriterProgram() {
  // Taken at the first use that finds the file there (a build may have
  // removed it for a moment).
  static std::mutex mutex;
  static std::filesystem::path held;
  std::lock_guard lock(mutex);
  if (held.empty()) {
    const std::filesystem::path now = ProgramAsItIsNow(PAYROLL_DATA_WRITER);
    if (now != PAYROLL_DATA_WRITER) held = now;
    return now;
  }
  return held;
}

bool StoreSettingsAsTheOtherProgram(const std::filesystem::path& folder,
                                    const std::vector<std::string>& change) {
  std::vector<std::string> argv{DataWriterProgram().string(), "settings", folder.string()};
  argv.insert(argv.end(), change.begin(), change.end());
  ChildProcess other(argv);
  const bool ready = other.ReadLine() == "ready" && other.Send("go");
  const bool stored = ready && other.ReadLine() == "ok";
  return other.Wait() == 0 && stored;
}

namespace {

// The bytes as two lower-case hex digits each, as the data writer reads them.
std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 15];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

// One change of a record file of the folder by the data writer (table-serve):
// `command` ("set", "put") of the field, its value as the command takes it;
// true when it said it did.
bool ServeFieldChange(const std::filesystem::path& folder, const std::string& file,
                      const std::string& command, std::uint32_t id, int tag,
                      const std::string& value) {
  ChildProcess other({DataWriterProgram().string(), "table-serve", folder.string(), file});
  const bool ready = other.ReadLine() == "ready" &&
                     other.Send(command + " " + std::to_string(id) + " " + std::to_string(tag) +
                                " " + value);
  const bool stored = ready && other.ReadLine() == "ok";
  return other.Wait() == 0 && stored;
}

}  // namespace

bool SetFieldAsTheOtherProgram(const std::filesystem::path& folder, const std::string& file,
                               std::uint32_t id, int tag, const std::string& text) {
  return ServeFieldChange(folder, file, "set", id, tag, text);
}

bool PutFieldAsTheOtherProgram(const std::filesystem::path& folder, const std::string& file,
                               std::uint32_t id, int tag, std::span<const std::uint8_t> bytes) {
  return ServeFieldChange(
      folder, file, "put", id, tag,
      HexText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

bool AddRecordAsTheOtherProgram(const std::filesystem::path& folder, const std::string& file,
                                std::uint32_t id,
                                const std::vector<std::pair<int, std::string>>& fields) {
  ChildProcess other({DataWriterProgram().string(), "table-serve", folder.string(), file});
  bool stored = other.ReadLine() == "ready" && other.Send("open " + std::to_string(id)) &&
                other.ReadLine() == "fresh";
  for (const auto& [tag, text] : fields)
    stored = stored && other.Send("store " + std::to_string(tag) + " " + text) &&
             other.ReadLine() == "ok";
  return other.Wait() == 0 && stored;
}

bool PutFileAsTheOtherProgram(const std::filesystem::path& file, std::string_view bytes) {
  return PutFilesAsTheOtherProgram({{file, std::string(bytes)}});
}

bool PutFilesAsTheOtherProgram(
    const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
  if (files.empty()) return true;
  std::vector<std::string> argv{DataWriterProgram().string(), "put"};
  for (const auto& [file, bytes] : files) {
    argv.push_back(file.string());
    argv.push_back(HexText(bytes));
  }
  ChildProcess other(argv);
  const std::optional<std::string> said = other.ReadLine();
  const int status = other.Wait();
  if (status == 0 && said == "ok") return true;
  // What the other process said, or why it could not be started, goes with
  // the test's failure.
  if (!other.started())
    std::cerr << "The other process could not be started: " << std::strerror(other.startError())
              << "\n";
  else
    std::cerr << "The other process did not put the files (exit status " << status
              << "): " << said.value_or("it said nothing") << "\n";
  return false;
}

bool StoredByTheOtherCopy(ChildProcess& other, std::string_view change) {
  return other.Send(change) && other.ReadLine() == "stored";
}

bool StoreAbsenceAsTheOtherProgram(const std::filesystem::path& file, std::uint32_t owner,
                                   const std::string& change) {
  ChildProcess other(
      {DataWriterProgram().string(), "absences-window", file.string(), std::to_string(owner)});
  const std::optional<std::string> shown = other.ReadLine();
  const bool stored =
      shown && shown->starts_with("shown ") && StoredByTheOtherCopy(other, change);
  return other.Wait() == 0 && stored;
}
