// Annex.dat (table 1002), the additional agreements to the labour contracts,
// under the RecordId of the Staff record: the fields the code reads.  The
// changed terms come in pairs, the old value and the new one.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kAnnexFieldNumber{100};
inline constexpr FieldTag kAnnexFieldDate{110};      // the day it was signed
inline constexpr FieldTag kAnnexFieldFromDate{120};  // in force from
inline constexpr FieldTag kAnnexFieldHoursBefore{200};
inline constexpr FieldTag kAnnexFieldHoursAfter{201};
inline constexpr FieldTag kAnnexFieldSalaryBefore{210};
inline constexpr FieldTag kAnnexFieldSalaryAfter{211};
inline constexpr FieldTag kAnnexFieldServiceBefore{220};  // the length of service, years
inline constexpr FieldTag kAnnexFieldServiceAfter{221};
inline constexpr FieldTag kAnnexFieldTotalServiceBefore{230};
inline constexpr FieldTag kAnnexFieldTotalServiceAfter{231};
inline constexpr FieldTag kAnnexFieldTeachingServiceBefore{234};
inline constexpr FieldTag kAnnexFieldTeachingServiceAfter{235};
inline constexpr FieldTag kAnnexFieldSeniorityPercentBefore{240};
inline constexpr FieldTag kAnnexFieldSeniorityPercentAfter{241};
inline constexpr FieldTag kAnnexFieldSeniorityMinYearsBefore{250};
inline constexpr FieldTag kAnnexFieldSeniorityMinYearsAfter{251};
inline constexpr FieldTag kAnnexFieldSeniorityAmountBefore{260};
inline constexpr FieldTag kAnnexFieldSeniorityAmountAfter{261};
// 4-byte RecordIds: position (table 1040), division (1030) and
// qualification group (1070).
inline constexpr FieldTag kAnnexFieldPositionBefore{270};
inline constexpr FieldTag kAnnexFieldPositionAfter{271};
inline constexpr FieldTag kAnnexFieldDivisionBefore{280};
inline constexpr FieldTag kAnnexFieldDivisionAfter{281};
inline constexpr FieldTag kAnnexFieldGroupBefore{290};
inline constexpr FieldTag kAnnexFieldGroupAfter{291};
inline constexpr FieldTag kAnnexFieldBasisBefore{300};  // the article of the labour code
inline constexpr FieldTag kAnnexFieldBasisAfter{301};
inline constexpr FieldTag kAnnexFieldTermBefore{310};  // a date, "безсрочен" or empty
inline constexpr FieldTag kAnnexFieldTermAfter{311};
inline constexpr FieldTag kAnnexFieldProfessionBefore{320};  // the code of the profession
inline constexpr FieldTag kAnnexFieldProfessionAfter{321};
inline constexpr FieldTag kAnnexFieldProfessionNameBefore{330};
inline constexpr FieldTag kAnnexFieldProfessionNameAfter{331};
inline constexpr FieldTag kAnnexFieldEconomicActivityBefore{
    340};  // 4 bytes: RecordId of table 1120
inline constexpr FieldTag kAnnexFieldEconomicActivityAfter{341};
inline constexpr FieldTag kAnnexFieldEconomicActivityNameBefore{350};
inline constexpr FieldTag kAnnexFieldEconomicActivityNameAfter{351};
// 4 bytes of bits (older files: 1 byte); bit 0: a notice of the agreement
// waits to be sent to the agency.
inline constexpr FieldTag kAnnexFieldNoticePending{500};
inline constexpr FieldTag kAnnexFieldNoticeKind{510};  // "1", "2", ...: the kind of the notice
// "2" a change of the EKATTE code, the term or the position; "21" a
// declaration of the EKATTE code.
inline constexpr FieldTag kAnnexFieldNoticeDocument{520};
// Filled for an agreement of a new year of the length of service.
inline constexpr FieldTag kAnnexFieldServiceYear{530};
