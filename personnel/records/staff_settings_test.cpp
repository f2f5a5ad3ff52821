/*
 * Checks the file image of the settings and how it is loaded and saved, in a temporary program
 * folder. The fixture points the process-wide program folder there, so the functions under test
 * find Staff.cfg without being given a path. Most tests write a file of known bytes, load it, and
 * compare the record or the file saved from it with those bytes. Because a byte's value follows
 * from its offset, a field read from the wrong place shows as a wrong number.
 */
#include "personnel/records/staff_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "shared/core/files.h"
#include "testsupport/temp_dir.h"

namespace {

class StaffSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetProgramFolder();
    SetProgramFolder(dir_.path());
  }
  // Folder, sink and record are process-wide and would carry over into the next test. The sink
  // must also go because one test's lambda refers to a local variable of that test.
  void TearDown() override {
    SetProgramFolder(saved_);
    SetSettingsSaveFailureSink({});
    CurrentStaffSettings() = DefaultStaffSettings();
  }

  // A file whose byte i is (i * 7 + 3) mod 256, with the login byte at 1.
  static std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 7 + 3);
    // The formula would give 135 at offset 604, which is no value of the login switch.
    if (size > 604) bytes[604] = 1;
    return bytes;
  }
  void Write(const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(WriteWholeFile(dir_ / "Staff.cfg", std::span<const std::uint8_t>(bytes)));
  }

  TempDir dir_;
  std::filesystem::path saved_;
};

// The lowest byte comes first: the pattern's 9, 16, 23 and 30 at offset 330 give 0x1E171009.
std::uint32_t LE(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= std::uint32_t(b[at + i]) << (8 * i);
  return v;
}

TEST_F(StaffSettingsFile, DefaultsLandAtTheirOffsets) {
  CurrentStaffSettings() = DefaultStaffSettings();
  ASSERT_TRUE(SaveStaffSettings());
  const auto b = ReadFileBytes(dir_ / "Staff.cfg");
  ASSERT_EQ(b.size(), 605u);
  struct Field {
    std::size_t offset;
    int size;
    std::uint32_t value;
  };
  const Field fields[] = {{0, 1, 0},    {1, 1, 1},     {2, 1, 0},   {263, 1, 0}, {266, 4, 0},
                          {270, 4, 2},  {274, 4, 2},   {278, 4, 2}, {282, 4, 2}, {286, 4, 80},
                          {290, 4, 60}, {326, 2, 100}, {328, 1, 0}, {329, 1, 0}, {330, 4, 0},
                          {344, 1, 0},  {604, 1, 0}};
  for (const Field& f : fields)
    EXPECT_EQ(LE(b, f.offset, f.size), f.value) << "offset " << f.offset;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[294]), 7), "Courier");
  // The face starts at 294 and has seven letters, so its closing zero is at 301.
  EXPECT_EQ(b[301], 0);
  // Everything else is zero.
  std::size_t nonZero = 0;
  for (std::uint8_t byte : b) nonZero += byte != 0;
  // Every default is below 256 and so fills just one byte of its field; the sum is 15, and a stray
  // byte anywhere would raise it.
  EXPECT_EQ(nonZero, 1u + 4 + 1 + 1 + 7 + 1);  // flags, margins, width, height, font, size
}

// The pattern is 0 at offsets 219 and 475, inside the two text fields, with other bytes after
// them. Those must come back as well, so a text field may not drop what follows its first zero.
TEST_F(StaffSettingsFile, EveryByteSurvivesALoadAndASave) {
  const auto bytes = Pattern(605);
  const auto decoded = DecodeStaffSettings(std::span<const std::uint8_t, 605>(bytes.data(), 605));
  const auto encoded = EncodeStaffSettings(decoded);
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
}

