// The walk of a user who changes one unit (WalkChangingOneUnit) on a form
// of its own: a record editor whose OK stores as the case says, while
// another copy changes the record.  A store that keeps the other copy's
// units passes; one that writes the record whole, or a field as it read it
// at the open, over the other copy's change fails the walk, naming the unit.
// The same for a closed month's payslip, whose items the walk tells apart
// by their content: a store that brings back the item the other copy took
// away, or takes away the one it added, fails.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "payroll/engine/payslip.h"
#include "payroll/engine/payslip_changes.h"
#include "shared/records/codec.h"
#include "shared/records/payments_fields.h"
#include "shared/records/recap_group_fields.h"
#include "shared/records/table_container.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/other_copy_changes.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"
#include "testsupport/untouched_forms.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "BalanceGroups.dat";
constexpr std::uint32_t kId = 1;

// The record of the id as the file holds it now.
RecordBuffer RecordOfFile(const fs::path& file, std::uint32_t id) {
  TableDataContainer table;
  RecordBuffer record{};
  EXPECT_TRUE(table.Open(file));
  EXPECT_TRUE(table.ReadRecordAt(table.IndexOf(id), record));
  return record;
}

// An editor of one edit, shown modal: the form and its edit of those names,
// the edit holding `text`, and its OK button, whose click runs `ok` with
// the edit and closes the form.
void RunOneEditForm(const char* formName, const char* editName, const QString& text,
                    const std::function<void(const QLineEdit&)>& ok) {
  QDialog form;
  form.setObjectName(formName);
  auto* edit = new QLineEdit(&form);
  edit->setObjectName(editName);
  edit->setText(text);
  auto* button = new QPushButton("OK", &form);
  button->setObjectName("BtnOk");
  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(edit);
  layout->addWidget(button);
  QObject::connect(button, &QPushButton::clicked, &form, [&] {
    ok(*edit);
    form.accept();
  });
  (void)CurrentPresenter().RunModal(form);
}

// How the editor's OK puts the user's record into the file.
enum class Store {
  OverTheFile,   // what he changed from what was shown, over the file as it is
  WholeRecord,   // the record as read at the open, with his change, whole
  StaleNumber,   // measured against the file at the OK: the number as read at the open too
};

struct OneUnitCase {
  const char* name;
  Store store;
  bool otherChangesTheName;  // the other copy changes the user's unit too
  bool passes;
};

void PrintTo(const OneUnitCase& c, std::ostream* out) { *out << c.name; }

class OneUnitWalkTest : public testing::TestWithParam<OneUnitCase>, public WithQtApplication {
 protected:
  void SetUp() override {
    RecordFileBuilder()
        .Column({1, 0, 4, "NUMBER", "Number"})
        .Column({2, 0, 40, "NAME", "Name"})
        .Add(TestRecord(kId).Text(kRecapGroupFieldNumber, "7").Text(kRecapGroupFieldName, "Shop"))
        .Add(TestRecord(2).Text(kRecapGroupFieldNumber, "8").Text(kRecapGroupFieldName, "Hall"))
        .WriteTo(folder / kFile);
  }

  // The record as the file holds it now.
  RecordBuffer FileRecord() const { return RecordOfFile(folder / kFile, kId); }

  // The editor of the record: its name in an edit, its OK storing as `store`
  // says.
  void Edit(Store store) {
    const RecordBuffer shown = FileRecord();
    const QString name = FromCp1251(GetFieldText(shown, kRecapGroupFieldName));
    RunOneEditForm("FUnitEditor", "EditName", name, [&](const QLineEdit& edit) {
      RecordBuffer edited = shown;
      SetFieldText(edited, kRecapGroupFieldName, ToCp1251(edit.text()), kRecordBufferSize);
      TableDataContainer table;
      ASSERT_TRUE(table.Open(folder / kFile));
      RecordBuffer base = shown;
      switch (store) {
        case Store::OverTheFile:
          (void)table.UpdateRecord(base, edited, true);  // a refusal leaves the file
          break;
        case Store::WholeRecord:
          ASSERT_TRUE(table.ReplaceRecord(edited, true));
          break;
        case Store::StaleNumber:
          // The record as the file holds it at the OK taken for what was
          // shown: the number as read at the open differs from it.
          base = FileRecord();
          (void)table.UpdateRecord(base, edited, true);
          break;
      }
    });
  }

  TempDir folder;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};

