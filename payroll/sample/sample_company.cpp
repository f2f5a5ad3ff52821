#include "payroll/sample/sample_company.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/base_sums.h"
#include "payroll/engine/builtin_kinds.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/statutory.h"
#include "payroll/sample/official_calendar.h"
#include "personnel/leave/leave_days.h"
#include "personnel/leave/leave_files.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/records/absence_days_fields.h"
#include "shared/records/annex_fields.h"
#include "shared/records/bank_fields.h"
#include "shared/records/calendar_fields.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/contract_type_fields.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/lists_fields.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/recap_group_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/records/tax_table_fields.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::int32_t kTableEmployerId = 1;
constexpr std::uint16_t kPaidLeaveKind = 12000;
constexpr std::uint8_t kYearlyLeaveDays = 20;
// The absence kinds the personnel program offers for entry: paid leave,
// pregnancy and birth, child care, unpaid leave and sickness (its first
// days the payroll program books on the employer's kind).
constexpr std::array<std::uint32_t, 5> kEnteredAbsences = {kPaidLeaveKind, 12050, 12055, 12100,
                                                           12125};
// Sex.dat: the female item first, as the personal-number check expects.
constexpr std::int32_t kSexFemale = 1;
constexpr std::int32_t kSexMale = 2;
// The company works in Sofia: the EKATTE code of the place of work.
constexpr std::string_view kWorkplaceEkatte = "68134";
// The entries of the code lists written below that the records name.
// NiiTypes.dat: insured under a labour contract, which both contracts of a
// person are.
constexpr std::int32_t kInsuredUnderLabourContract = 1;
// CntrType.dat: an open-ended contract, the basis of every contract and
// agreement.
constexpr std::int32_t kOpenEndedContract = 1;
// NCEcAct.dat: the company's economic activity.
constexpr std::int32_t kCompanyActivity = 1;
// FireReasons.dat, under the codes of the agencies' list: the termination by
// agreement of the parties, the leaver's.
constexpr std::int32_t kTerminationByAgreement = 2;

// ---- records -----------------------------------------------------------------------

class Record {
 public:
  explicit Record(std::uint32_t id) {
    image_[1] = MakeRecordKey();
    SetRecordId(id, image_);
  }
  Record& Text(FieldTag tag, std::string_view text) {
    SetFieldText(image_, tag, text, image_.size());
    return *this;
  }
  Record& Int(FieldTag tag, std::int32_t value, int size) {
    SetFieldInt(image_, tag, value, size, image_.size());
    return *this;
  }
  Record& Amount(FieldTag tag, double value) { return Text(tag, FormatFixed(value, 2)); }
  RecordBuffer& Image() { return image_; }

 private:
  RecordBuffer image_{};
};

// A column descriptor of a record file.
struct Column {
  FieldTag tag;
  ValueType type;
  std::uint8_t length;  // fixed length in characters, else 0
  std::string_view codeName;
  std::string_view caption;
};

// A record file made from its columns and from records in RecordId order.
class TableFile {
 public:
  explicit TableFile(std::span<const Column> columns = {}) {
    // A table in memory takes any new column.
    for (const Column& c : columns)
      (void)table_.AddColumn(
          ColumnDescriptor::Make(c.tag, std::uint8_t(c.type), c.length, c.codeName, c.caption),
          false);
  }
  bool Add(Record& record) {
    return table_.AppendRecord(record.Image(), MeasureRecord(record.Image()), false);
  }
  bool SaveAs(std::string_view name) {
    return table_.SaveTo(GetProgramFolder() / std::string(name));
  }

 private:
  TableDataContainer table_;
};

// ---- the month --------------------------------------------------------------------------

struct Month {
  int month = 0;
  int year = 0;
  bool euro = false;
};

Month MakeMonth(int month, int year) {
  return {month, year, IsEuroPeriod(month, year)};
}
Month MonthBefore(Month m, int count) {
  for (int i = 0; i < count; ++i) PrevMonth(m.month, m.year);
  return MakeMonth(m.month, m.year);
}

// An amount given in leva and in euro, in the month's currency.
struct Money2 {
  double leva;
  double euro;
  double In(const Month& m) const { return m.euro ? euro : leva; }
};

std::string DateText(int day, int month, int year) {
  return FormatDate(day, month, year);
}

// The first Monday on or after the day of the month.
int FirstMondayFrom(int day, int month, int year) {
  while (DayOfWeek(day, month, year) != 0) ++day;
  return day;
}

// ---- the employees --------------------------------------------------------------------------

// Salaries by case, in leva and in euro.
constexpr std::array<Money2, kSampleCaseCount> kSalaries = {{
    {2000.00, 1100.00},
    {1800.00, 950.00},
    {2400.00, 1250.00},
    {1600.00, 820.00},
    {3000.00, 1550.00},
    {2000.00, 1050.00},
    {1500.00, 780.00},
    {1700.00, 870.00},
    {2200.00, 1130.00},
    {1900.00, 1000.00},
    {800.00, 420.00},
    {1900.00, 980.00},
}};

constexpr Money2 kMinimumInsurable{1213.00, 640.00};  // the employer's table, group 1
constexpr Money2 kAdvance{200.00, 100.00};
constexpr Money2 kOvertime{150.00, 80.00};
constexpr std::int32_t kCardBank = 3;

// The contributions of an employee born after 1959, as the law of 2025 and
// 2026 has them: the employee's part is a deduction whose percent is the
// SalData input of its kind (the employee column of the rates page), the
// employer's part a SalData field of its own (the employer column).
struct Contribution {
  std::uint32_t code;  // the employee's deduction
  FieldTag employee;   // its percent
  const char* employeePercent;
  FieldTag employer;
  const char* employerPercent;
};
constexpr std::array<Contribution, 9> kContributions = {{
    {14100, FieldTag{14007}, "6.58", FieldTag{14507}, "8.38"},   // ДОО, fund Pensions
    {14105, FieldTag{14008}, "1.40", FieldTag{14508}, "2.10"},   // general illness and maternity
    {14110, FieldTag{14009}, "0.40", FieldTag{14509}, "0.60"},   // unemployment
    {14115, FieldTag{14010}, "3.20", FieldTag{14510}, "4.80"},   // health
    {14120, FieldTag{14011}, "2.20", FieldTag{14511}, "2.80"},   // universal pension fund
    {14125, FieldTag{14012}, "8.38", FieldTag{14512}, "11.08"},  // ДОО on social expenses
    {14130, FieldTag{14013}, "3.20", FieldTag{14513}, "4.80"},   // health on social expenses
    {14135, FieldTag{14014}, "2.20", FieldTag{14514}, "2.80"},   // universal fund, social exp.
    {14155, FieldTag{14054}, "3.20", FieldTag{14604}, "4.80"},   // health on unpaid leave
}};
// The employer's funds without an employee's part: work accidents and
// occupational disease (the activity's rate), health on the days of
// benefits, the guaranteed receivables fund.  The teachers' pension fund is
// not the company's.
struct EmployerRate {
  FieldTag field;
  const char* percent;
};
constexpr std::array<EmployerRate, 3> kEmployerOnlyRates = {{
    {FieldTag{14601}, "0.40"},
    {FieldTag{14603}, "8.00"},
    {FieldTag{14607}, "0.10"},
}};

constexpr std::array<std::string_view, 12> kFirstNames = {
    "Иван"_cp,    "Петър"_cp,  "Георги"_cp, "Мария"_cp,  "Елена"_cp, "Димитър"_cp,
    "Николай"_cp, "Стефка"_cp, "Тодор"_cp,  "Ралица"_cp, "Васил"_cp, "Анна"_cp,
};
constexpr std::array<std::string_view, 7> kMiddleNames = {
    "Петров"_cp, "Иванов"_cp, "Георгиев"_cp, "Стоянов"_cp, "Колев"_cp, "Димитров"_cp, "Николов"_cp,
};
constexpr std::array<std::string_view, 11> kSurnames = {
    "Петров"_cp, "Маринов"_cp, "Христов"_cp,  "Илиев"_cp,    "Костов"_cp, "Ангелов"_cp,
    "Попов"_cp,  "Тодоров"_cp, "Младенов"_cp, "Симеонов"_cp, "Русев"_cp,
};

bool IsFemale(std::string_view firstName) {
  return firstName == "Мария"_cp || firstName == "Елена"_cp || firstName == "Стефка"_cp ||
         firstName == "Ралица"_cp || firstName == "Анна"_cp;
}

std::string FemaleForm(std::string_view name) {
  return std::string(name) + std::string("а"_cp);
}

