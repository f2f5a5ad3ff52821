// The launchers of the record dialogs that the main window's New and Edit
// commands open.  Each works on record buffers owned by the caller, changes
// only them and returns true when its form closed with OK; the caller then
// writes the records.  A dialog whose form is not built yet tells the user
// that the command is not available and returns false.  A form, once built,
// is installed in RecordDialogs (tests install stand-ins the same way).
#pragma once

#include <functional>
#include <string_view>

#include "shared/records/codec.h"

class QWidget;

namespace personnel {

// The employee card: the staff, contract and agreement records of one
// employee and a work buffer of its own; it opens on the page the staff
// form type chooses.
using StaffCardDialog = std::function<bool(QWidget* owner, RecordSpan staff, RecordSpan contract,
                                           RecordSpan agreement, RecordSpan work)>;
// A code list's record: code in field 1, name in field 2; the caption is
// the node's.
using ListRecordDialog =
    std::function<bool(QWidget* owner, RecordSpan record, std::string_view caption)>;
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

bool EditStaffCard(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                   RecordSpan work);
bool EditListRecord(QWidget* owner, RecordSpan record, std::string_view caption);
bool EditEmployer(QWidget* owner, RecordSpan record);
bool EditCarrier(QWidget* owner, RecordSpan record);
bool EditRepresentative(QWidget* owner, RecordSpan record);
bool EditAbsenceKind(QWidget* owner, RecordSpan record);
bool EditInsuranceGroup(QWidget* owner, RecordSpan record);
bool EditContractReason(QWidget* owner, RecordSpan record);
// After OK on a new template the record gets the smallest RecordId from 1001
// upwards that SmallDoc.dat does not hold.
bool EditTemplateRecord(QWidget* owner, RecordSpan record, bool existing);

// The message of a command whose dialog is not built yet.
void ShowCommandNotAvailable(QWidget* owner);

}  // namespace personnel
