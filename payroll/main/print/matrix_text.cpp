#include "payroll/main/print/matrix_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "payroll/main/print/payslip_drawing.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/memory.h"
#include "shared/values/dates.h"

TextPage MatrixTextPage(const PrinterSettings& settings) {
  return TextPage{settings.pageWidth,  settings.leftMargin, settings.rightMargin,
                  settings.pageHeight, settings.topMargin,  settings.bottomMargin};
}

MatrixPrinter::~MatrixPrinter() {
  (void)Close();  // a printer closed by the caller has told its failure
}

bool MatrixPrinter::Open(const std::filesystem::path& device) {
  (void)Close();  // the device before, as the destructor would
  device_ = device;
  failed_ = false;
  do {
    fd_ = ::open(device.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool MatrixPrinter::Close() {
  if (fd_ < 0) return !failed_;
  if (::close(fd_) != 0 && errno != EINTR) failed_ = true;
  fd_ = -1;
  return !failed_;
}

void MatrixPrinter::SetLineWidth(int width) {
  lineWidth_ = std::max(width, 1);
}

bool MatrixPrinter::WriteBytes(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  ssize_t written;
  do {
    written = ::write(fd_, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0 || std::size_t(written) != bytes.size()) failed_ = true;
  return !failed_;
}

bool WritePrinterLine(MatrixPrinter& printer, int indent, std::string_view text, bool convert) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string line;
  if (!text.empty()) {
    const int width = printer.LineWidth();
    indent = std::clamp(indent, 0, width);
    text = text.substr(0, std::min(text.size(), std::size_t(width - indent)));
    line.assign(std::size_t(indent), ' ');
    const std::size_t start = line.size();
    line += text;
    if (convert) ConvertToDosCyrillic(line.data() + start, text.size());
  }
  line += "\r\n";
  return printer.WriteBytes(line);
}

namespace {

constexpr std::uint16_t kSeniorityCode = 10005;
constexpr std::uint16_t kOvertimeCode = 10110;

// A line of the text payslip, filled with blanks; text placed on it is cut
// at its end.
class PayslipLine {
 public:
  PayslipLine() : text_(std::size_t(kPayslipTextWidth), ' ') {}
  explicit PayslipLine(char fill) : text_(std::size_t(kPayslipTextWidth), fill) {}

  void At(int position, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const long p = long(position) + long(i);
      if (p >= 0 && p < kPayslipTextWidth) text_[std::size_t(p)] = text[i];
    }
  }
  void EndingAt(int position, std::string_view text) { At(position + 1 - int(text.size()), text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string Amount(double amount) {
  return FormatFixed(amount, 2);
}

std::string AccrualQuantity(std::uint16_t code, double quantity) {
  const int decimals = code == kSeniorityCode ? 1 : code == kOvertimeCode ? 2 : 0;
  return " " + FormatFixed(quantity, decimals);
}

}  // namespace

std::vector<std::string> PayslipTextLines(int month, int year, const PayrollRecord& payslip,
                                          ConstRecordSpan staff, std::uint8_t currencyKind) {
  std::vector<std::string> lines;
  const auto add = [&lines](const PayslipLine& line) { lines.push_back(line.text()); };
  const PayslipLine rule('-');

  if (!staff.empty()) {
    PayslipLine name;
    name.At(0, " " + FormatStaffNameLine(staff));
    if (month >= 1 && month <= 12 && year != 0)
      name.EndingAt(
          67, StrPrintf(" %s %04d ", std::string(MonthNames[std::size_t(month)]).c_str(), year) +
                  std::string("г."_cp));
    add(name);
    PayslipLine salary;
    salary.At(0, " " + FormatSalaryLine(staff, month, year, currencyKind));
    add(salary);
    const std::string position = FormatPositionLine(staff);
    if (!position.empty()) {
      PayslipLine line;
      line.At(0, " " + position);
      add(line);
    }
  }
  add(rule);
  PayslipLine titles;
  titles.At(1, "Начисления"_cp.view());
  titles.At(37, "Удръжки"_cp.view());
  add(titles);
  add(rule);

  const int rows = std::max({int(payslip.accrualCount), int(payslip.deductionCount), 1});
  for (int i = 0; i < rows; ++i) {
    const std::size_t n = std::size_t(i);
    PayslipLine row;
    if (i < payslip.accrualCount) {
      const std::uint16_t code = payslip.accrualCodes[n];
      row.At(1, PaymentKindName(code));
      if (payslip.accrualQuantities[n] > 0)
        row.EndingAt(25, AccrualQuantity(code, payslip.accrualQuantities[n]));
      if (payslip.accrualAmounts[n] != 0) row.EndingAt(34, Amount(payslip.accrualAmounts[n]));
    }
    if (i < payslip.deductionCount) {
      row.At(37, PaymentKindName(payslip.deductionCodes[n]));
      if (payslip.deductionQuantities[n] > 0)
        row.EndingAt(58, " " + FormatFixed(payslip.deductionQuantities[n], 3));
      if (payslip.deductionAmounts[n] != 0) row.EndingAt(67, Amount(payslip.deductionAmounts[n]));
    }
    add(row);
  }
  add(rule);

  const double accruals = payslip.totalAccruals, deductions = payslip.totalDeductions;
  PayslipLine totals;
  totals.At(1, "Общо начисления"_cp.view());
  if (accruals != 0) totals.EndingAt(34, Amount(accruals));
  totals.At(37, "Общо удръжки"_cp.view());
  if (deductions != 0) totals.EndingAt(67, Amount(deductions));
  add(totals);
  PayslipLine tax;
  tax.At(1, "Облагаема сума с ДДФЛ"_cp.view());
  if (payslip.taxBase != 0) tax.EndingAt(34, Amount(payslip.taxBase));
  tax.At(37, "Сума за получаване"_cp.view());
  if (accruals != 0 || deductions != 0) tax.EndingAt(67, Amount(accruals - deductions));
  add(tax);
  PayslipLine insurable;
  insurable.At(1, "Осигурителна сума"_cp.view());
  if (payslip.insurableIncome != 0) insurable.EndingAt(34, Amount(payslip.insurableIncome));
  insurable.At(37, "Подпис"_cp.view());
  add(insurable);
  add(rule);
  return lines;
}

bool WritePayslipText(MatrixPrinter& printer, int leftMargin, int topMargin, int month, int year,
                      const PayrollRecord& payslip, ConstRecordSpan staff, bool convert,
                      std::uint8_t currencyKind) {
  for (int i = 0; i < topMargin; ++i)
    if (!WritePrinterLine(printer, 0, {}, false)) return false;
  for (std::string line : PayslipTextLines(month, year, payslip, staff, currencyKind)) {
    if (convert) ConvertToDosCyrillic(line.data(), line.size());
    if (!WritePrinterLine(printer, leftMargin, line, false)) return false;
  }
  return true;
}
