#include "shared/zip/info_zip.h"

#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/zip/archive_restore.h"

namespace {

// Deflate at its fastest level: a backup of a large company stays well within
// the time of a month close, at a size close to the default level's.
constexpr zip_uint32_t kCompressionLevel = 1;

constexpr std::array<std::string_view, 8> kDataFileMasks = {"*.dat", "*.stdf", "*.cfg", "*.frm",
                                                            "*.btf", "*.txt",  "*.ndx", "*.bin"};

// A name an entry may be written under: one plain file name.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// A name an entry may be stored under: plain names joined by '/'.
bool IsEntryPath(std::string_view name) {
  for (std::size_t start = 0;;) {
    const std::size_t end = name.find('/', start);
    if (!IsPlainName(name.substr(start, end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ArchiveErrorText(zip_t* za) {
  return zip_error_strerror(zip_get_error(za));
}

// The file system's error behind a library error; 0 when there is none.
int SystemErrorOf(const zip_error_t* error) {
  return zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
}

// The text of a path in the code page of the messages.
std::string PathText(const std::filesystem::path& path) {
  return cp1251::FromUtf8(path.string());
}

// What is known of an entry as it is stored: the CRC of its file's bytes,
// and the size and CRC-32 of its packed bytes.
struct PackedEntry {
  std::uint32_t crc = 0;
  std::uint64_t packedSize = 0;
  std::uint32_t packedCrc = 0;
  bool operator==(const PackedEntry&) const = default;
};

// Reads the entry to its end, as stored (ZIP_FL_COMPRESSED) or unpacked (0:
// the library checks its CRC at the end); `total` gets the number of bytes
// and `crc`, when given, their CRC-32.  Empty on success, else why not.
std::string ReadEntryBytes(zip_t* za, zip_uint64_t index, zip_flags_t flags,
                           std::vector<char>& buffer, std::uint64_t& total, uLong* crc) {
  zip_file_t* entry = zip_fopen_index(za, index, flags);
  if (!entry) return ArchiveErrorText(za);
  std::string problem;
  total = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) {
      problem = zip_error_strerror(zip_file_get_error(entry));
      break;
    }
    if (got == 0) break;
    if (crc) *crc = crc32(*crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(got));
    total += std::uint64_t(got);
  }
  zip_fclose(entry);
  return problem;
}

// Reads the packed bytes of the entry; empty on success, else why not.
std::string ReadPackedEntry(zip_t* za, zip_uint64_t index, const zip_stat_t& st,
                            std::vector<char>& buffer, PackedEntry& entry) {
  if (!(st.valid & ZIP_STAT_CRC) || !(st.valid & ZIP_STAT_COMP_SIZE))
    return std::string("файлът не е архивиран цял: "_cp) + st.name;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t total = 0;
  std::string problem = ReadEntryBytes(za, index, ZIP_FL_COMPRESSED, buffer, total, &crc);
  if (problem.empty() && total != st.comp_size)
    problem = std::string("файлът не е архивиран цял: "_cp) + st.name;
  entry = {st.crc, total, std::uint32_t(crc)};
  return problem;
}

// Reads every entry of the archive whole (the library checks each one's
// CRC) and, when given, compares names and sizes with the files it was
// given.  The entries named in `copied` were copied as they were stored
// elsewhere: their packed bytes are checked against what is known of them
// instead.  `packed`, when given, gets what is known of every entry.  Empty
// on success, else why not.
std::string CheckArchive(const std::filesystem::path& archive,
                         const std::map<std::string, std::uint64_t>* expected,
                         const std::map<std::string, PackedEntry>* copied = nullptr,
                         std::map<std::string, PackedEntry>* packed = nullptr) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) return ZipErrorText(err);
  std::string problem;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (expected && count != zip_int64_t(expected->size()))
    problem = "броят на файловете в архива не съвпада"_cp;
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; problem.empty() && i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) {
      problem = ArchiveErrorText(za);
      break;
    }
    if (expected) {
      const auto it = expected->find(st.name);
      if (it == expected->end() || it->second != st.size) {
        problem = std::string("файлът не е архивиран цял: "_cp) + st.name;
        break;
      }
    }
    const PackedEntry* copy = nullptr;
    if (copied)
      if (const auto it = copied->find(st.name); it != copied->end()) copy = &it->second;
    if (!copy) {
      std::uint64_t total = 0;
      problem = ReadEntryBytes(za, zip_uint64_t(i), 0, buffer, total, nullptr);
      if (problem.empty() && total != st.size)
        problem = std::string("файлът не е архивиран цял: "_cp) + st.name;
    }
    if (!problem.empty() || (!copy && !packed)) continue;
    PackedEntry known;
    problem = ReadPackedEntry(za, zip_uint64_t(i), st, buffer, known);
    if (problem.empty() && copy && known != *copy)
      problem = std::string("файлът не е архивиран цял: "_cp) + st.name;
    if (packed) (*packed)[st.name] = known;
  }
  zip_discard(za);
  return problem;
}

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

}  // namespace

