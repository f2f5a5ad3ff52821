// New and Edit of the main window on the employers, carriers,
// representatives and code lists, through their dialogs as a user fills
// them, on the sample company.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>

#include "personnel/records/new_staff.h"
#include "personnel/records/record_forms.h"
#include "personnel/records/staff_window_fixture.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_type_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/records/table_container.h"

namespace {

// Runs the main window's NNew and NEdit commands with scripted forms and checks what reaches the
// tables and their files. A test shows a table, selects a row when it edits, and passes
// ChooseWithForm a script that fills the form and presses its buttons while the command runs. The
// outcome is then read through the registered table with Read, or from disk with ReadFromFile. The
// last test makes the data folder read-only and expects forms that cannot be confirmed.
constexpr std::uint32_t kSampleEmployer = 1;
constexpr FieldTag kUnshown{200};  // a field the employer's dialog does not show

class RecordFormsWindowTest : public StaffWindowTest {
 protected:
  void SetUp() override {
    StaffWindowTest::SetUp();
    StartSampleCompany(6);
    // Must come before the first command: with an empty member in RecordDialogs the command only
    // tells the user that it is not available, and no form reaches the script.
    personnel::InstallRecordForms();
  }
  static RecordBuffer Read(TableId table, std::uint32_t id) {
    RecordBuffer record{};
    // A failed read is reported and the zero-filled buffer is returned, so the caller's field
    // checks still run.
    EXPECT_TRUE(TableReadRecord(table, id, record)) << table << " " << id;
    return record;
  }
  // The record as the table's file holds it, read by a container of its own.
  static RecordBuffer ReadFromFile(const char* file, std::uint32_t id) {
    // An edit that reached only the registered table and not the disk fails the checks made on
    // this record.
    TableDataContainer container;
    EXPECT_TRUE(container.Open(ExpandDataPath(std::string("./") + file))) << file;
    RecordBuffer record{};
    EXPECT_TRUE(container.ReadRecordAt(container.IndexOf(id), record)) << file << " " << id;
    return record;
  }
  // Runs the command with the form answered by the script.
  void ChooseWithForm(const char* command, const char* formName,
                      std::function<void(QDialog&)> script) {
    bool shown = false;
    // The script is handed over before Choose, because the form opens and closes inside that call.
    // The captured local shown is therefore still alive when the script sets it.
    presenter.AnswerForm([&shown, formName, script](QDialog& form) {
      shown = true;
      EXPECT_EQ(form.objectName(), formName);
      script(form);
    });
    Choose(command);
    // Without this check a command that opened no form would pass, since the expectations inside
    // the script would simply not run.
    EXPECT_TRUE(shown) << command << " " << formName;
  }
  void ShowTable(TableId table) {
    ASSERT_TRUE(window_->SelectTableNode(table));
    Pump();
  }
};

TEST_F(RecordFormsWindowTest, AnEmployerIsAddedAndEditedAndKeepsWhatTheDialogDoesNotShow) {
  RecordBuffer sample = Read(kTableEmployers, kSampleEmployer);
  // Planted before the edit to show that OK changes single fields of the caller's buffer and does
  // not build the record anew.
  SetFieldText(sample, kUnshown, "пази"_cp, kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableEmployers, sample));
  Pump();
  const std::string minimum = GetFieldText(sample, kEmployerFieldFirstGroup + 1);
  // With an empty value, the comparison after the edit could not tell a kept minimum income from a
  // lost one.
  ASSERT_FALSE(minimum.empty());

  ShowTable(kTableEmployers);
  SelectRow(kSampleEmployer);
  ChooseWithForm("NEdit", "FEmployer", [](QDialog& form) {
    EXPECT_EQ(ControlTextOf(&form, "EOfficialName"), "Примерна фирма ООД"_cp.view());
    FillControl(&form, "ETown", "Русе"_cp);
    FillControl(&form, "CBEcon", "99");
    ClickControl(&form, "BtnOk");
  });
  const RecordBuffer edited = ReadFromFile("Employer.dat", kSampleEmployer);
  EXPECT_EQ(GetFieldText(edited, kEmployerFieldCity), "Русе"_cp.view());
  EXPECT_EQ(GetFieldText(edited, kEmployerFieldCode), "99");
  EXPECT_EQ(GetFieldText(edited, kEmployerFieldFirstGroup + 1), minimum);
  EXPECT_EQ(GetFieldText(edited, kUnshown), "пази"_cp.view());

