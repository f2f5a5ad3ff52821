// TFMain of the personnel program: the tree of tables, the grid of the
// chosen table with its column map, the reactions to the table events and
// the grid's drawing, sorting and mouse handling.
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>

#include "payroll/engine/builtin_kinds.h"
#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/columns/table_forms.h"
#include "shared/records/division_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/kept_data.h"
#include "shared/records/lists_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/profession_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/ui/find_dialog.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// Role under which AddPersonnelNode stores a node's PersonnelNodeData in column 0; NodeData reads
// it back from the same place.
constexpr int kNodeDataRole = Qt::UserRole;
// Limits the data columns taken into columns_, for the form columns and the plain table columns
// alike. The row number and the ID come on top of it, so the grid itself can reach 258 columns.
constexpr std::size_t kMaxGridColumns = 256;

// The lookup links of the personnel tables.
struct Link {
  TableId table;
  std::int16_t tag;
  TableId target;
  std::int16_t targetTag;
};
// Each row goes to LinkTableField in this order: field tag of table is linked to field targetTag
// of target. The first row ties staff field 160 to field 2 of the sexes table. The links are made
// again each time BuildPersonnelTree runs.
constexpr Link kLinks[] = {
    {kTableStaff, 160, kTableSexes, 2},
    {kTableStaff, 170, kTableEducation, 2},
    {kTableStaff, 300, kTableDivisions, 2},
    {kTableStaff, 200, kTablePositions, 2},
    {kTableStaff, 180, kTableSpecialities, 2},
    {kTableStaff, 190, kTableSpecialities, 2},
    {kTableStaff, 260, kTableProfessions, 2},
    {kTableStaff, 340, kTableContractTypes, 3},
    {kTableStaff, 390, kTableEconomicActivities, 1},
    {kTableStaff, 400, kTableEconomicActivities, 2},
    {kTableStaff, 440, kTableRegions, 2},
    {kTableStaff, 270, kTableDegrees, 2},
    {kTableStaff, 310, kTableEmployers, 60},
    {kTableContracts, 100, kTableContractTypes, 3},
    {kTableContracts, 180, kTableEconomicActivities, 1},
    {kTableAnnexes, 300, kTableContractTypes, 3},
    {kTableAnnexes, 301, kTableContractTypes, 3},
    {kTableAnnexes, 340, kTableEconomicActivities, 1},
    {kTableAnnexes, 350, kTableEconomicActivities, 2},
    {kTableAnnexes, 280, kTableDivisions, 2},
    {kTableAnnexes, 270, kTablePositions, 2},
    {kTableAnnexes, 290, kTableProfessions, 2},
    {kTableAnnexes, 341, kTableEconomicActivities, 1},
    {kTableAnnexes, 351, kTableEconomicActivities, 2},
    {kTableAnnexes, 281, kTableDivisions, 2},
    {kTableAnnexes, 271, kTablePositions, 2},
    {kTableAnnexes, 291, kTableProfessions, 2},
    {kTableEmployers, 80, kTableRegions, 2},
    {kTableDivisions, 3, kTableEmployers, 60},
    {kTablePositions, 3, kTableEmployers, 60},
    {kTableCarriers, 43, kTableRegions, 2},
    {kTableRepresentatives, 40, kTableEmployers, 60},
};

// The payment-kind columns the grid leaves out.
bool SkippedColumn(TableId table, FieldTag tag) {
  // FillTableView asks this for tables outside the staff view; the columns of the staff views come
  // from a form, which has its own hidden flag.
  if (table == kTablePaymentKinds) {
    static constexpr FieldTag kSkipped[] = {
        kKindFieldClass,       kKindFieldInput,     kKindFieldSecondInput,
        kKindFieldInputPage,   kKindFieldNumber,    kKindFieldMethod,
        kKindFieldBaseGroup,   kKindFieldPaidFor,   kKindFieldTaxReduction,
        kKindFieldDayCategory, kKindFieldSumGroups, kKindFieldInLeaveBalances};
    return std::find(std::begin(kSkipped), std::end(kSkipped), tag) != std::end(kSkipped);
  }
  // Apart from the payment kinds, one column is left out: the unshown field of the professions.
  // Other tables show all their columns up to the limit.
  return table == kTableProfessions && tag == kProfessionFieldUnshown;
}

