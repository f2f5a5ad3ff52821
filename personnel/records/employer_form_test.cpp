/*
 * Tests the employer dialog by filling its controls, pressing its buttons and reading the record
 * buffer back. Most tests start from the same stored employer, change a few controls and compare
 * single fields or the whole buffer. Together they cover loading, saving, each reason for refusing
 * a save, the link between membership and fund number, and the check made when the focus leaves an
 * amount. The last one opens the dialog without a record.
 */
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

#include "personnel/records/record_forms_fixture.h"
#include "shared/ui/qt_text.h"

namespace {

using personnel::TFEmployer;

constexpr FieldTag kUnshown{200};  // a field the dialog does not show

// Adds a ready employer record and a short way to open the dialog on it; controls, messages and
// tables come from the shared fixture.
class EmployerFormTest : public RecordFormsTest {
 protected:
  // A stored employer: every field the dialog shows, and one it does not.
  static RecordBuffer Stored() {
    RecordBuffer record{};
    const auto text = [&record](FieldTag tag, std::string_view value) {
      SetFieldText(record, tag, value, record.size());
    };
    SetRecordId(kFirstEmployer, record);
    text(kEmployerFieldEik, "121212121");
    text(kEmployerFieldName, "Първа фирма ООД"_cp);
    text(kEmployerFieldCity, "София"_cp);
    text(kEmployerFieldCode, "7");
    text(kEmployerFieldStateBudget, "Да"_cp);
    text(kEmployerFieldInsuranceFundEik, "831");
    // Just the second group has an amount, so it must appear in "Edit2", and the third group's
    // field reads as empty.
    text(kEmployerFieldFirstGroup + 2, "1000.00");
    text(kUnshown, "пази"_cp);
    SetFieldInt(record, kEmployerFieldRegion, kSofia, 4, record.size());
    return record;
  }
  TFEmployer& OpenEmployer(RecordBuffer& record) { return Open<TFEmployer>(record); }
};

TEST_F(EmployerFormTest, ShowsTheStoredEmployerAndSavesWhatWasTyped) {
  RecordBuffer record = Stored();
  TFEmployer& form = OpenEmployer(record);
  EXPECT_EQ(form.windowTitle(), FromCp1251(" Данни за работодател"_cp));
  EXPECT_EQ(Text("EBulstat"), "121212121");
  EXPECT_EQ(Text("ETown"), "София"_cp.view());
  EXPECT_EQ(Text("CBEcon"), "7");
  EXPECT_EQ(Text("CBRegion"), "22  София-град"_cp.view());
  EXPECT_TRUE(FindControl<QCheckBox>(&form, "CheckMember")->isChecked());
  EXPECT_TRUE(FindControl(&form, "EditFundBulstat")->isEnabled());
  EXPECT_EQ(Text("EditFundBulstat"), "831");
  EXPECT_EQ(Text("Edit2"), "1000.00");
  // Filling the form ends by putting the focus on the first field.
  EXPECT_TRUE(FindControl<QLineEdit>(&form, "EBulstat")->hasFocus());

  Fill("EBulstat", "175000000");
  Fill("EAddress", "ул. Първа 1"_cp);
  Fill("EPostAddress", "пк 12"_cp);
  Fill("EditCounty", "Столична"_cp);
  // The blanks around the code must be gone both in the record and in the control after saving.
  Fill("EditTownCode", "  68134 ");
  Fill("EPhone", "02 123");
  Fill("EGSM", "0888 1");
  Fill("EPostCode", "1000");
  Fill("EOfficialName", "Първа фирма ЕАД"_cp);
  Fill("EEmail", "a@b.bg");
  Fill("ETaxNum", "1175000000");
  Fill("CBEcon", "12");
  Choose("CBRegion", 1);
  // Two sides of the amount check: "933,5" is stored as "933.50", with a point and two decimals,
  // while an emptied field is allowed and clears the stored "1000.00".
  Fill("Edit1", "933,5");
  Fill("Edit2", "");
  Click("CheckGVRS");
  Click("BtnOk");
  ASSERT_TRUE(Accepted()) << LastMessage();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // Besides the typed values this holds some that nobody touched: the town, the fund number and
  // the field without a control must come through the save unchanged.
  const std::pair<FieldTag, std::string_view> expected[] = {
      {kEmployerFieldEik, "175000000"},
      {kEmployerFieldAddress, "ул. Първа 1"_cp},
      {kEmployerFieldPostAddress, "пк 12"_cp},
      {kEmployerFieldSubRegion, "Столична"_cp},
      {kEmployerFieldTownCode, "68134"},
      {kEmployerFieldTelephone, "02 123"},
      {kEmployerFieldMobile, "0888 1"},
      {kEmployerFieldPostalCode, "1000"},
      {kEmployerFieldName, "Първа фирма ЕАД"_cp},
      {kEmployerFieldEmail, "a@b.bg"},
      {kEmployerFieldTaxNumber, "1175000000"},
      {kEmployerFieldCity, "София"_cp},
      {kEmployerFieldCode, "12"},
      {kEmployerFieldFirstGroup + 1, "933.50"},
      {kEmployerFieldFirstGroup + 2, ""},
      {kEmployerFieldStateBudget, "Да"_cp},
      {kEmployerFieldInsuranceFundEik, "831"},
      {kEmployerFieldGuaranteeFund, "Да"_cp},
      {kUnshown, "пази"_cp},
  };
  for (const auto& [tag, text] : expected) EXPECT_EQ(GetFieldText(record, tag), text) << tag;
  EXPECT_EQ(Text("EditTownCode"), "68134");
  EXPECT_EQ(Text("Edit1"), "933.50");
  EXPECT_EQ(GetFieldInt(record, kEmployerFieldRegion, 4), 1);
  // Saving writes fields into the same buffer, and the record must keep its id.
  EXPECT_EQ(GetRecordId(record), kFirstEmployer);
}

TEST_F(EmployerFormTest, TheRegionDashRemovesTheFieldAndNoChoiceKeepsIt) {
  // The dash is item 0 and carries the value 0, so it overwrites the region. With index -1 the
  // save skips the field and the stored region survives. Item 1 carries the value 1.
  struct Case {
    const char* name;
    int item;  // -1: none chosen
    std::int32_t expected;
  } cases[] = {{"dash", 0, 0}, {"none", -1, std::int32_t(kSofia)}, {"other", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordBuffer record = Stored();
    TFEmployer& form = OpenEmployer(record);
    FindControl<QComboBox>(&form, "CBRegion")->setCurrentIndex(c.item);
    Click("BtnOk");
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(GetFieldInt(record, kEmployerFieldRegion, 4), c.expected);
  }
}

// Each case spoils one control of an otherwise valid employer. A refused save must leave the
// dialog open and the buffer equal byte for byte; the two cases with an empty text are accepted,
// because neither the registration number nor an amount is required.
TEST_F(EmployerFormTest, BadInputIsRefusedAndTheRecordStaysAsItWas) {
  struct Case {
    const char* name;
    const char* control;  // null: no economic activity chosen
    std::string_view text;
    bool member;
    bool accepted;
    std::string_view message;  // a part of the message; empty: none
  } cases[] = {
      {"registration number with a blank", "EBulstat", "1212 1212", false, false,
       "В полето БУЛСТАТ се попълват само цифри"_cp},
      {"registration number with a letter", "EBulstat", "12121212A", false, false,
       "В полето БУЛСТАТ се попълват само цифри"_cp},
      {"empty registration number", "EBulstat", "", false, true, ""},
      {"amount with a letter", "Edit5", "12a", false, false,
       "Невалидни данни - \"Мин. осиг доход\""_cp},
      {"amount in words", "Edit9", "сто"_cp, false, false,
       "Невалидни данни - \"Мин. осиг доход\""_cp},
      {"empty amount", "Edit5", "", false, true, ""},
      {"member without a fund", "EditFundBulstat", "", true, false, "БУЛСТАТ на осиг. каса"_cp},
      {"member with a lettered fund", "EditFundBulstat", "83A", true, false,
       "БУЛСТАТ на осиг. каса"_cp},
      {"no economic activity", nullptr, "", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    RecordBuffer record = Stored();
    // Dropping the membership keeps the fund check out of cases that aren't about it. It is done
    // in the record before the dialog opens, so the box starts unticked.
    if (!c.member) SetFieldText(record, kEmployerFieldStateBudget, "", record.size());
    if (!c.control) SetFieldText(record, kEmployerFieldCode, "", record.size());
    // Taken after the adjustments above, so it is the exact state the dialog was given.
    const RecordBuffer before = record;
    TFEmployer& form = OpenEmployer(record);
    if (c.control) Fill(c.control, c.text);
    Click("BtnOk");
    if (c.accepted) {
      EXPECT_TRUE(Accepted()) << LastMessage();
      continue;
    }
    EXPECT_FALSE(Accepted());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(record, before);
    // A missing activity number refuses the save silently, so for that case the absence of a
    // message is what is tested.
    if (c.message.empty())
      EXPECT_TRUE(presenter.MessageTexts().empty()) << LastMessage();
    else
      EXPECT_NE(LastMessage().find(c.message), std::string::npos) << LastMessage();
  }
}

TEST_F(EmployerFormTest, AnEmployerLeavingTheFundLosesItsFundNumber) {
  RecordBuffer record = Stored();
  TFEmployer& form = OpenEmployer(record);
  // The stored employer is a member, so this click unticks the box.
  Click("CheckMember");
  EXPECT_FALSE(FindControl(&form, "EditFundBulstat")->isEnabled());
  // The number is still shown in the disabled field; it disappears from the record on saving,
  // because the fund is taken over for members only.
  EXPECT_EQ(Text("EditFundBulstat"), "831");
  Click("BtnOk");
  ASSERT_TRUE(Accepted());
  EXPECT_EQ(GetFieldText(record, kEmployerFieldStateBudget), "");
  EXPECT_EQ(GetFieldText(record, kEmployerFieldInsuranceFundEik), "");
  EXPECT_EQ(GetFieldText(record, kEmployerFieldGuaranteeFund), "");
}

// A label is the group's code, a blank and its name, as in "1 Група 1" for the first row.
TEST_F(EmployerFormTest, TheFirstNineGroupsLabelTheMinimumIncomePage) {
  RecordBuffer record = Stored();
  TFEmployer& form = OpenEmployer(record);
  for (int n = 1; n <= 9; ++n)
    EXPECT_EQ(ControlTextOf(&form, "LText" + std::to_string(n)),
              std::to_string(n) + " " + std::string("Група "_cp) + std::to_string(n));
}

TEST_F(EmployerFormTest, LeavingAnAmountNormalisesItOrSaysItIsNoAmount) {
  RecordBuffer record = Stored();
  TFEmployer& form = OpenEmployer(record);
  auto* edit = FindControl<QLineEdit>(&form, "Edit3");
  auto* next = FindControl<QLineEdit>(&form, "Edit4");
  // The amounts are on the second page, and a control on a hidden page can't receive the focus, so
  // that page is brought forward first.
  form.Control<QTabWidget>("PageControl")->setCurrentIndex(1);
  edit->setFocus();
  Fill("Edit3", "1077,1");
  // Moving on to the next amount triggers the check; OK is not involved, and "1077,1" has already
  // become "1077.10" in the control.
  next->setFocus();
  EXPECT_EQ(Text("Edit3"), "1077.10");
  EXPECT_TRUE(presenter.MessageTexts().empty());

  edit->setFocus();
  Fill("Edit3", "много");
  next->setFocus();
  EXPECT_EQ(LastMessage(), "Невалидни данни - \"Мин. осиг доход\""_cp.view());
  // After the message the focus is back on the bad amount instead of on the field the user was
  // heading for.
  EXPECT_TRUE(edit->hasFocus());

  // Going to "Отказ" checks nothing.
  presenter.Clear();
  // "Edit3" still holds the bad text here, so silence shows that the way to the cancel button is
  // exempt.
  FindControl(&form, "BtnCancel")->setFocus();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  Click("BtnCancel");
  EXPECT_FALSE(Accepted());
  // The stored employer had no amount for the third group, and neither the corrected nor the bad
  // text may have reached the record.
  EXPECT_EQ(GetFieldText(record, kEmployerFieldFirstGroup + 3), "");
}

// The empty span makes the constructor skip the filling and makes OK return before its first
// check, so the dialog is not accepted.
TEST_F(EmployerFormTest, AFormWithoutARecordDoesNothingOnOk) {
  RecordBuffer none{};
  TFEmployer form(nullptr, 0, RecordSpan());
  form.show();
  ClickControl(&form, "BtnOk");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(none, RecordBuffer{});
}

}  // namespace
