// The payroll data of one employee (TFEditStaff, " Данни за служител"): his
// Staff record, his SalData record, his BankData record and his lines of
// income from other employers, on seven pages.
//
// The dialog changes the three record buffers and the list of other-employer
// lines it is given; EditStaffPayrollData writes the list back on OK, and the
// caller writes the three records.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/other_employers.h"
#include "shared/records/codec.h"
#include "shared/records/shown_values.h"
#include "shared/ui/form.h"
#include "shared/values/value_types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class StringGrid;

// The year of the art. 73 corrections and of the non-taxed incomes: the
// current year in December, else the year before.
int StatementYear(int month, int year);

class TFEditStaff : public FormBase {
  Q_OBJECT

 public:
  // The list holds the employee's other-employer lines; the dialog takes the
  // correction entries out of it and puts the statement year's back on OK.
  TFEditStaff(QWidget* owner, RecordSpan staff, RecordSpan salData, RecordSpan bankData,
              std::vector<OtherEmployerIncome>& list);

  // The payment-kind inputs of page 2 (accruals) or 3 (deductions).
  void BuildPaymentInputs(int page, QScrollArea* box);
  void LoadStatementCorrections();
  void FillOtherEmployersGrid(StringGrid& grid);

  void CBNiiTypeChange();
  void CBNiiTypeExit();
  void BtnHireDateClick(QWidget* sender);
  void CmbFileBankChange();
  void CmbCardBankChange();
  void EditIBANChange();
  void BtnAddEmployerClick();
  void BtnEditEmployerClick();
  void BtnDeleteEmployerClick();
  void GridDblClick();
  void BBSaveClick();

  // Selects the first item whose text begins with the typed text; an empty
  // text clears the choice.
  static void MatchComboText(QComboBox* combo);

