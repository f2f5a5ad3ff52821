/*
 * Runs a program's commands with their forms answered by script while a data file is changed as by
 * another copy, then compares the folder with the bytes it should hold. AnswerForms queues the
 * scripts that work through and close the forms, and TriggerAnswered puts the change, the trigger,
 * the settling and the end around them. WalkUntouched wants no difference from the expected bytes.
 * WalkChangingOneUnit also changes one control and has DifferingUnits split the difference into
 * units, to see that the other copy's units survived and that no more than one of the user's own
 * was stored.
 */
#include "testsupport/untouched_forms.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <variant>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/raw_file.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/file_system_time.h"
#include "testsupport/other_copy_changes.h"
#include "testsupport/program_starts.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;

// Keys are paths relative to the folder with forward slashes, so images of different folders can
// be compared. Regular files alone are entered, so an empty subfolder leaves no trace. An error in
// stepping through the folder ends the walk with what was read so far.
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

namespace {

// The match is on the start of the relative name, so a prefix that ends in a slash covers a whole
// subfolder.
bool PassedOver(const std::string& name, const std::vector<DerivedFile>& derived) {
  for (const DerivedFile& file : derived)
    if (name.starts_with(file.prefix)) return true;
  return false;
}

}  // namespace

std::string FolderDifferences(const FolderBytes& expected, const FolderBytes& now,
                              const std::vector<DerivedFile>& derived) {
  const auto passedOver = [&](const std::string& name) { return PassedOver(name, derived); };
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    if (passedOver(name)) continue;
    const auto it = now.find(name);
    if (it == now.end())
      differences += name + ": removed\n";
    else if (it->second != bytes) {
      // The first differing position: "abXd" against "abcd" gives 2. When one text is the
      // beginning of the other, it is the shorter one's length.
      const auto at = std::ranges::mismatch(it->second, bytes).in1 - it->second.begin();
      differences += name + ": changed from byte " + std::to_string(at) + "\n";
    }
  }
  for (const auto& [name, bytes] : now)
    if (!expected.contains(name) && !passedOver(name)) differences += name + ": made\n";
  return differences;
}

namespace {

// The records of a record file's bytes by their RecordId (each its used
// bytes), and the header's bytes; nothing when the bytes are no record file.
struct RecordFileImage {
  std::string header;
  std::map<std::uint32_t, std::vector<std::uint8_t>> records;
};
std::optional<RecordFileImage> ReadRecordFileImage(const std::string& name,
                                                   const std::string& bytes) {
  if (!name.ends_with(".dat") || bytes.empty()) return std::nullopt;
  // The table is opened on a copy in a folder of its own, so that reading it cannot touch the
  // folder being compared.
  const TempDir folder;
  const fs::path file = folder / fs::path(name).filename().string();
  WriteFileText(file, bytes);
  std::optional<RecordFileImage> image;
  {
    TableDataContainer table;
    if (table.Open(file) && !table.IsWriteProtected()) {
      image.emplace();
      image->header = bytes.substr(0, std::min<std::size_t>(table.GetHeaderSize(), bytes.size()));
      // The slot size follows the records' lengths: no unit of its own.
      if (image->header.size() >= RawTableHeader::kRecordSizeAt + 2)
        image->header.replace(RawTableHeader::kRecordSizeAt, 2, 2, '\0');
      for (int n = 0; n < table.GetRecordCount(); ++n) {
        RecordBuffer record{};
        if (!table.ReadRecordAt(n, record)) continue;
        // Bytes of the slot behind the used part are left out, so a difference there is no unit.
        const std::size_t used = MeasureRecord(record);
        image->records[table.GetRecordIdAt(n)].assign(record.begin(),
                                                      record.begin() + std::ptrdiff_t(used));
      }
    }
  }
  return image;
}

// The units in which two images of a file of lines differ: each line
// one image holds more often than the other, by its content.
std::vector<std::string> DifferingLines(const std::string& from, const std::string& to) {
  // A multiset sorts the lines and keeps their number, so their order does not count but repeats
  // do. A carriage return before the line feed is dropped, and a changed line ending alone gives
  // no unit.
  const auto linesOf = [](const std::string& bytes) {
    std::multiset<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.insert(std::move(line));
      at = end + 1;
    }
    return lines;
  };
  const std::multiset<std::string> a = linesOf(from), b = linesOf(to);
  std::vector<std::string> differ;
  // Both ranges must be sorted, which the multisets are. From a, a, b to a, b, c this gives "line
  // a" and "line c"; an edited line gives two units, its old and its new content.
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(differ));
  for (std::string& line : differ) line = "line " + line;
  return differ;
}

