// The month close of the sample company: what it archives, carries over,
// stores and grows, its refusals, the close into euro with the converter,
// and a close cut off by a crash.
#include "payroll/engine/month_close.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <semaphore>

#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/base_sums.h"
#include "payroll/engine/euro_conversion.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_key.h"
#include "payroll/engine/posted_corrections.h"
#include "payroll/engine/recalc.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/core/file_swap.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/correction_fields.h"
#include "shared/records/kept_data.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/values/dates.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/info_zip.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/failing_opens.h"
#include "testsupport/file_system_time.h"
#include "testsupport/restricted_access.h"
#include "testsupport/scoped_env.h"

namespace {

namespace fs = std::filesystem;

SampleCompanyOptions Sample(int month, int year) {
  return ArchivedSample(month, year);
}

// The sample of March 2025 without history: the close of the month is what
// counts.
SampleCompanyOptions MarchWithoutHistory() {
  SampleCompanyOptions options = Sample(3, 2025);
  options.closedMonths = 0;
  return options;
}

MonthCloseHooks Hooks(std::function<bool()> convert = {}) {
  return {PutMonthDeclarations, std::move(convert)};
}

std::string Utf8(std::string_view text) {
  return cp1251::ToUtf8(text);
}

// The employees of the sample by their case (RecordId = case + 1).
constexpr std::uint32_t kPlain = 1, kSeniority = 2, kLeaver = 8, kMidMonthHire = 9, kExtras = 10,
                        kPartTime = 11, kOvertime = 12;

}  // namespace

TEST(MonthCloseTest, ClosesTheSampleMonthIntoTheNext) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const auto before = FolderSnapshot(folder.path());

  const MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
  ASSERT_TRUE(result.ok) << (result.message.empty() ? "" : Utf8(result.message[0]));
  EXPECT_EQ(result.newMonth, 4);
  EXPECT_EQ(result.newYear, 2025);
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{4, 2025, false}));
  EXPECT_FALSE(fs::exists(folder.path() / "MonthClose"));

  // The archives are the four tables as they were.
  const auto after = FolderSnapshot(folder.path());
  for (const auto& [archive, table] : {std::pair{"Archives/S_03_25.dat", "Staff.dat"},
                                       std::pair{"Archives/SD_03_25.dat", "SalData.dat"},
                                       std::pair{"Archives/P_03_25.dat", "Payroll.dat"},
                                       std::pair{"Archives/PM_03_25.dat", "Payments.dat"}}) {
    ASSERT_TRUE(after.contains(archive)) << archive;
    EXPECT_EQ(after.at(archive), before.at(table)) << archive;
  }

  // Base sums and declaration records of March for every employee.
  for (std::uint32_t id = 1; id <= 12; ++id) {
    MonthBaseSums sums;
    EXPECT_TRUE(GetBaseSums(id, 3, 2025, sums)) << id;
    EXPECT_GT(sums.salary, 0) << id;
    RecordBuffer noi{};
    Declaration1Record declaration;
    ASSERT_TRUE(TableReadRecord(kTableDeclarationData, id, noi)) << id;
    EXPECT_TRUE(ReadDeclarationMonth(3, 2025, declaration, noi)) << id;
  }

  // The lengths of service grow by the days worked in March (31 days).
  struct Length {
    std::uint32_t id;
    FieldTag tag;
    std::string_view text;
  } lengths[] = {
      {kPlain, kStaffFieldTotalService, "15 г 3 м"_cp},
      {kSeniority, kStaffFieldSpecialityService, "12 г 4 м 5 д"_cp},
      {kLeaver, kStaffFieldTotalService, "15 г 2 м 14 д"_cp},
      {kMidMonthHire, kStaffFieldTotalService, "15 г 2 м 15 д"_cp},
      // Four hours a day count in full for the service, in half for teaching.
      {kPartTime, kStaffFieldTotalService, "15 г 3 м"_cp},
      {kPartTime, kStaffFieldTeachingService, "16 д"_cp},
  };
  for (const Length& l : lengths)
    EXPECT_EQ(FieldText(kTableStaff, l.id, l.tag), l.text) << l.id << " field " << l.tag;

  // The monthly inputs go, the kept ones stay.
  EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{10120}), "");
  EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{14002}), "");
  EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{14007}), "6.58");
  EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{14507}), "8.38");
  EXPECT_EQ(FieldText(kTablePayrollData, kOvertime, FieldTag{10110}), "");
  EXPECT_EQ(FieldText(kTableStaff, kOvertime, FieldTag{490}), "");
  for (std::uint32_t id = 1; id <= 12; ++id)
    EXPECT_EQ(FieldText(kTableStaff, id, FieldTag{600}), "") << id;
}

// One employee made ready before the close, and what the close makes of it.
struct CloseCase {
  const char* what;
  int month;
  int year;
  std::function<void()> before;
  std::function<void()> after;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.what;
}

class MonthCloseCases : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MonthCloseCases, OnTheSample) {
  const CloseCase& c = GetParam();
  SampleFolder folder(Sample(c.month, c.year));
  ASSERT_TRUE(folder.ok());
  c.before();
  folder.RecalcAll();
  const MonthCloseResult result = RunMonthClose(c.month, c.year, Hooks());
  ASSERT_TRUE(result.ok) << (result.message.empty() ? "" : Utf8(result.message[0]));
  c.after();
}

// A PCorrs record with the items of the months.
void PostCorrections(std::uint32_t id, std::initializer_list<std::pair<int, int>> months) {
  for (const auto& [m, y] : months) {
    CorrectionTotals item;
    item.month = std::uint8_t(m);
    item.year = std::uint16_t(y);
    item.wageFund = 1000;
    ASSERT_TRUE(SavePostedCorrection(id, item));
  }
}

std::vector<std::pair<int, int>> PostedMonths(std::uint32_t id) {
  std::vector<std::pair<int, int>> months;
  RecordBuffer record{};
  if (!TableReadRecord(kTablePostedCorrections, id, record)) return months;
  for (FieldTag tag = kPostedCorrectionFieldFirstItem;; ++tag) {
    std::array<std::uint8_t, 255> item{};
    if (GetField(record, tag, item) < 3) break;
    months.emplace_back(item[0], ReadU16(&item[1]));
  }
  return months;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonthCloseCases,
    ::testing::Values(
        CloseCase{"a 4-hour part-timer with 20 worked days", 3, 2025,
                  [] {
                    ASSERT_TRUE(PutFieldText(kTableStaff, kPartTime, FieldTag{364}, "12.03.2025"));
                    ASSERT_TRUE(PutFieldText(kTableStaff, kPartTime, FieldTag{230}, "1 г"_cp));
                  },
                  [] {
                    EXPECT_EQ(FieldText(kTableStaff, kPartTime, FieldTag{230}),
                              "1 г 20 д"_cp.view());
                    EXPECT_EQ(FieldText(kTableStaff, kPartTime, FieldTag{240}),
                              "15 г 2 м 20 д"_cp.view());
                    EXPECT_EQ(FieldText(kTableStaff, kPartTime, FieldTag{245}), "10 д"_cp.view());
                  }},
        CloseCase{
            "10 days added to 1 year 11 months 25 days in a 30-day month", 4, 2025,
            [] {
              ASSERT_TRUE(PutFieldText(kTableStaff, kPlain, FieldTag{364}, "21.04.2025"));
              ASSERT_TRUE(PutFieldText(kTableStaff, kPlain, FieldTag{240}, "1 г 11 м 25 д"_cp));
            },
            [] { EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{240}), "2 г 5 д"_cp.view()); }},
        CloseCase{"teaching experience that does not grow", 3, 2025,
                  [] {
                    ASSERT_TRUE(PutFieldText(kTableStaff, kPlain, FieldTag{245}, "3 г"_cp));
                    ASSERT_TRUE(PutFieldInt(kTableStaff, kPlain, kStaffFieldCloseFlags, 1, 4));
                  },
                  [] {
                    EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{245}), "3 г"_cp.view());
                    EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{240}), "15 г 3 м"_cp.view());
                  }},
        CloseCase{"an employee gone by the first day keeps his lengths", 3, 2025,
                  [] {
                    ASSERT_TRUE(PutFieldText(kTableStaff, kPlain, FieldTag{365}, "01.03.2025"));
                    ASSERT_TRUE(PutFieldText(kTableStaff, kPlain, FieldTag{245}, "2 г"_cp));
                  },
                  [] {
                    EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{240}), "15 г 2 м"_cp.view());
                    EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{245}), "2 г"_cp.view());
                  }},
        CloseCase{
            "December: flags 12 become 2 and 5 become 1, the tax tables last year's", 12, 2024,
            [] {
              ASSERT_TRUE(PutFieldInt(kTablePayrollData, 1, kSalDataFieldFlags, 12, 1));
              ASSERT_TRUE(PutFieldInt(kTablePayrollData, 2, kSalDataFieldFlags, 5, 1));
              ASSERT_TRUE(PutFieldInt(kTablePayrollData, 3, kSalDataFieldFlags, 4, 1));
            },
            [] {
              EXPECT_EQ(TableGetFieldInt(kTablePayrollData, 1, kSalDataFieldFlags, 1), 2);
              EXPECT_EQ(TableGetFieldInt(kTablePayrollData, 2, kSalDataFieldFlags, 1), 1);
              EXPECT_EQ(FieldText(kTablePayrollData, 3, kSalDataFieldFlags), "");
              const fs::path folder = GetProgramFolder();
              EXPECT_EQ(ReadFileText(folder / "TaxTbl3.dat"), ReadFileText(folder / "TaxTbl1.dat"));
              EXPECT_EQ(ReadFileText(folder / "TaxTbl4.dat"), ReadFileText(folder / "TaxTbl2.dat"));
            }},
        CloseCase{"November: the year's non-taxable incomes go", 11, 2025,
                  [] {
                    ASSERT_TRUE(PutFieldInt(kTablePayrollData, 1, FieldTag{14250}, 101, 2));
                    ASSERT_TRUE(PutFieldText(kTablePayrollData, 1, FieldTag{14251}, "120.00"));
                    ASSERT_TRUE(PutFieldText(kTablePayrollData, 1, FieldTag{14267}, "5.00"));
                  },
                  [] {
                    for (const FieldTag tag : {FieldTag{14250}, FieldTag{14251}, FieldTag{14267}})
                      EXPECT_EQ(FieldText(kTablePayrollData, 1, tag), "") << tag;
                  }},
        CloseCase{
            "October keeps the non-taxable incomes", 10, 2025,
            [] { ASSERT_TRUE(PutFieldText(kTablePayrollData, 1, FieldTag{14251}, "120.00")); },
            [] { EXPECT_EQ(FieldText(kTablePayrollData, 1, FieldTag{14251}), "120.00"); }},
        CloseCase{
            "the advance of next month becomes the month's advance", 3, 2025,
            [] { ASSERT_TRUE(PutFieldText(kTablePayrollData, kExtras, FieldTag{14402}, "50.00")); },
            [] {
              EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{14002}), "50.00");
              EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{14402}), "50.00");
            }},
        CloseCase{"the posted correction of the next month goes", 3, 2025,
                  [] {
                    PostCorrections(kPlain, {{4, 2025}, {5, 2025}, {3, 2025}});
                  },
                  [] {
                    EXPECT_EQ(PostedMonths(kPlain),
                              (std::vector<std::pair<int, int>>{{5, 2025}, {3, 2025}}));
                  }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST(MonthCloseTest, APayslipMarkedAsChangedByHandIsUnmarked) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  ASSERT_TRUE(PutFieldInt(kTablePayslips, kPlain, FieldTag{101}, 1, 1));
  ASSERT_TRUE(RunMonthClose(3, 2025, Hooks()).ok);
  EXPECT_EQ(TableGetFieldInt(kTablePayslips, kPlain, FieldTag{101}, 1), 0);
  // The archive keeps the payslip of the month as it was.
  PayrollRecord archived;
  ASSERT_TRUE(ReadArchivedPayroll(kPlain, 3, 2025, archived));
  EXPECT_EQ(archived.flags, 1);
}

