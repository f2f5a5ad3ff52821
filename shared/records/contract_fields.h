// Contract.dat (table 1001), the labour contracts of the personnel program,
// under the RecordId of the Staff record: the fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kContractFieldBasis{100};  // 4 bytes: RecordId of table 1080
inline constexpr FieldTag kContractFieldNumber{110};
inline constexpr FieldTag kContractFieldDate{120};      // the day it was signed
inline constexpr FieldTag kContractFieldFromDate{130};  // in force from
inline constexpr FieldTag kContractFieldTerm{140};
inline constexpr FieldTag kContractFieldSalary{150};
inline constexpr FieldTag kContractFieldProfession{160};  // the code of the profession
inline constexpr FieldTag kContractFieldProfessionName{170};
inline constexpr FieldTag kContractFieldEconomicActivity{180};  // 4 bytes: RecordId of table 1120
inline constexpr FieldTag kContractFieldEconomicActivityName{190};
inline constexpr FieldTag kContractFieldEndDate{200};  // the day it was terminated
// 4 bytes of bits (older files: 1 byte); bit 0: a notice of the contract
// waits to be sent to the agency.
inline constexpr FieldTag kContractFieldNoticePending{210};
inline constexpr FieldTag kContractFieldNoticeKind{220};  // "1", "2", ...: the kind of the notice
// "0" to "3": the document type of the notice ("3" a termination).
inline constexpr FieldTag kContractFieldNoticeDocument{230};
inline constexpr FieldTag kContractFieldFireReason{240};  // 4 bytes: RecordId of table 1081
