// The main window of the payroll program on the sample company of 10 000
// employees, offscreen:
//
// - BM_StartUp: the start of the program as its main() makes it, on the data
//   of a new user (first start: the first pass stores the worked hours of
//   every employee) and on the same data started again (second start).  It
//   reports how long after the splash's minimum time (2 s, counted from the
//   start of the program) the window was painted listing every employee
//   (window_after_splash_s), how long after the start the events of the
//   first pass were all handled (events_shown_s), and the longest time the
//   window did not answer once it was shown, the peak memory of the start
//   (start_peak_rss_MB, from the sample company written), what it adds to
//   the memory the process held at its peak and keeps (peak_added_MB,
//   kept_MB, kept_buffers_MB), what it read
//   (read_MB, device_read_MB), its page faults (page_faults) and its
//   instructions, CPU time and page faults per employee (bench/work_counts.h; the
//   threads the start makes are counted once they have ended).  It runs on
//   10 000 employees, and on the number PAYROLL_BENCH_EMPLOYEES gives too.
// - BM_RowChangeEvents: a burst of row-change events (one "record changed"
//   of every employee, queued by another thread as fast as it can, as the
//   background pass does) reaching the window that shows the staff grid of
//   all of them, until the last one is handled.
//
// While the loop runs, a timer every 5 ms stands for the user: it asks the
// grid to be painted again, as scrolling would, and the longest time between
// two of its turns is how long the window did not answer.  The grid's paints
// are counted.  PAYROLL_BENCH_NO_REPAINTS=1 leaves the repaints out (the
// turns still count): under callgrind, where a start runs some 70 times
// longer, they would be most of what it counts.
//
// A run that has not ended within kGiveUp is stopped (the deliveries still
// queued for the window are dropped) and reported with finished=0: its times
// then stand at the limit, and the row-change run counts the events handled
// by then.  The second start and the row changes run on a copy of the data
// as a first start left them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_company.h"
#include "work_counts.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "payroll/main/startup.h"
#include "payroll/sample/sample_company.h"
#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "shared/ui/event_sink.h"
#include "testsupport/scripted_presenter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kMonth = 3;
constexpr int kYear = 2025;
// The splash's minimum time, as the program has it.
constexpr std::chrono::milliseconds kSplash{2000};
constexpr std::chrono::minutes kGiveUp{20};
// The row-change run counts the events handled in steps of this many.
constexpr int kProgressStep = 500;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A folder of its own under /tmp, removed with everything in it.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/payroll-bench-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }

  // The files of another folder in place of this one's.
  bool CopyFrom(const Folder& from) const { return CopyFrom(from.path()); }
  bool CopyFrom(const fs::path& from) const {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_, ec);
    fs::copy(from, path_, fs::copy_options::recursive, ec);
    return !ec;
  }

 private:
  fs::path path_;
};

// The data of a new user: the sample company as MakeSampleData writes it,
// with the benchmark company's closed months.
bool WriteNewUserData(const fs::path& folder, int employees) {
  SetProgramFolder(folder);
  const TableRegistryScope tables;
  SampleCompanyOptions options;
  options.employees = employees;
  options.month = kMonth;
  options.year = kYear;
  options.closedMonths = BenchClosedMonths();
  return WriteSampleCompany(options) && WriteDataFormatMarker();
}

// The data of a new user in the folder: written there, or copied from where
// PAYROLL_BENCH_COMPANIES keeps them (written there first when they are not).
bool NewUserData(const Folder& folder, int employees) {
  const fs::path kept = KeptCompanyFolder("new-user", employees, kMonth, kYear);
  if (kept.empty()) return WriteNewUserData(folder.path(), employees);
  return WriteKeptCompany(kept, [&](const fs::path& at) { return WriteNewUserData(at, employees); }) &&
         folder.CopyFrom(kept);
}

