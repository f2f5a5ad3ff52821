// The leave data folder of leave_fixture.h with a Qt application and a
// scripted presenter, for the absence dialog and the absences window; the
// personnel settings are the defaults before and after each test.
#pragma once

#include <string>

#include "personnel/leave/leave_fixture.h"
#include "personnel/records/staff_settings.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

// Every message the presenter showed since its last Clear, each followed by
// '|'.
inline std::string JoinedMessages(const ScriptedPresenter& presenter) {
  std::string all;
  for (const std::string& m : presenter.MessageTexts()) all += m + "|";
  return all;
}

class AbsenceFormTest : public LeaveDataTest, public WithQtApplication {
 protected:
  AbsenceFormTest() {
    CurrentStaffSettings() = DefaultStaffSettings();
    CopyLeaveLimitChecks();
  }
  ~AbsenceFormTest() override {
    CurrentStaffSettings() = DefaultStaffSettings();
    CopyLeaveLimitChecks();
  }

  std::string Messages() const { return JoinedMessages(presenter); }

  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};
