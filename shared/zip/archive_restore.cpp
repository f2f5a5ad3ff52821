#include "shared/zip/archive_restore.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "payroll/engine/euro.h"
#include "payroll/engine/euro_conversion.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/month_key.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/file_cache.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/values/dates.h"
#include "shared/zip/info_zip.h"

namespace fs = std::filesystem;

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return LowerAscii(a) == LowerAscii(b);
}

// The number of two digits at the position; -1 when they are not digits.
int TwoDigits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return -1;
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// A name an entry may be restored under: one plain, visible file name.
bool IsPlainVisibleName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

enum class ArchiveKind { Data, Blanks, Year, Arch };

BackupPart PartOfArchive(ArchiveKind kind) {
  return kind == ArchiveKind::Data     ? BackupPart::Data
         : kind == ArchiveKind::Blanks ? BackupPart::Blanks
                                       : BackupPart::Archives;
}

bool BelongsToSomeYear(std::string_view name) {
  for (int year = 2000; year <= 2100; ++year)
    if (IsArchiveFileOfYear(name, year)) return true;
  return false;
}

// The year of a month archive (a file of one year only); 0 for any other.
int YearOfMonthArchive(std::string_view name) {
  int found = 0;
  for (int year = 2000; year <= 2100; ++year)
    if (IsArchiveFileOfYear(name, year)) {
      if (found != 0) return 0;
      found = year;
    }
  return found;
}

RestoreResult Fail(std::string file, std::string reason) {
  RestoreResult result;
  result.file = std::move(file);
  result.reason = std::move(reason);
  return result;
}

// Why the folder could not be taken for the restore (FolderWork): the work
// of another program under way, or the lock file that stops it.
RestoreResult FolderWorkRefusal(const fs::path& programFolder) {
  const int error = LastFileError();
  return Fail((error == kFolderLockFileError ? LastFailedLockFile() : programFolder).string(),
              FileErrorText(error));
}

// The name of the file in the program folder, relative to it: an existing
// file (or folder) of another letter case keeps its name.
std::string DataName(const fs::path& programFolder, std::string_view folder,
                     std::string_view name) {
  fs::path at = programFolder;
  std::string rel;
  const auto add = [&](std::string_view part) {
    at = FindDataFile(at, part);
    if (!rel.empty()) rel += '/';
    rel += at.filename().string();
  };
  if (!folder.empty()) add(folder);
  for (std::size_t start = 0;;) {
    const std::size_t end = name.find('/', start);
    add(name.substr(start, end - start));
    if (end == std::string_view::npos) return rel;
    start = end + 1;
  }
}

}  // namespace

bool IsArchiveFileOfYear(std::string_view name, int year) {
  const std::size_t n = name.size();
  if (name.empty() || name.front() == '.' || n < 6) return false;
  std::string ext;
  if (name[n - 4] == '.')
    ext = LowerAscii(name.substr(n - 4));
  else if (name[n - 5] == '.')
    ext = LowerAscii(name.substr(n - 5));
  else
    return false;
  if (ext == ".log" || ext == ".stdf") return true;
  if ((name[0] == 'R' || name[0] == 'r') && ext == ".bin") {
    const int yy = TwoDigits(name, 4);
    return yy >= 0 && 2000 + yy == year;
  }
  if (ext == ".dat") {
    const int yy = TwoDigits(name, n - 6);
    return yy >= 0 && 2000 + yy == year;
  }
  return false;
}

bool IsBackupZipName(std::string_view path, int& year) {
  const std::size_t cut = path.find_last_of("\\/:");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  year = 0;
  if (EqualNoCase(name, "Data.zip") || EqualNoCase(name, "Blanks.zip") ||
      EqualNoCase(name, "Arch.zip"))
    return true;
  if (name.size() != 9 || !EqualNoCase(name.substr(5), ".zip") || Lower(name[0]) != 'a')
    return false;
  const int high = TwoDigits(name, 1), low = TwoDigits(name, 3);
  if (high < 0 || low < 0) return false;
  const int y = high * 100 + low;
  if (y < 2000 || y > 2100) return false;
  year = y;
  return true;
}

std::vector<std::string> CorrectedMonthFileNames(int year) {
  std::vector<std::string> names;
  for (int month = 1; month <= 12; ++month)
    for (const char* prefix : {"SC_", "PC_", "SDC_"})
      names.push_back(StrPrintf("%s%02d_%02d.dat", prefix, month, year % 100));
  return names;
}

std::vector<ZipFileEntry> ListZipFiles(const fs::path& folder) {
  std::vector<ZipFileEntry> entries;
  for (const fs::path& file : ListFolderFiles(folder, "*.zip")) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    entries.push_back({0, std::uint32_t(ec ? 0 : size), file.filename().string()});
  }
  return entries;
}

