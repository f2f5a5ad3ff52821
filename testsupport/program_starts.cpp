#include "testsupport/program_starts.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "testsupport/temp_dir.h"

namespace {

std::mutex& RecordedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<ProgramStart>& Recorded() {
  static std::vector<ProgramStart> starts;
  return starts;
}

bool StartOrRecord(const std::filesystem::path& program, std::span<const std::string> args) {
  if (InTestFolder(program)) return SpawnProcessDetached(program, args);
  // What cannot be started fails as the start itself would.
  if (const int problem = ProgramStartProblem(program); problem != 0) {
    errno = problem;
    return false;
  }
  std::lock_guard lock(RecordedMutex());
  Recorded().push_back({program, {args.begin(), args.end()}});
  return true;
}

}  // namespace

void InstallProgramStartRecorder() {
  SetProcessStarter(StartOrRecord);
}

std::vector<ProgramStart> TakeRecordedStarts() {
  std::lock_guard lock(RecordedMutex());
  return std::exchange(Recorded(), {});
}

namespace {

// A fresh folder of the system's temporary folder, none of TempDir's.
std::filesystem::path MakeOutsideFolder() {
  std::string templ =
      (std::filesystem::temp_directory_path() / "payroll-outside-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}

// PATH with the folder first.
std::string FirstOnPath(const std::filesystem::path& first) {
  const char* path = std::getenv("PATH");
  return first.string() + (path ? ":" + std::string(path) : "");
}

}  // namespace

OutsidePrograms::OutsidePrograms()
    : folder_(MakeOutsideFolder()), path_("PATH", FirstOnPath(folder_)) {
  const std::filesystem::path log = folder_ / "started";
  for (const char* name :
       {"lowriter", "localc", "soffice", "libreoffice", "xdg-open", "gio", "lp", "lpr"}) {
    const std::filesystem::path program = folder_ / name;
    std::ofstream(program, std::ios::binary | std::ios::trunc)
        << "#!/bin/sh\necho " << name << " \"$@\" >> '" << log.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
}

OutsidePrograms::~OutsidePrograms() {
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string OutsidePrograms::Started() const {
  return ReadFileText(folder_ / "started");
}
