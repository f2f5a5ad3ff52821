// The euro converter on the sample company at the close of December 2025:
// what it converts, what it leaves in leva, what it refuses, and that it
// never converts half.
#include "payroll/engine/euro_conversion.h"

#include <gtest/gtest.h>

#include "payroll/engine/euro.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/payslip.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/records/table_container.h"
#include "shared/settings/settings.h"
#include "testsupport/child_process.h"

namespace {

namespace fs = std::filesystem;

// A record of a table file, read without the registry.
RecordBuffer FileRecord(const fs::path& file, std::uint32_t id) {
  TableDataContainer table;
  RecordBuffer record{};
  if (table.Open(file)) {
    EXPECT_TRUE(table.ReadRecordAt(table.IndexOf(id), record));
  }
  return record;
}

std::string FileField(const fs::path& file, std::uint32_t id, FieldTag tag) {
  return GetFieldText(FileRecord(file, id), tag);
}

std::vector<TaxBracket> FileTaxRows(const fs::path& file) {
  TableDataContainer table;
  std::vector<TaxBracket> rows;
  if (table.Open(file)) ReadTaxTableRows(rows, table);
  return rows;
}

// How far the month's close has gone in a written folder.
enum class Close {
  None,    // the month is open
  Flag,    // only the month-close flag is set
  CutOff,  // the close into January 2026 stopped at the converter
};

class EuroConversionTest : public ::testing::Test {
 protected:
  // The sample company of the month with its payslips, a salary of 1 000
  // leva for employee 1, advances of 200 and 150 leva for the next month
  // of employees 10 and 12, a two-bracket annual tax table and a
  // night-work rate; the month's close as given.
  void Write(int month = 12, int year = 2025, Close close = Close::CutOff) {
    ASSERT_TRUE(WriteSampleWithPayslips(month, year));
    {
      SampleTables tables(month, year);
      ASSERT_TRUE(
          WriteTaxTable(*FindTable(kTableTaxAnnual), {{0, 1000, 0, 0}, {1000.01, 0, 50, 10}}));
      ASSERT_TRUE(PutFieldText(kTablePayrollData, 10, kSalDataFieldNextAdvance, "200.00"));
      ASSERT_TRUE(PutFieldText(kTablePayrollData, 12, kSalDataFieldNextAdvance, "150.00"));
    }
    SetDefaultSalariesConfig();  // lecturer rates 7.20, 6.00, 5.40, 7.20
    ASSERT_TRUE(SaveSalariesConfig());
    std::array<std::uint8_t, 64> calculations{};
    calculations[1] = 125;  // 1.25 leva an hour
    WriteFileText(dir / "Calculations.cfg", std::string(calculations.begin(), calculations.end()));
    if (close == Close::CutOff) {
      ASSERT_EQ(std::pair(month, year), std::pair(12, 2025));
      ASSERT_TRUE(CutOffCloseAtTheConverter());
    } else if (close == Close::Flag) {
      auto settings = ReadSystemSettingsFile(dir / "System.cfg");
      ASSERT_TRUE(settings);
      settings->SetMonthCloseRunning(true);
      SetSystemSettings(*settings);
      ASSERT_TRUE(SaveSystemSettings());
    }
  }

  ScopedDataFolder dir;
};

}  // namespace

