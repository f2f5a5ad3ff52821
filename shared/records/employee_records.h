// The three records of an employee, one RecordId in three record files:
// the person and the general terms in Staff.dat (table 1000), the labour
// contract in Contract.dat (1001) and the latest additional agreement in
// Annex.dat (1002).  A person with a second employment has two Staff
// records, field 1 "1" and "2", each pointing at the other in field 2.
//
// Every field has one form.  A text is stored without its terminator and an
// empty one is removed; a number (int4, int1, ref) of 0 is removed, so an
// absent field reads as empty or 0.  Dates, durations, amounts and terms are
// texts in the forms the value checks normalise them to.  The editors of
// both programs read and write the fields through what is here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/records/codec.h"
#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"

enum class FieldForm : std::uint8_t {
  Text,      // 1251 text, 1 to 255 bytes
  Int4,      // 32-bit little-endian number
  Int1,      // one byte
  Ref,       // 4 bytes: the RecordId of a record of refTable
  Date,      // "dd.mm.yyyy"
  Duration,  // "12 г 3 м 5 д"
  Money,     // two decimals, "." as separator
  Term,      // a date or "безсрочен"
  Flags,     // 4 bytes of bits (1 byte in older files); the editors change bit value 1 only
};

struct RecordFieldForm {
  FieldTag tag;
  FieldForm form;
  TableId refTable = kNoTable;
  std::uint8_t maxLength = 0;  // of a text; 0: up to 255
};

// The fields of each record, with their forms, in tag order.
std::span<const RecordFieldForm> EmployeeRecordForms();
std::span<const RecordFieldForm> ContractRecordForms();
std::span<const RecordFieldForm> AgreementRecordForms();
// The form of the tag among them; none for a tag not listed.  User fields
// (tag 20000 and above) of the employee are texts.
std::optional<RecordFieldForm> FindRecordFieldForm(std::span<const RecordFieldForm> forms,
                                                   FieldTag tag);

// Typed access.  A write returns false when the record has no room for the
// field (the record is then unchanged).
std::string ReadRecordText(ConstRecordSpan record, FieldTag tag);
[[nodiscard]] bool WriteRecordText(RecordSpan record, FieldTag tag, std::string_view text);
std::uint32_t ReadRecordRef(ConstRecordSpan record, FieldTag tag);
[[nodiscard]] bool WriteRecordRef(RecordSpan record, FieldTag tag, std::uint32_t id);
std::uint8_t ReadRecordByte(ConstRecordSpan record, FieldTag tag);
[[nodiscard]] bool WriteRecordByte(RecordSpan record, FieldTag tag, std::uint8_t value);
// The bits of a flags field, of whatever width (1 to 4 bytes) it was stored.
std::uint32_t ReadRecordFlags(ConstRecordSpan record, FieldTag tag);
// Bit value 1 of a flags field; writing it keeps every other bit and stores
// the field as 4 bytes (removed when no bit is left).
bool ReadFlagBit(ConstRecordSpan record, FieldTag tag);
[[nodiscard]] bool WriteFlagBit(RecordSpan record, FieldTag tag, bool set);

// Staff field 480: the kind of insured person (a RecordId of NiiTypes.dat),
// where 250 stands for kind 12 insured for all social risks.
inline constexpr std::uint32_t kInsuredKindAllRisksCapable = 12;
inline constexpr std::uint32_t kInsuredKindAllRisksStored = 250;
struct InsuredKindChoice {
  std::uint32_t kind = 0;
  bool allRisks = false;
  bool operator==(const InsuredKindChoice&) const = default;
};
InsuredKindChoice ReadInsuredKind(ConstRecordSpan staff);
// The tick counts only with kind 12.
[[nodiscard]] bool WriteInsuredKind(RecordSpan staff, InsuredKindChoice choice);

// Staff field 366: the code for the end of insurance, 0 to 2 (0 absent);
// 255 when nothing was chosen, which reads as kNoInsuranceEndCode.
inline constexpr int kNoInsuranceEndCode = -1;
int ReadInsuranceEndCode(ConstRecordSpan staff);
[[nodiscard]] bool WriteInsuranceEndCode(RecordSpan staff, int code);

// Field 1 "2": the person's second record; field 2: the RecordId of his other
// record (0 for none).
bool IsSecondEmployeeRecord(ConstRecordSpan staff);
std::uint32_t OtherEmployeeRecord(ConstRecordSpan staff);

// The term of an open-ended contract, 1251.
std::string_view OpenEndedTermText();
