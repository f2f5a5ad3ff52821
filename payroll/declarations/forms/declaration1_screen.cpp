/*
 * Shows and edits an employee's monthly declaration records in a grid with one column per month,
 * newest first, and one row per declaration field. The table in Rows() drives both showing a
 * column and reading it back. Module state holds the staff list and, while a yearly archive is
 * loaded, the container that reads and writes go to in place of the live tables. The form keeps
 * the records and cell texts it last showed, so saving writes only changed months. Commands for
 * the whole staff take up the files again first and reread the grid at the end.
 */
#include "payroll/declarations/forms/declaration1_screen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "payroll/declarations/declaration_records.h"
#include "payroll/declarations/forms/carrier_letter.h"
#include "payroll/declarations/forms/nap_file_command.h"
#include "payroll/declarations/forms/nap_pickers.h"
#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/raw_file.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// ---- module state ----------------------------------------------------------------------------

std::vector<NapStaffEntry> g_staff;
// Zero while the live tables are shown. It is set and cleared together with g_archive, and also
// names the archive file to reopen and the range of months to show.
int g_archiveYear = 0;
// Null means the live tables; the functions that read, store and edit below branch on this
// pointer, not on the year.
std::unique_ptr<TableDataContainer> g_archive;

constexpr std::string_view kLeft = " (нап.)"_cp;
constexpr std::string_view kLeftSecond = " (нап., 2 з.)"_cp;
constexpr std::string_view kSecond = " (2 з.)"_cp;
constexpr int kComboMargin = 24;
// The screen opens sorted by number, whatever was remembered.
constexpr int kShownSortMode = 0;
constexpr std::string_view kYes = "Да"_cp;
constexpr std::string_view kDash = "-";

bool IsCurrentMonth(int month, int year) {
  return month == GetEngineMonth() && year == GetEngineYear();
}

// Keeps AddArchivedNapStaff from listing an employee twice. The entry added first stays, whether
// it came from the live staff or from an earlier month.
bool IsListed(std::uint32_t id) {
  return std::ranges::any_of(g_staff, [id](const NapStaffEntry& e) { return e.staffId == id; });
}

// The screen's employees as the files now hold them: the live staff and
// those of the staff archives of the months it covers (the year's when it
// shows a yearly archive).
void BuildScreenStaff() {
  // The range has to be set before it is used, and FillRowCaptions later reads the same range for
  // the grid's columns.
  SetNapMonthRange(g_archiveYear);
  const NapMonthRange& range = GetNapMonthRange();
  // This clears the list, so the archived employees can only be added after it.
  BuildNapStaffList(0);
  // A yearly archive covers January to December of its own year, without looking at the range.
  if (g_archive)
    AddArchivedNapStaff(1, g_archiveYear, 12, g_archiveYear);
  else
    AddArchivedNapStaff(range.firstMonth, range.firstYear, range.lastMonth, range.lastYear);
}

// ---- the rows --------------------------------------------------------------------------------

enum class Shown {
  // Each value selects a branch in both ShowDeclarationColumn and ValidateDeclarationColumn, so a
  // new one needs both.
  kSendMark,
  kCorrection,
  kKind,
  kAllRisks,
  kNumber,
  // A byte whose zero is shown as a dash; kNumber, kZeroNumber and kDays show the zero itself.
  kDashNumber,
  kActivity,
  kZeroNumber,
  kStarts,
  kEnds,
  kEndCode,
  kDaysCode,
  kDays,
  kHours,
  kAmount,
  kRate,
  kNone,
  kTax
};

// Ties a grid row to its place in the record. The offset stays 0 for rows that do not use it: the
// send mark and the correction code go through the record's own methods, and kNone has no field.
// Two rows may share an offset, as the insured kind and the all-risks row do.
struct GridRow {
  std::string_view caption;
  Shown shown;
  std::size_t offset = 0;  // the field of the record
};

// The position here plus one is the grid row, and the row constants below count on it, so an
// inserted line shifts them. Order matters for reading too: the kind must come before the
// all-risks row, which may change the byte the kind row has just written.
const std::array<GridRow, kDeclarationGridRows>& Rows() {
  using S = Shown;
  static const std::array<GridRow, kDeclarationGridRows> rows = {{
      {" За изпращане"_cp, S::kSendMark},
      {" 1. Код корекция"_cp, S::kCorrection},
      {"12. Вид осигурен"_cp, S::kKind, decl::kInsuredKind},
      {" За всички рискове (само за самоосиг. се)"_cp, S::kAllRisks, decl::kInsuredKind},
      {"  12.1 Квалиф. група професии"_cp, S::kDashNumber, decl::kQualificationGroup},
      {"  12.2 Икономическа дейност (сл.)"_cp, S::kActivity, decl::kActivityCode},
      {"13. Код за сум. изчисл. на раб. време"_cp, S::kZeroNumber, decl::kWorkingTimeCode},
      {"14. Начало на осигуряването"_cp, S::kStarts, decl::kPeriodStart},
      {"15. Край на осигуряването"_cp, S::kEnds, decl::kPeriodEnd},
      {"15.1. Код за прекратяване на осигуряването"_cp, S::kEndCode, decl::kDaysCode},
      {"16. Раб. дни в осигуряване - общо"_cp, S::kDaysCode, decl::kDaysCode},
      {"  16.1. Дни с осигурителни вноски"_cp, S::kDays, decl::kDaysWithContributions},
      {"  16.2. Временна неработоспособност"_cp, S::kDays, decl::kSickDays},
      {"  16.3. Отглеждане на малко дете"_cp, S::kDays, decl::kChildCareDays},
      {"  16.4. Дни без осигурителни вноски"_cp, S::kDays, decl::kDaysWithoutContributions},
      {"  16.5. Дни в непл. отпуск, зачетени за осиг. стаж"_cp, S::kDays, decl::kUnpaidLeaveDays},
      {"  16.6. Дни в професионална болест"_cp, S::kDays, decl::kOccupationalDiseaseDays},
      {"  16.7. Отработени часове - общо"_cp, S::kHours, decl::kWorkedHours},
      {"  16.8. Часове извънреден труд"_cp, S::kHours, decl::kOvertimeHours},
      {"16.A. Дни ВН платени от работодателя"_cp, S::kDays, decl::kEmployerPaidSickDays},
      {"17. Доход за ЗО вноски"_cp, S::kAmount, decl::kHealthIncome},
      {"  17.1 Доход за ЗО за дете до 2 год."_cp, S::kAmount, decl::kChildCareIncome},
      {"  17.2 База за обезщетения"_cp, S::kAmount, decl::kBenefitBase},
      {"18. % за НЗОК в/у обезщетения"_cp, S::kRate, decl::kBenefitHealthRate},
      {"19. Сума за социални разходи"_cp, S::kAmount, decl::kSocialExpenses},
      {"20. % за ФП в/у СР (раб.)"_cp, S::kRate, decl::kSocialPensionRateEmployer},
      {"20. % за ФП в/у СР (сл.)"_cp, S::kRate, decl::kSocialPensionRateEmployee},
      {"21. Осигурителен доход"_cp, S::kAmount, decl::kInsurableIncome},
      {"22. % ДОО работодател"_cp, S::kRate, decl::kStateInsuranceRateEmployer},
      {"22. % ДОО служител"_cp, S::kRate, decl::kStateInsuranceRateEmployee},
      {"  22.1 % за НЗОК в/у СР и ОД (раб.)"_cp, S::kRate, decl::kHealthRateEmployer},
      {"  22.1 % за НЗОК в/у СР и ОД (сл.)"_cp, S::kRate, decl::kHealthRateEmployee},
      {"  22.2 % за ФТЗПБ"_cp, S::kRate, decl::kAccidentFundRate},
      {"23. % за учителски ПФ (раб.)"_cp, S::kRate, decl::kTeachersFundRate},
      {"25. % за проф. ПФ (раб.)"_cp, S::kNone},
      {"26. % за универс. ПФ (раб.)"_cp, S::kRate, decl::kUniversalFundRateEmployer},
      {"26. % за универс. ПФ (сл.)"_cp, S::kRate, decl::kUniversalFundRateEmployee},
      {"27. ОД с вноски само за ЗО (непл. отп.)"_cp, S::kAmount, decl::kUnpaidLeaveHealthIncome},
      {"28. % за ЗО (неплатен отпуск)"_cp, S::kRate, decl::kUnpaidLeaveHealthRate},
      {"29. Брутно трудово възнаграждение"_cp, S::kAmount, decl::kGrossPay},
      {"30. % за ФГВРС"_cp, S::kRate, decl::kGuaranteeFundRate},
      {"31. Начислен месечен облагаем доход"_cp, S::kAmount, decl::kTaxableIncome},
      {"31. A. Начислен месечен данък"_cp, S::kTax, decl::kMonthlyTax},
      {"32. Доброволни вн. за ПО"_cp, S::kAmount, decl::kVoluntaryPension},
      {"33. Доброволни вн. за ЗО"_cp, S::kAmount, decl::kVoluntaryHealth},
      {"34. Нетно възнаграждение"_cp, S::kAmount, decl::kNetPay},
  }};
  return rows;
}

