/*
 * Exercises the file layer on real files in throwaway folders: path texts, whole-file reads and
 * replacement, locks, deletion, temporary files, refused access and work locks. A typical test
 * lays out files, acts through the layer, then looks at the disk or the thread's last error for
 * what was left behind. Because locks belong to the open file and not to the process, one test can
 * play both the holder and the one who waits; a child process is used where the end of a program
 * matters. Retry loops are driven by a callback that runs at each wait, so a test can release or
 * replace a file at an exact moment. The program folder and the read-only folder are settings of
 * the whole process, and a test that changes one puts it back before it ends.
 */
#include "shared/core/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <thread>
#include "testsupport/failing_opens.h"
#include "testsupport/file_retries.h"
#include "testsupport/other_process.h"

#include "platform/codepage.h"
#include "testsupport/child_process.h"
#include "testsupport/restricted_access.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Directory iteration gives names in no fixed order, so they are sorted before they are compared.
// Hidden names are included, which lets a forgotten temporary file (".~tmp-...") show up in an
// expected list. A missing folder throws, and so fails the test.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PathText, Table) {
  // The index counts from 0 to the first character after the last separator of either kind: the
  // backslash is at 3, so the name starts at 4. In "C:x" the colon at 1 gives 2.
  EXPECT_EQ(FileNameStart("a/b\\c.txt"), 4u);
  EXPECT_EQ(FileNameStart("C:x"), 2u);
  EXPECT_EQ(ExtractFileName("/data/Staff.dat"), "Staff.dat");
  EXPECT_EQ(ExtractFolder("/data/Staff.dat"), "/data");
  EXPECT_EQ(ExtractFolder("Staff.dat"), "");
  EXPECT_EQ(JoinPath("/data", "x"), "/data/x");
  EXPECT_EQ(JoinPath("/data/", "x"), "/data/x");
  // An empty folder adds no separator; with one, the relative name "x" would turn into "/x" at the
  // root of the file system.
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
  // Only the extension changes, so files of one stem share this name: Salaries.cfg and
  // Salaries.dat would both give Salaries.tmp.
  EXPECT_EQ(TmpSiblingName("/x/Salaries.cfg"), "/x/Salaries.tmp");
}

TEST(PathText, ExpandPath) {
  EXPECT_EQ(ExpandPath("../Docs", "/data/payroll"), fs::path("/data/Docs"));
  // The final '/' of the base must not count as an element: the parent_path() of "/data/payroll/"
  // is "/data/payroll", which would leave the result one folder too deep.
  EXPECT_EQ(ExpandPath("..\\Docs", "/data/payroll/"), fs::path("/data/Docs"));
  EXPECT_EQ(ExpandPath("./Blanks", "/data/payroll"), fs::path("/data/payroll/Blanks"));
  EXPECT_EQ(ExpandPath("/abs/x", "/data"), fs::path("/abs/x"));
  EXPECT_EQ(ExpandPath(".\\Blanks"), GetProgramFolder() / "Blanks");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgramUnlessSet) {
  const fs::path own = GetProgramFolder();
  // The program's own folder is recognised by the test program's file in it, so this check depends
  // on the name the test binary is built under.
  EXPECT_TRUE(fs::exists(own / "shared_core_tests"));
  SetProgramFolder("/some/where");
  EXPECT_EQ(GetProgramFolder(), fs::path("/some/where"));
  // The replacement lasts for the rest of the process, so the folder saved at the start is put
  // back for the tests that run later. The checks before it are EXPECTs, which do not return
  // early, so this line is reached even when one of them fails.
  SetProgramFolder(own);
}

TEST(Files, FindDataFileIgnoresCase) {
  TempDir dir;
  WriteFileText(dir / "STAFF.DAT", "x");
  EXPECT_EQ(FindDataFile(dir.path(), "Staff.dat"), dir / "STAFF.DAT");
  // With no match the asked-for name comes back as a path all the same, so a result is no proof
  // that the file exists.
  EXPECT_EQ(FindDataFile(dir.path(), "Payroll.dat"), dir / "Payroll.dat");
  // Now both spellings exist and the exact one has to win over STAFF.DAT. This needs a file system
  // that tells the two names apart.
  WriteFileText(dir / "Staff.dat", "y");
  EXPECT_EQ(FindDataFile(dir.path(), "Staff.dat"), dir / "Staff.dat");
}

