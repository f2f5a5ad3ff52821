// Lecturer hours and overtime: one grid of the employees on show in the main
// window with the month's hours and amount, a small calculator that works
// the amount out, and the writes into the employees' records on OK.
//   lecturer mode: hours in Staff field 490, amount in SalData 10110,
//                  amount = sum of hours x rate, the five rates kept in
//                  Salaries.cfg;
//   overtime mode: hours in Staff field 610, amount in SalData 10215,
//                  amount = sum of hours x coefficient x the hourly rate.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/field_tag.h"
#include "shared/records/shown_values.h"
#include "shared/settings/settings.h"
#include "shared/ui/form.h"

class QLabel;
class QLineEdit;
class QShowEvent;
class StringGrid;

inline constexpr int kLecturerMode = 0;
inline constexpr int kOvertimeMode = 1;

// The hourly rate of the employee's overtime in the engine month, rounded to
// cents: his salary, with the seniority bonus and the SalData inputs of the
// accruals that count in the overtime sum, divided by the month's working
// days times his daily hours (8 when field 290 is not 1 to 8).  0 without
// the employee, his salary or a working day in the month.
double GetOvertimeHourlyRate(std::uint32_t employee);

class TFLektHours : public FormBase {
  Q_OBJECT

 public:
  TFLektHours(QWidget* owner, int mode);

  void FormCreate();
  // Fills the grid with the employees on show.
  void FormShow();
  void SGStaffSelectCell(int col, int row, bool& canSelect);
  void SGStaffDrawCell(int col, int row, const QRect& rect, unsigned state);
  void BtnCalculateClick();
  void BtnOkClick();

  StringGrid* Grid() const { return SGStaff; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::uint32_t RowEmployee(int row) const;
  // Both columns of every row valid (normalised in the grid), else the
  // message and false.
  bool CheckRows();
  void WriteRow(int row);

  int mode_;
  // The month whose data the form shows.
  int month_ = 0, year_ = 0;
  int markedRow_ = 0;
  std::uint32_t rateEmployee_ = 0;
  bool filled_ = false;
  // Rows of the second record of a person, drawn on yellow.
  std::vector<bool> secondRecord_;
  // The hours and the amount of each row as the form shows them.
  ShownValues<int, std::string> shownHours_, shownAmounts_;
  StringGrid* SGStaff;
  std::array<QLineEdit*, 5> EditHours{};
  std::array<QLineEdit*, 5> ESumm{};
  // The lecturer rates as the form showed them.
  SalariesConfig shownRates_{};
  std::array<QLabel*, 5> Lbl{};
};

// The dialog modally in the mode (kLecturerMode, kOvertimeMode).
void ShowLectureHours(QWidget* owner, int mode);
