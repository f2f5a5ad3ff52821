// The XML file of benefit documents for the social-security institute
// (TFNssiFile, " XML файл за НОИ"): the documents of one employer and one
// appendix that wait for the file are listed, written into a file of today's
// dated name in NssiDocuments, copied to the name the user chose, and then
// no longer wait; a covering letter is made on request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "personnel/agencies/benefit_document.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class StringGrid;

namespace personnel {

class TFNssiFile : public FormBase {
 public:
  // Lists the documents of the employer (the first one when 0 or absent)
  // and removes the program's old files from NssiDocuments.
  TFNssiFile(QWidget* owner, std::uint32_t employer);

  void CmbEmployerChange();
  void CmbDocumentChange();
  void BtnFileClick();
  // Writes the file and the copy; only when both are complete do the
  // documents lose their mark.  A failure is said and the form stays open.
  void BtnOkClick();

  const std::vector<BenefitDocument>& Documents() const { return documents_; }
  const std::filesystem::path& DefaultPath() const { return defaultPath_; }

 private:
  void EmployerChanged();
  void ShowDefaultPath();
  void FillNssiFileGrid();
  void ShowFileError(const std::filesystem::path& path);

  QComboBox* CmbEmployer;
  QComboBox* CmbDocument;
  QComboBox* CmbRepresentative;
  QCheckBox* ChkLetter;
  QComboBox* CmbCarrier;
  QLineEdit* EditFile;
  StringGrid* Grid;

  std::uint32_t employer_ = 0;
  std::uint16_t appendix_ = kAppendix9;
  std::vector<BenefitDocument> documents_;
  std::filesystem::path defaultPath_;
};

// Opens the document tables, shows the form and closes them.
void ShowNssiFile(QWidget* owner, std::uint32_t employer);

}  // namespace personnel
