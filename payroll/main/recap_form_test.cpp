/*
 * Runs the recapitulation form on a sample company and checks its rows, sheets, exports and
 * prints. A scripted presenter answers the dialogs, so an answer has to be queued before the menu
 * item that opens the dialog is triggered. Expected values come from stored payslips, a second
 * table or report, or a freshly opened form. Several tests delete the month's recapitulation
 * archive and look for it afterwards, as its return shows that the rows were built again. The
 * fixture puts the global settings it changes back after each test.
 */
#include "payroll/main/recap_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "payroll/engine/euro.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/main/print/matrix_text.h"
#include "payroll/main/print_conf_form.h"
#include "payroll/reports/select_month.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/records/system_settings.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/pdf_words.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

// Failed comparisons print their texts, and in UTF-8 these are readable.
std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// The sample company of March 2025 with its two closed months, every
// payslip calculated, and two divisions of its employer: employees 1 and 2
// in the office, 3 in the shop, the others in none.
class RecapFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  // These settings are global to the process, so they are copied here and put back by the
  // destructor for the tests that follow.
  RecapFormTest()
      : savedConfig_(CurrentSalariesConfig()),
        savedPrinter_(CurrentPrinterSettings()),
        savedDevice_(MatrixPrinterDevice()),
        savedOrientation_(RecapOrientation()) {}
  ~RecapFormTest() override {
    // The filter is cleared instead of restored: the form reads it on construction, and a leftover
    // one would narrow the next test's rows.
    SetStaffFilter({});
    CurrentSalariesConfig() = savedConfig_;
    CurrentPrinterSettings() = savedPrinter_;
    SetMatrixPrinterDevice(savedDevice_);
    RecapOrientation() = savedOrientation_;
    ResetReportSettings();
  }

  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    employer = TableRecordIdAt(kTableEmployers, 0);
    ASSERT_NE(employer, 0u);
    office = AddDivision("Офис"_cp);
    shop = AddDivision("Цех"_cp);
    for (std::uint32_t id = 1; id <= 3; ++id) SetDivision(id, id == 3 ? shop : office);
    // After the divisions are assigned, so that the stored payslips are calculated from the
    // finished staff records.
    sample.RecalcAll();
    SetDefaultSalariesConfig();
    // Forms open grouped by divisions unless a test says otherwise, giving the columns "Офис",
    // "Цех" and "Други". It follows the defaults, which would overwrite it.
    CurrentSalariesConfig().recapView = 3;
    // Forgets whatever was shown during the set-up, so tests that count dialogs start from none.
    presenter.Clear();
  }

  std::uint32_t AddDivision(std::string_view name) {
    RecordBuffer record{};
    TableNewRecordHeader(kTableDivisions, record);
    SetFieldText(record, kClassifierFieldName, name, record.size());
    // Ties the division to the sample's employer, the one the staff filter tests name together
    // with it.
    SetFieldInt(record, kClassifierFieldEmployer, std::int32_t(employer), 4, record.size());
    EXPECT_TRUE(TableWriteRecord(kTableDivisions, record));
    return GetRecordId(record);
  }
  // ASSERT needs a function returning void; on failure it leaves just this helper, and the calling
  // test goes on.
  static void SetDivision(std::uint32_t staffId, std::uint32_t division) {
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, staffId, record));
    SetFieldInt(record, kStaffFieldDivision, std::int32_t(division), 4, record.size());
    ASSERT_TRUE(TableWriteRecord(kTableStaff, record));
  }

  // The column (from 1) of the group; -1 when there is none.
  static int ColumnOfGroup(const RecapTable& t, std::uint32_t group) {
    for (std::size_t c = 1; c < t.Columns().size(); ++c)
      if (t.Columns()[c].kind == 1 && t.Columns()[c].groupId == group && c > 1) return int(c);
    return -1;
  }
  // Gives an index into Columns(), or -1. Index 0 is the label and 1 the total, so a group's
  // column is above 1, and its amounts are in the slot one lower.
  static int ColumnOfTitle(const RecapTable& t, std::string_view title) {
    for (std::size_t c = 0; c < t.Columns().size(); ++c)
      if (t.Columns()[c].title == title) return int(c);
    return -1;
  }
  static double ItemTotal(const RecapTable& t, std::uint32_t code) {
    // Slot 0 is the total over the groups; a code without a row counts as 0.
    const int row = t.FindRow(kRecapItemSection, kRecapItem, std::int32_t(code));
    return row < 0 ? 0 : t.Amount(row, 0);
  }
  static bool Checked(const TFRecapit& form, const char* item) {
    return form.findChild<QAction*>(item)->isChecked();
  }
  // Payroll.dat as it is with employee 1's salary raised to 9000.00; the
  // folder stays as it was.  Empty when it could not be made.
  std::string RaisedPayslips() {
    const std::filesystem::path payslips = GetProgramFolder() / "Payroll.dat";
    const auto setSalary = [](std::string_view salary) {
      RecordBuffer record{};
      if (!TableReadRecord(kTableStaff, 1, record)) return false;
      // The update takes the record as it was read next to the changed one, so a copy is kept
      // before the field is set.
      const RecordBuffer read = record;
      SetFieldText(record, kStaffFieldSalary, salary, record.size());
      return TableUpdateRecord(kTableStaff, read, record);
    };
    RecordBuffer staff{};
    if (!TableReadRecord(kTableStaff, 1, staff)) return {};
    const std::string salary = GetFieldText(staff, kStaffFieldSalary);
    if (!setSalary("9000.00")) return {};
    // The recalculation writes the raised salary into Payroll.dat, and the bytes are taken right
    // after it.
    sample.RecalcAll();
    const std::string raised = ReadFileText(payslips);
    // The old salary is written back and everything calculated again, so the folder ends as it
    // began.
    if (!setSalary(salary)) return {};
    sample.RecalcAll();
    // Equal bytes would mean the raise left no trace in the file, and a test built on the
    // difference would prove nothing.
    return ReadFileText(payslips) == raised ? std::string() : raised;
  }

  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
  ScriptedPresenter presenter;
  // Declared after the presenter and so destroyed before it: the presenter is still there when it
  // is uninstalled.
  ScopedPresenter installed{presenter};
  std::uint32_t employer = 0, office = 0, shop = 0;

 private:
  SalariesConfig savedConfig_;
  PrinterSettings savedPrinter_;
  std::filesystem::path savedDevice_;
  int savedOrientation_;
};

