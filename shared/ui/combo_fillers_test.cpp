/*
 * Checks the box fillers against small data sets whose full result is known. The fixture gives a
 * test a data folder and an empty combo box; the test writes record files there, registers them as
 * tables, runs a filler, and compares the texts and objects of the items with the expected lists.
 * Texts are compared in code page 1251, the encoding of the records. Refills of the same box show
 * which selection survives. The staff filter, the mount table path and the media folders live
 * outside the fixture, so a test that changes them puts them back at its end.
 */
#include "shared/ui/combo_fillers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>

#include "platform/codepage.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/ui/form.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scoped_env.h"

namespace {

using Texts = std::vector<std::string>;
using Objects = std::vector<std::int64_t>;

// Tags 100 to 130 hold the number and the three names. Tag 150 holds the personal number, made
// from nine fixed digits and the last digit of the id: id 1 gives 8001011231. Ids that differ by
// 10 would share one.
TestRecord Employee(std::uint32_t id, std::string_view number, std::string_view first,
                    std::string_view middle, std::string_view last) {
  TestRecord r(id);
  r.Text(100, number)
      .Text(110, first)
      .Text(120, middle)
      .Text(130, last)
      .Text(150, "800101123" + std::to_string(id % 10));
  return r;
}

// WithQtApplication is a base and not a member because bases are constructed before members, and
// Qt needs its application object before combo_, a widget, is made.
class ComboFillers : public ::testing::Test, WithQtApplication {
 protected:
  void SetUp() override { combo_.setFixedWidth(400); }
  // Runs before the members are destroyed, so the staff index is dropped while the tables and the
  // data folder still exist.
  void TearDown() override { DiscardStaffIndex(); }

  // Writes the records to a file in the data folder and registers it under its relative name. A
  // failed ASSERT_TRUE leaves only this helper, so the calling test goes on after it.
  void Register(TableId table, std::string_view file, const std::vector<TestRecord>& records) {
    RecordFileBuilder b;
    for (const auto& r : records) b.Add(r);
    b.WriteTo(dir_ / file);
    ASSERT_TRUE(RegisterTable(table, "./" + std::string(file)));
  }

  // An archived staff file of the month.
  void Archive(int month, int year, const std::vector<TestRecord>& records) {
    // A test may archive several months; the call does nothing when the folder is already there.
    std::filesystem::create_directories(dir_ / "Archives");
    RecordFileBuilder b;
    for (const auto& r : records) b.Add(r);
    b.WriteTo(ExpandDataPath(GetArchiveFileName(kTableStaff, month, year)));
  }

  static Texts Items(const QComboBox& combo) {
    Texts texts;
    for (int i = 0; i < combo.count(); ++i) texts.push_back(ControlTextAt(combo, i));
    return texts;
  }
  // Qt holds the text as Unicode; turning it back into 1251 lets it be compared with the _cp
  // literals and with what the fillers read from records.
  static std::string ControlTextAt(const QComboBox& combo, int i) {
    return cp1251::FromUtf8(combo.itemText(i).toStdString());
  }
  static Objects ObjectsOf(const QComboBox& combo) {
    Objects objects;
    for (int i = 0; i < combo.count(); ++i) objects.push_back(ItemObject(&combo, i));
    return objects;
  }

