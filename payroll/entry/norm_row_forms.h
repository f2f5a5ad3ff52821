// The dialogs of one row of the tables the calculation takes its norms
// from: TFMinSal a dated row of the statutory amounts (MinSal.dat, table
// 10130), TFTaxesTable a bracket of the monthly (10110) or annual (10120)
// income-tax table.  Both edit the caller's record buffer and close with OK
// only when every field was checked and stored; the caller writes the record.
#pragma once

#include <string>

#include "shared/records/codec.h"
#include "shared/ui/form.h"
#include "shared/ui/shown_controls.h"

class QLineEdit;

class TFMinSal : public FormBase {
  Q_OBJECT

 public:
  TFMinSal(QWidget* owner, RecordSpan record);

  // The edits are loaded from the record as the form is made.
  void BtnOkClick();

 private:
  // OK's checks and stores into the record; false when refused (told).
  bool StoreControls(RecordSpan record);
  RecordSpan record_;
  // What OK makes of a row read as the form filled it (ShownRecordWork).
  ShownRecordWork shown_;
  QLineEdit* EFromDate;
  QLineEdit* EMinSal;
  QLineEdit* EMinSec;
  QLineEdit* EMaxSec;
  QLineEdit* EChild;
  QLineEdit* EditNightWork;
};

class TFTaxesTable : public FormBase {
  Q_OBJECT

 public:
  TFTaxesTable(QWidget* owner, RecordSpan record);

  void BBSaveClick();

 private:
  bool StoreControls(RecordSpan record);
  RecordSpan record_;
  ShownRecordWork shown_;
  QLineEdit* EFrom;
  QLineEdit* ETo;
  QLineEdit* ESum;
  QLineEdit* EPercent;
};

// An amount of a norm: CheckEditValue by value type 12, and a negative
// number refused with the field's invalid-data message.  True with the
// normalised text (empty for an empty optional field).
bool CheckAmountEdit(std::string& out, QLineEdit* edit, std::string_view label, bool required);
