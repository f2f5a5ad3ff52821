// TFMain: the tree of tables, the grid of the chosen table and its column
// map, drawing, sorting and the helpers that tell other commands which record
// is chosen.
#include <QAction>
#include <QComboBox>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/statutory.h"
#include "payroll/main/column_map.h"
#include "payroll/main/grid_dialogs.h"
#include "payroll/main/main_window.h"
#include "payroll/main/payment_item_rows.h"
#include "payroll/main/startup.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/columns/table_forms.h"
#include "shared/records/division_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/payroll_fields.h"
#include "shared/records/profession_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/ui/find_dialog.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"

namespace {

// The whole TableNodeData of a node is stored under this role; AddTableNode writes it and NodeData
// reads it back.
constexpr int kNodeDataRole = Qt::UserRole;
// The one column set of the staff grid in this program.
constexpr int kStaffColumnSet = 6;

// Every column at the default width again, so that a hidden column of the
// previous table does not hide a column of this one.
void ResetColumns(StringGrid& grid, int count) {
  grid.SetColCount(count);
  for (int c = 0; c < count; ++c) grid.SetColWidth(c, grid.DefaultColWidth());
}

// The last column: the row's RecordId, hidden.
void SetIdColumn(StringGrid& grid) {
  const int id = grid.ColCount() - 1;
  grid.SetCell(id, 0, "ID");
  // A negative width hides the column but keeps its text, which GridDrawCell and
  // FirstSelectedStaff read to learn the row's record.
  grid.SetColWidth(id, -1);
}

// The rows counted, or one empty data row for none.
void SetDataRows(StringGrid& grid, int rows) {
  // Without rows the first data row is emptied, so that no text or RecordId of the previous table
  // stays in it.
  SetGridRowCount(grid, rows);
  if (rows == 0) ClearGridRow(grid, 1);
}

// Tables other than staff, payment items and statutory amounts: every
// column of the table.
void FillGenericGrid(StringGrid& grid, TableId tableId) {
  // Map slots count from 1, so that grid column k is map[k]; slot 0 stays unused because column 0
  // holds the row number. With the ID column at the end the grid has entries + 2 columns: 5 fields
  // give 7 columns, with the ID in column 6.
  ColumnMapArray& map = ColumnMap();
  ClearColumnMap();
  int entries = 0;
  ColumnDescriptor column;
  for (int n = 0; TableGetColumnAt(tableId, n, column) && entries < kMaxMapColumns; ++n) {
    if (tableId == kTableProfessions && column.Tag() == kProfessionFieldUnshown) continue;
    ++entries;
    map[std::size_t(entries)] = {tableId, column.Tag()};
  }
  ResetColumns(grid, entries + 2);
  for (int k = 1; k <= entries; ++k) {
    // The map keeps only table and tag, so the caption is looked up again by the tag.
    ColumnDescriptor d;
    (void)TableGetColumn(tableId, map[std::size_t(k)].tag, d);  // a column of the table
    grid.SetCell(k, 0, d.Caption());
  }
  for (int c = 0; c < grid.ColCount() - 1; ++c)
    if (grid.ColWidth(c) <= 0) grid.SetColWidth(c, 20);
  SetIdColumn(grid);

  const int count = TableRecordCount(tableId);
  SetGridRowCount(grid, count);
  for (int n = 0; n < count; ++n) {
    const int row = n + 1;
    const std::uint32_t id = TableRecordIdAt(tableId, n);
    // Needs the final column count, as the id goes into the last column.
    SetGridRowRecord(grid, row, id);
    for (int k = 1; k <= entries; ++k) grid.SetCell(k, row, MainGridCellText(id, k));
  }
  grid.SetCell(0, 0, "No");
  grid.SetColWidth(0, 35);
  // Called again after the rows are filled for the sake of an empty table, which then gets its one
  // cleared row.
  SetDataRows(grid, count);
  AutoSizeGridColumns(grid);
}

// The lookup links of the staff grid's classifier columns.
struct Link {
  TableId table;
  std::int16_t tag;
  TableId target;
  std::int16_t targetTag;
};
// Fields 370 and 380 link to the same table and differ only in the field shown, 1 and 2; 390 and
// 400 are such a pair too. InitTablesView sets these links before the first fill of the grid.
constexpr Link kLinks[] = {
    {kTableStaff, 160, kTableSexes, 2},
    {kTableStaff, 170, kTableEducation, 2},
    {kTableStaff, 300, kTableDivisions, 2},
    {kTableStaff, 200, kTablePositions, 2},
    {kTableStaff, 180, kTableSpecialities, 2},
    {kTableStaff, 190, kTableSpecialities, 2},
    {kTableStaff, 370, kTableProfessionClasses, 1},
    {kTableStaff, 380, kTableProfessionClasses, 2},
    {kTableStaff, 390, kTableEconomicActivities, 1},
    {kTableStaff, 400, kTableEconomicActivities, 2},
    {kTableStaff, 440, kTableRegions, 2},
    {kTableStaff, 270, kTableDegrees, 2},
    {kTableStaff, 260, kTableProfessions, 2},
    {kTableStaff, 480, kTableInsuredKinds, 1},
    {kTableStaff, 310, kTableEmployers, 60},
    {kTableEmployers, 80, kTableRegions, 2},
    {kTableDivisions, 3, kTableEmployers, 60},
    {kTablePositions, 3, kTableEmployers, 60},
    {kTableCarriers, 43, kTableRegions, 2},
};

}  // namespace

