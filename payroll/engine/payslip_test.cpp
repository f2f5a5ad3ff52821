/*
 * Follows a payslip through the forms it takes: lists of items with amounts in doubles, the packed
 * form in whole stotinki and scaled quantities, the tagged fields of a record, and back again. The
 * storage tests set the record's id first, pack the payslip into it and check the fields or what
 * unpacking gives. Where an item is refused, a quantity does not fit or a record is damaged, the
 * test opens a data folder of its own first and checks what Errors.log tells. The last test leaves
 * storage aside and merges an editor's changes into a payslip that has changed meanwhile.
 */
#include "payroll/engine/payslip.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "payroll/engine/money.h"
#include "payroll/engine/payslip_changes.h"
#include "platform/codepage.h"
#include "shared/records/payroll_fields.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

using Tags = PayslipTableRecord;

// GetField gives the length it read, so a field of no length counts as absent here. The 16 bytes
// have room for an 8-byte item.
bool HasTag(const RecordBuffer& record, int tag) {
  std::array<std::uint8_t, 16> out{};
  return GetField(record, FieldTag(static_cast<std::int16_t>(tag)), out) > 0;
}

// The 8 stored bytes of an item.
std::vector<std::uint8_t> ItemBytes(std::int16_t code, std::uint16_t quantity,
                                    std::int32_t amount) {
  // Code in bytes 0-1, quantity in 2-3, amount in 4-7. Stored fields are compared with these bytes
  // whole, so a change of the item layout has to be made here too.
  std::vector<std::uint8_t> b(8);
  WriteU16(&b[0], static_cast<std::uint16_t>(code));
  WriteU16(&b[2], quantity);
  WriteU32(&b[4], static_cast<std::uint32_t>(amount));
  return b;
}

// The buffer is cut to the length read, so a comparison with ItemBytes also checks the size of the
// field. An absent field gives an empty vector.
std::vector<std::uint8_t> FieldBytes(const RecordBuffer& record, int tag) {
  std::vector<std::uint8_t> out(255);
  out.resize(GetField(record, FieldTag(static_cast<std::int16_t>(tag)), out));
  return out;
}

// The amounts with a third decimal (100.004, 987.654) are there to show the rounding to a
// stotinka. The income tax goes in at position 0 after 14100 was added, so it is deduction 0 and
// 14100 is deduction 1.
PayrollRecord SamplePayslip() {
  PayrollRecord p;
  p.employeeId = 42;
  p.flags = 1;
  EXPECT_TRUE(AddAccrualItem(10000, 21.5f, 1234.56, p));
  EXPECT_TRUE(AddAccrualItem(10010, 0, 100.004, p));
  EXPECT_TRUE(AddDeductionItem(14100, 2.2f, 27.16, p));
  EXPECT_TRUE(InsertDeductionItem(0, kIncomeTaxCode, 0, 98.77, p));
  p.taxBase = 987.654;
  p.insurableIncome = 1334.56;
  p.holidayBase = 61.5;
  return p;
}

}  // namespace

