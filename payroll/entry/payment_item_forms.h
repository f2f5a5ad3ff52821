// The dialogs of one payment item (a record of Payments.dat, table 10100),
// one per payment class: TFDeficit the accruals, TFAbsence the absences,
// TFStoppage the deductions, and TFPaynentType, which asks the class of a
// new item.  Each edits the caller's record buffer in place and closes with
// OK only when everything was stored; the caller writes the record.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/records/codec.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/messages.h"
#include "shared/ui/shown_controls.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// What the three item dialogs share: the names, the participation list and
// the income code of the non-taxed items, and the locking of a control with
// its label.
class PaymentItemForm : public FormBase {
  Q_OBJECT

 public:
  PaymentItemForm(QWidget* owner, std::string_view name, std::string_view caption1251,
                  RecordSpan record);

  void ChkNoTaxesClick();

 protected:
  bool HasRecord() const { return record_.size() > kRecordHeaderSize; }
  std::uint32_t Code() const { return GetRecordId(record_); }

  // A labelled control in the next row of the field grid.
  template <class W>
  W* AddField(std::string_view name, std::string_view labelName, std::string_view caption1251);
  void AddNames();
  void AddSums(std::string_view caption1251);
  void AddIncomeCode(int lastListedCode);
  // Disables the control and the label that names it.
  void Lock(QWidget* control);

  void LoadNames();
  void LoadCalcType(QComboBox* combo, const ComboListEntry* list);
  // Field 8 "-": calculated by the program itself, shown and kept as such.
  void ShowAutomaticCalcType(QComboBox* combo);
  void FillSums(bool withOvertimeBase);
  void LoadSums();
  void LoadIncomeCode();
  std::vector<int> CheckedSums() const;
  bool IsSumChecked(int sum) const;
  // The income code into field 23, after its rule; false (the dialog stays
  // open) on a refused code or a full record.
  bool SaveIncomeCode();
  // The form's OK without closing: its controls into record_; false when a
  // check refused them (told).
  virtual bool StoreControls() = 0;
  // At the end of the open: what OK makes of the controls as filled, for an
  // item Payments.dat holds (ShownRecordWork).
  void NoteShownControls();
  // OK: only what the user changed from that goes into the record as read;
  // then the form closes.
  void StoreAndClose();
  // StoreControls on the record it is given.
  ShownRecordWork::Store ControlsStore();

  RecordSpan record_;
  ShownRecordWork shown_;
  QGridLayout* fields_ = nullptr;
  QLineEdit* EName = nullptr;
  QLineEdit* EShortName = nullptr;
  QListWidget* CLBSum = nullptr;
  QCheckBox* ChkNoTaxes = nullptr;
  QLabel* LblCode = nullptr;
  QComboBox* CmbCode = nullptr;
  QLabel* LblId = nullptr;
};

class TFDeficit : public PaymentItemForm {
  Q_OBJECT

 public:
  TFDeficit(QWidget* owner, RecordSpan record);

  void FormCreate();
  void CBCalcTypeChange();
  void BBSaveClick();

 private:
  bool StoreControls() override;
  QComboBox* CBCalcType;
  QComboBox* CBWorkOffDays;
  QComboBox* CBFRZ;
  QComboBox* CBFinishMonth;
};

class TFAbsence : public PaymentItemForm {
  Q_OBJECT

 public:
  TFAbsence(QWidget* owner, RecordSpan record);

  void FormCreate();
  void BtnSaveClick();

 private:
  bool StoreControls() override;
  QComboBox* CBCalcType;
  QComboBox* CBTraining;
  QComboBox* CBFRZ;
  QComboBox* CBNoiDecl;
};

class TFStoppage : public PaymentItemForm {
  Q_OBJECT

 public:
  TFStoppage(QWidget* owner, RecordSpan record);

  void FormCreate();
  void BtnOkClick();

 private:
  bool StoreControls() override;
  QComboBox* CBCalcType;
  QComboBox* CBReduce;
  QComboBox* CBFinishMonth;
};

class TFPaynentType : public FormBase {
  Q_OBJECT

 public:
  explicit TFPaynentType(QWidget* owner);

  void BtnOkClick();
  // The class chosen with OK: 1 accrual, 2 absence, 3 deduction; 0 before.
  int PaymentClass() const { return paymentClass_; }

 private:
  QRadioButton* RBAccrual;
  QRadioButton* RBAbsence;
  QRadioButton* RBDeduction;
  int paymentClass_ = 0;
};