// Every item row of the recapitulation by divisions, in every column, is
// the sum of the employees' payslip items of its code; the first page is
// kept as a picture.
TEST_F(RecapFormTest, ByDivisionItAddsUpAgainstThePayslips) {
  TFRecapit form(nullptr);
  // The show event runs the show steps at once, so the rows are ready on the next line.
  form.show();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Рекапитулации"));
  EXPECT_TRUE(Checked(form, "NGroupDivisions"));
  // An enabled box means the show steps ran to their end.
  EXPECT_TRUE(form.Control<QCheckBox>("ChkCurrency")->isEnabled());
  const RecapTable& t = form.Table();
  ASSERT_GT(t.RowCount(), 0);
  EXPECT_EQ(Utf8(t.RowLabel(0)), "Рекапитулация за Март 2025 г. (BGN)");
  const int officeColumn = ColumnOfTitle(t, "Офис"_cp), shopColumn = ColumnOfTitle(t, "Цех"_cp),
            otherColumn = ColumnOfTitle(t, "Други"_cp);
  // Columns 0 and 1 are the label and the total, so a group has to come after them.
  ASSERT_GT(officeColumn, 1);
  ASSERT_GT(shopColumn, 1);
  ASSERT_GT(otherColumn, 1);

  // code -> slot -> amount, from the stored payslips.
  std::map<std::uint32_t, std::map<int, double>> payslips;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    PayrollRecord p;
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, p)) << id;
    const std::uint32_t division = id == 3 ? shop : id <= 2 ? office : 0;
    // Column and slot differ by one because the label column has no slot: a group in column 2 has
    // its amounts in slot 1.
    const int slot = (division == office ? officeColumn
                      : division == shop ? shopColumn
                                         : otherColumn) -
                     1;
    // An amount counts twice, once in the total in slot 0 and once in the column of the employee's
    // division.
    const auto add = [&](std::uint32_t code, double amount) {
      payslips[code][0] += amount;
      payslips[code][slot] += amount;
    };
    for (int i = 0; i < p.accrualCount; ++i)
      add(p.accrualCodes[std::size_t(i)], p.accrualAmounts[std::size_t(i)]);
    for (int i = 0; i < p.deductionCount; ++i)
      add(p.deductionCodes[std::size_t(i)], p.deductionAmounts[std::size_t(i)]);
  }
  int itemRows = 0;
  for (int row = 0; row < t.RowCount(); ++row) {
    // Headings, subtotals and the other sections are passed over; just the rows of single items
    // are compared.
    if (t.RowKind(row) != kRecapAmounts || t.RowSection(row) != kRecapItemSection ||
        t.RowSubKind(row) != kRecapItem)
      continue;
    ++itemRows;
    const auto code = std::uint32_t(t.RowKey(row));
    // A code missing from the payslips is read from the map as 0, so a row with an invented amount
    // fails as well.
    for (int slot = 0; slot < t.SlotCount(); ++slot)
      EXPECT_NEAR(t.Amount(row, slot), payslips[code][slot], 1e-6)
          << code << " in column " << slot + 1;
  }
  // Without this the loop above would also pass on a table that has no item rows.
  EXPECT_GT(itemRows, 5);
  // Every item of the payslips has its row, but the card transfers.
  for (const auto& [code, amounts] : payslips) {
    // Amounts below half a hundredth are left out along with the card transfers, including the
    // zero entries the comparison above may have added to the map.
    if (IsCardTransferKind(code) || std::abs(amounts.at(0)) < 0.005) continue;
    EXPECT_GE(t.FindRow(kRecapItemSection, kRecapItem, std::int32_t(code)), 0) << code;
  }
  // The totals of the columns.
  const int accruals = t.FindRow(kRecapItemSection, kRecapAccruals);
  ASSERT_GE(accruals, 0);
  for (int slot = 0; slot < t.SlotCount(); ++slot) {
    double groups = 0;
    // Starts from slot 1, so the total is checked against the groups and not against itself.
    for (int s = 1; s < t.SlotCount(); ++s) groups += t.Amount(accruals, s);
    EXPECT_NEAR(t.Amount(accruals, 0), groups, 1e-6);
  }

  // The first sheet: white, the title drawn within the margins.
  QWidget* sheet = form.Sheet(0);
  // With the three groups the table fits, so the sheet keeps its plain size.
  EXPECT_EQ(sheet->size(), QSize(kRecapSheetWidth, kRecapSheetHeight));
  const QImage image = sheet->grab().toImage();
  // A point well inside the 38-pixel margin.
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
  bool inked = false;
  // Looks for any pixel that is not white in the 40 rows below the top margin, where the title
  // belongs, and stops at the first.
  for (int y = kRecapSheetMargin; y < kRecapSheetMargin + 40 && !inked; ++y)
    for (int x = kRecapSheetMargin; x < kRecapSheetWidth - kRecapSheetMargin && !inked; ++x)
      inked = image.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_TRUE(inked);
  // The top margin has to stay blank; testing every seventh pixel of a row keeps the check quick.
  for (int y = 0; y < kRecapSheetMargin - 1; ++y)
    for (int x = 0; x < kRecapSheetWidth; x += 7)
      ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
  // The pictures are for people to look at: the test asks only that they can be saved.
  const auto folder = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(image.save(QString::fromStdString((folder / "recap-form-first-page.png").string())));
  EXPECT_TRUE(form.grab().save(QString::fromStdString((folder / "recap-form.png").string())));
}

