/*
 * Shows the benefit documents of one employee at a time, lets the user add, edit and delete them,
 * and enters the sick leave that goes with a document among the employee's absences. Choosing an
 * employee loads the documents into `documents_`, and FillGrid draws them and keeps a copy of each
 * as shown, against which an edit is later stored. A document is stored first and its absence
 * after it, so an absence that fails leaves the document in place. Entering an absence is planned
 * on a list read beforehand and checked again at the write, because another copy of the program
 * may change the file between the two.
 */
#include "personnel/agencies/forms/benefit_documents_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "payroll/engine/payment_kinds.h"
#include "personnel/agencies/forms/benefit_editor_form.h"
#include "personnel/agencies/forms/nssi_file_form.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/records/staff_services.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/work_calendar.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/values/dates.h"

namespace personnel {

namespace {

// Kinds of 0 or below are refused before the cast, which would turn a negative kind into a large
// unsigned one.
bool IsSickKind(int kind) {
  return kind > 0 && GetEmployerPaidSickCode(std::uint32_t(kind)) != 0;
}

// Negative, zero or positive as the first date is earlier than, equal to or later than the second.
int CompareCalendarDates(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

// Keeps the absence worker paused and the document tables open while the
// list is shown, and gives them back however the list ends.
class DocumentsSession {
 public:
  // The worker is paused before the tables open and resumed only after they are closed, so it does
  // not run while the list has them open. Copying is forbidden because a second object would close
  // and resume twice.
  DocumentsSession() {
    PauseAbsenceWorker();
    OpenNssiDocuments();
  }
  ~DocumentsSession() {
    CloseNssiDocuments();
    ResumeAbsenceWorker();
  }
  DocumentsSession(const DocumentsSession&) = delete;
  DocumentsSession& operator=(const DocumentsSession&) = delete;
};

}  // namespace

// Starting values for the editor. The number is not set here: AddBenefitDocument gives it, and
// BtnNewClick takes a number still 0 as a document that was not stored.
BenefitDocument NewBenefitDocument(std::uint32_t employee) {
  BenefitDocument document;
  document.employee = employee;
  document.appendix = kAppendix9;
  document.operation = kOperationSubmit;
  document.flags = kBenefitWriteToFile | kBenefitInsuredForRisk;
  document.contractCount = 1;
  document.certificateNumber = 1;
  return document;
}

namespace {

// Both ends count as days of the absence, so 1 to 5 March and 5 to 8 March overlap, while 1 to 5
// and 6 to 8 do not.
bool Overlap(const AbsenceItem& a, const AbsenceItem& b) {
  return CompareCalendarDates(a.Last(), b.First()) >= 0 &&
         CompareCalendarDates(a.First(), b.Last()) <= 0;
}

// The absences as the list is read and stored: by first day, last day and
// kind.
void SortAsLoaded(std::vector<AbsenceItem>& absences) {
  std::ranges::stable_sort(absences, [](const AbsenceItem& a, const AbsenceItem& b) {
    return CompareAbsenceItems(a, b) < 0;
  });
}

// The absence a new one from `from` continues: the last one before the
// first that starts after that day.
std::optional<AbsenceItem> PreviousAbsence(const std::vector<AbsenceItem>& absences,
                                           const CalendarDate& from) {
  // Relies on the list being sorted by first day, since the walk stops at the first later start.
  // With absences from 1, 10 and 20 March and a new one from 15 March, `after` ends at 2 and the
  // absence from 10 March is returned. One starting on the same day counts as previous; an empty
  // list, or only later starts, gives nothing.
  std::size_t after = 0;
  while (after < absences.size() && CompareCalendarDates(absences[after].First(), from) <= 0)
    ++after;
  return after > 0 ? std::optional(absences[after - 1]) : std::nullopt;
}

// The last absence of the kind that starts on or before the day: the one a
// continuation before 2024 extends.
std::optional<AbsenceItem> ExtendedAbsence(const std::vector<AbsenceItem>& absences, int kind,
                                           const CalendarDate& from) {
  // Searched from the end, so in the sorted list the latest start wins. Absences of other kinds
  // are passed over here, whereas PreviousAbsence takes its neighbour whatever the kind.
  for (auto it = absences.rbegin(); it != absences.rend(); ++it)
    if (it->Kind() == kind && CompareCalendarDates(it->First(), from) <= 0) return *it;
  return std::nullopt;
}

// What entering a sick leave stores, decided on the absences as read: a new
// absence, or the end of an earlier one moved on; and the absence the
// decision went by (the one continued or extended), which must still be the
// same when the absences are written.
struct AbsencePlan {
  // kSaved here means that the plan may be carried out; any other value ends the entry before a
  // write is tried.
  AbsenceEntry entry = AbsenceEntry::kSaved;
  AbsenceItem put;  // the new absence, or the extended one as it becomes
  // True replaces `basis` with `put` in the list; false adds `put` as a further absence.
  bool extends = false;
  std::optional<AbsenceItem> basis;
};

}  // namespace

// Decides whether a new sick leave is marked as continuing the one before it, asking the user when
// that is not plain. On true exactly one absence has been appended to the end of `absences`, which
// PlanAbsence relies on when it takes back(); on false the list is unchanged. The list must be
// sorted by first day and the new absence not yet in it.
bool CheckSickLeaveContinuation(QWidget* owner, AbsenceItem item,
                                std::vector<AbsenceItem>& absences) {
  // The mark is cleared first, so it is present at the end only if this function sets it, whatever
  // the caller passed.
  item.flags = std::uint8_t(item.flags & ~kAbsenceContinuesPrevious);
  if (!IsSickKind(item.Kind())) {
    absences.push_back(item);
    return true;
  }
  const CalendarDate from = item.First();
  const std::optional<AbsenceItem> previous = PreviousAbsence(absences, from);
  AbsenceItem marked = item;
  marked.flags |= kAbsenceContinuesPrevious;
  // Only the immediately preceding absence counts. If that is of another kind, an earlier sick
  // leave behind it is not considered and the user is told there is nothing to continue.
  if (previous && IsSickKind(previous->Kind())) {
    const CalendarDate end = previous->Last();
    // Up to two working days between the end of the previous leave and the new start are accepted
    // without a question. With a longer gap the user decides, and a "no" still adds the absence,
    // only without the mark.
    if (WorkingDaysBetween(end.day, end.month, end.year, from.day, from.month, from.year) <= 2 ||
        ShowMessageLines(owner, MB_YESNO | MB_ICONQUESTION, nullptr,
                         "Между началото на тези болнични"_cp,
                         "и края на предишните има интервал."_cp,
                         "Наистина ли болничният лист е продължение?"_cp) == IDYES)
      absences.push_back(marked);
    else
      absences.push_back(item);
    return true;
  }
  // Nothing can be continued, so the user chooses between an ordinary absence without the mark and
  // no absence at all.
  if (ShowMessageLines(owner, MB_YESNO | MB_ICONQUESTION, nullptr,
                       "Няма отсъствие, което може да бъде продължено."_cp,
                       "Искате ли да добавите отсъствието?"_cp) != IDYES)
    return false;
  absences.push_back(item);
  return true;
}

namespace {

// The plan for the sick leave on the absences as read; the questions of a
// continuation are asked here.
AbsencePlan PlanAbsence(QWidget* owner, std::vector<AbsenceItem> absences, const AbsenceItem& item,
                        bool continuation) {
  // Without a continuation the plan is simply the new absence, with no basis. The list is taken by
  // value because the check below appends to it, and the caller needs its own copy as it was read.
  AbsencePlan plan;
  plan.put = item;
  if (!continuation) return plan;
  // A leave starting before 2024 is not stored by itself but moves the end of an earlier one of
  // the same kind. A stored leave of 1 to 10 December 2023 continued by 11 to 20 December becomes
  // one of 1 to 20 December, keeping its first day and its other data.
  if (CompareCalendarDates(item.First(), {1, 1, 2024}) < 0) {
    plan.basis = ExtendedAbsence(absences, item.Kind(), item.First());
    if (!plan.basis) return {AbsenceEntry::kNotFound, item, false, std::nullopt};
    plan.put = *plan.basis;
    plan.put.SetLast(item.Last());
    plan.extends = true;
    return plan;
  }
  // The basis must be found before the check, which appends the new absence; afterwards the search
  // would return the new absence itself.
  plan.basis = PreviousAbsence(absences, item.First());
  if (!CheckSickLeaveContinuation(owner, item, absences))
    plan.entry = AbsenceEntry::kDeclined;
  else
    plan.put = absences.back();
  return plan;
}

}  // namespace

// Enters the leave of a document and reports the outcome; it shows the questions of a continuation
// itself but leaves error messages to the caller. Kind 0 means that no absence was asked for and
// gives kNone without touching the file.
AbsenceEntry AddOrExtendAbsence(QWidget* owner, std::uint32_t employee, std::uint32_t kind,
                                const BenefitDate& from, const BenefitDate& to, bool continuation) {
  if (kind == 0 || employee == 0) return AbsenceEntry::kNone;
  AbsenceItem item;
  item.SetKind(int(kind));
  item.SetFirst({from.day, from.month, from.year});
  item.SetLast({to.day, to.month, to.year});
  // Decided on the absences as read, the questions asked; stored over them
  // as the file holds them at the write.  When another copy of the program
  // changed meanwhile the absence the decision went by, it is made again on
  // the absences as they are then.
  for (;;) {
    const std::vector<AbsenceItem> read = LoadEmployeeAbsenceList(employee);
    // The questions are asked here, outside the update below, so no dialog is open while the
    // absences are being rewritten.
    const AbsencePlan plan = PlanAbsence(owner, read, item, continuation);
    // A refusal or a missing absence ends the entry, with nothing written.
    if (plan.entry != AbsenceEntry::kSaved) return plan.entry;
    bool stale = false, overlaps = false;
    const bool written = UpdateOwnerAbsences(employee, [&](std::vector<AbsenceItem>& stored) {
      // Work goes on in a copy, so leaving early for a stale or overlapping entry keeps `stored`
      // exactly as it was handed over.
      std::vector<AbsenceItem> absences = stored;
      // Both searches need the order by first day, and the plan was made on a list in loaded
      // order; a different order could find another basis though nothing had changed.
      SortAsLoaded(absences);
      const std::optional<AbsenceItem> basis =
          !continuation  ? std::nullopt
          : plan.extends ? ExtendedAbsence(absences, item.Kind(), item.First())
                         : PreviousAbsence(absences, item.First());
      // The same search is repeated on the present list. A basis that was altered, removed or
      // displaced by a newer absence compares as different, and the plan no longer holds. Without
      // a continuation both sides are empty and the plan cannot go stale.
      stale = basis != plan.basis;
      // A new absence over one another copy stored meanwhile would count
      // its days twice.
      overlaps = !plan.extends && std::ranges::any_of(absences, [&](const AbsenceItem& a) {
        // Only absences missing from the list as read are counted. An overlap with one that was
        // already there when the plan was made does not stop the entry.
        return Overlap(a, plan.put) && std::ranges::find(read, a) == read.end();
      });
      if (stale || overlaps) return;
      // The staleness test has just found the basis in this list, so the search cannot run past
      // the end.
      if (plan.extends)
        *std::ranges::find(absences, *plan.basis) = plan.put;
      else
        absences.push_back(plan.put);
      SortAbsenceItems(absences);
      stored = std::move(absences);
    });
    // An overlap is reported before staleness is looked at, so it ends the entry even when both
    // are true. Staleness alone goes round the loop: the list is read anew and any questions are
    // put to the user again.
    if (!written) return AbsenceEntry::kSaveFailed;
    if (overlaps) return AbsenceEntry::kOverlaps;
    if (!stale) return AbsenceEntry::kSaved;
  }
}

// Builds the controls, fills both boxes and shows the first employee before the signals are
// connected. The handlers are therefore called by hand here, in the order in which one depends on
// the other.
TFDocuments2016::TFDocuments2016(QWidget* owner, std::uint32_t employee)
    : FormBase(owner, "FDocuments2016", " Въвеждане на документи"_cp), employee_(employee) {
  CmbOrderBy = MakeControl<QComboBox>(this, "CmbOrderBy");
  CmbStaff = MakeControl<QComboBox>(this, "CmbStaff");
  LblName = MakeControl<QLabel>(this, "LblName");
  QFont bold = LblName->font();
  bold.setBold(true);
  LblName->setFont(bold);
  LblName->setAlignment(Qt::AlignCenter);
  Grid = MakeControl<StringGrid>(this, "Grid");
  Grid->SetRowSelect(true);
  auto* BtnNew = MakeControl<QPushButton>(this, "BtnNew", "Добавяне..."_cp);
  auto* BtnEdit = MakeControl<QPushButton>(this, "BtnEdit", "Редактиране..."_cp);
  auto* BtnDelete = MakeControl<QPushButton>(this, "BtnDelete", "Изтриване..."_cp);
  auto* BtnFile = MakeControl<QPushButton>(this, "BtnFile", "Файл НОИ"_cp);
  auto* BtnPrint = MakeControl<QPushButton>(this, "BtnPrint", "Печат"_cp);
  auto* BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  // Enter closes the window rather than starting an edit or a deletion.
  BtnClose->setDefault(true);
  for (QPushButton* hidden : {BtnFile, BtnPrint}) {
    hidden->setVisible(false);
    hidden->setEnabled(false);
  }

  auto* left = new QVBoxLayout;
  left->addWidget(MakeControl<QLabel>(this, "LblOrderBy", "Подреждане по"_cp));
  left->addWidget(CmbOrderBy);
  left->addWidget(CmbStaff, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(LblName);
  right->addWidget(Grid, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {BtnNew, BtnEdit, BtnDelete, BtnFile, BtnPrint})
    buttons->addWidget(button);
  buttons->addStretch(1);
  buttons->addWidget(BtnClose);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right, 1);
  resize(860, 520);

  // The grid.
  Grid->SetColCount(7);
  const std::string_view titles[] = {"",         "Вид"_cp,     "Файл"_cp,   "Операция"_cp,
                                     "Номер"_cp, "От дата"_cp, "До дата"_cp};
  for (int c = 0; c < 7; ++c) Grid->SetCell(c, 0, titles[c]);
  SetGridRowCount(*Grid, 1);
  AutoSizeGridColumns(*Grid);

  // The number kept with each entry is the order passed to FillSelectedEmployeeCombo, so it must
  // not be changed apart from that function.
  AddItem(CmbOrderBy, "Номер"_cp, 0);
  AddItem(CmbOrderBy, "Име"_cp, 1);
  AddItem(CmbOrderBy, "ЕГН"_cp, 2);
  CmbOrderBy->setCurrentIndex(0);
  CmbOrderByChange();
  // The employee asked for is selected if the box lists him, otherwise the first one; -1 is left
  // only for an empty box.
  const int at = employee_ != 0 ? FindItemObject(CmbStaff, employee_) : -1;
  CmbStaff->setCurrentIndex(at >= 0 ? at : (CmbStaff->count() > 0 ? 0 : -1));
  CmbStaffChange();

  connect(CmbOrderBy, &QComboBox::currentIndexChanged, this, [this] { CmbOrderByChange(); });
  connect(CmbStaff, &QComboBox::currentIndexChanged, this, [this] { CmbStaffChange(); });
  // A double click on the header row is ignored.
  Grid->OnDblClick = [this] {
    if (Grid->Row() >= Grid->FixedRows()) BtnEditClick();
  };
  connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
  connect(BtnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
  connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
  connect(BtnFile, &QPushButton::clicked, this, [this] { ShowNssiFile(this, 0); });
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Refills the employee box for the chosen order and selects the same employee again. Signals are
// blocked meanwhile, because clearing and filling the box would otherwise run CmbStaffChange for
// rows that are only passing through and change `employee_`. The grid needs no refresh, as the
// employee stays the same.
void TFDocuments2016::CmbOrderByChange() {
  const QSignalBlocker block(CmbStaff);
  FillSelectedEmployeeCombo(int(ComboSelectedObject(CmbOrderBy)), CmbStaff, nullptr);
  CmbStaff->model()->sort(0);
  const int at = employee_ != 0 ? FindItemObject(CmbStaff, employee_) : -1;
  CmbStaff->setCurrentIndex(at);
}

void TFDocuments2016::CmbStaffChange() {
  // With nothing selected the previous employee and his documents stay as they are.
  if (CmbStaff->currentIndex() < 0) return;
  employee_ = std::uint32_t(ComboSelectedObject(CmbStaff));
  SetControlText(LblName, FormatPersonName(0, employee_, nullptr, 0));
  documents_ = LoadEmployeeBenefitDocuments(employee_);
  FillGrid();
}

// Redraws the whole grid from `documents_`, one row for each in the same order. The other methods
// depend on this: a row less the fixed rows is the index into `documents_`.
void TFDocuments2016::FillGrid() {
  StringGrid& grid = *Grid;
  SetGridRowCount(grid, int(documents_.size()));
  ClearGridCells(grid);
  shown_.Clear();
  // Remembers each document as it is now on the screen. BtnEditClick takes this copy as the state
  // before the change, so it must be renewed whenever the rows are.
  for (const BenefitDocument& d : documents_) shown_.Keep(d.number, d);
  for (std::size_t i = 0; i < documents_.size(); ++i) {
    const BenefitDocument& d = documents_[i];
    const int r = grid.FixedRows() + int(i);
    // The document's number is kept behind the first cell, which itself shows only the running
    // count from 1. BtnDeleteClick treats a row without a number as empty.
    grid.SetObject(0, r, d.number);
    grid.SetCell(0, r, std::to_string(i + 1));
    grid.SetCell(1, r,
                 d.appendix == kAppendix9    ? std::string("Прил. 9"_cp)
                 : d.appendix == kAppendix10 ? std::string("Прил. 10"_cp)
                                             : std::string());
    grid.SetCell(2, r, (d.flags & kBenefitWriteToFile) != 0 ? std::string("Да"_cp) : std::string());
    grid.SetCell(3, r, OperationName(d.operation));
    grid.SetCell(4, r, d.sheetNumber);
    grid.SetCell(5, r, FormatBenefitDate(d.fromDate));
    grid.SetCell(6, r, FormatBenefitDate(d.toDate));
  }
  AutoSizeGridColumns(grid);
  // The last row is selected, which after BtnNewClick is the document just added.
  grid.SetRow(grid.RowCount() - 1);
}

// Called only once the document itself is stored, which is why the messages say that the document
// is kept and just the absence is missing. A declined continuation and a document without an
// absence pass in silence, like success.
void TFDocuments2016::EnterAbsence(const BenefitDocument& document, std::uint32_t kind,
                                   bool continuation) {
  switch (
      AddOrExtendAbsence(this, employee_, kind, document.fromDate, document.toDate, continuation)) {
    case AbsenceEntry::kNotFound:
      ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                       "Няма отсъствие, което може да бъде продължено."_cp,
                       "Документът е записан, отсъствието не е въведено."_cp);
      break;
    case AbsenceEntry::kOverlaps:
      ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                       "Въведеният интервал припокрива съществуващо отсъствие."_cp,
                       "Документът е записан, отсъствието не е въведено."_cp);
      break;
    case AbsenceEntry::kSaveFailed:
      ShowFileWriteError(this, GetAbsencesPath());
      ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                       "Документът е записан, отсъствието не е въведено."_cp);
      break;
    default:
      break;
  }
}

// Cancelling the editor stores nothing. Otherwise the document is written, then shown, and its
// absence entered last.
void TFDocuments2016::BtnNewClick() {
  if (employee_ == 0) return;
  BenefitDocument document = NewBenefitDocument(employee_);
  std::string circumstances;
  AbsenceChoice absence;
  if (!EditDocument2016(this, employee_, document, circumstances, absence)) return;
  const bool stored = AddBenefitDocument(document, circumstances);
  // The number tells the two failures apart. Still 0 means the document was not stored, and
  // everything stops. A number together with a false result means only the circumstances were not
  // written: the error is shown, but the document joins the list and its absence is entered.
  if (document.number == 0) {
    ShowFileWriteError(this, GetNssiDocumentsPath());
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr, "Документът не е записан."_cp);
    return;
  }
  if (!stored) ShowFileWriteError(this, GetNssiCircumstancesPath());
  documents_.push_back(document);
  FillGrid();
  EnterAbsence(document, absence.kind, absence.continuation);
}

