/*
 * Turns one employee's declaration record for a month into one comma-separated line, in the layout
 * that the year calls for. FormatDeclarationLine picks the layout, reads the employee and
 * employer, and refuses records that cannot be declared. It then works on a copy:
 * PrepareLineRecord clears the values that do not apply, and Format2015 or Format2007 writes the
 * fields strictly in order through LineWriter. Readers find fields by position, so a field without
 * a value is still written, as a zero or an empty text. The kind is saved before the clearing,
 * because the clearing may set it to 0 in the copy.
 */
#include "payroll/declarations/declaration_line.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "payroll/engine/money.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// The agency's id of the program that makes the file, the last field of
// every line.
constexpr std::string_view kSubmitterId = "\"518302749\"";

// The kind lists of the rules (250 is kind 12 for all risks).
constexpr int kKeepsActivity[] = {1, 2, 3, 4, 8, 10, 11, 16, 18, 19, 20, 25, 26, 82};
// For these kinds the two hour digits of the days code become 00. All of them are in the next list
// too, which clears the worked and overtime hours and adds 18, 19, 20, 27, 28, 85 and 90.
constexpr int kNoHoursDigits[] = {9, 10, 12, 250, 13, 14, 15, 22, 23, 82, 84, 86, 87, 88, 89};
constexpr int kNoHours[] = {9,  10, 12, 250, 13, 14, 15, 18, 19, 20, 22,
                            23, 27, 28, 82,  84, 85, 86, 87, 88, 89, 90};
constexpr int kKeepsTax[] = {1,  2,  3,  4,  5,  6,  7,  8,  11, 16, 17,
                             18, 20, 21, 24, 25, 26, 27, 82, 83, 90};
// Kind 250 keeps its net pay while 12 does not, so the lists have to be asked before 250 is mapped
// to 12. Kinds 21 and 23 are listed, but lose the amount through a rule of their own.
constexpr int kKeepsNetPay[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 250, 16, 17,
                                18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 82,  83};

template <std::size_t N>
bool InList(int kind, const int (&list)[N]) {
  return std::find(std::begin(list), std::end(list), kind) != std::end(list);
}

enum class Layout { kBefore2007, k2007, k2015 };

int U8(const Declaration1Record& r, std::size_t offset) {
  return r.bytes[offset];
}
void SetU8(Declaration1Record& r, std::size_t offset, int value) {
  r.bytes[offset] = std::uint8_t(value);
}
double F(const Declaration1Record& r, std::size_t offset) {
  return DeclarationAmount(r, offset);
}
void Zero(Declaration1Record& r, std::initializer_list<std::size_t> offsets) {
  for (std::size_t offset : offsets) SetDeclarationAmount(r, offset, 0);
}
// An amount below one cent counts as none, and so does a negative one. The result is true only
// when this holds for each of the given amounts.
bool Under(const Declaration1Record& r, std::initializer_list<std::size_t> offsets) {
  return std::all_of(offsets.begin(), offsets.end(),
                     [&](std::size_t offset) { return F(r, offset) < 0.01; });
}
// The end is not included. Callers therefore add the size of the last field: 1 for a byte, 2 for
// the hours, 4 for an amount.
void ZeroBytes(Declaration1Record& r, std::size_t from, std::size_t to) {
  std::fill(r.bytes.begin() + std::ptrdiff_t(from), r.bytes.begin() + std::ptrdiff_t(to),
            std::uint8_t{0});
}
void ZeroDayCounts(Declaration1Record& r) {
  ZeroBytes(r, decl::kDaysWithContributions, decl::kOccupationalDiseaseDays + 1);
}
// Clears from the given pair to the fifth: 0 clears them all, 1 keeps the first.
void ZeroPeriods(Declaration1Record& r, int from) {
  for (int i = from; i < 5; ++i) {
    SetU8(r, decl::kPeriodStart + std::size_t(i), 0);
    SetU8(r, decl::kPeriodEnd + std::size_t(i), 0);
  }
}
// The limit stops the reading in a field that is filled to its end and has no closing zero.
std::string CText(const Declaration1Record& r, std::size_t offset, std::size_t maxLength) {
  const char* text = reinterpret_cast<const char*>(&r.bytes[offset]);
  return std::string(text, strnlen(text, maxLength));
}

