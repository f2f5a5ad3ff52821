// The corrections screen on the sample company with March 2025 closed and
// April open.
#include "payroll/main/corrections_screen.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QProcess>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/posted_corrections.h"
#include "payroll/main/payslip_editor.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_events.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

namespace fs = std::filesystem;

class CorrectionsScreenTest : public ::testing::Test, public WithQtApplication {
 protected:
  CorrectionsScreenTest() {
    if (!sample.ok()) return;
    sample.RecalcAll();
    closed_ = RunMonthClose(3, 2025, {}).ok;
    SetEngineMonth(4, 2025);
    SampleTables::RecalcAll(4, 2025);
    BuildStaffIndex();
  }
  ~CorrectionsScreenTest() override {
    FreeStaffIndex();
    InstalledCorrectionDialogs() = {};
  }
  bool ready() const { return sample.ok() && closed_; }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const std::string& m : presenter.MessageTexts()) texts.push_back(cp1251::ToUtf8(m));
    return texts;
  }
  static void Trigger(TFCorrs& form, const char* action) {
    form.findChild<QAction*>(action)->trigger();
  }

  SampleFolder sample{ArchivedSample(3, 2025)};
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  bool closed_ = false;
};

std::vector<std::uint16_t> PostedCodes(std::uint32_t id) {
  PayrollRecord p;
  std::vector<std::uint16_t> codes;
  if (!SampleFolder::StoredPayslip(id, p)) return codes;
  for (int i = 0; i < p.accrualCount; ++i)
    if (p.accrualCodes[i] >= 10300 && p.accrualCodes[i] <= 10330)
      codes.push_back(p.accrualCodes[i]);
  for (int i = 0; i < p.deductionCount; ++i)
    if (p.deductionCodes[i] >= 14300 && p.deductionCodes[i] <= 14380)
      codes.push_back(p.deductionCodes[i]);
  return codes;
}

}  // namespace

TEST_F(CorrectionsScreenTest, OpensOnTheEmployeeAndTheMonthBeforeTheOpenOne) {
  ASSERT_TRUE(ready());
  TFCorrs form(nullptr, 2025, 3, 2);
  form.show();
  // April 2025: January 2024 to March 2025.
  auto* months = form.Control<QComboBox>("CmbMonth");
  ASSERT_EQ(months->count(), 15);
  EXPECT_EQ(ControlText(months), "Март 2025"_cp.view());
  EXPECT_EQ(months->itemText(0).toStdString(), "Януари 2024");
  EXPECT_EQ(form.ShownStaff(), 2u);
  // No corrected copy: the two payslips are the same.
  EXPECT_GT(form.ClosedPayslip().accrualCount, 0);
  EXPECT_EQ(form.CorrectedPayslip(), form.ClosedPayslip());
  EXPECT_FALSE(form.findChild<QAction*>("CmRestoreOriginal")->isVisible());
  // The second record of the employee with two contracts.
  auto* staff = form.Control<QComboBox>("CBStaff");
  const int second = FindItemObject(staff, 6);
  ASSERT_GE(second, 0);
  EXPECT_NE(staff->itemText(second).toStdString().find(" (2 з.)"), std::string::npos);

  const fs::path png = fs::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / "corrections_screen.png";
  fs::create_directories(png.parent_path());
  ASSERT_TRUE(form.grab().toImage().save(QString::fromStdString(png.string())));
  EXPECT_GT(fs::file_size(png), 0u);

  ClickControl(&form, "SBNext");
  EXPECT_EQ(form.ShownStaff(), NextFilteredStaff(2));
  ClickControl(&form, "SBFirst");
  EXPECT_EQ(form.ShownStaff(), FirstFilteredStaff());
}

TEST_F(CorrectionsScreenTest, ChangeOfAnAccrualPostsIntoTheOpenMonth) {
  ASSERT_TRUE(ready());
  CorrectionRequest asked;
  InstalledCorrectionDialogs().changeAccrual = [&](QWidget*, CorrectionRequest& r) {
    asked = r;
    r.value = 2200;
    return true;
  };
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  Trigger(form, "CmChangeSalary");
  EXPECT_EQ(asked.code, 10000);
  EXPECT_EQ(asked.fromMonth, 3);
  EXPECT_EQ(asked.toYear, 2025);

  const std::vector<std::uint16_t> posted = {10300, 14300, 14305, 14310, 14315, 14320, 14325};
  EXPECT_EQ(PostedCodes(1), posted);
  EXPECT_EQ(form.CorrectedPayslip().accrualAmounts[0], 2200.00);
  EXPECT_EQ(form.ClosedPayslip().accrualAmounts[0], 2000.00);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Напомняме Ви", 0), 0u) << Messages()[0];
}

