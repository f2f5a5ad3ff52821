#include "shared/ui/network_config.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/settings/settings.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

class NetworkConfigTest : public ::testing::Test, WithQtApplication {
 protected:
  NetworkConfigTest() {
    SetProgramFolder(dir_.path());
    SetDefaultSalariesConfig();
    CurrentSalariesConfig().serverHost.assign("10.0.0.5");
    CurrentSalariesConfig().serverPort = 8080;
  }
  bool Saved() const { return std::filesystem::exists(dir_ / "Salaries.cfg"); }

  TempDir dir_;
  ScriptedPresenter presenter_;
  ScopedPresenter scoped_{presenter_};
};

TEST_F(NetworkConfigTest, TheDialogShowsHostAndPort) {
  TFConfig form(nullptr);
  EXPECT_EQ(form.objectName(), "FConfig");
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(" Настройка за мрежова работа"));
  EXPECT_EQ(ControlTextOf(&form, "EditHost"), "10.0.0.5");
  EXPECT_EQ(ControlTextOf(&form, "EditPort"), "8080");
  EXPECT_EQ(FindControl<QLineEdit>(&form, "EditHost")->maxLength(), 255);
  EXPECT_EQ(FindControl<QLineEdit>(&form, "EditPort")->maxLength(), 5);
}

TEST_F(NetworkConfigTest, SavingUnchangedClosesWithCancelAndWritesNothing) {
  TFConfig form(nullptr);
  FillControl(&form, "EditHost", "  10.0.0.5\t");  // the same after trimming
  ClickControl(&form, "BSave");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(presenter_.shown().empty());
  EXPECT_FALSE(Saved());
}

TEST_F(NetworkConfigTest, AChangeIsStoredAndSaved) {
  CurrentSalariesConfig().serverHost.bytes[200] = 'x';  // a left-over byte far behind the text
  TFConfig form(nullptr);
  FillControl(&form, "EditHost", " sync.local ");
  FillControl(&form, "EditPort", "65535");
  ClickControl(&form, "BSave");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(CurrentSalariesConfig().serverHost.str(), "sync.local");
  EXPECT_EQ(CurrentSalariesConfig().serverHost.bytes[200], '\0');  // the field is zeroed first
  EXPECT_EQ(CurrentSalariesConfig().serverPort, 65535);
  const auto bytes = ReadFileBytes(dir_ / "Salaries.cfg");
  ASSERT_EQ(bytes.size(), SalariesConfig::kSize);
  EXPECT_EQ(ReadU16(&bytes[1]), 65535);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[3])), "sync.local");
}

TEST_F(NetworkConfigTest, AnInvalidPortIsRefusedAndNothingStored) {
  const struct {
    const char* port;
    const char* message;
  } cases[] = {
      {"70000",
       "Допустимите стойности\r\nв полето \"Порт\"\r\nса от 1 до 65535."},  // would be 4464 in 16
                                                                            // bits
      {"0", "Допустимите стойности\r\nв полето \"Порт\"\r\nса от 1 до 65535."},
      {"-1", "Допустимите стойности\r\nв полето \"Порт\"\r\nса от 1 до 65535."},
      {"8o8", "Невалидни данни\r\nв поле \"Порт\"."},
      {"", "Полето \"Порт\"\r\nтрябва да бъде попълнено!"},
  };
  for (const auto& k : cases) {
    presenter_.Clear();
    TFConfig form(nullptr);
    form.show();
    FillControl(&form, "EditHost", "other.host");
    FillControl(&form, "EditPort", k.port);
    ClickControl(&form, "BSave");
    EXPECT_NE(form.result(), QDialog::Accepted) << k.port;
    ASSERT_EQ(presenter_.MessageTexts().size(), 1u) << k.port;
    EXPECT_EQ(presenter_.MessageTexts()[0], cp1251::FromUtf8(k.message));
    EXPECT_EQ(form.focusWidget(), FindControl(&form, "EditPort"));
    EXPECT_EQ(CurrentSalariesConfig().serverPort, 8080);
    EXPECT_EQ(CurrentSalariesConfig().serverHost.str(), "10.0.0.5");
    EXPECT_FALSE(Saved());
  }
}

}  // namespace