// A valid personal number for a birth date before 2000 and a serial, its
// ninth digit even for a man and odd for a woman.
std::string PersonalNumber(int day, int month, int year, int serial, bool female) {
  serial %= 1000;
  if ((serial % 2 == 1) != female) serial ^= 1;
  std::string digits = StrPrintf("%02d%02d%02d%03d", year % 100, month, day, serial);
  static constexpr std::array<int, 9> kWeights = {2, 4, 8, 5, 10, 9, 7, 3, 6};
  int sum = 0;
  for (std::size_t i = 0; i < kWeights.size(); ++i) sum += (digits[i] - '0') * kWeights[i];
  digits += char('0' + (sum % 11) % 10);
  return digits;
}

SampleCase CaseOf(std::uint32_t id, int employees) {
  const auto c = static_cast<SampleCase>(int((id - 1) % kSampleCaseCount));
  if (c == SampleCase::MainRecord && int(id) >= employees) return SampleCase::PlainSalary;
  return c;
}

struct Employee {
  std::uint32_t id = 0;
  SampleCase kind = SampleCase::PlainSalary;
};

double SalaryOf(const Employee& e, const Month& m) {
  return kSalaries[std::size_t(e.kind)].In(m);
}

// NCProff.dat, a small part of the classifier of professions: the path
// from class 2 to the unit group 2321, which the chooser offers first, and
// the professions of the employees, each under its class, subclass, group
// and unit group.  RecordIds from 1, in code order.
struct ProfessionEntry {
  std::string_view code;
  std::string_view name;
};
constexpr std::array<ProfessionEntry, 21> kProfessionEntries = {{
    {"2", "Специалисти"_cp},
    {"23", "Преподаватели"_cp},
    {"232", "Преподаватели в професионалното обучение"_cp},
    {"2321", "Преподаватели в професионалното обучение"_cp},
    {"2321 6001", "Преподавател, професионално обучение"_cp},
    {"2321 6002", "Учител, практическо обучение"_cp},
    {"24", "Специалисти по бизнес и администрация"_cp},
    {"241", "Специалисти по финанси"_cp},
    {"2411", "Счетоводители"_cp},
    {"2411 3001", "Главен счетоводител"_cp},
    {"2411 3002", "Счетоводител"_cp},
    {"3", "Техници и други приложни специалисти"_cp},
    {"33", "Приложни специалисти в областта на бизнеса и администрацията"_cp},
    {"332", "Търговски агенти и брокери"_cp},
    {"3322", "Търговски представители"_cp},
    {"3322 2001", "Търговски представител"_cp},
    {"7", "Квалифицирани работници и сродни на тях занаятчии"_cp},
    {"72", "Металурзи, машиностроители и сродни на тях"_cp},
    {"722", "Ковачи, шлосери и сродни на тях"_cp},
    {"7223", "Машинни оператори на металорежещи машини"_cp},
    {"7223 1001", "Машинен оператор, металорежещи машини"_cp},
}};
// The RecordIds of the employees' professions, by employee in turn.
constexpr std::array<std::int32_t, 4> kEmployeeProfessions = {11, 21, 16, 5};

std::int32_t ProfessionOf(const Employee& e) {
  // The second contract is of the same person.
  const std::size_t person = e.kind == SampleCase::SecondRecord ? e.id - 2 : e.id - 1;
  return kEmployeeProfessions[person % kEmployeeProfessions.size()];
}

// The employee's Staff record of the month.  In a closed month (closed) the
// leaver, who leaves in the company's month, has no leaving date yet.
Record StaffRecord(const Employee& e, const Month& target, bool closed = false) {
  Record r(e.id);
  const std::size_t n = e.id - 1;
  // The second contract belongs to the person of the main record.
  const std::size_t person = e.kind == SampleCase::SecondRecord ? n - 1 : n;
  const std::string_view first = kFirstNames[person % kFirstNames.size()];
  const bool female = IsFemale(first);
  const std::string_view middle = kMiddleNames[(person / 3) % kMiddleNames.size()];
  const std::string_view surname = kSurnames[(person / 5) % kSurnames.size()];

  r.Text(kStaffFieldContractKind, e.kind == SampleCase::SecondRecord ? "2" : "1");
  if (e.kind == SampleCase::MainRecord) r.Int(kStaffFieldLinkedRecord, std::int32_t(e.id + 1), 4);
  if (e.kind == SampleCase::SecondRecord) r.Int(kStaffFieldLinkedRecord, std::int32_t(e.id - 1), 4);
  r.Text(kStaffFieldNumber, StrPrintf("%05u", e.id));
  r.Text(kStaffFieldFirstName, first);
  r.Text(kStaffFieldMiddleName, female ? FemaleForm(middle) : std::string(middle));
  r.Text(kStaffFieldLastName, female ? FemaleForm(surname) : std::string(surname));
  const int birthYear = 1965 + int(person % 33), birthMonth = 1 + int(person % 12),
            birthDay = 1 + int(person % 28);
  r.Text(kStaffFieldPersonalNumber,
         PersonalNumber(birthDay, birthMonth, birthYear, int(person), female));
  if (e.kind == SampleCase::Seniority) {
    r.Text(kStaffFieldSeniorityPercent, "0.6");
    r.Text(kStaffFieldSpecialityService, "12 г 3 м 5 д"_cp);
  }
  r.Text(kStaffFieldTotalService, "15 г 2 м"_cp);
  r.Int(kStaffFieldEmployerGroup, 1, 4);
  // The personnel program's lists: the code tables written below.
  r.Int(kStaffFieldSex, female ? kSexFemale : kSexMale, 4);
  r.Int(kStaffFieldContractType, kOpenEndedContract, 4);
  r.Int(kStaffFieldEconomicActivity, kCompanyActivity, 4);
  r.Int(kStaffFieldEconomicActivityName, kCompanyActivity, 4);
  r.Int(kStaffFieldProfession, ProfessionOf(e), 4);
  r.Int(kStaffFieldProfessionName, ProfessionOf(e), 4);
  r.Int(kStaffFieldRegion, 1, 4);
  r.Text(kStaffFieldEkatte, kWorkplaceEkatte);
  r.Int(kStaffFieldInsuredKind, kInsuredUnderLabourContract, 4);
  r.Text(kStaffFieldDailyHours, e.kind == SampleCase::PartTime ? "4 часа"_cp : "8 часа"_cp);
  r.Int(kStaffFieldEmployer, kTableEmployerId, 4);
  if (e.kind == SampleCase::ReducedCapacity) r.Text(kStaffFieldReducedCapacity, "Да"_cp);
  r.Amount(kStaffFieldSalary, SalaryOf(e, target));

  const int length = DaysInMonth(target.month, target.year);
  if (e.kind == SampleCase::MidMonthHire) {
    r.Text(kStaffFieldHireDate,
           DateText(FirstMondayFrom(15, target.month, target.year), target.month, target.year));
  } else {
    r.Text(kStaffFieldHireDate, DateText(1, 1 + int(n % 12), 2010 + int(n % 12)));
  }
  if (e.kind == SampleCase::Leaver && !closed)
    r.Text(kStaffFieldLeaveDate, DateText(std::min(15, length), target.month, target.year));
  if (e.kind == SampleCase::Overtime) r.Text(kStaffFieldLecturerHours, "8");
  if (e.kind == SampleCase::Extras) r.Int(kStaffFieldLifeInsurance, 1, 1);
  return r;
}

Record SalDataRecord(const Employee& e, const Month& target) {
  Record r(e.id);
  for (const Contribution& c : kContributions)
    r.Text(c.employee, c.employeePercent).Text(c.employer, c.employerPercent);
  for (const EmployerRate& rate : kEmployerOnlyRates) r.Text(rate.field, rate.percent);
  if (e.kind == SampleCase::Extras) {
    r.Text(SalDataKindField(10120), "10");
    r.Amount(kSalDataFieldAdvance, kAdvance.In(target));
  }
  if (e.kind == SampleCase::Overtime) r.Amount(SalDataKindField(10110), kOvertime.In(target));
  return r;
}

// ---- payment kinds --------------------------------------------------------------------------

struct KindRow {
  std::uint32_t code;
  const char* kind;
  std::string_view fullName;
  std::string_view shortName;
  const char* input;        // field 2, empty for none
  const char* page;         // field 4
  const char* method;       // field 8
  const char* baseGroup;    // field 9
  const char* paidFor;      // field 10
  const char* reduction;    // field 11
  const char* dayCategory;  // field 12
  const char* groups;       // field 13
};

