/*
 * Lets the user create or change a document template: the number, title and file name of the
 * caller's record go into controls, and OK checks them, puts the file in place and writes them
 * back. FormCreate remembers the file name and whether that file was there; NameTaken and
 * PrepareFile later decide by those values. Saving keeps a fixed order of checks, file, record, so
 * a refusal leaves the record untouched. The file helpers answer with an errno, which lets
 * PrepareFile tell a name clash from other failures.
 */
#include "personnel/records/edit_template.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/messages.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// Ids up to and including 1000 count as built in: their file name is locked and their file is left
// alone on saving. 1001 is the first id whose file may be renamed.
constexpr std::uint32_t kLastBuiltInTemplate = 1000;

std::filesystem::path BlanksFolder() {
  return FindDataFile(GetProgramFolder(), "Blanks");
}

// The existing template file of a name the table holds, or none.
std::optional<std::filesystem::path> ExistingTemplate(std::string_view name) {
  // A name that yields no path and a path without a file give the same empty answer, so callers
  // need a single test.
  const auto path = UserTemplateFile(name);
  return path && FileExists(*path) ? path : std::nullopt;
}

// Case is ignored, so "contract.rtf" clashes with "Contract.rtf". The sizes are compared first
// because the text comparison is given one length for both names.
bool SameFileName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareTextNoCase(a, b, a.size()) == 0;
}

// A new file at the target with the source's bytes, written whole under a
// name of its own and linked in place, so a failed copy leaves no half file
// and a file another program put there meanwhile stays: 0, else the errno
// (EEXIST for such a file).
int CopyTemplateFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  const auto bytes = LoadFileToGlobal(source);
  if (!bytes) return EIO;
  // The staged file lies in the target's own folder because a hard link can't cross file systems.
  // For "New.rtf" and process 1234 it is ".New.rtf.1234".
  const std::filesystem::path staged =
      target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()));
  if (!WriteWholeFile(staged, *bytes)) return EIO;
  // link() fails with EEXIST instead of replacing the target. The errno is taken here, before the
  // removal below can change it; after a success the removal drops just the second name of the
  // same file.
  const int linked = ::link(staged.c_str(), target.c_str()) == 0 ? 0 : errno;
  std::error_code ec;
  std::filesystem::remove(staged, ec);
  return linked;
}

// The template's file moved to the target unless a file is there (another
// program's, or one it renamed its own template to meanwhile): 0, else the
// errno (EEXIST for such a file).
int MoveTemplateFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  // RENAME_NOREPLACE makes the existence check and the rename one step, so no other program can
  // slip a file in between them.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // EINVAL and ENOSYS mean the flag or the call isn't supported here, and the fallback is tried.
  // Other errors, EEXIST among them, are final answers.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the call: linked in place, then the old name goes.
  if (::link(source.c_str(), target.c_str()) != 0) return errno;
  std::error_code ec;
  std::filesystem::remove(source, ec);
  return 0;
}

void Refuse(QLineEdit* edit, MessageText line1, MessageText line2 = {}) {
  ShowMessageLines(edit->window(), MB_OK, nullptr, line1, line2);
  edit->setFocus();
}

}  // namespace

