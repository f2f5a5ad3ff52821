#include "shared/ui/grid_print_job.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/text/line_text.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"

namespace {

// The columns that are printed.
std::vector<int> PrintedColumns(const StringGrid& grid, bool includeCol0) {
  std::vector<int> columns;
  for (int col = includeCol0 ? 0 : 1; col < grid.ColCount(); ++col)
    if (grid.ColWidth(col) > 0) columns.push_back(col);
  return columns;
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32;
}

std::string TitleText(std::string title, bool trim) {
  if (trim) {
    std::size_t begin = 0, end = title.size();
    while (begin < end && IsBlank(title[begin])) ++begin;
    while (end > begin && IsBlank(title[end - 1])) --end;
    title = title.substr(begin, std::min<std::size_t>(end - begin, 255));
  }
  for (char& c : title)
    if (c == '|') c = ' ';
  return title;
}

std::string WindowTitle() {
  QWidget* main = MainForm();
  return main ? ToCp1251(main->windowTitle()) : std::string();
}

bool WriteJob(const std::filesystem::path& path, std::string_view header, std::string_view footer,
              bool sectionsAlways, const StringGrid& grid, std::span<const std::uint8_t> types,
              const PrinterSettings& settings, bool includeCol0, bool trimTitles) {
  if (path.empty()) return false;
  PrintJobFile job = WritePrintJobHeader(path, WindowTitle(), settings);
  if (sectionsAlways || !header.empty()) {
    job.Line("Header:");
    job.Line(header);
  }
  if (sectionsAlways || !footer.empty()) {
    job.Line("Footer:");
    job.Line(footer);
  }
  const std::vector<int> columns = PrintedColumns(grid, includeCol0);
  // The columns are TAB-separated lines: a TAB, CR or LF of a cell would
  // shift them, so a blank stands in its place.
  const auto joined = [&](auto text) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += '\t';
      line += TabFieldText(text(columns[i]));
    }
    return line;
  };
  job.Line("Titles:");
  job.Line(joined([&](int col) { return TitleText(grid.Cell(col, 0), trimTitles); }));
  if (!types.empty()) {
    job.Line("Types:");
    job.Line(joined([&](int col) {
      return std::size_t(col) < types.size() && types[std::size_t(col)] != 0 ? "Number" : "Text";
    }));
  }
  std::string& extra = PrintJobExtraText();
  if (std::any_of(extra.begin(), extra.end(), [](char c) { return !IsBlank(c); })) job.Text(extra);
  extra.clear();
  job.Line("Data:");
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
    job.Line(joined([&](int col) { return grid.Cell(col, row); }));
  return job.Close();
}

}  // namespace

bool WriteGridPrintJob(const std::filesystem::path& path, std::string_view header,
                       std::string_view footer, const StringGrid& grid,
                       const PrinterSettings& settings, bool includeCol0) {
  return WriteJob(path, header, footer, true, grid, {}, settings, includeCol0, false);
}

bool WriteTypedGridPrintJob(const std::filesystem::path& path, std::string_view header,
                            std::string_view footer, const StringGrid& grid,
                            std::span<const std::uint8_t> types, const PrinterSettings& settings,
                            bool includeCol0) {
  return WriteJob(path, header, footer, false, grid, types, settings, includeCol0, true);
}

std::filesystem::path PrintProgramPath() {
  return GetProgramFolder() / "Tolvex";
}

bool StartPrintProgram(const std::filesystem::path& job, std::string_view extra) {
  std::vector<std::string> args;
  if (!job.empty()) args.push_back(job.string());
  if (!extra.empty()) args.emplace_back(extra);
  return SpawnDetached(PrintProgramPath(), args);
}

bool LaunchProgram(const std::filesystem::path& program, std::string_view first,
                   std::optional<std::string_view> second) {
  std::vector<std::string> args{std::string(first)};
  if (second) args.emplace_back(*second);
  int problem = ProgramStartProblem(program);
  if (problem == 0) {
    errno = 0;
    if (SpawnDetached(program, args)) return true;
    problem = errno != 0 ? errno : EINVAL;
  }
  const std::string path = PathToCp1251(program);
  const std::string text = problem == ENOENT
                               ? std::string("Липсващ файл\r\n"_cp) + path
                               : "Грешка "_cp.c_str() + std::to_string(problem) +
                                     " при опит за стартиране на\r\n"_cp.c_str() + path;
  ShowMessageLines(QApplication::activeWindow(), MB_OK | MB_ICONERROR, "CreateProcess Error", text);
  return false;
}
