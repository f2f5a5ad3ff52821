/*
 * Writes small templates, runs the fillers on them and compares the text of the documents they
 * save. SetUp() prepares one employee with a leave kind and a contract amount, and names a
 * recorder as the word processor, so a test can read which document was opened. Messages go to the
 * scripted presenter, where a test can check that one came or that none did.
 */
#include "personnel/records/fill_documents.h"

#include <gtest/gtest.h>

#include "personnel/leave/leave_fixture.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

using personnel::EmployeeDocumentName;
using personnel::FillKind;
using personnel::FillTemplateAndOpen;

constexpr std::uint32_t kEmployee = 1;
constexpr int kLeave = 12000;

class FillDocumentsTest : public LeaveDataTest, public WithQtApplication {
 protected:
  // Kinds and staff are filled in before Start(); the payroll table and the due days are set up
  // after it. The word processor's path is set last, on top of the default settings.
  void SetUp() override {
    kinds.push_back(LeaveKind(kLeave, "01.01", "20").Text(kKindFieldFullName, "Платен отпуск"_cp));
    staff.push_back(TestRecord(kEmployee)
                        .Text(kStaffFieldNumber, "7")
                        .Text(kStaffFieldPersonalNumber, "8001011234"));
    Start();
    RecordFileBuilder()
        .Add(TestRecord(kEmployee).Text(SalDataKindField(10100), "1234.50"))
        .WriteTo(dir / "SalData.dat");
    ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
    CreateStaffDueDays();
    writer = dir / "writer";
    programs.WriteRecorder(writer);
    CurrentStaffSettings() = DefaultStaffSettings();
    CurrentStaffSettings().wordPath.assign(writer.string());
    std::filesystem::create_directories(dir / "Blanks");
  }
  // The settings are shared by the whole program; without this the path of the recorder would stay
  // in them for later tests.
  void TearDown() override { CurrentStaffSettings() = DefaultStaffSettings(); }

  // A template of the placeholders, one cell each between '|'.
  void Template(std::string_view name, std::initializer_list<const char*> fields) {
    std::string body;
    for (const char* f : fields) body += "<" + cp1251::FromUtf8(f) + ">|";
    WriteFileText(dir / "Blanks" / name,
                  "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 " + body + "\\par }");
  }
  std::string Document(std::string_view name) const {
    return ReadRtfText(ReadFileText(dir / "Docs" / name)).value_or("<none>");
  }

  StartedPrograms programs{dir.path()};
  std::filesystem::path writer;
  ScriptedPresenter presenter;
  // Declared after `presenter`, which it refers to: members are built in this order and destroyed
  // in reverse.
  ScopedPresenter scoped{presenter};
};

