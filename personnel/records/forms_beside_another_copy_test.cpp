// Two copies of the personnel program on one data folder (the other one a
// separate process): while a form of this copy is open, the other copy
// stores a value the form shows.  This copy's user confirms the form as
// shown, or with a change of another value (by its button, or through its
// close question), and the copy ends: what the other copy stored stays, and
// what this copy's user changed is stored.
#include "personnel/records/staff_window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "personnel/leave/leave_balances.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/holiday_days.h"
#include "personnel/records/leave_screen_fixture.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/record_forms.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"

namespace forms_beside_another_copy {

constexpr std::uint32_t kFirst = 1;
constexpr std::uint32_t kSecond = 2;
constexpr std::uint16_t kPaidLeave = 12000;  // the sample's individual, accumulating kind

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  for (const std::uint8_t b : bytes) hex += StrPrintf("%02x", b);
  return hex;
}

// The other copy puts one item into a leave file of fixed-size items, in
// place of the item of the same key.
void PutItemAsTheOtherCopy(const std::filesystem::path& file, std::span<const std::uint8_t> item,
                           std::size_t key, const char* how = "item") {
  ChildProcess other({DataWriterProgram().string(), how, file.string(), std::to_string(item.size()),
                      std::to_string(key), Hex(item)});
  ASSERT_TRUE(other.started());
  const std::optional<std::string> ready = other.ReadLine();
  ASSERT_EQ(ready, "ready") << "the other copy ended with " << other.Wait();
  ASSERT_TRUE(other.Send("go"));
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);
}

void PutDueDaysAsTheOtherCopy(const std::filesystem::path& folder, StaffDueDaysEntry entry) {
  std::array<std::uint8_t, kStaffDueDaysEntrySize> item{};
  StoreStaffDueDaysEntry(entry, item);
  PutItemAsTheOtherCopy(folder / "StaffDueDays.bin", item, 8);
}

void PutRestAsTheOtherCopy(const std::filesystem::path& folder, OldYearsRest rest,
                           const char* how = "item") {
  std::array<std::uint8_t, kOldYearsRestSize> item{};
  StoreOldYearsRest(rest, item);
  PutItemAsTheOtherCopy(folder / "OldYearsRests.bin", item, 6, how);
}

// The items of a leave file as it holds them.
template <class T, std::size_t N>
std::vector<T> FiledItems(const std::filesystem::path& file,
                          T (*parse)(std::span<const std::uint8_t, N>)) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  std::vector<T> items;
  for (std::size_t at = StructuredArray::kFileHeaderSize; at + N <= bytes.size(); at += N)
    items.push_back(parse(std::span<const std::uint8_t, N>(bytes.data() + at, N)));
  return items;
}

int FiledDueDays(const std::filesystem::path& folder, std::uint32_t employee, int year) {
  for (const StaffDueDaysEntry& e :
       FiledItems(folder / "StaffDueDays.bin", &ParseStaffDueDaysEntry))
    if (e.employee == employee && e.kind == kPaidLeave && e.year == year) return e.dueDays;
  return -1;
}

int FiledLastYearRest(const std::filesystem::path& folder, std::uint32_t employee) {
  for (const OldYearsRest& r : FiledItems(folder / "OldYearsRests.bin", &ParseOldYearsRest))
    if (r.employee == employee && r.kind == kPaidLeave) return r.lastYearRest;
  return -1;
}

std::string FiledText(const std::filesystem::path& file, std::uint32_t id, FieldTag tag) {
  TableDataContainer table;
  if (!table.Open(file)) return "<unreadable>";
  RecordBuffer record{};
  if (!table.ReadRecordAt(table.IndexOf(id), record)) return "<missing>";
  return ReadRecordText(record, tag);
}

std::string FiledStaffText(const std::filesystem::path& folder, std::uint32_t id, FieldTag tag) {
  return FiledText(folder / "Staff.dat", id, tag);
}

