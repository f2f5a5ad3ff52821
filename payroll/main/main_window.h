// TFMain, the main window of the payroll program: the tree of tables
// TVSalaries on the left, the grid SGSingleTable of the chosen table on the
// right, the menus, the speed buttons of the top panel and the month label.
// It owns the start-up work done while it is created, the reactions to the
// table events and the record commands New, Edit and Delete.
#pragma once

#include <QMainWindow>
#include <QMetaType>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/codec.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;
class MainWindowEventSink;
class PayrollEngineScope;
class TableRegistryScope;

// The data of one node of the table tree.
struct TableNodeData {
  TableId tableId = kNoTable;  // 1000, 10100, 10110, 10120, 10130, 10400, 1150
  std::uint8_t flag = 0;       // the staff filter's out-of-list switch; always 0
  std::int32_t employer = 0;   // RecordId of an employer (table 1300), or 0
  std::int32_t reserved = 0;   // its low byte is the staff filter's contract kind; always 0
  std::int32_t kind = 0;       // payment kind of new items, 2 on division nodes, else 0
  std::int32_t filter = 0;     // payment kind shown, RecordId of a division, or 0
};
Q_DECLARE_METATYPE(TableNodeData)

class TFMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFMain(QWidget* parent = nullptr);
  ~TFMain() override;

  // ---- start-up and shut-down ----
  // Registers the tables and opens and starts what the program works with;
  // first a restore or a month close cut off half-way is put back or
  // finished, and when it is not, nothing is opened (StartRefused).
  void FormCreate();
  // The program is to end at once: the data are left for an interrupted
  // restore or close to be dealt with at the next start.
  bool StartRefused() const { return startRefused_; }
  void FormShow();
  // The orderly shut-down; runs once, from the close event.
  void FormClose();
  void CmStartStaffClick();
  void NExitClick();
  // "Приключване на месеца...": closes the current month and opens the next.
  void NMonthEndClick();
  // The calculation settings dialog; after OK the engine takes the options
  // and a new recalculation pass starts.
  void NCalcClick();
  // "Архивиране..." and "Разархивиране...": the archiving dialog, and the
  // restore, after which the program starts again.
  void NZipClick();
  void NUnzipClick();
  bool StartStaffOnClose() const { return startStaffOnClose_; }
  bool RestartOnClose() const { return restartOnClose_; }
  // The sink that brings the table events into this window's event loop.
  MainWindowEventSink& EventSink() { return *eventSink_; }

  // ---- tree and grid ----
  void InitTablesView();
  void TVSalariesChange();
  void FillTableView(TableId tableId, std::int32_t kind);
  // Rewrites the current row; the columns are fitted to the grid once the
  // refreshes have paused for kFitColumnsDelay.
  void RefreshGridRow(TableId tableId);
  static constexpr int kFitColumnsDelay = 300;  // ms
  // The table on show.
  TableId Tag() const { return tag_; }
  std::int32_t CurrentEmployer() const { return currentEmployer_; }
  std::int32_t CurrentKind() const { return currentKind_; }
  StringGrid* Grid() const { return grid_; }
  QTreeWidget* Tree() const { return tree_; }
  QLabel* MonthLabel() const { return lblMonth_; }
  // The menu item, popup item or speed-button action of that name.
  QAction* Action(std::string_view name) const;
  // Selects the tree node of that table (and filter); false when none.
  [[nodiscard]] bool SelectNode(TableId tableId, std::int32_t filter = 0);

  // ---- table events ----
  // Takes one event off the queue and reacts to it.
  void OnDataEvent();
  void OnCheckWinWord();

  // ---- record commands ----
  void NNewClick();
  void NEditClick();
  void NDeleteClick();

  // ---- printing ----
  // Prints the payslips of a month chosen by the user, several to a page.
  void NFormPrintClick();
  // The print configuration of the payslips.
  void NPrintCongFormClick();
  // The grid on show as the print job Report.stf, handed to the print
  // program.
  void NPrintTableClick();

  // ---- commands of the menus ----
  // The payslips of the chosen employee, once the recalculation is idle.
  void NFormClick();
  // The corrections of the month before the current one for the chosen
  // employee.
  void NCorrClick();
  // Chooses the word processor and keeps it in the settings.
  void CmWinWordClick();
  // The grid as Test.rtf in the program folder, opened in the word processor.
  void CmSendTableToWordClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  // Connects the commands of the menus that this window runs or opens a
  // dialog for, and adds their names to wired.
  void ConnectMenuCommands(std::vector<std::string_view>& wired);
  void BuildTopPanel();
  void EnableCommands(TableId tableId);
  void HoldRecalculation();
  void ResumeRecalculation();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  void GridHeaderClick(int col);
  void FitColumnsLater();

  // Event reactions.
  void OnTableRegistered(TableId tableId);
  void OnRecordAdded(TableId tableId, std::int32_t recordId);
  void OnRecordChanged(TableId tableId, std::int32_t recordId);
  void OnRecordDeleted(TableId tableId);
  // The engine's copies of the tax table, the statutory amounts and the
  // payment kinds after a row of theirs was deleted or removed.
  void OnRecordDeletedReload(TableId tableId);
  // The statutory amounts loaded again; when a month in euro now takes them
  // from a row in leva, the user is told (once) after the event.
  void ReloadStatutoryAmounts();
  // Tells the user, once, that months in euro use converted amounts of a
  // row in leva.
  void WarnOfLevaStatutoryAmounts();
  void OnSettingsFileMissing();
  // Takes System.cfg when another program stored it since the last look
  // (event 1100 tells a new month, which the engine and the grid follow):
  // on the timer "SettingsTimer", when the program becomes active and
  // before every command.  Not while a dialog is open or the recalculation
  // is held for a command that packs or replaces the data.  The look builds
  // again what the program keeps from the files another program changed
  // (the register, shared/records/kept_data.h), which starts a new pass.
  void FollowSystemSettings();
  // The grid filled again from its table's file another program changed:
  // in the order the user sorted it, on the record he chose (a command he
  // gives next is about it), the rows in view as they were.
  void ShowTableAgain();
  // Before every command of the user's (a menu item, a speed button, a
  // double click on the grid's row): the look (FollowSystemSettings), then
  // the grid as the events of what it took up fill it again.
  void LookBeforeCommand();
  // The wait of every command that reads the payslips (AwaitPayslips,
  // shared/ui/wait_window.h): while the payslips' pass runs, the wait
  // window says what it waits for (the payslips being calculated, or
  // another program's work on the whole data folder) and the user may give
  // the command up; then a payslip the pass cannot bring up to date (a file
  // it is calculated from gone or unreadable) stops the command, the file
  // named.  False: the command does nothing more.  A command started while
  // another waits does nothing.
  bool WaitForThePass(QWidget* owner);
  void OnWriteFailed(const TableEvent& event, TableWriteFailure why);
  // Another program changed the table's file and the table was loaded
  // again: what is kept from it is built again (RefreshKeptData), and the
  // window shows it.
  void OnTableReloaded(TableId tableId);
  // Asks, for every table that is not written because its file is damaged,
  // whether to keep the file as a copy and write the table from what loaded.
  void OnWriteFailed(const TableEvent& event);
  // Payments.bin for the other program; a failed write is told at once.
  void SaveCatalogueOrTell();
  void ShowCurrentMonth(int month, int year);

  // Record commands.
  void ConfirmRemoveRecord(TableId tableId, RecordSpan record);
  void DeletePaymentItem(std::uint32_t code, RecordSpan record);

  QTreeWidget* tree_ = nullptr;
  StringGrid* grid_ = nullptr;
  QLabel* lblMonth_ = nullptr;
  QWidget* topPanel_ = nullptr;
  QMenu* popup_ = nullptr;
  QTimer* fitColumns_ = nullptr;
  QTimer* settingsTimer_ = nullptr;
  SystemSettingsWatch settingsWatch_;
  bool recalcHeld_ = false;
  bool waitingForThePass_ = false;
  std::unique_ptr<MainWindowEventSink> eventSink_;
  // The tables and the engine, from FormCreate to FormClose; the engine
  // ends first.
  std::unique_ptr<TableRegistryScope> registry_;
  std::unique_ptr<PayrollEngineScope> engine_;

  TableId tag_ = kNoTable;
  std::int32_t currentEmployer_ = 0;
  std::int32_t currentKind_ = 0;
  int selectedRow_ = 1;
  bool sortDescending_ = false;
  int lastSortedColumn_ = 0;
  bool startStaffOnClose_ = false;
  bool restartOnClose_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool startRefused_ = false;
  // Failed writes already reported, by table and operation.
  WriteFailureReporter writeFailures_{kSalariesTables};
};

