// TFMain of the personnel program: construction, menus and panels, start-up
// work and the orderly shut-down.
#include "personnel/records/staff_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include "payroll/engine/builtin_kinds.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/forms/calendar_form.h"
#include "personnel/leave/forms/edit_absence_kind.h"
#include "personnel/leave/forms/employee_calendar_form.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/absence_settings.h"
#include "personnel/records/absences_report.h"
#include "personnel/records/absences_window.h"
#include "personnel/records/due_days_lists.h"
#include "personnel/records/edit_by_list.h"
#include "personnel/records/fill_template_form.h"
#include "personnel/records/group_operation.h"
#include "personnel/records/holiday_days.h"
#include "personnel/records/holiday_report.h"
#include "personnel/records/notice_form.h"
#include "personnel/records/professions.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_grid_dialogs.h"
#include "personnel/records/staff_schedule.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_startup.h"
#include "personnel/records/user_fields.h"
#include "personnel/records/update_data.h"
#include "personnel/records/user_sort.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/work_calendar.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/records/builtin_columns.h"
#include "shared/records/errors_log.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_index.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/settings/printer_settings.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/find_dialog.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/printer_config.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"
#include "shared/ui/system_printers.h"
#include "shared/ui/tree_grid_window.h"
#include "shared/ui/users_forms.h"
#include "shared/ui/wait_window.h"
#include "shared/ui/word_path.h"
#include "shared/values/dates.h"

