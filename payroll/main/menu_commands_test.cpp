// Every item of the main window's menus, its popup menu and its speed
// buttons, chosen in turn on the small company: each reaches its dialog, its
// action or the message that the command is not available yet, and none
// brings the program down.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>

#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "payroll/entry/record_editors_entry.h"
#include "payroll/main/company_fixture.h"
#include "payroll/main/corrections_screen.h"
#include "payroll/main/main_window_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/staff_order.h"
#include "shared/settings/settings.h"
#include "shared/ui/find_dialog.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"

namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPresenter::Kind;

const std::string kNotAvailable = "Командата още не е налична."_cp;

enum class Reaches {
  Form,          // the form of that name, shown modally
  Message,       // a message box beginning with that text
  NotAvailable,  // the command is not available yet
  OpenDialog,    // a file picker for a program
  FolderDialog,  // a folder picker
  FindDialog,    // the find dialog, shown without modality
  Nothing,       // an item without a command, or an action on the grid
  ExportToWord,  // the grid written as Test.rtf and handed to the word processor
  PrintJob,      // a print job of that name (with its title line) written in the
                 // program folder, nothing shown
  Closes,        // the main form closes
  Any,           // a command another part of the program wires: it may
                 // still say it is not available
};

struct ItemCase {
  const char* name;
  Reaches reaches;
  const char* what = nullptr;  // the form's name or the message's first line (UTF-8)
  int answer = 0;              // the button a message box is answered with
};

