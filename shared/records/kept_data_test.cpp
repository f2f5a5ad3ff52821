#include "shared/records/kept_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <type_traits>

#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/failing_opens.h"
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
    KeepWith(name, [this, name = std::string(name)] {
      built_.push_back(name);
      return results_[name];
    }, on);
  }
  // The keeper of the piece on its holder, made again with the call.
  void KeepWith(std::string_view name, std::function<KeptRefresh()> rebuild,
                KeptOn on = KeptOn::AnyThread) {
    auto& holder = holders_[std::string(name)];
    holder.reset();
    holder = std::make_unique<KeptPiece<>>(name, std::move(rebuild), on);
    holder->Keep();
  }
  std::vector<std::string> TakeBuilt() { return std::exchange(built_, {}); }
  static bool Built(const std::vector<std::string>& built, std::string_view name) {
    return std::find(built.begin(), built.end(), name) != built.end();
  }

  void WriteBytes(std::string_view name, std::string_view text) {
    ASSERT_TRUE(WriteWholeFile(dir / name, std::span(reinterpret_cast<const std::uint8_t*>(
                                                         text.data()),
                                                     text.size())));
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
  std::map<std::string, KeptRefresh> results_;
  std::map<std::string, std::unique_ptr<KeptPiece<>>> holders_;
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

// Where no probe of the file system's time can be made, a piece built from
// a file whose stamp was too recent to trust is built once more after the
// coarsest step of a file system's clock has passed: a change of the same
// size in the tick of the build, which leaves the stamp as it was, is taken
// up; then the piece stays while the stamp does.
TEST_F(KeptDataTest, WithoutAProbeASameSizeChangeInTheTickOfTheBuildIsTakenUp) {
  const NoProbeFiles noProbe;
  const CoarseFileSystemTimes coarse;
  WriteBytes("ExtraPay.cfg", std::string(11, '\0'));
  Keep("extra-pay months");
  const FileStamp before = *StampAt(dir / "ExtraPay.cfg");
  WriteBytes("ExtraPay.cfg", std::string(11, '\1'));
  ASSERT_EQ(StampAt(dir / "ExtraPay.cfg"), before);
  LookAtKeptFiles();
  EXPECT_TRUE(RefreshKeptData().empty());  // the step may still run
  PassTimeStep();
  LookAtKeptFiles();
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"extra-pay months"});
  LookAtKeptFiles();
  EXPECT_TRUE(RefreshKeptData().empty());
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
  holders_["a copy of something"]->Forget();
  EXPECT_TRUE(UnlistedKeepers().empty());
}

// Only a holder registers a keeper: a piece kept without one does not
// compile into the register.
template <class Key>
concept RegistersWith = requires(std::string_view name, std::function<KeptRefresh()> rebuild) {
  KeepData(Key{}, name, rebuild);
};
static_assert(!RegistersWith<KeptPieceKey>);
static_assert(!std::is_default_constructible_v<KeptPieceKey>);

// A holder is listed from the moment it is made, registered only while its
// keeper keeps the piece, and goes from the list with it.
TEST_F(KeptDataTest, AHolderIsListedAndRegistersItsKeeper) {
  const auto listed = [](std::string_view name) {
    const std::vector<std::string> holders = KeptPieceHolders();
    return std::find(holders.begin(), holders.end(), name) != holders.end();
  };
  {
    KeptPiece<std::vector<int>> piece("a copy of something", [] { return KeptRefresh::Changed; });
    EXPECT_TRUE(listed("a copy of something"));
    EXPECT_TRUE(RegisteredKeepers().empty());
    piece.Piece().push_back(1);
    piece.Keep();
    EXPECT_EQ(RegisteredKeepers(), std::vector<std::string>{"a copy of something"});
    EXPECT_EQ(piece.Piece(), std::vector<int>{1});
    piece.Forget();
    EXPECT_TRUE(RegisteredKeepers().empty());
  }
  EXPECT_FALSE(listed("a copy of something"));
}

