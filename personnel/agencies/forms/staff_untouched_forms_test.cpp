// Every form Staff opens, from every item of its menus, its popup menu and
// its speed buttons and the forms those open, confirmed by a user who
// changes nothing while another copy changes the files: once this copy has
// ended, every data and settings file holds what the other copy left.  And
// confirmed by a user who changes one unit the first form shows: only that
// unit differs from what the other copy left.
#include <QAction>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/sample/sample_company.h"
#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/edit_template.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/record_forms.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_settings_fields.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings_fields.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/file_system_time.h"
#include "testsupport/one_unit_walk_tests.h"
#include "testsupport/other_copy_changes.h"
#include "testsupport/untouched_forms.h"

namespace {

// The items of the window, menu by menu; a new item of the window that is in
// none of them fails StaffUntouchedFormsListTest.EveryItemOfTheWindowIsListed.
const UntouchedItem kSystemItems[] = {
    {"NFields"},
    {"NAbsControl"},
    {"NPrintConfig"},
    {"NZip", Walk::Excluded, "the backup: whole-folder work"},
    {"NUnzip", Walk::Excluded, "the restore: whole-folder work, and the program starts again"},
    {"NSetMonth"},
    {"NFirstYear"},
    {"NMonthEnd"},
    {"NMonthBackward"},
    {"NUsers"},
    {"NAbout"},
    {"CmStartSalaries", Walk::Excluded,
     "ends this copy and starts the payroll program, which the test's folder has not"},
    {"NExit", Walk::Excluded, "ends this copy: every case ends it the same way"},
};
const UntouchedItem kEditItems[] = {
    {"NFind", Walk::Excluded, "the search window, shown without modality, writes nothing"},
    {"NNew", Walk::Excluded, "a new employee: its OK adds a record, which is the user's change"},
    {"NEdit"},
    {"NDelete", Walk::Excluded, "its question's default deletes: the user's change"},
    {"NDiscard", Walk::Excluded, "the leave of an employee: its OK is the user's change"},
    {"NRestore", Walk::Excluded, "takes a leaver back: its OK is the user's change"},
    {"NSecondRecord", Walk::Excluded, "a second record: its OK adds a record, the user's change"},
    {"NEditByList"},
    {"NGroupOperations"},
    {"NUpdateData"},
};
const UntouchedItem kViewItems[] = {
    {"NForm1"},   {"NForm2"},    {"NForm3"}, {"NForm4"},  {"NForm5"},      {"CmVisibleCols"},
    {"CmWidths"}, {"NUserSort"}, {"NSort"},  {"NChoice"}, {"NPrintTable"}, {"CmSendTableToExcel"},
};
const UntouchedItem kAbsencesItems[] = {
    {"NAbs"},     {"NDocuments"}, {"NHolidayDays"}, {"NOldHolidayDays"},
    {"NDueDays"}, {"NOldYears"},  {"NCalendar"},    {"NStaffCalendars"},
};
const UntouchedItem kDocsItems[] = {
    {"NFillTemplate"},
    {"CmWinWord"},
    {"NShtatno"},
};
const UntouchedItem kExportItems[] = {
    {"NNssiFile"},    {"NDigitalRecords"}, {"NNoiFile"},       {"NNotice"},
    {"NCoverLetter"}, {"NSicknessFiles"},  {"NSicknessPrint"},
};
const UntouchedItem kReportsItems[] = {
    {"NAbsReport"},
    {"NHolidayReport"},
    {"NStaffHolidays"},
};
const UntouchedItem kPopupItems[] = {
    {"PMNew", Walk::Excluded, "a new employee: its OK adds a record, which is the user's change"},
    {"PMEdit"},
    {"PMDelete", Walk::Excluded, "its question's default deletes: the user's change"},
    {"PMDiscard", Walk::Excluded, "the leave of an employee: its OK is the user's change"},
    {"PMRestore", Walk::Excluded, "takes a leaver back: its OK is the user's change"},
    {"PMSecondRecord", Walk::Excluded, "a second record: its OK adds a record, the user's change"},
    {"PMAbs"},
    {"PMAbsReport"},
    {"SBAbsReportAction"},
    {"SpBtnServiceAction", Walk::Excluded, "the service button is never shown nor used"},
};

const std::span<const UntouchedItem> kAllItems[] = {kSystemItems,   kEditItems, kViewItems,
                                                    kAbsencesItems, kDocsItems, kExportItems,
                                                    kReportsItems,  kPopupItems};

// What the program derives from the files, or the command makes, and so is
// not left as the other copy left it.
const std::vector<DerivedFile> kDerived = {
    {"AbsDays.dat",
     "the leave counts, computed again by the sweep from what the other copy changed"},
    {".DataFolder.lock", "the lock of the data folder's writes"},
    {"Report.stf", "the grid's print job, the print command's output"},
    {"DataFile.txt", "the staff schedule's print job, the command's output"},
    {"Table.txt", "the grid exported, the export's output"},
};


// The units of the record files the other copy leaves as they are, with
// those of FolderLeftUnits; every other unit of every record it changes
// each time.
const LeftUnit kOwnLeftUnits[] = {
    {"AbsDays.dat", 0, "the leave counts, computed again by the sweep"},
};
const std::vector<LeftUnit> kLeftUnits = WithFolderLeftUnits(kOwnLeftUnits);

// The leave files' header, before their items.
constexpr std::size_t kLeaveFileHeader = 128;

// The forms whose confirmation is another button than "BtnOk" or the
// default one.
const ConfirmButtons kConfirm = {};

// The units of the files the user's change is confined to.
const FolderUnits& Units() {
  static const FolderUnits units = WithSideFileUnits(
      {{{"Staff.cfg", &StaffSettingsFields()}, {"PrnSet.cfg", &PrinterSettingsFields()}},
       {{"StaffDueDays.bin", kLeaveFileHeader, kStaffDueDaysEntrySize},
        {"OldYearsRests.bin", kLeaveFileHeader, kOldYearsRestSize}}});
  return units;
}

// The items whose forms the user who changes one unit is not walked
// through, with the reason (beside those excluded from both walks).
const std::vector<UntouchedItem> kNotChanged = {};

// The paths inside the forms (OpenInner) the walk does not take, with the
// reason.
const NotOpened kNotOpened = {};

// The other copy's change of the absences.
constexpr const char* kAbsenceTaken =
    "the other copy's change before the item takes away the first line of Absences.stdf, the "
    "first employee's absence: the absences window has none of his to open";

// The forms the items show after their first one, each changed by the user
// in one unit (StaffLaterFormOneChangeTest); StaffUntouchedFormsTest fails
// for a form shown that is not here.  The absence editor needs an absence
// of the first employee (GiveRecordsToEmptyFiles).
const LaterForm kLaterForms[] = {
    {"NUsers", 1, "FEditUser"},
    {"NUsers", 2, "FEditUser"},
    {"NEdit", 1, "FSelProff"},
    {"PMEdit", 1, "FSelProff"},
    {"GridDoubleClick", 1, "FSelProff"},
    {"GridEnter", 1, "FSelProff"},
    {"NAbs", 1, "FFillAbsence", kAbsenceTaken},
    {"PMAbs", 1, "FFillAbsence", kAbsenceTaken},
};

// The units a form stores with the user's change as its own work, by the
// item: not counted as units of their own.
const FollowingUnitsOfItems kFollows = {
    {"NPrintConfig", kPrinterKindFollows},
};

class StaffUntouchedFormsBase : public StaffAgencyCommandTest {
 protected:
  void SetUp() override {
    StaffAgencyCommandTest::SetUp();
    personnel::InstallStaffCard();
    personnel::InstallEditTemplate();
    personnel::InstallRecordForms();
  }

