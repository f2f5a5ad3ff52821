/*
 * Translates between the stored text fields of a payment kind record and the choices of an editing
 * form, and decides which of those choices are locked. The Read functions turn field text into
 * numbers or lists, and the Store functions write a whole choice back field by field, mostly
 * through StoreField, which reads each value again to learn whether it fitted. The lock and rule
 * functions look only at codes, item numbers and flags and never touch a record.
 */
#include "payroll/entry/payment_item_fields.h"

#include <algorithm>
#include <array>

#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "platform/numtext.h"

// The null text ends the list, not the number, because 0 is also a real choice. The numbers are
// what is stored, so they must not be renumbered to close the gap at 5.
const ComboListEntry kAccrualCalcTypes[] = {
    {0, "Няма изчисления (сумата се въвежда)"_cp.c_str()},
    {1, "Процент върху заплатата"_cp.c_str()},
    {2, "Процент върху минималната заплата"_cp.c_str()},
    {3, "Процент върху бр. тр. възнагр."_cp.c_str()},
    {4, "Сума за отработен ден"_cp.c_str()},
    {6, "Процент върху сумата СБКО"_cp.c_str()},
    {0, nullptr},
};

const ComboListEntry kAbsenceCalcTypes[] = {
    {0, "Не се заплаща"_cp.c_str()},
    {1, "Като редовен отпуск"_cp.c_str()},
    {2, "Като болнични"_cp.c_str()},
    {3, "Като трудова злополука"_cp.c_str()},
    {4, "Като бременност и раждане"_cp.c_str()},
    {5, "Като отглеждане на дете до 2 г."_cp.c_str()},
    {6, "Изплаща се дневна сума"_cp.c_str()},
    {0, nullptr},
};

const ComboListEntry kDeductionCalcTypes[] = {
    {0, "Няма изчисления (сумата се въвежда)"_cp.c_str()},
    {1, "Процент върху осигурителната сума"_cp.c_str()},
    {2, "Процент върху заплатата"_cp.c_str()},
    {0, nullptr},
};

// The stored number is not the position: 3 stands last, after 5. Choices have to be matched by
// number.
const ComboListEntry kTaxReductions[] = {
    {0, "Не се намалява"_cp.c_str()},
    {1, "Намалява се с цялата сума"_cp.c_str()},
    {2, "Намалява се до 10% (добр. пенсионно)"_cp.c_str()},
    {4, "Намалява се до 10% (за БПК)"_cp.c_str()},
    {5, "Намалява се до 10% (добр. здравно)"_cp.c_str()},
    {3, "Намалява се до 10% (застр. \"Живот\")"_cp.c_str()},
    {0, nullptr},
};

const ComboListEntry kDeclarationDayGroups[] = {
    {1, "16.1 Отработени и други дни с осигурителни вноски"_cp.c_str()},
    {2, "16.2 Дни във временна неработоспособност (без дните по 16.5)"_cp.c_str()},
    {3, "16.3 Дни за отглеждане на малко дете"_cp.c_str()},
    {4, "16.4 Дни без осигурителни вноски, зачетени за осиг. стаж"_cp.c_str()},
    {5, "16.5 Дни в неплатен отпуск зачетени за трудов стаж"_cp.c_str()},
    {6, "16.6 Дни в професионална болест"_cp.c_str()},
    {0, nullptr},
};

