/*
 * Drives the printer settings dialog through its controls and checks the texts shown, the messages
 * raised, the settings record and the saved file. The fixture supplies two made-up printers, a
 * temporary program folder and a scripted presenter that records messages and answers the font
 * dialog. A test usually adjusts the record, opens the form on it, sets controls by name and
 * presses OK or Cancel. The record has to be adjusted before the form is built, because the form
 * copies it on construction.
 */
#include "shared/ui/printer_config.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_settings.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

// After the page size come the left, right, top and bottom minimums, in hundredths of a
// millimetre. The four differ, so a margin taken from the wrong side shows up in the tests.
const PageMetrics kLaser{21000, 29700, 423, 400, 500, 600};
// Zero minimums, which the dialog shows as empty margin edits.
const PageMetrics kWide{29700, 42000, 0, 0, 0, 0};

// The presenter is declared before the object that installs it, so it is destroyed after it. The
// form keeps references to printers_ and settings_, which as fixture members outlive the forms
// built in the tests.
class PrnCfgTest : public ::testing::Test, WithQtApplication {
 protected:
  PrnCfgTest() : printers_("Laser", {{"Laser", kLaser}, {"Wide", kWide}}) {
    // Puts PrnSet.cfg in the temporary folder, where Saved and SavedSettings look for it.
    SetProgramFolder(dir_.path());
    SetDefaultPrinterSettings(settings_);
    settings_.target = kPrintToOtherPrinter;
    // Lower case on purpose: the list has "Laser", so the dialog must match names without regard
    // to case.
    settings_.printerName.assign("laser");
    settings_.pageWidth = 21000;
    settings_.pageHeight = 29700;
    settings_.leftMargin = 1000;
    settings_.topMargin = 500;
    // Right and top are exactly at the printer's minimums, left and bottom above them, so the
    // untouched record passes the margin check.
    settings_.rightMargin = 400;
    settings_.bottomMargin = 1250;
  }

  std::string Text(const TFPrnCfg& form, std::string_view name) {
    return ControlTextOf(&form, name);
  }
  // Setting the index raises the same signal as a user's choice, so the form's handler runs.
  // Choosing the index already current raises nothing.
  void Choose(const TFPrnCfg& form, std::string_view combo, int index) {
    FindControl<QComboBox>(&form, combo)->setCurrentIndex(index);
  }
  // This works on a disabled list too, since the row is set from code and not by a mouse event.
  void ClickPrinter(const TFPrnCfg& form, int row) {
    FindControl<QListWidget>(&form, "LBPrinter")->setCurrentRow(row);
  }
  bool Enabled(const TFPrnCfg& form, std::string_view name) {
    return FindControl(&form, name)->isEnabled();
  }
  bool Saved() const { return std::filesystem::exists(dir_ / "PrnSet.cfg"); }
  // Reads the file afresh, so a comparison with settings_ covers what was really written. EXPECT
  // is used because ASSERT cannot stand in a function that returns a value.
  PrinterSettings SavedSettings() const {
    PrinterSettings s;
    EXPECT_TRUE(ReadPrinterSettingsFile(dir_ / "PrnSet.cfg", s));
    return s;
  }

  TempDir dir_;
  ScriptedPresenter presenter_;
  ScopedPresenter scoped_{presenter_};
  FixedPrinterList printers_;
  PrinterSettings settings_;
};

