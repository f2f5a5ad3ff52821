/*
 * Checks how benefit documents are typed, stored, listed and carried into an employee's absences,
 * with the dialogs driven by a script instead of a user. Each form test first queues a callback or
 * an answer on the presenter and then starts the action, because the dialog opens and closes
 * inside that call; results are read back from the returned values, the grid or the stored tables.
 * The circumstances grid is tried alone first, then the editor, the absence step, the list and
 * finally the whole program. The sharing tests add a second process on the same data folder and
 * fix the order of the two writes by waiting for its replies.
 */
#include "personnel/agencies/forms/benefit_documents_form.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/agencies/forms/benefit_editor_form.h"
#include "personnel/agencies/forms/circumstances_grid.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/pick_date.h"
#include "shared/ui/presenter.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/laid_out_agency_lists.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"

namespace {

using namespace personnel;

// The same employee owns the child, the documents and the absences laid out below, so the tests
// find each other's fixtures under this one number.
constexpr std::uint32_t kEmployee = 1;
constexpr int kSickKind = 12125;
// Both month questions of appendix 10 read so.
constexpr std::string_view kMonthCaption = "Към деня, от който е разрешен отпускът"_cp;

// Leaves the flags alone, so a result that should carry the continuation mark must have it set by
// the test. The kind can be replaced to get an absence that a sick leave may not continue.
AbsenceItem Sick(CalendarDate first, CalendarDate last, int kind = kSickKind) {
  AbsenceItem item;
  item.SetKind(kind);
  item.SetFirst(first);
  item.SetLast(last);
  return item;
}

// The company's sick leave counts in the leave balances, so that the editor
// offers it as an absence to enter.
void OfferSickLeaveKind() {
  // The record is read whole and one field of it changed before it is put back, so the other
  // fields of the kind keep their values.
  RecordBuffer kind{};
  ASSERT_TRUE(TableReadRecord(kTablePaymentKinds, kSickKind, kind));
  SetFieldText(kind, kKindFieldInLeaveBalances, "Да"_cp, kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTablePaymentKinds, kind));
}

// The grid row of a circumstance code; -1 when none has it.
int RowOfCode(const StringGrid& grid, unsigned code) {
  // Starts below the fixed rows, so a heading cell cannot be taken for a code. Tests look rows up
  // this way because codes and row numbers differ: in appendix 9 row 13 holds code 10.
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
    if (unsigned(grid.Object(kCircumstanceCode, r)) == code) return r;
  return -1;
}

// ---- the circumstances grid, without the editor ----------------------------------

class CircumstancesGridTest : public ::testing::Test, public WithQtApplication {
 protected:
  // GoogleTest builds the fixture anew for each test, so ticks and cells set in one test do not
  // reach the next.
  StringGrid grid;
};

// The appendices differ in the number of rows and in their codes: 13 rows ending with code 10, and
// 22 rows ending with code 23. The same grid is filled twice, so the second filling must also
// replace the row count of the first.
TEST_F(CircumstancesGridTest, EachAppendixHasItsFixedRows) {
  struct Case {
    std::uint16_t appendix;
    int rows;
    unsigned firstCode, lastCode;
  };
  for (const Case c : {Case{kAppendix9, 13, 1, 10}, Case{kAppendix10, 22, 1, 23}}) {
    FillCircumstanceRows(grid, c.appendix);
    EXPECT_EQ(grid.RowCount(), 1 + c.rows);
    EXPECT_EQ(grid.Object(kCircumstanceCode, 1), c.firstCode);
    EXPECT_EQ(grid.Object(kCircumstanceCode, c.rows), c.lastCode);
    // The visible number counts the rows and not the codes: the last row of appendix 9 reads "13."
    // although its code is 10.
    EXPECT_EQ(grid.Cell(kCircumstanceCode, c.rows), std::to_string(c.rows) + ".");
    EXPECT_EQ(grid.Cell(kCircumstanceFirstValue, 0), "Данни"_cp.view());
  }
  // A caption of three lines is 3 x 13 pixels high plus the rest of a row.
  FillCircumstanceRows(grid, kAppendix9);
  // With a default height of 20 the row of code 5 would be 39 + 20 - 13 = 46 pixels high, and the
  // row of code 1 would be 22.
  EXPECT_EQ(grid.RowHeight(RowOfCode(grid, 5)), 3 * 13 + grid.DefaultRowHeight() - 13);
  EXPECT_EQ(grid.RowHeight(RowOfCode(grid, 1)), grid.DefaultRowHeight() + 2);
}

TEST_F(CircumstancesGridTest, AnUnknownCodeIsPassedOverWithItsValues) {
  FillCircumstanceRows(grid, kAppendix9);
  // After the leading document number the line goes on in groups of five fields, a code and its
  // four values. Code 99 has no row, so its whole group must be skipped; dropping the code alone
  // would make "a" the next code and lose code 4.
  LoadCircumstancesIntoGrid(grid, "7;1;01.03.2025;;;;99;a;b;c;d;4;02.03.2025;;;\r\n");
  EXPECT_EQ(grid.Object(kCircumstanceTick, RowOfCode(grid, 1)), 1);
  EXPECT_EQ(grid.Cell(kCircumstanceFirstValue, RowOfCode(grid, 1)), "01.03.2025");
  EXPECT_EQ(grid.Object(kCircumstanceTick, RowOfCode(grid, 4)), 1);
  EXPECT_EQ(grid.Cell(kCircumstanceFirstValue, RowOfCode(grid, 4)), "02.03.2025");
  // A tick is held as 1 and its absence as 0, so the sum is the number of ticked rows. It shows
  // that the unknown group ticked no other row.
  int ticked = 0;
  for (int r = 1; r < grid.RowCount(); ++r) ticked += int(grid.Object(kCircumstanceTick, r));
  EXPECT_EQ(ticked, 2);
  // The line is built again from the grid, so what found no row on loading is gone when it is
  // written. Groups of known codes come back with all four value fields, empty ones included.
  EXPECT_EQ(FormatCircumstancesLine(grid, 7), "7;1;01.03.2025;;;;4;02.03.2025;;;\r\n");
}

TEST_F(CircumstancesGridTest, TheTicksDecideWhichCellsTakeTyping) {
  FillCircumstanceRows(grid, kAppendix9);
  const int leave = RowOfCode(grid, 3);
  grid.SetObject(kCircumstanceTick, leave, 1);
  // The tick alone does not open the value cells; this call turns it into a 1 on each cell that
  // may be edited. It has to follow the tick.
  SetCircumstanceCells(grid, kAppendix9);
  for (int c = kCircumstanceFirstValue; c < kCircumstanceColumns; ++c)
    EXPECT_EQ(grid.Object(c, leave), 1) << c;
  // For code 3 the value columns are of different types: column 5 takes a number and column 4 a
  // date.
  EXPECT_EQ(CircumstanceCellType(kAppendix9, 3, 5), ValueType::NUMBER);
  EXPECT_EQ(CircumstanceCellType(kAppendix9, 3, 4), ValueType::DATE);
  // A row without a tick keeps 0 in its value cells, so nothing can be typed there.
  EXPECT_EQ(grid.Object(kCircumstanceFirstValue, RowOfCode(grid, 1)), 0);
  // Appendix 10 code 23 uses no value column, yet writes four empty values.
  FillCircumstanceRows(grid, kAppendix10);
  const int row = RowOfCode(grid, 23);
  grid.SetObject(kCircumstanceTick, row, 1);
  SetCircumstanceCells(grid, kAppendix10);
  EXPECT_EQ(grid.Object(kCircumstanceFirstValue, row), 0);
  // The empty fields keep the group at five, which a reader stepping from group to group depends
  // on.
  EXPECT_EQ(FormatCircumstancesLine(grid, 3), "3;23;;;;\r\n");
  // Without any tick the result is an empty string and not a line holding just the document
  // number.
  grid.SetObject(kCircumstanceTick, row, 0);
  EXPECT_EQ(FormatCircumstancesLine(grid, 3), "");
}

