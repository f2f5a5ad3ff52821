// The system calls a piece of a benchmark makes, counted as strace -c
// counts them: a child process traces the calling thread (ptrace) while the
// work runs, and counts the calls the thread enters.  Other threads of the
// process are not counted.  The tracing slows every call down: a benchmark
// counts in a run of its own, apart from the runs it times.
#pragma once

#include <fcntl.h>
#include <linux/ptrace.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>

namespace bench_detail {

// The call that ends the count: getpid with an argument no one else gives.
inline constexpr unsigned long kEndOfCountMark = 0x5359534341ul;

// The tracer, in the child: traces the thread until it makes the marked
// call, then lets it go and writes the count to `out`.  Only system calls
// here: the child of a process with threads.
[[noreturn]] inline void TraceUntilMark(pid_t thread, int ready, int out) {
  if (::syscall(SYS_ptrace, PTRACE_SEIZE, thread, 0, PTRACE_O_TRACESYSGOOD) != 0) ::_exit(1);
  if (::syscall(SYS_ptrace, PTRACE_INTERRUPT, thread, 0, 0) != 0) ::_exit(1);
  int status = 0;
  if (::waitpid(thread, &status, __WALL) != thread) ::_exit(1);
  const char go = 1;
  if (::write(ready, &go, 1) != 1) ::_exit(1);
  long count = 0;
  int signal = 0;
  for (;;) {
    if (::syscall(SYS_ptrace, PTRACE_SYSCALL, thread, 0, signal) != 0) ::_exit(1);
    signal = 0;
    if (::waitpid(thread, &status, __WALL) != thread || !WIFSTOPPED(status)) ::_exit(1);
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal for the thread goes on to it; the tracer's own stops do not.
      if (status >> 16 == 0) signal = WSTOPSIG(status);
      continue;
    }
    ptrace_syscall_info info{};
    if (::syscall(SYS_ptrace, PTRACE_GET_SYSCALL_INFO, thread, sizeof info, &info) <= 0) ::_exit(1);
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    if (info.entry.nr == SYS_getpid && info.entry.args[0] == kEndOfCountMark) break;
    ++count;
  }
  ::syscall(SYS_ptrace, PTRACE_DETACH, thread, 0, 0);
  if (::write(out, &count, sizeof count) != sizeof count) ::_exit(1);
  ::_exit(0);
}

}  // namespace bench_detail

// The system calls this thread makes in `work`; none when it could not be
// traced.
inline std::optional<long> CountSystemCalls(const std::function<void()>& work) {
  int ready[2], out[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return std::nullopt;
  }
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // where the system asks for it
  const pid_t thread = pid_t(::syscall(SYS_gettid));
  const pid_t tracer = ::fork();
  if (tracer == 0) bench_detail::TraceUntilMark(thread, ready[1], out[1]);
  ::close(ready[1]);
  ::close(out[1]);
  std::optional<long> count;
  char go = 0;
  if (tracer > 0 && ::read(ready[0], &go, 1) == 1) {
    work();
    ::syscall(SYS_getpid, bench_detail::kEndOfCountMark);
    long counted = 0;
    if (::read(out[0], &counted, sizeof counted) == sizeof counted) count = counted;
  }
  if (tracer > 0) {
    int status = 0;
    ::waitpid(tracer, &status, 0);
  }
  ::close(ready[0]);
  ::close(out[0]);
  return count;
}