TEST_F(EuroConversionTest, ConvertsWhatTheOpenMonthUsesAndLeavesThePastInLeva) {
  Write();
  const auto before = FolderSnapshot(dir.path());
  TempDir old;
  CopyFolder(dir.path(), old / "data");

  const EuroConversionReport report = ConvertDataFolderToEuro(dir.path());
  ASSERT_EQ(report.status, EuroConversionStatus::Converted)
      << cp1251::ToUtf8(report.lines.empty() ? "" : report.lines[0] + report.lines[1]);
  const auto after = FolderSnapshot(dir.path());
  EXPECT_EQ(Differences(before, after),
            (std::vector<std::string>{"Calculations.cfg", "Employer.dat", "EuroConversion.txt",
                                      "MonthClose/EuroConversion.txt", "Payroll.dat", "SalData.dat",
                                      "Salaries.cfg", "Staff.dat", "TaxTbl2.dat"}));

  // Salaries rounded up to the cent, other amounts to the nearest cent.
  struct Field {
    const char* file;
    std::uint32_t id;
    std::int16_t tag;
    const char* text;
  } fields[] = {
      {"Staff.dat", 1, 350, "511.30"},   // 1 000 leva
      {"Staff.dat", 4, 350, "818.07"},   // 1 600 leva: 818.067...
      {"Staff.dat", 11, 350, "409.04"},  // 800 leva: 409.033...
      // The advances carried into January by the close (its other monthly
      // inputs are gone before the conversion).
      {"SalData.dat", 10, 14002, "102.26"},  // 200 leva
      {"SalData.dat", 12, 14002, "76.69"},   // 150 leva
      {"SalData.dat", 1, 14007, "6.58"},     // a contribution rate stays
      {"SalData.dat", 1, 14507, "8.38"},     // the employer's too
      {"Employer.dat", 1, 1001, "620.20"},   // the minimum insurable income of 1 213 leva
      // The archives stay in leva.
      {"Archives/S_11_25.dat", 4, 350, "1600.00"},
  };
  for (const Field& f : fields)
    EXPECT_EQ(FileField(dir / f.file, f.id, FieldTag{f.tag}), f.text)
        << f.file << " " << f.id << " " << f.tag;

  // Every stored payslip in euro, item by item.
  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord leva, euro;
    UnpackPayroll(leva, FileRecord(old / "data/Payroll.dat", id));
    UnpackPayroll(euro, FileRecord(dir / "Payroll.dat", id));
    ConvertPayslipCurrency(leva, true);
    // Stored and read back as the converter stores it.
    RecordBuffer stored{};
    PackPayroll(leva, stored);
    UnpackPayroll(leva, stored);
    EXPECT_EQ(euro.totalAccruals, leva.totalAccruals) << id;
    EXPECT_EQ(euro.accrualAmounts, leva.accrualAmounts) << id;
    EXPECT_EQ(euro.deductionAmounts, leva.deductionAmounts) << id;
  }

  // The current tax tables: bounds and fixed tax in euro, the rate kept.
  EXPECT_EQ(FileTaxRows(dir / "TaxTbl2.dat"),
            (std::vector<TaxBracket>{{0, 511.29, 0, 0}, {511.30, 0, 25.56, 10}}));
  // A flat rate from 0 has nothing to convert.
  EXPECT_EQ(FileTaxRows(dir / "TaxTbl1.dat"), (std::vector<TaxBracket>{{0, 0, 0, 10}}));
  EXPECT_EQ(static_cast<unsigned char>(ReadFileText(dir / "Calculations.cfg")[1]), 64u);  // 0.64

  // Every employee's payroll data are counted, also those without amounts.
  EXPECT_EQ(report.employees, 12);
  EXPECT_EQ(report.salDataRecords, 12);
  EXPECT_EQ(report.payslips, 12);
  EXPECT_EQ(report.taxRows, 3);
  EXPECT_TRUE(report.nightWorkRate);
  EXPECT_EQ(report.employers, 1);
  EXPECT_TRUE(report.lecturerRates);
  ASSERT_GE(report.lines.size(), 3u);
  EXPECT_EQ(report.lines[1], "Служители: 12, данни за заплати: 12, фишове: 12."_cp.view());
  EXPECT_EQ(report.lines[2],
            "Данъчни таблици: 3 реда, минимални осигурителни доходи на работодателите: 1, ставка "
            "за нощен труд, ставки за лекторски часове."_cp.view());
  LoadSalariesConfig();
  const auto& rates = CurrentSalariesConfig().lecturerRates;
  EXPECT_EQ(rates[0].str(), "3.68");
  EXPECT_EQ(rates[1].str(), "3.07");
  EXPECT_EQ(rates[2].str(), "2.76");
  EXPECT_EQ(rates[4].str(), "");
  EXPECT_TRUE(IsEuroConverted(dir.path()));
  EXPECT_EQ(ReadEuroConversionReport(dir.path()), report.lines);
  EXPECT_FALSE(fs::exists(dir / "EuroConversion"));

  // Once only.
  const auto converted = FolderSnapshot(dir.path());
  EXPECT_EQ(ConvertDataFolderToEuro(dir.path()).status, EuroConversionStatus::Refused);
  EXPECT_EQ(FolderSnapshot(dir.path()), converted);
}

