/*
 * Runs the export with the file dialog answered by a script, then checks the name offered, the
 * messages in their order and the files left in the program folder. MarkMay() and
 * WriteDeclarationMonth() decide what is there to send, and Export() passes the resulting staff
 * list with no archive. Between them the cases cover a written file, a refusal ahead of the
 * dialog, an empty file, an employee left out and a cancelled dialog.
 */
#include "payroll/declarations/forms/nap_file_command.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include "payroll/declarations/declaration_fixture.h"
#include "payroll/declarations/forms/nap_pickers.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

class NapFileCommandTest : public DeclarationCompany, public WithQtApplication {
 protected:
  // Answers the file dialog with a file in the program folder, noting the
  // name offered.
  void AnswerFileDialog(const std::string& name) {
    // Set up before Export() is called, as the dialog opens and closes inside that call. The
    // offered name is read first, because filling the combo replaces what it shows.
    presenter.AnswerForm([this, name](QDialog& form) {
      const auto* combo = FindControl<QComboBox>(&form, "CmbFileName");
      offered = ToCp1251(combo->itemText(0));
      FillControl(&form, "CmbFileName", (dir / name).string());
      ClickControl(&form, "BtnOk");
    });
  }
  bool Export(bool correctionsOnly = false) {
    // Held in a local for the whole call, as the export gets just a span over it.
    const std::vector<NapStaffEntry> staff = StaffList();
    return ExportNapDeclarationFile(nullptr, staff, {nullptr, 0, kEmployer, false},
                                    correctionsOnly);
  }

  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  std::string offered;
};

}  // namespace

TEST_F(NapFileCommandTest, AFileOfTheMarkedYear) {
  MarkMay(2024);
  AnswerFileDialog("EMPL.TXT");
  EXPECT_TRUE(Export());
  // The name offered for 2024 ends in 2021, and the name typed instead is the one the file gets.
  EXPECT_TRUE(offered.ends_with("/EMPL2021.TXT")) << offered;
  ASSERT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{"Файлът е създаден успешно.\r\nБроят на записите е 4."_cp}));
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Message);
  EXPECT_EQ(shown->message.caption, " Данни за НАП"_cp.view());
  EXPECT_EQ(shown->message.type & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_TRUE(std::filesystem::exists(dir / "EMPL.TXT"));
  // From May 2024 to May 2024 with four records, the same count as in the message.
  EXPECT_EQ(ReadNapFileSummary(), (NapFileSummary{5, 2024, 5, 2024, 4}));
}

TEST_F(NapFileCommandTest, MarkedMonthsOfTwoYearsAreRefusedBeforeTheDialog) {
  MarkMay(2024);
  Declaration1Record january = WorkedMonth(1000);
  // A marked January 2025 beside the marked May 2024 gives two years, found on the first look at
  // the data.
  ASSERT_TRUE(WriteDeclarationMonth(kPlain, 1, 2025, january));
  EXPECT_FALSE(Export());
  EXPECT_EQ(
      presenter.MessageTexts(),
      (std::vector<std::string>{"Един файл не може да съдържа\r\nданни за различни години."_cp}));
  // No form was shown at all, so the user is not asked for a name that could not be used.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
}

// An empty file is said once, as what it is: no failure follows it.
TEST_F(NapFileCommandTest, NothingMarked) {
  AnswerFileDialog("EMPL.TXT");
  EXPECT_FALSE(Export());
  EXPECT_TRUE(offered.ends_with("/EMPL2000.TXT")) << offered;
  EXPECT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{
                "Изходният файл е празен и не може\r\nда бъде предаден в НАП."_cp}));
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Message);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->message.caption, " Данни за НАП"_cp.view());
  EXPECT_EQ(shown->message.type & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_FALSE(std::filesystem::exists(dir / "EMPL.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "NOIInfo.cfg"));
}

TEST_F(NapFileCommandTest, IncompleteRecordsAreWarnedAbout) {
  MarkMay(2024);
  Declaration1Record noKind = WorkedMonth(1500);
  // Clearing the insured kind of one of the four marked employees leaves three records and one
  // warning.
  noKind.bytes[decl::kInsuredKind] = 0;
  ASSERT_TRUE(WriteDeclarationMonth(kForeigner, 5, 2024, noKind));
  AnswerFileDialog("EMPL.TXT");
  EXPECT_TRUE(Export());
  const std::vector<std::string> texts = presenter.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with("Данните за "_cp.view())) << texts[0];
  EXPECT_TRUE(
      texts[0].ends_with("\r\nса непълни.\r\nНяма данни за \"Вид осигурен\".\r\n"
                         "Записът няма да фигурира в изходния файл."_cp.view()))
      << texts[0];
  // The file dialog is entry 0 of what was shown, the warning entry 1 and the result message comes
  // after both.
  EXPECT_EQ(presenter.shown()[1].message.type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(texts[1], "Файлът е създаден успешно.\r\nБроят на записите е 3."_cp.view());
  EXPECT_EQ(ReadNapFileSummary().count, 3);
}

TEST_F(NapFileCommandTest, CancellingTheDialogWritesNothing) {
  MarkMay(2024);
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnCancel"); });
  EXPECT_FALSE(Export());
  // Cancelling is the user's own choice, so it ends without a message and without a summary file.
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "NOIInfo.cfg"));
}
