/*
 * Checks the built-in kinds against a small table registered in a temporary data folder. A typical
 * test registers the records of an old folder, runs the upkeep or the whole catalogue build, and
 * then reads single fields back or compares the bytes of Payments.dat. The byte comparisons guard
 * the rule that a repeated run stores nothing new, while the field checks follow particular kinds
 * through copying, renaming and normalising. ReplaceFirstSubstring is tested alone, without a
 * table.
 */
#include "payroll/engine/builtin_kinds.h"

#include <gtest/gtest.h>

#include "payroll/engine/payments_fixture.h"
#include "platform/codepage.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_events.h"
#include "testsupport/temp_dir.h"

namespace {

// The Payments.dat of an old data folder: the templates of the built-in kinds
// but none of the kinds added over the years.
std::vector<TestRecord> OldPayments() {
  // The values are chosen to drive particular branches: 13 holds sum groups shorter and longer
  // than ten, 20 a no and a lower-case yes, and 8 the method that decides an absence's input
  // fields. Changing a record here can silently take a case away from a test below.
  return {
      KindRecord(10000, "1", "Основна заплата"_cp).Text(13, "11"),
      KindRecord(10005, "1", "Клас"_cp).Text(13, "000000000000"),
      KindRecord(10110, "1", "Извънреден труд"_cp).Text(2, "10110").Text(5, "110"),
      KindRecord(10140, "1", "ДТВ Великден"_cp).Text(2, "10140"),
      KindRecord(10155, "1", "ДТВ Коледа"_cp).Text(2, "10155").Text(3, "10999").Text(5, "155"),
      KindRecord(10160, "1", "Обезщетение"_cp).Text(2, "10160"),
      KindRecord(10185, "1", "СБКО"_cp).Text(22, "2").Text(8, "0"),
      KindRecord(10300, "1", "Корекция ФРЗ"_cp).Text(5, "300").Text(22, "1").Text(8, "0"),
      KindRecord(12000, "2", "Платен отпуск"_cp).Text(8, "1").Text(2, "12000").Text(4, "2"),
      KindRecord(12055, "2", "Отглеждане на дете"_cp).Text(8, "6"),
      KindRecord(12085, "2", "Неплатен отпуск"_cp).Text(12, "4"),
      KindRecord(12100, "2", "Неплатен отпуск за дете"_cp).Text(13, "000000001"),
      KindRecord(12155, "2", "Болничен"_cp).Text(8, "2"),
      KindRecord(12160, "2", "Болничен (раб.)"_cp).Text(8, "1"),
      KindRecord(13005, "2", "Мое отсъствие"_cp).Text(20, "Не"_cp),
      KindRecord(13010, "2", "Друго отсъствие"_cp).Text(20, "да"_cp),
      KindRecord(14000, "3", "Данък по ЗОДФЛ"_cp),
      KindRecord(14010, "3", "Аванс ДТВ Великден"_cp),
      KindRecord(14025, "3", "Аванс ДТВ Коледа"_cp).Text(2, "14025").Text(5, "25"),
      KindRecord(14040, "3", "Превод за ЕДК към Булбанк"_cp),
      KindRecord(14165, "3", "Вноска ДОДФЛ"_cp),
      KindRecord(14205, "3", "Дарение"_cp),
      KindRecord(14305, "3", "Корекция на ДОО"_cp),
      KindRecord(14370, "3", "Корекция на вноска"_cp).Text(8, "1"),
  };
}

using BuiltInKindsTest = PaymentsTest;

TEST_F(BuiltInKindsTest, SecondRunChangesNothing) {
  RegisterPayments(OldPayments());
  EnsureBuiltInPaymentKinds();
  // Taken after the first run, which is expected to change the file; only the second must leave it
  // alone.
  const auto once = ReadFileBytes(dir / "Payments.dat");
  const int count = TableRecordCount(kTablePaymentKinds);
  EnsureBuiltInPaymentKinds();
  EXPECT_EQ(ReadFileBytes(dir / "Payments.dat"), once);
  EXPECT_EQ(TableRecordCount(kTablePaymentKinds), count);

  // The kinds whose templates exist are all there after the first run,
  // 14013 (a copy of the built-in 14026) included.
  for (std::uint32_t code :
       {14065u, 14082u, 10158u, 12057u, 14001u, 12101u, 12102u, 12117u, 14170u, 14375u,
        14205u, 14207u, 14210u, 14400u, 14403u, 12175u, 12180u, 12051u, 12053u, 10215u,
        10156u, 10190u, 10195u, 10325u, 10330u, 14026u, 14013u, 14028u, 10142u, 14012u,
        10187u, 10315u, 14230u, 10210u, 10320u, 14380u, 12087u, 10400u, 14580u})
    EXPECT_TRUE(HasKind(code)) << code;
}

TEST_F(BuiltInKindsTest, CatalogueBuildsTwiceAlike) {
  RegisterPayments(OldPayments());
  BuildPaymentKindCatalogue();
  const auto file = ReadFileBytes(dir / "Payments.dat");
  // Copied out because the second build makes the catalogue anew, and the entries of the first are
  // needed for the comparison.
  const std::vector<PaymentKind> entries(PaymentKinds().begin(), PaymentKinds().end());
  BuildPaymentKindCatalogue();
  EXPECT_EQ(ReadFileBytes(dir / "Payments.dat"), file);
  EXPECT_TRUE(
      std::equal(entries.begin(), entries.end(), PaymentKinds().begin(), PaymentKinds().end()));
}

// Another program may store any class and method for a kind: whatever it
// stored, the upkeep's rules agree on what each kind is made into, so that
// the catalogue built again (at each change of a kind, its own too) stores
// nothing more.
TEST_F(BuiltInKindsTest, CatalogueBuildsTwiceAlikeWhateverTheKindsRules) {
  // An empty method means that the field is removed from the record, so kinds without any method
  // are covered as well.
  struct Rule {
    std::string_view kind;
    std::string_view method;
  };
  // Method 6 is paired with class 2 only, since it is for absences that NormaliseAllKinds treats
  // it differently; the other pairs cover the remaining outcomes.
  for (const Rule rule : {Rule{"1", ""}, Rule{"1", "1"}, Rule{"2", ""}, Rule{"2", "1"},
                          Rule{"2", "6"}, Rule{"3", ""}, Rule{"3", "1"}}) {
    SCOPED_TRACE(std::string(rule.kind) + "/" + std::string(rule.method));
    RegisterPayments(OldPayments());
    // Built once before the rule is applied, so that the added kinds are in the table and receive
    // the rule too, not just the records of the old folder.
    BuildPaymentKindCatalogue();
    // Every kind given the rule, as another program stores it.
    for (int n = 0; n < TableRecordCount(kTablePaymentKinds); ++n) {
      RecordBuffer record{};
      const std::uint32_t code = TableRecordIdAt(kTablePaymentKinds, n);
      ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, code, record));
      // The update needs the record as it was before the two fields are set.
      const RecordBuffer read = record;
      SetFieldText(record, kKindFieldClass, rule.kind, record.size());
      SetFieldText(record, kKindFieldMethod, rule.method, record.size());
      ASSERT_TRUE(TableUpdateRecord(kTablePaymentKinds, read, record));
    }
    // This build may still store corrections to what the other program left. The file is compared
    // only from here on.
    BuildPaymentKindCatalogue();
    const auto file = ReadFileBytes(dir / "Payments.dat");
    // Empties the queue of events from the stores so far, so that a change event found after the
    // next build can only come from that build.
    TableEvent event;
    while (PopTableEvent(event)) {
    }
    BuildPaymentKindCatalogue();
    EXPECT_EQ(ReadFileBytes(dir / "Payments.dat"), file);
    // Nor was anything stored and put back meanwhile.
    while (PopTableEvent(event))
      EXPECT_NE(event.code, kEventRecordChanged) << "kind " << event.argument;
    // Gives the next rule a new folder and table within the same test. The last SetUp is matched
    // by the TearDown that the framework itself calls at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(BuiltInKindsTest, CopiesTakeTheTemplateWithTheirOwnFields) {
  RegisterPayments(OldPayments());
  EnsureBuiltInPaymentKinds();
  // 14026 from 14025 with its own kind number, then 14013 from 14026 without
  // kind number and input fields.
  EXPECT_EQ(Field(14026, kKindFieldClass), "3");
  EXPECT_EQ(Field(14026, kKindFieldNumber), "156");
  // The input is not among the fields that 14026 sets, so it still names the template's code,
  // which shows that the rest of the record was copied.
  EXPECT_EQ(Field(14026, kKindFieldInput), "14025");
  EXPECT_EQ(Field(14026, kKindFieldFullName), "Аванс Диференцирано заплащане"_cp.view());
  EXPECT_FALSE(HasField(14013, kKindFieldNumber));
  EXPECT_FALSE(HasField(14013, kKindFieldInput));
  EXPECT_EQ(Field(14013, kKindFieldShortName), "Аванс - ДТВ постигнати резултати"_cp.view());
  // 10190 from 10156 (itself from 10155): the second input field removed.
  EXPECT_EQ(Field(10190, kKindFieldInput), "10157");
  // The value 10999 starts in 10155 and passes unchanged into 10156, so its absence here shows
  // that the empty text removed it from the second copy.
  EXPECT_FALSE(HasField(10190, kKindFieldSecondInput));
  EXPECT_FALSE(HasField(10190, kKindFieldNumber));
  EXPECT_EQ(Field(10195, kKindFieldInput), "10195");
  // 12087 keeps the names 12085 had before its rename.
  EXPECT_EQ(Field(12087, kKindFieldFullName), "Неплатен отпуск"_cp.view());
  // The only field in which 12087 is given a value of its own.
  EXPECT_EQ(Field(12087, kKindFieldDayCategory), "5");
  EXPECT_EQ(Field(12085, kKindFieldFullName),
            "Неплатен отпуск до 30 раб. дни (чл. 160 КТ) (до 2018)"_cp.view());
  EXPECT_EQ(Field(12085, kKindFieldShortName), "Непл. отп. до 30 дни (до 2018)"_cp.view());
}