  // Another copy changes what the forms write: the settings files, the
  // leave files (every entry) and every unit of every record file, each
  // time to new values.
  void OtherCopyChanges() {
    const int g = ++generation_;
    ASSERT_TRUE(ChangeFileAsAnotherCopy(
        dir / "Staff.cfg",
        [this, g](std::string& bytes) {
          ASSERT_GE(bytes.size(), StaffSettings::kSize);
          std::array<std::uint8_t, StaffSettings::kSize> image{};
          std::copy_n(bytes.begin(), image.size(), image.begin());
          StaffSettings settings = DecodeStaffSettings(image);
          if (!first_) first_ = settings;
          const StaffSettings& was = *first_;
          // Each switch the other way round from the start, each choice the
          // next one, each number and text of the generation: a form that
          // puts back what it showed puts back the start's.
          settings.absenceControl = std::uint8_t(was.absenceControl ^ 3);
          ChangeFixedText(settings.unusedText, was.unusedText, "text", g);
          settings.lastCardPage = std::uint8_t((was.lastCardPage + 1) % 5);
          ChangePrintLayout(settings.printLayout, was.printLayout, g);
          settings.absencesListShown = std::uint8_t(was.absencesListShown ^ 1);
          settings.absencesSortOrder = (was.absencesSortOrder + 1) % 3;
          ChangeFixedText(settings.wordPath, was.wordPath, "/opt/word", g);
          settings.passwordAccess = std::uint8_t(was.passwordAccess ^ 1);
          image = EncodeStaffSettings(settings);
          std::copy(image.begin(), image.end(), bytes.begin());
        },
        expected_, dir.path()));
    ASSERT_TRUE(ChangePrinterSettingsAsAnotherCopy(dir.path(), g, expected_));
    ASSERT_TRUE(ChangeFileAsAnotherCopy(
        dir / "StaffDueDays.bin",
        [g](std::string& bytes) {
          ASSERT_GE(bytes.size(), kLeaveFileHeader + kStaffDueDaysEntrySize);
          for (std::size_t at = kLeaveFileHeader; at + kStaffDueDaysEntrySize <= bytes.size();
               at += kStaffDueDaysEntrySize) {
            std::array<std::uint8_t, kStaffDueDaysEntrySize> item{};
            std::copy_n(bytes.begin() + std::ptrdiff_t(at), item.size(), item.begin());
            StaffDueDaysEntry entry = ParseStaffDueDaysEntry(item);
            entry.dueDays = std::uint8_t(20 + g);
            StoreStaffDueDaysEntry(entry, item);
            std::copy(item.begin(), item.end(), bytes.begin() + std::ptrdiff_t(at));
          }
        },
        expected_, dir.path()));
    ASSERT_TRUE(ChangeFileAsAnotherCopy(
        dir / "OldYearsRests.bin",
        [g](std::string& bytes) {
          ASSERT_GE(bytes.size(), kLeaveFileHeader + kOldYearsRestSize);
          for (std::size_t at = kLeaveFileHeader; at + kOldYearsRestSize <= bytes.size();
               at += kOldYearsRestSize) {
            std::array<std::uint8_t, kOldYearsRestSize> item{};
            std::copy_n(bytes.begin() + std::ptrdiff_t(at), item.size(), item.begin());
            OldYearsRest rest = ParseOldYearsRest(item);
            rest.lastYearRest = std::uint8_t(5 + g);
            StoreOldYearsRest(rest, item);
            std::copy(item.begin(), item.end(), bytes.begin() + std::ptrdiff_t(at));
          }
        },
        expected_, dir.path()));
    if (!records_) records_.emplace(dir.path(), kLeftUnits);
    const RecordFilesChange records = records_->Change(g, expected_);
    ASSERT_TRUE(records.put);
    ASSERT_TRUE(records_->ChangeLines("Absences.stdf", AnotherAbsenceLine(g), expected_));
    ASSERT_TRUE(records_->ChangeSideFiles(g, expected_));
    unchanged_ += UnnamedUnchangedUnits(records, kLeftUnits);
  }
  void Settle() {
    Pump();
    WaitForAbsenceSweep();
    Pump();
  }
  // The sample company of six with its settings files as an earlier run
  // left them.
  void LayOutFolder() {
    // The settings files as an earlier run left them.
    SampleCompanyOptions options;
    options.employees = 6;
    ASSERT_TRUE(WriteSampleCompany(options));
    ASSERT_TRUE(WriteFileAtomic(dir / "Staff.cfg", EncodeStaffSettings(DefaultStaffSettings())));
    PrinterSettings printer;
    SetDefaultPrinterSettings(printer);
    ASSERT_TRUE(WriteFileAtomic(dir / "PrnSet.cfg", EncodePrinterSettings(printer)));
    ASSERT_TRUE(GiveSalDataListAndFlags(dir.path(), options.employees));
    ASSERT_TRUE(GiveSecondTargets(dir.path()));
    ASSERT_TRUE(GiveRecordsToEmptyFiles(dir.path()));
    ASSERT_TRUE(GiveSideFiles(dir.path()));
    // Every employee's rests of the kind of the last one's individual due
    // days: each row "Остатъци от мин. год." shows is an item the file holds
    // (a row the file does not hold is added with what it shows at "Запис").
    {
      const std::vector<std::uint8_t> due = ReadFileBytes(dir / "StaffDueDays.bin");
      ASSERT_GE(due.size(), kLeaveFileHeader + kStaffDueDaysEntrySize);
      std::array<std::uint8_t, kStaffDueDaysEntrySize> item{};
      std::copy_n(due.end() - std::ptrdiff_t(item.size()), item.size(), item.begin());
      const StaffDueDaysEntry entry = ParseStaffDueDaysEntry(item);
      CreateOldYearsRests();
      for (std::uint32_t employee = 1; employee <= std::uint32_t(options.employees); ++employee)
        UpdateOldYearsRest({employee, entry.kind, 2024, 5, 0, 0, 0});
      UpdateOldYearsRest({entry.employee, entry.kind, 2024, 5, 0, 0, 0});
      ASSERT_TRUE(SaveOldYearsRests());
      FreeOldYearsRests();
    }
  }