TEST(Payslip, ItemListsStopAt32AndInsertClampsThePosition) {
  ScopedDataFolder dir;
  // An employee of this run only: a refusal is noted once per employee and
  // code in a run.
  static std::uint32_t employee = 900000;
  ++employee;
  PayrollRecord p;
  p.employeeId = employee;
  for (int i = 0; i < kMaxPayslipItems; ++i)
    EXPECT_TRUE(AddAccrualItem(static_cast<std::uint16_t>(10000 + i), 1, i, p));
  // Codes 10000 to 10031 have filled the 32 places. The same refusal is made twice so that the log
  // check below can tell one note per employee and code from one note per call.
  EXPECT_FALSE(AddAccrualItem(10999, 1, 12.5, p));
  EXPECT_FALSE(AddAccrualItem(10999, 1, 12.5, p));
  EXPECT_EQ(p.accrualCount, 32);
  EXPECT_EQ(p.accrualCodes[31], 10031);
  // The refused item is told in Errors.log, once.
  const std::string log = ReadFileText(dir / "Errors.log");
  const std::string note =
      std::to_string(employee) + ", " + std::string("вид"_cp) + " 10999 (12.50)";
  ASSERT_NE(log.find(note), std::string::npos) << log;
  EXPECT_EQ(log.find(note), log.rfind(note));

  PayrollRecord d;
  d.employeeId = employee;
  EXPECT_TRUE(AddDeductionItem(14100, 0, 1, d));
  EXPECT_TRUE(AddDeductionItem(14105, 0, 2, d));
  EXPECT_TRUE(AddDeductionItem(14110, 0, 3, d));
  // Position 10 is beyond the three items, so it is taken as the end and 14200 becomes item 3. The
  // -3 below is taken as 0 and moves the other four up by one.
  EXPECT_TRUE(InsertDeductionItem(10, 14200, 0, 4, d));
  EXPECT_EQ(d.deductionCount, 4);
  EXPECT_EQ(d.deductionCodes[3], 14200);
  EXPECT_TRUE(InsertDeductionItem(-3, kIncomeTaxCode, 0, 5, d));
  const std::uint16_t want[] = {kIncomeTaxCode, 14100, 14105, 14110, 14200};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.deductionCodes[i], want[i]) << i;
  // These 25 items bring the list to 30, two inserts at the front bring it to 32 and the third is
  // refused. A full list must not push its last item out to make room: a 14300 still stands at
  // index 31.
  for (int i = 5; i < 30; ++i) EXPECT_TRUE(AddDeductionItem(14300, 0, 0, d));
  EXPECT_TRUE(InsertDeductionItem(0, 14400, 0, 0, d));
  EXPECT_TRUE(InsertDeductionItem(0, 14400, 0, 0, d));
  EXPECT_FALSE(InsertDeductionItem(0, 14400, 0, 0, d));
  EXPECT_EQ(d.deductionCount, 32);
  EXPECT_EQ(d.deductionCodes[31], 14300);
  EXPECT_NE(ReadFileText(dir / "Errors.log")
                .find(std::to_string(employee) + ", " + std::string("вид"_cp) + " 14400"),
            std::string::npos);
}

TEST(Payslip, RemovingShiftsDownAndZeroesTheFreedSlot) {
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10000, 1, 10, p));
  EXPECT_TRUE(AddAccrualItem(10005, 2, 20, p));
  EXPECT_TRUE(AddAccrualItem(10010, 3, 30, p));
  // Codes, quantities and amounts move down together, so 10005 keeps its 2 and 20. The slot beyond
  // the new count has to be zeroed in all three arrays, or the old 10010 would stand there a
  // second time.
  RemoveAccrualItem(0, p);
  EXPECT_EQ(p.accrualCount, 2);
  EXPECT_EQ(p.accrualCodes[0], 10005);
  EXPECT_EQ(p.accrualCodes[1], 10010);
  EXPECT_EQ(p.accrualCodes[2], 0);
  EXPECT_EQ(p.accrualQuantities[2], 0);
  EXPECT_EQ(p.accrualAmounts[2], 0);
  // With two items left the valid indexes are 0 and 1. Index 2, which is the count itself, and -1
  // must change nothing.
  RemoveAccrualItem(2, p);
  RemoveAccrualItem(-1, p);
  EXPECT_EQ(p.accrualCount, 2);

  EXPECT_TRUE(AddDeductionItem(14000, 0, 5, p));
  RemoveDeductionItem(1, p);
  EXPECT_EQ(p.deductionCount, 1);
  RemoveDeductionItem(0, p);
  // After the removals the payslip must equal one that never held the removed items, so no trace
  // of them may be left in it.
  EXPECT_EQ(p, [] {
    PayrollRecord q;
    EXPECT_TRUE(AddAccrualItem(10005, 2, 20, q));
    EXPECT_TRUE(AddAccrualItem(10010, 3, 30, q));
    return q;
  }());
}