TEST_P(OneUnitWalkTest, FailsAStoreOverTheOtherCopysUnit) {
  const OneUnitCase& c = GetParam();
  const FolderBytes before = ReadFolderBytes(folder.path());
  FolderBytes expected = before;
  bool changed = false;
  const auto change = [&] {
    if (std::exchange(changed, true)) return;
    ASSERT_TRUE(ChangeRecordFieldAsAnotherCopy(folder.path(), kFile, kId,
                                               kRecapGroupFieldNumber.Number(), "9", expected));
    if (c.otherChangesTheName) {
      ASSERT_TRUE(ChangeRecordFieldAsAnotherCopy(folder.path(), kFile, kId,
                                                 kRecapGroupFieldName.Number(), "Yard", expected));
    }
  };
  const ConfirmButtons confirm;
  const std::vector<DerivedFile> derived = {{".DataFolder.lock", "the folder's lock"}};
  const FolderUnits units;
  const UntouchedWalk walk{presenter, change, [] {}, [] {}, confirm, derived,
                           false,     &units};
  const std::string differences =
      WalkChangingOneUnit(walk, [&] { Edit(c.store); }, folder.path(), before, expected);
  ASSERT_TRUE(changed);
  if (c.passes) {
    EXPECT_EQ(differences, "");
  } else {
    EXPECT_NE(differences.find("the other copy's change not kept"), std::string::npos)
        << differences;
  }
  // The user's change is named with what differs.
  if (!differences.empty()) {
    EXPECT_NE(differences.find("FUnitEditor.EditName"), std::string::npos);
  }
}

const OneUnitCase kCases[] = {
    {"OverTheFile", Store::OverTheFile, false, true},
    {"OverTheFileRefusingAUnitBothChanged", Store::OverTheFile, true, true},
    {"WholeRecord", Store::WholeRecord, false, false},
    {"WholeRecordOverAUnitBothChanged", Store::WholeRecord, true, false},
    {"StaleNumber", Store::StaleNumber, false, false},
};

INSTANTIATE_TEST_SUITE_P(Stores, OneUnitWalkTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A closed month's payslip in its archive, while another copy changes
// every unit of it (RecordFilesChanger): of each list of its items one
// taken away and one added, the others changed in place.
constexpr const char* kPayslips = "Archives/P_03_25.dat";
constexpr std::uint32_t kEmployee = 1;

// How the payslip editor's OK stores the user's change.
enum class PayslipStore {
  OverTheFile,  // his changes over the payslip as the file holds it (ApplyPayslipItemChanges)
  AsShown,      // the payslip as shown, with his change, whole
};

struct PayslipWalkCase {
  const char* name;
  PayslipStore store;
  bool passes;
};

void PrintTo(const PayslipWalkCase& c, std::ostream* out) { *out << c.name; }

class PayslipArchiveTest : public testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    // The catalogue: four accrual kinds and three deduction kinds.
    RecordFileBuilder kinds;
    for (const auto& [code, kind] : {std::pair{10000u, "1"}, std::pair{10010u, "1"},
                                     std::pair{10020u, "1"}, std::pair{10030u, "1"},
                                     std::pair{14000u, "3"}, std::pair{14010u, "3"},
                                     std::pair{14020u, "3"}})
      kinds.Add(TestRecord(code).Text(kKindFieldClass, kind));
    kinds.WriteTo(folder / "Payments.dat");
    fs::create_directories(folder / "Archives");
    RecordFileBuilder().Add(TestRecord(kEmployee)).WriteTo(folder / kPayslips);
    PayrollRecord payslip;
    payslip.employeeId = kEmployee;
    ASSERT_TRUE(AddAccrualItem(10000, 21, 2000.00, payslip));
    ASSERT_TRUE(AddAccrualItem(10010, 0, 50.00, payslip));
    ASSERT_TRUE(AddDeductionItem(kIncomeTaxCode, 0, 200.00, payslip));
    ASSERT_TRUE(AddDeductionItem(14010, 0, 30.00, payslip));
    RecordBuffer record = FileRecord();
    PackPayroll(payslip, record);
    TableDataContainer table;
    ASSERT_TRUE(table.Open(folder / kPayslips));
    ASSERT_TRUE(table.ReplaceRecord(record, true));
  }

  RecordBuffer FileRecord() const { return RecordOfFile(folder / kPayslips, kEmployee); }
  PayrollRecord FilePayslip() const {
    PayrollRecord payslip;
    UnpackPayroll(payslip, FileRecord());
    return payslip;
  }

  // The editor of the payslip: an accrual of the kind 10030 added with the
  // amount its edit holds, when it holds one; its OK storing as `store`
  // says.
  void Edit(PayslipStore store) {
    const RecordBuffer shownRecord = FileRecord();
    PayrollRecord shown;
    UnpackPayroll(shown, shownRecord);
    RunOneEditForm("FPayslipEditor", "EditAddedAmount", "", [&](const QLineEdit& amount) {
      PayrollRecord edited = shown;
      if (!amount.text().isEmpty()) {
        ASSERT_TRUE(AddAccrualItem(10030, 0, amount.text().toDouble(), edited));
      }
      RecordBuffer record = shownRecord;
      if (store == PayslipStore::OverTheFile) {
        record = FileRecord();
        PayrollRecord target;
        UnpackPayroll(target, record);
        const PayslipItemMerge merge = ApplyPayslipItemChanges(shown, edited, target);
        ASSERT_EQ(merge.refused, 0);
        PackPayroll(target, record);
      } else {
        PackPayroll(edited, record);
      }
      TableDataContainer table;
      ASSERT_TRUE(table.Open(folder / kPayslips));
      ASSERT_TRUE(table.ReplaceRecord(record, true));
    });
  }

  TempDir folder;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};

