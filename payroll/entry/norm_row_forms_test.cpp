/*
 * Drives both norm row dialogs as a user would: fills the edits by control name, presses OK or
 * cancel, then looks at the messages, the focus and the record buffer. The scripted presenter
 * collects the messages, so a refusal can be compared word for word. The refusal tests run tables
 * of inputs, with a new record and form for each case and the presenter cleared before the edits
 * are filled.
 */
#include "payroll/entry/norm_row_forms.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>

#include "payroll/entry/entry_testing.h"
#include "platform/codepage.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/tax_table_fields.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

// The scoped presenter refers to the presenter, so the presenter is declared first: it is built
// before it and destroyed after it.
class NormRowFormsTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The text expected when a field's value is refused as invalid; the label must be the caption
  // from the form's field table, in the same code page.
  static std::string Invalid(const char* label) {
    return std::string("Невалидни данни\r\nв поле \""_cp) + label + "\".";
  }

  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

// The texts typed into the six edits, in the order of the form. An empty string stands for an edit
// left empty.
struct MinSalInput {
  const char* date;
  const char* minSal;
  const char* minSec;
  const char* maxSec;
  const char* child;
  const char* night;
};

// Sets all six edits, so nothing loaded from the record stays behind in a case.
void FillMinSal(QWidget& form, const MinSalInput& in) {
  FillControl(&form, "EFromDate", in.date);
  FillControl(&form, "EMinSal", in.minSal);
  FillControl(&form, "EMinSec", in.minSec);
  FillControl(&form, "EMaxSec", in.maxSec);
  FillControl(&form, "EChild", in.child);
  FillControl(&form, "EditNightWork", in.night);
}

TEST_F(NormRowFormsTest, MinSalRowLoadsAndStoresItsFields) {
  RecordBuffer record{};
  // An id other than 0 makes this a row that was read, so the form also notes it as shown.
  SetRecordId(3, record);
  SetFieldText(record, kMinSalFieldDate, "01.01.2025", kRecordBufferSize);
  SetFieldText(record, kMinSalFieldMinimumWage, "1077.00", kRecordBufferSize);
  SetFieldText(record, kMinSalFieldChildUnder2, "100", kRecordBufferSize);
  TFMinSal form(nullptr, record);
  form.show();
  EXPECT_TRUE(SaveFormScreenshot(form, "minsal-row.png"));
  EXPECT_EQ(ControlTextOf(&form, "EFromDate"), "01.01.2025");
  EXPECT_EQ(ControlTextOf(&form, "EMinSal"), "1077.00");
  // This field was never set in the record, so its edit has to be empty and not show a zero.
  EXPECT_EQ(ControlTextOf(&form, "EMinSec"), "");
  EXPECT_EQ(ControlTextOf(&form, "EChild"), "100");

  // The child amount goes from 100 to empty, which checks that OK clears a stored field as well as
  // filling new ones.
  FillMinSal(form, {"1 4 2025", "1100", "1100", "4130", "", "0.15"});
  ASSERT_TRUE(PressOk(form, "BtnOk"));
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(GetFieldText(record, kMinSalFieldDate), "01.04.2025");  // digit groups become a date
  EXPECT_EQ(GetFieldText(record, kMinSalFieldMaxInsurable), "4130.00");
  EXPECT_TRUE(
      GetFieldText(record, kMinSalFieldChildUnder2).empty());  // the child amount may stay empty
  EXPECT_EQ(GetFieldText(record, kMinSalFieldNightWorkRate), "0.15");
}

TEST_F(NormRowFormsTest, MinSalRowRefusesWhatIsNotAValidAmount) {
  struct Case {
    MinSalInput in;
    std::string message;
    const char* focused;
    // Counts the fields that passed before the refused one: a bad EMaxSec, at index 3, gives 3.
    // The number only labels a failure, since the record is expected to stay empty whatever its
    // value.
    int fieldsWritten;  // fields 1.. already in the buffer
  };
  // Each case spoils one edit and leaves the others valid, so the message can only come from that
  // edit. For the night work rate, 0 is a valid amount and gets the message of its own, while
  // 1.234 and 0.009 have three decimals and are refused earlier as invalid data.
  const Case cases[] = {
      {{"", "1100", "1100", "4130", "", "0.15"},
       std::string("Полето \"От дата\"\r\nтрябва да бъде попълнено!"_cp),
       "EFromDate",
       0},
      {{"31.02.2025", "1100", "1100", "4130", "", "0.15"},
       Invalid("От дата"_cp.c_str()),
       "EFromDate",
       0},
      {{"01.04.2025", "-1100", "1100", "4130", "", "0.15"},
       Invalid("Минимална работна заплата"_cp.c_str()),
       "EMinSal",
       1},
      {{"01.04.2025", "1100", "1100", "-4130", "", "0.15"},
       Invalid("Максимален осигурителен доход"_cp.c_str()),
       "EMaxSec",
       3},
      {{"01.04.2025", "1100", "1100", "4130", "-5", "0.15"},
       Invalid("За дете до 2 години"_cp.c_str()),
       "EChild",
       4},
      {{"01.04.2025", "1100", "1100", "4130", "", "1.234"},
       Invalid("Ставка за нощен труд"_cp.c_str()),
       "EditNightWork",
       5},
      {{"01.04.2025", "1100", "1100", "4130", "", "0"},
       std::string("Ставката за нощен труд трябва\r\nда е по-голяма от нула."_cp),
       nullptr,
       5},
      {{"01.04.2025", "1100", "1100", "4130", "", "0.009"},
       Invalid("Ставка за нощен труд"_cp.c_str()),
       "EditNightWork",
       5},
  };
  for (const Case& c : cases) {
    RecordBuffer record{};
    SetRecordId(3, record);
    TFMinSal form(nullptr, record);
    form.show();
    presenter.Clear();
    FillMinSal(form, c.in);
    EXPECT_FALSE(PressOk(form, "BtnOk")) << c.message;
    EXPECT_TRUE(form.isVisible());
    // Exactly one message proves that the checks stopped at the first failure. The assertion ends
    // the test here, because the next line reads the first message.
    ASSERT_EQ(presenter.MessageTexts().size(), 1u) << c.message;
    EXPECT_EQ(presenter.MessageTexts()[0], c.message);
    // The message about a zero night work rate sets no focus, so that case has no control to
    // compare.
    if (c.focused) {
      EXPECT_EQ(form.focusWidget(), FindControl(&form, c.focused)) << c.message;
    }
    // A refused OK leaves the record as it was, also the fields it checked
    // before the refused one (`fieldsWritten`).
    EXPECT_EQ(MeasureRecord(record), kRecordHeaderSize + 1) << c.message << c.fieldsWritten;
  }
}

