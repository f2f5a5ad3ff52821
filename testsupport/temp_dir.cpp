/*
 * Makes a test's own folder under the system's temporary folder, recognises paths in such folders
 * by the shared name prefix, and reads, writes and lists files for assertions.
 */
#include "testsupport/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr std::string_view kTestFolderPrefix = "payroll-test-";

}  // namespace

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / kTestFolderPrefix).string();
  templ.append("XXXXXX");
  // mkdtemp replaces the six X in place, so templ holds the real name afterwards.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights from the folder, and without them its entries could not be
  // removed. Errors are dropped, as a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

bool InTestFolder(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path root =
      std::filesystem::weakly_canonical(std::filesystem::temp_directory_path(), ec);
  const std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
  if (ec || root.empty()) return false;
  // For "payroll-test-Ab12Cd/x" there are two parts and the first has the prefix. The test folder
  // itself gives one part and is refused, and a path outside the root begins with "..".
  const std::filesystem::path inside = full.lexically_relative(root);
  return !inside.empty() && std::distance(inside.begin(), inside.end()) >= 2 &&
         inside.begin()->string().starts_with(kTestFolderPrefix);
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::string text;
  // Read in blocks: a copied program among the files is tens of megabytes.
  char block[1 << 16];
  // The last, short block sets the fail state but still has its count, so it is appended too.
  while (f.read(block, sizeof block) || f.gcount() > 0)
    text.append(block, static_cast<std::size_t>(f.gcount()));
  return text;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  const std::string s = ReadFileText(path);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

void WriteFileText(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

bool IsWorkLockFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // More than six characters means something stands between the leading dot and ".lock": ".a.lock"
  // passes, "..lock" does not.
  return name.size() > 6 && name.starts_with('.') && name.ends_with(".lock");
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