TEST_F(BuiltInKindsTest, FreshKindsCarryTheirFields) {
  RegisterPayments(OldPayments());
  EnsureBuiltInPaymentKinds();
  EXPECT_EQ(Field(14065, kKindFieldClass), "3");
  EXPECT_EQ(Field(14065, kKindFieldInputPage), "5");
  EXPECT_EQ(Field(14065, kKindFieldMethod), "0");
  EXPECT_EQ(Field(14065, kKindFieldNumber), "4065");
  EXPECT_EQ(Field(14065, kKindFieldFullName), "Превод за ЕДК към ЦКБ"_cp.view());
  EXPECT_EQ(Field(14065, kKindFieldShortName), "ЕДК - ЦКБ"_cp.view());
  // 14040 is in the old folder, so this goes through the correction of an existing record and not
  // through a fresh one.
  EXPECT_EQ(Field(14040, kKindFieldFullName), "Превод за ЕДК към УниКредит Булбанк"_cp.view());

  EXPECT_EQ(Field(14207, kKindFieldInput), "14207");
  EXPECT_EQ(Field(14207, kKindFieldKeptAtClose), "Да"_cp.view());
  EXPECT_EQ(Field(14207, kKindFieldNumber), "4207");
  // 14205 exists in the old folder while 14207 does not, so the two codes cover both branches of
  // AddDonations.
  EXPECT_EQ(Field(14205, kKindFieldFullName), "Дарение чл. 22, ал. 1, т. 1"_cp.view());
  EXPECT_EQ(Field(14205, kKindFieldShortName),
            "Дарение"_cp.view());  // only the full name is corrected

  EXPECT_EQ(Field(10400, kKindFieldClass), "1");
  EXPECT_EQ(Field(10400, kKindFieldSumGroups), "1101");
  EXPECT_EQ(Field(10400, kKindFieldNumber), "400");
  // No groups are given for 10410, and the empty text must leave no field behind rather than an
  // empty one.
  EXPECT_FALSE(HasField(10410, kKindFieldSumGroups));
  EXPECT_EQ(Field(14500, kKindFieldClass), "3");
  EXPECT_EQ(Field(14500, kKindFieldMethod), "1");
  EXPECT_EQ(Field(14500, kKindFieldFullName), "ТК на ДДФЛ"_cp.view());
}