std::uint32_t FiledStaffRef(const std::filesystem::path& folder, std::uint32_t id, FieldTag tag) {
  TableDataContainer table;
  if (!table.Open(folder / "Staff.dat")) return 0;
  RecordBuffer record{};
  if (!table.ReadRecordAt(table.IndexOf(id), record)) return 0;
  return std::uint32_t(GetFieldInt(record, tag, 4));
}

// The other copy stores the record's field as text.
void PutFieldAsTheOtherCopy(const std::filesystem::path& folder, const char* file, std::uint32_t id,
                            FieldTag tag, std::string_view text) {
  ASSERT_TRUE(SetFieldAsTheOtherProgram(folder, file, id, tag.Number(), std::string(text)));
}

// This copy's record as the program holds it, changed and stored.
void ChangeRecord(TableId table, std::uint32_t id,
                  const std::function<void(RecordBuffer& record)>& change) {
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(table, id, record));
  const RecordBuffer read = record;
  change(record);
  ASSERT_TRUE(TableUpdateRecord(table, read, record));
}

StaffSettings FiledStaffSettings() {
  std::array<std::uint8_t, StaffSettings::kSize> bytes{};
  EXPECT_EQ(ReadFilePrefix(GetStaffSettingsPath(), bytes), bytes.size());
  return DecodeStaffSettings(bytes);
}

// The grid row of the employee in a list of employees.
int EmployeeRow(const StringGrid& grid, std::uint32_t employee) {
  for (int row = 1; row < grid.RowCount(); ++row)
    if (std::uint32_t(grid.Object(0, row)) == employee) return row;
  return -1;
}

// The first year of absences the other copy stored.
int otherLeaveYear = 0;
// Whether the form was confirmed.
bool accepted = false;

enum class Confirm { kButton, kCloseQuestion };

// One form of the personnel program that stores what it shows.
struct FormCase {
  const char* name;
  // Before the program starts (the folder holds the sample company) and
  // after, before the form opens.
  std::function<void(const std::filesystem::path& folder)> before;
  std::function<void()> started;
  // Selects and opens the form: the main window's command.
  const char* command;
  std::function<void(const std::filesystem::path& folder)> otherCopyStores;
  // What this copy's user changes in the form (nothing for most forms with
  // an OK of their own).
  std::function<void(QDialog& form)> userChanges;
  const char* confirmButton;  // "BtnSave", "BtnOk"
  Confirm confirm;
  // What the files hold after this copy ended.
  std::function<void(const std::filesystem::path& folder)> check;
  // The employee selected in the main window.
  std::uint32_t selected = kFirst;
  // The menu hides the command (a service command): it is run all the same.
  bool hidden = false;
  // The answer to a question the confirmation asks (0: none is asked).
  int answer = 0;
  // The node of the main window's tree the form is opened from.
  const char* node = "Персонал";
};

