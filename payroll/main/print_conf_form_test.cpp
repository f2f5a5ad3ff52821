/*
 * Drives the print configuration dialog the way a user does: controls are filled and clicked by
 * name, and the results are read back from the controls, the messages and the settings. The form
 * is given a settings object by reference and works on a copy, so a test compares that object
 * before and after to see what OK and Cancel did. The printer settings passed in decide between
 * the matrix and the system variant. A scripted presenter collects the messages and answers the
 * font dialog; it has to be installed before a form shows either.
 */
#include "payroll/main/print_conf_form.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "platform/codepage.h"
#include "shared/settings/layout_bounds.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

// Builds the whole refusal text, line breaks included, so that the tests pin both limits and not
// just the fact of a refusal. Range("Ширина", 20, 510) ends in "са от 20 до 510.".
std::string Range(std::string_view field, int minimum, int maximum) {
  return std::string("Допустимите стойности\r\nв полето \""_cp) + std::string(field) +
         std::string("\"\r\nса от "_cp) + std::to_string(minimum) + std::string(" до "_cp) +
         std::to_string(maximum) + ".";
}

class PrintConfFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The defaults are set before the copy is taken, so a test starts from the same layouts whatever
  // ran before it and then changes its own copy.
  PrintConfFormTest() {
    SetDefaultSalariesConfig();
    config = CurrentSalariesConfig();
    // A system printer's layouts carry the sheet in millimetres.
    system.target = kPrintToDefaultPrinter;
    matrix.target = kPrintToMatrixPrinter;
    // The orientation is one value for the whole program and outlives the forms. It is reset here
    // and again in the destructor, so that a test that leaves landscape behind does not change the
    // next one.
    RecapOrientation() = 0;
  }
  ~PrintConfFormTest() override { RecapOrientation() = 0; }

  // Qt reports a control as disabled also when a parent of it is, so this tells what the user can
  // reach and not just the control's own flag.
  static bool Enabled(const QWidget& form, const char* name) {
    return FindControl(&form, name)->isEnabled();
  }

  SalariesConfig config;
  PrinterSettings system, matrix;
  // The presenter is declared before the object that installs it: members are destroyed in reverse
  // order, so it is still alive while it is being uninstalled.
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

TEST_F(PrintConfFormTest, ShowsTheLayoutOfItsTagForItsPrinter) {
  struct Case {
    int tag;
    bool matrix;
    std::string_view caption, units, rows, namesFont;
  };
  // The four rows are the two tags, each with both printers. The texts on blank lines and names
  // depend on the tag alone, the units on the printer alone, and the caption on both.
  const Case cases[] = {
      {kPayslipLayoutTag, true, " Настройка на отпечатването на фишове (матричен принтер)"_cp,
       "(брой знаци, брой редове)"_cp, "Брой редове между фишовете"_cp,
       "Шрифт за имената на служителите"_cp},
      {kPayslipLayoutTag, false, " Настройка на отпечатването на фишове (системен принтер)"_cp,
       "(милиметри)"_cp, "Брой редове между фишовете"_cp, "Шрифт за имената на служителите"_cp},
      {kRecapLayoutTag, true, " Настройка на отпечатването на рекапитулации (матричен принтер)"_cp,
       "(брой знаци, брой редове)"_cp, "Брой редове между таблиците"_cp,
       "Шрифт за имената на таблиците"_cp},
      {kRecapLayoutTag, false, " Настройка на отпечатването на рекапитулации (системен принтер)"_cp,
       "(милиметри)"_cp, "Брой редове между таблиците"_cp, "Шрифт за имената на таблиците"_cp},
  };
  // Values for the recapitulation only, so that a form reading the layout of the other tag shows
  // the wrong names font. Style 3 is bold (1) plus italic (2).
  config.recapLayout.frameWidth = 4;
  config.recapLayout.blankLines = 7;
  config.recapLayout.leftMargin = 12;
  config.recapLayout.namesFont.style = 3;
  // Landscape is set for all four rows, though one of them may show it. The other three have to
  // show "Портрет" in their disabled box while the program's value stays 1.
  RecapOrientation() = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption));
    TFPrintConfForm form(nullptr, c.tag, config, c.matrix ? matrix : system);
    EXPECT_EQ(ToCp1251(form.windowTitle()), c.caption);
    EXPECT_EQ(ControlTextOf(&form, "LblUnits"), c.units);
    EXPECT_EQ(ControlTextOf(&form, "LblRows"), c.rows);
    EXPECT_EQ(ControlTextOf(&form, "LblNamesFont"), c.namesFont);
    // The matrix printer has no frame and no fonts; a system printer no
    // text page and no right or bottom margin.
    for (const char* name : {"CBFrameSize", "LFont", "LFontN", "BtnMainFont", "BtnNamesFont"})
      EXPECT_EQ(Enabled(form, name), !c.matrix) << name;
    for (const char* name : {"ERight", "EBottom", "EWidth", "EHeight", "LblPageSize"})
      EXPECT_EQ(Enabled(form, name), c.matrix) << name;
    EXPECT_TRUE(Enabled(form, "ELeft"));
    // Only the recapitulation on a system printer has an orientation.
    const bool orientation = c.tag == kRecapLayoutTag && !c.matrix;
    EXPECT_EQ(Enabled(form, "CmbOrientation"), orientation);
    EXPECT_EQ(ControlTextOf(&form, "CmbOrientation"),
              orientation ? "Пейзаж"_cp.view() : "Портрет"_cp.view());

    // The layout as it is printed with: on a system printer, its sheet.
    const PayslipLayout l =
        PrintedLayout(c.tag == kPayslipLayoutTag ? config.payslipLayout : config.recapLayout,
                      c.matrix ? matrix : system);
    // The expected numbers come from PrintedLayout for the same printer, not from the stored
    // layout, because a value outside its range is shown as it would be printed.
    EXPECT_EQ(ControlTextOf(&form, "ELeft"), std::to_string(l.leftMargin));
    EXPECT_EQ(ControlTextOf(&form, "EWidth"), std::to_string(l.pageWidth));
    EXPECT_EQ(ControlTextOf(&form, "CBFrameSize"), std::to_string(l.frameWidth));
    EXPECT_EQ(ControlTextOf(&form, "CBRows"), std::to_string(l.blankLines));
    EXPECT_EQ(ControlTextOf(&form, "LFont"), "Courier, 10 pt");
    EXPECT_EQ(ControlTextOf(&form, "LFontN"),
              c.tag == kPayslipLayoutTag ? "Courier, 12 pt" : "Courier, 12 pt, Bold, Italic");
  }
}

