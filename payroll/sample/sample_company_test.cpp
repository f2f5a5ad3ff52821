#include "payroll/sample/sample_company.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/declarations/declaration_records.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/sample/official_calendar.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/templates/shipped_templates.h"
#include "shared/values/value_types.h"
#include "testsupport/data_folder.h"
#include "testsupport/readers.h"

namespace {

class SampleCompanyTest : public ::testing::Test {
 protected:
  static void RegisterAll() {
    for (const TableFileName& t : kSalariesTables)
      ASSERT_TRUE(RegisterTable(t.id, std::string("./") + t.fileName)) << t.fileName;
  }
  // The sample company of the month, with every table registered.
  static void WriteAndRegister(int month, int year) {
    SampleCompanyOptions options;
    options.month = month;
    options.year = year;
    ASSERT_TRUE(WriteSampleCompany(options));
    RegisterAll();
  }
  static std::string StaffText(std::uint32_t id, std::int16_t tag) {
    RecordBuffer r{};
    return TableReadRecord(kTableStaff, id, r) ? GetFieldText(r, FieldTag(tag)) : "<none>";
  }

  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

TEST_F(SampleCompanyTest, WritesAFolderThatEveryTableLoadsFrom) {
  SampleCompanyOptions options;
  options.month = 3;
  options.year = 2025;
  ASSERT_TRUE(WriteSampleCompany(options));
  EXPECT_TRUE(GetRegisteredTables().empty());
  RegisterAll();
  EXPECT_TRUE(GetWriteProtectedTables().empty());
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
  EXPECT_EQ(GetSystemSettings().CurrentYear(), 2025);

  EXPECT_EQ(TableRecordCount(kTableStaff), 12);
  EXPECT_EQ(TableRecordCount(kTablePayrollData), 12);
  EXPECT_EQ(TableRecordCount(kTablePayslips), 0);
  // The base kinds and the built-in ones made from them.
  for (std::uint32_t code : {10000u, 10005u, 12000u, 12125u, 12130u, 14000u, 14100u, 14040u, 10190u,
                             10195u, 14013u, 14230u, 14403u})
    EXPECT_GE(TableIndexOfId(kTablePaymentKinds, code), 0) << code;

  for (std::uint32_t id = 1; id <= 12; ++id) EXPECT_TRUE(IsValidEgn(StaffText(id, 150))) << id;
  // The two contracts of one person name each other.
  EXPECT_EQ(StaffText(5, 1), "1");
  EXPECT_EQ(StaffText(6, 1), "2");
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 5, FieldTag{2}, 4), 6);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 6, FieldTag{2}, 4), 5);
  EXPECT_EQ(StaffText(6, 150), StaffText(5, 150));
  EXPECT_EQ(StaffText(8, 365), "15.03.2025");
  EXPECT_EQ(StaffText(9, 364), "17.03.2025");
  EXPECT_EQ(StaffText(1, 350), "2000.00");

  LoadWorkCalendar();
  EXPECT_EQ(WorkingDaysInMonth(3, 2025), 20);  // the 3rd is a holiday
  EXPECT_EQ(WorkingDaysInMonth(2, 2026), 20);

  OpenAbsencesTable();
  const auto sick = ReadOwnerAbsences(4);
  ASSERT_EQ(sick.size(), 2u);
  EXPECT_EQ(sick[0].First(), (CalendarDate{24, 2, 2025}));
  EXPECT_EQ(sick[0].Last(), (CalendarDate{7, 3, 2025}));
  EXPECT_EQ(sick[1].First(), (CalendarDate{17, 3, 2025}));
  const auto leave = ReadOwnerAbsences(3);
  ASSERT_EQ(leave.size(), 1u);
  EXPECT_EQ(leave[0].Kind(), 12000);
  EXPECT_EQ(leave[0].First(), (CalendarDate{10, 3, 2025}));
  EXPECT_TRUE(ReadOwnerAbsences(1).empty());
}