TEST_F(CorrectionsScreenTest, CommandsWithoutTheirDialogAreNotAvailable) {
  ASSERT_TRUE(ready());
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  for (const char* command : {"CmChangeSalary", "CmChangePercent", "CmChangeEmployerPercent"})
    Trigger(form, command);
  EXPECT_EQ(Messages(), std::vector<std::string>(3, "Командата още не е налична."));
  EXPECT_TRUE(PostedCodes(1).empty());
}

// The question names the single month before the open one, or the range.
TEST_F(CorrectionsScreenTest, RecalculationAsksFirst) {
  ASSERT_TRUE(ready());
  struct Case {
    const char* month;
    int answer;
    const char* line;
  } cases[] = {
      {"Март 2025", IDCANCEL, "Март 2025 г."},
      {"Януари 2025", IDCANCEL, "месеците от Януари 2025 г. до Март 2025 г."},
  };
  for (const Case& c : cases) {
    presenter.Clear();
    TFCorrs form(nullptr, 2025, 3, 1);
    form.show();
    FillControl(&form, "CmbMonth", cp1251::FromUtf8(c.month));
    presenter.AnswerMessage(c.answer);
    Trigger(form, "CmRecalc");
    ASSERT_FALSE(presenter.shown().empty());
    const std::string text = cp1251::ToUtf8(presenter.MessageTexts()[0]);
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(GetCorrectedPayrollPath(3, 2025))) << c.month;
  }
  // OK: the month is calculated again, the empty difference posted.
  presenter.Clear();
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  presenter.AnswerMessage(IDOK);
  Trigger(form, "CmRecalc");
  EXPECT_TRUE(fs::exists(GetCorrectedPayrollPath(3, 2025)));
  CorrectionTotals posted;
  EXPECT_TRUE(ReadPostedCorrection(1, 4, 2025, posted));
  EXPECT_TRUE(IsEmptyCorrectionRecord(posted));
}

// A hand correction of the month-close payslip keeps its holiday-pay base
// and the month's base sums, moved only by the changed salary.
TEST_F(CorrectionsScreenTest, HandCorrectionOfTheOriginalPayslip) {
  ASSERT_TRUE(ready());
  PayrollRecord before;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, before));
  MonthBaseSums sums;
  ASSERT_TRUE(GetBaseSums(1, 3, 2025, sums));
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();

  // Unchanged: the base stays.
  presenter.AnswerForm([](QDialog& editor) { ClickControl(&editor, "BtnOk"); });
  Trigger(form, "CmEditOriginal");
  PayrollRecord after;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, after));
  EXPECT_EQ(MoneyToCents(after.holidayBase), MoneyToCents(before.holidayBase));
  MonthBaseSums again;
  ASSERT_TRUE(GetBaseSums(1, 3, 2025, again));
  EXPECT_EQ(MoneyToCents(again.holidayBase), MoneyToCents(sums.holidayBase));
  EXPECT_GT(again.holidayBase, 0);

  // 100.00 more salary.
  presenter.AnswerForm([](QDialog& editor) {
    FillControl(&editor, "EditAccrualAmount1", "2100.00");
    ClickControl(&editor, "BtnOk");
  });
  Trigger(form, "CmEditOriginal");
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, after));
  EXPECT_EQ(MoneyToCents(after.holidayBase), MoneyToCents(before.holidayBase) + 10000);
  EXPECT_EQ(MoneyToCents(after.totalAccruals), 210000);
  EXPECT_EQ(form.ClosedPayslip().accrualAmounts[0], 2100.00);
  // No differences are collected by this command.
  EXPECT_TRUE(PostedCodes(1).empty());
}