int PlanFloppyDisks(std::vector<ZipFileEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ZipFileEntry& a, const ZipFileEntry& b) {
                     return a.disk != b.disk ? a.disk < b.disk : a.size > b.size;
                   });
  int disk = 1;
  std::uint64_t sum = 0;
  for (ZipFileEntry& e : entries) {
    if (sum != 0 && sum + e.size > kFloppyDiskBytes) {
      ++disk;
      sum = 0;
    }
    e.disk = disk;
    sum += e.size;
  }
  return entries.empty() ? 0 : disk;
}

std::string FloppyLabel(int disk, int count) {
  return StrPrintf("ZIP_%02d_%02d", disk, count);
}

int DiskCountOfLabel(std::string_view label) {
  if (label.size() != 9 || !EqualNoCase(label.substr(0, 4), "ZIP_")) return 1;
  const int count = std::atoi(std::string(label.substr(7)).c_str());
  return count > 0 ? count : 1;
}

fs::path FloppyDriveFolder() {
  const char* folder = std::getenv("PAYROLL_FLOPPY_DRIVE");
  return folder && *folder ? fs::path(folder) : fs::path();
}

std::string ReadVolumeLabel(const fs::path& folder) {
  const auto bytes = LoadFileToGlobal(folder / ".volume-label");
  if (!bytes) return {};
  std::string label(bytes->begin(), bytes->end());
  while (!label.empty() && (label.back() == '\n' || label.back() == '\r')) label.pop_back();
  return label;
}

bool WriteVolumeLabel(const fs::path& folder, std::string_view label) {
  return WriteFileAtomic(folder / ".volume-label", std::string(label) + "\n");
}

