// The users of both programs, records of Users.dat (table 100), the login
// state shared by all forms, the login itself and the rights of the users
// dialog.  Texts are Windows-1251.
//
// A user record holds the password (field 1, a hash, see passwords.h), the
// user name (field 2, again in field 4) and the group (field 3), one of
// "Администратор", "Оператор" and "Оператор - персонал"; the last group may
// use only the personnel program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "shared/records/codec.h"

inline constexpr std::int32_t kTableUsers = 100;

inline constexpr std::int16_t kUserPasswordField = 1;
inline constexpr std::int16_t kUserNameField = 2;
inline constexpr std::int16_t kUserGroupField = 3;
inline constexpr std::int16_t kUserNameCopyField = 4;

inline constexpr std::string_view kGroupAdministrator = "Администратор"_cp;
inline constexpr std::string_view kGroupOperator = "Оператор"_cp;
inline constexpr std::string_view kGroupStaffOperator = "Оператор - персонал"_cp;
// The groups in the order the user editor offers them.
inline constexpr std::array<std::string_view, 3> kUserGroups = {kGroupAdministrator, kGroupOperator,
                                                                kGroupStaffOperator};

struct UserRecord {
  std::uint32_t recordId = 0;
  std::string password;  // the stored field: a hash, or an old plain password
  std::string name;
  std::string group;
};

UserRecord ReadUserRecord(ConstRecordSpan record);
// Sets the fields in the order 2, 4 (the name), 1 (the stored password) and
// 3; false when the record could not hold them all.
[[nodiscard]] bool WriteUserRecord(RecordSpan record, std::string_view name,
                                   std::string_view passwordField, std::string_view group);
// Every record of table 100 in table order.
std::vector<UserRecord> ListUsers();

// Who is logged in.  The master flag is set only by the master user's login
// (or a start without login); the record id is that of the user's record.
struct CurrentUserState {
  std::string name;
  bool administrator = false;
  bool master = false;
  std::uint32_t recordId = 0;
};
CurrentUserState& CurrentUser();
// The state of a start without login: the master user.
void LoginAsMasterUser();

enum class LoginProgram { Salaries, Staff };

// The login of the dialog: the master user, else the first user record
// whose name and password match (letter case aside).  In the payroll
// program the group "Оператор - персонал" is refused.  On success the login
// state is the user's; a matching plain password is replaced by its hash at
// once.  False leaves the state as it was.
[[nodiscard]] bool LoginUser(LoginProgram program, std::string_view name,
                             std::string_view password);

// What the users dialog lets the current user do with a row (its record id,
// 0 for the empty row, and its group).
struct UserRights {
  bool add = false;
  bool edit = false;
  bool remove = false;
  bool operator==(const UserRights&) const = default;
};
UserRights GetUserRights(const CurrentUserState& user, std::uint32_t rowRecordId,
                         std::string_view rowGroup);
// The password-access switch may be changed by the master user and the
// administrators.
bool CanChangePasswordAccess(const CurrentUserState& user);

// Another user record than ownRecordId (or the master user) has this name
// and password; two such users could not be told apart at the login.
bool IsUserNameAndPasswordTaken(std::string_view name, std::string_view password,
                                std::uint32_t ownRecordId);
