/*
 * Opens the base sums dialog on sample data, puts text into its grid, presses its buttons and
 * checks what reaches the tables, the files on disk, the payslips and the messages. Column 1 is
 * February 2025 and the months run back to November 2022 in column 28, so expected months follow
 * from column numbers. Data prepared through the tables is settled before the form opens, and
 * after BtnSave the tests settle again before they read back. The two sharing suites let a second
 * program change BasSum1.dat between opening and saving.
 */
#include "payroll/entry/base_sums_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <array>
#include <fstream>
#include <iterator>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/calendar_fields.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_container.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "testsupport/child_process.h"
#include "testsupport/look_and_saves.h"

namespace {

// Sample employee 3 takes paid leave in the month, paid from the holiday
// base of the month before.
constexpr std::uint32_t kOnLeave = 3;
constexpr std::uint32_t kEmployee = 1;

// Builds on the salaries window, which is handed to each opened form as its owner. The helpers
// work on the tables directly and are meant to run before Open, so that the form loads the
// prepared state.
class BaseSumsFormTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    Settle();
  }
  // Loads the employee before the form is shown. The returned pointer owns the form, and the tests
  // let it go out of scope before the fixture takes the window down.
  std::unique_ptr<TFBaseSums> Open(std::uint32_t employee) {
    auto form = std::make_unique<TFBaseSums>(window_.get());
    form->LoadEmployeeBaseSums(employee);
    form->show();
    return form;
  }
  // Reads the month through the program's own tables, not from the file. An employee without a
  // record, or a month missing from it, gives default sums with a salary of 0, so a test that must
  // tell "missing" from "zero" checks the result of GetMonthBaseSums itself.
  static MonthBaseSums Stored(std::uint32_t employee, int month, int year) {
    RecordBuffer record{};
    MonthBaseSums sums;
    if (TableReadRecord(kTableBaseSums, employee, record))
      GetMonthBaseSums(month, year, sums, record);
    return sums;
  }
  // An employee without a record is left as he is. The assertion needs a void function and leaves
  // just this helper, so the calling test would run on after a failure.
  static void RemoveBaseSums(std::uint32_t employee) {
    RecordBuffer record{};
    if (TableReadRecord(kTableBaseSums, employee, record)) {
      ASSERT_TRUE(TableRemoveRecord(kTableBaseSums, record));
    }
  }
  // A minimum wage of 1000 from February 2025.
  void MinimumWageOf1000() {
    RecordBuffer record{};
    TableNewRecordHeader(kTableMinSal, record);
    for (const auto& [tag, text] : std::initializer_list<std::pair<FieldTag, const char*>>{
             {kMinSalFieldDate, "01.02.2025"},
             {kMinSalFieldMinimumWage, "1000.00"},
             {kMinSalFieldMinSelfInsured, "1077.00"},
             {kMinSalFieldMaxInsurable, "4130.00"},
             {kMinSalFieldNightWorkRate, "0.15"}})
      SetFieldText(record, tag, text, kRecordBufferSize);
    ASSERT_TRUE(TableWriteRecord(kTableMinSal, record));
    Settle();
    // The table is loaded again after the write, and the assertion below confirms that the new row
    // is the one found for February 2025 before a test relies on its amounts.
    LoadMinSalTable();
    ASSERT_EQ(GetMinimumWage(2, 2025), 1000.0);
  }
  // November 2022 without a working day.
  void NovemberWithoutWorkingDays() {
    RecordBuffer record{};
    TableNewRecordHeader(kTableCalendar, record);
    SetFieldText(record, kCalendarFieldYear, "2022", kRecordBufferSize);
    SetFieldText(record, kCalendarFieldMonth, "11", kRecordBufferSize);
    // Day fields follow one another from the first day's tag, so day 1 has offset 0 and day 30
    // offset 29. The value "1" makes a day a non-working one, which the count of 0 below confirms.
    for (int day = 1; day <= 30; ++day)
      SetFieldText(record, kCalendarFieldFirstDay + (day - 1), "1", kRecordBufferSize);
    ASSERT_TRUE(TableWriteRecord(kTableCalendar, record));
    Settle();
    LoadWorkCalendar();
    ASSERT_EQ(WorkingDaysInMonth(11, 2022), 0);
  }
};