TEST(Files, FileExistsWithWildcards) {
  TempDir dir;
  WriteFileText(dir / "A0012.zip", "");
  EXPECT_TRUE(FileExists(dir / "A*.zip"));
  // '?' stands for one character, here the 2 of A0012.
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
  // A plain file stands where a folder is needed, so "plain/sub" cannot be made and the call has
  // to report it.
  WriteFileText(dir / "plain", "");
  EXPECT_FALSE(CreatePath(dir / "plain/sub/x"));
}

TEST(Files, WriteFileAtomicReplacesAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir / "Salaries.cfg";
  WriteFileText(target, "old");
  // This is the very name TmpSiblingName gives for the target. A writer that used it for its
  // temporary file would destroy this one, so its unchanged text shows that a unique name was
  // used.
  WriteFileText(dir / "Salaries.tmp", "another file of the same stem");
  ASSERT_TRUE(WriteFileAtomic(target, std::string_view("new contents")));
  EXPECT_EQ(ReadFileText(target), "new contents");
  EXPECT_EQ(ReadFileText(dir / "Salaries.tmp"), "another file of the same stem");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Salaries.cfg", "Salaries.tmp"}));

  // A default string_view has a null data pointer and length 0; it must still produce a file, and
  // here the target does not exist beforehand either.
  ASSERT_TRUE(WriteFileAtomic(dir / "empty.bin", std::string_view()));
  EXPECT_EQ(fs::file_size(dir / "empty.bin"), 0u);
}

