/*
 * Edits one ';'-separated record line per employee and writes the lines marked as included to an
 * XML file, with a covering letter or a notice on request. A table of item definitions ties the
 * controls to fields of the line. Choosing an employee reads the stored line, fills the controls
 * and then derives which items are enabled or required; saving walks the same items back into a
 * copy of that line and hands both versions to the store. Focus entering the data panel starts
 * editing, which locks the choice of employer and employee until Save or Cancel. The records must
 * be opened before the form exists and closed after it is gone.
 */
#include "personnel/agencies/forms/digital_records_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "personnel/agencies/digital_records.h"
#include "personnel/agencies/etz_file.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/text/line_text.h"
#include "shared/text/text_lines.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/write_failures.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// How an item is shown and read back. kCode is a fixed list whose stored value is the code at the
// start of the chosen text; kEdit is a line edit; kNumberCombo is an editable combo that is loaded
// and checked as plain text, like an edit.
enum class ItemKind { kCode, kEdit, kNumberCombo };

// The fixed description of one item; the widgets made from it live in items_ under the same index.
struct ItemDefinition {
  // Serves both as the label text and as the name of the item in messages about a missing or
  // invalid value.
  std::string_view caption;
  // Has to begin with "Cmb" or "Edit", because the constructor cuts off 3 or 4 characters to build
  // the label's name.
  const char* control;
  ItemKind kind;
  // Index of the item's field in the record line, used for loading and for storing.
  std::size_t field;
  // Read for edits and number combos from item 14 on. Items 10 and 11 pass their type themselves
  // in StoreFormInLine, and code lists go through GetComboCode, which needs no type.
  ValueType type;
};

using T = TFDigitalRecords;

// The rows must stand in the order of the Item enumerators: both this array and items_ are indexed
// by Item, so a row out of place would tie a control to another item's caption and field. The
// table is built on the first call and shared afterwards.
const std::array<ItemDefinition, T::kItemCount>& ItemDefinitions() {
  static const std::array<ItemDefinition, T::kItemCount> definitions = {{
      {"1. Вид правоотношение"_cp, "CmbRelationship", ItemKind::kCode, kEtzRelationship,
       ValueType::TEXT},
      {"2. Код корекция"_cp, "CmbCorrection", ItemKind::kCode, kEtzCorrection, ValueType::TEXT},
      {"3. Тип документ"_cp, "CmbDocument", ItemKind::kCode, kEtzDocumentType, ValueType::TEXT},
      {"10. Дата на сключване на ТД/АН"_cp, "EditContractDate", ItemKind::kEdit, kEtzContractDate,
       ValueType::DATE},
      {"11. Номер на АН"_cp, "EditOrderNumber", ItemKind::kEdit, kEtzOrderNumber, ValueType::TEXT},
      {"12. Основание на ТД/АН/ДС"_cp, "CmbReason", ItemKind::kCode, kEtzReason, ValueType::TEXT},
      {"13. Ранг"_cp, "CmbRank", ItemKind::kCode, kEtzRank, ValueType::TEXT},
      {"14. Начало на изпълнение на ТД"_cp, "EditContractStartDate", ItemKind::kEdit, kEtzStartDate,
       ValueType::DATE},
      {"15. Край на ТД (ДС)/АН"_cp, "EditContractFinalDate", ItemKind::kEdit, kEtzFinalDate,
       ValueType::DATE},
      {"16. Дата на ДС/АПСП"_cp, "EditAnnexDate", ItemKind::kEdit, kEtzAnnexDate, ValueType::DATE},
      {"16A. ДС/АПСП е в сила от"_cp, "EditAnnexStartDate", ItemKind::kEdit, kEtzAnnexStartDate,
       ValueType::DATE},
      {"17. Номер на АПСП"_cp, "EditAnnexNumber", ItemKind::kEdit, kEtzAnnexNumber,
       ValueType::TEXT},
      {"18. Размер на ОТВ/ОМЗ"_cp, "EditSalary", ItemKind::kEdit, kEtzSalary, ValueType::CURRENCY},
      {"19. Код по НКПД"_cp, "EditCodeNKPD", ItemKind::kEdit, kEtzCodeNkpd, ValueType::TEXT},
      {"20. Код на длъжността"_cp, "EditCodePosition", ItemKind::kEdit, kEtzCodePosition,
       ValueType::TEXT},
      {"21. Код по КИД"_cp, "EditCodeKID", ItemKind::kEdit, kEtzCodeKid, ValueType::TEXT},
      {"22. Код по ЕКАТТЕ"_cp, "EditCodeEKATTE", ItemKind::kEdit, kEtzCodeEkatte, ValueType::TEXT},
      {"23. Код"_cp, "CmbWorkTime", ItemKind::kCode, kEtzWorkTime, ValueType::TEXT},
      {"23A. Продължителност"_cp, "CmbWorkHours", ItemKind::kNumberCombo, kEtzWorkHours,
       ValueType::INTEGER},
      {"24. Уговорен"_cp, "EditHolidayDays", ItemKind::kEdit, kEtzHolidayDays, ValueType::INTEGER},
      {"25. Използван"_cp, "EditUsedHolidayDays", ItemKind::kEdit, kEtzUsedHolidayDays,
       ValueType::INTEGER},
      {"26. Дата"_cp, "EditDate2", ItemKind::kEdit, kEtzEndDate, ValueType::DATE},
      {"27. Основание"_cp, "CmbReason2", ItemKind::kCode, kEtzEndReason, ValueType::TEXT},
      {"28. По чл. 222, ал. 2 КТ"_cp, "EditDateSum1", ItemKind::kEdit, kEtzDateSum1,
       ValueType::DATE},
      {"29. По чл. 222, ал. 3 (4) КТ/чл. 106, ал. 3 (3a) ЗДСл"_cp, "EditDateSum2", ItemKind::kEdit,
       kEtzDateSum2, ValueType::DATE},
      {"30. Признат трудов стаж"_cp, "EditTraining1", ItemKind::kEdit, kEtzTraining1,
       ValueType::YEARS},
      {"31. Време, непризнато за трудов стаж"_cp, "EditTraining2", ItemKind::kEdit, kEtzTraining2,
       ValueType::YEARS},
      {"32. Признат служебен стаж"_cp, "EditTraining3", ItemKind::kEdit, kEtzTraining3,
       ValueType::YEARS},
      {"33. Запорни съобщения"_cp, "CmbNotifications", ItemKind::kCode, kEtzNotifications,
       ValueType::TEXT},
  }};
  return definitions;
}

