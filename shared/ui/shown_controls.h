// What a form would store from its controls as it showed them.  A form
// whose store reads its controls, checks them and writes what it reads (a
// typed amount written with two decimals, a date in its normal form, a
// value computed from another control) runs that store once on the
// controls as it filled them: what the store makes of them there is what
// the form showed, and at OK only the values that differ from it are the
// user's changes.  The run shows nothing and leaves the controls as they
// were.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "shared/records/codec.h"

class FormBase;
class QDialog;
class QWidget;

// Runs the step on the form's controls as they are now, every message box
// and dialog it asks for answered without showing (a box by its default
// button); then puts back every line edit's text, combo box's choice and
// text, check box's tick, tab box's page and the focus as they were.
void RunOnShownControls(QWidget* form, const std::function<void()>& step);

// Whether a check of a store that fails stops the store: always, but not
// while RunOnShownControls runs it.  There every value after the check is
// made from the controls too, so that what the form showed is known whole
// wherever the checks stop, at the open or at OK.
bool FailedCheckStops();

// Runs a record editor built on `work`, a copy of the caller's `record`
// (which the form may have filled further as it was built)
// (its OK, `store`, checks the controls, writes them into `work` and
// accepts).  Before the form shows, `store` runs on the controls as the form
// filled them (RunOnShownControls): what it makes there is what the form
// showed.  When the form is confirmed, of a record read (RecordId above 0)
// only the fields the OK made otherwise than that go into `record`, the
// rest staying as read, so that its writer stores only what the user
// changed; a new record (RecordId 0) takes the work whole.  True when the
// form was confirmed.
bool EditRecordAsShown(FormBase& form, RecordSpan work, RecordSpan record,
                       const std::function<void()>& store);

// A record editor whose OK writes its controls into the caller's record
// keeps, at the open of a record read, what that OK makes of the controls as
// it filled them; at OK only the fields (and the flag byte) OK makes
// otherwise from the controls as left go over the record as read
// (MergeRecordEdit): a value only normalised (an empty number written "0",
// an amount written with two decimals) is no change.  A new record takes
// everything OK makes.
class ShownRecordWork {
 public:
  // Writes the controls into the record it is given; false when a check
  // refused them (it told its user).
  using Store = std::function<bool(std::span<std::uint8_t>)>;
  // At the open, once the controls are filled.
  void Note(QWidget* form, std::span<const std::uint8_t> record, const Store& store);
  // At OK: the record as described, true; false when the store refused the
  // controls (the record untouched) or the changes do not fit into it
  // (`full`, the record untouched).
  bool Apply(std::span<std::uint8_t> record, const Store& store, bool& full) const;
  // The dialog's OK: Apply, a record too full told, the dialog accepted
  // once the record holds what it stores.
  void StoreAndClose(QDialog& form, std::span<std::uint8_t> record, const Store& store) const;

 private:
  std::vector<std::uint8_t> shown_;
};