std::vector<FormCase> FormCases() {
  // Due days: the user gives the first employee 21 days in 2025 while the
  // other copy gives the second 25 (shown 20).
  const auto dueDays = [](Confirm confirm) {
    return FormCase{
        confirm == Confirm::kButton ? "DueDaysBySave" : "DueDaysThroughTheCloseQuestion",
        nullptr,
        nullptr,
        "NDueDays",
        [](const std::filesystem::path& folder) {
          PutDueDaysAsTheOtherCopy(folder, {kSecond, kPaidLeave, 2025, 25, 0, 0, 0});
        },
        [](QDialog& form) {
          auto* grid = FindControl<StringGrid>(&form, "Grid");
          ASSERT_EQ(grid->Cell(5, 0), "2025");
          const int row = EmployeeRow(*grid, kFirst);
          ASSERT_GT(row, 0);
          EXPECT_EQ(grid->Cell(5, EmployeeRow(*grid, kSecond)), "20");
          TypeIntoGridCell(grid, 5, row, "21");
        },
        "BtnSave",
        confirm,
        [](const std::filesystem::path& folder) {
          EXPECT_EQ(FiledDueDays(folder, kSecond, 2025), 25);
          EXPECT_EQ(FiledDueDays(folder, kFirst, 2025), 21);
          EXPECT_EQ(FiledDueDays(folder, kFirst, 2024), 20);
        }};
  };
  // Both employees with a rest of 5; the user gives the first 6.
  const auto fiveEach = [](const std::filesystem::path& folder) {
    for (const std::uint32_t id : {kFirst, kSecond})
      PutRestAsTheOtherCopy(folder, {id, kPaidLeave, 2024, 5, 0, 0, 0});
  };
  const auto firstSix = [](QDialog& form) {
    auto* grid = FindControl<StringGrid>(&form, "Grid");
    const int row = EmployeeRow(*grid, kFirst);
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid->Cell(4, EmployeeRow(*grid, kSecond)), "5");
    TypeIntoGridCell(grid, 4, row, "6");
  };
  // Opening rests: the user gives the first employee a rest of 6 while the
  // other copy gives the second 7 (shown 5).
  const auto oldYears = [&](Confirm confirm) {
    return FormCase{
        confirm == Confirm::kButton ? "OldYearsRestsBySave" : "OldYearsRestsThroughTheCloseQuestion",
        fiveEach,
        nullptr,
        "NOldYears",
        [](const std::filesystem::path& folder) {
          PutRestAsTheOtherCopy(folder, {kSecond, kPaidLeave, 2024, 7, 0, 0, 0});
        },
        firstSix,
        "BtnSave",
        confirm,
        [](const std::filesystem::path& folder) {
          EXPECT_EQ(FiledLastYearRest(folder, kSecond), 7);
          EXPECT_EQ(FiledLastYearRest(folder, kFirst), 6);
        }};
  };
  // Leave balances of the second employee (the first has no leave years): the user gives 2025 22 days while
  // the other copy gives 2024 25 (shown 20).
  const auto balances = [](Confirm confirm) {
    return FormCase{
        confirm == Confirm::kButton ? "LeaveBalancesBySave" : "LeaveBalancesThroughTheCloseQuestion",
        nullptr,
        nullptr,
        "NHolidayDays",
        [](const std::filesystem::path& folder) {
          PutDueDaysAsTheOtherCopy(folder, {kSecond, kPaidLeave, 2024, 25, 0, 0, 0});
        },
        [](QDialog& form) {
          auto& window = dynamic_cast<personnel::TFHolidayDays&>(form);
          ASSERT_EQ(window.Employee(), kSecond);
          int row = -1;
          for (std::size_t i = 0; i < window.Lines().size(); ++i)
            if (window.Lines()[i].year == 2025 && window.Lines()[i].kind == kPaidLeave)
              row = int(i) + 1;
          ASSERT_GT(row, 0);
          TypeIntoGridCell(window.Grid(), window.ColumnOf(personnel::HolidayColumn::kDue), row, "22");
          EXPECT_TRUE(window.Changed());
        },
        "BtnSave",
        confirm,
        [](const std::filesystem::path& folder) {
          EXPECT_EQ(FiledDueDays(folder, kSecond, 2024), 25);
          EXPECT_EQ(FiledDueDays(folder, kSecond, 2025), 22);
        },
        kSecond};
  };
  std::vector<FormCase> cases = {
      dueDays(Confirm::kButton),  dueDays(Confirm::kCloseQuestion),
      oldYears(Confirm::kButton), oldYears(Confirm::kCloseQuestion),
      balances(Confirm::kButton), balances(Confirm::kCloseQuestion),
  };
  // Opening rests: the other copy takes the second employee's item away
  // while the user gives the first a rest of 6: the item stays away.
  cases.push_back(FormCase{
      "OldYearsRestAnotherCopyRemoved", fiveEach, nullptr, "NOldYears",
      [](const std::filesystem::path& folder) {
        PutRestAsTheOtherCopy(folder, {kSecond, kPaidLeave, 2024, 5, 0, 0, 0}, "drop-item");
      },
      firstSix, "BtnSave", Confirm::kButton,
      [](const std::filesystem::path& folder) {
        EXPECT_EQ(FiledLastYearRest(folder, kSecond), -1);
        EXPECT_EQ(FiledLastYearRest(folder, kFirst), 6);
      }});
  // The absence control: OK as shown while the other copy turns both
  // checks over.
  cases.push_back(FormCase{
      "AbsenceControl",
      nullptr,
      [] { ASSERT_TRUE(SaveStaffSettings()); },
      "NAbsControl",
      [](const std::filesystem::path&) {
        StaffSettings other = FiledStaffSettings();
        ASSERT_EQ(other.absenceControl, StaffSettings::kPaidLeaveLimit);
        other.absenceControl ^= StaffSettings::kPaidLeaveLimit | StaffSettings::kOtherLeaveLimit;
        ChildProcess put({DataWriterProgram().string(), "put", GetStaffSettingsPath().string(),
                          Hex(EncodeStaffSettings(other))});
        ASSERT_EQ(put.ReadLine(), "ok");
        ASSERT_EQ(put.Wait(), 0);
      },
      nullptr,
      "BtnOk",
      Confirm::kButton,
      [](const std::filesystem::path&) {
        EXPECT_EQ(FiledStaffSettings().absenceControl, StaffSettings::kOtherLeaveLimit);
      }});
  // The first year of absences: OK as shown while the other copy stores
  // the year after it.
  cases.push_back(FormCase{
      "FirstYearOfAbsences",
      nullptr,
      [] {
        ASSERT_TRUE(UpdateSystemSettings([](SystemSettings& s) {
          s.SetLeaveYear(2023);
          return true;
        }));
      },
      "NFirstYear",
      [](const std::filesystem::path& folder) {
        ASSERT_EQ(GetSystemSettings().LeaveYear(), 2023);
        otherLeaveYear = 2024;
        ASSERT_TRUE(
            StoreSettingsAsTheOtherProgram(folder, {"leave-year", std::to_string(otherLeaveYear)}));
      },
      nullptr,
      "BtnOk",
      Confirm::kButton,
      [](const std::filesystem::path& folder) {
        const auto stored = ReadSystemSettingsFile(folder / "System.cfg");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->LeaveYear(), otherLeaveYear);
      },
      kFirst,
      true,
      // "Въведените отсъствия за годините преди 2023 г. ще бъдат изтрити":
      // the year is the one he saw.
      IDYES});
  // The employee card: OK as shown while the payroll program stores the
  // yearly percent (shown empty), and another copy the days code and the
  // birth date (both shown empty; the card would make "8" and the date of
  // the ЕГН of them).
  cases.push_back(FormCase{
      "EmployeeCard",
      nullptr,
      [] {
        personnel::InstallStaffCard();
        RecordBuffer record{};
        ASSERT_TRUE(TableReadRecord(kTableStaff, kFirst, record));
        const RecordBuffer read = record;
        for (const FieldTag tag :
             {kStaffFieldSeniorityPercent, kStaffFieldDaysCodeDigit, kStaffFieldBirthDate})
          SetField(record, tag, nullptr, 0, 0);
        ASSERT_TRUE(TableUpdateRecord(kTableStaff, read, record));
      },
      "NEdit",
      [](const std::filesystem::path& folder) {
        for (const auto& [tag, text] : {std::pair{kStaffFieldSeniorityPercent, "0.80"},
                                        std::pair{kStaffFieldDaysCodeDigit, "5"},
                                        std::pair{kStaffFieldBirthDate, "01.01.1990"}})
          ASSERT_TRUE(SetFieldAsTheOtherProgram(folder, "Staff.dat", kFirst, tag.Number(), text));
      },
      nullptr,
      "BtnOk",
      Confirm::kButton,
      [](const std::filesystem::path& folder) {
        EXPECT_EQ(FiledStaffText(folder, kFirst, kStaffFieldSeniorityPercent), "0.80");
        EXPECT_EQ(FiledStaffText(folder, kFirst, kStaffFieldDaysCodeDigit), "5");
        EXPECT_EQ(FiledStaffText(folder, kFirst, kStaffFieldBirthDate), "01.01.1990");
      }});
  // The employee card opened on a record one of its own checks refuses
  // (no КГП): the user picks one and presses OK while the payroll program
  // stores the yearly percent (shown empty, which the card makes "0.00")
  // and another copy the days code (shown empty, made "8").
  cases.push_back(FormCase{
      "EmployeeCardWithACheckFailingAtTheOpen", nullptr,
      [] {
        personnel::InstallStaffCard();
        ChangeRecord(kTableStaff, kFirst, [](RecordBuffer& record) {
          for (const FieldTag tag :
               {kStaffFieldSeniorityPercent, kStaffFieldDaysCodeDigit, kStaffFieldEmployerGroup})
            SetField(record, tag, nullptr, 0, 0);
        });
      },
      "NEdit",
      [](const std::filesystem::path& folder) {
        PutFieldAsTheOtherCopy(folder, "Staff.dat", kFirst, kStaffFieldSeniorityPercent, "0.80");
        PutFieldAsTheOtherCopy(folder, "Staff.dat", kFirst, kStaffFieldDaysCodeDigit, "4");
      },
      [](QDialog& form) {
        auto* group = FindControl<QComboBox>(&form, "CBQualification");
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->currentIndex(), -1);
        ASSERT_GT(group->count(), 0);
        group->setCurrentIndex(0);
      },
      "BtnOk", Confirm::kButton,
      [](const std::filesystem::path& folder) {
        EXPECT_EQ(FiledStaffText(folder, kFirst, kStaffFieldSeniorityPercent), "0.80");
        EXPECT_EQ(FiledStaffText(folder, kFirst, kStaffFieldDaysCodeDigit), "4");
        EXPECT_NE(FiledStaffRef(folder, kFirst, kStaffFieldEmployerGroup), 0u);
      }});
  // The employer's form: a stored "900" it shows as "900.00" while the
  // payroll program stores 460.17; the user changes the telephone.
  cases.push_back(FormCase{
      "Employer", nullptr,
      [] {
        personnel::InstallRecordForms();
        // An activity the form offers, so that its OK stores.
        ChangeRecord(kTableEmployers, 1, [](RecordBuffer& record) {
          SetFieldText(record, kEmployerFieldFirstGroup + 1, "900", kRecordBufferSize);
          SetFieldText(record, kEmployerFieldCode, "9", kRecordBufferSize);
        });
      },
      "NEdit",
      [](const std::filesystem::path& folder) {
        PutFieldAsTheOtherCopy(folder, "Employer.dat", 1, kEmployerFieldFirstGroup + 1, "460.17");
      },
      [](QDialog& form) {
        auto* phone = FindControl<QLineEdit>(&form, "EPhone");
        ASSERT_NE(phone, nullptr);
        phone->setText("029876543");
        QObject::connect(&form, &QDialog::accepted, [] { accepted = true; });
      },
      "BtnOk", Confirm::kButton,
      [](const std::filesystem::path& folder) {
        EXPECT_EQ(FiledText(folder / "Employer.dat", 1, kEmployerFieldFirstGroup + 1), "460.17");
        EXPECT_EQ(FiledText(folder / "Employer.dat", 1, kEmployerFieldTelephone), "029876543");
        EXPECT_TRUE(accepted);
      },
      1, false, 0, "Работодатели"});
  // The absence control: both copies press OK at one instant, this one
  // switching the paid leave's check on, the other the other kinds': the
  // other stores after this copy's look of the press, before its store.
  cases.push_back(FormCase{
      "AbsenceControlPressedAtOneInstantWithAnotherCopy", nullptr,
      [] {
        CurrentStaffSettings().absenceControl = 0;
        ASSERT_TRUE(SaveStaffSettings());
      },
      "NAbsControl", [](const std::filesystem::path&) {},
      [](QDialog& form) {
        auto* paid = FindControl<QComboBox>(&form, "CmbYesNo1");
        ASSERT_NE(paid, nullptr);
        paid->setCurrentIndex(paid->currentIndex() == 0 ? 1 : 0);
        QObject::connect(FindControl<QPushButton>(&form, "BtnOk"), &QPushButton::pressed, [] {
          StaffSettings other = FiledStaffSettings();
          other.absenceControl |= StaffSettings::kOtherLeaveLimit;
          ChildProcess put({DataWriterProgram().string(), "put", GetStaffSettingsPath().string(),
                            Hex(EncodeStaffSettings(other))});
          ASSERT_EQ(put.ReadLine(), "ok");
          ASSERT_EQ(put.Wait(), 0);
        });
      },
      "BtnOk", Confirm::kButton,
      [](const std::filesystem::path&) {
        EXPECT_EQ(FiledStaffSettings().absenceControl,
                  StaffSettings::kPaidLeaveLimit | StaffSettings::kOtherLeaveLimit);
      }});
  return cases;
}

