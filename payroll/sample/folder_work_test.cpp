// Whole-folder work of two programs on one data folder: a month end and a
// restore, two month ends, and the personnel program's stores during a close,
// each program a process of its own (folder_worker, data_writer), the second
// started while the first is stopped at one of its steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "payroll/declarations/declaration_build.h"
#include "payroll/engine/month_close.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/core/file_swap.h"
#include "shared/core/folder_work.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/zip/info_zip.h"
#include "testsupport/child_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMonth = 3, kYear = 2025;
constexpr std::uint32_t kPlain = 1;

// What a worker said: whether its work was done, the lines of its refusal,
// the files it opened.
struct Outcome {
  bool done = false;
  bool stopped = false;  // it stopped where it was told
  bool atWork = false;   // holding the folder for its work
  std::vector<std::string> lines;
  int opens = 0;
};

// Reads what the worker says up to its "end".
void ReadOutcome(ChildProcess& worker, Outcome& outcome, std::optional<std::string> first) {
  for (std::optional<std::string> line = std::move(first); line; line = worker.ReadLine()) {
    if (*line == "end") return;
    if (*line == "closed" || *line == "restored")
      outcome.done = true;
    else if (line->starts_with("opens "))
      outcome.opens = std::atoi(line->c_str() + 6);
    else if (*line != "refused")
      outcome.lines.push_back(*line);
  }
  ADD_FAILURE() << "the worker ended without its end";
}

std::vector<std::string> CloseArgs(const fs::path& folder) {
  return {FOLDER_WORKER_PROGRAM, "close", folder.string(), std::to_string(kMonth),
          std::to_string(kYear)};
}
std::vector<std::string> RestoreArgs(const fs::path& folder, const fs::path& archives) {
  return {FOLDER_WORKER_PROGRAM, "restore", folder.string(), archives.string()};
}

Outcome RunToEnd(const std::vector<std::string>& args) {
  ChildProcess worker(args);
  Outcome outcome;
  ReadOutcome(worker, outcome, worker.ReadLine());
  EXPECT_EQ(worker.Wait(), 0);
  return outcome;
}

// The first worker stopped as it opens its file `at`, the second run whole
// meanwhile, then the first let go.
std::pair<Outcome, Outcome> RunSecondWhileFirstStops(std::vector<std::string> first, int at,
                                                      const std::vector<std::string>& second) {
  first.push_back("open");
  first.push_back(std::to_string(at));
  ChildProcess a(first);
  std::pair<Outcome, Outcome> outcomes;
  std::optional<std::string> line = a.ReadLine();
  if (line == "stopped" || line == "stopped at work") {
    outcomes.first.stopped = true;
    outcomes.first.atWork = line == "stopped at work";
    outcomes.second = RunToEnd(second);
    EXPECT_TRUE(a.Send("go"));
    ReadOutcome(a, outcomes.first, a.ReadLine());
  } else {
    ReadOutcome(a, outcomes.first, std::move(line));
    outcomes.second = RunToEnd(second);
  }
  EXPECT_EQ(a.Wait(), 0);
  return outcomes;
}

