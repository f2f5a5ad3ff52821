#include "payroll/main/wage_fund_kinds.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "payroll/engine/payment_kinds.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

// Field 22 of the kind as Payments.dat holds it; nothing when the field is
// absent (or empty, which the dialog never writes).
std::optional<std::string> StoredFundField(std::uint32_t code) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePaymentKinds, code, record)) return std::string("<no record>");
  std::string text = GetFieldText(record, kKindFieldFundType);
  if (text.empty()) return std::nullopt;
  return text;
}

int CatalogueFundType(std::uint32_t code) {
  const std::optional<PaymentKind> kind = GetPaymentKind(code);
  return kind ? kind->fundType : -1;
}

class WageFundKindsTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    // The fund types the cases start from, in the file and in the catalogue.
    for (const auto& [code, field] : std::vector<std::pair<std::uint32_t, std::string>>{
             {10000, "1"},     // wage fund
             {10005, "Д"_cp},  // wage fund, as an old file may say
             {10160, "2"},     // social-expense fund: not listed
             {10120, ""},      // none: no field
             {12000, "1"},     // an absence of the wage fund
             {14005, "1"}}) {  // a deduction: never listed
      RecordBuffer record{};
      ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, code, record));
      if (field.empty())
        SetField(record, kKindFieldFundType, nullptr, 0, record.size());
      else
        SetFieldText(record, kKindFieldFundType, field, record.size());
      ASSERT_TRUE(TableReplaceRecord(kTablePaymentKinds, record));
    }
    BuildPaymentKindCatalogue();
    presenter.Clear();
  }

  // The listed kinds: code -> checked.
  static std::map<std::uint32_t, bool> Listed(const TFSelFRZ& form) {
    auto* list = form.Control<QListWidget>("CheckListBox");
    std::map<std::uint32_t, bool> listed;
    for (int i = 0; i < list->count(); ++i)
      listed[std::uint32_t(ItemObject(list, i))] = list->item(i)->checkState() == Qt::Checked;
    return listed;
  }
  static void SetChecked(TFSelFRZ& form, std::uint32_t code, bool checked) {
    auto* list = form.Control<QListWidget>("CheckListBox");
    const int row = FindItemObject(list, code);
    ASSERT_GE(row, 0) << code;
    list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }

  // Field 22 of the kind as Payments.dat on disk holds it, read afresh;
  // empty when absent.
  std::string FileFundField(std::uint32_t code) const {
    TableDataContainer file;
    if (!file.Open(sample.path() / "Payments.dat")) return "<unreadable>";
    std::array<std::uint8_t, 8> out{};
    const std::size_t length = std::min(file.GetField(code, kKindFieldFundType, out), out.size());
    return std::string(reinterpret_cast<const char*>(out.data()), length);
  }

  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};

TEST_F(WageFundKindsTest, ListsAccrualsAndAbsencesSortedByName) {
  TFSelFRZ form(nullptr);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(" Пера, изплащани от ФРЗ"));
  const std::map<std::uint32_t, bool> listed = Listed(form);
  struct Case {
    std::uint32_t code;
    std::optional<bool> checked;  // nothing: not listed
  };
  const std::vector<Case> cases = {
      {10000, true},  {10005, true},         {10120, false},        {12000, true},
      {12125, false}, {10160, std::nullopt}, {14005, std::nullopt}, {14100, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto it = listed.find(c.code);
    if (!c.checked) {
      EXPECT_EQ(it, listed.end()) << c.code;
      continue;
    }
    ASSERT_NE(it, listed.end()) << c.code;
    EXPECT_EQ(it->second, *c.checked) << c.code;
  }
  // Every accrual below fund type 2 and every absence of the catalogue.
  int expected = 0;
  for (const PaymentKind& kind : PaymentKinds())
    if (kind.kind != kKindDeduction && !(kind.kind == kKindAccrual && kind.fundType >= 2))
      ++expected;
  EXPECT_EQ(int(listed.size()), expected);
  auto* list = form.Control<QListWidget>("CheckListBox");
  for (int i = 1; i < list->count(); ++i)
    EXPECT_LE(ToCp1251(list->item(i - 1)->text()), ToCp1251(list->item(i)->text())) << i;
  const int salary = FindItemObject(list, 10000);
  EXPECT_EQ(ToCp1251(list->item(salary)->text()), "Основна заплата"_cp.view());
}

