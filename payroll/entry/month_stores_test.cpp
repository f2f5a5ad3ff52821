// Every store of data that belong to the month its form showed, while
// another program closes that month: the close runs (the month end as the
// payroll program makes it, in a process of its own) between the form's
// open and its OK.  The store waits for the close, then finds the month
// moved on: the user is told, and the files of both months are as the
// close left them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "payroll/declarations/forms/main_tax.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/entry/balance_corr_corrs.h"
#include "payroll/entry/base_sums_form.h"
#include "payroll/entry/correct_corrections.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/extra_payments_form.h"
#include "payroll/entry/group_entry.h"
#include "payroll/entry/lecture_hours.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "shared/core/memory.h"
#include "shared/records/saldata_fields.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/file_retries.h"
#include "testsupport/form_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPlain = 1;
constexpr std::uint32_t kSocialExpenses = 10185;  // an accrual with its own input
constexpr int kGroupDataColumn = 3;
constexpr std::uint8_t kPensionFund = 2;

// Every file of the folder by its path, with its bytes; the payslips,
// which the program's own pass calculates for the month it follows, and
// the folder's lock file left out.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    if (name == "Payroll.dat" || name == ".DataFolder.lock") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

// The names of the files that differ between two looks at the folder.
std::vector<std::string> Differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a)
    if (auto it = b.find(name); it == b.end() || it->second != bytes) names.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.contains(name)) names.push_back(name);
  return names;
}

// Chooses the row of the grid whose record is the code.
void ChooseRecord(StringGrid& grid, std::uint32_t code) {
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
    grid.SetRow(row);
    if (GetGridRecord(grid) == code) return;
  }
  ADD_FAILURE() << code << " not in the grid";
}

class MonthStoresTest : public SalariesWindowTest,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    Settle();
  }
  void TearDown() override {
    close_.reset();
    SalariesWindowTest::TearDown();
  }

  // The month end of 03.2025 in another process, stopped at `stop`, where
  // it holds the folder.
  void StartClose(const char* stop) {
    close_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        FOLDER_WORKER_PROGRAM, "close", dir.path().string(), "3", "2025", stop});
    ASSERT_EQ(close_->ReadLine(), "stopped at work");
  }
  // The close goes on to its end; the folder then as it left it.
  void FinishClose() {
    if (!released_) {
      ASSERT_TRUE(close_->Send("go"));
    }
    released_ = true;
    std::vector<std::string> lines;
    for (std::optional<std::string> line; (line = close_->ReadLine()) && *line != "end";)
      lines.push_back(*line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "closed") << ::testing::PrintToString(lines);
    closedFiles_ = FolderFiles(dir.path());
  }

  // The store of the case, the close let go on once the store waits for
  // the folder, or at once: the user told that the month moved, and the
  // folder as the close left it.
  void StoreWhileTheMonthCloses(const std::function<void(const std::function<void()>&)>& store,
                                const char* stop, bool releaseAtOnce) {
    bool waited = false;
    const std::thread::id thread = std::this_thread::get_id();
    const TestFileRetries retries([&](std::chrono::milliseconds) {
      if (waited || !close_ || !beforeOk_ || std::this_thread::get_id() != thread) return;
      waited = true;
      FinishClose();
    });
    // The store's first look at the folder, however long it takes, is
    // followed by a wait: the waits alone count towards the retry time.
    FileRetry().total = FileRetry().workWait = std::chrono::minutes(10);
    store([&] {
      presenter.Clear();
      StartClose(stop);
      if (releaseAtOnce) {
        ASSERT_TRUE(close_->Send("go"));
        released_ = true;
      }
      beforeOk_ = true;
    });
    ASSERT_TRUE(beforeOk_);
    EXPECT_TRUE(waited) << "the store did not wait for the close";
    if (!waited) FinishClose();
    const std::vector<std::string> told = presenter.MessageTexts();
    EXPECT_NE(std::find(told.begin(), told.end(),
                        std::string("Текущият месец е променен от друга програма на 04.2025 г.\r\n"
                                    "Данните не са записани."_cp)),
              told.end())
        << ::testing::PrintToString(told);
    if (closedFiles_) {
      EXPECT_EQ(Differing(*closedFiles_, FolderFiles(dir.path())), std::vector<std::string>{});
    }
  }

 public:
  struct Case {
    const char* name;
    // Opens the form, changes what it shows, calls `beforeOk` and presses OK.
    std::function<void(MonthStoresTest&, const std::function<void()>& beforeOk)> store;
  };
  static const std::vector<Case>& Cases();

 protected:
  std::unique_ptr<ChildProcess> close_;
  std::optional<std::map<std::string, std::string>> closedFiles_;
  bool beforeOk_ = false;
  bool released_ = false;
};

