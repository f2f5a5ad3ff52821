#include "personnel/records/staff_grid_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>

#include "personnel/records/staff_window_fixture.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/form.h"
#include "shared/values/dates.h"
#include "testsupport/child_process.h"

namespace {

using personnel::TFVisibleCols;

class StaffGridDialogsTest : public StaffWindowTest {
 protected:
  // The texts of a grid column, row by row.
  std::vector<std::string> ColumnTexts(int col) const {
    std::vector<std::string> texts;
    const StringGrid& grid = *window_->Grid();
    for (int row = 1; row < grid.RowCount(); ++row) texts.push_back(grid.Cell(col, row));
    return texts;
  }
  // "dd.mm.yyyy" as yyyymmdd; 0 for an empty text.
  static int DateKey(const std::string& text) {
    if (text.size() != 10) return 0;
    return std::stoi(text.substr(6, 4)) * 10000 + std::stoi(text.substr(3, 2)) * 100 +
           std::stoi(text.substr(0, 2));
  }
  // Sorts with "Сортиране...": the item of the grid column, the order.
  void SortBy(int col, bool descending) {
    presenter.AnswerForm([col, descending](QDialog& form) {
      auto* list = FindControl<QListWidget>(&form, "LBFields");
      const int item = FindItemObject(list, col);
      ASSERT_GE(item, 0) << col;
      list->setCurrentRow(item);
      if (descending) FindControl<QRadioButton>(&form, "RBDescending")->setChecked(true);
      ClickControl(&form, "BtnOk");
    });
    Choose("NSort");
  }
  // Rewrites the column set of the form type with these columns, all shown.
  static void WriteColumnSet(int formType, const std::vector<FormColumn>& columns) {
    TableFormsManager forms;
    if (!forms.OpenForm(formType)) forms.AddTableColumns(kTableStaff);
    FormColumn column;
    while (forms.GetColumn(0, column)) ASSERT_TRUE(forms.RemoveColumn(0));
    for (const FormColumn& c : columns) ASSERT_TRUE(forms.AddColumn(c));
    ASSERT_TRUE(forms.SaveForm());
    forms.CloseForm();
  }
  // Hire dates whose texts sort otherwise than the dates, one employee
  // after the other in staff order, and the grid filled again.
  void SetHireDates() {
    static const char* const kDates[] = {"28.06.2005", "03.11.2019", "15.02.2010",
                                         "09.09.1999", "21.01.2021", "30.12.2003"};
    int n = 0;
    for (const std::uint32_t id : Ids()) {
      if (n == int(std::size(kDates))) break;
      RecordBuffer record{};
      ASSERT_TRUE(TableReadRecord(kTableStaff, id, record));
      ASSERT_TRUE(SetFieldText(record, kStaffFieldHireDate, kDates[n++], kRecordBufferSize));
      ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
    }
    Pump();
    window_->FillTableView(kTableStaff, 0);
  }
  static FormColumn Column(FieldTag tag, std::string_view caption) {
    FormColumn column;
    column.tableId = kTableStaff;
    column.tag = tag;
    column.caption = std::string(caption);
    return column;
  }
  // The column set of the form type as the program writes it at first.
  static void WriteFirstColumnSet(int formType) {
    TableFormsManager forms;
    if (!forms.OpenForm(formType)) forms.AddTableColumns(kTableStaff);
    ASSERT_TRUE(forms.SaveForm());
    forms.CloseForm();
  }
  static std::string FileBytes(int formType) {
    TableFormsManager forms;
    const auto bytes = LoadFileToGlobal(forms.GetFormFileName(formType));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
};

TEST_F(StaffGridDialogsTest, ADateColumnSortsByDateEitherWay) {
  StartSampleCompany(12);
  SetHireDates();
  const int col = ColumnOf(kStaffFieldHireDate);
  ASSERT_GT(col, 0);
  std::vector<std::string> byText = ColumnTexts(col);
  std::ranges::sort(byText);
  std::vector<std::string> byDate = ColumnTexts(col);
  std::ranges::stable_sort(byDate, {}, DateKey);
  ASSERT_NE(byText, byDate);  // the sample's hire dates tell the two orders apart
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending);
    SortBy(col, descending);
    std::vector<int> keys;
    for (const std::string& text : ColumnTexts(col)) keys.push_back(DateKey(text));
    if (descending)
      EXPECT_TRUE(std::ranges::is_sorted(keys, std::greater<>()));
    else
      EXPECT_TRUE(std::ranges::is_sorted(keys));
  }
}

