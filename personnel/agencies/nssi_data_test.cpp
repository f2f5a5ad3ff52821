/*
 * Checks the text line of a child record and the table that stores such lines by employee. The
 * line tests format a record and parse it back, so a field written in one place and read from
 * another shows up as a difference. The table tests lay out a block of lines for an employee,
 * close the table and load the records again, so that what they compare has been through the file.
 */
#include "personnel/agencies/nssi_data.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_agency_lists.h"
#include "testsupport/temp_dir.h"

namespace {

ChildRecord Child(std::uint32_t employee, std::uint8_t number, std::uint8_t relation) {
  ChildRecord c;
  c.employee = employee;
  c.number = number;
  c.relation = relation;
  c.firstName = "Мария"_cp;
  c.lastName = "Петрова"_cp;
  c.idKind = 1;
  c.personalNumber = "1550010006";
  c.birthDate = "01.10.2015";
  c.motherFirstName = "Елена"_cp;
  c.fatherIdKind = 1;
  return c;
}

// TearDown runs before the members are destroyed, so the tables are closed while the folder of dir
// is still there.
struct ChildrenTest : ::testing::Test {
  void TearDown() override { CloseNssiData(); }
  ScopedDataFolder dir;
};

TEST_F(ChildrenTest, ALineKeepsEveryFieldInItsPlace) {
  ChildRecord c = Child(12, 2, 1);
  c.twin = 1;
  c.secondName = "Иванова"_cp;
  c.birthCertificate = "123";
  c.birthCertificateDate = "05.10.2015";
  c.motherSecondName = "Н"_cp;
  c.motherLastName = "Петрова"_cp;
  c.motherIdKind = 1;
  c.motherPersonalNumber = "8001010000";
  c.fatherFirstName = "Иван"_cp;
  c.fatherSecondName = "П"_cp;
  c.fatherLastName = "Петров"_cp;
  c.fatherPersonalNumber = "7801010000";
  const std::string line = FormatChildLine(c);
  // Nine ASCII characters and three letters of one byte each in Windows-1251 make up the 12 bytes
  // compared.
  EXPECT_EQ(line.substr(0, 12), "12;2;1;1;" + std::string("Мар"_cp));
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  EXPECT_EQ(ParseChildLine(line), c);
}

TEST_F(ChildrenTest, EmptyFieldsKeepTheirSeparatorsAndTheLineEndsAtTheLastValue) {
  ChildRecord c;
  c.employee = 3;
  c.number = 1;
  c.relation = 2;
  c.firstName = "Ана"_cp;
  // The third value is empty and the relation still comes fourth. Nothing follows the first name,
  // not even separators.
  EXPECT_EQ(FormatChildLine(c), "3;1;;2;" + std::string("Ана"_cp) + "\r\n");
}

TEST_F(ChildrenTest, AChildOfANewEmployeeKeepsEveryFieldInItsPlace) {
  // Not stored yet: no key, and its fields where a key's line has them.
  ChildRecord c;
  c.number = 1;
  c.relation = 2;
  c.firstName = "Ана"_cp;
  // An employee of 0 is written as an empty key, but its separator stays, so the number is still
  // the second value.
  EXPECT_EQ(FormatChildLine(c), ";1;;2;" + std::string("Ана"_cp) + "\r\n");
  EXPECT_EQ(ParseChildLine(FormatChildLine(c)), c);
}

TEST_F(ChildrenTest, OldRelationCodesReadAsTheirNewOnes) {
  struct Case {
    std::uint8_t stored, read;
  };
  // 5 becomes 9 and 6 becomes 10; 1 and 7 stand for the codes that stay as they are.
  for (const Case c : {Case{5, 9}, Case{6, 10}, Case{1, 1}, Case{7, 7}}) {
    EXPECT_EQ(ParseChildLine(FormatChildLine(Child(1, 1, c.stored))).relation, c.read);
  }
}

TEST_F(ChildrenTest, AnEmployeesChildrenAreStoredTogetherAndComeBackByNumber) {
  OpenChildrenTable();
  // Stored out of order; another employee's child stays apart.
  const std::string lines = FormatChildLine(Child(7, 3, 1)) + FormatChildLine(Child(7, 1, 1)) +
                            FormatChildLine(Child(7, 2, 6));
  ASSERT_TRUE(LayOutEmployeeChildren(7, lines));
  ASSERT_TRUE(LayOutEmployeeChildren(4, FormatChildLine(Child(4, 1, 2))));
  CloseChildrenTable();

  const std::vector<ChildRecord> children = LoadEmployeeChildren(7);  // opens the table again
  // Stops the test here on a wrong count, since the lines below index the vector.
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].number, 1);
  EXPECT_EQ(children[1].number, 2);
  EXPECT_EQ(children[1].relation, 10);
  EXPECT_EQ(children[2].number, 3);
  EXPECT_EQ(LoadEmployeeChildren(4).size(), 1u);
  EXPECT_TRUE(LoadEmployeeChildren(0).empty());
  EXPECT_TRUE(LoadEmployeeChildren(99).empty());

  // An empty block removes them.
  ASSERT_TRUE(LayOutEmployeeChildren(7, ""));
  EXPECT_TRUE(LoadEmployeeChildren(7).empty());
  // Emptying the block of employee 7 must leave that of employee 4 alone.
  EXPECT_EQ(LoadEmployeeChildren(4).size(), 1u);
}

TEST_F(ChildrenTest, TheTablesLetGoOfTheirFilesAroundArchiving) {
  OpenChildrenTable();
  ASSERT_TRUE(LayOutEmployeeChildren(7, FormatChildLine(Child(7, 1, 1))));
  CloseNssiTextTables();
  // A restore puts another file in its place.
  WriteFileText(dir / "Children.stdf", FormatChildLine(Child(8, 1, 2)));
  ReopenNssiTextTables();
  // Employee 7 was only in the replaced file; finding it here would mean that records had outlived
  // the closing.
  EXPECT_TRUE(LoadEmployeeChildren(7).empty());
  EXPECT_EQ(LoadEmployeeChildren(8).size(), 1u);
}

TEST_F(ChildrenTest, TheDocumentsFolderLiesInTheProgramFolder) {
  EXPECT_EQ(GetNssiDocumentsFolder(), dir.path() / "NssiDocuments");
}

}  // namespace
