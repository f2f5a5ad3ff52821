// The extra-pay months on the sample company of March 2025.
#include "payroll/entry/extra_pay_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <filesystem>

#include "payroll/engine/engine_state.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"
#include "testsupport/child_process.h"

namespace {

namespace fs = std::filesystem;

// The bits that a row's two masks are made of, one for each payment. They are separate powers of
// two, so one month's row can carry several payments at once.
constexpr std::uint32_t kMay24 = 1;
constexpr std::uint32_t kSeptember15 = 2;
constexpr std::uint32_t kChristmas = 4;
constexpr std::uint32_t kThirteenth = 8;

// The tests start from the same four stored rows. Some build TFExtraPay on working rows of their
// own, others run the whole path through EditExtraPayMonths with a scripted answer.
class ExtraPayFormTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    Settle();
    // 24 May in May, with its advance; Christmas in November and December
    // 2025; the 13th salary in December 2023.
    ASSERT_TRUE(Store({{5, 2025, kMay24, kMay24},
                       {11, 2025, kChristmas, 0},
                       {12, 2025, kChristmas, kChristmas},
                       {12, 2023, kThirteenth, 0}}));
  }
  static bool Store(std::vector<ExtraPayMonth> rows) {
    // The flag starts as false, so a call that reports no save makes the test's ASSERT fail.
    bool saved = false;
    (void)SetExtraPayRows(rows, &saved);
    return saved;
  }
  // The rows of the year that have any bit.
  static std::vector<ExtraPayMonth> RowsOf(int year) {
    // These are the rows the engine holds, so a test that wants the file's content calls
    // LoadExtraPayRows first.
    std::vector<ExtraPayMonth> rows;
    for (const ExtraPayMonth& r : GetExtraPayRows())
      if (r.year == year) rows.push_back(r);
    return rows;
  }
  static void Choose(QDialog& form, const char* combo, int month) {
    // The item is found by the month number attached to it, not by position: in March 2025 the
    // list begins with March, so May stands at index 3. Month 0 is the item for a payment that is
    // not accrued.
    auto* box = form.findChild<QComboBox*>(combo);
    box->setCurrentIndex(FindItemObject(box, month));
  }
  static int Chosen(const QDialog& form, const char* combo) {
    const auto* box = form.findChild<QComboBox*>(combo);
    return int(ItemObject(box, box->currentIndex()));
  }
  static bool Enabled(const QDialog& form, const char* name) {
    return form.findChild<QWidget*>(name)->isEnabled();
  }
};

TEST_F(ExtraPayFormTest, WorkingRowsCoverEveryMonthOfTheEightYears) {
  const std::vector<ExtraPayMonth> rows = ExtraPayWorkingRows(2025);
  // Eight years of twelve months, 2018 to 2025; the stored rows fall on months already counted and
  // add none.
  ASSERT_EQ(rows.size(), 96u);
  EXPECT_EQ(rows.front(), (ExtraPayMonth{1, 2018, 0, 0}));
  EXPECT_EQ(rows.back(), (ExtraPayMonth{12, 2025, kChristmas, kChristmas}));
  // The seven years before fill indexes 0 to 83, so May 2025, the fifth month, is at 84 + 4 = 88.
  EXPECT_EQ(rows[4 + 7 * 12], (ExtraPayMonth{5, 2025, kMay24, kMay24}));
  // Strictly smaller, so the check rules out duplicate months as well as a wrong order.
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_LT(CompareExtraPayMonths(rows[i - 1], rows[i]), 0);
  // Stored rows of older years stay; the empty ones go on storing.
  ASSERT_TRUE(Store({{3, 2010, kMay24, 0}}));
  const std::vector<ExtraPayMonth> older = ExtraPayWorkingRows(2025);
  // The row of 2010 lies outside the eight years and comes on top of their 96.
  ASSERT_EQ(older.size(), 97u);
  EXPECT_EQ(ExtraPayRowsToStore(older), (std::vector<ExtraPayMonth>{{3, 2010, kMay24, 0}}));
}