std::size_t AppendCharField(char c, std::string& line) {
  line += c;
  line += ',';
  return line.size();
}

// The codes are the bytes of these letters in the Cyrillic code page, capital and small. Any other
// code, 0 included, is an ordinary declaration.
char CorrectionDigit(std::uint8_t code) {
  if (code == 0xCA || code == 0xEA) return '1';  // К, к
  if (code == 0xC7 || code == 0xE7) return '8';  // З, з
  return '0';
}

int MappedKind(int kind) {
  return kind == 250 ? 12 : kind;
}

// What the line takes from the employee's Staff and Employer records.
struct LinePerson {
  RecordBuffer staff{};
  RecordBuffer employer{};
  bool foreigner = false;
  std::string personalNumber;

  std::string Staff(FieldTag tag) const { return GetFieldText(staff, tag); }
  std::string Employer(FieldTag tag) const { return GetFieldText(employer, tag); }
  // One byte is one letter in this code page. A missing name is left out, so there may be one
  // initial or none. Capitals and the replacing of unwanted bytes come later, in
  // AppendDeclarationText.
  std::string Initials() const {
    std::string initials;
    const std::string first = Staff(kStaffFieldFirstName), middle = Staff(kStaffFieldMiddleName);
    if (!first.empty()) initials += first[0];
    if (!middle.empty()) initials += middle[0];
    return initials;
  }
  // The kind is passed in because the caller may have changed it: kind 27 is tested as 0, which is
  // not on the list and gives code 0.
  int EmployerCode(int testedKind) const {
    return InList(testedKind, kKeepsActivity) ? TextToInt(Employer(kEmployerFieldCode)) : 0;
  }
};

class LineWriter {
 public:
  // Writes straight into the caller's string, which must outlive the writer, and empties it first.
  // The year is kept for the decimals of the rates.
  LineWriter(std::string& line, int year) : line_(line), year_(year) { line_.clear(); }
  void Int(int value) { AppendIntField(value, line_); }
  void Amount(double value) { AppendAmountField(value, line_); }
  void Rate(double value) { AppendRateField(value, year_, line_); }
  void Text(std::string_view text) { AppendDeclarationText(text, line_); }
  void Flag(bool on) { AppendFlagField(on, line_); }
  void Char(char c) { AppendCharField(c, line_); }
  void Raw(std::string_view text) { line_ += text; }
  void Periods(const Declaration1Record& w) {
    for (std::size_t i = 0; i < 5; ++i) {
      Int(U8(w, decl::kPeriodStart + i));
      Int(U8(w, decl::kPeriodEnd + i));
    }
  }
  // Makes five fields from four calls, as the personal number brings the digit for its kind along.
  void Person(const LinePerson& p) {
    Text(p.Employer(kEmployerFieldEik));
    AppendPersonalNumberField(p.personalNumber, p.foreigner, line_);
    Text(p.Staff(kStaffFieldLastName));
    Text(p.Initials());
  }
  // The program id is the one field without a comma after it, since it closes the line. The length
  // returned is that of the whole line with its CR LF.
  std::size_t End(char correction) {
    Char(correction);
    line_ += kSubmitterId;
    line_ += "\r\n";
    return line_.size();
  }

 private:
  std::string& line_;
  int year_;
};

