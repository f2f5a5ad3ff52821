#include "shared/records/employee_records.h"

#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "shared/records/annex_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/staff_fields.h"

namespace {

using F = FieldForm;

constexpr RecordFieldForm kEmployeeForms[] = {
    {kStaffFieldContractKind, F::Text, kNoTable, 1},
    {kStaffFieldLinkedRecord, F::Int4},
    {kStaffFieldNumber, F::Text},
    {kStaffFieldFirstName, F::Text},
    {kStaffFieldMiddleName, F::Text},
    {kStaffFieldLastName, F::Text},
    {kStaffFieldForeigner, F::Text},
    {kStaffFieldPersonalNumber, F::Text, kNoTable, 10},
    {kStaffFieldSex, F::Ref, kTableSexes},
    {kStaffFieldEducation, F::Ref, kTableEducation},
    {kStaffFieldFirstSpeciality, F::Ref, kTableSpecialities},
    {kStaffFieldSecondSpeciality, F::Ref, kTableSpecialities},
    {kStaffFieldPosition, F::Ref, kTablePositions},
    {kStaffFieldCategory, F::Ref, kTableCategories},
    {kStaffFieldSeniorityPercent, F::Money},
    {kStaffFieldSeniorityMinYears, F::Text},
    {kStaffFieldSpecialityService, F::Duration},
    {kStaffFieldTotalService, F::Duration},
    {kStaffFieldTeachingService, F::Duration},
    {kStaffFieldAmount250, F::Money},
    {kStaffFieldEmployerGroup, F::Ref, kTableProfessions},
    {kStaffFieldDegree, F::Ref, kTableDegrees},
    {kStaffFieldDaysCodeDigit, F::Text},
    {kStaffFieldDailyHours, F::Text},
    {kStaffFieldDivision, F::Ref, kTableDivisions},
    {kStaffFieldEmployer, F::Ref, kTableEmployers},
    {kStaffFieldBirthDate, F::Date},
    {kStaffFieldReducedCapacity, F::Text},
    {kStaffFieldContractType, F::Ref, kTableContractTypes},
    {kStaffFieldSalary, F::Money},
    {kStaffFieldSalaryWithBonus, F::Text},
    {kStaffFieldContractTerm, F::Term, kNoTable, 10},
    {kStaffFieldHireDate, F::Date},
    {kStaffFieldLeaveDate, F::Date},
    {kStaffFieldDaysCodeKind, F::Int1},
    {kStaffFieldProfession, F::Int4},
    {kStaffFieldProfessionName, F::Int4},
    {kStaffFieldEconomicActivity, F::Ref, kTableEconomicActivities},
    {kStaffFieldEconomicActivityName, F::Int4},
    {kStaffFieldAddressNumber, F::Text, kNoTable, 4},
    {kStaffFieldAddressStreet, F::Text},
    {kStaffFieldAddressPlace, F::Text},
    {kStaffFieldEkatte, F::Text, kNoTable, 8},
    {kStaffFieldRegion, F::Ref, kTableRegions},
    {kStaffFieldOfficePhone, F::Text},
    {kStaffFieldHomePhone, F::Text},
    {kStaffFieldMobilePhone, F::Text},
    {kStaffFieldEmail, F::Text, kNoTable, 36},
    {kStaffFieldInsuredKind, F::Ref, kTableInsuredKinds},
    {kStaffFieldRecapGroup, F::Int4},
    {kStaffFieldIdCardNumber, F::Text},
    {kStaffFieldIdCardDate, F::Text},
    {kStaffFieldIdCardIssuer, F::Text},
    {kStaffFieldBic, F::Text, kNoTable, 8},
    {kStaffFieldIban, F::Text, kNoTable, 22},
    {kStaffFieldBenefitBank, F::Ref, kTableBanks},
    {kStaffFieldWorkedHours, F::Text},
    {kStaffFieldOvertimeHours, F::Text},
    {kStaffFieldOwnCalendar, F::Int1},
    {kStaffFieldLifeInsurance, F::Int1},
    {kStaffFieldCloseFlags, F::Flags},
};

constexpr RecordFieldForm kContractForms[] = {
    {kContractFieldBasis, F::Ref, kTableContractTypes},
    {kContractFieldNumber, F::Text},
    {kContractFieldDate, F::Date},
    {kContractFieldFromDate, F::Date},
    {kContractFieldTerm, F::Term},
    {kContractFieldSalary, F::Money},
    {kContractFieldProfession, F::Int4},
    {kContractFieldEconomicActivity, F::Ref, kTableEconomicActivities},
    {kContractFieldEndDate, F::Date},
    {kContractFieldNoticePending, F::Flags},
    {kContractFieldNoticeKind, F::Text, kNoTable, 1},
    {kContractFieldNoticeDocument, F::Text, kNoTable, 1},
    {kContractFieldFireReason, F::Ref, kTableFireReasons},
};

constexpr RecordFieldForm kAgreementForms[] = {
    {kAnnexFieldNumber, F::Text},
    {kAnnexFieldDate, F::Date},
    {kAnnexFieldFromDate, F::Date},
    {kAnnexFieldHoursBefore, F::Text},
    {kAnnexFieldHoursAfter, F::Text},
    {kAnnexFieldSalaryBefore, F::Money},
    {kAnnexFieldSalaryAfter, F::Money},
    {kAnnexFieldServiceBefore, F::Duration},
    {kAnnexFieldServiceAfter, F::Duration},
    {kAnnexFieldTotalServiceBefore, F::Duration},
    {kAnnexFieldTotalServiceAfter, F::Duration},
    {kAnnexFieldTeachingServiceBefore, F::Duration},
    {kAnnexFieldTeachingServiceAfter, F::Duration},
    {kAnnexFieldSeniorityPercentBefore, F::Money},
    {kAnnexFieldSeniorityPercentAfter, F::Money},
    {kAnnexFieldSeniorityMinYearsBefore, F::Text},
    {kAnnexFieldSeniorityMinYearsAfter, F::Text},
    {kAnnexFieldSeniorityAmountBefore, F::Money},
    {kAnnexFieldSeniorityAmountAfter, F::Money},
    {kAnnexFieldPositionBefore, F::Ref, kTablePositions},
    {kAnnexFieldPositionAfter, F::Ref, kTablePositions},
    {kAnnexFieldDivisionBefore, F::Ref, kTableDivisions},
    {kAnnexFieldDivisionAfter, F::Ref, kTableDivisions},
    {kAnnexFieldGroupBefore, F::Ref, kTableProfessions},
    {kAnnexFieldGroupAfter, F::Ref, kTableProfessions},
    {kAnnexFieldBasisBefore, F::Ref, kTableContractTypes},
    {kAnnexFieldBasisAfter, F::Ref, kTableContractTypes},
    {kAnnexFieldTermBefore, F::Term},
    {kAnnexFieldTermAfter, F::Term},
    {kAnnexFieldProfessionBefore, F::Int4},
    {kAnnexFieldProfessionAfter, F::Int4},
    {kAnnexFieldEconomicActivityBefore, F::Ref, kTableEconomicActivities},
    {kAnnexFieldEconomicActivityAfter, F::Ref, kTableEconomicActivities},
    {kAnnexFieldNoticePending, F::Flags},
    {kAnnexFieldNoticeKind, F::Text, kNoTable, 1},
    {kAnnexFieldNoticeDocument, F::Text, kNoTable, 2},
};

// Whether the field now has that length: a change that finds no room in the
// record is refused and leaves the old field.
bool Stored(ConstRecordSpan record, FieldTag tag, std::size_t length) {
  std::array<std::uint8_t, 256> probe{};
  return GetField(record, tag, probe) == length;
}

// The field as a little-endian number of its stored width (at most 4 bytes).
std::uint32_t ReadNumber(ConstRecordSpan record, FieldTag tag) {
  std::array<std::uint8_t, 4> bytes{};
  const std::size_t n = GetField(record, tag, bytes);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= std::uint32_t(bytes[i]) << (8 * i);
  return value;
}

bool WriteNumber(RecordSpan record, FieldTag tag, std::uint32_t value, int size) {
  SetFieldInt(record, tag, std::int32_t(value), size, std::min(record.size(), kRecordBufferSize));
  return Stored(record, tag, value == 0 ? 0 : std::size_t(size));
}

}  // namespace

