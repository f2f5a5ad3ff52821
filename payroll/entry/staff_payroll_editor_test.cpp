// The payroll data of an employee on the sample company of March 2025.
#include "payroll/entry/staff_payroll_editor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/engine/money.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "testsupport/child_process.h"
#include "testsupport/file_retries.h"
#include "testsupport/laid_out_other_employers.h"

namespace {

// Sample employees: 1 a plain salary, 5 and 6 the two records of one
// person, 10 life insurance and a bank card.
constexpr std::uint32_t kPlain = 1;
// Records 5 and 6 belong to one person. The test of the two records marks the second one and then
// opens the dialog on the first, so the two constants can't be chosen independently.
constexpr std::uint32_t kMainRecord = 5;
constexpr std::uint32_t kSecondRecord = 6;
constexpr std::uint32_t kExtras = 10;

// The tests open the dialog in two ways. Open() puts it directly on the buffers below, where OK
// changes staff_, salData_, bankData_ and list_ and leaves the tables alone, so those tests read
// the buffers. The tests that go through the main window's NEditClick have the full path to the
// disk and read the tables or the files.
class StaffPayrollEditorTest : public SalariesWindowTest {
 protected:
  // The staff node is chosen so that the window's grid lists employees; the tests that call
  // SelectRowById and NEditClick depend on it.
  void SetUp() override {
    SalariesWindowTest::SetUp();
    ChooseNode(kTableStaff);
    Settle();
  }
  // The dialog is a Qt child of the window and is also owned by form_, so it must go first: a
  // parent deleted earlier would delete it too, and form_ would then delete it a second time. The
  // configuration is put back because tests store a page number in it.
  void TearDown() override {
    form_.reset();
    SetDefaultSalariesConfig();
    SalariesWindowTest::TearDown();
  }
  // The dialog on the employee's records as the main window reads them.
  TFEditStaff& Open(std::uint32_t id) {
    // The previous dialog holds spans over the buffers and a reference to list_, so it is
    // destroyed before they are overwritten.
    form_.reset();
    staff_ = {};
    salData_ = {};
    bankData_ = {};
    // The staff record has to be there for the test to mean anything. The other two are read by
    // the call that also serves an employee without such a record, so their absence is no failure.
    EXPECT_TRUE(TableReadRecord(kTableStaff, id, staff_));
    TableReadOrNewRecord(kTablePayrollData, id, salData_);
    TableReadOrNewRecord(kTableBankData, id, bankData_);
    // The list is a member and not a local because the dialog keeps a reference to it for as long
    // as it lives.
    list_ = LoadOtherEmployers(id);
    form_ = std::make_unique<TFEditStaff>(window_.get(), RecordSpan(staff_), RecordSpan(salData_),
                                          RecordSpan(bankData_), list_);
    form_->show();
    // Cleared after the dialog is shown, so Messages() holds just what was said from here on, also
    // when a test opens the dialog several times in a loop.
    presenter.Clear();
    return *form_;
  }
  bool Ok() { return PressOk(*form_, "BBSave"); }
  std::vector<std::string> Messages() const { return presenter.MessageTexts(); }
  // Reads the stored record, lets the callback change it and writes it back. It must run before
  // Open(), which copies the record into the buffers. A failed ASSERT_TRUE leaves this helper
  // alone and the test goes on.
  static void ChangeRecord(TableId table, std::uint32_t id,
                           const std::function<void(RecordSpan)>& change) {
    RecordBuffer record{};
    TableReadOrNewRecord(table, id, record);
    change(record);
    ASSERT_TRUE(TableWriteRecord(table, record));
  }
  // Changes the month and the year and stores the other settings back as they were read.
  static void SetMonth(int month, int year) {
    SystemSettings system = GetSystemSettings();
    system.SetCurrentMonth(month);
    system.SetCurrentYear(year);
    SetSystemSettings(system);
  }
  // An empty code makes a correction entry, which also gets an empty name; another code makes a
  // line of an employer. The tax is a tenth of the income: Line(2024, "", -5) has the tax -0.5,
  // which the dialog shows as "-0.50".
  static OtherEmployerIncome Line(int year, const char* code, double income) {
    OtherEmployerIncome item;
    item.employeeId = kPlain;
    item.year = std::uint16_t(year);
    item.code = code;
    item.name = code[0] ? std::string("Друга фирма"_cp) : "";
    item.taxableIncome = income;
    item.advanceTax = income / 10;
    return item;
  }

  // The user was told the month moved to 04.2025, and the salary typed was
  // stored in neither month: the files are as they were.
  void ExpectToldTheMonthMovedAndNothingStored(const std::string& staff,
                                               const std::string& salData) {
    // The whole list is compared, so a second message, or none, fails as well.
    EXPECT_EQ(
        presenter.MessageTexts(),
        std::vector<std::string>{
            "Текущият месец е променен от друга програма на 04.2025 г.\r\nДанните не са записани."_cp
                .c_str()});
    EXPECT_NE(TableGetFieldText(kTableStaff, kPlain, kStaffFieldSalary), "3000.00");
    // The arguments are the file's bytes from before the dialog was opened. The comparison stands
    // inside EXPECT_TRUE so that a failure prints the short text and not two binary files.
    EXPECT_TRUE(FileBytes("Staff.dat") == staff) << "Staff.dat written";
    EXPECT_TRUE(FileBytes("SalData.dat") == salData) << "SalData.dat written";
  }

