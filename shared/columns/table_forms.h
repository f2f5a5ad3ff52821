// The column sets of the staff grid: an ordered list of columns, each naming
// a table and a field with its caption and a hidden flag, kept as a record
// file "Frm%05d.dat" of its own in the program folder, one record a column
// in display order with consecutive RecordIds.
//
// The set number also decides which columns are visible by default:
//   1-4  every column;
//   5    the employee number, the three names and the user fields (tags
//        20000 and above);
//   6    only the twelve payroll columns, which are also the only ones built.
// Columns of other tables than the staff table are visible in every set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "shared/records/codec.h"
#include "shared/records/shown_values.h"
#include "shared/records/table_ids.h"

class TableDataContainer;

// One column of a set.  Stored in the record fields 1 (table id, 4 bytes),
// 2 (tag, 2 bytes), 3 (caption), 4 (short caption), 5 (flags, 4 bytes) and
// 6 (number, 4 bytes); zero numbers and empty texts are absent.
struct FormColumn {
  static constexpr std::uint32_t kHidden = 1;  // flags bit 0

  TableId tableId = kNoTable;
  FieldTag tag;
  std::string caption;       // at most 255 bytes (1251)
  std::string shortCaption;  // at most 31 bytes
  std::uint32_t flags = 0;
  std::uint32_t number = 0;  // 0 in the columns the system creates

  bool hidden() const { return (flags & kHidden) != 0; }
  bool operator==(const FormColumn&) const = default;
};

class TableFormsManager {
 public:
  TableFormsManager();
  virtual ~TableFormsManager();
  TableFormsManager(const TableFormsManager&) = delete;
  TableFormsManager& operator=(const TableFormsManager&) = delete;

  // The folder of the set files (the program folder unless set otherwise)
  // joined with "Frm%05d.dat"; an existing file is found whatever the case
  // of its name.
  std::filesystem::path GetFormFileName(int formNumber);
  // Set 0: false.  Otherwise the set becomes the open one, read from its
  // file; true when the file was loaded.  When it was not, the open set is
  // empty and its file is where SaveForm writes it.
  [[nodiscard]] bool OpenForm(int formNumber);
  // Appends a column for every column of the registered table (for the
  // contract and additional-agreement tables first the employee number and
  // the three names of the staff table); nothing is saved.
  void AddTableColumns(TableId tableId);
  // For the staff table: mends the captions of the two service columns and
  // inserts the teaching-experience column after the total service, saving
  // the set.
  void UpgradeStaffColumns(TableId tableId);
  // Writes the open set whole to its file; false when no set is open or the
  // write failed.
  [[nodiscard]] bool SaveForm();
  void CloseForm();
  int FormNumber() const { return formNumber_; }

  // Column n of the open set; false out of range.
  [[nodiscard]] bool GetColumn(int n, FormColumn& out) const;
  // Rewrites column n in memory; its record keeps its id and key.
  [[nodiscard]] bool SetColumn(int n, const FormColumn& column);
  // Shows or hides column n (bit 0 of its flags) in memory; false out of
  // range.
  [[nodiscard]] bool ShowColumn(int n, bool shown);
  // Appends the column as a new record of the open set, or takes column n
  // out of it; in memory only.
  [[nodiscard]] bool AddColumn(const FormColumn& column);
  [[nodiscard]] bool RemoveColumn(int n);

  static void ReadFormColumn(FormColumn& out, ConstRecordSpan record);
  // Sets fields 1-6 of the record; returns its new used length.
  static std::size_t WriteFormColumn(const FormColumn& column, RecordSpan record);
  static bool IsColumnHiddenByDefault(int formNumber, TableId tableId, FieldTag tag);

 private:
  [[nodiscard]] bool AppendColumn(const FormColumn& column);
  int FindColumn(TableId tableId, FieldTag tag) const;

  int formNumber_ = 0;
  std::filesystem::path folder_;
  std::unique_ptr<TableDataContainer> form_;
};

// A column of a set by its table and field, as a dialog that ticks the
// columns keeps them.
using FormColumnKey = std::pair<int, int>;

// The ticks a dialog's user changed from what it showed (`shown`), by
// column, put over the set open in `forms` as its file holds it now: a
// column another copy hid or showed meanwhile, or added, stays as the set
// has it.  In memory; the caller saves the set.
void ShowChangedColumns(TableFormsManager& forms, const std::map<FormColumnKey, bool>& ticks,
                        const ShownValues<FormColumnKey, bool>& shown);
// Whether any tick differs from what the dialog showed: ticks left as shown
// are no change, and the set's file is then neither written nor made.
bool AnyColumnTickChanged(const std::map<FormColumnKey, bool>& ticks,
                          const ShownValues<FormColumnKey, bool>& shown);