// The layout from 2015.
std::size_t Format2015(LineWriter& out, int month, int year, const LinePerson& p, int recordKind,
                       Declaration1Record& w) {
  out.Int(month);
  out.Int(year);
  out.Person(p);
  // The kind comes from the saved value, as the one in the working copy may have been cleared.
  out.Int(MappedKind(recordKind));
  // Changes the copy now for the net pay field near the end of the line: the insurable income up
  // to 2016, and 0 from 2017.
  if (recordKind == 250)
    SetDeclarationAmount(w, decl::kNetPay, year < 2017 ? F(w, decl::kInsurableIncome) : 0.0);
  out.Periods(w);
  // In these four years the first digit of the days code has its own field, so "01408" is written
  // as 0 and "1408". A cleared or unexpected first character gives 0. From 2021 only the four
  // digits are written.
  if (year >= 2017 && year <= 2020) {
    const char digit = char(U8(w, decl::kDaysCode));
    out.Int(digit >= '0' && digit <= '2' ? digit - '0' : 0);
  }
  out.Text(year < 2017 ? CText(w, decl::kDaysCode, 5) : CText(w, decl::kDaysCode + 1, 4));
  out.Int(U8(w, decl::kDaysWithContributions));
  // Unpaid leave is counted in with the sick days until 2018. From 2019 it has its own field
  // below, so adding it here as well would declare it twice.
  out.Int(U8(w, decl::kSickDays) + U8(w, decl::kOccupationalDiseaseDays) +
          (year < 2019 ? U8(w, decl::kUnpaidLeaveDays) : 0));
  out.Int(U8(w, decl::kChildCareDays));
  out.Int(U8(w, decl::kDaysWithoutContributions));
  if (year >= 2019) out.Int(U8(w, decl::kUnpaidLeaveDays));
  out.Int(U8(w, decl::kEmployerPaidSickDays));
  out.Int(ReadU16(&w.bytes[decl::kWorkedHours]));
  out.Int(ReadU16(&w.bytes[decl::kOvertimeHours]));
  out.Int(U8(w, decl::kQualificationGroup));
  out.Text(CText(w, decl::kActivityCode, 4));
  int testedKind = recordKind;
  // The clearing stands in the middle of the line on purpose of order: fields already written keep
  // their values, and those after this point come out as 0. The insurable income is not among the
  // cleared amounts in this layout.
  if (U8(w, decl::kInsuredKind) == 27) {
    testedKind = 0;
    SetU8(w, decl::kWorkingTimeCode, 0);
    ZeroPeriods(w, 0);
    Zero(w, {decl::kSocialExpenses, decl::kHealthRateEmployer, decl::kHealthRateEmployee,
             decl::kHealthIncome, decl::kBenefitHealthRate, decl::kUnpaidLeaveHealthIncome,
             decl::kUnpaidLeaveHealthRate, decl::kNetPay});
  }
  out.Int(p.EmployerCode(testedKind));
  // The working time code is declared for kind 16 alone. A code of 5 is written as 5 until 2020
  // and as "0005" from 2021.
  const int workingTime = U8(w, decl::kInsuredKind) == 16 ? U8(w, decl::kWorkingTimeCode) : 0;
  if (year < 2021)
    out.Int(workingTime);
  else
    out.Text(StrPrintf("%04u", unsigned(workingTime)));
  out.Amount(F(w, decl::kHealthIncome));
  out.Rate(F(w, decl::kBenefitHealthRate));
  if (year < 2017) {
    out.Amount(F(w, decl::kSocialExpenses));
    out.Rate(F(w, decl::kSocialPensionRateEmployer));
    out.Rate(F(w, decl::kSocialPensionRateEmployee));
  }
  // From 2017 the social expenses have no fields of their own and are added here: 1500 and 100
  // give 1600.00. Before that they were written just above and must not be added again.
  out.Amount(F(w, decl::kInsurableIncome) + (year >= 2017 ? F(w, decl::kSocialExpenses) : 0.0));
  out.Rate(F(w, decl::kStateInsuranceRateEmployer));
  out.Rate(F(w, decl::kStateInsuranceRateEmployee));
  out.Rate(F(w, decl::kHealthRateEmployer));
  out.Amount(F(w, decl::kHealthRateEmployee));
  out.Rate(F(w, decl::kAccidentFundRate));
  out.Rate(F(w, decl::kTeachersFundRate));
  out.Amount(0);
  out.Rate(F(w, decl::kUniversalFundRateEmployer));
  out.Rate(F(w, decl::kUniversalFundRateEmployee));
  out.Amount(F(w, decl::kUnpaidLeaveHealthIncome));
  out.Rate(F(w, decl::kUnpaidLeaveHealthRate));
  out.Amount(F(w, decl::kGrossPay));
  out.Rate(F(w, decl::kGuaranteeFundRate));
  out.Amount(F(w, decl::kTaxableIncome));
  out.Amount(F(w, decl::kMonthlyTax));
  if (year < 2019) {
    out.Amount(F(w, decl::kVoluntaryPension));
    out.Amount(F(w, decl::kVoluntaryHealth));
  }
  out.Amount(F(w, decl::kNetPay));
  out.Int(p.Employer(kEmployerFieldStateBudget).empty() ? 0 : 999);
  return out.End(CorrectionDigit(w.CorrectionCode()));
}

