// A new user's walk through the payroll program's documents: on a sample
// folder laid out as the run script lays it out (the sample company and the
// shipped templates written by MakeSampleData), every command that fills a
// template makes its document, and the word processor reads the filled
// values in each.
#include <QAction>
#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "payroll/entry/record_editors_entry.h"
#include "payroll/main/main_window_fixture.h"
#include "platform/codepage.h"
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
    if (name == "Protocol") {
      // The months of the declaration file stay as typed until a file is
      // made; the carrier is filled in.
      const auto& [first, middle, last] = kCarrierFieldNames;
      EXPECT_NE(words.find(cp1251::ToUtf8(TableGetFieldText(kTableCarriers, 1, first)) + " " +
                           cp1251::ToUtf8(TableGetFieldText(kTableCarriers, 1, middle)) + " " +
                           cp1251::ToUtf8(TableGetFieldText(kTableCarriers, 1, last))),
                std::string::npos)
          << words;
    } else {
      EXPECT_EQ(words.find('<'), std::string::npos) << words;
    }
  }
}

}  // namespace