// Grid rows, counted from 1, of lines in the table above. The pension base is computed at row 34
// because its two parts, rows 25 and 28, have been read by then.
constexpr int kRowSendMark = 1;
constexpr int kRowAllRisks = 4;
constexpr int kRowPensionBaseAfter = 34;
// Stored in the kind byte in place of 12 when a self-insured person is covered for all risks. The
// grid splits it into "12" in the kind row and "Да" in the row below, and the validation joins the
// two again.
constexpr int kAllRisksKind = 250;
constexpr int kSelfInsuredKind = 12;

std::string DashOr(const std::string& text) {
  return text.empty() ? std::string("-") : text;
}

// Zero becomes a dash, which ColumnReader::Decimal reads back as zero, so an untouched cell keeps
// its value.
std::string AmountText(double value, int decimals) {
  return value == 0 ? std::string("-") : FormatFixed(value, decimals);
}

// Lists one byte for each of up to five periods, ending at the first one whose start and end are
// both zero. Looking at both keeps the two rows the same length: starts 1 and 20 with ends 10 and
// 31 give "1,20" and "10,31", and a period with only an end still shows 0 as its start.
std::string DayList(const Declaration1Record& record, std::size_t offset) {
  std::string text;
  for (std::size_t i = 0; i < 5; ++i) {
    if (record.bytes[decl::kPeriodStart + i] == 0 && record.bytes[decl::kPeriodEnd + i] == 0) break;
    if (!text.empty()) text += ',';
    text += StrPrintf("%u", unsigned(record.bytes[offset + i]));
  }
  return text;
}

// From 2017 the first byte of this field belongs to row 15.1, so the text begins at the second.
// The bytes "21234" show as "1234" for 2018, with "2" in row 15.1, and as "21234" for 2016. A zero
// byte or the end of the six bytes ends the text.
std::string DaysCodeText(const Declaration1Record& record, int year) {
  const std::size_t from = year >= 2017 ? 1 : 0;
  std::string text;
  for (std::size_t i = from; i < 6 && record.bytes[decl::kDaysCode + i] != 0; ++i)
    text += char(record.bytes[decl::kDaysCode + i]);
  return text;
}

// Compares upper-cased copies, so a "да" typed in small letters counts as "Да".
bool EqualsIgnoringCase(std::string_view text, std::string_view word1251) {
  std::string a(text), b(word1251);
  UpperCaseText(a);
  UpperCaseText(b);
  return a == b;
}

// ---- reading a column -------------------------------------------------------------------

class ColumnReader {
 public:
  ColumnReader(QWidget* owner, StringGrid& grid, int column)
      : owner_(owner), grid_(grid), column_(column) {}

  const std::string& Cell(int row) const { return grid_.Cell(column_, row); }
  static bool Empty(std::string_view text) { return text.empty() || text == "-"; }

  // Tells the error, moves the grid to the offending cell and returns false, so that a caller can
  // refuse and leave in one statement.
  bool Refuse(int row, MessageText line1, MessageText line2 = {}, MessageText line3 = {}) {
    ShowMessageLines(owner_, MB_ICONERROR, {}, line1, line2, line3);
    grid_.SetCol(column_);
    grid_.SetRow(row);
    grid_.setFocus();
    return false;
  }
  bool Invalid(int row) { return Refuse(row, "Невалидни данни !"_cp); }

  // A whole number within 0 and the maximum; "-" or empty reads as 0.
  bool Number(int row, int maximum, int& out) {
    out = 0;
    const std::string& text = Cell(row);
    if (Empty(text)) return true;
    const std::optional<std::int64_t> value = ParseInt64(text);
    // The range is checked in 64 bits before the value is narrowed to int.
    if (!value || *value < 0 || *value > maximum) return Invalid(row);
    out = int(*value);
    return true;
  }
  // A number within a range, refused with the range message.
  bool Ranged(int row, int minimum, int maximum, int& out) {
    // The wide limit lets a number such as 40 through to the range check, so that it gets the
    // message naming the range. Text, a negative number or one above 65535 has already been
    // refused with the plain message.
    if (!Number(row, 65535, out)) return false;
    if (out >= minimum && out <= maximum) return true;
    return Refuse(row, "Невалидни данни"_cp, "Допустимите стойности"_cp,
                  std::string("са от "_cp) + std::to_string(minimum) + std::string(" до "_cp) +
                      std::to_string(maximum) + ".");
  }
  // An amount (2 decimals) or a rate (3 decimals).
  bool Decimal(int row, ValueType type, double& out) {
    out = 0;
    // A copy, so whatever the type check does to the text, the cell stays as typed.
    std::string text = Cell(row);
    if (Empty(text)) return true;
    if (!ValidateByType(text, type)) return Invalid(row);
    const std::optional<double> value = ParseDouble(text);
    if (!value) return Invalid(row);
    out = *value;
    return true;
  }
  // Up to five whole numbers separated by commas or blanks.
  bool Days(int row, std::uint8_t* out) {
    // The five bytes are cleared first, so a shorter list leaves zeros behind it and an empty cell
    // clears the row's periods.
    std::fill(out, out + 5, std::uint8_t(0));
    const std::string& text = Cell(row);
    if (text.empty()) return true;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The text must open with a digit, so a dash is refused here; DayList shows a month without
    // periods as an empty cell.
    if (!digit(text[0])) return Refuse(row, "Невалидни данни."_cp);
    std::size_t at = 0;
    int count = 0;
    while (at < text.size()) {
      int value = 0;
      std::size_t start = at;
      // Taking at most four digits keeps the value from overflowing; a longer run is caught by the
      // check that follows.
      while (at < text.size() && digit(text[at]) && at - start < 4)
        value = value * 10 + (text[at++] - '0');
      // Refuses a sixth number, a value that does not fit in a byte, such as 300, and a fifth
      // digit: "00001" stops after four zeros with a digit still waiting.
      if (count == 5 || value > 255 || (at < text.size() && digit(text[at])))
        return Refuse(row, "Невалидни данни."_cp);
      out[count++] = std::uint8_t(value);
      if (at == text.size()) break;
      // A comma or a blank must follow a number. The separators are then skipped up to the next
      // digit, so "1, 20" gives 1 and 20, and a comma at the end adds nothing.
      if (text[at] != ',' && text[at] != ' ') return Refuse(row, "Невалидни данни."_cp);
      while (at < text.size() && !digit(text[at])) ++at;
    }
    return true;
  }

 private:
  QWidget* owner_;
  StringGrid& grid_;
  int column_;
};

}  // namespace

// ---- the screen's data ------------------------------------------------------------------------

const std::vector<NapStaffEntry>& GetNapStaffList() {
  return g_staff;
}

// Employer 0 takes the staff of every employer. Deleted records are passed over, so the entries
// made here are marked as not left.
void BuildNapStaffList(std::uint32_t employer) {
  g_staff.clear();
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    if (TableIsDeletedAt(kTableStaff, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    const auto of = std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4));
    if (employer != 0 && of != employer) continue;
    g_staff.push_back(
        {id, false, of,
         std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldLinkedRecord, 4))});
  }
}