// The newest column is the month before the current one, so the sample data stands in March 2025.
// Going back 27 months from February 2025 gives November 2022 in column 28, and the column of
// labels makes 29 columns in all.
TEST_F(BaseSumsFormTest, ShowsTheTwentyEightMonthsBeforeTheCurrentOne) {
  auto form = Open(kEmployee);
  const StringGrid& grid = *form->Grid();
  EXPECT_EQ(ToCp1251(form->windowTitle()), " Суми от минали месеци"_cp.view());
  EXPECT_EQ(grid.ColCount(), 29);
  EXPECT_EQ(grid.Cell(1, 0), "02.2025");
  EXPECT_EQ(grid.Cell(2, 0), "01.2025");
  EXPECT_EQ(grid.Cell(28, 0), "11.2022");
  EXPECT_EQ(grid.Cell(0, 9), "Сума на МРЗ"_cp.view());
  EXPECT_EQ(ControlText(form->Control<QLabel>("LName")),
            FormatPersonName(0, kEmployee, nullptr, 0));
  MonthBaseSums sums;
  ASSERT_TRUE(GetBaseSums(kEmployee, 2, 2025, sums));
  // A salary of 0 would make the comparison below prove little, so the sample month must hold a
  // real one.
  ASSERT_NE(sums.salary, 0);
  EXPECT_EQ(grid.Cell(1, TFBaseSums::kRowSalary), FormatFixed(sums.salary, 2));
  // A count of 0 worked days is shown as an empty cell, not as "0".
  EXPECT_EQ(grid.Cell(1, TFBaseSums::kRowWorkedDays),
            sums.workedDays ? std::to_string(sums.workedDays) : "");
  EXPECT_EQ(grid.Cell(28, TFBaseSums::kRowSalary), "");  // no sums that far back
}

// Days at the minimum wage typed into row 8 give its amount in row 9.
TEST_F(BaseSumsFormTest, DaysAtTheMinimumWageGiveItsAmount) {
  MinimumWageOf1000();
  NovemberWithoutWorkingDays();
  // With 20 working days and a wage of 1000 a day is worth 50.00, so 10 days give 500.00. The
  // amount is not held to the wage of a full month: 31 days give 1550.00.
  ASSERT_EQ(WorkingDaysInMonth(2, 2025), 20);
  struct Case {
    int col;
    const char* typed;
    const char* days;    // row 8 afterwards
    const char* amount;  // row 9 afterwards
    // A refused entry empties both the days and the amount and tells one message. An empty entry
    // empties both without a message, and a month without working days keeps the typed days but
    // gets no amount, as there is nothing to divide the wage by.
    bool refused;
  } cases[] = {
      {1, "10", "10", "500.00", false},
      {1, "0", "0", "0.00", false},
      {1, "31", "31", "1550.00", false},
      {1, "32", "", "", true},
      {1, "-1", "", "", true},
      {1, "x", "", "", true},
      {1, "", "", "", false},
      {28, "10", "10", "", false},  // a month without working days
  };
  auto form = Open(kEmployee);
  StringGrid& grid = *form->Grid();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in column " + std::to_string(c.col));
    presenter.Clear();
    // Both cells start with other values, so that a cell the form emptied can be told from one it
    // did not touch.
    grid.SetCell(c.col, TFBaseSums::kRowMinimumWageDays, "5");
    grid.SetCell(c.col, TFBaseSums::kRowMinimumWageAmount, "123.00");
    TypeInCell(grid, c.col, TFBaseSums::kRowMinimumWageDays, c.typed);
    EXPECT_EQ(grid.Cell(c.col, TFBaseSums::kRowMinimumWageDays), c.days);
    EXPECT_EQ(grid.Cell(c.col, TFBaseSums::kRowMinimumWageAmount), c.amount);
    if (c.refused) {
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      EXPECT_EQ(presenter.MessageTexts()[0], "Невалидни данни!"_cp.view());
    } else {
      EXPECT_TRUE(presenter.MessageTexts().empty());
    }
  }
  // The amount is never the current cell.
  grid.SetRow(TFBaseSums::kRowMinimumWageDays);
  grid.SetRow(TFBaseSums::kRowMinimumWageAmount);
  EXPECT_EQ(grid.Row(), TFBaseSums::kRowMinimumWageAmount + 1);
}