// ---- the editor and the list in the program's data ----------------------------

class BenefitDocumentsTest : public StaffAgencyCommandTest {
 protected:
  // The order matters: the base class prepares the environment, the sample company supplies the
  // payment kinds that OfferSickLeaveKind changes, and the child is laid out after its table is
  // opened. The child gives the application tests an entry to tick.
  void SetUp() override {
    StaffAgencyCommandTest::SetUp();
    StartSampleCompany(6);
    OfferSickLeaveKind();
    OpenNssiDocuments();
    ChildRecord child;
    child.employee = kEmployee;
    child.number = 1;
    child.firstName = "Мария"_cp;
    child.lastName = "Петрова"_cp;
    OpenChildrenTable();
    ASSERT_TRUE(LayOutEmployeeChildren(kEmployee, FormatChildLine(child)));
    // Messages and forms met while the company was started are dropped, so the tests count only
    // their own.
    presenter.Clear();
  }
  void TearDown() override {
    // The document table is closed while the environment of the base class still stands, the
    // reverse of the order in SetUp.
    CloseNssiDocuments();
    StaffAgencyCommandTest::TearDown();
  }

  static BenefitDocument NewDocument() { return NewBenefitDocument(kEmployee); }
  // A complete appendix 9 certificate for 10-14.03.2025.
  static void FillSheet(QDialog& form) {
    FillControl(&form, "EditNumber", "Е20251234567"_cp);
    FillControl(&form, "EditDocDate", "10.03.2025");
    FillControl(&form, "EditFromDate", "10.03.2025");
    FillControl(&form, "EditToDate", "14.03.2025");
    // 10.03.2025 is a Monday and 14.03.2025 a Friday, so the period holds five working days.
    FillControl(&form, "EditDays", "5");
    FillControl(&form, "EditNumberIn", "123");
    FillControl(&form, "EditDateIn", "17.03.2025");
    // Appendix 9 wants one of the two month questions answered and the other left at 0. Tests that
    // fill the sheet and then change a single control rely on this answer.
    FindControl<QComboBox>(&form, "CmbMonth6")->setCurrentIndex(1);
  }
  // Appendix 10 with a benefit type, from 01.08.2022 or another day.
  static void FillApplication(QDialog& form, int type, std::string_view from) {
    // The appendix is chosen before the fields that belong to it are filled. One day serves for
    // every date, so a case about a limit date needs no other field adjusted.
    auto* kind = FindControl<QComboBox>(&form, "CmbDocumentType");
    kind->setCurrentIndex(kind->findText(FromCp1251("Приложение 10"_cp)));
    auto* types = FindControl<QComboBox>(&form, "CmbPayType");
    // The type is found by the number attached to the item and not by its place, so the order of
    // the list does not matter here.
    types->setCurrentIndex(FindItemObject(types, type));
    FillControl(&form, "EditPayFromDate10", from);
    FillControl(&form, "EditFromDate10", from);
    FillControl(&form, "EditNewNumber10", "55");
    FillControl(&form, "EditNewDate10", from);
  }

  // Gathers what one run of the editor gave back. When the save is refused, the document still has
  // to equal the one passed in, which the sheet number test checks.
  struct Outcome {
    bool saved = false;
    BenefitDocument document;
    std::string circumstances;
    AbsenceChoice absence;
    std::vector<std::string> messages;
  };
  // Runs the editor on the document, filled by the script, and presses OK.
  Outcome Edit(BenefitDocument document, const std::function<void(QDialog&)>& fill) {
    // Clearing first keeps the messages of an earlier case out of this outcome. The callback is
    // queued before EditDocument2016 is called, because that call returns only when the dialog has
    // ended.
    presenter.Clear();
    presenter.AnswerForm([&](QDialog& form) {
      fill(form);
      ClickControl(&form, "BtnOk");
    });
    Outcome out;
    out.document = document;
    // The editor gets a copy of the document held in the outcome, so a test can pass a temporary
    // and still compare what came back.
    out.saved = EditDocument2016(nullptr, kEmployee, out.document, out.circumstances, out.absence);
    out.messages = presenter.MessageTexts();
    return out;
  }
  // Messages may run over several lines ended by CR LF, and the tests compare just the first. A
  // message without a CR is returned whole, and no message at all gives an empty string, which
  // stands for "saved" in the case tables.
  static std::string FirstLine(const std::vector<std::string>& messages) {
    return messages.empty() ? std::string()
                            : messages.front().substr(0, messages.front().find('\r'));
  }
};

// A number is accepted with an allowed letter and eleven digits after it. The cases sit on the
// limits: digits starting with 2000 pass and with 1999 fail, one digit too few fails, and so do a
// letter outside the set and a letter among the digits.
TEST_F(BenefitDocumentsTest, TheSheetNumberIsCheckedAndRaisedToCapitals) {
  struct Case {
    std::string typed;
    bool saved;
    std::string stored;
  };
  const Case cases[] = {
      {std::string("а"_cp) + "20241234567", true, std::string("А"_cp) + "20241234567"},
      {"A20241234567", true, std::string("А"_cp) + "20241234567"},  // Latin A
      {std::string("р"_cp) + "20001234567", true, "P20001234567"},
      {std::string("Б"_cp) + "19991234567", false, ""},
      {std::string("Б"_cp) + "2024123456", false, ""},  // 11 characters
      {std::string("Ж"_cp) + "20241234567", false, ""},
      {std::string("Б"_cp) + "2024123456X", false, ""},
  };
  for (const Case& c : cases) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      FillControl(&form, "EditNumber", c.typed);
    });
    EXPECT_EQ(out.saved, c.saved) << c.typed;
    if (c.saved) {
      EXPECT_EQ(out.document.sheetNumber, c.stored);
      // Capitals and look-alike letters are put right silently; the user is not told that the
      // stored number differs from the typed one.
      EXPECT_TRUE(out.messages.empty());
    } else {
      EXPECT_EQ(FirstLine(out.messages), "Невалидни данни"_cp.view()) << c.typed;
      EXPECT_EQ(out.document.sheetNumber, "");  // the caller's copy is untouched
    }
  }
}

// Every case spoils or moves one control of an otherwise valid sheet, so the message can come from
// that control alone. The first accepted day is 01.01.2016, and an end of 09.03.2025 lies one day
// before the start.
TEST_F(BenefitDocumentsTest, TheDatesAndDaysOfTheSheetAreChecked) {
  struct Case {
    const char* control;
    const char* text;
    std::string message;  // empty: saved
  };
  const Case cases[] = {
      {"EditDocDate", "31.12.2015", std::string("Невалидни данни"_cp)},
      {"EditDocDate", "01.01.2016", ""},
      {"EditFromDate", "31.12.2015", std::string("Невалидни данни"_cp)},
      {"EditToDate", "09.03.2025", std::string("Невалиден период."_cp)},
      // 22 calendar days, 10.03 to 31.03.
      {"EditDays", "23", std::string("Броят на работните дни е по-голям"_cp)},
      {"EditDays", "22", ""},
  };
  for (const Case& c : cases) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      // The end is moved first to make room for the count of days. From 10.03 to 31.03 there are
      // 31 - 10 + 1 = 22 days with both ends; 22 is accepted although just 16 of them are
      // weekdays, so the limit is the calendar length.
      if (std::string_view(c.control) == "EditDays") FillControl(&form, "EditToDate", "31.03.2025");
      FillControl(&form, c.control, c.text);
    });
    EXPECT_EQ(out.saved, c.message.empty()) << c.control << " " << c.text;
    EXPECT_EQ(FirstLine(out.messages), c.message) << c.control << " " << c.text;
  }
}