// Another copy changes another item of the closed payslip while this copy's
// editor shows it: the user's change goes over the payslip as the archive
// then holds it, and the other copy's change stays.
TEST_F(CorrectionsScreenTest, AnotherCopysChangeOfThePayslipSurvivesTheHandCorrection) {
  ASSERT_TRUE(ready());
  PayrollRecord before;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, before));
  ASSERT_GE(before.deductionCount, 2);
  ASSERT_EQ(before.accrualCodes[0], 10000);
  const std::uint16_t other = before.deductionCodes[std::size_t(before.deductionCount - 1)];
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  presenter.AnswerForm([&](QDialog& editor) {
    ChildProcess copy({DataWriterProgram().string(), "payslip-item",
                       GetArchiveFilePath(kTablePayslips, 3, 2025).string(), "1",
                       std::to_string(other), "1234"});
    EXPECT_EQ(copy.ReadLine(), "ok");
    FillControl(&editor, "EditAccrualAmount1", "2100.00");
    ClickControl(&editor, "BtnOk");
  });
  Trigger(form, "CmEditOriginal");
  PayrollRecord after;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, after));
  EXPECT_EQ(after.accrualAmounts[0], 2100.00);
  ASSERT_EQ(after.deductionCount, before.deductionCount);
  EXPECT_EQ(after.deductionAmounts[std::size_t(after.deductionCount - 1)], 12.34);
  EXPECT_EQ(MoneyToCents(after.totalAccruals), MoneyToCents(before.totalAccruals) + 10000);
}

// The screen shows the payslip as the archive holds it after the look that
// took up another copy's change of it, before any command of its own.
TEST_F(CorrectionsScreenTest, TheScreenShowsAnotherCopysChangeOfThePayslipAfterTheLook) {
  ASSERT_TRUE(ready());
  PayrollRecord before;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, before));
  ASSERT_GE(before.deductionCount, 1);
  const std::size_t last = std::size_t(before.deductionCount - 1);
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  EXPECT_EQ(form.ClosedPayslip().deductionAmounts[last], before.deductionAmounts[last]);
  ChildProcess copy({DataWriterProgram().string(), "payslip-item",
                     GetArchiveFilePath(kTablePayslips, 3, 2025).string(), "1",
                     std::to_string(before.deductionCodes[last]), "9000"});
  EXPECT_EQ(copy.ReadLine(), "ok");
  SetCommandLook([] {});
  RunCommandLook();
  SetCommandLook(nullptr);
  EXPECT_EQ(form.ClosedPayslip().deductionAmounts[last], 90.00);
  EXPECT_EQ(form.CorrectedPayslip().deductionAmounts[last], 90.00);
}

// Another copy changes the item this copy's editor changes or takes away:
// the item the editor showed is not on the payslip any more, so nothing is
// stored, the user is told, and the other copy's change stays.
TEST_F(CorrectionsScreenTest, AHandCorrectionOfAnItemAnotherCopyChangedIsRefusedAndTold) {
  const struct {
    const char* what;
    std::function<void(QDialog&)> edit;
  } cases[] = {
      {"changed", [](QDialog& editor) { FillControl(&editor, "EditAccrualAmount1", "2100.00"); }},
      {"taken away",
       [](QDialog& editor) {
         auto* kind = editor.findChild<QComboBox*>("CmbAccrual1");
         ASSERT_NE(kind, nullptr);
         kind->setCurrentIndex(-1);
         kind->setEditText("");
       }},
  };
  ASSERT_TRUE(ready());
  PayrollRecord before;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, before));
  ASSERT_EQ(before.accrualCodes[0], 10000);
  int amount = 200000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFCorrs form(nullptr, 2025, 3, 1);
    form.show();
    PayrollRecord others;
    amount -= 100;
    presenter.AnswerForm([&](QDialog& editor) {
      ChildProcess copy({DataWriterProgram().string(), "payslip-item",
                         GetArchiveFilePath(kTablePayslips, 3, 2025).string(), "1", "10000",
                         std::to_string(amount)});
      EXPECT_EQ(copy.ReadLine(), "ok");
      EXPECT_TRUE(ReadArchivedPayroll(1, 3, 2025, others));
      c.edit(editor);
      ClickControl(&editor, "BtnOk");
    });
    Trigger(form, "CmEditOriginal");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Перото е променено или премахнато от друга "
                                                    "програма.\r\nПромяната не е съхранена."}));
    PayrollRecord after;
    ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, after));
    EXPECT_EQ(after.accrualCodes[0], 10000);
    EXPECT_EQ(MoneyToCents(after.accrualAmounts[0]), amount);
    EXPECT_EQ(MoneyToCents(after.totalAccruals), MoneyToCents(others.totalAccruals));
    EXPECT_EQ(MoneyToCents(after.holidayBase), MoneyToCents(others.holidayBase));
    presenter.Clear();
  }
}

