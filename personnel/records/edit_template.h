// TFEditTemplate: the dialog in which the personnel program edits a record
// of the document templates (SmallDoc.dat) and prepares the template's file
// in Blanks: a new template starts as a copy of a chosen sample or of
// "Main.rtf", a user template whose file name changes has its file moved.
// It works on the caller's record buffer; the caller stores the record after
// OK.
#pragma once

#include <cstddef>
#include <string>

#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace personnel {

class TFEditTemplate : public FormBase {
  Q_OBJECT

 public:
  // existing: an existing record is edited (clear for a new one); limit:
  // the buffer's size limit, passed to every field write.
  TFEditTemplate(QWidget* owner, bool existing, std::size_t limit, RecordSpan record);

  void CBFromClick();
  void BtnOpenClick();
  void BtnSaveClick();

 private:
  void FormCreate();
  // The new path's file from the sample, the previous file or "Main.rtf";
  // false when a copy failed (said with "Грешка").
  [[nodiscard]] bool PrepareFile(const std::string& fileName);
  // Whether another template record or a file of Blanks other than the
  // record's own already has that name.
  [[nodiscard]] bool NameTaken(const std::string& fileName) const;

  bool existing_;
  std::size_t limit_;
  RecordSpan record_;
  std::string previousFile_;
  bool previousExisted_ = false;  // its file was there when the dialog opened
  QLineEdit* ECode;
  QLineEdit* EName;
  QLineEdit* EFile;
  QPushButton* BtnOpen;
  QCheckBox* CBFrom;
  QListWidget* LBTemplates;
};

// The launcher of the main window's New and Edit on the templates.
bool ShowEditTemplate(QWidget* owner, RecordSpan record, bool existing);
void InstallEditTemplate();

}  // namespace personnel