// These three tables are filled with the same filtered staff ids and differ in the table the
// columns come from. That is why ShowTableAgain lets an event of one of them refresh the view of
// another.
bool IsStaffView(TableId table) {
  return table == kTableStaff || table == kTableContracts || table == kTableAnnexes;
}

// A null node gives a default PersonnelNodeData, so callers may pass currentItem() without testing
// it first.
PersonnelNodeData NodeData(const QTreeWidgetItem* node) {
  return node ? node->data(0, kNodeDataRole).value<PersonnelNodeData>() : PersonnelNodeData{};
}

// The record id is read back from the text of the last grid column, where FillTableView wrote it.
// The result is 0 for the header row, a row outside the grid and a cell that holds no number, so
// callers treat 0 as "no record".
std::uint32_t RowId(const StringGrid& grid, int row) {
  if (row < 1 || row >= grid.RowCount()) return 0;
  return std::uint32_t(ParseInt64(grid.Cell(grid.ColCount() - 1, row)).value_or(0));
}

}  // namespace

// ---- the tree ------------------------------------------------------------------

QTreeWidgetItem* TFMain::AddPersonnelNode(QTreeWidgetItem* parent, TableId tableId,
                                          std::int32_t kind, std::int32_t employer,
                                          std::string_view caption, bool left) {
  // The node data are what TVStaffChange1 later works from: tableId chooses the table, kind
  // becomes the contract kind of the staff filter, left its out-of-list flag, and employer limits
  // the rows. For the divisions an employer of 0 means no limit.
  PersonnelNodeData data;
  data.tableId = tableId;
  data.left = left ? 1 : 0;
  data.employer = employer;
  data.kind = kind;
  // Without a parent the item becomes a top-level node of the tree. Qt gives the item to the
  // parent or the tree, which deletes it.
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  node->setText(0, FromCp1251(caption));
  node->setData(0, kNodeDataRole, QVariant::fromValue(data));
  return node;
}

// Builds all the nodes from the registered tables, so the employers and the lists must be loaded
// before it runs. It ends with the staff root selected and the grid filled; a caller that wants
// another node kept must select it again, as ShowTableAgain does.
void TFMain::BuildPersonnelTree() {
  // Clearing and filling the tree would otherwise fire currentItemChanged and run TVStaffChange1
  // on a half-built tree.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  QTreeWidgetItem* staff = AddPersonnelNode(nullptr, kTableStaff, 1, 0, "Персонал"_cp, false);
  const int employers = TableRecordCount(kTableEmployers);
  // With no employer or one, the second records and the people who left hang directly under the
  // staff root. From two employers on, each gets a node of its own with that pair below it: three
  // employers give three nodes and six children.
  if (employers <= 1) {
    AddPersonnelNode(staff, kTableStaff, 2, 0, "Втори запис"_cp, false);
    AddPersonnelNode(staff, kTableStaff, 1, 0, "Напуснали"_cp, true);
  } else {
    for (int n = 0; n < employers; ++n) {
      // The node keeps the employer's record id, not its position n, because the staff filter and
      // the divisions filter compare ids.
      const auto employer = std::int32_t(TableRecordIdAt(kTableEmployers, n));
      QTreeWidgetItem* node = AddPersonnelNode(
          staff, kTableStaff, 1, employer,
          TableGetFieldText(kTableEmployers, std::uint32_t(employer), kEmployerFieldName), false);
      AddPersonnelNode(node, kTableStaff, 2, employer, "Втори запис"_cp, false);
      AddPersonnelNode(node, kTableStaff, 1, employer, "Напуснали"_cp, true);
    }
  }
  staff->setExpanded(true);

  QTreeWidgetItem* lists = AddPersonnelNode(nullptr, kTableLists, 1, 0, "Номенклатури"_cp, false);
  const int listCount = TableRecordCount(kTableLists);
  for (int n = 0; n < listCount; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableLists, n);
    // The profession classes are a list in the table of lists but get no node in this tree.
    if (id == std::uint32_t(TableNumber(kTableProfessionClasses))) continue;
    // The id of a record in the table of lists is itself the TableId of the list it describes, so
    // it is cast and used as the node's table.
    AddPersonnelNode(lists, static_cast<TableId>(id), 1, 0,
                     TableGetFieldText(kTableLists, id, kListsFieldCaption), false);
  }
  lists->setExpanded(true);
  // With several employers, one node for each hangs under the first list. It opens the divisions,
  // and its employer id makes FillTableView pass over the divisions of the others.
  if (employers >= 2 && lists->childCount() > 0) {
    QTreeWidgetItem* first = lists->child(0);
    for (int n = 0; n < employers; ++n) {
      const auto employer = std::int32_t(TableRecordIdAt(kTableEmployers, n));
      AddPersonnelNode(
          first, kTableDivisions, 1, employer,
          TableGetFieldText(kTableEmployers, std::uint32_t(employer), kEmployerFieldName), false);
    }
  }
  AddPersonnelNode(nullptr, kTableDocumentTemplates, 1, 0, "Шаблони"_cp, false);
  AddPersonnelNode(nullptr, kTableCarriers, 1, 0, "Приносители"_cp, false);
  AddPersonnelNode(nullptr, kTableEmployers, 1, 0, "Работодатели"_cp, false);
  AddPersonnelNode(nullptr, kTableRepresentatives, 1, 0, "Представляващи"_cp, false);

  // A table that is not there leaves its fields without their link.
  for (const Link& link : kLinks)
    (void)LinkTableField(link.table, FieldTag(link.tag), link.target, FieldTag(link.targetTag));
  // The signals are still blocked here, so selecting the root does not start TVStaffChange1; the
  // call after it fills the grid once, on the finished tree.
  tree_->setCurrentItem(staff);
  TVStaffChange1();
}