// An accrual's quantity is packed in hundredths and a deduction's in thousandths: 21.5 * 100 =
// 2150, but 2.2 * 1000 = 2200. Amounts and bases become whole stotinki, so 100.004 gives 10000 and
// 987.654 gives 98765.
TEST(Payslip, PackedFormOfQuantitiesAmountsAndBases) {
  const PayrollRecord p = SamplePayslip();
  PackedPayroll packed;
  PackPayrollItems(packed, p);
  EXPECT_EQ(packed.employeeId, 42u);
  EXPECT_EQ(packed.accrualQuantities[0], 2150);  // 21.5 days
  EXPECT_EQ(packed.accrualAmounts[0], 123456);
  EXPECT_EQ(packed.accrualAmounts[1], 10000);
  EXPECT_EQ(packed.deductionCodes[0], 14000);
  EXPECT_EQ(packed.deductionQuantities[1], 2200);  // 2.2 %
  EXPECT_EQ(packed.accrualSum, 133456);
  EXPECT_EQ(packed.deductionSum, 9877 + 2716);
  EXPECT_EQ(packed.taxBase, 98765);
  EXPECT_EQ(packed.holidayBase, 6150);

  RecordBuffer record{};
  record[1] = 0x5A;  // a scramble key: the stored bytes are unscrambled on reading
  SetRecordId(42, record);
  const std::size_t length = PackPayroll(p, record);
  EXPECT_EQ(length, MeasureRecord(record));
  EXPECT_EQ(GetFieldInt(record, kPayrollFieldFlags, 1), 1);
  EXPECT_EQ(GetFieldInt(record, kPayrollFieldTaxBase, 4), 98765);
  EXPECT_EQ(GetFieldInt(record, kPayrollFieldAccrualCount, 1), 2);
  EXPECT_EQ(GetFieldInt(record, kPayrollFieldDeductionCount, 1), 2);
  // Items take consecutive tags from 201, the accruals first. Two accruals use 201 and 202, so the
  // deductions begin at 203, and a reader needs the accrual count to find them.
  EXPECT_EQ(FieldBytes(record, 201), ItemBytes(10000, 2150, 123456));
  EXPECT_EQ(FieldBytes(record, 203), ItemBytes(14000, 0, 9877));
  EXPECT_EQ(FieldBytes(record, 204), ItemBytes(14100, 2200, 2716));
  EXPECT_FALSE(HasTag(record, 205));
}

TEST(Payslip, ZeroIntegersAreNotStored) {
  PayrollRecord p;
  p.employeeId = 9;
  EXPECT_TRUE(AddAccrualItem(10000, 0, 500, p));
  RecordBuffer record{};
  SetRecordId(9, record);
  PackPayroll(p, record);
  // A missing tag stands for zero. With one accrual and no deductions, 191 is stored and 192 is
  // not.
  for (int tag : {101, 111, 112, 113, 192}) EXPECT_FALSE(HasTag(record, tag)) << tag;
  EXPECT_TRUE(HasTag(record, 191));
  // An empty span has no room for a record, and the length returned is 0.
  EXPECT_EQ(PackPayroll(p, RecordSpan{}), 0u);
}

TEST(Payslip, RepackingAShorterPayslipRemovesTheOldItemTags) {
  PayrollRecord p;
  p.employeeId = 5;
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(AddDeductionItem(static_cast<std::uint16_t>(14100 + i), 0, 10 + i, p));
  RecordBuffer record{};
  SetRecordId(5, record);
  PackPayroll(p, record);
  for (int tag = 201; tag <= 205; ++tag) EXPECT_TRUE(HasTag(record, tag));

  // Taken from the end, so that index 3 still means the fourth item after the first removal.
  RemoveDeductionItem(4, p);
  RemoveDeductionItem(3, p);
  // The record still holds the five old items, and rewriting 201 to 203 alone would leave 204 and
  // 205 in it. The check runs up to 264, the last tag that 32 + 32 items can use.
  PackPayroll(p, record);
  for (int tag = 201; tag <= 203; ++tag) EXPECT_TRUE(HasTag(record, tag));
  for (int tag = 204; tag <= 264; ++tag) EXPECT_FALSE(HasTag(record, tag)) << tag;

  // A stale item beyond a gap (a damaged record) goes as well.
  const std::vector<std::uint8_t> stale = ItemBytes(10000, 0, 1);
  // Tags 204 to 249 are absent at this point, so a clean-up that stopped at the first absent tag
  // would never reach 250.
  SetField(record, FieldTag{250}, stale.data(), stale.size(), 0);
  PackPayroll(p, record);
  EXPECT_FALSE(HasTag(record, 250));
}

