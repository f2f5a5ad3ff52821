/*
 * Works the absence dialog through its controls and compares the record it leaves behind. The
 * fixture's constructor fills the kinds and adds the employee; a test calls Start() once its kinds
 * are complete and before it builds a form. A form takes `absence`, the absences in `list` and the
 * employee; the test sets kind and dates, then Ok() presses the button and reports whether the
 * dialog accepted. An accepted form has written into `absence`, a refused or cancelled one leaves
 * it as it was, so the table tests reset it before each case.
 */
#include "personnel/records/fill_absence.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personnel/records/absence_form_fixture.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/ui/form.h"
#include "shared/values/dates.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

using personnel::TFFillAbsence;

constexpr std::uint32_t kEmployee = 7;
constexpr int kPaidLeave = 12000;  // accumulating
constexpr int kPlain = 11900;
constexpr int kSick = 12125;  // a sickness kind
constexpr int kUnpaidTo2018 = 12085;
constexpr int kUnpaidFrom2019 = 12087;
constexpr int kLimited = 13001;  // 10 days a year

class FillAbsenceTest : public AbsenceFormTest {
 protected:
  FillAbsenceTest() {
    // The first kind of the list is not a sickness kind.
    kinds = {LeaveKind(kPlain),          LeaveKind(kPaidLeave, {}, {}, true, false),
             LeaveKind(kSick),           LeaveKind(kUnpaidTo2018),
             LeaveKind(kUnpaidFrom2019), LeaveKind(kLimited, "01.01", "10")};
    AddEmployee(kEmployee);
  }

  // Picks the entry by the kind number stored with it, not by its position, so the tests don't
  // depend on the order of the list. A new form already stands on kPlain, and Qt sends no change
  // signal when the current index is set again.
  static void Choose(QWidget& form, int kind) {
    auto* combo = FindControl<QComboBox>(&form, "CmbAbsence");
    combo->setCurrentIndex(FindItemObject(combo, kind));
  }
  // An empty `last` leaves the end date blank, which one of the OK cases needs.
  static void Dates(QWidget& form, const char* first, const char* last) {
    FillControl(&form, "EFromDate", first);
    FillControl(&form, "EToDate", last);
  }
  // Reads the control's own hidden state. isVisible() would also need the form itself to be on
  // screen, and these tests don't show it.
  static bool Shown(QWidget& form, const char* name) {
    return !FindControl<QWidget>(&form, name)->isHidden();
  }
  // Presses OK; the dialog's result and what it showed.
  bool Ok(TFFillAbsence& form) {
    // Messages of an earlier press must go first, so that Messages() afterwards tells about this
    // press alone.
    presenter.Clear();
    ClickControl(&form, "BtnOk");
    return form.result() == QDialog::Accepted;
  }
  // The record handed to the form under test, and the place where its result is read after OK.
  AbsenceItem absence{};
  std::vector<AbsenceItem> list;
};

TEST_F(FillAbsenceTest, ANewAbsenceOpensOnTheFirstKindWithEmptyDates) {
  Start();
  TFFillAbsence form(nullptr, absence, list, kEmployee);
  EXPECT_EQ(form.Working().Kind(), kPlain);
  EXPECT_EQ(ControlTextOf(&form, "EFromDate"), "");
  EXPECT_EQ(ControlTextOf(&form, "LblWorkDays"), "");
  EXPECT_EQ(ControlTextOf(&form, "LLongName").substr(0, 4), "01  ");
  // One working day: the singular captions.
  Dates(form, "05.03.2024", "05.03.2024");
  EXPECT_EQ(ControlTextOf(&form, "LblCalendarDays"), "1  календарен ден"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "LblWorkDays"), "1  работен ден"_cp.view());
  // Tuesday 5 to Monday 11 March is seven calendar days; without Saturday 9 and Sunday 10 five
  // working days remain. Both captions must change to the plural with the numbers.
  FillControl(&form, "EToDate", "11.03.2024");
  EXPECT_EQ(ControlTextOf(&form, "LblCalendarDays"), "7  календарни дни"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "LblWorkDays"), "5  работни дни"_cp.view());
}

