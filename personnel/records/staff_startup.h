// The start of the personnel program after its main form was created: the
// splash window and the login; the table events of the creation, which
// complete the start-up, come only after them.
#pragma once

#include <chrono>

class QWidget;

namespace personnel {

// The free-space check with the personnel program's message.
bool CheckFreeDiskSpace();

// Before anything is opened: a restore of the archives cut off half-way is
// put back, and so is a backup set left aside, as the payroll program does.
// A month close cut off half-way is finished or put back only by the
// payroll program: until then this program says so and does not start
// (false), so that nothing is written on data that may yet be put back.
// The journal of a close that stored its new month is removed.  A restore
// or a close that another program is making is left to it: this program
// says so and does not start.
[[nodiscard]] bool CheckUnfinishedWork(QWidget* owner);

// Whether the payroll program's settings (Salaries.cfg) ask for a login.
bool SalariesPasswordAccess();
// The login of the start.  The users are shared with the payroll program,
// and the users dialog edits them for both: the login dialog must close with
// OK when either program's password access is on.  Otherwise the built-in
// master user is the current user.
bool LoginAtStart(QWidget* owner);

// The splash, then the login.  The table events of the creation stay held:
// the main window lets them through when it first shows, once the user has
// answered for the damaged files, so that a refused login ends the program
// with nothing written.  False when the login was refused.
bool ShowSplashAndLogin(std::chrono::milliseconds splash = std::chrono::milliseconds(2000));

}  // namespace personnel