// A day count is a byte: what is no day of a month is refused and nothing
// is written.
TEST_F(BaseSumsFormTest, DayCountsOutsideOneMonthAreRefusedOnSave) {
  // As a byte 256 would become 0 and -1 would become 255, both looking like stored counts. The
  // limits are therefore tried on both sides: 0 and 31 pass, -1 and 32 do not. The salary row
  // shows that a text which is no number is refused in the same way.
  struct Case {
    int row;
    const char* text;
    bool saved;
  } cases[] = {
      {TFBaseSums::kRowWorkedDays, "31", true},
      {TFBaseSums::kRowWorkedDays, "32", false},
      {TFBaseSums::kRowWorkedDays, "256", false},
      {TFBaseSums::kRowIncapacityDays, "-1", false},
      {TFBaseSums::kRowIncapacityDays, "0", true},
      {TFBaseSums::kRowIncapacityDays, "2.5", false},
      {TFBaseSums::kRowMinimumWageDays, "300", false},
      {TFBaseSums::kRowSalary, "12a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ": " + c.text);
    presenter.Clear();
    // Taken anew for each case, because the accepted cases before it have already changed the
    // file.
    const std::string before = FileBytes("BasSum1.dat");
    auto form = Open(kEmployee);
    // As a value arrives that is not typed into row 8 (which checks itself).
    form->Grid()->SetCell(3, c.row, c.text);
    ClickControl(form.get(), "BtnSave");
    Settle();
    if (c.saved) {
      EXPECT_TRUE(presenter.MessageTexts().empty());
      const MonthBaseSums stored = Stored(kEmployee, 12, 2024);  // column 3
      // This choice covers the accepted cases as they stand, which use the worked days and the
      // incapacity days. An accepted case for another row would need its own field here.
      EXPECT_EQ(c.row == TFBaseSums::kRowWorkedDays ? stored.workedDays : stored.incapacityDays,
                std::stoi(c.text));
    } else {
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      EXPECT_EQ(presenter.MessageTexts()[0], "Невалидни данни!"_cp.view());
      EXPECT_EQ(FileBytes("BasSum1.dat"), before);
      // After the refusal the form's current cell is the wrong one, so the user can correct it at
      // once.
      EXPECT_EQ(form->Grid()->Col(), 3);
      EXPECT_EQ(form->Grid()->Row(), c.row);
    }
  }
}

// A holiday base is kept twice: in the holiday bases as whole stotinki and in the month's base
// sums as a float. Each accepted case checks both places after the save, and each refused one
// checks that the base sums file kept its bytes.
TEST_F(BaseSumsFormTest, HolidayBasesAreStoredInStotinki) {
  // November 2022 holds a base below a stotinka in its base sums.
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableBaseSums, kEmployee, record));
  MonthBaseSums tiny;
  // In whole stotinki this amount comes to 0, while the float field can still hold it.
  tiny.holidayBase = 0.004f;
  PutBaseSums(11, 2022, &tiny, record, kRecordBufferSize);
  ASSERT_TRUE(TableWriteRecord(kTableBaseSums, record));
  Settle();
  struct Case {
    const char* typed;  // into February 2025
    bool saved;
    // The base expected afterwards, in stotinki: "1234.5" gives 123450, a leading space is
    // accepted, and an empty cell gives 0. A typed 0.004 is refused although an empty cell is not.
    // 1234567890.12 would be 123456789012 stotinki, beyond the 2147483647 this type can hold.
    std::int32_t cents;
  } cases[] = {
      {"1234.5", true, 123450}, {" 12.34", true, 1234},      {"", true, 0},
      {"0.004", false, 0},      {"1234567890.12", false, 0}, {"abc", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    presenter.Clear();
    const std::string before = FileBytes("BasSum1.dat");
    auto form = Open(kEmployee);
    EXPECT_EQ(form->Grid()->Cell(28, TFBaseSums::kRowHolidayBase), "");
    form->Grid()->SetCell(1, TFBaseSums::kRowHolidayBase, c.typed);
    ClickControl(form.get(), "BtnSave");
    Settle();
    if (!c.saved) {
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      // The whole text is compared, and this message ends without the exclamation mark that the
      // day counts' message has.
      EXPECT_EQ(presenter.MessageTexts()[0], "Невалидни данни"_cp.view());
      EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Message)->message.type & MB_ICONERROR,
                unsigned(MB_ICONERROR));
      EXPECT_EQ(FileBytes("BasSum1.dat"), before);
      EXPECT_EQ(form->Grid()->Row(), TFBaseSums::kRowHolidayBase);
      continue;
    }
    EXPECT_TRUE(presenter.MessageTexts().empty());
    // Starts at a value no case expects: if the call left it alone, the check below would see -100
    // instead of 0.
    double base = -1;
    // No base reads as 0.
    static_cast<void>(GetHolidayBase(kEmployee, 2, 2025, base));
    EXPECT_EQ(std::lround(base * 100), c.cents);
    EXPECT_FLOAT_EQ(Stored(kEmployee, 2, 2025).holidayBase, float(c.cents) / 100);
    // The base below a stotinka was shown as none; the user did not touch
    // that month, so it is not written again.
    static_cast<void>(GetHolidayBase(kEmployee, 11, 2022, base));
    EXPECT_EQ(base, 0);
    // An exact comparison is right here, as the field must still hold the very float that was put
    // in before the form opened.
    EXPECT_EQ(Stored(kEmployee, 11, 2022).holidayBase, 0.004f);
  }
}