std::span<const RecordFieldForm> EmployeeRecordForms() {
  return kEmployeeForms;
}
std::span<const RecordFieldForm> ContractRecordForms() {
  return kContractForms;
}
std::span<const RecordFieldForm> AgreementRecordForms() {
  return kAgreementForms;
}

std::optional<RecordFieldForm> FindRecordFieldForm(std::span<const RecordFieldForm> forms,
                                                   FieldTag tag) {
  for (const RecordFieldForm& form : forms)
    if (form.tag == tag) return form;
  if (forms.data() == kEmployeeForms && tag >= kStaffFieldFirstUserColumn)
    return RecordFieldForm{tag, F::Text};
  return std::nullopt;
}

std::string ReadRecordText(ConstRecordSpan record, FieldTag tag) {
  return GetFieldText(record, tag);
}

bool WriteRecordText(RecordSpan record, FieldTag tag, std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  SetFieldText(record, tag, text, std::min(record.size(), kRecordBufferSize));
  return Stored(record, tag, text.size()) && GetFieldText(record, tag) == text;
}

std::uint32_t ReadRecordRef(ConstRecordSpan record, FieldTag tag) {
  return std::uint32_t(GetFieldInt(record, tag, 4));
}

bool WriteRecordRef(RecordSpan record, FieldTag tag, std::uint32_t id) {
  return WriteNumber(record, tag, id, 4);
}

