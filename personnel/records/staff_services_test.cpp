/*
 * Runs the staff services on the sample company of StaffWindowTest and checks what they leave in
 * combos, column sets and counts. Each test starts with StartSampleCompany(12), then adds or
 * changes the records its cases need, so that live and deleted, pending and settled records stand
 * side by side in the tables. The services get no records handed to them: they read the same
 * process-wide tables the test has just written. Expected texts are cp1251, as the tables store
 * them, and Items turns combo texts back into that form.
 */
#include "personnel/records/staff_services.h"

#include <QComboBox>

#include "personnel/records/staff_window_fixture.h"
#include "shared/calendar/absences.h"
#include "shared/columns/table_forms.h"
#include "shared/core/memory.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/form.h"

namespace {

class StaffServicesTest : public StaffWindowTest {
 protected:
  // The conversion to cp1251 lets the result be compared directly with the _cp literals.
  static std::vector<std::string> Items(const QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i) items.push_back(ToCp1251(combo.itemText(i)));
    return items;
  }
  // The code is "D" for every division added, so a division named X shows as "D X" or "D  X"
  // depending on the service. The header has to be laid before the fields, and the id is read from
  // the same buffer that TableAddRecord got. A deleted division is added first and then marked, so
  // it stays in the table as a record with an id.
  static std::uint32_t AddDivision(std::int32_t employer, std::string_view name, bool deleted) {
    RecordBuffer r{};
    TableNewRecordHeader(kTableDivisions, r);
    SetFieldText(r, kClassifierFieldCode, "D", kRecordBufferSize);
    SetFieldText(r, kClassifierFieldName, name, kRecordBufferSize);
    SetFieldInt(r, kClassifierFieldEmployer, employer, 4, kRecordBufferSize);
    EXPECT_TRUE(TableAddRecord(kTableDivisions, r));
    if (deleted) {
      EXPECT_TRUE(TableMarkDeleted(kTableDivisions, r));
    }
    return GetRecordId(r);
  }
};

TEST_F(StaffServicesTest, TheDivisionComboListsTheEmployersLiveDivisions) {
  StartSampleCompany(12);
  const int before = TableRecordCount(kTableDivisions);
  AddDivision(7, "Склад"_cp, false);
  AddDivision(7, "Стар склад"_cp, true);
  struct Case {
    std::int32_t employer;
    bool dash;
    std::vector<std::string> items;
    int selected;
  };
  // Employer 7 has one live and one deleted division, so only the live one may appear, after the
  // dash when there is one. Index -1 comes from two different states: employer 8 has a dash but no
  // division, while employer 0 without a dash leaves the combo empty.
  const Case cases[] = {
      {7, true, {"-", "Склад"_cp}, 0},
      {7, false, {"Склад"_cp}, 0},
      {8, true, {"-"}, -1},  // an employer without divisions: nothing chosen
      {0, true, {"-"}, 0},
      {0, false, {}, -1},
  };
  QComboBox combo;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.employer << " " << c.dash);
    // A leftover item goes in before every fill; it would show up in Items if the fill did not
    // clear the combo first.
    AddItem(&combo, "old", 99);
    personnel::FillDivisionCombo(&combo, c.employer, c.dash);
    EXPECT_EQ(Items(combo), c.items);
    EXPECT_EQ(combo.currentIndex(), c.selected);
  }
  // The count still includes the record marked deleted, so two additions give before + 2.
  EXPECT_EQ(TableRecordCount(kTableDivisions), before + 2);
}