// StaffHolidayBases.bin holds two bases of one month in the employee's
// entries of 2025, and a base of January that the start's filling puts
// right: the start stores the other bases and tells once which employee
// and year are damaged, and a save of a base of his in the form names them
// too.
TEST_F(BaseSumsFormTest, ADamagedEmployeeAndYearOfTheHolidayBasesIsNamed) {
  // Ends the running program state and starts it again in the same process. The tables and the
  // catalogue are released after the window is gone, and the messages are cleared before the new
  // window is made, so what the presenter holds afterwards comes from the new start.
  const auto restart = [&] {
    window_->FormClose();
    window_.reset();
    FreePaymentKindCatalogue();
    CloseAllTables();
    presenter.Clear();
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    Settle();
  };
  const std::filesystem::path file = GetProgramFolder() / "StaffHolidayBases.bin";
  std::vector<StaffHolidayBase> entries;
  {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    // The file is a plain run of entries of equal size. The employee's entries of 2025 are left
    // out here, because the damaged ones take their place.
    for (std::size_t at = 0; at + kStaffHolidayBaseSize <= bytes.size();
         at += kStaffHolidayBaseSize) {
      const StaffHolidayBase entry =
          ParseStaffHolidayBase(std::span(bytes).subspan(at).first<kStaffHolidayBaseSize>());
      if (entry.recordId != kEmployee || entry.year != 2025) entries.push_back(entry);
    }
  }
  // Three entries with the same employee and year: one with 1 stotinka for January and two that
  // disagree on February, 100 against 200. Each fills a single month, at index month - 1, and
  // leaves the other months at 0.
  for (const auto& [month, cents] : {std::pair{1, 1}, {2, 100}, {2, 200}}) {
    StaffHolidayBase entry{kEmployee, 2025, {}};
    entry.bases[std::size_t(month - 1)] = cents;
    entries.push_back(entry);
  }
  // Puts the added entries among the others by employee and year. The stable sort keeps the three
  // with an equal key in the order they were added.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::pair(a.recordId, a.year) < std::pair(b.recordId, b.year);
  });
  std::vector<std::uint8_t> damaged;
  for (const StaffHolidayBase& entry : entries) {
    std::array<std::uint8_t, kStaffHolidayBaseSize> bytes{};
    StoreStaffHolidayBase(entry, bytes);
    damaged.insert(damaged.end(), bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(WriteFileAtomic(file, damaged));
  // With the marker gone, the next start must tell of the damage and create the marker again. The
  // start after that finds the marker and stays silent.
  std::filesystem::remove(GetHolidayBaseMarkerPath());

  const std::string told =
      std::string("Файлът е повреден при записите на служител 1 за 2025 г.:\r\n"_cp) +
      PathToCp1251(file);
  restart();
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{told});
  EXPECT_TRUE(std::filesystem::exists(GetHolidayBaseMarkerPath()));
  restart();
  EXPECT_TRUE(presenter.MessageTexts().empty());

  auto form = Open(kEmployee);
  form->Grid()->SetCell(1, TFBaseSums::kRowHolidayBase, "1234.50");
  ClickControl(form.get(), "BtnSave");
  Settle();
  // The second start left no messages behind, so this one comes from the save.
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{told});
}

