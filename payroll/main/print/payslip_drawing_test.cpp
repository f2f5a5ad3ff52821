#include "payroll/main/print/payslip_drawing.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "payroll/engine/contributions.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/month_archives.h"
#include "payroll/main/print/drawing.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/table_registry.h"
#include "testsupport/pdf_words.h"
#include "testsupport/record_file_builder.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// The lines of a printed page, top to bottom, each the words left to right
// joined by blanks.
std::vector<std::string> Lines(const PdfPage& page) {
  std::map<long, std::vector<const PdfWord*>> byTop;
  for (const PdfWord& w : page.words) {
    auto near = byTop.end();
    for (auto it = byTop.begin(); it != byTop.end(); ++it)
      if (std::fabs(it->first / 10.0 - w.yMin) < 1.0) near = it;
    if (near == byTop.end())
      near = byTop.emplace(std::lround(w.yMin * 10), std::vector<const PdfWord*>{}).first;
    near->second.push_back(&w);
  }
  std::vector<std::string> lines;
  for (auto& [top, words] : byTop) {
    std::sort(words.begin(), words.end(),
              [](const PdfWord* a, const PdfWord* b) { return a->xMin < b->xMin; });
    std::string line;
    for (const PdfWord* w : words) line += (line.empty() ? "" : " ") + w->text;
    lines.push_back(line);
  }
  return lines;
}

// Draws on an A4 page at 600 dpi, printable to its edges, and reads the
// page back.
template <class Draw>
PdfPage DrawToPdf(const std::filesystem::path& pdf, Draw draw) {
  {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(600);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    draw(painter);
  }
  const auto pages = ReadPdfPages(pdf);
  return pages.empty() ? PdfPage{} : pages.front();
}

std::string KindName(std::uint16_t code) {
  return Utf8(GetFieldText(
      [&] {
        RecordBuffer r{};
        EXPECT_TRUE(TableReadRecord(kTablePaymentKinds, code, r));
        return r;
      }(),
      FieldTag{7}));
}

class PayslipDrawingTest : public ::testing::Test {
 protected:
  PayslipDrawingTest() {
    saved_ = CurrentPayslipMetrics();
    SetPayslipMainFont(MakeLayoutFont("Arial", 9));
    SetPayslipNamesFont(MakeLayoutFont("Arial", 10, kStyleBold));
    SetPayslipFrameWidth(2);
  }
  ~PayslipDrawingTest() override { CurrentPayslipMetrics() = saved_; }

  static RecordBuffer Read(TableId table, std::uint32_t id) {
    RecordBuffer r{};
    EXPECT_TRUE(TableReadRecord(table, id, r));
    return r;
  }

  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
  PayslipMetrics saved_;
};