TEST_F(StaffGridDialogsTest, EachItemSortsItsOwnColumnAfterAColumnWithoutDescriptor) {
  StartSampleCompany(12);
  // A column of a field the table no longer has stands first.
  WriteColumnSet(personnel::kFormAllFields, {Column(FieldTag(19999), "Старо поле"_cp),
                                             Column(kStaffFieldLastName, "Фамилия"_cp),
                                             Column(kStaffFieldHireDate, "Дата на постъпване"_cp)});
  SetHireDates();
  ASSERT_EQ(window_->Grid()->ColCount(), 5);
  presenter.AnswerForm([](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "LBFields");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(ToCp1251(list->item(0)->text()), "Фамилия"_cp.view());
    EXPECT_EQ(ItemObject(list, 0), 2);
    EXPECT_EQ(ItemObject(list, 1), 3);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(FindControl<QRadioButton>(&form, "RBAscending")->isChecked());
    list->setCurrentRow(1);
    ClickControl(&form, "BtnOk");
  });
  Choose("NSort");
  std::vector<int> keys;
  for (const std::string& text : ColumnTexts(3)) keys.push_back(DateKey(text));
  EXPECT_TRUE(std::ranges::is_sorted(keys)) << testing::PrintToString(ColumnTexts(3));
}

TEST_F(StaffGridDialogsTest, TheTicksDecideTheColumnsOfTheCurrentSetOnly) {
  StartSampleCompany(12);
  // Every set as the program writes it at first.
  for (int type = 1; type <= 5; ++type) {
    TableFormsManager forms;
    if (!forms.OpenForm(type)) forms.AddTableColumns(kTableStaff);
    ASSERT_TRUE(forms.SaveForm());
    forms.CloseForm();
  }
  // The profession columns keep what they had.
  {
    TableFormsManager forms;
    ASSERT_TRUE(forms.OpenForm(2));
    FormColumn column;
    for (int n = 0; forms.GetColumn(n, column); ++n)
      if (column.tag == kStaffFieldProfession) {
        column.flags = 0;
        ASSERT_TRUE(forms.SetColumn(n, column));
      } else if (column.tag == kStaffFieldProfessionName) {
        column.flags = FormColumn::kHidden;
        ASSERT_TRUE(forms.SetColumn(n, column));
      }
    ASSERT_TRUE(forms.SaveForm());
    forms.CloseForm();
  }
  std::vector<std::string> others;
  for (const int type : {1, 3, 4, 5}) others.push_back(FileBytes(type));
  Choose("NForm2");
  presenter.AnswerForm([](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    for (int i = 0; i < list->count(); ++i) {
      const auto text = ToCp1251(list->item(i)->text());
      EXPECT_NE(text.size() > 6 ? text.substr(text.size() - 6) : "", " (лв.)"_cp.view());
    }
    ClickControl(&form, "BtnAll");
    ClickControl(&form, "BtnNone");
    ClickControl(&form, "BtnOk");
  });
  Choose("CmVisibleCols");
  // Only "No" and the hidden "ID" are left.
  EXPECT_EQ(window_->Grid()->ColCount(), 2);
  EXPECT_EQ(window_->Grid()->Cell(0, 0), "No");
  EXPECT_EQ(window_->Grid()->Cell(1, 0), "ID");
  TableFormsManager forms;
  ASSERT_TRUE(forms.OpenForm(2));
  FormColumn column;
  for (int n = 0; forms.GetColumn(n, column); ++n) {
    SCOPED_TRACE(column.tag.Number());
    if (column.tag == kStaffFieldProfession)
      EXPECT_FALSE(column.hidden());
    else
      EXPECT_TRUE(column.hidden());
  }
  forms.CloseForm();
  std::vector<std::string> after;
  for (const int type : {1, 3, 4, 5}) after.push_back(FileBytes(type));
  EXPECT_EQ(after, others);

  // "Всички" shows them again; the list never holds the profession columns.
  presenter.AnswerForm([](QDialog& form) {
    auto* list = FindControl<QListWidget>(&form, "CheckList");
    TableFormsManager set;
    EXPECT_TRUE(set.OpenForm(2));
    FormColumn c;
    for (int i = 0; i < list->count(); ++i) {
      ASSERT_TRUE(set.GetColumn(int(ItemObject(list, i)), c));
      EXPECT_NE(c.tag, kStaffFieldProfession);
      EXPECT_NE(c.tag, kStaffFieldProfessionName);
      EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
    }
    ClickControl(&form, "BtnAll");
    ClickControl(&form, "BtnOk");
  });
  Choose("CmVisibleCols");
  EXPECT_GT(window_->Grid()->ColCount(), 10);
}