// BtnRepeat carries a value to the older months until it meets another typed one. The 20 of column
// 1 therefore fills columns 1 to 4, and the 18 of column 5 fills columns 5 to 28. With the record
// removed first, the cells start empty and the save has to create the record.
TEST_F(BaseSumsFormTest, FillingCarriesAValueIntoEveryOlderMonthAndTheSaveMakesTheRecord) {
  RemoveBaseSums(kEmployee);
  Settle();
  auto form = Open(kEmployee);
  StringGrid& grid = *form->Grid();
  TypeInCell(grid, 1, TFBaseSums::kRowSalary, "1000");
  TypeInCell(grid, 1, TFBaseSums::kRowWorkedDays, "20");
  TypeInCell(grid, 5, TFBaseSums::kRowWorkedDays, "18");
  ClickControl(form.get(), "BtnRepeat");
  for (int col = 1; col <= TFBaseSums::kMonths; ++col) {
    EXPECT_EQ(grid.Cell(col, TFBaseSums::kRowSalary), "1000") << col;
    EXPECT_EQ(grid.Cell(col, TFBaseSums::kRowWorkedDays), col < 5 ? "20" : "18") << col;
  }
  ClickControl(form.get(), "BtnSave");
  Settle();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableBaseSums, kEmployee, record));
  // All 28 months, none dropped.
  for (int col = 1; col <= TFBaseSums::kMonths; ++col) {
    int month = 0, year = 0;
    form->ColumnMonth(col, month, year);
    MonthBaseSums sums;
    // A result of 0 means that the record has no entry for the month, which default sums alone
    // would not show.
    ASSERT_GT(GetMonthBaseSums(month, year, sums, record), 0u) << col;
    EXPECT_EQ(sums.salary, 1000.0f);
    EXPECT_EQ(sums.workedDays, col < 5 ? 20 : 18);
  }
}

// Another program takes a month out of the employee's base sums while the
// form shows them: the months the user changed are stored, and the month the
// form showed before stays out, whether the window's look took the change in
// before "Запис" or the first of two saves loaded the file.
class BaseSumsSharingTest : public BaseSumsFormTest, public LookAndSavesTest {};