// The data of the folder: its files but the backups and the hidden ones,
// each as it reads.  Every write scrambles a record or System.cfg with a key
// of its own, so the records of a record file and the block of System.cfg
// are taken without their keys.
std::map<std::string, std::string> DataOf(const fs::path& folder) {
  std::map<std::string, std::string> files = FolderSnapshot(folder);
  std::erase_if(files, [](const auto& file) {
    return file.first.starts_with("Backup/") || file.first.starts_with(".");
  });
  // The folder of the archives a restore sets aside is named with its time.
  for (auto it = files.begin(); it != files.end();) {
    if (!it->first.starts_with("OldData-")) {
      ++it;
      continue;
    }
    std::string name = "OldData" + it->first.substr(it->first.find('/'));
    std::string bytes = std::move(it->second);
    it = files.erase(it);
    files.emplace(std::move(name), std::move(bytes));
  }
  for (auto& [name, bytes] : files) {
    const fs::path path = folder / name;
    if (name == "System.cfg") {
      if (auto s = ReadSystemSettingsFile(path)) bytes.assign(s->bytes.begin() + 1, s->bytes.end());
      continue;
    }
    if (!name.ends_with(".dat")) continue;
    TableDataContainer table;
    if (!table.Open(path)) continue;
    std::string records;
    for (int n = 0; n < table.GetRecordCount(); ++n) {
      RecordBuffer record{};
      if (!table.ReadRecordAt(n, record)) continue;
      records += std::to_string(record[0]) + " " + std::to_string(GetRecordId(record));
      // Each field by its tag, as it reads.
      for (std::size_t at = kRecordHeaderSize; at + 3 <= record.size() && record[at] != 0;
           at += 3 + record[at]) {
        const FieldTag tag(ReadI16(&record[at + 1]));
        std::array<std::uint8_t, 256> field{};
        const std::size_t length = GetField(record, tag, field);
        records += " " + std::to_string(tag.Number()) + "=" +
                   std::string(reinterpret_cast<const char*>(field.data()), length);
      }
      records += '\n';
    }
    bytes = std::move(records);
  }
  return files;
}

// The backup of the folder: whole, and every data file in it as the files
// were before the close, byte for byte.
void ExpectBackupOf(const fs::path& folder, const std::map<std::string, std::string>& before) {
  TempDir unpacked;
  CInfoZip zip;
  ASSERT_TRUE(zip.LoadUnzipDll());
  ASSERT_TRUE(zip.Unzip(folder / "Backup" / "Data.zip", unpacked.path()));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(unpacked.path())) {
    const std::string name = entry.path().filename().string();
    const auto it = before.find(name);
    ASSERT_NE(it, before.end()) << name;
    EXPECT_EQ(it->second, ReadFileText(entry.path()))
        << name << " in the backup is not as before the close";
    ++files;
  }
  EXPECT_GT(files, 0);
}

void CopyFresh(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  CopyFolder(from, to);
}

// The sample of March 2025 with its payslips; its month-end backup made and
// kept in `archives`; then a salary changed, so that a restore of the
// backup changes the data.
class FolderWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      SampleFolder sample(ArchivedSample(kMonth, kYear));
      ASSERT_TRUE(sample.ok());
      sample.RecalcAll();
      const BackupResult backup = BackupDataFiles(kYear);
      ASSERT_TRUE(backup.ok) << cp1251::ToUtf8(backup.reason);
      fs::create_directories(archives_.path());
      for (const fs::path& zip : backup.archives) fs::copy_file(zip, archives_ / zip.filename().string());
      ASSERT_TRUE(PutFieldText(kTableStaff, kPlain, kStaffFieldSalary, "1234.00"));
      CopyFolder(sample.path(), pristine_ / "data");
    }
    folder_ = work_ / "data";
  }

  // The data after the workers run one after another on the pristine folder.
  std::map<std::string, std::string> DataAfter(const std::vector<std::string>& order) {
    CopyFresh(pristine_ / "data", folder_);
    for (const std::string& which : order) {
      const Outcome outcome =
          RunToEnd(which == "close" ? CloseArgs(folder_) : RestoreArgs(folder_, archives_.path()));
      EXPECT_TRUE(outcome.done) << which;
    }
    return DataOf(folder_);
  }

  // Files opened by the worker run alone on the pristine folder.
  int OpensOf(const std::vector<std::string>& args) {
    CopyFresh(pristine_ / "data", folder_);
    return RunToEnd(args).opens;
  }

  // The rounds of a test: FOLDER_WORK_ROUNDS when set (for longer runs by
  // hand), else `rounds`.
  static int Rounds(int rounds) {
    const char* set = std::getenv("FOLDER_WORK_ROUNDS");
    return set ? std::max(1, std::atoi(set)) : rounds;
  }

  TempDir pristine_;
  TempDir archives_;
  TempDir work_;
  fs::path folder_;
};

}  // namespace

