#include "personnel/records/staff_settings.h"

#include "shared/core/files.h"
#include "shared/settings/image_cursor.h"

namespace {

template <class Io, class Settings>
void StaffFields(Io& io, Settings& s) {
  io.At(0).U8(s.reserved0);
  io.At(1).U8(s.absenceControl);
  io.At(2).U8(s.reserved2);
  io.At(3).template Text<260>(s.unusedText);
  io.At(263).U8(s.lastCardPage);
  io.At(264).template Bytes<2>(s.reserved264);
  PrintLayoutFields(io.At(266), s.printLayout);
  io.At(329).U8(s.absencesListShown);
  io.At(330).I32(s.absencesSortOrder);
  io.At(334).template Bytes<10>(s.reserved334);
  io.At(344).template Text<260>(s.wordPath);
  io.At(604).U8(s.passwordAccess);
  io.At(StaffSettings::kSize);
}

}  // namespace

std::array<std::uint8_t, StaffSettings::kSize> EncodeStaffSettings(const StaffSettings& settings) {
  std::array<std::uint8_t, StaffSettings::kSize> out{};
  ImageCursor<true> io(out);
  StaffFields(io, settings);
  return out;
}

StaffSettings DecodeStaffSettings(std::span<const std::uint8_t, StaffSettings::kSize> bytes) {
  StaffSettings settings;
  ImageCursor<false> io(bytes);
  StaffFields(io, settings);
  return settings;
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

StaffSettings& CurrentStaffSettings() {
  static StaffSettings settings = DefaultStaffSettings();
  return settings;
}

std::filesystem::path GetStaffSettingsPath() {
  return FindDataFile(GetProgramFolder(), "Staff.cfg");
}

void LoadStaffSettings() {
  std::array<std::uint8_t, StaffSettings::kSize> bytes{};
  if (ReadFilePrefix(GetStaffSettingsPath(), bytes) == bytes.size())
    CurrentStaffSettings() = DecodeStaffSettings(bytes);
  else
    CurrentStaffSettings() = DefaultStaffSettings();
}

bool SaveStaffSettings() {
  return SaveSettingsFile(GetStaffSettingsPath(), EncodeStaffSettings(CurrentStaffSettings()));
}

LeaveLimitChecks& CurrentLeaveLimitChecks() {
  static LeaveLimitChecks checks;
  return checks;
}

void CopyLeaveLimitChecks() {
  const std::uint8_t flags = CurrentStaffSettings().absenceControl;
  CurrentLeaveLimitChecks() = {(flags & StaffSettings::kPaidLeaveLimit) != 0,
                               (flags & StaffSettings::kOtherLeaveLimit) != 0};
}
