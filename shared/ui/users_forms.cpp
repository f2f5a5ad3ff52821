/*
 * Runs the login, the list of users and the editing of one user. The list opens the editor on a
 * record buffer in memory; the editor checks the input and writes the name, hash and group into
 * that buffer, and the list then stores the buffer in the users table. Because time passes between
 * the editor's check and the store, the list asks again under the table's lock whether the name
 * and password are taken. Buttons follow the rights of the current row, and the handlers test
 * those rights again before they act.
 */
#include "shared/ui/users_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/table_registry.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/users/passwords.h"
#include "shared/values/texts.h"

namespace {

// The hidden column that ties a grid row to its record: the id is kept there as text and as the
// cell's object, and RowRecordId reads the object.
constexpr int kIdColumn = 3;
constexpr std::size_t kMinPasswordLength = 4;
constexpr std::string_view kNameAndPasswordTaken = "Вече има потребител със същото име и парола."_cp.view();

std::string ApplicationTitle() {
  return ToCp1251(QGuiApplication::applicationDisplayName());
}

QLineEdit* MakePasswordEdit(QWidget* parent, std::string_view name) {
  auto* edit = MakeControl<QLineEdit>(parent, name);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(255);
  return edit;
}

// Returns void so that a handler can show the message and leave in one return statement.
void ShowPlainMessage(QWidget* owner, std::string_view text) {
  ShowMessageLines(owner, MB_OK, nullptr, text);
}

}  // namespace

// ---- login ---------------------------------------------------------------------

TFPassword::TFPassword(QWidget* owner, LoginProgram program)
    : FormBase(owner, "FPassword",
               program == LoginProgram::Staff ? std::string(" Получаване на достъп"_cp)
                                              : ApplicationTitle()),
      program_(program) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeControl<QLabel>(this, "LUser", "Потребител"_cp));
  layout->addWidget(eUser_ = MakeControl<QLineEdit>(this, "EUser"));
  eUser_->setMaxLength(255);
  layout->addWidget(MakeControl<QLabel>(this, "LPassword", "Парола"_cp));
  layout->addWidget(ePassword_ = MakePasswordEdit(this, "EPassword"));
  QPushButton* ok = AddOkCancelButtons(*this, layout, "BOk", "ОК"_cp, "BCancel");
  connect(ok, &QPushButton::clicked, this, [this] { BOkClick(); });
}

void TFPassword::BOkClick() {
  if (LoginUser(program_, ControlText(eUser_), ControlText(ePassword_))) {
    accept();
    return;
  }
  // A failed login leaves the dialog open with the typed name in place, and only the password gets
  // the focus for another try.
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалиден достъп"_cp);
  FocusControlForInput(ePassword_);
}

// ---- user editor ---------------------------------------------------------------

TFEditUser::TFEditUser(QWidget* owner, RecordSpan record)
    : FormBase(owner, "FEditUser", "Потребител"_cp), record_(record) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeControl<QLabel>(this, "LGroup", "Група"_cp));
  layout->addWidget(cbGroup_ = MakeControl<QComboBox>(this, "CBGroup"));
  // The items are added in the order of kUserGroups, so the combo index is also the index into
  // that array. BOkClick relies on this when it stores the group.
  for (std::size_t i = 0; i < kUserGroups.size(); ++i)
    AddItem(cbGroup_, kUserGroups[i], std::int64_t(i));
  layout->addWidget(MakeControl<QLabel>(this, "LUser", "Потребител"_cp));
  layout->addWidget(eUser_ = MakeControl<QLineEdit>(this, "EUser"));
  eUser_->setMaxLength(255);
  layout->addWidget(MakeControl<QLabel>(this, "LPassword", "Парола"_cp));
  layout->addWidget(ePassword_ = MakePasswordEdit(this, "EPassword"));
  layout->addWidget(MakeControl<QLabel>(this, "LPassword1", "Повторете паролата"_cp));
  layout->addWidget(ePassword1_ = MakePasswordEdit(this, "EPassword1"));
  QPushButton* ok = AddOkCancelButtons(*this, layout, "BOk", "OK", "BCancel");
  connect(ok, &QPushButton::clicked, this, [this] { BOkClick(); });

  const UserRecord user = ReadUserRecord(record_);
  SetControlText(eUser_, user.name);
  // A group that is not in kUserGroups, such as the empty one of a new record, gives index -1, and
  // OK then asks for a choice. The password is not filled in, so it has to be typed again at each
  // edit.
  const auto group = std::find(kUserGroups.begin(), kUserGroups.end(), user.group);
  cbGroup_->setCurrentIndex(group == kUserGroups.end() ? -1 : int(group - kUserGroups.begin()));
}

