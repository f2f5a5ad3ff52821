/*
 * Checks the computed leave balances by turning each line into text and comparing it with the
 * expected text. A test stores start years, opening rests and due days with Opening and Due, makes
 * its absences in memory and passes them to the functions under test. Balances runs the same steps
 * for several kinds: compute each kind, join, sort, then apply the carry-over limits. The fixture
 * sets up the kinds and tables that the tests share, so the stored rows of a test must be in place
 * before it asks for lines.
 */
#include "personnel/leave/leave_balances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personnel/leave/leave_fixture.h"
#include "platform/numtext.h"

namespace {

// The kinds of the tests.
constexpr int kAccumulating = 13000;  // accumulating, due days per employee
// Its id is higher than that of kAccumulating, which decides whose rest is cut first when both
// carry too much.
constexpr int kAccumulating2 = 13001;
constexpr int kYearly20 = 13002;       // a user kind of 20 days a year
constexpr int kIndividual = 13003;     // a user kind with due days per employee
// ComputeLeaveYears still gives lines for it when asked directly, while GetLeaveBalance finds
// none.
constexpr int kOutOfBalances = 13004;  // accumulating, but without field 20
// Neither accumulates nor is a user kind, so ComputeLeaveYears gives no line for it even when it
// has absences.
constexpr int kBuiltIn = 4;            // a built-in kind of 20 days a year

// A line as "kind/year: due-used=left last r/u/l before r/u/l 2010 r/u/l
// 2009 r/u/l", the manual flag as " manual".
std::string Describe(const LeaveBalance& l) {
  // The employee is not part of the text, so a test that cares about it has to check the field
  // itself.
  return StrPrintf("%d/%d: %d-%d=%d last %d/%d/%d before %d/%d/%d 2010 %d/%d/%d 2009 %d/%d/%d%s",
                   l.kind, l.year, l.due, l.used, l.left, l.lastYearRest, l.lastYearUsed,
                   l.lastYearLeft, l.yearBeforeLastRest, l.yearBeforeLastUsed, l.yearBeforeLastLeft,
                   l.rest2010, l.used2010, l.left2010, l.restUpTo2009, l.usedUpTo2009,
                   l.leftUpTo2009, l.manual ? " manual" : "");
}

std::vector<std::string> Describe(const std::vector<LeaveBalance>& lines) {
  std::vector<std::string> out;
  for (const LeaveBalance& l : lines) out.push_back(Describe(l));
  return out;
}

// An absence with some of its days booked to the earlier rests: lastYear, of2010 and upTo2009 are
// the days taken from each. What remains of its working days counts as used against the year's own
// due days.
AbsenceItem Booked(int kind, CalendarDate first, CalendarDate last, int lastYear, int of2010,
                   int upTo2009, int mark = 0) {
  AbsenceItem a = Absence(kind, first, last, lastYear, mark);
  a.rest2010 = std::uint8_t(of2010);
  a.SetRestUpTo2009(upTo2009);
  return a;
}

class LeaveBalancesTest : public LeaveDataTest {
 protected:
  void SetUp() override {
    // A fixed current year keeps the results from depending on when the tests run.
    SetLeaveClockYear([] { return 2026; });
    // The deleted kind 13010 is there to be refused by a lookup. kOutOfBalances is put together
    // field by field because it must accumulate and yet lack field 20.
    kinds = {LeaveKind(kAccumulating, {}, {}, true, true),
             LeaveKind(kAccumulating2, {}, {}, true, true),
             LeaveKind(kYearly20, {}, "20"),
             LeaveKind(kIndividual, {}, {}, false, true),
             TestRecord(kOutOfBalances)
                 .Text(kKindFieldClass, "2")
                 .Text(kKindFieldAccumulates, "Да"_cp)
                 .Text(kKindFieldIndividual, "Да"_cp),
             LeaveKind(kBuiltIn, {}, "20"),
             LeaveKind(13010, {}, {}, true, true).Deleted()};
    Start();
    CreateOldYearsRests();
    CreateStaffDueDays();
  }
  // Runs after each test, though only the test of the own calendar opens this table.
  void TearDown() override { CloseStaffCalendarsTable(); }

