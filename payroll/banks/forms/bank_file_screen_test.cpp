/*
 * Drives the bank file screen and the dialogs it opens through their controls, and checks the
 * messages, the settings kept and the files written. A screen test first adds its employers,
 * employees and banks, then calls Open, then shows the form. A dialog opened by a click is modal,
 * so its handler is queued with AnswerForm before that click and runs while the dialog is up. Some
 * handlers start a second process that writes the same table files, to show whose change survives.
 * The engine, the settings, the date and the mount table are shared state, so the fixture sets
 * them up around each test.
 */
#include "payroll/banks/forms/bank_file_screen.h"

#include <gtest/gtest.h>

#include <optional>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "payroll/banks/bank_fixture.h"
#include "payroll/banks/online_banking.h"
#include "payroll/engine/engine_scope.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_container.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/failing_opens.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPresenter::Kind;

// A valid account number. Tests that need a refused one pass another text, or this one with its
// check digits 80 turned into 81.
constexpr const char* kIban = "BG80BNBG96611020345678";

class BankFileScreenTest : public BankFixture, public WithQtApplication {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    SetDefaultSalariesConfig();
    // Day, month, year. File names and dates built from today stay the same on any day the tests
    // run, such as FP240305.PRO for bank 9.
    SetBankToday({5, 3, 2024});
    // The user's home and one drive: the test's folder.
    home_.emplace("HOME", dir.path().string());
    // MountTablePath gives a reference to shared state, so the old value is kept here for TearDown
    // to put back.
    savedMounts_ = MountTablePath();
    MountTablePath() = dir / "mounts";
    // The stream is a temporary that closes at the end of the statement, so the table is complete
    // on disk before a form can read it. Its one line mounts a drive on the test's folder.
    std::ofstream(dir / "mounts") << "/dev/sdz1 " << dir.path().string() << " ext4 rw 0 0\n";
  }
  void TearDown() override {
    // The mount table, the home folder, the date and the settings all outlive the test object.
    // Left as they are, they would leak into the next test of the process.
    MountTablePath() = savedMounts_;
    home_.reset();
    SetBankToday({});
    SetDefaultSalariesConfig();
  }
  // The tables and the staff order.
  void Open() {
    // Call this after the test's records are added and before a form is made, since the screen
    // reads its lists from the tables and the staff order.
    Register();
    BuildStaffIndex();
  }
  // An employee of employer 1 paid through the bank, with his advance.
  // Returns the staff record, valid until the next employee.
  TestRecord& Paid(std::uint32_t id, std::string_view first, std::int32_t bank, const char* advance,
                   std::string_view account = kIban, std::string_view toSend = "Да"_cp.view()) {
    // The bank account and the payroll data go in first under the same id. The staff record comes
    // last because it is the one returned, so a chained call such as Deleted() or Int() changes
    // the staff record and not the account.
    Account(id, bank, account, toSend);
    // This field feeds the payment "Изплащане на аванс". The amount is given as text, so "20.5"
    // and "0" reach the program just as a user's entry would.
    PayrollData(id).Text(14402, advance);
    return Employee(id, first, "Петров"_cp, "Иванов"_cp);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  // Collects the number stored behind each entry, in list order, so a test can compare banks by
  // number whatever their shown names are.
  static std::vector<std::int64_t> Objects(const QComboBox* combo) {
    std::vector<std::int64_t> objects;
    for (int i = 0; i < combo->count(); ++i) objects.push_back(ItemObject(combo, i));
    return objects;
  }
  std::string Read(const char* name) {
    const auto bytes = LoadFileToGlobal(dir / name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }

  PayrollEngineScope engine_;
  // Must stay declared before scoped, which is built from it. Members are destroyed in reverse
  // order, so the presenter outlives its registration.
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};

 private:
  fs::path savedMounts_;
  // Optional because the variable is set in SetUp, not when the fixture is constructed. Resetting
  // it in TearDown ends the change of HOME.
  std::optional<ScopedEnvironment> home_;
};

}  // namespace