TEST_F(ExtraPayFormTest, TheCurrentYearOffersTheMonthsFromTheCurrentOne) {
  std::vector<ExtraPayMonth> rows = ExtraPayWorkingRows(2025);
  TFExtraPay form(window_.get(), rows);
  form.show();
  EXPECT_EQ(ToCp1251(form.windowTitle()), " Допълнителни възнаграждения"_cp.view());
  const auto* year = form.Control<QComboBox>("CmbYear");
  ASSERT_EQ(year->count(), 8);
  EXPECT_EQ(ToCp1251(year->itemText(0)), "Текущата (2025 г.)"_cp.view());
  EXPECT_EQ(ToCp1251(year->itemText(1)), "Миналата (2024 г.)"_cp.view());
  EXPECT_EQ(ToCp1251(year->itemText(7)), "2018");

  const auto* may = form.Control<QComboBox>("Cmb2405");
  ASSERT_EQ(may->count(), 11);  // "Не се начислява", March to December
  EXPECT_EQ(ToCp1251(may->itemText(0)), "Не се начислява"_cp.view());
  EXPECT_EQ(ToCp1251(may->itemText(1)), "Март"_cp.view());
  EXPECT_EQ(Chosen(form, "Cmb2405"), 5);
  EXPECT_TRUE(form.Control<QCheckBox>("Check2405")->isChecked());
  // Christmas: the first month that has it.
  EXPECT_EQ(Chosen(form, "CmbCristmas"), 11);
  // The box belongs to the month shown: November has Christmas without its deduction, although
  // December has it with one.
  EXPECT_FALSE(form.Control<QCheckBox>("CheckCristmas")->isChecked());
  EXPECT_EQ(Chosen(form, "Cmb1509"), 0);
  for (const char* name : {"Cmb2405", "Cmb1509", "Cmb0111", "CmbCristmas", "Check2405"})
    EXPECT_TRUE(Enabled(form, name)) << name;
  // The 13th salary and the differentiated pay are no more from 2024 on.
  for (const char* name : {"CmbSalary13", "CheckSalary13", "CmbDifPay", "CheckDifPay"})
    EXPECT_FALSE(Enabled(form, name)) << name;

  // An earlier year: all twelve months, read-only.
  form.Control<QComboBox>("CmbYear")->setCurrentIndex(2);
  EXPECT_EQ(form.ShownYear(), 2023);
  EXPECT_EQ(form.Control<QComboBox>("CmbSalary13")->count(), 13);
  EXPECT_EQ(Chosen(form, "CmbSalary13"), 12);
  for (const char* name : {"Cmb2405", "CmbSalary13", "CheckSalary13", "CheckCristmas"})
    EXPECT_FALSE(Enabled(form, name)) << name;
}

TEST_F(ExtraPayFormTest, NotPaidForChristmasClearsItsBitInEveryMonthOfTheYear) {
  // The answer is set up before the call, because EditExtraPayMonths returns only after the dialog
  // has closed.
  presenter.AnswerForm([](QDialog& form) {
    Choose(form, "CmbCristmas", 0);
    // September 15 in October, with its advance.
    Choose(form, "Cmb1509", 10);
    form.findChild<QCheckBox*>("Check1509")->setChecked(true);
    ClickControl(&form, "BtnOk");
  });
  EXPECT_TRUE(EditExtraPayMonths(window_.get()));
  // Both Christmas rows are gone: without their only bit they are no longer rows to store. October
  // had no stored row and now has one with the bit in both masks.
  EXPECT_EQ(RowsOf(2025), (std::vector<ExtraPayMonth>{{5, 2025, kMay24, kMay24},
                                                      {10, 2025, kSeptember15, kSeptember15}}));
  EXPECT_EQ(RowsOf(2023), (std::vector<ExtraPayMonth>{{12, 2023, kThirteenth, 0}}));
  // What the file holds is what the engine reads at the next start.
  LoadExtraPayRows();
  EXPECT_EQ(RowsOf(2025).size(), 2u);
}

