// A new user's walk through the personnel program's documents: on a sample
// folder laid out as the run script lays it out (the sample company and the
// shipped templates written by MakeSampleData), every command that fills a
// template makes its document, and the word processor reads the filled
// values in each.
#include <QComboBox>
#include <QDialog>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/agencies/noi_documents.h"
#include "personnel/agencies/nssi_files.h"
#include "platform/codepage.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "testsupport/readers.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class StaffDocumentWalkTest : public StaffAgencyCommandTest {
 protected:
  // Runs the command, whose form the script answers, and keeps a copy of
  // each document it opened, in turn, under the names given; the command
  // asks nothing but the questions given and says nothing else.
  void Walk(const char* command, std::function<void(QDialog&)> script,
            std::initializer_list<const char*> names, std::size_t questions = 0) {
    SCOPED_TRACE(command);
    presenter.Clear();
    presenter.AnswerForm(std::move(script));
    Choose(command);
    const std::vector<std::string> messages = presenter.MessageTexts();
    EXPECT_EQ(messages.size(), questions)
        << (messages.empty() ? std::string() : cp1251::ToUtf8(messages.back()));
    // Documents opened one after the other may be read in one go.
    std::vector<std::string> opened;
    while (opened.size() < names.size()) {
      const std::string started = programs.StartedWith();
      ASSERT_TRUE(started.ends_with(".rtf\n")) << started;
      for (const std::string& line : SplitText(started.substr(0, started.size() - 1), '\n'))
        opened.push_back(line);
    }
    ASSERT_EQ(opened.size(), names.size());
    for (std::size_t n = 0; n < opened.size(); ++n) Keep(opened[n], names.begin()[n]);
  }
  void Keep(const fs::path& document, const std::string& name) {
    const fs::path copy = kept.path() / (name + ".rtf");
    ASSERT_TRUE(fs::copy_file(document, copy)) << document;
    documents.push_back(copy);
  }

  StartedPrograms programs{dir.path()};
  TempDir kept;
  std::vector<fs::path> documents;
};

TEST_F(StaffDocumentWalkTest, EveryCommandFillsItsShippedTemplate) {
  ASSERT_TRUE(LayOutSampleFolder(dir.path(), MAKE_SAMPLE_DATA_PROGRAM));
  ASSERT_TRUE(StartAsTheProgram());
  // The word processor, chosen once the program has read its settings.
  programs.WriteRecorder(dir / "writer");
  CurrentStaffSettings().wordPath.assign((dir / "writer").string());
  const std::uint32_t employee = Ids().at(0);
  SelectRow(employee);
  // The user has marked the contract as awaiting its art. 62 notice.
  RecordBuffer contract{};
  ASSERT_TRUE(TableReadRecord(kTableContracts, employee, contract));
  ASSERT_TRUE(WriteFlagBit(contract, kContractFieldNoticePending, true));
  ASSERT_TRUE(TableReplaceRecord(kTableContracts, contract));

  Walk("NFillTemplate",
       [](QDialog& form) {
         ClickControl(&form, "BtnFillIn");
         form.reject();
       },
       {"Contract"});
  for (const auto& [type, name] : {std::pair{0, "HolidayReport"}, std::pair{1, "HolidayRest"}})
    Walk("NHolidayReport",
         [type](QDialog& form) {
           FindControl<QComboBox>(&form, "CBReportType")->setCurrentIndex(type);
           ClickControl(&form, "BtnOk");
           form.reject();
         },
         {name});
  Walk("NNotice",
       [](QDialog& form) {
         ClickControl(&form, "BtnPrint");
         form.reject();
       },
       {"Notice_62_1"});
  Walk("NCoverLetter", [](QDialog& form) { ClickControl(&form, "BtnOk"); }, {"Letter_621"});
  const fs::path xml = kept.path() / "ETZ.xml";
  Walk("NDigitalRecords",
       [this, &xml](QDialog& form) {
         ClickControl(&form, "BtnAddToFile");
         ClickControl(&form, "BtnPrint");
         SetControlText(FindControl<QComboBox>(&form, "CmbFile"), xml.string());
         presenter.AnswerMessage(IDOK);  // the covering letter, please
         ClickControl(&form, "BtnFile");
         form.reject();
       },
       {"Notice_ETZ", "Letter_ETZ"}, 1);

  // The sample keeps no benefit documents to send, so the letters of those
  // files are filled for the sample's employer, representative and carrier.
  personnel::NoiFileRun run;
  run.month = 12;
  run.year = 2015;
  const fs::path noi =
      personnel::MakeCoveringLetter(kept.path(), {1, 1, 1, {10, 12, 2015}, {}}, run)
          .value_or(fs::path());
  ASSERT_FALSE(noi.empty());
  Keep(noi, "CoveringLetter");
  const fs::path nssi = dir / "NssiDocuments" / "Pril9.rtf";
  ASSERT_TRUE(MakeNssiLetter(nssi, {1, 1, 1, 2, 0}));
  Keep(nssi, "NssiLetter2016");
  ASSERT_EQ(documents.size(), 9u);

  TempDir text;
  ASSERT_EQ(ConvertToTextWithWordProcessor(documents, text.path()), 0);
  const auto utf8 = [](TableId table, std::uint32_t id, FieldTag tag) {
    return cp1251::ToUtf8(TableGetFieldText(table, id, tag));
  };
  const std::string employer = utf8(kTableEmployers, 1, kEmployerFieldName);
  const auto& [first, middle, last] = kCarrierFieldNames;
  const std::string carrier = utf8(kTableCarriers, 1, first) + " " +
                              utf8(kTableCarriers, 1, middle) + " " + utf8(kTableCarriers, 1, last);
  for (const fs::path& document : documents) {
    const std::string name = document.stem().string();
    SCOPED_TRACE(name);
    const std::string words = ReadFileText(text / (name + ".txt"));
    EXPECT_EQ(words.find('<'), std::string::npos) << words;
    if (name == "Notice_ETZ") {
      // The notice names the employer by its code alone.
      EXPECT_NE(words.find(utf8(kTableEmployers, 1, kEmployerFieldEik)), std::string::npos)
          << words;
    } else {
      EXPECT_NE(words.find(employer), std::string::npos) << words;
    }
    if (name == "Letter_621" || name == "CoveringLetter" || name == "NssiLetter2016") {
      EXPECT_NE(words.find(carrier), std::string::npos) << words;
    } else if (name != "Letter_ETZ") {
      const std::uint32_t namedEmployee = StaffNamedInText(words);
      ASSERT_NE(namedEmployee, 0u) << words;
      EXPECT_NE(words.find(utf8(kTableStaff, namedEmployee, kStaffFieldLastName)),
                std::string::npos)
          << words;
    }
  }
  // The letter of the art. 62 file counts the notice that waits.
  const std::string letter = ReadFileText(text / "Letter_621.txt");
  const std::size_t regular = letter.find("Редовни данни");
  ASSERT_NE(regular, std::string::npos) << letter;
  const std::size_t count = letter.find_first_not_of(" \t\n", regular + std::strlen("Редовни данни"));
  ASSERT_NE(count, std::string::npos) << letter;
  EXPECT_EQ(letter[count], '1') << letter;
}

}  // namespace