// A close and a restore at once: the second begins at any step of the first.
// Each either does its whole work or is refused before it changes anything,
// and the folder always holds what the two done one after the other (or the
// one done alone) leave.
TEST_F(FolderWorkTest, ACloseAndARestoreAtOnceNeverMixTheFolder) {
  const std::map<std::string, std::map<std::string, std::string>> expected = {
      {"close", DataAfter({"close"})},
      {"restore", DataAfter({"restore"})},
      {"close restore", DataAfter({"close", "restore"})},
      {"restore close", DataAfter({"restore", "close"})},
  };
  ASSERT_NE(expected.at("close"), expected.at("restore close"));
  const int closeOpens = OpensOf(CloseArgs(folder_));
  const int restoreOpens = OpensOf(RestoreArgs(folder_, archives_.path()));
  ASSERT_GT(closeOpens, 0);
  ASSERT_GT(restoreOpens, 0);

  std::mt19937 random(20251231);
  std::map<std::string, int> seen;
  for (int round = 0; round < Rounds(24); ++round) {
    const bool closeFirst = round % 2 == 0;
    const int opens = closeFirst ? closeOpens : restoreOpens;
    const int at = 1 + int(random() % unsigned(opens));
    SCOPED_TRACE(std::string(closeFirst ? "close" : "restore") + " first, stopped at open " +
                 std::to_string(at));
    CopyFresh(pristine_ / "data", folder_);
    const auto close = CloseArgs(folder_);
    const auto restore = RestoreArgs(folder_, archives_.path());
    const auto [first, second] =
        RunSecondWhileFirstStops(closeFirst ? close : restore, at, closeFirst ? restore : close);
    const std::string firstName = closeFirst ? "close" : "restore";
    const std::string secondName = closeFirst ? "restore" : "close";
    // Nothing else is done while the first works on the folder.
    if (first.atWork) {
      EXPECT_FALSE(second.done) << "the second ran while the first was at work";
    }
    // The second ran while the first was stopped: done, it came first.
    std::string done;
    if (second.done) done = secondName;
    if (first.done) done += (done.empty() ? "" : " ") + firstName;
    ASSERT_FALSE(done.empty()) << "neither was done";
    ++seen[done];
    EXPECT_EQ(Differences(expected.at(done), DataOf(folder_)), std::vector<std::string>{})
        << done;
    // One refused says why.
    for (const Outcome* outcome : {&first, &second}) {
      if (!outcome->done) {
        EXPECT_FALSE(outcome->lines.empty());
      }
    }
    EXPECT_FALSE(fs::exists(folder_ / std::string(kMonthCloseJournal)));
    EXPECT_FALSE(fs::exists(folder_ / std::string(kRestoreJournal)));
  }
  // Both outcomes of a meeting were met.
  EXPECT_GT(seen["close"] + seen["restore"], 0);
  std::string counts;
  for (const auto& [done, rounds] : seen) counts += " [" + done + "] " + std::to_string(rounds);
  std::cout << "done in the rounds:" << counts << std::endl;
}

// Two month ends at once, each the library's month end (RunMonthEnd) in a
// process of its own: one closes the month, the other is refused, and the
// backup is always whole and of the data before the close.
TEST_F(FolderWorkTest, TwoMonthEndsAtOnceKeepTheBackupOfBeforeTheClose) {
  const std::map<std::string, std::string> closed = DataAfter({"close"});
  const int opens = OpensOf(CloseArgs(folder_));
  ASSERT_GT(opens, 0);
  // The files as they were before the close, byte for byte.
  const std::map<std::string, std::string> before = FolderSnapshot(pristine_ / "data");
  std::map<std::string, int> seen;  // which closed the month
  std::mt19937 random(20250331);
  for (int round = 0; round < Rounds(12); ++round) {
    const int at = 1 + int(random() % unsigned(opens));
    SCOPED_TRACE("the first stopped at open " + std::to_string(at));
    CopyFresh(pristine_ / "data", folder_);
    const auto [first, second] =
        RunSecondWhileFirstStops(CloseArgs(folder_), at, CloseArgs(folder_));
    EXPECT_NE(first.done, second.done) << "exactly one closes the month";
    ++seen[std::string(first.done ? "the first" : "the second") +
           (first.atWork ? " (stopped at work)" : " (stopped before its work)")];
    const Outcome& refused = first.done ? second : first;
    ASSERT_FALSE(refused.lines.empty());
    EXPECT_EQ(Differences(closed, DataOf(folder_)), std::vector<std::string>{});

    ExpectBackupOf(folder_, before);
  }
  std::string counts;
  for (const auto& [closed, rounds] : seen) counts += " [" + closed + "] " + std::to_string(rounds);
  std::cout << "closed the month:" << counts << std::endl;
}

