#include "payroll/main/print/payslip_pages.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <map>

#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/print/payslip_drawing.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "testsupport/pdf_words.h"
#include "testsupport/record_file_builder.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// The sample company of March 2025 with its payslips, two closed months
// archived, the staff order loaded; payslips in Arial, two blank lines
// between them.
class PayslipPagesTest : public ::testing::Test {
 protected:
  PayslipPagesTest() : image_(800, 1100, QImage::Format_RGB32) {
    saved_ = CurrentPayslipMetrics();
    sample.RecalcAll();
    LoadStaffIndex();
    SetPayslipMainFont(MakeLayoutFont("Arial", 9));
    SetPayslipNamesFont(MakeLayoutFont("Arial", 10, kStyleBold));
    SetPayslipFrameWidth(1);
    SetPayslipBlankLines(2);
    image_.fill(Qt::red);
    dc_.begin(&image_);
    SelectedGdiObject font;
    EXPECT_TRUE(SelectNewFont(dc_, font, "Arial", 9, 0));
    lh_ = LineHeight(dc_);
    RestoreFont(dc_, font);
  }
  ~PayslipPagesTest() override {
    dc_.end();
    SetStaffFilter({});
    FreeStaffIndex();
    CurrentPayslipMetrics() = saved_;
  }

  // The lines each employee's payslip takes on a page, in staff order.
  static std::vector<int> FitLines() {
    std::vector<int> lines;
    for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id)) {
      PrintedPayslip printed;
      if (!ReadPrintedPayslip(id, 3, 2025, false, printed)) continue;
      const bool other = TextToNumber(GetFieldText(printed.salData, FieldTag{10200})) >= 0.01;
      lines.push_back(PayslipLineCount(&printed.payslip, true) + (other ? 1 : 0));
    }
    return lines;
  }

  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
  PayslipMetrics saved_;
  QImage image_;
  QPainter dc_;
  int lh_ = 0;
};