// The base set of kinds the built-in kinds are made from.
const std::vector<KindRow>& BaseKinds() {
  static const std::vector<KindRow> kinds = {
      {10000, "1", "Основна заплата"_cp, "Заплата"_cp, "", "-", "0", "", "1", "", "",
       "11110000001"},
      {10005, "1", "Допълнително възнаграждение за придобит трудов стаж"_cp, "Клас"_cp, "", "-",
       "0", "", "1", "", "", "11110000001"},
      {10110, "1", "Извънреден труд"_cp, "Извънреден труд"_cp, "10110", "2", "0", "", "", "", "",
       "1101"},
      {10120, "1", "Допълнително възнаграждение (% от заплатата)"_cp, "Доп. възнагр. %"_cp, "10120",
       "2", "1", "", "1", "", "", "1111"},
      {10130, "1", "Сума за отработен ден"_cp, "За отработен ден"_cp, "10130", "2", "4", "", "1",
       "", "", "1101"},
      {10140, "1", "ДТВ за Коледа"_cp, "ДТВ Коледа"_cp, "10140", "2", "0", "", "", "", "", "1101"},
      {10145, "1", "ДТВ за Великден"_cp, "ДТВ Великден"_cp, "10145", "2", "0", "", "", "", "",
       "1101"},
      {10150, "1", "ДТВ за 24 май"_cp, "ДТВ 24 май"_cp, "10150", "2", "0", "", "", "", "", "1101"},
      {10155, "1", "ДТВ за отпуск"_cp, "ДТВ отпуск"_cp, "10155", "2", "0", "", "", "", "", "1101"},
      {10160, "1", "Обезщетение при прекратяване"_cp, "Обезщетение"_cp, "10160", "2", "0", "", "",
       "", "", "01"},
      {10185, "1", "Социални разходи (СБКО)"_cp, "СБКО"_cp, "10185", "2", "0", "", "", "", "",
       "0100100001"},
      {10210, "1", "Вноска на работодателя по застраховка \"Живот\""_cp, "Застраховка Живот"_cp, "",
       "-", "0", "", "", "", "", "01"},
      {10300, "1", "Корекция на ФРЗ"_cp, "Корекция ФРЗ"_cp, "", "-", "0", "", "", "", "", "1101"},
      // The corrections of past months the payroll program posts into the
      // open month.
      {10305, "1", "Корекция на болнични (работодател)"_cp, "Корекция болнични (раб.)"_cp, "", "-",
       "0", "", "", "", "", "11"},
      {10310, "1", "Корекция на болнични (НОИ)"_cp, "Корекция болнични (НОИ)"_cp, "", "-", "0", "",
       "", "", "", ""},
      {12000, "2", "Платен годишен отпуск"_cp, "Платен отпуск"_cp, "", "-", "1", "", "", "", "1",
       "1101"},
      {12001, "2", "Платен отпуск от минали години"_cp, "Отпуск мин. год."_cp, "", "-", "1", "", "",
       "", "1", "1101"},
      {12050, "2", "Отпуск за бременност и раждане"_cp, "Бременност и раждане"_cp, "", "-", "4",
       "", "", "", "2", "0000001"},
      {12055, "2", "Отглеждане на дете до 2 г."_cp, "Дете до 2 г."_cp, "", "-", "5", "", "", "",
       "3", ""},
      {12100, "2", "Неплатен отпуск"_cp, "Неплатен отпуск"_cp, "", "-", "0", "", "", "", "5",
       "000000001"},
      {12125, "2", "Временна неработоспособност (НОИ)"_cp, "Болнични"_cp, "", "-", "2", "", "", "",
       "2", "0000001"},
      {12130, "2", "Временна неработоспособност (работодател)"_cp, "Болнични (раб.)"_cp, "", "-",
       "2", "", "", "", "2", "11"},
      {14000, "3", "Данък по ЗДДФЛ"_cp, "Данък"_cp, "", "-", "0", "", "", "", "", ""},
      {14005, "3", "Аванс"_cp, "Аванс"_cp, "14002", "3", "0", "", "", "", "", ""},
      {14010, "3", "Аванс ДТВ за Коледа"_cp, "Аванс ДТВ Коледа"_cp, "", "-", "0", "", "", "", "",
       ""},
      {14015, "3", "Аванс ДТВ за Великден"_cp, "Аванс ДТВ Великден"_cp, "", "-", "0", "", "", "",
       "", ""},
      {14020, "3", "Аванс ДТВ за 24 май"_cp, "Аванс ДТВ 24 май"_cp, "", "-", "0", "", "", "", "",
       ""},
      {14025, "3", "Аванс ДТВ за отпуск"_cp, "Аванс ДТВ отпуск"_cp, "", "-", "0", "", "", "", "",
       ""},
      // The employee's contributions: a percent (the SalData input) of the
      // insurable income (sum group 4), of the social expenses (5) or of the
      // minimum on the days of unpaid leave (8); their inputs are on the
      // rates page.
      {14100, "3", "ДОО - фонд \"Пенсии\""_cp, "ДОО Пенсии"_cp, "14007", "-", "1", "4", "", "1", "",
       ""},
      {14105, "3", "ДОО - фонд \"Общо заболяване и майчинство\""_cp, "ДОО ОЗМ"_cp, "14008", "-",
       "1", "4", "", "1", "", ""},
      {14110, "3", "ДОО - фонд \"Безработица\""_cp, "ДОО Безработица"_cp, "14009", "-", "1", "4",
       "", "1", "", ""},
      {14115, "3", "Здравно осигуряване"_cp, "ЗО"_cp, "14010", "-", "1", "4", "", "1", "", ""},
      {14120, "3", "Допълнително задължително пенсионно осигуряване"_cp, "ДЗПО"_cp, "14011", "-",
       "1", "4", "", "1", "", ""},
      {14125, "3", "ДОО върху социални разходи"_cp, "ДОО СР"_cp, "14012", "-", "1", "5", "", "1",
       "", ""},
      {14130, "3", "Здравно осигуряване върху социални разходи"_cp, "ЗО СР"_cp, "14013", "-", "1",
       "5", "", "1", "", ""},
      {14135, "3", "ДЗПО върху социални разходи"_cp, "ДЗПО СР"_cp, "14014", "-", "1", "5", "", "1",
       "", ""},
      {14155, "3", "Здравно осигуряване при неплатен отпуск"_cp, "ЗО непл. отп."_cp, "14054", "-",
       "1", "8", "", "1", "", ""},
      {14300, "3", "Корекция на данък по ЗДДФЛ"_cp, "Корекция данък"_cp, "", "-", "0", "", "", "",
       "", ""},
      {14305, "3", "Корекция на вноската за фонд \"Пенсии\""_cp, "Корекция ДОО Пенсии"_cp, "", "-",
       "0", "", "", "", "", ""},
      {14310, "3", "Корекция на вноската за фонд \"Общо заболяване и майчинство\""_cp,
       "Корекция ДОО ОЗМ"_cp, "", "-", "0", "", "", "", "", ""},
      {14315, "3", "Корекция на вноската за фонд \"Безработица\""_cp, "Корекция ДОО Безработица"_cp,
       "", "-", "0", "", "", "", "", ""},
      {14320, "3", "Корекция на вноската за здравно осигуряване"_cp, "Корекция ЗО"_cp, "", "-", "0",
       "", "", "", "", ""},
      {14325, "3", "Корекция на вноската за ДЗПО"_cp, "Корекция ДЗПО"_cp, "", "-", "0", "", "", "",
       "", ""},
      {14330, "3", "Корекция на вноската за ДОО върху социални разходи"_cp, "Корекция ДОО СР"_cp, "",
       "-", "0", "", "", "", "", ""},
      {14335, "3", "Корекция на вноската за ЗО върху социални разходи"_cp, "Корекция ЗО СР"_cp, "",
       "-", "0", "", "", "", "", ""},
      {14340, "3", "Корекция на вноската за ДЗПО върху социални разходи"_cp, "Корекция ДЗПО СР"_cp,
       "", "-", "0", "", "", "", "", ""},
      {14360, "3", "Корекция на вноската за ЗО при неплатен отпуск"_cp, "Корекция ЗО непл. отп."_cp,
       "", "-", "0", "", "", "", "", ""},
      {14030, "3", "Превод за ЕДК към ОББ"_cp, "ЕДК - ОББ"_cp, "", "5", "0", "", "", "", "", ""},
      {14035, "3", "Превод за ЕДК към ДСК"_cp, "ЕДК - ДСК"_cp, "", "5", "0", "", "", "", "", ""},
      {14040, "3", "Превод за ЕДК към УниКредит Булбанк"_cp, "ЕДК - УниКредит"_cp, "", "5", "0", "",
       "", "", "", ""},
      {14045, "3", "Превод за ЕДК към Пощенска банка"_cp, "ЕДК - Пощенска"_cp, "", "5", "0", "", "",
       "", "", ""},
      {14050, "3", "Превод за ЕДК към Райфайзенбанк"_cp, "ЕДК - Райфайзен"_cp, "", "5", "0", "", "",
       "", "", ""},
      {14055, "3", "Превод за ЕДК към Първа инвестиционна банка"_cp, "ЕДК - ПИБ"_cp, "", "5", "0",
       "", "", "", "", ""},
      {14060, "3", "Превод за ЕДК към Юробанк И Еф Джи"_cp, "ЕДК - Пощенска банка"_cp, "", "5", "0",
       "", "", "", "", ""},
  };
  return kinds;
}

