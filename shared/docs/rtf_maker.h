// Writes a new RTF document line by line: paragraphs and tables of fixed
// column edges.  Texts are Windows-1251; the writer escapes what RTF gives a
// meaning ('\', '{', '}'), writes bytes from 0x80 as \'hh, declaring the
// 1251 code page, and a line break as \line (\par in a paragraph), so any
// text comes out as typed.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/files.h"

// How a line break (CR LF, a lone CR or a lone LF) of a text is written:
// a new line within the paragraph or cell, or a new paragraph.
enum class RtfBreak { Line, Paragraph };

// The text as RTF: '\', '{' and '}' escaped, bytes from 0x80 as \'hh, a
// line break as "\line " or "\par ".
std::string EscapeRtfText(std::string_view text1251, RtfBreak lineBreak = RtfBreak::Line);

class RTFMaker {
 public:
  // Creates the file anew (nothing for an empty path) and starts the
  // document.
  explicit RTFMaker(const std::filesystem::path& path);
  virtual ~RTFMaker();
  RTFMaker(const RTFMaker&) = delete;
  RTFMaker& operator=(const RTFMaker&) = delete;

  // The file was created and nothing failed so far.
  bool Good() const { return file_.valid() && good_; }

  // The text, when given, then the line "\par"; a line break in the text
  // starts a new paragraph.
  void Paragraph(std::string_view text = {});
  // Starts a table; keeps the columns' right edges (twips).
  void BeginTable(std::span<const int> rightEdges);
  // Row definitions: the header row repeats on every page.
  void HeaderRow();
  void BeginRow();
  // The text (a line break in it is a new line in the cell), then "\cell ".
  void Cell(std::string_view text);
  void EndRow();
  void EndTable();
  // Ends the document and closes the file; true when the whole document was
  // written.  The destructor does this when it was not done.
  [[nodiscard]] bool Finish();

 private:
  void WriteRtfLine(std::string_view text);
  void Write(std::string_view bytes);
  void Flush();
  void RowDefinition(std::string_view first);

  FileHandle file_;
  std::size_t columnCount_ = 0;
  std::vector<int> rightEdges_;
  std::string pending_;
  bool good_ = true;
};
