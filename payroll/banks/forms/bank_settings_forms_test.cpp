/*
 * Drives the settings dialogs of the banks through a scripted presenter and checks what an OK or a
 * Cancel leaves in the bank's record buffer. A test either opens the dialog through
 * EditBankRecord, where a callback given to AnswerForm acts as the user, or builds one form
 * directly, fills its controls and presses OK with PressOk. Refusals are read back from the
 * presenter's message list, so it is cleared between steps that count messages. The same field tag
 * holds different things for different banks: 204 is the currency for bank 3, the name for bank 7
 * and an extra reason for bank 9.
 */
#include "payroll/banks/forms/bank_settings_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <string>

#include "platform/codepage.h"
#include "shared/records/bank_fields.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

using Kind = ScriptedPresenter::Kind;

// Passes the dialogs' check; the test of a bad IBAN changes its check digits from 80 to 81 and
// nothing else.
constexpr const char* kGoodIban = "BG80BNBG96611020345678";

class BankSettingsTest : public ::testing::Test, public WithQtApplication {
 protected:
  // An empty Banks.dat record of the bank.
  static RecordBuffer BankRecord(std::uint32_t bank) {
    RecordBuffer record{};
    SetRecordId(bank, record);
    return record;
  }
  static std::string Field(const RecordBuffer& record, std::int16_t tag) {
    return GetFieldText(record, FieldTag(tag));
  }
  // One byte of room is enough, as just the zero or non-zero result of GetField matters here, not
  // the field's content.
  static bool Has(const RecordBuffer& record, std::int16_t tag) {
    std::array<std::uint8_t, 1> byte{};
    return GetField(record, FieldTag(tag), byte) != 0;
  }

  // Declared before scoped, which is built from it: members are destroyed in reverse order, so the
  // presenter outlives the scope object.
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

// Presses OK; true when the dialog closed with it.
bool PressOk(QDialog& form) {
  // An earlier OK may have left Accepted behind; with the reset, the result read below comes from
  // this press.
  form.setResult(QDialog::Rejected);
  ClickControl(&form, "BtnOk");
  return form.result() == QDialog::Accepted;
}

}  // namespace

