// TFMain of the personnel program: the record commands (new, edit, delete,
// an employee moved to "Напуснали" and back, a second record) and the
// commands that open the dialogs of the rest of the system.
#include <QCoreApplication>
#include <QDir>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "personnel/agencies/nssi_data.h"
#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/records/month_form.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/files.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/export_table.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/write_failures.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/word_path.h"
#include "shared/ui/zip_files.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// What a second record takes over from the person's record: texts (up to
// 127 characters) and 4-byte numbers, then IBAN and BIC.
constexpr FieldTag kCopiedTexts[] = {
    kStaffFieldFirstName,       kStaffFieldMiddleName,        kStaffFieldLastName,
    kStaffFieldPersonalNumber,  kStaffFieldSpecialityService, kStaffFieldTotalService,
    kStaffFieldReducedCapacity, kStaffFieldAddressNumber,     kStaffFieldAddressStreet,
    kStaffFieldAddressPlace,    kStaffFieldOfficePhone,       kStaffFieldHomePhone,
    kStaffFieldMobilePhone};
constexpr FieldTag kCopiedNumbers[] = {kStaffFieldSex,
                                       kStaffFieldEducation,
                                       kStaffFieldFirstSpeciality,
                                       kStaffFieldSecondSpeciality,
                                       kStaffFieldDegree,
                                       kStaffFieldEmployer,
                                       kStaffFieldRegion};
constexpr FieldTag kCopiedAfter[] = {kStaffFieldIban, kStaffFieldBic};
constexpr std::size_t kMaxCopiedText = 127;

bool IsListTable(TableId table) {
  return table == kTableDivisions || table == kTablePositions || table == kTableCategories ||
         table == kTableEducation || table == kTableSpecialities || table == kTableDegrees;
}

bool IsStaffTable(TableId table) {
  return table == kTableStaff || table == kTableContracts || table == kTableAnnexes;
}

std::string StaffText(ConstRecordSpan record, FieldTag tag, std::size_t maximum = 255) {
  std::string text = GetFieldText(record, tag);
  if (text.size() > maximum) text.resize(maximum);
  return text;
}

bool IsMainRecord(ConstRecordSpan record) {
  const std::string kind = StaffText(record, kStaffFieldContractKind);
  return kind.size() == 1 && kind != "2";
}

bool IsLeft(ConstRecordSpan record) {
  return RecordHasFlag(record, kRecordDeleted);
}

}  // namespace

std::filesystem::path OwnProgramPath() {
  const QString path = QCoreApplication::applicationFilePath();
  return path.isEmpty() ? GetProgramFolder() / "Staff" : std::filesystem::path(path.toStdString());
}

ProgramStarter& RestartStarter() {
  static ProgramStarter starter = [](const std::filesystem::path& program) {
    return RunWithArgs(program);
  };
  return starter;
}

// ---- record commands ------------------------------------------------------------

void TFMain::StoreEmployeeContracts(std::uint32_t id) {
  // The card's contract and agreement belong to the employee just stored.
  SetRecordId(id, *contractBuffer_);
  SetRecordId(id, *agreementBuffer_);
  // A write that fails is told through its table event.
  (void)TableWriteRecord(kTableContracts, *contractBuffer_);
  (void)TableWriteRecord(kTableAnnexes, *agreementBuffer_);
}

bool TFMain::EditTableRecord(TableId table, RecordSpan record, bool existing) {
  // The professions are a code list when new, an insurance group after.
  if (IsListTable(table) || (table == kTableProfessions && !existing))
    return EditListRecord(this, record, NodeCaption(), table);
  switch (table) {
    case kTableProfessions:
      return EditInsuranceGroup(this, record);
    case kTableContractTypes:
      return EditContractReason(this, record);
    case kTableEmployers:
      return EditEmployer(this, record);
    case kTableCarriers:
      return EditCarrier(this, record);
    case kTableRepresentatives:
      return EditRepresentative(this, record);
    default:
      return false;
  }
}

