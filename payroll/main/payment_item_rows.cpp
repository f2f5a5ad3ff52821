#include "payroll/main/payment_item_rows.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/export_table.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/string_grid.h"

namespace {

// Column ids: 1 to 5 show a field (value = its tag), 101 to 119 a sum group
// (value = the group's number).
constexpr std::uint8_t kFieldColumn = 1;
constexpr std::uint8_t kGroupColumn = 101;
constexpr std::int32_t kUserDefinedMark = 100001;

constexpr GridColumnDef Field(std::string_view caption, std::int32_t tag) {
  return {kFieldColumn, 0, tag, caption, 1};
}
constexpr GridColumnDef Group(std::string_view caption, std::int32_t group) {
  return {kGroupColumn, 0, group, caption, 1};
}

std::vector<GridColumnDef> GroupColumns() {
  return {Group("БТВ"_cp, 1),         Group("ООС"_cp, 2),          Group("БСО"_cp, 3),
          Group("ОС"_cp, 4),          Group("ОСЗО"_cp, 7),         Group("ОСНО (сл.)"_cp, 8),
          Group("ОСНО (раб.)"_cp, 9), Group("Сума - СБКО"_cp, 10), Group("Сума - ИТ"_cp, 11)};
}

std::vector<GridColumnDef> ColumnsOfKind(int kind) {
  std::vector<GridColumnDef> defs;
  switch (kind) {
    case 1:
      defs = {Field("Име"_cp, 6), Field("Късо име"_cp, 7), Field("Потреб."_cp, kUserDefinedMark),
              Field("Код (чл.73)"_cp, 23)};
      break;
    case 2:
      defs = {Field("Име"_cp, 6), Field("Късо име"_cp, 7), Field("Потреб."_cp, kUserDefinedMark),
              Field("Декл. 1"_cp, 12), Field("Код (чл.73)"_cp, 23)};
      break;
    case 3:
      defs = {Field("Име"_cp, 6), Field("Късо име"_cp, 7), Field("Потреб."_cp, kUserDefinedMark)};
      break;
    default:
      defs = {Field("Тип"_cp, 1), Field("Име"_cp, 6), Field("Късо име"_cp, 7),
              Field("Потреб."_cp, kUserDefinedMark)};
      break;
  }
  if (kind == 1 || kind == 2) {
    const auto groups = GroupColumns();
    defs.insert(defs.end(), groups.begin(), groups.end());
  }
  defs.push_back({});  // the end of the list
  return defs;
}

// The lists live as long as the program: the grid's title cells point into
// them by position.
std::vector<GridColumnDef>& ListOfKind(int kind) {
  static std::array<std::vector<GridColumnDef>, 4> lists;
  const std::size_t index = kind >= 1 && kind <= 3 ? std::size_t(kind) : 0;
  if (lists[index].empty()) lists[index] = ColumnsOfKind(int(index));
  return lists[index];
}

// The list whose columns the grid shows: the title cells carry positions in it.
const std::vector<GridColumnDef>* g_shownList = nullptr;

bool IsUserDefined(std::uint32_t code) {
  return (code >= 11000 && code <= 11999) || (code >= 13000 && code <= 13999) || code >= 15000;
}

std::string CellText(std::uint32_t code, const GridColumnDef& def) {
  if (def.id >= 101 && def.id <= 119) {
    const std::optional<PaymentKind> entry = GetPaymentKind(code);
    const std::uint32_t mask = GetSumGroupMask(def.value);
    return entry && def.value != 0 && (entry->sumGroups & mask) != 0 ? std::string("Да"_cp)
                                                                     : std::string();
  }
  std::array<char, 256> text{};
  switch (def.value) {
    case 1: {
      TableGetFieldString(kTablePaymentKinds, code, kKindFieldClass, text);
      const int kind = TextToInt(text.data());
      if (kind == 1) return "Начисление"_cp;
      if (kind == 2) return "Отсъствие"_cp;
      if (kind == 3) return "Удръжка"_cp;
      return {};
    }
    case 6:
    case 7: {
      const std::size_t n =
          TableGetFieldString(kTablePaymentKinds, code, FieldTag(std::int16_t(def.value)), text);
      return std::string(text.data(), n);
    }
    case 12: {
      TableGetFieldString(kTablePaymentKinds, code, kKindFieldDayCategory, text);
      const int category = TextToInt(text.data());
      return category >= 1 && category <= 6 ? "16." + std::to_string(category) : std::string("-");
    }
    case 23: {
      const std::int32_t report =
          TableGetFieldInt(kTablePaymentKinds, code, kKindFieldReportCode, 2);
      return report >= 101 && report <= 111 ? std::to_string(report) : std::string();
    }
    case kUserDefinedMark:
      return IsUserDefined(code) ? std::string("Да"_cp) : std::string();
    default:
      return {};
  }
}

}  // namespace

void SetPaymentItemColumns(StringGrid& grid, int kind) {
  auto& list = ListOfKind(kind);
  BuildGridColumns(grid, std::span<GridColumnDef>(list));
  g_shownList = &list;
}

void FillPaymentItemRow(StringGrid& grid, int row, std::uint32_t code) {
  grid.SetObject(0, row, code);
  grid.SetCell(0, row, std::to_string(row - grid.FixedRows() + 1));
  static const std::vector<GridColumnDef> none;
  const auto& list = g_shownList ? *g_shownList : none;
  for (int col = grid.FixedCols(); col < grid.ColCount(); ++col) {
    const std::int64_t position = grid.Object(col, 0);
    if (position < 1 || std::size_t(position) > list.size()) {
      grid.SetCell(col, row, "");
      continue;
    }
    grid.SetCell(col, row, CellText(code, list[std::size_t(position - 1)]));
  }
}

void FillPaymentItemGrid(StringGrid& grid, int kind) {
  SetPaymentItemColumns(grid, kind);
  int rows = 0;
  const int count = TableRecordCount(kTablePaymentKinds);
  for (int n = 0; n < count; ++n) {
    if (TableIsDeletedAt(kTablePaymentKinds, n)) continue;
    const std::uint32_t code = TableRecordIdAt(kTablePaymentKinds, n);
    if (kind != 0) {
      std::array<char, 32> text{};
      TableGetFieldString(kTablePaymentKinds, code, kKindFieldClass, text);
      if (TextToInt(text.data()) != kind) continue;
    }
    if (IsMasterCorrectionKind(code)) continue;
    ++rows;
    if (rows + grid.FixedRows() > grid.RowCount()) grid.SetRowCount(rows + grid.FixedRows());
    FillPaymentItemRow(grid, rows + grid.FixedRows() - 1, code);
  }
  SetGridRowCount(grid, rows);
  AutoSizeGridColumns(grid);
}