// The column must be one that the last fill put into the map; the index is not checked here. For a
// bank the second column comes from the catalogue by RecordId and not from the table's own field.
std::string MainGridCellText(std::uint32_t id, int column) {
  const ColumnMapEntry entry = ColumnMap()[std::size_t(column)];
  // The banks show the catalogue's name of each bank.
  if (entry.tableId == kTableBanks && column == 2)
    return std::string(GetBankName(std::int32_t(id)));
  return TableGetFieldText(entry.tableId, id, entry.tag);
}

// The id is kept twice, as the object of column 0 and as text in the last column. Readers use one
// or the other, so both must be written together.
void SetGridRowRecord(StringGrid& grid, int row, std::uint32_t id) {
  grid.SetObject(0, row, id);
  grid.SetCell(0, row, std::to_string(row));
  grid.SetCell(grid.ColCount() - 1, row, std::to_string(id));
}

// One map for the whole program, describing the grid that was filled last. Whoever fills the grid
// must refill it, or sorting and row refreshes would work with the fields of another table.
ColumnMapArray& ColumnMap() {
  static ColumnMapArray map{};
  return map;
}

// RefreshGridRow takes the first slot without a tag as the end of the map, so slots of a wider
// table must not stay behind.
void ClearColumnMap() {
  ColumnMap().fill({});
}

// ---- the tree ------------------------------------------------------------------

TableNodeData NodeData(const QTreeWidgetItem* node) {
  // No node gives default data, so a caller may pass the result of a search unchecked.
  return node ? node->data(0, kNodeDataRole).value<TableNodeData>() : TableNodeData{};
}

// The filter is read according to the table: on a staff node it is the RecordId of a division, on
// a payment node the group 1 to 3, and 0 means no narrowing. A null parent makes a top-level node.
QTreeWidgetItem* AddTableNode(QTreeWidget* tree, QTreeWidgetItem* parent, TableId tableId,
                              std::uint8_t flag, std::string_view caption, std::int32_t employer,
                              std::int32_t kind, std::int32_t filter) {
  TableNodeData data;
  data.tableId = tableId;
  data.flag = flag;
  data.employer = employer;
  data.kind = kind;
  data.filter = filter;
  // The constructor hangs the node into the tree, which owns it from then on; the returned pointer
  // is not to be deleted.
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  node->setText(0, FromCp1251(caption));
  node->setData(0, kNodeDataRole, QVariant::fromValue(data));
  return node;
}

