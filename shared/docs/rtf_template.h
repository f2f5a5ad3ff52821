// RTF templates: documents written in a word processor with fields typed as
// text between '<' and '>', filled with texts and saved as new documents.
//
// A template is held whole in memory.  After loading, every hexadecimal
// escape \'hh of a byte from 0x80 on that stands behind the page settings
// ("\paperw") is the byte it encodes, so Cyrillic text of the body stands as
// plain Windows-1251 bytes; escapes of the bytes below 0x80 stay, so an
// escaped '\', '{' or '}' never turns into a live one.
//
// A field counts only behind the document's creation-time group ("\creatim"),
// or without one its revision-time group ("\revtim"); a document with neither
// has no fields.  The word processor may split a typed field with control
// words and groups between its letters: the field name reads as the plain
// letters, and a replacement keeps those control words and groups, in their
// order, behind the new text.  The texts put into the document are
// Windows-1251 text and are written as RTF ('\', '{' and '}' escaped, bytes
// from 0x80 as \'hh), so no text changes the structure of the document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class MemoryBlock;

class RTFWordDocument {
 public:
  RTFWordDocument();
  virtual ~RTFWordDocument();
  RTFWordDocument(const RTFWordDocument&) = delete;
  RTFWordDocument& operator=(const RTFWordDocument&) = delete;

  // Reads the whole file and decodes the escapes as above; forgets the
  // current field.  False when the file could not be read (the document is
  // then as before).
  [[nodiscard]] bool Load(const std::filesystem::path& path);
  // Writes the document as a new file (put in place whole, never half
  // written); true when the whole document was written.
  [[nodiscard]] bool Save(const std::filesystem::path& path) const;

  // The first field of the document becomes the current one.
  bool FindFirstField();
  // The next field: behind the current one, behind the text that replaced
  // it, or one byte behind a current field that was edited away.
  bool FindNextField();
  // The plain text of the current field's name, NUL-terminated within the
  // buffer; false when no valid field is current.
  bool GetFieldName(std::span<char> buffer) const;
  // The same as a string; empty when no valid field is current.
  std::string FieldName() const;
  // The whole field, brackets included, replaced by the text (Windows-1251;
  // a line break in it is a new line).  The search goes on behind it.
  [[nodiscard]] bool ReplaceField(std::string_view text);
  // For a field drawn as a row of boxes, each box holding one letter of the
  // mask: the brackets become blanks, the mask's letters in order take the
  // text's characters one by one (blanks once the text is used up), and the
  // characters left over are inserted behind the last box.
  [[nodiscard]] bool ReplaceFieldByMask(std::string_view mask, std::string_view text);

  // Editing steps of the replacements, on the raw bytes.  False, and no
  // change, for a position outside the document.
  [[nodiscard]] bool InsertBytes(std::int32_t position, std::string_view bytes);
  [[nodiscard]] bool DeleteBytes(std::int32_t position, std::int32_t count);
  // The byte at `from` taken out and put in at `to` (the bytes between
  // shift by one).
  [[nodiscard]] bool MoveByte(std::int32_t from, std::int32_t to);

  bool Loaded() const { return block_ != nullptr; }
  // The document's bytes as they would be saved.
  std::string_view Bytes() const;
  // The current field's '<' and '>' positions.
  std::int32_t FieldStart() const { return open_; }
  std::int32_t FieldEnd() const { return close_; }

 private:
  bool CurrentFieldValid() const;
  bool FindFieldFrom(std::int32_t from);
  void Refresh();

  std::unique_ptr<MemoryBlock> block_;
  std::uint8_t* data_ = nullptr;
  std::int32_t size_ = 0;
  std::int32_t open_ = 0;
  std::int32_t close_ = 0;
  // Where the search goes on after a replacement; -1 when none was made
  // since the current field was found.
  std::int32_t resume_ = -1;
};

// The plain text of an RTF range (a field's name): groups' braces, CR and LF
// and control words dropped; \'hh, an escaped '\', '{' or '}' and the
// Unicode escape of a Cyrillic letter ("\u1052?") give their byte; blanks and
// control characters stripped from both ends.  Writes at most
// buffer.size() - 1 bytes and a NUL; returns the length.
std::size_t RtfTextToPlain(std::string_view rtf, std::span<char> buffer);
