/*
 * Shows the yearly statement in a grid, one or more rows for a person, and writes it to an XML
 * file or prints it. The rows live outside the form, in Art73Lists(): grid row n shows persons[n -
 * 1], and a click changes the list as well as what the grid shows. BtnReportClick gathers the
 * lists for the chosen employer and period and records both in gathered_, from which later refills
 * and the file take them. File and print refill first, and GatherShown carries the user's marks
 * across. ShowNapReport73 frees the lists before and after the form.
 */
#include "payroll/declarations/forms/nap_report73.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "payroll/declarations/art73.h"
#include "payroll/declarations/forms/nap_pickers.h"
#include "payroll/engine/engine_state.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/wait_window.h"

namespace {

// The order fixes the column numbers used throughout the form. The number titles are also keys:
// FillArt73GridRow compares them with an income's code, so changing one changes which incomes are
// shown.
constexpr std::array<std::string_view, kArt73GridColumns> kTitles = {
    "",
    "Изпр."_cp,
    "Операция"_cp,
    "Чужд."_cp,
    "Име, презиме, фамилия"_cp,
    "ЕГН/ЛНЧ"_cp,
    "Работодатели"_cp,
    "Осн. р."_cp,
    "Доход"_cp,
    "ЗОВ"_cp,
    "Данък"_cp,
    "ДО 1"_cp,
    "ДО 2"_cp,
    "ДО 3"_cp,
    "Изр."_cp,
    "104",
    "105",
    "106",
    "107",
    "109",
    "110",
    "111",
};
// Index of "104" in kTitles. A column inserted before it shifts this value and the literal column
// numbers in the methods below.
constexpr int kFirstCodeColumn = 15;

std::string_view OperationText(int operation) {
  switch (operation) {
    case 1:
      return "корекция"_cp;
    case 8:
      return "заличаване"_cp;
    default:
      return {};
  }
}

// Amounts strictly between -0.01 and 0.01 leave the cell blank, so no "0.00" or "-0.00" appears:
// 0.004 gives an empty text, 0.01 gives "0.01".
std::string Amount(double x) {
  return x > -0.01 && x < 0.01 ? std::string() : StrPrintf("%.2f", x);
}

// A box at the left of the cell, ticked or empty.
void DrawBox(QPainter& p, const QRect& rect, bool ticked) {
  // Centred in height: in a cell 20 pixels high the box starts 4 below the top.
  const QRect box(rect.x() + 3, rect.y() + (rect.height() - 12) / 2, 12, 12);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(box);
  if (ticked) {
    p.drawLine(box.x() + 2, box.y() + 6, box.x() + 5, box.y() + 9);
    p.drawLine(box.x() + 5, box.y() + 9, box.x() + 10, box.y() + 3);
  }
}

// A plus sign at the right edge of the cell.
void DrawPlus(QPainter& p, const QRect& rect) {
  // Centred in the strip of kArt73HitWidth at the right edge, the same strip in which GridClickAt
  // accepts a click on the operation.
  const int cx = rect.right() - kArt73HitWidth / 2, cy = rect.y() + rect.height() / 2;
  p.setPen(Qt::black);
  p.drawLine(cx - 4, cy, cx + 4, cy);
  p.drawLine(cx, cy - 4, cx, cy + 4);
}

// Hands left clicks on data cells to the window with the point's offset in
// the cell.
class CellClickFilter : public QObject {
 public:
  // The grid is the QObject parent, so it deletes the filter and nobody else may.
  CellClickFilter(StringGrid& grid, TFNAPReport73& form)
      : QObject(&grid), grid_(grid), viewport_(grid.viewport()), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The QPointer turns null once the viewport is destroyed, so events that arrive while the grid
    // is being torn down are not matched against a dead pointer.
    if (viewport_ && watched == viewport_.data() && event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      int col = 0, row = 0;
      const QPoint point = mouse->position().toPoint();
      if (mouse->button() == Qt::LeftButton && grid_.CellAt(point, col, row) &&
          row >= grid_.FixedRows())
        form_.GridClickAt(col, row, point.x() - grid_.CellRect(col, row).x());
    }
    // The base returns false, so the click is not swallowed and the grid still handles it itself.
    return QObject::eventFilter(watched, event);
  }