// Watches the window while the event loop runs: a timer every 5 ms stands
// for the user, and the paints of the grid are counted.
class LoopWatch : public QObject {
 public:
  LoopWatch(QWidget* window, QWidget* painted) : window_(window), painted_(painted) {
    painted_->installEventFilter(this);
    probe_.setTimerType(Qt::PreciseTimer);
    probe_.setInterval(5);
    QObject::connect(&probe_, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      longestGap_ = std::max(longestGap_, now - lastTurn_);
      lastTurn_ = now;
      if (repaints_) painted_->update();
      if (onTurn_) onTurn_();
    });
  }
  ~LoopWatch() override { painted_->removeEventFilter(this); }
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;

  // Runs the event loop until done() holds (asked at every turn of the
  // probe); false when it did not within the limit.  At the limit the
  // deliveries still queued for the window are dropped, so that a loop
  // stuck in sending them comes back.
  bool RunUntil(const std::function<bool()>& done, Clock::duration limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    bool finished = false;
    onTurn_ = [&] { finished = finished || done(); };
    bool over = false;
    std::mutex mutex;
    std::condition_variable wake;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (!wake.wait_until(lock, deadline, [&] { return over; })) {
        stopped_ = true;
        QCoreApplication::removePostedEvents(window_, QEvent::MetaCall);
      }
    });
    lastTurn_ = Clock::now();
    probe_.start();
    while (!finished && Clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    probe_.stop();
    onTurn_ = nullptr;
    {
      std::lock_guard lock(mutex);
      over = true;
    }
    wake.notify_all();
    watchdog.join();
    return finished;
  }
  // The longest time the loop did not come round to the probe, and resets it.
  double TakeLongestGapMs() {
    const double ms = std::chrono::duration<double, std::milli>(longestGap_).count();
    longestGap_ = {};
    return ms;
  }
  long Paints() const { return paints_; }
  // Notes the first paint of the grid once `when` holds; the gaps are
  // counted from then on.
  void WatchFirstPaint(std::function<bool()> when) {
    firstPaintWhen_ = std::move(when);
    firstPaint_.reset();
  }
  std::optional<Clock::time_point> FirstPaint() const { return firstPaint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == painted_ && event->type() == QEvent::Paint) {
      ++paints_;
      if (!firstPaint_ && !stopped_ && firstPaintWhen_ && firstPaintWhen_()) {
        firstPaint_ = Clock::now();
        lastTurn_ = *firstPaint_;
        longestGap_ = {};
      }
    }
    return false;
  }

 private:
  QWidget* window_;
  QWidget* painted_;
  QTimer probe_;
  const bool repaints_ = std::getenv("PAYROLL_BENCH_NO_REPAINTS") == nullptr;
  std::function<void()> onTurn_;
  Clock::time_point lastTurn_;
  Clock::duration longestGap_{};
  long paints_ = 0;
  std::function<bool()> firstPaintWhen_;
  std::optional<Clock::time_point> firstPaint_;
  std::atomic<bool> stopped_{false};  // at the limit: what comes after does not count
};

// Whether the window has handled everything of the recalculation: a thread
// of its own (so that the window's thread never waits for the engine lock
// here) sees the pass done, queues a call behind the events, and finds the
// pass still done once the call has run.
class Settled {
 public:
  explicit Settled(TFMain& window)
      : thread_([this, &window](std::stop_token stop) { Watch(window, stop); }) {}

  bool operator()() const { return settled_; }

