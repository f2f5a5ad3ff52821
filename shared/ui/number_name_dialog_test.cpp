#include "shared/ui/number_name_dialog.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"

namespace {

constexpr std::int16_t kNumber = 1;
constexpr std::int16_t kName = 2;

class NumberAndNameTest : public ::testing::Test, WithQtApplication {
 protected:
  NumberAndNameTest() {
    SetFieldText(record, kNumber, "7", 0);
    SetFieldText(record, kName, "Стара група"_cp, 0);
  }
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  RecordBuffer record{};
};

TEST_F(NumberAndNameTest, TheCaptionAndTheFieldsShown) {
  TFEditNumberAndName plain(nullptr, 1160, kNumber, kName, record);
  EXPECT_EQ(ToCp1251(plain.windowTitle()), " Номер и име"_cp.view());
  EXPECT_EQ(ControlTextOf(&plain, "EditNumber"), "7");
  EXPECT_EQ(ControlTextOf(&plain, "EditName"), "Стара група"_cp.view());
  TFEditNumberAndName groups(nullptr, 1150, kNumber, kName, record);
  EXPECT_EQ(ToCp1251(groups.windowTitle()), " Рекапитулационна група"_cp.view());
}

TEST_F(NumberAndNameTest, OkChecksAndStoresBothFields) {
  struct Case {
    const char* number;
    std::string name;
    bool accepted;
    std::string message;
    const char* focus;
  };
  const Case cases[] = {
      {"0012", "Нова група"_cp, true, "", nullptr},
      {"12a", "Нова група"_cp, false, "Невалидни данни\r\nв поле \"Номер\"."_cp, "EditNumber"},
      {"", "Нова група"_cp, false, "Полето \"Номер\"\r\nтрябва да бъде попълнено!"_cp,
       "EditNumber"},
      {"12", "", false, "Полето \"Име\"\r\nтрябва да бъде попълнено!"_cp, "EditName"},
  };
  for (const Case& c : cases) {
    presenter.Clear();
    RecordBuffer r = record;
    TFEditNumberAndName form(nullptr, 1150, kNumber, kName, r);
    form.show();
    FillControl(&form, "EditNumber", c.number);
    FillControl(&form, "EditName", c.name);
    ClickControl(&form, "BOk");
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.number;
    const auto texts = presenter.MessageTexts();
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty());
      EXPECT_EQ(GetFieldText(r, kNumber), c.number);
      EXPECT_EQ(GetFieldText(r, kName), c.name);
    } else {
      ASSERT_EQ(texts.size(), 1u) << c.number;
      EXPECT_EQ(texts[0], c.message);
      EXPECT_EQ(form.focusWidget(), form.Control<QLineEdit>(c.focus));
    }
  }
}

TEST_F(NumberAndNameTest, CancelGivesFalse) {
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EditNumber", "9");
    ClickControl(&form, "BCancel");
  });
  EXPECT_FALSE(EditNumberAndName(nullptr, 1150, kNumber, kName, record));
  EXPECT_EQ(GetFieldText(record, kNumber), "7");
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BOk"); });
  EXPECT_TRUE(EditNumberAndName(nullptr, 1150, kNumber, kName, record));
}

}  // namespace
