/*
 * Runs three modal dialogs, for months, carrier and output file, and keeps the first two choices
 * in file-level variables that outlive the forms. The month range must be set before a TFMonths is
 * built, because its constructor lists the months; the mode is read later, on OK. Confirming
 * copies the whole list into g_selection, which callers read after SelectNapMonths has returned
 * true. The file dialog instead holds its path in the form, and ChooseNapFileName copies it out.
 */
#include "payroll/declarations/forms/nap_pickers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

constexpr std::size_t kMaxPathLength = 259;

// Both ends are included. The TFMonths constructor reads it once, so a change does not reach a
// picker that is already built.
NapMonthRange g_range;
NapPickerMode g_mode = NapPickerMode::kPeriod;
std::vector<NapMonthItem> g_selection;
std::uint32_t g_carrier = 0;

QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

void SetNapMonthRange(int year) {
  if (year == 0) {
    // With the engine at March 2025 this is {1, 2024, 3, 2025}, fifteen months. The values are
    // copied, so the engine's month has to be set first and later changes to it are not followed.
    g_range = {1, GetEngineYear() - 1, GetEngineMonth(), GetEngineYear()};
  } else {
    g_range = {1, year, 12, year};
  }
}

void SetNapMonthRange(const NapMonthRange& range) {
  g_range = range;
}

const NapMonthRange& GetNapMonthRange() {
  return g_range;
}

void SetNapPickerMode(NapPickerMode mode) {
  g_mode = mode;
}

// The reference is to the live list: the next OK in a picker refills it and a cancel empties it,
// so copy it to keep it longer.
const std::vector<NapMonthItem>& GetNapMonthSelection() {
  return g_selection;
}

void FreeNapMonthSelection() {
  g_selection.clear();
}

void ShowOneYearPerFileError(QWidget* owner) {
  ShowMessageLines(owner, MB_ICONERROR, {}, "Един файл не може да съдържа"_cp,
                   "данни за различни години."_cp);
}

TFMonths::TFMonths(QWidget* owner) : FormBase(owner, "FMonths", " Избор на месеци"_cp) {
  CLBMonths = MakeControl<QListWidget>(this, "CLBMonths");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "ОК"_cp);
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CLBMonths, 1);
  layout->addLayout(ButtonRow(BtnOk, BtnCancel));
  resize(240, 360);

  int month = g_range.firstMonth, year = g_range.firstYear;
  // Year * 12 + month numbers the months without a gap: December 2024 is 24300 and January 2025 is
  // 24301. A range that ends before it starts gives an empty list.
  for (; IsValidDate(1, month, year) &&
         year * 12 + month <= g_range.lastYear * 12 + g_range.lastMonth;
       NextMonth(month, year)) {
    // Year and month travel with the item as one integer, which BtnOkClick takes apart with / and
    // %. March 2025 is 2025 * 65536 + 3 = 132710403.
    AddItem(CLBMonths, std::string(MonthNames[std::size_t(month)]) + StrPrintf(" %d", year),
            std::int64_t(year) * 65536 + month);
    QListWidgetItem* item = CLBMonths->item(CLBMonths->count() - 1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state, so the flag alone would show
    // none.
    item->setCheckState(Qt::Unchecked);
  }
  if (CLBMonths->count() > 0) CLBMonths->setCurrentRow(0);

  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies every month of the range, chosen or not, before any check is made. A refused OK therefore
// leaves g_selection filled while the dialog stays open; the next OK rebuilds it.
void TFMonths::BtnOkClick() {
  g_selection.clear();
  for (int i = 0; i < CLBMonths->count(); ++i) {
    const std::int64_t object = ItemObject(CLBMonths, i);
    g_selection.push_back({int(object % 65536), int(object / 65536),
                           CLBMonths->item(i)->checkState() == Qt::Checked});
  }
  const auto chosen = [](const NapMonthItem& m) { return m.chosen; };
  // Filling may span several years and asks no question; its one condition is a chosen month.
  if (g_mode == NapPickerMode::kFill) {
    if (std::none_of(g_selection.begin(), g_selection.end(), chosen)) {
      ShowMessageLines(this, MB_ICONERROR, {}, "Моля, изберете поне един месец."_cp);
      return;
    }
    accept();
    return;
  }
  // 0 means no chosen month met yet. With December 2024 and January 2025 chosen, year is 2024 when
  // 2025 comes up, and the error keeps the dialog open. With nothing chosen the loop passes and
  // the question is still asked.
  int year = 0;
  for (const NapMonthItem& m : g_selection) {
    if (!m.chosen) continue;
    if (year != 0 && m.year != year) {
      ShowOneYearPerFileError(this);
      return;
    }
    year = m.year;
  }
  // MB_DEFBUTTON2 presets the second button, Cancel, so a stray Enter does not confirm. An answer
  // other than IDOK returns to the open picker.
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {},
                       "Месеците, за които се изпращат данни в НАП,"_cp,
                       "ще бъдат уеднаквени за всички служители."_cp,
                       "Искате ли да продължите?"_cp) == IDOK)
    accept();
}

