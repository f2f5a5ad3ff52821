/*
 * Exercises the record editors through the main window: a test chooses a tree node, queues an
 * answer for the dialog, triggers New or Edit, and then reads the grid and the table. The answer
 * is queued before the click because the click is what opens the modal dialog. Several tests let
 * another program change the same file while an editor is open or its store is waiting, and check
 * that neither side's data is lost. The last group starts from records that an editor's own check
 * refuses. Window, data folder and presenter come from the shared fixture.
 */
#include "payroll/entry/record_editors_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <span>
#include <string>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "payroll/main/main_window.h"
#include "payroll/main/record_editors.h"
#include "payroll/sample/sample_company.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/recap_group_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/records/tax_table_fields.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/other_change_at_write.h"
#include "testsupport/scripted_presenter.h"

namespace {

using RecordEditorsTest = SalariesWindowTest;

TEST_F(RecordEditorsTest, ANewAccrualFromTheAccrualsNodeAppearsInTheGrid) {
  // The second argument picks the node of one payment class. Since that fixes the class, New opens
  // the accrual dialog without the chooser.
  ChooseNode(kTablePaymentKinds, 1);
  ASSERT_EQ(NodeText(), "Начисления"_cp.view());
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EName", "Премия за иновации"_cp);
    FillControl(&form, "EShortName", "Иновации"_cp);
    auto* sums = FindControl<QListWidget>(&form, "CLBSum");
    // Rows are found by the sum number attached to them, so the test does not depend on their
    // order in the list.
    for (int sum : {1, 2, 4}) sums->item(FindItemObject(sums, sum))->setCheckState(Qt::Checked);
    ClickControl(&form, "BtnOk");
  });
  window_->NNewClick();
  Pump();
  ASSERT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FDeficit");
  // The grid is expected to stand on the new record after the click, which is how the test learns
  // the code it was given.
  const std::uint32_t code = GetGridRecord(*window_->Grid());
  ASSERT_GE(code, 11000u);
  ASSERT_LE(code, 11999u);
  EXPECT_TRUE(GridHas("Премия за иновации"_cp));
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, code, record));
  // Sums 1, 2 and 4 were ticked, so the third position holds "0".
  EXPECT_EQ(GetFieldText(record, kKindFieldSumGroups), "1101");
  // The catalogue knows it at once.
  const auto kind = GetPaymentKind(code);
  ASSERT_TRUE(kind.has_value());
  // The stored text has to arrive in the catalogue as bits. The masked value is compared with the
  // whole mask, not just tested for being nonzero.
  EXPECT_EQ(kind->sumGroups & GetSumGroupMask(4), GetSumGroupMask(4));
}

TEST_F(RecordEditorsTest, NewOnTheWholeTableAsksTheClassFirst) {
  // Class 0 stands for the node of the whole table, which does not tell the class of a new item.
  ChooseNode(kTablePaymentKinds, 0);
  // Two answers are queued for one click and used in order: this one for the class chooser, the
  // next for the item dialog that follows it.
  presenter.AnswerForm([](QDialog& form) {
    ClickControl(&form, "RBDeduction");
    ClickControl(&form, "BtnOk");
  });
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EName", "Синдикален членски внос"_cp);
    FillControl(&form, "EShortName", "Синдикат"_cp);
    ClickControl(&form, "BtnOk");
  });
  const int before = TableRecordCount(kTablePaymentKinds);
  window_->NNewClick();
  Pump();
  // The last form being the deduction dialog shows that the class picked in the chooser decided
  // which editor opened.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FStoppage");
  EXPECT_EQ(TableRecordCount(kTablePaymentKinds), before + 1);

  // Cancelled, the chooser creates nothing.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnCancel"); });
  // One answer is enough here, because after a cancelled chooser no item dialog follows.
  window_->NNewClick();
  Pump();
  EXPECT_EQ(TableRecordCount(kTablePaymentKinds), before + 1);
}

