// The files for the on-line banking services of three banks: bank 1 a
// ';'-separated file of "BP" lines behind an "OBP" header and ended by the
// byte 0x1A, bank 3 SWIFT messages (an MT198 summary, then one MT103 credit
// transfer per employee), bank 8 ';'-separated "NB" lines.  Windows-1251
// text, CR LF line ends.
//
// Every text value has its ';' and its control bytes (CR and LF among them)
// written as blanks (IsBlankedInBankText), so that no name or reason can
// move the values of a line or open a SWIFT field of its own, and no byte a
// bank cannot read reaches the file; the widths and cuts are those of each
// value.
//
// The file is built whole in memory and put in place in one step, as the
// bank files are: after a failure there is no new file.
#pragma once

#include <cstdint>
#include <string>

#include "payroll/banks/bank_clock.h"
#include "payroll/banks/bank_file.h"

// Banks 1, 3 and 8 have an on-line banking file.
bool HasOnlineBankingFile(std::int32_t bank);

// Each line function gives 0, with the context's omission set, to an
// employee without a valid IBAN (checked first) or an amount below 0.01.
//
// Bank 1: an employee's "BP" line (20 values) and the "OBP" header (11
// values) with the context's total and count.  A line's amount is added to
// the total.
std::size_t WriteMunicipalBankOnlineRecord(BankFileContext& context, std::uint32_t staffId,
                                           std::string& line);
std::string WriteMunicipalBankOnlineHeader(const BankFileContext& context);
// Bank 8: an employee's "NB" line (10 values); its amount is not added to
// the total.
std::size_t WriteCCBOnlineRecord(BankFileContext& context, std::uint32_t staffId,
                                 std::string& line);
// Bank 3: an employee's MT103 message, numbered by the context's count + 1
// and ended by "-}" without a line end; its amount is added to the total.
std::size_t WriteMT103Message(BankFileContext& context, std::uint32_t staffId, std::string& line);
// Bank 3: the MT198 summary with the context's total.
std::string WriteMT198Message(const BankFileContext& context);

// Writes the on-line file of bank 1, 3 or 8 for the request's employees
// (chosen as WriteBankFile chooses them); an employee without a valid IBAN
// (TakeLineIban, as in the transfer files) or whose amount is below 0.01
// gets nothing and is named with the reason in the result's omitted list.
// False, and no new file, for another bank, an empty file name or a failed
// write.
[[nodiscard]] bool WriteOnlineBankingFile(const BankFileRequest& request,
                                          const std::string& fileName,
                                          BankFileResult* result = nullptr);
