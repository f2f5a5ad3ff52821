// Programs that tests let the code start: each writes its arguments, one a
// line, into a pipe the test reads, so a test waits on the pipe for the
// program to have run instead of sleeping.
#pragma once

#include <filesystem>
#include <string>

class StartedPrograms {
 public:
  // The pipe is made in the folder and opened for reading at once, so a
  // program's write always finds a reader.
  explicit StartedPrograms(const std::filesystem::path& folder);
  ~StartedPrograms();
  StartedPrograms(const StartedPrograms&) = delete;
  StartedPrograms& operator=(const StartedPrograms&) = delete;

  // Writes a shell script at the path that records its arguments.
  void WriteRecorder(const std::filesystem::path& program) const;
  // The arguments of the next recorder that ran, read until it closed the
  // pipe (waiting on the pipe, at most 20 s; "<no program>" appended when
  // none came).
  std::string StartedWith();

 private:
  void Reopen();

  std::filesystem::path pipe_;
  int fd_ = -1;
};
