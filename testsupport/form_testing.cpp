/*
 * Reaches a form's widgets and menu actions by object name and drives them, with the QApplication
 * they need made first. Filling, clicking and reading share FindControl, which throws on an
 * unknown name; menu items are looked up separately. The remaining functions give the 1251 texts
 * of warnings and errors.
 */
#include "testsupport/form_testing.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QApplication>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"

void EnsureQtApplication() {
  if (QApplication::instance()) return;
  // QApplication keeps references to argc and argv, so they must outlive this call.
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

void FillControl(const QWidget* root, std::string_view name, std::string_view text1251) {
  SetControlText(FindControl(root, name), text1251);
}

void ClickControl(const QWidget* root, std::string_view name) {
  FindControl<QAbstractButton>(root, name)->click();
}

void ChooseMenuItem(const QWidget* root, std::string_view name) {
  const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
  QAction* item = root->findChild<QAction*>(wanted);
  if (!item) throw std::runtime_error("no menu item " + std::string(name));
  // Slots on aboutToShow may enable or change the item, so they run before the trigger.
  for (QMenu* menu : root->findChildren<QMenu*>())
    if (menu->actions().contains(item)) emit menu->aboutToShow();
  // A disabled action ignores trigger(), without an error.
  item->trigger();
}

std::string ControlTextOf(const QWidget* root, std::string_view name) {
  return ControlText(FindControl(root, name));
}

std::string DataNotWritableLine(const QWidget* form) {
  // Not FindControl: a missing line is a valid answer here, not a throw.
  const auto* line = form ? form->findChild<QWidget*>("LblDataNotWritable") : nullptr;
  return line ? ControlText(line) : std::string();
}

std::string DataNotWritableText() {
  return "Папката с данните не може да бъде записвана: промените няма да бъдат запазени."_cp;
}

std::string FileNotCreatedMessage(const std::filesystem::path& file, int error) {
  // Three lines: the heading, the path, then the error's text in parentheses.
  return std::string("Грешка при създаване на файл\r\n"_cp) + PathToCp1251(file) + "\r\n(" +
         FileErrorText(error) + ")";
}

std::string MissingTemplateMessage(const std::filesystem::path& templatePath) {
  return std::string("Шаблонът на документа\r\n"_cp) + PathToCp1251(templatePath) +
         std::string("\r\nлипсва или не може да бъде прочетен."_cp);
}