// Every personal number the sample writes is valid (its check digit, its
// birth date) and fits its person's sex: the ninth digit is odd for a
// woman, whose family name takes the feminine ending, even for a man.
TEST_F(SampleCompanyTest, EveryPersonalNumberFitsItsPerson) {
  SampleCompanyOptions options;
  options.employees = 40;
  options.closedMonths = 0;
  ASSERT_TRUE(WriteSampleCompany(options));
  RegisterAll();
  struct People {
    TableId table;
    FieldTag lastName, personalNumber;
  };
  const People people[] = {
      {kTableStaff, kStaffFieldLastName, kStaffFieldPersonalNumber},
      {kTableCarriers, kCarrierFieldNames[2], kCarrierFieldPersonalNumber},
      {kTableRepresentatives, kRepresentativeFieldNames[2], kRepresentativeFieldPersonalNumber},
  };
  for (const People& p : people) {
    ASSERT_GT(TableRecordCount(p.table), 0) << int(p.table);
    for (int n = 0; n < TableRecordCount(p.table); ++n) {
      RecordBuffer r{};
      ASSERT_TRUE(TableReadRecord(p.table, TableRecordIdAt(p.table, n), r));
      const std::string number = GetFieldText(r, p.personalNumber);
      const std::string lastName = GetFieldText(r, p.lastName);
      SCOPED_TRACE(testing::Message() << "table " << int(p.table) << ", record " << n << ": "
                                      << number);
      int day = 0, month = 0, year = 0;
      EXPECT_TRUE(GetEgnBirthDate(number, day, month, year));
      ASSERT_EQ(number.size(), 10u);
      const bool woman = lastName.ends_with("а"_cp);
      EXPECT_EQ((number[8] - '0') % 2 == 1, woman);
    }
  }
}

// The tables the main window shows by their own columns.
TEST_F(SampleCompanyTest, TablesOnShowHaveNamedColumnsAndRows) {
  WriteAndRegister(3, 2025);
  const auto captions = [](TableId table) {
    std::vector<std::string> out;
    ColumnDescriptor column;
    for (int n = 0; TableGetColumnAt(table, n, column); ++n) out.push_back(column.Caption());
    return out;
  };
  const std::vector<std::string> tax = {"От (сума)"_cp, "До (сума)"_cp, "Данък (сума)"_cp,
                                        "Данък (процент)"_cp};
  EXPECT_EQ(captions(kTableTaxMonthly), tax);
  EXPECT_EQ(captions(kTableTaxAnnual), tax);
  EXPECT_EQ(captions(kTableBanks),
            (std::vector<std::string>{"Номер"_cp, "Банка"_cp, "Код на държавата"_cp,
                                      "Код на банката"_cp, "Код на клона"_cp}));
  EXPECT_EQ(captions(kTableRecapGroups), (std::vector<std::string>{"Номер"_cp, "Име"_cp}));
  EXPECT_EQ(captions(kTableMinSal).size(), 6u);
  EXPECT_EQ(GetColumnType(kTableMinSal, FieldTag{1}), std::uint8_t(ValueType::DATE));
  EXPECT_EQ(GetColumnType(kTableTaxMonthly, FieldTag{4}), std::uint8_t(ValueType::CURRENCY));

  // Every bank of the catalogue under its id.
  ASSERT_EQ(TableRecordCount(kTableBanks), 27);
  for (const BankCatalogueRow& bank : BankCatalogue()) {
    RecordBuffer r{};
    ASSERT_TRUE(TableReadRecord(kTableBanks, std::uint32_t(bank.id), r)) << bank.id;
    EXPECT_EQ(GetFieldText(r, FieldTag{101}), bank.name);
    EXPECT_EQ(GetFieldText(r, FieldTag{100}), StrPrintf("%02d", bank.id));
  }
  EXPECT_EQ(TableRecordCount(kTableRecapGroups), 3);
  EXPECT_EQ(TableRecordCount(kTableTaxMonthly), 1);
}

