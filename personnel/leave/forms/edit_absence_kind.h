// TFEditAbs: the dialog in which the personnel program edits an absence kind
// of Payments.dat: its names, whether it counts for the length of service,
// its leave rules (the leave year's first day, the yearly due days or due
// days set per employee, accumulation) and whether an order is printed for
// it (personnel/leave/absence_kinds.h).  It works on the caller's record
// buffer and changes only that buffer; a record of RecordId 0 becomes a new
// user kind.  The caller writes the record after OK.
#pragma once

#include <cstddef>

#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace personnel {

class TFEditAbs : public FormBase {
  Q_OBJECT

 public:
  // limit: the buffer's size limit, passed to every field write.
  TFEditAbs(QWidget* owner, RecordSpan record, std::size_t limit);

  void CheckDayLimitClick();
  void CBIndividualChange();
  void BtnOkClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  // The leave-rule fields 15-18 as the check box shows them.
  [[nodiscard]] bool StoreDayLimit();

  RecordSpan record_;
  std::size_t limit_;
  QLineEdit* ENumber;
  QLineEdit* EName;
  QLineEdit* EShortName;
  QComboBox* CBExperiance;
  QCheckBox* CheckDayLimit;
  QLabel* LIndividual1;
  QLabel* LIndividual2;
  QComboBox* CBIndividual;
  QLabel* LFromDate;
  QLineEdit* EFromDate;
  QLabel* LAdditive;
  QComboBox* CBAdditive;
  QLabel* LDays;
  QLineEdit* EDays;
  QComboBox* CBOrder;
};

// The launcher of the main window's New and Edit on the absence kinds: shows
// TFEditAbs on the record; true when it closed with OK.  A new kind when all
// user ids 13000-13999 are taken is refused with a message, and the dialog
// is not shown.
bool EditAbsenceKindRecord(QWidget* owner, RecordSpan record);

}  // namespace personnel
