// A new user's walk through the payroll program's documents: on a sample
// folder laid out as the run script lays it out (the sample company and the
// shipped templates written by MakeSampleData), every command that fills a
// template makes its document, and the word processor reads the filled
// values in each.
#include <QAction>
#include <QDialog>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "payroll/engine/engine_state.h"
#include "payroll/entry/record_editors_entry.h"
#include "payroll/main/main_window_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/settings.h"
#include "testsupport/readers.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PayrollDocumentWalkTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    InstallPayrollRecordEditors();
    SetDefaultSalariesConfig();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    SetDefaultSalariesConfig();
  }

  // Runs the command, whose form the script answers, and keeps a copy of the
  // document it opened under the name given.
  void Walk(const char* command, std::function<void(QDialog&)> script, const std::string& name) {
    SCOPED_TRACE(command);
    presenter.Clear();
    presenter.AnswerForm(std::move(script));
    QAction* action = window_->Action(command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    Pump();
    EXPECT_TRUE(presenter.MessageTexts().empty()) << cp1251::ToUtf8(presenter.MessageTexts()[0]);
    std::string opened = programs.StartedWith();
    ASSERT_TRUE(opened.ends_with(".rtf\n")) << opened;
    opened.pop_back();
    const fs::path copy = kept.path() / (name + ".rtf");
    ASSERT_TRUE(fs::copy_file(opened, copy));
    documents.push_back(copy);
  }

  StartedPrograms programs{dir.path()};
  TempDir kept;
  std::vector<fs::path> documents;
};

void Press(QDialog& form, std::initializer_list<const char*> buttons) {
  for (const char* button : buttons) ClickControl(&form, button);
  form.reject();
}

TEST_F(PayrollDocumentWalkTest, EveryCommandFillsItsShippedTemplate) {
  ASSERT_TRUE(LayOutSampleFolder(dir.path(), MAKE_SAMPLE_DATA_PROGRAM));
  Start();
  ChooseNode(kTableStaff);
  // The word processor, chosen once the program has read its settings.
  programs.WriteRecorder(dir / "writer");
  CurrentSalariesConfig().wordPath.assign((dir / "writer").string());

  for (const auto& [command, name] : {std::pair{"CmTaxNotice1", "Tax1"},
                                      std::pair{"CmTaxNotice2", "Tax2"},
                                      std::pair{"CmTaxNotice3", "Tax3"}})
    Walk(command, [](QDialog& form) { Press(form, {"BtnPrint"}); }, name);
  Walk("CmEmployeeBruto", [](QDialog& form) { Press(form, {"BtnCreate", "BtnPrint"}); }, "Bruto");
  Walk("CmFireNotice", [](QDialog& form) { Press(form, {"BtnCreate", "BtnPrint"}); },
       "Udostoverenie");
  Walk("NSecureIncomeEmployee", [](QDialog& form) { Press(form, {"BtnPrint"}); }, "SD");
  Walk("CmNAPDocNo6",
       [](QDialog& form) {
         FillControl(&form, "EditPayDate1", "10.01.2027");
         FillControl(&form, "EditPayDate2", "10.01.2027");
         Press(form, {"BtnPrint"});
       },
       "Decl6");
  // The declaration-1 file of the month, which the carrier's protocol
  // reports on: the month marked for everybody, then the file.
  presenter.Clear();
  presenter.AnswerForm([this](QDialog& form) {
    presenter.AnswerForm([](QDialog& picker) {
      auto* months = FindControl<QListWidget>(&picker, "CLBMonths");
      ASSERT_GT(months->count(), 0);
      months->item(months->count() - 1)->setCheckState(Qt::Checked);  // the current month
      ClickControl(&picker, "BtnOk");
    });
    presenter.AnswerMessage(IDOK);  // the months the same for everybody
    form.findChild<QAction*>("CmPeriod")->trigger();
    presenter.AnswerForm([this](QDialog& picker) {
      FillControl(&picker, "CmbFileName", (dir / "EMPL.TXT").string());
      ClickControl(&picker, "BtnOk");
    });
    form.findChild<QAction*>("CmFile")->trigger();
    form.reject();
  });
  window_->Action("CmNAPDocNo1")->trigger();
  Pump();
  // One record for each person: the sample's two contracts of one person
  // make one.
  std::set<std::string> persons;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n)
    persons.insert(TableGetFieldText(kTableStaff, TableRecordIdAt(kTableStaff, n),
                                     kStaffFieldPersonalNumber));
  const std::string records = StrPrintf("%zu", persons.size());
  ASSERT_FALSE(presenter.MessageTexts().empty());
  EXPECT_EQ(presenter.MessageTexts().back(),
            std::string("Файлът е създаден успешно.\r\nБроят на записите е "_cp) + records + ".");
  // The protocol of the carrier, the sample's only one, from the
  // declaration-1 screen.
  Walk("CmNAPDocNo1",
       [](QDialog& form) {
         auto* print = form.findChild<QAction*>("CmPrint");
         ASSERT_NE(print, nullptr);
         print->trigger();
         form.reject();
       },
       "Protocol");
  ASSERT_EQ(documents.size(), 8u);

  TempDir text;
  ASSERT_EQ(ConvertToTextWithWordProcessor(documents, text.path()), 0);
  const std::string employer =
      cp1251::ToUtf8(TableGetFieldText(kTableEmployers, 1, kEmployerFieldName));
  ASSERT_FALSE(employer.empty());
  for (const fs::path& document : documents) {
    const std::string name = document.stem().string();
    SCOPED_TRACE(name);
    const std::string words = ReadFileText(text / (name + ".txt"));
    EXPECT_NE(words.find(employer), std::string::npos) << words;
    if (name == "Decl6") {
      EXPECT_NE(words.find("ДЕКЛАРАЦИЯ"), std::string::npos) << words;
    } else if (name != "Protocol") {
      const std::uint32_t employee = StaffNamedInText(words);
      ASSERT_NE(employee, 0u) << words;
      EXPECT_NE(words.find(cp1251::ToUtf8(
                    TableGetFieldText(kTableStaff, employee, kStaffFieldLastName))),
                std::string::npos)
          << words;
    }
    EXPECT_EQ(words.find('<'), std::string::npos) << words;
    if (name == "Protocol") {
      // The month of the file, from and to, and its records; the carrier.
      const std::string month = StrPrintf("%02d.%04d", GetEngineMonth(), GetEngineYear());
      int months = 0;
      for (std::size_t at = words.find(month); at != std::string::npos;
           at = words.find(month, at + 1))
        ++months;
      EXPECT_EQ(months, 3) << words;  // that of the handing over too
      const std::size_t caption = words.find("Брой записи");
      ASSERT_NE(caption, std::string::npos) << words;
      const std::size_t count =
          words.find_first_not_of(" \t\n", caption + std::string_view("Брой записи").size());
      ASSERT_NE(count, std::string::npos) << words;
      EXPECT_EQ(words.substr(count, records.size()), records) << words;
      EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(words[count + records.size()])))
          << words;
      const auto& [first, middle, last] = kCarrierFieldNames;
      EXPECT_NE(words.find(cp1251::ToUtf8(TableGetFieldText(kTableCarriers, 1, first)) + " " +
                           cp1251::ToUtf8(TableGetFieldText(kTableCarriers, 1, middle)) + " " +
                           cp1251::ToUtf8(TableGetFieldText(kTableCarriers, 1, last))),
                std::string::npos)
          << words;
    }
  }
}

}  // namespace