// Adds employees found in the monthly staff archives, both end months included. With the live
// staff listed before, as this screen does, it brings in those deleted since. An employee present
// in several months is taken from the earliest one.
void AddArchivedNapStaff(int firstMonth, int firstYear, int lastMonth, int lastYear) {
  RecordBuffer record{};
  for (int month = firstMonth, year = firstYear;
       CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0; NextMonth(month, year)) {
    const RawTableFile file =
        OpenRawTableFile(ExpandDataPath(GetArchiveFileName(kTableStaff, month, year)));
    // A month without a readable archive is skipped, and the later ones are still tried.
    if (!file.valid()) continue;
    for (std::uint32_t n = 0; n < file.header.RecordsCount; ++n) {
      // Cleared each time, so nothing of the previous employee remains where a read fills less
      // than the whole buffer.
      record.fill(0);
      if (!ReadRawTableRecordAt(file, n, record)) break;
      if ((record[0] & kRecordDeleted) != 0) continue;
      const std::uint32_t id = GetRecordId(record);
      // The number must still have a place in the live table, even if deleted there.
      if (id == 0 || TableIndexOfId(kTableStaff, id) < 0 || IsListed(id)) continue;
      // Whether the employee has left is asked of the live table, while the employer and the
      // linked record are those of the archived month.
      g_staff.push_back({id, TableIsDeleted(kTableStaff, id),
                         std::uint32_t(GetFieldInt(record, kStaffFieldEmployer, 4)),
                         std::uint32_t(GetFieldInt(record, kStaffFieldLinkedRecord, 4))});
    }
  }
}

void FreeNapStaffList() {
  g_staff.clear();
  g_staff.shrink_to_fit();
}

int GetNapArchiveYear() {
  return g_archiveYear;
}

// Gives the employee's whole record, which holds the declaration months, from the loaded archive
// or the live table. The result tells whether it was stored before; if not, the buffer holds a new
// record under that number. Callers pass the result on in StoreBase when they write.
bool ReadNoiDataRecord(std::uint32_t staffId, RecordSpan buffer) {
  std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
  if (!g_archive) return TableReadOrNewRecord(kTableDeclarationData, staffId, buffer);
  const int n = g_archive->IndexOf(staffId);
  if (n >= 0 && g_archive->ReadRecordAt(n, buffer)) return true;
  // A failed read may have left bytes behind, so the buffer is cleared again before the new header
  // is made.
  std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
  g_archive->NewRecordHeader(buffer);
  SetRecordId(staffId, buffer);
  return false;
}

// The base carries the record as it was read and whether it was there at all. For an archive both
// the change in the container and the saving of its file must succeed; a failure of either is told
// here.
bool WriteNoiDataRecord(const StoreBase& base, RecordSpan buffer) {
  if (!g_archive) return TableWriteRecord(kTableDeclarationData, base, buffer);
  if (g_archive->StoreRecord(base, buffer, false) && g_archive->Save()) return true;
  ShowFileWriteError(nullptr, g_archive->Path());
  return false;
}

// Fetches one month. In an archive a month that is not stored stays an empty record, and nothing
// is built for it. With live data the engine's current month goes through a different call from
// the earlier ones, as it may have to be built first.
void GetDecl1Record(std::uint32_t staffId, int month, int year, Declaration1Record& out) {
  out = {};
  if (g_archive) {
    RecordBuffer noi{};
    ReadNoiDataRecord(staffId, noi);
    if (!ReadDeclarationMonth(month, year, out, noi)) out = {};
    return;
  }
  // The voluntary contributions stay as stored: the grid shows them and
  // "Запис" writes back what it shows.
  if (IsCurrentMonth(month, year))
    GetOrBuildDeclarationRecord(staffId, month, year, out);
  else
    (void)GetDeclarationRecord(staffId, month, year, out);
}

// A month is only a part of the employee's record, so for an archive the whole record is read, the
// one month replaced and the whole written back.
bool StoreDecl1Record(std::uint32_t staffId, int month, int year,
                      const Declaration1Record& record) {
  if (!g_archive) return WriteDeclarationMonth(staffId, month, year, record);
  RecordBuffer noi{};
  const bool wasRead = ReadNoiDataRecord(staffId, noi);
  // Copied before the change, because the write needs the record as it was read for its base.
  const RecordBuffer read = noi;
  UpdateDeclarationMonth(month, year, record, noi);
  return WriteNoiDataRecord(StoreBase(wasRead, read), noi);
}

// Reads the month afresh and changes the one flag, so cells edited in the grid but not yet saved
// are not stored along with it.
bool SetDecl1SendMark(std::uint32_t staffId, int month, int year, bool on) {
  Declaration1Record record;
  GetDecl1Record(staffId, month, year, record);
  record.SetFlags(std::uint8_t(on ? record.Flags() | Declaration1Record::kFlagForSending
                                  : record.Flags() & ~Declaration1Record::kFlagForSending));
  return StoreDecl1Record(staffId, month, year, record);
}

// ---- the grid ---------------------------------------------------------------------------------

std::string_view DeclarationRowCaption(int row) {
  // Row 0 holds the months, so the captions begin at row 1; a row outside the table gives an empty
  // caption.
  return row >= 1 && row <= kDeclarationGridRows ? Rows()[std::size_t(row - 1)].caption
                                                 : std::string_view();
}

// The texts set here are later read back by ValidateDeclarationColumn, so a form it does not
// accept would keep the user from saving a changed column.
void ShowDeclarationColumn(StringGrid& grid, int column, const Declaration1Record& record,
                           int year) {
  const auto& b = record.bytes;
  for (int row = 1; row <= kDeclarationGridRows; ++row) {
    const GridRow& r = Rows()[std::size_t(row - 1)];
    // Stays empty where a branch sets nothing, such as the end code before 2017 or a tax that is
    // not above zero.
    std::string text;
    switch (r.shown) {
      case Shown::kSendMark:
        text = (record.Flags() & Declaration1Record::kFlagForSending) ? kYes : kDash;
        break;
      case Shown::kCorrection:
        // Besides the named correction code the byte may hold 0xC7, which is the letter З in code
        // page 1251; the validation stores the same byte for it.
        text = record.CorrectionCode() == Declaration1Record::kCorrection ? std::string("К"_cp)
               : record.CorrectionCode() == 0xC7                          ? std::string("З"_cp)
                                                                          : "-";
        break;
      case Shown::kKind:
        text = b[r.offset] == kAllRisksKind
                   ? "12"
                   : DashOr(b[r.offset] ? StrPrintf("%u", unsigned(b[r.offset])) : "");
        break;
      case Shown::kAllRisks:
        text = b[r.offset] == kAllRisksKind ? kYes : kDash;
        break;
      case Shown::kDashNumber:
        text = b[r.offset] == 0 ? std::string("-") : StrPrintf("%u", unsigned(b[r.offset]));
        break;
      case Shown::kActivity: {
        const auto* at = reinterpret_cast<const char*>(&b[r.offset]);
        // A code that fills its five bytes has no terminator, so the length is bounded.
        text = DashOr(std::string(at, strnlen(at, 5)));
        break;
      }
      case Shown::kZeroNumber:
      case Shown::kDays:
      case Shown::kNumber:
        text = StrPrintf("%u", unsigned(b[r.offset]));
        break;
      case Shown::kStarts:
      case Shown::kEnds:
        text = DayList(record, r.offset);
        break;
      case Shown::kEndCode:
        // The byte holds a digit as a character. Before 2017 it is the first digit of the days
        // code and is shown in row 16 instead.
        if (year >= 2017 && b[r.offset] != 0) text = char(b[r.offset]);
        break;
      case Shown::kDaysCode:
        text = DaysCodeText(record, year);
        break;
      case Shown::kHours:
        text = StrPrintf("%u", unsigned(ReadU16(&b[r.offset])));
        break;
      case Shown::kAmount:
        text = AmountText(DeclarationAmount(record, r.offset), 2);
        break;
      case Shown::kRate:
        text = AmountText(DeclarationAmount(record, r.offset), 3);
        break;
      case Shown::kNone:
        text = "-";
        break;
      case Shown::kTax: {
        const double tax = DeclarationAmount(record, r.offset);
        if (tax > 0) text = FormatFixed(tax, 2);
        break;
      }
    }
    grid.SetCell(column, row, text);
  }
}

