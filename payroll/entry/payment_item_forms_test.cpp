/*
 * Presses the payment item dialogs through their named controls, as a user would, and then checks
 * the fields left in the record buffer. A test builds that buffer with Item, constructs a form on
 * it, shows it, fills controls and presses OK. The form writes into that same buffer, so a second
 * press or a second form starts from what the first one stored. Messages go to a scripted
 * presenter, so a refusal appears as PressOk returning false together with a recorded text. The
 * last test runs the class chooser through its modal entry point and queues the answer beforehand.
 */
#include "payroll/entry/payment_item_forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>

#include "payroll/engine/payment_kinds.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/payment_item_fields.h"
#include "payroll/entry/record_editors_entry.h"
#include "platform/codepage.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/messages.h"
#include "shared/ui/scripted_presenter.h"

namespace {

class PaymentItemFormsTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The record id, the class and the number are set separately because they need not agree in
  // form: the tests pair id 12130 with number "2130". Without a number that field stays unset.
  static RecordBuffer Item(std::uint32_t code, int paymentClass, const char* number = nullptr) {
    // The buffer starts from zero bytes, so a field that a test does not set carries nothing over
    // from an earlier case.
    RecordBuffer record{};
    SetRecordId(code, record);
    SetFieldText(record, kKindFieldClass, std::to_string(paymentClass), kRecordBufferSize);
    if (number) SetFieldText(record, kKindFieldNumber, number, kRecordBufferSize);
    SetFieldText(record, kKindFieldFullName, "Перо"_cp, kRecordBufferSize);
    SetFieldText(record, kKindFieldShortName, "П."_cp, kRecordBufferSize);
    return record;
  }

  // Looks the row up by the sum number attached to the item, not by position, since the lists of
  // the dialogs differ in length. The result is null when the list lacks the sum; the helpers
  // below use it directly, so pass them sums the list holds.
  static QListWidgetItem* Sum(const QWidget& form, int sum) {
    auto* list = FindControl<QListWidget>(&form, "CLBSum");
    const int row = FindItemObject(list, sum);
    return row < 0 ? nullptr : list->item(row);
  }
  // Unticks all rows first, so the outcome is exactly the given set whatever the record had
  // loaded. Setting the state from code also works on a disabled row, which a user could not tick.
  static void CheckSums(const QWidget& form, std::initializer_list<int> sums) {
    auto* list = FindControl<QListWidget>(&form, "CLBSum");
    for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(Qt::Unchecked);
    for (int sum : sums) Sum(form, sum)->setCheckState(Qt::Checked);
  }
  // Asks about one row. The list as a whole can be enabled while single rows in it are not, so
  // Enabled cannot answer this.
  static bool SumEnabled(const QWidget& form, int sum) {
    return Sum(form, sum)->flags().testFlag(Qt::ItemIsEnabled);
  }
  static bool Enabled(const QWidget& form, const char* name) {
    return FindControl(&form, name)->isEnabled();
  }