// ---- CInfoZip -------------------------------------------------------------------

CInfoZip::~CInfoZip() {
  FreeZipDll();
  FreeUnzipDll();
}

bool CInfoZip::LoadZipDll() {
  zipLoaded_ = true;
  return true;
}

bool CInfoZip::LoadUnzipDll() {
  unzipLoaded_ = true;
  return true;
}

bool CInfoZip::FreeZipDll() {
  zipLoaded_ = false;
  return true;
}

bool CInfoZip::FreeUnzipDll() {
  unzipLoaded_ = false;
  return true;
}

void CInfoZip::SetMessage(int code, std::string_view text, int systemError) {
  message_ = StrPrintf("Zip error %d:\n", code) + std::string(text);
  reason_ = systemError != 0 ? FileErrorText(systemError) : cp1251::FromUtf8(text);
}

bool CInfoZip::Zip(const std::filesystem::path& archive,
                   std::span<const std::filesystem::path> files) {
  std::vector<Item> items;
  for (const std::filesystem::path& file : files)
    items.push_back({file, ExtractFileName(file.string())});
  return ZipItems(archive, items);
}

bool CInfoZip::ZipItems(const std::filesystem::path& archive, std::span<const Item> items) {
  if (!zipLoaded_) {
    error_ = kNotLoaded;
    return false;
  }
  if (archive.empty() || items.empty()) return false;
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE, &err);
  if (!za) {
    SetMessage(err, ZipErrorText(err));
    return false;
  }
  std::vector<std::string> names;
  // The archives entries are copied from, open until the archive is written.
  std::map<std::filesystem::path, zip_t*> sources;
  const auto closeSources = [&] {
    for (const auto& [path, from] : sources)
      if (from) zip_discard(from);
  };
  const auto fail = [&](std::string_view text, int systemError = 0) {
    SetMessage(ZIP_ER_INVAL, text, systemError);
    zip_discard(za);
    closeSources();
    return false;
  };
  // The library's failure, with the file system's error behind it.
  const auto failInArchive = [&] {
    return fail(ArchiveErrorText(za), SystemErrorOf(zip_get_error(za)));
  };
  for (const Item& item : items) {
    const std::filesystem::path& file = item.file;
    const std::string& name = item.name;
    if (!IsEntryPath(name)) return fail(PathText(file));
    // Two files of one name would leave one of them out.
    if (std::find(names.begin(), names.end(), name) != names.end()) return fail(PathText(file));
    names.push_back(name);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return fail(PathText(file), errno);
    if (!S_ISREG(st.st_mode)) return fail(PathText(file));
    zip_t*& from = sources[item.from];
    if (!item.from.empty() && !from) {
      int fromError = 0;
      from = zip_open(item.from.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &fromError);
      if (!from) return fail(PathText(item.from));
    }
    // A whole entry of another archive is copied as it is stored.
    zip_source_t* source = from ? zip_source_zip(za, from, item.fromIndex, 0, 0, -1)
                                : zip_source_file(za, file.c_str(), 0, 0);
    if (!source) return failInArchive();
    const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      return failInArchive();
    }
    if (!from)
      zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, kCompressionLevel);
  }
  // The sources are read now; a file that cannot be read whole fails the
  // close, and the archive stays as it was.
  if (zip_close(za) != 0) return failInArchive();
  closeSources();
  return true;
}

