/*
 * Drives the sort, filter and column dialogs through the main window's own actions, on a small
 * company written to disk for each test. A test first gives the presenter a function that will act
 * as the user, then triggers the action, and afterwards compares the grid, the messages and the
 * stored column set. The answer has to be registered before the trigger, because the dialog has
 * already come and gone when trigger() returns. The four employees are chosen so that amounts,
 * dates, service times and names each put them in a different order.
 */
#include "payroll/main/grid_dialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "payroll/main/company_fixture.h"
#include "payroll/main/main_window_fixture.h"
#include "platform/codepage.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/restricted_access.h"

namespace {

namespace fs = std::filesystem;

struct StaffColumn {
  std::int16_t tag;
  std::uint8_t type;
  std::string_view caption;
};
// The staff columns of the company, in the order of its column set; the
// personal number (150) stands before the salary.
const StaffColumn kStaffColumns[] = {
    {100, 0, "Номер"_cp},          {110, 0, "Име"_cp},           {150, 2, "ЕГН"_cp},
    {300, 0, "Отдел"_cp},          {320, 31, "Рождена дата"_cp}, {240, 33, "Общ стаж"_cp},
    {350, 12, "Заплата (лв.)"_cp},
};

// The small company with four employees of the columns above, a deleted
// third division, and its staff column set written out.
void WriteCompany(const fs::path& folder) {
  // The general company comes first, because the staff, division and column set files written
  // below replace or complete its files.
  WriteSmallCompany(folder);
  RecordFileBuilder staff;
  for (const StaffColumn& c : kStaffColumns)
    staff.Column({c.tag, c.type, 0, "F" + std::to_string(c.tag), std::string(c.caption)});
  // Every employee shares the same personal number and company fields; only the arguments vary,
  // and they are what the sort and filter cases tell apart.
  const auto employee = [](std::uint32_t id, std::string_view name, std::int32_t division,
                           std::string_view born, std::string_view service,
                           std::string_view salary) {
    return TestRecord(id)
        .Text(1, "1")
        .Text(100, std::to_string(id))
        .Text(110, name)
        .Text(150, "8001010000")
        .Int(300, division)
        .Int(310, 1)
        .Text(320, born)
        .Text(240, service)
        .Text(350, salary);
  };
  // Employee 3 has no service and employee 4 no birth date, which gives the sorts an empty value
  // to place. The amounts 600.00, 950.50, 1500.00 and 1800.00 also order differently as texts.
  staff.Add(employee(1, "Иван"_cp, 1, "05.03.1980", "12 г 0 м 3 д"_cp, "1500.00"))
      .Add(employee(2, "Мария"_cp, 2, "20.11.1975", "5 г 2 м 0 д"_cp, "600.00"))
      .Add(employee(3, "Петър"_cp, 1, "01.01.1990", "", "1800.00"))
      .Add(employee(4, "Анна"_cp, 2, "", "25 г 1 м 1 д"_cp, "950.50"))
      .WriteTo(folder / "Staff.dat");
  RecordFileBuilder()
      .Add(TestRecord(1).Text(2, "Администрация"_cp).Int(3, 1))
      .Add(TestRecord(2).Text(2, "Производство"_cp).Int(3, 1))
      .Add(TestRecord(3).Text(2, "Склад"_cp).Int(3, 1).Deleted())
      .WriteTo(folder / "Division.dat");
  RecordFileBuilder set;
  std::uint32_t id = 0;
  // The records are numbered from 1 in the order of kStaffColumns, which is the order in which the
  // dialog is expected to list them. No record says that its column is hidden, so all seven start
  // ticked.
  for (const StaffColumn& c : kStaffColumns)
    set.Add(TestRecord(++id).Int(1, TableNumber(kTableStaff)).Int(2, c.tag, 2).Text(3, c.caption));
  set.WriteTo(folder / "Frm00006.dat");
}

std::vector<std::string> Texts(const QListWidget* list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(ToCp1251(list->item(i)->text()));
  return texts;
}

// Chooses the item by its exact caption. A caption that is missing fails the test but does not
// stop it, so the dialog is still answered with the row that was current.
void ChooseItem(QListWidget* list, std::string_view text) {
  for (int i = 0; i < list->count(); ++i) {
    if (ToCp1251(list->item(i)->text()) == text) {
      list->setCurrentRow(i);
      return;
    }
  }
  ADD_FAILURE() << "no item " << cp1251::ToUtf8(text);
}

// Unlike ChooseItem, this passes silently over a text that is not in the list; the checks on the
// result have to show it.
void TickItem(QListWidget* list, std::string_view text) {
  for (int i = 0; i < list->count(); ++i)
    if (ToCp1251(list->item(i)->text()) == text) list->item(i)->setCheckState(Qt::Checked);
}

// Starting is left to each test rather than to a set-up step, because some tests change the files
// between WriteCompany and Start.
class GridDialogsTest : public MainWindowFixture {
 protected:
  TFMain& StartCompany() {
    WriteCompany(dir.path());
    return Start();
  }
  // For checks on which rows are listed, where their order does not matter.
  std::vector<std::string> SortedIds() const {
    std::vector<std::string> ids = Ids();
    std::ranges::sort(ids);
    return ids;
  }
  // Gives the grid column with this header, or -1 when the grid does not show it. Column 0 holds
  // the row numbers, so a data column that is shown gives a result above 0.
  int ColumnOf(std::string_view header) const {
    const std::vector<std::string> headers = Headers();
    const auto it = std::ranges::find(headers, header);
    return it == headers.end() ? -1 : int(it - headers.begin());
  }
  // The hidden flags of the stored staff column set, by tag.
  std::map<int, bool> StoredHidden() const {
    // A manager of its own reads the set from disk, so the result shows what was saved and not
    // what a dialog still holds in memory.
    TableFormsManager forms;
    std::map<int, bool> hidden;
    EXPECT_TRUE(forms.OpenForm(6));
    FormColumn column;
    for (int n = 0; forms.GetColumn(n, column); ++n) hidden[column.tag.Number()] = column.hidden();
    return hidden;
  }
};

// All cases run one after another on the same window, so each sort starts from the order the
// previous one left. The expected ids must therefore follow from the chosen field alone.
TEST_F(GridDialogsTest, SortListsTheGridsFieldsAndSortsByTheFieldsType) {
  struct Case {
    const char* field;
    bool descending;
    bool doubleClick;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      // Amounts as amounts, not as texts ("600.00" after "1800.00").
      {"Заплата", false, false, {"2", "4", "1", "3"}},
      {"Заплата", true, false, {"3", "1", "4", "2"}},
      // Dates by year, month and day; an empty date last either way.
      {"Рождена дата", false, false, {"2", "1", "3", "4"}},
      {"Рождена дата", true, true, {"3", "1", "2", "4"}},
      // Years, months and days of service.
      {"Общ стаж", false, true, {"2", "1", "4", "3"}},
      {"Име", false, false, {"4", "1", "2", "3"}},
      {"Номер", true, false, {"4", "3", "2", "1"}},
  };
  TFMain& w = StartCompany();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<std::string> fields;
    // The list and the default state are read before anything is chosen, so each opening is seen
    // to start with the first field and ascending order, whatever the previous case used.
    presenter.AnswerForm([&](QDialog& form) {
      auto* list = FindControl<QListWidget>(&form, "LBFields");
      fields = Texts(list);
      EXPECT_EQ(list->currentRow(), 0);
      EXPECT_TRUE(FindControl<QRadioButton>(&form, "RBAscending")->isChecked());
      ChooseItem(list, cp1251::FromUtf8(c.field));
      if (c.descending) ClickControl(&form, "RBDescending");
      // A double click is sent as the list's signal and must sort and close just as OK does;
      // nothing else in such a case presses a button.
      if (c.doubleClick)
        emit list->itemDoubleClicked(list->currentItem());
      else
        ClickControl(&form, "BtnOk");
    });
    w.Action("NSort")->trigger();
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->answer, QDialog::Accepted);
    // The personal number is left out and the currency cut off the caption.
    EXPECT_EQ(fields, (std::vector<std::string>{"Номер"_cp, "Име"_cp, "Отдел"_cp, "Рождена дата"_cp,
                                                "Общ стаж"_cp, "Заплата"_cp}));
    EXPECT_EQ(Ids(), c.ids);
  }
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