// The question that must be answered depends on the benefit type and the start. For type 2 it is
// the six-month one from 01.08.2022 and the twelve-month one up to 31.07.2022; for type 1 it is
// the twelve-month one on the later day too. The answer not asked for is stored as 0 even when the
// user chose one.
TEST_F(BenefitDocumentsTest, TheMonthsOfInsuranceAreAskedByAppendixAndDate) {
  struct Case {
    int type;
    const char* from;
    int month6, month12;
    bool saved;
    int six, twelve;  // stored
  };
  const Case cases[] = {
      {2, "01.08.2022", 0, 1, false, 0, 0},  // the six-month answer is needed
      {2, "01.08.2022", 1, 1, true, 1, 0},   // ... and the twelve-month one is dropped
      {2, "31.07.2022", 1, 0, false, 0, 0},  // before: the twelve-month answer
      {2, "31.07.2022", 1, 2, true, 0, 2},
      {1, "01.08.2022", 1, 0, false, 0, 0},  // other types: twelve months always
      {1, "01.08.2022", 1, 1, true, 0, 1},
  };
  for (const Case& c : cases) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      // The type and the date are filled before the month answers, since these two decide which
      // answer counts.
      FillApplication(form, c.type, c.from);
      auto* child = FindControl<QListWidget>(&form, "ChkListChildren");
      ASSERT_GT(child->count(), 0);
      // With a child ticked, the month answer is the one thing left to complain about, and the
      // check for a single message below holds.
      child->item(0)->setCheckState(Qt::Checked);
      FindControl<QComboBox>(&form, "CmbMonth6")->setCurrentIndex(c.month6);
      FindControl<QComboBox>(&form, "CmbMonth12")->setCurrentIndex(c.month12);
    });
    EXPECT_EQ(out.saved, c.saved) << c.type << " " << c.from << " " << c.month6 << c.month12;
    if (!c.saved) {
      ASSERT_EQ(out.messages.size(), 1u);
      // The required-field message names the question left unanswered.
      const std::string asked(kMonthCaption);
      // Both questions share this caption, so the text proves that a month question was missing
      // but not which one. The choice of cases tells them apart: each refused case has the other
      // question answered or, for the first, a twelve-month answer of 1.
      EXPECT_NE(out.messages[0].find(asked), std::string::npos) << out.messages[0];
      continue;
    }
    EXPECT_EQ(out.document.appendix, kAppendix10);
    EXPECT_EQ(out.document.sixMonthState, c.six);
    EXPECT_EQ(out.document.twelveMonthState, c.twelve);
  }
}

// The two rounds try both wrong combinations: 0 and 0, where an answer is missing, and 1 and 1,
// where both are given. Each has its own message, recognised by its ending.
TEST_F(BenefitDocumentsTest, AppendixNineTakesExactlyOneOfTheMonthAnswers) {
  for (int twelve : {0, 1}) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      // Set in both rounds because FillSheet has already answered this question with 1.
      FindControl<QComboBox>(&form, "CmbMonth6")->setCurrentIndex(twelve == 0 ? 0 : 1);
      FindControl<QComboBox>(&form, "CmbMonth12")->setCurrentIndex(twelve);
    });
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(out.messages.size(), 1u);
    const std::string last = twelve == 0 ? std::string("трябва да бъде попълнено."_cp)
                                         : std::string("не се попълват едновременно."_cp);
    EXPECT_TRUE(out.messages[0].ends_with(last)) << out.messages[0];
  }
}

// The sum is kept as an integer number of hundredths: "85.50" gives 8550, "85" gives 8500 and
// "0.07" gives 7. A comma serves as well as a point. A third decimal is refused and not rounded,
// and so is a negative sum.
TEST_F(BenefitDocumentsTest, TheIncomeBaseIsReadToWholeCents) {
  struct Case {
    const char* typed;
    bool saved;
    std::uint32_t base;
  };
  for (const Case& c : {Case{"85.50", true, 8550}, Case{"85", true, 8500}, Case{"85,5", true, 8550},
                        Case{"0.07", true, 7}, Case{"-85", false, 0}, Case{"8.555", false, 0}}) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      // This box brings the transfer fields into play. The period, order and date are all filled,
      // so the income sum is the only value that differs between the cases.
      ClickControl(&form, "ChkInvalid");
      FillControl(&form, "EditInvalidDate", "10.03.2025");
      FillControl(&form, "EditInvalidToDate", "20.03.2025");
      FillControl(&form, "EditOrderNumber", "15/2025");
      FillControl(&form, "EditOrderDate", "10.03.2025");
      FillControl(&form, "EditIncomeSum", c.typed);
    });
    EXPECT_EQ(out.saved, c.saved) << c.typed;
    if (!c.saved) continue;
    EXPECT_EQ(out.document.incomeBase, c.base) << c.typed;
    // The tick comes back as a bit among the document's flags, so it is tested with a mask; other
    // bits may be set beside it.
    EXPECT_TRUE((out.document.flags & kBenefitTransferred) != 0);
    EXPECT_EQ(out.document.transferOrderNumber, "15/2025");
  }
}

// A semicolon separates the fields of a stored line and CR or LF ends it, so any of the three
// inside the order number would shift or cut off the fields after it. The editor refuses them
// before anything is stored.
TEST_F(BenefitDocumentsTest, TheOrderNumberRefusesWhatWouldSplitItsLine) {
  for (const char* typed : {"15;2025", "15\r2025", "15\n2025"}) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      ClickControl(&form, "ChkInvalid");
      FillControl(&form, "EditInvalidDate", "10.03.2025");
      FillControl(&form, "EditInvalidToDate", "20.03.2025");
      FindControl<QLineEdit>(&form, "EditOrderNumber")->setText(QString::fromLatin1(typed));
      FillControl(&form, "EditOrderDate", "10.03.2025");
      FillControl(&form, "EditIncomeSum", "85");
    });
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(out.messages.size(), 1u);
    // The message names the field by its caption, which tells this refusal from one about the
    // dates or the sum.
    EXPECT_NE(out.messages[0].find("Заповед номер"_cp.view()), std::string::npos);
  }
}

// Codes 5 and 11 lie in the range that must carry one date, so 11.03 and 12.03 together are
// refused. Code 14 lies outside it, and the same two dates are accepted.
TEST_F(BenefitDocumentsTest, CircumstancesOfTheRangeShareOneDate) {
  struct Case {
    unsigned second;
    bool saved;
  };
  for (const Case c : {Case{11, false}, Case{14, true}}) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      // The presenter hands over a plain QDialog. The cast holds because EditDocument2016 is what
      // opened it; in a callback for another form it would be undefined behaviour.
      auto& editor = static_cast<TFEditDocument2016&>(form);
      StringGrid& grid = editor.CircumstancesGrid();
      editor.ToggleCircumstance(RowOfCode(grid, 5));
      editor.ToggleCircumstance(RowOfCode(grid, c.second));
      grid.SetCell(kCircumstanceFirstValue, RowOfCode(grid, 5), "11.03.2025");
      // Typed without the leading zero on purpose: the stored line has 12.03.2025, so the editor
      // brings dates to one form.
      grid.SetCell(kCircumstanceFirstValue, RowOfCode(grid, c.second), "12.3.2025");
      FillControl(&form, "EditNumber2", "77");
      FillControl(&form, "EditDate2", "18.03.2025");
    });
    EXPECT_EQ(out.saved, c.saved) << c.second;
    if (c.saved) {
      // The leading 0 is the number of a document that has not been stored yet. The shared date
      // kept in the document is that of code 5, 11.03.2025, and not the later one of code 14.
      EXPECT_EQ(out.circumstances, "0;5;11.03.2025;;;;14;12.03.2025;;;\r\n");
      EXPECT_EQ(out.document.circumstancesDate, (BenefitDate{11, 3, 2025}));
      EXPECT_EQ(out.document.circumstancesNumber, "77");
    } else {
      ASSERT_EQ(out.messages.size(), 1u);
      EXPECT_EQ(out.messages[0],
                std::string("Датите в полета от 5 до 13\r\nтрябва да са еднакви."_cp));
    }
  }
}