bool CInfoZip::Unzip(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  if (!unzipLoaded_) return false;
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) {
    SetMessage(err, ZipErrorText(err));
    return false;
  }
  bool ok = true;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) {
      ok = false;
      continue;
    }
    const std::string_view name(st.name);
    if (!name.empty() && name.back() == '/') continue;  // a folder
    if (!IsPlainName(name)) {
      SetMessage(ZIP_ER_INVAL, name);
      ok = false;
      continue;
    }
    std::vector<std::uint8_t> bytes(st.size);
    zip_file_t* entry = zip_fopen_index(za, zip_uint64_t(i), 0);
    bool read = entry != nullptr;
    std::uint64_t got = 0;
    while (read && got < bytes.size()) {
      const zip_int64_t n = zip_fread(entry, bytes.data() + got, bytes.size() - got);
      if (n <= 0)
        read = false;
      else
        got += std::uint64_t(n);
    }
    // The CRC is checked once the whole entry has been read: one byte more.
    std::uint8_t extra = 0;
    if (read && zip_fread(entry, &extra, 1) != 0) read = false;
    if (entry) zip_fclose(entry);
    if (!read) {
      SetMessage(ZIP_ER_READ, ArchiveErrorText(za));
      ok = false;
      continue;
    }
    if (!WriteFileAtomic(folder / std::string(name), bytes)) ok = false;
  }
  zip_discard(za);
  return ok;
}

std::optional<std::vector<CInfoZip::Entry>> CInfoZip::ListEntries(
    const std::filesystem::path& archive) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) {
    SetMessage(err, ZipErrorText(err));
    return std::nullopt;
  }
  std::vector<Entry> entries;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
      SetMessage(ZIP_ER_READ, ArchiveErrorText(za));
      zip_discard(za);
      return std::nullopt;
    }
    entries.push_back({st.name, st.size});
  }
  zip_discard(za);
  return entries;
}

// ---- packing helpers ---------------------------------------------------------------

bool ZipOneFile(CInfoZip* zip, const std::filesystem::path& archive,
                const std::filesystem::path& file) {
  if (!zip || archive.empty() || file.empty()) return false;
  return zip->Zip(archive, std::span<const std::filesystem::path>(&file, 1));
}

std::vector<std::filesystem::path> ListFolderFiles(const std::filesystem::path& folder,
                                                   std::string_view mask) {
  std::vector<std::filesystem::path> files;
  const std::string pattern(mask);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with('.') || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
      continue;
    std::error_code statError;
    if (std::filesystem::is_regular_file(it->symlink_status(statError)))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool ZipFolderFiles(CInfoZip* zip, const std::filesystem::path& archive, std::string_view mask,
                    const std::filesystem::path& folder) {
  if (!zip || archive.empty() || mask.empty() || folder.empty()) return false;
  const std::vector<std::filesystem::path> files = ListFolderFiles(folder, mask);
  return files.empty() || zip->Zip(archive, files);
}

std::span<const std::string_view> DataFileMasks() {
  return kDataFileMasks;
}

// ---- the month-end backup ------------------------------------------------------------

std::filesystem::path GetBackupFolder() {
  return FindDataFile(GetProgramFolder(), "Backup");
}

namespace {

BackupRenameCall g_backupRename = nullptr;

// Renames a backup folder; 0, or the errno.
int RenameBackupFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int done = g_backupRename ? g_backupRename(from.c_str(), to.c_str())
                                  : ::rename(from.c_str(), to.c_str());
  return done == 0 ? 0 : errno != 0 ? errno : EIO;
}

// The folders beside the Backup folder: the new backup while it is made,
// and the old one while the new one takes its place.
constexpr std::string_view kNewBackupPrefix = ".backup-new-";
constexpr std::string_view kOldBackupPrefix = ".backup-old-";

std::vector<std::filesystem::path> BackupLeftovers(const std::filesystem::path& program,
                                                   std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(program, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(prefix) && IsDirectory(it->path()))
      found.push_back(it->path());
  std::sort(found.begin(), found.end());
  return found;
}

// A new, empty folder beside the Backup folder, with the prefix.
std::filesystem::path MakeBackupSibling(const std::filesystem::path& program,
                                        std::string_view prefix) {
  std::string templ = (program / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(templ.data())) return {};
  return templ;
}

// Whether the folder holds a whole backup set: a Data.zip, and every backup
// archive in it read whole.  The folder made empty for the old set before
// it is moved there, or one whose removal was cut off, is none.
bool IsWholeBackupSet(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(
          std::filesystem::symlink_status(FindDataFile(folder, "Data.zip"), ec)))
    return false;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    int year = 0;
    std::error_code statError;
    if (IsBackupZipName(it->path().filename().string(), year) &&
        std::filesystem::is_regular_file(it->symlink_status(statError)) &&
        !CheckArchive(it->path(), nullptr).empty())
      return false;
  }
  return !ec;
}

