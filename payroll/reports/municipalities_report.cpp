/*
 * Builds a TAB-separated text with a line per employee and position and a fixed run of month
 * groups, then writes and opens it. The pairs are gathered first from the archived staff tables;
 * each pair's line is then computed month by month from the archived staff, payslip and
 * declaration records. Titles and data walk the same month loop, so the columns agree as long as a
 * month group keeps exactly 14 TABs.
 */
#include "payroll/reports/municipalities_report.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "payroll/declarations/declaration_records.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/working_days.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/raw_file.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/text/line_text.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"

namespace {

// Both ends belong to the period, so it spans 13 months: 6 of 2022 and 7 of 2023.
constexpr int kFirstMonth = 7, kFirstYear = 2022, kLastMonth = 7, kLastYear = 2023;
constexpr std::uint32_t kDifferentiatedPay = 10156;
constexpr std::array<std::uint32_t, 2> kColumn8Codes = {10185, 10187};
constexpr std::array<std::uint32_t, 2> kLeftOutCodes = {10000, 10005};

// Compares the first days of the months, so the last month is still visited. Collecting, titles
// and data all go through here, which keeps their order equal.
template <typename Visit>
void ForEachMonth(Visit visit) {
  for (int month = kFirstMonth, year = kFirstYear;
       CompareDates(1, month, year, 1, kLastMonth, kLastYear) <= 0; NextMonth(month, year))
    visit(month, year);
}

bool IsFlagged(ConstRecordSpan record) {
  return (record[0] & kRecordDeleted) != 0;
}

std::uint32_t PositionOf(ConstRecordSpan staff) {
  return std::uint32_t(GetFieldInt(staff, kStaffFieldProfession, 4));
}

// "%.2f" when the test holds, else empty.
std::string ShownWhen(bool show, double amount) {
  return show ? StrPrintf("%.2f", amount) : std::string();
}

// Six leading cells, the sixth left empty; the group's own leading TAB then opens cell 6.
std::string PairLine(int number, const MunicipalityPair& pair) {
  std::string name = FormatPersonName(1, pair.staffId, nullptr, 0);
  RecordBuffer staff{};
  if (TableReadRecord(kTableStaff, pair.staffId, staff)) {
    // A link marks the record when it points to a lower id: with 5 and 6 linked to each other,
    // only 6 gets the mark.
    const auto linked = std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
    if (linked != 0 && linked < pair.staffId) name += " (2 зап.)"_cp;
  }
  std::array<char, 256> position{};
  TableGetFieldString(kTableProfessionClasses, pair.position, kClassifierFieldName, position);
  std::string line = StrPrintf("%u", unsigned(number)) + '\t' + TabFieldText(name) + '\t' +
                     TabFieldText(position.data()) + '\t' + std::string("трудово"_cp) + '\t' +
                     std::string("Образование"_cp) + '\t';
  ForEachMonth([&](int month, int year) { line += MunicipalityMonthGroup(pair, month, year); });
  return line + "\r\n";
}

}  // namespace

std::vector<MunicipalityPair> CollectMunicipalityPairs() {
  std::vector<MunicipalityPair> pairs;
  ForEachMonth([&](int month, int year) {
    const RawTableFile file = OpenRawTableFile(GetArchiveFilePath(kTableStaff, month, year));
    // A month whose archive does not open is passed over; the others still count.
    if (!file.valid()) return;
    RecordBuffer record{};
    for (std::uint32_t n = 0; n < file.header.RecordsCount; ++n) {
      if (!ReadRawTableRecordAt(file, n, record) || IsFlagged(record)) continue;
      const MunicipalityPair pair{GetRecordId(record), PositionOf(record)};
      // An employee who changes position yields two pairs, while the same position in several
      // months yields one.
      if (std::ranges::find(pairs, pair) == pairs.end()) pairs.push_back(pair);
    }
  });
  // Zero becomes 2^32, one above the largest 32-bit code, hence the 64-bit keys. Pairs are unique,
  // so position and id settle the order fully.
  std::ranges::sort(pairs, [](const MunicipalityPair& a, const MunicipalityPair& b) {
    // Position 0 after every other.
    const std::uint64_t pa = a.position == 0 ? 1ull << 32 : a.position;
    const std::uint64_t pb = b.position == 0 ? 1ull << 32 : b.position;
    return pa != pb ? pa < pb : a.staffId < b.staffId;
  });
  return pairs;
}

