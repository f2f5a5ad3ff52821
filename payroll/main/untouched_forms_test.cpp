// Every form Salaries opens, from every item of its menus, its popup menu and
// its speed buttons and the forms those open, confirmed by a user who
// changes nothing while another copy changes the files: once this copy has
// ended, every data and settings file holds what the other copy left.  And
// confirmed by a user who changes one unit the first form shows: only that
// unit differs from what the other copy left.
#include <QAction>
#include <QDialog>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/recalc.h"
#include "payroll/entry/record_editors_entry.h"
#include "payroll/main/conf_calc.h"
#include "payroll/main/main_window.h"
#include "payroll/main/main_window_fixture.h"
#include "payroll/main/startup.h"
#include "payroll/sample/sample_company.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/settings/settings_fields.h"
#include "shared/users/users.h"
#include "testsupport/child_process.h"
#include "testsupport/file_system_time.h"
#include "testsupport/one_unit_walk_tests.h"
#include "testsupport/other_copy_changes.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/untouched_forms.h"

namespace {

namespace fs = std::filesystem;

// The items of the window, menu by menu; a new item of the window that is in
// none of them fails UntouchedFormsListTest.EveryItemOfTheWindowIsListed.
const UntouchedItem kSystemItems[] = {
    {"NCalc"},
    {"NNetwork"},
    {"CmWinWord"},
    {"NPrintConfig"},
    {"NZip", Walk::Excluded, "the backup: whole-folder work"},
    {"NUnzip", Walk::Excluded, "the restore: whole-folder work, and the program starts again"},
    {"NMonthEnd", Walk::Excluded, "the month close: whole-folder work"},
    {"NMonthBackward"},
    {"N12"},
    {"NUsers"},
    {"NAbout"},
    {"CmStartStaff", Walk::Excluded,
     "ends this copy and starts the personnel program, which the test's folder has not"},
    {"NExit", Walk::Excluded, "ends this copy: every case ends it the same way"},
};
const UntouchedItem kEditItems[] = {
    {"NFind", Walk::Excluded, "the search window, shown without modality, writes nothing"},
    {"NNew", Walk::Excluded, "a new record: its OK adds a record, which is the user's change"},
    {"NEdit"},
    {"NDelete", Walk::Excluded, "its question's default deletes: the user's change"},
    {"NDeficit"},
    {"NStoppages"},
    {"NAdvance"},
    {"NSecureEmployee"},
    {"NSecureEmployer"},
    {"NLektHours"},
    {"CmExtraHours"},
};
const UntouchedItem kViewItems[] = {
    {"CmVisibleCols"},      {"CmWidths"},          {"NSort"}, {"NChoice"}, {"NPrintTable"},
    {"CmSendTableToExcel"}, {"CmSendTableToWord"},
};
const UntouchedItem kCardsItems[] = {
    {"NForm"}, {"NFormPrint"}, {"NSickCalcs"}, {"NPrintCongForm"}, {"N30"}, {"NBaseSum"},
};
const UntouchedItem kPayrollsItems[] = {
    {"NPayRollAdvance"}, {"NPayrollSalaries"},    {"NPayroll24May"},     {"NPayroll15Sept"},
    {"CmPayroll0111"},   {"NPayrollChristmas"},   {"NNPayroll13Salary"}, {"CmDiferentPay"},
    {"CmPayrollSal13"},  {"CmPayrollDifPay"},     {"CmVerticalPayroll"}, {"NKids"},
    {"NConf"},           {"CmShowExtraPayments"},
};
const UntouchedItem kCorrectionsItems[] = {
    {"NCorr"},
    {"NPayCors"},
    {"NBalCorr"},
    {"CmCorrectCorrections"},
    {"CmCorrectBalanceCorrections"},
    {"CmChildrenTaxes"},
    {"CmMainTax"},
};
const UntouchedItem kExportItems[] = {
    {"CmNAPDocNo1"}, {"CmNAPDocNo6"}, {"CmNAPReport73"}, {"CmNOI"}, {"N8"}, {"CmFinalExport"},
};
const UntouchedItem kReportsItems[] = {
    {"NIncomeReport"},
    {"CmEmployeeBruto"},
    {"NSecureIncomeEmployee"},
    {"CmMonthIncome"},
    {"CmTaxNotice1"},
    {"CmTaxNotice2"},
    {"CmTaxNotice3"},
    {"CmFireNotice"},
    {"CmPaymentReport"},
    {"CmNewReport"},
    {"NSecureIn"},
    {"NCorrRep"},
    {"CmEmployerInsurancePayments"},
    {"CmBothDeclarations"},
    {"CmKordelin"},
    {"NIndex"},
};
const UntouchedItem kPopupItems[] = {
    {"PMFind", Walk::Excluded, "the search window, shown without modality, writes nothing"},
    {"PMNew", Walk::Excluded, "a new record: its OK adds a record, which is the user's change"},
    {"PMEdit"},
    {"PMDelete", Walk::Excluded, "its question's default deletes: the user's change"},
    {"PMDeficit"},
    {"PMStoppages"},
    {"PMAdvance"},
    {"PMSecureEmployee"},
    {"PMSecureEmployer"},
    {"PMForm"},
};

const std::span<const UntouchedItem> kAllItems[] = {kSystemItems, kEditItems,     kViewItems,
                                                    kCardsItems,  kPayrollsItems, kCorrectionsItems,
                                                    kExportItems, kReportsItems,  kPopupItems};

// What the program derives from the files, or the command makes, and so is
// not left as the other copy left it.
const std::vector<DerivedFile> kDerived = {
    {"Payroll.dat", "the payslips, calculated again by the pass from what the other copy changed"},
    {"Payments.bin", "the payment kinds for the personnel program, built from Payments.dat"},
    {"StaffHolidayBases.bin", "built from the record files at the start and the calculation"},
    {"HolidayBase.bin", "built from the record files at the start and the calculation"},
    {"StaffAbsences/", "the absence files, written again from Absences.stdf"},
    {".DataFolder.lock", "the lock of the data folder's writes"},
    {"Archives/R", "the recapitulation's rows, the recapitulation command's own output"},
    {"Report.stf", "the grid's print job, the print command's output"},
    {"DataFile.txt", "the payment list's print job, the command's output"},
    {"Test.rtf", "the grid for the word processor, the command's output"},
    {"Table.txt", "the grid exported, the export's output"},
    {"Export/", "the municipalities' report, the command's output"},
};

// The units of the record files the other copy leaves as they are, with
// those of FolderLeftUnits; every other unit of every record it changes
// each time.
const LeftUnit kOwnLeftUnits[] = {
    {"Payroll.dat", 0, "the payslips, calculated again by the pass"},
    {"TaxTbl1.dat", 1, "the first bracket's start: 0, as the program puts it at each load"},
    {"TaxTbl2.dat", 1, "the first bracket's start: 0, as the program puts it at each load"},
    {"Payments.dat", 6, "the bank's transfer kind's name, put by the program", 14040},
    {"Payments.dat", 6, "the bank's transfer kind's name, put by the program", 14060},
    {"Payments.dat", 6, "the donation kind's name, the law's, put by the program", 14205},
    {"Payments.dat", 6, "the donation kind's name, the law's, put by the program", 14207},
    {"Payments.dat", 6, "the donation kind's name, the law's, put by the program", 14210},
};
const std::vector<LeftUnit> kLeftUnits = WithFolderLeftUnits(kOwnLeftUnits);

// The units of the files the user's change is confined to.
const FolderUnits& Units() {
  static const FolderUnits units =
      WithSideFileUnits({{{"Salaries.cfg", &SalariesConfigFields()},
                          {"Calculations.cfg", &CalculationsConfigFields()},
                          {"PrnSet.cfg", &PrinterSettingsFields()}},
                         {}});
  return units;
}

// The paths inside the forms (OpenInner) the walk does not take, with the
// reason.
const NotOpened kNotOpened = {
    {"FEditStaff.BinFireDate",
     "the date picker's OK on the empty leaving date puts the date it shows into it: the user's "
     "choice"},
    {"FNAPDocNo1.StringGrid", "a double click turns the mark of the cell: the user's change"},
    {"FNAPDocNo1.CmPeriod",
     "its OK marks the months it shows chosen for sending, for every employee: the user's choice"},
    {"FNAPDocNo1.CmFillMonth",
     "its OK fills the months chosen anew from the closed payslips, for every employee: the "
     "user's change"},
    {"FCorrs.CmChangeSalary",
     "its OK puts the amount it shows into the past months chosen and calculates them again: the "
     "user's correction"},
    {"FCorrs.CmChangePercent",
     "its OK puts the percent it shows into the past months chosen and calculates them again: the "
     "user's correction"},
    {"FCorrs.CmChangeEmployerPercent",
     "its OK puts the employer's percent it shows into the past months chosen and calculates them "
     "again: the user's correction"},
    {"FCorrs.CmRecalc",
     "its question's default calculates the employee's past payslips again and brings the "
     "corrections into the month: the user's command"},
};

// The forms whose confirmation is another button than "BtnOk" or the
// default one.
const ConfirmButtons kConfirm = {
    {"FCorrectCorrections", "BtnSave"},
    {"FBalanceCorrCorrs", "BtnSave"},
    {"FNAPDocNo1", "BSave"},
};

// The other copy's change of the payroll data editor's page.
constexpr const char* kPageTurned =
    "the other copy's change before the item turns the payroll data editor to another page "
    "(Salaries.cfg), where the hiring date's button is not";

// The forms the items show after their first one, each changed by the user
// in one unit (LaterFormOneChangeTest); UntouchedFormsTest fails for a form
// shown that is not here.
const LaterForm kLaterForms[] = {
    {"NUsers", 1, "FEditUser"},
    {"NUsers", 2, "FEditUser"},
    {"NUsers", 3, "FEditUser"},
    {"NEdit", 1, "FPickDate", kPageTurned},
    {"PMEdit", 1, "FPickDate", kPageTurned},
    {"GridDoubleClick", 1, "FPickDate", kPageTurned},
    {"NDeficit", 1, "FEditByList"},
    {"NDeficit", 2, "FEditByList"},
    {"PMDeficit", 1, "FEditByList"},
    {"PMDeficit", 2, "FEditByList"},
    {"NStoppages", 1, "FEditByList"},
    {"NStoppages", 2, "FEditByList"},
    {"PMStoppages", 1, "FEditByList"},
    {"PMStoppages", 2, "FEditByList"},
    {"NAdvance", 1, "FEditByList"},
    {"NAdvance", 2, "FEditByList"},
    {"PMAdvance", 1, "FEditByList"},
    {"PMAdvance", 2, "FEditByList"},
    {"NSecureEmployee", 1, "FEditByList"},
    {"NSecureEmployee", 2, "FEditByList"},
    {"PMSecureEmployee", 1, "FEditByList"},
    {"PMSecureEmployee", 2, "FEditByList"},
    {"N30", 1, "FSelStaf"},
    {"N30", 2, "FSelFRZ"},
    {"N30", 3, "FSelectBalanceMonth"},
    {"N30", 4, "FPrintConfForm"},
    {"NCorr", 1, "FEditForm"},
    {"CmMainTax", 1, "FEditStaff"},
    {"CmMainTax", 2, "FEditStaff"},
    {"CmNAPDocNo1", 1, "FNOIFile"},
    {"CmNAPDocNo1", 2, "FNOIFile"},
    {"CmNAPDocNo1", 3, "FSelectCarrier"},
};

// The units a form stores with the user's change as its own work, by the
// item: not counted as units of their own.
const FollowingUnitsOfItems kFollows = {
    {"NCalc",
     {{"Salaries.cfg: bytes 810-814",
       "the absence base, which the dialog puts to the month before at its OK"},
      {"Calculations.cfg: bytes 1-5",
       "the night-work rate, which the dialog takes from the month's statutory amounts at its "
       "OK"}}},
    {"NPrintConfig", kPrinterKindFollows},
    {"NCorr",
     {{"Archives/P_02_25.dat: record 1 ",
       "the corrected payslip: the item changed, and the totals that follow it"},
      {"BasSum1.dat: record 1 field 6402",
       "the month's base sums, calculated again from the corrected payslip"}}},
};

class UntouchedFormsBase : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    InstallPayrollRecordEditors();
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    options.employees = 4;
    // From December two years back: that year's declarations are in their
    // yearly archive.
    options.closedMonths = 15;
    ASSERT_TRUE(WriteSampleCompany(options));
    ASSERT_TRUE(fs::exists(dir / "Archives" / "NAP_2023.dat"));
    // The printer settings as an earlier run left them.
    PrinterSettings printer;
    SetDefaultPrinterSettings(printer);
    ASSERT_TRUE(WriteFileAtomic(dir / "PrnSet.cfg", EncodePrinterSettings(printer)));
    ASSERT_TRUE(GiveSalDataListAndFlags(dir.path(), options.employees));
    ASSERT_TRUE(GiveSecondTargets(dir.path()));
    ASSERT_TRUE(GiveRecordsToEmptyFiles(dir.path()));
    ASSERT_TRUE(GiveSideFiles(dir.path()));
    ASSERT_TRUE(GiveCorrectedMonth(dir.path(), 2, 2025));
    ASSERT_TRUE(GiveBankSettings(dir.path()));
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    SetDefaultSalariesConfig();
    CurrentUser() = {};
  }

  // Another copy changes what the forms write: the settings files and
  // every unit of every record file, each time to new values.
  void OtherCopyChanges() {
    const int g = ++generation_;
    ASSERT_TRUE(ChangeFileAsAnotherCopy(
        dir / "Salaries.cfg",
        [this, g](std::string& bytes) {
          ASSERT_GE(bytes.size(), SalariesConfig::kSize);
          std::array<std::uint8_t, SalariesConfig::kSize> image{};
          std::copy_n(bytes.begin(), image.size(), image.begin());
          SalariesConfig config = DecodeSalariesConfig(image);
          if (!first_) first_ = config;
          const SalariesConfig& was = *first_;
          // Each switch the other way round from the start, each choice the
          // next one, each number and text of the generation: a form that
          // puts back what it showed puts back the start's.
          config.serverPort = std::uint16_t(was.serverPort + g);
          ChangeFixedText(config.serverHost, was.serverHost, "host", g);
          config.payrollEditorPage = std::uint8_t((was.payrollEditorPage + 1) % 7);
          config.firstStartYear = std::uint16_t(was.firstStartYear - g);
          config.payslipSortMode = std::uint16_t((was.payslipSortMode + 1) % 3);
          ChangePrintLayout(config.textPageLayout, was.textPageLayout, g);
          ChangePayslipLayout(config.payslipLayout, was.payslipLayout, g);
          ChangePayslipLayout(config.recapLayout, was.recapLayout, g);
          config.recapView = 1 + was.recapView % 8;
          config.bankChoice = was.bankChoice + g;
          config.bankPaymentKind = was.bankPaymentKind + g;
          ChangeFixedText(config.bankFileName, was.bankFileName, "bank", g);
          config.absenceBaseFlag = was.absenceBaseFlag ^ 1;
          config.cardZeroingFlag = was.cardZeroingFlag ^ 1;
          ChangeFixedText(config.wordPath, was.wordPath, "/opt/word", g);
          for (std::size_t n = 0; n < config.lecturerRates.size(); ++n)
            config.lecturerRates[n].assign(StrPrintf("%d.%02d", 3 + int(n), 10 + g));
          config.passwordAccess = std::uint8_t(was.passwordAccess ^ 1);
          image = EncodeSalariesConfig(config);
          std::copy(image.begin(), image.end(), bytes.begin());
        },
        expected_, dir.path()));
    ASSERT_TRUE(ChangeFileAsAnotherCopy(
        dir / "Calculations.cfg",
        [this, g](std::string& bytes) {
          ASSERT_GE(bytes.size(), CalculationsConfig::kSize);
          std::array<std::uint8_t, CalculationsConfig::kSize> image{};
          std::copy_n(bytes.begin(), image.size(), image.begin());
          CalculationsConfig config = DecodeCalculationsConfig(image);
          if (!firstCalculations_) firstCalculations_ = config;
          config.nightWorkRate = firstCalculations_->nightWorkRate + g;
          image = EncodeCalculationsConfig(config);
          std::copy(image.begin(), image.end(), bytes.begin());
        },
        expected_, dir.path()));
    ASSERT_TRUE(ChangePrinterSettingsAsAnotherCopy(dir.path(), g, expected_));
    if (!records_) records_.emplace(dir.path(), kLeftUnits);
    const RecordFilesChange records = records_->Change(g, expected_);
    ASSERT_TRUE(records.put);
    ASSERT_TRUE(records_->ChangeLines("Absences.stdf", AnotherAbsenceLine(g), expected_));
    ASSERT_TRUE(records_->ChangeSideFiles(g, expected_));
    unchanged_ += UnnamedUnchangedUnits(records, kLeftUnits);
  }

  void Settle() {
    Pump();
    WaitRecalcIdle();
    Pump();
  }

  // The program started and shown, on the first employee: what the walk
  // starts from.
  TFMain& StartOnTheFirstEmployee() {
    TFMain& w = Start();
    // Logged in as the program's start does.
    EXPECT_TRUE(LoginAtStart(&w));
    // On show, as the program runs: the look goes on while a form is open.
    w.show();
    Settle();
    // The calculation dialog's first OK makes the absence base the month
    // before and takes the night-work rate from the statutory amounts into
    // Calculations.cfg: its own work, done once before the walk, so that an
    // OK now has nothing of its own to store.
    {
      TFConfCalc calc(&w);
      ClickControl(&calc, "BtnOk");
    }
    Settle();
    ChooseNode(kTableStaff);
    SelectRowById(*w.Grid(), 1);
    return w;
  }
  UntouchedWalk WalkOf(TFMain& w) {
    UntouchedWalk walk{presenter,
                       [this] { OtherCopyChanges(); },
                       [this] { Settle(); },
                       [&w] { w.FormClose(); },
                       kConfirm,
                       kDerived};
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
    expected_ = ReadFolderBytes(dir.path());
    UntouchedWalk walk = WalkOf(w);
    walk.changeBefore = changeBefore;
    if (changeBefore) walk.follows = FollowsOf(kFollows, action);
    return WalkChangingOneUnitOf(walk, ItemTrigger(w, *w.Grid(), action), dir.path(), expected_,
                                 later);
  }

  int generation_ = 0;
  std::optional<SalariesConfig> first_;  // the settings before the other copy's first change
  std::optional<CalculationsConfig> firstCalculations_;
  FolderBytes expected_;
  std::optional<RecordFilesChanger> records_;
  // The units the other copy could not change and kLeftUnits does not name.
  std::string unchanged_;
};

