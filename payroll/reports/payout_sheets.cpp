/*
 * Builds the payout sheets as text and hands them to the print program. PrintPayoutSheet has
 * WritePayoutSheet write the job file; that walks the filtered staff, asks PayoutSheetRow for a
 * line per employee, and the row in turn asks PayoutSheetAmount for the sum or for word that he is
 * left out. The total is read back from the finished rows, so row layout and total depend on each
 * other. The month and year passed in reach just the title: kinds 9 and 10 take their year from
 * the engine state.
 */
#include "payroll/reports/payout_sheets.h"

#include <QApplication>

#include <array>
#include <cstdlib>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payslip.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/text/line_text.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/presenter.h"
#include "shared/values/dates.h"

namespace {

constexpr std::uint32_t kAdvanceField = 14402;
// The SalData fields of kinds 3 to 8.
constexpr std::array<std::uint32_t, 6> kSalDataSheetFields = {10140, 10145, 10150,
                                                              10155, 10156, 10142};

// Stotinki as "-1.50": the sign, then the leva and the stotinki of the
// magnitude.
std::string StotinkiText(std::int32_t amount) {
  // Widened before taking the magnitude, because the lowest 32-bit value has no positive
  // counterpart. The sign is printed apart since the division loses it: -50 splits into 0 and 50
  // and still has to read "-0.50".
  const long long magnitude = std::llabs(static_cast<long long>(amount));
  return StrPrintf("%s%lld.%02lld", amount < 0 ? "-" : "", magnitude / 100, magnitude % 100);
}

}  // namespace

std::string PayoutSheetTitle(int kind, int month, int year) {
  switch (kind) {
    case 1: {
      std::string title = "Ведомост Заплати"_cp;
      // Day 1 reduces the check to month and year. It also guards the index into MonthNames, so
      // month 13 gives the bare title.
      if (IsValidDate(1, month, year))
        title += ", " + std::string(MonthNames[std::size_t(month)]) + StrPrintf(" %d", year);
      return title;
    }
    case 2:
      return "Аванс за месец ...................."_cp;
    case 3:
      return "Ведомост 24-ти май"_cp;
    case 4:
      return "Ведомост 15-ти септември"_cp;
    case 5:
      return "Ведомост Коледа"_cp;
    // Kinds 6 and 9 share a title but not a source: 6 copies a SalData text, 9 formats an extra
    // payment.
    case 6:
    case 9:
      return "Ведомост 13-та заплата"_cp;
    case 7:
      return "Ведомост Диференцирано заплащане"_cp;
    case 8:
      return "Ведомост 1-ви ноември"_cp;
    case 10:
      return "Ведомост Допълнително трудово възнаграждение за постигнати резултати"_cp;
    default:
      return "Ведомост"_cp;
  }
}

std::string PayoutSheetTitles() {
  return "Номер\tИме, презиме, фамилия\tСума\tПодпис"_cp;
}

bool PayoutSheetAmount(int kind, std::uint32_t employee, ConstRecordSpan salData,
                       std::string& amount) {
  amount.clear();
  if (kind == 1) {
    RecordBuffer record{};
    // An employee without a payslip stays on the sheet with a blank amount, whereas one whose
    // payslip nets to zero or less is left out below.
    if (!TableReadRecord(kTablePayslips, employee, record)) return true;
    PayrollRecord payslip;
    UnpackPayroll(payslip, record);
    const double net = payslip.totalAccruals - payslip.totalDeductions;
    // Written as a negation so that a net that is not a number is left out as well.
    if (!(net > 0)) return false;
    amount = StrPrintf("%.2f", net);
    return true;
  }
  if (kind == 2) {
    amount = GetFieldText(salData, SalDataKindField(kAdvanceField));
    // A blank advance takes the employee off the sheet; kinds 3 to 8 keep him with an empty cell.
    return !amount.empty();
  }
  if (kind >= 3 && kind <= 8) {
    // Kind 3 takes the first field, 10140, and kind 8 the last, 10142. The text is copied as
    // entered, so "abc" shows as "abc".
    amount = GetFieldText(salData, SalDataKindField(kSalDataSheetFields[std::size_t(kind - 3)]));
    return true;
  }
  if (kind == 9 || kind == 10) {
    // The year's entries are paid in the next January at the latest.
    int year = GetEngineYear();
    // In January 2026 the sheet shows the entries of 2025; from February on, those of 2026.
    if (GetEngineMonth() == 1) --year;
    ExtraPaymentEntry entry;
    FindExtraPayment(employee, year, kind == 9 ? kExtraPaymentThirteenth : kExtraPaymentResults,
                     entry);
    // The entry holds the amount unsigned, and the cast brings the sign back: 4294967146 becomes
    // -150, shown as "-1.50".
    const auto stotinki = static_cast<std::int32_t>(entry.amount);
    if (stotinki != 0) amount = StotinkiText(stotinki);
  }
  return true;
}