bool IsBackupEntryName(BackupPart part, std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = name.find('/', start);
    parts.push_back(name.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (part == BackupPart::Data ? parts.size() != 1 : parts.size() > kMaxBackupFolderDepth + 1)
    return false;
  if (!std::all_of(parts.begin(), parts.end(), IsPlainVisibleName)) return false;
  const std::string_view file = parts.back();
  switch (part) {
    case BackupPart::Data: {
      const std::string text(file);
      return std::any_of(DataFileMasks().begin(), DataFileMasks().end(), [&](std::string_view m) {
        return fnmatch(std::string(m).c_str(), text.c_str(), FNM_CASEFOLD) == 0;
      });
    }
    case BackupPart::Blanks:
      return file.find('.') != std::string_view::npos;
    case BackupPart::Archives:
      return BelongsToSomeYear(file);
  }
  return false;
}

std::uint64_t RestoreCapOf(std::uint64_t folderBytes, std::uint64_t freeBytes) {
  const std::uint64_t byFolder = folderBytes > kMinRestoreCap / kRestoreFolderFactor
                                     ? folderBytes * kRestoreFolderFactor
                                     : kMinRestoreCap;
  return std::min(byFolder, freeBytes - freeBytes / 10);
}

std::uint64_t RestoreCap(const fs::path& programFolder) {
  std::uint64_t folderBytes = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(programFolder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    const auto status = it->symlink_status(statError);
    if (it.depth() == 0 && fs::is_directory(status) &&
        EqualNoCase(it->path().filename().string(), kZipScratchFolder)) {
      it.disable_recursion_pending();
      continue;
    }
    if (fs::is_regular_file(status)) {
      const std::uint64_t size = it->file_size(statError);
      if (!statError) folderBytes += size;
    }
  }
  const fs::space_info space = fs::space(programFolder, ec);
  return RestoreCapOf(folderBytes, ec ? 0 : space.available);
}

namespace {

constexpr std::size_t kCopyChunk = 1 << 20;

// The bytes of the file from the offset into the buffer, as many as it
// holds; false when it cannot be read.
bool ReadChunk(const FileHandle& file, std::uint64_t offset, std::uint64_t size,
               std::vector<std::uint8_t>& buffer) {
  buffer.resize(std::size_t(std::min<std::uint64_t>(kCopyChunk, size - offset)));
  return ReadFileAt(file, offset, buffer);
}

}  // namespace

bool CopyFileChecked(const fs::path& source, const fs::path& target, std::string* why) {
  // error: the file system's, else 0 for a copy that reads back otherwise.
  const auto failed = [why](int error) {
    if (why)
      *why = error != 0 ? FileErrorText(error) : std::string("копието не съвпада с файла"_cp);
    return false;
  };
  ClearFileError();
  std::uint64_t size = 0;
  const FileHandle in = OpenFileForReading(source, &size);
  if (!in) return failed(LastFileError());
  fs::path temp;
  const FileHandle out = CreateTempFile(target, temp);
  if (!out) return failed(LastFileError());
  const auto fail = [&](int error) {
    (void)DeleteFileRetry(temp);
    return failed(error);
  };
  // The copy gets the replaced file's permissions, or the usual ones.
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  std::vector<std::uint8_t> chunk, copy;
  for (std::uint64_t at = 0; at < size; at += chunk.size())
    if (!ReadChunk(in, at, size, chunk) || !WriteFileAt(out, at, chunk))
      return fail(LastFileError());
  if (::fchmod(out.fd(), mode) != 0 || ::fsync(out.fd()) != 0) return fail(errno);
  if (FileSizeOf(out) != size) return fail(LastFileError());
  for (std::uint64_t at = 0; at < size; at += chunk.size()) {
    if (!ReadChunk(in, at, size, chunk) || !ReadChunk(out, at, size, copy))
      return fail(LastFileError());
    if (copy != chunk) return fail(0);
  }
  // Put in place in one step: the target is at every moment the old file or
  // the whole new one.
  const int error = ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  ForgetCachedFile(target);
  ForgetCachedNames();
  return error == 0 || fail(error);
}

namespace {

struct RestoreArchive {
  fs::path path;
  ArchiveKind kind;
  int year;
  std::vector<CInfoZip::Entry> entries;
};

// The backup archives among the files, the year archives first, then the
// whole Archives folder, the templates and the data.
std::vector<RestoreArchive> RestoreArchivesOf(std::span<const fs::path> zips) {
  std::vector<RestoreArchive> archives;
  for (const fs::path& file : zips) {
    int year = 0;
    if (!IsBackupZipName(file.filename().string(), year)) continue;
    const std::string name = LowerAscii(file.filename().string());
    const ArchiveKind kind = year != 0              ? ArchiveKind::Year
                             : name == "data.zip"   ? ArchiveKind::Data
                             : name == "blanks.zip" ? ArchiveKind::Blanks
                                                    : ArchiveKind::Arch;
    archives.push_back({file, kind, year, {}});
  }
  std::stable_sort(
      archives.begin(), archives.end(), [](const RestoreArchive& a, const RestoreArchive& b) {
        return LowerAscii(a.path.filename().string()) < LowerAscii(b.path.filename().string());
      });
  return archives;
}

// Every entry of every archive checked, and the bytes they declare held to
// the cap, before anything is written; the entries are kept with each
// archive.  `extra` bytes more are to be written besides.
RestoreResult CheckArchiveEntries(const fs::path& programFolder,
                                  std::vector<RestoreArchive>& archives, std::uint64_t extra) {
  CInfoZip zip;
  RestoreResult refused;
  std::uint64_t total = extra;
  for (RestoreArchive& a : archives) {
    const std::string zipName = a.path.filename().string();
    auto entries = zip.ListEntries(a.path);
    if (!entries) return Fail(zipName, "архивът е повреден"_cp.c_str());
    if (entries->size() > kMaxRestoreEntries) {
      refused.refused.push_back(zipName + ": " + std::to_string(entries->size()) +
                                " файла"_cp.c_str());
      continue;
    }
    for (const CInfoZip::Entry& e : *entries) {
      total += std::min(e.size, kMaxRestoreEntryBytes + 1);
      if (!IsBackupEntryName(PartOfArchive(a.kind), e.name) || e.size > kMaxRestoreEntryBytes)
        refused.refused.push_back(zipName + ": " + e.name);
    }
    a.entries = std::move(*entries);
  }
  if (!refused.refused.empty()) return refused;
  const std::uint64_t cap = RestoreCap(programFolder);
  if (total > cap) {
    std::string names;
    for (const RestoreArchive& a : archives)
      names += (names.empty() ? "" : ", ") + a.path.filename().string();
    return Fail(names, std::string("разархивирани биха заели "_cp) + std::to_string(total) +
                           " байта, а са допустими "_cp.c_str() + std::to_string(cap) +
                           " байта"_cp.c_str());
  }
  RestoreResult result;
  result.ok = true;
  return result;
}

// Streams the entry into the file; false when it cannot be read or written,
// or holds other than the bytes it declares.  Every byte written counts
// against the budget.
bool UnpackEntry(zip_t* za, zip_uint64_t index, std::uint64_t declared, const fs::path& target,
                 std::uint64_t& budget) {
  const FileHandle out = CreateNewFile(target);
  zip_file_t* entry = out ? zip_fopen_index(za, index, 0) : nullptr;
  if (!entry) return false;
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t written = 0;
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    const std::uint64_t n = std::uint64_t(got);
    if (written + n > declared || n > budget) {
      ok = false;
      break;
    }
    if (!WriteFileAt(out, written, std::span(buffer).first(std::size_t(n)))) {
      ok = false;
      break;
    }
    written += n;
    budget -= n;
  }
  zip_fclose(entry);
  return ok && written == declared && ::fsync(out.fd()) == 0;
}

// The first bytes of the archive's entry, as many as the buffer holds or
// the entry has; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadEntryPrefix(const fs::path& archive,
                                                         zip_uint64_t index, std::size_t size) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) return std::nullopt;
  zip_file_t* entry = zip_fopen_index(za, index, 0);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (entry) {
    std::vector<std::uint8_t> buffer(size);
    std::size_t got = 0;
    zip_int64_t n = 1;
    while (got < size && (n = zip_fread(entry, buffer.data() + got, size - got)) > 0)
      got += std::size_t(n);
    buffer.resize(got);
    if (n >= 0) bytes = std::move(buffer);
    zip_fclose(entry);
  }
  zip_discard(za);
  return bytes;
}

