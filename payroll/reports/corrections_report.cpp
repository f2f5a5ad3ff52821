#include "payroll/reports/corrections_report.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>

#include "payroll/engine/engine_state.h"
#include "payroll/main/print/drawing.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"

namespace {

constexpr std::array<std::string_view, kCorrReportIdColumn> kTitles = {
    "No",
    "Номер"_cp,
    "Име"_cp,
    "Корекция ФРЗ във фишовете (текущ месец)"_cp,
    "Корекция на осиг. сума в рекапитулацията (текущ месец)"_cp,
    "Корекция на осиг. сума от началото на годината"_cp,
    "Включени корекции на осиг. сума (минали месеци)"_cp,
};

// The RecordId a text holds; 0 when it is no number.
std::uint32_t RecordIdOfText(const std::string& text) {
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && end == text.data() + text.size() ? id : 0;
}

std::string StaffText(std::uint32_t id, FieldTag tag) {
  std::array<char, 256> buffer{};
  return std::string(buffer.data(), TableGetFieldString(kTableStaff, id, tag, buffer));
}

}  // namespace

void FillCorrectionRows(StringGrid& grid, const StringGrid& mainGrid) {
  grid.SetColCount(kCorrReportColumns);
  grid.SetRowCount(2);
  ClearGridRowCells(grid, 1);
  grid.SetColWidth(kCorrReportIdColumn, -1);
  const int last = mainGrid.ColCount() - 1;
  int rows = 2;
  for (int row = mainGrid.FixedRows(); last >= 0 && row < mainGrid.RowCount(); ++row) {
    const std::uint32_t id = RecordIdOfText(mainGrid.Cell(last, row));
    if (id == 0) break;
    const int target = rows - 1;
    grid.SetRowCount(rows + 1);
    ClearGridRowCells(grid, rows);
    grid.SetCell(kCorrReportIdColumn, target, std::to_string(id));
    grid.SetCell(1, target, StaffText(id, kStaffFieldNumber));
    grid.SetCell(2, target,
                 StaffText(id, kStaffFieldFirstName) + " " + StaffText(id, kStaffFieldMiddleName) +
                     " " + StaffText(id, kStaffFieldLastName));
    ++rows;
  }
  for (int row = 1; row <= grid.RowCount() - 2; ++row) grid.SetCell(0, row, std::to_string(row));
  AutoSizeGridColumns(grid);
}

TFCorrReport::TFCorrReport(QWidget* owner, const StringGrid& mainGrid)
    : FormBase(owner, "FCorrReport", "Справка корекции"_cp), mainGrid_(mainGrid) {
  SGStaff = MakeControl<StringGrid>(this, "SGStaff");
  SGStaff->SetFixedRows(1);
  SGStaff->SetFixedCols(1);
  SGStaff->SetDefaultRowHeight(17);
  SGStaff->SetRowSelect(true);
  BBPrint = MakeControl<QPushButton>(this, "BBPrint", "Печат"_cp);
  BBCancel = MakeControl<QPushButton>(this, "BBCancel", "Изход"_cp);
  BBCancel->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BBPrint);
  buttons->addWidget(BBCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SGStaff, 1);
  layout->addLayout(buttons);
  resize(760, 420);
  SGStaff->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    SGStaffDrawCell(col, row, rect, state);
  };
  connect(BBPrint, &QPushButton::clicked, this, [this] { BBPrintClick(); });
  connect(BBCancel, &QPushButton::clicked, this, [this] { reject(); });
  FormShow();
}

std::filesystem::path TFCorrReport::JobFile() {
  return GetProgramFolder() / "Report.stf";
}

void TFCorrReport::FormShow() {
  FillCorrectionRows(*SGStaff, mainGrid_);
  for (int col = 0; col < kCorrReportIdColumn; ++col)
    SGStaff->SetCell(col, 0, kTitles[std::size_t(col)]);
  // Each column at least as wide as its title's widest word; the title row
  // as high as the title of the most lines needs.
  QImage image(1, 1, QImage::Format_RGB32);
  QPainter dc(&image);
  dc.setFont(SGStaff->Canvas().font);
  int lines = 1;
  for (int col = 0; col < kCorrReportIdColumn; ++col) {
    const std::string& title = SGStaff->Cell(col, 0);
    SGStaff->SetColWidth(col, std::max(SGStaff->ColWidth(col), MaxWordWidth(&dc, title) + 10));
    lines = std::max(lines, CountWrappedLines(dc, SGStaff->ColWidth(col), title));
  }
  SGStaff->SetRowHeight(0, lines * SGStaff->Canvas().TextHeight("Много дълъг текст"_cp) + 5);
}

std::string TFCorrReport::PrintTitle() const {
  const int month = GetEngineMonth();
  std::string title = ToCp1251(windowTitle()) + std::string(10, ' ');
  if (month >= 1 && month <= 12) title += MonthNames[std::size_t(month)];
  return title + StrPrintf(" %d ", GetEngineYear()) + std::string("г."_cp);
}

void TFCorrReport::SGStaffDrawCell(int col, int row, const QRect& rect, unsigned /*state*/) {
  QPainter* dc = SGStaff->Canvas().painter();
  if (row != 0 || !dc) return;
  dc->setFont(SGStaff->Canvas().font);
  DrawWrappedText(*dc, rect, 2, 2, QBrush(GridFixedColor()), SGStaff->Cell(col, row), kAlignCentre,
                  true, palette().mid().color());
}

void TFCorrReport::BBPrintClick() {
  const std::filesystem::path job = JobFile();
  if (!WriteGridPrintJob(job, PrintTitle(), "", *SGStaff, CurrentPrinterSettings(), false))
    return ShowJobFileError(this, job);
  // The print program's own troubles are told when it is started.
  (void)LaunchProgram(PrintProgramPath(), job.string(), std::nullopt);
}

void ShowCorrectionsReport(QWidget* owner, const StringGrid& mainGrid) {
  TFCorrReport form(owner, mainGrid);
  form.ShowModal();
}
