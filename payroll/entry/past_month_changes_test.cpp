// The month keys, the months of the corrections screen's lists and the two
// dialogs that ask for a change over past months, on the sample company.
#include "payroll/entry/past_month_changes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/month_key.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"

namespace {

// Adds to the salaries window fixture the helpers that pick months and list items by key, so the
// tests do not depend on the sorting or the position of rows.
class PastMonthChangesTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    // Lets pending work finish before a test touches the engine.
    Settle();
  }
  void TearDown() override {
    // Tests may move the engine to another month, so March 2025 is put back before the base class
    // tears down.
    SetEngineMonth(3, 2025);
    SalariesWindowTest::TearDown();
  }
  // The engine in another month, the recalculation idle.
  void UseMonth(int month, int year) {
    // Settling comes first, so that no recalculation is under way when the month changes.
    Settle();
    SetEngineMonth(month, year);
  }
  static std::vector<std::string> Texts(const QComboBox* combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i) texts.push_back(ToCp1251(combo->itemText(i)));
    return texts;
  }
  static void ChooseMonth(QComboBox* combo, int month, int year) {
    // A month that is not in the list clears the choice, which would show up later as a refused OK
    // without a message.
    combo->setCurrentIndex(FindItemObject(combo, MakeMonthKey(month, year)));
  }
  static void ChooseItem(QListWidget* list, std::int64_t key) {
    list->setCurrentRow(FindItemObject(list, key));
  }
  static std::vector<std::int64_t> Keys(const QListWidget* list) {
    std::vector<std::int64_t> keys;
    for (int i = 0; i < list->count(); ++i) keys.push_back(ItemObject(list, i));
    return keys;
  }
};

