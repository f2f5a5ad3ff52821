/*
 * Asks for a month, two dates, an employer, a representative, a carrier and two output names, then
 * writes the two NOI files and a covering letter. The constructor builds the controls and fills
 * them with proposals, so OK can often be clicked straight away. OK checks the input step by step
 * and stops at the first thing that is not in order. The month and year go into run_, which
 * counting, writing and the letter all read, so they must be set before any of these. Until the
 * files are written the form stays open for another try; after that it closes, with or without a
 * letter.
 */
#include "personnel/agencies/forms/sickness_files_form.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "personnel/agencies/forms/digital_records_form.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// Fields 10, 11 and 12 of every record not marked deleted, the non-empty
// ones joined by single blanks; the first selected.
void FillNamesCombo(QComboBox* combo, TableId tableId, const FieldTag (&tags)[3]) {
  combo->clear();
  // The table is walked by position, but fields are read by record id, so the id is looked up for
  // each position that is not deleted.
  for (int n = 0, count = TableRecordCount(tableId); n < count; ++n) {
    if (TableIsDeletedAt(tableId, n)) continue;
    const std::uint32_t id = TableRecordIdAt(tableId, n);
    std::string name;
    for (const FieldTag tag : tags) {
      const std::string part = TableGetFieldText(tableId, id, tag);
      if (part.empty()) continue;
      // The blank goes in only between two non-empty parts: "Георги", "" and "Стоев" give "Георги
      // Стоев".
      if (!name.empty()) name += ' ';
      name += part;
    }
    // The record id is kept with the item, and OK reads it back as the choice. A record with no
    // names still gets an item, with an empty text.
    AddItem(combo, name, id);
  }
  // Selecting -1 leaves an empty list without a choice, which OK then asks the user to make.
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Gives an all-zero date for text that is empty, does not parse or is not a day of the calendar.
// The narrowing casts come after that check, when the day and month are known to fit in a byte.
BenefitDate DateOf(const std::string& text) {
  int day = 0, month = 0, year = 0;
  if (text.empty() || !ParseDate(ValueType::DATE, text, day, month, year) ||
      !IsValidDate(day, month, year))
    return {};
  return {std::uint8_t(day), std::uint8_t(month), std::uint16_t(year)};
}

}  // namespace

// The name is taken relative to the user's home folder. With std::filesystem an absolute name
// would replace that folder altogether, so only plain file names belong here.
std::filesystem::path DefaultNoiFile(std::string_view name) {
  return std::filesystem::path(QDir::homePath().toStdString()) / name;
}