std::size_t PayoutSheetRow(int kind, ConstRecordSpan staff, ConstRecordSpan salData,
                           std::string& line) {
  line.clear();
  // The blank line has length 2, which keeps it apart from the 0 that means left out.
  if (staff.empty()) {
    line = "\r\n";
    return line.size();
  }
  std::string amount;
  if (!PayoutSheetAmount(kind, GetRecordId(staff), salData, amount)) return 0;
  const std::string name = GetFieldText(staff, kStaffFieldFirstName) + " " +
                           GetFieldText(staff, kStaffFieldMiddleName) + " " +
                           GetFieldText(staff, kStaffFieldLastName);
  // Each value goes through TabFieldText so that a TAB inside a name cannot open an extra cell.
  // The TAB before CR LF closes the amount and leaves the signature cell empty.
  line = TabFieldText(GetFieldText(staff, kStaffFieldNumber)) + '\t' + TabFieldText(name) + '\t' +
         TabFieldText(amount) + "\t\r\n";
  return line.size();
}

bool WritePayoutSheet(const std::filesystem::path& path, int kind, int month, int year,
                      std::string_view windowTitle, const PrinterSettings& settings) {
  PrintJobFile job = WritePrintJobHeader(path, windowTitle, settings);
  job.Line("Header:");
  job.Line(PayoutSheetTitle(kind, month, year));
  job.Line("Titles:");
  job.Line(PayoutSheetTitles());
  job.Line("Data:");
  double total = 0;
  RecordBuffer staff{}, salData{};
  std::string line;
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id)) {
    if (!TableReadRecord(kTableStaff, id, staff)) continue;
    (void)TableReadOrNewRecord(kTablePayrollData, id, salData);  // a fresh one when he has none
    if (PayoutSheetRow(kind, staff, salData, line) == 0) continue;
    job.Text(line);
    // The amount is the third cell.
    const std::size_t amount = line.find('\t', line.find('\t') + 1) + 1;
    // Summing the printed text rather than the stored value makes the total agree with the column:
    // "-1.50" and "-0.50" give -2.00. The cell is found by counting TABs, so a change of column
    // order in PayoutSheetRow must be followed here.
    total += TextToNumber(std::string_view(line).substr(amount));
  }
  // The leading TAB leaves the number cell empty, which puts the label under the names and the sum
  // under the amounts.
  job.Line("\t" + std::string("Всичко"_cp) + StrPrintf("\t%.02f\t", total));
  return job.Close();
}

std::filesystem::path PayoutSheetJobFile() {
  return GetProgramFolder() / "DataFile.txt";
}

int PrintPayoutSheet(int kind, int month, int year, std::string_view windowTitle,
                     const PrinterSettings& settings) {
  const std::filesystem::path job = PayoutSheetJobFile();
  if (!WritePayoutSheet(job, kind, month, year, windowTitle, settings)) {
    // The main form stands in as parent when no window of the application is active.
    ShowJobFileError(QApplication::activeWindow() ? QApplication::activeWindow() : MainForm(), job);
    return -1;
  }
  return StartPrintProgram(job) ? 1 : 0;
}