class PayslipWalkTest : public PayslipArchiveTest,
                        public testing::WithParamInterface<PayslipWalkCase> {};

const std::vector<DerivedFile> kLockOnly = {{".DataFolder.lock", "the folder's lock"}};

// The other copy's change of the payslip, by the units the walk tells
// apart: of each list its first item taken away (of the deductions the
// first after the income tax), one of a kind of the catalogue it did not
// hold added, the others changed in place; the counts follow.
TEST_F(PayslipArchiveTest, AnotherCopyTakesAnItemOfEachListAwayAndAddsOne) {
  const FolderBytes before = ReadFolderBytes(folder.path());
  FolderBytes expected = before;
  RecordFilesChanger other(folder.path(), {});
  ASSERT_TRUE(other.Change(1, expected).put);
  const PayrollRecord payslip = FilePayslip();
  ASSERT_EQ(payslip.accrualCount, 2);
  EXPECT_EQ(payslip.accrualCodes[0], 10010);
  EXPECT_EQ(payslip.accrualCodes[1], 10020);
  ASSERT_EQ(payslip.deductionCount, 2);
  EXPECT_EQ(payslip.deductionCodes[0], kIncomeTaxCode);
  EXPECT_EQ(payslip.deductionCodes[1], 14020);
  const std::string file = std::string(kPayslips) + ": record 1 ";
  std::vector<std::string> units;
  for (const std::string& unit : DifferingUnits(before, expected, kLockOnly, {}))
    if (unit.starts_with(kPayslips)) units.push_back(unit);
  EXPECT_EQ(units, (std::vector<std::string>{
                       file + "accruals item 10000 2100 200000", file + "accruals item 10010",
                       file + "accruals item 10020 100 1000", file + "deductions item 14000",
                       file + "deductions item 14010 0 3000",
                       file + "deductions item 14020 100 1000"}));
}

// The user adds an item while the other copy changes the payslip: a store
// over the payslip as the file holds it differs from what the other copy
// left by his item only; one of the payslip as shown brings back the item
// the other copy took away, takes away the one it added and puts back the
// ones it changed, and fails the walk.
TEST_P(PayslipWalkTest, FailsAStoreThatUndoesTheOtherCopysItems) {
  const PayslipWalkCase& c = GetParam();
  const FolderBytes before = ReadFolderBytes(folder.path());
  FolderBytes expected = before;
  RecordFilesChanger other(folder.path(), {});
  bool changed = false;
  const auto change = [&] {
    if (std::exchange(changed, true)) return;
    ASSERT_TRUE(other.Change(1, expected).put);
  };
  const ConfirmButtons confirm;
  const FolderUnits units;
  const UntouchedWalk walk{presenter, change, [] {}, [] {}, confirm, kLockOnly, false, &units};
  const std::string differences =
      WalkChangingOneUnit(walk, [&] { Edit(c.store); }, folder.path(), before, expected);
  ASSERT_TRUE(changed);
  if (c.passes) {
    EXPECT_EQ(differences, "");
    const PayrollRecord payslip = FilePayslip();
    ASSERT_EQ(payslip.accrualCount, 3);
    EXPECT_EQ(payslip.accrualCodes[2], 10030);
  } else {
    for (const char* unit : {"accruals item 10000 2100 200000", "accruals item 10020 100 1000",
                             "deductions item 14010 0 3000", "deductions item 14020 100 1000"})
      EXPECT_NE(differences.find(std::string(unit) + ": the other copy's change not kept"),
                std::string::npos)
          << unit << "\n"
          << differences;
  }
}

const PayslipWalkCase kPayslipCases[] = {
    {"OverTheFile", PayslipStore::OverTheFile, true},
    {"AsShown", PayslipStore::AsShown, false},
};

INSTANTIATE_TEST_SUITE_P(Stores, PayslipWalkTest, testing::ValuesIn(kPayslipCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
