/*
 * Fills the dialog's controls, presses OK and compares three results: whether the form was
 * accepted, which messages came up and what the caller's record then holds. Ok() does this for one
 * form and leaves the outcome in accepted, while the messages gather in the scripted presenter
 * until it is cleared, so a test that presses OK again clears it first. In the tables of cases a
 * refusal has to show exactly one message, and that message has to name the field or group at
 * fault.
 */
#include "payroll/declarations/forms/main_tax_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

struct Typed {
  const char* name;
  const char* text;  // UTF-8
};

class MainTaxDataTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Complete enough for OK to accept it as it stands, so a refused case is refused for the one
  // thing it changes.
  static OtherEmployerIncome Record() {
    OtherEmployerIncome r;
    r.employeeId = 7;
    r.year = 2025;
    r.name = "Друга фирма"_cp;
    r.code = "121212121";
    r.taxableIncome = 1000;
    return r;
  }
  // Types the texts and presses OK; the messages shown.
  std::vector<std::string> Ok(OtherEmployerIncome& record, std::vector<Typed> typed,
                              std::vector<std::pair<int, const char*>> cells = {}) {
    // Bound to the caller's record and destroyed on return, so later checks see what OK stored and
    // not the state of a control.
    TFMainTaxData form(nullptr, record);
    form.show();
    for (const Typed& t : typed) FillControl(&form, t.name, cp1251::FromUtf8(t.text));
    auto& grid = *form.Control<StringGrid>("Grid");
    // Entry k goes to row k + 1, code in column 1 and amount in column 2. A code of 0 is typed as
    // an empty cell, so {0, "100"} means an amount without a code.
    for (std::size_t k = 0; k < cells.size(); ++k) {
      grid.SetCell(1, int(k) + 1, cells[k].first ? std::to_string(cells[k].first) : "");
      grid.SetCell(2, int(k) + 1, cells[k].second);
    }
    ClickControl(&form, "BtnOk");
    accepted = form.result() == QDialog::Accepted;
    return presenter.MessageTexts();
  }

  bool accepted = false;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(MainTaxDataTest, RefusedFieldsNameTheirCaption) {
  const struct {
    std::vector<Typed> typed;
    const char* caption;  // UTF-8
  } cases[] = {
      {{{"EditYear", ""}}, "Отчетна година"},
      {{{"EditName", ""}}, "Име на работодател"},
      {{{"EditBulstat", ""}}, "ЕИК на работодател"},
      {{{"EditBulstat", "12A45"}}, "ЕИК на работодател"},
      // A ';' or a line break would move every later field of the line.
      {{{"EditName", "Фирма; ООД"}}, "Име на работодател"},
      {{{"EditExtraTax", "abc"}}, "Авансов данък по чл. 42 от ЗДДФЛ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    presenter.Clear();
    OtherEmployerIncome record = Record();
    const std::vector<std::string> shown = Ok(record, c.typed);
    EXPECT_FALSE(accepted);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(cp1251::FromUtf8(c.caption)), std::string::npos) << shown[0];
    EXPECT_EQ(record, Record()) << "the caller's record unchanged";
  }
}

TEST_F(MainTaxDataTest, NonTaxableIncomesByCode) {
  // An empty row is passed over and leaves no gap: with {0, ""} in the first row and {111, "5.5"}
  // in the second, 111 becomes nonTaxableCodes[0].
  const struct {
    std::vector<std::pair<int, const char*>> cells;
    bool accepted;
    std::uint16_t firstCode;
  } cases[] = {
      {{{105, "100"}}, true, 105}, {{{0, ""}, {111, "5.5"}}, true, 111}, {{{105, ""}}, false, 0},
      {{{0, "100"}}, false, 0},    {{{120, "100"}}, false, 0},           {{{10, "100"}}, false, 0},
      {{{105, "-1"}}, false, 0},
  };
  for (const auto& c : cases) {
    presenter.Clear();
    OtherEmployerIncome record = Record();
    const std::vector<std::string> shown = Ok(record, {}, c.cells);
    EXPECT_EQ(accepted, c.accepted) << c.cells[0].first;
    EXPECT_EQ(shown.empty(), c.accepted);
    if (!c.accepted) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find("Необлагаеми доходи"_cp.view()), std::string::npos);
    }
    // For a refused case the expected 0 is the value the record came with, so nothing was stored.
    EXPECT_EQ(record.nonTaxableCodes[0], c.firstCode);
  }
}

TEST_F(MainTaxDataTest, ARecordReadAndStored) {
  OtherEmployerIncome record = Record();
  record.nonTaxableCodes = {150, 0, 0, 0};
  record.nonTaxableAmounts = {20, 0, 0, 0};
  {
    TFMainTaxData form(nullptr, record);
    EXPECT_EQ(ControlTextOf(&form, "EditYear"), "2025");
    EXPECT_EQ(ControlTextOf(&form, "EditExtraSumm"), "1000.00");
    EXPECT_EQ(ControlTextOf(&form, "EditExtraTax"), "");
    EXPECT_EQ(form.Control<StringGrid>("Grid")->Cell(1, 1), "150");
  }
  EXPECT_FALSE(Ok(record, {}).empty()) << "code 150 is refused until changed";
  EXPECT_FALSE(accepted);
  presenter.Clear();
  EXPECT_TRUE(
      Ok(record, {{"EditExtraSumm", ""}, {"EditDOO", "12.5"}, {"EditName", "Нова"}}, {{106, "20"}})
          .empty());
  EXPECT_TRUE(accepted);
  EXPECT_EQ(record.employeeId, 7u) << "kept";
  // The record came with 1000; an emptied amount is stored as 0 and does not keep the old value.
  EXPECT_EQ(record.taxableIncome, 0);
  EXPECT_EQ(record.contributions, 12.5);
  EXPECT_EQ(record.name, "Нова"_cp.view());
  EXPECT_EQ(record.nonTaxableCodes[0], 106);
  EXPECT_EQ(record.nonTaxableAmounts[0], 20);
}
