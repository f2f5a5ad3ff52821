/*
 * Checks the payout sheets against a sample company of two employees whose engine month is January
 * 2026. The fixture helpers write SalData texts, extra payments and payslips through the real
 * tables, and the tests then call the sheet functions and compare amounts, titles, the whole job
 * file and the start of the print program. The January date matters: it makes kinds 9 and 10 look
 * for the entries of 2025.
 */
#include "payroll/reports/payout_sheets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "payroll/engine/extra_payments.h"
#include "payroll/engine/payslip.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/codec.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/staff_order.h"
#include "shared/ui/grid_print_job.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

// The sheets are in code page 1251 and the expected literals in UTF-8, so the result is converted
// before the two are compared.
std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// Two employees of the sample company in January 2026: 00001 Иван Петров
// Петров and 00002 Петър Петров Петров.
class PayoutSheetsTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Static because it supplies the initializer of the member sample, which runs before SetUp.
  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.employees = 2;
    options.month = 1;
    options.year = 2026;
    options.closedMonths = 1;
    return options;
  }
  // The company has to exist before it is recalculated and before the staff index is loaded, hence
  // the assertion first.
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    LoadStaffIndex();
    SetDefaultPrinterSettings(settings);
  }
  // Runs while the member sample still exists, since the fixture's members are destroyed after
  // TearDown.
  void TearDown() override { FreeStaffIndex(); }

  // Starts from the stored record, so successive calls for one employee add up: the first test
  // sets seven fields of employee 1 one after another.
  static void SetSalData(std::uint32_t id, std::uint32_t code, const char* text) {
    RecordBuffer record{};
    (void)TableReadOrNewRecord(kTablePayrollData, id, record);
    SetFieldText(record, SalDataKindField(code), text, record.size());
    ASSERT_TRUE(TableWriteRecord(kTablePayrollData, record));
  }
  // Negative amounts pass through the unsigned field, the same way PayoutSheetAmount reads them
  // back. Entry year and payment year are set alike.
  static void SetExtraPayment(std::uint32_t id, int year, std::uint32_t code, std::int32_t cents) {
    ExtraPaymentEntry entry;
    entry.employee = id;
    entry.year = std::uint16_t(year);
    entry.code = code;
    entry.amount = std::uint32_t(cents);
    entry.payMonth = 12;
    entry.payYear = std::uint16_t(year);
    ASSERT_TRUE(SaveExtraPayment(entry));
  }
  // The employee's payslip with one accrual and one deduction.
  static void SetPayslip(std::uint32_t id, double accrual, double deduction) {
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(kTablePayslips, id, record));
    // Packed from an empty PayrollRecord, so the net rests on these two items alone: 1000 less
    // 150.5 gives "849.50".
    PayrollRecord payslip;
    payslip.employeeId = id;
    ASSERT_TRUE(AddAccrualItem(10000, 21, accrual, payslip));
    ASSERT_TRUE(AddDeductionItem(14000, 0, deduction, payslip));
    PackPayroll(payslip, record);
    ASSERT_TRUE(TableWriteRecord(kTablePayslips, record));
  }
  // Returns the text and reports through listed whether the sheet keeps the employee, since a
  // blank amount may go with either answer.
  static std::string Amount(int kind, std::uint32_t id, bool& listed) {
    RecordBuffer salData{};
    (void)TableReadOrNewRecord(kTablePayrollData, id, salData);
    std::string text;
    listed = PayoutSheetAmount(kind, id, salData, text);
    return text;
  }

  SampleFolder sample{Options()};
  PrinterSettings settings;
  ScriptedPresenter presenter;
  // Declared after presenter because it refers to it; members are destroyed in reverse order, so
  // the reference stays valid to the end.
  ScopedPresenter scoped{presenter};
};

}  // namespace

