#include "shared/settings/printer_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "testsupport/laid_out_settings.h"
#include "testsupport/temp_dir.h"

namespace {

class PrinterSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFolder(dir_.path()); }
  std::filesystem::path File() const { return dir_ / "PrnSet.cfg"; }
  void WriteImage(const PrinterSettingsImage& image, std::size_t size = kPrinterSettingsSize) {
    std::string bytes(reinterpret_cast<const char*>(image.data()), image.size());
    bytes.resize(size, 'x');
    WriteFileText(File(), bytes);
  }

  TempDir dir_;
};

PrinterSettings MatrixSettings() {
  PrinterSettings s;
  SetDefaultPrinterSettings(s);
  s.target = kPrintToMatrixPrinter;
  s.pageWidth = 96;
  s.pageHeight = 60;
  s.leftMargin = 2;
  s.topMargin = 3;
  s.rightMargin = 1;
  s.bottomMargin = 4;
  s.dosCodes = 1;
  s.matrixKind = 3;
  s.matrixMode = 2;
  return s;
}

TEST(PrinterSettingsRecord, DefaultsSitAtTheirOffsets) {
  PrinterSettings s;
  s.pageWidth = 5;
  SetDefaultPrinterSettings(s);
  const auto image = EncodePrinterSettings(s);
  EXPECT_EQ(ReadI32(&image[0]), 0);
  EXPECT_EQ(image[4], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[264])), "MS Sans Serif");
  EXPECT_EQ(ReadI32(&image[296]), 100);
  EXPECT_EQ(ReadI32(&image[300]), 0);
  EXPECT_EQ(ReadI32(&image[304]), 21000);
  EXPECT_EQ(ReadI32(&image[308]), 29700);
  for (std::size_t at = 312; at < kPrinterSettingsSize; at += 4)
    EXPECT_EQ(ReadI32(&image[at]), 0) << at;
}

TEST(PrinterSettingsRecord, EveryFieldHasItsOffset) {
  PrinterSettings s;
  s.target = 1;
  s.printerName.assign("Лазерен принтер"_cp);
  s.fontFace.assign("Courier New");
  std::int32_t* numbers[] = {&s.fontSize,    &s.fontStyle,  &s.pageWidth,   &s.pageHeight,
                             &s.leftMargin,  &s.topMargin,  &s.rightMargin, &s.bottomMargin,
                             &s.orientation, &s.manualFeed, &s.dosCodes,    &s.matrixKind,
                             &s.matrixMode};
  for (int i = 0; i < 13; ++i) *numbers[i] = -1000 - i;
  const auto image = EncodePrinterSettings(s);
  EXPECT_EQ(ReadI32(&image[0]), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[4])),
            std::string("Лазерен принтер"_cp));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[264])), "Courier New");
  for (int i = 0; i < 13; ++i) EXPECT_EQ(ReadI32(&image[296 + 4 * i]), -1000 - i) << i;
  EXPECT_EQ(DecodePrinterSettings(image), s);
}

TEST(PrinterSettingsRecord, AnImageRoundTripsByteForByte) {
  // Bytes after a text's terminator are kept as they were.
  PrinterSettingsImage image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  image[10] = 0;   // printer name "…" ends early, the rest of the field is left over
  image[270] = 0;  // so does the face
  EXPECT_EQ(EncodePrinterSettings(DecodePrinterSettings(image)), image);
}

TEST(PrinterSettingsRecord, NamesAreCutToTheirFields) {
  PrinterSettings s;
  s.printerName.assign(std::string(400, 'p'));
  s.fontFace.assign(std::string(40, 'f'));
  EXPECT_EQ(s.printerName.str().size(), 259u);
  EXPECT_EQ(s.fontFace.str().size(), 31u);
  EXPECT_EQ(s.printerName.bytes.back(), '\0');
  s.printerName.assign("ab");
  EXPECT_EQ(s.printerName.str(), "ab");
  EXPECT_EQ(s.printerName.bytes[3], '\0');  // the old text is wiped
}

TEST_F(PrinterSettingsFile, LoadAndSaveRoundTripTheFileByteForByte) {
  auto image = EncodePrinterSettings(MatrixSettings());
  image[200] = 0x5A;  // a left-over byte behind the printer name
  WriteImage(image);
  PrinterSettings s;
  LoadPrinterSettings(s, FixedPrinterList());
  ASSERT_TRUE(SavePrinterSettings(s));
  const auto bytes = ReadFileBytes(File());
  ASSERT_EQ(bytes.size(), kPrinterSettingsSize);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));
}

TEST_F(PrinterSettingsFile, ShortOrMissingFilesGiveTheDefaultsLongOnesTheirPrefix) {
  PrinterSettings defaults;
  SetDefaultPrinterSettings(defaults);
  const auto matrix = MatrixSettings();

  PrinterSettings s = matrix;
  EXPECT_FALSE(ReadPrinterSettingsFile(File(), s));
  EXPECT_EQ(s, defaults);

  WriteImage(EncodePrinterSettings(matrix), 347);
  s = matrix;
  EXPECT_FALSE(ReadPrinterSettingsFile(File(), s));
  EXPECT_EQ(s, defaults);

  WriteImage(EncodePrinterSettings(matrix), 400);
  EXPECT_TRUE(ReadPrinterSettingsFile(File(), s));
  EXPECT_EQ(s, matrix);
  ASSERT_TRUE(SavePrinterSettings(s));
  EXPECT_EQ(ReadFileBytes(File()).size(), kPrinterSettingsSize);
}

