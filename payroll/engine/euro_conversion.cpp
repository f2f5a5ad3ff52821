#include "payroll/engine/euro_conversion.h"

#include <array>
#include <ctime>
#include <optional>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> kConvertedFiles = {
    "Staff.dat",        "SalData.dat",  "Payroll.dat",  "TaxTbl1.dat",         "TaxTbl2.dat",
    "Calculations.cfg", "Employer.dat", "Salaries.cfg", kEuroConversionMarker,
};
constexpr std::string_view kMarkerTitle = "Превалутиране от левове в евро"_cp;

std::string PathText(const fs::path& path) {
  return cp1251::FromUtf8(path.string());
}

std::string Number(int n) {
  return std::to_string(n);
}

// The copies of the conversion and the process state they use: the work
// folder becomes the program folder while they are converted, and the
// payment-kind catalogue is built from its copy of Payments.dat.
class WorkFolder {
 public:
  explicit WorkFolder(fs::path work) : saved_(GetProgramFolder()) {
    SetProgramFolder(std::move(work));
  }
  ~WorkFolder() {
    engine_.End();
    tables_.End();
    SetProgramFolder(saved_);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

 private:
  fs::path saved_;
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

// Converts every record of the table file with the function (a record
// without amounts stays as it is); the number of records converted, or none
// when the file could not be read or saved.
template <typename Convert>
std::optional<int> ConvertRecords(const fs::path& path, Convert convert) {
  TableDataContainer table;
  if (!table.Open(path) || table.IsWriteProtected()) return std::nullopt;
  for (int n = 0; n < table.GetRecordCount(); ++n) {
    RecordBuffer record{};
    if (!table.ReadRecordAt(n, record)) return std::nullopt;
    const RecordBuffer before = record;
    convert(RecordSpan(record));
    if (record == before) continue;
    if (!table.ReplaceRecordAt(n, record, MeasureRecord(record), false)) return std::nullopt;
  }
  if (!table.Save()) return std::nullopt;
  return table.GetRecordCount();
}

// The bounds and the fixed tax of a tax table in euro; the number of rows.
std::optional<int> ConvertTaxTable(const fs::path& path) {
  TableDataContainer table;
  if (!table.Open(path) || table.IsWriteProtected()) return std::nullopt;
  std::vector<TaxBracket> rows;
  ReadTaxTableRows(rows, table);
  if (rows.empty()) return 0;
  const std::vector<TaxBracket> leva = rows;
  for (TaxBracket& row : rows) {
    row.from = LevToEuro(row.from);
    row.to = row.to > 0 ? LevToEuro(row.to) : 0;
    row.fixedTax = LevToEuro(row.fixedTax);
  }
  NormaliseTaxTable(rows);
  // A table without amounts (a flat rate from 0) stays as it is.
  if (rows != leva && !WriteTaxTable(table, rows)) return std::nullopt;
  return int(rows.size());
}

// The configured night-work rate of Calculations.cfg in euro cents; false
// when the file holds no rate.
std::optional<bool> ConvertNightWorkRate(const fs::path& path) {
  auto bytes = LoadFileToGlobal(path);
  if (!bytes) return std::nullopt;
  if (bytes->size() < CalculationsConfig::kSize) return false;
  CalculationsConfig config =
      DecodeCalculationsConfig(std::span<const std::uint8_t, CalculationsConfig::kSize>(
          bytes->data(), CalculationsConfig::kSize));
  if (config.nightWorkRate == 0) return false;
  config.nightWorkRate = MoneyToCents(LevToEuro(CentsToMoney(config.nightWorkRate)));
  const auto encoded = EncodeCalculationsConfig(config);
  std::copy(encoded.begin(), encoded.end(), bytes->begin());
  if (!WriteFileAtomic(path, *bytes)) return std::nullopt;
  return true;
}

// The lecturer rates of Salaries.cfg in euro; false when it holds none.
std::optional<bool> ConvertLecturerRates(const fs::path& path) {
  auto bytes = LoadFileToGlobal(path);
  if (!bytes) return std::nullopt;
  if (bytes->size() < SalariesConfig::kSize) return false;
  SalariesConfig config = DecodeSalariesConfig(
      std::span<const std::uint8_t, SalariesConfig::kSize>(bytes->data(), SalariesConfig::kSize));
  bool converted = false;
  for (auto& rate : config.lecturerRates) {
    const double leva = RoundMoney(TextToNumber(rate.str()));
    if (leva < kMinMoney) continue;
    rate.assign(FormatFixed(LevToEuro(leva), 2));
    converted = true;
  }
  if (!converted) return false;
  const auto encoded = EncodeSalariesConfig(config);
  std::copy(encoded.begin(), encoded.end(), bytes->begin());
  if (!WriteFileAtomic(path, *bytes)) return std::nullopt;
  return true;
}

// The copy of the marker in the journal of the close the conversion belongs
// to.  That journal stays until the close has stored January 2026 or has
// been put back (and the conversion with it), so while it is there a
// conversion whose marker was lost is still known.
std::string CloseJournalMarkName() {
  return std::string(kMonthCloseJournal) + "/" + std::string(kEuroConversionMarker);
}

std::string MonthText(int month, int year) {
  return StrPrintf("%02d.%04d", month, year) + std::string(" г."_cp);
}

// Why the folder is not at the changeover (1251 lines), or nothing when it
// is: the close of 12.2025 into 01.2026 has moved its files in and stopped
// for the conversion, so System.cfg still holds December with the
// month-close flag, and the close's journal can put everything back.
std::vector<std::string> WhyNotAtChangeover(const fs::path& folder,
                                            const SystemSettings& settings) {
  const int month = settings.CurrentMonth(), year = settings.CurrentYear();
  const std::string current =
      std::string("Текущият месец на данните е "_cp) + MonthText(month, year);
  if (IsEuroPeriod(month, year))
    return {current + std::string(" и данните му са в евро."_cp),
            "Данните се превалутират само веднъж, при приключването на 12.2025 г."_cp};
  const std::string when = "Данните се превалутират при приключването на 12.2025 г."_cp;
  if (month != 12 || year != 2025) return {current, when};  // the month ends in "г." already
  const std::optional<MonthCloseMonths> close = PendingMonthCloseIn(folder);
  const bool closing = settings.MonthCloseRunning() && close && close->month == 12 &&
                       close->year == 2025 && close->nextMonth == 1 && close->nextYear == 2026;
  if (!closing)
    return {current + std::string(", но той не се приключва."_cp), when,
            "Превалутирането се стартира от приключването на месеца."_cp};
  return {};
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return StrPrintf("%02d.%02d.%04d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                   local.tm_year + 1900, local.tm_hour, local.tm_min);
}

std::vector<std::string> ReportLines(const EuroConversionReport& r) {
  std::vector<std::string> lines;
  lines.push_back("Данните са превалутирани от левове в евро по курс 1.95583 лв. за 1 евро."_cp);
  lines.push_back(std::string("Служители: "_cp) + Number(r.employees) +
                  std::string(", данни за заплати: "_cp) + Number(r.salDataRecords) +
                  std::string(", фишове: "_cp) + Number(r.payslips) + ".");
  std::string taxes = std::string("Данъчни таблици: "_cp) + Number(r.taxRows) +
                      std::string(" реда, минимални осигурителни доходи на работодателите: "_cp) +
                      Number(r.employers);
  if (r.nightWorkRate) taxes += std::string(", ставка за нощен труд"_cp);
  if (r.lecturerRates) taxes += std::string(", ставки за лекторски часове"_cp);
  lines.push_back(taxes + ".");
  lines.push_back("Архивите на месеците до 12.2025 г. остават в левове."_cp);
  return lines;
}

}  // namespace

std::span<const std::string_view> EuroConversionFiles() {
  return kConvertedFiles;
}

fs::path EuroConversionMarkerPath(const fs::path& folder) {
  return FindDataFile(folder, kEuroConversionMarker);
}

bool IsEuroConverted(const fs::path& folder) {
  return FileExists(EuroConversionMarkerPath(folder));
}

std::vector<std::string> EuroConversionMarkerNames(const fs::path& folder) {
  std::vector<std::string> names;
  if (IsEuroConverted(folder))
    names.push_back(EuroConversionMarkerPath(folder).filename().string());
  if (FileExists(folder / CloseJournalMarkName())) names.push_back(CloseJournalMarkName());
  return names;
}

std::vector<std::string> ReadEuroConversionReport(const fs::path& folder) {
  std::vector<std::string> lines;
  const auto bytes = LoadFileToGlobal(EuroConversionMarkerPath(folder));
  if (!bytes) return lines;
  const std::string text(bytes->begin(), bytes->end());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // The title and the date come before the report.
  lines.erase(lines.begin(),
              lines.begin() + std::min<std::ptrdiff_t>(2, std::ptrdiff_t(lines.size())));
  return lines;
}

std::vector<std::string> EuroConversionRefusal(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec))
    return {"Папката с данните не е открита:"_cp, PathText(folder)};
  if (IsEuroConverted(folder))
    return {"Данните вече са превалутирани в евро:"_cp, PathText(EuroConversionMarkerPath(folder))};
  const std::optional<SystemSettings> settings =
      ReadSystemSettingsFile(FindDataFile(folder, "System.cfg"));
  if (!settings)
    return {"Файлът не може да бъде прочетен:"_cp, PathText(FindDataFile(folder, "System.cfg"))};
  if (std::vector<std::string> why = WhyNotAtChangeover(folder, *settings); !why.empty())
    return why;
  // Converted at this close already, though the marker has gone.
  if (const fs::path mark = folder / CloseJournalMarkName(); FileExists(mark))
    return {"Данните вече са превалутирани в евро:"_cp, PathText(mark)};
  return {};
}

