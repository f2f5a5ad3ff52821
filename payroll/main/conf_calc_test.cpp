#include "payroll/main/conf_calc.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include <functional>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/statutory.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

const std::string kCheckFailed = "Невалидни данни\r\nв поле \"Часова ставка за нощен труд\"."_cp;

// The message of a settings file that a folder stands in the way of.
std::string SaveFailed(const std::filesystem::path& file) {
  return std::string("Грешка при записа на настройките\r\nвъв файла \""_cp) + PathToCp1251(file) +
         "\".\r\n" + std::string("(на мястото на файла има папка)"_cp);
}

// The 32-bit number at the offset of a file's bytes; -1 past its end.
std::int32_t I32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return offset + 4 <= bytes.size() ? ReadI32(&bytes[offset]) : -1;
}

class ConfCalcTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    CloseAllTables();
    SwitchesOff();
    CurrentCalculationsConfig() = CalculationsConfig{};
    SetCalcOptions(0, 0, 0);
    ReportSettingsSaveFailures();
    UseNightWorkRate("1.25");
  }
  void TearDown() override {
    SetSettingsSaveFailureSink({});
    FreeMinSalTable();
    CloseAllTables();
    SetEngineMonth(0, 0);
    SetDefaultSalariesConfig();
    CurrentCalculationsConfig() = CalculationsConfig{};
  }

  // The default settings with both switches at 0.
  static void SwitchesOff() {
    SetDefaultSalariesConfig();
    CurrentSalariesConfig().absenceBaseFlag = 0;
    CurrentSalariesConfig().cardZeroingFlag = 0;
  }
  // The statutory amounts of March 2025 with that night-work rate.
  void UseNightWorkRate(const char* rate) {
    CloseAllTables();
    RecordFileBuilder()
        .Add(TestRecord(1)
                 .Text(1, "01.01.2025")
                 .Text(2, "1077")
                 .Text(3, "1077")
                 .Text(4, "4130")
                 .Text(6, rate))
        .WriteTo(dir / "MinSal.dat");
    ASSERT_TRUE(RegisterTable(kTableMinSal, "./MinSal.dat"));
    LoadMinSalTable();
    SetEngineMonth(3, 2025);
  }

  bool Exists(const char* name) const { return std::filesystem::exists(dir / name); }
  std::vector<std::uint8_t> Bytes(const char* name) const { return ReadFileBytes(dir / name); }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(ConfCalcTest, TheDialogShowsTheSwitchesAndTheRate) {
  CurrentSalariesConfig().cardZeroingFlag = 1;
  CurrentSalariesConfig().absenceBaseFlag = 1;
  TFConfCalc form(nullptr);
  EXPECT_EQ(form.objectName(), "FConfCalc");
  EXPECT_EQ(ToCp1251(form.windowTitle()), " Настройка на пресмятанията"_cp.view());
  auto* absence = FindControl<QComboBox>(&form, "CBAbsenceBase");
  EXPECT_EQ(ControlTextOf(&form, "CBAbsenceBase"), "Минал месец"_cp.view());
  EXPECT_EQ(absence->count(), 2);
  EXPECT_FALSE(absence->isEnabled());
  EXPECT_EQ(ControlTextOf(&form, "CBCalc"), "Да"_cp.view());
  auto* rate = FindControl<QLineEdit>(&form, "EditNightWork");
  EXPECT_TRUE(rate->isReadOnly());
  EXPECT_EQ(rate->maxLength(), 7);
  EXPECT_EQ(ControlTextOf(&form, "EditNightWork"), "1.25");
  EXPECT_EQ(ControlTextOf(&form, "LblNightWork"), "Часова ставка за нощен труд"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "BtnOk"), "ОК"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "BtnCancel"), "Отказ"_cp.view());
  form.show();
  EXPECT_FALSE(FindControl<QGroupBox>(&form, "GBCorrections")->isVisible());
}

TEST_F(ConfCalcTest, TheRateShownIsTheMonthsRateElseTheConfiguredOne) {
  const struct {
    const char* statutory;
    std::int32_t configured;
    const char* shown;
  } cases[] = {
      {"1.25", 0, "1.25"}, {"1.5", 180, "1.50"}, {"", 180, "1.80"},
      {"0.004", 0, ""},    {"", 0, ""},          {"12345.678", 0, "12345.6"},  // 7 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statutory);
    UseNightWorkRate(c.statutory);
    SetCalcOptions(0, 0, c.configured);
    TFConfCalc form(nullptr);
    EXPECT_EQ(ControlTextOf(&form, "EditNightWork"), c.shown);
  }
}

TEST_F(ConfCalcTest, OkWithoutAChangeClosesWithCancelAndSavesNothing) {
  CurrentCalculationsConfig().nightWorkRate = 125;
  TFConfCalc form(nullptr);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(Exists("Salaries.cfg"));
  EXPECT_FALSE(Exists("Calculations.cfg"));
  EXPECT_TRUE(presenter.shown().empty());
}

