/*
 * Drives the declaration window through its named controls, the way a user would, over a sample
 * company whose current month is January 2026. Expected amounts are computed by calling the
 * payroll functions directly, so the window tests check that the choices, currency and texts are
 * passed on correctly, while one test compares the payment types with the month's totals. Messages
 * and dialogs go to a scripted presenter, and the word processor is replaced by a recorder of what
 * was started. Answers to dialogs must be queued before the click that opens them, because the
 * click runs the whole command.
 */
#include "payroll/declarations/forms/declaration6_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/employer_fields.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

// States the display rule a second time, apart from SetAmountText, so that a change of the format
// or of the 0.01 limit in the window makes the tests fail.
std::string Shown(double amount) {
  return amount <= -0.01 || amount >= 0.01 ? StrPrintf("%.2f", amount) : std::string("-");
}

// The sample company of January 2026 with December 2025 closed and
// archived, every payslip calculated.
class Declaration6FormTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The payslips must be calculated before a window is opened, since its constructor already fills
  // two columns. The employer taken here is the first in the table, the one a new window selects.
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    employer = TableRecordIdAt(kTableEmployers, 0);
    const std::filesystem::path writer = sample.path() / "writer";
    programs.WriteRecorder(writer);
    // The settings are shared by the whole process, so the old path is kept for TearDown to
    // restore; otherwise later tests would start the recorder of this sample folder.
    savedWord = CurrentSalariesConfig().wordPath.str();
    CurrentSalariesConfig().wordPath.assign(writer.string());
  }
  void TearDown() override { CurrentSalariesConfig().wordPath.assign(savedWord); }

  // Showing the window is needed, not just creating it: the show event enables the currency tick,
  // which ignores clicks before that.
  std::unique_ptr<TFNOIDocNo6> Open() {
    auto form = std::make_unique<TFNOIDocNo6>(nullptr);
    form->show();
    return form;
  }
  static std::string Text(const TFNOIDocNo6& form, const std::string& name) {
    return ControlTextOf(&form, name);
  }
  // Selects by the item's object and then emits activated by hand, because setCurrentIndex does
  // not emit it and the window's handlers would not run. A failed assertion leaves this helper
  // only, and the test goes on.
  static void Choose(TFNOIDocNo6& form, const std::string& name, std::int64_t object) {
    auto* combo = form.Control<QComboBox>(name);
    const int index = FindItemObject(combo, object);
    ASSERT_GE(index, 0) << name << " " << object;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // The column's rows 10 to 16 as they should show the totals.
  static void ExpectAmounts(const TFNOIDocNo6& form, int n, const InsuranceTotals& totals) {
    const std::pair<const char*, const char*> names[] = {
        {"EditDOO", ""}, {"EditUPF", ""},   {"EditDZPO", "1"}, {"EditDZPO", "2"},
        {"EditZO", ""},  {"EditFGVRS", ""}, {"EditTax", "1"}};
    // Seven slots, not eight: row 17 is never filled from the totals.
    for (int slot = 0; slot < 7; ++slot) {
      const std::string name = names[slot].first + std::to_string(n) + names[slot].second;
      EXPECT_EQ(Text(form, name), Shown(totals[std::size_t(slot)])) << name;
    }
  }
  // The amounts without the window, exactly as the payroll function returns them. Tests that need
  // another currency convert the result themselves.
  InsuranceTotals Amounts(int month, int year, int type, bool corrected = false) const {
    InsuranceTotals totals{};
    ComputeDecl6Amounts(totals, employer, month, year, corrected, type);
    return totals;
  }
  void AnswerFileDialog(const std::string& name) {
    // The proposed name is picked up before the field is overwritten, so that a test can check
    // both the proposal and the file at the chosen path.
    presenter.AnswerForm([this, name](QDialog& form) {
      offered = ToCp1251(FindControl<QComboBox>(&form, "CmbFileName")->itemText(0));
      FillControl(&form, "CmbFileName", (sample.path() / name).string());
      ClickControl(&form, "BtnOk");
    });
  }

  // The sample folder is declared first because the recorder below is built from its path. Members
  // are destroyed in reverse order, so the folder also outlives the recorder.
  SampleFolder sample{SampleAcrossTheEuro()};
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, so it is destroyed before it.
  ScopedPresenter scoped{presenter};
  StartedPrograms programs{sample.path()};
  std::string savedWord;
  std::string offered;
};

}  // namespace

