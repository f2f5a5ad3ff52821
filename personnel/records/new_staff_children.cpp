// The page "Деца" of the employee card and TFEditChild, the dialog of one
// child.  The card's list of children is edited in memory; OK writes it as
// Children.stdf lines into the caller's buffer, and the caller stores them
// under the employee's RecordId (CommitEmployeeChildren).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

#include "personnel/agencies/nssi_data.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/new_staff_children.h"
#include "platform/codepage.h"
#include "shared/text/text_lines.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// Codes 5 and 6 are absent, so the position of an entry cannot stand for its code: "настойник" is
// the sixth entry but has code 8. The entry with a null caption closes the list and must stay
// last. A code added here also needs a case in ShortRelation, or the grid shows a blank cell for
// it.
constexpr ComboListEntry kChildRelations[] = {
    {1, "майка"_cp.c_str()},
    {2, "баща"_cp.c_str()},
    {3, "баба"_cp.c_str()},
    {4, "дядо"_cp.c_str()},
    {7, "лице, при което е настанено детето по чл. 26 ЗЗД"_cp.c_str()},
    {8, "настойник"_cp.c_str()},
    {9, "осиновител на дете до 5 г."_cp.c_str()},
    {10, "осиновителка на дете до 5 г."_cp.c_str()},
    {11, "сам осиновител на дете до 5 г."_cp.c_str()},
    {12, "съпруг на лице, при което е настанено детето по чл. 26 ЗЗД"_cp.c_str()},
    {13, "баща на дете до 8-годишна възраст"_cp.c_str()},
    {14, "осиновител на дете до 8-годишна възраст"_cp.c_str()},
    {0, nullptr},
};

// The shorter wording for the grid column "Служителят е"; the dialog shows the full captions of
// kChildRelations. A code without a case, 0 included, gives an empty text and not an error.
std::string_view ShortRelation(std::uint8_t code) {
  switch (code) {
    case 1:
      return "майка"_cp;
    case 2:
      return "баща"_cp;
    case 3:
      return "баба"_cp;
    case 4:
      return "дядо"_cp;
    case 7:
      return "чл. 26 от ЗЗД"_cp;
    case 8:
      return "настойник"_cp;
    case 9:
      return "осиновител"_cp;
    case 10:
      return "осиновителка"_cp;
    case 11:
      return "сам осиновител"_cp;
    case 12:
      return "съпруг"_cp;
    case 13:
      return "баща на дете до 8 г."_cp;
    case 14:
      return "осиновител на на дете до 8 г."_cp;
    default:
      return {};
  }
}

// The entry at index n names child number n + 1. The count of 16 is repeated in the dialog's
// constructor, in the loop that fills CmbChildNumber and in the range test on child_.number, so
// all three change together.
constexpr const char* kChildNumbers[] = {
    "Първо"_cp.c_str(),        "Второ"_cp.c_str(),          "Трето"_cp.c_str(),
    "Четвърто"_cp.c_str(),     "Пето"_cp.c_str(),           "Шесто"_cp.c_str(),
    "Седмо"_cp.c_str(),        "Осмо"_cp.c_str(),           "Девето"_cp.c_str(),
    "Десето"_cp.c_str(),       "Единадесето"_cp.c_str(),    "Дванадесето"_cp.c_str(),
    "Тринадесето"_cp.c_str(),  "Четиринадесето"_cp.c_str(), "Петнадесето"_cp.c_str(),
    "Шестнадесето"_cp.c_str(),
};

constexpr int kNameLength = 24;
// Limits the date edits and the certificate number as well as the personal numbers. QLineEdit
// applies its maximum length also to text set by the program, so a longer stored value would be
// cut when shown.
constexpr int kNumberLength = 10;

// The kinds of personal number of a child: "Няма", "ЕГН", "ЛНЧ"; of a parent:
// "ЕГН", "ЛНЧ".
constexpr std::uint8_t kChildEgn = 1;
// The parents' boxes have no "Няма" item, so the same kind of number has another value here than
// for the child: "ЕГН" is 0 for a parent and 1 for the child. The two constants are not
// interchangeable.
constexpr std::uint8_t kParentEgn = 0;