// Employee 1 has a value for every kind from 1 to 10 and employee 2 for few, which separates the
// kinds that drop an employee without an amount (1 and 2) from those that list him blank.
TEST_F(PayoutSheetsTest, EachKindTakesItsAmountAndLeavesOutItsOwn) {
  SetPayslip(1, 1000, 150.5);
  SetPayslip(2, 100, 100);  // nets to 0.00
  SetSalData(1, 14402, "200");
  SetSalData(1, 10140, "50.00");
  // Not a number on purpose: kinds 3 to 8 show the text without parsing it.
  SetSalData(1, 10145, "abc");
  SetSalData(1, 10150, "5");
  SetSalData(1, 10155, "6");
  SetSalData(1, 10156, "7");
  SetSalData(1, 10142, "8");
  // Code 10195 feeds kind 9 and 10190 feeds kind 10; both are looked up under 2025.
  SetExtraPayment(1, 2025, 10195, -150);
  // Under one lev, so the leva part is 0 and the minus has to come from the sign alone.
  SetExtraPayment(2, 2025, 10195, -50);
  SetExtraPayment(1, 2025, 10190, 12345);
  SetExtraPayment(2, 2026, 10190, 999);  // the current year: not this sheet's
  // Besides the ten kinds the table tries 0 and 11, which have no source and list the employee
  // with an empty amount.
  const struct {
    int kind;
    std::uint32_t id;
    bool listed;
    const char* amount;
  } cases[] = {
      {1, 1, true, "849.50"}, {1, 2, false, ""},     {2, 1, true, "200"},     {2, 2, false, ""},
      {3, 1, true, "50.00"},  {3, 2, true, ""},      {4, 1, true, "abc"},     {5, 1, true, "5"},
      {6, 1, true, "6"},      {7, 1, true, "7"},     {8, 1, true, "8"},       {8, 2, true, ""},
      {9, 1, true, "-1.50"},  {9, 2, true, "-0.50"}, {10, 1, true, "123.45"}, {10, 2, true, ""},
      {11, 1, true, ""},      {0, 1, true, ""},
  };
  for (const auto& c : cases) {
    bool listed = false;
    EXPECT_EQ(Amount(c.kind, c.id, listed), c.amount) << c.kind << " " << c.id;
    EXPECT_EQ(listed, c.listed) << c.kind << " " << c.id;
  }
  // Without a payslip the salaries sheet lists him with no amount.
  RecordBuffer payslip{};
  // The removal takes the record itself, so it is read first.
  ASSERT_TRUE(TableReadRecord(kTablePayslips, 2, payslip));
  ASSERT_TRUE(TableRemoveRecord(kTablePayslips, payslip));
  bool listed = false;
  EXPECT_EQ(Amount(1, 2, listed), "");
  EXPECT_TRUE(listed);

  std::string line;
  // Two is the length of CR LF, the line for an empty staff record.
  EXPECT_EQ(PayoutSheetRow(1, {}, {}, line), 2u);
  EXPECT_EQ(line, "\r\n");
}

// Covers the dated title, the same kind with month 13 where the date drops out, and kind 12, which
// falls to the plain default title.
TEST_F(PayoutSheetsTest, TitlesOfTheKinds) {
  const struct {
    int kind, month, year;
    const char* title;
  } cases[] = {
      {1, 3, 2026, "Ведомост Заплати, Март 2026"},
      {1, 13, 2026, "Ведомост Заплати"},
      {2, 3, 2026, "Аванс за месец ...................."},
      {9, 3, 2026, "Ведомост 13-та заплата"},
      {10, 3, 2026, "Ведомост Допълнително трудово възнаграждение за постигнати резултати"},
      {12, 3, 2026, "Ведомост"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(PayoutSheetTitle(c.kind, c.month, c.year)), c.title) << c.kind;
}

// The job byte for byte: negative stotinki with their sign, the total of
// the shown amounts, a TAB in a name written as a blank.
TEST_F(PayoutSheetsTest, TheJobIsWrittenByteForByte) {
  // Both amounts are negative and the second is under one lev, so the signs show in the rows and
  // in the total of -2.00.
  SetExtraPayment(1, 2025, 10195, -150);
  SetExtraPayment(2, 2025, 10195, -50);
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 2, staff));
  // The TAB would shift the amount to the fourth cell if it reached the file unchanged, and the
  // total would then be read from the wrong place.
  SetFieldText(staff, kStaffFieldMiddleName, "Пет\tров"_cp, staff.size());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  const std::filesystem::path job = sample.path() / "sheet.txt";
  ASSERT_TRUE(WritePayoutSheet(job, 9, 1, 2026, "Заплати"_cp, settings));
  // The printer header comes from PrintJobHeaderText, so the literal spells out just the part the
  // sheet itself writes.
  EXPECT_EQ(Utf8(ReadFileText(job)), Utf8(PrintJobHeaderText("Заплати"_cp, settings)) +
                                         "Header:\r\nВедомост 13-та заплата\r\n"
                                         "Titles:\r\nНомер\tИме, презиме, фамилия\tСума\tПодпис\r\n"
                                         "Data:\r\n"
                                         "00001\tИван Петров Петров\t-1.50\t\r\n"
                                         "00002\tПетър Пет ров Петров\t-0.50\t\r\n"
                                         "\tВсичко\t-2.00\t\r\n");
  // Reading the job back shows that the print job reader accepts it: two employees and the total
  // line make three rows.
  const PrintJobReadResult read = ReadPrintJob(job);
  ASSERT_TRUE(read.job) << Utf8(read.error);
  EXPECT_EQ(read.job->rows.size(), 3u);
}

// A job not written whole is said and starts nothing; a whole one is handed
// to the print program.
TEST_F(PayoutSheetsTest, PrintingStartsThePrintProgramOnAWholeJobOnly) {
  StartedPrograms programs{sample.path()};
  // A recorder takes the print program's place, so the test can see what it was started with.
  programs.WriteRecorder(PrintProgramPath());
  const std::filesystem::path job = PayoutSheetJobFile();
  // A directory in the place of the job file makes the write fail with EISDIR, the error the
  // message is expected to name.
  std::filesystem::create_directories(job);
  EXPECT_EQ(PrintPayoutSheet(3, 1, 2026, "Заплати"_cp, settings), -1);
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(job, EISDIR)});
  // With the directory gone the same path can be written, so the second call succeeds.
  std::filesystem::remove(job);
  EXPECT_EQ(PrintPayoutSheet(3, 1, 2026, "Заплати"_cp, settings), 1);
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n");
  // The job file is still there after the start, as the print program is given its path and not
  // its content.
  EXPECT_NE(ReadFileText(job).find("Ведомост 24-ти май"_cp), std::string::npos);
}
