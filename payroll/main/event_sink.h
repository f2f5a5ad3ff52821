// Brings the table events into the main window's event loop: each Post()
// queues one call of TFMain::OnDataEvent, which takes one event off the
// queue, so events are handled one per delivery and in the order they were
// queued, whichever thread queued them.
//
// While held (the splash window), deliveries are counted and queued only on
// Release, in the same order, so that no event is handled before the first
// message loop of the program runs.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "shared/records/table_events.h"

class QObject;

class MainWindowEventSink : public TableEventSink {
 public:
  // Each delivery calls `handler` on the thread of `receiver`, which must
  // outlive the sink's installation (SetTableEventSink).
  MainWindowEventSink(QObject* receiver, std::function<void()> handler);
  ~MainWindowEventSink() override;

  void Post() override;
  void Hold();
  void Release();
  // A call of the handler for every delivery, in order, after those already
  // queued (the word-processor check posted when the window first shows).
  void PostCall(std::function<void()> call);

 private:
  void Deliver(const std::function<void()>& call);

  std::mutex mutex_;
  QObject* receiver_;  // outlives the sink's installation
  std::function<void()> handler_;
  bool held_ = false;
  std::vector<std::function<void()>> pending_;
};