TEST(Files, WriteFileAtomicReplacesAReadOnlyFileAndKeepsItsMode) {
  TempDir dir;
  const auto target = dir / "ro.dat";
  WriteFileText(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  // The rename needs the right to write the folder, not the file, so a file of mode 0440 can be
  // replaced without its mode being loosened first.
  ASSERT_TRUE(WriteFileAtomic(target, std::string_view("new")));
  EXPECT_EQ(ReadFileText(target), "new");
  // The mask leaves only the read, write and execute bits, so the comparison is with exactly 0440
  // and other mode bits play no part.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read);
}

TEST(Files, WriteFileAtomicGivesUpWhileAnotherWriterHoldsTheFile) {
  // The target stays locked for the whole test, so with the default timings the write would go on
  // trying for the full ten seconds.
  TestFileRetries instantRetries;
  TempDir dir;
  const auto target = dir / "Staff.dat";
  WriteFileText(target, "old");
  FileHandle other = OpenFileForWriting(target);
  ASSERT_TRUE(other);
  EXPECT_FALSE(WriteFileAtomic(target, std::string_view("new")));
  EXPECT_EQ(ReadFileText(target), "old");
  // The new bytes may already be in a temporary file when the writer gives up; the listing shows
  // that it was taken away again.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Staff.dat"});
}

TEST(Files, WriteFileAtomicFailsInAMissingFolder) {
  TempDir dir;
  // The atomic write makes no folders of its own; a caller that needs them calls CreatePath first.
  EXPECT_FALSE(WriteFileAtomic(dir / "no/such/file", std::string_view("x")));
}

TEST(Files, DeleteFileRetry) {
  TestFileRetries instantRetries;
  TempDir dir;
  EXPECT_TRUE(DeleteFileRetry(dir / "missing"));
  // What counts is that the file is gone, so a path whose folders do not exist is a success too.
  EXPECT_TRUE(DeleteFileRetry(dir / "no/such/folder/file"));

  WriteFileText(dir / "held", "x");
  {
    // The inner block ends the handle's life: its destructor closes the file and drops the lock,
    // which is what lets the same deletion succeed right after the block.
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
  // If the walk followed this link, it would delete precious.dat in the other folder. Only the
  // link itself may go, and the same holds for the file link below.
  fs::create_directory_symlink(outside.path(), dir / "root/link-to-outside");
  fs::create_symlink(outside / "precious.dat", dir / "root/file-link");

  EXPECT_TRUE(DeleteTree(dir / "root"));
  // One listing proves several things: the root folder stays, the nested folders and both links
  // are gone, and the name beginning with '.' was passed over.
  EXPECT_EQ(Names(dir / "root"), std::vector<std::string>{".hidden"});
  EXPECT_EQ(ReadFileText(outside / "precious.dat"), "keep");

  fs::create_directory_symlink(outside.path(), dir / "rootlink");
  // Here the link is the starting folder itself. Working through it would empty the folder it
  // points to, so the call refuses instead of treating it as a tree.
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
  // b/WinWord.exe lies one level higher, so a search level by level would meet it first. Expecting
  // the deeper file requires that everything below "a" is searched before "b".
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
  // The file has 6 bytes and the buffer 4, so the read fills the buffer with "abcd" and reports 4,
  // not the file's size.
  EXPECT_EQ(ReadFilePrefix(dir / "f", buf), 4u);
  EXPECT_EQ(buf[3], 'd');
  EXPECT_EQ(ReadFilePrefix(dir / "missing", buf), 0u);

  // A whole-file load shares the file with a writer.
  FileHandle writer = OpenFileForWriting(dir / "f");
  // The writer's lock is advisory and a whole-file load asks for none, so the load succeeds while
  // the writer still holds the file. A locked read would be refused here.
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
  // The second open is in the same process and still excluded. Classic per-process record locks
  // would let it through; locks of the open file description do not.
  EXPECT_FALSE(OpenFileForWriting(dir / "f"));
  EXPECT_FALSE(OpenFileForReading(dir / "f"));
  writer.Close();

  FileHandle r1 = OpenFileForReading(dir / "f");
  FileHandle r2 = OpenFileForReading(dir / "f");
  EXPECT_TRUE(r1 && r2);
  // Shared locks admit each other but keep a writer out, so both readers have to be closed before
  // the writer below can have the file.
  EXPECT_FALSE(OpenFileForWriting(dir / "f"));
  r1.Close();
  r2.Close();

  // A writer let go in time is waited for.
  writer = OpenFileForWriting(dir / "f");
  int waits = 0;
  {
    // The callback runs at each wait. Attempts 1 to 3 find the file locked and are each followed
    // by a wait; the third wait closes the writer, so attempt 4 succeeds and the count stays at 3.
    TestFileRetries letGoWhileWaiting([&](auto) {
      if (++waits == 3) writer.Close();
    });
    EXPECT_TRUE(OpenFileForWriting(dir / "f"));
  }
  EXPECT_EQ(waits, 3);

  // Opening for writing does not create a file; that is left to CreateNewFile.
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
  // The file goes from "abc" to "abcabc" by the append, and this write replaces the byte at offset
  // 1 without moving the rest, which gives "aacabc".
  EXPECT_TRUE(WriteFileAt(h, 1, std::span(abc, 1)));
  std::uint8_t out[6];
  EXPECT_TRUE(ReadFileAt(h, 0, out));
  EXPECT_EQ(std::string(out, out + 6), "aacabc");
  // Six bytes from offset 4 would need a file of 10 bytes and there are 6. A read that cannot fill
  // the whole buffer is a failure, not a short success.
  EXPECT_FALSE(ReadFileAt(h, 4, out));  // past the end
  EXPECT_FALSE(ReadFileAt(FileHandle(), 0, out));
  h.Close();
  FileHandle again = CreateNewFile(dir / "f");
  // The size is an optional, and an empty one does not equal 0, so this checks both that the size
  // could be read and that creating the file again cut it to nothing.
  EXPECT_EQ(FileSizeOf(again), 0u);
}

TEST(Files, RunWithArgsPassesPresentArgumentsOnly) {
  TempDir dir;
  const auto script = dir / "echo.sh";
  // Each argument is printed in its own brackets, so an empty one passed on by mistake would show
  // as "[]" between the other two.
  WriteFileText(script, "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  fs::permissions(script, fs::perms::owner_all);
  // The script is started without being waited for. Reading from a pipe blocks until the script
  // has written and closed its end, so the test needs no sleep and cannot see a half-written
  // result.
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
  // The temporary file must lie in the target's folder: a rename replaces a file in one step only
  // within one file system.
  EXPECT_EQ(a.parent_path(), dir.path());
  EXPECT_EQ(a.extension(), ".tmp");
  EXPECT_TRUE(a.filename().string().starts_with(kTempFilePrefix)) << a;
  // The name is reserved by a real, empty file, which is why the second call could not return the
  // same one.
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
  // Closing the handle drops the lock but leaves the file, the same state a crash leaves behind.
  EXPECT_TRUE(OpenFileForWriting(name));
}

// Leftovers of interrupted saves: the layer's temporary files older than a
// day that no process holds go, in the folder and below it; everything else
// stays.
TEST(Files, StaleTemporaryFilesThatNobodyHoldsAreRemoved) {
  TempDir dir;
  fs::create_directories(dir / "Archives");
  const std::string prefix(kTempFilePrefix);
  // One hour past the default limit of 24 hours, so the files made old are clearly beyond it.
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
  // The sweep may start only after the child has reported its lock; started earlier, it could find
  // the file free and delete it.
  ASSERT_EQ(holder.ReadLine(), "held");

  // The two removed are the old Staff.dat leftover and the one in Archives. Of the others, one is
  // held, one is too young and two lack the prefix.
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 2);
  // The names beginning with '.' come first because the sort goes by character code, in which '.'
  // lies before the letters.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{prefix + "Banks.dat.j1k2l3.tmp",
                                                         prefix + "Payroll.dat.g7h8i9.tmp",
                                                         "Archives", "F0000001.tmp", "Staff.dat"}));
  EXPECT_TRUE(Names(dir / "Archives").empty());
  // Once its program has ended, its file goes too.
  ASSERT_EQ(holder.Wait(), 0);
  // The held file was spared only for its lock: its age has not changed, and the lock ended with
  // the process, so the second sweep removes exactly this one.
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1);
  EXPECT_FALSE(fs::exists(held));
}