// The calendar is the official one of every month from the first closed
// month to the end of the year after the month.
// The contributions: each employee deduction takes its percent from the
// employee column of the rates, the employer's rates are the funds' own;
// the absences the personnel program enters and the corrections the payroll
// program posts have their kinds.
TEST_F(SampleCompanyTest, ContributionRatesAbsenceAndCorrectionKinds) {
  WriteAndRegister(3, 2025);
  const auto kindText = [](std::uint32_t code, std::int16_t tag) {
    RecordBuffer r{};
    return TableReadRecord(kTablePaymentKinds, code, r) ? GetFieldText(r, FieldTag(tag))
                                                        : std::string();
  };
  struct Rate {
    std::uint32_t code;
    std::int16_t input;
    const char* baseGroup;
  };
  for (const Rate& r : {Rate{14100, 14007, "4"}, Rate{14105, 14008, "4"}, Rate{14110, 14009, "4"},
                        Rate{14115, 14010, "4"}, Rate{14120, 14011, "4"}, Rate{14125, 14012, "5"},
                        Rate{14130, 14013, "5"}, Rate{14135, 14014, "5"}, Rate{14155, 14054, "8"}}) {
    EXPECT_EQ(kindText(r.code, 2), std::to_string(r.input)) << r.code;
    EXPECT_EQ(kindText(r.code, 9), r.baseGroup) << r.code;
  }
  RecordBuffer salData{};
  for (std::uint32_t id = 1; id <= 12; ++id) {
    ASSERT_TRUE(TableReadRecord(kTablePayrollData, id, salData));
    double employee = 0;
    for (std::int16_t tag = 14007; tag <= 14011; ++tag)
      employee += TextToNumber(GetFieldText(salData, FieldTag(tag)));
    EXPECT_NEAR(employee, 13.78, 1e-9) << id;
    const std::pair<std::int16_t, const char*> employer[] = {
        {14507, "8.38"}, {14508, "2.10"}, {14509, "0.60"}, {14510, "4.80"}, {14511, "2.80"},
        {14601, "0.40"}, {14603, "8.00"}, {14604, "4.80"}, {14607, "0.10"}};
    for (const auto& [tag, percent] : employer)
      EXPECT_EQ(GetFieldText(salData, FieldTag(tag)), percent) << id << " " << tag;
  }
  // Entered in the absence dialog; sickness and pregnancy in the group of the
  // health contribution on the days of benefits.
  for (std::uint32_t code : {12000u, 12050u, 12055u, 12100u, 12125u})
    EXPECT_FALSE(kindText(code, 20).empty()) << code;
  for (std::uint32_t code : {12050u, 12125u}) EXPECT_EQ(kindText(code, 13), "0000001") << code;
  for (std::uint32_t code = 14300; code <= 14340; code += 5)
    EXPECT_FALSE(kindText(code, 7).empty()) << code;
  for (std::uint32_t code : {10300u, 10305u, 10310u, 14360u, 14380u})
    EXPECT_FALSE(kindText(code, 7).empty()) << code;
}

TEST_F(SampleCompanyTest, TheCalendarIsTheOfficialOne) {
  WriteAndRegister(12, 2025);
  LoadWorkCalendar();
  EXPECT_EQ(WorkCalendarMonthCount(), 36);  // 2024 to 2026
  for (int year = 2024; year <= 2026; ++year)
    for (int month = 1; month <= 12; ++month)
      EXPECT_EQ(WorkingDaysInMonth(month, year), OfficialWorkingDays(month, year))
          << month << "." << year;
  EXPECT_EQ(WorkingDaysInMonth(4, 2025), 20);   // Good Friday and Easter Monday
  EXPECT_EQ(WorkingDaysInMonth(12, 2025), 19);  // Christmas and the 31st
  EXPECT_EQ(WorkingDaysInMonth(9, 2024), 19);   // the 6th, and the Monday after the 22nd
}