TEST_F(RecapFormTest, TheStoredGroupingOrCategories) {
  struct Case {
    int stored;
    int shown;
    const char* item;
  };
  // 0, 9 and -1 lie outside 1-8 and show as categories; 1 and 8 are the ends of the range.
  const std::vector<Case> cases = {
      {0, 2, "NGroupCategories"}, {9, 2, "NGroupCategories"}, {-1, 2, "NGroupCategories"},
      {1, 1, "NGroupAge"},        {3, 3, "NGroupDivisions"},  {8, 8, "NGroupRecapGroups"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecapGroupingOnShow(c.stored), c.shown) << c.stored;
    // Set before the form is shown, as the show steps read it then; hence a new form for each
    // case.
    CurrentSalariesConfig().recapView = c.stored;
    TFRecapit form(nullptr);
    form.show();
    EXPECT_TRUE(Checked(form, c.item)) << c.stored;
    EXPECT_EQ(form.GroupingKind(), c.shown) << c.stored;
    EXPECT_EQ(form.Table().GroupingKind(), c.shown) << c.stored;
    // What the form only shows (a stored kind out of range as "Категории")
    // is no choice of the user's to remember.
    EXPECT_EQ(CurrentSalariesConfig().recapView, c.stored) << c.stored;
  }
  // A grouping chosen is kept for the next time.
  TFRecapit form(nullptr);
  form.show();
  // Triggering goes the way of the user's choice, through NGroupClick, which is where the setting
  // is stored. The loop left it at 8, so the 4 below can come only from here.
  form.findChild<QAction*>("NGroupPositions")->trigger();
  EXPECT_EQ(form.Table().GroupingKind(), 4);
  EXPECT_EQ(CurrentSalariesConfig().recapView, 4);
  EXPECT_TRUE(Checked(form, "NGroupPositions"));
  // Shows that the items exclude one another.
  EXPECT_FALSE(Checked(form, "NGroupDivisions"));
}

