#include "shared/users/passwords.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/users/users_fixture.h"

namespace {

class Passwords : public ::testing::Test, protected UsersFixture {};

TEST_F(Passwords, AHashIsSaltedAndComparesWithoutRegardToCase) {
  const std::string a = HashPassword("Парола7x"_cp);
  const std::string b = HashPassword("Парола7x"_cp);
  EXPECT_TRUE(IsPasswordHash(a));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("Парола"_cp.view()), std::string::npos);
  for (const std::string& hash : {a, b}) {
    EXPECT_TRUE(PasswordMatches(hash, "ПАРОЛА7X"_cp));
    EXPECT_TRUE(PasswordMatches(hash, "парола7x"_cp));
    EXPECT_FALSE(PasswordMatches(hash, "парола7"_cp));
    EXPECT_FALSE(PasswordMatches(hash, ""));
  }
}

TEST_F(Passwords, PlainFieldsOfOlderInstallations) {
  struct Case {
    std::string_view field, typed;
    bool matches;
  } cases[] = {
      {"abcd", "ABCD", true}, {"Тайна"_cp, "тАЙНА"_cp, true}, {"abcd", "abcde", false},
      {"", "", false},        {"$argon2", "$ARGON2", true},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(IsPasswordHash(c.field));
    EXPECT_EQ(PasswordMatches(c.field, c.typed), c.matches) << c.field;
  }
}

}  // namespace