// The stored kind is the item's index. A value past the last item, such as the 255 that ChosenKind
// gives for no choice, becomes -1 and leaves the box without a selection.
void SelectKind(QComboBox* combo, std::uint8_t kind) {
  combo->setCurrentIndex(kind < combo->count() ? kind : -1);
}

// The reverse of SelectKind: an empty selection is stored as 255, which differs from every item of
// these boxes and is shown as an empty selection again the next time.
std::uint8_t ChosenKind(const QComboBox* combo) {
  return combo->currentIndex() < 0 ? std::uint8_t(255) : std::uint8_t(combo->currentIndex());
}

}  // namespace

// Tells "OK wrote a list with no children" from "nothing was written", since CardChildLinesLength
// is 0 in both cases. SaveChildLines sets it and CommitEmployeeChildren clears it. It is one flag
// for the whole program, which relies on one card being open at a time.
bool& ChildLinesWritten() {
  static bool written = false;
  return written;
}

// ---- TFEditChild -------------------------------------------------------------------

TFEditChild::TFEditChild(QWidget* owner, ChildRecord& child)
    : FormBase(owner, "FEditChild", " Данни за дете"_cp), child_(child) {
  // The constructor builds the controls, connects their signals and only then fills them from the
  // record. The names given to the controls matter: filling and BtnOkClick find most of them again
  // by these strings.
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  layout->addLayout(top);
  const auto edit = [](QWidget* parent, const char* name, int length) {
    auto* e = MakeControl<QLineEdit>(parent, name);
    e->setMaxLength(length);
    return e;
  };
  const auto label = [](QWidget* parent, const char* name, std::string_view caption,
                        QWidget* buddy) {
    auto* l = MakeControl<QLabel>(parent, name, caption);
    l->setBuddy(buddy);
    return l;
  };
  CmbRelation = MakeControl<QComboBox>(this, "CmbRelation");
  CmbChildNumber = MakeControl<QComboBox>(this, "CmbChildNumber");
  for (int n = 0; n < 16; ++n) AddItem(CmbChildNumber, kChildNumbers[n], n + 1);
  ChkTwin = MakeControl<QCheckBox>(this, "ChkTwin", " Детето е близнак"_cp);
  top->addWidget(label(this, "LblRelation", "Служителят е в качеството на"_cp, CmbRelation), 0, 0);
  top->addWidget(CmbRelation, 0, 1, 1, 3);
  top->addWidget(label(this, "LblChildNumber", "Дете"_cp, CmbChildNumber), 1, 0);
  top->addWidget(CmbChildNumber, 1, 1);
  top->addWidget(ChkTwin, 1, 2, 1, 2);
  const std::pair<const char*, std::string_view> names[] = {
      {"EditName", "Име"_cp}, {"EditSecondName", "Презиме"_cp}, {"EditLastName", "Фамилия"_cp}};
  int row = 2;
  // These three names must equal what BtnOkClick composes from "Edit", an empty prefix and "Name",
  // "SecondName" or "LastName".
  for (const auto& [name, caption] : names) {
    auto* e = edit(this, name, kNameLength);
    top->addWidget(label(this, (std::string("L") + name).c_str(), caption, e), row, 0);
    top->addWidget(e, row++, 1, 1, 3);
  }
  CmbEgnType = MakeControl<QComboBox>(this, "CmbEgnType");
  // The order of the items is the stored value: idKind is the index in this box, and kChildEgn
  // relies on "ЕГН" being second.
  AddItem(CmbEgnType, "Няма"_cp, 0);
  AddItem(CmbEgnType, "ЕГН"_cp, 1);
  AddItem(CmbEgnType, "ЛНЧ"_cp, 2);
  auto* egn = edit(this, "EditEgn", kNumberLength);
  top->addWidget(CmbEgnType, row, 0);
  top->addWidget(egn, row++, 1);
  auto* birth = edit(this, "EditBirthDate", kNumberLength);
  top->addWidget(label(this, "LblBirthDate", "Дата на раждане"_cp, birth), row, 0);
  top->addWidget(birth, row++, 1);

  auto* certificate = MakeControl<QGroupBox>(this, "GBCertificate", "Удостоверение за раждане"_cp);
  auto* cert = new QGridLayout(certificate);
  auto* document = edit(certificate, "EditDocument", kNumberLength);
  auto* documentDate = edit(certificate, "EditDocumentDate", kNumberLength);
  cert->addWidget(label(certificate, "LblDocument", "Номер"_cp, document), 0, 0);
  cert->addWidget(document, 0, 1);
  cert->addWidget(label(certificate, "LblDocumentDate", "Дата"_cp, documentDate), 0, 2);
  cert->addWidget(documentDate, 0, 3);
  layout->addWidget(certificate);

  // Both parents get the same set of controls, told apart by "Mother" or "Father" inside the name,
  // for example EditMotherSecondName or CmbFatherEgnType. The table of texts below and the
  // parents' loop in BtnOkClick spell the same names.
  for (const char* who : {"Mother", "Father"}) {
    const std::string w(who);
    auto* box = MakeControl<QGroupBox>(this, "GB" + w,
                                       w == "Mother" ? "Майка"_cp.view() : "Баща"_cp.view());
    auto* grid = new QGridLayout(box);
    int r = 0;
    for (const auto& [part, caption] :
         {std::pair{"Name", "Име"_cp.view()}, std::pair{"SecondName", "Презиме"_cp.view()},
          std::pair{"LastName", "Фамилия"_cp.view()}}) {
      auto* e = edit(box, ("Edit" + w + part).c_str(), kNameLength);
      grid->addWidget(label(box, ("Lbl" + w + part).c_str(), caption, e), r, 0);
      grid->addWidget(e, r++, 1);
    }
    // Here too the index is the stored kind, and kParentEgn relies on "ЕГН" being first.
    auto* kind = MakeControl<QComboBox>(box, "Cmb" + w + "EgnType");
    AddItem(kind, "ЕГН"_cp, 0);
    AddItem(kind, "ЛНЧ"_cp, 1);
    grid->addWidget(kind, r, 0);
    grid->addWidget(edit(box, ("Edit" + w + "Egn").c_str(), kNumberLength), r, 1);
    layout->addWidget(box);
  }

  QPushButton* ok = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  connect(ok, &QPushButton::clicked, this, &TFEditChild::BtnOkClick);
  connect(CmbEgnType, &QComboBox::currentIndexChanged, this, &TFEditChild::CmbEgnTypeChange);
  // Qt emits editingFinished when the edit loses the focus or Enter is pressed in it, not on each
  // typed character, so the birth date is derived from a finished number.
  connect(egn, &QLineEdit::editingFinished, this, &TFEditChild::EditEgnExit);

  // The record into the controls.
  FillComboFromList(CmbRelation, kChildRelations, child_.relation);
  // Numbers 1 to 16 map to indexes 0 to 15, so 3 selects "Трето" at index 2. A number outside the
  // range selects nothing, and BtnOkClick then stores 0 unless the user chooses one.
  CmbChildNumber->setCurrentIndex(child_.number >= 1 && child_.number <= 16 ? child_.number - 1
                                                                            : -1);
  ChkTwin->setChecked(child_.twin != 0);
  const std::pair<const char*, const std::string*> texts[] = {
      {"EditName", &child_.firstName},
      {"EditSecondName", &child_.secondName},
      {"EditLastName", &child_.lastName},
      {"EditEgn", &child_.personalNumber},
      {"EditBirthDate", &child_.birthDate},
      {"EditDocument", &child_.birthCertificate},
      {"EditDocumentDate", &child_.birthCertificateDate},
      {"EditMotherName", &child_.motherFirstName},
      {"EditMotherSecondName", &child_.motherSecondName},
      {"EditMotherLastName", &child_.motherLastName},
      {"EditMotherEgn", &child_.motherPersonalNumber},
      {"EditFatherName", &child_.fatherFirstName},
      {"EditFatherSecondName", &child_.fatherSecondName},
      {"EditFatherLastName", &child_.fatherLastName},
      {"EditFatherEgn", &child_.fatherPersonalNumber},
  };
  for (const auto& [name, text] : texts) SetControlText(Control(name), *text);
  SelectKind(CmbEgnType, child_.idKind);
  SelectKind(Control<QComboBox>("CmbMotherEgnType"), child_.motherIdKind);
  SelectKind(Control<QComboBox>("CmbFatherEgnType"), child_.fatherIdKind);
  // Called directly because Qt emits currentIndexChanged only when the index really changes. If
  // the stored kind is the one already selected, the signal does not come and the enabled state
  // would not be set from the record.
  CmbEgnTypeChange();
}