// The start date decides which box a sick leave offers: the 2024 start shows the continuation, the
// 2023 start the employer's pay, and the 2006 start neither.
TEST_F(FillAbsenceTest, TheSickLeaveBoxesFollowTheStartDate) {
  Start();
  struct Case {
    const char* first;
    const char* last;
    bool continuation, employerPays;  // shown
    std::uint8_t flags;               // stored with both boxes as the dialog opens them
  } cases[] = {
      {"15.03.2024", "18.03.2024", true, false, 0},
      {"15.03.2023", "17.03.2023", false, true, 0},
      {"15.03.2006", "17.03.2006", false, false, 0},
  };
  for (const Case& c : cases) {
    // The previous case has stored its sick leave here; without the reset the next form would open
    // on a filled record instead of a new one.
    absence = {};
    TFFillAbsence form(nullptr, absence, list, kEmployee);
    Choose(form, kSick);
    Dates(form, c.first, c.last);
    EXPECT_EQ(Shown(form, "ChkContinuation"), c.continuation) << c.first;
    EXPECT_EQ(Shown(form, "ChkEmployerPays"), c.employerPays) << c.first;
    ASSERT_TRUE(Ok(form)) << Messages();
    EXPECT_EQ(absence.Kind(), kSick);
    // Zero is right even where the employer's box is shown: it opens checked, and the flag marks
    // the cleared box.
    EXPECT_EQ(absence.flags, c.flags) << c.first;
  }
}

TEST_F(FillAbsenceTest, ANewSickLeaveChosenAfterTheFirstKindHasTheEmployerPay) {
  Start();
  TFFillAbsence form(nullptr, absence, list, kEmployee);
  // The test means something only if the form did not open on a sickness kind, because the box
  // must get its check mark from the change of kind.
  ASSERT_EQ(form.Working().Kind(), kPlain);
  Choose(form, kSick);
  Dates(form, "15.03.2023", "17.03.2023");
  EXPECT_TRUE(FindControl<QCheckBox>(&form, "ChkEmployerPays")->isChecked());
  EXPECT_FALSE(FindControl<QCheckBox>(&form, "ChkContinuation")->isChecked());
  ASSERT_TRUE(Ok(form)) << Messages();
  EXPECT_EQ(absence.flags, 0);

  // Cleared by the user, the box stores "the employer does not pay".
  absence = {};
  TFFillAbsence cleared(nullptr, absence, list, kEmployee);
  Choose(cleared, kSick);
  Dates(cleared, "15.03.2023", "17.03.2023");
  // The flag is the inverse of the box: checked gives 0, cleared gives kAbsenceEmployerPaysNoDays.
  FindControl<QCheckBox>(&cleared, "ChkEmployerPays")->setChecked(false);
  ASSERT_TRUE(Ok(cleared));
  EXPECT_EQ(absence.flags, kAbsenceEmployerPaysNoDays);
}

