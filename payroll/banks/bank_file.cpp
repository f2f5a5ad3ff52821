/*
 * Builds a bank's payment file from the staff table. For each employee the request chooses, a bank
 * layout makes one line, and the whole text is collected in memory before it is written to disk.
 * One BankFileContext passes through the opening block, the lines and the closing block in that
 * order, so the closing block can use what the lines left there, such as their count. Layouts come
 * from a registry that is filled on first use and can be changed; banks 12 and 15 bypass it and
 * use the standard layout. The helpers for amounts, IBANs and fixed fields serve the layouts.
 */
#include "payroll/banks/bank_file.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/banks/bank_layouts.h"
#include "payroll/banks/bank_records.h"
#include "payroll/banks/mass_payment.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/payslip_calc.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/bank_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/values/texts.h"

namespace {

// The map is filled the first time anyone asks for it. emplace keeps the entry that is already
// there, so if two lists name the same bank, the earlier list wins.
std::map<std::int32_t, BankFileLayout>& Layouts() {
  static std::map<std::int32_t, BankFileLayout> layouts = [] {
    std::map<std::int32_t, BankFileLayout> builtIn;
    for (auto& [bank, layout] : MassPaymentLayouts()) builtIn.emplace(bank, std::move(layout));
    for (auto& [bank, layout] : LayoutsOfBanks2To6()) builtIn.emplace(bank, std::move(layout));
    for (auto& [bank, layout] : LayoutsOfBanks8To10()) builtIn.emplace(bank, std::move(layout));
    for (auto& [bank, layout] : SeparatedLayouts()) builtIn.emplace(bank, std::move(layout));
    return builtIn;
  }();
  return layouts;
}

// The file in the making: it is built in memory, and only a whole file
// reaches the disk (an atomic write: a failure leaves any older file as it
// was and nothing new).
class BankFileOutput {
 public:
  explicit BankFileOutput(bool dos) : dos_(dos) {}

  void Append(std::string block) { Put(std::move(block), bytes_.size(), false); }
  void WriteAt(std::size_t offset, std::string block) { Put(std::move(block), offset, false); }
  void Prepend(std::string block) { Put(std::move(block), 0, true); }
  [[nodiscard]] bool Commit(const std::string& fileName) const {
    return WriteFileAtomic(std::filesystem::path(fileName), bytes_);
  }

 private:
  // All three ways of adding a block meet here. The block is converted to the DOS code page before
  // it is stored, so each byte is converted once, whatever is placed around it later. An empty
  // block changes nothing, not even the file's length.
  void Put(std::string block, std::size_t offset, bool insert) {
    if (block.empty()) return;
    if (dos_) ConvertToDosCyrillic(block.data(), block.size());
    if (insert) {
      bytes_.insert(0, block);
    } else {
      // A block that reaches past the end first extends the file with blanks. With 10 bytes
      // present, a block of 4 at offset 12 makes the file 16 bytes long and leaves blanks at 10
      // and 11.
      if (bytes_.size() < offset + block.size()) bytes_.resize(offset + block.size(), ' ');
      bytes_.replace(offset, block.size(), block);
    }
  }

  bool dos_;
  std::string bytes_;
};

double PayrollDataAmount(std::uint32_t staffId, FieldTag tag) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayrollData, staffId, record)) return 0;
  return TextToNumber(GetFieldText(record, tag));
}

// When the payslip has a deduction under the transfer code of the employee's card bank, that
// amount without its sign is the payment; otherwise it is accruals less deductions. With accruals
// of 1000 and deductions of 300, of which 200 is under the code, the result is 200; without such a
// deduction it is 700. The bank comes from the employee, not from the request.
double SalaryAmount(std::uint32_t staffId) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayslips, staffId, record)) return 0;
  PayrollRecord payslip;
  UnpackPayroll(payslip, record);
  const std::uint16_t code = CardTransferCodeOfBank(GetEmployeeCardBank(staffId));
  if (code != 0)
    for (int i = 0; i < payslip.deductionCount; ++i)
      if (payslip.deductionCodes[std::size_t(i)] == code)
        return std::fabs(payslip.deductionAmounts[std::size_t(i)]);
  return payslip.totalAccruals - payslip.totalDeductions;
}

