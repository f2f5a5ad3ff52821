// The two files of the sickness documents up to 2015 for the
// social-security institute (TFSicknessFiles, " Създаване на файлове за
// НАП"): one employer's documents of one month into file 1, the summary into
// file 2, then the covering letter.
#pragma once

#include <cstdint>
#include <filesystem>

#include "personnel/agencies/noi_documents.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace personnel {

// The default names of the two files: in the user's home folder.
std::filesystem::path DefaultNoiFile(std::string_view name);

class TFSicknessFiles : public FormBase {
 public:
  explicit TFSicknessFiles(QWidget* owner);

  void RadioClick();
  void BtnFile1Click();
  void BtnFile2Click();
  // Checks the choices, counts the documents, writes both files and makes
  // the letter; a failure is said and the form stays open.
  void BtnOkClick();

  const NoiFileRun& Run() const { return run_; }

 private:
  // The counting pass; false when the command stops.
  bool CountDocuments(std::uint32_t employer);
  void BrowseFile(QLineEdit* edit);

  QRadioButton* RadioPayed;
  QRadioButton* RadioNotPayed;
  QLabel* LblPayDate;
  QComboBox* CmbPayFor;
  QLineEdit* EditPayDate;
  QLineEdit* EditCurrentDate;
  QComboBox* CmbEmployer;
  QComboBox* CmbRepresentative;
  QComboBox* CmbCarrier;
  QLineEdit* EditFile1;
  QLineEdit* EditFile2;

  NoiFileRun run_;
};

void ShowSicknessFiles(QWidget* owner);

}  // namespace personnel
