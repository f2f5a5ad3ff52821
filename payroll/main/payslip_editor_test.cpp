#include "payroll/main/payslip_editor.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"

namespace {

// A payslip of a closed month as the corrections screen hands it over.
PayrollRecord Payslip() {
  PayrollRecord p;
  p.employeeId = 2;
  p.flags = 0;
  EXPECT_TRUE(AddAccrualItem(10000, 21, 1800.00, p));
  EXPECT_TRUE(AddAccrualItem(10005, 12.5f, 129.60, p));
  EXPECT_TRUE(AddAccrualItem(10300, 0, 200.00, p));
  EXPECT_TRUE(AddDeductionItem(14000, 0, 166.37, p));
  EXPECT_TRUE(AddDeductionItem(14100, 6.58f, 126.97, p));
  EXPECT_TRUE(AddDeductionItem(14030, 0, 1500.00, p));
  p.totalAccruals = 2129.60;
  p.totalDeductions = 1793.34;
  p.taxBase = 1663.70;
  p.insurableIncome = 1929.60;
  p.holidayBase = 1929.60;
  return p;
}

class PayslipEditorTest : public ::testing::Test, public WithQtApplication {
 protected:
  static QComboBox* Box(const TFEditForm& form, const char* name) {
    return form.Control<QComboBox>(name);
  }

  SampleFolder sample{SampleCompanyOptions{}};
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};

}  // namespace

TEST_F(PayslipEditorTest, ShowsTheItemsOfThePayslip) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord p = Payslip();
  TFEditForm form(nullptr, p);
  form.show();

  struct Row {
    const char* box;
    std::uint16_t code;
    bool enabled;
    int count;  // items of the box; 0: the full list
    const char* quantityEdit;
    const char* quantity;
    const char* amountEdit;
    const char* amount;
  } rows[] = {
      {"CmbAccrual1", 10000, true, 0, "EditQuantity1", "21", "EditAccrualAmount1", "1800.00"},
      {"CmbAccrual2", 10005, true, 0, "EditQuantity2", "12.5", "EditAccrualAmount2", "129.60"},
      // A posted correction: a disabled box holding that kind alone.
      {"CmbAccrual3", 10300, false, 1, "EditQuantity3", "", "EditAccrualAmount3", "200.00"},
      {"CmbDeduction2", 14100, true, 0, "EditPercent2", "6.580", "EditDeductionAmount2", "126.97"},
      // A card transfer stays in a normal box.
      {"CmbDeduction3", 14030, true, 0, "EditPercent3", "", "EditDeductionAmount3", "1500.00"},
  };
  for (const Row& r : rows) {
    QComboBox* box = Box(form, r.box);
    ASSERT_NE(box, nullptr) << r.box;
    EXPECT_EQ(ItemObject(box, box->currentIndex()), r.code) << r.box;
    EXPECT_EQ(box->isEnabled(), r.enabled) << r.box;
    if (r.count) {
      EXPECT_EQ(box->count(), r.count) << r.box;
    }
    EXPECT_EQ(ControlTextOf(&form, r.quantityEdit), r.quantity) << r.box;
    EXPECT_EQ(ControlTextOf(&form, r.amountEdit), r.amount) << r.box;
  }
  // No posted correction or master correction is offered in a free row.
  QComboBox* free = Box(form, "CmbAccrual4");
  EXPECT_EQ(free->currentIndex(), -1);
  EXPECT_EQ(FindItemObject(free, 10300), -1);
  EXPECT_EQ(FindItemObject(free, 10400), -1);
  EXPECT_NE(FindItemObject(free, 10000), -1);
  EXPECT_EQ(FindItemObject(free, 14000), -1);
  EXPECT_NE(FindItemObject(Box(form, "CmbDeduction4"), 14030), -1);
  EXPECT_EQ(ControlTextOf(&form, "LblAccrualsSum"), "2129.60");
}

// One change in the form and what OK leaves in the payslip.
struct EditCase {
  const char* what;
  std::function<void(TFEditForm&)> change;
  const char* message;  // the refusal; nullptr: closed with OK
  std::vector<std::uint16_t> accruals;
  std::vector<double> amounts;
  const char* total;  // the running total shown
};
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.what;
}

