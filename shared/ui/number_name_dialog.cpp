#include "shared/ui/number_name_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "shared/ui/field_checks.h"

namespace {
constexpr std::int32_t kTableRecapGroups = 1150;
constexpr std::size_t kMaxText = 255;
}  // namespace

TFEditNumberAndName::TFEditNumberAndName(QWidget* owner, std::int32_t tableId,
                                         std::int16_t numberTag, std::int16_t nameTag,
                                         RecordSpan record)
    : FormBase(owner, "FEditNumberAndName",
               tableId == kTableRecapGroups ? " Рекапитулационна група"_cp.view()
                                            : " Номер и име"_cp.view()),
      numberTag_(numberTag),
      nameTag_(nameTag),
      record_(record) {
  auto* LNumber = MakeControl<QLabel>(this, "LNumber", "Номер"_cp);
  auto* LName = MakeControl<QLabel>(this, "LName", "Име"_cp);
  EditNumber = MakeControl<QLineEdit>(this, "EditNumber");
  EditName = MakeControl<QLineEdit>(this, "EditName");
  SetControlText(EditNumber, GetFieldText(record, numberTag).substr(0, kMaxText));
  SetControlText(EditName, GetFieldText(record, nameTag).substr(0, kMaxText));
  auto* grid = new QGridLayout;
  grid->addWidget(LNumber, 0, 0);
  grid->addWidget(EditNumber, 0, 1);
  grid->addWidget(LName, 1, 0);
  grid->addWidget(EditName, 1, 1);

  auto* BOk = MakeControl<QPushButton>(this, "BOk", "ОК"_cp);
  auto* BCancel = MakeControl<QPushButton>(this, "BCancel", "Отказ"_cp);
  BOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BOk);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(BOk, &QPushButton::clicked, this, &TFEditNumberAndName::BOkClick);
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFEditNumberAndName::BOkClick() {
  std::string number, name;
  if (!CheckEditValue(number, EditNumber, "Номер"_cp, ValueType::NUMBER, true)) return;
  SetFieldText(record_, numberTag_, number, 0);
  if (!CheckEditValue(name, EditName, "Име"_cp, ValueType::TEXT, true)) return;
  SetFieldText(record_, nameTag_, name, 0);
  accept();
}

bool EditNumberAndName(QWidget* owner, std::int32_t tableId, std::int16_t numberTag,
                       std::int16_t nameTag, RecordSpan record) {
  TFEditNumberAndName form(owner, tableId, numberTag, nameTag, record);
  return form.ShowModal() == QDialog::Accepted;
}