namespace {

// What another copy stores in the base sums while this copy's editor of the
// closed payslip of March 2025 is open, and whether the user's change of
// the salary alters that sum too.
struct OtherBaseSums {
  const char* name;
  std::uint32_t employee;
  int month;  // of 2025
  void (*change)(MonthBaseSums&);
  bool bothChanged;
};

const OtherBaseSums kOtherBaseSums[] = {
    {"AnotherEmployee", 2, 3, [](MonthBaseSums& s) { s.grossRemuneration = 777.77f; }, false},
    {"AnotherMonth", 1, 2, [](MonthBaseSums& s) { s.grossRemuneration = 777.77f; }, false},
    {"SumsTheChangeLeaves", 1, 3,
     [](MonthBaseSums& s) {
       s.workedDays ^= 1;
       s.salary += 1;
     },
     false},
    {"TheSumTheChangeAlters", 1, 3, [](MonthBaseSums& s) { s.grossRemuneration = 777.77f; }, true},
};

void PrintTo(const OtherBaseSums& c, std::ostream* out) { *out << c.name; }

// The corrections screen beside another copy that stores base sums.
class BaseSumsBesideAnotherCopyTest : public CorrectionsScreenTest {
 protected:
  // A command's OK takes the look the program's window sets: the tables
  // follow their files, as they may at any time before the store.
  BaseSumsBesideAnotherCopyTest() { SetCommandLook([] { SystemSettingsWatch::CheckFiles(); }); }
  ~BaseSumsBesideAnotherCopyTest() override { SetCommandLook(nullptr); }

  // The month's sums as BasSum1.dat holds them.
  MonthBaseSums Stored(std::uint32_t employee, int month) const {
    TableDataContainer file;
    EXPECT_TRUE(file.Open(sample.path() / "BasSum1.dat"));
    RecordBuffer record{};
    EXPECT_TRUE(file.ReadRecordAt(file.IndexOf(employee), record));
    MonthBaseSums sums;
    EXPECT_GT(GetMonthBaseSums(month, 2025, sums, record), 0u);
    return sums;
  }
  // Whether a write of the base sums was refused as both changed it.
  static bool BaseSumsRefused() {
    bool refused = false;
    TableEvent event;
    TableWriteFailure why{};
    while (PopTableEvent(event, &why))
      refused = refused || (event.code == kEventFailure && event.tableId == kTableBaseSums &&
                            why == TableWriteFailure::ChangedByBoth);
    return refused;
  }
  // The sums go into the employee's month as another copy stores them.
  void StoreAsAnotherCopy(std::uint32_t employee, int month, const MonthBaseSums& sums) const {
    std::array<std::uint8_t, kMonthBaseSumsSize> bytes{};
    StoreMonthBaseSums(sums, bytes);
    EXPECT_TRUE(PutFieldAsTheOtherProgram(sample.path(), "BasSum1.dat", employee,
                                          BaseSumsMonthTag(month, 2025).Number(), bytes));
  }
};

class HandCorrectionBaseSumsTest : public BaseSumsBesideAnotherCopyTest,
                                   public testing::WithParamInterface<OtherBaseSums> {};

}  // namespace

// The user changes the salary of the closed payslip while another copy
// stores base sums: of the month's sums, only those the changed payslip
// makes otherwise go over the month as the file holds it at the write;
// what the other copy stored stays, and a sum both changed is refused and
// told (the write's failure event).
TEST_P(HandCorrectionBaseSumsTest, OnlyTheSumsTheChangeAltersAreStored) {
  const OtherBaseSums& c = GetParam();
  ASSERT_TRUE(ready());
  MonthBaseSums before;
  ASSERT_TRUE(GetBaseSums(1, 3, 2025, before));
  MonthBaseSums theirs = Stored(c.employee, c.month);
  c.change(theirs);
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  presenter.AnswerForm([&](QDialog& editor) {
    StoreAsAnotherCopy(c.employee, c.month, theirs);
    FillControl(&editor, "EditAccrualAmount1", "2100.00");
    ClickControl(&editor, "BtnOk");
  });
  (void)BaseSumsRefused();
  Trigger(form, "CmEditOriginal");
  EXPECT_EQ(BaseSumsRefused(), c.bothChanged);
  PayrollRecord after;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, after));
  EXPECT_EQ(after.accrualAmounts[0], 2100.00);
  const MonthBaseSums stored = Stored(c.employee, c.month);
  if (c.employee != 1 || c.month != 3 || c.bothChanged) {
    EXPECT_EQ(stored, theirs);
  } else {
    EXPECT_EQ(stored.workedDays, theirs.workedDays);
    EXPECT_EQ(stored.salary, theirs.salary);
  }
  if (!c.bothChanged) {
    EXPECT_EQ(MoneyToCents(Stored(1, 3).grossRemuneration),
              MoneyToCents(before.grossRemuneration) + 10000);
  }
}

