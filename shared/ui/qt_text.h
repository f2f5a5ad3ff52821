// The boundary between the core's Windows-1251 texts and Qt's Unicode.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A 1251 text for a widget.
QString FromCp1251(std::string_view text1251);
// A widget's text as 1251 bytes; characters the code page lacks become '?'.
std::string ToCp1251(const QString& text);

// A path typed or chosen as a 1251 text, and back (file names on disk are
// UTF-8).
std::filesystem::path PathFromCp1251(std::string_view text1251);
std::string PathToCp1251(const std::filesystem::path& path);

// The parts of a text between the separators ("a|b|" gives "a", "b", ""):
// filter lists of the file dialogs, title lines of the grids.
std::vector<std::string> SplitText(std::string_view text, char separator);
