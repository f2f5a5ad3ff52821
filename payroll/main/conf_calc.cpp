#include "payroll/main/conf_calc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "payroll/main/main_window.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/kept_data.h"
#include "shared/settings/settings.h"
#include "shared/ui/field_checks.h"

namespace {

constexpr int kNightWorkLength = 7;
// Between the groups, the buttons and the form's edge.
constexpr int kSpacing = 12;

QFrame* Bevel(QWidget* parent, std::string_view name) {
  auto* frame = MakeControl<QFrame>(parent, name);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Raised);
  return frame;
}

}  // namespace

TFConfCalc::TFConfCalc(QWidget* owner)
    : FormBase(owner, "FConfCalc", " Настройка на пресмятанията"_cp),
      shownSalaries_(CurrentSalariesConfig()),
      shownCalculations_(CurrentCalculationsConfig()) {
  // The switches.
  QFrame* Bevel1 = Bevel(this, "Bevel1");
  auto* LblAbsenceBase = MakeControl<QLabel>(Bevel1, "LblAbsenceBase", "База за отпуск"_cp);
  CBAbsenceBase = MakeControl<QComboBox>(Bevel1, "CBAbsenceBase");
  AddItem(CBAbsenceBase, "Минал месец"_cp, 0);
  AddItem(CBAbsenceBase, "Текущ месец"_cp, 1);
  auto* LblCalc = MakeControl<QLabel>(
      Bevel1, "LblCalc", "Нулиране на сумата за получаване във фишовете при превод за ЕДК"_cp);
  CBCalc = MakeControl<QComboBox>(Bevel1, "CBCalc");
  AddItem(CBCalc, "Не"_cp, 0);
  AddItem(CBCalc, "Да"_cp, 1);
  auto* switches = new QGridLayout(Bevel1);
  switches->addWidget(LblAbsenceBase, 0, 0);
  switches->addWidget(CBAbsenceBase, 0, 1);
  switches->addWidget(LblCalc, 1, 0);
  switches->addWidget(CBCalc, 1, 1);

  // The night-work rate, entered among the statutory amounts.
  QFrame* Bevel2 = Bevel(this, "Bevel2");
  auto* LblNote = MakeControl<QLabel>(
      Bevel2, "LblNote",
      "Часовата ставка за нощен труд се въвежда\nв таблицата \"Нормативно определени суми\"."_cp);
  QPalette maroon = LblNote->palette();
  maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
  LblNote->setPalette(maroon);
  LblNightWork = MakeControl<QLabel>(Bevel2, "LblNightWork", "Часова ставка за нощен труд"_cp);
  EditNightWork = MakeControl<QLineEdit>(Bevel2, "EditNightWork");
  EditNightWork->setReadOnly(true);
  EditNightWork->setMaxLength(kNightWorkLength);
  auto* rate = new QGridLayout(Bevel2);
  rate->addWidget(LblNote, 0, 0, 1, 2);
  rate->addWidget(LblNightWork, 1, 0);
  rate->addWidget(EditNightWork, 1, 1);

  // A fixed start month of the corrections: kept hidden, it plays no part.
  auto* GBCorrections = MakeControl<QGroupBox>(this, "GBCorrections");
  auto* CBFixedStart = MakeControl<QCheckBox>(GBCorrections, "CBFixedStart",
                                              " Фиксиран начален месец за корекциите"_cp);
  auto* CBStartMonth = MakeControl<QComboBox>(GBCorrections, "CBStartMonth");
  auto* CBStartYear = MakeControl<QComboBox>(GBCorrections, "CBStartYear");
  auto* corrections = new QHBoxLayout(GBCorrections);
  corrections->addWidget(CBFixedStart);
  corrections->addWidget(CBStartMonth);
  corrections->addWidget(CBStartYear);
  GBCorrections->hide();

  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "ОК"_cp);
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
  layout->setSpacing(kSpacing);
  layout->addWidget(Bevel1);
  layout->addWidget(Bevel2);
  layout->addWidget(GBCorrections);
  layout->addLayout(buttons);

  // The absence base is always the month before.
  CBAbsenceBase->setCurrentIndex(0);
  CBAbsenceBase->setEnabled(false);
  // A stored switch that is neither "no" nor "yes" is shown as it is and
  // kept.
  const std::int32_t card = shownSalaries_.cardZeroingFlag;
  if (FindItemObject(CBCalc, card) < 0) AddItem(CBCalc, StrPrintf("%d", int{card}), card);
  CBCalc->setCurrentIndex(FindItemObject(CBCalc, card));
  const double nightWork = GetNightWorkRate(GetEngineMonth(), GetEngineYear());
  SetControlText(EditNightWork, nightWork >= kMinMoney ? FormatFixed(nightWork, 2) : "");

  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFConfCalc::BtnOkClick() {
  // Every field first: nothing is saved while one of them is refused.
  std::string rateText;
  if (!CheckEditValue(rateText, EditNightWork, ControlText(LblNightWork), ValueType::CURRENCY,
                      false))
    return;
  // Compared with what the dialog showed, not with the records as they are
  // now: a switch another copy stored meanwhile is no change of this one's.
  SalariesConfig salaries = shownSalaries_;
  salaries.absenceBaseFlag = CBAbsenceBase->currentIndex();
  salaries.cardZeroingFlag = static_cast<std::int32_t>(ItemObject(CBCalc, CBCalc->currentIndex()));
  CalculationsConfig calculations = shownCalculations_;
  calculations.nightWorkRate = rateText.empty() ? 0 : MoneyToCents(TextToNumber(rateText));

  const bool salariesChanged =
      EncodeSalariesConfig(salaries) != EncodeSalariesConfig(shownSalaries_);
  const bool calculationsChanged =
      EncodeCalculationsConfig(calculations) != EncodeCalculationsConfig(shownCalculations_);
  if (!salariesChanged && !calculationsChanged) {
    reject();
    return;
  }
  // Then both files, or neither: a failed save is reported by the settings
  // layer, and what was stored before it is taken back, so that the files
  // never hold switches the engine does not get.
  // Only the values changed go over the files as they are.
  if (salariesChanged && !StoreSalariesConfigChanges(shownSalaries_, salaries)) return;
  if (calculationsChanged && !StoreCalculationsConfigChanges(shownCalculations_, calculations)) {
    // A failure is told by the settings' sink.
    if (salariesChanged) (void)StoreSalariesConfigChanges(salaries, shownSalaries_);
    return;
  }
  accept();
}

