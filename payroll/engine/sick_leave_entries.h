// The periods of temporary incapacity for work of an employee that fall into
// a month, each priced as a benefit, for the declarations.  Reads only.
#pragma once

#include <cstdint>
#include <span>

#include "payroll/engine/absence_benefit.h"
#include "shared/records/codec.h"

// One entry per absence of the month whose payment kind is a benefit
// (calculation method 2, 3 or 4), in the order of the absences: its days are
// the working days of its part in the month, its period start the absence's
// own from date (also when it began in an earlier month).  Returns the number
// of entries written, at most out.size(); 0 for RecordId 0, a month that is
// not valid or no room.
int CollectSickLeaveEntries(std::uint32_t staffId, int month, int year, ConstRecordSpan staff,
                            std::span<AbsenceBenefit> out);
