// TFNewStaff, the employee card: the employee's staff, contract and
// agreement records and his children in one dialog of six pages.  The card
// works on the record buffers of its caller: it fills its controls from them
// when it opens and changes only them; the caller writes the records when
// the card closed with OK.
//
// One card is open at a time: the children of its employee and the buffer
// of their lines are the program's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QShowEvent;
class QTabWidget;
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
  void BtnOkClick();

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
  QScrollArea* SBox = nullptr;
};

// The children of the card's employee, loaded when the card opens.
std::vector<ChildRecord>& CardChildren();
// The RecordId of the card's employee (0 for a new one).
std::uint32_t CardEmployeeKey();
// The length of the children's lines the card wrote into its buffer.
std::size_t& CardChildLinesLength();

// Opens the card modally on the page; true when it closed with OK.
bool ShowStaffCard(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                   RecordSpan childLines, int page);
// Makes the card the one the main window's commands open.
void InstallStaffCard();

}  // namespace personnel
