// The personnel program's main window on a sample company with the forms of
// the agency files installed, for the tests of the export menu's commands.
#pragma once

#include "personnel/agencies/forms/notification_forms.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_window_fixture.h"

class StaffAgencyCommandTest : public StaffWindowTest {
 protected:
  void SetUp() override {
    StaffWindowTest::SetUp();
    personnel::InstallAgencyForms();
  }
  void TearDown() override {
    StaffWindowTest::TearDown();
    personnel::CurrentAgencyForms() = {};
  }
};
