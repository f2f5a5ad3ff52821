// The editor of a record that consists of a number and a name (code lists
// such as the recapitulation groups).
#pragma once

#include <cstdint>

#include "shared/records/codec.h"
#include "shared/records/table_ids.h"
#include "shared/ui/form.h"
#include "shared/ui/shown_controls.h"

class QLineEdit;

class TFEditNumberAndName : public FormBase {
  Q_OBJECT

 public:
  // Fills the edits from the two fields of the record (up to 255 characters
  // each); OK stores them back into it, of a record read only what the user
  // changed from what it showed (ShownRecordWork).  For table 1150 the caption names the
  // recapitulation group.
  TFEditNumberAndName(QWidget* owner, TableId tableId, FieldTag numberTag, FieldTag nameTag,
                      RecordSpan record);

  void BOkClick();

 private:
  bool StoreControls(RecordSpan record);
  FieldTag numberTag_;
  FieldTag nameTag_;
  RecordSpan record_;
  QLineEdit* EditNumber;
  QLineEdit* EditName;
  ShownRecordWork shown_;
};

// Shows the editor on the record; true when the user confirmed (the record
// then holds the new number and name).  The caller writes the record only
// after true.
bool EditNumberAndName(QWidget* owner, TableId tableId, FieldTag numberTag, FieldTag nameTag,
                       RecordSpan record);