// The items of a list as the combo shows them, each carrying its code.
void SetComboCodes(QComboBox* combo, std::span<const std::string_view> list,
                   bool twoBlanks = false) {
  // Clearing and refilling changes the current index, so a caller whose combo is already connected
  // has to block its signals first.
  combo->clear();
  for (std::string_view item : list) {
    std::string text(item);
    if (twoBlanks) {
      // Just the first " - " is shortened: "01 - text - more" becomes "01  text - more".
      if (const std::size_t dash = text.find(" - "); dash != std::string::npos)
        text.replace(dash, 3, "  ");
    }
    // The number kept with the item comes from the same leading code that GetComboCode later reads
    // from the text.
    AddItem(combo, text, std::int64_t(ParseNumberAt(LeadingCode(text))));
  }
}

// -1 stands for no code, so that an empty text is not mistaken for code 0. Codes are compared as
// numbers through this function, not as strings.
int CodeNumber(std::string_view code) {
  return code.empty() ? -1 : int(ParseNumberAt(code));
}

// The folder of the entry followed by the name.
std::string WithFileName(std::string_view entry, std::string_view name) {
  // An entry without a folder gives the bare name, so no separator is put in front of it.
  const std::string folder = ExtractFolder(entry);
  return folder.empty() ? std::string(name) : JoinPath(folder, name);
}

// Label colour of a required item, see EnableItem.
constexpr QColor kMaroon(128, 0, 0);

}  // namespace

// Returns false just when a required code is missing, and has then told the user already; the
// caller simply stops. An optional item without a selection gives true and an empty out.
bool GetComboCode(QComboBox* combo, std::string& out, bool required, std::string_view caption) {
  out.clear();
  // A combo without items offers nothing to choose, so even a required item passes here with an
  // empty code.
  if (combo->count() == 0) return true;
  if (combo->currentIndex() >= 0) out = LeadingCode(ToCp1251(combo->currentText()));
  if (out.empty() && required) {
    ShowRequiredField(combo, caption);
    return false;
  }
  return true;
}

// Selects the first item with the same code number. An empty code, or one the list does not have,
// leaves the combo without a selection instead of keeping the old one. The change can fire
// currentIndexChanged, so callers that fill several items set loading_ or block signals.
void SelectComboByCode(QComboBox* combo, std::string_view code) {
  const int wanted = CodeNumber(code);
  for (int i = 0; i < combo->count(); ++i) {
    const std::string itemCode = LeadingCode(ToCp1251(combo->itemText(i)));
    if (wanted >= 0 && !itemCode.empty() && CodeNumber(itemCode) == wanted) {
      combo->setCurrentIndex(i);
      return;
    }
  }
  combo->setCurrentIndex(-1);
}

void OpenStaffDocument(QWidget* owner, bool made, const std::filesystem::path& document) {
  (void)OpenMadeDocument(owner, made, document, StaffWordPath(), &KeepChosenWordPath);
}