// Margins stay as stored, 10.00 and not the printer's minimum of 4.23: opening the dialog must not
// count as picking a printer.
TEST_F(PrnCfgTest, TheDialogShowsTheRecordInMillimetres) {
  TFPrnCfg form(nullptr, printers_, settings_);
  EXPECT_EQ(form.objectName(), "FPrnCfg");
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(" Настройка на печата"));
  const auto* targets = FindControl<QComboBox>(&form, "CBPrintType");
  EXPECT_EQ(targets->currentIndex(), 1);
  ASSERT_EQ(targets->count(), 3);
  EXPECT_EQ(targets->itemText(0), QString::fromUtf8("Принтера по подразбиране"));
  EXPECT_EQ(targets->itemText(1), QString::fromUtf8("Друг принтер"));
  EXPECT_EQ(targets->itemText(2), QString::fromUtf8("LPT1: (само за матричен принтер)"));
  const auto* list = FindControl<QListWidget>(&form, "LBPrinter");
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 0);  // "laser" is "Laser" whatever the case
  EXPECT_TRUE(list->isEnabled());
  EXPECT_EQ(Text(form, "EWidth"), "210.00");
  EXPECT_EQ(Text(form, "EHeight"), "297.00");
  EXPECT_EQ(Text(form, "ELeft"), "10.00");
  EXPECT_EQ(Text(form, "ETop"), "5.00");
  EXPECT_EQ(Text(form, "ERight"), "4.00");
  EXPECT_EQ(Text(form, "EBottom"), "12.50");
  EXPECT_EQ(Text(form, "LText"),
            std::string("Размер на печатната страница (задават се в милиметри)"_cp));
  EXPECT_EQ(Text(form, "LFields"), std::string("Полета (задават се в милиметри)"_cp));
  EXPECT_EQ(Text(form, "LblFont"), "MS Sans Serif, 10 pt");
  EXPECT_FALSE(Enabled(form, "EWidth"));
  EXPECT_FALSE(Enabled(form, "CheckDosCodes"));
  EXPECT_FALSE(Enabled(form, "CmbLPTPrinter"));
  EXPECT_FALSE(Enabled(form, "CmbLPTFont"));
  EXPECT_TRUE(Enabled(form, "BtnFont"));
  EXPECT_TRUE(Enabled(form, "CmbOrientation"));
}

TEST_F(PrnCfgTest, ChoosingTheMatrixPrinterShowsATextPageAndEmptyMarginsStoreZero) {
  TFPrnCfg form(nullptr, printers_, settings_);
  Choose(form, "CBPrintType", 2);
  EXPECT_EQ(Text(form, "EWidth"), "80");
  EXPECT_EQ(Text(form, "EHeight"), "60");
  for (auto name : {"ELeft", "ETop", "ERight", "EBottom"}) EXPECT_EQ(Text(form, name), "") << name;
  // Switching to the matrix printer clears the selected row, which the next test relies on to see
  // A4 on return.
  EXPECT_EQ(FindControl<QListWidget>(&form, "LBPrinter")->currentRow(), -1);
  EXPECT_EQ(Text(form, "LText"),
            std::string("Размер на печатната страница (брой знаци, брой редове)"_cp));
  EXPECT_EQ(Text(form, "LFields"), std::string("Полета (брой знаци, брой редове)"_cp));
  EXPECT_TRUE(Enabled(form, "EWidth"));
  EXPECT_TRUE(Enabled(form, "CheckDosCodes"));
  EXPECT_TRUE(Enabled(form, "CmbLPTPrinter"));
  EXPECT_FALSE(Enabled(form, "BtnFont"));
  EXPECT_FALSE(Enabled(form, "CmbOrientation"));
  EXPECT_FALSE(Enabled(form, "LBPrinter"));

  FindControl<QCheckBox>(&form, "CheckDosCodes")->setChecked(true);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Empty margins read as 0, which the matrix target accepts, so no message may appear.
  EXPECT_TRUE(presenter_.shown().empty());
  EXPECT_EQ(settings_.target, kPrintToMatrixPrinter);
  EXPECT_EQ(settings_.pageWidth, 80);
  EXPECT_EQ(settings_.pageHeight, 60);
  EXPECT_EQ(settings_.leftMargin, 0);
  EXPECT_EQ(settings_.topMargin, 0);
  EXPECT_EQ(settings_.rightMargin, 0);
  EXPECT_EQ(settings_.bottomMargin, 0);
  EXPECT_EQ(settings_.dosCodes, 1);
  EXPECT_EQ(SavedSettings(), settings_);
}