  // The program started on the first employee: what the walk starts from.
  TFMain& StartOnTheFirstEmployee() {
    LayOutFolder();
    EXPECT_TRUE(StartAsTheProgram());
    TFMain& w = *window_;
    Settle();
    Select("Персонал"_cp);
    Pump();
    SelectRow(1);
    return w;
  }
  UntouchedWalk WalkOf(TFMain& w) {
    UntouchedWalk walk{presenter,
                       [this] { OtherCopyChanges(); },
                       [this] { Settle(); },
                       [&w] { w.FormClose(); },
                       kConfirm,
                       kDerived,
                       /*typeOver=*/true};
    walk.units = &Units();
    walk.notOpened = &kNotOpened;
    return walk;
  }

  // The walk of a user who changes one unit (WalkChangingOneUnitOf) from
  // the first employee, the other copy's change while the forms are open or
  // before the item.
  std::string WalkChangingOne(const char* action, bool changeBefore,
                              const LaterForm* later = nullptr) {
    TFMain& w = StartOnTheFirstEmployee();
    if (HasFatalFailure()) return "the program did not start";
    expected_ = ReadFolderBytes(dir.path());
    UntouchedWalk walk = WalkOf(w);
    walk.changeBefore = changeBefore;
    if (changeBefore) walk.follows = FollowsOf(kFollows, action);
    return WalkChangingOneUnitOf(walk, ItemTrigger(w, *w.Grid(), action), dir.path(), expected_,
                                 later);
  }