// The other program of the tests that cannot put a file in place says
// which file, why, and who holds it, so that a test it fails says so.
TEST(Files, TheOtherProgramNamesWhoHoldsAFileItCannotPut) {
  TempDir dir;
  const fs::path file = dir / "Salaries.cfg";
  WriteFileText(file, "old");
  FileHandle holder = OpenFileForWriting(file);
  ASSERT_TRUE(holder);
  // The retry timings set inside this process do not reach another program, so the shorter time is
  // handed over in the environment, and it must be set before the child is started.
  const ScopedEnvironment quick("DATA_WRITER_RETRY_MS", "50");
  ChildProcess other({DataWriterProgram().string(), "put", file.string(), "6e6577"});
  const std::string said = other.ReadLine().value_or("");
  // The exit code is 0 although the write failed: the failure is told in the line read above, so a
  // test has to look at that line and not at the code.
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_TRUE(said.starts_with("failed: " + file.string() + ": ")) << said;
  // The lock belongs to the handle opened above, so the holder the child names must be this very
  // process.
  EXPECT_NE(said.find("held by " + std::to_string(::getpid()) + " ("), std::string::npos) << said;
  EXPECT_NE(said.find("WRITE"), std::string::npos) << said;
  EXPECT_EQ(ReadFileText(file), "old");
}

// A program that cannot be started says why; one that can, starts.
TEST(Files, TheTestsChildProcessTellsWhyItCouldNotBeStarted) {
  TempDir dir;
  const fs::path program = dir / "program";
  {
    ChildProcess child({program.string()});
    EXPECT_FALSE(child.started());
    // The program file is written only after this block, so the start fails with the system's own
    // error for a missing file.
    EXPECT_EQ(child.startError(), ENOENT);
  }
  WriteFileText(program, "#!/bin/sh\necho started\n");
  fs::permissions(program, fs::perms::owner_all);
  ChildProcess child({program.string()});
  EXPECT_EQ(child.startError(), 0);
  EXPECT_EQ(child.ReadLine(), "started");
  EXPECT_EQ(child.Wait(), 0);
}