bool WritePaymentKinds() {
  std::vector<KindRow> kinds = BaseKinds();
  std::sort(kinds.begin(), kinds.end(),
            [](const KindRow& a, const KindRow& b) { return a.code < b.code; });
  // The columns the personnel program shows of the absence kinds.
  static constexpr Column kColumns[] = {
      {kKindFieldFullName, ValueType::TEXT, 0, "НАИМЕНОВАНИЕ"_cp, "Наименование"_cp},
      {kKindFieldShortName, ValueType::TEXT, 0, "КРАТКО_ИМЕ"_cp, "Кратко име"_cp},
      {kKindFieldInLeaveBalances, ValueType::TEXT, 0, "В_ОТПУСКИ"_cp, "В отпуските"_cp},
  };
  TableFile file(kColumns);
  for (const KindRow& k : kinds) {
    Record r(k.code);
    r.Text(kKindFieldClass, k.kind);
    const auto optional = [&](FieldTag tag, const char* text) {
      if (*text) r.Text(tag, text);
    };
    optional(kKindFieldInput, k.input);
    r.Text(kKindFieldInputPage, k.page);
    r.Text(kKindFieldNumber, StrPrintf("%u", k.code - 10000));
    r.Text(kKindFieldFullName, k.fullName);
    r.Text(kKindFieldShortName, k.shortName);
    r.Text(kKindFieldMethod, k.method);
    optional(kKindFieldBaseGroup, k.baseGroup);
    optional(kKindFieldPaidFor, k.paidFor);
    optional(kKindFieldTaxReduction, k.reduction);
    optional(kKindFieldDayCategory, k.dayCategory);
    optional(kKindFieldSumGroups, k.groups);
    if (*k.kind == '2') r.Text(kKindFieldCountsForService, "Да"_cp);
    if (k.code == 10185) r.Text(kKindFieldFundType, "2");
    // The absences the personnel program enters; paid annual leave has its
    // due days set per employee, and they accumulate.
    if (std::find(kEnteredAbsences.begin(), kEnteredAbsences.end(), k.code) !=
        kEnteredAbsences.end())
      r.Text(kKindFieldInLeaveBalances, "Да"_cp);
    if (k.code == kPaidLeaveKind) {
      r.Text(kKindFieldIndividual, "Да"_cp);
      r.Text(kKindFieldAccumulates, "Да"_cp);
    }
    if (!file.Add(r)) return false;
  }
  if (!file.SaveAs("Payments.dat")) return false;
  // The built-in kinds are added by the program's own rules.
  if (!GetRegisteredTables().empty() || !RegisterTable(kTablePaymentKinds, "./Payments.dat"))
    return false;
  EnsureBuiltInPaymentKinds();
  CloseAllTables();
  return true;
}

// ---- the company's tables ------------------------------------------------------------------

// The employer with every field of its record filled in, as the documents
// print it.
bool WriteEmployer(const Month& target) {
  static constexpr Column kColumns[] = {
      {kEmployerFieldName, ValueType::TEXT, 0, "ИМЕ"_cp, "Официално наименование"_cp},
      {kEmployerFieldEik, ValueType::TEXT, 0, "БУЛСТАТ"_cp, "БУЛСТАТ"_cp},
      {kEmployerFieldAddress, ValueType::TEXT, 0, "АДРЕС"_cp, "Адрес на регистрация"_cp},
      {kEmployerFieldPostAddress, ValueType::TEXT, 0, "ПОЩ_АДРЕС"_cp, "Адрес за кореспонденция"_cp},
      {kEmployerFieldTaxNumber, ValueType::TEXT, 0, "ДАН_НОМЕР"_cp, "Данъчен номер"_cp},
      {kEmployerFieldTelephone, ValueType::TEXT, 0, "ТЕЛЕФОН"_cp, "Телефон"_cp},
  };
  TableFile file(kColumns);
  Record r(kTableEmployerId);
  r.Text(kEmployerFieldName, "Примерна фирма ООД"_cp)
      .Text(kEmployerFieldEik, "201234567")
      .Text(kEmployerFieldAddress, "гр. София, ул. \"Примерна\" 1"_cp)
      .Text(kEmployerFieldPostAddress, "гр. София, п.к. 1000, ул. \"Примерна\" 1"_cp);
  r.Text(kEmployerFieldCity, "София"_cp)
      .Text(kEmployerFieldSubRegion, "Столична"_cp)
      .Text(kEmployerFieldTownCode, kWorkplaceEkatte)
      .Text(kEmployerFieldTelephone, "02 9876543")
      .Text(kEmployerFieldMobile, "0888123456");
  r.Text(kEmployerFieldPostalCode, "1000")
      .Text(kEmployerFieldEmail, "office@example.com")
      .Int(kEmployerFieldRegion, 1, 4)
      .Text(kEmployerFieldTaxNumber, "1201234567");
  r.Text(kEmployerFieldFirstGroup + 1, FormatFixed(kMinimumInsurable.In(target), 2));
  return file.Add(r) && file.SaveAs("Employer.dat");
}

// The employer's representative, who signs its documents.
bool WriteRepresentative() {
  static constexpr Column kColumns[] = {
      {kRepresentativeFieldNames[0], ValueType::TEXT, 0, "ИМЕ"_cp, "Име"_cp},
      {kRepresentativeFieldNames[1], ValueType::TEXT, 0, "ПРЕЗИМЕ"_cp, "Презиме"_cp},
      {kRepresentativeFieldNames[2], ValueType::TEXT, 0, "ФАМИЛИЯ"_cp, "Фамилия"_cp},
      {kRepresentativeFieldPosition, ValueType::TEXT, 0, "ДЛЪЖНОСТ"_cp, "Длъжност"_cp},
      {kRepresentativeFieldCity, ValueType::TEXT, 0, "НАС_МЯСТО"_cp, "Населено място"_cp},
  };
  TableFile file(kColumns);
  Record r(1);
  r.Text(kRepresentativeFieldNames[0], "Мария"_cp)
      .Text(kRepresentativeFieldNames[1], "Петрова"_cp)
      .Text(kRepresentativeFieldNames[2], "Стоянова"_cp)
      .Text(kRepresentativeFieldPosition, "Управител"_cp);
  r.Text(kRepresentativeFieldPersonalNumber, PersonalNumber(1, 1, 1975, 1, true))
      .Int(kRepresentativeFieldEmployer, kTableEmployerId, 4)
      .Text(kRepresentativeFieldIdCardNumber, "645123789")
      .Text(kRepresentativeFieldIdCardDate, "15.03.2020")
      .Text(kRepresentativeFieldIdCardIssuer, "МВР - София"_cp)
      .Text(kRepresentativeFieldCity, "София"_cp);
  return file.Add(r) && file.SaveAs("Representatives.dat");
}

// The person who hands the employer's files over to the agencies.
bool WriteCarriers() {
  static constexpr Column kColumns[] = {
      {kCarrierFieldNames[0], ValueType::TEXT, 0, "ИМЕ"_cp, "Име"_cp},
      {kCarrierFieldNames[1], ValueType::TEXT, 0, "ПРЕЗИМЕ"_cp, "Презиме"_cp},
      {kCarrierFieldNames[2], ValueType::TEXT, 0, "ФАМИЛИЯ"_cp, "Фамилия"_cp},
      {kCarrierFieldPersonalNumber, ValueType::TEXT, 0, "ЕГН"_cp, "ЕГН"_cp},
      {kCarrierFieldIdCardNumber, ValueType::TEXT, 0, "ЛК_НОМЕР"_cp, "Лична карта No"_cp},
      {kCarrierFieldIdCardDate, ValueType::DATE, 10, "ЛК_ДАТА"_cp, "Издадена на"_cp},
      {kCarrierFieldIdCardIssuer, ValueType::TEXT, 0, "ЛК_ИЗДАТЕЛ"_cp, "Издадена от"_cp},
  };
  TableFile file(kColumns);
  Record r(1);
  r.Text(kCarrierFieldNames[0], "Николай"_cp)
      .Text(kCarrierFieldNames[1], "Иванов"_cp)
      .Text(kCarrierFieldNames[2], "Димитров"_cp)
      .Text(kCarrierFieldPersonalNumber, PersonalNumber(15, 4, 1982, 2, false));
  r.Text(kCarrierFieldIdCardNumber, "648321507")
      .Text(kCarrierFieldIdCardDate, "10.06.2021")
      .Text(kCarrierFieldIdCardIssuer, "МВР - София"_cp)
      .Text(kCarrierFieldAddress, "ул. Граф Игнатиев 12"_cp)
      .Text(kCarrierFieldMunicipality, "Столична"_cp);
  return file.Add(r) && file.SaveAs("Carriers.dat");
}