// Builds the controls, then fills lists and selections, and connects the signals last. The filling
// steps therefore fire no handler, and the ones needed are called by hand in a fixed order:
// employer, then employee, then field states.
TFDigitalRecords::TFDigitalRecords(QWidget* owner, std::uint32_t employee)
    : FormBase(owner, "FDigitalRecords", " Електронни трудови записи"_cp), frameColor_(Qt::gray) {
  PanelTop = MakeControl<QWidget>(this, "PanelTop");
  PanelLeft = MakeControl<QWidget>(this, "PanelLeft");
  PanelData = MakeControl<QWidget>(this, "PanelData");

  // Top: employer, representative, file.
  CmbEmployer = MakeControl<QComboBox>(PanelTop, "CmbEmployer");
  CmbRepr = MakeControl<QComboBox>(PanelTop, "CmbRepr");
  CmbFile = MakeControl<QComboBox>(PanelTop, "CmbFile");
  CmbFile->setEditable(true);
  // The same limit that BtnFileClick applies before it opens the file.
  CmbFile->lineEdit()->setMaxLength(259);
  auto* BtnBrawse = MakeControl<QPushButton>(PanelTop, "BtnBrawse", "...");
  auto* BtnFile = MakeControl<QPushButton>(PanelTop, "BtnFile", "Създай файл"_cp);
  auto* BtnPrint = MakeControl<QPushButton>(PanelTop, "BtnPrint", "Уведомление"_cp);
  auto* BtnClose = MakeControl<QPushButton>(PanelTop, "BtnClose", "Изход"_cp);
  BtnClose->setDefault(true);
  auto* top = new QGridLayout(PanelTop);
  top->addWidget(MakeControl<QLabel>(PanelTop, "LblEmployer", "Работодател"_cp), 0, 0);
  top->addWidget(CmbEmployer, 0, 1);
  top->addWidget(MakeControl<QLabel>(PanelTop, "LblRepr", "Представляващ"_cp), 0, 2);
  top->addWidget(CmbRepr, 0, 3);
  top->addWidget(BtnClose, 0, 5);
  top->addWidget(MakeControl<QLabel>(PanelTop, "LblFile", "Изходен файл"_cp), 1, 0);
  top->addWidget(CmbFile, 1, 1, 1, 3);
  top->addWidget(BtnBrawse, 1, 4);
  top->addWidget(BtnFile, 1, 5);
  top->addWidget(BtnPrint, 1, 6);

  // Left: the employees and the file list.
  CmbOrderBy = MakeControl<QComboBox>(PanelLeft, "CmbOrderBy");
  CmbStaff = MakeControl<QComboBox>(PanelLeft, "CmbStaff");
  ListBoxRecords = MakeControl<QListWidget>(PanelLeft, "ListBoxRecords");
  // A new entry lands at its sorted place, not at the end, so its row has to be looked up after
  // adding.
  ListBoxRecords->setSortingEnabled(true);
  auto* BtnAddToFile = MakeControl<QPushButton>(PanelLeft, "BtnAddToFile", "Включи във файла"_cp);
  auto* BtnRemoveFromFile =
      MakeControl<QPushButton>(PanelLeft, "BtnRemoveFromFile", "Изключи от файла"_cp);
  auto* left = new QVBoxLayout(PanelLeft);
  left->addWidget(MakeControl<QLabel>(PanelLeft, "LblOrderOrder", "Подреждане по"_cp));
  left->addWidget(CmbOrderBy);
  left->addWidget(CmbStaff);
  left->addWidget(BtnAddToFile);
  left->addWidget(MakeControl<QLabel>(PanelLeft, "LblFileRecords", "Записи във файла"_cp));
  left->addWidget(ListBoxRecords, 1);
  left->addWidget(BtnRemoveFromFile);

  // Data: the items.
  LblName = MakeControl<QLabel>(PanelData, "LblName");
  QFont bold = LblName->font();
  bold.setBold(true);
  LblName->setFont(bold);
  auto* data = new QGridLayout(PanelData);
  data->setContentsMargins(6, 6, 6, 6);
  data->addWidget(LblName, 0, 0, 1, 4);
  const auto& definitions = ItemDefinitions();
  // Items 1 to 22 on the left, 23 to 33 on the right under their headings.
  int leftRow = 1, rightRow = 1;
  const auto heading = [&](std::string_view caption) {
    data->addWidget(new QLabel(FromCp1251(caption), PanelData), rightRow++, 2, 1, 2);
  };
  // The index i is at once the Item, the row of the definitions and the place in items_. A heading
  // takes a row of its own on the right: "Работно време" gets row 1, items 23 and 23A rows 2 and
  // 3, the next heading row 4 and item 24 row 5.
  for (int i = 0; i < kItemCount; ++i) {
    const ItemDefinition& definition = definitions[std::size_t(i)];
    if (i == kItem23) heading("Работно време"_cp);
    if (i == kItem24) heading("Платен годишен отпуск по трудовото правоотношение"_cp);
    if (i == kItem26) heading("Прекратяване на трудовото/служебното правоотношение"_cp);
    if (i == kItem28) heading("Дата на изплащане на обезщетение"_cp);
    ItemControls& item = items_[std::size_t(i)];
    item.field = definition.field;
    const std::string_view control = definition.control;
    // The label is named after its control: "CmbRank" gives "LblRank", "EditSalary" gives
    // "LblSalary".
    item.label = MakeControl<QLabel>(
        PanelData, "Lbl" + std::string(control.substr(control.starts_with("Cmb") ? 3 : 4)),
        definition.caption);
    if (definition.kind == ItemKind::kEdit) {
      item.control = MakeControl<QLineEdit>(PanelData, definition.control);
    } else {
      auto* combo = MakeControl<QComboBox>(PanelData, definition.control);
      // Code lists accept just their own entries; the number combo also takes a typed number that
      // is not in its list.
      combo->setEditable(definition.kind == ItemKind::kNumberCombo);
      // Together with the minimum length below this sizes the combo by 24 characters instead of by
      // its longest text, which would otherwise stretch the whole column.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(24);
      item.control = combo;
    }
    // The property "tag" holds whether the item is required, 1 or 0; EnableItem sets it and
    // ItemRequired reads it.
    item.label->setProperty("tag", 0);
    const bool left = i < kItem23;
    const int row = left ? leftRow++ : rightRow++;
    data->addWidget(item.label, row, left ? 0 : 2);
    data->addWidget(item.control, row, left ? 1 : 3);
  }
  data->setColumnStretch(1, 1);
  data->setColumnStretch(3, 1);
  auto* BtnUpdate = MakeControl<QPushButton>(PanelData, "BtnUpdate", "Попълни данните"_cp);
  BtnSave = MakeControl<QPushButton>(PanelData, "BtnSave", "Запис"_cp);
  BtnCancel = MakeControl<QPushButton>(PanelData, "BtnCancel", "Отказ"_cp);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnUpdate);
  buttons->addStretch(1);
  buttons->addWidget(BtnSave);
  buttons->addWidget(BtnCancel);
  // Both counters point to the next free row, so the larger one lies below the longer column.
  data->addLayout(buttons, std::max(leftRow, rightRow), 0, 1, 4);
  // These two are enabled in EnterEditing, once there is something to save or drop.
  BtnSave->setEnabled(false);
  BtnCancel->setEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PanelTop);
  auto* body = new QHBoxLayout;
  body->addWidget(PanelLeft);
  body->addSpacing(6);
  body->addWidget(PanelData, 1);
  layout->addLayout(body, 1);
  resize(1100, 760);

  // The code lists.
  const auto combo = [this](Item item) { return static_cast<QComboBox*>(items_[item].control); };
  SetComboCodes(combo(kItem1), EtzRelationshipList());
  SetComboCodes(combo(kItem2), EtzCorrectionList());
  // The first entry of this list is not offered; subspan(1) needs the list to hold at least that
  // one.
  SetComboCodes(combo(kItem3), EtzDocumentList().subspan(1));
  SetComboCodes(combo(kItem13), EtzRankList());
  SetComboCodes(combo(kItem23), EtzWorkTimeList());
  SetComboCodes(combo(kItem33), EtzNotificationsList());
  for (int hours = 1; hours <= 40; ++hours) AddItem(combo(kItem23A), std::to_string(hours), hours);
  // Items 12 and 27 start with the labour lists; from here on they follow item 1.
  FillCodeLists(false);
  for (Item item : {kItem1, kItem2, kItem3, kItem23, kItem33}) combo(item)->setCurrentIndex(0);

  // The file: the home folder, then the removable drives.
  AddItem(CmbFile, PathToCp1251(std::filesystem::path(QDir::homePath().toStdString()) / "ETZ.xml"),
          0);
  // Just the folder of these entries lasts: CmbEmployerChange below puts the employer's own file
  // name in place of "ETZ.xml".
  for (const std::filesystem::path& root : RemovableDriveRoots())
    AddItem(CmbFile, PathToCp1251(root / "ETZ.xml"), 0);
  CmbFile->setCurrentIndex(0);

  FillEmployerCombo(CmbEmployer, false);
  const auto ownEmployer =
      std::uint32_t(TableGetFieldInt(kTableStaff, employee, kStaffFieldEmployer, 4));
  const int given = employee != 0 ? FindItemObject(CmbEmployer, ownEmployer) : -1;
  // The employee's own employer if the combo has it, otherwise the first one, and no selection in
  // an empty combo.
  CmbEmployer->setCurrentIndex(given >= 0 ? given : (CmbEmployer->count() > 0 ? 0 : -1));
  AddItem(CmbOrderBy, "Номер"_cp, 0);
  AddItem(CmbOrderBy, "Име"_cp, 1);
  AddItem(CmbOrderBy, "ЕГН"_cp, 2);
  CmbOrderBy->setCurrentIndex(1);
  // Called by hand because nothing is connected yet. It needs the sort order chosen above and
  // fills CmbStaff, which the search for the employee below relies on.
  CmbEmployerChange();
  LblName->clear();
  const int shown = employee != 0 ? FindItemObject(CmbStaff, employee) : -1;
  // Without a given employee, or with one the combo does not list, the first entry is shown.
  CmbStaff->setCurrentIndex(shown >= 0 ? shown : (CmbStaff->count() > 0 ? 0 : -1));
  CmbStaffChange();
  // ShowEmployee returns early when there is no employee and sets no field states, so they are set
  // here for that case too.
  UpdateFieldStates();

  connect(CmbEmployer, &QComboBox::currentIndexChanged, this, [this] { CmbEmployerChange(); });
  connect(CmbOrderBy, &QComboBox::currentIndexChanged, this, [this] { CmbOrderByChange(); });
  connect(CmbStaff, &QComboBox::currentIndexChanged, this, [this] { CmbStaffChange(); });
  // itemClicked reports mouse clicks and not setCurrentRow, so selecting a row from code does not
  // switch the employee.
  connect(ListBoxRecords, &QListWidget::itemClicked, this, [this] { ListBoxRecordsClick(); });
  // Item 1 has a handler of its own because it changes the lists of items 12 and 27 before the
  // field states can be worked out.
  connect(combo(kItem1), &QComboBox::currentIndexChanged, this,
          [this] { CmbRelationshipChange(); });
  for (Item item : {kItem2, kItem3, kItem12})
    connect(combo(item), &QComboBox::currentIndexChanged, this, [this] {
      // While a line is being loaded the items change one after another; the states are then
      // worked out once, at the end of the load.
      if (!loading_) UpdateFieldStates();
    });
  connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
  connect(BtnUpdate, &QPushButton::clicked, this, [this] { BtnUpdateClick(); });
  connect(BtnAddToFile, &QPushButton::clicked, this, [this] { BtnAddToFileClick(); });
  connect(BtnRemoveFromFile, &QPushButton::clicked, this, [this] { BtnRemoveFromFileClick(); });
  connect(BtnBrawse, &QPushButton::clicked, this, [this] { BtnBrawseClick(); });
  connect(BtnFile, &QPushButton::clicked, this, [this] { BtnFileClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  // The signal belongs to the application and reports focus changes in other windows as well. The
  // connection is kept so that the destructor can cut it.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

TFDigitalRecords::~TFDigitalRecords() {
  // Destroying the child widgets can still move the focus. Without this the handler could run on a
  // form whose own members are already gone, since Qt drops the connection by itself only in the
  // QObject destructor.
  disconnect(focusWatch_);
}

// Switches items 12 and 27 between the labour and the civil lists. A chosen code is kept if the
// new list has it too, otherwise the item ends without a selection. Callers work out the field
// states afterwards.
void TFDigitalRecords::FillCodeLists(bool civil) {
  const int kind = civil ? 1 : 0;
  // Avoids rebuilding the same lists on each load. listKind_ must not start as 0, or the
  // constructor's first call would leave both combos empty.
  if (kind == listKind_) return;
  listKind_ = kind;
  for (Item item : {kItem12, kItem27}) {
    auto* combo = static_cast<QComboBox*>(items_[item].control);
    // Has to be read before SetComboCodes clears the combo.
    const std::string code =
        combo->currentIndex() >= 0 ? LeadingCode(ToCp1251(combo->currentText())) : std::string();
    // Holds back the field states while the combo is empty or half filled; item 12 is one of the
    // items they depend on.
    const QSignalBlocker block(combo);
    if (item == kItem12)
      SetComboCodes(combo, civil ? EtzCivilReasonList() : EtzLabourReasonList());
    else
      SetComboCodes(combo, civil ? EtzCivilEndReasonList() : EtzLabourEndReasonList(), !civil);
    SelectComboByCode(combo, code);
  }
}

// Renews everything that depends on the employer: representatives, proposed file names, employees
// and the list of included records. employer_ is set first because the two fill methods at the end
// filter by it.
void TFDigitalRecords::CmbEmployerChange() {
  employer_ = std::uint32_t(ComboSelectedObject(CmbEmployer));
  CmbRepr->clear();
  for (int n = 0, count = TableRecordCount(kTableRepresentatives); n < count; ++n) {
    if (TableIsDeletedAt(kTableRepresentatives, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableRepresentatives, n);
    if (std::uint32_t(TableGetFieldInt(kTableRepresentatives, id, kRepresentativeFieldEmployer,
                                       4)) != employer_)
      continue;
    std::string name;
    for (const FieldTag tag : kRepresentativeFieldNames) {
      // Each part of the name is cut to 62 characters; empty parts add no extra space.
      std::string part = TableGetFieldText(kTableRepresentatives, id, tag).substr(0, 62);
      if (part.empty()) continue;
      if (!name.empty()) name += ' ';
      name += part;
    }
    AddItem(CmbRepr, name, id);
  }
  CmbRepr->setCurrentIndex(CmbRepr->count() > 0 ? 0 : -1);
  const int selected = CmbFile->currentIndex();
  const std::string name = EtzFileName(employer_);
  // Each entry keeps its folder and takes the file name of the new employer, so the choice between
  // home folder and drives survives the change.
  for (int i = 0; i < CmbFile->count(); ++i)
    CmbFile->setItemText(i, FromCp1251(WithFileName(ToCp1251(CmbFile->itemText(i)), name)));
  CmbFile->setCurrentIndex(selected);
  FillStaffCombo();
  FillFileRecordsList();
}

void TFDigitalRecords::CmbOrderByChange() {
  FillStaffCombo();
}

// Refills the employees with signals blocked, so a new order does not reload the items. The
// employee shown before is selected again if the combo still lists it.
void TFDigitalRecords::FillStaffCombo() {
  const QSignalBlocker block(CmbStaff);
  FillEmployeeCombo(CmbStaff, nullptr, int(ComboSelectedObject(CmbOrderBy)), employer_, false);
  // Sorting moves the entries, so the row of the employee may be looked up only after it.
  CmbStaff->model()->sort(0);
  const int at = employee_ != 0 ? FindItemObject(CmbStaff, employee_) : -1;
  CmbStaff->setCurrentIndex(at);
}

// Builds the list from the record lines themselves, so it shows what is stored as included and
// belongs to the current employer. The chosen entry is remembered by employee id, because its row
// can change.
void TFDigitalRecords::FillFileRecordsList() {
  const int row = ListBoxRecords->currentRow();
  const std::int64_t chosen = row >= 0 ? ItemObject(ListBoxRecords, row) : 0;
  ListBoxRecords->clear();
  ForEachEmploymentRecordLine([this](std::string_view line) {
    const std::uint32_t id = ParseLineKey(line);
    if (GetLineFieldInt(line, kEtzIncluded) == 0) return;
    if (std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4)) != employer_)
      return;
    AddItem(ListBoxRecords, FormatPersonName(1, id, nullptr, 0), id);
  });
  // An employee no longer in the list gives -1, which leaves no current row.
  if (chosen != 0) ListBoxRecords->setCurrentRow(FindItemObject(ListBoxRecords, chosen));
}

// employee_ is what the load, save, fill and notice steps work on; 0 means that no employee is
// chosen.
void TFDigitalRecords::CmbStaffChange() {
  employee_ = std::uint32_t(ComboSelectedObject(CmbStaff));
  ShowEmployee();
}

// Just moves the selection of CmbStaff; its change signal then loads the employee. Clicking the
// employee already selected there therefore changes nothing.
void TFDigitalRecords::ListBoxRecordsClick() {
  const int row = ListBoxRecords->currentRow();
  if (row < 0) return;
  const int at = FindItemObject(CmbStaff, ItemObject(ListBoxRecords, row));
  if (at >= 0) CmbStaff->setCurrentIndex(at);
}

// The code of item 1, or -1 without a selection. Codes 2 and 3 switch the form to the civil lists
// and items, any other value to the labour ones.
int TFDigitalRecords::RelationshipCode() const {
  const auto* combo = static_cast<QComboBox*>(items_[kItem1].control);
  return combo->currentIndex() >= 0 ? CodeNumber(LeadingCode(ToCp1251(combo->currentText()))) : -1;
}

// Reads the stored line anew and fills the form from it, which makes it the way to drop unsaved
// input as well.
void TFDigitalRecords::ShowEmployee() {
  if (employee_ == 0) {
    LblName->clear();
    for (Item item : {kItem1, kItem2, kItem3})
      static_cast<QComboBox*>(items_[item].control)->setCurrentIndex(0);
    return;
  }
  std::string name;
  for (const FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName}) {
    const std::string part = TableGetFieldText(kTableStaff, employee_, tag);
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  SetCaption(LblName, name);
  // Has to come before ShownLine, which would otherwise not find this employee's line and start a
  // new one.
  KeepStoredLine();
  LoadLineIntoForm(ShownLine());
}

// The line the form was filled from: the stored one, or a new line for an employee who has none.
// BtnSaveClick takes it as the base for finding what the user changed.
std::string TFDigitalRecords::ShownLine() const {
  const std::string* kept = shownLines_.Find(employee_);
  return kept ? *kept : NewEmploymentRecordLine(employee_);
}

void TFDigitalRecords::KeepStoredLine() {
  // Cleared first so that the line of the previous employee goes, and an employee without a stored
  // line is left with none.
  shownLines_.Clear();
  bool stored = false;
  const std::string line = ReadEmploymentRecordLine(employee_, stored);
  if (stored) shownLines_.Keep(employee_, line);
}

// Stores the difference between shown and now. A removed record and a failed write are each
// reported here, so a caller that gets false just returns and the user's input stays in the form.
bool TFDigitalRecords::StoreLine(const std::string& shown, bool stored, const std::string& now) {
  const LineStore store = StoreEmploymentRecordChange(shown, stored, now);
  if (store == LineStore::kRemoved) TellRecordRemoved(this);
  if (store == LineStore::kFailed) ShowFileWriteError(this, GetDigitalRecordsPath());
  return store == LineStore::kStored;
}

// Fills the items in two passes, because the lists of items 12 and 27 depend on item 1: selecting
// their codes at once could look them up in the wrong list.
void TFDigitalRecords::LoadLineIntoForm(const std::string& line) {
  loading_ = true;
  const auto& definitions = ItemDefinitions();
  for (int i = 0; i < kItemCount; ++i) {
    const ItemControls& item = items_[std::size_t(i)];
    const std::string text = GetLineField(line, item.field);
    if (definitions[std::size_t(i)].kind == ItemKind::kCode) {
      if (i == kItem12 || i == kItem27) continue;  // after the lists follow item 1
      SelectComboByCode(static_cast<QComboBox*>(item.control), text);
    } else {
      SetControlText(item.control, text);
    }
  }
  // Called directly, since item 1 fires no signal when its index stays the same or, in the
  // constructor, before it is connected.
  FillCodeLists(RelationshipCode() == 2 || RelationshipCode() == 3);
  // Item 11 belongs to relationship 2. With 1 or 3 its field is emptied even if the line holds a
  // number.
  if (RelationshipCode() != 2) SetControlText(items_[kItem11].control, {});
  SelectComboByCode(static_cast<QComboBox*>(items_[kItem12].control),
                    GetLineField(line, kEtzReason));
  SelectComboByCode(static_cast<QComboBox*>(items_[kItem27].control),
                    GetLineField(line, kEtzEndReason));
  loading_ = false;
  UpdateFieldStates();
}

void TFDigitalRecords::CmbRelationshipChange() {
  const int relationship = RelationshipCode();
  // The lists come first: the field states read the code chosen in item 12, which this call can
  // clear.
  FillCodeLists(relationship == 2 || relationship == 3);
  if (!loading_) UpdateFieldStates();
}

// Enabled and required are kept apart: an enabled item may be left empty, a required one may not.
// Disabling leaves the text in the control; it is StoreFormInLine that writes an empty field for
// disabled items 11 and 14 to 32.
void TFDigitalRecords::EnableItem(Item item, bool enabled, bool required) {
  ItemControls& controls = items_[item];
  controls.label->setEnabled(enabled);
  controls.control->setEnabled(enabled);
  controls.label->setProperty("tag", required ? 1 : 0);
  QPalette palette = controls.label->palette();
  // The normal colour comes from the application, because the label's own palette may still hold
  // the maroon of an earlier state.
  palette.setColor(QPalette::WindowText,
                   required ? kMaroon : QApplication::palette().color(QPalette::WindowText));
  controls.label->setPalette(palette);
}

// isEnabled is also false when a parent is disabled, so PanelData has to stay enabled while the
// form is saved; otherwise items would be stored as empty.
bool TFDigitalRecords::ItemEnabled(Item item) const {
  return items_[item].control->isEnabled();
}

bool TFDigitalRecords::ItemRequired(Item item) const {
  return items_[item].label->property("tag").toInt() == 1;
}

// Works out the state of the items from three of them: relationship (1), document type (3) and
// reason (12). With relationship 2 and document 2, items 11, 13, 16 and 17 are required while 14,
// 19 and 24 are off; with relationship 3, item 11 is off as well and 17 becomes optional.
void TFDigitalRecords::UpdateFieldStates() {
  const int relationship = RelationshipCode();
  const bool civil = relationship == 2 || relationship == 3;
  const auto* document = static_cast<QComboBox*>(items_[kItem3].control);
  int d = document->currentIndex() >= 0 ? CodeNumber(LeadingCode(ToCp1251(document->currentText())))
                                        : 1;
  // A document code outside 1 to 3 counts as 1, so the form still has a defined state.
  if (d < 1 || d > 3) d = 1;
  const bool termination = d == kEtzTermination;
  const bool concluding = d == 1 || d == 2;
  const auto* reason = static_cast<QComboBox*>(items_[kItem12].control);
  // Internal substitution under a labour contract needs fewer items.
  const bool substitution = !civil && reason->currentIndex() >= 0 &&
                            CodeNumber(LeadingCode(ToCp1251(reason->currentText()))) == 15;
  // Reason 15 under a labour relationship lifts requirements without disabling anything: items 18,
  // 23, 23A and 24 become optional when concluding, items 25 and 30 on termination.
  const bool relaxOpen = substitution && concluding;
  const bool relaxEnd = substitution && termination;

  // From here down each item is set exactly once, so nothing is left over from the previous
  // choice. A new item needs its own call here.
  for (Item item : {kItem1, kItem2, kItem3, kItem10, kItem12}) EnableItem(item, true, true);
  EnableItem(kItem11, relationship == 2 && concluding, relationship == 2 && concluding);
  EnableItem(kItem13, civil && concluding, civil && concluding);
  EnableItem(kItem14, !civil && concluding, !civil && concluding);
  EnableItem(kItem15, !termination, false);
  EnableItem(kItem16, d == 2, d == 2);
  EnableItem(kItem16A, d == 2, false);
  EnableItem(kItem17, civil && d == 2, relationship == 2 && d == 2);
  for (Item item : {kItem18, kItem21, kItem22, kItem23, kItem23A}) {
    // Items 21 and 22 stay required even for reason 15.
    const bool relaxed = relaxOpen && item != kItem21 && item != kItem22;
    EnableItem(item, !termination, !termination && !relaxed);
  }
  EnableItem(kItem19, !civil && !termination, !civil && !termination);
  EnableItem(kItem20, civil && !termination, civil && !termination);
  EnableItem(kItem24, !civil && !termination, !civil && !termination && !relaxOpen);
  EnableItem(kItem25, !civil && termination, !civil && termination && !relaxEnd);
  EnableItem(kItem26, termination, termination);
  EnableItem(kItem27, termination, termination);
  EnableItem(kItem28, !civil && termination, false);
  EnableItem(kItem29, termination, false);
  EnableItem(kItem30, !civil && termination, !civil && termination && !relaxEnd);
  EnableItem(kItem31, !civil && termination, false);
  EnableItem(kItem32, civil && termination, civil && termination);
  EnableItem(kItem33, true, false);
}

// The first focus inside the data panel starts editing. Focus that goes elsewhere, to a message
// box for instance, just greys the frame; editing lasts until LeaveEditing.
void TFDigitalRecords::FocusChanged(QWidget* now) {
  const bool inData = now != nullptr && PanelData->isAncestorOf(now);
  if (inData) {
    if (!editing_) EnterEditing();
    SetFrameColor(Qt::red);
  } else {
    SetFrameColor(Qt::gray);
  }
}

// With the top and left panels disabled neither employer nor employee can change, so the input on
// screen keeps belonging to employee_ until it is saved or dropped.
void TFDigitalRecords::EnterEditing() {
  editing_ = true;
  PanelTop->setEnabled(false);
  PanelLeft->setEnabled(false);
  BtnSave->setEnabled(true);
  BtnCancel->setEnabled(true);
  SetFrameColor(Qt::red);
}

void TFDigitalRecords::LeaveEditing() {
  editing_ = false;
  PanelTop->setEnabled(true);
  PanelLeft->setEnabled(true);
  BtnSave->setEnabled(false);
  BtnCancel->setEnabled(false);
  // Possible only after PanelLeft is enabled again, since a disabled widget takes no focus. It
  // also takes the focus out of the data panel, so the next step into it starts editing anew.
  CmbStaff->setFocus();
  SetFrameColor(Qt::gray);
}

void TFDigitalRecords::SetFrameColor(const QColor& color) {
  // Focus changes often within the panel; the form is repainted only when the colour really
  // differs.
  if (frameColor_ == color) return;
  frameColor_ = color;
  update();
}

void TFDigitalRecords::paintEvent(QPaintEvent* event) {
  FormBase::paintEvent(event);
  QPainter painter(this);
  QPen pen(frameColor_);
  pen.setWidth(3);
  painter.setPen(pen);
  // The frame is drawn on the form, just outside the panel, because the panel covers its own area.
  // For a panel over pixels 100 to 149 the lines are centred on 98 and 151, and the pen of width 3
  // covers 97 to 99 and 150 to 152.
  painter.drawRect(PanelData->geometry().adjusted(-2, -2, 1, 1));
}

// Checks the items in order and writes them into the line. It stops at the first bad value, after
// the user was told, and by then earlier fields are already changed; the caller must pass a copy
// and discard it on false.
bool TFDigitalRecords::StoreFormInLine(std::string& line) {
  const auto& definitions = ItemDefinitions();
  const auto caption = [&](Item item) { return definitions[item].caption; };
  // The cast is unchecked, so this may be used just for items that are not plain edits.
  const auto combo = [this](Item item) { return static_cast<QComboBox*>(items_[item].control); };
  std::string value;
  // A text goes into one field of the line: a ';' or a line break would move
  // every later field.
  const auto check = [&](Item item, ValueType type, bool required) {
    // The checked text comes back in value, which the lambdas and the code below share; it has to
    // be stored before the next check overwrites it.
    if (!CheckControlValue(value, items_[item].control, caption(item), type, required))
      return false;
    if (HasLineSeparator(value)) {
      ShowInvalidField(items_[item].control, caption(item));
      return false;
    }
    // If checking changed the text, the control shows the form that is going to be stored.
    if (value != ControlText(items_[item].control)) SetControlText(items_[item].control, value);
    return true;
  };
  for (Item item : {kItem1, kItem2, kItem3}) {
    if (!GetComboCode(combo(item), value, true, caption(item))) return false;
    SetLineField(line, items_[item].field, value);
  }
  if (!check(kItem10, ValueType::DATE, true)) return false;
  SetLineField(line, kEtzContractDate, value);
  // Emptied first, so that a number stored earlier goes when item 11 no longer applies.
  SetLineField(line, kEtzOrderNumber, {});
  if (ItemEnabled(kItem11)) {
    if (!check(kItem11, ValueType::TEXT, ItemRequired(kItem11))) return false;
    SetLineField(line, kEtzOrderNumber, value);
  }
  if (!GetComboCode(combo(kItem12), value, ItemRequired(kItem12), caption(kItem12))) return false;
  SetLineField(line, kEtzReason, value);
  value.clear();
  if (RelationshipCode() == 2 &&
      !GetComboCode(combo(kItem13), value, ItemRequired(kItem13), caption(kItem13)))
    return false;
  SetLineField(line, kEtzRank, value);
  // Relies on the enumerators from item 14 to 32 being consecutive. A disabled item is stored
  // empty whatever its control shows: under a labour relationship, for example, a position code
  // left in item 20 is removed from the line.
  for (int i = kItem14; i < kItem33; ++i) {
    const Item item = Item(i);
    if (item == kItem13) continue;
    value.clear();
    if (ItemEnabled(item)) {
      const ItemDefinition& definition = definitions[item];
      const bool ok = definition.kind == ItemKind::kCode
                          ? GetComboCode(combo(item), value, ItemRequired(item), definition.caption)
                          : check(item, definition.type, ItemRequired(item));
      if (!ok) return false;
    }
    SetLineField(line, items_[item].field, value);
  }
  // Stored by position and not by code: the second entry gives "1", the first or no selection an
  // empty field. A change in the order of that list would change what is saved.
  SetLineField(line, kEtzNotifications, combo(kItem33)->currentIndex() == 1 ? "1" : "");
  return true;
}

void TFDigitalRecords::BtnSaveClick() {
  if (employee_ == 0) return;
  // Only what the user changed from the line shown goes over the line as
  // the file holds it: what another program stored meanwhile stays.
  const std::string shown = ShownLine();
  // Starting from the shown line keeps the fields that have no item here, such as the mark that
  // includes the record in the file.
  std::string line = shown;
  if (!StoreFormInLine(line)) return;
  // A refused or failed save returns before LeaveEditing, so the user can correct the input and
  // try again.
  if (!StoreLine(shown, shownLines_.Shows(employee_), line)) return;
  // The next save has to compare with what is stored now, not with the line from before this one.
  KeepStoredLine();
  LeaveEditing();
}

void TFDigitalRecords::BtnCancelClick() {
  // Reloads while the panels are still locked; the input is gone before another employee can be
  // chosen.
  ShowEmployee();
  LeaveEditing();
}

// Proposes values from the personnel data for the chosen document type. They go into the controls
// and not into the file, so Cancel still brings the stored line back.
void TFDigitalRecords::BtnUpdateClick() {
  if (employee_ == 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, изберете служител."_cp);
    return;
  }
  std::string document;
  const auto* documents = static_cast<QComboBox*>(items_[kItem3].control);
  if (documents->currentIndex() < 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, изберете тип документ."_cp);
    return;
  }
  document = LeadingCode(ToCp1251(documents->currentText()));
  const std::string line =
      FillEmploymentRecordLine(employee_, CodeNumber(document), GetSystemSettings().CurrentYear());
  // Makes Save and Cancel available even if the click on the button did not bring the focus into
  // the panel.
  EnterEditing();
  loading_ = true;
  // Items 1, 2, 3, 13, 17, 20, 28 to 31 and 33 keep what the user entered. As item 1 stays, the
  // lists of items 12 and 27 still fit the codes selected here.
  for (Item item :
       {kItem10, kItem11, kItem12, kItem14, kItem15, kItem16, kItem16A, kItem18, kItem19, kItem21,
        kItem22, kItem23, kItem23A, kItem24, kItem25, kItem26, kItem27, kItem32}) {
    if (item == kItem11 && RelationshipCode() != 2) continue;
    const std::string text = GetLineField(line, items_[item].field);
    if (ItemDefinitions()[item].kind == ItemKind::kCode)
      SelectComboByCode(static_cast<QComboBox*>(items_[item].control), text);
    else
      SetControlText(items_[item].control, text);
  }
  loading_ = false;
  // Needed because the new reason in item 12 was set while loading_ held the handlers back.
  UpdateFieldStates();
}

// Marks the employee's record as included and shows it in the list; one already listed is just
// selected.
void TFDigitalRecords::BtnAddToFileClick() {
  if (employee_ == 0) return;
  int at = FindItemObject(ListBoxRecords, employee_);
  if (at < 0) {
    bool stored = false;
    // Read fresh from the store, so the sole difference handed on is the mark itself and unsaved
    // items play no part.
    const std::string read = ReadEmploymentRecordLine(employee_, stored);
    std::string line = read;
    SetLineField(line, kEtzIncluded, "1");
    if (!StoreLine(read, stored, line)) return;
    AddItem(ListBoxRecords, FormatPersonName(1, employee_, nullptr, 0), employee_);
    at = FindItemObject(ListBoxRecords, employee_);
  }
  ListBoxRecords->setCurrentRow(at);
}

// Works on the employee chosen in the list, who need not be the one shown in the form. The entry
// leaves the list only after the mark is stored, so a failed write keeps the two in step.
void TFDigitalRecords::BtnRemoveFromFileClick() {
  const int row = ListBoxRecords->currentRow();
  if (row < 0) return;
  const auto id = std::uint32_t(ItemObject(ListBoxRecords, row));
  bool stored = false;
  const std::string read = ReadEmploymentRecordLine(id, stored);
  std::string line = read;
  SetLineField(line, kEtzIncluded, {});
  // A line another program removed meanwhile is out of the file already.
  if (StoreEmploymentRecordChange(read, stored, line) == LineStore::kFailed) {
    ShowFileWriteError(this, GetDigitalRecordsPath());
    return;
  }
  // takeItem hands the item over to the caller, who has to delete it.
  delete ListBoxRecords->takeItem(row);
}

// Just puts the chosen name into the combo; the file is written in BtnFileClick.
void TFDigitalRecords::BtnBrawseClick() {
  FileDialogRequest request;
  request.fileName = ControlText(CmbFile);
  request.filter = "XML файлове (*.xml)|*.xml|Всички файлове (*.*)|*.*"_cp;
  if (const auto chosen = CurrentPresenter().ShowSaveDialog(this, request))
    SetControlText(CmbFile, *chosen);
}

// Writes the XML file for the included employees, then offers the covering letter. Each check
// tells the user what is missing and ends the step before anything is written.
void TFDigitalRecords::BtnFileClick() {
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  if (employer == 0) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, изберете работодател."_cp);
    return;
  }
  // Asked twice: before the questions to the user, and again after the list was read anew, which
  // can leave it empty.
  const auto noneIncluded = [this] {
    if (ListBoxRecords->count() != 0) return false;
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Моля, включете поне един"_cp,
                     "служител в изходния файл."_cp);
    return true;
  };
  if (noneIncluded()) return;
  std::string name = ControlText(CmbFile);
  TrimSpaces(name);
  SetControlText(CmbFile, name);
  if (name.empty()) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "Моля, въведете име на изходния файл."_cp);
    return;
  }
  // Counted in the code page, one byte per character, so it matches the limit of the combo's line
  // edit.
  if (name.size() > 259) name.resize(259);
  const std::filesystem::path path = PathFromCp1251(name);
  std::error_code ec;
  // With the error code, exists gives false instead of throwing when the path cannot be examined;
  // the write below then reports the trouble.
  if (std::filesystem::exists(path, ec) &&
      ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr, "Файлът"_cp, name,
                       "вече съществува."_cp, "Искате ли да го презапишете?"_cp) != IDOK)
    return;
  // The employees the files hold as included now, another program's
  // changes since the list was shown taken up; the list shows them.
  FillFileRecordsList();
  if (noneIncluded()) return;
  std::vector<std::uint32_t> employees;
  for (int i = 0; i < ListBoxRecords->count(); ++i)
    employees.push_back(std::uint32_t(ItemObject(ListBoxRecords, i)));
  // Clears an older error, so that the message below names the reason of this write.
  ClearFileError();
  if (!WriteEtzXmlFile(path, employer, employees)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Грешка при създаване на файл."_cp, name,
                     FileErrorLine(LastFileError()));
    return;
  }
  const auto count = unsigned(employees.size());
  // One message both reports the file and asks about the letter. Declining ends here with the XML
  // file in place.
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr,
                       std::string("Създаден е файл "_cp.view()) + name + ".",
                       std::string("Файлът съдържа "_cp.view()) + std::to_string(count) +
                           std::string(" запис"_cp.view()) + std::string("а"_cp.view()) + ".",
                       "Искате ли да попълним придружително писмо?"_cp) != IDOK)
    return;
  // The letter goes into the folder of the XML file; a bare file name gives an empty folder part.
  const std::filesystem::path letter =
      PathFromCp1251(JoinPath(ExtractFolder(name), kEtzLetterName));
  const std::filesystem::path templ = TemplateFilePath(kEtzLetterTemplate);
  const bool made =
      FillEtzLetter(templ, letter, employer, std::uint32_t(ComboSelectedObject(CmbRepr)), count);
  // A letter that could not be made because its template cannot be read gets its own message; any
  // other failure is passed on through made.
  if (!made && !TemplateReadable(templ)) {
    ShowMissingTemplate(this, templ);
    return;
  }
  OpenStaffDocument(this, made, letter);
}

