// MakeSampleData <folder> [<month> <year>] [<employees>]
//
// Writes the sample company into the folder (made when missing), for the
// month given or else the current calendar month, with twelve employees or
// as many as given.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

#include "payroll/engine/month_archives.h"
#include "payroll/sample/sample_company.h"
#include "platform/numtext.h"
#include "shared/core/files.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: MakeSampleData <folder> [<month> <year>] [<employees>]\n");
  return 2;
}

std::optional<int> Number(const char* text, int low, int high) {
  const auto n = ParseInt64(text);
  if (!n || *n < low || *n > high) return std::nullopt;
  return int(*n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4 && argc != 5) return Usage();
  SampleCompanyOptions options;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  options.month = local.tm_mon + 1;
  options.year = local.tm_year + 1900;
  if (argc >= 4) {
    const auto month = Number(argv[2], 1, 12), year = Number(argv[3], 2001, 2100);
    if (!month || !year) return Usage();
    options.month = *month;
    options.year = *year;
  }
  if (argc == 5) {
    const auto employees = Number(argv[4], 1, 99999);
    if (!employees) return Usage();
    options.employees = *employees;
  }

  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  SetProgramFolder(folder);
  // New data are in the current format: no conversion at the first start.
  if (!WriteSampleCompany(options) || !WriteDataFormatMarker()) {
    std::fprintf(stderr, "MakeSampleData: the sample data could not be written to %s\n",
                 folder.c_str());
    return 1;
  }
  std::printf("Sample data for %02d.%04d written to %s\n", options.month, options.year,
              folder.c_str());
  return 0;
}
