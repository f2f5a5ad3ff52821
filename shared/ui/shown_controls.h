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

// What a record editor showed, and what of its OK goes into the record:
// the one mechanism of every record editor of both programs.  At the open
// of a record read, the editor's store (its OK without closing: it checks
// the controls and writes them into the record it is given) runs once on a
// copy of the record on the controls as the form filled them
// (RunOnShownControls, Note), or the editor keeps what its own such run
// made (Keep: the employee card, whose store fills three records).  At OK
// only the fields (and the flag byte) the store makes otherwise than that
// go over the record as read (MergeRecordEdit, Put): a value only
// normalised (an empty number written "0", an amount written with two
// decimals, a date in its normal form) is no change, and what another
// program stored meanwhile in a field its user left stays.  A record not
// noted (a new one) takes everything the store makes.  What was shown stays
// noted through an OK refused, so the next OK is measured against it too.
class ShownRecordWork {
 public:
  // Writes the controls into the record it is given; false when a check
  // refused them (it told its user).
  using Store = std::function<bool(std::span<std::uint8_t>)>;
  // At the open, once the controls are filled: what `store` makes of them
  // on a copy of `record`.
  void Note(QWidget* form, std::span<const std::uint8_t> record, const Store& store);
  // At the open: `shown` is what the editor's store made of the controls
  // as it filled them (run by the editor on RunOnShownControls).
  void Keep(std::span<const std::uint8_t> shown);
  // `edited`, what the store made at OK, into `record`: of a record noted
  // only the fields `edited` holds otherwise than shown; else whole.  False
  // when the changes do not fit into the record, which is then untouched.
  bool Put(std::span<const std::uint8_t> edited, std::span<std::uint8_t> record) const;
  // At OK: the store on a copy of the record, Put; true when the record
  // holds it.  False when the store refused the controls or (`full`) the
  // changes do not fit; the record is then untouched.
  bool Apply(std::span<std::uint8_t> record, const Store& store, bool& full) const;
  // The dialog's OK: Apply, a record too full told, the dialog accepted
  // once the record holds what it stores.
  void StoreAndClose(QDialog& form, std::span<std::uint8_t> record, const Store& store) const;

 private:
  std::vector<std::uint8_t> shown_;
};

// ShownRecordWork for an editor built on `work`, a copy of the caller's
// `record` (which the form may have filled further as it was built), whose
// OK, `ok`, checks the controls, writes them into `work` and accepts: the
// OK is the store noted at the open of a record read (RecordId above 0),
// and when the form is confirmed, Put takes its work into `record`.  A
// record too full is told and leaves `record` untouched.  True when the
// form was confirmed and `record` holds what it stores.
bool EditRecordAsShown(FormBase& form, RecordSpan work, RecordSpan record,
                       const std::function<void()>& ok);
