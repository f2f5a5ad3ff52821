/*
 * Checks the document line, the circumstances line, the stored tables and the search for an
 * absence covering a date. The first tests work on text alone: they format a document, count or
 * pick fields, and parse it again. The table tests open the documents in a data folder for each
 * test and close them afterwards, and one of them runs a second process on the same folder to
 * check that edits from both sides are merged. The last fixture writes a small table of payment
 * kinds before it opens the absences.
 */
#include "personnel/agencies/benefit_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personnel/agencies/nssi_data.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/payments_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "shared/text/line_text.h"
#include "shared/text/text_lines.h"
#include "shared/text/line_changes.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"

namespace {

// A document with every field given.
BenefitDocument FullDocument() {
  // The fifteen dates all differ, so two dates swapped between writing and reading would break the
  // comparison. The article and the two states are not old values, which parsing would change.
  BenefitDocument d;
  d.number = 7;
  d.employee = 12;
  d.appendix = kAppendix10;
  d.operation = kOperationCorrect;
  d.flags = kBenefitWriteToFile | kBenefitInsuredForRisk | kBenefitHourlyIncome;
  // Exactly 12 characters, the full width of a sheet number, so nothing is cut.
  d.sheetNumber = "E20261234567";
  d.benefitType = 8;
  d.leaveArticle = 20;
  d.issueDate = {1, 2, 2026};
  d.fromDate = {2, 2, 2026};
  d.toDate = {3, 3, 2026};
  d.workingDays = 21;
  d.registerNumber = "Z-15/2026"_cp;
  d.registerDate = {4, 2, 2026};
  d.declarationNumber = "D-7";
  d.declarationDate = {5, 2, 2026};
  d.children = 0x5;
  d.dischargeDate = {6, 2, 2026};
  d.adoptionDate = {7, 2, 2026};
  // The court date is the last in the line; having it set keeps all 65 fields from being trimmed
  // at the end.
  d.courtDate = {8, 2, 2026};
  d.contractCount = 2;
  d.certificateNumber = 9999;
  d.sixMonthState = 2;
  d.sixMonthDate = {9, 2, 2026};
  d.twelveMonthState = 1;
  d.twelveMonthDate = {10, 2, 2026};
  d.transferFrom = {11, 2, 2026};
  d.transferTo = {12, 2, 2026};
  d.transferOrderNumber = "T-1";
  d.transferOrderDate = {13, 2, 2026};
  d.incomeBase = 4567;
  d.accountState = 2;
  d.circumstancesNumber = "C-9";
  d.circumstancesNumberDate = {14, 2, 2026};
  d.circumstancesDate = {15, 2, 2026};
  return d;
}

int FieldCount(const std::string& line) {
  // One more field than separators; the CR LF counts as part of the last field.
  return int(std::count(line.begin(), line.end(), ';')) + 1;
}

TEST(BenefitDocumentLine, EveryFieldComesBackInItsPlace) {
  const BenefitDocument d = FullDocument();
  const std::string line = FormatBenefitDocumentLine(d);
  EXPECT_EQ(FieldCount(line), 65);
  // The flags are 1 + 0x100 + 0x400 = 1281. The 22 characters stop after the eighth character of
  // the sheet number.
  EXPECT_EQ(line.substr(0, 22), "7;12;2;2;1281;E2026123");
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  // Fields count from 0. The order date before the income base takes 45 to 47, and the court date
  // takes the last three, 62 to 64.
  EXPECT_EQ(GetLineField(line, 48), "4567");  // the income base
  EXPECT_EQ(GetLineField(line, 62), "8");     // the court date's day
  EXPECT_EQ(ParseBenefitDocumentLine(line), d);
}

TEST(BenefitDocumentLine, EmptyFieldsKeepTheirSeparatorsAndTheLineEndsAtTheLastValue) {
  BenefitDocument d;
  d.number = 3;
  d.employee = 4;
  d.appendix = kAppendix9;
  d.flags = kBenefitWriteToFile | kBenefitInsuredForRisk;
  // The flags are 1 + 0x100 = 257. The empty operation before them keeps its separator, while
  // everything after them is dropped.
  EXPECT_EQ(FormatBenefitDocumentLine(d), "3;4;1;;257\r\n");
  // A new document has no number yet: its key field stays empty.
  d.number = 0;
  EXPECT_EQ(FormatBenefitDocumentLine(d), ";4;1;;257\r\n");
  // A value in the last field brings all the separators before it back, though nearly all of those
  // fields are empty.
  d.courtDate = {1, 1, 2026};
  const std::string line = FormatBenefitDocumentLine(d);
  EXPECT_EQ(FieldCount(line), 65);
  EXPECT_EQ(ParseBenefitDocumentLine(line).courtDate, (BenefitDate{1, 1, 2026}));
}

TEST(BenefitDocumentLine, OldValuesReadAsTheirNewOnes) {
  struct Case {
    std::uint8_t article, six, twelve;
    std::uint8_t article2, six2, twelve2;
  };
  // The first two cases cover both old articles and both old states; the third has values that
  // must pass through unchanged.
  for (const Case c : {Case{2, 3, 3, 8, 2, 2}, Case{15, 1, 2, 20, 1, 2}, Case{7, 0, 1, 7, 0, 1}}) {
    BenefitDocument d;
    d.number = 1;
    d.leaveArticle = c.article;
    d.sixMonthState = c.six;
    d.twelveMonthState = c.twelve;
    // Formatting writes the old values as they are, so this line looks like one stored with them.
    const BenefitDocument read = ParseBenefitDocumentLine(FormatBenefitDocumentLine(d));
    EXPECT_EQ(read.leaveArticle, c.article2);
    EXPECT_EQ(read.sixMonthState, c.six2);
    EXPECT_EQ(read.twelveMonthState, c.twelve2);
  }
}

TEST(BenefitDocumentLine, ASeparatorInATextNeverMovesTheLaterFields) {
  for (const char* text : {"12;34", "12\r\n34", "12\t34", "12\n34"}) {
    BenefitDocument d = FullDocument();
    d.sheetNumber = text;
    d.registerNumber = text;
    d.transferOrderNumber = text;
    d.declarationNumber = text;
    d.circumstancesNumber = text;
    // The check used by the editors must recognise the same characters that the writer turns into
    // blanks.
    EXPECT_TRUE(HasLineSeparator(text));
    const std::string line = FormatBenefitDocumentLine(d);
    EXPECT_EQ(FieldCount(line), 65) << text;
    const BenefitDocument read = ParseBenefitDocumentLine(line);
    // Each character gives one blank: the texts of five characters read as "12 34", while
    // "12\r\n34" has six and reads with two blanks.
    EXPECT_EQ(read.sheetNumber, std::string(d.sheetNumber.size() == 5 ? "12 34" : "12  34"));
    // Four of the five texts stand before the income base and all five before the court date, so a
    // separator left in one of them would shift these values.
    EXPECT_EQ(read.incomeBase, d.incomeBase);
    EXPECT_EQ(read.courtDate, d.courtDate);
  }
  EXPECT_FALSE(HasLineSeparator("E2026-1/2"));
}

TEST(BenefitDocumentLine, TextsAreCutToTheirWidths) {
  BenefitDocument d;
  d.number = 1;
  // 16 characters are cut to 12 here, and the 20 of the register number to 15.
  d.sheetNumber = "1234567890123456";
  d.registerNumber = "12345678901234567890";
  const BenefitDocument read = ParseBenefitDocumentLine(FormatBenefitDocumentLine(d));
  EXPECT_EQ(read.sheetNumber, "123456789012");
  EXPECT_EQ(read.registerNumber, "123456789012345");
}

TEST(Circumstances, ACodeIsFoundWithItsFourValues) {
  // Code 1 has one value and three empty ones, code 3 has all four with blanks around 77, and code
  // 23 has none. The dates are full of digits, yet code 2 must not be found in them.
  const std::string line = "12;1;05.01.2026;;;;3;01.02.2026;10.02.2026; 77 ;11.02.2026;23;;;;\r\n";
  struct Case {
    unsigned code;
    bool found;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {1, true, {"05.01.2026", "", "", ""}},
      {3, true, {"01.02.2026", "10.02.2026", "77", "11.02.2026"}},
      {23, true, {"", "", "", ""}},
      {2, false, {"", "", "", ""}},
      {12, false, {"", "", "", ""}},  // the document number is never a code
  };
  for (const Case& c : cases) {
    const Circumstance found = FindCircumstance(line, c.code);
    EXPECT_EQ(found.found, c.found) << c.code;
    // The values are compared for missing codes too: a miss must not hand back those of the last
    // group passed.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(found.values[i], c.values[i]) << c.code;
  }
  EXPECT_EQ(FirstCircumstanceCode(line), 1u);
  EXPECT_EQ(FirstCircumstanceCode("12\r\n"), 0u);
  EXPECT_FALSE(FindCircumstance("12\r\n", 1).found);
  // This line has neither a line end nor the other three values; the 80 characters are cut to 50.
  EXPECT_EQ(FindCircumstance("1;2;" + std::string(80, 'x'), 2).values[0].size(), 50u);
}

TEST(Circumstances, DatesOfValues) {
  EXPECT_EQ(ParseBenefitDate("05.02.2026"), (BenefitDate{5, 2, 2026}));
  // "31.02.2026" has the right form but is no day of the calendar; it must give zeros just like
  // the texts that are not dates.
  for (const char* bad : {"", "31.02.2026", "x", "5"})
    EXPECT_EQ(ParseBenefitDate(bad), BenefitDate{});
}

// ---- the tables ---------------------------------------------------------------------

struct BenefitTablesTest : ::testing::Test {
  // The folder is a member of the fixture, so it exists before the tables are opened and is
  // removed only after TearDown has closed them.
  void SetUp() override { OpenNssiDocuments(); }
  void TearDown() override { CloseNssiData(); }
  static BenefitDocument Document(std::uint32_t employee) {
    // The number stays 0 here; AddBenefitDocument sets it in the caller's document.
    BenefitDocument d;
    d.employee = employee;
    d.appendix = kAppendix9;
    d.flags = kBenefitWriteToFile;
    d.sheetNumber = "S" + std::to_string(employee);
    return d;
  }
  ScopedDataFolder dir;
};

TEST_F(BenefitTablesTest, DocumentsGetTheirNumbersAndComeBackPerEmployee) {
  BenefitDocument a = Document(5), b = Document(6), c = Document(5);
  ASSERT_TRUE(AddBenefitDocument(a, ""));
  // The leading 0 only holds the place of the number, which is not known before the document is
  // added.
  ASSERT_TRUE(AddBenefitDocument(b, "0;3;01.02.2026;02.02.2026;;\r\n"));
  ASSERT_TRUE(AddBenefitDocument(c, ""));
  EXPECT_EQ(a.number, 1u);
  EXPECT_EQ(b.number, 2u);
  EXPECT_EQ(c.number, 3u);
  // The circumstances went under the new number.
  EXPECT_EQ(ReadChangedCircumstances(2), "2;3;01.02.2026;02.02.2026\r\n");
  // A document without circumstances reads as its number alone, and so does the number 0, which no
  // document has.
  EXPECT_EQ(ReadChangedCircumstances(1), "1\r\n");
  EXPECT_EQ(ReadChangedCircumstances(0), "0\r\n");

  CloseNssiDocuments();
  const std::vector<BenefitDocument> five = LoadEmployeeBenefitDocuments(5);  // opens them
  ASSERT_EQ(five.size(), 2u);
  // This equality also covers the number, because a and c received theirs when they were added.
  EXPECT_EQ(five[0], a);
  EXPECT_EQ(five[1], c);
  EXPECT_TRUE(LoadEmployeeBenefitDocuments(0).empty());
  EXPECT_EQ(ReadBenefitDocuments().size(), 3u);
}

TEST_F(BenefitTablesTest, AChangeKeepsOrReplacesTheCircumstances) {
  BenefitDocument d = Document(5);
  ASSERT_TRUE(AddBenefitDocument(d, "0;1;05.01.2026;;;\r\n"));
  BenefitDocument changed = d;
  changed.flags = 0;
  // Without the two circumstances arguments the stored line must stay as it is, even though the
  // document itself changes.
  ASSERT_EQ(StoreBenefitDocumentChange(d, changed), LineStore::kStored);
  EXPECT_EQ(ReadBenefitDocuments().at(0).flags, 0);
  EXPECT_EQ(ReadChangedCircumstances(d.number), "1;1;05.01.2026\r\n");
  const std::string shown = ReadChangedCircumstances(d.number);
  const std::string replaced = "1;4;06.01.2026;;;\r\n";
  // The third argument is the line the user was shown and the fourth the line as edited; the
  // difference between them is what gets stored.
  ASSERT_EQ(StoreBenefitDocumentChange(changed, changed, &shown, &replaced), LineStore::kStored);
  EXPECT_EQ(ReadChangedCircumstances(d.number), "1;4;06.01.2026\r\n");
  const std::string none;
  // The shown line still has its trailing separators while the stored one has lost them, and the
  // change must go through all the same. An empty edited line takes every group away.
  ASSERT_EQ(StoreBenefitDocumentChange(changed, changed, &replaced, &none), LineStore::kStored);
  EXPECT_EQ(ReadChangedCircumstances(d.number), "1\r\n");
  // A document never stored cannot be changed.
  BenefitDocument stray = Document(9);
  stray.number = 9;
  EXPECT_NE(StoreBenefitDocumentChange(stray, stray), LineStore::kStored);
}

// Two copies of the program edit the circumstances of one document: the
// other copy ticks code 4 and changes a value of code 3, this one's user
// ticks code 1 and changes another value of code 3.  Whichever stores
// first, both copies' changes stay.
TEST_F(BenefitTablesTest, AnotherCopysCircumstanceSurvivesADocumentEdit) {
  for (const bool otherFirst : {true, false}) {
    BenefitDocument d = Document(5);
    ASSERT_TRUE(AddBenefitDocument(d, "0;3;01.02.2026;02.02.2026;77;03.02.2026\r\n"));
    // Both passes use the same tables, so the second document gets another number; the lines are
    // therefore built from d.number.
    const std::string number = std::to_string(d.number);
    const std::string shown = ReadChangedCircumstances(d.number);
    ChildProcess other({DataWriterProgram().string(), "document-window", dir.path().string(),
                        number});
    // Waiting for this answer puts the other process's reading before either store, so both sides
    // start from the same circumstances.
    ASSERT_EQ(other.ReadLine(), "shown 1");
    // Changes the third value of code 3 from 77 to 78 and adds code 4. Waiting for "stored" fixes
    // which side stores first.
    const auto otherStores = [&] {
      ASSERT_TRUE(other.Send("circumstances " + number +
                             ";3;01.02.2026;02.02.2026;78;03.02.2026;4;09.02.2026;;;"));
      ASSERT_EQ(other.ReadLine(), "stored");
    };
    if (otherFirst) otherStores();
    // Changes the second value of code 3 from 02.02.2026 to 05.02.2026 and adds code 1, but still
    // carries the old 77, which must not overwrite the other side's 78.
    const std::string mine = number + ";3;01.02.2026;05.02.2026;77;03.02.2026;1;07.02.2026;;;\r\n";
    EXPECT_EQ(StoreBenefitDocumentChange(d, d, &shown, &mine), LineStore::kStored);
    if (!otherFirst) otherStores();
    EXPECT_EQ(other.Wait(), 0);
    const std::string stored = ReadChangedCircumstances(d.number);
    // The group of code 3 must hold both changes, 05.02.2026 and 78. Searching for parts leaves
    // the order of the groups open.
    for (const char* part : {";3;01.02.2026;05.02.2026;78;03.02.2026", ";4;09.02.2026",
                                    ";1;07.02.2026"})
      EXPECT_NE(stored.find(part), std::string::npos) << otherFirst << " " << stored;
    // Unticked by this copy's user: it goes, the other copy's stays.
    const std::string before = ReadChangedCircumstances(d.number);
    const std::string after = number + ";1;07.02.2026;;;\r\n";
    // Code 4 is left out, as for a user who has not seen it. Code 3 is here but not in the edited
    // line, so it is removed; code 4 is in neither, so it must stay.
    const std::string shownNow = number + ";3;01.02.2026;05.02.2026;78;03.02.2026;1;07.02.2026;;;\r\n";
    EXPECT_EQ(StoreBenefitDocumentChange(d, d, &shownNow, &after), LineStore::kStored);
    const std::string left = ReadChangedCircumstances(d.number);
    EXPECT_EQ(left.find(";3;"), std::string::npos) << left;
    EXPECT_NE(left.find(";4;09.02.2026"), std::string::npos) << before << " " << left;
    EXPECT_NE(left.find(";1;07.02.2026"), std::string::npos) << left;
  }
}

TEST_F(BenefitTablesTest, DeletingADocumentRemovesItsCircumstances) {
  BenefitDocument a = Document(5), b = Document(5);
  ASSERT_TRUE(AddBenefitDocument(a, "0;2;01.01.2026;;;\r\n"));
  ASSERT_TRUE(AddBenefitDocument(b, "0;5;01.01.2026;;;\r\n"));
  ASSERT_TRUE(DeleteBenefitDocument(a.number));
  // The circumstances of the deleted document are gone, while the other document keeps its number
  // 2 and its own line.
  EXPECT_EQ(ReadChangedCircumstances(a.number), "1\r\n");
  EXPECT_EQ(ReadChangedCircumstances(b.number), "2;5;01.01.2026\r\n");
  ASSERT_EQ(ReadBenefitDocuments().size(), 1u);
  EXPECT_EQ(ReadBenefitDocuments()[0].number, b.number);
}

TEST_F(BenefitTablesTest, WithoutTheTablesNothingIsStored) {
  CloseNssiDocuments();
  BenefitDocument d = Document(5);
  // Set to 4 beforehand so that the check below proves that a failed add resets the number to 0.
  d.number = 4;
  EXPECT_FALSE(AddBenefitDocument(d, ""));
  EXPECT_EQ(d.number, 0u);
  EXPECT_EQ(StoreBenefitDocumentChange(d, d), LineStore::kFailed);
  EXPECT_FALSE(DeleteBenefitDocument(1));
  EXPECT_TRUE(ReadBenefitDocuments().empty());
}

// ---- the absence that covers a date ----------------------------------------------------

struct CoveringAbsenceTest : ::testing::Test {
  void SetUp() override {
    // The kinds must be on disk before the table is registered. Kind 21 differs from kind 20 in
    // its name and in the "Да" of the service field, and the search has to pass over it.
    RecordFileBuilder kinds;
    kinds.Add(TestRecord(20).Text(1, "Болничен"_cp));
    kinds.Add(TestRecord(21).Text(1, "Неплатен"_cp).Text(kKindFieldCountsForService, "Да"_cp));
    kinds.WriteTo(dir / "Payments.dat");
    ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
    OpenAbsencesTable();
  }
  void TearDown() override { CloseAbsencesTable(); }
  static AbsenceItem Item(int kind, CalendarDate first, CalendarDate last) {
    AbsenceItem item;
    item.SetKind(kind);
    item.SetFirst(first);
    item.SetLast(last);
    return item;
  }
  ScopedDataFolder dir;
  // Declared after the folder, so it is destroyed first, while the folder still exists.
  TableRegistryScope registry;
};

TEST_F(CoveringAbsenceTest, TheFirstAbsenceThatHoldsTheDateGivesItsStart) {
  // Kind 21 runs from 1 to 20 March across the other two, which follow each other without a gap: 5
  // to 12 and 13 to 31 March.
  const AbsenceItem items[] = {
      Item(21, {1, 3, 2026}, {20, 3, 2026}),  // a kind that does not count
      Item(20, {5, 3, 2026}, {12, 3, 2026}),
      Item(20, {13, 3, 2026}, {31, 3, 2026}),
  };
  ASSERT_TRUE(LayOutAbsences(8, items));
  struct Case {
    CalendarDate date;
    bool found;
    CalendarDate result;
  };
  // First and last days are included: 12 March still gives 5 March. 20 March also lies in the
  // absence of kind 21, but the result is 13 March, the start of the one that counts. A miss
  // leaves the date as it was.
  const Case cases[] = {
      {{3, 3, 2026}, false, {3, 3, 2026}},  // only the kind that does not count
      {{5, 3, 2026}, true, {5, 3, 2026}},   {{12, 3, 2026}, true, {5, 3, 2026}},
      {{20, 3, 2026}, true, {13, 3, 2026}}, {{1, 4, 2026}, false, {1, 4, 2026}},
  };
  for (const Case& c : cases) {
    // The search takes the date in these variables and writes the start back into them, so each
    // case needs fresh ones.
    int day = c.date.day, month = c.date.month, year = c.date.year;
    EXPECT_EQ(FindCoveringAbsenceStart(8, day, month, year), c.found) << c.date.day;
    EXPECT_EQ((CalendarDate{day, month, year}), c.result) << c.date.day;
  }
  int day = 5, month = 3, year = 2026;
  // 5 March is covered for 8, for whom the absences were laid out, but 9 has none.
  EXPECT_FALSE(FindCoveringAbsenceStart(9, day, month, year));
}

}  // namespace