TEST_F(BankFileScreenTest, TheBanksOfTheEmployeesAndTheirFileKindsAndNames) {
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "А"_cp, 3, "10");
  Paid(2, "Б"_cp, 16, "10");
  Paid(3, "В"_cp, 5, "10");
  Paid(4, "Г"_cp, 3, "10");
  Paid(5, "Д"_cp, 22, "10");
  Paid(6, "Е"_cp, 17, "10");
  // Only the staff record is marked deleted. The account at bank 9 remains, and the bank must
  // still not be offered.
  Paid(7, "Ж"_cp, 9, "10").Deleted();
  Bank(3).Text(101, "УниКредит"_cp);
  Open();
  TFBankFile form(nullptr);
  form.show();
  // The accounts name banks 3, 16, 5, 3, 22, 17 and 9. Bank 3 appears once although two employees
  // use it, 16 and 17 are not offered, and 9 belongs to a deleted employee.
  EXPECT_EQ(Objects(form.CBBank), (std::vector<std::int64_t>{3, 5, 22}));
  EXPECT_EQ(ControlText(form.CBBank), std::string("УниКредит"_cp));
  EXPECT_EQ(form.CBBank->itemText(1), FromCp1251("Хебросбанк"_cp));
  EXPECT_EQ(form.CBFileType->count(), 10);
  // With no remembered payment nothing is preselected, so the user has to pick one before a file
  // can be written.
  EXPECT_EQ(form.CBFileType->currentIndex(), -1);
  EXPECT_EQ(form.focusWidget(), form.CBBank);  // one employer, three banks
  ASSERT_EQ(form.CmbFileType->count(), 2);
  EXPECT_EQ(form.CmbFileType->itemText(1), FromCp1251("За on-line банкиране"_cp));
  EXPECT_EQ(ControlText(form.CmbFileName), Path("Bank.txt"));

  // Changing the bank refills the file kinds and replaces the proposed name: bank 3 offers two
  // kinds and Bank.txt, bank 5 one kind and Bank.pms.
  form.CBBank->setCurrentIndex(1);  // bank 5
  EXPECT_EQ(form.CmbFileType->count(), 1);
  EXPECT_EQ(ControlText(form.CmbFileName), Path("Bank.pms"));

  ClickControl(&form, "RBList");
  EXPECT_FALSE(form.CmbFileName->isEnabled());
  EXPECT_FALSE(form.CmbFileType->isEnabled());
  ClickControl(&form, "RBFile");
  EXPECT_TRUE(form.CmbFileName->isEnabled());
}

TEST_F(BankFileScreenTest, DefaultNamesFollowTheBankAndToday) {
  // The date takes a different form per bank. For 5 March 2024 bank 9 puts the year first
  // (240305), bank 10 the day first (050324), and bank 15 has month and year only (03.2024).
  const std::pair<std::int32_t, const char*> names[] = {
      {1, "Bank.txt"},      {2, "MPLSSAL.txt"},        {5, "Bank.pms"},      {6, "ZAPDEP.dat"},
      {9, "FP240305.PRO"},  {10, "O050324P.DP0"},      {12, "ZP240305.txt"}, {13, "O050324.B01"},
      {14, "O050324P.DP1"}, {15, "UBANK_03.2024.prn"}, {19, "BankFile.csv"}, {27, "Bank.txt"}};
  for (const auto& [bank, name] : names) EXPECT_EQ(DefaultBankFileName(bank), name) << bank;
}

TEST_F(BankFileScreenTest, OneBankPutsTheFocusOnThePaymentAndTheLastChoicesComeBack) {
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "А"_cp, 1, "10");
  PayerBank(1);
  Open();
  // These values are set before the form is built, as if left by an earlier run. The remembered
  // name Last.txt must win over the bank's default Bank.txt.
  CurrentSalariesConfig().bankChoice = 1;
  CurrentSalariesConfig().bankPaymentKind = kBankPayChristmas;
  CurrentSalariesConfig().bankFileName.assign(Path("Last.txt"));
  TFBankFile form(nullptr);
  form.show();
  EXPECT_EQ(form.focusWidget(), form.CBFileType);
  EXPECT_EQ(ComboSelectedObject(form.CBFileType), kBankPayChristmas);
  EXPECT_EQ(ControlText(form.CmbFileName), Path("Last.txt"));
}

