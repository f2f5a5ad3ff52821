// The frame of the forms that change one field of many employees: the
// employer and division filter on top ("Работодател", "Отдел"), the grid of
// the employees they leave on the left (row number, "Номер", "Име", then the
// form's own columns) and, beside it, the choice of the field and the form's
// value controls.
#pragma once

#include <QComboBox>
#include <QVBoxLayout>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/field_tag.h"
#include "shared/ui/form.h"
#include "shared/ui/string_grid.h"

namespace personnel {

class StaffListForm : public FormBase {
  Q_OBJECT

 public:
  // The divisions of the chosen employer, then as CmbDivisionChange.
  void CmbEmployerChange();
  // The grid for the chosen employer and division, then LoadField.
  void CmbDivisionChange();

  StringGrid* Grid() const { return StringGrid_; }

 protected:
  // The grid has the given number of columns; the field list's label.
  StaffListForm(QWidget* owner, std::string_view name, std::string_view caption1251,
                std::int32_t employer, int columns, std::string_view fieldLabel1251);

  // Adds every column of the staff table that the predicate takes to
  // CmbField, the caption as text and the tag as number; the first chosen.
  template <class Offered, class After>
  void FillFieldList(Offered offered, After after) {
    CmbField->clear();
    for (const auto& [tag, caption] : StaffColumns()) {
      if (offered(tag)) AddItem(CmbField, caption, tag.Number());
      after(tag);
    }
    CmbField->setCurrentIndex(CmbField->count() > 0 ? 0 : -1);
  }
  // The tag of the chosen field; none when no field is chosen.
  FieldTag ChosenField() const;

  // Takes the chosen field into the grid and the value controls.
  virtual void LoadField() = 0;
  // Once, when the form is first shown, after the grid was filled.
  virtual void FirstShow() {}
  void showEvent(QShowEvent* event) override;

  QComboBox* CmbEmployer = nullptr;
  QComboBox* CmbDivision = nullptr;
  QComboBox* CmbField = nullptr;
  StringGrid* StringGrid_ = nullptr;
  // The value controls go below the field list; the buttons below all.
  QVBoxLayout* side_ = nullptr;
  QVBoxLayout* layout_ = nullptr;

 private:
  struct StaffColumn {
    FieldTag tag;
    std::string caption;
  };
  static std::vector<StaffColumn> StaffColumns();

  bool shown_ = false;
};

}  // namespace personnel
