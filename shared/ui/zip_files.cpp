/*
 * Packs the program's data into zip archives for a folder or a series of numbered disks, and
 * restores them from there. OK in the dialog checks the choices and the target, takes the data
 * folder for whole-folder work, packs into a scratch folder, releases the data and then copies the
 * archives out; one failed addition stops the run before the copying. The restore runs the other
 * way: it plans, asks, checks the archives where they lie, takes the data folder, copies them to
 * the scratch folder, plans again and restores. Both directions use the same scratch folder name
 * inside the program folder, and MakeScratch empties it before use.
 */
#include "shared/ui/zip_files.h"

#include <sys/statfs.h>
#include <sys/time.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"
#include "shared/values/value_types.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/info_zip.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kNotRestored = "Разархивирането не е извършено. Данните не са променени."_cp;

// File systems a backup must not go to: network shares and optical discs.
bool IsRefusedFileSystem(const fs::path& path) {
  // The target may not exist yet, so the nearest existing folder above it is asked. With
  // /media/usb present and /media/usb/Zelto/new not, the loop climbs two levels and probes
  // /media/usb.
  fs::path probe = path;
  std::error_code ec;
  // Three things end the climb: a path that exists, an empty path, or the root, which is its own
  // parent and would loop for ever without the last test.
  while (!probe.empty() && !fs::exists(probe, ec) && probe != probe.parent_path())
    probe = probe.parent_path();
  struct statfs st {};
  // A file system that cannot be identified counts as refused.
  if (::statfs(probe.c_str(), &st) != 0) return true;
  // The cast is to an unsigned type because 0xFF534D42 and 0xFE534D42 do not fit a signed 32-bit
  // value.
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return true;
    default:
      return false;
  }
}

// The closes a restore undoes, the other files of Archives it replaces or
// takes away, and where their archives go, as one line of a message; empty
// when it keeps nothing.
std::string KeptArchivesText(const RestoreResult& plan) {
  // The empty result matters to RestoreFromZip: its first question then leaves the line out, and
  // its second question is not asked.
  if (plan.undone.empty() && plan.replaced.empty()) return {};
  const bool one = plan.undone.size() == 1;
  std::string text;
  if (!plan.undone.empty())
    text += std::string(one ? "Ще бъде отменено приключването на месец "_cp.c_str()
                            : "Ще бъдат отменени приключванията на месеците "_cp.c_str()) +
            UndoneMonthsText(plan.undone) + ".\r\n";
  // Without months to name, the files are announced by name alone; otherwise the wording follows
  // the number of months, not the number of files.
  if (!plan.replaced.empty()) {
    const std::size_t months = plan.replacedMonths.size();
    text += months == 0   ? std::string("Ще бъдат заменени или изтрити файлове от Archives: "_cp)
            : months == 1 ? std::string("Ще бъдат заменени или изтрити архиви на месец "_cp) +
                                UndoneMonthsText(plan.replacedMonths) + ": "
                          : std::string("Ще бъдат заменени или изтрити архиви на месеците "_cp) +
                                UndoneMonthsText(plan.replacedMonths) + ": ";
    for (std::size_t i = 0; i < plan.replaced.size(); ++i) {
      // At most eight names are shown, then the total and not the remainder: for ten files the
      // text ends with ", ... (10)".
      if (i == 8) {
        text += StrPrintf(", ... (%zu)", plan.replaced.size());
        break;
      }
      text += (i > 0 ? ", " : "") + plan.replaced[i];
    }
    text += ".\r\n";
  }
  // When files are both undone and replaced, the wording for replaced files is used for the two
  // together, as one folder takes them. The folder stands last on its own line.
  return text +
         (!plan.replaced.empty() ? "Досегашните им файлове ще бъдат запазени в папката"_cp.c_str()
          : one                  ? "Архивите му ще бъдат преместени в папката"_cp.c_str()
                                 : "Архивите им ще бъдат преместени в папката"_cp.c_str()) +
         "\r\n" + PathToCp1251(plan.keptFolder);
}

