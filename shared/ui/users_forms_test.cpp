/*
 * Drives the login, editor and users dialogs through their controls, against a users file that
 * each test writes for itself. A scripted presenter stands in for the screen: it records the
 * messages shown and runs a prepared answer when a form opens modally, so an answer has to be
 * queued before the click that opens the form. Results are checked in three places: the dialog's
 * result, the grid, and the fields in the file. The current user is shared state that the tests
 * set before they build a users dialog, because its constructor reads the rights.
 */
#include "shared/ui/users_forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <cerrno>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/table_container.h"
#include "shared/records/users_fields.h"
#include "shared/ui/string_grid.h"
#include "shared/users/users_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/other_change_at_write.h"
#include "testsupport/scripted_presenter.h"

namespace {

class UsersForms : public ::testing::Test, WithQtApplication, protected UsersFixture {
 protected:
  void SetUp() override {
    SetMainForm(&main_);
    // The display name is both the title of the payroll login and the caption of the delete
    // question, and the tests compare both.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8("Заплати"));
  }
  // The main form is a member of the fixture, so the pointer to it has to be cleared before it is
  // destroyed.
  void TearDown() override { SetMainForm(nullptr); }

  // Ana and Bob administrators, Cid and Dan operators, Eva of the personnel.
  void WriteStaffOfUsers() {
    WriteUsers({UserFixture(1, "Ana", HashPassword("aaaa"), kGroupAdministrator),
                UserFixture(2, "Bob", HashPassword("bbbb"), kGroupAdministrator),
                UserFixture(3, "Cid", "cccc", kGroupOperator),
                UserFixture(4, "Dan", HashPassword("dddd"), kGroupOperator),
                UserFixture(5, "Eva", HashPassword("eeee"), kGroupStaffOperator)});
  }

  // Opens the file anew and reads the field from it, so a test sees what was really stored and not
  // what the dialog or its grid holds.
  std::string StoredField(std::uint32_t id, FieldTag tag) const {
    TableDataContainer file;
    EXPECT_TRUE(file.Open(dir_ / "Users.dat"));
    std::array<std::uint8_t, 256> field{};
    const std::size_t n = file.GetField(id, tag, field);
    return std::string(reinterpret_cast<const char*>(field.data()), n);
  }

  // Sends a real click to the grid's viewport so that the grid's own handlers run and set the
  // buttons. A failed ASSERT leaves only this helper, not the calling test.
  static void ClickRow(QWidget& form, int row) {
    auto* grid = FindControl<StringGrid>(&form, "SGUsers");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, row).center());
    ASSERT_EQ(grid->Row(), row);
  }

  // The order is that of UserRights: add, edit, delete.
  static UserRights Buttons(QWidget& form) {
    return {FindControl<QPushButton>(&form, "BNew")->isEnabled(),
            FindControl<QPushButton>(&form, "BEdit")->isEnabled(),
            FindControl<QPushButton>(&form, "BDelete")->isEnabled()};
  }

  static std::vector<std::string> GridColumn(QWidget& form, int col) {
    auto* grid = FindControl<StringGrid>(&form, "SGUsers");
    std::vector<std::string> texts;
    // Counts the header and the blank last row too, so two users give four texts.
    for (int r = 0; r < grid->RowCount(); ++r) texts.push_back(grid->Cell(col, r));
    return texts;
  }

  QWidget main_;
  ScriptedPresenter presenter_;
  // Declared after the presenter it refers to, so it is destroyed first.
  ScopedPresenter scope_{presenter_};
  std::uint8_t passwordAccess_ = 0;
};