// The previous backup set that a backup left whole beside the Backup folder
// (cut off between its renames, or unable to put it back): of the old
// folders the whole one whose Data.zip was written last.  Empty when none.
std::filesystem::path WholeSetAside(const std::filesystem::path& program) {
  std::filesystem::path newest;
  std::filesystem::file_time_type newestTime{};
  for (const auto& folder : BackupLeftovers(program, kOldBackupPrefix)) {
    if (!IsWholeBackupSet(folder)) continue;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(FindDataFile(folder, "Data.zip"), ec);
    if (ec || (!newest.empty() && written <= newestTime)) continue;
    newest = folder;
    newestTime = written;
  }
  return newest;
}

// Whether a set may lie aside: no Backup folder, and an old folder beside
// it.  Reads no archive.
bool MaybeSetAside(const std::filesystem::path& program) {
  return !FileExists(GetBackupFolder()) && !BackupLeftovers(program, kOldBackupPrefix).empty();
}

// The files of the folder and of its subfolders that the backup part takes,
// each with its name relative to the folder ('/' between folders), in name
// order.  Names beginning with '.' are passed over, and links are not
// followed.
std::vector<CInfoZip::Item> ListBackupFiles(const std::filesystem::path& folder, BackupPart part) {
  std::vector<CInfoZip::Item> items;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code statError;
    const auto status = it->symlink_status(statError);
    if (name.starts_with('.')) {
      if (std::filesystem::is_directory(status)) it.disable_recursion_pending();
      continue;
    }
    if (std::filesystem::is_directory(status) && it.depth() >= kMaxBackupFolderDepth)
      it.disable_recursion_pending();
    if (!std::filesystem::is_regular_file(status)) continue;
    const std::string entry = it->path().lexically_relative(folder).generic_string();
    if (IsBackupEntryName(part, entry)) items.push_back({it->path(), entry});
  }
  std::sort(items.begin(), items.end(),
            [](const CInfoZip::Item& a, const CInfoZip::Item& b) { return a.name < b.name; });
  return items;
}

// A file as a backup packed it: as the file system saw it then, and its
// entry as stored.
struct PackedFile {
  FileStamp stamp;
  PackedEntry entry;
};

// The stamp file of a backup set: what it packed, one line a file.
constexpr std::string_view kStampsName = ".stamps";
constexpr std::string_view kStampsHeader = "backup stamps 1";

std::string_view PartName(BackupPart part) {
  switch (part) {
    case BackupPart::Data:
      return "data";
    case BackupPart::Blanks:
      return "blanks";
    case BackupPart::Archives:
      break;
  }
  return "archives";
}

// A file of the last set: the archive it is in, and how it was packed.
struct StampedFile {
  std::string archive;
  PackedFile file;
};
// By part and entry name.
using BackupStamps = std::map<std::pair<std::string, std::string>, StampedFile>;

