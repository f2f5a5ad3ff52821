#include "shared/core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include "testsupport/file_retries.h"
#include "testsupport/other_process.h"

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace {

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PathText, Table) {
  EXPECT_EQ(FileNameStart("a/b\\c.txt"), 4u);
  EXPECT_EQ(FileNameStart("C:x"), 2u);
  EXPECT_EQ(ExtractFileName("/data/Staff.dat"), "Staff.dat");
  EXPECT_EQ(ExtractFolder("/data/Staff.dat"), "/data");
  EXPECT_EQ(ExtractFolder("Staff.dat"), "");
  EXPECT_EQ(JoinPath("/data", "x"), "/data/x");
  EXPECT_EQ(JoinPath("/data/", "x"), "/data/x");
  EXPECT_EQ(JoinPath("", "x"), "x");

  struct Case {
    const char* path;
    const char* ext;
    const char* result;
  } cases[] = {{"Salaries.cfg", "tmp", "Salaries.tmp"},
               {"/a.b/file", "tmp", "/a.tmp"},  // the point of the folder is the last one
               {"noext", "dat", "noext.dat"},
               {"", "tmp", ""}};
  for (const auto& c : cases) EXPECT_EQ(ReplaceFileExt(c.path, c.ext), c.result) << c.path;
  EXPECT_EQ(TmpSiblingName("/x/Salaries.cfg"), "/x/Salaries.tmp");
}

TEST(PathText, ExpandPath) {
  EXPECT_EQ(ExpandPath("../Docs", "/data/payroll"), fs::path("/data/Docs"));
  EXPECT_EQ(ExpandPath("..\\Docs", "/data/payroll/"), fs::path("/data/Docs"));
  EXPECT_EQ(ExpandPath("./Blanks", "/data/payroll"), fs::path("/data/payroll/Blanks"));
  EXPECT_EQ(ExpandPath("/abs/x", "/data"), fs::path("/abs/x"));
  EXPECT_EQ(ExpandPath(".\\Blanks"), GetProgramFolder() / "Blanks");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgramUnlessSet) {
  const fs::path own = GetProgramFolder();
  EXPECT_TRUE(fs::exists(own / "shared_core_tests"));
  SetProgramFolder("/some/where");
  EXPECT_EQ(GetProgramFolder(), fs::path("/some/where"));
  SetProgramFolder(own);
}

TEST(Files, FindDataFileIgnoresCase) {
  TempDir dir;
  WriteFileText(dir / "STAFF.DAT", "x");
  EXPECT_EQ(FindDataFile(dir.path(), "Staff.dat"), dir / "STAFF.DAT");
  EXPECT_EQ(FindDataFile(dir.path(), "Payroll.dat"), dir / "Payroll.dat");
  WriteFileText(dir / "Staff.dat", "y");
  EXPECT_EQ(FindDataFile(dir.path(), "Staff.dat"), dir / "Staff.dat");
}

