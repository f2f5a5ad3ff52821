/*
 * Holds the Staff.cfg record in memory and moves it to and from the file. One description,
 * kStaffLayout, drives encoding, decoding and the split into fields, so the three cannot disagree
 * on an offset. LoadStaffSettings fills the process-wide record and gives it to StaffCopy as the
 * state to compare with; saving and taking up another copy's changes go through that same object.
 * The leave-limit checks and the missing word path are kept apart from the record and change only
 * through their own functions.
 */
#include "personnel/records/staff_settings.h"

#include "personnel/records/staff_settings_fields.h"
#include "shared/core/files.h"
#include "shared/records/kept_data.h"
#include "shared/settings/layout_fields.h"
#include "shared/ui/qt_text.h"

namespace {

// The entries follow each other without gaps up to 605: the text at 3 takes 260 bytes and ends at
// 263, the path at 344 ends at 604, and one byte remains. Reserved fields are listed too, so their
// bytes survive a load and a save.
constexpr auto kStaffLayout = [](auto& io, auto& s) {
  io.At(0).U8(s.reserved0);
  io.At(1).Flags(s.absenceControl);
  io.At(2).U8(s.reserved2);
  io.At(3).Text(s.unusedText);
  io.At(263).U8(s.lastCardPage);
  io.At(264).Bytes(s.reserved264);
  kPrintLayoutFields(io.At(266), s.printLayout);
  io.At(329).U8(s.absencesListShown);
  io.At(330).I32(s.absencesSortOrder);
  io.At(334).Bytes(s.reserved334);
  io.At(344).Text(s.wordPath);
  io.At(604).U8(s.passwordAccess);
  io.End();
};

SettingsCopy<StaffSettings, StaffSettings::kSize>& StaffCopy();

}  // namespace

std::array<std::uint8_t, StaffSettings::kSize> EncodeStaffSettings(const StaffSettings& settings) {
  std::array<std::uint8_t, StaffSettings::kSize> out{};
  WriteLayout(kStaffLayout, settings, out);
  return out;
}

StaffSettings DecodeStaffSettings(std::span<const std::uint8_t, StaffSettings::kSize> bytes) {
  return ReadLayout<StaffSettings>(kStaffLayout, bytes);
}

StaffSettings DefaultStaffSettings() {
  StaffSettings s;
  s.absenceControl = StaffSettings::kPaidLeaveLimit;
  PrintLayout& l = s.printLayout;
  l.reserved = 0;
  l.leftMargin = l.rightMargin = l.topMargin = l.bottomMargin = 2;
  l.pageWidth = 80;
  l.pageHeight = 60;
  l.font.face.assign("Courier");
  l.font.size = 100;
  return s;
}

// Made with the defaults on first use, so a caller before LoadStaffSettings sees those.
StaffSettings& CurrentStaffSettings() {
  static StaffSettings settings = DefaultStaffSettings();
  return settings;
}

std::filesystem::path GetStaffSettingsPath() {
  return FindDataFile(GetProgramFolder(), "Staff.cfg");
}

namespace {

SettingsCopy<StaffSettings, StaffSettings::kSize>& StaffCopy() {
  static SettingsCopy<StaffSettings, StaffSettings::kSize> copy(
      EncodeStaffSettings, DecodeStaffSettings,
      SettingsFields(FieldSpansOf<StaffSettings>(kStaffLayout),
                     FlagBytesOf<StaffSettings>(kStaffLayout)));
  return copy;
}

// The record takes up what another copy stored; the register's "Staff
// settings", kept on the main thread, which owns the record.
KeptRefresh FollowStaffSettings() {
  const bool changed = StaffCopy().TakeUp(GetStaffSettingsPath(), CurrentStaffSettings());
  // The checks are copies of two bits, so a record taken up would not reach them by itself.
  if (changed) CopyLeaveLimitChecks();
  return changed ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

// The register's "Staff settings" (the record is the settings layer's:
// CurrentStaffSettings).
KeptPiece<> g_staffSettings("Staff settings", FollowStaffSettings, KeptOn::ThisThread);

}  // namespace

void LoadStaffSettings() {
  g_staffSettings.Keep();
  std::array<std::uint8_t, StaffSettings::kSize> bytes{};
  // A 700-byte file fills all 605 bytes and is decoded; one of 604 bytes is not decoded even in
  // part.
  if (ReadFilePrefix(GetStaffSettingsPath(), bytes) == bytes.size())
    CurrentStaffSettings() = DecodeStaffSettings(bytes);
  else
    CurrentStaffSettings() = DefaultStaffSettings();
  // Done for the defaults as well, so a later save measures its changes from what was loaded here.
  StaffCopy().Read(CurrentStaffSettings());
}

bool SaveStaffSettings() {
  return StaffCopy().Store(GetStaffSettingsPath(), CurrentStaffSettings());
}

LeaveLimitChecks& CurrentLeaveLimitChecks() {
  static LeaveLimitChecks checks;
  return checks;
}

// Only the two low bits count: a value of 2 gives paidLeave false and otherLeave true.
void CopyLeaveLimitChecks() {
  const std::uint8_t flags = CurrentStaffSettings().absenceControl;
  CurrentLeaveLimitChecks() = {(flags & StaffSettings::kPaidLeaveLimit) != 0,
                               (flags & StaffSettings::kOtherLeaveLimit) != 0};
}

namespace {

// The stored path found missing at this copy's start (1251); empty: none.
std::string& MissingWordPath() {
  static std::string path;
  return path;
}

}  // namespace

std::string StaffWordPath() {
  std::string path = CurrentStaffSettings().wordPath.str();
  return path == MissingWordPath() ? std::string() : path;
}

// Each call judges the stored path anew, and an empty path clears what an earlier call noted.
void ForgetMissingWordPath() {
  const std::string path = CurrentStaffSettings().wordPath.str();
  MissingWordPath() = !path.empty() && !FileExists(PathFromCp1251(path)) ? path : std::string();
}

// The record changes first, because the save finds the new path by comparing the record with its
// last known state.
void KeepChosenWordPath(const std::string& chosen) {
  CurrentStaffSettings().wordPath.assign(chosen);
  SaveStaffSettings();
}

const SettingsFields& StaffSettingsFields() {
  static const SettingsFields fields(FieldSpansOf<StaffSettings>(kStaffLayout),
                                     FlagBytesOf<StaffSettings>(kStaffLayout));
  return fields;
}