// Takes salary, bonus and accruals of one month and places them under titles 1, 2, 4, 5, 6 and 8.
// Both returns give 14 TABs; a different number would shift the months that follow in the line.
std::string MunicipalityMonthGroup(const MunicipalityPair& pair, int month, int year) {
  RecordBuffer staff{}, salData{};
  if (!LoadArchivedEmployeeRecords(pair.staffId, month, year, staff, salData) || IsFlagged(staff) ||
      PositionOf(staff) != pair.position)
    return std::string(14, '\t');
  const int workingDays = WorkingDaysInMonth(month, year);
  PayrollRecord payslip;
  // A corrected payslip wins over the archived one; with neither, an empty payslip leaves the
  // accrual columns blank.
  if (!ReadCorrectedPayroll(pair.staffId, month, year, payslip) &&
      !ReadArchivedPayroll(pair.staffId, month, year, payslip))
    payslip = PayrollRecord{};
  int worked = CountWorkedDays(payslip, month, year, staff);
  Declaration1Record declaration;
  (void)GetDeclarationRecord(pair.staffId, month, year, declaration);  // stored or default
  const int declared = declaration.bytes[decl::kDaysWithContributions];
  // Declared days replace the counted ones; 0 declared keeps the count.
  if (declared != 0 && declared != worked) worked = declared;

  // A share of the month's working days: nothing when the month has none.
  const auto share = [&](double amount) {
    // For example 15 days of 20 at 1000 give 750.00. The test also keeps the division from a zero
    // month.
    return workingDays > 0 ? RoundMoney(worked * amount / workingDays) : 0.0;
  };
  double salary = 0;
  if (worked != 0) {
    salary = RoundMoney(TextToNumber(GetFieldText(staff, kStaffFieldSalary)));
    // Days at or above the month's working days give the full salary, not more. A month without
    // working days goes through share as well, which turns the salary to 0.
    if (worked < workingDays || workingDays == 0) salary = share(salary);
  }
  const std::string column1 = ShownWhen(salary > 0, salary);
  const double percent =
      GetSeniorityBonusPercent(staff, kStaffFieldSpecialityService, kStaffFieldSeniorityMinYears,
                               kStaffFieldSeniorityPercent);
  // Taken from the salary already shared out: 750 at 6 percent gives 45.00.
  const double bonus = percent > 0 ? RoundMoney(salary * percent * 0.01) : 0;
  const std::string column2 = ShownWhen(bonus > 0, bonus);

  double differentiated = 0, other = 0, column8 = 0;
  const std::uint32_t proportionalGroup = GetSumGroupMask(3);
  // The stored count is capped so that the index stays within the payslip's item limit.
  for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    const double amount = payslip.accrualAmounts[std::size_t(i)];
    const std::optional<PaymentKind> kind = GetPaymentKind(code);
    // The test for an unknown kind must precede the uses of kind->. Of the kinds that are not
    // accruals, those for sick days paid by the employer pass.
    if (std::ranges::find(kLeftOutCodes, code) != kLeftOutCodes.end() ||
        IsGeneratedPaymentKind(code) || !kind ||
        (kind->kind != kKindAccrual && !IsEmployerPaidSickKind(code)))
      continue;
    if (code == kDifferentiatedPay) {
      differentiated += amount;
    } else if (std::ranges::find(kColumn8Codes, code) != kColumn8Codes.end()) {
      // Shown in its own column and left out of the total below.
      column8 += amount;
    } else if (kind->kind == kKindAccrual && (kind->sumGroups & proportionalGroup) != 0 &&
               kind->inputField != 0 && (kind->paidFor == 1 || kind->paidFor == 2)) {
      // The payslip's amount is not used here: the sum is read from the field the kind names in
      // the second archived record and shared by worked days.
      other += share(TextToNumber(GetFieldText(salData, FieldTag(kind->inputField))));
    } else {
      other += amount;
    }
  }
  const std::string column4 = ShownWhen(differentiated > 0, differentiated);
  // Unlike the other columns, a negative sum is shown too.
  const std::string column5 = ShownWhen(RoundMoney(other) != 0, other);
  const std::string column8Text = ShownWhen(column8 > 0, column8);
  // Adds the texts as shown, so the total agrees with the printed cells: 750.00 + 45.00 = 795.00.
  // An empty text counts as 0.
  const double total =
      TextToNumber(column1) + TextToNumber(column2) + TextToNumber(column4) + TextToNumber(column5);
  const std::string column6 = ShownWhen(total > 0, total);
  return "\t\t" + column1 + '\t' + column2 + "\t\t" + column4 + "\t\t" + column5 + "\t\t" +
         column6 + "\t\t" + column8Text + "\t\t\t";
}

bool WriteMunicipalitiesReport(const std::filesystem::path& path) {
  std::string text = "№"_cp;
  text += "\tИме\tДлъжност\tВид правоотношение\tФункция от ЕБК\tДейности"_cp;
  ForEachMonth([&](int month, int year) {
    // Two TABs put the month above title "1" of its group, and twelve more complete the 14.
    text +=
        "\t\t" + StrPrintf("%02u.%04u", unsigned(month), unsigned(year)) + std::string(12, '\t');
  });
  text += "\r\n\t\t\t\t\t";
  ForEachMonth([&](int, int) { text += "\t0\t1\t2\t3\t4\t4a\t5\t5a\t6\t7\t8\t9\t9a\t10"; });
  text += "\r\n";
  int number = 0;
  for (const MunicipalityPair& pair : CollectMunicipalityPairs()) text += PairLine(++number, pair);
  return WriteFileAtomic(path, text);
}

void RunMunicipalitiesReport(QWidget* owner) {
  const std::filesystem::path folder = GetProgramFolder() / "Export";
  // The error is not examined: without the folder the write below fails and is reported there.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path path = folder / "Report.txt";
  if (!WriteMunicipalitiesReport(path)) return ShowJobFileError(owner, path);
  ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr, "Създаден е файл"_cp,
                   PathToCp1251(path));
  // The spreadsheet program beside the configured word processor, else the
  // desktop's handler for the file.
  if (StartSpreadsheetProgram(path)) return;
  if (!OpenWithDesktopHandler(path))
    ShowMessageLines(owner, MB_ICONWARNING | MB_OK, nullptr,
                     "Файлът е записан, но програмата не може да бъде стартирана:"_cp,
                     PathToCp1251(path));
}
