// Tolvex, the print program: prints a print job written by the payroll and
// personnel programs.
//
//   Tolvex <job>                 the pages in a preview window, printed from
//                                there on the printer the job names (or the
//                                system's default printer)
//   Tolvex <job> --pdf <file>    the pages into a PDF file, without a window
//
// Empty arguments are passed over (the programs start it with an empty
// second argument).  A job that is damaged is not printed: the preview run
// says why in a message box, the PDF run on its error output.
//
// Exit code 0: printed or shown; 1: wrong arguments; 2: the job was refused;
// 3: the PDF file could not be written.
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTranslator>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "programs/tolvex/tolvex_layout.h"
#include "shared/docs/print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/translations.h"

namespace {

void Say(bool window, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", cp1251::ToUtf8(line).c_str());
  if (window)
    ShowMessageLines(nullptr, MB_OK | MB_ICONERROR, "Tolvex", lines.at(0),
                     lines.size() > 1 ? MessageText(lines[1]) : MessageText(),
                     lines.size() > 2 ? MessageText(lines[2]) : MessageText());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0') args.emplace_back(argv[i]);
  std::string job, pdf;
  bool ok = !args.empty();
  for (std::size_t i = 0; ok && i < args.size(); ++i) {
    if (args[i] == "--pdf" && i + 1 < args.size() && pdf.empty())
      pdf = args[++i];
    else if (job.empty())
      job = args[i];
    else
      ok = false;
  }
  QApplication app(argc, argv);
  const auto translations = InstallQtTranslations();
  const bool window = pdf.empty();
  if (!ok || job.empty()) {
    Say(window, {"Употреба: Tolvex <файл за печат> [--pdf <PDF файл>]"_cp});
    return 1;
  }
  const PrintJobReadResult read = ReadPrintJob(job);
  if (!read.job) {
    Say(window, {"Файлът за печат е повреден и не е отпечатан:"_cp, PathToCp1251(job), read.error});
    return 2;
  }
  if (!window) {
    if (PrintJobToPdf(*read.job, pdf)) return 0;
    Say(false, {"PDF файлът не може да бъде записан:"_cp, PathToCp1251(pdf)});
    return 3;
  }
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrintJobPrinter(*read.job, printer);
  SetUpPrintJobPage(*read.job, printer);
  printer.setDocName(PrintJobDocName(*read.job));
  QPrintPreviewDialog preview(&printer);
  preview.setWindowTitle(FromCp1251(read.job->windowTitle));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                   [&](QPrinter* target) { PaintPrintJob(*read.job, *target); });
  preview.resize(900, 700);
  preview.exec();
  return 0;
}