  // Members are destroyed in reverse order, so the table scope ends before the folder that holds
  // the table files.
  ScopedDataFolder dir_;
  QComboBox combo_;
  TableRegistryScope tables_;
};

// ---- names ---------------------------------------------------------------------

TEST_F(ComboFillers, NamesByModeAndShortenedToTheWidth) {
  // Employee 2 has no number, 3 has no middle name and 4 has only a surname, so each leaves out a
  // different part of the display name.
  Register(kTableStaff, "Staff.dat",
           {Employee(1, "17", "Стоян"_cp, "Колев"_cp, "Рачев"_cp),
            Employee(2, "", "Мария"_cp, "Петрова"_cp, "Илиева"_cp),
            Employee(3, "5", "Иван"_cp, "", "Петров"_cp), Employee(4, "6", "", "", "Ганев"_cp)});
  // Without metrics the width of 10 has no effect and the name stays whole.
  EXPECT_EQ(FormatPersonName(0, 1, nullptr, 10), "17  Стоян Колев Рачев"_cp.view());
  EXPECT_EQ(FormatPersonName(1, 1, nullptr, 0), "Стоян Колев Рачев"_cp.view());
  EXPECT_EQ(FormatPersonName(2, 1, nullptr, 0), "8001011231  Стоян Колев Рачев"_cp.view());
  // With an empty number the two blanks after it are left out too.
  EXPECT_EQ(FormatPersonName(0, 2, nullptr, 0), "Мария Петрова Илиева"_cp.view());

  const QFontMetrics metrics(combo_.font());
  // Measures in the font of the box; the 1251 text has to become Unicode first, or the wrong
  // glyphs would be measured.
  const auto width = [&](std::string_view text) {
    return metrics.horizontalAdvance(QString::fromStdString(cp1251::ToUtf8(text)));
  };
  // The forms in the order they are tried. Given exactly the width of one form, the result must be
  // that form: the longer ones before it do not fit, and an exact fit counts as fitting.
  const Texts forms = {"17  Стоян Колев Рачев"_cp, "17  Стоян К. Рачев"_cp, "17  Стоян Рачев"_cp,
                       "17  С. Рачев"_cp, "17  Рачев"_cp};
  for (const std::string& form : forms)
    EXPECT_EQ(FormatPersonName(0, 1, &metrics, width(form)), form);
  EXPECT_EQ(FormatPersonName(0, 1, &metrics, 1),
            "17  Рачев"_cp.view());  // the last form even when too wide
  // Width 0 means no limit, unlike width 1 above, which forces the shortest form.
  EXPECT_EQ(FormatPersonName(0, 1, &metrics, 0), forms[0]);

  // An empty name has no initial to show.
  EXPECT_EQ(FormatPersonName(0, 3, &metrics, width("5  Иван Петров"_cp) - 1),
            "5  И. Петров"_cp.view());
  // At the exact width the whole name stays; one pixel less, as above, goes straight to the
  // initial of the first name, as there is no middle name to shorten.
  EXPECT_EQ(FormatPersonName(0, 3, &metrics, width("5  Иван Петров"_cp)),
            "5  Иван Петров"_cp.view());
  EXPECT_EQ(FormatPersonName(0, 4, &metrics, width("6  Ганев"_cp)), "6  Ганев"_cp.view());
}

// ---- employees -----------------------------------------------------------------

class EmployeeCombos : public ComboFillers {
 protected:
  // Tags 1 and 2 tie the contracts together: record 1 holds "1" and points to 3, record 3 holds
  // "2" and points back to 1. Tag 310 is the employer, 7 for the first three and 8 for the last.
  void SetUp() override {
    ComboFillers::SetUp();
    // 1 main record of 3, 2 a leaver, 3 the second contract of 1, 4 of
    // another employer.
    Register(kTableStaff, "Staff.dat",
             {Employee(1, "1", "Ана"_cp, "Б"_cp, "Вел"_cp).Text(1, "1").Int(2, 3).Int(310, 7),
              Employee(2, "2", "Гео"_cp, "Д"_cp, "Ем"_cp).Int(310, 7).Deleted(),
              Employee(3, "3", "Ана"_cp, "Б"_cp, "Вел"_cp).Text(1, "2").Int(2, 1).Int(310, 7),
              Employee(4, "4", "Жан"_cp, "З"_cp, "Ил"_cp).Int(310, 8)});
  }
};

TEST_F(EmployeeCombos, AllEmployeesOfAnEmployerWithTheirSecondContracts) {
  FillEmployeeCombo(&combo_, nullptr, 0, 0, false);
  EXPECT_EQ(Items(combo_), (Texts{"1  Ана Б Вел"_cp, "3  Ана Б Вел (2 з.)"_cp, "4  Жан З Ил"_cp}));
  EXPECT_EQ(ObjectsOf(combo_), (Objects{1, 3, 4}));
  EXPECT_EQ(combo_.currentIndex(), -1);

  // Employer 7 rules out 4, and 3 is left out because its main record 1 is listed.
  FillEmployeeCombo(&combo_, nullptr, 1, 7, true);
  EXPECT_EQ(Items(combo_), (Texts{"Ана Б Вел"_cp}));
  FillEmployeeCombo(&combo_, nullptr, 1, 8, true);
  EXPECT_EQ(ObjectsOf(combo_), (Objects{4}));
}

TEST_F(EmployeeCombos, ARefillKeepsTheChoiceWhileTheEmployeeIsListed) {
  // An editable box shows its text in a line edit apart from the items, so the last check can tell
  // whether that text goes away with the selection.
  combo_.setEditable(true);
  FillEmployeeCombo(&combo_, nullptr, 0, 0, false);
  combo_.setCurrentIndex(FindItemObject(&combo_, 3));
  // The change of mode alters the text of every item, so the choice can only be found again by its
  // object.
  FillEmployeeCombo(&combo_, nullptr, 1, 0, false);
  EXPECT_EQ(ComboSelectedObject(&combo_), 3);

  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 3, record));
  ASSERT_TRUE(TableMarkDeleted(kTableStaff, record));
  FillEmployeeCombo(&combo_, nullptr, 0, 0, false);
  EXPECT_EQ(combo_.currentIndex(), -1);
  EXPECT_EQ(ComboSelectedObject(&combo_), 0);
  EXPECT_TRUE(combo_.currentText().isEmpty());
}

