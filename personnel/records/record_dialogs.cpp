#include "personnel/records/record_dialogs.h"

#include "platform/codepage.h"
#include "shared/records/table_registry.h"
#include "shared/ui/messages.h"

namespace personnel {

namespace {

constexpr std::int32_t kTableTemplates = 10000;
constexpr std::uint32_t kFirstUserTemplateId = 1001;

template <class Dialog, class... Args>
bool Launch(const Dialog& dialog, QWidget* owner, Args&&... args) {
  if (!dialog) {
    ShowCommandNotAvailable(owner);
    return false;
  }
  return dialog(owner, std::forward<Args>(args)...);
}

}  // namespace

RecordDialogs& CurrentRecordDialogs() {
  static RecordDialogs dialogs;
  return dialogs;
}

void ShowCommandNotAvailable(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr, "Командата още не е налична."_cp);
}

bool EditStaffCard(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                   RecordSpan work) {
  return Launch(CurrentRecordDialogs().staffCard, owner, staff, contract, agreement, work);
}

bool EditListRecord(QWidget* owner, RecordSpan record, std::string_view caption) {
  return Launch(CurrentRecordDialogs().listRecord, owner, record, caption);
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
  if (!Launch(CurrentRecordDialogs().templateRecord, owner, record, existing)) return false;
  if (!existing) {
    std::uint32_t id = kFirstUserTemplateId;
    while (TableIndexOfId(kTableTemplates, id) >= 0) ++id;
    SetRecordId(id, record);
  }
  return true;
}

}  // namespace personnel