namespace personnel {

namespace {

constexpr int kNodeDataRole = Qt::UserRole;
constexpr int kMaxGridColumns = 256;

TFMain* g_mainWindow = nullptr;
TFFind* g_findDialog = nullptr;
std::unique_ptr<TableFormsManager> g_tableForms;

// A submenu starts with an item whose name begins with '>' (its caption is
// the submenu's) and ends with "<".
const std::vector<MenuDef>& Menus() {
  static const std::vector<MenuDef> menus = {
      {"NSystem",
       "Система"_cp,
       {{"NFields", "Потребителски полета..."_cp},
        {"NAbsControl", "Контрол на отсъствията..."_cp},
        {"NPrintConfig", "Настройки на печата..."_cp},
        {">NService", "Сервизни"_cp},
        {"NZip", "Архивиране..."_cp},
        {"NUnzip", "Разархивиране..."_cp},
        {"NSetMonth", "Установяване на текущ месец..."_cp},
        {"NFirstYear", "Начална година за въвеждане на отсъствия..."_cp, true},
        {"NMonthEnd", "Приключване на месеца..."_cp},
        {"NMonthBackward", "Връщане с месец назад..."_cp},
        {"<"},
        {"NUsers", "Достъп до системата..."_cp},
        {"NAbout", "За продукта..."_cp},
        {"-"},
        {"CmStartSalaries", "Стартиране на модул \"Заплати\""_cp},
        {"NExit", "Край на работата"_cp}}},
      {"NMainEdit",
       "Редактиране"_cp,
       {{"NFind", "Търсене..."_cp},
        {"NNew", "Нов запис..."_cp},
        {"NEdit", "Редактиране..."_cp},
        {"NDelete", "Изтриване..."_cp},
        {"NDiscard", "Напускане на служител..."_cp},
        {"NRestore", "Възстановяване на напуснал..."_cp},
        {"NSecondRecord", "Втори запис..."_cp},
        {"-"},
        {"NEditByList", "Редактиране по списък..."_cp},
        {"NGroupOperations", "Групови операции..."_cp},
        {"NUpdateData", "Прехвърляне на данни от ДС..."_cp}}},
      {"NView",
       "Изглед"_cp,
       {{">NForms", "Форми"_cp},
        {"NForm1", "Всички полета"_cp},
        {"NForm2", "Общи данни за служителя"_cp},
        {"NForm3", "Данни за трудов договор"_cp},
        {"NForm4", "Данни за ДС към ТД"_cp},
        {"NForm5", "Потребителски полета"_cp},
        {"<"},
        {"CmVisibleCols", "Видими колони..."_cp},
        {"CmWidths", "Естествени ширини"_cp},
        {"NUserSort", "Пренареждане на служителите..."_cp},
        {"NSort", "Сортиране..."_cp},
        {"NChoice", "Подбор..."_cp},
        {"-"},
        {"NPrintTable", "Отпечатване на текущата таблица..."_cp},
        {"CmSendTableToExcel", "Експорт на текущата таблица в Excel..."_cp}}},
      {"NAbsences",
       "Отсъствия"_cp,
       {{"NAbs", "Въвеждане на отсъствия..."_cp},
        {"NDocuments", "Въвеждане на документи..."_cp},
        {"NHolidayDays", "Полагаеми дни..."_cp},
        {"NOldHolidayDays", "Полагаеми дни - старата версия..."_cp, true},
        {"NDueDays", "Полагаеми дни (по списък)..."_cp},
        {"NOldYears", "Остатъци от мин. год. (начално въвеждане)..."_cp},
        {"NCalendar", "Календар"_cp},
        {"NStaffCalendars", "Индивидуални календари..."_cp}}},
      {"NDocs",
       "Документи"_cp,
       {{"NFillTemplate", "Попълване и отпечатване..."_cp},
        {"CmWinWord", "Директория на WORD..."_cp},
        {"NShtatno", "Щатно разписание..."_cp}}},
      {"NExport",
       "Експорт"_cp,
       {{"NNssiFile", "Данни за обезщетения..."_cp},
        {"NDigitalRecords", "Електронни трудови записи..."_cp},
        {"NNoiFile", "УТД - файл..."_cp},
        {">NNoticePrint", "УТД - печат"_cp},
        {"NNotice", "Уведомление..."_cp},
        {"NCoverLetter", "Придружително писмо..."_cp},
        {"<"},
        {">NSickness", "Болнични до 2015 г."_cp},
        {"NSicknessFiles", "Файлове"_cp},
        {"NSicknessPrint", "Печат"_cp},
        {"<"}}},
      {"NReports",
       "Справки"_cp,
       {{"NAbsReport", "Справка за отработени дни..."_cp},
        {"NHolidayReport", "Отпуски по служители"_cp},
        {"NStaffHolidays", "Отпуски - общо"_cp}}},
  };
  return menus;
}

QKeySequence ShortcutOf(std::string_view name) {
  if (name == "NExit") return QKeySequence(Qt::ALT | Qt::Key_F4);
  if (name == "NFind") return QKeySequence(Qt::CTRL | Qt::Key_F);
  if (name == "NNew") return QKeySequence(Qt::CTRL | Qt::Key_N);
  if (name == "NSort") return QKeySequence(Qt::CTRL | Qt::Key_S);
  if (name == "NChoice") return QKeySequence(Qt::CTRL | Qt::Key_C);
  if (name == "NAbs") return QKeySequence(Qt::Key_F7);
  if (name == "NDocuments") return QKeySequence(Qt::Key_F8);
  if (name == "NHolidayDays") return QKeySequence(Qt::Key_F9);
  return {};
}

// The commands that work in this program; every other item says it is not
// available yet.
const std::vector<std::string_view> kWorkingCommands = {"CmStartSalaries",
                                                        "NExit",
                                                        "NFind",
                                                        "NAbout",
                                                        "NPrintConfig",
                                                        "NUsers",
                                                        "CmWidths",
                                                        "NForm1",
                                                        "NForm2",
                                                        "NForm3",
                                                        "NForm4",
                                                        "NForm5",
                                                        "NNew",
                                                        "NEdit",
                                                        "NDelete",
                                                        "NDiscard",
                                                        "NRestore",
                                                        "NSecondRecord",
                                                        "NEditByList",
                                                        "NGroupOperations",
                                                        "NUpdateData",
                                                        "NUserSort",
                                                        "PMNew",
                                                        "PMEdit",
                                                        "PMDelete",
                                                        "PMDiscard",
                                                        "PMRestore",
                                                        "PMSecondRecord",
                                                        "NZip",
                                                        "NUnzip",
                                                        "NSetMonth",
                                                        "NPrintTable",
                                                        "CmSendTableToExcel",
                                                        "CmWinWord",
                                                        "NSicknessPrint",
                                                        "NNoiFile",
                                                        "NCoverLetter",
                                                        "NFillTemplate",
                                                        "NNotice",
                                                        "NAbsControl",
                                                        "NFirstYear",
                                                        "NCalendar",
                                                        "NStaffCalendars",
                                                        "NNssiFile",
                                                        "NDigitalRecords",
                                                        "NDocuments",
                                                        "NSicknessFiles",
                                                        "NAbs",
                                                        "PMAbs",
                                                        "NHolidayDays",
                                                        "NDueDays",
                                                        "NOldYears",
                                                        "NAbsReport",
                                                        "PMAbsReport",
                                                        "NHolidayReport",
                                                        "NStaffHolidays",
                                                        "NFields",
                                                        "NSort",
                                                        "NChoice",
                                                        "CmVisibleCols",
                                                        "NShtatno"};

// The record commands whose state the tree node decides.
const char* const kEditCommands[] = {"NNew",     "NEdit",         "NDelete",
                                     "NDiscard", "NSecondRecord", "NRestore"};
// The absence commands.
const char* const kAbsenceCommands[] = {"NAbs", "PMAbs", "NHolidayReport", "NOldHolidayDays"};

}  // namespace

TFMain* FMain() {
  return g_mainWindow;
}

TableFormsManager* TableForms() {
  return g_tableForms.get();
}

TFFind* FindDialog() {
  return g_findDialog;
}

void CreateFindDialog(QWidget* owner) {
  if (!g_findDialog) g_findDialog = new TFFind(owner);
}

std::filesystem::path SalariesProgramPath() {
  return GetProgramFolder() / "Salaries";
}

TFMain::TFMain(QWidget* parent) : QMainWindow(parent) {
  g_mainWindow = this;
  setObjectName("FMain");
  setWindowTitle(FromCp1251(" ЗЕЛТО Персонал"_cp));
  SetMainForm(this);
  eventSink_ = std::make_unique<MainWindowEventSink>(this, [this] { OnDataEvent(); });

  BuildMenus();
  BuildTopPanel();

  const TreeGridArea area = BuildTreeGridArea(*this, topPanel_, "TVStaff");
  tree_ = area.tree;
  grid_ = area.grid;

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { TVStaffChange1(); });
  // The month another program stores is followed.
  settingsTimer_ = AddSettingsTimer(*this, [this] { FollowSystemSettings(); });
  grid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    SGSingleTableDrawCell(col, row, rect, state);
  };
  grid_->OnSelectCell = [this](int, int row, bool&) {
    selectedRow_ = row;
    grid_->viewport()->update();
  };
  grid_->viewport()->installEventFilter(this);
  grid_->installEventFilter(this);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (!popupEnabled_) return;
    PMainMenuPopup();
    popup_->popup(grid_->viewport()->mapToGlobal(pos));
  });

  // The constructor's own steps.
  auto* service = topPanel_->findChild<QToolButton*>("SpBtnService");
  service->setEnabled(false);
  service->setVisible(false);
  Action("NMonthEnd")->setEnabled(false);
  Action("NMonthEnd")->setVisible(false);
  Action("NMonthBackward")->setEnabled(false);
  Action("CmStartSalaries")->setEnabled(true);
  Action("CmStartSalaries")->setVisible(true);
  setWindowState(Qt::WindowMaximized);
}

