// The start of either program while the other is at work on the data
// folder: a restore or a month close under way, run as a process of its own
// by the data writer (testsupport/data_writer.cpp).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/month_close.h"
#include "platform/codepage.h"
#include "shared/core/file_swap.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/backup_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

// While another program's swap of Staff.dat stands committed (data_writer
// swap) with the journal of a restore, then of a month close, `start`
// starts this program on the folder and gives what it showed: one message,
// that the other program is at work, and nothing of the swap touched.  The
// other program's swap then ends whole.  Staff.dat is as it was at the end.
inline void StartWhileAnotherProgramWorks(const std::filesystem::path& folder,
                                          const std::function<std::vector<std::string>()>& start) {
  const std::string staff = ReadFileText(folder / "Staff.dat");
  const struct {
    std::string_view journal;
    std::string told;
  } works[] = {
      {kRestoreJournal, "Данните се разархивират от друга програма."_cp.c_str()},
      {kMonthCloseJournal, MonthCloseAtWorkText()},
  };
  for (const auto& work : works) {
    SCOPED_TRACE(work.journal);
    ChildProcess other({DataWriterProgram().string(), "swap", folder.string(),
                        std::string(work.journal), "Staff.dat", "the other program's"});
    ASSERT_EQ(other.ReadLine(), "committed");
    const std::vector<std::string> told = start();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with(work.told)) << cp1251::ToUtf8(told[0]);
    EXPECT_TRUE(FileSwap::Pending(folder, work.journal));
    EXPECT_EQ(ReadFileText(folder / "Staff.dat"), "the other program's");

    ASSERT_TRUE(other.Send("go"));
    EXPECT_EQ(other.ReadLine(), "finished");
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(ReadFileText(folder / "Staff.dat"), "the other program's");
    EXPECT_FALSE(std::filesystem::exists(folder / std::string(work.journal)));
    WriteFileText(folder / "Staff.dat", staff);
  }
}

// A backup cut off between its renames (CutOffBackupBetweenItsRenames), and
// this program started on the folder twice by `start`, which gives what it
// showed.  While another program's backup holds its lock, nothing is told
// and the old set stays aside (`stop` ends the program then); once that
// program has ended, the start puts the set back as Backup and says so, and
// the program is left running.
inline void StartWithABackupSetAside(const std::filesystem::path& folder,
                                     const std::function<std::vector<std::string>()>& start,
                                     const std::function<void()>& stop) {
  const std::string old = CutOffBackupBetweenItsRenames();
  const std::filesystem::path aside = folder / ".backup-old-Ab12Cd";
  {
    ChildProcess other({DataWriterProgram().string(), "hold-work", folder.string(), "Backup"});
    ASSERT_EQ(other.ReadLine(), "held");
    EXPECT_TRUE(start().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "Backup"));
    EXPECT_EQ(ReadFileText(aside / "Data.zip"), old);
    stop();
  }
  const std::vector<std::string> told = start();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("Архивирането на данните не е завършило."_cp.view()), std::string::npos);
  EXPECT_NE(told[0].find(cp1251::FromUtf8((folder / "Backup").string())), std::string::npos);
  EXPECT_EQ(ReadFileText(folder / "Backup/Data.zip"), old);
  EXPECT_FALSE(std::filesystem::exists(aside));
}
