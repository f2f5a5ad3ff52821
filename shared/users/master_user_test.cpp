#include "shared/users/master_user.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/users/users_fixture.h"
#include "testsupport/file_retries.h"
#include "testsupport/temp_dir.h"

namespace {

class MasterUser : public ::testing::Test, protected UsersFixture {
 protected:
  std::string FileText() const { return ReadFileText(dir_ / "MasterUser.cfg"); }
};

TEST_F(MasterUser, DefaultsWithoutAFile) {
  EXPECT_EQ(MasterUserName(), "PELKO");
  EXPECT_TRUE(IsMasterUserName("pelko"));
  EXPECT_TRUE(MasterPasswordMatches("5903"));
  EXPECT_FALSE(MasterPasswordMatches("5904"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MasterUser.cfg"));

  WriteFileText(dir_ / "MasterUser.cfg", std::string(100, 'x'));  // too short: the defaults
  LoadMasterUser();
  EXPECT_EQ(MasterUserName(), "PELKO");
  EXPECT_TRUE(MasterPasswordMatches("5903"));
}

TEST_F(MasterUser, NewSettingsAreStoredWithTheHashOnly) {
  EXPECT_FALSE(SetMasterUser("  ", "1234"));
  EXPECT_FALSE(SetMasterUser("Главен"_cp, "123"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MasterUser.cfg"));

  ASSERT_TRUE(SetMasterUser(" Главен "_cp, "Ключ1"_cp));
  const std::string file = FileText();
  ASSERT_EQ(file.size(), kMasterUserFileSize);
  EXPECT_EQ(file.substr(0, 7), std::string("Главен"_cp) + '\0');
  EXPECT_TRUE(IsPasswordHash(file.substr(32)));
  EXPECT_EQ(file.find("Ключ1"_cp.view()), std::string::npos);
  EXPECT_EQ(file.find("КЛЮЧ1"_cp.view()), std::string::npos);

  LoadMasterUser();
  EXPECT_TRUE(IsMasterUserName("главен"_cp));
  EXPECT_FALSE(IsMasterUserName("PELKO"));
  EXPECT_TRUE(MasterPasswordMatches("ключ1"_cp));
  EXPECT_FALSE(MasterPasswordMatches("5903"));
}

TEST_F(MasterUser, APlainPasswordInTheFileIsReplacedByItsHashOnceItMatched) {
  std::string bytes(kMasterUserFileSize, '\0');
  bytes.replace(0, 4, "BOSS");
  bytes.replace(32, 6, "secret");
  WriteFileText(dir_ / "MasterUser.cfg", bytes);
  LoadMasterUser();
  EXPECT_FALSE(MasterPasswordMatches("secreT1"));
  EXPECT_EQ(FileText(), bytes);
  EXPECT_TRUE(MasterPasswordMatches("SECRET"));
  const std::string file = FileText();
  EXPECT_EQ(file.substr(0, 5), std::string("BOSS", 5));
  EXPECT_TRUE(IsPasswordHash(file.substr(32)));
  LoadMasterUser();
  EXPECT_TRUE(MasterPasswordMatches("secret"));
}

TEST_F(MasterUser, AHashThatCannotBeSavedIsSavedAtTheNextLogin) {
  TestFileRetries instantRetries;
  std::string bytes(kMasterUserFileSize, '\0');
  bytes.replace(0, 4, "BOSS");
  bytes.replace(32, 6, "secret");
  WriteFileText(dir_ / "MasterUser.cfg", bytes);
  LoadMasterUser();
  // A folder in the file's place: the file cannot be replaced.
  std::filesystem::remove(dir_ / "MasterUser.cfg");
  std::filesystem::create_directory(dir_ / "MasterUser.cfg");
  EXPECT_TRUE(MasterPasswordMatches("secret"));
  std::filesystem::remove(dir_ / "MasterUser.cfg");
  EXPECT_TRUE(MasterPasswordMatches("secret"));
  const std::string file = FileText();
  ASSERT_EQ(file.size(), kMasterUserFileSize);
  EXPECT_TRUE(IsPasswordHash(file.substr(32)));
}

}  // namespace
