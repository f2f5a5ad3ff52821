/*
 * Builds each piece of XML as one string and appends it to the open file, so a start tag, its
 * escaped text and its end tag go out in a single append. The free functions keep no record of
 * open tags: the caller pairs them and passes the root name again at the end. The temp-file writer
 * adds a latch on top, where the first failure is remembered, later writes are skipped, and only a
 * finished document is moved to its final path.
 */
#include "shared/docs/xml_writer.h"

#include "platform/numtext.h"
#include "shared/core/files.h"

namespace {

bool Append(const FileHandle& file, std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return file && AppendToFile(file, std::span<const std::uint8_t>(data, bytes.size()));
}

bool Append(const XmlFile& file, std::string_view bytes) {
  return Append(file.handle(), bytes);
}

// The byte Windows-1251 assigns no character to.
constexpr unsigned char kUnassigned1251 = 0x98;

std::string Tag(std::string_view open, std::string_view name, std::string_view close) {
  std::string out;
  out.reserve(open.size() + name.size() + close.size());
  out += open;
  out += name;
  out += close;
  return out;
}

}  // namespace

std::string EscapeXmlText(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The test needs the unsigned byte: where char is signed, Cyrillic bytes from 0x80 up would be
    // negative and all turn into blanks. In UTF-8 0x98 can be part of a letter, as in D1 98, so it
    // stays.
    if ((b < 0x20 && c != '\t' && c != '\r' && c != '\n') || (!utf8 && b == kUnassigned1251)) {
      out += ' ';
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

XmlFile XmlCreateFile(const std::filesystem::path& path, std::string_view rootName, bool utf8) {
  XmlFile file(CreateNewFile(path), utf8);
  if (!file) return file;
  std::string head = utf8 ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          : "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
  head += Tag("<", rootName,
              " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
  // A file whose head was not written is closed, so callers need to test only valid().
  if (!Append(file, head)) file.Close();
  return file;
}

bool XmlWriteElement(const XmlFile& file, std::string_view name, std::string_view text) {
  if (text.empty()) return Append(file, Tag("<", name, " />"));
  return Append(file,
                Tag("<", name, ">") + EscapeXmlText(text, file.utf8()) + Tag("</", name, ">"));
}

bool XmlWriteUIntElement(const XmlFile& file, std::string_view name, unsigned value) {
  return Append(file, Tag("<", name, ">") + StrPrintf("%u", value) + Tag("</", name, ">"));
}

bool XmlOpenTag(const XmlFile& file, std::string_view name) {
  return Append(file, Tag("<", name, ">"));
}

bool XmlCloseTag(const XmlFile& file, std::string_view name) {
  return Append(file, Tag("</", name, ">"));
}

bool XmlCloseFile(XmlFile& file, std::string_view rootName) {
  // The result is taken before Close, which leaves the handle invalid.
  const bool ok = rootName.empty() ? file.valid() : XmlCloseTag(file, rootName);
  file.Close();
  return ok;
}

XmlTempWriter::XmlTempWriter(const std::filesystem::path& path, std::string_view root, bool utf8)
    : path_(path), root_(root) {
  temp_ = MakeTempFileName(path);
  if (!temp_.empty()) file_ = XmlCreateFile(temp_, root, utf8);
  // Set before Keep, which records an error only while ok_ is still true.
  ok_ = true;
  Keep(file_.valid());
}

void XmlTempWriter::Keep(bool written) {
  if (!written && ok_) error_ = LastFileError();
  ok_ = ok_ && written;
}

XmlTempWriter::~XmlTempWriter() {
  file_.Close();
  // Also reached when the final move failed, since done_ is then false.
  if (!done_ && !temp_.empty()) (void)DeleteFileRetry(temp_);
}

bool XmlTempWriter::Finish() {
  if (ok_) Keep(XmlCloseFile(file_, root_));
  file_.Close();
  // A failed move leaves ok_ true, so error_ is not put back over the move's own error.
  done_ = ok_ && MoveFileReplacing(temp_, path_);
  if (!ok_) RecordFileError(error_);
  return done_;
}