// The names given to the controls are more than labels for testing: OK finds some captions again
// through them, such as LblFile1. The event handlers are connected last, once the controls they
// use exist and are filled.
TFSicknessFiles::TFSicknessFiles(QWidget* owner)
    : FormBase(owner, "FSicknessFiles", " Създаване на файлове за НАП"_cp) {
  RadioPayed = MakeControl<QRadioButton>(this, "RadioPayed", "Изплатени"_cp);
  RadioNotPayed = MakeControl<QRadioButton>(this, "RadioNotPayed", "Начислени"_cp);
  LblPayDate = MakeControl<QLabel>(this, "LblPayDate", "Дата на изплащане"_cp);
  CmbPayFor = MakeControl<QComboBox>(this, "CmbPayFor");
  CmbPayFor->setMaxVisibleItems(24);
  EditPayDate = MakeControl<QLineEdit>(this, "EditPayDate");
  EditCurrentDate = MakeControl<QLineEdit>(this, "EditCurrentDate");
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  CmbRepresentative = MakeControl<QComboBox>(this, "CmbRepresentative");
  CmbCarrier = MakeControl<QComboBox>(this, "CmbCarrier");
  EditFile1 = MakeControl<QLineEdit>(this, "EditFile1");
  EditFile2 = MakeControl<QLineEdit>(this, "EditFile2");
  auto* BtnFile1 = MakeControl<QPushButton>(this, "BtnFile1", "...");
  auto* BtnFile2 = MakeControl<QPushButton>(this, "BtnFile2", "...");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);

  auto* grid = new QGridLayout;
  int row = 0;
  // Adds one captioned row and moves on. The row number is captured by reference, so rows added
  // through this helper and rows added by hand below share one counter.
  const auto line = [&](const char* name, std::string_view caption, QWidget* control,
                        QWidget* extra = nullptr) {
    grid->addWidget(MakeControl<QLabel>(this, name, caption), row, 0);
    grid->addWidget(control, row, 1);
    if (extra) grid->addWidget(extra, row, 2);
    ++row;
  };
  grid->addWidget(MakeControl<QLabel>(this, "LblPayments", "Възнаграждения"_cp), row, 0);
  grid->addWidget(RadioPayed, row, 1);
  // The counter moves on with the last widget of a row. In the rows laid out by hand, the
  // increment therefore has to stay on that widget.
  grid->addWidget(RadioNotPayed, row++, 2);
  line("LblPayFor", "За месец"_cp, CmbPayFor);
  grid->addWidget(LblPayDate, row, 0);
  grid->addWidget(EditPayDate, row++, 1);
  grid->addWidget(MakeControl<QLabel>(this, "LblCurrentDate1", "Дата на подаване на"_cp), row, 0);
  grid->addWidget(EditCurrentDate, row++, 1);
  grid->addWidget(MakeControl<QLabel>(this, "LblCurrentDate2", "Декларация No 1 в НАП"_cp), row++,
                  0);
  line("LblEmployer", "Работодател"_cp, CmbEmployer);
  line("LblRepresentative", "Представляващ"_cp, CmbRepresentative);
  line("LblCarrier", "Приносител"_cp, CmbCarrier);
  line("LblFile1", "Изходен файл 1"_cp, EditFile1, BtnFile1);
  line("LblFile2", "Изходен файл 2"_cp, EditFile2, BtnFile2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  resize(560, 380);

  // Agrees with the caption LblPayDate was created with, so RadioClick need not run at the start.
  RadioPayed->setChecked(true);
  const SystemSettings settings = GetSystemSettings();
  const int currentMonth = settings.CurrentMonth(), currentYear = settings.CurrentYear();
  // Offers the months from April 2012 to December 2015 that lie before the program's current
  // month. With March 2013 as current, the list runs from April 2012 to February 2013, 11 items.
  // The full span is 45 months, so the limit of 120 is not reached.
  for (int month = 4, year = 2012, items = 0;
       year <= 2015 && CompareDates(1, month, year, 1, currentMonth, currentYear) < 0 &&
       items < 120;
       ++items) {
    // Month and year are packed into one number: April 2012 is 2012 * 256 + 4 = 515076. OK takes
    // it apart again with % 256 and / 256. The result is never 0, so 0 can stand for no choice.
    AddItem(CmbPayFor, std::string(MonthNames[std::size_t(month)]) + StrPrintf(" %d", year),
            year * 256 + month);
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  // Proposes the latest month. With an empty list the index is -1, and OK then does nothing.
  CmbPayFor->setCurrentIndex(CmbPayFor->count() - 1);
  // The payment date starts as the first day of the program's current month, and stays blank if no
  // valid month is set. The declaration date below comes from the computer's clock instead.
  SetControlText(EditPayDate, IsValidDate(1, currentMonth, currentYear)
                                  ? FormatDate(1, currentMonth, currentYear)
                                  : std::string());
  const QDate today = QDate::currentDate();
  SetControlText(EditCurrentDate, FormatDate(today.day(), today.month(), today.year()));
  FillEmployerCombo(CmbEmployer, false);
  CmbEmployer->setCurrentIndex(CmbEmployer->count() > 0 ? 0 : -1);
  FillNamesCombo(CmbRepresentative, kTableRepresentatives, kRepresentativeFieldNames);
  FillNamesCombo(CmbCarrier, kTableCarriers, kCarrierFieldNames);
  // The files go to the home folder unless another place is chosen.
  SetControlText(EditFile1, PathToCp1251(DefaultNoiFile(kNoiDocumentsFileName)));
  SetControlText(EditFile2, PathToCp1251(DefaultNoiFile(kNoiSummaryFileName)));

  // The clicked signal comes from the user's click and not from setChecked, so setting a button
  // from code would not update the caption.
  connect(RadioPayed, &QRadioButton::clicked, this, [this] { RadioClick(); });
  connect(RadioNotPayed, &QRadioButton::clicked, this, [this] { RadioClick(); });
  connect(BtnFile1, &QPushButton::clicked, this, [this] { BtnFile1Click(); });
  connect(BtnFile2, &QPushButton::clicked, this, [this] { BtnFile2Click(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSicknessFiles::RadioClick() {
  // OK passes this caption on when it checks the payment date, so the field is named there as the
  // user sees it.
  SetCaption(LblPayDate, RadioPayed->isChecked() ? "Дата на изплащане"_cp.view()
                                                 : "Дата на начисляване"_cp.view());
}

void TFSicknessFiles::BrowseFile(QLineEdit* edit) {
  FileDialogRequest request;
  request.fileName = ControlText(edit);
  request.filter = "Текстови файлове (*.txt)|*.txt|Всички файлове (*.*)|*.*"_cp;
  // An empty result means the dialog was cancelled, and the name in the box stays as it was.
  if (const auto chosen = CurrentPresenter().ShowSaveDialog(this, request))
    SetControlText(edit, *chosen);
}

void TFSicknessFiles::BtnFile1Click() {
  BrowseFile(EditFile1);
}

void TFSicknessFiles::BtnFile2Click() {
  BrowseFile(EditFile2);
}

// Says whether writing may go on. An employee without bank details or an empty count stops it; too
// many documents only bring a notice. It uses run_, so the caller sets the month and year first.
bool TFSicknessFiles::CountDocuments(std::uint32_t employer) {
  const NoiCount count = CountNoiDocuments(employer, run_);
  // The field holds the staff id of the employee concerned, and 0 means there is none. It is
  // tested before the number of documents, so this message takes precedence.
  if (count.withoutBankAccount != 0) {
    std::string name;
    for (const FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName}) {
      if (!name.empty()) name += ' ';
      name += TableGetFieldText(kTableStaff, count.withoutBankAccount, tag);
    }
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr,
                     "Не са въведени атрибутите на банкова сметка за"_cp, name,
                     "Моля, въведете IBAN и BIG."_cp);
    return false;
  }
  if (count.documents == 0) {
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr,
                     "Няма документи за предаване в НОИ."_cp);
    return false;
  }
  // There is no return here, so the files are still written after the notice. The text spells out
  // 50 itself, so a change of kNoiDocumentsPerFile needs a change of the wording too.
  if (count.documents > kNoiDocumentsPerFile)
    ShowMessageLines(
        this, MB_OK | MB_ICONINFORMATION, nullptr,
        "Броят на записите, които трябва да се експортирате по-голям от 50. Процедурата за "
        "създаване на файлове"_cp,
        "и отпечатване на писмо трябва да се повтори няколко"_cp,
        "пъти на различни дискети, така че броя на записите"_cp,
        "в един файл да не е по-голям от 50."_cp);
  return true;
}

void TFSicknessFiles::BtnOkClick() {
  const std::int64_t month = ComboSelectedObject(CmbPayFor);
  if (month == 0) return;
  // Undoes the packing from the constructor: 515076 % 256 is 4 and 515076 / 256 is 2012.
  run_.month = int(month % 256);
  run_.year = int(month / 256);
  std::string payDate, declarationDate;
  // The second check runs only if the first succeeds, so the user deals with one field at a time.
  if (!CheckEditValue(payDate, EditPayDate, ControlText(LblPayDate), ValueType::DATE, false) ||
      !CheckEditValue(declarationDate, EditCurrentDate,
                      ControlText(Control<QLabel>("LblCurrentDate1")), ValueType::DATE, false))
    return;
  NoiLetterData letter;
  letter.employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  letter.representative = std::uint32_t(ComboSelectedObject(CmbRepresentative));
  letter.carrier = std::uint32_t(ComboSelectedObject(CmbCarrier));
  letter.payDate = DateOf(payDate);
  letter.declarationDate = DateOf(declarationDate);
  // Returns nothing, so each test below can show its message and leave OK in a single statement.
  const auto missing = [this](std::string_view text) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, text);
  };
  if (letter.employer == 0) return missing("Моля, изберете работодател"_cp);
  if (letter.representative == 0) return missing("Моля, изберете представляващ"_cp);
  if (letter.carrier == 0) return missing("Моля, изберете приносител"_cp);
  // Comes after the choices are known to be present, since the count is made for the chosen
  // employer and the month in run_.
  if (!CountDocuments(letter.employer)) return;
  std::string file1, file2;
  if (!CheckEditValue(file1, EditFile1, ControlText(Control<QLabel>("LblFile1")), ValueType::TEXT,
                      true) ||
      !CheckEditValue(file2, EditFile2, ControlText(Control<QLabel>("LblFile2")), ValueType::TEXT,
                      true))
    return;
  const std::filesystem::path path1 = PathFromCp1251(file1), path2 = PathFromCp1251(file2);
  // Clears any earlier error, so that the one reported below belongs to this attempt.
  ClearFileError();
  const NoiFilesResult result =
      WriteNoiFiles(path1, path2, letter.employer, letter.representative, letter.carrier, run_);
  // If either file fails, the form stays open and its name can be corrected. When only the marks
  // could not be cleared, both files exist, so the user is told and the work goes on to the
  // letter.
  switch (result) {
    case NoiFilesResult::kFile1Failed:
    case NoiFilesResult::kFile2Failed:
      ShowFileNotCreated(this, result == NoiFilesResult::kFile1Failed ? file1 : file2,
                         LastFileError());
      return;
    case NoiFilesResult::kMarksNotCleared:
      ShowFileWriteError(this, ExpandDataPath("./AbsDocs.dat"));
      break;
    case NoiFilesResult::kWritten:
      break;
  }
  // The form is taken off the screen before the closing messages, but it is not finished yet: its
  // fields and run_ are still needed for the letter, and accept comes at the end.
  hide();
  ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Файловете са създадени успешно."_cp,
                   "Необходимо е и придружително писмо."_cp);
  // The letter goes beside the second file, even when the first was sent to another folder.
  const std::filesystem::path folder = PathFromCp1251(ExtractFolder(file2));
  // No template: the files stand, and no letter follows.
  if (const auto made = MakeCoveringLetter(folder, letter, run_))
    OpenStaffDocument(this, true, *made);
  else if (!TemplateReadable(TemplateFilePath(kNoiLetterTemplate)))
    ShowMissingTemplate(this, TemplateFilePath(kNoiLetterTemplate));
  // Reached even without a letter, because the files themselves have been written.
  accept();
}

// The form lives on the stack, so ShowModal must not return before the form is done with. Its
// result is not passed on to the caller.
void ShowSicknessFiles(QWidget* owner) {
  TFSicknessFiles form(owner);
  form.ShowModal();
}

}  // namespace personnel