// A child with an ЕГН needs no typed birth date, certificate or parents, so these are disabled;
// disabling a group box disables the controls inside it. Their text is kept, so it is back in use
// if the user returns to another kind before OK. BtnOkClick follows the same split when it clears
// or checks these fields.
void TFEditChild::CmbEgnTypeChange() {
  const bool byEgn = CmbEgnType->currentIndex() == kChildEgn;
  for (const char* name :
       {"LblBirthDate", "EditBirthDate", "GBCertificate", "GBMother", "GBFather"})
    Control(name)->setEnabled(!byEgn);
}

// Fills the birth date only when the trimmed number is a valid ЕГН that yields a date; otherwise
// the date edit keeps its text. It looks at the number alone and not at the chosen kind.
void TFEditChild::EditEgnExit() {
  std::string egn = ControlText(Control("EditEgn"));
  TrimSpaces(egn);
  int day = 0, month = 0, year = 0;
  if (IsValidEgn(egn) && GetEgnBirthDate(egn, day, month, year))
    SetControlText(Control("EditBirthDate"), FormatDate(day, month, year));
}

// Everything is gathered in a copy of the record. The first check that fails returns with the
// dialog still open and child_ unchanged, so a record is never half updated.
void TFEditChild::BtnOkClick() {
  ChildRecord copy = child_;
  // Takes the code attached to the chosen item and not its index, because the codes have a gap
  // after 4.
  copy.relation = std::uint8_t(ComboSelectedObject(CmbRelation));
  // Index 0 is the first child, so one is added; with nothing chosen, -1 gives 0.
  copy.number = std::uint8_t(CmbChildNumber->currentIndex() + 1);
  copy.twin = ChkTwin->isChecked() ? 1 : 0;
  // A text of a label's caption, checked by its value type.
  const auto check = [this](std::string& out, const char* control, std::string_view name,
                            ValueType type, bool required) {
    return CheckControlValue(out, Control(control), name, type, required);
  };
  // Checks one person's three names, all of them required. The prefix is empty for the child and
  // "Mother" or "Father" for a parent. The && chain stops at the first name that fails, so the
  // later ones are not checked in that press.
  const auto names = [&](const char* prefix, std::string& first, std::string& second,
                         std::string& last) {
    const std::string p(prefix);
    return check(first, ("Edit" + p + "Name").c_str(), "Име"_cp, ValueType::TEXT, true) &&
           check(second, ("Edit" + p + "SecondName").c_str(), "Презиме"_cp, ValueType::TEXT,
                 true) &&
           check(last, ("Edit" + p + "LastName").c_str(), "Фамилия"_cp, ValueType::TEXT, true);
  };
  if (!names("", copy.firstName, copy.secondName, copy.lastName)) return;
  copy.idKind = ChosenKind(CmbEgnType);
  const bool byEgn = copy.idKind == kChildEgn;
  // The number is required, and checked as an ЕГН, only when that kind is chosen. For "Няма",
  // "ЛНЧ" or no choice it is checked as a plain number and may stay empty.
  if (!check(copy.personalNumber, "EditEgn", "ЕГН"_cp, byEgn ? ValueType::EGN : ValueType::NUMBER,
             byEgn))
    return;
  // The ЕГН decides the birth date here, whatever the date edit shows; it is stored empty if no
  // valid date comes out. The certificate and the parents' names and numbers are emptied because
  // their controls are disabled for this kind. The parents' kinds keep the values the record had.
  if (byEgn) {
    int day = 0, month = 0, year = 0;
    copy.birthDate =
        GetEgnBirthDate(copy.personalNumber, day, month, year) && IsValidDate(day, month, year)
            ? FormatDate(day, month, year)
            : std::string();
    copy.birthCertificate.clear();
    copy.birthCertificateDate.clear();
    copy.motherFirstName.clear();
    copy.motherSecondName.clear();
    copy.motherLastName.clear();
    copy.motherPersonalNumber.clear();
    copy.fatherFirstName.clear();
    copy.fatherSecondName.clear();
    copy.fatherLastName.clear();
    copy.fatherPersonalNumber.clear();
  } else {
    if (!check(copy.birthDate, "EditBirthDate", "Дата на раждане"_cp, ValueType::DATE, true) ||
        !check(copy.birthCertificate, "EditDocument", "Номер"_cp, ValueType::NUMBER, true) ||
        !check(copy.birthCertificateDate, "EditDocumentDate", "Дата"_cp, ValueType::DATE, true))
      return;
    // Binds the control prefix of a parent to the fields of copy that receive his data, so one
    // loop serves both. The pointers lead into the local copy and not into child_.
    struct Parent {
      const char* prefix;
      std::string* first;
      std::string* second;
      std::string* last;
      std::uint8_t* kind;
      std::string* number;
    };
    const Parent parents[] = {
        {"Mother", &copy.motherFirstName, &copy.motherSecondName, &copy.motherLastName,
         &copy.motherIdKind, &copy.motherPersonalNumber},
        {"Father", &copy.fatherFirstName, &copy.fatherSecondName, &copy.fatherLastName,
         &copy.fatherIdKind, &copy.fatherPersonalNumber},
    };
    for (const Parent& p : parents) {
      if (!names(p.prefix, *p.first, *p.second, *p.last)) return;
      const std::string prefix(p.prefix);
      *p.kind = ChosenKind(Control<QComboBox>("Cmb" + prefix + "EgnType"));
      // The same rule as for the child's number, but compared with the parents' own constant:
      // required for "ЕГН", optional otherwise.
      const bool parentEgn = *p.kind == kParentEgn;
      if (!check(*p.number, ("Edit" + prefix + "Egn").c_str(), "ЕГН"_cp,
                 parentEgn ? ValueType::EGN : ValueType::NUMBER, parentEgn))
        return;
    }
  }
  // Reached only after every check has passed, which is why the record can be replaced whole.
  child_ = copy;
  accept();
}