// The names that failed, one a line, as one line of a message.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Five names at most, then the total: seven failures give five lines and "... (7)". The break
    // is written here because the loop ends before it adds its own.
    if (i == 5) {
      text += StrPrintf("\r\n... (%zu)", names.size());
      break;
    }
    if (i > 0) text += "\r\n";
    text += names[i];
  }
  return text;
}

// A file that failed, with why when that is known.
std::string WithReason(const fs::path& file, const std::string& why) {
  return why.empty() ? PathToCp1251(file) : PathToCp1251(file) + " (" + why + ")";
}
// ... with the file layer's error (none for 0).
std::string WithReason(const fs::path& file, int error) {
  return WithReason(file, error != 0 ? FileErrorText(error) : std::string());
}

// A new, empty scratch folder: 0, or the error that stopped it.
int MakeScratch(const fs::path& scratch) {
  std::error_code ec;
  // The status is that of the name itself, not of what a link points to, so a link found here is
  // not emptied. Archives left by an earlier run must go, since the copying takes whatever zip
  // files the folder holds.
  if (fs::is_directory(fs::symlink_status(scratch, ec))) {
    fs::remove_all(scratch, ec);
    if (ec) return ec.value();
  }
  if (fs::create_directory(scratch, ec)) return 0;
  // create_directory answers false without an error when a folder is already there. That becomes
  // EEXIST, so 0 is returned just for a folder made by this call.
  return ec ? ec.value() : EEXIST;
}

// "Грешка при създаване на директория", the folder and why.
void ShowFolderNotMade(QWidget* owner, const fs::path& folder, int error) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Грешка при създаване на директория"_cp,
                   PathToCp1251(folder), FileErrorLine(error));
}

// Removing a folder that is already gone is no error, so the exits of a run, done() and the
// destructor can each call this without knowing what the others did. Other errors are ignored.
void RemoveScratch(const fs::path& scratch) {
  std::error_code ec;
  if (!scratch.empty()) fs::remove_all(scratch, ec);
}

// Whether anything but the label is on the disk.
bool HoldsFiles(const fs::path& drive) {
  // Names that begin with a dot do not count, so a disk with nothing else on it raises no question
  // about deleting files.
  std::error_code ec;
  for (fs::directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec))
    if (!it->path().filename().string().starts_with('.')) return true;
  return false;
}

// The last-write time of the file set to now.
void SetWriteTimeNow(const fs::path& file) {
  // An error is ignored: the archive then keeps the time it had.
  std::error_code ec;
  fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
}

}  // namespace