  // The presenter is declared before the scope object that refers to it; members are destroyed in
  // reverse order, so the scope ends while the presenter still exists.
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

// The stored text has one character per sum, "1" at position n when sum n is checked, and it ends
// at the last checked sum.
TEST_F(PaymentItemFormsTest, AccrualStoresTheCheckedSumsAsItsParticipationString) {
  struct Case {
    std::initializer_list<int> sums;
    const char* stored;
  };
  // Sums 2 and 11 give eleven characters with "1" at the second and the last; sums 1 and 3 give
  // "101". With nothing checked the text is empty, not a row of zeros.
  const Case cases[] = {{{4}, "0001"}, {{1, 3}, "101"}, {{}, ""}, {{2, 11}, "01000000001"}};
  for (const Case& c : cases) {
    RecordBuffer record = Item(11001, 1, "11001");
    // The record starts with sums 1 to 4 set, so a dialog that merely added the checked ones would
    // leave "1111" and fail the first three cases.
    SetFieldText(record, kKindFieldSumGroups, "1111", kRecordBufferSize);
    TFDeficit form(nullptr, record);
    form.show();
    CheckSums(form, c.sums);
    ASSERT_TRUE(PressOk(form, "BtnOk")) << c.stored;
    EXPECT_EQ(GetFieldText(record, kKindFieldSumGroups), c.stored);
  }
  // The presenter lives through the whole loop, so this one check covers all the cases.
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

// The first half proves that stored values select the right texts, the second that chosen texts go
// back as stored values.
TEST_F(PaymentItemFormsTest, AccrualLoadsAndSavesItsChoices) {
  RecordBuffer record = Item(11001, 1, "11001");
  SetFieldText(record, kKindFieldFundType, "Да"_cp, kRecordBufferSize);  // an older "yes"
  SetFieldText(record, kKindFieldPaidFor, "2", kRecordBufferSize);
  SetFieldText(record, kKindFieldKeptAtClose, "Да"_cp, kRecordBufferSize);
  SetFieldText(record, kKindFieldMethod, "4", kRecordBufferSize);
  SetFieldText(record, kKindFieldSumGroups, "1001", kRecordBufferSize);
  TFDeficit form(nullptr, record);
  form.show();
  EXPECT_TRUE(SaveFormScreenshot(form, "accrual-item.png"));
  EXPECT_EQ(ControlTextOf(&form, "CBFRZ"), "ФРЗ"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CBWorkOffDays"),
            "За отработените дни и дните в платен отпуск"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CBFinishMonth"), "Запазва се за следващия месец"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CBCalcType"), "Сума за отработен ден"_cp.view());
  EXPECT_EQ(Sum(form, 1)->checkState(), Qt::Checked);
  EXPECT_EQ(Sum(form, 4)->checkState(), Qt::Checked);
  EXPECT_FALSE(SumEnabled(form, 5));   // never offered to accruals
  EXPECT_FALSE(SumEnabled(form, 11));  // a calculated accrual is no overtime base
  EXPECT_FALSE(Enabled(form, "CmbCode"));
  EXPECT_FALSE(FindControl(&form, "LblId")->isVisible());

  FillControl(&form, "CBCalcType", "Няма изчисления (сумата се въвежда)"_cp);
  // The change of type has to act on the open list: sum 11 was disabled under method 4 and becomes
  // available before anything is saved.
  EXPECT_TRUE(SumEnabled(form, 11));
  FillControl(&form, "EName", "Премия за качество"_cp);
  FillControl(&form, "CBFinishMonth", "Не се запазва"_cp);
  FillControl(&form, "CBWorkOffDays", "Всички работни дни"_cp);
  ASSERT_TRUE(PressOk(form, "BtnOk"));
  // CBFRZ was never touched, yet the older "Да" comes back as "1": here OK stores the current
  // spelling of the choice shown.
  EXPECT_EQ(GetFieldText(record, kKindFieldFundType), "1");
  EXPECT_EQ(GetFieldText(record, kKindFieldMethod), "0");
  EXPECT_EQ(GetFieldText(record, kKindFieldFullName), "Премия за качество"_cp.view());
  // The choices for "not kept" and "all working days" are stored as empty fields, unlike the
  // method, where the type without calculation is an explicit "0".
  EXPECT_TRUE(GetFieldText(record, kKindFieldKeptAtClose).empty());
  EXPECT_TRUE(GetFieldText(record, kKindFieldPaidFor).empty());
}

// Runs the same check on two dialogs, the accrual one for 11002 and the deduction one for 14500,
// since both must carry the dash through an OK.
TEST_F(PaymentItemFormsTest, AccrualCalculatedByTheProgramKeepsItsDash) {
  for (std::uint32_t code : {11002u, 14500u}) {
    RecordBuffer record = Item(code, code < 14000 ? 1 : 3, std::to_string(code).c_str());
    SetFieldText(record, kKindFieldMethod, "-", kRecordBufferSize);
    // Declared after the record the form edits, so the form is destroyed first. The base pointer
    // lets one body serve both dialog classes.
    std::unique_ptr<QDialog> form;
    if (code < 14000)
      form = std::make_unique<TFDeficit>(nullptr, record);
    else
      form = std::make_unique<TFStoppage>(nullptr, record);
    form->show();
    EXPECT_EQ(ControlTextOf(form.get(), "CBCalcType"), "Пресмята се автоматично"_cp.view());
    EXPECT_FALSE(Enabled(*form, "CBCalcType"));
    // The label has to be disabled along with its combo box, because the two are locked as a pair.
    EXPECT_FALSE(Enabled(*form, "LCalcType"));
    ASSERT_TRUE(PressOk(*form, "BtnOk"));
    EXPECT_EQ(GetFieldText(record, kKindFieldMethod), "-") << code;
  }
}

// Two program accruals with different degrees of locking: 10000 has the whole sum list locked,
// 10005 just some of its rows.
TEST_F(PaymentItemFormsTest, ProgramAccrualsAreLocked) {
  {
    RecordBuffer salary = Item(10000, 1, "1000");
    TFDeficit form(nullptr, salary);
    form.show();
    for (const char* name : {"EName", "LName", "CBCalcType", "CBWorkOffDays", "CBFinishMonth",
                             "CBFRZ", "CLBSum", "LSum"})
      EXPECT_FALSE(Enabled(form, name)) << name;
    // A locked item still lets the user change its short name and its non-taxed mark.
    EXPECT_TRUE(Enabled(form, "EShortName"));
    EXPECT_TRUE(Enabled(form, "ChkNoTaxes"));
    // The record was built without any sum text, so this tick comes from the dialog. OK then
    // stores it as ten zeros and a one.
    EXPECT_EQ(Sum(form, 11)->checkState(), Qt::Checked);  // the salary is the overtime base
    ASSERT_TRUE(PressOk(form, "BtnOk"));
    EXPECT_EQ(GetFieldText(salary, kKindFieldSumGroups), "00000000001");
  }
  {
    RecordBuffer seniority = Item(10005, 1, "1005");
    TFDeficit form(nullptr, seniority);
    form.show();
    // The list stays enabled here and the lock sits on its rows: 1 and 10 are closed, 11 can still
    // be chosen.
    EXPECT_TRUE(Enabled(form, "CLBSum"));
    EXPECT_FALSE(SumEnabled(form, 1));
    EXPECT_FALSE(SumEnabled(form, 10));
    EXPECT_TRUE(SumEnabled(form, 11));
  }
}

// Walks one open form through its refusals in turn. A refused OK must leave it usable, because the
// following steps go on with the same controls.
TEST_F(PaymentItemFormsTest, NonTaxedAccrualNeedsACodeAndNoTaxableSum) {
  RecordBuffer record = Item(11001, 1, "11001");
  TFDeficit form(nullptr, record);
  form.show();
  ClickControl(&form, "ChkNoTaxes");
  EXPECT_TRUE(Enabled(form, "CmbCode"));
  EXPECT_TRUE(Enabled(form, "LblCode"));

  // Sum 2 is what clashes with the non-taxed mark: the set is refused here, while sum 1 alone
  // passes further down once the code is right.
  CheckSums(form, {1, 2});
  EXPECT_FALSE(PressOk(form, "BtnOk"));
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Перото не може да участва в общата облагаема\r\n"
                        "сума и едновременно с това да е необлагаемо."_cp));
  // The mask keeps the icon bits of the message box type, so the buttons chosen for the message do
  // not affect the comparison.
  EXPECT_EQ(presenter.shown().back().message.type & 0xF0u, unsigned(MB_ICONERROR));

  CheckSums(form, {1});
  struct Case {
    const char* typed;
    bool accepted;
    int stored;
  };
  // Both ends of the range are tried from either side: 103 and 112 are refused, 104 and 111
  // accepted. 104 comes last because the form opened afterwards on the same record expects to show
  // it.
  const Case cases[] = {{"", false, 0},    {"103", false, 0},  {"112", false, 0},
                        {"abc", false, 0}, {"111", true, 111}, {"104", true, 104}};
  for (const Case& c : cases) {
    // Earlier refusals are dropped so that the check for an empty list speaks of this case alone.
    presenter.Clear();
    FillControl(&form, "CmbCode", c.typed);
    EXPECT_EQ(PressOk(form, "BtnOk"), c.accepted) << c.typed;
    EXPECT_EQ(presenter.MessageTexts().empty(), c.accepted) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(GetFieldInt(record, kKindFieldReportCode, 2), c.stored);
    }
  }

  // Unchecked, the code goes.
  TFDeficit again(nullptr, record);
  again.show();
  EXPECT_EQ(ControlTextOf(&again, "CmbCode"), "104");
  // The code loaded from the record has already ticked the box, so this click unticks it.
  ClickControl(&again, "ChkNoTaxes");
  ASSERT_TRUE(PressOk(again, "BtnOk"));
  EXPECT_TRUE(GetFieldText(record, kKindFieldReportCode).empty());
}