TEST_F(StaffServicesTest, LookupAndCodeNameCombosLeaveOutDeletedRecords) {
  StartSampleCompany(12);
  const std::uint32_t live = AddDivision(7, "Склад"_cp, false);
  const std::uint32_t gone = AddDivision(7, "Стар склад"_cp, true);
  QComboBox lookup;
  personnel::FillLookupCombo(&lookup, kTableDivisions, kClassifierFieldCode, kClassifierFieldName,
                             live);
  EXPECT_EQ(ToCp1251(lookup.currentText()), "D Склад"_cp.view());
  EXPECT_EQ(ItemObject(&lookup, lookup.currentIndex()), live);
  // The deleted division must be absent as an item, not merely unselected.
  EXPECT_EQ(FindItemObject(&lookup, gone), -1);
  personnel::FillLookupCombo(&lookup, kTableDivisions, kClassifierFieldCode, kClassifierFieldName,
                             gone);
  EXPECT_EQ(lookup.currentIndex(), 0);  // not there: the first

  QComboBox coded;
  AddItem(&coded, "kept", 1);
  personnel::FillCodeNameCombo(&coded, kTableDivisions, kClassifierFieldCode, kClassifierFieldName,
                               true);
  const auto items = Items(coded);
  // The three are "kept", the dash and at least one division; the assertion stops the test before
  // items[1] could reach past the end.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0], "kept");  // not cleared
  EXPECT_EQ(items[1], "-");
  // The live division was the last unmarked record added, so in file order it closes the list. Two
  // blanks part code and name here, against one in the lookup combo.
  EXPECT_EQ(items.back(), "D  Склад"_cp.view());
  // Qt makes the first item put into an empty combo current; the fill selects nothing, so that
  // choice stays on "kept".
  EXPECT_EQ(coded.currentIndex(), 0);

  // The code list keeps deleted records and ends with an empty item.
  QComboBox list;
  // The tags go in the other order here than for the two combo fillers: name first, then code.
  personnel::FillCodeNameList(&list, kTableDivisions, kClassifierFieldName, kClassifierFieldCode);
  EXPECT_NE(FindItemObject(&list, gone), -1);
  EXPECT_EQ(ItemObject(&list, list.count() - 1), 0);
  EXPECT_TRUE(list.itemText(list.count() - 1).isEmpty());
}

TEST_F(StaffServicesTest, PendingNoticesAreCountedByKind) {
  StartSampleCompany(12);
  struct Notice {
    std::uint32_t employee;
    std::int32_t contractFlag;
    std::string contractKind;
    std::int32_t agreementFlag;
    std::string agreementKind;
  };
  // Employee 2 has both notices pending, flag 3 having bit 0 set, and is counted once, by the
  // contract's "2" and not the agreement's "1". Employee 3 has only the agreement's "2", which
  // makes kind2 two. Employee 1 gives kind1, and employee 4 with "7" falls under other.
  const Notice notices[] = {
      {1, 1, "1", 0, ""},  {2, 3, "2", 1, "1"}, {3, 0, "", 1, "2"},
      {4, 1, "7", 0, ""},  {7, 2, "1", 0, ""},  // bit 0 unset: not pending
      {8u, 1, "1", 0, ""},                      // left: not counted
  };
  for (const Notice& n : notices) {
    RecordBuffer contract{}, agreement{};
    for (auto [table, buffer] :
         {std::pair{kTableContracts, &contract}, std::pair{kTableAnnexes, &agreement}}) {
      // An employee without a contract or agreement record gets a fresh one under his own id, so
      // the two writes below work for every row.
      if (!TableReadRecord(table, n.employee, *buffer)) {
        TableNewRecordHeader(table, *buffer);
        SetRecordId(n.employee, *buffer);
      }
    }
    // The contract's marks as the card writes them, the agreement's as older files have them.
    SetFieldInt(contract, kContractFieldNoticePending, n.contractFlag, 4, kRecordBufferSize);
    SetFieldText(contract, kContractFieldNoticeKind, n.contractKind, kRecordBufferSize);
    SetFieldInt(agreement, kAnnexFieldNoticePending, n.agreementFlag, 1, kRecordBufferSize);
    SetFieldText(agreement, kAnnexFieldNoticeKind, n.agreementKind, kRecordBufferSize);
    ASSERT_TRUE(TableWriteRecord(kTableContracts, contract));
    ASSERT_TRUE(TableWriteRecord(kTableAnnexes, agreement));
  }
  RecordBuffer left{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 8u, left));
  // Employee 8 keeps a pending notice of kind "1"; only this mark in the record's first byte keeps
  // kind1 at 1 instead of 2.
  left[0] |= kRecordDeleted;
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, left));
  // The sample's own contracts carry no notice.
  const personnel::PendingNotices counts = personnel::CountPendingNoticesByKind(1);
  EXPECT_EQ(counts.kind1, 1);
  EXPECT_EQ(counts.kind2, 2);
  EXPECT_EQ(counts.other, 1);
  const personnel::PendingNotices none = personnel::CountPendingNoticesByKind(2);
  EXPECT_EQ(none.kind1 + none.kind2 + none.other, 0);
}

