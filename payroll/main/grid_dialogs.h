// The three dialogs of the main window that work on the grid on show:
// TFSelSort sorts it by a column chosen from a list, TFVisibleCols chooses
// which staff columns it shows (column set 6), and TFChoice narrows the
// listed employees to those whose chosen field lies in a range or has one of
// a set of values.  All three read the grid's column map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"
#include "shared/ui/choice_dialog.h"
#include "shared/ui/form.h"

class QListWidget;
class QRadioButton;
class TFMain;
class TableFormsManager;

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

  TFMain& main_;
  TableId tableId_ = kNoTable;
  std::unique_ptr<TableFormsManager> forms_;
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