  RecordBuffer staff_{}, salData_{}, bankData_{};
  std::vector<OtherEmployerIncome> list_;
  // Declared after the buffers and the list it refers to, so it is destroyed before them.
  std::unique_ptr<TFEditStaff> form_;
};

// The stored page is an index from 0: 0 opens Tab1, 5 opens Tab6 and 6 opens Tab7, the last of the
// seven. The values 7 and 255 are past the end and open Tab1.
TEST_F(StaffPayrollEditorTest, OpensOnTheStoredPageAndKeepsThePageItClosedOn) {
  struct Case {
    int stored;
    const char* page;
  };
  const Case cases[] = {{0, "Tab1"}, {5, "Tab6"}, {6, "Tab7"}, {7, "Tab1"}, {255, "Tab1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Set before Open(), since the dialog takes its first page from the configuration when it
    // opens.
    CurrentSalariesConfig().payrollEditorPage = std::uint8_t(c.stored);
    TFEditStaff& form = Open(kPlain);
    EXPECT_EQ(form.PageControl->currentWidget()->objectName().toStdString(), c.page);
  }
  // The loop left 255 stored, so this dialog starts on the first page. It is turned to index 5 and
  // closed with Cancel: the 5 found afterwards comes from this close, and it shows that the page
  // is kept without OK.
  TFEditStaff& form = Open(kPlain);
  form.PageControl->setCurrentIndex(5);  // "Банка"
  ClickControl(&form, "BtnCancel");
  EXPECT_EQ(CurrentSalariesConfig().payrollEditorPage, 5);
}

// With 2025 as the current year, December gives 2025, while January and November give 2024. Both
// captions that name the year are compared, then the function itself.
TEST_F(StaffPayrollEditorTest, TheStatementYearIsThisYearOnlyInDecember) {
  struct Case {
    int month;
    const char* year;
  };
  const Case cases[] = {{12, "2025"}, {1, "2024"}, {11, "2024"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    // The month is changed before the dialog is opened, because its captions are read right after
    // it is shown.
    SetMonth(c.month, 2025);
    TFEditStaff& form = Open(kPlain);
    EXPECT_EQ(ControlTextOf(&form, "LblYear73"), std::string(c.year) + std::string(" г."_cp));
    EXPECT_EQ(ControlTextOf(&form, "LblNotTaxedIncome"),
              std::string("Необлагаеми доходи, невключени във ведомостите за "_cp) +
                  std::string(c.year) + std::string(" година"_cp));
  }
  EXPECT_EQ(StatementYear(12, 2025), 2025);
  EXPECT_EQ(StatementYear(6, 2025), 2024);
}

TEST_F(StaffPayrollEditorTest, FillsThePagesFromTheRecords) {
  ChangeRecord(kTableStaff, kPlain, [](RecordSpan r) {
    // The value 250 is shown as insured kind 12 with ChkNiiIncludeNeto checked. Without a kind 12
    // in the table the check box still shows it, but the combo box has nothing to choose and stays
    // at -1.
    SetFieldInt(r, kStaffFieldInsuredKind, 250, 4, r.size());
    SetFieldText(r, kStaffFieldSeniorityMinYears, "3", r.size());
    SetFieldInt(r, kStaffFieldOwnCalendar, 1, 1, r.size());
  });
  ChangeRecord(kTablePayrollData, kPlain, [](RecordSpan r) {
    // The flags become 12. Bit 4 is the child tax relief and bit 8 the other relief box, both
    // checked below; bit 1, the pay after leave, is left out and its box must be clear.
    SetFieldInt(r, kSalDataFieldFlags, 4 | 8, 1, r.size());
    SetFieldText(r, kSalDataFieldChildren, "0", r.size());
    SetFieldText(r, kSalDataFieldDisabledChildren, "2", r.size());
    // Field 14507 is the one EEmprFP shows, with its decimals as stored.
    SetFieldText(r, FieldTag{14507}, "8.38", r.size());
  });
  TFEditStaff& form = Open(kPlain);
  EXPECT_EQ(ControlTextOf(&form, "CBFirstYear"), std::string("3 години трудов стаж"_cp));
  EXPECT_TRUE(form.ChkNiiIncludeNeto->isChecked());
  EXPECT_EQ(form.CBNiiType->currentIndex(), -1);  // no insured kind 12 in the sample
  EXPECT_FALSE(form.LblIndividualCalendar->isHidden());
  EXPECT_TRUE(form.ChkChildrenTaxReduction->isChecked());
  EXPECT_TRUE(form.ChkNoChildrenReduction->isChecked());
  EXPECT_FALSE(form.ChkPayAfterLeave->isChecked());
  EXPECT_EQ(ControlTextOf(&form, "EditChildrenSum1"), "");  // 0 shows nothing
  EXPECT_EQ(ControlTextOf(&form, "EditChildrenSum2"), "2");
  EXPECT_EQ(ControlTextOf(&form, "EEmprFP"), "8.38");
  // The employee has no bank for the transfer file, so the combo box shows its "none" item, and
  // the send box is disabled.
  EXPECT_EQ(ControlTextOf(&form, "CmbFileBank"), std::string("Няма"_cp));
  EXPECT_FALSE(form.CHBSend->isEnabled());
  // The payment kinds of the two pages: the accruals of page 2 and 14403
  // among the deductions.
  ASSERT_FALSE(form.PaymentInputs(2).empty());
  bool has14403Input = false;
  // Each payment input carries the tag of its field in the property "fieldTag". The inputs are
  // built from the payment kinds, so this one is looked for by tag and not by position.
  for (QLineEdit* edit : form.PaymentInputs(3))
    has14403Input = has14403Input || edit->property("fieldTag").toInt() == 14705;
  EXPECT_TRUE(has14403Input);
  // Row 0 is the heading, so nine pairs of code and amount make ten rows.
  EXPECT_EQ(form.NotTaxedIncome()->RowCount(), 10);  // nine pairs
}

// Looks for captions whose bytes were taken in the wrong encoding, on the pages not shown as well
// as on the one shown.
TEST_F(StaffPayrollEditorTest, EveryLabelShowsItsCyrillicText) {
  TFEditStaff& form = Open(kPlain);
  std::vector<QString> texts;
  // findChildren goes down through the whole tree of widgets, so labels inside tabs and scroll
  // boxes are included.
  for (const QLabel* label : form.findChildren<QLabel*>()) texts.push_back(label->text());
  ASSERT_FALSE(texts.empty());
  for (const QString& text : texts) {
    // A caption whose literal lost its suffix shows it, and its UTF-8 bytes
    // read as Windows-1251 ("Р" followed by the second byte's letter).
    EXPECT_FALSE(text.contains(QStringLiteral("_cp"))) << text.toStdString();
    // Example: "Б" is D0 91 in UTF-8, which Windows-1251 reads as "Р" and a left quotation mark,
    // U+2018, and the pattern finds that pair. Ordinary words don't match, because the letters А
    // to я, U+0410 to U+044F, are outside the second class.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[РС][\\x{0400}-\\x{040F}"
                                                                 "\\x{0450}-\\x{045F}"
                                                                 "\\x{2018}-\\x{2122}°±µ¶·«»]"))))
        << text.toStdString();
  }
  // The checks above would also pass on empty captions, so one known caption must be present as it
  // is written.
  EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Процент за ФП")), texts.end());
}

// The texts are typed in loose forms and must be stored in the form of their types: "2100" as
// "2100.00", "  2300.5" as "2300.50", "1.2.2020" as "01.02.2020". The hours stay the whole number
// "168", and the percentage "8.385" keeps its three decimals.
TEST_F(StaffPayrollEditorTest, OkStoresTheFirstPageAndThePercentages) {
  TFEditStaff& form = Open(kPlain);
  FillControl(&form, "EEmployeeSalary", "2100");
  FillControl(&form, "EditContractPay", "  2300.5");
  FillControl(&form, "ENormalHours", "168");
  FillControl(&form, "EExtraHours", "4.5");
  FillControl(&form, "CBFirstYear", std::string("3 години трудов стаж"_cp));
  FillControl(&form, "EditHireDate", "1.2.2020");
  FillControl(&form, "EEmprFP", "8.385");
  FillControl(&form, "EditSum0111", " 50");
  ClickControl(&form, "ChkPayAfterLeave");
  ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldSalary), "2100.00");
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldSalaryWithBonus), "2300.50");
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldWorkedHours), "168");
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldOvertimeHours), "4.50");
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldSeniorityMinYears), "3");
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldHireDate), "01.02.2020");
  EXPECT_EQ(GetFieldText(salData_, FieldTag{14507}), "8.385");
  EXPECT_EQ(GetFieldText(salData_, kSalDataFieldNovember1), "50.00");
  // The mask leaves just the bit of ChkPayAfterLeave, so other flags of the sample record don't
  // matter here.
  EXPECT_EQ(GetFieldInt(salData_, kSalDataFieldFlags, 1) & 1, 1);

  // The first item removes the field.
  Open(kPlain);
  // The OK above changed the buffers and not the tables, so this dialog shows the sample record
  // again and not the three years just chosen.
  FillControl(form_.get(), "CBFirstYear", "-");
  ASSERT_TRUE(Ok());
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldSeniorityMinYears), "");
}