// The built-in templates of the documents the personnel program fills, the
// covering letter of the art. 62 notices and the carrier's protocol.
bool WriteDocumentTemplates() {
  struct Row {
    std::uint32_t id;
    std::string_view title, file;
  };
  const Row rows[] = {{1, "Трудов договор"_cp, "Contract.rtf"},
                      {2, "Допълнително споразумение"_cp, "Annex.rtf"},
                      {3, "Заповед за отпуск"_cp, "Order.rtf"},
                      {4, "Уведомление по чл. 62"_cp, "Notice_62_1.rtf"},
                      {5, "Придружително писмо по чл. 62"_cp, "Letter_621.rtf"},
                      {6, "Протокол за предаване на декларации"_cp, "Protocol.rtf"}};
  TableFile file;
  for (const Row& row : rows) {
    Record r(row.id);
    r.Text(kTemplateFieldNumber, StrPrintf("%03u", row.id));
    r.Text(kTemplateFieldTitle, row.title);
    r.Text(kTemplateFieldFile, row.file);
    if (!file.Add(r)) return false;
  }
  return file.SaveAs("SmallDoc.dat");
}

bool WriteStatutoryAmounts() {
  struct Row {
    const char* date;
    double minimumWage, selfInsured, maximum, childUnder2, nightRate;
  };
  static constexpr std::array<Row, 3> kRows = {{
      {"01.01.2024", 933.00, 933.00, 3750.00, 780.00, 0.15},
      {"01.01.2025", 1077.00, 1077.00, 4130.00, 900.00, 0.15},
      {"01.01.2026", 620.20, 550.66, 2111.64, 460.16, 0.08},
  }};
  static constexpr Column kColumns[] = {
      {kMinSalFieldDate, ValueType::DATE, 10, "ОТ_ДАТА"_cp, "От дата"_cp},
      {kMinSalFieldMinimumWage, ValueType::CURRENCY, 0, "МРЗ"_cp, "Мин. запл."_cp},
      {kMinSalFieldMinSelfInsured, ValueType::CURRENCY, 0, "МИН_ОД"_cp, "Мин. ОД"_cp},
      {kMinSalFieldMaxInsurable, ValueType::CURRENCY, 0, "МАКС_ОД"_cp, "Макс. ОД"_cp},
      {kMinSalFieldChildUnder2, ValueType::CURRENCY, 0, "ДЕТЕ_ДО_2"_cp, "За дете до 2 г."_cp},
      {kMinSalFieldNightWorkRate, ValueType::CURRENCY, 0, "НОЩЕН_ТРУД"_cp, "Нощен труд"_cp},
  };
  TableFile file(kColumns);
  std::uint32_t id = 0;
  for (const Row& row : kRows) {
    Record r(++id);
    r.Text(kMinSalFieldDate, row.date)
        .Amount(kMinSalFieldMinimumWage, row.minimumWage)
        .Amount(kMinSalFieldMinSelfInsured, row.selfInsured)
        .Amount(kMinSalFieldMaxInsurable, row.maximum);
    r.Amount(kMinSalFieldChildUnder2, row.childUnder2)
        .Amount(kMinSalFieldNightWorkRate, row.nightRate);
    if (!file.Add(r)) return false;
  }
  return file.SaveAs("MinSal.dat");
}

// The flat tax: one open bracket of 10 %.
bool WriteTaxTable(std::string_view name) {
  static constexpr Column kColumns[] = {
      {kTaxFieldFrom, ValueType::CURRENCY, 0, "ОТ"_cp, "От (сума)"_cp},
      {kTaxFieldTo, ValueType::CURRENCY, 0, "ДО"_cp, "До (сума)"_cp},
      {kTaxFieldFixedTax, ValueType::CURRENCY, 0, "ДАНЪК"_cp, "Данък (сума)"_cp},
      {kTaxFieldPercent, ValueType::CURRENCY, 0, "ПРОЦЕНТ"_cp, "Данък (процент)"_cp},
  };
  TableFile file(kColumns);
  Record r(1);
  r.Text(kTaxFieldFrom, "0.00").Text(kTaxFieldFixedTax, "0.00").Text(kTaxFieldPercent, "10.00");
  return file.Add(r) && file.SaveAs(name);
}

// The banks of the catalogue, each under its bank id, with the columns the
// main window shows.
bool WriteBanks() {
  static constexpr Column kColumns[] = {
      {kBankFieldId, ValueType::NUMBER, 2, "НОМЕР"_cp, "Номер"_cp},
      {kBankFieldName, ValueType::TEXT, 0, "БАНКА"_cp, "Банка"_cp},
      {kBankFieldCountryCode, ValueType::CODE, 2, "КОД_ДЪРЖАВА"_cp, "Код на държавата"_cp},
      {kBankFieldBankCode, ValueType::CODE, 4, "КОД_БАНКА"_cp, "Код на банката"_cp},
      {kBankFieldBranchCode, ValueType::CODE, 4, "КОД_КЛОН"_cp, "Код на клона"_cp},
  };
  TableFile file(kColumns);
  for (const BankCatalogueRow& bank : BankCatalogue()) {
    Record r(std::uint32_t(bank.id));
    r.Text(kBankFieldId, StrPrintf("%02d", bank.id)).Text(kBankFieldName, bank.name);
    if (!file.Add(r)) return false;
  }
  return file.SaveAs("Banks.dat");
}

// The groups of the recapitulation.
bool WriteRecapGroups() {
  static constexpr std::array<std::string_view, 3> kGroups = {
      "Администрация"_cp,
      "Производство"_cp,
      "Търговия"_cp,
  };
  static constexpr Column kColumns[] = {
      {kRecapGroupFieldNumber, ValueType::INTEGER, 0, "НОМЕР"_cp, "Номер"_cp},
      {kRecapGroupFieldName, ValueType::TEXT, 0, "ИМЕ"_cp, "Име"_cp},
  };
  TableFile file(kColumns);
  std::uint32_t id = 0;
  for (std::string_view name : kGroups) {
    Record r(++id);
    r.Text(kRecapGroupFieldNumber, StrPrintf("%u", id)).Text(kRecapGroupFieldName, name);
    if (!file.Add(r)) return false;
  }
  return file.SaveAs("BalanceGroups.dat");
}

// The official calendar of the years from the first month the sample covers
// to the year after the month, so that the month close finds its next month.
bool WriteCalendar(const Month& target, int closedMonths) {
  const Month first = MonthBefore(target, std::max(closedMonths, 1));
  TableFile file;
  for (int year = std::min(first.year, target.year - 1); year <= target.year + 1; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // A month is found by its RecordId, year × 256 + month.
      Record r(std::uint32_t(year * 256 + month));
      r.Text(kCalendarFieldYear, StrPrintf("%d", year))
          .Text(kCalendarFieldMonth, StrPrintf("%d", month));
      for (int day = 1; day <= DaysInMonth(month, year); ++day)
        if (IsOfficialDayOff(day, month, year)) r.Text(kCalendarFieldFirstDay + (day - 1), "1");
      if (!file.Add(r)) return false;
    }
  }
  return file.SaveAs("Calendar.dat");
}

// The Staff and SalData tables of the month; those of a closed month
// (closed) hold the employees of that month.
bool WriteStaffTables(const std::vector<Employee>& employees, const Month& m,
                      std::string_view staffName, std::string_view salDataName,
                      bool closed = false) {
  static constexpr Column kStaffColumns[] = {
      {kStaffFieldNumber, ValueType::NUMBER, 5, "НОМЕР"_cp, "Номер"_cp},
      {kStaffFieldFirstName, ValueType::TEXT, 0, "ИМЕ"_cp, "Име"_cp},
      {kStaffFieldMiddleName, ValueType::TEXT, 0, "ПРЕЗИМЕ"_cp, "Презиме"_cp},
      {kStaffFieldLastName, ValueType::TEXT, 0, "ФАМИЛИЯ"_cp, "Фамилия"_cp},
      {kStaffFieldPersonalNumber, ValueType::EGN, 10, "ЕГН"_cp, "ЕГН"_cp},
      {kStaffFieldDailyHours, ValueType::TEXT, 0, "РАБ_ВРЕМЕ"_cp, "Раб. време по ТД"_cp},
      {kStaffFieldSalary, ValueType::CURRENCY, 0, "ЗАПЛАТА"_cp, "Основна заплата"_cp},
      {kStaffFieldHireDate, ValueType::DATE, 10, "ОТ_ДАТА"_cp, "Дата на постъпване"_cp},
      {kStaffFieldLeaveDate, ValueType::DATE, 10, "ДО_ДАТА"_cp, "Дата на напускане"_cp},
  };
  TableFile staff(kStaffColumns), salData;
  for (const Employee& e : employees) {
    if (closed && e.kind == SampleCase::MidMonthHire) continue;  // new in the company's month
    Record s = StaffRecord(e, m, closed), d = SalDataRecord(e, m);
    if (!staff.Add(s) || !salData.Add(d)) return false;
  }
  return staff.SaveAs(staffName) && salData.SaveAs(salDataName);
}