// The callers pass a local record and put it into the card's list only on true, so a cancelled
// dialog leaves the list as it was.
bool EditChild(QWidget* card, ChildRecord& child) {
  TFEditChild dialog(card, child);
  return dialog.ShowModal() == QDialog::Accepted;
}

// ---- the page of the card ------------------------------------------------------------

void TFNewStaff::BuildChildrenPage(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  ChildrenGrid = MakeControl<StringGrid>(page, "ChildrenGrid");
  ChildrenGrid->SetRowSelect(true);
  layout->addWidget(ChildrenGrid, 1);
  auto* buttons = new QHBoxLayout;
  auto* add = MakeControl<QPushButton>(page, "BtnAddChild", "Добавяне..."_cp);
  auto* edit = MakeControl<QPushButton>(page, "BtnEditChild", "Редактиране..."_cp);
  auto* remove = MakeControl<QPushButton>(page, "BtnDeleteChild", "Изтриване"_cp);
  buttons->addWidget(add);
  buttons->addWidget(edit);
  buttons->addWidget(remove);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, &TFNewStaff::BtnAddChildClick);
  connect(edit, &QPushButton::clicked, this, &TFNewStaff::BtnEditChildClick);
  connect(remove, &QPushButton::clicked, this, &TFNewStaff::BtnDeleteChildClick);
  // Keeps a double click from opening the dialog while the current row is one of the fixed title
  // rows.
  ChildrenGrid->OnDblClick = [this] {
    if (ChildrenGrid->Row() >= ChildrenGrid->FixedRows()) BtnEditChildClick();
  };
}

