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
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class MemoryBlock;

// What fills one field: the text, or, for a field drawn as a row of boxes,
// the text box by box under the mask (the field's letters).
struct RtfFieldFill {
  std::string text;
  std::string mask;
};
// What fills the field of that name (1251 plain text, as FieldName gives
// it); nothing leaves the field as typed.
using RtfFieldFiller = std::function<std::optional<RtfFieldFill>(std::string_view name)>;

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

  // Fills the whole document in one pass: every field, found as
  // FindFirstField and FindNextField find them, is replaced as ReplaceField
  // (or, with a mask, ReplaceFieldByMask) replaces it by what `fill` gives
  // for its name.  The document is built once, so the work grows with its
  // size, not with its size times its fields.  Forgets the current field.
  // Returns the number of fields replaced; -1 when the filled document could
  // not be held (the document is then as before).
  int FillFields(const RtfFieldFiller& fill);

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
  // The bytes the edits since the load have written or shifted: the work
  // of filling the document.
  std::uint64_t BytesWritten() const { return bytesWritten_; }
  // The current field's '<' and '>' positions.
  std::int32_t FieldStart() const { return open_; }
  std::int32_t FieldEnd() const { return close_; }

 private:
  bool CurrentFieldValid() const;
  bool FindFieldFrom(std::int32_t from);
  // Where fields may start: behind the creation (or revision) time; -1 when
  // the document has neither.
  std::int32_t FieldsStart() const;
  void Refresh();

  std::unique_ptr<MemoryBlock> block_;
  std::uint8_t* data_ = nullptr;
  std::int32_t size_ = 0;
  std::int32_t open_ = 0;
  std::int32_t close_ = 0;
  // Where the search goes on after a replacement; -1 when none was made
  // since the current field was found.
  std::int32_t resume_ = -1;
  std::uint64_t bytesWritten_ = 0;
};

// FillFields with a text for every field (an empty text empties it).
int FillEveryField(RTFWordDocument& document,
                   const std::function<std::string(std::string_view name)>& text);

// The plain text of an RTF range (a field's name): groups' braces, CR and LF
// and control words dropped; \'hh, an escaped '\', '{' or '}' and the
// Unicode escape of a Cyrillic letter ("\u1052?") give their byte; blanks and
// control characters stripped from both ends.  Writes at most
// buffer.size() - 1 bytes and a NUL; returns the length.
std::size_t RtfTextToPlain(std::string_view rtf, std::span<char> buffer);