TEST(MonthCloseTest, ATableThatWasNotLoadedWholeStopsTheCloseBeforeAnythingChanges) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  // BasSum1.dat cut short in a record: loaded as far as it is sound, and
  // never written over.
  CutShort(folder.path() / "BasSum1.dat", 5);
  (void)FindTable(kTableBaseSums)->Open(folder.path() / "BasSum1.dat");  // damaged: protected
  ASSERT_TRUE(FindTable(kTableBaseSums)->IsWriteProtected());
  const auto before = FolderSnapshot(folder.path());

  const MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.file, folder.path() / "BasSum1.dat");
  ASSERT_GE(result.message.size(), 3u);
  EXPECT_EQ(result.message[2], cp1251::FromUtf8((folder.path() / "BasSum1.dat").string()));
  EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
}

// System.cfg set back by hand to a month closed already, or to one before
// the newest closed month (the sample's closed months run from 03.2024 to
// 02.2025), or set forward past months not closed: the close refuses it,
// naming the months, and writes nothing.
TEST(MonthCloseTest, AMonthClosedAlreadyOrBeforeTheLastClosedOneIsNeverClosed) {
  struct Case {
    int month, year;
    const char* told;  // the second line
  } cases[] = {
      {2, 2025, "Месец 02.2025 г. е приключен: архивите му са в папката Archives."},
      {1, 2024, "Месец 01.2024 г. е преди последния приключен месец 02.2025 г."},
      // Set forward past months never closed.
      {5, 2025, "Месеците 03.2025 - 04.2025 г. не са приключени."},
      {4, 2025, "Месец 03.2025 г. не е приключен."},
  };
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  ASSERT_TRUE(fs::exists(folder.path() / "Archives/S_02_25.dat"));
  ASSERT_FALSE(fs::exists(folder.path() / "Archives/S_01_24.dat"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    ASSERT_TRUE(UpdateSystemSettings([&](SystemSettings& s) {
      s.SetCurrentMonth(c.month);
      s.SetCurrentYear(c.year);
      return true;
    }));
    const auto before = FolderSnapshot(folder.path());
    const MonthCloseResult result = RunMonthClose(c.month, c.year, Hooks());
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.message.size(), 3u);
    EXPECT_EQ(result.message[1], cp1251::FromUtf8(c.told));
    EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
  }
}

// A file of Archives named like a month archive that is none the programs
// could have closed (a year "99" read as 2099, an empty file, a folder, a
// file of a month within a year that is no record file) is
// passed over in finding the newest closed month, and the close refuses,
// naming it, writing nothing; once it is moved away, the month closes.
TEST(MonthCloseTest, AStrayFileNamedLikeAMonthArchiveIsNamedInTheRefusal) {
  struct Case {
    const char* name;
    enum { File, Empty, Folder } kind;
  } cases[] = {{"P_12_99.dat", Case::File},
               {"S_04_25.dat", Case::Empty},
               {"PM_06_25.dat", Case::Folder},
               {"SD_07_25.dat", Case::File}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleFolder folder(Sample(3, 2025));
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    const fs::path stray = folder.path() / "Archives" / c.name;
    if (c.kind == Case::Folder)
      fs::create_directories(stray);
    else
      WriteFileText(stray, c.kind == Case::File ? "december 1999" : "");
    EXPECT_EQ(NewestClosedMonth(), MakeMonthKey(2, 2025));
    EXPECT_EQ(FindClosedMonthArchives(MakeMonthKey(3, 2025)).strays,
              std::vector<std::string>{c.name});
    const auto before = FolderSnapshot(folder.path());
    MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, (std::vector<std::string>{
                                  "Месецът не е приключен."_cp.c_str(),
                                  "В папката Archives има файлове с имена на архиви на месец,"_cp.c_str(),
                                  "които не са архиви на приключен месец:"_cp.c_str(), c.name,
                                  "Преместете ги извън папката Archives."_cp.c_str()}));
    EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
    fs::remove_all(stray);
    result = RunMonthClose(3, 2025, Hooks());
    EXPECT_TRUE(result.ok) << (result.message.empty() ? "" : Utf8(result.message[0]));
  }
}

// A restore of the backup of a month's close undoes that close: its
// archives go aside, byte for byte, and the month closes again to the same
// archives.
TEST(MonthCloseTest, ARestoreUndoesACloseAndTheMonthClosesAgainToTheSameArchives) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const BackupResult backup = BackupDataFiles(2025);
  ASSERT_TRUE(backup.ok) << Utf8(backup.reason);
  ASSERT_TRUE(RunMonthClose(3, 2025, Hooks()).ok);
  const auto closed = FolderSnapshot(folder.path());
  const std::vector<std::string> archives = {"S_03_25.dat", "SD_03_25.dat", "P_03_25.dat",
                                             "PM_03_25.dat"};

  const fs::path scratch = folder.path() / std::string(kZipScratchFolder);
  fs::create_directories(scratch);
  for (const fs::path& zip : backup.archives) fs::copy_file(zip, scratch / zip.filename());
  const RestoreResult restored = RestoreArchives(folder.path(), scratch);
  fs::remove_all(scratch);
  ASSERT_TRUE(restored.ok) << restored.file << " " << Utf8(restored.reason);
  EXPECT_EQ(restored.undone, std::vector<int>{MakeMonthKey(3, 2025)});
  for (const std::string& name : archives) {
    EXPECT_FALSE(fs::exists(folder.path() / "Archives" / name)) << name;
    EXPECT_EQ(ReadFileText(restored.keptFolder / name), closed.at("Archives/" + name)) << name;
  }
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));

  ASSERT_TRUE(RunMonthClose(3, 2025, Hooks()).ok);
  for (const std::string& name : archives)
    EXPECT_EQ(ReadFileText(folder.path() / "Archives" / name), closed.at("Archives/" + name))
        << name;
}

TEST(MonthCloseTest, AnUnfinishedCloseMustBeDealtWithFirst) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  {
    FileSwap swap(folder.path(), std::string(kMonthCloseJournal));
    ASSERT_TRUE(swap.Begin());
    ASSERT_TRUE(swap.Preserve("Staff.dat"));
    ASSERT_TRUE(swap.Commit());
  }
  const auto before = FolderSnapshot(folder.path());
  const MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(FolderSnapshot(folder.path()), before);
}

// A close (or a conversion) that another program is making holds its
// journal: a close started meanwhile says so and leaves it alone, the
// other's half-made journal too, changing nothing.
TEST(MonthCloseTest, ACloseAnotherProgramIsMakingIsLeftToIt) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  for (const std::string_view journal : {kMonthCloseJournal, kEuroConversionJournal}) {
    SCOPED_TRACE(journal);
    FileSwap other(folder.path(), std::string(journal));
    ASSERT_TRUE(other.Begin());
    ASSERT_TRUE(other.StageBytes("Other.dat", Bytes("the other program's")));
    const auto before = FolderSnapshot(folder.path());
    const MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, (std::vector<std::string>{"Месецът не е приключен."_cp.c_str(),
                                                        MonthCloseAtWorkText()}));
    EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
    ASSERT_TRUE(other.Commit());
    ASSERT_TRUE(other.RollBack());
  }
  EXPECT_TRUE(RunMonthClose(3, 2025, Hooks()).ok);
}