// The sheet runs from 10.03 to 14.03.2025. A first date of 15.03 is one day past it and refused,
// an empty one counts as missing, and "12a" fails as a number. The last column holds 01.03.2025,
// outside the period, in the accepted case too, so the period rule concerns the first value
// column.
TEST_F(BenefitDocumentsTest, CircumstanceValuesAreCheckedOnTheSecondPage) {
  struct Case {
    const char* first;
    const char* third;
    std::string message;
  };
  const Case cases[] = {
      {"11.03.2025", "12", ""},
      {"", "12", std::string("Данните за промените в обстоятелствата"_cp)},
      {"11.03.2025", "12a", std::string("Невалидни данни за промени в обстоятелствата."_cp)},
      {"15.03.2025", "12", std::string("Всички дати в първата колона на втора страница"_cp)},
  };
  for (const Case& c : cases) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      auto& editor = static_cast<TFEditDocument2016&>(form);
      StringGrid& grid = editor.CircumstancesGrid();
      // A click on the box of row 3 ticks it.
      FindControl<QTabWidget>(&form, "PageControl")->setCurrentIndex(1);
      const int row = RowOfCode(grid, 3);
      // The row is scrolled into view before its rectangle is asked for; a cell outside the
      // visible part has no rectangle to click in.
      grid.SetTopRow(row);
      const QRect cell = grid.CellRect(kCircumstanceTick, row);
      ASSERT_FALSE(cell.isEmpty());
      // The click goes to the viewport, whose coordinates CellRect uses. Six pixels in from the
      // corner lands on the box and not merely in the cell.
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(6, 6));
      ASSERT_EQ(grid.Object(kCircumstanceTick, row), 1);
      EXPECT_EQ(grid.Row(), row);
      // The click has to open the four value cells, columns 3 to 6, as well as set the tick, or
      // the values below could not be typed by a user.
      for (int col = 3; col < 7; ++col) EXPECT_EQ(grid.Object(col, row), 1);
      grid.SetCell(3, row, c.first);
      grid.SetCell(4, row, "14.03.2025");
      grid.SetCell(5, row, c.third);
      grid.SetCell(6, row, "01.03.2025");
      FillControl(&form, "EditNumber2", "77");
      FillControl(&form, "EditDate2", "18.03.2025");
    });
    EXPECT_EQ(out.saved, c.message.empty()) << c.first << " " << c.third;
    EXPECT_EQ(FirstLine(out.messages), c.message);
  }
}

TEST_F(BenefitDocumentsTest, TheSecondPageTakesDatesFromTheCalendarAndTypingOnlyWhereItShould) {
  // One dialog is taken through several steps in a row, so each starts from the state the one
  // before left. OK is not pressed, which is why the editor reports false at the end.
  presenter.AnswerForm([this](QDialog& form) {
    auto& editor = static_cast<TFEditDocument2016&>(form);
    StringGrid& grid = editor.CircumstancesGrid();
    FindControl<QTabWidget>(&form, "PageControl")->setCurrentIndex(1);
    EXPECT_EQ(grid.Col(), kCircumstanceFirstValue);  // editing starts in column 3
    // Columns 0 to 2 cannot be chosen.
    grid.SetCol(kCircumstanceCaption);
    EXPECT_EQ(grid.Col(), kCircumstanceFirstValue);

    // Typing into a cell of a row not ticked leaves it empty.
    const int death = RowOfCode(grid, 1);
    // The row is made current and the grid given the focus, because the keys go to the current
    // cell.
    grid.SetRow(death);
    grid.setFocus();
    QTest::keyClicks(&grid, "12");
    EXPECT_EQ(grid.Cell(kCircumstanceFirstValue, death), "");
    // An editor left open by the typing would receive the later keys, so it is closed if there is
    // one.
    if (QWidget* open = grid.InplaceEditor()) QTest::keyClick(open, Qt::Key_Escape);

    // "Календар" puts the picked day into an editable date cell.
    editor.ToggleCircumstance(death);
    grid.SetCell(kCircumstanceFirstValue, death, "05.03.2025");
    grid.SetCol(kCircumstanceFirstValue);
    // Queued before the click, since the calendar opens and closes inside it. This callback is
    // nested in the editor's own, which is still running.
    presenter.AnswerForm([](QDialog& dialog) {
      auto& picker = static_cast<TFPickDate&>(dialog);
      // The day is found by its text and taken by a double click. The cell held 05.03.2025 before,
      // so the picked 12 is expected to fall in the same month.
      for (int i = 0; i < TFPickDate::kCells; ++i)
        if (picker.DayCell(i)->text() == "12")
          QTest::mouseDClick(picker.DayCell(i), Qt::LeftButton);
    });
    ClickControl(&form, "BtnCalendar");
    EXPECT_EQ(grid.Cell(kCircumstanceFirstValue, death), "12.03.2025");
    EXPECT_TRUE(FindControl<QLineEdit>(&form, "EditCalendarDate")->isHidden());

    // Choosing "не е осигурено" keeps what the second page holds.
    FindControl<QComboBox>(&form, "CmbInsuse")->setCurrentIndex(1);
    EXPECT_EQ(grid.Object(kCircumstanceTick, death), 1);
    EXPECT_EQ(grid.Cell(kCircumstanceFirstValue, death), "12.03.2025");

    // Enter walks the editable cells of a row, then goes to the next row.
    const int leave = RowOfCode(grid, 3);
    editor.ToggleCircumstance(leave);
    // No row is set here: the check that Enter ends on leave + 1 requires ToggleCircumstance to
    // have made the row current.
    grid.SetCol(kCircumstanceFirstValue);
    // From column 3, three presses of Enter lead through columns 4, 5 and 6; the fourth goes to
    // column 3 of the row below.
    for (int col = kCircumstanceFirstValue + 1; col < kCircumstanceColumns; ++col) {
      QTest::keyClick(&grid, Qt::Key_Return);
      EXPECT_EQ(grid.Col(), col);
    }
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.Row(), leave + 1);
    EXPECT_EQ(grid.Col(), kCircumstanceFirstValue);
  });
  BenefitDocument d = NewDocument();
  std::string circumstances;
  AbsenceChoice absence;
  EXPECT_FALSE(EditDocument2016(nullptr, kEmployee, d, circumstances, absence));
  EXPECT_EQ(circumstances, "");  // nothing goes back from a cancelled editor
}

// No circumstance is ticked in either round. With the account left at entry 0 there is nothing to
// report and the save is refused; choosing entry 2 counts as a change by itself.
TEST_F(BenefitDocumentsTest, OnlyChangedCircumstancesNeedsOneUnlessTheAccountChanged) {
  for (int account : {0, 2}) {
    const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
      FillSheet(form);
      ClickControl(&form, "ChkCircumstancesOnly");
      FindControl<QComboBox>(&form, "CmbIBAN")->setCurrentIndex(account);
      FillControl(&form, "EditNumber2", "78");
      FillControl(&form, "EditDate2", "18.03.2025");
    });
    EXPECT_EQ(out.saved, account == 2);
    if (account == 0)
      EXPECT_EQ(FirstLine(out.messages), "Моля, изберете поне едно обстоятелство."_cp.view());
    else
      EXPECT_EQ(out.document.circumstancesNumber, "78");
  }
}

