/*
 * Tests the printing of payslips from the menu command down to the words in the finished PDF. The
 * fixture writes a sample company, runs the main window on it and answers the dialogs through a
 * scripted presenter; its printer settings name a printer that does not exist, so the pages go
 * into a file. Expected places and amounts are computed here from the stored records and the font
 * measures, then compared with the words read back from the PDF. Answers must be queued before the
 * command is triggered, since the dialogs are shown while it runs. The last tests check the
 * currency, margin, page range and printer rules without a window.
 */
#include "payroll/main/print_payslips.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "payroll/engine/euro.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/print/payslip_drawing.h"
#include "payroll/main/print/payslip_pages.h"
#include "payroll/reports/select_month.h"
#include "payroll/sample/sample_company.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/settings/layout_bounds.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/pdf_words.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

// Words read from a PDF are UTF-8 while the program's texts and records are 1251, so one side is
// converted before the two are compared.
std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// A point is 1/72 inch: 600 pixels give 72 points, and a left margin of 236 pixels gives 28.32.
double PixelsToPoints(int pixels) {
  return pixels * 72.0 / kPayslipPrintDpi;
}

// The sample company's month with the main window running on it and every
// payslip calculated.
class PrintAllPayslipsTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Only the files are written here. Start is separate, so that a test can change the folder
  // before the window reads it.
  void SetUp() override {
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    ASSERT_TRUE(WriteSampleCompany(options));
  }
  // The main window on the folder, every payslip calculated.
  void Start() {
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    // Events are delivered both before and after the wait: the first turns let the window react to
    // its creation, the later ones bring it what the calculation changed.
    Pump();
    WaitRecalcIdle();
    Pump();
    // Forgets what was shown during the start, so that a test sees only the dialogs and messages
    // it causes itself.
    presenter.Clear();
    // The pages go into a file whatever printers the machine has.
    CurrentPrinterSettings().target = kPrintToOtherPrinter;
    // Both settings are needed: with another target the default printer would be taken, and only
    // an unknown name makes SetUpPayslipPrinter turn to PDF.
    CurrentPrinterSettings().printerName.assign("Няма такъв принтер"_cp);
  }
  void TearDown() override {
    // The window is missing when a test ended before Start created it.
    if (window_) window_->FormClose();
    window_.reset();
  }
  // The table events reach the window in turns of the event loop: runs it
  // until no delivery waits.
  void Pump() {
    // A handled event may post further ones, hence several fixed turns first; the loop after them
    // ends only when the window's sink has nothing waiting.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (window_ && !window_->EventSink().Idle())
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  // "Отпечатване на фишовете..." with the month picker confirmed and the
  // print dialog answered.
  void PrintFromMenu(std::optional<PrintDialogRequest> answer) {
    // Both answers are in place before the trigger, because the picker and the print dialog open
    // and close inside it. An empty answer stands for a cancelled print dialog.
    presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnOk"); });
    presenter.AnswerPrint(std::move(answer));
    window_->Action("NFormPrint")->trigger();
    Pump();
  }
  PrintDialogRequest ToFile(const std::filesystem::path& pdf) const {
    PrintDialogRequest answer;
    answer.outputFile = PathToCp1251(pdf);
    return answer;
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, and so destroyed before it.
  ScopedPresenter scoped{presenter};
  std::unique_ptr<TFMain> window_;
  TableRegistryScope tables_;
};

// What the test knows of one printed employee.
struct Expected {
  std::string number;              // Staff field 100 (UTF-8)
  std::vector<std::string> names;  // fields 110, 120, 130
  std::string net;                 // net pay, two decimals
  int lines = 0;                   // the lines of the payslip with the spare line
  int fitLines = 0;                // the lines it takes when the page is filled
  int page = 0;                    // where the layout puts it
  int top = 0;                     // in printer pixels
};

// The employees of the staff order with a payslip to print, in order.
std::vector<Expected> PrintedEmployees() {
  // Follows the staff order and the staff filter. An employee without a stored payslip, or whose
  // payslip has neither accruals nor deductions, is left out, as no payslip is printed for them.
  std::vector<Expected> out;
  for (std::uint32_t id : GetStaffOrder()) {
    if (!StaffMatchesCurrentFilter(id)) continue;
    RecordBuffer stored{}, staff{}, salData{};
    if (!TableReadRecord(kTablePayslips, id, stored)) continue;
    PayrollRecord payslip;
    UnpackPayroll(payslip, stored);
    if (payslip.accrualCount == 0 && payslip.deductionCount == 0) continue;
    EXPECT_TRUE(TableReadRecord(kTableStaff, id, staff));
    EXPECT_TRUE(TableReadRecord(kTablePayrollData, id, salData));
    Expected e;
    e.number = Utf8(GetFieldText(staff, FieldTag{100}));
    for (std::int16_t tag : {110, 120, 130})
      e.names.push_back(Utf8(GetFieldText(staff, FieldTag(tag))));
    e.net = FormatFixed(payslip.totalAccruals - payslip.totalDeductions, 2);
    // The payslip has one more line when field 200 is not zero or field 230 holds a text.
    const bool positionLine =
        GetFieldInt(staff, FieldTag{200}, 4) != 0 || !GetFieldText(staff, FieldTag{230}).empty();
    // Accruals and deductions stand side by side, so the longer list sets the height: 5 accruals,
    // 3 deductions and the position line give 2 + 12 + 5 + 1 + 1 = 21 lines.
    e.lines = 2 + 12 + std::max({int(payslip.accrualCount), int(payslip.deductionCount), 1}) +
              (positionLine ? 1 : 0) + 1;
    // An amount of at least 0.01 in field 10200 takes one more line when the page is filled,
    // though the next payslip is not moved down by it. Text that is no number counts as 0.
    e.fitLines =
        e.lines + (ParseDouble(GetFieldText(salData, FieldTag{10200})).value_or(0) >= 0.01 ? 1 : 0);
    out.push_back(e);
  }
  return out;
}

// The line height and the width of a blank of a layout font on the printed
// page, in printer pixels.
struct FontMeasures {
  int lineHeight = 0;
  int blank = 0;
};
// Measures on a PDF writer at the resolution of the printed pages, so the results can be added to
// printer pixels. The writer's page size plays no part, as only the font is measured.
FontMeasures MeasureFont(const LayoutFont& font) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(kPayslipPrintDpi);
  QPainter painter(&writer);
  SelectedGdiObject saved;
  EXPECT_TRUE(SelectNewFont(painter, saved, font.face.str(), font.size, font.style));
  const FontMeasures measures{LineHeight(painter), TextWidth(painter, " ")};
  // The font selected before is put back while the painter still lives.
  RestoreFont(painter, saved);
  return measures;
}

