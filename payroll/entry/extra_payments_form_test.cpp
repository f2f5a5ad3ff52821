// The one-off payments dialog on the sample company of March 2025, with the
// archives of the six months before.
#include "payroll/entry/extra_payments_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/correction_totals.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "shared/calendar/exchange_tables.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/system_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/started_programs.h"

namespace {

namespace fs = std::filesystem;

// Serves as the measure for the others: with no absences its March day count is the full one,
// against which the days lost by kPaidLeave and kSick are checked.
constexpr std::uint32_t kPlain = 1;      // salary only
// The second Monday of March 2025 is the 10th, so the leave covers 10.03. to 14.03. and lies
// wholly before the 15th, which the day-count test relies on.
constexpr std::uint32_t kPaidLeave = 3;  // five days of paid leave from the second Monday
constexpr std::uint32_t kSick = 4;       // sick into March and again from the 17th

// The amount is in cents, so 100000 means 1000.00. The flags included, declared and deduct and the
// sum lastMonthSum keep the defaults of ExtraPaymentEntry; a test that needs one of them sets it
// on the result before saving.
ExtraPaymentEntry Entry(std::uint32_t employee, int year, std::uint32_t code, std::uint32_t amount,
                        int payMonth, int payYear, CalendarDate from, CalendarDate to) {
  ExtraPaymentEntry e;
  e.employee = employee;
  e.year = std::uint16_t(year);
  e.code = code;
  e.amount = amount;
  e.payMonth = std::uint8_t(payMonth);
  e.payYear = std::uint16_t(payYear);
  e.fromDay = std::uint8_t(from.day), e.fromMonth = std::uint8_t(from.month);
  e.fromYear = std::uint16_t(from.year);
  e.toDay = std::uint8_t(to.day), e.toMonth = std::uint8_t(to.month);
  e.toYear = std::uint16_t(to.year);
  return e;
}

// Drops the result of the search, so the caller is not told when the file has no such entry. The
// tests recognise that case by an amount of 0.
ExtraPaymentEntry Stored(std::uint32_t employee, int year, std::uint32_t code) {
  ExtraPaymentEntry e;
  FindExtraPayment(employee, year, code, e);
  return e;
}

std::string Item(ConstRecordSpan record, FieldTag tag) {
  return GetFieldText(record, tag);
}

// The helpers below drive the dialog through its controls by object name and read the results back
// from the grid, the payroll records or the entry file, so a renamed control or a moved grid
// column breaks the tests here first.
class ExtraPaymentsFormTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    Settle();
  }

  // Uses show() instead of ShowModal(), so control returns to the test, which then works the
  // controls itself. The window is the Qt parent, but the returned pointer owns the form and must
  // be gone before the window is destroyed; a local variable in the test body ensures that.
  std::unique_ptr<TFExtraPayments> Open(std::uint32_t employee) {
    auto form = std::make_unique<TFExtraPayments>(window_.get(), employee);
    form->show();
    Pump();
    return form;
  }
  // Picks the month by the number stored with the list item, not by its text. A month that is not
  // in the list gives a negative index, which leaves the combo box without a choice.
  static void ChoosePayMonth(QWidget& form, int month, int year) {
    auto* combo = FindControl<QComboBox>(&form, "CmbPayMonth");
    combo->setCurrentIndex(FindItemObject(combo, MakeSpreadMonthItem(month, year)));
  }
  static void ChoosePayment(QWidget& form, std::uint32_t code) {
    auto* combo = FindControl<QComboBox>(&form, "CmbPayment");
    combo->setCurrentIndex(FindItemObject(combo, code));
  }
  // The sum, pay month and period typed in.
  static void Fill(QWidget& form, std::string_view sum, int payMonth, int payYear,
                   std::string_view from, std::string_view to) {
    // Only the controls change here. Nothing reaches the entry file until the test clicks BtnSave
    // or BtnDoCorrections, so invalid text can be typed and its refusal checked afterwards.
    FillControl(&form, "EditSum", sum);
    ChoosePayMonth(form, payMonth, payYear);
    FillControl(&form, "CmbFrom", from);
    FillControl(&form, "CmbTo", to);
  }
  static StringGrid& GridOf(QWidget& form) { return *FindControl<StringGrid>(&form, "Grid"); }
  // The grid row of the month.
  static int RowOf(QWidget& form, int month, int year) {
    // Row 0 is the header, so the search starts at 1. The month key is the object kept in column
    // 1; the total row is searched as well but is not expected to carry a month key. The result is
    // -1 for a month outside the grid.
    const StringGrid& grid = GridOf(form);
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Object(1, row) == MakeSpreadMonthItem(month, year)) return row;
    return -1;
  }
  static std::string Cell(QWidget& form, int col, int month, int year) {
    return GridOf(form).Cell(col, RowOf(form, month, year));
  }
  static std::string TotalCell(QWidget& form, int col) {
    // The total is the last row whatever the number of months, so its place follows from RowCount.
    const StringGrid& grid = GridOf(form);
    return grid.Cell(col, grid.RowCount() - 1);
  }
  static void SetCurrentMonth(int month, int year) {
    // Changes the month and year in a copy of the settings and stores them together. The tests
    // call this before they open the form, because the form holds its own current month and dialog
    // year.
    SystemSettings settings = GetSystemSettings();
    settings.SetCurrentMonth(month);
    settings.SetCurrentYear(year);
    SetSystemSettings(settings);
  }
  static std::string CorrectedItem(std::uint32_t employee, int month, int year, FieldTag tag) {
    RecordBuffer record{};
    if (!ReadCorrectedSalData(employee, month, year, record)) return "<none>";
    return Item(record, tag);
  }
  // Reads the current month's payroll record, where the share of the open month goes; the shares
  // of closed months are read with CorrectedItem.
  static std::string LiveItem(std::uint32_t employee, FieldTag tag) {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePayrollData, employee, record)) return "<none>";
    return Item(record, tag);
  }
};

