/*
 * Writes benefit documents as the XML file of appendix 9 or appendix 10. Both public writers go
 * through WriteBenefitFile, which writes the insurer and then one group for each marked document
 * of the appendix, and puts the file in place at the end. The Write functions send elements
 * straight to the file, so the order of the calls is the order of the elements. Values come from
 * the record tables, the document, its line of circumstances and the employee's children.
 * SplitByMonth and SickLeavePartDays work out the month parts, and the clock behind NssiNow is
 * shared state under a mutex.
 */
#include "personnel/agencies/nssi_xml.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "personnel/agencies/nssi_data.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/docs/xml_writer.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/values/value_types.h"

namespace {

// The submitter id every file names as its source.
constexpr std::string_view kSubmitterId = "518302749";
// The most month parts SplitByMonth makes of one period: 256 months are 21 years and 4 months.
constexpr std::size_t kMaxMonthParts = 256;

// Guards g_clock, which SetNssiClock replaces and NssiNow tests and calls.
std::mutex g_clockMutex;
// While it is empty, NssiNow takes the system's local time.
std::function<SystemTime()> g_clock;

// An XML file of the benefit documents, written element by element into a
// temporary file beside its path; the first failed write stops the writes.
class NssiXml {
 public:
  NssiXml(const std::filesystem::path& path, std::string_view root) : file_(path, root, true) {}

  // A text of the records (Windows-1251).
  void Text(std::string_view name, std::string_view text1251) {
    // The file is UTF-8 while the tables hold Windows-1251, so every text must pass through here;
    // plain ASCII comes out unchanged.
    file_.Text(name, cp1251::ToUtf8(text1251));
  }
  void UInt(std::string_view name, unsigned value) { file_.UInt(name, value); }
  void Flag(std::string_view name, bool value) { UInt(name, value ? 1 : 0); }
  void Empty(std::string_view name) { Text(name, {}); }
  void Open(std::string_view name) { file_.Open(name); }
  void Close(std::string_view name) { file_.Close(name); }
  // An invalid date still gives the group with its three parts, but without text, so callers pass
  // on a missing date without testing it. 5 March 2024 gives 05, 03 and 2024.
  void Date(std::string_view name, int day, int month, int year) {
    Open(name);
    if (IsValidDate(day, month, year)) {
      Text("Day", StrPrintf("%02u", unsigned(day)));
      Text("Month", StrPrintf("%02u", unsigned(month)));
      Text("Year", StrPrintf("%04u", unsigned(year)));
    } else {
      for (const char* part : {"Day", "Month", "Year"}) Empty(part);
    }
    Close(name);
  }
  void Date(std::string_view name, const BenefitDate& date) {
    Date(name, date.day, date.month, date.year);
  }
  void EmptyDate(std::string_view name) { Date(name, BenefitDate{}); }

  // The root end tag, then the file in its place.
  bool Finish() { return file_.Finish(); }

