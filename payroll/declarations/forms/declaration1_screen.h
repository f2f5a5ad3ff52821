// The declaration-1 screen ("Данни за НАП"): the declaration-1 data of one
// employee as a grid of one column per month and one row per field of the
// agency's form.  The user checks and corrects the months, switches the
// current month between automatic and manual mode, marks months for sending
// (one employee at a time or the same months for everybody), fills closed
// months from the archives, writes the declaration file, prints the carrier
// letter and looks at the months of an old year in its yearly archive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "payroll/declarations/declaration_file.h"
#include "shared/records/shown_values.h"
#include "shared/records/table_container.h"
#include "shared/ui/form.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class StringGrid;

inline constexpr int kDeclarationGridRows = 46;

// ---- the screen's data ------------------------------------------------------------------------

// The employees the screen and its file command work on.
const std::vector<NapStaffEntry>& GetNapStaffList();
// Empties the list and adds every Staff record not marked deleted, in table
// order, of the employer when one is given (not 0).
void BuildNapStaffList(std::uint32_t employer);
// Adds those who have left: every record of the archived Staff files of the
// months that is not marked deleted there, still in the Staff table and not
// yet listed, left when its current record is marked deleted.
void AddArchivedNapStaff(int firstMonth, int firstYear, int lastMonth, int lastYear);
void FreeNapStaffList();

// The data source: 0 for the current data (table 10210), else the year
// whose archive is open.
int GetNapArchiveYear();

// The month of the employee: from the open archive (zeros when not stored),
// else the current month built (unless edited by hand) and any other month
// as stored (the defaults when not).
void GetDecl1Record(std::uint32_t staffId, int month, int year, Declaration1Record& out);
// Into table 10210, or into the open archive, which is saved.
[[nodiscard]] bool StoreDecl1Record(std::uint32_t staffId, int month, int year,
                                    const Declaration1Record& record);
// The employee's whole record of the open archive or table 10210; a missing
// one reads as a new one with the RecordId (false).
bool ReadNoiDataRecord(std::uint32_t staffId, RecordSpan buffer);
// Stores the record, changed by its writer from base: whether it was read
// (ReadNoiDataRecord) and the record as read or made new.
[[nodiscard]] bool WriteNoiDataRecord(const StoreBase& base, RecordSpan buffer);
// Sets or clears the send mark of the month and stores it.
[[nodiscard]] bool SetDecl1SendMark(std::uint32_t staffId, int month, int year, bool on);

// ---- the grid ---------------------------------------------------------------------------------

// The caption of a row (1-46) of the grid.
std::string_view DeclarationRowCaption(int row);
// Writes the record into the grid's column for a month of the year.
void ShowDeclarationColumn(StringGrid& grid, int column, const Declaration1Record& record,
                           int year);
// Reads the column back into the record, every cell trimmed first; a cell
// refused shows its message (owned by the owner), becomes the current cell
// and ends the read with false.
[[nodiscard]] bool ValidateDeclarationColumn(QWidget* owner, StringGrid& grid,
                                             Declaration1Record& record, int column, int year,
                                             int month);

// Refills the combo from the list: those of another employer (when one is
// given) left out, those who have left only on request; each name in the
// form of the sort order (0 number, 1 names, 2 personal number) with its
// marks, sorted by text, the object the Staff RecordId.  The previous
// selection stays when present, else the first item is selected.
void FillStaffCombo(int sortOrder, QComboBox* combo, std::uint32_t employer, bool includeLeft);

class TFNAPDocNo1 : public FormBase {
 public:
  TFNAPDocNo1(QWidget* owner, std::uint32_t staffId);
  ~TFNAPDocNo1() override;

  void FormShow();
  void FormClose();
  void StringGridSelectCell(int col, int row, bool& canSelect);
  void StringGridDblClick();
  void StringGridDrawCell(int col, int row, const QRect& rect, unsigned state);
  void CBSortOrderChange();
  void CBStaffChange();
  void CmbEmployerChange();
  void ChkShowDeletedClick();
  void SBEditClick();
  void SBAutoClick();
  void BSaveClick();
  void CmPeriodClick();
  void CmFillMonthClick();
  void CmFileClick();
  void CmCorrFileClick();
  void CmPrintClick();
  void CmCarrierClick();
  void CmCurrentDataClick();
  void CmReadFromArchivesClick(int year);

  StringGrid* Grid() const { return StringGrid_; }
  std::uint32_t ShownStaff() const { return staffId_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  // On data that cannot be written: the send marks, "Запис", the modes and
  // the commands that store are off.
  void DisableDirectWrites() override;

 private:
  void FillRowCaptions();
  void ShowEmployee();
  void RefillStaff();
  void SetEditing(int col, int row);
  void UpdateMenus();
  void ExportFile(bool correctionsOnly);
  // Before a command computes from them: the employee list built again and
  // the yearly archive shown read again, as the files now hold them; false
  // (the user told, the file named) when the archive is gone or unreadable;
  // of the open year, once the payslips' pass is over (AwaitPayslips: false
  // when given up or a payslip cannot be brought up to date).
  bool TakeUpFiles();
  // The months of "Период" or "Попълване" chosen, then TakeUpFiles; false
  // (nothing chosen kept) when either fails.
  bool SelectNapMonthsAndTakeUpFiles();
  void RefreshSource();
  std::uint32_t SelectedEmployer() const;
  // The month and year of a column's header; false for an empty header.
  bool ColumnMonth(int col, int& month, int& year) const;
  bool CurrentMonthManual() const;

  QComboBox* CmbEmployer = nullptr;
  QCheckBox* ChkShowDeleted = nullptr;
  QComboBox* CBSortOrder = nullptr;
  QComboBox* CBStaff = nullptr;
  QLabel* LblName = nullptr;
  QLabel* LblYear = nullptr;
  QLabel* LEdit = nullptr;
  QPushButton* SBEdit = nullptr;
  QPushButton* SBAuto = nullptr;
  QPushButton* BSave = nullptr;
  QPushButton* BCancel = nullptr;
  StringGrid* StringGrid_ = nullptr;
  QMenu* SubmenuArchives = nullptr;
  QAction* CmPeriod = nullptr;
  QAction* CmFillMonth = nullptr;
  QAction* CmFile = nullptr;
  QAction* CmCorrFile = nullptr;
  QAction* CmPrint = nullptr;
  QAction* CmCarrier = nullptr;
  QAction* CmCurrentData = nullptr;

  // What the grid showed of the employee: his declaration record as read
  // then (a new one when he had none), and each month column's record and
  // cell texts.  "Запис" writes only the months whose cells the user
  // changed, over that record as read, so what another program stored
  // meanwhile in the other months stays.
  void KeepShownColumn(int col, const Declaration1Record& record);
  bool ColumnChanged(int col) const;
  // A month this screen stored at once (a send mark, the current month's
  // mode) is shown and read as stored.
  void KeepStoredMonth(int col, int month, int year, const Declaration1Record& record);
  void KeepCurrentMonthMode(bool manual);
  ShownValues<std::uint32_t, ShownRecord> shownNoi_;
  ShownValues<int, Declaration1Record> shownRecords_;
  ShownValues<std::pair<int, int>, std::string> shownCells_;

  std::uint32_t staffId_ = 0;
  bool closed_ = false;
};

// The main window's command: the current data, the list of every employer
// with those who have left, the screen for the employee, modally.
void ShowNapDeclaration1(QWidget* owner, std::uint32_t staffId);
