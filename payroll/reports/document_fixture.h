// For the tests of the documents for one employee: the word processor of
// the settings replaced by a recorder of what it is started with, and the
// templates of `Blanks` written in code.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/settings/settings.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

// The recorder "writer" in the folder is the word processor for the
// object's lifetime.
class RecordedWordProcessor {
 public:
  explicit RecordedWordProcessor(const std::filesystem::path& folder)
      : programs_(folder), saved_(CurrentSalariesConfig().wordPath.str()) {
    programs_.WriteRecorder(folder / "writer");
    CurrentSalariesConfig().wordPath.assign((folder / "writer").string());
  }
  ~RecordedWordProcessor() { CurrentSalariesConfig().wordPath.assign(saved_); }
  RecordedWordProcessor(const RecordedWordProcessor&) = delete;
  RecordedWordProcessor& operator=(const RecordedWordProcessor&) = delete;

  // The arguments of the next start, one a line.
  std::string StartedWith() { return programs_.StartedWith(); }

 private:
  StartedPrograms programs_;
  std::string saved_;
};

// A template of the folder's `Blanks`: the body (1251, RTF) in one
// paragraph.
inline void WriteDocumentTemplate(const std::filesystem::path& folder, std::string_view name,
                                  std::string_view body) {
  std::filesystem::create_directories(folder / "Blanks");
  WriteFileText(folder / "Blanks" / std::string(name),
                std::string("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}"
                            "{\\info{\\creatim\\yr2025}}\\paperw11906\\f0 ") +
                    std::string(body) + "\\par}");
}