TEST_F(ExtraPaymentsFormTest, TheListsFollowTheDialogYear) {
  struct Case {
    int month, year;
    int dialogYear;
    const char* firstPay;
    const char* lastPay;
    const char* firstFrom;
    const char* lastTo;
  };
  for (const Case& c : {
           Case{3, 2025, 2025, "Септември 2024", "Януари 2026", "01.09.2024", "31.12.2025"},
           // In January and February the entries are last year's; the pay
           // months still begin in September before it.
           Case{1, 2026, 2025, "Септември 2024", "Януари 2026", "01.09.2024", "31.12.2026"},
           Case{2, 2025, 2024, "Септември 2023", "Януари 2025", "01.09.2023", "31.12.2025"},
       }) {
    SCOPED_TRACE(c.month);
    SetCurrentMonth(c.month, c.year);
    EXPECT_EQ(ExtraPaymentsDialogYear(c.month, c.year), c.dialogYear);
    const auto form = Open(kPlain);
    EXPECT_EQ(ControlTextOf(form.get(), "LblYear"), std::to_string(c.dialogYear));
    const auto* pay = FindControl<QComboBox>(form.get(), "CmbPayMonth");
    // The list runs from September of the year before the dialog year to January of the year after
    // it: 4 + 12 + 1 = 17 months. With February 2025 as the current month the dialog year is 2024
    // and the list ends in January 2025, so February itself cannot be found in it.
    ASSERT_EQ(pay->count(), 17);
    EXPECT_EQ(ToCp1251(pay->itemText(0)), cp1251::FromUtf8(c.firstPay));
    EXPECT_EQ(ToCp1251(pay->itemText(16)), cp1251::FromUtf8(c.lastPay));
    // The current month can be chosen as the pay month up to January.
    EXPECT_EQ(FindItemObject(pay, MakeSpreadMonthItem(c.month, c.year)) >= 0, c.month != 2);
    const auto* from = FindControl<QComboBox>(form.get(), "CmbFrom");
    const auto* to = FindControl<QComboBox>(form.get(), "CmbTo");
    EXPECT_EQ(ToCp1251(from->itemText(0)), c.firstFrom);
    // A spread can start on the first or in the middle of a month: the second item is the 15th of
    // the same September. The results pay needs this for its start on 15.09.
    EXPECT_EQ(ToCp1251(from->itemText(1)).substr(0, 2), "15");
    EXPECT_EQ(ToCp1251(to->itemText(to->count() - 1)), c.lastTo);
    // One header row, the 17 months of the pay month list and the total row make 19.
    EXPECT_EQ(GridOf(*form).RowCount(), 19);
  }
}

TEST_F(ExtraPaymentsFormTest, InJanuaryLastYearsEntryCanBeSavedAndIncluded) {
  // January 2026 still belongs to dialog year 2025, so the entry is stored under year 2025
  // although its pay year is 2026.
  SetCurrentMonth(1, 2026);
  const auto form = Open(kPlain);
  Fill(*form, "600.00", 1, 2026, "01.10.2025", "31.12.2025");
  ClickControl(form.get(), "BtnSave");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
  const ExtraPaymentEntry e = Stored(kPlain, 2025, kExtraPaymentResults);
  EXPECT_EQ(e.amount, 60000u);
  EXPECT_EQ(e.payMonth, 1);
  EXPECT_EQ(e.payYear, 2026);
  // The button is enabled because the pay month, January 2026, is also the current month and the
  // entry has been saved. The test ends here and does not include the shares.
  EXPECT_TRUE(FindControl<QPushButton>(form.get(), "BtnDoCorrections")->isEnabled());
}

TEST_F(ExtraPaymentsFormTest, AnEmployeeWithoutEntryShowsTheRememberedDefaults) {
  struct Case {
    std::uint32_t code;
    const char* payMonth;
    const char* from;
    const char* to;
  };
  // One form serves the whole loop, so the defaults are seen to change with the payment and not
  // with a newly opened dialog.
  const auto form = Open(kPlain);
  for (const Case& c :
       {Case{kExtraPaymentResults, "Октомври 2025", "15.09.2024", "14.09.2025"},
        Case{kExtraPaymentThirteenth, "Декември 2025", "01.01.2025", "31.12.2025"}}) {
    ChoosePayment(*form, c.code);
    EXPECT_EQ(ControlTextOf(form.get(), "CmbPayMonth"), cp1251::FromUtf8(c.payMonth));
    EXPECT_EQ(ControlTextOf(form.get(), "CmbFrom"), c.from);
    EXPECT_EQ(ControlTextOf(form.get(), "CmbTo"), c.to);
    EXPECT_EQ(ControlTextOf(form.get(), "EditSum"), "");
    EXPECT_EQ(ControlTextOf(form.get(), "LblPayCurrency"), std::string_view("лева"_cp));
  }
  // What is saved for one employee is offered for the next.
  ChoosePayment(*form, kExtraPaymentResults);
  // The pay month may lie after the current one when an entry is only saved: November 2025 is
  // accepted while March is current. Including is stricter and demands the current month.
  Fill(*form, "250.50", 11, 2025, "01.01.2025", "31.10.2025");
  FindControl<QCheckBox>(form.get(), "ChkDeduction")->setChecked(true);
  ClickControl(form.get(), "BtnSave");
  auto* staff = FindControl<QComboBox>(form.get(), "CBStaff");
  // Employee 2 has no entry of his own, so what the form shows for him can only be the values
  // remembered from the save above.
  staff->setCurrentIndex(FindItemObject(staff, 2));
  Pump();
  EXPECT_EQ(ControlTextOf(form.get(), "CmbPayMonth"), std::string_view("Ноември 2025"_cp));
  EXPECT_TRUE(FindControl<QCheckBox>(form.get(), "ChkDeduction")->isChecked());
  EXPECT_EQ(ControlTextOf(form.get(), "CmbFrom"), "01.01.2025");
  EXPECT_EQ(ControlTextOf(form.get(), "CmbTo"), "31.10.2025");
  // A new dialog starts from the defaults again.
  const auto again = Open(2);
  // The remembered values live as long as the dialog. Employee 2 still has no entry, so the new
  // form falls back to October and not to November.
  EXPECT_EQ(ControlTextOf(again.get(), "CmbPayMonth"), std::string_view("Октомври 2025"_cp));
}