// The layout of 2007 to 2014, and with its differences the one before 2007.
std::size_t Format2007(LineWriter& out, int month, int year, const LinePerson& p, int recordKind,
                       Declaration1Record& w) {
  const bool before2007 = year < 2007;
  out.Int(month);
  out.Int(year);
  out.Person(p);
  // From 2011 the address is no longer declared, but its four places stay, as a 0 and three empty
  // texts, so that the later fields keep their positions.
  if (before2007 || year < 2011) {
    out.Int(TextToInt(p.Staff(kStaffFieldAddressNumber)));
    // The Staff record holds only the region's number, and the name comes from the regions table.
    // The buffer starts zeroed, so a lookup that stores nothing leaves an empty text.
    std::array<char, 256> region{};
    TableGetFieldString(kTableRegions, std::uint32_t(GetFieldInt(p.staff, kStaffFieldRegion, 4)),
                        kClassifierFieldName, region);
    out.Text(region.data());
    out.Text(p.Staff(kStaffFieldAddressPlace));
    out.Text(p.Staff(kStaffFieldAddressStreet));
  } else {
    out.Int(0);
    out.Text("");
    out.Text("");
    out.Text("");
  }
  // Before 2007 the kind is taken from the prepared record, where it is 0 for a line without
  // income. Later layouts write the saved kind.
  if (before2007) {
    out.Int(U8(w, decl::kInsuredKind));
  } else {
    out.Int(MappedKind(recordKind));
    if (recordKind == 250) SetDeclarationAmount(w, decl::kNetPay, F(w, decl::kInsurableIncome));
  }
  out.Flag(U8(w, decl::kWorkingTimeCode) != 0);
  out.Periods(w);
  out.Text(CText(w, decl::kDaysCode, 5));
  out.Int(U8(w, decl::kDaysWithContributions));
  out.Int(U8(w, decl::kSickDays));
  out.Int(U8(w, decl::kChildCareDays));
  out.Int(U8(w, decl::kDaysWithoutContributions));
  out.Int(0);
  for (int i = 0; i < 3; ++i) out.Amount(0);
  out.Amount(F(w, decl::kSocialExpenses));
  out.Rate(F(w, decl::kSocialPensionRateEmployer));
  out.Rate(F(w, decl::kSocialPensionRateEmployee));
  out.Amount(F(w, decl::kInsurableIncome));
  out.Rate(F(w, decl::kStateInsuranceRateEmployer));
  out.Rate(F(w, decl::kStateInsuranceRateEmployee));
  out.Rate(F(w, decl::kTeachersFundRate));
  out.Amount(0);
  out.Amount(0);
  out.Int(p.Employer(kEmployerFieldStateBudget).empty() ? 0 : 999);
  out.Amount(0);
  out.Int(0);
  out.Rate(F(w, decl::kUniversalFundRateEmployer));
  out.Rate(F(w, decl::kUniversalFundRateEmployee));
  int kindAgain = recordKind;
  int testedKind = before2007 ? U8(w, decl::kInsuredKind) : recordKind;
  // The second half of this layout repeats the kind, the working time flag, the first period and
  // the income. For kind 27 the repeats have to be empty while the first half keeps its values, so
  // the clearing comes between them. Here the insurable income is cleared as well.
  if (!before2007 && U8(w, decl::kInsuredKind) == 27) {
    kindAgain = testedKind = 0;
    SetU8(w, decl::kWorkingTimeCode, 0);
    ZeroPeriods(w, 0);
    Zero(w, {decl::kSocialExpenses, decl::kInsurableIncome, decl::kHealthRateEmployer,
             decl::kHealthRateEmployee, decl::kHealthIncome, decl::kBenefitHealthRate,
             decl::kUnpaidLeaveHealthIncome, decl::kUnpaidLeaveHealthRate, decl::kNetPay});
  }
  out.Int(before2007 ? kindAgain : MappedKind(kindAgain));
  out.Flag(U8(w, decl::kWorkingTimeCode) != 0);
  out.Int(U8(w, decl::kPeriodStart));
  out.Int(U8(w, decl::kPeriodEnd));
  out.Amount(F(w, decl::kInsurableIncome) + F(w, decl::kSocialExpenses));
  out.Rate(F(w, decl::kHealthRateEmployer));
  // Written as an amount, the employee's rate has two decimals in every year, while the employer's
  // has three before 2009.
  out.Amount(F(w, decl::kHealthRateEmployee));
  out.Amount(F(w, decl::kHealthIncome));
  out.Rate(F(w, decl::kBenefitHealthRate));
  out.Amount(F(w, decl::kUnpaidLeaveHealthIncome));
  out.Rate(F(w, decl::kUnpaidLeaveHealthRate));
  out.Int(0);
  for (int i = 0; i < 6; ++i) out.Raw("\"\",0,");
  out.Int(p.EmployerCode(testedKind));
  out.Text(CText(w, decl::kActivityCode, 4));
  out.Int(U8(w, decl::kQualificationGroup));
  int day = 0, birthMonth = 0, birthYear = 0;
  // Only a foreigner's birth date is declared. When it is absent for others or cannot be read, all
  // three parts are 0, never a half-read date.
  if (p.foreigner &&
      !ParseDate(ValueType::DATE, p.Staff(kStaffFieldBirthDate), day, birthMonth, birthYear))
    day = birthMonth = birthYear = 0;
  out.Int(day);
  out.Int(birthMonth);
  out.Int(birthYear);
  if (p.foreigner)
    out.Text(GetFieldInt(p.staff, kStaffFieldSex, 4) == 1 ? "1" : "0");
  else
    out.Text("");
  out.Amount(0);
  out.Int(p.Staff(kStaffFieldReducedCapacity).empty() ? 0 : 1);
  const bool guaranteeFund = !p.Employer(kEmployerFieldGuaranteeFund).empty();
  // From 2007 the mark also needs an insurable income, so a line of kind 27, whose income was
  // cleared above, gets 0. Earlier the employer's setting alone decides.
  out.Int(guaranteeFund && (before2007 || F(w, decl::kInsurableIncome) >= 0.01) ? 1 : 0);
  out.Int(U8(w, decl::kUnpaidLeaveDays));
  out.Int(U8(w, decl::kOccupationalDiseaseDays));
  out.Int(ReadU16(&w.bytes[decl::kWorkedHours]));
  out.Int(ReadU16(&w.bytes[decl::kOvertimeHours]));
  out.Amount(F(w, decl::kChildCareIncome));
  out.Amount(F(w, decl::kBenefitBase));
  out.Rate(F(w, decl::kAccidentFundRate));
  out.Amount(F(w, decl::kGrossPay));
  out.Rate(F(w, decl::kGuaranteeFundRate));
  out.Amount(F(w, decl::kTaxableIncome));
  out.Amount(F(w, decl::kVoluntaryPension));
  out.Amount(F(w, decl::kVoluntaryHealth));
  out.Amount(F(w, decl::kNetPay));
  // These two fields make the line of 2007 to 2014 longer by two: 97 fields against 95 before.
  if (!before2007) {
    out.Int(U8(w, decl::kEmployerPaidSickDays));
    out.Amount(F(w, decl::kMonthlyTax));
  }
  return out.End(CorrectionDigit(w.CorrectionCode()));
}

