// The walk of a user who changes one unit (WalkChangingOneUnit) on a form
// of its own: a record editor whose OK stores as the case says, while
// another copy changes the record.  A store that keeps the other copy's
// units passes; one that writes the record whole, or a field as it read it
// at the open, over the other copy's change fails the walk, naming the unit.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/records/codec.h"
#include "shared/records/recap_group_fields.h"
#include "shared/records/table_container.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"
#include "testsupport/untouched_forms.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "BalanceGroups.dat";
constexpr std::uint32_t kId = 1;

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
  RecordBuffer FileRecord() const {
    TableDataContainer table;
    RecordBuffer record{};
    EXPECT_TRUE(table.Open(folder / kFile));
    EXPECT_TRUE(table.ReadRecordAt(table.IndexOf(kId), record));
    return record;
  }

  // The editor of the record: its name in an edit, its OK storing as `store`
  // says.
  void Edit(Store store) {
    const RecordBuffer shown = FileRecord();
    QDialog form;
    form.setObjectName("FUnitEditor");
    auto* name = new QLineEdit(&form);
    name->setObjectName("EditName");
    name->setText(FromCp1251(GetFieldText(shown, kRecapGroupFieldName)));
    auto* ok = new QPushButton("OK", &form);
    ok->setObjectName("BtnOk");
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(name);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &form, [&] {
      RecordBuffer edited = shown;
      SetFieldText(edited, kRecapGroupFieldName, ToCp1251(name->text()), kRecordBufferSize);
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
      form.accept();
    });
    (void)CurrentPresenter().RunModal(form);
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

}  // namespace