// Employer 0 takes the divisions of all employers; any other value takes only those whose employer
// field equals it.
void AddDivisionNodes(QTreeWidget* tree, QTreeWidgetItem* node, std::int32_t employer) {
  const int count = TableRecordCount(kTableDivisions);
  for (int n = 0; n < count; ++n) {
    // Deleted records keep their position and are part of the count, so they are passed over one
    // by one.
    if (TableIsDeletedAt(kTableDivisions, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableDivisions, n);
    if (employer != 0 &&
        TableGetFieldInt(kTableDivisions, id, kDivisionFieldEmployer, 4) != employer)
      continue;
    // The caption is the division's own name, not its employer through a link.
    RecordBuffer record{};
    (void)TableReadRecord(kTableDivisions, id, record);  // a record of the table
    AddTableNode(tree, node, kTableStaff, 0, GetFieldText(record, kDivisionFieldName), employer, 2,
                 std::int32_t(id));
  }
}

// Nodes are appended, so the tree must be empty before. With fewer than two live employers the
// divisions hang straight under the staff root, which carries the id of the one employer, or 0
// when there is none. With two or more the root stands for all of them, and each employer gets a
// node with its own divisions below.
void BuildTablesTree(QTreeWidget* tree) {
  if (CountLiveRecords(kTableEmployers) < 2) {
    std::int32_t employer = 0;
    for (int n = 0; n < TableRecordCount(kTableEmployers); ++n) {
      if (TableIsDeletedAt(kTableEmployers, n)) continue;
      employer = std::int32_t(TableRecordIdAt(kTableEmployers, n));
      break;
    }
    QTreeWidgetItem* root =
        AddTableNode(tree, nullptr, kTableStaff, 0, "Персонал"_cp, employer, 0, 0);
    AddDivisionNodes(tree, root, employer);
  } else {
    QTreeWidgetItem* root = AddTableNode(tree, nullptr, kTableStaff, 0, "Персонал"_cp, 0, 0, 0);
    for (int n = 0; n < TableRecordCount(kTableEmployers); ++n) {
      if (TableIsDeletedAt(kTableEmployers, n)) continue;
      const auto employer = std::int32_t(TableRecordIdAt(kTableEmployers, n));
      QTreeWidgetItem* node = AddTableNode(
          tree, root, kTableStaff, 0,
          TableGetFieldText(kTableEmployers, std::uint32_t(employer), kEmployerFieldName), employer,
          0, 0);
      AddDivisionNodes(tree, node, employer);
    }
  }
  QTreeWidgetItem* payments =
      AddTableNode(tree, nullptr, kTablePaymentKinds, 0, "Разплащателни пера"_cp, 0, 0, 0);
  // The last argument becomes the filter that FillTableView hands to FillPaymentItemGrid; the
  // parent node above has 0.
  AddTableNode(tree, payments, kTablePaymentKinds, 0, "Начисления"_cp, 0, 1, 1);
  AddTableNode(tree, payments, kTablePaymentKinds, 0, "Отсъствия"_cp, 0, 2, 2);
  AddTableNode(tree, payments, kTablePaymentKinds, 0, "Удръжки"_cp, 0, 3, 3);
  payments->setExpanded(true);
  AddTableNode(tree, nullptr, kTableMinSal, 0, "Нормативно определени суми"_cp, 0, 0, 0);
  AddTableNode(tree, nullptr, kTableTaxMonthly, 0, "Месечна данъчна таблица"_cp, 0, 0, 0);
  AddTableNode(tree, nullptr, kTableTaxAnnual, 0, "Годишна данъчна таблица"_cp, 0, 0, 0);
  AddTableNode(tree, nullptr, kTableBanks, 0, "Банки"_cp, 0, 0, 0);
  AddTableNode(tree, nullptr, kTableRecapGroups, 0, "Рекапитулационни групи"_cp, 0, 0, 0);
}

void TFMain::InitTablesView() {
  tree_->clear();
  BuildTablesTree(tree_);
  if (tree_->topLevelItemCount() > 0) tree_->topLevelItem(0)->setExpanded(true);
  // A table that is not there leaves its fields without their link.
  for (const Link& link : kLinks)
    (void)LinkTableField(link.table, FieldTag(link.tag), link.target, FieldTag(link.targetTag));
  if (tree_->topLevelItemCount() > 0) {
    // Qt reports no change when the current item is set again, so in that case the grid is filled
    // by a direct call.
    if (tree_->currentItem() == tree_->topLevelItem(0))
      TVSalariesChange();
    else
      tree_->setCurrentItem(tree_->topLevelItem(0));
  }
}

// Goes through the tree from the top and takes the first match. Employer nodes have the filter 0
// as well, so the staff table with filter 0 selects the root and not one of them. Without a match
// the selection stays as it was.
bool TFMain::SelectNode(TableId tableId, std::int32_t filter) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    const TableNodeData data = NodeData(*it);
    if (data.tableId == tableId && data.filter == filter) {
      tree_->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

// Shows the table of the chosen node from the start: no sort order, first row, commands fitting
// the table. ShowTableAgain builds on it and puts back what is reset here. Without a current node
// everything stays as it is.
void TFMain::TVSalariesChange() {
  QTreeWidgetItem* node = tree_->currentItem();
  if (!node) return;
  const TableNodeData data = NodeData(node);
  sortDescending_ = false;
  lastSortedColumn_ = 0;
  ClearGridRow(*grid_, 1);
  currentEmployer_ = data.employer;
  currentKind_ = data.kind;
  StaffFilter filter;
  filter.contractKind = std::uint8_t(data.reserved & 0xFF);
  filter.outOfList = data.flag != 0;
  // Other tables set a filter too, but without employer and division. FirstSelectedStaff uses the
  // filtered staff when another table is shown, and would otherwise still be bound to the division
  // chosen last.
  if (data.tableId == kTableStaff) {
    filter.employer = data.employer;
    filter.division = data.filter;
  }
  // Must come before the fill, because FillStaffGrid takes its rows from the filtered staff.
  SetStaffFilter(filter);
  FillTableView(data.tableId, data.filter);
  tag_ = data.tableId;
  grid_->SetRow(1);
  // GridDrawCell paints this row as the selected one, so it has to follow the grid's row after
  // each fill.
  selectedRow_ = grid_->Row();
  EnableCommands(data.tableId);
  if (FindDialog()) FindDialog()->SetGrid(grid_);
  grid_->viewport()->update();
}

void TFMain::ShowTableAgain() {
  // What the user chose: the order, the row's record, the rows in view.
  const std::uint32_t id = GetGridRecord(*grid_);
  const int top = grid_->TopRow();
  const int sortColumn = lastSortedColumn_;
  const bool descending = sortDescending_;
  TVSalariesChange();
  // Three rows are the header and two data rows; with fewer there is nothing to sort. The column
  // is checked again because the new fill may have given the grid fewer columns.
  if (sortColumn > 0 && sortColumn < grid_->ColCount() && grid_->RowCount() >= 3) {
    SortGridByColumn(*grid_, sortColumn, descending, ValueType(ColumnSortType(sortColumn)), false);
    lastSortedColumn_ = sortColumn;
    sortDescending_ = descending;
  }
  if (id != 0) {
    // Comes after the sort, which moves the records to other rows.
    SelectRowById(*grid_, id);
    // The old view is restored only when the record is still there. The top row is at most the
    // record's own row, so that it does not end above the view: with top 40 and the record now in
    // row 12, the top becomes 12.
    if (GetGridRecord(*grid_) == id) grid_->SetTopRow(std::min(top, grid_->Row()));
  }
  selectedRow_ = grid_->Row();
  grid_->viewport()->update();
}

// For staff and banks the commands that add and delete are off, while sorting, choosing and
// picking columns are on; for the other tables it is the reverse. A read-only run also turns off
// adding, deleting and the month end, whatever the table.
void TFMain::EnableCommands(TableId tableId) {
  const bool staffOrBanks = tableId == kTableStaff || tableId == kTableBanks;
  // Data the program may not write get no new records and lose none.
  const bool writable = !IsReadOnlyRun();
  Action("NNew")->setEnabled(!staffOrBanks && writable);
  Action("NEdit")->setEnabled(true);
  Action("NDelete")->setEnabled(!staffOrBanks && writable);
  findChild<QAction*>("NEditByPay")->setEnabled(staffOrBanks);
  Action("NSort")->setEnabled(staffOrBanks);
  Action("NChoice")->setEnabled(staffOrBanks);
  Action("CmVisibleCols")->setEnabled(staffOrBanks);
  Action("PMNew")->setVisible(!staffOrBanks);
  // The writable state alone is enough here, since the item is hidden for staff and banks.
  Action("PMNew")->setEnabled(writable);
  Action("PMDelete")->setVisible(!staffOrBanks);
  Action("PMDelete")->setEnabled(writable);
  Action("NMonthEnd")->setEnabled(writable);
  findChild<QAction*>("PMEditBy")->setVisible(staffOrBanks);
  Action("PMForm")->setVisible(staffOrBanks);
}

// ---- the grid fills ---------------------------------------------------------------

void TFMain::FillTableView(TableId tableId, std::int32_t kind) {
  // Cancels a fit still pending from FitColumnsLater.
  fitColumns_->stop();  // each fill fits the columns itself
  if (tableId == kTableStaff) {
    FillStaffGrid(*grid_);
  } else if (tableId == kTablePaymentKinds) {
    ClearColumnMap();
    // Undoes widths left by the previous table, such as the hidden ID column, before the payment
    // items are laid out.
    for (int c = 0; c < grid_->ColCount(); ++c) grid_->SetColWidth(c, grid_->DefaultColWidth());
    FillPaymentItemGrid(*grid_, kind);
    // Only the table of each column is known; nothing reads the tags here.
    for (int k = 1; k < grid_->ColCount() && k <= kMaxMapColumns; ++k)
      ColumnMap()[std::size_t(k)].tableId = tableId;
  } else if (tableId == kTableMinSal)
    FillMinSalGrid(*grid_);
  else
    FillGenericGrid(*grid_, tableId);
}

// The columns come from the stored column set when the forms manager exists, otherwise from all
// columns of the staff table. Either way map and headers are built first, then the grid is sized
// and the filtered employees are written row by row.
void FillStaffGrid(StringGrid& grid) {
  ColumnMapArray& map = ColumnMap();
  ClearColumnMap();
  int entries = 0;
  std::vector<std::string> headers;
  if (TableFormsManager* forms = TableForms()) {
    // When the set cannot be opened, the columns of the staff table are used in its place.
    if (!forms->OpenForm(kStaffColumnSet)) forms->AddTableColumns(kTableStaff);
    forms->UpgradeStaffColumns(kTableStaff);
    FormColumn column;
    for (int n = 0; forms->GetColumn(n, column) && entries < kMaxMapColumns; ++n) {
      // A hidden column takes no map slot, so map and grid stay without gaps: of three columns
      // with the second hidden, the third becomes grid column 2.
      if (column.hidden()) continue;
      ++entries;
      map[std::size_t(entries)] = {column.tableId, column.tag};
      headers.push_back(CaptionWithoutCurrency(column.caption));
    }
    forms->CloseForm();
  } else {
    ColumnDescriptor column;
    for (int n = 0; TableGetColumnAt(kTableStaff, n, column) && entries < kMaxMapColumns; ++n) {
      ++entries;
      map[std::size_t(entries)] = {kTableStaff, column.Tag()};
      headers.push_back(column.Caption());
    }
  }
  ResetColumns(grid, entries + 2);
  // Headers count from 0 and grid columns from 1.
  for (int k = 1; k <= entries; ++k) grid.SetCell(k, 0, headers[std::size_t(k - 1)]);
  SetIdColumn(grid);

  int rows = 0;
  for (const std::uint32_t id : FilteredStaffIds()) {
    const int row = ++rows;
    // Grown in steps; SetDataRows cuts the rows to the count at the end.
    if (row >= grid.RowCount()) grid.SetRowCount(std::max(row + 1, 2 * grid.RowCount()));
    SetGridRowRecord(grid, row, id);
    for (int k = 1; k <= entries; ++k) grid.SetCell(k, row, MainGridCellText(id, k));
  }
  grid.SetCell(0, 0, "No");
  SetDataRows(grid, rows);
  AutoSizeGridColumns(grid);
}

void FillMinSalGrid(StringGrid& grid) {
  ColumnMapArray& map = ColumnMap();
  ClearColumnMap();
  // Column k shows field k.
  for (int k = 1; k <= 6; ++k) map[std::size_t(k)] = {kTableMinSal, kMinSalFieldDate + (k - 1)};
  // Eight columns: the row number, the six fields and the hidden ID.
  ResetColumns(grid, 8);
  const std::string_view headers[] = {"",
                                      "От дата"_cp,
                                      "Мин. запл."_cp,
                                      "Мин. ОД"_cp,
                                      "Макс. ОД"_cp,
                                      "За дете до 2 г."_cp,
                                      "Нощен труд"_cp};
  for (int k = 0; k <= 6; ++k) {
    grid.SetCell(k, 0, headers[k]);
    if (grid.ColWidth(k) < 0) grid.SetColWidth(k, 20);
  }
  SetIdColumn(grid);
  const int count = TableRecordCount(kTableMinSal);
  SetGridRowCount(grid, count);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableMinSal, n);
    SetGridRowRecord(grid, n + 1, id);
    for (int k = 1; k <= 6; ++k)
      grid.SetCell(k, n + 1, TableGetFieldText(kTableMinSal, id, kMinSalFieldDate + (k - 1)));
  }
  SetDataRows(grid, count);
  AutoSizeGridColumns(grid);
}