INSTANTIATE_TEST_SUITE_P(Sums, HandCorrectionBaseSumsTest, testing::ValuesIn(kOtherBaseSums),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// What another copy stores in the base sums of March 2025 while this copy's
// corrections screen changes employee 1's salary or pension percentage from
// February, and when: while the change's dialog is up, or once February is
// calculated again.
struct OtherBaseSumsAtRecalc {
  const char* name;
  const char* command;
  std::uint32_t employee;
  void (*change)(MonthBaseSums&);
  bool inTheDialog;
  bool bothChanged;
};

void ChangeLeftSums(MonthBaseSums& s) {
  s.workedDays ^= 1;
  s.minInsurableIncome += 1;
}
void ChangeGross(MonthBaseSums& s) { s.grossRemuneration = 777.77f; }
void ChangeNet(MonthBaseSums& s) { s.netRemuneration = 777.77f; }

constexpr const char* kSalary = "CmChangeSalary";
constexpr const char* kPercent = "CmChangePercent";

const OtherBaseSumsAtRecalc kOtherBaseSumsAtRecalc[] = {
    {"AnotherEmployee", kSalary, 2, ChangeGross, false, false},
    {"SumsTheChangeLeaves", kSalary, 1, ChangeLeftSums, false, false},
    {"SumsTheChangeLeavesStoredInTheDialog", kSalary, 1, ChangeLeftSums, true, false},
    {"TheSumTheChangeAlters", kSalary, 1, ChangeGross, false, true},
    {"SumsThePercentLeavesStoredInTheDialog", kPercent, 1, ChangeLeftSums, true, false},
    {"TheSumThePercentAlters", kPercent, 1, ChangeNet, false, true},
};

void PrintTo(const OtherBaseSumsAtRecalc& c, std::ostream* out) { *out << c.name; }

class CorrectedMonthsBaseSumsTest : public BaseSumsBesideAnotherCopyTest,
                                    public testing::WithParamInterface<OtherBaseSumsAtRecalc> {
 protected:
  ~CorrectedMonthsBaseSumsTest() override { SetCorrectedMonthHook({}); }
};

}  // namespace

// The recalculation of the corrected months stores, of each month's base
// sums, only those the change alters, over the record as the file holds it
// at the write: what another copy stored stays, and a sum both changed is
// refused and told (the write's failure event).
TEST_P(CorrectedMonthsBaseSumsTest, OnlyTheSumsTheChangeAltersAreStored) {
  const OtherBaseSumsAtRecalc& c = GetParam();
  ASSERT_TRUE(ready());
  MonthBaseSums before;
  ASSERT_TRUE(GetBaseSums(1, 3, 2025, before));
  MonthBaseSums theirs = Stored(c.employee, 3);
  c.change(theirs);
  InstalledCorrectionDialogs().changeAccrual = [&](QWidget*, CorrectionRequest& r) {
    r.fromMonth = 2;
    r.value = 2100;
    if (c.inTheDialog) StoreAsAnotherCopy(c.employee, 3, theirs);
    return true;
  };
  InstalledCorrectionDialogs().changePercent = [&](QWidget*, PercentRequest& r, bool) {
    r.fromMonth = 2;
    r.code = 14100;
    r.value = 7.58;
    if (c.inTheDialog) StoreAsAnotherCopy(c.employee, 3, theirs);
    return true;
  };
  std::vector<int> recalculated;
  SetCorrectedMonthHook([&](int month, int) {
    recalculated.push_back(month);
    if (month == 2 && !c.inTheDialog) StoreAsAnotherCopy(c.employee, 3, theirs);
  });
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  (void)BaseSumsRefused();
  Trigger(form, c.command);
  EXPECT_EQ(recalculated, (std::vector<int>{2, 3}));
  EXPECT_EQ(BaseSumsRefused(), c.bothChanged);
  const bool salary = c.command == kSalary;
  EXPECT_EQ(form.CorrectedPayslip().accrualAmounts[0], salary ? 2100.00 : 2000.00);
  const MonthBaseSums stored = Stored(c.employee, 3);
  if (c.employee != 1 || c.bothChanged) {
    EXPECT_EQ(stored, theirs);
    return;
  }
  EXPECT_EQ(stored.workedDays, theirs.workedDays);
  EXPECT_EQ(stored.minInsurableIncome, theirs.minInsurableIncome);
  if (salary) {
    EXPECT_EQ(stored.salary, 2100.0f);
    EXPECT_EQ(MoneyToCents(stored.grossRemuneration),
              MoneyToCents(before.grossRemuneration) + 10000);
  } else {
    EXPECT_EQ(stored.grossRemuneration, before.grossRemuneration);
    EXPECT_LT(stored.netRemuneration, before.netRemuneration);
  }
}