TEST(Files, FileExistsWithWildcards) {
  TempDir dir;
  WriteFileText(dir / "A0012.zip", "");
  EXPECT_TRUE(FileExists(dir / "A*.zip"));
  EXPECT_TRUE(FileExists(dir / "A001?.zip"));
  EXPECT_FALSE(FileExists(dir / "B*.zip"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(FileExists(dir.path()));
}

TEST(Files, CreatePathMakesFoldersOnly) {
  TempDir dir;
  EXPECT_TRUE(CreatePath(dir / "a/b/file.zip"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  EXPECT_FALSE(fs::exists(dir / "a/b/file.zip"));
  EXPECT_FALSE(CreatePath(""));
  WriteFileText(dir / "plain", "");
  EXPECT_FALSE(CreatePath(dir / "plain/sub/x"));
}

TEST(Files, WriteFileAtomicReplacesAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir / "Salaries.cfg";
  WriteFileText(target, "old");
  WriteFileText(dir / "Salaries.tmp", "another file of the same stem");
  ASSERT_TRUE(WriteFileAtomic(target, std::string_view("new contents")));
  EXPECT_EQ(ReadFileText(target), "new contents");
  EXPECT_EQ(ReadFileText(dir / "Salaries.tmp"), "another file of the same stem");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Salaries.cfg", "Salaries.tmp"}));

  ASSERT_TRUE(WriteFileAtomic(dir / "empty.bin", std::string_view()));
  EXPECT_EQ(fs::file_size(dir / "empty.bin"), 0u);
}

TEST(Files, WriteFileAtomicReplacesAReadOnlyFileAndKeepsItsMode) {
  TempDir dir;
  const auto target = dir / "ro.dat";
  WriteFileText(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  ASSERT_TRUE(WriteFileAtomic(target, std::string_view("new")));
  EXPECT_EQ(ReadFileText(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read);
}

TEST(Files, WriteFileAtomicGivesUpWhileAnotherWriterHoldsTheFile) {
  TestFileRetries instantRetries;
  TempDir dir;
  const auto target = dir / "Staff.dat";
  WriteFileText(target, "old");
  FileHandle other = OpenFileForWriting(target);
  ASSERT_TRUE(other);
  EXPECT_FALSE(WriteFileAtomic(target, std::string_view("new")));
  EXPECT_EQ(ReadFileText(target), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Staff.dat"});
}

TEST(Files, WriteFileAtomicFailsInAMissingFolder) {
  TempDir dir;
  EXPECT_FALSE(WriteFileAtomic(dir / "no/such/file", std::string_view("x")));
}

TEST(Files, DeleteFileRetry) {
  TestFileRetries instantRetries;
  TempDir dir;
  EXPECT_TRUE(DeleteFileRetry(dir / "missing"));
  EXPECT_TRUE(DeleteFileRetry(dir / "no/such/folder/file"));

  WriteFileText(dir / "held", "x");
  {
    FileHandle other = OpenFileForWriting(dir / "held");
    ASSERT_TRUE(other);
    EXPECT_FALSE(DeleteFileRetry(dir / "held"));
    EXPECT_TRUE(fs::exists(dir / "held"));
  }
  EXPECT_TRUE(DeleteFileRetry(dir / "held"));
  EXPECT_FALSE(fs::exists(dir / "held"));

  // A read-only file goes without its mode being touched.
  WriteFileText(dir / "ro", "x");
  fs::permissions(dir / "ro", fs::perms::owner_read);
  EXPECT_TRUE(DeleteFileRetry(dir / "ro"));
}

TEST(Files, DeleteTreeStaysInsideItsFolder) {
  TempDir dir;
  TempDir outside;
  WriteFileText(outside / "precious.dat", "keep");
  fs::create_directories(dir / "root/sub/deeper");
  WriteFileText(dir / "root/a.txt", "");
  WriteFileText(dir / "root/sub/b.txt", "");
  WriteFileText(dir / "root/sub/deeper/c.txt", "");
  WriteFileText(dir / "root/.hidden", "");
  fs::create_directory_symlink(outside.path(), dir / "root/link-to-outside");
  fs::create_symlink(outside / "precious.dat", dir / "root/file-link");

  EXPECT_TRUE(DeleteTree(dir / "root"));
  EXPECT_EQ(Names(dir / "root"), std::vector<std::string>{".hidden"});
  EXPECT_EQ(ReadFileText(outside / "precious.dat"), "keep");

  fs::create_directory_symlink(outside.path(), dir / "rootlink");
  EXPECT_FALSE(DeleteTree(dir / "rootlink"));
  EXPECT_TRUE(fs::exists(outside / "precious.dat"));
  EXPECT_TRUE(DeleteTree(dir / "absent"));
}

TEST(Files, FindFileInTreeDepthFirst) {
  TempDir dir;
  fs::create_directories(dir / "a/x");
  fs::create_directories(dir / "b");
  WriteFileText(dir / "a/x/WinWord.exe", "");
  WriteFileText(dir / "b/WinWord.exe", "");
  EXPECT_EQ(FindFileInTree(dir.path(), "WinWord.exe"), dir / "a/x/WinWord.exe");
  EXPECT_FALSE(FindFileInTree(dir.path(), "Excel.exe"));
}

TEST(Files, LoadAndPrefix) {
  TempDir dir;
  WriteFileText(dir / "f", "abcdef");
  const auto all = LoadFileToGlobal(dir / "f");
  ASSERT_TRUE(all);
  EXPECT_EQ(std::string(all->begin(), all->end()), "abcdef");
  EXPECT_FALSE(LoadFileToGlobal(dir / "missing"));
  EXPECT_FALSE(LoadFileToGlobal(""));

  std::uint8_t buf[4];
  EXPECT_EQ(ReadFilePrefix(dir / "f", buf), 4u);
  EXPECT_EQ(buf[3], 'd');
  EXPECT_EQ(ReadFilePrefix(dir / "missing", buf), 0u);

  // A whole-file load shares the file with a writer.
  FileHandle writer = OpenFileForWriting(dir / "f");
  EXPECT_TRUE(LoadFileToGlobal(dir / "f"));
}

TEST(Files, WritersExcludeEachOtherAndLockedReaders) {
  TestFileRetries instantRetries;
  TempDir dir;
  WriteFileText(dir / "f", "0123456789");
  std::uint64_t size = 0;
  FileHandle writer = OpenFileForWriting(dir / "f", &size);
  ASSERT_TRUE(writer);
  EXPECT_EQ(size, 10u);
  EXPECT_FALSE(OpenFileForWriting(dir / "f"));
  EXPECT_FALSE(OpenFileForReading(dir / "f"));
  writer.Close();

  FileHandle r1 = OpenFileForReading(dir / "f");
  FileHandle r2 = OpenFileForReading(dir / "f");
  EXPECT_TRUE(r1 && r2);
  EXPECT_FALSE(OpenFileForWriting(dir / "f"));
  r1.Close();
  r2.Close();

  // A writer let go in time is waited for.
  writer = OpenFileForWriting(dir / "f");
  int waits = 0;
  {
    TestFileRetries letGoWhileWaiting([&](auto) {
      if (++waits == 3) writer.Close();
    });
    EXPECT_TRUE(OpenFileForWriting(dir / "f"));
  }
  EXPECT_EQ(waits, 3);

  EXPECT_FALSE(OpenFileForWriting(dir / "missing"));
  EXPECT_FALSE(OpenFileForReading(dir / "missing"));
}

TEST(Files, PositionedReadsAndWrites) {
  TempDir dir;
  FileHandle h = CreateNewFile(dir / "f");
  ASSERT_TRUE(h);
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_TRUE(WriteFileAt(h, 0, abc));
  EXPECT_TRUE(AppendToFile(h, abc));
  EXPECT_TRUE(WriteFileAt(h, 1, std::span(abc, 1)));
  std::uint8_t out[6];
  EXPECT_TRUE(ReadFileAt(h, 0, out));
  EXPECT_EQ(std::string(out, out + 6), "aacabc");
  EXPECT_FALSE(ReadFileAt(h, 4, out));  // past the end
  EXPECT_FALSE(ReadFileAt(FileHandle(), 0, out));
  h.Close();
  FileHandle again = CreateNewFile(dir / "f");
  EXPECT_EQ(FileSizeOf(again), 0u);
}

TEST(Files, RunWithArgsPassesPresentArgumentsOnly) {
  TempDir dir;
  const auto script = dir / "echo.sh";
  WriteFileText(script, "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  fs::permissions(script, fs::perms::owner_all);
  MakeNamedPipe(dir / "args.txt");
  ASSERT_TRUE(RunWithArgs(script, "one", "", "three"));
  EXPECT_EQ(ReadPipeUntilClosed(dir / "args.txt"), "[one][three]");
  EXPECT_FALSE(RunWithArgs(""));
}

TEST(Files, MakeTempFileNameReservesAFreshName) {
  TempDir dir;
  const fs::path a = MakeTempFileName(dir / "Absences.stdf");
  const fs::path b = MakeTempFileName(dir / "Absences.stdf");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir.path());
  EXPECT_EQ(a.extension(), ".tmp");
  EXPECT_TRUE(a.filename().string().starts_with(kTempFilePrefix)) << a;
  EXPECT_TRUE(fs::exists(a));
}

// A temporary file is held from its creation: nobody else can take it up,
// and its name tells it as the layer's.
TEST(Files, ATemporaryFileIsHeldWhileItsWriterUsesIt) {
  TestFileRetries instantRetries;
  TempDir dir;
  fs::path name;
  FileHandle temp = CreateTempFile(dir / "Staff.dat", name);
  ASSERT_TRUE(temp);
  EXPECT_EQ(name.parent_path(), dir.path());
  EXPECT_TRUE(name.filename().string().starts_with(std::string(kTempFilePrefix) + "Staff.dat"))
      << name;
  EXPECT_FALSE(OpenFileForWriting(name));
  temp.Close();
  EXPECT_TRUE(OpenFileForWriting(name));
}

// Leftovers of interrupted saves: the layer's temporary files older than a
// day that no process holds go, in the folder and below it; everything else
// stays.
TEST(Files, StaleTemporaryFilesThatNobodyHoldsAreRemoved) {
  TempDir dir;
  fs::create_directories(dir / "Archives");
  const std::string prefix(kTempFilePrefix);
  const auto dayAndAnHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(25);
  const auto make = [&](const fs::path& path, bool old) {
    WriteFileText(path, "x");
    if (old) fs::last_write_time(path, dayAndAnHourAgo);
  };
  make(dir / (prefix + "Staff.dat.a1b2c3.tmp"), true);
  make(dir / "Archives" / (prefix + "S_01_25.dat.d4e5f6.tmp"), true);
  const fs::path held = dir / (prefix + "Payroll.dat.g7h8i9.tmp");
  make(held, true);
  make(dir / (prefix + "Banks.dat.j1k2l3.tmp"), false);  // an hour old at most
  make(dir / "F0000001.tmp", true);                      // not one of the layer's
  make(dir / "Staff.dat", true);
  // A running program holds one of them.
  ChildProcess holder({DataWriterProgram().string(), "hold", held.string()});
  ASSERT_EQ(holder.ReadLine(), "held");

  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 2);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{prefix + "Banks.dat.j1k2l3.tmp",
                                                         prefix + "Payroll.dat.g7h8i9.tmp",
                                                         "Archives", "F0000001.tmp", "Staff.dat"}));
  EXPECT_TRUE(Names(dir / "Archives").empty());
  // Once its program has ended, its file goes too.
  ASSERT_EQ(holder.Wait(), 0);
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1);
  EXPECT_FALSE(fs::exists(held));
}

TEST(Files, AWaitingWriterLocksTheFileThatReplacedTheOldOne) {
  TempDir dir;
  WriteFileText(dir / "f", "old");
  FileHandle holder = OpenFileForWriting(dir / "f");
  ASSERT_TRUE(holder);
  // While the second writer waits, the holder puts a new file in the old
  // one's place and lets the old one go, as WriteFileAtomic does.
  TestFileRetries replaceWhileWaiting([&](auto) {
    if (!holder) return;
    WriteFileText(dir / "new", "new");
    fs::rename(dir / "new", dir / "f");
    holder.Close();
  });
  FileHandle waiter = OpenFileForWriting(dir / "f");
  ASSERT_TRUE(waiter);
  std::uint8_t got[3];
  ASSERT_TRUE(ReadFileAt(waiter, 0, got));
  EXPECT_EQ(std::string(got, got + 3), "new");
  // The lock is on the file at the path.
  EXPECT_FALSE(OpenFileForWriting(dir / "f"));
}
