// The staff schedule ("Поименно щатно разписание"): the current employees of
// one employer, optionally of chosen divisions, with their position,
// education, qualification degree, length-of-service texts and the
// components of their pay, ending with a totals row.  It is written as the
// print job DataFile.txt in the program folder and printed by Tolvex.
// TFShtatno chooses the employer and the divisions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shared/settings/printer_settings.h"
#include "shared/ui/form.h"

class QComboBox;
class QListWidget;

namespace personnel {

// The job file of the staff schedule.
std::filesystem::path StaffScheduleFilePath();

// Appends a TAB and the value with two decimals when it is at least 0.01,
// else a TAB and "-"; returns the new length of the line.
std::size_t AppendAmountCell(std::string& line, double value);

enum class StaffScheduleResult {
  Started,     // the file is written and the print program started on it
  NotStarted,  // the file is written, the print program did not start
  NotWritten,  // the file could not be written; nothing was started
};

// Writes DataFile.txt for the employees that pass the current staff filter,
// in staff order, and starts the print program on it.  Employer 0 means
// every employer; with divisions (RecordIds) only the employees of one of
// them are listed.  The printer settings are used in landscape.
StaffScheduleResult WriteStaffScheduleFile(std::string_view windowTitle, PrinterSettings printer,
                                           std::int32_t employer,
                                           std::span<const std::uint32_t> divisions);

class TFShtatno : public FormBase {
  Q_OBJECT

 public:
  explicit TFShtatno(QWidget* owner);

  void CmbFirmChange();
  void BtnOkClick();

  QComboBox* CmbFirm = nullptr;
  QListWidget* CheckListDivisions = nullptr;
};

// "Щатно разписание...".
void ShowStaffSchedule(QWidget* owner);

}  // namespace personnel
