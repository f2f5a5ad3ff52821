// TFMain of the personnel program: the tree of tables TVStaff on the left,
// the grid SGSingleTable of the chosen table on the right, the menus, the
// speed buttons of the top panel with the month label, and the grid's
// pop-up menu.  It owns the start-up work of its creation, the completion of
// the start-up when the staff table has been registered, the reactions to
// the table events and the orderly shut-down, which may end by starting the
// payroll program.
#pragma once

#include <QMainWindow>
#include <QMetaType>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shared/records/codec.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class MainWindowEventSink;
class TableFormsManager;
class TFFind;

namespace personnel {

// The data of one node of the tree.
struct PersonnelNodeData {
  TableId tableId = kNoTable;
  std::uint8_t left = 0;      // 1: the employees moved to "Напуснали"
  std::int32_t employer = 0;  // RecordId of an employer (table 1300), 0 = all
  std::int32_t kind = 1;      // staff: 1 main records, 2 second records; else 1
};

// The column sets of the staff views ("Форми").
enum StaffFormType : int {
  kFormAllFields = 1,
  kFormGeneral = 2,
  kFormContract = 3,
  kFormAgreement = 4,
  kFormUserFields = 5,
};

class TFMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFMain(QWidget* parent = nullptr);
  ~TFMain() override;

  // ---- start-up and shut-down ----
  // Registers the tables and loads the settings; the table events it queues
  // wait in the event sink until the user has logged in.  First a restore
  // or a month close cut off half-way is looked for, and when it is left
  // unfinished nothing is opened (StartRefused).
  void FormCreate();
  // The program is to end at once, writing nothing.
  bool StartRefused() const { return startRefused_; }
  void FormShow();
  // The orderly shut-down; runs once, from the close event.
  void FormClose();
  void CmStartSalariesClick();
  void NExitClick();
  bool StartSalariesRequested() const { return startSalariesRequested_; }
  MainWindowEventSink& EventSink() { return *eventSink_; }
  // Whether the start-up was completed by the staff table's registration.
  bool StartUpCompleted() const { return startUpCompleted_; }

  // ---- tree and grid ----
  void BuildPersonnelTree();
  QTreeWidgetItem* AddPersonnelNode(QTreeWidgetItem* parent, TableId tableId, std::int32_t kind,
                                    std::int32_t employer, std::string_view caption, bool left);
  // Selects the first node, in tree order, of that table; false when none.
  bool SelectTableNode(TableId tableId);
  void TVStaffChange1();
  // The table changed (another program's file, this program's employer):
  // the tree (of the employers) and the grid are filled again, with the
  // node, the order and the record of the row the user chose.
  void ShowTableAgain(TableId table);
  void FillTableView(TableId tableId, std::int32_t employer);
  void RefreshCurrentRow(TableId tableId);
  void SetFormType(int formType);

  TableId Tag() const { return tag_; }
  std::int32_t CurrentEmployer() const { return currentEmployer_; }
  int FormType() const { return staffFormType_; }
  StringGrid* Grid() const { return grid_; }
  QTreeWidget* Tree() const { return tree_; }
  QLabel* MonthLabel() const { return lblMonth_; }
  QMenu* PopupMenu() const { return popup_; }
  // Whether the grid's pop-up menu opens on the node shown.
  bool PopupEnabled() const { return popupEnabled_; }
  // The menu item, pop-up item or button action of that name.
  QAction* Action(std::string_view name) const;
  // The column map: the table and tag of data column k (1..).
  struct GridColumn {
    TableId tableId = kNoTable;
    FieldTag tag;
  };
  const std::vector<GridColumn>& Columns() const { return columns_; }

  // ---- record commands ----
  void NNewClick();
  void NEditClick();
  void NDeleteClick();
  // "Напускане на служител...": the employee moves to "Напуснали".
  void NDiscardClick();
  // "Възстановяване на напуснал...": a left employee comes back.
  void NRestoreClick();
  // "Втори запис...": a second labour contract of the selected person.
  void NSecondRecordClick();

  // ---- other commands ----
  void NZipClick();
  // After a restore the program closes and starts again.
  void NUnzipClick();
  bool RestartOnClose() const { return restartOnClose_; }
  void NSetMonthClick();
  void NPrintTableClick();
  void CmSendTableToExcelClick();
  void CmWinWordClick();
  // The covering letter of the sick-leave files up to 2015, from a medium.
  void NSicknessPrintClick();
  // "УТД - файл..." and "Придружително писмо...": the art. 62 notification
  // file and its covering letter.
  void NToFloppyClick();
  void NCompanionLetterClick();
  void CmNssiFileClick();
  void CmDigitalRecordsClick();
  // "Въвеждане на документи...": the benefit documents of the grid's employee.
  void CmDocuments2016Click();
  void CmSicknesFileClick();