std::string MonthText(int key) {
  int month = 0, year = 0;
  SplitMonthKey(key, month, year);
  return StrPrintf("%02d.%04d", month, year);
}

// What the restore does to the closed months.  The month of the data after
// it is that of the System.cfg it brings, else of the folder's.  The
// archives of that month and later ones are of closes the data do not have:
// the restore brings none of them, and those in Archives are set aside.
struct ClosesPlan {
  std::optional<RestoreResult> refusal;
  bool bringsSettings = false;             // the restore brings System.cfg
  std::optional<SystemSettings> restored;  // it, when it can be read
  std::vector<std::string> setAside;       // names in Archives, with corrected copies
  std::vector<int> undone;                 // their months (MakeMonthKey), oldest first
  // The other files of Archives the restore replaces with other bytes or
  // takes away (ArchivesReplaced), as names in Archives.
  std::vector<std::string> replaced;
};

// The current month of the settings as MakeMonthKey gives it, when it is one
// the archives' names can hold (01.2000-12.2099); else 0.
int ArchiveMonthOf(const SystemSettings& settings) {
  const int month = settings.CurrentMonth(), year = settings.CurrentYear();
  return month >= 1 && month <= 12 && year >= 2000 && year <= 2099 ? MakeMonthKey(month, year) : 0;
}

ClosesPlan PlanCloses(const fs::path& programFolder, const std::vector<RestoreArchive>& archives) {
  ClosesPlan plan;
  // The System.cfg the restore brings: that of the last data archive.
  const RestoreArchive* settingsArchive = nullptr;
  std::size_t settingsEntry = 0;
  for (const RestoreArchive& a : archives)
    for (std::size_t k = 0; a.kind == ArchiveKind::Data && k < a.entries.size(); ++k)
      if (LowerAscii(a.entries[k].name) == "system.cfg") {
        settingsArchive = &a;
        settingsEntry = k;
      }
  int dataMonth = 0;
  plan.bringsSettings = settingsArchive != nullptr;
  if (settingsArchive) {
    const std::string file = settingsArchive->path.filename().string() + ": " +
                             settingsArchive->entries[settingsEntry].name;
    const auto bytes = ReadEntryPrefix(settingsArchive->path, settingsEntry, kSystemSettingsSize);
    plan.restored = bytes ? SystemSettingsOfBytes(*bytes) : std::nullopt;
    // One too short to hold the settings gives no month (the programs start
    // on their defaults): nothing is undone by it.
    if (!plan.restored) return plan;
    dataMonth = ArchiveMonthOf(*plan.restored);
    if (dataMonth == 0) {
      plan.refusal = Fail(file, std::string("текущият месец в него, "_cp) +
                                    StrPrintf("%02d.%04d", plan.restored->CurrentMonth(),
                                              plan.restored->CurrentYear()) +
                                    std::string(" г., не е допустим"_cp));
      return plan;
    }
  } else if (const auto folder =
                 ReadSystemSettingsFile(FindDataFile(programFolder, "System.cfg"))) {
    dataMonth = ArchiveMonthOf(*folder);
  }
  if (dataMonth == 0) return plan;
  for (const RestoreArchive& a : archives) {
    if (a.kind != ArchiveKind::Year && a.kind != ArchiveKind::Arch) continue;
    for (const CInfoZip::Entry& e : a.entries)
      if (const int month = MonthOfArchiveName(e.name, true);
          month >= dataMonth && e.name.find('/') == std::string::npos) {
        plan.refusal =
            Fail(a.path.filename().string() + ": " + e.name,
                 std::string("архив на месец "_cp) + MonthText(month) +
                     std::string(" г., който не е приключен: текущият месец на данните е "_cp) +
                     MonthText(dataMonth) + std::string(" г."_cp));
        return plan;
      }
  }
  if (!plan.restored) return plan;
  for (const fs::path& file : ListFolderFiles(FindDataFile(programFolder, "Archives"), "*.dat")) {
    const std::string name = file.filename().string();
    const int month = MonthOfArchiveName(name, true);
    if (month < dataMonth) continue;
    plan.setAside.push_back(name);
    if (std::find(plan.undone.begin(), plan.undone.end(), month) == plan.undone.end())
      plan.undone.push_back(month);
  }
  std::sort(plan.undone.begin(), plan.undone.end());
  return plan;
}

