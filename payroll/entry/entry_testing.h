// For the tests of the entry dialogs: an OK button pressed, a picture of a
// dialog kept for a person to look at, and a record with little room left.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/records/codec.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"

// Presses the button; true when the dialog closed with OK.
inline bool PressOk(QDialog& form, const char* button) {
  form.setResult(0);
  ClickControl(&form, button);
  return form.result() == QDialog::Accepted;
}

// Keeps a picture of the dialog under <build>/screenshots.
inline bool SaveFormScreenshot(QWidget& form, const char* name) {
  const std::filesystem::path png =
      std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / name;
  std::filesystem::create_directories(png.parent_path());
  form.adjustSize();
  return form.grab().save(QString::fromStdString(png.string()), "PNG");
}

// Fills the record with other fields until only freeBytes stay free.
inline void FillRecordUpTo(RecordSpan record, std::size_t freeBytes) {
  FieldTag tag{1000};
  for (;;) {
    const std::size_t used = MeasureRecord(record);  // with the end byte
    if (used + freeBytes + 4 > record.size()) return;
    const std::size_t room = record.size() - used - freeBytes - 3;
    SetFieldText(record, tag, std::string(std::min<std::size_t>(room, 255), 'x'), record.size());
    ++tag;
  }
}

// Types the text into a cell of the grid as a user does: the cell made
// current, its editor opened, the old text deleted, the new one typed key by
// key (while the editor stays open) and Enter pressed.  Only ASCII texts.
inline void TypeInCell(StringGrid& grid, int col, int row, std::string_view text) {
  grid.SetCol(col);
  grid.SetRow(row);
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_F2);
  QLineEdit* editor = grid.InplaceEditor();
  if (!editor) return;
  editor->selectAll();
  if (!editor->text().isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
  for (const char c : text) {
    if (!grid.InplaceEditor()) return;
    QTest::keyClick(grid.InplaceEditor(), c);
  }
  if (grid.InplaceEditor()) QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
}