double ExtraPaymentAmount(std::uint32_t staffId, std::uint32_t code) {
  const SystemSettings settings = GetSystemSettings();
  // In January the payment is looked up under the year before: January 2024 gives 2023, February
  // 2024 gives 2024.
  const int year = settings.CurrentYear() - (settings.CurrentMonth() == 1 ? 1 : 0);
  ExtraPaymentEntry entry;
  FindExtraPayment(staffId, year, code, entry);
  // The entry holds hundredths, so 12345 becomes 123.45.
  return entry.amount != 0 ? RoundMoney(entry.amount * 0.01) : 0;
}

// Looks at the first byte alone, in either case, so a longer word with that letter in front counts
// too. The _cp text is needed because the flag is stored in a one-byte code page.
bool IsToSend(std::string_view flag) {
  return !flag.empty() && (flag[0] == "Д"_cp.view()[0] || flag[0] == "д"_cp.view()[0]);
}

// Whether the staff record at position n is chosen for the bank's file.
bool IsChosen(const BankFileRequest& request, int n, std::uint32_t& staffId) {
  if (TableIsDeletedAt(kTableStaff, n)) return false;
  staffId = TableRecordIdAt(kTableStaff, n);
  return IsChosenForBankFile(request, staffId);
}

}  // namespace

// Every condition must hold: a live staff record, a BankData record whose payment bank is the
// requested one, the send flag, and the employer, division and staff list of the request. An
// employer or division of 0 and an empty list set no limit.
bool IsChosenForBankFile(const BankFileRequest& request, std::uint32_t staffId) {
  if (staffId == 0 || TableIsDeleted(kTableStaff, staffId)) return false;
  RecordBuffer bankData{};
  if (!TableReadRecord(kTableBankData, staffId, bankData)) return false;
  if (GetFieldInt(bankData, kBankDataFieldPaymentBank, 4) != request.bank) return false;
  if (!IsToSend(GetFieldText(bankData, kBankDataFieldSend))) return false;
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, staffId, staff)) return false;
  if (request.employer != 0 &&
      std::uint32_t(GetFieldInt(staff, kStaffFieldEmployer, 4)) != request.employer)
    return false;
  if (request.division != 0 &&
      std::uint32_t(GetFieldInt(staff, kStaffFieldDivision, 4)) != request.division)
    return false;
  return IsInRecordList(staffId, request.staffIds);
}

// Goes through the staff table in the same order as WriteWithLayout. No layout is asked, so the
// result can include employees whom the file then omits, for example for want of an IBAN.
std::vector<std::uint32_t> ChooseBankFileStaff(const BankFileRequest& request) {
  std::vector<std::uint32_t> chosen;
  const int records = TableRecordCount(kTableStaff);
  for (int n = 0; n < records; ++n) {
    std::uint32_t staffId = 0;
    if (IsChosen(request, n, staffId)) chosen.push_back(staffId);
  }
  return chosen;
}

