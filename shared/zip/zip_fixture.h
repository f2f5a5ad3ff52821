// Archives for the zip tests, read and made with the zip library itself (as
// one that came from elsewhere might be made).
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The entries of an archive: name and content, read with the library itself.
inline std::map<std::string, std::string> Entries(const std::filesystem::path& archive) {
  std::map<std::string, std::string> entries;
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (!za) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st);
    std::string content(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    if (f) {
      zip_fread(f, content.data(), content.size());
      zip_fclose(f);
    }
    entries[st.name] = content;
  }
  zip_discard(za);
  return entries;
}

// An archive with entries of the given names, made without CInfoZip (as one
// that came from elsewhere might be).
inline void MakeArchive(const std::filesystem::path& archive,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, content] : entries) {
    if (name.ends_with('/')) {
      zip_dir_add(za, name.c_str(), ZIP_FL_ENC_RAW);
      continue;
    }
    // The library frees the copy with the source; an empty entry has no
    // bytes to copy (the library would not free a buffer of length 0).
    void* copy = nullptr;
    if (!content.empty()) {
      copy = malloc(content.size());
      memcpy(copy, content.data(), content.size());
    }
    zip_source_t* src = zip_source_buffer(za, copy, content.size(), copy != nullptr);
    const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << name;
    // An empty entry is stored: deflating nothing would still set up a
    // compressor for it, which costs minutes for an archive of many entries.
    if (content.empty()) {
      ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0), 0) << name;
    }
  }
  ASSERT_EQ(zip_close(za), 0);
}