// Both ends of a period belong to it: 10.03 to 12.03 shares just the day 12.03 with the stored
// absence and is not free, while a period from 14.03, the day after its end, is.
TEST_F(BenefitDocumentsTest, AnOverlappingAbsenceBlocksTheSave) {
  ASSERT_TRUE(LayOutAbsences(kEmployee, std::vector{Sick({12, 3, 2025}, {13, 3, 2025})}));
  EXPECT_FALSE(IsAbsencePeriodFree(kEmployee, {10, 3, 2025}, {12, 3, 2025}));
  EXPECT_TRUE(IsAbsencePeriodFree(kEmployee, {14, 3, 2025}, {20, 3, 2025}));
  const Outcome out = Edit(NewDocument(), [&](QDialog& form) {
    FillSheet(form);
    // The box asks for the sick leave to be entered as an absence, which brings the overlap check
    // into the save. The sheet's 10.03 to 14.03 covers both stored days.
    ClickControl(&form, "ChkAddAbsence");
  });
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(FirstLine(out.messages),
            "Въведеният интервал припокрива съществуващо отсъствие."_cp.view());
}

TEST_F(BenefitDocumentsTest, AnExistingApplicationOffersOnlyItsAppendix) {
  // A number other than 0 marks the document as stored already, and its appendix can then no
  // longer be changed. The document is not in the table; the editor works from what it is given.
  BenefitDocument d = NewDocument();
  d.number = 4;
  d.appendix = kAppendix10;
  presenter.AnswerForm([](QDialog& form) {
    auto* kind = FindControl<QComboBox>(&form, "CmbDocumentType");
    ASSERT_EQ(kind->count(), 1);
    EXPECT_EQ(ItemObject(kind, 0), kAppendix10);
    EXPECT_TRUE(FindControl<QWidget>(&form, "Panel9")->isHidden());
  });
  std::string circumstances;
  AbsenceChoice absence;
  EXPECT_FALSE(EditDocument2016(nullptr, kEmployee, d, circumstances, absence));
}

// ---- entering the sick leave ------------------------------------------------------

TEST_F(BenefitDocumentsTest, ASickLeaveIsAddedOrContinued) {
  // Each case gives the absences before, the request, the answer to a question and the absences
  // after. The expected list is compared whole, so a change to an absence that should have been
  // left alone fails as well.
  struct Case {
    const char* what;
    std::vector<AbsenceItem> before;
    BenefitDate from, to;
    bool continuation;
    int answer;  // to a question; 0: none may come
    AbsenceEntry entry;
    std::vector<AbsenceItem> after;
  };
  AbsenceItem marked = Sick({10, 3, 2025}, {14, 3, 2025});
  // The mark is the one difference between this item and the plain one, so the cases tell a
  // continuation from a separate sick leave.
  marked.flags = kAbsenceContinuesPrevious;
  const AbsenceItem plain = Sick({10, 3, 2025}, {14, 3, 2025});
  const AbsenceItem earlier = Sick({3, 3, 2025}, {7, 3, 2025});
  const AbsenceItem longAgo = Sick({24, 2, 2025}, {28, 2, 2025});
  // A sick leave ended on Friday 07.03 is continued from Monday 10.03 without a question; one
  // ended on 28.02 leaves a week between and the user is asked. "No" has two outcomes: after a gap
  // the absence is still added, without the mark, but with nothing to continue it is not added. In
  // 2023 no item is added: the end of the earlier one moves from 06.01 to 20.01. An absence of
  // kind 12000 does not count as an earlier one.
  const Case cases[] = {
      {"new", {}, {10, 3, 2025}, {14, 3, 2025}, false, 0, AbsenceEntry::kSaved, {plain}},
      {"two working days",
       {earlier},
       {10, 3, 2025},
       {14, 3, 2025},
       true,
       0,
       AbsenceEntry::kSaved,
       {earlier, marked}},
      {"a gap, yes",
       {longAgo},
       {10, 3, 2025},
       {14, 3, 2025},
       true,
       IDYES,
       AbsenceEntry::kSaved,
       {longAgo, marked}},
      {"a gap, no",
       {longAgo},
       {10, 3, 2025},
       {14, 3, 2025},
       true,
       IDNO,
       AbsenceEntry::kSaved,
       {longAgo, plain}},
      {"nothing to continue, no",
       {},
       {10, 3, 2025},
       {14, 3, 2025},
       true,
       IDNO,
       AbsenceEntry::kDeclined,
       {}},
      {"nothing to continue, yes",
       {},
       {10, 3, 2025},
       {14, 3, 2025},
       true,
       IDYES,
       AbsenceEntry::kSaved,
       {plain}},
      {"before 2024 extends",
       {Sick({2, 1, 2023}, {6, 1, 2023})},
       {10, 1, 2023},
       {20, 1, 2023},
       true,
       0,
       AbsenceEntry::kSaved,
       {Sick({2, 1, 2023}, {20, 1, 2023})}},
      {"before 2024 without an earlier one",
       {Sick({2, 1, 2023}, {6, 1, 2023}, 12000)},
       {10, 1, 2023},
       {20, 1, 2023},
       true,
       0,
       AbsenceEntry::kNotFound,
       {Sick({2, 1, 2023}, {6, 1, 2023}, 12000)}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LayOutAbsences(kEmployee, c.before));
    presenter.Clear();
    // An answer is queued just for the cases that expect a question; the number of messages is
    // checked afterwards, so a question too many or too few is noticed.
    if (c.answer != 0) presenter.AnswerMessage(c.answer);
    EXPECT_EQ(AddOrExtendAbsence(nullptr, kEmployee, kSickKind, c.from, c.to, c.continuation),
              c.entry)
        << c.what;
    EXPECT_EQ(presenter.MessageTexts().size(), c.answer != 0 ? 1u : 0u) << c.what;
    EXPECT_EQ(ReadOwnerAbsences(kEmployee), c.after) << c.what;
  }
  // Kind 0 means that no absence was chosen. The step ends before it looks at the dates.
  EXPECT_EQ(AddOrExtendAbsence(nullptr, kEmployee, 0, {10, 3, 2025}, {14, 3, 2025}, false),
            AbsenceEntry::kNone);
}

// Another copy of the program on the data folder stores an absence of the
// employee while the continuation's question is up (or after it, its
// window open meanwhile): both absences stay, whichever is stored first.
class SickLeaveSharingTest : public BenefitDocumentsTest, public testing::WithParamInterface<bool> {
 protected:
  // April lies clear of the new sick leave in March, so both absences can stand whichever program
  // writes first.
  static constexpr const char* kOtherAdds = "add 1;12000;01.04.2025;02.04.2025";
  // Ended too long before 10.03 for a silent continuation, so the question comes up and the other
  // copy gets its moment to write.
  const AbsenceItem longAgo = Sick({24, 2, 2025}, {28, 2, 2025});

  // The answer is queued first because the question is put and answered inside the call.
  AbsenceEntry Continue(int answer) {
    presenter.AnswerMessage(answer);
    return AddOrExtendAbsence(nullptr, kEmployee, kSickKind, {10, 3, 2025}, {14, 3, 2025}, true);
  }
};

