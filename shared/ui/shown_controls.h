// What a form would store from its controls as it showed them.  A form
// whose store reads its controls, checks them and writes what it reads (a
// typed amount written with two decimals, a date in its normal form, a
// value computed from another control) runs that store once on the
// controls as it filled them: what the store makes of them there is what
// the form showed, and at OK only the values that differ from it are the
// user's changes.  The run shows nothing and leaves the controls as they
// were.
#pragma once

#include <functional>

class QWidget;

// Runs the step on the form's controls as they are now, every message box
// and dialog it asks for answered without showing (a box by its default
// button); then puts back every line edit's text, combo box's choice and
// text, check box's tick, tab box's page and the focus as they were.
void RunOnShownControls(QWidget* form, const std::function<void()>& step);