TEST_F(RecapFormTest, TheDivisionOfTheStaffFilterOnlyWithItsEmployer) {
  struct Case {
    bool withEmployer;
    bool withDivision;
    bool divisionTaken;
  };
  // The third case is the telling one: a division without its employer is ignored, and the form
  // opens with no division chosen.
  for (const Case& c : std::vector<Case>{
           {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}}) {
    StaffFilter filter;
    filter.employer = c.withEmployer ? std::int32_t(employer) : 0;
    filter.division = c.withDivision ? std::int32_t(shop) : 0;
    // Has to precede the form, whose constructor reads the filter.
    SetStaffFilter(filter);
    TFRecapit form(nullptr);
    form.show();
    EXPECT_EQ(form.Employer(), c.withEmployer ? employer : 0u);
    EXPECT_EQ(form.Divisions(),
              c.divisionTaken ? std::vector<std::uint32_t>{shop} : std::vector<std::uint32_t>{});
    // The shop alone: only employee 3's column.
    EXPECT_EQ(ColumnOfTitle(form.Table(), "Офис"_cp) < 0, c.divisionTaken);
  }
}

TEST_F(RecapFormTest, ChosenDivisionsRebuildTheRecapitulation) {
  TFRecapit form(nullptr);
  form.show();
  // Queued beforehand, because the dialog opens and closes inside trigger(). It unticks the
  // office, which leaves the shop as the one division chosen.
  presenter.AnswerForm([](QDialog& dialog) {
    auto* list = FindControl<QListWidget>(&dialog, "DivisionList");
    for (int i = 0; i < list->count(); ++i)
      if (ToCp1251(list->item(i)->text()) == "Офис"_cp.view())
        list->item(i)->setCheckState(Qt::Unchecked);
    ClickControl(&dialog, "BtnOk");
  });
  form.findChild<QAction*>("NSelectDivisions")->trigger();
  EXPECT_EQ(form.Divisions(), std::vector<std::uint32_t>{shop});
  // A reference to the form's own table, so it shows the rows after each rebuild below without
  // being fetched again.
  const RecapTable& t = form.Table();
  EXPECT_EQ(ColumnOfTitle(t, "Офис"_cp), -1);
  ASSERT_GT(ColumnOfTitle(t, "Цех"_cp), 1);
  PayrollRecord three;
  ASSERT_TRUE(SampleFolder::StoredPayslip(3, three));
  // Employee 3 is the only one in the shop, so the total of the recapitulation must equal that one
  // payslip.
  EXPECT_NEAR(t.Amount(t.FindRow(kRecapItemSection, kRecapAccruals), 0), three.totalAccruals, 1e-6);

  // Cancel keeps the choice and the rows.
  const int rows = t.RowCount();
  presenter.AnswerForm([](QDialog& dialog) { ClickControl(&dialog, "BtnCancel"); });
  form.findChild<QAction*>("NSelectDivisions")->trigger();
  EXPECT_EQ(form.Divisions(), std::vector<std::uint32_t>{shop});
  // Together with the unchanged divisions this shows that Cancel left the form as it was.
  EXPECT_EQ(t.RowCount(), rows);
}

TEST_F(RecapFormTest, ATableWiderThanTheSheetWidensEverySheet) {
  struct Case {
    int divisions;  // each with one employee of its own, from employee 4 on
    bool wider;
  };
  // The plain sample fits the sheet. The second case gives employees 4 to 12 a division each, D00
  // to D08, and these columns next to the office and the shop make the table too wide.
  for (const Case& c : std::vector<Case>{{0, false}, {9, true}}) {
    for (int i = 0; i < c.divisions; ++i)
      SetDivision(std::uint32_t(4 + i), AddDivision(StrPrintf("D%02d", i)));
    TFRecapit form(nullptr);
    form.show();
    QImage image(kRecapSheetWidth, kRecapSheetHeight, QImage::Format_RGB32);
    // A second report over the same rows measures the width independently of the form, with the
    // bottom limit LayoutSheets uses.
    RecapReport report(form.Table());
    {
      QPainter dc(&image);
      report.LayoutRecapCanvas(dc, kRecapSheetHeight - kRecapSheetMargin);
    }
    const int needed = report.ReportTableWidth() + 2 * kRecapSheetMargin;
    EXPECT_EQ(needed > kRecapSheetWidth, c.wider) << needed;
    // Wider sheets fit the table with its margins exactly, and the sheets without a page grow as
    // well.
    const int width = c.wider ? needed : kRecapSheetWidth;
    for (int k = 0; k < kRecapScreenPages; ++k)
      EXPECT_EQ(form.Sheet(k)->size(), QSize(width, kRecapSheetHeight)) << k;
    // The 16 are the gaps of 8 pixels to the left and right of the sheets.
    EXPECT_EQ(form.ScrollBox()->widget()->width(), width + 16);
    EXPECT_EQ(form.ScrollBox()->horizontalScrollBar()->value(), 0);
  }
}