// The folder given for the archives set aside when it is a folder
// OldData-... of the program folder not made yet, else a new one.
fs::path KeptFolderOf(const fs::path& programFolder, const fs::path& given) {
  std::error_code ec;
  if (!given.empty() && given.filename() == "Archives" &&
      given.parent_path().parent_path() == programFolder &&
      given.parent_path().filename().string().starts_with("OldData-") &&
      !fs::exists(fs::symlink_status(given.parent_path(), ec)))
    return given;
  return NewOldDataFolder(programFolder) / "Archives";
}

// The folders of the archives set aside go again when they hold nothing
// (a restore that did not take place).
void RemoveEmptyKeptFolder(const fs::path& keptFolder) {
  std::error_code ec;
  fs::remove(keptFolder, ec);
  fs::remove(keptFolder.parent_path(), ec);
}

// Where each file of the restore comes from: an entry of a later archive
// replaces one of the same name in an earlier one.
struct Source {
  std::string rel;
  std::size_t archive = 0;
  std::size_t entry = 0;
};
struct RestoreFiles {
  std::map<std::string, Source> files;  // by lower-case name
  // The corrected copies a year archive takes away (those it brings aside).
  std::vector<std::string> removals;
};

RestoreFiles FilesOfRestore(const fs::path& programFolder,
                            const std::vector<RestoreArchive>& archives) {
  RestoreFiles out;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    const RestoreArchive& a = archives[i];
    const std::string_view folder = a.kind == ArchiveKind::Data     ? std::string_view()
                                    : a.kind == ArchiveKind::Blanks ? std::string_view("Blanks")
                                                                    : std::string_view("Archives");
    std::vector<int> years;
    if (a.kind == ArchiveKind::Year) years.push_back(a.year);
    for (std::size_t k = 0; k < a.entries.size(); ++k) {
      const std::string& name = a.entries[k].name;
      const std::string rel = DataName(programFolder, folder, name);
      out.files[LowerAscii(rel)] = {rel, i, k};
      if (a.kind != ArchiveKind::Year || name.find('/') != std::string::npos) continue;
      if (const int year = YearOfMonthArchive(name);
          year != 0 && std::find(years.begin(), years.end(), year) == years.end())
        years.push_back(year);
    }
    for (const int year : years)
      for (const std::string& name : CorrectedMonthFileNames(year))
        out.removals.push_back(DataName(programFolder, "Archives", name));
  }
  return out;
}

// The name in Archives of a name relative to the program folder below it.
std::string InArchives(const std::string& rel) {
  return rel.substr(rel.find('/') + 1);
}

// Whether the file holds the bytes of the archive's entry: nullopt when the
// file or the entry cannot be read.
std::optional<bool> SameAsEntry(const fs::path& archive, zip_uint64_t index,
                                std::uint64_t declared, const fs::path& file) {
  std::uint64_t size = 0;
  const FileHandle in = OpenFileForReading(file, &size);
  if (!in) return std::nullopt;
  if (size != declared) return false;
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) return std::nullopt;
  zip_file_t* entry = zip_fopen_index(za, index, 0);
  std::optional<bool> same;
  if (entry) {
    std::vector<std::uint8_t> packed(kCopyChunk), chunk;
    std::uint64_t at = 0;
    same = true;
    while (*same && at < size) {
      if (!ReadChunk(in, at, size, chunk)) {
        same = std::nullopt;
        break;
      }
      std::size_t got = 0;
      zip_int64_t n = 1;
      while (got < chunk.size() && (n = zip_fread(entry, packed.data() + got, chunk.size() - got)) > 0)
        got += std::size_t(n);
      if (n < 0) {
        same = std::nullopt;
        break;
      }
      same = got == chunk.size() && std::equal(chunk.begin(), chunk.end(), packed.begin());
      at += chunk.size();
    }
    zip_fclose(entry);
  }
  zip_discard(za);
  return same;
}

