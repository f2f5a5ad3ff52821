// Driving forms from tests: a QApplication for the test program, and the
// controls of a form reached by their names, as a user would use them.
// A name that matches no control throws, so a typo fails the test.
#pragma once

#include <QString>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QWidget>

// Creates the test program's QApplication once (the platform comes from
// QT_QPA_PLATFORM, "offscreen" under CTest).
void EnsureQtApplication();
// A base of test fixtures whose members are widgets: the application then
// exists before them.
struct WithQtApplication {
  WithQtApplication() { EnsureQtApplication(); }
};

// The control of that name under root, of that type.
template <class W = QWidget>
W* FindControl(const QWidget* root, std::string_view name) {
  const QString objectName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  W* control = root ? root->findChild<W*>(objectName) : nullptr;
  if (!control) throw std::runtime_error("no control named " + std::string(name));
  return control;
}

// Types a text (1251) into an edit or combo box, or chooses a combo item.
void FillControl(const QWidget* root, std::string_view name, std::string_view text1251);
// Clicks a button or check box.
void ClickControl(const QWidget* root, std::string_view name);
// Chooses the menu item (a QAction) of that name as a user does: its menus
// open first (aboutToShow), then it is triggered.
void ChooseMenuItem(const QWidget* root, std::string_view name);
// The text (1251) of an edit, combo box, label or button.
std::string ControlTextOf(const QWidget* root, std::string_view name);

// The line (1251) of a form that writes, shown on a data folder that may not
// be written ("LblDataNotWritable"); empty when the form shows none.
std::string DataNotWritableLine(const QWidget* form);
// What that line says.
std::string DataNotWritableText();

// The message (1251, lines parted by CR LF, as the presenter keeps it) that
// the template at that path could not be read.
std::string MissingTemplateMessage(const std::filesystem::path& templatePath);
// ... that the file was not made, and why (an errno).
std::string FileNotCreatedMessage(const std::filesystem::path& file, int error);