TEST_F(BankFileScreenTest, WritesTheFileTellsWhoWasLeftOutAndRemembersTheChoices) {
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "Иван"_cp, 1, "100");
  // Each of the three employees takes a different path: the first is paid, this one has an account
  // that is no valid IBAN, and the next has a valid account but the amount 0.
  Paid(2, "Мария"_cp, 1, "50", "BG00XXXX");
  Paid(3, "Петър"_cp, 1, "0");
  PayerBank(1);
  Open();
  TFBankFile form(nullptr);
  form.show();
  FillControl(&form, "CBFileType", "Изплащане на аванс"_cp);
  // The spaces around the name must be trimmed. The trimmed form is expected back in the box, in
  // the message, on disk and in the settings.
  FillControl(&form, "CmbFileName", "  " + Path("Out.txt") + " ");
  ClickControl(&form, "BBSave");
  EXPECT_EQ(ControlText(form.CmbFileName), Path("Out.txt"));
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Успешно създаване на файл\r\n"_cp) + Path("Out.txt") +
                std::string("\r\nНе са включени:\r\n"
                            "Мария Петров Иванов - няма валиден IBAN\r\n"
                            "Петър Петров Иванов - няма сума за плащане"_cp));
  EXPECT_TRUE(form.isVisible());  // stays open
  const std::string file = Read("Out.txt");
  EXPECT_NE(file.find("Иван Петров Иванов"_cp.view()), std::string::npos);
  EXPECT_EQ(file.find("Мария"_cp.view()), std::string::npos);

  EXPECT_EQ(CurrentSalariesConfig().bankChoice, 1);
  EXPECT_EQ(CurrentSalariesConfig().bankPaymentKind, kBankPayAdvance);
  EXPECT_EQ(CurrentSalariesConfig().bankFileName.str(), Path("Out.txt"));
  // Clearing the settings in memory and loading them again proves that the choice reached the
  // settings file and was not just held by the running program.
  SetDefaultSalariesConfig();
  LoadSalariesConfig();
  EXPECT_EQ(CurrentSalariesConfig().bankFileName.str(), Path("Out.txt"));
}

// The on-line file leaves out and names the employees without a valid IBAN
// as the transfer file does: no message with an empty account.
TEST_F(BankFileScreenTest, TheOnlineKindWritesTheSwiftMessagesAndTellsWhoHasNoValidIban) {
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "Иван"_cp, 3, "100");
  Paid(2, "Мария"_cp, 3, "50", "");
  // Differs from the valid number only in its check digits, 81 for 80. Length and layout are
  // right, so only the checksum can refuse it.
  Paid(3, "Петър"_cp, 3, "70", "BG81BNBG96611020345678");
  Bank(3).Text(200, kIban).Text(204, "BGN");
  Open();
  TFBankFile form(nullptr);
  form.show();
  FillControl(&form, "CBFileType", "Изплащане на аванс"_cp);
  form.CmbFileType->setCurrentIndex(1);
  ClickControl(&form, "BBSave");
  const std::string file = Read("Bank.txt");
  EXPECT_TRUE(file.starts_with("{1:F01UNCRBGSFXXXX0000000000}{2:I198"));
  // The amount 100 is written with a decimal comma, and the text after it shows one message
  // closing and the next one opening.
  EXPECT_NE(file.find(":B1T:007BGN100,00\r\n-}{1:"), std::string::npos);
  // An account line with nothing after its tag would mean that an employee without an account had
  // been written.
  EXPECT_EQ(file.find(":57D:\r\n"), std::string::npos);
  EXPECT_EQ(file.find("Мария"_cp.view()), std::string::npos);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Успешно създаване на файл\r\n"_cp) + Path("Bank.txt") +
                std::string("\r\nНе са включени:\r\n"
                            "Мария Петров Иванов - няма валиден IBAN\r\n"
                            "Петър Петров Иванов - няма валиден IBAN"_cp));
}

