/*
 * Brings the payment kinds table to the full built-in set by adding absent records, correcting
 * fields of present ones and normalising names and input fields across the table. The steps share
 * no state in memory: the table itself is what they share, so a record stored by one step can be
 * the template or the target of a later one. Additions go through AddFresh or AddCopy, which leave
 * an existing code alone, and corrections compare before they store, which is what makes a
 * repeated run harmless. EnsureBuiltInPaymentKinds fixes the order, and several steps depend on
 * it.
 */
#include "payroll/engine/builtin_kinds.h"

#include <array>
#include <cstdint>
#include <initializer_list>

#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/record_text.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"

namespace {

constexpr TableId kTable = kTablePaymentKinds;

// A field to set; an empty text removes the field.
struct KindField {
  FieldTag tag;
  // Only a view: the characters must outlive the call that receives the list, so computed codes
  // and numbers are kept in named strings by the callers.
  std::string_view text;
};
using Fields = std::initializer_list<KindField>;

// A negative index means the table has no such code. The add helpers rest on this test, so a kind
// that is already stored keeps whatever fields it has.
bool Absent(std::uint32_t code) {
  return TableIndexOfId(kTable, code) < 0;
}

std::string CodeText(std::uint32_t code) {
  return StrPrintf("%u", code);
}
// The kind number of most built-in kinds: the code less 10000.
std::string KindNumberText(std::uint32_t code) {
  // The subtraction is unsigned, so the code must be at least 10000 or the result wraps to a huge
  // number. 14065 gives "4065" and 10400 gives "400".
  return StrPrintf("%u", code - 10000);
}

void SetText(RecordBuffer& record, FieldTag tag, std::string_view text) {
  SetFieldText(record, tag, text, record.size());
}

// The names go in after the list and only when not empty, so an empty name leaves what the record
// holds, whereas an empty text in the list removes its field.
void ApplyFields(RecordBuffer& record, Fields fields, std::string_view fullName,
                 std::string_view shortName) {
  for (const KindField& f : fields) SetText(record, f.tag, f.text);
  if (!fullName.empty()) SetText(record, kKindFieldFullName, fullName);
  if (!shortName.empty()) SetText(record, kKindFieldShortName, shortName);
}

// A new record of the code with the fields, when the code is absent.
void AddFresh(std::uint32_t code, Fields fields, std::string_view fullName,
              std::string_view shortName) {
  if (!Absent(code)) return;
  RecordBuffer record{};
  // Gives the starting record for this code. Its copy below is the base of the store, so it must
  // be taken before ApplyFields changes the record.
  TableFreshRecord(kTable, code, record);
  // The other program may store the kind first: only these fields go over
  // its record.
  const RecordBuffer fresh = record;
  ApplyFields(record, fields, fullName, shortName);
  (void)TableWriteRecord(kTable, StoreBase(false, fresh), record);
}

// A copy of the template's record under the code with the fields set or
// removed on top, when the code is absent and the template exists.  Empty
// names keep the template's.
void AddCopy(std::uint32_t code, std::uint32_t templateCode, Fields fields,
             std::string_view fullName, std::string_view shortName) {
  if (!Absent(code)) return;
  RecordBuffer record{}, fresh{};
  // A template that is absent or unreadable ends the step here with nothing stored; a later run
  // can still add the kind once the template exists.
  if (!TableReadRecord(kTable, templateCode, record)) return;
  // The record read still carries the template's code, so it needs its own before it is stored.
  SetRecordId(code, record);
  ApplyFields(record, fields, fullName, shortName);
  // The base is an empty new record of this code, not the template, so the fields taken over from
  // the template count as changes to store too.
  TableFreshRecord(kTable, code, fresh);
  (void)TableWriteRecord(kTable, StoreBase(false, fresh), record);
}

// The input fields of an absence kind, which the absences' rule sets
// (NormaliseAllKinds) whatever kind it is.
bool SetByTheAbsencesRule(ConstRecordSpan record, FieldTag tag) {
  // The class is read from the record itself, so the same tag can be left alone in an absence and
  // corrected in any other kind.
  return GetFieldNumber(record, kKindFieldClass) == kKindAbsence &&
         (tag == kKindFieldInput || tag == kKindFieldSecondInput || tag == kKindFieldInputPage);
}

// Sets the fields of an existing record where they differ, and stores it
// when any did.  A field the absences' rule sets is left to it: two rules
// that stored a field each their way would store it again at each build of
// the catalogue, which each store starts again.
void CorrectFields(std::uint32_t code, Fields fields, bool write) {
  RecordBuffer record{};
  if (Absent(code) || !TableReadRecord(kTable, code, record)) return;
  // Kept before the loop edits the record, because the store below needs the state that was read
  // as its base.
  const RecordBuffer read = record;
  bool changed = false;
  for (const KindField& f : fields) {
    // The comparison is on the exact text, so a field that already holds the wanted value causes
    // no store. That is what lets the callers run this on each start without touching the file
    // again.
    if (SetByTheAbsencesRule(record, f.tag) || GetFieldText(record, f.tag) == f.text) continue;
    SetText(record, f.tag, f.text);
    changed = true;
  }
  if (!changed) return;
  if (write)
    (void)TableWriteRecord(kTable, StoreBase(true, read), record);
  else
    (void)TableUpdateRecord(kTable, read, record);
}

void AddCardTransfers() {
  struct Bank {
    std::uint32_t code;
    std::string_view word;
  };
  static constexpr std::array<Bank, 20> kBanks = {{
      {14065, "ЦКБ"_cp},
      {14072, "Търговска банка Д"_cp},
      {14070, "Прокредит банк"_cp},
      {14073, "ТБ Алианц"_cp},
      {14075, "ПИБ"_cp},
      {14074, "Креди Агрикол"_cp},
      {14080, "KBC Банк"_cp},
      {14076, "Тексимбанк"_cp},
      {14085, "СИБанк"_cp},
      {14077, "Токуда банк"_cp},
      {14090, "Инвест банк"_cp},
      {14078, "Ти Би Ай Банк"_cp},
      {14095, "Корпоративна банка"_cp},
      {14079, "iCard AD"},
      {14032, "Юнион банк"_cp},
      {14081, "Easypay"},
      {14037, "Алфа банк"_cp},
      {14082, "БАКБ"_cp},
      {14042, "Банка Пиреос"_cp},
      {14062, "Асет Банк"_cp},
  }};
  // Both names are put together from a common prefix and the bank's word, so a new bank needs only
  // a row above. For 14065 the kind number comes out as "4065".
  for (const Bank& bank : kBanks) {
    const std::string fullName = std::string("Превод за ЕДК към "_cp) + std::string(bank.word);
    const std::string shortName = std::string("ЕДК - "_cp) + std::string(bank.word);
    const std::string number = KindNumberText(bank.code);
    AddFresh(bank.code,
             {{kKindFieldClass, "3"},
              {kKindFieldInputPage, "5"},
              {kKindFieldMethod, "0"},
              {kKindFieldNumber, number}},
             fullName, shortName);
  }
  // These two codes are not in the table above and are only renamed where they exist. Their short
  // names stay as stored.
  CorrectFields(14040, {{kKindFieldFullName, "Превод за ЕДК към УниКредит Булбанк"_cp}}, false);
  CorrectFields(14060, {{kKindFieldFullName, "Превод за ЕДК към Юробанк И Еф Джи"_cp}}, false);
}

// Kinds derived from templates that the data folder must already hold. The kind numbers are
// written out because they do not all follow KindNumberText: 10158 takes "1158", where the code
// less 10000 would be 158. The names of 14001 still use the old abbreviation, which
// NormaliseAllKinds replaces later in the same run.
void AddLegalKinds() {
  AddCopy(10158, 10160,
          {{kKindFieldInput, "10158"}, {kKindFieldNumber, "1158"}, {kKindFieldSumGroups, "0101"}},
          "Обезщетение при съкращение (чл. 222, ал. 1 КТ)"_cp, "Обезщ. по чл. 222, ал. 1 КТ"_cp);
  AddCopy(12057, 12055, {{kKindFieldNumber, "12057"}},
          "Отглеждане на дете до 8 г. от бащата (чл. 164в, ал.1 КТ)"_cp,
          "Отгл. на дете до 8 г. от бащата"_cp);
  AddCopy(14001, 14000, {{kKindFieldNumber, "14001"}}, "Допълнителен данък по ЗОДФЛ (II ТД)"_cp,
          "Доп. данък по ЗОДФЛ (II ТД)"_cp);
  AddCopy(12101, 12100, {{kKindFieldNumber, "2101"}},
          "Непл. отп. за дете до 2 г. (чл. 165, ал. 1 КТ)"_cp, "Непл. отп. за дете до 2 г."_cp);
  AddCopy(12102, 12100, {{kKindFieldNumber, "2102"}},
          "Непл. отп. за дете от 3 до 8 г. (чл. 167а КТ)"_cp, "Непл. отп. за дете от 3 до 8 г."_cp);
  AddCopy(12117, 12100, {{kKindFieldNumber, "2117"}, {kKindFieldDayCategory, "4"}},
          "Неплатен отпуск при престой"_cp, "Непл. отп. при престой"_cp);
  AddCopy(14170, 14165, {{kKindFieldNumber, "4170"}, {kKindFieldSecondInput, "14607"}},
          "Лична вноска за ФГВРС"_cp, "Лична вноска за ФГВРС"_cp);
  AddCopy(14375, 14370, {{kKindFieldNumber, "4375"}}, "Корекция на вноската за ФГВРС"_cp,
          "Корекция на вн. за ФГВРС"_cp);
}

void AddDonations() {
  struct Donation {
    std::uint32_t code;
    std::string_view fullName;
    std::string_view shortName;
  };
  static constexpr std::array<Donation, 3> kDonations = {{
      {14205, "Дарение чл. 22, ал. 1, т. 1"_cp, "Дарение (5 %)"_cp},
      {14207, "Дарение чл. 22, ал. 1, т. 2"_cp, "Дарение (15 %)"_cp},
      {14210, "Дарение чл. 22, ал. 1, т. 3"_cp, "Дарение (50 %)"_cp},
  }};
  for (const Donation& d : kDonations) {
    // An absent donation kind is built whole, while one already there gets only its full name
    // corrected, so its short name and other fields survive.
    if (Absent(d.code)) {
      const std::string code = CodeText(d.code), number = KindNumberText(d.code);
      AddFresh(d.code,
               {{kKindFieldClass, "3"},
                {kKindFieldInput, code},
                {kKindFieldInputPage, "3"},
                {kKindFieldKeptAtClose, "Да"_cp},
                {kKindFieldNumber, number}},
               d.fullName, d.shortName);
    } else {
      CorrectFields(d.code, {{kKindFieldFullName, d.fullName}}, true);
    }
  }
}

void AddFurtherKinds() {
  AddFresh(14400, {{kKindFieldClass, "3"}, {kKindFieldInput, "14702"}},
           "Годишно изравнявяне на ДДФЛ"_cp, "Год. изравн. ДДФЛ"_cp);
  AddFresh(14403, {{kKindFieldClass, "3"}, {kKindFieldInput, "14705"}, {kKindFieldInputPage, "3"}},
           "Възстановен данък за деца"_cp, "Възст. данък за деца"_cp);
  AddCopy(12175, 12155, {{kKindFieldNumber, "2175"}, {kKindFieldDayCategory, "6"}},
          "Професионална болест"_cp, "Проф. болест"_cp);
  AddCopy(12180, 12160, {{kKindFieldNumber, "2180"}, {kKindFieldDayCategory, "6"}},
          "Професионална болест - работодател"_cp, "Проф. болест (раб.)"_cp);
  // The template is a kind of another class, so class, method and input fields are all replaced.
  // Class 2 with method 6, the kind's own code as input and page "2" are exactly what
  // NormaliseAllKinds demands of an absence; other values here would be rewritten by it.
  AddCopy(12051, 14370,
          {{kKindFieldClass, "2"},
           {kKindFieldMethod, "6"},
           {kKindFieldInput, "12051"},
           {kKindFieldInputPage, "2"},
           {kKindFieldNumber, "2051"},
           {kKindFieldDayCategory, "2"},
           {kKindFieldSumGroups, "0000001"},
           {kKindFieldCountsForService, "Да"_cp},
           {kKindFieldInLeaveBalances, "Да"_cp}},
          "Отпуск за бременност и раждане (§3а, ал.2 КТ)"_cp, "БР - продължение до 315 дни"_cp);
  AddFresh(12053,
           {{kKindFieldClass, "2"},
            {kKindFieldMethod, "0"},
            {kKindFieldNumber, "2053"},
            {kKindFieldDayCategory, "1"},
            {kKindFieldCountsForService, "Да"_cp},
            {kKindFieldInLeaveBalances, "Да"_cp},
            {kKindFieldOrderPrinted, "Да"_cp}},
           "Отпуск за бащата при раждане на дете (чл. 163, ал. 7 КТ)"_cp,
           "Отпуск по чл. 163, ал. 7 КТ"_cp);
  AddCopy(10215, 10110, {{kKindFieldInput, "10215"}, {kKindFieldNumber, "215"}},
          "ДТВ за извънреден труд (чл. 262 КТ)"_cp, "ДТВ за извънреден труд"_cp);
  AddCopy(10156, 10155, {{kKindFieldInput, "10156"}, {kKindFieldNumber, "156"}},
          "Диференцирано заплащане"_cp, "Диференцирано заплащане"_cp);
  // Needs 10156, which the call above adds, so the two must stay in this order. The empty texts
  // drop the second input field and the kind number inherited from 10156.
  AddCopy(10190, 10156,
          {{kKindFieldInput, "10157"}, {kKindFieldSecondInput, {}}, {kKindFieldNumber, {}}},
          "ДТВ за постигнати резултати от труда (от 2024 г.)"_cp, "ДТВ - постигнати резултати"_cp);
  AddCopy(10195, 10155,
          {{kKindFieldInput, "10195"}, {kKindFieldSecondInput, {}}, {kKindFieldNumber, {}}},
          "13-та заплата (от 2024 г.)"_cp, "13-та заплата"_cp);
  {
    RecordBuffer record{};
    // AddCopy leaves an existing 10195 alone, so a record stored with another input, such as
    // 10155, is put right here. A record just created already holds 10195 and is passed over.
    if (!Absent(10195) && TableReadRecord(kTable, 10195, record) &&
        GetFieldNumber(record, kKindFieldInput) != 10195)
      CorrectFields(10195, {{kKindFieldInput, "10195"}}, true);
  }
  AddCopy(10325, 10300, {{kKindFieldNumber, {}}}, "ДТВ - постигнати резултати за мин. месеци"_cp,
          "ДТВ пост. рез. за мин. месеци"_cp);
  AddCopy(10330, 10300, {}, "Корекция на 13-та заплата"_cp, "Корекция 13-та заплата"_cp);
  // 14013 is a copy of 14026, itself built-in: 14026 comes first so that one
  // run brings any data folder to the whole set.
  AddCopy(14026, 14025, {{kKindFieldNumber, "156"}}, "Аванс Диференцирано заплащане"_cp,
          "Аванс Диференц. заплащане"_cp);
  // The empty texts matter here: 14026 carries the kind number "156" and may carry input fields
  // from 14025, and without their removal 14013 would take them over.
  AddCopy(14013, 14026,
          {{kKindFieldNumber, {}}, {kKindFieldInput, {}}, {kKindFieldSecondInput, {}}},
          "Аванс - ДТВ постигнати резултати"_cp, "Аванс - ДТВ постигнати резултати"_cp);
  AddCopy(14028, 14025,
          {{kKindFieldNumber, {}}, {kKindFieldInput, {}}, {kKindFieldSecondInput, {}}},
          "Аванс 13-та заплата"_cp, "Аванс 13-та заплата"_cp);
  AddCopy(10142, 10140, {{kKindFieldInput, "10142"}, {kKindFieldNumber, "142"}},
          "ДТВ - 1-ви ноември"_cp, "ДТВ - 1-ви ноември"_cp);
  AddCopy(14012, 14010, {{kKindFieldNumber, "142"}}, "Аванс ДТВ - 1-ви ноември"_cp,
          "Аванс ДТВ - 1.11."_cp);
  {
    // The list is declared straight from the braces, so its elements live as long as the variable
    // and both branches below can use it.
    const Fields fields = {{kKindFieldNumber, "10187"},
                           {kKindFieldMethod, "1"},
                           {kKindFieldPaidFor, "2"},
                           {kKindFieldInput, "10187"},
                           {kKindFieldSecondInput, {}}};
    const std::string_view fullName = "СБКО (без осиг. вноски от работодател)"_cp,
                           shortName = "СБКО (без ОВ от р-л)"_cp;
    // With 10185 present the new kind inherits its remaining fields, the class among them. Without
    // it the kind is still made, but holds only the fields listed here and therefore no class.
    if (Absent(10185))
      AddFresh(10187, fields, fullName, shortName);
    else
      AddCopy(10187, 10185, fields, fullName, shortName);
  }
  AddCopy(10315, 10300, {{kKindFieldNumber, "315"}}, "Корекция СБКО"_cp, "Корекция СБКО"_cp);
  AddFresh(14230,
           {{kKindFieldClass, "3"},
            {kKindFieldInput, "14230"},
            {kKindFieldMethod, "-"},
            {kKindFieldTaxReduction, "3"},
            {kKindFieldKeptAtClose, "Да"_cp}},
           "Премия по застраховка \"Живот\""_cp, "Премия по ЗЖ"_cp);
  AddFresh(10210,
           {{kKindFieldClass, "1"},
            {kKindFieldInput, "10210"},
            {kKindFieldMethod, "-"},
            {kKindFieldKeptAtClose, "Да"_cp},
            {kKindFieldNumber, "210"}},
           "Субсидия по чл.240, ал.4 КЗ"_cp, "Субсидия чл.240, ал.4 КЗ"_cp);
  AddCopy(10320, 10300,
          {{kKindFieldMethod, "-"}, {kKindFieldFundType, {}}, {kKindFieldNumber, "320"}},
          "Корекция на субсидия (ЗЖ)"_cp, "Корекция субсидия (ЗЖ)"_cp);
  AddCopy(14380, 14305,
          {{kKindFieldMethod, "-"},
           {kKindFieldTaxReduction, "3"},
           {kKindFieldKeptAtClose, "Да"_cp},
           {kKindFieldNumber, "4380"}},
          "Корекция на премия (ЗЖ)"_cp, "Корекция премия (ЗЖ)"_cp);
  // Empty names keep those of 12085, so this must run before RenameUnpaidLeaveTo2018. Otherwise
  // the new kind would inherit names that say it ends in 2018.
  AddCopy(12087, 12085, {{kKindFieldDayCategory, "5"}}, {}, {});
}

void RenameUnpaidLeaveTo2018() {
  CorrectFields(12085,
                {{kKindFieldFullName, "Неплатен отпуск до 30 раб. дни (чл. 160 КТ) (до 2018)"_cp},
                 {kKindFieldShortName, "Непл. отп. до 30 дни (до 2018)"_cp}},
                false);
}

// The law's new abbreviation in the names, and the input fields of absences.
void NormaliseAllKinds() {
  // Walks the table by position until a zero code marks the end. The loop changes fields but no
  // codes, and adds or removes no records, so the positions stay valid while it stores.
  for (int n = 0;; ++n) {
    const std::uint32_t code = TableRecordIdAt(kTable, n);
    if (code == 0) break;
    RecordBuffer record{};
    if (!TableReadRecord(kTable, code, record)) continue;
    RecordBuffer read = record;
    bool changed = false;
    for (const FieldTag tag : {kKindFieldFullName, kKindFieldShortName}) {
      std::string name = GetFieldText(record, tag);
      // The two loops below end because neither replacement contains the text it replaces: "ЗДДФЛ"
      // has no "ЗОДФЛ" in it and "ДЗДДФЛ" has no "ДОДФЛ". A new pair of abbreviations must keep to
      // this.
      bool renamed = false;
      // Every occurrence, so that a second run finds nothing left to change.
      while (ReplaceFirstSubstring(name, "ЗОДФЛ"_cp, "ЗДДФЛ"_cp)) renamed = true;
      while (ReplaceFirstSubstring(name, "ДОДФЛ"_cp, "ДЗДДФЛ"_cp)) renamed = true;
      if (renamed) {
        SetText(record, tag, name);
        changed = true;
      }
    }
    if (GetFieldNumber(record, kKindFieldClass) == kKindAbsence) {
      // Method 6 makes an absence take its input under its own code on page "2"; with any other
      // method both input fields are removed and the page is "-". So 12055 with method 6 gets
      // input "12055", and 12000 with method 1 gets none.
      const bool ownCode = GetFieldNumber(record, kKindFieldMethod) == 6;
      const std::string input = ownCode ? CodeText(code) : std::string();
      const std::string_view page = ownCode ? "2" : "-";
      // The three fields are compared together and rewritten together if one is off. Testing first
      // keeps a record that already conforms from being stored again.
      if (GetFieldText(record, kKindFieldInput) != input ||
          !GetFieldText(record, kKindFieldSecondInput).empty() ||
          GetFieldText(record, kKindFieldInputPage) != page) {
        SetText(record, kKindFieldInput, input);
        SetText(record, kKindFieldSecondInput, {});
        SetText(record, kKindFieldInputPage, page);
        changed = true;
      }
    }
    if (changed) {
      (void)TableUpdateRecord(kTable, read, record);
      // The flag below may need a second store of the same record, whose base must be the record
      // as just stored and not as first read.
      read = record;
    }
    // Applies to the whole range 13000 to 13999 by code alone, whatever the class. The test is for
    // a yes rather than for the exact text, so an accepted other spelling is left as it is.
    if (code >= 13000 && code <= 13999 && !GetFieldYes(record, kKindFieldInLeaveBalances)) {
      SetText(record, kKindFieldInLeaveBalances, "Да"_cp);
      (void)TableUpdateRecord(kTable, read, record);
    }
  }
}

// Sum group 10 for the basic pay and the leave kinds.
void SetSumGroupTenOfBasicKinds() {
  for (const std::uint32_t code :
       {10000u, 10005u, 12000u, 12001u, 12005u, 12006u, 12010u, 12011u, 12060u, 12061u}) {
    RecordBuffer record{};
    if (Absent(code) || !TableReadRecord(kTable, code, record)) continue;
    const std::string old = GetFieldText(record, kKindFieldSumGroups);
    std::string groups = old;
    // Each group is one character, group ten at index 9, so a shorter text is first padded with
    // zeros: "11" becomes "1100000000" and then "1100000001". A longer text keeps its tail, so
    // twelve zeros become "000000000100".
    if (groups.size() < 10) groups.resize(10, '0');
    groups[9] = '1';
    // The digit was already set, so there is nothing to store.
    if (groups == old) continue;
    const RecordBuffer read = record;
    SetText(record, kKindFieldSumGroups, groups);
    (void)TableUpdateRecord(kTable, read, record);
  }
}

}  // namespace