TEST(Payslip, StoredFormRoundTripsToTheStotinka) {
  const PayrollRecord p = SamplePayslip();
  RecordBuffer record{};
  record[1] = 0x33;
  SetRecordId(p.employeeId, record);
  PackPayroll(p, record);

  PayrollRecord back;
  UnpackPayroll(back, record);
  EXPECT_EQ(back.employeeId, 42u);
  EXPECT_EQ(back.flags, 1);
  ASSERT_EQ(back.accrualCount, 2);
  ASSERT_EQ(back.deductionCount, 2);
  EXPECT_FLOAT_EQ(back.accrualQuantities[0], 21.5f);
  EXPECT_DOUBLE_EQ(back.accrualAmounts[0], 1234.56);
  // 100.004 went in; what is below a stotinka is lost in storing.
  EXPECT_DOUBLE_EQ(back.accrualAmounts[1], 100.00);
  EXPECT_EQ(back.deductionCodes[0], kIncomeTaxCode);
  EXPECT_DOUBLE_EQ(back.deductionAmounts[0], 98.77);
  EXPECT_FLOAT_EQ(back.deductionQuantities[1], 2.2f);
  EXPECT_DOUBLE_EQ(back.totalAccruals, 1334.56);
  EXPECT_DOUBLE_EQ(back.totalDeductions, 125.93);
  EXPECT_DOUBLE_EQ(back.taxBase, 987.65);
  EXPECT_DOUBLE_EQ(back.insurableIncome, 1334.56);
  EXPECT_DOUBLE_EQ(back.holidayBase, 61.50);

  // Packing what was read gives the same image.
  PackedPayroll first, second;
  // Reading and storing again must not drift: 100.004 and the 100.00 read back both pack to 10000.
  PackPayrollItems(first, p);
  PackPayrollItems(second, back);
  EXPECT_EQ(first, second);
}

TEST(Payslip, ARecordWithoutFieldsIsAnEmptyPayslipOfItsId) {
  RecordBuffer record{};
  SetRecordId(77, record);
  PayrollRecord p;
  // Stands for contents left from an earlier use. Unpacking must replace the whole payslip, not
  // just what the record has fields for.
  p.accrualCount = 3;
  UnpackPayroll(p, record);
  PayrollRecord want;
  want.employeeId = 77;
  EXPECT_EQ(p, want);

  // Without a record there is no id either, so the result is a default payslip.
  UnpackPayroll(p, ConstRecordSpan{});
  EXPECT_EQ(p, PayrollRecord{});
}

TEST(Payslip, DamagedCountsReadNoMoreThan32ItemsAndAreLoggedOnce) {
  ScopedDataFolder folder;
  RecordBuffer record{};
  SetRecordId(11, record);
  SetFieldInt(record, kPayrollFieldAccrualCount, 40, 1, 0);
  SetFieldInt(record, kPayrollFieldDeductionCount, 200, 1, 0);
  // All 40 accruals really are stored, in tags 201 to 240, though 32 can be kept. Amounts grow by
  // 100 each, so the first 32 add up to 100 * 528 = 52800.
  for (int i = 0; i < 40; ++i) {
    const auto b = ItemBytes(static_cast<std::int16_t>(10000 + i), 100, 100 * (i + 1));
    SetField(record, FieldTag(static_cast<std::int16_t>(201 + i)), b.data(), b.size(), 0);
  }
  // The deductions stand after the 40 stored accruals; the rest are missing.
  const auto tax = ItemBytes(14000, 0, 555);
  // 201 + 40 = 241: the deductions begin after the stored accrual count, not after the 32 accruals
  // kept. A reader starting at 233 would take accrual 10032 for a deduction.
  SetField(record, FieldTag{241}, tax.data(), tax.size(), 0);

  PackedPayroll packed;
  UnpackPayrollItems(packed, record);
  EXPECT_EQ(packed.accrualCount, 32);
  EXPECT_EQ(packed.deductionCount, 32);
  EXPECT_EQ(packed.accrualCodes[31], 10031);
  EXPECT_EQ(packed.accrualSum, 100 * (32 * 33 / 2));
  EXPECT_EQ(packed.deductionCodes[0], 14000);
  EXPECT_EQ(packed.deductionAmounts[0], 555);
  EXPECT_EQ(packed.deductionCodes[1], 0);  // missing items read as zeros
  EXPECT_EQ(packed.deductionSum, 555);

  PayrollRecord p;
  // Reads the same record a second time, after UnpackPayrollItems above, so the single entry
  // checked below covers both readings.
  UnpackPayroll(p, record);
  EXPECT_EQ(p.accrualCount, 32);
  const std::string log = ReadFileText(folder / "Errors.log");
  EXPECT_NE(log.find("Payroll.dat"), std::string::npos);
  const std::string entry = "Фиш на служител"_cp;
  ASSERT_NE(log.find(entry), std::string::npos) << log;
  EXPECT_EQ(log.find(entry), log.rfind(entry)) << "one entry for the record:\n" << log;

  // Written back it is a sound record of 32 + 32 items.
  RecordBuffer rewritten{};
  SetRecordId(11, rewritten);
  WritePayrollFields(packed, rewritten);
  EXPECT_EQ(GetFieldInt(rewritten, kPayrollFieldAccrualCount, 1), 32);
  // The 31 missing deductions were read as zeros and are written as items too, so the last tag is
  // 201 + 64 - 1 = 264.
  EXPECT_TRUE(HasTag(rewritten, 264));
}