// The tests start their children from the program's file as it was at the
// first start: a build that writes the program anew meanwhile (the old file
// removed, the new one open for writing) neither stops nor changes them.
TEST(Files, TheTestsChildrenStartFromTheProgramAsItWasWhileABuildWritesItAnew) {
  TempDir dir;
  const fs::path program = dir / "program";
  WriteFileText(program, "#!/bin/sh\necho old\n");
  fs::permissions(program, fs::perms::owner_all);
  // This must be taken before the file is removed below, since it stands for the program as it was
  // at this moment.
  const fs::path held = ProgramAsItIsNow(program);
  ASSERT_NE(held, program);
  // The build: the file removed, a new one written in its place.
  fs::remove(program);
  // The descriptor stays open until the child has ended. Linux refuses to execute a file that is
  // open for writing (ETXTBSY), so a child started from the path itself would not run.
  const int writer = ::open(program.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0700);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "#!/bin/sh\necho new\n", 20), 20);
  ChildProcess child({held.string()});
  EXPECT_EQ(child.ReadLine(), "old");
  EXPECT_EQ(child.Wait(), 0);
  ::close(writer);
}

TEST(Files, AWaitingWriterLocksTheFileThatReplacedTheOldOne) {
  TempDir dir;
  WriteFileText(dir / "f", "old");
  FileHandle holder = OpenFileForWriting(dir / "f");
  ASSERT_TRUE(holder);
  // While the second writer waits, the holder puts a new file in the old
  // one's place and lets the old one go, as WriteFileAtomic does.
  TestFileRetries replaceWhileWaiting([&](auto) {
    // The callback may run again at later waits, also during the last open of the test; once the
    // holder is closed there is nothing left to replace.
    if (!holder) return;
    WriteFileText(dir / "new", "new");
    fs::rename(dir / "new", dir / "f");
    // The rename comes before the lock is let go. The waiter can then get a lock on the old file,
    // which is no longer at the path, and has to notice this and open the new one.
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

// ---- files and folders that may not be read or written ----------------------

namespace {

// Counts the attempts to open a file; with an error, each attempt fails
// with it.
class CountedOpens {
 public:
  // The callback keeps a pointer to this object, so the object has to stay where it was made for
  // as long as the opens are watched.
  explicit CountedOpens(int error = 0)
      : opens_([this, error](const fs::path& path, int) {
          ++attempts;
          // A path seen for the first time starts at 0 in the map, so its first attempt counts as
          // 1; the maximum over all paths reaches 2 only when one path is tried again.
          mostOnOnePath = std::max(mostOnOnePath, ++perPath[path.string()]);
          return error;
        }) {}

  int attempts = 0;
  // Replacing a file opens it and makes a temporary file beside it: a retry
  // shows as a second attempt on one path.
  std::map<std::string, int> perPath;
  int mostOnOnePath = 0;

 private:
  // Declared last on purpose of order: members are built from top to bottom and destroyed in
  // reverse, so the counters exist before the first open can be reported and until the watching
  // has ended.
  FailingOpens opens_;
};

struct Operation {
  const char* name;
  std::function<bool(const fs::path&)> run;  // true on success
};

// The order matters: the test of held locks takes the first two entries, the opens that wait for a
// lock. The last two take no lock and would succeed beside a writer.
const Operation kOpens[] = {
    {"OpenFileForReading", [](const fs::path& p) { return bool(OpenFileForReading(p)); }},
    {"OpenFileForWriting", [](const fs::path& p) { return bool(OpenFileForWriting(p)); }},
    {"LoadFileToGlobal", [](const fs::path& p) { return LoadFileToGlobal(p).has_value(); }},
    {"OpenFileReadOnly", [](const fs::path& p) { return bool(OpenFileReadOnly(p)); }},
};

}  // namespace

TEST(FileAccess, APermissionErrorFailsAtOnceAndSaysWhy) {
  // The retries keep their full length: an error that were waited for would
  // show as more than one attempt.
  TempDir dir;
  WriteFileText(dir / "Absences.stdf", "x");
  for (const int error : {EACCES, EPERM, EROFS}) {
    for (const Operation& op : kOpens) {
      CountedOpens opens(error);
      // The last error outlives the call that set it, so it is cleared first; otherwise an error
      // of the previous round could pass for this one's.
      ClearFileError();
      EXPECT_FALSE(op.run(dir / "Absences.stdf")) << op.name;
      EXPECT_EQ(opens.attempts, 1) << op.name << " " << error;
      EXPECT_EQ(LastFileError(), error) << op.name;
    }
  }
  // The messages are 1251 text, so the expected words are converted to that encoding before they
  // are compared.
  EXPECT_EQ(FileErrorText(EACCES), "няма права за достъп"_cp.view());
  EXPECT_EQ(FileErrorText(EROFS), "дискът е само за четене"_cp.view());
  EXPECT_EQ(FileErrorText(EBUSY), "файлът се използва от друга програма"_cp.view());
}

TEST(FileAccess, ALockHeldByAnotherWriterIsStillWaitedFor) {
  TempDir dir;
  const fs::path file = dir / "Absences.stdf";
  WriteFileText(file, "x");
  for (const Operation& op : {kOpens[0], kOpens[1]}) {
    // Held for the whole retry time: waited for again and again, then busy.
    FileHandle other = OpenFileForWriting(file);
    ASSERT_TRUE(other);
    {
      int waits = 0;
      TestFileRetries countedWaits([&](auto) { ++waits; });
      ClearFileError();
      EXPECT_FALSE(op.run(file)) << op.name;
      // Readers and writers wait for different lengths between attempts, so the number of waits
      // differs between the two rounds and only a lower bound is checked.
      EXPECT_GT(waits, 2) << op.name;
      EXPECT_EQ(LastFileError(), EBUSY) << op.name;
    }
    // Let go during the second wait: the file is had at the next attempt.
    int waits = 0;
    // The first two attempts fail; the second wait closes the other handle and the third attempt
    // gets the file, so exactly 2 waits are counted. A lock released in time must not end as
    // EBUSY.
    TestFileRetries letGo([&](auto) {
      if (++waits == 2) other.Close();
    });
    EXPECT_TRUE(op.run(file)) << op.name;
    EXPECT_EQ(waits, 2) << op.name;
  }
}

TEST(FileAccess, ReadOnlyFilesAndFoldersAsAUserMeetsThem) {
  // Real permissions, also when the tests run as root.
  TempDir dir;
  fs::create_directory(dir / "locked");
  WriteFileText(dir / "readonly.dat", "old");
  WriteFileText(dir / "unreadable.dat", "secret");
  WriteFileText(dir / "locked/inside.dat", "kept");
  // The files are written before any right is taken away, since the setup itself needs to write
  // them.
  RestrictedAccess access(dir.path());
  access.DenyWrite(dir / "readonly.dat");
  access.DenyRead(dir / "unreadable.dat");
  access.DenyWrite(dir / "locked");

  struct Case {
    const char* what;
    std::function<bool()> run;
    bool succeeds;
    int error;  // LastFileError on failure
  };
  const Case cases[] = {
      {"a read-only file is read", [&] { return bool(OpenFileForReading(dir / "readonly.dat")); },
       true, 0},
      {"a read-only file is loaded",
       [&] { return LoadFileToGlobal(dir / "readonly.dat").has_value(); }, true, 0},
      {"a read-only file is not opened for writing",
       [&] { return bool(OpenFileForWriting(dir / "readonly.dat")); }, false, EACCES},
      {"an unreadable file is not opened",
       [&] { return bool(OpenFileForReading(dir / "unreadable.dat")); }, false, EACCES},
      {"an unreadable file is not loaded",
       [&] { return LoadFileToGlobal(dir / "unreadable.dat").has_value(); }, false, EACCES},
      {"nothing is deleted in a read-only folder",
       [&] { return DeleteFileRetry(dir / "locked/inside.dat"); }, false, EACCES},
      {"nothing is replaced in a read-only folder",
       [&] { return WriteFileAtomic(dir / "locked/inside.dat", std::string_view("new")); }, false,
       EACCES},
      {"nothing is made in a read-only folder",
       [&] { return bool(CreateNewFile(dir / "locked/new.dat")); }, false, EACCES},
      {"no temporary file is made in a read-only folder",
       [&] { return !MakeTempFileName(dir / "locked/x").empty(); }, false, EACCES},
  };
  for (const Case& c : cases) {
    // Without an error given the opens are only counted, so the failures in these cases come from
    // the real permissions.
    CountedOpens opens;
    ClearFileError();
    EXPECT_EQ(c.run(), c.succeeds) << c.what;
    EXPECT_LE(opens.mostOnOnePath, 1) << c.what;
    if (!c.succeeds) {
      EXPECT_EQ(LastFileError(), c.error) << c.what;
    }
  }
  EXPECT_EQ(ProbeFolderWritable(dir / "locked"), EACCES);
  EXPECT_EQ(ProbeFolderWritable(dir.path()), 0);
  // Neither new.dat nor a temporary file nor a remnant of the probe may have appeared beside the
  // one file that was there.
  EXPECT_EQ(FolderNames(dir / "locked"), std::vector<std::string>{"inside.dat"});
  EXPECT_EQ(ReadFileText(dir / "locked/inside.dat"), "kept");
  // The folder around it lets a read-only file be replaced.
  EXPECT_TRUE(WriteFileAtomic(dir / "readonly.dat", std::string_view("new")));
  EXPECT_EQ(ReadFileText(dir / "readonly.dat"), "new");
  EXPECT_EQ(FolderNames(dir.path()),
            (std::vector<std::string>{"locked", "readonly.dat", "unreadable.dat"}));
}

TEST(FileAccess, ReadsThatFailForAnyReasonButAMissingFileAreCounted) {
  TempDir dir;
  WriteFileText(dir / "unreadable.dat", "x");
  fs::create_directory(dir / "closed");
  WriteFileText(dir / "closed/000007.txt", "x");
  RestrictedAccess access(dir.path());
  access.DenyRead(dir / "unreadable.dat");
  access.DenyRead(dir / "closed");
  // The count runs on for the whole thread and is not reset between tests, so only the difference
  // from this value means anything.
  const std::uint64_t before = FailedReadCount();
  EXPECT_FALSE(LoadFileToGlobal(dir / "missing.dat"));
  EXPECT_FALSE(OpenFileForReading(dir / "missing.dat"));
  EXPECT_EQ(FailedReadCount(), before);
  EXPECT_FALSE(LoadFileToGlobal(dir / "unreadable.dat"));
  EXPECT_FALSE(OpenFileForReading(dir / "unreadable.dat"));
  EXPECT_FALSE(OpenFileReadOnly(dir / "unreadable.dat"));
  std::array<std::uint8_t, 4> prefix{};
  EXPECT_EQ(ReadFilePrefix(dir / "unreadable.dat", prefix), 0u);
  // Four kinds of read failed once each, and each added exactly 1: a failure counted at two levels
  // of the layer would make the difference larger.
  EXPECT_EQ(FailedReadCount(), before + 4);
  // A file in a folder we may not look into may be there.
  EXPECT_FALSE(LoadFileToGlobal(dir / "closed/000007.txt"));
  EXPECT_EQ(FailedReadCount(), before + 5);
  // A writer's open is no read.
  EXPECT_FALSE(OpenFileForWriting(dir / "unreadable.dat"));
  EXPECT_EQ(FailedReadCount(), before + 5);
}

TEST(FileAccess, AReadOnlyFolderIsNeverWritten) {
  TempDir dir;
  TempDir outside;
  fs::create_directory(dir / "Archives");
  WriteFileText(dir / "Staff.dat", "staff");
  WriteFileText(dir / "Archives/S_01_25.dat", "archive");
  // The error given differs from the default EROFS, so finding EACCES below shows that the refusal
  // passes on the error it was given.
  SetReadOnlyFolder(dir.path(), EACCES);
  const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
      {"WriteFileAtomic",
       [&] { return WriteFileAtomic(dir / "Staff.dat", std::string_view("x")); }},
      {"WriteWholeFile", [&] { return WriteWholeFile(dir / "New.dat", std::string_view("x")); }},
      {"CreateNewFile", [&] { return bool(CreateNewFile(dir / "Staff.dat")); }},
      {"OpenFileForWriting", [&] { return bool(OpenFileForWriting(dir / "Staff.dat")); }},
      {"DeleteFileRetry", [&] { return DeleteFileRetry(dir / "Archives/S_01_25.dat"); }},
      {"MoveFileReplacing",
       [&] { return MoveFileReplacing(dir / "Staff.dat", dir / "Archives/S_01_25.dat"); }},
      {"CreatePath", [&] { return CreatePath(dir / "Docs/x.rtf"); }},
      {"MakeTempFileName", [&] { return !MakeTempFileName(dir / "Staff.dat").empty(); }},
      {"DeleteTree", [&] { return DeleteTree(dir / "Archives"); }},
  };
  for (const auto& [name, write] : writes) {
    CountedOpens opens;
    ClearFileError();
    EXPECT_FALSE(write()) << name;
    EXPECT_EQ(LastFileError(), EACCES) << name;
    EXPECT_EQ(opens.attempts, 0) << name;  // the disk is not even tried
  }
  // Reading goes on, and so does writing elsewhere.
  EXPECT_EQ(LoadFileToGlobal(dir / "Staff.dat")->size(), 5u);
  EXPECT_TRUE(OpenFileForReading(dir / "Staff.dat"));
  // The last element is taken as a file name and Archives exists already, so there is no folder to
  // make and the call succeeds even here.
  EXPECT_TRUE(CreatePath(dir / "Archives/x.dat"));  // nothing to make
  EXPECT_TRUE(WriteFileAtomic(outside / "Staff.dat", std::string_view("x")));
  // The path is made normal before it is judged: "Archives/../Staff.dat" is Staff.dat directly in
  // the folder.
  EXPECT_TRUE(IsInReadOnlyFolder(dir / "Archives/../Staff.dat"));
  // This folder's name merely begins with the same text, so the comparison has to end at a whole
  // path element and not at a matching prefix.
  EXPECT_FALSE(IsInReadOnlyFolder(fs::path(dir.path().string() + "-other") / "Staff.dat"));
  // The refusal holds for the whole process until it is lifted; the last write of this test
  // succeeds only because of this line.
  SetReadOnlyFolder({});

  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"Archives", "Staff.dat"}));
  EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "staff");
  EXPECT_EQ(ReadFileText(dir / "Archives/S_01_25.dat"), "archive");
  EXPECT_TRUE(WriteFileAtomic(dir / "Staff.dat", std::string_view("x")));
}