 private:
  StringGrid& grid_;
  QPointer<QWidget> viewport_;
  TFNAPReport73& form_;
};

}  // namespace

TFNAPReport73::TFNAPReport73(QWidget* owner)
    : FormBase(owner, "FNAPReport73", " Справка по чл 73, ал 6"_cp) {
  setSizeGripEnabled(true);
  // Fixed while the form lives. With the engine in 2025 it is 2024, and the two periods are
  // January to December 2024 and December 2023 to November 2024.
  year_ = GetEngineYear() - 1;
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  layout->addLayout(left, 1);
  auto* fields = new QGridLayout;
  left->addLayout(fields);
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  LblYear = MakeControl<QLabel>(this, "LblYear",
                                StrPrintf("%u ", unsigned(year_)) + std::string("г."_cp));
  CmbPeriod = MakeControl<QComboBox>(this, "CmbPeriod");
  BtnReport = MakeControl<QPushButton>(this, "BtnReport", "Справка"_cp);
  auto* yearCaption = MakeControl<QLabel>(this, "LblYearCaption", "Година"_cp);
  QFont bold = yearCaption->font();
  bold.setBold(true);
  yearCaption->setFont(bold);
  fields->addWidget(MakeControl<QLabel>(this, "LblEmployer", "Работодател"_cp), 0, 0);
  fields->addWidget(CmbEmployer, 0, 1, 1, 3);
  fields->addWidget(yearCaption, 1, 0);
  fields->addWidget(LblYear, 1, 1);
  fields->addWidget(MakeControl<QLabel>(this, "LblPeriod", "Период"_cp), 1, 2);
  fields->addWidget(CmbPeriod, 1, 3);
  fields->addWidget(BtnReport, 1, 4);
  auto* code = MakeControl<QLabel>(this, "LblCode101", "Код 101"_cp);
  code->setFont(bold);
  left->addWidget(code);
  Grid = MakeControl<StringGrid>(this, "Grid");
  left->addWidget(Grid, 1);

  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  right->addWidget(MakeControl<QLabel>(this, "LblSend", "За изпращане"_cp));
  BtnAll = MakeControl<QPushButton>(this, "BtnAll", "Всичко"_cp);
  BtnNone = MakeControl<QPushButton>(this, "BtnNone", "Нищо"_cp);
  BtnFile = MakeControl<QPushButton>(this, "BtnFile", "Файл"_cp);
  BtnPrint = MakeControl<QPushButton>(this, "BtnPrint", "Печат"_cp);
  BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  for (QPushButton* b : {BtnAll, BtnNone, BtnFile, BtnPrint}) right->addWidget(b);
  right->addStretch();
  right->addWidget(BtnClose);

  FillEmployerCombo(CmbEmployer, false);
  if (CmbEmployer->count() > 0) CmbEmployer->setCurrentIndex(0);
  const auto period = [](std::string_view first, int firstYear, std::string_view last,
                         int lastYear) {
    return std::string(first) + StrPrintf(" %u ", unsigned(firstYear)) + std::string("г. - "_cp) +
           std::string(last) + StrPrintf(" %u ", unsigned(lastYear)) + std::string("г."_cp);
  };
  // Period decides by the index of the entry, so the order of these two must stay as it is.
  AddItem(CmbPeriod, period("Януари"_cp, year_, "Декември"_cp, year_), 0);
  AddItem(CmbPeriod, period("Декември"_cp, year_ - 1, "Ноември"_cp, year_), 1);
  CmbPeriod->setCurrentIndex(0);

  Grid->SetColCount(kArt73GridColumns);
  // The header and one blank data row, the same minimum that FillArt73Grid keeps for an empty
  // list.
  Grid->SetRowCount(2);
  Grid->SetFixedRows(1);
  Grid->SetFixedCols(5);
  for (int col = 0; col < kArt73GridColumns; ++col)
    Grid->SetCell(col, 0, kTitles[std::size_t(col)]);
  AutoSizeGridColumns(*Grid);
  Grid->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  Grid->OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*Grid, handled); };
  Grid->OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*Grid, handled); };
  auto* filter = new CellClickFilter(*Grid, *this);
  Grid->viewport()->installEventFilter(filter);

  connect(BtnReport, &QPushButton::clicked, this, [this] { BtnReportClick(); });
  connect(BtnAll, &QPushButton::clicked, this, [this] { BtnAllClick(); });
  connect(BtnNone, &QPushButton::clicked, this, [this] { BtnNoneClick(); });
  connect(BtnFile, &QPushButton::clicked, this, [this] { BtnFileClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

  // Needs the filled combos and the prepared grid, so it comes last. With no employer in the combo
  // it returns at once and the blank row stays.
  BtnReportClick();  // FormCreate
  // The statement shown, as the files hold it at each look.
  RefillAtLook([this] {
    // gathered_ is empty until a first statement was gathered, for instance when there is no
    // employer or AwaitPayslips returned false; there is nothing to refill then.
    if (gathered_) GatherShown();
  });
}

void TFNAPReport73::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  Grid->setFocus();
  setWindowState(windowState() | Qt::WindowMaximized);
}