// A change of a file is counted once, whoever looks and however long its
// piece waits to be built (on its own thread): a calculation on another
// thread that compares the count is made again once, never for ever.  A
// file written again with the same bytes is built again and changes
// nothing computed from it.
TEST_F(KeptDataTest, AChangeIsCountedOnceHoweverLongItsPieceWaits) {
  WriteBytes("OldYearsRests.bin", "x");
  WriteBytes("ExtraPay.cfg", std::string(11, '\0'));
  PassFileSystemTime(dir / "OldYearsRests.bin");
  PassFileSystemTime(dir / "ExtraPay.cfg");
  Keep("old years' rests", KeptRefresh::Changed, KeptOn::ThisThread);
  Keep("extra-pay months", KeptRefresh::Unchanged);
  Keep("payslips");

  const std::uint64_t before = KeptFileChangeCount();
  WriteBytes("OldYearsRests.bin", "y");
  PassFileSystemTime(dir / "OldYearsRests.bin");
  std::thread([] {
    for (int look = 0; look < 3; ++look) {
      LookAtKeptFiles();
      (void)RefreshKeptData();
    }
  }).join();
  EXPECT_EQ(KeptFileChangeCount(), before + 1);
  EXPECT_TRUE(TakeBuilt().empty());
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"old years' rests"});

  // The same bytes again: counted once, built again, nothing computed from it.
  WriteBytes("ExtraPay.cfg", std::string(11, '\0'));
  LookAtKeptFiles();
  LookAtKeptFiles();
  EXPECT_EQ(KeptFileChangeCount(), before + 2);
  EXPECT_EQ(RefreshKeptData(), std::vector<std::string>{"extra-pay months"});
}

// A file a piece was built from that is gone stays gone for the register,
// also after a refresh that found it missing: the piece is not built from
// its absence, it and what is computed from it name the file, the user is
// told once; once the file is back, both are built again.
TEST_F(KeptDataTest, AFileGoneStaysGoneUntilItIsBack) {
  WriteBytes("ExtraPay.cfg", std::string(11, '\0'));
  Keep("extra-pay months");
  Keep("payslips");
  const fs::path file = dir / "ExtraPay.cfg";
  fs::rename(file, dir / "ExtraPay.away");
  for (int look = 0; look < 2; ++look) {
    LookAtKeptFiles();
    EXPECT_TRUE(RefreshKeptData().empty());
  }
  EXPECT_TRUE(TakeBuilt().empty());
  EXPECT_EQ(KeptFilesGone(), std::vector<fs::path>{file});
  EXPECT_EQ(KeptFileFaults(), (std::vector<KeptFileFault>{{file, 0}}));
  EXPECT_EQ(KeptPieceFault("payslips"), (KeptFileFault{file, 0}));
  EXPECT_EQ(TakeUntoldKeptFileFaults(), (std::vector<KeptFileFault>{{file, 0}}));
  EXPECT_TRUE(TakeUntoldKeptFileFaults().empty());

  fs::rename(dir / "ExtraPay.away", file);
  LookAtKeptFiles();
  EXPECT_EQ(RefreshKeptData(), (std::vector<std::string>{"extra-pay months", "payslips"}));
  EXPECT_TRUE(KeptFileFaults().empty());
  EXPECT_EQ(KeptPieceFault("payslips"), std::nullopt);
}

// A file the start's warning named is not told again when the register
// finds it later; once it is back and gone again, it is.
TEST_F(KeptDataTest, AFaultToldAtTheStartIsNotToldAgain) {
  WriteBytes("ExtraPay.cfg", std::string(11, '\0'));
  Keep("extra-pay months");
  const fs::path file = dir / "ExtraPay.cfg";
  NoteKeptFileFaultsTold({{file, 0}});
  fs::rename(file, dir / "ExtraPay.away");
  LookAtKeptFiles();
  (void)RefreshKeptData();
  EXPECT_EQ(KeptFileFaults(), (std::vector<KeptFileFault>{{file, 0}}));
  EXPECT_TRUE(TakeUntoldKeptFileFaults().empty());

  fs::rename(dir / "ExtraPay.away", file);
  LookAtKeptFiles();
  (void)RefreshKeptData();
  EXPECT_TRUE(TakeUntoldKeptFileFaults().empty());
  fs::rename(file, dir / "ExtraPay.away");
  LookAtKeptFiles();
  (void)RefreshKeptData();
  EXPECT_EQ(TakeUntoldKeptFileFaults(), (std::vector<KeptFileFault>{{file, 0}}));
}