// The amount field would give the order 2, 4, 1, 3, so a sort carried out in spite of the
// cancelling would show in the ids.
TEST_F(GridDialogsTest, ACancelledSortLeavesTheGrid) {
  StartCompany();
  const std::vector<std::string> before = Ids();
  presenter.AnswerForm([](QDialog& form) {
    ChooseItem(FindControl<QListWidget>(&form, "LBFields"), "Заплата"_cp);
    ClickControl(&form, "BtnCancel");
  });
  window_->Action("NSort")->trigger();
  EXPECT_EQ(Ids(), before);
}

// One filter run: the field, then either two bounds or the values to tick, and what must come of
// it. The texts are UTF-8 here and are converted to code page 1251 where they are used.
struct FilterCase {
  const char* what;
  const char* field;
  const char* from;
  const char* to;
  std::vector<const char*> ticked;
  std::vector<std::string> ids;  // sorted
  const char* message;           // nullptr: none
  bool closes;
};

class FilterTest : public GridDialogsTest, public ::testing::WithParamInterface<FilterCase> {};

// Opens the filter once for each case and checks the rows, the message and how the dialog ended.
// Only one of the two ways of input is enabled for a field, so the bounds are typed only when the
// range is.
TEST_P(FilterTest, KeepsTheRowsWhoseFieldPasses) {
  const FilterCase& c = GetParam();
  StartCompany();
  const std::vector<std::string> all = SortedIds();
  // Stops the case at once if the four employees are not all listed, since every expected result
  // counts on them.
  ASSERT_EQ(all, (std::vector<std::string>{"1", "2", "3", "4"}));
  bool rangeEnabled = false;
  std::vector<std::string> values;
  presenter.AnswerForm([&](QDialog& form) {
    auto* fields = FindControl<QListWidget>(&form, "LBFields");
    ChooseItem(fields, cp1251::FromUtf8(c.field));
    rangeEnabled = FindControl<QLineEdit>(&form, "EFrom")->isEnabled();
    auto* data = FindControl<QListWidget>(&form, "CLBData");
    // Exactly one of the range and the value list may be enabled; both on or both off fails here.
    EXPECT_NE(data->isEnabled(), rangeEnabled);
    values = Texts(data);
    if (rangeEnabled) {
      FillControl(&form, "EFrom", cp1251::FromUtf8(c.from));
      FillControl(&form, "ETo", cp1251::FromUtf8(c.to));
    }
    for (const char* tick : c.ticked) TickItem(data, cp1251::FromUtf8(tick));
    ClickControl(&form, "BtnOk");
  });
  window_->Action("NChoice")->trigger();
  // A bound that is refused must not close the dialog as accepted, so such a case ends with
  // Rejected and keeps all four rows.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->answer,
            c.closes ? QDialog::Accepted : QDialog::Rejected);
  if (c.message)
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{cp1251::FromUtf8(c.message)});
  else
    EXPECT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();
  EXPECT_EQ(SortedIds(), c.ids);
  if (std::string_view(c.field) == "Отдел") {
    // A lookup field lists every value of its table, deleted ones too.
    EXPECT_FALSE(rangeEnabled);
    EXPECT_EQ(values,
              (std::vector<std::string>{"Администрация"_cp, "Производство"_cp, "Склад"_cp}));
  }
  // The rows are numbered again and keep their records.
  const StringGrid& grid = *window_->Grid();
  // Row 0 is the header, and the first row with an empty first field ends the data. Each row must
  // carry its new number in column 0, while the record id kept with that cell must still equal the
  // id in the last column.
  for (int row = 1; row < grid.RowCount() && !grid.Cell(1, row).empty(); ++row) {
    EXPECT_EQ(grid.Cell(0, row), std::to_string(row));
    EXPECT_EQ(std::to_string(grid.Object(0, row)), grid.Cell(grid.ColCount() - 1, row));
  }
  EXPECT_EQ(grid.ColWidth(grid.ColCount() - 1), -1);
}