// Gives the employer's id and the first month of the period, or false with no employer selected,
// leaving the outputs untouched. The end is left to the callers: a start in January ends in
// December, a start in December ends in November, both of year_.
bool TFNAPReport73::Period(std::uint32_t& employer, int& fromMonth, int& fromYear) const {
  if (CmbEmployer->currentIndex() < 0) return false;
  employer = std::uint32_t(ItemObject(CmbEmployer, CmbEmployer->currentIndex()));
  if (CmbPeriod->currentIndex() == 1) {
    fromMonth = 12;
    fromYear = year_ - 1;
  } else {
    fromMonth = 1;
    fromYear = year_;
  }
  return true;
}

void TFNAPReport73::BtnReportClick() {
  std::uint32_t employer = 0;
  int fromMonth = 0, fromYear = 0;
  if (!Period(employer, fromMonth, fromYear)) return;
  // On false the statement shown before stays, together with its gathered_.
  if (!AwaitPayslips(this)) return;
  // Remembered apart from the combos, so that a refill or the file follows the statement on screen
  // even if the user has since picked another employer or period.
  gathered_ = Gathered{employer, fromMonth, fromYear};
  GatherArt73Data(employer, fromMonth, fromYear, fromMonth == 1 ? 12 : 11, year_, true, true);
  FillArt73Grid();
  // Row 1 exists even without persons, because FillArt73Grid never goes below two rows.
  Grid->SetRow(1);
  Grid->SetCol(Grid->FixedCols());
}

// Gathers the same statement again and puts the user's choices back on the rows that still exist.
// New rows keep the values the gathering gave them, and choices of vanished rows are dropped.
void TFNAPReport73::GatherShown() {
  struct Choices {
    std::uint8_t send = 0, operation = 0, mainEmployer = 0;
  };
  // A person can have several rows, told apart by rowNumber, so the staff id alone would mix up
  // their choices. The values are copied out before GatherArt73Data renews the list.
  std::map<std::pair<std::uint32_t, std::uint8_t>, Choices> chosen;
  for (const Art73PersonRow& r : Art73Lists().persons)
    chosen[{r.staffId, r.rowNumber}] = {r.send, r.operation, r.mainEmployer};
  const Gathered& g = *gathered_;
  GatherArt73Data(g.employer, g.fromMonth, g.fromYear, g.fromMonth == 1 ? 12 : 11, year_, true,
                  true);
  for (Art73PersonRow& r : Art73Lists().persons)
    if (const auto it = chosen.find({r.staffId, r.rowNumber}); it != chosen.end()) {
      r.send = it->second.send;
      r.operation = it->second.operation;
      r.mainEmployer = it->second.mainEmployer;
    }
  // Read before the refill, which can change the number of rows. The row is restored only if it
  // still exists; the column needs no check because the column count is fixed.
  const int row = Grid->Row(), col = Grid->Col();
  FillArt73Grid();
  if (row < Grid->RowCount()) Grid->SetRow(row);
  Grid->SetCol(col);
}

