// Mondravel, the euro converter: converts the data folder named by its one
// argument from leva to euro, once, and says what it converted.  The payroll
// program starts it at the close of December 2025 and waits for it.
//
// Exit code 0: converted (the marker EuroConversion.txt holds the report);
// 1: refused, nothing done (already converted, not at the changeover, no
// such folder); 2: failed, nothing changed.
#include <cstdio>

#include "payroll/engine/euro_conversion.h"
#include "platform/codepage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "%s\n",
                 cp1251::ToUtf8("Употреба: Mondravel <папка с данните>"_cp).c_str());
    return int(EuroConversionStatus::Refused);
  }
  const EuroConversionReport report = ConvertDataFolderToEuro(argv[1]);
  std::FILE* out = report.status == EuroConversionStatus::Converted ? stdout : stderr;
  for (const std::string& line : report.lines)
    std::fprintf(out, "%s\n", cp1251::ToUtf8(line).c_str());
  return int(report.status);
}
