// The filter dialog " Подбор" of both main windows: it narrows the rows of
// the main grid to the records whose chosen field lies in a range (`EFrom`,
// `ETo`) or has one of the values ticked in `CLBData`.  The rows now in the
// grid are the ones filtered, so a second filter works on the result of the
// first; the full list comes back when the tree node is chosen again.  Each
// program's TFChoice derives from this base and gives its grid's fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"
#include "shared/ui/form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class StringGrid;

// Staff fields that the payroll program's sort list and both programs' filter
// lists leave out.
bool IsFieldLeftOutOfLists(TableId tableId, FieldTag tag);

// The caption without a trailing " (лв.)" when it is longer than 6
// characters (compared without regard to case).
std::string CaptionWithoutCurrency(std::string caption);

class TFChoiceBase : public FormBase {
 public:
  // How the two programs' dialogs differ.
  struct Look {
    bool labelled = true;      // the labels "Колона" and "Условия за подбор"
    bool coloured = true;      // a disabled edit or list in the button-face colour
    int maxLength = 63;        // of EFrom and ETo; 0 for none
  };
  // A field of the grid: the table and tag of a data column.
  struct Field {
    TableId tableId = kNoTable;
    FieldTag tag;
  };

  void LBFieldsClick();
  void BtnOkClick();

  // Narrows the rows of the grid to the records whose field passes; false,
  // with the message shown, when a bound is not valid for the field's type.
  bool Filter(const Field& field, const std::vector<std::uint32_t>& ticked);

 protected:
  TFChoiceBase(QWidget* owner, StringGrid& grid, const Look& look);

  // The field of the chosen item of LBFields; no table for none.
  virtual Field ChosenField() const = 0;
  // The text of data column `column` for the record.
  virtual std::string CellText(std::uint32_t id, int column) const = 0;
  // Shows the chosen tree node again, which brings back its full list.
  virtual void ShowNodeAgain() = 0;

  QListWidget* LBFields;
  QListWidget* CLBData;
  QLineEdit* EFrom;
  QLineEdit* ETo;
  QLabel* LblFrom;
  QLabel* LblTo;

 private:
  void EnableRange(bool enabled);

  StringGrid& grid_;
  Look look_;
};