// Work under way holds its lock against every other handle, this program's
// own too, and against other programs until they end; asking whether it is
// held makes no file.
TEST(Files, AWorkLockIsHeldByOneHandleUntilItsProgramEnds) {
  TempDir dir;
  EXPECT_FALSE(WorkLockHeld(dir.path(), "Journal"));
  // Asking must leave no trace, so that a mere look at a data folder never writes to it.
  EXPECT_FALSE(fs::exists(dir / ".Journal.lock"));
  {
    WorkLock mine = WorkLock::Take(dir.path(), "Journal");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(WorkLockHeld(dir.path(), "Journal"));
    ClearFileError();
    // The lock is taken without waiting, so the second attempt is refused at once with EBUSY and
    // no shortened retry timings are needed here.
    EXPECT_FALSE(WorkLock::Take(dir.path(), "Journal"));
    EXPECT_EQ(LastFileError(), EBUSY);
    EXPECT_FALSE(WorkLockHeld(dir.path(), "Other"));
  }
  EXPECT_FALSE(WorkLockHeld(dir.path(), "Journal"));

  ChildProcess other({DataWriterProgram().string(), "hold-work", dir.path().string(), "Journal"});
  // The child's line tells that it has the lock; asking before it arrives could find the lock
  // still free.
  ASSERT_EQ(other.ReadLine(), "held");
  EXPECT_TRUE(WorkLockHeld(dir.path(), "Journal"));
  EXPECT_FALSE(WorkLock::Take(dir.path(), "Journal"));
  ASSERT_EQ(other.Wait(), 0);
  EXPECT_FALSE(WorkLockHeld(dir.path(), "Journal"));
  // The lock file is still in the folder from the earlier holders. What counts is the lock on it
  // and not its presence, so it can be taken again at once.
  EXPECT_TRUE(WorkLock::Take(dir.path(), "Journal"));
}
