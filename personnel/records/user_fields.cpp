/*
 * Lets the user edit the list of added employee fields in a working copy and writes the
 * differences to the staff table on save. The list dialog loads the stored descriptors, keeps
 * their bytes by tag as a snapshot, and hands a copy of one descriptor at a time to a second
 * dialog, which changes it on OK. The save compares three states: the snapshot, the working copy
 * and the table as it is then. Changes are merged by byte range, so edits of different parts by
 * two programs both survive, while clashing edits of one part are refused.
 */
#include "personnel/records/user_fields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/write_failures.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// The text of a descriptor's zero-terminated area.
std::string AreaText(const ColumnDescriptor& field, std::size_t at, std::size_t room) {
  // The search stops at the end of the area, so an area with no zero in it gives all `room` bytes
  // and nothing past them.
  const auto* begin = &field.bytes[at];
  const auto* end = std::find(begin, begin + room, std::uint8_t{0});
  return std::string(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
}

// Zeroes the area and writes the text into it, a zero after it.
void PutAreaText(ColumnDescriptor& field, std::size_t at, std::size_t room, std::string_view text) {
  std::fill_n(field.bytes.begin() + std::ptrdiff_t(at), room, std::uint8_t{0});
  // One byte of the room is kept for the closing zero: a name of 32 bytes fits the 33 whole, and a
  // longer one is cut to 32.
  std::memcpy(&field.bytes[at], text.data(), std::min(text.size(), room - 1));
}

constexpr std::size_t kNameRoom = kColumnDescriptorSize - kUserFieldNameAt;  // 33
constexpr std::size_t kCodeRoom = kUserFieldNameAt - kUserFieldCodeAt;       // 17

// The parts of a descriptor its user changes apart, each [begin, end): the
// value type and length, the attributes and what follows them, the code
// name, the name.
constexpr std::pair<std::size_t, std::size_t> kFieldParts[] = {
    {2, 4},
    {4, kUserFieldCodeAt},
    {kUserFieldCodeAt, kUserFieldNameAt},
    {kUserFieldNameAt, kColumnDescriptorSize}};

enum class PartMerge { kMerged, kConflict };

// The parts the user changed from `shown` to `now` put over `stored`; a part
// another program changed otherwise meanwhile is a conflict.
PartMerge MergeFieldParts(const ColumnDescriptor& shown, const ColumnDescriptor& now,
                          ColumnDescriptor& stored) {
  const auto part = [](const ColumnDescriptor& d, std::pair<std::size_t, std::size_t> p) {
    return std::span(d.bytes).subspan(p.first, p.second - p.first);
  };
  // The whole check comes before any copying, so a conflict in a later part leaves `stored` as it
  // was. A part passes when the user left it alone, when the table already holds the same bytes as
  // his, or when nobody else touched it. Bytes 0 and 1 lie in no part and are neither compared nor
  // copied.
  for (const auto& p : kFieldParts) {
    const auto was = part(shown, p), mine = part(now, p), held = part(stored, p);
    if (std::ranges::equal(was, mine) || std::ranges::equal(held, mine)) continue;
    if (!std::ranges::equal(held, was)) return PartMerge::kConflict;
  }
  // Example: the user made the code "РЪСТ" into "РЪСТ2", while the table's name went from "Ръст"
  // to "Височина". The name is equal in `shown` and `now` and is skipped, the code is copied, and
  // `stored` ends with "Височина" and "РЪСТ2".
  for (const auto& p : kFieldParts)
    if (!std::ranges::equal(part(shown, p), part(now, p)))
      std::ranges::copy(part(now, p), stored.bytes.begin() + std::ptrdiff_t(p.first));
  return PartMerge::kMerged;
}

std::string FieldName(const ColumnDescriptor& field) {
  return AreaText(field, kUserFieldNameAt, kNameRoom);
}

bool IsUserField(FieldTag tag) {
  return tag.Number() >= kStaffFieldFirstUserColumn.Number();
}

// The trimmed text of an edit; empty after "Непълни данни!" with the focus
// on the edit.
std::string RequiredText(QWidget* form, QLineEdit* edit) {
  // A text of blanks alone counts as missing, and the caller must stop on an empty result.
  std::string text = ToCp1251(edit->text());
  TrimSpaces(text);
  if (text.empty()) {
    ShowMessageLines(form, MB_OK | MB_ICONERROR, nullptr, "Непълни данни!"_cp);
    edit->setFocus();
  }
  return text;
}

}  // namespace