// Another copy adds a kind under the code this copy's editor shows, while
// this copy's store waits for the file: both kinds stay, this copy's under
// the next code, with its number and input field, and its user is told it.
TEST_F(RecordEditorsTest, TwoCopiesAddingAKindOfOneClassKeepBoth) {
  for (const int kind : {kKindAccrual, kKindAbsence, kKindDeduction}) {
    SCOPED_TRACE(kind);
    ChooseNode(kTablePaymentKinds, kind);
    const PaymentCodeRange* range = UserPaymentCodeRange(kind);
    ASSERT_NE(range, nullptr);
    // Works out the code in advance with the range and floor of this class, so that the other
    // program can take exactly that one.
    const std::uint32_t shown = TableNewCode(kTablePaymentKinds, range->first, range->last,
                                             CataloguePaymentCodeFloor(kind));
    ASSERT_NE(shown, 0u);
    // The callback adds the foreign record at the moment this program's store wants the file. The
    // object has to stay alive over the click below, hence its place in the loop body.
    const OtherChangeAtWrite other(GetProgramFolder() / "Payments.dat", [&] {
      EXPECT_TRUE(AddRecordAsTheOtherProgram(
          GetProgramFolder(), "Payments.dat", shown,
          {{kKindFieldClass.Number(), std::to_string(kind)},
           {kKindFieldFullName.Number(), "Чуждо"_cp.c_str()}}));
    });
    // Checked before the click: if the file were not held, the two stores would not meet and the
    // rest would prove nothing.
    ASSERT_TRUE(other.Held());
    presenter.AnswerForm([kind](QDialog& form) {
      FillControl(&form, "EName", "Наше"_cp);
      // The absence dialog names its OK button differently from the other two.
      ClickControl(&form, kind == kKindAbsence ? "BtnSave" : "BtnOk");
    });
    // Messages of earlier rounds are still recorded, so the count is taken here and exactly one
    // more is expected afterwards.
    const std::size_t told = presenter.MessageTexts().size();
    window_->NNewClick();
    Pump();
    // Confirms that the foreign record was really added during the store.
    EXPECT_TRUE(other.Made());
    RecordBuffer theirs{}, ours{};
    ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, shown, theirs));
    // If the editor showed 11005, the other program keeps 11005 and this one's item moves to
    // 11006.
    ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, shown + 1, ours));
    EXPECT_EQ(GetFieldText(theirs, kKindFieldFullName), "Чуждо"_cp.view());
    EXPECT_EQ(GetFieldText(ours, kKindFieldFullName), "Наше"_cp.view());
    const std::string code = std::to_string(shown + 1);
    // The number was prepared for the code first shown, so it has to be rewritten when the record
    // moves to the next one.
    EXPECT_EQ(GetFieldText(ours, kKindFieldNumber), code);
    // Absences are left out because their input field depends on the chosen type of calculation
    // and may be empty.
    if (kind != kKindAbsence) {
      EXPECT_EQ(GetFieldText(ours, kKindFieldInput), code);
    }
    const auto texts = presenter.MessageTexts();
    ASSERT_EQ(texts.size(), told + 1);
    EXPECT_NE(texts.back().find(code), std::string::npos) << cp1251::ToUtf8(texts.back());
  }
}

TEST_F(RecordEditorsTest, AnEditedMinimumSalaryRowReachesTheGridAndThePayslips) {
  // The payslips are compared before and after the edit, so a calculation still running must
  // finish first.
  WaitRecalcIdle();
  Pump();
  // The employee paid most is insured above the new ceiling.
  std::uint32_t top = 0;
  // The loop keeps the largest insurable income seen and its employee. On a tie the earlier one
  // stays, because the comparison is strict.
  double most = 0;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (const double income = Payslip(id).insurableIncome; income > most) {
      most = income;
      top = id;
    }
  }
  // The new ceiling will be 1000. An income above 1100 leaves more than 100 uninsured, enough for
  // the differences below to show.
  ASSERT_GT(most, 1100);
  // A copy, not a reference, so the recalculation after the edit cannot change it.
  const PayrollRecord before = Payslip(top);

  ChooseNode(kTableMinSal);
  SelectRowById(*window_->Grid(), 2);  // the row in force since 01.01.2025
  std::string caption;
  presenter.AnswerForm([&](QDialog& form) {
    caption = ToCp1251(form.windowTitle());
    // Proves that the dialog opened on the row selected in the grid before its ceiling is
    // overwritten.
    EXPECT_EQ(ControlTextOf(&form, "EMaxSec"), "4130.00");
    FillControl(&form, "EMaxSec", "1000");
    EXPECT_TRUE(SaveFormScreenshot(form, "minsal-row-from-the-main-window.png"));
    ClickControl(&form, "BtnOk");
  });
  window_->NEditClick();
  Pump();
  EXPECT_EQ(caption, " " + NodeText());
  EXPECT_TRUE(GridHas("1000.00"));
  EXPECT_FALSE(GridHas("4130.00"));
  // The contributions stop at the new ceiling: less is kept back, more is
  // taxed.
  WaitRecalcIdle();
  Pump();
  const PayrollRecord after = Payslip(top);
  // What the employee earns must not move; the tolerance is half a hundredth, for rounding.
  EXPECT_NEAR(after.totalAccruals, before.totalAccruals, 0.005);
  // Tax grows with the larger base, but by less than the contributions fall, so the deductions as
  // a whole must still drop by more than 1.
  EXPECT_LT(after.totalDeductions, before.totalDeductions - 1);
  EXPECT_GT(after.taxBase, before.taxBase + 1);
}