TEST_P(BaseSumsSharingTest, AMonthAnotherProgramStoredWhileTheFormWasOpenStays) {
  const LookAndSaves c = GetParam();
  auto form = Open(kEmployee);
  int month = 0, year = 0;
  form->ColumnMonth(3, month, year);
  const MonthBaseSums shown = Stored(kEmployee, month, year);
  // The month must hold something before it is taken out, otherwise its absence at the end would
  // prove nothing.
  ASSERT_NE(shown.salary, 0.0f);
  // The child answers line by line, and the test waits for each answer: "ready" before it sends a
  // command and "ok" before it goes on, so the change is made before the form saves. The "set"
  // command is sent without a value, which takes the month's field out.
  ChildProcess other(
      {DataWriterProgram().string(), "table-serve", dir.path().string(), "BasSum1.dat"});
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_TRUE(
      other.Send(StrPrintf("set %u %d", kEmployee, BaseSumsMonthTag(month, year).Number())));
  ASSERT_EQ(other.ReadLine(), "ok");
  if (c.look) {
    ASSERT_GE(FollowTableFiles(), 1);
    ASSERT_EQ(Stored(kEmployee, month, year).salary, 0.0f);
  }
  StringGrid& grid = *form->Grid();
  // Each save changes a column of its own, column 1 first and column 2 next. Column 3 is the month
  // the other program took out, so the number of saves has to stay below 3.
  for (int save = 1; save <= c.saves; ++save) {
    grid.SetCell(save, TFBaseSums::kRowSalary, "1234.56");
    ClickControl(form.get(), "BtnSave");
    Settle();
    EXPECT_TRUE(presenter.MessageTexts().empty());
  }
  // Opens the file itself, so the result is checked on disk as well as in the tables the program
  // holds.
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "BasSum1.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kEmployee), stored));
  MonthBaseSums sums;
  EXPECT_EQ(GetMonthBaseSums(month, year, sums, stored), 0u);
  EXPECT_EQ(Stored(kEmployee, month, year).salary, 0.0f);
  for (int col = 1; col <= c.saves; ++col) {
    int m = 0, y = 0;
    form->ColumnMonth(col, m, y);
    ASSERT_GT(GetMonthBaseSums(m, y, sums, stored), 0u) << col;
    EXPECT_FLOAT_EQ(sums.salary, 1234.56f) << col;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, BaseSumsSharingTest, testing::ValuesIn(kLookAndSaves),
                         LookAndSavesTest::Name);

// Another program changes one value of a month while the form shows it: the
// user's change of another value of the same month goes over it, and a
// change of the same value is refused and told, the other program's value
// kept.
struct CellOfAMonth {
  const char* name;
  int row;            // the row the user types into
  const char* typed;  // what he types
};

// The other program changes the gross amount in both cases. The first case types into a different
// row of that month, the second into the same one, and the test picks its expectations by the row.
constexpr CellOfAMonth kCellsOfAMonth[] = {
    {"AnotherValue", TFBaseSums::kRowWorkedDays, "15"},
    {"TheSameValue", TFBaseSums::kRowGross, "1500.00"},
};

class BaseSumsValueSharingTest : public BaseSumsFormTest,
                                 public testing::WithParamInterface<CellOfAMonth> {};

TEST_P(BaseSumsValueSharingTest, AValueAnotherProgramStoredInTheMonthStays) {
  const CellOfAMonth c = GetParam();
  auto form = Open(kEmployee);
  int month = 0, year = 0;
  form->ColumnMonth(2, month, year);
  // Read after the form has loaded the month, so the bytes written below differ from what the form
  // shows in the gross amount alone.
  MonthBaseSums other = Stored(kEmployee, month, year);
  ASSERT_NE(other.salary, 0.0f);
  other.grossRemuneration = 777.77f;
  std::array<std::uint8_t, kMonthBaseSumsSize> bytes{};
  StoreMonthBaseSums(other, bytes);
  ASSERT_TRUE(PutFieldAsTheOtherProgram(dir.path(), "BasSum1.dat", kEmployee,
                                        BaseSumsMonthTag(month, year).Number(), bytes));
  form->Grid()->SetCell(2, c.row, c.typed);
  ClickControl(form.get(), "BtnSave");
  Settle();
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "BasSum1.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kEmployee), stored));
  MonthBaseSums sums;
  ASSERT_GT(GetMonthBaseSums(month, year, sums, stored), 0u);
  EXPECT_FLOAT_EQ(sums.grossRemuneration, 777.77f);
  if (c.row == TFBaseSums::kRowWorkedDays) {
    EXPECT_EQ(sums.workedDays, 15);
    EXPECT_TRUE(presenter.MessageTexts().empty());
  } else {
    // The refused save leaves the rest of the month alone as well, not just the disputed value.
    EXPECT_EQ(sums.workedDays, other.workedDays);
    EXPECT_FALSE(presenter.MessageTexts().empty());
  }
  EXPECT_EQ(sums.salary, other.salary);
}

INSTANTIATE_TEST_SUITE_P(Cells, BaseSumsValueSharingTest, testing::ValuesIn(kCellsOfAMonth),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseSumsFormTest, TheRecordsLastValueSurvivesASave) {
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableBaseSums, kEmployee, record));
  MonthBaseSums sums;
  ASSERT_GT(GetMonthBaseSums(1, 2025, sums, record), 0u);
  // 7.25 has an exact float form, so the stored value can be compared without a tolerance. Nothing
  // is typed before the save, so the value has to come through untouched.
  sums.lastValue = 7.25f;
  PutBaseSums(1, 2025, &sums, record, kRecordBufferSize);
  ASSERT_TRUE(TableWriteRecord(kTableBaseSums, record));
  Settle();
  auto form = Open(kEmployee);
  ClickControl(form.get(), "BtnSave");
  Settle();
  EXPECT_EQ(Stored(kEmployee, 1, 2025).lastValue, 7.25f);
  EXPECT_EQ(Stored(kEmployee, 1, 2025).salary, sums.salary);
}

