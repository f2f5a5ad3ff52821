// What a piece of a benchmark reads and runs, beside the clock: the bytes
// the process read through its calls (/proc/self/io rchar, page cache or
// not) and those that came from the storage device (read_bytes), the
// instructions it ran in user mode (perf_event_open, counting the threads
// started while it counts too; none where the system allows no count), the
// CPU time of the process and its page faults (memory it took afresh, or
// pages it read from disk: ru_minflt and ru_majflt).  The counts of the whole process: a
// benchmark counts while nothing else of it works.
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define WORK_COUNTS_CALLGRIND 1
#endif

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

struct WorkCounts {
  double readBytes = 0;      // rchar
  double deviceBytes = 0;    // read_bytes
  double cpuSeconds = 0;     // user and system
  double pageFaults = 0;     // minor and major
  std::optional<double> instructions = 0.0;  // none where one count had none

  WorkCounts& operator+=(const WorkCounts& other) {
    readBytes += other.readBytes;
    deviceBytes += other.deviceBytes;
    cpuSeconds += other.cpuSeconds;
    pageFaults += other.pageFaults;
    if (instructions && other.instructions)
      *instructions += *other.instructions;
    else
      instructions.reset();
    return *this;
  }
};

namespace bench_detail {

// rchar and read_bytes of the process so far.
inline void ReadIoCounts(double& rchar, double& readBytes) {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("rchar:")) rchar = std::stod(line.substr(6));
    if (line.starts_with("read_bytes:")) readBytes = std::stod(line.substr(11));
  }
}

inline double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double PageFaults(const rusage& usage) {
  return double(usage.ru_minflt + usage.ru_majflt);
}

inline rusage Usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

}  // namespace bench_detail

// Counts from its making to Stop().
class WorkCounter {
 public:
  WorkCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.inherit = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = int(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    bench_detail::ReadIoCounts(rchar_, readBytes_);
    const rusage usage = bench_detail::Usage();
    cpu_ = bench_detail::CpuSeconds(usage);
    faults_ = bench_detail::PageFaults(usage);
    if (fd_ >= 0) {
      ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
      ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
#ifdef WORK_COUNTS_CALLGRIND
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
#endif
  }
  ~WorkCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  WorkCounter(const WorkCounter&) = delete;
  WorkCounter& operator=(const WorkCounter&) = delete;

  WorkCounts Stop() {
#ifdef WORK_COUNTS_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT("WorkCounter::Stop");
#endif
    WorkCounts counts;
    counts.instructions.reset();
    if (fd_ >= 0) {
      ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
      std::uint64_t value = 0;
      if (::read(fd_, &value, sizeof value) == sizeof value) counts.instructions = double(value);
    }
    double rchar = 0, readBytes = 0;
    bench_detail::ReadIoCounts(rchar, readBytes);
    counts.readBytes = rchar - rchar_;
    counts.deviceBytes = readBytes - readBytes_;
    const rusage usage = bench_detail::Usage();
    counts.cpuSeconds = bench_detail::CpuSeconds(usage) - cpu_;
    counts.pageFaults = bench_detail::PageFaults(usage) - faults_;
    return counts;
  }

 private:
  int fd_ = -1;
  double rchar_ = 0;
  double readBytes_ = 0;
  double cpu_ = 0;
  double faults_ = 0;
};

// The counts as a benchmark's counters, per run of the work: read_MB,
// device_read_MB and page_faults, and the instructions, CPU time and page
// faults per employee (instructions_per_employee, cpu_us_per_employee,
// page_faults_per_employee), or per run where no employees are given
// (instructions, cpu_us).  A prefix names the part of the run counted
// ("close_" for close_page_faults, say).
template <typename State>
void ReportWorkCounts(State& state, const WorkCounts& counts, double runs, double employees = 0,
                      const std::string& prefix = {}) {
  state.counters[prefix + "read_MB"] = counts.readBytes / runs / 1e6;
  state.counters[prefix + "device_read_MB"] = counts.deviceBytes / runs / 1e6;
  state.counters[prefix + "page_faults"] = counts.pageFaults / runs;
  const double per = employees > 0 ? runs * employees : runs;
  const std::string suffix = employees > 0 ? "_per_employee" : "";
  state.counters[prefix + "cpu_us" + suffix] = counts.cpuSeconds * 1e6 / per;
  if (employees > 0) state.counters[prefix + "page_faults" + suffix] = counts.pageFaults / per;
  if (counts.instructions)
    state.counters[prefix + "instructions" + suffix] = *counts.instructions / per;
}
