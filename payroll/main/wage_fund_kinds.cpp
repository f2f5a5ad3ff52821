#include "payroll/main/wage_fund_kinds.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/messages.h"
#include "shared/ui/write_failures.h"

namespace {

// The full name of a kind (field 6), at most 127 characters.
std::string FullName(std::uint32_t code) {
  std::array<char, 128> buffer{};
  return std::string(buffer.data(),
                     TableGetFieldString(kTablePaymentKinds, code, kKindFieldFullName, buffer));
}

}  // namespace

TFSelFRZ::TFSelFRZ(QWidget* owner) : FormBase(owner, "FSelFRZ", " Пера, изплащани от ФРЗ"_cp) {
  CheckListBox = MakeControl<QListWidget>(this, "CheckListBox");
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CheckListBox, 1);
  layout->addLayout(buttons);
  resize(420, 480);

  FillKinds();

  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelFRZ::FillKinds() {
  struct Item {
    std::string name;
    std::uint32_t code;
    bool checked;
  };
  std::vector<Item> items;
  {
    std::lock_guard lock(PaymentKindCatalogueMutex());
    // Every entry, deleted kinds too; deductions and the kinds of the
    // social-expense fund (and any higher fund type) stay out.
    for (const PaymentKind& kind : PaymentKinds()) {
      if (kind.kind == kKindDeduction) continue;
      if (kind.kind == kKindAccrual && kind.fundType >= 2) continue;
      items.push_back({FullName(kind.code), kind.code, kind.fundType == 1});
    }
  }
  // The list is sorted by its texts.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.name < b.name; });
  for (const Item& item : items) {
    AddItem(CheckListBox, item.name, item.code);
    QListWidgetItem* row = CheckListBox->item(CheckListBox->count() - 1);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
    shown_.Keep(item.code, item.checked);
  }
}

void TFSelFRZ::BtnOkClick() {
  failed_.clear();
  for (int i = 0; i < CheckListBox->count(); ++i) {
    const auto code = std::uint32_t(ItemObject(CheckListBox, i));
    const bool checked = CheckListBox->item(i)->checkState() == Qt::Checked;
    if (!shown_.Changed(code, checked)) continue;
    RecordBuffer record{};
    // A kind gone from the file meanwhile (another program removed it) is
    // not stored either.
    if (!TableReadRecord(kTablePaymentKinds, code, record)) {
      failed_.push_back(code);
      continue;
    }
    const RecordBuffer read = record;
    if (checked)
      SetFieldText(record, kKindFieldFundType, "1", record.size());
    else
      SetField(record, kKindFieldFundType, nullptr, 0, record.size());
    // The catalogue says what the file holds: it follows a stored record
    // only.
    if (!TableUpdateRecord(kTablePaymentKinds, read, record)) {
      failed_.push_back(code);
      continue;
    }
    // A kind the catalogue does not hold has no entry to follow.
    static_cast<void>(SetPaymentKindFundType(code, checked ? 1 : 0));
    shown_.Keep(code, checked);
  }
  if (!failed_.empty()) {
    std::string codes;
    for (const std::uint32_t code : failed_)
      codes += (codes.empty() ? "" : ", ") + StrPrintf("%u", code);
    const int error = TableLastWriteError(kTablePaymentKinds);
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Грешка при запис във файла"_cp,
                     TableFileText(kTablePaymentKinds, kSalariesTables),
                     failed_.size() == 1
                         ? std::string("Не е съхранено перото с код "_cp) + codes + "."
                         : std::string("Не са съхранени перата с кодове "_cp) + codes + ".",
                     FileErrorLine(error));
  }
  accept();
}