// Rewrites the cells of the current row from its record after a change, leaving the order and the
// other rows alone. The table passed in must be the one the grid shows, because the tags come from
// the current map.
void TFMain::RefreshGridRow(TableId tableId) {
  const int row = grid_->Row();
  if (row < 1 || row >= grid_->RowCount()) return;
  // Payment items have their own row layout and no tags in the map, so the loop below would end at
  // once for them.
  if (tableId == kTablePaymentKinds) {
    if (const std::int64_t code = grid_->Object(0, row); code != 0) {
      FillPaymentItemRow(*grid_, row, std::uint32_t(code));
      WidenGridColumnsForRow(*grid_, row);
    }
    return;
  }
  const std::uint32_t id =
      tableId == kTableMinSal
          ? std::uint32_t(grid_->Object(0, row))
          : std::uint32_t(ParseInt64(grid_->Cell(grid_->ColCount() - 1, row)).value_or(0));
  // The empty row of a table without records has no id, and there is nothing to read for it.
  if (id == 0) return;
  const ColumnMapArray& map = ColumnMap();
  // Ends at the first slot without a tag, and before the ID column, whose text must survive as the
  // row's link to its record.
  for (int k = 1;
       k <= kMaxMapColumns && k < grid_->ColCount() - 1 && !map[std::size_t(k)].tag.IsNone(); ++k) {
    if (grid_->ColWidth(k) < 0) continue;
    grid_->SetCell(k, row, TableGetFieldText(tableId, id, map[std::size_t(k)].tag));
  }
  FitColumnsLater();
}

