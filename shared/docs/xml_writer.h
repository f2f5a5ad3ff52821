// The XML files handed to the agencies: a declaration, a root element with
// the two XML-schema namespace attributes, then elements one after another
// with no line breaks.  Texts are passed plain, in the file's encoding
// (Windows-1251, or UTF-8 when the file was created so); the writer escapes
// them so that any text keeps the file well-formed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "shared/core/files.h"

// The text of an element: '&', '<', '>' and '"' as entity references, CR as
// &#13; (a reader would take a raw CR for a LF), and what XML 1.0 has no
// character for written as a blank: the control bytes other than TAB, CR and
// LF, and, in a Windows-1251 file, the byte 0x98, which that code page leaves
// unassigned.  Every other byte unchanged.
std::string EscapeXmlText(std::string_view text, bool utf8 = false);

// An XML file being written: its handle and its encoding.
class XmlFile {
 public:
  XmlFile() = default;
  XmlFile(FileHandle handle, bool utf8) : handle_(std::move(handle)), utf8_(utf8) {}

  bool valid() const { return handle_.valid(); }
  explicit operator bool() const { return valid(); }
  const FileHandle& handle() const { return handle_; }
  bool utf8() const { return utf8_; }
  void Close() { handle_.Close(); }

 private:
  FileHandle handle_;
  bool utf8_ = false;
};

// Creates the file anew and writes the declaration (encoding "utf-8" when
// utf8 is set, else "windows-1251") and the root start tag; an invalid file
// when it cannot be created.
XmlFile XmlCreateFile(const std::filesystem::path& path, std::string_view rootName, bool utf8);

// Each writes at the end of the file and is true when the bytes were written.
// "<name>text</name>", or "<name />" for an empty text.
[[nodiscard]] bool XmlWriteElement(const XmlFile& file, std::string_view name,
                                   std::string_view text);
[[nodiscard]] bool XmlWriteUIntElement(const XmlFile& file, std::string_view name, unsigned value);
[[nodiscard]] bool XmlOpenTag(const XmlFile& file, std::string_view name);
[[nodiscard]] bool XmlCloseTag(const XmlFile& file, std::string_view name);
// The root end tag when a name is given; closes the file.
[[nodiscard]] bool XmlCloseFile(XmlFile& file, std::string_view rootName);

// An XML file written element by element into a temporary file beside its
// path and moved there by Finish; the first failed write stops the writes,
// and a file that was not finished leaves nothing behind.  Texts are given
// in the file's encoding.
class XmlTempWriter {
 public:
  XmlTempWriter(const std::filesystem::path& path, std::string_view root, bool utf8);
  ~XmlTempWriter();
  XmlTempWriter(const XmlTempWriter&) = delete;
  XmlTempWriter& operator=(const XmlTempWriter&) = delete;

  bool ok() const { return ok_; }
  void Text(std::string_view name, std::string_view text) {
    if (ok_) Keep(XmlWriteElement(file_, name, text));
  }
  void UInt(std::string_view name, unsigned value) {
    if (ok_) Keep(XmlWriteUIntElement(file_, name, value));
  }
  void Open(std::string_view name) {
    if (ok_) Keep(XmlOpenTag(file_, name));
  }
  void Close(std::string_view name) {
    if (ok_) Keep(XmlCloseTag(file_, name));
  }
  // The root end tag, then the file in its place; false when any write
  // failed, with the file layer's error (LastFileError) of the first failure.
  [[nodiscard]] bool Finish();

 private:
  std::filesystem::path path_;
  std::filesystem::path temp_;
  std::string root_;
  // A write's outcome: the first failure stops the writes and keeps its
  // error, which the file work between the writes may not overwrite.
  void Keep(bool written);

  XmlFile file_;
  bool ok_ = false;
  bool done_ = false;
  int error_ = 0;  // of the first failure
};
