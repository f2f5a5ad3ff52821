// TFNewStaff, the employee card: the employee's staff, contract and
// agreement records and his children in one dialog of six pages.  The card
// works on the record buffers of its caller: it fills its controls from them
// when it opens and changes only them; the caller writes the records when
// the card closed with OK.  Of a record it read (one its table holds) OK
// changes only the fields the user changed: what OK makes of the controls
// as the card filled them (an empty amount written "0.00", a date in its
// normal form, the birth date from the ЕГН, a reference no box could show
// written 0) is what the card showed, and only a field that OK makes
// otherwise from the controls as the user left them goes into the buffer.
//
// One card is open at a time: the children of its employee and the buffer
// of their lines are the program's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/codec.h"
#include "shared/ui/form.h"
#include "shared/ui/shown_controls.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QShowEvent;
class QTabWidget;
class StringGrid;
struct ChildRecord;

namespace personnel {

class TFNewStaff : public FormBase {
  Q_OBJECT

 public:
  // The buffers stay the caller's; the lines of the children are written
  // into childLines.  The card is created filled, not shown.
  TFNewStaff(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
             RecordSpan childLines, std::size_t size);
  ~TFNewStaff() override;

  // Shows the page (0 when there is no such page) when the card opens.
  void OpenOnPage(int page);

  // Fills every control from the three buffers.
  void LoadEmployeeRecords();
  // The page "Адрес, Тел, ЛК, IBAN".
  void LoadAddressPage();
  // One label and one edit per user field of Staff.dat, in header order.
  void BuildUserFieldPage();
  // The classifier entry of the RecordId: its code into the edit and, with
  // a label, its name into the label; not found: the edit is emptied and
  // the label keeps its text.
  void ShowProfessionCode(std::uint32_t professionId, QLineEdit* edit, QLabel* label);

  // The rules of the controls that loading applies too.
  void CmbInsureTypeChange();
  void CBEGNChange();
  void CBNoticeClick();
  void CBNoticeAnnexClick();

  // The exit rule of the control being left (none for most controls); it
  // does nothing while the focus goes to BtnCancel.  The card runs it from
  // Qt's focus change.
  void ControlExit(QWidget* left, QWidget* next);
  // The length-of-service bonus of a set: 0 the general one, 1 the "От"
  // column, 2 the "На" column.
  void UpdateSeniorityBonus(int set);
  // The term edit follows the chosen contract basis.
  void BasisChange(QComboBox* basis);
  // The hint of an activity box; for CBPosCode the code and name in LNKID.
  void ActivityChange(QComboBox* activity);
  void CBPosCodeChange();
  void BtnNKPCode1Click();
  void BBUpdateClick();
  void BBUpdateFromCommonClick();
  void BBUpdateAnnexClick();

  // OK: checks every field in order and moves the card into the buffers;
  // the first check that fails says so and keeps the card open.
  void BtnOkClick();
  // The activity box: empty, chosen, or a typed text that begins an item
  // (the item is then chosen).
  bool MatchCodeComboEntry(QComboBox* combo, std::string_view name);
  // A contract term: "безсрочен" or a date; the value to store in value.
  bool CheckPeriodText(std::string& value, QLineEdit* edit, std::string_view name, bool required);
  // A profession code of the classifier: empty (RecordId 0) or found.
  bool CheckNomenclatureCode(QLineEdit* edit, std::uint32_t& professionId, bool showMessages);
  bool SaveAddressPage();

  // The page "Деца".
  void SetupChildrenGrid();
  void FillChildrenGrid();
  void BtnAddChildClick();
  void BtnEditChildClick();
  void BtnDeleteChildClick();

  // Closing with either result keeps the page shown for the next card.
  void done(int result) override;

  QTabWidget* PCEmployeeData = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void BuildGeneralPage(QWidget* page);
  void BuildContractPage(QWidget* page);
  void BuildAgreementPage(QWidget* page);
  void BuildAddressPage(QWidget* page);
  void FillLists();
  void ShowActivity(std::uint32_t activityId);
  void BuildChildrenPage(QWidget* page);
  void ConnectFieldRules();
  bool ConfirmCopy(std::string_view line1, std::string_view line2);
  // The steps of OK; each false stops the press.
  bool SaveComboChoices();
  bool SaveGeneralPage();
  bool SaveContractPage();
  bool SaveAgreementPage();
  bool SaveNotices();
  bool SaveChildLines();
  // A date edit as its exit rule leaves it; false (said, focused) when it
  // holds no date.
  bool CheckDateEdit(const char* name);
  // The steps of OK up to the children into work_; false at the first that
  // stops the press.
  bool SaveRecordSteps();
  // What the steps make of the controls as the card filled them
  // (shownWork_), run when it opens.
  void NoteShownWork();
  // Stores into the record; false (said) when the record has no room left.
  bool Put(RecordSpan record, FieldTag tag, std::string_view text);
  bool PutRef(RecordSpan record, FieldTag tag, std::uint32_t id);

  template <class W = QWidget>
  W* C(const char* name) const {
    return Control<W>(name);
  }

  RecordSpan staff_;
  RecordSpan contract_;
  RecordSpan agreement_;
  RecordSpan childLines_;
  std::size_t size_ = 0;
  bool shown_ = false;
  bool classifierOpen_ = false;
  // The page the card opened on: a page the user did not leave is not
  // remembered in Staff.cfg at the close.
  int shownPage_ = -1;
  bool bonusBusy_ = false;
  QMetaObject::Connection focusWatch_;
  bool recordFull_ = false;
  std::vector<std::uint8_t> work_[3];  // the three records while OK checks them
  // The three records as OK makes them from the controls as filled, for
  // those the card read from their table; none noted for a new one.
  ShownRecordWork shownWork_[3];
  QScrollArea* SBox = nullptr;
  StringGrid* ChildrenGrid = nullptr;
};

// The children of the card's employee, loaded when the card opens.
std::vector<ChildRecord>& CardChildren();
// The children as the card read them when it opened, until its commit.
std::vector<ChildRecord>& CardShownChildren();
// The RecordId of the card's employee (0 for a new one).
std::uint32_t CardEmployeeKey();
// The length of the children's lines the card wrote into its buffer.
std::size_t& CardChildLinesLength();

// "Невалидни данни за '<name>'!" as a plain message.
void ShowInvalidData(QWidget* owner, std::string_view name);

// The card's checked amount: the typed text read as a decimal number (empty
// is 0) and written with two decimals; nothing when it is no number.
std::optional<std::string> AmountText(std::string_view typed);

// After a card closed with OK: what its user changed of the children it
// showed (the lines it wrote against those it read) goes over the
// employee's lines of Children.stdf as the file holds them, keyed by his
// RecordId (a new employee's lines get the id the table gave him); a change
// of a child another program removed meanwhile is refused and told.  False
// (said) when the file could not be written.  The lines are forgotten
// either way.
bool CommitEmployeeChildren(QWidget* owner, std::uint32_t employee, RecordSpan childLines);
// Frees the card's list of children.
void FreeChildrenList();

// Opens the card modally on the page; true when it closed with OK.
bool ShowStaffCard(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                   RecordSpan childLines, int page);
// Makes the card the one the main window's commands open.
void InstallStaffCard();

}  // namespace personnel
