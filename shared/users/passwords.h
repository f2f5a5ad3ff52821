// Passwords are kept as a salted, slow one-way hash of the upper-cased
// password (Argon2id), so that the comparison stays case-insensitive, Latin
// and Cyrillic letters alike.  A stored field that is not such a hash is a
// plain password of an older installation: it is still accepted, and the
// caller replaces it with the hash once it matched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The cost of new hashes.  Hashes already stored keep their own.  Tests may
// lower it; the programs keep the defaults.
struct PasswordHashLimits {
  unsigned long long operations;
  std::size_t memory;
};
PasswordHashLimits& PasswordHashing();

// The hash of the upper-cased 1251 password; empty when hashing failed.
std::string HashPassword(std::string_view password);
// True when the stored field is a hash of HashPassword's kind.
bool IsPasswordHash(std::string_view field);
// The typed password matches the stored field: a hash of the upper-cased
// typed text, or, for a plain field, the same text after upper-casing both.
// An empty plain field matches nothing.
bool PasswordMatches(std::string_view field, std::string_view typed);
