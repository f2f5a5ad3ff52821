// The XML files of benefit documents for the social-security institute
// (НОИ): the employer's certificates of appendix 9 (root "BPril9") and the
// applications of appendix 10 (root "BPril10_ZD").  A file is UTF-8 without
// line breaks; its texts come from the records in Windows-1251, converted
// by the code page's table and escaped, so that any name or address keeps
// the file well-formed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "personnel/agencies/benefit_document.h"
#include "shared/values/dates.h"

// The time the files are stamped with: the local time, or what a test sets
// (an empty function puts the local time back).
void SetNssiClock(std::function<SystemTime()> clock);
SystemTime NssiNow();

// Write the file of the documents of the list that wait for the file (flag
// kBenefitWriteToFile) and belong to the appendix, in list order, with the
// employer's and the representative's records.  The file is written beside
// its path under a temporary name and put in place when complete: false, and
// the path as it was, when it could not be written whole.  Nothing is
// written for an empty list (false).
[[nodiscard]] bool WriteNssiXmlFile(const std::filesystem::path& path, std::uint32_t employer,
                                    std::uint32_t representative,
                                    const std::vector<BenefitDocument>& documents);
[[nodiscard]] bool WriteNssiPril10File(const std::filesystem::path& path, std::uint32_t employer,
                                       std::uint32_t representative,
                                       const std::vector<BenefitDocument>& documents);

// One part of a period within one month.
struct MonthPart {
  int month = 0;
  int year = 0;
  int firstDay = 0;
  int lastDay = 0;
};
// The period cut at the month ends: at most 256 parts; none when a date is
// invalid or the start is after the end.
std::vector<MonthPart> SplitByMonth(const BenefitDate& from, const BenefitDate& to);
// The days of the sick leave of an appendix 9 document in each of its month
// parts, as the certificate states them.
std::vector<int> SickLeavePartDays(const BenefitDocument& document,
                                   const std::vector<MonthPart>& parts);