// The program started again after a restore; empty (the default) for the
// running program itself.  Tests point it elsewhere.
std::filesystem::path& RestartProgramPath();

// The main window while it exists; nullptr before and after.
TFMain* FMain();

// At start-up, before the tables are loaded: a month close that did not
// finish is told, with the backup, and put back or finished where that is
// safe when the user agrees; the journal of a close that stored its new
// month is removed.  False when the program is to end without touching the
// data: the user chose neither, or it failed, or another program is closing
// the month (told, and left to it).
[[nodiscard]] bool CheckUnfinishedMonthClose(QWidget* owner);

// The side files that stay open while the program runs, closed around the
// archiving, the restore and the month close and opened again afterwards.
void CloseAuxiliaryFiles();
void ReopenAuxiliaryFiles();

class TableFormsManager;
// The column sets of the staff grid, created by the main form; nullptr
// before and after.
TableFormsManager* TableForms();

class TFFind;
// The find dialog, created once after the main form and living as long as it.
void CreateFindDialog(QWidget* owner);
TFFind* FindDialog();

// ---- helpers of the grid and the tree that other commands use ----

// RecordId of the current row: the object of column 0 when set, else the
// number in the ID cell; 0 for no data row.
std::uint32_t GetGridRecord(const StringGrid& grid);
// The text of data column k of the main grid for the record, by the column
// map.
std::string MainGridCellText(std::uint32_t id, int column);
// The row shows the record: its number in column 0, the RecordId as the
// object of column 0 and in the ID column (the last).
void SetGridRowRecord(StringGrid& grid, int row, std::uint32_t id);
// Makes the first data row whose ID cell holds the id current.
void SelectRowById(StringGrid& grid, std::uint32_t id);
// The employee of the current row when the chosen node shows the staff table,
// else 0; employer = the chosen node's employer.
std::uint32_t GetSelectedStaff(const QTreeWidget* tree, const StringGrid& grid,
                               std::int32_t& employer);
// The employee of the current row (staff table on show) or the first one that
// passes the staff filter; 0, with a message, when there is none.
std::uint32_t FirstSelectedStaff();
// Records of the table not marked deleted.
int CountLiveRecords(TableId tableId);
// The value type that sorts column k of the main grid.
int ColumnSortType(int column);
// Whether the employee's payslip was changed by hand.
bool IsManualPayslip(std::uint32_t staffId);

// The tree.
QTreeWidgetItem* AddTableNode(QTreeWidget* tree, QTreeWidgetItem* parent, TableId tableId,
                              std::uint8_t flag, std::string_view caption, std::int32_t employer,
                              std::int32_t kind, std::int32_t filter);
void AddDivisionNodes(QTreeWidget* tree, QTreeWidgetItem* node, std::int32_t employer);
void BuildTablesTree(QTreeWidget* tree);
TableNodeData NodeData(const QTreeWidgetItem* node);

// The grid fills.
void FillStaffGrid(StringGrid& grid);
void FillMinSalGrid(StringGrid& grid);