TEST_F(SampleCompanyTest, EuroMonthsHoldEuroAmountsAndTheClosedMonthsTheirArchives) {
  SampleCompanyOptions options;
  options.month = 2;
  options.year = 2026;
  options.employees = 30;
  options.closedMonths = 3;
  ASSERT_TRUE(WriteSampleCompany(options));
  RegisterAll();
  EXPECT_EQ(TableRecordCount(kTableStaff), 30);
  EXPECT_EQ(StaffText(1, 350), "1100.00");
  EXPECT_EQ(StaffText(13, 350), "1100.00");
  // 30 = 2 x 12 + 6: employee 29 is a main record whose second one is 30.
  EXPECT_EQ(SampleCaseOf(29, 30), SampleCase::MainRecord);
  EXPECT_EQ(SampleCaseOf(29, 29), SampleCase::PlainSalary);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 29, FieldTag{2}, 4), 30);

  for (const char* name : {"S_01_26.dat", "SD_12_25.dat", "P_11_25.dat", "PM_11_25.dat"})
    EXPECT_TRUE(std::filesystem::exists(dir / "Archives" / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir / "Archives/S_10_25.dat"));
  // Base sums of the three closed months, the last one in euro.
  std::array<std::uint8_t, 64> sums{};
  ASSERT_TRUE(FindTable(kTableBaseSums));
  EXPECT_EQ(FindTable(kTableBaseSums)->GetField(1, FieldTag(std::int16_t(26 * 256 + 1)), sums),
            43u);
  EXPECT_EQ(FindTable(kTableBaseSums)->GetField(1, FieldTag(std::int16_t(25 * 256 + 11)), sums),
            43u);
  EXPECT_EQ(FindTable(kTableBaseSums)->GetField(1, FieldTag(std::int16_t(25 * 256 + 10)), sums),
            0u);
}

// The closed months are those of the company's history: the leaver (8),
// who leaves in the company's month, has no leaving date in their archives,
// the new hire (9) is in none of them, and the declaration-1 records of the
// leaver and of a plain salary (1) count every working day of the month.
TEST_F(SampleCompanyTest, TheClosedMonthsAreThoseOfTheCompanysHistory) {
  WriteAndRegister(12, 2026);
  ASSERT_EQ(SampleCaseOf(8, 12), SampleCase::Leaver);
  ASSERT_EQ(SampleCaseOf(9, 12), SampleCase::MidMonthHire);
  EXPECT_EQ(StaffText(8, 365), "15.12.2026");
  for (int month = 6; month <= 11; ++month) {
    SCOPED_TRACE(month);
    RecordBuffer record{};
    ASSERT_TRUE(ReadArchivedRecord(kTableStaff, 8, month, 2026, record));
    EXPECT_EQ(GetFieldText(record, kStaffFieldLeaveDate), "");
    for (const TableId table : {kTableStaff, kTablePayrollData, kTablePayslips})
      EXPECT_FALSE(ReadArchivedRecord(table, 9, month, 2026, record));
    for (const std::uint32_t id : {1u, 8u}) {
      Declaration1Record declaration;
      ASSERT_TRUE(GetDeclarationRecord(id, month, 2026, declaration)) << id;
      EXPECT_EQ(declaration.bytes[decl::kDaysWithContributions], OfficialWorkingDays(month, 2026))
          << id;
    }
  }
}

TEST_F(SampleCompanyTest, RefusesWhileATableIsRegistered) {
  SampleCompanyOptions options;
  ASSERT_TRUE(WriteSampleCompany(options));
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  EXPECT_FALSE(WriteSampleCompany(options));
}

