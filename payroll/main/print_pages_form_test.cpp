/*
 * Prints through the page range dialog into a file in a temporary directory and compares the bytes
 * that arrive there. The report used has numbered lines, so PageText can work out separately what
 * each page must leave. The questions before the pages are answered from a queue that is filled
 * before "Печат" is pressed, one answer for each page asked about. The printer settings and the
 * device path belong to the whole program, so the fixture saves them and puts them back.
 */
#include "payroll/main/print_pages_form.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/page_confirm.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

// A report of numbered lines "Ред N", as many to a page as fit between the
// top and the bottom margin.
class LinesReport : public TextReport {
 public:
  explicit LinesReport(int lines) : lines_(lines) {}
  static int PerPage(const TextPage& page) { return page.height - page.top - page.bottom; }
  // Rounds up, so a last page that is not full still counts: 10 lines at 4 to a page give (10 + 3)
  // / 4 = 3. Margins that leave no room give 0 pages and avoid the division by zero.
  int PageCount(const TextPage& page) const override {
    const int per = PerPage(page);
    return per <= 0 ? 0 : (lines_ + per - 1) / per;
  }
  bool WritePage(int index, MatrixPrinter& printer, const TextPage& page,
                 bool convert) const override {
    // The top margin is written as empty lines. Nothing is written for the bottom one, which only
    // lowers the number of lines to a page.
    for (int i = 0; i < page.top; ++i)
      if (!WritePrinterLine(printer, 0, {}, false)) return false;
    // The end is cut to the lines there are: at 4 to a page, index 2 of 10 lines writes 9 and 10
    // and stops.
    for (int n = index * PerPage(page); n < std::min(lines_, (index + 1) * PerPage(page)); ++n)
      if (!WritePrinterLine(printer, page.left, StrPrintf("%s %d", "Ред"_cp.c_str(), n + 1),
                            convert))
        return false;
    return true;
  }

 private:
  int lines_;
};

// A builder of a copy of the report, as a command builds its report.
std::function<std::unique_ptr<TextReport>()> Building(const LinesReport& report) {
  // The report is held by reference and copied at each call, so it must outlive the returned
  // function and the form that keeps it.
  return [&report] { return std::make_unique<LinesReport>(report); };
}

// The text a page of the report leaves on the device: converted, without
// margins.
std::string PageText(int index, int perPage, int lines) {
  std::string text;
  std::string word = "Ред"_cp;
  // The printer's code page has these Cyrillic letters 64 places below code page 1251: "Р" goes
  // from 0xD0 to 0x90. The digits and the space are added afterwards, as the conversion leaves
  // them alone.
  for (char& c : word) c = char(static_cast<unsigned char>(c) - 64);
  for (int n = index * perPage; n < std::min(lines, (index + 1) * perPage); ++n)
    text += word + StrPrintf(" %d\r\n", n + 1);
  return text;
}

class PrintPagesTest : public ::testing::Test, WithQtApplication {
 protected:
  // The old settings and path are copied before the body runs, and the body then changes the
  // program's own settings through the reference.
  PrintPagesTest() : saved_(CurrentPrinterSettings()), savedDevice_(MatrixPrinterDevice()) {
    PrinterSettings& s = CurrentPrinterSettings();
    s.target = kPrintToMatrixPrinter;
    s.pageWidth = 40;
    s.pageHeight = 6;  // four lines a page
    s.topMargin = 0;
    s.bottomMargin = 2;
    s.leftMargin = 0;
    // The file must exist beforehand, because opening the printer does not create it.
    WriteFileText(device_, "");
    SetMatrixPrinterDevice(device_);
  }
  ~PrintPagesTest() override {
    CurrentPrinterSettings() = saved_;
    SetMatrixPrinterDevice(savedDevice_);
  }
  static std::function<void(QDialog&)> Press(const char* button) {
    return [button](QDialog& form) { ClickControl(&form, button); };
  }

  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  // Declared before device_, whose path is made from it.
  TempDir dir;
  std::filesystem::path device_ = dir / "lpt";
  PrinterSettings saved_;
  std::filesystem::path savedDevice_;
  LinesReport report{10};  // three pages: 4 + 4 + 2 lines
};

