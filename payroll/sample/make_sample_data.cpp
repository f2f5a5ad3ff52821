// MakeSampleData [--replace] <folder> [<month> <year>] [<employees>]
// MakeSampleData --blanks <folder>
//
// Writes the sample company into the folder (made when missing), for the
// month given or else the current calendar month, with twelve employees or
// as many as given, and the document templates of the programs into its
// Blanks.  With --blanks only the templates Blanks lacks are written, into
// any folder; a template already there stays as it is.
//
// A folder that already holds data is refused and left as it is.  With
// --replace its data are first copied into a new subfolder
// "OldData-<yyyymmdd-hhmmss>" and then taken out of the folder, so that
// nothing of the old company mixes with the new one.  The data are the files
// at the top of the folder other than programs (files that may be executed),
// and what the folders Archives and StaffAbsences hold.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "payroll/engine/month_archives.h"
#include "payroll/sample/sample_company.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/templates/shipped_templates.h"
#include "shared/values/texts.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: MakeSampleData [--replace] <folder> [<month> <year>] [<employees>]\n"
               "       MakeSampleData --blanks <folder>\n");
  return 2;
}

std::optional<int> Number(const char* text, int low, int high) {
  const auto n = ParseInt64(text);
  if (!n || *n < low || *n > high) return std::nullopt;
  return int(*n);
}

bool SameNameNoCase(std::string a, std::string b) {
  LowerCaseText(a);
  LowerCaseText(b);
  return a == b;
}

bool IsProgram(const fs::directory_entry& entry) {
  std::error_code ec;
  const fs::perms perms = entry.status(ec).permissions();
  return !ec && (perms & (fs::perms::owner_exec | fs::perms::group_exec |
                          fs::perms::others_exec)) != fs::perms::none;
}

// The company data of the folder: the plain files at its top other than
// programs, and the folders of archives and absence copies when they hold
// anything.
std::vector<fs::path> DataIn(const fs::path& folder) {
  std::vector<fs::path> data;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && !IsProgram(entry)) {
      data.push_back(entry.path());
    } else if (entry.is_directory(ec) &&
               (SameNameNoCase(name, "Archives") || SameNameNoCase(name, "StaffAbsences")) &&
               !fs::is_empty(entry.path(), ec)) {
      data.push_back(entry.path());
    }
  }
  return data;
}

// Copies the data into a new subfolder of the folder, then takes them out of
// the folder (the folders of archives and absences stay, empty).  The
// subfolder, or nothing when the copy could not be made whole; the folder is
// then as it was.
std::optional<fs::path> SetDataAside(const fs::path& folder, const std::vector<fs::path>& data) {
  const fs::path copy = NewOldDataFolder(folder);
  std::error_code ec;
  if (!fs::create_directory(copy, ec)) return std::nullopt;
  for (const fs::path& item : data) {
    fs::copy(item, copy / item.filename(), fs::copy_options::recursive, ec);
    if (ec) {
      std::fprintf(stderr, "MakeSampleData: %s could not be copied: %s\n", item.c_str(),
                   ec.message().c_str());
      fs::remove_all(copy, ec);
      return std::nullopt;
    }
  }
  for (const fs::path& item : data) {
    if (fs::is_directory(item, ec)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(item, ec))
        fs::remove_all(entry.path(), ec);
    } else {
      fs::remove(item, ec);
    }
    if (ec) {
      std::fprintf(stderr, "MakeSampleData: %s could not be removed (%s); a copy is in %s\n",
                   item.c_str(), ec.message().c_str(), copy.c_str());
      return std::nullopt;
    }
  }
  return copy;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> args(argv + 1, argv + argc);
  if (!args.empty() && std::string_view(args.front()) == "--blanks") {
    if (args.size() != 2) return Usage();
    const fs::path folder = fs::absolute(args[1]);
    const int written = WriteShippedTemplates(folder);
    if (written < 0) {
      std::fprintf(stderr, "MakeSampleData: the templates could not be written to %s\n",
                   (folder / "Blanks").c_str());
      return 1;
    }
    if (written > 0)
      std::printf("%d templates written to %s\n", written, (folder / "Blanks").c_str());
    return 0;
  }
  bool replace = false;
  if (!args.empty() && std::string_view(args.front()) == "--replace") {
    replace = true;
    args.erase(args.begin());
  }
  if (args.size() != 1 && args.size() != 3 && args.size() != 4) return Usage();
  SampleCompanyOptions options;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  options.month = local.tm_mon + 1;
  options.year = local.tm_year + 1900;
  if (args.size() >= 3) {
    const auto month = Number(args[1], 1, 12), year = Number(args[2], 2001, 2100);
    if (!month || !year) return Usage();
    options.month = *month;
    options.year = *year;
  }
  if (args.size() == 4) {
    const auto employees = Number(args[3], 1, 99999);
    if (!employees) return Usage();
    options.employees = *employees;
  }

  const fs::path folder = fs::absolute(args[0]);
  std::error_code ec;
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "MakeSampleData: %s is not a folder\n", folder.c_str());
    return 1;
  }
  if (const std::vector<fs::path> data =
          fs::exists(folder, ec) ? DataIn(folder) : std::vector<fs::path>{};
      !data.empty()) {
    if (!replace) {
      std::fprintf(stderr,
                   "MakeSampleData: %s already holds data (%s); nothing was changed.\n"
                   "To replace them with the sample company: MakeSampleData --replace %s ...\n"
                   "The old data are then kept in a subfolder OldData-<date-time> of the "
                   "folder.\n",
                   folder.c_str(), data.front().filename().c_str(), folder.c_str());
      return 1;
    }
    const auto copy = SetDataAside(folder, data);
    if (!copy) {
      std::fprintf(stderr, "MakeSampleData: the old data of %s could not be set aside\n",
                   folder.c_str());
      return 1;
    }
    std::printf("The old data of %s are kept in %s\n", folder.c_str(), copy->c_str());
  }
  fs::create_directories(folder, ec);
  SetProgramFolder(folder);
  // New data are in the current format: no conversion at the first start.
  if (!WriteSampleCompany(options) || !WriteDataFormatMarker() ||
      WriteShippedTemplates(folder) < 0) {
    std::fprintf(stderr, "MakeSampleData: the sample data could not be written to %s\n",
                 folder.c_str());
    return 1;
  }
  std::printf("Sample data for %02d.%04d written to %s\n", options.month, options.year,
              folder.c_str());
  return 0;
}
