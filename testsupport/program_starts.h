// The programs the code under test starts.  Every test program installs,
// before its first test, a starter for SpawnDetached (platform/process.h)
// that runs a program only when it lies in a test's own folder (a stand-in
// the test wrote into its TempDir) and records every other start instead of
// making it: no test starts a real outside program, such as a word
// processor, an office suite, the desktop's file handler or a printer
// command.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testsupport/scoped_env.h"

struct ProgramStart {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// Makes the recording starter SpawnDetached's (done for every test program
// by testsupport/test_program_starts.cpp, which CMake links into each).
void InstallProgramStartRecorder();
// The starts recorded instead of made since the last call, taken out.
std::vector<ProgramStart> TakeRecordedStarts();

// While it lives, SpawnDetached starts every program as a process: for the
// tests of the start itself.
class RealProgramStarts {
 public:
  RealProgramStarts() : before_(SetProcessStarter({})) {}
  ~RealProgramStarts() { SetProcessStarter(std::move(before_)); }
  RealProgramStarts(const RealProgramStarts&) = delete;
  RealProgramStarts& operator=(const RealProgramStarts&) = delete;

 private:
  ProcessStarter before_;
};

// Stand-ins of the outside programs the code could find on PATH (word
// processors and office suites, the desktop's file handler, printer
// commands), in a folder that is none of the tests' own, put first on PATH
// while the object lives.  Each notes its start in a file.
class OutsidePrograms {
 public:
  OutsidePrograms();
  ~OutsidePrograms();
  OutsidePrograms(const OutsidePrograms&) = delete;
  OutsidePrograms& operator=(const OutsidePrograms&) = delete;

  // A line per start: the program's name and its arguments.
  std::string Started() const;

 private:
  std::filesystem::path folder_;
  ScopedEnvironment path_;
};
