/*
 * Turns deliveries from any thread into queued calls on the receiver's thread. One mutex guards
 * the held flag and the waiting list, so a delivery posted during Release cannot overtake those
 * held before it.
 */
#include "payroll/main/event_sink.h"

#include <QMetaObject>
#include <QObject>

MainWindowEventSink::MainWindowEventSink(QObject* receiver, std::function<void()> handler)
    : receiver_(receiver), handler_(std::move(handler)) {}

MainWindowEventSink::~MainWindowEventSink() = default;

void MainWindowEventSink::Post() {
  std::lock_guard lock(mutex_);
  // An empty function in the list stands for a plain Post; Deliver puts handler_ in its place.
  if (held_)
    pending_.push_back(nullptr);
  else
    Deliver(nullptr);
}

void MainWindowEventSink::PostCall(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  if (held_)
    pending_.push_back(std::move(call));
  else
    Deliver(call);
}

void MainWindowEventSink::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void MainWindowEventSink::Release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  for (const auto& call : pending_) Deliver(call);
  pending_.clear();
}

// The lock is held, so the queued calls keep the order of the deliveries.
void MainWindowEventSink::Deliver(const std::function<void()>& call) {
  // A queued connection only posts the call, so no handler runs under the mutex and a handler may
  // itself post.
  QMetaObject::invokeMethod(receiver_, call ? call : handler_, Qt::QueuedConnection);
}