  int generation_ = 0;
  std::optional<StaffSettings> first_;  // the settings before the other copy's first change
  FolderBytes expected_;
  std::optional<RecordFilesChanger> records_;
  // The units the other copy could not change and kLeftUnits does not name.
  std::string unchanged_;
};

class StaffUntouchedFormsTest : public StaffUntouchedFormsBase,
                                public testing::WithParamInterface<UntouchedItem> {};

class StaffOneChangeFormsTest : public StaffUntouchedFormsTest {};

class StaffUntouchedFormsListTest : public StaffAgencyCommandTest {};

class StaffLaterFormOneChangeTest : public StaffUntouchedFormsBase,
                                    public testing::WithParamInterface<LaterForm> {};
class StaffLaterFormOverStoredTest : public StaffLaterFormOneChangeTest {};

}  // namespace

TEST_P(StaffUntouchedFormsTest, ConfirmedWithoutAChangeLeavesWhatAnotherCopyStored) {
  const UntouchedItem& item = GetParam();
  TFMain& w = StartOnTheFirstEmployee();
  ASSERT_FALSE(HasFatalFailure());
  expected_ = ReadFolderBytes(dir.path());
  UntouchedWalk walk = WalkOf(w);
  std::vector<std::string> shown;
  walk.shown = &shown;
  EXPECT_EQ(WalkUntouched(walk, ItemTrigger(w, *w.Grid(), item.action), dir.path(), expected_), "");
  EXPECT_EQ(unchanged_, "");
  EXPECT_EQ(UnlistedLaterForms(item.action, shown, kLaterForms), "");
}

ONE_UNIT_WALK_TESTS(StaffOneChangeFormsTest, StaffLaterFormOneChangeTest,
                    StaffLaterFormOverStoredTest);

