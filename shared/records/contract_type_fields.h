// CntrType.dat (table 1080), the bases of a labour contract: the fields the
// code reads besides those of every classifier (classifier_fields.h).
#pragma once

#include <cstdint>

#include "shared/records/field_tag.h"

inline constexpr FieldTag kContractTypeFieldBasis{3};  // the text of the basis

// RecordIds of CntrType.dat with a meaning of their own: 1 and 8 to 13 are
// open-ended contracts, whose term reads "безсрочен" (for 12 it may still be
// changed); 2 and 14 need a term.
inline constexpr std::uint32_t kContractTypeEditableOpenEnded = 12;
constexpr bool IsOpenEndedContractType(std::uint32_t id) {
  return id == 1 || (id >= 8 && id <= 13);
}
constexpr bool ContractTypeNeedsTerm(std::uint32_t id) {
  return id == 2 || id == 14;
}