 private:
  XmlTempWriter file_;
};

std::string StaffText(std::uint32_t staff, FieldTag tag) {
  return TableGetFieldText(kTableStaff, staff, tag);
}
std::string EmployerText(std::uint32_t employer, FieldTag tag) {
  return TableGetFieldText(kTableEmployers, employer, tag);
}
// Region 0 means that none is chosen, and gives an empty text without a lookup.
std::string RegionText(std::uint32_t region, FieldTag tag) {
  return region != 0 ? TableGetFieldText(kTableRegions, region, tag) : std::string();
}
// Reads a reference to another record from a field of four bytes. An id of 0 gives 0, so together
// with RegionText a missing record ends in an empty text.
std::uint32_t RecordRef(TableId table, std::uint32_t id, FieldTag tag) {
  return id != 0 ? std::uint32_t(TableGetFieldInt(table, id, tag, 4)) : 0;
}

BenefitDate DateOfText(std::string_view text) {
  return ParseBenefitDate(text);
}

// Strictly later: the same day gives false, which the callers use to keep the limits of a period
// inside it.
bool IsAfter(const BenefitDate& a, int day, int month, int year) {
  return CompareDates(a.day, a.month, a.year, day, month, year) > 0;
}

// 1 for state 1, 0 for states 2 and 3, else 9.
unsigned InsuranceState(std::uint8_t state) {
  return state == 1 ? 1 : (state == 2 || state == 3) ? 0 : 9;
}

// The employee's daily hours: 1 to 8, else 8.
unsigned DailyHours(std::uint32_t staff) {
  const unsigned hours = ParseNumberAt(StaffText(staff, kStaffFieldDailyHours));
  return hours >= 1 && hours <= 8 ? hours : 8;
}

// What the writer needs of one file.
struct FileContext {
  std::uint32_t employer = 0;
  std::uint32_t representative = 0;
  // Taken once for the whole file, so that the dates and times saved in its documents and the
  // export date agree.
  SystemTime now;
};

// What the writer needs of one document.
struct DocumentContext {
  // A reference, so the document must outlive the context; WriteBenefitFile makes a new context
  // for each document in its loop.
  const BenefitDocument& d;
  std::string circumstances;  // its line
  // The employee's children that the document names, as NamedChildren picks them.
  std::vector<ChildRecord> named;
  // Values are counted from 1, so value 1 is element 0; a value of 0 would index far outside.
  std::string Value(unsigned code, int value) const {
    return FindCircumstance(circumstances, code).values[std::size_t(value - 1)];
  }
  bool Found(unsigned code) const { return FindCircumstance(circumstances, code).found; }
  BenefitDate DateOf(unsigned code) const { return DateOfText(Value(code, 1)); }
};

void WriteInsurer(NssiXml& x, std::uint32_t employer) {
  // The employer record holds a reference to its region; the region's own record supplies the code
  // and the name, and the name is used again in the address.
  const std::uint32_t region = RecordRef(kTableEmployers, employer, kEmployerFieldRegion);
  x.Open("NSSI_RO_All");
  x.Text("NSSI_RO", RegionText(region, kClassifierFieldCode));
  x.Text("NSSI_RO_Name", RegionText(region, kClassifierFieldName));
  x.Close("NSSI_RO_All");
  // Any text in the state budget column counts as yes. BULSTAT then takes the insurance fund's
  // code instead of the employer's own, while BULSTATKasa carries the employer's own in both
  // cases. MakeNssiLetter chooses the code for the letter by the same test.
  const bool kasa = !EmployerText(employer, kEmployerFieldStateBudget).empty();
  x.Open("Insurer");
  x.Text("FlagKasa", kasa ? "1" : "0");
  x.Text("BULSTATKasa", EmployerText(employer, kEmployerFieldEik));
  x.Text("BulName", EmployerText(employer, kEmployerFieldName));
  x.Text("BULSTAT",
         EmployerText(employer, kasa ? kEmployerFieldInsuranceFundEik : kEmployerFieldEik));
  x.Open("BulAddressFull");
  x.Text("BulRegion", RegionText(region, kClassifierFieldName));
  x.Text("BulSubRegion", EmployerText(employer, kEmployerFieldSubRegion));
  x.Text("BulCity", EmployerText(employer, kEmployerFieldCity));
  x.Text("BulPostalCode", EmployerText(employer, kEmployerFieldPostalCode));
  x.Text("BulAddress", EmployerText(employer, kEmployerFieldAddress));
  x.Text("BulPhone", EmployerText(employer, kEmployerFieldTelephone));
  x.Text("BulCellPhoneNumber", EmployerText(employer, kEmployerFieldMobile));
  x.Text("BulEMail", EmployerText(employer, kEmployerFieldEmail));
  x.Close("BulAddressFull");
  x.Close("Insurer");
}

void WriteInsured(NssiXml& x, std::uint32_t staff, unsigned requestType) {
  x.Open("Insured");
  x.Text("FirstName", StaffText(staff, kStaffFieldFirstName));
  x.Text("SurName", StaffText(staff, kStaffFieldMiddleName));
  x.Text("FamilyName", StaffText(staff, kStaffFieldLastName));
  x.Text("EGN", StaffText(staff, kStaffFieldPersonalNumber));
  // Any text in the foreigner column gives 2.
  x.UInt("FlagEGN", StaffText(staff, kStaffFieldForeigner).empty() ? 0 : 2);
  // A type of 0 leaves the element out. Appendix 9 passes 0; appendix 10 passes the relation of
  // the first named child, or 1 when no child is named.
  if (requestType != 0) x.UInt("RequestEGNType", requestType);
  x.Open("InsuredAddress");
  x.Text("EGNRegion",
         RegionText(RecordRef(kTableStaff, staff, kStaffFieldRegion), kClassifierFieldName));
  x.Empty("EGNSubRegion");
  x.Text("EGNCity", StaffText(staff, kStaffFieldAddressPlace));
  x.Text("EGNPostalCode", StaffText(staff, kStaffFieldAddressNumber));
  x.Text("EGNAddress", StaffText(staff, kStaffFieldAddressStreet));
  x.Text("EGNPhone", StaffText(staff, kStaffFieldOfficePhone));
  x.Text("EGNCellPhoneNumber", StaffText(staff, kStaffFieldMobilePhone));
  x.Text("EGNEMail", StaffText(staff, kStaffFieldEmail));
  x.Close("InsuredAddress");
  x.Close("Insured");
}

void WriteEmployment(NssiXml& x, const BenefitDocument& d) {
  x.Flag("RiskInsured", (d.flags & kBenefitInsuredForRisk) != 0);
  // A term that does not read as a date gives the type 0 and an empty date.
  const BenefitDate term = DateOfText(StaffText(d.employee, kStaffFieldContractTerm));
  x.Flag("EmploymentType", term.Valid());
  x.Date("EploymentDateExpire", term);
}

void WriteInsuranceRights(NssiXml& x, const BenefitDocument& d, bool appendix10) {
  x.UInt("InsuranceRigthsOZM", InsuranceState(d.twelveMonthState));
  // The date goes out for state 2 alone. State 3 also gives 0 above, but has no date here.
  x.Date("DateOfAchievingInsuranceRigthsOZM",
         d.twelveMonthState == 2 && d.twelveMonthDate.Valid() ? d.twelveMonthDate : BenefitDate{});
  if (!appendix10) return;
  const unsigned state = InsuranceState(d.sixMonthState);
  x.UInt("InsuranceRigthsOZM3A", state);
  // This compares the converted state, so stored states 2 and 3 both let a valid date through.
  x.Date("DateOfAchievingInsuranceRigthsOZM3A",
         state == 0 && d.sixMonthDate.Valid() ? d.sixMonthDate : BenefitDate{});
}

// The code is padded to two digits: a reference of 1 gives "01", one of 0 gives "00".
void WriteTypeAndCounts(NssiXml& x, const BenefitDocument& d) {
  // The insured kind's RecordId is its code, as in the declarations.
  x.Text("TypeOfInsured",
         StrPrintf("%02u", RecordRef(kTableStaff, d.employee, kStaffFieldInsuredKind)));
  x.UInt("EGNBulCountTOI", d.contractCount);
  x.UInt("DocNumber", d.certificateNumber);
}

// A block without bank data, whose elements must still be there. The group name is the one
// difference between its use for the declared and for the changed account.
void WriteOtherBankData(NssiXml& x, std::string_view group) {
  x.Open(group);
  x.Empty("IBAN");
  x.Empty("BIC");
  x.Empty("BankName");
  x.UInt("BankCountryCode", 0);
  x.Empty("DocName");
  x.Empty("DocData");
  x.Close(group);
}

void WriteBank(NssiXml& x, const BenefitDocument& d) {
  // Account state 1 is a declared account and state 2, in WriteChangedAccount, a changed one. A
  // document has one state, so at most one of the two sections carries the IBAN of the staff
  // record.
  const bool declared = d.accountState == 1;
  // Here 0 stands for a declared account, whereas BankAccountChanged uses 1 for a changed one.
  x.UInt("BankAccountDeclared", declared ? 0 : 1);
  x.UInt("FlagBankAccount", declared ? 0 : 9);
  x.Text("IBAN", declared ? StaffText(d.employee, kStaffFieldIban) : std::string());
  WriteOtherBankData(x, "otherBankData");
}

void WriteChangedAccount(NssiXml& x, const BenefitDocument& d) {
  const bool changed = d.accountState == 2;
  x.UInt("BankAccountChanged", changed ? 1 : 0);
  x.UInt("FlagBankAccountChanged", changed ? 0 : 9);
  x.Text("IBAN_Changed", changed ? StaffText(d.employee, kStaffFieldIban) : std::string());
  WriteOtherBankData(x, "otherBankData_Changed");
}

// The prefix goes before each element name, so "A2" gives "A2FlagOtherCircumstances" and an empty
// prefix the plain name. The section of changes in appendix 10 has no date and passes false.
void WriteOtherCircumstances(NssiXml& x, std::string_view prefix, bool withDate) {
  const std::string p(prefix);
  x.UInt(p + "FlagOtherCircumstances", 0);
  x.Empty(p + "OtherCircumstances");
  if (withDate) x.EmptyDate(p + "DateOtherCircumstances");
}

void WriteRepresentative(NssiXml& x, const FileContext& file) {
  // Without a representative each text is empty, but the group is still written.
  const auto text = [&](FieldTag tag) {
    return file.representative != 0
               ? TableGetFieldText(kTableRepresentatives, file.representative, tag)
               : std::string();
  };
  x.Open("Representative");
  x.Text("FirstName", text(kRepresentativeFieldNames[0]));
  x.Text("SurName", text(kRepresentativeFieldNames[1]));
  x.Text("FamilyName", text(kRepresentativeFieldNames[2]));
  x.Text("Position", text(kRepresentativeFieldPosition));
  x.Text("City", text(kRepresentativeFieldCity));
  x.Close("Representative");
}

void WriteSaved(NssiXml& x, const SystemTime& now) {
  x.Date("DateCertificate", now.day, now.month, now.year);
  x.Text("DateSaved",
         StrPrintf("%02u-%02u-%04u", unsigned(now.day), unsigned(now.month), unsigned(now.year)));
  x.Text("TimeSaved", StrPrintf("%02u:%02u:%02u", unsigned(now.hour), unsigned(now.minute),
                                unsigned(now.second)));
}

unsigned CodeOperation(const BenefitDocument& d) {
  return d.operation == kOperationCorrect ? 1 : d.operation == kOperationWithdraw ? 2 : 0;
}

// The order of the tests matters. A document with nothing but circumstances is 2 whatever else it
// holds; otherwise a circumstance or a changed account makes it 3, and a plain certificate is 1.
unsigned FlagCertificate(const DocumentContext& c) {
  if (c.d.flags & kBenefitOnlyCircumstances) return 2;
  if (FirstCircumstanceCode(c.circumstances) != 0 || c.d.accountState == 2) return 3;
  return 1;
}

// ---- children ---------------------------------------------------------------

void WriteParent(NssiXml& x, std::string_view group, const std::string& first,
                 const std::string& second, const std::string& last, std::uint8_t idKind,
                 const std::string& number) {
  x.Open(group);
  x.Text("FirstName", first);
  x.Text("SurName", second);
  x.Text("FamilyName", last);
  x.Text("EGN", number);
  // Parents' kinds are coded differently from the child's: kind 1 gives 2 here, while WriteChild
  // turns kind 1 into 0.
  x.UInt("FlagEGN", idKind == 1 ? 2 : 0);
  x.Close(group);
}

void WriteChild(NssiXml& x, const ChildRecord& child, bool appendix10) {
  x.Open("BChildDataClass");
  x.Text("ChildFirstName", child.firstName);
  x.Text("ChildSurName", child.secondName);
  x.Text("ChildFamilyName", child.lastName);
  x.Date("ChildBirthDate", DateOfText(child.birthDate));
  x.Text("ChildEGN", child.personalNumber);
  // Kind 1 gives 0, kind 2 gives 2, and any other value, 0 included, gives 3.
  x.UInt("ChildFlagEGN", child.idKind == 1 ? 0 : child.idKind == 2 ? 2 : 3);
  if (appendix10) x.UInt("ChildNumber", child.number);
  x.Open("ChildBirthDoc");
  x.Text("ChildBirthDocNumber", child.birthCertificate);
  x.Date("ChildBirthDocDate", DateOfText(child.birthCertificateDate));
  WriteParent(x, "MotherData", child.motherFirstName, child.motherSecondName, child.motherLastName,
              child.motherIdKind, child.motherPersonalNumber);
  WriteParent(x, "FatherData", child.fatherFirstName, child.fatherSecondName, child.fatherLastName,
              child.fatherIdKind, child.fatherPersonalNumber);
  x.Close("ChildBirthDoc");
  x.Close("BChildDataClass");
}

// Goes by how many children the document names, not by the twin field of their records. None gives
// 9 and one gives 0, both without a count; three give 1 and the count "3".
void WriteTwins(NssiXml& x, std::size_t named) {
  x.UInt("FlagTwins", named >= 2 ? 1 : named == 1 ? 0 : 9);
  x.Text("CountTwins", named >= 2 ? std::to_string(named) : std::string());
}

void WriteChildren9(NssiXml& x, const std::vector<ChildRecord>& named) {
  const bool any = !named.empty();
  x.Flag("ChildDataFlag", any);
  x.Open("ChildData");
  x.Open("BChildData");
  for (const ChildRecord& child : named) WriteChild(x, child, false);
  x.Close("BChildData");
  WriteTwins(x, named.size());
  // These flags share one value: 1 as soon as a child is named, 0 without children.
  for (const char* flag :
       {"ChildFlagAlive", "ChildFlagAdopted", "ChildFlagKindergarden", "ChildFlagMotherhood",
        "ChildFlagStepFamily", "FlagMissingParentsRights", "FlagRestrictedParentsRights",
        "FlagStepParent", "ChildFlagStepFamilyStopped"})
    x.Flag(flag, any);
  x.Close("ChildData");
}

void WriteChildren10(NssiXml& x, const std::vector<ChildRecord>& named) {
  x.Open("ChildData");
  for (const ChildRecord& child : named) WriteChild(x, child, true);
  // In appendix 10 the children stand directly in ChildData and the twins follow after its end;
  // appendix 9 has a list inside ChildData and the twins within it.
  x.Close("ChildData");
  WriteTwins(x, named.size());
}

// Child number k is named by bit k - 1 of the document's mask, so a mask of 5 names children 1 and
// 3. The range test comes first because a number of 0 or above 32 would shift by an amount the
// mask has no bit for. The order of loading is kept, which makes the front the child with the
// lowest number.
std::vector<ChildRecord> NamedChildren(const BenefitDocument& d) {
  std::vector<ChildRecord> named;
  for (ChildRecord& child : LoadEmployeeChildren(d.employee))
    if (child.number >= 1 && child.number <= 32 && (d.children >> (child.number - 1)) & 1u)
      named.push_back(std::move(child));
  return named;
}

// ---- month parts ------------------------------------------------------------------

void WriteEmptyMonths(NssiXml& x, std::string_view group, bool withHours, bool withLegalHours,
                      bool numbered) {
  // Stands in for month parts where there are none, so that the group and its elements are still
  // present. The three switches follow the differences between the places that use it: two
  // elements that some groups lack, and a SickNumber that is either 1 or empty.
  x.Open(group);
  if (numbered)
    x.UInt("SickNumber", 1);
  else
    x.Empty("SickNumber");
  for (const char* name : {"Month", "Year", "FromDay", "ToDay", "Days"}) x.Empty(name);
  if (withHours) x.Empty("Hours");
  if (withLegalHours) x.Empty("PersonalLegalWorkHours");
  x.Close(group);
}

void WritePart(NssiXml& x, std::size_t n, const MonthPart& part, int days) {
  // The index counts from 0, the number in the file from 1.
  x.UInt("SickNumber", unsigned(n + 1));
  x.UInt("Month", unsigned(part.month));
  x.UInt("Year", unsigned(part.year));
  x.UInt("FromDay", unsigned(part.firstDay));
  x.UInt("ToDay", unsigned(part.lastDay));
  x.UInt("Days", unsigned(days));
}

int PartWorkingDays(const MonthPart& part) {
  return WorkingDaysBetween(part.firstDay, part.month, part.year, part.lastDay, part.month,
                            part.year);
}

// Takes one entry of days for each part, as both are read with the same index. Without parts the
// outer group is written with nothing inside.
void WriteSickLeaveParts(NssiXml& x, const std::vector<MonthPart>& parts,
                         const std::vector<int>& days, unsigned hours) {
  x.Open("SickLeaveMonths");
  for (std::size_t n = 0; n < parts.size(); ++n) {
    x.Open("BSickLeave");
    WritePart(x, n, parts[n], days[n]);
    x.Empty("Hours");
    x.UInt("PersonalLegalWorkHours", hours);
    x.Close("BSickLeave");
  }
  x.Close("SickLeaveMonths");
}

// ---- appendix 9 ---------------------------------------------------------------------

void WriteJobTransfer(NssiXml& x, const BenefitDocument& d) {
  // Decides the flags and the salary. The dates and the order go out as the document holds them,
  // whatever it says.
  const bool transfer = (d.flags & kBenefitTransferred) != 0;
  x.Flag("FlagJobTransfer", transfer);
  x.Open("JobTransfer");
  x.Date("DateOfJobTransfer", d.transferFrom);
  x.Date("DateOfJobTransferEnd", d.transferTo);
  x.Text("OrderNumberOfJobTransfer", d.transferOrderNumber);
  x.Date("DateOfJobTransfer2", d.transferOrderDate);
  x.Flag("Salary_Begin", transfer);
  // 9 stands for no transfer, 2 for an hourly income and 1 for any other.
  x.UInt("SalaryMeasureForJobTransfered", !transfer                               ? 9
                                          : (d.flags & kBenefitHourlyIncome) != 0 ? 2
                                                                                  : 1);
  // The income is held in hundredths: 12345 gives "123.45". The padding matters for small
  // remainders, as 1205 must give "12.05" and not "12.5".
  x.Text("SalaryForJobTransfered",
         transfer ? StrPrintf("%u.%02u", d.incomeBase / 100, d.incomeBase % 100) : std::string());
  x.UInt("Salary_End", 0);
  x.UInt("SalaryMeasureForJobTransferedEnd", 9);
  x.Empty("SalaryForJobTransferedEnd");
  x.Close("JobTransfer");
}

// Takes nothing from the document: the elements are needed in the file, but go out as zeros, empty
// texts and empty dates.
void WriteAnketaAndLeaveWithPay(NssiXml& x) {
  x.UInt("Anketa", 0);
  x.Open("AnketaSickLeave");
  WriteEmptyMonths(x, "Months", true, false, false);
  x.Close("AnketaSickLeave");
  x.Empty("OrderNumberAnketa");
  x.EmptyDate("DateAnketa");
  x.UInt("AnketaCode", 0);
  x.UInt("LeaveWithPay", 0);
  x.Open("LeaveWithPaySickLeave");
  WriteEmptyMonths(x, "Months", false, false, false);
  x.Close("LeaveWithPaySickLeave");
  x.Empty("OrderLeaveWithPay");
  x.EmptyDate("DateOrderLeaveWithPay");
}

// The date of value 1 of the first code of the range that is found.
BenefitDate FirstFoundDate(const DocumentContext& c, unsigned first, unsigned last) {
  // The lowest code wins, not the earliest date. A code that is found ends the search even if its
  // value is not a valid date.
  for (unsigned code = first; code <= last; ++code) {
    const Circumstance found = FindCircumstance(c.circumstances, code);
    if (found.found) return DateOfText(found.values[0]);
  }
  return {};
}

void WriteChanges9(NssiXml& x, const DocumentContext& c) {
  x.Open("CertificateChanges");
  x.Flag("InsuredIsDead", c.Found(1));
  x.Date("InsuredDateDead", c.DateOf(1));
  x.Date("A2InsuranceTerminationDate", c.DateOf(2));
  // Circumstance 3 is a leave with four values: its first and last day, the number of the order
  // and the date of the order.
  const Circumstance leave = FindCircumstance(c.circumstances, 3);
  x.Flag("A2LeaveWithPay", leave.found);
  x.Open("A2LeaveWithPaySickLeave");
  const BenefitDate from = DateOfText(leave.values[0]), to = DateOfText(leave.values[1]);
  const std::vector<MonthPart> parts =
      leave.found ? SplitByMonth(from, to) : std::vector<MonthPart>{};
  // Both a missing circumstance and a period that cannot be split end here, with one empty group
  // numbered 1.
  if (parts.empty()) WriteEmptyMonths(x, "Months", false, false, true);
  for (std::size_t n = 0; n < parts.size(); ++n) {
    // Each part has a Months group of its own directly in the leave, with the working days of the
    // calendar and no hours.
    x.Open("Months");
    WritePart(x, n, parts[n], PartWorkingDays(parts[n]));
    x.Close("Months");
  }
  x.Close("A2LeaveWithPaySickLeave");
  x.Text("A2OrderLeaveWithPay", leave.values[2]);
  x.Date("A2DateOrderLeaveWithPay", DateOfText(leave.values[3]));
  const Circumstance death = FindCircumstance(c.circumstances, 4);
  x.Flag("ChildFlagAlive2", death.found);
  x.Date("ChildDeathDate", death.found ? DateOfText(death.values[0]) : BenefitDate{});
  // Codes 5 to 13 can end the declaration. Several have a flag below; 11, 12 and 13 have none in
  // this section and show only through this date.
  x.Date("TerminationDateFromDeclaration", FirstFoundDate(c, 5, 13));
  x.Flag("A2ChildFlagAdopted", c.Found(5));
  // Code 6 sets three flags at once, and code 9 below sets two.
  const bool kindergarden = c.Found(6);
  x.Flag("A2ChildFlagKindergarden", kindergarden);
  x.Flag("A2ChildFlagMotherhood", kindergarden);
  x.Flag("A2ChildFlagStepFamily", kindergarden);
  x.Flag("A2FlagMissingParentsRights", c.Found(7));
  x.Flag("A2FlagRestrictedParentsRights", c.Found(8));
  const bool stepParent = c.Found(9);
  x.Flag("A2FlagStepParent", stepParent);
  x.Flag("A2ChildFlagStepFamilyStopped", stepParent);
  x.Flag("FamilyMemberIsDead", c.Found(10));
  x.Date("FamilyMemberDateDead", c.DateOf(10));
  WriteOtherCircumstances(x, "A2", true);
  x.Text("A2NumberInEmployerRegistry", c.d.circumstancesNumber);
  x.Date("A2DateInEmployerRegistry", c.d.circumstancesNumberDate);
  WriteChangedAccount(x, c.d);
  x.Close("CertificateChanges");
}

void WriteDocument9(NssiXml& x, const FileContext& file, const DocumentContext& c, unsigned n) {
  const BenefitDocument& d = c.d;
  x.Open("NumberPril9");
  x.UInt("Number", n);
  x.UInt("CodeOperation", CodeOperation(d));
  x.Text("PatientsChartNumber", d.sheetNumber);
  x.Date("DateIssued", d.issueDate);
  x.Date("SickLeaveStartDate", d.fromDate);
  x.Date("SickLeaveEndDate", d.toDate);
  WriteInsured(x, d.employee, 0);
  x.UInt("FlagCertificate", FlagCertificate(c));
  x.Open("Certificates");
  WriteEmployment(x, d);
  x.UInt("SelfEmploymentType", 9);
  x.EmptyDate("SelfEmploymentDateExpire");
  x.UInt("SixMonthsInsurance", InsuranceState(d.sixMonthState));
  x.Date("DateOfAchievingInsuranceRigths",
         d.sixMonthState == 2 && d.sixMonthDate.Valid() ? d.sixMonthDate : BenefitDate{});
  WriteInsuranceRights(x, d, false);
  WriteTypeAndCounts(x, d);
  const BenefitDate leaving = DateOfText(StaffText(d.employee, kStaffFieldLeaveDate));
  // A leave date counts if it lies within the sheet, both ends included: for a sheet from 5 to 20
  // March, 20 March is written and 21 March gives an empty date.
  const bool leftWithin = leaving.Valid() &&
                          !IsAfter(d.fromDate, leaving.day, leaving.month, leaving.year) &&
                          !IsAfter(leaving, d.toDate.day, d.toDate.month, d.toDate.year);
  x.Date("InsuranceTerminationDate", leftWithin ? leaving : BenefitDate{});
  x.EmptyDate("InsuranceStopDate");
  const std::vector<MonthPart> parts = SplitByMonth(d.fromDate, d.toDate);
  // The parts go both to the day count and to the writer, which keeps the two lists the same
  // length.
  WriteSickLeaveParts(x, parts, SickLeavePartDays(d, parts), DailyHours(d.employee));
  WriteJobTransfer(x, d);
  WriteAnketaAndLeaveWithPay(x);
  WriteChildren9(x, c.named);
  WriteOtherCircumstances(x, "", true);
  // Written as a number here; appendix 10 writes its registry number as text.
  x.UInt("NumberInEmployerRegistry", ParseNumberAt(d.registerNumber));
  x.Date("DateInEmployerRegistry", d.registerDate);
  WriteBank(x, d);
  x.Close("Certificates");
  // Written for every document, also one without circumstances, whose flags are then 0.
  WriteChanges9(x, c);
  WriteRepresentative(x, file);
  WriteSaved(x, file.now);
  x.Close("NumberPril9");
}

// ---- appendix 10 --------------------------------------------------------------------

struct CodeFlag {
  // An element of the changes section and the code of the circumstance that sets it.
  const char* element;
  unsigned code;
};
// Kept in the order in which the elements are written, not by code: 21 and 22 come before 13.
// Codes 1 and 23 are missing because WriteChanges10 handles them itself.
constexpr CodeFlag kAppendix10Flags[] = {
    {"A2ChildFlagAdopted", 2},
    {"A2ChildFlagKindergardenFull", 3},
    {"A2ChildFlagKindergarden", 4},
    {"A2ChildFlagKindergardenSchool", 5},
    {"A2ChildAdoptionStopped", 6},
    {"A2ChildFlagStepFamilyNot", 7},
    {"A2ChildFlagMotherhood", 8},
    {"A2FlagMissingParentsRights", 9},
    {"A2FlagRestrictedParentsRights", 10},
    {"FlagEmployedDuringLeaveEnd", 11},
    {"FlagEmployedDuringLeaveStart", 12},
    {"A2FlagAgreement1", 21},
    {"A2FlagAgreement2", 22},
    {"A2FlagToOthersAgreementDuringLeave", 13},
    {"A2FlagParentInsured", 14},
    {"A2FlagStepParent", 16},
    {"A2ChildFlagStepFamily", 17},
    {"A2FlagForMarritalStatus", 18},
    {"A2FlagFather", 19},
    {"A2FlagLeaveForChild", 20},
};

void WriteChanges10(NssiXml& x, const DocumentContext& c) {
  x.Open("Certificates2");
  x.Flag("ChildFlagAlive", c.Found(1));
  x.Date("ChildDeathDate", c.DateOf(1));
  x.Date("TerminationDateFromDeclaration", FirstFoundDate(c, 2, 21));
  for (const CodeFlag& flag : kAppendix10Flags) x.Flag(flag.element, c.Found(flag.code));
  x.UInt("A2LeavePermissionReason", 0);
  const unsigned type = c.d.benefitType;
  // Code 23 counts only together with benefit type 7, 8 or 9, which give the reasons 5, 1 and 8.
  // Otherwise both the flag and the reason are 0.
  const bool work = c.Found(23) && (type == 7 || type == 8 || type == 9);
  x.Flag("A2FlagLeaveForChildWork", work);
  x.UInt("A2LeavePermissionReasonWork", !work ? 0 : type == 7 ? 5 : type == 8 ? 1 : 8);
  WriteOtherCircumstances(x, "A2", false);
  x.Text("A2NumberInEmployerRegistry", c.d.circumstancesNumber);
  x.Date("A2DateInEmployerRegistry", c.d.circumstancesNumberDate);
  WriteChangedAccount(x, c.d);
  x.Close("Certificates2");
}

void WriteLeaveMonths10(NssiXml& x, const BenefitDocument& d) {
  // Benefit types 2 and 10 alone list their months; the others get a single empty group numbered
  // 1.
  if (d.benefitType != 2 && d.benefitType != 10) {
    x.Open("SickLeaveMonths");
    WriteEmptyMonths(x, "BSickLeave", true, true, true);
    x.Close("SickLeaveMonths");
    return;
  }
  const std::vector<MonthPart> parts = SplitByMonth(d.fromDate, d.toDate);
  std::vector<int> days;
  // The plain working days of each part, without the limits that SickLeavePartDays applies for
  // appendix 9.
  for (const MonthPart& part : parts) days.push_back(PartWorkingDays(part));
  WriteSickLeaveParts(x, parts, days, DailyHours(d.employee));
}

void WriteDocument10(NssiXml& x, const FileContext& file, const DocumentContext& c, unsigned n) {
  const BenefitDocument& d = c.d;
  x.Open("NumberPril10");
  x.UInt("Number", n);
  x.UInt("CodeOperation", CodeOperation(d));
  // One more than the benefit type, so type 2 gives 3.
  x.UInt("NumberOfApplication", d.benefitType + 1u);
  x.UInt("TypeOfBenefit", d.benefitType);
  x.Date("DateFromRequest", d.issueDate);
  // The first named child has the lowest number, and its relation becomes the request type.
  WriteInsured(x, d.employee, c.named.empty() ? 1 : c.named.front().relation);
  WriteChildren10(x, c.named);
  x.UInt("FlagCertificate", FlagCertificate(c));
  x.Open("Certificates1");
  x.Flag("LeavePermission", d.benefitType != 7);
  x.UInt("LeavePermissionReason", d.leaveArticle);
  // The register number and date are those of the order here. The registry entry further down
  // comes from the declaration's fields, unlike in appendix 9.
  x.Text("OrderNumber", d.registerNumber);
  x.Date("OrderDate", d.registerDate);
  x.Date("LeaveStartDate", d.fromDate);
  x.Date("LeaveEndDate", d.toDate);
  WriteEmployment(x, d);
  WriteInsuranceRights(x, d, true);
  WriteTypeAndCounts(x, d);
  x.EmptyDate("InsuranceTerminationDate");
  x.EmptyDate("InsuranceStopDate");
  x.UInt("LegalWorkHours", 8);
  x.Date("DateChildOutOfHospital", d.dischargeDate);
  x.Date("ChildDateAdoption", d.adoptionDate);
  x.Date("ChildDateAdoptionCourt", d.courtDate);
  WriteLeaveMonths10(x, d);
  WriteOtherCircumstances(x, "", true);
  x.Text("NumberInEmployerRegistry", d.declarationNumber);
  x.Date("DateInEmployerRegistry", d.declarationDate);
  WriteBank(x, d);
  x.Close("Certificates1");
  WriteChanges10(x, c);
  WriteRepresentative(x, file);
  WriteSaved(x, file.now);
  x.Close("NumberPril10");
}

// ---- the file -------------------------------------------------------------------------

bool WriteBenefitFile(const std::filesystem::path& path, std::uint32_t employer,
                      std::uint32_t representative, const std::vector<BenefitDocument>& documents,
                      std::uint16_t appendix) {
  // Leaves before the writer is made, so an empty list starts no file.
  if (documents.empty()) return false;
  const bool appendix10 = appendix == kAppendix10;
  NssiXml x(path, appendix10 ? "BPril10_ZD" : "BPril9");
  const FileContext file{employer, representative, NssiNow()};
  // Without a representative there is nothing to look up, and the flag is 0.
  const std::uint8_t delegated =
      representative != 0 ? std::uint8_t(TableGetFieldInt(kTableRepresentatives, representative,
                                                          kRepresentativeFieldDelegated, 1))
                          : 0;
  x.Flag("FlagDelegated", delegated != 0);
  x.UInt("TypeOfDocument", appendix10 ? 1 : 0);
  WriteInsurer(x, employer);
  x.Open("DocList");
  unsigned n = 0;
  for (const BenefitDocument& d : documents) {
    // A document must be marked for the file and belong to this appendix. The number rises only
    // for those written, so it has no gaps: of three marked documents of appendix 9, 10 and 9, the
    // file of appendix 9 holds numbers 1 and 2. If none fits, the file is still written, with an
    // empty list.
    if (!(d.flags & kBenefitWriteToFile) || d.appendix != appendix) continue;
    // Circumstances are looked up by the document's number, children by its employee, both once
    // for each document.
    const DocumentContext c{d, ReadChangedCircumstances(d.number), NamedChildren(d)};
    if (appendix10)
      WriteDocument10(x, file, c, ++n);
    else
      WriteDocument9(x, file, c, ++n);
  }
  x.Close("DocList");
  x.Text("Exported", "1");
  x.Date("DateExport", file.now.day, file.now.month, file.now.year);
  x.Text("Source", kSubmitterId);
  // The write calls above return nothing, so this is the one place where a failure reaches the
  // caller.
  return x.Finish();
}

}  // namespace