bool ReplaceFirstSubstring(std::string& text, std::string_view find, std::string_view replacement) {
  // The test for an empty search text is essential: std::string finds an empty text at position 0,
  // so the loops that call this until it returns false would not end.
  if (text.empty() || find.empty() || find.size() > text.size()) return false;
  const std::size_t at = text.find(find);
  if (at == std::string::npos) return false;
  text.replace(at, find.size(), replacement);
  return true;
}

void EnsureMasterCorrectionKinds() {
  struct Master {
    std::uint32_t code;
    std::string_view name;
  };
  static constexpr std::array<Master, 16> kMasters = {{
      {10400, "ТК ФРЗ"_cp},
      {10405, "ТК болнични (раб.)"_cp},
      {10410, "ТК болнични (ДОО)"_cp},
      {10415, "ТК СБКО"_cp},
      {10420, "ТК субсидия (ЗЖ)"_cp},
      {14500, "ТК на ДДФЛ"_cp},
      {14505, "ТК вноска ФП"_cp},
      {14510, "ТК вноска ФОЗМ"_cp},
      {14515, "ТК вноска ФБ"_cp},
      {14520, "ТК вноска ЗО"_cp},
      {14560, "ТК вн. ЗО непл. отп."_cp},
      {14525, "ТК вноска ДЗПО"_cp},
      {14530, "ТК вн. в/у СР за ДОО"_cp},
      {14535, "ТК вн. в/у СР за ЗО"_cp},
      {14540, "ТК вн. в/у СР за ДЗПО"_cp},
      {14580, "ТК премия (ЗЖ)"_cp},
  }};
  for (const Master& m : kMasters) {
    const std::string number = KindNumberText(m.code);
    std::string_view groups;
    // Codes without a line here keep the empty view, which ApplyFields treats as a removal, so
    // their records carry no sum groups. "1011" marks groups one, three and four.
    if (m.code == 10400) groups = "1101";
    if (m.code == 10405) groups = "1011";
    if (m.code == 10415) groups = "1";
    // The code decides the shape: below 14000 a kind is class 1 with sum groups, from 14000 on it
    // is class 3 with method 1 and no sum groups.
    if (m.code < 14000) {
      AddFresh(m.code,
               {{kKindFieldNumber, number}, {kKindFieldClass, "1"}, {kKindFieldSumGroups, groups}},
               m.name, m.name);
    } else {
      AddFresh(m.code,
               {{kKindFieldNumber, number}, {kKindFieldClass, "3"}, {kKindFieldMethod, "1"}},
               m.name, m.name);
    }
  }
}

void EnsureBuiltInPaymentKinds() {
  // A table kept off its damaged file is left as it loaded.
  if (!TableWritable(kTablePaymentKinds)) return;
  AddCardTransfers();
  AddLegalKinds();
  AddDonations();
  AddFurtherKinds();
  // Has to follow AddFurtherKinds, which copies 12085 under its earlier names.
  RenameUnpaidLeaveTo2018();
  // Has to follow the steps that add kinds, so that new absences and names with the old
  // abbreviation are normalised in this run and not only in the next. The master-correction kinds
  // can come later, since they are of class 1 or 3 and their names hold neither old abbreviation.
  NormaliseAllKinds();
  SetSumGroupTenOfBasicKinds();
  EnsureMasterCorrectionKinds();
}
