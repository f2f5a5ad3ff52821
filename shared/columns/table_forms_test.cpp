/*
 * Checks the column sets against real files in a temporary data folder. Sets are either built from
 * a registered table with AddTableColumns or written beforehand as record files, then opened
 * through the manager and compared as short lists of table, tag and hidden flag. Several tests
 * close and reopen a set to tell what reached the file from what was changed in memory. Registered
 * tables outlive a single test, so the fixture closes them before and after each one.
 */
#include "shared/columns/table_forms.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/codepage.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

// Carries no caption, so that expected lists stay short; captions are checked separately where
// they matter.
struct Col {
  std::uint32_t table;
  std::uint16_t tag;
  bool hidden;
  bool operator==(const Col&) const = default;
};

// Lets a failed comparison print columns as "1000/110 hidden" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Col& c) {
  return os << c.table << "/" << c.tag << (c.hidden ? " hidden" : "");
}

class TableFormsTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseAllTables(); }
  void TearDown() override { CloseAllTables(); }

  // A staff table with these column tags (captions "C<tag>") and one record.
  void RegisterStaff(std::vector<std::int16_t> tags) {
    // The order of the tags becomes the order of the table's columns, and so that of the set built
    // from them.
    RecordFileBuilder b;
    for (auto tag : tags)
      b.Column({tag, 0, 0, "F" + std::to_string(tag), "C" + std::to_string(tag)});
    b.Add(TestRecord(1).Text(100, "1"));
    b.WriteTo(dir / "Staff.dat");
    // Leaves just this helper on failure; the calling test goes on.
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  }

  // Reads the open set in memory, so it shows unsaved changes too. With no set open the list is
  // empty.
  std::vector<Col> Columns() const {
    std::vector<Col> out;
    FormColumn c;
    for (int n = 0; forms.GetColumn(n, c); ++n) out.push_back({c.tableId, c.tag, c.hidden()});
    return out;
  }

  // A saved set of staff columns with these tags and captions "C<tag>".
  void WriteStaffSet(int number, std::vector<std::uint16_t> tags) {
    RecordFileBuilder b;
    // Ids start at 1 and follow the display order, as in a set the manager saves.
    std::uint32_t id = 1;
    for (auto tag : tags) {
      // Fields 4 to 6 are left out, so such a column reads back visible, with no short caption and
      // number 0.
      b.Add(TestRecord(id++)
                .Int(1, kTableStaff, 4)
                .Int(2, tag, 2)
                .Text(3, "C" + std::to_string(tag)));
    }
    // The four zeros are fixed, so the set number must have a single digit.
    b.WriteTo(dir / ("Frm0000" + std::to_string(number) + ".dat"));
  }

  // Declared before the manager, so the folder exists first and is destroyed last. The manager
  // looks up its folder when it first needs a file name, not when it is constructed.
  ScopedDataFolder dir;
  TableFormsManager forms;
};

TEST_F(TableFormsTest, ColumnRecordsKeepTheirFieldsAndLeaveOutEmptyOnes) {
  RecordBuffer record{};
  record[1] = 0x5A;
  // The used length expected of a record once its six fields are gone.
  const std::size_t bare = 7;
  // Both texts are longer than allowed, 300 against 255 bytes and 40 against 31, to show that they
  // are cut and not refused.
  FormColumn c{1000, 20001, std::string(300, 'x'), std::string(40, 'y'), FormColumn::kHidden, 0};
  TableFormsManager::WriteFormColumn(c, record);
  FormColumn back;
  TableFormsManager::ReadFormColumn(back, record);
  EXPECT_EQ(back.tableId, 1000u);
  EXPECT_EQ(back.tag, 20001);
  EXPECT_EQ(back.caption, std::string(255, 'x'));
  EXPECT_EQ(back.shortCaption, std::string(31, 'y'));
  EXPECT_TRUE(back.hidden());
  EXPECT_EQ(back.number, 0u);
  // A number of 0 is stored by leaving out field 6, whose length is then 0, and still reads back
  // as 0.
  EXPECT_EQ(GetField(record, 6, std::span<std::uint8_t>()), 0u);

  // Zero numbers and empty texts remove their fields.
  EXPECT_EQ(TableFormsManager::WriteFormColumn(FormColumn{}, record), bare);
}