  // A refused OK and then "Отказ" change nothing.  (The tree was built
  // again for the changed employer and shows the staff.)
  ShowTable(kTableEmployers);
  SelectRow(kSampleEmployer);
  ChooseWithForm("NEdit", "FEmployer", [](QDialog& form) {
    // OK does not accept "12A" here, so the form stays visible after the click and is left through
    // BtnCancel.
    FillControl(&form, "EBulstat", "12A");
    ClickControl(&form, "BtnOk");
    EXPECT_TRUE(form.isVisible());
    ClickControl(&form, "BtnCancel");
  });
  // Compares the whole buffers, so a change in a field that no other check names would also be
  // noticed.
  EXPECT_EQ(ReadFromFile("Employer.dat", kSampleEmployer), edited);

  ChooseWithForm("NNew", "FEmployer", [](QDialog& form) {
    FillControl(&form, "EOfficialName", "Втора фирма ООД"_cp);
    FillControl(&form, "EBulstat", "175000001");
    FillControl(&form, "CBEcon", "3");
    ClickControl(&form, "BtnOk");
  });
  // The sample company has one employer, at index 0, so the new one is at index 1. Its RecordId is
  // chosen by the program and has to be read back.
  ASSERT_EQ(TableRecordCount(kTableEmployers), 2);
  const std::uint32_t added = TableRecordIdAt(kTableEmployers, 1);
  const RecordBuffer stored = ReadFromFile("Employer.dat", added);
  EXPECT_EQ(GetFieldText(stored, kEmployerFieldName), "Втора фирма ООД"_cp.view());
  EXPECT_EQ(GetFieldText(stored, kEmployerFieldEik), "175000001");

  // The divisions of the new employer get it, and the dialog keeps it.
  std::string divisions =
      std::string("Номенклатури/"_cp) + Captions(Node("Номенклатури"_cp)).front();
  // The middle part of the path is the caption of the first child node, taken from the tree
  // itself. The last part is the node of the employer just added.
  divisions += "/Втора фирма ООД"_cp.view();
  Select(divisions);
  Pump();
  const int before = TableRecordCount(kTableDivisions);
  ChooseWithForm("NNew", "FDlg", [](QDialog& form) {
    auto* firms = FindControl<QComboBox>(&form, "CBFirm");
    // The division is created under an employer's node, so the employer is already settled: the
    // combo shows it but does not let the user change it.
    EXPECT_FALSE(firms->isEnabled());
    EXPECT_EQ(ControlText(firms), "Втора фирма ООД"_cp.view());
    FillControl(&form, "ECode", "9");
    FillControl(&form, "EName", "Доставка"_cp);
    ClickControl(&form, "BBSave");
  });
  ASSERT_EQ(TableRecordCount(kTableDivisions), before + 1);
  // The new record is appended, so the old count is its index: with 3 divisions before, at 0 to 2,
  // the new one is at 3.
  const RecordBuffer division = Read(kTableDivisions, TableRecordIdAt(kTableDivisions, before));
  EXPECT_EQ(GetFieldText(division, kClassifierFieldName), "Доставка"_cp.view());
  // The division refers to its employer by RecordId and not by the name shown in the combo.
  EXPECT_EQ(GetFieldInt(division, kClassifierFieldEmployer, 4), std::int32_t(added));
}

TEST_F(RecordFormsWindowTest, ACarrierWithoutPersonalNumberOrCardDateIsAdded) {
  ShowTable(kTableCarriers);
  const int before = TableRecordCount(kTableCarriers);
  ChooseWithForm("NNew", "FCarrier", [](QDialog& form) {
    FillControl(&form, "EFirstName", "Иван"_cp);
    FillControl(&form, "ELastName", "Иванов"_cp);
    ClickControl(&form, "BtnOk");
  });
  ASSERT_EQ(TableRecordCount(kTableCarriers), before + 1);
  const std::uint32_t id = TableRecordIdAt(kTableCarriers, before);
  const RecordBuffer carrier = ReadFromFile("Carriers.dat", id);
  EXPECT_EQ(GetFieldText(carrier, kCarrierFieldNames[0]), "Иван"_cp.view());
  // The personal number and the card date were left untouched in the form. OK must accept both as
  // empty and store no default in their place.
  EXPECT_EQ(GetFieldText(carrier, kCarrierFieldPersonalNumber), "");
  EXPECT_EQ(GetFieldText(carrier, kCarrierFieldIdCardDate), "");
}

