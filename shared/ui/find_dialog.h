// The find dialog: searches one column of a grid for a text, forwards or
// backwards from the current row.  It is created once, shown beside the
// grid without modality and hidden by "Изход"; it searches whichever grid it
// was last given.
#pragma once

#include <QPointer>

#include "shared/ui/form.h"
#include "shared/ui/string_grid.h"

class QComboBox;
class QLineEdit;

// Search methods, the items of CmbMethod.
inline constexpr int kMatchWholeCell = 0;
inline constexpr int kMatchWords = 1;
inline constexpr int kMatchCharacters = 2;

class TFFind : public FormBase {
 public:
  explicit TFFind(QWidget* owner);

  // Attaches the dialog to a grid (none: detaches it) and lists the grid's
  // shown columns from column 1 on, each item carrying its column number.
  void SetGrid(StringGrid* grid);
  StringGrid* Grid() const { return grid_; }

  void BtnNextClick();
  void BtnPreviousClick();
  void BtnExitClick();

 private:
  // The column chosen; -1 without a grid or a choice.
  int ChosenColumn() const;
  bool Matches(int column, int row) const;

  QPointer<StringGrid> grid_;
  QLineEdit* EditText;
  QComboBox* CmbColumn;
  QComboBox* CmbMethod;
};

// "Търсеният запис не е намерен." in the application's message box.
void ShowNotFound();
