// The record forms opened on a buffer of the test's own, over a data folder
// with employers (the second marked deleted), regions and qualification
// groups written in code.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "personnel/records/record_forms.h"
#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"

// Opens one record form at a time on a buffer that the test owns, over employer, region and
// qualification group tables that SetUp writes and registers. A test calls Open first, because
// Fill, Click, Choose, Text and Accepted all act on the form kept in form_. What the form says to
// the user goes to the scripted presenter, where LastMessage finds it.
class RecordFormsTest : public ::testing::Test, public WithQtApplication {
 protected:
  static constexpr std::uint32_t kFirstEmployer = 1;
  static constexpr std::uint32_t kDeletedEmployer = 2;
  static constexpr std::uint32_t kThirdEmployer = 3;
  static constexpr std::uint32_t kSofia = 22;  // a region

  void SetUp() override {
    RecordFileBuilder employers;
    employers.Add(TestRecord(kFirstEmployer).Text(kEmployerFieldName, "Първа фирма ООД"_cp));
    // The deleted mark does not take the record out of the file, so FillAllEmployersCombo still
    // lists this employer, second of three.
    employers.Add(
        TestRecord(kDeletedEmployer).Text(kEmployerFieldName, "Стара фирма ЕООД"_cp).Deleted());
    employers.Add(TestRecord(kThirdEmployer).Text(kEmployerFieldName, "Трета фирма АД"_cp));
    employers.WriteTo(dir / "Employer.dat");
    RecordFileBuilder regions;
    regions.Add(Coded(1, "01", "Благоевград"_cp));
    regions.Add(Coded(kSofia, "22", "София-град"_cp));
    regions.WriteTo(dir / "Regions.dat");
    WriteGroups(11);
    ASSERT_TRUE(RegisterTable(kTableEmployers, "./Employer.dat"));
    ASSERT_TRUE(RegisterTable(kTableRegions, "./Regions.dat"));
  }
  static TestRecord Coded(std::uint32_t id, std::string_view code, std::string_view name) {
    return TestRecord(id).Text(kClassifierFieldCode, code).Text(kClassifierFieldName, name);
  }
  // Qualification groups 1 to count, named "Група n".
  void WriteGroups(int count) {
    // Registers its table itself, which is why SetUp registers only the other two. A count of 0
    // gives a file without records.
    RecordFileBuilder groups;
    for (int n = 1; n <= count; ++n)
      groups.Add(
          Coded(std::uint32_t(n), std::to_string(n), std::string("Група "_cp) + std::to_string(n)));
    groups.WriteTo(dir / "Proffs.dat");
    ASSERT_TRUE(RegisterTable(kTableProfessions, "./Proffs.dat"));
  }
  // The form on the record, shown and active, so that moving the focus
  // leaves controls as a user's tab does.
  template <class Form, class... Args>
  Form& Open(RecordBuffer& record, Args... args) {
    // The extra arguments go between the owner and the size, where TFDlg takes its field tags and
    // withEmployer; the other forms get none. The form works directly on record, so the buffer
    // must live as long as the form is used.
    auto form = std::make_unique<Form>(nullptr, args..., record.size(), RecordSpan(record));
    Form& shown = *form;
    // Destroys the form of an earlier Open. The reference taken before the move stays valid, since
    // only the pointer moves.
    form_ = std::move(form);
    shown.show();
    QApplication::setActiveWindow(&shown);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
    return shown;
  }
  void Fill(const char* name, std::string_view text) { FillControl(form_.get(), name, text); }
  void Click(const char* name) { ClickControl(form_.get(), name); }
  std::string Text(const char* name) const { return ControlTextOf(form_.get(), name); }
  // Chooses the combo item carrying the object.
  void Choose(const char* name, std::int64_t object) {
    auto* combo = FindControl<QComboBox>(form_.get(), name);
    combo->setCurrentIndex(FindItemObject(combo, object));
    // The index is read back from the combo, so a choice that did not take effect fails with the
    // control and the object named.
    ASSERT_GE(combo->currentIndex(), 0) << name << " " << object;
  }
  // False also for a form still open after a refused OK, because a QDialog's result is Rejected
  // until it is accepted.
  bool Accepted() const { return form_->result() == QDialog::Accepted; }
  std::string LastMessage() const {
    const auto texts = presenter.MessageTexts();
    return texts.empty() ? std::string() : texts.back();
  }

  // Members are destroyed from last to first: the form goes before the presenter it talks to, and
  // the table registrations before the folder with their files.
  ScopedDataFolder dir;
  TableRegistryScope scope_;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  std::unique_ptr<FormBase> form_;
};
