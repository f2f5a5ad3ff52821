/*
 * Shows two modal dialogs and hooks them, with four other agency commands, into a shared table of
 * handlers. One dialog passes an employer id and a path to WriteNotificationFile, then reports the
 * line count and names the employees who were left out. The other takes an employer and a carrier
 * and fills a letter template through a callback that resolves one field name at a time, then
 * opens the result. Both dialogs keep record ids in their combo entries, so what reaches the
 * tables is an id and not a list position. The letter's counts use the line formatters' refusals
 * as their test.
 */
#include "personnel/agencies/forms/notification_forms.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <string>

#include "personnel/agencies/forms/benefit_documents_form.h"
#include "personnel/agencies/forms/digital_records_form.h"
#include "personnel/agencies/forms/nssi_file_form.h"
#include "personnel/agencies/forms/sickness_files_form.h"
#include "personnel/agencies/notification_file.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// The returned length sets the size of the string, so the zero-filled rest of the 256-character
// buffer does not get into the result.
std::string TableText(TableId tableId, std::uint32_t recordId, FieldTag tag) {
  std::array<char, 256> text{};
  return std::string(text.data(), TableGetFieldString(tableId, recordId, tag, text));
}

// The row has no parent when it is returned. The caller must add it to the form's layout, which
// then owns it.
QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  ok->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// The employees of the file who got no line, by name, after the reason.
std::string SkippedLine(const NotificationFileResult& result, NoticeRefusal reason,
                        std::string_view text) {
  // Stays empty when nobody was skipped for this reason. With employees A and B the result is the
  // text, a space, then "A, B".
  std::string line;
  for (const NotificationFileResult::Skipped& skipped : result.skipped) {
    if (skipped.reason != reason) continue;
    std::string name = FormatPersonName(1, skipped.staffId, nullptr, 0);
    // An employee without a readable name is still reported, by record number, for example "No
    // 17".
    if (name.empty()) name = StrPrintf("No %u", skipped.staffId);
    line += line.empty() ? std::string(text) + " " : std::string(", ");
    line += name;
  }
  return line;
}

// A reason that skipped nobody is passed on as a null message, not as a line of empty text.
MessageText OptionalLine(const std::string& line) {
  return line.empty() ? MessageText(nullptr) : MessageText(line);
}

}  // namespace

std::filesystem::path DefaultNotificationFile() {
  return std::filesystem::path(QDir::homePath().toStdString()) / kNotificationFileName;
}

// ---- the file -------------------------------------------------------------------