TEST_F(EmployeeCombos, RefreshedNamesMarkTheLeavers) {
  // The items are put in by hand to cover each case: 2 is marked deleted, 0 is no employee and its
  // item is removed, 99 has no record and keeps its item with two blanks. The selected item 4
  // moves from index 3 to 2 and must stay selected.
  AddItem(&combo_, "x", 2);
  AddItem(&combo_, "y", 0);
  AddItem(&combo_, "z", 99);
  AddItem(&combo_, "w", 4);
  combo_.setCurrentIndex(3);
  RefreshEmployeeComboNames(&combo_, nullptr, 0);
  EXPECT_EQ(Items(combo_), (Texts{"2  Гео Д Ем (нап.)"_cp, "  ", "4  Жан З Ил"_cp}));
  EXPECT_EQ(ObjectsOf(combo_), (Objects{2, 99, 4}));
  EXPECT_EQ(ComboSelectedObject(&combo_), 4);
}

TEST_F(EmployeeCombos, SelectedEmployeesPassTheStaffFilterInStaffOrder) {
  // Employee 2 is in the order but marked deleted, so the list must skip it and keep the order of
  // the others.
  const std::uint32_t order[] = {4, 2, 3, 1};
  SetStaffOrder(order);
  FillSelectedEmployeeCombo(1, &combo_, nullptr);
  EXPECT_EQ(ObjectsOf(combo_), (Objects{4, 3, 1}));
  EXPECT_EQ(Items(combo_)[0], "Жан З Ил"_cp.view());
  EXPECT_EQ(combo_.currentIndex(), -1);

  // Index 2 is employee 1. The filter for employer 7 then drops 4, so 1 moves to index 1 and is
  // still the selected one.
  combo_.setCurrentIndex(2);
  SetStaffFilter({7, 0, 0, false});
  FillSelectedEmployeeCombo(0, &combo_, nullptr);
  EXPECT_EQ(ObjectsOf(combo_), (Objects{3, 1}));
  EXPECT_EQ(ComboSelectedObject(&combo_), 1);
  // The filter outlives the test, so it is emptied again for the tests that follow.
  SetStaffFilter({});
}

