// The bank file screen tried as a user does, on the sample company: from
// "Експорт на данни" > "За банка..." the bank's settings, the employees to
// send, the file and the printed list.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "payroll/banks/bank_records.h"
#include "payroll/banks/forms/bank_file_screen.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "shared/docs/print_job.h"
#include "shared/records/bank_fields.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "testsupport/scoped_env.h"
#include "testsupport/started_programs.h"

namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPresenter::Kind;

constexpr const char* kIban = "BG80BNBG96611020345678";

// Adds to the salaries window fixture a program that records how it is started, a home directory
// at dir, and employees prepared for payment by bank.
class BankFileWalkTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    SetDefaultSalariesConfig();
    programs_.WriteRecorder(dir / "Tolvex");
    Settle();
  }
  void TearDown() override {
    SalariesWindowTest::TearDown();
    // The salaries configuration is shared state, and using the bank screen changes its bank and
    // file name, so the defaults are put back for the tests that follow.
    SetDefaultSalariesConfig();
  }
  // The first employees of the staff table, paid through bank 1; the last
  // one's account is cut short.
  std::vector<std::uint32_t> PayThroughBank1(int count) {
    std::vector<std::uint32_t> ids;
    // Deleted rows are passed over and the walk stops at count; a table with too few live rows
    // gives a shorter list, so the caller checks the size.
    for (int n = 0; n < TableRecordCount(kTableStaff) && int(ids.size()) < count; ++n) {
      if (TableIsDeletedAt(kTableStaff, n)) continue;
      const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
      RecordBuffer bankData{};
      TableReadOrNewRecord(kTableBankData, id, bankData);
      SetFieldInt(bankData, kBankDataFieldPaymentBank, 1, 4, 0);
      SetFieldInt(bankData, kBankDataFieldAccountBank, 0, 4, 0);
      SetFieldText(bankData, kBankDataFieldSend, "Да"_cp, 0);
      // Added before the account is chosen, so the size already counts this employee: with count
      // 4, sizes 1 to 3 get kIban and size 4 gets the account of 21 characters, one digit short.
      ids.push_back(id);
      SetFieldText(bankData, kBankDataFieldAccount,
                   int(ids.size()) == count ? "BG80BNBG9661102034567" : kIban, 0);
      EXPECT_TRUE(TableWriteRecord(kTableBankData, bankData));
    }
    Settle();
    return ids;
  }

  StartedPrograms programs_{dir.path()};
  // The user's home, where the file is proposed on the machine's own mounts.
  ScopedEnvironment home_{"HOME", dir.path().string()};
};

}  // namespace