// Row must lie between 1 and the number of persons. The objects hold raw values and the cells hold
// texts; columns 1 and 7 get no text because GridDrawCell paints boxes there.
void TFNAPReport73::FillArt73GridRow(int row) {
  const Art73PersonRow& r = Art73Lists().persons[std::size_t(row - 1)];
  // Row number 0 is the person's own row, the one with name, operation, tick boxes and income
  // codes. The person's other rows leave these blank.
  const bool own = r.rowNumber == 0;
  // The row may have shown someone else before a refill, and the early return below would leave
  // that person's income codes standing.
  for (int col = 0; col < kArt73GridColumns; ++col) Grid->SetCell(col, row, "");
  Grid->SetObject(0, row, r.staffId);
  Grid->SetObject(1, row, r.send);
  Grid->SetObject(2, row, r.operation);
  Grid->SetObject(3, row, r.foreigner);
  Grid->SetObject(4, row, r.staffId);
  Grid->SetObject(6, row, r.rowNumber);
  Grid->SetCell(2, row, own ? OperationText(r.operation) : std::string_view());
  Grid->SetCell(3, row, r.foreigner ? "да"_cp : std::string_view());
  if (own) {
    std::string name = FormatPersonName(1, r.staffId, nullptr, 0);
    if (r.deleted) name += " (нап.)"_cp;
    Grid->SetCell(4, row, name);
    Grid->SetCell(5, row, TableGetFieldText(kTableStaff, r.staffId, kStaffFieldPersonalNumber));
  }
  Grid->SetCell(6, row, r.manual ? "от тях ръчни корекции"_cp : r.employerName.str());
  const double amounts[] = {r.taxableIncome,         r.contributions,      r.withheldTax,
                            r.reducedCapacityRelief, r.voluntaryInsurance, r.healthLifeInsurance,
                            r.equalisation};
  // The seven amounts fill columns 8 to 14, so their order in the array has to follow kTitles.
  for (int k = 0; k < 7; ++k) Grid->SetCell(8 + k, row, Amount(amounts[k]));
  if (!own) return;
  // The incomes of all persons are in one list, so it is searched for each own row. Code 107 lands
  // in column 18; a code without a title of its own is not shown.
  for (const Art73IncomeRow& income : Art73Lists().incomes) {
    if (income.staffId != r.staffId) continue;
    for (int col = kFirstCodeColumn; col < kArt73GridColumns; ++col)
      if (kTitles[std::size_t(col)] == std::to_string(income.code))
        Grid->SetCell(col, row, Amount(income.amount));
  }
}

