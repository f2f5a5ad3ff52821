// Staff.cfg, the personnel program's own settings in the program folder: the
// absence-control switches, the page the employee card last showed, the
// absences screen's view, the word-processor path and the login switch.  The
// file is the little-endian image of one 605-byte record, field by field at
// fixed offsets; the record is process-wide and read and changed in place by
// the main thread.  Two copies of the program keep it as the settings files
// are kept (SettingsCopy, shared/settings/settings.h): a save puts only the
// fields this copy changed over the file as it is, and the register's
// "Staff settings" takes up the file's other fields when another copy
// stored it (the login switch, the leave-limit checks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "shared/settings/settings.h"

struct StaffSettings {
  static constexpr std::size_t kSize = 605;
  // Bits of `absenceControl`.
  static constexpr std::uint8_t kPaidLeaveLimit = 1;   // paid leave up to the remainder
  static constexpr std::uint8_t kOtherLeaveLimit = 2;  // other yearly-limited kinds likewise

  std::uint8_t reserved0 = 0;                  // 0
  std::uint8_t absenceControl = 0;             // 1
  std::uint8_t reserved2 = 0;                  // 2
  FixedText<260> unusedText;                   // 3
  std::uint8_t lastCardPage = 0;               // 263: 0-5
  std::array<std::uint8_t, 2> reserved264{};   // 264
  PrintLayout printLayout;                     // 266: kept, not used
  std::uint8_t absencesListShown = 0;          // 329
  std::int32_t absencesSortOrder = 0;          // 330
  std::array<std::uint8_t, 10> reserved334{};  // 334
  FixedText<260> wordPath;                     // 344: full path of the word processor
  std::uint8_t passwordAccess = 0;             // 604: 1 = login at start

  bool operator==(const StaffSettings&) const = default;
};

std::array<std::uint8_t, StaffSettings::kSize> EncodeStaffSettings(const StaffSettings& settings);
StaffSettings DecodeStaffSettings(std::span<const std::uint8_t, StaffSettings::kSize> bytes);

// The record with every field at its default.
StaffSettings DefaultStaffSettings();
// The process-wide record.
StaffSettings& CurrentStaffSettings();
// Program folder + "Staff.cfg" (an existing file found whatever the case of
// its name).
std::filesystem::path GetStaffSettingsPath();
// The first 605 bytes of the file become the record whenever the file holds
// that many (bytes after them are ignored); a shorter, missing or unreadable
// file gives the defaults.  Registers the keeper of "Staff settings".
void LoadStaffSettings();
// Writes the fields this copy changed since it read, took up or wrote the
// file over the file as it holds it, atomically, under the file's lock; a
// failure leaves the old file and is passed to the settings' save-failure
// sink.  True on success.
bool SaveStaffSettings();

// The word processor this machine uses: the path of the settings, unless it
// is the path this copy found missing at its start (ForgetMissingWordPath):
// that one belongs to another machine and stays stored for it.  A path its
// user chose, or another copy stored since, is used.
std::string StaffWordPath();
// Called at the start: a stored path whose file this machine lacks is not
// used here, and not written (the record keeps it).
void ForgetMissingWordPath();
// The word processor its user chose here (a callback of the documents'
// opening): into the settings, which are stored; it is this machine's path
// from now on, used here and written.
void KeepChosenWordPath(const std::string& chosen);

// The copies of the two absence-control bits that the absence entry reads,
// taken from the record when the main form is created and after the
// absence-control dialog.
struct LeaveLimitChecks {
  bool paidLeave = false;
  bool otherLeave = false;
};
LeaveLimitChecks& CurrentLeaveLimitChecks();
void CopyLeaveLimitChecks();