void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

class FormBesideAnotherCopyTest : public StaffWindowTest,
                                  public ::testing::WithParamInterface<FormCase> {};

TEST_P(FormBesideAnotherCopyTest, TheOtherCopysValueSurvivesThisCopysStoreAndEnd) {
  const FormCase& c = GetParam();
  SampleCompanyOptions options;
  options.month = 3;
  options.year = 2025;
  options.employees = 6;
  ASSERT_TRUE(WriteSampleCompany(options));
  if (c.before) c.before(dir.path());
  ASSERT_TRUE(StartAsTheProgram());
  if (c.started) c.started();
  Select(cp1251::FromUtf8(c.node));
  SelectRow(c.selected);
  bool opened = false;
  presenter.AnswerForm([&](QDialog& form) {
    opened = true;
    c.otherCopyStores(dir.path());
    if (c.userChanges) c.userChanges(form);
    const bool list = std::string_view(c.confirmButton) == "BtnSave";
    if (c.answer != 0) presenter.AnswerMessage(c.answer);
    if (c.confirm == Confirm::kButton) {
      auto* button = FindControl<QPushButton>(&form, c.confirmButton);
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(button->isEnabled());
      ClickControl(&form, c.confirmButton);
    } else {
      // "Промените в данните не са записани. Искате ли да ги запишете?"
      presenter.AnswerMessage(IDYES);
    }
    // A list stays open after its save: "Изход" closes it.
    if (list) ClickControl(&form, "BtnClose");
  });
  if (c.hidden) window_->Action(c.command)->setEnabled(true);
  Choose(c.command);
  ASSERT_TRUE(opened);
  // The copy ends.
  window_->FormClose();
  window_.reset();
  c.check(dir.path());
}

