/*
 * Passes records to editing dialogs that are plugged in as callable objects in shared tables. The
 * Edit functions pick their dialog and hand it to Launch, which shows a message and returns false
 * if none is set, and otherwise returns the dialog's own answer. Two of them add more: the staff
 * card works out its start page, and a new document template receives its id after the dialog has
 * succeeded.
 */
#include "personnel/records/record_dialogs.h"

#include <string>

#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "shared/records/table_registry.h"
#include "shared/ui/form.h"
#include "shared/ui/messages.h"

namespace personnel {

namespace {

// The search for a free template id starts here, so ids below it are never given out by
// EditTemplateRecord.
constexpr std::uint32_t kFirstUserTemplateId = 1001;

// On data the program may not write, the dialog opens with its OK disabled.
template <class Dialog, class... Args>
bool Launch(const Dialog& dialog, QWidget* owner, Args&&... args) {
  if (!dialog) {
    ShowCommandNotAvailable(owner);
    return false;
  }
  // Has to be a named local: it lives until the dialog has returned, so the scope covers the whole
  // time the dialog is open.
  RecordEditorScope writesOnOk;
  return dialog(owner, std::forward<Args>(args)...);
}

}  // namespace

RecordDialogs& CurrentRecordDialogs() {
  // Created on first use and shared by all callers; an entry set through the reference takes
  // effect at the next launch.
  static RecordDialogs dialogs;
  return dialogs;
}

AgencyForms& CurrentAgencyForms() {
  static AgencyForms forms;
  return forms;
}

void OpenAgencyForm(const std::function<void(QWidget* owner)>& form, QWidget* owner) {
  if (form)
    form(owner);
  else
    ShowCommandNotAvailable(owner);
}

void ShowCommandNotAvailable(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr, "Командата още не е налична."_cp);
}

int StaffCardStartPage(int formType, int lastCardPage) {
  switch (formType) {
    case kFormAllFields:
      // The remembered page counts only within this range; a value outside it, such as a stale
      // setting, opens the general page.
      return lastCardPage >= kCardContract && lastCardPage <= kCardOther ? lastCardPage
                                                                         : kCardGeneral;
    case kFormContract:
      return kCardContract;
    case kFormAgreement:
      return kCardAgreement;
    case kFormUserFields:
      return kCardOther;
    default:
      return kCardGeneral;
  }
}

bool EditStaffCard(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                   RecordSpan work) {
  // Without a main window the card opens as for all fields, that is, on the remembered page if it
  // is valid.
  const int page = StaffCardStartPage(FMain() ? FMain()->FormType() : kFormAllFields,
                                      CurrentStaffSettings().lastCardPage);
  return Launch(CurrentRecordDialogs().staffCard, owner, staff, contract, agreement, work, page);
}

// The dialog gets the caption with a blank in front, and a flag that is true for the divisions
// table alone.
bool EditListRecord(QWidget* owner, RecordSpan record, std::string_view caption, TableId tableId) {
  return Launch(CurrentRecordDialogs().listRecord, owner, record, " " + std::string(caption),
                tableId == kTableDivisions);
}

bool EditEmployer(QWidget* owner, RecordSpan record) {
  return Launch(CurrentRecordDialogs().employer, owner, record);
}

bool EditCarrier(QWidget* owner, RecordSpan record) {
  return Launch(CurrentRecordDialogs().carrier, owner, record);
}

bool EditRepresentative(QWidget* owner, RecordSpan record) {
  return Launch(CurrentRecordDialogs().representative, owner, record);
}

bool EditAbsenceKind(QWidget* owner, RecordSpan record) {
  return Launch(CurrentRecordDialogs().absenceKind, owner, record);
}

bool EditInsuranceGroup(QWidget* owner, RecordSpan record) {
  return Launch(CurrentRecordDialogs().insuranceGroup, owner, record);
}

bool EditContractReason(QWidget* owner, RecordSpan record) {
  return Launch(CurrentRecordDialogs().contractReason, owner, record);
}

bool EditTemplateRecord(QWidget* owner, RecordSpan record, bool existing) {
  // A cancelled or unavailable dialog returns here, before any id is looked for or set.
  if (!Launch(CurrentRecordDialogs().templateRecord, owner, record, existing)) return false;
  if (!existing) {
    // Takes the lowest free id: with 1001 and 1002 in use the record gets 1003, and a gap left in
    // the table is filled first. An existing template keeps its id.
    std::uint32_t id = kFirstUserTemplateId;
    while (TableIndexOfId(kTableDocumentTemplates, id) >= 0) ++id;
    SetRecordId(id, record);
  }
  return true;
}

}  // namespace personnel