bool WriteBankData(const std::vector<Employee>& employees) {
  TableFile file;
  for (const Employee& e : employees) {
    if (e.kind != SampleCase::Extras) continue;
    Record r(e.id);
    r.Int(kBankDataFieldPaymentBank, kCardBank, 4)
        .Text(kBankDataFieldSend, "Да"_cp)
        .Text(kBankDataFieldAccount, "BG80BNBG96611020345678");
    if (!file.Add(r)) return false;
  }
  return file.SaveAs("BankData.dat");
}

// ---- closed months ---------------------------------------------------------------------------

// The Staff, SalData and Payments archives of the closed months.
bool WriteMonthRecordArchives(const std::vector<Employee>& employees, const Month& target,
                              int closedMonths) {
  const auto payments = LoadFileToGlobal(GetProgramFolder() / "Payments.dat");
  std::error_code ec;
  std::filesystem::create_directories(GetProgramFolder() / "Archives", ec);
  for (int k = 1; k <= closedMonths; ++k) {
    const Month m = MonthBefore(target, k);
    const std::string suffix = StrPrintf("%02d_%02d.dat", m.month, m.year - 2000);
    if (!WriteStaffTables(employees, m, "Archives/S_" + suffix, "Archives/SD_" + suffix, true))
      return false;
    if (!payments || !WriteFileAtomic(GetProgramFolder() / ("Archives/PM_" + suffix), *payments))
      return false;
  }
  return true;
}

// The holiday-pay bases the closes stored in StaffHolidayBases.bin: one
// entry per employee and year, each with the months closed, in the file's
// order (by employee, then year).
class HolidayBaseFile {
 public:
  void Add(std::uint32_t id, int month, int year, double base) {
    auto [it, added] =
        entries_.try_emplace({id, year}, StaffHolidayBase{id, std::uint16_t(year), {}});
    it->second.bases[std::size_t(month - 1)] = std::int32_t(MoneyToCents(base));
  }
  bool Save() {
    std::vector<std::uint8_t> bytes(entries_.size() * kStaffHolidayBaseSize);
    std::size_t at = 0;
    for (const auto& [key, entry] : entries_) {
      StoreStaffHolidayBase(entry, std::span<std::uint8_t, kStaffHolidayBaseSize>(
                                       bytes.data() + at, kStaffHolidayBaseSize));
      at += kStaffHolidayBaseSize;
    }
    return WriteFileAtomic(GetStaffHolidayBasesPath(), bytes);
  }

 private:
  std::map<std::pair<std::uint32_t, int>, StaffHolidayBase> entries_;
};

// One closed month as its close left it.  The payslips are the program's own
// calculation of the month's archived records and absences, as the
// corrections screen calculates a closed month again: every record but the
// main records first, then each main record against the archived payslip of
// its second record, as the month's own joint calculation leaves the pair.
// Then the month's base sums and holiday-pay bases from the payslips, and
// its declaration-1 records from the month's records, the payslips and
// those base sums.
bool WriteClosedMonth(const std::vector<Employee>& employees, const Month& m,
                      HolidayBaseFile& holidayBases) {
  const std::string payrollName = StrPrintf("Archives/P_%02d_%02d.dat", m.month, m.year - 2000);
  std::vector<PayrollRecord> payslips(employees.size());
  std::vector<bool> calculated(employees.size(), false);
  for (const bool mainRecords : {false, true}) {
    for (std::size_t n = 0; n < employees.size(); ++n) {
      const Employee& e = employees[n];
      // The new hire is new in the company's month.
      if (e.kind == SampleCase::MidMonthHire || (e.kind == SampleCase::MainRecord) != mainRecords)
        continue;
      RecordBuffer staff{}, salData{};
      if (!LoadArchivedEmployeeRecords(e.id, m.month, m.year, staff, salData)) return false;
      payslips[n].employeeId = e.id;
      static_cast<void>(CalcArchivedMonthPayslip(payslips[n], m.month, m.year, staff, salData));
      calculated[n] = true;
    }
    TableFile payroll;
    for (std::size_t n = 0; n < employees.size(); ++n) {
      if (!calculated[n]) continue;
      Record r(employees[n].id);
      PackPayroll(payslips[n], r.Image());
      if (!payroll.Add(r)) return false;
    }
    if (!payroll.SaveAs(payrollName)) return false;
  }
  for (std::size_t n = 0; n < employees.size(); ++n) {
    if (!calculated[n]) continue;
    const std::uint32_t id = employees[n].id;
    RecordBuffer staff{}, salData{};
    if (!LoadArchivedEmployeeRecords(id, m.month, m.year, staff, salData)) return false;
    MonthBaseSums sums;
    BuildMonthBaseSums(m.month, m.year, &payslips[n], staff, sums, false);
    RecordBuffer record{};
    TableReadOrNewRecord(kTableBaseSums, id, record);
    PutBaseSums(m.month, m.year, &sums, record, record.size());
    if (!TableStoreRecord(kTableBaseSums, record, false)) return false;
    holidayBases.Add(id, m.month, m.year, sums.holidayBase);

    Record payslip(id);
    PackPayroll(payslips[n], payslip.Image());
    Declaration1Record declaration;
    ComputeDeclarationRecord(declaration, m.month, m.year, staff, salData, payslip.Image(), false);
    if (!PutDeclarationMonth(id, m.month, m.year, declaration)) return false;
  }
  return true;
}

// The closed months, oldest first, each calculated on the months before it,
// with the folder's tables registered, the engine started on the company's
// month and the side files opened as the program opens them; a month of an earlier year with
// that year's tax table.  The base sums and declaration records are saved
// once, at the end.
bool WriteClosedMonths(const std::vector<Employee>& employees, const Month& target,
                       int closedMonths) {
  if (closedMonths < 1) return true;
  HolidayBaseFile holidayBases;
  // The employees' absence files are the running program's: they go again
  // when the months are written, as the folder was before.
  std::error_code ec;
  const bool absenceFolder = std::filesystem::exists(GetStaffAbsencesFolder(), ec);
  const auto removeAbsenceFiles = [&] {
    const std::filesystem::path folder = GetStaffAbsencesFolder();
    if (!absenceFolder) return std::filesystem::remove_all(folder, ec) != std::uintmax_t(-1);
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      std::filesystem::remove_all(entry.path(), ec);
    return !ec;
  };
  {
    const TableRegistryScope tables;
    const PayrollEngineScope engine;
    for (const TableFileName& t : kSalariesTables)
      if (!RegisterTable(t.id, std::string("./") + t.fileName)) return false;
    InitPayrollEngine(target.month, target.year);
    OpenAbsencesTable();
    // The calculation reads each employee's absences from his own file.
    if (!ExportStaffAbsenceFiles()) return false;
    OpenStaffCalendarsTable();
    OpenExtraPayments();
    for (int k = closedMonths; k >= 1; --k) {
      const Month m = MonthBefore(target, k);
      EngineLock lock;
      // The files the month's calculation reads are checked once for all its
      // employees.
      const FileCheckRound round;
      const bool earlierYear = m.year < target.year;
      if (earlierYear) UsePreviousYearTaxTable();
      // The month's payment kinds once for all its payslips.
      UseArchivedPaymentKinds(m.month, m.year);
      const bool ok = WriteClosedMonth(employees, m, holidayBases);
      RestoreCurrentPaymentKinds();
      if (earlierYear) RestoreCurrentTaxTable();
      if (!ok) return false;
    }
    // The years before last in their yearly archives, as the program's start
    // leaves them.
    UpdateNapArchives(target.year);
    TableDataContainer* baseSums = FindTable(kTableBaseSums);
    TableDataContainer* declarations = FindTable(kTableDeclarationData);
    if (!baseSums || !baseSums->Save() || !declarations || !declarations->Save()) return false;
  }
  return removeAbsenceFiles() && holidayBases.Save();
}

// ---- absences
// ------------------------------------------------------------------------------------

AbsenceItem Absence(int kind, CalendarDate first, CalendarDate last) {
  AbsenceItem item;
  item.SetKind(kind);
  item.SetFirst(first);
  item.SetLast(last);
  return item;
}

// The absences of the case in the target month.
std::vector<AbsenceItem> AbsencesOf(const Employee& e, const Month& m) {
  std::vector<AbsenceItem> items;
  if (e.kind == SampleCase::PaidLeave) {
    const int monday = FirstMondayFrom(8, m.month, m.year);
    items.push_back(Absence(12000, {monday, m.month, m.year}, {monday + 4, m.month, m.year}));
  } else if (e.kind == SampleCase::SickLeave) {
    const Month before = MonthBefore(m, 1);
    items.push_back(Absence(12125, {24, before.month, before.year}, {7, m.month, m.year}));
    const int monday = FirstMondayFrom(15, m.month, m.year);
    items.push_back(Absence(12125, {monday, m.month, m.year}, {monday + 4, m.month, m.year}));
  }
  return items;
}

