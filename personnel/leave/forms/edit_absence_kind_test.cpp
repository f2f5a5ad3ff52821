/*
 * Drives the absence kind dialog as a user would, then checks what the controls show and what the
 * record buffer holds. The fixture writes a small Payments.dat into a scoped data folder and
 * registers it as a table, because the id of a new kind depends on the ids already there. A test
 * builds a record in memory, opens the form on it and reaches the controls by name. Messages go to
 * a scripted presenter, so they can be counted and compared instead of waiting for a user.
 */
#include "personnel/leave/forms/edit_absence_kind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/records/payments_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"

namespace {

using personnel::EditAbsenceKindRecord;
using personnel::TFEditAbs;

// The text is only a view, so the characters behind it must outlive the Field; the tests pass
// literals.
struct Field {
  FieldTag tag;
  std::string_view text;
};

class EditAbsenceKindTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Two user ids with a gap between them, plus one id on each side of 13000-13999, so the id given
  // to a new kind shows which of them count.
  void SetUp() override { Register({13000, 13005, 12000, 14000}); }

  // Payments.dat of the kinds, registered anew.
  void Register(std::initializer_list<std::uint32_t> ids) {
    // The old scope has to end before the new one begins. Assigning straight away would construct
    // the new scope while the old one was still alive.
    scope_.reset();
    scope_ = std::make_unique<TableRegistryScope>();
    RecordFileBuilder builder;
    for (const std::uint32_t id : ids) builder.Add(TestRecord(id).Text(kKindFieldClass, "2"));
    builder.WriteTo(dir / "Payments.dat");
    ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
  }

  // A record of the kind with the fields.
  RecordBuffer Kind(std::uint32_t id, std::initializer_list<Field> fields) {
    RecordBuffer record{};
    record[1] = 7;
    SetRecordId(id, record);
    for (const Field& f : fields) SetFieldText(record, f.tag, f.text, record.size());
    return record;
  }
  std::string Text(const char* name) const { return ControlTextOf(form_.get(), name); }
  bool Enabled(const char* name) const { return FindControl(form_.get(), name)->isEnabled(); }
  int Index(const char* name) const {
    return FindControl<QComboBox>(form_.get(), name)->currentIndex();
  }
  // The form works on the caller's buffer, not on a copy, so the record must stay alive while the
  // test uses the form. show() returns at once, which lets the test do the clicking itself.
  TFEditAbs& Open(RecordBuffer& record) {
    form_ = std::make_unique<TFEditAbs>(nullptr, record, record.size());
    form_->show();
    return *form_;
  }

  // The order of these members matters because they are destroyed from last to first: the form
  // goes while the presenter, the registered tables and the data folder still exist.
  ScopedDataFolder dir;
  std::unique_ptr<TableRegistryScope> scope_;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  std::unique_ptr<TFEditAbs> form_;
};

// With 13000 and 13005 taken the new id is 13006: one above the highest user id, not the free
// 13001, and 14000 is outside the range and has no effect.
TEST_F(EditAbsenceKindTest, ANewKindIsAUserKindWithItsNameOpen) {
  RecordBuffer record = Kind(0, {});
  TFEditAbs& form = Open(record);
  EXPECT_EQ(Text("ENumber"), "13006");
  EXPECT_FALSE(Enabled("ENumber"));
  EXPECT_TRUE(Enabled("EName"));
  EXPECT_EQ(Text("EName"), "Ново отсъствие"_cp.view());
  EXPECT_FALSE(FindControl<QCheckBox>(&form, "CheckDayLimit")->isChecked());
  EXPECT_FALSE(Enabled("EFromDate"));

  // The texts carry blanks at the ends on purpose; the stored names must come back without them.
  FillControl(&form, "EName", "  Отпуск по ТД  "_cp);
  FillControl(&form, "EShortName", " Отп. ТД"_cp);
  FillControl(&form, "CBExperiance", "Зачита се"_cp);
  // The box comes first, since the date and days fields are disabled until it is ticked.
  ClickControl(&form, "CheckDayLimit");
  FillControl(&form, "EFromDate", " 1.7 ");
  FillControl(&form, "EDays", "20");
  FillControl(&form, "CBOrder", "Да"_cp);
  ClickControl(&form, "BtnOk");
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(GetRecordId(record), 13006u);
  // The choices left at their defaults are stored as empty fields, not as a "no" text, and " 1.7 "
  // is stored padded as "01.07".
  const Field expected[] = {{kKindFieldClass, "2"},
                            {kKindFieldFullName, "Отпуск по ТД"_cp},
                            {kKindFieldShortName, "Отп. ТД"_cp},
                            {kKindFieldCountsForService, "Да"_cp},
                            {kKindFieldLeaveYearStart, "01.07"},
                            {kKindFieldYearlyDays, "20"},
                            {kKindFieldAccumulates, ""},
                            {kKindFieldIndividual, ""},
                            {kKindFieldOrderPrinted, "Да"_cp},
                            {kKindFieldInLeaveBalances, "Да"_cp}};
  for (const Field& f : expected) EXPECT_EQ(GetFieldText(record, f.tag), f.text) << f.tag;
}