TEST_F(WageFundKindsTest, OkStoresTheChoiceInTheFileAndTheCatalogue) {
  struct Case {
    std::uint32_t code;
    bool check;
    std::optional<std::string> field;  // field 22 afterwards; nothing: removed
    int fundType;
  };
  const std::vector<Case> cases = {
      {10000, true, "1", 1},            // kept, written all the same
      {10005, false, std::nullopt, 0},  // "Д" unchecked: the field goes
      {10120, true, "1", 1},            // checked anew
      {12000, false, std::nullopt, 0},  // an absence unchecked
      {10160, false, "2", 2},           // not listed: as it was
      {14005, false, "1", 1},           // a deduction: as it was
  };
  TFSelFRZ form(nullptr);
  form.show();
  for (const Case& c : cases)
    if (c.code != 10160 && c.code != 14005) SetChecked(form, c.code, c.check);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_TRUE(form.FailedKinds().empty());
  for (const Case& c : cases) {
    EXPECT_EQ(StoredFundField(c.code), c.field) << c.code;
    EXPECT_EQ(CatalogueFundType(c.code), c.fundType) << c.code;
  }
  // The catalogue built again from the file says the same.
  BuildPaymentKindCatalogue();
  for (const Case& c : cases) EXPECT_EQ(CatalogueFundType(c.code), c.fundType) << c.code;
  // And so does the file itself, read afresh.
  EXPECT_EQ(FileFundField(10120), "1");
  EXPECT_EQ(FileFundField(10005), "");
}

TEST_F(WageFundKindsTest, CancelChangesNothing) {
  const std::string payments = ReadFileText(sample.path() / "Payments.dat");
  const std::vector<PaymentKind> catalogue(PaymentKinds().begin(), PaymentKinds().end());
  TFSelFRZ form(nullptr);
  form.show();
  SetChecked(form, 10000, false);
  SetChecked(form, 10120, true);
  ClickControl(&form, "BtnCancel");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(ReadFileText(sample.path() / "Payments.dat"), payments);
  EXPECT_EQ(std::vector<PaymentKind>(PaymentKinds().begin(), PaymentKinds().end()), catalogue);
}

// Another program removes two of the listed kinds while the dialog is open:
// the first one in the list fails at its write, the other one can no longer
// be read after the table was loaded again.  Both are named; the catalogue
// keeps their old fund types, and the other kinds are stored.
TEST_F(WageFundKindsTest, KindsThatCannotBeStoredAreNamedAndKeepTheirType) {
  TFSelFRZ form(nullptr);
  form.show();
  auto* list = form.Control<QListWidget>("CheckListBox");
  ASSERT_GT(list->count(), 3);
  const auto first = std::uint32_t(ItemObject(list, 0));
  const std::uint32_t later = 10000;
  ASSERT_GT(FindItemObject(list, later), 0);  // after the first
  const int firstType = CatalogueFundType(first);
  SetChecked(form, first, firstType == 0);
  SetChecked(form, later, false);
  SetChecked(form, 10120, true);
  {
    TableDataContainer other;
    ASSERT_TRUE(other.Open(sample.path() / "Payments.dat"));
    ASSERT_TRUE(other.RemoveRecord(first, false));
    ASSERT_TRUE(other.RemoveRecord(later, true));
  }
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.FailedKinds(), (std::vector<std::uint32_t>{first, later}));
  const std::vector<std::string> messages = presenter.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Грешка при запис във файла"_cp.view()), std::string::npos);
  EXPECT_NE(messages[0].find("Payments.dat"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(std::string("Не са съхранени перата с кодове "_cp) +
                             std::to_string(first) + ", 10000."),
            std::string::npos)
      << cp1251::ToUtf8(messages[0]);
  EXPECT_EQ(CatalogueFundType(first), firstType);
  EXPECT_EQ(CatalogueFundType(later), 1);
  EXPECT_EQ(CatalogueFundType(10120), 1);
  EXPECT_EQ(StoredFundField(10120), std::optional<std::string>("1"));
}

// Another program puts a kind into the wage fund while the dialog shows it
// outside, and the window's look takes that in: OK stores the kind the user
// marked, and the other kind stays in the fund.
TEST_F(WageFundKindsTest, AKindAnotherProgramStoredWhileTheListWasOpenStays) {
  TFSelFRZ form(nullptr);
  form.show();
  ASSERT_FALSE(Listed(form).at(10120));
  ChildProcess other(
      {DataWriterProgram().string(), "table-serve", sample.path().string(), "Payments.dat"});
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_TRUE(other.Send("set 10120 " + std::to_string(kKindFieldFundType.Number()) + " 1"));
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_GE(FollowTableFiles(), 1);
  SetChecked(form, 12000, false);
  ClickControl(&form, "BtnOk");
  EXPECT_TRUE(form.FailedKinds().empty());
  EXPECT_EQ(StoredFundField(12000), std::nullopt);
  EXPECT_EQ(StoredFundField(10120), std::optional<std::string>("1"));
  EXPECT_EQ(FileFundField(10120), "1");
  EXPECT_EQ(FileFundField(12000), "");
}

}  // namespace