// Run once for each order of the two writes, and the same result is expected from both.
TEST_P(SickLeaveSharingTest, AnAbsenceTheOtherCopyStoresDuringTheQuestionStays) {
  const bool otherFirst = GetParam();
  ASSERT_TRUE(LayOutAbsences(kEmployee, std::vector{longAgo}));
  ChildProcess other({DataWriterProgram().string(), "absences-window", GetAbsencesPath().string(),
                      std::to_string(kEmployee)});
  // Waiting for this reply makes sure the other copy has read the absences before this one writes.
  // Its later write then starts from an older state, which is the case to be tested.
  ASSERT_EQ(other.ReadLine(), "shown 1");
  // A failed ASSERT returns from this lambda and not from the test, so the checks after it still
  // run.
  const auto store = [&] {
    ASSERT_TRUE(other.Send(kOtherAdds));
    ASSERT_EQ(other.ReadLine(), "stored");
  };
  // The presenter runs the store while the question is up: after this program has read the
  // absences and before it writes them. In the other order it runs when the write is done.
  if (otherFirst) presenter.WhileMessageShown(store);
  EXPECT_EQ(Continue(IDYES), AbsenceEntry::kSaved);
  if (!otherFirst) store();
  // The other process has to end before the file is read, so that its write is complete. Its exit
  // code tells whether it succeeded.
  EXPECT_EQ(other.Wait(), 0);
  AbsenceItem marked = Sick({10, 3, 2025}, {14, 3, 2025});
  marked.flags = kAbsenceContinuesPrevious;
  EXPECT_EQ(ReadOwnerAbsences(kEmployee),
            (std::vector{longAgo, marked, Sick({1, 4, 2025}, {2, 4, 2025}, 12000)}));
  // One question in both orders: the added absence does not touch the one being continued, so the
  // decision need not be made again.
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);
}

// The suite is run with false and with true, and the names tell which copy wrote first instead of
// showing a number.
INSTANTIATE_TEST_SUITE_P(Orders, SickLeaveSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// While the question about the gap is up, the other copy removes the sick
// leave it was about: the decision is made again on the absences as they
// are, with its own question.  When it stores one the new sick leave would
// overlap, the new one is not entered and the other's stays.
TEST_F(SickLeaveSharingTest, WhatTheQuestionWasAboutIsLookedAtAgainAtTheWrite) {
  // A plain TEST_F on the parameterised fixture runs once and has no parameter, so GetParam must
  // not be called here.
  struct Case {
    const char* what;
    const char* change;
    AbsenceEntry entry;
    std::vector<AbsenceItem> after;
    std::size_t questions;
  };
  // In the first case the earlier sick leave is gone at the write, so the second question is about
  // having nothing to continue, and "yes" adds the absence without the mark. In the second case
  // the other copy's 12.03 to 13.03 lies inside 10.03 to 14.03; the sick leave continued is
  // unchanged, so no new question is asked.
  const Case cases[] = {
      {"removed", "delete 1", AbsenceEntry::kSaved, {Sick({10, 3, 2025}, {14, 3, 2025})}, 2},
      {"overlapped",
       "add 1;12000;12.03.2025;13.03.2025",
       AbsenceEntry::kOverlaps,
       {longAgo, Sick({12, 3, 2025}, {13, 3, 2025}, 12000)},
       1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LayOutAbsences(kEmployee, std::vector{longAgo}));
    presenter.Clear();
    bool stored = false;
    presenter.WhileMessageShown([&] {
      // The callback runs for every message, but the change must be made once; the exchange lets
      // the first question through and makes the second do nothing.
      if (!std::exchange(stored, true)) {
        EXPECT_TRUE(StoreAbsenceAsTheOtherProgram(GetAbsencesPath(), kEmployee, c.change));
      }
    });
    // Continue queues one answer more, so two are ready. When the second question does not come,
    // the spare one is dropped by the Clear of the next round.
    presenter.AnswerMessage(IDYES);  // the second question, when it comes
    EXPECT_EQ(Continue(IDYES), c.entry) << c.what;
    // The callback refers to variables of this round by reference, so it is taken away before they
    // go out of scope.
    presenter.WhileMessageShown({});
    EXPECT_EQ(ReadOwnerAbsences(kEmployee), c.after) << c.what;
    EXPECT_EQ(presenter.MessageTexts().size(), c.questions) << c.what;
  }
}

// ---- the list ---------------------------------------------------------------------

class BenefitListTest : public BenefitDocumentsTest {
 protected:
  // Adds a document through the list's "Добавяне...".
  void AddThroughList(TFDocuments2016& list, const char* number) {
    // Runs the button's whole path: the list opens the editor, the script fills and confirms it,
    // and the list stores the document. All this happens inside the click below, so the script is
    // queued first. Only the digits of the sheet number differ between the added documents.
    presenter.AnswerForm([number](QDialog& form) {
      FillSheet(form);
      FillControl(&form, "EditNumber", std::string("Б"_cp) + number);
      ClickControl(&form, "BtnOk");
    });
    ClickControl(&list, "BtnNew");
  }
};

TEST_F(BenefitListTest, DocumentsAreAddedEditedAndDeleted) {
  TFDocuments2016 list(nullptr, 0);
  // Employee 0 stands for none, and the list then starts with the first entry of its staff box.
  EXPECT_EQ(list.CurrentEmployee(), ItemObject(FindControl<QComboBox>(&list, "CmbStaff"), 0));
  auto* staff = FindControl<QComboBox>(&list, "CmbStaff");
  staff->setCurrentIndex(FindItemObject(staff, kEmployee));
  ASSERT_EQ(list.CurrentEmployee(), kEmployee);
  const auto& grid = *FindControl<StringGrid>(&list, "Grid");
  for (const char* number : {"20250000001", "20250000002", "20250000003"})
    AddThroughList(list, number);
  ASSERT_EQ(list.Documents().size(), 3u);
  // Each added document becomes the current row; row 0 is the heading, so the third document is in
  // row 3.
  EXPECT_EQ(grid.Row(), 3);
  EXPECT_EQ(grid.Cell(1, 3), "Прил. 9"_cp.view());
  EXPECT_EQ(grid.Cell(2, 3), "Да"_cp.view());
  EXPECT_EQ(grid.Cell(3, 3), "Представяне"_cp.view());
  EXPECT_EQ(grid.Cell(5, 3), "10.03.2025");
  // Read from the table and not from the list, to show that the documents were stored and not just
  // displayed.
  EXPECT_EQ(LoadEmployeeBenefitDocuments(kEmployee).size(), 3u);

  // The middle one goes; the row below it then edits the third document.
  const_cast<StringGrid&>(grid).SetRow(2);
  // Answers the question the delete button asks; without it the deletion would not be confirmed.
  presenter.AnswerMessage(IDYES);
  ClickControl(&list, "BtnDelete");
  ASSERT_EQ(list.Documents().size(), 2u);
  // The third document has moved up to row 2. Editing that row next proves that rows and documents
  // still match after a deletion.
  EXPECT_EQ(grid.Cell(4, 2), std::string("Б"_cp) + "20250000003");
  const_cast<StringGrid&>(grid).SetRow(2);
  presenter.AnswerForm([](QDialog& form) {
    EXPECT_EQ(ControlTextOf(&form, "EditNumber"), std::string("Б"_cp) + "20250000003");
    FindControl<QComboBox>(&form, "CmbOperation")->setCurrentIndex(1);
    ClickControl(&form, "BtnOk");
  });
  ClickControl(&list, "BtnEdit");
  EXPECT_EQ(grid.Cell(3, 2), "Корекция"_cp.view());
  // The correction is looked for in the table as well as in the grid. The edited document is the
  // second of the two left, index 1.
  const auto stored = LoadEmployeeBenefitDocuments(kEmployee);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].operation, kOperationCorrect);

  // Deleting them all leaves one empty row, and nothing to edit or delete.
  for (int i = 0; i < 2; ++i) {
    presenter.AnswerMessage(IDYES);
    ClickControl(&list, "BtnDelete");
  }
  EXPECT_TRUE(list.Documents().empty());
  // The heading and one blank row: the grid keeps a row for the cursor although there is no
  // document behind it, so the buttons must go by the documents and not by the row count.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(1, 1), "");
  presenter.Clear();
  ClickControl(&list, "BtnEdit");
  ClickControl(&list, "BtnDelete");
  // Neither a form nor a message was shown: with no document the two buttons do nothing.
  EXPECT_TRUE(presenter.shown().empty());
  EXPECT_TRUE(LoadEmployeeBenefitDocuments(kEmployee).empty());
}

