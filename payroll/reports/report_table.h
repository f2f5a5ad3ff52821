// The rows of a recapitulation (or of an employee's income statement) as a
// framed table: drawn on a device (a paint box on screen, a printer page, a
// PDF page) in proportional fonts with pages that keep a fund table
// together, or written as text pages to the matrix printer.
//
// The drawing settings are global and set from the print settings; the
// layout of a table (column widths, line heights) is kept by its
// RecapReport, so a layout precedes every drawing on a new device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/main/print/matrix_text.h"
#include "payroll/reports/recap/recap_rows.h"
#include "shared/settings/settings.h"

class QPainter;

// A font of the drawing settings: face (1251, at most 31 characters), size in
// points and style bits (1 bold, 2 italic).
struct ReportFont {
  std::string face;
  int points = 10;
  int style = 0;
};

struct ReportSettings {
  ReportFont body{"MS Sans Serif", 10, 0};
  ReportFont title{"MS Sans Serif", 10, 1};
  int frameWidth = 1;  // pixels, 1-4
  int blankLines = 1;  // before a table title, 1-10
};

// The settings of the running program.
const ReportSettings& CurrentReportSettings();
void SetReportFont(const ReportFont& font);
void SetReportTitleFont(const ReportFont& font);
// Values outside 1-4 are ignored.
void SetReportFrameWidth(int width);
// Values outside 1-10 are ignored.
void SetReportBlankLines(int lines);
// The four settings from the recapitulation's print layout: the main font
// for the body, the names font for the titles, the frame width and the blank
// lines, each through its setter.
void SetReportSettings(const PayslipLayout& layout);
// Back to the start values.
void ResetReportSettings();

// What the page layout needs to know of the device and its fonts.
class ReportMeasure {
 public:
  virtual ~ReportMeasure() = default;
  virtual int BodyHeight() = 0;
  virtual int TitleHeight() = 0;
  // The width of the text in the body font.
  virtual int BodyTextWidth(std::string_view text) = 0;
  // The lines the text needs word-wrapped to the width in the body font.
  virtual int WrappedLines(int width, std::string_view text) = 0;
};

// The measure of a painter's device with the fonts of the settings.
class PainterMeasure : public ReportMeasure {
 public:
  explicit PainterMeasure(QPainter& dc) : dc_(dc) {}
  int BodyHeight() override;
  int TitleHeight() override;
  int BodyTextWidth(std::string_view text) override;
  int WrappedLines(int width, std::string_view text) override;

 private:
  QPainter& dc_;
};

// An amount as a table shows it: "%.2f" at least 0.01 away from zero on a
// device, else nothing.
std::string DeviceAmountText(double amount);

// Writes the text in the cell (x, y, width, height) of the painter's font,
// blanks and control characters cut from both ends, aligned left (0), right
// (1) or centred (2); the rest of the cell and an empty cell are painted
// white.
void DrawCellText(QPainter& dc, int x, int y, int width, int height, std::string_view text,
                  int alignment);

class RecapReport {
 public:
  explicit RecapReport(const RecapTable& table);

  const RecapTable& Table() const { return table_; }

  // ---- device ----------------------------------------------------------------------------
  // Sets the column widths and line heights for the device and returns the
  // page count (at least 1) for pages of that usable height.
  int LayoutRecapCanvas(ReportMeasure& measure, int usableHeight);
  int LayoutRecapCanvas(QPainter& dc, int usableHeight);
  // Frame + for every column its width + frame.
  int ReportTableWidth() const;
  // Draws page n (from 0); left and top are the margins, right and bottom the
  // page's width and height, all in device pixels.
  void DrawReportPage(QPainter& dc, int n, int left, int top, int right, int bottom);
  // Draws one row at y between the page's left and right x of the last
  // page drawn; returns the row's height.
  int DrawReportRow(QPainter& dc, int y, int row);
  // The rows [first, end) of page n on pages of that usable height, with
  // the line heights of the last layout.
  std::pair<int, int> CanvasPageRows(int n, int usableHeight) const;

  int BodyHeight() const { return bodyHeight_; }
  int TitleHeight() const { return titleHeight_; }
  int TitleLines() const { return titleLines_; }
  const std::vector<int>& CanvasWidths() const { return canvasWidths_; }

  // ---- matrix printer --------------------------------------------------------------------
  // Sets the text widths and returns the page count on pages of that many
  // lines.
  int LayoutRecapColumns(int pageLines, int headerLines, int footerLines);
  // The lines of page n, each after its indent; the rows [first, end) of
  // the page through `rows` when given.
  struct TextLine {
    int indent = 0;
    std::string text;
    bool convert = true;  // the rules are never converted
  };
  std::vector<TextLine> RecapTextPageLines(int n, int lineWidth, int left, int right, int pageLines,
                                           int topLines, int bottomLines) const;
  // Writes page n through WritePrinterLine; false when a write failed.
  // Nothing is written for a closed printer or an empty table.
  [[nodiscard]] bool PrintRecapTextPage(int n, MatrixPrinter& printer, int lineWidth, int left,
                                        int right, int pageLines, int topLines, int bottomLines,
                                        bool convert) const;
  std::pair<int, int> TextPageRows(int n, int firstPageRows) const;
  const std::vector<int>& TextWidths() const { return textWidths_; }
  int TotalTextWidth() const;

 private:
  int RowCount() const { return table_.RowCount(); }
  int CanvasRowHeight(int row) const;
  int CanvasPageEnd(int first, int available) const;
  int SectionStart(int row) const;
  int TextPageEnd(int first, int rows) const;
  std::vector<int> BaseTextWidths() const;

  const RecapTable& table_;
  std::vector<int> canvasWidths_;
  std::vector<int> textWidths_;
  int bodyHeight_ = 0;
  int titleHeight_ = 0;
  int titleLines_ = 1;
  int pageLeft_ = 0;
  int pageRight_ = 0;
};

// The recapitulation's text pages for the print-pages dialog.
class RecapTextReport : public TextReport {
 public:
  explicit RecapTextReport(const RecapTable& table) : report_(table) {}
  int PageCount(const TextPage& page) const override;
  bool WritePage(int index, MatrixPrinter& printer, const TextPage& page,
                 bool convert) const override;

 private:
  mutable RecapReport report_;
};
