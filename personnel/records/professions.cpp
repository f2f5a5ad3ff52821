/*
 * Walks the classifier file entry by entry and offers its codes in combos and lists, from class
 * down to profession. One list and one read position serve all callers; the list stays open while
 * users are counted or the program holds it. In the chooser, each level's handler stores its code
 * in the remembered path, fills the next level with that code as prefix, and calls the next
 * handler. The fills block signals, so this chain of direct calls is what carries a change down to
 * the professions.
 */
#include "personnel/records/professions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

constexpr std::size_t kEntrySize = 2048;
constexpr std::size_t kMaxItemText = 298;
constexpr std::size_t kMaxCode = 15;

// Openings not yet matched by a close. A failed opening counts too, so its user still has to
// close.
int openCount = 0;
bool programHolds = false;
// Index of the entry read last, shared by all readers: a second walk started inside a first one
// would move the first one's place.
std::uint32_t position = 0;

// The code of a drop-down item: its text up to the first blank; empty for
// "Всички" or when nothing is chosen.
std::string ItemCode(const QComboBox* combo) {
  // Object 0 marks "Всички", so the levels below get an empty code and can fall back to a wider
  // prefix.
  if (combo->currentIndex() < 0 || ItemObject(combo, combo->currentIndex()) == 0) return {};
  const std::string text = ControlText(combo);
  return text.substr(0, text.find(' '));
}

std::string Clip(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, std::min(n, text.size())));
}

// The entries of the level under the prefix, in file order, each with
// whether its first level characters match those of the selected code.
template <class Add>
void ForEachEntry(int level, std::string_view prefix, std::string_view selected, Add add) {
  std::array<std::uint8_t, kEntrySize> entry{};
  for (bool more = FirstProfession(entry); more; more = NextProfession(entry)) {
    const std::string code = GetFieldText(entry, kClassifierFieldCode);
    // The level is the length of the code, blank included: "2321 6001" has nine characters and
    // belongs to level 9.
    if (int(code.size()) != level || !code.starts_with(prefix)) continue;
    const std::string text =
        Clip(code + "  " + GetFieldText(entry, kClassifierFieldName), kMaxItemText);
    const std::size_t n = std::size_t(level);
    // The text starts with the code, so its first n characters are the code itself. At level 2 a
    // selected "2321" is cut to "23" and matches "23", while a selected "2" stays "2" and matches
    // nothing.
    add(text, GetRecordId(entry), Clip(selected, n) == Clip(text, n));
  }
}

}  // namespace

// Reopening sends the shared position back to the start, so a walk in progress elsewhere must not
// be continued after it.
bool OpenProfessionFile() {
  ++openCount;
  CloseProfessionCodeList();
  position = 0;
  return OpenProfessionCodeList(ExpandDataPath("./NCProff.dat"));
}

void CloseProfessionFile() {
  // The count stops at zero; a surplus close cannot eat up a later user's opening.
  if (openCount > 0) --openCount;
  if (openCount > 0 || programHolds) return;
  CloseProfessionCodeList();
  position = 0;
}

// Repeating the present state does nothing. Releasing the hold closes the list only when no user
// has it open; otherwise the last user's close does that.
void HoldProfessionFile(bool hold) {
  if (hold == programHolds) return;
  programHolds = hold;
  if (hold) {
    CloseProfessionCodeList();
    position = 0;
    (void)OpenProfessionCodeList(ExpandDataPath("./NCProff.dat"));
  } else if (openCount == 0) {
    CloseProfessionCodeList();
    position = 0;
  }
}

bool FirstProfession(std::span<std::uint8_t> entry) {
  position = 0;
  return ReadProfessionAt(position, entry);
}

// The position moves before the read, even past the end, so a walk has to begin with
// FirstProfession.
bool NextProfession(std::span<std::uint8_t> entry) {
  ++position;
  return ReadProfessionAt(position, entry);
}

void FillProfessionCombo(QComboBox* combo, int level, std::string_view prefix,
                         std::string_view selected) {
  // Without the block, clearing and selecting would run the change handler on a half-filled combo.
  // The caller therefore runs the next step itself.
  const QSignalBlocker block(combo);
  combo->clear();
  AddItem(combo, "Всички"_cp, 0);
  int chosen = -1;
  ForEachEntry(level, prefix, selected, [&](const std::string& text, std::uint32_t id, bool match) {
    AddItem(combo, text, id);
    if (match) chosen = combo->count() - 1;
  });
  // Item 0 is "Всички", so index 1 is the first real entry, present only when the count is at
  // least 2.
  if (chosen < 0) chosen = combo->count() >= 2 ? 1 : 0;
  combo->setCurrentIndex(chosen);
}

void FillProfessionList(QListWidget* list, int level, std::string_view prefix,
                        std::string_view selected) {
  const QSignalBlocker block(list);
  list->clear();
  // Kept as a pointer, not a row: in a sorted list, later insertions shift the rows but not the
  // item's address.
  QListWidgetItem* chosen = nullptr;
  ForEachEntry(level, prefix, selected, [&](const std::string& text, std::uint32_t id, bool match) {
    auto* item = new QListWidgetItem(FromCp1251(text));
    item->setData(Qt::UserRole, qlonglong(id));
    list->addItem(item);
    if (match) chosen = item;
  });
  // A sorted list has put the first entry where its text belongs.
  if (!chosen && list->count() > 0) chosen = list->item(0);
  if (chosen) list->setCurrentItem(chosen);
}

ProfessionPath& RememberedProfessionPath() {
  static ProfessionPath path;
  return path;
}