// The current year and month are read once here and kept, so the list of years, the default target
// and the later packing agree even if the settings change while the dialog is open. The handlers
// are connected last, after the controls have their first values.
TFZipFiles::TFZipFiles(QWidget* owner) : FormBase(owner, "FZipFiles", " Архивиране"_cp) {
  setFixedSize(420, 420);
  // Just the path is worked out here; the folder is made when OK has passed its checks.
  scratch_ = GetProgramFolder() / std::string(kZipScratchFolder);
  const SystemSettings settings = GetSystemSettings();
  year_ = settings.CurrentYear();
  month_ = settings.CurrentMonth();

  lbl1_ = MakeControl<QLabel>(this, "Lbl1", "Данни за архивиране"_cp);
  checkCurrentMonth_ =
      MakeControl<QCheckBox>(this, "CheckCurrentMonth", " Данни за текущата година"_cp);
  checkCurrentMonth_->setChecked(true);
  checkArchives_ =
      MakeControl<QCheckBox>(this, "CheckArchives", " Данни от архива за минали години"_cp);
  checkArchives_->setChecked(true);
  lblArchive_ = MakeControl<QLabel>(this, "LblArchive", "Подбор по години"_cp);
  checkListYears_ = MakeControl<QListWidget>(this, "CheckListYears");
  lblZipDirectory_ = MakeControl<QLabel>(this, "LblZipDirectory", "Директория за ZIP файловете"_cp);
  cmbZipDirectory_ = MakeControl<QComboBox>(this, "CmbZipDirectory");
  cmbZipDirectory_->setEditable(true);
  btnBrowse_ = MakeControl<QPushButton>(this, "BtnBrowse", "...");
  labelFile_ = MakeControl<QLabel>(this, "LabelFile", "Файл с данни:"_cp);
  lblFile_ = MakeControl<QLabel>(this, "LblFile");
  labelZipFile_ = MakeControl<QLabel>(this, "LabelZipFile", "ZIP файл:"_cp);
  lblZipFile_ = MakeControl<QLabel>(this, "LblZipFile");
  auto* btnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  btnOk->setDefault(true);
  auto* btnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbl1_);
  layout->addWidget(checkCurrentMonth_);
  layout->addWidget(checkArchives_);
  layout->addWidget(lblArchive_);
  layout->addWidget(checkListYears_);
  layout->addWidget(lblZipDirectory_);
  auto* target = new QHBoxLayout;
  target->addWidget(cmbZipDirectory_, 1);
  target->addWidget(btnBrowse_);
  layout->addLayout(target);
  auto* progress = new QGridLayout;
  progress->addWidget(labelFile_, 0, 0);
  progress->addWidget(lblFile_, 0, 1);
  progress->addWidget(labelZipFile_, 1, 0);
  progress->addWidget(lblZipFile_, 1, 1);
  progress->setColumnStretch(1, 1);
  layout->addLayout(progress);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);

  // The past years that have archive files.
  const fs::path archives = FindDataFile(GetProgramFolder(), "Archives");
  std::vector<std::string> names;
  for (const fs::path& file : ListFolderFiles(archives, "*"))
    names.push_back(file.filename().string());
  // Runs from last year down to 2000, so the list is newest first: for 2025 it tries 2024 to 2000.
  // Years without an archive file are left out, and the current year is not listed because it goes
  // with the current data.
  for (int y = year_ - 1; y >= 2000; --y) {
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& n) { return IsArchiveFileOfYear(n, y); }))
      continue;
    // The year is stored with the item as a number. Years() and CheckArchivesClick read it from
    // there and do not parse the text.
    AddItem(checkListYears_, StrPrintf("%d", y) + std::string(" г."_cp), y);
    QListWidgetItem* item = checkListYears_->item(checkListYears_->count() - 1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(y == year_ - 1 ? Qt::Checked : Qt::Unchecked);
  }
  // Called directly because no signal is connected yet; it brings the list's enabled state in line
  // with the check box.
  CheckArchivesClick();

  // The targets: the removable media first, then the folder of the month.
  if (const fs::path floppy = FloppyDriveFolder(); !floppy.empty())
    InsertItem(cmbZipDirectory_, 0, PathToCp1251(floppy), 0);
  // Each root is inserted at the top, so the last one found ends up first and the floppy drive
  // moves below them. The entry selected at the start is therefore removable media when there is
  // any, then the floppy drive, then the month's folder.
  for (const fs::path& media : RemovableDriveRoots())
    InsertItem(cmbZipDirectory_, 0, PathToCp1251(media / "Zelto"), 0);
  // Appended, so it stays last. March 2025 gives ZipFiles/2025_03 in the program folder.
  AddItem(cmbZipDirectory_,
          PathToCp1251(GetProgramFolder() / "ZipFiles" / StrPrintf("%04d_%02d", year_, month_)), 0);
  cmbZipDirectory_->setCurrentIndex(0);
  lblFile_->clear();
  lblZipFile_->clear();

  // Qt sends clicked for the user's clicks and not for setChecked, so code that sets the box must
  // call CheckArchivesClick itself.
  connect(checkArchives_, &QCheckBox::clicked, this, [this] { CheckArchivesClick(); });
  connect(btnBrowse_, &QPushButton::clicked, this, [this] { BtnBrowseClick(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Covers a dialog that is destroyed without having been closed through done().
TFZipFiles::~TFZipFiles() {
  RemoveScratch(scratch_);
}

// accept() and reject() both end here, so closing the dialog also removes archives that a failed
// copy left in the scratch folder.
void TFZipFiles::done(int result) {
  RemoveScratch(scratch_);
  FormBase::done(result);
}

// The pairs come in list order, newest year first. Unchecked years are included, so callers must
// look at the second value.
std::vector<std::pair<int, bool>> TFZipFiles::Years() const {
  std::vector<std::pair<int, bool>> years;
  for (int i = 0; i < checkListYears_->count(); ++i)
    years.push_back({int(ItemObject(checkListYears_, i)),
                     checkListYears_->item(i)->checkState() == Qt::Checked});
  return years;
}

// Resets the list to its default each time and does not keep choices made by hand. Switched on in
// 2025 it checks 2024, if listed, and clears the rest; switched off it clears and disables them
// all.
void TFZipFiles::CheckArchivesClick() {
  const bool on = checkArchives_->isChecked();
  checkListYears_->setEnabled(on);
  for (int i = 0; i < checkListYears_->count(); ++i)
    checkListYears_->item(i)->setCheckState(
        on && ItemObject(checkListYears_, i) == year_ - 1 ? Qt::Checked : Qt::Unchecked);
}

void TFZipFiles::BtnBrowseClick() {
  FolderDialogRequest request;
  request.title = ControlText(lblZipDirectory_);
  request.folder = ControlText(cmbZipDirectory_);
  // A cancelled dialog gives no folder, and the typed target stays. The chosen one is not checked
  // here but when OK is pressed.
  if (const auto folder = CurrentPresenter().ShowFolderDialog(this, request))
    SetControlText(cmbZipDirectory_, *folder);
}

// The first label takes the source and the second the destination, both while packing and while
// copying. repaint() draws at once, which is needed because this work runs in the interface thread
// and does not return to the event loop between files.
void TFZipFiles::ShowProgress(const fs::path& file, const fs::path& zip) {
  SetControlText(lblFile_, PathToCp1251(file));
  SetControlText(lblZipFile_, PathToCp1251(zip));
  lblFile_->repaint();
  lblZipFile_->repaint();
}

// Puts the file in the list of failures with the packer's reason. PackArchives ignores the result
// and goes on, so one message can name several bad files.
bool TFZipFiles::AddFile(const fs::path& archive, const fs::path& file,
                         std::vector<std::string>& failed) {
  ShowProgress(file, archive);
  CInfoZip zip;
  zip.LoadZipDll();
  if (ZipOneFile(&zip, archive, file)) return true;
  failed.push_back(WithReason(file, zip.LastReason()));
  return false;
}

// Fills the scratch folder and leaves the judgement to BtnOkClick: a non-empty result means that
// the archives there are incomplete and must not be copied out.
std::vector<std::string> TFZipFiles::PackArchives(int currentYear) {
  std::vector<std::string> failed;
  const fs::path folder = GetProgramFolder();
  const fs::path archives = FindDataFile(folder, "Archives");
  // Files are picked by name, so one that belongs to several years goes into the archive of each.
  // For 2024 the archive is A2024.zip.
  const auto packYear = [&](int year) {
    const fs::path zip = scratch_ / StrPrintf("A%04d.zip", year);
    for (const fs::path& file : ListFolderFiles(archives, "*"))
      if (IsArchiveFileOfYear(file.filename().string(), year)) AddFile(zip, file, failed);
    // An archive comes into being with its first file, so a year without files leaves none to set
    // the time on. The time is set once, after the last addition.
    if (fs::exists(zip)) SetWriteTimeNow(zip);
  };
  if (checkCurrentMonth_->isChecked()) {
    const fs::path data = scratch_ / "Data.zip";
    for (const std::string_view mask : DataFileMasks())
      for (const fs::path& file : ListFolderFiles(folder, mask)) AddFile(data, file, failed);
    if (fs::exists(data)) SetWriteTimeNow(data);
    const fs::path blanks = scratch_ / "Blanks.zip";
    for (const fs::path& file : ListFolderFiles(FindDataFile(folder, "Blanks"), "*"))
      AddFile(blanks, file, failed);
    if (fs::exists(blanks)) SetWriteTimeNow(blanks);
    // The current year's closed months go with the current data, whether or not past years are
    // chosen.
    packYear(currentYear);
  }
  // The list starts at the year before the current one, so the archive packed above is not filled
  // a second time here.
  if (checkArchives_->isChecked())
    for (const auto& [year, checked] : Years())
      if (checked && year >= 2000 && year <= 2099) packYear(year);
  return failed;
}

// Returns false both when the user stops and when something fails; a failure also adds to the
// list, and that is how BtnOkClick knows whether to show an error. It ends at the first failure,
// since a set that lacks a disk is not complete.
bool TFZipFiles::CopyToFloppies(const fs::path& drive, std::vector<std::string>& failed) {
  SetCaption(labelFile_, "ZIP файл:"_cp);
  SetCaption(labelZipFile_, "На дискетата:"_cp);
  std::vector<ZipFileEntry> zips = ListZipFiles(scratch_);
  if (zips.empty()) return false;
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONWARNING, nullptr,
                       "Моля, поставете (празна) дискета"_cp,
                       "във флопидисковото устройство."_cp) != IDOK)
    return false;
  std::error_code ec;
  // Checked after the prompt, because the folder may appear only once a disk is in.
  if (!fs::is_directory(drive, ec)) return false;
  // The plan gives the number of disks, and the disk number in each entry decides below when that
  // archive is copied.
  const int disks = PlanFloppyDisks(zips);
  for (int disk = 1; disk <= disks; ++disk) {
    if (HoldsFiles(drive)) {
      if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONWARNING, nullptr,
                           "Дискета не е празна. Всички файлове"_cp, "ще бъдат изтрити от нея."_cp,
                           "Искате ли да продължите ?"_cp) != IDOK)
        return false;
      // The stored error is cleared first so that the one read after a failure belongs to this
      // call and not to an earlier one.
      ClearFileError();
      if (!DeleteTree(drive)) {
        failed.push_back(WithReason(drive, LastFileError()));
        return false;
      }
    }
    ClearFileError();
    // The label carries the disk's number and the count, ZIP_01_01 for a single disk.
    // RestoreFromZip reads the count back from the first disk to know how many to ask for. It is
    // written after the emptying and before the archives.
    if (!WriteVolumeLabel(drive, FloppyLabel(disk, disks))) {
      failed.push_back(WithReason(drive, LastFileError()));
      return false;
    }
    for (const ZipFileEntry& zip : zips) {
      if (zip.disk != disk) continue;
      ShowProgress(scratch_ / zip.name, drive / zip.name);
      std::string why;
      if (!CopyFileChecked(scratch_ / zip.name, drive / zip.name, &why)) {
        failed.push_back(WithReason(drive / zip.name, why));
        return false;
      }
    }
    // The change of disks is asked for between disks and not after the last one.
    if (disk < disks &&
        ShowMessageLines(this, MB_OKCANCEL | MB_ICONWARNING, nullptr,
                         "Моля, извадете дискета No "_cp.c_str() + std::to_string(disk),
                         "и поставете дискета No "_cp.c_str() + std::to_string(disk + 1),
                         "във флопидисковото устройство."_cp) != IDOK)
      return false;
  }
  return true;
}