  // ---- table events ----
  void OnDataEvent();
  // Takes System.cfg when another program stored it since the last look
  // (event 1100 tells a new month): on the timer "SettingsTimer", when the
  // program becomes active and before every command.  Not while a dialog
  // is open, which works in the month it was opened in.
  void FollowSystemSettings();
  // This program changed the work calendar: what is kept from it (the
  // calendar, the leave counts computed by it) is built again.
  static void FollowOwnCalendarChange();
  void OnCheckWinWordPath();

  // ---- grid events ----
  void SGSingleTableDrawCell(int col, int row, const QRect& rect, unsigned state);
  void SGSingleTableMouseDown(int col, int row, Qt::MouseButton button);
  void SGSingleTableDblClick(const QPoint& position);
  void PMainMenuPopup();
  // Header sort state.
  int LastSortColumn() const { return lastSortColumn_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildTopPanel();
  void EnableCommands(const PersonnelNodeData& node);
  void CompleteStartUp();
  void SetFilterFromNode();
  void ShowCurrentMonth();
  void EditCommand();
  // The RecordId of the grid's current row; 0 for no data row.
  std::uint32_t CurrentRowId() const;
  // The dialog of a record of the code lists, employers, carriers and
  // representatives; false for any other table.
  bool EditTableRecord(TableId table, RecordSpan record, bool existing);
  // Stores the contract and the agreement of a new employee under his id.
  void StoreEmployeeContracts(std::uint32_t id);
  // The data and caption (1251) of the selected tree node.
  PersonnelNodeData SelectedNode() const;
  std::string NodeCaption() const;

  QTreeWidget* tree_ = nullptr;
  StringGrid* grid_ = nullptr;
  QLabel* lblMonth_ = nullptr;
  QWidget* topPanel_ = nullptr;
  QMenu* popup_ = nullptr;
  QToolButton* absReportButton_ = nullptr;
  std::unique_ptr<MainWindowEventSink> eventSink_;
  QTimer* settingsTimer_ = nullptr;
  SystemSettingsWatch settingsWatch_;
  WriteFailureReporter writeFailures_{kStaffTables};

  // The four record buffers of the employee commands.
  std::unique_ptr<RecordBuffer> staffBuffer_, contractBuffer_, agreementBuffer_, scratchBuffer_;

  std::vector<GridColumn> columns_;
  TableId tag_ = kNoTable;
  TableId shownTable_ = kNoTable;  // the table the grid was last filled from
  std::int32_t currentEmployer_ = 0;
  int staffFormType_ = kFormAllFields;
  int selectedRow_ = 1;
  int lastSortColumn_ = 0;
  bool sortDescending_ = false;
  bool popupEnabled_ = false;
  bool startSalariesRequested_ = false;
  bool restartOnClose_ = false;
  bool startUpCompleted_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool startRefused_ = false;
};

// The main window while it exists; nullptr before and after.
TFMain* FMain();
// The column sets of the staff grid, created by the main form.
TableFormsManager* TableForms();
// The find dialog, created once after the main form and living as long as it.
void CreateFindDialog(QWidget* owner);
TFFind* FindDialog();

// The payroll program beside this one.
std::filesystem::path SalariesProgramPath();

// Whether the personal number (field 150) of the staff record may not be
// used: another record of the same employer has it, other than the two
// records of one person that point at each other.  The conflict is told.
bool CheckEgnUnique(ConstRecordSpan record);
// Stores an employee's record, new (`read` none: the table's next id) or
// changed from `read` as TableUpdateRecord stores it.  A personal number
// new or changed (with the employer, the contract kind or the linked
// record it is checked by) is checked as CheckEgnUnique checks it against
// the staff as the file holds them, under the staff's writer lock in one
// step with the write: one another program stored meanwhile refuses the
// store, which is told.  False when nothing was stored (a failed write is
// told by its event).
bool StoreStaffWithCheckedKey(RecordSpan record, const RecordBuffer* read);

// This program's executable, started again after a restore.
std::filesystem::path OwnProgramPath();
// Starts this program again after a restore, once the closing program has
// let go of its single-instance lock; tests put a stand-in here.
using ProgramStarter = std::function<bool(const std::filesystem::path& program)>;
ProgramStarter& RestartStarter();
// The pause between letting go of the single-instance lock and starting the
// payroll program.
inline constexpr std::chrono::milliseconds kStartSalariesDelay{250};

}  // namespace personnel

Q_DECLARE_METATYPE(personnel::PersonnelNodeData)