void TFMain::NNewClick() {
  CurrentStaffSettings().lastCardPage = 0;
  RecordBuffer& record = *staffBuffer_;
  record.fill(0);
  const TableId table = tag_;
  if (table == kTableStaff) {
    if (TableRecordCount(kTableEmployers) == 0) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "За да въведете служител, трябва"_cp,
                       "да е въведен поне един работодател."_cp);
      return;
    }
    contractBuffer_->fill(0);
    agreementBuffer_->fill(0);
    TableNewRecordHeader(kTableStaff, record);
    TableNewRecordHeader(kTableContracts, *contractBuffer_);
    TableNewRecordHeader(kTableAnnexes, *agreementBuffer_);
    SetFieldText(record, kStaffFieldContractKind, "1", kRecordBufferSize);
    auto work = std::make_unique<RecordBuffer>();
    if (!EditStaffCard(this, record, *contractBuffer_, *agreementBuffer_, *work)) return;
    if (StoreStaffWithCheckedKey(record, nullptr)) {
      StoreEmployeeContracts(GetRecordId(record));
      (void)CommitEmployeeChildren(this, GetRecordId(record), *work);  // a failure is said
    }
    return;
  }
  TableNewRecordHeader(table, record);
  if (table == kTableDocumentTemplates) {
    if (EditTemplateRecord(this, record, false) &&
        TableWriteRecord(kTableDocumentTemplates, record))
      OpenBlankInWord(StaffText(record, kTemplateFieldFile), this);
    return;
  }
  if (table == kTablePaymentKinds) {
    SetRecordId(0, record);
    // The code shown when the dialog opened is taken again at the store:
    // another copy may have added a kind under it meanwhile.
    if (EditAbsenceKind(this, record))
      (void)AddRecordWithNewCode(this, kTablePaymentKinds, record, kFirstUserAbsenceKind,
                                 kLastUserAbsenceKind);
    return;
  }
  const bool ok = EditTableRecord(table, record, false);
  if (ok) (void)TableAddRecord(table, record);  // a failure is told by its event
}

void TFMain::NEditClick() {
  const std::uint32_t id = CurrentRowId();
  RecordBuffer& record = *staffBuffer_;
  const TableId table = tag_;
  if (id == 0 || !TableReadRecord(table, id, record)) return;
  // What the other program stores in the record meanwhile stays: only what
  // the editor changed is written over it.
  const RecordBuffer read = record;
  if (table == kTableStaff) {
    bool contractRead = false, agreementRead = false;
    for (auto [contractTable, buffer, wasRead] :
         {std::tuple{kTableContracts, contractBuffer_.get(), &contractRead},
          std::tuple{kTableAnnexes, agreementBuffer_.get(), &agreementRead}}) {
      *wasRead = TableReadRecord(contractTable, id, *buffer);
      if (*wasRead) continue;
      buffer->fill(0);
      TableNewRecordHeader(contractTable, *buffer);
      SetRecordId(id, *buffer);
    }
    const RecordBuffer readContract = *contractBuffer_, readAgreement = *agreementBuffer_;
    scratchBuffer_->fill(0);
    if (!EditStaffCard(this, record, *contractBuffer_, *agreementBuffer_, *scratchBuffer_)) return;
    (void)CommitEmployeeChildren(this, id, *scratchBuffer_);  // a failure is said
    // What the payroll program stored meanwhile stays.
    if (StoreStaffWithCheckedKey(record, &read)) {
      // A write that fails is told through its table event.
      (void)TableWriteRecord(kTableContracts, StoreBase(contractRead, readContract),
                             *contractBuffer_);
      (void)TableWriteRecord(kTableAnnexes, StoreBase(agreementRead, readAgreement),
                             *agreementBuffer_);
    }
    return;
  }
  const bool ok = table == kTableDocumentTemplates ? EditTemplateRecord(this, record, true)
                  : table == kTablePaymentKinds    ? EditAbsenceKind(this, record)
                                                   : EditTableRecord(table, record, true);
  if (ok) (void)TableUpdateRecord(table, read, record);  // a failure is told by its event
}