// Words of a page on the line of `at` (same top), left to right.
std::vector<const PdfWord*> LineOf(const PdfPage& page, const PdfWord& at) {
  std::vector<const PdfWord*> line;
  for (const PdfWord& w : page.words)
    if (std::fabs(w.yMin - at.yMin) < 0.5) line.push_back(&w);
  std::sort(line.begin(), line.end(),
            [](const PdfWord* a, const PdfWord* b) { return a->xMin < b->xMin; });
  return line;
}

TEST_F(PrintAllPayslipsTest, TheMonthPrintedToOnePdfSeveralToAPage) {
  Start();
  // Changed after Start, because the window takes its settings from the files when it is created.
  // At 600 dpi the margins come to 236 and 283 pixels.
  PayslipLayout& layout = CurrentSalariesConfig().payslipLayout;
  layout.leftMargin = 10;
  layout.topMargin = 12;
  layout.blankLines = 2;
  const auto pdf = dir / "payslips.pdf";

  PrintFromMenu(ToFile(pdf));

  // A failed job would have left a message, and its text is shown here as the reason.
  ASSERT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Print);
  ASSERT_NE(shown, nullptr);
  const PrintDialogRequest& request = shown->print;
  EXPECT_TRUE(request.pageRangeEnabled);
  EXPECT_EQ(request.minPage, 1);
  EXPECT_EQ(request.fromPage, 1);
  EXPECT_EQ(request.toPage, request.maxPage);
  const std::vector<PdfPage> pages = ReadPdfPages(pdf);
  // The dialog offered as many pages as the file really has, so the measuring painter broke the
  // pages where the printer did.
  ASSERT_EQ(int(pages.size()), request.maxPage);

  {
    const auto png = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" /
                     "payslips-sample-company-page1.png";
    std::filesystem::create_directories(png.parent_path());
    // An older picture is removed first, so that it cannot pass for the result of this run.
    std::filesystem::remove(png);
    EXPECT_TRUE(RenderPdfPage(pdf, 1, 100, png));
  }

  // Where the layout puts every payslip: each one below the one before with
  // the blank lines between them, the next page when it would not fit, and
  // two lines for the page number on every page after the first.
  std::vector<Expected> employees = PrintedEmployees();
  // Guards the loops below, which would prove nothing on an empty list.
  ASSERT_EQ(employees.size(), 12u);
  // Set up like the printer of the job, but only to read its measures; nothing is painted on it.
  QPrinter printer;
  SetUpPayslipPrinter(printer, CurrentPrinterSettings(), PathToCp1251(pdf));
  const DeviceCaps caps = GetDeviceCaps(printer);
  const int lh = MeasureFont(layout.mainFont).lineHeight;
  const int nlh = MeasureFont(layout.namesFont).lineHeight;
  const int left = MarginPixels(caps.logPixelsX, layout.leftMargin);
  const int top = MarginPixels(caps.logPixelsY, layout.topMargin);
  // Whole lines of the main font below the top margin; a remainder smaller than a line is dropped.
  const int pageLines = (caps.vertRes - top) / lh;
  int page = 0, used = 0, y = top;
  for (std::size_t k = 0; k < employees.size(); ++k) {
    Expected& e = employees[k];
    if (k == 0) {
      // The first payslip is placed without a check, at the top margin and with no lines kept for
      // a page number.
      used = e.fitLines;
    } else if (used + layout.blankLines + e.fitLines > pageLines) {
      ++page;
      // A new page starts with its two lines for the page number already used, and the payslip
      // stands that much lower.
      used = e.fitLines + 2;
      y = top + 2 * lh;
    } else {
      used += layout.blankLines + e.fitLines;
      // One line of each payslip, the name, has the height of the names font and the others that
      // of the main font. A payslip of 21 lines with 2 blank lines moves the next one down by 20 +
      // 2 main lines and one names line.
      y += (employees[k - 1].lines - 1) * lh + nlh + layout.blankLines * lh;
    }
    e.page = page;
    e.top = y;
  }
  // The signatures need 6 lines after the last payslip: with 50 of 55 lines used, 56 would not fit
  // and they get a page of their own.
  const int lastPage = used + 6 > pageLines ? page + 1 : page;
  ASSERT_EQ(int(pages.size()), lastPage + 1);
  EXPECT_GT(employees.size(), pages.size()) << "several payslips to a page";

  // Each name once, on its page, at its place; its net pay on its row,
  // right-aligned in the table like the currency of the deductions.
  std::vector<double> offsets;
  int netRows = 0;
  // This word stands in the net pay row of every payslip, so its count over all pages must equal
  // the number of employees.
  for (const PdfPage& p : pages)
    for (const PdfWord& w : p.words) netRows += w.text == Utf8("получаване"_cp);
  EXPECT_EQ(netRows, int(employees.size()));
  for (std::size_t k = 0; k < employees.size(); ++k) {
    const Expected& e = employees[k];
    SCOPED_TRACE(e.number);
    const PdfWord* name = nullptr;
    int found = 0, foundPage = -1;
    for (std::size_t n = 0; n < pages.size(); ++n)
      for (const PdfWord& w : pages[n].words)
        if (w.text == e.number) {
          ++found;
          name = &w;
          foundPage = int(n);
        }
    // Finding the number exactly once rules out both a payslip lost at a page break and one
    // printed on two pages.
    ASSERT_EQ(found, 1);
    ASSERT_EQ(foundPage, e.page);
    const PdfPage& onPage = pages[std::size_t(foundPage)];
    const auto nameLine = LineOf(onPage, *name);
    // The line holds four words: the staff number and the three names.
    ASSERT_EQ(nameLine.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(nameLine[i + 1]->text, e.names[i]);
    // The text is set in from the left margin by one blank of the main font.
    EXPECT_NEAR(name->xMin, PixelsToPoints(left + MeasureFont(layout.mainFont).blank), 1.0);
    // Only the distance is kept here. The loop at the end checks that it is the same for all
    // payslips, which shows that each stands where the layout puts it.
    offsets.push_back(name->yMin - PixelsToPoints(e.top));

    // The payslip's words: below its name, above the next name of the page.
    const double below = name->yMin;
    // The last payslip of a page reaches down to the bottom of the sheet, any other to the top of
    // the next one.
    double above = onPage.height;
    if (k + 1 < employees.size() && employees[k + 1].page == e.page)
      above = PixelsToPoints(employees[k + 1].top);
    const PdfWord* netLabel = nullptr;
    const PdfWord* currency = nullptr;
    for (const PdfWord& w : onPage.words) {
      if (w.yMin <= below || w.yMin >= above) continue;
      if (w.text == Utf8("получаване"_cp)) netLabel = &w;
      // The currency stands in more than one column; the rightmost one belongs to the deductions
      // and gives the edge the net pay must line up with.
      if (w.text == "BGN" && (!currency || w.xMax > currency->xMax)) currency = &w;
    }
    ASSERT_NE(netLabel, nullptr);
    ASSERT_NE(currency, nullptr);
    const PdfWord* net = LineOf(onPage, *netLabel).back();
    // A tiny negative difference is formatted as -0.00 and also counts as no net pay. The label is
    // then the last word on its line.
    if (e.net == "0.00" || e.net == "-0.00") {
      EXPECT_EQ(net, netLabel) << "no net pay is shown when there is none";
      continue;
    }
    EXPECT_EQ(net->text, e.net);
    EXPECT_NEAR(net->xMax, currency->xMax, 0.5);
  }
  // The same distance from each payslip's top to its name's box everywhere.
  for (double offset : offsets) {
    EXPECT_NEAR(offset, offsets.front(), 0.3);
    // Besides being equal, the distances must be small; otherwise all payslips could be shifted
    // alike without notice.
    EXPECT_LT(std::fabs(offset), 3.0);
  }

  // Page numbers at the top right of every page after the first, the
  // signature lines at the end of the last.
  for (std::size_t n = 1; n < pages.size(); ++n) {
    const PdfPage& p = pages[n];
    const auto number = std::find_if(p.words.begin(), p.words.end(), [&](const PdfWord& w) {
      // The search is limited to the first line below the top margin, so that an equal number
      // within a payslip is not taken for the page number.
      return w.text == std::to_string(n + 1) && w.yMin < PixelsToPoints(top + lh);
    });
    ASSERT_NE(number, p.words.end()) << "page " << n + 1;
    EXPECT_EQ(LineOf(p, *number).front()->text, Utf8("стр."_cp));
    EXPECT_GT(number->xMax, p.width - 12);
  }
  // The words are joined with single blanks, because the caption and the name are split into
  // several words in the PDF.
  const auto lastWords = [&] {
    std::string text;
    for (const PdfWord& w : pages.back().words) text += w.text + " ";
    return text;
  }();
  EXPECT_NE(lastWords.find(Utf8("Главен счетоводител: "_cp) + Utf8(GetDirectorCaption())),
            std::string::npos)
      << lastWords;
}