// The files of Archives, besides those set aside, that the restore replaces
// with other bytes or takes away (a year's corrected copies it does not
// bring): they are kept with the archives set aside, so that no archive is
// lost.  Refused, naming the file, when one cannot be read to compare.
std::optional<RestoreResult> ArchivesReplaced(const fs::path& programFolder,
                                              const std::vector<RestoreArchive>& archives,
                                              const RestoreFiles& restore, ClosesPlan& plan) {
  std::vector<std::string> setAside;
  for (const std::string& name : plan.setAside)
    setAside.push_back(LowerAscii(DataName(programFolder, "Archives", name)));
  const auto isSetAside = [&](const std::string& rel) {
    return std::find(setAside.begin(), setAside.end(), LowerAscii(rel)) != setAside.end();
  };
  const auto isFile = [&](const std::string& rel) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(programFolder / rel, ec));
  };
  const auto unreadable = [&](const fs::path& file) {
    return Fail(file.string(), std::string("файлът не може да бъде прочетен"_cp) +
                                   (LastFileError() != 0 ? " (" + FileErrorText(LastFileError()) + ")"
                                                         : std::string()));
  };
  std::vector<std::string> replaced;
  for (const auto& [key, source] : restore.files) {
    const RestoreArchive& a = archives[source.archive];
    if ((a.kind != ArchiveKind::Year && a.kind != ArchiveKind::Arch) || isSetAside(source.rel) ||
        !isFile(source.rel))
      continue;
    ClearFileError();
    const std::optional<bool> same = SameAsEntry(a.path, source.entry,
                                                 a.entries[source.entry].size,
                                                 programFolder / source.rel);
    if (!same) {
      if (!OpenFileForReading(programFolder / source.rel)) return unreadable(programFolder / source.rel);
      return Fail(a.path.filename().string() + ": " + a.entries[source.entry].name,
                  "архивът е повреден"_cp.c_str());
    }
    if (!*same) replaced.push_back(InArchives(source.rel));
  }
  for (const std::string& rel : restore.removals)
    if (!restore.files.contains(LowerAscii(rel)) && !isSetAside(rel) && isFile(rel) &&
        std::find(replaced.begin(), replaced.end(), InArchives(rel)) == replaced.end())
      replaced.push_back(InArchives(rel));
  std::sort(replaced.begin(), replaced.end());
  plan.replaced = std::move(replaced);
  return std::nullopt;
}

// The months of the month archives and corrected copies among the names.
std::vector<int> MonthsOfNames(const std::vector<std::string>& names) {
  std::vector<int> months;
  for (const std::string& name : names)
    if (const int month = MonthOfArchiveName(fs::path(name).filename().string(), true);
        month != 0 && std::find(months.begin(), months.end(), month) == months.end())
      months.push_back(month);
  std::sort(months.begin(), months.end());
  return months;
}

}  // namespace

RestoreResult CheckRestoreArchives(const fs::path& programFolder, std::span<const fs::path> zips) {
  std::vector<RestoreArchive> archives = RestoreArchivesOf(zips);
  std::uint64_t zipBytes = 0;
  for (const RestoreArchive& a : archives) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(a.path, ec);
    if (!ec) zipBytes += size;
  }
  return CheckArchiveEntries(programFolder, archives, zipBytes);
}

RestoreResult PlanRestoreCloses(const fs::path& programFolder, std::span<const fs::path> zips) {
  std::vector<RestoreArchive> archives = RestoreArchivesOf(zips);
  CInfoZip zip;
  for (RestoreArchive& a : archives) {
    auto entries = zip.ListEntries(a.path);
    if (!entries) return Fail(a.path.filename().string(), "архивът е повреден"_cp.c_str());
    a.entries = std::move(*entries);
  }
  ClosesPlan plan = PlanCloses(programFolder, archives);
  if (plan.refusal) return *plan.refusal;
  if (auto refused =
          ArchivesReplaced(programFolder, archives, FilesOfRestore(programFolder, archives), plan))
    return *refused;
  RestoreResult result;
  result.ok = true;
  result.undone = std::move(plan.undone);
  result.replaced = std::move(plan.replaced);
  result.replacedMonths = MonthsOfNames(result.replaced);
  if (!result.undone.empty() || !result.replaced.empty())
    result.keptFolder = KeptFolderOf(programFolder, {});
  return result;
}

