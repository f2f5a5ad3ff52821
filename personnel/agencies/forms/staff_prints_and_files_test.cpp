// Every command of the personnel program that prints or writes a file makes
// it from what the files hold once its last dialog is confirmed: another
// program stores a change the output shows while that dialog is up, and
// what the command makes equals what the same command makes when started
// after the store.
//
// The window's other items make no print or file of the data: the pop-up's
// and the button's absences report are "Справка за отсъствия" above; the
// benefit documents' window never shows its file and print buttons (the
// file is "XML файл за НОИ" above); the sick-leave letter opens the letter
// a medium holds, made elsewhere; the backup copies the files as they are
// while it holds the folder; the word processor's and the printer's
// dialogs, the editors and lists write only what their user changed.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "personnel/agencies/digital_records.h"
#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/agencies/nssi_xml.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/staff_schedule.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/absence_document_fields.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/file_system_time.h"
#include "testsupport/readers.h"
#include "testsupport/started_programs.h"

namespace {

namespace fs = std::filesystem;

class StaffPrintsAndFilesTest : public StaffAgencyCommandTest {
 protected:
  void SetUp() override {
    StaffAgencyCommandTest::SetUp();
    personnel::InstallStaffCard();
    fs::create_directories(home);
    // The time the social security's file says it was saved: one for every
    // run, so that only what the files hold tells the runs apart.
    SetNssiClock([] { return SystemTime{.year = 2026, .month = 12, .day = 13, .hour = 10}; });
  }
  void TearDown() override {
    SetNssiClock({});
    StaffAgencyCommandTest::TearDown();
  }

  // Another program stores the field of the record, as its editor does;
  // the file system's time passes the store, so that the next look takes
  // it up.
  void StoreAsTheOtherProgram(const char* file, std::uint32_t id, FieldTag tag,
                              const std::string& text) {
    ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), file, id, tag.Number(), text));
    PassFileSystemTime(dir / file);
  }
  // The contract's notice marked as waiting to be sent.
  void MarkContract(std::uint32_t id) {
    RecordBuffer contract{};
    ASSERT_TRUE(TableReadRecord(kTableContracts, id, contract));
    SetFieldInt(contract, kContractFieldNoticePending, 1, 1, kRecordBufferSize);
    SetFieldText(contract, kContractFieldNoticeKind, "1", kRecordBufferSize);
    SetFieldText(contract, kContractFieldNoticeDocument, "1", kRecordBufferSize);
    ASSERT_TRUE(TableReplaceRecord(kTableContracts, contract));
  }
  // The bytes of the document the word processor was started on last.
  std::string OpenedDocument() {
    const std::string started = programs.StartedWith();
    EXPECT_TRUE(started.ends_with(".rtf\n")) << started;
    const std::vector<std::string> lines = SplitText(started.substr(0, started.size() - 1), '\n');
    return lines.empty() ? std::string() : ReadFileText(lines.back());
  }

  StartedPrograms programs{dir.path()};
  fs::path home = dir / "home";
  ScopedEnvironment homeVariable{"HOME", home.string()};
};

// What a command makes; `whileOpen` runs while its last dialog is up.
using Command = std::function<std::string(const std::function<void()>& whileOpen)>;

// The form's list or combo box shows the employee, chosen.
void ChooseEmployee(QDialog& form, const char* name, std::uint32_t employee) {
  if (auto* list = form.findChild<QListWidget*>(name)) {
    for (int n = 0; n < list->count(); ++n)
      if (ItemObject(list, n) == employee) list->setCurrentRow(n);
    return;
  }
  auto* combo = form.findChild<QComboBox*>(name);
  ASSERT_NE(combo, nullptr) << name;
  const int index = FindItemObject(combo, employee);
  ASSERT_GE(index, 0);
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}

}  // namespace