// The checks that give no line; the reason when one fails.
std::optional<DeclarationRefusal> Refusal(Layout layout, const Declaration1Record& r,
                                          const LinePerson& p) {
  const bool noIncome = Under(r, {decl::kHealthIncome, decl::kChildCareIncome,
                                  decl::kSocialExpenses, decl::kInsurableIncome});
  switch (layout) {
    case Layout::k2015:
      // From 2015 a month without income still gets its line when it has days without
      // contributions or unpaid leave. The older layouts look at amounts and rates only.
      if (noIncome && Under(r, {decl::kUnpaidLeaveHealthRate}) &&
          U8(r, decl::kDaysWithoutContributions) == 0 && U8(r, decl::kUnpaidLeaveDays) == 0)
        return DeclarationRefusal::kNothingToReport;
      break;
    case Layout::k2007:
      if (noIncome && Under(r, {decl::kUnpaidLeaveHealthRate}))
        return DeclarationRefusal::kNothingToReport;
      break;
    case Layout::kBefore2007:
      if (noIncome && Under(r, {decl::kUnpaidLeaveHealthIncome}))
        return DeclarationRefusal::kNothingToReport;
      break;
  }
  // The order decides which reason is reported: a record without both kind and number is refused
  // for the kind.
  if (U8(r, decl::kInsuredKind) == 0) return DeclarationRefusal::kNoInsuredKind;
  const std::size_t length = p.personalNumber.size();
  // Before 2007 everybody needs ten characters, foreigners included. Later a foreigner may have a
  // number of any length but not an empty one.
  if (layout == Layout::kBefore2007 ? length != 10 : length == 0 || (!p.foreigner && length != 10))
    return DeclarationRefusal::kNoPersonalNumber;
  return std::nullopt;
}