// The units in which the two images of one file differ.
std::vector<std::string> DifferingFileUnits(const std::string& name, const std::string& rawFrom,
                                            const std::string& rawTo, const FolderUnits& units) {
  // The first match decides how a file is split: lines, then settings fields, then items, then
  // records. Lines are compared in the raw bytes, the other kinds after decoding when the file has
  // a decoder listed.
  if (std::ranges::find(units.lines, name) != units.lines.end())
    return DifferingLines(rawFrom, rawTo);
  const auto decoded = units.decoded.find(name);
  const std::string from = decoded == units.decoded.end() ? rawFrom : decoded->second(rawFrom);
  const std::string to = decoded == units.decoded.end() ? rawTo : decoded->second(rawTo);
  if (const auto it = units.settings.find(name); it != units.settings.end() && it->second) {
    std::vector<std::string> differ;
    const SettingsFields& fields = *it->second;
    // Reading past the end gives zero, so a shorter image compares like one padded with zeros.
    const auto at = [](const std::string& b, std::size_t i) {
      return i < b.size() ? std::uint8_t(b[i]) : std::uint8_t{0};
    };
    for (const auto& [begin, end] : fields.spans) {
      // A one-byte span listed among the flag bytes is split into bits; any other span is one
      // unit, however many of its bytes differ. A flag byte 12 going from 0x05 to 0x06 gives "byte
      // 12 bit 0" and "byte 12 bit 1".
      const bool flags =
          end == begin + 1 && std::ranges::find(fields.flagBytes, begin) != fields.flagBytes.end();
      for (std::size_t i = begin; i < end; ++i) {
        if (at(from, i) == at(to, i)) continue;
        if (!flags) {
          differ.push_back("bytes " + std::to_string(begin) + "-" + std::to_string(end));
          break;
        }
        for (int bit = 0; bit < 8; ++bit)
          if (((at(from, i) ^ at(to, i)) >> bit) & 1)
            differ.push_back("byte " + std::to_string(i) + " bit " + std::to_string(bit));
      }
    }
    // The caller comes here for files whose raw bytes differ, so a difference that no span shows
    // must still give a unit, or it would go unreported.
    if (differ.empty()) differ.push_back("bytes outside its fields");
    return differ;
  }
  for (const FolderUnits::Items& items : units.items) {
    if (items.name != name) continue;
    std::vector<std::string> differ;
    const std::size_t size = std::max(from.size(), to.size());
    if (from.compare(0, items.header, to, 0, items.header) != 0) differ.push_back("header");
    // The items follow the header end to end. The loop steps by items.size, which must therefore
    // not be zero.
    for (std::size_t at = items.header; at < size; at += items.size) {
      if (from.compare(at, items.size, to, at, items.size) == 0) continue;
      const std::string item = "item " + std::to_string((at - items.header) / items.size);
      // An item is split into bits only if it has flags, lies whole in both images and is equal
      // before the flags; otherwise it is one unit. With a header of 4, items of 10 and flags from
      // 8, a change of bit 3 in byte 32 falls in the item at 24 and gives "item 2 byte 8 bit 3".
      if (items.flagsFrom == 0 || at + items.size > std::min(from.size(), to.size()) ||
          from.compare(at, items.flagsFrom, to, at, items.flagsFrom) != 0) {
        differ.push_back(item);
        continue;
      }
      for (std::size_t i = at + items.flagsFrom; i < at + items.size; ++i)
        for (int bit = 0; bit < 8; ++bit)
          if (((std::uint8_t(from[i]) ^ std::uint8_t(to[i])) >> bit) & 1)
            differ.push_back(item + " byte " + std::to_string(i - at) + " bit " +
                             std::to_string(bit));
    }
    return differ;
  }
  const auto a = ReadRecordFileImage(name, from), b = ReadRecordFileImage(name, to);
  // What cannot be split at all counts as one unit.
  if (!a || !b) return {"the file"};
  std::vector<std::string> differ;
  bool added = false;
  for (const auto& [id, record] : a->records)
    if (!b->records.contains(id)) {
      differ.push_back("record " + std::to_string(id) + " removed");
      added = true;
    }
  // Records are matched by id, not by position, so one that merely moved within the file is no
  // difference.
  for (const auto& [id, record] : b->records) {
    const auto was = a->records.find(id);
    if (was == a->records.end()) {
      differ.push_back("record " + std::to_string(id) + " added");
      added = true;
      continue;
    }
    for (const std::string& unit : DifferingUnitsOfRecords(name, was->second, record))
      differ.push_back("record " + std::to_string(id) + " " + unit);
  }
  // A record added or removed changes the header's count and next id.
  if (!added && a->header != b->header) differ.push_back("header");
  return differ;
}

}  // namespace

// A file removed or made is one unit by itself; a file in both images is split by
// DifferingFileUnits. Each unit starts with the file's name, so equal texts from two calls mean
// the same place, and WalkChangingOneUnit relies on that.
std::vector<std::string> DifferingUnits(const FolderBytes& from, const FolderBytes& to,
                                        const std::vector<DerivedFile>& derived,
                                        const FolderUnits& units) {
  std::vector<std::string> differ;
  for (const auto& [name, bytes] : from) {
    if (PassedOver(name, derived)) continue;
    const auto it = to.find(name);
    if (it == to.end())
      differ.push_back(name + ": removed");
    else if (it->second != bytes)
      for (const std::string& unit : DifferingFileUnits(name, bytes, it->second, units))
        differ.push_back(name + ": " + unit);
  }
  for (const auto& [name, bytes] : to)
    if (!from.contains(name) && !PassedOver(name, derived)) differ.push_back(name + ": made");
  return differ;
}

