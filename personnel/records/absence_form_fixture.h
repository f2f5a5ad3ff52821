// The leave data folder of leave_fixture.h with a Qt application and a
// scripted presenter, for the absence dialog and the absences window; the
// personnel settings are the defaults before and after each test.
#pragma once

#include <string>

#include "personnel/leave/leave_fixture.h"
#include "personnel/records/staff_settings.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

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

  // Every message shown since the last Clear, each followed by '|'.
  std::string Messages() const {
    std::string all;
    for (const std::string& m : presenter.MessageTexts()) all += m + "|";
    return all;
  }

  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};
