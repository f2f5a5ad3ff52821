#include "payroll/banks/bank_catalogue.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/recording_event_sink.h"

namespace {

class BanksTest : public ::testing::Test {
 protected:
  std::string Name(std::uint32_t id) {
    RecordBuffer r{};
    if (!TableReadRecord(kTableBanks, id, r)) return "<missing>";
    return GetFieldText(r, FieldTag{101});
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

}  // namespace

TEST(BankCatalogue, NamesByIdAndUnknownIdsEmpty) {
  EXPECT_EQ(BankCatalogue().size(), 27u);
  EXPECT_EQ(GetBankName(1), "Общинска банка"_cp.view());
  EXPECT_EQ(GetBankName(27), "Българо-американска кредитна банка"_cp.view());
  EXPECT_EQ(GetBankName(25), "iCard AD");
  EXPECT_TRUE(GetBankName(0).empty());
  EXPECT_TRUE(GetBankName(28).empty());
  EXPECT_TRUE(GetBankName(-1).empty());
}

TEST_F(BanksTest, SyncAddsMissingBanksAndRestoresOnlyBanks3And7) {
  RecordFileBuilder()
      .Add(TestRecord(1).Text(100, "01").Text(101, "Моята банка"_cp))
      .Add(TestRecord(7).Text(100, "07").Text(101, "Стара банка"_cp))
      .WriteTo(dir / "Banks.dat");
  ASSERT_TRUE(RegisterTable(kTableBanks, "./Banks.dat"));
  FreeTableEvents();
  RecordingEventSink events;

  SyncBankTable();

  EXPECT_EQ(TableRecordCount(kTableBanks), 27);
  EXPECT_EQ(Name(1), "Моята банка"_cp.view());  // an edited name of bank 1 stays
  EXPECT_EQ(Name(7), std::string(GetBankName(7)));
  EXPECT_EQ(Name(26), "Easypay");
  RecordBuffer r{};
  ASSERT_TRUE(TableReadRecord(kTableBanks, 9, r));
  EXPECT_EQ(GetFieldText(r, FieldTag{100}), "09");

  int added = 0, changed = 0;
  for (const auto& e : events.Take()) {
    if (e.code == kEventRecordAdded) ++added;
    if (e.code == kEventRecordChanged) ++changed;
  }
  EXPECT_EQ(added, 25);
  EXPECT_EQ(changed, 1);

  // The file holds them too, and a second run changes nothing.
  CloseAllTables();
  ASSERT_TRUE(RegisterTable(kTableBanks, "./Banks.dat"));
  EXPECT_EQ(TableRecordCount(kTableBanks), 27);
  FreeTableEvents();
  RecordingEventSink again;
  SyncBankTable();
  EXPECT_TRUE(again.Take().empty());
}