// Two month ends, the second run whole while the first has looked at the
// month and not yet backed up: the second is refused, as the first holds
// the folder from its look at the month on, and the first's backup is of
// the data before its close.
TEST_F(FolderWorkTest, ASecondMonthEndBetweenTheLookAtTheMonthAndTheBackupIsRefused) {
  const std::map<std::string, std::string> closed = DataAfter({"close"});
  const std::map<std::string, std::string> before = FolderSnapshot(pristine_ / "data");
  CopyFresh(pristine_ / "data", folder_);
  std::vector<std::string> args = CloseArgs(folder_);
  args.push_back("before-backup");
  ChildProcess first(args);
  const std::optional<std::string> stopped = first.ReadLine();
  ASSERT_TRUE(stopped == "stopped" || stopped == "stopped at work");
  EXPECT_EQ(*stopped, "stopped at work");
  const Outcome second = RunToEnd(CloseArgs(folder_));
  EXPECT_FALSE(second.done);
  ASSERT_TRUE(first.Send("go"));
  Outcome outcome;
  ReadOutcome(first, outcome, first.ReadLine());
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(Differences(closed, DataOf(folder_)), std::vector<std::string>{});
  ExpectBackupOf(folder_, before);
}

namespace {

// The personnel program's stores, each in a process of its own while this
// one closes December 2025 (stopped at the converter): the first year of
// absences in System.cfg and a card's last name in Staff.dat.
struct StaffStores {
  std::string leaveYear;
  std::string lastName;
};
StaffStores StoreAsStaff(const fs::path& folder) {
  StaffStores said;
  {
    ChildProcess other({DataWriterProgram().string(), "settings", folder.string(), "leave-year",
                        "2024"});
    EXPECT_EQ(other.ReadLine(), "ready");
    EXPECT_TRUE(other.Send("go"));
    said.leaveYear = other.ReadLine().value_or("");
  }
  {
    ChildProcess other({DataWriterProgram().string(), "table", folder.string(), "set",
                        std::to_string(kPlain), "130", "Staff-name"});
    said.lastName = other.ReadLine().value_or("");
  }
  return said;
}

}  // namespace