// The checks that merely read come first, then the question about creating the target, then the
// taking of the data folder and the packing. A return on the way leaves the dialog open, so the
// user can correct the input and press OK again.
void TFZipFiles::BtnOkClick() {
  const std::vector<std::pair<int, bool>> years = Years();
  if (!checkCurrentMonth_->isChecked() && !checkArchives_->isChecked()) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, посочете кои данни"_cp,
                     "искате да архивирате."_cp);
    FocusControlForInput(checkCurrentMonth_);
    return;
  }
  // none_of is also true for an empty list, so asking for past years when none are listed is
  // refused too.
  if (checkArchives_->isChecked() &&
      std::none_of(years.begin(), years.end(), [](const auto& y) { return y.second; })) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, посочете данните за кои"_cp,
                     "години искате да архивирате."_cp);
    FocusControlForInput(checkListYears_);
    return;
  }
  const std::string fieldName = ControlText(lblZipDirectory_);
  std::string text;
  if (!CheckControlValue(text, cmbZipDirectory_, fieldName, ValueType::TEXT, true)) return;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Trailing slashes are gone by now, a lone "/" excepted: "/media/usb//" has become "/media/usb".
  const fs::path target = PathFromCp1251(text);
  // A relative path would depend on the working directory of the process.
  if (!target.is_absolute() || IsRefusedFileSystem(target)) {
    ShowInvalidField(cmbZipDirectory_, fieldName);
    return;
  }
  const fs::path floppy = FloppyDriveFolder();
  std::error_code ec;
  // equivalent compares the folders themselves and not their spelling, so another path to the same
  // place also counts as the floppy drive. For a target that does not exist it sets the error and
  // gives false.
  const bool floppyMode = !floppy.empty() && fs::equivalent(target, floppy, ec);
  if (!floppyMode && !fs::is_directory(target, ec)) {
    if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr,
                         "Въведената директория не съществува."_cp,
                         "Искате ли да я създадем?"_cp) != IDOK) {
      FocusControlForInput(cmbZipDirectory_);
      return;
    }
    ClearFileError();
    // CreatePath is given a file name inside the target, which makes the target itself the folder
    // part of that path.
    if (!CreatePath(target / "A.zip")) {
      ShowFolderNotMade(this, target, LastFileError());
      FocusControlForInput(cmbZipDirectory_);
      return;
    }
  }
  // The data stay as they are while they are packed: whole-folder work.
  FolderWork work = FolderWork::Take(GetProgramFolder(), kArchiveWork);
  if (!work) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Данните не са архивирани."_cp,
                     FolderWorkRefusalText(GetProgramFolder(), LastFileError()));
    return;
  }
  // Done after the data folder is taken, because MakeScratch deletes what it finds there.
  if (const int error = MakeScratch(scratch_); error != 0) {
    ShowFolderNotMade(this, scratch_, error);
    return;
  }

  std::vector<std::string> failed = PackArchives(year_);
  // From here on just the scratch copies are read, so other programs may work on the data again
  // during a slow copy or while disks are changed.
  work.Release();
  lblFile_->clear();
  lblZipFile_->clear();
  if (!failed.empty()) {
    // A backup without some of its files is no backup: nothing is copied.
    ShowLines(this, MB_OK | MB_ICONERROR,
              {"Данните не са архивирани."_cp.c_str(), "Не можаха да бъдат добавени:"_cp.c_str(),
               Joined(failed)});
    RemoveScratch(scratch_);
    return;
  }
  if (floppyMode) {
    const bool done = CopyToFloppies(target, failed);
    lblFile_->clear();
    lblZipFile_->clear();
    if (!failed.empty())
      ShowLines(this, MB_OK | MB_ICONERROR,
                {"Данните не са архивирани докрай."_cp.c_str(),
                 "Не можа да бъде записан:"_cp.c_str(), Joined(failed)});
    // Not accepted, so the dialog stays open. A finished set of disks goes straight to accept()
    // without a closing message.
    if (!done) return;
  } else {
    // Unlike the disks, a folder copy goes on after a failure, so the message can name each
    // archive that was not written.
    for (const fs::path& zip : ListFolderFiles(scratch_, "*.zip")) {
      ShowProgress(zip, target / zip.filename());
      if (std::string why; !CopyFileChecked(zip, target / zip.filename(), &why))
        failed.push_back(WithReason(target / zip.filename(), why));
    }
    lblFile_->clear();
    lblZipFile_->clear();
    if (!failed.empty()) {
      ShowLines(this, MB_OK | MB_ICONERROR,
                {"Данните не са архивирани докрай."_cp.c_str(),
                 "Не можаха да бъдат записани:"_cp.c_str(), Joined(failed)});
      // The scratch archives stay until OK is pressed again or the dialog closes.
      return;
    }
    hide();
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Данните са архивирани"_cp,
                     "успешно в директорията"_cp, PathToCp1251(target));
  }
  accept();
}

