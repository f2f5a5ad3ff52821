// "Рекапитулации...": the recapitulation of a month on the screen, as white
// A4 sheets of the report table, by a grouping of the staff, for the
// divisions chosen, in leva or in euro; printed on a system printer (or
// into a PDF file) or as text on the matrix printer.  The grouping chosen
// last is kept in the settings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "payroll/reports/recap/recap_rows.h"
#include "payroll/reports/report_table.h"
#include "shared/ui/form.h"

class QAction;
class QCheckBox;
class QLabel;
class QPrinter;
class QScrollArea;
class PaintBox;
struct DeviceCaps;

// A screen sheet: 210 x 297 mm at 96 pixels per inch, margins of 10 mm.
inline constexpr int kRecapSheetWidth = 794;
inline constexpr int kRecapSheetHeight = 1123;
inline constexpr int kRecapSheetMargin = 38;
// The sheets on the screen, and the gap around them.
inline constexpr int kRecapScreenPages = 4;
inline constexpr int kRecapSheetGap = 8;

// The grouping kind the form opens with: the stored one when it is 1 or
// 3-8, else 2 (categories).
int RecapGroupingOnShow(int stored);

class TFRecapit : public FormBase {
  Q_OBJECT

 public:
  explicit TFRecapit(QWidget* owner);
  ~TFRecapit() override;

  // Handlers, named after the menu items and controls.
  void NGroupClick(int kind);
  void NSelectDivisionsClick();
  void NWageFundClick();
  void NSelectMonthClick();
  void NPrintClick();
  void NExportClick();
  void NPrintConfigClick();
  void ChkCurrencyClick();

  // Builds the recapitulation of the grouping kind and lays the screen
  // sheets out.
  void RecalcRecapitulation(int kind);

  const RecapTable& Table() const { return table_; }
  int Month() const { return month_; }
  int Year() const { return year_; }
  bool Corrected() const { return corrected_; }
  int GroupingKind() const { return kind_; }
  std::uint32_t Employer() const { return employer_; }
  const std::vector<std::uint32_t>& Divisions() const { return divisions_; }
  // The pages of the screen layout.
  int ScreenPages() const { return screenPages_; }
  // Screen sheet k (0-3).
  QWidget* Sheet(int k) const;
  QScrollArea* ScrollBox() const { return scrollBox_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  // The show steps: report settings, grouping, currency box enabled.
  void ShowSteps();
  // Lays the sheets out for the rows as they are.
  void LayoutSheets();
  void PaintSheet(int k, QPainter& dc);
  void PrintOnSystemPrinter();

  RecapTable table_;
  RecapReport report_{table_};
  int month_ = 0;
  int year_ = 0;
  bool corrected_ = false;
  int kind_ = 2;
  std::uint32_t employer_ = 0;
  std::vector<std::uint32_t> divisions_;
  int screenPages_ = 0;

  QCheckBox* ChkCurrency;
  QLabel* CurrencyPanel;
  QScrollArea* scrollBox_;
  QWidget* sheets_;
  std::array<PaintBox*, kRecapScreenPages> paintBoxes_{};
  std::array<QAction*, 9> groupItems_{};  // by kind, 1-8
  QAction* NWageFund;
};

// Opens the recapitulation form modally, once the background recalculation
// is idle.
void ShowRecapitulation(QWidget* owner);

// The part of a printed page the report is drawn in, in the printer's pixels.
struct RecapPageArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Lays the report out on the printer's pages, asks for the pages to print
// and prints them inside the area `pageArea` gives for the printer; a print
// that fails is cancelled and told with `failure` (1251).  Once the print
// is confirmed (the presenter has taken the look), `rebuild`, when given,
// builds the report's rows again from the files, and the pages printed are
// laid out from them.
void PrintRecapPages(QWidget* owner, RecapReport& report, QPrinter& printer,
                     const std::function<RecapPageArea(const DeviceCaps&)>& pageArea,
                     std::string_view failure, const std::function<void()>& rebuild = {});
