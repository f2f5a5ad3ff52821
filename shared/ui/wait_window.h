// The please-wait window that commands show around long work, and the About
// box.  At most one wait window exists at a time.
#pragma once

#include <optional>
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

class TFAbout : public FormBase {
 public:
  explicit TFAbout(QWidget* owner);
};

// The About box, modally.
void ShowAbout(QWidget* owner);