// Edits a copy of the document as shown and keeps the untouched one beside it, so the store can
// tell the user's changes from those another copy of the program made in the file.
void TFDocuments2016::BtnEditClick() {
  const int index = Grid->Row() - Grid->FixedRows();
  if (index < 0 || index >= int(documents_.size())) return;
  const std::uint32_t number = documents_[std::size_t(index)].number;
  if (!shown_.Shows(number)) return;
  const BenefitDocument shown = *shown_.Find(number);
  BenefitDocument document = shown;
  // The editor shows the circumstances as the file holds them when it opens.
  shownCircumstances_.Keep(number, ReadChangedCircumstances(number));
  std::string circumstances;
  AbsenceChoice absence;
  if (!EditDocument2016(this, employee_, document, circumstances, absence)) return;
  // Only what the user changed goes over the document as the file holds it.
  const LineStore store = StoreBenefitDocumentChange(shown, document,
                                                     shownCircumstances_.Find(number),
                                                     &circumstances);
  // The remembered circumstances serve this one edit; the next one reads them afresh.
  shownCircumstances_.Forget(number);
  // A document removed meanwhile and a failed write get different messages but end alike: the list
  // is read again and no absence is entered.
  if (store != LineStore::kStored) {
    if (store == LineStore::kRemoved)
      TellRecordRemoved(this);
    else
      ShowFileWriteError(this, GetNssiDocumentsPath());
    // The list shows what the file holds.
    documents_ = LoadEmployeeBenefitDocuments(employee_);
    FillGrid();
    return;
  }
  // Read again rather than patched in place, since the stored document may also hold changes made
  // elsewhere.
  documents_ = LoadEmployeeBenefitDocuments(employee_);
  FillGrid();
  EnterAbsence(document, absence.kind, absence.continuation);
}