TEST_F(EmployeeCombos, LeaversComeFromTheArchivesOfClosedMonths) {
  // Now marked deleted: 2 (archived in January), 5 (a second contract),
  // 6 (deleted in the archive too), 7 (of another employer), 8 (only in the
  // archive of the open month).
  CloseAllTables();
  // The leavers have names but no employer here, while the archived records below have an employer
  // but no names. The expected items therefore need both: the name from the current file, the
  // employer from the archive.
  Register(kTableStaff, "Staff.dat",
           {Employee(1, "1", "Ана"_cp, "Б"_cp, "Вел"_cp).Int(310, 7),
            Employee(2, "2", "Гео"_cp, "Д"_cp, "Ем"_cp).Deleted(),
            Employee(5, "5", "Лора"_cp, "М"_cp, "Нед"_cp).Deleted(),
            Employee(6, "6", "Ото"_cp, "П"_cp, "Рус"_cp).Deleted(),
            Employee(7, "7", "Сия"_cp, "Т"_cp, "Ум"_cp).Deleted(),
            Employee(8, "8", "Фил"_cp, "Х"_cp, "Цон"_cp).Deleted()});
  Archive(
      1, 2024,
      {TestRecord(2).Int(310, 7), TestRecord(6).Int(310, 7).Deleted(), TestRecord(7).Int(310, 9)});
  Archive(2, 2024, {TestRecord(5).Text(1, "2").Int(2, 1).Int(310, 7)});
  Archive(3, 2024, {TestRecord(8).Int(310, 7)});

  // December 2023 has no archive and is passed over. The range runs to May, but March is the
  // current month and not closed, so 8 is not found.
  FillEmployeeComboWithLeavers(&combo_, nullptr, 0, 7, 12, 2023, 5, 2024, 3, 2024, false);
  EXPECT_EQ(Items(combo_),
            (Texts{"1  Ана Б Вел"_cp, "2  Гео Д Ем (нап.)"_cp, "5  Лора М Нед (2 з., нап.)"_cp}));
  EXPECT_EQ(ObjectsOf(combo_), (Objects{1, 2, 5}));

  combo_.setCurrentIndex(1);
  // Employer 0 lets 7 in, and 5 is left out as the second contract of 1, which is listed. Employee
  // 2, selected above, stays selected.
  FillEmployeeComboWithLeavers(&combo_, nullptr, 0, 0, 1, 2024, 2, 2024, 3, 2024, true);
  EXPECT_EQ(ObjectsOf(combo_), (Objects{1, 2, 7}));
  EXPECT_EQ(ComboSelectedObject(&combo_), 2);

  // The first month is after the last, so no archive is read and only the current staff remain.
  FillEmployeeComboWithLeavers(&combo_, nullptr, 0, 0, 3, 2024, 2, 2024, 3, 2024, true);
  EXPECT_EQ(ObjectsOf(combo_), (Objects{1}));
}

// ---- months --------------------------------------------------------------------

TEST_F(ComboFillers, MonthsCarryTheirMonthItem) {
  // Starting from values other than 0 shows that a failed call sets both to 0.
  int month = 5, year = 5;
  EXPECT_FALSE(GetComboMonth(&combo_, month, year));
  EXPECT_EQ(month + year, 0);
  FillMonthCombo(&combo_, 12, 2023, 2, 2024);
  EXPECT_EQ(Items(combo_),
            (Texts{"Декември 2023 г."_cp, "Януари 2024 г."_cp, "Февруари 2024 г."_cp}));
  // The objects rise with the months but not by one across a year: December 2023 is 517900 and
  // January 2024 is 518145.
  EXPECT_EQ(ObjectsOf(combo_), (Objects{2023 * 256 + 12, 2024 * 256 + 1, 2024 * 256 + 2}));
  EXPECT_EQ(combo_.currentIndex(), -1);
  combo_.setCurrentIndex(1);
  EXPECT_TRUE(GetComboMonth(&combo_, month, year));
  EXPECT_EQ(month, 1);
  EXPECT_EQ(year, 2024);

  // Month 13 is not valid, so the list is cleared and nothing is added.
  FillMonthCombo(&combo_, 13, 2023, 2, 2024);
  EXPECT_EQ(combo_.count(), 0);
  AddItem(&combo_, "?", 2024 * 256 + 13);
  combo_.setCurrentIndex(0);
  EXPECT_FALSE(GetComboMonth(&combo_, month, year));
  EXPECT_EQ(month + year, 0);
}