TEST_F(EuroConversionTest, RefusesAFolderNotAtTheChangeover) {
  struct Case {
    const char* what;
    int month, year;
    Close close;
    std::function<void(const fs::path&)> prepare;
  } cases[] = {
      {"already converted", 12, 2025, Close::CutOff,
       [](const fs::path& d) { WriteFileText(d / "EuroConversion.txt", "done"); }},
      {"November, closing", 11, 2025, Close::Flag, [](const fs::path&) {}},
      {"December, not closing", 12, 2025, Close::None, [](const fs::path&) {}},
      {"December, the flag without the close's journal", 12, 2025, Close::Flag,
       [](const fs::path&) {}},
      {"January 2026", 1, 2026, Close::None, [](const fs::path&) {}},
      {"January 2026, the flag set", 1, 2026, Close::Flag, [](const fs::path&) {}},
      {"February 2026", 2, 2026, Close::None, [](const fs::path&) {}},
      {"no System.cfg", 12, 2025, Close::CutOff,
       [](const fs::path& d) { fs::remove(d / "System.cfg"); }},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    Write(c.month, c.year, c.close);
    c.prepare(dir.path());
    const auto before = FolderSnapshot(dir.path());
    const EuroConversionReport report = ConvertDataFolderToEuro(dir.path());
    EXPECT_EQ(report.status, EuroConversionStatus::Refused) << c.what;
    ASSERT_FALSE(report.lines.empty()) << c.what;
    // A folder refused for its month says which month it holds.
    if (c.close != Close::CutOff) {
      EXPECT_NE(report.lines[0].find(StrPrintf("%02d.%04d", c.month, c.year)), std::string::npos)
          << c.what << ": " << cp1251::ToUtf8(report.lines[0]);
    }
    // A sentence ends in one full stop, also after the year's "г.".
    for (const std::string& line : report.lines)
      EXPECT_EQ(line.find(".."), std::string::npos) << c.what << ": " << cp1251::ToUtf8(line);
    EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{})
        << c.what;
  }
  EXPECT_EQ(ConvertDataFolderToEuro(dir / "missing").status, EuroConversionStatus::Refused);
}

TEST_F(EuroConversionTest, NeverConvertsTwiceThoughTheMarkerIsLost) {
  Write();
  ASSERT_EQ(ConvertDataFolderToEuro(dir.path()).status, EuroConversionStatus::Converted);
  ASSERT_TRUE(fs::remove(dir / "EuroConversion.txt"));
  const auto converted = FolderSnapshot(dir.path());
  const EuroConversionReport again = ConvertDataFolderToEuro(dir.path());
  EXPECT_EQ(again.status, EuroConversionStatus::Refused);
  EXPECT_EQ(Differences(converted, FolderSnapshot(dir.path())), std::vector<std::string>{});
  EXPECT_EQ(FileField(dir / "Staff.dat", 1, FieldTag{350}), "511.30");
  EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {dir.path().string()}), 1);
  EXPECT_EQ(Differences(converted, FolderSnapshot(dir.path())), std::vector<std::string>{});
}

TEST_F(EuroConversionTest, RunByHandOnACloseCutOffBeforeItTheCloseCanBeFinished) {
  Write();
  EXPECT_FALSE(FindUnfinishedMonthClose().canFinish);
  ASSERT_EQ(RunProgram(MONDRAVEL_PROGRAM, {dir.path().string()}), 0);
  EXPECT_TRUE(FindUnfinishedMonthClose().canFinish);
  ASSERT_TRUE(FinishUnfinishedMonthClose());
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{1, 2026, false}));
  EXPECT_EQ(FileField(dir / "Staff.dat", 1, FieldTag{350}), "511.30");
  EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {dir.path().string()}), 1);
}

