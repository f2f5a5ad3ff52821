/*
 * Lets the user choose employer, division, bank and payment, then writes the bank's payment file
 * or prints its list. BBSaveClick() checks the choices, waits for the payslips and packs them with
 * Request() for either way; a file that was written with lines makes its choices the remembered
 * ones. CBBankChange() keeps the file kinds and the proposed name in step with the bank. A second
 * dialog edits the "to send" marks and writes just those the user changed. The free functions at
 * the end open the dialogs and carry the printing.
 */
#include "payroll/banks/forms/bank_file_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/banks/bank_list.h"
#include "payroll/banks/bank_records.h"
#include "payroll/banks/forms/bank_settings_forms.h"
#include "payroll/banks/online_banking.h"
#include "payroll/engine/recalc.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/bank_fields.h"
#include "shared/records/division_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/write_failures.h"
#include "shared/ui/startup_checks.h"
#include "shared/ui/wait_window.h"
#include "shared/values/texts.h"

namespace {

// The payments of the bank files, in the order the screen offers them.
constexpr ComboListEntry kPaymentTypes[] = {
    {kBankPayAdvance, "Изплащане на аванс"_cp.c_str()},
    {kBankPaySalary, "Изплащане на заплата"_cp.c_str()},
    {kBankPayMay24, "ДТВ - 24-ти май"_cp.c_str()},
    {kBankPaySeptember15, "ДТВ - 15-ти септември"_cp.c_str()},
    {kBankPayNovember1, "ДТВ - 1-ви ноември"_cp.c_str()},
    {kBankPayChristmas, "ДТВ - Коледа"_cp.c_str()},
    {kBankPayThirteenthOld, "13-та заплата (до 2023 г.)"_cp.c_str()},
    {kBankPayDifferentiated, "Диференцирано заплащане (до 2023 г.)"_cp.c_str()},
    {kBankPayThirteenth, "13-та заплата"_cp.c_str()},
    {kBankPayResults, "ДТВ - постигнати резултати"_cp.c_str()},
    {0, nullptr},
};

// The second file kind, offered just for banks with an online file; BBSaveClick() knows it by its
// index 1, not by this text.
constexpr std::string_view kOnlineKind = "За on-line банкиране"_cp.view();

// The first letter alone decides, so "Да" and "да" are yes while "Не" and an empty text are no. In
// 1251 a letter is one byte, which is why [0] is enough.
bool IsToSend(std::string_view flag) {
  return !flag.empty() && (flag[0] == "Д"_cp.view()[0] || flag[0] == "д"_cp.view()[0]);
}

QLabel* Label(QWidget* parent, const char* name, std::string_view caption, QWidget* buddy) {
  auto* label = MakeControl<QLabel>(parent, name, caption);
  label->setBuddy(buddy);
  return label;
}

// Any reason other than NoIban reads as "no amount to pay", so a new BankOmission value needs a
// branch of its own here.
std::string OmissionReason(BankOmission reason) {
  return reason == BankOmission::NoIban ? std::string("няма валиден IBAN"_cp)
                                        : std::string("няма сума за плащане"_cp);
}

// Turns the outcome of writing a list into what the user sees: the print program starts just for a
// job that is in place, and its start gives the result.
bool StartList(QWidget* owner, BankListJob written, const std::filesystem::path& job) {
  switch (written) {
    case BankListJob::NobodyChosen:
      // Nobody chosen ends without a message; the caller learns it from the false alone.
      return false;
    case BankListJob::WriteFailed:
      ShowFileWriteError(owner, job);
      return false;
    case BankListJob::Written:
      break;
  }
  return StartPrintProgram(job);
}

}  // namespace

// ---- the screen ----------------------------------------------------------------

