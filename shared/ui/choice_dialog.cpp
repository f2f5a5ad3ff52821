/*
 * Choosing a field decides which of the two conditions can be given: a field linked to a lookup
 * table fills `CLBData` with that table's records, and a field without a link opens the two
 * bounds. OK gathers the ids of the ticked records and hands them with the field to `Filter`,
 * which takes the record ids from the last column of the grid, empties the grid and writes back
 * the records that pass. The last column is therefore the state that one filter passes to the next
 * and has to be written again for each kept row. `Filter` looks at whether `EFrom` is enabled to
 * know if the bounds count, so it depends on what `LBFieldsClick` set for the same field.
 */
#include "shared/ui/choice_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

constexpr FieldTag kLeftOutStaffFields[] = {
    kStaffFieldForeigner,       kStaffFieldPersonalNumber, kStaffFieldSeniorityMinYears,
    kStaffFieldReducedCapacity, kStaffFieldProfessionName, kStaffFieldEconomicActivityName,
    kStaffFieldAddressNumber,   kStaffFieldAddressStreet,  kStaffFieldOfficePhone,
    kStaffFieldHomePhone,       kStaffFieldMobilePhone};

// The classifiers whose values are listed as code and name.
bool IsCodeAndNameClassifier(TableId table) {
  return table == kTableEconomicActivities || table == kTableProfessionClasses ||
         table == kTableDegrees;
}

// An edit or list in the window colour when it takes input, in the
// button-face colour when not.
void ShowEnabledInColour(QWidget* widget, bool enabled) {
  widget->setEnabled(enabled);
  QPalette palette = widget->palette();
  // The colour comes from the style's standard palette, since the widget's own Base colour may be
  // the one an earlier call set. It is set for all colour groups, so the disabled state shows it
  // as well.
  palette.setColor(QPalette::Base, widget->style()->standardPalette().color(
                                       enabled ? QPalette::Base : QPalette::Button));
  widget->setPalette(palette);
}

}  // namespace

bool IsFieldLeftOutOfLists(TableId tableId, FieldTag tag) {
  return tableId == kTableStaff &&
         std::ranges::find(kLeftOutStaffFields, tag) != std::end(kLeftOutStaffFields);
}

std::string CaptionWithoutCurrency(std::string caption) {
  // The suffix takes 6 bytes in the one-byte code page: "Сума (лв.)" has 10 and is cut to the 4 of
  // "Сума". A caption that is nothing but the suffix is kept, so the result does not become empty.
  if (caption.size() > 6 &&
      CompareTextNoCase(std::string_view(caption).substr(caption.size() - 6), " (лв.)"_cp, 6) == 0)
    caption.resize(caption.size() - 6);
  return caption;
}

