// The editor of a record that consists of a number and a name (code lists
// such as the recapitulation groups).
#pragma once

#include <cstdint>

#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QLineEdit;

class TFEditNumberAndName : public FormBase {
  Q_OBJECT

 public:
  // Fills the edits from the two fields of the record (up to 255 characters
  // each); OK stores them back into it.  For table 1150 the caption names the
  // recapitulation group.
  TFEditNumberAndName(QWidget* owner, std::int32_t tableId, std::int16_t numberTag,
                      std::int16_t nameTag, RecordSpan record);

  void BOkClick();

 private:
  std::int16_t numberTag_;
  std::int16_t nameTag_;
  RecordSpan record_;
  QLineEdit* EditNumber;
  QLineEdit* EditName;
};

// Shows the editor on the record; true when the user confirmed (the record
// then holds the new number and name).  The caller writes the record only
// after true.
bool EditNumberAndName(QWidget* owner, std::int32_t tableId, std::int16_t numberTag,
                       std::int16_t nameTag, RecordSpan record);