// Each check stops OK with its message, and nothing is remembered.
TEST_F(BankFileScreenTest, ChecksAndFailuresStopWithTheirMessage) {
  struct Case {
    const char* what;
    bool employer;
    std::int32_t bank;
    const char* toSend;   // UTF-8
    const char* payment;  // UTF-8, empty: none chosen
    const char* name;     // empty: none
    const char* message;  // UTF-8, "%s" for the file name
  };
  // Each row breaks one condition and leaves the others good, so exactly one message is expected.
  // Bank 22 is offered on the screen yet has no file layout, and "Missing/Out.txt" names a folder
  // that does not exist.
  const Case cases[] = {
      {"no employer", false, 1, "Да", "Изплащане на аванс", "Out.txt",
       "Моля, изберете работодател."},
      {"no payment", true, 1, "Да", "", "Out.txt",
       "Полето \"Вид плащане\"\r\nтрябва да бъде попълнено!"},
      {"no name", true, 1, "Да", "Изплащане на аванс", "",
       "Полето \"Име на файл\"\r\nтрябва да бъде попълнено!"},
      {"no layout", true, 22, "Да", "Изплащане на аванс", "Out.txt",
       "Програмата няма формат на файла за тази банка.\r\nФайлът не е създаден."},
      {"not written", true, 1, "Да", "Изплащане на аванс", "Missing/Out.txt",
       "Грешка при създаване на файл\r\n%s\r\n(файлът или папката не съществува)"},
      {"nobody sent", true, 1, "Не", "Изплащане на аванс", "Out.txt",
       "Създаденият файл е празен\r\n(не съдържа нито един запис)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so records, messages and settings are cleared before each.
    // Otherwise a message or a remembered bank from one row would show up in the next.
    Reset();
    presenter.Clear();
    SetDefaultSalariesConfig();
    if (c.employer) Employer(1, "121212121", "Фирма"_cp);
    Paid(1, "Иван"_cp, c.bank, "100", kIban, cp1251::FromUtf8(c.toSend));
    PayerBank(1);
    Open();
    TFBankFile form(nullptr);
    form.show();
    if (*c.payment) FillControl(&form, "CBFileType", cp1251::FromUtf8(c.payment));
    // The form proposes a name by itself, so the "no name" row has to empty the box.
    FillControl(&form, "CmbFileName", *c.name ? Path(c.name) : std::string());
    ClickControl(&form, "BBSave");
    std::string expected = cp1251::FromUtf8(c.message);
    if (const auto at = expected.find("%s"); at != std::string::npos)
      expected.replace(at, 2, Path(c.name));
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{expected});
    // Zero and an empty name are the defaults set at the top of the loop, so an attempt that
    // failed has stored nothing.
    EXPECT_EQ(CurrentSalariesConfig().bankChoice, 0);
    EXPECT_TRUE(CurrentSalariesConfig().bankFileName.str().empty());
    // The "nobody sent" row is exempt because its message speaks of a created file that is empty.
    // The other rows must leave no Out.txt behind.
    if (std::string_view(c.what) != "nobody sent") {
      EXPECT_FALSE(fs::exists(dir / "Out.txt"));
    }
    // Keeps a file left by one row from failing the existence check of a later one. Removing a
    // file that is not there is no error.
    fs::remove(dir / "Out.txt");
  }
}