TEST(Payslip, QuantitiesOutsideTheStoredRangeAreHeldAtItsEnds) {
  ScopedDataFolder folder;
  PayrollRecord p;
  p.employeeId = 3;
  EXPECT_TRUE(AddAccrualItem(10100, 700.0f, 1, p));   // above 655.35 hours
  EXPECT_TRUE(AddAccrualItem(10300, -2.0f, -50, p));  // a negative quantity
  // 655.35 has no exact float form. It must still round to 65535 and count as fitting, with no
  // entry in the log.
  EXPECT_TRUE(AddAccrualItem(10000, 655.35f, 1, p));  // the largest that fits
  EXPECT_TRUE(AddDeductionItem(14100, 70.0f, 1, p));  // above 65.535 %
  PackedPayroll packed;
  // A packed quantity has 16 bits. 700 * 100 and 70 * 1000 both give 70000, which plain narrowing
  // would turn into 4464; they are held at 65535 instead, and -2 at 0.
  PackPayrollItems(packed, p);
  EXPECT_EQ(packed.accrualQuantities[0], 65535);
  EXPECT_EQ(packed.accrualQuantities[1], 0);
  EXPECT_EQ(packed.accrualQuantities[2], 65535);
  EXPECT_EQ(packed.deductionQuantities[0], 65535);
  PackPayrollItems(packed, p);  // the next pass adds no entries

  const std::string log = ReadFileText(folder / "Errors.log");
  // The log shows the quantity as it was given, with two decimals for an accrual and three for a
  // deduction.
  EXPECT_NE(log.find("700.00"), std::string::npos) << log;
  EXPECT_NE(log.find("70.000"), std::string::npos) << log;
  EXPECT_EQ(log.find("700.00"), log.rfind("700.00")) << log;
  EXPECT_EQ(log.find("10000"), std::string::npos) << "655.35 fits:\n" << log;
}

TEST(Payslip, OldHundredthsBecomeThousandthsHeldAt65535) {
  ScopedDataFolder folder;
  // Going from hundredths to thousandths multiplies by ten: 220 gives 2200. 6553 gives 65530 and
  // is the largest that fits; 6554 would give 65540 and is held at 65535.
  EXPECT_EQ(ConvertOldDeductionQuantity(220, "Payroll.dat", 1, 14100), 2200);
  EXPECT_EQ(ConvertOldDeductionQuantity(0, "Payroll.dat", 1, 14100), 0);
  EXPECT_EQ(ConvertOldDeductionQuantity(6553, "Payroll.dat", 1, 14100), 65530);
  EXPECT_EQ(ConvertOldDeductionQuantity(6554, "BCorrs.dat", 8, 3), 65535);
  EXPECT_EQ(ConvertOldDeductionQuantity(65535, "Payroll.dat", 2, 14105), 65535);
  const std::string log = ReadFileText(folder / "Errors.log");
  EXPECT_NE(log.find("BCorrs.dat"), std::string::npos) << log;
  // The entry shows the old value, 65535 / 100 = 655.35, and not the 65.535 it is held at.
  EXPECT_NE(log.find("655.35"), std::string::npos) << log;
}