  // The inputs of page 2 or 3 in the order they were built.
  const std::vector<QLineEdit*>& PaymentInputs(int page) const {
    return page == 2 ? accrualInputs_ : deductionInputs_;
  }
  StringGrid* NotTaxedIncome() const { return NotTaxedIncomeGrid; }
  StringGrid* EmployersGrid() const { return Grid; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  // An edit checked by its value type when it loses the focus and again by
  // OK, with its own message.
  struct CheckedEdit {
    QLineEdit* edit;
    ValueType type;
    std::string message;
    bool skippedForCancel;
  };

  // The page shown first: the form's end remembers the page its user turned
  // to, and only when he turned to another.
  int shownPage_ = 0;

  void BuildPage1(QWidget* page);
  void BuildPage4(QWidget* page);
  void BuildPage5(QWidget* page);
  void BuildPage6(QWidget* page);
  void BuildPage7(QWidget* page);
  void FormCreate();
  void LoadBankPage();
  QLineEdit* AddEdit(QWidget* page, std::string_view name, std::string_view labelName,
                     std::string_view caption);
  void Watch(QLineEdit* edit, ValueType type, std::string message, bool skippedForCancel);
  const CheckedEdit* FindChecked(const QObject* edit) const;
  // Checks the edit; on failure shows its message and puts the focus back.
  bool CheckEdit(const CheckedEdit& check);
  bool CheckEditByName(QLineEdit* edit);
  std::string LabelCaption(const QWidget* control) const;
  void SetText(RecordSpan record, FieldTag tag, std::string_view text);
  // The edit's text as the dialog showed it, at most trimmed and written
  // again by its type (leaving an empty amount makes it "0.00"): the user did
  // not change it, and OK does not write it, so what another program stored
  // in the field meanwhile stays.
  bool Untouched(const QLineEdit* edit, ValueType type) const;
  // The field from the edit's text, unless the edit is untouched.
  void SetEditedText(RecordSpan record, FieldTag tag, const QLineEdit* edit, ValueType type,
                     std::string_view text);
  // Steps of OK; false at the first refused field.
  bool SaveAll();
  bool SaveCorrectionEntry();
  bool SaveNotTaxedIncome();
  bool SavePaymentInputs(const std::vector<QLineEdit*>& inputs, bool deductions);
  bool SaveBankPage();
  bool CheckSecondRecord();

  RecordSpan staff_, salData_, bankData_;
  std::vector<OtherEmployerIncome>& list_;
  // Correction entries of other years, kept as they were.
  std::vector<OtherEmployerIncome> otherCorrections_;
  std::uint32_t employee_ = 0;
  int statementYear_ = 0;
  std::vector<CheckedEdit> checked_;
  // Each edit's text when the dialog was filled.
  ShownValues<const QLineEdit*, std::string> shownTexts_;
  // The bank page's choices when the dialog was filled: a page the user
  // left as shown writes none of its fields.
  int shownFileBank_ = -1, shownCardBank_ = -1;
  bool shownSend_ = false;
  bool BankPageUntouched() const;
  bool checking_ = false;
  std::vector<QLineEdit*> accrualInputs_, deductionInputs_;
  std::vector<ValueType> bankFieldTypes_;

 public:
  QTabWidget* PageControl = nullptr;
  QLabel* PEmployee = nullptr;
  QLabel* LblIndividualCalendar = nullptr;
  QLineEdit *EEmployeeSalary = nullptr, *EYearPercent = nullptr, *EExperience = nullptr;
  QLineEdit *EditContractPay = nullptr, *EAdvanceToGet = nullptr, *EAdvanceToPay = nullptr;
  QLineEdit *EditHireDate = nullptr, *EditFireDate = nullptr;
  QLineEdit *ENormalHours = nullptr, *EExtraHours = nullptr, *EditExtraInsureSum = nullptr;
  QComboBox *CBFirstYear = nullptr, *CmbGroup = nullptr, *CBNiiType = nullptr;
  QCheckBox *ChkChildrenTaxReduction = nullptr, *ChkPayAfterLeave = nullptr, *ChkInvalid = nullptr;
  QCheckBox* ChkNiiIncludeNeto = nullptr;
  QLabel* LNiiType = nullptr;
  QScrollArea *SBoxDeficit = nullptr, *SBoxStoppages = nullptr;
  QComboBox *CmbFileBank = nullptr, *CmbCardBank = nullptr;
  QLabel* LblCardBank = nullptr;
  QCheckBox* CHBSend = nullptr;
  QLineEdit *EditIBANCountry = nullptr, *EditIBANNumber = nullptr, *EditIBANBank = nullptr;
  QLineEdit *EditIBANUnit = nullptr, *EditIBANClient = nullptr;
  QLabel* LText[5] = {};
  QLineEdit* EText[5] = {};
  QLineEdit *EditChildrenSum1 = nullptr, *EditChildrenSum2 = nullptr, *EditPensionSum = nullptr;
  QLineEdit *EditGifts05 = nullptr, *EditGifts15 = nullptr, *EditGifts50 = nullptr;
  QCheckBox *ChkNoChildrenReduction = nullptr, *ChkChildrenReductionOldYear = nullptr;
  QLabel *LblNotTaxedIncome = nullptr, *LblYear73 = nullptr;
  StringGrid* NotTaxedIncomeGrid = nullptr;
  StringGrid* Grid = nullptr;
  QLineEdit *EditExtraSumm = nullptr, *EditExtraTax = nullptr, *EditDOO = nullptr;
  QLineEdit *EditInvalidSum = nullptr, *EditVolPens = nullptr, *EditVolZO = nullptr;
  QPushButton *BBSave = nullptr, *BtnCancel = nullptr;
};

// Shows the dialog for the employee's three records; true when it closed
// with OK, and then his other-employer lines are already saved.
bool EditStaffPayrollData(QWidget* owner, RecordSpan staff, RecordSpan salData,
                          RecordSpan bankData);