// The record is held as a view of the caller's buffer, so that buffer must outlive the dialog.
// FormCreate runs after the controls are made, since it fills them.
TFEditTemplate::TFEditTemplate(QWidget* owner, bool existing, std::size_t limit, RecordSpan record)
    : FormBase(owner, "FEditTemplate",
               existing ? "Редактиране на шаблон"_cp.view() : "Нов шаблон"_cp.view()),
      existing_(existing),
      limit_(limit),
      record_(record) {
  auto* LCode = MakeControl<QLabel>(this, "LCode", "Номер"_cp);
  auto* LName = MakeControl<QLabel>(this, "LName", "Име"_cp);
  auto* LFile = MakeControl<QLabel>(this, "LFile", "Файл"_cp);
  ECode = MakeControl<QLineEdit>(this, "ECode");
  EName = MakeControl<QLineEdit>(this, "EName");
  EFile = MakeControl<QLineEdit>(this, "EFile");
  BtnOpen = MakeControl<QPushButton>(this, "BtnOpen", "Отвори..."_cp);
  CBFrom = MakeControl<QCheckBox>(this, "CBFrom", " По образец"_cp);
  LBTemplates = MakeControl<QListWidget>(this, "LBTemplates");
  LBTemplates->setEnabled(false);
  auto* BtnSave = MakeControl<QPushButton>(this, "BtnSave", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnSave->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(LCode, 0, 0);
  fields->addWidget(ECode, 0, 1);
  fields->addWidget(LName, 1, 0);
  fields->addWidget(EName, 1, 1);
  fields->addWidget(LFile, 2, 0);
  fields->addWidget(EFile, 2, 1);
  fields->addWidget(BtnOpen, 2, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnSave);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(CBFrom);
  layout->addWidget(LBTemplates);
  layout->addLayout(buttons);

  FormCreate();
  connect(CBFrom, &QCheckBox::clicked, this, &TFEditTemplate::CBFromClick);
  connect(BtnOpen, &QPushButton::clicked, this, &TFEditTemplate::BtnOpenClick);
  connect(BtnSave, &QPushButton::clicked, this, &TFEditTemplate::BtnSaveClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFEditTemplate::FormCreate() {
  if (existing_) {
    CBFrom->setEnabled(false);
    if (GetRecordId(record_) <= kLastBuiltInTemplate) EFile->setEnabled(false);
  }
  SetControlText(ECode, GetFieldText(record_, kTemplateFieldNumber).substr(0, 255));
  SetControlText(EName, GetFieldText(record_, kTemplateFieldTitle).substr(0, 255));
  // Cut to 255 like the text put in the control, so an untouched file field still equals the
  // remembered name.
  previousFile_ = GetFieldText(record_, kTemplateFieldFile).substr(0, 255);
  SetControlText(EFile, previousFile_);
  // Kept apart from the name so that PrepareFile can tell a file that vanished while the dialog
  // was open from one that was already missing.
  previousExisted_ = ExistingTemplate(previousFile_).has_value();
  BtnOpen->setEnabled(previousExisted_);
  const int count = TableRecordCount(kTableDocumentTemplates);
  // Lists just the templates whose file exists. Each item carries its record id, because rows and
  // table positions drift apart when a record is skipped: if the first record has no file, row 0
  // is the second record.
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableDocumentTemplates, n);
    if (!ExistingTemplate(TableGetFieldText(kTableDocumentTemplates, id, kTemplateFieldFile)))
      continue;
    AddItem(LBTemplates, TableGetFieldText(kTableDocumentTemplates, id, kTemplateFieldTitle), id);
  }
}

void TFEditTemplate::CBFromClick() {
  LBTemplates->setEnabled(CBFrom->isChecked());
}

// Opens the name now in the field, which may have been edited since the dialog was filled.
void TFEditTemplate::BtnOpenClick() {
  OpenBlankInWord(ControlText(EFile), this);
}

bool TFEditTemplate::NameTaken(const std::string& fileName) const {
  const std::uint32_t own = GetRecordId(record_);
  const int count = TableRecordCount(kTableDocumentTemplates);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableDocumentTemplates, n);
    // An edited record doesn't clash with itself. A new one has no stored row to leave out, so
    // every record is compared.
    if ((!existing_ || id != own) &&
        SameFileName(TableGetFieldText(kTableDocumentTemplates, id, kTemplateFieldFile), fileName))
      return true;
  }
  // The record's own file keeps its name; any other file of that name in
  // Blanks belongs to something else.
  return !(existing_ && SameFileName(fileName, previousFile_)) &&
         FileExists(FindDataFile(BlanksFolder(), fileName));
}