TEST_F(BenefitListTest, ADocumentThatCannotBeStoredIsSaid) {
  TFDocuments2016 list(nullptr, kEmployee);
  CloseNssiDocuments();  // the table is gone: nothing can be added
  presenter.Clear();
  // The editor itself accepts the sheet; it is the storing afterwards that fails, so the list must
  // stay empty and say so.
  AddThroughList(list, "20250000001");
  EXPECT_TRUE(list.Documents().empty());
  const auto messages = presenter.MessageTexts();
  ASSERT_FALSE(messages.empty());
  // Just the last message is compared, since the failed write may bring messages of its own before
  // it.
  EXPECT_EQ(messages.back(), "Документът не е записан."_cp.view());
  // TearDown closes this table, so it is opened again to give the fixture back as it was.
  OpenNssiDocuments();
}

TEST_F(BenefitListTest, AStoppedAbsenceStepIsSaid) {
  TFDocuments2016 list(nullptr, kEmployee);
  // The one earlier absence is of another kind, so a continuation in 2023 finds nothing to extend,
  // the kNotFound case of AddOrExtendAbsence.
  ASSERT_TRUE(LayOutAbsences(kEmployee, std::vector{Sick({2, 1, 2023}, {6, 1, 2023}, 12000)}));
  presenter.Clear();
  presenter.AnswerForm([](QDialog& form) {
    FillSheet(form);
    // The dates are moved to 2023 because from 2024 on the user would be asked instead. The sheet
    // number and the five days still fit the period.
    FillControl(&form, "EditDocDate", "10.01.2023");
    FillControl(&form, "EditFromDate", "10.01.2023");
    FillControl(&form, "EditToDate", "14.01.2023");
    FillControl(&form, "EditDateIn", "17.01.2023");
    ClickControl(&form, "ChkAddAbsence");
    auto* kinds = FindControl<QComboBox>(&form, "CmbAbsence");
    ASSERT_GE(FindItemObject(kinds, kSickKind), 0);
    kinds->setCurrentIndex(FindItemObject(kinds, kSickKind));
    // This click is what makes the request a continuation; the test that enters a plain new
    // absence leaves it out.
    ClickControl(&form, "ChkEmployerPays");
    ClickControl(&form, "BtnOk");
  });
  ClickControl(&list, "BtnNew");
  EXPECT_EQ(list.Documents().size(), 1u);  // stored all the same
  const auto messages = presenter.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("отсъствието не е въведено."_cp.view()), std::string::npos);
  // The absence of the other kind is still the only one: the stopped step changed nothing.
  EXPECT_EQ(ReadOwnerAbsences(kEmployee).size(), 1u);
}

TEST_F(BenefitListTest, AnAbsenceThatCannotBeSavedIsSaid) {
  TFDocuments2016 list(nullptr, kEmployee);
  // The documents can still be written, so the failure falls between the two steps: the document
  // is stored and its absence is not.
  SetReadOnlyFolder(GetAbsencesPath());  // only the absences cannot be written
  presenter.Clear();
  presenter.AnswerForm([](QDialog& form) {
    FillSheet(form);
    ClickControl(&form, "ChkAddAbsence");
    auto* kinds = FindControl<QComboBox>(&form, "CmbAbsence");
    kinds->setCurrentIndex(FindItemObject(kinds, kSickKind));
    ClickControl(&form, "BtnOk");
  });
  ClickControl(&list, "BtnNew");
  // The setting outlives the list, so it is lifted before the checks; a failed ASSERT below would
  // otherwise leave it on for later tests.
  SetReadOnlyFolder({});
  EXPECT_EQ(list.Documents().size(), 1u);
  const auto messages = presenter.MessageTexts();
  // First comes the message of the failed write, which names the file, then the list's own, which
  // says that the absence was not entered.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Absences.stdf"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("отсъствието не е въведено."_cp.view()), std::string::npos);
  EXPECT_TRUE(ReadOwnerAbsences(kEmployee).empty());
}

// Two copies of the program on one data folder: the other copy changes the
// incoming number of a document while this one's list shows it, and this
// one's user makes it a correction.  Both stay, whichever copy stores
// first; a change of a document the other copy removed is refused and told.
class BenefitDocumentSharingTest : public BenefitListTest,
                                   public testing::WithParamInterface<bool> {
 protected:
  // The list on the employee with one document, and the other copy's form
  // on that document.
  std::unique_ptr<ChildProcess> ListAndOtherForm(TFDocuments2016& list) {
    // Expectations and not assertions are used here, because an ASSERT cannot stand in a function
    // that returns a value.
    AddThroughList(list, "20250000001");
    EXPECT_EQ(list.Documents().size(), 1u);
    auto other = std::make_unique<ChildProcess>(
        std::vector<std::string>{DataWriterProgram().string(), "line-window",
                                 GetNssiDocumentsPath().string(),
                                 std::to_string(list.Documents().at(0).number)});
    // The other copy now holds the document as it was first stored. Without this wait it might
    // read it after this side's change, and nothing would conflict.
    EXPECT_EQ(other->ReadLine(), "shown 1");
    presenter.Clear();
    return other;
  }
  void MakeCorrection(TFDocuments2016& list) {
    // Row 1 is the first document, below the heading.
    FindControl<StringGrid>(&list, "Grid")->SetRow(1);
    presenter.AnswerForm([](QDialog& form) {
      FindControl<QComboBox>(&form, "CmbOperation")->setCurrentIndex(1);
      ClickControl(&form, "BtnOk");
    });
    ClickControl(&list, "BtnEdit");
  }
};

TEST_P(BenefitDocumentSharingTest, TheOtherCopysChangeOfTheShownDocumentStays) {
  const bool otherFirst = GetParam();
  TFDocuments2016 list(nullptr, kEmployee);
  const std::unique_ptr<ChildProcess> other = ListAndOtherForm(list);
  // The other copy's version is made from the document as the list shows it, with one field
  // changed. The two copies therefore change different fields of the same record.
  BenefitDocument theirs = list.Documents().at(0);
  theirs.registerNumber = "456";
  const std::string line = FormatBenefitDocumentLine(theirs);
  // The formatted line ends with CR LF, while the command must be a single line, so it is cut at
  // the CR.
  const std::string change = "change " + line.substr(0, line.find('\r'));
  if (otherFirst) {
    ASSERT_TRUE(StoredByTheOtherCopy(*other, change));
  }
  MakeCorrection(list);
  if (!otherFirst) {
    ASSERT_TRUE(StoredByTheOtherCopy(*other, change));
  }
  EXPECT_EQ(other->Wait(), 0);
  // Merging the changes needs no word to the user in either order.
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
  const std::vector<BenefitDocument> stored = LoadEmployeeBenefitDocuments(kEmployee);
  ASSERT_EQ(stored.size(), 1u);
  // The operation comes from this copy and the incoming number from the other. Whichever line was
  // written last, it must not bring back the old value of the field it did not change.
  EXPECT_EQ(stored[0].operation, kOperationCorrect);
  EXPECT_EQ(stored[0].registerNumber, "456");
  EXPECT_EQ(stored[0].sheetNumber, std::string("Б"_cp) + "20250000001");
}