// Reads a column back into the record, row by row from the top. The record should come in with the
// month's known values, since some rows leave their bytes as they are. On the first refused cell
// it returns false with the earlier rows already written, so a caller must then drop the record,
// as BSaveClick does with its copy.
bool ValidateDeclarationColumn(QWidget* owner, StringGrid& grid, Declaration1Record& record,
                               int column, int year, int /*month*/) {
  for (int row = 1; row < grid.RowCount(); ++row) {
    // Trimmed before the rows are read, so that a check such as the one for "К" sees the bare
    // text. A cell is written back only when trimming shortened it.
    std::string text = grid.Cell(column, row);
    if (TrimSpaces(text) != grid.Cell(column, row).size()) grid.SetCell(column, row, text);
  }
  ColumnReader in(owner, grid, column);
  auto& b = record.bytes;
  for (int row = 1; row <= kDeclarationGridRows; ++row) {
    const GridRow& r = Rows()[std::size_t(row - 1)];
    const std::string& text = in.Cell(row);
    int number = 0;
    double value = 0;
    switch (r.shown) {
      case Shown::kSendMark:
        // Anything but an empty cell or a dash counts as marked.
        record.SetFlags(std::uint8_t(ColumnReader::Empty(text)
                                         ? record.Flags() & ~Declaration1Record::kFlagForSending
                                         : record.Flags() | Declaration1Record::kFlagForSending));
        break;
      case Shown::kCorrection:
        if (text == "К"_cp.view())
          record.SetCorrectionCode(Declaration1Record::kCorrection);
        else if (text == "З"_cp.view())
          record.SetCorrectionCode(0xC7);
        else if (ColumnReader::Empty(text))
          record.SetCorrectionCode(0);
        else
          return in.Refuse(row, "Допустимите символи за Код корекция"_cp,
                           "са К (Корекция) или З (Заличаване)."_cp);
        break;
      case Shown::kKind:
      case Shown::kDashNumber:
      case Shown::kZeroNumber:
      case Shown::kNumber:
        // These rows are stored in a single byte, hence the limit of 255.
        if (!in.Number(row, 255, number)) return false;
        b[r.offset] = std::uint8_t(number);
        break;
      case Shown::kAllRisks:
        // The kind row above has just stored the number shown, so a kind of 250 is back to 12 at
        // this point. It becomes 250 again only if this row still says yes; with a dash it stays
        // 12.
        if (b[r.offset] == kSelfInsuredKind && EqualsIgnoringCase(text, kYes))
          b[r.offset] = kAllRisksKind;
        break;
      case Shown::kActivity: {
        // At most four characters are taken for a field of five bytes that is cleared first, so
        // the code ends with a zero.
        std::string code = ColumnReader::Empty(text) ? std::string() : text.substr(0, 4);
        std::fill_n(&b[r.offset], 5, std::uint8_t(0));
        std::memcpy(&b[r.offset], code.data(), code.size());
        break;
      }
      case Shown::kStarts:
      case Shown::kEnds:
        if (!in.Days(row, &b[r.offset])) return false;
        break;
      case Shown::kEndCode:
        // Before 2017 this byte belongs to the days code, so the row must leave it alone.
        if (year < 2017) break;
        if (!in.Ranged(row, 0, 2, number)) return false;
        // Stored as a character: 1 becomes '1', and an empty cell, read as 0, becomes '0'.
        b[r.offset] = std::uint8_t('0' + number);
        break;
      case Shown::kDaysCode: {
        if (ColumnReader::Empty(text)) break;
        // From 2017 four digits follow the end code's byte, before that five digits start at the
        // first. Both ways they finish at the fifth byte and the sixth is the closing zero.
        const std::size_t digits = year >= 2017 ? 4 : 5;
        // Eight characters are enough to look at, since the length check refuses longer text
        // anyway.
        const std::string_view head = std::string_view(text).substr(0, 8);
        if (!std::ranges::all_of(head, [](char c) { return c >= '0' && c <= '9'; }))
          return in.Refuse(row, "Невалидни данни!"_cp);
        if (text.size() != digits) return in.Refuse(row, "Невалидни данни!"_cp);
        std::memcpy(&b[r.offset + (year >= 2017 ? 1 : 0)], text.data(), digits);
        b[r.offset + 5] = 0;
        break;
      }
      case Shown::kDays:
        if (!in.Ranged(row, 0, 31, number)) return false;
        b[r.offset] = std::uint8_t(number);
        break;
      case Shown::kHours:
        if (!in.Number(row, 65535, number)) return false;
        WriteU16(&b[r.offset], std::uint16_t(number));
        break;
      case Shown::kAmount:
      case Shown::kTax:
        if (!in.Decimal(row, ValueType::CURRENCY, value)) return false;
        SetDeclarationAmount(record, r.offset, value);
        break;
      case Shown::kRate:
        if (!in.Decimal(row, ValueType::FLOAT3, value)) return false;
        SetDeclarationAmount(record, r.offset, value);
        break;
      case Shown::kNone:
        break;
    }
    // The pension base has no row of its own. It is the sum of rows 21 and 19 as just read: an
    // income of 1000 and social expenses of 50 give 1050.
    if (row == kRowPensionBaseAfter)
      SetDeclarationAmount(record, decl::kPensionBase,
                           DeclarationAmount(record, decl::kInsurableIncome) +
                               DeclarationAmount(record, decl::kSocialExpenses));
  }
  return true;
}

// Refills the list from g_staff and keeps the employee who was selected, if still listed;
// otherwise the first one is selected, or none in an empty list. It does not show the employee, so
// callers follow it with ShowEmployee.
void FillStaffCombo(int sortOrder, QComboBox* combo, std::uint32_t employer, bool includeLeft) {
  const std::int64_t previous = combo->currentIndex() >= 0 ? ComboSelectedObject(combo) : 0;
  const QFontMetrics metrics = combo->fontMetrics();
  // Leaves room beside the name for the margin and the mark of those who left. At least 1 is
  // passed, however narrow the box is.
  const int width =
      std::max(1, combo->width() - kComboMargin - metrics.horizontalAdvance(FromCp1251(kLeft)));
  std::vector<std::pair<std::string, std::uint32_t>> items;
  for (const NapStaffEntry& entry : g_staff) {
    if (employer != 0 && entry.employer != employer) continue;
    if (entry.left && !includeLeft) continue;
    std::string text = FormatPersonName(sortOrder, entry.staffId, &metrics, width);
    // Of two linked records the one with the higher number is the second: record 9 linked to 5
    // gets the mark, record 5 linked to 9 does not.
    const bool second = entry.linked != 0 && entry.linked < entry.staffId;
    if (entry.left && second)
      text += kLeftSecond;
    else if (second)
      text += kSecond;
    else if (entry.left)
      text += kLeft;
    items.emplace_back(std::move(text), entry.staffId);
  }
  // Bytes are compared as unsigned, so Cyrillic letters of code page 1251, all above 127, sort
  // after digits and Latin letters. Equal texts keep the order of the staff list.
  std::ranges::stable_sort(items, [](const auto& a, const auto& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
        [](char x, char y) { return std::uint8_t(x) < std::uint8_t(y); });
  });
  // Silenced while it is refilled, as the selection passes through states that mean nothing to a
  // listener.
  combo->blockSignals(true);
  combo->clear();
  for (const auto& [text, id] : items) AddItem(combo, text, id);
  const int index = previous != 0 ? FindItemObject(combo, previous) : -1;
  combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
  combo->blockSignals(false);
}

// ---- the screen -------------------------------------------------------------------------------