// Clears the rates of incomes the record does not have, and what its insured
// kind and the employer do not carry.
void PrepareLineRecord(Layout layout, const LinePerson& p, Declaration1Record& w) {
  // The pension base is worked out anew and not trusted from the record, since the universal fund
  // rates below depend on it.
  SetDeclarationAmount(w, decl::kPensionBase,
                       F(w, decl::kInsurableIncome) + F(w, decl::kSocialExpenses));
  if (Under(w, {decl::kHealthIncome})) Zero(w, {decl::kExtraRate, 52});
  if (F(w, decl::kHealthIncome) + F(w, decl::kChildCareIncome) < 0.01)
    Zero(w, {decl::kBenefitHealthRate});
  if (Under(w, {decl::kSocialExpenses}))
    Zero(w, {decl::kSocialPensionRateEmployer, decl::kSocialPensionRateEmployee});
  if (Under(w, {decl::kInsurableIncome}))
    Zero(w, {decl::kStateInsuranceRateEmployer, decl::kStateInsuranceRateEmployee,
             decl::kTeachersFundRate, decl::kAccidentFundRate, decl::kGuaranteeFundRate});
  // Either income is enough to keep the health rates, unlike the state insurance rates above,
  // which need the insurable income.
  if (Under(w, {decl::kInsurableIncome, decl::kSocialExpenses}))
    Zero(w, {decl::kHealthRateEmployer, decl::kHealthRateEmployee});
  if (Under(w, {decl::kPensionBase}))
    Zero(w, {decl::kUniversalFundRateEmployer, decl::kUniversalFundRateEmployee});
  if (Under(w, {decl::kUnpaidLeaveHealthIncome})) Zero(w, {decl::kUnpaidLeaveHealthRate});

  const bool noIncome = Under(w, {decl::kHealthIncome, decl::kChildCareIncome,
                                  decl::kSocialExpenses, decl::kInsurableIncome});
  // Such a record got past the refusal only through its unpaid leave health income. The line then
  // carries that amount without kind, days or periods.
  if (layout == Layout::kBefore2007 && noIncome && Under(w, {decl::kPensionBase})) {
    SetU8(w, decl::kInsuredKind, 0);
    ZeroBytes(w, decl::kDaysCode, decl::kDaysCode + 6);
    ZeroBytes(w, decl::kDaysWithContributions, decl::kUnpaidLeaveDays + 1);
    ZeroPeriods(w, 0);
  }
  if (layout == Layout::k2015 && noIncome && Under(w, {decl::kUnpaidLeaveHealthRate}))
    Zero(w, {decl::kUnpaidLeaveHealthIncome});

  // Has to follow the block above: a kind set to 0 there is on none of the lists, so the activity,
  // tax and net pay are cleared too.
  ApplyInsuredKindRules(w);

  if (p.Employer(kEmployerFieldGuaranteeFund).empty())
    Zero(w, {decl::kGrossPay, decl::kGuaranteeFundRate});

  if (layout == Layout::kBefore2007) return;
  const int kind = U8(w, decl::kInsuredKind);
  if (kind != 4 && kind != 8 && kind != 11) Zero(w, {decl::kTeachersFundRate});
  // The saved kind is still printed. Setting it to 0 in the copy affects only later tests of the
  // copy. The first period stays, and everything from the gross pay to the end of the record is
  // cleared.
  if (kind == 12 &&
      Under(w, {decl::kStateInsuranceRateEmployer, decl::kStateInsuranceRateEmployee})) {
    SetU8(w, decl::kInsuredKind, 0);
    ZeroPeriods(w, 1);
    SetU8(w, decl::kDaysCode, 0);
    ZeroDayCounts(w);
    ZeroBytes(w, decl::kGrossPay, kDeclarationRecordSize);
  }
  if (!Under(w, {decl::kUnpaidLeaveHealthIncome})) {
    // The loop relies on the day counts lying next to each other in the record, one byte each. The
    // sick days paid by the employer are tested on their own.
    bool noDays = U8(w, decl::kEmployerPaidSickDays) == 0;
    for (std::size_t offset = decl::kDaysWithContributions;
         offset <= decl::kOccupationalDiseaseDays; ++offset)
      noDays = noDays && U8(w, offset) == 0;
    if (noDays) {
      SetU8(w, decl::kInsuredKind, 0);
      SetU8(w, decl::kDaysCode, 0);
      ZeroDayCounts(w);
      ZeroBytes(w, decl::kWorkedHours, decl::kOvertimeHours + 2);
    }
  }
}

}  // namespace

