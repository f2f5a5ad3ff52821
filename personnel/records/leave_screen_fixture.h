// The leave data folder of absence_form_fixture.h for the leave balance
// screens and the leave reports: a month of the system settings, the staff
// index with an open filter and the two leave files loaded; the settings are
// put back afterwards.
#pragma once

#include <QLineEdit>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "personnel/leave/leave_files.h"
#include "personnel/records/absence_form_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/errors_log.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"

// Puts the text into the cell of the grid through its editor, in one edit
// (as pasted over the old text).
inline void TypeIntoGridCell(StringGrid* grid, int col, int row, const char* text1251) {
  grid->setFocus();
  grid->SetRow(row);
  grid->SetCol(col);
  ASSERT_EQ(grid->Col(), col);
  ASSERT_EQ(grid->Row(), row);
  grid->ShowEditor();
  ASSERT_NE(grid->InplaceEditor(), nullptr);
  QLineEdit* editor = grid->InplaceEditor();
  editor->setText(FromCp1251(text1251));
  emit editor->textEdited(editor->text());
  grid->HideEditor();
}

class LeaveScreenTest : public AbsenceFormTest {
 protected:
  LeaveScreenTest() : saved_(GetSystemSettings()) {}
  ~LeaveScreenTest() override {
    // The fixture's tables load without repairs.
    EXPECT_FALSE(TakeTableErrorsLogged());
    FreeStaffIndex();
    SetSystemSettings(saved_);
  }

  // The month of the system settings, kept also through Open.
  void SetMonth(int month, int year) {
    month_ = month;
    year_ = year;
    SystemSettings settings = GetSystemSettings();
    settings.SetCurrentMonth(month);
    settings.SetCurrentYear(year);
    SetSystemSettings(settings);
  }
  void Open() {
    Start();
    if (month_ != 0) SetMonth(month_, year_);
    BuildStaffIndex();
    SetStaffFilter({});
    LoadStaffDueDays();
    LoadOldYearsRests();
  }

  // Presses Save on a form whose data folder cannot be written; whether it
  // saved.  The messages shown before are cleared.
  template <class Form>
  bool SaveOnReadOnlyFolder(Form& form) {
    presenter.Clear();
    SetReadOnlyFolder(dir.path(), EACCES);
    const bool saved = form.BtnSaveClick();
    SetReadOnlyFolder({});
    return saved;
  }
  // The message of a StaffDueDays.bin that could not be written so.
  static std::string DueDaysNotWritten() {
    return std::string("Грешка при запис във файла\r\n"_cp) +
           PathToCp1251(GetStaffDueDaysPath()) + "\r\n(" + FileErrorText(EACCES) + ")|";
  }

  // The items of a StructuredArray file, after its header.
  std::vector<std::uint8_t> FileItems(const char* name) const {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / name);
    if (bytes.size() < StructuredArray::kFileHeaderSize) return {};
    return {bytes.begin() + StructuredArray::kFileHeaderSize, bytes.end()};
  }
  static std::vector<std::uint8_t> DueDaysBytes(std::initializer_list<StaffDueDaysEntry> entries) {
    std::vector<std::uint8_t> bytes;
    for (const StaffDueDaysEntry& e : entries) {
      std::array<std::uint8_t, kStaffDueDaysEntrySize> item{};
      StoreStaffDueDaysEntry(e, item);
      bytes.insert(bytes.end(), item.begin(), item.end());
    }
    return bytes;
  }
  static std::vector<std::uint8_t> RestBytes(std::initializer_list<OldYearsRest> items) {
    std::vector<std::uint8_t> bytes;
    for (const OldYearsRest& r : items) {
      std::array<std::uint8_t, kOldYearsRestSize> item{};
      StoreOldYearsRest(r, item);
      bytes.insert(bytes.end(), item.begin(), item.end());
    }
    return bytes;
  }

  static void TypeIntoCell(StringGrid* grid, int col, int row, const char* text1251) {
    TypeIntoGridCell(grid, col, row, text1251);
  }

 private:
  SystemSettings saved_;
  int month_ = 0, year_ = 0;
};