TEST_F(BaseSumsFormTest, SavingRecalculatesThePayslipOfTheMonth) {
  const PayrollRecord before = Payslip(kOnLeave);
  auto form = Open(kOnLeave);
  StringGrid& grid = *form->Grid();
  // The same base goes into all shown months, so the month from which the leave takes its base is
  // among them.
  for (int col = 1; col <= TFBaseSums::kMonths; ++col)
    grid.SetCell(col, TFBaseSums::kRowHolidayBase, "9000.00");
  ClickControl(form.get(), "BtnSave");
  Settle();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_TRUE(form->isVisible());  // the dialog stays open
  const auto gross = [](const PayrollRecord& payslip) {
    double sum = 0;
    for (int i = 0; i < payslip.accrualCount; ++i) sum += payslip.accrualAmounts[std::size_t(i)];
    return sum;
  };
  // The margin of 1 keeps a mere rounding difference from passing as a recalculation.
  EXPECT_GT(gross(Payslip(kOnLeave)), gross(before) + 1);
}

TEST_F(BaseSumsFormTest, PrintingWritesTheGridAsAPrintJob) {
  auto form = Open(kEmployee);
  ClickControl(form.get(), "BtnPrint");
  const std::string job = FileBytes("Report.stf");
  // The job declares one type per column, tab-separated: text for the labels and a number for each
  // of the 28 months.
  std::string types = "Types:\r\nText";
  for (int i = 0; i < TFBaseSums::kMonths; ++i) types += "\tNumber";
  EXPECT_NE(job.find(types + "\r\n"), std::string::npos);
  EXPECT_NE(job.find("Header:\r\n" + FormatPersonName(0, kEmployee, nullptr, 0) + "\r\n"),
            std::string::npos);
  EXPECT_NE(job.find(std::string("Месец, година\t02.2025\t01.2025"_cp)), std::string::npos);
  EXPECT_NE(job.find(std::string("Сума на МРЗ"_cp)), std::string::npos);
}

TEST_F(BaseSumsFormTest, TheMenuOpensTheEmployeeOfTheCurrentRow) {
  ChooseNode(kTableStaff);
  SelectRowById(*window_->Grid(), kOnLeave);
  std::uint32_t shown = 0;
  // The employee is read while the form is being answered, within trigger(). The cast is unchecked
  // and relies on the action opening this dialog, which the form's name confirms below.
  presenter.AnswerForm([&](QDialog& form) { shown = static_cast<TFBaseSums&>(form).Employee(); });
  window_->Action("NBaseSum")->trigger();
  EXPECT_EQ(shown, kOnLeave);
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FBaseSums");
}

TEST_F(BaseSumsFormTest, AnotherTableOnShowOpensTheFirstEmployeeOfTheFilter) {
  ChooseNode(kTableBanks);
  const std::uint32_t first = FirstFilteredStaff();
  // The variable that receives the shown employee starts at 0, so a first employee of 0 would
  // match even if no form had opened.
  ASSERT_NE(first, 0u);
  std::uint32_t shown = 0;
  presenter.AnswerForm([&](QDialog& form) { shown = static_cast<TFBaseSums&>(form).Employee(); });
  window_->Action("NBaseSum")->trigger();
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FBaseSums");
  EXPECT_EQ(shown, first);
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

}  // namespace