TEST_F(PrintAllPayslipsTest, NothingToPrintIsSaidAndNoDialogOpens) {
  Start();
  struct Case {
    const char* name;
    int month, year;
    StaffFilter filter;
  };
  const Case cases[] = {
      {"no employee passes the filter", 3, 2025, StaffFilter{999, 0, 0, false}},
      {"a month before the company's closed months", 2, 2024, StaffFilter{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    SetStaffFilter(c.filter);
    // Called directly, as the month before the closed ones is to be tried without the picker.
    // False comes from the first count, before any dialog.
    EXPECT_FALSE(PrintAllPayslips(window_.get(), c.month, c.year, false, 0));
    // The filter is shared by the whole program and is reset at once, so the next case starts
    // without it.
    SetStaffFilter({});
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{"Няма фишове за отпечатване."_cp});
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Print), nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(PathFromCp1251(ProposedPayslipsFile(3, 2025))));
}

TEST_F(PrintAllPayslipsTest, TheChosenPagesAndTheSignaturesOnTheLastPageOnly) {
  Start();
  CurrentSalariesConfig().payslipLayout.blankLines = 1;
  const auto pdf = dir / "all.pdf";
  // The print dialog cancelled: it told the number of pages.
  EXPECT_FALSE(PrintAllPayslips(window_.get(), 3, 2025, false, 0));
  const auto* first = presenter.Last(ScriptedPresenter::Kind::Print);
  ASSERT_NE(first, nullptr);
  const int count = first->print.maxPage;
  // With fewer than 4 pages the ranges below would run into each other, and 2-3 could include the
  // last page.
  ASSERT_GE(count, 4);

  struct Case {
    int from, to;
    int firstNumber;  // the page number printed on the first page, 0 for none
    int pages;
    bool signatures;
  };
  // The signatures are expected only where the range reaches the last page. With 4 pages, 3-9 is
  // held to 3-4 and gives count - 2 = 2 pages.
  const Case cases[] = {
      {2, 3, 2, 2, false},
      {count - 1, count, count - 1, 2, true},
      {1, 1, 0, 1, false},
      {3, count + 5, 3, count - 2, true},  // held within the pages there are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
    // Removed before each round, so that a print that wrote nothing cannot pass on the file of the
    // round before.
    std::filesystem::remove(pdf);
    PrintDialogRequest answer = ToFile(pdf);
    answer.pageRangeChosen = true;
    answer.fromPage = c.from;
    answer.toPage = c.to;
    presenter.AnswerPrint(answer);
    ASSERT_TRUE(PrintAllPayslips(window_.get(), 3, 2025, false, 0));
    const auto pages = ReadPdfPages(pdf);
    ASSERT_EQ(int(pages.size()), c.pages);
    const auto& words = pages.front().words;
    if (c.firstNumber > 0) {
      ASSERT_GE(words.size(), 2u);
      // The page number is expected as the first two words read from the page, ahead of any
      // payslip; page 1 has none.
      EXPECT_EQ(words[0].text, Utf8("стр."_cp));
      EXPECT_EQ(words[1].text, std::to_string(c.firstNumber));
    } else {
      EXPECT_NE(words[0].text, Utf8("стр."_cp));
    }
    // Counted over all pages of the file, so signatures on an inner page would be noticed as well.
    int signatures = 0;
    for (const PdfPage& p : pages)
      for (const PdfWord& w : p.words) signatures += w.text == Utf8("счетоводител:"_cp);
    EXPECT_EQ(signatures, c.signatures ? 1 : 0);
  }
}