TFNAPDocNo1::TFNAPDocNo1(QWidget* owner, std::uint32_t staffId)
    : FormBase(owner, "FNAPDocNo1", "Данни за НАП"_cp), staffId_(staffId) {
  auto* menuBar = new QMenuBar(this);
  QMenu* menu = menuBar->addMenu(FromCp1251("Данни за НАП"_cp));
  menu->setObjectName("MenuNap");
  const auto item = [&](QMenu* parent, const char* name, std::string_view caption) {
    QAction* action = parent->addAction(FromCp1251(caption));
    action->setObjectName(name);
    return action;
  };
  CmPeriod = item(menu, "CmPeriod", "Избор на период (всички служители)..."_cp);
  CmFillMonth = item(menu, "CmFillMonth", "Попълване на приключен месец..."_cp);
  menu->addSeparator();
  CmFile = item(menu, "CmFile", "Създаване на файл..."_cp);
  CmCorrFile = item(menu, "CmCorrFile", "Създаване на файл (корекции)..."_cp);
  menu->addSeparator();
  CmPrint = item(menu, "CmPrint", "Отпечатване на протокол..."_cp);
  CmCarrier = item(menu, "CmCarrier", "Избор на приносител..."_cp);
  menu->addSeparator();
  SubmenuArchives = menu->addMenu(FromCp1251("Зареждане на данни от архива..."_cp));
  SubmenuArchives->setObjectName("SubmenuArchives");
  CmCurrentData = item(SubmenuArchives, "CmCurrentData", "Текущи данни"_cp);
  CmCurrentData->setCheckable(true);
  CmCurrentData->setChecked(true);
  menu->addSeparator();
  QAction* CmExit = item(menu, "CmExit", "Изход"_cp);
  CmExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  ChkShowDeleted = MakeControl<QCheckBox>(this, "ChkShowDeleted", " Покажи и напусналите"_cp);
  CBSortOrder = MakeControl<QComboBox>(this, "CBSortOrder");
  // The index of an item is itself used as the sort mode, so the order of these three must not
  // change.
  AddItem(CBSortOrder, "Номер"_cp, 0);
  AddItem(CBSortOrder, "Име"_cp, 1);
  AddItem(CBSortOrder, "ЕГН"_cp, 2);
  CBStaff = MakeControl<QComboBox>(this, "CBStaff");
  CBStaff->setMinimumWidth(260);
  LblName = MakeControl<QLabel>(this, "LblName");
  LblYear = MakeControl<QLabel>(this, "LblYear");
  LEdit = MakeControl<QLabel>(
      this, "LEdit", "Ръчен режим - данните за текущия месец не се попълват автоматично"_cp);
  LEdit->setStyleSheet("color: red");
  SBEdit = MakeControl<QPushButton>(this, "SBEdit", " Ръчен режим "_cp);
  SBAuto = MakeControl<QPushButton>(this, "SBAuto", " Автоматичен режим "_cp);
  BSave = MakeControl<QPushButton>(this, "BSave", "Запис"_cp);
  BCancel = MakeControl<QPushButton>(this, "BCancel", "Изход"_cp);
  StringGrid_ = MakeControl<StringGrid>(this, "StringGrid");

  auto* filters = new QHBoxLayout;
  filters->addWidget(CmbEmployer, 1);
  filters->addWidget(ChkShowDeleted);
  filters->addWidget(MakeControl<QLabel>(this, "LblSortOrder", "Подреждане по"_cp));
  filters->addWidget(CBSortOrder);
  filters->addWidget(CBStaff, 1);
  auto* names = new QHBoxLayout;
  names->addWidget(LblName, 1);
  names->addWidget(LblYear);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LEdit, 1);
  buttons->addWidget(SBEdit);
  buttons->addWidget(SBAuto);
  buttons->addWidget(BSave);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addLayout(filters);
  layout->addLayout(names);
  layout->addWidget(StringGrid_, 1);
  layout->addLayout(buttons);
  resize(900, 640);

  // 1. The grid: a fixed row of months and a fixed column of captions.
  StringGrid& grid = *StringGrid_;
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  grid.SetRowCount(kDeclarationGridRows + 1);
  // The grid asks this before it moves to a cell, which is where the right to edit that cell is
  // decided.
  grid.OnSelectCell = [this](int col, int row, bool& canSelect) {
    StringGridSelectCell(col, row, canSelect);
  };
  grid.OnDblClick = [this] { StringGridDblClick(); };
  grid.OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    StringGridDrawCell(col, row, rect, state);
  };
  grid.OnMouseWheelDown = [&grid](bool& handled) { GridWheelDown(grid, handled); };
  grid.OnMouseWheelUp = [&grid](bool& handled) { GridWheelUp(grid, handled); };
  LblYear->clear();
  // 2. The only carrier.
  ChooseOnlyCarrier();
  // 3. The archive years.
  for (int year = GetEngineYear() - 1; year >= 2001; --year) {
    // With an error code the check does not throw; a year whose file cannot be examined simply
    // gets no menu item.
    std::error_code error;
    if (!std::filesystem::exists(NapArchivePath(year), error)) continue;
    QAction* archive = SubmenuArchives->addAction(QString::number(year));
    archive->setObjectName(QString("CmArchive%1").arg(year));
    // The year kept here is what the archive commands compare when they set the ticks.
    archive->setData(year);
    archive->setCheckable(true);
    connect(archive, &QAction::triggered, this, [this, year] { CmReadFromArchivesClick(year); });
  }
  // 4. The employers, the sort order, the employee's employer.
  FillEmployerCombo(CmbEmployer, false);
  CmbEmployer->setCurrentIndex(CmbEmployer->count() > 0 ? 0 : -1);
  CBSortOrder->setCurrentIndex(kShownSortMode);
  const auto employer =
      std::uint32_t(TableGetFieldInt(kTableStaff, staffId_, kStaffFieldEmployer, 4));
  // An employer missing from the list leaves the first one selected.
  if (const int index = FindItemObject(CmbEmployer, employer); index >= 0)
    CmbEmployer->setCurrentIndex(index);
  // 5. The employees, the captions, the employee.
  FillStaffCombo(CBSortOrder->currentIndex(), CBStaff, SelectedEmployer(),
                 ChkShowDeleted->isChecked());
  if (const int index = FindItemObject(CBStaff, staffId_); index >= 0)
    CBStaff->setCurrentIndex(index);
  // The captions must be written before the employee is shown, because ShowEmployee learns each
  // column's month from its header.
  FillRowCaptions();
  UpdateMenus();
  ShowEmployee();

  // Connected only after the first filling. The activated signal comes from the user's choice
  // alone, so setting an index in code does not run these handlers.
  connect(CmbEmployer, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  connect(ChkShowDeleted, &QCheckBox::clicked, this, [this] { ChkShowDeletedClick(); });
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });
  connect(CBStaff, &QComboBox::activated, this, [this] { CBStaffChange(); });
  connect(SBEdit, &QPushButton::clicked, this, [this] { SBEditClick(); });
  connect(SBAuto, &QPushButton::clicked, this, [this] { SBAutoClick(); });
  connect(BSave, &QPushButton::clicked, this, [this] { BSaveClick(); });
  connect(BCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(CmPeriod, &QAction::triggered, this, [this] { CmPeriodClick(); });
  connect(CmFillMonth, &QAction::triggered, this, [this] { CmFillMonthClick(); });
  connect(CmFile, &QAction::triggered, this, [this] { CmFileClick(); });
  connect(CmCorrFile, &QAction::triggered, this, [this] { CmCorrFileClick(); });
  connect(CmPrint, &QAction::triggered, this, [this] { CmPrintClick(); });
  connect(CmCarrier, &QAction::triggered, this, [this] { CmCarrierClick(); });
  connect(CmCurrentData, &QAction::triggered, this, [this] { CmCurrentDataClick(); });
  connect(CmExit, &QAction::triggered, this, [this] { reject(); });
}

// Covers a form destroyed without being closed through done; after done the call has no effect.
TFNAPDocNo1::~TFNAPDocNo1() {
  FormClose();
}

void TFNAPDocNo1::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  FormShow();
}

void TFNAPDocNo1::done(int result) {
  FormClose();
  FormBase::done(result);
}

void TFNAPDocNo1::FormShow() {
  // ShowEmployee takes the employee from this box, so it is set first. An employee not in the list
  // is replaced by the one the box has selected.
  if (const int index = FindItemObject(CBStaff, staffId_); index >= 0)
    CBStaff->setCurrentIndex(index);
  ShowEmployee();
  StringGrid_->SetCol(1);
  StringGrid_->SetRow(1);
  SetEditing(1, 1);
  StringGrid_->setFocus();
}

// Runs from both done and the destructor, and closed_ lets only the first call act. Dropping the
// archive and its year returns the module to the live tables for the next opening.
void TFNAPDocNo1::FormClose() {
  if (closed_) return;
  closed_ = true;
  g_archive.reset();
  g_archiveYear = 0;
  // The sort mode its user chose is remembered; the one it showed at first
  // is no choice of his.
  const int mode = std::max(CBSortOrder->currentIndex(), 0);
  if (mode != kShownSortMode) CurrentSalariesConfig().payslipSortMode = std::uint16_t(mode);
}

// Gives 0 when nothing is selected, which FillStaffCombo takes as every employer.
std::uint32_t TFNAPDocNo1::SelectedEmployer() const {
  return CmbEmployer->currentIndex() >= 0 ? std::uint32_t(ComboSelectedObject(CmbEmployer)) : 0;
}

