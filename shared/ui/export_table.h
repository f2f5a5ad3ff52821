// The table export dialog: any string grid written as tab-separated .txt or
// semicolon-separated .csv text for a spreadsheet program, which may then be
// started on the file; and grid column sets built from constant column-def
// lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shared/ui/form.h"
#include "shared/ui/string_grid.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// One entry of a column-def list; a list ends with an entry whose id is 0.
// The id and the value belong to the list's owner (a column kind, a field
// tag, a group number); BuildGridColumns reads only the flags, the caption
// and the shown flag.
struct GridColumnDef {
  static constexpr std::uint8_t kHide = 1;
  static constexpr std::uint8_t kShow = 2;

  std::uint8_t id = 0;
  std::uint8_t flags = 0;
  std::int32_t value = 0;
  std::string_view caption;  // 1251, at most 48 bytes; '|' separates its lines
  std::uint8_t shown = 0;    // 1 shown, 0 hidden
};

// The title row of the grid from the list: every shown entry becomes the
// next column after the fixed ones, its caption the title and its position
// in the list, counted from 1, the title cell's number.  The hide and show
// flags of the entries are applied to their shown flags first.  The column
// count becomes the number of columns filled, and the title row as high as
// the caption with the most lines.
void BuildGridColumns(StringGrid& grid, std::span<GridColumnDef> defs);

class TFExportTable : public FormBase {
 public:
  TFExportTable(QWidget* owner, std::string_view proposedFileName, const StringGrid& grid);

 private:
  void CmbFormatChange();
  void BtnBrowseClick();
  void BtnFindProgramClick();
  void BtnOkClick();
  [[nodiscard]] bool StartProgram(const std::string& program, const std::string& file);
  void FollowWordPath(const std::string& program);

  const StringGrid& grid_;
  QLineEdit* editFileName_;
  QComboBox* cmbFormat_;
  QCheckBox* chkStartProgram_;
  QLineEdit* editProgramName_;
};

// Shows TFExportTable modally for the grid with the proposed file (1251).
void ShowExportTableDialog(QWidget* owner, std::string_view proposedFileName,
                           const StringGrid& grid);