// ---- the close into euro ------------------------------------------------------------

namespace {

// The sample of December 2025 with employee 1 on a salary of 1 000 leva.
class CloseIntoEuro : public ::testing::Test {
 protected:
  CloseIntoEuro() : folder(Sample(12, 2025)) {}
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(PutFieldText(kTableStaff, kPlain, FieldTag{350}, "1000.00"));
    folder.RecalcAll();
    before = FolderSnapshot(folder.path());
  }
  // The converter run as the payroll program runs it.
  static bool RunConverter() {
    return RunEuroConverter(MONDRAVEL_PROGRAM, GetProgramFolder()) == 0;
  }

  SampleFolder folder;
  std::map<std::string, std::string> before;
};

}  // namespace

TEST_F(CloseIntoEuro, OpensJanuaryInEuroOnceTheConverterHasFinished) {
  StoredMonth whileConverting;
  const MonthCloseResult result = RunMonthClose(12, 2025, Hooks([&] {
                                                  whileConverting = ReadStoredMonth();
                                                  return RunConverter();
                                                }));
  ASSERT_TRUE(result.ok) << (result.message.empty() ? "" : Utf8(result.message[1]));
  // December stays the open month while the converter runs.
  EXPECT_EQ(whileConverting, (StoredMonth{12, 2025, true}));
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{1, 2026, false}));
  EXPECT_TRUE(IsEuroConverted(folder.path()));
  EXPECT_FALSE(fs::exists(folder.path() / "MonthClose"));
  // The tables are read again after the conversion: salaries in euro.
  EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{350}), "511.30");
  // December's archives and last year's tax table stay in leva.
  EXPECT_EQ(ReadFileText(folder.path() / "Archives/S_12_25.dat"), before.at("Staff.dat"));
  EXPECT_EQ(ReadFileText(folder.path() / "TaxTbl3.dat"), before.at("TaxTbl1.dat"));
  RecordBuffer archived{};
  ASSERT_TRUE(ReadArchivedRecord(kTableStaff, kPlain, 12, 2025, archived));
  EXPECT_EQ(GetFieldText(archived, FieldTag{350}), "1000.00");
}

TEST_F(CloseIntoEuro, TheConverterNeverRunsAgainOnJanuary) {
  ASSERT_TRUE(RunMonthClose(12, 2025, Hooks(RunConverter)).ok);
  const fs::path marker = folder.path() / "EuroConversion.txt";
  for (const bool markerLost : {false, true}) {
    if (markerLost) {
      ASSERT_TRUE(fs::remove(marker));
    }
    const auto converted = FolderSnapshot(folder.path());
    EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {folder.path().string()}), 1) << markerLost;
    EXPECT_EQ(Differences(converted, FolderSnapshot(folder.path())), std::vector<std::string>{})
        << markerLost;
  }
}

TEST_F(CloseIntoEuro, AConversionThatDidNotFinishLeavesDecemberAsItWas) {
  struct Case {
    const char* what;
    std::function<bool()> converter;
  } cases[] = {
      {"no converter", {}},
      {"a converter that reports success but leaves no marker", [] { return true; }},
      {"a converter that converted but ended with an error",
       [] {
         RunConverter();
         return false;
       }},
      {"a converter that refused",
       [] {
         WriteFileText(GetProgramFolder() / "EuroConversion.txt", "left over");
         return RunConverter();
       }},
  };
  for (const Case& c : cases) {
    const MonthCloseResult result = RunMonthClose(12, 2025, Hooks(c.converter));
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_FALSE(result.message.empty()) << c.what;
    EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{350}), "1000.00") << c.what;
  }
}

// ---- a close cut off by a crash -------------------------------------------------------

TEST_F(CloseIntoEuro, ACloseCutOffIsFoundAtTheNextStartAndPutBack) {
  TempDir crash;
  RunMonthClose(12, 2025, Hooks([&] {
                  CopyFolder(GetProgramFolder(), crash / "data");
                  return false;
                }));
  SetProgramFolder(crash / "data");
  const UnfinishedMonthClose found = FindUnfinishedMonthClose();
  EXPECT_TRUE(found.found);
  EXPECT_TRUE(found.journal);
  EXPECT_FALSE(found.canFinish);
  EXPECT_EQ(std::pair(found.month, found.year), std::pair(12, 2025));
  EXPECT_EQ(std::pair(found.nextMonth, found.nextYear), std::pair(1, 2026));

  ASSERT_TRUE(RollBackUnfinishedMonthClose());
  EXPECT_EQ(Differences(before, FolderSnapshot(crash / "data")), std::vector<std::string>{});
  EXPECT_FALSE(FindUnfinishedMonthClose().found);
  SetProgramFolder(folder.path());
}

TEST_F(CloseIntoEuro, ACloseCutOffAfterTheConversionIsFinishedAtTheNextStart) {
  TempDir crash;
  RunMonthClose(12, 2025, Hooks([&] {
                  const bool converted = RunConverter();
                  CopyFolder(GetProgramFolder(), crash / "data");
                  (void)converted;
                  return false;
                }));
  SetProgramFolder(crash / "data");
  const UnfinishedMonthClose found = FindUnfinishedMonthClose();
  EXPECT_TRUE(found.found);
  EXPECT_TRUE(found.canFinish);
  ASSERT_TRUE(FinishUnfinishedMonthClose());
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{1, 2026, false}));
  EXPECT_FALSE(fs::exists(crash / "data/MonthClose"));
  EXPECT_FALSE(FindUnfinishedMonthClose().found);
  TableDataContainer staff;
  ASSERT_TRUE(staff.Open(crash / "data/Staff.dat"));
  RecordBuffer record{};
  ASSERT_TRUE(staff.ReadRecordAt(staff.IndexOf(kPlain), record));
  EXPECT_EQ(GetFieldText(record, FieldTag{350}), "511.30");
  SetProgramFolder(folder.path());
}

TEST(MonthCloseTest, AFlagLeftWithoutAJournalIsToldAndCleared) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  SystemSettings settings = GetSystemSettings();
  settings.SetMonthCloseRunning(true);
  SetSystemSettings(settings);
  ASSERT_TRUE(SaveSystemSettings());
  const UnfinishedMonthClose found = FindUnfinishedMonthClose();
  EXPECT_TRUE(found.found);
  EXPECT_FALSE(found.journal);
  EXPECT_FALSE(found.canFinish);
  EXPECT_EQ(std::pair(found.month, found.year), std::pair(3, 2025));
  ASSERT_TRUE(ClearMonthCloseFlag());
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
  EXPECT_FALSE(FindUnfinishedMonthClose().found);
}

TEST(MonthCloseTest, AJournalLeftAfterTheNewMonthIsToldAndGoesAtTheNextStartOrClose) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const fs::path journal = folder.path() / "MonthClose";
  MonthCloseResult result;
  {
    // From the store of the new month on, nothing in the journal can be
    // removed.
    int settingsWrites = 0;
    FailingOpens lockJournal([&](const fs::path& path, int flags) {
      const std::string name = path.filename().string();
      if ((flags & O_CREAT) != 0 && name.find("System.cfg") != std::string::npos &&
          name.ends_with(".tmp") && ++settingsWrites == 2)
        SetReadOnlyFolder(journal);
      return 0;
    });
    result = RunMonthClose(3, 2025, Hooks());
  }
  SetReadOnlyFolder({});
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.file, journal);
  ASSERT_FALSE(result.message.empty());
  EXPECT_NE(Utf8(result.message[0]).find("приключен"), std::string::npos);
  EXPECT_NE(
      std::find(result.message.begin(), result.message.end(), cp1251::FromUtf8(journal.string())),
      result.message.end());
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{4, 2025, false}));
  // Found as a close that stored its new month: nothing to put back.
  UnfinishedMonthClose found = FindUnfinishedMonthClose();
  EXPECT_TRUE(found.found);
  EXPECT_TRUE(found.journal);
  EXPECT_TRUE(found.stored);
  EXPECT_FALSE(found.canFinish);

  // The next start only removes it.
  TempDir start;
  CopyFolder(folder.path(), start / "data");
  SetProgramFolder(start / "data");
  auto before = FolderSnapshot(start / "data");
  std::erase_if(before, [](const auto& file) { return file.first.starts_with("MonthClose/"); });
  ASSERT_TRUE(FinishUnfinishedMonthClose());
  EXPECT_FALSE(fs::exists(start / "data/MonthClose"));
  EXPECT_FALSE(FindUnfinishedMonthClose().found);
  EXPECT_EQ(Differences(before, FolderSnapshot(start / "data")), std::vector<std::string>{});
  SetProgramFolder(folder.path());

  // Nor does it stop the next close.
  const MonthCloseResult next = RunMonthClose(4, 2025, Hooks());
  EXPECT_TRUE(next.ok) << (next.message.empty() ? "" : Utf8(next.message.back()));
  EXPECT_TRUE(next.message.empty());
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{5, 2025, false}));
  EXPECT_FALSE(fs::exists(journal));
}