TEST_F(ComboFillers, ArchivedMonthsFromTheOldestPayslipArchive) {
  int month = 0, year = 0;
  EXPECT_FALSE(FindOldestArchivedMonth(month, year));
  FillArchivedMonthsCombo(&combo_, 3, 2024, 256);
  EXPECT_EQ(Items(combo_), (Texts{"Март 2024 г."_cp}));

  std::filesystem::create_directories(dir_ / "Archives");
  // Only the first two names count, in upper or lower case. The others have another prefix, a
  // month 13, a month of one digit or another extension; the first five of them carry a date
  // before November 2023, so accepting one would change the result.
  for (const char* name : {"P_02_24.dat", "p_11_23.DAT", "PC_01_20.dat", "PM_01_19.dat",
                           "P_13_22.dat", "P_1_19.dat", "S_01_18.dat", "P_12_23.txt"})
    WriteFileText(dir_ / "Archives" / name, "");
  EXPECT_TRUE(FindOldestArchivedMonth(month, year));
  EXPECT_EQ(month, 11);
  EXPECT_EQ(year, 2023);

  combo_.clear();
  // An item already in the list, May 2024 with the factor 65536, must stay, with the new months
  // inserted before it.
  AddItem(&combo_, "x", 2024 * 65536 + 5);
  FillArchivedMonthsCombo(&combo_, 1, 2024, 65536);
  EXPECT_EQ(ObjectsOf(combo_),
            (Objects{2023 * 65536 + 11, 2023 * 65536 + 12, 2024 * 65536 + 1, 2024 * 65536 + 5}));
  EXPECT_EQ(Items(combo_)[1], "Декември 2023 г."_cp.view());

  combo_.clear();
  FillArchivedMonthsCombo(&combo_, 10, 2023, 256);  // before the oldest archive: the month alone
  EXPECT_EQ(ObjectsOf(combo_), (Objects{2023 * 256 + 10}));
}

TEST_F(ComboFillers, SortedInsertionComparesUnsigned) {
  AddItem(&combo_, "a", 10);
  AddItem(&combo_, "b", 30);
  combo_.setCurrentIndex(-1);
  InsertComboItemSorted(&combo_, "c", 20);
  // An equal object does not stop the search, only a greater one does, so "d" lands after "b".
  InsertComboItemSorted(&combo_, "d", 30);
  // Read as a signed 32-bit number this would be -1 and come first; compared unsigned it goes
  // last.
  InsertComboItemSorted(&combo_, "e", 0xFFFFFFFFLL);
  InsertComboItemSorted(&combo_, "f", 5);
  EXPECT_EQ(Items(combo_), (Texts{"f", "a", "c", "b", "d", "e"}));
  EXPECT_EQ(combo_.currentIndex(), -1);
  // Index 2 is "c". Inserting "g" at the front moves it to index 3, and the selection must move
  // with it.
  combo_.setCurrentIndex(2);
  InsertComboItemSorted(&combo_, "g", 1);
  EXPECT_EQ(combo_.currentText(), "c");
}

// ---- lists ---------------------------------------------------------------------

TEST_F(ComboFillers, ChoicesFromAConstantList) {
  static const ComboListEntry kinds[] = {
      {1, "Начисления"_cp.c_str()}, {5, "Удръжки"_cp.c_str()}, {0, nullptr}};
  FillComboFromList(&combo_, kinds, 5);
  EXPECT_EQ(Items(combo_), (Texts{"Начисления"_cp, "Удръжки"_cp}));
  EXPECT_EQ(ComboSelectedObject(&combo_), 5);
  // No entry has the id 4, so the earlier selection of 5 is dropped and not kept.
  FillComboFromList(&combo_, kinds, 4);
  EXPECT_EQ(combo_.currentIndex(), -1);
  EXPECT_EQ(ComboSelectedObject(&combo_), 0);
}