TEST_F(PrintPagesTest, TheAnswerForEachPage) {
  struct Case {
    const char* page2;
    std::vector<int> printed;
    bool accepted;
  };
  // The middle answer varies and the other two are "BOk". A skipped page does not prevent
  // acceptance, while a stop does, although page 1 is already on the device.
  const Case cases[] = {
      {"BOk", {0, 1, 2}, true},
      {"BCancel", {0, 2}, true},  // "Отказ" skips page 2
      {"BAbort", {0}, false},     // "Изход" stops after page 1
  };
  for (const Case& c : cases) {
    // Emptied for each row, so that the file holds the output of this row alone.
    WriteFileText(device_, "");
    presenter.Clear();
    TFPrintPages form(nullptr, Building(report), MatrixTextPage(CurrentPrinterSettings()));
    ASSERT_TRUE(form.ShowPageCount());
    EXPECT_EQ(ControlTextOf(&form, "EditTo"), "3");
    form.show();
    presenter.AnswerForm(Press("BOk"));
    presenter.AnswerForm(Press(c.page2));
    presenter.AnswerForm(Press("BOk"));
    ClickControl(&form, "BPrint");
    std::string expected;
    for (int page : c.printed) expected += PageText(page, 4, 10);
    EXPECT_EQ(ReadFileText(device_), expected) << c.page2;
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.page2;
    EXPECT_TRUE(presenter.MessageTexts().empty());
    // A skipped page has been asked about too, so there are three questions; after the stop at
    // page 2 there is no third.
    const std::size_t asked = c.accepted ? 3 : 2;
    ASSERT_EQ(presenter.shown().size(), asked);
    for (std::size_t i = 0; i < asked; ++i) EXPECT_EQ(presenter.shown()[i].form, "FPageConfirm");
  }
}

// What is printed is built again when "Печат" is pressed: the lines the
// report has then (another program's store while the dialog was up), not
// those it had when the dialog opened.
TEST_F(PrintPagesTest, TheReportIsBuiltAgainWhenPrintIsPressed) {
  int lines = 3;
  int built = 0;
  // The builder reads `lines` by reference at each call, so the change made below reaches the
  // second build but not the first.
  TFPrintPages form(
      nullptr,
      [&] {
        ++built;
        return std::make_unique<LinesReport>(lines);
      },
      MatrixTextPage(CurrentPrinterSettings()));
  ASSERT_TRUE(form.ShowPageCount());
  EXPECT_EQ(ControlTextOf(&form, "EditTo"), "1");
  form.show();
  // Three lines fill one page and six need two, so two answers are queued although "До" still
  // shows 1.
  lines = 6;  // two pages now
  presenter.AnswerForm(Press("BOk"));
  presenter.AnswerForm(Press("BOk"));
  ClickControl(&form, "BPrint");
  // One build for the dialog and one for printing; a further one would mean the report is computed
  // more often than needed.
  EXPECT_EQ(built, 2);
  EXPECT_EQ(ReadFileText(device_), PageText(0, 4, 6) + PageText(1, 4, 6));
}

TEST_F(PrintPagesTest, ARangeOfPages) {
  TFPrintPages form(nullptr, Building(report), MatrixTextPage(CurrentPrinterSettings()));
  form.ShowPageCount();
  form.show();
  ClickControl(&form, "RBPages");
  EXPECT_TRUE(form.Control<QWidget>("EditFrom")->isEnabled());
  FillControl(&form, "EditFrom", "2");
  FillControl(&form, "EditTo", "3");
  ClickControl(&form, "BPrint");
  EXPECT_EQ(ReadFileText(device_), PageText(1, 4, 10) + PageText(2, 4, 10));
  EXPECT_EQ(presenter.shown().size(), 2u);
}

