#include "shared/ui/event_sink.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include "shared/ui/form.h"

MainWindowEventSink::MainWindowEventSink(QObject* receiver, std::function<void()> handler,
                                         std::chrono::milliseconds turn)
    : handler_(std::move(handler)), turnLength_(turn), turn_(new QTimer(receiver)) {
  // A zero single shot runs once the loop has sent what is posted (the
  // paints among it) and taken the input that waits.
  turn_->setSingleShot(true);
  turn_->setInterval(0);
  QObject::connect(turn_, &QTimer::timeout, [this] { RunTurn(); });
}

MainWindowEventSink::~MainWindowEventSink() {
  // Takes the wake-ups still queued for it along.
  delete turn_;
}

void MainWindowEventSink::Post() {
  std::lock_guard lock(mutex_);
  if (pending_.empty() || pending_.back().call)
    pending_.push_back({1, nullptr});
  else
    ++pending_.back().events;
  Wake();
}

void MainWindowEventSink::PostCall(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  pending_.push_back({0, std::move(call)});
  Wake();
}

void MainWindowEventSink::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void MainWindowEventSink::Release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  Wake();
}

bool MainWindowEventSink::Idle() {
  std::lock_guard lock(mutex_);
  return held_ || pending_.empty();
}

// Whichever thread posts, the timer is started on its own thread; one
// wake-up is enough for every delivery queued before its turn runs.
void MainWindowEventSink::Wake() {
  if (held_ || woken_ || pending_.empty()) return;
  woken_ = true;
  QMetaObject::invokeMethod(turn_, "start", Qt::QueuedConnection);
}

void MainWindowEventSink::DeliverQueued() {
  RunTurn(std::chrono::steady_clock::time_point::max());
}

void MainWindowEventSink::RunTurn() {
  {
    std::lock_guard lock(mutex_);
    woken_ = false;
  }
  RunTurn(std::chrono::steady_clock::now() + turnLength_);
}

void MainWindowEventSink::RunTurn(std::chrono::steady_clock::time_point end) {
  bool events = false;
  for (bool delivered = false;; delivered = true) {
    std::function<void()> call;  // empty: one event
    {
      std::unique_lock lock(mutex_);
      if (held_ || pending_.empty()) {
        lock.unlock();
        // The changes told are all taken in: the open windows show them.
        if (events && QApplication::activeModalWidget()) RefillOpenWindows();
        return;
      }
      if (delivered && std::chrono::steady_clock::now() >= end) {
        // The rest in the next turn, after the loop has painted.
        turn_->start();
        return;
      }
      Pending& first = pending_.front();
      if (first.call) {
        call = std::move(first.call);
        pending_.pop_front();
      } else if (--first.events == 0) {
        pending_.pop_front();
      }
    }
    // Unlocked: the call may post, and may run a turn of its own from a
    // dialog's loop.
    if (call) {
      call();
    } else {
      handler_();
      events = true;
    }
  }
}