// Another copy of the program hides a column of the set while this one's
// "Видими колони" is open, and this one's user hides another: both stay
// hidden, and the columns he left as they were stay as the file holds them.
TEST_F(StaffGridDialogsTest, AColumnAnotherCopyHidMeanwhileStaysHidden) {
  StartSampleCompany(12);
  WriteFirstColumnSet(2);
  Choose("NForm2");
  ASSERT_GT(ColumnOf(kStaffFieldHireDate), 0);
  ASSERT_GT(ColumnOf(kStaffFieldLastName), 0);
  TFVisibleCols form(*window_);
  {
    TableFormsManager set;
    ASSERT_TRUE(set.OpenForm(2));
    FormColumn c;
    for (int i = 0; i < form.CheckList->count(); ++i) {
      ASSERT_TRUE(set.GetColumn(int(ItemObject(form.CheckList, i)), c));
      if (c.tag == kStaffFieldLastName) form.CheckList->item(i)->setCheckState(Qt::Unchecked);
    }
    set.CloseForm();
  }
  ChildProcess other({DataWriterProgram().string(), "column-set", dir.path().string(), "2",
                      std::to_string(kStaffFieldHireDate.Number()), "hide"});
  ASSERT_EQ(other.ReadLine(), "ok");
  EXPECT_EQ(other.Wait(), 0);
  form.BtnOkClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  TableFormsManager forms;
  ASSERT_TRUE(forms.OpenForm(2));
  FormColumn column;
  for (int n = 0; forms.GetColumn(n, column); ++n) {
    SCOPED_TRACE(column.tag.Number());
    const bool hide = column.tag == kStaffFieldHireDate || column.tag == kStaffFieldLastName;
    if (hide) {
      EXPECT_TRUE(column.hidden());
    }
  }
  forms.CloseForm();
  EXPECT_LT(ColumnOf(kStaffFieldHireDate), 0);
  EXPECT_LT(ColumnOf(kStaffFieldLastName), 0);
}

TEST_F(StaffGridDialogsTest, AnotherTablesTicksNeverReachAStaffColumnSet) {
  StartSampleCompany(12);
  WriteFirstColumnSet(1);
  const std::string before = FileBytes(1);
  Select("Работодатели"_cp);
  Pump();
  ASSERT_EQ(window_->Tag(), kTableEmployers);
  const int columns = window_->Grid()->ColCount();
  TFVisibleCols form(*window_);
  ASSERT_GT(form.CheckList->count(), 0);
  for (int i = 0; i < form.CheckList->count(); ++i)
    EXPECT_EQ(form.CheckList->item(i)->checkState(), Qt::Checked);
  ClickControl(&form, "BtnNone");
  form.BtnOkClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(FileBytes(1), before);
  EXPECT_EQ(window_->Grid()->ColCount(), columns);
}

// ---- "Подбор..." ------------------------------------------------------------------