// Starts with the title row and one blank row. The seven titles must stay in the order in which
// FillChildRow writes its cells.
void TFNewStaff::SetupChildrenGrid() {
  StringGrid& grid = *ChildrenGrid;
  grid.Canvas().font = grid.font();
  grid.SetColCount(7);
  grid.SetFixedCols(0);
  grid.SetRowCount(2);
  const std::string_view titles[] = {"",       "Име"_cp,     "Презиме"_cp,     "Фамилия"_cp,
                                     "ЕГН"_cp, "Близнак"_cp, "Служителят е"_cp};
  for (int col = 0; col < 7; ++col) grid.SetCell(col, 0, titles[col]);
  FillChildrenGrid();
}

// Column 0 is never empty after this call, since even the number 0 is written as "0".
// BtnAddChildClick relies on that to tell a filled first row from the blank one.
void FillChildRow(StringGrid& grid, int row, const ChildRecord& child) {
  grid.SetCell(0, row, std::to_string(child.number));
  grid.SetCell(1, row, child.firstName);
  grid.SetCell(2, row, child.secondName);
  grid.SetCell(3, row, child.lastName);
  grid.SetCell(4, row, child.personalNumber);
  grid.SetCell(5, row, child.twin ? "Да"_cp.view() : std::string_view());
  grid.SetCell(6, row, ShortRelation(child.relation));
}

