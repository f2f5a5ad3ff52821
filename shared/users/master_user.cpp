#include "shared/users/master_user.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "shared/core/files.h"
#include "shared/users/passwords.h"
#include "shared/values/texts.h"

namespace {

constexpr std::size_t kNameSize = 32;
constexpr std::size_t kPasswordOffset = 32;
constexpr std::size_t kPasswordSize = 128;
constexpr std::string_view kDefaultName = "PELKO";
constexpr std::string_view kDefaultPassword = "5903";

struct MasterUser {
  bool loaded = false;
  std::string name;
  // The stored password field; empty until the default is first needed.
  std::string password;
};

MasterUser& State() {
  static MasterUser state;
  return state;
}

MasterUser& Loaded() {
  if (!State().loaded) LoadMasterUser();
  return State();
}

std::string TextAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
  const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
  return std::string(begin, std::find(begin, begin + size, '\0'));
}

void PutText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size,
             std::string_view text) {
  std::copy_n(text.begin(), std::min(text.size(), size - 1),
              bytes.begin() + std::ptrdiff_t(offset));
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  UpperCaseText(upper);
  return upper;
}

}  // namespace

std::filesystem::path GetMasterUserPath() {
  return FindDataFile(GetProgramFolder(), "MasterUser.cfg");
}

void LoadMasterUser() {
  MasterUser& state = State();
  state = MasterUser{true, std::string(kDefaultName), {}};
  std::array<std::uint8_t, kMasterUserFileSize> bytes{};
  if (ReadFilePrefix(GetMasterUserPath(), bytes) < bytes.size()) return;
  std::string name = TextAt(bytes, 0, kNameSize);
  std::string password = TextAt(bytes, kPasswordOffset, kPasswordSize);
  if (name.empty() || password.empty()) return;
  state.name = std::move(name);
  state.password = std::move(password);
}

bool SaveMasterUser() {
  MasterUser& state = Loaded();
  if (state.password.empty()) state.password = HashPassword(kDefaultPassword);
  if (state.password.empty()) return false;
  std::array<std::uint8_t, kMasterUserFileSize> bytes{};
  PutText(bytes, 0, kNameSize, state.name);
  PutText(bytes, kPasswordOffset, kPasswordSize, state.password);
  return WriteFileAtomic(GetMasterUserPath(), bytes);
}

std::string MasterUserName() {
  return Loaded().name;
}

bool IsMasterUserName(std::string_view name) {
  return Upper(name) == Upper(Loaded().name);
}

bool MasterPasswordMatches(std::string_view password) {
  MasterUser& state = Loaded();
  // The default password is held as its hash like any other.
  if (state.password.empty()) state.password = HashPassword(kDefaultPassword);
  if (!PasswordMatches(state.password, password)) return false;
  if (!IsPasswordHash(state.password)) {
    const std::string hash = HashPassword(password);
    if (!hash.empty()) {
      // Memory follows the file: when the hash cannot be saved, the old
      // field stays and the next login tries again.
      const std::string old = state.password;
      state.password = hash;
      if (!SaveMasterUser()) state.password = old;
    }
  }
  return true;
}

bool SetMasterUser(std::string_view name, std::string_view password) {
  std::string trimmed(name);
  TrimSpaces(trimmed);
  if (trimmed.empty() || trimmed.size() >= kNameSize || password.size() < 4) return false;
  const std::string hash = HashPassword(password);
  if (hash.empty()) return false;
  MasterUser& state = Loaded();
  const MasterUser old = state;
  state.name = trimmed;
  state.password = hash;
  if (SaveMasterUser()) return true;
  state = old;
  return false;
}