// Takes the first node in tree order that has the table, so for the staff table it is the root and
// not one of the employer nodes. Returns false and leaves the selection alone when no node has it.
bool TFMain::SelectTableNode(TableId tableId) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if (NodeData(*it).tableId == tableId) {
      // Setting the item that is already current sends no currentItemChanged, so the refill is
      // called directly in that case.
      if (tree_->currentItem() == *it)
        TVStaffChange1();
      else
        tree_->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

PersonnelNodeData TFMain::SelectedNode() const {
  return NodeData(tree_->currentItem());
}

std::string TFMain::NodeCaption() const {
  const QTreeWidgetItem* node = tree_->currentItem();
  return node ? ToCp1251(node->text(0)) : std::string();
}

// 0 when the current row holds no record, as in an empty table.
std::uint32_t TFMain::CurrentRowId() const {
  return RowId(*grid_, grid_->Row());
}

// Takes the employer from currentEmployer_ and the rest from the node, so currentEmployer_ must
// already belong to that node. OnDataEvent also calls it to set the same filter again after staff
// records change.
void TFMain::SetFilterFromNode() {
  const PersonnelNodeData data = NodeData(tree_->currentItem());
  StaffFilter filter;
  filter.employer = currentEmployer_;
  filter.contractKind = std::uint8_t(data.kind);
  filter.outOfList = data.left != 0;
  SetStaffFilter(filter);
}

// The one way a chosen node reaches the grid: it sets the filter, fills the rows, then sets the
// command states, which look at the filled cells. It also runs without a new choice, when the same
// node has to be read again.
void TFMain::TVStaffChange1() {
  QTreeWidgetItem* node = tree_->currentItem();
  // The tree can be without a current item, for example while FormClose clears it.
  if (!node) return;
  const PersonnelNodeData data = NodeData(node);
  // Must come before SetFilterFromNode, which reads it; the filter in turn must stand before
  // FillTableView walks the filtered staff.
  currentEmployer_ = data.employer;
  SetFilterFromNode();
  grid_->SetTopRow(1);
  grid_->SetLeftCol(1);
  TableId table = data.tableId;
  // The contract and agreement forms of the whole staff show those tables.
  if (table == kTableStaff && node == tree_->topLevelItem(0)) {
    if (staffFormType_ == kFormContract) table = kTableContracts;
    if (staffFormType_ == kFormAgreement) table = kTableAnnexes;
  }
  FillTableView(table, data.employer);
  // tag_ keeps the node's table, while shownTable_ keeps the one in the grid. With the contract
  // form on the staff root tag_ is the staff table and shownTable_ the contracts.
  tag_ = data.tableId;
  grid_->SetRow(1);
  selectedRow_ = grid_->Row();
  EnableCommands(data);
  if (FindDialog()) FindDialog()->SetGrid(grid_);
  // The grid has just been filled in the table's own order, so the next click on any header sorts
  // ascending.
  lastSortColumn_ = 0;
  sortDescending_ = false;
  grid_->viewport()->update();
}

// Fills the view again after a change that came from outside the grid, keeping the user's node,
// sort order, record and scroll position where they still exist.
void TFMain::ShowTableAgain(TableId table) {
  const bool tree = table == kTableEmployers;
  // An employer change always goes on, because the employers' names and number shape the tree.
  // Other tables matter when they are the node's or the shown one, or when both are staff views: a
  // change of the contracts refreshes the grid of a staff node.
  if (!tree && table != tag_ && table != shownTable_ && !(IsStaffView(table) && IsStaffView(tag_)))
    return;
  // What the user chose: the node, the order, the row's record.
  const PersonnelNodeData chosen = SelectedNode();
  // The record is remembered by id, since its row number may change with the refill. The sort
  // state is saved here too, because TVStaffChange1 below clears it.
  const std::uint32_t id = CurrentRowId();
  const int top = grid_->TopRow();
  const int sortColumn = lastSortColumn_;
  const bool descending = sortDescending_;
  if (tree) {
    BuildPersonnelTree();
    // BuildPersonnelTree has selected the staff root. Going back to the chosen node is done
    // quietly, so the grid is filled once more by the call below and not twice. If the node is
    // gone, as with a removed employer, the root stays selected.
    const QSignalBlocker quiet(tree_);
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
      const PersonnelNodeData data = NodeData(*it);
      if (data.tableId == chosen.tableId && data.kind == chosen.kind &&
          data.employer == chosen.employer && data.left == chosen.left) {
        tree_->setCurrentItem(*it);
        break;
      }
    }
  }
  TVStaffChange1();
  // The column count may differ after the refill, so the old sort column is used only if it is
  // still a data column: not the row number and not the ID at the end. Fewer than three rows means
  // at most one record, with nothing to sort.
  if (sortColumn > 0 && sortColumn < grid_->ColCount() - 1 && grid_->RowCount() >= 3) {
    SortGridByColumn(*grid_, sortColumn, descending, ValueType(0), false);
    lastSortColumn_ = sortColumn;
    sortDescending_ = descending;
  }
  for (int row = 1; id != 0 && row < grid_->RowCount(); ++row)
    if (RowId(*grid_, row) == id) {
      grid_->SetRow(row);
      selectedRow_ = row;
      // The old scroll position is kept unless it would put the record above the view. With top
      // 20, a record now in row 26 leaves 20, and one now in row 5 scrolls to 5.
      grid_->SetTopRow(std::min(top, row));
      break;
    }
  grid_->viewport()->update();
}