// The company of more than a thousand employees, whose close takes long.
class LargeCompanyMonthStoresTest : public MonthStoresTest {
 protected:
  SampleCompanyOptions Options() const override {
    SampleCompanyOptions options = MonthStoresTest::Options();
    options.employees = 1200;
    options.closedMonths = 2;
    return options;
  }
};

const std::vector<MonthStoresTest::Case>& MonthStoresTest::Cases() {
  using Ok = const std::function<void()>&;
  static const std::vector<Case> cases = {
      {"PayrollData",
       [](MonthStoresTest& t, Ok beforeOk) {
         t.ChooseNode(kTableStaff);
         t.presenter.AnswerForm([&](QDialog& form) {
           FillControl(&form, "EEmployeeSalary", "3000");
           beforeOk();
           ClickControl(&form, "BBSave");
         });
         SelectRowById(*t.window_->Grid(), kPlain);
         t.window_->NEditClick();
       }},
      {"PaymentKind",
       [](MonthStoresTest& t, Ok beforeOk) {
         t.ChooseNode(kTablePaymentKinds, 1);
         ChooseRecord(*t.window_->Grid(), kSocialExpenses);
         t.presenter.AnswerForm([&](QDialog& form) {
           FillControl(&form, "EShortName", "Социални"_cp);
           beforeOk();
           ClickControl(&form, "BtnOk");
         });
         t.window_->NEditClick();
       }},
      {"LecturerHours",
       [](MonthStoresTest& t, Ok beforeOk) {
         auto form = std::make_unique<TFLektHours>(t.window_.get(), kLecturerMode);
         form->show();
         form->Grid()->SetCell(3, 1, "10");
         form->Grid()->SetCell(4, 1, "96");
         beforeOk();
         (void)PressOk(*form, "BtnOk");
       }},
      {"GroupEntry",
       [](MonthStoresTest& t, Ok beforeOk) {
         auto form = std::make_unique<TFEditByList>(t.window_.get());
         const auto target = GroupEntryTargetOf(kGroupAccruals, kSocialExpenses);
         ASSERT_TRUE(target.has_value());
         form->SetTarget(*target);
         form->FillRows(GroupEntryEmployees());
         form->show();
         TypeInCell(*form->Grid(), kGroupDataColumn, 1, "12.5");
         beforeOk();
         (void)PressOk(*form, "BtnOk");
       }},
      {"OneOffPayments",
       [](MonthStoresTest& t, Ok beforeOk) {
         ExtraPaymentEntry e;
         e.employee = kPlain;
         e.year = 2025;
         e.code = kExtraPaymentResults;
         e.amount = 100000;
         e.payMonth = 3, e.payYear = 2025;
         e.fromDay = 1, e.fromMonth = 1, e.fromYear = 2025;
         e.toDay = 31, e.toMonth = 3, e.toYear = 2025;
         ASSERT_TRUE(SaveExtraPayment(e));
         auto form = std::make_unique<TFExtraPayments>(t.window_.get(), kPlain);
         form->show();
         t.Pump();
         beforeOk();
         ClickControl(form.get(), "BtnDoCorrections");
       }},
      {"TaxEqualisationData",
       [](MonthStoresTest& t, Ok beforeOk) {
         auto form = std::make_unique<TFMainTax>(
             t.window_.get(), [&](QWidget*, RecordSpan, RecordSpan salData, RecordSpan) {
               SetFieldText(salData, kSalDataFieldDonations5, "123.45", salData.size());
               beforeOk();
               return true;
             });
         form->show();
         form->Control<StringGrid>("StringGrid")->SetRow(1);
         ClickControl(form.get(), "BtnEdit");
       }},
      {"TaxEqualisation",
       [](MonthStoresTest& t, Ok beforeOk) {
         auto form = std::make_unique<TFMainTax>(t.window_.get(), StaffPayrollEditor{});
         form->show();
         if (!form->Control<QCheckBox>("CheckInclude")->isChecked())
           ClickControl(form.get(), "CheckInclude");
         beforeOk();
         ClickControl(form.get(), "BtnOk");
       }},
      {"BaseSums",
       [](MonthStoresTest& t, Ok beforeOk) {
         auto form = std::make_unique<TFBaseSums>(t.window_.get());
         form->LoadEmployeeBaseSums(kPlain);
         form->show();
         form->Grid()->SetCell(1, TFBaseSums::kRowSalary, "1234.00");
         beforeOk();
         ClickControl(form.get(), "BtnSave");
       }},
      {"PayrollCorrections",
       [](MonthStoresTest& t, Ok beforeOk) {
         StructuredArray entries(nullptr, nullptr, kPayrollMasterCorrectionSize);
         auto form = std::make_unique<TFCorrectCorrections>(t.window_.get(), kPlain, entries);
         form->show();
         StringGrid& grid = *form->Grid();
         int row = grid.FixedRows();
         while (row < grid.RowCount() && grid.Object(TFCorrectCorrections::kColYear, row) == 0)
           ++row;
         ASSERT_LT(row, grid.RowCount());
         TypeInCell(grid, TFCorrectCorrections::kColHidden, row, "5.00");
         beforeOk();
         ClickControl(form.get(), "BtnSave");
       }},
      {"BalanceCorrections",
       [](MonthStoresTest& t, Ok beforeOk) {
         StructuredArray entries(nullptr, nullptr, kBalanceMasterCorrectionSize);
         auto form = std::make_unique<TFBalanceCorrCorrs>(t.window_.get(), kPlain, entries);
         form->show();
         StringGrid& grid = *form->Grid();
         int row = grid.FixedRows();
         while (row < grid.RowCount() && grid.Object(TFBalanceCorrCorrs::kColFund, row) != kPensionFund)
           ++row;
         ASSERT_LT(row + 1, grid.RowCount());
         TypeInCell(grid, TFBalanceCorrCorrs::kColTechnicalRate, row + 1, "0.5");
         TypeInCell(grid, TFBalanceCorrCorrs::kColTechnicalBase, row + 1, "1000");
         beforeOk();
         ClickControl(form.get(), "BtnSave");
       }},
  };
  return cases;
}