TEST_F(PrintAllPayslipsTest, CancelledAtTheMonthOrAtThePrintDialogPrintsNothing) {
  Start();
  // The month picker cancelled: no print dialog.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnCancel"); });
  window_->Action("NFormPrint")->trigger();
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Print), nullptr);
  // The print dialog cancelled: no file.
  PrintFromMenu(std::nullopt);
  EXPECT_NE(presenter.Last(ScriptedPresenter::Kind::Print), nullptr);
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // The proposed file is where the pages would have gone, since the settings name no real printer.
  EXPECT_FALSE(std::filesystem::exists(PathFromCp1251(ProposedPayslipsFile(3, 2025))));
}

TEST_F(PrintAllPayslipsTest, WithoutAPrinterThePagesGoToTheProposedFile) {
  Start();
  // The dialog is confirmed without a file being chosen, so the printer keeps the output set up
  // before it opened.
  PrintFromMenu(PrintDialogRequest{});
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Print);
  ASSERT_NE(shown, nullptr);
  const std::string proposed = ProposedPayslipsFile(3, 2025);
  EXPECT_EQ(shown->print.outputFile, proposed);
  // The path is spelled out here, so that the name and folder are checked and not merely compared
  // with the function that builds them.
  EXPECT_EQ(PathFromCp1251(proposed), dir.path() / "Docs" / "Фишове 03.2025.pdf");
  const auto pages = ReadPdfPages(PathFromCp1251(proposed));
  EXPECT_EQ(int(pages.size()), shown->print.maxPage);
}