INSTANTIATE_TEST_SUITE_P(System, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kSystemItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Edit, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kEditItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(View, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kViewItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Absences, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kAbsencesItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Docs, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kDocsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Export, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kExportItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Reports, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kReportsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Popup, StaffUntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kPopupItems)),
                         UntouchedItemName());

INSTANTIATE_TEST_SUITE_P(System, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kSystemItems, kNotChanged)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Edit, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kEditItems, kNotChanged)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(View, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kViewItems, kNotChanged)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Absences, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kAbsencesItems, kNotChanged)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Docs, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kDocsItems, kNotChanged)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Export, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kExportItems, kNotChanged)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Reports, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kReportsItems, kNotChanged)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Popup, StaffOneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kPopupItems, kNotChanged)),
                         UntouchedItemName());

// The main window's grid: a double click on the employee's row, Enter there.
INSTANTIATE_TEST_SUITE_P(Grid, StaffUntouchedFormsTest, testing::ValuesIn(kGridItems), UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Grid, StaffOneChangeFormsTest, testing::ValuesIn(WalkedItems(kGridItems, kNotChanged)),
                         UntouchedItemName());

// Every item of the window's menus, popup menu and speed buttons is in the
// walk's table, walked or excluded with its reason.
TEST_F(StaffUntouchedFormsListTest, EveryItemOfTheWindowIsListed) {
  TFMain& w = StartSampleCompany(6);
  ExpectEveryItemListed(w, kAllItems);
}

namespace {

// The record editors of the other tables, opened by "Корекция" on the first
// record of their node.  The record holds a value the editor shows
// normalised (stored so by the other program before the start), which the
// other copy changes while the editor is open.
struct RecordEditorCase {
  const char* name;
  const char* node;  // the tree's path
  const char* file;
  int tag;                 // the field the other copy changes
  const char* start;       // what the field holds at the start; none: as the sample has it
  const char* otherValue;  // what the other copy stores: a format of the generation
  const char* control;     // the edit the user changes in the second case
  int userTag;             // and its field
  const char* userText;
  // A second field set at the start (0: none), so that the form's OK
  // stores: the employer's activity, one the form offers.
  int startTag2 = 0;
  const char* start2 = nullptr;
};

const RecordEditorCase kRecordEditors[] = {
    {"Employer", "Работодатели", "Employer.dat", 1001, "900", "4%02d.17", "EPhone", 40, "029876543",
     100, "9"},
    {"Carrier", "Приносители", "Carriers.dat", 31, "1.6.2021", "%02d.06.2021", "EditAddress", 41,
     "Шипка1"},
    {"Representative", "Представляващи", "Representatives.dat", 60, "5.3.2020", "%02d.03.2020",
     "EditTown", 80, "Пловдив"},
    {"Position", "Номенклатури/Длъжности", "Position.dat", 2, nullptr, "Длъжност%d", "ECode", 1,
     "77"},
    {"InsuranceGroup", "Номенклатури/Квалификационни групи", "Proffs.dat", 2, nullptr, "Група%d",
     "ENum", 1, "9"},
    {"ContractBasis", "Номенклатури/Основания за сключване на договор", "CntrType.dat", 3, nullptr,
     "Осн%d", "ECode", 1, "99"},
    {"AbsenceKind", "Номенклатури/Видове отсъствия", "Payments.dat", 6, nullptr, "Отпуск%d",
     "EShortName", 7, "ПО2"},
};

void PrintTo(const RecordEditorCase& c, std::ostream* out) {
  *out << c.name;
}

class StaffRecordEditorsTest : public StaffUntouchedFormsBase,
                               public testing::WithParamInterface<RecordEditorCase> {
 protected:
  // The sample company started with the node's first record selected;
  // its RecordId.
  std::uint32_t StartOnTheRecord(const RecordEditorCase& c) {
    LayOutFolder();
    EXPECT_TRUE(StartAsTheProgram());
    Settle();
    const auto firstRow = [&] {
      Select(cp1251::FromUtf8(c.node));
      Pump();
      StringGrid& grid = *window_->Grid();
      EXPECT_GT(grid.RowCount(), 1) << c.node;
      grid.SetRow(1);
      return std::uint32_t(ParseInt64(grid.Cell(grid.ColCount() - 1, 1)).value_or(0));
    };
    const std::uint32_t id = firstRow();
    EXPECT_NE(id, 0u);
    if (c.start) {
      FolderBytes unused;
      EXPECT_TRUE(ChangeRecordFieldAsAnotherCopy(dir.path(), c.file, id, c.tag,
                                                 cp1251::FromUtf8(c.start), unused));
      Settle();
    }
    if (c.start2) {
      FolderBytes unused;
      EXPECT_TRUE(ChangeRecordFieldAsAnotherCopy(dir.path(), c.file, id, c.startTag2,
                                                 cp1251::FromUtf8(c.start2), unused));
      Settle();
    }
    // A change of a record of these tables builds the tree again.
    EXPECT_EQ(firstRow(), id);
    return id;
  }
  std::string OtherValue(const RecordEditorCase& c, int generation) const {
    // "%d" or "%02d" in the value stands for the generation.
    std::string value = cp1251::FromUtf8(c.otherValue);
    const std::size_t at = value.find('%');
    const bool twoDigits = value.compare(at, 4, "%02d") == 0;
    std::string number = std::to_string(generation);
    if (twoDigits && number.size() < 2) number.insert(0, "0");
    value.replace(at, twoDigits ? 4 : 2, number);
    return value;
  }
};

}  // namespace