class UntouchedFormsTest : public UntouchedFormsBase,
                           public testing::WithParamInterface<UntouchedItem> {};
class OneChangeFormsTest : public UntouchedFormsTest {};

class UntouchedFormsListTest : public MainWindowFixture {};

class LaterFormOneChangeTest : public UntouchedFormsBase,
                               public testing::WithParamInterface<LaterForm> {};
class LaterFormOverStoredTest : public LaterFormOneChangeTest {};

}  // namespace

TEST_P(UntouchedFormsTest, ConfirmedWithoutAChangeLeavesWhatAnotherCopyStored) {
  const UntouchedItem& item = GetParam();
  TFMain& w = StartOnTheFirstEmployee();
  expected_ = ReadFolderBytes(dir.path());
  UntouchedWalk walk = WalkOf(w);
  std::vector<std::string> shown;
  walk.shown = &shown;
  EXPECT_EQ(WalkUntouched(walk, ItemTrigger(w, *w.Grid(), item.action), dir.path(), expected_), "");
  EXPECT_EQ(unchanged_, "");
  EXPECT_EQ(UnlistedLaterForms(item.action, shown, kLaterForms), "");
}

ONE_UNIT_WALK_TESTS(OneChangeFormsTest, LaterFormOneChangeTest, LaterFormOverStoredTest);