// "Преизчисли" stores every sum it computes otherwise than the record held
// at its start: a sum another copy stored before the command goes back to
// the one the payslip gives, and one it stores while the months are
// calculated stays.
TEST_F(BaseSumsBesideAnotherCopyTest, TheRecalculationPutsBackTheSumsItComputes) {
  ASSERT_TRUE(ready());
  MonthBaseSums computed;
  ASSERT_TRUE(GetBaseSums(1, 3, 2025, computed));
  MonthBaseSums earlier = Stored(1, 3);
  earlier.workedDays ^= 1;
  StoreAsAnotherCopy(1, 3, earlier);
  MonthBaseSums meanwhile = earlier;
  meanwhile.minInsurableIncome += 1;
  SetCorrectedMonthHook([&](int month, int) {
    if (month == 2) StoreAsAnotherCopy(1, 3, meanwhile);
  });
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  FillControl(&form, "CmbMonth", "Февруари 2025"_cp);
  presenter.AnswerMessage(IDOK);
  Trigger(form, "CmRecalc");
  SetCorrectedMonthHook({});
  const MonthBaseSums stored = Stored(1, 3);
  EXPECT_EQ(stored.workedDays, computed.workedDays);
  EXPECT_EQ(stored.minInsurableIncome, meanwhile.minInsurableIncome);
}

INSTANTIATE_TEST_SUITE_P(Sums, CorrectedMonthsBaseSumsTest,
                         testing::ValuesIn(kOtherBaseSumsAtRecalc),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectionsScreenTest, HandCorrectionWithoutAnOriginalPayslip) {
  ASSERT_TRUE(ready());
  // The employee hired in the middle of the month has no payslip of 2024.
  TFCorrs form(nullptr, 2024, 1, 1);
  form.show();
  Trigger(form, "CmEditOriginal");
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Служителят няма оригинален\r\nфиш за избрания месец."}));
}

// An archive that cannot be read whole is not replaced; the screen names it.
TEST_F(CorrectionsScreenTest, AnUnreadableCopyIsNamed) {
  ASSERT_TRUE(ready());
  ASSERT_TRUE(SetValueInCorrectedMonths(1, 10000, kNoField, 2100, 3, 2025, 3, 2025, false));
  CutShort(GetCorrectedStaffPath(3, 2025), 3);
  const std::string damaged = ReadFileText(GetCorrectedStaffPath(3, 2025));
  InstalledCorrectionDialogs().changeAccrual = [](QWidget*, CorrectionRequest& r) {
    r.value = 2200;
    return true;
  };
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  Trigger(form, "CmChangeSalary");
  EXPECT_EQ(ReadFileText(GetCorrectedStaffPath(3, 2025)), damaged);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("SC_03_25.dat"), std::string::npos) << Messages()[0];
  EXPECT_TRUE(PostedCodes(1).empty());
}