class PayslipEditorCases : public PayslipEditorTest,
                           public ::testing::WithParamInterface<EditCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, PayslipEditorCases,
    ::testing::Values(
        EditCase{"nothing changed",
                 [](TFEditForm&) {},
                 nullptr,
                 {10000, 10005, 10300},
                 {1800.00, 129.60, 200.00},
                 "2129.60"},
        EditCase{"salary raised",
                 [](TFEditForm& f) { FillControl(&f, "EditAccrualAmount1", "1900.00"); },
                 nullptr,
                 {10000, 10005, 10300},
                 {1900.00, 129.60, 200.00},
                 "2229.60"},
        EditCase{"an empty amount is 0",
                 [](TFEditForm& f) { FillControl(&f, "EditAccrualAmount2", ""); },
                 nullptr,
                 {10000, 10005, 10300},
                 {1800.00, 0, 200.00},
                 "2000.00"},
        EditCase{"the first row cleared moves the second up",
                 [](TFEditForm& f) {
                   f.Control<QComboBox>("CmbAccrual1")->setCurrentIndex(-1);
                   FillControl(&f, "CmbAccrual1", "");
                 },
                 nullptr,
                 {10005, 10300},
                 {129.60, 200.00},
                 "329.60"},
        EditCase{"a name of no kind",
                 [](TFEditForm& f) { FillControl(&f, "CmbAccrual5", "Нещо"_cp); },
                 "Моля, изберете начисление.",
                 {},
                 {},
                 "2129.60"},
        EditCase{"a deduction name of no kind",
                 [](TFEditForm& f) { FillControl(&f, "CmbDeduction6", "Нещо"_cp); },
                 "Моля, изберете удръжка.",
                 {},
                 {},
                 "2129.60"},
        EditCase{"an accrual amount that is no number",
                 [](TFEditForm& f) { FillControl(&f, "EditAccrualAmount2", "12,5x"); },
                 "Невалидни данни.",
                 {},
                 {},
                 "2012.00"},
        EditCase{"a deduction percent that is no number",
                 [](TFEditForm& f) { FillControl(&f, "EditPercent2", "abc"); },
                 "Невалидни данни !",
                 {},
                 {},
                 "2129.60"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_P(PayslipEditorCases, OkWritesTheItemsAndNothingElse) {
  ASSERT_TRUE(sample.ok());
  const EditCase& c = GetParam();
  PayrollRecord p = Payslip();
  const PayrollRecord before = p;
  TFEditForm form(nullptr, p);
  form.show();
  c.change(form);
  EXPECT_EQ(ControlTextOf(&form, "LblAccrualsSum"), c.total);
  ClickControl(&form, "BtnOk");

  if (c.message) {
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    EXPECT_EQ(cp1251::ToUtf8(presenter.MessageTexts()[0]), c.message);
    return;
  }
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(presenter.MessageTexts().empty());
  std::vector<std::uint16_t> codes(p.accrualCodes.begin(), p.accrualCodes.begin() + p.accrualCount);
  std::vector<double> amounts(p.accrualAmounts.begin(), p.accrualAmounts.begin() + p.accrualCount);
  EXPECT_EQ(codes, c.accruals);
  EXPECT_EQ(amounts, c.amounts);
  EXPECT_EQ(p.deductionCount, 3);
  // What the editor does not own stays as it was.
  EXPECT_EQ(p.employeeId, before.employeeId);
  EXPECT_EQ(p.taxBase, before.taxBase);
  EXPECT_EQ(p.insurableIncome, before.insurableIncome);
  EXPECT_EQ(p.holidayBase, before.holidayBase);
}

TEST_F(PayslipEditorTest, CancelLeavesThePayslipToTheCaller) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord p = Payslip();
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EditAccrualAmount1", "1.00");
    ClickControl(&form, "BtnCancel");
  });
  EXPECT_FALSE(EditPayslipItems(nullptr, p));
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnOk"); });
  EXPECT_TRUE(EditPayslipItems(nullptr, p));
}
