// Starting other programs.  Programs are started from an argument vector,
// never through a shell and never from a joined command string.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Starts program with the given arguments (argv[1..]) without waiting for
// it, through the program starter installed (SetProcessStarter), else as a
// process (SpawnProcessDetached).  False when the program path is empty or
// the program could not be started.  Every program the programs hand a
// document or a print job to is started so.
[[nodiscard]] bool SpawnDetached(const std::filesystem::path& program,
                                 std::span<const std::string> args);
// Starts program as a process without waiting for it; the child inherits the
// current folder and environment.  False when the process could not be
// created.
[[nodiscard]] bool SpawnProcessDetached(const std::filesystem::path& program,
                                        std::span<const std::string> args);
// What SpawnDetached does with a program and its arguments, true when it was
// started.  The programs install none; the tests install one that starts
// only their own stand-ins (testsupport/program_starts.h).
using ProcessStarter =
    std::function<bool(const std::filesystem::path& program, std::span<const std::string> args)>;
// Installs the starter of the later SpawnDetached calls (an empty one starts
// processes); the one installed before.
ProcessStarter SetProcessStarter(ProcessStarter starter);

// Whether the program can be started as it stands: 0 when it is a file that
// may be executed; ENOENT when there is no such file; EACCES when it is not a
// plain file or may not be executed.
// Starts program with the given arguments and waits for it to end, calling
// whileWaiting about every 50 ms meanwhile (a window keeps painting).  The
// child inherits the current folder, environment and standard channels.  Its
// exit code; nothing when it could not be started or was killed.
// A descriptor of this program that the child gets as descriptor `as`,
// told to it by the environment variable `variable` (the number as text).
struct PassedDescriptor {
  int fd = -1;
  int as = -1;
  std::string variable;
};
[[nodiscard]] std::optional<int> RunProgramAndWait(const std::filesystem::path& program,
                                                   std::span<const std::string> args,
                                                   const std::function<void()>& whileWaiting,
                                                   const PassedDescriptor& passed = {});

int ProgramStartProblem(const std::filesystem::path& program);

// The first executable file of that name in the folders of PATH; empty when
// there is none.
std::filesystem::path FindProgramOnPath(std::string_view name);
// Opens the file with the desktop's handler for its type (xdg-open, found on
// PATH), without waiting.  False when there is no handler or it could not be
// started.
[[nodiscard]] bool OpenWithDesktopHandler(const std::filesystem::path& file);
