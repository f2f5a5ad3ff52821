#include "testsupport/untouched_forms.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/file_system_time.h"
#include "testsupport/program_starts.h"
#include "testsupport/scripted_presenter.h"

namespace fs = std::filesystem;

FolderBytes ReadFolderBytes(const fs::path& folder) {
  FolderBytes files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[it->path().lexically_relative(folder).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

std::string FolderDifferences(const FolderBytes& expected, const FolderBytes& now,
                              const std::vector<DerivedFile>& derived) {
  const auto passedOver = [&](const std::string& name) {
    for (const DerivedFile& file : derived)
      if (name.starts_with(file.prefix)) return true;
    return false;
  };
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    if (passedOver(name)) continue;
    const auto it = now.find(name);
    if (it == now.end())
      differences += name + ": removed\n";
    else if (it->second != bytes) {
      const auto at = std::ranges::mismatch(it->second, bytes).in1 - it->second.begin();
      differences += name + ": changed from byte " + std::to_string(at) + "\n";
    }
  }
  for (const auto& [name, bytes] : now)
    if (!expected.contains(name) && !passedOver(name)) differences += name + ": made\n";
  return differences;
}

bool ChangeFileAsAnotherCopy(const fs::path& file, const std::function<void(std::string&)>& change,
                             FolderBytes& expected, const fs::path& folder) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  in.close();
  change(bytes);
  if (!PutFileAsTheOtherProgram(file, bytes)) return false;
  expected[file.lexically_relative(folder).generic_string()] = bytes;
  // This copy's look takes the change up while the form is open.
  PassFileSystemTime(file);
  return true;
}

bool ChangePrinterSettingsAsAnotherCopy(const fs::path& folder, int generation,
                                        FolderBytes& expected) {
  return ChangeFileAsAnotherCopy(
      folder / kPrinterSettingsFileName,
      [generation](std::string& bytes) {
        if (bytes.size() < kPrinterSettingsSize) return;
        PrinterSettingsImage image{};
        std::copy_n(bytes.begin(), image.size(), image.begin());
        PrinterSettings settings = DecodePrinterSettings(image);
        // Each number of the generation, each switch the default's other
        // way round, each choice another than the default's.
        settings.target = kPrintToOtherPrinter;
        settings.printerName.assign("Printer" + std::to_string(generation));
        settings.fontFace.assign("Font" + std::to_string(generation));
        settings.fontSize = 90 + generation;
        settings.fontStyle = kFontBold | kFontItalic;
        settings.pageWidth = 20000 + generation;
        settings.pageHeight = 28000 + generation;
        settings.leftMargin = 100 + generation;
        settings.topMargin = 200 + generation;
        settings.rightMargin = 300 + generation;
        settings.bottomMargin = 400 + generation;
        settings.orientation = 1;
        settings.manualFeed = 1;
        settings.dosCodes = 1;
        settings.matrixKind = 3;
        settings.matrixMode = 1 + generation % 3;
        image = EncodePrinterSettings(settings);
        std::copy(image.begin(), image.end(), bytes.begin());
      },
      expected, folder);
}

std::vector<UntouchedItem> WalkedItems(std::span<const UntouchedItem> items) {
  std::vector<UntouchedItem> walked;
  for (const UntouchedItem& item : items)
    if (item.walk != Walk::Excluded) walked.push_back(item);
  return walked;
}

void ExpectEveryItemListed(const QWidget& window,
                           std::span<const std::span<const UntouchedItem>> tables) {
  std::set<std::string> listed, items;
  for (const QAction* action : window.findChildren<QAction*>()) {
    const std::string name = action->objectName().toStdString();
    if (!name.empty() && !action->menu()) items.insert(name);
  }
  for (const auto& table : tables)
    for (const UntouchedItem& item : table) {
      EXPECT_TRUE(listed.insert(item.action).second) << item.action << " listed twice";
      EXPECT_TRUE(items.contains(item.action)) << item.action << " is no item of the window";
      if (item.walk == Walk::Excluded) {
        EXPECT_NE(item.reason, nullptr) << item.action;
      }
    }
  for (const std::string& name : items) {
    EXPECT_TRUE(listed.contains(name)) << name << " unlisted";
  }
  for (const QToolButton* button : window.findChildren<QToolButton*>()) {
    // Qt's own buttons (the menu bar's extension) are no items.
    const QString name = button->objectName();
    if (name.isEmpty() || name.startsWith("qt_")) continue;
    if (button->defaultAction()) {
      EXPECT_TRUE(listed.contains(button->defaultAction()->objectName().toStdString()))
          << name.toStdString();
    } else {
      EXPECT_FALSE(button->isEnabled()) << name.toStdString();
    }
  }
}

std::string UntouchedDifferences(const FolderBytes& expected, const fs::path& folder,
                                 const std::vector<DerivedFile>& derived,
                                 const std::vector<std::string>& shown) {
  const std::string differences = FolderDifferences(expected, ReadFolderBytes(folder), derived);
  if (differences.empty()) return differences;
  std::string forms;
  for (const std::string& name : shown) forms += " " + name;
  return differences + "(forms shown:" + forms + ")";
}