TFBankFile::TFBankFile(QWidget* owner)
    : FormBase(owner, "FBankFile", " Експорт на данни за банка"_cp) {
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  CmbDivision = MakeControl<QComboBox>(this, "CmbDivision");
  auto* BtnToSend = MakeControl<QPushButton>(this, "BtnToSend", "За изпращане..."_cp);
  auto* BtnBankData = MakeControl<QPushButton>(this, "BtnBankData", "Още данни..."_cp);
  CBBank = MakeControl<QComboBox>(this, "CBBank");
  // Both radio buttons have the group box as parent, which makes them exclude each other in Qt.
  auto* action = MakeControl<QGroupBox>(this, "GBAction", "Действие"_cp);
  RBFile = MakeControl<QRadioButton>(action, "RBFile", " Създаване на файл с данни за плащане"_cp);
  RBList = MakeControl<QRadioButton>(action, "RBList", " Отпечатване на списък на служителите"_cp);
  // Agrees with the file controls, which start enabled; RBListClick() and RBFileClick() switch
  // them later.
  RBFile->setChecked(true);
  auto* actionLayout = new QVBoxLayout(action);
  actionLayout->addWidget(RBFile);
  actionLayout->addWidget(RBList);
  CBFileType = MakeControl<QComboBox>(this, "CBFileType");
  CmbFileName = MakeControl<QComboBox>(this, "CmbFileName");
  // Editable because the file name may be typed or come from BBrowseClick() as well as from the
  // list.
  CmbFileName->setEditable(true);
  CmbFileName->setMinimumWidth(260);
  BBrowse = MakeControl<QToolButton>(this, "BBrowse");
  BBrowse->setText("...");
  CmbFileType = MakeControl<QComboBox>(this, "CmbFileType");
  auto* BBSave = MakeControl<QPushButton>(this, "BBSave", "ОК"_cp);
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BBSave->setDefault(true);

  auto* grid = new QGridLayout;
  // `row` moves on with the last item of each grid row, so the items before it must use it without
  // the increment.
  int row = 0;
  grid->addWidget(Label(this, "LEmployer", "Работодател"_cp, CmbEmployer), row, 0);
  grid->addWidget(CmbEmployer, row++, 1, 1, 2);
  grid->addWidget(Label(this, "LDivision", "Отдел"_cp, CmbDivision), row, 0);
  grid->addWidget(CmbDivision, row++, 1, 1, 2);
  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(BtnToSend);
  sendRow->addWidget(BtnBankData);
  sendRow->addStretch();
  grid->addLayout(sendRow, row++, 1, 1, 2);
  grid->addWidget(Label(this, "LBank", "Банка"_cp, CBBank), row, 0);
  grid->addWidget(CBBank, row++, 1, 1, 2);
  grid->addWidget(action, row++, 0, 1, 3);
  grid->addWidget(Label(this, "LPayment", "Вид плащане"_cp, CBFileType), row, 0);
  grid->addWidget(CBFileType, row++, 1, 1, 2);
  // Kept as a member, unlike most labels, because it is disabled together with its combo when the
  // list is chosen.
  LFileName = Label(this, "LFileName", "Име на файл"_cp, CmbFileName);
  grid->addWidget(LFileName, row, 0);
  grid->addWidget(CmbFileName, row, 1);
  grid->addWidget(BBrowse, row++, 2);
  LFileType = Label(this, "LFileType", "Вид файл"_cp, CmbFileType);
  grid->addWidget(LFileType, row, 0);
  grid->addWidget(CmbFileType, row++, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BBSave);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Runs after the controls exist and before the signals are connected: filling the combos then
  // calls no handler, and FormCreate() and FormShow() call the needed ones themselves.
  FormCreate();

  connect(CmbEmployer, &QComboBox::currentIndexChanged, this, [this] { CmbEmployerChange(); });
  connect(CBBank, &QComboBox::currentIndexChanged, this, [this] { CBBankChange(); });
  connect(BtnToSend, &QPushButton::clicked, this, &TFBankFile::BtnToSendClick);
  connect(BtnBankData, &QPushButton::clicked, this, &TFBankFile::BtnBankDataClick);
  connect(BBrowse, &QToolButton::clicked, this, &TFBankFile::BBrowseClick);
  connect(RBFile, &QRadioButton::clicked, this, &TFBankFile::RBFileClick);
  connect(RBList, &QRadioButton::clicked, this, &TFBankFile::RBListClick);
  connect(BBSave, &QPushButton::clicked, this, &TFBankFile::BBSaveClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the combos and puts back the choices of the last written file. The bank must be chosen
// before CBBankChange() runs, and the remembered file name must come after it.
void TFBankFile::FormCreate() {
  FillEmployerCombo(CmbEmployer, false);
  if (CmbEmployer->count() > 0) CmbEmployer->setCurrentIndex(0);

  // The banks the employees are paid through, in the order of first
  // appearance; banks 16 and 17 have no file.
  CBBank->clear();
  const int records = TableRecordCount(kTableStaff);
  for (int n = 0; n < records; ++n) {
    if (TableIsDeletedAt(kTableStaff, n)) continue;
    const std::uint32_t staffId = TableRecordIdAt(kTableStaff, n);
    const std::int32_t bank =
        TableGetFieldInt(kTableBankData, staffId, kBankDataFieldPaymentBank, 4);
    // An employee without a bank adds nothing, and a bank already in the combo is not added again:
    // payments through 4, 1, 4, 16 give the items 4 and 1.
    if (bank == 0 || bank == 16 || bank == 17 || FindItemObject(CBBank, bank) >= 0) continue;
    RecordBuffer record{};
    std::string name;
    if (TableReadRecord(kTableBanks, std::uint32_t(bank), record))
      name = GetFieldText(record, kBankFieldName);
    // The name in the Banks table goes first; the catalogue's name stands in when the record is
    // missing or its name is empty.
    if (name.empty()) name = GetBankName(bank);
    AddItem(CBBank, name, bank);
  }
  const SalariesConfig& config = CurrentSalariesConfig();
  const int remembered = FindItemObject(CBBank, config.bankChoice);
  // The remembered bank if some employee is still paid through it, else the first one, else none
  // (-1) when the combo is empty.
  CBBank->setCurrentIndex(remembered >= 0 ? remembered : CBBank->count() > 0 ? 0 : -1);

  FillComboFromList(CBFileType, kPaymentTypes, config.bankPaymentKind);
  CmbFileType->clear();
  // This kind stays for every bank; CBBankChange() adds or takes away the second one behind it.
  AddItem(CmbFileType, "За изпращане в банката"_cp, 0);
  CmbFileType->setCurrentIndex(0);
  // Proposes the default name of the bank, so it has to come before the remembered name is set, or
  // it would replace it.
  CBBankChange();
  // The name of the last file stays proposed while its bank is chosen.
  const std::string rememberedName = config.bankFileName.str();
  if (!rememberedName.empty() && ChosenBank() == config.bankChoice)
    SetControlText(CmbFileName, rememberedName);
}

// Qt sends a show event each time the window is shown, but the first fill and focus must happen
// once, or a later one would reset the chosen division.
void TFBankFile::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
}

// The employer was chosen before its signal was connected, so the divisions are filled here by
// hand. With at most one employer the focus goes on to the first combo that leaves a choice: the
// bank when there are several, else the payment.
void TFBankFile::FormShow() {
  CmbEmployerChange();
  if (CmbEmployer->count() <= 1) {
    if (CBBank->count() > 1)
      FocusControlForInput(CBBank);
    else
      FocusControlForInput(CBFileType);
  }
}

// Starts the divisions afresh with "-", whose value 0 means no limit by division, so a division
// chosen earlier does not outlive a change of employer. Without an employer "-" is all that stays.
void TFBankFile::CmbEmployerChange() {
  CmbDivision->clear();
  AddItem(CmbDivision, "-", 0);
  CmbDivision->setCurrentIndex(0);
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  if (employer == 0) return;
  const int records = TableRecordCount(kTableDivisions);
  for (int n = 0; n < records; ++n) {
    if (TableIsDeletedAt(kTableDivisions, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableDivisions, n);
    RecordBuffer record{};
    if (!TableReadRecord(kTableDivisions, id, record)) continue;
    AddItem(CmbDivision, GetFieldText(record, kDivisionFieldName), id);
  }
}

// The callers take 0 as no bank chosen.
std::int32_t TFBankFile::ChosenBank() const {
  return std::int32_t(ComboSelectedObject(CBBank));
}

void TFBankFile::CBBankChange() {
  const std::int32_t bank = ChosenBank();
  if (HasOnlineBankingFile(bank)) {
    // With the online kind already there nothing is touched, so going from one online bank to
    // another keeps the kind the user chose.
    if (CmbFileType->count() < 2) {
      AddItem(CmbFileType, kOnlineKind, 1);
      CmbFileType->setCurrentIndex(0);
    }
  } else {
    while (CmbFileType->count() > 1) CmbFileType->removeItem(1);
    // A bank without an online file falls back to the first kind, so index 1 cannot stay chosen
    // for it.
    CmbFileType->setCurrentIndex(0);
  }
  // The proposal follows the bank: DefaultBankFileName() gives the name, and the combo's current
  // item, if there is one, becomes the edit text.
  FillDriveCombo(CmbFileName, DefaultBankFileName(bank));
  if (CmbFileName->currentIndex() >= 0)
    SetControlText(CmbFileName, ToCp1251(CmbFileName->currentText()));
}

// The picker gets the employer and division chosen on the screen, so it shows the marks of the
// same people the file would look at.
void TFBankFile::BtnToSendClick() {
  const std::int32_t bank = ChosenBank();
  if (bank == 0) return;
  SelectStaffForBank(this, bank, std::uint32_t(ComboSelectedObject(CmbEmployer)),
                     std::uint32_t(ComboSelectedObject(CmbDivision)));
}

void TFBankFile::BtnBankDataClick() {
  const std::int32_t bank = ChosenBank();
  if (bank == 0) return;
  RecordBuffer record{};
  // A bank known just from the employees, without a record of its own in the Banks table, has
  // nothing to edit and the click does nothing.
  if (!TableReadRecord(kTableBanks, std::uint32_t(bank), record)) return;
  // The record as it was before the dialog; TableUpdateRecord() takes it beside the edited one.
  const RecordBuffer read = record;
  // A failed write is told by the main window, as every table write is.
  const RecordEditorScope writesOnOk;
  if (EditBankRecord(this, record)) static_cast<void>(TableUpdateRecord(kTableBanks, read, record));
}

void TFBankFile::BBrowseClick() {
  FileDialogRequest request;
  request.fileName = ControlText(CmbFileName);
  TrimSpaces(request.fileName);
  const std::optional<std::string> chosen = CurrentPresenter().ShowSaveDialog(this, request);
  // A cancelled dialog gives no value and leaves the name as it was.
  if (chosen) SetControlText(CmbFileName, *chosen);
}

// Undoes RBListClick(), so both must name the same five controls.
void TFBankFile::RBFileClick() {
  for (QWidget* w :
       std::initializer_list<QWidget*>{CmbFileName, LFileName, BBrowse, CmbFileType, LFileType})
    w->setEnabled(true);
}

// The list is printed through a job file of its own and uses neither file name nor file kind.
void TFBankFile::RBListClick() {
  for (QWidget* w :
       std::initializer_list<QWidget*>{CmbFileName, LFileName, BBrowse, CmbFileType, LFileType})
    w->setEnabled(false);
}

// One snapshot of the screen for the file and the list alike; a 0 in employer or division sets no
// limit there.
BankFileRequest TFBankFile::Request() const {
  BankFileRequest request;
  request.bank = ChosenBank();
  request.employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  request.division = std::uint32_t(ComboSelectedObject(CmbDivision));
  request.paymentType = int(ComboSelectedObject(CBFileType));
  return request;
}

// Checks employer, bank and payment first, as both actions need them, and the file name later, for
// the file alone. Each failed check tells the user and leaves the screen open with nothing
// written.
void TFBankFile::BBSaveClick() {
  if (ComboSelectedObject(CmbEmployer) == 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, изберете работодател."_cp);
    return;
  }
  if (ChosenBank() == 0) {
    ShowRequiredField(CBBank, "Банка"_cp);
    return;
  }
  if (ComboSelectedObject(CBFileType) == 0) {
    ShowRequiredField(CBFileType, "Вид плащане"_cp);
    return;
  }
  std::string fileName = ControlText(CmbFileName);
  const std::string typed = fileName;
  TrimSpaces(fileName);
  // Puts the trimmed name back, so the user sees the name that is really used.
  if (fileName != typed) SetControlText(CmbFileName, fileName);
  // The amounts rest on the payslips, so these must be ready before a file or a list is made.
  if (!AwaitPayslips(this)) return;
  const BankFileRequest request = Request();

  // Printing returns before the file checks and before the settings are touched: it asks for no
  // file name and does not change the remembered choices.
  if (RBList->isChecked()) {
    const QWidget* main = MainForm();
    // The job holds 1251 text, so the window's Unicode title is converted; without a main window
    // the title stays empty.
    const std::string title = main ? ToCp1251(main->windowTitle()) : std::string();
    static_cast<void>(PrintBankList(this, request, title, CurrentPrinterSettings()));
    return;
  }
  if (fileName.empty()) {
    ShowRequiredField(CmbFileName, "Име на файл"_cp);
    return;
  }

  BankFileResult result;
  // Both conditions are needed, the bank's ability and the user's choice of the second kind.
  const bool online = HasOnlineBankingFile(request.bank) && CmbFileType->currentIndex() == 1;
  // Refused before anything is opened. A bank that has just the online file passes when that kind
  // is chosen.
  if (!online && !HasBankFileLayout(request.bank)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "Програмата няма формат на файла за тази банка."_cp,
                     "Файлът не е създаден."_cp);
    return;
  }
  // Cleared right before writing, so that LastFileError() below tells of this file and not of an
  // earlier one.
  ClearFileError();
  const bool written = online ? WriteOnlineBankingFile(request, fileName, &result)
                              : WriteBankFile(request, fileName, &result);
  if (!written) {
    ShowFileNotCreated(this, fileName, LastFileError());
    FocusControlForInput(CmbFileName);
    return;
  }
  // A file without lines was created but counts as an error: it is not reported as a success and
  // its choices are not remembered.
  if (result.lines == 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Създаденият файл е празен"_cp,
                     "(не съдържа нито един запис)."_cp);
    return;
  }
  ReportWritten(fileName, result);

  // Reached just after a file with at least one line; FormCreate() reads these three values back
  // when the screen is next opened.
  SalariesConfig& config = CurrentSalariesConfig();
  config.bankChoice = request.bank;
  config.bankPaymentKind = request.paymentType;
  config.bankFileName.assign(fileName);
  // A read-only run still remembers the choices in memory and leaves out just the saving.
  if (!IsReadOnlyRun()) static_cast<void>(SaveSalariesConfig());  // its sink tells a failure
}

