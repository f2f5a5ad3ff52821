// Printed pages read back with poppler's tools: the words of a PDF with
// their boxes (pdftotext -bbox), and a page rendered as a PNG (pdftoppm).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct PdfWord {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points from the sheet's top left corner
  std::string text;                               // UTF-8
};

struct PdfPage {
  double width = 0, height = 0;  // points
  std::vector<PdfWord> words;    // in reading order
};

// The pages of the PDF; nothing when pdftotext fails.
std::vector<PdfPage> ReadPdfPages(const std::filesystem::path& pdf);

// Renders one page (from 1) at the resolution into a PNG file; false when
// pdftoppm fails.
bool RenderPdfPage(const std::filesystem::path& pdf, int page, int dotsPerInch,
                   const std::filesystem::path& png);
