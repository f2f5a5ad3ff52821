// Group entry of one payment item for many employees: the item chooser
// TFSelectField of one group of items (accruals, deductions, advances, the
// employee's or the employer's contribution percentages) and the grid
// TFEditByList in which the item's value is typed or filled in for every
// listed employee and written to their records on OK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/records/field_tag.h"
#include "shared/records/shown_values.h"
#include "shared/records/table_ids.h"
#include "shared/ui/form.h"
#include "shared/values/value_types.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class StringGrid;

// The groups of items the chooser offers.
inline constexpr int kGroupAccruals = 1;
inline constexpr int kGroupDeductions = 2;
inline constexpr int kGroupAdvances = 3;
inline constexpr int kGroupEmployeePercents = 4;
inline constexpr int kGroupEmployerPercents = 5;

struct GroupEntryItem {
  std::string text;    // 1251: the short name
  std::uint32_t code;  // the payment code (the field for the advances)
};

// The items of the group in code order: the visible catalogue entries that
// pass the group's filter, or the two advances.
std::vector<GroupEntryItem> GroupEntryItems(int group);

// Where the value of an item lives: the table, the field and its value type.
struct GroupEntryTarget {
  TableId tableId = kNoTable;
  FieldTag tag;
  ValueType type = ValueType::CURRENCY;
};
// Nothing for an item that is not in the catalogue or hidden (not for the
// advances, which are fixed fields).
std::optional<GroupEntryTarget> GroupEntryTargetOf(int group, std::uint32_t code);

// The employees of the grid: those of the main window's staff grid in its
// order while it shows the staff table, else those that pass the staff
// filter in staff order.
std::vector<std::uint32_t> GroupEntryEmployees();

class TFEditByList : public FormBase {
  Q_OBJECT

 public:
  explicit TFEditByList(QWidget* owner);

  // Usable once the table and the field are set.
  void SetTarget(const GroupEntryTarget& target);
  // One row per employee with his current value; one empty row for none.
  void FillRows(const std::vector<std::uint32_t>& employees);

  void BtnApplyClick();
  void BtnOkClick();
  void StringGridSetEditText(int col, int row, const std::string& text);
  void StringGridSelectCell(int col, int row, bool& canSelect);

  StringGrid* Grid() const { return StringGrid_; }

 private:
  void MarkRow(int row);
  std::uint32_t RowEmployee(int row) const;
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  // Stores the row the user changed; false when its write failed.  A row
  // whose employee another program removed meanwhile is not stored and
  // goes into `gone`.
  bool WriteRow(int row, std::vector<int>& gone);

  GroupEntryTarget target_;
  // The month whose data the form shows.
  int month_ = 0, year_ = 0;
  // The text each data row showed of the stored value when the rows were
  // filled (or stored since): OK stores only the rows the user changed from
  // it, each over the record as the file holds it then.
  ShownValues<int, std::string> shown_;
  StringGrid* StringGrid_;
  QLineEdit* EditData;
  QPushButton* BtnApply;
  QPushButton* BtnOk;
};

class TFSelectField : public FormBase {
  Q_OBJECT

 public:
  TFSelectField(QWidget* owner, std::string_view caption, int group);

  void FormCreate();
  // Opens the grid of the selected item; the chooser stays open.
  void BtnSelectClick();

 private:
  int group_;
  QListWidget* LBFields;
};

// The commands of "Въвеждане на данни по пера": the chooser of the group
// with the main window as owner, shown modally.
void EditItemByList(int group, std::string_view caption);