TEST_F(ExtraPaymentsFormTest, SavingWritesTheEntryAndAnEmptySumDeletesIt) {
  const auto form = Open(kPlain);
  // The period ends in the pay month itself, the latest end that is accepted; an end in April
  // would be refused, as the table of refused controls shows.
  Fill(*form, "1000", 3, 2025, "01.01.2025", "31.03.2025");
  ClickControl(form.get(), "BtnSave");
  ExtraPaymentEntry e = Stored(kPlain, 2025, kExtraPaymentResults);
  // Compares the whole entry, so a flag set by mistake while saving would also fail here, not just
  // a wrong sum or date.
  EXPECT_EQ(
      e, Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025}));
  // After a save the form shows the sum as it was stored, with two decimals, not the text as
  // typed.
  EXPECT_EQ(ControlTextOf(form.get(), "EditSum"), "1000.00");
  // An empty sum is the way to delete an entry and needs no confirmation. It works here because
  // the entry is not declared; for a declared one the same input is refused.
  FillControl(form.get(), "EditSum", "");
  ClickControl(form.get(), "BtnSave");
  EXPECT_TRUE(LoadEmployeeExtraPayments(kPlain).empty());
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
}

TEST_F(ExtraPaymentsFormTest, RefusedControlsLeaveTheFileUnchanged) {
  // Last year's spread, included, ended 14.09.2024; a declared entry of this
  // year for the second employee.
  ExtraPaymentEntry previous =
      Entry(kPlain, 2024, kExtraPaymentResults, 50000, 10, 2024, {15, 9, 2023}, {14, 9, 2024});
  // The flag matters: only an included entry of the year before limits this year's period. Without
  // it the overlap case below would be accepted.
  previous.included = 1;
  ASSERT_TRUE(SaveExtraPayment(previous));
  ExtraPaymentEntry declared =
      Entry(2, 2025, kExtraPaymentResults, 70000, 3, 2025, {1, 1, 2025}, {31, 3, 2025});
  declared.declared = 1;
  ASSERT_TRUE(SaveExtraPayment(declared));
  // Taken after both entries are saved, so each refusal below can be compared with the same bytes.
  const std::string before = FileBytes("ExtraPayments.stdf");

  struct Case {
    const char* name;
    std::uint32_t employee;
    const char* sum;
    int payMonth, payYear;
    const char* from;
    const char* to;
    std::string message;  // its start
    const char* fromAfter = nullptr;
  };
  // The sum beyond the range is 99999999999.00, or 9999999999900 cents, while the 32-bit amount
  // ends at 4294967295. The overlap case starts on 01.09.2024, but last year's period runs to
  // 14.09.2024; besides the message, the form moves the start to the next free day, 15.09.2024.
  // Each row has just one thing wrong, so its message shows which check refused it.
  const Case cases[] = {
      {"a negative sum", kPlain, "-100.00", 3, 2025, "01.01.2025", "31.03.2025",
       "Невалидни данни"_cp},
      {"a sum beyond the cents' range", kPlain, "99999999999.00", 3, 2025, "01.01.2025",
       "31.03.2025", "Невалидни данни"_cp},
      {"a declared entry without sum", 2, "", 3, 2025, "01.01.2025", "31.03.2025", "Полето"_cp},
      {"a declared entry with sum 0", 2, "0.00", 3, 2025, "01.01.2025", "31.03.2025",
       "Невалидни данни"_cp},
      {"a period ending before it starts", kPlain, "100", 3, 2025, "01.03.2025", "28.02.2025",
       "Невалиден период."_cp},
      {"a spread ending after the pay month", kPlain, "100", 3, 2025, "01.01.2025", "30.04.2025",
       "Последният месец на зададения период не може\r\nда е след месеца, в който се изплаща сумата."_cp},
      {"a period over last year's", kPlain, "100", 3, 2025, "01.09.2024", "31.03.2025",
       "Периодът застъпва миналогодишния период."_cp, "15.09.2024"},
      {"a date that is none", kPlain, "100", 3, 2025, "32.01.2025", "31.03.2025",
       "Невалидни данни"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    // A new form for each row keeps the typed values and remembered defaults of one refusal out of
    // the next.
    const auto form = Open(c.employee);
    Fill(*form, c.sum, c.payMonth, c.payYear, c.from, c.to);
    ClickControl(form.get(), "BtnSave");
    const std::vector<std::string> texts = presenter.MessageTexts();
    // Must stop the row when it fails, because the next line reads the first message. Exactly one
    // message also means that a refusal does not go on to a second check.
    ASSERT_EQ(texts.size(), 1u);
    // Only the start is compared, so a row can give just the part of the message that identifies
    // the refusal.
    EXPECT_EQ(texts[0].substr(0, c.message.size()), c.message) << texts[0];
    if (c.fromAfter) {
      EXPECT_EQ(ControlTextOf(form.get(), "CmbFrom"), c.fromAfter);
    }
    EXPECT_EQ(FileBytes("ExtraPayments.stdf"), before);
  }
}

TEST_F(ExtraPaymentsFormTest, TheGridShowsTheDaysAndSharesOfTheSpreadMonths) {
  // The sum is shared by working days: January has 22, February 20 and March 20, together 62.
  // January therefore gets 1000.00 x 22 / 62 = 354.84 and the other two 322.58 each.
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025})));
  const auto form = Open(kPlain);
  int days = 0;
  double sum = 0;
  for (int month : {1, 2, 3}) {
    SCOPED_TRACE(month);
    EXPECT_NE(Cell(*form, 2, month, 2025), "");
    EXPECT_NE(Cell(*form, 3, month, 2025), "");
    EXPECT_EQ(Cell(*form, 8, month, 2025), "BGN");
    days += std::stoi(Cell(*form, 2, month, 2025));
    sum += std::stod(Cell(*form, 3, month, 2025));
  }
  // The tolerance is below one cent, so a cent lost or gained in rounding the three shares would
  // fail: 354.84 + 322.58 + 322.58 is exactly 1000.00.
  EXPECT_NEAR(sum, 1000.00, 0.001);
  // Checks the months just outside the period on both sides. The two cells are joined so that one
  // comparison shows both the days and the share to be empty.
  for (const auto& [month, year] : {std::pair{12, 2024}, std::pair{4, 2025}})
    EXPECT_EQ(Cell(*form, 2, month, year) + Cell(*form, 3, month, year), "");
  EXPECT_EQ(TotalCell(*form, 1), std::string_view("Общо"_cp));
  EXPECT_EQ(TotalCell(*form, 2), std::to_string(days));
  EXPECT_EQ(TotalCell(*form, 3), "1000.00");
  EXPECT_EQ(TotalCell(*form, 8), "BGN");
  EXPECT_EQ(GridOf(*form).ColWidth(0), 10);
  EXPECT_TRUE(SaveFormScreenshot(*form, "extra-payments.png"));
}

