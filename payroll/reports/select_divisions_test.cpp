#include "payroll/reports/select_divisions.h"

#include <QComboBox>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/records/codec.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"

namespace {

constexpr std::int32_t kTableDivisions = 1030;

std::uint32_t AddRecord(std::int32_t table, std::int16_t nameField, std::string_view name,
                        std::uint32_t employer = 0) {
  RecordBuffer record{};
  record[1] = MakeRecordKey();
  TableNewRecordHeader(table, record);
  SetFieldText(record, nameField, name, record.size());
  if (employer != 0) SetFieldInt(record, 3, std::int32_t(employer), 4, record.size());
  EXPECT_TRUE(TableWriteRecord(table, record));
  return GetRecordId(record);
}

class SelectDivisionsTest : public ::testing::Test, public WithQtApplication {
 protected:
  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.employees = 2;
    options.month = 3;
    options.year = 2025;
    return options;
  }
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    ASSERT_EQ(TableRecordCount(kTableEmployers), 1);
    firm = TableRecordIdAt(kTableEmployers, 0);
    office = AddRecord(kTableDivisions, 2, "Офис"_cp, firm);
    shop = AddRecord(kTableDivisions, 2, "Цех"_cp, firm);
    store = AddRecord(kTableDivisions, 2, "Склад"_cp, firm);
  }
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(ToCp1251(list->item(i)->text()));
    return texts;
  }
  static std::vector<bool> Checks(const QListWidget* list) {
    std::vector<bool> checks;
    for (int i = 0; i < list->count(); ++i)
      checks.push_back(list->item(i)->checkState() == Qt::Checked);
    return checks;
  }

  SampleFolder folder{Options()};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  std::uint32_t firm = 0, office = 0, shop = 0, store = 0;
};

TEST_F(SelectDivisionsTest, CheckedDivisionsBecomeTheOwnersList) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> before;
    std::vector<const char*> actions;  // controls clicked, or a row to toggle
    std::vector<bool> shown;
    std::vector<int> after;  // 0 office, 1 shop, 2 store
  };
  const Case cases[] = {
      {"all checked stays all", {}, {}, {true, true, true}, {}},
      {"one of the list", {2}, {}, {false, true, false}, {1}},
      {"uncheck all, then one", {}, {"ImageUncheck", "0"}, {true, true, true}, {0}},
      {"check every division", {2}, {"ImageCheck"}, {false, true, false}, {}},
      {"every division checked by hand", {1}, {"1", "2"}, {true, false, false}, {}},
  };
  for (const Case& c : cases) {
    const std::uint32_t ids[] = {office, shop, store};
    std::vector<std::uint32_t> divisions;
    for (std::uint32_t n : c.before) divisions.push_back(ids[n - 1]);
    std::uint32_t employer = 0;
    TFSelStaf form(nullptr, divisions, employer);
    form.show();
    EXPECT_EQ(employer, firm) << c.what;  // the only employer
    const auto* combo = FindControl<QComboBox>(&form, "CmbFirm");
    ASSERT_EQ(combo->count(), 1) << c.what;  // no "Всички" for one employer
    EXPECT_EQ(combo->currentIndex(), 0);
    auto* list = FindControl<QListWidget>(&form, "DivisionList");
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Офис"_cp, "Цех"_cp, "Склад"_cp}));
    EXPECT_EQ(Checks(list), c.shown) << c.what;
    for (const char* action : c.actions) {
      if (action[0] >= '0' && action[0] <= '9') {
        QListWidgetItem* item = list->item(action[0] - '0');
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      } else {
        ClickControl(&form, action);
      }
    }
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted) << c.what;
    std::vector<std::uint32_t> expected;
    for (int n : c.after) expected.push_back(ids[n]);
    EXPECT_EQ(divisions, expected) << c.what;
    EXPECT_EQ(employer, firm);
  }
}

TEST_F(SelectDivisionsTest, SeveralEmployersOfferAll) {
  const std::uint32_t second = AddRecord(kTableEmployers, 60, "Второ ЕООД"_cp);
  const std::uint32_t yard = AddRecord(kTableDivisions, 2, "Двор"_cp, second);

  std::vector<std::uint32_t> divisions = {office};
  std::uint32_t employer = 0;
  TFSelStaf form(nullptr, divisions, employer);
  form.show();
  auto* combo = FindControl<QComboBox>(&form, "CmbFirm");
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(ToCp1251(combo->itemText(0)), std::string("Всички"_cp));
  EXPECT_EQ(ToCp1251(combo->itemText(2)), std::string("Второ ЕООД"_cp));
  EXPECT_EQ(combo->currentIndex(), 0);
  auto* list = FindControl<QListWidget>(&form, "DivisionList");
  EXPECT_EQ(list->count(), 0);  // "Всички" lists no divisions

  combo->setCurrentIndex(2);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"Двор"_cp});
  EXPECT_EQ(Checks(list), std::vector<bool>{false});  // not in the owner's list
  list->item(0)->setCheckState(Qt::Checked);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(employer, second);
  EXPECT_TRUE(divisions.empty());  // its only division: all of them
  (void)yard;

  // "Всички" takes every employer and every division; Cancel changes nothing.
  divisions = {office};
  employer = firm;
  TFSelStaf all(nullptr, divisions, employer);
  all.show();
  FindControl<QComboBox>(&all, "CmbFirm")->setCurrentIndex(0);
  ClickControl(&all, "BtnCancel");
  EXPECT_EQ(employer, firm);
  EXPECT_EQ(divisions, std::vector<std::uint32_t>{office});
  TFSelStaf again(nullptr, divisions, employer);
  again.show();
  FindControl<QComboBox>(&again, "CmbFirm")->setCurrentIndex(0);
  ClickControl(&again, "BtnOk");
  EXPECT_EQ(employer, 0u);
  EXPECT_TRUE(divisions.empty());
}

}  // namespace