TEST_F(PrintConfFormTest, OkRefusesNumbersThatAreNotWholeOrLeaveNoRoom) {
  // The fields are filled in the order of `typed`, and OK is pressed after the last one, so a row
  // can change the page size and a margin together.
  struct Case {
    const char* name;
    bool matrix;
    std::vector<std::pair<const char*, const char*>> typed;
    std::string message;     // empty: accepted
    const char* focus = "";  // where the refusal puts the focus
  };
  // The margin limits leave 20 columns and 2 lines of the page. With 80 columns the left margin
  // goes up to 80 - 20 = 60, and after a left margin of 50 the right one up to 10. With a typed
  // height of 10 and a top margin of 5 the bottom one goes up to 10 - 5 - 2 = 3, so the typed
  // height counts and not the stored 60. On a sheet the limit is half of it: 210 / 2 = 105, and
  // 297 / 2 = 148 in whole millimetres.
  const Case cases[] = {
      {"negative", true, {{"ELeft", "-1"}}, "Невалидни данни !"_cp, "ELeft"},
      {"not a number", true, {{"EHeight", "6a"}}, "Невалидни данни !"_cp, "EHeight"},
      {"too wide a page", true, {{"EWidth", "600"}}, Range("Ширина"_cp, 20, 510), "EWidth"},
      // 80 characters a line leave room for a left margin of 60.
      {"left margin without room", true, {{"ELeft", "61"}}, Range("Ляво"_cp, 0, 60), "ELeft"},
      {"right margin after the left",
       true,
       {{"ELeft", "50"}, {"ERight", "11"}},
       Range("Дясно"_cp, 0, 10),
       "ERight"},
      {"bottom margin after the top",
       true,
       {{"EHeight", "10"}, {"ETop", "5"}, {"EBottom", "4"}},
       Range("Долу"_cp, 0, 3),
       "EBottom"},
      {"half an A4 sheet", false, {{"ELeft", "106"}}, Range("Ляво"_cp, 0, 105), "ELeft"},
      {"top of an A4 sheet", false, {{"ETop", "149"}}, Range("Горе"_cp, 0, 148), "ETop"},
      {"matrix margins that fit",
       true,
       {{"ELeft", "50"}, {"ERight", "10"}, {"ETop", "58"}, {"EBottom", "0"}},
       ""},
      {"an empty field reads as 0", false, {{"ETop", ""}, {"ELeft", " 105 "}}, ""},
  };
  config.payslipLayout.pageWidth = 80;
  config.payslipLayout.pageHeight = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, as an accepted row changes it. The form keeps a reference to it,
    // so the copy is declared first and outlives the form.
    SalariesConfig stored = config;
    if (!c.matrix) {
      // A system printer measures in millimetres, so these rows need an A4 sheet in place of the
      // 80 by 60 characters set above.
      stored.payslipLayout.pageWidth = 210;
      stored.payslipLayout.pageHeight = 297;
    }
    const SalariesConfig before = stored;
    presenter.Clear();
    TFPrintConfForm form(nullptr, kPayslipLayoutTag, stored, c.matrix ? matrix : system);
    form.show();
    for (const auto& [name, text] : c.typed) FillControl(&form, name, text);
    ClickControl(&form, "BtnOk");
    if (c.message.empty()) {
      // The text after << is evaluated only when the check fails, that is when there is a message,
      // so front() is not called on an empty list.
      EXPECT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();
      EXPECT_EQ(form.result(), QDialog::Accepted);
      EXPECT_FALSE(stored == before);
      continue;
    }
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{c.message});
    // A dialog that has not been closed does not hold Accepted either, so this covers a form that
    // stays open after the refusal.
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(stored == before) << "nothing is stored";
    // Asks the form for its own focus control, which Qt keeps even while the window is not the
    // active one, so no wait for activation is needed here.
    EXPECT_EQ(form.focusWidget(), FindControl(&form, c.focus));
  }
}