// Banks 5, 16, 17, 21 and 27 share one dialog whose caption is the name stored in the record. The
// other banks with a dialog expect a fixed caption although their record holds the same stored
// name. Numbers 0 and 28 open nothing.
TEST_F(BankSettingsTest, EachBankOpensItsDialog) {
  struct Case {
    std::uint32_t bank;
    const char* form;     // empty: none
    const char* caption;  // UTF-8
  };
  const Case cases[] = {
      {1, "FDZIBank", " Общинска банка"},
      {2, "FOBB", " Обединена българска банка"},
      {3, "FBiohim", " УниКредит Булбанк"},
      {4, "FDSK_New", " Банка ДСК"},
      {5, "FIBANCodes", " Моята банка"},
      {6, "FExpressBank", " SG Експресбанк"},
      {7, "FDZIBank", " Юробанк И Еф Джи България"},
      {8, "FCKBBank", " Централна кооперативна банка"},
      {9, "FPROBank", " Прокредит банк"},
      {10, "FFIBBank", " Първа инвестиционна банка"},
      {11, "FRAIBank", " KBC Банк"},
      {12, "FDZIBank", " СИБанк"},
      {13, "FInvestBank", " Инвест банк"},
      {14, "FDZIBank", " Корпоративна банка"},
      {15, "FDZIBank", " Юнион банк"},
      {16, "FIBANCodes", " Моята банка"},
      {17, "FIBANCodes", " Моята банка"},
      {18, "FDZIBank", " Интернешънъл Асет Банк"},
      {19, "FDZIBank", " Търговска банка Д АД"},
      {20, "FDZIBank", " ТБ Алианц България АД"},
      {21, "FIBANCodes", " Моята банка"},
      {27, "FIBANCodes", " Моята банка"},
      {0, "", ""},
      {28, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    presenter.Clear();
    RecordBuffer record = BankRecord(c.bank);
    SetFieldText(record, kBankFieldName, "Моята банка"_cp, 0);
    std::string caption;
    // Reads the caption while the form exists and presses nothing, so EditBankRecord is expected
    // to return false, as after a Cancel.
    presenter.AnswerForm([&](QDialog& form) { caption = ToCp1251(form.windowTitle()); });
    EXPECT_FALSE(EditBankRecord(nullptr, record));
    const auto* shown = presenter.Last(Kind::Form);
    // For a number without a dialog shown is null, so the round has to end before the checks that
    // dereference it.
    if (*c.form == 0) {
      EXPECT_EQ(shown, nullptr);
      continue;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->form, c.form);
    EXPECT_EQ(caption, cp1251::FromUtf8(c.caption));
  }
}

TEST_F(BankSettingsTest, TheIbanCodesAreRaisedAndCheckedForTheirLength) {
  struct Case {
    const char* country;
    const char* bank;
    const char* branch;
    bool ok;
    const char* message;  // UTF-8, the first line when refused
  };
  // Length and characters are refused with different texts: "unc" has three letters where four are
  // wanted, while "u-cr" and "96-1" have the right length but contain a hyphen. All three codes
  // may be empty together.
  const Case cases[] = {
      {"bg", "u-cr", "", false, "Невалидни данни"},
      {"bg", "uncr", "9661", true, ""},
      {"", "", "", true, ""},
      {"bg", "unc", "", false, "Невалидна дължина на данните"},
      {"b", "", "", false, "Невалидна дължина на данните"},
      {"bg", "", "96-1", false, "Невалидни данни"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    presenter.Clear();
    RecordBuffer record = BankRecord(5);
    // Seeded so that the row with an empty branch shows the field being removed, not merely never
    // written.
    SetFieldText(record, kBankFieldBranchCode, "0000", 0);
    TFIBANCodes form(nullptr, record);
    form.show();
    FillControl(&form, "EditIBANCountry", c.country);
    FillControl(&form, "EditIBANBank", c.bank);
    FillControl(&form, "EditIBANBranch", c.branch);
    EXPECT_EQ(PressOk(form), c.ok);
    if (c.ok) {
      EXPECT_TRUE(presenter.MessageTexts().empty());
      std::string country = c.country, bank = c.bank;
      // Country and bank are typed in small letters and stored in capitals: "bg" and "uncr" become
      // "BG" and "UNCR". The branch is compared as typed.
      for (char& ch : country) ch = char(std::toupper(ch));
      for (char& ch : bank) ch = char(std::toupper(ch));
      EXPECT_EQ(Field(record, 111), country);
      EXPECT_EQ(Field(record, 112), bank);
      EXPECT_EQ(Field(record, 113), c.branch);
      EXPECT_EQ(Has(record, 113), *c.branch != 0);  // empty removes the field
    } else {
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      EXPECT_TRUE(presenter.MessageTexts()[0].starts_with(cp1251::FromUtf8(c.message)))
          << cp1251::ToUtf8(presenter.MessageTexts()[0]);
    }
  }
}

// The first OK fails on the check digits and must leave field 200 absent. The second uses the same
// open form with a corrected IBAN, so the dates typed before the refusal must still be there.
TEST_F(BankSettingsTest, ABadIbanIsRefusedWithTheSharedMessageAndTheFocusGoesBack) {
  RecordBuffer record = BankRecord(3);
  TFBiohim form(nullptr, record);
  form.show();
  FillControl(&form, "EBill", "BG81BNBG96611020345678");
  FillControl(&form, "EditDate1", "05.03.2024");
  FillControl(&form, "EditDate2", "05.03.2024");
  EXPECT_FALSE(PressOk(form));
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Невалидни данни\r\nв поле \"Сметка на платеца (IBAN)\"."_cp));
  EXPECT_EQ(form.focusWidget(), form.Control<QLineEdit>("EBill"));
  EXPECT_FALSE(Has(record, 200));

  presenter.Clear();
  FillControl(&form, "EBill", kGoodIban);
  // Written straight into the record while the form is open, to show that an accepted OK takes the
  // field out again.
  SetFieldText(record, FieldTag(201), "old", 0);
  FillControl(&form, "CmbCurrency", "EUR");
  EXPECT_TRUE(PressOk(form));
  EXPECT_EQ(Field(record, 200), kGoodIban);
  EXPECT_FALSE(Has(record, 201));  // removed after the IBAN
  EXPECT_EQ(Field(record, 202), "05.03.2024");
  EXPECT_EQ(Field(record, 204), "EUR");
}