std::size_t AppendIntField(int value, std::string& line) {
  // A negative value leaves the field empty, but its comma is still written, so the fields after
  // it keep their places. The amounts and rates below do the same.
  if (value >= 0) line += StrPrintf("%d", value);
  line += ',';
  return line.size();
}

std::size_t AppendAmountField(double value, std::string& line) {
  if (value >= 0) line += FormatFixed(value, 2);
  line += ',';
  return line.size();
}

std::size_t AppendRateField(double value, int year, std::string& line) {
  // Rates have three decimals before 2009: 8.22 is written as 8.220 for 2008 and as 8.22 for 2009.
  if (value >= 0) line += FormatFixed(value, year < 2009 ? 3 : 2);
  line += ',';
  return line.size();
}

std::size_t AppendDeclarationText(std::string_view text, std::string& line) {
  std::string field(text);
  UpperCaseText(field);
  // Replaces the bytes that would break the line before the enclosing quotes are added, so that
  // those quotes stay. The name O"Brien, Jr. ends up as "O'BRIEN  JR." with its comma after it.
  ReplaceFieldBreakers(field);
  line += '"';
  line += field;
  line += "\",";
  return line.size();
}

std::size_t AppendPersonalNumberField(std::string_view number, bool foreigner, std::string& line) {
  std::string field;
  // A number of the wrong length is written as an empty text unless the person is a foreigner. The
  // digit that follows is 2 for a foreigner and 0 for the others, as in "8001011234",0,
  if (number.size() == 10 || foreigner) field = number;
  ReplaceFieldBreakers(field);
  line += '"';
  line += field;
  line += "\",";
  return AppendCharField(foreigner ? '2' : '0', line);
}

std::size_t AppendFlagField(bool on, std::string& line) {
  return AppendCharField(on ? '1' : '0', line);
}