TEST(EuroConverterProgram, RefusesTheSampleCompanyOf2026) {
  TempDir temp;
  const fs::path data = temp / "data";
  ASSERT_EQ(RunProgram(MAKE_SAMPLE_DATA_PROGRAM, {data.string(), "1", "2026"}), 0);
  const auto before = FolderSnapshot(data);
  EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {data.string()}), 1);
  EXPECT_EQ(Differences(before, FolderSnapshot(data)), std::vector<std::string>{});
}

TEST_F(EuroConversionTest, AConversionThatFailsChangesNothing) {
  Write();
  // A payslip file cut short in the middle of a record.
  CutShort(dir / "Payroll.dat", 3);
  const auto before = FolderSnapshot(dir.path());
  const EuroConversionReport report = ConvertDataFolderToEuro(dir.path());
  EXPECT_EQ(report.status, EuroConversionStatus::Failed);
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
}

TEST_F(EuroConversionTest, AConversionCutOffHalfWayIsPutBackBeforeItRunsAgain) {
  Write();
  {
    // A conversion that moved a half-converted Staff.dat in and then ended.
    FileSwap swap(dir.path(), std::string(kEuroConversionJournal));
    ASSERT_TRUE(swap.Begin());
    const std::string half = "half";
    ASSERT_TRUE(swap.StageBytes("Staff.dat", Bytes(half)));
    ASSERT_TRUE(swap.Commit());
  }
  ASSERT_EQ(ReadFileText(dir / "Staff.dat"), "half");
  const EuroConversionReport report = ConvertDataFolderToEuro(dir.path());
  ASSERT_EQ(report.status, EuroConversionStatus::Converted);
  EXPECT_EQ(FileField(dir / "Staff.dat", 1, FieldTag{350}), "511.30");
}

// A conversion that another converter is making (its files in place, its
// journal held) is neither put back nor done again: it is left to it.
TEST_F(EuroConversionTest, AConversionAnotherConverterIsMakingIsLeftToIt) {
  Write();
  ChildProcess other({DataWriterProgram().string(), "swap", dir.path().string(),
                      std::string(kEuroConversionJournal), "Staff.dat", "converted by the other"});
  ASSERT_EQ(other.ReadLine(), "committed");
  const auto before = FolderSnapshot(dir.path());
  const EuroConversionReport report = ConvertDataFolderToEuro(dir.path());
  EXPECT_EQ(report.status, EuroConversionStatus::Failed);
  ASSERT_GE(report.lines.size(), 2u);
  EXPECT_EQ(report.lines[1], "Превалутирането се извършва от друга програма:"_cp.view());
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
  EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {dir.path().string()}), 2);
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
  ASSERT_TRUE(other.Send("go"));
  EXPECT_EQ(other.ReadLine(), "finished");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "converted by the other");
}

// Another converter that has taken the folder but not yet begun its journal
// (two started by hand at once) is named as such too, and nothing changes.
TEST_F(EuroConversionTest, AConverterThatHasTakenTheFolderIsNamedByTheOther) {
  Write();
  const auto before = FolderSnapshot(dir.path());
  ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir.path().string(),
                      std::string(kEuroConversionJournal)});
  ASSERT_EQ(other.ReadLine(), "held");
  const EuroConversionReport report = ConvertDataFolderToEuro(dir.path());
  EXPECT_EQ(report.status, EuroConversionStatus::Failed);
  ASSERT_GE(report.lines.size(), 2u);
  EXPECT_EQ(report.lines[1], "Превалутирането се извършва от друга програма:"_cp.view());
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
}

TEST_F(EuroConversionTest, TheProgramSaysByItsExitCode) {
  Write();
  EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {}), 1);
  EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {dir.path().string()}), 0);
  EXPECT_TRUE(IsEuroConverted(dir.path()));
  EXPECT_EQ(RunProgram(MONDRAVEL_PROGRAM, {dir.path().string()}), 1);
}