bool WriteAbsences(const std::vector<Employee>& employees, const Month& m) {
  std::string text;
  std::size_t longest = 0;
  for (const Employee& e : employees) {
    for (const AbsenceItem& item : AbsencesOf(e, m)) {
      const std::string line = FormatAbsenceLine(e.id, item);
      longest = std::max(longest, line.size());
      text += line;
    }
  }
  PadLines(text, longest);
  return WriteFileAtomic(GetProgramFolder() / "Absences.stdf", text);
}

// ---- leave ------------------------------------------------------------------------

// The due days of paid leave of every employee, this year and last.
bool WriteStaffDueDays(const std::vector<Employee>& employees, const Month& m) {
  StructuredArray items(nullptr, nullptr, std::int32_t(kStaffDueDaysEntrySize));
  for (const Employee& e : employees)
    for (const int year : {m.year - 1, m.year}) {
      std::array<std::uint8_t, kStaffDueDaysEntrySize> bytes{};
      StoreStaffDueDaysEntry({e.id, kPaidLeaveKind, std::uint16_t(year), kYearlyLeaveDays}, bytes);
      if (!items.Add(bytes.data())) return false;
    }
  return items.SaveToFile(GetProgramFolder() / "StaffDueDays.bin");
}

// The used paid leave of a few employees in AbsDays.dat: an opening carry,
// last year without leave and this year with the case's leave, as the
// personnel program computes them from the absences.
bool WriteLeaveDays(const std::vector<Employee>& employees, const Month& m) {
  TableFile file;
  for (const Employee& e : employees) {
    if (e.kind != SampleCase::PlainSalary && e.kind != SampleCase::Seniority &&
        e.kind != SampleCase::PaidLeave)
      continue;
    const std::uint16_t carry = std::uint16_t(2 + int(e.kind));
    int used = 0;
    for (const AbsenceItem& a : AbsencesOf(e, m)) {
      if (a.Kind() != kPaidLeaveKind) continue;
      for (int day = a.First().day; day <= a.Last().day; ++day)
        if (!IsOfficialDayOff(day, m.month, m.year)) ++used;
    }
    const std::uint16_t lastYearLeft = std::uint16_t(carry + kYearlyLeaveDays);
    const LeaveDaysEntry entries[] = {
        {kPaidLeaveKind, kOpeningLeaveYear, 0, 0, 0, carry},
        {kPaidLeaveKind, std::uint16_t(m.year - 1), kYearlyLeaveDays, 0, 0, carry},
        {kPaidLeaveKind, std::uint16_t(m.year), kYearlyLeaveDays, std::uint16_t(used), 0,
         lastYearLeft}};
    Record r(e.id);
    FieldTag tag = kAbsDaysFieldFirstEntry;
    for (const LeaveDaysEntry& entry : entries) {
      std::array<std::uint8_t, kLeaveDaysEntrySize> bytes{};
      StoreLeaveDaysEntry(entry, bytes);
      SetField(r.Image(), tag, bytes.data(), bytes.size(), r.Image().size());
      ++tag;
    }
    if (!file.Add(r)) return false;
  }
  return file.SaveAs("AbsDays.dat");
}

bool WriteSystemSettings(const Month& m) {
  SystemSettings s;
  s.SetMarker(1);
  s.SetCurrentMonth(m.month);
  s.SetCurrentYear(m.year);
  s.SetLeaveYear(m.year);
  s.bytes[0] = MakeRecordKey();
  ScrambleField(&s.bytes[1], kSystemSettingsSize - 1, s.bytes[0]);
  return WriteFileAtomic(GetProgramFolder() / "System.cfg", s.bytes);
}

// Every other table of the program, empty.
// ---- the personnel program's tables ------------------------------------------------------

struct CodeItem {
  std::string_view code;
  std::string_view name;
  std::uint32_t id = 0;  // the RecordId where it is the code's own, else the next one
};

// A code list: field 1 the code, field 2 the name, RecordIds from 1 unless
// an item has its own; with an employer, field 3 names it.
bool WriteCodeList(std::string_view fileName, std::span<const CodeItem> items,
                   std::int32_t employer = 0, std::string_view extraCaption = {}) {
  std::vector<Column> columns = {
      {kClassifierFieldCode, ValueType::TEXT, 0, "КОД"_cp, "Код"_cp},
      {kClassifierFieldName, ValueType::TEXT, 0, "ИМЕ"_cp, "Наименование"_cp}};
  if (employer != 0)
    columns.push_back(
        {kClassifierFieldEmployer, ValueType::INTEGER, 0, "РАБОТОДАТЕЛ"_cp, "Работодател"_cp});
  if (!extraCaption.empty())
    columns.push_back({kContractTypeFieldBasis, ValueType::TEXT, 0, "ТЕКСТ"_cp, extraCaption});
  TableFile file(columns);
  std::uint32_t id = 0;
  for (const CodeItem& item : items) {
    id = item.id != 0 ? item.id : id + 1;
    Record r(id);
    r.Text(kClassifierFieldCode, item.code).Text(kClassifierFieldName, item.name);
    if (employer != 0) r.Int(kClassifierFieldEmployer, employer, 4);
    if (!extraCaption.empty()) r.Text(kContractTypeFieldBasis, item.name);
    if (!file.Add(r)) return false;
  }
  return file.SaveAs(fileName);
}

bool WritePersonnelLists() {
  static constexpr CodeItem kPositions[] = {{"1", "Управител"_cp},
                                            {"2", "Счетоводител"_cp},
                                            {"3", "Машинен оператор"_cp},
                                            {"4", "Търговски представител"_cp}};
  static constexpr CodeItem kCategories[] = {
      {"1", "Ръководители"_cp}, {"2", "Специалисти"_cp}, {"3", "Работници"_cp}};
  static constexpr CodeItem kEducation[] = {
      {"1", "Основно"_cp}, {"2", "Средно"_cp}, {"3", "Висше"_cp}};
  static constexpr CodeItem kSpecialities[] = {{"1", "Икономика"_cp}, {"2", "Машиностроене"_cp}};
  static constexpr CodeItem kSexes[] = {{"1", "Жена"_cp}, {"2", "Мъж"_cp}};
  static constexpr CodeItem kGroups[] = {{"1", "Първа"_cp}, {"2", "Втора"_cp}, {"3", "Трета"_cp}};
  static constexpr CodeItem kContractBases[] = {{"1", "чл. 67, ал. 1, т. 1 КТ"_cp},
                                                {"2", "чл. 68, ал. 1, т. 1 КТ"_cp}};
  // Under the codes of the agencies' list, which the notices and the
  // employment records give as the RecordId.
  static constexpr CodeItem kFireReasons[] = {
      {"2", "чл. 325, ал. 1, т. 1 КТ"_cp, std::uint32_t(kTerminationByAgreement)},
      {"14", "чл. 326, ал. 1 КТ"_cp, 14}};
  static constexpr CodeItem kRegions[] = {
      {"22", "София (столица)"_cp}, {"16", "Пловдив"_cp}, {"03", "Варна"_cp}};
  static constexpr CodeItem kInsuredKinds[] = {
      {"01", "Работници и служители по трудово правоотношение"_cp}};
  static constexpr CodeItem kActivities[] = {{"6920", "Счетоводни и одиторски дейности"_cp}};
  static constexpr CodeItem kDegrees[] = {{"1", "Доктор"_cp}};
  std::vector<CodeItem> professions;
  for (const ProfessionEntry& p : kProfessionEntries) professions.push_back({p.code, p.name});
  // The nodes of "Номенклатури": the table id as RecordId, the caption in
  // field 2; the divisions first.
  static constexpr std::pair<TableId, std::string_view> kLists[] = {
      {kTableDivisions, "Отдели"_cp},
      {kTablePositions, "Длъжности"_cp},
      {kTableCategories, "Категории персонал"_cp},
      {kTableEducation, "Образование"_cp},
      {kTableSpecialities, "Специалности"_cp},
      {kTableSexes, "Пол"_cp},
      {kTableProfessions, "Квалификационни групи"_cp},
      {kTableContractTypes, "Основания за сключване на договор"_cp},
      {kTableFireReasons, "Основания за прекратяване"_cp},
      {kTableRegions, "Области"_cp},
      {kTableInsuredKinds, "Видове осигурени"_cp},
      {kTableEconomicActivities, "Икономически дейности"_cp},
      {kTableDegrees, "Научни степени"_cp},
      {kTablePaymentKinds, "Видове отсъствия"_cp},
  };
  static constexpr Column kListColumns[] = {
      {kListsFieldTable, ValueType::INTEGER, 0, "ТАБЛИЦА"_cp, "Таблица"_cp},
      {kListsFieldCaption, ValueType::TEXT, 0, "ИМЕ"_cp, "Наименование"_cp},
  };
  TableFile lists(kListColumns);
  for (const auto& [table, caption] : kLists) {
    Record r(std::uint32_t(TableNumber(table)));
    r.Text(kListsFieldTable, std::to_string(TableNumber(table))).Text(kListsFieldCaption, caption);
    if (!lists.Add(r)) return false;
  }
  // The divisions stay empty: the payroll program's tree and staff order
  // of the sample follow them.
  return WriteCodeList("Position.dat", kPositions, kTableEmployerId) &&
         WriteCodeList("Category.dat", kCategories) && WriteCodeList("Educate.dat", kEducation) &&
         WriteCodeList("SpecList.dat", kSpecialities) && WriteCodeList("Sex.dat", kSexes) &&
         WriteCodeList("Proffs.dat", kGroups) &&
         WriteCodeList("CntrType.dat", kContractBases, 0, "Основание"_cp) &&
         WriteCodeList("FireReasons.dat", kFireReasons) && WriteCodeList("Regions.dat", kRegions) &&
         WriteCodeList("NiiTypes.dat", kInsuredKinds) &&
         WriteCodeList("NCEcAct.dat", kActivities) && WriteCodeList("Degrees.dat", kDegrees) &&
         WriteCodeList("NCProff.dat", professions) && lists.SaveAs("Lists.dat");
}