// First switches the node's commands off, then turns on what the node allows, so nothing is left
// over from the previous node. A command added to one of the branches needs to be in the first
// part as well.
void TFMain::EnableCommands(const PersonnelNodeData& node) {
  const auto set = [this](const char* name, bool enabled) {
    // The menu command must exist, since its action is used unchecked. The pop-up twin may be
    // missing: "NEdit" drops its N and finds "PMEdit", while "NHolidayReport" has no
    // "PMHolidayReport" and is passed over.
    Action(name)->setEnabled(enabled);
    // The pop-up item of a menu command follows it.
    const std::string popup = "PM" + std::string(name + 1);
    if (QAction* item = Action(popup)) item->setEnabled(enabled);
  };
  for (const char* name : {"NNew", "NEdit", "NDelete", "NDiscard", "NSecondRecord", "NRestore"})
    set(name, false);
  for (const char* name : {"CmVisibleCols", "NSort", "NChoice", "NFillTemplate", "NUpdateData"})
    Action(name)->setEnabled(false);
  findChild<QAction*>("NForms")->setEnabled(false);
  for (const char* name : {"NAbs", "NHolidayReport"}) set(name, false);
  Action("NAbsReport")->setEnabled(true);
  absReportButton_->defaultAction()->setEnabled(false);
  // Undoes what the branch for people who left and PMainMenuPopup hid for an earlier node.
  for (QAction* item : popup_->actions()) item->setVisible(true);
  popupEnabled_ = true;

  // Read from the first data row of the grid, which FillTableView blanks when there are no
  // records; the grid must therefore be filled before this call.
  const bool rows = !grid_->Cell(2, 1).empty();
  if (node.tableId == kTableStaff) {
    const bool left = node.left != 0;
    const bool second = node.kind == 2;
    if (!left) {
      set("NNew", !second);
      set("NEdit", true);
      set("NDiscard", true);
      set("NSecondRecord", !second);
      set("NDelete", second);
      Action("NUpdateData")->setEnabled(!second);
      Action("NFillTemplate")->setEnabled(true);
      for (const char* name : {"NAbs", "NHolidayReport"}) set(name, rows);
      Action("PMDelete")->setVisible(false);
      Action("PMRestore")->setVisible(false);
    } else {
      set("NDelete", true);
      set("NRestore", true);
      // For people who left the pop-up menu offers deleting and restoring alone, and with no rows
      // it has no visible item.
      for (QAction* item : popup_->actions())
        item->setVisible(rows && (item == Action("PMDelete") || item == Action("PMRestore")));
    }
    findChild<QAction*>("NForms")->setEnabled(true);
    for (const char* name : {"CmVisibleCols", "NSort", "NChoice"}) Action(name)->setEnabled(true);
    absReportButton_->defaultAction()->setEnabled(rows);
  } else if (node.tableId == kTableProfessions) {
    set("NEdit", true);
    popupEnabled_ = false;
  } else if (node.tableId == kTableContractTypes) {
    // The same commands as in the last branch, but here the pop-up menu stays available.
    for (const char* name : {"NNew", "NEdit", "NDelete"}) set(name, true);
  } else if (node.tableId == kTableRegions || node.tableId == kTableEconomicActivities ||
             node.tableId == kTableLists) {
    popupEnabled_ = false;
  } else if (node.tableId == kTablePaymentKinds) {
    for (const char* name : {"NNew", "NEdit", "NDelete"}) set(name, true);
    // OnDataEvent sets the marker to 1 when the settings have been loaded. Until then the choice
    // of columns and the pop-up menu stay off for the payment kinds.
    const bool configured = GetSystemSettings().Marker() == 1;
    Action("CmVisibleCols")->setEnabled(configured);
    popupEnabled_ = configured;
  } else {
    for (const char* name : {"NNew", "NEdit", "NDelete"}) set(name, true);
    popupEnabled_ = false;
  }
}