namespace {

// The switches read again from their files into the engine; the register's
// "calculation switches", built on whichever thread takes up the change
// (the background pass too: a change it waited for would stall it).  A file
// that cannot be read leaves the engine's switches as they were.
KeptRefresh ReloadCalcOptions() {
  const std::optional<CalculationSwitches> file = ReadCalculationSwitches();
  if (!file) return KeptRefresh::Unreadable;
  const bool changed = GetAbsenceBaseOption() != (file->absenceBaseFlag != 0) ||
                       GetCardTransferOption() != file->cardZeroingFlag ||
                       GetConfiguredNightWorkRate() != file->nightWorkRate;
  SetCalcOptions(file->absenceBaseFlag, file->cardZeroingFlag, file->nightWorkRate);
  return changed ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

// The rest of both records (the lecturer rates, the login switch, the bank
// choices) follows another copy's store on the main thread, which owns the
// records; a field this copy changed and has not stored stays its own.
KeptRefresh TakeUpSalariesSettings() {
  return TakeUpSalariesConfigs() ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

// The register's "calculation switches" (held by the engine: SetCalcOptions)
// and "Salaries settings" (held by the settings layer: CurrentSalariesConfig,
// CurrentCalculationsConfig).
KeptPiece<> g_calcSwitches("calculation switches", ReloadCalcOptions);
KeptPiece<> g_salariesSettings("Salaries settings", TakeUpSalariesSettings, KeptOn::ThisThread);

}  // namespace

void ApplyCalcOptions() {
  g_calcSwitches.Keep();
  g_salariesSettings.Keep();
  const SalariesConfig& config = CurrentSalariesConfig();
  SetCalcOptions(config.absenceBaseFlag, config.cardZeroingFlag,
                 CurrentCalculationsConfig().nightWorkRate);
}

void TFMain::NCalcClick() {
  TFConfCalc form(this);
  RecordEditorScope writesOnOk;
  if (form.ShowModal() != QDialog::Accepted) return;
  ApplyCalcOptions();
  RestartRecalcPass();
}