TEST_F(BuiltInKindsTest, NamesTakeTheNewLawInTheSameRun) {
  RegisterPayments(OldPayments());
  EnsureBuiltInPaymentKinds();
  // 14001 is created with the old abbreviation and then normalised, so this fails if the
  // normalising runs before the copies are made.
  EXPECT_EQ(Field(14001, kKindFieldFullName), "Допълнителен данък по ЗДДФЛ (II ТД)"_cp.view());
  EXPECT_EQ(Field(14001, kKindFieldShortName), "Доп. данък по ЗДДФЛ (II ТД)"_cp.view());
  EXPECT_EQ(Field(14000, kKindFieldFullName), "Данък по ЗДДФЛ"_cp.view());
  EXPECT_EQ(Field(14165, kKindFieldFullName), "Вноска ДЗДДФЛ"_cp.view());
}

TEST_F(BuiltInKindsTest, AbsencesGetTheirInputFieldsAndLeaveBalanceFlag) {
  RegisterPayments(OldPayments());
  EnsureBuiltInPaymentKinds();
  // Calculation method 6 pays a daily sum entered under the kind's own code.
  EXPECT_EQ(Field(12055, kKindFieldInput), "12055");
  EXPECT_EQ(Field(12055, kKindFieldInputPage), "2");
  // Copied from 12055, yet the input must be the kind's own code and not the template's.
  EXPECT_EQ(Field(12057, kKindFieldInput), "12057");
  // The old record had input "12000", but its method is 1, so the field has to go.
  EXPECT_FALSE(HasField(12000, kKindFieldInput));
  EXPECT_FALSE(HasField(12000, kKindFieldSecondInput));
  EXPECT_EQ(Field(12000, kKindFieldInputPage), "-");
  EXPECT_EQ(Field(12053, kKindFieldInputPage), "-");
  EXPECT_EQ(Field(13005, kKindFieldInLeaveBalances), "Да"_cp.view());
  // The lower-case yes already counts, so it must stay as written, while the no of 13005 is
  // replaced.
  EXPECT_EQ(Field(13010, kKindFieldInLeaveBalances), "да"_cp.view());
}