// Each edit of the hours and the agreed pay is checked by its own type when
// it is left and again by OK; before, leaving them checked the salary.
TEST_F(StaffPayrollEditorTest, LeavingAnEditChecksThatEdit) {
  struct Case {
    const char* edit;
    const char* typed;
    const char* next;
    const char* message;  // null: accepted
  };
  // Whole hours refuse "16.5", and an amount refuses the third decimal of "1.234". On the way to
  // Cancel the edits differ: a bad EEmployeeSalary is still refused, while a bad EAdvanceToGet
  // lets the user go.
  const Case cases[] = {
      {"ENormalHours", "168", "EExtraHours", nullptr},
      {"ENormalHours", "16.5", "EExtraHours", "Невалидни данни \"Отработени часове\"!"},
      {"EExtraHours", "x", "ENormalHours", "Невалидни данни \"Часове извънреден труд\"!"},
      {"EditContractPay", "1.234", "ENormalHours", "Невалидни данни \"Уговорено възнаграждение\"!"},
      {"EEmployeeSalary", "abc", "BtnCancel", "Невалидни данни \"Размер на ОТВ\"!"},
      {"EExperience", "abc", "EEmployeeSalary", "Невалидни данни \"Трудов стаж\"!"},
      {"EAdvanceToGet", "abc", "EEmployeeSalary", "Невалидни данни."},
      {"EAdvanceToGet", "abc", "BtnCancel", nullptr},  // going to Cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " " + c.typed + " -> " + c.next);
    TFEditStaff& form = Open(kPlain);
    // The edits of the cases are on the first page, and a widget on a hidden page can't take the
    // focus.
    form.PageControl->setCurrentIndex(0);
    // Focus events arrive in the active window, so the test waits for it; otherwise moving the
    // focus would check nothing.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* edit = FindControl<QLineEdit>(&form, c.edit);
    edit->setFocus();
    FillControl(&form, c.edit, c.typed);
    // Moving the focus away is what starts the check of the edit just filled.
    FindControl(&form, c.next)->setFocus();
    if (c.message) {
      // The expected texts are UTF-8 in the source and are converted, because the presenter holds
      // messages in Windows-1251.
      EXPECT_EQ(Messages(), std::vector<std::string>{cp1251::FromUtf8(c.message)});
      // A refusal puts the focus back into the edit that caused it, so the user can't move on with
      // a wrong value.
      EXPECT_EQ(QApplication::focusWidget(), edit);
    } else {
      EXPECT_TRUE(Messages().empty());
    }
  }
}

// Enter on the default button leaves no field: OK checks them all in order.
TEST_F(StaffPayrollEditorTest, OkChecksEveryFieldAgain) {
  struct Case {
    const char* edit;
    const char* typed;
    const char* message;
  };
  // Nothing here loses the focus by the test's doing, so the refusal has to come from OK itself.
  // EEmpZO refuses the four decimals of "1.2345", while EEmprFP took the three of "8.385" above.
  const Case cases[] = {
      {"EEmployeeSalary", "abc", "Невалидни данни \"Размер на ОТВ\"!"},
      {"EYearPercent", "x", "Невалидни данни \"Годишен процент\"!"},
      {"EExperience", "x", "Невалидни данни \"Трудов стаж\"!"},
      {"EAdvanceToPay", "1.234", "Невалидни данни."},
      {"ENormalHours", "8.5", "Невалидни данни \"Отработени часове\"!"},
      {"EExtraHours", "x", "Невалидни данни \"Часове извънреден труд\"!"},
      {"EditContractPay", "x", "Невалидни данни \"Уговорено възнаграждение\"!"},
      {"EEmpZO", "1.2345", "Невалидни данни."},
      {"E13Salary", "x", "Невалидни данни."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    TFEditStaff& form = Open(kPlain);
    // Matters most for the case that types "8.5" into the hours: the refused text must not have
    // reached the buffer, although the dialog changes that buffer directly.
    const std::string before = GetFieldText(staff_, kStaffFieldWorkedHours);
    FillControl(&form, c.edit, c.typed);
    EXPECT_FALSE(Ok());
    EXPECT_EQ(Messages(), std::vector<std::string>{cp1251::FromUtf8(c.message)});
    EXPECT_EQ(GetFieldText(staff_, kStaffFieldWorkedHours), before);
  }
}

// Enter on a refused extra-pay amount while an earlier field is refused too:
// only the first refusal speaks, and the focus goes to it.
TEST_F(StaffPayrollEditorTest, EnterShowsTheFirstRefusalOnly) {
  TFEditStaff& form = Open(kPlain);
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // A count of 0 is outside 1 to 20, which makes this the earlier of the two refused fields.
  FillControl(&form, "EditChildrenSum1", "0");
  // E24May is on the fifth page, which must be shown before the edit can take the focus.
  form.PageControl->setCurrentIndex(4);
  auto* may = FindControl<QLineEdit>(&form, "E24May");
  may->setFocus();
  FillControl(&form, "E24May", "x");
  // Return in the edit presses the default button while the edit still has its wrong text and the
  // focus.
  QTest::keyClick(may, Qt::Key_Return);
  EXPECT_NE(form.result(), QDialog::Accepted);
  // The refusal moves the focus out of E24May, which would normally check that edit too. One
  // message in total shows that this check stays silent while OK is reporting.
  ASSERT_EQ(Messages().size(), 1u);
  // Searching backwards from position 0 finds the text at the very beginning or not at all, so
  // this tests how the message begins.
  EXPECT_EQ(Messages()[0].rfind(std::string("Допустимите стойности"_cp), 0), 0u);
  EXPECT_EQ(QApplication::focusWidget(), form.EditChildrenSum1);
}

// The cases 0 and 21 lie just outside the range. An empty count is accepted and removes the stored
// one.
TEST_F(StaffPayrollEditorTest, ChildrenCountsAreOneToTwenty) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* stored;
  };
  const Case cases[] = {{"", true, ""}, {"0", false, ""}, {"21", false, ""}, {"7", true, "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A count of 3 is stored first, so that an empty edit has something to remove and "7"
    // something to replace.
    ChangeRecord(kTablePayrollData, kPlain,
                 [](RecordSpan r) { SetFieldText(r, kSalDataFieldChildren, "3", r.size()); });
    TFEditStaff& form = Open(kPlain);
    FillControl(&form, "EditChildrenSum1", c.typed);
    EXPECT_EQ(Ok(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(GetFieldText(salData_, kSalDataFieldChildren), c.stored);
    } else {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(
          Messages()[0],
          std::string("Допустимите стойности\r\nв полето \"Брой деца\"\r\nса от 1 до 20."_cp));
    }
  }
}

// The stored account BG80BNBG96611020345678 is the country BG, the check number 80, the bank BNBG,
// the unit 9661 and the ten digits of the client. An empty client and one of nine digits are
// refused with different messages; "bg" is stored as "BG".
TEST_F(StaffPayrollEditorTest, TheIbanOfAFileBankIsCheckedAndStoredInCapitals) {
  struct Case {
    const char* country;
    const char* client;
    const char* message;  // null: stored
  };
  const Case cases[] = {
      {"BG", "", "Полето \"Сметка на клиента\"\r\nтрябва да бъде попълнено!"},
      {"BG", "123456789", "Невалидна дължина на данните\r\nв поле \"Сметка на клиента\"."},
      {"bg", "1020345678", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    TFEditStaff& form = Open(kExtras);
    EXPECT_EQ(ControlTextOf(&form, "EditIBANClient"), "1020345678");
    EXPECT_EQ(ControlTextOf(&form, "EditIBANNumber"), "80");
    FillControl(&form, "EditIBANCountry", c.country);
    FillControl(&form, "EditIBANClient", c.client);
    if (c.message) {
      EXPECT_FALSE(Ok());
      EXPECT_EQ(Messages(), std::vector<std::string>{cp1251::FromUtf8(c.message)});
      // The number showed 80 when the dialog opened. Changing a part of the account has emptied
      // it, and a refused OK doesn't fill it again.
      EXPECT_EQ(ControlTextOf(&form, "EditIBANNumber"), "");
    } else {
      ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
      // The check number is 80 once more although the country was typed anew: OK works it out from
      // the other parts and joins them.
      EXPECT_EQ(GetFieldText(bankData_, kBankDataFieldAccount), "BG80BNBG96611020345678");
      EXPECT_EQ(GetFieldInt(bankData_, kBankDataFieldAccountBank, 4), 3);
      EXPECT_EQ(GetFieldText(bankData_, kBankDataFieldSend), std::string("Да"_cp));
    }
  }
}

// An empty client number is refused for a file bank, as the test above shows. Choosing no bank
// afterwards takes the page out of the checks, and OK removes its four fields.
TEST_F(StaffPayrollEditorTest, NoFileBankRemovesTheBankFieldsUnchecked) {
  TFEditStaff& form = Open(kExtras);
  FillControl(&form, "EditIBANClient", "");
  FillControl(&form, "CmbFileBank", std::string("Няма"_cp));
  EXPECT_FALSE(form.CHBSend->isEnabled());
  ASSERT_TRUE(Ok());
  for (FieldTag tag : {kBankDataFieldPaymentBank, kBankDataFieldAccountBank, kBankDataFieldSend,
                       kBankDataFieldAccount})
    EXPECT_EQ(GetFieldText(bankData_, tag), "") << tag.Number();
}

// Banks that make no transfer file of their own were missing from the list,
// and OK removed such an employee's bank and IBAN.
TEST_F(StaffPayrollEditorTest, ABankOutsideTheFileListIsShownAndKept) {
  ChangeRecord(kTableBankData, kExtras,
               [](RecordSpan r) { SetFieldInt(r, kBankDataFieldPaymentBank, 21, 4, r.size()); });
  TFEditStaff& form = Open(kExtras);
  EXPECT_EQ(ControlTextOf(&form, "CmbFileBank"), std::string(GetBankName(21)));
  // The user left the bank page as it was shown, and such a page writes none of its fields. The
  // account and the bank therefore stay even though the bank is outside the list.
  ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(GetFieldInt(bankData_, kBankDataFieldPaymentBank, 4), 21);
  EXPECT_EQ(GetFieldText(bankData_, kBankDataFieldAccount), "BG80BNBG96611020345678");
}

// Each case types its pairs from row 1 down, the code in column 1 and the amount in column 2, and
// a refusal must select the cell at fault.
TEST_F(StaffPayrollEditorTest, TheNonTaxedIncomeRowsAreChecked) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> rows;
    const char* message;  // null: stored
    int selectedCol, selectedRow;
  };
  const std::string caption =
      std::string("Необлагаеми доходи, невключени във ведомостите за 2024 година"_cp);
  // Of two rows with the code 105 the later one, row 3, is selected. A code of 0 counts as an
  // empty one. An amount that is wrong or missing selects column 2, and a code that is unknown or
  // missing selects column 1.
  const Case cases[] = {
      {{{"105", "10"}, {"101", "5"}, {"105", "7"}}, "Дублирани кодове.", 1, 3},
      {{{"112", "10"}}, "Невалидни данни\r\nв поле \"%s\".", 1, 1},
      {{{"101", "1.234"}}, "Невалидни данни\r\nв поле \"%s\".", 2, 1},
      {{{"0", "10"}}, "Полето \"%s\"\r\nтрябва да бъде попълнено!", 1, 1},
      {{{"103", ""}}, "Полето \"%s\"\r\nтрябва да бъде попълнено!", 2, 1},
      {{{"", ""}, {"103", " 12,5 "}, {"101", "3"}}, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.front().first);
    TFEditStaff& form = Open(kPlain);
    StringGrid& grid = *form.NotTaxedIncome();
    int row = 1;
    for (const auto& [code, amount] : c.rows) {
      grid.SetCell(1, row, code);
      grid.SetCell(2, row, amount);
      ++row;
    }
    if (c.message) {
      EXPECT_FALSE(Ok());
      std::string message = cp1251::FromUtf8(c.message);
      // The caption is put in place of %s, with the year 2024 that belongs to the sample's March
      // 2025. The message about duplicates has no such place and stays as it is.
      if (const auto at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, caption);
      EXPECT_EQ(Messages(), std::vector<std::string>{message});
      EXPECT_EQ(grid.Col(), c.selectedCol);
      EXPECT_EQ(grid.Row(), c.selectedRow);
    } else {
      ASSERT_TRUE(Ok());
      // The blank first row is skipped and the pairs move up: 103 goes to field 14250 with " 12,5
      // " stored as "12.50" in 14251, and 101 goes to 14252. Field 14254, the code of a third
      // pair, stays empty.
      EXPECT_EQ(GetFieldInt(salData_, FieldTag{14250}, 2), 103);
      EXPECT_EQ(GetFieldText(salData_, FieldTag{14251}), "12.50");
      EXPECT_EQ(GetFieldInt(salData_, FieldTag{14252}, 2), 101);
      EXPECT_EQ(GetFieldText(salData_, FieldTag{14254}), "");
    }
  }
}