TEST_F(Declaration6FormTest, AFreshWindowShowsTheCurrentMonthsTwoPayments) {
  auto form = Open();
  EXPECT_EQ(Text(*form, "CmbMonth1"), "01.2026");
  EXPECT_EQ(Text(*form, "CmbPay1"), "5. Код 5"_cp.view());
  EXPECT_EQ(Text(*form, "CmbPay2"), "8. Код 8"_cp.view());
  EXPECT_EQ(Text(*form, "CmbCalc1"), "Оригинална"_cp.view());
  EXPECT_EQ(Text(*form, "CmbCorr1"), "-");
  EXPECT_EQ(Text(*form, "EditPayDate1"), "");
  EXPECT_EQ(Text(*form, "EditPayDate2"), "31.01.2026");
  const InsuranceTotals type5 = Amounts(1, 2026, 5);
  // Makes sure there is something to compare; with all amounts zero the later checks would pass on
  // a column of "-".
  ASSERT_GE(type5[0], 0.01);
  EXPECT_EQ(type5[kTotalsIncomeTax], 0);
  ExpectAmounts(*form, 1, type5);
  ExpectAmounts(*form, 2, Amounts(1, 2026, 8));
  // A sample of the controls of columns 3 and 4, which start unsent: disabled, and emptied as
  // well.
  for (const char* name : {"CmbPay3", "EditDOO4", "CmbMonth4", "CmbCalc3", "BtnFillIn3"}) {
    EXPECT_FALSE(form->Control(name)->isEnabled()) << name;
    // A button keeps its caption when disabled, so only the inputs are checked for empty text.
    if (std::string_view(name).starts_with("Btn")) continue;
    EXPECT_EQ(Text(*form, name), "") << name;
  }
  // Euro in a euro month; leva on request refills the sent columns.
  EXPECT_FALSE(form->Control<QCheckBox>("ChkCurrency")->isChecked());
  EXPECT_EQ(Text(*form, "CurrencyPanel"), "EUR");
  ClickControl(form.get(), "ChkCurrency");
  EXPECT_EQ(Text(*form, "CurrencyPanel"), "BGN");
  // The leva figures are derived from the same totals, the last argument false asking for leva.
  // Matching them shows that the click computed column 1 again and did not just change the
  // caption.
  InsuranceTotals leva = type5;
  ConvertTotalsForPeriod(leva, 1, 2026, false);
  ExpectAmounts(*form, 1, leva);
}

// The payment types of the years from 2013: 4 gives nothing, 5 and 6 no
// tax, 8 only the tax, 9 the equalisation of the month (and of the next one
// when it is not later than the current month).
TEST_F(Declaration6FormTest, PaymentTypesOfAMonth) {
  InsuranceTotals month{};
  ComputeMonthContributions(month, employer, 1, 2026, false);
  // The month must contain tax; otherwise types 5 and 8 could not be told apart from results that
  // ignore the type.
  ASSERT_GE(month[kTotalsIncomeTax], 0.01);
  struct Case {
    int type;
    InsuranceTotals expected;
  };
  // The expected totals are cut out of one month's result: everything but the tax, the tax alone,
  // and the equalisation placed in the tax row.
  InsuranceTotals noTax = month, taxOnly{}, equalisation{};
  noTax[kTotalsIncomeTax] = 0;
  taxOnly[kTotalsIncomeTax] = month[kTotalsIncomeTax];
  equalisation[kTotalsIncomeTax] = month[kTotalsEqualisation];
  // Types 0 and 4 expect totals that are all zero.
  const std::vector<Case> cases{{0, {}},    {4, {}},      {5, noTax},
                                {6, noTax}, {8, taxOnly}, {9, equalisation}};
  for (const Case& c : cases) EXPECT_EQ(Amounts(1, 2026, c.type), c.expected) << c.type;

  // December's type 9 adds January's equalisation; the closed month reads
  // its archives.
  InsuranceTotals december{};
  // The closed month is computed on its own, so that the sum below has two separately obtained
  // parts.
  ComputeContributionsForMonth(december, employer, 12, 2025, false, false);
  EXPECT_DOUBLE_EQ(Amounts(12, 2025, 9)[kTotalsIncomeTax],
                   december[kTotalsEqualisation] + month[kTotalsEqualisation]);
  EXPECT_EQ(Amounts(12, 2025, 5)[0], december[0]);
}

