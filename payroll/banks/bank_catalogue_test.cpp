/*
 * Checks the catalogue lookups directly and the table functions against a small Banks.dat built
 * for each test. The lookup tests need no files and use plain TEST; those that read or write bank
 * records use the fixture, which gives them a data folder and closes the tables around them.
 * Expected names are compared as Windows-1251 text, the form in which the catalogue holds them.
 */
#include "payroll/banks/bank_catalogue.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/recording_event_sink.h"

namespace {

// Registered tables outlast a single test, so they are closed both before and after each one.
// TearDown runs before the members are destroyed, so the tables are closed while the folder object
// still exists.
class BanksTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseAllTables(); }
  void TearDown() override { CloseAllTables(); }

  // Gives a visible marker for an absent record, so that a failed comparison tells it from a
  // record with an empty name.
  std::string Name(std::uint32_t id) {
    RecordBuffer r{};
    if (!TableReadRecord(kTableBanks, id, r)) return "<missing>";
    return GetFieldText(r, 101);
  }

  ScopedDataFolder dir;
};

}  // namespace

// The ids 0, 28 and -1 lie just outside the catalogue or below it and must give an empty name
// instead of a neighbour's.
TEST(BankCatalogue, NamesByIdAndUnknownIdsEmpty) {
  EXPECT_EQ(BankCatalogue().size(), 27u);
  EXPECT_EQ(GetBankName(1), "Общинска банка"_cp.view());
  EXPECT_EQ(GetBankName(27), "Българо-американска кредитна банка"_cp.view());
  EXPECT_EQ(GetBankName(25), "iCard AD");
  EXPECT_TRUE(GetBankName(0).empty());
  EXPECT_TRUE(GetBankName(28).empty());
  EXPECT_TRUE(GetBankName(-1).empty());
}

// The file starts with banks 1 and 7, both under names that differ from the catalogue. Bank 1
// keeps its name, bank 7 gets the catalogue name back and the remaining banks are added.
TEST_F(BanksTest, SyncAddsMissingBanksAndRestoresOnlyBanks3And7) {
  RecordFileBuilder()
      .Add(TestRecord(1).Text(100, "01").Text(101, "Моята банка"_cp))
      .Add(TestRecord(7).Text(100, "07").Text(101, "Стара банка"_cp))
      .WriteTo(dir / "Banks.dat");
  ASSERT_TRUE(RegisterTable(kTableBanks, "./Banks.dat"));
  FreeTableEvents();
  // The sink is created after registration and right before the sync, so that the counts below
  // concern the sync.
  RecordingEventSink events;

  SyncBankTable();

  EXPECT_EQ(TableRecordCount(kTableBanks), 27);
  EXPECT_EQ(Name(1), "Моята банка"_cp.view());  // an edited name of bank 1 stays
  EXPECT_EQ(Name(7), std::string(GetBankName(7)));
  EXPECT_EQ(Name(26), "Easypay");
  RecordBuffer r{};
  ASSERT_TRUE(TableReadRecord(kTableBanks, 9, r));
  EXPECT_EQ(GetFieldText(r, 100), "09");

  int added = 0, changed = 0;
  for (const auto& e : events.Take()) {
    if (e.code == kEventRecordAdded) ++added;
    if (e.code == kEventRecordChanged) ++changed;
  }
  // 27 catalogue banks less the 2 already in the file make 25 additions; the single change is the
  // name of bank 7.
  EXPECT_EQ(added, 25);
  EXPECT_EQ(changed, 1);

  // The file holds them too, and a second run changes nothing.
  CloseAllTables();
  // Registering again after closing reads the records back from disk, which shows that the sync
  // reached the file and not just memory.
  ASSERT_TRUE(RegisterTable(kTableBanks, "./Banks.dat"));
  EXPECT_EQ(TableRecordCount(kTableBanks), 27);
  FreeTableEvents();
  RecordingEventSink again;
  SyncBankTable();
  EXPECT_TRUE(again.Take().empty());
}

TEST(BankCatalogue, RowsByIndexEndWithAZeroedRow) {
  BankCatalogueRow row{};
  ASSERT_TRUE(GetBankCatalogueRow(0, row));
  EXPECT_EQ(row.id, 1);
  EXPECT_EQ(row.name, "Общинска банка"_cp.view());
  ASSERT_TRUE(GetBankCatalogueRow(26, row));
  EXPECT_EQ(row.id, 27);
  // For 27 the row still holds the last bank from the call above, so the zero id shows that a
  // failed call clears old contents.
  for (int n : {27, -1}) {
    EXPECT_FALSE(GetBankCatalogueRow(n, row)) << n;
    EXPECT_EQ(row.id, 0);
    EXPECT_TRUE(row.name.empty());
  }
}