TEST_F(SampleCompanyTest, TheProgramWritesTheFolderItIsGiven) {
  const std::string program = MAKE_SAMPLE_DATA_PROGRAM;
  const auto folder = dir / "new data";
  EXPECT_EQ(RunProgramAndWait({program}), 2);
  EXPECT_EQ(RunProgramAndWait({program, folder.string(), "13", "2025"}), 2);
  ASSERT_EQ(RunProgramAndWait({program, folder.string(), "2", "2026", "24"}), 0);
  for (const char* name :
       {"Staff.dat", "SalData.dat", "Payments.dat", "Payroll.dat", "System.cfg", "Absences.stdf",
        "Calendar.dat", "MinSal.dat", "TaxTbl1.dat", "Users.dat"})
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  SetProgramFolder(folder);
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  EXPECT_EQ(TableRecordCount(kTableStaff), 24);
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 2);
  EXPECT_EQ(GetSystemSettings().CurrentYear(), 2026);
  for (std::string_view name : ShippedTemplateNames())
    EXPECT_TRUE(std::filesystem::exists(folder / "Blanks" / name)) << name;
}

TEST_F(SampleCompanyTest, TheProgramLaysOutTheTemplatesBlanksLacks) {
  const std::string program = MAKE_SAMPLE_DATA_PROGRAM;
  const auto folder = dir / "program";
  std::filesystem::create_directories(folder / "Blanks");
  WriteFileText(folder / "Blanks" / "Order.rtf", "{\\rtf1 edited\\par }");
  ASSERT_EQ(RunProgramAndWait({program, "--blanks", folder.string()}), 0);
  for (std::string_view name : ShippedTemplateNames())
    if (name != "Order.rtf") {
      EXPECT_EQ(ReadFileText(folder / "Blanks" / name), ShippedTemplate(name)) << name;
    }
  EXPECT_EQ(ReadFileText(folder / "Blanks" / "Order.rtf"), "{\\rtf1 edited\\par }");
  // Nothing else: the folder takes a sample company afterwards.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(RunProgramAndWait({program, "--blanks"}), 2);
}

// Every file under the folder with its bytes, by its path in the folder.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = ReadFileText(entry.path());
  return files;
}

TEST_F(SampleCompanyTest, TheProgramReplacesAFolderWithDataOnlyWhenTold) {
  namespace fs = std::filesystem;
  const std::string program = MAKE_SAMPLE_DATA_PROGRAM;
  const auto folder = dir / "company";
  ASSERT_EQ(RunProgramAndWait({program, folder.string(), "3", "2025"}), 0);
  // The company's data grew files of their own; the programs lie beside them.
  WriteFileText(folder / "ExtraPayments.stdf", "the company's own");
  fs::create_directories(folder / "Archives");
  WriteFileText(folder / "Archives" / "S_02_24.dat", "a closed month");
  WriteFileText(folder / "Salaries", "#!/bin/sh\n");
  fs::permissions(folder / "Salaries", fs::perms::owner_all);
  const auto before = FilesUnder(folder);

  EXPECT_EQ(RunProgramAndWait({program, folder.string(), "2", "2026", "24"}), 1);
  EXPECT_EQ(FilesUnder(folder), before);  // refused: nothing changed

  std::string said;
  ASSERT_EQ(RunProgramAndWait({program, "--replace", folder.string(), "2", "2026", "24"}, &said),
            0);
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_directory() && entry.path().filename().string().starts_with("OldData-"))
      copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(said.find(copies[0].string()), std::string::npos) << said;
  // The old data whole in the copy, the program left where it was.
  auto kept = before;
  kept.erase("Salaries");
  // The templates of the programs stay in Blanks, with the programs.
  std::erase_if(kept, [](const auto& file) { return file.first.starts_with("Blanks/"); });
  EXPECT_EQ(FilesUnder(copies[0]), kept);
  EXPECT_EQ(ReadFileText(folder / "Blanks" / "Contract.rtf"), ShippedTemplate("Contract.rtf"));
  EXPECT_EQ(ReadFileText(folder / "Salaries"), "#!/bin/sh\n");
  // Nothing of the old company mixes with the new one.
  EXPECT_FALSE(fs::exists(folder / "ExtraPayments.stdf"));
  EXPECT_FALSE(fs::exists(folder / "Archives" / "S_02_24.dat"));
  SetProgramFolder(folder);
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  EXPECT_EQ(TableRecordCount(kTableStaff), 24);
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 2);
}

}  // namespace
