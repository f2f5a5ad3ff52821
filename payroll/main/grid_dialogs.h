// The three dialogs of the main window that work on the grid on show:
// TFSelSort sorts it by a column chosen from a list, TFVisibleCols chooses
// which staff columns it shows (column set 6), and TFChoice narrows the
// listed employees to those whose chosen field lies in a range or has one of
// a set of values.  All three read the grid's column map.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/columns/table_forms.h"
#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"
#include "shared/ui/choice_dialog.h"
#include "shared/ui/form.h"

class QListWidget;
class QRadioButton;
class TFMain;

// The field list of the sort and filter dialogs: one item per data column of
// the grid whose column the table knows, its caption, the field tag as the
// item's number; the first item chosen.
void FillFieldList(QListWidget* list, const TFMain& main);

class TFSelSort : public FormBase {
 public:
  explicit TFSelSort(TFMain& main);

  // Fills the field list for the table on show.
  void Fill(TableId tableId);
  void BtnOkClick();
  void LBFieldsDblClick();

 private:
  void SortByChosenField();

  TFMain& main_;
  QListWidget* LBFields;
  QRadioButton* RBAscending;
  QRadioButton* RBDescending;
};

class TFVisibleCols : public FormBase {
 public:
  explicit TFVisibleCols(TFMain& main);
  ~TFVisibleCols() override;

  void FormCreate();
  void ImageCheckClick();
  void ImageUncheckClick();
  void BtnOkClick();

 private:
  // Opens column set 6, built from the staff columns when it cannot be read.
  void OpenStaffColumnSet();

  using ColumnKey = FormColumnKey;

  TFMain& main_;
  TableId tableId_ = kNoTable;
  std::unique_ptr<TableFormsManager> forms_;
  // The tick of each column as the dialog showed it, and the column of each
  // item: OK stores only the ticks the user changed, by column, over the
  // set as its file holds it then.
  ShownValues<ColumnKey, bool> shown_;
  std::map<int, ColumnKey> itemColumns_;  // by the item's place in the set as read
  QListWidget* CheckList;
};

class TFChoice : public TFChoiceBase {
 public:
  explicit TFChoice(TFMain& main);

  void FormShow();

 protected:
  Field ChosenField() const override;
  std::string CellText(std::uint32_t id, int column) const override;
  void ShowNodeAgain() override;

 private:
  TFMain& main_;
  TableId tableId_ = kNoTable;
};
