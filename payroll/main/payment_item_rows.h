// The payment items (table 10100) in the main grid: a column set of their
// own per kind (names, the user-defined mark, report codes and one column per
// sum group) and one row per kind.
#pragma once

#include <cstdint>

class StringGrid;

// The columns of the kind (1 accruals, 2 absences, 3 deductions; any other
// value every kind).
void SetPaymentItemColumns(StringGrid& grid, int kind);
// Fills the data row with the kind of that code.
void FillPaymentItemRow(StringGrid& grid, int row, std::uint32_t code);
// The columns and one row per kind of the table that is not deleted, not a
// master correction and of the kind (0: every kind).
void FillPaymentItemGrid(StringGrid& grid, int kind);