// Both ends of a period count as taken: against 10 to 14 June, a period ending on the 10th or
// starting on the 14th is refused, and one starting on the 15th passes. Crossing New Year is
// refused for the accumulating kind but not for the plain one. The two unpaid kinds are exchanged
// to suit the year of the dates; a period from 2018 into 2019 fits neither and has to be split.
TEST_F(FillAbsenceTest, TheChecksOfOk) {
  Start();
  const AbsenceItem existing = Absence(kPlain, {10, 6, 2024}, {14, 6, 2024});
  struct Case {
    int kind;
    const char* first;
    const char* last;
    bool accepted;
    const char* message;  // a part of the message shown
    // Zero for a refused case, since `absence` was reset and a refused OK writes nothing into it.
    int storedKind;
  } cases[] = {
      {kPaidLeave, "29.12.2023", "03.01.2024", false,
       "За този вид отсъствие не е разрешено въвеждането\r\nна период, който обхваща различни "
       "календарни години.\r\nВъведете отделно отсъствие за всяка от годините.",
       0},
      {kPlain, "29.12.2023", "03.01.2024", true, "", kPlain},
      {kPlain, "05.06.2024", "10.06.2024", false, "За този период вече има", 0},
      {kPlain, "14.06.2024", "17.06.2024", false, "За този период вече има", 0},
      {kPlain, "15.06.2024", "17.06.2024", true, "", kPlain},
      {kUnpaidTo2018, "05.02.2019", "06.02.2019", true, "", kUnpaidFrom2019},
      {kUnpaidFrom2019, "05.02.2018", "06.02.2018", true, "", kUnpaidTo2018},
      {kUnpaidTo2018, "28.12.2018", "03.01.2019", false, "Отсъствието трябва да се раздели на две",
       0},
      {kPlain, "12.06.2024", "", false, "До дата", 0},
      {kPlain, "12.06.2025", "11.06.2025", false, "До дата", 0},
  };
  for (const Case& c : cases) {
    absence = {};
    // The list is built anew as well, so the periods accepted by earlier cases can't cause an
    // overlap.
    list = {existing};
    TFFillAbsence form(nullptr, absence, list, kEmployee);
    Choose(form, c.kind);
    Dates(form, c.first, c.last);
    EXPECT_EQ(Ok(form), c.accepted) << c.first << " " << Messages();
    // An empty expected text is found at position 0 of any string, so the accepted cases do not
    // prove here that no message came.
    EXPECT_NE(Messages().find(cp1251::FromUtf8(c.message)), std::string::npos)
        << c.first << " " << Messages();
    EXPECT_EQ(absence.Kind(), c.storedKind) << c.first;
  }
}

// Working days decide what "just before" means: from Friday 8 to Monday 11 March the weekend is no
// gap, while a start on Tuesday 12 leaves Monday free and brings the question. With an ordinary
// leave before it there is nothing to continue, so OK refuses without asking.
TEST_F(FillAbsenceTest, AContinuationNeedsASickLeaveJustBefore) {
  Start();
  // The previous sick leave ends on Friday 08.03.2024.
  const AbsenceItem sick = Absence(kSick, {4, 3, 2024}, {8, 3, 2024});
  const AbsenceItem leave = Absence(kPlain, {4, 3, 2024}, {8, 3, 2024});
  struct Case {
    AbsenceItem previous;
    const char* first;
    bool asked;
    bool accepted;  // the question answered No
  } cases[] = {
      {sick, "11.03.2024", false, true},    // the next working day
      {sick, "12.03.2024", true, false},    // one working day more
      {leave, "11.03.2024", false, false},  // nothing to continue
  };
  for (const Case& c : cases) {
    absence = {};
    list = {c.previous};
    TFFillAbsence form(nullptr, absence, list, kEmployee);
    Choose(form, kSick);
    Dates(form, c.first, "20.03.2024");
    // Set after the dates, because the start date decides whether this box is offered.
    FindControl<QCheckBox>(&form, "ChkContinuation")->setChecked(true);
    // The answer has to be ready before the press, as the question comes up while OK is being
    // handled. With No the dialog stays unaccepted.
    if (c.asked) presenter.AnswerMessage(IDNO);
    EXPECT_EQ(Ok(form), c.accepted) << c.first;
    const std::string shown = Messages();
    EXPECT_EQ(
        shown.find("Наистина ли болничният лист е продължение?"_cp.c_str()) != std::string::npos,
        c.asked)
        << shown;
    if (c.previous == leave) {
      EXPECT_NE(shown.find("Няма отсъствие, което може да бъде продължено."_cp.c_str()),
                std::string::npos);
    }
    if (c.accepted) {
      EXPECT_EQ(absence.flags, kAbsenceContinuesPrevious);
    }
  }
}