void ShowZipFiles(QWidget* owner) {
  TFZipFiles form(owner);
  form.ShowModal();
}

// A return before RestoreArchives leaves the data files as they were, and once the scratch folder
// is made each of those returns removes it first. The order is part of the rule: questions and
// checks come before the data folder is taken, and copying comes after.
bool RestoreFromZip(QWidget* owner) {
  // A restore replaces the data folder's files: on one that may not be
  // written it is not begun.
  if (IsReadOnlyRun()) {
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                     "Папката с данните не може да бъде записвана:"_cp,
                     PathToCp1251(GetProgramFolder()), kNotRestored);
    return false;
  }
  FolderDialogRequest request;
  request.title = "Разархивиране на данни"_cp;
  const auto chosen = CurrentPresenter().ShowFolderDialog(owner, request);
  // Cancelling the choice of folder ends the restore without a message.
  if (!chosen || chosen->empty()) return false;
  const fs::path folder = PathFromCp1251(*chosen);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  const fs::path floppy = FloppyDriveFolder();
  const bool floppyMode = !floppy.empty() && fs::equivalent(folder, floppy, ec);
  if (floppyMode &&
      ShowMessageLines(owner, MB_OKCANCEL | MB_ICONWARNING, nullptr,
                       "Моля, поставете дискета във"_cp, "флопидисковото устройство."_cp) != IDOK)
    return false;

  // The newest backup archive of the folder.
  const auto backups = [](const fs::path& in) {
    // Zip files whose names are not those of a backup are passed over, so a stray one in the
    // folder is neither dated nor restored. The year is filled in by the name check and not used
    // here.
    std::vector<fs::path> found;
    for (const fs::path& file : ListFolderFiles(in, "*.zip")) {
      int year = 0;
      if (IsBackupZipName(file.filename().string(), year)) found.push_back(file);
    }
    return found;
  };
  std::vector<fs::path> zips = backups(folder);
  if (zips.empty()) {
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Няма архивирани (*.zip) файлове"_cp,
                     "в директорията"_cp, PathToCp1251(folder));
    return false;
  }
  fs::file_time_type newest = fs::file_time_type::min();
  // On an error last_write_time gives the smallest possible time, so an unreadable entry cannot
  // win over the others.
  for (const fs::path& zip : zips) newest = std::max(newest, fs::last_write_time(zip, ec));
  // The file clock may count from another epoch than the system clock, hence the conversion. The
  // cast is there because to_time_t takes the system clock's own precision.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          fs::file_time_type::clock::to_sys(newest)));
  std::tm local{};
  localtime_r(&t, &local);

  // A refused restore: the entries refused, or the file and why.
  const auto refuse = [&](const RestoreResult& result) {
    // Entries that may not be restored are listed by name; other refusals carry one file and its
    // reason. The result is false in both cases, so callers can return it directly.
    if (!result.refused.empty())
      ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, kNotRestored,
                       "Архивът съдържа недопустими файлове:"_cp, Joined(result.refused));
    else
      ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, kNotRestored, result.file,
                       result.reason);
    return false;
  };
  // The closes the restore undoes are named in its question, with the
  // folder their archives go to.
  RestoreResult planned = PlanRestoreCloses(GetProgramFolder(), zips);
  if (!planned.ok) return refuse(planned);
  const std::string undone = KeptArchivesText(planned);
  // tm_mon counts from 0 and tm_year from 1900, so stored values of 2 and 125 are shown as 03 and
  // 2025.
  if (ShowMessageLines(
          owner, MB_OKCANCEL | MB_ICONQUESTION, nullptr, "Най-новият файл в архива"_cp,
          std::string("е създаден на "_cp) +
              StrPrintf("%02u.%02u.%04u", unsigned(local.tm_mday), unsigned(local.tm_mon + 1),
                        unsigned(local.tm_year + 1900)) +
              StrPrintf(", %02u:%02u", unsigned(local.tm_hour), unsigned(local.tm_min)),
          undone.empty() ? MessageText() : MessageText(undone),
          "Искате ли да разархивирате?"_cp) != IDOK)
    return false;

  // The archives are checked where they are, before anything is copied.
  if (const RestoreResult checked = CheckRestoreArchives(GetProgramFolder(), zips); !checked.ok)
    return refuse(checked);

  // The folder is taken for the restore before anything is copied into it:
  // another program's whole-folder work under way is left to it.
  const FolderWork work = FolderWork::Take(GetProgramFolder(), kRestoreJournal);
  if (!work) {
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, kNotRestored,
                     FolderWorkRefusalText(GetProgramFolder(), LastFileError()));
    return false;
  }
  // Read from the disk that is in now, the first: a label of ZIP_01_03 gives three disks. An
  // ordinary folder is treated as a single disk.
  const int disks = floppyMode ? DiskCountOfLabel(ReadVolumeLabel(folder)) : 1;
  const fs::path scratch = GetProgramFolder() / std::string(kZipScratchFolder);
  if (const int error = MakeScratch(scratch); error != 0) {
    ShowFolderNotMade(owner, scratch, error);
    return false;
  }
  for (int disk = 1; disk <= disks; ++disk) {
    // The first disk uses the list already checked; for later ones the folder is listed again, as
    // its contents have changed.
    for (const fs::path& zip : disk == 1 ? zips : backups(folder))
      if (std::string why; !CopyFileChecked(zip, scratch / zip.filename(), &why)) {
        RemoveScratch(scratch);
        ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, kNotRestored,
                         "Файлът не може да бъде прочетен:"_cp, WithReason(zip, why));
        return false;
      }
    if (disk < disks && ShowMessageLines(owner, MB_OKCANCEL | MB_ICONWARNING, nullptr,
                                         "Моля, поставете следващата дискета"_cp,
                                         "във флопидисковото устройство."_cp) != IDOK) {
      RemoveScratch(scratch);
      return false;
    }
  }

  // Held now, the folder's closes are those the restore finds: when they
  // are not those asked about (another program closed a month meanwhile, or
  // the data came on a later disk), the user is asked again.
  const RestoreResult found =
      PlanRestoreCloses(GetProgramFolder(), ListFolderFiles(scratch, "*.zip"));
  // This second plan reads the copies in the scratch folder, so it also covers what came from
  // later disks, which the earlier plan and check could not see.
  if (!found.ok) {
    RemoveScratch(scratch);
    return refuse(found);
  }
  if (found.undone != planned.undone || found.replaced != planned.replaced) {
    // The folder named in the first question is kept, so the archives go where the user was told.
    // The new one is taken just when the first plan had nothing to keep.
    if (planned.keptFolder.empty()) planned.keptFolder = found.keptFolder;
    planned.undone = found.undone;
    planned.replaced = found.replaced;
    planned.replacedMonths = found.replacedMonths;
    // If the new plan keeps nothing, there is nothing further to agree to and the restore goes on.
    if (const std::string kept = KeptArchivesText(planned);
        !kept.empty() && ShowMessageLines(owner, MB_OKCANCEL | MB_ICONQUESTION, nullptr, kept,
                                          "Искате ли да разархивирате?"_cp) != IDOK) {
      RemoveScratch(scratch);
      return false;
    }
  }

  // The agreed folder is handed over so that the restore does not choose another.
  const RestoreResult result = RestoreArchives(GetProgramFolder(), scratch, planned.keptFolder);
  // Removed before the result is looked at, so success and refusal both leave no scratch folder
  // behind.
  RemoveScratch(scratch);
  if (!result.ok) return refuse(result);
  ShowMessageLines(
      owner, MB_OK | MB_ICONINFORMATION, nullptr, "Разархивирането приключи успешно."_cp,
      result.keptFolder.empty()
          ? MessageText()
          : MessageText(std::string(result.undone.empty()
                                        ? "Досегашните файлове на заменените архиви са в папката"_cp.view()
                                        : "Архивите на отменените приключвания са в папката"_cp.view()) +
                        "\r\n" + PathToCp1251(result.keptFolder)),
      "Сега ще рестартираме програмата."_cp);
  return true;
}