// Reads the whole file, lets the callback edit the bytes and stores them as the other program
// would. The expected image is updated after the store has succeeded, so a false answer leaves it
// as it was.
bool ChangeFileAsAnotherCopy(const fs::path& file, const std::function<void(std::string&)>& change,
                             FolderBytes& expected, const fs::path& folder) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << file << " could not be read: " << std::strerror(errno);
    return false;
  }
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  in.close();
  change(bytes);
  if (!PutFileAsTheOtherProgram(file, bytes)) return false;
  // The same form of key as in ReadFolderBytes; another spelling would show up as one file removed
  // and another made.
  expected[file.lexically_relative(folder).generic_string()] = bytes;
  // This copy's look takes the change up while the form is open.
  PassFileSystemTime(file);
  return true;
}

// The generation goes into the numbers and names, so that two changes with different generations
// store different bytes: generation 1 gives a font size of 91, generation 2 gives 92.
bool ChangePrinterSettingsAsAnotherCopy(const fs::path& folder, int generation,
                                        FolderBytes& expected) {
  return ChangeFileAsAnotherCopy(
      folder / kPrinterSettingsFileName,
      [generation](std::string& bytes) {
        // A file too short for the settings image is stored again with its bytes unchanged.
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
        // Stays within 1 to 3: generations 1, 2 and 3 give 2, 3 and 1.
        settings.matrixMode = 1 + generation % 3;
        image = EncodePrinterSettings(settings);
        // Bytes of the file behind the image keep their values.
        std::copy(image.begin(), image.end(), bytes.begin());
      },
      expected, folder);
}

// Keeps the order of the items. Names are compared by their text, not by pointer, so the two
// tables may come from different places.
std::vector<UntouchedItem> WalkedItems(std::span<const UntouchedItem> items,
                                       std::span<const UntouchedItem> notWalked) {
  std::vector<UntouchedItem> walked;
  for (const UntouchedItem& item : items)
    if (item.walk != Walk::Excluded &&
        std::ranges::none_of(notWalked, [&](const UntouchedItem& other) {
          return std::string_view(other.action) == item.action;
        }))
      walked.push_back(item);
  return walked;
}

// Checks both ways: a listed name must be an item of the window and appear once over all tables,
// and an item of the window must be listed. An excluded entry has to give its reason.
void ExpectEveryItemListed(const QWidget& window,
                           std::span<const std::span<const UntouchedItem>> tables) {
  std::set<std::string> listed, items;
  for (const QAction* action : window.findChildren<QAction*>()) {
    const std::string name = action->objectName().toStdString();
    // An action without a name could not be listed, and one with a menu just opens its submenu.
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
    // A button that stands for an action is covered by that action's listing. One without an
    // action has no entry to be walked by, so it must be disabled.
    if (button->defaultAction()) {
      EXPECT_TRUE(listed.contains(button->defaultAction()->objectName().toStdString()))
          << name.toStdString();
    } else {
      EXPECT_FALSE(button->isEnabled()) << name.toStdString();
    }
  }
}

std::vector<std::string> TreeNodePaths(const QTreeWidget& tree) {
  std::vector<std::string> paths;
  // The iterator takes a non-const tree; nothing is changed through it. It visits a parent before
  // its children.
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
    QString path = (*it)->text(0);
    // Going up puts each ancestor in front: C under B under A becomes "A/B/C".
    for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
      path = up->text(0) + "/" + path;
    paths.push_back(path.toStdString());
  }
  return paths;
}

std::string UntouchedDifferences(const FolderBytes& expected, const fs::path& folder,
                                 const std::vector<DerivedFile>& derived,
                                 const std::vector<std::string>& shown) {
  const std::string differences = FolderDifferences(expected, ReadFolderBytes(folder), derived);
  // The forms are named only along with a difference, so that an empty text keeps meaning that
  // nothing differs.
  if (differences.empty()) return differences;
  std::string forms;
  for (const std::string& name : shown) forms += " " + name;
  return differences + "(forms shown:" + forms + ")";
}

// Changes one field of record 1. The generation makes the text differ from one change to the next:
// 3 gives "0.83", and 0 to 19 stay at two decimals.
bool ChangeStaffRecordAsAnotherCopy(const fs::path& folder, int generation, FolderBytes& expected) {
  return ChangeRecordFieldAsAnotherCopy(folder, "Staff.dat", 1,
                                        kStaffFieldSeniorityPercent.Number(),
                                        StrPrintf("0.%02d", 80 + generation), expected);
}

bool ChangeRecordFieldAsAnotherCopy(const fs::path& folder, const std::string& file,
                                    std::uint32_t id, int tag, const std::string& text,
                                    FolderBytes& expected) {
  if (!SetFieldAsTheOtherProgram(folder, file, id, tag, text)) return false;
  // The expected bytes are read back after the store, so whatever else it altered in this file
  // counts as expected too. Other files keep their earlier image. The name must be written as
  // ReadFolderBytes writes its keys, or at() throws.
  expected[file] = ReadFolderBytes(folder).at(file);
  PassFileSystemTime(folder / file);
  return true;
}