std::uint8_t ReadRecordByte(ConstRecordSpan record, FieldTag tag) {
  return std::uint8_t(GetFieldInt(record, tag, 1));
}

bool WriteRecordByte(RecordSpan record, FieldTag tag, std::uint8_t value) {
  return WriteNumber(record, tag, value, 1);
}

std::uint32_t ReadRecordFlags(ConstRecordSpan record, FieldTag tag) {
  return ReadNumber(record, tag);
}

bool ReadFlagBit(ConstRecordSpan record, FieldTag tag) {
  return (ReadRecordFlags(record, tag) & 1u) != 0;
}

bool WriteFlagBit(RecordSpan record, FieldTag tag, bool set) {
  const std::uint32_t flags = ReadRecordFlags(record, tag);
  const std::uint32_t changed = set ? flags | 1u : flags & ~1u;
  return WriteNumber(record, tag, changed, 4);
}

InsuredKindChoice ReadInsuredKind(ConstRecordSpan staff) {
  const std::uint32_t stored = ReadRecordRef(staff, kStaffFieldInsuredKind);
  if (stored == kInsuredKindAllRisksStored) return {kInsuredKindAllRisksCapable, true};
  return {stored, false};
}

bool WriteInsuredKind(RecordSpan staff, InsuredKindChoice choice) {
  const bool allRisks = choice.allRisks && choice.kind == kInsuredKindAllRisksCapable;
  return WriteRecordRef(staff, kStaffFieldInsuredKind,
                        allRisks ? kInsuredKindAllRisksStored : choice.kind);
}

int ReadInsuranceEndCode(ConstRecordSpan staff) {
  const std::uint8_t code = ReadRecordByte(staff, kStaffFieldDaysCodeKind);
  return code == 255 ? kNoInsuranceEndCode : code;
}

bool WriteInsuranceEndCode(RecordSpan staff, int code) {
  return WriteRecordByte(staff, kStaffFieldDaysCodeKind,
                         code < 0 || code > 254 ? std::uint8_t(255) : std::uint8_t(code));
}

bool IsSecondEmployeeRecord(ConstRecordSpan staff) {
  return GetFieldText(staff, kStaffFieldContractKind) == "2";
}

std::uint32_t OtherEmployeeRecord(ConstRecordSpan staff) {
  return ReadRecordRef(staff, kStaffFieldLinkedRecord);
}

std::string_view OpenEndedTermText() {
  return "безсрочен"_cp;
}