 private:
  void Watch(TFMain& window, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      if (!IsRecalcBusy()) {
        auto handled = std::make_shared<std::atomic<bool>>(false);
        window.EventSink().PostCall([handled] { *handled = true; });
        while (!*handled && !stop.stop_requested()) std::this_thread::sleep_for(2ms);
        if (*handled && !IsRecalcBusy()) {
          settled_ = true;
          return;
        }
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  std::atomic<bool> settled_{false};
  std::jthread thread_;
};

bool StaffListed(const TFMain& window, int employees) {
  return window.Tag() == kTableStaff && window.Grid()->isVisible() &&
         window.Grid()->RowCount() == employees + 1;
}

// ---- start-up ------------------------------------------------------------------------

// The data of a new user, and the same data after a first start.
class StartData {
 public:
  explicit StartData(int employees)
      : employees_(employees), ok_(NewUserData(pristine_, employees)) {}
  bool ok() const { return ok_; }
  int employees() const { return employees_; }
  const Folder& pristine() const { return pristine_; }
  const Folder& started() const { return started_; }
  bool haveStarted() const { return haveStarted_; }
  // Keeps the folder of a first start as the data of the second.
  void KeepStarted(const Folder& folder) {
    if (!haveStarted_) haveStarted_ = started_.CopyFrom(folder);
  }

 private:
  int employees_;
  Folder pristine_;
  Folder started_;
  bool ok_;
  bool haveStarted_ = false;
};

std::unique_ptr<StartData> g_startData;

StartData& StartDataOf(int employees) {
  return CompanyOfSize(g_startData, employees);
}

struct StartFigures {
  bool started = false;   // the login let the program on
  bool finished = false;  // within the limit
  std::optional<double> windowAfterSplash;
  double eventsShown = 0;
  double longestUnansweredMs = 0;
};

// One start as the program's main() makes it, to the first pass's events
// all handled (or the limit); then the window is closed as the user closes
// it, and the data stay as that start left them.
StartFigures StartOnce(const Folder& folder, int employees) {
  StartFigures figures;
  ScriptedPresenter presenter;
  ScopedPresenter scoped(presenter);
  SetProgramFolder(folder.path());

  const Clock::time_point start = Clock::now();
  auto window = std::make_unique<TFMain>();
  window->EventSink().Hold();
  window->FormCreate();
  CreateFindDialog(window.get());
  figures.started = ShowSplashAndLogin(kSplash);
  if (!figures.started) return figures;
  const Clock::time_point splashEnd = start + kSplash;
  window->show();
  {
    LoopWatch watch(window.get(), window->Grid()->viewport());
    watch.WatchFirstPaint([&] { return StaffListed(*window, employees); });
    Settled settled(*window);
    figures.finished = watch.RunUntil(std::cref(settled), kGiveUp) && presenter.shown().empty();
    figures.eventsShown = Seconds(Clock::now() - start);
    if (watch.FirstPaint()) figures.windowAfterSplash = Seconds(*watch.FirstPaint() - splashEnd);
    figures.longestUnansweredMs = watch.TakeLongestGapMs();
  }
  window->close();
  window.reset();
  return figures;
}

// The data after a first start, made by one when there are none yet.
bool StartedOnce(StartData& data) {
  if (data.haveStarted()) return true;
  Folder folder;
  if (!folder.CopyFrom(data.pristine()) || !StartOnce(folder, data.employees()).started)
    return false;
  data.KeepStarted(folder);
  return data.haveStarted();
}

void BM_StartUp(benchmark::State& state) {
  const int employees = int(state.range(0));
  const bool second = state.range(1) != 0;
  StartData& data = StartDataOf(employees);
  if (!data.ok()) return state.SkipWithError("the sample company could not be written");
  if (second && !StartedOnce(data)) return state.SkipWithError("the first start failed");
  Folder folder;
  StartFigures figures;
  WorkCounts counts;
  MemoryCounts memory;
  ResetPeakMemory();
  for (auto _ : state) {
    state.PauseTiming();
    if (!folder.CopyFrom(second ? data.started() : data.pristine()))
      return state.SkipWithError("the data could not be copied");
    state.ResumeTiming();
    const MemoryCounter memoryCounter;
    WorkCounter counter;
    figures = StartOnce(folder, employees);
    counts += counter.Stop();
    memory += memoryCounter.Stop();
    state.PauseTiming();
    if (!figures.started) return state.SkipWithError("the login refused the start");
    if (!second) data.KeepStarted(folder);
    state.ResumeTiming();
  }
  const double limit = Seconds(kGiveUp);
  state.SetLabel(std::string(second ? "second start" : "first start") +
                 (figures.finished ? "" : ", stopped at the limit"));
  state.counters["finished"] = figures.finished ? 1 : 0;
  state.counters["window_after_splash_s"] = figures.windowAfterSplash.value_or(limit);
  state.counters["events_shown_s"] = figures.eventsShown;
  state.counters["longest_unanswered_ms"] =
      figures.windowAfterSplash ? figures.longestUnansweredMs : limit * 1000;
  state.counters["start_peak_rss_MB"] = WorkPeakMemoryMegabytes();
  ReportWorkCounts(state, counts, double(state.iterations()), employees);
  ReportMemoryCounts(state, memory);
}

// ---- row-change events ------------------------------------------------------------

// The window on the sample company as a first start left it, started and
// settled once for the process.
class ShownCompany {
 public:
  explicit ShownCompany(int employees) : employees_(employees) {
    StartData& data = StartDataOf(employees);
    ok_ = data.ok() && StartedOnce(data) && folder_.CopyFrom(data.started());
    if (!ok_) return;
    SetProgramFolder(folder_.path());
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    window_->show();
    watch_ = std::make_unique<LoopWatch>(window_.get(), window_->Grid()->viewport());
    Settled settled(*window_);
    ok_ = watch_->RunUntil(std::cref(settled), kGiveUp) && StaffListed(*window_, employees) &&
          presenter_.shown().empty();
  }
  ~ShownCompany() {
    watch_.reset();
    if (window_) window_->close();
    window_.reset();
  }
  ShownCompany(const ShownCompany&) = delete;
  ShownCompany& operator=(const ShownCompany&) = delete;

  bool ok() const { return ok_; }
  int employees() const { return employees_; }
  TFMain& window() { return *window_; }
  LoopWatch& watch() { return *watch_; }
  bool NothingShown() const { return presenter_.shown().empty(); }

 private:
  ScriptedPresenter presenter_;
  ScopedPresenter scoped_{presenter_};
  Folder folder_;
  int employees_;
  bool ok_ = false;
  std::unique_ptr<TFMain> window_;
  std::unique_ptr<LoopWatch> watch_;
};

std::unique_ptr<ShownCompany> g_shown;

void BM_RowChangeEvents(benchmark::State& state) {
  const int employees = int(state.range(0));
  ShownCompany& company = CompanyOfSize(g_shown, employees);
  if (!company.ok()) return state.SkipWithError("the window did not start on the company");
  LoopWatch& watch = company.watch();
  std::vector<std::int32_t> ids;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n)
    ids.push_back(std::int32_t(TableRecordIdAt(kTableStaff, n)));
  double longestGapMs = 0;
  long paints = 0;
  bool finished = true;
  int handled = 0;
  for (auto _ : state) {
    const long paintsBefore = watch.Paints();
    watch.TakeLongestGapMs();
    auto progress = std::make_shared<std::atomic<int>>(0);
    // Queued from another thread as the pass queues them; calls queued
    // between them count the events handled.
    std::thread poster([&] {
      for (std::size_t n = 0; n < ids.size(); ++n) {
        (void)PostTableEvent(kEventRecordChanged, kTableStaff, ids[n]);
        if ((n + 1) % kProgressStep == 0 || n + 1 == ids.size())
          company.window().EventSink().PostCall(
              [progress, count = int(n + 1)] { *progress = count; });
      }
    });
    finished = watch.RunUntil([&] { return *progress == int(ids.size()); }, kGiveUp);
    poster.join();
    handled = *progress;
    longestGapMs = std::max(longestGapMs, watch.TakeLongestGapMs());
    paints += watch.Paints() - paintsBefore;
  }
  if (!company.NothingShown()) return state.SkipWithError("a message was shown");
  if (!finished) g_shown.reset();  // its queue holds the rest
  state.SetLabel(finished ? "" : "stopped at the limit");
  state.counters["finished"] = finished ? 1 : 0;
  state.counters["events"] = double(ids.size());
  state.counters["events_handled"] = handled;
  state.counters["paints"] = double(paints) / double(state.iterations());
  state.counters["longest_unanswered_ms"] = longestGapMs;
}

BENCHMARK(BM_StartUp)
    ->ArgsProduct({BenchStartSizes(), {0, 1}})
    ->ArgNames({"employees", "second"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_RowChangeEvents)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  g_shown.reset();  // before the tables' own globals go
  g_startData.reset();
  benchmark::Shutdown();
  return 0;
}
