// The data-entry commands of the main window's menus whose screens live in
// the data-entry library: group entry of one item ("Въвеждане на данни по
// пера" and its popup twin), the items of the payments report and the base
// sums of past months, the extra-pay months ("Настройки..."), lecturer hours
// and overtime.  The screens install themselves at start-up; a
// command whose screen is not installed says that it is not available.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class QWidget;
class TFMain;

struct EntryCommands {
  // The chooser of one group of items (1-5) with its caption.
  std::function<void(int group, std::string_view caption)> editItemByList;
  std::function<void(QWidget* owner)> paymentItemsReport;
  std::function<void(QWidget* owner, std::uint32_t employee)> baseSums;
  // The technical corrections of the payslip and of the recapitulation
  // corrections, for the employee.
  std::function<void(QWidget* owner, std::uint32_t employee)> correctCorrections;
  std::function<void(QWidget* owner, std::uint32_t employee)> balanceCorrCorrs;
  // The extra-pay months; true when they changed.
  std::function<bool(QWidget* owner)> extraPayMonths;
  // Lecturer hours (mode 0) or overtime (mode 1).
  std::function<void(QWidget* owner, int mode)> lectureHours;
  // The one-off payments of the employee (0: the first listed).
  std::function<bool(QWidget* owner, std::uint32_t employee)> extraPayments;
};

EntryCommands& InstalledEntryCommands();

// Connects the menu and popup items of these commands and adds their names
// to those that work.
void ConnectEntryCommands(TFMain& window, std::vector<std::string_view>& wired);