class StaffChoiceTest : public StaffGridDialogsTest {
 protected:
  // Every cell of the grid, row by row.
  std::vector<std::vector<std::string>> Cells() const {
    std::vector<std::vector<std::string>> cells;
    const StringGrid& grid = *window_->Grid();
    for (int row = 0; row < grid.RowCount(); ++row) {
      cells.emplace_back();
      for (int col = 0; col < grid.ColCount(); ++col) cells.back().push_back(grid.Cell(col, row));
    }
    return cells;
  }
  // The shown employees that pass.
  std::vector<std::uint32_t> IdsWhere(const std::function<bool(std::uint32_t)>& passes) const {
    std::vector<std::uint32_t> ids;
    for (const std::uint32_t id : Ids())
      if (passes(id)) ids.push_back(id);
    return ids;
  }
  static double Salary(std::uint32_t id) {
    std::string text = TableGetFieldText(kTableStaff, id, kStaffFieldSalary);
    std::ranges::replace(text, ',', '.');
    return text.empty() ? -1 : std::stod(text);
  }
  // The first shown column of a lookup field, and the table it looks up;
  // column 0 when there is none.
  std::pair<int, TableId> LookupColumn() const {
    const auto& columns = window_->Columns();
    for (std::size_t k = 0; k < columns.size(); ++k) {
      TableId target = kNoTable;
      FieldTag targetTag;
      if (!IsFieldLeftOutOfLists(columns[k].tableId, columns[k].tag) &&
          GetTableFieldLink(columns[k].tableId, columns[k].tag, target, targetTag))
        return {int(k) + 1, target};
    }
    return {0, kNoTable};
  }
  // "Подбор..." on a grid column: a range, or the values of a lookup field
  // ticked by their RecordIds, then OK.
  void FilterBy(int col, const std::string& from, const std::string& to,
                const std::vector<std::uint32_t>& ticks = {}) {
    ASSERT_GT(col, 0);
    presenter.AnswerForm([=](QDialog& form) {
      auto* fields = FindControl<QListWidget>(&form, "LBFields");
      const int item = FindItemObject(fields, col);
      ASSERT_GE(item, 0);
      fields->setCurrentRow(item);
      if (ticks.empty()) {
        FillControl(&form, "EFrom", from);
        FillControl(&form, "ETo", to);
      }
      auto* values = FindControl<QListWidget>(&form, "CLBData");
      for (const std::uint32_t tick : ticks) {
        const int value = FindItemObject(values, tick);
        ASSERT_GE(value, 0) << tick;
        values->item(value)->setCheckState(Qt::Checked);
      }
      ClickControl(&form, "BtnOk");
    });
    Choose("NChoice");
  }
  void FilterBy(FieldTag tag, const std::string& from, const std::string& to) {
    FilterBy(ColumnOf(tag), from, to);
  }
};

TEST_F(StaffChoiceTest, TheMenuItemAndCtrlCOpenTheDialogWithItsControls) {
  StartSampleCompany(12);
  QAction* action = window_->Action("NChoice");
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  EXPECT_TRUE(action->isEnabled());
  auto* view = window_->findChild<QMenu*>("NView");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->actions().contains(action));

  bool opened = false;
  presenter.AnswerForm([&](QDialog& form) {
    opened = true;
    EXPECT_EQ(form.objectName(), "FChoice");
    EXPECT_EQ(ToCp1251(form.windowTitle()), " Подбор"_cp.view());
    auto* fields = FindControl<QListWidget>(&form, "LBFields");
    auto* values = FindControl<QListWidget>(&form, "CLBData");
    auto* from = FindControl<QLineEdit>(&form, "EFrom");
    auto* to = FindControl<QLineEdit>(&form, "ETo");
    EXPECT_EQ(ToCp1251(FindControl<QLabel>(&form, "LblFrom")->text()), "От"_cp.view());
    EXPECT_EQ(ToCp1251(FindControl<QLabel>(&form, "LblTo")->text()), "До"_cp.view());
    EXPECT_NE(FindControl<QPushButton>(&form, "BtnOk"), nullptr);
    EXPECT_NE(FindControl<QPushButton>(&form, "BtnCancel"), nullptr);
    // This program's dialog has no "Колона" and "Условия за подбор" labels,
    // no length limit, and opens with only the field list filled.
    EXPECT_EQ(form.findChild<QLabel*>("LblColumn"), nullptr);
    EXPECT_EQ(form.findChild<QLabel*>("LblConditions"), nullptr);
    EXPECT_EQ(from->maxLength(), QLineEdit().maxLength());
    EXPECT_EQ(fields->currentRow(), 0);
    EXPECT_EQ(values->count(), 0);
    EXPECT_TRUE(from->isEnabled());
    EXPECT_TRUE(to->isEnabled());
    EXPECT_TRUE(values->isEnabled());
    // Each item is a shown column with a descriptor, but for the personal
    // number and the other fields no filter lists.
    const int personal = FindItemObject(fields, ColumnOf(kStaffFieldPersonalNumber));
    EXPECT_EQ(personal, -1);
    for (int i = 0; i < fields->count(); ++i) {
      const auto col = ItemObject(fields, i);
      EXPECT_EQ(ToCp1251(fields->item(i)->text()), window_->Grid()->Cell(int(col), 0));
    }
    // A field that looks nothing up takes a range.
    fields->setCurrentRow(FindItemObject(fields, ColumnOf(kStaffFieldSalary)));
    EXPECT_TRUE(from->isEnabled());
    EXPECT_FALSE(values->isEnabled());
    EXPECT_EQ(values->count(), 0);
    ClickControl(&form, "BtnCancel");
  });
  window_->activateWindow();
  window_->Grid()->setFocus();
  QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier);
  Pump();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