TEST_F(StaffServicesTest, TheColumnSetsFollowTheUserFields) {
  StartSampleCompany(12);
  TableFormsManager& forms = *personnel::TableForms();
  // GetColumn ends the loop by returning false past the last column. Only tags from the first user
  // column on are gathered, each with its hidden state.
  const auto userColumns = [&forms] {
    std::vector<std::pair<std::uint16_t, bool>> columns;
    FormColumn column;
    for (int n = 0; forms.GetColumn(n, column); ++n)
      if (column.tag >= kStaffFieldFirstUserColumn)
        columns.emplace_back(column.tag.Number(), column.hidden());
    return columns;
  };
  // The set as the grid saved it before the user fields came.
  if (!forms.OpenForm(1)) forms.AddTableColumns(kTableStaff);
  ASSERT_TRUE(forms.SaveForm());
  forms.CloseForm();
  ColumnDescriptor first = ColumnDescriptor::Make(kNoField, 0, 0, "ПЪРВО"_cp, "Първо"_cp);
  ColumnDescriptor second = ColumnDescriptor::Make(kNoField, 0, 0, "ВТОРО"_cp, "Второ"_cp);
  // Both columns ask for the same first tag; the second ends up as 20001 because 20000 is already
  // taken.
  ASSERT_TRUE(TableAddUserColumn(kTableStaff, first, kStaffFieldFirstUserColumn, kNoField));
  ASSERT_TRUE(TableAddUserColumn(kTableStaff, second, kStaffFieldFirstUserColumn, kNoField));
  ASSERT_TRUE(forms.OpenForm(1));
  // The same open set is passed with another table, which must leave it alone; the next call still
  // finds both columns to add.
  EXPECT_FALSE(personnel::SyncUserFieldColumns(forms, kTableContracts));
  EXPECT_TRUE(personnel::SyncUserFieldColumns(forms, kTableStaff));
  EXPECT_EQ(userColumns(),
            (std::vector<std::pair<std::uint16_t, bool>>{{20000, true}, {20001, true}}));
  EXPECT_FALSE(personnel::SyncUserFieldColumns(forms, kTableStaff));  // nothing to do
  forms.CloseForm();

  ASSERT_TRUE(TableRemoveColumn(kTableStaff, first));
  ASSERT_TRUE(forms.OpenForm(1));  // as saved
  // Removing the field from the table does not touch the saved set, so both columns are still
  // there until the sync runs.
  EXPECT_EQ(userColumns().size(), 2u);
  EXPECT_TRUE(personnel::SyncUserFieldColumns(forms, kTableStaff));
  EXPECT_EQ(userColumns(), (std::vector<std::pair<std::uint16_t, bool>>{{20001, true}}));
  forms.CloseForm();
  // Opening the set again shows that the sync itself saved it, as the test calls no SaveForm after
  // the removal.
  ASSERT_TRUE(forms.OpenForm(1));
  EXPECT_EQ(userColumns().size(), 1u);
  forms.CloseForm();
}

TEST_F(StaffServicesTest, AnEmployeesAbsencesAreReadUnderTheStaffOrderLock) {
  StartSampleCompany(12);
  void* items = nullptr;
  std::int32_t count = 0;
  // This array is bound to the two variables above, so count must follow what the service loads;
  // direct is given no outside variables.
  StructuredArray absences(&items, &count, sizeof(AbsenceItem));
  StructuredArray direct(nullptr, nullptr, sizeof(AbsenceItem));
  // The sample's employee with paid leave.
  const int loaded = personnel::LoadEmployeeAbsencesLocked(3, absences);
  EXPECT_EQ(loaded, LoadAbsences(3, direct));
  // Without this, two loads that both found nothing would pass as equal.
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(count, loaded);
}

}  // namespace

namespace {

TEST_F(StaffServicesTest, ATemplateIsOpenedOnlyByAPlainNameOfBlanks) {
  StartSampleCompany(12);
  // /bin/true exits at once, so a template can be opened without a real word processor.
  CurrentStaffSettings().wordPath.assign("/bin/true");
  struct Case {
    const char* name;
    bool opened;
  };
  const Case cases[] = {{"Contract.rtf", true}, {"../Staff.dat", false},
                        {"/etc/passwd", false}, {"", false},
                        {"..", false},          {"a/b.rtf", false}};
  for (const Case& c : cases)
    EXPECT_EQ(personnel::OpenBlankInWord(c.name, nullptr), c.opened) << c.name;
  // A word processor that is gone is told, and nothing is started.
  CurrentStaffSettings().wordPath.assign((dir / "gone").string());
  // Earlier refusals may have left messages; after the clearing, any text found comes from the
  // call below.
  presenter.Clear();
  EXPECT_FALSE(personnel::OpenBlankInWord("Contract.rtf", nullptr));
  EXPECT_FALSE(presenter.MessageTexts().empty());
}

}  // namespace
