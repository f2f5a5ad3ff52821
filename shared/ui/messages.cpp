#include "shared/ui/messages.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/settings/settings.h"
#include "shared/ui/qt_text.h"

namespace {

// The owner of a check's message: the window of the control's parent.
QWidget* OwnerOf(QWidget* control) {
  QWidget* parent = control ? control->parentWidget() : nullptr;
  return parent ? parent->window() : nullptr;
}

std::string Quoted(std::string_view prefix, std::string_view name, std::string_view suffix) {
  std::string text(prefix);
  text += '"';
  text += name;
  text += '"';
  text += suffix;
  return text;
}

void ShowFieldError(QWidget* control, MessageText line1, MessageText line2,
                    MessageText line3 = {}) {
  ShowMessageLines(OwnerOf(control), MB_ICONERROR | MB_OK, nullptr, std::move(line1),
                   std::move(line2), std::move(line3));
  FocusControlForInput(control);
}

}  // namespace

int ShowMessageLines(QWidget* owner, unsigned type, MessageText caption, MessageText line1,
                     MessageText line2, MessageText line3, MessageText line4, MessageText line5) {
  MessageBoxRequest request;
  request.owner = owner ? owner : MainForm();
  request.type = type;
  if (caption.present() && !caption.text().empty())
    request.caption = caption.text();
  else if (QWidget* main = MainForm())
    request.caption = ToCp1251(main->windowTitle());
  for (const MessageText* line : {&line1, &line2, &line3, &line4, &line5}) {
    if (!line->present()) continue;
    if (!request.text.empty()) request.text += "\r\n";
    request.text += line->text();
  }
  return CurrentPresenter().ShowMessageBox(request);
}

int ShowLines(QWidget* owner, unsigned type, const std::vector<std::string>& lines) {
  const auto line = [&](std::size_t n) -> MessageText {
    return n < lines.size() ? MessageText(lines[n]) : MessageText();
  };
  std::string rest;
  for (std::size_t n = 4; n < lines.size(); ++n) rest += (n > 4 ? "\r\n" : "") + lines[n];
  return ShowMessageLines(owner, type, nullptr, line(0), line(1), line(2), line(3),
                          lines.size() > 4 ? MessageText(rest) : MessageText());
}

void ShowRequiredField(QWidget* control, std::string_view fieldName) {
  ShowFieldError(control,
                 fieldName.empty() ? std::string("Полето"_cp) : Quoted("Полето "_cp, fieldName, ""),
                 "трябва да бъде попълнено!"_cp);
}

void ShowInvalidField(QWidget* control, std::string_view fieldName) {
  ShowFieldError(
      control, "Невалидни данни"_cp,
      fieldName.empty() ? std::string("в полето"_cp) : Quoted("в поле "_cp, fieldName, "."));
}

void ShowRangeError(QWidget* control, std::string_view fieldName, int minimum, int maximum) {
  ShowFieldError(
      control, "Допустимите стойности"_cp,
      fieldName.empty() ? std::string("в полето"_cp) : Quoted("в полето "_cp, fieldName, ""),
      std::string("са от "_cp) + StrPrintf("%d", minimum) + std::string(" до "_cp) +
          StrPrintf("%d", maximum) + ".");
}

void ShowInvalidLength(QWidget* control, std::string_view fieldName) {
  ShowFieldError(
      control, "Невалидна дължина на данните"_cp,
      fieldName.empty() ? MessageText() : MessageText(Quoted("в поле "_cp, fieldName, ".")));
}

void ShowRecordFull(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Данните не се побират в записа."_cp,
                   "Съкратете някой от текстовете."_cp);
}

MessageText FileErrorLine(int error) {
  if (error == 0) return MessageText();
  // A lock file of the data folder that is no plain file is named.
  if (error == kFolderLockFileError) {
    const std::filesystem::path lock = LastFailedLockFile().empty()
                                           ? FolderLockPath(GetProgramFolder())
                                           : LastFailedLockFile();
    return MessageText("(" + FileErrorText(error) + ": " + PathToCp1251(lock) + ")");
  }
  return MessageText("(" + FileErrorText(error) + ")");
}

void ShowFileNotCreated(QWidget* owner, std::string_view file1251, int error) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Грешка при създаване на файл"_cp,
                   file1251, FileErrorLine(error));
}

void ShowFileWriteError(QWidget* owner, const std::filesystem::path& file) {
  ShowFileWriteError(owner, file, LastFileError());
}

void ShowFileWriteError(QWidget* owner, const std::filesystem::path& file, int error) {
  ShowMessageLines(owner, MB_ICONERROR | MB_OK, nullptr, "Грешка при запис във файла"_cp,
                   PathToCp1251(file), FileErrorLine(error));
}

void ShowLineSeparatorInField(QWidget* control, std::string_view fieldName) {
  ShowFieldError(
      control, "Невалидни данни"_cp,
      fieldName.empty() ? std::string("в полето"_cp) : Quoted("в поле "_cp, fieldName, "."),
      "Знакът \";\" и новият ред не са допустими."_cp);
}

void ReportSettingsSaveFailures() {
  SetSettingsSaveFailureSink([](const std::filesystem::path& file) {
    // In a data folder the program may not write, the user was told once at
    // the start that nothing is saved.
    if (IsInReadOnlyFolder(file)) return;
    const int error = LastFileError();
    ShowMessageLines(nullptr, MB_ICONERROR | MB_OK, nullptr, "Грешка при записа на настройките"_cp,
                     Quoted("във файла "_cp, PathToCp1251(file), "."), FileErrorLine(error));
  });
}

void FocusControlForInput(QWidget* control) {
  if (!control) return;
  for (QWidget* page = control; page; page = page->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs && tabs->indexOf(page) >= 0 && tabs->currentWidget() != page)
      tabs->setCurrentWidget(page);
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  control->setFocus(Qt::OtherFocusReason);
}