// A keeper that cannot read its file keeps its piece and says so (or meets
// a failed read): the register names the file for the piece and what is
// computed from it, tries again at each refresh, and builds what is
// computed from it once the file is read.
TEST_F(KeptDataTest, AFileItsKeeperCannotReadIsNamedUntilItIsRead) {
  WriteBytes("ExtraPay.cfg", std::string(11, '\0'));
  WriteBytes("PayrollCalculationSettings.cfg", std::string(16, '\0'));
  const fs::path extraPay = dir / "ExtraPay.cfg";
  const fs::path settings = dir / "PayrollCalculationSettings.cfg";
  PassFileSystemTime(extraPay);
  PassFileSystemTime(settings);
  Keep("extra-pay months", KeptRefresh::Unreadable);
  KeepWith("calculation settings", [&] {
    std::array<std::uint8_t, 16> bytes{};
    (void)ReadFilePrefix(settings, bytes);
    return KeptRefresh::Unchanged;
  });
  Keep("payslips");
  WriteBytes("ExtraPay.cfg", std::string(22, '\0'));
  LookAtKeptFiles();
  EXPECT_FALSE(Built(RefreshKeptData(), "extra-pay months"));
  EXPECT_EQ(KeptPieceFault("extra-pay months"), (KeptFileFault{extraPay, EIO}));
  EXPECT_EQ(KeptPieceFault("payslips"), (KeptFileFault{extraPay, EIO}));
  EXPECT_TRUE(AnyKeptDataMarked());

  results_["extra-pay months"] = KeptRefresh::Unchanged;
  WriteBytes("PayrollCalculationSettings.cfg", std::string(16, '\1'));
  {
    FailingOpens failing([&](const fs::path& path, int) {
      return path.filename() == settings.filename() ? EACCES : 0;
    });
    LookAtKeptFiles();
    const std::vector<std::string> built = RefreshKeptData();
    EXPECT_TRUE(Built(built, "extra-pay months"));
    EXPECT_FALSE(Built(built, "calculation settings"));
    EXPECT_FALSE(Built(built, "payslips"));
    EXPECT_EQ(KeptFileFaults(), (std::vector<KeptFileFault>{{settings, EACCES}}));
    EXPECT_EQ(KeptPieceFault("payslips"), (KeptFileFault{settings, EACCES}));
  }
  const std::vector<std::string> built = RefreshKeptData();
  EXPECT_TRUE(Built(built, "calculation settings"));
  EXPECT_TRUE(Built(built, "payslips"));
  EXPECT_TRUE(KeptFileFaults().empty());
}

// A table whose file another writer changed and the registry's look cannot
// read keeps its image: its file is the fault of the folder and of every
// piece that comes from the table, the pieces computed from those wait,
// and once the look reads the file again the fault ends and they are built.
TEST_F(KeptDataTest, ATableFileTheLookCannotReadIsAFaultUntilItIsRead) {
  RecordFileBuilder b;
  b.Add(TestRecord(1).Text(101, "10.00"));
  b.Add(TestRecord(2).Text(101, "20.00"));
  b.WriteTo(dir / "TaxTbl1.dat");
  ASSERT_TRUE(RegisterTable(kTableTaxMonthly, "./TaxTbl1.dat"));
  Keep("work calendar");
  Keep("monthly tax table");
  Keep("payslips");
  (void)FollowTableFiles();
  (void)RefreshKeptData();
  (void)TakeBuilt();

  // Another writer removes the last row.
  {
    TableDataContainer other;
    ASSERT_TRUE(other.Open(dir / "TaxTbl1.dat"));
    ASSERT_TRUE(other.RemoveRecord(2, true));
  }
  const fs::path file = FindTable(kTableTaxMonthly)->Path();
  const std::uint64_t changes = KeptFileChangeCount();
  {
    FailingOpens failing([](const fs::path& path, int) {
      return path.filename() == "TaxTbl1.dat" ? EACCES : 0;
    });
    for (int look = 0; look < 2; ++look) {
      EXPECT_EQ(FollowTableFiles(), 0);
      EXPECT_FALSE(Built(RefreshKeptData(), "payslips"));
    }
  }
  EXPECT_EQ(KeptFileChangeCount(), changes + 1);
  EXPECT_EQ(TableRecordCount(kTableTaxMonthly), 2);
  EXPECT_EQ(KeptFileFaults(), (std::vector<KeptFileFault>{{file, EACCES}}));
  EXPECT_EQ(KeptPieceFault("monthly tax table"), (KeptFileFault{file, EACCES}));
  EXPECT_EQ(KeptPieceFault("payslips"), (KeptFileFault{file, EACCES}));
  EXPECT_EQ(KeptPieceFault("work calendar"), std::nullopt);

  EXPECT_EQ(FollowTableFiles(), 1);
  EXPECT_EQ(TableRecordCount(kTableTaxMonthly), 1);
  EXPECT_TRUE(KeptFileFaults().empty());
  EXPECT_EQ(KeptPieceFault("payslips"), std::nullopt);
  EXPECT_EQ(RefreshKeptData(), (std::vector<std::string>{"monthly tax table", "payslips"}));
}