// The stamps of the set in the folder; none when it has no stamp file or
// one not whole.
BackupStamps ReadBackupStamps(const std::filesystem::path& set) {
  std::ifstream in(set / std::string(kStampsName), std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kStampsHeader) return {};
  BackupStamps stamps;
  while (std::getline(in, line)) {
    if (line.starts_with("end ")) {
      std::size_t count = 0;
      const char* end = line.data() + line.size();
      const auto [at, error] = std::from_chars(line.data() + 4, end, count);
      const bool whole = error == std::errc() && at == end && count == stamps.size() &&
                         in.peek() == std::ifstream::traits_type::eof();
      return whole ? stamps : BackupStamps();
    }
    // part, archive, name, then the numbers.
    std::array<std::string_view, 4> fields;
    std::string_view rest = line;
    for (std::size_t n = 0; n < 3; ++n) {
      const std::size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) return {};
      fields[n] = rest.substr(0, tab);
      rest.remove_prefix(tab + 1);
    }
    fields[3] = rest;
    StampedFile stamped{std::string(fields[1]), {}};
    PackedFile& f = stamped.file;
    std::istringstream numbers{std::string(fields[3])};
    numbers >> f.stamp.size >> f.stamp.device >> f.stamp.inode >> f.stamp.modifiedNs >>
        f.stamp.changedNs >> f.entry.crc >>
        f.entry.packedSize >> f.entry.packedCrc;
    if (!numbers || !(numbers >> std::ws).eof()) return {};
    stamps[{std::string(fields[0]), std::string(fields[2])}] = std::move(stamped);
  }
  return {};
}

// Writes the stamp file of the set in the folder; a stamp file that cannot
// be written whole is removed (the next backup then packs everything).
void WriteBackupStamps(const std::filesystem::path& set, const BackupStamps& stamps) {
  const std::filesystem::path path = set / std::string(kStampsName);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kStampsHeader << '\n';
    for (const auto& [key, stamped] : stamps) {
      const PackedFile& f = stamped.file;
      out << key.first << '\t' << stamped.archive << '\t' << key.second << '\t' << f.stamp.size
          << ' ' << f.stamp.device << ' ' << f.stamp.inode << ' ' << f.stamp.modifiedNs << ' '
          << f.stamp.changedNs << ' '
          << f.entry.crc << ' ' << f.entry.packedSize << ' ' << f.entry.packedCrc << '\n';
    }
    out << "end " << stamps.size() << '\n';
    out.flush();
    if (out) return;
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// The entries of the last set's archives, opened as they are needed.
class LastSet {
 public:
  LastSet(std::filesystem::path folder, BackupStamps stamps)
      : folder_(std::move(folder)), stamps_(std::move(stamps)) {}
  ~LastSet() {
    for (const auto& [name, za] : open_)
      if (za) zip_discard(za);
  }
  LastSet(const LastSet&) = delete;
  LastSet& operator=(const LastSet&) = delete;

  // Points the item at its entry in the last set when its file is the one
  // that set packed, unchanged, and that entry is stored as the set
  // recorded it; gives what is known of the entry then.
  std::optional<PackedEntry> TakeOver(BackupPart part, CInfoZip::Item& item,
                                      const FileStamp& now) {
    const auto stamp = stamps_.find({std::string(PartName(part)), item.name});
    if (stamp == stamps_.end() || stamp->second.file.stamp != now) return std::nullopt;
    const std::string& archive = stamp->second.archive;
    const std::filesystem::path path = FindDataFile(folder_, archive);
    zip_t*& za = open_[archive];
    if (!za && !tried_[archive]) {
      tried_[archive] = true;
      int err = 0;
      za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    }
    if (!za) return std::nullopt;
    const zip_int64_t index = zip_name_locate(za, item.name.c_str(), ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(za, zip_uint64_t(index), ZIP_FL_ENC_RAW, &st) != 0)
      return std::nullopt;
    const PackedEntry& known = stamp->second.file.entry;
    const zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if ((st.valid & needed) != needed || st.size != now.size || st.crc != known.crc ||
        st.comp_size != known.packedSize ||
        (st.comp_method != ZIP_CM_DEFLATE && st.comp_method != ZIP_CM_STORE) ||
        ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE))
      return std::nullopt;
    item.from = path;
    item.fromIndex = zip_uint64_t(index);
    return known;
  }

 private:
  std::filesystem::path folder_;
  BackupStamps stamps_;
  std::map<std::string, zip_t*> open_;
  std::map<std::string, bool> tried_;
};

}  // namespace

