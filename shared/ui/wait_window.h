// The please-wait window that commands show around long work, and the About
// box.  At most one wait window exists at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/ui/form.h"

class QLabel;

class TFWait : public FormBase {
 public:
  // The caption is the main form's.
  explicit TFWait(QWidget* owner);
};

// Shows the wait window without modality and paints it at once, so that it
// is seen while the caller works on without returning to the event loop.  A
// non-empty caption replaces the main form's; a line replaces the first line
// ("Генериране на справка..."); the second stays "Моля, почакайте.".  An
// earlier wait window is closed first.
void ShowWaitWindow(QWidget* owner, std::optional<std::string_view> caption = std::nullopt,
                    std::optional<std::string_view> line = std::nullopt);
// Destroys the wait window when there is one.
void CloseWaitWindow();
// The wait window on show; nullptr when there is none.
TFWait* WaitWindow();

// A wait the user may give up: the wait window shows `line` as its first
// line, modal to the whole program, with the button "Отказ" (BtnCancel;
// Escape too), and the event loop runs (the windows repaint and the timers
// fire, but no other window takes input, so no other command starts
// meanwhile) while `waiting`, asked as the loop turns (every few
// milliseconds), gives a line, which the window then shows.  True once
// `waiting` gives no line; false when the user gave up (or the window went
// with its owner).  The window is closed either way.
bool WaitInWaitWindow(QWidget* owner, std::string line,
                      const std::function<std::optional<std::string>()>& waiting);

// The wait of every command that reads the payslips: the program sets it
// (Salaries' main window, TFMain::WaitForThePass); none by default.
void SetPayslipWait(std::function<bool(QWidget* owner)> wait);
// Called by each command that reads the payslips before it reads them (at
// its start, and after a dialog of its own once it is confirmed): the
// payslips' pass is waited for in the wait window, and a payslip that the
// pass cannot bring up to date stops the command, its file named.  False:
// the command does nothing more (the user gave up, or it was told why).
// True at once without a wait set.
[[nodiscard]] bool AwaitPayslips(QWidget* owner);

class TFAbout : public FormBase {
 public:
  explicit TFAbout(QWidget* owner);
};

// The About box, modally.
void ShowAbout(QWidget* owner);