TEST_F(StaffChoiceTest, ARangeAndTickedValuesNarrowTheGridAndASecondFilterNarrowsTheFirst) {
  StartSampleCompany(12);
  const std::vector<std::uint32_t> all = Ids();
  ASSERT_GT(all.size(), 2u);
  const std::vector<std::uint32_t> paid = IdsWhere([](std::uint32_t id) {
    return Salary(id) >= 1000 && Salary(id) <= 2000;
  });
  // (The ids are those of the employees shown, in the grid's order.)
  ASSERT_GT(paid.size(), 0u);
  ASSERT_LT(paid.size(), all.size());  // the sample's salaries tell the range apart
  FilterBy(kStaffFieldSalary, "1000", "2000");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(Ids(), paid);
  // The rows are numbered again and carry their records; the cells are the
  // records' fields.
  const StringGrid& grid = *window_->Grid();
  const int salary = ColumnOf(kStaffFieldSalary), name = ColumnOf(kStaffFieldLastName);
  for (int row = 1; row < grid.RowCount(); ++row) {
    const std::uint32_t id = paid[std::size_t(row - 1)];
    EXPECT_EQ(grid.Cell(0, row), std::to_string(row));
    EXPECT_EQ(grid.Object(0, row), id);
    EXPECT_EQ(grid.Cell(salary, row), TableGetFieldText(kTableStaff, id, kStaffFieldSalary));
    EXPECT_EQ(grid.Cell(name, row), TableGetFieldText(kTableStaff, id, kStaffFieldLastName));
  }
  EXPECT_EQ(grid.ColWidth(grid.ColCount() - 1), -1);

  // A second filter, by a range of dates, works on the rows the first one
  // left.
  const auto hired = [](std::uint32_t id) {
    const std::string text = TableGetFieldText(kTableStaff, id, kStaffFieldHireDate);
    return text.size() == 10 ? text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2) : "";
  };
  std::vector<std::string> dates;
  for (const std::uint32_t id : paid) dates.push_back(hired(id));
  std::ranges::sort(dates);
  const std::string last = dates.back();
  ASSERT_FALSE(last.empty());
  FilterBy(kStaffFieldHireDate, "1.1.1900", last.substr(6, 2) + "." + last.substr(4, 2) + "." +
                                                last.substr(0, 4));
  EXPECT_TRUE(presenter.MessageTexts().empty());
  std::vector<std::uint32_t> expected;
  for (const std::uint32_t id : paid)
    if (!hired(id).empty() && hired(id) <= last) expected.push_back(id);
  EXPECT_EQ(Ids(), expected);
  ASSERT_FALSE(expected.empty());

  // The filtered list stays while the employees are worked on: a changed
  // record is shown again in its row.
  SelectRow(expected.front());
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, expected.front(), record));
  ASSERT_TRUE(SetFieldText(record, kStaffFieldLastName, "Филтрова"_cp, kRecordBufferSize));
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
  Pump();
  EXPECT_EQ(Ids(), expected);
  EXPECT_EQ(window_->Grid()->Cell(name, RowOf(expected.front())), "Филтрова"_cp.view());

  // The node chosen again shows everyone.
  Select("Номенклатури"_cp);
  Select("Персонал"_cp);
  Pump();
  EXPECT_EQ(Ids(), all);
}