TEST_F(Declaration6FormTest, FillingAColumn) {
  auto form = Open();
  // Code 9 only for January and December.
  ClickControl(form.get(), "ChkSend3");
  // The object is the month code of the combo: 2025 * 32 + 6 = 64806 stands for June 2025.
  Choose(*form, "CmbMonth3", 2025 * 32 + 6);
  // Chosen after the month, because a change of month rebuilds the list of payment types.
  Choose(*form, "CmbPay3", 9);
  presenter.Clear();
  ClickControl(form.get(), "BtnFillIn3");
  EXPECT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{"Код 9 се попълва само за месеца, в който е възможно\r\n"
                                      "да има данък по чл. 49, ал. 5 ЗДДФЛ."_cp}));
  // The change to December keeps code 9 selected, so the same click now passes the check and fills
  // the column.
  Choose(*form, "CmbMonth3", 2025 * 32 + 12);
  presenter.Clear();
  ClickControl(form.get(), "BtnFillIn3");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  ExpectAmounts(*form, 3, Amounts(12, 2025, 9));

  // Type 6 is always a difference: none in the current month; for a closed
  // month without corrected copies the difference is zero too.  The
  // corrected figures of a closed month carry the correction code.
  Choose(*form, "CmbPay1", 6);
  // Choosing type 6 alone sets the date to the last day of January; the column is filled only by
  // the next click.
  EXPECT_EQ(Text(*form, "EditPayDate1"), "31.01.2026");
  ClickControl(form.get(), "BtnFillIn1");
  EXPECT_EQ(Text(*form, "CmbCalc1"), "Разлика"_cp.view());
  // Empty braces stand for totals of zero, so all seven amounts must show "-".
  ExpectAmounts(*form, 1, {});
  // Column 2 starts with code 8. The new month must keep that code and move the date to the end of
  // December.
  Choose(*form, "CmbMonth2", 2025 * 32 + 12);
  EXPECT_EQ(Text(*form, "CmbPay2"), "8. Код 8"_cp.view());
  EXPECT_EQ(Text(*form, "EditPayDate2"), "31.12.2025");
  FillControl(form.get(), "CmbCalc2", "Коригирана"_cp);
  // Type 5 has no preset date, so the date that code 8 had set must disappear.
  Choose(*form, "CmbPay2", 5);
  EXPECT_EQ(Text(*form, "EditPayDate2"), "");
  ClickControl(form.get(), "BtnFillIn2");
  EXPECT_EQ(Text(*form, "CmbCorr2"), "К"_cp.view());
  // The expected figures are converted with the last argument true, for euro, because the leva
  // tick is off in this window.
  InsuranceTotals corrected = Amounts(12, 2025, 5, true);
  ConvertTotalsForPeriod(corrected, 12, 2025, true);
  ExpectAmounts(*form, 2, corrected);
}