// Nine stored pairs showed in four rows, and OK removed all nine.
TEST_F(StaffPayrollEditorTest, NineNonTaxedIncomesAreShownAndKept) {
  ChangeRecord(kTablePayrollData, kPlain, [](RecordSpan r) {
    // Pair k has its code in field 14250 + 2k and its amount in 14251 + 2k. The last one, k = 8,
    // is code 109 with "9.00" in fields 14266 and 14267.
    for (int k = 0; k < 9; ++k) {
      SetFieldInt(r, FieldTag(std::int16_t(14250 + 2 * k)), 101 + k, 2, r.size());
      SetFieldText(r, FieldTag(std::int16_t(14251 + 2 * k)), StrPrintf("%d.00", k + 1), r.size());
    }
  });
  TFEditStaff& form = Open(kPlain);
  EXPECT_EQ(form.NotTaxedIncome()->Cell(1, 9), "109");
  ASSERT_TRUE(Ok());
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(GetFieldInt(salData_, FieldTag(std::int16_t(14250 + 2 * k)), 2), 101 + k);
    EXPECT_EQ(GetFieldText(salData_, FieldTag(std::int16_t(14251 + 2 * k))),
              StrPrintf("%d.00", k + 1));
  }
}

// Lines with a code are the employers in the grid, and lines without one are corrections. The
// correction of 2024 fills the six edits, while that of 2023 is kept aside and must come back on
// OK.
TEST_F(StaffPayrollEditorTest, OtherEmployersAndTheCorrectionsOfTheStatementYear) {
  ASSERT_TRUE(LayOutOtherEmployers(kPlain, std::vector<OtherEmployerIncome>{
                                             Line(2024, "123456789", 1000),
                                             Line(2024, "987654321", -250),
                                             Line(2024, "", -5),
                                             Line(2023, "", 40),
                                         }));
  TFEditStaff& form = Open(kPlain);
  StringGrid& grid = *form.EmployersGrid();
  ASSERT_EQ(grid.RowCount(), 3);  // the correction entries are not rows
  EXPECT_EQ(grid.Cell(2, 1), "123456789");
  EXPECT_EQ(grid.Cell(3, 1), "1000.00");
  EXPECT_EQ(grid.Cell(3, 2), "-250.00");  // a negative amount shows
  EXPECT_EQ(ControlTextOf(&form, "EditExtraSumm"), "-5.00");
  EXPECT_EQ(ControlTextOf(&form, "EditExtraTax"), "-0.50");

  // Add opens the other employer's dialog on a new line of the statement
  // year, Edit on a copy of the chosen one; Delete takes the chosen row.
  presenter.AnswerForm([](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "FMainTaxData");
    EXPECT_EQ(ControlTextOf(&dialog, "EditYear"), "2024");
    FillControl(&dialog, "EditName", "Трета"_cp);
    FillControl(&dialog, "EditBulstat", "555555555");
    FillControl(&dialog, "EditExtraSumm", "300");
    ClickControl(&dialog, "BtnOk");
  });
  // The added line goes to the end, row 3, and becomes the chosen row: the Edit that follows opens
  // on 555555555 without a row being selected first.
  ClickControl(&form, "BtnAddEmployer");
  ASSERT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cell(2, 3), "555555555");
  presenter.AnswerForm([](QDialog& dialog) {
    EXPECT_EQ(ControlTextOf(&dialog, "EditBulstat"), "555555555");
    FillControl(&dialog, "EditExtraSumm", "350");
    ClickControl(&dialog, "BtnOk");
  });
  ClickControl(&form, "BtnEditEmployer");
  EXPECT_EQ(grid.Cell(3, 3), "350.00");
  // Edit works on a copy, so Cancel leaves the 350.00 of the previous change in the grid.
  presenter.AnswerForm([](QDialog& dialog) { ClickControl(&dialog, "BtnCancel"); });
  ClickControl(&form, "BtnEditEmployer");
  EXPECT_EQ(grid.Cell(3, 3), "350.00");
  EXPECT_TRUE(Messages().empty());
  // Row 3 goes first and then row 1, so what remains in row 1 is the second employer.
  grid.SetRow(3);
  ClickControl(&form, "BtnDeleteEmployer");
  grid.SetRow(1);
  ClickControl(&form, "BtnDeleteEmployer");
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(2, 1), "987654321");
  FillControl(&form, "EditVolZO", "12");
  ASSERT_TRUE(Ok());
  // A copy is taken because Open() loads list_ anew.
  const std::vector<OtherEmployerIncome> kept = list_;
  // OK leaves the employers first, then the corrections of other years, and the statement year's
  // correction last, here with the 12 typed into EditVolZO.
  ASSERT_EQ(list_.size(), 3u);
  EXPECT_EQ(list_[0].code, "987654321");
  EXPECT_EQ(list_[1].year, 2023);  // another year's correction is kept
  EXPECT_EQ(list_[1].taxableIncome, 40);
  EXPECT_EQ(list_[2].year, 2024);
  EXPECT_EQ(list_[2].code, "");
  EXPECT_EQ(list_[2].taxableIncome, -5);
  EXPECT_EQ(list_[2].healthLifeInsurance, 12);

  // The last row deleted leaves one empty row.
  ASSERT_TRUE(LayOutOtherEmployers(kPlain, kept));
  Open(kPlain);
  form_->EmployersGrid()->SetRow(1);
  ClickControl(form_.get(), "BtnDeleteEmployer");
  // The grid never shrinks below the heading and one row, so the last line is blanked and not
  // removed.
  ASSERT_EQ(form_->EmployersGrid()->RowCount(), 2);
  for (int col = 0; col < 9; ++col) EXPECT_EQ(form_->EmployersGrid()->Cell(col, 1), "") << col;

  // All six amounts empty: no entry of the year.
  Open(kPlain);
  // The deletion above was never confirmed, so the stored lines are still the three of `kept`.
  // With the six amounts empty, the correction of 2024 is left out and two lines remain.
  for (const char* name :
       {"EditExtraSumm", "EditExtraTax", "EditDOO", "EditInvalidSum", "EditVolPens", "EditVolZO"})
    FillControl(form_.get(), name, "");
  ASSERT_TRUE(Ok());
  ASSERT_EQ(list_.size(), 2u);
  EXPECT_EQ(list_[0].code, "987654321");
  EXPECT_EQ(list_[1].year, 2023);
}

