// Three dialogs of the personnel program on its main grid: TFSelSort sorts the
// grid by a column chosen from a list, TFVisibleCols chooses which columns of
// the current column set the staff views show, and TFChoice narrows the rows
// to the records whose chosen field lies in a range or has one of a set of
// values.  The payroll program has dialogs of the same names; these are the
// personnel program's own.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "shared/records/shown_values.h"
#include "shared/records/table_ids.h"
#include "shared/ui/choice_dialog.h"
#include "shared/ui/form.h"

class QListWidget;
class QRadioButton;
class TableFormsManager;

namespace personnel {

class TFMain;

class TFSelSort : public FormBase {
  Q_OBJECT

 public:
  explicit TFSelSort(TFMain& main);

  // Lists the grid's data columns that have a column descriptor; each item
  // carries its grid column.
  void FillFields(TableId tableId);
  void BtnOkClick();

  QListWidget* LBFields = nullptr;
  QRadioButton* RBAscending = nullptr;
  QRadioButton* RBDescending = nullptr;

 private:
  TFMain& main_;
};

class TFVisibleCols : public FormBase {
  Q_OBJECT

 public:
  // Fills its list for the main form's table.
  explicit TFVisibleCols(TFMain& main);
  ~TFVisibleCols() override;

  void FillColumns(TableId tableId);
  void BtnOkClick();

  QListWidget* CheckList = nullptr;

 private:
  // Opens the set of the current form type, built from its table's columns
  // when it cannot be read.
  void OpenColumnSet();

  // A column of the set: its table and field.
  using ColumnKey = std::pair<int, int>;

  TFMain& main_;
  TableId tableId_ = kNoTable;
  std::unique_ptr<TableFormsManager> forms_;
  // The tick of each column as the dialog showed it, and the column of each
  // item: OK stores only the ticks the user changed, by column, over the
  // set as its file holds it then.
  ShownValues<ColumnKey, bool> shown_;
  std::map<int, ColumnKey> itemColumns_;  // by the item's place in the set as read
};

// The filter dialog: opening lists the fields only, and a field chosen in the
// list enables the range or the value list; the edits take any length.
class TFChoice : public TFChoiceBase {
 public:
  explicit TFChoice(TFMain& main);

  // Lists the grid's data columns that have a column descriptor, but for the
  // staff fields no filter lists; each item carries its grid column.
  void FillFields();

 protected:
  Field ChosenField() const override;
  std::string CellText(std::uint32_t id, int column) const override;
  void ShowNodeAgain() override;

 private:
  TFMain& main_;
};

// "Сортиране...", "Видими колони..." and "Подбор..." of the main window.
void ShowSelSort(TFMain& main);
void ShowVisibleCols(TFMain& main);
void ShowChoice(TFMain& main);

}  // namespace personnel