INSTANTIATE_TEST_SUITE_P(Orders, BenefitDocumentSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

TEST_F(BenefitDocumentSharingTest, AChangeOfADocumentTheOtherCopyRemovedIsRefusedAndTold) {
  TFDocuments2016 list(nullptr, kEmployee);
  const std::unique_ptr<ChildProcess> other = ListAndOtherForm(list);
  // The removal is finished, and the other process gone, before this side edits the row it still
  // shows.
  ASSERT_TRUE(StoredByTheOtherCopy(*other, "delete"));
  EXPECT_EQ(other->Wait(), 0);
  MakeCorrection(list);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                "Записът е премахнат от друга програма.\r\nПромяната не е съхранена."_cp});
  // The refused change must not put the removed document back, and the list drops its row as well.
  EXPECT_TRUE(LoadEmployeeBenefitDocuments(kEmployee).empty());
  EXPECT_TRUE(list.Documents().empty());
}

// ---- in the program ----------------------------------------------------------------

class StaffDocumentsCommandTest : public StaffAgencyCommandTest {};

TEST_F(StaffDocumentsCommandTest, AContinuedSickLeaveIsEnteredAndSentToTheInstitute) {
  StartSampleCompany(6);
  // The test opens the list with the key further down, so the key is checked first.
  EXPECT_EQ(window_->Action("NDocuments")->shortcut(), QKeySequence(Qt::Key_F8));
  OfferSickLeaveKind();
  Select("Персонал"_cp);
  SelectRow(kEmployee);
  // The sick leave before ended on Friday 07.03.2025.
  ASSERT_TRUE(LayOutAbsences(kEmployee, std::vector{Sick({3, 3, 2025}, {7, 3, 2025})}));
  presenter.Clear();
  // The absence worker rests while the list is open and goes on after it,
  // from the employee it had come to, to the end of its pass.
  std::mutex stepsMutex;
  std::vector<int> steps;  // the positions of the employees made
  SetAbsenceWorkerStepHook([&](int position, std::uint32_t) {
    std::lock_guard lock(stepsMutex);
    steps.push_back(position);
  });
  // Takes the steps made so far and leaves the list empty under one lock, so no step is lost or
  // counted twice. Each call thus returns the steps since the call before.
  const auto takeSteps = [&] {
    std::lock_guard lock(stepsMutex);
    return std::exchange(steps, {});
  };
  bool paused = false;
  std::size_t stepsWhileOpen = 0;
  int positionAtOpen = -1;
  presenter.AnswerForm([&](QDialog& list) {
    EXPECT_EQ(list.objectName(), "FDocuments2016");
    // The state is noted in the callback and checked after the list has closed. The order counts:
    // the worker is seen to rest, its position is read, and then the steps made before the list
    // opened are thrown away.
    paused = !IsAbsenceSweepRunning();
    positionAtOpen = AbsenceSweepPosition();
    takeSteps();
    presenter.AnswerForm([](QDialog& form) {
      FillControl(&form, "EditNumber", std::string("Е"_cp) + "20251234567");
      FillControl(&form, "EditDocDate", "10.03.2025");
      FillControl(&form, "EditFromDate", "10.03.2025");
      FillControl(&form, "EditToDate", "14.03.2025");
      // The button works out the days from the period: Monday to Friday gives 5.
      ClickControl(&form, "BtnDays");
      EXPECT_EQ(ControlTextOf(&form, "EditDays"), "5");
      FillControl(&form, "EditNumberIn", "4711");
      FillControl(&form, "EditDateIn", "17.03.2025");
      FindControl<QComboBox>(&form, "CmbMonth6")->setCurrentIndex(1);
      ClickControl(&form, "ChkAddAbsence");
      auto* kinds = FindControl<QComboBox>(&form, "CmbAbsence");
      ASSERT_GE(FindItemObject(kinds, kSickKind), 0);
      kinds->setCurrentIndex(FindItemObject(kinds, kSickKind));
      ClickControl(&form, "ChkEmployerPays");
      form.resize(1000, 760);
      SaveScreenshot(form, "benefit-document-certificate.png");
      FindControl<QTabWidget>(&form, "PageControl")->setCurrentIndex(1);
      SaveScreenshot(form, "benefit-document-circumstances.png");
      ClickControl(&form, "BtnOk");
    });
    ClickControl(&list, "BtnNew");
    const auto& grid = *FindControl<StringGrid>(&list, "Grid");
    EXPECT_EQ(grid.Cell(1, 1), "Прил. 9"_cp.view());
    EXPECT_EQ(grid.Cell(2, 1), "Да"_cp.view());
    EXPECT_EQ(grid.Cell(3, 1), "Представяне"_cp.view());
    SaveScreenshot(list, "benefit-documents.png");
    // Read before the list closes, for the worker goes on right after. Taking the steps also
    // empties the list, so what is taken later was made after the closing.
    stepsWhileOpen = takeSteps().size();
    ClickControl(&list, "BtnClose");
  });
  // Started just before the key is pressed, so that a pass can be under way when the list opens.
  StartAbsenceSweep();
  QTest::keyClick(window_.get(), Qt::Key_F8);
  // The pass has to reach its end before its steps are counted. The hook is removed next, because
  // it refers to variables of this test.
  WaitForAbsenceSweep();
  SetAbsenceWorkerStepHook({});
  const std::vector<int> afterClose = takeSteps();
  Pump();
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_TRUE(paused);
  EXPECT_EQ(stepsWhileOpen, 0u);
  // The list may find the pass anywhere, its end too: the rest of it is made.
  std::vector<int> rest(std::size_t(std::max(TableRecordCount(kTableStaff) - positionAtOpen, 0)));
  std::iota(rest.begin(), rest.end(), positionAtOpen);
  EXPECT_EQ(afterClose, rest);
  // Friday 07.03 to Monday 10.03 is near enough to continue without asking, so the mark checked
  // below was set without an answer.
  EXPECT_TRUE(presenter.MessageTexts().empty());  // no question
  const auto absences = ReadOwnerAbsences(kEmployee);
  ASSERT_EQ(absences.size(), 2u);
  EXPECT_EQ(absences[1].First(), (CalendarDate{10, 3, 2025}));
  EXPECT_EQ(absences[1].flags & kAbsenceContinuesPrevious, kAbsenceContinuesPrevious);

  // "Данни за обезщетения..." writes the document and it no longer waits.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnOk"); });
  Choose("NNssiFile");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // Stays empty when no file of appendix 9 was written, which the assertion after the loop
  // catches.
  std::filesystem::path written;
  for (const auto& entry : std::filesystem::directory_iterator(GetNssiDocumentsFolder()))
    if (entry.path().filename().string().starts_with("Pril9_")) written = entry.path();
  ASSERT_FALSE(written.empty());
  // The written file is checked by an outside XML reader, which returns 0 when it is well formed;
  // one document must give exactly one NumberPril9 element.
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--noout", written.string()}), 0);
  EXPECT_EQ(ReadXPath(written, "count(//NumberPril9)"), "1");
  const auto stored = LoadEmployeeBenefitDocuments(kEmployee);
  ASSERT_EQ(stored.size(), 1u);
  // The document is kept after the export; only its flag is cleared, so that a later export does
  // not take it again.
  EXPECT_EQ(stored[0].flags & kBenefitWriteToFile, 0);
}

}  // namespace