// Paid in euro, spread over months of 2025: the shares of those months in
// leva with "BGN", the total in euro.
TEST_F(ExtraPaymentsFormTest, AEuroPayMonthShowsTheLevaSharesOf2025) {
  // Moves the current month to January 2026, so that dialog year 2025 still applies while the pay
  // month falls in the euro period.
  SetCurrentMonth(1, 2026);
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 1, 2026, {1, 10, 2025}, {31, 12, 2025})));
  const auto form = Open(kPlain);
  EXPECT_EQ(ControlTextOf(form.get(), "LblPayCurrency"), std::string_view("евро"_cp));
  double leva = 0;
  for (int month : {10, 11, 12}) {
    SCOPED_TRACE(month);
    EXPECT_EQ(Cell(*form, 8, month, 2025), "BGN");
    leva += std::stod(Cell(*form, 3, month, 2025));
  }
  // 1000.00 euro x 1.95583 = 1955.83 leva. The three shares are rounded to cents one by one, so
  // their sum may differ by a cent or two.
  EXPECT_NEAR(leva, 1955.83, 0.02);
  // The pay month is in the grid but outside the spread period, so it gets no share of its own.
  EXPECT_EQ(Cell(*form, 3, 1, 2026), "");
  EXPECT_EQ(TotalCell(*form, 3), "1000.00");
  EXPECT_EQ(TotalCell(*form, 8), "");
}

// The days of a month by the employee's own absence file: the results pay
// loses the days of every absence, the 13th salary keeps those of a kind of
// calculation type 1 (paid leave).
TEST_F(ExtraPaymentsFormTest, DaysCountTheAbsencesOfTheEmployeesFile) {
  // The expectations below rest on these two kinds having different calculation methods. If the
  // payment kinds were changed, this stops the test here instead of letting it fail later with
  // puzzling day counts.
  ASSERT_EQ(GetPaymentKind(12000)->method, 1);
  ASSERT_NE(GetPaymentKind(12125)->method, 1);
  // The employee number 0 does no harm, because CountSpreadDays gets the employee as its own
  // argument. These entries are never saved; the count is checked with their period.
  const ExtraPaymentEntry year =
      Entry(0, 2025, kExtraPaymentResults, 100, 3, 2025, {1, 1, 2025}, {31, 12, 2025});
  const ExtraPaymentEntry fromThe15th =
      Entry(0, 2025, kExtraPaymentResults, 100, 3, 2025, {15, 3, 2025}, {31, 12, 2025});
  // Always counts March 2025 with the employee's staff record. keepTyped is false for the results
  // pay and true for the 13th salary.
  const auto days = [](std::uint32_t employee, const ExtraPaymentEntry& e, bool keepTyped) {
    RecordBuffer staff{};
    EXPECT_TRUE(TableReadRecord(kTableStaff, employee, staff));
    return CountSpreadDays(employee, 3, 2025, staff, e, keepTyped);
  };
  const int full = days(kPlain, year, false);
  // March 2025 has 21 weekdays; the bound leaves room for two of them to be days off.
  EXPECT_GE(full, 19);
  // From the 15th there are 5 + 5 + 1 = 11 days. The leave of 10.03. to 14.03. is over by then, so
  // it takes nothing from that period; in the period of the whole year it costs the results pay
  // five days and the 13th salary none.
  struct Case {
    std::uint32_t employee;
    const ExtraPaymentEntry* entry;
    bool keepTyped;
    int days;
  };
  // March 2025 from the 15th: 17-21, 24-28 and 31.
  for (const Case& c :
       {Case{kPlain, &fromThe15th, false, 11}, Case{kPlain, &year, true, full},
        Case{kPaidLeave, &year, false, full - 5}, Case{kPaidLeave, &year, true, full},
        Case{kPaidLeave, &fromThe15th, false, 11}}) {
    SCOPED_TRACE(testing::Message() << c.employee << " " << c.keepTyped);
    EXPECT_EQ(days(c.employee, *c.entry, c.keepTyped), c.days);
  }
  // Sickness is taken out for either payment.
  const int sick = days(kSick, year, false);
  // The sickness takes more than the five days of the paid leave, as it covers the start of March
  // and the time from the 17th.
  EXPECT_LT(sick, full - 5);
  EXPECT_EQ(days(kSick, year, true), sick);
}

