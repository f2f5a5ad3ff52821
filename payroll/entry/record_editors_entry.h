// The editors behind the record commands of the payroll main window, one
// entry point per kind of record.  Each shows its dialog modally on the
// caller's 8192-byte record buffer and returns true when it closed with OK;
// the caller then writes the record.
#pragma once

#include <cstdint>

#include "shared/records/codec.h"

class QWidget;

bool EditAccrualItem(QWidget* owner, RecordSpan record);
bool EditAbsenceItem(QWidget* owner, RecordSpan record);
bool EditDeductionItem(QWidget* owner, RecordSpan record);
// The payment class of a new item (1, 2 or 3); 0 when cancelled.
int ChooseNewPaymentClass(QWidget* owner);
// The caption of these two is a blank and the text of the node chosen in the
// main window's tree.
bool EditMinSalRow(QWidget* owner, RecordSpan record);
bool EditTaxTableRow(QWidget* owner, RecordSpan record);
// Number in field 1, name in field 2.
bool EditRecapGroup(QWidget* owner, RecordSpan record);

// "Суми от минали месеци...": the base sums of the employee, shown modally.
void ShowBaseSums(QWidget* owner, std::uint32_t employee);

// Makes the main window's New and Edit commands open these editors (Edit on
// a staff row the employee's payroll data), and its
// group entry, payment-items report, base-sums, technical-corrections,
// extra-pay months, lecturer hours and overtime commands their screens, and
// the corrections screen its change dialogs; Edit on the banks opens the
// bank's settings dialog.
void InstallPayrollRecordEditors();