void TFMain::NDeleteClick() {
  const std::uint32_t id = CurrentRowId();
  RecordBuffer& record = *staffBuffer_;
  const TableId table = tag_;
  if (id == 0 || !TableReadRecord(table, id, record)) return;
  const auto refuse = [this](MessageText line1, MessageText line2 = {}) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, line1, line2);
  };
  const auto ask = [this](MessageText line1, MessageText line2, MessageText line3,
                          MessageText line4 = {}) {
    return ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr, line1,
                            line2, line3, line4) == IDOK;
  };

  if (table == kTablePaymentKinds) {
    if (id < 13000 || id > 13999) {
      refuse("Избраното отсъствие е служебно"_cp, "и не може да бъде изтрито."_cp);
      return;
    }
    if (ask("Избраното отсъствие ще бъде изтрито."_cp, "Искате ли да продължите?"_cp, nullptr))
      (void)TableMarkDeleted(kTablePaymentKinds, record);  // a failure is told by its event
    return;
  }
  // Why the employer must stay, asked of the tables as they are: before the
  // question, and again under the writer's lock at the removal, where
  // another copy may have added an employee of his meanwhile.
  // The reason is told outside the lock.
  enum class Stays { No, LastEmployer, HasStaff };
  const auto employerStays = [id]() {
    if (TableRecordCount(kTableEmployers) <= 1) return Stays::LastEmployer;
    std::array<std::uint8_t, 4> employer{};
    WriteU32(employer.data(), id);
    // Left employees count as well.
    if (TableFindByField(kTableStaff, kStaffFieldEmployer, employer, 0) >= 0)
      return Stays::HasStaff;
    return Stays::No;
  };
  const auto refuseEmployer = [&refuse](Stays why) {
    if (why == Stays::LastEmployer)
      refuse("В системата трябва да има"_cp, "поне един работодател."_cp);
    else if (why == Stays::HasStaff)
      refuse("Към този работодател има въведени служители."_cp,
             "Записът не може да бъде изтрит."_cp);
    return why != Stays::No;
  };
  if (table == kTableEmployers && refuseEmployer(employerStays())) return;
  if (table == kTableDocumentTemplates && id <= 1000) {
    refuse("Шаблонът е служебен и"_cp, "не може да бъде изтрит."_cp);
    return;
  }
  if (table == kTableContractTypes && id >= 1 && id <= 16) {
    refuse("Този запис не може да бъде изтрит."_cp);
    return;
  }
  if (table == kTableStaff) {
    if (ask("Данните за"_cp, FormatPersonName(1, id, nullptr, 0),
            "ще бъдат изтрити физически от твърдия диск."_cp, "Искате ли да продължите?"_cp))
      (void)TableRemoveRecord(kTableStaff, record);  // a failure is told by its event
    return;
  }
  if (!ask("Записът ще бъде изтрит физически"_cp, "от твърдия диск."_cp,
           "Искате ли да продължите?"_cp))
    return;
  if (table == kTableDocumentTemplates) {
    // Only a plain template name of Blanks: the field comes from a data
    // file and never names a file elsewhere.
    if (const auto file = UserTemplateFile(StaffText(record, kTemplateFieldFile)))
      (void)DeleteFileRetry(*file);  // a file that stays is harmless
  }
  if (table == kTableEmployers) {
    // Checked again while no other copy may store an employee or remove an
    // employer (the staff's write lock, then the employers', as their link
    // goes), in one step with the removal: of two copies removing each one
    // of the last two employers, the second finds one left.
    Stays why = Stays::No;
    (void)FollowTableFiles();
    (void)TableWithWriteLock(kTableStaff, [&] {
      return TableWithWriteLock(kTableEmployers, [&] {
        why = employerStays();
        // A failure is told by its event.
        return why == Stays::No && TableRemoveRecord(kTableEmployers, record);
      });
    });
    (void)refuseEmployer(why);
    return;
  }
  (void)TableRemoveRecord(table, record);  // a failure is told by its event
}

