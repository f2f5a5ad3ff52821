/*
 * Drives the list dialogs TFDlg, TFCntrReason and TFInsurance through their named controls. Each
 * test makes a record with ListRecord, opens a dialog on it, changes texts, presses a button and
 * reads the same record back. A marker sits in a field that no dialog shows. The saving tests
 * check that it is still there, so a dialog that built the record anew instead of changing its own
 * fields would fail.
 */
#include "personnel/records/record_forms_fixture.h"
#include "shared/records/contract_type_fields.h"
#include "shared/records/profession_fields.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"

namespace {

using personnel::TFCntrReason;
using personnel::TFDlg;
using personnel::TFInsurance;

constexpr FieldTag kUnshown{40};  // a field no dialog shows

// Starts from a zeroed buffer, so two records made with the same arguments can be compared whole
// or by length.
RecordBuffer ListRecord(std::uint32_t id, std::string_view code, std::string_view name) {
  RecordBuffer record{};
  SetRecordId(id, record);
  SetFieldText(record, kClassifierFieldCode, code, record.size());
  SetFieldText(record, kClassifierFieldName, name, record.size());
  SetFieldText(record, kUnshown, "пази"_cp, record.size());
  return record;
}

using ListFormsTest = RecordFormsTest;

TEST_F(ListFormsTest, ADivisionOffersEveryEmployerAndKeepsTheChosenOne) {
  struct Case {
    const char* name;
    std::int32_t stored;  // field 3 before; 0 none
    std::int32_t chosen;  // chosen in the dialog; 0 none
    std::int32_t saved;
  } cases[] = {
      {"new without an employer", 0, 0, 0},
      {"new for the third", 0, std::int32_t(kThirdEmployer), std::int32_t(kThirdEmployer)},
      {"edited, kept", std::int32_t(kThirdEmployer), 0, std::int32_t(kThirdEmployer)},
      {"edited, moved", std::int32_t(kThirdEmployer), std::int32_t(kFirstEmployer),
       std::int32_t(kFirstEmployer)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordBuffer record = ListRecord(7, "07", "Склад"_cp);
    SetFieldInt(record, kClassifierFieldEmployer, c.stored, 4, record.size());
    TFDlg& form = Open<TFDlg>(record, kClassifierFieldCode, kClassifierFieldName, true);
    auto* firms = FindControl<QComboBox>(&form, "CBFirm");
    EXPECT_TRUE(firms->isVisibleTo(&form));
    EXPECT_TRUE(FindControl(&form, "LFirm")->isVisibleTo(&form));
    EXPECT_TRUE(firms->isEnabled());
    ASSERT_EQ(firms->count(), 3);  // the deleted employer too
    EXPECT_EQ(ControlText(firms), c.stored ? "Трета фирма АД"_cp.view() : "");
    // With 0 the box is left as it opened. The "edited, kept" case thus proves that the employer
    // shown at opening is the one stored again.
    if (c.chosen) Choose("CBFirm", c.chosen);
    EXPECT_EQ(Text("ECode"), "07");
    EXPECT_EQ(Text("EName"), "Склад"_cp.view());
    Fill("EName", "Склад 2"_cp);
    Click("BBSave");
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(GetFieldText(record, kClassifierFieldName), "Склад 2"_cp.view());
    EXPECT_EQ(GetFieldInt(record, kClassifierFieldEmployer, 4), c.saved);
    EXPECT_EQ(GetFieldText(record, kUnshown), "пази"_cp.view());
  }
}

TEST_F(ListFormsTest, AListWithoutEmployersHidesThemAndEmptyTextsRemoveTheirFields) {
  RecordBuffer record = ListRecord(3, "3", "Висше"_cp);
  TFDlg& form = Open<TFDlg>(record, kClassifierFieldCode, kClassifierFieldName, false);
  EXPECT_FALSE(FindControl(&form, "CBFirm")->isVisibleTo(&form));
  EXPECT_FALSE(FindControl(&form, "LFirm")->isVisibleTo(&form));
  Fill("ECode", "");
  Fill("EName", "");
  Click("BBSave");
  ASSERT_TRUE(Accepted());
  EXPECT_EQ(GetFieldText(record, kClassifierFieldCode), "");
  EXPECT_EQ(GetFieldText(record, kClassifierFieldName), "");
  EXPECT_EQ(GetFieldInt(record, kClassifierFieldEmployer, 4), 0);
  EXPECT_EQ(GetFieldText(record, kUnshown), "пази"_cp.view());
  // The empty texts read above do not show whether remains of the old fields are left. The length
  // must equal that of a record built with empty texts, which also rules out an employer field
  // written as 0.
  EXPECT_EQ(MeasureRecord(record), MeasureRecord(ListRecord(3, "", "")));
}

TEST_F(ListFormsTest, CancelLeavesTheRecordAsItWas) {
  RecordBuffer record = ListRecord(3, "3", "Висше"_cp);
  // A full copy, because Cancel must leave every byte as it was, not just the field typed into.
  const RecordBuffer before = record;
  Open<TFDlg>(record, kClassifierFieldCode, kClassifierFieldName, false);
  Fill("EName", "Средно"_cp);
  Click("BtnCancel");
  EXPECT_FALSE(Accepted());
  EXPECT_EQ(record, before);
}

TEST_F(ListFormsTest, TheNamesOfTheBuiltInBasesStay) {
  struct Case {
    std::uint32_t id;
    bool nameFixed;
  } cases[] = {{1, true}, {16, true}, {17, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    RecordBuffer record = ListRecord(c.id, "чл. 67", "Безсрочен"_cp);
    SetFieldText(record, kContractTypeFieldBasis, "безср."_cp, record.size());
    TFCntrReason& form = Open<TFCntrReason>(record);
    EXPECT_EQ(form.windowTitle(), FromCp1251(" Основание за сключване на ТД"_cp));
    EXPECT_EQ(Text("EShortName"), "безср."_cp.view());
    EXPECT_EQ(FindControl<QLineEdit>(&form, "EName")->isReadOnly(), c.nameFixed);
    Fill("ECode", "чл. 68"_cp);
    // Typed as keys because a read-only QLineEdit ignores keys, while setText would change it all
    // the same. For id 16 the name stays "Безсрочен", for 17 it becomes "БезсроченX".
    QTest::keyClicks(FindControl<QLineEdit>(&form, "EName"), "X");
    Fill("EShortName", "");
    Click("BBSave");
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(GetFieldText(record, kClassifierFieldCode), "чл. 68"_cp.view());
    EXPECT_EQ(GetFieldText(record, kClassifierFieldName),
              std::string("Безсрочен"_cp) + (c.nameFixed ? "" : "X"));
    EXPECT_EQ(GetFieldText(record, kContractTypeFieldBasis), "");
    EXPECT_EQ(GetFieldText(record, kUnshown), "пази"_cp.view());
  }
}

TEST_F(ListFormsTest, AQualificationGroupIsEditedInItsDialog) {
  RecordBuffer record = ListRecord(4, "4", "Група 4"_cp);
  TFInsurance& form = Open<TFInsurance>(record);
  EXPECT_EQ(form.windowTitle(), FromCp1251(" Квалификационна група професии"_cp));
  EXPECT_EQ(Text("ENum"), "4");
  EXPECT_EQ(Text("EName"), "Група 4"_cp.view());
  Fill("ENum", "5");
  Fill("EName", "Машинни оператори"_cp);
  Click("BtnOk");
  ASSERT_TRUE(Accepted());
  EXPECT_EQ(GetFieldText(record, kClassifierFieldCode), "5");
  EXPECT_EQ(GetFieldText(record, kClassifierFieldName), "Машинни оператори"_cp.view());
  EXPECT_EQ(GetFieldText(record, kUnshown), "пази"_cp.view());
  // The code goes from 4 to 5 but the id must not follow it, since the two merely happen to be
  // equal at the start.
  EXPECT_EQ(GetRecordId(record), 4u);
}

}  // namespace
