/*
 * Follows the leave-day entries through each step: an absence is split over its leave years, the
 * carry is chained through the years, both together recompute a list, and the result goes into a
 * record and the file. The four kinds cover the mixes of accumulating and individual due days.
 * Entries are written as kind, year, due, used, used from the carry and carried in, with trailing
 * zeros left out.
 */
#include "personnel/leave/leave_days.h"

#include <gtest/gtest.h>

#include "personnel/leave/leave_fixture.h"
#include "testsupport/recording_event_sink.h"

namespace {

constexpr int kAccumulating = 12000;  // individual due days, accumulating
constexpr int kPlain = 13001;         // 20 days a year, does not accumulate
constexpr int kJuly = 13002;          // individual, the leave year from 1 July
constexpr int kCarried = 13003;       // accumulating, 20 days a year

// Works on its own copy of the entries, so the caller's list stays as it was.
std::vector<LeaveDaysEntry> Apply(std::vector<LeaveDaysEntry> entries,
                                  std::vector<AbsenceItem> absences) {
  ApplyAbsencesToLeaveDays(entries, absences);
  return entries;
}

class LeaveDaysTest : public LeaveDataTest {
 protected:
  // Only fills the kinds and leaves Start() to the tests, since one of them has absDays to fill
  // before it.
  void SetUp() override {
    kinds = {LeaveKind(kAccumulating, {}, {}, true, true), LeaveKind(kPlain, {}, "20"),
             LeaveKind(kJuly, "01.07", {}, false, true), LeaveKind(kCarried, {}, "20", true)};
  }
};

// The expected numbers count Mondays to Fridays, 25 December and 1 January included. From Friday
// 20.12.2013 that gives 20, 23 to 27, 30 and 31 December, 8 days, and 1 to 3 and 6 to 10 January,
// 8 more. For kJuly, 23 to 27 and 30 June are 6 days of the year 2025, and 1 to 4 July are 4 of
// the year 2026.
TEST_F(LeaveDaysTest, AnAbsenceIsSplitAtTheEndsOfItsLeaveYears) {
  Start();
  struct Case {
    const char* name;
    AbsenceItem absence;
    std::vector<LeaveDaysEntry> entries, expected;
  } cases[] = {
      {"20.12.2013-10.01.2014 into 2013 and 2014",
       Absence(kPlain, {20, 12, 2013}, {10, 1, 2014}),
       {{kPlain, 2013, 20}, {kPlain, 2014, 20}},
       {{kPlain, 2013, 20, 8}, {kPlain, 2014, 20, 8}}},
      {"a leave year from 1 July is named by its end",
       Absence(kJuly, {23, 6, 2025}, {4, 7, 2025}),
       {{kJuly, 2025, 20}, {kJuly, 2026, 20}},
       {{kJuly, 2025, 20, 6}, {kJuly, 2026, 20, 4}}},
      {"3 of 5 days from the carry",
       Absence(kAccumulating, {3, 3, 2025}, {7, 3, 2025}, 3),
       {{kAccumulating, 2025, 20}},
       {{kAccumulating, 2025, 20, 2, 3}}},
      {"7 booked to the carry, 5 days",
       Absence(kAccumulating, {3, 3, 2025}, {7, 3, 2025}, 7),
       {{kAccumulating, 2025, 20}},
       {{kAccumulating, 2025, 20, 0, 5}}},
      {"the rest of the carry goes into the next year's piece",
       Absence(kAccumulating, {25, 12, 2025}, {7, 1, 2026}, 7),
       {{kAccumulating, 2025, 20}, {kAccumulating, 2026, 20}},
       {{kAccumulating, 2025, 20, 0, 5}, {kAccumulating, 2026, 20, 3, 2}}},
      {"a year without an entry changes nothing",
       Absence(kPlain, {20, 12, 2013}, {10, 1, 2014}),
       {{kPlain, 2014, 20}, {kAccumulating, 2013, 20}},
       {{kPlain, 2014, 20, 8}, {kAccumulating, 2013, 20}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The days booked to the carry are used up in year order: of 7, the 5 working days from
    // 25.12.2025 take 5 and the 5 of January take the last 2, which leaves 3 as used.
    SplitAbsenceOverLeaveYears(c.absence, c.entries);
    EXPECT_EQ(c.entries, c.expected);
  }
}

// With 4 from the opening entry, 2024 passes on 4 + 20 - 22 = 2. Without an opening entry the
// first year starts from 0, so the old 9 goes and 10 - 3 = 7 passes on; 15 used from the carry
// exceed that, and 2025 shows 0. For kPlain the days used from the carry are cleared too.
TEST_F(LeaveDaysTest, TheCarryIsChainedThroughTheYears) {
  Start();
  struct Case {
    const char* name;
    std::vector<LeaveDaysEntry> entries, expected;
  } cases[] = {
      {"opening carry 4, due 20, used 22: 2 pass on",
       {{kAccumulating, 1, 0, 0, 0, 4}, {kAccumulating, 2024, 20, 22}, {kAccumulating, 2025, 20}},
       {{kAccumulating, 1, 0, 0, 0, 4},
        {kAccumulating, 2024, 20, 22, 0, 4},
        {kAccumulating, 2025, 20, 0, 0, 2}}},
      {"used from the carry first, never below 0",
       {{kAccumulating, 2024, 10, 3, 0, 9}, {kAccumulating, 2025, 20, 0, 15}},
       {{kAccumulating, 2024, 10, 3, 0, 0}, {kAccumulating, 2025, 20, 0, 15, 0}}},
      {"a kind that does not accumulate carries nothing",
       {{kPlain, 2024, 20, 5, 3, 7}, {kPlain, 1, 0, 0, 0, 4}},
       {{kPlain, 2024, 20, 5, 0, 0}, {kPlain, 1, 0, 0, 0, 4}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainAllLeaveCarries(c.entries);
    EXPECT_EQ(c.entries, c.expected);
  }
}

// The old 9, 9, 9 must be cleared before anything is added. The first absence has 5 working days,
// 2 of them from the carry: used 3, from the carry 2, and 4 - 2 = 2 left. The last one books 1 of
// its 2 days to the carry, which the chain sets to 0 because kPlain does not accumulate.
TEST_F(LeaveDaysTest, TheRecomputationCountsOnlyAbsencesWithoutADocumentMark) {
  Start();
  const std::vector<LeaveDaysEntry> entries = {{kAccumulating, 1, 0, 0, 0, 4},
                                               {kAccumulating, 2025, 20, 9, 9, 9},
                                               {kPlain, 2025, 20, 1, 1, 1}};
  const auto result = Apply(entries, {Absence(kAccumulating, {3, 3, 2025}, {7, 3, 2025}, 2),
                                      Absence(kAccumulating, {10, 3, 2025}, {14, 3, 2025}, 0, 1),
                                      Absence(kPlain, {10, 3, 2025}, {11, 3, 2025}, 2, 2),
                                      Absence(kPlain, {17, 3, 2025}, {18, 3, 2025}, 1)});
  const std::vector<LeaveDaysEntry> expected = {{kAccumulating, 1, 0, 0, 0, 4},
                                                {kAccumulating, 2025, 20, 3, 2, 2},
                                                {kPlain, 2025, 20, 1, 0, 0}};
  EXPECT_EQ(result, expected);
}

TEST_F(LeaveDaysTest, TheRecordKeepsOnlyWhatIsStored) {
  Start();
  RecordBuffer record{};
  SetRecordId(5, record);
  // 130 stale fields: more than the old limit of 96 and than one list.
  for (int n = 0; n < 130; ++n)
    SetField(record, kAbsDaysFieldFirstEntry + n,
             EntryBytes({kPlain, std::uint16_t(2000 + n)}).data(), kLeaveDaysEntrySize,
             record.size());
  std::array<LeaveDaysEntry, kMaxLeaveDaysEntries> read{};
  // Two of the 130 fields are past the end of a full list, so a write has to clear beyond what a
  // read can return.
  EXPECT_EQ(ReadLeaveDaysEntries(read, record), kMaxLeaveDaysEntries);

  // In order of kind and year, so the kept ones compare directly with the sorted list read back.
  const std::vector<LeaveDaysEntry> entries = {
      {0, 2025, 1},                    // damaged: dropped alone
      {kAccumulating, 1, 0, 0, 0, 4},  // opening with a carry
      {kAccumulating, 2025, 20, 3},    // individual
      {kPlain, 1, 0, 0, 0, 4},         // not accumulating
      {kPlain, 2025, 20, 3},           // neither individual nor accumulating
      {kJuly, 1, 0, 0, 0, 0},          // individual: kept even without a carry
  };
  const std::size_t length = WriteLeaveDaysEntries(entries, record, record.size());
  EXPECT_EQ(length, MeasureRecord(record));
  const std::vector<LeaveDaysEntry> kept = {entries[1], entries[2], entries[5]};
  EXPECT_EQ(ReadLeaveDaysEntries(read, record), 3);
  EXPECT_EQ(std::vector<LeaveDaysEntry>(read.begin(), read.begin() + 3), kept);
  std::array<std::uint8_t, 16> field{};
  for (int n = 3; n < 140; ++n)
    EXPECT_EQ(GetField(record, kAbsDaysFieldFirstEntry + n, field), 0u) << n;

  // Of an accumulating kind without individual due days only the opening
  // entry stays, and only while it carries something.
  const std::vector<LeaveDaysEntry> carried = {
      {kCarried, 1, 0, 0, 0, 2}, {kCarried, 2025, 20, 3}, {kCarried, 2026, 20}};
  WriteLeaveDaysEntries(carried, record, record.size());
  EXPECT_EQ(ReadLeaveDaysEntries(read, record), 1);
  EXPECT_EQ(read[0], carried[0]);
  const std::vector<LeaveDaysEntry> empty = {{kCarried, 1, 0, 0, 0, 0}};
  WriteLeaveDaysEntries(empty, record, record.size());
  EXPECT_EQ(ReadLeaveDaysEntries(read, record), 0);
}

// Employee 1 has his opening entry last, so the result also shows the sorting. Employee 3's record
// begins at field 102, and reading from 101 stops at once.
TEST_F(LeaveDaysTest, AnEmployeeIsRewrittenOnlyWhenHisDaysChange) {
  absDays = {AbsDaysRecord(1, {{kAccumulating, 2025, 20}, {kAccumulating, 1, 0, 0, 0, 4}}),
             TestRecord(2).Text(FieldTag(50), "x"),
             TestRecord(3).Raw(kAbsDaysFieldFirstEntry + 1, EntryBytes({kAccumulating, 2025, 20}))};
  Start();
  SetAbsences(1, {Absence(kAccumulating, {3, 3, 2025}, {7, 3, 2025})});
  SetAbsences(2, {Absence(kAccumulating, {3, 3, 2025}, {7, 3, 2025})});
  const auto before = ReadFileBytes(dir / "AbsDays.dat");
  RecordingEventSink events;

  EXPECT_FALSE(RecalcEmployeeLeaveDays(2));  // a record without entries
  EXPECT_FALSE(RecalcEmployeeLeaveDays(3));  // no field 101
  EXPECT_FALSE(RecalcEmployeeLeaveDays(4));  // no record
  EXPECT_EQ(ReadFileBytes(dir / "AbsDays.dat"), before);
  EXPECT_EQ(events.Posts(), 0);

  EXPECT_TRUE(RecalcEmployeeLeaveDays(1));
  const std::vector<LeaveDaysEntry> expected = {{kAccumulating, 1, 0, 0, 0, 4},
                                                {kAccumulating, 2025, 20, 5, 0, 4}};
  EXPECT_EQ(StoredEntries(1), expected);
  const auto events1 = events.Take();
  ASSERT_EQ(events1.size(), 1u);
  EXPECT_EQ(events1[0].code, 3002);

  const auto after = ReadFileBytes(dir / "AbsDays.dat");
  // The second run arrives at the same 5 days and the same bytes, so no event is added; Posts()
  // still counts the one taken above.
  EXPECT_FALSE(RecalcEmployeeLeaveDays(1));
  EXPECT_EQ(ReadFileBytes(dir / "AbsDays.dat"), after);
  EXPECT_EQ(events.Posts(), 1);
}

// Absences are cut to the period before they are counted. In March the first has 10 days and the
// marked one, cut at Monday 31 March, has 5 + 1 = 6. From 10 to 25 March there remain 10 to 14
// March, 5 days, and 24 and 25 March, 2.
TEST_F(LeaveDaysTest, TheWorkDaysOfAKindInAPeriod) {
  Start();
  const std::vector<AbsenceItem> absences = {
      Absence(kPlain, {3, 3, 2025}, {14, 3, 2025}),
      Absence(kPlain, {24, 3, 2025}, {4, 4, 2025}, 0, 1),  // marked: counts too
      Absence(kAccumulating, {17, 3, 2025}, {21, 3, 2025})};
  struct Case {
    int kind;
    CalendarDate start, end;
    int days;
  } cases[] = {
      {kPlain, {1, 3, 2025}, {31, 3, 2025}, 10 + 6},
      {kPlain, {10, 3, 2025}, {25, 3, 2025}, 5 + 2},
      {kAccumulating, {1, 1, 2025}, {31, 12, 2025}, 5},
      {kPlain, {1, 5, 2025}, {31, 5, 2025}, 0},
      {kPlain, {31, 3, 2025}, {1, 3, 2025}, 0},
      {0, {1, 3, 2025}, {31, 3, 2025}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.start.day << "." << c.start.month);
    EXPECT_EQ(CountKindWorkDaysInPeriod(c.kind, c.start, c.end, absences), c.days);
  }
  EXPECT_EQ(CountKindWorkDaysInPeriod(kPlain, {1, 3, 2025}, {31, 3, 2025}, {}), 0);
}

// The list is unsorted: the finds compare years, not positions. Year 1 lies above the given 0 and
// is still passed over.
TEST(LeaveDaysChain, TheYearChainSkipsTheOpeningEntry) {
  const std::vector<LeaveDaysEntry> entries = {
      {12000, 2025}, {12000, 1}, {13000, 2020}, {12000, 2023}, {12000, 2024}};
  EXPECT_EQ(FindFirstLeaveYearEntry(12000, entries), 3);
  EXPECT_EQ(FindNextLeaveYearEntry(12000, 2023, entries), 4);
  EXPECT_EQ(FindNextLeaveYearEntry(12000, 2025, entries), -1);
  EXPECT_EQ(FindNextLeaveYearEntry(12000, 0, entries), 3);
  EXPECT_EQ(FindFirstLeaveYearEntry(12001, entries), -1);
}

}  // namespace
