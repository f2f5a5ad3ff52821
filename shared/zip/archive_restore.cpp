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
#include "payroll/engine/month_close.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/file_cache.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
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

// The month of a month archive or a corrected copy ("S_", "SD_", "P_",
// "PM_", "SC_", "SDC_" or "PC_" and "mm_yy.dat") as year × 12 + month - 1;
// -1 for any other name.
int MonthOfMonthArchive(std::string_view name) {
  const std::size_t n = name.size();
  if (n < 10 || !EqualNoCase(name.substr(n - 4), ".dat") || name[n - 7] != '_') return -1;
  const std::string_view prefix = name.substr(0, n - 9);
  constexpr std::string_view kPrefixes[] = {"S_", "SD_", "P_", "PM_", "SC_", "SDC_", "PC_"};
  if (std::none_of(std::begin(kPrefixes), std::end(kPrefixes),
                   [&](std::string_view p) { return EqualNoCase(prefix, p); }))
    return -1;
  const int mm = TwoDigits(name, n - 9), yy = TwoDigits(name, n - 6);
  if (mm < 1 || mm > 12 || yy < 0) return -1;
  return (2000 + yy) * 12 + mm - 1;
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

RestoreResult RestoreArchives(const fs::path& programFolder, const fs::path& scratch) {
  // Whole-folder work from its checks to its end: nothing else writes the
  // folder meanwhile, and another program's work under way (a close, a
  // restore, a conversion, a backup) is left to it, with nothing changed.
  const FolderWork work = FolderWork::Take(programFolder, kRestoreJournal);
  if (!work) return FolderWorkRefusal(programFolder);
  std::vector<RestoreArchive> archives = RestoreArchivesOf(ListFolderFiles(scratch, "*.zip"));
  if (RestoreResult checked = CheckArchiveEntries(programFolder, archives, 0); !checked.ok)
    return checked;
  const std::uint64_t cap = RestoreCap(programFolder);

  // Where each file comes from: an entry of a later archive replaces one of
  // the same name in an earlier one.
  struct Source {
    std::string rel;
    std::size_t archive = 0;
    std::size_t entry = 0;
  };
  std::map<std::string, Source> files;  // by lower-case name
  std::vector<std::string> removals;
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
      files[LowerAscii(rel)] = {rel, i, k};
      if (a.kind != ArchiveKind::Year || name.find('/') != std::string::npos) continue;
      if (const int year = YearOfMonthArchive(name);
          year != 0 && std::find(years.begin(), years.end(), year) == years.end())
        years.push_back(year);
    }
    for (const int year : years)
      for (const std::string& name : CorrectedMonthFileNames(year))
        removals.push_back(DataName(programFolder, "Archives", name));
  }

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

  // Unpacked straight into the journal, then put in place together.
  FileSwap swap(programFolder, std::string(kRestoreJournal));
  if (!swap.Begin()) {
    if (LastFileError() == kFolderLockFileError) return FolderWorkRefusal(programFolder);
    return Fail((programFolder / std::string(kRestoreJournal)).string(),
                FileSwap::Held(programFolder, kRestoreJournal)
                    ? "разархивирането се извършва от друга програма"_cp.c_str()
                    : "папката не може да бъде създадена"_cp.c_str());
  }
  for (const std::string& rel : removals)
    if (!files.contains(LowerAscii(rel)) && !swap.StageRemoval(rel))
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
  fs::path settingsFile = FindDataFile(programFolder, "System.cfg");
  bool settingsRestored = false;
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
        if (key == "system.cfg") {
          settingsFile = staged;
          settingsRestored = true;
        }
      }
      zip_discard(za);
    }
    return std::nullopt;
  };
  if (auto failed = unpack(files)) return *failed;
  const std::optional<SystemSettings> settings = ReadSystemSettingsFile(settingsFile);
  if (!settings || IsEuroPeriod(settings->CurrentMonth(), settings->CurrentYear())) {
    if (auto failed = unpack(marker)) return *failed;
  } else {
    for (const std::string& rel : EuroConversionMarkerNames(programFolder))
      if (!swap.StageRemoval(rel)) return Fail(rel, "файлът не може да бъде изтрит"_cp.c_str());
  }
  // The data of a month not closed yet: the archives of that month and of
  // later ones, made by closes the restore undoes, go unless the restore
  // brings them, so the month is closed again over none.
  if (settingsRestored && settings) {
    const int restoredMonth = settings->CurrentYear() * 12 + settings->CurrentMonth() - 1;
    for (const fs::path& file : ListFolderFiles(FindDataFile(programFolder, "Archives"), "*.dat")) {
      const std::string name = file.filename().string();
      const std::string rel = DataName(programFolder, "Archives", name);
      if (MonthOfMonthArchive(name) >= restoredMonth && !files.contains(LowerAscii(rel)) &&
          std::find(removals.begin(), removals.end(), rel) == removals.end() &&
          !swap.StageRemoval(rel))
        return Fail(rel, "файлът не може да бъде изтрит"_cp.c_str());
    }
  }
  if (!swap.Commit())
    return Fail(programFolder.string(), "файловете не могат да бъдат заменени"_cp.c_str());
  (void)swap.Finish();  // a journal left behind is found at the next start
  RestoreResult result;
  result.ok = true;
  return result;
}

bool RollBackUnfinishedRestore(const fs::path& programFolder, bool& found) {
  found = FileSwap::Pending(programFolder, kRestoreJournal);
  return FileSwap::RollBackPending(programFolder, kRestoreJournal);
}
