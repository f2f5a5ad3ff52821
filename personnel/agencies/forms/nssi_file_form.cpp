/*
 * Lets the user pick an employer, an appendix and a representative, and writes the benefit
 * documents marked for the file as XML. The combo boxes carry record ids as item objects;
 * employer_ and appendix_ hold the choice the grid was filled for, and documents_ holds the listed
 * documents. A change of either choice refills documents_ and the grid through FillNssiFileGrid.
 * BtnOkClick reads the documents anew, writes the dated file, copies it if another name was
 * chosen, and only then clears the marks. The document tables must be open throughout, which
 * ShowNssiFile sees to.
 */
#include "personnel/agencies/forms/nssi_file_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "personnel/agencies/nssi_data.h"
#include "personnel/agencies/nssi_files.h"
#include "personnel/agencies/nssi_xml.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// Fields 10, 11 and 12 of the record joined by single blanks, the empty ones
// left out.
std::string JoinedName(TableId tableId, std::uint32_t id, const FieldTag (&tags)[3]) {
  std::string name;
  for (const FieldTag tag : tags) {
    const std::string part = TableGetFieldText(tableId, id, tag);
    // The blank is added only between two parts that have text: "Anna", "" and "Dimova" give "Anna
    // Dimova" with one blank.
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

// An empty list is left with no selection, and BtnOkClick goes no further when a required choice
// has id zero.
void SelectFirst(QComboBox* combo) {
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

}  // namespace

// Builds the controls, fills the lists and shows the first grid before any signal is connected, so
// the filling does not run the change handlers.
TFNssiFile::TFNssiFile(QWidget* owner, std::uint32_t employer)
    : FormBase(owner, "FNssiFile", " XML файл за НОИ"_cp) {
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  CmbDocument = MakeControl<QComboBox>(this, "CmbDocument");
  CmbRepresentative = MakeControl<QComboBox>(this, "CmbRepresentative");
  ChkLetter = MakeControl<QCheckBox>(this, "ChkLetter", " Отпечатване на придружително писмо"_cp);
  CmbCarrier = MakeControl<QComboBox>(this, "CmbCarrier");
  EditFile = MakeControl<QLineEdit>(this, "EditFile");
  // Qt applies this limit to text set by the program as well as to typed text, and BtnOkClick
  // takes the path from this field.
  EditFile->setMaxLength(259);
  auto* BtnFile = MakeControl<QPushButton>(this, "BtnFile", "...");
  Grid = MakeControl<StringGrid>(this, "Grid");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  const auto labelled = [&](const char* name, std::string_view caption, QWidget* control) {
    layout->addWidget(MakeControl<QLabel>(this, name, caption));
    layout->addWidget(control);
  };
  labelled("LblEmployer", "Работодател"_cp, CmbEmployer);
  labelled("LblDocument", "Документ"_cp, CmbDocument);
  labelled("LblRepresentative", "Представляващ"_cp, CmbRepresentative);
  layout->addWidget(ChkLetter);
  labelled("LblCarrier", "Приносител"_cp, CmbCarrier);
  layout->addWidget(MakeControl<QLabel>(this, "LblFile", "Изходен файл"_cp));
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditFile, 1);
  fileRow->addWidget(BtnFile);
  layout->addLayout(fileRow);
  layout->addWidget(MakeControl<QLabel>(this, "LblGrid", "Във файла"_cp));
  layout->addWidget(Grid, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  resize(620, 560);

  Grid->SetColCount(6);
  Grid->SetRowCount(2);
  Grid->SetFixedRows(1);
  Grid->SetFixedCols(0);

  // The record id travels with the item, so later code needs neither the list position nor the
  // name, which two employers may share.
  for (int n = 0, count = TableRecordCount(kTableEmployers); n < count; ++n) {
    if (TableIsDeletedAt(kTableEmployers, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    AddItem(CmbEmployer, TableGetFieldText(kTableEmployers, id, kEmployerFieldName), id);
  }
  // A deleted employer is not in the list, so asking for one falls back to the first, as zero
  // does.
  const int given = employer != 0 ? FindItemObject(CmbEmployer, employer) : -1;
  if (given >= 0)
    CmbEmployer->setCurrentIndex(given);
  else
    SelectFirst(CmbEmployer);
  AddItem(CmbDocument, "Приложение 9"_cp, kAppendix9);
  AddItem(CmbDocument, "Приложение 10"_cp, kAppendix10);
  CmbDocument->setCurrentIndex(0);
  // Has to be set before EmployerChanged(), which fills the grid by this appendix, and before
  // ShowDefaultPath(), which builds the file name from it.
  appendix_ = kAppendix9;
  EmployerChanged();
  PurgeOldNssiFiles();
  ShowDefaultPath();

  // Connected last, after the lists have their first selection.
  connect(CmbEmployer, &QComboBox::currentIndexChanged, this, [this] { CmbEmployerChange(); });
  connect(CmbDocument, &QComboBox::currentIndexChanged, this, [this] { CmbDocumentChange(); });
  connect(BtnFile, &QPushButton::clicked, this, [this] { BtnFileClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFNssiFile::CmbEmployerChange() {
  // Choosing the same employer again changes nothing, so the representative and carrier already
  // picked are kept; EmployerChanged() would reset both to the first.
  if (std::uint32_t(ComboSelectedObject(CmbEmployer)) != employer_) EmployerChanged();
}

// Representatives are limited to the chosen employer, while the carriers are the same for all
// employers. The grid is filled last, as it filters by the new employer_.
void TFNssiFile::EmployerChanged() {
  employer_ = std::uint32_t(ComboSelectedObject(CmbEmployer));
  CmbRepresentative->clear();
  for (int n = 0, count = TableRecordCount(kTableRepresentatives); n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableRepresentatives, n);
    if (std::uint32_t(TableGetFieldInt(kTableRepresentatives, id, kRepresentativeFieldEmployer,
                                       4)) != employer_)
      continue;
    AddItem(CmbRepresentative, JoinedName(kTableRepresentatives, id, kRepresentativeFieldNames),
            id);
  }
  SelectFirst(CmbRepresentative);
  CmbCarrier->clear();
  for (int n = 0, count = TableRecordCount(kTableCarriers); n < count; ++n) {
    if (TableIsDeletedAt(kTableCarriers, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableCarriers, n);
    AddItem(CmbCarrier, JoinedName(kTableCarriers, id, kCarrierFieldNames), id);
  }
  SelectFirst(CmbCarrier);
  FillNssiFileGrid();
}

void TFNssiFile::CmbDocumentChange() {
  const auto appendix = std::uint16_t(ComboSelectedObject(CmbDocument));
  // Without this test, choosing the same appendix again would replace a file name the user had
  // typed with the default one.
  if (appendix == appendix_) return;
  appendix_ = appendix;
  ShowDefaultPath();
  FillNssiFileGrid();
}

// Overwrites whatever is in the field. defaultPath_ is kept apart from the field because the file
// is always written there first, whatever name the user gives.
void TFNssiFile::ShowDefaultPath() {
  MakeNssiFilePath(defaultPath_, appendix_);
  SetControlText(EditFile, PathToCp1251(defaultPath_));
}

// Rebuilds documents_ and the grid from the document store. A document is listed if it carries the
// write mark, belongs to the chosen appendix and its employee works for the chosen employer.
void TFNssiFile::FillNssiFileGrid() {
  const std::string_view titles[] = {"",         "Служител"_cp, "Операция"_cp,
                                     "Номер"_cp, "От дата"_cp,  "До дата"_cp};
  for (int col = 0; col < 6; ++col) Grid->SetCell(col, 0, titles[col]);
  documents_.clear();
  for (BenefitDocument& d : ReadBenefitDocuments()) {
    if (!(d.flags & kBenefitWriteToFile) || d.appendix != appendix_) continue;
    // The employer is looked up in the employee's staff record. With employer_ zero this filter is
    // off, but BtnOkClick stops at a zero employer, so such a list is not written.
    if (employer_ != 0 && std::uint32_t(TableGetFieldInt(kTableStaff, d.employee,
                                                         kStaffFieldEmployer, 4)) != employer_)
      continue;
    documents_.push_back(std::move(d));
  }
  SetGridRowCount(*Grid, int(documents_.size()));
  for (std::size_t i = 0; i < documents_.size(); ++i) {
    const BenefitDocument& d = documents_[i];
    // Row 0 holds the titles, so documents_[0] is shown in row 1.
    const int row = int(i) + 1;
    Grid->SetObject(0, row, d.number);
    Grid->SetCell(0, row, std::to_string(row));
    Grid->SetCell(1, row, FormatPersonName(1, d.employee, nullptr, 0));
    Grid->SetCell(2, row, OperationName(d.operation));
    Grid->SetCell(3, row, d.sheetNumber);
    Grid->SetCell(4, row, FormatBenefitDate(d.fromDate));
    Grid->SetCell(5, row, FormatBenefitDate(d.toDate));
  }
  AutoSizeGridColumns(*Grid);
}

void TFNssiFile::BtnFileClick() {
  FileDialogRequest request;
  request.fileName = ControlText(EditFile);
  request.filter = "XML файлове (*.xml)|*.xml|Всички файлове (*.*)|*.*"_cp;
  // A cancelled dialog returns no name, and the field keeps its text.
  if (const auto chosen = CurrentPresenter().ShowSaveDialog(this, request))
    SetControlText(EditFile, *chosen);
}

// Reports the last stored file error. BtnOkClick therefore clears that error before the probe and
// before the write, so an older failure is not given as the reason.
void TFNssiFile::ShowFileError(const std::filesystem::path& path) {
  ShowFileNotCreated(this, PathToCp1251(path), LastFileError());
}

// The order protects the marks: choices, fresh data, file name, overwrite question, dated file,
// copy, and only then the marks. Each return before accept() leaves the form open, and up to the
// loop that clears them the documents still wait for the file.
void TFNssiFile::BtnOkClick() {
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  const auto appendix = std::uint16_t(ComboSelectedObject(CmbDocument));
  const auto representative = std::uint32_t(ComboSelectedObject(CmbRepresentative));
  if (employer == 0 || appendix == 0 || representative == 0) return;
  // The documents are read again: the file carries them as
  // NssiDocuments.stdf holds them now, with what another program corrected,
  // marked or removed since the grid was filled, and the grid shows them.
  OpenNssiDocuments();
  FillNssiFileGrid();
  const auto carrier = std::uint32_t(ComboSelectedObject(CmbCarrier));
  // The carrier matters only for the letter, so its absence stops the work only when the letter is
  // ticked.
  if ((ChkLetter->isChecked() && carrier == 0) || documents_.empty()) return;
  const std::string typed = ControlText(EditFile);
  std::string text = typed;
  TrimSpaces(text);
  // The trimmed name is shown in the field. A name of blanks only thus leaves the field empty and
  // ends here.
  if (text != typed) SetControlText(EditFile, text);
  if (text.empty()) return;
  std::filesystem::path chosen = PathFromCp1251(text);
  // A bare name goes where the default file does.
  if (chosen.is_relative()) chosen = defaultPath_.parent_path() / chosen;

  std::error_code ec;
  // The error code form does not throw. If the check itself fails the result is false, and the
  // probe below then finds and reports the reason.
  if (std::filesystem::exists(chosen, ec)) {
    if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr, "Файлът"_cp,
                         PathToCp1251(chosen), "вече съществува."_cp,
                         "Искате ли да го презапишете?"_cp) != IDOK)
      return;
  } else {
    // The name must take a file before anything is written.
    ClearFileError();
    FileHandle probe = CreateNewFile(chosen);
    if (!probe) {
      ShowFileError(chosen);
      return;
    }
    // The probe is closed and deleted at once, so no empty file is left if a later step stops the
    // work.
    probe.Close();
    (void)DeleteFileRetry(chosen);
  }
  // The file carries the documents as they are once the user has answered:
  // read again after the question.
  OpenNssiDocuments();
  FillNssiFileGrid();
  // While the question was open, another copy may have sent or removed the last document.
  if (documents_.empty()) return;

  ClearFileError();
  // Both writers write to defaultPath_, not to the chosen name. The appendix decides which of the
  // two formats is used.
  const bool written = appendix_ == kAppendix10
                           ? WriteNssiPril10File(defaultPath_, employer, representative, documents_)
                           : WriteNssiXmlFile(defaultPath_, employer, representative, documents_);
  if (!written) {
    ShowFileError(defaultPath_);
    return;
  }
  // Linux names differ by case: only the very same name is the same file.
  if (chosen != defaultPath_) {
    // The finished file is read back and stored whole under the chosen name, so the copy has the
    // same bytes. If this fails the marks are untouched and OK can be pressed again.
    const auto bytes = LoadFileToGlobal(defaultPath_);
    if (!bytes || !WriteFileAtomic(chosen, std::span<const std::uint8_t>(*bytes))) {
      ShowFileError(chosen);
      return;
    }
  }

  // Both counts start at zero and only the one of the current appendix is set: three documents of
  // Appendix 9 give count9 = 3 and count10 = 0.
  NssiLetterData letter{employer, representative, carrier, 0, 0};
  (appendix_ == kAppendix10 ? letter.count10 : letter.count9) = int(documents_.size());
  // In the loop the store call stands before "&& stored", so after one failure the remaining
  // documents are still stored. The other order would skip them.
  bool stored = true;
  for (BenefitDocument& d : documents_) {
    // Keeps the document as it was listed, so that the store can tell the changed mark from the
    // other fields.
    const BenefitDocument shown = d;
    // Clears this one bit and keeps the others. The cast is needed because the operators work on
    // int.
    d.flags = std::uint16_t(d.flags & ~kBenefitWriteToFile);
    // Only the mark goes over the document as the file holds it; one
    // another program removed meanwhile stays removed.
    stored = StoreBenefitDocumentChange(shown, d) != LineStore::kFailed && stored;
  }
  // The file is already complete here, so a failure to store the marks is said but does not hold
  // back the letter or the closing of the form.
  if (!stored) ShowFileWriteError(this, GetNssiDocumentsPath());

  if (ChkLetter->isChecked()) {
    // The letter takes the name of the dated file with the extension rtf and lies beside it, even
    // when the user's copy went elsewhere.
    const std::filesystem::path letterPath = ReplaceFileExt(defaultPath_.string(), "rtf");
    // A missing template gives no letter, and the file stands all the same.
    if (MakeNssiLetter(letterPath, letter))
      (void)OpenInWordProcessor(this, letterPath, StaffWordPath(), &KeepChosenWordPath);
    else if (!TemplateReadable(TemplateFilePath(kNssiLetterTemplate)))
      ShowMissingTemplate(this, TemplateFilePath(kNssiLetterTemplate));
  }
  accept();
}

void ShowNssiFile(QWidget* owner, std::uint32_t employer) {
  // Opened before the form is built, because its constructor already reads the documents.
  OpenNssiDocuments();
  {
    // The inner block destroys the form before the tables it reads from are closed.
    TFNssiFile form(owner, employer);
    form.ShowModal();
  }
  CloseNssiDocuments();
}

}  // namespace personnel