std::optional<int> RunEuroConverter(const fs::path& program, const fs::path& folder,
                                    const std::function<void()>& whileWaiting) {
  const std::vector<std::string> args{folder.string()};
  return RunProgramAndWait(program, args, whileWaiting,
                           {HeldFolderWorkDescriptor(folder), kPassedFolderWorkFd,
                            kPassedFolderWorkVariable});
}

EuroConversionReport ConvertDataFolderToEuro(const fs::path& folder) {
  EuroConversionReport report;
  const auto end = [&](EuroConversionStatus status, std::vector<std::string> lines) {
    report.status = status;
    report.lines = std::move(lines);
    return report;
  };
  const auto refuse = [&](std::vector<std::string> lines) {
    return end(EuroConversionStatus::Refused, std::move(lines));
  };
  const auto fail = [&](std::string_view what, const fs::path& file) {
    return end(EuroConversionStatus::Failed,
               {"Превалутирането не е извършено."_cp, std::string(what), PathText(file),
                "Данните са останали в левове."_cp});
  };

  if (!GetRegisteredTables().empty()) return fail("Таблиците на програмата са заети."_cp, folder);
  // The whole folder first (the close's, when it started the converter):
  // another program's conversion, close, restore or backup under way is
  // left to it, and nobody writes the folder meanwhile.
  // What it refuses is looked at once the folder is held: another program's
  // conversion may have ended meanwhile.
  FolderWork folderWork;
  std::error_code folderError;
  if (fs::is_directory(folder, folderError)) {
    folderWork = FolderWork::Take(folder, kEuroConversionJournal);
    const int error = LastFileError();
    if (!folderWork && error == FolderAtWorkError(kEuroConversionJournal))
      return fail("Превалутирането се извършва от друга програма:"_cp,
                  folder / std::string(kEuroConversionJournal));
    if (!folderWork && (IsFolderWorkError(error) || error == kFolderWritesBusyError))
      return end(EuroConversionStatus::Failed,
                 {"Превалутирането не е извършено."_cp, FolderWorkText(error),
                  "Данните са останали в левове."_cp});
    if (!folderWork)
      return fail(error == kFolderLockFileError ? "Заключващият файл не е обикновен файл:"_cp.view()
                                                : "Папката не може да бъде записана:"_cp.view(),
                  error == kFolderLockFileError ? LastFailedLockFile() : folder);
  }
  if (std::vector<std::string> why = EuroConversionRefusal(folder); !why.empty())
    return refuse(std::move(why));

  // A conversion cut off half-way is put back first.
  if (!FileSwap::RollBackPending(folder, kEuroConversionJournal))
    return fail("Незавършено превалутиране не може да бъде отменено:"_cp,
                folder / std::string(kEuroConversionJournal));
  FileSwap swap(folder, std::string(kEuroConversionJournal));
  if (!swap.Begin())
    return LastFileError() == kFolderLockFileError
               ? fail("Заключващият файл не е обикновен файл:"_cp, LastFailedLockFile())
               : fail("Папката не може да бъде записана:"_cp, swap.Journal());
  const fs::path work = swap.Journal() / "work";
  std::error_code ec;
  fs::create_directories(work, ec);

  // The copies.
  std::vector<std::string_view> present;
  for (const std::string_view name :
       {std::string_view("Payments.dat"), std::string_view("System.cfg")}) {
    const fs::path source = FindDataFile(folder, name);
    if (!FileExists(source)) continue;
    const auto bytes = LoadFileToGlobal(source);
    if (!bytes || !WriteFileAtomic(work / std::string(name), *bytes))
      return fail("Файлът не може да бъде копиран:"_cp, source);
  }
  for (const std::string_view name : kConvertedFiles) {
    const fs::path source = FindDataFile(folder, name);
    if (name == kEuroConversionMarker || !FileExists(source)) continue;
    const auto bytes = LoadFileToGlobal(source);
    if (!bytes || !WriteFileAtomic(work / std::string(name), *bytes))
      return fail("Файлът не може да бъде копиран:"_cp, source);
    present.push_back(name);
  }

  {
    WorkFolder state(work);
    if (!RegisterTable(kTablePaymentKinds, "./Payments.dat"))
      return fail("Файлът не може да бъде превалутиран:"_cp, FindDataFile(folder, "Payments.dat"));
    BuildPaymentKindCatalogue();
    std::vector<std::string_view> converted;
    for (const std::string_view name : present) {
      const fs::path path = work / std::string(name);
      if (name == "Staff.dat") {
        const auto n =
            ConvertRecords(path, [](RecordSpan r) { ConvertStaffAmountsCurrency(r, true); });
        if (!n) return fail("Файлът не може да бъде превалутиран:"_cp, folder / std::string(name));
        report.employees = *n;
      } else if (name == "SalData.dat") {
        const auto n = ConvertRecords(path, [](RecordSpan r) { ConvertSalDataCurrency(r, true); });
        if (!n) return fail("Файлът не може да бъде превалутиран:"_cp, folder / std::string(name));
        report.salDataRecords = *n;
      } else if (name == "Payroll.dat") {
        const auto n = ConvertRecords(path, [](RecordSpan r) {
          PayrollRecord payslip;
          UnpackPayroll(payslip, r);
          ConvertPayslipCurrency(payslip, true);
          PackPayroll(payslip, r);
        });
        if (!n) return fail("Файлът не може да бъде превалутиран:"_cp, folder / std::string(name));
        report.payslips = *n;
      } else if (name == "TaxTbl1.dat" || name == "TaxTbl2.dat") {
        const auto n = ConvertTaxTable(path);
        if (!n) return fail("Файлът не може да бъде превалутиран:"_cp, folder / std::string(name));
        report.taxRows += *n;
      } else if (name == "Employer.dat") {
        const auto n = ConvertRecords(path, [](RecordSpan r) {
          // The minimum insurable incomes of the qualification groups.
          for (int group = 1; group <= kEmployerGroups; ++group)
            ConvertAmountText(r, kEmployerFieldFirstGroup + group, true);
        });
        if (!n) return fail("Файлът не може да бъде превалутиран:"_cp, folder / std::string(name));
        report.employers = *n;
      } else if (name == "Salaries.cfg") {
        const auto rates = ConvertLecturerRates(path);
        if (!rates)
          return fail("Файлът не може да бъде превалутиран:"_cp, folder / std::string(name));
        report.lecturerRates = *rates;
      } else if (name == "Calculations.cfg") {
        const auto rate = ConvertNightWorkRate(path);
        if (!rate)
          return fail("Файлът не може да бъде превалутиран:"_cp, folder / std::string(name));
        report.nightWorkRate = *rate;
      }
    }
  }

  // The converted copies take their places together, the marker with the
  // report last.
  for (const std::string_view name : present) {
    const fs::path target = FindDataFile(folder, name);
    const fs::path staged = swap.Stage(target.lexically_relative(folder).generic_string());
    if (staged.empty() || std::rename((work / std::string(name)).c_str(), staged.c_str()) != 0)
      return fail("Файлът не може да бъде записан:"_cp, target);
  }
  const std::vector<std::string> lines = ReportLines(report);
  std::string marker =
      std::string(kMarkerTitle) + "\r\n" + std::string("Дата: "_cp) + NowText() + "\r\n";
  for (const std::string& line : lines) marker += line + "\r\n";
  if (!swap.StageBytes(kEuroConversionMarker, Bytes(marker)))
    return fail("Файлът не може да бъде записан:"_cp, folder / std::string(kEuroConversionMarker));
  if (!swap.StageBytes(CloseJournalMarkName(), Bytes(marker)))
    return fail("Файлът не може да бъде записан:"_cp, folder / CloseJournalMarkName());
  if (!swap.Commit()) return fail("Файловете не могат да бъдат заменени в папката:"_cp, folder);
  (void)swap.Finish();  // a journal left behind is found at the next start
  return end(EuroConversionStatus::Converted, lines);
}
