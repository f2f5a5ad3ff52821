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

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/memory.h"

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

// What a piece of a benchmark adds to the memory the process holds, beside
// its page faults: the peak of its resident memory beyond what the process
// held when it began (peak_added_MB: VmHWM less VmRSS at the start, the
// high-water mark set back to the resident memory at the start by writing
// "5" to /proc/self/clear_refs), what it still holds when it has ended
// (kept_MB: VmRSS at the end less VmRSS at the start: kept buffers, tables
// grown, freed memory the allocator did not give back) and the bytes of
// the large buffers the program keeps for its next loads then
// (kept_buffers_MB: KeptBufferBytes, shared/core/memory.h).  Resident
// memory is what the system gives the process, whether the allocator has
// it in use or free: what the machine lends the program.  Reading
// /proc/self/status takes some tens of microseconds: the counter is for
// work of milliseconds and more, not for the idle looks.
struct MemoryCounts {
  double peakAddedBytes = 0;
  double keptBytes = 0;
  double keptBuffersBytes = 0;

  // Over several runs: the largest of each.
  MemoryCounts& operator+=(const MemoryCounts& other) {
    peakAddedBytes = std::max(peakAddedBytes, other.peakAddedBytes);
    keptBytes = std::max(keptBytes, other.keptBytes);
    keptBuffersBytes = std::max(keptBuffersBytes, other.keptBuffersBytes);
    return *this;
  }
};

namespace bench_detail {

// The bytes a line of /proc/self/status gives ("VmRSS", "VmHWM"; kB there).
inline double StatusBytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
      return std::atof(line.c_str() + key.size() + 1) * 1024.0;
  return 0;
}

// The highest VmHWM a MemoryCounter found before it set the mark back,
// since ResetPeakMemory (bench_company.h): the process's peak over the
// benchmark is the larger of it and VmHWM.
inline double& PeakBeforeSetBack() {
  static double bytes = 0;
  return bytes;
}

// Sets the high-water mark back to the resident memory now; the mark up to
// now is remembered.
inline void SetPeakBack() {
  PeakBeforeSetBack() = std::max(PeakBeforeSetBack(), StatusBytes("VmHWM"));
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace bench_detail

// Counts from its making to Stop().
class MemoryCounter {
 public:
  MemoryCounter() {
    bench_detail::SetPeakBack();
    before_ = bench_detail::StatusBytes("VmRSS");
  }
  MemoryCounter(const MemoryCounter&) = delete;
  MemoryCounter& operator=(const MemoryCounter&) = delete;

  MemoryCounts Stop() const {
    MemoryCounts counts;
    counts.peakAddedBytes = bench_detail::StatusBytes("VmHWM") - before_;
    counts.keptBytes = bench_detail::StatusBytes("VmRSS") - before_;
    counts.keptBuffersBytes = double(KeptBufferBytes());
    return counts;
  }

 private:
  double before_ = 0;
};

// The counts as a benchmark's counters, in megabytes (1 MB = 2^20 bytes):
// peak_added_MB, kept_MB and kept_buffers_MB, with the prefix given.
template <typename State>
void ReportMemoryCounts(State& state, const MemoryCounts& counts, const std::string& prefix = {}) {
  constexpr double kMegabyte = 1024.0 * 1024.0;
  state.counters[prefix + "peak_added_MB"] = counts.peakAddedBytes / kMegabyte;
  state.counters[prefix + "kept_MB"] = counts.keptBytes / kMegabyte;
  state.counters[prefix + "kept_buffers_MB"] = counts.keptBuffersBytes / kMegabyte;
}
