#include "shared/docs/rtf_maker.h"

#include "platform/numtext.h"

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

std::string EscapeRtfText(std::string_view text, RtfBreak lineBreak) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
      // CR LF, a lone CR and a lone LF are one break each; readers would
      // drop the raw bytes.  The blank ends the control word.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += lineBreak == RtfBreak::Paragraph ? "\\par " : "\\line ";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (b >= 0x80) {
      out += "\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

RTFMaker::RTFMaker(const std::filesystem::path& path) {
  if (path.empty()) return;
  file_ = CreateNewFile(path);
  WriteRtfLine("{\\rtf1\\ansi\\ansicpg1251");
}

RTFMaker::~RTFMaker() {
  (void)Finish();  // a writer that wants the result finishes itself
}

bool RTFMaker::Finish() {
  if (!file_) return false;
  WriteRtfLine("}");
  Flush();
  const bool ok = good_;
  file_.Close();
  return ok;
}

void RTFMaker::Write(std::string_view bytes) {
  if (!file_) return;
  pending_ += bytes;
  if (pending_.size() >= kFlushSize) Flush();
}

void RTFMaker::Flush() {
  if (!file_ || pending_.empty()) return;
  const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
  if (!AppendToFile(file_, std::span<const std::uint8_t>(data, pending_.size()))) good_ = false;
  pending_.clear();
}

void RTFMaker::WriteRtfLine(std::string_view text) {
  if (text.empty() || !file_) return;
  Write(text);
  Write("\r\n");
}

void RTFMaker::Paragraph(std::string_view text) {
  Write(EscapeRtfText(text, RtfBreak::Paragraph));
  WriteRtfLine("\\par");
}

void RTFMaker::BeginTable(std::span<const int> rightEdges) {
  WriteRtfLine("{");
  rightEdges_.assign(rightEdges.begin(), rightEdges.end());
  columnCount_ = rightEdges_.size();
}

void RTFMaker::RowDefinition(std::string_view first) {
  WriteRtfLine(first);
  std::string edges;
  for (int edge : rightEdges_) edges += StrPrintf("\\cellx%d", edge);
  WriteRtfLine(edges);
  WriteRtfLine("\\pard\\intbl");
}

void RTFMaker::HeaderRow() {
  RowDefinition("\\trowd\\trhdr\\trgaph30\\trleft0\\trrh262");
}

void RTFMaker::BeginRow() {
  RowDefinition("\\trowd\\trgaph30\\trleft0\\trrh262");
}

void RTFMaker::Cell(std::string_view text) {
  Write(EscapeRtfText(text));
  Write("\\cell ");
}

void RTFMaker::EndRow() {
  Write("\r\n");
  WriteRtfLine("\\row");
}

void RTFMaker::EndTable() {
  WriteRtfLine("}");
  rightEdges_.clear();
  columnCount_ = 0;
}