TEST_F(PrintAllPayslipsTest, AFailedJobIsReportedWithItsFile) {
  Start();
  // An ordinary file stands where the folder should be. Making the folder fails without a word,
  // then the painter cannot begin on the printer, and that is what gets reported.
  WriteFileText(dir / "plain-file", "x");
  const auto pdf = dir / "plain-file" / "payslips.pdf";  // a folder that cannot be
  PrintFromMenu(ToFile(pdf));
  // The message has two lines, the error and the file chosen in the dialog, both in 1251.
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Грешка при Отпечатване на документа !\r\n"_cp) +
                                     PathToCp1251(pdf)});
  const auto* message = presenter.Last(ScriptedPresenter::Kind::Message);
  EXPECT_EQ(message->message.type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(message->message.caption, ToCp1251(window_->windowTitle()));
}

// The personnel program changes an employee's last name while the print
// dialog is open: the pages printed carry the name as stored then.
TEST_F(PrintAllPayslipsTest, TheNameAnotherProgramStoredWhileThePrintDialogWasOpenIsPrinted) {
  Start();
  // Has the program look at its files for changes for the length of this test. The destructor
  // takes the look out again, even when an assertion ends the test early.
  struct ProgramLook {
    ProgramLook() { SetCommandLook(&SystemSettingsWatch::CheckFiles); }
    ~ProgramLook() { SetCommandLook(nullptr); }
  } look;
  const auto pdf = dir / "names.pdf";
  const std::string name = "Новаковска"_cp;
  // The name is stored between the first count and the second, so it can only be printed if the
  // records are read again after the dialog.
  presenter.WhilePrintShown([&] {
    EXPECT_TRUE(
        SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 1, kStaffFieldLastName.Number(), name));
  });
  PrintFromMenu(ToFile(pdf));
  // The function holds references to locals of this test, so it is taken out before they go.
  presenter.WhilePrintShown(nullptr);
  bool printed = false;
  for (const PdfPage& page : ReadPdfPages(pdf))
    for (const PdfWord& w : page.words) printed = printed || w.text == Utf8(name);
  EXPECT_TRUE(printed);
}