// Each mark may stand in one of the two records of a person. The second record gets both, so
// checking either box in the main record must be refused.
TEST_F(StaffPayrollEditorTest, TheOtherRecordOfThePersonHoldsTheChildReliefAndTheReducedCapacity) {
  ChangeRecord(kTablePayrollData, kSecondRecord,
               [](RecordSpan r) { SetFieldInt(r, kSalDataFieldFlags, 4, 1, r.size()); });
  // Written in small letters on purpose: the dialog itself stores the word with a capital, and the
  // check must recognise this form too.
  ChangeRecord(kTableStaff, kSecondRecord, [](RecordSpan r) {
    SetFieldText(r, kStaffFieldReducedCapacity, std::string("да"_cp), r.size());
  });
  struct Case {
    const char* box;
    const char* line2;
  };
  const Case cases[] = {{"ChkChildrenTaxReduction", "Подадената декларация се отбелязва"},
                        {"ChkInvalid", "Намалената работоспособност се отбелязва"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    TFEditStaff& form = Open(kMainRecord);
    ClickControl(&form, c.box);
    EXPECT_FALSE(Ok());
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              std::string("В системата има два записа за този служител.\r\n"_cp) +
                              cp1251::FromUtf8(c.line2) +
                              std::string("\r\nсамо в единия от двата записа."_cp)});
  }
  // ... unless that record is marked deleted.
  RecordBuffer second{};
  // The record is read first because marking it deleted takes the record itself. From here on its
  // marks no longer count against the main record.
  ASSERT_TRUE(TableReadRecord(kTableStaff, kSecondRecord, second));
  ASSERT_TRUE(TableMarkDeleted(kTableStaff, second));
  TFEditStaff& form = Open(kMainRecord);
  ClickControl(&form, "ChkInvalid");
  EXPECT_TRUE(Ok()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldReducedCapacity), std::string("Да"_cp));
}

// A number of years above ten (the group operation stores up to 30) showed
// "-", and OK removed it; the life insurance was removed by every OK.
TEST_F(StaffPayrollEditorTest, FieldsTheDialogDoesNotListAreKept) {
  ChangeRecord(kTableStaff, kExtras,
               [](RecordSpan r) { SetFieldText(r, kStaffFieldSeniorityMinYears, "25", r.size()); });
  TFEditStaff& form = Open(kExtras);
  EXPECT_EQ(ControlTextOf(&form, "CBFirstYear"), std::string("25 години трудов стаж"_cp));
  ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(GetFieldText(staff_, kStaffFieldSeniorityMinYears), "25");
  // The dialog has no control for this field, so OK must leave it as it found it.
  EXPECT_EQ(GetFieldInt(staff_, kStaffFieldLifeInsurance, 1), 1);
}

// MatchComboText is called directly: "01" chooses the first item that begins so, "zz" matches
// nothing and leaves the choice, and an empty text clears it. OK then leaves a field that reads as
// 0.
TEST_F(StaffPayrollEditorTest, InsuredKindAndItsCheckBox) {
  TFEditStaff& form = Open(kPlain);
  QComboBox* kinds = form.CBNiiType;
  ASSERT_GE(kinds->count(), 2);
  kinds->setEditText("01");
  TFEditStaff::MatchComboText(kinds);
  EXPECT_EQ(kinds->currentIndex(), 0);
  EXPECT_FALSE(form.LNiiType->isHidden());
  // The check box belongs to kind 12; for the kind that begins with "01" it is disabled.
  EXPECT_FALSE(form.ChkNiiIncludeNeto->isEnabled());
  kinds->setEditText("zz");
  TFEditStaff::MatchComboText(kinds);
  EXPECT_EQ(kinds->currentIndex(), 0);  // no match changes nothing
  kinds->setEditText("");
  TFEditStaff::MatchComboText(kinds);
  EXPECT_EQ(kinds->currentIndex(), -1);
  ASSERT_TRUE(Ok());
  EXPECT_EQ(GetFieldInt(staff_, kStaffFieldInsuredKind, 4), 0);
}

// The same text "1.125" is accepted for a deduction given as a percent and refused for an accrual,
// whose amount takes two decimals.
TEST_F(StaffPayrollEditorTest, ADeductionOfAQuantityTakesThreeDecimals) {
  // A deduction of a percent of the salary, entered on the deductions page
  // (the contributions have theirs on the rates page).
  RecordBuffer kind{};
  TableNewRecordHeader(kTablePaymentKinds, kind);
  SetRecordId(15000, kind);
  for (const auto& [tag, text] : {std::pair{1, "3"}, {2, "15000"}, {4, "3"}, {8, "2"}})
    SetFieldText(kind, FieldTag(std::int16_t(tag)), text, kind.size());
  SetFieldText(kind, FieldTag{7}, std::string("Членски внос"_cp), kind.size());
  ASSERT_TRUE(TableWriteRecord(kTablePaymentKinds, kind));
  // The catalogue is built again after the new kind is written and before the dialog is opened, so
  // that the deductions page gets an input for it.
  BuildPaymentKindCatalogue();
  TFEditStaff& form = Open(kPlain);
  QLineEdit* accrual = form.PaymentInputs(2).front();
  QLineEdit* percentDeduction = nullptr;
  for (QLineEdit* edit : form.PaymentInputs(3)) {
    // The tag of an input is also the number of its payment kind. The null test covers a tag for
    // which the catalogue has no kind.
    const PaymentKind* kind = FindPaymentKind(std::uint32_t(edit->property("fieldTag").toInt()));
    if (kind && kind->kind == kKindDeduction && (kind->method == 1 || kind->method == 2))
      percentDeduction = edit;
  }
  ASSERT_NE(percentDeduction, nullptr);
  percentDeduction->setText("1.125");
  ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(GetFieldText(salData_,
                         FieldTag(std::int16_t(percentDeduction->property("fieldTag").toInt()))),
            "1.125");
  Open(kPlain);
  form_->PaymentInputs(2).front()->setText("1.125");
  EXPECT_FALSE(Ok());
  EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Невалидни данни!"_cp)});
  (void)accrual;
}

