/*
 * Runs the carrier letter from template to started word processor on a small company folder. The
 * fixture writes the carriers, the small-documents record and an RTF template, and points the
 * settings at a recorder program, so a test can read both the letter on disk and the path the
 * program was started with. Messages go to a scripted presenter in place of real windows. The
 * settings and the chosen carrier outlive a test, so the fixture puts them back.
 */
#include "payroll/declarations/forms/carrier_letter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "payroll/declarations/declaration_file.h"
#include "payroll/declarations/declaration_fixture.h"
#include "payroll/declarations/forms/nap_pickers.h"
#include "shared/records/builtin_columns.h"
#include "shared/settings/settings.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

// Binary mode keeps the bytes as written, with no line end conversion.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CarrierLetterTest : public DeclarationCompany, public WithQtApplication {
 protected:
  void SetUp() override {
    DeclarationCompany::SetUp();
    RecordFileBuilder()
        .Column({10, 1, 40, "ИМЕ"_cp, "Име"_cp})
        .Column({12, 1, 40, "ФАМИЛИЯ"_cp, "Фамилия"_cp})
        .Add(TestRecord(8).Text(10, "Ivan").Text(12, "Kolev"))
        .WriteTo(dir / "Carriers.dat");
    // The tables are registered only after their files are written.
    ASSERT_TRUE(RegisterTable(kTableCarriers, "./Carriers.dat"));
    RecordFileBuilder().Add(TestRecord(6).Text(3, "Protocol.rtf")).WriteTo(dir / "SmallDoc.dat");
    ASSERT_TRUE(RegisterTable(kTableDocumentTemplates, "./SmallDoc.dat"));
    std::filesystem::create_directories(dir / "Blanks");
    // Holds the four fields of the last file and the month, one carriers column and one unknown
    // name, separated by bars so that a test can compare the whole run of values.
    std::ofstream(dir / "Blanks" / "Protocol.rtf", std::ios::binary)
        << "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 "
        << std::string("<ТЕК_МЕСЕЦ>|<ОТ_МЕСЕЦ>|<ДО_МЕСЕЦ>|<ЗАПИСИ>|<ПР, ФАМИЛИЯ>|<ДРУГО>}"_cp);
    const std::filesystem::path writer = dir / "writer";
    programs.WriteRecorder(writer);
    saved = CurrentSalariesConfig().wordPath.str();
    CurrentSalariesConfig().wordPath.assign(writer.string());
    // Each test starts without a carrier and chooses one itself when it needs it.
    SetChosenCarrier(0);
  }
  void TearDown() override {
    CurrentSalariesConfig().wordPath.assign(saved);
    SetChosenCarrier(0);
    DeclarationCompany::TearDown();
  }
  std::filesystem::path Letter() const { return dir / "Docs" / "Letter_NII1.rtf"; }
  std::string StartedWith() { return programs.StartedWith(); }

  StartedPrograms programs{dir.path()};
  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, so it is destroyed first.
  ScopedPresenter scoped{presenter};
  std::string saved;
};

}  // namespace

TEST_F(CarrierLetterTest, FilledFromTheLastFileAndTheCarrierAndOpened) {
  ASSERT_TRUE(WriteNapFileSummary({11, 2024, 2, 2025, 37}));
  SetChosenCarrier(8);
  PrintNapCarrierLetter(nullptr, kPlain);
  EXPECT_EQ(StartedWith(), Letter().string() + "\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  const std::string letter = ReadAll(Letter());
  // The fields in template order: current month, first and last month of the summary, its count,
  // the carrier's name, and nothing for the unknown field, hence the bar right before the brace.
  EXPECT_NE(letter.find("03.2025|11.2024|02.2025|37|Kolev|}"), std::string::npos) << letter;
}

TEST_F(CarrierLetterTest, WithoutASummaryTheMonthsStayAsTyped) {
  SetChosenCarrier(8);
  ASSERT_TRUE(PrintCarrierLetter(nullptr, "Protocol.rtf", kCarrierLetterName, kPlain));
  EXPECT_EQ(StartedWith(), Letter().string() + "\n");
  const std::string letter = ReadAll(Letter());
  // Only the two month fields of the summary keep their angle brackets; the count is filled as 0.
  EXPECT_EQ(std::count(letter.begin(), letter.end(), '<'), 2) << letter;
  EXPECT_NE(letter.find(">|0|Kolev|}"), std::string::npos) << letter;
}

TEST_F(CarrierLetterTest, NoCarrierNoLetter) {
  PrintNapCarrierLetter(nullptr, kPlain);
  EXPECT_EQ(presenter.MessageTexts(), (std::vector<std::string>{"Не е избран приносител."_cp}));
  EXPECT_FALSE(std::filesystem::exists(Letter()));
  PrintNapCarrierLetter(nullptr, 0);  // no employee: nothing at all
  // Still the one message of the first call, so the second added none.
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);
}

// A letter that was not made is said and never opened: the word processor
// configured here is gone, so an attempt to open would ask for another.  A
// template that cannot be read is said with the path it was looked for at.
TEST_F(CarrierLetterTest, OnlyALetterJustMadeIsOpened) {
  SetChosenCarrier(8);
  CurrentSalariesConfig().wordPath.assign((dir / "gone" / "WinWord.exe").string());
  // Not made: with no employee nothing was written, so no reason is known.
  const std::string notMade =
      std::string("Грешка при създаване на файл\r\n"_cp) + Letter().string();
  // A plain file stands where the folder should be, which gives the "not a directory" error.
  const std::string notSaved = FileNotCreatedMessage(Letter(), ENOTDIR);
  struct Case {
    const char* templateName;
    std::uint32_t staffId;
    bool docsWritable;
    bool templateRead;
  };
  const std::vector<Case> cases{
      {"Missing.rtf", kPlain, true, false},
      {"../x", kPlain, true, false},
      {"../Blanks/Protocol.rtf", kPlain, true, false},
      {"a/b.rtf", kPlain, true, false},
      {"Blanks\\Protocol.rtf", kPlain, true, false},
      {"..", kPlain, true, false},
      {"", kPlain, true, false},
      {"Protocol.rtf", 0, true, true},
      {"Protocol.rtf", kPlain, false, true},  // the letter cannot be saved
  };
  // These files exist, so the names with a path in them are refused for their form and not because
  // nothing is there.
  std::filesystem::create_directories(dir / "Blanks" / "a");
  std::ofstream(dir / "Blanks" / "a" / "b.rtf") << "{\\rtf1}";
  std::ofstream(dir / "x") << "{\\rtf1}";
  for (const Case& c : cases) {
    presenter.Clear();
    // The file stays in the way of the folder from here on, so this case has to come last.
    if (!c.docsWritable) std::ofstream(dir / "Docs") << "a file where the folder should be";
    EXPECT_FALSE(PrintCarrierLetter(nullptr, c.templateName, kCarrierLetterName, c.staffId))
        << c.templateName;
    const std::string said = !c.templateRead
                                 ? MissingTemplateMessage(TemplateFilePath(c.templateName))
                             : c.docsWritable ? notMade
                                              : notSaved;
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{said}) << c.templateName;
    EXPECT_FALSE(std::filesystem::is_regular_file(Letter())) << c.templateName;
  }
}
