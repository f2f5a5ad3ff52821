// The employee card's basis boxes and the term edit each of them governs.
#pragma once

#include <utility>

namespace personnel {

inline constexpr std::pair<const char*, const char*> kTermOfBasis[] = {
    {"CBEmpCntrReason", "EEmpCntrPeriod"},
    {"CBContractReason", "EContractPeriod"},
    {"CBAnnexReason", "EExContractPeriod"},
    {"CBAnnexReason2", "EExContractPeriod2"},
};

}  // namespace personnel