void TFMain::NDiscardClick() {
  const std::uint32_t id = CurrentRowId();
  RecordBuffer& record = *staffBuffer_;
  if (!IsStaffTable(shownTable_) || id == 0 || !TableReadRecord(kTableStaff, id, record)) return;
  if (IsLeft(record)) return;
  // Why the employee may not be moved, asked of his record as the table
  // holds it: before the question, and again under the writer's lock at
  // the move, where another program may have changed it meanwhile.  The
  // reason is told outside the lock.
  enum class Stays { No, Left, SecondRecord, NoLeaveDate };
  const auto employeeStays = [](ConstRecordSpan r) {
    if (IsLeft(r)) return Stays::Left;
    if (IsMainRecord(r)) {
      const auto second = std::uint32_t(GetFieldInt(r, kStaffFieldLinkedRecord, 4));
      if (second != 0 && TableIndexOfId(kTableStaff, second) >= 0 &&
          !TableIsDeleted(kTableStaff, second))
        return Stays::SecondRecord;
    }
    const std::string leaveDate = StaffText(r, kStaffFieldLeaveDate);
    int day = 0, month = 0, year = 0;
    if (leaveDate.size() != 10 || !ParseDate(ValueType::DATE, leaveDate, day, month, year) ||
        !IsValidDate(day, month, year))
      return Stays::NoLeaveDate;
    return Stays::No;
  };
  const auto refuse = [this](Stays why) {
    if (why == Stays::SecondRecord)
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                       "Служителят не може да бъде преместен в \"Напуснали\""_cp,
                       "защото за него има втори запис."_cp);
    else if (why == Stays::NoLeaveDate)
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Не е въведена дата на напускане"_cp,
                       "за избрания служител."_cp);
    return why != Stays::No;
  };
  if (refuse(employeeStays(record))) return;
  if (ShowMessageLines(
          this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
          std::string("Данните за служителя "_cp.view()) + FormatPersonName(1, id, nullptr, 0),
          "не трябва да бъдат премествани в таблицата \"Напуснали\""_cp,
          "преди да са му изплатени всички дължими суми"_cp,
          "и да са предадени декларации 1 и 6."_cp, "Искате ли да продължите?"_cp) != IDOK)
    return;
  const int row = grid_->Row();
  Stays why = Stays::No;
  bool locked = false, found = false;
  const bool moved = TableWithWriteLock(kTableStaff, [&] {
    locked = true;
    found = TableReadRecord(kTableStaff, id, record);
    if (!found || (why = employeeStays(record)) != Stays::No) return false;
    const RecordBuffer read = record;
    record[0] |= kRecordDeleted;
    // A failure is told by its event.
    return TableUpdateRecord(kTableStaff, read, record);
  });
  if (moved) DeleteGridRow(*grid_, row);
  else if (locked && !found) TellRecordRemoved(this);
  else (void)refuse(why);
}

void TFMain::NRestoreClick() {
  const std::uint32_t id = CurrentRowId();
  RecordBuffer& record = *staffBuffer_;
  if (tag_ != kTableStaff || id == 0 || !TableReadRecord(kTableStaff, id, record) ||
      !IsLeft(record))
    return;
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
                       "Данните за служителя"_cp, FormatPersonName(0, id, nullptr, 0),
                       "ще бъдат възстановени."_cp, "Искате ли да продължите?"_cp) != IDOK)
    return;
  if (TableRestoreRecord(kTableStaff, record)) tree_->setCurrentItem(tree_->topLevelItem(0));
}

void TFMain::NSecondRecordClick() {
  const std::uint32_t id = CurrentRowId();
  RecordBuffer& person = *scratchBuffer_;
  if (id == 0 || !TableReadRecord(kTableStaff, id, person)) return;
  CurrentStaffSettings().lastCardPage = 0;

  RecordBuffer& record = *staffBuffer_;
  record.fill(0);
  contractBuffer_->fill(0);
  agreementBuffer_->fill(0);
  TableNewRecordHeader(kTableStaff, record);
  TableNewRecordHeader(kTableContracts, *contractBuffer_);
  TableNewRecordHeader(kTableAnnexes, *agreementBuffer_);
  SetFieldText(record, kStaffFieldContractKind, "2", kRecordBufferSize);
  SetFieldInt(record, kStaffFieldLinkedRecord, std::int32_t(id), 4, kRecordBufferSize);

  const auto copyText = [&](FieldTag tag) {
    std::array<std::uint8_t, kMaxCopiedText> text{};
    const std::size_t n = GetField(person, tag, text);
    if (n > 0) SetField(record, tag, text.data(), n, kRecordBufferSize);
  };
  ColumnDescriptor column;
  for (int n = 0; TableGetColumnAt(kTableStaff, n, column); ++n) {
    const FieldTag tag = column.Tag();
    if (std::ranges::find(kCopiedTexts, tag) != std::end(kCopiedTexts) ||
        tag >= kStaffFieldFirstUserColumn) {
      copyText(tag);
    } else if (std::ranges::find(kCopiedNumbers, tag) != std::end(kCopiedNumbers)) {
      std::array<std::uint8_t, 4> number{};
      if (GetField(person, tag, number) == number.size())
        SetField(record, tag, number.data(), number.size(), kRecordBufferSize);
    }
  }
  for (FieldTag tag : kCopiedAfter) copyText(tag);

  auto work = std::make_unique<RecordBuffer>();
  if (!EditStaffCard(this, record, *contractBuffer_, *agreementBuffer_, *work)) return;
  if (StoreStaffWithCheckedKey(record, nullptr)) {
    StoreEmployeeContracts(GetRecordId(record));
    (void)CommitEmployeeChildren(this, GetRecordId(record), *work);  // a failure is said
  }
}