TEST_F(StaffChoiceTest, ALookupFieldIsFilteredByTheTickedValuesOfItsTable) {
  StartSampleCompany(12);
  // The contract view: its basis looks up the contract types.
  Choose("NForm3");
  const auto [lookup, target] = LookupColumn();
  ASSERT_GT(lookup, 0);
  const auto [table, tag] = window_->Columns()[std::size_t(lookup - 1)];
  ASSERT_EQ(table, kTableContracts);
  ASSERT_GE(TableRecordCount(target), 2);
  // One employee's contract gets another type than the rest.
  const std::vector<std::uint32_t> all = Ids();
  ASSERT_GE(all.size(), 3u);
  const std::uint32_t other = TableRecordIdAt(target, 1);
  RecordBuffer contract{};
  ASSERT_TRUE(TableReadRecord(kTableContracts, all[1], contract));
  ASSERT_TRUE(SetFieldInt(contract, tag, std::int32_t(other), 4, kRecordBufferSize));
  ASSERT_TRUE(TableReplaceRecord(kTableContracts, contract));
  Pump();
  window_->FillTableView(kTableContracts, 0);
  std::vector<std::string> listed;
  presenter.AnswerForm([&, lookup = lookup, target = target](QDialog& form) {
    auto* fields = FindControl<QListWidget>(&form, "LBFields");
    auto* values = FindControl<QListWidget>(&form, "CLBData");
    fields->setCurrentRow(FindItemObject(fields, lookup));
    // A lookup field lists every record of its table and takes no range.
    EXPECT_FALSE(FindControl<QLineEdit>(&form, "EFrom")->isEnabled());
    EXPECT_FALSE(FindControl<QLineEdit>(&form, "ETo")->isEnabled());
    EXPECT_TRUE(values->isEnabled());
    ASSERT_EQ(values->count(), TableRecordCount(target));
    for (int i = 0; i < values->count(); ++i) {
      EXPECT_EQ(ItemObject(values, i), TableRecordIdAt(target, i));
      EXPECT_EQ(values->item(i)->checkState(), Qt::Unchecked);
    }
    values->item(FindItemObject(values, other))->setCheckState(Qt::Checked);
    ClickControl(&form, "BtnOk");
  });
  Choose("NChoice");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(Ids(), std::vector<std::uint32_t>{all[1]});
  EXPECT_EQ(window_->Grid()->Cell(lookup, 1), TableGetFieldText(table, all[1], tag));
}

TEST_F(StaffChoiceTest, BadBoundsAndNothingFoundAreSaidAndCancelChangesNothing) {
  StartSampleCompany(12);
  const std::vector<std::uint32_t> all = Ids();
  const auto cells = Cells();
  struct Case {
    const char* what;
    FieldTag tag;
    const char* from;
    const char* to;
    const char* message;  // UTF-8
  };
  const Case cases[] = {
      {"no amount", kStaffFieldSalary, "abc", "", "Невалидни данни!"},
      {"no date", kStaffFieldHireDate, "", "31.02.2020", "Невалидни данни!"},
      {"nothing found", kStaffFieldSalary, "900000", "", "Няма намерени записи"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    presenter.Clear();
    FilterBy(c.tag, c.from, c.to);
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{cp1251::FromUtf8(c.message)});
    // A refused bound keeps the dialog open; nothing found brings back the
    // full list.
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->answer,
              std::string_view(c.message) == "Невалидни данни!" ? QDialog::Rejected
                                                                 : QDialog::Accepted);
    EXPECT_EQ(Ids(), all);
  }

  // Cancel with a field chosen and bounds typed: the grid stays as it was.
  ASSERT_EQ(Cells(), cells);
  presenter.Clear();
  presenter.AnswerForm([this](QDialog& form) {
    auto* fields = FindControl<QListWidget>(&form, "LBFields");
    fields->setCurrentRow(FindItemObject(fields, ColumnOf(kStaffFieldSalary)));
    FillControl(&form, "EFrom", "1000");
    FillControl(&form, "ETo", "1001");
    ClickControl(&form, "BtnCancel");
  });
  Choose("NChoice");
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->answer, QDialog::Rejected);
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(Cells(), cells);
}

}  // namespace
