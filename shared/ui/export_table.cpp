/*
 * Runs a dialog that writes a grid's cells to a text file and can open the result in a program,
 * and fills a grid's title row from a list of column definitions. The constructor builds the
 * controls, proposes both paths and connects the buttons. The format box rewrites the extension of
 * the file name, and OK takes the typed values through checks, the payslip wait, the export, the
 * program start and the settings update, in that order. The grid is held by reference and read
 * only at the export, so it must outlive the dialog.
 */
#include "shared/ui/export_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/process.h"
#include "shared/core/files.h"
#include "shared/settings/settings.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/texts.h"

namespace {

// Counted in Windows-1251 bytes, one per character, so the same bound serves the edits' maximum
// length and the cuts made on the texts.
constexpr std::size_t kMaxPath = 259;
// The two formats are compared with the combo box's index, so the items must be added in this
// order.
constexpr int kTextFormat = 0;
constexpr int kCsvFormat = 1;

// The field's text trimmed and cut to a path's length; written back when
// that changed it.
std::string TrimmedPath(QLineEdit* edit) {
  const std::string typed = ControlText(edit);
  std::string text = typed;
  TrimSpaces(text);
  if (text.size() > kMaxPath) text.resize(kMaxPath);
  if (text != typed) SetControlText(edit, text);
  return text;
}

bool IsFile(const std::string& path1251) {
  // With the error code passed, a path that cannot be examined gives false instead of an
  // exception. A folder gives false too.
  std::error_code ec;
  return !path1251.empty() && std::filesystem::is_regular_file(PathFromCp1251(path1251), ec);
}

}  // namespace

void BuildGridColumns(StringGrid& grid, std::span<GridColumnDef> defs) {
  for (int c = 0; c < grid.FixedCols(); ++c) {
    // The fixed columns carry no definition, so a number or title left from an earlier list is
    // wiped.
    grid.SetObject(c, 0, 0);
    if (!grid.Cell(c, 0).empty()) grid.SetCell(c, 0, "");
  }

  std::size_t count = 0;
  int shownCount = 0;
  // Stops at the entry with id 0 or at the end of the span, whichever comes first, and counts the
  // shown entries so that the grid can be sized before it is filled.
  for (; count < defs.size() && defs[count].id != 0; ++count) {
    GridColumnDef& def = defs[count];
    // With both flags set the entry ends up shown, because kShow is applied last. The result stays
    // in the caller's list.
    if (def.flags & GridColumnDef::kHide) def.shown = 0;
    if (def.flags & GridColumnDef::kShow) def.shown = 1;
    if (def.shown) ++shownCount;
  }

  const int fixed = grid.FixedCols();
  grid.SetColCount(fixed + shownCount);
  int col = fixed;
  int lines = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (!defs[i].shown) continue;
    // The number is the place in the whole list, hidden entries included, so it leads back to the
    // definition: if the second of three entries is hidden, the third lands in the second free
    // column but keeps the number 3.
    grid.SetObject(col, 0, static_cast<std::int64_t>(i + 1));
    grid.SetCell(col, 0, defs[i].caption);
    // Two bars make three lines. Hidden captions were skipped above and cannot raise the row.
    lines = std::max(lines, 1 + static_cast<int>(std::count(defs[i].caption.begin(),
                                                            defs[i].caption.end(), '|')));
    ++col;
  }

  const int textHeight = grid.Canvas().TextHeight("Wg");
  // The default height minus one text line is the padding, and it is added once: with text 16 high
  // and a default row of 20, three lines give 3 * 16 + 4 = 52. A single line gives the default
  // height.
  grid.SetRowHeight(0, lines * textHeight + (grid.DefaultRowHeight() - textHeight));
}