TEST_F(PrintAllPayslipsTest, AMonthOf2025PrintedInEuro) {
  Start();
  const auto pdf = dir / "euro.pdf";
  // The euro box is ticked before the picker is confirmed; for March 2025 this gives the
  // conversion to euro.
  presenter.AnswerForm([](QDialog& form) {
    ClickControl(&form, "ChkEuroCurrency");
    ClickControl(&form, "BtnOk");
  });
  presenter.AnswerPrint(ToFile(pdf));
  window_->Action("NFormPrint")->trigger();
  const auto pages = ReadPdfPages(pdf);
  ASSERT_FALSE(pages.empty());

  RecordBuffer stored{};
  ASSERT_TRUE(TableReadRecord(kTablePayslips, 1, stored));
  PayrollRecord payslip;
  UnpackPayroll(payslip, stored);
  // The stored payslip is converted first and the net pay formed from its converted totals, which
  // is the amount the page is to show.
  ConvertPayslipCurrency(payslip, true);
  const PdfPage& page = pages.front();
  for (const PdfWord& w : page.words) EXPECT_NE(w.text, "BGN");
  // The first payslip's net pay, on the first row that says it.
  const PdfWord* label = nullptr;
  // Several payslips share the page, so the topmost label is taken, that of the first payslip.
  for (const PdfWord& w : page.words)
    if (w.text == Utf8("получаване"_cp) && (!label || w.yMin < label->yMin)) label = &w;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(LineOf(page, *label).back()->text,
            FormatFixed(payslip.totalAccruals - payslip.totalDeductions, 2));
}