void SetBackupRenameCall(BackupRenameCall call) {
  g_backupRename = call;
}

std::filesystem::path FindBackupSetAside() {
  const std::filesystem::path program = GetProgramFolder();
  if (!MaybeSetAside(program) || WorkLockHeld(program, kBackupWork)) return {};
  return WholeSetAside(program);
}

BackupSetAside PutBackBackupSetAside() {
  const std::filesystem::path program = GetProgramFolder();
  BackupSetAside found;
  // The lock, and its file, only when there may be something to put back
  // or to tidy.
  const bool staged = !BackupLeftovers(program, kNewBackupPrefix).empty();
  if (!staged && !MaybeSetAside(program)) return found;
  const FolderWork folderWork = FolderWork::Take(program, kBackupWork);
  if (!folderWork) return found;
  const WorkLock working = WorkLock::Take(program, kBackupWork);
  if (!working) return found;
  // A new set that a backup cut off left beside the Backup folder (half
  // made, or staged by a month end that never put it in place) goes: the
  // set in place, or the one put back below, is the backup.
  std::error_code ec;
  for (const auto& leftover : BackupLeftovers(program, kNewBackupPrefix))
    std::filesystem::remove_all(leftover, ec);
  const std::filesystem::path backup = GetBackupFolder();
  if (FileExists(backup)) return found;
  found.folder = WholeSetAside(program);
  found.putBack = !found.folder.empty() && RenameBackupFolder(found.folder, backup) == 0;
  return found;
}

// What a month-end backup holds from its packing until its set takes the
// Backup folder's place, or is discarded.
struct StagedBackup::State {
  BackupResult result;
  std::filesystem::path program;
  std::filesystem::path backup;
  // Where the previous backup set is: the Backup folder itself (inPlace), or
  // whole in `aside` beside it; and whether there was a set to keep at all
  // (a Backup folder may be there without a Data.zip, empty).  Said on
  // failure only as it is then.
  bool inPlace = false;
  bool hadSet = false;
  std::filesystem::path aside;
  // The new set, packed and checked, beside the Backup folder.
  std::filesystem::path work;
  std::vector<std::filesystem::path> archives;
  FolderWork folderWork;
  WorkLock working;

  BackupResult& Failed(const std::filesystem::path& file, std::string reason) {
    result.ok = false;
    result.file = file;
    result.reason = std::move(reason);
    result.previousKept = hadSet && inPlace && IsDirectory(backup);
    if (!result.previousKept && hadSet) result.previous = aside;
    return result;
  }
  void Discard() {
    std::error_code ec;
    if (!work.empty()) std::filesystem::remove_all(work, ec);
    work.clear();
  }
};

StagedBackup::StagedBackup() : state_(std::make_unique<State>()) {}
StagedBackup::StagedBackup(StagedBackup&&) noexcept = default;
StagedBackup& StagedBackup::operator=(StagedBackup&& other) noexcept {
  if (this != &other) {
    Discard();
    state_ = std::move(other.state_);
  }
  return *this;
}
StagedBackup::~StagedBackup() { Discard(); }

const BackupResult& StagedBackup::Result() const { return state_->result; }

void StagedBackup::Discard() {
  if (state_) state_->Discard();
}

