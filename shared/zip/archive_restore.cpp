#include "shared/zip/archive_restore.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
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

bool BelongsToSomeYear(std::string_view name) {
  for (int year = 2000; year <= 2100; ++year)
    if (IsArchiveFileOfYear(name, year)) return true;
  return false;
}

bool AcceptEntry(ArchiveKind kind, int year, std::string_view name) {
  if (!IsPlainVisibleName(name)) return false;
  switch (kind) {
    case ArchiveKind::Data: {
      const std::string text(name);
      return std::any_of(DataFileMasks().begin(), DataFileMasks().end(), [&](std::string_view m) {
        return fnmatch(std::string(m).c_str(), text.c_str(), FNM_CASEFOLD) == 0;
      });
    }
    case ArchiveKind::Blanks:
      return name.find('.') != std::string_view::npos;
    case ArchiveKind::Year:
      return IsArchiveFileOfYear(name, year);
    case ArchiveKind::Arch:
      return BelongsToSomeYear(name);
  }
  return false;
}

RestoreResult Fail(std::string file, std::string reason) {
  RestoreResult result;
  result.file = std::move(file);
  result.reason = std::move(reason);
  return result;
}

// The name of the file in the program folder, relative to it: an existing
// file (or folder) of another letter case keeps its name.
std::string DataName(const fs::path& programFolder, std::string_view folder,
                     std::string_view name) {
  if (folder.empty()) return FindDataFile(programFolder, name).filename().string();
  const fs::path sub = FindDataFile(programFolder, folder);
  return sub.filename().string() + "/" + FindDataFile(sub, name).filename().string();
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

bool CopyFileChecked(const fs::path& source, const fs::path& target) {
  const auto bytes = LoadFileToGlobal(source);
  if (!bytes || !WriteFileAtomic(target, *bytes)) return false;
  const auto copy = LoadFileToGlobal(target);
  return copy && *copy == *bytes;
}

RestoreResult RestoreArchives(const fs::path& programFolder, const fs::path& scratch) {
  struct Archive {
    fs::path path;
    ArchiveKind kind;
    int year;
    std::vector<CInfoZip::Entry> entries;
  };
  std::vector<Archive> archives;
  for (const fs::path& file : ListFolderFiles(scratch, "*.zip")) {
    int year = 0;
    if (!IsBackupZipName(file.filename().string(), year)) continue;
    const std::string name = LowerAscii(file.filename().string());
    const ArchiveKind kind = year != 0              ? ArchiveKind::Year
                             : name == "data.zip"   ? ArchiveKind::Data
                             : name == "blanks.zip" ? ArchiveKind::Blanks
                                                    : ArchiveKind::Arch;
    archives.push_back({file, kind, year, {}});
  }
  // The year archives first, then the whole Archives folder, the templates
  // and the data.
  std::stable_sort(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
    return LowerAscii(a.path.filename().string()) < LowerAscii(b.path.filename().string());
  });

  // Every entry of every archive checked before anything is unpacked.
  CInfoZip zip;
  RestoreResult refused;
  for (Archive& a : archives) {
    const std::string zipName = a.path.filename().string();
    auto entries = zip.ListEntries(a.path);
    if (!entries) return Fail(zipName, "архивът е повреден"_cp.c_str());
    if (entries->size() > kMaxRestoreEntries) {
      refused.refused.push_back(zipName + ": " +
                                StrPrintf("%zu файла"_cp.c_str(), entries->size()));
      continue;
    }
    std::uint64_t total = 0;
    for (const CInfoZip::Entry& e : *entries) {
      total += e.size;
      if (!AcceptEntry(a.kind, a.year, e.name) || e.size > kMaxRestoreEntryBytes)
        refused.refused.push_back(zipName + ": " + e.name);
    }
    if (total > kMaxRestoreArchiveBytes)
      refused.refused.push_back(
          zipName + ": " +
          StrPrintf("%llu байта"_cp.c_str(), static_cast<unsigned long long>(total)));
    a.entries = std::move(*entries);
  }
  if (!refused.refused.empty()) return refused;

  // Unpacked into the scratch folder and checked there.
  zip.LoadUnzipDll();
  std::map<std::string, std::pair<std::string, fs::path>> files;  // by lower-case name
  std::vector<std::string> removals;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    const Archive& a = archives[i];
    const std::string zipName = a.path.filename().string();
    const fs::path out = scratch / ("unpacked-" + std::to_string(i));
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !zip.Unzip(a.path, out))
      return Fail(zipName, "архивът не може да бъде разархивиран"_cp.c_str());
    const std::string_view folder = a.kind == ArchiveKind::Data     ? std::string_view()
                                    : a.kind == ArchiveKind::Blanks ? std::string_view("Blanks")
                                                                    : std::string_view("Archives");
    for (const CInfoZip::Entry& e : a.entries) {
      const fs::path unpacked = out / e.name;
      std::error_code sizeError;
      if (fs::file_size(unpacked, sizeError) != e.size || sizeError)
        return Fail(zipName + ": " + e.name, "файлът не е разархивиран изцяло"_cp.c_str());
      const std::string rel = DataName(programFolder, folder, e.name);
      files[LowerAscii(rel)] = {rel, unpacked};
    }
    if (a.kind == ArchiveKind::Year)
      for (const std::string& name : CorrectedMonthFileNames(a.year))
        removals.push_back(DataName(programFolder, "Archives", name));
  }

  // The files take their places together.
  FileSwap swap(programFolder, std::string(kRestoreJournal));
  if (!swap.Begin())
    return Fail((programFolder / std::string(kRestoreJournal)).string(),
                "папката не може да бъде създадена"_cp.c_str());
  for (const std::string& rel : removals)
    if (!files.contains(LowerAscii(rel)) && !swap.StageRemoval(rel))
      return Fail(rel, "файлът не може да бъде изтрит"_cp.c_str());
  for (const auto& [key, file] : files)
    if (!swap.StageCopy(file.first, file.second))
      return Fail(file.first, "файлът не може да бъде записан"_cp.c_str());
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
