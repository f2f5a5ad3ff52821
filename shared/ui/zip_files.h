// The archiving dialog TFZipFiles and the restore of archived data.
//
// The dialog packs the data of the current year (Data.zip, Blanks.zip and
// the year's A<year>.zip) and of chosen past years into the scratch folder
// TempZipFiles of the program folder, and copies them into a folder, or
// spreads them over numbered disks in the folder that stands in for the
// floppy drive (FloppyDriveFolder).  Every addition and every copy is
// checked; the files that failed are named.
//
// The restore asks for a folder, copies the backup archives it holds into
// the scratch folder and restores them all or nothing (RestoreArchives).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFZipFiles : public FormBase {
  Q_OBJECT

 public:
  explicit TFZipFiles(QWidget* owner);
  ~TFZipFiles() override;

  void CheckArchivesClick();
  void BtnBrowseClick();
  void BtnOkClick();
  void done(int result) override;

  // The years of the list and whether each is checked.
  std::vector<std::pair<int, bool>> Years() const;

 private:
  // Packs the archives into the scratch folder; the files that failed.
  std::vector<std::string> PackArchives(int currentYear);
  bool AddFile(const std::filesystem::path& archive, const std::filesystem::path& file,
               std::vector<std::string>& failed);
  void ShowProgress(const std::filesystem::path& file, const std::filesystem::path& zip);
  // The numbered disks; false when stopped.
  [[nodiscard]] bool CopyToFloppies(const std::filesystem::path& drive,
                                    std::vector<std::string>& failed);

  std::filesystem::path scratch_;
  int year_ = 0;
  int month_ = 0;
  QLabel* lbl1_ = nullptr;
  QCheckBox* checkCurrentMonth_ = nullptr;
  QCheckBox* checkArchives_ = nullptr;
  QLabel* lblArchive_ = nullptr;
  QListWidget* checkListYears_ = nullptr;
  QLabel* lblZipDirectory_ = nullptr;
  QComboBox* cmbZipDirectory_ = nullptr;
  QPushButton* btnBrowse_ = nullptr;
  QLabel* labelFile_ = nullptr;
  QLabel* lblFile_ = nullptr;
  QLabel* labelZipFile_ = nullptr;
  QLabel* lblZipFile_ = nullptr;
};

// Shows the dialog modally.
void ShowZipFiles(QWidget* owner);
// The restore: true when archives were restored and the program must start
// again.  On a data folder that may not be written it says so and does not
// begin.
bool RestoreFromZip(QWidget* owner);