// The bounds include their own value: "950,5" keeps employee 4 with 950.50. With 900 and 1600 the
// amounts 1500.00 and 950.50 pass, which leaves 1 and 4. The array stands above the instantiation
// because that reads it during static initialisation, which follows the order of definition.
const FilterCase kFilterCases[] = {
    {"amounts between", "Заплата", "900", "1600", {}, {"1", "4"}, nullptr, true},
    {"amounts up to", "Заплата", "", "1000", {}, {"2", "4"}, nullptr, true},
    {"amounts from", "Заплата", "1000", "", {}, {"1", "3"}, nullptr, true},
    {"an amount typed with a comma", "Заплата", "950,5", "", {}, {"1", "3", "4"}, nullptr, true},
    // Text that is no amount would compare as 0 and keep every row.
    {"no amount", "Заплата", "abc", "", {}, {"1", "2", "3", "4"}, "Невалидни данни!", false},
    {"no amount as the upper bound",
     "Заплата",
     "",
     "12x",
     {},
     {"1", "2", "3", "4"},
     "Невалидни данни!",
     false},
    // A date compares in its normal form; "1.1.1979" as typed would sort
    // after every date.
    {"dates between", "Рождена дата", "1.1.1979", "31.12.1985", {}, {"1"}, nullptr, true},
    {"no such date",
     "Рождена дата",
     "31.02.1980",
     "",
     {},
     {"1", "2", "3", "4"},
     "Невалидни данни!",
     false},
    {"service from", "Общ стаж", "10 г", "", {}, {"1", "4"}, nullptr, true},
    {"texts between", "Име", "Б", "Л", {}, {"1"}, nullptr, true},
    {"a ticked value", "Отдел", "", "", {"Производство"}, {"2", "4"}, nullptr, true},
    {"two ticked values",
     "Отдел",
     "",
     "",
     {"Производство", "Администрация"},
     {"1", "2", "3", "4"},
     nullptr,
     true},
    // With nothing ticked the looked-up text is filtered with empty bounds.
    {"a lookup without ticks", "Отдел", "", "", {}, {"1", "2", "3", "4"}, nullptr, true},
    // Nothing found: said, and the full list comes back.
    {"nothing found",
     "Заплата",
     "5000",
     "",
     {},
     {"1", "2", "3", "4"},
     "Няма намерени записи",
     true},
};