TEST_F(PayslipPagesTest, PagesCountedForTheLinesOfAPage) {
  ASSERT_TRUE(sample.ok());
  const std::vector<int> lines = FitLines();
  ASSERT_EQ(lines.size(), 12u);
  int all = 0;
  for (int n : lines) all += n;
  all += 2 * int(lines.size() - 1);  // the blank lines between them
  const int longest = *std::max_element(lines.begin(), lines.end());

  struct Case {
    const char* name;
    int pageLines;
    int pages;
  };
  const Case cases[] = {
      {"all on one page with the signatures", all + 6, 1},
      {"the signatures on a page of their own", all + 5, 2},
      {"no line fits", 0, 0},
      // Each payslip on a page of its own (with its page number), and the
      // signatures after the last one when 6 lines are left.
      {"a payslip a page", longest + 2,
       int(lines.size()) + (lines.back() + 2 + 6 > longest + 2 ? 1 : 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountPayslipPages(dc_, c.pageLines * lh_ + lh_ - 1, 3, 2025, false, true), c.pages);
  }
}

TEST_F(PayslipPagesTest, NothingToCountWithoutPayslipsOrEmployees) {
  ASSERT_TRUE(sample.ok());
  EXPECT_EQ(CountPayslipPages(dc_, 1000, 12, 2024, false, true), 0) << "a month never archived";
  SetStaffFilter(StaffFilter{999, 0, 0, false});
  EXPECT_EQ(CountPayslipPages(dc_, 1000, 3, 2025, false, true), 0) << "nobody passes the filter";
}

TEST_F(PayslipPagesTest, WhatAPayslipAddsToThePage) {
  ASSERT_TRUE(sample.ok());
  const std::uint32_t first = FirstFilteredStaff();
  const auto usedOnFirst = [&](int pageIndex) {
    int used = 0;
    // Room for the first payslip only.
    FitPayslipsOnPage(first, 1, pageIndex, 3, 2025, false, true, used);
    return used;
  };
  const int plain = usedOnFirst(0);
  EXPECT_EQ(usedOnFirst(1), plain + 2) << "the page number and the line after it";

  struct Case {
    const char* otherEmployer;
    int extra;
  };
  for (const Case& c : {Case{"0.004", 0}, Case{"5.00", 1}, Case{"0.01", 1}}) {
    SCOPED_TRACE(c.otherEmployer);
    RecordBuffer salData{};
    ASSERT_TRUE(TableReadRecord(kTablePayrollData, first, salData));
    SetFieldText(salData, FieldTag{10200}, c.otherEmployer, 0);
    ASSERT_TRUE(TableStoreRecord(kTablePayrollData, salData, true));
    EXPECT_EQ(usedOnFirst(0), plain + c.extra);
  }
}

// On page 1 the second payslip starts its predecessor's height and the two
// blank lines below the first, and a dashed line lies in the blank lines.
TEST_F(PayslipPagesTest, TheSecondPayslipOfAPageAndTheCuttingLine) {
  ASSERT_TRUE(sample.ok());
  ASSERT_GE(CountPayslipPages(dc_, 1000, 3, 2025, false, true), 1);
  PrintPayslipPage(0, dc_, 20, 10, 3, 2025, 0, false, 1000, true, false);
  const PayslipMetrics& m = CurrentPayslipMetrics();
  PrintedPayslip firstSlip;
  ASSERT_TRUE(ReadPrintedPayslip(FirstFilteredStaff(), 3, 2025, false, firstSlip));
  const int afterFirst =
      10 + (PayslipLineCount(&firstSlip.payslip, true) - 1) * lh_ + m.namesLineHeight;
  const int dashes = afterFirst + (2 * lh_) / 2 - lh_ / 2;
  const int dash = 4;  // a millimetre at 96 dpi is less than the shortest dash
  for (int x = 0; x < 6 * dash; ++x)
    EXPECT_EQ(image_.pixel(x, dashes) == qRgb(0, 0, 0), (x / dash) % 2 == 0) << x;
  // The second payslip's top frame: its name, salary and (for employee 2)
  // position lines above it.
  const int second = afterFirst + 2 * lh_;
  const int topFrame = second + m.namesLineHeight + 2 * lh_ + lh_ / 2;
  EXPECT_EQ(image_.pixel(25, topFrame), qRgb(0, 0, 0));
  EXPECT_EQ(image_.pixel(25, topFrame - 1), qRgb(255, 255, 255));
}

TEST_F(PayslipPagesTest, PageNumbersAndTheSignatureLines) {
  ASSERT_TRUE(sample.ok());
  TempDir dir;
  const auto pdf = dir / "pages.pdf";
  int count = 0;
  {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(300);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    const int height = GetDeviceCaps(writer).vertRes - 50;
    count = CountPayslipPages(painter, height, 3, 2025, false, true);
    ASSERT_GE(count, 3);
    for (int index = 0; index < count; ++index) {
      if (index > 0) writer.newPage();
      PrintPayslipPage(index, painter, 40, 50, 3, 2025, 0, false, height, true, index + 1 == count);
    }
  }
  const auto pages = ReadPdfPages(pdf);
  ASSERT_EQ(int(pages.size()), count);
  for (int n = 0; n < count; ++n) {
    SCOPED_TRACE(n + 1);
    const PdfPage& page = pages[std::size_t(n)];
    if (page.words.empty()) continue;  // a page of signatures only has no number
    const PdfWord& top = *std::min_element(
        page.words.begin(), page.words.end(), [](const PdfWord& a, const PdfWord& b) {
          return a.yMin < b.yMin || (a.yMin == b.yMin && a.xMin > b.xMin);
        });
    if (n == 0) {
      EXPECT_NE(top.text, "1");
    } else if (top.text != Utf8("Главен"_cp)) {
      EXPECT_EQ(top.text, std::to_string(n + 1));
      EXPECT_GT(top.xMax, page.width - 10);
    }
  }
  int signatures = 0;
  for (std::size_t n = 0; n < pages.size(); ++n)
    for (const PdfWord& w : pages[n].words)
      if (w.text == Utf8("счетоводител:"_cp)) {
        ++signatures;
        EXPECT_EQ(n + 1, pages.size());
      }
  EXPECT_EQ(signatures, 1);
}

TEST_F(PayslipPagesTest, TheRecordsOfAPastMonth) {
  ASSERT_TRUE(sample.ok());
  // A corrected payslip of employee 2 for February.
  PayrollRecord corrected;
  ASSERT_TRUE(ReadArchivedPayroll(2, 2, 2025, corrected));
  corrected.accrualAmounts[0] += 100;
  corrected.totalAccruals += 100;
  PackedPayroll packed;
  PackPayrollItems(packed, corrected);
  ASSERT_TRUE(WriteCorrectedPayroll(2, 2, 2025, packed));
  PayrollRecord archived1, archived2, live1;
  ASSERT_TRUE(ReadArchivedPayroll(1, 2, 2025, archived1));
  ASSERT_TRUE(ReadArchivedPayroll(2, 2, 2025, archived2));
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, live1));

  struct Case {
    const char* name;
    std::uint32_t id;
    int month;
    bool corrected;
    bool found;
    double total;
  };
  const Case cases[] = {
      {"the current month from the live table", 1, 3, false, true, live1.totalAccruals},
      {"a closed month from its archive", 2, 2, false, true, archived2.totalAccruals},
      {"the corrected copy when asked", 2, 2, true, true, archived2.totalAccruals + 100},
      {"the archive when there is no copy", 1, 2, true, true, archived1.totalAccruals},
      {"a month never archived", 1, 12, false, false, 0},
      {"an employee who does not exist", 77, 3, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintedPayslip printed;
    const int year = c.month == 12 ? 2024 : 2025;
    ASSERT_EQ(ReadPrintedPayslip(c.id, c.month, year, c.corrected, printed), c.found);
    if (!c.found) continue;
    EXPECT_NEAR(printed.payslip.totalAccruals, c.total, 0.005);
    EXPECT_EQ(GetRecordId(printed.staff), c.id);
    EXPECT_EQ(GetRecordId(printed.salData), c.id);
  }

  // Printed with the corrected payslips, every payslip is marked, also
  // those that were never corrected.
  TempDir dir;
  const auto pdf = dir / "past.pdf";
  int payslips = 0;
  {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(300);
    // One long page.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 3000), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    const int height = GetDeviceCaps(writer).vertRes - 50;
    ASSERT_EQ(CountPayslipPages(painter, height, 2, 2025, true, true), 1);
    PrintPayslipPage(0, painter, 40, 50, 2, 2025, 0, true, height, true, true);
  }
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id)) {
    PrintedPayslip printed;
    payslips += ReadPrintedPayslip(id, 2, 2025, true, printed);
  }
  int marks = 0;
  for (const PdfPage& p : ReadPdfPages(pdf))
    for (const PdfWord& w : p.words) marks += w.text == Utf8("Коригиран"_cp);
  EXPECT_EQ(marks, payslips);
  EXPECT_GE(payslips, 10);
}

