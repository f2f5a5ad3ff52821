// The employment records of the employees (TFDigitalRecords, " Електронни
// трудови записи"): one employee's record edited item by item, the list of
// the employees that go into the next XML file, the file itself with its
// covering letter, and the notice of one employee.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/records/shown_values.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace personnel {

// The leading number of the chosen item's text into out.  No item chosen
// (or no digits): the required-field message naming the caption and false
// when required, else an empty code; an empty combo gives an empty code.
[[nodiscard]] bool GetComboCode(QComboBox* combo, std::string& out, bool required,
                                std::string_view caption);
// Chooses the item whose leading number equals the code; none when no item
// has it.
void SelectComboByCode(QComboBox* combo, std::string_view code);

// Opens a document just made in the word processor of the settings; one not
// made is said and not opened.
void OpenStaffDocument(QWidget* owner, bool made, const std::filesystem::path& document);

class TFDigitalRecords : public FormBase {
 public:
  // The items of the record form, in their order on the screen.
  enum Item {
    kItem1,
    kItem2,
    kItem3,
    kItem10,
    kItem11,
    kItem12,
    kItem13,
    kItem14,
    kItem15,
    kItem16,
    kItem16A,
    kItem17,
    kItem18,
    kItem19,
    kItem20,
    kItem21,
    kItem22,
    kItem23,
    kItem23A,
    kItem24,
    kItem25,
    kItem26,
    kItem27,
    kItem28,
    kItem29,
    kItem30,
    kItem31,
    kItem32,
    kItem33,
    kItemCount
  };

  // The employee (0: none) is shown first when he is one of the listed ones.
  TFDigitalRecords(QWidget* owner, std::uint32_t employee);
  ~TFDigitalRecords() override;

  void CmbEmployerChange();
  void CmbOrderByChange();
  void CmbStaffChange();
  void ListBoxRecordsClick();
  void CmbRelationshipChange();
  void UpdateFieldStates();
  void BtnSaveClick();
  void BtnCancelClick();
  void BtnUpdateClick();
  void BtnAddToFileClick();
  void BtnRemoveFromFileClick();
  void BtnBrawseClick();
  // Writes the XML file of the listed employees (WriteEtzXmlFile).
  void BtnFileClick();
  // Fills the notice of the shown employee (FillEtzNotice).
  void BtnPrintClick();

  std::uint32_t CurrentEmployee() const { return employee_; }
  bool Editing() const { return editing_; }
  QColor FrameColor() const { return frameColor_; }
  bool ItemEnabled(Item item) const;
  bool ItemRequired(Item item) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct ItemControls {
    QLabel* label = nullptr;
    QWidget* control = nullptr;
    std::size_t field = 0;
  };

  void ShowEmployee();
  void LoadLineIntoForm(const std::string& line);
  void FillStaffCombo();
  void FillFileRecordsList();
  void EnableItem(Item item, bool enabled, bool required);
  void EnterEditing();
  void LeaveEditing();
  void FocusChanged(QWidget* now);
  void SetFrameColor(const QColor& color);
  void FillCodeLists(bool civil);
  int RelationshipCode() const;
  bool StoreFormInLine(std::string& line);
  // Stores the line changed from `shown` (the file held it: `stored`); told
  // when it could not be written or another program removed it meanwhile.
  // True when stored.
  bool StoreLine(const std::string& shown, bool stored, const std::string& now);

  QWidget* PanelTop;
  QWidget* PanelLeft;
  QWidget* PanelData;
  QComboBox* CmbEmployer;
  QComboBox* CmbRepr;
  QComboBox* CmbFile;
  QComboBox* CmbOrderBy;
  QComboBox* CmbStaff;
  QListWidget* ListBoxRecords;
  QLabel* LblName;
  QPushButton* BtnSave;
  QPushButton* BtnCancel;
  std::array<ItemControls, kItemCount> items_{};

  std::uint32_t employee_ = 0;
  // The employee's line as the form shows it; none kept while the file
  // holds none (the form began from a fresh line).
  ShownValues<std::uint32_t, std::string> shownLines_;
  // The line the form shows of the employee.
  std::string ShownLine() const;
  // Keeps the employee's line as the file holds it now.
  void KeepStoredLine();
  std::uint32_t employer_ = 0;
  bool editing_ = false;
  bool loading_ = false;
  int listKind_ = -1;  // 0 labour lists in items 12 and 27, 1 civil-service lists
  QColor frameColor_;
  // The watch over the focus, dropped before the controls go.
  QMetaObject::Connection focusWatch_;
};

// Opens DigitalRecords.stdf, shows the form for the employee (0: none) and
// closes the table.
void ShowDigitalRecords(QWidget* owner, std::uint32_t employee);

}  // namespace personnel