TEST(MonthCloseTest, AFileAnotherProgramChangesDuringTheCloseStopsIt) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  std::map<std::string, std::string> changed;
  MonthCloseHooks hooks = Hooks();
  // The personnel program writes an employee's record meanwhile.
  const auto otherWrites = [&] {
    TableDataContainer other;
    ASSERT_TRUE(other.Open(folder.path() / "Staff.dat"));
    RecordBuffer record{};
    ASSERT_TRUE(other.ReadRecordAt(other.IndexOf(kPlain), record));
    SetFieldText(record, FieldTag{130}, "Петров"_cp, record.size());
    ASSERT_TRUE(other.ReplaceRecord(record, true));
    changed = FolderSnapshot(folder.path());
    std::erase_if(changed, [](const auto& file) { return file.first.starts_with("MonthClose/"); });
  };
  hooks.storeDeclarations = [&](int month, int year) {
    const bool stored = PutMonthDeclarations(month, year);
    otherWrites();
    return stored;
  };
  const MonthCloseResult result = RunMonthClose(3, 2025, hooks);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.file, folder.path() / "Staff.dat");
  // The other program's record is kept, and nothing of the close is there.
  EXPECT_EQ(Differences(changed, FolderSnapshot(folder.path())), std::vector<std::string>{});
  EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{130}), "Петров"_cp.view());
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
}

// StaffHolidayBases.bin entry by entry.
std::vector<StaffHolidayBase> HolidayBaseEntries(const fs::path& file) {
  const std::string bytes = ReadFileText(file);
  std::vector<StaffHolidayBase> entries;
  for (std::size_t at = 0; at + kStaffHolidayBaseSize <= bytes.size(); at += kStaffHolidayBaseSize)
    entries.push_back(ParseStaffHolidayBase(std::span<const std::uint8_t, kStaffHolidayBaseSize>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, kStaffHolidayBaseSize)));
  return entries;
}

void WriteHolidayBaseEntries(const fs::path& file, const std::vector<StaffHolidayBase>& entries) {
  std::vector<std::uint8_t> bytes(entries.size() * kStaffHolidayBaseSize);
  for (std::size_t n = 0; n < entries.size(); ++n)
    StoreStaffHolidayBase(entries[n], SpanAt<kStaffHolidayBaseSize>(bytes, n * kStaffHolidayBaseSize));
  ASSERT_TRUE(WriteWholeFile(file, std::span<const std::uint8_t>(bytes)));
}

// A holiday-bases file with an entry per employee and month (as a faulty
// writer leaves it): the close merges the entries of the year it closes
// into one per employee with every month, and copies every other entry
// through as it is.  Two entries of its year that disagree on a month stop
// it, the file named as damaged, and nothing is changed.
TEST(MonthCloseTest, EntriesOfAnEmployeeAndYearMetMoreThanOnceAreMergedNotLost) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const fs::path file = folder.path() / "StaffHolidayBases.bin";
  std::vector<StaffHolidayBase> split;
  for (const StaffHolidayBase& entry : HolidayBaseEntries(file)) {
    for (std::size_t m = 0; m < 12; ++m) {
      if (entry.bases[m] == 0) continue;
      StaffHolidayBase month{entry.recordId, entry.year, {}};
      month.bases[m] = entry.bases[m];
      split.push_back(month);
    }
  }
  // Every employee has January and February 2025, and months of 2024.
  ASSERT_GT(split.size(), 12u * 3);
  WriteHolidayBaseEntries(file, split);

  ASSERT_TRUE(RunMonthClose(3, 2025, Hooks()).ok);
  std::vector<StaffHolidayBase> others, closedYear;
  for (const StaffHolidayBase& entry : HolidayBaseEntries(file))
    (entry.year == 2025 ? closedYear : others).push_back(entry);
  std::vector<StaffHolidayBase> othersBefore;
  std::map<std::uint32_t, StaffHolidayBase> expected;
  for (const StaffHolidayBase& entry : split) {
    if (entry.year != 2025) {
      othersBefore.push_back(entry);
      continue;
    }
    auto& merged = expected.try_emplace(entry.recordId, StaffHolidayBase{entry.recordId, 2025, {}})
                       .first->second;
    ASSERT_TRUE(MergeHolidayBaseMonths(merged, entry));
  }
  EXPECT_EQ(others, othersBefore);
  // One entry of 2025 per employee (the new hire's new), with March too.
  ASSERT_EQ(closedYear.size(), 12u);
  for (const StaffHolidayBase& entry : closedYear) {
    SCOPED_TRACE(testing::Message() << "employee " << entry.recordId);
    StaffHolidayBase want{entry.recordId, 2025, {}};
    if (expected.contains(entry.recordId)) want = expected.at(entry.recordId);
    MonthBaseSums sums;
    ASSERT_TRUE(GetBaseSums(entry.recordId, 3, 2025, sums));
    want.bases[2] = MoneyToCents(sums.holidayBase);
    EXPECT_EQ(entry, want);
  }
  EXPECT_EQ(std::count_if(closedYear.begin(), closedYear.end(),
                          [](const auto& e) { return e.bases[0] != 0 && e.bases[1] != 0; }),
            11);

}

TEST(MonthCloseTest, EntriesOfTheClosedYearThatDisagreeStopTheClose) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const fs::path file = folder.path() / "StaffHolidayBases.bin";
  // A second entry of 2025 of one employee with another base for January.
  std::vector<StaffHolidayBase> damaged = HolidayBaseEntries(file);
  const auto january = std::find_if(damaged.begin(), damaged.end(), [](const auto& e) {
    return e.recordId == kPlain && e.year == 2025;
  });
  ASSERT_NE(january, damaged.end());
  ASSERT_NE(january->bases[0], 0);
  StaffHolidayBase other{kPlain, 2025, {}};
  other.bases[0] = january->bases[0] + 100;
  damaged.insert(january + 1, other);
  WriteHolidayBaseEntries(file, damaged);
  const auto damagedBefore = FolderSnapshot(folder.path());
  const MonthCloseResult refused = RunMonthClose(3, 2025, Hooks());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.file, file);
  ASSERT_GE(refused.message.size(), 3u);
  EXPECT_NE(refused.message[1].find("повреден"_cp), std::string::npos);
  EXPECT_EQ(Differences(damagedBefore, FolderSnapshot(folder.path())), std::vector<std::string>{});
}

// The declaration records of the month cannot all be put in: the month is
// not closed, the user is told which file, and the folder and the tables in
// memory are as they were.
TEST(MonthCloseTest, DeclarationsThatCannotBeStoredLeaveTheMonthAsItWas) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const auto before = FolderSnapshot(folder.path());
  // A monthly input the close's first step takes out.
  const std::string input = FieldText(kTablePayrollData, kExtras, FieldTag{10120});
  ASSERT_NE(input, "");
  MonthCloseHooks hooks = Hooks();
  hooks.storeDeclarations = [](int month, int year) {
    (void)PutMonthDeclarations(month, year);
    return false;
  };
  const MonthCloseResult result = RunMonthClose(3, 2025, hooks);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.file, folder.path() / "NOIData.dat");
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
  // The tables in memory are the files' again.
  EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{10120}), input);
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
}

// The other program stores its settings in System.cfg before or while this
// one closes March: a month it moved on before is never closed again here
// (and this program follows it); a store while the close holds the folder
// is refused, and the other program told so, so nothing it was told stored
// is lost.
TEST(MonthCloseTest, WhatTheOtherProgramStoresInTheSettingsStays) {
  const ScopedEnvironment quick("DATA_WRITER_RETRY_MS", "100");
  const std::string refused =
      "failed: " + cp1251::ToUtf8(FileErrorText(FolderAtWorkError(kMonthCloseJournal)));
  struct Case {
    const char* what;
    std::vector<std::string> change;  // of the other program
    bool duringTheClose;
    std::string said;  // by the other program
    bool closed;
    StoredMonth stored;
    int leaveYear;
  };
  for (const Case& c : {Case{"the month moved on before the close",
                             {"month", "4", "2025"},
                             false,
                             "ok",
                             false,
                             {4, 2025, false},
                             2020},
                        Case{"the month moved on during the close",
                             {"month", "4", "2025"},
                             true,
                             refused,
                             true,
                             {4, 2025, false},
                             2020},
                        Case{"the leave year stored during the close",
                             {"leave-year", "2024"},
                             true,
                             refused,
                             true,
                             {4, 2025, false},
                             2020}}) {
    SampleFolder folder(Sample(3, 2025));
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    ASSERT_TRUE(UpdateSystemSettings([](SystemSettings& s) {
      s.SetLeaveYear(2020);
      return true;
    }));
    std::vector<std::string> argv{DataWriterProgram().string(), "settings", folder.path().string()};
    argv.insert(argv.end(), c.change.begin(), c.change.end());
    ChildProcess other(argv);
    ASSERT_EQ(other.ReadLine(), "ready") << c.what;
    const auto store = [&] {
      ASSERT_TRUE(other.Send("go"));
      ASSERT_EQ(other.ReadLine(), c.said) << c.what;
    };
    if (!c.duringTheClose) store();
    std::map<std::string, std::string> before;
    MonthCloseHooks hooks = Hooks();
    hooks.storeDeclarations = [&](int month, int year) {
      const bool stored = PutMonthDeclarations(month, year);
      if (c.duringTheClose) store();
      return stored;
    };
    const auto archive = GetArchiveFilePath(kTablePayslips, 3, 2025);
    before = FolderSnapshot(folder.path());
    const MonthCloseResult result = RunMonthClose(3, 2025, hooks);
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(result.ok, c.closed) << c.what;
    EXPECT_EQ(ReadStoredMonth(), c.stored) << c.what;
    EXPECT_EQ(ReadSystemSettingsFile(GetSystemSettingsPath())->LeaveYear(), c.leaveYear) << c.what;
    // The program holds the month of the file.
    EXPECT_EQ(GetSystemSettings().CurrentMonth(), 4) << c.what;
    if (!c.closed) {
      ASSERT_FALSE(result.message.empty());
      EXPECT_NE(result.message[1].find("04.2025"), std::string::npos) << c.what;
      // Nothing of the close is there.
      std::erase_if(before, [](const auto& file) { return file.first == "System.cfg"; });
      auto after = FolderSnapshot(folder.path());
      std::erase_if(after, [](const auto& file) { return file.first == "System.cfg"; });
      EXPECT_EQ(Differences(before, after), std::vector<std::string>{}) << c.what;
      EXPECT_FALSE(FileExists(archive)) << c.what;
    }
  }
}

