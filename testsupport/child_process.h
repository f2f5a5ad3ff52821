// A program run as a separate process, for tests of two programs working on
// one data folder.  Its standard input and output are pipes to the test, so
// the test starts it, lets it go and waits for what it says, line by line,
// without sleeping.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ChildProcess {
 public:
  // Starts argv[0] with the rest as its arguments (no shell).
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Closes its input and waits for it, unless Wait() did already.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Why it could not be started (an errno: ETXTBSY while its program is
  // being written, as by a build); 0 when it was.
  int startError() const { return startError_; }
  // Writes the text and a line end to its input.
  bool Send(std::string_view line);
  // The next line of its output without the line end; nothing once it
  // closed its output.
  std::optional<std::string> ReadLine();
  // Waits for the end; its exit status, or -1 when it did not end normally.
  int Wait();

 private:
  pid_t pid_ = -1;
  int startError_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
  int status_ = -1;
  bool waited_ = false;
};

// A path that starts the program's file as it is now for the rest of this
// process (the file held open: /proc/<pid>/fd/<n>), or the path itself when
// it cannot be opened.  A build that links the program anew writes another
// file in its place, from which nothing can be started while it is written
// (ETXTBSY); the children started from the path given here are unaffected.
std::filesystem::path ProgramAsItIsNow(const std::filesystem::path& program);
// The data writer built for these tests: registers or opens a data file of a
// folder and writes it as the test tells it (testsupport/data_writer.cpp).
// The file as it was at the first use that found it (ProgramAsItIsNow).
std::filesystem::path DataWriterProgram();
// Another program stores its change of System.cfg of the folder through the
// data writer ("month 4 2025", "leave-year 2023"); true when it said it did.
bool StoreSettingsAsTheOtherProgram(const std::filesystem::path& folder,
                                    const std::vector<std::string>& change);
// Another program changes one field of a record of a record file of the
// folder ("Calendar.dat", say) through the data writer (table-serve, "set"),
// as a program's command does; true when it said it did.
bool SetFieldAsTheOtherProgram(const std::filesystem::path& folder, const std::string& file,
                               std::uint32_t id, int tag, const std::string& text);
// The same with the field's bytes as they are ("put"), for a field of
// binary values (a month of the base sums, say).
bool PutFieldAsTheOtherProgram(const std::filesystem::path& folder, const std::string& file,
                               std::uint32_t id, int tag, std::span<const std::uint8_t> bytes);
// Another program adds a record of the id to a record file of the folder,
// as its editor of a new record stores it (table-serve: "open", then
// "store" of each field: tag and a text without spaces); true when it said
// it did.
bool AddRecordAsTheOtherProgram(const std::filesystem::path& folder, const std::string& file,
                                std::uint32_t id,
                                const std::vector<std::pair<int, std::string>>& fields);
// Another program puts the file in place whole with these bytes (data_writer
// put), as a copy that writes the whole file does; true when it said it did.
bool PutFileAsTheOtherProgram(const std::filesystem::path& file, std::string_view bytes);
// The same for each file, one after the other, by one other process.
bool PutFilesAsTheOtherProgram(
    const std::vector<std::pair<std::filesystem::path, std::string>>& files);
// Sends a change to another copy's window (data_writer ...-window) and
// reads its answer: true when it said "stored".
bool StoredByTheOtherCopy(ChildProcess& other, std::string_view change);
// Another copy of the personnel program stores one change of the owner's
// absences in the file as its absences window does ("add <line>", "delete
// <n>": data_writer absences-window); true when it said "stored".
bool StoreAbsenceAsTheOtherProgram(const std::filesystem::path& file, std::uint32_t owner,
                                   const std::string& change);