// The same staff tag can differ by set: 350 is hidden in set 5 and visible in set 6. Tables 1001
// and 1300 are visible in both restricted sets. The last two cases are the ones hidden before the
// table is looked at: set 0 and tag 0.
TEST_F(TableFormsTest, DefaultVisibilityBySet) {
  struct Case {
    int set;
    std::int32_t table;
    std::int16_t tag;
    bool hidden;
  } cases[] = {
      {1, 1000, 350, false},   {4, 1000, 999, false}, {5, 1000, 100, false}, {5, 1000, 130, false},
      {5, 1000, 20000, false}, {5, 1000, 350, true},  {6, 1000, 350, false}, {6, 1000, 150, true},
      {5, 1001, 400, false},   {6, 1300, 60, false},  {0, 1000, 100, true},  {1, 1000, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TableFormsManager::IsColumnHiddenByDefault(c.set, c.table, c.tag), c.hidden)
        << c.set << " " << c.table << "/" << c.tag;
}

TEST_F(TableFormsTest, ThePayrollSetHoldsOnlyItsTwelveColumnsInDescriptorOrder) {
  // Sixteen columns, four of them outside the payroll set: 150, 210, 310 and 20001. They must be
  // missing from the result, not hidden in it.
  RegisterStaff({100, 110, 120, 130, 150, 160, 170, 200, 210, 230, 240, 300, 310, 320, 350, 20001});
  // There is no file, but set 6 is now open and empty, which is what AddTableColumns needs.
  EXPECT_FALSE(forms.OpenForm(6));
  forms.AddTableColumns(kTableStaff);
  const std::vector<Col> expected = {{1000, 100, false}, {1000, 110, false}, {1000, 120, false},
                                     {1000, 130, false}, {1000, 160, false}, {1000, 170, false},
                                     {1000, 200, false}, {1000, 230, false}, {1000, 240, false},
                                     {1000, 300, false}, {1000, 320, false}, {1000, 350, false}};
  EXPECT_EQ(Columns(), expected);
}

TEST_F(TableFormsTest, TheUserFieldsSetShowsTheNamesAndTheUserFields) {
  RegisterStaff({100, 110, 120, 130, 150, 350, 20001, 20002});
  EXPECT_FALSE(forms.OpenForm(5));  // a new set: no file yet
  forms.AddTableColumns(kTableStaff);
  // Unlike in the payroll set, 150 and 350 are kept and just hidden.
  const std::vector<Col> expected = {{1000, 100, false},   {1000, 110, false},  {1000, 120, false},
                                     {1000, 130, false},   {1000, 150, true},   {1000, 350, true},
                                     {1000, 20001, false}, {1000, 20002, false}};
  EXPECT_EQ(Columns(), expected);
}

TEST_F(TableFormsTest, AContractSetStartsWithTheNameColumnsOfTheStaffTable) {
  // Registered as well because the captions of the four name columns come from the staff table.
  // Its column 150 must not appear in the contract set.
  RegisterStaff({100, 110, 120, 130, 150});
  RecordFileBuilder contracts;
  contracts.Column({10, 0, 0, "NUM", "Номер на договор"_cp})
      .Column({20, 0, 0, "SAL", "Заплата (лв.)"_cp});
  contracts.WriteTo(dir / "Contract.dat");
  ASSERT_TRUE(RegisterTable(kTableContracts, "./Contract.dat"));

  EXPECT_FALSE(forms.OpenForm(3));  // a new set: no file yet
  forms.AddTableColumns(kTableContracts);
  const std::vector<Col> expected = {{1000, 100, false}, {1000, 110, false}, {1000, 120, false},
                                     {1000, 130, false}, {1001, 10, false},  {1001, 20, false}};
  EXPECT_EQ(Columns(), expected);
  FormColumn c;
  ASSERT_TRUE(forms.GetColumn(1, c));
  // Position 1 is the second name column, with the staff table's caption.
  EXPECT_EQ(c.caption, "C110");
  ASSERT_TRUE(forms.GetColumn(5, c));
  // The descriptor's caption comes without the unit in brackets that the table file holds.
  EXPECT_EQ(c.caption, "Заплата"_cp.view());
  EXPECT_EQ(c.number, 0u);
  EXPECT_TRUE(c.shortCaption.empty());
}

TEST_F(TableFormsTest, ABuiltSetReachesItsFileOnlyWhenSaved) {
  RegisterStaff({100, 110});
  EXPECT_FALSE(forms.OpenForm(0));
  // Opening set 0 has opened nothing, so there is nothing to save.
  EXPECT_FALSE(forms.SaveForm());
  EXPECT_FALSE(forms.OpenForm(2));
  forms.AddTableColumns(kTableStaff);
  EXPECT_FALSE(std::filesystem::exists(dir / "Frm00002.dat"));

  FormColumn c;
  ASSERT_TRUE(forms.GetColumn(1, c));
  c.flags = FormColumn::kHidden;
  EXPECT_TRUE(forms.SetColumn(1, c));
  // The set has two columns, so position 2 is one past the end and is refused.
  EXPECT_FALSE(forms.SetColumn(2, c));
  EXPECT_FALSE(forms.GetColumn(-1, c));
  EXPECT_TRUE(forms.SaveForm());
  forms.CloseForm();
  EXPECT_FALSE(forms.GetColumn(0, c));

  // True this time, as the save has made the file. The hidden flag of column 110 has to come back
  // from it.
  ASSERT_TRUE(forms.OpenForm(2));
  const std::vector<Col> expected = {{1000, 100, false}, {1000, 110, true}};
  EXPECT_EQ(Columns(), expected);
  EXPECT_EQ(forms.GetFormFileName(2), dir / "Frm00002.dat");
}

TEST_F(TableFormsTest, OpeningAMissingSetForgetsTheSetOpenBefore) {
  WriteStaffSet(1, {100, 110});
  ASSERT_TRUE(forms.OpenForm(1));
  EXPECT_FALSE(forms.OpenForm(4));
  // The two columns of set 1 must not show through in set 4, whose file does not exist.
  EXPECT_TRUE(Columns().empty());
}

TEST_F(TableFormsTest, TheUpgradeInsertsTeachingServiceAfterTotalServiceAndSaves) {
  // Tag 230 is the speciality service and 240 the total service. The teaching service, 245, is
  // missing and belongs between 240 and 250.
  WriteStaffSet(1, {100, 230, 240, 250, 350});
  ASSERT_TRUE(forms.OpenForm(1));
  forms.UpgradeStaffColumns(kTableStaff);
  forms.CloseForm();

  ASSERT_TRUE(forms.OpenForm(1));  // the file holds the upgrade
  const std::vector<Col> expected = {{1000, 100, false}, {1000, 230, false}, {1000, 240, false},
                                     {1000, 245, false}, {1000, 250, false}, {1000, 350, false}};
  EXPECT_EQ(Columns(), expected);
  FormColumn c;
  EXPECT_TRUE(forms.GetColumn(1, c));
  EXPECT_EQ(c.caption, "Стаж за ДТВ"_cp.view());
  EXPECT_TRUE(forms.GetColumn(2, c));
  EXPECT_EQ(c.caption, "Общ стаж"_cp.view());
  EXPECT_TRUE(forms.GetColumn(3, c));
  // Comparing the whole column also shows that the inserted one is visible and has no short
  // caption or number.
  EXPECT_EQ(c, (FormColumn{1000, 245, std::string("Педаг. стаж"_cp), "", 0, 0}));

  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Frm00001.dat"));
  // The set was written with ids 1 to 5. The new column takes id 4 and those after it move up by
  // one, 250 from 4 to 5, so ids keep following the display order.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(file.GetRecordIdAt(n), std::uint32_t(n + 1));
}

// Two reasons to stop early: 245 is there already, even though not after the total service, or 230
// is absent.
TEST_F(TableFormsTest, TheUpgradeLeavesSetsAloneThatDoNotNeedIt) {
  struct Case {
    std::vector<std::uint16_t> tags;
    const char* why;
  } cases[] = {
      {{100, 245, 230, 240, 250}, "teaching service already present"},
      {{100, 240, 250}, "no speciality service column"},
  };
  for (const Case& c : cases) {
    WriteStaffSet(1, c.tags);
    ASSERT_TRUE(forms.OpenForm(1));
    forms.UpgradeStaffColumns(kTableStaff);
    forms.CloseForm();
    // Opened again so that the comparison is with the file, which must hold the same columns as
    // before.
    ASSERT_TRUE(forms.OpenForm(1));
    std::vector<Col> expected;
    for (auto tag : c.tags) expected.push_back({1000, tag, false});
    EXPECT_EQ(Columns(), expected) << c.why;
    FormColumn col;
    // The old "C<tag>" captions show that the captions were not mended in the file either.
    for (int n = 0; forms.GetColumn(n, col); ++n)
      EXPECT_EQ(col.caption, "C" + std::to_string(col.tag)) << c.why;
  }
}

// The total service is at position 2 of three columns, so the new one would go to position 3,
// which equals the count, and nothing is inserted or saved.
TEST_F(TableFormsTest, NoTeachingServiceAfterALastTotalServiceColumn) {
  WriteStaffSet(1, {100, 230, 240});
  ASSERT_TRUE(forms.OpenForm(1));
  forms.UpgradeStaffColumns(kTableStaff);
  const std::vector<Col> expected = {{1000, 100, false}, {1000, 230, false}, {1000, 240, false}};
  EXPECT_EQ(Columns(), expected);
  FormColumn c;
  EXPECT_TRUE(forms.GetColumn(2, c));
  EXPECT_EQ(c.caption, "Общ стаж"_cp.view());  // mended in memory only
  forms.CloseForm();
  EXPECT_TRUE(forms.OpenForm(1));
  EXPECT_TRUE(forms.GetColumn(2, c));
  EXPECT_EQ(c.caption, "C240");
}

}  // namespace