TEST_F(RecordFormsWindowTest, ARepresentativeIsAddedForTheChosenEmployer) {
  ShowTable(kTableRepresentatives);
  const int before = TableRecordCount(kTableRepresentatives);
  ChooseWithForm("NNew", "FRepresentative", [](QDialog& form) {
    auto* firms = FindControl<QComboBox>(&form, "CmbFirm");
    // The item is found by the RecordId it carries, and the same id is expected in the employer
    // field after OK.
    firms->setCurrentIndex(FindItemObject(firms, kSampleEmployer));
    FillControl(&form, "EFirstName", "Мария"_cp);
    FillControl(&form, "ESecondName", "Петрова"_cp);
    FillControl(&form, "ELastName", "Димова"_cp);
    FillControl(&form, "EditPosition", "Управител"_cp);
    FillControl(&form, "EditEgn", "8211123457");
    FillControl(&form, "EditTown", "Русе"_cp);
    ClickControl(&form, "BtnOk");
  });
  ASSERT_EQ(TableRecordCount(kTableRepresentatives), before + 1);
  const std::uint32_t id = TableRecordIdAt(kTableRepresentatives, before);
  const RecordBuffer stored = ReadFromFile("Representatives.dat", id);
  EXPECT_EQ(GetFieldInt(stored, kRepresentativeFieldEmployer, 4), std::int32_t(kSampleEmployer));
  EXPECT_EQ(GetFieldText(stored, kRepresentativeFieldPosition), "Управител"_cp.view());
}

TEST_F(RecordFormsWindowTest, ContractBasesAndQualificationGroupsOpenTheirDialogs) {
  ShowTable(kTableContractTypes);
  ASSERT_GE(TableIndexOfId(kTableContractTypes, 1), 0);
  // Basis 1 is one of the built-in ones, which go up to TFCntrReason::kLastBuiltInBasis (16). Its
  // name is therefore read-only, and only the short name is changed here.
  SelectRow(1);
  ChooseWithForm("NEdit", "FCntrReason", [](QDialog& form) {
    EXPECT_TRUE(FindControl<QLineEdit>(&form, "EName")->isReadOnly());
    FillControl(&form, "EShortName", "безср."_cp);
    ClickControl(&form, "BBSave");
  });
  EXPECT_EQ(GetFieldText(Read(kTableContractTypes, 1), kContractTypeFieldBasis),
            "безср."_cp.view());

  ShowTable(kTableProfessions);
  ASSERT_GT(TableRecordCount(kTableProfessions), 0);
  const std::uint32_t id = TableRecordIdAt(kTableProfessions, 0);
  // Kept for the last check: changing the group's name must leave its number as it was.
  const std::string number = GetFieldText(Read(kTableProfessions, id), kClassifierFieldCode);
  SelectRow(id);
  ChooseWithForm("NEdit", "FInsurance", [](QDialog& form) {
    EXPECT_FALSE(ControlTextOf(&form, "ENum").empty());
    FillControl(&form, "EName", "Група десет"_cp);
    ClickControl(&form, "BtnOk");
  });
  EXPECT_EQ(GetFieldText(Read(kTableProfessions, id), kClassifierFieldName),
            "Група десет"_cp.view());
  EXPECT_EQ(GetFieldText(Read(kTableProfessions, id), kClassifierFieldCode), number);
}

}  // namespace

// On a data folder the program may not write, the employee card and the
// record dialogs open by Edit say so and cannot be closed with OK: none
// closes as if saved.
TEST_F(RecordFormsWindowTest, TheCardAndTheRecordDialogsOnDataThatCannotBeWrittenOpenWithoutOk) {
  // SetUp installs only the record forms; the employee card has to be installed separately before
  // NEdit on the staff can open it.
  personnel::InstallStaffCard();
  // Set only now, because SetUp still has to write the sample company into the folder.
  SetReadOnlyFolder(dir.path(), EACCES);
  const std::pair<TableId, const char*> dialogs[] = {
      {kTableStaff, "FNewStaff"},
      {kTableEmployers, "FEmployer"},
  };
  for (const auto& [table, name] : dialogs) {
    SCOPED_TRACE(name);
    ShowTable(table);
    SelectRow(1);
    // Drops what the previous pass showed, so that Last below finds the form of this pass.
    presenter.Clear();
    // Starts as true so that a script that never ran fails the check below.
    bool okEnabled = true;
    std::string line;
    ChooseWithForm("NEdit", name, [&](QDialog& form) {
      QPushButton* ok = FindControl<QPushButton>(&form, "BtnOk");
      okEnabled = ok->isEnabled();
      // A click on a disabled button does nothing in Qt, so the form must still be open on the
      // next line.
      ok->click();
      EXPECT_TRUE(form.isVisible());
      // Without the label, line stays empty and the comparison below fails, with no null pointer
      // used.
      if (const auto* label = form.findChild<QLabel*>("LblDataNotWritable"))
        line = ControlText(label);
    });
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(line,
              "Папката с данните не може да бъде записвана: промените няма да бъдат запазени."_cp
                  .view());
    const ScriptedPresenter::Shown* shown = presenter.Last(ScriptedPresenter::Kind::Form);
    ASSERT_NE(shown, nullptr);
    // The script leaves the form open, so the command must end as rejected and not as saved.
    EXPECT_EQ(shown->answer, QDialog::Rejected);
  }
  // Lifts the read-only state, which is set through a free function and not held by the fixture.
  SetReadOnlyFolder({});
}