// Changes the record in place. The steps build on each other, so their order matters: the
// voluntary amounts look at the taxable income after the tax rule has run.
void ApplyInsuredKindRules(Declaration1Record& r) {
  const int kind = U8(r, decl::kInsuredKind);
  if (!InList(kind, kKeepsActivity)) {
    SetU8(r, decl::kQualificationGroup, 0);
    ZeroBytes(r, decl::kActivityCode, decl::kActivityCode + 5);
  }
  if (InList(kind, kNoHoursDigits)) {
    // Places 3 and 4 are the hours, so "02108" becomes "02100" and the days stay.
    SetU8(r, decl::kDaysCode + 3, '0');
    SetU8(r, decl::kDaysCode + 4, '0');
  }
  if (kind == 90) {
    std::memcpy(&r.bytes[decl::kDaysCode], "00000", 6);
    ZeroDayCounts(r);
    Zero(r, {decl::kHealthIncome, decl::kChildCareIncome, decl::kBenefitBase, decl::kSocialExpenses,
             decl::kInsurableIncome, decl::kPensionBase, decl::kUnpaidLeaveHealthIncome,
             decl::kNetPay});
  }
  if (InList(kind, kNoHours)) ZeroBytes(r, decl::kWorkedHours, decl::kOvertimeHours + 2);
  if (!InList(kind, kKeepsTax)) Zero(r, {decl::kTaxableIncome, decl::kMonthlyTax});
  // Voluntary contributions are declared only beside a taxable income, so a kind that just lost
  // its income loses them too.
  if (Under(r, {decl::kTaxableIncome})) Zero(r, {decl::kVoluntaryPension, decl::kVoluntaryHealth});
  if (!InList(kind, kKeepsNetPay)) Zero(r, {decl::kNetPay});
  if (kind == 21 || kind == 23) {
    ZeroBytes(r, decl::kHealthIncome, decl::kUnpaidLeaveHealthRate + 4);
    Zero(r, {decl::kNetPay});
  }
  if (kind == 85) {
    ZeroBytes(r, decl::kHealthIncome, decl::kNetPay + 4);
    Zero(r, {decl::kMonthlyTax});
  }
}

// Returns the length of the line, or 0 when the record is refused, with the line left empty. The
// reason is stored only on a refusal and only if the caller passed a place for it; after a success
// that place is unchanged.
std::size_t FormatDeclarationLine(std::string& line, int month, int year, std::uint32_t staffId,
                                  const Declaration1Record& record, DeclarationRefusal* refusal) {
  line.clear();
  const auto refuse = [&](DeclarationRefusal reason) {
    if (refusal) *refusal = reason;
    return std::size_t{0};
  };
  const Layout layout = year < 2007   ? Layout::kBefore2007
                        : year < 2015 ? Layout::k2007
                                      : Layout::k2015;
  Declaration1Record r = record;
  // Has to come before the refusal check, which from 2015 looks at the days without contributions.
  if (layout == Layout::k2015) MoveDaysWithoutIncome(r);
  LinePerson person;
  // An impossible month and a missing Staff record are both reported as nothing to report.
  if (!IsValidDate(1, month, year) || !TableReadRecord(kTableStaff, staffId, person.staff))
    return refuse(DeclarationRefusal::kNothingToReport);
  const std::string foreigner = person.Staff(kStaffFieldForeigner);
  person.foreigner = !foreigner.empty() && UpperCaseChar(foreigner[0]) == '\xC4';  // Д
  person.personalNumber = person.Staff(kStaffFieldPersonalNumber);
  if (const auto reason = Refusal(layout, r, person)) return refuse(*reason);
  // Without its employer the line has empty employer fields.
  static_cast<void>(TableReadRecord(
      kTableEmployers, std::uint32_t(GetFieldInt(person.staff, kStaffFieldEmployer, 4)),
      person.employer));

  // Saved before PrepareLineRecord, which may set the kind of the copy to 0. The caller's record
  // is not changed by any of this.
  const int recordKind = U8(r, decl::kInsuredKind);
  Declaration1Record w = r;
  PrepareLineRecord(layout, person, w);
  LineWriter out(line, year);
  return layout == Layout::k2015 ? Format2015(out, month, year, person, recordKind, w)
                                 : Format2007(out, month, year, person, recordKind, w);
}