// Test names may hold only letters, digits and underscores, so the rest is dropped: "amounts up
// to" becomes "amountsupto". The descriptions must still differ after that, as two equal names are
// not accepted.
INSTANTIATE_TEST_SUITE_P(Cases, FilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST_F(GridDialogsTest, TwoFiltersNarrowTwiceAndTheNodeShowsEveryoneAgain) {
  TFMain& w = StartCompany();
  // The answer is captured by value, because it is kept by the presenter and must not depend on
  // the parameters of this call. A null pointer means that this kind of input is left alone.
  const auto filter = [&](const char* field, const char* from, const char* tick) {
    presenter.AnswerForm([=](QDialog& form) {
      ChooseItem(FindControl<QListWidget>(&form, "LBFields"), cp1251::FromUtf8(field));
      if (from) FillControl(&form, "EFrom", from);
      if (tick) TickItem(FindControl<QListWidget>(&form, "CLBData"), cp1251::FromUtf8(tick));
      ClickControl(&form, "BtnOk");
    });
    w.Action("NChoice")->trigger();
  };
  filter("Заплата", "900", nullptr);
  EXPECT_EQ(SortedIds(), (std::vector<std::string>{"1", "3", "4"}));
  // The second filter works on the rows the first one left. Division 1 has employees 1 and 3, and
  // both earn at least 900, so employee 4 is the one that goes.
  filter("Отдел", nullptr, "Администрация");
  EXPECT_EQ(SortedIds(), (std::vector<std::string>{"1", "3"}));
  // A second filter that finds nothing brings back the node's full list.
  filter("Заплата", "1900", nullptr);
  // The bound of 1900 is above every salary. The rows that come back are all four, not the two
  // that stood before this filter.
  EXPECT_EQ(SortedIds(), (std::vector<std::string>{"1", "2", "3", "4"}));
  filter("Заплата", "900", nullptr);
  // Leaving the node and coming back must drop the filter, which has just cut employee 2 from the
  // list.
  ChooseNode(kTableBanks);
  ChooseNode(kTableStaff);
  EXPECT_EQ(SortedIds(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// The banks are filtered by their own records, and keep the catalogue's
// names.
TEST_F(GridDialogsTest, TheBanksAreFilteredByTheirOwnFields) {
  TFMain& w = StartCompany();
  ChooseNode(kTableBanks);
  // The header and three banks at least, because the third bank is the one looked for below.
  ASSERT_GE(w.Grid()->RowCount(), 4);
  const std::string code = w.Grid()->Cell(1, 3), name = w.Grid()->Cell(2, 3);
  // Ids() counts from 0 without the header, so index 2 is the bank in grid row 3.
  const std::string id = Ids()[2];
  presenter.AnswerForm([&](QDialog& form) {
    ChooseItem(FindControl<QListWidget>(&form, "LBFields"), "Код"_cp);
    FillControl(&form, "EFrom", code);
    // The same code as both bounds leaves only the bank that has it, which then stands in row 1
    // with its name unchanged.
    FillControl(&form, "ETo", code);
    ClickControl(&form, "BtnOk");
  });
  w.Action("NChoice")->trigger();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(Ids(), std::vector<std::string>{id});
  EXPECT_EQ(w.Grid()->Cell(2, 1), name);
}

// Three runs of the dialog build on one another: two columns are hidden, then all but one, then
// everything is shown again. Each run starts from what the run before it stored.
TEST_F(GridDialogsTest, UntickedColumnsAreHiddenInTheStoredSetAndTheGrid) {
  TFMain& w = StartCompany();
  ASSERT_GT(ColumnOf("ЕГН"_cp), 0);
  std::vector<std::string> items;
  presenter.AnswerForm([&](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    items = Texts(list);
    for (int i = 0; i < list->count(); ++i) {
      const std::string text = ToCp1251(list->item(i)->text());
      if (text == "ЕГН"_cp.view() || text == "Отдел"_cp.view())
        list->item(i)->setCheckState(Qt::Unchecked);
    }
    ClickControl(&form, "BtnOk");
  });
  w.Action("CmVisibleCols")->trigger();
  EXPECT_EQ(items, (std::vector<std::string>{"Номер"_cp, "Име"_cp, "ЕГН"_cp, "Отдел"_cp,
                                             "Рождена дата"_cp, "Общ стаж"_cp, "Заплата"_cp}));
  EXPECT_EQ(ColumnOf("ЕГН"_cp), -1);
  EXPECT_EQ(ColumnOf("Отдел"_cp), -1);
  EXPECT_GT(ColumnOf("Заплата"_cp), 0);
  // The grid alone would not prove that the choice was kept, so the set is read back from disk:
  // 150 and 300 are the two unticked columns, 350 one left alone.
  const std::map<int, bool> hidden = StoredHidden();
  EXPECT_TRUE(hidden.at(150));
  EXPECT_TRUE(hidden.at(300));
  EXPECT_FALSE(hidden.at(350));

  // Shown again with its ticks; clearing all and ticking one shows that one.
  std::vector<bool> ticks;
  presenter.AnswerForm([&](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    for (int i = 0; i < list->count(); ++i)
      ticks.push_back(list->item(i)->checkState() == Qt::Checked);
    ClickControl(&form, "ImageUncheck");
    TickItem(list, "Заплата"_cp);
    ClickControl(&form, "BtnOk");
  });
  w.Action("CmVisibleCols")->trigger();
  // The two false values are the third and fourth items, the columns hidden by the first run; a
  // hidden column stays in the list so that it can be ticked again.
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, false, false, true, true, true}));
  EXPECT_EQ(Headers(), (std::vector<std::string>{"No", "Заплата"_cp, "ID"}));

  presenter.AnswerForm([&](QDialog& form) {
    ClickControl(&form, "ImageCheck");
    ClickControl(&form, "BtnOk");
  });
  w.Action("CmVisibleCols")->trigger();
  // The seven staff columns plus the row number in front and the record id at the end make nine.
  EXPECT_EQ(Headers().size(), std::size(kStaffColumns) + 2);
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

// Another copy of the program hides a column of the set while this one's
// "Видими колони" is open, and this one's user hides another: both stay
// hidden, and the columns he left as they were stay as the file holds them.
TEST_F(GridDialogsTest, AColumnAnotherCopyHidMeanwhileStaysHidden) {
  TFMain& w = StartCompany();
  presenter.AnswerForm([&](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    for (int i = 0; i < list->count(); ++i)
      if (ToCp1251(list->item(i)->text()) == "Отдел"_cp.view())
        list->item(i)->setCheckState(Qt::Unchecked);
    // The other process writes after this dialog has read the set and before OK is pressed.
    // Waiting for its exit makes sure that its change is on disk by then.
    ChildProcess other({DataWriterProgram().string(), "column-set", dir.path().string(), "6",
                        std::to_string(kStaffFieldPersonalNumber.Number()), "hide"});
    ASSERT_EQ(other.ReadLine(), "ok");
    ASSERT_EQ(other.Wait(), 0);
    ClickControl(&form, "BtnOk");
  });
  w.Action("CmVisibleCols")->trigger();
  const std::map<int, bool> hidden = StoredHidden();
  // Every column is checked, so one that was wrongly hidden or shown again on saving is found as
  // well as the two that must be hidden.
  for (const auto& [tag, isHidden] : hidden) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(isHidden,
              tag == kStaffFieldPersonalNumber.Number() || tag == kStaffFieldDivision.Number());
  }
  EXPECT_EQ(ColumnOf("ЕГН"_cp), -1);
  EXPECT_EQ(ColumnOf("Отдел"_cp), -1);
}

TEST_F(GridDialogsTest, AMissingColumnSetIsBuiltFromTheStaffColumns) {
  WriteCompany(dir.path());
  // The set is removed before the program starts, so the dialog finds no file to read and has to
  // build the columns itself.
  fs::remove(dir / "Frm00006.dat");
  TFMain& w = Start();
  std::vector<std::string> items;
  presenter.AnswerForm([&](QDialog& form) {
    items = Texts(FindControl<QListWidget>(&form, "CheckList"));
    ClickControl(&form, "BtnOk");
  });
  w.Action("CmVisibleCols")->trigger();
  // The payroll set is built of the payroll columns only.
  EXPECT_EQ(items, (std::vector<std::string>{"Номер"_cp, "Име"_cp, "Отдел"_cp, "Рождена дата"_cp,
                                             "Общ стаж"_cp, "Заплата"_cp}));
  // Ticks left as shown make no file; a tick changed makes the set whole.
  EXPECT_FALSE(fs::exists(dir / "Frm00006.dat"));
  presenter.AnswerForm([&](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    // The tick of the last item is turned to its opposite, whichever state it has, so this run
    // surely holds one change.
    list->item(list->count() - 1)
        ->setCheckState(list->item(list->count() - 1)->checkState() == Qt::Checked ? Qt::Unchecked
                                                                                   : Qt::Checked);
    ClickControl(&form, "BtnOk");
  });
  w.Action("CmVisibleCols")->trigger();
  EXPECT_TRUE(fs::exists(dir / "Frm00006.dat"));
  // One changed tick must write all six columns, not just the one that was touched.
  EXPECT_EQ(StoredHidden().size(), 6u);
}

TEST_F(GridDialogsTest, TicksOfAnotherTableAreNotStored) {
  TFMain& w = StartCompany();
  // The whole content is kept, since a rewrite that changed anything in the staff set would show
  // in it.
  const std::string before = ReadFileText(dir / "Frm00006.dat");
  ChooseNode(kTableBanks);
  std::vector<std::string> items;
  presenter.AnswerForm([&](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    items = Texts(list);
    ClickControl(&form, "ImageUncheck");
    ClickControl(&form, "BtnOk");
  });
  w.Action("CmVisibleCols")->trigger();
  EXPECT_EQ(items, (std::vector<std::string>{"Код"_cp, "Банка"_cp}));
  EXPECT_EQ(ReadFileText(dir / "Frm00006.dat"), before);
  // All columns of the banks were unticked, yet the bank's name still stands in column 2, after
  // the row number and the code: the ticks have no effect on this table's grid either.
  EXPECT_EQ(ColumnOf("Банка"_cp), 2);
}

TEST_F(GridDialogsTest, AColumnSetThatCannotBeWrittenIsSaidAndTheDialogStays) {
  TFMain& w = StartCompany();
  const std::vector<std::string> headers = Headers();
  RestrictedAccess access(dir.path());
  // Writing is denied for the folder as well as the file, so that neither rewriting the file in
  // place nor making a new one beside it can succeed.
  access.DenyWrite(dir.path());
  access.DenyWrite(dir / "Frm00006.dat");
  int result = -1;
  presenter.AnswerForm([&](QDialog& form) {
    ClickControl(&form, "ImageUncheck");
    ClickControl(&form, "BtnOk");
    // The result is read while the dialog is still open after the failed save. The rejection that
    // follows ends the dialog, which OK has not closed.
    result = form.result();
    form.reject();
  });
  w.Action("CmVisibleCols")->trigger();
  // Writing is allowed again before the checks, because the ASSERT below can leave the test early.
  access.Allow(dir / "Frm00006.dat");
  access.Allow(dir.path());
  EXPECT_NE(result, QDialog::Accepted);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  // Only the beginning of the message is compared; the path and the system's error text that
  // follow differ from one machine to another.
  EXPECT_EQ(presenter.MessageTexts()[0].rfind("Файлът не може да бъде записан:"_cp, 0), 0u);
  EXPECT_EQ(Headers(), headers);
  // The ticks had all been cleared, so column 100 would be hidden if any part of the choice had
  // reached the file.
  EXPECT_FALSE(StoredHidden().at(100));
}

}  // namespace