TFNOIFile::TFNOIFile(QWidget* owner) : FormBase(owner, "FNOIFile", " Създаване на файл за НОИ"_cp) {
  auto* employerLabel = MakeControl<QLabel>(this, "Label1", "Работодател"_cp);
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  auto* fileLabel = MakeControl<QLabel>(this, "Label2", "Изходен файл"_cp);
  EditFile = MakeControl<QLineEdit>(this, "EditFile");
  auto* BtnFile = MakeControl<QPushButton>(this, "BtnFile", "...");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditFile, 1);
  fileRow->addWidget(BtnFile);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(employerLabel);
  layout->addWidget(CmbEmployer);
  layout->addWidget(fileLabel);
  layout->addLayout(fileRow);
  layout->addLayout(ButtonRow(BtnOk, BtnCancel));
  resize(440, 160);

  // Deleted employers are passed over. Each entry carries its record id, because skipped records
  // make the list position differ from the table index.
  for (int n = 0, count = TableRecordCount(kTableEmployers); n < count; ++n) {
    if (TableIsDeletedAt(kTableEmployers, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    AddItem(CmbEmployer, TableText(kTableEmployers, id, kEmployerFieldName), id);
  }
  CmbEmployer->setCurrentIndex(CmbEmployer->count() > 0 ? 0 : -1);
  SetControlText(EditFile, PathToCp1251(DefaultNotificationFile()));

  connect(BtnFile, &QPushButton::clicked, this, [this] { BtnFileClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The chosen name only replaces the text in the field; nothing is written until OK. A cancelled
// dialog leaves the field as it was.
void TFNOIFile::BtnFileClick() {
  FileDialogRequest request;
  request.fileName = ControlText(EditFile);
  request.filter = "Текстови файлове (*.txt)|*.txt|Всички файлове (*.*)|*.*"_cp;
  if (const auto chosen = CurrentPresenter().ShowSaveDialog(this, request))
    SetControlText(EditFile, *chosen);
}

void TFNOIFile::BtnOkClick() {
  // Id 0 means no employer is chosen: the click then does nothing and the form stays open.
  const auto employer = static_cast<std::uint32_t>(ComboSelectedObject(CmbEmployer));
  if (employer == 0) return;
  std::string text = ControlText(EditFile);
  // Trimming comes before the empty tests below, so a name made only of spaces counts as no name.
  TrimSpaces(text);
  // Text and path are converted with the same code page in both directions. A relative name such
  // as "out.txt" ends up beside the default file, while an absolute path is used as typed.
  std::filesystem::path path = PathFromCp1251(text);
  // A bare name goes where the default file does.
  if (!text.empty() && path.is_relative()) path = DefaultNotificationFile().parent_path() / path;
  // Clears any earlier error first, so that the failure message below cannot show the cause of an
  // older operation. This matters most for an empty name, where no write is attempted.
  ClearFileError();
  const NotificationFileResult result =
      text.empty() ? NotificationFileResult{} : WriteNotificationFile(path, employer);
  if (!result.written) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Грешка при създаване на файл."_cp,
                     FileErrorLine(LastFileError()));
    return;
  }
  // A written file may still lack employees. Each of these two reasons gets its own line in the
  // success message; a skip for another reason would not be named here.
  const std::string unreadable = SkippedLine(result, NoticeRefusal::kUnreadable,
                                             "Без запис, данните не могат да бъдат прочетени:"_cp);
  const std::string broken =
      SkippedLine(result, NoticeRefusal::kFieldBreaker,
                  "Без запис, кавички, запетая или нов ред в кодовете или заплатата:"_cp);
  ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Файлът е създаден успешно."_cp,
                   std::string("Броят на записите е "_cp) + StrPrintf("%d.", result.lines),
                   OptionalLine(unreadable), OptionalLine(broken));
  accept();
}

// ---- the covering letter --------------------------------------------------------

TemplateResult FillCoveringLetter(std::string_view templateName, const LetterRecords& records) {
  // Called with a field's name. A returned fill replaces the field, even with empty text, while
  // nullopt leaves it alone. The records are captured by reference, so the callback must not
  // outlive this call.
  const OwnTemplateFields own =
      [&records](std::string_view name) -> std::optional<TemplateFieldFill> {
    // These names are matched before the table lookup. The notices are counted anew for each of
    // them, so a template with all three runs the count three times.
    if (name == "REC_CNT1" || name == "REC_CNT2" || name == "REC_CNT3") {
      // The notices the file holds: those whose line it refuses are not
      // announced.
      const PendingNotices counts =
          CountPendingNoticesByKind(records.employer, [](std::uint32_t id, bool agreement) {
            // The flag tells whether the id belongs to an agreement or a contract, and so which
            // formatter must judge it. The formatted text itself is not used, only its refusal.
            const NoticeLine line = agreement ? FormatAgreementNotice(id) : FormatContractNotice(id);
            return line.refusal == NoticeRefusal::kNone;
          });
      // With other = 4, kind1 = 1 and kind2 = 0 the three fields become "4", "1" and "0".
      const int count = name == "REC_CNT1"   ? counts.other
                        : name == "REC_CNT2" ? counts.kind1
                                             : counts.kind2;
      return TemplateFieldFill{StrPrintf("%d", count), {}};
    }
    TableId tableId{};
    FieldTag tag{};
    if (!ParseTemplateField(name, tableId, tag)) return std::nullopt;  // stays as typed
    return TemplateFieldFill{FormatLetterField(tableId, tag, records), {}};
  };
  // No employee: the letter's table fields are the chosen records'.
  return MakeDocumentFromTemplate(templateName, kCoveringLetterName, 0, own);
}

// Only builds the controls. Both lists stay empty until the first show event runs FormShow.
TFCarrierSelect::TFCarrierSelect(QWidget* owner)
    : FormBase(owner, "FCarrierSelect", " Придружително писмо"_cp) {
  auto* Label1 = MakeControl<QLabel>(this, "Label1", "Работодател"_cp);
  CBEmployer = MakeControl<QComboBox>(this, "CBEmployer");
  auto* LCarrier = MakeControl<QLabel>(this, "LCarrier", "Приносител"_cp);
  CBCarrier = MakeControl<QComboBox>(this, "CBCarrier");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(CBEmployer);
  layout->addWidget(LCarrier);
  layout->addWidget(CBCarrier);
  layout->addLayout(ButtonRow(BtnOk, BtnCancel));
  resize(380, 160);

  connect(BtnOk, &QPushButton::clicked, this, [this] { BBSaveClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFCarrierSelect::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  if (shown_) return;
  // Set before FormShow, which can put up messages: a show event arriving meanwhile must not start
  // a second filling. Later shows keep the lists and the user's choice.
  shown_ = true;
  FormShow();
}

void TFCarrierSelect::FormShow() {
  CBCarrier->clear();
  for (int n = 0, count = TableRecordCount(kTableCarriers); n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableCarriers, n);
    // The binding needs exactly three names in kCarrierFieldNames; a different number would not
    // compile.
    const auto& [first, middle, last] = kCarrierFieldNames;
    AddItem(CBCarrier,
            TableText(kTableCarriers, id, first) + " " + TableText(kTableCarriers, id, middle) +
                " " + TableText(kTableCarriers, id, last),
            id);
  }
  if (CBCarrier->count() > 0)
    CBCarrier->setCurrentIndex(0);
  else
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Няма въведени приносители"_cp);

  // Filled after the carriers, so with both tables empty the carrier message comes first and the
  // employer message second.
  CBEmployer->clear();
  for (int n = 0, count = TableRecordCount(kTableEmployers); n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    AddItem(CBEmployer, TableText(kTableEmployers, id, kEmployerFieldName), id);
  }
  if (CBEmployer->count() > 0)
    CBEmployer->setCurrentIndex(0);
  else
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Няма въведен работодател"_cp);
}

void TFCarrierSelect::BBSaveClick() {
  LetterRecords records;
  records.employer = static_cast<std::uint32_t>(ComboSelectedObject(CBEmployer));
  records.carrier = static_cast<std::uint32_t>(ComboSelectedObject(CBCarrier));
  // No letter from a missing employer or carrier.
  if (records.employer == 0 || records.carrier == 0) return;
  // The file name comes from a template record, not from the code, and is kept because the message
  // about an unreadable template needs its path too.
  const std::string templateName =
      TableText(kTableDocumentTemplates, kCoveringLetterTemplate, kTemplateFieldFile);
  const TemplateResult result = FillCoveringLetter(templateName, records);
  // An unreadable template has its own message and ends here. Other outcomes go on to
  // OpenMadeDocument, which is told whether the letter was made.
  if (result == TemplateResult::TemplateUnreadable) {
    ShowMissingTemplate(this, TemplateFilePath(templateName));
    accept();
    return;
  }
  // A word processor that is not there, or does not start, is told.
  (void)OpenMadeDocument(this, result == TemplateResult::Made,
                         TemplateDocumentPath(kCoveringLetterName), StaffWordPath(),
                         &KeepChosenWordPath);
  // The form closes whatever the outcome of opening was.
  accept();
}

// Must run before the commands are used, since it fills the shared handlers. Each of the two
// dialogs here is a local object, created anew for each command and destroyed once ShowModal
// returns, so no choice carries over to the next use.
void InstallAgencyForms() {
  AgencyForms& forms = CurrentAgencyForms();
  forms.notificationFile = [](QWidget* owner) {
    TFNOIFile form(owner);
    form.ShowModal();
  };
  forms.coveringLetter = [](QWidget* owner) {
    TFCarrierSelect form(owner);
    form.ShowModal();
  };
  // The command supplies only an owner, so the second argument is fixed at 0 here.
  forms.nssiFile = [](QWidget* owner) { ShowNssiFile(owner, 0); };
  forms.digitalRecords = ShowDigitalRecords;
  forms.sicknessFiles = ShowSicknessFiles;
  forms.documents = ShowDocuments2016;
}

}  // namespace personnel