// Fitting the columns measures every cell of the grid: after a burst of
// refreshes it is done once, when the burst is over.
void TFMain::FitColumnsLater() {
  // Starting a running timer begins its interval anew, so every refresh of a burst puts the
  // fitting off again.
  fitColumns_->start();
}

// ---- what the grid tells other commands ---------------------------------------------

std::uint32_t GetGridRecord(const StringGrid& grid) {
  const int row = grid.Row();
  if (row < 1 || row >= grid.RowCount()) return 0;
  if (const std::int64_t object = grid.Object(0, row); object != 0) return std::uint32_t(object);
  const std::string& idCell = grid.Cell(grid.ColCount() - 1, row);
  return idCell.empty() ? 0 : std::uint32_t(ParseInt64(idCell).value_or(0));
}

void SelectRowById(StringGrid& grid, std::uint32_t id) {
  // Every fill puts the row's RecordId into the object of column 0; the
  // payment items have no ID column besides.
  for (int row = 1; row < grid.RowCount(); ++row) {
    // A cell that is not a number becomes -1, which no RecordId can equal, as ids are unsigned
    // 32-bit values compared in 64 bits.
    if (grid.Object(0, row) == std::int64_t(id) ||
        ParseInt64(grid.Cell(grid.ColCount() - 1, row)).value_or(-1) == std::int64_t(id)) {
      grid.SetRow(row);
      return;
    }
  }
}