TEST_F(Declaration6FormTest, TypedAmountsAndDatesAreChecked) {
  auto form = Open();
  struct Case {
    const char* control;
    std::string text;
    std::string message;  // the start of the message
  };
  // Each case spoils one control of columns 1 or 2. "EditTax12" is the second tax row of column 1,
  // not column 12.
  const std::vector<Case> cases{
      {"EditZO1", "12.345", "Невалидн"_cp},
      {"EditTax12", "abc", "Невалидн"_cp},
      {"EditPayDate1", "", "Полето"_cp},
      {"EditPayDate2", "31.02.2026", "Невалидн"_cp},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that the wrong entry of one case cannot cause the refusal of
    // the next.
    auto fresh = Open();
    // Type 5 leaves this date empty, and an empty date is refused. A valid one is typed first, so
    // that the control of the case is the only wrong one; the third case then empties it again.
    FillControl(fresh.get(), "EditPayDate1", "15.2.2026");
    FillControl(fresh.get(), c.control, c.text);
    presenter.Clear();
    Declaration6Row rows[2];
    // The second column is read only if the first succeeds, which is why exactly one message is
    // expected.
    const bool read = fresh->ReadColumn(0, rows[0]) && fresh->ReadColumn(1, rows[1]);
    EXPECT_FALSE(read) << c.control;
    const std::vector<std::string> texts = presenter.MessageTexts();
    ASSERT_EQ(texts.size(), 1u) << c.control;
    EXPECT_NE(texts[0].find(c.message), std::string::npos) << cp1251::ToUtf8(texts[0]);
  }
  // "-" and empty read as 0; the date is written back in full.
  FillControl(form.get(), "EditDOO1", "-");
  FillControl(form.get(), "EditUPF1", "");
  // A decimal comma is accepted as well: "12,5" must be read as 12.5 in slot 7, which is row 17.
  FillControl(form.get(), "EditTax12", "12,5");
  FillControl(form.get(), "EditPayDate1", "5.2.2026");
  Declaration6Row row;
  ASSERT_TRUE(form->ReadColumn(0, row));
  EXPECT_EQ(row.amounts[0], 0);
  EXPECT_EQ(row.amounts[1], 0);
  EXPECT_DOUBLE_EQ(row.amounts[7], 12.5);
  EXPECT_EQ(Text(*form, "EditPayDate1"), "05.02.2026");
  // Type 5 and month 1/2026 come from the combos, the date 5/2/2026 from the edit: the payment
  // date may lie outside the declared month.
  EXPECT_EQ((std::array<int, 6>{row.paymentType, row.month, row.year, row.payDay, row.payMonth,
                                row.payYear}),
            (std::array<int, 6>{5, 1, 2026, 5, 2, 2026}));
  // A column not sent reads as nothing.
  ASSERT_TRUE(form->ReadColumn(3, row));
  EXPECT_EQ(row.paymentType, 0);
}

TEST_F(Declaration6FormTest, TheFileOfTheSentColumns) {
  auto form = Open();
  // Column 1 has type 5, which presets no date, so the command would stop at the empty date
  // without this.
  FillControl(form.get(), "EditPayDate1", "10.02.2026");
  ClickControl(form.get(), "ChkSend2");  // column 2 not sent
  AnswerFileDialog("D6.TXT");
  presenter.Clear();
  ClickControl(form.get(), "BtnFile");
  EXPECT_TRUE(offered.ends_with("/NRA62007.TXT")) << offered;
  const std::filesystem::path file = sample.path() / "D6.TXT";
  EXPECT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{std::string("Файлът "_cp) + file.string() +
                                      std::string("\r\nе създаден успешно."_cp)}));
  const std::string text = ReadFileText(file);
  // The searched piece is the month and year, the payment date with slashes, correction 0, type 5
  // and the first amount with two decimals.
  EXPECT_NE(text.find(",01,2026,10/02/2026,0,5," + StrPrintf("%.2f,", Amounts(1, 2026, 5)[0])),
            std::string::npos)
      << text;
  // The run of commas shows that columns that are not sent still keep their places in the line as
  // empty fields. The text ends with a line break and the DOS end-of-file character 0x1A.
  EXPECT_NE(text.find(std::string(40, ',') + "\"518302749\"\r\n\x1A"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\"\r\n\x1A"));
}

// A negative amount goes into the file as an empty field: the user is told
// where and may stop before anything is written.
TEST_F(Declaration6FormTest, NegativeAmountsAreWarnedOfBeforeTheFile) {
  auto form = Open();
  FillControl(form.get(), "EditPayDate1", "10.02.2026");
  FillControl(form.get(), "EditZO2", "-12.40");
  // Cancel is the answer to the warning. No file dialog is scripted here, because none may open.
  presenter.AnswerMessage(IDCANCEL);
  ClickControl(form.get(), "BtnFile");
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_NE(presenter.MessageTexts()[0].find("2: 14. Дължими вноски за ЗО"_cp), std::string::npos);
  // No form was presented, so the command stopped before asking for a name.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);

  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  AnswerFileDialog("D6.TXT");
  ClickControl(form.get(), "BtnFile");
  // Two messages: the warning answered with OK, then the report that the file was created.
  EXPECT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(sample.path() / "D6.TXT"));
}