// The choice is kept in field 208, one byte wide. For bank 14 the box is disabled but still shows
// a stored 1, and a value outside the list, such as 5, shows entry 0.
TEST_F(BankSettingsTest, TheFileFormatIsChosenOnlyForBanks1And7) {
  struct Case {
    std::uint32_t bank;
    int stored;  // -1: no field
    bool enabled;
    int shown;
  };
  for (const Case c : {Case{1, -1, true, 0}, Case{7, 1, true, 1}, Case{14, 1, false, 1},
                       Case{14, 5, false, 0}, Case{19, -1, false, 0}}) {
    SCOPED_TRACE(c.bank);
    RecordBuffer record = BankRecord(c.bank);
    if (c.stored >= 0) SetFieldInt(record, FieldTag(208), c.stored, 1, 0);
    TFDZIBank form(nullptr, record);
    form.show();
    auto* format = form.Control<QComboBox>("CmbFileFormat");
    EXPECT_EQ(format->isEnabled(), c.enabled);
    EXPECT_EQ(format->currentIndex(), c.shown);
    FillControl(&form, "EditDate", "05.03.2024");
    FillControl(&form, "EditBIC", "UNCRBGSF");
    FillControl(&form, "EditBill", kGoodIban);
    FillControl(&form, "EditName", "Фирма"_cp);
    FillControl(&form, "CmbCurrency", "BGN");
    for (const char* reason : {"EditReason1", "EditReason2", "EditReason3"})
      FillControl(&form, reason, "Заплата"_cp);
    if (c.bank == 1) FillControl(&form, "CmbFileFormat", "бюджетно платежно"_cp);
    EXPECT_TRUE(PressOk(form));
    // Bank 1 picked the entry with index 1. For the others the field reads as the box showed it:
    // bank 14 keeps its 1, while its stored 5 turns into 0.
    EXPECT_EQ(GetFieldInt(record, FieldTag(208), 1), c.bank == 1 ? 1 : c.shown);
    EXPECT_EQ(Field(record, 203), "UNCRBGSF");
    EXPECT_EQ(Field(record, 204), std::string("Фирма"_cp));
  }
}

// Bank 4 needs every reason, bank 9 takes empty ones (and removes them); a
// field written before the failing check stays written in the buffer.
TEST_F(BankSettingsTest, RequiredAndFreeReasons) {
  // Date, account, name and two reasons are filled in, so the empty third reason is what stops OK,
  // and the message names it.
  RecordBuffer dsk = BankRecord(4);
  {
    TFDSK_New form(nullptr, dsk);
    form.show();
    FillControl(&form, "EditDate", "05.03.2024");
    FillControl(&form, "EditBill", kGoodIban);
    FillControl(&form, "EditName", "Фирма"_cp);
    FillControl(&form, "EditReason1", "Заплата"_cp);
    FillControl(&form, "EditReason2", "Аванс"_cp);
    EXPECT_FALSE(PressOk(form));
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter.MessageTexts()[0],
              std::string("Полето \"Основание за плащане (ДТВ)\"\r\nтрябва да бъде попълнено!"_cp));
    // A refused OK leaves the record as it was, also the fields it checked
    // before the refused one.
    EXPECT_FALSE(Has(dsk, 205));
    EXPECT_FALSE(Has(dsk, 206));
  }
  presenter.Clear();
  RecordBuffer pro = BankRecord(9);
  // An old text that the emptied EditReasonExtra has to remove on a successful OK. The refusal in
  // between comes from the missing currency, not from the empty reason.
  SetFieldText(pro, FieldTag(204), "стара"_cp, 0);
  TFPROBank form(nullptr, pro);
  form.show();
  FillControl(&form, "EditBankCode", "12345");
  FillControl(&form, "EditBill", kGoodIban);
  FillControl(&form, "EditDate", "05.03.2024");
  FillControl(&form, "EditReasonExtra", "");
  EXPECT_FALSE(PressOk(form));  // no currency chosen
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Полето \"Код на валута\"\r\nтрябва да бъде попълнено!"_cp));
  FillControl(&form, "CmbCurrency", "USD");
  EXPECT_TRUE(PressOk(form));
  EXPECT_EQ(Field(pro, 201), "USD");
  EXPECT_FALSE(Has(pro, 204));
  EXPECT_EQ(Field(pro, 205), kGoodIban);
}

