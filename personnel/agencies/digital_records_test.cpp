/*
 * Runs the employment record functions against small real data files in a temporary folder. The
 * fixture writes one staff, one contract and one agreement record for the same employee, then
 * opens the leave tables and the record table, so each test starts without a stored line or any
 * leave. The tests cover reading and saving lines, the code lists, the leave sums and the choice
 * between contract and agreement.
 */
#include "personnel/agencies/digital_records.h"

#include <gtest/gtest.h>

#include <string>

#include "personnel/leave/leave_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/annex_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/laid_out_agency_lists.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace personnel;

constexpr std::uint32_t kEmployee = 7;
constexpr int kYear = 2026;

class DigitalRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes a file with a single record and registers it under its table id. ASSERT_TRUE returns
    // from the enclosing function on failure, so this lambda has to return void.
    const auto write = [this](const TestRecord& record, const char* file, TableId id) {
      RecordFileBuilder().Add(record).WriteTo(dir / file);
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    };
    write(TestRecord(kEmployee)
              .Text(kStaffFieldEkatte, "68134")
              .Text(kStaffFieldDailyHours, "8 часа"_cp),
          "Staff.dat", kTableStaff);
    write(TestRecord(kEmployee)
              .Int(kContractFieldBasis, 2)
              .Text(kContractFieldNumber, "17")
              .Text(kContractFieldDate, "02.03.2026")
              .Text(kContractFieldFromDate, "05.03.2026")
              .Text(kContractFieldTerm, "безсрочен"_cp)
              .Text(kContractFieldSalary, "1500.00")
              .Text(kContractFieldEndDate, "")
              .Int(kContractFieldFireReason, 0),
          "Contract.dat", kTableContracts);
    // The values differ from the contract's on purpose, so a field filled from the wrong record
    // shows up. The 12 hours lie outside the accepted range of 1 to 8.
    write(TestRecord(kEmployee)
              .Int(kAnnexFieldBasisAfter, 19)
              .Text(kAnnexFieldDate, "01.06.2026")
              .Text(kAnnexFieldFromDate, "02.06.2026")
              .Text(kAnnexFieldTermAfter, "31.12.2027")
              .Text(kAnnexFieldSalaryAfter, "1800.00")
              .Text(kAnnexFieldHoursAfter, "12"),
          "Annex.dat", kTableAnnexes);
    CreateStaffDueDays();
    OpenAbsencesTable();
    OpenDigitalRecords();
  }
  // Closes in the reverse order of SetUp, while the data folder still exists.
  void TearDown() override {
    CloseDigitalRecords();
    CloseAbsencesTable();
    FreeStaffDueDays();
  }

  // Declared before the registry, so it is destroyed after it: the folder outlives the table
  // registrations.
  ScopedDataFolder dir;
  TableRegistryScope registry;
};

TEST_F(DigitalRecordsTest, AnEmployeeWithoutALineReadsAsANewLabourConclusion) {
  // Starts as true so that the check proves the call sets it to false.
  bool stored = true;
  const std::string line = ReadEmploymentRecordLine(kEmployee, stored);
  EXPECT_FALSE(stored);
  EXPECT_EQ(line, "7;;;1;;1\r\n");
  EXPECT_EQ(GetLineField(line, kEtzRelationship), "1");
  EXPECT_EQ(GetLineField(line, kEtzDocumentType), "1");
  EXPECT_EQ(GetLineField(line, kEtzContractDate), "");
}

TEST_F(DigitalRecordsTest, ASavedLineReadsBackAndTheFileKeepsItsKey) {
  std::string line = NewEmploymentRecordLine(kEmployee);
  SetLineField(line, kEtzOrderNumber, "A-12");
  ASSERT_TRUE(LayOutEmploymentRecordLine(line));
  // The second save changes a line that is already stored. The count of 1 below shows that it
  // replaced the first line and did not add another.
  SetLineField(line, kEtzIncluded, "1");
  ASSERT_TRUE(LayOutEmploymentRecordLine(line));
  bool stored = false;
  EXPECT_EQ(ReadEmploymentRecordLine(kEmployee, stored), line);
  EXPECT_TRUE(stored);
  EXPECT_EQ(EmploymentRecordLineCount(), 1u);
  CloseDigitalRecords();
  // The raw text is read only after closing. Counting from the key, 1 is field 1, the next two 1s
  // are fields 3 and 5, and A-12 is field 7.
  EXPECT_NE(ReadFileText(dir / "DigitalRecords.stdf").find("7;1;;1;;1;;A-12"), std::string::npos);
  OpenDigitalRecords();
  EXPECT_EQ(ReadEmploymentRecordLine(kEmployee, stored), line);
}