TEST_F(PayslipPagesTest, TheDirectorsCaption) {
  ASSERT_TRUE(sample.ok());
  struct Case {
    const char* name;
    std::vector<TestRecord> representatives;
    std::int32_t filterEmployer;
    std::string caption;
  };
  const Case cases[] = {
      {"nobody", {}, 0, "Директор:"_cp},
      {"the only one", {TestRecord(1).Text(20, "Управител"_cp).Int(40, 1)}, 0, "Управител:"_cp},
      {"two without a filter",
       {TestRecord(1).Text(20, "Управител"_cp).Int(40, 1),
        TestRecord(2).Text(20, "Прокурист"_cp).Int(40, 2)},
       0,
       "Директор:"_cp},
      {"the filter's employer",
       {TestRecord(1).Text(20, "Управител"_cp).Int(40, 2), TestRecord(2).Int(40, 1),
        TestRecord(3).Text(20, "Прокурист"_cp).Int(40, 1)},
       1,
       "Прокурист:"_cp},
      {"another employer's",
       {TestRecord(1).Text(20, "Управител"_cp).Int(40, 2)},
       1,
       "Директор:"_cp},
      {"a deleted one",
       {TestRecord(1).Text(20, "Управител"_cp).Int(40, 1).Deleted(),
        TestRecord(2).Text(20, "Прокурист"_cp).Int(40, 1)},
       0,
       "Прокурист:"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = TableRecordCount(kTableRepresentatives) - 1; n >= 0; --n) {
      RecordBuffer r{};
      ASSERT_TRUE(
          TableReadRecord(kTableRepresentatives, TableRecordIdAt(kTableRepresentatives, n), r));
      ASSERT_TRUE(TableRemoveRecord(kTableRepresentatives, r));
    }
    for (const TestRecord& record : c.representatives) {
      RecordBuffer r = record.Image();
      ASSERT_TRUE(TableStoreRecord(kTableRepresentatives, r, true));
      if (RecordHasFlag(r, kRecordDeleted)) {
        ASSERT_TRUE(TableMarkDeleted(kTableRepresentatives, r));
      }
    }
    SetStaffFilter(StaffFilter{c.filterEmployer, 0, 0, false});
    EXPECT_EQ(GetDirectorCaption(), c.caption);
  }
}

}  // namespace