namespace {

// The number is the sum's place in the participation text, counted from 1, so the gap at 6 must
// stay. The overtime base must remain last, because ParticipationSums leaves it out by dropping
// the final entry.
const std::array<ParticipationSum, 10> kSums = {{
    {1, "Брутно трудово възнаграждение"_cp},
    {2, "Обща облагаема сума"_cp},
    {3, "Базова сума за отпуск"_cp},
    {4, "Осигурителна сума"_cp},
    {5, "Осиг. сума при социални разходи"_cp},
    {7, "Осиг. сума при болнични за ЗО"_cp},
    {8, "Осиг. сума при неплатен отпуск (служител)"_cp},
    {9, "Осиг. сума при неплатен отпуск (работодател)"_cp},
    {10, "Сума, от която се изчислява СБКО"_cp},
    {11, "Сума, от която се изчислява извънреден труд"_cp},
}};

// These are item numbers, while the list after it holds payment codes; GetAccrualLocks compares
// each with its own argument.
constexpr std::array<int, 8> kStandardAccruals = {1000, 1005, 1140, 1145, 1150, 1155, 1300, 1310};
constexpr std::array<std::uint32_t, 11> kGeneratedAccruals = {
    10140, 10145, 10150, 10155, 10156, 10142, 10315, 10210, 10320, 10190, 10195};
constexpr std::array<int, 23> kStandardAbsences = {2000, 2001, 2005, 2006, 2010, 2011, 2050, 2055,
                                                   2060, 2061, 2085, 2090, 2100, 2125, 2130, 2135,
                                                   2140, 2145, 2150, 2155, 2160, 2165, 2170};

constexpr std::uint32_t kSeniorityCode = 10005;

template <class List, class T>
bool Contains(const List& list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool StartsWithYes(std::string_view text) {
  if (text.empty()) return false;
  // The text is in a single-byte code page, so one byte is the whole letter. Capital and small
  // forms both count.
  const auto c = static_cast<unsigned char>(text[0]);
  return c == static_cast<unsigned char>("Д"_cp.view()[0]) ||
         c == static_cast<unsigned char>("д"_cp.view()[0]);
}

std::string Decimal(std::int64_t value) {
  return StrPrintf("%lld", static_cast<long long>(value));
}

std::string_view Yes(bool yes) {
  return yes ? "Да"_cp.view() : std::string_view();
}

// The fund type as stored: its index as "%u" when above 0 and one of the
// list's, else nothing.
std::string FundTypeText(int index, int listSize) {
  // Index 0 and indexes past the list are stored as empty text. With a list size of 3, index 2
  // gives "2" and index 3 gives nothing.
  return index > 0 && index < listSize ? StrPrintf("%u", unsigned(index)) : std::string();
}

}  // namespace

std::span<const ParticipationSum> ParticipationSums(bool withOvertimeBase) {
  return std::span<const ParticipationSum>(kSums).first(withOvertimeBase ? kSums.size()
                                                                         : kSums.size() - 1);
}

// A text beginning with the yes letter counts as 1. Otherwise only the first character matters:
// "2" gives 2, while an empty or other text gives 0.
int ReadPaidForDays(ConstRecordSpan record) {
  const std::string text = GetFieldText(record, kKindFieldPaidFor);
  if (StartsWithYes(text)) return 1;
  if (text.empty()) return 0;
  return text[0] == '1' ? 1 : text[0] == '2' ? 2 : 0;
}

int ReadFundType(ConstRecordSpan record) {
  const std::string text = GetFieldText(record, kKindFieldFundType);
  // Has to come before the conversion to a number, since a yes text is not numeric but means type
  // 1.
  if (StartsWithYes(text)) return 1;
  return TextToInt(text);
}

bool IsYesField(ConstRecordSpan record, std::int16_t tag) {
  // An exact match, stricter than StartsWithYes: a small first letter or a longer word is not a
  // yes here.
  return GetFieldText(record, tag) == "Да"_cp.view();
}

// Each '1' marks the sum whose number is its position counted from 1, so "1101" gives 1, 2 and 4.
std::vector<int> ReadParticipation(ConstRecordSpan record) {
  const std::string text = GetFieldText(record, kKindFieldSumGroups);
  std::vector<int> sums;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '1') sums.push_back(int(i) + 1);
  return sums;
}

// The inverse of ReadParticipation. The text reaches only as far as the highest sum: 1, 2 and 4
// give "1101", 4 alone gives "0001", and no sums give an empty text. Order and duplicates do not
// matter.
std::string ParticipationText(std::span<const int> checkedSums) {
  std::string text;
  for (int sum : checkedSums) {
    if (sum < 1) continue;
    const auto at = std::size_t(sum - 1);
    if (text.size() <= at) text.resize(at + 1, '0');
    text[at] = '1';
  }
  return text;
}

int ReadReportCode(ConstRecordSpan record) {
  // The fixed code wins over whatever the record holds.
  if (IsEmployerPaidSickCode(GetRecordId(record))) return kEmployerPaidSickReportCode;
  const std::int32_t value = GetFieldInt(record, kKindFieldReportCode, 2);
  // Stored values outside 101 to 199 are reported as 0, no code.
  return value >= 101 && value <= 199 ? value : 0;
}

AccrualLocks GetAccrualLocks(std::uint32_t code, int itemNumber) {
  AccrualLocks locks;
  if (Contains(kStandardAccruals, itemNumber)) {
    locks.fullName = locks.calcType = locks.paidFor = locks.keptAtClose = locks.fundType = true;
    // The standard seniority item keeps its last sum open, while the other standard items have all
    // their sums locked.
    if (code == kSeniorityCode)
      locks.sumsButLast = true;
    else
      locks.sums = true;
  }
  // Locks only add up: these two codes lose just the name here and keep whatever was locked above.
  if (code == 10110 || code == 10215) locks.fullName = true;
  if (Contains(kGeneratedAccruals, code)) {
    locks.fullName = locks.calcType = locks.paidFor = locks.keptAtClose = locks.fundType = true;
    locks.sums = true;
  }
  return locks;
}

bool OffersOvertimeBase(std::uint32_t code, int calcType) {
  return !IsGeneratedPaymentKind(code) && !IsMasterCorrectionKind(code) && calcType == 0;
}

bool IsAbsenceLocked(std::uint32_t code, std::string_view itemNumberField) {
  // Decided before the lists, so even 12057 and 12117 stay unlocked when the item number is empty.
  if (itemNumberField.empty() || IsEmployerPaidSickKind(code)) return false;
  return Contains(kStandardAbsences, TextToInt(itemNumberField)) || code == 12057 || code == 12117;
}

