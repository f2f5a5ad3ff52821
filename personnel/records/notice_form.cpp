/*
 * Fills the RTF notice templates for one employee and runs the dialog that picks him. The list is
 * built from the staff records FindPendingNotice reports on, and the same function is asked again
 * at the click, where its answer selects the template and the filler. Both fillers hand
 * FillFromTemplate a callback: a returned text replaces the placeholder, std::nullopt leaves the
 * name to FillFromTemplate. The employee's id is also the record id in the contracts and annexes
 * tables. The profession file must stay open while notices are filled, so the dialog holds it
 * until its destructor.
 */
#include "personnel/records/notice_form.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "personnel/agencies/notification_file.h"
#include "personnel/records/fill_documents.h"
#include "personnel/records/professions.h"
#include "platform/codepage.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// Counted in bytes. The texts are CP1251, one byte to a character, so cutting at this length
// cannot split a character.
constexpr std::size_t kMaxText = 255;

bool IsField(std::string_view name, std::string_view field) {
  return name == field;
}
// The comparison gets the length of `name` alone, so the sizes are compared first; otherwise a
// name that merely begins like the field could match.
bool IsFieldNoCase(std::string_view name, std::string_view field) {
  return name.size() == field.size() && CompareTextNoCase(name, field, name.size()) == 0;
}
// Matches by the table and tag a placeholder resolves to, not by its spelling, so ДС,ВИД_ДОКУМЕНТ
// written without a blank is recognised too. The parse result is tested first, since the two
// outputs mean nothing after a failed parse.
bool ParsesAs(std::string_view name, TableId table, FieldTag tag) {
  TableId parsedTable = kNoTable;
  FieldTag parsedTag;
  return ParseTemplateField(name, parsedTable, parsedTag) && parsedTable == table &&
         parsedTag == tag;
}

// The code and the name of the code-list record the field of the employee's
// record names, empty when it names none (0); the blank between them only
// behind a code, unless `blankAlways`.
std::string CodeAndName(TableId list, TableId table, std::uint32_t employee, FieldTag tag,
                        bool blankAlways) {
  // `tag` holds the record id of an entry in `list`, not its printed code.
  const auto id = static_cast<std::uint32_t>(TableGetFieldInt(table, employee, tag, 4));
  if (id == 0) return {};
  const std::string code = TableGetFieldText(list, id, kClassifierFieldCode);
  std::string text = code;
  // With code "1" and name "чл. 67" the text is "1 чл. 67". With an empty code it is " чл. 67"
  // under `blankAlways` and "чл. 67" without it.
  if (blankAlways || !code.empty()) text += ' ';
  text += TableGetFieldText(list, id, kClassifierFieldName);
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// The placeholders both notices fill the same way.
std::optional<std::string> PersonField(std::uint32_t employee, std::string_view name) {
  // Any text in the foreigner field counts, whatever it says: a stored "1" prints "2", an empty
  // field prints "0".
  if (IsField(name, "ТИП_ЕГН"_cp))
    return TableGetFieldText(kTableStaff, employee, kStaffFieldForeigner).empty() ? "0" : "2";
  if (IsField(name, "ЕКАТТЕ"_cp))
    return TableGetFieldText(kTableStaff, employee, kStaffFieldEkatte);
  // No value here lets the caller go on to its own placeholders; an empty string would count as an
  // answer and print as nothing.
  return std::nullopt;
}

// Gives the full name when it is narrower than `width`, otherwise shortens the middle name to its
// initial: "7 Иван Петров Иванов" becomes "7 Иван П. Иванов". The short form is not measured
// again, so a very long family name can still exceed the width.
std::string ListItemText(std::uint32_t employee, const QFontMetrics& metrics, int width) {
  const auto text = [employee](FieldTag tag) {
    return TableGetFieldText(kTableStaff, employee, tag);
  };
  const std::string number = text(kStaffFieldNumber), first = text(kStaffFieldFirstName);
  const std::string middle = text(kStaffFieldMiddleName), last = text(kStaffFieldLastName);
  const std::string full = number + " " + first + " " + middle + " " + last;
  if (metrics.horizontalAdvance(FromCp1251(full)) < width) return full;
  return number + " " + first + " " + (middle.empty() ? std::string() : middle.substr(0, 1)) +
         ". " + last;
}

}  // namespace

// The shared placeholders are tried first, then the basis and the dismissal reason of the
// contract. The basis keeps its blank even without a code, the reason does not.
bool FillContractNotice(std::uint32_t employee, std::string_view templateName,
                        std::string_view documentName) {
  return FillFromTemplate(employee, templateName, documentName,
                          [employee](std::string_view name) -> std::optional<std::string> {
                            if (auto person = PersonField(employee, name)) return person;
                            if (ParsesAs(name, kTableContracts, kContractFieldBasis))
                              return CodeAndName(kTableContractTypes, kTableContracts, employee,
                                                 kContractFieldBasis, true);
                            if (IsFieldNoCase(name, "ТД, ОСН_ПР"_cp))
                              return CodeAndName(kTableFireReasons, kTableContracts, employee,
                                                 kContractFieldFireReason, false);
                            return std::nullopt;
                          });
}