TEST_F(NormRowFormsTest, TaxRowChecksItsBounds) {
  struct Case {
    const char *from, *to, *sum, *percent;
    bool accepted;
    // An upper amount of 0 and an empty one both leave this field empty, while 1000 is stored as
    // 1000.00.
    const char* storedTo;  // field 2 after OK
    std::string message;
  };
  // The first two cases fix the bound as strict: an upper amount equal to the lower one is refused
  // like a smaller one. The next two show that 0 and empty mean no upper amount. The last four
  // each spoil a single edit.
  const Case cases[] = {
      {"1000", "1000", "", "10", false, "",
       std::string("Сумата в поле До трябва да е\r\nпо-голяма от сумата в поле От."_cp)},
      {"1000", "999.99", "", "10", false, "",
       std::string("Сумата в поле До трябва да е\r\nпо-голяма от сумата в поле От."_cp)},
      {"1000", "0", "", "10", true, "", ""},
      {"1000", "", "", "10", true, "", ""},
      {"0", "1000", "5", "10", true, "1000.00", ""},
      {"1000", "2000", "-5", "10", false, "", Invalid("Данък (сума)"_cp.c_str())},
      {"1000", "2000", "", "-10", false, "", Invalid("Данък (процент)"_cp.c_str())},
      {"-1", "2000", "", "10", false, "", Invalid("От (сума)"_cp.c_str())},
      {"1000", "20x", "", "10", false, "", Invalid("До (сума)"_cp.c_str())},
  };
  for (const Case& c : cases) {
    RecordBuffer record{};
    SetRecordId(2, record);
    TFTaxesTable form(nullptr, record);
    form.show();
    presenter.Clear();
    FillControl(&form, "EFrom", c.from);
    FillControl(&form, "ETo", c.to);
    FillControl(&form, "ESum", c.sum);
    FillControl(&form, "EPercent", c.percent);
    EXPECT_EQ(PressOk(form, "BBSave"), c.accepted) << c.from << "-" << c.to;
    if (c.accepted) {
      EXPECT_TRUE(presenter.MessageTexts().empty());
      EXPECT_EQ(GetFieldText(record, kTaxFieldTo), c.storedTo);
      EXPECT_EQ(GetFieldText(record, kTaxFieldPercent), "10.00");
      // What follows holds for refused rows only.
      continue;
    }
    ASSERT_EQ(presenter.MessageTexts().size(), 1u) << c.message;
    EXPECT_EQ(presenter.MessageTexts()[0], c.message);
    // In the bounds cases the lower amount 1000 passed its own check, yet it must not reach the
    // record, because the row is stored only after all checks.
    EXPECT_TRUE(GetFieldText(record, kTaxFieldFrom).empty()) << "nothing stored";
  }
  // The bounds message puts the focus on "from" for correction.
  RecordBuffer record{};
  // This record has no id, so the form does not note it as shown; the bounds are checked on OK all
  // the same.
  TFTaxesTable form(nullptr, record);
  form.show();
  EXPECT_TRUE(SaveFormScreenshot(form, "tax-table-row.png"));
  FillControl(&form, "EFrom", "1000");
  FillControl(&form, "ETo", "500");
  EXPECT_FALSE(PressOk(form, "BBSave"));
  EXPECT_EQ(form.focusWidget(), FindControl(&form, "EFrom"));
}

// Loading shows the stored text as it is: 0.00 stays 0.00, and the upper amount that was never set
// shows as empty.
TEST_F(NormRowFormsTest, TaxRowLoadsItsFields) {
  RecordBuffer record{};
  SetRecordId(1, record);
  SetFieldText(record, kTaxFieldFrom, "0.00", kRecordBufferSize);
  SetFieldText(record, kTaxFieldFixedTax, "0.00", kRecordBufferSize);
  SetFieldText(record, kTaxFieldPercent, "10.00", kRecordBufferSize);
  TFTaxesTable form(nullptr, record);
  form.show();
  EXPECT_EQ(ControlTextOf(&form, "EFrom"), "0.00");
  EXPECT_EQ(ControlTextOf(&form, "ETo"), "");
  EXPECT_EQ(ControlTextOf(&form, "EPercent"), "10.00");
  ClickControl(&form, "BtnCancel");
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

}  // namespace
