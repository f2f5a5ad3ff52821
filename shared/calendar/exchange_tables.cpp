#include "shared/calendar/exchange_tables.h"

#include <mutex>

#include "shared/core/file_cache.h"
#include "shared/core/files.h"

namespace {

struct ExchangeTable {
  std::mutex mutex;
  std::shared_ptr<TextDataTable> table;
  // The lines of the table's file as last read, the object's count of writes
  // then, and the check round in which the file was last looked at.  Lines
  // read so soon after the file's change that another change in the same
  // tick could leave its stamp as it was serve their round only.
  std::shared_ptr<const TextTableLines> kept;
  std::uint64_t keptWrites = 0;
  std::uint64_t keptRound = 0;
  bool keptSettled = false;

  void Open(const std::filesystem::path& path) {
    auto fresh = std::make_shared<TextDataTable>();
    fresh->Scan(path);
    std::lock_guard lock(mutex);
    table = std::move(fresh);
    kept.reset();
  }
  void Free() {
    std::lock_guard lock(mutex);
    table.reset();
    kept.reset();
  }
  std::shared_ptr<TextDataTable> Get() {
    std::lock_guard lock(mutex);
    return table;
  }

  std::shared_ptr<const TextTableLines> Lines() {
    const std::uint64_t round = CurrentFileCheckRound();
    std::shared_ptr<TextDataTable> object;
    {
      std::lock_guard lock(mutex);
      if (!table) return nullptr;
      object = table;
      if (kept && round != 0 && keptRound == round && keptWrites == object->WriteCount())
        return kept;
    }
    // The writes counted before the file is looked at: a write meanwhile
    // leaves the copy older than the count.
    const std::uint64_t writes = object->WriteCount();
    const std::optional<FileStamp> now = StampAt(object->Path());
    {
      std::lock_guard lock(mutex);
      if (table != object) return nullptr;
      if (kept && keptSettled && kept->stamp == now && keptWrites == writes) {
        keptRound = round;
        return kept;
      }
    }
    // The file system's time as seen before the read (StampSettled).
    const std::int64_t fileSystemNs =
        now ? FileSystemTimeNs(*now, object->Path().parent_path()) : 0;
    auto fresh = std::make_shared<TextTableLines>();
    if (now && !object->ReadAllLines(*fresh)) return nullptr;
    std::lock_guard lock(mutex);
    if (table != object) return fresh;
    kept = std::move(fresh);
    keptWrites = writes;
    keptRound = round;
    keptSettled = !now || StampSettled(*now, fileSystemNs);
    return kept;
  }

  std::string KeyLines(std::uint32_t key) {
    if (key == 0) return {};
    if (CurrentFileCheckRound() != 0) {
      const auto lines = Lines();
      return lines ? std::string(lines->Lines(key)) : std::string();
    }
    // Outside a round the file is read whole only by those who follow it:
    // a program that writes it between its reads reads the key alone.
    std::shared_ptr<TextDataTable> object;
    std::shared_ptr<const TextTableLines> copy;
    std::uint64_t writes = 0;
    bool settled = false;
    {
      std::lock_guard lock(mutex);
      object = table;
      copy = kept;
      writes = keptWrites;
      settled = keptSettled;
    }
    if (!object) return {};
    if (copy && settled && writes == object->WriteCount() &&
        copy->stamp == StampAt(object->Path()))
      return std::string(copy->Lines(key));
    MemoryBlock block;
    if (object->ReadKey(key, block) <= 0) return {};
    return std::string(reinterpret_cast<const char*>(block.Data()), std::size_t(block.Size()));
  }
};

ExchangeTable g_absences;
ExchangeTable g_calendars;

}  // namespace

std::filesystem::path GetAbsencesPath() {
  return FindDataFile(GetProgramFolder(), "Absences.stdf");
}
std::filesystem::path GetStaffCalendarsPath() {
  return FindDataFile(GetProgramFolder(), "StaffCalendars.stdf");
}

void OpenAbsencesTable() {
  OpenAbsencesTableAt(GetAbsencesPath());
}
void OpenAbsencesTableAt(const std::filesystem::path& path) {
  g_absences.Open(path);
}
void OpenStaffCalendarsTable() {
  OpenStaffCalendarsTableAt(GetStaffCalendarsPath());
}
void OpenStaffCalendarsTableAt(const std::filesystem::path& path) {
  g_calendars.Open(path);
}
void CloseAbsencesTable() {
  g_absences.Free();
}
void CloseStaffCalendarsTable() {
  g_calendars.Free();
}

void CloseStaffExchangeFiles() {
  if (const auto table = g_absences.Get()) table->Close();
  if (const auto table = g_calendars.Get()) table->Close();
}

std::shared_ptr<TextDataTable> AbsencesTable() {
  return g_absences.Get();
}
std::shared_ptr<TextDataTable> StaffCalendarsTable() {
  return g_calendars.Get();
}

std::shared_ptr<const TextTableLines> AbsencesLines() {
  return g_absences.Lines();
}
std::shared_ptr<const TextTableLines> StaffCalendarsLines() {
  return g_calendars.Lines();
}
std::string ReadAbsenceLines(std::uint32_t owner) {
  return g_absences.KeyLines(owner);
}
std::string ReadStaffCalendarLines(std::uint32_t owner) {
  return g_calendars.KeyLines(owner);
}