// ---- a month another program closed ----------------------------------------------------

namespace {

// The other payroll program at its work on the folder (other_salaries.cpp),
// run to its end; what it said.
std::string OtherSalaries(const std::string& work, const fs::path& folder) {
  ChildProcess other({OTHER_SALARIES_PROGRAM, work, folder.string()});
  const std::string said = other.ReadLine().value_or("");
  EXPECT_EQ(other.Wait(), 0);
  return said;
}

// The payslips of a folder's Payroll.dat and the worked hours of its
// Staff.dat, by employee.
struct MonthResults {
  std::map<std::uint32_t, PayrollRecord> payslips;
  std::map<std::uint32_t, std::string> workedHours;
};
MonthResults ResultsIn(const fs::path& folder) {
  MonthResults results;
  TableDataContainer payroll, staff;
  EXPECT_TRUE(payroll.Open(folder / "Payroll.dat"));
  EXPECT_TRUE(staff.Open(folder / "Staff.dat"));
  RecordBuffer record{};
  for (int n = 0; n < payroll.GetRecordCount(); ++n) {
    EXPECT_TRUE(payroll.ReadRecordAt(n, record));
    UnpackPayroll(results.payslips[GetRecordId(record)], record);
  }
  for (int n = 0; n < staff.GetRecordCount(); ++n) {
    EXPECT_TRUE(staff.ReadRecordAt(n, record));
    results.workedHours[GetRecordId(record)] = GetFieldText(record, kStaffFieldWorkedHours);
  }
  return results;
}

}  // namespace

// This program has made its pass of June; another program closes June, and
// this one follows as its window does (the month of System.cfg, the engine
// on it), then calculates July by its thread's pass or employee by employee
// as after an edit: July's payslips and worked hours are those a program
// started on July computes, not those of June's data still in memory.
TEST(MonthCloseTest, AMonthAnotherProgramClosedIsComputedFromItsOwnData) {
  for (const bool byThread : {true, false}) {
    SCOPED_TRACE(byThread ? "the pass" : "employee by employee");
    SampleFolder folder(Sample(6, 2025));
    ASSERT_TRUE(folder.ok());
    StartRecalcThread();
    WaitRecalcIdle();
    if (!byThread) StopRecalcThread();
    ASSERT_EQ(OtherSalaries("close", folder.path()), "ok");
    // What a program started now on July finds.
    TempDir started;
    CopyFolder(folder.path(), started.path() / "data");

    ASSERT_TRUE(FollowSystemSettingsFile());
    SetEngineMonth(7, 2025);
    if (byThread) {
      RestartRecalcPass();
      WaitRecalcIdle();
      StopRecalcThread();
    } else {
      SampleTables::RecalcAll(7, 2025);
    }

    ASSERT_EQ(OtherSalaries("pass", started.path() / "data"), "ok");
    const MonthResults followed = ResultsIn(folder.path());
    const MonthResults clean = ResultsIn(started.path() / "data");
    ASSERT_EQ(followed.payslips.size(), clean.payslips.size());
    for (const auto& [id, payslip] : clean.payslips)
      EXPECT_TRUE(followed.payslips.at(id) == payslip) << "the payslip of " << id;
    EXPECT_EQ(followed.workedHours, clean.workedHours);
  }
}

// ---- absences another program stores while this one runs ------------------------------

namespace {

// Another program stores the employee's absences in Absences.stdf, as the
// personnel program does.
void StoreAbsencesElsewhere(const fs::path& folder, std::uint32_t id, const std::string& line) {
  ChildProcess other({DataWriterProgram().string(), "text-key",
                      (folder / "Absences.stdf").string(), std::to_string(id), line});
  EXPECT_EQ(other.ReadLine(), "ok");
  EXPECT_EQ(other.Wait(), 0);
}

// The payslips of a payslip file, by employee.
std::map<std::uint32_t, PayrollRecord> PayslipsIn(const fs::path& file) {
  std::map<std::uint32_t, PayrollRecord> payslips;
  TableDataContainer payroll;
  EXPECT_TRUE(payroll.Open(file));
  RecordBuffer record{};
  for (int n = 0; n < payroll.GetRecordCount(); ++n) {
    EXPECT_TRUE(payroll.ReadRecordAt(n, record));
    UnpackPayroll(payslips[GetRecordId(record)], record);
  }
  return payslips;
}

// The background pass held at its first employee, once, until released;
// the hook goes with the object.
class FirstEmployeeHold {
 public:
  FirstEmployeeHold() {
    SetRecalcStepHook([this](int index) {
      if (index != 0 || ++holds_ > 1) return;
      reached_.release();
      released_.acquire();
    });
  }
  ~FirstEmployeeHold() { SetRecalcStepHook(nullptr); }
  FirstEmployeeHold(const FirstEmployeeHold&) = delete;
  FirstEmployeeHold& operator=(const FirstEmployeeHold&) = delete;

  void WaitReached() { reached_.acquire(); }
  void Release() { released_.release(); }

 private:
  std::binary_semaphore reached_{0}, released_{0};
  std::atomic<int> holds_{0};
};

// What a program started now on a copy of the folder computes: its pass's
// payslips.
std::map<std::uint32_t, PayrollRecord> PayslipsOfAStartOn(const fs::path& folder) {
  TempDir started;
  CopyFolder(folder, started.path() / "data");
  EXPECT_EQ(OtherSalaries("pass", started.path() / "data"), "ok");
  return PayslipsIn(started.path() / "data" / "Payroll.dat");
}

enum class StoredWhen { BeforeThePass, DuringThePass, AfterThePass };

}  // namespace

// While this program runs, another stores two days of paid leave for one
// employee and three days of sick leave for another: before this program's
// pass, while it is under way, or after it has ended.  The payslips follow
// (their absence files too), and the month closed at once after keeps them:
// each archived payslip is the one a program started on the folder then
// computes.
TEST(MonthCloseTest, AbsencesAnotherProgramStoresWhileThisOneRunsReachTheClosedMonth) {
  const struct {
    std::uint32_t id;
    std::string line;
  } absences[] = {{kPlain, "1;12000;10.03.2025;11.03.2025"},
                  {kSeniority, "2;12125;17.03.2025;19.03.2025"}};
  for (const StoredWhen when :
       {StoredWhen::BeforeThePass, StoredWhen::DuringThePass, StoredWhen::AfterThePass}) {
    SCOPED_TRACE(int(when));
    SampleCompanyOptions options = Sample(3, 2025);
    options.closedMonths = 0;  // no history: the close of the month is what counts
    SampleFolder folder(options);
    ASSERT_TRUE(folder.ok());
    const auto without = PayslipsOfAStartOn(folder.path());
    const auto store = [&] {
      for (const auto& absence : absences)
        StoreAbsencesElsewhere(folder.path(), absence.id, absence.line);
    };

    // The pass held at its first employee, once, while the other program
    // stores.
    std::optional<FirstEmployeeHold> hold;
    if (when == StoredWhen::DuringThePass) hold.emplace();
    if (when == StoredWhen::BeforeThePass) store();
    StartRecalcThread();
    if (hold) {
      hold->WaitReached();
      store();
      hold->Release();
    }
    WaitRecalcIdle();
    StopRecalcThread();
    hold.reset();
    if (when == StoredWhen::AfterThePass) store();

    const auto started = PayslipsOfAStartOn(folder.path());
    for (const auto& absence : absences) {
      SCOPED_TRACE(absence.id);
      ASSERT_FALSE(started.at(absence.id) == without.at(absence.id));
      PayrollRecord stored;
      ASSERT_TRUE(SampleFolder::StoredPayslip(absence.id, stored));
      EXPECT_EQ(stored == started.at(absence.id), when != StoredWhen::AfterThePass);
    }

    const MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
    ASSERT_TRUE(result.ok) << (result.message.empty() ? "" : Utf8(result.message[0]));
    const auto archived = PayslipsIn(GetArchiveFilePath(kTablePayslips, 3, 2025));
    ASSERT_EQ(archived.size(), started.size());
    for (const auto& [id, payslip] : started)
      EXPECT_TRUE(archived.at(id) == payslip) << "the payslip of " << id;
    for (const auto& absence : absences)
      EXPECT_EQ(ReadFileText(GetStaffAbsencesFolder() / FormatStaffAbsenceFileName(absence.id)),
                absence.line + "\r\n");
  }
}

