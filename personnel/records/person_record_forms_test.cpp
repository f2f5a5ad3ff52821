/*
 * Tests the carrier and representative dialogs through their controls and the record buffer they
 * edit in place. A test opens a form on a buffer, fills the edits, presses OK, then reads the
 * fields back or compares the buffer with a copy taken before. Several open the same record again
 * to see that what was stored is also what is shown. The dialogs differ on refusal: the carrier
 * checks before it writes, the representative writes field by field.
 */
#include <QCheckBox>

#include "personnel/records/record_forms_fixture.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/ui/qt_text.h"

namespace {

using personnel::TFCarrier;
using personnel::TFRepresentative;

// Put into the records so that a save can be seen to keep fields the dialog knows nothing about.
constexpr FieldTag kUnshown{90};       // a field neither dialog shows
constexpr char kEgn[] = "8211123457";  // a valid personal number

// Starts from a zeroed buffer with an id and the unshown field, so the forms open on a record that
// is not empty but has nothing to show.
RecordBuffer WithUnshownField(std::uint32_t id) {
  RecordBuffer record{};
  SetRecordId(id, record);
  SetFieldText(record, kUnshown, "пази"_cp, record.size());
  return record;
}

// ---- carriers ---------------------------------------------------------------------

class CarrierFormTest : public RecordFormsTest {
 protected:
  // The form refers to the caller's buffer, so that buffer has to outlive it.
  TFCarrier& OpenCarrier(RecordBuffer& record) { return Open<TFCarrier>(record); }
};

TEST_F(CarrierFormTest, ACarrierIsSavedWithItsPersonalNumberTrimmed) {
  RecordBuffer record = WithUnshownField(4);
  TFCarrier& form = OpenCarrier(record);
  EXPECT_EQ(form.windowTitle(), FromCp1251(" Данни за приносител"_cp));
  Fill("EFirstName", "Иван"_cp);
  Fill("ESecondName", "Петров"_cp);
  Fill("ELastName", "Иванов"_cp);
  // The edit takes ten characters; blanks typed around a shorter text stay.
  FindControl<QLineEdit>(&form, "EEGN")->setMaxLength(12);
  // One blank, ten digits and one blank make twelve characters, hence the wider limit above. The
  // blanks must be gone in the stored number.
  Fill("EEGN", std::string(" ") + kEgn + " ");
  Fill("ELKNumber", "645123987");
  Fill("ELKDate", "5.3.2020");
  Fill("EditCardReleaser", "МВР София"_cp);
  // The leading blank is expected back: the carrier's other texts are stored as typed, and just
  // the personal number is trimmed.
  Fill("EditAddress", " ул. Втора 2"_cp);
  Fill("EditCounty", "Столична"_cp);
  Choose("CmbRegion", kSofia);
  Click("BtnOk");
  ASSERT_TRUE(Accepted()) << LastMessage();
  const std::pair<FieldTag, std::string_view> expected[] = {
      {kCarrierFieldNames[0], "Иван"_cp},          {kCarrierFieldNames[1], "Петров"_cp},
      {kCarrierFieldNames[2], "Иванов"_cp},        {kCarrierFieldPersonalNumber, kEgn},
      {kCarrierFieldIdCardNumber, "645123987"},    {kCarrierFieldIdCardDate, "05.03.2020"},
      {kCarrierFieldIdCardIssuer, "МВР София"_cp}, {kCarrierFieldAddress, " ул. Втора 2"_cp},
      {kCarrierFieldMunicipality, "Столична"_cp},  {kUnshown, "пази"_cp},
  };
  // Covers the unshown field as well, which must come through the save untouched.
  for (const auto& [tag, text] : expected) EXPECT_EQ(GetFieldText(record, tag), text) << tag;
  EXPECT_EQ(GetFieldInt(record, kCarrierFieldRegion, 4), std::int32_t(kSofia));

  // Opened again it shows what it stored; the empty region removes the field.
  TFCarrier& again = OpenCarrier(record);
  EXPECT_EQ(ControlTextOf(&again, "EEGN"), kEgn);
  EXPECT_EQ(ControlTextOf(&again, "CmbRegion"), "22 София-град"_cp.view());
  // Chooses the item that carries 0, the entry for no region. The date, stored as 05.03.2020 by
  // the first save, must pass the second one unchanged.
  Choose("CmbRegion", 0);
  Click("BtnOk");
  ASSERT_TRUE(Accepted());
  EXPECT_EQ(GetFieldInt(record, kCarrierFieldRegion, 4), 0);
  EXPECT_EQ(GetFieldText(record, kCarrierFieldIdCardDate), "05.03.2020");
}

// An empty number and an empty date are both allowed. The refused rows have one bad value each, so
// the message must name exactly that field: 8211123457 is valid, and the same nine digits ending
// in 8 are not.
TEST_F(CarrierFormTest, ABadDateOrPersonalNumberIsRefused) {
  struct Case {
    const char* name;
    std::string_view egn;
    std::string_view date;
    std::string_view message;  // empty: accepted
  } cases[] = {
      {"neither", "", "", ""},
      {"both valid", kEgn, "31.12.2019", ""},
      {"wrong check digit", "8211123458", "", "Невалидни данни за 'ЕГН'!"_cp},
      {"letters", "82111234AB", "", "Невалидни данни за 'ЕГН'!"_cp},
      {"no such day", kEgn, "30.02.2020", "Невалидни данни за 'Издадена на'!"_cp},
      {"words for a date", "", "вчера"_cp, "Невалидни данни за 'Издадена на'!"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the messages of the case before, so LastMessage belongs to this one.
    presenter.Clear();
    RecordBuffer record = WithUnshownField(2);
    const RecordBuffer before = record;
    TFCarrier& form = OpenCarrier(record);
    Fill("EEGN", c.egn);
    Fill("ELKDate", c.date);
    // Calls the handler directly; the checks must not depend on the focus moving to the button.
    form.BtnOkClick();
    if (c.message.empty()) {
      EXPECT_TRUE(Accepted()) << LastMessage();
      continue;
    }
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(LastMessage(), c.message);
    // The whole buffer is compared, which holds because both checks run before the first field is
    // written.
    EXPECT_EQ(record, before);
  }
}

TEST_F(CarrierFormTest, LeavingTheDateOrAnEditAfterItChecksTheDate) {
  RecordBuffer record = WithUnshownField(2);
  TFCarrier& form = OpenCarrier(record);
  auto* date = FindControl<QLineEdit>(&form, "ELKDate");
  auto* issuer = FindControl<QLineEdit>(&form, "EditCardReleaser");
  auto* address = FindControl<QLineEdit>(&form, "EditAddress");
  // The check hangs on a change of focus, so the date must hold the focus before the issuer takes
  // it.
  date->setFocus();
  Fill("ELKDate", "7.1.2021");
  issuer->setFocus();
  // Leaving the date rewrites 7.1.2021 with two-digit day and month, without a message.
  EXPECT_EQ(Text("ELKDate"), "07.01.2021");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  Fill("ELKDate", "41.1.2021");
  // The date is checked again on the way out of the issuer, though the focus does not come from
  // the date itself.
  address->setFocus();
  EXPECT_EQ(LastMessage(), "Невалидни данни за 'Издадена на'!"_cp.view());
  EXPECT_EQ(Text("ELKDate"), "41.1.2021");
  // The refused date is reported, but the focus is not pulled back and the typed text stays.
  EXPECT_TRUE(address->hasFocus());
}

// ---- representatives --------------------------------------------------------------

class RepresentativeFormTest : public RecordFormsTest {
 protected:
  TFRepresentative& OpenRepresentative(RecordBuffer& record) {
    return Open<TFRepresentative>(record);
  }
  // Everything required, for the third employer.
  void FillValid() {
    Choose("CmbFirm", kThirdEmployer);
    // The leading blank is deliberate input for the trimming: the stored name is expected without
    // it.
    Fill("EFirstName", " Мария"_cp);
    Fill("ESecondName", "Петрова"_cp);
    Fill("ELastName", "Димова"_cp);
    Fill("EditPosition", "Управител"_cp);
    // Valid for the default kind, ЕГН; the tests with another kind replace it.
    Fill("EditEgn", kEgn);
    Fill("EditTown", "Пловдив"_cp);
  }
};

TEST_F(RepresentativeFormTest, ARepresentativeIsSavedTrimmedAndShownAgain) {
  RecordBuffer record = WithUnshownField(1);
  TFRepresentative& form = OpenRepresentative(record);
  EXPECT_EQ(form.windowTitle(), FromCp1251(" Данни за представляващ"_cp));
  EXPECT_EQ(FindControl<QComboBox>(&form, "CmbFirm")->count(), 3);  // the deleted one too
  EXPECT_EQ(Text("CmbEGN"), "ЕГН"_cp.view());
  FillValid();
  // Toggles the box, which starts unticked because the record has no such field yet.
  Click("ChkDelegated");
  Fill("EditIDNumber", "645123987");
  Fill("EditIDDate", "1.2.2019");
  // The blank at the end must be gone in the record, unlike the carrier's texts, which keep
  // theirs.
  Fill("EditIDRel", "МВР Пловдив "_cp);
  Click("BtnOk");
  ASSERT_TRUE(Accepted()) << LastMessage();
  const std::pair<FieldTag, std::string_view> expected[] = {
      {kRepresentativeFieldNames[0], "Мария"_cp},
      {kRepresentativeFieldNames[1], "Петрова"_cp},
      {kRepresentativeFieldNames[2], "Димова"_cp},
      {kRepresentativeFieldPosition, "Управител"_cp},
      {kRepresentativeFieldPersonalNumber, kEgn},
      {kRepresentativeFieldIdCardNumber, "645123987"},
      {kRepresentativeFieldIdCardDate, "01.02.2019"},
      {kRepresentativeFieldIdCardIssuer, "МВР Пловдив"_cp},
      {kRepresentativeFieldCity, "Пловдив"_cp},
      {kUnshown, "пази"_cp},
  };
  for (const auto& [tag, text] : expected) EXPECT_EQ(GetFieldText(record, tag), text) << tag;
  EXPECT_EQ(GetFieldInt(record, kRepresentativeFieldEmployer, 4), std::int32_t(kThirdEmployer));
  EXPECT_EQ(GetFieldInt(record, kRepresentativeFieldDelegated, 1), 1);
  EXPECT_EQ(GetFieldInt(record, kRepresentativeFieldForeigner, 1), 0);

  // Again, as a foreigner no longer delegated.
  TFRepresentative& again = OpenRepresentative(record);
  EXPECT_EQ(ControlTextOf(&again, "CmbFirm"), "Трета фирма АД"_cp.view());
  EXPECT_TRUE(FindControl<QCheckBox>(&again, "ChkDelegated")->isChecked());
  EXPECT_EQ(ControlTextOf(&again, "EditIDDate"), "01.02.2019");
  // The box was ticked from the record, so this click unticks it.
  Click("ChkDelegated");
  Fill("CmbEGN", "ЛНЧ"_cp);
  // No personal number by its form, but accepted because a foreigner's number is checked as text.
  Fill("EditEgn", "ab/1");
  Click("BtnOk");
  ASSERT_TRUE(Accepted()) << LastMessage();
  EXPECT_EQ(GetFieldInt(record, kRepresentativeFieldDelegated, 1), 0);
  // Read as text the field is empty, not "0": storing 0 leaves no value behind.
  EXPECT_EQ(GetFieldText(record, kRepresentativeFieldDelegated), "");
  EXPECT_EQ(GetFieldInt(record, kRepresentativeFieldForeigner, 1), 1);
  EXPECT_EQ(GetFieldText(record, kRepresentativeFieldPersonalNumber), "ab/1");
  // Opened a third time to see that the stored foreigner flag, and not the default index, decides
  // the kind shown.
  TFRepresentative& third = OpenRepresentative(record);
  EXPECT_EQ(ControlTextOf(&third, "CmbEGN"), "ЛНЧ"_cp.view());
}

TEST_F(RepresentativeFormTest, TheDeletedEmployerOfARecordIsShown) {
  RecordBuffer record = WithUnshownField(1);
  // Set straight in the record. The combo lists deleted employers too, so an old record still
  // shows whom it belongs to.
  SetFieldInt(record, kRepresentativeFieldEmployer, kDeletedEmployer, 4, record.size());
  OpenRepresentative(record);
  EXPECT_EQ(Text("CmbFirm"), "Стара фирма ЕООД"_cp.view());
}

// Each row spoils one field of an otherwise valid form. A single blank counts as missing for the
// second name, and the identity card fields, which may be empty, are still checked once they hold
// something.
TEST_F(RepresentativeFormTest, MissingOrBadFieldsAreRefused) {
  struct Case {
    const char* control;
    std::string_view text;
    std::string_view field;  // named in the message
  } cases[] = {
      {"EFirstName", "", "Име"_cp},
      {"ESecondName", " ", "Презиме"_cp},
      {"ELastName", "", "Фамилия"_cp},
      {"EditPosition", "", "Длъжност"_cp},
      {"EditEgn", "", "ЕГН"_cp},
      {"EditEgn", "8211123458", "ЕГН"_cp},
      {"EditIDNumber", "64512A", "Лична карта No"_cp},
      {"EditIDDate", "31.02.2020", "Издадена на"_cp},
      {"EditTown", "", "Населено място"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    presenter.Clear();
    RecordBuffer record = WithUnshownField(1);
    TFRepresentative& form = OpenRepresentative(record);
    FillValid();
    // Has to follow FillValid, which would otherwise overwrite the bad value.
    Fill(c.control, c.text);
    Click("BtnOk");
    EXPECT_FALSE(Accepted());
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(LastMessage().find(c.field), std::string::npos) << LastMessage();
    // The refused edit gets the focus, so the user lands on the field the message names.
    EXPECT_TRUE(FindControl(&form, c.control)->hasFocus());
  }
}

TEST_F(RepresentativeFormTest, OkWithoutAnEmployerDoesNothing) {
  RecordBuffer record = WithUnshownField(1);
  const RecordBuffer before = record;
  OpenRepresentative(record);
  FillValid();
  // The fixture's own form is used here, as the reference from OpenRepresentative was not kept.
  // Index -1 means no employer is selected.
  FindControl<QComboBox>(form_.get(), "CmbFirm")->setCurrentIndex(-1);
  Click("BtnOk");
  EXPECT_FALSE(Accepted());
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // The employer is checked before the first write, so even the valid names must not have reached
  // the record.
  EXPECT_EQ(record, before);
}

}  // namespace
