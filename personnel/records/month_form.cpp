#include "personnel/records/month_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_key.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace personnel {

TFMonth::TFMonth(QWidget* owner) : FormBase(owner, "FMonth", " Текущ месец"_cp) {
  auto* labelMonth = MakeControl<QLabel>(this, "Label1", "Месец"_cp);
  auto* labelYear = MakeControl<QLabel>(this, "Label2", "Година"_cp);
  CBMonth = MakeControl<QComboBox>(this, "CBMonth");
  CBYear = MakeControl<QComboBox>(this, "CBYear");
  CBMonth->setMaxVisibleItems(12);
  // The month as System.cfg holds it now, also when the other program moved it.
  (void)FollowSystemSettingsFile();
  const SystemSettings settings = GetSystemSettings();
  shownMonth_ = settings.CurrentMonth();
  shownYear_ = settings.CurrentYear();
  for (int month = 1; month <= 12; ++month) AddItem(CBMonth, MonthNames[std::size_t(month)], month);
  const int current = settings.CurrentMonth();
  CBMonth->setCurrentIndex(current >= 1 && current <= 12 ? current - 1 : -1);
  const int year = settings.CurrentYear();
  for (int y = year - 1; y <= year + 1; ++y) AddItem(CBYear, std::to_string(y), y);
  CBYear->setCurrentIndex(1);

  auto* grid = new QGridLayout;
  grid->addWidget(labelMonth, 0, 0);
  grid->addWidget(CBMonth, 0, 1);
  grid->addWidget(labelYear, 1, 0);
  grid->addWidget(CBYear, 1, 1);
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(BtnOk, &QPushButton::clicked, this, &TFMonth::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFMonth::BtnOkClick() {
  const int year = int(ItemObject(CBYear, CBYear->currentIndex()));
  const int month = CBMonth->currentIndex() + 1;
  // The month the form showed is the base: a choice of it is no change.
  const bool changed = month != shownMonth_ || year != shownYear_;
  // The archives are judged by the current month as well as by the clock,
  // which may run behind the data.
  const int current = MakeMonthKey(shownMonth_, shownYear_);
  // A month the payroll program has closed (its archives are there), or one
  // before the newest month it has closed, is not made the current month:
  // months are closed in order, once.  The two lines that tell why; none
  // when the month may be taken.
  const auto refusal = [&]() -> std::pair<std::string, std::string> {
    if (!changed) return {};
    if (IsMonthArchived(month, year))
      return {ArchivedMonthText(month, year),
              "Приключен месец не може да бъде направен текущ отново."_cp.c_str()};
    if (const int newest = FindClosedMonthArchives(current).newest;
        newest != 0 && MakeMonthKey(month, year) < newest)
      return {BeforeClosedMonthText(month, year, newest),
              "Текущ може да бъде само месец след последния приключен."_cp.c_str()};
    return {};
  };
  const auto refuse = [&](const std::pair<std::string, std::string>& why) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, MessageText(why.first),
                     MessageText(why.second));
  };
  if (const auto why = refusal(); !why.first.empty()) {
    refuse(why);
    return;
  }
  // Any month may be taken; one past months not closed is asked about,
  // naming them: the payroll program closes it only after them.  Files of
  // Archives named like month archives that are none are passed over, and
  // named: the payroll program closes no month while they are there.
  if (changed) {
    const ClosedMonthArchives closed = FindClosedMonthArchives(current);
    const auto skipped = MonthsLeftUnclosed(month, year, closed.newest);
    std::vector<std::string> asked{"Текущите месец и година"_cp.c_str(),
                                   "ще бъдат променени."_cp.c_str()};
    if (skipped.first != 0) {
      asked.push_back(UnclosedMonthsText(skipped));
      asked.push_back(std::string("Месец "_cp) + StrPrintf("%02d.%04d", month, year) +
                      std::string(" г. ще може да бъде приключен едва след тях."_cp));
    }
    if (!closed.strays.empty()) {
      for (std::string& line : StrayArchivesText(closed.strays)) asked.push_back(std::move(line));
      asked.push_back(
          "Те не са взети предвид; преместете ги извън папката Archives."_cp.c_str());
    }
    asked.push_back("Искате ли да продължите ?"_cp.c_str());
    if (ShowLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, asked) != IDOK) return;
  }
  // Only a month chosen here is stored; the rest of System.cfg stays as the
  // file has it.  The month and the archives are looked at again while the
  // folder is held, after the question: a month another program moved
  // meanwhile is not put back, and a close that ended meanwhile is not
  // undone.
  std::pair<std::string, std::string> refused;
  const bool stored = UpdateSystemSettings([&](SystemSettings& s) {
    if (changed && (s.CurrentMonth() != shownMonth_ || s.CurrentYear() != shownYear_)) {
      refused = {CurrentMonthMovedText(s), "Данните не са записани."_cp.c_str()};
      return false;
    }
    refused = refusal();
    if (!refused.first.empty()) return false;
    if (changed) {
      s.SetCurrentMonth(month);
      s.SetCurrentYear(year);
      return true;
    }
    // The month shown, left as it is, is no change: nothing is written
    // over what another program stored meanwhile, which this copy takes
    // up; a missing file is written.
    return !std::filesystem::exists(GetSystemSettingsPath());
  }) || (!changed && refused.first.empty() && std::filesystem::exists(GetSystemSettingsPath()));
  if (!refused.first.empty()) {
    refuse(refused);
    return;
  }
  if (!stored) {
    const int error = LastFileError();
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът не може да бъде записан:"_cp,
                     PathToCp1251(GetSystemSettingsPath()),
                     error != 0 ? MessageText(FileErrorText(error)) : nullptr);
    return;
  }
  accept();
}

bool ShowCurrentMonthDialog(QWidget* owner) {
  TFMonth form(owner);
  return form.ShowModal() == QDialog::Accepted;
}

bool ReadCheckedDateParts(QWidget* control, int& day, int& month, int& year, std::string_view label,
                          bool required) {
  day = month = year = 0;
  std::string text;
  if (!CheckControlValue(text, control, label, ValueType::DATE, required)) return false;
  if (text.empty()) return true;
  return ParseDate(ValueType::DATE, text, day, month, year);
}

}  // namespace personnel