// Absences another program stored in an Absences.stdf the close then cannot
// read stop it before anything changed: the month's payslips and
// declarations would lack them.
TEST(MonthCloseTest, AnAbsencesFileThatCannotBeReadStopsTheClose) {
  SampleCompanyOptions options = Sample(3, 2025);
  options.closedMonths = 0;
  SampleFolder folder(options);
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  StoreAbsencesElsewhere(folder.path(), kPlain, "1;12000;10.03.2025;11.03.2025");
  const auto before = FolderSnapshot(folder.path());
  MonthCloseResult result;
  {
    RestrictedAccess access(folder.path());
    access.DenyRead(folder.path() / "Absences.stdf");
    result = RunMonthClose(3, 2025, Hooks());
  }
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(result.message.size(), 3u);
  EXPECT_EQ(result.message[1], "Файлът не може да бъде прочетен:"_cp.view());
  EXPECT_NE(result.message[2].find("Absences.stdf"), std::string::npos);
  EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
}

// ---- what another program changes in the files the payslips come from -----------------

namespace {

// Another program changes one field of a record of a record file of the
// folder, as the personnel program or another copy of this one stores it.
void SetFieldElsewhere(const fs::path& folder, const std::string& file, std::uint32_t id,
                       FieldTag tag, const std::string& text) {
  EXPECT_TRUE(SetFieldAsTheOtherProgram(folder, file, id, tag.Number(), text)) << file;
}

// Another program puts the file of the folder in place whole.
void PutFileElsewhere(const fs::path& file, std::span<const std::uint8_t> bytes) {
  std::string hex;
  for (const std::uint8_t b : bytes) hex += StrPrintf("%02x", b);
  ChildProcess other({DataWriterProgram().string(), "put", file.string(), hex});
  EXPECT_EQ(other.ReadLine(), "ok") << file;
  EXPECT_EQ(other.Wait(), 0);
}

// Employee 3's own calendar of March 2025: the company's working days but
// Fridays, which fall in his week of paid leave.
std::string OwnCalendarWithoutFridays() {
  std::string line = "3;3;2025;";
  for (int day = 1; day <= 31; ++day) line += DayOfWeek(day, 3, 2025) <= 3 ? '1' : '0';
  return line;
}

// Employee 3 of the folder works by his own calendar.
void WorksByOwnCalendar(const fs::path& folder) {
  TableDataContainer staff;
  ASSERT_TRUE(staff.Open(folder / "Staff.dat"));
  RecordBuffer record{};
  ASSERT_TRUE(staff.ReadRecordAt(staff.IndexOf(3), record));
  const std::uint8_t own = 1;
  SetField(record, kStaffFieldOwnCalendar, &own, 1, record.size());
  ASSERT_TRUE(staff.StoreRecord(std::span(record.data(), MeasureRecord(record)), true));
}

// One change another program makes while this one runs, by the register's
// piece it reaches: each changes a payslip of March 2025.
struct OtherProgramChange {
  const char* kept;  // the register's row
  const char* what;
  std::function<void(const fs::path& folder)> prepare;  // before this program starts
  std::function<void(const fs::path& folder)> change;
};

const std::vector<OtherProgramChange>& OtherProgramChanges() {
  static const std::vector<OtherProgramChange> changes = {
      {"work calendar", "10 March marked a day off in Calendar.dat", {},
       [](const fs::path& folder) {
         SetFieldElsewhere(folder, "Calendar.dat", 2025 * 256 + 3, FieldTag{210}, "1");
       }},
      {"statutory amounts", "the maximum insurable income of 2025 lowered in MinSal.dat", {},
       [](const fs::path& folder) {
         SetFieldElsewhere(folder, "MinSal.dat", 2, FieldTag{4}, "2000.00");
       }},
      {"monthly tax table", "the tax percent raised in TaxTbl1.dat", {},
       [](const fs::path& folder) {
         SetFieldElsewhere(folder, "TaxTbl1.dat", 1, FieldTag{4}, "12.00");
       }},
      {"payment-kind catalogue", "the percent kind 10120 made an amount in Payments.dat", {},
       [](const fs::path& folder) {
         SetFieldElsewhere(folder, "Payments.dat", 10120, FieldTag{8}, "0");
       }},
      {"extra-pay months", "March made a month of the Christmas pay in ExtraPay.cfg",
       [](const fs::path& folder) {
         TableDataContainer salData;
         ASSERT_TRUE(salData.Open(folder / "SalData.dat"));
         RecordBuffer record{};
         ASSERT_TRUE(salData.ReadRecordAt(salData.IndexOf(kPlain), record));
         SetFieldText(record, FieldTag{10140}, "300.00", record.size());
         ASSERT_TRUE(salData.StoreRecord(std::span(record.data(), MeasureRecord(record)), true));
       },
       [](const fs::path& folder) {
         std::array<std::uint8_t, kExtraPayRowSize> row{3, 0xe9, 0x07, 1, 0, 0, 0, 0, 0, 0, 0};
         PutFileElsewhere(folder / "ExtraPay.cfg", row);
       }},
      {"absence files", "two days of paid leave stored in Absences.stdf", {},
       [](const fs::path& folder) {
         StoreAbsencesElsewhere(folder, kPlain, "1;12000;10.03.2025;11.03.2025");
       }},
      {"payslips", "a salary stored in Staff.dat", {},
       [](const fs::path& folder) {
         SetFieldElsewhere(folder, "Staff.dat", 5, kStaffFieldSalary, "2345.00");
       }},
      {"payslips", "overtime pay stored in SalData.dat", {},
       [](const fs::path& folder) {
         SetFieldElsewhere(folder, "SalData.dat", kPlain, FieldTag{10110}, "250.00");
       }},
      {"payslips", "an employee's own calendar stored in StaffCalendars.stdf",
       // He works by his own calendar, which has no month yet.
       WorksByOwnCalendar,
       [](const fs::path& folder) {
         ChildProcess other({DataWriterProgram().string(), "text-key",
                             (folder / "StaffCalendars.stdf").string(), "3",
                             OwnCalendarWithoutFridays()});
         EXPECT_EQ(other.ReadLine(), "ok");
         EXPECT_EQ(other.Wait(), 0);
       }},
  };
  return changes;
}

// When the other program changes the file, and how this program's month
// close comes after it.
enum class ChangedWhen {
  AfterThePassThenALook,  // the look of the window's timer, then the close
  JustBeforeTheClose,     // nothing between the change and the close
  WhileThePassRuns,       // the close called at once, the pass under way
};

struct RegisterRun {
  std::size_t change;
  ChangedWhen when;
};

void PrintTo(const RegisterRun& run, std::ostream* out) {
  *out << OtherProgramChanges()[run.change].what << ", " << int(run.when);
}

class OtherProgramChangesTest : public testing::TestWithParam<RegisterRun> {};

// The employees whose payslips differ between the two.
std::vector<std::uint32_t> PayslipsThatDiffer(const std::map<std::uint32_t, PayrollRecord>& a,
                                              const std::map<std::uint32_t, PayrollRecord>& b) {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, payslip] : a)
    if (!b.contains(id) || !(b.at(id) == payslip)) ids.push_back(id);
  for (const auto& [id, payslip] : b)
    if (!a.contains(id)) ids.push_back(id);
  return ids;
}

std::vector<RegisterRun> RegisterRuns() {
  std::vector<RegisterRun> runs;
  for (std::size_t n = 0; n < OtherProgramChanges().size(); ++n)
    for (const ChangedWhen when : {ChangedWhen::AfterThePassThenALook,
                                   ChangedWhen::JustBeforeTheClose, ChangedWhen::WhileThePassRuns})
      runs.push_back({n, when});
  return runs;
}

}  // namespace

// Each piece of the register that the payslips are calculated from, changed
// by another program while this one runs: this program's pass (after the
// look of its window) and its month close, at once after the change or
// called while the pass runs, equal what a program started afterwards
// computes, and the closed month holds them.
TEST_P(OtherProgramChangesTest, ThePassAndTheCloseEqualAProgramStartedAfterwards) {
  const OtherProgramChange& change = OtherProgramChanges()[GetParam().change];
  const ChangedWhen when = GetParam().when;
  SampleFolder folder(MarchWithoutHistory(), change.prepare);
  ASSERT_TRUE(folder.ok());
  ASSERT_NE(FindKeptDataRow(change.kept), nullptr);
  const std::vector<std::string> keepers = RegisteredKeepers();
  EXPECT_NE(std::find(keepers.begin(), keepers.end(), change.kept), keepers.end());
  const auto without = PayslipsOfAStartOn(folder.path());

  // The pass held at its first employee, once, while the other program
  // changes the file; else it runs to its end first.
  std::optional<FirstEmployeeHold> hold;
  if (when == ChangedWhen::WhileThePassRuns) hold.emplace();
  StartRecalcThread();
  // The program started afterwards starts on a copy of the folder taken
  // while this one writes nothing: its pass held, or ended.
  std::map<std::uint32_t, PayrollRecord> started;
  if (hold) {
    hold->WaitReached();
    change.change(folder.path());
    started = PayslipsOfAStartOn(folder.path());
    hold->Release();
  } else {
    WaitRecalcIdle();
    change.change(folder.path());
    started = PayslipsOfAStartOn(folder.path());
  }
  ASSERT_FALSE(PayslipsThatDiffer(started, without).empty()) << "the change reaches no payslip";

  if (when == ChangedWhen::AfterThePassThenALook) {
    SystemSettingsWatch look;
    (void)look.Check();
    WaitRecalcIdle();
    EXPECT_EQ(PayslipsThatDiffer(PayslipsIn(folder.path() / "Payroll.dat"), started),
              std::vector<std::uint32_t>{});
  }
  const MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
  StopRecalcThread();
  hold.reset();
  ASSERT_TRUE(result.ok) << (result.message.size() > 1 ? Utf8(result.message[1]) : "");
  EXPECT_EQ(PayslipsThatDiffer(PayslipsIn(GetArchiveFilePath(kTablePayslips, 3, 2025)), started),
            std::vector<std::uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(EveryPieceTheRegisterKeeps, OtherProgramChangesTest,
                         testing::ValuesIn(RegisterRuns()));

// Every piece of the register that the payroll program keeps from its
// files without its window has its change above.
TEST(OtherProgramChangesTest, EveryPieceTheEngineKeepsIsChangedByAnotherProgram) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(UnlistedKeepers().empty());
  for (const std::string& kept : RegisteredKeepers()) {
    const auto& changes = OtherProgramChanges();
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                            [&](const OtherProgramChange& c) { return kept == c.kept; }))
        << kept;
  }
}