// (a) The editor confirmed without a change: every file holds what the
// other copy left.
TEST_P(StaffRecordEditorsTest, ConfirmedWithoutAChangeLeavesWhatAnotherCopyStored) {
  const RecordEditorCase& c = GetParam();
  const std::uint32_t id = StartOnTheRecord(c);
  expected_ = ReadFolderBytes(dir.path());
  TFMain& w = *window_;
  const UntouchedWalk walk{
      presenter,
      [&] {
        OtherCopyChanges();
        ASSERT_TRUE(ChangeRecordFieldAsAnotherCopy(dir.path(), c.file, id, c.tag,
                                                   OtherValue(c, generation_), expected_));
      },
      [this] { Settle(); },
      [&w] { w.FormClose(); },
      kConfirm,
      kDerived,
      /*typeOver=*/true};
  EXPECT_EQ(WalkUntouched(walk, w.Action("NEdit"), dir.path(), expected_), "");
}

// (b) The user changes one field: it is stored, and the field the other
// copy changed meanwhile holds its value.
// The absence kind's editor is left out: its OK on the sample's first kind
// asks for more than one field.
class StaffRecordEditorChangeTest : public StaffRecordEditorsTest {};

TEST_P(StaffRecordEditorChangeTest, OneChangeIsStoredBesideWhatAnotherCopyStored) {
  const RecordEditorCase& c = GetParam();
  const std::uint32_t id = StartOnTheRecord(c);
  bool opened = false;
  presenter.AnswerForm([&](QDialog& form) {
    opened = true;
    FolderBytes unused;
    ASSERT_TRUE(
        ChangeRecordFieldAsAnotherCopy(dir.path(), c.file, id, c.tag, OtherValue(c, 1), unused));
    FillControl(&form, c.control, cp1251::FromUtf8(c.userText));
    ClickControl(&form, form.findChild<QPushButton*>("BtnOk") ? "BtnOk" : "BBSave");
    EXPECT_EQ(form.result(), QDialog::Accepted);
  });
  Choose("NEdit");
  ASSERT_TRUE(opened);
  window_->FormClose();
  window_.reset();
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / c.file));
  RecordBuffer record{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(id), record));
  EXPECT_EQ(ReadRecordText(record, FieldTag(std::uint16_t(c.tag))), OtherValue(c, 1));
  EXPECT_EQ(ReadRecordText(record, FieldTag(std::uint16_t(c.userTag))),
            cp1251::FromUtf8(c.userText));
}