std::string TFEditUser::TypedPassword() const {
  return ControlText(ePassword_);
}

// The first check that fails shows its message and leaves the dialog open with the buffer
// unwritten, so the order decides which message the user sees.
void TFEditUser::BOkClick() {
  const int group = cbGroup_->currentIndex();
  if (group < 0) return ShowPlainMessage(this, "Не сте избрали група."_cp);
  const std::string name = ControlText(eUser_);
  // Trimming serves the emptiness test alone. A name of two spaces is refused, while a name with a
  // space at either end is stored as typed.
  std::string trimmed = name;
  TrimSpaces(trimmed);
  if (trimmed.empty()) return ShowPlainMessage(this, "Невалидно потребителско име."_cp);
  const std::string password = ControlText(ePassword_);
  if (password.empty() || password != ControlText(ePassword1_))
    return ShowPlainMessage(this, "Невалидна парола."_cp);
  if (password.size() < kMinPasswordLength)
    return ShowPlainMessage(this, "Паролата трябва да е минимум 4 символа."_cp);
  // Asked of the users as the file holds them now: one another copy of the
  // program added meanwhile counts.
  FollowTableFiles();
  // The record's own id goes along so that a user saved again with the same name and password does
  // not clash with himself.
  if (IsUserNameAndPasswordTaken(name, password, GetRecordId(record_)))
    return ShowPlainMessage(this, kNameAndPasswordTaken);

  const std::string hash = HashPassword(password);
  // The dialog is accepted only once the buffer holds the new values, since the caller takes
  // Accepted as leave to store it.
  if (hash.empty() || !WriteUserRecord(record_, name, hash, kUserGroups[std::size_t(group)]))
    return ShowPlainMessage(this, "Невалидна парола."_cp);
  accept();
}

// ---- users dialog --------------------------------------------------------------