// Covers one edited row and one new record, each with a dialog whose OK button has its own name.
TEST_F(RecordEditorsTest, TaxRowAndRecapGroupEditorsWriteTheirTables) {
  ChooseNode(kTableTaxMonthly);
  const std::uint32_t row = TableRecordIdAt(kTableTaxMonthly, 0);
  SelectRowById(*window_->Grid(), row);
  std::string caption;
  presenter.AnswerForm([&](QDialog& form) {
    caption = ToCp1251(form.windowTitle());
    FillControl(&form, "EPercent", "12");
    EXPECT_TRUE(SaveFormScreenshot(form, "tax-row-from-the-main-window.png"));
    ClickControl(&form, "BBSave");
  });
  window_->NEditClick();
  Pump();
  EXPECT_EQ(caption, " " + NodeText());
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableTaxMonthly, row, record));
  // Typed as "12" and stored with two decimals; the grid is expected to show the same text.
  EXPECT_EQ(GetFieldText(record, kTaxFieldPercent), "12.00");
  EXPECT_TRUE(GridHas("12.00"));

  ChooseNode(kTableRecapGroups);
  const int groups = TableRecordCount(kTableRecapGroups);
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EditNumber", "7");
    FillControl(&form, "EditName", "Цех 7"_cp);
    ClickControl(&form, "BOk");
  });
  // The group is created with New, so the record count has to rise by one, whereas the tax row
  // above was changed in place.
  window_->NNewClick();
  Pump();
  EXPECT_EQ(TableRecordCount(kTableRecapGroups), groups + 1);
  EXPECT_TRUE(GridHas("Цех 7"_cp));
}

TEST_F(RecordEditorsTest, EditOnTheBanksOpensTheBanksSettingsAndWritesOk) {
  // Reads the record afresh at each call, so the same check serves after the OK and after the
  // cancel.
  const auto countryCode = [] {
    RecordBuffer record{};
    EXPECT_TRUE(TableReadRecord(kTableBanks, 5, record));
    return GetFieldText(record, kBankFieldCountryCode);
  };
  ChooseNode(kTableBanks);
  SelectRowById(*window_->Grid(), 5);
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EditIBANCountry", "bg");
    ClickControl(&form, "BtnOk");
  });
  window_->NEditClick();
  Pump();
  // Stops the test before the next line would follow a null pointer when no dialog was opened.
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FIBANCodes");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // The code was typed in small letters and must be stored in capitals.
  EXPECT_EQ(countryCode(), "BG");

  // Cancelled, the record stays as it was.
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EditIBANCountry", "RO");
    ClickControl(&form, "BtnCancel");
  });
  window_->NEditClick();
  Pump();
  EXPECT_EQ(countryCode(), "BG");
}

// Every record editor of the program confirmed without a change while
// another program changed the record: the file holds what the other program
// left, byte for byte (a value the editor only showed otherwise, an empty
// number it would write "0", is no change).
struct EditedTable {
  const char* name;
  TableId table;
  const char* file;
};

// Makes one test per table from a single body; the parameter names the tree node and the file the
// other program opens.
class RecordEditorConfirmedTest : public SalariesWindowTest,
                                  public testing::WithParamInterface<EditedTable> {};

