#include "testsupport/readers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/temp_dir.h"

extern char** environ;

std::optional<std::vector<std::vector<std::string>>> ReadSeparatedText(std::string_view text,
                                                                       char separator) {
  std::vector<std::vector<std::string>> rows;
  std::size_t i = 0;
  while (i < text.size()) {
    std::vector<std::string> row;
    for (;;) {
      std::string cell;
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) return std::nullopt;
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              cell += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          cell += text[i++];
        }
        if (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n')
          return std::nullopt;
      } else {
        while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n')
          cell += text[i++];
      }
      row.push_back(cell);
      if (i < text.size() && text[i] == separator) {
        ++i;
        continue;
      }
      break;
    }
    if (text.substr(i, 2) == "\r\n") {
      i += 2;
    } else if (i < text.size()) {
      return std::nullopt;  // a bare CR or LF outside quotes
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> ReadRtfText(std::string_view rtf, int* codePage) {
  if (codePage) *codePage = 0;
  if (rtf.substr(0, 5) != "{\\rtf") return std::nullopt;
  std::string out;
  int depth = 0;
  bool closed = false;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::size_t i = 0;
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (closed && c != '\r' && c != '\n') return std::nullopt;
    if (c == '{') {
      ++depth;
      ++i;
    } else if (c == '}') {
      if (--depth < 0) return std::nullopt;
      if (depth == 0) closed = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= rtf.size()) return std::nullopt;
      const char n = rtf[i + 1];
      if (n == '\\' || n == '{' || n == '}') {
        out += n;
        i += 2;
      } else if (n == '\'') {
        if (i + 3 >= rtf.size() || hex(rtf[i + 2]) < 0 || hex(rtf[i + 3]) < 0) return std::nullopt;
        out += static_cast<char>(hex(rtf[i + 2]) * 16 + hex(rtf[i + 3]));
        i += 4;
      } else if (std::isalpha(static_cast<unsigned char>(n))) {
        std::size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
        const std::string word(rtf.substr(i + 1, j - i - 1));
        std::size_t k = j;
        if (k < rtf.size() && rtf[k] == '-') ++k;
        while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
        const std::string param(rtf.substr(j, k - j));
        if (k < rtf.size() && rtf[k] == ' ') ++k;
        if (word == "par" || word == "row" || word == "line") out += '\n';
        if (word == "cell") out += '\t';
        if (word == "ansicpg" && codePage && !param.empty()) *codePage = std::atoi(param.c_str());
        i = k;
      } else {
        i += 2;  // a control symbol without text
      }
    } else {
      out += c;
      ++i;
    }
  }
  if (!closed) return std::nullopt;
  return out;
}

int RunProgramAndWait(const std::vector<std::string>& argv, std::string* out) {
  if (argv.empty()) return -1;
  char outName[] = "/tmp/payroll-run-XXXXXX";
  const int outFd = ::mkstemp(outName);
  if (outFd < 0) return -1;
  ::unlink(outName);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) < 0) {
    ::close(outFd);
    return -1;
  }
  if (out) {
    out->clear();
    char buf[4096];
    ::lseek(outFd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(outFd, buf, sizeof buf)) > 0;)
      out->append(buf, static_cast<std::size_t>(n));
  }
  ::close(outFd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> ReadXPath(const std::filesystem::path& file,
                                     const std::string& expression) {
  std::string out;
  if (RunProgramAndWait({"xmllint", "--xpath", expression, file.string()}, &out) != 0)
    return std::nullopt;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int ConvertToTextWithWordProcessor(const std::vector<std::filesystem::path>& documents,
                                   const std::filesystem::path& folder) {
  // LibreOffice runs a graphics self-test of some seconds at every start
  // whose version is newer than the last one its profile recorded, and a
  // headless conversion never records one: the new profile says it has.
  const std::filesystem::path profile = folder / "office-profile";
  std::error_code ec;
  std::filesystem::create_directories(profile / "user", ec);
  std::ofstream(profile / "user" / "registrymodifications.xcu", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
         "oor:op=\"fuse\"><value>999.0</value></prop></item>\n"
         "</oor:items>\n";
  std::vector<std::string> argv = {"soffice",
                                   "-env:UserInstallation=file://" + profile.string(),
                                   "--headless",
                                   "--norestore",
                                   "--convert-to",
                                   "txt:Text (encoded):UTF8",
                                   "--outdir",
                                   folder.string()};
  for (const auto& d : documents) argv.push_back(d.string());
  return RunProgramAndWait(argv);
}

std::string WordProcessorText(const std::filesystem::path& document) {
  const TempDir out;
  if (ConvertToTextWithWordProcessor({document}, out.path()) != 0) return {};
  std::ifstream in(out / (document.stem().string() + ".txt"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::erase(text, '\r');
  return text;
}

std::uint32_t StaffNamedInText(std::string_view text) {
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    const std::string number = TableGetFieldText(kTableStaff, id, kStaffFieldPersonalNumber);
    if (number.size() == 10 && text.find(number) != std::string_view::npos) return id;
  }
  return 0;
}

bool LayOutSampleFolder(const std::filesystem::path& folder, const std::string& makeSampleData) {
  for (const char* sub : {"Archives", "Backup", "Blanks", "Docs", "ZipFiles", "StaffAbsences",
                          "NssiDocuments"})
    std::filesystem::create_directories(folder / sub);
  return RunProgramAndWait({makeSampleData, folder.string()}) == 0 &&
         RunProgramAndWait({makeSampleData, "--blanks", folder.string()}) == 0;
}