TEST_F(BuiltInKindsTest, SumGroupTenOfTheBasicKinds) {
  RegisterPayments(OldPayments());
  EnsureBuiltInPaymentKinds();
  EXPECT_EQ(Field(10000, kKindFieldSumGroups), "1100000001");
  EXPECT_EQ(Field(10005, kKindFieldSumGroups), "000000000100");
  // The old record has no sum groups at all, so the ten characters are built from an empty text.
  EXPECT_EQ(Field(12000, kKindFieldSumGroups), "0000000001");
}

TEST_F(BuiltInKindsTest, MissingTemplatesSkipOnlyTheirKinds) {
  // One template is enough for a chain: 10156 is copied from 10155 and 10190 from 10156. The chain
  // from 14025 over 14026 to 14013 has no start here, so 14013 must be missing.
  RegisterPayments({KindRecord(10155, "1", "ДТВ Коледа"_cp).Text(2, "10155")});
  EnsureBuiltInPaymentKinds();
  EXPECT_FALSE(HasKind(10158));
  EXPECT_FALSE(HasKind(14013));
  EXPECT_TRUE(HasKind(10156));
  EXPECT_TRUE(HasKind(10190));
  // Without 10185, 10187 is made fresh: no class, so it is no accrual.
  EXPECT_TRUE(HasKind(10187));
  EXPECT_FALSE(HasField(10187, kKindFieldClass));
  EXPECT_EQ(Field(10187, kKindFieldMethod), "1");
  // Fresh kinds need no template and are added even to this nearly empty table.
  EXPECT_TRUE(HasKind(14065));
  EXPECT_TRUE(HasKind(14580));
}

TEST_F(BuiltInKindsTest, TheInputFieldOf10195IsCorrected) {
  // The kind exists already, so AddCopy passes it over and only the separate correction can change
  // the input from 10155.
  RegisterPayments({KindRecord(10195, "1", "13-та заплата"_cp).Text(2, "10155")});
  EnsureBuiltInPaymentKinds();
  EXPECT_EQ(Field(10195, kKindFieldInput), "10195");
}

TEST(ReplaceFirstSubstring, Cases) {
  struct Case {
    std::string text;
    std::string_view find, replacement;
    bool result;
    std::string after;
  };
  // Besides the plain replacement, the cases cover a match over the whole text with an empty
  // replacement, which counts as a change, and the inputs that must return false and leave the
  // text as it was.
  const Case cases[] = {
      {"abcabc", "b", "XY", true, "aXYcabc"}, {"abc", "abc", "", true, ""},
      {"abc", "abcd", "x", false, "abc"},     {"", "a", "x", false, ""},
      {"abc", "", "x", false, "abc"},         {"abc", "z", "x", false, "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceFirstSubstring(text, c.find, c.replacement), c.result) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

}  // namespace