// Including writes each month's share into its payslip item: the closed
// months into their corrected archives, the current month into its live
// record; clearing takes them out again.
TEST_F(ExtraPaymentsFormTest, IncludingAndClearingTheShares) {
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025})));
  const auto form = Open(kPlain);
  // The shares are read before the click, so the payslips are compared with what the user saw and
  // not with numbers worked out a second time.
  const std::string january = Cell(*form, 3, 1, 2025), february = Cell(*form, 3, 2, 2025),
                    march = Cell(*form, 3, 3, 2025);
  ClickControl(form.get(), "BtnDoCorrections");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(CorrectedItem(kPlain, 1, 2025, kSalDataFieldResultsSum), january);
  EXPECT_EQ(CorrectedItem(kPlain, 2, 2025, kSalDataFieldResultsSum), february);
  EXPECT_EQ(LiveItem(kPlain, kSalDataFieldResultsSum), march);
  ExtraPaymentEntry e = Stored(kPlain, 2025, kExtraPaymentResults);
  EXPECT_EQ(e.included, 1);
  // The share of the last spread month is kept with the entry in cents. Next year's spread needs
  // it when it starts in that same month, so that clearing can put this share back.
  EXPECT_EQ(e.lastMonthSum, std::uint32_t(MoneyToCents(std::stod(march))));
  EXPECT_TRUE(FindControl<QLabel>(form.get(), "LblPayed")->isVisibleTo(form.get()));
  // While the shares are in the payslips, the controls for the entry are locked; the user must
  // clear the shares before changing it.
  EXPECT_FALSE(FindControl<QWidget>(form.get(), "PEmployee")->isEnabled());
  // The same button includes and clears. Its caption follows the included flag, and so does the
  // effect of the next click.
  EXPECT_EQ(ControlTextOf(form.get(), "BtnDoCorrections"),
            std::string_view("Изчисти сумите от фишовете на лицето"_cp));
  EXPECT_EQ(Cell(*form, 5, 1, 2025), january);  // the corrected archive's item
  EXPECT_EQ(Cell(*form, 4, 3, 2025), march);    // the live item

  // The closed months' effect for the reports of a later period, in leva.
  CorrectionTotals totals;
  // The period starts in April, so earlier closed months count: January and February. March is
  // left out because its share is in the live record and not in a corrected archive.
  ComputeExtraPaymentSpread(kPlain, 4, 2025, 12, 2025, totals, false);
  EXPECT_EQ(totals.payForResults,
            MoneyToCents(std::stod(january)) + MoneyToCents(std::stod(february)));
  // A period from February counts January only.
  ComputeExtraPaymentSpread(kPlain, 2, 2025, 12, 2025, totals, false);
  // The totals of the call before are still in the variable, so January alone can come out only if
  // each call starts afresh instead of adding to them.
  EXPECT_EQ(totals.payForResults, MoneyToCents(std::stod(january)));
  // In euro the leva months are converted.
  ComputeExtraPaymentSpread(kPlain, 2, 2025, 12, 2025, totals, true);
  // The share is converted from leva at 1.95583 per euro; two cents are allowed for rounding.
  EXPECT_NEAR(totals.payForResults, MoneyToCents(std::stod(january)) / 1.95583, 2);

  // Clearing asks first. The answer must be set before the click, because the question appears
  // while the click is being handled. Cancel has to leave the shares and the flag as they are.
  presenter.AnswerMessage(IDCANCEL);
  ClickControl(form.get(), "BtnDoCorrections");
  EXPECT_EQ(Stored(kPlain, 2025, kExtraPaymentResults).included, 1);
  presenter.AnswerMessage(IDOK);
  ClickControl(form.get(), "BtnDoCorrections");
  EXPECT_EQ(Stored(kPlain, 2025, kExtraPaymentResults).included, 0);
  EXPECT_EQ(CorrectedItem(kPlain, 1, 2025, kSalDataFieldResultsSum), "");
  EXPECT_EQ(LiveItem(kPlain, kSalDataFieldResultsSum), "");
  EXPECT_TRUE(FindControl<QWidget>(form.get(), "PEmployee")->isEnabled());
  ComputeExtraPaymentSpread(kPlain, 4, 2025, 12, 2025, totals, false);
  EXPECT_TRUE(IsEmptyCorrectionRecord(totals));
}

// Another program closes March while the dialog is open (it stores April):
// including the shares says so and stores nothing, the live payroll data,
// which are April's now, least of all.
TEST_F(ExtraPaymentsFormTest, IncludingAfterAnotherProgramClosedTheMonthStoresNothing) {
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025})));
  const auto form = Open(kPlain);
  // Runs after the form has opened, so the form still works with March while the settings on disk
  // say April.
  ASSERT_TRUE(StoreSettingsAsTheOtherProgram(dir.path(), {"month", "4", "2025"}));
  // Copied after the other program's change and before the click, so a difference found later can
  // only come from the click.
  const std::string salData = FileBytes("SalData.dat"), entries = FileBytes("ExtraPayments.stdf");

  ClickControl(form.get(), "BtnDoCorrections");
  EXPECT_EQ(
      presenter.MessageTexts(),
      std::vector<std::string>{
          "Текущият месец е променен от друга програма на 04.2025 г.\r\nДанните не са записани."_cp
              .c_str()});
  EXPECT_EQ(LiveItem(kPlain, kSalDataFieldResultsSum), "");
  EXPECT_EQ(CorrectedItem(kPlain, 1, 2025, kSalDataFieldResultsSum), "<none>");
  EXPECT_EQ(Stored(kPlain, 2025, kExtraPaymentResults).included, 0);
  // Compared inside EXPECT_TRUE, so a failure prints the short text and not two copies of the
  // file's bytes.
  EXPECT_TRUE(FileBytes("SalData.dat") == salData) << "SalData.dat written";
  EXPECT_EQ(FileBytes("ExtraPayments.stdf"), entries);
}

// A sum changed and included without saving first: the shares of the new
// sum go into the payslips, and the entry is saved with it.
TEST_F(ExtraPaymentsFormTest, IncludingTakesTheSumAsTyped) {
  // The period is March alone, so the whole sum is the share of one month and lands in the live
  // record: 400.00 in the payslip, and 40000 cents as both amount and last month's sum.
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 3, 2025}, {31, 3, 2025})));
  const auto form = Open(kPlain);
  FillControl(form.get(), "EditSum", "400");
  ClickControl(form.get(), "BtnDoCorrections");
  EXPECT_EQ(LiveItem(kPlain, kSalDataFieldResultsSum), "400.00");
  const ExtraPaymentEntry e = Stored(kPlain, 2025, kExtraPaymentResults);
  EXPECT_EQ(e.amount, 40000u);
  EXPECT_EQ(e.lastMonthSum, 40000u);
}

