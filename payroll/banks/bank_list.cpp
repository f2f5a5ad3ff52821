/*
 * Turns the staff chosen by a bank file request into TAB-joined rows of a print job. WriteJob
 * sorts them into staff order, passes over those without a line in the file or an amount, adds up
 * the rest and learns from Close() whether the job stands. Titles, column order and cuts come from
 * one table, read through LayoutOf() for the titles and the rows alike. The two public writers
 * differ just in the layout number they hand to WriteJob.
 */
#include "payroll/banks/bank_list.h"

#include <algorithm>
#include <vector>

#include "payroll/banks/bank_records.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/docs/print_job.h"
#include "shared/records/bank_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/text/line_text.h"

namespace {

// The columns a list row can hold.
enum class Column { Name, PersonalNumber, Amount, Iban, SecondField };

// The titles and the columns are matched by hand: a row follows `columns` alone, so both need the
// same count and order.
struct ListLayout {
  std::string_view titles;
  std::vector<Column> columns;
  std::size_t secondFieldLength = 0;  // of BankData field 201
  bool upperCase = false;             // small Cyrillic letters raised
};

const ListLayout& LayoutOf(std::int32_t bank) {
  using enum Column;
  // The switch below names the entries by index, so a new one belongs at the end, or the later
  // numbers shift.
  static const ListLayout layouts[] = {
      {"Име\tЕГН\tСума\tIBAN"_cp.view(), {Name, PersonalNumber, Amount, Iban}},
      {"Име\tЕГН\tСума\tBIC код\tIBAN"_cp.view(),
       {Name, PersonalNumber, Amount, SecondField, Iban},
       31},
      {"Име\tЕГН\tСума\tСметка Кт"_cp.view(), {Name, PersonalNumber, Amount, Iban}},
      {"Име\tЕГН\tСума\tIBAN"_cp.view(), {Name, PersonalNumber, Amount, Iban}, 0, true},
      {"Име\tЕГН\tСума\tIBAN\tЛична карта"_cp.view(),
       {Name, PersonalNumber, Amount, Iban, SecondField},
       63},
      {"Име\tЕГН\tСума"_cp.view(), {Name, PersonalNumber, Amount}},
      {"Име\tЕГН\tIBAN\tСума"_cp.view(), {Name, PersonalNumber, Iban, Amount}},
      {"Име\tЕГН\tСума\tСметка"_cp.view(), {Name, PersonalNumber, Amount, Iban}},
  };
  switch (bank) {
    case 2:
      return layouts[1];
    case 3:
      return layouts[2];
    case 4:
      return layouts[3];
    case 6:
      return layouts[4];
    case 7:
      return layouts[5];
    case 9:
    case 10:
    case 11:
      return layouts[6];
    case 13:
      return layouts[7];
    default:  // 1, 5, 8, 14, 18-20 and the standard list
      return layouts[0];
  }
}

// True for the banks whose amount is the fourth column: three TABs bring the total under it, where
// the others need two. The banks must stay the same as those given layouts[6].
bool HasExtraTab(std::int32_t bank) {
  return bank == 9 || bank == 10 || bank == 11;
}

std::string FieldText(TableId table, std::uint32_t id, FieldTag tag) {
  RecordBuffer record{};
  return TableReadRecord(table, id, record) ? GetFieldText(record, tag) : std::string();
}

// A cut of 0 keeps the whole text; a cut of 10 makes "8002030040" of "80020300401234".
std::string Cell(std::string_view text, std::size_t cut = 0) {
  return TabFieldText(cut != 0 ? text.substr(0, std::min(cut, text.size())) : text);
}

// The request's employees in staff order (those the order does not hold
// after them, in table order).
std::vector<std::uint32_t> ChosenInStaffOrder(const BankFileRequest& request) {
  std::vector<std::uint32_t> chosen = ChooseBankFileStaff(request);
  const std::vector<std::uint32_t> order = GetStaffOrder();
  // An id missing from the order gets order.size(), the last place, and the stable sort keeps such
  // ids as they came: order {3, 1} and chosen {1, 2, 3} give the places 1, 2, 0 and so {3, 1, 2}.
  const auto place = [&](std::uint32_t id) {
    return std::size_t(std::find(order.begin(), order.end(), id) - order.begin());
  };
  std::stable_sort(chosen.begin(), chosen.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return place(a) < place(b); });
  return chosen;
}