// A success may still have left people out; each then gets a line with full name and reason below
// the file name, for example "Мария Петрова - няма валиден IBAN".
void TFBankFile::ReportWritten(const std::string& fileName, const BankFileResult& result) {
  if (result.omitted.empty()) {
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Успешно създаване на файл"_cp,
                     fileName);
    return;
  }
  std::string list;
  for (const BankFileOmission& omission : result.omitted) {
    if (!list.empty()) list += "\r\n";
    list += GetEmployeeFullName(omission.staffId) + " - " + OmissionReason(omission.reason);
  }
  ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Успешно създаване на файл"_cp,
                   fileName, "Не са включени:"_cp, list);
}

// ---- the employee picker ---------------------------------------------------------

TFSelectStaff::TFSelectStaff(QWidget* owner, std::int32_t bank, std::uint32_t employer,
                             std::uint32_t division)
    : FormBase(owner, "FSelectStaff", " Подбор на служители"_cp) {
  auto* label =
      MakeControl<QLabel>(this, "LabelList", "Посочете служителите, за които се изпращат данни"_cp);
  CheckList = MakeControl<QListWidget>(this, "CheckList");
  // Must come before the connects below, which look the two image buttons up by name.
  QHBoxLayout* images = MakeCheckImages(this);
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(CheckList);
  layout->addLayout(images);
  layout->addLayout(buttons);

  // Lists in staff order the employees who pass the filters; 0 as employer or division lets
  // everyone through that filter. The bank compared is the payment bank (field 100), not the bank
  // of the account, which may be another one.
  for (const std::uint32_t staffId : GetStaffOrder()) {
    RecordBuffer staff{};
    if (!TableReadRecord(kTableStaff, staffId, staff) || RecordHasFlag(staff, 1)) continue;
    if (employer != 0 && std::uint32_t(GetFieldInt(staff, kStaffFieldEmployer, 4)) != employer)
      continue;
    if (division != 0 && std::uint32_t(GetFieldInt(staff, kStaffFieldDivision, 4)) != division)
      continue;
    RecordBuffer bankData{};
    if (!TableReadRecord(kTableBankData, staffId, bankData) ||
        GetFieldInt(bankData, kBankDataFieldPaymentBank, 4) != bank)
      continue;
    const bool toSend = IsToSend(GetFieldText(bankData, kBankDataFieldSend));
    AddCheckItem(CheckList, FormatPersonName(1, staffId, nullptr, 0), staffId, toSend);
    // Remembers the mark as shown, so that OK can tell what the user changed from what was there
    // before.
    shown_.Keep(staffId, toSend);
  }

  connect(Control<QToolButton>("ImageCheck"), &QToolButton::clicked, this,
          &TFSelectStaff::BtnAllClick);
  connect(Control<QToolButton>("ImageUncheck"), &QToolButton::clicked, this,
          &TFSelectStaff::BtnNoneClick);
  connect(BtnOk, &QPushButton::clicked, this, &TFSelectStaff::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Changes the ticks alone; the records wait for OK.
void TFSelectStaff::BtnAllClick() {
  CheckAllItems(CheckList, true);
}

void TFSelectStaff::BtnNoneClick() {
  CheckAllItems(CheckList, false);
}

// Goes through the ticks and writes just the marks the user changed, each into a freshly read
// record. Employees whose record has gone meanwhile are gathered and told at the end, without
// holding up the others.
void TFSelectStaff::BtnOkClick() {
  std::string gone;
  for (int i = 0; i < CheckList->count(); ++i) {
    const auto staffId = std::uint32_t(ItemObject(CheckList, i));
    const bool checked = CheckList->item(i)->checkState() == Qt::Checked;
    // An untouched tick is passed over, so a mark altered elsewhere while the picker was open is
    // not set back.
    if (!shown_.Changed(staffId, checked)) continue;
    RecordBuffer bankData{};
    if (!TableReadRecord(kTableBankData, staffId, bankData)) {
      gone += (gone.empty() ? "" : ", ") + ToCp1251(CheckList->item(i)->text());
      continue;
    }
    const bool toSend = IsToSend(GetFieldText(bankData, kBankDataFieldSend));
    // The stored mark may already agree with the tick, and then no write is needed.
    if (toSend != checked) {
      const RecordBuffer read = bankData;
      // Yes is stored as "Да" and no as an empty text, the two forms IsToSend() tells apart.
      SetFieldText(bankData, kBankDataFieldSend, checked ? std::string("Да"_cp) : std::string(), 0);
      // A failed write is told by the main window; the picker stays open.
      if (!TableUpdateRecord(kTableBankData, read, bankData)) return;
    }
    // Moved on after each employee, so when a later write fails and OK is pressed again, those
    // already done are skipped.
    shown_.Keep(staffId, checked);
  }
  if (!gone.empty())
    TellRemovedMeanwhile(this, std::string("Не са записани промените за: "_cp) + gone);
  accept();
}

// ---- entry points ------------------------------------------------------------------

std::string DefaultBankFileName(std::int32_t bank) {
  // The dated names use today's date. For 7 March 2025 bank 9 gives "FP250307.PRO", year first,
  // bank 10 "O070325P.DP0", day first, and bank 15 "UBANK_03.2025.prn" with the full year.
  const BankDate d = BankToday();
  const int yy = d.year - 2000;
  switch (bank) {
    case 2:
      return "MPLSSAL.txt";
    case 5:
      return "Bank.pms";
    case 6:
      return "ZAPDEP.dat";
    case 9:
      return StrPrintf("FP%02d%02d%02d.PRO", yy, d.month, d.day);
    case 10:
      return StrPrintf("O%02d%02d%02dP.DP0", d.day, d.month, yy);
    case 12:
      return StrPrintf("ZP%02d%02d%02d.txt", yy, d.month, d.day);
    case 13:
      return StrPrintf("O%02d%02d%02d.B01", d.day, d.month, yy);
    case 14:
      return StrPrintf("O%02d%02d%02dP.DP1", d.day, d.month, yy);
    case 15:
      return StrPrintf("UBANK_%02d.%04d.prn", d.month, d.year);
    case 19:
      return "BankFile.csv";
    default:
      return "Bank.txt";
  }
}

bool SelectStaffForBank(QWidget* owner, std::int32_t bank, std::uint32_t employer,
                        std::uint32_t division) {
  // Without a bank no picker is opened, and the result is the same as for a cancelled one.
  if (bank == 0) return false;
  TFSelectStaff form(owner, bank, employer, division);
  const RecordEditorScope writesOnOk;
  return form.ShowModal() == QDialog::Accepted;
}

bool PrintBankList(QWidget* owner, const BankFileRequest& request, std::string_view windowTitle,
                   const PrinterSettings& settings) {
  // Banks 12 and 15 go to the standard list, the same split that WriteBankListJob() makes for
  // callers who need the job alone.
  if (request.bank == 12 || request.bank == 15)
    return PrintStandardBankList(owner, request, windowTitle, settings);
  const std::filesystem::path job = GetProgramFolder() / "DataFile.txt";
  // The job is written while the arguments are worked out, so StartList() gets a finished outcome.
  // The path is fixed, so a new list takes the place of the one before.
  return StartList(owner, WriteBankListJob(request, job, windowTitle, settings), job);
}

bool PrintStandardBankList(QWidget* owner, const BankFileRequest& request,
                           std::string_view windowTitle, const PrinterSettings& settings) {
  const std::filesystem::path job = GetProgramFolder() / "DataFile.txt";
  return StartList(owner, WriteStandardBankListJob(request, job, windowTitle, settings), job);
}

void ShowBankFileScreen(QWidget* owner) {
  // Without the payslips the screen does not open at all; BBSaveClick() asks for them again before
  // each file or list.
  if (!AwaitPayslips(owner)) return;
  TFBankFile form(owner);
  form.ShowModal();
}