TEST_F(ComboFillers, EmployersWithOrWithoutTheDash) {
  Register(
      kTableEmployers, "Employer.dat",
      {TestRecord(3).Text(60, "  Фирма А "_cp), TestRecord(4).Text(60, "Фирма Б"_cp).Deleted()});
  // Employer 4 is deleted, which leaves one: it is selected, the requested "-" is left out and the
  // blanks around its name are trimmed.
  FillEmployerCombo(&combo_, true);
  EXPECT_EQ(Items(combo_), (Texts{"Фирма А"_cp}));
  EXPECT_EQ(ComboSelectedObject(&combo_), 3);

  // The table is closed before its file is written again with two employers and registered anew.
  CloseAllTables();
  Register(kTableEmployers, "Employer.dat",
           {TestRecord(3).Text(60, "A"), TestRecord(4).Text(60, "B")});
  FillEmployerCombo(&combo_, true);
  EXPECT_EQ(Items(combo_), (Texts{"-", "A", "B"}));
  EXPECT_EQ(ObjectsOf(combo_), (Objects{0, 3, 4}));
  EXPECT_EQ(combo_.currentIndex(), -1);
  FillEmployerCombo(&combo_, false);
  EXPECT_EQ(ObjectsOf(combo_), (Objects{3, 4}));
}

TEST_F(ComboFillers, DivisionsOfTheEmployerUnchecked) {
  Register(kTableDivisions, "Division.dat",
           {TestRecord(1).Text(2, "Цех"_cp).Int(3, 7), TestRecord(2).Text(2, "Склад"_cp).Int(3, 8),
            TestRecord(3).Text(2, "Офис"_cp).Int(3, 7).Deleted(),
            TestRecord(4).Text(2, "Каса"_cp).Int(3, 7)});
  QListWidget list;
  // Employer 0 lists no divisions, only the "-"; in the employee fillers 0 stands for all
  // employers.
  FillDivisionCheckList(&list, 0, true);
  ASSERT_EQ(list.count(), 1);
  FillDivisionCheckList(&list, 7, true);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.item(1)->text(), QString::fromUtf8("Цех"));
  EXPECT_EQ(ItemObject(&list, 2), 4);
  for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.item(i)->checkState(), Qt::Unchecked);
  FillDivisionCheckList(&list, 8, false);
  EXPECT_EQ(list.count(), 1);
}

// ---- drives and currency -------------------------------------------------------