namespace {

// Every file of the folder's list there at the start: employee 3's own
// calendar, which he works by, and the months of the extra pay.
void EveryKeptFileThere(const fs::path& data) {
  if (!FileExists(data / "StaffCalendars.stdf")) {
    ASSERT_TRUE(
        WriteFileAtomic(data / "StaffCalendars.stdf", OwnCalendarWithoutFridays() + "\r\n"));
  }
  WorksByOwnCalendar(data);
  if (!FileExists(data / "ExtraPay.cfg")) {
    const std::array<std::uint8_t, kExtraPayRowSize> row{12, 0xe9, 0x07, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(WriteFileAtomic(data / "ExtraPay.cfg", row));
  }
}

bool SaysLine(const MonthCloseResult& result, std::string_view line) {
  return std::find(result.message.begin(), result.message.end(), line) != result.message.end();
}

bool NamesFile(const MonthCloseResult& result, std::string_view name) {
  return std::any_of(result.message.begin(), result.message.end(),
                     [&](const std::string& line) { return line.find(name) != std::string::npos; });
}

// The close stopped on the file of that name that cannot be read, naming
// it, the folder as it was before.
void ExpectStoppedOnUnreadable(const MonthCloseResult& result, std::string_view name,
                               const std::map<std::string, std::string>& before,
                               const fs::path& folder) {
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(SaysLine(result, "Файлът не може да бъде прочетен:"_cp.view()))
      << (result.message.size() > 1 ? Utf8(result.message[1]) : "");
  EXPECT_TRUE(NamesFile(result, name));
  EXPECT_EQ(Differences(before, FolderSnapshot(folder)), std::vector<std::string>{});
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
}

}  // namespace

// A file the program read at its start and cannot find at the close stops
// it, naming the file: the month's payslips would be archived without what
// it holds.
// So does one that went away while the program ran on, its look and its
// pass finding it missing before the close: it stays gone until it is back.
TEST(MonthCloseTest, AFileTheProgramReadThatIsGoneStopsTheClose) {
  for (const bool ranOn : {false, true}) {
    for (const char* name : {"Absences.stdf", "StaffCalendars.stdf", "Calendar.dat"}) {
      SCOPED_TRACE(std::string(name) + (ranOn ? ", the program ran on" : ""));
      SampleFolder folder(MarchWithoutHistory(), EveryKeptFileThere);
      ASSERT_TRUE(folder.ok());
      folder.RecalcAll();
      fs::rename(folder.path() / name, folder.path() / "moved-away");
      if (ranOn) {
        SystemSettingsWatch look;
        (void)look.Check();
        StartRecalcThread();
        WaitRecalcIdle();
        StopRecalcThread();
      }
      const auto before = FolderSnapshot(folder.path());
      const MonthCloseResult result = RunMonthClose(3, 2025, Hooks());
      EXPECT_FALSE(result.ok);
      ASSERT_EQ(result.message.size(), 4u);
      EXPECT_EQ(result.message[1], "Файлът не е намерен:"_cp.view());
      EXPECT_NE(result.message[2].find(name), std::string::npos);
      EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
      EXPECT_FALSE(FileExists(GetArchiveFilePath(kTablePayslips, 3, 2025)));
      EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
    }
  }
}


// Each file of the pieces the program keeps, written again by another copy
// and then unreadable, stops the close before anything changed, naming the
// file: no piece is made defaults or empty.
TEST(MonthCloseTest, AKeptFileThatCannotBeReadStopsTheClose) {
  std::vector<std::string> names;
  {
    SampleFolder folder(MarchWithoutHistory(), EveryKeptFileThere);
    ASSERT_TRUE(folder.ok());
    for (const std::string& kept : RegisteredKeepers())
      for (const std::string_view file : FindKeptDataRow(kept)->files)
        if (!file.empty() && FileExists(folder.path() / file)) names.emplace_back(file);
  }
  for (const char* name : {"ExtraPay.cfg", "Absences.stdf", "StaffCalendars.stdf"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    SampleFolder folder(MarchWithoutHistory(), EveryKeptFileThere);
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    const fs::path file = folder.path() / name;
    const std::string bytes = ReadFileText(file);
    PutFileElsewhere(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size()));
    const auto before = FolderSnapshot(folder.path());
    MonthCloseResult result;
    {
      FailingOpens failing([&](const fs::path& path, int flags) {
        return path.filename() == name && (flags & O_ACCMODE) == O_RDONLY ? EIO : 0;
      });
      result = RunMonthClose(3, 2025, Hooks());
    }
    ExpectStoppedOnUnreadable(result, name, before, folder.path());
  }
}

namespace {

// Puts the data folder back as it was and registers its tables for the
// month.
std::unique_ptr<SampleTables> Restore(const fs::path& pristine, const fs::path& folder, int month,
                                      int year) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  fs::copy(pristine, folder, fs::copy_options::recursive);
  return std::make_unique<SampleTables>(month, year);
}

// The record files this program loaded from the folder, by name.
std::vector<std::string> LoadedTableFiles() {
  std::vector<std::string> names;
  for (const TableId id : GetRegisteredTables())
    if (const TableDataContainer* table = FindTable(id); table && !table->Path().empty())
      names.push_back(table->Path().filename().string());
  return names;
}

// Another program removes the last record of the record file of the folder
// (one without records it writes again as it is).
void RemoveLastRecordElsewhere(const fs::path& folder, const std::string& name) {
  TableDataContainer table;
  ASSERT_TRUE(table.Open(folder / name)) << name;
  if (table.GetRecordCount() == 0) {
    EXPECT_TRUE(PutFileAsTheOtherProgram(folder / name, ReadFileText(folder / name))) << name;
    return;
  }
  const std::uint32_t last = table.GetRecordIdAt(table.GetRecordCount() - 1);
  ChildProcess other({DataWriterProgram().string(), "table-serve", folder.string(), name});
  ASSERT_EQ(other.ReadLine(), "ready") << name;
  ASSERT_TRUE(other.Send("remove " + std::to_string(last)));
  EXPECT_EQ(other.ReadLine(), "ok") << name;
  EXPECT_EQ(other.Wait(), 0);
}

// The opens for reading of the file of that name fail as for a user who
// may not read it.
FailingOpens Unreadable(const std::string& name) {
  return FailingOpens([name](const fs::path& path, int flags) {
    return path.filename() == name && (flags & O_ACCMODE) == O_RDONLY ? EACCES : 0;
  });
}

}  // namespace

