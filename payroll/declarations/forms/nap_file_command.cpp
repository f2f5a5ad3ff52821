/*
 * Writes the declaration file in two looks at the data. The first finds the year of the marked
 * months, which decides the file name offered; the second, after the user has chosen a name, gives
 * what is written. Both looks refuse marks of different years, and employees left out are reported
 * through a callback during the writing. The summary is written after a successful file, and the
 * file error is cleared before each write so that a failure shown belongs to that write.
 */
#include "payroll/declarations/forms/nap_file_command.h"

#include <QApplication>

#include "payroll/declarations/forms/nap_pickers.h"
#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"

namespace {

// Takes the error recorded last, so it has to run before another file operation or
// ClearFileError() replaces it.
void ShowFileError(QWidget* owner, const std::filesystem::path& path) {
  ShowFileNotCreated(owner, path.string(), LastFileError());
}

void ShowResult(QWidget* owner, std::string_view text) {
  ShowMessageLines(owner, MB_ICONINFORMATION, " Данни за НАП"_cp, text);
}

}  // namespace

// Runs once for each refusal the writer reports. A month with nothing to report is passed over
// silently, as the user has nothing to complete there.
void ReportIncompleteDeclaration(std::uint32_t staffId, DeclarationRefusal reason) {
  if (reason == DeclarationRefusal::kNothingToReport) return;
  const std::string name = FormatPersonName(1, staffId, nullptr, 0);
  // The callback is given no owner, so the warning attaches to whichever window is active.
  ShowMessageLines(QApplication::activeWindow(), MB_ICONWARNING, {},
                   std::string("Данните за "_cp) + name, "са непълни."_cp,
                   reason == DeclarationRefusal::kNoInsuredKind
                       ? "Няма данни за \"Вид осигурен\"."_cp.view()
                       : "Няма данни за \"ЕГН\"."_cp.view(),
                   "Записът няма да фигурира в изходния файл."_cp);
}

bool ExportNapDeclarationFile(QWidget* owner, std::span<const NapStaffEntry> staff,
                              const NapFileSource& source, bool correctionsOnly) {
  // Both looks get the same list. Capturing by reference is enough, as the call ends before the
  // arguments go away.
  return ExportNapDeclarationFile(
      owner, [&] { return std::optional<NapFileInput>(NapFileInput{staff, source}); },
      correctionsOnly);
}

bool ExportNapDeclarationFile(QWidget* owner,
                              const std::function<std::optional<NapFileInput>()>& takeUp,
                              bool correctionsOnly) {
  const auto requestFor = [correctionsOnly](const NapFileSource& source) {
    // The month range is shared state that depends on the archive year, so it is set before
    // GetNapMonthRange() reads it below.
    SetNapMonthRange(source.archiveYear);
    NapFileRequest request;
    request.currentMonth = GetEngineMonth();
    request.currentYear = GetEngineYear();
    request.archive = source.archive;
    request.range = GetNapMonthRange();
    request.employer = source.employer;
    request.includeLeft = source.includeLeft;
    request.correctionsOnly = correctionsOnly;
    return request;
  };
  const auto oneYear = [owner](const NapFileRequest& request,
                               std::span<const NapStaffEntry> staff) {
    const MarkedYear marked = FindMarkedDeclarationYear(request, staff);
    if (marked.mixed) ShowOneYearPerFileError(owner);
    return marked;
  };

  std::optional<NapFileInput> input = takeUp();
  if (!input) return false;
  const MarkedYear marked = oneYear(requestFor(input->source), input->staff);
  if (marked.mixed) return false;
  // The year in the name is not the year of the data: months of 2024 give EMPL2021.TXT, and no
  // marked month gives EMPL2000.TXT.
  std::string path = NapFileNameForYear(marked.year);
  if (!ChooseNapFileName(owner, path)) return false;
  // The file holds what the files hold once its name is chosen (the
  // dialog's OK took the look): the list and its source are taken again.
  input = takeUp();
  if (!input) return false;
  const std::span<const NapStaffEntry> staff = input->staff;
  NapFileRequest request = requestFor(input->source);
  // Checked again, as the marks may have changed while the dialog was open.
  if (oneYear(request, staff).mixed) return false;
  request.path = path;

  ClearFileError();
  const NapFileResult result = WriteNapDeclarationFile(request, staff, ReportIncompleteDeclaration);
  switch (result.outcome) {
    case NapFileOutcome::kWritten:
      ShowResult(owner, std::string("Файлът е създаден успешно.\r\nБроят на записите е "_cp) +
                            StrPrintf("%d.", result.lines));
      break;
    case NapFileOutcome::kWrittenOneYear:
      ShowResult(owner, std::string("Маркирали сте за изпращане записи от различни години."
                                    "\r\nЕкспортирани са само даннине за "_cp) +
                            StrPrintf("%d.", result.year));
      break;
    case NapFileOutcome::kEmpty:
      // Nothing failed: the file was left out as it held no record.
      ShowResult(owner, "Изходният файл е празен и не може\r\nда бъде предаден в НАП."_cp.view());
      // Leaves before the summary, so an empty export does not touch NOIInfo.cfg.
      return false;
    case NapFileOutcome::kMixedYearsEmpty:
    case NapFileOutcome::kNotWritten:
      ShowFileError(owner, request.path);
      return false;
  }
  ClearFileError();
  // A summary that cannot be written is shown but does not change the result, as the declaration
  // file itself exists.
  if (!WriteNapFileSummary(result.summary)) ShowFileError(owner, NapFileSummaryPath());
  return true;
}
