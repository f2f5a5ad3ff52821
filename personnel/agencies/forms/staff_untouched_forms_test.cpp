// Every form Staff opens, from every item of its menus, its popup menu and
// its speed buttons and the forms those open, confirmed by a user who
// changes nothing while another copy changes the files: once this copy has
// ended, every data and settings file holds what the other copy left.
#include <QAction>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "payroll/sample/sample_company.h"
#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/edit_template.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/record_forms.h"
#include "personnel/records/staff_settings.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/printer_settings.h"
#include "testsupport/child_process.h"
#include "testsupport/file_system_time.h"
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

// The leave files' header, before their items.
constexpr std::size_t kLeaveFileHeader = 128;

// The forms whose confirmation is another button than "BtnOk" or the
// default one.
const ConfirmButtons kConfirm = {};

class StaffUntouchedFormsTest : public StaffAgencyCommandTest,
                                public testing::WithParamInterface<UntouchedItem> {
 protected:
  void SetUp() override {
    StaffAgencyCommandTest::SetUp();
    personnel::InstallStaffCard();
    personnel::InstallEditTemplate();
    personnel::InstallRecordForms();
  }

  // Another copy changes what the forms write: the settings files, the
  // leave files (every entry) and a field of an employee's
  // record, each time to new values.
  void OtherCopyChanges() {
    const int g = ++generation_;
    ASSERT_TRUE(ChangeFileAsAnotherCopy(
        dir / "Staff.cfg",
        [this](std::string& bytes) {
          ASSERT_GE(bytes.size(), StaffSettings::kSize);
          std::array<std::uint8_t, StaffSettings::kSize> image{};
          std::copy_n(bytes.begin(), image.size(), image.begin());
          StaffSettings settings = DecodeStaffSettings(image);
          if (!first_) first_ = settings;
          // Each switch the other way round from the start, each choice the
          // next one: a form that puts back what it showed puts back the
          // start's.
          settings.absenceControl = std::uint8_t(first_->absenceControl ^ 3);
          settings.passwordAccess = std::uint8_t(first_->passwordAccess ^ 1);
          settings.absencesSortOrder = (first_->absencesSortOrder + 1) % 3;
          settings.lastCardPage = std::uint8_t((first_->lastCardPage + 1) % 5);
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
    ASSERT_TRUE(ChangeStaffRecordAsAnotherCopy(dir.path(), g, expected_));
  }
  void Settle() {
    Pump();
    WaitForAbsenceSweep();
    Pump();
  }

  int generation_ = 0;
  std::optional<StaffSettings> first_;  // the settings before the other copy's first change
  FolderBytes expected_;
};

class StaffUntouchedFormsListTest : public StaffAgencyCommandTest {};

}  // namespace

TEST_P(StaffUntouchedFormsTest, ConfirmedWithoutAChangeLeavesWhatAnotherCopyStored) {
  const UntouchedItem& item = GetParam();
  // The settings files as an earlier run left them.
  SampleCompanyOptions options;
  options.employees = 6;
  ASSERT_TRUE(WriteSampleCompany(options));
  ASSERT_TRUE(WriteFileAtomic(dir / "Staff.cfg", EncodeStaffSettings(DefaultStaffSettings())));
  PrinterSettings printer;
  SetDefaultPrinterSettings(printer);
  ASSERT_TRUE(WriteFileAtomic(dir / "PrnSet.cfg", EncodePrinterSettings(printer)));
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
  ASSERT_TRUE(StartAsTheProgram());
  TFMain& w = *window_;
  Settle();
  Select("Персонал"_cp);
  Pump();
  SelectRow(1);
  expected_ = ReadFolderBytes(dir.path());
  QAction* action = w.Action(item.action);
  ASSERT_NE(action, nullptr);
  const UntouchedWalk walk{presenter,
                           [this] { OtherCopyChanges(); },
                           [this] { Settle(); },
                           [&w] { w.FormClose(); },
                           kConfirm,
                           kDerived,
                           /*typeOver=*/true};
  EXPECT_EQ(WalkUntouched(walk, action, dir.path(), expected_), "");
}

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

// Every item of the window's menus, popup menu and speed buttons is in the
// walk's table, walked or excluded with its reason.
TEST_F(StaffUntouchedFormsListTest, EveryItemOfTheWindowIsListed) {
  TFMain& w = StartSampleCompany(6);
  ExpectEveryItemListed(w, kAllItems);
}
