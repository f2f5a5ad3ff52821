#include "personnel/records/absence_settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "personnel/leave/absence_worker.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/shown_values.h"
#include "shared/records/system_settings.h"
#include "shared/records/system_settings_changes.h"
#include "shared/records/table_registry.h"
#include "shared/ui/messages.h"

namespace personnel {

namespace {

constexpr int kYes = 0;  // "Да"

QComboBox* YesNoCombo(QWidget* parent, std::string_view name, bool yes) {
  auto* combo = MakeControl<QComboBox>(parent, name);
  AddItem(combo, "Да"_cp, 1);
  AddItem(combo, "Не"_cp, 0);
  combo->setCurrentIndex(yes ? kYes : kYes + 1);
  return combo;
}

}  // namespace

// ---- TFSettings -----------------------------------------------------------------

TFSettings::TFSettings(QWidget* owner) : FormBase(owner, "FSettings", " Настройка"_cp) {
  const std::uint8_t flags = CurrentStaffSettings().absenceControl;
  shownFlags_ = flags & (StaffSettings::kPaidLeaveLimit | StaffSettings::kOtherLeaveLimit);
  auto* grid = new QGridLayout;
  const auto row = [&](int n, std::string_view label, std::string_view name, std::uint8_t bit) {
    grid->addWidget(MakeControl<QLabel>(this, StrPrintf("Label%d", n + 1), label), n, 0);
    QComboBox* combo = YesNoCombo(this, name, (flags & bit) != 0);
    grid->addWidget(combo, n, 1);
    return combo;
  };
  CmbYesNo1 = row(0, "Контрол на броя дни при въвеждане на платен годишен отпуск"_cp, "CmbYesNo1",
                  StaffSettings::kPaidLeaveLimit);
  CmbYesNo2 = row(1, "Контрол на броя дни при въвеждане на други отсъствия с лимит"_cp, "CmbYesNo2",
                  StaffSettings::kOtherLeaveLimit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  connect(AddOkCancelButtons(*this, layout, "BtnOk", "OK"), &QPushButton::clicked, this,
          &TFSettings::BtnOkClick);
}

void TFSettings::BtnOkClick() {
  StaffSettings& settings = CurrentStaffSettings();
  std::uint8_t now = 0;
  if (CmbYesNo1->currentIndex() == kYes) now |= StaffSettings::kPaidLeaveLimit;
  if (CmbYesNo2->currentIndex() == kYes) now |= StaffSettings::kOtherLeaveLimit;
  // Only the switches the user changed go over the flags as held now.
  const std::uint8_t flags = TakeChangedBits(settings.absenceControl, shownFlags_, now);
  if (flags == settings.absenceControl) {
    reject();
    return;
  }
  settings.absenceControl = flags;
  // A failed save is told by the settings' save-failure sink.
  (void)SaveStaffSettings();
  accept();
}

void EditAbsenceControl(QWidget* owner) {
  TFSettings form(owner);
  form.ShowModal();
  CopyLeaveLimitChecks();
}

// ---- TFFirstYear ----------------------------------------------------------------

TFFirstYear::TFFirstYear(QWidget* owner) : FormBase(owner, "FFirstYear", "Начална година"_cp) {
  shown_ = GetSystemSettings();
  const int first = shown_.LeaveYear();
  shownYear_ = first;
  CBYear = MakeControl<QComboBox>(this, "CBYear");
  if (first > 2000) AddItem(CBYear, StrPrintf("%d", first - 1), first - 1);
  AddItem(CBYear, StrPrintf("%d", first), first);
  AddItem(CBYear, StrPrintf("%d", first + 1), first + 1);
  CBYear->setCurrentIndex(FindItemObject(CBYear, first));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(MakeControl<QLabel>(this, "LYear", "Начална година за въвеждане на отсъствия"_cp));
  row->addWidget(CBYear);
  layout->addLayout(row);
  connect(AddOkCancelButtons(*this, layout, "BtnOk"), &QPushButton::clicked, this,
          &TFFirstYear::BtnOkClick);
}

void TFFirstYear::BtnOkClick() {
  const int year = int(ItemObject(CBYear, CBYear->currentIndex()));
  if (year <= 0) return;
  // The year as shown is no change: what another copy stored meanwhile stays.
  if (year == shownYear_) {
    accept();
    return;
  }
  if (year >= shownYear_ &&
      ShowMessageLines(this, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, nullptr,
                       std::string("Въведените отсъствия за годините преди "_cp) +
                           StrPrintf("%d", year) + std::string(" г. ще бъдат изтрити"_cp)) != IDYES)
    return;
  // Only the year is stored, over the block as System.cfg holds it after
  // the question: a year another program stored meanwhile is not put over
  // (the question was about the year shown).
  SystemSettings now = shown_;
  now.SetLeaveYear(year);
  const SystemSettingsStore store = StoreSystemSettingsChanges(shown_, now);
  if (store == SystemSettingsStore::kBothChanged) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "Същите данни са променени междувременно от друга програма."_cp,
                     "Промяната не е съхранена."_cp);
    return;
  }
  if (store != SystemSettingsStore::kStored) {
    // Nothing is deleted while the year is not stored.
    ShowFileWriteError(this, GetSystemSettingsPath());
    return;
  }
  // The absence worker must not recompute from absences being rewritten.
  PauseAbsenceWorker();
  bool ok = true;
  (void)DeleteAbsencesBefore(year, ok);
  ResumeAbsenceWorker();
  if (!ok) ShowFileWriteError(this, GetAbsencesPath());
  accept();
}

int DeleteAbsencesBefore(int year, bool& ok) {
  ok = true;
  int changed = 0;
  const auto old = [year](const AbsenceItem& item) { return item.First().year < year; };
  const int count = TableRecordCount(kTableStaff);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t employee = TableRecordIdAt(kTableStaff, n);
    if (employee == 0 || std::ranges::none_of(LoadEmployeeAbsenceList(employee), old)) continue;
    // The old ones go from the lines as the file holds them at the write:
    // what another copy of the program stored since the look stays.
    bool removed = false;
    const bool written = UpdateOwnerAbsences(employee, [&](std::vector<AbsenceItem>& list) {
      removed = std::erase_if(list, old) > 0;
      if (removed)
        std::ranges::stable_sort(list, [](const AbsenceItem& a, const AbsenceItem& b) {
          return CompareAbsenceItems(a, b) < 0;
        });
    });
    if (!written)
      ok = false;
    else if (removed)
      ++changed;
  }
  return changed;
}

}  // namespace personnel