TEST_F(BankFileScreenTest, ThePickerChangesOnlyTheMarksThatChanged) {
  Employer(1, "121212121", "Фирма"_cp);
  Employer(2, "222222222", "Друга"_cp);
  Paid(1, "Иван"_cp, 1, "10");
  Paid(2, "Мария"_cp, 1, "10", kIban, "");
  // Moves this employee to employer 2 and so out of the picker, which lists the chosen employer's
  // people. The next one is left out because of his bank, 2 instead of 1.
  Paid(3, "Петър"_cp, 1, "10").Int(310, 2);
  Paid(4, "Гошо"_cp, 2, "10");
  // The mark in small letters counts as set too. It tells a rewritten mark from an untouched one,
  // since a mark stored by the picker reads "Да".
  Paid(5, "Ана"_cp, 1, "10", kIban, "да"_cp);
  PayerBank(1);
  Open();
  TFBankFile form(nullptr);
  form.show();
  std::vector<std::string> listed;
  presenter.AnswerForm([&](QDialog& picker) {
    auto* list = static_cast<FormBase&>(picker).Control<QListWidget>("CheckList");
    for (int i = 0; i < list->count(); ++i) listed.push_back(ToCp1251(list->item(i)->text()));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);
    ClickControl(&picker, "BtnOk");
  });
  ClickControl(&form, "BtnToSend");
  EXPECT_EQ(presenter.Last(Kind::Form)->form, "FSelectStaff");
  EXPECT_EQ(listed, (std::vector<std::string>{"Иван Петров Иванов"_cp, "Мария Петров Иванов"_cp,
                                              "Ана Петров Иванов"_cp}));
  const auto mark = [](std::uint32_t id) {
    RecordBuffer record{};
    EXPECT_TRUE(TableReadRecord(kTableBankData, id, record));
    std::array<std::uint8_t, 1> byte{};
    return GetField(record, kBankDataFieldSend, byte) == 0
               ? std::string("<none>")
               : GetFieldText(record, kBankDataFieldSend);
  };
  EXPECT_EQ(mark(1), "<none>");
  EXPECT_EQ(mark(2), std::string("Да"_cp));
  EXPECT_EQ(mark(5), std::string("да"_cp));  // unchanged

  // Another program takes the mark of the third listed away while the
  // picker shows it, and the window's look takes that in: the mark the user
  // changed is stored, and the other program's stays.
  presenter.AnswerForm([&](QDialog& picker) {
    ChildProcess other(
        {DataWriterProgram().string(), "table-serve", dir.path().string(), "BankData.dat"});
    EXPECT_EQ(other.ReadLine(), "ready");
    // "set" with a record and a field but no value takes the field away, here the mark of employee
    // 5.
    EXPECT_TRUE(other.Send("set 5 " + std::to_string(kBankDataFieldSend.Number())));
    EXPECT_EQ(other.ReadLine(), "ok");
    // Takes the other process's change into this program's tables while the picker is open. The
    // rows on screen still show the old marks, as the next check confirms.
    EXPECT_GE(FollowTableFiles(), 1);
    auto* list = static_cast<FormBase&>(picker).Control<QListWidget>("CheckList");
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);
    ClickControl(&picker, "BtnOk");
  });
  ClickControl(&form, "BtnToSend");
  EXPECT_EQ(mark(2), "<none>");
  // Storing every row as shown would bring this mark back, because the row was still checked at
  // OK.
  EXPECT_EQ(mark(5), "<none>");
  {
    // Opens the file on its own to check what is on disk, apart from the tables this program holds
    // in memory.
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / "BankData.dat"));
    std::array<std::uint8_t, 4> out{};
    EXPECT_EQ(file.GetField(5, kBankDataFieldSend, out), 0u);
  }

  // Check all, then cancel: nothing changes.
  presenter.AnswerForm([](QDialog& picker) {
    // Employee 1 is unmarked at this point, so checking all does change his row. If Cancel stored
    // anything, his mark would appear.
    ClickControl(&picker, "ImageCheck");
    ClickControl(&picker, "BtnCancel");
  });
  ClickControl(&form, "BtnToSend");
  EXPECT_EQ(mark(1), "<none>");
}

// Another program removes the bank data of a listed employee while the
// picker shows him, and the window's look takes that in: the user's change
// of his mark is not stored and is told, that of another employee is.
TEST_F(BankFileScreenTest, ThePickerTellsAMarkOfAnEmployeeWhoseDataWereRemoved) {
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "Иван"_cp, 1, "10");
  Paid(2, "Мария"_cp, 1, "10", kIban, "");
  PayerBank(1);
  Open();
  TFBankFile form(nullptr);
  form.show();
  presenter.AnswerForm([&](QDialog& picker) {
    ChildProcess other(
        {DataWriterProgram().string(), "table-serve", dir.path().string(), "BankData.dat"});
    EXPECT_EQ(other.ReadLine(), "ready");
    EXPECT_TRUE(other.Send("remove 1"));
    EXPECT_EQ(other.ReadLine(), "ok");
    EXPECT_GE(FollowTableFiles(), 1);
    auto* list = static_cast<FormBase&>(picker).Control<QListWidget>("CheckList");
    // The list was built before the removal, so the removed employee still has row 0. One change
    // that cannot be stored and one that can are sent with the same OK.
    list->item(0)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);
    ClickControl(&picker, "BtnOk");
    EXPECT_EQ(picker.result(), QDialog::Accepted);
  });
  ClickControl(&form, "BtnToSend");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Не са записани промените за: Иван Петров Иванов\r\n"
                                                 "Записите им са премахнати от друга програма."_cp)});
  // The refused change must not bring the removed record back with nothing in it but a mark.
  RecordBuffer record{};
  EXPECT_FALSE(TableReadRecord(kTableBankData, 1, record));
  ASSERT_TRUE(TableReadRecord(kTableBankData, 2, record));
  EXPECT_EQ(GetFieldText(record, kBankDataFieldSend), std::string("Да"_cp));
}