RestoreResult RestoreArchives(const fs::path& programFolder, const fs::path& scratch,
                              const fs::path& keptFolder) {
  // Whole-folder work from its checks to its end: nothing else writes the
  // folder meanwhile, and another program's work under way (a close, a
  // restore, a conversion, a backup) is left to it, with nothing changed.
  const FolderWork work = FolderWork::Take(programFolder, kRestoreJournal);
  if (!work) return FolderWorkRefusal(programFolder);
  std::vector<RestoreArchive> archives = RestoreArchivesOf(ListFolderFiles(scratch, "*.zip"));
  if (RestoreResult checked = CheckArchiveEntries(programFolder, archives, 0); !checked.ok)
    return checked;
  ClosesPlan plan = PlanCloses(programFolder, archives);
  if (plan.refusal) return *plan.refusal;
  RestoreFiles restore = FilesOfRestore(programFolder, archives);
  if (auto refused = ArchivesReplaced(programFolder, archives, restore, plan)) return *refused;
  std::map<std::string, Source>& files = restore.files;
  const std::vector<std::string>& removals = restore.removals;
  const std::uint64_t cap = RestoreCap(programFolder);

  // The euro converter's marker (and its copy in the journal of a close)
  // goes with the data of a month in euro only: data of a month up to
  // 12.2025 are in leva, and their close into 01.2026 is to convert them.
  // The month is that of the System.cfg in place after the restore, so the
  // marker the archive brings is put in only once that is known.
  std::map<std::string, Source> marker;
  if (const auto it = files.find(LowerAscii(kEuroConversionMarker)); it != files.end()) {
    marker.insert(*it);
    files.erase(it);
  }

  // The archives of the closes the restore undoes are kept, with their
  // corrected copies and every other file of Archives the restore replaces
  // with other bytes or takes away, in a new folder
  // OldData-<date-time>/Archives of the program folder, where nothing takes
  // them for archives.
  const fs::path archivesFolder = FindDataFile(programFolder, "Archives");
  const fs::path kept = plan.setAside.empty() && plan.replaced.empty()
                            ? fs::path()
                            : KeptFolderOf(programFolder, keptFolder);
  const std::string keptName =
      kept.empty() ? std::string() : kept.parent_path().filename().string();
  std::vector<std::string> setAside;  // as names relative to the program folder, lower case
  for (const std::string& name : plan.setAside)
    setAside.push_back(LowerAscii(DataName(programFolder, "Archives", name)));
  // The journal of a restore cut off names the folder, which then goes again
  // with the files put back.
  FileSwap swap(programFolder, std::string(kRestoreJournal));
  swap.SetNote(keptName);
  struct KeptFolderGoesUnlessRestored {
    fs::path folder;  // emptied once the restore took place
    ~KeptFolderGoesUnlessRestored() {
      if (!folder.empty()) RemoveEmptyKeptFolder(folder);
    }
  } keptGoes{kept};

  // Unpacked straight into the journal, then put in place together.
  if (!swap.Begin()) {
    if (LastFileError() == kFolderLockFileError) return FolderWorkRefusal(programFolder);
    return Fail((programFolder / std::string(kRestoreJournal)).string(),
                FileSwap::Held(programFolder, kRestoreJournal)
                    ? "разархивирането се извършва от друга програма"_cp.c_str()
                    : "папката не може да бъде създадена"_cp.c_str());
  }
  for (const std::string& rel : removals)
    if (!files.contains(LowerAscii(rel)) &&
        std::find(setAside.begin(), setAside.end(), LowerAscii(rel)) == setAside.end() &&
        !swap.StageRemoval(rel))
      return Fail(rel, "файлът не може да бъде изтрит"_cp.c_str());
  // The journal of a close left in the folder (one whose folder could not
  // be removed after it stored its month) holds files of the data now
  // replaced: a start after the restore must not take it for a close cut
  // off and put those files back over the restored ones.  Its manifest goes
  // with the data.
  if (const std::string manifest = FileSwap::ManifestName(kMonthCloseJournal);
      FileSwap::Pending(programFolder, kMonthCloseJournal) && !swap.StageRemoval(manifest))
    return Fail(manifest, "файлът не може да бъде изтрит"_cp.c_str());
  std::uint64_t budget = cap;
  // Unpacks the files into the journal; a failure, or nothing.
  const auto unpack =
      [&](const std::map<std::string, Source>& which) -> std::optional<RestoreResult> {
    for (std::size_t i = 0; i < archives.size(); ++i) {
      const RestoreArchive& a = archives[i];
      if (std::none_of(which.begin(), which.end(),
                       [&](const auto& file) { return file.second.archive == i; }))
        continue;
      const std::string zipName = a.path.filename().string();
      int err = 0;
      zip_t* za = zip_open(a.path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
      if (!za) return Fail(zipName, "архивът е повреден"_cp.c_str());
      for (const auto& [key, source] : which) {
        if (source.archive != i) continue;
        const CInfoZip::Entry& e = a.entries[source.entry];
        const fs::path staged = swap.Stage(source.rel);
        if (staged.empty()) {
          zip_discard(za);
          return Fail(source.rel, "файлът не може да бъде записан"_cp.c_str());
        }
        if (!UnpackEntry(za, source.entry, e.size, staged, budget)) {
          zip_discard(za);
          return Fail(zipName + ": " + e.name, "файлът не е разархивиран изцяло"_cp.c_str());
        }
      }
      zip_discard(za);
    }
    return std::nullopt;
  };
  if (auto failed = unpack(files)) return *failed;
  const std::optional<SystemSettings> settings =
      plan.bringsSettings ? plan.restored
                          : ReadSystemSettingsFile(FindDataFile(programFolder, "System.cfg"));
  if (!settings || IsEuroPeriod(settings->CurrentMonth(), settings->CurrentYear())) {
    if (auto failed = unpack(marker)) return *failed;
  } else {
    for (const std::string& rel : EuroConversionMarkerNames(programFolder))
      if (!swap.StageRemoval(rel)) return Fail(rel, "файлът не може да бъде изтрит"_cp.c_str());
  }
  // The data of a month not closed yet: the archives of that month and of
  // later ones, made by closes the restore undoes, are moved into the kept
  // folder (copied there, read back, and taken out of Archives in the same
  // swap), so the month is closed again over none and no archive is lost.
  // The other files of Archives it replaces or takes away are copied there
  // the same way (their places are taken by the restore's own staging).
  const auto keep = [&](const std::string& name) -> std::optional<RestoreResult> {
    const fs::path staged = swap.Stage((fs::path(keptName) / "Archives" / name).string());
    if (std::string why; staged.empty() || !CopyFileChecked(archivesFolder / name, staged, &why)) {
      // An archive that cannot be read is named, not its copy never made.
      ClearFileError();
      if (!staged.empty() && !OpenFileForReading(archivesFolder / name))
        return Fail((archivesFolder / name).string(), why);
      return Fail((kept / name).string(),
                  why.empty() ? "файлът не може да бъде записан"_cp.c_str() : why);
    }
    return std::nullopt;
  };
  for (const std::string& name : plan.setAside) {
    if (auto failed = keep(name)) return *failed;
    if (!swap.StageRemoval(DataName(programFolder, "Archives", name)))
      return Fail((archivesFolder / name).string(), "файлът не може да бъде изтрит"_cp.c_str());
  }
  for (const std::string& name : plan.replaced)
    if (auto failed = keep(name)) return *failed;
  if (!swap.Commit())
    return Fail(programFolder.string(), "файловете не могат да бъдат заменени"_cp.c_str());
  keptGoes.folder.clear();
  (void)swap.Finish();  // a journal left behind is found at the next start
  RestoreResult result;
  result.ok = true;
  result.undone = plan.undone;
  result.replaced = plan.replaced;
  result.replacedMonths = MonthsOfNames(plan.replaced);
  result.keptFolder = kept;
  return result;
}

std::string UndoneMonthsText(std::span<const int> undone) {
  std::string text;
  for (std::size_t i = 0; i < undone.size();) {
    std::size_t last = i;
    for (;;) {
      int month = 0, year = 0;
      SplitMonthKey(undone[last], month, year);
      NextMonth(month, year);
      if (last + 1 == undone.size() || undone[last + 1] != MakeMonthKey(month, year)) break;
      ++last;
    }
    if (!text.empty()) text += ", ";
    text += MonthText(undone[i]);
    if (last > i) text += " - " + MonthText(undone[last]);
    i = last + 1;
  }
  return text;
}

bool RollBackUnfinishedRestore(const fs::path& programFolder, bool& found) {
  found = FileSwap::Pending(programFolder, kRestoreJournal);
  // The folder the restore was setting archives aside in, as its journal
  // names it: it goes again, once empty, with the restore.
  const std::optional<std::string> kept = FileSwap::PendingNote(programFolder, kRestoreJournal);
  if (!FileSwap::RollBackPending(programFolder, kRestoreJournal)) return false;
  if (kept && kept->starts_with("OldData-") && kept->find('/') == std::string::npos)
    RemoveEmptyKeptFolder(programFolder / *kept / "Archives");
  // A restore cut off before its commit has no manifest, but its kept
  // folder was made when its first copy was staged: an OldData-.../Archives
  // that holds nothing goes, and so does an OldData-... left empty, while no
  // restore holds the folder (one under way fills its own at its commit).
  if (const FolderWork work = FolderWork::Take(programFolder, kRestoreJournal)) {
    std::error_code ec;
    for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code statError;
      if (!it->path().filename().string().starts_with("OldData-") ||
          !fs::is_directory(it->symlink_status(statError)))
        continue;
      const fs::path archives = it->path() / "Archives";
      if (fs::is_directory(fs::symlink_status(archives, statError)) &&
          fs::is_empty(archives, statError) && !statError)
        RemoveEmptyKeptFolder(archives);
      else if (fs::is_empty(it->path(), statError) && !statError)
        fs::remove(it->path(), statError);  // cut off before its Archives was made
    }
  }
  return true;
}
