#include "personnel/records/staff_grid_dialogs.h"

#include <QListWidget>
#include <QRadioButton>
#include <algorithm>

#include "personnel/records/staff_window_fixture.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/form.h"
#include "shared/values/dates.h"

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
      ASSERT_TRUE(TableUpdateRecord(kTableStaff, record));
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

TEST_F(StaffGridDialogsTest, AnotherTablesTicksNeverReachAStaffColumnSet) {
  StartSampleCompany(12);
  {
    TableFormsManager forms;
    if (!forms.OpenForm(1)) forms.AddTableColumns(kTableStaff);
    ASSERT_TRUE(forms.SaveForm());
    forms.CloseForm();
  }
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

}  // namespace
