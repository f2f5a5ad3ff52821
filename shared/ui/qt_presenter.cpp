#include "shared/ui/qt_presenter.h"

#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "shared/ui/qt_text.h"

namespace {

void RefuseOffscreen(const char* what, const QString& text) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
  std::fprintf(stderr,
               "A %s was shown under the offscreen platform without a scripted presenter: %s\n",
               what, text.toStdString().c_str());
  std::abort();
}

QMessageBox::StandardButton StandardButtonOf(int id) {
  switch (id) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  if (!request.title.empty()) dialog.setWindowTitle(FromCp1251(request.title));
  const QStringList filters = QtFileFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = request.filterIndex - 1;
    if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(FromCp1251(request.defaultExt));
  const std::filesystem::path proposed = PathFromCp1251(request.fileName);
  if (!proposed.empty()) {
    if (proposed.has_parent_path())
      dialog.setDirectory(QString::fromStdString(proposed.parent_path().string()));
    dialog.selectFile(QString::fromStdString(proposed.filename().string()));
  }
}

std::optional<std::string> RunFileDialog(QFileDialog& dialog) {
  RefuseOffscreen("file dialog", dialog.windowTitle());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return PathToCp1251(dialog.selectedFiles().first().toStdString());
}

}  // namespace

QStringList QtFileFilters(std::string_view filter1251) {
  QStringList out;
  const std::vector<std::string> parts = SplitText(filter1251, '|');
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string description = parts[i];
    const std::string& patterns = parts[i + 1];
    // A description that already shows its patterns keeps only its name.
    const std::string shown = " (" + patterns + ")";
    if (description.size() >= shown.size() &&
        description.compare(description.size() - shown.size(), shown.size(), shown) == 0)
      description.resize(description.size() - shown.size());

    QStringList globs;
    for (const QString& p : FromCp1251(patterns).split(';', Qt::SkipEmptyParts)) {
      const QString glob = p.trimmed();
      if (glob == QLatin1String("*.*") || glob == QLatin1String("*")) {
        globs << QStringLiteral("*");
        continue;
      }
      globs << glob;
      if (glob.toUpper() != glob) globs << glob.toUpper();
    }
    out << FromCp1251(description) + QStringLiteral(" (") + globs.join(' ') + QStringLiteral(")");
  }
  return out;
}

void PrepareMessageBox(QMessageBox& box, const MessageBoxRequest& request) {
  QString text = FromCp1251(request.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box.setIcon(IconOf(request.type));
  box.setWindowTitle(FromCp1251(request.caption));
  box.setText(text);
  const int count = MessageBoxButtonCount(request.type);
  for (int i = 0; i < count; ++i)
    box.addButton(StandardButtonOf(MessageBoxButton(request.type, i)));
  // "OK", as on the forms' own buttons, whatever Qt's translation calls it.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(QStringLiteral("OK"));
  box.setDefaultButton(StandardButtonOf(MessageBoxDefaultButton(request.type)));
  // Escape answers Cancel, or OK in a box with the one button.
  if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
    box.setEscapeButton(cancel);
  else if (count == 1)
    box.setEscapeButton(box.button(QMessageBox::Ok));
}

int QtPresenter::ShowMessageBox(const MessageBoxRequest& request) {
  RefuseOffscreen("message box", FromCp1251(request.text));

  QMessageBox box(request.owner);
  PrepareMessageBox(box, request);
  box.exec();
  const int count = MessageBoxButtonCount(request.type);
  const QAbstractButton* clicked = box.clickedButton();
  int answer = IDCANCEL;
  for (int i = 0; i < count; ++i) {
    const int id = MessageBoxButton(request.type, i);
    if (clicked && clicked == box.button(StandardButtonOf(id))) answer = id;
  }
  LookAfterAnswer(request.type, answer);
  return answer;
}

std::optional<std::string> QtPresenter::ShowOpenDialog(QWidget* owner,
                                                       const FileDialogRequest& request) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  PrepareFileDialog(dialog, request);
  std::optional<std::string> chosen = RunFileDialog(dialog);
  LookAfterConfirmedDialog(chosen.has_value());
  return chosen;
}

std::optional<std::string> QtPresenter::ShowSaveDialog(QWidget* owner,
                                                       const FileDialogRequest& request) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  PrepareFileDialog(dialog, request);
  std::optional<std::string> chosen = RunFileDialog(dialog);
  LookAfterConfirmedDialog(chosen.has_value());
  return chosen;
}

std::optional<std::string> QtPresenter::ShowFolderDialog(QWidget* owner,
                                                         const FolderDialogRequest& request) {
  QFileDialog dialog(owner, FromCp1251(request.title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!request.folder.empty())
    dialog.setDirectory(QString::fromStdString(PathFromCp1251(request.folder).string()));
  std::optional<std::string> chosen = RunFileDialog(dialog);
  LookAfterConfirmedDialog(chosen.has_value());
  return chosen;
}

bool QtPresenter::ShowPrintDialog(QWidget* owner, PrintDialogRequest& request, QPrinter* printer) {
  QPrinter own;
  QPrinter* target = printer ? printer : &own;
  QPrintDialog dialog(target, owner);
  dialog.setMinMax(request.minPage, request.maxPage);
  target->setFromTo(request.fromPage, request.toPage);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, request.pageRangeEnabled);
  target->setCopyCount(request.copies);
  if (!request.outputFile.empty()) {
    target->setOutputFormat(QPrinter::PdfFormat);
    target->setOutputFileName(QString::fromStdString(PathFromCp1251(request.outputFile).string()));
  }
  RefuseOffscreen("print dialog", dialog.windowTitle());
  if (dialog.exec() != QDialog::Accepted) return false;
  request.outputFile.clear();
  if (target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty())
    request.outputFile = PathToCp1251(target->outputFileName().toStdString());
  request.pageRangeChosen = dialog.printRange() == QAbstractPrintDialog::PageRange;
  if (request.pageRangeChosen) {
    request.fromPage = dialog.fromPage();
    request.toPage = dialog.toPage();
  }
  request.copies = target->copyCount();
  LookAfterConfirmedDialog(true);
  return true;
}

bool QtPresenter::ShowFontDialog(QWidget* owner, FontChoice& font) {
  QFont initial(FromCp1251(font.face), font.pointSize, font.bold ? QFont::Bold : QFont::Normal,
                font.italic);
  QFontDialog dialog(initial, owner);
  RefuseOffscreen("font dialog", dialog.windowTitle());
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  font.face = ToCp1251(chosen.family());
  font.pointSize = chosen.pointSize();
  font.bold = chosen.bold();
  font.italic = chosen.italic();
  font.underline = chosen.underline();
  font.strikeOut = chosen.strikeOut();
  return true;
}

int QtPresenter::RunModal(QDialog& form) {
  RefuseOffscreen("form", form.objectName());
  return form.exec();
}