namespace {

// Tried in order: the test's own entry for this form, BtnOk, the default button, then a save
// button. An entry for the form settles it, even if no button of that name is found and null comes
// back.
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
  // The ampersand that marks the access key is taken out before comparing, wherever in the caption
  // it stands.
  for (QPushButton* button : form.findChildren<QPushButton*>())
    if (button->isVisible() && button->isEnabled() &&
        button->text().remove(QChar('&')).trimmed() == QString::fromUtf8("Изход"))
      return button;
  return nullptr;
}

// Types the text into the editor key by key, as the user does.
void TypeInto(QLineEdit& editor, const QString& text) {
  // The line edit inserts the event's text, so a key code of 0 will do and Cyrillic needs no key
  // of its own. Typing replaces a selection, which is why the callers select everything first.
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
        // The grid may have settled on another cell than the one asked for, or the cell may not be
        // open to editing; then the next one is tried.
        if (grid->Row() != row || grid->Col() != col || !grid->Editing) continue;
        grid->ShowEditor();
        QLineEdit* editor = grid->InplaceEditor();
        if (!editor) continue;
        const QString shown = FromCp1251(grid->Cell(col, row));
        editor->selectAll();
        // The value typed must differ from the one shown: a cell with "1" gets "2", any other gets
        // "1".
        TypeInto(*editor, shown == "1" ? "2" : "1");
        editor->selectAll();
        // Typing an empty text would send no key and leave the value just typed, so the selection
        // is deleted instead.
        if (shown.isEmpty())
          QTest::keyClick(editor, Qt::Key_Backspace);
        else
          TypeInto(*editor, shown);
        grid->HideEditor();
        typed = true;
      }
  }
}

// Another valid value for what the line edit shows: see ChangeOneControl.
QString AnotherText(const QString& text) {
  if (text.trimmed().isEmpty()) return "1";
  static const QRegularExpression number(R"(^\s*-?\d+([.,]\d+)?\s*$)");
  static const QRegularExpression date(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})$)");
  if (const auto match = date.match(text); match.hasMatch()) {
    // The result is a valid day in any month: 27 becomes 28, 28 becomes 27 and 31 becomes 30. The
    // day keeps at least its old width, so "05.03.2024" becomes "06.03.2024".
    const int day = match.captured(1).toInt();
    const QString other = QString::number(day < 28 ? day + 1 : day - 1)
                              .rightJustified(int(match.capturedLength(1)), QChar('0'));
    return other + text.mid(match.capturedEnd(1));
  }
  QString other = text;
  if (number.match(text).hasMatch()) {
    // The last digit goes up by one, with 9 turning to 0 and no carry, so length and decimals
    // stay: "12.5" becomes "12.6" and "19" becomes "10".
    for (qsizetype i = other.size() - 1; i >= 0; --i)
      if (other[i].isDigit()) {
        other[i] = QChar('0' + (other[i].digitValue() + 1) % 10);
        break;
      }
    return other;
  }
  // The last letter is replaced within its own script, by the first small letter or, if it is that
  // already, by the second: "Ivan" becomes "Ivaa" and "Anna" becomes "Annb".
  const QChar last = other.back();
  const QChar a = last.script() == QChar::Script_Cyrillic ? QChar(0x0430) : QChar('a');
  other.back() = last == a ? QChar(a.unicode() + 1) : a;
  return other;
}

// Whether the widget is one the user sees and may change.
bool Changeable(const QWidget& widget, const QDialog& form) {
  // Visibility is asked relative to the form, so the answer does not depend on the form itself
  // being on screen.
  return widget.isVisibleTo(&form) && widget.isEnabled();
}

// Whether the widget is part of another control (a spin box's or combo
// box's editor, a grid's cell editor).
bool PartOfAnother(const QWidget& widget) {
  // The inner editor is itself a line edit in the focus chain; without this check it would be
  // changed behind the back of the control that owns it.
  for (const QObject* up = widget.parent(); up; up = up->parent())
    if (qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up) ||
        qobject_cast<const StringGrid*>(up))
      return true;
  return false;
}

}  // namespace