// Runs just before the pop-up menu opens, on top of the states EnableCommands set. What it changes
// lasts until the next EnableCommands. Delete is switched off here for the payment kinds in the
// pop-up menu alone; the main menu's item keeps its state.
void TFMain::PMainMenuPopup() {
  const PersonnelNodeData data = NodeData(tree_->currentItem());
  if (data.kind == 2) Action("PMSecondRecord")->setVisible(false);
  if (data.tableId == kTablePaymentKinds) Action("PMDelete")->setEnabled(false);
}

// Remembers the form for later fills and checks its radio item. The grid is filled at once only
// when the staff root is selected, as that is the node whose table depends on the form; the filter
// set for the root stays in force.
void TFMain::SetFormType(int formType) {
  staffFormType_ = formType;
  Action("NForm" + std::to_string(formType))->setChecked(true);
  if (tree_->currentItem() == nullptr || tree_->currentItem() != tree_->topLevelItem(0)) return;
  const TableId table = formType == kFormContract    ? kTableContracts
                        : formType == kFormAgreement ? kTableAnnexes
                                                     : kTableStaff;
  FillTableView(table, 0);
}

// ---- the grid --------------------------------------------------------------------

void TFMain::FillTableView(TableId tableId, std::int32_t employer) {
  // The columns are collected first, then the row ids, and the cells are filled from both.
  // Afterwards columns_ tells which table and field stand behind each grid column: grid column k
  // belongs to columns_[k - 1], which RefreshCurrentRow relies on.
  shownTable_ = tableId;
  columns_.clear();
  std::vector<std::string> headers;
  TableFormsManager* forms = TableForms();
  const bool staffView = IsStaffView(tableId);
  if (staffView && forms) {
    // A form that cannot be opened gets the table's own columns instead. The upgrade of the
    // columns is left out in a run that may not write.
    if (!forms->OpenForm(staffFormType_)) forms->AddTableColumns(tableId);
    if (!IsReadOnlyRun()) forms->UpgradeStaffColumns(tableId);
    FormColumn column;
    for (int n = 0; forms->GetColumn(n, column) && columns_.size() < kMaxGridColumns; ++n) {
      std::string caption = column.caption;
      // The currency suffix is six bytes in code page 1251, so a caption of 13 bytes that ends in
      // it keeps its first 7. A caption of six bytes or fewer is left whole, so it cannot become
      // empty.
      if (caption.size() > 6 &&
          CompareTextNoCase(caption.substr(caption.size() - 6), " (лв.)"_cp, 6) == 0)
        caption.resize(caption.size() - 6);
      const bool hidden = column.hidden() || column.tag == kStaffFieldProfession ||
                          column.tag == kStaffFieldProfessionName;
      // Hidden columns get no place in columns_ or headers, which keeps the two lists in step;
      // they do not count towards the limit either.
      if (hidden) continue;
      columns_.push_back({column.tableId, column.tag});
      headers.push_back(caption);
    }
    forms->CloseForm();
  } else {
    ColumnDescriptor column;
    for (int n = 0; TableGetColumnAt(tableId, n, column) && columns_.size() < kMaxGridColumns;
         ++n) {
      if (SkippedColumn(tableId, column.Tag())) continue;
      columns_.push_back({tableId, column.Tag()});
      headers.push_back(tableId == kTablePaymentKinds && column.Tag() == kKindFieldIndividual
                            ? std::string("Индив."_cp)
                            : column.Caption());
    }
  }
  const int count = int(columns_.size());
  // Two columns more than the data: the row number in front and the record id at the end. Three
  // data columns give five grid columns, with the data in 1 to 3 and the id in 4.
  grid_->SetColCount(count + 2);
  // Widths are reset first, because the previous table's hidden ID column may now be a data column
  // and would keep its width of -1.
  for (int c = 0; c < count + 2; ++c) grid_->SetColWidth(c, grid_->DefaultColWidth());
  for (int k = 1; k <= count; ++k) {
    grid_->SetCell(k, 0, headers[std::size_t(k - 1)]);
    if (grid_->ColWidth(k) <= 0) grid_->SetColWidth(k, 30);
  }
  grid_->SetCell(count + 1, 0, "ID");
  // The negative width hides the column while its text stays readable for RowId; the drawing and
  // the border search skip such columns.
  grid_->SetColWidth(count + 1, -1);

  std::vector<std::uint32_t> ids;
  if (staffView) {
    // Staff views walk the filter that SetFilterFromNode set, so the employer argument has no part
    // in their rows. An id of 0 ends the walk.
    for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id))
      ids.push_back(id);
  } else {
    const int records = TableRecordCount(tableId);
    for (int n = 0; n < records; ++n) {
      const std::uint32_t id = TableRecordIdAt(tableId, n);
      if (tableId == kTableDivisions && employer != 0 &&
          TableGetFieldInt(tableId, id, kDivisionFieldEmployer, 4) != employer)
        continue;
      // Payment kinds marked as deleted, and those with an empty leave-balances field, get no row.
      // The deleted mark is asked by position n, the field by record id.
      if (tableId == kTablePaymentKinds &&
          (TableIsDeletedAt(tableId, n) ||
           TableGetFieldText(tableId, id, kKindFieldInLeaveBalances).empty()))
        continue;
      ids.push_back(id);
    }
  }
  SetGridRowCount(*grid_, int(ids.size()));
  for (std::size_t n = 0; n < ids.size(); ++n) {
    const int row = int(n) + 1;
    const std::uint32_t id = ids[n];
    grid_->SetObject(0, row, id);
    grid_->SetCell(0, row, std::to_string(row));
    grid_->SetCell(count + 1, row, std::to_string(id));
    for (int k = 1; k <= count; ++k) {
      const GridColumn& column = columns_[std::size_t(k - 1)];
      // In a staff view the columns may belong to different tables, yet the same staff id reads
      // each of them.
      grid_->SetCell(k, row, TableGetFieldText(column.tableId, id, column.tag));
    }
  }
  // Without records the first data row is blanked, its ID included, so RowId gives 0 for it and
  // EnableCommands sees no rows.
  if (ids.empty()) ClearGridRow(*grid_, 1);
  grid_->SetCell(0, 0, "No");
  grid_->SetColWidth(0, 35);
  AutoSizeGridColumns(*grid_);
  grid_->viewport()->update();
}

