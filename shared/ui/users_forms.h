// The login dialog, the users dialog and the user editor of both programs
// (users.h holds the users, the login and the rights).
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/codec.h"
#include "shared/ui/form.h"
#include "shared/users/users.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class StringGrid;

// The login: closes with OK only after a successful login; "Отказ" closes
// it with Cancel.
class TFPassword : public FormBase {
 public:
  TFPassword(QWidget* owner, LoginProgram program);

 private:
  void BOkClick();

  LoginProgram program_;
  QLineEdit* eUser_;
  QLineEdit* ePassword_;
};

// The editor of a user record in the caller's buffer (8192 bytes).  OK only
// after the record was written: the name, the password's hash and the group.
class TFEditUser : public FormBase {
 public:
  TFEditUser(QWidget* owner, RecordSpan record);
  // The password typed, for the check at the store.
  std::string TypedPassword() const;

 private:
  void BOkClick();

  RecordSpan record_;
  QComboBox* cbGroup_;
  QLineEdit* eUser_;
  QLineEdit* ePassword_;
  QLineEdit* ePassword1_;
};

// The users list with adding, editing and deleting by the rights of the
// current user, and the password-access switch: "Изход" puts it into the
// given settings byte when the user changed it from what the dialog showed
// (closing by the title bar leaves it unchanged); a switch left as shown
// keeps what the byte holds then (another copy's, taken up meanwhile).
class TFUsers : public FormBase {
 public:
  TFUsers(QWidget* owner, std::uint8_t& passwordAccess);

 protected:
  // On data that cannot be written, Delete and the password switch, which
  // store with no OK, are off; New and Edit open editors that say so.
  void DisableDirectWrites() override;

 private:
  void FillUsers();
  std::uint32_t RowRecordId(int row) const;
  UserRights RowRights(int row) const;
  void ApplyRights(int row);
  void BNewClick();
  void BEditClick();
  void BDeleteClick();
  void BCloseClick();

  std::uint8_t& passwordAccess_;
  bool shownAccess_;
  StringGrid* sgUsers_;
  QPushButton* bNew_;
  QPushButton* bEdit_;
  QPushButton* bDelete_;
  QCheckBox* cbEnable_;
};