TFSelProff::TFSelProff(QWidget* owner)
    : FormBase(owner, "FSelProff", " Код на професията по НКПД"_cp) {
  CmbGroup1 = MakeControl<QComboBox>(this, "CmbGroup1");
  CmbGroup2 = MakeControl<QComboBox>(this, "CmbGroup2");
  CmbGroup3 = MakeControl<QComboBox>(this, "CmbGroup3");
  LeftList = MakeControl<QListWidget>(this, "LeftList");
  RightList = MakeControl<QListWidget>(this, "RightList");
  // Only the professions are sorted, by text and so by code; the unit groups keep the file's
  // order.
  RightList->setSortingEnabled(true);
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(MakeControl<QLabel>(this, "Label1", "Клас"_cp), 0, 0);
  grid->addWidget(CmbGroup1, 0, 1);
  grid->addWidget(MakeControl<QLabel>(this, "Label2", "Подклас"_cp), 1, 0);
  grid->addWidget(CmbGroup2, 1, 1);
  grid->addWidget(MakeControl<QLabel>(this, "Label3", "Група"_cp), 2, 0);
  grid->addWidget(CmbGroup3, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* lists = new QHBoxLayout;
  lists->addWidget(LeftList, 1);
  lists->addWidget(RightList, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(lists, 1);
  layout->addLayout(buttons);
  resize(760, 480);

  connect(CmbGroup1, &QComboBox::currentIndexChanged, this, &TFSelProff::CmbGroup1Change);
  connect(CmbGroup2, &QComboBox::currentIndexChanged, this, &TFSelProff::CmbGroup2Change);
  connect(CmbGroup3, &QComboBox::currentIndexChanged, this, &TFSelProff::CmbGroup3Change);
  connect(LeftList, &QListWidget::itemClicked, this, &TFSelProff::LeftListClick);
  // This covers moves by keyboard as well as by mouse. A click on another row may fill the right
  // list twice, with the same result.
  connect(LeftList, &QListWidget::currentRowChanged, this, &TFSelProff::LeftListClick);
  connect(RightList, &QListWidget::itemDoubleClicked, this, &TFSelProff::BtnOkClick);
  connect(BtnOk, &QPushButton::clicked, this, &TFSelProff::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  FillProfessionCombo(CmbGroup1, 1, {}, RememberedProfessionPath().classCode);
  // The fill above emitted no signal, so the first pass down the levels is started by hand.
  CmbGroup1Change();
}

void TFSelProff::CmbGroup1Change() {
  ProfessionPath& path = RememberedProfessionPath();
  path.classCode = ItemCode(CmbGroup1);
  // The old subclass is only a wish: if it does not lie under the new class, the first entry is
  // taken instead.
  FillProfessionCombo(CmbGroup2, 2, path.classCode, path.subclass);
  CmbGroup2Change();
}

void TFSelProff::CmbGroup2Change() {
  ProfessionPath& path = RememberedProfessionPath();
  const std::string code = ItemCode(CmbGroup2);
  // "Всички" falls back to the class: under class "2" the prefix becomes "2" and the groups 211
  // and 232 are both offered.
  path.subclass = code.empty() ? path.classCode : code;
  FillProfessionCombo(CmbGroup3, 3, path.subclass, path.group);
  CmbGroup3Change();
}

void TFSelProff::CmbGroup3Change() {
  ProfessionPath& path = RememberedProfessionPath();
  const std::string code = ItemCode(CmbGroup3);
  path.group = code.empty() ? path.subclass : code;
  FillProfessionList(LeftList, 4, path.group, path.unitGroup);
  LeftListClick();
}

void TFSelProff::LeftListClick() {
  QListWidgetItem* item = LeftList->currentItem();
  // With no unit group, professions of an earlier one must not stay on offer. The remembered unit
  // group is left as it was.
  if (!item) {
    const QSignalBlocker block(RightList);
    RightList->clear();
    return;
  }
  ProfessionPath& path = RememberedProfessionPath();
  path.unitGroup = Clip(ToCp1251(item->text()), 4);
  FillProfessionList(RightList, 9, path.unitGroup, path.code);
}

void TFSelProff::BtnOkClick() {
  QListWidgetItem* item = RightList->currentItem();
  // With no profession selected, OK does nothing and the dialog stays open.
  if (!item) return;
  RememberedProfessionPath().code = Clip(ToCp1251(item->text()), 9);
  accept();
}

bool ChooseProfessionCode(QWidget* card, QLineEdit* edit) {
  std::string text = ToCp1251(edit->text());
  TrimSpaces(text);
  text = Clip(text, kMaxCode);
  ProfessionPath& path = RememberedProfessionPath();
  if (!text.empty()) {
    // The path must be set before the chooser is built, since its constructor reads it. "2321
    // 6002" gives "2", "23", "232" and "2321"; a shorter text leaves the deeper levels as
    // remembered. Cancelling does not restore the earlier path.
    path.classCode = text.substr(0, 1);
    if (text.size() > 1) path.subclass = text.substr(0, 2);
    if (text.size() > 2) path.group = text.substr(0, 3);
    if (text.size() > 3) path.unitGroup = text.substr(0, 4);
    path.code = text;
  }
  TFSelProff chooser(card);
  if (chooser.ShowModal() != QDialog::Accepted) return false;
  // The path is a reference to the shared one, so it now holds the code that BtnOkClick stored.
  edit->setText(FromCp1251(path.code));
  edit->selectAll();
  edit->setFocus();
  return true;
}

}  // namespace personnel