TEST_P(RecordEditorConfirmedTest, LeavesTheRecordAsAnotherProgramLeftIt) {
  const EditedTable t = GetParam();
  ChooseNode(t.table);
  ChildProcess other({DataWriterProgram().string(), "table-serve", dir.path().string(), t.file});
  // Waits until the child reports that it is ready, so no command is sent to it too early.
  ASSERT_EQ(other.ReadLine(), "ready");
  // Opens the file anew instead of asking the loaded table, so the comparison concerns what is on
  // disk. The bytes are cut to the measured length, which keeps whatever follows the record in the
  // buffer out of it.
  const auto fileRecord = [&](std::uint32_t id) {
    TableDataContainer file;
    EXPECT_TRUE(file.Open(dir / t.file));
    RecordBuffer record{};
    EXPECT_TRUE(file.ReadRecordAt(file.IndexOf(id), record));
    return std::vector<std::uint8_t>(record.begin(), record.begin() + MeasureRecord(record));
  };
  int edited = 0;
  for (int n = 0; n < TableRecordCount(t.table); ++n) {
    const std::uint32_t id = TableRecordIdAt(t.table, n);
    StringGrid& grid = *window_->Grid();
    // Puts the grid on a known row first, so that a search which finds nothing does not leave it
    // on the record of the previous round.
    grid.SetRow(1);
    SelectRowById(grid, id);
    // The id may be attached to the row or stand as a number in the last column. If neither
    // matches, the search did not reach this record and it is passed over.
    if (grid.Object(0, grid.Row()) != std::int64_t(id) &&
        ParseInt64(grid.Cell(grid.ColCount() - 1, grid.Row())).value_or(-1) != std::int64_t(id))
      continue;  // not shown in the grid
    SCOPED_TRACE(id);
    std::vector<std::uint8_t> left;
    bool answered = false;
    // Runs while the dialog is open, thus after the editor was given its record. The foreign
    // change comes in between, and OK follows without any edit by the user.
    presenter.AnswerForm([&](QDialog& form) {
      answered = true;
      // For record 5 at position 0 the command is "set 5 30000 other0"; the position in the text
      // makes the change differ from record to record.
      EXPECT_TRUE(other.Send(StrPrintf("set %u 30000 other%d", id, n)));
      EXPECT_EQ(other.ReadLine(), "ok");
      // Taken after the child has answered, so it holds the foreign change and is the state that
      // OK must preserve.
      left = fileRecord(id);
      // The editors do not share one name for the OK button, so the first name found is pressed.
      for (const char* ok : {"BtnOk", "BBSave", "BtnSave", "BOk"})
        if (auto* button = form.findChild<QPushButton*>(ok)) {
          button->click();
          break;
        }
    });
    window_->NEditClick();
    Settle();
    // When Edit opened no dialog for this record there is nothing to compare, and it is not
    // counted.
    if (!answered) continue;
    ++edited;
    EXPECT_TRUE(presenter.MessageTexts().empty()) << ::testing::PrintToString(presenter.MessageTexts());
    EXPECT_EQ(fileRecord(id), left);
    presenter.Clear();
  }
  // Without this the test would also pass if all records had been skipped.
  EXPECT_GT(edited, 0);
}

constexpr EditedTable kEditedTables[] = {
    {"PaymentKinds", kTablePaymentKinds, "Payments.dat"},
    {"MinSal", kTableMinSal, "MinSal.dat"},
    {"TaxMonthly", kTableTaxMonthly, "TaxTbl1.dat"},
    {"TaxAnnual", kTableTaxAnnual, "TaxTbl2.dat"},
    {"RecapGroups", kTableRecapGroups, "BalanceGroups.dat"},
};

// The table names become part of the test names, so they have to be plain words without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Tables, RecordEditorConfirmedTest, testing::ValuesIn(kEditedTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A record editor opened on a record one of its own checks refuses: the
// user puts right the field it names and confirms.  The fields after it
// that the editor only shows otherwise (an amount written with two
// decimals, a text without its spaces) stay as the file holds them: what
// the editor showed is noted whole, past the check that fails.
struct GivenField {
  FieldTag tag;
  const char* text;
};

