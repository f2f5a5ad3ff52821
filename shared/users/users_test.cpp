#include "shared/users/users.h"

#include <gtest/gtest.h>

#include "shared/records/table_container.h"
#include "shared/records/users_fields.h"
#include "shared/users/users_fixture.h"

namespace {

class Users : public ::testing::Test, protected UsersFixture {
 protected:
  // The stored password field of the record, read from the file on disk.
  std::string StoredPassword(std::uint32_t id) const {
    TableDataContainer file;
    EXPECT_TRUE(file.Open(dir_ / "Users.dat"));
    std::array<std::uint8_t, 256> field{};
    const std::size_t n = file.GetField(id, kUserFieldPassword, field);
    return std::string(reinterpret_cast<const char*>(field.data()), n);
  }
};

TEST_F(Users, PlainAndHashedPasswordsBothLogInAndThePlainOneIsHashedAfterwards) {
  const std::string hash = HashPassword("Зима2024"_cp);
  WriteUsers({UserFixture(1, "Иван"_cp, "лято"_cp, kGroupOperator),
              UserFixture(2, "Мария"_cp, hash, kGroupAdministrator)});

  EXPECT_TRUE(LoginUser(LoginProgram::Salaries, "ИВАН"_cp, "ЛЯТО"_cp));
  EXPECT_EQ(CurrentUser().name, "Иван"_cp.view());
  EXPECT_FALSE(CurrentUser().administrator);
  EXPECT_FALSE(CurrentUser().master);
  EXPECT_EQ(CurrentUser().recordId, 1u);
  const std::string rehashed = StoredPassword(1);
  EXPECT_TRUE(IsPasswordHash(rehashed));
  EXPECT_TRUE(PasswordMatches(rehashed, "лято"_cp));
  EXPECT_TRUE(LoginUser(LoginProgram::Salaries, "иван"_cp, "Лято"_cp));

  EXPECT_TRUE(LoginUser(LoginProgram::Salaries, "мария"_cp, "зима2024"_cp));
  EXPECT_EQ(CurrentUser().name, "Мария"_cp.view());
  EXPECT_TRUE(CurrentUser().administrator);
  EXPECT_EQ(StoredPassword(2), hash);
}

TEST_F(Users, TheStaffOperatorMayUseOnlyThePersonnelProgram) {
  WriteUsers({UserFixture(4, "Петя"_cp, HashPassword("1111"), kGroupStaffOperator)});
  EXPECT_FALSE(LoginUser(LoginProgram::Salaries, "Петя"_cp, "1111"));
  EXPECT_TRUE(CurrentUser().name.empty());
  EXPECT_TRUE(LoginUser(LoginProgram::Staff, "Петя"_cp, "1111"));
  EXPECT_EQ(CurrentUser().recordId, 4u);
}

TEST_F(Users, UsersOfOneNameAreToldApartByTheirPasswords) {
  WriteUsers({UserFixture(1, "Ana", HashPassword("aaaa"), kGroupOperator),
              UserFixture(2, "ANA", HashPassword("bbbb"), kGroupAdministrator)});
  EXPECT_TRUE(LoginUser(LoginProgram::Salaries, "ana", "BBBB"));
  EXPECT_EQ(CurrentUser().recordId, 2u);
  EXPECT_EQ(CurrentUser().name, "ANA");
  EXPECT_TRUE(LoginUser(LoginProgram::Salaries, "ana", "aaaa"));
  EXPECT_EQ(CurrentUser().recordId, 1u);
  EXPECT_FALSE(CurrentUser().administrator);
}

TEST_F(Users, FailedLoginsLeaveTheStateAsItWas) {
  WriteUsers({UserFixture(1, "Ana", "", kGroupAdministrator),
              UserFixture(2, "Bob", "bobs", kGroupAdministrator).Deleted(),
              UserFixture(3, "Cid", "cids", kGroupOperator)});
  CurrentUser() = {"Cid", false, false, 3};
  struct Case {
    std::string_view name, password;
  } cases[] = {{"Ana", ""}, {"Bob", "bobs"}, {"Cid", "cid"}, {"Dan", "cids"}, {"PELKO", "5904"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(LoginUser(LoginProgram::Staff, c.name, c.password)) << c.name;
    EXPECT_EQ(CurrentUser().name, "Cid");
    EXPECT_EQ(CurrentUser().recordId, 3u);
  }
  EXPECT_EQ(StoredPassword(3), "cids");
}

TEST_F(Users, TheMasterUserLogsInWithoutARecord) {
  WriteUsers({});
  CurrentUser().administrator = true;
  EXPECT_TRUE(LoginUser(LoginProgram::Salaries, "pelko", "5903"));
  EXPECT_EQ(CurrentUser().name, "PELKO");
  EXPECT_TRUE(CurrentUser().master);
  EXPECT_TRUE(CurrentUser().administrator);  // left as it was
}

TEST_F(Users, RightsInTheUsersDialog) {
  const CurrentUserState master{"PELKO", false, true, 0};
  const CurrentUserState administrator{"Ana", true, false, 1};
  const CurrentUserState op{"Cid", false, false, 3};
  // A user record whose name is the master user's is still only a user.
  const CurrentUserState namedLikeMaster{"PELKO", false, false, 5};
  struct Row {
    std::uint32_t id;
    std::string_view group;
  };
  const Row adminRow{1, kGroupAdministrator}, otherAdminRow{2, kGroupAdministrator},
      ownRow{3, kGroupOperator}, otherOperatorRow{4, kGroupOperator},
      staffRow{6, kGroupStaffOperator}, emptyRow{0, ""};
  struct Case {
    const CurrentUserState* user;
    Row row;
    UserRights rights;  // add, edit, delete
  } cases[] = {
      {&master, adminRow, {true, true, true}},
      {&master, ownRow, {true, true, true}},
      {&master, emptyRow, {true, true, true}},
      {&administrator, adminRow, {true, true, false}},
      {&administrator, otherAdminRow, {true, true, false}},
      {&administrator, otherOperatorRow, {true, true, true}},
      {&administrator, staffRow, {true, true, true}},
      {&op, ownRow, {false, true, false}},
      {&op, otherOperatorRow, {false, false, false}},
      {&op, adminRow, {false, false, false}},
      {&op, emptyRow, {false, false, false}},
      {&namedLikeMaster, otherOperatorRow, {false, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetUserRights(*c.user, c.row.id, c.row.group), c.rights)
        << c.user->name << " row " << c.row.id;

  EXPECT_TRUE(CanChangePasswordAccess(master));
  EXPECT_TRUE(CanChangePasswordAccess(administrator));
  EXPECT_FALSE(CanChangePasswordAccess(op));
}

TEST_F(Users, AnOperatorWhoOwnsAnAdministratorsRowStillMayNotEditIt) {
  const CurrentUserState op{"Ana", false, false, 1};
  EXPECT_EQ(GetUserRights(op, 1, kGroupAdministrator), (UserRights{false, false, false}));
}

TEST_F(Users, RecordsAreWrittenFieldByFieldAndListedInTableOrder) {
  RecordBuffer record{};
  record[1] = 9;
  SetRecordId(12, record);
  ASSERT_TRUE(WriteUserRecord(record, "Ivo", "$hash", kGroupOperator));
  // Fields in the order 2, 4, 1, 3.
  std::vector<std::int16_t> tags;
  for (std::size_t p = kRecordHeaderSize; record[p] != 0; p += 3 + record[p])
    tags.push_back(ReadI16(&record[p + 1]));
  EXPECT_EQ(tags, (std::vector<std::int16_t>{2, 4, 1, 3}));
  const UserRecord user = ReadUserRecord(record);
  EXPECT_EQ(user.recordId, 12u);
  EXPECT_EQ(user.name, "Ivo");
  EXPECT_EQ(user.password, "$hash");
  EXPECT_EQ(user.group, kGroupOperator);

  WriteUsers({UserFixture(3, "B", "x", kGroupOperator),
              UserFixture(7, "A", "y", kGroupAdministrator).Deleted()});
  const auto users = ListUsers();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "B");
  EXPECT_EQ(users[1].recordId, 7u);
  EXPECT_EQ(users[1].group, kGroupAdministrator);
}

TEST_F(Users, ANameAndPasswordMayBelongToOneUserOnly) {
  WriteUsers({UserFixture(1, "Ana", HashPassword("aaaa"), kGroupOperator),
              UserFixture(2, "Bob", "bbbb", kGroupOperator)});
  EXPECT_TRUE(IsUserNameAndPasswordTaken("ANA", "AAAA", 0));
  EXPECT_FALSE(IsUserNameAndPasswordTaken("ANA", "AAAA", 1));  // the user's own record
  EXPECT_FALSE(IsUserNameAndPasswordTaken("Ana", "bbbb", 0));
  EXPECT_TRUE(IsUserNameAndPasswordTaken("bob", "BBBB", 1));
  EXPECT_TRUE(IsUserNameAndPasswordTaken("Pelko", "5903", 0));
  EXPECT_EQ(StoredPassword(2), "bbbb");  // checking changes nothing
}

}  // namespace