bool ChangeStaffRecordAsAnotherCopy(const fs::path& folder, int generation, FolderBytes& expected) {
  return ChangeRecordFieldAsAnotherCopy(folder, "Staff.dat", 1,
                                        kStaffFieldSeniorityPercent.Number(),
                                        StrPrintf("0.%02d", 80 + generation), expected);
}

bool ChangeRecordFieldAsAnotherCopy(const fs::path& folder, const std::string& file,
                                    std::uint32_t id, int tag, const std::string& text,
                                    FolderBytes& expected) {
  if (!SetFieldAsTheOtherProgram(folder, file, id, tag, text)) return false;
  expected[file] = ReadFolderBytes(folder).at(file);
  PassFileSystemTime(folder / file);
  return true;
}

namespace {

QPushButton* ConfirmButton(QDialog& form, const ConfirmButtons& confirm) {
  if (const auto it = confirm.find(form.objectName().toStdString()); it != confirm.end())
    return form.findChild<QPushButton*>(QString::fromStdString(it->second));
  if (auto* ok = form.findChild<QPushButton*>("BtnOk"); ok && ok->isEnabled() && ok->isVisible())
    return ok;
  for (QPushButton* button : form.findChildren<QPushButton*>())
    if (button->isDefault() && button->isEnabled() && button->isVisible()) return button;
  // A window without a default button confirms with its "Запис".
  for (const char* name : {"BtnSave", "BSave"})
    if (auto* save = form.findChild<QPushButton*>(name); save && save->isEnabled()) return save;
  return nullptr;
}

// The button captioned "Изход", if the form has one.
QPushButton* ExitButton(QDialog& form) {
  for (QPushButton* button : form.findChildren<QPushButton*>())
    if (button->isVisible() && button->isEnabled() &&
        button->text().remove(QChar('&')).trimmed() == QString::fromUtf8("Изход"))
      return button;
  return nullptr;
}

// Types the text into the editor key by key, as the user does.
void TypeInto(QLineEdit& editor, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&editor, &press);
  }
}

// The user types another value into the first cell of each grid he may
// edit, then types back what the cell showed and leaves it: no change, but
// the form's "Запис" is open to him, as after any typing.
void TypeOverAndBack(QDialog& form) {
  for (StringGrid* grid : form.findChildren<StringGrid*>()) {
    if (!grid->isVisible() || !grid->isEnabled()) continue;
    bool typed = false;
    for (int row = grid->FixedRows(); !typed && row < grid->RowCount(); ++row)
      for (int col = grid->FixedCols(); !typed && col < grid->ColCount(); ++col) {
        grid->SetRow(row);
        grid->SetCol(col);
        if (grid->Row() != row || grid->Col() != col || !grid->Editing) continue;
        grid->ShowEditor();
        QLineEdit* editor = grid->InplaceEditor();
        if (!editor) continue;
        const QString shown = FromCp1251(grid->Cell(col, row));
        editor->selectAll();
        TypeInto(*editor, shown == "1" ? "2" : "1");
        editor->selectAll();
        if (shown.isEmpty())
          QTest::keyClick(editor, Qt::Key_Backspace);
        else
          TypeInto(*editor, shown);
        grid->HideEditor();
        typed = true;
      }
  }
}

}  // namespace

void AnswerFormsUntouched(ScriptedPresenter& presenter, std::function<void()> change,
                          const ConfirmButtons& confirm, std::vector<std::string>& shown,
                          bool typeOver, int depth) {
  auto shared = std::make_shared<std::function<void()>>(std::move(change));
  for (int n = 0; n < depth; ++n) {
    presenter.AnswerForm([shared, &confirm, &shown, typeOver](QDialog& form) {
      shown.push_back(form.objectName().toStdString());
      (*shared)();
      if (typeOver) TypeOverAndBack(form);
      if (QPushButton* button = ConfirmButton(form, confirm)) button->click();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (!form.isVisible()) return;
      if (QPushButton* exit = ExitButton(form)) exit->click();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (form.isVisible()) form.close();
    });
  }
}

std::string WalkUntouched(const UntouchedWalk& walk, QAction* action, const fs::path& folder,
                          const FolderBytes& expected) {
  // The outside programs the item could start are stand-ins on PATH, and
  // none may be started.
  const OutsidePrograms outside;
  std::vector<std::string> shown;
  AnswerFormsUntouched(walk.presenter, walk.change, walk.confirm, shown, walk.typeOver);
  action->setEnabled(true);
  action->trigger();
  walk.settle();
  if (shown.empty()) walk.change();
  walk.settle();
  walk.end();
  std::string differences = UntouchedDifferences(expected, folder, walk.derived, shown);
  if (const std::string started = outside.Started(); !started.empty())
    differences += "outside programs started:\n" + started;
  return differences;
}