TEST_F(UsersForms, TheLoginOfThePayrollProgramRefusesThePersonnelOperator) {
  WriteStaffOfUsers();
  TFPassword form(&main_, LoginProgram::Salaries);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Заплати"));
  form.show();
  // The name and password are right apart from their case, which the login ignores, as Cid's login
  // below shows. The refusal therefore comes from her group.
  FillControl(&form, "EUser", "eva");
  FillControl(&form, "EPassword", "EEEE");
  ClickControl(&form, "BOk");
  EXPECT_EQ(presenter_.MessageTexts(), std::vector<std::string>{"Невалиден достъп"_cp});
  EXPECT_EQ(presenter_.shown()[0].owner, &form);
  EXPECT_NE(form.result(), QDialog::Accepted);

  // Another try with an old plain password: in, and the password is hashed.
  FillControl(&form, "EUser", "CID");
  FillControl(&form, "EPassword", "Cccc");
  ClickControl(&form, "BOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(CurrentUser().name, "Cid");
  EXPECT_TRUE(IsPasswordHash(StoredField(3, kUserFieldPassword)));
}

TEST_F(UsersForms, ThePersonnelProgramLetsEveryGroupIn) {
  WriteStaffOfUsers();
  TFPassword form(&main_, LoginProgram::Staff);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(" Получаване на достъп"));
  // ShowModal returns only when the form is closed, so the typing and the click are queued first
  // and run while it is open.
  presenter_.AnswerForm([](QDialog& shown) {
    FillControl(&shown, "EUser", "Eva");
    FillControl(&shown, "EPassword", "eeee");
    ClickControl(&shown, "BOk");
  });
  EXPECT_EQ(form.ShowModal(), QDialog::Accepted);
  EXPECT_EQ(CurrentUser().recordId, 5u);

  TFPassword cancelled(&main_, LoginProgram::Staff);
  presenter_.AnswerForm([](QDialog& shown) { ClickControl(&shown, "BCancel"); });
  EXPECT_EQ(cancelled.ShowModal(), QDialog::Rejected);
}

TEST_F(UsersForms, TheEditorChecksInOrderAndWritesTheHashedPassword) {
  WriteUsers({UserFixture(1, "Ana", HashPassword("aaaa"), kGroupOperator)});
  RecordBuffer record{};
  TableNewRecordHeader(kTableUsers, record);
  TFEditUser form(&main_, record);
  form.show();
  // A new record has no group yet, so nothing is selected.
  EXPECT_EQ(FindControl<QComboBox>(&form, "CBGroup")->currentIndex(), -1);
  EXPECT_EQ(FindControl<QComboBox>(&form, "CBGroup")->count(), 3);

  // Each case passes the checks that come before the one it is meant to fail: "abc" is repeated
  // correctly and falls only on its length. The last case differs from the stored Ana and "aaaa"
  // in case alone and still counts as taken.
  struct Case {
    std::string group, name, password, repeated, message;
  } cases[] = {
      {"", "Ana", "abcd", "abcd", "Не сте избрали група."_cp},
      {std::string(kGroupOperator), "  ", "abcd", "abcd", "Невалидно потребителско име."_cp},
      {std::string(kGroupOperator), "Ana", "", "", "Невалидна парола."_cp},
      {std::string(kGroupOperator), "Ana", "abcd", "abce", "Невалидна парола."_cp},
      {std::string(kGroupOperator), "Ana", "abc", "abc",
       "Паролата трябва да е минимум 4 символа."_cp},
      {std::string(kGroupOperator), "ana", "AAAA", "AAAA",
       "Вече има потребител със същото име и парола."_cp},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so exactly one message is expected every time.
    presenter_.Clear();
    FillControl(&form, "CBGroup", c.group);
    FillControl(&form, "EUser", c.name);
    FillControl(&form, "EPassword", c.password);
    FillControl(&form, "EPassword1", c.repeated);
    ClickControl(&form, "BOk");
    EXPECT_EQ(presenter_.MessageTexts(), std::vector<std::string>{c.message}) << c.message;
    EXPECT_EQ(presenter_.shown().at(0).message.type, MB_OK);
    EXPECT_NE(form.result(), QDialog::Accepted);
  }

  presenter_.Clear();
  // The group and the password stay as the last case left them. Only the name is new, which is
  // enough to end the clash.
  FillControl(&form, "EUser", " Ана "_cp);
  FillControl(&form, "EPassword1", "AAAA");
  ClickControl(&form, "BOk");
  EXPECT_TRUE(presenter_.shown().empty());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const UserRecord user = ReadUserRecord(record);
  EXPECT_EQ(user.name, " Ана "_cp.view());  // as typed
  EXPECT_EQ(GetFieldText(record, kUserFieldNameCopy), " Ана "_cp.view());
  EXPECT_EQ(user.group, kGroupOperator);
  EXPECT_TRUE(IsPasswordHash(user.password));
  // The password was typed as "AAAA"; matching "aaaa" shows that the hash does not depend on case.
  EXPECT_TRUE(PasswordMatches(user.password, "aaaa"));
}