TEST_F(DigitalRecordsTest, TheLeadingCodeOfAListItem) {
  // The cases cover codes of one, two and three digits, the " - " separator, leading blanks, a
  // letter right after the number, and a text without a number.
  struct Case {
    std::string_view item, code;
  } cases[] = {{EtzRelationshipList()[1], "02"},
               {EtzDocumentList()[3], "3"},
               {EtzLabourReasonList()[13], "015"},
               {EtzLabourEndReasonList()[0], "001"},
               {EtzCivilEndReasonList().back(), "133"},
               {"  42x", "42"},
               {"без код"_cp, ""}};
  for (const Case& c : cases) EXPECT_EQ(LeadingCode(c.item), c.code) << c.item;
  // The sizes pin the lists, so an entry lost or added by mistake fails here.
  EXPECT_EQ(EtzLabourReasonList().size(), 20u);
  EXPECT_EQ(EtzCivilReasonList().size(), 19u);
  EXPECT_EQ(EtzRankList().size(), 17u);
  EXPECT_EQ(EtzLabourEndReasonList().size(), 64u);
  EXPECT_EQ(EtzCivilEndReasonList().size(), 33u);
}

TEST_F(DigitalRecordsTest, TheCardGivesTheLeaveOfTheYear) {
  UpdateStaffDueDays({kEmployee, 12000, kYear, 20, 0, 0, 0});
  UpdateStaffDueDays({kEmployee, 12005, kYear, 5, 0, 0, 0});
  // An entry of the year before; its 9 days must stay out of the 25 expected below.
  UpdateStaffDueDays({kEmployee, 12005, kYear - 1, 9, 0, 0, 0});
  // Monday 28 December to Friday 8 January: only 28 to 31 December count.
  const AbsenceItem items[] = {Absence(12000, {28, 12, kYear}, {8, 1, kYear + 1}),
                               Absence(12000, {2, 3, kYear}, {6, 3, kYear}, 2),
                               Absence(12000, {9, 3, kYear}, {13, 3, kYear}, 0, 1),
                               Absence(14000, {16, 3, kYear}, {20, 3, kYear})};
  // Of the four absences only the first two count: the third is marked as left out and the last is
  // of kind 14000, which is no annual leave.
  ASSERT_TRUE(LayOutAbsences(kEmployee, items));

  std::string line = StrPrintf("%u\r\n", kEmployee);
  FillLineFromCard(line, kEmployee, kYear);
  EXPECT_EQ(GetLineField(line, kEtzCodeEkatte), "68134");
  EXPECT_EQ(GetLineField(line, kEtzWorkTime), "1");
  EXPECT_EQ(GetLineField(line, kEtzWorkHours), "8");
  EXPECT_EQ(GetLineField(line, kEtzHolidayDays), "25");
  EXPECT_EQ(GetLineField(line, kEtzUsedHolidayDays), "7");  // 4 in December, 5 - 2 in March
}

// The fixture lays out no due days and no absences, so both sums are 0 and neither field is
// written.
TEST_F(DigitalRecordsTest, NoDueOrUsedDaysLeaveTheirFieldsEmpty) {
  std::string line = StrPrintf("%u\r\n", kEmployee);
  FillLineFromCard(line, kEmployee, kYear);
  EXPECT_EQ(GetLineField(line, kEtzHolidayDays), "");
  EXPECT_EQ(GetLineField(line, kEtzUsedHolidayDays), "");
}

TEST_F(DigitalRecordsTest, TheContractOrTheAgreementFillTheirItems) {
  const std::string contract = FillEmploymentRecordLine(kEmployee, kEtzConclusion, kYear);
  struct Case {
    EmploymentRecordField field;
    std::string_view fromContract, fromAgreement;
  } cases[] = {
      {kEtzContractDate, "02.03.2026", "02.03.2026"},
      {kEtzOrderNumber, "17", "17"},
      {kEtzReason, "2", "19"},
      {kEtzStartDate, "05.03.2026", "05.03.2026"},
      {kEtzFinalDate, "", "31.12.2027"},  // an open-ended contract has no end
      {kEtzAnnexDate, "", "01.06.2026"},
      {kEtzAnnexStartDate, "", "02.06.2026"},
      {kEtzSalary, "1500.00", "1800.00"},
      {kEtzWorkHours, "8", "8"},  // 12 hours a day is no working time: the card's stays
      {kEtzEndReason, "", ""},
  };
  const std::string agreement = FillEmploymentRecordLine(kEmployee, kEtzChange, kYear);
  // Each field is checked in both lines, which shows what the agreement replaces and what it takes
  // over from the contract.
  for (const Case& c : cases) {
    EXPECT_EQ(GetLineField(contract, c.field), c.fromContract) << c.field;
    EXPECT_EQ(GetLineField(agreement, c.field), c.fromAgreement) << c.field;
  }
  // The filled line starts from the bare key, so the relationship preset by
  // NewEmploymentRecordLine is absent.
  EXPECT_EQ(GetLineField(contract, kEtzRelationship), "");
}

}  // namespace