TEST_F(PrnCfgTest, LeavingTheMatrixPrinterShowsA4UntilAPrinterIsClicked) {
  TFPrnCfg form(nullptr, printers_, settings_);
  Choose(form, "CBPrintType", 2);
  Choose(form, "CBPrintType", 1);
  EXPECT_EQ(Text(form, "EWidth"), "210.00");
  EXPECT_EQ(Text(form, "EHeight"), "297.00");
  // No printer is selected yet, so A4 stands with margins of 0, shown as empty text.
  EXPECT_EQ(Text(form, "ELeft"), "");
  ClickPrinter(form, 1);
  EXPECT_EQ(Text(form, "EWidth"), "297.00");
  EXPECT_EQ(Text(form, "EHeight"), "420.00");
  EXPECT_EQ(form.WorkingCopy().printerName.str(), "Wide");
  ClickPrinter(form, 0);
  EXPECT_EQ(Text(form, "ELeft"), "4.23");  // each margin at the printer's minimum
  EXPECT_EQ(Text(form, "ETop"), "5.00");
  EXPECT_EQ(Text(form, "ERight"), "4.00");
  EXPECT_EQ(Text(form, "EBottom"), "6.00");
}

TEST_F(PrnCfgTest, ChoosingTheDefaultPrinterSelectsIt) {
  settings_.target = kPrintToMatrixPrinter;
  TFPrnCfg form(nullptr, printers_, settings_);
  // Selecting "Wide" first makes the test meaningful: the switch to the default printer has to
  // move the selection from row 1 to row 0.
  ClickPrinter(form, 1);
  Choose(form, "CBPrintType", 0);
  EXPECT_EQ(FindControl<QListWidget>(&form, "LBPrinter")->currentRow(), 0);
  EXPECT_FALSE(Enabled(form, "LBPrinter"));
  EXPECT_EQ(Text(form, "ELeft"), "4.23");
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.target, kPrintToDefaultPrinter);
  EXPECT_EQ(settings_.printerName.str(), "Laser");
  // The minimum went through the edit as "4.23" and came back as 423, so the round trip loses
  // nothing.
  EXPECT_EQ(settings_.leftMargin, 423);
}