TEST_F(UsersForms, RightsOfTheUsersDialog) {
  WriteStaffOfUsers();
  // The fields are the name, the administrator flag, the master flag and the record id. The master
  // user has id 0, as he is no record of the file.
  const CurrentUserState master{"PELKO", false, true, 0};
  const CurrentUserState administrator{"Ana", true, false, 1};
  const CurrentUserState op{"Cid", false, false, 3};
  // Rows: 1 Ana and 2 Bob administrators, 3 Cid and 4 Dan operators, 5 Eva
  // of the personnel, 6 the empty row.
  struct Case {
    const CurrentUserState* user;
    int row;
    UserRights rights;  // add, edit, delete
  } cases[] = {
      {&master, 1, {true, true, true}},         {&master, 3, {true, true, true}},
      {&master, 6, {true, true, true}},         {&administrator, 1, {true, true, false}},
      {&administrator, 2, {true, true, false}}, {&administrator, 4, {true, true, true}},
      {&administrator, 5, {true, true, true}},  {&op, 3, {false, true, false}},
      {&op, 4, {false, false, false}},          {&op, 1, {false, false, false}},
      {&op, 6, {false, false, false}},
  };
  for (const Case& c : cases) {
    // Set before the form is built, because the constructor decides there whether the password
    // switch is enabled.
    CurrentUser() = *c.user;
    TFUsers form(&main_, passwordAccess_);
    form.show();
    ClickRow(form, c.row);
    EXPECT_EQ(Buttons(form), c.rights) << c.user->name << " row " << c.row;
    EXPECT_EQ(FindControl<QCheckBox>(&form, "CBEnable")->isEnabled(), c.user != &op)
        << c.user->name;
  }
}

TEST_F(UsersForms, AnOperatorEditsOnlyHisOwnRowWhicheverWayAnotherBecomesCurrent) {
  WriteStaffOfUsers();
  CurrentUser() = {"Cid", false, false, 3};
  TFUsers form(&main_, passwordAccess_);
  form.show();
  ClickRow(form, 3);
  EXPECT_TRUE(Buttons(form).edit);
  auto* grid = FindControl<StringGrid>(&form, "SGUsers");
  // Moves the row by keyboard, with no click, so the buttons have to follow the selection itself.
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->Row(), 4);
  EXPECT_FALSE(Buttons(form).edit);

  // His own row: the group stays as it is.
  ClickRow(form, 3);
  presenter_.AnswerForm([](QDialog& editor) {
    EXPECT_FALSE(FindControl<QComboBox>(&editor, "CBGroup")->isEnabled());
    EXPECT_EQ(ControlTextOf(&editor, "EUser"), "Cid");
    // Only the passwords are typed: the editor fills in the name and group but leaves the password
    // empty.
    FillControl(&editor, "EPassword", "new1");
    FillControl(&editor, "EPassword1", "new1");
    ClickControl(&editor, "BOk");
  });
  // The double click has to open the editor just as the button does.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, 3).center());
  ASSERT_EQ(presenter_.shown().size(), 1u);
  EXPECT_EQ(presenter_.shown()[0].form, "FEditUser");
  EXPECT_TRUE(PasswordMatches(StoredField(3, kUserFieldPassword), "NEW1"));
  EXPECT_EQ(StoredField(3, kUserFieldGroup), kGroupOperator);
}