TEST_F(ExtraPayFormTest, OkWithoutAChangeLeavesTheFileUntouched) {
  const std::string before = FileBytes("ExtraPay.cfg");
  // The bytes alone would not show a rewrite with the same content, so the write time is compared
  // too.
  const fs::file_time_type written = fs::last_write_time(GetExtraPayConfigPath());
  presenter.AnswerForm([](QDialog& form) {
    // Away to an earlier year and back.
    form.findChild<QComboBox*>("CmbYear")->setCurrentIndex(3);
    form.findChild<QComboBox*>("CmbYear")->setCurrentIndex(0);
    ClickControl(&form, "BtnOk");
  });
  EXPECT_FALSE(EditExtraPayMonths(window_.get()));
  EXPECT_EQ(FileBytes("ExtraPay.cfg"), before);
  EXPECT_EQ(fs::last_write_time(GetExtraPayConfigPath()), written);
  // Cancel keeps what was chosen out too.
  presenter.AnswerForm([](QDialog& form) {
    Choose(form, "Cmb2405", 0);
    ClickControl(&form, "BtnCancel");
  });
  EXPECT_FALSE(EditExtraPayMonths(window_.get()));
  EXPECT_EQ(FileBytes("ExtraPay.cfg"), before);
}

// Another copy stores its extra-pay months ("15 September paid in March",
// Christmas taken away from December) while this copy's dialog is open, or
// after this copy's OK; this copy's user moves 24 May to June.  The file
// keeps both copies' changes, and December stays without Christmas.
TEST_F(ExtraPayFormTest, AnotherCopysMonthsSurviveThisCopysOk) {
  for (const bool whileOpen : {true, false}) {
    SCOPED_TRACE(whileOpen ? "while the dialog is open" : "after this copy's OK");
    // Stored again for each pass, since the first one leaves changed rows behind.
    ASSERT_TRUE(Store({{5, 2025, kMay24, kMay24},
                       {11, 2025, kChristmas, 0},
                       {12, 2025, kChristmas, kChristmas},
                       {12, 2023, kThirteenth, 0}}));
    ChildProcess other({DataWriterProgram().string(), "settings-copy", dir.path().string()});
    ASSERT_EQ(other.ReadLine(), "ready");
    const auto otherStores = [&] {
      // Month, year, paid mask and deduction mask: the first change puts bit 2 into March, the
      // second empties December.
      for (const char* change : {"extra-pay 3 2025 2 0", "extra-pay 12 2025 0 0"}) {
        ASSERT_TRUE(other.Send(change));
        // The reply is awaited so that the child's store is finished before this copy goes on,
        // which makes the order under test certain.
        ASSERT_EQ(other.ReadLine(), "stored");
      }
    };
    presenter.AnswerForm([&](QDialog& form) {
      // By now the dialog's working rows have been read, so the child's change is newer than what
      // the user sees.
      if (whileOpen) otherStores();
      Choose(form, "Cmb2405", 6);
      ClickControl(&form, "BtnOk");
    });
    EXPECT_TRUE(EditExtraPayMonths(window_.get()));
    if (!whileOpen) otherStores();
    // The child wrote from its own process, so the rows have to be read from the file again here.
    LoadExtraPayRows();
    EXPECT_EQ(RowsOf(2025), (std::vector<ExtraPayMonth>{{3, 2025, kSeptember15, 0},
                                                        {6, 2025, kMay24, kMay24},
                                                        {11, 2025, kChristmas, 0}}));
    EXPECT_EQ(RowsOf(2023), (std::vector<ExtraPayMonth>{{12, 2023, kThirteenth, 0}}));
  }
}