// Heads the columns with months from the newest back and sets their number from the month range.
// With March 2025 current and a range from November 2024, there are five month columns, from
// "03.2025" to "11.2024". The caption column makes the count start at 1.
void TFNAPDocNo1::FillRowCaptions() {
  StringGrid& grid = *StringGrid_;
  const NapMonthRange& range = GetNapMonthRange();
  // An archive begins at its December, live data at the engine's current month.
  int month = g_archive ? 12 : GetEngineMonth(), year = g_archive ? g_archiveYear : GetEngineYear();
  int columns = 1;
  for (int m = range.firstMonth, y = range.firstYear;
       CompareDates(1, m, y, 1, range.lastMonth, range.lastYear) <= 0; NextMonth(m, y))
    ++columns;
  // At least one month column stays beside the captions. If the range holds no month its header is
  // left empty, and ColumnMonth then passes it over.
  grid.SetColCount(std::max(columns, 2));
  grid.SetCell(0, 0, "");
  for (int col = 1; col < grid.ColCount(); ++col) {
    grid.SetCell(col, 0, columns > 1 ? StrPrintf("%02d.%d", month, year) : std::string());
    PrevMonth(month, year);
  }
  for (int row = 1; row <= kDeclarationGridRows; ++row)
    grid.SetCell(0, row, DeclarationRowCaption(row));
  AutoSizeGridColumns(grid);
}

// The header is the only record of which month a column shows: "03.2025" gives 3 from the first
// two characters and 2025 from the four after the dot. Callers skip a column when this returns
// false.
bool TFNAPDocNo1::ColumnMonth(int col, int& month, int& year) const {
  const std::string& header = StringGrid_->Cell(col, 0);
  month = year = 0;
  if (header.size() < 7) return false;
  month = int(ParseInt64(header.substr(0, 2)).value_or(0));
  year = int(ParseInt64(header.substr(3, 4)).value_or(0));
  return IsValidDate(1, month, year);
}

// Asks the files and not the grid, so it follows a mode that has just been stored. An archive has
// no current month and gives false.
bool TFNAPDocNo1::CurrentMonthManual() const {
  if (g_archive) return false;
  Declaration1Record record;
  GetDecl1Record(staffId_, GetEngineMonth(), GetEngineYear(), record);
  return (record.Flags() & Declaration1Record::kFlagEditedByHand) != 0;
}

// Fills the month columns for the selected employee and then takes what they show as the new
// starting point for finding changes. Edits not yet saved are therefore lost here.
void TFNAPDocNo1::ShowEmployee() {
  if (CBStaff->currentIndex() >= 0) staffId_ = std::uint32_t(ComboSelectedObject(CBStaff));
  LblName->setText(FromCp1251(FormatPersonName(1, staffId_, nullptr, 0)));
  StringGrid& grid = *StringGrid_;
  for (int col = 1; col < grid.ColCount(); ++col) {
    int month = 0, year = 0;
    if (!ColumnMonth(col, month, year)) continue;
    Declaration1Record record;
    GetDecl1Record(staffId_, month, year, record);
    ShowDeclarationColumn(grid, col, record, year);
  }
  RecordBuffer noi{};
  const bool noiRead = ReadNoiDataRecord(staffId_, noi);
  shownNoi_.Clear();
  // The whole record is kept with whether it was stored, since saving builds on this copy and not
  // on a new read.
  shownNoi_.Keep(staffId_, ShownRecord::Of(noi, noiRead));
  shownRecords_.Clear();
  shownCells_.Clear();
  // Runs after the cells are filled, because the texts are kept as the grid gives them back and
  // ColumnChanged compares with those.
  for (int col = 1; col < grid.ColCount(); ++col) {
    int month = 0, year = 0;
    if (!ColumnMonth(col, month, year)) continue;
    Declaration1Record record;
    GetDecl1Record(staffId_, month, year, record);
    KeepShownColumn(col, record);
  }
  // The manual and automatic modes concern the current month of the live data only.
  if (g_archive) {
    SBAuto->setEnabled(false);
    SBEdit->setEnabled(false);
    LEdit->hide();
  } else {
    const bool manual = CurrentMonthManual();
    // At most one of the two buttons is enabled, the one that leaves the present mode, and neither
    // when data cannot be written.
    SBAuto->setEnabled(manual && !DataNotWritable());
    SBEdit->setEnabled(!manual && !DataNotWritable());
    LEdit->setVisible(manual);
  }
  AutoSizeGridColumns(grid);
  grid.viewport()->update();
}

void TFNAPDocNo1::KeepShownColumn(int col, const Declaration1Record& record) {
  shownRecords_.Keep(col, record);
  for (int row = 1; row < StringGrid_->RowCount(); ++row)
    shownCells_.Keep({col, row}, StringGrid_->Cell(col, row));
}

// Compares texts and not values, so retyping the same amount in another form counts as a change.
bool TFNAPDocNo1::ColumnChanged(int col) const {
  for (int row = 1; row < StringGrid_->RowCount(); ++row)
    if (shownCells_.Changed({col, row}, StringGrid_->Cell(col, row))) return true;
  return false;
}

// Brings the kept copies in line after a flag alone was stored. Only the send mark's cell is
// refreshed among the kept texts, so other edits in the column still count as changed and wait for
// saving.
void TFNAPDocNo1::KeepStoredMonth(int col, int month, int year, const Declaration1Record& record) {
  if (!shownRecords_.Shows(col)) return;
  shownRecords_.Keep(col, record);
  shownCells_.Keep({col, kRowSendMark}, StringGrid_->Cell(col, kRowSendMark));
  RecordBuffer noi{};
  // The lookup is followed only after the copy succeeded, which shows that a record is kept for
  // this employee.
  const bool noiRead = shownNoi_.CopyRecord(staffId_, noi) && shownNoi_.Find(staffId_)->read;
  UpdateDeclarationMonth(month, year, record, noi);
  shownNoi_.Keep(staffId_, ShownRecord::Of(noi, noiRead));
}

void TFNAPDocNo1::RefillStaff() {
  FillStaffCombo(CBSortOrder->currentIndex(), CBStaff, SelectedEmployer(),
                 ChkShowDeleted->isChecked());
  ShowEmployee();
}

void TFNAPDocNo1::CBSortOrderChange() {
  RefillStaff();
}

void TFNAPDocNo1::CmbEmployerChange() {
  RefillStaff();
}

void TFNAPDocNo1::ChkShowDeletedClick() {
  RefillStaff();
}

void TFNAPDocNo1::CBStaffChange() {
  ShowEmployee();
}

// Decides whether the cell may be typed into. The send mark and the all-risks row are turned by a
// double click instead, and the current month, column 1 of the live data, opens only in manual
// mode.
void TFNAPDocNo1::SetEditing(int col, int row) {
  StringGrid& grid = *StringGrid_;
  bool editable = row != kRowSendMark && row != kRowAllRisks && col >= 1 && row >= 1;
  if (editable && !g_archive && col == 1) editable = CurrentMonthManual();
  grid.Editing = editable;
  // An editor left open on a cell that is now closed to typing would still take input.
  if (!editable && grid.EditorMode()) grid.HideEditor();
}

void TFNAPDocNo1::StringGridSelectCell(int col, int row, bool& canSelect) {
  canSelect = true;
  SetEditing(col, row);
}

void TFNAPDocNo1::StringGridDblClick() {
  StringGrid& grid = *StringGrid_;
  const int col = grid.Col(), row = grid.Row();
  if (col < 1 || row < 1) return;
  if (row == kRowAllRisks) {
    // The same limit as in SetEditing, which does not cover a double click.
    if (col == 1 && !g_archive && !CurrentMonthManual()) return;
    // Changes the cell only; it reaches the record when the user saves, unlike the send mark
    // below.
    grid.SetCell(col, row, EqualsIgnoringCase(grid.Cell(col, row), kYes) ? kDash : kYes);
  } else if (row == kRowSendMark) {
    int month = 0, year = 0;
    if (!ColumnMonth(col, month, year)) return;
    const bool on = !EqualsIgnoringCase(grid.Cell(col, row), kYes);
    if (on) {
      // One file holds a single year, so with 01.2025 marked a mark on 12.2024 is refused.
      // Removing a mark needs no such check.
      for (int other = 1; other < grid.ColCount(); ++other) {
        int m = 0, y = 0;
        // The order of the tests matters: ColumnMonth sets the year that is compared after it.
        if (other != col && EqualsIgnoringCase(grid.Cell(other, row), kYes) &&
            ColumnMonth(other, m, y) && y != year) {
          ShowOneYearPerFileError(this);
          return;
        }
      }
    }
    // The mark is stored at once: it is shown only once stored (a failed
    // write is told by its event), and not turned where nothing can be.
    if (DataNotWritable() || !SetDecl1SendMark(staffId_, month, year, on)) return;
    grid.SetCell(col, row, on ? kYes : kDash);
    // The kept copy gets the new flag as well, or a later save would start from the old one and
    // undo the mark.
    if (const Declaration1Record* record = shownRecords_.Find(col)) {
      Declaration1Record shown = *record;
      shown.SetFlags(std::uint8_t(on ? shown.Flags() | Declaration1Record::kFlagForSending
                                     : shown.Flags() & ~Declaration1Record::kFlagForSending));
      KeepStoredMonth(col, month, year, shown);
    }
  }
  grid.viewport()->update();
}

