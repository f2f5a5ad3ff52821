#include "payroll/engine/sick_leave_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/record_file_builder.h"

namespace {

constexpr std::uint32_t kEmployee = 7;

struct Period {
  int kind;
  CalendarDate first, last;
};

struct Entry {
  int code;
  int days;
  CalendarDate start;
  bool operator==(const Entry&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.code << " " << e.days << "d from " << e.start.day << "." << e.start.month << "."
              << e.start.year;
  }
};

class SickLeaveEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAllTables();
    FreePaymentKindCatalogue();
    SetEngineMonth(3, 2024);
    for (const PaymentKind& k : {PaymentKind{.code = 12000, .kind = kKindAbsence, .method = 1},
                                 PaymentKind{.code = 12100, .kind = kKindAbsence},
                                 PaymentKind{.code = 12125, .kind = kKindAbsence, .method = 2},
                                 PaymentKind{.code = 12130, .kind = kKindAbsence, .method = 3},
                                 PaymentKind{.code = 12140, .kind = kKindAbsence, .method = 4},
                                 PaymentKind{.code = 12150, .kind = kKindAbsence, .method = 5}})
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
  }
  void TearDown() override {
    CloseAbsencesTable();
    FreePaymentKindCatalogue();
    CloseAllTables();
  }

  // The absences as Staff keeps them in Absences.stdf.
  void WriteAbsences(const std::vector<Period>& periods) {
    std::vector<AbsenceItem> items;
    for (const Period& p : periods) {
      AbsenceItem& item = items.emplace_back();
      item.SetKind(p.kind);
      item.SetFirst(p.first);
      item.SetLast(p.last);
    }
    CloseAbsencesTable();
    OpenAbsencesTable();
    ASSERT_TRUE(LayOutAbsences(kEmployee, items));
  }

  std::vector<Entry> Collect(int month, int year, std::size_t capacity,
                             std::uint32_t id = kEmployee) {
    const RecordBuffer staff = TestRecord(kEmployee).Text(240, "2 г"_cp).Image();
    std::vector<AbsenceBenefit> out(capacity);
    const int n = CollectSickLeaveEntries(id, month, year, staff, out);
    std::vector<Entry> entries;
    for (int i = 0; i < n; ++i)
      entries.push_back(
          {out[i].code, out[i].days, {out[i].startDay, out[i].startMonth, out[i].startYear}});
    return entries;
  }

  ScopedDataFolder dir;
};

TEST_F(SickLeaveEntries, EachIncapacityOfTheMonthIsOneEntry) {
  // March 2024 starts on a Friday; the default week has no holidays.
  struct Case {
    std::string what;
    std::vector<Period> periods;
    std::size_t capacity;
    std::vector<Entry> entries;
  };
  const std::vector<Case> cases{
      {"from the previous month: only this month's working days, its own start",
       {{12125, {25, 2, 2024}, {5, 3, 2024}}},
       8,
       {{12125, 3, {25, 2, 2024}}}},
      {"paid leave, unpaid leave and child care give none",
       {{12000, {4, 3, 2024}, {8, 3, 2024}},
        {12100, {11, 3, 2024}, {12, 3, 2024}},
        {12150, {13, 3, 2024}, {13, 3, 2024}},
        {12130, {18, 3, 2024}, {19, 3, 2024}}},
       8,
       {{12130, 2, {18, 3, 2024}}}},
      {"the three benefit methods, cut by the capacity",
       {{12125, {4, 3, 2024}, {5, 3, 2024}},
        {12130, {11, 3, 2024}, {15, 3, 2024}},
        {12140, {25, 3, 2024}, {2, 4, 2024}}},
       2,
       {{12125, 2, {4, 3, 2024}}, {12130, 5, {11, 3, 2024}}}},
      {"into the next month",
       {{12140, {25, 3, 2024}, {2, 4, 2024}}},
       8,
       {{12140, 5, {25, 3, 2024}}}},
      {"outside the month", {{12125, {1, 4, 2024}, {5, 4, 2024}}}, 8, {}},
  };
  for (const auto& c : cases) {
    WriteAbsences(c.periods);
    EXPECT_EQ(Collect(3, 2024, c.capacity), c.entries) << c.what;
  }
}

TEST_F(SickLeaveEntries, NothingForABadMonthNoEmployeeOrNoRoom) {
  WriteAbsences({{12125, {4, 3, 2024}, {5, 3, 2024}}});
  ASSERT_EQ(Collect(3, 2024, 1).size(), 1u);
  EXPECT_TRUE(Collect(13, 2024, 1).empty());
  EXPECT_TRUE(Collect(0, 2024, 1).empty());
  EXPECT_TRUE(Collect(3, 2024, 0).empty());
  EXPECT_TRUE(Collect(3, 2024, 1, 0).empty());
}

}  // namespace
