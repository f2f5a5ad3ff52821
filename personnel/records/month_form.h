// TFMonth: the current month and year of System.cfg, which both programs
// read; and the date entry of the personnel program's dialogs.
#pragma once

#include <string_view>

#include "shared/ui/form.h"

class QComboBox;

namespace personnel {

class TFMonth : public FormBase {
  Q_OBJECT

 public:
  explicit TFMonth(QWidget* owner);

  // Asks before the current month changes; System.cfg is written either way
  // and the form closes with OK.  Anything but OK to the question leaves the
  // form open and the settings as they were.
  void BtnOkClick();

  QComboBox* CBMonth = nullptr;
  QComboBox* CBYear = nullptr;

 private:
  // The current month the form showed when it opened: what the user's
  // choice changes, and what System.cfg must still hold when it is stored.
  int shownMonth_ = 0, shownYear_ = 0;
};

// Opens TFMonth; true when it closed with OK.
bool ShowCurrentMonthDialog(QWidget* owner);

// Checks the control's text as a date ("dd.mm.yyyy") with the label for its
// messages; false after the check's message.  An empty text of an optional
// control passes with 0, 0, 0.
bool ReadCheckedDateParts(QWidget* control, int& day, int& month, int& year, std::string_view label,
                          bool required);

}  // namespace personnel
