// The benefit document editor (TFEditDocument2016, " Документ"): one
// appendix 9 or appendix 10 document on two pages, "Удостоверение" and
// "Променени обстоятелства".  On OK every field is checked; only a document
// that passes goes back to the caller, with its circumstances line and the
// absence the user asked to enter.  Nothing is stored here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "personnel/agencies/benefit_document.h"
#include "personnel/agencies/nssi_data.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class StringGrid;

namespace personnel {

// The sick leave the editor asks the list to enter as an absence.
struct AbsenceChoice {
  std::uint32_t kind = 0;  // RecordId of the payment kind; 0: none
  bool continuation = false;
};

// No absence of the employee touches the period (ends included).
bool IsAbsencePeriodFree(std::uint32_t employee, const BenefitDate& from, const BenefitDate& to);

class TFEditDocument2016 : public FormBase {
 public:
  TFEditDocument2016(QWidget* owner, std::uint32_t employee, BenefitDocument& document,
                     std::string& circumstances, AbsenceChoice& absence);

  void CmbDocumentTypeChange();
  void CmbPayTypeChange();
  void CmbArticleChange();
  void CmbIBANChange();
  void CmbMonth6Change();
  void CmbMonth12Change();
  void CheckBoxClick(QCheckBox* box);
  void BtnDaysClick();
  void BtnCalendarClick();
  void BtnOkClick();
  // Ticks or unticks a data row of the circumstances grid.
  void ToggleCircumstance(int row);

  StringGrid& CircumstancesGrid() const { return *Grid; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::uint16_t Appendix() const;
  int PayType() const;
  void LoadDocument();
  void SetupCircumstancesGrid();
  [[nodiscard]] bool Refuse(QWidget* focus, std::string_view line1, std::string_view line2 = {});
  [[nodiscard]] bool ReadDate(QWidget* edit, std::string_view caption, bool required,
                              BenefitDate& out);
  [[nodiscard]] bool ReadPril9Fields(BenefitDocument& doc);
  [[nodiscard]] bool ReadPril10Fields(BenefitDocument& doc);
  [[nodiscard]] bool ReadMonthDate(int state, QLineEdit* edit, const BenefitDocument& doc,
                                   BenefitDate& out);
  [[nodiscard]] bool ReadTransfer(BenefitDocument& doc);
  [[nodiscard]] bool CheckChangedCircumstances(BenefitDocument& doc);
  [[nodiscard]] bool ReadCircumstanceDeclaration(BenefitDocument& doc);
  [[nodiscard]] bool RefuseCell(int col, int row, std::string_view line1,
                                std::string_view line2 = {});

  std::uint32_t employee_;
  BenefitDocument& document_;
  std::string& circumstances_;
  AbsenceChoice& absence_;
  std::vector<ChildRecord> children_;
  // The document's circumstances line as stored.
  std::string loaded_;
  // The appendix whose rows the circumstances grid shows.
  std::uint16_t gridAppendix_ = 0;

  QTabWidget* PageControl;
  QComboBox* CmbDocumentType;
  QComboBox* CmbOperation;
  QCheckBox* ChkToSend;
  QCheckBox* ChkCircumstancesOnly;
  QWidget* Panel9;
  QWidget* Panel10;
  QLineEdit* EditNumber;
  QLineEdit* EditDocDate;
  QLineEdit* EditFromDate;
  QLineEdit* EditToDate;
  QLineEdit* EditDays;
  QLineEdit* EditNumberIn;
  QLineEdit* EditDateIn;
  QComboBox* CmbPayType;
  QLineEdit* EditPayFromDate10;
  QLineEdit* EditNewDate1;
  QLineEdit* EditNewDate2;
  QLineEdit* EditCourtDate;
  QComboBox* CmbArticle;
  QLabel* LblArticle;
  QLineEdit* EditOrderNumber10;
  QLineEdit* EditOrderDate10;
  QLineEdit* EditFromDate10;
  QLineEdit* EditToDate10;
  QLineEdit* EditNewNumber10;
  QLineEdit* EditNewDate10;
  QLabel* LblChildren;
  QListWidget* ChkListChildren;
  QComboBox* CmbInsuse;
  QLabel* LblMonth6;
  QComboBox* CmbMonth6;
  QLineEdit* EditDate6;
  QLabel* Lbl12;
  QComboBox* CmbMonth12;
  QLineEdit* EditDate12;
  QLineEdit* EditContractCount;
  QLineEdit* EditNumber1;
  QCheckBox* ChkInvalid;
  QLineEdit* EditInvalidDate;
  QLineEdit* EditInvalidToDate;
  QLineEdit* EditOrderNumber;
  QLineEdit* EditOrderDate;
  QComboBox* CmbIncomeType;
  QLineEdit* EditIncomeSum;
  QComboBox* CmbIBAN;
  QLabel* LblIBAN;
  QLabel* LblBIC;
  QLabel* LblBank;
  QCheckBox* ChkAddAbsence;
  QComboBox* CmbAbsence;
  QCheckBox* ChkEmployerPays;
  StringGrid* Grid;
  QLineEdit* EditCalendarDate;
  QLineEdit* EditNumber2;
  QLineEdit* EditDate2;
  // The controls a choice enables, with their labels and buttons.
  std::vector<QWidget*> dischargeGroup_, adoptionGroup_, month6Group_, date6Group_, date12Group_,
      transferGroup_, absenceGroup_;
};

// Shows the editor for the employee's document; true after OK, the
// document, the circumstances line (empty: none) and the absence choice then
// holding what the user entered.
bool EditDocument2016(QWidget* owner, std::uint32_t employee, BenefitDocument& document,
                      std::string& circumstances, AbsenceChoice& absence);

}  // namespace personnel
