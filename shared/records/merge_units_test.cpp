#include "shared/records/merge_units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/records/saldata_fields.h"

namespace {

using Fields = std::vector<std::pair<int, std::vector<std::uint8_t>>>;

RecordBuffer RecordOf(const Fields& fields) {
  RecordBuffer record{};
  SetRecordId(1, record);
  for (const auto& [tag, bytes] : fields)
    SetField(record, FieldTag(std::int16_t(tag)), bytes.data(), bytes.size(), 0);
  return record;
}

std::vector<std::uint8_t> Month(std::uint8_t salary, std::uint8_t days, std::uint8_t gross) {
  std::vector<std::uint8_t> month(43, 0);
  month[0] = salary;  // a byte of the salary
  month[8] = days;    // the worked days
  month[9] = gross;   // a byte of the gross
  return month;
}

std::vector<std::uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> Code(std::uint16_t code) {
  return {std::uint8_t(code & 0xff), std::uint8_t(code >> 8)};
}

struct MergeCase {
  const char* name;
  TableId table;
  Fields base, edited, stored, merged;  // merged none: refused
};

const int kMonth = 0x1801;  // 01.2024

const MergeCase kCases[] = {
    {"AnotherPartOfAMonth", kTableBaseSums, {{kMonth, Month(1, 2, 3)}}, {{kMonth, Month(1, 15, 3)}},
     {{kMonth, Month(1, 2, 77)}}, {{kMonth, Month(1, 15, 77)}}},
    {"TheSamePartOfAMonth", kTableBaseSums, {{kMonth, Month(1, 2, 3)}}, {{kMonth, Month(1, 2, 9)}},
     {{kMonth, Month(1, 2, 77)}}, {}},
    {"BothToOneValue", kTableBaseSums, {{kMonth, Month(1, 2, 3)}}, {{kMonth, Month(1, 2, 9)}},
     {{kMonth, Month(1, 2, 9)}}, {{kMonth, Month(1, 2, 9)}}},
    {"ANewMonthOverAnotherCopysNewMonth", kTableBaseSums, {}, {{kMonth, Month(0, 15, 0)}},
     {{kMonth, Month(5, 0, 0)}}, {{kMonth, Month(5, 15, 0)}}},
    {"ABitOfTheFlags", kTablePayrollData, {{101, {0}}}, {{101, {1}}}, {{101, {4}}},
     {{101, {5}}}},
    {"ABitTakenOff", kTablePayrollData, {{101, {5}}}, {{101, {4}}}, {{101, {6}}}, {{101, {6}}}},
    {"AnIncomeAdded", kTablePayrollData, {}, {{14250, Code(107)}, {14251, Text("200.00")}},
     {{14250, Code(105)}, {14251, Text("100.00")}},
     {{14250, Code(105)}, {14251, Text("100.00")}, {14252, Code(107)}, {14253, Text("200.00")}}},
    {"AnIncomeRemovedBesideAnotherAdded", kTablePayrollData,
     {{14250, Code(105)}, {14251, Text("1.00")}}, {},
     {{14250, Code(101)}, {14251, Text("3.00")}, {14252, Code(105)}, {14253, Text("1.00")}},
     {{14250, Code(101)}, {14251, Text("3.00")}}},
    {"AnIncomeBothChanged", kTablePayrollData, {{14250, Code(105)}, {14251, Text("1.00")}},
     {{14250, Code(105)}, {14251, Text("2.00")}}, {{14250, Code(105)}, {14251, Text("3.00")}},
     {}},
    {"AnIncomeChangedThatAnotherRemoved", kTablePayrollData,
     {{14250, Code(105)}, {14251, Text("1.00")}}, {{14250, Code(105)}, {14251, Text("2.00")}}, {},
     {}},
    {"APlainFieldBesideAnotherCopysField", kTableStaff, {{100, Text("a")}, {101, Text("w")}},
     {{100, Text("b")}, {101, Text("w")}}, {{100, Text("a")}, {101, Text("x")}},
     {{100, Text("b")}, {101, Text("x")}}},
    {"APlainFieldBothChanged", kTableStaff, {{100, Text("a")}}, {{100, Text("b")}},
     {{100, Text("c")}, {101, Text("x")}}, {}},
    {"APlainFieldAnotherCopyRemoved", kTableStaff, {{100, Text("a")}}, {{100, Text("b")}}, {},
     {}},
    {"APlainFieldBothToOneValue", kTableStaff, {{100, Text("a")}}, {{100, Text("b")}},
     {{100, Text("b")}}, {{100, Text("b")}}},
};

class MergeUnitsTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeUnitsTest, TheWritersUnitsGoOverTheStoredRecord) {
  const MergeCase& c = GetParam();
  const RecordBuffer base = RecordOf(c.base), edited = RecordOf(c.edited);
  const RecordBuffer before = RecordOf(c.stored);
  RecordBuffer stored = before;
  const MergeOutcome outcome = MergeRecordUnits(base, edited, stored, RecordLayoutOf(c.table));
  if (c.merged.empty()) {
    EXPECT_EQ(outcome, MergeOutcome::BothChanged);
    EXPECT_EQ(stored, before);
    return;
  }
  ASSERT_EQ(outcome, MergeOutcome::Merged);
  const RecordBuffer expected = RecordOf(c.merged);
  for (const FieldTag tag : TagsInFieldList(expected)) {
    std::array<std::uint8_t, 255> a{}, b{};
    const std::size_t la = GetField(stored, tag, a), lb = GetField(expected, tag, b);
    EXPECT_EQ(std::vector<std::uint8_t>(a.begin(), a.begin() + la),
              std::vector<std::uint8_t>(b.begin(), b.begin() + lb))
        << tag;
  }
  EXPECT_EQ(TagsInFieldList(stored).size(), TagsInFieldList(expected).size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, MergeUnitsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
