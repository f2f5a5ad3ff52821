#include "payroll/main/print/payslip_pages.h"

#include <QPainter>

#include <array>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/print/payslip_drawing.h"
#include "platform/codepage.h"
#include "platform/muldiv.h"
#include "platform/numtext.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

constexpr std::int32_t kTableRepresentatives = 1320;
constexpr std::int16_t kRepresentativePosition = 20;
constexpr std::int16_t kRepresentativeEmployer = 40;
constexpr std::int16_t kSalDataInsuredElsewhere = 10200;
// Free lines the signature lines need at the end of the last page.
constexpr int kSignatureLines = 6;

// The column widths of the printed pages: every page of a month has the
// same columns; a longer name runs into the next cell, whose fill covers it.
constexpr std::array<std::string_view, 6> kPageColumnSamples = {
    " Обезщетение по чл. 224 КТ "_cp,       " 99.9 ",  " 9999.99 ",
    " Корекция на вн. ФП върху обезщ. "_cp, " 99.99 ", " 9999.99 "};

// Selects the main font of the payslips for a scope and gives its line height.
class MainFontScope {
 public:
  explicit MainFontScope(QPainter& dc) : dc_(dc) {
    const LayoutFont& font = CurrentPayslipMetrics().mainFont;
    // The pages are drawn on an active painter: the font is always taken.
    (void)SelectNewFont(dc_, saved_, font.face.str(), font.size, font.style);
    lineHeight_ = LineHeight(dc_);
  }
  ~MainFontScope() { RestoreFont(dc_, saved_); }
  MainFontScope(const MainFontScope&) = delete;
  MainFontScope& operator=(const MainFontScope&) = delete;
  int lineHeight() const { return lineHeight_; }

 private:
  QPainter& dc_;
  SelectedGdiObject saved_;
  int lineHeight_ = 0;
};

void TextAt(QPainter& dc, int x, int y, std::string_view text) {
  dc.drawText(QPoint(x, y + dc.fontMetrics().ascent()), TextFromCp1251(text));
}

// The cutting line between two payslips: dashes of a millimetre across the
// page, as far apart as they are long.
void DrawCuttingLine(QPainter& dc, int y, int pageWidth) {
  const int dash = std::max(MulDiv(10, dc.device()->logicalDpiX(), 254), 4);
  for (int x = 0; x < pageWidth; x += 2 * dash) dc.fillRect(x, y, dash, 1, Qt::black);
}

}  // namespace

bool IsPastPrintMonth(int month, int year) {
  return IsValidDate(1, month, year) &&
         CompareDates(1, month, year, 1, GetEngineMonth(), GetEngineYear()) < 0;
}

bool ReadPrintedPayslip(std::uint32_t staffId, int month, int year, bool corrected,
                        PrintedPayslip& out) {
  out.payslip = PayrollRecord{};
  if (!IsPastPrintMonth(month, year)) {
    RecordBuffer stored{};
    if (!TableReadRecord(kTablePayslips, staffId, stored)) return false;
    UnpackPayroll(out.payslip, stored);
    out.staff.fill(0);
    if (!TableReadRecord(kTableStaff, staffId, out.staff))
      FreshRecord(kTableStaff, staffId, out.staff);
    out.salData.fill(0);
    if (!TableReadRecord(kTablePayrollData, staffId, out.salData))
      FreshRecord(kTablePayrollData, staffId, out.salData);
  } else {
    const bool found = (corrected && ReadCorrectedPayroll(staffId, month, year, out.payslip)) ||
                       ReadArchivedPayroll(staffId, month, year, out.payslip);
    if (!found) return false;
    out.staff.fill(0);
    if (!(corrected && ReadCorrectedStaff(staffId, month, year, out.staff)) &&
        !ReadArchivedRecord(kTableStaff, staffId, month, year, out.staff))
      FreshRecord(kTableStaff, staffId, out.staff);
    out.salData.fill(0);
    if (!(corrected && ReadCorrectedSalData(staffId, month, year, out.salData)) &&
        !ReadArchivedRecord(kTablePayrollData, staffId, month, year, out.salData))
      FreshRecord(kTablePayrollData, staffId, out.salData);
  }
  return out.payslip.accrualCount != 0 || out.payslip.deductionCount != 0;
}

std::uint32_t FitPayslipsOnPage(std::uint32_t first, int pageLines, int pageIndex, int month,
                                int year, bool corrected, bool spareLine, int& usedLines) {
  const int blankLines = CurrentPayslipMetrics().blankLines;
  int used = 0;
  PrintedPayslip printed;
  for (std::uint32_t id = first; id != 0; id = NextFilteredStaff(id)) {
    if (!ReadPrintedPayslip(id, month, year, corrected, printed)) continue;
    int lines = PayslipLineCount(&printed.payslip, spareLine);
    if (TextToNumber(GetFieldText(printed.salData, kSalDataInsuredElsewhere)) >= 0.01) ++lines;
    if (used == 0) {
      used = lines + (pageIndex != 0 ? 2 : 0);
    } else if (used + blankLines + lines > pageLines) {
      usedLines = used;
      return id;
    } else {
      used += blankLines + lines;
    }
  }
  usedLines = used;
  return 0;
}