// Reads the cells of the current row again through columns_ and leaves the other rows alone, so
// the order, the selection and the scroll position stay. A blank row has id 0 and is left as it
// is.
void TFMain::RefreshCurrentRow(TableId) {
  const int row = grid_->Row();
  const std::uint32_t id = RowId(*grid_, row);
  if (id == 0) return;
  for (std::size_t k = 0; k < columns_.size(); ++k)
    grid_->SetCell(int(k) + 1, row, TableGetFieldText(columns_[k].tableId, id, columns_[k].tag));
  AutoSizeGridColumns(*grid_);
}

void TFMain::SGSingleTableDrawCell(int col, int row, const QRect& rect, unsigned state) {
  if ((state & gdFixed) || row == 0 || col == 0 || grid_->ColWidth(col) < 0) return;
  GridCanvas& canvas = grid_->Canvas();
  const QPalette& palette = grid_->palette();
  // selectedRow_ follows the grid's OnSelectCell. The selected row is dark blue while the grid has
  // the focus and button-coloured otherwise, which is why eventFilter repaints on focus changes.
  if (row == selectedRow_) {
    const bool active = grid_->hasFocus();
    canvas.brushColor = active ? QColor(Qt::darkBlue) : palette.button().color();
    canvas.fontColor = active ? palette.highlightedText().color() : palette.buttonText().color();
  } else {
    canvas.brushColor = Qt::white;
    // Second contracts, kind "2", are yellow. The kind is read from the staff table by the row's
    // id, so the colour does not depend on which columns the form shows.
    if (IsStaffView(tag_)) {
      std::array<char, 8> kind{};
      const std::size_t length =
          TableGetFieldString(kTableStaff, RowId(*grid_, row), kStaffFieldContractKind, kind);
      if (std::string_view(kind.data(), length) == "2") canvas.brushColor = Qt::yellow;
    }
    canvas.fontColor = palette.text().color();
  }
  canvas.FillRect(rect);
  canvas.TextOut(rect.left() + 2, rect.top() + 2, grid_->Cell(col, row));
}

