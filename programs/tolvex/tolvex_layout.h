// Tolvex, the print program: a print job laid out on pages.
//
// Each page carries the job's header text, the column titles (bold, wrapped
// within their columns), as many rows as fit, and at its foot the footer text
// and the page's number.  Columns are as wide as their longest cell; when
// they do not fit the page, the font is made smaller (down to 5 points) and
// then the columns narrower, with their texts cut.  Number columns are
// right-aligned.
#pragma once

#include <QFont>
#include <filesystem>

#include "shared/docs/print_job.h"

class QPrinter;

// The font the job names (its face mapped to an installed one; a monospaced
// face for the matrix printer), 10 points when it names none.
QFont PrintJobFont(const PrintJob& job);
// Sets the printer's page, margins and orientation from the job; a page the
// job does not give stays the printer's.  The matrix printer's page in
// characters and lines becomes an A4 sheet with margins of 10 mm.
void SetUpPrintJobPage(const PrintJob& job, QPrinter& printer);
// Points the printer at the printer the job names, when the system has it,
// else at the system's default printer.
void SetUpPrintJobPrinter(const PrintJob& job, QPrinter& printer);
// Paints the job onto the printer; the number of pages, 0 when the printer
// could not be painted on.
int PaintPrintJob(const PrintJob& job, QPrinter& printer);
// The printer's document name, of which the print dialog makes the name of a
// proposed PDF file: the job's window title without the blanks around it
// (the programs' titles begin with one).
QString PrintJobDocName(const PrintJob& job);
// The job as a PDF file; false when it could not be written.
[[nodiscard]] bool PrintJobToPdf(const PrintJob& job, const std::filesystem::path& pdf);