int CountPayslipPages(QPainter& dc, int availableHeight, int month, int year, bool corrected,
                      bool spareLine) {
  if (!dc.isActive()) return 0;
  const EngineLock lock;
  int lineHeight = 0;
  {
    const MainFontScope font(dc);
    lineHeight = font.lineHeight();
    SetPayslipColumnWidths(dc, kPageColumnSamples);
  }
  const int pageLines = lineHeight > 0 ? availableHeight / lineHeight : 0;
  if (pageLines <= 0) return 0;
  std::uint32_t start = FirstFilteredStaff();
  if (start == 0) return 0;

  int pages = 1, used = 0;
  for (;;) {
    const std::uint32_t next =
        FitPayslipsOnPage(start, pageLines, pages - 1, month, year, corrected, spareLine, used);
    if (next == 0) break;
    ++pages;
    start = next;
  }
  // Not one payslip to print: nothing to count.
  if (pages == 1 && used == 0) return 0;
  if (used + kSignatureLines > pageLines) ++pages;
  return pages;
}

void PrintPayslipPage(int pageIndex, QPainter& dc, int x, int y, int month, int year,
                      std::uint8_t currencyKind, bool corrected, int availableHeight,
                      bool spareLine, bool lastPage) {
  if (!dc.isActive()) return;
  const EngineLock lock;
  const MainFontScope font(dc);
  PayslipMetrics& m = CurrentPayslipMetrics();
  SetPayslipColumnWidths(dc, kPageColumnSamples);
  const int lh = font.lineHeight();
  const int pageLines = lh > 0 ? availableHeight / lh : 0;
  if (pageLines <= 0) return;

  // The employees of the page: from `start` up to `end` (0: to the last).
  std::uint32_t start = FirstFilteredStaff(), end = 0;
  int used = 0;
  for (int index = 0; start != 0; ++index) {
    const std::uint32_t next =
        FitPayslipsOnPage(start, pageLines, index, month, year, corrected, spareLine, used);
    if (index == pageIndex) {
      end = next;
      break;
    }
    start = next;
  }

  const std::string_view mark =
      IsPastPrintMonth(month, year) && corrected ? std::string_view("Коригиран"_cp) : "";
  const int pageWidth = GetDeviceCaps(*dc.device()).horzRes;
  bool firstOnPage = true;
  PrintedPayslip printed;
  for (std::uint32_t id = start; id != 0 && id != end; id = NextFilteredStaff(id)) {
    if (!ReadPrintedPayslip(id, month, year, corrected, printed)) continue;
    ConvertPrintedRecords(currencyKind, printed.payslip, printed.staff, printed.salData);
    if (firstOnPage && pageIndex > 0) {
      const std::string number = StrPrintf("%s %d ", "стр."_cp.c_str(), pageIndex + 1);
      TextAt(dc, pageWidth - TextWidth(dc, number), y, number);
      dc.fillRect(x, y + lh, m.TableWidth(), lh, Qt::white);
      y += 2 * lh;
    } else if (!firstOnPage && m.blankLines > 0) {
      dc.fillRect(x, y, m.TableWidth(), m.blankLines * lh, Qt::white);
      DrawCuttingLine(dc, y + (m.blankLines * lh) / 2 - lh / 2, pageWidth);
      y += m.blankLines * lh;
    }
    firstOnPage = false;
    DrawPayslipBody(dc, x, y, month, year, printed.payslip, printed.staff, printed.salData,
                    currencyKind, mark);
    y += (PayslipLineCount(&printed.payslip, spareLine) - 1) * lh + m.namesLineHeight;
  }

  if (lastPage) {
    y += 2 * lh;
    TextAt(dc, x, y, "Главен счетоводител:"_cp);
    y += 2 * lh;
    TextAt(dc, x, y, GetDirectorCaption());
  }
}

std::string GetDirectorCaption() {
  const std::int32_t employer = GetStaffFilter().employer;
  const int count = TableRecordCount(kTableRepresentatives);
  std::array<char, 256> position{};
  const auto positionOf = [&](std::uint32_t id) {
    const std::size_t n =
        TableGetFieldString(kTableRepresentatives, id, kRepresentativePosition, position);
    return std::string(position.data(), n);
  };
  int live = 0;
  for (int n = 0; n < count; ++n)
    if (!TableIsDeletedAt(kTableRepresentatives, n)) ++live;
  if (employer != 0 || live == 1) {
    for (int n = 0; n < count; ++n) {
      if (TableIsDeletedAt(kTableRepresentatives, n)) continue;
      const std::uint32_t id = TableRecordIdAt(kTableRepresentatives, n);
      if (employer != 0 &&
          TableGetFieldInt(kTableRepresentatives, id, kRepresentativeEmployer, 4) != employer)
        continue;
      const std::string text = positionOf(id);
      if (!text.empty()) return text + ":";
    }
  }
  return std::string("Директор:"_cp);
}
