#include "shared/settings/settings.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "shared/core/files.h"
#include "testsupport/temp_dir.h"

namespace {

class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetProgramFolder();
    SetProgramFolder(dir_.path());
  }
  void TearDown() override {
    SetProgramFolder(saved_);
    SetSettingsSaveFailureSink({});
  }

  std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
    return bytes;
  }
  void Write(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(WriteWholeFile(dir_ / name, std::span<const std::uint8_t>(bytes)));
  }

  TempDir dir_;
  fs::path saved_;
};

std::uint32_t LE(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= std::uint32_t(b[at + i]) << (8 * i);
  return v;
}

std::string TextAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::string s;
  while (b[at] != 0) s.push_back(static_cast<char>(b[at++]));
  return s;
}

TEST_F(SettingsFiles, DefaultsLandAtTheirOffsets) {
  SetDefaultSalariesConfig();
  ASSERT_TRUE(SaveSalariesConfig());
  const auto b = ReadFileBytes(dir_ / "Salaries.cfg");
  ASSERT_EQ(b.size(), 1767u);

  struct Field {
    std::size_t offset;
    int size;
    std::uint32_t value;
  };
  const Field fields[] = {
      {1, 2, 0},
      {264, 2, 0},
      {267, 2, 0},
      // layout A: reserved, four margins, width, height, font size, style
      {271, 4, 0},
      {275, 4, 2},
      {279, 4, 2},
      {283, 4, 2},
      {287, 4, 2},
      {291, 4, 80},
      {295, 4, 60},
      {331, 2, 100},
      {333, 1, 0},
      // payslip layout
      {334, 4, 2},
      {346, 4, 2},
      {350, 4, 80},
      {354, 4, 60},
      {358, 4, 3},
      {362, 4, 2},
      {398, 2, 10},
      {433, 2, 12},
      {435, 1, 0},
      // recapitulation layout
      {436, 4, 2},
      {452, 4, 80},
      {456, 4, 60},
      {460, 4, 3},
      {464, 4, 2},
      {500, 2, 10},
      {535, 2, 12},
      {538, 4, 1},
      {542, 4, 0},
      {546, 4, 0},
      {810, 4, 1},
      {814, 4, 1},
      {818, 4, 1},
      {1766, 1, 0},
  };
  for (const auto& f : fields) EXPECT_EQ(LE(b, f.offset, f.size), f.value) << "offset " << f.offset;

  EXPECT_EQ(TextAt(b, 299), "Courier");
  EXPECT_EQ(TextAt(b, 366), "Courier");
  EXPECT_EQ(TextAt(b, 401), "Courier");
  EXPECT_EQ(TextAt(b, 503), "Courier");
  EXPECT_EQ(TextAt(b, 468), "Courier");
  EXPECT_EQ(TextAt(b, 1126), "7.20");
  EXPECT_EQ(TextAt(b, 1254), "6.00");
  EXPECT_EQ(TextAt(b, 1382), "5.40");
  EXPECT_EQ(TextAt(b, 1510), "7.20");
  EXPECT_EQ(TextAt(b, 1638), "");
  EXPECT_EQ(TextAt(b, 3), "");
  EXPECT_EQ(TextAt(b, 866), "");
  EXPECT_EQ(CurrentSalariesConfig().passwordAccess, 0);
}

TEST_F(SettingsFiles, FieldsReadFromTheirOffsets) {
  std::vector<std::uint8_t> b(1767, 0);
  b[1] = 0x39;
  b[2] = 0x30;  // port 12345
  b[3] = 'h';
  b[4] = 'o';
  b[5] = 's';
  b[6] = 't';
  b[263] = 5;
  b[264] = 0xE8;
  b[265] = 0x07;  // 2024
  b[267] = 2;
  b[538] = 7;
  b[546] = 0x10;
  b[547] = 0x27;  // 10000
  b[810] = 0;
  b[814] = 1;
  b[866] = '/';
  b[867] = 'w';
  b[1766] = 1;
  Write("Salaries.cfg", b);

  LoadSalariesConfig();
  const SalariesConfig& c = CurrentSalariesConfig();
  EXPECT_EQ(c.serverPort, 12345);
  EXPECT_EQ(c.serverHost.str(), "host");
  EXPECT_EQ(c.payrollEditorPage, 5);
  EXPECT_EQ(c.firstStartYear, 2024);
  EXPECT_EQ(c.payslipSortMode, 2);
  EXPECT_EQ(c.recapView, 7);
  EXPECT_EQ(c.bankPaymentKind, 10000);
  EXPECT_EQ(c.absenceBaseFlag, 0);
  EXPECT_EQ(c.cardZeroingFlag, 1);
  EXPECT_EQ(c.wordPath.str(), "/w");
  EXPECT_EQ(c.passwordAccess, 1);
}