TEST_F(UsersForms, UsersAreAddedEditedAndDeleted) {
  WriteUsers({UserFixture(1, "Ana", HashPassword("aaaa"), kGroupAdministrator),
              UserFixture(2, "Bob", HashPassword("bbbb"), kGroupOperator)});
  CurrentUser() = {"Ana", true, false, 1};
  TFUsers form(&main_, passwordAccess_);
  form.show();
  EXPECT_EQ(GridColumn(form, 1),
            (std::vector<std::string>{"Ниво на достъп"_cp, std::string(kGroupAdministrator),
                                      std::string(kGroupOperator), ""}));
  EXPECT_EQ(GridColumn(form, 2), (std::vector<std::string>{"Потребител"_cp, "Ana", "Bob", ""}));
  EXPECT_EQ(GridColumn(form, 0), (std::vector<std::string>{"", "1", "2", ""}));
  // A width of -1 is how the id column is hidden.
  EXPECT_EQ(FindControl<StringGrid>(&form, "SGUsers")->ColWidth(3), -1);

  presenter_.AnswerForm([](QDialog& editor) {
    EXPECT_EQ(ControlTextOf(&editor, "CBGroup"),
              kGroupOperator);  // preselected for an administrator
    FillControl(&editor, "EUser", "Ivo");
    FillControl(&editor, "EPassword", "iiii");
    FillControl(&editor, "EPassword1", "iiii");
    ClickControl(&editor, "BOk");
  });
  ClickControl(&form, "BNew");
  EXPECT_EQ(GridColumn(form, 2),
            (std::vector<std::string>{"Потребител"_cp, "Ana", "Bob", "Ivo", ""}));
  // The ids in use were 1 and 2, so the new user gets 3.
  EXPECT_EQ(StoredField(3, kUserFieldName), "Ivo");

  // An administrator may change another user's group.
  ClickRow(form, 2);
  presenter_.AnswerForm([](QDialog& editor) {
    EXPECT_TRUE(FindControl<QComboBox>(&editor, "CBGroup")->isEnabled());
    FillControl(&editor, "CBGroup", kGroupStaffOperator);
    FillControl(&editor, "EPassword", "bbbb");
    FillControl(&editor, "EPassword1", "bbbb");
    ClickControl(&editor, "BOk");
  });
  ClickControl(&form, "BEdit");
  EXPECT_EQ(GridColumn(form, 1)[2], kGroupStaffOperator);

  presenter_.Clear();
  // Bob is still the current row, since refilling after the edit kept row 2. With no answer
  // queued, the question does not come back as Yes.
  ClickControl(&form, "BDelete");  // the default answer is No
  ASSERT_EQ(presenter_.shown().size(), 1u);
  const auto& question = presenter_.shown()[0].message;
  EXPECT_EQ(question.text, "Записът ще бъде изтрит!"_cp.view());
  EXPECT_EQ(question.caption, "Заплати"_cp.view());
  EXPECT_EQ(question.type, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
  // Header, Ana, Bob, Ivo and the blank row: nothing was deleted.
  EXPECT_EQ(GridColumn(form, 2).size(), 5u);

  presenter_.AnswerMessage(IDYES);
  ClickControl(&form, "BDelete");
  EXPECT_EQ(GridColumn(form, 2), (std::vector<std::string>{"Потребител"_cp, "Ana", "Ivo", ""}));
  // An id that is not in the table gives -1.
  EXPECT_EQ(TableIndexOfId(kTableUsers, 2), -1);

  // The master user adds with no group chosen beforehand.
  CurrentUser() = {"PELKO", false, true, 0};
  presenter_.AnswerForm([](QDialog& editor) {
    EXPECT_EQ(FindControl<QComboBox>(&editor, "CBGroup")->currentIndex(), -1);
    ClickControl(&editor, "BCancel");
  });
  ClickControl(&form, "BNew");
  EXPECT_EQ(GridColumn(form, 2).size(), 4u);
}

// Another copy adds a user while this copy stores its new one, or its edit
// of another one, to that name (its write waits for the file): the name and
// password are checked again under the write's lock, against the users as
// the file holds them; a clash stores nothing and is told.
TEST_F(UsersForms, TwoCopiesStoringOneNameAndPasswordStoreItOnce) {
  struct Case {
    const char* what;
    const char* button;
    const char* theirPassword;
    bool ours;  // this copy's user stored too
  } cases[] = {
      {"a new user, the same name and password", "BNew", "iiii", false},
      {"a new user, the same name, another password", "BNew", "jjjj", true},
      {"an edited user, the same name and password", "BEdit", "iiii", false},
      {"an edited user, the same name, another password", "BEdit", "jjjj", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool edit = std::string_view(c.button) == "BEdit";
    std::vector<TestRecord> users{UserFixture(1, "Ana", HashPassword("aaaa"), kGroupAdministrator)};
    // Id 2 is left free for the user the other copy adds. Eva has id 3 but stands in row 2 of the
    // grid, which is the row clicked below.
    if (edit) users.push_back(UserFixture(3, "Eva", HashPassword("eeee"), kGroupOperator));
    WriteUsers(users);
    CurrentUser() = {"Ana", true, false, 1};
    presenter_.Clear();
    TFUsers form(&main_, passwordAccess_);
    form.show();
    const std::string hash = HashPassword(c.theirPassword);
    // The other copy's user appears only when this copy comes to write. The editor's own check has
    // passed by then, so a clash can be caught only by the second check under the lock.
    const OtherChangeAtWrite other(dir_.path() / "Users.dat", [&] {
      EXPECT_TRUE(AddRecordAsTheOtherProgram(dir_.path(), "Users.dat", 2,
                                             {{kUserFieldName.Number(), "Ivo"},
                                              {kUserFieldNameCopy.Number(), "Ivo"},
                                              {kUserFieldPassword.Number(), hash},
                                              {kUserFieldGroup.Number(), std::string(kGroupOperator)}}));
    });
    ASSERT_TRUE(other.Held());
    if (edit) ClickRow(form, 2);
    presenter_.AnswerForm([](QDialog& editor) {
      FillControl(&editor, "EUser", "Ivo");
      FillControl(&editor, "EPassword", "iiii");
      FillControl(&editor, "EPassword1", "iiii");
      ClickControl(&editor, "BOk");
    });
    ClickControl(&form, c.button);
    EXPECT_TRUE(other.Made());
    // The other copy's user must be there in all the cases, whatever becomes of this copy's.
    EXPECT_EQ(StoredField(2, kUserFieldName), "Ivo");
    if (edit) {
      // A refused edit has to leave the old name in the file.
      EXPECT_EQ(StoredField(3, kUserFieldName), c.ours ? "Ivo" : "Eva");
    } else {
      std::vector<std::string> names{"Потребител"_cp, "Ana", "Ivo", ""};
      // When both are stored the list shows Ivo twice, between Ana and the blank row.
      if (c.ours) names.insert(names.begin() + 2, "Ivo");
      EXPECT_EQ(GridColumn(form, 2), names);
    }
    std::vector<std::string> told;
    if (!c.ours) told.push_back("Вече има потребител със същото име и парола."_cp.c_str());
    EXPECT_EQ(presenter_.MessageTexts(), told);
  }
}

TEST_F(UsersForms, ThePasswordSwitchIsStoredByTheCloseButtonOnly) {
  WriteUsers({});
  CurrentUser() = {"PELKO", false, true, 0};
  {
    TFUsers form(&main_, passwordAccess_);
    form.show();
    ClickControl(&form, "CBEnable");
    // Closing without the button has to drop the change, so the byte is still 0 and the second
    // form starts unchecked again.
    form.reject();
    EXPECT_EQ(passwordAccess_, 0);
  }
  TFUsers form(&main_, passwordAccess_);
  form.show();
  ClickControl(&form, "CBEnable");
  ClickControl(&form, "BClose");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(passwordAccess_, 1);
}

// On data that cannot be written, what the list stores with no OK is off:
// Delete and the password switch; New and Edit still open their editors.
TEST_F(UsersForms, OnDataThatCannotBeWrittenNoUserIsDeletedAndTheSwitchIsOff) {
  WriteStaffOfUsers();
  CurrentUser() = {"PELKO", false, true, 0};
  SetReadOnlyFolder(dir_.path(), EACCES);
  // The expectations inside the answer count only if it runs; this flag makes the test fail when
  // the form was never shown.
  bool shown = false;
  presenter_.AnswerForm([&](QDialog& form) {
    shown = true;
    ClickRow(form, 2);
    EXPECT_EQ(Buttons(form), (UserRights{true, true, false}));
    EXPECT_FALSE(FindControl<QCheckBox>(&form, "CBEnable")->isEnabled());
    // A Yes is ready in case the question appears, so a Delete button that still worked would
    // really remove Bob and the check at the end would notice.
    presenter_.AnswerMessage(IDYES);
    ClickControl(&form, "BDelete");
    ClickControl(&form, "BClose");
  });
  {
    // Declared before the form so that it is in force while the form is built and shown, and ends
    // after the form is gone.
    const DataWindowScope writesInside;
    TFUsers form(&main_, passwordAccess_);
    form.ShowModal();
  }
  // The read-only setting outlives the form, so it has to be taken back for the tests that follow.
  SetReadOnlyFolder({});
  EXPECT_TRUE(shown);
  // Positions count from 0: id 2 is still the second record, at position 1.
  EXPECT_EQ(TableIndexOfId(kTableUsers, 2), 1);
  EXPECT_EQ(passwordAccess_, 0);
}

}  // namespace
