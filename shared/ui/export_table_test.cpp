/*
 * Tests the export dialog and the title row builder on real grids, with files in a test folder and
 * message boxes and file dialogs answered by a scripted presenter. The dialog tests fill and click
 * controls by name, then compare the written bytes, the arguments a started script received, the
 * recorded messages and the settings. Started programs are small shell scripts that report through
 * a named pipe, so a test can wait for another process without polling.
 */
#include "shared/ui/export_table.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "platform/codepage.h"
#include "shared/settings/settings.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/scripted_presenter.h"
#include "testsupport/data_folder.h"
#include "testsupport/other_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// A program that writes its arguments, one a line, to the file given.
void WriteArgumentRecorder(const std::filesystem::path& program, const std::filesystem::path& out) {
  // The shell expands "$@" to one word per argument, so a path with blanks would still come out as
  // a single line.
  WriteFileText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

class ExportTable : public ::testing::Test, WithQtApplication {
 protected:
  void SetUp() override {
    // The settings are shared by the whole process, so they are reset before and after each test;
    // otherwise a word processor path set in one would change the program proposed in the next.
    SetDefaultSalariesConfig();
    grid_.SetColCount(4);
    grid_.SetRowCount(3);
    grid_.SetColWidth(3, -1);  // hidden: not exported
    // The bar in a title must come out as a blank, and the semicolon in a name must be quoted in
    // .csv only. Column 0 is the fixed one and is not expected in the output.
    const char* cells[3][4] = {{"", "Име", "Сума|лв.", "Id"},
                               {"1", "Иван; Петров", "10.50", "7"},
                               {"2", "Мария", "3", "8"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) grid_.SetCell(c, r, cp1251::FromUtf8(cells[r][c]));
  }
  void TearDown() override { SetDefaultSalariesConfig(); }

  std::string Path(std::string_view name) const { return (dir_ / name).string(); }

  ScopedDataFolder dir_;
  StringGrid grid_;
  ScriptedPresenter presenter_;
  // Declared after the presenter, so it is destroyed first and the presenter outlives its own
  // registration.
  ScopedPresenter scope_{presenter_};
};

// In the first row the index is already 0 and nothing changes, so the constructor's own call must
// replace .csv. The rows with format 1 go through the change signal.
TEST_F(ExportTable, TheFormatDecidesTheExtension) {
  struct Case {
    std::string proposed;
    int format;
    std::string name;
  } cases[] = {
      {"  /tmp/report.csv ", 0, "/tmp/report.txt"},
      {"/tmp/report.txt", 1, "/tmp/report.csv"},
      {"/tmp/report", 1, "/tmp/report.csv"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    TFExportTable form(nullptr, c.proposed, grid_);
    FindControl<QComboBox>(&form, "CmbFormat")->setCurrentIndex(c.format);
    EXPECT_EQ(ControlTextOf(&form, "EditFileName"), c.name) << c.proposed;
  }
}

TEST_F(ExportTable, WritesTabSeparatedTextWithoutStartingAProgram) {
  // The name goes in as Windows-1251 and the file is read back under its UTF-8 name, which covers
  // the conversion of the path too.
  TFExportTable form(nullptr, Path("Справка.txt"_cp), grid_);
  form.show();
  EXPECT_TRUE(FindControl<QCheckBox>(&form, "ChkStartProgram")->isChecked());
  EXPECT_EQ(ControlTextOf(&form, "EditProgramName"), "");
  // The box starts ticked, so this click turns the program start off.
  ClickControl(&form, "ChkStartProgram");
  ClickControl(&form, "BtnOk");

  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(presenter_.shown().empty());
  EXPECT_EQ(ReadFileText(dir_ / "Справка.txt"),
            cp1251::FromUtf8("Име\tСума лв.\r\nИван; Петров\t10.50\r\nМария\t3\r\n"));
}

TEST_F(ExportTable, WritesCsvAndStartsTheChosenProgramOnTheFile) {
  const auto program = dir_ / "calc";
  WriteArgumentRecorder(program, dir_ / "args.txt");
  // The pipe must exist before the script runs, or the redirection would create a plain file.
  // Reading a pipe blocks until the writer has opened and closed it, which makes the test wait for
  // the script.
  MakeNamedPipe(dir_ / "args.txt");
  TFExportTable form(nullptr, Path("export.txt"), grid_);
  form.show();
  FillControl(&form, "CmbFormat", "точка и запетая (.csv)"_cp);
  // The blanks around the path must be trimmed before the file check, and the trimmed text is
  // expected back in the field at the end.
  FillControl(&form, "EditProgramName", " " + program.string() + " ");
  ClickControl(&form, "BtnOk");

  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(ReadFileText(dir_ / "export.csv"),
            cp1251::FromUtf8("Име;Сума лв.\r\n\"Иван; Петров\";10.50\r\nМария;3\r\n"));
  // The format change renamed the output before OK, so nothing may appear under the first name.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "export.txt"));
  EXPECT_EQ(ReadPipeUntilClosed(dir_ / "args.txt"), Path("export.csv") + "\n");
  EXPECT_EQ(ControlTextOf(&form, "EditProgramName"), program.string());
}

TEST_F(ExportTable, WithoutAProgramTheDesktopOpensTheFile) {
  std::filesystem::create_directories(dir_ / "bin");
  WriteArgumentRecorder(dir_ / "bin" / "xdg-open", dir_ / "args.txt");
  MakeNamedPipe(dir_ / "args.txt");
  // With only this folder on the path, the script is the xdg-open that gets found. The script
  // itself names its shell by full path.
  ScopedEnvironment path("PATH", (dir_ / "bin").string());
  TFExportTable form(nullptr, Path("out.txt"), grid_);
  form.show();
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(ReadPipeUntilClosed(dir_ / "args.txt"), Path("out.txt") + "\n");
}

TEST_F(ExportTable, StaysOpenWithoutAFileNameOrWithAMissingProgram) {
  TFExportTable form(nullptr, "   ", grid_);
  form.show();
  ClickControl(&form, "BtnOk");
  EXPECT_NE(form.result(), QDialog::Accepted);

  // The same form goes on with a valid file name, so now only the missing program stops it. That
  // check comes before the export, so no file may appear, and neither refusal shows a message.
  FillControl(&form, "EditFileName", Path("out.txt"));
  FillControl(&form, "EditProgramName", Path("no-such-program"));
  ClickControl(&form, "BtnOk");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
  EXPECT_TRUE(presenter_.shown().empty());
}

TEST_F(ExportTable, AFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
  // The missing folder makes the write fail. With the start box unticked, the single expected
  // message can come only from the export.
  TFExportTable form(nullptr, Path("no-such-folder/out.txt"), grid_);
  form.show();
  ClickControl(&form, "ChkStartProgram");
  ClickControl(&form, "BtnOk");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(presenter_.MessageTexts(),
            std::vector<std::string>{std::string("Файлът не може да бъде записан:\r\n"_cp) +
                                     Path("no-such-folder/out.txt")});
}

TEST_F(ExportTable, TheSpreadsheetBesideTheWordProcessorIsProposedAndTheWordPathFollowsTheProgram) {
  std::filesystem::create_directories(dir_ / "Office");
  std::filesystem::create_directories(dir_ / "Office2");
  // An empty file is enough here, since it is only proposed and never started; the one in Office2
  // is started and so has to be a working script.
  WriteFileText(dir_ / "Office" / "Excel.exe", "");
  WriteArgumentRecorder(dir_ / "Office2" / "Excel.exe", dir_ / "args.txt");
  CurrentSalariesConfig().wordPath.assign(Path("Office/WINWORD.EXE"));

  struct Case {
    bool wordBesideProgram;
    // The order of the cases matters: the second one saves Salaries.cfg in the shared folder, and
    // the first expects that file to be absent.
    std::string wordPath;
  } cases[] = {{false, Path("Office/WINWORD.EXE")}, {true, Path("Office2/WINWORD.EXE")}};
  for (const Case& c : cases) {
    if (c.wordBesideProgram) WriteFileText(dir_ / "Office2" / "WINWORD.EXE", "");
    TFExportTable form(nullptr, Path("out.txt"), grid_);
    form.show();
    EXPECT_EQ(ControlTextOf(&form, "EditProgramName"), Path("Office/Excel.exe"));
    FillControl(&form, "EditProgramName", Path("Office2/Excel.exe"));
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(CurrentSalariesConfig().wordPath.str(), c.wordPath);
    EXPECT_EQ(std::filesystem::exists(dir_ / "Salaries.cfg"), c.wordBesideProgram);
    // Puts the word processor path back so that the next round is again offered the program from
    // Office.
    CurrentSalariesConfig().wordPath.assign(Path("Office/WINWORD.EXE"));
  }
}

TEST_F(ExportTable, BrowsingAsksForTheOutputFile) {
  TFExportTable form(nullptr, " /tmp/a.txt", grid_);
  form.show();
  presenter_.AnswerSave(Path("chosen.csv"));
  ClickControl(&form, "BtnBrowse");
  const auto* shown = presenter_.Last(ScriptedPresenter::Kind::Save);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->owner, &form);
  EXPECT_EQ(shown->file.title, " Изходен файл"_cp.view());
  EXPECT_EQ(shown->file.fileName, "/tmp/a.txt");
  EXPECT_EQ(
      shown->file.filter,
      "TXT файлове (*.txt)|*.txt|CSV файлове (*.csv)|*.csv|Всички файлове (*.*)|*.*"_cp.view());
  EXPECT_EQ(shown->file.filterIndex, 1);
  EXPECT_TRUE(shown->file.overwritePrompt);
  EXPECT_TRUE(shown->file.pathMustExist);
  // The chosen .csv name is kept as it is although the format is still the .txt one, because
  // browsing does not touch the extension.
  EXPECT_EQ(ControlTextOf(&form, "EditFileName"), Path("chosen.csv"));

  ClickControl(&form, "BtnBrowse");  // cancelled: the name stays
  EXPECT_EQ(ControlTextOf(&form, "EditFileName"), Path("chosen.csv"));
}

TEST_F(ExportTable, ShownModallyForTheGrid) {
  // The script acts on the form while ShowExportTableDialog is running, since that form is local
  // to the function and can't be reached from here.
  presenter_.AnswerForm([](QDialog& form) {
    ClickControl(&form, "ChkStartProgram");
    ClickControl(&form, "BtnOk");
  });
  ShowExportTableDialog(nullptr, Path("modal.txt"), grid_);
  EXPECT_EQ(presenter_.shown().at(0).form, "FExportTable");
  EXPECT_EQ(presenter_.shown().at(0).answer, QDialog::Accepted);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "modal.txt"));
}