namespace {

// The order of the steps matters: the closing block is made after the last line, when
// context.count is final, and the file is committed last. A request that chooses nobody still
// writes a file, with whatever the opening and closing blocks give.
bool WriteWithLayout(const BankFileLayout& layout, BankFileContext& context, bool dos,
                     const BankFileRequest& request, const std::string& fileName,
                     BankFileResult* result) {
  BankFileOutput output(dos);
  std::vector<BankFileOmission> omitted;
  if (layout.opening) output.Append(layout.opening(context));

  const int records = TableRecordCount(kTableStaff);
  std::string line;
  for (int n = 0; n < records; ++n) {
    std::uint32_t staffId = 0;
    if (!IsChosen(request, n, staffId)) continue;
    line.clear();
    const std::size_t length = layout.line(context, staffId, line);
    if (length == 0) {
      // The reason is read straight after the layout returns 0 and is not cleared between
      // employees, so a layout has to set it each time it refuses a line.
      omitted.push_back({staffId, context.omission});
      continue;
    }
    // Counted after the line is made, so a layout that numbers its lines sees 0 for the first one.
    ++context.count;
    // The returned length decides what goes into the file, not the string's own size: 120 returned
    // for a string of 125 drops the last five bytes.
    line.resize(length);
    output.Append(line);
  }

  if (layout.closingBlock) {
    std::string block = layout.closingBlock(context);
    switch (layout.closing) {
      case BankClosing::None:
        break;
      case BankClosing::Overwrite:
        // Goes to a fixed offset, so a layout can leave room in its opening block and fill it once
        // the lines are done.
        output.WriteAt(layout.closingOffset, std::move(block));
        break;
      case BankClosing::Prepend:
        output.Prepend(std::move(block));
        break;
      case BankClosing::Append:
        output.Append(std::move(block));
        break;
    }
  }
  if (!output.Commit(fileName)) return false;
  // The result is filled in only after the file has been written; on failure the caller's object
  // stays as it was.
  if (result) {
    result->lines = context.count;
    result->omitted = std::move(omitted);
  }
  return true;
}

// The context of a new file of the request.
BankFileContext ContextFor(const BankFileRequest& request) {
  BankFileContext context;
  context.bank = request.bank;
  context.paymentType = request.paymentType;
  context.employer = request.employer;
  // The format field is read for these three banks alone; for others the context keeps its
  // default.
  if (request.bank == 1 || request.bank == 7 || request.bank == 8)
    context.budget =
        TableGetFieldInt(kTableBanks, std::uint32_t(request.bank), kBankFieldFormat, 1) != 0;
  return context;
}

}  // namespace

// Makes the line with a fresh context and throws it away, keeping just whether there was one. It
// does not check that the request chooses the employee. Without a layout the answer is true, as
// there is nothing that would refuse the line.
bool BankFileGivesLine(const BankFileRequest& request, std::uint32_t staffId) {
  const bool standard = request.bank == 12 || request.bank == 15;
  static const BankFileLayout standardLayout = StandardBankLayout();
  const BankFileLayout* layout = standard ? &standardLayout : FindBankLayout(request.bank);
  if (!layout || !layout->line) return true;
  BankFileContext context = ContextFor(request);
  if (standard) context.budget = false;
  std::string line;
  return layout->line(context, staffId, line) != 0;
}

// A layout without a line function removes the bank's entry; any other replaces it. Either way, a
// pointer got earlier from FindBankLayout for the same bank must not be relied on afterwards. An
// entry for bank 12 or 15 has no effect on WriteBankFile.
void RegisterBankLayout(std::int32_t bank, BankFileLayout layout) {
  if (!layout.line)
    Layouts().erase(bank);
  else
    Layouts()[bank] = std::move(layout);
}

const BankFileLayout* FindBankLayout(std::int32_t bank) {
  const auto it = Layouts().find(bank);
  return it == Layouts().end() ? nullptr : &it->second;
}

bool HasBankFileLayout(std::int32_t bank) {
  return bank == 12 || bank == 15 || FindBankLayout(bank) != nullptr;
}

// WriteBankFile hands the answer to the output, which converts block by block.
// WriteStandardBankFile does not ask and writes the text unconverted.
bool BankUsesDosCodePage(std::int32_t bank) {
  return bank == 5 || bank == 6 || bank == 10 || bank == 18;
}

