// Zip archives of the data: CInfoZip adds files to a standard zip archive
// and extracts one into a folder, and the month-end backup packs the data
// files, the month archives and the templates into the Backup folder.
//
// Entries are stored under the plain names of their files (the month-end
// backup names the files of a subfolder "folder/name"), and extraction
// writes plain names only: an entry whose name holds a folder, a "..", a
// drive or an absolute path is never written.  A file that cannot be
// added fails the whole operation and leaves the archive as it was; a
// shorter archive is never taken for a whole one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CInfoZip {
 public:
  // Error codes.
  static constexpr int kNoError = 0;
  static constexpr int kLibraryMissing = 1;
  static constexpr int kEntryPointMissing = 2;
  static constexpr int kNotLoaded = 3;

  CInfoZip() = default;
  virtual ~CInfoZip();
  CInfoZip(const CInfoZip&) = delete;
  CInfoZip& operator=(const CInfoZip&) = delete;

  // The packing and the unpacking side are made ready (and let go) apart;
  // each is ready once loaded.  The zip library is linked with the program,
  // so loading always succeeds.
  bool LoadZipDll();
  bool LoadUnzipDll();
  bool FreeZipDll();
  bool FreeUnzipDll();
  bool ZipLoaded() const { return zipLoaded_; }
  bool UnzipLoaded() const { return unzipLoaded_; }
  int Error() const { return error_; }

  // Adds the files to the archive under their plain names, creating the
  // archive when it does not exist and keeping the entries already in it (an
  // entry of the same name is replaced).  True when every file went in; on
  // any failure the archive is left as it was.  Error 3 without the packing
  // side loaded.
  [[nodiscard]] bool Zip(const std::filesystem::path& archive,
                         std::span<const std::filesystem::path> files);
  // A file and the name of its entry: a plain file name, or plain names
  // joined by '/' for a file of a subfolder.  When `from` names an archive,
  // the entry is that archive's entry `fromIndex` as it is stored there (its
  // compressed bytes copied, not packed again), which the caller has found
  // to hold the file's bytes.
  struct Item {
    std::filesystem::path file;
    std::string name;
    std::filesystem::path from;
    std::uint64_t fromIndex = 0;
  };
  // Zip with the entry names given.
  [[nodiscard]] bool ZipItems(const std::filesystem::path& archive, std::span<const Item> items);
  // Writes every entry of the archive into the folder, overwriting files of
  // the same names.  Entries that are folders are passed over; an entry whose
  // name is not a plain file name is not written.  True when the archive was
  // read whole and every file entry was written; false without the unpacking
  // side loaded.
  [[nodiscard]] bool Unzip(const std::filesystem::path& archive,
                           const std::filesystem::path& folder);

  // The entries of the archive as stored (names and sizes unpacked); nothing
  // when the archive cannot be read.  Needs nothing loaded.
  struct Entry {
    std::string name;
    std::uint64_t size = 0;
  };
  std::optional<std::vector<Entry>> ListEntries(const std::filesystem::path& archive);

  // The libraries' last message ("Zip error %d:\n%s"); empty when none.
  const std::string& LastMessage() const { return message_; }
  // Why the last call failed, for a message (1251): the file system's error
  // behind it as FileErrorText words it, else the library's text; empty when
  // none.
  const std::string& LastReason() const { return reason_; }

 private:
  // The failure of a call: the library's code and text, and the file
  // system's error behind it (0 when none is known).
  void SetMessage(int code, std::string_view text, int systemError = 0);

  int error_ = kNoError;
  bool zipLoaded_ = false;
  bool unzipLoaded_ = false;
  std::string message_;
  std::string reason_;
};

// Zip with a list of that one file; false (nothing done) when an argument is
// absent.
[[nodiscard]] bool ZipOneFile(CInfoZip* zip, const std::filesystem::path& archive,
                              const std::filesystem::path& file);
// The regular files of the folder that match the mask (letter case aside)
// and whose names do not begin with '.', in name order.
std::vector<std::filesystem::path> ListFolderFiles(const std::filesystem::path& folder,
                                                   std::string_view mask);
// Adds ListFolderFiles of the folder to the archive in one go; true when
// every one went in.  False (nothing done) when an argument is absent or
// empty; true when no file matches (no archive is made then).
[[nodiscard]] bool ZipFolderFiles(CInfoZip* zip, const std::filesystem::path& archive,
                                  std::string_view mask, const std::filesystem::path& folder);

// The masks of the data files in Data.zip, in their order.
std::span<const std::string_view> DataFileMasks();

