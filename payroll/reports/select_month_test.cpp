#include "payroll/reports/select_month.h"

#include <QCheckBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/month_archives.h"
#include "platform/codepage.h"
#include "shared/records/table_registry.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"
#include "testsupport/data_folder.h"
#include "testsupport/temp_dir.h"

namespace {

class SelectMonthTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override { CurrentPrintMonth() = PrintMonth{}; }
  void TearDown() override {
    SetEngineMonth(0, 0);
    CurrentPrintMonth() = PrintMonth{};
  }

  // The archives of a closed month: the staff and the payslip archive.
  void Archive(int month, int year, bool payslips = true) {
    const auto staff = GetArchiveFilePath(kTableStaff, month, year);
    std::filesystem::create_directories(staff.parent_path());
    WriteFileText(staff, "");
    if (payslips) WriteFileText(GetArchiveFilePath(kTablePayslips, month, year), "");
  }
  static std::vector<std::string> Items(const TFSelectBalanceMonth& form) {
    std::vector<std::string> items;
    const auto* list = FindControl<QListWidget>(&form, "ListBox");
    for (int i = 0; i < list->count(); ++i) items.push_back(ToCp1251(list->item(i)->text()));
    return items;
  }
  static QListWidget* List(const TFSelectBalanceMonth& form) {
    return FindControl<QListWidget>(&form, "ListBox");
  }
  static QCheckBox* Check(const TFSelectBalanceMonth& form, const char* name) {
    return FindControl<QCheckBox>(&form, name);
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

TEST_F(SelectMonthTest, ListsTheClosedMonthsWithArchivesOldestFirstAndTheCurrentMonthLast) {
  Archive(1, 2025);
  Archive(2, 2025, false);  // the payslips were never archived
  Archive(3, 2025);
  Archive(4, 2004);  // 21 years back: beyond what the picker looks at
  SetEngineMonth(4, 2025);
  CurrentPrintMonth() = {6, 2024, true, false};  // not in the list

  TFSelectBalanceMonth form(nullptr);
  EXPECT_EQ(Items(form),
            (std::vector<std::string>{"Януари 2025 г."_cp, "Март 2025 г."_cp, "Април 2025 г."_cp}));
  EXPECT_EQ(ItemObject(List(form), 1), 2025 * 256 + 3);
  // The current month is chosen: its payslips are never corrected copies.
  EXPECT_EQ(List(form)->currentRow(), 2);
  EXPECT_FALSE(Check(form, "ChkCorrectedPayroll")->isEnabled());
  EXPECT_FALSE(Check(form, "ChkCorrectedPayroll")->isChecked());
  EXPECT_FALSE(Check(form, "ChkEuroCurrency")->isChecked());
}

TEST_F(SelectMonthTest, AClosedMonthChosenWithItsCorrectedPayslips) {
  Archive(1, 2025);
  Archive(3, 2025);
  SetEngineMonth(4, 2025);
  CurrentPrintMonth() = {1, 2025, true, false};

  TFSelectBalanceMonth form(nullptr);
  form.show();
  EXPECT_EQ(List(form)->currentRow(), 0);
  EXPECT_TRUE(Check(form, "ChkCorrectedPayroll")->isEnabled());
  EXPECT_TRUE(Check(form, "ChkCorrectedPayroll")->isChecked());
  // Choosing the current month clears the flag, choosing a closed one
  // allows it again.
  List(form)->setCurrentRow(2);
  EXPECT_FALSE(Check(form, "ChkCorrectedPayroll")->isChecked());
  List(form)->setCurrentRow(1);
  EXPECT_TRUE(Check(form, "ChkCorrectedPayroll")->isEnabled());
  ClickControl(&form, "ChkCorrectedPayroll");
  ClickControl(&form, "ChkEuroCurrency");
  ClickControl(&form, "BtnOk");

  EXPECT_EQ(form.result(), QDialog::Accepted);
  const PrintMonth& choice = CurrentPrintMonth();
  EXPECT_EQ(choice.month, 3);
  EXPECT_EQ(choice.year, 2025);
  EXPECT_TRUE(choice.corrected);
  EXPECT_TRUE(choice.euro);
}

TEST_F(SelectMonthTest, PrintingInEuroStartsCheckedFromJanuary2026) {
  struct Case {
    int engineMonth, engineYear;
    int month, year;  // preselected
    bool archived;    // the preselected month has archives
    bool euro;
  };
  const Case cases[] = {
      {1, 2026, 1, 2026, false, true},
      {1, 2026, 12, 2025, true, false},
      {3, 2025, 3, 2025, false, false},
      {2, 2026, 12, 2025, false, true},  // not listed: the current month is chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "." + std::to_string(c.year));
    std::filesystem::remove_all(dir / "Archives");
    if (c.archived) Archive(c.month, c.year);
    SetEngineMonth(c.engineMonth, c.engineYear);
    CurrentPrintMonth() = {c.month, c.year, false, !c.euro};
    TFSelectBalanceMonth form(nullptr);
    EXPECT_EQ(Check(form, "ChkEuroCurrency")->isChecked(), c.euro);
    // Choosing another month afterwards leaves it as it is.
    for (int row = 0; row < List(form)->count(); ++row) {
      List(form)->setCurrentRow(row);
      EXPECT_EQ(Check(form, "ChkEuroCurrency")->isChecked(), c.euro);
    }
  }
}

TEST_F(SelectMonthTest, ADoubleClickTakesTheMonthAndCancelTakesNothing) {
  Archive(2, 2025);
  SetEngineMonth(3, 2025);
  CurrentPrintMonth() = {3, 2025, false, true};

  // Cancelled (no answer): the euro flag is cleared, nothing else changes.
  EXPECT_FALSE(SelectArchivedMonth(nullptr));
  EXPECT_EQ(CurrentPrintMonth().month, 3);
  EXPECT_FALSE(CurrentPrintMonth().euro);

  presenter.AnswerForm([](QDialog& dialog) {
    auto* list = FindControl<QListWidget>(&dialog, "ListBox");
    list->setCurrentRow(0);
    emit list->itemDoubleClicked(list->item(0));
  });
  EXPECT_TRUE(SelectArchivedMonth(nullptr));
  EXPECT_EQ(CurrentPrintMonth().month, 2);
  EXPECT_EQ(CurrentPrintMonth().year, 2025);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FSelectBalanceMonth");
}

}  // namespace
