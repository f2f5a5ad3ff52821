// Brings the table events into the main window's event loop: every Post()
// stands for one call of the handler (TFMain::OnDataEvent, which takes one
// event off the queue), so events are handled one per delivery and in the
// order they were queued, whichever thread queued them.
//
// Deliveries that come faster than the window can show them are gathered:
// the window takes them in turns of about one screen frame, and between two
// turns the event loop paints and takes the user's input.  None is dropped
// or merged; a burst of thousands only comes in several turns.
//
// While held (the splash window), deliveries are kept and start only on
// Release, in the same order, so that no event is handled before the first
// message loop of the program runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "shared/records/table_events.h"

class QObject;
class QTimer;

class MainWindowEventSink : public TableEventSink {
 public:
  // The time a turn may take before the loop gets the thread back.
  static constexpr std::chrono::milliseconds kTurn{16};

  // Each delivery calls `handler` on the thread of `receiver`, which must
  // outlive the sink's installation (SetTableEventSink).  The sink is made
  // and destroyed on that thread.  A turn takes at least one delivery.
  MainWindowEventSink(QObject* receiver, std::function<void()> handler,
                      std::chrono::milliseconds turn = kTurn);
  ~MainWindowEventSink() override;
  MainWindowEventSink(const MainWindowEventSink&) = delete;
  MainWindowEventSink& operator=(const MainWindowEventSink&) = delete;

  void Post() override;
  void Hold();
  void Release();
  // A call of the handler for every delivery, in order, after those already
  // queued (the word-processor check posted when the window first shows).
  void PostCall(std::function<void()> call);
  // Delivers now, in order, every delivery queued (unless held): a command
  // of the window sees what the events of the changes its look took up
  // make of the window (its grid filled again) before it runs.
  void DeliverQueued();
  // No delivery is due: none waits, or they are held.
  bool Idle();

 private:
  // Consecutive deliveries of events are kept as one count.
  struct Pending {
    std::size_t events = 0;
    std::function<void()> call;
  };

  // Called with the lock held: makes the receiver's thread start a turn.
  void Wake();
  // On the receiver's thread: deliveries for one turn.
  void RunTurn();
  // Deliveries until `end`; the rest in a turn of the loop.
  void RunTurn(std::chrono::steady_clock::time_point end);

  std::mutex mutex_;
  std::function<void()> handler_;
  std::chrono::milliseconds turnLength_;
  QTimer* turn_;  // a child of the receiver; starts a turn from the event loop
  bool held_ = false;
  bool woken_ = false;
  std::deque<Pending> pending_;
};