TEST_F(PayslipDrawingTest, TheItemsTheirQuantitiesAndTheTotals) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord p;
  p.employeeId = 1;
  EXPECT_TRUE(AddAccrualItem(10000, 21, 2000.00, p));
  EXPECT_TRUE(AddAccrualItem(10005, 7.2f, 144.00, p));    // seniority percent: one decimal
  EXPECT_TRUE(AddAccrualItem(10110, 1.5f, 30.25, p));     // overtime hours: two decimals
  EXPECT_TRUE(AddAccrualItem(10000, 2.5f, 0, p));         // no amount
  EXPECT_TRUE(AddDeductionItem(14100, 2.5f, 131.60, p));  // a percentage without trailing zeros
  EXPECT_TRUE(AddDeductionItem(14000, 0, 172.44, p));
  EXPECT_TRUE(AddDeductionItem(14105, 10, 20.00, p));
  EXPECT_TRUE(AddDeductionItem(9999, 5, 7.00, p));  // not in the catalogue: named by its code
  p.totalAccruals = 2174.25;
  p.totalDeductions = 331.04;
  p.insurableIncome = 2144.25;
  p.taxBase = 1724.40;
  RecordBuffer staff = Read(kTableStaff, 1), salData = Read(kTablePayrollData, 1);
  SetFieldText(salData, FieldTag{10200}, "150", 0);

  TempDir dir;
  const PdfPage page = DrawToPdf(dir / "payslip.pdf", [&](QPainter& dc) {
    DrawPayslip(dc, 200, 300, 4960, 7016, 3, 2025, &p, staff, salData, kCurrencyAsMonth,
                "Коригиран"_cp, true);
  });
  const std::vector<std::string> lines = Lines(page);
  ASSERT_EQ(lines.size(), 14u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], Utf8(FormatStaffNameLine(staff)) + Utf8("Коригиран"_cp));
  EXPECT_EQ(lines[1], Utf8(FormatSalaryLine(staff, 3, 2025, 0) + " Март 2025 г., 20 д"_cp.c_str()));
  EXPECT_EQ(lines[2], Utf8("Начисления BGN Удръжки BGN"_cp));
  EXPECT_EQ(lines[3], KindName(10000) + " 21 2000.00 " + KindName(14100) + " 2.5 131.60");
  EXPECT_EQ(lines[4], KindName(10005) + " 7.2 144.00 " + KindName(14000) + " 172.44");
  EXPECT_EQ(lines[5], KindName(10110) + " 1.50 30.25 " + KindName(14105) + " 10 20.00");
  // The rows add up to the totals: 131.60 + 172.44 + 20.00 + 7.00.
  EXPECT_EQ(lines[6], KindName(10000) + " 2.5 " + Utf8("9999 Неизвестно перо"_cp) + " 5 7.00");
  EXPECT_EQ(lines[7], Utf8("Общо начисления 2174.25 Общо удръжки 331.04"_cp));
  EXPECT_EQ(lines[8], Utf8("Осигурителна сума 2144.25 Сума за получаване 1843.21"_cp));
  EXPECT_EQ(lines[9], Utf8("Осиг. сума при друг р-л 150.00"_cp));
  // The figures of the month's contribution computation of the payslip.
  ContributionCalc calc;
  InitContributionCalc(calc, 1, 3, 2025);
  SumContributionBases(calc, p);
  const auto figure = [](std::string_view label, double value) {
    return Utf8(label) + (value >= 0.01 ? " " + FormatFixed(value, 2) : "");
  };
  EXPECT_EQ(lines[10], figure("Данъчна основа"_cp, calc.taxableIncome));
  EXPECT_EQ(lines[11], figure("Осигурителни вноски"_cp, calc.contributions));
  EXPECT_EQ(lines[12], figure("Данъчни облекчения"_cp, calc.reliefShown));
  EXPECT_GE(calc.contributions, 0.01);
  EXPECT_EQ(lines[13], Utf8("Облагаема сума с ДДФЛ 1724.40 Подпис"_cp));
}

TEST_F(PayslipDrawingTest, TheTotalsRowsByYearAndOtherEmployer) {
  struct Case {
    int year;
    const char* otherEmployer;
    int totalsRows;
    bool taxFigures;  // the three figures of the contribution computation
  };
  const Case cases[] = {
      {2025, nullptr, 6, true},
      {2025, "0.004", 6, true},  // below a stotinka: none
      {2025, "99.50", 7, true},
      {2022, nullptr, 6, false},
  };
  PayrollRecord p;
  p.employeeId = 1;
  EXPECT_TRUE(AddAccrualItem(10000, 21, 1000.00, p));
  EXPECT_TRUE(AddDeductionItem(14100, 6.58f, 65.80, p));
  p.totalAccruals = 1000;
  p.totalDeductions = 65.80;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + (c.otherEmployer ? c.otherEmployer : ""));
    RecordBuffer staff = Read(kTableStaff, 1), salData = Read(kTablePayrollData, 1);
    if (c.otherEmployer) SetFieldText(salData, FieldTag{10200}, c.otherEmployer, 0);
    TempDir dir;
    const auto lines = Lines(DrawToPdf(dir / "p.pdf", [&](QPainter& dc) {
      DrawPayslip(dc, 100, 100, 4960, 7016, 3, c.year, &p, staff, salData, 0, "", false);
    }));
    const auto first = std::find(lines.begin(), lines.end(),
                                 Utf8("Общо начисления 1000.00 Общо удръжки 65.80"_cp));
    ASSERT_NE(first, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.end() - first, c.totalsRows);
    const std::string base = *(lines.end() - 4);
    EXPECT_EQ(base.rfind(Utf8("Данъчна основа"_cp), 0), 0u);
    EXPECT_EQ(base == Utf8("Данъчна основа"_cp), !c.taxFigures) << base;
  }
}