void TFNAPReport73::FillArt73Grid() {
  const auto& persons = Art73Lists().persons;
  // Three persons give four rows; none still give two, the header and a blank one.
  Grid->SetRowCount(std::max<int>(int(persons.size()) + 1, 2));
  // With no persons the loop below does not run, and row 1 would keep the person shown before.
  for (int col = 0; col < kArt73GridColumns; ++col) {
    Grid->SetCell(col, 1, "");
    Grid->SetObject(col, 1, 0);
  }
  int number = 0;
  for (int row = 1; row <= int(persons.size()); ++row) {
    FillArt73GridRow(row);
    // Counts persons, not rows: someone with three rows uses up one number.
    if (persons[std::size_t(row - 1)].rowNumber == 0)
      Grid->SetCell(0, row, std::to_string(++number));
  }
  // Automatic sizing comes first, as it would overwrite the two widths set after it. Column 2 gets
  // room for the word for deletion and the plus sign, because a click can change the operation
  // without sizing the column again. Column 6 is capped at 260.
  AutoSizeGridColumns(*Grid);
  Grid->SetColWidth(2, Grid->Canvas().TextWidth("заличаване"_cp) + 28);
  Grid->SetColWidth(6, std::min(Grid->ColWidth(6), 260));
  Grid->viewport()->update();
}

void TFNAPReport73::BtnAllClick() {
  // Sets the mark on all rows of a person, though a box is drawn only on the own row. The list is
  // what GridDrawCell paints from; the grid objects are kept in step with it.
  for (Art73PersonRow& r : Art73Lists().persons) r.send = 1;
  for (int row = 1; row < Grid->RowCount(); ++row) Grid->SetObject(1, row, 1);
  Grid->viewport()->update();
}

void TFNAPReport73::BtnNoneClick() {
  for (Art73PersonRow& r : Art73Lists().persons) r.send = 0;
  for (int row = 1; row < Grid->RowCount(); ++row) Grid->SetObject(1, row, 0);
  Grid->viewport()->update();
}

// x is the offset inside the cell, as CellClickFilter works it out. Only own rows react, and only
// in columns 1, 2 and 7.
void TFNAPReport73::GridClickAt(int col, int row, int x) {
  auto& persons = Art73Lists().persons;
  // Checked against the list and not the grid, which has a blank row 1 even when there are no
  // persons.
  if (row < 1 || row > int(persons.size())) return;
  Art73PersonRow& r = persons[std::size_t(row - 1)];
  const bool own = r.rowNumber == 0;
  if (col == 2 && own && x >= Grid->ColWidth(2) - kArt73HitWidth) {
    // Each click on the plus moves on from none to correction (1), then deletion (8), then none
    // again.
    r.operation = r.operation == 0 ? 1 : r.operation == 1 ? 8 : 0;
    Grid->SetObject(2, row, r.operation);
    // The operation is painted from the cell's text, so the text has to change along with the
    // list. The boxes are painted from the list and need no text.
    Grid->SetCell(2, row, OperationText(r.operation));
  } else if (col == 7 && own && x < kArt73HitWidth) {
    r.mainEmployer = r.mainEmployer ? 0 : 1;
  } else if (col == 1 && own && (r.send == 0 || x < kArt73HitWidth)) {
    // An unmarked person can be marked by a click anywhere in the cell, but a mark is removed only
    // by a click in the strip at the left, where the box is.
    r.send = r.send ? 0 : 1;
    Grid->SetObject(1, row, r.send);
  }
  Grid->viewport()->update();
}

void TFNAPReport73::GridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  GridCanvas& canvas = Grid->Canvas();
  QPainter* p = canvas.painter();
  // The canvas has a painter only at times; without one there is nothing to draw on.
  if (!p) return;
  canvas.brushColor = col == 0 || row == 0 ? GridFixedColor() : QColor(Qt::white);
  canvas.FillRect(rect);
  const std::string& text = Grid->Cell(col, row);
  const bool numeric = col == 0 || col >= 8;
  const auto& persons = Art73Lists().persons;
  if (row == 0) {
    const int x = numeric ? rect.x() + (rect.width() - canvas.TextWidth(text)) / 2 : rect.x() + 2;
    canvas.TextOut(x, rect.y() + 2, text);
    return;
  }
  // The bound is tested first because the blank row of an empty list is drawn too. It also makes
  // the persons[row - 1] below valid whenever own is true.
  const bool own = row <= int(persons.size()) && persons[std::size_t(row - 1)].rowNumber == 0;
  if (col == 1 || col == 2 || col == 7) {
    if (!own) return;
    const Art73PersonRow& r = persons[std::size_t(row - 1)];
    // The boxes come from the list, so the words that BtnPrintClick writes into columns 1 and 7 do
    // not appear on screen.
    if (col == 1) DrawBox(*p, rect, r.send != 0);
    if (col == 7) DrawBox(*p, rect, r.mainEmployer != 0);
    if (col == 2) {
      canvas.TextOut(rect.x() + 2, rect.y() + 2, text);
      DrawPlus(*p, rect);
    }
    return;
  }
  if (numeric)
    AlignGridText(1, *Grid, col, row, rect, state & ~gdFixed);
  else
    canvas.TextOut(rect.x() + 2, rect.y() + 2, text);
}