TEST_F(StaffPrintsAndFilesTest, EveryPrintAndFileIsMadeFromWhatTheFilesHoldAtItsLastDialog) {
  ASSERT_TRUE(LayOutSampleFolder(dir.path(), MAKE_SAMPLE_DATA_PROGRAM));
  ASSERT_TRUE(StartAsTheProgram());
  Pump();
  // The word processor, chosen once the program has read its settings.
  programs.WriteRecorder(dir / "writer");
  CurrentStaffSettings().wordPath.assign((dir / "writer").string());
  const std::uint32_t employee = Ids().at(0);
  MarkContract(employee);
  SelectRow(employee);

  // A print job of the print program, or a file, read once the command is
  // over.
  const auto job = [](const fs::path& file) {
    return [file] {
      const std::string bytes = ReadFileText(file);
      fs::remove(file);
      return bytes;
    };
  };
  // A form of the window: the script chooses in it, the other program
  // stores, then its button; the form is left.
  const auto formButton = [this](const char* action, std::function<void(QDialog&)> choose,
                                 const char* button, std::function<std::string()> made) {
    return [this, action, choose, button, made](const std::function<void()>& whileOpen) {
      presenter.AnswerForm([&](QDialog& form) {
        // Modal, as the program shows it.
        form.hide();
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        if (choose) choose(form);
        whileOpen();
        ClickControl(&form, button);
        if (form.isVisible()) form.reject();
      });
      Choose(action);
      return made();
    };
  };
  const auto document = [this] { return OpenedDocument(); };
  const auto nothing = std::function<void(QDialog&)>();
  const auto employeeIn = [employee](const char* name) {
    return [employee, name](QDialog& form) { ChooseEmployee(form, name, employee); };
  };

  // The digital records' file, of the employee and of those the file of
  // the records holds as included; `other` is included by the command's
  // first run only.
  const auto recordsFile = [&](std::uint32_t other) -> Command {
    return [&, other, first = std::make_shared<bool>(true)](
               const std::function<void()>& whileOpen) {
      const fs::path xml = dir / "ETZ.xml";
      fs::remove(xml);
      presenter.AnswerForm([&](QDialog& form) {
        form.hide();
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        ClickControl(&form, "BtnAddToFile");
        if (other != 0 && std::exchange(*first, false)) {
          ChooseEmployee(form, "CmbStaff", other);
          ClickControl(&form, "BtnAddToFile");
        }
        SetControlText(FindControl<QComboBox>(&form, "CmbFile"), xml.string());
        whileOpen();
        presenter.AnswerMessage(IDCANCEL);  // no covering letter
        ClickControl(&form, "BtnFile");
        form.reject();
      });
      Choose("NDigitalRecords");
      return ReadFileText(xml);
    };
  };
  // Another copy takes the employee out of the digital records' file.
  const auto takeOutOfRecordsFile = [](std::uint32_t other) {
    return [other](int) {
      const fs::path file = personnel::GetDigitalRecordsPath();
      std::string line;
      for (std::string l : SplitText(ReadFileText(file), '\n'))
        if (ParseLineKey(l) == other) line = l.substr(0, l.find('\r'));
      ASSERT_FALSE(line.empty());
      SetLineField(line, personnel::kEtzIncluded, "");
      ChildProcess copy({DataWriterProgram().string(), "text-key", file.string(),
                         std::to_string(other), line});
      EXPECT_EQ(copy.ReadLine(), "ok");
      EXPECT_EQ(copy.Wait(), 0);
      PassFileSystemTime(file);
    };
  };
  const std::uint32_t second = Ids().at(1), third = Ids().at(2);

  struct Case {
    const char* name;
    Command command;
    // What the other program stores: the employee's last name, unless set.
    std::function<void(int generation)> store;
  };
  const Case cases[] = {
      {"the print of the grid",
       [&](const std::function<void()>& whileOpen) {
         whileOpen();
         Choose("NPrintTable");
         return job(GetProgramFolder() / "Report.stf")();
       }},
      {"the grid's export", formButton("CmSendTableToExcel", nothing, "BtnOk",
                                       job(GetProgramFolder() / "Table.txt"))},
      {"the staff schedule",
       formButton("NShtatno", nothing, "BtnOk", job(personnel::StaffScheduleFilePath()))},
      {"a document from a template",
       formButton("NFillTemplate", employeeIn("LBStaff"), "BtnFillIn", document)},
      {"the notice of a contract",
       formButton("NNotice", employeeIn("LBStaff"), "BtnPrint", document)},
      {"the leave report of an employee",
       formButton("NHolidayReport", employeeIn("CBStaff"), "BtnOk", document)},
      {"the leave summary",
       formButton("NStaffHolidays", nothing, "BtnPrint",
                  job(GetProgramFolder() / "StaffHolidays.stf"))},
      {"the absences report",
       formButton("NAbsReport", nothing, "BtnPrint", job(GetProgramFolder() / "Report.stf"))},
      {"the print of an employee's absences",
       formButton("NAbs", nothing, "BtnPrint", job(GetProgramFolder() / "Absences.stf"))},
      {"the notification file",
       formButton("NNoiFile", nothing, "BtnOk", job(home / "UTD62_2021.txt"))},
      {"the covering letter of the notification file",
       formButton("NCoverLetter", nothing, "BtnOk", document),
       [this](int generation) {
         StoreAsTheOtherProgram("Carriers.dat", 1, kCarrierFieldNames[2],
                                std::string("Колев"_cp) + std::to_string(generation));
       }},
      {"the contract printed from the card",
       formButton("NEdit", nothing, "BBPrintNotice", document)},
      {"the agreement printed from the card",
       formButton("NEdit", nothing, "BBPrintNoticeAnnex", document)},
      {"the digital records' file", recordsFile(0)},
      {"the digital records' notice",
       formButton("NDigitalRecords",
                  [](QDialog& form) { ClickControl(&form, "BtnAddToFile"); }, "BtnPrint",
                  document)},
      {"the file for the social security of the benefit documents",
       [&](const std::function<void()>& whileOpen) {
         // A document of the employee waits for the file.
         BenefitDocument d;
         d.employee = employee;
         d.appendix = kAppendix9;
         d.operation = kOperationCorrect;
         d.flags = std::uint16_t(kBenefitWriteToFile | kBenefitInsuredForRisk);
         d.sheetNumber = "E1";
         d.fromDate = {3, 3, 2025};
         d.toDate = {5, 3, 2025};
         d.workingDays = 3;
         OpenNssiDocuments();
         EXPECT_TRUE(AddBenefitDocument(d, ""));
         CloseNssiDocuments();
         fs::path xml;
         presenter.AnswerForm([&](QDialog& form) {
           form.hide();
           form.setWindowModality(Qt::ApplicationModal);
           form.show();
           if (auto* letter = form.findChild<QCheckBox*>("ChkLetter")) letter->setChecked(false);
           xml = PathFromCp1251(ControlTextOf(&form, "EditFile"));
           whileOpen();
           ClickControl(&form, "BtnOk");
           if (form.isVisible()) form.reject();
         });
         Choose("NNssiFile");
         return ReadFileText(xml);
       }},
      {"the sickness files",
       [&](const std::function<void()>& whileOpen) {
         // A sickness document of the employee waits for the files, the
         // month offered last.
         RecordBuffer d{};
         (void)TableReadOrNewRecord(kTableAbsenceDocuments, 1, d);
         for (const auto& [tag, value, size] :
              {std::tuple{kAbsenceDocumentFieldEmployee, std::int32_t(employee), 4},
               {kAbsenceDocumentFieldKind, 1, 2},
               {kAbsenceDocumentFieldFlags, 1, 2},
               {kAbsenceDocumentFieldMonth, 12, 1},
               {kAbsenceDocumentFieldYear, 2015, 2},
               {kAbsenceDocumentFieldFirstReason, 1, 2},
               {kAbsenceDocumentFieldFirstReasonDays, 2, 1}})
           SetFieldInt(d, tag, value, size, kRecordBufferSize);
         SetFieldText(d, kAbsenceDocumentFieldFrom, "07.12.2015", kRecordBufferSize);
         SetFieldText(d, kAbsenceDocumentFieldTo, "08.12.2015", kRecordBufferSize);
         EXPECT_TRUE(TableWriteRecord(kTableAbsenceDocuments, d));
         return formButton("NSicknessFiles", nothing, "BtnOk", [&] {
           return job(home / "POPO2015.txt")() + job(home / "POPP2015.txt")();
         })(whileOpen);
       }},
      // The employees of the file as its records hold them at its last
      // dialog: one another copy took out of it, one another program
      // removed.
      {"the digital records' file without an employee taken out of it",
       recordsFile(second), takeOutOfRecordsFile(second)},
      {"the digital records' file without an employee removed", recordsFile(third),
       [&](int) {
         ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "remove",
                             std::to_string(third)});
         EXPECT_EQ(other.ReadLine(), "ok");
         EXPECT_EQ(other.Wait(), 0);
         PassFileSystemTime(dir / "Staff.dat");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    SelectRow(employee);
    const std::string before = c.command([] {});
    ASSERT_FALSE(before.empty());
    static int generation = 0;
    ++generation;
    const auto store = [&] {
      if (c.store)
        c.store(generation);
      else
        StoreAsTheOtherProgram("Staff.dat", employee, kStaffFieldLastName,
                               std::string("Петров"_cp) + std::to_string(generation));
    };
    const std::string during = c.command(store);
    Pump();
    const std::string after = c.command([] {});
    EXPECT_NE(before, after);
    EXPECT_EQ(during, after);
  }
}