// Makes the notice from the stored line, not from the controls. Its button lies in PanelTop, which
// is disabled during editing, so no unsaved input is pending at this point.
void TFDigitalRecords::BtnPrintClick() {
  bool stored = false;
  const std::string line = ReadEmploymentRecordLine(employee_, stored);
  if (!stored) {
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr,
                     "Няма записани данни за избраното лице."_cp);
    return;
  }
  const auto made = FillEtzNotice(employee_, line);
  if (!made && !TemplateReadable(TemplateFilePath(kEtzNoticeName))) {
    ShowMissingTemplate(this, TemplateFilePath(kEtzNoticeName));
    return;
  }
  // If no notice was made, the path where it would belong is passed together with made as false.
  OpenStaffDocument(this, made.has_value(), made.value_or(TemplateDocumentPath(kEtzNoticeName)));
}

// Runs the editor as a modal dialog for the given employee, or for the first one listed when it is
// 0. The inner block destroys the form before the records are closed, because its methods read and
// store lines for as long as it lives.
void ShowDigitalRecords(QWidget* owner, std::uint32_t employee) {
  OpenDigitalRecords();
  {
    TFDigitalRecords form(owner, employee);
    form.ShowModal();
  }
  CloseDigitalRecords();
}

}  // namespace personnel