// Shows the two sides of the value 250. It stands for kind 12 with the check box set, and it is
// replaced by the ordinary number of the kind once another one is chosen.
TEST_F(StaffPayrollEditorTest, TheInsuredKindOfAllRisksAndATypedKind) {
  RecordBuffer kind{};
  TableNewRecordHeader(kTableInsuredKinds, kind);
  SetRecordId(12, kind);
  SetFieldText(kind, FieldTag{1}, "12", kind.size());
  SetFieldText(kind, FieldTag{2}, std::string("Самоосигуряващи се"_cp), kind.size());
  ASSERT_TRUE(TableWriteRecord(kTableInsuredKinds, kind));
  ChangeRecord(kTableStaff, kPlain,
               [](RecordSpan r) { SetFieldInt(r, kStaffFieldInsuredKind, 250, 4, r.size()); });
  TFEditStaff& form = Open(kPlain);
  EXPECT_EQ(ControlTextOf(&form, "CBNiiType"), std::string("12 Самоосигуряващи се"_cp));
  EXPECT_TRUE(form.ChkNiiIncludeNeto->isChecked());
  EXPECT_TRUE(form.ChkNiiIncludeNeto->isEnabled());
  // OK without a change must store 250 again and not the 12 that the combo box shows.
  ASSERT_TRUE(Ok());
  EXPECT_EQ(GetFieldInt(staff_, kStaffFieldInsuredKind, 4), 250);

  // Typed and left: the first kind the text begins; the check box stays
  // checked but disabled, and the kind is stored as it is.
  Open(kPlain);
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  form_->PageControl->setCurrentIndex(0);
  form_->CBNiiType->setFocus();
  form_->CBNiiType->setEditText("01");
  // Leaving the combo box is what turns the typed "01" into a choice, so the focus is really moved
  // and MatchComboText isn't called.
  form_->EEmployeeSalary->setFocus();
  EXPECT_EQ(ControlTextOf(form_.get(), "CBNiiType"),
            std::string("01 Работници и служители по трудово правоотношение"_cp));
  EXPECT_TRUE(form_->ChkNiiIncludeNeto->isChecked());
  EXPECT_FALSE(form_->ChkNiiIncludeNeto->isEnabled());
  ASSERT_TRUE(Ok());
  // The number of the table's first record is stored, not the typed text. The box is still
  // checked, but because it is disabled it doesn't turn the kind into 250.
  EXPECT_EQ(GetFieldInt(staff_, kStaffFieldInsuredKind, 4),
            std::int32_t(TableRecordIdAt(kTableInsuredKinds, 0)));
}

TEST_F(StaffPayrollEditorTest, TheDateButtonsPickIntoTheirEdits) {
  for (const char* button : {"BtnHireDate", "BinFireDate"}) {
    SCOPED_TRACE(button);
    TFEditStaff& form = Open(kPlain);
    // Both dates are emptied, so the one filled afterwards tells which edit the button wrote into.
    FillControl(&form, "EditHireDate", "");
    FillControl(&form, "EditFireDate", "");
    presenter.AnswerForm([](QDialog& picker) {
      FillControl(&picker, "CmbYear", "2024");
      FillControl(&picker, "CmbMonth", std::string("Май"_cp));
      QTest::mouseDClick(FindControl<QLabel>(&picker, "DayPanel10"), Qt::LeftButton);
    });
    ClickControl(&form, button);
    const bool hire = std::string(button) == "BtnHireDate";
    // Which day the eleventh panel stands for depends on the month's layout, so the test asks
    // whether a date is there and not which one.
    EXPECT_FALSE(ControlTextOf(&form, hire ? "EditHireDate" : "EditFireDate").empty());
    EXPECT_TRUE(ControlTextOf(&form, hire ? "EditFireDate" : "EditHireDate").empty());
    ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
    // A stored date has the form dd.mm.yyyy, ten characters.
    EXPECT_EQ(GetFieldText(staff_, hire ? kStaffFieldHireDate : kStaffFieldLeaveDate).size(), 10u);
  }
}

// The bank of this employee has one further field, so the first pair of label and edit shows and
// the second is hidden. The array counts from 0 and the object names from 1: EText[0] is "EText1".
TEST_F(StaffPayrollEditorTest, TheFurtherFieldOfTheFileBankIsShownAndStored) {
  ChangeRecord(kTableBankData, kExtras,
               [](RecordSpan r) { SetFieldText(r, kBankDataFieldSecond, "UNCRBGSF", r.size()); });
  TFEditStaff& form = Open(kExtras);
  EXPECT_FALSE(form.EText[0]->isHidden());
  EXPECT_TRUE(form.EText[1]->isHidden());
  EXPECT_EQ(ControlTextOf(&form, "EText1"), "UNCRBGSF");
  // The spaces around the text must be gone in the stored field.
  FillControl(&form, "EText1", " BNBGBGSD ");
  ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(GetFieldText(bankData_, kBankDataFieldSecond), "BNBGBGSD");

  // Another bank without such a field: the pair hides and the field goes.
  Open(kExtras);
  // The change above stayed in the buffers, so the table still has the old further field, and this
  // OK must remove it because the newly chosen bank has none.
  FillControl(form_.get(), "CmbFileBank", GetBankName(1));
  EXPECT_TRUE(form_->EText[0]->isHidden());
  ASSERT_TRUE(Ok()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(GetFieldInt(bankData_, kBankDataFieldPaymentBank, 4), 1);
  EXPECT_EQ(GetFieldText(bankData_, kBankDataFieldSecond), "");
}

// As a user: Edit on the staff grid, a raise, OK; the payslip and the grid
// follow, and the employee with a card keeps his IBAN.
TEST_F(StaffPayrollEditorTest, ARaiseFromTheMainWindowReachesThePayslip) {
  // Taken before the edit, so that the raise can be seen in the calculated payslip and not just in
  // the stored salary.
  const double netBefore = Payslip(kPlain).totalAccruals;
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EEmployeeSalary", "3000");
    ClickControl(&form, "BBSave");
  });
  SelectRowById(*window_->Grid(), kPlain);
  // Doesn't return until the dialog, answered by the callback above, has closed; by then the
  // records are in the tables.
  window_->NEditClick();
  Settle();
  EXPECT_EQ(TableGetFieldText(kTableStaff, kPlain, kStaffFieldSalary), "3000.00");
  EXPECT_GT(Payslip(kPlain).totalAccruals, netBefore);
  EXPECT_TRUE(GridHas("3000.00"));

  // OK without any change, on the employee with a bank and a life insurance: both must come
  // through the whole path to the tables.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BBSave"); });
  SelectRowById(*window_->Grid(), kExtras);
  window_->NEditClick();
  Settle();
  EXPECT_EQ(TableGetFieldText(kTableBankData, kExtras, kBankDataFieldAccount),
            "BG80BNBG96611020345678");
  EXPECT_EQ(TableGetFieldInt(kTableBankData, kExtras, kBankDataFieldPaymentBank, 4), 3);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, kExtras, kStaffFieldLifeInsurance, 1), 1);
}