TEST_F(PrintAllPayslipsTest, AStoredLayoutIsHeldWithinItsRangesWhenPrintedAndOpensInItsDialog) {
  // The settings are written before Start, so that the window reads the values out of range from
  // the file as it would any others.
  SetDefaultSalariesConfig();
  SalariesConfig stored = CurrentSalariesConfig();
  stored.payslipLayout.frameWidth = 0;
  stored.payslipLayout.blankLines = -3;
  stored.payslipLayout.leftMargin = 4000;
  stored.recapLayout.topMargin = -1;
  ASSERT_TRUE(WriteFileAtomic(dir / "Salaries.cfg", EncodeSalariesConfig(stored)));
  Start();
  const PayslipLayout payslips =
      PrintedLayout(CurrentSalariesConfig().payslipLayout, CurrentPrinterSettings());
  EXPECT_EQ(payslips.frameWidth, 1);
  EXPECT_EQ(payslips.blankLines, 1);
  // The system printer's A4 sheet: half of it at most.
  EXPECT_EQ(payslips.pageWidth, 210);
  // Half the width of the sheet is the limit: 4000 becomes 210 / 2 = 105, while the negative top
  // margin of the other layout is raised to 0.
  EXPECT_EQ(payslips.leftMargin, 105);
  EXPECT_EQ(PrintedLayout(CurrentSalariesConfig().recapLayout, CurrentPrinterSettings()).topMargin,
            0);
  // The record stays as the file holds it: what is printed with is no
  // change of this copy's to store.
  EXPECT_EQ(CurrentSalariesConfig().payslipLayout, stored.payslipLayout);
  EXPECT_EQ(CurrentSalariesConfig().recapLayout, stored.recapLayout);

  std::string caption;
  presenter.AnswerForm([&](QDialog& form) {
    caption = ToCp1251(form.windowTitle());
    // The dialog opens with the held value, not the stored 4000, and its OK puts the new margin
    // into the settings.
    EXPECT_EQ(ControlTextOf(&form, "ELeft"), "105");
    FillControl(&form, "ELeft", "20");
    ClickControl(&form, "BtnOk");
  });
  window_->Action("NPrintCongForm")->trigger();
  EXPECT_EQ(caption, " Настройка на отпечатването на фишове (системен принтер)"_cp.view());
  EXPECT_EQ(CurrentSalariesConfig().payslipLayout.leftMargin, 20);
}

TEST(PrintPayslipsRules, CurrencyMarginsAndPages) {
  struct Currency {
    int month, year;
    bool euro;
    std::uint8_t kind;
  };
  // 1 converts to euro, 2 to leva and 0 leaves the amounts alone. December 2025 and January 2026
  // are the two sides of the change.
  for (const Currency& c :
       {Currency{3, 2025, true, 1}, Currency{3, 2025, false, 0}, Currency{1, 2026, false, 2},
        Currency{1, 2026, true, 0}, Currency{12, 2025, true, 1}})
    EXPECT_EQ(PayslipCurrencyKind(c.month, c.year, c.euro), c.kind) << c.month << "." << c.year;

  // 600 x 10 x 10 / 254 is 236.2 and 300 x 2 x 10 / 254 is 23.6; both are rounded down.
  EXPECT_EQ(MarginPixels(600, 10), 236);
  EXPECT_EQ(MarginPixels(300, 2), 23);
  EXPECT_EQ(MarginPixels(600, 0), 0);

  struct Pages {
    bool chosen;
    int from, to, count;
    int first, last;
  };
  // The cases cover an unused range, 0-9 held to 1-5, a reversed 4-2 that leaves page 4 alone, and
  // no pages at all, where last lies before first and a loop over the range does nothing.
  for (const Pages& p :
       {Pages{false, 0, 0, 5, 0, 4}, Pages{true, 2, 3, 5, 1, 2}, Pages{true, 4, 5, 5, 3, 4},
        Pages{true, 0, 9, 5, 0, 4}, Pages{true, 4, 2, 5, 3, 3}, Pages{false, 1, 1, 0, 0, -1}}) {
    PrintDialogRequest request;
    request.pageRangeChosen = p.chosen;
    request.fromPage = p.from;
    request.toPage = p.to;
    const PageIndexRange range = ChosenPages(request, p.count);
    EXPECT_EQ(range.first, p.first) << p.from << "-" << p.to;
    EXPECT_EQ(range.last, p.last) << p.from << "-" << p.to;
  }
}

TEST(PrintPayslipsRules, WithoutASystemPrinterThePrinterWritesAPdf) {
  // QPrinter needs a Qt application, which the fixture provides for the other tests.
  EnsureQtApplication();
  PrinterSettings settings;
  SetDefaultPrinterSettings(settings);
  settings.target = kPrintToOtherPrinter;
  settings.printerName.assign("Няма такъв принтер"_cp);
  settings.pageWidth = 14800;  // A5
  settings.pageHeight = 21000;
  QPrinter printer;
  SetUpPayslipPrinter(printer, settings, "/tmp/x.pdf");
  EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(printer.outputFileName(), "/tmp/x.pdf");
  EXPECT_EQ(printer.resolution(), kPayslipPrintDpi);
  EXPECT_EQ(printer.docName(), "Payroll");
  const QSizeF sheet = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
  EXPECT_NEAR(sheet.width(), 148, 0.5);
  EXPECT_NEAR(sheet.height(), 210, 0.5);
}

}  // namespace