INSTANTIATE_TEST_SUITE_P(RecordEditors, StaffRecordEditorsTest, testing::ValuesIn(kRecordEditors),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(RecordEditors, StaffRecordEditorChangeTest,
                         testing::ValuesIn(std::span(kRecordEditors).first(6)),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The record editors of the tables of the window's tree, each reached by
// "Корекция" on the first record of its node (its tree path).
struct TableNodeCase {
  const char* name;
  const char* node;
};

void PrintTo(const TableNodeCase& c, std::ostream* out) {
  *out << c.name;
}

const TableNodeCase kTableNodes[] = {
    // The walks' folder has a second employer: the staff's nodes are the
    // employers'.
    {"SecondRecords", "Персонал/Примерна фирма ООД/Втори запис"},
    {"Leavers", "Персонал/Примерна фирма ООД/Напуснали"},
    {"Positions", "Номенклатури/Длъжности"},
    {"Divisions", "Номенклатури/Отдели"},
    {"Categories", "Номенклатури/Категории персонал"},
    {"Education", "Номенклатури/Образование"},
    {"Specialities", "Номенклатури/Специалности"},
    {"Sexes", "Номенклатури/Пол"},
    {"Professions", "Номенклатури/Квалификационни групи"},
    {"ContractBases", "Номенклатури/Основания за сключване на договор"},
    {"FireReasons", "Номенклатури/Основания за прекратяване"},
    {"Regions", "Номенклатури/Области"},
    {"InsuredKinds", "Номенклатури/Видове осигурени"},
    {"EconomicActivities", "Номенклатури/Икономически дейности"},
    {"Degrees", "Номенклатури/Научни степени"},
    {"AbsenceKinds", "Номенклатури/Видове отсъствия"},
    {"Templates", "Шаблони"},
    {"Carriers", "Приносители"},
    {"Employers", "Работодатели"},
    {"Representatives", "Представляващи"},
    {"Lists", "Номенклатури"},
};

// The nodes of the tree not walked so, with the reason.
const std::map<std::string, std::string> kTableNodesNotWalked = {
    {"Персонал", "the staff: its editors are walked by the items of the window"},
    {"Персонал/Втори запис", "walked under the first employer of the walks' folder, which has two"},
    {"Персонал/Напуснали", "walked under the first employer of the walks' folder, which has two"},
};

class StaffTableEditorsBase : public StaffUntouchedFormsBase,
                              public testing::WithParamInterface<TableNodeCase> {
 protected:
  // The walk's start, the node's first record chosen.
  TFMain& StartOnTheFirstRecord(const TableNodeCase& c) {
    TFMain& w = StartOnTheFirstEmployee();
    Select(cp1251::FromUtf8(c.node));
    Pump();
    EXPECT_GT(w.Grid()->RowCount(), 1) << c.node;
    w.Grid()->SetRow(1);
    return w;
  }
};

class StaffTableEditorUntouchedTest : public StaffTableEditorsBase {};
class StaffTableEditorOneChangeTest : public StaffTableEditorsBase {};

}  // namespace

TEST_P(StaffTableEditorUntouchedTest, ConfirmedWithoutAChangeLeavesWhatAnotherCopyStored) {
  TFMain& w = StartOnTheFirstRecord(GetParam());
  ASSERT_FALSE(HasFailure());
  expected_ = ReadFolderBytes(dir.path());
  EXPECT_EQ(WalkUntouched(WalkOf(w), w.Action("NEdit"), dir.path(), expected_), "");
}

TEST_P(StaffTableEditorOneChangeTest, OnlyTheUnitTheUserChangedDiffersFromWhatAnotherCopyStored) {
  TFMain& w = StartOnTheFirstRecord(GetParam());
  ASSERT_FALSE(HasFailure());
  expected_ = ReadFolderBytes(dir.path());
  const FolderBytes before = expected_;
  UntouchedWalk walk = WalkOf(w);
  walk.notOpened = nullptr;
  EXPECT_EQ(WalkChangingOneUnit(walk, ItemTrigger(w, *w.Grid(), "NEdit"), dir.path(), before,
                                expected_),
            "");
}

// Every node of the tree is walked, or named with its reason.
TEST_F(StaffUntouchedFormsListTest, EveryNodeOfTheTreeIsListed) {
  TFMain& w = StartSampleCompany(6);
  std::set<std::string> listed;
  for (const TableNodeCase& c : kTableNodes) listed.insert(c.node);
  for (const auto& [node, reason] : kTableNodesNotWalked) listed.insert(node);
  for (const std::string& path : TreeNodePaths(*w.Tree()))
    EXPECT_TRUE(listed.contains(path)) << path << " unlisted";
}

INSTANTIATE_TEST_SUITE_P(Tables, StaffTableEditorUntouchedTest, testing::ValuesIn(kTableNodes),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Tables, StaffTableEditorOneChangeTest, testing::ValuesIn(kTableNodes),
                         [](const auto& info) { return std::string(info.param.name); });