void TFMain::SGSingleTableMouseDown(int col, int row, Qt::MouseButton button) {
  if (button == Qt::LeftButton && row == 0) {
    // The row-number and ID columns do not sort, and fewer than three rows means at most one
    // record.
    if (col < 1 || col >= grid_->ColCount() - 1 || grid_->RowCount() < 3) return;
    // A second click on the same header turns the order round; another header starts ascending.
    // After a refill lastSortColumn_ is 0, which matches no data column.
    if (col == lastSortColumn_) {
      sortDescending_ = !sortDescending_;
    } else {
      sortDescending_ = false;
      lastSortColumn_ = col;
    }
    SortGridByColumn(*grid_, col, sortDescending_, ValueType(0), false);
    grid_->SetRow(1);
    grid_->viewport()->update();
  } else if (button == Qt::RightButton && row != 0 && col != 0) {
    // Moves the selection to the cell under the pointer, so that the pop-up menu's commands act on
    // the row that was clicked.
    grid_->SetCol(col);
    grid_->SetRow(row);
  }
}

void TFMain::SGSingleTableDblClick(const QPoint& position) {
  int col = 0, row = 0;
  if (!grid_->CellAt(position, col, row)) return;
  if (row == 0) {
    // Within 8 pixels of a column border: the column left of it fits its text.
    int border = 0;
    for (int c = 0; c < grid_->ColCount(); ++c) {
      if (grid_->ColWidth(c) < 0) continue;
      const QRect cell = grid_->CellRect(c, 0);
      // A column scrolled out of view has no valid rectangle, so its border is reckoned from the
      // one before plus its width. A visible column gives its real position and corrects the sum.
      border = cell.isValid() ? cell.right() + 1 : border + grid_->ColWidth(c);
      // The test includes both ends: for a border at x = 120, positions 112 to 128 fit the column
      // to its left. The row-number column is left out.
      if (c > 0 && std::abs(position.x() - border) <= 8) {
        FitGridColumn(*grid_, c);
        return;
      }
    }
    return;
  }
  if (col > 0) EditCommand();
}

// Goes through the menu action, so a double click or Enter does nothing where the node forbids
// editing, and otherwise runs all that is connected to the command, the look at the settings
// included.
void TFMain::EditCommand() {
  if (Action("NEdit")->isEnabled()) Action("NEdit")->trigger();
}

// The mouse events arrive at the grid's viewport, the focus and key events at the grid itself, so
// both are watched. A press is passed on, so the grid still makes its own selection; a double
// click and Enter end here.
bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      int col = 0, row = 0;
      if (grid_->CellAt(mouse->position().toPoint(), col, row))
        SGSingleTableMouseDown(col, row, mouse->button());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      SGSingleTableDblClick(static_cast<QMouseEvent*>(event)->position().toPoint());
      return true;
    }
  }
  if (watched == grid_) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      grid_->viewport()->update();
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EditCommand();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- table events ----------------------------------------------------------------