// On a data folder that may not be written the screen opens saying so, with
// every command that writes disabled; a write that fails all the same names
// its file and the reason.
TEST_F(CorrectionsScreenTest, OnDataThatCannotBeWrittenTheWritingCommandsAreOff) {
  ASSERT_TRUE(ready());
  SetReadOnlyFolder(sample.path(), EACCES);
  std::vector<std::string> enabled;
  presenter.AnswerForm([&](QDialog& form) {
    for (const QAction* action : form.findChildren<QAction*>())
      if (!action->objectName().isEmpty() && action->isEnabled() && action->isVisible())
        enabled.push_back(action->objectName().toStdString());
    if (form.findChild<QWidget*>("SBChangeSalary")->isEnabled()) enabled.push_back("SBChangeSalary");
    EXPECT_NE(form.findChild<QWidget*>("LblDataNotWritable"), nullptr);
  });
  {
    const DataWindowScope writesInside;
    ShowCorrections(nullptr, 2025, 3, 1);
  }
  EXPECT_EQ(enabled, (std::vector<std::string>{"CmPrint", "CmExit"}));

  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  presenter.AnswerMessage(IDOK);
  form.CmRecalcClick();
  SetReadOnlyFolder({});
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1], "Грешка при запис във файла PC_03_25.dat: няма права за достъп.");
  EXPECT_FALSE(fs::exists(GetCorrectedPayrollPath(3, 2025)));
}

// The employee's percentage goes into the input of his contribution kind,
// the employer's into its own SalData field with three decimals.
TEST_F(CorrectionsScreenTest, ChangesOfAPercentage) {
  ASSERT_TRUE(ready());
  struct Case {
    const char* command;
    bool employer;
    std::uint16_t code;
    double value;
    FieldTag field;
    const char* text;
    std::vector<std::uint16_t> posted;
  } cases[] = {
      {"CmChangePercent", false, 14100, 7.58, FieldTag{14007}, "7.58", {14300, 14305}},
      // The employer's rate changes no payslip item: what is posted is still
      // the pension of the first case, collected again.
      {"CmChangeEmployerPercent", true, 14507, 9.5, FieldTag{14507}, "9.500", {14300, 14305}},
  };
  for (const Case& c : cases) {
    bool employer = !c.employer;
    InstalledCorrectionDialogs().changePercent = [&](QWidget*, PercentRequest& r, bool e) {
      employer = e;
      EXPECT_EQ(r.fromMonth, 3);
      r.code = c.code;
      r.value = c.value;
      return true;
    };
    TFCorrs form(nullptr, 2025, 3, 1);
    form.show();
    Trigger(form, c.command);
    EXPECT_EQ(employer, c.employer) << c.command;
    RecordBuffer salData{};
    ASSERT_TRUE(ReadCorrectedSalData(1, 3, 2025, salData)) << c.command;
    EXPECT_EQ(GetFieldText(salData, c.field), c.text) << c.command;
    EXPECT_EQ(PostedCodes(1), c.posted) << c.command;
  }
}

// The corrected payslip of the month printed above the month-close one.
TEST_F(CorrectionsScreenTest, PrintsThePairOnOnePage) {
  ASSERT_TRUE(ready());
  const fs::path pdf = sample.path() / "Docs" / "pair.pdf";
  PrintDialogRequest answer;
  answer.outputFile = PathToCp1251(pdf);
  presenter.AnswerPrint(answer);
  TFCorrs form(nullptr, 2025, 3, 1);
  form.show();
  Trigger(form, "CmPrint");
  EXPECT_TRUE(form.isVisible());
  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(pdftotext.waitForFinished());
  const std::string text = pdftotext.readAllStandardOutput().toStdString();
  const std::size_t corrected = text.find("Коригиран"), original = text.find("Оригинален");
  ASSERT_NE(corrected, std::string::npos) << text;
  ASSERT_NE(original, std::string::npos) << text;
  EXPECT_LT(corrected, original);
  EXPECT_EQ(text.find('\f'), text.rfind('\f')) << "one page";
}

// The sample company holds the months before its own as closed: the
// corrections screen shows the month-close payslip of each from its
// archives.
TEST(SampleClosedMonthsTest, TheCorrectionsScreenShowsTheMonthClosePayslip) {
  const WithQtApplication qt;
  SampleCompanyOptions options;
  options.month = 12;
  options.year = 2026;
  SampleFolder sample(options);
  ASSERT_TRUE(sample.ok());
  BuildStaffIndex();
  TFCorrs form(nullptr, 2026, 11, 1);
  form.show();
  EXPECT_EQ(form.ClosedPayslip().accrualCount, 1);
  EXPECT_DOUBLE_EQ(form.ClosedPayslip().totalAccruals, 1100.0);
  EXPECT_EQ(form.CorrectedPayslip(), form.ClosedPayslip());
  FreeStaffIndex();
}
