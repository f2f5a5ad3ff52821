/*
 * Drives the chooser through its named controls on a sample company written to real tables, and
 * checks what reaches the report. The fixture replaces the installed report with a lambda that
 * records each request, so most tests compare recorded requests or the messages shown instead. One
 * test empties that slot, and the last one puts the program's own report back. Records a test
 * needs are added before the dialog is built, since the dialog fills its lists in its constructor.
 */
#include "payroll/entry/report_items.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

#include "payroll/entry/entry_testing.h"
#include "payroll/entry/record_editors_entry.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "payroll/reports/payments_report.h"
#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/ui/messages.h"

namespace {

class ReportItemsTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it writes the tables the employer is read from, and it installs
    // the program's editors, which would otherwise replace the recording lambda.
    SalariesWindowTest::SetUp();
    employer_ = TableRecordIdAt(kTableEmployers, 0);
    InstalledPaymentsReport() = [this](QWidget*, const PaymentsReportRequest& request) {
      requests_.push_back(request);
    };
  }
  void TearDown() override {
    // The lambda captures this fixture while the slot outlives it, so it is emptied before the
    // fixture goes away.
    InstalledPaymentsReport() = {};
    SalariesWindowTest::TearDown();
  }
  // Pass employer 0 for a record that belongs to no employer, such as an employer itself; the
  // field is then left as the header set-up made it.
  std::uint32_t AddRecord(TableId table, FieldTag nameTag, const char* name,
                          std::uint32_t employer) {
    RecordBuffer record{};
    TableNewRecordHeader(table, record);
    SetFieldText(record, nameTag, name, kRecordBufferSize);
    if (employer != 0)
      SetFieldInt(record, kClassifierFieldEmployer, std::int32_t(employer), 4, kRecordBufferSize);
    EXPECT_TRUE(TableWriteRecord(table, record));
    Pump();
    return GetRecordId(record);
  }
  static void Check(QListWidget* list, int index, bool on) {
    list->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  // Finds the row by code because the list is sorted by text. A failed ASSERT leaves only this
  // helper, so the calling test goes on.
  static void CheckCode(QListWidget* list, std::uint32_t code) {
    const int index = FindItemObject(list, code);
    ASSERT_GE(index, 0) << code;
    Check(list, index, true);
  }
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(ToCp1251(list->item(i)->text()));
    return texts;
  }

  std::uint32_t employer_ = 0;
  std::vector<PaymentsReportRequest> requests_;
};

TEST_F(ReportItemsTest, TheChoiceIsHandedToTheReport) {
  const std::uint32_t north = AddRecord(kTableDivisions, kClassifierFieldName, "North", employer_);
  const std::uint32_t south = AddRecord(kTableDivisions, kClassifierFieldName, "South", employer_);
  // An empty message means the request must arrive; otherwise the message must appear and no
  // request. "filter off" unchecks a division to show that the list is then ignored. "one
  // division" unchecks row 0, North, which leaves South alone. "no division" does check an item,
  // so only the missing division can be what stops it.
  struct Case {
    const char* name;
    bool divisionFilter;
    std::vector<int> unchecked;  // division list indexes
    std::vector<std::uint32_t> items;
    std::string message;
    std::vector<std::int32_t> divisions;
  } cases[] = {
      {"filter off", false, {0}, {10000, 10185}, "", {}},
      {"all divisions", true, {}, {10185}, "", {std::int32_t(north), std::int32_t(south)}},
      {"one division", true, {0}, {10000}, "", {std::int32_t(south)}},
      {"no division", true, {0, 1}, {10000}, "Моля, изберете поне един отдел."_cp, {}},
      {"no item", false, {}, {}, "Моля, изберете поне едно перо."_cp, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The presenter and the recorded requests outlive one pass of the loop, so leftovers of the
    // previous case would be counted in this one.
    presenter.Clear();
    requests_.clear();
    TFSelectFieldRep form(window_.get());
    form.show();
    auto* divisions = form.Control<QListWidget>("ChkListDivisions");
    auto* items = form.Control<QListWidget>("ChkListPayments");
    ASSERT_EQ(divisions->count(), 2);
    if (c.divisionFilter) ClickControl(&form, "ChkDivisions");
    EXPECT_EQ(divisions->isEnabled(), c.divisionFilter);
    for (const int index : c.unchecked) Check(divisions, index, false);
    for (const std::uint32_t code : c.items) CheckCode(items, code);
    ClickControl(&form, "BtnOk");
    if (!c.message.empty()) {
      EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{c.message});
      EXPECT_TRUE(requests_.empty());
      continue;
    }
    ASSERT_EQ(requests_.size(), 1u);
    std::vector<std::uint16_t> codes;
    // The expected codes are read back from the list, since its order is that of the item names
    // and not of the codes in the case.
    for (int i = 0; i < items->count(); ++i)  // in list order
      if (items->item(i)->checkState() == Qt::Checked)
        codes.push_back(std::uint16_t(ItemObject(items, i)));
    EXPECT_EQ(requests_[0], (PaymentsReportRequest{codes, c.divisions, employer_}));
    EXPECT_TRUE(form.isVisible());  // open for another report
  }
}

// No division is added here, so the list is empty and turning the filter on must not block the
// report. Checking all items then yields as many codes as there are rows, and unchecking them
// brings the message about items.
TEST_F(ReportItemsTest, AnEmployerWithoutDivisionsIsReportedWhole) {
  TFSelectFieldRep form(window_.get());
  form.show();
  ClickControl(&form, "ChkDivisions");
  ClickControl(&form, "ImageCheck");
  ClickControl(&form, "BtnOk");
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(requests_[0].divisions.empty());
  EXPECT_EQ(int(requests_[0].codes.size()), form.Control<QListWidget>("ChkListPayments")->count());
  ClickControl(&form, "ImageUncheck");
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Моля, изберете поне едно перо."_cp)});
}