// Keeps the rule the edit and delete buttons depend on: the child at index n of the list stands in
// row FixedRows() + n.
void TFNewStaff::FillChildrenGrid() {
  StringGrid& grid = *ChildrenGrid;
  const std::vector<ChildRecord>& children = CardChildren();
  SetGridRowCount(grid, int(children.size()));
  // With an empty list the loop below writes nothing, so the first row under the titles is blanked
  // here; otherwise the child deleted last could remain visible. With children in the list the row
  // is filled again at once.
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetCell(col, grid.FixedRows(), {});
  for (std::size_t n = 0; n < children.size(); ++n)
    FillChildRow(grid, grid.FixedRows() + int(n), children[n]);
  AutoSizeGridColumns(grid);
  grid.SetRow(grid.RowCount() - 1);
}

// A new child starts as number 1, relation 1 ("майка") and kind "ЕГН". It enters the list only
// when the dialog is accepted, and is added at the end of both the list and the grid so that rows
// and indexes still match.
void TFNewStaff::BtnAddChildClick() {
  ChildRecord child;
  child.employee = CardEmployeeKey();
  child.number = 1;
  child.relation = 1;
  child.idKind = kChildEgn;
  if (!EditChild(this, child)) return;
  std::vector<ChildRecord>& children = CardChildren();
  children.push_back(child);
  StringGrid& grid = *ChildrenGrid;
  int row = grid.FixedRows();
  // An empty first cell means the list was empty and the blank row can be used. Otherwise a row is
  // appended: with one title row and one child there are two rows, so the new child goes into row
  // 2 and the count becomes 3.
  if (!grid.Cell(0, row).empty()) {
    row = grid.RowCount();
    grid.SetRowCount(row + 1);
  }
  FillChildRow(grid, row, child);
  AutoSizeGridColumns(grid);
}