void TFNAPDocNo1::StringGridDrawCell(int col, int row, const QRect& rect, unsigned /*state*/) {
  StringGrid& grid = *StringGrid_;
  // The header row is left as the grid draws it.
  if (row == 0) return;
  GridCanvas& canvas = grid.Canvas();
  if (col == 0) {
    if (QPainter* painter = canvas.painter())
      painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    return;
  }
  // The mark colours its whole column and not just its own cell, which is why a double click
  // repaints the entire grid.
  const bool marked = EqualsIgnoringCase(grid.Cell(col, kRowSendMark), kYes);
  canvas.brushColor = marked ? grid.palette().toolTipBase().color() : QColor(Qt::white);
  canvas.fontColor = QColor(Qt::black);
  canvas.FillRect(rect);
  canvas.TextOut(rect.x() + 2, rect.y() + 2, grid.Cell(col, row));
}

// Switches the current month to manual mode by storing its record with the flag set. The record is
// fetched anew, so unsaved cells are not stored, and a failed write leaves the buttons and the
// notice as they were.
void TFNAPDocNo1::SBEditClick() {
  if (g_archive) return;
  Declaration1Record record;
  GetDecl1Record(staffId_, GetEngineMonth(), GetEngineYear(), record);
  record.SetFlags(record.Flags() | Declaration1Record::kFlagEditedByHand);
  if (!StoreDecl1Record(staffId_, GetEngineMonth(), GetEngineYear(), record)) return;
  KeepCurrentMonthMode(true);
  SBAuto->setEnabled(true);
  SBEdit->setEnabled(false);
  LEdit->show();
}

// The reverse of SBEditClick: it clears only the manual flag and leaves the other flags of the
// month alone.
void TFNAPDocNo1::SBAutoClick() {
  if (g_archive) return;
  Declaration1Record record;
  GetDecl1Record(staffId_, GetEngineMonth(), GetEngineYear(), record);
  record.SetFlags(std::uint8_t(record.Flags() & ~Declaration1Record::kFlagEditedByHand));
  if (!StoreDecl1Record(staffId_, GetEngineMonth(), GetEngineYear(), record)) return;
  KeepCurrentMonthMode(false);
  SBAuto->setEnabled(false);
  SBEdit->setEnabled(true);
  LEdit->hide();
}

// Puts the mode just stored into the kept copy of the current month, so that a later save does not
// bring the old mode back. The column is found by its header, and nothing happens if that month is
// not shown.
void TFNAPDocNo1::KeepCurrentMonthMode(bool manual) {
  const int month = GetEngineMonth(), year = GetEngineYear();
  for (int col = 1; col < StringGrid_->ColCount(); ++col) {
    int m = 0, y = 0;
    if (!ColumnMonth(col, m, y) || m != month || y != year) continue;
    const Declaration1Record* record = shownRecords_.Find(col);
    if (!record) return;
    Declaration1Record shown = *record;
    shown.SetFlags(std::uint8_t(manual ? shown.Flags() | Declaration1Record::kFlagEditedByHand
                                       : shown.Flags() & ~Declaration1Record::kFlagEditedByHand));
    KeepStoredMonth(col, month, year, shown);
    return;
  }
}

// Gathers the changed months into one record and writes it once at the end, so a refused cell or a
// clash of years leaves the files untouched.
void TFNAPDocNo1::BSaveClick() {
  StringGrid& grid = *StringGrid_;
  // The cells are read below, so an open editor is closed first.
  if (grid.EditorMode()) grid.HideEditor();
  RecordBuffer noi{};
  // Starts from the record as it was shown, not from a new read, so the base of the write is what
  // the user was looking at.
  const bool noiRead = shownNoi_.CopyRecord(staffId_, noi) && shownNoi_.Find(staffId_)->read;
  const RecordBuffer read = noi;
  std::vector<int> changedColumns;
  std::vector<Declaration1Record> changedRecords;
  // Zero until the first marked month. Unchanged months take part too, since their marks put them
  // in the same file: a stored mark in 2024 and a new one in 2025 are refused together.
  int markedYear = 0;
  for (int col = 1; col < grid.ColCount(); ++col) {
    int month = 0, year = 0;
    const Declaration1Record* shown = shownRecords_.Find(col);
    if (!shown || !ColumnMonth(col, month, year)) continue;
    // A month the user did not change stays as another program may have
    // stored it meanwhile.
    Declaration1Record record = *shown;
    const bool changed = ColumnChanged(col);
    if (changed && !ValidateDeclarationColumn(this, grid, record, col, year, month)) return;
    if (record.Flags() & Declaration1Record::kFlagForSending) {
      if (markedYear != 0 && markedYear != year) {
        ShowOneYearPerFileError(this);
        return;
      }
      markedYear = year;
    }
    if (!changed) continue;
    UpdateDeclarationMonth(month, year, record, noi);
    changedColumns.push_back(col);
    changedRecords.push_back(record);
  }
  if (changedColumns.empty()) return;
  // A failed write is told by its event or its message.
  if (!WriteNoiDataRecord(StoreBase(noiRead, read), noi)) return;
  // The written record becomes the base for the next save, and the saved columns no longer count
  // as changed.
  shownNoi_.Keep(staffId_, ShownRecord::Of(noi));
  for (std::size_t i = 0; i < changedColumns.size(); ++i)
    KeepShownColumn(changedColumns[i], changedRecords[i]);
}

// Rereads what the commands work on: the archive if one is loaded, and then the staff list. When
// it returns false, the list and the archive in use are still the earlier ones.
bool TFNAPDocNo1::TakeUpFiles() {
  // The open year's declarations are built from the payslips.
  if (!g_archive && !AwaitPayslips(this)) return false;
  if (g_archive) {
    // The yearly archive is read again: another copy may have changed it.
    const std::filesystem::path path = NapArchivePath(g_archiveYear);
    // Opened beside the one in use and swapped in only when it can be read.
    auto archive = std::make_unique<TableDataContainer>();
    std::error_code error;
    if (!std::filesystem::exists(path, error) || !archive->Open(path)) {
      ShowMessageLines(this, MB_ICONERROR, {},
                       std::filesystem::exists(path, error)
                           ? "Файлът не може да бъде прочетен:"_cp.view()
                           : "Файлът не е намерен:"_cp.view(),
                       PathToCp1251(path));
      return false;
    }
    g_archive = std::move(archive);
  }
  BuildScreenStaff();
  return true;
}

// After true the caller owns the month selection and must free it. After false there is nothing to
// free, as a selection made before the files failed is released here.
bool TFNAPDocNo1::SelectNapMonthsAndTakeUpFiles() {
  if (!SelectNapMonths(this)) return false;
  // The staff list and the archive as the files hold them once the months
  // are chosen (the picker's OK took the look).
  if (TakeUpFiles()) return true;
  FreeNapMonthSelection();
  return false;
}