StagedBackup StageBackupDataFiles(int year) {
  StagedBackup staged;
  StagedBackup::State& st = *staged.state_;
  BackupResult& result = st.result;
  const std::filesystem::path program = GetProgramFolder();
  const std::filesystem::path backup = GetBackupFolder();
  st.program = program;
  st.backup = backup;
  bool& inPlace = st.inPlace;
  bool& hadSet = st.hadSet;
  std::filesystem::path& aside = st.aside;
  const auto failed = [&](const std::filesystem::path& file, std::string reason) {
    st.Failed(file, std::move(reason));
    return std::move(staged);
  };
  std::error_code ec;
  if (FileExists(backup) && !IsDirectory(backup))
    return failed(backup, "папката не може да бъде създадена"_cp);
  // The data stay as they are while they are packed: no other program
  // writes them, and no other whole-folder work runs meanwhile.
  // A lock file that is no plain file is named as the cause.
  const auto refused = [&] {
    const int error = LastFileError();
    return failed(error == kFolderLockFileError ? LastFailedLockFile() : backup,
                  error == EBUSY ? std::string("друга програма архивира данните"_cp)
                                 : FileErrorText(error));
  };
  st.folderWork = FolderWork::Take(program, kBackupWork);
  if (!st.folderWork) return refused();
  // One backup at a time: what lies beside the Backup folder is then this
  // one's to put back or remove.
  st.working = WorkLock::Take(program, kBackupWork);
  if (!st.working) return refused();
  // A backup cut off while its folders changed places left the previous set
  // whole beside the Backup folder: it goes back first.  When it cannot, it
  // stays where it is until a new set has taken its place.
  if (!FileExists(backup)) {
    aside = WholeSetAside(program);
    if (!aside.empty() && RenameBackupFolder(aside, backup) == 0) aside.clear();
  }
  inPlace = IsDirectory(backup);
  hadSet = !aside.empty() ||
           (inPlace && std::filesystem::is_regular_file(FindDataFile(backup, "Data.zip"), ec));
  // What older backups left beside the Backup folder goes; an old set only
  // while the previous one is in its place.
  for (const auto& leftover : BackupLeftovers(program, kNewBackupPrefix))
    std::filesystem::remove_all(leftover, ec);
  if (inPlace)
    for (const auto& leftover : BackupLeftovers(program, kOldBackupPrefix))
      std::filesystem::remove_all(leftover, ec);
  // The archives to make, each with its files.
  struct Archive {
    std::string name;
    BackupPart part;
    std::vector<CInfoZip::Item> items;
  };
  std::vector<Archive> archives;
  Archive data{"Data.zip", BackupPart::Data, {}};
  for (std::string_view mask : kDataFileMasks)
    for (auto& file : ListFolderFiles(program, mask)) {
      std::string name = file.filename().string();
      if (IsBackupEntryName(BackupPart::Data, name) &&
          std::none_of(data.items.begin(), data.items.end(),
                       [&](const CInfoZip::Item& item) { return item.file == file; }))
        data.items.push_back({std::move(file), std::move(name)});
    }
  archives.push_back(std::move(data));
  archives.push_back({StrPrintf("A%04d.zip", year), BackupPart::Archives,
                      ListBackupFiles(FindDataFile(program, "Archives"), BackupPart::Archives)});
  archives.push_back({"Blanks.zip", BackupPart::Blanks,
                      ListBackupFiles(FindDataFile(program, "Blanks"), BackupPart::Blanks)});
  std::erase_if(archives, [](const Archive& a) { return a.items.empty(); });

  // The new backup is made in a folder of its own beside the Backup folder,
  // with the Backup folder's permissions.
  st.work = MakeBackupSibling(program, kNewBackupPrefix);
  const std::filesystem::path& work = st.work;
  if (work.empty()) return failed(program, "папката не може да бъде записана"_cp);
  const auto discard = [&] { st.Discard(); };
  std::filesystem::permissions(
      work, std::filesystem::status(inPlace ? backup : program, ec).permissions(), ec);

  // A write of a file changes its change time to the file system's time
  // then, which is no earlier than the new folder's: a file of the same file
  // system changed before that time, as stamped now, tells any later write
  // apart.
  struct stat workStat {};
  const bool clocked = ::stat(work.c_str(), &workStat) == 0;
  const std::int64_t settled = clocked ? StampOfStat(workStat).changedNs : 0;
  // What the last set packed is taken over where its file is unchanged.
  LastSet last(inPlace ? backup : aside,
               hadSet ? ReadBackupStamps(inPlace ? backup : aside) : BackupStamps());
  BackupStamps stamps;

  CInfoZip zip;
  zip.LoadZipDll();
  for (Archive& archive : archives) {
    const std::filesystem::path path = work / archive.name;
    std::map<std::string, std::uint64_t> expected;
    std::map<std::string, FileStamp> files;
    std::map<std::string, PackedEntry> copied, packed;
    for (CInfoZip::Item& item : archive.items) {
      const std::optional<FileStamp> now = StampAt(item.file);
      if (!now) {
        discard();
        return failed(item.file, "файлът не може да бъде прочетен"_cp);
      }
      expected[item.name] = now->size;
      files[item.name] = *now;
      if (const auto known = last.TakeOver(archive.part, item, *now)) copied[item.name] = *known;
    }
    bool made = zip.ZipItems(path, archive.items);
    std::string problem = made ? CheckArchive(path, &expected, &copied, &packed) : "";
    // What could not be taken over whole is packed anew, all of it.
    if (!copied.empty() && (!made || !problem.empty())) {
      std::filesystem::remove(path, ec);
      for (CInfoZip::Item& item : archive.items) item.from.clear();
      copied.clear();
      packed.clear();
      made = zip.ZipItems(path, archive.items);
      problem = made ? CheckArchive(path, &expected, &copied, &packed) : "";
    }
    if (!made) {
      discard();
      return failed(backup / archive.name, zip.LastReason());
    }
    if (!problem.empty()) {
      discard();
      return failed(backup / archive.name, problem);
    }
    for (const auto& [name, entry] : copied) result.takenOver.push_back(archive.name + "/" + name);
    // The next backup may take over the files that stayed as they were
    // while they were packed, and were changed before it began.
    for (const CInfoZip::Item& item : archive.items) {
      const FileStamp& before = files[item.name];
      const std::optional<FileStamp> after = StampAt(item.file);
      const auto entry = packed.find(item.name);
      if (!clocked || after != before || before.changedNs >= settled ||
          before.device != std::uint64_t(workStat.st_dev) || entry == packed.end())
        continue;
      stamps[{std::string(PartName(archive.part)), item.name}] = {archive.name,
                                                                  {before, entry->second}};
    }
  }
  WriteBackupStamps(work, stamps);
  for (const Archive& archive : archives) st.archives.push_back(backup / archive.name);
  result.ok = true;
  return staged;
}

