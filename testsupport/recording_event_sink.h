// A table-event receiver for tests: installs itself while it lives, counts
// the notifications, and takes one event off the queue per notification, as
// the main window does.
#pragma once

#include <atomic>
#include <vector>

#include "shared/records/table_events.h"

class RecordingEventSink : public TableEventSink {
 public:
  RecordingEventSink() { SetTableEventSink(this); }
  ~RecordingEventSink() override { SetTableEventSink(nullptr); }
  RecordingEventSink(const RecordingEventSink&) = delete;
  RecordingEventSink& operator=(const RecordingEventSink&) = delete;

  void Post() override { ++posts_; }
  int Posts() const { return posts_; }

  // Pops one event for every notification not yet taken.
  std::vector<TableEvent> Take() {
    std::vector<TableEvent> events;
    for (; taken_ < posts_; ++taken_) {
      TableEvent e;
      if (PopTableEvent(e)) events.push_back(e);
    }
    return events;
  }

 private:
  std::atomic<int> posts_{0};
  int taken_ = 0;
};
