/*
 * Checks the rules of the payment item dialogs on bare records, with no window on show. A test
 * starts from a record holding only its code, puts in stored values where it needs them, calls a
 * read, lock or store function and compares the answer or the fields left behind. Absent fields
 * matter as much as written ones: several choices are stored by removing the field, so an empty
 * text is often the expected result. The tests share no record, so they can run in any order.
 */
#include "payroll/entry/payment_item_fields.h"

#include <gtest/gtest.h>

#include "payroll/engine/payment_kinds.h"
#include "payroll/entry/entry_testing.h"
#include "platform/codepage.h"

namespace {

// The buffer is zeroed and given its code only, so the fields a test looks at start out absent.
RecordBuffer ItemRecord(std::uint32_t code) {
  RecordBuffer record{};
  SetRecordId(code, record);
  return record;
}

TEST(PaymentItemFields, ParticipationStringOfTheCheckedSums) {
  struct Case {
    std::vector<int> sums;
    const char* text;
  };
  // A sum's place in the string is its number, so {2, 11} gives eleven characters with '1' at the
  // second and the last. The pair {10, 1} shows that the order in which the sums are passed does
  // not matter.
  const Case cases[] = {
      {{4}, "0001"}, {{1, 3}, "101"}, {{}, ""}, {{2, 11}, "01000000001"}, {{10, 1}, "1000000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParticipationText(c.sums), c.text) << c.text;
    RecordBuffer record = ItemRecord(11000);
    // Starting from a filled field shows that saving replaces the old string: for {4} the result
    // is "0001" and keeps nothing of "1111".
    SetFieldText(record, kKindFieldSumGroups, "1111", kRecordBufferSize);
    ASSERT_TRUE(StoreParticipation(record, c.sums));
    EXPECT_EQ(GetFieldText(record, kKindFieldSumGroups), c.text);  // none: the field goes
  }
  RecordBuffer record = ItemRecord(11000);
  // Any character but '1' counts as not set, so the 'x' at position 5 is passed over like a '0'
  // and reading goes on to position 7.
  SetFieldText(record, kKindFieldSumGroups, "0101x01", kRecordBufferSize);
  EXPECT_EQ(ReadParticipation(record), (std::vector<int>{2, 4, 7}));
}

// The same stored text goes into both fields because the two readers part ways on numbers. A "3"
// is no known choice of paid days and reads as 0, while the fund type hands it on as 3 and leaves
// the limit to the store function.
TEST(PaymentItemFields, OlderValuesOfDaysAndFundType) {
  struct Case {
    const char* stored;  // 1251; absent when null
    int paidFor;
    int fundType;
  };
  const Case cases[] = {
      {"Да"_cp.c_str(), 1, 1}, {"да"_cp.c_str(), 1, 1}, {"1", 1, 1}, {"2", 2, 2}, {"3", 0, 3},
      {"Не"_cp.c_str(), 0, 0}, {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    RecordBuffer record = ItemRecord(10100);
    if (c.stored) {
      SetFieldText(record, kKindFieldPaidFor, c.stored, kRecordBufferSize);
      SetFieldText(record, kKindFieldFundType, c.stored, kRecordBufferSize);
    }
    EXPECT_EQ(ReadPaidForDays(record), c.paidFor) << (c.stored ? c.stored : "-");
    EXPECT_EQ(ReadFundType(record), c.fundType) << (c.stored ? c.stored : "-");
  }
}

TEST(PaymentItemFields, AccrualFieldsAsStored) {
  RecordBuffer record = ItemRecord(11003);
  // A method of "-" marks an item calculated automatically. The dialog disables the combo for it,
  // and the store must then leave the field alone although calcType is 0.
  SetFieldText(record, kKindFieldMethod, "-", kRecordBufferSize);
  SetFieldText(record, kKindFieldFundType, "Да"_cp, kRecordBufferSize);
  AccrualChoice choice;
  choice.fullName = "Премия"_cp;
  choice.shortName = "Прем."_cp;
  choice.calcTypeEnabled = false;  // "-" stays
  choice.calcType = 0;
  choice.paidFor = 2;
  // The older "Да" is read as 1 and saved as "1", so a save without any change by the user still
  // brings the field to the newer form.
  choice.fundType = ReadFundType(record);
  choice.keptAtClose = true;
  choice.sums = {1, 4};
  ASSERT_TRUE(StoreAccrualFields(record, choice));
  EXPECT_EQ(GetFieldText(record, kKindFieldFullName), "Премия"_cp.view());
  EXPECT_EQ(GetFieldText(record, kKindFieldMethod), "-");
  EXPECT_EQ(GetFieldText(record, kKindFieldPaidFor), "2");
  EXPECT_EQ(GetFieldText(record, kKindFieldFundType), "1");
  EXPECT_EQ(GetFieldText(record, kKindFieldKeptAtClose), "Да"_cp.view());
  EXPECT_EQ(GetFieldText(record, kKindFieldSumGroups), "1001");

  // The same record is saved again, so the fields written by the first save are there to be
  // removed. An unset choice leaves no field behind, not a "0".
  choice.calcTypeEnabled = true;
  choice.calcType = 4;
  choice.paidFor = 0;
  choice.fundType = 3;  // beyond the list
  choice.keptAtClose = false;
  choice.sums = {};
  ASSERT_TRUE(StoreAccrualFields(record, choice));
  EXPECT_EQ(GetFieldText(record, kKindFieldMethod), "4");
  for (std::int16_t gone :
       {kKindFieldPaidFor, kKindFieldFundType, kKindFieldKeptAtClose, kKindFieldSumGroups})
    EXPECT_TRUE(GetFieldText(record, gone).empty()) << gone;
}

TEST(PaymentItemFields, AbsenceDailyAmountKeepsAnInputOnTheAccrualsPage) {
  RecordBuffer record = ItemRecord(13002);
  AbsenceChoice choice;
  // This calculation type needs an input of its own: the item's code goes into the input field and
  // the page becomes "2". With any other type the save below clears both inputs and sets the page
  // to "-".
  choice.calcType = kDailyAmountCalcType;
  choice.dayGroup = 4;
  choice.fundType = 1;
  ASSERT_TRUE(StoreAbsenceFields(record, choice));
  EXPECT_EQ(GetFieldText(record, kKindFieldInput), "13002");
  EXPECT_EQ(GetFieldText(record, kKindFieldInputPage), "2");
  EXPECT_EQ(GetFieldText(record, kKindFieldDayCategory), "4");
  EXPECT_EQ(GetFieldText(record, kKindFieldFundType), "1");
  EXPECT_TRUE(GetFieldText(record, kKindFieldCountsForService).empty());

  // Another type drops the input.
  SetFieldText(record, kKindFieldSecondInput, "13003", kRecordBufferSize);
  choice.calcType = 1;
  // A disabled group must not reach the record: dayGroup is 0 here, yet the "4" of the first save
  // has to survive.
  choice.dayGroupEnabled = false;
  choice.dayGroup = 0;
  choice.countsForService = true;
  choice.fundType = 2;  // the absence list ends at "ФРЗ"
  ASSERT_TRUE(StoreAbsenceFields(record, choice));
  EXPECT_TRUE(GetFieldText(record, kKindFieldInput).empty());
  EXPECT_TRUE(GetFieldText(record, kKindFieldSecondInput).empty());
  EXPECT_EQ(GetFieldText(record, kKindFieldInputPage), "-");
  EXPECT_EQ(GetFieldText(record, kKindFieldDayCategory), "4");  // not offered: kept
  EXPECT_EQ(GetFieldText(record, kKindFieldCountsForService), "Да"_cp.view());
  EXPECT_TRUE(GetFieldText(record, kKindFieldFundType).empty());
}

// The rule is not one threshold. Within the 14000s only some codes are free (14125 is, 14140 is
// not), and 16000 is free while 16001 is locked, so a change to the ranges should keep these
// neighbours in the table.
TEST(PaymentItemFields, DeductionLocksByCode) {
  struct Case {
    std::uint32_t code;
    bool editable;
  };
  const Case cases[] = {{14140, false}, {14125, true}, {14130, true},  {14135, true},
                        {15003, true},  {16000, true}, {16001, false}, {14000, false},
                        {11500, true},  {13999, true}, {12000, false}};
  for (const Case& c : cases) EXPECT_EQ(IsDeductionEditable(c.code), c.editable) << c.code;
}

// The item number counts here only by being present: 12117 is locked with a number as unlike its
// code as "9", while 12057 is locked with "2057" and free with an empty text.
TEST(PaymentItemFields, AbsenceLocksByItemNumberAndCode) {
  struct Case {
    std::uint32_t code;
    const char* number;
    bool locked;
  };
  const Case cases[] = {
      {12000, "2000", true},   {12060, "2061", true},  {12165, "2165", true},
      {12057, "2057", true},   {12117, "9", true},     {12057, "", false},  // no number: free
      {12130, "2130", false},  // employer-paid sickness
      {13001, "13001", false}, {12020, "2020", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAbsenceLocked(c.code, c.number), c.locked) << c.code;
}

TEST(PaymentItemFields, AccrualLocksByItemNumberAndCode) {
  const AccrualLocks salary = GetAccrualLocks(10000, 1000);
  EXPECT_TRUE(salary.fullName && salary.calcType && salary.paidFor && salary.keptAtClose &&
              salary.fundType && salary.sums);
  // The seniority item must report sumsButLast and leave sums false, since the dialog answers sums
  // by disabling the whole list, the last row included.
  const AccrualLocks seniority = GetAccrualLocks(10005, 1005);
  EXPECT_TRUE(seniority.sumsButLast);
  EXPECT_FALSE(seniority.sums);
  const AccrualLocks named = GetAccrualLocks(10110, 1110);
  EXPECT_TRUE(named.fullName);
  EXPECT_FALSE(named.calcType || named.sums);
  // An item number of 0 does not free an accrual, unlike the empty number of an absence: 10315 is
  // still locked by its code.
  const AccrualLocks generated = GetAccrualLocks(10315, 0);
  EXPECT_TRUE(generated.fullName && generated.calcType && generated.sums && generated.fundType);
  const AccrualLocks free = GetAccrualLocks(11000, 11000);
  EXPECT_FALSE(free.fullName || free.calcType || free.paidFor || free.keptAtClose ||
               free.fundType || free.sums || free.sumsButLast);
}

TEST(PaymentItemFields, IncomeCodeRule) {
  struct Case {
    std::uint32_t code;
    bool nonTaxed, inTaxableSum;
    ReportCodeRule rule;
  };
  // The code is looked at before the two boxes, so 12130 gives the same rule with both clear and
  // both set. For other codes the taxable sum matters only once the item is non-taxed: 11000 with
  // both set is a conflict, 13000 without the sum takes a typed code.
  const Case cases[] = {
      {12130, false, false, ReportCodeRule::EmployerPaidSick},
      {12130, true, true, ReportCodeRule::EmployerPaidSick},
      {11000, false, true, ReportCodeRule::NotNonTaxed},
      {11000, true, true, ReportCodeRule::Conflict},
      {13000, true, false, ReportCodeRule::Typed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetReportCodeRule(c.code, c.nonTaxed, c.inTaxableSum), c.rule) << c.code;

  RecordBuffer record = ItemRecord(11000);
  ASSERT_TRUE(StoreReportCode(record, 108));
  EXPECT_EQ(GetFieldInt(record, kKindFieldReportCode, 2), 108);
  EXPECT_EQ(ReadReportCode(record), 108);
  ASSERT_TRUE(StoreReportCode(record, 0));
  EXPECT_TRUE(GetFieldText(record, kKindFieldReportCode).empty());
  // No income code is stored in this record; the 107 comes from the item's code alone.
  EXPECT_EQ(ReadReportCode(ItemRecord(12140)), 107);
}

// After the filling there is room for the two letters of a short name but not for forty more. The
// copy taken before the refused store shows that a failure changes no byte, and the last check
// that StoreAccrualFields passes the failure of a single field on to its caller.
TEST(PaymentItemFields, AFieldThatDoesNotFitIsRefused) {
  RecordBuffer record = ItemRecord(11000);
  FillRecordUpTo(record, 10);
  ASSERT_TRUE(StoreField(record, kKindFieldShortName, "ab"));
  const RecordBuffer before = record;
  EXPECT_FALSE(StoreField(record, kKindFieldFullName, std::string(40, 'n')));
  EXPECT_EQ(record, before);
  AccrualChoice choice;
  choice.fullName = std::string(40, 'n');
  EXPECT_FALSE(StoreAccrualFields(record, choice));
}

}  // namespace