// Changes the first control in focus order that the user could change, and tells form, control,
// old and new value. List boxes come in a second round, when nothing else could be changed. An
// empty answer means the form offered nothing, and AnswerForms then tries the next form.
std::string ChangeOneControl(QDialog& form) {
  const auto told = [&form](const QWidget& control, const QString& was, const QString& now) {
    return form.objectName().toStdString() + "." + control.objectName().toStdString() + ": " +
           was.toStdString() + " -> " + now.toStdString();
  };
  // The focus chain is a ring, so the walk ends when it is back at the form.
  for (QWidget* widget = form.nextInFocusChain(); widget && widget != &form;
       widget = widget->nextInFocusChain()) {
    if (!Changeable(*widget, form) || PartOfAnother(*widget)) continue;
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      const QString was = check->isChecked() ? "ticked" : "not ticked";
      check->click();
      return told(*check, was, check->isChecked() ? "ticked" : "not ticked");
    }
    // A click on a radio button already chosen would normally change nothing, so the walk goes on
    // to one not chosen.
    if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && !radio->isChecked()) {
      radio->click();
      return told(*radio, "not chosen", "chosen");
    }
    // A choice is needed that differs from the present one: a second entry, or a single entry not
    // yet selected.
    if (auto* combo = qobject_cast<QComboBox*>(widget);
        combo && (combo->count() > 1 || (combo->count() == 1 && combo->currentIndex() < 0))) {
      const QString was = combo->currentText();
      combo->setFocus();
      // A key press instead of a set index, so that the form is told of a choice by the user. Down
      // is pressed unless the last entry is current: at index 2 of 3 it is Up, at -1 of 1 it is
      // Down.
      QTest::keyClick(combo,
                      combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
      return told(*combo, was, combo->currentText());
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget); spin && !spin->isReadOnly()) {
      const QString was = spin->text();
      spin->setFocus();
      spin->stepBy(1);
      // At its top the step goes down.
      if (spin->text() == was) spin->stepBy(-1);
      // Leaving the field lets the form react to finished editing before the new value is read.
      spin->clearFocus();
      return told(*spin, was, spin->text());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !edit->isReadOnly()) {
      const QString was = edit->text();
      const QString now = AnotherText(was);
      edit->setFocus();
      edit->selectAll();
      TypeInto(*edit, now);
      edit->clearFocus();
      // The text is read back from the control, as a validator or the form may have made something
      // else of what was typed.
      return told(*edit, was, edit->text());
    }
  }
  for (QWidget* widget = form.nextInFocusChain(); widget && widget != &form;
       widget = widget->nextInFocusChain()) {
    auto* list = qobject_cast<QListWidget*>(widget);
    if (!list || !Changeable(*list, form) || list->count() == 0) continue;
    QListWidgetItem* first = list->item(0);
    if (first->flags().testFlag(Qt::ItemIsUserCheckable)) {
      const bool ticked = first->checkState() == Qt::Checked;
      first->setCheckState(ticked ? Qt::Unchecked : Qt::Checked);
      return told(*list, first->text() + (ticked ? " ticked" : " not ticked"),
                  ticked ? "not ticked" : "ticked");
    }
    if (list->count() < 2) continue;
    const QString was = list->currentItem() ? list->currentItem()->text() : QString();
    // Goes round at the end: row 2 of 3 leads to row 0, and so does -1 when no row is current.
    list->setCurrentRow((list->currentRow() + 1) % list->count());
    return told(*list, was, list->currentItem()->text());
  }
  return {};
}

namespace {

// Whether the button's caption says it opens a dialog whose confirmation
// changes nothing by itself.
bool OpensADialog(QString caption) {
  caption = caption.remove(QChar('&')).trimmed();
  // These beginnings (add, delete, new, print) rule a button out even if its caption ends in dots,
  // so they are checked first. The space in "Нов " keeps longer words with the same beginning from
  // matching.
  for (const char* start : {"Добав", "Изтри", "Ново", "Нов ", "Отпечат", "Печат"})
    if (caption.startsWith(QString::fromUtf8(start))) return false;
  if (caption.endsWith("...") || caption.endsWith(QChar(0x2026))) return true;
  for (const char* opens : {"Редактирай", "Календар", "Избор"})
    if (caption == QString::fromUtf8(opens)) return true;
  return false;
}

// The entries have the form "form.control", by object names; a control not listed there is taken.
bool Taken(const QDialog& form, const QObject& control, const NotOpened& notOpened) {
  return !notOpened.contains(form.objectName().toStdString() + "." +
                             control.objectName().toStdString());
}

// The form's own commands: the items of its menus and of the popup menus
// of the form and its controls, but a submenu's title and the separators.
std::vector<QAction*> FormActions(QDialog& form) {
  std::vector<QAction*> actions;
  for (QAction* action : form.findChildren<QAction*>())
    if (!action->isSeparator() && !action->menu()) actions.push_back(action);
  return actions;
}

// A command the user takes in a form: a button, or an item of its menus.
using FormCommand = std::variant<QPushButton*, QAction*>;

// The form's buttons, then its own commands (FormActions).
std::vector<FormCommand> FormCommands(QDialog& form) {
  std::vector<FormCommand> commands;
  for (QPushButton* button : form.findChildren<QPushButton*>()) commands.emplace_back(button);
  for (QAction* action : FormActions(form)) commands.emplace_back(action);
  return commands;
}

// The two overloads let the generic visitor in OpenInner take a button and a menu item alike.
void Take(QPushButton& button) {
  button.click();
}
void Take(QAction& action) {
  action.trigger();
}

}  // namespace