TFMain::~TFMain() {
  // A window that never closed (a refused start) leaves no worker behind.
  StopAbsenceWorker();
  SetTableEventSink(nullptr);
  if (g_findDialog && g_findDialog->parent() == this) g_findDialog = nullptr;
  if (g_mainWindow == this) g_mainWindow = nullptr;
  if (MainForm() == this) {
    SetMainForm(nullptr);
    SetCommandLook(nullptr);
  }
}

QAction* TFMain::Action(std::string_view name) const {
  return FindAction(*this, name);
}

void TFMain::BuildMenus() {
  BuildMenuBar(*this, Menus(), ShortcutOf);
  // The forms are radio items.
  auto* forms = new QActionGroup(this);
  for (int type = kFormAllFields; type <= kFormUserFields; ++type) {
    QAction* item = Action("NForm" + std::to_string(type));
    item->setCheckable(true);
    item->setChecked(type == kFormAllFields);
    forms->addAction(item);
    connect(item, &QAction::triggered, this, [this, type] { SetFormType(type); });
  }

  // The pop-up menu of the grid.
  popup_ = new QMenu(this);
  popup_->setObjectName("PMain");
  const auto add = [this](const char* name, std::string_view caption) {
    AddMenuAction(*this, popup_, name, caption, ShortcutOf);
  };
  add("PMNew", "Нов запис..."_cp);
  add("PMEdit", "Редактиране..."_cp);
  add("PMDelete", "Изтриване..."_cp);
  add("PMDiscard", "Напускане на служител..."_cp);
  add("PMRestore", "Възстановяване на напуснал..."_cp);
  add("PMSecondRecord", "Втори запис..."_cp);
  popup_->addSeparator();
  add("PMAbs", "Въвеждане на отсъствия..."_cp);
  add("PMAbsReport", "Справка за отсъствия"_cp);

  // Every command sees the month System.cfg holds now: its look comes
  // before the command's own handler.
  for (QAction* item : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    connect(item, &QAction::triggered, this, [this] {
      FollowSystemSettings();
      // The tree and the grid as the events of what the look took up fill
      // them again, with what the user chose in them.
      eventSink_->DeliverQueued();
    });
  const auto on = [this](std::string_view name, auto handler) {
    connect(Action(name), &QAction::triggered, this, handler);
  };
  // A command whose form writes the data folder: on data that may not be
  // written the form says so at once, and an editor's OK is disabled.
  const auto writes = [this](std::string_view name, DataWrites kind, auto handler) {
    connect(Action(name), &QAction::triggered, this, [kind, handler] {
      const RecordEditorScope marked(kind);
      handler();
    });
  };
  constexpr DataWrites onOk = DataWrites::OnOk, inside = DataWrites::Inside;
  on("CmStartSalaries", [this] { CmStartSalariesClick(); });
  on("NExit", [this] { NExitClick(); });
  on("NFind", [this] {
    if (!FindDialog()) return;
    FindDialog()->SetGrid(grid_);
    FindDialog()->show();
    FindDialog()->raise();
  });
  on("NAbout", [this] { ShowAbout(this); });
  writes("NPrintConfig", onOk, [this] {
    TFPrnCfg form(this, SystemPrinters());
    form.ShowModal();
  });
  writes("NUsers", inside, [this] {
    TFUsers form(this, CurrentStaffSettings().passwordAccess);
    form.ShowModal();
  });
  on("CmWidths", [this] { AutoSizeGridColumns(*grid_); });
  // The record commands, from the menu, the pop-up menu and the buttons.
  for (const char* prefix : {"N", "PM"}) {
    const std::string p = prefix;
    on((p + "New").c_str(), [this] { NNewClick(); });
    on((p + "Edit").c_str(), [this] { NEditClick(); });
    on((p + "Delete").c_str(), [this] { NDeleteClick(); });
    on((p + "Discard").c_str(), [this] { NDiscardClick(); });
    on((p + "Restore").c_str(), [this] { NRestoreClick(); });
    on((p + "SecondRecord").c_str(), [this] { NSecondRecordClick(); });
  }
  writes("NFillTemplate", onOk, [this] { ShowFillTemplate(this); });
  writes("NNotice", onOk, [this] { ShowNotice(this); });
  // The edits of many employees write Staff.dat without table events: the
  // staff grid is filled again after them.
  writes("NEditByList", onOk, [this] {
    (void)ShowEditByList(this, 0);
    if (tag_ == kTableStaff) TVStaffChange1();
  });
  writes("NGroupOperations", onOk, [this] {
    if (ShowGroupOperation(this, CurrentEmployer()) && tag_ == kTableStaff) TVStaffChange1();
  });
  writes("NUpdateData", onOk, [this] {
    TFUpdateData form(this);
    if (form.ShowModal() == QDialog::Accepted && tag_ == kTableStaff) TVStaffChange1();
  });
  writes("NUserSort", onOk, [this] {
    SetStaffFilter({});
    TFUserSort form(this);
    (void)form.ShowModal();
    // The grid shows the new order, and the node's filter holds again.
    TVStaffChange1();
  });
  // The backup is packed in a scratch folder of the data folder.
  writes("NZip", onOk, [this] { NZipClick(); });
  on("NUnzip", [this] { NUnzipClick(); });
  writes("NSetMonth", onOk, [this] { NSetMonthClick(); });
  on("NPrintTable", [this] { NPrintTableClick(); });
  on("CmSendTableToExcel", [this] { CmSendTableToExcelClick(); });
  on("CmWinWord", [this] { CmWinWordClick(); });
  on("NSicknessPrint", [this] { NSicknessPrintClick(); });
  on("NNoiFile", [this] { NToFloppyClick(); });
  writes("NCoverLetter", onOk, [this] { NCompanionLetterClick(); });
  writes("NAbsControl", onOk, [this] { EditAbsenceControl(this); });
  writes("NFirstYear", onOk, [this] {
    TFFirstYear form(this);
    form.ShowModal();
  });
  writes("NCalendar", inside, [this] {
    EditWorkCalendar(this);
    FollowOwnCalendarChange();
  });
  writes("NStaffCalendars", inside,
     [this] { ShowEmployeeCalendar(this, tag_ == kTableStaff ? CurrentRowId() : 0); });
  writes("NNssiFile", onOk, [this] { CmNssiFileClick(); });
  writes("NDigitalRecords", inside, [this] { CmDigitalRecordsClick(); });
  writes("NDocuments", inside, [this] { CmDocuments2016Click(); });
  writes("NSicknessFiles", onOk, [this] { CmSicknesFileClick(); });
  for (const char* name : {"NAbs", "PMAbs"})
    on(name, [this] { ShowAbsences(this, tag_ == kTableStaff ? CurrentRowId() : 0); });
  writes("NHolidayDays", inside, [this] { ShowHolidayDays(this, tag_ == kTableStaff ? CurrentRowId() : 0); });
  writes("NDueDays", inside, [this] { ShowEditDueDays(this); });
  for (const char* name : {"NAbsReport", "PMAbsReport"})
    on(name, [this] { ShowAbsencesReport(this); });
  on("NHolidayReport", [this] {
    if (tag_ == kTableStaff && CurrentRowId() != 0) ShowHolidayReport(this, CurrentRowId());
  });
  on("NStaffHolidays", [this] {
    if (tag_ == kTableStaff) ShowStaffHolidays(this);
  });
  writes("NOldYears", inside, [this] { ShowOldYearsDays(this); });
  writes("NFields", onOk, [this] { (void)ShowUserFields(this); });
  on("NSort", [this] { ShowSelSort(*this); });
  on("NChoice", [this] { ShowChoice(*this); });
  on("CmVisibleCols", [this] { ShowVisibleCols(*this); });
  writes("NShtatno", onOk, [this] { ShowStaffSchedule(this); });
  ConnectUnavailableCommands(*this, kWorkingCommands);
}

void TFMain::BuildTopPanel() {
  topPanel_ = new QWidget(this);
  topPanel_->setObjectName("TopPanel");
  auto* layout = new QHBoxLayout(topPanel_);
  layout->setContentsMargins(4, 2, 4, 2);
  struct Button {
    const char* name;
    const char* action;  // the menu item whose command and state it shares
    QStyle::StandardPixmap icon;
    std::string_view hint;
  };
  const Button buttons[] = {
      {"SBFind", "NFind", QStyle::SP_FileDialogContentsView, " Търсене "_cp},
      {"SBNew", "NNew", QStyle::SP_FileIcon, "Нов запис"_cp},
      {"SBEdit", "NEdit", QStyle::SP_FileDialogDetailedView, "Редактиране"_cp},
      {"SBDelete", "NDelete", QStyle::SP_TrashIcon, "Изтриване"_cp},
      {"SBAbsence", "NAbs", QStyle::SP_FileDialogInfoView, "Въвеждане на отсъствия"_cp},
      {"SBDocuments", "NDocuments", QStyle::SP_FileDialogNewFolder, " Въвеждане на документи "_cp},
      {"SBAbsReport", nullptr, QStyle::SP_FileDialogListView, " Справка за отсъствия "_cp},
      {"SpBtnVisibleCols", "CmVisibleCols", QStyle::SP_FileDialogListView, " Видими колони "_cp},
      {"SpBtnWidths", "CmWidths", QStyle::SP_ArrowRight, " Естествени ширини "_cp},
      {"SpBtnPrint", "NPrintTable", QStyle::SP_DialogSaveButton,
       " Отпечатване на текущата таблица "_cp},
      {"SpBtnStartSalaries", "CmStartSalaries", QStyle::SP_ComputerIcon, {}},
      {"SpBtnService", nullptr, QStyle::SP_BrowserReload, {}},
  };
  for (const Button& b : buttons) {
    auto* button = MakeControl<QToolButton>(topPanel_, b.name);
    button->setAutoRaise(true);
    QAction* item = nullptr;
    if (b.action) {
      item = Action(b.action);
    } else {
      // A button with its own state: the absences report follows the rows
      // shown, the service button is never used.
      item = new QAction(this);
      item->setObjectName(QString(b.name) + "Action");
      if (std::string_view(b.name) == "SBAbsReport") {
        absReportButton_ = button;
        connect(item, &QAction::triggered, Action("NAbsReport"), &QAction::trigger);
      }
    }
    item->setIcon(style()->standardIcon(b.icon));
    if (!b.hint.empty()) item->setToolTip(FromCp1251(b.hint));
    button->setDefaultAction(item);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(button);
  }
  lblMonth_ = AddMonthLabel(topPanel_, layout);
}

void TFMain::resizeEvent(QResizeEvent* event) {
  // The layout keeps the month label 18 pixels from the panel's right edge.
  QMainWindow::resizeEvent(event);
}

void TFMain::FormCreate() {
  // A restore or a month close cut off half-way is dealt with before
  // anything is loaded; when it is not, the program ends writing nothing.
  if (!CheckUnfinishedWork(this)) {
    startRefused_ = true;
    closed_ = true;  // nothing is saved at the end
    return;
  }
  grid_->Canvas().font = grid_->font();
  staffBuffer_ = std::make_unique<RecordBuffer>();
  contractBuffer_ = std::make_unique<RecordBuffer>();
  agreementBuffer_ = std::make_unique<RecordBuffer>();
  scratchBuffer_ = std::make_unique<RecordBuffer>();
  LoadStaffSettings();
  LoadPrinterSettings(SystemPrinters());
  KeepPrinterSettings();
  CopyLeaveLimitChecks();
  SetDateInputDefaults(0, GetSystemSettings().CurrentYear(), 1900, 2100);
  g_tableForms = std::make_unique<TableFormsManager>();
  SetTableEventSink(eventSink_.get());
  for (const TableFileName& table : kStaffTables) {
    const std::string path = std::string("./") + table.fileName;
    if (!RegisterTable(table.id, path))
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът"_cp,
                       PathToCp1251(ExpandDataPath(path)), "не е зареден."_cp);
  }
  LoadOldYearsRests();
  LoadStaffDueDays();
  SeedStaffDueDays();
  if (!CurrentRecordDialogs().absenceKind)
    CurrentRecordDialogs().absenceKind = EditAbsenceKindRecord;
  // A word processor that is gone is forgotten (the record keeps it for the
  // machine that has it) and asked for again by the commands that need it.
  ForgetMissingWordPath();
  OpenAbsencesTable();
  OpenStaffCalendarsTable();
  // The profession texts of the document templates; without the list they
  // stay empty, which is all a missing list means.
  HoldProfessionFile(true);
}

