// AbsDocs.dat (table 1022), the documents of temporary incapacity for work
// and related benefits of the years up to 2015, one record per document.
// The personnel program only reads them and clears their send mark.  Dates
// are "dd.mm.yyyy" texts; the widths of the numbers are given.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kAbsenceDocumentFieldEmployee{1};  // 4 bytes: RecordId of table 1000
inline constexpr FieldTag kAbsenceDocumentFieldKind{11};     // 2 bytes: 1 to 6, 11 to 16
// 2 bytes of bits: 0 to be sent, 1 paid by bank transfer, 8 and 10 written
// as 0/1 fields of the file.
inline constexpr FieldTag kAbsenceDocumentFieldFlags{12};
inline constexpr FieldTag kAbsenceDocumentFieldMonth{15};  // 1 byte
inline constexpr FieldTag kAbsenceDocumentFieldYear{16};   // 2 bytes
inline constexpr FieldTag kAbsenceDocumentFieldFrom{21};
inline constexpr FieldTag kAbsenceDocumentFieldTo{22};
inline constexpr FieldTag kAbsenceDocumentFieldDays{23};  // 2 bytes: working days
inline constexpr FieldTag kAbsenceDocumentFieldText31{31};
inline constexpr FieldTag kAbsenceDocumentFieldText32{32};
inline constexpr FieldTag kAbsenceDocumentFieldNumber33{33};  // 2 bytes
inline constexpr FieldTag kAbsenceDocumentFieldDate34{34};
inline constexpr FieldTag kAbsenceDocumentFieldText41{41};
inline constexpr FieldTag kAbsenceDocumentFieldDate42{42};
inline constexpr FieldTag kAbsenceDocumentFieldPersons{50};   // 1 byte: 1 or 2
inline constexpr FieldTag kAbsenceDocumentFieldChoice51{51};  // 1 byte
inline constexpr FieldTag kAbsenceDocumentFieldDate52{52};
inline constexpr FieldTag kAbsenceDocumentFieldChoice61{61};  // 1 byte
inline constexpr FieldTag kAbsenceDocumentFieldDate62{62};
inline constexpr FieldTag kAbsenceDocumentFieldDate71{71};
inline constexpr FieldTag kAbsenceDocumentFieldText72{72};
inline constexpr FieldTag kAbsenceDocumentFieldDate73{73};
inline constexpr FieldTag kAbsenceDocumentFieldAmount74{74};  // 4 bytes: hundredths
// Six pairs: the reason code (2 bytes) and its days (1 byte), at 1001 and
// 1002, 1003 and 1004 ... 1011 and 1012.
inline constexpr FieldTag kAbsenceDocumentFieldFirstReason{1001};
inline constexpr FieldTag kAbsenceDocumentFieldFirstReasonDays{1002};