// A case sets one margin too small and expects one message, the minimum put into the edit, the
// focus on it, and neither record nor file changed. As a refused OK leaves the record alone, the
// next case starts from the same values.
TEST_F(PrnCfgTest, MarginsBelowThePrintersMinimumAreRefused) {
  const struct {
    const char* edit;
    std::string_view line1;
    const char* line2;
    const char* shown;
  } cases[] = {
      {"ELeft", "Лявото поле не може да бъде"_cp, "по-малко от 4.23 милиметра", "4.23"},
      {"ETop", "Горното поле не може да бъде"_cp, "по-малко от 5.00 милиметра", "5.00"},
      {"ERight", "Дясното поле не може да бъде"_cp, "по-малко от 4.00 милиметра", "4.00"},
      {"EBottom", "Долното поле не може да бъде"_cp, "по-малко от 6.00 милиметра", "6.00"},
  };
  for (const auto& k : cases) {
    presenter_.Clear();
    const PrinterSettings before = settings_;
    TFPrnCfg form(nullptr, printers_, settings_);
    form.show();
    // 20 mm is above the four minimums, so the one margin lowered next is the sole cause of a
    // refusal.
    for (auto name : {"ELeft", "ETop", "ERight", "EBottom"}) FillControl(&form, name, "20");
    FillControl(&form, k.edit, "1.00");
    ClickControl(&form, "BtnOk");
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(presenter_.MessageTexts().size(), 1u) << k.edit;
    EXPECT_EQ(presenter_.MessageTexts()[0],
              std::string(k.line1) + "\r\n" + cp1251::FromUtf8(k.line2));
    // The mask leaves just the icon bits of the message type, so the buttons do not matter here.
    EXPECT_EQ(presenter_.shown()[0].message.type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(Text(form, k.edit), k.shown);
    EXPECT_EQ(form.focusWidget(), FindControl(&form, k.edit));
    EXPECT_EQ(settings_, before);
    EXPECT_FALSE(Saved());
  }
}

TEST_F(PrnCfgTest, FieldsAreReadAsMillimetresWithTwoDecimals) {
  TFPrnCfg form(nullptr, printers_, settings_);
  // Covers trimming and padding: " 12.5 " is stored as 1250, "7" as 700, and "6,25" with a comma
  // as 625, just above the bottom minimum of 600.
  FillControl(&form, "ELeft", " 12.5 ");
  FillControl(&form, "ETop", "");
  FillControl(&form, "ERight", "7");
  FillControl(&form, "EBottom", "6,25");
  ClickControl(&form, "BtnOk");
  // An empty top margin reads 0, which is below the printer's 5 mm.
  EXPECT_NE(form.result(), QDialog::Accepted);
  ASSERT_EQ(presenter_.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter_.MessageTexts()[0],
            std::string("Горното поле не може да бъде\r\nпо-малко от 5.00 милиметра"_cp));
  FillControl(&form, "ETop", "5");
  ClickControl(&form, "BtnOk");
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.leftMargin, 1250);
  EXPECT_EQ(settings_.topMargin, 500);
  EXPECT_EQ(settings_.rightMargin, 700);
  EXPECT_EQ(settings_.bottomMargin, 625);
  // The page width is the printer's own, as its edit is disabled for this target.
  EXPECT_EQ(settings_.pageWidth, 21000);
  EXPECT_EQ(SavedSettings(), settings_);
}

TEST_F(PrnCfgTest, InvalidTextOrNoPrinterKeepsTheDialogOpen) {
  {
    TFPrnCfg form(nullptr, printers_, settings_);
    form.show();
    // Left and top are checked before right and are valid in the record, so the single message
    // belongs to this edit.
    FillControl(&form, "ERight", "abc");
    ClickControl(&form, "BtnOk");
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.focusWidget(), FindControl(&form, "ERight"));
    ASSERT_EQ(presenter_.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter_.MessageTexts()[0], std::string("Невалидни данни !"_cp));
  }
  presenter_.Clear();
  {
    TFPrnCfg form(nullptr, printers_, settings_);
    // The working copy still holds a printer name, but OK goes by the selected row and refuses.
    FindControl<QListWidget>(&form, "LBPrinter")->setCurrentRow(-1);
    ClickControl(&form, "BtnOk");
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(presenter_.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter_.MessageTexts()[0], std::string("Не е избран принтер !"_cp));
  }
  presenter_.Clear();
  {
    TFPrnCfg form(nullptr, printers_, settings_);
    // The number fits 64 bits but not the record's 32, so it has to be reported as invalid instead
    // of being stored cut short.
    FillControl(&form, "ELeft", "99999999999");  // does not fit the record
    ClickControl(&form, "BtnOk");
    ASSERT_EQ(presenter_.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter_.MessageTexts()[0], std::string("Невалидни данни !"_cp));
  }
  EXPECT_FALSE(Saved());
}