bool FillAgreementNotice(std::uint32_t employee, std::string_view templateName,
                         std::string_view documentName) {
  return FillFromTemplate(employee, templateName, documentName,
                          [employee](std::string_view name) -> std::optional<std::string> {
                            if (auto person = PersonField(employee, name)) return person;
                            if (IsFieldNoCase(name, "ДС, ОСНОВАНИЕ2"_cp))
                              return CodeAndName(kTableContractTypes, kTableAnnexes, employee,
                                                 kAnnexFieldBasisAfter, false);
                            // A constant of this notice; the value stored in the annex record is
                            // not read.
                            if (ParsesAs(name, kTableAnnexes, kAnnexFieldNoticeDocument))
                              return "2";
                            return std::nullopt;
                          });
}

void FillNoticeAndOpen(QWidget* dialog, std::string_view templateName,
                       std::string_view documentName, bool agreement, std::uint32_t employee) {
  // The callback refers to this function's parameters, so it has to run before FillDocumentAndOpen
  // returns. Its result tells whether there is a document to open.
  FillDocumentAndOpen(templateName, documentName, employee, dialog, [&] {
    return agreement ? FillAgreementNotice(employee, templateName, documentName)
                     : FillContractNotice(employee, templateName, documentName);
  });
}

TFNotice::TFNotice(QWidget* owner) : FormBase(owner, "FNotice", "Уведомление"_cp) {
  LBStaff = MakeControl<QListWidget>(this, "LBStaff");
  auto* BtnPrint = MakeControl<QPushButton>(this, "BtnPrint", "Попълване"_cp);
  auto* BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  BtnPrint->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LBStaff);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnPrint);
  buttons->addWidget(BtnClose);
  layout->addLayout(buttons);
  resize(420, 360);
  // The names are fitted to the list's width.
  layout->activate();

  // The profession texts of the notices.
  professions_ = OpenProfessionFile();
  // Needs the layout activated above, because the item texts are fitted to the list's real width.
  FillStaffList();
  // The slot takes no item: a double click has already made its row current, and BtnPrintClick
  // reads the current row.
  connect(LBStaff, &QListWidget::itemDoubleClicked, this, &TFNotice::BtnPrintClick);
  connect(BtnPrint, &QPushButton::clicked, this, &TFNotice::BtnPrintClick);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFNotice::~TFNotice() {
  // Closes the file only if this dialog's own open succeeded.
  if (professions_) CloseProfessionFile();
}

// Walks the staff table by position, because deleted records still occupy one, and turns a
// position into a record id before asking for the notice. The id travels with the list item, so
// the click does not depend on the shown text.
void TFNotice::FillStaffList() {
  LBStaff->clear();
  const QFontMetrics metrics(LBStaff->font());
  for (int n = 0, count = TableRecordCount(kTableStaff); n < count; ++n) {
    if (TableIsDeletedAt(kTableStaff, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (FindPendingNotice(id) == PendingNotice::kNone) continue;
    AddItem(LBStaff, ListItemText(id, metrics, LBStaff->width() - 22), id);
  }
  // An empty list keeps row -1, on which BtnPrintClick returns at once.
  if (LBStaff->count() > 0) LBStaff->setCurrentRow(0);
}

void TFNotice::BtnPrintClick() {
  if (LBStaff->currentRow() < 0) return;
  const auto employee = std::uint32_t(ItemObject(LBStaff, LBStaff->currentRow()));
  // The marks as they are now: one cleared since the list was made leaves
  // nothing to fill.
  switch (FindPendingNotice(employee)) {
    case PendingNotice::kContract: {
      const std::string type =
          TableGetFieldText(kTableContracts, employee, kContractFieldNoticeDocument).substr(0, 14);
      // Only the first character decides: "3" takes the termination template, while "1", "0" and
      // an empty type take Notice_62_1.rtf. The emptiness test guards the access to type[0].
      const bool termination = !type.empty() && type[0] == '3';
      return FillNoticeAndOpen(this, termination ? "Notice_62_3.rtf" : "Notice_62_1.rtf",
                               kNoticeDocument, false, employee);
    }
    case PendingNotice::kAgreement:
      return FillNoticeAndOpen(this, "Notice_62_2.rtf", kNoticeDocument, true, employee);
    case PendingNotice::kNone:
      return;
  }
}

void ShowNotice(QWidget* owner) {
  // Lives on the stack, so the profession file is closed as soon as the modal run ends.
  TFNotice form(owner);
  form.ShowModal();
}

}  // namespace personnel