namespace {

// Whether another record of the same employer has the staff record's
// personal number (field 150), other than the two records of one person
// that point at each other: whether that record has left, when one has.
std::optional<bool> EgnTakenBy(ConstRecordSpan record) {
  const std::string egn = StaffText(record, kStaffFieldPersonalNumber, 10);
  if (egn.empty()) return std::nullopt;
  const std::uint32_t id = GetRecordId(record);
  const std::int32_t employer = GetFieldInt(record, kStaffFieldEmployer, 4);
  const std::string kind = StaffText(record, kStaffFieldContractKind);
  const auto linked = std::uint32_t(GetFieldInt(record, kStaffFieldLinkedRecord, 4));
  RecordBuffer other{};
  for (int n = TableFindByField(kTableStaff, kStaffFieldPersonalNumber, egn, 0); n >= 0;
       n = TableFindByField(kTableStaff, kStaffFieldPersonalNumber, egn, n + 1)) {
    const std::uint32_t otherId = TableRecordIdAt(kTableStaff, n);
    if (otherId == id || !TableReadRecord(kTableStaff, otherId, other)) continue;
    if (GetFieldInt(other, kStaffFieldEmployer, 4) != employer) continue;
    const bool otherLeft = IsLeft(other);
    bool conflict = false;
    if (StaffText(other, kStaffFieldContractKind) == kind)
      conflict = true;
    else if (kind != "1")
      conflict = linked != otherId;
    else
      conflict = !otherLeft && std::uint32_t(GetFieldInt(other, kStaffFieldLinkedRecord, 4)) != id;
    if (conflict) return otherLeft;
  }
  return std::nullopt;
}

void TellEgnTaken(bool otherLeft) {
  ShowMessageLines(nullptr, MB_OK | MB_ICONERROR, nullptr,
                   otherLeft ? "Съществува служител с такова ЕГН в таблицата 'Напуснали'!"_cp.view()
                             : "Съществува служител с такова ЕГН!"_cp.view());
}

// The fields of the key a staff record's personal number is checked by.
bool StaffKeyChanged(ConstRecordSpan read, ConstRecordSpan record) {
  for (const FieldTag tag : {kStaffFieldPersonalNumber, kStaffFieldEmployer,
                             kStaffFieldContractKind, kStaffFieldLinkedRecord}) {
    std::array<std::uint8_t, 64> a{}, b{};
    if (GetField(read, tag, a) != GetField(record, tag, b) || a != b) return true;
  }
  return false;
}

}  // namespace

bool CheckEgnUnique(ConstRecordSpan record) {
  const std::optional<bool> taken = EgnTakenBy(record);
  if (taken) TellEgnTaken(*taken);
  return taken.has_value();
}

bool StoreStaffWithCheckedKey(RecordSpan record, const RecordBuffer* read) {
  std::optional<bool> taken;
  bool stored = false;
  if (!read) {
    stored = TableAddCheckedRecord(kTableStaff, record, [&](RecordSpan r) {
               taken = EgnTakenBy(r);
               return !taken;
             }) == CheckedWrite::Written;
  } else {
    const bool check = StaffKeyChanged(*read, record);
    stored = TableWithWriteLock(kTableStaff, [&] {
      if (check && (taken = EgnTakenBy(record))) return false;
      return TableUpdateRecord(kTableStaff, *read, record);
    });
  }
  if (taken) TellEgnTaken(*taken);
  return stored;
}

