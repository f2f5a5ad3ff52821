// The launchers of the record dialogs that the main window's New and Edit
// commands open.  Each works on record buffers owned by the caller, changes
// only them and returns true when its form closed with OK; the caller then
// writes the records.  A dialog whose form is not built yet tells the user
// that the command is not available and returns false.  A form, once built,
// is installed in RecordDialogs (tests install stand-ins the same way).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

class QWidget;

namespace personnel {

// The pages of the employee card.
enum StaffCardPage : int {
  kCardGeneral = 0,    // "Общи данни"
  kCardContract = 1,   // "Данни за ТД"
  kCardAgreement = 2,  // "Данни за ДС"
  kCardAddress = 3,    // "Адрес, Тел, ЛК, IBAN"
  kCardChildren = 4,   // "Деца"
  kCardOther = 5,      // "Други данни"
};
// The page the card opens on for the staff form type (StaffFormType): the
// page it last closed on for all fields, else the form's own page.
int StaffCardStartPage(int formType, int lastCardPage);

// The employee card: the staff, contract and agreement records of one
// employee and a work buffer of its own, opened on the page given.
using StaffCardDialog = std::function<bool(QWidget* owner, RecordSpan staff, RecordSpan contract,
                                           RecordSpan agreement, RecordSpan work, int page)>;
// A code list's record: code in field 1, name in field 2.  The title is a
// blank and the node's caption; the employer's label and combo show for the
// divisions (table 1030).
using ListRecordDialog = std::function<bool(QWidget* owner, RecordSpan record,
                                            std::string_view title, bool withEmployer)>;
using RecordDialog = std::function<bool(QWidget* owner, RecordSpan record)>;
// A template record; `existing` false for a new one.
using TemplateRecordDialog = std::function<bool(QWidget* owner, RecordSpan record, bool existing)>;

struct RecordDialogs {
  StaffCardDialog staffCard;
  ListRecordDialog listRecord;
  RecordDialog employer;
  RecordDialog carrier;
  RecordDialog representative;
  RecordDialog absenceKind;
  RecordDialog insuranceGroup;
  RecordDialog contractReason;
  TemplateRecordDialog templateRecord;
};

// The dialogs in use; an empty member is a dialog not built yet.
RecordDialogs& CurrentRecordDialogs();

// Opens the card on the page of the main window's form type.
bool EditStaffCard(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                   RecordSpan work);
// The caption is the node's; the table the main window's.
bool EditListRecord(QWidget* owner, RecordSpan record, std::string_view caption, TableId tableId);
bool EditEmployer(QWidget* owner, RecordSpan record);
bool EditCarrier(QWidget* owner, RecordSpan record);
bool EditRepresentative(QWidget* owner, RecordSpan record);
bool EditAbsenceKind(QWidget* owner, RecordSpan record);
bool EditInsuranceGroup(QWidget* owner, RecordSpan record);
bool EditContractReason(QWidget* owner, RecordSpan record);
// After OK on a new template the record gets the smallest RecordId from 1001
// upwards that SmallDoc.dat does not hold.
bool EditTemplateRecord(QWidget* owner, RecordSpan record, bool existing);

// The forms of the agency files that the export menu opens, given the main
// window as owner; installed by the program (and by tests).  An empty one is
// a command not available yet.
struct AgencyForms {
  std::function<void(QWidget* owner)> notificationFile;  // "УТД - файл..."
  std::function<void(QWidget* owner)> coveringLetter;  // "Придружително писмо..."
  std::function<void(QWidget* owner)> nssiFile;  // "Данни за обезщетения..."
  // "Електронни трудови записи...", with the employee of the grid's row (0:
  // none).
  std::function<void(QWidget* owner, std::uint32_t employee)> digitalRecords;
  std::function<void(QWidget* owner)> sicknessFiles;  // "Файлове" of "Болнични до 2015 г."
  // "Въвеждане на документи...", with the employee of the grid's row (0:
  // none).
  std::function<void(QWidget* owner, std::uint32_t employee)> documents;
};
AgencyForms& CurrentAgencyForms();
// Opens the form, or says that the command is not available.
void OpenAgencyForm(const std::function<void(QWidget* owner)>& form, QWidget* owner);

// The message of a command whose dialog is not built yet.
void ShowCommandNotAvailable(QWidget* owner);

}  // namespace personnel
