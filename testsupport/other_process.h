// Hearing from other processes, for tests of what the programs do with
// other programs: no test sleeps to wait for one.
#pragma once

#include <filesystem>
#include <string>

// A named pipe at the path.  A program the test starts writes to it as to a
// file; ReadPipeUntilClosed waits until that program has closed it and
// returns what it wrote.  It gives up after a minute (a program that never
// writes), returning what came until then.
void MakeNamedPipe(const std::filesystem::path& path);
std::string ReadPipeUntilClosed(const std::filesystem::path& path);