TEST_F(PastMonthChangesTest, TheMonthListsRunFromJanuaryOfLastYearToTheMonthBefore) {
  struct Case {
    int month, year;
    int count;
    const char* first;  // UTF-8
    const char* last;
  };
  // The list holds the twelve months of last year plus the months of this year before the current
  // one, so the count is month + 11: 12 for January, 14 for March and 23 for December.
  const Case cases[] = {
      {1, 2026, 12, "Януари 2025", "Декември 2025"},
      {1, 2025, 12, "Януари 2024", "Декември 2024"},
      {12, 2025, 23, "Януари 2024", "Ноември 2025"},
      {3, 2025, 14, "Януари 2024", "Февруари 2025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // The engine month has to be set before the combo is filled, because the list is built from
    // it.
    UseMonth(c.month, c.year);
    QComboBox combo;
    FillCorrectionMonths(&combo);
    ASSERT_EQ(combo.count(), c.count);
    EXPECT_EQ(ToCp1251(combo.itemText(0)), cp1251::FromUtf8(c.first));
    EXPECT_EQ(ToCp1251(combo.itemText(c.count - 1)), cp1251::FromUtf8(c.last));
    EXPECT_EQ(ItemObject(&combo, 0), MakeMonthKey(1, c.year - 1));
    int month = 0, year = 0;
    SplitMonthKey(int(ItemObject(&combo, c.count - 1)), month, year);
    // The month after the last item must be the engine's own month. Going through NextMonth also
    // covers January, where December 2025 rolls over to January 2026.
    NextMonth(month, year);
    EXPECT_EQ(MakeMonthKey(month, year), MakeMonthKey(c.month, c.year));
  }
}

TEST_F(PastMonthChangesTest, AccrualChangeOffersTheAccrualsWithAnInputAndTheTwoFields) {
  CorrectionRequest request;
  // Code and tag stay at their defaults, so the request names no item and the dialog has to choose
  // a row itself.
  request.fromMonth = request.toMonth = 2;
  request.fromYear = request.toYear = 2025;
  TFChSal form(window_.get(), request);
  form.show();
  auto* list = form.Control<QListWidget>("ListBox");
  const std::vector<std::int64_t> keys = Keys(list);
  const auto has = [&](std::int64_t key) { return std::ranges::find(keys, key) != keys.end(); };
  EXPECT_TRUE(has(10000));
  EXPECT_TRUE(has(10005));
  EXPECT_TRUE(has(kAgreedPayKey));
  EXPECT_TRUE(has(kInsuredElsewhereKey));
  // The extra payments are changed in their own months; the engine makes
  // its own accruals.
  for (const std::int64_t extra : {10140, 10142, 10145, 10150, 10155, 10156})
    EXPECT_FALSE(has(extra)) << extra;
  for (const std::int64_t key : keys) {
    // Keys above 0xFFFF are the two table fields, which have no payment kind to check.
    if (key > 0xFFFF) continue;
    const std::optional<PaymentKind> kind = GetPaymentKind(std::uint32_t(key));
    ASSERT_TRUE(kind) << key;
    EXPECT_EQ(kind->kind, kKindAccrual) << key;
    EXPECT_FALSE(IsGeneratedPaymentKind(kind->code)) << key;
  }
  // Both months of the request are chosen, the salary comes first when
  // the request names nothing, and the label follows the item.
  EXPECT_EQ(ItemObject(form.Control<QComboBox>("CmbFromMonth"),
                       form.Control<QComboBox>("CmbFromMonth")->currentIndex()),
            MakeMonthKey(2, 2025));
  EXPECT_EQ(ControlText(form.Control<QLabel>("LblOriginalValue")), "");
  // Changing the row is enough to change the caption, which proves that the list's signal reaches
  // ListBoxClick. The seniority item goes first, so the salary check afterwards sees a real change
  // back.
  ChooseItem(list, 10005);
  EXPECT_EQ(ControlText(form.Control<QLabel>("LblValue")), "Нов годишен %"_cp.view());
  ChooseItem(list, 10000);
  EXPECT_EQ(ControlText(form.Control<QLabel>("LblValue")), "Нова сума"_cp.view());
}

TEST_F(PastMonthChangesTest, AccrualChangeFillsTheRequestByTheChosenItem) {
  struct Case {
    std::int64_t key;
    const char* value;
    std::uint16_t code;
    FieldTag tag;
    bool staffTag;
    double expected;
  };
  // One case for each branch of the key decoding: a staff field, a field of the other table and
  // plain payment codes. The empty value must give 0, and 0.6125 must keep its four decimals.
  const Case cases[] = {
      {kAgreedPayKey, "1500", 355, kNoField, true, 1500},
      {kInsuredElsewhereKey, "800.5", 0, FieldTag(10200), false, 800.5},
      {10000, "", 10000, kNoField, false, 0},
      {10005, "0.6125", 10005, kNoField, false, 0.6125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CorrectionRequest request;
    request.fromMonth = request.toMonth = 1;
    request.fromYear = request.toYear = 2025;
    // A value different from the expected ones, so a request left unwritten cannot pass the check.
    request.value = 12;
    TFChSal form(window_.get(), request);
    form.show();
    ChooseItem(form.Control<QListWidget>("ListBox"), c.key);
    // The request starts with January on both sides; moving only the end to February shows that
    // the period comes from the combos.
    ChooseMonth(form.Control<QComboBox>("CmbToMonth"), 2, 2025);
    FillControl(&form, "EditValue", c.value);
    ASSERT_TRUE(PressOk(form, "BtnOk"));
    EXPECT_EQ(request.code, c.code);
    EXPECT_EQ(request.tag, c.tag);
    EXPECT_EQ(request.codeIsStaffTag, c.staffTag);
    EXPECT_DOUBLE_EQ(request.value, c.expected);
    EXPECT_EQ(request.fromMonth, 1);
    EXPECT_EQ(request.toMonth, 2);
    EXPECT_EQ(request.toYear, 2025);
  }
  // Checked after the loop, so it covers the four cases together: none of them may raise a
  // message.
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

// The two periods and values each dialog refuses, and the one only the
// accrual change refuses: a period across the change to the euro.
TEST_F(PastMonthChangesTest, RefusedPeriodsAndValuesKeepTheDialogsOpen) {
  // With the engine in March 2026 the lists run from January 2025 to February 2026, which takes in
  // the months on both sides of the change to the euro.
  UseMonth(3, 2026);
  struct Case {
    bool percent;
    int fromMonth, fromYear, toMonth, toYear;
    const char* value;
    const char* message;  // UTF-8; none: accepted
  };
  // The same period, December 2025 to January 2026, appears twice: the accrual change refuses it
  // and the percentage change accepts it. The value 1.2345 has one decimal more than a percentage
  // may have.
  const Case cases[] = {
      {false, 12, 2025, 1, 2026, "5", "Забранено е смесването на левов и евров период."},
      {true, 12, 2025, 1, 2026, "5", nullptr},
      {false, 2, 2026, 1, 2026, "5", "Невалиден период."},
      {true, 2, 2026, 1, 2026, "5", "Невалиден период."},
      {true, 1, 2026, 2, 2026, "-1", "Стойността не може да бъде отрицателна."},
      {false, 1, 2026, 2, 2026, "abc", "Невалидни данни"},
      {true, 1, 2026, 2, 2026, "1.2345", "Невалидни данни"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.percent ? "percent " : "accrual ") + c.value);
    // Messages of the case before would otherwise be counted in this one.
    presenter.Clear();
    CorrectionRequest accrual;
    // An item is named in advance for both dialogs, so a refusal comes from the period or the
    // value and not from a missing choice.
    accrual.code = 10000;
    PercentRequest percent;
    percent.code = 14100;
    std::unique_ptr<FormBase> form;
    if (c.percent)
      form = std::make_unique<TFChangePercent>(window_.get(), percent, false);
    else
      form = std::make_unique<TFChSal>(window_.get(), accrual);
    form->show();
    ChooseMonth(form->Control<QComboBox>("CmbFromMonth"), c.fromMonth, c.fromYear);
    ChooseMonth(form->Control<QComboBox>("CmbToMonth"), c.toMonth, c.toYear);
    FillControl(form.get(), "EditValue", c.value);
    const bool accepted = PressOk(*form, "BtnOk");
    EXPECT_EQ(accepted, c.message == nullptr);
    const std::vector<std::string> messages = presenter.MessageTexts();
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      // Compares only the beginning, as the message for invalid data may go on after these words.
      EXPECT_EQ(messages.front().rfind(cp1251::FromUtf8(c.message), 0), 0u)
          << cp1251::ToUtf8(messages.front());
    } else {
      EXPECT_TRUE(messages.empty());
      // The single accepted case is a percentage, so only that request is read back.
      EXPECT_EQ(percent.fromMonth, 12);
      EXPECT_EQ(percent.fromYear, 2025);
      EXPECT_EQ(percent.toMonth, 1);
      EXPECT_EQ(percent.toYear, 2026);
      EXPECT_DOUBLE_EQ(percent.value, 5);
    }
  }
}

TEST_F(PastMonthChangesTest, PercentChangeOffersTheContributionsOfItsSide) {
  PercentRequest request;
  request.fromMonth = request.toMonth = 2;
  request.fromYear = request.toYear = 2025;
  TFChangePercent employee(window_.get(), request, false);
  EXPECT_EQ(ToCp1251(employee.windowTitle()), " Промяна на процент (служител)"_cp.view());
  auto* payments = employee.Control<QComboBox>("CmbPayment");
  ASSERT_GT(payments->count(), 0);
  std::int64_t previous = 0;
  for (int i = 0; i < payments->count(); ++i) {
    const std::int64_t code = ItemObject(payments, i);
    // Strictly rising codes prove both the order and the absence of duplicates.
    EXPECT_GT(code, previous);
    EXPECT_TRUE(GetPaymentKind(std::uint32_t(code)));
    previous = code;
  }
  // Nothing chosen.
  EXPECT_EQ(payments->currentIndex(), -1);
  EXPECT_FALSE(PressOk(employee, "BtnOk"));
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{"Моля, изберете вноска."_cp});

  // The same request is used again, since the refused dialog has not written to it; its February
  // 2025 period serves here as well.
  TFChangePercent employer(window_.get(), request, true);
  EXPECT_EQ(ToCp1251(employer.windowTitle()), " Промяна на процент (работодател)"_cp.view());
  auto* funds = employer.Control<QComboBox>("CmbPayment");
  ASSERT_EQ(funds->count(), 13);
  EXPECT_EQ(ToCp1251(funds->itemText(3)), "ЗО"_cp.view());
  funds->setCurrentIndex(3);
  FillControl(&employer, "EditValue", "4.8");
  ASSERT_TRUE(PressOk(employer, "BtnOk"));
  // The fourth entry of the employer table is stored by its tag, 14510, and not by its index 3.
  EXPECT_EQ(request.code, 14510);
  EXPECT_DOUBLE_EQ(request.value, 4.8);
}

// The corrections screen opens the dialogs once the data-entry screens are
// installed.
TEST_F(PastMonthChangesTest, TheCorrectionsScreenOpensTheseDialogs) {
  CorrectionRequest accrual;
  PercentRequest percent;
  // The answers are given in the order in which the dialogs open. They only look at the form's
  // name and do not accept it, so both calls below must return false.
  presenter.AnswerForm([](QDialog& form) { EXPECT_EQ(form.objectName(), "FChSal"); });
  presenter.AnswerForm([](QDialog& form) { EXPECT_EQ(form.objectName(), "FChangePercent"); });
  EXPECT_FALSE(InstalledCorrectionDialogs().changeAccrual(window_.get(), accrual));
  EXPECT_FALSE(InstalledCorrectionDialogs().changePercent(window_.get(), percent, true));
  EXPECT_EQ(presenter.shown().size(), 2u);
}

}  // namespace