// Days of the new leave can be booked to rests of 2010 and of the years up to 2009, each with its
// own upper limit, and the booked days must also fit into the period.
TEST_F(FillAbsenceTest, TheDaysBookedToEarlierRests) {
  Start();
  // Without the control of the rests.
  CurrentStaffSettings().absenceControl = 0;
  CopyLeaveLimitChecks();
  struct Case {
    const char* edit;
    const char* value;
    bool accepted;
    const char* message;
  } cases[] = {
      {"Edit2010", "300", false, "250"},
      // Up to 1000 days pass the range check; here the period is shorter.
      {"Edit2009", "300", false, "Броят на въведените дни е по-голям от"},
      {"Edit2009", "200", true, ""},
      {"Edit2010", "5", true, ""},
  };
  for (const Case& c : cases) {
    absence = {};
    TFFillAbsence form(nullptr, absence, list, kEmployee);
    Choose(form, kPaidLeave);
    // Monday 3 January to Friday 30 December 2011 has 260 weekdays, so 300 days can't fit into it
    // and 200 can. A start in 2011 also keeps both edit boxes enabled.
    Dates(form, "03.01.2011", "30.12.2011");
    ASSERT_TRUE(Shown(form, "DaysPanel"));
    ASSERT_TRUE(FindControl<QLineEdit>(&form, c.edit)->isEnabled()) << c.edit;
    FillControl(&form, c.edit, c.value);
    EXPECT_EQ(Ok(form), c.accepted) << c.edit << c.value << Messages();
    EXPECT_NE(Messages().find(cp1251::FromUtf8(c.message)), std::string::npos) << Messages();
    if (c.accepted) {
      // The two boxes end in different places of the record: one rest is read through a method,
      // the other is a plain field.
      const int stored =
          std::string_view(c.edit) == "Edit2009" ? absence.RestUpTo2009() : absence.rest2010;
      EXPECT_EQ(stored, std::stoi(c.value));
      // The line keeps the 16-bit rest whole.
      AbsenceItem back;
      ASSERT_TRUE(ParseAbsenceLine(back, FormatAbsenceLine(kEmployee, absence)));
      EXPECT_EQ(back, absence);
    }
  }
}

// The limit is 10 days and Monday 4 to Friday 8 March has used 5, so 5 are left. From Friday 12
// April to Thursday 18 April is exactly 5 working days and passes; one more day, Friday 19, makes
// 6 and is refused.
TEST_F(FillAbsenceTest, ALimitedKindShowsItsRestAndIsCheckedWhenTheSwitchIsOn) {
  Start();
  CurrentStaffSettings().absenceControl = StaffSettings::kOtherLeaveLimit;
  CopyLeaveLimitChecks();
  list = {Absence(kLimited, {4, 3, 2024}, {8, 3, 2024})};  // 5 days used
  for (const auto& [last, accepted] :
       std::vector<std::pair<const char*, bool>>{{"18.04.2024", true}, {"19.04.2024", false}}) {
    absence = {};
    TFFillAbsence form(nullptr, absence, list, kEmployee);
    Choose(form, kLimited);
    Dates(form, "12.04.2024", last);
    EXPECT_TRUE(Shown(form, "LblLimited"));
    EXPECT_FALSE(Shown(form, "DaysPanel"));
    // The rest shown does not take off the period being entered: it is 5 for both end dates.
    EXPECT_EQ(ControlTextOf(&form, "LblLimited"), "5");
    EXPECT_EQ(Ok(form), accepted) << last << Messages();
  }
}

