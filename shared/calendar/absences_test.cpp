/*
 * Checks how absence periods are written as text lines, read back, ordered, loaded for an owner,
 * changed in the file, taken over from old records and counted into days of a month. The line,
 * order and old-record tests work on values in memory; the fixture tests write data files into a
 * folder of their own, open the program-wide tables on them and compare the items returned or the
 * file's text. A file has to be written before its table is opened, because opening scans it.
 */
#include "shared/calendar/absences.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/other_change_at_write.h"
#include "testsupport/record_file_builder.h"

namespace {

AbsenceItem Item(int kind, CalendarDate first, CalendarDate last) {
  AbsenceItem item;
  item.SetKind(kind);
  item.SetFirst(first);
  item.SetLast(last);
  return item;
}

// One field of an old absence record: kind, packed first and last day, the
// byte of flag and left-out bits, four rest counts and a spare byte.
std::vector<std::uint8_t> OldField(int kind, CalendarDate first, CalendarDate last,
                                   std::uint8_t bits, std::array<std::uint8_t, 4> rests) {
  // Day in bits 0 to 4, month in bits 5 to 8, years since 2000 above them: 10.03.2025 becomes 25 *
  // 512 + 3 * 32 + 10 = 12906. The seven bits left for the year hold 2000 to 2127.
  const auto pack = [](CalendarDate d) {
    return std::uint16_t(((d.year - 2000) << 9) | (d.month << 5) | d.day);
  };
  std::vector<std::uint8_t> bytes(12);
  WriteU16(&bytes[0], std::uint16_t(kind));
  WriteU16(&bytes[2], pack(first));
  WriteU16(&bytes[4], pack(last));
  bytes[6] = bits;
  // The rests fill bytes 7 to 10; byte 11, the spare one, keeps the zero the vector was made with.
  std::copy(rests.begin(), rests.end(), bytes.begin() + 7);
  return bytes;
}

std::vector<AbsenceItem> ArrayItems(const StructuredArray& array) {
  std::vector<AbsenceItem> items(std::size_t(array.Count()));
  for (std::int32_t i = 0; i < array.Count(); ++i)
    std::memcpy(&items[std::size_t(i)], array.Item(i), sizeof(AbsenceItem));
  return items;
}

std::string Text(TextDataTable& table, std::uint32_t key) {
  MemoryBlock block;
  table.ReadKey(key, block);
  return std::string(reinterpret_cast<const char*>(block.Data()), std::size_t(block.Size()));
}

class AbsencesTest : public ::testing::Test {
 protected:
  // The table object is program-wide and would outlive the test; it is freed here, while the
  // members, and with them the folder of its file, still exist.
  void TearDown() override { CloseAbsencesTable(); }

  void OpenAbsences(std::initializer_list<std::string_view> lines, std::size_t lineLength = 48) {
    WriteFileText(dir / "Absences.stdf", StdfLines(lines, lineLength));
    OpenAbsencesTable();
  }