TEST_F(ReportItemsTest, ChangingTheEmployerChecksAllItsDivisions) {
  const std::uint32_t other = AddRecord(kTableEmployers, kEmployerFieldName, "Other Ltd", 0);
  AddRecord(kTableDivisions, kClassifierFieldName, "North", employer_);
  AddRecord(kTableDivisions, kClassifierFieldName, "East", other);
  AddRecord(kTableDivisions, kClassifierFieldName, "West", other);
  TFSelectFieldRep form(window_.get());
  auto* employers = form.Control<QComboBox>("CmbEmployer");
  auto* divisions = form.Control<QListWidget>("ChkListDivisions");
  ASSERT_EQ(employers->count(), 2);
  employers->setCurrentIndex(FindItemObject(employers, other));
  EXPECT_EQ(Texts(divisions), (std::vector<std::string>{"East", "West"}));
  // Unchecks East, then goes to the first employer and back. The detour is needed because
  // QComboBox signals only a change of index, so choosing the same employer again would refill
  // nothing.
  Check(divisions, 0, false);
  employers->setCurrentIndex(FindItemObject(employers, employer_));
  employers->setCurrentIndex(FindItemObject(employers, other));
  for (int i = 0; i < divisions->count(); ++i)
    EXPECT_EQ(divisions->item(i)->checkState(), Qt::Checked) << i;
}

TEST_F(ReportItemsTest, TheGroupsListTheirClassesAndMarkDeletedKinds) {
  RecordBuffer record{};
  // The kind is marked deleted before the dialog exists, so that the first fill already sees it.
  ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, 10185, record));
  ASSERT_TRUE(TableMarkDeleted(kTablePaymentKinds, record));
  Pump();
  TFSelectFieldRep form(window_.get());
  auto* type = form.Control<QComboBox>("CmbType");
  auto* items = form.Control<QListWidget>("ChkListPayments");
  EXPECT_EQ(ToCp1251(type->itemText(0)), "Начисления и отсъствия"_cp.view());
  struct Case {
    int group;
    // The distinct payment classes expected in the group, in ascending order to match the sorted
    // result.
    std::vector<int> classes;
  } cases[] = {{0, {1, 2}}, {1, {1}}, {2, {3}}, {3, {2}}};
  for (const Case& c : cases) {
    // Group 0 is already current after construction, so the first pass sends no signal and checks
    // the list the constructor filled.
    type->setCurrentIndex(c.group);
    ASSERT_GT(items->count(), 0);
    std::vector<int> seen;
    for (int i = 0; i < items->count(); ++i) {
      const int cls = GetPaymentKind(std::uint32_t(ItemObject(items, i)))->kind;
      if (std::find(seen.begin(), seen.end(), cls) == seen.end()) seen.push_back(cls);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.classes) << c.group;
  }
  // Item 10185 is an accrual, so it must still be listed in group 1, with the suffix for deleted
  // kinds.
  type->setCurrentIndex(1);
  EXPECT_EQ(ToCp1251(items->item(FindItemObject(items, 10185))->text()),
            "СБКО (изтрито)"_cp.view());
  // Sorted by text.
  const std::vector<std::string> texts = Texts(items);
  // The texts are decoded before comparing, so the order is judged on characters as the list holds
  // them and not on code page bytes.
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
    return FromCp1251(a) < FromCp1251(b);
  }));
}

TEST_F(ReportItemsTest, TheMenuWaitsAndOpensTheChooserWhichSaysWhenNoReportIsThere) {
  InstalledPaymentsReport() = {};
  // The answer is scripted before the menu command, because the modal dialog holds up trigger()
  // until it closes. All items are checked first; with none, the click would stop at the message
  // about items and never reach the test for a report.
  presenter.AnswerForm([](QDialog& form) {
    ClickControl(&form, "ImageCheck");
    ClickControl(&form, "BtnOk");
  });
  window_->Action("CmPaymentReport")->trigger();
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FSelectFieldRep");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Командата още не е налична."_cp)});
}

}  // namespace

namespace {

// The program's own report: the chooser's items and employer make its
// working set, ended when it closes.
TEST_F(ReportItemsTest, TheProgramShowsThePaymentsReportOfTheChoice) {
  // Installs the program's report again over the recording lambda from the set-up.
  InstallPayrollRecordEditors();
  PaymentsReportSelection seen;
  presenter.AnswerForm([&seen](QDialog& form) {
    // The working set is copied while the report form is open, as it is ended when the form
    // closes; the last check of this test finds it empty. The chooser itself is opened with
    // show(), so the scripted answer goes to the report.
    seen = PaymentsReportWorkingSet();
    form.reject();
  });
  TFSelectFieldRep form(window_.get());
  form.show();
  CheckCode(form.Control<QListWidget>("ChkListPayments"), 10000);
  ClickControl(&form, "BtnOk");
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FPaymentsReport");
  EXPECT_EQ(seen.itemCount, 1);
  // One item was checked, and the codes hold it followed by a zero entry that itemCount leaves
  // out.
  EXPECT_EQ(seen.codes, (std::vector<std::uint16_t>{10000, 0}));
  // The division filter was never turned on, so no division is passed.
  EXPECT_EQ(seen.divisionCount, 0);
  EXPECT_EQ(seen.employer, std::int32_t(employer_));
  EXPECT_EQ(PaymentsReportWorkingSet().itemCount, 0);
}

}  // namespace