// An editor's changes go over the payslip as the file holds it: an item is
// the file's item equal to the one the editor showed; the file's other items
// stay, and a change of an item another program changed or took away since
// is refused.
TEST(Payslip, AnEditorsChangesGoOverThePayslipAsTheFileHoldsIt) {
  using Items = std::vector<std::pair<std::uint16_t, double>>;  // accruals
  // Each payslip gets the same single deduction, so the loop can check that changes of the
  // accruals leave the other list alone.
  const auto payslip = [](const Items& accruals) {
    PayrollRecord p;
    p.employeeId = 7;
    for (const auto& [code, amount] : accruals) EXPECT_TRUE(AddAccrualItem(code, 0, amount, p));
    EXPECT_TRUE(AddDeductionItem(14000, 0, 10, p));
    return p;
  };
  const auto items = [](const PayrollRecord& p) {
    Items out;
    for (int i = 0; i < p.accrualCount; ++i)
      out.emplace_back(p.accrualCodes[std::size_t(i)], p.accrualAmounts[std::size_t(i)]);
    return out;
  };
  // Code 10005 stands twice with different amounts, so the code alone cannot tell which item a
  // change means.
  const Items shown = {{10000, 2000}, {10005, 100}, {10005, 50}};
  // Another copy changed the second 10005 item and added one.
  const Items changed = {{10000, 2000}, {10005, 100}, {10005, 60}, {10300, 5}};
  // Another copy took away the first 10005 item.
  const Items removed = {{10000, 2000}, {10005, 50}};
  const struct {
    const char* what;
    Items file;
    Items edited;
    Items result;
    int refused;
  } cases[] = {
      {"nothing changed", changed, shown, changed, 0},
      {"the salary changed", changed, {{10000, 2100}, {10005, 100}, {10005, 50}},
       {{10000, 2100}, {10005, 100}, {10005, 60}, {10300, 5}}, 0},
      {"the salary taken away", changed, {{10005, 100}, {10005, 50}},
       {{10005, 100}, {10005, 60}, {10300, 5}}, 0},
      {"an item added", changed, {{10000, 2000}, {10005, 100}, {10005, 50}, {10010, 7}},
       {{10000, 2000}, {10005, 100}, {10005, 60}, {10300, 5}, {10010, 7}}, 0},
      {"an item equal to one shown added", changed,
       {{10000, 2000}, {10005, 100}, {10005, 50}, {10005, 100}},
       {{10000, 2000}, {10005, 100}, {10005, 60}, {10300, 5}, {10005, 100}}, 0},
      {"the item the other copy changed, changed too", changed,
       {{10000, 2000}, {10005, 100}, {10005, 40}}, changed, 1},
      {"the item the other copy changed, taken away", changed, {{10000, 2000}, {10005, 100}},
       changed, 1},
      {"the second item of a code changed after the first was taken away", removed,
       {{10000, 2000}, {10005, 100}, {10005, 40}}, {{10000, 2000}, {10005, 40}}, 0},
      {"the first item of a code changed after it was taken away", removed,
       {{10000, 2000}, {10005, 120}, {10005, 50}}, removed, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PayrollRecord target = payslip(c.file);
    // In the last two cases the file has lost the first 10005 item. The shown 50, now at index 1
    // instead of 2, is found by its value and becomes 40, and the unchanged 100 is not put back.
    // The change of 100 to 120 finds no equal item, so it is refused and the 50 is not changed in
    // its place.
    const PayslipItemMerge merge = ApplyPayslipItemChanges(payslip(shown), payslip(c.edited), target);
    EXPECT_TRUE(merge.fitted);
    EXPECT_EQ(merge.refused, c.refused);
    EXPECT_EQ(items(target), c.result);
    EXPECT_EQ(target.deductionCount, 1);
  }
}