TEST_F(ExtraPaymentsFormTest, IncludingOutsideThePayMonthOrWithoutSumIsRefused) {
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025})));
  const std::string before = FileBytes("ExtraPayments.stdf");
  struct Case {
    const char* sum;
    int payMonth;
    std::string message;  // its start
  };
  // April is refused because March is the current month. An empty sum deletes an entry on saving,
  // but here it is refused, and so is 0: there would be nothing to include.
  for (const Case& c :
       {Case{"1000", 4, "Текущият месец не съвпада с месеца,\r\nв който се изплаща сумата."_cp},
        Case{"", 3, "Полето"_cp}, Case{"0", 3, "Полето"_cp}}) {
    SCOPED_TRACE(c.sum);
    presenter.Clear();
    const auto form = Open(kPlain);
    FillControl(form.get(), "EditSum", c.sum);
    ChoosePayMonth(*form, c.payMonth, 2025);
    ClickControl(form.get(), "BtnDoCorrections");
    const std::vector<std::string> texts = presenter.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, c.message.size()), c.message);
    EXPECT_EQ(FileBytes("ExtraPayments.stdf"), before);
    EXPECT_EQ(CorrectedItem(kPlain, 1, 2025, kSalDataFieldResultsSum), "<none>");
  }
}

// Last year's spread ended 14.09.2024 with its last share in September:
// this year's share of September is added to it, and clearing leaves it.
TEST_F(ExtraPaymentsFormTest, ClearingKeepsLastYearsShareInItsLastMonth) {
  // This entry goes straight into the file with its flag set, and no shares of it are written to
  // payslips. The 123.45 expected in September can therefore come only from its lastMonthSum of
  // 12345 cents.
  ExtraPaymentEntry previous =
      Entry(kPlain, 2024, kExtraPaymentResults, 50000, 10, 2024, {15, 9, 2023}, {14, 9, 2024});
  previous.included = 1;
  previous.lastMonthSum = 12345;
  ASSERT_TRUE(SaveExtraPayment(previous));
  // Starts on 15.09.2024, the day after last year's period ends. The periods do not overlap, yet
  // both have a share in September 2024, which is the case under test.
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {15, 9, 2024}, {31, 3, 2025})));
  const auto form = Open(kPlain);
  const std::string september = Cell(*form, 3, 9, 2024);
  ASSERT_NE(september, "");
  ClickControl(form.get(), "BtnDoCorrections");
  // The item is written as a whole, last year's share plus this year's, because one payslip item
  // has to hold both.
  EXPECT_EQ(CorrectedItem(kPlain, 9, 2024, kSalDataFieldResultsSum),
            FormatFixed(std::stod(september) + 123.45, 2));
  EXPECT_NE(CorrectedItem(kPlain, 10, 2024, kSalDataFieldResultsSum), "");
  presenter.AnswerMessage(IDOK);
  ClickControl(form.get(), "BtnDoCorrections");
  // Clearing sets September back to last year's share. Emptying it like the other months would
  // lose a sum that has already been paid.
  EXPECT_EQ(CorrectedItem(kPlain, 9, 2024, kSalDataFieldResultsSum), "123.45");
  for (int month : {10, 11, 12})
    EXPECT_EQ(CorrectedItem(kPlain, month, 2024, kSalDataFieldResultsSum), "") << month;
  EXPECT_EQ(LiveItem(kPlain, kSalDataFieldResultsSum), "");
}

TEST_F(ExtraPaymentsFormTest, TheDeclarationRecordsOfTheClosedSpreadMonthsAreUpdated) {
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025})));
  const auto form = Open(kPlain);
  // The declarations can be updated only once the shares are in the payslips, so the button waits
  // for the included flag.
  EXPECT_FALSE(FindControl<QPushButton>(form.get(), "BtnNAPDoc1")->isEnabled());
  ClickControl(form.get(), "BtnDoCorrections");
  ASSERT_TRUE(FindControl<QPushButton>(form.get(), "BtnNAPDoc1")->isEnabled());
  ClickControl(form.get(), "BtnNAPDoc1");
  EXPECT_EQ(Stored(kPlain, 2025, kExtraPaymentResults).declared, 1);
  RecordBuffer noi{};
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, kPlain, noi));
  // January and February are closed, so their records are written as corrections; the grid then
  // shows the correction mark in column 6 and fills column 7.
  for (int month : {1, 2}) {
    Declaration1Record record;
    ASSERT_TRUE(ReadDeclarationMonth(month, 2025, record, noi)) << month;
    EXPECT_EQ(record.CorrectionCode(), Declaration1Record::kCorrection);
    EXPECT_EQ(Cell(*form, 6, month, 2025), std::string_view("К"_cp));
    EXPECT_NE(Cell(*form, 7, month, 2025), "");
  }
  Declaration1Record march;
  // March is the current month and no record is made for it here, although it belongs to the
  // spread period.
  EXPECT_FALSE(ReadDeclarationMonth(3, 2025, march, noi));
}

TEST_F(ExtraPaymentsFormTest, TheExportListsEveryEmployeeAndOpensTheSpreadsheet) {
  ExtraPaymentEntry first =
      Entry(kPlain, 2025, kExtraPaymentResults, 123456, 3, 2025, {1, 1, 2025}, {31, 3, 2025});
  // Both flags are set so that each "Да" of the line is covered: the first is the deduction, the
  // second the inclusion.
  first.deduct = 1;
  first.included = 1;
  ASSERT_TRUE(SaveExtraPayment(first));
  // Another employee's entry for the other payment; its 50.00 must not appear in the export of the
  // results pay.
  ASSERT_TRUE(SaveExtraPayment(
      Entry(2, 2025, kExtraPaymentThirteenth, 5000, 12, 2025, {1, 1, 2025}, {31, 12, 2025})));
  StartedPrograms programs{dir.path()};
  // The recorder stands in for the spreadsheet program and notes what it is started with. Only the
  // word processor's path is configured, so the spreadsheet program is found in the same folder
  // under its own name.
  programs.WriteRecorder(dir / "Excel");
  CurrentSalariesConfig().wordPath.assign((dir / "Word").string());
  const auto form = Open(kPlain);
  ClickControl(form.get(), "BtnPrint");
  const fs::path path = dir / "Export" / "ExtraPayments.txt";
  EXPECT_EQ(programs.StartedWith(), path.string() + "\n");
  const std::string text = ReadFileText(path);
  const std::string head =
      "\tДТВ - постигнати резултати\r\n"
      "Номер\tИме, презиме, фамилия\tСума\tИзпл. през\tУдр.\tРазпр. от"
      "\tРазпр. до\tИзплатено\r\n"_cp;
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string line = "\t1234.56\tМарт 2025\tДа\t01.01.2025\t31.03.2025\tДа\r\n"_cp;
  EXPECT_NE(text.find(FormatPersonName(1, kPlain, nullptr, 0) + line), std::string::npos);
  // One line per employee of the list; the 13th salary is another payment.
  const auto lines = std::count(text.begin(), text.end(), '\n');
  // The payment's name and the column header take two lines. Employees without an entry still get
  // a line, so the rest equals the number of employees in the list.
  EXPECT_EQ(lines, 2 + FindControl<QComboBox>(form.get(), "CBStaff")->count());
  EXPECT_EQ(text.find("50.00"), std::string::npos);
  // The settings changed above are shared by the whole process, so the defaults are put back for
  // the tests that follow.
  SetDefaultSalariesConfig();
}