// The amount comes from one of three places: a field of the payroll data, the payslip, or the
// extra payments. Staff id 0, an unknown payment type and an absent payroll data or payslip record
// all give 0.
double GetBankPaymentAmount(std::uint32_t staffId, int paymentType) {
  if (staffId == 0) return 0;
  switch (paymentType) {
    case kBankPayAdvance:
      return PayrollDataAmount(staffId, kSalDataFieldNextAdvance);
    case kBankPaySalary:
      return SalaryAmount(staffId);
    case kBankPayMay24:
      return PayrollDataAmount(staffId, kSalDataFieldMay24);
    case kBankPaySeptember15:
      return PayrollDataAmount(staffId, kSalDataFieldSeptember15);
    case kBankPayNovember1:
      return PayrollDataAmount(staffId, kSalDataFieldNovember1);
    case kBankPayChristmas:
      return PayrollDataAmount(staffId, kSalDataFieldChristmas);
    case kBankPayThirteenthOld:
      return PayrollDataAmount(staffId, kSalDataFieldThirteenthOld);
    case kBankPayDifferentiated:
      return PayrollDataAmount(staffId, kSalDataFieldDifferentiated);
    case kBankPayThirteenth:
      return ExtraPaymentAmount(staffId, kExtraPaymentThirteenth);
    case kBankPayResults:
      return ExtraPaymentAmount(staffId, kExtraPaymentResults);
    default:
      return 0;
  }
}

bool IsInRecordList(std::uint32_t staffId, std::span<const std::uint32_t> list) {
  return list.empty() || std::find(list.begin(), list.end(), staffId) != list.end();
}

// On failure the text found is still left in iban, so callers must go by the return value. The
// reason goes into the context, where WriteWithLayout picks it up when the layout returns 0.
bool TakeLineIban(BankFileContext& context, std::uint32_t staffId, std::string& iban) {
  iban = GetEmployeeIban(staffId);
  if (iban.size() == kIbanLength) return true;
  context.omission = BankOmission::NoIban;
  return false;
}

// A ';' inside a name would read as a field separator in a layout that uses it as one.
bool IsBlankedInBankText(char c) {
  return c == ';' || IsControlByte(c);
}

// Returns the position after the field, so calls can be chained. Putting "1;23" at position 4 with
// width 3 into "AB" gives "AB  1 2" and returns 7: the gap is filled with blanks, the ';' is
// blanked and the text is cut to the width.
std::size_t PutFixedField(std::string& buffer, std::size_t position, std::string_view text,
                          std::size_t width) {
  if (buffer.size() < position + width) buffer.resize(position + width, ' ');
  // Clears the whole field first, so a shorter text leaves nothing of an earlier one behind it.
  std::fill_n(buffer.begin() + std::ptrdiff_t(position), width, ' ');
  const std::size_t length = std::min(text.size(), width);
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    buffer[position + i] = IsBlankedInBankText(c) ? ' ' : c;
  }
  return position + width;
}

// In Windows-1251 the small letters from 0xE0 to 0xFF lie 32 above their capitals, so 0xE0 becomes
// 0xC0; Latin letters stay as they are. It must run before the conversion to the DOS code page,
// where these positions differ.
void UpperCaseCyrillic(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0xE0) text[i] = static_cast<char>(b - 32);
  }
}

bool WriteBankFile(const BankFileRequest& request, const std::string& fileName,
                   BankFileResult* result) {
  if (request.bank == 0 || fileName.empty()) return false;
  if (request.bank == 12 || request.bank == 15)
    return WriteStandardBankFile(request, fileName, result);
  const BankFileLayout* layout = FindBankLayout(request.bank);
  if (!layout) return false;

  BankFileContext context = ContextFor(request);
  return WriteWithLayout(*layout, context, BankUsesDosCodePage(request.bank), request, fileName,
                         result);
}

// Takes any bank number except 0, whether or not the bank has a layout of its own. The budget flag
// is switched off because ContextFor may have set it from the settings of bank 1, 7 or 8.
bool WriteStandardBankFile(const BankFileRequest& request, const std::string& fileName,
                           BankFileResult* result) {
  if (request.bank == 0 || fileName.empty()) return false;
  BankFileContext context = ContextFor(request);
  context.budget = false;
  return WriteWithLayout(StandardBankLayout(), context, false, request, fileName, result);
}