// One row describes a whole scenario: which field is spoilt, how the user repairs it, and which
// later field must come through untouched.
struct FailingCheckCase {
  const char* name;
  TableId table;
  FieldTag refused;       // holds a value the editor's check refuses
  const char* refusedText;
  const char* control;    // the refused field's, where the user puts it right
  const char* rightText;
  FieldTag later;         // after it, a value the editor shows otherwise
  const char* laterText;
  const char* ok;
  std::span<const GivenField> given = {};  // the other fields its OK requires
};

// The test framework finds this by the argument's type and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const FailingCheckCase& c, std::ostream* out) { *out << c.name; }

class RecordEditorCheckFailingAtTheOpenTest : public SalariesWindowTest,
                                              public testing::WithParamInterface<FailingCheckCase> {
};

TEST_P(RecordEditorCheckFailingAtTheOpenTest, StoresOnlyTheFieldTheUserPutRight) {
  const FailingCheckCase& c = GetParam();
  const std::uint32_t id = TableRecordIdAt(c.table, 0);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(c.table, id, record));
  // Keeps the state as read, which the update below takes together with the changed record.
  const RecordBuffer read = record;
  SetFieldText(record, c.refused, c.refusedText, kRecordBufferSize);
  SetFieldText(record, c.later, c.laterText, kRecordBufferSize);
  for (const GivenField& field : c.given)
    SetFieldText(record, field.tag, field.text, kRecordBufferSize);
  // The spoilt values are written straight to the table, since the editor itself would refuse one
  // of them.
  ASSERT_TRUE(TableUpdateRecord(c.table, read, record));
  ChooseNode(c.table);
  SelectRowById(*window_->Grid(), id);
  ASSERT_TRUE(TableReadRecord(c.table, id, record));
  // Makes sure the odd spelling, such as the blank before 4130, survived the write; otherwise the
  // final comparison would have nothing to protect.
  ASSERT_EQ(GetFieldText(record, c.later), c.laterText);
  bool answered = false;
  presenter.AnswerForm([&](QDialog& form) {
    answered = true;
    // The user repairs this one control and leaves the others as shown.
    FillControl(&form, c.control, c.rightText);
    ClickControl(&form, c.ok);
  });
  window_->NEditClick();
  Pump();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(presenter.MessageTexts().empty())
      << ::testing::PrintToString(presenter.MessageTexts());
  RecordBuffer stored{};
  ASSERT_TRUE(TableReadRecord(c.table, id, stored));
  // Compared just for being different from the refused text, so the test does not fix how the
  // editor spells the corrected value.
  EXPECT_NE(GetFieldText(stored, c.refused), c.refusedText);
  // An editor that stored all its controls would write its own spelling here, for example 4130.00
  // for " 4130".
  EXPECT_EQ(GetFieldText(stored, c.later), c.laterText);
}

// The first bank's dialog: a payment date, then the payer and the reasons.
constexpr GivenField kBankPayer[] = {
    {kBankFieldPayerBic, "UNCRBGSF"},
    {kBankFieldPayerIban, "BG80BNBG96611020345678"},
    {kBankFieldPayerName, "Фирма"_cp.c_str()},
    {kBankFieldReasonAdvance, "Аванс"_cp.c_str()},
    {kBankFieldReasonOther, "ДТВ"_cp.c_str()},
};

// Each refused text fails its check by nature: February has no day 31, and "x7" is not a number.
// The later texts differ from what the editor shows by a leading or trailing blank. The bank row
// also brings the payer fields that its OK requires.
constexpr FailingCheckCase kFailingCheckCases[] = {
    {"MinSal", kTableMinSal, kMinSalFieldDate, "31.02.2025", "EFromDate", "01.03.2025",
     kMinSalFieldMaxInsurable, " 4130", "BtnOk"},
    {"RecapGroups", kTableRecapGroups, kRecapGroupFieldNumber, "x7", "EditNumber", "7",
     kRecapGroupFieldName, "Group 1 ", "BOk"},
    {"Banks", kTableBanks, kBankFieldPayerPaymentDate, "31.02.2025", "EditDate", "01.03.2025",
     kBankFieldReasonSalary, " Заплата "_cp.c_str(), "BtnOk", kBankPayer},
};

INSTANTIATE_TEST_SUITE_P(Tables, RecordEditorCheckFailingAtTheOpenTest,
                         testing::ValuesIn(kFailingCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