TEST_F(BankFileScreenTest, TheSettingsButtonEditsTheBanksRecord) {
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "Иван"_cp, 5, "10");
  Bank(5).Text(101, "Хебросбанк"_cp);
  Open();
  TFBankFile form(nullptr);
  form.show();
  presenter.AnswerForm([](QDialog& dialog) {
    // Typed in small letters and expected in the table as BUGB, so the code is put in capitals on
    // the way to the record.
    FillControl(&dialog, "EditIBANBank", "bugb");
    ClickControl(&dialog, "BtnOk");
  });
  ClickControl(&form, "BtnBankData");
  EXPECT_EQ(presenter.Last(Kind::Form)->form, "FIBANCodes");
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableBanks, 5, record));
  EXPECT_EQ(GetFieldText(record, kBankFieldBankCode), "BUGB");
}

// The payer settings dialog shows the stored date 5.3.2024 and checks it as
// 05.03.2024; another copy changes that date while the dialog is open, this
// copy's user changes the payer's name only: the name goes over, and the
// other copy's date stays.
TEST_F(BankFileScreenTest, TheSettingsDialogKeepsAnotherCopysChangeOfAFieldItsUserLeft) {
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "Иван"_cp, 1, "10");
  PayerBank(1);
  Open();
  TFBankFile form(nullptr);
  form.show();
  presenter.AnswerForm([&](QDialog& dialog) {
    EXPECT_EQ(ControlTextOf(&dialog, "EditDate"), "5.3.2024");
    ChildProcess other(
        {DataWriterProgram().string(), "table-serve", dir.path().string(), "Banks.dat"});
    EXPECT_EQ(other.ReadLine(), "ready");
    // Goes straight to the file while the dialog still holds 5.3.2024. Writing back every box at
    // OK would put the old date over this one.
    EXPECT_TRUE(other.Send("set 1 202 12.03.2024"));
    EXPECT_EQ(other.ReadLine(), "ok");
    FillControl(&dialog, "EditName", "Друга фирма"_cp);
    ClickControl(&dialog, "BtnOk");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  });
  ClickControl(&form, "BtnBankData");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Banks.dat"));
  RecordBuffer record{};
  // The record is read from the file, where both programs' changes meet: 204 from this dialog, 202
  // from the other process, and 203 touched by neither.
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(1), record));
  EXPECT_EQ(GetFieldText(record, FieldTag(204)), std::string("Друга фирма"_cp));
  EXPECT_EQ(GetFieldText(record, FieldTag(202)), "12.03.2024");
  EXPECT_EQ(GetFieldText(record, FieldTag(203)), "SOMBBGSF");
}

TEST_F(BankFileScreenTest, TheListIsPrintedThroughThePrintProgram) {
  StartedPrograms programs{dir.path()};
  // Puts a recording program where the print program is looked for, so the test can read the
  // argument it was started with and nothing is printed.
  programs.WriteRecorder(dir / "Tolvex");
  Employer(1, "121212121", "Фирма"_cp);
  Paid(1, "Иван"_cp, 10, "100");
  Paid(2, "Мария"_cp, 10, "20.5");
  Paid(3, "Петър"_cp, 10, "30", kIban, "Не"_cp);
  Open();
  TFBankFile form(nullptr);
  form.show();
  FillControl(&form, "CBFileType", "Изплащане на аванс"_cp);
  ClickControl(&form, "RBList");
  ClickControl(&form, "BBSave");
  EXPECT_EQ(programs.StartedWith(), (dir / "DataFile.txt").string() + "\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  const PrintJobReadResult job = ReadPrintJob(dir / "DataFile.txt");
  ASSERT_TRUE(job.job) << job.error;
  // Two employees and a total row. The third is marked "Не", so his 30 is left out: 100 + 20.5
  // gives 120.50.
  ASSERT_EQ(job.job->rows.size(), 3u);
  EXPECT_EQ(job.job->rows[2], (std::vector<std::string>{"", "", "", "120.50"}));

  // A job that cannot be written is told with its reason and not printed.
  FailingOpens failing([](const fs::path&, int flags) { return (flags & O_CREAT) ? ENOSPC : 0; });
  // Opens that may create a file now fail as if the disk were full, while plain reads still work.
  ClickControl(&form, "BBSave");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Грешка при запис във файла\r\n"_cp) +
                                     (dir / "DataFile.txt").string() + "\r\n(" +
                                     FileErrorText(ENOSPC) + ")"});
  // The job from the first print was in this place. It must be gone too, so that an old list
  // cannot be taken for the new one.
  EXPECT_FALSE(fs::exists(dir / "DataFile.txt"));
}