// Each record file the program loaded, changed by another program (its last
// record removed) and then unreadable, stops the close before anything
// changed, naming the file: the month is not closed with the table as it
// was loaded.
TEST(MonthCloseTest, ATableChangedElsewhereThatCannotBeReadStopsTheClose) {
  TempDir pristine;
  std::vector<std::string> names;
  {
    SampleFolder folder(MarchWithoutHistory());
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    names = LoadedTableFiles();
    CopyFolder(folder.path(), pristine / "data");
  }
  for (const char* name : {"TaxTbl1.dat", "MinSal.dat", "Calendar.dat", "TaxTbl2.dat",
                           "BasSum1.dat", "Employer.dat", "Staff.dat", "Payments.dat"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  ScopedDataFolder dir;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto tables = Restore(pristine / "data", dir.path(), 3, 2025);
    ASSERT_TRUE(tables->ok());
    RemoveLastRecordElsewhere(dir.path(), name);
    const auto before = FolderSnapshot(dir.path());
    MonthCloseResult result;
    {
      const FailingOpens failing = Unreadable(name);
      result = RunMonthClose(3, 2025, Hooks());
    }
    ExpectStoppedOnUnreadable(result, name, before, dir.path());
    EXPECT_FALSE(FileExists(GetArchiveFilePath(kTablePayslips, 3, 2025)));
  }
}

// A table another program changed that this one then cannot read is not
// calculated from: while it cannot be read the pass stores no payslip (not
// even one whose own record changed too), the file being the payslips'
// fault; once it is read again, the pass calculates them from it.
TEST(MonthCloseTest, ThePassStoresNothingFromATableThatCannotBeRead) {
  const struct {
    const char* name;
    std::uint32_t id;
    FieldTag tag;
    const char* text;
  } changes[] = {{"TaxTbl1.dat", 1, FieldTag{4}, "12.00"},
                 {"MinSal.dat", 2, FieldTag{4}, "2000.00"},
                 {"Calendar.dat", 2025 * 256 + 3, FieldTag{210}, "1"}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    SampleFolder folder(MarchWithoutHistory());
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    const auto stored = PayslipsIn(folder.path() / "Payroll.dat");
    SetFieldElsewhere(folder.path(), change.name, change.id, change.tag, change.text);
    SetFieldElsewhere(folder.path(), "Staff.dat", 5, kStaffFieldSalary, "2345.00");
    {
      const FailingOpens failing = Unreadable(change.name);
      SystemSettingsWatch look;
      (void)look.Check();
      StartRecalcThread();
      WaitRecalcIdle();
      StopRecalcThread();
      const KeptFileFault fault = KeptPieceFault("payslips").value_or(KeptFileFault{});
      EXPECT_EQ(fault.path.filename(), change.name);
      EXPECT_EQ(fault.error, EACCES);
    }
    EXPECT_EQ(PayslipsThatDiffer(PayslipsIn(folder.path() / "Payroll.dat"), stored),
              std::vector<std::uint32_t>{});

    SystemSettingsWatch look;
    (void)look.Check();
    StartRecalcThread();
    WaitRecalcIdle();
    StopRecalcThread();
    EXPECT_EQ(KeptPieceFault("payslips"), std::nullopt);
    EXPECT_TRUE(KeptFileFaults().empty());
    const auto started = PayslipsOfAStartOn(folder.path());
    EXPECT_EQ(PayslipsThatDiffer(PayslipsIn(folder.path() / "Payroll.dat"), started),
              std::vector<std::uint32_t>{});
    EXPECT_FALSE(PayslipsThatDiffer(started, stored).empty());
  }
}

// A payslip that cannot be calculated (a file it is calculated from cannot
// be read) stops the close before anything changed, naming the employee
// and the file.
TEST(MonthCloseTest, APayslipThatCannotBeCalculatedStopsTheClose) {
  SampleFolder folder(MarchWithoutHistory());
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const fs::path absences = GetStaffAbsencesFolder() / FormatStaffAbsenceFileName(3);
  ASSERT_TRUE(FileExists(absences));
  const auto before = FolderSnapshot(folder.path());
  MonthCloseResult result;
  {
    RestrictedAccess access(folder.path());
    access.DenyRead(absences);
    result = RunMonthClose(3, 2025, Hooks());
  }
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(result.message.size(), 5u);
  const std::string number = FieldText(kTableStaff, 3, kStaffFieldNumber);
  EXPECT_NE(result.message[1].find("Фишът на служител "_cp.view()), std::string::npos);
  EXPECT_NE(result.message[1].find(number), std::string::npos) << Utf8(result.message[1]);
  EXPECT_EQ(result.message[2], "Файлът не може да бъде прочетен:"_cp.view());
  EXPECT_NE(result.message[3].find(absences.filename().string()), std::string::npos);
  EXPECT_EQ(Differences(before, FolderSnapshot(folder.path())), std::vector<std::string>{});
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
}

// ---- a close that fails at one of its writes ------------------------------------------

namespace {

// Counts the files the file layer makes (every whole-file write makes one,
// its temporary file or the file itself) and fails the making of the
// failing one, as a disk that takes no more.  Off when it goes.
class WriteFault {
 public:
  explicit WriteFault(int failing)
      : failing_(failing), opens_([this](const fs::path& path, int flags) {
          if ((flags & O_CREAT) == 0 || ++count_ != failing_) return 0;
          failed_ = path;
          return ENOSPC;
        }) {}
  WriteFault(const WriteFault&) = delete;
  WriteFault& operator=(const WriteFault&) = delete;

  int Count() const { return count_; }
  const fs::path& Failed() const { return failed_; }

 private:
  int failing_;
  int count_ = 0;
  fs::path failed_;
  FailingOpens opens_;  // after what its rule uses: it goes first
};

}  // namespace

TEST(MonthCloseTest, ACloseThatFailsAtAnyOfItsWritesLeavesTheMonthAsItWas) {
  // December, the close with the most to write: the tax tables too.
  TempDir pristine;
  {
    SampleFolder folder(Sample(12, 2024));
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    CopyFolder(folder.path(), pristine / "data");
  }
  ScopedDataFolder dir;
  const auto before = FolderSnapshot(pristine / "data");

  int writes = 0;
  {
    auto tables = Restore(pristine / "data", dir.path(), 12, 2024);
    WriteFault count(0);
    ASSERT_TRUE(RunMonthClose(12, 2024, Hooks()).ok);
    writes = count.Count();
  }
  ASSERT_GE(writes, 14) << "the archives, the tables, the side file, the tax tables, System.cfg";

  for (int failing = 1; failing <= writes; ++failing) {
    auto tables = Restore(pristine / "data", dir.path(), 12, 2024);
    MonthCloseResult result;
    fs::path failed;
    {
      WriteFault fault(failing);
      result = RunMonthClose(12, 2024, Hooks());
      failed = fault.Failed();
    }
    EXPECT_FALSE(result.ok) << "write " << failing << ": " << failed;
    EXPECT_FALSE(result.message.empty()) << "write " << failing;
    EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{})
        << "write " << failing << ": " << failed;
    // The tables in memory are the files' again.
    EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{240}), "15 г 2 м"_cp.view())
        << "write " << failing;
    EXPECT_EQ(FieldText(kTablePayrollData, kExtras, FieldTag{10120}), "10") << "write " << failing;
    EXPECT_EQ(GetSystemSettings().CurrentMonth(), 12) << "write " << failing;
  }
}

// The month end hands the tables its checks loaded to the close, under the
// same hold of the folder: the close loads none of them again (the files
// of the tables it does not archive are opened only for their stamps
// before it stores the month's declarations), where a close without the
// checks before it loads each.
TEST(MonthCloseTest, TheTablesTheChecksLoadedAreNotLoadedAgainByTheClose) {
  const std::vector<std::string> unarchived = {"BasSum1.dat", "PCorrs.dat", "NOIData.dat"};
  for (const bool handed : {true, false}) {
    SCOPED_TRACE(handed ? "handed over" : "a close alone");
    SampleFolder folder(Sample(3, 2025));
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    for (const std::string& name : unarchived) PassFileSystemTime(folder.path() / name);
    const MonthCloseResult checked = CheckMonthClose(3, 2025);
    ASSERT_TRUE(checked.ok);
    std::mutex mutex;
    std::map<std::string, int> opens;
    bool counting = true;
    const FailingOpens count([&](const fs::path& path, int) {
      const std::lock_guard lock(mutex);
      if (counting) ++opens[path.filename().string()];
      return 0;
    });
    MonthCloseHooks hooks = Hooks();
    hooks.storeDeclarations = [&](int month, int year) {
      {
        const std::lock_guard lock(mutex);
        counting = false;
      }
      return PutMonthDeclarations(month, year);
    };
    const MonthCloseResult result =
        RunMonthClose(3, 2025, hooks, handed ? checked.checkedTables : CheckedCloseTables{});
    ASSERT_TRUE(result.ok);
    for (const std::string& name : unarchived) {
      SCOPED_TRACE(name);
      if (handed)
        EXPECT_LE(opens[name], 1);  // its stamp
      else
        EXPECT_GE(opens[name], 2);  // its load and its stamp
    }
  }
}

// A table handed to the close is loaded again where it no longer holds its
// file as the checks loaded it: another program wrote the file after the
// checks (a close run apart from its checks), or the table was changed in
// memory only.  The close starts from what the file holds then.
TEST(MonthCloseTest, AHandedTableThatNoLongerHoldsItsFileIsLoadedAgainByTheClose) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> after;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](const fs::path&) {}, {}},
      {"another program's write",
       [](const fs::path& folder) {
         TableDataContainer other;
         ASSERT_TRUE(other.Open(folder / "Staff.dat"));
         RecordBuffer record{};
         ASSERT_TRUE(other.ReadRecordAt(other.IndexOf(kPlain), record));
         SetFieldText(record, FieldTag{130}, "Петров"_cp, record.size());
         ASSERT_TRUE(other.ReplaceRecord(record, true));
       },
       "Петров"_cp.view()},
      {"a change in memory only",
       [](const fs::path&) {
         RecordBuffer record{};
         ASSERT_TRUE(TableReadRecord(kTableStaff, kPlain, record));
         SetFieldText(record, FieldTag{130}, "Стоянов"_cp, record.size());
         ASSERT_TRUE(FindTable(kTableStaff)->StoreRecord(record, false));
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleFolder folder(Sample(3, 2025));
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    const std::string before = FieldText(kTableStaff, kPlain, FieldTag{130});
    const MonthCloseResult checked = CheckMonthClose(3, 2025);
    ASSERT_TRUE(checked.ok);
    ASSERT_NO_FATAL_FAILURE(c.after(folder.path()));
    ASSERT_TRUE(RunMonthClose(3, 2025, Hooks(), checked.checkedTables).ok);
    TableDataContainer archived;
    ASSERT_TRUE(archived.Open(GetArchiveFilePath(kTableStaff, 3, 2025)));
    RecordBuffer record{};
    ASSERT_TRUE(archived.ReadRecordAt(archived.IndexOf(kPlain), record));
    const std::string expected = c.expected.empty() ? before : std::string(c.expected);
    EXPECT_EQ(GetFieldText(record, FieldTag{130}), expected);
    EXPECT_EQ(FieldText(kTableStaff, kPlain, FieldTag{130}), expected);
  }
}