BackupResult StagedBackup::Replace() {
  State& st = *state_;
  if (!st.result.ok || st.work.empty()) return st.result;
  const std::filesystem::path& program = st.program;
  const std::filesystem::path& backup = st.backup;
  std::error_code ec;
  // Whole and checked: the new folder takes the Backup folder's place.  The
  // old one is moved aside first and comes back when the new one cannot go
  // in.
  const auto notReplaced = [&](int error) {
    st.Discard();
    return st.Failed(backup,
                     std::string("папката не може да бъде заменена: "_cp) + FileErrorText(error));
  };
  if (st.inPlace) {
    const std::filesystem::path old = MakeBackupSibling(program, kOldBackupPrefix);
    if (old.empty()) {
      st.Discard();
      return st.Failed(program, "папката не може да бъде записана"_cp);
    }
    if (const int error = RenameBackupFolder(backup, old); error != 0) {
      std::filesystem::remove(old, ec);
      return notReplaced(error);
    }
    st.inPlace = false;
    st.aside = old;
  }
  if (const int error = RenameBackupFolder(st.work, backup); error != 0) {
    if (!st.aside.empty() && RenameBackupFolder(st.aside, backup) == 0) {
      st.inPlace = true;
      st.aside.clear();
    }
    return notReplaced(error);
  }
  st.work.clear();
  // The new set is in its place: the old ones go (what a cut-off removal
  // leaves goes at the next backup).
  for (const auto& leftover : BackupLeftovers(program, kOldBackupPrefix))
    std::filesystem::remove_all(leftover, ec);
  st.result.archives = st.archives;
  st.working.Release();
  st.folderWork.Release();
  return st.result;
}

BackupResult BackupDataFiles(int year) {
  StagedBackup staged = StageBackupDataFiles(year);
  return staged.Replace();
}
