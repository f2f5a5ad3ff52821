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
constexpr std::size_t kMaxText = 255;
}  // namespace

TFEditNumberAndName::TFEditNumberAndName(QWidget* owner, TableId tableId, FieldTag numberTag,
                                         FieldTag nameTag, RecordSpan record)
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
  if (record_.size() > kRecordHeaderSize && GetRecordId(record_) != 0)
    shown_.Note(this, record_, [this](RecordSpan r) { return StoreControls(r); });
}

bool TFEditNumberAndName::StoreControls(RecordSpan record) {
  std::string number, name;
  if (!CheckEditValue(number, EditNumber, "Номер"_cp, ValueType::NUMBER, true) &&
      FailedCheckStops())
    return false;
  SetFieldText(record, numberTag_, number, 0);
  if (!CheckEditValue(name, EditName, "Име"_cp, ValueType::TEXT, true) && FailedCheckStops())
    return false;
  SetFieldText(record, nameTag_, name, 0);
  return true;
}

void TFEditNumberAndName::BOkClick() {
  shown_.StoreAndClose(*this, record_, [this](RecordSpan r) { return StoreControls(r); });
}

bool EditNumberAndName(QWidget* owner, TableId tableId, FieldTag numberTag, FieldTag nameTag,
                       RecordSpan record) {
  TFEditNumberAndName form(owner, tableId, numberTag, nameTag, record);
  return form.ShowModal() == QDialog::Accepted;
}
