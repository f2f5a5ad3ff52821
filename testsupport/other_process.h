// Hearing from and working in other processes, for tests of what the
// programs do with other programs and users: no test sleeps to wait for one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// A named pipe at the path.  A program the test starts writes to it as to a
// file; ReadPipeUntilClosed waits until that program has closed it and
// returns what it wrote.  It gives up after a minute (a program that never
// writes), returning what came until then.
void MakeNamedPipe(const std::filesystem::path& path);
std::string ReadPipeUntilClosed(const std::filesystem::path& path);

// Runs the body in a child process as an ordinary user, so that file
// permissions hold for it even when the tests run as root: a root process
// first gives the folder and everything in it to the user nobody and becomes
// that user.  Returns the body's text, or nothing when the child could not be
// made, could not give up root, or did not end normally.  The body must not
// start threads.
std::optional<std::string> RunAsOrdinaryUser(const std::filesystem::path& folder,
                                             const std::function<std::string()>& body);