TEST_F(BankFileWalkTest, ANewUserWritesTheFileOfBank1AndPrintsTheSameEmployees) {
  const std::vector<std::uint32_t> ids = PayThroughBank1(4);
  ASSERT_EQ(ids.size(), 4u);
  const std::string file = (dir / "Bank.txt").string();
  std::vector<std::string> messagesInSettings;

  // The handler runs while the form is open, inside the trigger() call below; each nested handler
  // is set just before the click that opens its dialog.
  presenter.AnswerForm([&](QDialog& dialog) {
    auto& form = static_cast<TFBankFile&>(dialog);
    EXPECT_EQ(form.objectName(), "FBankFile");
    form.CBBank->setCurrentIndex(FindItemObject(form.CBBank, 1));
    FillControl(&form, "CBFileType", "Изплащане на заплата"_cp);
    EXPECT_EQ(ControlTextOf(&form, "CmbFileName"), file);

    // The bank's settings: a wrong IBAN is refused, then the payer is set.
    presenter.AnswerForm([&](QDialog& settings) {
      EXPECT_EQ(settings.objectName(), "FDZIBank");
      FillControl(&settings, "EditDate", "31.03.2025");
      FillControl(&settings, "EditBIC", "BNBGBGSF");
      // Differs from kIban only in the check digits, 81 for 80. The date and the BIC come earlier
      // in the bank's order and pass, so this is the first check to fail.
      FillControl(&settings, "EditBill", "BG81BNBG96611020345678");
      FillControl(&settings, "EditName", "Примерна фирма ООД"_cp);
      FillControl(&settings, "CmbCurrency", "BGN");
      FillControl(&settings, "EditReason1", "Заплата за март"_cp);
      FillControl(&settings, "EditReason2", "Аванс за март"_cp);
      FillControl(&settings, "EditReason3", "ДТВ"_cp);
      ClickControl(&settings, "BtnOk");
      EXPECT_TRUE(settings.isVisible());
      // Copied before the second OK, so that it holds just what the refused IBAN caused.
      messagesInSettings = presenter.MessageTexts();
      FillControl(&settings, "EditBill", kIban);
      ClickControl(&settings, "BtnOk");
    });
    ClickControl(&form, "BtnBankData");

    // The second employee is not sent this time.
    presenter.AnswerForm([&](QDialog& picker) {
      auto* list = picker.findChild<QListWidget*>("CheckList");
      // A failed ASSERT leaves only this lambda, not the whole test.
      ASSERT_EQ(list->count(), 4);
      // Found by employee id, so the test does not depend on the order of the list.
      list->item(FindItemObject(list, ids[1]))->setCheckState(Qt::Unchecked);
      ClickControl(&picker, "BtnOk");
    });
    ClickControl(&form, "BtnToSend");
    ClickControl(&form, "BBSave");

    // The same button now makes the printed list instead of the file. It adds no message: the
    // total expected below stays at two.
    ClickControl(&form, "RBList");
    ClickControl(&form, "BBSave");
    EXPECT_TRUE(SaveFormScreenshot(form, "bank_file_screen.png"));
    ClickControl(&form, "BtnCancel");
  });
  window_->Action("N8")->trigger();
  Pump();

  ASSERT_EQ(messagesInSettings.size(), 1u);
  EXPECT_EQ(messagesInSettings[0],
            std::string("Невалидни данни\r\nв поле \"IBAN на наредителя\"."_cp));
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  // Only the employee with the short account is named as left out; the one the user unchecked is
  // not.
  EXPECT_EQ(presenter.MessageTexts()[1], std::string("Успешно създаване на файл\r\n"_cp) + file +
                                             std::string("\r\nНе са включени:\r\n"_cp) +
                                             GetEmployeeFullName(ids[3]) +
                                             std::string(" - няма валиден IBAN"_cp));
  RecordBuffer bank{};
  ASSERT_TRUE(TableReadRecord(kTableBanks, 1, bank));
  EXPECT_EQ(GetFieldText(bank, kBankFieldPayerIban), kIban);

  // The file pays the first and the third employee, and so does the list.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> inFile;
  // Collected in the order of ids, whatever the order in the file, so the comparison below tests
  // who is in it and not where.
  for (const std::uint32_t id : ids)
    if (bytes.find(GetEmployeeFullName(id)) != std::string::npos)
      inFile.push_back(GetEmployeeFullName(id));
  EXPECT_EQ(inFile,
            (std::vector<std::string>{GetEmployeeFullName(ids[0]), GetEmployeeFullName(ids[2])}));
  EXPECT_EQ(programs_.StartedWith(), (dir / "DataFile.txt").string() + "\n");
  const PrintJobReadResult job = ReadPrintJob(dir / "DataFile.txt");
  ASSERT_TRUE(job.job) << job.error;
  std::vector<std::string> listed;
  // Rows with an empty first cell name no employee and are passed over.
  for (const auto& row : job.job->rows)
    if (!row[0].empty()) listed.push_back(row[0]);
  // Both sides are sorted because the list may have an order of its own.
  std::sort(listed.begin(), listed.end());
  std::sort(inFile.begin(), inFile.end());
  EXPECT_EQ(listed, inFile);
  EXPECT_EQ(CurrentSalariesConfig().bankChoice, 1);
  EXPECT_EQ(CurrentSalariesConfig().bankFileName.str(), file);
}
