#include "shared/records/kept_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/file_system_time.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Keepers that count how often their piece was built, and say what it found.
class KeptDataTest : public ::testing::Test {
 protected:
  void Keep(std::string_view name, KeptRefresh result = KeptRefresh::Changed,
            KeptOn on = KeptOn::AnyThread) {
    results_[std::string(name)] = result;
    KeepData(
        name,
        [this, name = std::string(name)] {
          built_.push_back(name);
          return results_[name];
        },
        on);
  }
  std::vector<std::string> TakeBuilt() { return std::exchange(built_, {}); }

  void WriteBytes(std::string_view name, std::string_view text) {
    ASSERT_TRUE(WriteWholeFile(dir / name, std::span(reinterpret_cast<const std::uint8_t*>(
                                                         text.data()),
                                                     text.size())));
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
  std::map<std::string, KeptRefresh> results_;
  std::vector<std::string> built_;
};

}  // namespace

// Each piece comes after the pieces it is computed from, and names only
// pieces of the register; each names where it comes from.
TEST(KeptDataRowsTest, EachPieceComesAfterWhatItIsComputedFrom) {
  std::set<std::string_view> before;
  for (const KeptDataRow& row : KeptDataRows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_FALSE(before.contains(row.name)) << "named twice";
    EXPECT_NE(row.keptBy, 0);
    EXPECT_TRUE(row.tables[0] != kNoTable || !row.files[0].empty() ||
                !row.computedFrom[0].empty());
    for (const std::string_view from : row.computedFrom) {
      if (!from.empty()) {
        EXPECT_TRUE(before.contains(from)) << from;
      }
    }
    before.insert(row.name);
  }
}

// The developers' guide's table of what the programs keep names every piece
// of the register.
TEST(KeptDataRowsTest, TheDevelopersGuideNamesEveryPiece) {
  const std::string guide = ReadFileText(fs::path(PAYROLL_SOURCE_DIR) / "docs/developers.md");
  for (const KeptDataRow& row : KeptDataRows())
    EXPECT_NE(guide.find("the \"" + std::string(row.name) + "\""), std::string::npos) << row.name;
}

// Another program's change of a table marks what is kept from it; the next
// refresh builds it once, and then, when it is another now, what is
// computed from it, in order; nothing more until the next change.
TEST_F(KeptDataTest, ATableLoadedAgainBuildsItsPiecesAndThoseComputedFromThem) {
  Keep("work calendar");
  Keep("leave counts");
  Keep("statutory amounts");
  EXPECT_TRUE(RefreshKeptData().empty());

  KeptTableReloaded(kTableCalendar);
  EXPECT_TRUE(AnyKeptDataMarked());
  EXPECT_EQ(RefreshKeptData(), (std::vector<std::string>{"work calendar", "leave counts"}));
  EXPECT_EQ(TakeBuilt(), (std::vector<std::string>{"work calendar", "leave counts"}));
  EXPECT_FALSE(AnyKeptDataMarked());
  EXPECT_TRUE(RefreshKeptData().empty());

  // A piece that found the table as it had it leaves those computed from
  // it alone.
  results_["work calendar"] = KeptRefresh::Unchanged;
  KeptTableReloaded(kTableCalendar);
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"work calendar"});
  KeptTableReloaded(kTableMinSal);
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"statutory amounts"});
  // The counts come from the absence kinds themselves too.
  KeptTableReloaded(kTablePaymentKinds);
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"leave counts"});
}

// A table the registry loads again because another writer changed its file
// reaches the register without anyone's window.
TEST_F(KeptDataTest, TheRegistrysLookAtTheTablesMarksWhatIsKeptFromThem) {
  RecordFileBuilder b;
  b.Add(TestRecord(2025 * 256 + 3).Text(101, "2025").Text(102, "03"));
  b.WriteTo(dir / "Calendar.dat");
  ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
  Keep("work calendar");
  (void)FollowTableFiles();
  EXPECT_TRUE(RefreshKeptData().empty());

  // Another writer stores a day off.
  {
    TableDataContainer other;
    ASSERT_TRUE(other.Open(dir / "Calendar.dat"));
    RecordBuffer record{};
    ASSERT_TRUE(other.ReadRecordAt(0, record));
    SetFieldText(record, FieldTag{210}, "x", record.size());
    ASSERT_TRUE(other.StoreRecord(std::span(record.data(), MeasureRecord(record)), true));
  }
  EXPECT_EQ(FollowTableFiles(), 1);
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"work calendar"});
}

// The other files of a piece are looked at by their stamps: a change marks
// it, a look that finds them as they were does not; one moved away is
// named.
TEST_F(KeptDataTest, TheLookAtTheOtherFilesMarksThePiecesOfThoseThatChanged) {
  WriteBytes("ExtraPay.cfg", std::string(11, '\0'));
  PassFileSystemTime(dir / "ExtraPay.cfg");
  Keep("extra-pay months");
  Keep("payslips");
  LookAtKeptFiles();
  EXPECT_TRUE(RefreshKeptData().empty());

  const std::uint64_t changes = KeptFileChangeCount();
  WriteBytes("ExtraPay.cfg", std::string(22, '\0'));
  LookAtKeptFiles();
  EXPECT_GT(KeptFileChangeCount(), changes);
  EXPECT_EQ(RefreshKeptData(), (std::vector<std::string>{"extra-pay months", "payslips"}));
  PassFileSystemTime(dir / "ExtraPay.cfg");
  LookAtKeptFiles();
  // Built again so soon after the change that a second change in its tick
  // could hide: once more, now that the file system's time has passed it.
  (void)RefreshKeptData();
  LookAtKeptFiles();
  EXPECT_TRUE(RefreshKeptData().empty());

  EXPECT_TRUE(KeptFilesGone().empty());
  fs::rename(dir / "ExtraPay.cfg", dir / "ExtraPay.away");
  EXPECT_EQ(KeptFilesGone(), std::vector<fs::path>{dir / "ExtraPay.cfg"});
}

// A piece that cannot be built now stays marked for a later call; one tied
// to its thread is built only there.
TEST_F(KeptDataTest, APieceLeftForLaterOrForItsThreadStaysMarked) {
  Keep("payment-kind catalogue", KeptRefresh::Later);
  Keep("old years' rests", KeptRefresh::Changed, KeptOn::ThisThread);
  KeptTableReloaded(kTablePaymentKinds);
  WriteBytes("OldYearsRests.bin", "x");
  LookAtKeptFiles();

  std::vector<std::string> elsewhere;
  std::thread([&] { elsewhere = RefreshKeptData(); }).join();
  EXPECT_TRUE(elsewhere.empty());
  EXPECT_TRUE(AnyKeptDataMarked());

  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"old years' rests"});
  EXPECT_TRUE(AnyKeptDataMarked());
  results_["payment-kind catalogue"] = KeptRefresh::Unchanged;
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"payment-kind catalogue"});
  EXPECT_FALSE(AnyKeptDataMarked());
}

// A keeper the register has no row for is kept, and named.
TEST_F(KeptDataTest, AKeeperWithoutARowIsNamed) {
  Keep("work calendar");
  Keep("a copy of something");
  EXPECT_EQ(UnlistedKeepers(), std::vector<std::string>{"a copy of something"});
  EXPECT_EQ(RegisteredKeepers(),
            (std::vector<std::string>{"work calendar", "a copy of something"}));
  ForgetKeptData("a copy of something");
  EXPECT_TRUE(UnlistedKeepers().empty());
}
