// The payslips of every employee of a month on printed pages, several to a
// page: which payslips go on which page, the number of pages, and the
// drawing of one page (its number on every page after the first, a dashed
// cutting line between two payslips, the signature lines on the last page).
//
// Employees are taken in the staff order through the staff filter; a page
// is known by the RecordId of its first employee.  An employee without a
// payslip for the month, or whose payslip has no item, is left out.  The
// payslip drawing's metrics (payslip_drawing.h) give the fonts, the frame
// width and the blank lines between payslips.
#pragma once

#include <cstdint>
#include <string>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

class QPainter;

// A month before the engine month (a valid month only); its payslips come
// from the month archives.
bool IsPastPrintMonth(int month, int year);

// The payslip, Staff and SalData records of an employee for the month:
// the live tables for the engine month (and later), else the archives, the
// corrected copies first when asked.  A missing Staff or SalData record is a
// fresh record of the employee.  False when he has no payslip for the month
// or it holds no item.
struct PrintedPayslip {
  PayrollRecord payslip;
  RecordBuffer staff{};
  RecordBuffer salData{};
};
bool ReadPrintedPayslip(std::uint32_t staffId, int month, int year, bool corrected,
                        PrintedPayslip& out);

// Fits payslips on a page of that many lines from the employee `first`:
// the RecordId of the first employee of the next page, or 0 when the
// employees ran out; `usedLines` gets the lines taken.  Pages after the
// first give two lines to the page number.  A payslip longer than a page
// still takes a page of its own.
std::uint32_t FitPayslipsOnPage(std::uint32_t first, int pageLines, int pageIndex, int month,
                                int year, bool corrected, bool spareLine, int& usedLines);

// Sets the column widths of the printed pages in the main font and counts
// the pages for an available height in pixels.  The signature lines get a
// page of their own when the last page leaves fewer than 6 lines.  0 when
// not one line fits, no employee passes the filter, or no employee has a
// payslip to print.
int CountPayslipPages(QPainter& dc, int availableHeight, int month, int year, bool corrected,
                      bool spareLine);

// Draws page `pageIndex` (from 0) with its left and top margin at (x, y);
// with lastPage the signature lines follow the payslips.
void PrintPayslipPage(int pageIndex, QPainter& dc, int x, int y, int month, int year,
                      std::uint8_t currencyKind, bool corrected, int availableHeight,
                      bool spareLine, bool lastPage);

// The caption of the second signature line: the position of the employer's
// representative followed by ':' (the filter's employer, or the only
// representative), else "Директор:" (1251).
std::string GetDirectorCaption();