// The record holds no code, yet the dialog opens with the box ticked and 107 chosen. One round
// unticks the box, the other leaves it, and both must store 107.
TEST_F(PaymentItemFormsTest, EmployerPaidSicknessAlwaysStoresIncomeCode107) {
  for (bool nonTaxed : {false, true}) {
    RecordBuffer record = Item(12130, 2, "2130");
    TFAbsence form(nullptr, record);
    form.show();
    EXPECT_TRUE(FindControl<QCheckBox>(&form, "ChkNoTaxes")->isChecked());
    EXPECT_EQ(ControlTextOf(&form, "CmbCode"), "107");
    if (!nonTaxed) ClickControl(&form, "ChkNoTaxes");
    // Sum 2 with the non-taxed mark is what the accrual dialog refuses; for this item OK has to
    // pass in both rounds.
    CheckSums(form, {2});
    ASSERT_TRUE(PressOk(form, "BtnSave")) << nonTaxed;
    EXPECT_EQ(GetFieldInt(record, kKindFieldReportCode, 2), 107);
    // Never locked, yet its declaration group is fixed.
    EXPECT_TRUE(Enabled(form, "EName"));
    EXPECT_FALSE(Enabled(form, "CBNoiDecl"));
    EXPECT_EQ(ControlTextOf(&form, "CBNoiDecl"),
              "16.A Дни във ВН платени от работодателя"_cp.view());
  }
}