void TFNAPReport73::BtnFileClick() {
  if (!gathered_) return;
  std::string path = "SPR73_6.xml";
  // Asked before the refill, so a cancelled dialog does not gather the statement again.
  if (!ChooseNapFileName(this, path)) return;
  // The statement written is gathered again from what the files hold now.
  if (!RefillFromCurrentPayslips()) return;
  const Gathered& g = *gathered_;
  int count = 0;
  // Cleared so that the error reported in the Failed case is not one left over from an earlier
  // file operation.
  ClearFileError();
  switch (WriteArt73Xml(path, g.employer, g.fromMonth, g.fromYear, g.fromMonth == 1 ? 12 : 11,
                        year_, count)) {
    case Art73WriteResult::Written:
      ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, std::string("Файлът "_cp) + path,
                       "е създаден успешно."_cp,
                       std::string("Броят на записите е "_cp) + StrPrintf("%d.", count));
      break;
    case Art73WriteResult::NobodyMarked:
      ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr, "Няма избрани лица за изпращане."_cp,
                       "Файлът не е създаден."_cp);
      break;
    case Art73WriteResult::Failed:
      ShowFileNotCreated(this, path, LastFileError());
      break;
  }
}

void TFNAPReport73::BtnPrintClick() {
  // The table printed is gathered again from what the files hold now.
  if (!RefillFromCurrentPayslips()) return;
  const auto& persons = Art73Lists().persons;
  // The print job is made from the grid, while the ticks exist only as painted boxes. They are
  // therefore written as text into columns 1 and 7, and the blank row of an empty list gets none.
  for (int row = 1; row < Grid->RowCount(); ++row) {
    const bool listed = row <= int(persons.size());
    const Art73PersonRow* r = listed ? &persons[std::size_t(row - 1)] : nullptr;
    Grid->SetCell(1, row, r && r->send ? "да"_cp : std::string_view());
    Grid->SetCell(7, row, r && r->rowNumber == 0 && r->mainEmployer ? "да"_cp : std::string_view());
  }
  std::vector<std::uint8_t> types(kArt73GridColumns, 0);
  // Type 1 goes to the amount columns, from 8 on, which GridDrawCell also treats as numeric; the
  // others stay 0.
  for (int col = 8; col < kArt73GridColumns; ++col) types[std::size_t(col)] = 1;
  const std::filesystem::path job = GetProgramFolder() / "Report.stf";
  // If the job file cannot be written, the error is shown and the form stays open; otherwise it
  // closes after the print program was started.
  if (!WriteTypedGridPrintJob(job, "", "", *Grid, types, CurrentPrinterSettings(), false))
    return ShowJobFileError(this, job);
  (void)StartPrintProgram(job);
  reject();
}

void ShowNapReport73(QWidget* owner) {
  // Clears what an earlier use may have left, so the form starts from empty lists.
  FreeArt73Lists();
  {
    // The inner block destroys the form before the lists are freed, because its painting and
    // refilling read them.
    TFNAPReport73 form(owner);
    form.ShowModal();
  }
  FreeArt73Lists();
}
