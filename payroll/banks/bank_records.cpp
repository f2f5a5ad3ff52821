/*
 * Derives an employee's payment texts from the bank-data and staff records. The BIC starts from
 * GetEmployeeIban(), so an account refused there has no BIC either, while the bank name needs just
 * the account bank. A record that cannot be read ends in an empty text, not in an error.
 */
#include "payroll/banks/bank_records.h"

#include "payroll/banks/bank_catalogue.h"
#include "payroll/engine/payslip_calc.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {}  // namespace

std::string GetEmployeeIban(std::uint32_t staffId) {
  RecordBuffer bankData{};
  if (staffId == 0 || !TableReadRecord(kTableBankData, staffId, bankData)) return {};
  std::int32_t bank = GetFieldInt(bankData, kBankDataFieldAccountBank, 4);
  if (bank == 0) bank = GetFieldInt(bankData, kBankDataFieldPaymentBank, 4);
  if (bank == 0) return {};
  const FieldTag tag = GetBankAccountTag(bank);
  if (tag.IsNone()) return {};

  const std::string account = GetFieldText(bankData, tag);
  // The account at full length before any bank code is laid over it: "1234567890" becomes twelve
  // '0' and the ten digits.
  std::string widened;
  if (account.size() == 10) {
    widened.assign(kIbanLength - 10, '0');
    widened += account;
  } else if (account.size() == kIbanLength) {
    // A typed IBAN is paid only as typed: a wrong check digit is a typing
    // error that fresh check digits would hide.
    std::string checked = account;
    if (!IsValidIban(checked) || checked.size() != kIbanLength) return {};
    widened = account;
  } else {
    return {};
  }

  std::string iban = ExpandAccountNumber(bankData, tag);
  // Compared before the letters are raised, or a typed "bg80..." would count as changed by a code.
  const bool codesChanged = iban != widened;
  UpperCaseText(iban);
  if (account.size() == 10 || codesChanged) {
    // The check digits are computed with "00" in their own place, as the IBAN scheme asks.
    iban.replace(2, 2, "00");
    iban.replace(2, 2, StrPrintf("%02d", IbanCheckDigits(iban)));
  }
  return iban;
}

std::string BicFromIban(std::string_view iban) {
  if (iban.size() <= 7) return {};
  const std::string_view bank = iban.substr(4, 4);
  return std::string(bank) + (bank == "TTBB" ? "BG22" : "BGSF");
}

std::string GetEmployeeBic(std::uint32_t staffId) {
  const std::string iban = GetEmployeeIban(staffId);
  if (iban.size() <= 7) return {};
  // Goes by the account bank, unlike BicFromIban(): "BNBG" at bank 6 gives "BNBGBG22".
  return iban.substr(4, 4) + (GetEmployeeCardBank(staffId) == 6 ? "BG22" : "BGSF");
}

std::string GetEmployeeBankName(std::uint32_t staffId) {
  return std::string(GetBankName(GetEmployeeCardBank(staffId)));
}

std::string GetEmployeeFullName(std::uint32_t staffId) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableStaff, staffId, record)) return {};
  // An empty middle name leaves two blanks in a row, which CollapseSpaces() makes one.
  std::string name = GetFieldText(record, kStaffFieldFirstName) + ' ' +
                     GetFieldText(record, kStaffFieldMiddleName) + ' ' +
                     GetFieldText(record, kStaffFieldLastName);
  CollapseSpaces(name);
  return name;
}