TEST_F(PayslipDrawingTest, ThePrintedCurrency) {
  struct Case {
    int month, year;
    std::uint8_t kind;
    const char* tag;
  };
  for (const Case& c : {Case{3, 2025, 0, "BGN"}, Case{3, 2025, 1, "EUR"}, Case{12, 2025, 2, "BGN"},
                        Case{1, 2026, 0, "EUR"}, Case{1, 2026, 2, "BGN"}, Case{1, 2026, 1, "EUR"}})
    EXPECT_EQ(CurrencyTag(c.month, c.year, c.kind), c.tag)
        << c.month << "." << c.year << " " << int(c.kind);
}

TEST_F(PayslipDrawingTest, TheHeadingTexts) {
  ASSERT_TRUE(sample.ok());
  RecordBuffer position = TestRecord(7).Text(2, "Счетоводител"_cp).Image();
  ASSERT_TRUE(TableStoreRecord(kTablePositions, position, true));
  struct Case {
    const char* name;
    TestRecord staff;
    std::string salary, position;
  };
  const Case cases[] = {
      {"salary and hours", TestRecord(50).Text(350, "1200").Text(290, "8"), "ОТВ 1200 (8 ч.)"_cp,
       ""},
      {"hours as text", TestRecord(50).Text(350, "1200").Text(290, "6 часа"_cp),
       "ОТВ 1200 (6 ч.)"_cp, ""},
      {"no hours", TestRecord(50).Text(350, "1200"), "ОТВ 1200"_cp, ""},
      {"zero hours", TestRecord(50).Text(350, "1200").Text(290, "0"), "ОТВ 1200"_cp, ""},
      {"hours without a salary", TestRecord(50).Text(290, "8"), "", ""},
      {"position and service", TestRecord(50).Int(200, 7).Text(230, "3 г"_cp), "",
       "Счетоводител, тр. стаж 3 г"_cp},
      {"service only", TestRecord(50).Text(230, "3 г"_cp), "", "тр. стаж 3 г"_cp},
      {"an unknown position", TestRecord(50).Int(200, 99), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatSalaryLine(c.staff.Image(), 3, 2025, 0), c.salary);
    EXPECT_EQ(FormatPositionLine(c.staff.Image()), c.position);
  }
  EXPECT_EQ(FormatStaffNameLine(TestRecord(5).Text(100, "00005").Text(130, "Петров"_cp).Image()),
            "00005 Петров "_cp.view());

  // The minimum insurable income, in the currency printed.
  const RecordBuffer staff = Read(kTableStaff, 1);
  const double minimum = GetMinInsurableIncome(staff, 3, 2025);
  ASSERT_GE(minimum, 0.01);
  const std::string salary =
      std::string("ОТВ "_cp) + GetFieldText(staff, FieldTag{350}) + std::string(" (8 ч.), МОД "_cp);
  EXPECT_EQ(FormatSalaryLine(staff, 3, 2025, 0), salary + FormatFixed(minimum, 2));
  EXPECT_EQ(FormatSalaryLine(staff, 3, 2025, 1), salary + FormatFixed(LevToEuro(minimum), 2));
}

TEST_F(PayslipDrawingTest, LinesOfAPayslip) {
  ASSERT_TRUE(sample.ok());
  const auto payslip = [](std::uint32_t employee, int accruals, int deductions) {
    PayrollRecord p;
    p.employeeId = employee;
    for (int i = 0; i < accruals; ++i) EXPECT_TRUE(AddAccrualItem(10000, 0, 1, p));
    for (int i = 0; i < deductions; ++i) EXPECT_TRUE(AddDeductionItem(14000, 0, 1, p));
    return p;
  };
  struct Case {
    PayrollRecord p;
    bool spare;
    int lines;
  };
  const Case cases[] = {
      {payslip(1, 0, 0), false, 15},  // one empty item row
      {payslip(1, 3, 5), false, 19},
      {payslip(1, 3, 5), true, 20},
      {payslip(2, 1, 1), false, 16},  // employee 2 has a position line
  };
  for (const Case& c : cases) EXPECT_EQ(PayslipLineCount(&c.p, c.spare), c.lines);
  EXPECT_EQ(PayslipLineCount(nullptr, true), 0);
}