TEST_F(PrinterSettingsFile, AFileOfAnotherCaseIsFound) {
  WriteFileText(dir_ / "PRNSET.CFG", std::string(kPrinterSettingsSize, '\0'));
  EXPECT_EQ(GetPrinterSettingsPath(), dir_ / "PRNSET.CFG");
  PrinterSettings s;
  EXPECT_TRUE(ReadPrinterSettingsFile(GetPrinterSettingsPath(), s));
  EXPECT_EQ(s.fontFace.str(), "");
}

TEST_F(PrinterSettingsFile, TheCurrentRecordIsLoadedAndSaved) {
  WriteImage(EncodePrinterSettings(MatrixSettings()));
  LoadPrinterSettings(FixedPrinterList());
  EXPECT_EQ(CurrentPrinterSettings(), MatrixSettings());
  CurrentPrinterSettings().pageWidth = 137;
  ASSERT_TRUE(SavePrinterSettings());
  PrinterSettings s;
  ASSERT_TRUE(ReadPrinterSettingsFile(File(), s));
  EXPECT_EQ(s.pageWidth, 137);
}

TEST_F(PrinterSettingsFile, AFailedSaveIsReported) {
  std::vector<std::filesystem::path> reported;
  SetSettingsSaveFailureSink([&](const std::filesystem::path& p) { reported.push_back(p); });
  SetProgramFolder(dir_ / "missing-folder");
  EXPECT_FALSE(SavePrinterSettings(MatrixSettings()));
  SetSettingsSaveFailureSink({});
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].filename(), "PrnSet.cfg");
}

const PageMetrics kLaser{21000, 29700, 423, 400, 500, 600};

TEST(PrinterSettingsRefresh, TheDefaultPrinterReplacesTheStoredNameForTargetZero) {
  const FixedPrinterList printers("Laser", {{"Laser", kLaser}, {"Old", PageMetrics{}}});
  PrinterSettings s;
  SetDefaultPrinterSettings(s);
  s.printerName.assign("Old");
  RefreshPrinterSettings(s, printers);
  EXPECT_EQ(s.printerName.str(), "Laser");
  EXPECT_EQ(s.leftMargin, 423);  // raised to the printer's minimum
  EXPECT_EQ(s.rightMargin, 400);
  EXPECT_EQ(s.topMargin, 500);
  EXPECT_EQ(s.bottomMargin, 600);
}

TEST(PrinterSettingsRefresh, MarginsAreRaisedNeverLoweredAndThePageIsThePrinters) {
  const FixedPrinterList printers("", {{"Wide", PageMetrics{29700, 42000, 100, 100, 100, 100}}});
  PrinterSettings s;
  SetDefaultPrinterSettings(s);
  s.target = kPrintToOtherPrinter;
  s.printerName.assign("Wide");
  s.leftMargin = 50;
  s.topMargin = 2000;
  RefreshPrinterSettings(s, printers);
  EXPECT_EQ(s.pageWidth, 29700);
  EXPECT_EQ(s.pageHeight, 42000);
  EXPECT_EQ(s.leftMargin, 100);
  EXPECT_EQ(s.topMargin, 2000);

  // Without a default printer the stored name stays; an unknown printer is A4.
  s.target = kPrintToDefaultPrinter;
  s.printerName.assign("Gone");
  RefreshPrinterSettings(s, printers);
  EXPECT_EQ(s.printerName.str(), "Gone");
  EXPECT_EQ(s.pageWidth, 21000);
  EXPECT_EQ(s.pageHeight, 29700);
}

TEST(PrinterSettingsRefresh, TheMatrixTextPageIsHeldWithinSoundBounds) {
  struct Case {
    std::int32_t width, height, left, top, right, bottom;
    std::int32_t wantWidth, wantHeight, wantTop, wantBottom;
  };
  const Case cases[] = {
      {80, 60, 2, 2, 2, 2, 80, 60, 2, 2},                             // sound: unchanged
      {0, 0, 0, 0, 0, 0, 20, 2, 0, 0},                                // nothing set
      {19, 5, 0, 2, 0, 2, 20, 6, 2, 2},                               // no line between the margins
      {-5, -7, -1, -3, -1, -4, 20, 2, 0, 0},                          // negative numbers
      {80, 60, 0, 2147483647, 0, 2147483647, 80, 20000, 9999, 9999},  // no overflow
  };
  for (const auto& k : cases) {
    const FixedPrinterList printers("Laser", {{"Laser", kLaser}});
    PrinterSettings s;
    SetDefaultPrinterSettings(s);
    s.target = kPrintToMatrixPrinter;
    s.pageWidth = k.width;
    s.pageHeight = k.height;
    s.leftMargin = k.left;
    s.topMargin = k.top;
    s.rightMargin = k.right;
    s.bottomMargin = k.bottom;
    RefreshPrinterSettings(s, printers);
    EXPECT_EQ(s.pageWidth, k.wantWidth) << k.width;
    EXPECT_EQ(s.pageHeight, k.wantHeight) << k.height;
    EXPECT_EQ(s.topMargin, k.wantTop);
    EXPECT_EQ(s.bottomMargin, k.wantBottom);
    EXPECT_GE(s.pageHeight - s.topMargin - s.bottomMargin, 2);
    EXPECT_EQ(s.printerName.str(), "");  // the matrix printer ignores the printer list
  }
}

TEST(MatrixPrinter, TheDeviceIsASetting) {
  const auto saved = MatrixPrinterDevice();
  if (std::getenv("PAYROLL_MATRIX_PRINTER") == nullptr) {
    EXPECT_EQ(saved, "/dev/usb/lp0");
  }
  SetMatrixPrinterDevice("/tmp/lp-test");
  EXPECT_EQ(MatrixPrinterDevice(), "/tmp/lp-test");
  SetMatrixPrinterDevice(saved);
}

}  // namespace