TEST_F(SettingsFiles, BothFilesRoundTripByteForByte) {
  const auto salaries = RandomBytes(1767, 1);
  const auto calculations = RandomBytes(64, 2);
  Write("Salaries.cfg", salaries);
  Write("Calculations.cfg", calculations);

  LoadSalariesConfig();
  ASSERT_TRUE(SaveSalariesConfig());
  ASSERT_TRUE(SaveCalculationsConfig());
  EXPECT_EQ(ReadFileBytes(dir_ / "Salaries.cfg"), salaries);
  EXPECT_EQ(ReadFileBytes(dir_ / "Calculations.cfg"), calculations);
}

TEST_F(SettingsFiles, AShortSalariesFileGivesTheDefaultsAndIsRewrittenWhole) {
  Write("Salaries.cfg", RandomBytes(1766, 3));
  LoadSalariesConfig();
  const SalariesConfig loaded = CurrentSalariesConfig();
  SetDefaultSalariesConfig();
  EXPECT_EQ(loaded, CurrentSalariesConfig());

  ASSERT_TRUE(SaveSalariesConfig());
  const auto b = ReadFileBytes(dir_ / "Salaries.cfg");
  EXPECT_EQ(b.size(), 1767u);
  const auto defaults = EncodeSalariesConfig(CurrentSalariesConfig());
  EXPECT_TRUE(std::equal(b.begin(), b.end(), defaults.begin()));
}

TEST_F(SettingsFiles, ALongSalariesFileIsReadInItsFirstBytes) {
  const auto bytes = RandomBytes(2000, 4);
  Write("Salaries.cfg", bytes);
  LoadSalariesConfig();
  ASSERT_TRUE(SaveSalariesConfig());
  const auto b = ReadFileBytes(dir_ / "Salaries.cfg");
  ASSERT_EQ(b.size(), 1767u);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), bytes.begin()));
}

TEST_F(SettingsFiles, CalculationsFileMissingShortOrLong) {
  CurrentCalculationsConfig().nightWorkRate = 99;
  LoadSalariesConfig();  // loads Calculations.cfg first
  EXPECT_EQ(CurrentCalculationsConfig(), CalculationsConfig{});

  std::vector<std::uint8_t> b(63, 0);
  b[1] = 150;
  Write("Calculations.cfg", b);
  LoadCalculationsConfig();
  EXPECT_EQ(CurrentCalculationsConfig().nightWorkRate, 0);

  b.resize(100, 0xAA);
  b[2] = 1;  // 150 + 256
  Write("Calculations.cfg", b);
  LoadCalculationsConfig();
  EXPECT_EQ(CurrentCalculationsConfig().nightWorkRate, 406);
  ASSERT_TRUE(SaveCalculationsConfig());
  EXPECT_EQ(ReadFileBytes(dir_ / "Calculations.cfg"),
            std::vector<std::uint8_t>(b.begin(), b.begin() + 64));
}

TEST_F(SettingsFiles, AnExistingFileIsFoundWhateverItsCase) {
  auto bytes = RandomBytes(1767, 5);
  Write("SALARIES.CFG", bytes);
  LoadSalariesConfig();
  CurrentSalariesConfig().passwordAccess = 1;
  ASSERT_TRUE(SaveSalariesConfig());
  bytes[1766] = 1;
  EXPECT_EQ(ReadFileBytes(dir_ / "SALARIES.CFG"), bytes);
  EXPECT_FALSE(fs::exists(dir_ / "Salaries.cfg"));
}

TEST_F(SettingsFiles, AFailedSaveReturnsFalseAndIsReported) {
  std::vector<fs::path> reported;
  SetSettingsSaveFailureSink([&](const fs::path& p) { reported.push_back(p); });
  SetProgramFolder(dir_ / "missing-folder");
  SetDefaultSalariesConfig();
  EXPECT_FALSE(SaveSalariesConfig());
  EXPECT_FALSE(SaveCalculationsConfig());
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].filename(), "Salaries.cfg");
  EXPECT_EQ(reported[1].filename(), "Calculations.cfg");

  SetProgramFolder(dir_.path());
  EXPECT_TRUE(SaveSalariesConfig());
  EXPECT_EQ(reported.size(), 2u);
}

TEST(FixedText, AssignZeroFillsAndCuts) {
  FixedText<5> t;
  t.bytes.fill('x');
  t.assign("ab");
  EXPECT_EQ(t.str(), "ab");
  EXPECT_EQ(t.bytes[4], 0);
  t.assign("abcdefgh");
  EXPECT_EQ(t.str(), "abcd");
}

}  // namespace