// The rest of the start-up, on the staff table's registration event: it runs
// only after the login, so that a refused login leaves the data untouched.
void TFMain::CompleteStartUp() {
  const bool upkeep = !IsReadOnlyRun();
  if (upkeep) {
    // The first year of absence entry, when unset, becomes this year.
    if (GetSystemSettings().LeaveYear() == 0) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      (void)UpdateSystemSettings([&local](SystemSettings& s) {
        if (s.LeaveYear() != 0) return false;  // the other program set it meanwhile
        s.SetLeaveYear(local.tm_year + 1900);
        return true;
      });
    }
    std::error_code ec;
    std::filesystem::create_directories(GetNssiDocumentsFolder(), ec);
    EnsureDocumentTemplates();
    MigrateRecordAbsences();
    EnsureDefaultColumns();
    NormaliseStaffRecords();
  }
  LoadStaffIndex();
  BuildPersonnelTree();
  LoadWorkCalendar();
  StartAbsenceWorker();
  // A run that may not write its data folder has nothing to recompute into.
  if (upkeep) StartAbsenceSweep();
  grid_->setVisible(true);
  if (TableFormsManager* forms = TableForms()) {
    if (!forms->OpenForm(kFormAllFields)) forms->AddTableColumns(kTableStaff);
    if (upkeep) {
      forms->UpgradeStaffColumns(kTableStaff);
      SyncUserFieldColumns(*forms, kTableStaff);
    }
    forms->CloseForm();
  }
  startUpCompleted_ = true;
  settingsTimer_->start();
  // A dialog's command computes from what the files hold when it runs.
  SetCommandLook([this] {
    if (!startUpCompleted_ || closed_) return;
    SystemSettingsWatch::CheckFiles();
    // The grid a dialog's command uses (the export's, the staff lists made
    // from it) as the events of what the look took up fill it again.
    eventSink_->DeliverQueued();
  });
}

