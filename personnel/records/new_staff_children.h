// TFEditChild, the dialog of one child of an employee, and the rows of the
// card's grid of children.
#pragma once

#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class StringGrid;
struct ChildRecord;

namespace personnel {

class TFEditChild : public FormBase {
  Q_OBJECT

 public:
  // Works on a copy; the child changes only when the dialog closes with OK.
  TFEditChild(QWidget* owner, ChildRecord& child);

  // Birth date, certificate and parents only for a child without an ЕГН.
  void CmbEgnTypeChange();
  // A valid ЕГН shows its birth date.
  void EditEgnExit();
  void BtnOkClick();

  QComboBox* CmbRelation = nullptr;
  QComboBox* CmbChildNumber = nullptr;
  QCheckBox* ChkTwin = nullptr;
  QComboBox* CmbEgnType = nullptr;

 private:
  ChildRecord& child_;
};

// Whether the card wrote the lines of its children since the last commit.
bool& ChildLinesWritten();

// Shows the dialog on the child, owned by the card; true after OK.
bool EditChild(QWidget* card, ChildRecord& child);
// Columns 0 to 6 of the row: number, the three names, the personal number,
// "Да" for a twin, what the employee is to the child.
void FillChildRow(StringGrid& grid, int row, const ChildRecord& child);

}  // namespace personnel
