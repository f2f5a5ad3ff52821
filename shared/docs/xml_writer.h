// The XML files handed to the agencies: a declaration, a root element with
// the two XML-schema namespace attributes, then elements one after another
// with no line breaks.  Texts are passed plain, in the file's encoding
// (Windows-1251, or UTF-8 when the file was created so); the writer escapes
// '&', '<', '>' and '"'.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/core/files.h"

// '&', '<', '>' and '"' as entity references; every other byte unchanged.
std::string EscapeXmlText(std::string_view text);

// Creates the file anew and writes the declaration (encoding "utf-8" when
// utf8 is set, else "windows-1251") and the root start tag; an invalid handle
// when the file cannot be created.
FileHandle XmlCreateFile(const std::filesystem::path& path, std::string_view rootName, bool utf8);

// Each writes at the end of the file and is true when the bytes were written.
// "<name>text</name>", or "<name />" for an empty text.
[[nodiscard]] bool XmlWriteElement(const FileHandle& file, std::string_view name,
                                   std::string_view text);
[[nodiscard]] bool XmlWriteUIntElement(const FileHandle& file, std::string_view name,
                                       unsigned value);
[[nodiscard]] bool XmlOpenTag(const FileHandle& file, std::string_view name);
[[nodiscard]] bool XmlCloseTag(const FileHandle& file, std::string_view name);
// The root end tag when a name is given; closes the file.
[[nodiscard]] bool XmlCloseFile(FileHandle& file, std::string_view rootName);
