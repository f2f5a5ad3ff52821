/*
 * Each call appends a Shown with the request to shown_ and takes its answer from the front of that
 * kind's queue, or falls back when the queue is empty. The hooks and form scripts run in the
 * middle of a call and may show more through the same presenter. That can move the elements of
 * shown_, so no reference into it is used after such a step.
 */
#include "testsupport/scripted_presenter.h"

#include <QDialog>

std::vector<std::string> ScriptedPresenter::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Shown& s : shown_)
    if (s.kind == Kind::Message) texts.push_back(s.message.text);
  return texts;
}

// The pointer goes into shown_ and holds until the next thing is shown or Clear is called.
const ScriptedPresenter::Shown* ScriptedPresenter::Last(Kind kind) const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if (it->kind == kind) return &*it;
  return nullptr;
}

ScriptedPresenter::Shown& ScriptedPresenter::Record(Kind kind, QWidget* owner) {
  Shown& s = shown_.emplace_back();
  s.kind = kind;
  s.owner = owner;
  return s;
}

int ScriptedPresenter::ShowMessageBox(const MessageBoxRequest& request) {
  Shown& s = Record(Kind::Message, request.owner);
  s.message = request;
  // The answer is taken before the loop runs, so a box shown from within the loop gets the next
  // queued answer, not this one's.
  if (messages_.empty()) {
    s.answer = MessageBoxDefaultButton(request.type);
  } else {
    s.answer = messages_.front();
    messages_.pop_front();
  }
  const int answer = s.answer;  // the loop may show more, moving s
  if (whileMessageShown_) whileMessageShown_();
  LookAfterAnswer(request.type, answer);
  return answer;
}

std::optional<std::string> ScriptedPresenter::ShowOpenDialog(QWidget* owner,
                                                             const FileDialogRequest& request) {
  Record(Kind::Open, owner).file = request;
  // The hook runs before the queue is read, so it may still queue the answer to this very dialog.
  if (whileOpenShown_) whileOpenShown_();
  std::optional<std::string> chosen = Take(opens_);
  LookAfterConfirmedDialog(chosen.has_value());
  return chosen;
}

std::optional<std::string> ScriptedPresenter::ShowSaveDialog(QWidget* owner,
                                                             const FileDialogRequest& request) {
  Record(Kind::Save, owner).file = request;
  if (whileSaveShown_) whileSaveShown_();
  std::optional<std::string> chosen = Take(saves_);
  LookAfterConfirmedDialog(chosen.has_value());
  return chosen;
}

std::optional<std::string> ScriptedPresenter::ShowFolderDialog(QWidget* owner,
                                                               const FolderDialogRequest& request) {
  Record(Kind::Folder, owner).folder = request;
  std::optional<std::string> chosen = Take(folders_);
  LookAfterConfirmedDialog(chosen.has_value());
  return chosen;
}

bool ScriptedPresenter::ShowPrintDialog(QWidget* owner, PrintDialogRequest& request, QPrinter*) {
  Record(Kind::Print, owner).print = request;
  // Here the choice is taken before the hook runs: one queued by the hook serves the next print
  // dialog.
  const auto choice = Take(prints_);
  if (whilePrintShown_) whilePrintShown_();
  if (!choice) return false;
  request.fromPage = choice->fromPage;
  request.toPage = choice->toPage;
  request.pageRangeChosen = choice->pageRangeChosen;
  request.copies = choice->copies;
  // An empty file name in the choice leaves the one the request came with.
  if (!choice->outputFile.empty()) request.outputFile = choice->outputFile;
  LookAfterConfirmedDialog(true);
  return true;
}

bool ScriptedPresenter::ShowFontDialog(QWidget* owner, FontChoice& font) {
  Record(Kind::Font, owner).font = font;
  const auto choice = Take(fonts_);
  if (!choice) return false;
  font = *choice;
  return true;
}

int ScriptedPresenter::RunModal(QDialog& form) {
  // An index, not a reference, since the script may show more and so move the elements.
  const std::size_t index = shown_.size();
  Record(Kind::Form, form.parentWidget()).form = form.objectName().toStdString();

  form.setResult(QDialog::Rejected);
  form.show();
  if (!forms_.empty()) {
    auto script = std::move(forms_.front());
    // Removed before it runs, so that a form opened by this script takes the next one.
    forms_.pop_front();
    script(form);
  }
  const int result = form.result();
  if (form.isVisible()) form.hide();
  shown_[index].answer = result;
  return result;
}