// Walks the edges of the ranges: widths 19 and 511 fall just outside 20 to 510. The lowest height
// is top plus bottom plus 2, so with margins 2 and 3 a height of 6 fails and 7 passes, and with
// none a height of 2 passes.
TEST_F(PrnCfgTest, TheMatrixTextPageMustLeaveLinesToPrint) {
  settings_.target = kPrintToMatrixPrinter;
  const struct {
    const char *width, *height, *top, *bottom;
    const char* message;  // empty: accepted
  } cases[] = {
      {"19", "60", "", "", "Допустимите стойности\r\nв полето \"Ширина\"\r\nса от 20 до 510."},
      {"", "60", "", "", "Допустимите стойности\r\nв полето \"Ширина\"\r\nса от 20 до 510."},
      {"511", "60", "", "", "Допустимите стойности\r\nв полето \"Ширина\"\r\nса от 20 до 510."},
      {"80", "6", "2", "3", "Допустимите стойности\r\nв полето \"Височина\"\r\nса от 7 до 9999."},
      {"80", "", "", "", "Допустимите стойности\r\nв полето \"Височина\"\r\nса от 2 до 9999."},
      {"80", "60", "-1", "", "Допустимите стойности\r\nв полето \"Горе\"\r\nса от 0 до 9999."},
      {"80", "7", "2", "3", ""},
      {"20", "2", "", "", ""},
  };
  // An accepted case changes settings_ for the following ones. That does no harm, as width,
  // height, top and bottom are filled in again for each case.
  for (const auto& k : cases) {
    presenter_.Clear();
    TFPrnCfg form(nullptr, printers_, settings_);
    FillControl(&form, "EWidth", k.width);
    FillControl(&form, "EHeight", k.height);
    FillControl(&form, "ETop", k.top);
    FillControl(&form, "EBottom", k.bottom);
    ClickControl(&form, "BtnOk");
    if (*k.message == '\0') {
      EXPECT_EQ(form.result(), QDialog::Accepted) << k.width << "x" << k.height;
      EXPECT_TRUE(presenter_.shown().empty());
    } else {
      EXPECT_NE(form.result(), QDialog::Accepted) << k.width << "x" << k.height;
      ASSERT_EQ(presenter_.MessageTexts().size(), 1u);
      EXPECT_EQ(presenter_.MessageTexts()[0], cp1251::FromUtf8(k.message));
    }
  }
}

TEST_F(PrnCfgTest, PrintModeSetsTheWidthAndAnUnknownPrinterHasNoMode) {
  settings_.target = kPrintToMatrixPrinter;
  // Kind 3 is the third entry of the list, so this also checks that the form selects by stored
  // value and not by index.
  settings_.matrixKind = 3;
  settings_.matrixMode = 1;
  settings_.leftMargin = settings_.topMargin = settings_.rightMargin = settings_.bottomMargin = 2;
  settings_.pageWidth = 80;
  settings_.pageHeight = 60;
  TFPrnCfg form(nullptr, printers_, settings_);
  EXPECT_EQ(Text(form, "CmbLPTPrinter"), std::string("EPSON Емулация"_cp));
  EXPECT_TRUE(Enabled(form, "CmbLPTFont"));
  Choose(form, "CmbLPTFont", 2);
  EXPECT_EQ(Text(form, "EWidth"), "96");
  Choose(form, "CmbLPTFont", 3);
  EXPECT_EQ(Text(form, "EWidth"), "137");
  Choose(form, "CmbLPTFont", 1);
  EXPECT_EQ(Text(form, "EWidth"), "80");
  Choose(form, "CmbLPTFont", 2);
  // Choosing the unknown printer resets the mode to its first entry. The later choice of mode 2 is
  // thus a real change and runs the handler again.
  Choose(form, "CmbLPTPrinter", 0);
  EXPECT_EQ(Text(form, "CmbLPTFont"), std::string("Не се управлява"_cp));
  EXPECT_FALSE(Enabled(form, "CmbLPTFont"));
  Choose(form, "CmbLPTPrinter", 1);
  EXPECT_TRUE(Enabled(form, "CmbLPTFont"));
  Choose(form, "CmbLPTFont", 2);
  ClickControl(&form, "BtnOk");
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.matrixKind, 1);
  EXPECT_EQ(settings_.matrixMode, 2);
  // The width was set by the mode handler and not typed, yet it is stored, since OK reads the
  // edit.
  EXPECT_EQ(settings_.pageWidth, 96);
}

