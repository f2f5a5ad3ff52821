#include "shared/docs/xml_writer.h"

#include "platform/numtext.h"

namespace {

bool Append(const FileHandle& file, std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return file && AppendToFile(file, std::span<const std::uint8_t>(data, bytes.size()));
}

std::string Tag(std::string_view open, std::string_view name, std::string_view close) {
  std::string out;
  out.reserve(open.size() + name.size() + close.size());
  out += open;
  out += name;
  out += close;
  return out;
}

}  // namespace

std::string EscapeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
      default:
        out += c;
    }
  }
  return out;
}

FileHandle XmlCreateFile(const std::filesystem::path& path, std::string_view rootName, bool utf8) {
  FileHandle file = CreateNewFile(path);
  if (!file) return file;
  std::string head = utf8 ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          : "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
  head += Tag("<", rootName,
              " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
  if (!Append(file, head)) file.Close();
  return file;
}

bool XmlWriteElement(const FileHandle& file, std::string_view name, std::string_view text) {
  if (text.empty()) return Append(file, Tag("<", name, " />"));
  return Append(file, Tag("<", name, ">") + EscapeXmlText(text) + Tag("</", name, ">"));
}

bool XmlWriteUIntElement(const FileHandle& file, std::string_view name, unsigned value) {
  return Append(file, Tag("<", name, ">") + StrPrintf("%u", value) + Tag("</", name, ">"));
}

bool XmlOpenTag(const FileHandle& file, std::string_view name) {
  return Append(file, Tag("<", name, ">"));
}

bool XmlCloseTag(const FileHandle& file, std::string_view name) {
  return Append(file, Tag("</", name, ">"));
}

bool XmlCloseFile(FileHandle& file, std::string_view rootName) {
  const bool ok = rootName.empty() ? file.valid() : XmlCloseTag(file, rootName);
  file.Close();
  return ok;
}