TEST_F(ExtraPaymentsFormTest, AnExportFileThatCannotBeWrittenIsSaid) {
  const fs::path path = dir / "Export" / "ExtraPayments.txt";
  // A folder with the file's name makes opening it for writing fail with EISDIR, whatever rights
  // the user running the test has.
  fs::create_directories(path);  // a folder in its place
  const auto form = Open(kPlain);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{FileNotCreatedMessage(path, EISDIR)});
}

TEST_F(ExtraPaymentsFormTest, TheCommandRefusesAFileWithDuplicates) {
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100, 3, 2025, {1, 1, 2025}, {31, 3, 2025})));
  const std::string line = FileBytes("ExtraPayments.stdf");
  // The store is closed before its file is replaced and opened again afterwards, so that the
  // doubled line is read from the disk.
  CloseExtraPayments();
  // The same line twice gives two entries with the same employee, year and payment, a key that may
  // occur once only.
  WriteFileText(dir / "ExtraPayments.stdf", line + line);
  OpenExtraPayments();
  window_->Action("CmShowExtraPayments")->trigger();
  Pump();
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Открити са грешки във файла\r\n"_cp) +
                                     (dir / "ExtraPayments.stdf").string()});
  // The command stops at the message: no dialog is shown that could store over the faulty file.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
}

// As a new user: "Въвеждане на суми..." on an employee, the 13th salary of
// this month typed in, saved and included; the payslip shows it and the
// export lists it.
TEST_F(ExtraPaymentsFormTest, ANewUserPaysTheThirteenthSalaryThisMonth) {
  ChooseNode(kTableStaff);
  std::uint32_t chosen = 0;
  // The answer is set before the command is triggered, because the modal dialog holds the test
  // inside trigger() until this function has closed it. The steps run in the user's order: the sum
  // is saved, then included, then exported.
  presenter.AnswerForm([&](QDialog& dialog) {
    auto& form = static_cast<TFExtraPayments&>(dialog);
    chosen = form.Entry().employee;
    ChoosePayment(form, kExtraPaymentThirteenth);
    Fill(form, "900", 3, 2025, "01.01.2025", "31.03.2025");
    ClickControl(&form, "BtnSave");
    ClickControl(&form, "BtnDoCorrections");
    ClickControl(&form, "BtnPrint");
    ClickControl(&form, "BCancel");
  });
  window_->Action("CmShowExtraPayments")->trigger();
  Settle();
  // Also proves that the dialog was shown and the function above ran; otherwise chosen would still
  // be 0.
  ASSERT_NE(chosen, 0u);
  const ExtraPaymentEntry e = Stored(chosen, 2025, kExtraPaymentThirteenth);
  EXPECT_EQ(e.amount, 90000u);
  EXPECT_EQ(e.included, 1);
  // The payslip holds only March's share of the 900.00, since the sum is spread over January to
  // March.
  const std::string march = LiveItem(chosen, kSalDataFieldThirteenthSum);
  ASSERT_NE(march, "");
  const PayrollRecord payslip = Payslip(chosen);
  // The accrual is matched by code and by amount to within half a cent, because the amounts are
  // floating-point numbers.
  bool shown = false;
  for (int i = 0; i < payslip.accrualCount; ++i)
    shown = shown || (payslip.accrualCodes[std::size_t(i)] == kExtraPaymentThirteenth &&
                      std::abs(payslip.accrualAmounts[std::size_t(i)] - std::stod(march)) < 0.005);
  EXPECT_TRUE(shown);
  const std::string text = ReadFileText(dir / "Export" / "ExtraPayments.txt");
  EXPECT_NE(text.find("13-та заплата"_cp), std::string::npos);
  // The two tabs in a row are the empty deduction column; the final "Да" says that the shares are
  // included.
  EXPECT_NE(text.find("\t900.00\tМарт 2025\t\t01.01.2025\t31.03.2025\tДа"_cp), std::string::npos);
}

// Two copies of the program on one data folder: the other copy marks the
// entry declared while this one's dialog shows it, and this one's user
// changes its sum.  Both stay, whichever copy stores first.
class ExtraPaymentsSharingTest : public ExtraPaymentsFormTest,
                                 public testing::WithParamInterface<bool> {
 protected:
  const ExtraPaymentEntry entry_ =
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025});

  // The other copy's dialog on the entry.
  static std::unique_ptr<ChildProcess> OtherDialog(std::uint32_t shownSum) {
    // The child process has its own copy of the entry. Waiting for its "shown" line makes sure
    // that it has read the file before the test goes on, so the order of the two stores is fixed
    // by the test and not by chance.
    auto other = std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "extra-payments-window", ExtraPaymentsPath().string(),
        std::to_string(kPlain), "2025", std::to_string(kExtraPaymentResults)});
    EXPECT_EQ(other->ReadLine(), "shown " + std::to_string(shownSum));
    return other;
  }
  // Returns only after the other copy has confirmed the store. A failed ASSERT leaves this helper
  // alone; the test that called it runs on.
  static void Store(ChildProcess& other, const std::string& change) {
    ASSERT_TRUE(other.Send(change));
    ASSERT_EQ(other.ReadLine(), "stored") << change;
  }
  static std::string Change(const ExtraPaymentEntry& entry) {
    std::string line;
    FormatExtraPaymentLine(line, entry);
    // The formatted entry ends with a two-character line break, which is cut off because the
    // command is sent as a single line.
    return "change " + line.substr(0, line.size() - 2);
  }
};