TEST_F(RecapFormTest, ALevaMonthShownInEuroAndBackWithoutConvertingTwice) {
  TFRecapit form(nullptr);
  form.show();
  const RecapTable& t = form.Table();
  auto* currency = form.Control<QCheckBox>("ChkCurrency");
  EXPECT_TRUE(currency->isChecked());  // a month in leva shows leva
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "BGN");
  const double leva = ItemTotal(t, 10000);
  // A copy of the raw rows, to compare byte for byte at the end.
  const std::vector<std::uint8_t> levaRows(t.RowBytes().begin(), t.RowBytes().end());
  ASSERT_GT(leva, 0);

  // The first click clears the tick, which asks for euro.
  ClickControl(&form, "ChkCurrency");
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "EUR");
  EXPECT_TRUE(t.RowLabel(0).ends_with(" (EUR)")) << Utf8(t.RowLabel(0));
  RecapTable euro;
  // The same recapitulation built apart from the form: divisions, no employer, March 2025.
  // Converted exactly once, it gives the amounts the form must show; a second conversion there
  // would make them differ.
  ASSERT_TRUE(euro.BuildRecap(3, 0, 0, 3, 2025, false, {}));
  euro.ConvertRecapCurrency(true);
  for (int row = 0; row < t.RowCount(); ++row) {
    if (t.RowKind(row) != kRecapAmounts) continue;
    for (int slot = 0; slot < t.SlotCount(); ++slot)
      ASSERT_DOUBLE_EQ(t.Amount(row, slot), euro.Amount(row, slot)) << row << "," << slot;
  }
  // Guards against a conversion that changes nothing, which the comparison above would not notice.
  EXPECT_NE(ItemTotal(t, 10000), leva);

  ClickControl(&form, "ChkCurrency");
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "BGN");
  // Equal to the byte, which holds because the form builds the leva rows anew and does not convert
  // the euro ones back.
  EXPECT_EQ(std::vector<std::uint8_t>(t.RowBytes().begin(), t.RowBytes().end()), levaRows);
}

TEST_F(RecapFormTest, AnotherMonthAndTheWageFundItem) {
  TFRecapit form(nullptr);
  form.show();
  QAction* wageFund = form.findChild<QAction*>("NWageFund");
  EXPECT_TRUE(wageFund->isEnabled());
  // Queues the answer and then opens the picker, choosing by row: 0 is January, 1 February and 2
  // March.
  const auto choose = [&](int row) {
    presenter.AnswerForm([row](QDialog& dialog) {
      FindControl<QListWidget>(&dialog, "ListBox")->setCurrentRow(row);
      ClickControl(&dialog, "BtnOk");
    });
    form.findChild<QAction*>("NSelectMonth")->trigger();
  };
  // The picker lists January, February (closed) and March.
  choose(1);
  EXPECT_EQ(form.Month(), 2);
  EXPECT_EQ(form.Year(), 2025);
  // February is not the engine's month, so the kinds of the wage fund cannot be changed from here.
  EXPECT_FALSE(wageFund->isEnabled());
  EXPECT_EQ(Utf8(form.Table().RowLabel(0)), "Рекапитулация за Февруари 2025 г. (BGN)");
  const auto archive = sample.path() / "Archives" / "R02_25_3.bin";
  // Building the rows writes this archive, which makes it a sign of a build for the steps below.
  ASSERT_TRUE(FileExists(archive));

  // The same month again: nothing is built.
  std::filesystem::remove(archive);
  choose(1);
  // Were the rows built again, the file would be back.
  EXPECT_FALSE(FileExists(archive));

  choose(2);
  EXPECT_EQ(form.Month(), 3);
  // Back at the engine's month the item is enabled once more.
  EXPECT_TRUE(wageFund->isEnabled());
  EXPECT_EQ(Utf8(form.Table().RowLabel(0)), "Рекапитулация за Март 2025 г. (BGN)");
}

TEST_F(RecapFormTest, TheWageFundKindsRebuildTheRecapitulation) {
  TFRecapit form(nullptr);
  form.show();
  EXPECT_EQ(form.Table().FindRow(kRecapItemSection, kRecapWageFund), -1);  // none of the fund
  const double salaries = ItemTotal(form.Table(), 10000);
  // A kind of the social-expense fund, noted before the change so that it can be compared
  // afterwards.
  ASSERT_EQ(GetPaymentKind(10185)->fundType, 2);
  // Ticks kind 10000 in the list and confirms.
  presenter.AnswerForm([](QDialog& dialog) {
    auto* list = FindControl<QListWidget>(&dialog, "CheckListBox");
    list->item(FindItemObject(list, 10000))->setCheckState(Qt::Checked);
    ClickControl(&dialog, "BtnOk");
  });
  form.findChild<QAction*>("NWageFund")->trigger();
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(presenter.shown()[0].form, "FSelFRZ");
  const int row = form.Table().FindRow(kRecapItemSection, kRecapWageFund);
  ASSERT_GE(row, 0);
  EXPECT_EQ(Utf8(form.Table().RowLabel(row)), "Всичко ФРЗ");
  // 10000 is the only kind in the wage fund, so the fund's total must equal that item's.
  EXPECT_NEAR(form.Table().Amount(row, 0), salaries, 1e-6);
  EXPECT_EQ(GetPaymentKind(10000)->fundType, 1);
  // The kinds of the social-expense fund stay in it.
  EXPECT_EQ(GetPaymentKind(10185)->fundType, 2);
  EXPECT_GE(form.Table().FindRow(kRecapItemSection, kRecapSocialFund), 0);
  RecordBuffer record{};
  // Read from the table itself: the choice must be stored and not just be in the catalogue in
  // memory.
  ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, 10000, record));
  EXPECT_EQ(GetFieldText(record, kKindFieldFundType), "1");

  // Cancel: nothing is built again.
  std::filesystem::remove(sample.path() / "Archives" / "R03_25_3.bin");
  presenter.AnswerForm([](QDialog& dialog) { ClickControl(&dialog, "BtnCancel"); });
  form.findChild<QAction*>("NWageFund")->trigger();
  EXPECT_FALSE(FileExists(sample.path() / "Archives" / "R03_25_3.bin"));
}