// The vertical frame lines of an empty item row on a 96-dpi image: each F
// pixels thick, the column borders where the widths and frames add up to.
TEST_F(PayslipDrawingTest, FrameWidthThickensEveryBorderAndMovesTheColumns) {
  PayrollRecord empty;
  empty.employeeId = 1;
  for (int frame : {1, 3}) {
    SCOPED_TRACE(frame);
    QImage image(900, 700, QImage::Format_RGB32);
    image.fill(Qt::red);
    SetPayslipFrameWidth(frame);
    PayslipMetrics& m = CurrentPayslipMetrics();
    {
      QPainter dc(&image);
      m.widths = {100, 30, 60, 110, 40, 60};
      DrawPayslipBody(dc, 10, 10, 3, 2025, empty, {}, {}, 0, "");
    }
    // Without a heading: top frame, header, separator, then the item row.
    const int row = 10 + 3 * m.lineHeight + m.lineHeight / 2;
    std::vector<std::pair<int, int>> runs;  // black runs: start, length
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, row) != qRgb(0, 0, 0)) continue;
      if (!runs.empty() && runs.back().first + runs.back().second == x)
        ++runs.back().second;
      else
        runs.push_back({x, 1});
    }
    std::vector<std::pair<int, int>> expected = {{10, frame}};
    int end = 0;
    for (int w : m.widths) {
      end += w + frame;
      expected.push_back({10 + end, frame});
    }
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(image.pixel(10 + m.TableWidth(), row), qRgb(255, 0, 0));
  }
}

TEST_F(PayslipDrawingTest, TheFillPaintsThePageRoundThePayslipWhite) {
  PayrollRecord p;
  p.employeeId = 1;
  EXPECT_TRUE(AddAccrualItem(10000, 21, 1000.00, p));
  const RecordBuffer staff = Read(kTableStaff, 1), salData = Read(kTablePayrollData, 1);
  for (bool fill : {false, true}) {
    QImage image(900, 700, QImage::Format_RGB32);
    image.fill(Qt::red);
    int width = 0, height = 0;
    {
      QPainter dc(&image);
      DrawPayslip(dc, 40, 30, 900, 700, 3, 2025, &p, staff, salData, 0, "", fill);
      MeasurePayslip(dc, p, width, height);
    }
    const QRgb outside = fill ? qRgb(255, 255, 255) : qRgb(255, 0, 0);
    EXPECT_EQ(image.pixel(5, 5), outside);
    EXPECT_EQ(image.pixel(40 + width + 5, 100), outside);
    EXPECT_EQ(image.pixel(100, 30 + height + 2), outside);
    const PayslipMetrics& m = CurrentPayslipMetrics();
    EXPECT_EQ(height, (PayslipLineCount(&p, false) - 1) * m.lineHeight + m.namesLineHeight);
    EXPECT_EQ(width, m.TableWidth());
  }
}

TEST_F(PayslipDrawingTest, WithoutACorrectedCopyThePairShowsTheArchivedFiguresTwice) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord archived;
  ASSERT_TRUE(ReadArchivedPayroll(1, 2, 2025, archived));
  const std::string net = FormatFixed(archived.totalAccruals - archived.totalDeductions, 2);
  TempDir dir;
  const PdfPage page = DrawToPdf(dir / "pair.pdf", [&](QPainter& dc) {
    DrawCorrectedPayslipPair(dc, 100, 100, 4960, 7016, 1, 2, 2025, 0);
  });
  std::map<std::string, int> seen;
  for (const PdfWord& w : page.words) ++seen[w.text];
  EXPECT_EQ(seen[Utf8("Коригиран"_cp)], 1);
  EXPECT_EQ(seen[Utf8("Оригинален"_cp)], 1);
  EXPECT_EQ(seen[net], 2);
  const auto lines = Lines(page);
  EXPECT_LT(
      std::find_if(lines.begin(), lines.end(),
                   [&](const std::string& l) { return l.find(Utf8("Коригиран"_cp)) != l.npos; }),
      std::find_if(lines.begin(), lines.end(),
                   [&](const std::string& l) { return l.find(Utf8("Оригинален"_cp)) != l.npos; }));
}

}  // namespace
