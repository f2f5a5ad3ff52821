#include "shared/ui/qt_text.h"

#include "platform/codepage.h"

QString FromCp1251(std::string_view text1251) {
  return QString::fromStdString(cp1251::ToUtf8(text1251));
}

std::string ToCp1251(const QString& text) {
  return cp1251::FromUtf8(text.toStdString());
}

std::filesystem::path PathFromCp1251(std::string_view text1251) {
  return std::filesystem::path(cp1251::ToUtf8(text1251));
}

std::string PathToCp1251(const std::filesystem::path& path) {
  return cp1251::FromUtf8(path.string());
}

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}