TEST_F(Declaration6FormTest, ThePrintedDeclarationOpensInTheWordProcessor) {
  // The template is looked for in the "Blanks" folder of the sample, so the test writes a small
  // one there that mixes known, unsent and unknown fields.
  std::filesystem::create_directories(sample.path() / "Blanks");
  WriteFileText(sample.path() / "Blanks" / "Decl6.rtf",
                "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}{\\info{\\creatim\\yr2024}}"
                "\\paperw11906\\f0 "
                "<РАБ>\\par <К1>|<КОД1>|<МГ1>|<ДОО1>|<ДОД1>|<ДАТА1>\\par "
                "<КОД2>|<ЗО2>|<ДОД2>|<КОД3>|<ДРУГО>|<ДОО5>.\\par}"_cp);
  auto form = Open();
  FillControl(form.get(), "EditPayDate1", "10.02.2026");
  // A "-" reads as 0, and a zero amount must come out as an empty place in the document.
  FillControl(form.get(), "EditDOO1", "-");
  FillControl(form.get(), "EditTax11", "12.5");
  ClickControl(form.get(), "BtnPrint");
  const std::filesystem::path document = sample.path() / "Docs" / "Decl6.rtf";
  // The recorder notes the arguments it was started with, one to a line: here the made document
  // alone.
  EXPECT_EQ(programs.StartedWith(), document.string() + "\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());

  // What the word processor shows.
  TempDir out;
  // The document is turned into text by a real word processor, so the test checks what a reader
  // would see and not the RTF source.
  ASSERT_EQ(ConvertToTextWithWordProcessor({document}, out.path()), 0);
  std::string text = ReadFileText(out / "Decl6.txt");
  // A UTF-8 byte order mark and carriage returns depend on the converter, so both are removed
  // before comparing.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::erase(text, '\r');
  const std::string name =
      cp1251::ToUtf8(TableGetFieldText(kTableEmployers, employer, kEmployerFieldName));
  const InsuranceTotals type8 = Amounts(1, 2026, 8);
  // In the first line the empty places are the correction, which is 0, and row 10, typed as "-".
  // In the second, type 8 leaves row 14 empty but fills the tax; column 3 is not sent, and the
  // unknown field and the one of a fifth column also come out empty.
  EXPECT_EQ(text, name + "\n|5|01.2026||12.50|10.02.2026\n8||" +
                      StrPrintf("%.2f", type8[kTotalsIncomeTax]) + "|||.\n");
}

TEST_F(Declaration6FormTest, PrintingNeedsTheTemplateAndASavedDocument) {
  auto form = Open();
  FillControl(form.get(), "EditPayDate1", "10.02.2026");
  FillControl(form.get(), "EditPayDate2", "10.02.2026");
  ClickControl(form.get(), "BtnPrint");  // no template: said, and nothing made
  EXPECT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{
                MissingTemplateMessage(sample.path() / "Blanks" / "Decl6.rtf")}));
  EXPECT_FALSE(std::filesystem::exists(sample.path() / "Docs" / "Decl6.rtf"));
  presenter.Clear();

  std::filesystem::create_directories(sample.path() / "Blanks");
  WriteFileText(sample.path() / "Blanks" / "Decl6.rtf", "{\\rtf1 <РАБ>}"_cp);
  // A plain file takes the name of the folder for documents, so creating the document fails with
  // ENOTDIR.
  WriteFileText(sample.path() / "Docs", "a file where the folder should be");
  // The word processor's path points into a folder that does not exist either. Only the file error
  // is expected, so a document that was not made must not lead to a second message.
  CurrentSalariesConfig().wordPath.assign((sample.path() / "gone" / "WinWord.exe").string());
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(
                                          sample.path() / "Docs" / "Decl6.rtf", ENOTDIR)});
}
