// System.cfg: the program-wide 512-byte settings block with the current
// payroll month.  In the file, byte 0 is a key and bytes 1-511 are scrambled
// with it as one run (byte i XOR (key + i)).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "shared/core/files.h"
#include "shared/records/codec.h"

inline constexpr std::size_t kSystemSettingsSize = 512;

// The block, unscrambled.
struct SystemSettings {
  std::array<std::uint8_t, kSystemSettingsSize> bytes{};

  // 1 in every block the programs make.
  std::uint8_t Marker() const { return bytes[1]; }
  void SetMarker(std::uint8_t marker) { bytes[1] = marker; }
  int CurrentMonth() const { return bytes[2]; }
  void SetCurrentMonth(int month) { bytes[2] = std::uint8_t(month); }
  int CurrentYear() const { return ReadU16(&bytes[3]); }
  void SetCurrentYear(int year) { WriteU16(&bytes[3], std::uint16_t(year)); }
  // The year kept for the personnel program's leave records (0 = unset).
  int LeaveYear() const { return ReadI16(&bytes[5]); }
  void SetLeaveYear(int year) { WriteU16(&bytes[5], static_cast<std::uint16_t>(year)); }
  // Set while a month close runs.
  bool MonthCloseRunning() const { return bytes[7] == 1; }
  void SetMonthCloseRunning(bool running) { bytes[7] = running ? 1 : 0; }
};

// A copy of the block in memory, and its replacement (both under its lock).
SystemSettings GetSystemSettings();
void SetSystemSettings(const SystemSettings& settings);
// Sets the marker of the program's block and nothing else of it, so that a
// block taken meanwhile keeps its month.
void SetSystemSettingsMarker(std::uint8_t marker);

// Program folder + "System.cfg" (an existing file found without regard to
// case).
std::filesystem::path GetSystemSettingsPath();
// Defaults: marker 1, month 1, the current calendar year as the payroll year
// and the leave year, everything else 0.
void InitSystemSettings();
// Reads the first 512 bytes of System.cfg.  A file of at least 512 bytes is
// unscrambled and taken, and event 1100 is queued; otherwise the defaults are
// taken and event 9001 with failed operation 1001 is queued.
[[nodiscard]] bool LoadSystemSettings();
// Writes the program's block whole with a new key, scrambled, replacing the
// file atomically: for a new file.  A command that changes a setting uses
// UpdateSystemSettings, so that the other program's settings stay.
[[nodiscard]] bool SaveSystemSettings();
// Changes what `change` changes in the block of System.cfg and nothing else:
// the file is locked, its block read (the program's own block when the file
// is missing or shorter than a block), changed and written back with a new
// key while the lock is held, so a setting the other program stored
// meanwhile stays as it stored it.  The program's block becomes the file's
// new block (no event: it may run before the program's tables and events
// are there).  `change` may refuse (false): then
// nothing is written, the program still takes the file's block, and the
// result is false.  False also when the file could not be read or written
// (LastFileError tells why).
[[nodiscard]] bool UpdateSystemSettings(const std::function<bool(SystemSettings&)>& change);
// Takes the block of System.cfg when it differs from the program's (another
// program wrote it), queueing event 1100 when its current month is another.
// The tables come with it: before the block is taken, every table whose
// file the other program changed is loaded again (FollowTableFiles), so a
// month another program closed or restored is there with its data when this
// returns (the close stores its month after its files).  True when the
// current month changed.
bool FollowSystemSettingsFile();
// How often a program's main window looks whether System.cfg changed.
inline constexpr std::chrono::milliseconds kSettingsCheckInterval{2000};
// For a program that looks at its data often (on a timer): System.cfg is
// followed only when its stamp is not the one it had at the last look.
class SystemSettingsWatch {
 public:
  // FollowSystemSettingsFile when the file's stamp changed since the last
  // call; the tables whose files another program changed are loaded again
  // at every call (FollowTableFiles), and what the program keeps from the
  // files that changed is built again (RefreshKeptData, kept_data.h).  True
  // when System.cfg was read.
  bool Check();
  // The look while a dialog is open: the same without System.cfg, whose
  // month the dialog keeps (it is taken at the next Check).
  static void CheckFiles();

 private:
  std::optional<FileStamp> seen_;
  // Whether a change in the tick of seen_ would show by now; when not, the
  // file is read again at the next look.
  bool seenSettled_ = true;
  std::chrono::steady_clock::time_point seenAt_{};
};
// When the current month of System.cfg (followed first, with the tables) is
// no longer the month, the block with the month that is; nothing while it
// is.  For a form that shows a month's data and would store them.
std::optional<SystemSettings> CurrentMonthMovedFrom(int month, int year);
// "Текущият месец е променен от друга програма на MM.YYYY г." (1251) for the
// block's month.
std::string CurrentMonthMovedText(const SystemSettings& settings);
// The block of a System.cfg file, unscrambled, without taking it as the
// program's and without an event; none when the file holds less than 512
// bytes.
std::optional<SystemSettings> ReadSystemSettingsFile(const std::filesystem::path& path);
// The same of a file's bytes read already.
std::optional<SystemSettings> SystemSettingsOfBytes(std::span<const std::uint8_t> bytes);