INSTANTIATE_TEST_SUITE_P(StaffForms, FormBesideAnotherCopyTest, ::testing::ValuesIn(FormCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace forms_beside_another_copy

namespace forms_beside_another_copy {

using WordPathOfAnotherMachineTest = StaffWindowTest;

// Another machine's copy stored its word processor's path, which this
// machine lacks: this copy starts, changes a setting of its own and ends;
// the path stays stored.
TEST_F(WordPathOfAnotherMachineTest, StaysStoredThroughThisCopysStartAndEnd) {
  ASSERT_TRUE(WriteSampleCompany(SampleCompanyOptions{}));
  const std::string path = "C:\\Office\\WINWORD.EXE";
  StaffSettings other =
      FileExists(GetStaffSettingsPath()) ? FiledStaffSettings() : DefaultStaffSettings();
  other.wordPath.assign(path);
  ChildProcess put({DataWriterProgram().string(), "put", GetStaffSettingsPath().string(),
                    Hex(EncodeStaffSettings(other))});
  ASSERT_EQ(put.ReadLine(), "ok");
  ASSERT_EQ(put.Wait(), 0);
  ASSERT_TRUE(StartAsTheProgram());
  CurrentStaffSettings().lastCardPage = 2;
  window_->FormClose();
  window_.reset();
  EXPECT_EQ(FiledStaffSettings().wordPath.str(), path);
  EXPECT_EQ(FiledStaffSettings().lastCardPage, 2);
}

}  // namespace forms_beside_another_copy