// Takes the form's commands that open a dialog, then double-clicks the first data row of each
// grid. A dialog opened this way is run by the presenter and uses up the next script queued by
// AnswerForms. The form may close itself on the way, so its visibility is checked again before
// going on.
void OpenInner(QDialog& form, const NotOpened& notOpened) {
  for (const FormCommand& command : FormCommands(form)) {
    if (!form.isVisible()) return;
    std::visit(
        [&](auto* control) {
          if (!control->isVisible() || !control->isEnabled() || !OpensADialog(control->text()) ||
              !Taken(form, *control, notOpened))
            return;
          Take(*control);
          // Delivers what the command left in the event queue before the next command is looked
          // at.
          QCoreApplication::processEvents(QEventLoop::AllEvents);
        },
        command);
  }
  for (StringGrid* grid : form.findChildren<StringGrid*>()) {
    if (!form.isVisible()) return;
    // A grid without rows below its fixed ones has nothing to double-click.
    if (!grid->isVisible() || !grid->isEnabled() || grid->RowCount() <= grid->FixedRows() ||
        !Taken(form, *grid, notOpened))
      continue;
    grid->SetRow(grid->FixedRows());
    // The first column that is not fixed, or the last column when all are fixed: with one column
    // that is fixed, min(1, 0) picks column 0.
    const QRect cell =
        grid->CellRect(std::min(grid->FixedCols(), grid->ColCount() - 1), grid->Row());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!form.isVisible()) return;
    // The double click may have opened the cell's editor instead of a dialog; it is closed so that
    // it does not stay open over the steps that follow.
    if (grid->InplaceEditor()) grid->HideEditor();
  }
}

namespace {

// Queues one script for each of the next `depth` forms, whether they open one after another or one
// over the other. A script makes the other copy's change, then the user's, opens inner dialogs if
// asked, and at last gets the form closed. The button table, the list of shown forms, userChange
// and notOpened are held by reference or pointer and must live until the scripts have run.
void AnswerForms(ScriptedPresenter& presenter, std::function<void()> change,
                 const ConfirmButtons& confirm, std::vector<std::string>& shown,
                 std::string* userChange, bool typeOver, const NotOpened* notOpened, int depth,
                 std::optional<std::size_t> changeAt = std::nullopt) {
  // The scripts share one function object, so state that the change keeps in itself carries over
  // from form to form.
  auto shared = std::make_shared<std::function<void()>>(std::move(change));
  // How many forms are open one over the other.
  auto open = std::make_shared<int>(0);
  for (int n = 0; n < depth; ++n) {
    presenter.AnswerForm(
        [shared, open, &confirm, &shown, typeOver, userChange, notOpened, changeAt](QDialog& form) {
          // Counts down on every way out of the script, the early returns included.
          struct Over {
            int& count;
            explicit Over(int& c) : count(++c) {}
            ~Over() { --count; }
          } over(*open);
          // Entered before anything else can open a form, so the list is in opening order and an
          // outer form stands before its inner ones.
          shown.push_back(form.objectName().toStdString());
          (*shared)();
          if (typeOver) TypeOverAndBack(form);
          // An empty userChange means no control has been changed yet, so one change is made per
          // walk. Without changeAt the first form that offers a control gets it; with changeAt it
          // is the form at that place in the list, whose index is size - 1 here.
          if (userChange && userChange->empty() && (!changeAt || *changeAt == shown.size() - 1))
            *userChange = ChangeOneControl(form);
          // Inner dialogs are opened from the outermost form alone; a dialog opened over it does
          // not go on to open its own.
          if (notOpened && over.count == 1) OpenInner(form, *notOpened);
          if (!form.isVisible()) return;
          // Three steps, each taken if the form is still up: confirm, press the exit button, close
          // the window. A form that refuses the confirmation is thus left, and the trigger can
          // return.
          if (QPushButton* button = ConfirmButton(form, confirm)) button->click();
          QCoreApplication::processEvents(QEventLoop::AllEvents);
          if (!form.isVisible()) return;
          if (QPushButton* exit = ExitButton(form)) exit->click();
          QCoreApplication::processEvents(QEventLoop::AllEvents);
          if (form.isVisible()) form.close();
        });
  }
}

}  // namespace

void AnswerFormsUntouched(ScriptedPresenter& presenter, std::function<void()> change,
                          const ConfirmButtons& confirm, std::vector<std::string>& shown,
                          bool typeOver, int depth) {
  AnswerForms(presenter, std::move(change), confirm, shown, nullptr, typeOver, nullptr, depth);
}

// The user's change is made only while userChange is empty, so it must be passed in empty;
// afterwards it tells which control was changed and how.
void AnswerFormsChangingOne(ScriptedPresenter& presenter, std::function<void()> change,
                            const ConfirmButtons& confirm, std::vector<std::string>& shown,
                            std::string& userChange, bool typeOver, int depth) {
  AnswerForms(presenter, std::move(change), confirm, shown, &userChange, typeOver, nullptr, depth);
}