TEST_F(PaymentItemFormsTest, AbsenceTakesAnyCodeFrom104To111) {
  RecordBuffer record = Item(13001, 2, "13001");
  TFAbsence form(nullptr, record);
  form.show();
  // The list offers fewer codes than OK accepts: 111 is not among the six entries, so it has to be
  // typed.
  EXPECT_EQ(FindControl<QComboBox>(&form, "CmbCode")->count(), 6);  // 104-109 on offer
  ClickControl(&form, "ChkNoTaxes");
  FillControl(&form, "CmbCode", "111");
  ASSERT_TRUE(PressOk(form, "BtnSave"));
  EXPECT_EQ(GetFieldInt(record, kKindFieldReportCode, 2), 111);
}

// One form is saved twice, first with its choices as loaded and then with another type, to show
// that the input fields follow the type of calculation.
TEST_F(PaymentItemFormsTest, AbsenceLoadsAndSavesItsChoices) {
  RecordBuffer record = Item(13001, 2, "13001");
  SetFieldText(record, kKindFieldFundType, "Да"_cp, kRecordBufferSize);
  SetFieldText(record, kKindFieldCountsForService, "Да"_cp, kRecordBufferSize);
  SetFieldText(record, kKindFieldMethod, "6", kRecordBufferSize);
  SetFieldText(record, kKindFieldDayCategory, "3", kRecordBufferSize);
  SetFieldText(record, kKindFieldSumGroups, "101", kRecordBufferSize);
  TFAbsence form(nullptr, record);
  form.show();
  EXPECT_TRUE(SaveFormScreenshot(form, "absence-item.png"));
  EXPECT_EQ(ControlTextOf(&form, "CBFRZ"), "ФРЗ"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CBTraining"), "Зачита се"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CBCalcType"), "Изплаща се дневна сума"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CBNoiDecl"), "16.3 Дни за отглеждане на малко дете"_cp.view());
  EXPECT_EQ(FindControl<QListWidget>(&form, "CLBSum")->count(), 9);  // no overtime base
  ASSERT_TRUE(PressOk(form, "BtnSave"));
  EXPECT_EQ(GetFieldText(record, kKindFieldFundType), "1");
  // The test set no input field. With method 6, a daily sum, OK itself writes the item's number as
  // the input and "2" as its page.
  EXPECT_EQ(GetFieldText(record, kKindFieldInput), "13001");
  EXPECT_EQ(GetFieldText(record, kKindFieldInputPage), "2");
  EXPECT_EQ(GetFieldText(record, kKindFieldSumGroups), "101");

  // Another type loses the employee's input.
  FillControl(&form, "CBCalcType", "Като болнични"_cp);
  FillControl(&form, "CBTraining", "Не се зачита"_cp);
  // The accepted OK above closed the dialog, but the form object and its controls still exist and
  // can store again. Now the input is emptied and its page becomes "-".
  ASSERT_TRUE(PressOk(form, "BtnSave"));
  EXPECT_TRUE(GetFieldText(record, kKindFieldInput).empty());
  EXPECT_EQ(GetFieldText(record, kKindFieldInputPage), "-");
  EXPECT_TRUE(GetFieldText(record, kKindFieldCountsForService).empty());
}

