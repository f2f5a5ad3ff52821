/*
 * Connects the commands of the payroll main window with their dialogs. An editor runs its dialog
 * modally over the caller's record and reports whether it was accepted; the dialog works on that
 * buffer directly, so nothing is copied back here. InstallPayrollRecordEditors puts these
 * functions into shared tables of callbacks, which lets a command reach a dialog through its table
 * entry. It has to run before those commands are used.
 */
#include "payroll/entry/record_editors_entry.h"

#include <QTreeWidget>
#include <algorithm>
#include <string>

#include "payroll/banks/forms/bank_settings_forms.h"
#include "payroll/entry/balance_corr_corrs.h"
#include "payroll/entry/base_sums_form.h"
#include "payroll/entry/correct_corrections.h"
#include "payroll/entry/extra_pay_form.h"
#include "payroll/entry/extra_payments_form.h"
#include "payroll/entry/group_entry.h"
#include "payroll/entry/lecture_hours.h"
#include "payroll/entry/norm_row_forms.h"
#include "payroll/entry/past_month_changes.h"
#include "payroll/entry/payment_item_forms.h"
#include "payroll/entry/report_items.h"
#include "payroll/entry/staff_payroll_editor.h"
#include "payroll/main/entry_commands.h"
#include "payroll/main/main_window.h"
#include "payroll/main/record_editors.h"
#include "payroll/reports/payments_report.h"
#include "shared/records/recap_group_fields.h"
#include "shared/ui/number_name_dialog.h"
#include "shared/ui/qt_text.h"

namespace {

// Any result other than Accepted counts as cancelled. The form is taken by reference so that the
// caller can still question it after it has closed.
template <class Form>
bool RunForm(Form& form) {
  return form.ShowModal() == QDialog::Accepted;
}

// A blank and the text of the main window's chosen tree node.
void CaptionFromTreeNode(FormBase& form) {
  // The main window may be absent or its tree without a current node; then the form keeps the
  // caption it has.
  const TFMain* main = FMain();
  const QTreeWidgetItem* node = main ? main->Tree()->currentItem() : nullptr;
  if (node) SetCaption(&form, " " + ToCp1251(node->text(0)));
}

}  // namespace

bool EditAccrualItem(QWidget* owner, RecordSpan record) {
  TFDeficit form(owner, record);
  return RunForm(form);
}

bool EditAbsenceItem(QWidget* owner, RecordSpan record) {
  TFAbsence form(owner, record);
  return RunForm(form);
}

bool EditDeductionItem(QWidget* owner, RecordSpan record) {
  TFStoppage form(owner, record);
  return RunForm(form);
}

int ChooseNewPaymentClass(QWidget* owner) {
  TFPaynentType form(owner);
  // The class is read while the closed form still exists. After a cancel it is not asked at all,
  // so a picked button has no effect.
  return RunForm(form) ? form.PaymentClass() : 0;
}

bool EditMinSalRow(QWidget* owner, RecordSpan record) {
  TFMinSal form(owner, record);
  // Set before RunForm, which returns only once the dialog is gone.
  CaptionFromTreeNode(form);
  return RunForm(form);
}

bool EditTaxTableRow(QWidget* owner, RecordSpan record) {
  TFTaxesTable form(owner, record);
  CaptionFromTreeNode(form);
  return RunForm(form);
}

bool EditRecapGroup(QWidget* owner, RecordSpan record) {
  return EditNumberAndName(owner, kTableRecapGroups, kRecapGroupFieldNumber, kRecapGroupFieldName,
                           record);
}

void InstallPayrollRecordEditors() {
  // Must stay a reference: the assignments below have to reach the shared table, not a local copy.
  RecordEditors& editors = InstalledRecordEditors();
  editors.accrualItem = EditAccrualItem;
  editors.absenceItem = EditAbsenceItem;
  editors.deductionItem = EditDeductionItem;
  editors.newPaymentKind = ChooseNewPaymentClass;
  editors.recapGroup = EditRecapGroup;
  editors.minSalRow = EditMinSalRow;
  // The table id is dropped because one dialog serves whichever tax table the row comes from.
  editors.taxTableRow = [](QWidget* owner, RecordSpan record, TableId) {
    return EditTaxTableRow(owner, record);
  };
  editors.bankRecord = EditBankRecord;
  editors.staffPayrollData = EditStaffPayrollData;

  EntryCommands& commands = InstalledEntryCommands();
  commands.editItemByList = EditItemByList;
  commands.paymentItemsReport = SelectPaymentItemsForReport;
  InstalledPaymentsReport() = [](QWidget* owner, const PaymentsReportRequest& request) {
    // Passes the two counts before the lists are filled; if it returns false, no report is shown.
    if (!BeginPaymentsReport(int(request.codes.size()), int(request.divisions.size()))) return;
    PaymentsReportSelection& set = PaymentsReportWorkingSet();
    // Copying to begin() does not enlarge the target, so the working set must already have room
    // for all the codes and divisions.
    std::ranges::copy(request.codes, set.codes.begin());
    std::ranges::copy(request.divisions, set.divisions.begin());
    ShowPaymentsReport(owner, std::int32_t(request.employer));
  };
  commands.baseSums = ShowBaseSums;
  commands.correctCorrections = ShowCorrectCorrections;
  commands.balanceCorrCorrs = ShowBalanceCorrCorrs;
  commands.extraPayMonths = EditExtraPayMonths;
  commands.lectureHours = ShowLectureHours;
  commands.extraPayments = ShowExtraPayments;
  InstallCorrectionDialogs();
}

void ShowBaseSums(QWidget* owner, std::uint32_t employee) {
  TFBaseSums form(owner);
  // Loaded before the modal call, since the form is on screen until that call returns. No result
  // goes back to the caller.
  form.LoadEmployeeBaseSums(employee);
  form.ShowModal();
}