// `listBank` picks the layout while request.bank still decides who has a line in the file; the two
// differ for the standard list.
BankListJob WriteJob(std::int32_t listBank, const BankFileRequest& request,
                     const std::filesystem::path& path, std::string_view windowTitle,
                     const PrinterSettings& settings) {
  const std::vector<std::uint32_t> staff = ChosenInStaffOrder(request);
  // Left before the header is written, so the path stays untouched. When people are chosen but
  // none gets a row, a job with the total 0.00 is still written.
  if (staff.empty()) return BankListJob::NobodyChosen;
  PrintJobFile job = WritePrintJobHeader(path, windowTitle, settings);
  job.Line("Titles:");
  job.Line(BankListTitles(listBank));
  job.Line("Data:");
  double total = 0;
  std::string row;
  for (const std::uint32_t staffId : staff) {
    if (!BankFileGivesLine(request, staffId)) continue;  // the file leaves him out
    if (WriteBankListRow(listBank, staffId, request.paymentType, row) == 0) continue;
    total += GetBankPaymentAmount(staffId, request.paymentType);
    job.Line(row);
  }
  job.Line(std::string(HasExtraTab(listBank) ? "\t\t\t" : "\t\t") + StrPrintf("%.02f", total));
  return job.Close() ? BankListJob::Written : BankListJob::WriteFailed;
}

}  // namespace

std::string_view BankListTitles(std::int32_t bank) {
  return LayoutOf(bank).titles;
}

std::size_t WriteBankListRow(std::int32_t bank, std::uint32_t staffId, int paymentType,
                             std::string& row) {
  row.clear();
  const double amount = GetBankPaymentAmount(staffId, paymentType);
  // Put as a negation so that a NaN is turned away too.
  if (!(amount > 0)) return 0;
  const ListLayout& layout = LayoutOf(bank);
  for (const Column column : layout.columns) {
    if (!row.empty()) row += '\t';
    switch (column) {
      case Column::Name:
        row += Cell(GetEmployeeFullName(staffId));
        break;
      case Column::PersonalNumber:
        row += Cell(FieldText(kTableStaff, staffId, kStaffFieldPersonalNumber), 10);
        break;
      case Column::Amount:
        row += StrPrintf("%.2f", amount);
        break;
      case Column::Iban:
        row += GetEmployeeIban(staffId);
        break;
      case Column::SecondField:
        row += Cell(FieldText(kTableBankData, staffId, kBankDataFieldSecond),
                    layout.secondFieldLength);
        break;
    }
  }
  // Done in place on the finished row, so its length does not change.
  if (layout.upperCase) UpperCaseCyrillic(row.data(), row.size());
  return row.size();
}

BankListJob WriteBankListJob(const BankFileRequest& request, const std::filesystem::path& path,
                             std::string_view windowTitle, const PrinterSettings& settings) {
  if (request.bank == 12 || request.bank == 15)
    return WriteStandardBankListJob(request, path, windowTitle, settings);
  return WriteJob(request.bank, request, path, windowTitle, settings);
}

BankListJob WriteStandardBankListJob(const BankFileRequest& request,
                                     const std::filesystem::path& path,
                                     std::string_view windowTitle,
                                     const PrinterSettings& settings) {
  // No case in LayoutOf() bears 0, so the default layout is taken; request.bank keeps its number
  // for the file's own rules.
  return WriteJob(0, request, path, windowTitle, settings);
}