// Replaces the clock for the whole program; an empty function brings back the system's time.
void SetNssiClock(std::function<SystemTime()> clock) {
  const std::lock_guard lock(g_clockMutex);
  g_clock = std::move(clock);
}

SystemTime NssiNow() {
  {
    const std::lock_guard lock(g_clockMutex);
    // Called with the mutex held, so the clock must not call NssiNow or SetNssiClock itself: the
    // mutex cannot be locked twice by one thread.
    if (g_clock) return g_clock();
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills a struct of the caller, so threads do not share the result as they would with localtime.
  localtime_r(&now, &local);
  SystemTime t;
  // A tm counts years from 1900 and months from 0.
  t.year = std::uint16_t(local.tm_year + 1900);
  t.month = std::uint16_t(local.tm_mon + 1);
  t.day = std::uint16_t(local.tm_mday);
  t.dayOfWeek = std::uint16_t(local.tm_wday);
  t.hour = std::uint16_t(local.tm_hour);
  t.minute = std::uint16_t(local.tm_min);
  t.second = std::uint16_t(local.tm_sec);
  return t;
}

// Cuts a period at the ends of months. 28 January to 3 March 2024 gives 28 to 31 January, 1 to 29
// February and 1 to 3 March. An invalid date or an end before the start gives no parts, so callers
// must cope with an empty list.
std::vector<MonthPart> SplitByMonth(const BenefitDate& from, const BenefitDate& to) {
  std::vector<MonthPart> parts;
  if (!from.Valid() || !to.Valid() ||
      CompareDates(from.day, from.month, from.year, to.day, to.month, to.year) > 0)
    return parts;
  // The last day of 0 is a placeholder that the loop sets before the part is stored.
  MonthPart part{from.month, from.year, from.day, 0};
  while (parts.size() < kMaxMonthParts) {
    // Month and year must both match, or a period of more than a year would stop at the same month
    // too early. A period within one month is the last part at once and keeps both its days.
    const bool last = part.month == to.month && part.year == to.year;
    part.lastDay = last ? to.day : DaysInMonth(part.month, part.year);
    parts.push_back(part);
    if (last) break;
    NextMonth(part.month, part.year);
    part.firstDay = 1;
  }
  return parts;
}

// Gives one count for each part, in the same order. It starts from the working days, leaves out
// those before the insurance is long enough, cuts the sum down to the sheet's working days, and
// finally clears everything if there is no right to the benefit.
std::vector<int> SickLeavePartDays(const BenefitDocument& d, const std::vector<MonthPart>& parts) {
  std::vector<int> days;
  for (const MonthPart& part : parts) {
    int n = PartWorkingDays(part);
    // From the day the insurance is long enough.
    for (const auto& [state, date] : {std::pair{d.sixMonthState, d.sixMonthDate},
                                      std::pair{d.twelveMonthState, d.twelveMonthDate}}) {
      // A date on or before the first day of the part takes nothing away.
      if (state != 2 || !date.Valid() || !IsAfter(date, part.firstDay, part.month, part.year))
        continue;
      // With a part of 1 to 31 March, a date of 10 March counts from the 10th to the 31st, and a
      // date in April leaves 0.
      n = IsAfter(date, part.lastDay, part.month, part.year)
              ? 0
              : WorkingDaysBetween(date.day, date.month, date.year, part.lastDay, part.month,
                                   part.year);
    }
    days.push_back(n);
  }
  int total = 0;
  for (const int n : days) total += n;
  // More than the sheet says: taken from the first parts on.
  int excess = total - int(d.workingDays);
  for (int& n : days) {
    if (excess <= 0) break;
    // Never more than the part has, the rest going to the next one. Parts of 2 and 20 days on a
    // sheet of 19 have an excess of 3: the first drops to 0 and the second to 19.
    const int cut = std::min(n, excess);
    n -= cut;
    excess -= cut;
  }
  // Not insured for the risk, or still waiting for a right whose date is not known.
  const bool none = !(d.flags & kBenefitInsuredForRisk) ||
                    (d.sixMonthState == 2 && !d.sixMonthDate.Valid()) ||
                    (d.twelveMonthState == 2 && !d.twelveMonthDate.Valid());
  // The entries become 0 but are not removed, as the writer reads one for each part.
  if (none) days.assign(days.size(), 0);
  return days;
}

// The list may hold documents of both appendices, since those of the other one are passed over.
bool WriteNssiXmlFile(const std::filesystem::path& path, std::uint32_t employer,
                      std::uint32_t representative, const std::vector<BenefitDocument>& documents) {
  return WriteBenefitFile(path, employer, representative, documents, kAppendix9);
}

bool WriteNssiPril10File(const std::filesystem::path& path, std::uint32_t employer,
                         std::uint32_t representative,
                         const std::vector<BenefitDocument>& documents) {
  return WriteBenefitFile(path, employer, representative, documents, kAppendix10);
}