namespace {

// Triggers the item with its forms answered (the user's change into
// `userChange` when it is given), lets the program finish and ends the copy;
// the outside programs the item started.
std::string TriggerAnswered(const UntouchedWalk& walk, const std::function<void()>& trigger,
                            std::vector<std::string>& shown, std::string* userChange) {
  // The outside programs the item could start are stand-ins on PATH, and
  // none may be started.
  const OutsidePrograms outside;
  // With changeBefore the other copy's change is taken up before any form opens, and the scripts
  // get a change that does nothing. Otherwise the change comes while the forms are up, after they
  // have read their data.
  if (walk.changeBefore) {
    walk.change();
    walk.settle();
  }
  // Opening the inner dialogs uses up a script for each, hence the longer queue of 24 instead of
  // 8.
  AnswerForms(walk.presenter, walk.changeBefore ? std::function<void()>([] {}) : walk.change,
              walk.confirm, shown, userChange, walk.typeOver, walk.notOpened,
              walk.notOpened ? 24 : 8, walk.changeAt);
  trigger();
  walk.settle();
  // An item that showed no form ran no script, so the change is made now; the folder would
  // otherwise lack it.
  if (shown.empty() && !walk.changeBefore) walk.change();
  walk.settle();
  walk.end();
  const std::string started = outside.Started();
  return started.empty() ? started : "outside programs started:\n" + started;
}

// The forms the case showed and the user's change, kept with the test's
// result (its XML report) for a look at what the walk reaches.
void RecordShown(const std::vector<std::string>& shown, const std::string* userChange) {
  std::string forms;
  for (const std::string& name : shown) forms += (forms.empty() ? "" : " ") + name;
  testing::Test::RecordProperty("forms_shown", forms);
  if (userChange) testing::Test::RecordProperty("user_change", *userChange);
}

}  // namespace

// Joins action, place and form: place 2 of form "F" under action "A" gives "A_2_F".
std::string LaterFormName(const LaterForm& later) {
  return std::string(later.action) + "_" + std::to_string(later.at) + "_" + later.form;
}

// An entry that gives a text in notAfterChange is left out; null there means the form is reached
// after the change as well.
std::vector<LaterForm> LaterFormsAfterChange(std::span<const LaterForm> later) {
  std::vector<LaterForm> reached;
  std::ranges::copy_if(later, std::back_inserter(reached),
                       [](const LaterForm& c) { return c.notAfterChange == nullptr; });
  return reached;
}

std::vector<LaterForm> LaterFormsPart(std::span<const LaterForm> later, std::size_t part,
                                      std::size_t parts) {
  // Multiplying before dividing makes neighbouring parts meet without gap or overlap: 10 entries
  // in 3 parts give 0-3, 3-6 and 6-10. The part counts from 0 and must be below parts, which must
  // not be 0.
  const std::size_t from = later.size() * part / parts, to = later.size() * (part + 1) / parts;
  return {later.begin() + std::ptrdiff_t(from), later.begin() + std::ptrdiff_t(to)};
}

std::string UnlistedLaterForms(const char* action, const std::vector<std::string>& shown,
                               std::span<const LaterForm> listed) {
  std::string unlisted;
  // Starts at 1, as the form at 0 is the first one the item shows and is no later form. An entry
  // has to match in action, place and form name together.
  for (std::size_t at = 1; at < shown.size(); ++at)
    if (std::ranges::none_of(listed, [&](const LaterForm& later) {
          return std::string_view(later.action) == action && later.at == at &&
                 later.form == shown[at];
        }))
      unlisted += std::string(action) + " " + std::to_string(at) + " " + shown[at] + " unlisted\n";
  return unlisted;
}

// Two names stand for gestures on the grid, any other for an action of the window. The grid is
// held by reference and must outlive the trigger; its current row is read when the trigger runs,
// not when it is made.
std::function<void()> ItemTrigger(const QWidget& window, StringGrid& grid, const char* item) {
  const std::string name = item;
  if (name == "GridDoubleClick")
    return [&grid] {
      const QRect cell = grid.CellRect(grid.FixedCols(), grid.Row());
      QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    };
  if (name == "GridEnter")
    return [&grid] {
      grid.setFocus();
      QTest::keyClick(&grid, Qt::Key_Return);
    };
  // Looked up now but checked when the trigger runs, so a missing action fails the test that uses
  // it.
  QAction* action = window.findChild<QAction*>(QString::fromStdString(name));
  return [action, name] {
    ASSERT_NE(action, nullptr) << name;
    // A disabled action ignores trigger(), so it is enabled first.
    action->setEnabled(true);
    action->trigger();
  };
}

std::string WalkUntouched(const UntouchedWalk& walk, QAction* action, const fs::path& folder,
                          const FolderBytes& expected) {
  return WalkUntouched(
      walk,
      [action] {
        action->setEnabled(true);
        action->trigger();
      },
      folder, expected);
}