// The employer is set from the node even when the result is 0, so a caller can learn it while
// another table or no employee is chosen.
std::uint32_t GetSelectedStaff(const QTreeWidget* tree, const StringGrid& grid,
                               std::int32_t& employer) {
  employer = 0;
  const QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
  if (!node) return 0;
  const TableNodeData data = NodeData(node);
  employer = data.employer;
  return data.tableId == kTableStaff ? GetGridRecord(grid) : 0;
}

// With the staff table shown this is the employee of the grid's current row, otherwise the first
// one passing the staff filter. On 0 the user has already been told, so a caller just stops.
std::uint32_t FirstSelectedStaff() {
  TFMain* main = FMain();
  std::uint32_t id = 0;
  if (main && main->Tag() == kTableStaff) {
    const StringGrid& grid = *main->Grid();
    id = std::uint32_t(ParseInt64(grid.Cell(grid.ColCount() - 1, grid.Row())).value_or(0));
  } else {
    id = FirstFilteredStaff();
  }
  if (id == 0)
    ShowMessageLines(main, MB_OK | MB_ICONERROR, nullptr, "Няма служители в подборката !"_cp);
  return id;
}

// BuildTablesTree decides by this number, since the plain record count would let a deleted
// employer count as a second one.
int CountLiveRecords(TableId tableId) {
  int live = 0;
  const int count = TableRecordCount(tableId);
  for (int n = 0; n < count; ++n)
    if (!TableIsDeletedAt(tableId, n)) ++live;
  return live;
}