TEST_F(PrintConfFormTest, OkTakesTheLayoutOfItsTagOnlyAndCancelNothing) {
  config.payslipLayout.pageWidth = 80;
  config.payslipLayout.pageHeight = 60;
  RecapOrientation() = 1;
  SalariesConfig stored = config;
  {
    TFPrintConfForm form(nullptr, kPayslipLayoutTag, stored, matrix);
    for (const auto& [name, text] : {std::pair{"EWidth", "96"},
                                     {"EHeight", "66"},
                                     {"ELeft", "5"},
                                     {"ETop", "3"},
                                     {"ERight", "4"},
                                     {"EBottom", "1"},
                                     {"CBRows", "4"}})
      FillControl(&form, name, text);
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // The expected layout starts from the old one, so the fields that were not typed, such as the
  // fonts, are checked as unchanged too.
  PayslipLayout expected = config.payslipLayout;
  expected.pageWidth = 96;
  expected.pageHeight = 66;
  expected.leftMargin = 5;
  expected.topMargin = 3;
  expected.rightMargin = 4;
  expected.bottomMargin = 1;
  expected.blankLines = 4;
  EXPECT_EQ(stored.payslipLayout, expected);
  EXPECT_EQ(stored.recapLayout, config.recapLayout);
  // The payslip form shows portrait in its disabled box. If OK stored that box for any tag, the
  // value would drop from 1 to 0.
  EXPECT_EQ(RecapOrientation(), 1);
  // With the old payslip layout put back, the whole settings must equal the original, which covers
  // the fields this test does not name.
  SalariesConfig rest = stored;
  rest.payslipLayout = config.payslipLayout;
  EXPECT_TRUE(rest == config) << "nothing else of the settings changes";

  const SalariesConfig before = stored;
  TFPrintConfForm form(nullptr, kPayslipLayoutTag, stored, matrix);
  FillControl(&form, "ELeft", "7");
  ClickControl(&form, "BtnCancel");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(stored == before);
}

TEST_F(PrintConfFormTest, TheRecapitulationKeepsItsOrientationUnlessItCanChooseOne) {
  RecapOrientation() = 1;
  {
    // The matrix printer cannot choose an orientation and its box shows portrait, so OK must leave
    // the landscape set above alone.
    TFPrintConfForm form(nullptr, kRecapLayoutTag, config, matrix);
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(RecapOrientation(), 1);
  }
  // From here the form is on a system printer, so the page is given as an A4 sheet in millimetres
  // before it opens.
  config.recapLayout.pageWidth = 210;
  config.recapLayout.pageHeight = 297;
  TFPrintConfForm form(nullptr, kRecapLayoutTag, config, system);
  FillControl(&form, "CmbOrientation", "Портрет"_cp);
  FillControl(&form, "CBFrameSize", "1");
  ClickControl(&form, "BtnOk");
  // Now the box is enabled and the choice counts: portrait turns the 1 into 0, and the frame width
  // goes into the settings with the same OK.
  EXPECT_EQ(RecapOrientation(), 0);
  EXPECT_EQ(config.recapLayout.frameWidth, 1);
}

TEST_F(PrintConfFormTest, FontsChosenInTheFontDialog) {
  struct Case {
    FontChoice chosen;
    int style;
    const char* shown;
  };
  // The four flags are bold, italic, underlined and struck out, in that order. Bold counts 1 and
  // italic 2, so both give 3, while either one together with underlining or striking out gives 0.
  const Case cases[] = {
      {{"Arial", 10, true, true, false, false}, 3, "Arial, 10 pt, Bold, Italic"},
      {{"Arial", 9, true, false, false, false}, 1, "Arial, 9 pt, Bold"},
      {{"Arial", 9, false, true, false, false}, 2, "Arial, 9 pt, Italic"},
      {{"Arial", 11, true, false, true, false}, 0, "Arial, 11 pt"},  // bold underlined
      {{"Arial", 11, false, true, false, true}, 0, "Arial, 11 pt"},  // italic struck out
  };
  config.payslipLayout.pageWidth = 210;
  config.payslipLayout.pageHeight = 297;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    SalariesConfig stored = config;
    TFPrintConfForm form(nullptr, kPayslipLayoutTag, stored, system);
    // The answer is queued before the click, because the click opens the font dialog and the
    // choice is needed at once.
    presenter.AnswerFont(c.chosen);
    ClickControl(&form, "BtnNamesFont");
    EXPECT_EQ(ControlTextOf(&form, "LFontN"), c.shown);
    // What the dialog was opened with: the names font of the layout, Courier 12, and not the main
    // font, which has 10 points.
    const FontChoice offered = presenter.Last(ScriptedPresenter::Kind::Font)->font;
    EXPECT_EQ(offered.face, "Courier");
    EXPECT_EQ(offered.pointSize, 12);
    ClickControl(&form, "BtnOk");
    // Read after OK, since the chosen font stays in the form's working copy until then. The main
    // font must come through unchanged.
    const LayoutFont& font = stored.payslipLayout.namesFont;
    EXPECT_EQ(font.face.str(), "Arial");
    EXPECT_EQ(font.size, c.chosen.pointSize);
    EXPECT_EQ(font.style, c.style);
    EXPECT_EQ(stored.payslipLayout.mainFont, config.payslipLayout.mainFont);
  }

  // A cancelled font dialog changes nothing.
  TFPrintConfForm form(nullptr, kPayslipLayoutTag, config, system);
  // No answer is queued for this font dialog, which the presenter treats as a cancel. OK is not
  // pressed, so the font is read from the working copy.
  ClickControl(&form, "BtnMainFont");
  EXPECT_EQ(ControlTextOf(&form, "LFont"), "Courier, 10 pt");
  EXPECT_EQ(form.WorkingCopy().payslipLayout.mainFont, config.payslipLayout.mainFont);
}