void TFMain::FollowOwnCalendarChange() {
  KeptTableChanged(kTableCalendar);
  (void)RefreshKeptData();
}

void TFMain::FollowSystemSettings() {
  if (!startUpCompleted_ || closed_) return;
  // While a dialog is open the look goes on; the dialog keeps the month it
  // was opened in.
  if (QApplication::activeModalWidget()) {
    SystemSettingsWatch::CheckFiles();
    return;
  }
  // Every block this program takes is marked, as at the load.
  if (settingsWatch_.Check()) SetSystemSettingsMarker(1);
}

void TFMain::FormShow() {
  tag_ = kTableStaff;
  // The table events of the creation wait for the answers about damaged
  // files: the start-up upkeep they run must not write such a table first.
  eventSink_->Hold();
  if (TakeTableErrorsLogged()) {
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                     TableErrorsWarningText(TakeErrorsLogWriteError()));
    // Data the program may not write keep their damaged files as they are.
    if (!IsReadOnlyRun()) AskToReleaseProtectedTables(this, kStaffTables);
  }
  eventSink_->PostCall([this] { OnCheckWinWordPath(); });
  eventSink_->Release();
}

void TFMain::OnCheckWinWordPath() {
  const std::string path = StaffWordPath();
  if (path.empty() || FileExists(PathFromCp1251(path))) return;
  (void)EnsureWinWordPath(this, path, &KeepChosenWordPath);
}

