/*
 * Checks that replaced text holds no separator any more, and that such text, put into a composed
 * line, leaves the fields after it where they belong.
 */
#include "shared/text/line_text.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/text/text_lines.h"

TEST(LineText, SeparatorsAreFoundAndReplaced) {
  const struct {
    std::string_view text;
    bool separator;
    std::string_view written;
  } cases[] = {
      {"", false, ""},
      {"Фирма ООД"_cp, false, "Фирма ООД"_cp},
      {"А;Б"_cp, true, "А,Б"_cp},
      {"А\r\nБ"_cp, true, "А  Б"_cp},
      {"А\nБ\rВ\tГ"_cp, true, "А Б В Г"_cp},
      {";;", true, ",,"},
      {"\"кавички\", 'апостроф' _"_cp, false, "\"кавички\", 'апостроф' _"_cp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(HasLineSeparator(c.text), c.separator);
    EXPECT_EQ(LineFieldText(c.text), c.written);
    EXPECT_FALSE(HasLineSeparator(LineFieldText(c.text)));
  }
}

TEST(LineText, AHostileTextStaysInItsFieldOfALine) {
  const std::string_view hostile = "Х;1;2\r\n3;4\tend"_cp;
  std::string line;
  AppendTextField(line, "7");
  AppendTextField(line, LineFieldText(hostile));
  AppendNumberField(line, 12.5);
  TerminateLine(line);
  // The CR and the LF each became a blank, hence the two between 2 and 3. The number still lands
  // in field 2, and nothing has spilled over into a field 3.
  EXPECT_EQ(GetLineField(line, 1), "Х,1,2  3,4 end"_cp.view());
  EXPECT_EQ(GetLineField(line, 2), "12.5");
  EXPECT_EQ(GetLineField(line, 3), "");
}
