// " Експорт на данни за банка": the screen where the user writes a bank's
// transfer file (or its on-line banking file) for one employer, or prints
// the list of its payments, marks which employees are sent and edits the
// bank's settings.  The dialog stays open after a file is written.  The
// bank, the payment and the file name of the last successful file are kept
// in Salaries.cfg.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "payroll/banks/bank_file.h"
#include "shared/records/shown_values.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QToolButton;

class TFBankFile : public FormBase {
  Q_OBJECT

 public:
  explicit TFBankFile(QWidget* owner);

  void FormCreate();
  void FormShow();
  void CmbEmployerChange();
  void CBBankChange();
  void BtnToSendClick();
  void BtnBankDataClick();
  void BBrowseClick();
  void RBFileClick();
  void RBListClick();
  void BBSaveClick();

  QComboBox* CmbEmployer = nullptr;
  QComboBox* CmbDivision = nullptr;
  QComboBox* CBBank = nullptr;
  QComboBox* CBFileType = nullptr;
  QComboBox* CmbFileName = nullptr;
  QComboBox* CmbFileType = nullptr;
  QRadioButton* RBFile = nullptr;
  QRadioButton* RBList = nullptr;
  QLabel* LFileName = nullptr;
  QLabel* LFileType = nullptr;
  QToolButton* BBrowse = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::int32_t ChosenBank() const;
  BankFileRequest Request() const;
  void ReportWritten(const std::string& fileName, const BankFileResult& result);

  bool shownOnce_ = false;
};

class TFSelectStaff : public FormBase {
  Q_OBJECT

 public:
  TFSelectStaff(QWidget* owner, std::int32_t bank, std::uint32_t employer, std::uint32_t division);

  void BtnAllClick();
  void BtnNoneClick();
  void BtnOkClick();

  QListWidget* CheckList = nullptr;

 private:
  // Each listed employee's mark as the list showed it: OK stores only the
  // marks the user changed, so a mark another program stored meanwhile for
  // the others stays; a change of an employee whose record another program
  // removed meanwhile is not stored, and is told.
  ShownValues<std::uint32_t, bool> shown_;
};

// The default file name of the bank's transfer file, dated today.
std::string DefaultBankFileName(std::int32_t bank);

// Shows the employee picker of the bank for the selection; false when no
// bank is given, true when it closed with OK.
bool SelectStaffForBank(QWidget* owner, std::int32_t bank, std::uint32_t employer,
                        std::uint32_t division);

// The list of the request's payments as the print job "DataFile.txt" in the
// program folder, then the print program started on it.  Nothing is written
// when nobody is chosen; a job that could not be written whole is reported
// and not printed.  True when the print program was started.
bool PrintBankList(QWidget* owner, const BankFileRequest& request, std::string_view windowTitle,
                   const PrinterSettings& settings);
// The same for the standard list of banks 12 and 15.
bool PrintStandardBankList(QWidget* owner, const BankFileRequest& request,
                           std::string_view windowTitle, const PrinterSettings& settings);

// "За банка...": waits for the recalculation pass to end, then shows the
// screen modally.
void ShowBankFileScreen(QWidget* owner);