TEST_F(FillDocumentsTest, AContractIsFilledAndOpened) {
  // The entry must be for the year of the settings, which the filler asks for. The extra leave
  // gets no entry and therefore prints 0.
  UpdateStaffDueDays({kEmployee, kLeave, std::uint16_t(GetSystemSettings().CurrentYear()), 25});
  Template("Contract.rtf", {"ГОД_ОТП", "ДОП_ОТП1", "СУМА_ПКС", "ХХ, УУ", "ДРУГО"});
  FillTemplateAndOpen("Contract.rtf", "C8001011234.rtf", kEmployee, FillKind::kContract, nullptr);
  EXPECT_EQ(programs.StartedWith(), (dir / "Docs" / "C8001011234.rtf").string() + "\n");
  // The 16 characters are the whole line with its break: 25 days due, 0 extra days, the amount,
  // and two placeholders that come out empty.
  EXPECT_EQ(Document("C8001011234.rtf").substr(0, 16), "25|0|1234.50|||\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

TEST_F(FillDocumentsTest, ADocumentNotMadeIsSaidAndNothingOpens) {
  // An older document of that name is never shown as the new one.
  std::filesystem::create_directories(dir / "Docs");
  WriteFileText(dir / "Docs" / "Contract1.rtf", "{\\rtf1 old\\par }");
  FillTemplateAndOpen("Contract.rtf", "Contract1.rtf", kEmployee, FillKind::kContract, nullptr);
  // The template is missing: its path is said.
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{MissingTemplateMessage(dir / "Blanks" / "Contract.rtf")});
  EXPECT_EQ(ReadFileText(dir / "Docs" / "Contract1.rtf"), "{\\rtf1 old\\par }");
  // The next document made is the first one opened.
  Template("Annex.rtf", {"ДРУГО"});
  FillTemplateAndOpen("Annex.rtf", "Annex1.rtf", kEmployee, FillKind::kAgreement, nullptr);
  // A single recorded path also proves that the failed attempt before it started nothing.
  EXPECT_EQ(programs.StartedWith(), (dir / "Docs" / "Annex1.rtf").string() + "\n");
}

TEST_F(FillDocumentsTest, TheDocumentNameTakesOnlyATenDigitNumber) {
  // The numbers with slashes are ten characters long, so they are turned down for their characters
  // and not for their length; the nine and eleven digit numbers test the length.
  const struct {
    const char* number;
    const char* name;
  } cases[] = {{"8001011234", "C8001011234.rtf"}, {"800101123", "CContract1.rtf"},
               {"80010112345", "CContract1.rtf"}, {"../../1234", "CContract1.rtf"},
               {"12/4567890", "CContract1.rtf"},  {"", "CContract1.rtf"}};
  for (const auto& c : cases)
    EXPECT_EQ(EmployeeDocumentName("C%s.rtf", c.number, "Contract1"), c.name) << c.number;
}

TEST_F(FillDocumentsTest, ALeaveOrderTakesTheFirstThreeMarkedAbsences) {
  // Given out of order on purpose. Sorted, the marked ones are 4 to 8 March with 5 days, 1 to 2
  // April with 2, 6 May with 1 and 3 to 7 June, which is the fourth and left out. That gives 8
  // days from 04.03 to 06.05; the unmarked 2 May is not counted. One of the two April days is
  // booked to 2023, so the second place prints 1 and 1.
  SetAbsences(kEmployee, {Absence(kLeave, {3, 6, 2024}, {7, 6, 2024}, 0, 2),
                          Absence(kLeave, {4, 3, 2024}, {8, 3, 2024}, 0, 2),
                          Absence(kLeave, {1, 4, 2024}, {2, 4, 2024}, 1, 2),
                          Absence(kLeave, {2, 5, 2024}, {2, 5, 2024}, 0, 0),
                          Absence(kLeave, {6, 5, 2024}, {6, 5, 2024}, 0, 2)});
  Template("Order.rtf", {"ДНИ", "ОТ_ДАТА", "ДО_ДАТА", "ДНИ1", "ОТПУСК1", "ДНИ2", "ДНИ2_МГ",
                         "ОТПУСК2_МГ", "ДНИ3", "ДНИ1_2009", "ОТПУСК1_2009", "ДРУГО"});
  ASSERT_TRUE(personnel::FillLeaveOrder(kEmployee, "Order.rtf", "O1.rtf"));
  EXPECT_EQ(Document("O1.rtf"),
            cp1251::FromUtf8("8|04.03.2024|06.05.2024|5|Платен отпуск за 2024 г.|1|1|"
                             "Платен отпуск за 2023 г.|1|...|...||\n"));
}

TEST_F(FillDocumentsTest, OldRestsAreNamedByTheYearOfTheAbsence) {
  const struct {
    const char* name;
    CalendarDate first, last;
    const char* expected;
  } cases[] = {
      {"2012", {5, 3, 2012}, {9, 3, 2012}, "2|Платен отпуск за 2010 г.|3|"},
      {"2013", {4, 3, 2013}, {8, 3, 2013}, "2|Платен отпуск за 2011 г.|3|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AbsenceItem a = Absence(kLeave, c.first, c.last, 0, 2);
    // Both periods are Monday to Friday, so 5 days less the 2 booked leave 3. The same placeholder
    // must take its 2 days from a different field on each side of 2013.
    if (c.first.year < 2013)
      a.rest2010 = 2;
    else
      a.restYearBefore = 2;
    SetAbsences(kEmployee, {a});
    Template("Order.rtf", {"ДНИ1_ПМГ", "ОТПУСК1_ПМГ", "ДНИ1"});
    ASSERT_TRUE(personnel::FillLeaveOrder(kEmployee, "Order.rtf", "O1.rtf"));
    EXPECT_EQ(Document("O1.rtf"), cp1251::FromUtf8(c.expected) + "\n");
  }
}

TEST_F(FillDocumentsTest, ALeaveOrderWithoutMarkedAbsencesIsRefused) {
  SetAbsences(kEmployee, {Absence(kLeave, {4, 3, 2024}, {8, 3, 2024})});
  Template("Order.rtf", {"ДНИ"});
  // Goes through the opening function to show that the refusal's own message is the only one, with
  // no second message about a document not made.
  FillTemplateAndOpen("Order.rtf", "O1.rtf", kEmployee, FillKind::kLeaveOrder, nullptr);
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{"Няма заповеди !"_cp});
  EXPECT_FALSE(std::filesystem::exists(dir / "Docs" / "O1.rtf"));
}

}  // namespace