// Marks the chosen months for sending and unmarks the others offered, for the whole staff list
// whatever the boxes on the screen filter.
void TFNAPDocNo1::CmPeriodClick() {
  if (!TakeUpFiles()) return;
  SetNapMonthRange(g_archiveYear);
  SetNapPickerMode(NapPickerMode::kPeriod);
  if (!SelectNapMonthsAndTakeUpFiles()) return;
  ShowWaitWindow(this);
  RecordBuffer noi{}, read{};
  for (const NapStaffEntry& entry : g_staff) {
    const bool wasRead = ReadNoiDataRecord(entry.staffId, noi);
    read = noi;
    for (const NapMonthItem& item : GetNapMonthSelection()) {
      Declaration1Record record;
      // A month not stored has no mark to clear, so it is skipped unless chosen. If chosen it
      // needs a record to carry the mark: the current month may be built, another one gets the
      // default record.
      if (!ReadDeclarationMonth(item.month, item.year, record, noi)) {
        if (!item.chosen) continue;
        if (!g_archive && IsCurrentMonth(item.month, item.year))
          GetOrBuildDeclarationRecord(entry.staffId, item.month, item.year, record);
        else
          DefaultDeclarationRecord(entry.staffId, record);
      }
      record.SetFlags(std::uint8_t(item.chosen
                                       ? record.Flags() | Declaration1Record::kFlagForSending
                                       : record.Flags() & ~Declaration1Record::kFlagForSending));
      UpdateDeclarationMonth(item.month, item.year, record, noi);
    }
    // The first failed write ends the run; the employees written before it keep their new marks.
    if (!WriteNoiDataRecord(StoreBase(wasRead, read), noi)) break;
  }
  FreeNapMonthSelection();
  CloseWaitWindow();
  ShowEmployee();
}

void TFNAPDocNo1::CmFillMonthClick() {
  if (!TakeUpFiles()) return;
  SetNapMonthRange(g_archiveYear);
  NapMonthRange range = GetNapMonthRange();
  // Only closed months are filled, so a range ending with the current March 2025 is cut to end
  // with February.
  if (IsCurrentMonth(range.lastMonth, range.lastYear)) {
    PrevMonth(range.lastMonth, range.lastYear);
    SetNapMonthRange(range);
  }
  SetNapPickerMode(NapPickerMode::kFill);
  if (!SelectNapMonthsAndTakeUpFiles()) return;
  ShowWaitWindow(this, std::nullopt, "Попълване на данни..."_cp);
  RecordBuffer noi{}, read{};
  for (const NapStaffEntry& entry : g_staff) {
    const bool wasRead = ReadNoiDataRecord(entry.staffId, noi);
    read = noi;
    for (const NapMonthItem& item : GetNapMonthSelection()) {
      if (!item.chosen) continue;
      // The month is built anew, and then what the user may have set by hand is taken over from
      // the stored record: the flags and the correction code in any case, the insured kind,
      // qualification group and activity code only when they are not empty. Other fields take the
      // built values.
      Declaration1Record built, stored;
      BuildDeclarationRecord(entry.staffId, item.month, item.year, built);
      if (ReadDeclarationMonth(item.month, item.year, stored, noi)) {
        built.SetFlags(stored.Flags());
        built.SetCorrectionCode(stored.CorrectionCode());
        for (std::size_t offset : {decl::kInsuredKind, decl::kQualificationGroup})
          if (stored.bytes[offset] != 0) built.bytes[offset] = stored.bytes[offset];
        // The code is text, so a zero first byte means it is empty; otherwise its five bytes are
        // copied together.
        if (stored.bytes[decl::kActivityCode] != 0)
          std::copy_n(&stored.bytes[decl::kActivityCode], 5, &built.bytes[decl::kActivityCode]);
      }
      UpdateDeclarationMonth(item.month, item.year, built, noi);
    }
    if (!WriteNoiDataRecord(StoreBase(wasRead, read), noi)) break;
  }
  FreeNapMonthSelection();
  CloseWaitWindow();
  ShowEmployee();
}

void TFNAPDocNo1::ExportFile(bool correctionsOnly) {
  // The archive and the list are read again for the file's name, and again
  // once it is chosen, for what the file holds.
  (void)ExportNapDeclarationFile(
      this,
      [this]() -> std::optional<NapFileInput> {
        if (!TakeUpFiles()) return std::nullopt;
        // The archive goes along as a bare pointer, which the next TakeUpFiles makes invalid by
        // replacing the container. An input must therefore not be used once this callback has run
        // again.
        return NapFileInput{
            g_staff,
            {g_archive.get(), g_archiveYear, SelectedEmployer(), ChkShowDeleted->isChecked()}};
      },
      correctionsOnly);
}

void TFNAPDocNo1::CmFileClick() {
  ExportFile(false);
}

void TFNAPDocNo1::CmCorrFileClick() {
  ExportFile(true);
}

void TFNAPDocNo1::CmPrintClick() {
  PrintNapCarrierLetter(this, staffId_);
}

void TFNAPDocNo1::CmCarrierClick() {
  TFSelectCarrier form(this);
  form.ShowModal();
}

// Sets the commands from the data source and from whether data can be written. The employee's own
// buttons are left to ShowEmployee, so callers run that as well.
void TFNAPDocNo1::UpdateMenus() {
  SBAuto->setVisible(!g_archive);
  SBEdit->setVisible(!g_archive);
  // Archives up to 2004 can be viewed, but the commands that mark, fill, export and print stay
  // disabled for them.
  const bool files = !g_archive || g_archiveYear > 2004;
  for (QAction* action : {CmPeriod, CmFillMonth, CmFile, CmCorrFile, CmPrint, CmCarrier})
    action->setEnabled(files);
  // Comes after the loop above, since it only takes away what that one may have enabled. Creating
  // a file and printing remain available.
  if (DataNotWritable())
    for (QAction* action : {CmPeriod, CmFillMonth}) action->setEnabled(false);
  BSave->setEnabled(!DataNotWritable());
}

// Both calls are needed: the first disables the menu commands and saving, the second the two mode
// buttons.
void TFNAPDocNo1::DisableDirectWrites() {
  UpdateMenus();
  ShowEmployee();
}

// Shows the screen anew after a change of data source. The staff list and the month range must
// already be those of the new source, and the captions come before the employee, who is shown by
// them.
void TFNAPDocNo1::RefreshSource() {
  UpdateMenus();
  FillRowCaptions();
  FillStaffCombo(CBSortOrder->currentIndex(), CBStaff, SelectedEmployer(),
                 ChkShowDeleted->isChecked());
  ShowEmployee();
  StringGrid_->SetCol(1);
  StringGrid_->SetRow(1);
  StringGrid_->SetTopRow(1);
  StringGrid_->SetLeftCol(1);
  SetEditing(1, 1);
}

void TFNAPDocNo1::CmReadFromArchivesClick(int year) {
  std::error_code error;
  // A click turns the tick of a checkable item before this runs, so the ticks are first put back
  // to the year in use. They are then right even if one of the early returns below is taken.
  for (QAction* action : SubmenuArchives->actions())
    if (action != CmCurrentData) action->setChecked(action->data().toInt() == g_archiveYear);
  if (year == 0 || year == g_archiveYear || !std::filesystem::exists(NapArchivePath(year), error))
    return;
  // Opened aside, so that a file that cannot be read leaves the present data on the screen.
  auto archive = std::make_unique<TableDataContainer>();
  if (!archive->Open(NapArchivePath(year))) return;
  g_archive = std::move(archive);
  g_archiveYear = year;
  BuildScreenStaff();
  LblYear->setText(QString::number(year));
  CmCurrentData->setChecked(false);
  for (QAction* action : SubmenuArchives->actions())
    if (action != CmCurrentData) action->setChecked(action->data().toInt() == year);
  RefreshSource();
}

void TFNAPDocNo1::CmCurrentDataClick() {
  if (!g_archive) {
    // The click has just removed the tick although the live data is still shown, so it is set
    // again.
    CmCurrentData->setChecked(true);
    return;
  }
  // The year and the container must both be cleared before BuildScreenStaff, which takes its range
  // from the one and its source from the other.
  g_archiveYear = 0;
  LblYear->clear();
  for (QAction* action : SubmenuArchives->actions()) action->setChecked(action == CmCurrentData);
  g_archive.reset();
  BuildScreenStaff();
  RefreshSource();
}

void ShowNapDeclaration1(QWidget* owner, std::uint32_t staffId) {
  // Built before the form, whose constructor already fills the employee box and the month captions
  // from the list and the range set here.
  BuildScreenStaff();
  {
    TFNAPDocNo1 form(owner, staffId);
    form.ShowModal();
  }
  // The inner block has destroyed the form by now, so nothing on the screen still needs the list.
  FreeNapStaffList();
}