// The items in menu order; the main form closes last.
const ItemCase kItems[] = {
    // "Система"
    {"NCalc", Reaches::Form, "FConfCalc"},
    {"NNetwork", Reaches::Form, "FConfig"},
    {"CmWinWord", Reaches::OpenDialog},
    {"NPrintConfig", Reaches::Form, "FPrnCfg"},
    {"NZip", Reaches::Form, "FZipFiles"},
    {"NUnzip", Reaches::FolderDialog},
    {"NMonthEnd", Reaches::Message, "Текущият месец ще бъде приключен.", IDCANCEL},
    {"NMonthBackward", Reaches::Nothing},
    {"N12", Reaches::Nothing},
    {"NUsers", Reaches::Form, "FUsers"},
    {"NAbout", Reaches::Form, "FAbout"},
    // Staff is not in the test's program folder.
    {"CmStartStaff", Reaches::Message, "Липсващ файл"},
    // "Редактиране"; the staff table has no new or deleted records.
    {"NFind", Reaches::FindDialog},
    {"NEdit", Reaches::Form, "FEditStaff"},
    {"NDeficit", Reaches::Form, "FSelectField"},
    {"NStoppages", Reaches::Form, "FSelectField"},
    {"NAdvance", Reaches::Form, "FSelectField"},
    {"NSecureEmployee", Reaches::Form, "FSelectField"},
    {"NSecureEmployer", Reaches::Form, "FSelectField"},
    {"NLektHours", Reaches::Form, "FLektHours"},
    {"CmExtraHours", Reaches::Form, "FLektHours"},
    // "Изглед"
    {"CmVisibleCols", Reaches::Form, "FVisibleCols"},
    {"CmWidths", Reaches::Nothing},
    {"NSort", Reaches::Form, "FSelSort"},
    {"NChoice", Reaches::Form, "FChoice"},
    // The print program is not in the test's program folder.
    {"NPrintTable", Reaches::Message, "Липсващ файл"},
    {"CmSendTableToExcel", Reaches::Form, "FExportTable"},
    {"CmSendTableToWord", Reaches::ExportToWord},
    // "Фишове"
    {"NForm", Reaches::Form, "FForm"},
    {"NFormPrint", Reaches::Form, "FSelectBalanceMonth"},
    {"NSickCalcs", Reaches::Nothing},
    {"NPrintCongForm", Reaches::Form, "FPrintConfForm"},
    {"N30", Reaches::Form, "FRecapit"},
    {"NBaseSum", Reaches::Form, "FBaseSums"},
    // "Ведомости"
    {"NPayRollAdvance", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nАванс за месец"},
    {"NPayrollSalaries", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nВедомост Заплати, Март 2025"},
    {"NPayroll24May", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nВедомост 24-ти май"},
    {"NPayroll15Sept", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nВедомост 15-ти септември"},
    {"CmPayroll0111", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nВедомост 1-ви ноември"},
    {"NPayrollChristmas", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nВедомост Коледа"},
    {"NNPayroll13Salary", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nВедомост 13-та заплата"},
    {"CmDiferentPay", Reaches::PrintJob,
     "DataFile.txt\nHeader:\r\nВедомост Диференцирано заплащане"},
    {"CmPayrollSal13", Reaches::PrintJob, "DataFile.txt\nHeader:\r\nВедомост 13-та заплата"},
    {"CmPayrollDifPay", Reaches::PrintJob,
     "DataFile.txt\nHeader:\r\nВедомост Допълнително трудово"},
    {"CmVerticalPayroll", Reaches::Form, "FVerticalPayroll"},
    {"NKids", Reaches::Nothing},
    {"NConf", Reaches::Form, "FExtraPay"},
    {"CmShowExtraPayments", Reaches::Form, "FExtraPayments"},
    // "Корекции"
    {"NCorr", Reaches::Form, "FCorrs"},
    {"NPayCors", Reaches::Nothing},
    {"NBalCorr", Reaches::Nothing},
    {"CmCorrectCorrections", Reaches::Form, "FCorrectCorrections"},
    {"CmCorrectBalanceCorrections", Reaches::Form, "FBalanceCorrCorrs"},
    {"CmChildrenTaxes", Reaches::Nothing},
    {"CmMainTax", Reaches::Form, "FMainTax"},
    // "Експорт на данни"
    {"CmNAPDocNo1", Reaches::Form, "FNAPDocNo1"},
    {"CmNAPDocNo6", Reaches::Form, "FNOIDocNo6"},
    {"CmNAPReport73", Reaches::Form, "FNAPReport73"},
    {"CmNOI", Reaches::Nothing},
    {"N8", Reaches::Form, "FBankFile"},
    {"CmFinalExport", Reaches::Nothing},
    // "Справки"
    {"NIncomeReport", Reaches::Form, "FEmplInc"},
    {"CmEmployeeBruto", Reaches::Form, "FEmplBruto"},
    {"NSecureIncomeEmployee", Reaches::Form, "FEmplInsInc"},
    {"CmMonthIncome", Reaches::Nothing},
    {"CmTaxNotice1", Reaches::Form, "FNotice"},
    {"CmTaxNotice2", Reaches::Form, "FNotice"},
    {"CmTaxNotice3", Reaches::Form, "FNotice"},
    {"CmFireNotice", Reaches::Form, "FFireCertificate"},
    {"CmPaymentReport", Reaches::Form, "FSelectFieldRep"},
    {"CmNewReport", Reaches::Nothing},
    {"NSecureIn", Reaches::Form, "FSecureIn"},
    {"NCorrRep", Reaches::Form, "FCorrReport"},
    {"CmEmployerInsurancePayments", Reaches::Form, "FEmployerInsurancePayments"},
    {"CmBothDeclarations", Reaches::Form, "FBothDeclarations"},
    {"CmKordelin", Reaches::Message, "Създаден е файл"},
    // "Помощ"
    {"NIndex", Reaches::Any},
    // The popup menu of the grid.
    {"PMFind", Reaches::FindDialog},
    {"PMEdit", Reaches::Form, "FEditStaff"},
    {"PMDeficit", Reaches::Form, "FSelectField"},
    {"PMStoppages", Reaches::Form, "FSelectField"},
    {"PMAdvance", Reaches::Form, "FSelectField"},
    {"PMSecureEmployee", Reaches::Form, "FSelectField"},
    {"PMSecureEmployer", Reaches::Form, "FSelectField"},
    {"PMForm", Reaches::Form, "FForm"},
    {"NExit", Reaches::Closes},
};

// The record commands, walked on the statutory amounts, whose rows can be
// added and deleted.
const ItemCase kRecordItems[] = {
    {"NNew", Reaches::Form, "FMinSal"},
    {"PMNew", Reaches::Form, "FMinSal"},
    {"NDelete", Reaches::Message, "", IDCANCEL},
    {"PMDelete", Reaches::Message, "", IDCANCEL},
};

class MenuCommandsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    InstallPayrollRecordEditors();
    WriteSmallCompany(dir.path());
    SetDefaultSalariesConfig();
    // The word processor of the test: a program that does nothing.
    // The word processor and the spreadsheet program beside it: programs
    // that do nothing.
    for (const char* program : {"Word", "Excel"}) {
      WriteFileText(dir / program, "#!/bin/sh\nexit 0\n");
      fs::permissions(dir / program, fs::perms::owner_all);
    }
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    SetDefaultSalariesConfig();
  }

  // Chooses the item as the user would; a hidden item is made reachable
  // first, so that its command is walked too.
  void Choose(QAction* action) {
    const bool enabled = action->isEnabled();
    action->setEnabled(true);
    action->trigger();
    Pump();
    if (window_) action->setEnabled(enabled);
  }

  // What was shown matches what the item reaches.
  void Check(const ItemCase& item) {
    const std::vector<ScriptedPresenter::Shown>& shown = presenter.shown();
    const std::vector<std::string> messages = presenter.MessageTexts();
    const auto formShown = [&](std::string_view name) {
      return std::ranges::any_of(shown, [&](const ScriptedPresenter::Shown& s) {
        return s.kind == Kind::Form && s.form == name;
      });
    };
    const std::string what = item.what ? cp1251::FromUtf8(item.what) : std::string();
    switch (item.reaches) {
      case Reaches::Form:
        EXPECT_TRUE(formShown(what)) << "no form " << item.what;
        EXPECT_TRUE(messages.empty()) << cp1251::ToUtf8(messages.front());
        break;
      case Reaches::Message:
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front().rfind(what, 0), 0u) << cp1251::ToUtf8(messages.front());
        break;
      case Reaches::NotAvailable:
        EXPECT_EQ(messages, std::vector<std::string>{kNotAvailable});
        break;
      case Reaches::OpenDialog:
      case Reaches::FolderDialog:
        EXPECT_NE(presenter.Last(item.reaches == Reaches::OpenDialog ? Kind::Open : Kind::Folder),
                  nullptr);
        EXPECT_TRUE(messages.empty());
        break;
      case Reaches::FindDialog:
        ASSERT_NE(FindDialog(), nullptr);
        EXPECT_TRUE(FindDialog()->isVisible());
        FindDialog()->hide();
        break;
      case Reaches::Nothing:
        EXPECT_TRUE(shown.empty());
        break;
      case Reaches::ExportToWord:
        EXPECT_TRUE(shown.empty());
        EXPECT_NE(ReadFileText(dir / "Test.rtf").find("\\trowd"), std::string::npos);
        break;
      case Reaches::PrintJob: {
        EXPECT_TRUE(shown.empty());
        const std::size_t end = what.find('\n');
        const fs::path job = dir / what.substr(0, end);
        EXPECT_NE(ReadFileText(job).find(what.substr(end + 1)), std::string::npos)
            << cp1251::ToUtf8(ReadFileText(job));
        fs::remove(job);
        break;
      }
      case Reaches::Closes:
        EXPECT_TRUE(GetRegisteredTables().empty());
        break;
      case Reaches::Any:
        EXPECT_LE(messages.size(), 1u);
        break;
    }
  }

  void Walk(std::span<const ItemCase> items) {
    for (const ItemCase& item : items) {
      SCOPED_TRACE(item.name);
      QAction* action = window_->Action(item.name);
      ASSERT_NE(action, nullptr);
      presenter.Clear();
      if (item.answer != 0) presenter.AnswerMessage(item.answer);
      if (item.reaches == Reaches::ExportToWord) fs::remove(dir / "Test.rtf");
      Choose(action);
      Check(item);
    }
  }
};

TEST_F(MenuCommandsTest, EveryItemReachesItsDialogItsActionOrTheNotAvailableMessage) {
  TFMain& w = Start();
  CreateFindDialog(&w);
  CurrentSalariesConfig().wordPath.assign((dir / "Word").string());
  SelectRowById(*w.Grid(), 2);

  // Every named item of the window is walked.
  std::set<std::string> walked;
  for (const ItemCase& item : kItems) walked.insert(item.name);
  for (const ItemCase& item : kRecordItems) walked.insert(item.name);
  for (const QAction* action : w.findChildren<QAction*>()) {
    const std::string name = action->objectName().toStdString();
    if (!name.empty() && !action->menu()) {
      EXPECT_TRUE(walked.contains(name)) << name;
    }
  }

  ChooseNode(kTableMinSal);
  Walk(kRecordItems);
  ChooseNode(kTableStaff);
  SelectRowById(*w.Grid(), 2);
  Walk(kItems);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(MenuCommandsTest, SpeedButtonsAndShortcutsShareTheItemsCommands) {
  TFMain& w = Start();
  const std::map<std::string, std::string> buttons = {{"SBFind", "NFind"},
                                                      {"SBNew", "NNew"},
                                                      {"SBEdit", "NEdit"},
                                                      {"SBDelete", "NDelete"},
                                                      {"SpBtnVisibleCols", "CmVisibleCols"},
                                                      {"SpBtnWidths", "CmWidths"},
                                                      {"SpBtnPrint", "NPrintTable"},
                                                      {"SpBtnStartStaff", "CmStartStaff"}};
  for (const auto& [button, item] : buttons) {
    auto* tool = w.findChild<QToolButton*>(QString::fromStdString(button));
    ASSERT_NE(tool, nullptr) << button;
    EXPECT_EQ(tool->defaultAction(), w.Action(item)) << button;
  }
  for (const char* hidden : {"SpBtnTest", "SpBtnRepair"}) {
    auto* tool = w.findChild<QToolButton*>(hidden);
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_TRUE(tool->isHidden());
  }
  const std::map<std::string, QKeySequence> shortcuts = {
      {"NExit", QKeySequence(Qt::ALT | Qt::Key_F4)},
      {"NFind", QKeySequence(Qt::CTRL | Qt::Key_F)},
      {"NSort", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"NForm", QKeySequence(Qt::Key_F7)},
      {"NFormPrint", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"NIndex", QKeySequence(Qt::Key_F1)}};
  for (const auto& [item, key] : shortcuts) EXPECT_EQ(w.Action(item)->shortcut(), key) << item;

  // A double click on a data cell edits the row: the employee's payroll
  // data.
  w.show();
  Pump();
  presenter.Clear();
  SelectRowById(*w.Grid(), 1);
  const QRect cell = w.Grid()->CellRect(2, 1);
  QTest::mouseDClick(w.Grid()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_TRUE(std::ranges::any_of(presenter.shown(), [](const ScriptedPresenter::Shown& s) {
    return s.kind == Kind::Form && s.form == "FEditStaff";
  }));
}

// A command that needs an employee, given while another table is on show,
// takes the first employee of the staff filter; with none it says so and
// does nothing.
TEST_F(MenuCommandsTest, CommandsForAnEmployeeTakeTheFirstOfTheFilterElsewhere) {
  TFMain& w = Start();
  ChooseNode(kTableMinSal);
  std::uint32_t staff = 0;
  bool idle = false;
  presenter.AnswerForm([&](QDialog& form) {
    staff = dynamic_cast<TFCorrs&>(form).ShownStaff();
    idle = !IsRecalcBusy();
  });
  w.Action("NCorr")->trigger();
  EXPECT_EQ(staff, FirstFilteredStaff());
  EXPECT_NE(staff, 0u);
  EXPECT_TRUE(idle);

  // A division without employees.
  StaffFilter filter;
  filter.division = 999;
  SetStaffFilter(filter);
  presenter.Clear();
  w.Action("NCorr")->trigger();
  w.Action("NForm")->trigger();
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>(2, "Няма служители в подборката !"_cp));
  EXPECT_EQ(presenter.Last(Kind::Form), nullptr);
}

// On a data folder the program may not write, every editor that Edit opens
// says so and cannot be closed with OK: it never closes as if saved.
TEST_F(MenuCommandsTest, EditorsOnDataThatCannotBeWrittenOpenWithoutOk) {
  Start();
  SetReadOnlyFolder(dir.path(), EACCES);
  const std::pair<TableId, const char*> editors[] = {
      {kTableStaff, "FEditStaff"},
      {kTableMinSal, "FMinSal"},
      {kTableRecapGroups, "FEditNumberAndName"},
      {kTableTaxMonthly, "FTaxesTable"},
  };
  for (const auto& [table, name] : editors) {
    SCOPED_TRACE(name);
    ChooseNode(table);
    window_->Grid()->SetRow(1);
    presenter.Clear();
    bool okEnabled = true;
    std::string line;
    presenter.AnswerForm([&](QDialog& form) {
      for (QPushButton* button : form.findChildren<QPushButton*>()) {
        if (!button->isDefault()) continue;
        okEnabled = button->isEnabled();
        button->click();
      }
      if (const auto* label = form.findChild<QLabel*>("LblDataNotWritable"))
        line = ControlText(label);
    });
    Choose(window_->Action("NEdit"));
    const ScriptedPresenter::Shown* shown = presenter.Last(Kind::Form);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->form, name);
    EXPECT_EQ(shown->answer, QDialog::Rejected);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(line,
              "Папката с данните не може да бъде записвана: промените няма да бъдат запазени."_cp
                  .view());
    EXPECT_TRUE(presenter.MessageTexts().empty());
  }
  SetReadOnlyFolder({});
}

// On a data folder the user may not write, every command whose form writes
// it opens that form with the line saying so, an editor (its OK writes) with
// its OK disabled; the forms that only read are as usual, and a restore is
// not begun.
TEST_F(MenuCommandsTest, OnDataThatCannotBeWrittenEveryFormThatWritesSaysSo) {
  TFMain& w = Start();
  SelectRowById(*w.Grid(), 2);
  SetReadOnlyFolder(dir.path(), EACCES);
  struct Case {
    const char* command;
    const char* form;
    DataWrites writes;
  };
  constexpr DataWrites onOk = DataWrites::OnOk, inside = DataWrites::Inside;
  const Case cases[] = {
      {"NCalc", "FConfCalc", onOk},
      {"NNetwork", "FConfig", onOk},
      {"NPrintConfig", "FPrnCfg", onOk},
      {"NZip", "FZipFiles", onOk},
      {"NUsers", "FUsers", inside},
      {"NDeficit", "FSelectField", inside},
      {"NLektHours", "FLektHours", onOk},
      {"NConf", "FExtraPay", onOk},
      {"CmShowExtraPayments", "FExtraPayments", inside},
      {"NCorr", "FCorrs", inside},
      {"CmCorrectCorrections", "FCorrectCorrections", inside},
      {"CmMainTax", "FMainTax", onOk},
      {"CmNAPDocNo1", "FNAPDocNo1", inside},
      {"N8", "FBankFile", inside},
      {"NForm", "FForm", DataWrites::None},
      {"CmNAPDocNo6", "FNOIDocNo6", DataWrites::None},
      {"NSort", "FSelSort", DataWrites::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ChooseNode(kTableStaff);
    SelectRowById(*w.Grid(), 2);
    presenter.Clear();
    std::string name, line = "?";
    int defaults = 0, enabledDefaults = 0;
    presenter.AnswerForm([&](QDialog& form) {
      name = form.objectName().toStdString();
      line = DataNotWritableLine(&form);
      // OK: the button so named, else the default one.
      const QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
      const bool named = form.findChild<QPushButton*>("BtnOk") != nullptr;
      for (const QPushButton* button : buttons)
        if (named ? button->objectName() == "BtnOk" : button->isDefault()) {
          ++defaults;
          enabledDefaults += button->isEnabled() ? 1 : 0;
        }
    });
    Choose(window_->Action(c.command));
    EXPECT_EQ(name, c.form);
    EXPECT_EQ(line, c.writes == DataWrites::None ? std::string() : DataNotWritableText());
    if (c.writes == onOk) {
      EXPECT_GT(defaults, 0);
      EXPECT_EQ(enabledDefaults, 0);
    }
    EXPECT_TRUE(presenter.MessageTexts().empty()) << cp1251::ToUtf8(presenter.MessageTexts().front());
  }
  // The restore says so at once and asks for no folder.
  presenter.Clear();
  presenter.AnswerFolder(dir.path().string());
  Choose(window_->Action("NUnzip"));
  EXPECT_EQ(presenter.Last(Kind::Folder), nullptr);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_TRUE(presenter.MessageTexts()[0].starts_with(
      "Папката с данните не може да бъде записвана:"_cp.c_str()));
  SetReadOnlyFolder({});
}

TEST_F(MenuCommandsTest, TheChosenWordProcessorIsKeptInTheSettings) {
  TFMain& w = Start();
  const std::string chosen = (dir / "Word").string();
  presenter.AnswerOpen(chosen);
  w.Action("CmWinWord")->trigger();
  EXPECT_EQ(CurrentSalariesConfig().wordPath.str(), chosen);
  SetDefaultSalariesConfig();
  LoadSalariesConfig();
  EXPECT_EQ(CurrentSalariesConfig().wordPath.str(), chosen);
  // Cancelled: the path stays.
  w.Action("CmWinWord")->trigger();
  EXPECT_EQ(CurrentSalariesConfig().wordPath.str(), chosen);
}

// On data that cannot be written, "Директория на WORD..." says so before its
// picker, as a settings dialog does, and the choice is not stored.
TEST_F(MenuCommandsTest, OnDataThatCannotBeWrittenTheWordProcessorChoiceSaysSo) {
  TFMain& w = Start();
  const std::vector<std::uint8_t> settings = ReadFileBytes(dir / "Salaries.cfg");
  SetReadOnlyFolder(dir.path(), EACCES);
  presenter.Clear();
  presenter.AnswerOpen((dir / "Word").string());
  w.Action("CmWinWord")->trigger();
  SetReadOnlyFolder({});
  ASSERT_EQ(presenter.shown().size(), 2u);
  EXPECT_EQ(presenter.shown()[0].kind, Kind::Message);
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{DataNotWritableText()});
  EXPECT_EQ(presenter.shown()[1].kind, Kind::Open);
  EXPECT_EQ(ReadFileBytes(dir / "Salaries.cfg"), settings);
}

}  // namespace