TEST_F(ComboFillers, DrivesAreTheMountedFileSystemsThatHoldFiles) {
  for (const char* folder : {"disk", "net", "cd", "tmp", "media/usb stick", "media/card"})
    std::filesystem::create_directories(dir_ / folder);
  const auto at = [&](const char* folder) { return (dir_ / folder).string(); };
  // The mount table separates its fields with blanks, so a blank inside a path is written as \040,
  // which the filler has to turn back.
  const auto escaped = [](std::string path) { return path.replace(path.find(' '), 1, "\\040"); };
  // The lines for proc, tmpfs and the optical disc must be left out by their type, "gone" because
  // no such folder was made, and the second line for "disk" because that folder is already listed.
  const std::string table =
      "/dev/sda1 " + at("disk") + " ext4 rw 0 0\n" + "proc /proc proc rw 0 0\n" + "server:/x " +
      at("net") + " nfs4 rw 0 0\n" + "/dev/sr0 " + at("cd") + " iso9660 ro 0 0\n" + "tmpfs " +
      at("tmp") + " tmpfs rw 0 0\n" + "/dev/sdb1 " + at("gone") + " ext4 rw 0 0\n" + "/dev/sdc1 " +
      escaped(at("media/usb stick")) + " vfat rw 0 0\n" + "/dev/sda1 " + at("disk") +
      " ext4 rw 0 0\n" + "/dev/sdd1 " + at("media/card") + " exfat rw 0 0\n";
  WriteFileText(dir_ / "mounts", table);
  // Both functions return references to the settings; auto without & makes copies, which the
  // assignments below do not change.
  const auto savedTable = MountTablePath();
  const auto savedMedia = RemovableMediaFolders();
  MountTablePath() = dir_ / "mounts";
  RemovableMediaFolders() = {dir_ / "media"};

  std::filesystem::create_directories(dir_ / "home");
  const ScopedEnvironment home("HOME", at("home"));
  const std::string suffix = "/ (диск)"_cp;
  FillDriveCombo(&combo_, " (диск)"_cp);
  EXPECT_EQ(Items(combo_),
            (Texts{at("home") + suffix, at("disk") + suffix, at("net") + suffix,
                   at("media/usb stick") + suffix, at("media/card") + suffix}));
  EXPECT_EQ(combo_.currentIndex(), 0);
  const std::int64_t net = ItemObject(&combo_, 2);
  EXPECT_EQ(DriveRoot(net), dir_ / "net");
  EXPECT_FALSE(IsRemovableDrive(net));
  EXPECT_EQ(DriveRoot(ItemObject(&combo_, 0)), dir_ / "home");

  // Two removable drives are listed, at 3 and 4; the last one is taken.
  SelectRemovableDrive(&combo_);
  EXPECT_EQ(combo_.currentIndex(), 4);
  EXPECT_TRUE(IsRemovableDrive(ComboSelectedObject(&combo_)));

  // The card is gone; the chosen drive stays chosen by its number.
  combo_.setCurrentIndex(2);
  // The card is the last line of the table, so cutting at its device name removes just that mount.
  WriteFileText(dir_ / "mounts", table.substr(0, table.rfind("/dev/sdd1")));
  FillDriveCombo(&combo_, {});
  EXPECT_EQ(combo_.count(), 4);
  EXPECT_EQ(ComboSelectedObject(&combo_), net);
  EXPECT_EQ(Items(combo_)[2], at("net") + "/");
  // The table still names the USB stick, but its folder is gone, so it is no longer listed. With
  // no removable drive left, the first item is selected in place of the chosen one.
  std::filesystem::remove_all(dir_ / "media");
  FillDriveCombo(&combo_, {});
  SelectRemovableDrive(&combo_);
  EXPECT_EQ(combo_.currentIndex(), 0);

  MountTablePath() = savedTable;
  RemovableMediaFolders() = savedMedia;
}

TEST_F(ComboFillers, OnTheMachinesOwnMountsTheFileIsProposedInAWritableFolder) {
  // The bank and agency files are proposed in the first item, with the
  // machine's real mount table.
  std::filesystem::create_directories(dir_ / "home");
  const ScopedEnvironment home("HOME", (dir_ / "home").string());
  FillDriveCombo(&combo_, "Bank.txt");
  ASSERT_GT(combo_.count(), 0);
  EXPECT_EQ(combo_.currentIndex(), 0);
  // The suffix follows the final '/' of the folder, so the text of the first item is a complete
  // file path.
  const std::filesystem::path proposed = ControlText(&combo_);
  EXPECT_EQ(proposed, dir_ / "home" / "Bank.txt");
  EXPECT_EQ(::access(proposed.parent_path().c_str(), W_OK), 0);
  // The other items depend on the machine, so only their form is checked: not empty, and no blank
  // at either end.
  for (const std::string& item : Items(combo_)) {
    ASSERT_FALSE(item.empty());
    EXPECT_NE(item.front(), ' ') << item;
    EXPECT_NE(item.back(), ' ') << item;
  }
}

TEST_F(ComboFillers, TheCurrencyPanel) {
  QLabel panel;
  ShowCurrencyCaption(&panel, true);
  EXPECT_EQ(panel.text(), "EUR");
  // The colour is read from the Window role of the palette, the background of the label.
  EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(0, 255, 0));
  ShowCurrencyCaption(&panel, false);
  EXPECT_EQ(panel.text(), "BGN");
  EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(255, 255, 0));
}

}  // namespace
