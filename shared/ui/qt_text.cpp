#include "shared/ui/qt_text.h"

#include "platform/codepage.h"

QString FromCp1251(std::string_view text1251) { return QString::fromStdString(cp1251::ToUtf8(text1251)); }

std::string ToCp1251(const QString& text) { return cp1251::FromUtf8(text.toStdString()); }

std::filesystem::path PathFromCp1251(std::string_view text1251) {
  return std::filesystem::path(cp1251::ToUtf8(text1251));
}

std::string PathToCp1251(const std::filesystem::path& path) { return cp1251::FromUtf8(path.string()); }
