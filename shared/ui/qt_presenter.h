// The presenter of the programs: Qt's message box and common dialogs, and
// QDialog::exec for forms.  Under the offscreen platform (the tests) nobody
// can answer a modal window, so showing one without a scripted presenter
// stops the program with the window's text rather than hang.
#pragma once

#include <QStringList>
#include <string_view>

#include "shared/ui/presenter.h"

class QtPresenter : public Presenter {
 public:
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
};

class QMessageBox;

// The message box of a request, ready to be shown: icon, caption, text (CR LF
// as line breaks), the type's standard buttons (with Qt's texts, except "OK"),
// the default button, and Escape for Cancel (or for OK when it is the only
// button).
void PrepareMessageBox(QMessageBox& box, const MessageBoxRequest& request);

// A file filter "description|patterns|..." as Qt's name filters: each
// "description (patterns)", "*.*" meaning every file, and each "*.ext" also
// matched in capitals (names on disk keep the case they were given).
QStringList QtFileFilters(std::string_view filter1251);