TEST_F(PrnCfgTest, TheFontDialogSetsFaceSizeAndStyle) {
  TFPrnCfg form(nullptr, printers_, settings_);
  // One answer is scripted, so the second press of the button below counts as a cancelled font
  // dialog.
  presenter_.AnswerFont(FontChoice{"Liberation Serif", 12, true, true});
  ClickControl(&form, "BtnFont");
  const auto* shown = presenter_.Last(ScriptedPresenter::Kind::Font);
  ASSERT_NE(shown, nullptr);
  // The font dialog must open with the current font; the stored size of 100 tenths reaches it as
  // 10 points.
  EXPECT_EQ(shown->font, (FontChoice{"MS Sans Serif", 10, false, false}));
  EXPECT_EQ(Text(form, "LblFont"), "Liberation Serif, 12 pt, Bold, Italic");
  ClickControl(&form, "BtnFont");  // cancelled: nothing changes
  EXPECT_EQ(Text(form, "LblFont"), "Liberation Serif, 12 pt, Bold, Italic");
  FillControl(&form, "ELeft", "10");
  ClickControl(&form, "BtnOk");
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.fontFace.str(), "Liberation Serif");
  // 12 points are stored as 120 tenths.
  EXPECT_EQ(settings_.fontSize, 120);
  EXPECT_EQ(settings_.fontStyle, kFontBold | kFontItalic);
}

// Another copy stores its font size in PrnSet.cfg (its file put in place
// through the data writer) while this copy's dialog is open; this copy's
// user turns on the manual feed: the file holds both, and this copy's
// settings take the other copy's font size up.
TEST_F(PrnCfgTest, AnotherCopysSettingSurvivesThisCopysDialog) {
  // The file has to exist and match the record before the form opens, so the form's idea of what
  // was shown agrees with the file.
  ASSERT_TRUE(SavePrinterSettings(settings_));
  LoadPrinterSettings(settings_, printers_);
  TFPrnCfg form(nullptr, printers_, settings_);
  PrinterSettings other = SavedSettings();
  // If the size were 120 already, the final checks would pass without proving anything.
  ASSERT_NE(other.fontSize, 120);
  other.fontSize = 120;
  std::string hex;
  // The encoded record travels as a command-line argument, so its bytes are written as two hex
  // digits each.
  for (const std::uint8_t b : EncodePrinterSettings(other)) hex += StrPrintf("%02x", b);
  ChildProcess put({DataWriterProgram().string(), "put", (dir_ / "PrnSet.cfg").string(), hex});
  // The child must have finished before OK is pressed, or the dialog might store its changes over
  // the old file.
  ASSERT_EQ(put.ReadLine(), "ok");
  ASSERT_EQ(put.Wait(), 0);
  FindControl<QCheckBox>(&form, "CheckManual")->setChecked(true);
  ClickControl(&form, "BtnOk");
  ASSERT_EQ(form.result(), QDialog::Accepted);
  const PrinterSettings saved = SavedSettings();
  EXPECT_EQ(saved.manualFeed, 1);
  EXPECT_EQ(saved.fontSize, 120);
  EXPECT_EQ(settings_.fontSize, 120);
  EXPECT_EQ(settings_.manualFeed, 1);
}

// The target and the manual feed are changed first, so the test shows that choices made in the
// form reach neither the record nor the file without OK.
TEST_F(PrnCfgTest, CancelLeavesTheRecordUntouched) {
  const PrinterSettings before = settings_;
  TFPrnCfg form(nullptr, printers_, settings_);
  Choose(form, "CBPrintType", 2);
  FindControl<QCheckBox>(&form, "CheckManual")->setChecked(true);
  ClickControl(&form, "BtnCancel");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(settings_, before);
  EXPECT_FALSE(Saved());
}

}  // namespace