// A dash in the day category is a stored value of its own. It is shown as a text, locked with its
// label, and must not turn into an empty field or a group number on OK.
TEST_F(PaymentItemFormsTest, AbsenceOutsideTheDeclarationKeepsItsDash) {
  RecordBuffer record = Item(13001, 2, "13001");
  SetFieldText(record, kKindFieldDayCategory, "-", kRecordBufferSize);
  TFAbsence form(nullptr, record);
  form.show();
  EXPECT_EQ(ControlTextOf(&form, "CBNoiDecl"), "Не се включва"_cp.view());
  EXPECT_FALSE(Enabled(form, "CBNoiDecl"));
  EXPECT_FALSE(Enabled(form, "LNoiDecl"));
  ASSERT_TRUE(PressOk(form, "BtnSave"));
  EXPECT_EQ(GetFieldText(record, kKindFieldDayCategory), "-");
}

// Names the controls and their labels in one list, so a label left enabled beside a locked control
// fails too. Item 12130 above, from the same thousand, keeps its name editable.
TEST_F(PaymentItemFormsTest, ProgramAbsencesAreLocked) {
  RecordBuffer record = Item(12000, 2, "2000");
  TFAbsence form(nullptr, record);
  form.show();
  for (const char* name : {"EName", "CBCalcType", "CBTraining", "CBNoiDecl", "CLBSum", "CBFRZ",
                           "LName", "LCalcType", "LTraining", "LNoiDecl", "LSum", "LFRZ"})
    EXPECT_FALSE(Enabled(form, name)) << name;
  EXPECT_TRUE(Enabled(form, "EShortName"));
}