TEST_P(ExtraPaymentsSharingTest, TheOtherCopysChangeOfTheShownEntryStays) {
  const bool otherFirst = GetParam();
  ASSERT_TRUE(SaveExtraPayment(entry_));
  const auto form = Open(kPlain);
  // Both copies hold the undeclared entry with 1000.00 before either of them stores, so each later
  // store works from an outdated view.
  const std::unique_ptr<ChildProcess> other = OtherDialog(100000);
  ExtraPaymentEntry declared = entry_;
  declared.declared = 1;
  if (otherFirst) Store(*other, Change(declared));
  FillControl(form.get(), "EditSum", "1200.00");
  ClickControl(form.get(), "BtnSave");
  if (!otherFirst) Store(*other, Change(declared));
  EXPECT_EQ(other->Wait(), 0);
  const ExtraPaymentEntry stored = Stored(kPlain, 2025, kExtraPaymentResults);
  // The sum comes from this dialog and the declared flag from the other copy. If a store wrote the
  // whole entry as its own copy remembered it, the second one would undo the first.
  EXPECT_EQ(stored.amount, 120000u);
  EXPECT_EQ(stored.declared, 1);
  EXPECT_EQ(stored.payMonth, 3);
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
  // The dialog shows what the file held after its store.
  EXPECT_EQ(form->Entry().declared, otherFirst ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, ExtraPaymentsSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// The other copy removes the entry the dialog shows; a change of it is then
// refused and told, and the entry stays removed.  An entry the other copy
// stores while the dialog shows none takes what this one's user set over
// it, and keeps the rest.
TEST_F(ExtraPaymentsSharingTest, WhatTheOtherCopyRemovedOrAddedMeetsTheUsersEntry) {
  // This test uses the fixture for its helpers only. It runs once, outside the two orders, and
  // must not call GetParam, which has no value in a TEST_F.
  ASSERT_TRUE(SaveExtraPayment(entry_));
  auto form = Open(kPlain);
  std::unique_ptr<ChildProcess> other = OtherDialog(100000);
  Store(*other, "delete");
  FillControl(form.get(), "EditSum", "1200.00");
  ClickControl(form.get(), "BtnSave");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                "Записът е премахнат от друга програма.\r\nПромяната не е съхранена."_cp});
  // The refused change must not bring the entry back, and the form has to drop it too, so that a
  // further save starts from an entry that does not exist.
  EXPECT_EQ(Stored(kPlain, 2025, kExtraPaymentResults).amount, 0u);
  EXPECT_EQ(form->Entry().amount, 0u);
  EXPECT_EQ(other->Wait(), 0);

  presenter.Clear();
  // The form stays open and shows no entry now; the second process confirms with "shown 0" that it
  // finds none either.
  other = OtherDialog(0);
  ExtraPaymentEntry included = entry_;
  included.included = 1;
  Store(*other, Change(included));
  Fill(*form, "1500", 3, 2025, "01.02.2025", "31.03.2025");
  ClickControl(form.get(), "BtnSave");
  EXPECT_EQ(other->Wait(), 0);
  const ExtraPaymentEntry stored = Stored(kPlain, 2025, kExtraPaymentResults);
  // Sum and period start are what the user typed, so they replace the other copy's 1000.00 and
  // January. The user never touched the included flag, so the other copy's value stays.
  EXPECT_EQ(stored.amount, 150000u);
  EXPECT_EQ(stored.fromMonth, 2);
  EXPECT_EQ(stored.included, 1);
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
}

// The personnel program stores five days of leave in March while the dialog
// shows the shares: "Включи сумите във фишовете на лицето" includes the
// shares the absences give at the click, and the dialog shows them.
TEST_F(ExtraPaymentsFormTest, IncludingTakesTheLeaveAnotherProgramStoredWhileTheDialogWasOpen) {
  // Has the files checked for changes by other programs when a command runs. The destructor takes
  // the hook out again even if the test ends early, so later tests run without it.
  struct ProgramLook {
    ProgramLook() { SetCommandLook(&SystemSettingsWatch::CheckFiles); }
    ~ProgramLook() { SetCommandLook(nullptr); }
  } look;
  ASSERT_TRUE(SaveExtraPayment(
      Entry(kPlain, 2025, kExtraPaymentResults, 100000, 3, 2025, {1, 1, 2025}, {31, 3, 2025})));
  TFExtraPayments form(window_.get(), kPlain);
  presenter.AnswerForm([&](QDialog&) {
    // 62 working days in the period: January 1000.00 x 22 / 62 = 354.84, March 1000.00 x 20 / 62 =
    // 322.58.
    EXPECT_EQ(Cell(form, 3, 1, 2025), "354.84");
    EXPECT_EQ(Cell(form, 3, 3, 2025), "322.58");
    EXPECT_TRUE(StoreAbsenceAsTheOtherProgram(GetAbsencesPath(), kPlain,
                                              "add 1;12000;10.03.2025;14.03.2025"));
    ClickControl(&form, "BtnDoCorrections");
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
    // What was included is shown.
    EXPECT_EQ(Cell(form, 3, 1, 2025), "385.96");
    EXPECT_EQ(Cell(form, 3, 3, 2025), "263.16");
    // Closes the dialog, without which ShowModal below would not return.
    form.reject();
  });
  (void)form.ShowModal();
  // The payslips and the entry must carry the new shares; the old 354.84 or 322.58 here would mean
  // that the grid was refreshed but the outdated numbers were stored.
  EXPECT_EQ(CorrectedItem(kPlain, 1, 2025, kSalDataFieldResultsSum), "385.96");
  EXPECT_EQ(LiveItem(kPlain, kSalDataFieldResultsSum), "263.16");
  EXPECT_EQ(Stored(kPlain, 2025, kExtraPaymentResults).lastMonthSum, 26316u);
}

}  // namespace