TEST_F(EditAbsenceKindTest, TheStoredRulesAreShown) {
  struct Case {
    const char* name;
    std::uint32_t id;
    std::vector<Field> fields;
    int experiance, individual, additive, order;
    bool limited, daysOn, additiveOn, nameOn;
    std::string_view days;
  };
  // An empty field and an unknown text differ: without a service field CBExperiance shows index 1,
  // but "Не" matches no item and gives -1. An unknown CBIndividual text still ticks the limit box
  // and enables the controls as for days set per employee. Such days also hide a stored number:
  // the first case holds 20 and shows nothing.
  const std::vector<Case> cases = {
      {"individual and accumulating",
       12000,
       {{kKindFieldCountsForService, "Да"_cp},
        {kKindFieldIndividual, "Да"_cp},
        {kKindFieldAccumulates, "Да"_cp},
        {kKindFieldYearlyDays, "20"},
        {kKindFieldOrderPrinted, "Да"_cp}},
       0,
       1,
       0,
       0,
       true,
       false,
       true,
       false,
       ""},
      {"the kind's own days",
       13005,
       {{kKindFieldYearlyDays, "14"}, {kKindFieldAccumulates, "да"_cp}},
       1,
       0,
       1,
       1,
       true,
       true,
       false,
       true,
       "14"},
      {"unknown texts leave no choice",
       13000,
       {{kKindFieldCountsForService, "Не"_cp}, {kKindFieldIndividual, "x"}},
       -1,
       -1,
       1,
       1,
       true,
       false,
       true,
       true,
       ""},
      {"no limit", 12100, {}, 1, 0, 1, 1, false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordBuffer record = Kind(c.id, {});
    for (const Field& f : c.fields) SetFieldText(record, f.tag, f.text, record.size());
    Open(record);
    EXPECT_EQ(Index("CBExperiance"), c.experiance);
    EXPECT_EQ(Index("CBIndividual"), c.individual);
    EXPECT_EQ(Index("CBAdditive"), c.additive);
    EXPECT_EQ(Index("CBOrder"), c.order);
    EXPECT_EQ(FindControl<QCheckBox>(form_.get(), "CheckDayLimit")->isChecked(), c.limited);
    EXPECT_EQ(Enabled("EDays"), c.daysOn);
    EXPECT_EQ(Enabled("CBAdditive"), c.additiveOn);
    EXPECT_EQ(Enabled("EName"), c.nameOn);
    EXPECT_EQ(Text("EDays"), c.days);
  }
}

// Days per kind and accumulation exclude each other: choosing one side clears or resets the
// control of the other, so no stale value is left to be stored.
TEST_F(EditAbsenceKindTest, TheChoicesEnableWhatTheyAllow) {
  RecordBuffer record = Kind(13005, {{kKindFieldYearlyDays, "14"}});
  TFEditAbs& form = Open(record);
  FillControl(&form, "CBIndividual", "Индивидуално"_cp);
  EXPECT_TRUE(Enabled("CBAdditive"));
  EXPECT_FALSE(Enabled("EDays"));
  EXPECT_EQ(Text("EDays"), "");
  FillControl(&form, "CBAdditive", "Да"_cp);
  FillControl(&form, "CBIndividual", "За отсъствието"_cp);
  EXPECT_FALSE(Enabled("CBAdditive"));
  EXPECT_EQ(Text("CBAdditive"), "Не"_cp.view());
  EXPECT_TRUE(Enabled("EDays"));
  ClickControl(&form, "CheckDayLimit");
  for (const char* name : {"CBIndividual", "EFromDate", "CBAdditive", "EDays", "LDays"})
    EXPECT_FALSE(Enabled(name)) << name;
}

// Starts with all four leave rules filled, so each empty field afterwards was emptied by OK. Id
// 12000 lies outside the user range, hence the name typed into EName must not reach the record.
TEST_F(EditAbsenceKindTest, UncheckingTheLimitRemovesTheRules) {
  RecordBuffer record = Kind(12000, {{kKindFieldIndividual, "Да"_cp},
                                     {kKindFieldAccumulates, "Да"_cp},
                                     {kKindFieldLeaveYearStart, "01.07"},
                                     {kKindFieldYearlyDays, "20"},
                                     {kKindFieldFullName, "Платен отпуск"_cp}});
  TFEditAbs& form = Open(record);
  FillControl(&form, "EName", "Друго"_cp);  // a built-in kind keeps its name
  ClickControl(&form, "CheckDayLimit");
  ClickControl(&form, "BtnOk");
  ASSERT_EQ(form.result(), QDialog::Accepted);
  for (const FieldTag tag : {kKindFieldIndividual, kKindFieldAccumulates, kKindFieldLeaveYearStart,
                             kKindFieldYearlyDays})
    EXPECT_EQ(GetFieldText(record, tag), "") << tag;
  EXPECT_EQ(GetFieldText(record, kKindFieldFullName), "Платен отпуск"_cp.view());
}

TEST_F(EditAbsenceKindTest, BadRulesAreToldAndTheFormStaysOpen) {
  // The first day of the leave year must exist in every year, so 29.02 is refused just like 31.04.
  // For the days, 366 is already too many and "2x" is not read as 2.
  struct Case {
    const char* from;
    const char* days;
    const char* message;
  } cases[] = {
      {"", "20", "Полето \"Считано от\"\r\nтрябва да бъде попълнено!"},
      {"29.02", "20", "Невалидни данни\r\nв поле \"Считано от\"."},
      {"31.04", "20", "Невалидни данни\r\nв поле \"Считано от\"."},
      {"01.01", "", "Полето \"Брой дни\"\r\nтрябва да бъде попълнено!"},
      {"01.01", "366", "Невалидни данни\r\nв поле \"Брой дни\"."},
      {"01.01", "2x", "Невалидни данни\r\nв поле \"Брой дни\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " / " + c.days);
    // The stored 14 days make the form open with the limit box ticked; without it these fields
    // would not be in use.
    RecordBuffer record = Kind(13005, {{kKindFieldYearlyDays, "14"}});
    TFEditAbs& form = Open(record);
    FillControl(&form, "EFromDate", c.from);
    FillControl(&form, "EDays", c.days);
    // Cleared just before the click, so the single message expected below can only come from this
    // press of OK.
    presenter.Clear();
    ClickControl(&form, "BtnOk");
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter.MessageTexts()[0], cp1251::FromUtf8(c.message));
  }
}

// 13999 alone blocks a new kind although 13001 is free, because ids continue from the highest one.
// The refusal must leave the buffer as it was, with id 0.
TEST_F(EditAbsenceKindTest, TheLauncherRefusesANewKindWhenTheUserIdsAreTaken) {
  Register({13000, 13999, 14000});
  RecordBuffer record = Kind(0, {});
  const RecordBuffer before = record;
  EXPECT_FALSE(EditAbsenceKindRecord(nullptr, record));
  EXPECT_EQ(record, before);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.shown().size(), 1u);  // no form

  // An existing kind still opens.
  RecordBuffer kind = Kind(13999, {});
  // The answer is set up before the call because the launcher returns only when its dialog has
  // closed.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnOk"); });
  EXPECT_TRUE(EditAbsenceKindRecord(nullptr, kind));
}

}  // namespace