// Gives the number that the sort turns into a ValueType, or 0 when the column has no special one.
// Staff columns are told by their tag, because the column set decides their place; the statutory
// amounts have a fixed layout, so there the position is enough.
int ColumnSortType(int column) {
  if (column < 1 || column > kMaxMapColumns) return 0;
  const ColumnMapEntry entry = ColumnMap()[std::size_t(column)];
  switch (entry.tableId) {
    case kTableStaff:
      if (entry.tag == kStaffFieldSpecialityService || entry.tag == kStaffFieldTotalService)
        return 33;
      if (entry.tag == kStaffFieldBirthDate) return 31;
      if (entry.tag == kStaffFieldSalary) return 12;
      return 0;
    case kTableMinSal:
      return column == 1 ? 31 : 12;
    case kTableTaxMonthly:
    case kTableTaxAnnual:
      return 12;
    default:
      return 0;
  }
}

bool IsManualPayslip(std::uint32_t staffId) {
  if (staffId == 0) return false;
  // Only the flags byte of the stored payslip is read: the grid asks at every
  // paint, and a damaged record must not be reported from there.
  return TableGetFieldInt(kTablePayslips, staffId, kPayrollFieldFlags, 1) != 0;
}

// ---- grid events ---------------------------------------------------------------

void TFMain::GridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  // Returning without drawing leaves the cell as the grid itself shows it; this holds for the
  // header, the row numbers and hidden columns, and further down for unselected rows of tables
  // other than staff.
  if ((state & gdFixed) || row == 0 || col == 0 || grid_->ColWidth(col) < 0) return;
  GridCanvas& canvas = grid_->Canvas();
  const QPalette& palette = grid_->palette();
  // Tested first, so the selected row keeps its colour whatever kind of payslip or contract it
  // has.
  if (row == selectedRow_) {
    const bool active = grid_->hasFocus();
    canvas.brushColor = active ? palette.highlight().color() : palette.button().color();
    canvas.fontColor = active ? palette.highlightedText().color() : palette.buttonText().color();
  } else if (tag_ == kTableStaff) {
    const auto id = std::uint32_t(ParseInt64(grid_->Cell(grid_->ColCount() - 1, row)).value_or(0));
    std::array<char, 128> kind{};
    const std::size_t length = TableGetFieldString(kTableStaff, id, kStaffFieldContractKind, kind);
    // A manual payslip wins over contract kind 2, so a row that is both gets the tooltip colour
    // and not yellow.
    if (IsManualPayslip(id))
      canvas.brushColor = palette.toolTipBase().color();
    else if (std::string_view(kind.data(), length) == "2")
      canvas.brushColor = Qt::yellow;
    else
      canvas.brushColor = Qt::white;
    canvas.fontColor = palette.text().color();
  } else {
    return;
  }
  // Filled before the text is written, which it would otherwise cover.
  canvas.FillRect(rect);
  canvas.TextOut(rect.left() + 2, rect.top() + 2, grid_->Cell(col, row));
}