TFUsers::TFUsers(QWidget* owner, std::uint8_t& passwordAccess)
    : FormBase(owner, "FUsers", "Достъп до системата"_cp),
      passwordAccess_(passwordAccess),
      shownAccess_(passwordAccess != 0) {
  auto* layout = new QGridLayout(this);
  sgUsers_ = MakeControl<StringGrid>(this, "SGUsers");
  sgUsers_->SetColCount(4);
  sgUsers_->SetFixedCols(1);
  sgUsers_->SetFixedRows(1);
  sgUsers_->SetRowSelect(true);
  sgUsers_->setMinimumSize(420, 240);
  layout->addWidget(sgUsers_, 0, 0, 5, 1);
  layout->addWidget(bNew_ = MakeControl<QPushButton>(this, "BNew", "Добавяне..."_cp), 0, 1);
  layout->addWidget(bEdit_ = MakeControl<QPushButton>(this, "BEdit", "Редактиране..."_cp), 1, 1);
  layout->addWidget(bDelete_ = MakeControl<QPushButton>(this, "BDelete", "Изтриване"_cp), 2, 1);
  auto* close = MakeControl<QPushButton>(this, "BClose", "Изход"_cp);
  layout->addWidget(close, 4, 1);
  cbEnable_ = MakeControl<QCheckBox>(this, "CBEnable", " Достъпът до системата е с парола"_cp);
  layout->addWidget(cbEnable_, 5, 0, 1, 2);

  cbEnable_->setChecked(shownAccess_);
  cbEnable_->setEnabled(CanChangePasswordAccess(CurrentUser()));

  connect(bNew_, &QPushButton::clicked, this, [this] { BNewClick(); });
  connect(bEdit_, &QPushButton::clicked, this, [this] { BEditClick(); });
  connect(bDelete_, &QPushButton::clicked, this, [this] { BDeleteClick(); });
  connect(close, &QPushButton::clicked, this, [this] { BCloseClick(); });
  // Rights are taken from the row handed in and not from Row(). This handler also covers moves by
  // keyboard, which bring no click.
  sgUsers_->OnSelectCell = [this](int, int row, bool&) { ApplyRights(row); };
  sgUsers_->OnClick = [this] { ApplyRights(sgUsers_->Row()); };
  sgUsers_->OnDblClick = [this] {
    // A double click obeys the same right as the button, so the button's state is the test.
    if (bEdit_->isEnabled()) BEditClick();
  };

  FillUsers();
  // The users as the file holds them at each look (another copy's adds).
  RefillAtLook([this] { FillUsers(); });
}

// Rebuilds the whole grid: a header, one row for each user and a blank last row, so two users make
// four rows. The current row is kept by its number and not by its user.
void TFUsers::FillUsers() {
  const std::vector<UserRecord> users = ListUsers();
  StringGrid& grid = *sgUsers_;
  const int row = grid.Row();
  grid.SetRowCount(int(users.size()) + 2);
  // The id column was hidden by the previous fill; it gets a normal width for the filling and
  // sizing and is hidden again at the end.
  grid.SetColWidth(kIdColumn, grid.DefaultColWidth());
  grid.SetCell(0, 0, "");
  grid.SetCell(1, 0, "Ниво на достъп"_cp);
  grid.SetCell(2, 0, "Потребител"_cp);
  grid.SetCell(kIdColumn, 0, "");
  for (std::size_t i = 0; i < users.size(); ++i) {
    const int r = int(i) + 1;
    grid.SetCell(0, r, StrPrintf("%d", r));
    grid.SetCell(1, r, users[i].group);
    grid.SetCell(2, r, users[i].name);
    grid.SetCell(kIdColumn, r, StrPrintf("%u", users[i].recordId));
    grid.SetObject(kIdColumn, r, users[i].recordId);
  }
  // After a deletion the last row may still show a user of the previous fill: going from three
  // users to two, row 3 has to become the blank one.
  ClearGridRow(grid, grid.RowCount() - 1);
  AutoSizeGridColumns(grid);
  grid.SetColWidth(kIdColumn, -1);
  // With fewer rows the old number may lie past the end. Row 6 of a grid that now has 6 rows
  // becomes row 5, the last.
  grid.SetRow(std::min(row, grid.RowCount() - 1));
  // Called even when the row number stays the same, since another user may now stand in that row.
  ApplyRights(grid.Row());
}

std::uint32_t TFUsers::RowRecordId(int row) const {
  return static_cast<std::uint32_t>(sgUsers_->Object(kIdColumn, row));
}

UserRights TFUsers::RowRights(int row) const {
  // The group is read back from the cell, so column 1 has to show it exactly as it is stored.
  return GetUserRights(CurrentUser(), RowRecordId(row), sgUsers_->Cell(1, row));
}

void TFUsers::ApplyRights(int row) {
  const UserRights rights = RowRights(row);
  bNew_->setEnabled(rights.add);
  bEdit_->setEnabled(rights.edit);
  // Delete alone looks at whether the data can be written, because it stores at once, without an
  // editor.
  bDelete_->setEnabled(rights.remove && !DataNotWritable());
}