const std::vector<UserFieldDataType>& UserFieldDataTypes() {
  static const std::vector<UserFieldDataType> types = {
      {0, "Произволен текст"_cp},
      {31, "Дата"_cp},
      {10, "Цяло число"_cp},
      {12, "Дробно число (за суми)"_cp},
  };
  return types;
}

std::vector<ColumnDescriptor> StaffUserFields() {
  std::vector<ColumnDescriptor> fields;
  ColumnDescriptor column;
  // The descriptor as stored: the heading's copy lacks a " (лв.)" ending.
  ColumnDescriptor stored;
  for (int n = 0; TableGetColumnAt(kTableStaff, n, column); ++n)
    if (IsUserField(column.Tag()) && TableGetColumn(kTableStaff, column.Tag(), stored))
      fields.push_back(stored);
  return fields;
}

// ---- TFUserField -----------------------------------------------------------------

TFUserField::TFUserField(QWidget* owner, ColumnDescriptor& field)
    : FormBase(owner, "FUserField", " Потребителско поле"_cp), field_(field) {
  auto* LblName = MakeControl<QLabel>(this, "LblName", "Име на полето"_cp);
  auto* LblCode = MakeControl<QLabel>(this, "LblCode", "Мнемоничен код"_cp);
  auto* LblDataType = MakeControl<QLabel>(this, "LblDataType", "Тип на данните"_cp);
  EditName = MakeControl<QLineEdit>(this, "EditName");
  EditCode = MakeControl<QLineEdit>(this, "EditCode");
  CmbDataType = MakeControl<QComboBox>(this, "CmbDataType");
  // The edits count characters and 1251 uses one byte for each, so these limits also keep the
  // texts within their areas in the descriptor.
  EditName->setMaxLength(kUserFieldNameLength);
  EditCode->setMaxLength(kUserFieldCodeLength);
  SetControlText(EditName, FieldName(field));
  SetControlText(EditCode, AreaText(field, kUserFieldCodeAt, kCodeRoom));
  for (const UserFieldDataType& type : UserFieldDataTypes())
    AddItem(CmbDataType, type.caption, type.valueType);
  CmbDataType->setCurrentIndex(FindItemObject(CmbDataType, field.ValueType()));

  auto* grid = new QGridLayout;
  grid->addWidget(LblName, 0, 0);
  grid->addWidget(EditName, 0, 1);
  grid->addWidget(LblCode, 1, 0);
  grid->addWidget(EditCode, 1, 1);
  grid->addWidget(LblDataType, 2, 0);
  grid->addWidget(CmbDataType, 2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  QPushButton* BtnOk = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  connect(BtnOk, &QPushButton::clicked, this, &TFUserField::BtnOkClick);
  resize(360, 150);
}

void TFUserField::BtnOkClick() {
  // Both texts are checked before the first byte is written, so a refusal leaves the caller's
  // descriptor untouched and the dialog open. With both missing only the name is reported.
  const std::string name = RequiredText(this, EditName);
  if (name.empty()) return;
  const std::string code = RequiredText(this, EditCode);
  if (code.empty()) return;
  PutAreaText(field_, kUserFieldNameAt, kNameRoom, name);
  PutAreaText(field_, kUserFieldCodeAt, kCodeRoom, code);
  // With no item chosen the index is -1 and the field gets type 0, free text.
  const int chosen = CmbDataType->currentIndex();
  field_.SetValueType(chosen < 0 ? 0 : std::uint8_t(ItemObject(CmbDataType, chosen)));
  accept();
}

// ---- TFFields --------------------------------------------------------------------

TFFields::TFFields(QWidget* owner)
    : FormBase(owner, "FFields", " Потребителски полета"_cp), fields_(StaffUserFields()) {
  LBFields = MakeControl<QListWidget>(this, "LBFields");
  auto* BtnNew = MakeControl<QPushButton>(this, "BtnNew", "Ново поле..."_cp);
  auto* BtnEdit = MakeControl<QPushButton>(this, "BtnEdit", "Редактиране..."_cp);
  auto* BtnDelete = MakeControl<QPushButton>(this, "BtnDelete", "Изтриване"_cp);
  auto* BtnSave = MakeControl<QPushButton>(this, "BtnSave", "Запиши"_cp);
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnSave->setDefault(true);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(BtnNew);
  buttons->addWidget(BtnEdit);
  buttons->addWidget(BtnDelete);
  buttons->addStretch(1);
  buttons->addWidget(BtnSave);
  buttons->addWidget(BtnCancel);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(LBFields, 1);
  layout->addLayout(buttons);
  resize(420, 300);
  connect(BtnNew, &QPushButton::clicked, this, &TFFields::BtnNewClick);
  connect(BtnEdit, &QPushButton::clicked, this, &TFFields::BtnEditClick);
  connect(LBFields, &QListWidget::itemDoubleClicked, this, &TFFields::BtnEditClick);
  connect(BtnDelete, &QPushButton::clicked, this, &TFFields::BtnDeleteClick);
  connect(BtnSave, &QPushButton::clicked, this, &TFFields::BtnSaveClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The snapshot must be taken before the user can edit: the save judges by it what he changed or
  // deleted. A new field has no entry in it.
  for (const ColumnDescriptor& field : fields_) shown_.Keep(field.Tag().Number(), field.bytes);
  FillFieldList();
  if (LBFields->count() > 0) LBFields->setCurrentRow(0);
}

// Row n of the list stands for `fields_[n]`; the edit and delete handlers index the vector by the
// current row, so both must keep the same order. Clearing the list also drops the current row,
// which the callers set again.
void TFFields::FillFieldList() {
  LBFields->clear();
  for (const ColumnDescriptor& field : fields_)
    AddItem(LBFields, FieldName(field), field.Tag().Number());
}

void TFFields::BtnNewClick() {
  ColumnDescriptor field;
  PutAreaText(field, kUserFieldNameAt, kNameRoom, "Ново поле"_cp);
  PutAreaText(field, kUserFieldCodeAt, kCodeRoom, "МЕМО"_cp);
  TFUserField form(this, field);
  if (form.ShowModal() != QDialog::Accepted) return;
  // The missing tag is how the save tells a new field from a stored one. It goes to the end of
  // both the vector and the list, which keeps them parallel.
  fields_.push_back(field);
  AddItem(LBFields, FieldName(field), 0);
  LBFields->setCurrentRow(LBFields->count() - 1);
}

void TFFields::BtnEditClick() {
  const int at = LBFields->currentRow();
  if (at < 0 || std::size_t(at) >= fields_.size()) return;
  // The dialog works on a copy, put back only after OK. The tag is not edited, so the save can
  // still find the snapshot.
  ColumnDescriptor field = fields_[std::size_t(at)];
  TFUserField form(this, field);
  if (form.ShowModal() != QDialog::Accepted) return;
  fields_[std::size_t(at)] = field;
  LBFields->item(at)->setText(FromCp1251(FieldName(field)));
  LBFields->setCurrentRow(at);
}

void TFFields::BtnDeleteClick() {
  const int at = LBFields->currentRow();
  if (at < 0 || std::size_t(at) >= fields_.size()) return;
  const std::string first = std::string("Полето \""_cp.view()) +
                            FieldName(fields_[std::size_t(at)]) +
                            std::string("\" ще бъде изтрито от списъка."_cp.view());
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr, first,
                       "Заедно с това се изтриват и данните,"_cp,
                       "свързани с него (ако има такива)."_cp,
                       "Искате ли да продължите ?"_cp) != IDOK)
    return;
  // Only the working list loses the field here; the save notices that a stored tag is no longer
  // listed. A field never saved just disappears.
  fields_.erase(fields_.begin() + at);
  FillFieldList();
  // The same row stays current, now holding the next field, or the new last row is taken: deleting
  // row 2 of 3 leaves 2 rows and min(2, 1) = 1.
  if (LBFields->count() > 0) LBFields->setCurrentRow(std::min(at, LBFields->count() - 1));
}