void TFMain::CmStartSalariesClick() {
  // Staff closes only when Salaries can take over.
  if (!CanStartProgram(this, SalariesProgramPath())) return;
  startSalariesRequested_ = true;
  close();
}

void TFMain::NExitClick() {
  close();
}

void TFMain::FormClose() {
  if (closed_) return;
  closed_ = true;
  settingsTimer_->stop();
  SetCommandLook(nullptr);
  // After a restore the settings file on disk is the restored one.
  if (!IsReadOnlyRun() && !restartOnClose_) SaveStaffSettings();
  // The worker reads the tables and holds the staff-order lock: it ends
  // before anything it uses goes.
  PauseAbsenceWorker();
  StopAbsenceWorker();
  FreeStaffIndex();
  tree_->clear();
  SetTableEventSink(nullptr);
  CloseAllTables();
  CloseNssiData();
  CloseAbsencesTable();
  CloseStaffCalendarsTable();
  HoldProfessionFile(false);
  StopTableSync();
  g_tableForms.reset();
  FreeOldYearsRests();
  FreeStaffDueDays();
  FreeWorkCalendar();
  CloseChildrenTable();
  staffBuffer_.reset();
  contractBuffer_.reset();
  agreementBuffer_.reset();
  scratchBuffer_.reset();
  if (startSalariesRequested_) {
    // Salaries passes its own instance check only once this process has let go.
    CloseInstanceMutex();
    std::this_thread::sleep_for(kStartSalariesDelay);
    const std::filesystem::path salaries = SalariesProgramPath();
    if (!RunWithArgs(salaries))
      ShowMessageLines(nullptr, MB_OK | MB_ICONERROR, nullptr,
                       "Грешка при опит за стартиране на"_cp, PathToCp1251(salaries));
  } else if (restartOnClose_) {
    // The new instance passes its instance check only once this one has
    // closed everything and let go of the lock.
    CloseInstanceMutex();
    const std::filesystem::path own = OwnProgramPath();
    if (!RestartStarter()(own))
      ShowMessageLines(nullptr, MB_OK | MB_ICONERROR, nullptr,
                       "Грешка при опит за стартиране на"_cp, PathToCp1251(own));
  }
}

void TFMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TFMain::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

}  // namespace personnel