TEST_F(PaymentItemFormsTest, DeductionsLockedByCode) {
  struct Case {
    std::uint32_t code;
    bool editable;
  };
  // 14140 and 14125 lie close together yet differ, so the lock depends on the single code and not
  // on a range.
  for (const Case& c : {Case{14140, false}, Case{14125, true}, Case{15003, true}}) {
    RecordBuffer record = Item(c.code, 3, std::to_string(c.code).c_str());
    // The stored reduction must be shown in all three cases, including the one whose combo box is
    // locked.
    SetFieldText(record, kKindFieldTaxReduction, "3", kRecordBufferSize);
    TFStoppage form(nullptr, record);
    form.show();
    for (const char* name :
         {"EName", "CBCalcType", "CBReduce", "CBFinishMonth", "LName", "LReduce"})
      EXPECT_EQ(Enabled(form, name), c.editable) << c.code << " " << name;
    EXPECT_TRUE(Enabled(form, "EShortName"));
    EXPECT_EQ(ControlTextOf(&form, "CBReduce"), "Намалява се до 10% (застр. \"Живот\")"_cp.view());
    // The choices are changed for this item alone; the other two show that saving works when just
    // the short name differs.
    if (c.code == 15003) {
      EXPECT_TRUE(SaveFormScreenshot(form, "deduction-item.png"));
      FillControl(&form, "CBReduce", "Намалява се до 10% (за БПК)"_cp);
      FillControl(&form, "CBCalcType", "Процент върху заплатата"_cp);
      FillControl(&form, "CBFinishMonth", "Запазва се"_cp);
    }
    // The short name is open on the locked deduction as well, and OK must store it there.
    FillControl(&form, "EShortName", "Уд."_cp);
    ASSERT_TRUE(PressOk(form, "BtnOk"));
    EXPECT_EQ(GetFieldText(record, kKindFieldShortName), "Уд."_cp.view());
    if (c.code == 15003) {
      EXPECT_EQ(GetFieldText(record, kKindFieldTaxReduction), "4");
      EXPECT_EQ(GetFieldText(record, kKindFieldMethod), "2");
      EXPECT_EQ(GetFieldText(record, kKindFieldKeptAtClose), "Да"_cp.view());
    }
  }
}

// The filling leaves too little room for a name of 60 characters but enough for a short one. The
// failed OK tells the user and keeps the dialog open, so shortening the name is enough for the
// second press.
TEST_F(PaymentItemFormsTest, ARecordWithoutRoomKeepsTheDialogOpen) {
  RecordBuffer record = Item(11001, 1, "11001");
  FillRecordUpTo(record, 40);
  TFDeficit form(nullptr, record);
  form.show();
  FillControl(&form, "EName", std::string(60, 'n'));
  EXPECT_FALSE(PressOk(form, "BtnOk"));
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Данните не се побират в записа.\r\nСъкратете някой от текстовете."_cp));
  FillControl(&form, "EName", "Кратко"_cp);
  EXPECT_TRUE(PressOk(form, "BtnOk"));
}

TEST_F(PaymentItemFormsTest, ClassChooserGivesTheClassOfTheNewItem) {
  struct Case {
    const char* button;  // none: OK on the first choice
    bool ok;
    int paymentClass;
  };
  // With no button pressed, OK gives class 1, so the first choice is preselected. In the last case
  // a deduction is picked and then cancelled, and the pick must not leak out: the result is 0.
  const Case cases[] = {{nullptr, true, 1},
                        {"RBAbsence", true, 2},
                        {"RBDeduction", true, 3},
                        {"RBDeduction", false, 0}};
  for (const Case& c : cases) {
    // The answer is queued before the call, because ChooseNewPaymentClass returns only after its
    // modal dialog has closed. It runs within this iteration, so capturing the case by reference
    // holds.
    presenter.AnswerForm([&](QDialog& form) {
      if (c.button) ClickControl(&form, c.button);
      if (!c.ok) {
        ClickControl(&form, "BtnCancel");
        return;
      }
      EXPECT_TRUE(SaveFormScreenshot(form, "new-item-class.png"));
      ClickControl(&form, "BtnOk");
    });
    EXPECT_EQ(ChooseNewPaymentClass(nullptr), c.paymentClass);
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FPaynentType");
  }
}

}  // namespace
