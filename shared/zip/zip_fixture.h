// Archives for the zip tests, read and made with the zip library itself (as
// one that came from elsewhere might be made).
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shared/records/codec.h"
#include "shared/records/system_settings.h"

// The entries of an archive: name and content, read with the library itself
// (with `packed`, their bytes as stored).
inline std::map<std::string, std::string> Entries(const std::filesystem::path& archive,
                                                  bool packed = false) {
  std::map<std::string, std::string> entries;
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (!za) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st);
    std::string content(packed ? st.comp_size : st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), packed ? ZIP_FL_COMPRESSED : 0);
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

// A source of that many zero bytes, made as they are read.
inline zip_int64_t ZeroSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
  auto* left = static_cast<zip_uint64_t*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t n = std::min(length, left[1] - left[0]);
      std::memset(data, 0, n);
      left[0] += n;
      return zip_int64_t(n);
    }
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = left[1];
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return 0;
  }
}

// An archive whose entries of the names each unpack to `size` zero bytes:
// the zeros are deflated once and the compressed entry copied.
inline void MakeZeroArchive(const fs::path& archive, const std::vector<std::string>& names,
                            zip_uint64_t size) {
  const fs::path one = archive.parent_path() / ".one-entry.zip";
  int err = 0;
  zip_t* za = zip_open(one.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  zip_uint64_t state[2] = {0, size};
  zip_source_t* zeros = zip_source_function(za, ZeroSource, state);
  ASSERT_NE(zeros, nullptr);
  ASSERT_EQ(zip_file_add(za, "zeros", zeros, 0), 0);
  ASSERT_EQ(zip_set_file_compression(za, 0, ZIP_CM_DEFLATE, 9), 0);
  ASSERT_EQ(zip_close(za), 0);

  zip_t* from = zip_open(one.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(from, nullptr);
  zip_t* to = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(to, nullptr);
  for (const std::string& name : names) {
    zip_source_t* copy = zip_source_zip(to, from, 0, 0, 0, -1);
    ASSERT_NE(copy, nullptr);
    ASSERT_GE(zip_file_add(to, name.c_str(), copy, 0), 0);
  }
  ASSERT_EQ(zip_close(to), 0);
  zip_discard(from);
  fs::remove(one);
}

// System.cfg of data whose current month is that one.
inline std::string SettingsOfMonth(int month, int year) {
  SystemSettings settings;
  settings.SetMarker(1);
  settings.SetCurrentMonth(month);
  settings.SetCurrentYear(year);
  settings.bytes[0] = 0x5A;
  ScrambleField(&settings.bytes[1], settings.bytes.size() - 1, settings.bytes[0]);
  return std::string(settings.bytes.begin(), settings.bytes.end());
}