TEST_F(PrintPagesTest, InvalidPageNumbers) {
  // In turn: an end before the start, a start of 0, no number, an empty end, an empty start, and a
  // number that can be parsed but lies above the page limit.
  const std::pair<const char*, const char*> cases[] = {
      {"3", "2"}, {"0", "2"}, {"x", "2"}, {"1", ""}, {"", "2"}, {"1", "99999999999"}};
  for (const auto& [from, to] : cases) {
    presenter.Clear();
    TFPrintPages form(nullptr, Building(report), MatrixTextPage(CurrentPrinterSettings()));
    form.ShowPageCount();
    form.show();
    ClickControl(&form, "RBPages");
    FillControl(&form, "EditFrom", from);
    FillControl(&form, "EditTo", to);
    ClickControl(&form, "BPrint");
    // One message for each row, as the check stops at the first field it refuses, and the device
    // stays empty since it is not opened yet.
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{"Невалидни данни!"_cp})
        << from << " " << to;
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(ReadFileText(device_), "");
  }
}

TEST_F(PrintPagesTest, ADeviceThatCannotBeOpenedOrWrittenIsNamed) {
  // The first path fails on opening. On Linux /dev/full can be opened but refuses what is written,
  // so the second fails later; both must give a single message with the path.
  for (const std::filesystem::path& device :
       {dir / "no-printer", std::filesystem::path("/dev/full")}) {
    presenter.Clear();
    SetMatrixPrinterDevice(device);
    TFPrintPages form(nullptr, Building(report), MatrixTextPage(CurrentPrinterSettings()));
    form.ShowPageCount();
    form.show();
    ClickControl(&form, "BPrint");
    EXPECT_EQ(presenter.MessageTexts(),
              std::vector<std::string>{"Грешка!\r\n"_cp.c_str() + PathToCp1251(device)});
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
  // A failed open must not leave a new file behind, which would make a wrong device path look like
  // a working printer.
  EXPECT_FALSE(std::filesystem::exists(dir / "no-printer"));
}

TEST_F(PrintPagesTest, PagesAreCountedOnTheTextPageThatWritesThem) {
  PrinterSettings& s = CurrentPrinterSettings();
  s.pageHeight = 9;
  s.topMargin = 1;
  s.bottomMargin = 3;  // five lines a page: two pages
  // The text page is made after the settings have changed: 9 - 1 - 3 = 5 lines a page, so 10 lines
  // fill exactly two pages.
  TFPrintPages form(nullptr, Building(report), MatrixTextPage(s));
  form.show();
  ClickControl(&form, "RBPages");
  // ShowPageCount is not called directly here; this click is what fills in "До".
  ClickControl(&form, "RBAll");
  EXPECT_EQ(ControlTextOf(&form, "EditTo"), "2");
  ClickControl(&form, "BPrint");
  // The empty line before each page is its top margin of 1.
  EXPECT_EQ(ReadFileText(device_), "\r\n" + PageText(0, 5, 10) + "\r\n" + PageText(1, 5, 10));
}

TEST_F(PrintPagesTest, AReportWithoutPagesIsNotOffered) {
  // No lines give (0 + 3) / 4 = 0 pages, so the dialog must not be shown at all.
  LinesReport none(0);
  PrintTextReport(nullptr, Building(none));
  EXPECT_TRUE(presenter.shown().empty());
  // Queued for the range dialog itself, which is modal and is closed by this answer without
  // printing.
  presenter.AnswerForm(Press("BCancel"));
  PrintTextReport(nullptr, Building(report));
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(presenter.shown()[0].form, "FPrintPages");
}

TEST_F(PrintPagesTest, ThePageConfirmation) {
  TFPageConfirm form(nullptr, 7);
  EXPECT_EQ(ControlTextOf(&form, "LPage"), "7");
  EXPECT_EQ(ControlTextOf(&form, "BCancel"), "Отказ"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "BAbort"), "Изход"_cp.view());
  EXPECT_TRUE(form.Control<QPushButton>("BOk")->isDefault());
  form.show();
  // Escape must act like "Отказ" and skip the one page; if it counted as "Изход", a stray key
  // would end the whole printing.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(form.result(), kSkipThisPage);
}

}  // namespace