TEST_F(RecapFormTest, ExportWritesTheRowsOnShowToTheChosenFile) {
  TFRecapit form(nullptr);
  form.show();
  QAction* exportItem = form.findChild<QAction*>("NExport");
  ASSERT_NE(exportItem, nullptr);
  EXPECT_TRUE(exportItem->isVisible());
  EXPECT_TRUE(exportItem->isEnabled());
  TempDir dir;
  const std::filesystem::path chosen = dir / "recap.txt";
  // The answer is a path outside the proposed folder, so the test also shows that the file goes
  // where the user says.
  presenter.AnswerSave(PathToCp1251(chosen));
  exportItem->trigger();
  const ScriptedPresenter::Shown* save = presenter.Last(ScriptedPresenter::Kind::Save);
  ASSERT_NE(save, nullptr);
  // Works the proposed name out as the form does, from today's date and not from the month shown.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  EXPECT_EQ(save->file.fileName,
            PathToCp1251(GetProgramFolder() / "Export" /
                         StrPrintf("Balance_%04d_%02d.txt", today.tm_year + 1900,
                                   today.tm_mon + 1)));
  EXPECT_TRUE(std::filesystem::is_directory(GetProgramFolder() / "Export"));
  // The rebuild after the dialog also refreshes the form's table, so the file and the rows on show
  // must agree.
  EXPECT_EQ(ReadFileText(chosen), form.Table().RecapExportText());
  EXPECT_NE(ReadFileText(chosen).find("\t"), std::string::npos);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Създаден е файл\r\n"_cp) + PathToCp1251(chosen)});

  // Cancelled, nothing is written.
  std::filesystem::remove(chosen);
  // An empty answer stands for a cancelled dialog.
  presenter.AnswerSave(std::nullopt);
  exportItem->trigger();
  EXPECT_FALSE(std::filesystem::exists(chosen));
}

// Another copy's pass stores new payslips while the recapitulation is open
// (employee 1's salary raised), before the export or while its save dialog
// is up: the export built at the command, once the file is chosen, carries
// them, as a recapitulation opened afresh shows them.
TEST_F(RecapFormTest, TheExportCarriesThePayslipsAnotherCopyStoredWhileTheFormWasOpen) {
  // Installs the look at the settings files that the program takes with commands. The destructor
  // removes it, so an ASSERT leaving the test early does not leave it set for others.
  struct ProgramLook {
    ProgramLook() { SetCommandLook(&SystemSettingsWatch::CheckFiles); }
    ~ProgramLook() { SetCommandLook(nullptr); }
  } look;
  const std::filesystem::path payslips = GetProgramFolder() / "Payroll.dat";
  const std::string raised = RaisedPayslips();
  ASSERT_FALSE(raised.empty());
  // RaisedPayslips leaves the folder as it found it, so this reads the payslips without the raise.
  const std::string original = ReadFileText(payslips);

  for (const bool whileSaving : {false, true}) {
    SCOPED_TRACE(whileSaving ? "while the save dialog is up" : "before the command");
    // The pass before left the raised payslips in place, so each pass starts by putting the
    // original ones back.
    ASSERT_TRUE(PutFileAsTheOtherProgram(payslips, original));
    TempDir out;
    TFRecapit form(nullptr);
    // The form itself is run modally, and this callback plays the user at the open form, closing
    // it at the end.
    presenter.AnswerForm([&](QDialog&) {
      // The first export is made before the new payslips are stored and gives the text to compare
      // with.
      presenter.AnswerSave(PathToCp1251(out / "before.txt"));
      ChooseMenuItem(&form, "NExport");
      const auto store = [&] { EXPECT_TRUE(PutFileAsTheOtherProgram(payslips, raised)); };
      // The hook stores the file while the save dialog is up, after the first build of the export;
      // only the second build can pick the change up.
      if (whileSaving)
        presenter.WhileSaveShown(store);
      else
        store();
      presenter.AnswerSave(PathToCp1251(out / "after.txt"));
      ChooseMenuItem(&form, "NExport");
      // Drops the hook, so that it does not run for a later save.
      presenter.WhileSaveShown(nullptr);
      // What was exported is shown.
      EXPECT_EQ(form.Table().RecapExportText(), ReadFileText(out / "after.txt"));
      form.reject();
    });
    (void)form.ShowModal();
    // A form opened now reads the stored payslips from the start and is the measure for the second
    // export.
    TFRecapit afresh(nullptr);
    afresh.show();
    // Makes sure the raise really changes the text; otherwise the next line would hold without any
    // rebuild.
    EXPECT_NE(ReadFileText(out / "before.txt"), ReadFileText(out / "after.txt"));
    EXPECT_EQ(ReadFileText(out / "after.txt"), afresh.Table().RecapExportText());
  }
}