TFChoiceBase::TFChoiceBase(QWidget* owner, StringGrid& grid, const Look& look)
    : FormBase(owner, "FChoice", " Подбор"_cp), grid_(grid), look_(look) {
  LBFields = MakeControl<QListWidget>(this, "LBFields");
  CLBData = MakeControl<QListWidget>(this, "CLBData");
  LblFrom = MakeControl<QLabel>(this, "LblFrom", "От"_cp);
  EFrom = MakeControl<QLineEdit>(this, "EFrom");
  LblTo = MakeControl<QLabel>(this, "LblTo", "До"_cp);
  ETo = MakeControl<QLineEdit>(this, "ETo");
  if (look.maxLength > 0) {
    EFrom->setMaxLength(look.maxLength);
    ETo->setMaxLength(look.maxLength);
  }
  auto* range = new QHBoxLayout;
  range->addWidget(LblFrom);
  range->addWidget(EFrom, 1);
  range->addWidget(LblTo);
  range->addWidget(ETo, 1);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  if (look.labelled) {
    left->addWidget(MakeControl<QLabel>(this, "LblColumn", "Колона"_cp));
    right->addWidget(MakeControl<QLabel>(this, "LblConditions", "Условия за подбор"_cp));
  }
  left->addWidget(LBFields, 1);
  right->addWidget(CLBData, 1);
  right->addLayout(range);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left, 1);
  lists->addLayout(right, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  QPushButton* BtnOk = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  resize(560, 400);
  // Connected after all the controls exist, because the slot uses them. It also calls the pure
  // virtual `ChosenField`, so no row may become current before the derived object is built; here
  // the list is still empty.
  connect(LBFields, &QListWidget::currentRowChanged, this, [this] { LBFieldsClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
}

// The bounds and the value list exclude each other: true opens the edits and closes `CLBData`,
// false does the reverse.
void TFChoiceBase::EnableRange(bool enabled) {
  for (QWidget* edit : {static_cast<QWidget*>(EFrom), static_cast<QWidget*>(ETo)}) {
    if (look_.coloured)
      ShowEnabledInColour(edit, enabled);
    else
      edit->setEnabled(enabled);
  }
  LblFrom->setEnabled(enabled);
  LblTo->setEnabled(enabled);
  if (look_.coloured)
    ShowEnabledInColour(CLBData, !enabled);
  else
    CLBData->setEnabled(!enabled);
}

void TFChoiceBase::LBFieldsClick() {
  CLBData->clear();
  const Field field = ChosenField();
  TableId lookupTable = kNoTable;
  FieldTag lookupTag;
  if (field.tag.IsNone() || !GetTableFieldLink(field.tableId, field.tag, lookupTable, lookupTag) ||
      lookupTable == kNoTable) {
    EnableRange(true);
    return;
  }
  EnableRange(false);
  // Every record of the looked-up table in file order, deleted ones too: a
  // deleted value may still be stored in an employee's record.
  const int count = TableRecordCount(lookupTable);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(lookupTable, n);
    std::string text = TableGetFieldText(lookupTable, id, lookupTag);
    // For these classifiers the linked field is the code, and the field with the next tag is put
    // after it, as in "12 Name".
    if (IsCodeAndNameClassifier(lookupTable))
      text += " " + TableGetFieldText(lookupTable, id, lookupTag + 1);
    if (text.size() > 1023) text.resize(1023);
    // The record id goes with the item: `BtnOkClick` reads it back, and `Filter` compares it with
    // the number stored in the field.
    AddCheckItem(CLBData, text, id, false);
  }
}

// Both bounds are checked before the grid is touched, so a refused filter leaves its rows as they
// were.
bool TFChoiceBase::Filter(const Field& field, const std::vector<std::uint32_t>& ticked) {
  const auto type = ValueType(GetColumnType(field.tableId, field.tag));
  std::string from = ControlText(EFrom), to = ControlText(ETo);
  if (EFrom->isEnabled()) {
    // The bounds compare as values of the field's type, in its normal form
    // ("5.3.2025" as "05.03.2025"); a text that is no such value would
    // compare as something else (a number as 0) and is refused.
    for (auto [text, edit] : {std::pair{&from, EFrom}, std::pair{&to, ETo}}) {
      TrimSpaces(*text);
      if (ValidateByType(*text, type)) continue;
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни!"_cp);
      FocusControlForInput(edit);
      return false;
    }
  } else {
    // Text left over in the closed edits must not filter. If nothing is ticked either, both sides
    // are open and the records whose field has some text pass.
    from.clear();
    to.clear();
  }

  StringGrid& grid = grid_;
  const int idColumn = grid.ColCount() - 1;
  // The ids are copied out first because the grid is emptied below. Row 0 is the header, and a row
  // without a positive id, such as the blank one of an empty grid, is passed over.
  std::vector<std::uint32_t> ids;
  for (int row = 1; row < grid.RowCount(); ++row)
    if (const auto id = ParseInt64(grid.Cell(idColumn, row)); id && *id > 0)
      ids.push_back(std::uint32_t(*id));

  grid.SetRowCount(2);
  ClearGridRow(grid, 1);
  grid.SetColWidth(idColumn, -1);

  // The staff's code digit of the days and daily hours hold no RecordIds.
  const bool byValue = !ticked.empty() &&
                       !(field.tableId == kTableStaff && (field.tag == kStaffFieldDaysCodeDigit ||
                                                          field.tag == kStaffFieldDailyHours));
  int row = 1;
  for (const std::uint32_t id : ids) {
    bool keep = false;
    if (byValue) {
      const auto value = std::uint32_t(TableGetFieldInt(field.tableId, id, field.tag, 4));
      keep = std::ranges::find(ticked, value) != ticked.end();
    } else {
      // An empty bound leaves that side open (an empty text sorts after
      // every other).
      const std::string text = TableGetFieldText(field.tableId, id, field.tag);
      // Both ends belong to the range: with 100 and 200, the values 100 and 200 pass. A record
      // with an empty field does not pass, even when both bounds are open.
      keep = !text.empty() && (from.empty() || CompareTextsByType(type, text, from, false) >= 0) &&
             CompareTextsByType(type, text, to, false) <= 0;
    }
    if (!keep) continue;
    grid.SetObject(0, row, id);
    grid.SetCell(0, row, std::to_string(row));
    grid.SetCell(idColumn, row, std::to_string(id));
    for (int k = 1; k < idColumn; ++k) grid.SetCell(k, row, CellText(id, k));
    // One blank row is kept below the last record for the next one to fill. After two records the
    // grid has 4 rows, and the cut after the loop leaves 3: the header and the two. With no record
    // it stays at 2, the header and a blank row.
    ++row;
    grid.SetRowCount(row + 1);
    ClearGridRow(grid, row);
  }
  grid.SetCell(0, 0, "No");
  grid.SetColWidth(0, 35);
  if (grid.RowCount() > 2) grid.SetRowCount(grid.RowCount() - 1);
  AutoSizeGridColumns(grid);
  grid.setVisible(true);
  grid.viewport()->update();
  return true;
}

void TFChoiceBase::BtnOkClick() {
  std::vector<std::uint32_t> ticked;
  for (int i = 0; i < CLBData->count(); ++i)
    if (CLBData->item(i)->checkState() == Qt::Checked)
      ticked.push_back(std::uint32_t(ItemObject(CLBData, i)));
  // A refused bound leaves the dialog open for correction.
  if (!Filter(ChosenField(), ticked)) return;
  accept();
  // A single match also leaves two rows, so the row count alone does not tell an empty result and
  // the first data cell is looked at too. The dialog is already closed here, hence the parent as
  // the owner of the message.
  if (grid_.Cell(1, 1).empty() && grid_.RowCount() == 2) {
    ShowMessageLines(parentWidget(), MB_OK | MB_ICONINFORMATION, nullptr,
                     "Няма намерени записи"_cp);
    ShowNodeAgain();
  }
}