void TFFields::BtnSaveClick() {
  bool changed = false, failed = false, removed = false, conflict = false;
  const auto done = [&](bool ok) {
    if (ok)
      changed = true;
    else
      failed = true;
  };
  const auto listed = [this](FieldTag tag) {
    return std::ranges::any_of(fields_,
                               [tag](const ColumnDescriptor& f) { return f.Tag() == tag; });
  };
  // The fields as the file holds them now; of them only those the user
  // deleted go, and only those he changed are written.
  FollowTableFiles();
  // Deletions go first so that a field added in the same session can take a freed tag. The loop
  // runs over a copy of the list, so removing columns does not disturb it.
  for (const ColumnDescriptor& stored : StaffUserFields())
    if (!listed(stored.Tag()) && shown_.Shows(stored.Tag().Number()))
      done(TableRemoveColumn(kTableStaff, stored));
  for (ColumnDescriptor& field : fields_) {
    ColumnDescriptor stored;
    if (field.Tag().IsNone()) {
      done(TableAddUserColumn(kTableStaff, field, kStaffFieldFirstUserColumn, kNoField));
    } else if (const auto* was = shown_.Find(field.Tag().Number()); was && *was != field.bytes) {
      // The parts the user changed go over the field as the file holds it
      // under the writer's lock; a field gone, or a part changed otherwise
      // meanwhile, is refused and told.
      ColumnDescriptor shownField;
      shownField.bytes = *was;
      // The lambda returns true on each path, even when it refuses the edit, so a refusal is not
      // counted as a failed write.
      const bool locked = TableWithWriteLock(kTableStaff, [&] {
        if (!TableGetColumn(kTableStaff, field.Tag(), stored)) {
          removed = true;
          return true;
        }
        if (MergeFieldParts(shownField, field, stored) == PartMerge::kConflict) {
          conflict = true;
          return true;
        }
        // When the merged descriptor equals the one in the table, nothing is written and `changed`
        // stays as it was. This happens when another program has already made the same edit.
        ColumnDescriptor held;
        if (TableGetColumn(kTableStaff, field.Tag(), held) && held.bytes == stored.bytes)
          return true;
        done(TableReplaceColumn(kTableStaff, stored));
        return true;
      });
      if (!locked) failed = true;
    }
  }
  // The messages come after the loop, outside the locked calls, and each is shown once however
  // many fields it concerns.
  if (removed) TellRecordRemoved(this);
  if (conflict)
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "Полето е променено от друга програма."_cp, "Промяната не е съхранена."_cp);
  if (failed) {
    // What could not be written stays as the file has it; the user is told.
    const TableDataContainer* staff = FindTable(kTableStaff);
    ShowFileWriteError(this, staff ? staff->Path() : std::filesystem::path("Staff.dat"));
  }
  // One successful change is enough for OK, even if another failed, because the result tells the
  // caller whether the table is different now.
  if (changed)
    accept();
  else
    reject();
}

bool ShowUserFields(QWidget* owner) {
  TFFields form(owner);
  return form.ShowModal() == QDialog::Accepted;
}

}  // namespace personnel
