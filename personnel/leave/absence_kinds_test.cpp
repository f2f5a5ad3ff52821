/*
 * Checks the readers of the leave rules and the creation of a new kind against small tables of
 * kinds. Each test puts its records into the fixture's list, calls Start, and then asks the
 * functions by id, comparing the answers with the expected values in its rows.
 */
#include "personnel/leave/absence_kinds.h"

#include <gtest/gtest.h>

#include "personnel/leave/leave_fixture.h"

namespace {

class AbsenceKindsTest : public LeaveDataTest {};

TEST_F(AbsenceKindsTest, TheYesFieldsAreSetOnlyByTwoCharacters) {
  struct Case {
    std::string_view text;
    bool set;
  } cases[] = {{"Да"_cp, true},   {"да"_cp, true},  {"ДА"_cp, true}, {"Д"_cp, false},
               {"Да "_cp, false}, {"Не"_cp, false}, {"Yes", false}};
  // The id is raised before use, so the first row is kind 13001. The second loop starts again from
  // 13000 and walks the rows in the same order, which pairs each id with its own row.
  std::uint32_t id = 13000;
  for (const Case& c : cases) {
    TestRecord r(++id);
    r.Text(kKindFieldAccumulates, c.text).Text(kKindFieldIndividual, c.text);
    kinds.push_back(r);
  }
  Start();
  id = 13000;
  for (const Case& c : cases) {
    SCOPED_TRACE(cp1251::ToUtf8(c.text));
    ++id;
    EXPECT_EQ(IsAccumulatingKind(int(id)), c.set);
    EXPECT_EQ(IsIndividualDueDaysKind(int(id)), c.set);
  }
  EXPECT_FALSE(IsAccumulatingKind(13999));  // no such kind
  EXPECT_FALSE(IsIndividualDueDaysKind(0));
}

TEST_F(AbsenceKindsTest, TheLeaveYearStartAndTheYearlyDays) {
  // A row tests the start and the yearly days independently: "29.02" and 365 are both accepted,
  // while "31.02" falls back to 1 January and 366 to 0. "1.7" shows that leading zeros are not
  // needed, even beside a rejected "-1".
  struct Case {
    std::uint32_t id;
    std::string_view start, days;
    int day, month, yearly;
  } cases[] = {
      {13001, "01.07", "20", 1, 7, 20},     {13002, "29.02", "365", 29, 2, 365},
      {13003, "31.02", "366", 1, 1, 0},     {13004, "1.7", "-1", 1, 7, 0},
      {13005, "юли", "20 дни"_cp, 1, 1, 0}, {13006, "", "", 1, 1, 0},
      {13007, "15", "0", 1, 1, 0},
  };
  for (const Case& c : cases) kinds.push_back(LeaveKind(c.id, c.start, c.days));
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    int day = 0, month = 0;
    GetLeaveYearStart(int(c.id), day, month);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(GetKindYearlyDays(int(c.id)), c.yearly);
  }
  int day = 0, month = 0;
  GetLeaveYearStart(0, day, month);
  // Folds both values into one number: 1 January is 1 * 100 + 1 = 101.
  EXPECT_EQ(day * 100 + month, 101);
  GetLeaveYearStart(12345, day, month);
  EXPECT_EQ(day * 100 + month, 101);
}

TEST_F(AbsenceKindsTest, TheLeaveYearOfADateAndItsEnd) {
  kinds = {LeaveKind(13001, "01.07"), LeaveKind(13002), LeaveKind(13003, "29.02")};
  Start();
  // The two functions name a leave year differently: for a start of 01.07, 15.8.2020 lies in leave
  // year 2020, but its end falls in 2021. The rows for 30.6.2020 and 1.7.2020 stand on either side
  // of the start and pin down that the start day itself opens the new year.
  struct Case {
    int kind;
    CalendarDate date;
    int leaveYear;
    CalendarDate end;
  } cases[] = {
      {13001, {15, 8, 2020}, 2020, {30, 6, 2021}},
      {13001, {15, 3, 2020}, 2019, {30, 6, 2020}},
      {13001, {1, 7, 2020}, 2020, {30, 6, 2021}},
      {13001, {30, 6, 2020}, 2019, {30, 6, 2020}},
      {13002, {15, 3, 2020}, 2020, {31, 12, 2020}},
      {0, {15, 3, 2020}, 2020, {31, 12, 2020}},
      // 29 February: a valid start in 2020 only, so the year ends in December.
      {13003, {15, 3, 2020}, 2020, {31, 12, 2020}},
      {13003, {15, 1, 2020}, 2019, {31, 12, 2020}},
      {13003, {15, 1, 2021}, 2021, {31, 12, 2021}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.date.day << "." << c.date.month);
    EXPECT_EQ(GetLeaveYearOfDate(c.kind, c.date.day, c.date.month, c.date.year), c.leaveYear);
    CalendarDate end;
    EXPECT_EQ(GetLeaveYearEnd(c.kind, c.date.day, c.date.month, c.date.year, end.day, end.month,
                              end.year),
              c.end.year);
    EXPECT_EQ(end, c.end);
  }
}

TEST_F(AbsenceKindsTest, ANewKindTakesTheNextUserId) {
  struct Case {
    const char* name;
    std::vector<TestRecord> kinds;
    std::uint32_t next;
  };
  // Kinds 12000 and 14000 lie outside the user range and must not affect the result. Gaps are not
  // filled: 13000 and 13005 give 13006, not 13001, whatever their order in the list.
  std::vector<Case> cases = {
      {"none", {LeaveKind(12000), LeaveKind(14000)}, 13000},
      {"13000 and 13005", {LeaveKind(13005), LeaveKind(13000), LeaveKind(14000)}, 13006},
      {"a deleted one is taken", {LeaveKind(13000), LeaveKind(13007).Deleted()}, 13008},
      {"all taken", {LeaveKind(13000), LeaveKind(13999).Deleted(), LeaveKind(14000)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRegistryScope scope;
    kinds = c.kinds;
    Start();
    EXPECT_EQ(NextUserAbsenceKindId(), c.next);
    RecordBuffer record{};
    // A byte other than zero makes the comparison below also catch a failed call that cleared the
    // record.
    record[1] = 9;
    const RecordBuffer fresh = record;
    // An assertion that ends the test, since the checks after it depend on whether the record was
    // filled.
    ASSERT_EQ(CreateNewAbsenceKind(record), c.next != 0);
    if (c.next == 0) {
      EXPECT_EQ(record, fresh);
      continue;
    }
    EXPECT_EQ(GetRecordId(record), c.next);
    EXPECT_EQ(GetFieldText(record, kKindFieldFullName), "Ново отсъствие"_cp.view());
    EXPECT_EQ(GetFieldText(record, kKindFieldShortName), "Ново отсъствие"_cp.view());
    EXPECT_EQ(GetFieldText(record, kKindFieldClass), "2");
    EXPECT_EQ(GetFieldText(record, kKindFieldInLeaveBalances), "Да"_cp.view());
    CloseAbsencesTable();
  }
}

}  // namespace
