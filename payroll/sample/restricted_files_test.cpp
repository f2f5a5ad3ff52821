// The payslips of the sample company when files of its data folder may not
// be written or read, as another user's files on a share, or a copy on a
// read-only disk: what can be read is read, and no payslip is rewritten
// from an input that could not be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "payroll/engine/working_days.h"
#include "payroll/sample/sample_fixture.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"
#include "testsupport/file_retries.h"
#include "testsupport/restricted_access.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

SampleCompanyOptions March2025() {
  SampleCompanyOptions options;
  options.month = 3;
  options.year = 2025;
  return options;
}

// Employee 1 works by a calendar of his own in March: every day but the
// weekends and the 10th to the 14th.
constexpr std::uint32_t kOwnCalendarEmployee = 1;

void WriteOwnCalendar(const fs::path& folder) {
  std::string flags;
  for (int d = 1; d <= 31; ++d) {
    const int weekday = (d + 4) % 7;  // 1 March 2025 is a Saturday: 5 = Saturday
    flags += (weekday == 5 || weekday == 6 || (d >= 10 && d <= 14)) ? '0' : '1';
  }
  WriteFileText(folder / "StaffCalendars.stdf", "1;3;2025;" + flags + "\r\n");
}

void UseOwnCalendar() {
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, kOwnCalendarEmployee, staff));
  SetFieldInt(staff, kStaffFieldOwnCalendar, 1, 1, staff.size());
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, std::span(staff.data(), MeasureRecord(staff))));
}

// What a run leaves.
struct SampleRun {
  std::vector<std::uint8_t> before;   // Payroll.dat as the program found it
  std::vector<std::uint8_t> payroll;  // and after a whole recalculation
  // The stored payslips, each packed again under scramble key 0 (every
  // record gets a random key of its own when it is written).
  std::map<std::uint32_t, std::vector<std::uint8_t>> payslips;
  std::size_t exported = 0;  // files in StaffAbsences
  int waits = 0;             // for another program's lock
};

struct Fixture {
  bool ownCalendar = false;
  // Takes rights away before the program opens the folder.
  std::function<void(RestrictedAccess&, const fs::path&)> restrict;
  // Another program's writer's lock on Absences.stdf: held for the whole run,
  // or let go while the program waits for it.
  enum class Holder { None, Throughout, LetsGo } holder = Holder::None;
};

SampleRun RunSample(const Fixture& fixture) {
  SampleRun run;
  std::unique_ptr<RestrictedAccess> access;
  FileHandle holder;
  std::unique_ptr<TestFileRetries> retries;
  {
    SampleFolder folder(March2025(), [&](const fs::path& dir) {
      if (fixture.ownCalendar) WriteOwnCalendar(dir);
      run.before = ReadFileBytes(dir / "Payroll.dat");
      access = std::make_unique<RestrictedAccess>(dir);
      if (fixture.restrict) fixture.restrict(*access, dir);
      if (fixture.holder != Fixture::Holder::None) {
        holder = OpenFileForWriting(dir / "Absences.stdf");
        EXPECT_TRUE(holder);
        // The waits of the file layer count towards the whole retry time
        // without taking it: the holder lets go at the first, or is waited
        // for through every one.
        retries = std::make_unique<TestFileRetries>([&](auto) {
          if (++run.waits == 1 && fixture.holder == Fixture::Holder::LetsGo) holder.Close();
        });
        FileRetry().total = FileRetryTimings().total;
      }
    });
    if (fixture.ownCalendar) UseOwnCalendar();
    folder.RecalcAll();
    retries.reset();
    holder.Close();
    access.reset();
    run.payroll = ReadFileBytes(folder.path() / "Payroll.dat");
    for (int n = 0; n < TableRecordCount(kTablePayslips); ++n) {
      RecordBuffer record{};
      const std::uint32_t id = TableRecordIdAt(kTablePayslips, n);
      EXPECT_TRUE(TableReadRecord(kTablePayslips, id, record));
      PayrollRecord payslip;
      UnpackPayroll(payslip, record);
      RecordBuffer packed{};
      SetRecordId(id, packed);
      const std::size_t length = PackPayroll(payslip, packed);
      run.payslips[id].assign(packed.begin(), packed.begin() + length);
    }
    std::error_code ec;
    for (fs::directory_iterator it(folder.path() / "StaffAbsences", ec), end; !ec && it != end;
         it.increment(ec))
      ++run.exported;
  }
  return run;
}

}  // namespace