bool SelectNapMonths(QWidget* owner) {
  TFMonths form(owner);
  // What is chosen is written into the declaration data at once.
  const RecordEditorScope writesOnOk;
  if (form.ShowModal() == QDialog::Accepted) return true;
  // Also drops months that a refused OK had already copied before the user cancelled.
  FreeNapMonthSelection();
  return false;
}

std::uint32_t GetChosenCarrier() {
  return g_carrier;
}

void SetChosenCarrier(std::uint32_t carrier) {
  g_carrier = carrier;
}

void ChooseOnlyCarrier() {
  if (g_carrier == 0 && TableRecordCount(kTableCarriers) == 1)
    g_carrier = TableRecordIdAt(kTableCarriers, 0);
}

TFSelectCarrier::TFSelectCarrier(QWidget* owner)
    : FormBase(owner, "FSelectCarrier", " Избор на приносител"_cp) {
  CmbCarrier = MakeControl<QComboBox>(this, "CmbCarrier");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CmbCarrier);
  layout->addLayout(ButtonRow(BtnOk, BtnCancel));
  resize(360, 100);

  for (int n = 0; n < TableRecordCount(kTableCarriers); ++n) {
    // Deleted records keep their position in the table, so combo index and table position can
    // differ. That is why each item carries the record id.
    if (TableIsDeletedAt(kTableCarriers, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableCarriers, n);
    std::string text;
    for (FieldTag tag : kCarrierFieldNames) {
      std::array<char, 256> part{};
      // An empty field adds neither text nor a blank, so a person without a middle name gets a
      // single space between the other two.
      if (TableGetFieldString(kTableCarriers, id, tag, part) == 0) continue;
      if (!text.empty()) text += ' ';
      text += part.data();
    }
    AddItem(CmbCarrier, text, id);
  }
  // -1 leaves nothing selected, and BtnOkClick then ignores OK until the user picks someone.
  CmbCarrier->setCurrentIndex(g_carrier != 0 ? FindItemObject(CmbCarrier, g_carrier) : -1);

  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelectCarrier::BtnOkClick() {
  const int index = CmbCarrier->currentIndex();
  if (index < 0) return;
  g_carrier = std::uint32_t(ItemObject(CmbCarrier, index));
  accept();
}

TFNOIFile::TFNOIFile(QWidget* owner, std::string_view fileName)
    : FormBase(owner, "FNOIFile", " Създаване на файл за НАП"_cp) {
  auto* Lbl1 = MakeControl<QLabel>(this, "Lbl1");
  auto* Lbl2 = MakeControl<QLabel>(this, "Lbl2");
  auto* EditFileName = MakeControl<QLineEdit>(this, "EditFileName");
  // Hidden widgets take no room in a Qt layout, so adding these three below does not move the file
  // row.
  Lbl1->hide();
  Lbl2->hide();
  EditFileName->hide();
  CmbFileName = MakeControl<QComboBox>(this, "CmbFileName");
  CmbFileName->setEditable(true);
  auto* BtnFile = MakeControl<QPushButton>(this, "BtnFile", "...");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(CmbFileName, 1);
  fileRow->addWidget(BtnFile);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Lbl1);
  layout->addWidget(Lbl2);
  layout->addWidget(EditFileName);
  layout->addLayout(fileRow);
  layout->addLayout(ButtonRow(BtnOk, BtnCancel));
  resize(420, 110);

  // The entries must exist before one of them can be selected, hence the order of these two calls.
  FillDriveCombo(CmbFileName, fileName);
  SelectRemovableDrive(CmbFileName);

  connect(BtnFile, &QPushButton::clicked, this, [this] { BtnFileClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFNOIFile::BtnFileClick() {
  FileDialogRequest request;
  request.fileName = ControlText(CmbFileName);
  request.filter = "Текстови файлове (*.txt)|*.txt|Всички файлове (*.*)|*.*"_cp;
  request.defaultExt = "txt";
  if (const auto chosen = CurrentPresenter().ShowSaveDialog(this, request))
    SetControlText(CmbFileName, *chosen);
}

void TFNOIFile::BtnOkClick() {
  std::string text = ControlText(CmbFileName);
  // Trimmed before the length and emptiness checks, so outer blanks do not use up the limit and a
  // text of blanks counts as empty.
  TrimSpaces(text);
  if (text.size() > kMaxPathLength) text.resize(kMaxPathLength);
  if (text.empty()) return;
  std::filesystem::path path(text);
  // A bare name has no parent folder to probe; joined to the program folder it has one, and the
  // result does not depend on the current directory.
  if (path.is_relative()) path = GetProgramFolder() / path;
  // A folder that cannot take the file (a drive not ready, a read-only
  // medium) keeps the dialog open.
  if (ProbeFolderWritable(path.parent_path()) != 0) return;
  // Set only after the checks have passed, so Path() stays empty until an OK is accepted.
  path_ = path.string();
  accept();
}

bool ChooseNapFileName(QWidget* owner, std::string& path) {
  // Only the name part is offered and the folder in path is dropped. The caller's string is
  // overwritten on OK alone.
  TFNOIFile form(owner, ExtractFileName(path));
  if (form.ShowModal() != QDialog::Accepted) return false;
  path = form.Path();
  return true;
}
