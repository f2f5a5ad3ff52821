/*
 * Tests the field checks on a real edit and combo box, with a scripted presenter recording the
 * messages. Most tests walk a table of typed texts: each round clears the recorded messages, sets
 * the control, runs one check and compares the result, the output and the exact message. The
 * output is compared mainly for accepted values, because after a refusal it is mostly left
 * unspecified.
 */
#include "shared/ui/field_checks.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "platform/codepage.h"
#include "shared/ui/form.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"

namespace {

class FieldChecks : public ::testing::Test, WithQtApplication {
 protected:
  FieldChecks() {
    edit_ = MakeControl<QLineEdit>(&form_, "EditValue");
    combo_ = MakeControl<QComboBox>(&form_, "CmbValue");
    // Editable, so that a text from the tables can be set although the list has no items.
    combo_->setEditable(true);
  }
  std::vector<std::string> Messages() const { return presenter_.MessageTexts(); }

  FormBase form_{nullptr, "FSample", ""};
  QLineEdit* edit_;
  QComboBox* combo_;
  ScriptedPresenter presenter_;
  ScopedPresenter scope_{presenter_};
};

const std::string kRequired = "Полето \"Вид\"\r\nтрябва да бъде попълнено!"_cp;
const std::string kInvalid = "Невалидни данни\r\nв поле \"Вид\"."_cp;

TEST_F(FieldChecks, ControlValues) {
  struct Case {
    std::string typed;
    ValueType type;
    bool required;
    bool ok;
    std::string out;
    std::string message;  // empty: none
  };
  const Case cases[] = {
      {"  5,5 ", ValueType::CURRENCY, true, true, "5.50", ""},
      {"31.4.2024", ValueType::DATE, false, false, "", kInvalid},
      {" - ", ValueType::INTEGER, false, true, "", ""},
      {"-", ValueType::INTEGER, true, false, "", kRequired},
      {"   ", ValueType::TEXT, true, false, "", kRequired},
      {"", ValueType::DATE, false, true, "", ""},
      {"  иван  петров "_cp, ValueType::NAMES, true, true, "Иван Петров"_cp, ""},
  };
  for (const Case& c : cases) {
    presenter_.Clear();
    SetControlText(combo_, c.typed);
    // Starts with a leftover text, so the rows for empty optional fields prove that the output is
    // cleared.
    std::string out = "junk";
    EXPECT_EQ(CheckControlValue(out, combo_, "Вид"_cp, c.type, c.required), c.ok) << c.typed;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.typed;
    }
    EXPECT_EQ(Messages(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.typed;
  }
}

TEST_F(FieldChecks, AnEditTakesTheDashAsText) {
  edit_->setText("-");
  std::string out;
  // The field is optional, so a dash taken as empty would pass; the refusal shows that it went
  // through the integer check.
  EXPECT_FALSE(CheckEditValue(out, edit_, "Вид"_cp, ValueType::INTEGER, false));
  EXPECT_EQ(Messages(), std::vector<std::string>{kInvalid});
  edit_->setText("-");
  // As plain text the dash is valid and also satisfies a required field.
  EXPECT_TRUE(CheckEditValue(out, edit_, "", ValueType::TEXT, true));
  EXPECT_EQ(out, "-");
}

TEST_F(FieldChecks, IntegersInRange) {
  struct Case {
    std::string typed;
    bool required;
    int minimum, maximum;
    bool ok;
    int out;
    bool rangeMessage;
  };
  // After a refusal the output depends on the step that refused: 13 is stored before the range
  // test and stays, while 2147483648 is stopped before the cast and leaves 0. A number beyond int
  // is reported as a range error if a range is set and as invalid data if not.
  const Case cases[] = {
      {"7", true, 1, 12, true, 7, false},
      {"13", true, 1, 12, false, 13, true},
      {"-2147483648", true, 0, 0, true, -2147483648, false},
      {"99999", true, 0, 0, true, 99999, false},      // no range set
      {"5", true, 9, 3, true, 5, false},              // minimum above maximum: no range
      {"", false, 1, 12, true, 0, false},             // optional and empty: 0 without a message
      {"2147483648", true, 1, 12, false, 0, true},    // beyond int, with a range
      {"-99999999999", true, 0, 0, false, 0, false},  // beyond int, no range: invalid
  };
  for (const Case& c : cases) {
    presenter_.Clear();
    edit_->setText(QString::fromStdString(c.typed));
    int out = -1;
    EXPECT_EQ(CheckIntegerInRange(edit_, out, "Месец"_cp, c.required, c.minimum, c.maximum), c.ok)
        << c.typed;
    // The output of a range error is compared as well, which pins down those two values.
    if (c.ok || c.rangeMessage) {
      EXPECT_EQ(out, c.out) << c.typed;
    }
    if (c.ok) {
      EXPECT_TRUE(Messages().empty()) << c.typed;
    } else {
      ASSERT_EQ(Messages().size(), 1u) << c.typed;
      const std::string expected =
          c.rangeMessage ? std::string("Допустимите стойности\r\nв полето \"Месец\"\r\nса от "_cp) +
                               std::to_string(c.minimum) + std::string(" до "_cp) +
                               std::to_string(c.maximum) + "."
                         : std::string("Невалидни данни\r\nв поле \"Месец\"."_cp);
      EXPECT_EQ(Messages()[0], expected) << c.typed;
    }
  }
}

TEST_F(FieldChecks, Alphanumeric) {
  struct Case {
    std::string typed;
    std::size_t length;
    bool required;
    bool ok;
    std::string out;
    std::string message;
  };
  const std::string length = "Невалидна дължина на данните\r\nв поле \"Код\"."_cp;
  const std::string invalid = "Невалидни данни\r\nв поле \"Код\"."_cp;
  // "abc" with length 4 has only valid letters and fails on length alone. The Cyrillic row has
  // four bytes in Windows-1251, one per character, so it passes the length test and is refused for
  // its letters.
  const Case cases[] = {
      {" ab12 ", 0, true, true, "AB12", ""},
      {"ab 12", 0, true, false, "", invalid},
      {"abc", 4, true, false, "", length},  // the length before any character
      {"a-b!", 4, true, false, "", invalid},
      {"БГ12"_cp, 4, true, false, "", invalid},
      {"", 4, false, true, "", ""},
      {" ", 0, true, false, "", "Полето \"Код\"\r\nтрябва да бъде попълнено!"_cp},
  };
  for (const Case& c : cases) {
    presenter_.Clear();
    SetControlText(edit_, c.typed);
    std::string out;
    EXPECT_EQ(CheckEditAlphanumeric(edit_, out, c.length, "Код"_cp, c.required), c.ok) << c.typed;
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(Messages(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.typed;
  }
}

// Quotes, commas and underscores are allowed, while a semicolon, tab or line break is refused
// wherever it stands, even at the end of an optional field.
TEST_F(FieldChecks, TextOfALineOfATextTable) {
  const std::string separator =
      "Невалидни данни\r\nв поле \"Име\".\r\nЗнакът \";\" и новият ред не са допустими."_cp;
  const struct {
    std::string typed;
    bool required;
    bool ok;
    std::string out;
    std::string message;
  } cases[] = {
      {"  Фирма ООД "_cp, true, true, "Фирма ООД"_cp, ""},
      {"\"Фирма\", 'Б' _"_cp, true, true, "\"Фирма\", 'Б' _"_cp, ""},
      {"Фирма; ООД"_cp, true, false, "", separator},
      {"Фирма;"_cp, false, false, "", separator},
      {"Фирма\nООД"_cp, true, false, "", separator},
      {"Фирма\r\nООД"_cp, true, false, "", separator},
      {"Фирма\tООД"_cp, true, false, "", separator},
      {"", false, true, "", ""},
      {" ", true, false, "", "Полето \"Име\"\r\nтрябва да бъде попълнено!"_cp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    presenter_.Clear();
    edit_->setText(FromCp1251(c.typed));
    // Makes sure the edit hands back tabs and line breaks unchanged; if it altered them, the
    // separator rows would not test what they say.
    ASSERT_EQ(ControlText(edit_), c.typed);
    std::string out;
    EXPECT_EQ(CheckEditLineText(out, edit_, "Име"_cp, c.required), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(Messages(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

}  // namespace
