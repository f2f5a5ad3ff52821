/*
 * Lets the user put the employees in a new order, by dragging or by typing a position, and stores
 * it as the staff order. The list holds record ids as item data, and that data, not the text, is
 * what counts: the lines are rebuilt from it and the save collects it from top to bottom. The ids
 * as first listed are kept so that an unchanged order is not written.
 */
#include "personnel/records/user_sort.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"

namespace personnel {

// An empty first or middle name adds no space of its own, so no double spaces appear between the
// names.
std::string StaffOrderLine(int position, std::uint32_t staffId) {
  std::string line = std::to_string(position) + "  ";
  for (const FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName}) {
    const std::string name = TableGetFieldText(kTableStaff, staffId, tag);
    if (!name.empty()) line += name + " ";
  }
  return line + TableGetFieldText(kTableStaff, staffId, kStaffFieldLastName);
}

TFUserSort::TFUserSort(QWidget* owner)
    : FormBase(owner, "FUserSort", " Пренареждане на служителите"_cp) {
  auto* layout = new QVBoxLayout(this);
  LBStaff = MakeControl<QListWidget>(this, "LBStaff");
  LBStaff->setMinimumSize(360, 360);
  // A drag moves the item; the numbers follow at the next "Премести".
  LBStaff->setDragDropMode(QAbstractItemView::InternalMove);
  layout->addWidget(LBStaff, 1);
  auto* move = new QHBoxLayout;
  ENumber = MakeControl<QLineEdit>(this, "ENumber");
  SetControlText(ENumber, "1");
  auto* btnMove = MakeControl<QPushButton>(this, "BtnMove", "Премести"_cp);
  move->addWidget(ENumber);
  move->addWidget(btnMove);
  move->addStretch();
  layout->addLayout(move);
  QPushButton* save = AddOkCancelButtons(*this, layout, "BSave", "ОК"_cp, "BtnCancel");
  SetCaption(Control<QPushButton>("BtnCancel"), "Изход"_cp);
  connect(LBStaff, &QListWidget::itemClicked, this, [this] { LBStaffClick(); });
  connect(btnMove, &QPushButton::clicked, this, &TFUserSort::BtnMoveClick);
  connect(save, &QPushButton::clicked, this, &TFUserSort::BSaveClick);
  FillStaffOrderList();
}

void TFUserSort::FillStaffOrderList() {
  LBStaff->clear();
  for (const std::uint32_t id : GetStaffOrder()) {
    // The line number comes from the items already in the list, so a skipped id leaves no gap:
    // with ids 5, 0, 7 and none deleted, the lines are numbered 1 and 2.
    if (id == 0 || TableIsDeleted(kTableStaff, id)) continue;
    AddItem(LBStaff, StaffOrderLine(LBStaff->count() + 1, id), id);
  }
  if (LBStaff->count() > 0) LBStaff->setCurrentRow(0);
  // The snapshot is taken from the list, without the skipped ids, so the save compares like with
  // like.
  shown_.clear();
  for (int i = 0; i < LBStaff->count(); ++i) shown_.push_back(std::uint32_t(ItemObject(LBStaff, i)));
}

void TFUserSort::RenumberLines() {
  for (int i = 0; i < LBStaff->count(); ++i)
    LBStaff->item(i)->setText(
        FromCp1251(StaffOrderLine(i + 1, std::uint32_t(ItemObject(LBStaff, i)))));
}

void TFUserSort::LBStaffClick() {
  SetControlText(ENumber, std::to_string(LBStaff->currentRow() + 1));
}

void TFUserSort::BtnMoveClick() {
  const int count = LBStaff->count();
  if (count < 2) return;
  const std::optional<std::int64_t> number = ParseInt64(CopyTrimmedText(ControlText(ENumber), 32));
  if (!number) return;
  // Positions are typed from 1 and rows count from 0. In a list of 5, typing 5 gives row 4 and is
  // accepted, while 6 gives 5 and brings the message; a number below 1 is ignored without one.
  const std::int64_t target = *number - 1;
  if (target < 0) return;
  if (target >= count) {
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                     std::string("Максималната позиция е "_cp) + std::to_string(count));
    return;
  }
  const int from = LBStaff->currentRow();
  if (from < 0 || from == int(target)) return;
  // `takeItem` hands the item over to the caller and `insertItem` gives it back to the list. With
  // the item out, the other rows close up, so it lands at exactly the target row whether it moves
  // up or down.
  QListWidgetItem* item = LBStaff->takeItem(from);
  LBStaff->insertItem(int(target), item);
  LBStaff->setCurrentRow(int(target));
  if (LBStaff->currentRow() != int(target)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни!"_cp);
    return;
  }
  RenumberLines();
}

void TFUserSort::BSaveClick() {
  if (LBStaff->count() == 0) return;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < LBStaff->count(); ++i) ids.push_back(std::uint32_t(ItemObject(LBStaff, i)));
  // The order left as shown is no change of the user's: Staff.ndx stays as
  // the file, or another program's store, has it.
  if (ids != shown_) SetStaffOrder(ids);
  accept();
}

}  // namespace personnel