INSTANTIATE_TEST_SUITE_P(System, UntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kSystemItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Edit, UntouchedFormsTest, testing::ValuesIn(WalkedItems(kEditItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(View, UntouchedFormsTest, testing::ValuesIn(WalkedItems(kViewItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Cards, UntouchedFormsTest, testing::ValuesIn(WalkedItems(kCardsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Payrolls, UntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kPayrollsItems)), UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Corrections, UntouchedFormsTest,
                         testing::ValuesIn(WalkedItems(kCorrectionsItems)), UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Export, UntouchedFormsTest, testing::ValuesIn(WalkedItems(kExportItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Reports, UntouchedFormsTest, testing::ValuesIn(WalkedItems(kReportsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Popup, UntouchedFormsTest, testing::ValuesIn(WalkedItems(kPopupItems)),
                         UntouchedItemName());

INSTANTIATE_TEST_SUITE_P(System, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kSystemItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Edit, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kEditItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(View, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kViewItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Cards, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kCardsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Payrolls, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kPayrollsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Corrections, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kCorrectionsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Export, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kExportItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Reports, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kReportsItems)),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Popup, OneChangeFormsTest,
                         testing::ValuesIn(WalkedItems(kPopupItems)),
                         UntouchedItemName());

// The main window's grid: a double click on the employee's row, Enter there.
INSTANTIATE_TEST_SUITE_P(Grid, UntouchedFormsTest, testing::ValuesIn(kGridItems),
                         UntouchedItemName());
INSTANTIATE_TEST_SUITE_P(Grid, OneChangeFormsTest, testing::ValuesIn(kGridItems),
                         UntouchedItemName());

// Every item of the window's menus, popup menu and speed buttons is in the
// walk's table, walked or excluded with its reason.
TEST_F(UntouchedFormsListTest, EveryItemOfTheWindowIsListed) {
  TFMain& w = Start();
  ExpectEveryItemListed(w, kAllItems);
}

namespace {

// The record editors of the tables of the window's tree, each reached by
// "Редактиране" on the first record of its node.
struct TableEditorCase {
  const char* name;
  const char* node;  // the tree's path
  TableId table;
  std::int32_t filter = 0;
};

void PrintTo(const TableEditorCase& c, std::ostream* out) {
  *out << c.name;
}

const TableEditorCase kTableEditors[] = {
    {"PaymentKinds", "Разплащателни пера", kTablePaymentKinds, 0},
    {"Accruals", "Разплащателни пера/Начисления", kTablePaymentKinds, 1},
    {"Absences", "Разплащателни пера/Отсъствия", kTablePaymentKinds, 2},
    {"Deductions", "Разплащателни пера/Удръжки", kTablePaymentKinds, 3},
    {"MinSal", "Нормативно определени суми", kTableMinSal},
    {"TaxMonthly", "Месечна данъчна таблица", kTableTaxMonthly},
    {"TaxAnnual", "Годишна данъчна таблица", kTableTaxAnnual},
    {"Banks", "Банки", kTableBanks},
    {"RecapGroups", "Рекапитулационни групи", kTableRecapGroups},
};

// The nodes of the tree not walked so, with the reason.
const std::map<std::string, std::string> kTableNodesNotWalked = {
    {"Персонал", "the staff: its editors are walked by the items of the window"},
};

class TableEditorFormsTest : public UntouchedFormsBase {
 protected:
  // The walk's start, the node's first record chosen.
  TFMain& StartOnTheFirstRecord(const TableEditorCase& c) {
    TFMain& w = StartOnTheFirstEmployee();
    ChooseNode(c.table, c.filter);
    EXPECT_GT(w.Grid()->RowCount(), 1) << c.name;
    w.Grid()->SetRow(1);
    return w;
  }
};

class TableEditorUntouchedTest : public TableEditorFormsTest,
                                 public testing::WithParamInterface<TableEditorCase> {};
class TableEditorOneChangeTest : public TableEditorFormsTest,
                                 public testing::WithParamInterface<TableEditorCase> {};

}  // namespace

TEST_P(TableEditorUntouchedTest, ConfirmedWithoutAChangeLeavesWhatAnotherCopyStored) {
  TFMain& w = StartOnTheFirstRecord(GetParam());
  ASSERT_FALSE(HasFailure());
  expected_ = ReadFolderBytes(dir.path());
  presenter.Clear();
  EXPECT_EQ(WalkUntouched(WalkOf(w), w.Action("NEdit"), dir.path(), expected_), "");
  // The editor's OK passed its checks and closed it: its store was made.
  const auto& shown = presenter.shown();
  const auto editor =
      std::ranges::find(shown, ScriptedPresenter::Kind::Form, &ScriptedPresenter::Shown::kind);
  ASSERT_NE(editor, shown.end());
  EXPECT_EQ(editor->answer, QDialog::Accepted) << editor->form;
}

TEST_P(TableEditorOneChangeTest, OnlyTheUnitTheUserChangedDiffersFromWhatAnotherCopyStored) {
  TFMain& w = StartOnTheFirstRecord(GetParam());
  ASSERT_FALSE(HasFailure());
  expected_ = ReadFolderBytes(dir.path());
  const FolderBytes before = expected_;
  UntouchedWalk walk = WalkOf(w);
  walk.notOpened = nullptr;
  EXPECT_EQ(
      WalkChangingOneUnit(walk, ItemTrigger(w, *w.Grid(), "NEdit"), dir.path(), before, expected_),
      "");
}

// Every node of the tree is walked, or named with its reason.
TEST_F(UntouchedFormsListTest, EveryNodeOfTheTreeIsListed) {
  TFMain& w = Start();
  std::set<std::string> listed;
  for (const TableEditorCase& c : kTableEditors) listed.insert(c.node);
  for (const auto& [node, reason] : kTableNodesNotWalked) listed.insert(node);
  for (const std::string& path : TreeNodePaths(*w.Tree()))
    EXPECT_TRUE(listed.contains(path)) << path << " unlisted";
}

INSTANTIATE_TEST_SUITE_P(Tables, TableEditorUntouchedTest, testing::ValuesIn(kTableEditors),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Tables, TableEditorOneChangeTest, testing::ValuesIn(kTableEditors),
                         [](const auto& info) { return std::string(info.param.name); });