void TFMain::ShowCurrentMonth() {
  const SystemSettings settings = GetSystemSettings();
  const int month = settings.CurrentMonth();
  // A month outside 1 to 12 leaves the name empty, so MonthNames is not read out of range; the
  // label then shows the year alone.
  const std::string_view name =
      month >= 1 && month <= 12 ? MonthNames[std::size_t(month)] : std::string_view();
  lblMonth_->setText(FromCp1251(std::string(name) + " " + std::to_string(settings.CurrentYear()) +
                                std::string(" г."_cp)));
  lblMonth_->adjustSize();
}

// Takes one event from the queue at each call and brings the kept data, the tree and the grid in
// line with it. An empty queue ends it at once.
void TFMain::OnDataEvent() {
  TableEvent event;
  TableWriteFailure why = TableWriteFailure::Failed;
  if (!PopTableEvent(event, &why)) return;
  const TableId table = event.tableId;
  switch (event.code) {
    case kEventSettingsLoaded:
      // Only the marker is set: the block in memory stays as it was last
      // taken, which may be after this event was queued.
      SetSystemSettingsMarker(1);
      SetDateInputDefaults(0, GetSystemSettings().CurrentYear(), 1900, 2100);
      ShowCurrentMonth();
      break;
    case kEventTableRegistered:
      if (event.argument == kTableReloaded) {
        // Another program changed the file: what is kept from it (the staff
        // order, the work calendar, ...) is built again by the register, at
        // the latest now, and the tree and the grid follow.
        (void)RefreshKeptData();
        // Before the start-up is complete there is no tree to refresh; CompleteStartUp builds it
        // from the tables as they are then.
        if (startUpCompleted_) ShowTableAgain(table);
        break;
      }
      // The registration of the staff table is what starts the rest of the start-up. The built-in
      // payment kinds are added only in a run that may write.
      if (table == kTableStaff) CompleteStartUp();
      if (table == kTablePaymentKinds && !IsReadOnlyRun()) EnsureBuiltInPaymentKinds();
      break;
    case kEventRecordAdded:
      // The staff order and the calendar take in the new record before the grid is filled again.
      if (table == kTableStaff) AppendToStaffOrder(std::uint32_t(event.argument));
      if (table == kTableCalendar) FollowOwnCalendarChange();
      if (table == tag_ || table == shownTable_) FillTableView(shownTable_, 0);
      if (table == kTableEmployers) {
        // A new employer can change the shape of the tree: the second one replaces the two common
        // nodes by a branch for each. The rebuild selects the staff root, so the employers' node
        // is chosen again afterwards.
        BuildPersonnelTree();
        SelectTableNode(kTableEmployers);
      }
      break;
    case kEventRecordChanged:
      if (table == kTableStaff) SetFilterFromNode();
      RefreshCurrentRow(shownTable_);
      // The employers' names are captions in the tree, so reading the row again is not enough.
      if (table == kTableEmployers) ShowTableAgain(table);
      if (table == kTableCalendar) FollowOwnCalendarChange();
      break;
    case kEventRecordDeleted:
      if (table == kTableStaff) SetFilterFromNode();
      FillTableView(shownTable_, 0);
      break;
    case kEventRecordRestored:
      FillTableView(shownTable_, 0);
      break;
    case kEventRecordRemoved:
      if (table == kTableStaff) RemoveFromStaffOrder(std::uint32_t(event.argument));
      if (tag_ != kTableStaff) FillTableView(shownTable_, 0);
      if (table == kTableEmployers) ShowTableAgain(table);
      break;
    case kEventFailure:
      // Settings that failed to load still get their month label drawn, and the user is asked to
      // set the month. This is told in a read-only run too, unlike the failures below.
      if (event.failedOperation == kFailedSettingsLoad) {
        ShowCurrentMonth();
        ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr, "Моля, задайте текущ месец"_cp,
                         "от меню Система\\Сервизни"_cp);
      } else if (!IsReadOnlyRun()) {
        // A write that failed is told with its file and operation.
        writeFailures_.Report(this, event, why);
      }
      break;
    default:
      break;
  }
  // A record event shows that the table was changed after all, so the failures remembered for it
  // are dropped. The test is a range: the codes from added to removed must stay next to each other
  // in value, with no other kind of event between them.
  if (event.code >= kEventRecordAdded && event.code <= kEventRecordRemoved)
    writeFailures_.Forget(table);
}

}  // namespace personnel