TEST_F(RecapFormTest, PrintsOnTheMatrixPrinterPageByPage) {
  TempDir dir;
  // An empty plain file takes the place of the printer device and collects what is sent to it.
  WriteFileText(dir / "lpt", "");
  SetMatrixPrinterDevice(dir / "lpt");
  CurrentPrinterSettings().target = kPrintToMatrixPrinter;
  CurrentPrinterSettings().pageWidth = 136;
  // Pages of 24 lines make the recapitulation run over at least two, which is asserted below.
  CurrentPrinterSettings().pageHeight = 24;
  RecapOrientation() = 1;  // no part in text printing
  TFRecapit form(nullptr);
  form.show();
  // Answers the form that asks for the pages. The page confirmations after it get no answer of
  // their own here.
  presenter.AnswerForm([](QDialog& dialog) { ClickControl(&dialog, "BPrint"); });
  form.findChild<QAction*>("NPrint")->trigger();
  ASSERT_FALSE(presenter.shown().empty());
  EXPECT_EQ(presenter.shown()[0].form, "FPrintPages");
  EXPECT_TRUE(presenter.MessageTexts().empty());

  const TextPage page = MatrixTextPage(CurrentPrinterSettings());
  // Writes the same rows, page by page, through a printer of its own to a second file; the two
  // files must be equal to the byte.
  RecapTextReport expected(form.Table());
  const int pages = expected.PageCount(page);
  ASSERT_GE(pages, 2);
  WriteFileText(dir / "expected", "");
  MatrixPrinter printer;
  ASSERT_TRUE(printer.Open(dir / "expected"));
  printer.SetLineWidth(page.width);
  for (int n = 0; n < pages; ++n) ASSERT_TRUE(expected.WritePage(n, printer, page, true));
  ASSERT_TRUE(printer.Close());
  EXPECT_EQ(ReadFileText(dir / "lpt"), ReadFileText(dir / "expected"));
  // Each page was confirmed first.
  EXPECT_EQ(int(presenter.shown().size()), 1 + pages);
  EXPECT_EQ(presenter.shown().back().form, "FPageConfirm");
}

TEST_F(RecapFormTest, PrintsIntoAPdfFileInTheOrientationOfTheSettings) {
  CurrentPrinterSettings().target = kPrintToOtherPrinter;
  // The name belongs to no printer, so the output goes into a PDF file.
  CurrentPrinterSettings().printerName.assign("Няма такъв принтер"_cp);
  TempDir dir;
  struct Case {
    int orientation;
    bool landscape;
  };
  for (const Case& c : std::vector<Case>{{0, false}, {1, true}}) {
    // Set before printing, which reads it when it prepares the printer; 1 means landscape.
    RecapOrientation() = c.orientation;
    TFRecapit form(nullptr);
    form.show();
    const auto pdf = dir / StrPrintf("recap-%d.pdf", c.orientation);
    PrintDialogRequest answer;
    answer.outputFile = PathToCp1251(pdf);
    // Cleared in each pass, so that the print request found below belongs to this one.
    presenter.Clear();
    presenter.AnswerPrint(answer);
    form.findChild<QAction*>("NPrint")->trigger();
    const ScriptedPresenter::Shown* asked = presenter.Last(ScriptedPresenter::Kind::Print);
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->print.pageRangeEnabled);
    EXPECT_EQ(asked->print.minPage, 1);
    EXPECT_GE(asked->print.maxPage, 1);
    EXPECT_TRUE(presenter.MessageTexts().empty());
    const std::vector<PdfPage> pages = ReadPdfPages(pdf);
    // The dialog was offered a page count from a first layout, and the file is printed from a
    // second; with unchanged payslips the two must agree.
    ASSERT_EQ(int(pages.size()), asked->print.maxPage);
    EXPECT_EQ(pages[0].width > pages[0].height, c.landscape);
    std::string first;
    // The PDF gives its text word by word, so the words are joined with spaces before the title is
    // looked for.
    for (const PdfWord& w : pages[0].words) first += w.text + " ";
    EXPECT_NE(first.find("Рекапитулация за Март 2025 г. (BGN)"), std::string::npos) << first;
    EXPECT_NE(first.find("Офис"), std::string::npos);
    // The screen is laid out again afterwards.
    EXPECT_EQ(form.Sheet(0)->width(), kRecapSheetWidth);
  }
}

