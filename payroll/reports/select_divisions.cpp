/*
 * Lets the user pick an employer and tick some of his divisions, and hands the choice back through
 * two references to the owner's variables. The constructor fills the employers and selects the
 * owner's present one; each change of employer has FillDivisions build the list again. The ticks
 * live only in the list until BtnOkClick copies them out.
 */
#include "payroll/reports/select_divisions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string>

#include "platform/codepage.h"
#include "shared/records/division_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"

// Both values are kept as references, so the owner's variables must outlive the form.
TFSelStaf::TFSelStaf(QWidget* owner, std::vector<std::uint32_t>& divisions, std::uint32_t& employer)
    : FormBase(owner, "FSelStaf", " Подбор на отдели"_cp),
      divisions_(divisions),
      employer_(employer) {
  CmbFirm = MakeControl<QComboBox>(this, "CmbFirm");
  DivisionList = MakeControl<QListWidget>(this, "DivisionList");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);

  QHBoxLayout* images = MakeCheckImages(this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CmbFirm);
  layout->addWidget(DivisionList, 1);
  layout->addLayout(images);
  layout->addLayout(buttons);
  resize(320, 360);

  // Every employer in table order; "Всички" first when there are several.
  const int employers = TableRecordCount(kTableEmployers);
  if (employers > 1) AddItem(CmbFirm, "Всички"_cp, 0);
  // A single employer leaves no entry for 0, so the value is set to his id for the search below to
  // find him. This writes to the owner's variable at once, before OK.
  if (employers == 1) employer_ = TableRecordIdAt(kTableEmployers, 0);
  for (int n = 0; n < employers; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    AddItem(CmbFirm, TableGetFieldText(kTableEmployers, id, kEmployerFieldName), id);
  }
  CmbFirm->setCurrentIndex(FindItemObject(CmbFirm, employer_));
  // Called directly because the combo's signal is not connected yet.
  FillDivisions();

  connect(CmbFirm, &QComboBox::currentIndexChanged, this, [this] { CmbFirmChange(); });
  connect(Control<QToolButton>("ImageCheck"), &QToolButton::clicked, this,
          [this] { ImageCheckClick(); });
  connect(Control<QToolButton>("ImageUncheck"), &QToolButton::clicked, this,
          [this] { ImageUncheckClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelStaf::FillDivisions() {
  DivisionList->clear();
  const int index = CmbFirm->currentIndex();
  if (index < 0) return;
  const auto employer = static_cast<std::uint32_t>(ItemObject(CmbFirm, index));
  // With all employers chosen there are no divisions to pick, and the list stays empty.
  if (employer == 0) return;
  for (int n = 0; n < TableRecordCount(kTableDivisions); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableDivisions, n);
    if (static_cast<std::uint32_t>(
            TableGetFieldInt(kTableDivisions, id, kDivisionFieldEmployer, 4)) != employer)
      continue;
    // An empty choice stands for all, so every division starts ticked. After a change of employer
    // the ids are still those given by the owner.
    const bool checked = divisions_.empty() ||
                         std::find(divisions_.begin(), divisions_.end(), id) != divisions_.end();
    AddCheckItem(DivisionList, TableGetFieldText(kTableDivisions, id, kDivisionFieldName), id,
                 checked);
  }
}

void TFSelStaf::CmbFirmChange() {
  FillDivisions();
}

void TFSelStaf::ImageCheckClick() {
  CheckAllItems(DivisionList, true);
}

void TFSelStaf::ImageUncheckClick() {
  CheckAllItems(DivisionList, false);
}

void TFSelStaf::BtnOkClick() {
  const int index = CmbFirm->currentIndex();
  // With no employer selected OK does nothing and the form stays open.
  if (index < 0) return;
  employer_ = static_cast<std::uint32_t>(ItemObject(CmbFirm, index));
  divisions_.clear();
  if (employer_ != 0) {
    bool all = true;
    for (int i = 0; i < DivisionList->count(); ++i) {
      if (DivisionList->item(i)->checkState() == Qt::Checked)
        divisions_.push_back(static_cast<std::uint32_t>(ItemObject(DivisionList, i)));
      else
        all = false;
    }
    // Everything ticked is stored as the empty list: of three divisions, two ticked give two ids,
    // three ticked give none. A division added later is then included too.
    if (all) divisions_.clear();
  }
  accept();
}