// The file's size decides whether it is taken: a longer file gives its first
// 605 bytes, a shorter or missing one the defaults.
TEST_F(StaffSettingsFile, LoadsByPrefix) {
  struct Case {
    int size;  // -1: no file
    bool taken;
  };
  for (const Case c :
       {Case{700, true}, Case{605, true}, Case{604, false}, Case{0, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(dir_ / "Staff.cfg");
    const auto bytes = Pattern(c.size < 0 ? 0 : std::size_t(c.size));
    if (c.size >= 0) Write(bytes);
    // 7 is neither the file's 1 nor the default 0, so a load that left the old record standing
    // would be noticed.
    CurrentStaffSettings().passwordAccess = 7;
    LoadStaffSettings();
    const StaffSettings& s = CurrentStaffSettings();
    if (c.taken) {
      EXPECT_EQ(s.passwordAccess, 1);
      EXPECT_EQ(s.absenceControl, bytes[1]);
      EXPECT_EQ(s.lastCardPage, bytes[263]);
      EXPECT_EQ(std::uint32_t(s.absencesSortOrder), LE(bytes, 330, 4));
    } else {
      // The whole record is compared, so a short file may not leave some of its bytes behind in
      // single fields.
      EXPECT_EQ(s, DefaultStaffSettings());
      EXPECT_EQ(s.absenceControl & StaffSettings::kPaidLeaveLimit, 1);
    }
  }
}

TEST_F(StaffSettingsFile, ALongerFileIsWrittenBackAt605Bytes) {
  Write(Pattern(700));
  LoadStaffSettings();
  ASSERT_TRUE(SaveStaffSettings());
  const auto b = ReadFileBytes(dir_ / "Staff.cfg");
  ASSERT_EQ(b.size(), 605u);
  // Both patterns have 1 at offset 604, as both sizes exceed it, so the first 605 bytes of the
  // longer file equal this one.
  const auto pattern = Pattern(605);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), pattern.begin()));
}

// A full-sized file of zeros is taken as it is, while no file at all would give the default with
// the paid-leave limit on. The checks need their own copy call, as loading does not refresh them.
TEST_F(StaffSettingsFile, AFileOfZerosMeansNoControlNoLoginNoWord) {
  Write(std::vector<std::uint8_t>(605, 0));
  LoadStaffSettings();
  CopyLeaveLimitChecks();
  EXPECT_FALSE(CurrentLeaveLimitChecks().paidLeave);
  EXPECT_FALSE(CurrentLeaveLimitChecks().otherLeave);
  EXPECT_EQ(CurrentStaffSettings().passwordAccess, 0);
  EXPECT_EQ(CurrentStaffSettings().wordPath.str(), "");
  EXPECT_EQ(CurrentStaffSettings().lastCardPage, 0);
}

// The four values cover each combination of the two bits; 2, for one, must set only otherLeave.
TEST_F(StaffSettingsFile, LimitChecksFollowTheFlagBits) {
  for (std::uint8_t flags = 0; flags < 4; ++flags) {
    CurrentStaffSettings().absenceControl = flags;
    CopyLeaveLimitChecks();
    EXPECT_EQ(CurrentLeaveLimitChecks().paidLeave, (flags & 1) != 0);
    EXPECT_EQ(CurrentLeaveLimitChecks().otherLeave, (flags & 2) != 0);
  }
}

TEST_F(StaffSettingsFile, AFailedSaveKeepsTheOldFileAndIsReported) {
  Write(Pattern(605));
  std::filesystem::path reported;
  SetSettingsSaveFailureSink([&](const std::filesystem::path& file) { reported = file; });
  CurrentStaffSettings() = DefaultStaffSettings();
  SetReadOnlyFolder(dir_.path(), EACCES);
  EXPECT_FALSE(SaveStaffSettings());
  SetReadOnlyFolder({});
  EXPECT_EQ(reported.filename(), "Staff.cfg");
  const auto b = ReadFileBytes(dir_ / "Staff.cfg");
  // The whole file is compared, so a save that failed halfway through writing would show too.
  EXPECT_EQ(b, Pattern(605));
}

}  // namespace
