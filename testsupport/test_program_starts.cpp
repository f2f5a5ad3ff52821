// Linked into every test program (payroll_tests in cmake/Project.cmake):
// before the first test, the programs the code starts are stand-ins of the
// test's own folder or are recorded, never a real outside program.
#include "testsupport/program_starts.h"

namespace {

[[maybe_unused]] const bool kProgramStartRecorderInstalled = (InstallProgramStartRecorder(), true);

}  // namespace