// Another program closes March while the editor is open (it stores April):
// OK says so and the month's payroll data are not stored into April's.
TEST_F(StaffPayrollEditorTest, OkAfterAnotherProgramClosedTheMonthStoresNothing) {
  const std::string staff = FileBytes("Staff.dat"), salData = FileBytes("SalData.dat");
  presenter.AnswerForm([this](QDialog& form) {
    // The month moves after the dialog has been filled and before OK, so the dialog's data belong
    // to March while the settings already say April.
    ASSERT_TRUE(StoreSettingsAsTheOtherProgram(dir.path(), {"month", "4", "2025"}));
    FillControl(&form, "EEmployeeSalary", "3000");
    ClickControl(&form, "BBSave");
  });
  SelectRowById(*window_->Grid(), kPlain);
  window_->NEditClick();
  ExpectToldTheMonthMovedAndNothingStored(staff, salData);
}

// Another program's close holds the folder when OK is pressed, and moves the
// month on while the OK's write waits for it: the look the close made this
// program skip is taken again under the write, and the month checked with
// it; nothing is stored in either month, and the user is told.
TEST_F(StaffPayrollEditorTest, OkDuringAnotherProgramsCloseStoresNothingInEitherMonth) {
  const std::string staff = FileBytes("Staff.dat"), salData = FileBytes("SalData.dat");
  std::unique_ptr<ChildProcess> close;
  // The callback runs at each wait of a write, so it has to know whether it has done its work.
  bool closed = false;
  // The write waits for the close: the close ends, April stored.
  const TestFileRetries retries([&](std::chrono::milliseconds) {
    if (closed || !close) return;
    // Set before the steps below, so that a wait inside them doesn't release the close a second
    // time.
    closed = true;
    EXPECT_TRUE(close->Send("release"));
    EXPECT_EQ(close->ReadLine(), "released");
    // April is stored after the folder is released and before the waiting write tries again, which
    // is the moment this test is about.
    EXPECT_TRUE(StoreSettingsAsTheOtherProgram(dir.path(), {"month", "4", "2025"}));
  });
  presenter.AnswerForm([&](QDialog& form) {
    // The other program takes the folder when the dialog is already open, so opening it isn't
    // disturbed. Its "held" is awaited, so that OK surely meets the hold.
    close = std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "hold-folder-work", dir.path().string(), "MonthClose"});
    EXPECT_EQ(close->ReadLine(), "held");
    FillControl(&form, "EEmployeeSalary", "3000");
    ClickControl(&form, "BBSave");
  });
  SelectRowById(*window_->Grid(), kPlain);
  window_->NEditClick();
  // Shows that the write did wait for the close; without that wait the test would prove nothing
  // about this order.
  EXPECT_TRUE(closed);
  ExpectToldTheMonthMovedAndNothingStored(staff, salData);
}

// Another program stores a field of the employee while the editor shows it:
// OK stores the salary the user typed, and the fields the editor only wrote
// again by their type (an empty percent as an amount, a percentage with
// three decimals, an amount to pay as "10.00") do not go over the other
// program's values.
TEST_F(StaffPayrollEditorTest, FieldsTheUserDidNotChangeAreNotWrittenOverAnotherProgramsValues) {
  // Had OK written what the dialog showed, the empty percent would become "0.00" over 0.60, the
  // 6.58 would return over 7.00, and "10" would be stored as "10.00" over 12.00.
  const struct {
    TableId table;
    const char* file;
    std::uint32_t id;
    FieldTag tag;
    const char* shown;
    const char* stored;  // by the other program
  } cases[] = {
      {kTableStaff, "Staff.dat", kPlain, kStaffFieldSeniorityPercent, "", "0.60"},
      {kTablePayrollData, "SalData.dat", kPlain, FieldTag{14007}, "6.58", "7.00"},
      {kTablePayrollData, "SalData.dat", kExtras, FieldTag{10120}, "10", "12.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.tag.Number()));
    // The case depends on the sample having this value when the dialog is filled.
    ASSERT_EQ(TableGetFieldText(c.table, c.id, c.tag), c.shown);
    presenter.AnswerForm([&](QDialog& form) {
      // Started from inside the dialog's answer, so the other program's value comes after this
      // dialog has read its own.
      ChildProcess other(
          {DataWriterProgram().string(), "table-serve", dir.path().string(), c.file});
      EXPECT_EQ(other.ReadLine(), "ready");
      EXPECT_TRUE(other.Send(StrPrintf("set %u %d %s", c.id, c.tag.Number(), c.stored)));
      EXPECT_EQ(other.ReadLine(), "ok");
      FillControl(&form, "EEmployeeSalary", "3000");
      // Leaving the percent checks it as an amount.
      FillControl(&form, "EYearPercent", "");
      ClickControl(&form, "BBSave");
    });
    SelectRowById(*window_->Grid(), c.id);
    window_->NEditClick();
    Settle();
    EXPECT_TRUE(presenter.MessageTexts().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(TableGetFieldText(kTableStaff, c.id, kStaffFieldSalary), "3000.00");
    EXPECT_EQ(TableGetFieldText(c.table, c.id, c.tag), c.stored);
    // The file is opened anew besides the check through the table, so that a value held in this
    // program's memory can't pass for a stored one.
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / c.file));
    RecordBuffer stored{};
    ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(c.id), stored));
    EXPECT_EQ(GetFieldText(stored, c.tag), c.stored);
  }
}

// Another program changes one unit of the employee's payroll data while the
// dialog shows it: a bit of the flags, a non-taxed income.  The user's
// change of another unit of the same field goes over it; a change of the
// same income is refused and told, the other program's kept.
struct PayrollDataUnit {
  const char* name;
  std::string other;  // the other program's change: "put <id> <tag> <hex>"
  std::function<void(QDialog&)> user;
  std::vector<std::pair<FieldTag, std::string>> stored;  // hex of each field after
  bool refused;
};

// The flags are merged bit by bit and the incomes pair by pair, each against what the dialog
// showed at first. Only a pair changed on both sides is a conflict.
TEST_F(StaffPayrollEditorTest, AUnitAnotherProgramChangedInAFieldStays) {
  // Returns the user's part of a case. The captured texts are pointers to literals, so they are
  // still valid when the dialog opens later.
  const auto typeIncome = [](int row, const char* code, const char* amount) {
    return [=](QDialog& form) {
      auto* grid = form.findChild<StringGrid*>("NotTaxedIncomeGrid");
      ASSERT_NE(grid, nullptr);
      grid->SetCell(1, row, code);
      grid->SetCell(2, row, amount);
    };
  };
  const auto hex = [](std::string_view text) {
    std::string out;
    for (const char c : text) out += StrPrintf("%02x", std::uint8_t(c));
    return out;
  };
  // The other program's flag 04 and the user's 01 give 05. Codes are two bytes with the low one
  // first: 105 is 6900 and 107 is 6b00. In the last case the other's 150.00 stays, the user's
  // 120.00 is refused, and field 14252 is still empty.
  const PayrollDataUnit cases[] = {
      {"ABitOfTheFlags", "put 1 101 04",
       [](QDialog& form) { FindControl<QCheckBox>(&form, "ChkPayAfterLeave")->setChecked(true); },
       {{kSalDataFieldFlags, "05"}},
       false},
      {"AnotherIncome", "put 1 14251 " + hex("100.00") /* the amount of 105 */,
       typeIncome(2, "107", "200.00"),
       {{FieldTag{14250}, "6900"}, {FieldTag{14251}, hex("100.00")}, {FieldTag{14252}, "6b00"},
        {FieldTag{14253}, hex("200.00")}},
       false},
      {"TheSameIncome", "put 1 14251 " + hex("150.00"), typeIncome(1, "105", "120.00"),
       {{FieldTag{14250}, "6900"}, {FieldTag{14251}, hex("150.00")}, {FieldTag{14252}, ""}},
       true},
  };
  for (const PayrollDataUnit& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same state: no flags and the eighteen fields 14250 to 14267
    // removed, so nothing of the case before is left.
    ChangeRecord(kTablePayrollData, kPlain, [&](RecordSpan r) {
      SetFieldInt(r, kSalDataFieldFlags, 0, 1, r.size());
      for (int k = 0; k < 18; ++k) SetField(r, FieldTag(std::int16_t(14250 + k)), nullptr, 0, 0);
      // One income stored before, changed by the other program in the last two cases.
      if (std::string_view(c.name) != "ABitOfTheFlags") {
        SetFieldInt(r, FieldTag{14250}, 105, 2, r.size());
        SetFieldText(r, FieldTag{14251}, "90.00", r.size());
      }
    });
    Settle();
    // The messages are emptied because these cases don't go through Open().
    presenter.Clear();
    presenter.AnswerForm([&](QDialog& form) {
      ChildProcess other(
          {DataWriterProgram().string(), "table-serve", dir.path().string(), "SalData.dat"});
      EXPECT_EQ(other.ReadLine(), "ready");
      EXPECT_TRUE(other.Send(c.other));
      EXPECT_EQ(other.ReadLine(), "ok");
      c.user(form);
      ClickControl(&form, "BBSave");
    });
    SelectRowById(*window_->Grid(), kPlain);
    window_->NEditClick();
    Settle();
    EXPECT_EQ(presenter.MessageTexts().empty(), !c.refused)
        << ::testing::PrintToString(Messages());
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / "SalData.dat"));
    RecordBuffer stored{};
    ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kPlain), stored));
    for (const auto& [tag, bytes] : c.stored) {
      // An absent field has length 0 and gives an empty text, which is how a case states that
      // nothing was stored.
      std::array<std::uint8_t, 255> field{};
      const std::size_t length = GetField(stored, tag, field);
      std::string got;
      for (std::size_t i = 0; i < length; ++i) got += StrPrintf("%02x", field[i]);
      EXPECT_EQ(got, bytes) << tag;
    }
  }
}