// A labour contract and an additional agreement for every employee, under
// his RecordId: an open-ended contract of the company's activity, ended for
// the leaver by agreement of the parties on his leaving date, and an
// agreement that raises the salary and keeps the other terms.
bool WriteContracts(const std::vector<Employee>& employees, const Month& m) {
  static constexpr Column kContractColumns[] = {
      {kContractFieldBasis, ValueType::INTEGER, 0, "ОСНОВАНИЕ"_cp, "Основание за сключване"_cp},
      {kContractFieldNumber, ValueType::TEXT, 0, "НОМЕР_ТД"_cp, "Номер на договора"_cp},
      {kContractFieldDate, ValueType::DATE, 10, "ДАТА_ТД"_cp, "Дата на сключване"_cp},
      {kContractFieldFromDate, ValueType::DATE, 10, "ОТ_ДАТА_ТД"_cp, "В сила от дата"_cp},
      {kContractFieldTerm, ValueType::TEXT, 0, "СРОК_ТД"_cp, "Срок на договора"_cp},
      {kContractFieldSalary, ValueType::CURRENCY, 0, "ОТВ_ТД"_cp, "Размер на ОТВ"_cp},
  };
  static constexpr Column kAgreementColumns[] = {
      {kAnnexFieldNumber, ValueType::TEXT, 0, "НОМЕР_ДС"_cp, "Номер на ДС"_cp},
      {kAnnexFieldDate, ValueType::DATE, 10, "ДАТА_ДС"_cp, "Дата на сключване на ДС"_cp},
      {kAnnexFieldFromDate, ValueType::DATE, 10, "ОТ_ДАТА_ДС"_cp, "ДС в сила от дата"_cp},
      {kAnnexFieldHoursBefore, ValueType::TEXT, 0, "РАБ_ВРЕМЕ_ОТ"_cp, "Раб. време (от)"_cp},
      {kAnnexFieldHoursAfter, ValueType::TEXT, 0, "РАБ_ВРЕМЕ_НА"_cp, "Раб. време (на)"_cp},
      {kAnnexFieldSalaryBefore, ValueType::CURRENCY, 0, "ОТВ_ОТ"_cp, "Размер на ОТВ (от)"_cp},
      {kAnnexFieldSalaryAfter, ValueType::CURRENCY, 0, "ОТВ_НА"_cp, "Размер на ОТВ (на)"_cp},
      {kAnnexFieldNoticeDocument, ValueType::TEXT, 0, "ВИД_ДОКУМЕНТ"_cp, "Вид на документа"_cp},
  };
  TableFile contracts(kContractColumns), agreements(kAgreementColumns);
  const std::string agreementDate = DateText(1, m.month, m.year);
  for (const Employee& e : employees) {
    Record staff = StaffRecord(e, m);
    const std::string hired = GetFieldText(staff.Image(), kStaffFieldHireDate);
    const std::string hours = GetFieldText(staff.Image(), kStaffFieldDailyHours);
    const double salary = SalaryOf(e, m);
    Record c(e.id);
    c.Int(kContractFieldBasis, kOpenEndedContract, 4)
        .Text(kContractFieldNumber, StrPrintf("%03u", e.id))
        .Text(kContractFieldDate, hired)
        .Text(kContractFieldFromDate, hired);
    c.Text(kContractFieldTerm, "безсрочен"_cp).Amount(kContractFieldSalary, salary);
    c.Int(kContractFieldProfession, ProfessionOf(e), 4);
    c.Int(kContractFieldEconomicActivity, kCompanyActivity, 4);
    if (e.kind == SampleCase::Leaver) {
      c.Text(kContractFieldEndDate, GetFieldText(staff.Image(), kStaffFieldLeaveDate));
      c.Int(kContractFieldFireReason, kTerminationByAgreement, 4);
    }
    Record a(e.id);
    a.Text(kAnnexFieldNumber, StrPrintf("%03u", e.id))
        .Text(kAnnexFieldDate, agreementDate)
        .Text(kAnnexFieldFromDate, agreementDate);
    a.Text(kAnnexFieldHoursBefore, hours)
        .Text(kAnnexFieldHoursAfter, hours)
        .Amount(kAnnexFieldSalaryBefore, RoundMoney(salary * 0.95))
        .Amount(kAnnexFieldSalaryAfter, salary);
    for (const FieldTag basis : {kAnnexFieldBasisBefore, kAnnexFieldBasisAfter})
      a.Int(basis, kOpenEndedContract, 4);
    for (const FieldTag profession : {kAnnexFieldProfessionBefore, kAnnexFieldProfessionAfter})
      a.Int(profession, ProfessionOf(e), 4);
    for (const FieldTag activity :
         {kAnnexFieldEconomicActivityBefore, kAnnexFieldEconomicActivityAfter})
      a.Int(activity, kCompanyActivity, 4);
    if (!contracts.Add(c) || !agreements.Add(a)) return false;
  }
  return contracts.SaveAs("Contract.dat") && agreements.SaveAs("Annex.dat");
}

bool WriteMissingTables(std::span<const TableFileName> tables) {
  for (const TableFileName& t : tables) {
    if (FileExists(GetProgramFolder() / t.fileName)) continue;
    TableFile empty;
    if (!empty.SaveAs(t.fileName)) return false;
  }
  return true;
}

// Every record file of both programs that the sample leaves empty.
bool WriteEmptyTables() {
  return WriteMissingTables(kSalariesTables) && WriteMissingTables(kStaffTables);
}

}  // namespace

SampleCase SampleCaseOf(std::uint32_t employeeId, int employees) {
  return CaseOf(employeeId, employees);
}

bool WriteSampleCompany(const SampleCompanyOptions& options) {
  if (options.employees < 1 || options.month < 1 || options.month > 12 ||
      !GetRegisteredTables().empty())
    return false;
  const Month target = MakeMonth(options.month, options.year);
  std::vector<Employee> employees;
  employees.reserve(std::size_t(options.employees));
  for (int i = 1; i <= options.employees; ++i)
    employees.push_back({std::uint32_t(i), CaseOf(std::uint32_t(i), options.employees)});

  std::error_code ec;
  for (const char* name :
       {"Payroll.dat", "Payments.dat", "Staff.dat", "SalData.dat", "BasSum1.dat", "AbsDays.dat"})
    std::filesystem::remove(GetProgramFolder() / name, ec);
  return WriteSystemSettings(target) && WritePaymentKinds() && WriteEmployer(target) &&
         WriteStatutoryAmounts() && WriteTaxTable("TaxTbl1.dat") && WriteTaxTable("TaxTbl2.dat") &&
         WriteBanks() && WriteRecapGroups() && WriteCalendar(target, options.closedMonths) &&
         WriteStaffTables(employees, target, "Staff.dat", "SalData.dat") &&
         WriteBankData(employees) &&
         WriteMonthRecordArchives(employees, target, options.closedMonths) &&
         WriteAbsences(employees, target) && WriteStaffDueDays(employees, target) &&
         WriteLeaveDays(employees, target) && WritePersonnelLists() &&
         WriteContracts(employees, target) && WriteDocumentTemplates() && WriteRepresentative() &&
         WriteCarriers() && WriteEmptyTables() &&
         WriteClosedMonths(employees, target, options.closedMonths);
}

bool OpenSampleFolder(int month, int year) {
  bool ok = true;
  for (const TableFileName& t : kSalariesTables)
    ok = ok && RegisterTable(t.id, std::string("./") + t.fileName);
  InitPayrollEngine(month, year);
  OpenAbsencesTable();
  ok = ok && ExportStaffAbsenceFiles();
  OpenStaffCalendarsTable();
  OpenExtraPayments();
  FreeTableEvents();  // the start's events are no one's business
  return ok;
}