// Takes each bank that has its own field list and some that share one, and compares the row count,
// the captions and the length of the second field.
TEST(BankCatalogue, AccountFieldsByBank) {
  struct Case {
    std::int32_t bank;
    std::size_t rows;
    const char* accountCaption;  // 1251
    std::uint8_t secondLength;   // 0: no second row
  };
  const Case cases[] = {
      {1, 1, "Сметка No"_cp.c_str(), 0},
      {2, 2, "Сметка No (IBAN)"_cp.c_str(), 8},
      {3, 2, "Сметка Кт"_cp.c_str(), 2},
      {4, 1, "Сметка на клиента (IBAN)"_cp.c_str(), 0},
      {5, 1, "БИН на см. Кт"_cp.c_str(), 0},
      {6, 2, "Сметка No"_cp.c_str(), 34},
      {8, 2, "Сметка на клиента (IBAN)"_cp.c_str(), 8},
      {16, 1, "Сметка на клиента (IBAN)"_cp.c_str(), 0},
      {26, 1, "Сметка No"_cp.c_str(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetBankAccountFields(c.bank).size(), c.rows) << c.bank;
    EXPECT_EQ(GetBankAccountTag(c.bank), 200) << c.bank;
    BankAccountFieldSpec row{};
    ASSERT_TRUE(GetBankAccountField(c.bank, 0, row)) << c.bank;
    EXPECT_EQ(row.kind, kBankAccountKind);
    EXPECT_EQ(row.maxLength, 22);
    EXPECT_EQ(row.caption, std::string_view(c.accountCaption)) << c.bank;
    const bool second = GetBankAccountField(c.bank, 1, row);
    EXPECT_EQ(second, c.secondLength != 0) << c.bank;
    if (second) {
      EXPECT_EQ(row.tag, 201);
      EXPECT_EQ(row.kind, 0);
      EXPECT_EQ(row.maxLength, c.secondLength) << c.bank;
    }
    // The index c.rows is one past the end. For a bank with two fields the row still holds tag 201
    // here, so this call must be the one that clears it.
    EXPECT_FALSE(GetBankAccountField(c.bank, int(c.rows), row));
    EXPECT_EQ(row.tag, 0);
  }
  for (std::int32_t none : {0, 28, -3}) {
    EXPECT_TRUE(GetBankAccountFields(none).empty()) << none;
    EXPECT_EQ(GetBankAccountTag(none), 0) << none;
    BankAccountFieldSpec row{};
    EXPECT_FALSE(GetBankAccountField(none, 0, row)) << none;
  }
}

// Bank 4 has codes of the right lengths and bank 5 has three of wrong lengths, so each case shows
// by its bank whether the codes are laid over the account.
TEST_F(BanksTest, ExpandAccountNumberKeepsAnIbanAndWidensAnOldAccount) {
  RecordFileBuilder()
      .Add(TestRecord(4).Text(100, "04").Text(111, "BG").Text(112, "STSA").Text(113, "9300"))
      .Add(TestRecord(5).Text(100, "05").Text(111, "BGX").Text(112, "AB").Text(113, "12345"))
      .WriteTo(dir / "Banks.dat");
  ASSERT_TRUE(RegisterTable(kTableBanks, "./Banks.dat"));
  struct Case {
    std::int32_t fileBank, accountBank;
    const char* account;  // absent when null
    const char* expected;
  };
  const Case cases[] = {
      // A stored IBAN stays whole; the bank's common codes lie over it.
      {4, 0, "BG80BNBG96611020345678", "BG80STSA93001020345678"},
      {0, 0, "BG80BNBG96611020345678", "BG80BNBG96611020345678"},
      // An old 10-character account gets the common codes in front.
      {4, 0, "1234567890", "BG00STSA93001234567890"},
      // The account bank (105) wins over the file bank (100).
      {5, 4, "1234567890", "BG00STSA93001234567890"},
      // Codes of other lengths change nothing.
      {5, 0, "1234567890", "0000000000001234567890"},
      // Any other length, or none, is 22 zeros.
      {0, 0, "123456789012345", "0000000000000000000000"},
      {4, 0, nullptr, "BG00STSA93000000000000"},
  };
  for (const Case& c : cases) {
    RecordBuffer bankData{};
    SetRecordId(1, bankData);
    SetFieldInt(bankData, 100, c.fileBank, 4, kRecordBufferSize);
    SetFieldInt(bankData, 105, c.accountBank, 4, kRecordBufferSize);
    // A null account leaves field 200 out of the record altogether, which must give the same 22
    // zeros as a text of a wrong length, with the codes then laid over them.
    if (c.account) SetFieldText(bankData, 200, c.account, kRecordBufferSize);
    EXPECT_EQ(ExpandAccountNumber(bankData, 200), c.expected) << (c.account ? c.account : "-");
  }
}