// The personnel program stores during a close: its store is refused, and
// told, while the close holds the folder; so nothing it was told stored is
// undone when the close fails or is cut off and put back; once the close is
// over (or put back) the store is made.
TEST(FolderWorkStaffTest, AStoreDuringACloseIsRefusedAndToldNeverUndone) {
  const ScopedEnvironment quick("DATA_WRITER_RETRY_MS", "100");
  const std::string atWork = "failed: " + cp1251::ToUtf8(FileErrorText(FolderAtWorkError(kMonthCloseJournal)));
  const std::string unfinished =
      "failed: " + cp1251::ToUtf8(FileErrorText(FolderUnfinishedError(kMonthCloseJournal)));
  for (const bool cutOff : {false, true}) {
    SCOPED_TRACE(cutOff ? "the close cut off at the converter" : "the conversion failed");
    SampleFolder folder(ArchivedSample(12, 2025));
    ASSERT_TRUE(folder.ok());
    folder.RecalcAll();
    const auto leaveYear = [&] {
      return ReadSystemSettingsFile(GetSystemSettingsPath())->LeaveYear();
    };
    const int yearBefore = leaveYear();
    const std::string nameBefore = ReadFileText(folder.path() / "Staff.dat");
    TempDir crash;
    StaffStores during;
    MonthCloseHooks hooks{PutMonthDeclarations, [&] {
                            during = StoreAsStaff(folder.path());
                            if (cutOff) CopyFolder(folder.path(), crash / "data");
                            return false;
                          }};
    const MonthCloseResult result = RunMonthClose(12, 2025, hooks);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(during.leaveYear, atWork);
    EXPECT_EQ(during.lastName, atWork);
    EXPECT_EQ(leaveYear(), yearBefore);
    EXPECT_EQ(ReadFileText(folder.path() / "Staff.dat"), nameBefore);
    if (cutOff) {
      // The folder as the crash left it: stores are refused until the start
      // has put the close back.
      for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
      fs::copy(crash / "data", folder.path(), fs::copy_options::recursive);
      const StaffStores beforeStart = StoreAsStaff(folder.path());
      EXPECT_EQ(beforeStart.leaveYear, unfinished);
      EXPECT_EQ(beforeStart.lastName, unfinished);
      ASSERT_TRUE(RollBackUnfinishedMonthClose());
      EXPECT_EQ(leaveYear(), yearBefore);
    }
    const StaffStores after = StoreAsStaff(folder.path());
    EXPECT_EQ(after.leaveYear, "ok");
    EXPECT_EQ(after.lastName, "ok");
    EXPECT_EQ(leaveYear(), 2024);
  }
}

// The close's lock file taken away while the close holds it: a second close
// is still refused; so is one started while the folder's own lock file was
// taken away.
TEST_F(FolderWorkTest, ALockFileTakenAwayDuringACloseLetsNoSecondCloseIn) {
  for (const std::string_view lock : {".MonthClose.lock", ".DataFolder.lock"}) {
    SCOPED_TRACE(lock);
    CopyFresh(pristine_ / "data", folder_);
    std::vector<std::string> args = CloseArgs(folder_);
    args.push_back("in-close");
    ChildProcess first(args);
    ASSERT_EQ(first.ReadLine(), "stopped at work");
    ASSERT_TRUE(fs::remove(folder_ / std::string(lock)));
    const Outcome second = RunToEnd(CloseArgs(folder_));
    EXPECT_FALSE(second.done);
    ASSERT_EQ(second.lines.size(), 2u);
    EXPECT_EQ(second.lines[1], cp1251::ToUtf8(FolderWorkText(FolderAtWorkError(kMonthCloseJournal))));
    ASSERT_TRUE(first.Send("go"));
    Outcome outcome;
    ReadOutcome(first, outcome, first.ReadLine());
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(first.Wait(), 0);
  }
}

// The folder's lock file made a link while a close holds the folder: the
// close stops, names the lock file as the cause, and the data stay.
TEST_F(FolderWorkTest, ALockFileMadeALinkDuringACloseIsNamedAsTheCause) {
  CopyFresh(pristine_ / "data", folder_);
  std::vector<std::string> args = CloseArgs(folder_);
  args.push_back("in-close");
  ChildProcess first(args);
  ASSERT_EQ(first.ReadLine(), "stopped at work");
  const fs::path lock = folder_ / ".DataFolder.lock";
  ASSERT_TRUE(fs::remove(lock));
  fs::create_symlink(folder_ / "elsewhere", lock);
  ASSERT_TRUE(first.Send("go"));
  Outcome outcome;
  ReadOutcome(first, outcome, first.ReadLine());
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_FALSE(outcome.done);
  ASSERT_GE(outcome.lines.size(), 3u);
  EXPECT_EQ(outcome.lines[1], "Заключващият файл не е обикновен файл:");
  EXPECT_EQ(outcome.lines[2], lock.string());
  EXPECT_FALSE(fs::exists(folder_ / "Archives/P_03_25.dat"));
}
