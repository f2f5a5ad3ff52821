// The users' tests: their own program folder, cheap password hashes, and a
// Users.dat built from records.
#pragma once

#include <sodium.h>

#include <vector>

#include "shared/records/table_registry.h"
#include "shared/users/master_user.h"
#include "shared/users/passwords.h"
#include "shared/users/users.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

// A user record for the fixture; the password field as stored.
inline TestRecord UserFixture(std::uint32_t id, std::string_view name,
                              std::string_view passwordField, std::string_view group) {
  return TestRecord(id)
      .Text(kUserNameField, name)
      .Text(kUserNameCopyField, name)
      .Text(kUserPasswordField, passwordField)
      .Text(kUserGroupField, group);
}

class UsersFixture {
 protected:
  UsersFixture() : savedLimits_(PasswordHashing()) {
    PasswordHashing() = {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    CloseAllTables();
    LoadMasterUser();
    CurrentUser() = {};
  }
  ~UsersFixture() {
    CloseAllTables();
    CurrentUser() = {};
    PasswordHashing() = savedLimits_;
  }

  void WriteUsers(const std::vector<TestRecord>& records) {
    RecordFileBuilder b;
    for (const auto& r : records) b.Add(r);
    b.WriteTo(dir_ / "Users.dat");
    CloseAllTables();
    EXPECT_TRUE(RegisterTable(kTableUsers, "./Users.dat"));
  }

  ScopedDataFolder dir_;

 private:
  PasswordHashLimits savedLimits_;
};
