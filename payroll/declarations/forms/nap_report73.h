// The art. 73 para 6 statement window (" Справка по чл 73, ал 6"): the
// statement of one employer for the previous year, one row per person and
// other employer; the user chooses whom to send, each person's operation
// and whether the employer is the person's main one, then writes the XML
// file or prints the table through the print program.
#pragma once

#include <cstdint>
#include <optional>

#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QPushButton;
class StringGrid;

inline constexpr int kArt73GridColumns = 22;
// The width of the box at a cell's left edge and of the plus sign at the
// right edge of the operation cell, which the clicks hit.
inline constexpr int kArt73HitWidth = 18;

class TFNAPReport73 : public FormBase {
 public:
  explicit TFNAPReport73(QWidget* owner);

  void BtnReportClick();
  void BtnAllClick();
  void BtnNoneClick();
  void BtnFileClick();
  void BtnPrintClick();
  // A click on a data cell, x pixels from the cell's left edge.
  void GridClickAt(int col, int row, int x);
  void FillArt73Grid();

  // The statement's year (the year before the current one).
  int Year() const { return year_; }
  // The chosen period; false without an employer.
  bool Period(std::uint32_t& employer, int& fromMonth, int& fromYear) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillArt73GridRow(int row);
  // Gathers the lists again with the employer and period of the statement
  // shown, from what the files hold now; each person's choices its user
  // made (to send, the operation, the main employer) are kept
  // (FormBase::RefillAtLook), and the grid is filled again.
  void GatherShown();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);

  int year_ = 0;
  // The employer and period the statement shown was gathered with.
  struct Gathered {
    std::uint32_t employer = 0;
    int fromMonth = 0, fromYear = 0;
  };
  std::optional<Gathered> gathered_;
  QComboBox *CmbEmployer = nullptr, *CmbPeriod = nullptr;
  QLabel* LblYear = nullptr;
  QPushButton *BtnReport = nullptr, *BtnAll = nullptr, *BtnNone = nullptr, *BtnFile = nullptr,
              *BtnPrint = nullptr, *BtnClose = nullptr;
  StringGrid* Grid = nullptr;
};

// The main window's command: the window over the statement's lists, shown
// modally; the lists are freed afterwards.
void ShowNapReport73(QWidget* owner);
