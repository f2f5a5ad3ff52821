// The editors that the record commands of the main window open, one per
// kind of record.  Each edits the caller's 8192-byte record buffer(s) and
// returns true when it closed with OK (the caller then writes the records).
// The screens install themselves here at start-up; a command whose editor is
// not installed tells the user that it is not available.
#pragma once

#include <cstdint>
#include <functional>

#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

class QWidget;

struct RecordEditors {
  // Payment items (table 10100) of kind 1, 2 and 3.
  std::function<bool(QWidget* owner, RecordSpan record)> accrualItem;
  std::function<bool(QWidget* owner, RecordSpan record)> absenceItem;
  std::function<bool(QWidget* owner, RecordSpan record)> deductionItem;
  // The kind of a new payment item (1, 2, 3), or 0 when cancelled.
  std::function<int(QWidget* owner)> newPaymentKind;
  // Recapitulation groups (1150), statutory amounts (10130), tax-table rows
  // (10110, 10120; the table id says which).
  std::function<bool(QWidget* owner, RecordSpan record)> recapGroup;
  std::function<bool(QWidget* owner, RecordSpan record)> minSalRow;
  std::function<bool(QWidget* owner, RecordSpan record, TableId tableId)> taxTableRow;
  // The payroll data of one employee: his Staff, SalData and BankData records.
  std::function<bool(QWidget* owner, RecordSpan staff, RecordSpan salData, RecordSpan bankData)>
      staffPayrollData;
  // The settings of one bank (Banks.dat).
  std::function<bool(QWidget* owner, RecordSpan record)> bankRecord;
};

RecordEditors& InstalledRecordEditors();