  // Declared before the registry scope, so it is made first and destroyed last: the folder
  // outlasts the scope of the tables registered on files in it.
  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

}  // namespace

TEST(AbsenceLine, ItemsAreWrittenAsLines) {
  // Fills every column after the dates, which are in turn the rests of last year, the year before,
  // 2010 and up to 2009, the left-out bits and the flags.
  AbsenceItem rests = Item(12000, {1, 7, 2024}, {19, 7, 2024});
  rests.restLastYear = 1;
  rests.restYearBefore = 2;
  rests.rest2010 = 3;
  rests.SetRestUpTo2009(400);
  rests.leftOut = 1;
  rests.flags = 1;
  AbsenceItem lastYear = Item(12125, {3, 3, 2025}, {7, 3, 2025});
  lastYear.restLastYear = 2;
  AbsenceItem continued = Item(12125, {3, 3, 2025}, {7, 3, 2025});
  continued.flags = kAbsenceContinuesPrevious;
  // Zero fields are written blank and blank columns at the end are dropped: flags alone need six
  // semicolons after the last day, while a rest of last year needs one.
  struct Case {
    std::uint32_t owner;
    AbsenceItem item;
    std::string line;
  } cases[] = {
      {15, lastYear, "15;12125;03.03.2025;07.03.2025;2\r\n"},
      {15, continued, "15;12125;03.03.2025;07.03.2025;;;;;;2\r\n"},
      {9, Item(12000, {28, 12, 2024}, {2, 1, 2025}), "9;12000;28.12.2024;02.01.2025\r\n"},
      {123456, rests, "123456;12000;01.07.2024;19.07.2024;1;2;3;400;1;1\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAbsenceLine(c.owner, c.item), c.line);
    AbsenceItem back;
    EXPECT_TRUE(ParseAbsenceLine(back, c.line)) << c.line;
    EXPECT_EQ(back, c.item) << c.line;
  }
}

TEST(AbsenceLine, LinesThatAreRefusedOrRead) {
  // Covers tabs with blanks around a date, one-digit days and months, and the limits of 16 bits: a
  // rest of 70000 keeps its low 16 bits, 4464, whereas a kind of 70000 has the line refused.
  struct Case {
    const char* line;
    bool ok;
    int kind;
    CalendarDate first, last;
    int restUpTo2009;
  } cases[] = {
      {"5;12000;10.03.2025;12.03.2025", true, 12000, {10, 3, 2025}, {12, 3, 2025}, 0},
      {"5\t12000\t 1.3.2025 \t2.3.2025\t\t\t\t7", true, 12000, {1, 3, 2025}, {2, 3, 2025}, 7},
      {"5;12000;10.03.2025;12.03.2025;;;;70000",
       true,
       12000,
       {10, 3, 2025},
       {12, 3, 2025},
       70000 & 0xFFFF},
      {"5;;10.03.2025;12.03.2025", false, 0, {}, {}, 0},         // no kind
      {"5;0;10.03.2025;12.03.2025", false, 0, {}, {}, 0},        // kind 0
      {"5;70000;10.03.2025;12.03.2025", false, 0, {}, {}, 0},    // no 16-bit kind
      {"5;12000;10.03.2025;31.02.2025", false, 0, {}, {}, 0},    // no such day
      {"5;12000;10.03.2025", false, 0, {}, {}, 0},               // no last day
      {"5;12000;10.03.70000;12.03.70000", false, 0, {}, {}, 0},  // year too large
      {"", false, 0, {}, {}, 0},
  };
  for (const Case& c : cases) {
    AbsenceItem item;
    // A kind that no row expects, so an accepted line must really have set it.
    item.SetKind(99);
    ASSERT_EQ(ParseAbsenceLine(item, c.line), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(item.Kind(), c.kind) << c.line;
    EXPECT_EQ(item.First(), c.first) << c.line;
    EXPECT_EQ(item.Last(), c.last) << c.line;
    EXPECT_EQ(item.RestUpTo2009(), c.restUpTo2009) << c.line;
  }
}

TEST(AbsenceOrder, CompareAndTheExchangeSort) {
  const AbsenceItem a = Item(12000, {1, 3, 2025}, {5, 3, 2025});
  const AbsenceItem b = Item(12000, {1, 3, 2025}, {6, 3, 2025});
  const AbsenceItem c = Item(12125, {1, 3, 2025}, {6, 3, 2025});
  const AbsenceItem d = Item(11000, {2, 2, 2025}, {9, 3, 2025});
  // Equal first days are decided by the last day (a, b) or the kind (b, c). The earlier first day
  // puts d before a although d ends later.
  EXPECT_EQ(CompareAbsenceItems(a, b), -1);
  EXPECT_EQ(CompareAbsenceItems(b, c), -1);
  EXPECT_EQ(CompareAbsenceItems(d, a), -1);
  EXPECT_EQ(CompareAbsenceItems(c, c), 0);
  EXPECT_EQ(CompareAbsenceItems(c, a), 1);

  // By first day only: items of one first day keep the exchange sort's order.
  std::vector<AbsenceItem> items{c, a, d, b};
  // The first round swaps d with c, giving d, a, c, b, and equal first days cause no further
  // exchange. A stable sort would give d, c, a, b and the full comparison d, a, b, c, so another
  // way of sorting would change the order.
  SortAbsenceItems(items);
  EXPECT_EQ(items, (std::vector<AbsenceItem>{d, a, c, b}));
}

TEST_F(AbsencesTest, LoadSortsAndTheMonthTakesTheTouchingPeriods) {
  OpenAbsences({
      "5;12000;10.03.2025;12.03.2025",
      "5;12125;25.02.2025;01.03.2025;;;;;;2",
      "5;12000;01.04.2025;02.04.2025",
      "5;12000;31.02.2025;02.04.2025",  // no such day: skipped
      "5;11000;20.01.2025;24.01.2025",
      "6;12000;10.03.2025;12.03.2025",
  });
  StructuredArray array(nullptr, nullptr, sizeof(AbsenceItem));
  // Five lines belong to employee 5; the one ending on 31.02.2025 is dropped and the rest come
  // sorted by first day, not in file order.
  ASSERT_EQ(LoadAbsences(5, array), 4);
  const std::vector<AbsenceItem> all = ArrayItems(array);
  EXPECT_EQ(all[0].First(), (CalendarDate{20, 1, 2025}));
  EXPECT_EQ(all[1].First(), (CalendarDate{25, 2, 2025}));
  EXPECT_EQ(all[1].flags, kAbsenceContinuesPrevious);
  EXPECT_EQ(all[2].First(), (CalendarDate{10, 3, 2025}));
  EXPECT_EQ(all[3].First(), (CalendarDate{1, 4, 2025}));
  // The array still holds four items here; a load that finds none has to empty it.
  EXPECT_EQ(LoadAbsences(7, array), 0);
  EXPECT_EQ(array.Count(), 0);

  // A period belongs to each month it touches: 25.02 to 01.03 counts for February and for March.
  // With room for one item, March keeps the earlier period; month 13 gives none.
  struct Case {
    int month, year;
    std::size_t maximum;
    std::vector<int> firstDays;
  } cases[] = {
      {3, 2025, 96, {25, 10}}, {3, 2025, 1, {25}}, {2, 2025, 96, {25}},
      {4, 2025, 96, {1}},      {5, 2025, 96, {}},  {13, 2025, 96, {}},
  };
  for (const Case& c : cases) {
    std::vector<AbsenceItem> out(c.maximum);
    const int n = GetMonthAbsences(5, c.month, c.year, out);
    std::vector<int> firstDays;
    for (int i = 0; i < n; ++i) firstDays.push_back(out[std::size_t(i)].firstDay);
    EXPECT_EQ(firstDays, c.firstDays) << c.month << " max " << c.maximum;
  }

  StructuredArray calendars(nullptr, nullptr, 34);
  EXPECT_EQ(LoadAbsences(5, calendars), 0);  // not an array of absence items
}

TEST_F(AbsencesTest, AnUpdateReplacesAndDeletesTheOwnersLines) {
  OpenAbsences({"3;12000;10.03.2025;12.03.2025", "9;12000;10.03.2025;12.03.2025"});
  const AbsenceItem first = Item(12000, {1, 4, 2025}, {2, 4, 2025});
  AbsenceItem second = Item(12125, {7, 4, 2025}, {9, 4, 2025});
  second.flags = kAbsenceEmployerPaysNoDays;
  const std::vector<AbsenceItem> items{first, second};
  const auto replace = [&](std::span<const AbsenceItem> with) {
    return UpdateOwnerAbsences(
        5, [&](std::vector<AbsenceItem>& list) { list.assign(with.begin(), with.end()); });
  };
  ASSERT_TRUE(replace(items));
  EXPECT_EQ(Text(*AbsencesTable(), 5),
            "5;12000;01.04.2025;02.04.2025\r\n5;12125;07.04.2025;09.04.2025;;;;;;1\r\n");
  EXPECT_EQ(ReadFileText(dir / "Absences.stdf"),
            StdfLines({"3;12000;10.03.2025;12.03.2025", "5;12000;01.04.2025;02.04.2025",
                       "5;12125;07.04.2025;09.04.2025;;;;;;1", "9;12000;10.03.2025;12.03.2025"},
                      48));
  ASSERT_TRUE(replace({}));
  EXPECT_EQ(ReadFileText(dir / "Absences.stdf"),
            StdfLines({"3;12000;10.03.2025;12.03.2025", "9;12000;10.03.2025;12.03.2025"}, 48));

  CloseAbsencesTable();
  EXPECT_FALSE(replace(items));
}

// A form's change of one absence over the owner's lines as another program
// left them since the form showed them.
TEST_F(AbsencesTest, AChangeGoesOverTheLinesTheFileHoldsNow) {
  const AbsenceItem shown = Item(12000, {10, 3, 2025}, {20, 3, 2025});
  AbsenceItem longer = shown;  // the user's change
  longer.SetLast({21, 3, 2025});
  // Against a stored 10 to 12 March, this change brings the first day 15 while the file keeps its
  // last day 12, a period that ends before it begins, so the change is refused. With a first day
  // of 11 the same merge gives 11 to 12 March and is stored.
  const AbsenceItem moved = Item(12000, {15, 3, 2025}, {20, 3, 2025});
  const AbsenceItem mine = Item(12125, {5, 5, 2025}, {6, 5, 2025});
  const std::string shownLine = "5;12000;10.03.2025;20.03.2025";
  const std::string itsLine = "5;12125;02.04.2025;03.04.2025";  // another program's
  const std::string mineLine = "5;12125;05.05.2025;06.05.2025";
  // No before is an addition, no after a deletion. A change replaces just the fields that differ
  // between the two, so a left-out value of 2 written by the other program survives a new last
  // day. A deletion needs the stored item to be as shown. When two items share the kind and first
  // day and neither equals the shown one, it is open which is meant, and both stay.
  struct Case {
    const char* name;
    std::vector<std::string> file;  // the owner's lines when the change is stored
    std::optional<AbsenceItem> before, after;
    std::vector<std::string> result;
    std::optional<AbsenceRefusal> refused;
  } cases[] = {
      {"added beside another program's", {shownLine, itsLine}, std::nullopt, mine,
       {shownLine, itsLine, mineLine}},
      {"changed as shown", {shownLine, itsLine}, shown, longer,
       {"5;12000;10.03.2025;21.03.2025", itsLine}},
      {"changed over another program's change", {"5;12000;10.03.2025;20.03.2025;;;;;2", itsLine},
       shown, longer, {"5;12000;10.03.2025;21.03.2025;;;;;2", itsLine}},
      {"changed, removed by another program", {itsLine}, shown, longer, {itsLine},
       AbsenceRefusal::kRemoved},
      {"deleted, removed by another program", {itsLine}, shown, std::nullopt, {itsLine},
       AbsenceRefusal::kRemoved},
      {"deleted, changed by another program", {"5;12000;10.03.2025;20.03.2025;;;;;2", itsLine},
       shown, std::nullopt, {"5;12000;10.03.2025;20.03.2025;;;;;2", itsLine},
       AbsenceRefusal::kChanged},
      {"deleted as shown", {shownLine, itsLine}, shown, std::nullopt, {itsLine}},
      {"added over another program's", {"5;12000;20.03.2025;22.03.2025"}, std::nullopt, shown,
       {"5;12000;20.03.2025;22.03.2025"}, AbsenceRefusal::kOverlaps},
      {"added, stored already", {shownLine}, std::nullopt, shown, {shownLine}},
      {"the two periods make none", {"5;12000;10.03.2025;12.03.2025"}, shown, moved,
       {"5;12000;10.03.2025;12.03.2025"}, AbsenceRefusal::kChanged},
      {"deleted, one of two of its kind and first day", {"5;12000;10.03.2025;21.03.2025", "5;12000;10.03.2025;25.03.2025"},
       shown, std::nullopt, {"5;12000;10.03.2025;21.03.2025", "5;12000;10.03.2025;25.03.2025"},
       AbsenceRefusal::kChanged},
      {"changed, one of two of its kind and first day", {"5;12000;10.03.2025;21.03.2025", "5;12000;10.03.2025;25.03.2025"},
       shown, [&] { AbsenceItem a = shown; a.leftOut = 2; return a; }(),
       {"5;12000;10.03.2025;21.03.2025", "5;12000;10.03.2025;25.03.2025"}, AbsenceRefusal::kChanged},
      {"deleted as shown beside another of its kind and first day", {shownLine, "5;12000;10.03.2025;25.03.2025"},
       shown, std::nullopt, {"5;12000;10.03.2025;25.03.2025"}},
      {"the first day moved over another program's end", {"5;12000;10.03.2025;12.03.2025"}, shown,
       Item(12000, {11, 3, 2025}, {20, 3, 2025}), {"5;12000;11.03.2025;12.03.2025"}},
  };
  for (const Case& c : cases) {
    // Employees 3 and 9 enclose the owner's lines, so that a write reaching beyond them is noticed
    // below.
    std::string file = StdfLines({"3;12000;10.03.2025;12.03.2025"}, 48);
    for (const std::string& line : c.file) file += StdfLines({line}, 48);
    WriteFileText(dir / "Absences.stdf", file + StdfLines({"9;12000;10.03.2025;12.03.2025"}, 48));
    OpenAbsencesTable();
    const ShownAbsences::Change change{1, c.before, c.after};
    const AbsenceStore store = StoreAbsenceChanges(5, std::span(&change, 1));
    // True for refused changes too: a refusal is told in store.refused, not by written.
    EXPECT_TRUE(store.written) << c.name;
    std::string result;
    for (const std::string& line : c.result) result += line + "\r\n";
    EXPECT_EQ(Text(*AbsencesTable(), 5), result) << c.name;
    EXPECT_EQ(Text(*AbsencesTable(), 3), "3;12000;10.03.2025;12.03.2025\r\n") << c.name;
    EXPECT_EQ(Text(*AbsencesTable(), 9), "9;12000;10.03.2025;12.03.2025\r\n") << c.name;
    ASSERT_EQ(store.refused.size(), c.refused ? 1u : 0u) << c.name;
    if (c.refused) {
      EXPECT_EQ(store.refused[0], std::pair(std::size_t(0), *c.refused)) << c.name;
    }
    // The next row writes the file anew and opens it again; after the last row, the closed table
    // is what the final check needs.
    CloseAbsencesTable();
  }

  // Without the table nothing is written.
  const ShownAbsences::Change change{1, std::nullopt, mine};
  EXPECT_FALSE(StoreAbsenceChanges(5, std::span(&change, 1)).written);
}

TEST(OldAbsenceRecord, FieldsBecomeSortedItems) {
  TestRecord record(5);
  // The top bit of 0x83 becomes the flag kAbsenceEmployerPaysNoDays and the low bits the left-out
  // value 3; 0x05 in field 103 gives 5 and no flag.
  record.Raw(101, OldField(12000, {10, 3, 2025}, {12, 3, 2025}, 0x83, {1, 2, 3, 4}))
      .Raw(102, OldField(12125, {2, 1, 2025}, {3, 1, 2025}, 0x00, {0, 0, 0, 0}))
      .Raw(103, OldField(11000, {5, 2, 2025}, {6, 2, 2025}, 0x05, {0, 0, 0, 250}))
      .Raw(105, OldField(11000, {5, 5, 2025}, {6, 5, 2025}, 0, {}));  // after a gap: not read

  std::array<AbsenceItem, 5> out;
  // Filled with a real item, so that the checks of out[3] and out[4] prove the unused places are
  // cleared.
  out.fill(Item(1, {1, 1, 2001}, {1, 1, 2001}));
  ASSERT_EQ(ReadRecordAbsenceItems(out, record.Image()), 3);
  EXPECT_EQ(out[0].Kind(), 12125);
  EXPECT_EQ(out[0].First(), (CalendarDate{2, 1, 2025}));
  EXPECT_EQ(out[1].Kind(), 11000);
  EXPECT_EQ(out[1].leftOut, 5);
  EXPECT_EQ(out[1].flags, 0);
  EXPECT_EQ(out[1].RestUpTo2009(), 250);
  EXPECT_EQ(out[2].Kind(), 12000);
  EXPECT_EQ(out[2].Last(), (CalendarDate{12, 3, 2025}));
  EXPECT_EQ(out[2].flags, kAbsenceEmployerPaysNoDays);
  EXPECT_EQ(out[2].leftOut, 3);
  EXPECT_EQ(out[2].restLastYear, 1);
  EXPECT_EQ(out[2].restYearBefore, 2);
  EXPECT_EQ(out[2].rest2010, 3);
  EXPECT_EQ(out[2].RestUpTo2009(), 4);
  EXPECT_EQ(out[3], AbsenceItem{});
  EXPECT_EQ(out[4], AbsenceItem{});

  std::array<AbsenceItem, 2> two;
  EXPECT_EQ(ReadRecordAbsenceItems(two, record.Image()), 2);  // the maximum
}

TEST_F(AbsencesTest, OldRecordsFillTheGapsOfAbsencesStdf) {
  RecordFileBuilder old;
  // Employee 5 has only an old record, 6 has both an old record and a text line, 7 has a record
  // without absences.
  old.Add(TestRecord(5).Raw(101, OldField(12000, {10, 3, 2025}, {12, 3, 2025}, 0, {2, 0, 0, 0})));
  old.Add(TestRecord(6).Raw(101, OldField(12000, {1, 1, 2025}, {2, 1, 2025}, 0, {})));
  old.Add(TestRecord(7));
  old.WriteTo(dir / "Absenses.dat");
  ASSERT_TRUE(RegisterTable(kTableOldAbsences, "./Absenses.dat"));
  OpenAbsences({"6;11000;05.05.2025;06.05.2025"});

  StructuredArray array(nullptr, nullptr, sizeof(AbsenceItem));
  ASSERT_EQ(LoadAbsencesWithFallback(5, array), 1);
  EXPECT_EQ(ArrayItems(array)[0].restLastYear, 2);
  ASSERT_EQ(LoadAbsencesWithFallback(6, array), 1);
  EXPECT_EQ(ArrayItems(array)[0].Kind(), 11000);  // the text table wins
  EXPECT_EQ(LoadAbsencesWithFallback(8, array), 0);

  // Employee 5 alone is moved: 6 has lines already and 7 has nothing to move. The second run finds
  // 5 in the text table and moves nothing.
  EXPECT_EQ(MigrateRecordAbsences(), 1);
  EXPECT_EQ(ReadFileText(dir / "Absences.stdf"),
            StdfLines({"5;12000;10.03.2025;12.03.2025;2", "6;11000;05.05.2025;06.05.2025"}, 48));
  EXPECT_EQ(MigrateRecordAbsences(), 0);  // done once
}

// Another copy of the personnel program stores the employee's absences
// after the look that finds him none, before the move writes his old ones:
// they stay, and the old ones are not moved over them.
TEST_F(AbsencesTest, AMoveLeavesTheAbsencesAnotherProgramStoredMeanwhile) {
  RecordFileBuilder old;
  old.Add(TestRecord(5).Raw(101, OldField(12000, {10, 3, 2025}, {12, 3, 2025}, 0, {})));
  old.WriteTo(dir / "Absenses.dat");
  ASSERT_TRUE(RegisterTable(kTableOldAbsences, "./Absenses.dat"));
  OpenAbsences({"6;11000;05.05.2025;06.05.2025"});
  // The callback stores an absence for employee 5 while the move is under way; stored before the
  // move began, the line would be found at the first look and the overlap of the two programs
  // would not be tested.
  const OtherChangeAtWrite other(dir / "Absences.stdf", [&] {
    EXPECT_TRUE(StoreAbsenceAsTheOtherProgram(dir / "Absences.stdf", 5,
                                              "add 5;11000;01.04.2025;02.04.2025"));
  });
  ASSERT_TRUE(other.Held());
  EXPECT_EQ(MigrateRecordAbsences(), 0);
  EXPECT_TRUE(other.Made());
  EXPECT_EQ(ReadOwnerAbsences(5), std::vector{Item(11000, {1, 4, 2025}, {2, 4, 2025})});
}

TEST_F(AbsencesTest, DaysOfAMonthBetweenHireAndLeaving) {
  RecordFileBuilder staff;
  // No dates, so nothing limits this employee's days; field 364 holds the hire date and 365 the
  // leaving date.
  staff.Add(TestRecord(1));
  staff.Add(TestRecord(2).Text(364, "15.03.2025"));
  staff.Add(TestRecord(3).Text(365, "01.04.2025"));
  staff.Add(TestRecord(4).Text(365, "10.03.2025"));
  staff.Add(TestRecord(5).Text(364, "31.02.2025"));  // no date: not read
  staff.WriteTo(dir / "Staff.dat");
  RecordFileBuilder kinds;
  kinds.Add(TestRecord(11000).Text(14, "Да"_cp));
  kinds.Add(TestRecord(12000).Text(14, "Не"_cp));
  kinds.Add(TestRecord(12005).Text(14, "да"_cp));
  kinds.WriteTo(dir / "Payments.dat");
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
  const char* periods[] = {"12000;05.03.2025;20.03.2025", "11000;21.03.2025;22.03.2025",
                           "12005;24.03.2025;24.03.2025", "12125;30.03.2025;02.04.2025"};
  std::vector<std::string> lines;
  // The same four periods for each employee, so differences between their counts for one month
  // come from the hire and leaving dates.
  for (int owner = 1; owner <= 5; ++owner)
    for (const char* p : periods) lines.push_back(std::to_string(owner) + ";" + p);
  std::string file;
  for (const std::string& l : lines) file += StdfLines({l}, 40);
  WriteFileText(dir / "Absences.stdf", file);
  OpenAbsencesTable();

  // In a month partly worked, absences count from the hire date up to the day before leaving. A
  // month wholly outside employment counts in full, absences or not: 28 days for February before a
  // hire in March, 30 for April when the leaving date is 1 April.
  struct Case {
    std::uint32_t owner;
    int month, year;
    int expected;
  } cases[] = {
      // 5-20 March (16) and 30-31 March (2); "Да" and "да" kinds are not
      // counted; a kind missing from the catalogue is.
      {1, 3, 2025, 18}, {1, 4, 2025, 2},
      {1, 5, 2025, 0},  {2, 3, 2025, 6 + 2},  // hired on the 15th
      {2, 2, 2025, 28},                       // hired after February
      {3, 3, 2025, 18}, {3, 4, 2025, 30},     // left on 1 April
      {4, 3, 2025, 5},                        // left on the 10th: days 5-9
      {5, 3, 2025, 18}, {6, 3, 2025, 0},      // no absences
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountAbsenceDaysInMonth(c.owner, c.month, c.year), c.expected)
        << c.owner << " " << c.month;
}

TEST_F(AbsencesTest, TheExchangeTablesLetGoOfTheirFilesAndReopenOnUse) {
  OpenAbsences({"5;12000;10.03.2025;12.03.2025"});
  WriteFileText(dir / "StaffCalendars.stdf", StdfLines({"5;3;2025;1111"}, 20));
  OpenStaffCalendarsTable();
  std::string line;
  // Reading opens both files, without which the closed state below would prove nothing.
  ASSERT_GT(AbsencesTable()->ReadLine(0, line), 0u);
  ASSERT_GT(StaffCalendarsTable()->ReadLine(0, line), 0u);
  CloseStaffExchangeFiles();
  // The objects must still be there to be asked; closing drops the file handles, not the tables.
  EXPECT_FALSE(AbsencesTable()->IsOpen());
  EXPECT_FALSE(StaffCalendarsTable()->IsOpen());
  StructuredArray array(nullptr, nullptr, sizeof(AbsenceItem));
  EXPECT_EQ(LoadAbsences(5, array), 1);
  // TearDown frees the absences table only, so this test has to free the calendars itself.
  CloseStaffCalendarsTable();
  EXPECT_EQ(StaffCalendarsTable(), nullptr);
}