TEST_F(ConfCalcTest, OkSavesWhatChanged) {
  const struct {
    const char* what;
    std::int32_t storedAbsence, storedCard, storedRate;
    std::string chosenCard;  // empty: as shown
    bool salariesSaved, calculationsSaved;
    std::int32_t absence, card, rate;
  } cases[] = {
      {"a rate of 1.25 is stored as 125", 0, 0, 0, "", false, true, 0, 0, 125},
      {"the card switch", 0, 0, 125, "Да"_cp.c_str(), true, false, 0, 1, 125},
      {"the switch back", 0, 1, 125, "Не"_cp.c_str(), true, false, 0, 0, 125},
      {"the absence base of the current month becomes the month before", 1, 0, 125, "", true, false,
       0, 0, 125},
      {"both", 1, 1, 99, "Не"_cp.c_str(), true, true, 0, 0, 125},
      {"a stored switch outside the list is kept", 0, 5, 0, "", false, true, 0, 5, 125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "Salaries.cfg");
    std::filesystem::remove(dir / "Calculations.cfg");
    SetDefaultSalariesConfig();
    CurrentSalariesConfig().absenceBaseFlag = c.storedAbsence;
    CurrentSalariesConfig().cardZeroingFlag = c.storedCard;
    CurrentCalculationsConfig().nightWorkRate = c.storedRate;
    TFConfCalc form(nullptr);
    if (!c.chosenCard.empty()) FillControl(&form, "CBCalc", c.chosenCard);
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(presenter.shown().empty());
    EXPECT_EQ(CurrentSalariesConfig().absenceBaseFlag, c.absence);
    EXPECT_EQ(CurrentSalariesConfig().cardZeroingFlag, c.card);
    EXPECT_EQ(CurrentCalculationsConfig().nightWorkRate, c.rate);
    ASSERT_EQ(Exists("Salaries.cfg"), c.salariesSaved);
    ASSERT_EQ(Exists("Calculations.cfg"), c.calculationsSaved);
    if (c.salariesSaved) {
      const auto bytes = Bytes("Salaries.cfg");
      EXPECT_EQ(bytes.size(), SalariesConfig::kSize);
      EXPECT_EQ(I32At(bytes, 810), c.absence);
      EXPECT_EQ(I32At(bytes, 814), c.card);
    }
    if (c.calculationsSaved) {
      const auto bytes = Bytes("Calculations.cfg");
      EXPECT_EQ(bytes.size(), CalculationsConfig::kSize);
      EXPECT_EQ(I32At(bytes, 1), c.rate);
    }
  }
}

TEST_F(ConfCalcTest, NothingIsSavedUnlessEverythingIs) {
  // The card switch changes and the rate with it; one step fails each time.
  const auto inTheWay = [this](const char* name) {
    std::filesystem::remove(dir / name);
    std::filesystem::create_directories(dir / name / "in-the-way");
  };
  const struct {
    const char* what;
    std::function<void(TFConfCalc&)> prepare;
    std::vector<std::string> messages;
  } cases[] = {
      {"the rate is refused",
       [](TFConfCalc& form) { FillControl(&form, "EditNightWork", "1.2x"); },
       {kCheckFailed}},
      {"Salaries.cfg cannot be saved",
       [&](TFConfCalc&) { inTheWay("Salaries.cfg"); },
       {SaveFailed(dir / "Salaries.cfg")}},
      {"Calculations.cfg cannot be saved after Salaries.cfg was",
       [&](TFConfCalc&) { inTheWay("Calculations.cfg"); },
       {SaveFailed(dir / "Calculations.cfg")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"Salaries.cfg", "Calculations.cfg"})
      std::filesystem::remove_all(dir / name);
    presenter.Clear();
    SwitchesOff();
    CurrentCalculationsConfig() = CalculationsConfig{};
    ASSERT_TRUE(SaveSalariesConfig());
    const auto salariesBefore = Bytes("Salaries.cfg");
    const SalariesConfig before = CurrentSalariesConfig();

    TFConfCalc form(nullptr);
    form.show();
    FillControl(&form, "CBCalc", "Да"_cp);
    c.prepare(form);
    ClickControl(&form, "BtnOk");
    EXPECT_TRUE(form.isVisible()) << "the dialog stays open";
    EXPECT_EQ(presenter.MessageTexts(), c.messages);
    // The records and the files are as they were.
    EXPECT_EQ(CurrentSalariesConfig(), before);
    EXPECT_EQ(CurrentCalculationsConfig().nightWorkRate, 0);
    if (std::filesystem::is_regular_file(dir / "Salaries.cfg")) {
      EXPECT_EQ(Bytes("Salaries.cfg"), salariesBefore);
    }
    EXPECT_FALSE(std::filesystem::is_regular_file(dir / "Calculations.cfg"));

    // Once the way is clear, OK saves both.
    for (const char* name : {"Salaries.cfg", "Calculations.cfg"})
      if (std::filesystem::is_directory(dir / name)) std::filesystem::remove_all(dir / name);
    presenter.Clear();
    FillControl(&form, "EditNightWork", "1.25");
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(presenter.shown().empty());
    EXPECT_EQ(I32At(Bytes("Salaries.cfg"), 814), 1);
    EXPECT_EQ(I32At(Bytes("Calculations.cfg"), 1), 125);
  }
}