class GridColumns : public ::testing::Test, WithQtApplication {
 protected:
  StringGrid grid_;
};

TEST_F(GridColumns, ShownEntriesBecomeTheTitleRow) {
  grid_.SetColCount(9);
  // Old content in the fixed title cell, which the call must clear.
  grid_.SetCell(0, 0, "old");
  grid_.SetObject(0, 0, 5);
  // The first entry is shown as it stands, the second is hidden by its flag, the third is shown by
  // its flag and the fourth stays hidden. The entry with id 0 ends the list, so the shown one
  // behind it must not appear: one fixed and two shown columns make 3.
  GridColumnDef defs[] = {
      {1, 0, 6, "Име"_cp, 1},
      {2, GridColumnDef::kHide, 7, "Късо име"_cp, 1},
      {3, GridColumnDef::kShow, 23, "Код|(чл.73)|ново"_cp, 0},
      {4, 0, 1, "Скрита"_cp, 0},
      {0, 0, 0, {}, 0},
      {5, 0, 0, "След края"_cp, 1},
  };
  BuildGridColumns(grid_, defs);

  EXPECT_EQ(grid_.ColCount(), 3);
  EXPECT_EQ(grid_.Cell(0, 0), "");
  EXPECT_EQ(grid_.Object(0, 0), 0);
  EXPECT_EQ(grid_.Cell(1, 0), "Име"_cp.view());
  EXPECT_EQ(grid_.Object(1, 0), 1);
  EXPECT_EQ(grid_.Cell(2, 0), "Код|(чл.73)|ново"_cp.view());
  // The third entry stands in column 2 but keeps its list position 3.
  EXPECT_EQ(grid_.Object(2, 0), 3);
  EXPECT_EQ(defs[1].shown, 0);
  EXPECT_EQ(defs[2].shown, 1);

  const int textHeight = grid_.Canvas().TextHeight("Wg");
  EXPECT_EQ(grid_.RowHeight(0), 3 * textHeight + grid_.DefaultRowHeight() - textHeight);
}

TEST_F(GridColumns, AListOfHiddenEntriesLeavesOnlyTheFixedColumns) {
  grid_.SetColCount(5);
  // The empty braces give an entry with id 0, the end of the list.
  GridColumnDef defs[] = {
      {1, GridColumnDef::kHide, 0, "A", 1}, {2, GridColumnDef::kHide, 0, "B", 1}, {}};
  BuildGridColumns(grid_, defs);
  EXPECT_EQ(grid_.ColCount(), 1);
  // With no caption the line count stays 1, and one text line plus the padding is the default
  // height.
  EXPECT_EQ(grid_.RowHeight(0), grid_.DefaultRowHeight());
}

}  // namespace