TEST_F(ExtraPayFormTest, AMonthAlreadyPastIsShownDisabledAndKept) {
  SetEngineMonth(6, 2025);
  std::vector<ExtraPayMonth> rows = ExtraPayWorkingRows(2025);
  const std::vector<ExtraPayMonth> before = rows;
  TFExtraPay form(window_.get(), rows);
  form.show();
  const auto* may = form.Control<QComboBox>("Cmb2405");
  // June to December, then May at the end.
  ASSERT_EQ(may->count(), 9);
  EXPECT_EQ(ToCp1251(may->itemText(8)), "Май"_cp.view());
  EXPECT_EQ(Chosen(form, "Cmb2405"), 5);
  EXPECT_FALSE(Enabled(form, "Cmb2405"));
  EXPECT_FALSE(Enabled(form, "Check2405"));
  // Christmas is stored for November, still ahead of June, and stays open to change.
  EXPECT_TRUE(Enabled(form, "CmbCristmas"));
  ASSERT_TRUE(PressOk(form, "BtnOk"));
  EXPECT_EQ(rows, before);
  SetEngineMonth(3, 2025);
}

TEST_F(ExtraPayFormTest, ChoicesOfTheCurrentYearSurviveAVisitToAnother) {
  std::vector<ExtraPayMonth> rows = ExtraPayWorkingRows(2025);
  TFExtraPay form(window_.get(), rows);
  form.show();
  Choose(form, "Cmb0111", 11);
  Choose(form, "CmbCristmas", 12);
  form.Control<QComboBox>("CmbYear")->setCurrentIndex(1);
  EXPECT_EQ(form.ShownYear(), 2024);
  // No row of 2024 carries this payment, so the combo shows month 0 and not the choice just made
  // for 2025.
  EXPECT_EQ(Chosen(form, "Cmb0111"), 0);
  form.Control<QComboBox>("CmbYear")->setCurrentIndex(0);
  EXPECT_EQ(Chosen(form, "Cmb0111"), 11);
  EXPECT_EQ(Chosen(form, "CmbCristmas"), 12);
  ASSERT_TRUE(PressOk(form, "BtnOk"));
  const std::vector<ExtraPayMonth> stored = ExtraPayRowsToStore(rows);
  // Christmas began in two months, November and December; choosing December has to take the bit
  // out of November, which leaves one row.
  EXPECT_EQ(std::ranges::count_if(stored,
                                  [](const ExtraPayMonth& r) {
                                    return r.year == 2025 && (r.paidMask & kChristmas) != 0;
                                  }),
            1);
  // 32 is the bit of Cmb0111. The November row holds it alone, its Christmas bit having gone, and
  // the second mask is 0 because the box was not checked.
  EXPECT_TRUE(std::ranges::find(stored, ExtraPayMonth{11, 2025, 32, 0}) != stored.end());
}

TEST_F(ExtraPayFormTest, AYearWithoutExtraPaymentsLeavesNoRows) {
  presenter.AnswerForm([](QDialog& form) {
    // These are the four payments whose controls are enabled for 2025; the other two have no rows
    // in that year.
    for (const char* combo : {"Cmb2405", "Cmb1509", "Cmb0111", "CmbCristmas"})
      Choose(form, combo, 0);
    ClickControl(&form, "BtnOk");
  });
  EXPECT_TRUE(EditExtraPayMonths(window_.get()));
  EXPECT_TRUE(RowsOf(2025).empty());
  // Only the row of 2023 is left in the file: 11 bytes.
  EXPECT_EQ(FileBytes("ExtraPay.cfg").size(), 11u);
}

// "Настройки..." of the main window opens the dialog.
TEST_F(ExtraPayFormTest, TheSettingsCommandOpensTheDialog) {
  presenter.AnswerForm([](QDialog& form) {
    Choose(form, "Cmb1509", 9);
    ClickControl(&form, "BtnOk");
  });
  window_->Action("NConf")->trigger();
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FExtraPay");
  ExtraPayMonth row;
  ASSERT_TRUE(GetExtraPayMonth(9, 2025, row));
  EXPECT_EQ(row.paidMask, kSeptember15);
  Settle();
}

}  // namespace
