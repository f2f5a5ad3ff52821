#include "payroll/main/payment_item_rows.h"

#include <gtest/gtest.h>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "shared/ui/string_grid.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"

namespace {

class PaymentItemRowsTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    RecordFileBuilder()
        .Add(TestRecord(11001)
                 .Text(1, "1")
                 .Text(6, "Премия"_cp)
                 .Text(7, "Прем."_cp)
                 .Int(23, 104, 2)
                 .Text(13, "11"))
        .Add(TestRecord(11002).Text(1, "1").Text(6, "Бонус"_cp).Int(23, 150, 2))
        .Add(TestRecord(11003).Text(1, "1").Text(6, "Изтрито"_cp).Deleted())
        .Add(TestRecord(12117).Text(1, "2").Text(6, "Болничен"_cp).Text(12, "4"))
        .Add(TestRecord(12118).Text(1, "2").Text(6, "Отпуск"_cp))
        .Add(TestRecord(14500).Text(1, "3").Text(6, "Корекция"_cp))
        .Add(TestRecord(15000).Text(1, "3").Text(6, "Заем"_cp))
        .WriteTo(dir / "Payments.dat");
    ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
    BuildPaymentKindCatalogue();
  }

  // The cell of the row whose code is given, in the column of that title.
  std::string Cell(std::uint32_t code, std::string_view title) const {
    int col = -1;
    for (int c = 1; c < grid.ColCount(); ++c)
      if (grid.Cell(c, 0) == title) col = c;
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Object(0, row) == code) return col < 0 ? "<no column>" : grid.Cell(col, row);
    return "<no row>";
  }
  bool Listed(std::uint32_t code) const { return Cell(code, "Име"_cp) != "<no row>"; }

  ScopedDataFolder dir;
  StringGrid grid;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

}  // namespace

TEST_F(PaymentItemRowsTest, AccrualsShowReportCodesAndSumGroups) {
  FillPaymentItemGrid(grid, 1);
  EXPECT_EQ(grid.Cell(1, 0), "Име"_cp.view());
  EXPECT_EQ(grid.ColCount(), 1 + 4 + 9);
  EXPECT_EQ(Cell(11001, "Код (чл.73)"_cp), "104");
  EXPECT_EQ(Cell(11002, "Код (чл.73)"_cp), "");
  EXPECT_EQ(Cell(11001, "Потреб."_cp), "Да"_cp.view());
  EXPECT_EQ(Cell(11001, "БТВ"_cp), "Да"_cp.view());
  EXPECT_EQ(Cell(11001, "ООС"_cp), "Да"_cp.view());
  EXPECT_EQ(Cell(11001, "БСО"_cp), "");
  EXPECT_FALSE(Listed(11003));  // deleted
  EXPECT_FALSE(Listed(12117));  // another kind
}

TEST_F(PaymentItemRowsTest, AbsencesShowTheirDeclarationDays) {
  FillPaymentItemGrid(grid, 2);
  EXPECT_EQ(Cell(12117, "Декл. 1"_cp), "16.4");
  EXPECT_EQ(Cell(12118, "Декл. 1"_cp), "-");
  EXPECT_EQ(Cell(12117, "Потреб."_cp), "");
}

TEST_F(PaymentItemRowsTest, EveryKindButTheMasterCorrections) {
  FillPaymentItemGrid(grid, 0);
  EXPECT_EQ(Cell(11001, "Тип"_cp), "Начисление"_cp.view());
  EXPECT_EQ(Cell(15000, "Тип"_cp), "Удръжка"_cp.view());
  EXPECT_FALSE(Listed(14500));
  EXPECT_EQ(grid.Cell(0, 1), "1");
}

TEST_F(PaymentItemRowsTest, NoKindOfTheSortLeavesOneEmptyRow) {
  CloseAllTables();
  RecordFileBuilder()
      .Add(TestRecord(11001).Text(1, "1").Text(6, "Премия"_cp))
      .WriteTo(dir / "Payments.dat");
  ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
  FillPaymentItemGrid(grid, 3);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Object(0, 1), 0);
  EXPECT_EQ(grid.Cell(1, 1), "");
}