bool IsDeductionEditable(std::uint32_t code) {
  // Both ends of each range count, 16000 included. Of the 14000 codes only the three named ones
  // can be edited.
  return code == 14125 || code == 14130 || code == 14135 || (code >= 11000 && code <= 11999) ||
         (code >= 13000 && code <= 13999) || (code >= 15000 && code <= 16000);
}

bool StoreField(RecordSpan record, std::int16_t tag, std::string_view text) {
  // Cut before storing and comparing, so a text of 300 characters is stored as its first 255 and
  // still returns true. False means that the record did not take the text, for example for want of
  // room.
  text = text.substr(0, 255);
  SetFieldText(record, tag, text, record.size());
  return GetFieldText(record, tag) == text;
}

bool StoreAccrualFields(RecordSpan record, const AccrualChoice& choice) {
  bool fits = StoreField(record, kKindFieldFullName, choice.fullName);
  // The store stands before "&& fits" so that it runs even after an earlier failure. A false
  // result therefore means a record that may be partly changed, not one left as it was.
  fits = StoreField(record, kKindFieldShortName, choice.shortName) && fits;
  // A disabled calculation type leaves the stored method untouched.
  if (choice.calcTypeEnabled)
    fits = StoreField(record, kKindFieldMethod, Decimal(choice.calcType)) && fits;
  fits = StoreField(record, kKindFieldPaidFor,
                    choice.paidFor == 1   ? "1"
                    : choice.paidFor == 2 ? "2"
                                          : "") &&
         fits;
  fits = StoreField(record, kKindFieldFundType, FundTypeText(choice.fundType, 3)) && fits;
  fits = StoreField(record, kKindFieldKeptAtClose, Yes(choice.keptAtClose)) && fits;
  return StoreParticipation(record, choice.sums) && fits;
}

bool StoreAbsenceFields(RecordSpan record, const AbsenceChoice& choice) {
  bool fits = StoreField(record, kKindFieldFullName, choice.fullName);
  fits = StoreField(record, kKindFieldShortName, choice.shortName) && fits;
  fits = StoreField(record, kKindFieldMethod, Decimal(choice.calcType)) && fits;
  // Only a daily amount needs an entry by the user: the input field then gets the record's own
  // number and page "2"; otherwise the input is emptied and the page is "-".
  const bool daily = choice.calcType == kDailyAmountCalcType;
  fits = StoreField(record, kKindFieldInput, daily ? Decimal(GetRecordId(record)) : "") && fits;
  fits = StoreField(record, kKindFieldSecondInput, "") && fits;
  fits = StoreField(record, kKindFieldInputPage, daily ? "2" : "-") && fits;
  if (choice.dayGroupEnabled)
    fits = StoreField(record, kKindFieldDayCategory, Decimal(choice.dayGroup)) && fits;
  fits = StoreField(record, kKindFieldCountsForService, Yes(choice.countsForService)) && fits;
  // A list size of 2 lets only type 1 through, where accruals also allow 2.
  return StoreField(record, kKindFieldFundType, FundTypeText(choice.fundType, 2)) && fits;
}

bool StoreParticipation(RecordSpan record, std::span<const int> sums) {
  return StoreField(record, kKindFieldSumGroups, ParticipationText(sums));
}

bool StoreDeductionFields(RecordSpan record, const DeductionChoice& choice) {
  bool fits = StoreField(record, kKindFieldFullName, choice.fullName);
  fits = StoreField(record, kKindFieldShortName, choice.shortName) && fits;
  if (choice.calcTypeEnabled)
    fits = StoreField(record, kKindFieldMethod, Decimal(choice.calcType)) && fits;
  fits = StoreField(record, kKindFieldTaxReduction, Decimal(choice.reduction)) && fits;
  return StoreField(record, kKindFieldKeptAtClose, Yes(choice.keptAtClose)) && fits;
}

// The order decides: the employer-paid sick codes come first whatever the flags say, and a
// conflict arises only for a non-taxed payment that also counts in the taxable sum.
ReportCodeRule GetReportCodeRule(std::uint32_t code, bool nonTaxed, bool inTaxableSum) {
  if (IsEmployerPaidSickCode(code)) return ReportCodeRule::EmployerPaidSick;
  if (!nonTaxed) return ReportCodeRule::NotNonTaxed;
  return inTaxableSum ? ReportCodeRule::Conflict : ReportCodeRule::Typed;
}

bool StoreReportCode(RecordSpan record, int code) {
  // Code 0 writes the field without data and is not read back.
  if (code == 0) {
    SetField(record, kKindFieldReportCode, nullptr, 0, record.size());
    return true;
  }
  SetFieldInt(record, kKindFieldReportCode, code, 2, record.size());
  // Two bytes are kept, so a code too large for them does not read back equal and gives false. The
  // range 101 to 199 is applied by ReadReportCode, not here.
  return GetFieldInt(record, kKindFieldReportCode, 2) == code;
}