const MonthStoresTest::Case& CaseNamed(const char* name) {
  for (const auto& c : MonthStoresTest::Cases())
    if (std::string_view(c.name) == name) return c;
  ADD_FAILURE() << name;
  return MonthStoresTest::Cases().front();
}

}  // namespace

// The close is stopped before its files take their places, and goes on once
// the store waits for the folder.
TEST_P(MonthStoresTest, AStoreDuringTheCloseOfItsMonthIsRefusedAndTold) {
  ASSERT_NO_FATAL_FAILURE(
      StoreWhileTheMonthCloses([this](const auto& ok) { CaseNamed(GetParam()).store(*this, ok); },
                               "in-close", false));
}

// The close goes on from its start at its own pace while OK is pressed.
TEST_P(LargeCompanyMonthStoresTest, AStoreWhileTheCloseOfItsMonthRunsIsRefusedAndTold) {
  ASSERT_NO_FATAL_FAILURE(
      StoreWhileTheMonthCloses([this](const auto& ok) { CaseNamed(GetParam()).store(*this, ok); },
                               "before-backup", true));
}

const auto kStores =
    ::testing::Values("PayrollData", "PaymentKind", "LecturerHours", "GroupEntry",
                      "OneOffPayments", "TaxEqualisationData", "TaxEqualisation", "BaseSums",
                      "PayrollCorrections", "BalanceCorrections");
static std::string StoreName(const ::testing::TestParamInfo<const char*>& info) {
  return info.param;
}
INSTANTIATE_TEST_SUITE_P(Stores, MonthStoresTest, kStores, StoreName);
INSTANTIATE_TEST_SUITE_P(Stores, LargeCompanyMonthStoresTest, kStores, StoreName);
