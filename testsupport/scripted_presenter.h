// The presenter of the tests: it records every message box, dialog and form
// shown, and answers from a script instead of waiting for a user.
//
// Answers are queued per kind and taken in order.  Without a queued answer a
// message box answers with its default button, a file, folder, print or font
// dialog is cancelled, and a form is shown and left unanswered (rejected).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/ui/presenter.h"

class ScriptedPresenter : public Presenter {
 public:
  enum class Kind { Message, Open, Save, Folder, Print, Font, Form };

  // One thing shown; the fields of its kind are filled.
  struct Shown {
    Kind kind = Kind::Message;
    QWidget* owner = nullptr;
    MessageBoxRequest message;
    FileDialogRequest file;
    FolderDialogRequest folder;
    PrintDialogRequest print;
    FontChoice font;
    std::string form;  // the form's object name
    int answer = 0;    // the button (message boxes) or the form's result
  };

  const std::vector<Shown>& shown() const { return shown_; }
  void Clear() { shown_.clear(); }
  // The texts of the message boxes shown, in order.
  std::vector<std::string> MessageTexts() const;
  // The last thing shown of a kind; nothing when none was.
  const Shown* Last(Kind kind) const;

  void AnswerMessage(int buttonId) { messages_.push_back(buttonId); }
  // Runs while each message box is up, after its answer is taken, as the
  // event loop of a real box runs until the user answers: what that loop
  // would deliver meanwhile (table events, a box over this one) comes then.
  void WhileMessageShown(std::function<void()> loop) { whileMessageShown_ = std::move(loop); }
  void AnswerOpen(std::optional<std::string> file) { opens_.push_back(std::move(file)); }
  // Runs while each open dialog is up, before its answer is given back.
  void WhileOpenShown(std::function<void()> step) { whileOpenShown_ = std::move(step); }
  void AnswerSave(std::optional<std::string> file) { saves_.push_back(std::move(file)); }
  // Runs while each save dialog is up, before its answer is given back
  // (another program's store while the user picks the file, say).
  void WhileSaveShown(std::function<void()> step) { whileSaveShown_ = std::move(step); }
  void AnswerFolder(std::optional<std::string> folder) { folders_.push_back(std::move(folder)); }
  // The choice to give back; nothing cancels.
  void AnswerPrint(std::optional<PrintDialogRequest> choice) {
    prints_.push_back(std::move(choice));
  }
  // Runs while each print dialog is up, before its answer is given back
  // (another program's store while the user chooses the pages, say).
  void WhilePrintShown(std::function<void()> step) { whilePrintShown_ = std::move(step); }
  void AnswerFont(std::optional<FontChoice> choice) { fonts_.push_back(std::move(choice)); }
  // Runs with the form shown, as a user would: fill controls, press buttons.
  // The form's result after the script is the answer.
  void AnswerForm(std::function<void(QDialog&)> script) { forms_.push_back(std::move(script)); }

  int ShowMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> ShowOpenDialog(QWidget* owner,
                                            const FileDialogRequest& request) override;
  std::optional<std::string> ShowSaveDialog(QWidget* owner,
                                            const FileDialogRequest& request) override;
  std::optional<std::string> ShowFolderDialog(QWidget* owner,
                                              const FolderDialogRequest& request) override;
  bool ShowPrintDialog(QWidget* owner, PrintDialogRequest& request, QPrinter* printer) override;
  bool ShowFontDialog(QWidget* owner, FontChoice& font) override;
  int RunModal(QDialog& form) override;

 private:
  Shown& Record(Kind kind, QWidget* owner);
  template <class T>
  static std::optional<T> Take(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }

  std::vector<Shown> shown_;
  std::deque<int> messages_;
  std::function<void()> whileMessageShown_;
  std::function<void()> whilePrintShown_;
  std::function<void()> whileSaveShown_;
  std::function<void()> whileOpenShown_;
  std::deque<std::optional<std::string>> opens_, saves_, folders_;
  std::deque<std::optional<PrintDialogRequest>> prints_;
  std::deque<std::optional<FontChoice>> fonts_;
  std::deque<std::function<void(QDialog&)>> forms_;
};