TEST_F(PrintConfFormTest, LeavingAMarginChecksForAWholeNumberUnlessGoingToCancel) {
  struct Case {
    const char* typed;
    const char* next;  // where the focus goes
    bool refused;
  };
  // Leaving a field checks the form of the number and not its range, so "-1" passes. The same "x"
  // is refused on the way to OK and let through on the way to Cancel, so that a wrong entry does
  // not hold the user in the dialog.
  const Case cases[] = {
      {"-1", "ETop", false},  // a whole number; OK refuses it later
      {"", "ETop", false},   {"1.5", "ETop", true}, {"x", "BtnOk", true}, {"x", "BtnCancel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.next);
    presenter.Clear();
    TFPrintConfForm form(nullptr, kPayslipLayoutTag, config, matrix);
    form.show();
    // Focus events reach the controls only in an active window. Without this wait the exit check
    // might not run, and the rows that expect no message would pass for nothing.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* left = FindControl<QLineEdit>(&form, "ELeft");
    // The field must hold the focus first, or moving to the next control would not count as
    // leaving it.
    left->setFocus();
    FillControl(&form, "ELeft", c.typed);
    FindControl(&form, c.next)->setFocus();
    // Exactly one message is expected, so a check that ran twice for one exit would fail the row.
    // The text has no space before the exclamation mark, unlike the one OK gives.
    EXPECT_EQ(presenter.MessageTexts(), c.refused ? std::vector<std::string>{"Невалидни данни!"_cp}
                                                  : std::vector<std::string>{});
    // A refusal brings the focus back to the field. This asks the application, so it holds only in
    // the window made active above.
    EXPECT_EQ(QApplication::focusWidget() == left, c.refused);
  }
}

}  // namespace
