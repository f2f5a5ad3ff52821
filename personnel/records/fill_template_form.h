// TFFillTemplate: the dialog " Попълване и отпечатване на документи" of the
// main window's "Попълване и отпечатване...": a document (contract,
// agreement, leave order, order on leaving) and an employee of the main
// window's grid; "Попълване" fills the document and opens it, and the dialog
// stays open for the next one.
#pragma once

#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QListWidget;

namespace personnel {

class TFFillTemplate : public FormBase {
  Q_OBJECT

 public:
  explicit TFFillTemplate(QWidget* owner);

  void CBTemplateChange();
  void CBSelectionChange();
  void BtnFillInClick();

 private:
  void FillTemplateList();
  void FillStaffList();

  QComboBox* CBTemplate;
  QLabel* LSelection;
  QComboBox* CBSelection;
  QListWidget* LBStaff;
};

// Runs the dialog with the absence worker paused.
void ShowFillTemplate(QWidget* owner);

}  // namespace personnel