// ---- other commands -------------------------------------------------------------

void TFMain::NZipClick() {
  // The files are copied as they are: no worker writes meanwhile.
  PauseAbsenceWorker();
  CloseNssiTextTables();
  CloseStaffExchangeFiles();
  ShowZipFiles(this);
  ReopenNssiTextTables();
  ResumeAbsenceWorker();
}

void TFMain::NUnzipClick() {
  PauseAbsenceWorker();
  CloseNssiTextTables();
  CloseStaffExchangeFiles();
  // The table events of the restore wait until it is over.
  eventSink_->Hold();
  if (!RestoreFromZip(this)) {
    eventSink_->Release();
    ReopenNssiTextTables();
    ResumeAbsenceWorker();
    return;
  }
  // The data on disk are the restored ones: the program closes without
  // writing what it holds and starts again on them.
  restartOnClose_ = true;
  eventSink_->PostCall([this] { close(); });
  eventSink_->Release();
}

void TFMain::NSetMonthClick() {
  if (!ShowCurrentMonthDialog(this)) return;
  SetDateInputDefaults(0, GetSystemSettings().CurrentYear(), 1900, 2100);
  ShowCurrentMonth();
}

void TFMain::NPrintTableClick() {
  if (!tree_->currentItem()) return;
  const std::filesystem::path job = GetProgramFolder() / "Report.stf";
  if (!WriteGridPrintJob(job, NodeCaption(), "", *grid_, CurrentPrinterSettings(), false)) {
    const int error = LastFileError();
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът не може да бъде записан:"_cp,
                     PathToCp1251(job), error != 0 ? MessageText(FileErrorText(error)) : nullptr);
    return;
  }
  // A print program that does not start is told by the launcher.
  (void)LaunchProgram(PrintProgramPath(), job.string(), "");
}

void TFMain::CmSendTableToExcelClick() {
  ShowExportTableDialog(this, PathToCp1251(GetProgramFolder() / "Table.txt"), *grid_);
}

void TFMain::NSicknessPrintClick() {
  if (!EnsureWinWordPath(this, StaffWordPath(), &KeepChosenWordPath)) return;
  // The letter comes on a removable medium, the first that holds it, else
  // from the home folder, where the files are made by default.
  std::vector<std::filesystem::path> folders = RemovableDriveRoots();
  folders.emplace_back(QDir::homePath().toStdString());
  for (const std::filesystem::path& root : folders) {
    const std::filesystem::path letter = FindDataFile(root, "Letter.rtf");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(letter, ec)) continue;
    // No word processor, or one that does not start, is told.
    (void)OpenInWordProcessor(this, letter, StaffWordPath(), &KeepChosenWordPath);
    return;
  }
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът Letter.rtf не е открит."_cp);
}

void TFMain::NToFloppyClick() {
  OpenAgencyForm(CurrentAgencyForms().notificationFile, this);
}

void TFMain::NCompanionLetterClick() {
  OpenAgencyForm(CurrentAgencyForms().coveringLetter, this);
}

void TFMain::CmNssiFileClick() {
  OpenAgencyForm(CurrentAgencyForms().nssiFile, this);
}

void TFMain::CmDigitalRecordsClick() {
  const auto& form = CurrentAgencyForms().digitalRecords;
  if (!form) {
    ShowCommandNotAvailable(this);
    return;
  }
  form(this, tag_ == kTableStaff ? CurrentRowId() : 0);
}

void TFMain::CmDocuments2016Click() {
  const auto& form = CurrentAgencyForms().documents;
  if (!form) {
    ShowCommandNotAvailable(this);
    return;
  }
  form(this, tag_ == kTableStaff ? CurrentRowId() : 0);
}

void TFMain::CmSicknesFileClick() {
  OpenAgencyForm(CurrentAgencyForms().sicknessFiles, this);
}

void TFMain::CmWinWordClick() {
  std::string path = CurrentStaffSettings().wordPath.str();
  if (ChooseWordProcessor(this, path)) KeepChosenWordPath(path);
}

}  // namespace personnel