void TFUsers::DisableDirectWrites() {
  // Delete goes off through the test in ApplyRights and so stays off when the row changes. The
  // switch is not touched by ApplyRights, so turning it off once is enough.
  ApplyRights(sgUsers_->Row());
  cbEnable_->setEnabled(false);
}

void TFUsers::BNewClick() {
  if (!RowRights(sgUsers_->Row()).add) return;
  RecordBuffer record{};
  TableNewRecordHeader(kTableUsers, record);
  TFEditUser editor(this, record);
  // The operator group is a preselection that can still be changed; the master user has to choose
  // one.
  if (!CurrentUser().master) SetControlText(editor.Control<QComboBox>("CBGroup"), kGroupOperator);
  RecordEditorScope writesOnOk;
  if (editor.ShowModal() != QDialog::Accepted) return;
  // Checked again under the writer's lock, against the users as the file
  // holds them: another copy may have added the same name and password
  // while this one hashed the password.
  const std::string name = ReadUserRecord(record).name, password = editor.TypedPassword();
  if (TableAddCheckedRecord(kTableUsers, record, [&](RecordSpan) {
        // Id 0 stands for a user not stored yet, so no stored user is left out of the comparison.
        return !IsUserNameAndPasswordTaken(name, password, 0);
      }) == CheckedWrite::Refused)
    ShowPlainMessage(this, kNameAndPasswordTaken);
  // Refilled after a refusal as well, which brings the other copy's user into view.
  FillUsers();
}

void TFUsers::BEditClick() {
  const int row = sgUsers_->Row();
  const std::uint32_t id = RowRecordId(row);
  // The rights are those of the row that is current now, whichever way it
  // became current.
  if (id == 0 || !RowRights(row).edit) return;
  RecordBuffer record{};
  if (!TableReadRecord(kTableUsers, id, record)) return;
  // The editor writes into the same buffer, so the state before the edit must be copied first. The
  // update is given both.
  const RecordBuffer read = record;
  TFEditUser editor(this, record);
  editor.Control<QComboBox>("CBGroup")->setEnabled(CurrentUser().administrator ||
                                                   CurrentUser().master);
  RecordEditorScope writesOnOk;
  if (editor.ShowModal() != QDialog::Accepted) return;
  // Checked again under the writer's lock, against the users as the file
  // holds them: another copy may have stored the same name and password
  // while this one hashed the password.
  const std::string name = ReadUserRecord(record).name, password = editor.TypedPassword();
  bool taken = false;
  (void)TableWithWriteLock(kTableUsers, [&] {
    // The result of the locked call is dropped, so the clash is noted in a variable outside it;
    // otherwise a clash could not be told from a failed update. When the name is taken the update
    // is not tried.
    taken = IsUserNameAndPasswordTaken(name, password, id);
    return !taken && TableUpdateRecord(kTableUsers, read, record);
  });
  if (taken) ShowPlainMessage(this, kNameAndPasswordTaken);
  FillUsers();
}

void TFUsers::BDeleteClick() {
  const int row = sgUsers_->Row();
  const std::uint32_t id = RowRecordId(row);
  if (id == 0 || !RowRights(row).remove || DataNotWritable()) return;
  if (ShowMessageLines(this, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, ApplicationTitle(),
                       "Записът ще бъде изтрит!"_cp) != IDYES)
    return;
  RecordBuffer record{};
  // The record is read after the question is answered, so the removal works on its present
  // content, and a record that can no longer be read is skipped.
  if (TableReadRecord(kTableUsers, id, record)) (void)TableRemoveRecord(kTableUsers, record);
  FillUsers();
}

void TFUsers::BCloseClick() {
  // A byte of 5 shows as a checked box; left checked, it stays 5 and is not reduced to 1.
  if (cbEnable_->isChecked() != shownAccess_) passwordAccess_ = cbEnable_->isChecked() ? 1 : 0;
  accept();
}