void TFNewStaff::BtnEditChildClick() {
  const int index = ChildrenGrid->Row() - ChildrenGrid->FixedRows();
  std::vector<ChildRecord>& children = CardChildren();
  // With no children the blank row can still be the current one. It gives index 0 against a size
  // of 0, so the press does nothing.
  if (index < 0 || index >= int(children.size())) return;
  // The dialog gets a copy, and the list and the grid row change only after OK.
  ChildRecord copy = children[std::size_t(index)];
  if (!EditChild(this, copy)) return;
  children[std::size_t(index)] = copy;
  FillChildRow(*ChildrenGrid, ChildrenGrid->Row(), copy);
  AutoSizeGridColumns(*ChildrenGrid);
}

void TFNewStaff::BtnDeleteChildClick() {
  const int index = ChildrenGrid->Row() - ChildrenGrid->FixedRows();
  std::vector<ChildRecord>& children = CardChildren();
  if (index < 0 || index >= int(children.size())) return;
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr,
                       "Избраното дете ще бъде изтрито от списъка."_cp,
                       "Искате ли да продължите?"_cp) != IDOK)
    return;
  // The children after the erased one move down by one index, so the whole grid is filled again
  // instead of removing a single row. The last row is the current one afterwards.
  children.erase(children.begin() + index);
  FillChildrenGrid();
}

// Joins the lines of all children into one text and copies it only if it fits whole, so a text
// that is too long leaves the buffer and its length untouched. No terminator is written: the
// reader depends on CardChildLinesLength. An empty list counts as written with length 0, which
// lets the commit remove an employee's last children.
bool TFNewStaff::SaveChildLines() {
  std::string lines;
  for (const ChildRecord& child : CardChildren()) lines += FormatChildLine(child);
  if (lines.size() > childLines_.size()) {
    ShowRecordFull(this);
    return false;
  }
  std::memcpy(childLines_.data(), lines.data(), lines.size());
  CardChildLinesLength() = lines.size();
  ChildLinesWritten() = true;
  return true;
}

bool CommitEmployeeChildren(QWidget* owner, std::uint32_t employee, RecordSpan childLines) {
  // The noted length is limited to the buffer passed in, so the text view below cannot reach past
  // its end.
  const std::size_t length = std::min(CardChildLinesLength(), childLines.size());
  const bool written = ChildLinesWritten();
  // Both marks are reset before any return, so the lines serve one commit only; another call
  // without a new OK stores nothing and returns true.
  CardChildLinesLength() = 0;
  ChildLinesWritten() = false;
  // Without an employee id or written lines there is nothing to store, and that counts as success.
  if (employee == 0 || !written) return true;
  // The lines of a new employee carry no id yet: each gets his.
  const std::string_view text(reinterpret_cast<const char*>(childLines.data()), length);
  std::vector<ChildRecord> children;
  // Takes the text line by line: end is where the line stops, and SkipLineBreak gives the start of
  // the next. Empty lines are passed over and give no child.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = FindLineEnd(text, at);
    if (end > at) children.push_back(ParseChildLine(text.substr(at, end - at)));
    at = SkipLineBreak(text, end);
  }
  // Only what the card's user changed goes over the employee's lines as the
  // file holds them now: what another program stored meanwhile stays.
  const ChildrenStore store = StoreEmployeeChildChanges(
      employee, EmployeeChildChanges(employee, CardShownChildren(), children));
  // Emptied only after the changes were worked out, since the comparison needs the children as the
  // card first read them. This happens before the result is examined, so a failed write drops them
  // too.
  CardShownChildren().clear();
  if (!store.written) {
    ShowFileWriteError(owner, GetChildrenPath());
    return false;
  }
  // Refused changes are reported to the user but do not make the commit fail: the file was
  // written, so the result is still true.
  if (!store.refused.empty()) TellRecordRemoved(owner);
  return true;
}

// clear() alone keeps the vector's capacity; shrink_to_fit() asks for that memory to be released
// as well.
void FreeChildrenList() {
  CardChildren().clear();
  CardChildren().shrink_to_fit();
}

}  // namespace personnel