void TFMain::GridHeaderClick(int col) {
  if (col < 1 || col >= grid_->ColCount() || grid_->RowCount() < 3) return;
  // A second click on the same column turns the order round, and another column starts ascending.
  // TVSalariesChange sets the last column to 0, so the first click after a change of table is
  // ascending too.
  if (col == lastSortedColumn_) {
    sortDescending_ = !sortDescending_;
  } else {
    sortDescending_ = false;
    lastSortedColumn_ = col;
  }
  SortGridByColumn(*grid_, col, sortDescending_, ValueType(ColumnSortType(col)), false);
  grid_->SetRow(1);
  grid_->viewport()->update();
}

bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      int col = 0, row = 0;
      if (grid_->CellAt(mouse->position().toPoint(), col, row)) {
        // Sorting happens on the press in the header; the event still goes on to the grid
        // afterwards.
        if (mouse->button() == Qt::LeftButton && row == 0) GridHeaderClick(col);
        // Moves to the cell under the mouse, so that a command chosen next applies to that record
        // and not to the one selected before.
        if (mouse->button() == Qt::RightButton && row != 0 && col != 0) {
          grid_->SetCol(col);
          grid_->SetRow(row);
        }
      }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      int col = 0, row = 0;
      if (grid_->CellAt(mouse->position().toPoint(), col, row) && col > 0 && row > 0) {
        // The editor shows the record as the files hold it now, as from
        // the menu's item.
        LookBeforeCommand();
        NEditClick();
        // True ends the event here, so the grid does not handle the double click as well.
        return true;
      }
    }
  }
  // GridDrawCell colours the selected row by whether the grid has the focus, so gaining or losing
  // it needs a repaint.
  if (watched == grid_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    grid_->viewport()->update();
  return QMainWindow::eventFilter(watched, event);
}