TEST_F(FillAbsenceTest, ALongHistoryIsCheckedWhole) {
  Start();
  // More absences than the old fixed area held; the last one still counts.
  for (int i = 0; i < 400; ++i) {
    CalendarDate d{1, 1, 1990};
    // Moves the start on by two days for each entry, which leaves a free day between neighbours.
    // The entries are one day long and run from 1 January 1990 to 9 March 1992.
    for (int n = 0; n < i * 2; ++n) NextDay(d.day, d.month, d.year);
    list.push_back(Absence(kPlain, d, d));
  }
  const AbsenceItem last = list.back();
  TFFillAbsence form(nullptr, absence, list, kEmployee);
  Choose(form, kPlain);
  // Asks for exactly the day of the last entry. No other entry touches it, so the refusal proves
  // that the search reached the end of the list.
  Dates(form, FormatDate(last.firstDay, last.firstMonth, last.First().year).c_str(),
        FormatDate(last.firstDay, last.firstMonth, last.First().year).c_str());
  EXPECT_FALSE(Ok(form));
  EXPECT_NE(Messages().find("За този период вече има"_cp.c_str()), std::string::npos);
}

TEST_F(FillAbsenceTest, AStoredAbsenceOfAKindTheListDoesNotOfferKeepsItsKind) {
  // A sickness kind the catalogue keeps out of the absence list (no field 20).
  constexpr int kNotOffered = 12130;
  // Has to be added before Start(), like the kinds of the constructor.
  kinds.push_back(TestRecord(kNotOffered)
                      .Text(kKindFieldClass, "2")
                      .Text(kKindFieldShortName, "Болничен"_cp));
  Start();
  absence = Absence(kNotOffered, {3, 6, 2024}, {4, 6, 2024});
  list = {absence};
  TFFillAbsence form(nullptr, absence, list, kEmployee);
  EXPECT_EQ(form.Working().Kind(), kNotOffered);
  auto* combo = FindControl<QComboBox>(&form, "CmbAbsence");
  ASSERT_GE(combo->currentIndex(), 0);
  // The form must have put an entry for this kind into the box; with no matching entry the box
  // would stand on another kind or on none.
  EXPECT_EQ(int(ItemObject(combo, combo->currentIndex())), kNotOffered);
  EXPECT_TRUE(ControlText(combo).ends_with("Болничен"_cp.view())) << ControlText(combo);
  // Changes the end date alone, so that OK would show it if the kind were replaced along the way.
  FillControl(&form, "EToDate", "05.06.2024");
  ASSERT_TRUE(Ok(form)) << Messages();
  EXPECT_EQ(absence.Kind(), kNotOffered);
  EXPECT_EQ(absence.Last(), (CalendarDate{5, 6, 2024}));

  // A new absence still opens on the first kind offered.
  AbsenceItem fresh{};
  // `list` still holds the absence of the kind not offered, and that must not influence where a
  // new absence opens.
  TFFillAbsence another(nullptr, fresh, list, kEmployee);
  EXPECT_EQ(another.Working().Kind(), kPlain);
}

// What is typed stays in the form until OK. The second form opens on the same stored record, and
// its new period, 3 to 7 June, covers the 3 to 4 June still in `list`, yet it is accepted.
TEST_F(FillAbsenceTest, CancelLeavesTheAbsence) {
  Start();
  absence = Absence(kPlain, {3, 6, 2024}, {4, 6, 2024});
  const AbsenceItem before = absence;
  list = {absence};
  TFFillAbsence form(nullptr, absence, list, kEmployee);
  EXPECT_EQ(ControlTextOf(&form, "EFromDate"), "03.06.2024");
  FillControl(&form, "EToDate", "07.06.2024");
  ClickControl(&form, "BtnCancel");
  EXPECT_EQ(absence, before);
  // Its own period is no overlap when changed.
  TFFillAbsence again(nullptr, absence, list, kEmployee);
  FillControl(&again, "EToDate", "07.06.2024");
  ASSERT_TRUE(Ok(again)) << Messages();
  EXPECT_EQ(absence.Last(), (CalendarDate{7, 6, 2024}));
}

}  // namespace
