#include "shared/users/passwords.h"

#include <sodium.h>

#include "shared/values/texts.h"

namespace {

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The upper-cased text, wiped when it goes.
class UpperText {
 public:
  explicit UpperText(std::string_view text) : text_(text) { UpperCaseText(text_); }
  ~UpperText() { sodium_memzero(text_.data(), text_.size()); }
  UpperText(const UpperText&) = delete;
  UpperText& operator=(const UpperText&) = delete;
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

PasswordHashLimits& PasswordHashing() {
  static PasswordHashLimits limits{crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_MEMLIMIT_INTERACTIVE};
  return limits;
}

std::string HashPassword(std::string_view password) {
  if (!SodiumReady()) return {};
  const UpperText upper(password);
  char hash[crypto_pwhash_STRBYTES] = {};
  const PasswordHashLimits limits = PasswordHashing();
  if (crypto_pwhash_str(hash, upper.str().data(), upper.str().size(), limits.operations,
                        limits.memory) != 0)
    return {};
  return hash;
}

bool IsPasswordHash(std::string_view field) {
  return field.starts_with(crypto_pwhash_STRPREFIX);
}

bool PasswordMatches(std::string_view field, std::string_view typed) {
  const UpperText upper(typed);
  if (IsPasswordHash(field)) {
    if (!SodiumReady()) return false;
    const std::string hash(field);
    return crypto_pwhash_str_verify(hash.c_str(), upper.str().data(), upper.str().size()) == 0;
  }
  if (field.empty()) return false;
  const UpperText stored(field);
  return stored.str() == upper.str();
}