  // Stores the year from which the employee has lines, with the rests brought into that year. The
  // start year holds for the employee's other kinds too: with only kAccumulating opened in 2013,
  // kAccumulating2 also starts in 2013.
  static void Opening(std::uint32_t employee, int kind, int startYear, int lastYear = 0,
                      int yearBeforeLast = 0, int of2010 = 0, int upTo2009 = 0) {
    UpdateOldYearsRest({employee, std::uint16_t(kind), std::uint16_t(startYear),
                        std::uint8_t(lastYear), std::uint8_t(yearBeforeLast), std::uint8_t(of2010),
                        std::uint16_t(upTo2009)});
  }
  // A manualLastYear of 0 or more marks the year's rests as entered by hand, so 0 is a real entry
  // and only a negative value means none.
  static void Due(std::uint32_t employee, int kind, int year, int due, int manualLastYear = -1) {
    StaffDueDaysEntry e{employee, std::uint16_t(kind), std::uint16_t(year), std::uint8_t(due)};
    if (manualLastYear >= 0) {
      e.manual = 1;
      e.lastYearRest = std::uint8_t(manualLastYear);
    }
    UpdateStaffDueDays(e);
  }
  // The lines of the kinds, sorted, with the carry-over limits.
  static std::vector<LeaveBalance> Balances(std::uint32_t employee, std::vector<int> kindIds,
                                            int year, const std::vector<AbsenceItem>& absences,
                                            bool withTotals = false, bool own = false) {
    // The list "one" serves every kind in turn, which works because ComputeLeaveYears replaces
    // what the list held.
    std::vector<LeaveBalance> all, one;
    for (const int kind : kindIds) {
      ComputeLeaveYears(one, employee, kind, year, absences, own);
      all.insert(all.end(), one.begin(), one.end());
    }
    // The kinds were appended one after the other, each with all its years. ApplyCarryOverLimits
    // needs the kinds of a year side by side, so the sort must come before it.
    std::stable_sort(all.begin(), all.end(), [](const LeaveBalance& a, const LeaveBalance& b) {
      return CompareLeaveBalances(a, b) < 0;
    });
    ApplyCarryOverLimits(all, withTotals);
    return all;
  }
};

TEST_F(LeaveBalancesTest, EntitlementUseAndCarryOver) {
  struct Case {
    const char* name;
    // Each case has an employee of its own, because the rows of all cases are stored before the
    // first one runs.
    std::uint32_t employee;
    std::vector<int> kinds;
    // The last year wanted; the first comes from the employee's start year.
    int year;
    std::vector<AbsenceItem> absences;
    std::vector<std::string> expected;
  };
  // Start years, opening rests and due days per employee.
  Opening(1, kAccumulating, 2014);
  // The five days of 2015 are booked to no rest, so they come off that year's 20 and leave the
  // carried 10 whole. In 2016 those 10 have become the year-before-last rest, beside the uncut 15
  // of 2015.
  for (const int y : {2014, 2015, 2016}) Due(1, kAccumulating, y, 20);
  Opening(2, kAccumulating, 2013);
  // 8 + 6 = 14 days are left, 4 more than may pass. The 4 come off kAccumulating2, which keeps 6 -
  // 4 = 2, and kAccumulating keeps its 8.
  Due(2, kAccumulating, 2013, 8);
  Due(2, kAccumulating2, 2013, 6);
  // 300 does not fit in a byte and so tests the wider fields of the 2009 rest, which goes 300 - 2
  // = 298. The 2010 rest goes 5 - 3 = 2, then 2 - 1 = 1, and is gone in 2013.
  Opening(3, kAccumulating, 2005, 0, 0, 5, 300);  // a start before 2011 is 2011
  // No due days are stored for these three, as the kind itself brings 20 a year. Employee 4's
  // absence has 2 working days in December and 6 in January, and all 8 are used in 2013. For
  // employee 6 two whole years of working days go far beyond a byte.
  for (const std::uint32_t e : {4u, 5u, 6u}) Opening(e, kYearly20, 2013);
  Opening(7, kAccumulating, 2013);
  Due(7, kAccumulating, 2013, 8);
  Due(7, kAccumulating2, 2013, 6);
  // The same 14 days as for employee 2, but the 6 are now entered by hand and may not be cut. The
  // excess of 4 falls on kAccumulating instead: 8 - 4 = 4.
  Due(7, kAccumulating2, 2014, 0, 6);
  // The absence of one day books 3 days to the last-year rest: 4 - 3 = 1 is left, and the used
  // days stop at 0 instead of going to -2. That 1 becomes the year-before-last rest of 2014, while
  // the opening 3 go no further.
  Opening(8, kAccumulating, 2013, 4, 3);
  Due(8, kAccumulating, 2013, 20);
  Due(8, kAccumulating, 2014, 20);

  const std::vector<Case> cases = {
      {"15 left in 2014 carry 10; 15 left in 2015 carry 15",
       1,
       {kAccumulating},
       2016,
       {Absence(kAccumulating, {3, 3, 2014}, {7, 3, 2014}),
        Absence(kAccumulating, {2, 3, 2015}, {6, 3, 2015})},
       {"13000/2014: 20-5=15 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13000/2015: 20-5=15 last 10/0/10 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13000/2016: 20-0=20 last 15/0/15 before 10/0/10 2010 0/0/0 2009 0/0/0"}},
      {"8 and 6 left in 2013: the excess comes off the higher kind",
       2,
       {kAccumulating, kAccumulating2},
       2014,
       {},
       {"13000/2013: 8-0=8 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13001/2013: 6-0=6 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13000/2014: 0-0=0 last 8/0/8 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13001/2014: 0-0=0 last 2/0/2 before 0/0/0 2010 0/0/0 2009 0/0/0"}},
      {"the 2010 rest reaches 2012, the rest of 2009 never expires",
       3,
       {kAccumulating},
       2013,
       {Booked(kAccumulating, {10, 1, 2011}, {14, 1, 2011}, 0, 3, 0),
        Booked(kAccumulating, {17, 1, 2011}, {18, 1, 2011}, 0, 0, 2),
        Booked(kAccumulating, {9, 1, 2012}, {9, 1, 2012}, 0, 1, 0)},
       {"13000/2011: 0-2=0 last 0/0/0 before 0/0/0 2010 5/3/2 2009 300/2/298",
        "13000/2012: 0-0=0 last 0/0/0 before 0/0/0 2010 2/1/1 2009 298/0/298",
        "13000/2013: 0-0=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 298/0/298"}},
      {"an absence over the new year counts in the year of its start",
       4,
       {kYearly20},
       2014,
       {Absence(kYearly20, {28, 12, 2013}, {8, 1, 2014})},
       {"13002/2013: 20-8=12 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13002/2014: 20-0=20 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0"}},
      {"a request and an order still to print change nothing",
       5,
       {kYearly20},
       2013,
       {Absence(kYearly20, {28, 12, 2013}, {8, 1, 2014}, 0, 1),
        Absence(kYearly20, {4, 3, 2013}, {8, 3, 2013}, 0, 2)},
       {"13002/2013: 20-0=20 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0"}},
      {"used days beyond 255 hold at 255; individual days stay 0",
       6,
       {kYearly20, kIndividual, kBuiltIn, kOutOfBalances},
       2013,
       {Absence(kYearly20, {1, 1, 2013}, {31, 12, 2014}),
        Absence(kIndividual, {1, 3, 2013}, {31, 3, 2013}),
        Absence(kBuiltIn, {1, 3, 2013}, {31, 3, 2013})},
       {"13002/2013: 20-255=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13003/2013: 0-21=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13004/2013: 0-0=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0"}},
      {"a manual rest keeps its days and the cut falls on the others",
       7,
       {kAccumulating, kAccumulating2},
       2014,
       {},
       {"13000/2013: 8-0=8 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13001/2013: 6-0=6 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13000/2014: 0-0=0 last 4/0/4 before 0/0/0 2010 0/0/0 2009 0/0/0",
        "13001/2014: 0-0=0 last 6/0/6 before 0/0/0 2010 0/0/0 2009 0/0/0 manual"}},
      {"opening rests in the start year; booked days beyond the absence add nothing",
       8,
       {kAccumulating},
       2014,
       {Booked(kAccumulating, {4, 3, 2013}, {4, 3, 2013}, 3, 0, 0),
        Absence(kAccumulating, {3, 3, 2014}, {4, 3, 2014})},
       {"13000/2013: 20-0=20 last 4/3/1 before 3/0/3 2010 0/0/0 2009 0/0/0",
        "13000/2014: 20-2=18 last 10/0/10 before 1/0/1 2010 0/0/0 2009 0/0/0"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(Balances(c.employee, c.kinds, c.year, c.absences)), c.expected) << c.name;
}

TEST_F(LeaveBalancesTest, TotalsLinesSumEachYear) {
  Opening(2, kAccumulating, 2013);
  Due(2, kAccumulating, 2013, 8);
  Due(2, kAccumulating2, 2013, 6);
  // The totals are made from the capped rests: 8 + 2 = 10 in 2014, not 14. The left values of the
  // rests stay 0 on a totals line; only the left of the year's own days is summed.
  EXPECT_EQ(
      Describe(Balances(2, {kAccumulating, kAccumulating2}, 2014, {}, true)),
      (std::vector<std::string>{"13000/2013: 8-0=8 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                                "13001/2013: 6-0=6 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                                "0/2013: 14-0=14 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                                "13000/2014: 0-0=0 last 8/0/8 before 0/0/0 2010 0/0/0 2009 0/0/0",
                                "13001/2014: 0-0=0 last 2/0/2 before 0/0/0 2010 0/0/0 2009 0/0/0",
                                "0/2014: 0-0=0 last 10/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0"}));

  // One kind: its line with kind 0 and no left rests.
  Opening(3, kAccumulating, 2011, 0, 0, 5, 300);
  // The absence has 5 working days, 3 booked to 2010 and 2 to 2009, so none are left to count as
  // used.
  const std::vector<LeaveBalance> one =
      Balances(3, {kAccumulating}, 2011,
               {Booked(kAccumulating, {10, 1, 2011}, {14, 1, 2011}, 0, 3, 2)}, true);
  EXPECT_EQ(Describe(one),
            (std::vector<std::string>{
                "13000/2011: 0-0=0 last 0/0/0 before 0/0/0 2010 5/3/2 2009 300/2/298",
                "0/2011: 0-0=0 last 0/0/0 before 0/0/0 2010 5/3/0 2009 300/2/0"}));

  // Sums beyond a field hold at its largest value.
  Opening(6, kYearly20, 2013);
  Opening(6, kIndividual, 2013);
  // Each kind has 239 used days, which still fit in a byte. Only their sum of 478 goes over, so
  // the limit met here is that of the totals line.
  const std::vector<LeaveBalance> big =
      Balances(6, {kYearly20, kIndividual}, 2013,
               {Absence(kYearly20, {1, 1, 2013}, {30, 11, 2013}),
                Absence(kIndividual, {1, 1, 2013}, {30, 11, 2013})},
               true);
  // The third line is the totals line; without this stop a shorter list would be read past its
  // end.
  ASSERT_EQ(big.size(), 3u);
  EXPECT_EQ(big[0].used, 239);
  EXPECT_EQ(Describe(big[2]), "0/2013: 20-255=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0");
}

TEST_F(LeaveBalancesTest, TheListHoldsTheKindsOfTheBalancesAndOneLineIsLookedUp) {
  Opening(1, kAccumulating, 2014);
  for (const int y : {2014, 2015}) Due(1, kAccumulating, y, 20);
  const std::vector<AbsenceItem> absences = {Absence(kAccumulating, {3, 3, 2014}, {7, 3, 2014}),
                                             Absence(kYearly20, {3, 3, 2015}, {4, 3, 2015})};
  // Starts with a stray line to show that BuildLeaveList replaces the contents of the list.
  std::vector<LeaveBalance> lines{LeaveBalance{}};
  // The list comes without the carry-over limits: kAccumulating shows all 15 days of 2014 in 2015,
  // where the lookup below gives 10.
  BuildLeaveList(lines, 1, 2015, absences, false);
  EXPECT_EQ(Describe(lines),
            (std::vector<std::string>{
                "13000/2014: 20-5=15 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                "13001/2014: 0-0=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                "13002/2014: 20-0=20 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                "13003/2014: 0-0=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                "13000/2015: 20-0=20 last 15/0/15 before 0/0/0 2010 0/0/0 2009 0/0/0",
                "13001/2015: 0-0=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                "13002/2015: 20-2=18 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0",
                "13003/2015: 0-0=0 last 0/0/0 before 0/0/0 2010 0/0/0 2009 0/0/0"}));

  // 35 left in 2014 in all: 10 pass, taken off the one kind that carries.
  LeaveBalance line;
  ASSERT_TRUE(GetLeaveBalance(1, kAccumulating, 2015, line, absences));
  EXPECT_EQ(Describe(line), "13000/2015: 20-0=20 last 10/0/10 before 0/0/0 2010 0/0/0 2009 0/0/0");
  EXPECT_EQ(line.employee, 1u);
  // The line still holds the result of the successful lookup, so the next check shows that a
  // failed one clears it.
  EXPECT_FALSE(GetLeaveBalance(1, kOutOfBalances, 2015, line, absences));
  EXPECT_EQ(line, LeaveBalance{});
  EXPECT_FALSE(GetLeaveBalance(1, kAccumulating, 2013, line, absences));  // before the start
  EXPECT_FALSE(GetLeaveBalance(1, 13010, 2015, line, absences));          // a deleted kind
}

TEST_F(LeaveBalancesTest, UsedDaysByTheEmployeesOwnCalendar) {
  // One character per day of March 2014, with 1 for a working day. The 3rd and 4th are 0, so of
  // the absence from the 3rd to the 7th only three days count.
  WriteFileText(dir / "StaffCalendars.stdf",
                "9;3;2014;" + std::string("1100") + std::string(27, '1') + "\r\n");
  OpenStaffCalendarsTable();
  Opening(9, kYearly20, 2014);
  const std::vector<AbsenceItem> absences = {Absence(kYearly20, {3, 3, 2014}, {7, 3, 2014})};
  std::vector<LeaveBalance> lines;
  ComputeLeaveYears(lines, 9, kYearly20, 2014, absences, true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].used, 3);
  // The same absence by the company calendar counts all five days, Monday to Friday.
  ComputeLeaveYears(lines, 9, kYearly20, 2014, absences, false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].used, 5);
}

}  // namespace