TEST_F(RecapFormTest, AFailedPrintIsTold) {
  CurrentPrinterSettings().target = kPrintToOtherPrinter;
  CurrentPrinterSettings().printerName.assign("Няма такъв принтер"_cp);
  TempDir dir;
  // A plain file where the path below needs a folder, so the PDF cannot be created.
  WriteFileText(dir / "file", "");
  TFRecapit form(nullptr);
  form.show();
  PrintDialogRequest answer;
  answer.outputFile = PathToCp1251(dir / "file" / "recap.pdf");  // under a plain file
  presenter.AnswerPrint(answer);
  form.findChild<QAction*>("NPrint")->trigger();
  // Exactly one message, in the words the form hands to PrintRecapPages.
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Грешка при Отпечатване на документа!"_cp.c_str()});
  // A cancelled dialog prints nothing and tells nothing.
  presenter.Clear();
  // No answer is queued this time, and the presenter takes that as a cancelled dialog.
  form.findChild<QAction*>("NPrint")->trigger();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // The dialog did come up, so the silence is due to the cancelling and not to a command that did
  // nothing.
  EXPECT_NE(presenter.Last(ScriptedPresenter::Kind::Print), nullptr);
}

TEST_F(RecapFormTest, KeysAndTheWheelMoveTheSheets) {
  TFRecapit form(nullptr);
  form.resize(900, 700);
  form.show();
  QScrollBar* vertical = form.ScrollBox()->verticalScrollBar();
  // Leaves enough room to scroll, so the moves down below are not cut short by the end of the
  // range.
  ASSERT_GT(vertical->maximum(), 2 * form.ScrollBox()->height());
  QTest::keyClick(&form, Qt::Key_PageDown);
  EXPECT_EQ(vertical->value(), form.ScrollBox()->height());
  QTest::keyClick(&form, Qt::Key_Up);
  // One Up key goes back by the single step of 16 pixels.
  EXPECT_EQ(vertical->value(), form.ScrollBox()->height() - 16);
  QTest::keyClick(&form, Qt::Key_PageUp);
  // A full page up from here would end at -16; the scroll bar stops at 0.
  EXPECT_EQ(vertical->value(), 0);
  // One notch of the wheel towards the user, a vertical delta of -120.
  QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form.ScrollBox()->viewport(), &wheel);
  // The filter only posts the arrow keys, so the value changes once the queue has been worked off.
  QCoreApplication::processEvents();
  // One notch makes four Down keys of 16 pixels, 64 in all.
  EXPECT_EQ(vertical->value(), 4 * 16);
}

}  // namespace

namespace {

// A larger main font chosen in the print configuration widens the columns
// on the screen at once; the rows are not built again.
TEST_F(RecapFormTest, ThePrintConfigurationReachesTheSheets) {
  TFRecapit form(nullptr);
  form.show();
  const int before = form.Sheet(0)->width();
  const auto archive = sample.path() / "Archives" / "R03_25_3.bin";
  // Removed after the form has been shown and built its rows, so that only a further build could
  // bring it back.
  std::filesystem::remove(archive);
  FontChoice font;
  font.face = "Courier";
  font.pointSize = 20;
  // Queued for the font dialog that the button in the configuration form opens.
  presenter.AnswerFont(font);
  presenter.AnswerForm([](QDialog& dialog) {
    // The form must have been opened for the recapitulation's own layout.
    EXPECT_EQ(dynamic_cast<TFPrintConfForm&>(dialog).Tag(), kRecapLayoutTag);
    ClickControl(&dialog, "BtnMainFont");
    ClickControl(&dialog, "BtnOk");
  });
  form.findChild<QAction*>("NPrintConfig")->trigger();
  EXPECT_EQ(CurrentSalariesConfig().recapLayout.mainFont.size, 20);
  // The choice has to reach the settings the report draws with and not just the stored ones; the
  // wider sheet below depends on that.
  EXPECT_EQ(CurrentReportSettings().body.points, 20);
  EXPECT_GT(form.Sheet(0)->width(), before);
  // The columns were measured again from the rows already there.
  EXPECT_FALSE(FileExists(archive));
}

}  // namespace