// Two copies of the program on one data folder: the other copy changes the
// advance tax of an other employer's entry and adds an entry while this
// one's dialog shows the employee, whose user changes that entry's income
// and the year's correction.  Everything stays, whichever copy stores first.
class OtherEmployersSharingTest : public StaffPayrollEditorTest,
                                  public testing::WithParamInterface<bool> {
 protected:
  // Makes one command for the other copy: the verb, a space and the entry as a line of the file.
  // The last two characters of that line are cut off, so the command must not lose or gain a line
  // end elsewhere.
  static std::string Change(const std::string& what, const OtherEmployerIncome& entry) {
    const std::string line = FormatOtherEmployerLine(kPlain, entry);
    return what + " " + line.substr(0, line.size() - 2);
  }
  std::unique_ptr<ChildProcess> OtherDialog() {
    auto other = std::make_unique<ChildProcess>(
        std::vector<std::string>{DataWriterProgram().string(), "other-employers-window",
                                 dir.path().string(), std::to_string(kPlain)});
    // The reply is awaited, so the other copy has read the list before either side changes it. The
    // 2 counts its entries, so a test must lay out exactly two before calling this.
    EXPECT_EQ(other->ReadLine(), "shown 2");
    return other;
  }
  // The dialog on the employee; its user changes the first employer's
  // income and the year's correction.  `meanwhile` runs as it opens.
  void EditFirstEntry(const std::function<void()>& meanwhile) {
    presenter.AnswerForm([&](QDialog& form) {
      // Runs when this dialog already has its list and before its user changes anything.
      meanwhile();
      // A second answer is set inside the first, because the Edit button opens a dialog over this
      // one.
      presenter.AnswerForm([](QDialog& dialog) {
        FillControl(&dialog, "EditExtraSumm", "1200");
        ClickControl(&dialog, "BtnOk");
      });
      ClickControl(&form, "BtnEditEmployer");
      FillControl(&form, "EditVolZO", "12");
      ClickControl(&form, "BBSave");
    });
    SelectRowById(*window_->Grid(), kPlain);
    window_->NEditClick();
    Settle();
  }
};

// The entry begins with an income of 1000 and a tax of 100. The other copy makes the tax 150 and
// this user makes the income 1200, and the stored entry must have both, 1200 and 150, in either
// order.
TEST_P(OtherEmployersSharingTest, WhatTheOtherCopyStoredWhileTheDialogWasOpenStays) {
  const bool otherFirst = GetParam();
  const OtherEmployerIncome first = Line(2024, "123456789", 1000);
  ASSERT_TRUE(LayOutOtherEmployers(kPlain, std::vector{first, Line(2024, "", -5)}));
  OtherEmployerIncome taxed = first;
  taxed.advanceTax = 150;
  const OtherEmployerIncome added = Line(2024, "555555555", 300);
  const std::vector<std::string> theirs = {Change("change 1", taxed), Change("add", added)};
  std::unique_ptr<ChildProcess> other;
  // The other copy opens its dialog here in both orders, so it always starts from the old list.
  // The parameter decides whether it stores before or after this dialog's OK.
  EditFirstEntry([&] {
    other = OtherDialog();
    if (otherFirst) {
      for (const std::string& change : theirs)
        ASSERT_TRUE(StoredByTheOtherCopy(*other, change)) << change;
    }
  });
  // A failed ASSERT inside a callback ends just that callback, so the test makes sure that the
  // other copy was really started.
  ASSERT_TRUE(other);
  if (!otherFirst) {
    for (const std::string& change : theirs)
      ASSERT_TRUE(StoredByTheOtherCopy(*other, change)) << change;
  }
  // The other copy must end without an error before the lines are read, so that its last write is
  // in the file.
  EXPECT_EQ(other->Wait(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  const std::vector<OtherEmployerIncome> stored = LoadOtherEmployers(kPlain);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].code, "123456789");
  EXPECT_EQ(stored[0].taxableIncome, 1200);
  EXPECT_EQ(stored[0].advanceTax, 150);
  EXPECT_EQ(stored[1].code, "");
  EXPECT_EQ(stored[1].taxableIncome, -5);
  EXPECT_EQ(stored[1].healthLifeInsurance, 12);
  EXPECT_EQ(stored[2], added);
}

// Runs the test for false and for true and names the two runs by the order of storing.
INSTANTIATE_TEST_SUITE_P(Orders, OtherEmployersSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// The other copy removes the entry the dialog's user changes: his change is
// refused and told, the entry stays removed, and his other change is stored.
TEST_F(OtherEmployersSharingTest, AChangeOfAnEntryTheOtherCopyRemovedIsRefusedAndTold) {
  ASSERT_TRUE(LayOutOtherEmployers(
      kPlain, std::vector{Line(2024, "123456789", 1000), Line(2024, "", -5)}));
  EditFirstEntry([&] {
    const std::unique_ptr<ChildProcess> other = OtherDialog();
    // Entry 1 is the employer's line, the same one this dialog's user edits next.
    ASSERT_TRUE(StoredByTheOtherCopy(*other, "delete 1"));
    EXPECT_EQ(other->Wait(), 0);
  });
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Записът е премахнат от друга програма.\r\nПромяната не е съхранена."_cp});
  // The correction is stored although the other change was refused: a conflict in one entry
  // doesn't stop the rest of the list.
  const std::vector<OtherEmployerIncome> stored = LoadOtherEmployers(kPlain);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].code, "");
  EXPECT_EQ(stored[0].healthLifeInsurance, 12);
}

// The dialog takes the corrections out of the list it is given when it opens, so Cancel must also
// leave the stored line of 2024 in the file.
TEST_F(StaffPayrollEditorTest, CancelWritesNothing) {
  ASSERT_TRUE(LayOutOtherEmployers(kPlain, std::vector<OtherEmployerIncome>{Line(2024, "", 5)}));
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EEmployeeSalary", "3000");
    FillControl(&form, "EditExtraSumm", "");
    ClickControl(&form, "BtnCancel");
  });
  SelectRowById(*window_->Grid(), kPlain);
  window_->NEditClick();
  Settle();
  EXPECT_NE(TableGetFieldText(kTableStaff, kPlain, kStaffFieldSalary), "3000.00");
  EXPECT_EQ(LoadOtherEmployers(kPlain).size(), 1u);
}

}  // namespace