// The five tags are filled beforehand, so their absence at the end shows that OK took them out.
TEST_F(BankSettingsTest, Bank8RemovesTheFieldsItNoLongerUses) {
  RecordBuffer record = BankRecord(8);
  for (const std::int16_t tag : {204, 206, 210, 211, 212})
    SetFieldText(record, FieldTag(tag), "x", 0);
  TFCKBBank form(nullptr, record);
  form.show();
  FillControl(&form, "EditDate", "05.03.2024");
  FillControl(&form, "EditIBAN", kGoodIban);
  FillControl(&form, "EditName", " Фирма "_cp);
  // A letter in the number is refused, while an empty number is accepted further down.
  FillControl(&form, "EditBulstat", "12a");
  EXPECT_FALSE(PressOk(form));
  EXPECT_TRUE(presenter.MessageTexts()[0].starts_with("Невалидни данни"_cp.view()));
  FillControl(&form, "EditBulstat", "");
  EXPECT_TRUE(PressOk(form));
  for (const std::int16_t tag : {204, 206, 210, 211, 212}) EXPECT_FALSE(Has(record, tag)) << tag;
  EXPECT_EQ(Field(record, 205), std::string(" Фирма "_cp));  // as typed
  EXPECT_EQ(Field(record, 207), "05.03.2024");
  // A stored 0 is still a field, so the value and the presence are checked separately.
  EXPECT_EQ(GetFieldInt(record, FieldTag(208), 1), 0);
  EXPECT_TRUE(Has(record, 208));
}

// One record passes through both endings: Cancel must return false and change nothing, then OK
// must return true and store the edits.
TEST_F(BankSettingsTest, CancelLeavesTheRecordAndReadOnlyFieldsStay) {
  RecordBuffer record = BankRecord(13);
  SetFieldText(record, FieldTag(202), "3", 0);
  SetFieldText(record, FieldTag(201), "Фирма"_cp, 0);
  presenter.AnswerForm([](QDialog& form) {
    EXPECT_TRUE(static_cast<FormBase&>(form).Control<QLineEdit>("EditPay")->isReadOnly());
    EXPECT_EQ(ControlTextOf(&form, "EditPay"), "3");
    FillControl(&form, "EditName", "Друга"_cp);
    ClickControl(&form, "BtnCancel");
  });
  // The whole buffer is compared, so a changed byte outside the edited fields would be noticed
  // too.
  const RecordBuffer before = record;
  EXPECT_FALSE(EditBankRecord(nullptr, record));
  EXPECT_EQ(record, before);

  // Bank 13 stores the name without the blanks typed around it, unlike bank 8, which keeps them.
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EditBulstat", "121212121");
    FillControl(&form, "EditName", " Друга "_cp);
    FillControl(&form, "EditBankCode", "UNCRBGSF");
    FillControl(&form, "EditIBAN", kGoodIban);
    ClickControl(&form, "BtnOk");
  });
  EXPECT_TRUE(EditBankRecord(nullptr, record));
  EXPECT_FALSE(Has(record, 202));  // removed after the БУЛСТАТ
  EXPECT_EQ(Field(record, 201), std::string("Друга"_cp));
}