TEST(RestrictedFiles, PayslipsComeFromWhatCanBeReadAndNeverFromWhatCannot) {
  const SampleRun writable = RunSample({});
  const SampleRun withCalendar = RunSample({.ownCalendar = true});
  ASSERT_EQ(writable.payslips.size(), std::size_t(kSampleCaseCount));
  ASSERT_GT(writable.exported, 0u);
  ASSERT_TRUE(RunSample({}).payslips == writable.payslips);  // two runs agree
  // The calendar counts.
  ASSERT_NE(writable.payslips.at(kOwnCalendarEmployee),
            withCalendar.payslips.at(kOwnCalendarEmployee));
  const auto denyWrite = [](const char* name) {
    return [name](RestrictedAccess& a, const fs::path& dir) { a.DenyWrite(dir / name); };
  };
  const auto denyRead = [](const char* name) {
    return [name](RestrictedAccess& a, const fs::path& dir) { a.DenyRead(dir / name); };
  };

  struct Case {
    const char* name;
    Fixture fixture;
    const SampleRun* same;   // the run whose payslips it stores; null: it stores none
    std::uint32_t kept = 0;  // an employee whose payslip it does not store
  };
  const Case cases[] = {
      // Files that may be read but not written give the same payslips.
      {"Absences.stdf read-only", {.restrict = denyWrite("Absences.stdf")}, &writable},
      {"StaffCalendars.stdf read-only",
       {.ownCalendar = true, .restrict = denyWrite("StaffCalendars.stdf")},
       &withCalendar},
      {"Calendar.dat read-only", {.restrict = denyWrite("Calendar.dat")}, &writable},
      {"every file the recalculation does not write read-only",
       {.ownCalendar = true,
        .restrict =
            [](RestrictedAccess& a, const fs::path& dir) {
              for (const auto& entry : fs::directory_iterator(dir))
                if (entry.is_regular_file() && entry.path().filename() != "Payroll.dat" &&
                    entry.path().filename() != "Staff.dat")
                  a.DenyWrite(entry.path());
            }},
       &withCalendar},
      // A file that cannot be read leaves the payslips that depend on it as
      // they were stored.
      {"Absences.stdf unreadable", {.restrict = denyRead("Absences.stdf")}, nullptr},
      {"StaffCalendars.stdf unreadable",
       {.ownCalendar = true, .restrict = denyRead("StaffCalendars.stdf")},
       &withCalendar,
       kOwnCalendarEmployee},
      {"Calendar.dat unreadable", {.restrict = denyRead("Calendar.dat")}, nullptr},
      // Another program's writer is waited for as the retry rule says.
      {"Absences.stdf held by another writer who lets go in time",
       {.holder = Fixture::Holder::LetsGo},
       &writable},
      {"Absences.stdf held by another writer throughout",
       {.holder = Fixture::Holder::Throughout},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SampleRun run = RunSample(c.fixture);
    if (!c.same) {
      EXPECT_TRUE(run.payslips.empty());
      EXPECT_TRUE(run.payroll == run.before);
      continue;
    }
    auto expected = c.same->payslips;
    expected.erase(c.kept);
    EXPECT_TRUE(run.payslips == expected);
  }
}

TEST(RestrictedFiles, AnotherWritersLockIsWaitedForAndThenGivesUp) {
  // Let go while waited for: the start reads Absences.stdf whole and
  // writes the employees' files.
  const SampleRun letsGo = RunSample({.holder = Fixture::Holder::LetsGo});
  EXPECT_GT(letsGo.exported, 0u);
  EXPECT_EQ(letsGo.waits, 1);
  // Held throughout: tried again and again, and no file written from it.
  const SampleRun held = RunSample({.holder = Fixture::Holder::Throughout});
  EXPECT_GT(held.waits, 2);
  EXPECT_EQ(held.exported, 0u);
}
