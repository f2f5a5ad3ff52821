#include "shared/users/users.h"

#include <vector>

#include "shared/records/table_registry.h"
#include "shared/records/users_fields.h"
#include "shared/users/master_user.h"
#include "shared/users/passwords.h"
#include "shared/values/texts.h"

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  UpperCaseText(upper);
  return upper;
}

// The user records not marked deleted, in table order, until visit returns
// false.
template <class Visit>
void ForEachActiveUser(Visit visit) {
  for (int n = 0; n < TableRecordCount(kTableUsers); ++n) {
    if (TableIsDeletedAt(kTableUsers, n)) continue;
    RecordBuffer record{};
    if (!TableReadRecord(kTableUsers, TableRecordIdAt(kTableUsers, n), record)) continue;
    if (!visit(record)) return;
  }
}

}  // namespace

UserRecord ReadUserRecord(ConstRecordSpan record) {
  UserRecord user;
  user.recordId = GetRecordId(record);
  user.password = GetFieldText(record, kUserFieldPassword);
  user.name = GetFieldText(record, kUserFieldName);
  user.group = GetFieldText(record, kUserFieldGroup);
  return user;
}

bool WriteUserRecord(RecordSpan record, std::string_view name, std::string_view passwordField,
                     std::string_view group) {
  SetFieldText(record, kUserFieldName, name, record.size());
  SetFieldText(record, kUserFieldNameCopy, name, record.size());
  SetFieldText(record, kUserFieldPassword, passwordField, record.size());
  SetFieldText(record, kUserFieldGroup, group, record.size());
  const UserRecord written = ReadUserRecord(record);
  return written.name == name.substr(0, 255) && written.password == passwordField &&
         written.group == group;
}

std::vector<UserRecord> ListUsers() {
  std::vector<UserRecord> users;
  for (int n = 0; n < TableRecordCount(kTableUsers); ++n) {
    RecordBuffer record{};
    if (TableReadRecord(kTableUsers, TableRecordIdAt(kTableUsers, n), record))
      users.push_back(ReadUserRecord(record));
  }
  return users;
}

CurrentUserState& CurrentUser() {
  static CurrentUserState user;
  return user;
}

void LoginAsMasterUser() {
  CurrentUserState& user = CurrentUser();
  user.name = MasterUserName();
  user.master = true;
  user.recordId = 0;
}

bool LoginUser(LoginProgram program, std::string_view name, std::string_view password) {
  if (IsMasterUserName(name) && MasterPasswordMatches(password)) {
    LoginAsMasterUser();
    return true;
  }

  const std::string typedName = Upper(name);
  bool found = false;
  UserRecord user;
  ForEachActiveUser([&](RecordSpan record) {
    const UserRecord candidate = ReadUserRecord(record);
    if (Upper(candidate.name) != typedName || !PasswordMatches(candidate.password, password))
      return true;
    if (!IsPasswordHash(candidate.password)) {
      const std::string hash = HashPassword(password);
      if (!hash.empty()) {
        const std::vector<std::uint8_t> read(record.begin(), record.end());
        SetFieldText(record, kUserFieldPassword, hash, record.size());
        if (GetFieldText(record, kUserFieldPassword) == hash)
          (void)TableUpdateRecord(kTableUsers, read, record);
      }
    }
    user = candidate;
    found = true;
    return false;
  });
  if (!found) return false;
  if (program == LoginProgram::Salaries && user.group == kGroupStaffOperator) return false;

  CurrentUserState& current = CurrentUser();
  current.name = user.name;
  current.administrator = user.group == kGroupAdministrator;
  current.master = false;
  current.recordId = user.recordId;
  return true;
}

UserRights GetUserRights(const CurrentUserState& user, std::uint32_t rowRecordId,
                         std::string_view rowGroup) {
  if (user.master) return {true, true, true};
  if (user.administrator) return {true, true, rowGroup != kGroupAdministrator};
  const bool own =
      rowRecordId != 0 && rowRecordId == user.recordId && rowGroup != kGroupAdministrator;
  return {false, own, false};
}

bool CanChangePasswordAccess(const CurrentUserState& user) {
  return user.master || user.administrator;
}

bool IsUserNameAndPasswordTaken(std::string_view name, std::string_view password,
                                std::uint32_t ownRecordId) {
  if (IsMasterUserName(name) && MasterPasswordMatches(password)) return true;
  const std::string typedName = Upper(name);
  bool taken = false;
  ForEachActiveUser([&](RecordSpan record) {
    const UserRecord user = ReadUserRecord(record);
    taken = user.recordId != ownRecordId && Upper(user.name) == typedName &&
            PasswordMatches(user.password, password);
    return !taken;
  });
  return taken;
}