// The outcome of the month-end backup.
struct BackupResult {
  bool ok = false;
  // The archive or the file that failed (empty on success), and why
  // (1251 text).
  std::filesystem::path file;
  std::string reason;
  // On failure, where the previous backup is, as seen after the failure:
  // the Backup folder holds it as it was (previousKept), or it lies whole in
  // `previous` beside it (put back at the next start of either program, or
  // by the next backup).  Neither when there was none, or when another
  // backup was at work.
  bool previousKept = false;
  std::filesystem::path previous;
  // The archives now in the Backup folder.
  std::vector<std::filesystem::path> archives;
  // The entries ("<archive>/<name>") copied from the last set as it stored
  // them, not packed anew.
  std::vector<std::string> takenOver;
};

// The Backup folder of the program folder (an existing one found without
// regard to case).
std::filesystem::path GetBackupFolder();

// The month-end backup of the year's close into the Backup folder:
// Data.zip with the data files of the program folder (DataFileMasks),
// A<year>.zip with the month archives of the Archives folder and Blanks.zip
// with the templates of the Blanks folder, the files of their subfolders
// included (each archive only when its folder holds such files).  Every
// file packed is one that the restore takes back (IsBackupEntryName).
//
// A file unchanged since the last backup set is not packed again: its entry
// is copied from that set as it is stored there.  The set's stamp file
// (".stamps", beside its archives) records each file it packed as it was
// then (size, device, inode, modification and change times, the last of
// which every write of the file moves on), and each entry's CRC, packed size
// and the CRC-32 of its packed bytes.  A file is taken over only when all
// of these still hold; its copied entry is checked by the CRC of its packed
// bytes.  A file changed, or written so shortly before the set was made
// that its times could not tell a later write apart, is packed anew, and so
// is every file of an archive whose copy does not check (a set damaged
// since); without a readable stamp file everything is packed.
//
// The new backup is made in a folder of its own beside the Backup folder,
// and each archive is read back and checked to hold every file it was
// given, whole.  Only then does that folder take the Backup folder's place:
// the old Backup folder is moved aside, the new one moved in, and the old
// one removed.  When the new one cannot be moved in, the old one goes back:
// the backup set is replaced whole or not at all, and the last whole set
// is removed only once a new one is in its place.  The backup is
// whole-folder work (FolderWork "Backup"): nothing else writes the folder
// while it packs, and it fails, changing nothing, while other whole-folder
// work holds the folder.  It holds the work lock "Backup" of the program
// folder (WorkLock) from its start to its end too, and fails while another
// holds it.
BackupResult BackupDataFiles(int year);

// The same backup in two steps, for the month end: the new set is packed
// and checked beside the Backup folder (Result().ok), holding the backup's
// whole-folder work and its work lock, and takes the Backup folder's place
// only at Replace(), which gives the backup's result.  Until then the
// Backup folder stays as it was; a set not put in place is removed when the
// object goes, so a close refused after the packing leaves the last backup
// as it was.
class StagedBackup {
 public:
  StagedBackup();
  StagedBackup(StagedBackup&&) noexcept;
  StagedBackup& operator=(StagedBackup&&) noexcept;
  StagedBackup(const StagedBackup&) = delete;
  StagedBackup& operator=(const StagedBackup&) = delete;
  ~StagedBackup();

  // ok when the set is packed and checked and waits for Replace().
  const BackupResult& Result() const;
  BackupResult Replace();
  void Discard();

 private:
  struct State;
  friend StagedBackup StageBackupDataFiles(int year);
  std::unique_ptr<State> state_;
};
StagedBackup StageBackupDataFiles(int year);

// A backup cut off between moving the old Backup folder aside and moving
// the new one in leaves no Backup folder, and the previous set whole beside
// it.  Found only while no backup holds its lock; a folder that is not a
// whole set (Data.zip, and every backup archive in it read whole) is never
// taken for one.
struct BackupSetAside {
  std::filesystem::path folder;  // where it lay; empty when none was found
  bool putBack = false;          // it is the Backup folder again
};
// Where such a set lies, changing nothing; empty when none.
std::filesystem::path FindBackupSetAside();
// Puts such a set back as the Backup folder, holding the backup's lock
// meanwhile.
BackupSetAside PutBackBackupSetAside();

// The rename that moves the backup folders into their places (::rename when
// none is set); tests put their own in place to make one fail.  nullptr
// puts the system's back.
using BackupRenameCall = int (*)(const char* from, const char* to);
void SetBackupRenameCall(BackupRenameCall call);