// An empty answer means the folder holds just the expected bytes, derived files aside, and no
// outside program was started. The expected image is compared after the trigger, so what the
// walk's change enters into that same map meanwhile counts.
std::string WalkUntouched(const UntouchedWalk& walk, const std::function<void()>& trigger,
                          const fs::path& folder, const FolderBytes& expected) {
  std::vector<std::string> shown;
  const std::string started = TriggerAnswered(walk, trigger, shown, nullptr);
  std::string differences = UntouchedDifferences(expected, folder, walk.derived, shown);
  RecordShown(shown, nullptr);
  if (walk.shown) *walk.shown = shown;
  // The units are added as detail to a difference already found; they do not decide whether there
  // is one.
  if (!differences.empty() && walk.units)
    for (const std::string& unit :
         DifferingUnits(expected, ReadFolderBytes(folder), walk.derived, *walk.units))
      differences += "\n" + unit;
  return differences + started;
}

// `before` is the folder without the other copy's change and `expected` the folder with it. What
// the folder differs in from `expected` is therefore the user's store, and what the two images
// differ in is the other copy's. An empty answer means that the two do not meet and that the
// user's store is at most one unit, besides those listed as following from it.
std::string WalkChangingOneUnit(const UntouchedWalk& walk, const std::function<void()>& trigger,
                                const fs::path& folder, const FolderBytes& before,
                                const FolderBytes& expected) {
  std::vector<std::string> shown;
  std::string userChange;
  const std::string started = TriggerAnswered(walk, trigger, shown, &userChange);
  const FolderUnits none;
  const FolderUnits& units = walk.units ? *walk.units : none;
  const std::vector<std::string> user =
      DifferingUnits(expected, ReadFolderBytes(folder), walk.derived, units);
  std::string differences;
  RecordShown(shown, &userChange);
  std::string stored;
  for (const std::string& unit : user) stored += (stored.empty() ? "" : "; ") + unit;
  testing::Test::RecordProperty("user_units", stored);
  std::string told;
  // Message texts are in code page 1251, while the test report takes UTF-8.
  for (const std::string& text : walk.presenter.MessageTexts())
    told += cp1251::ToUtf8(text) + " | ";
  testing::Test::RecordProperty("told", told);
  if (walk.shown) *walk.shown = shown;
  // A walk asked to change a given form but changing nothing would pass without testing anything,
  // so it is reported: either the form offered no control or the list of forms was too short.
  if (walk.changeAt && userChange.empty())
    differences += *walk.changeAt < shown.size()
                       ? shown[*walk.changeAt] + " showed nothing the user may change\n"
                       : "no form shown at " + std::to_string(*walk.changeAt) + "\n";
  // The other copy's units, for the user's units to be checked against:
  // none to check when his change went over what the forms showed.
  if (!walk.changeBefore && !user.empty()) {
    const std::vector<std::string> other = DifferingUnits(before, expected, walk.derived, units);
    // A unit in both lists is a place where the other copy's value is no longer in the folder,
    // which means that the user's store went over it.
    for (const std::string& unit : user)
      if (std::ranges::find(other, unit) != other.end())
        differences += unit + ": the other copy's change not kept\n";
  }
  // Units that begin with a listed text are consequences of the change and are not counted.
  const auto follows = [&walk](const std::string& unit) {
    return walk.follows && std::ranges::any_of(*walk.follows, [&unit](const auto& follow) {
             return unit.starts_with(follow.first);
           });
  };
  // With one following unit out of two, one is counted and nothing is reported. With one out of
  // three, two are counted and all three are listed, so that the report shows the whole store.
  if (std::ranges::count_if(user, std::not_fn(follows)) > 1)
    for (const std::string& unit : user) differences += unit + "\n";
  if (differences.empty()) return started;
  std::string forms;
  for (const std::string& name : shown) forms += " " + name;
  return differences + "(the user's change: " + (userChange.empty() ? "none" : userChange) +
         "; forms shown:" + forms + ")" + started;
}

// The walk is taken by value because its list of shown forms, its changeAt and its inner dialogs
// are set here for this one case.
std::string WalkChangingOneUnitOf(UntouchedWalk walk, const std::function<void()>& trigger,
                                  const fs::path& folder, const FolderBytes& expected,
                                  const LaterForm* later) {
  // A copy, not a reference: `expected` may be updated by the other copy's change during the walk,
  // and the two images must then differ by that change.
  const FolderBytes before = expected;
  std::vector<std::string> shown;
  walk.shown = &shown;
  // With a later form, the user's change waits for the form at that place. Without one, inner
  // dialogs are not opened and the first form that offers a control gets the change.
  if (later)
    walk.changeAt = later->at;
  else
    walk.notOpened = nullptr;
  std::string differences = WalkChangingOneUnit(walk, trigger, folder, before, expected);
  // The place alone is not enough: another form turning up there would mean the change was made in
  // the wrong one.
  if (later && (shown.size() <= later->at || shown[later->at] != later->form))
    differences += std::string("\n") + later->form + " not shown at " + std::to_string(later->at);
  return differences;
}

// Null when the action has no entry, which WalkChangingOneUnit reads as no following units. The
// pointer goes into the table, so the table must outlive its use.
const FollowingUnits* FollowsOf(const FollowingUnitsOfItems& table, const char* action) {
  const auto it = table.find(action);
  return it == table.end() ? nullptr : &it->second;
}