TFExportTable::TFExportTable(QWidget* owner, std::string_view proposedFileName,
                             const StringGrid& grid)
    : FormBase(owner, "FExportTable", " Експорт на таблица в Excel"_cp), grid_(grid) {
  auto* layout = new QGridLayout(this);
  layout->addWidget(MakeControl<QLabel>(this, "LblFileName", "Изходен файл (точен път)"_cp), 0, 0,
                    1, 2);
  editFileName_ = MakeControl<QLineEdit>(this, "EditFileName");
  editFileName_->setMaxLength(int(kMaxPath));
  editFileName_->setMinimumWidth(360);
  layout->addWidget(editFileName_, 1, 0);
  auto* browse = MakeControl<QPushButton>(this, "BtnBrowse", "...");
  layout->addWidget(browse, 1, 1);

  layout->addWidget(MakeControl<QLabel>(this, "LblFormat", "Полетата се разделят с"_cp), 2, 0, 1,
                    2);
  cmbFormat_ = MakeControl<QComboBox>(this, "CmbFormat");
  AddItem(cmbFormat_, "табулация (.txt)"_cp, kTextFormat);
  AddItem(cmbFormat_, "точка и запетая (.csv)"_cp, kCsvFormat);
  layout->addWidget(cmbFormat_, 3, 0, 1, 2);

  chkStartProgram_ = MakeControl<QCheckBox>(this, "ChkStartProgram", " Стартирай  Excel"_cp);
  chkStartProgram_->setChecked(true);
  layout->addWidget(chkStartProgram_, 4, 0, 1, 2);
  layout->addWidget(MakeControl<QLabel>(this, "LblProgramName", "Точен път до Microsft Excel"_cp),
                    5, 0, 1, 2);
  editProgramName_ = MakeControl<QLineEdit>(this, "EditProgramName");
  editProgramName_->setMaxLength(int(kMaxPath));
  layout->addWidget(editProgramName_, 6, 0);
  auto* findProgram = MakeControl<QPushButton>(this, "BtnFindProgram", "...");
  layout->addWidget(findProgram, 6, 1);

  auto* buttons = new QHBoxLayout;
  auto* ok = MakeControl<QPushButton>(this, "BtnOk", "ОК"_cp);
  auto* cancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 7, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  SetControlText(editFileName_, proposedFileName.substr(0, kMaxPath));
  cmbFormat_->setCurrentIndex(kTextFormat);
  // The spreadsheet is looked for in the folder of the configured word processor. If it isn't
  // there the field stays empty, and OK then leaves the choice of program to the desktop.
  const std::string wordFolder = ExtractFolder(CurrentSalariesConfig().wordPath.str());
  if (!wordFolder.empty()) {
    const std::string excel = JoinPath(wordFolder, "Excel.exe");
    if (IsFile(excel)) SetControlText(editProgramName_, excel);
  }
  // Called by hand because the signal is connected only below; it gives the proposed name the
  // extension of the preset format.
  CmbFormatChange();

  connect(cmbFormat_, &QComboBox::currentIndexChanged, this, [this] { CmbFormatChange(); });
  connect(browse, &QPushButton::clicked, this, [this] { BtnBrowseClick(); });
  connect(findProgram, &QPushButton::clicked, this, [this] { BtnFindProgramClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFExportTable::CmbFormatChange() {
  std::string name = ControlText(editFileName_);
  TrimSpaces(name);
  if (name.size() > kMaxPath) name.resize(kMaxPath);
  // An empty name stays empty instead of turning into a bare extension.
  if (name.empty()) return;
  SetControlText(editFileName_,
                 ReplaceFileExt(name, cmbFormat_->currentIndex() == kCsvFormat ? "csv" : "txt"));
}

void TFExportTable::BtnBrowseClick() {
  std::string name = ControlText(editFileName_);
  TrimSpaces(name);
  FileDialogRequest request;
  request.title = " Изходен файл"_cp;
  request.fileName = name;
  request.filter =
      "TXT файлове (*.txt)|*.txt|CSV файлове (*.csv)|*.csv|Всички файлове (*.*)|*.*"_cp;
  request.filterIndex = 1;
  request.overwritePrompt = true;
  request.pathMustExist = true;
  // A cancelled dialog gives no value and the field keeps its text. A chosen name changes neither
  // the format nor the separator.
  if (const auto chosen = CurrentPresenter().ShowSaveDialog(this, request))
    SetControlText(editFileName_, chosen->substr(0, kMaxPath));
}

void TFExportTable::BtnFindProgramClick() {
  std::string program = ControlText(editProgramName_);
  TrimSpaces(program);
  if (BrowseForProgram(this, program))
    SetControlText(editProgramName_, program.substr(0, kMaxPath));
}

bool TFExportTable::StartProgram(const std::string& program, const std::string& file) {
  const std::filesystem::path path = PathFromCp1251(file);
  // Without a program of the user's choice the desktop opens the file with
  // the program it keeps for its type.
  return program.empty() ? OpenWithDesktopHandler(path)
                         : RunWithArgs(PathFromCp1251(program), path.string());
}

// Moves the configured word processor path to the chosen program's folder when a file of the same
// name exists there: with Office/WINWORD.EXE configured and Office2/Excel.exe chosen,
// Office2/WINWORD.EXE is tried.
void TFExportTable::FollowWordPath(const std::string& program) {
  const std::string wordPath = CurrentSalariesConfig().wordPath.str();
  const std::string wordName = ExtractFileName(wordPath);
  if (program.empty() || wordName.empty()) return;
  const std::string candidate = JoinPath(ExtractFolder(program), wordName);
  // A path equal to the configured one apart from letter case is no change, so nothing is saved.
  if (!IsFile(candidate) ||
      CompareTextNoCase(candidate, wordPath, std::max(candidate.size(), wordPath.size())) == 0)
    return;
  CurrentSalariesConfig().wordPath.assign(candidate);
  (void)SaveSalariesConfig();  // a failure is told by the settings' sink
}

// Every early return leaves the dialog open with the user's entries.
void TFExportTable::BtnOkClick() {
  const std::string file = TrimmedPath(editFileName_);
  if (file.empty()) return;
  const std::string program = TrimmedPath(editProgramName_);
  const bool start = chkStartProgram_->isChecked();
  // The program path matters only when it is to be started; an empty one is allowed and means the
  // desktop's own choice.
  if (start && !program.empty() && !IsFile(program)) return;
  // A grid of figures from the payslips is written as the pass makes them
  // of what the files hold at this OK (the windows are filled again then).
  if (!AwaitPayslips(this)) return;

  // The format box alone decides the separator, whatever extension was typed after the last format
  // change.
  const char separator = cmbFormat_->currentIndex() == kCsvFormat ? ';' : '\t';
  if (!ExportGridToText(grid_, PathFromCp1251(file), separator)) {
    ShowMessageLines(this, MB_ICONERROR | MB_OK, nullptr, "Файлът не може да бъде записан:"_cp,
                     file);
    return;
  }
  // The file is already written here, so a failed start only warns and the dialog still closes as
  // accepted.
  if (start && !StartProgram(program, file))
    ShowMessageLines(this, MB_ICONWARNING | MB_OK, nullptr,
                     "Файлът е записан, но програмата не може да бъде стартирана:"_cp, file);
  // Runs with the start box unticked as well, so naming a program is enough to move the word
  // processor path.
  FollowWordPath(program);
  accept();
}

void ShowExportTableDialog(QWidget* owner, std::string_view proposedFileName,
                           const StringGrid& grid) {
  TFExportTable form(owner, proposedFileName, grid);
  form.ShowModal();
}