// Asks first, then deletes from the file, and only after that succeeds from the grid and
// `documents_`. A failed deletion therefore leaves the row visible.
void TFDocuments2016::BtnDeleteClick() {
  const int row = Grid->Row();
  const int index = row - Grid->FixedRows();
  if (index < 0 || index >= int(documents_.size()) || Grid->Object(0, row) == 0) return;
  if (ShowMessageLines(this, MB_YESNO | MB_ICONQUESTION, nullptr,
                       "Избраният документ ще бъде изтрит."_cp,
                       "Искате ли да продължите?"_cp) != IDYES)
    return;
  const std::uint32_t number = documents_[std::size_t(index)].number;
  if (!DeleteBenefitDocument(number)) {
    ShowFileWriteError(this, GetNssiDocumentsPath());
    return;
  }
  // Row and list entry go together, so the remaining rows still match their indexes.
  DeleteGridRow(*Grid, row);
  documents_.erase(documents_.begin() + index);
}

// The session is declared before the form, so the tables are open when the constructor loads the
// first documents and are closed only after the form is destroyed.
void ShowDocuments2016(QWidget* owner, std::uint32_t employee) {
  const DocumentsSession session;
  TFDocuments2016 form(owner, employee);
  form.ShowModal();
}

}  // namespace personnel
