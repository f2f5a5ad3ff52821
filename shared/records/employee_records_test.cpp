#include "shared/records/employee_records.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/codepage.h"
#include "shared/records/annex_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/contract_type_fields.h"
#include "shared/records/staff_fields.h"

namespace {

RecordBuffer Fresh() {
  RecordBuffer record{};
  SetRecordId(7, record);
  return record;
}

TEST(EmployeeRecords, TheInsuredKindOfAllRisksIsStoredAs250) {
  struct Case {
    InsuredKindChoice written;
    std::uint32_t stored;
    InsuredKindChoice read;
  };
  const Case cases[] = {
      {{12, true}, 250, {12, true}}, {{12, false}, 12, {12, false}}, {{3, true}, 3, {3, false}},
      {{0, false}, 0, {0, false}},   {{0, true}, 0, {0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.kind);
    RecordBuffer record = Fresh();
    ASSERT_TRUE(WriteInsuredKind(record, c.written));
    EXPECT_EQ(ReadRecordRef(record, kStaffFieldInsuredKind), c.stored);
    EXPECT_EQ(ReadInsuredKind(record), c.read);
  }
}

TEST(EmployeeRecords, TheInsuranceEndCodeKeeps255ForNoChoice) {
  struct Case {
    int written;
    std::size_t length;
    int read;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {kNoInsuranceEndCode, 1, kNoInsuranceEndCode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    RecordBuffer record = Fresh();
    ASSERT_TRUE(WriteInsuranceEndCode(record, c.written));
    std::array<std::uint8_t, 8> bytes{};
    EXPECT_EQ(GetField(record, kStaffFieldDaysCodeKind, bytes), c.length);
    EXPECT_EQ(ReadInsuranceEndCode(record), c.read);
  }
  RecordBuffer record = Fresh();
  ASSERT_TRUE(WriteInsuranceEndCode(record, kNoInsuranceEndCode));
  EXPECT_EQ(ReadRecordByte(record, kStaffFieldDaysCodeKind), 255);
}

TEST(EmployeeRecords, AFlagWriteChangesBitValueOneOnly) {
  struct Case {
    FieldTag tag;
    std::uint32_t before;
    int width;  // as stored before
    bool set;
    std::uint32_t after;
  };
  const Case cases[] = {
      {kStaffFieldCloseFlags, 0, 4, true, 1},
      {kStaffFieldCloseFlags, 6, 4, true, 7},
      {kStaffFieldCloseFlags, 7, 4, false, 6},
      {kStaffFieldCloseFlags, 1, 4, false, 0},
      {kContractFieldNoticePending, 0x80000002u, 4, true, 0x80000003u},
      {kContractFieldNoticePending, 3, 1, false, 2},  // a 1-byte field of an older file
      {kAnnexFieldNoticePending, 5, 1, true, 5},
      {kAnnexFieldNoticePending, 4, 4, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " " << c.before);
    RecordBuffer record = Fresh();
    SetFieldInt(record, c.tag, std::int32_t(c.before), c.width, kRecordBufferSize);
    EXPECT_EQ(ReadFlagBit(record, c.tag), (c.before & 1) != 0);
    ASSERT_TRUE(WriteFlagBit(record, c.tag, c.set));
    EXPECT_EQ(ReadRecordFlags(record, c.tag), c.after);
    std::array<std::uint8_t, 8> bytes{};
    EXPECT_EQ(GetField(record, c.tag, bytes), c.after == 0 ? 0u : 4u);
  }
}

TEST(EmployeeRecords, EmptyTextsAndZeroReferencesAreRemoved) {
  RecordBuffer record = Fresh();
  ASSERT_TRUE(WriteRecordText(record, kStaffFieldFirstName, "Иван"_cp));
  ASSERT_TRUE(WriteRecordRef(record, kStaffFieldSex, 2));
  EXPECT_EQ(ReadRecordText(record, kStaffFieldFirstName), "Иван"_cp.view());
  ASSERT_TRUE(WriteRecordText(record, kStaffFieldFirstName, ""));
  ASSERT_TRUE(WriteRecordRef(record, kStaffFieldSex, 0));
  EXPECT_EQ(MeasureRecord(record), MeasureRecord(Fresh()));
  EXPECT_EQ(ReadRecordRef(record, kStaffFieldSex), 0u);
}

TEST(EmployeeRecords, AWriteThatFindsNoRoomIsRefused) {
  RecordBuffer record = Fresh();
  const std::string text(250, 'x');
  int tag = 20000;
  while (WriteRecordText(record, FieldTag(std::int16_t(tag)), text)) ++tag;
  const std::size_t full = MeasureRecord(record);
  EXPECT_FALSE(WriteRecordText(record, kStaffFieldFirstName, text));
  EXPECT_EQ(ReadRecordText(record, kStaffFieldFirstName), "");
  EXPECT_EQ(MeasureRecord(record), full);
}

TEST(EmployeeRecords, TheFormsNameEachTagOnce) {
  for (auto forms : {EmployeeRecordForms(), ContractRecordForms(), AgreementRecordForms()}) {
    std::set<FieldTag> tags;
    for (const RecordFieldForm& form : forms) {
      EXPECT_TRUE(tags.insert(form.tag).second) << form.tag;
      EXPECT_EQ(form.form == FieldForm::Ref, form.refTable != kNoTable) << form.tag;
    }
  }
  EXPECT_EQ(FindRecordFieldForm(EmployeeRecordForms(), kStaffFieldInsuredKind)->refTable,
            kTableInsuredKinds);
  EXPECT_EQ(FindRecordFieldForm(EmployeeRecordForms(), FieldTag(20005))->form, FieldForm::Text);
  EXPECT_FALSE(FindRecordFieldForm(ContractRecordForms(), FieldTag(20005)));
  EXPECT_EQ(FindRecordFieldForm(AgreementRecordForms(), kAnnexFieldTermAfter)->form,
            FieldForm::Term);
}

TEST(EmployeeRecords, TheContractBasesWithAFixedMeaning) {
  for (std::uint32_t id = 0; id <= 15; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(IsOpenEndedContractType(id), id == 1 || (id >= 8 && id <= 13));
    EXPECT_EQ(ContractTypeNeedsTerm(id), id == 2 || id == 14);
  }
  EXPECT_EQ(OpenEndedTermText(), "безсрочен"_cp.view());
}

TEST(EmployeeRecords, TheSecondRecordOfAPerson) {
  RecordBuffer first = Fresh(), second = Fresh();
  ASSERT_TRUE(WriteRecordText(first, kStaffFieldContractKind, "1"));
  ASSERT_TRUE(WriteRecordText(second, kStaffFieldContractKind, "2"));
  ASSERT_TRUE(WriteRecordRef(second, kStaffFieldLinkedRecord, 3));
  EXPECT_FALSE(IsSecondEmployeeRecord(first));
  EXPECT_TRUE(IsSecondEmployeeRecord(second));
  EXPECT_EQ(OtherEmployeeRecord(first), 0u);
  EXPECT_EQ(OtherEmployeeRecord(second), 3u);
}

}  // namespace