// The record is written last, after the checks and the file step, so each early return leaves both
// the buffer and the open dialog as they were.
void TFEditTemplate::BtnSaveClick() {
  if (ControlText(EName).empty()) return Refuse(EName, "Невалидно име на шаблон"_cp);
  std::string file = ControlText(EFile);
  // Tested before the cut below: ".rtf" would otherwise shrink to an empty name and come back as
  // ".rtf".
  if (file.empty() || file.front() == '.') return Refuse(EFile, "Невалидно име на файл"_cp);
  // Cuts at the first dot, so "Leave_2.doc" becomes "Leave_2.rtf" and "a.b.doc" becomes "a.rtf".
  // The field then shows the name that is really checked and stored.
  if (const auto dot = file.find('.'); dot != std::string::npos) file.resize(dot);
  file += ".rtf";
  SetControlText(EFile, file);
  if (!IsTemplateFileName(file)) return Refuse(EFile, "Невалидно име на файл"_cp);
  const bool fromSample = CBFrom->isChecked();
  if (fromSample && LBTemplates->currentRow() < 0) {
    ShowMessageLines(this, MB_OK, nullptr, "Не е избран образец"_cp);
    return;
  }
  // False just for an existing record with an id up to 1000, which skips both the clash check and
  // the file step.
  const bool prepare = !existing_ || GetRecordId(record_) > kLastBuiltInTemplate;
  // A template never takes over the file of another one.
  if (prepare && NameTaken(file))
    return Refuse(EFile, "Невалидно име на файл"_cp, "Файл с това име вече съществува."_cp);
  if (prepare && !PrepareFile(file)) return;
  SetFieldText(record_, kTemplateFieldNumber, ControlText(ECode), limit_);
  SetFieldText(record_, kTemplateFieldTitle, ControlText(EName), limit_);
  SetFieldText(record_, kTemplateFieldFile, file, limit_);
  accept();
}

// Tries the sources in order: the chosen sample, the record's previous file, then "Main.rtf". A
// previous file is moved, the other two are copied. True means the target is in place and the
// record may be written.
bool TFEditTemplate::PrepareFile(const std::string& fileName) {
  const std::filesystem::path blanks = BlanksFolder();
  const std::filesystem::path target = blanks / fileName;
  std::optional<std::filesystem::path> source;
  int error = 0;
  if (CBFrom->isChecked()) {
    const auto sample =
        static_cast<std::uint32_t>(ItemObject(LBTemplates, LBTemplates->currentRow()));
    // The sample's file may have gone since the list was filled. Then source stays empty, error
    // stays 0 and the general message at the end is shown.
    source =
        ExistingTemplate(TableGetFieldText(kTableDocumentTemplates, sample, kTemplateFieldFile));
  } else if (const auto previous = ExistingTemplate(previousFile_)) {
    if (*previous == target) return true;
    // If the move fails, source is still empty, so the copy is skipped and this error picks the
    // message.
    error = MoveTemplateFile(*previous, target);
    if (error == 0) return true;
  } else if (previousExisted_) {
    // Another program renamed or removed the file since the dialog opened:
    // no new blank takes its place.
    ShowMessageLines(this, MB_OK, nullptr, "Файлът на шаблона е променен от друга програма."_cp,
                     "Промяната не е съхранена."_cp);
    return false;
  } else {
    // Reached by a new template without a sample, and by a record whose file was already missing
    // when the dialog opened.
    source = FindDataFile(blanks, "Main.rtf");
  }
  if (source) {
    error = CopyTemplateFile(*source, target);
    if (error == 0) return true;
  }
  // Another program put a file of that name there meanwhile.
  if (error == EEXIST) {
    Refuse(EFile, "Невалидно име на файл"_cp, "Файл с това име вече съществува."_cp);
    return false;
  }
  ShowMessageLines(this, MB_OK, nullptr, "Грешка"_cp);
  return false;
}

// The size limit is the full record buffer size, so the span passed in has to cover a buffer of
// that size. On true the record already holds the new texts.
bool ShowEditTemplate(QWidget* owner, RecordSpan record, bool existing) {
  TFEditTemplate form(owner, existing, kRecordBufferSize, record);
  return form.ShowModal() == QDialog::Accepted;
}

void InstallEditTemplate() {
  CurrentRecordDialogs().templateRecord = &ShowEditTemplate;
}

}  // namespace personnel
