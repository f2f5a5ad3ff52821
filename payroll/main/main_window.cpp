// TFMain: construction, menus and panels, start-up work and the orderly
// shut-down.
#include "payroll/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <ctime>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/column_map.h"
#include "payroll/main/conf_calc.h"
#include "payroll/main/corrections_screen.h"
#include "payroll/main/entry_commands.h"
#include "payroll/main/payslip_screen.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/recap_form.h"
#include "payroll/main/startup.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/records/errors_log.h"
#include "shared/records/kept_data.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/find_dialog.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/network_config.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/printer_config.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/system_printers.h"
#include "shared/ui/tree_grid_window.h"
#include "shared/ui/wait_window.h"
#include "shared/ui/zip_files.h"
#include "shared/values/dates.h"

namespace {

TFMain* g_mainWindow = nullptr;

// This program, started again after a restore.
std::filesystem::path OwnProgramPath() {
  if (!RestartProgramPath().empty()) return RestartProgramPath();
  const QString path = QCoreApplication::applicationFilePath();
  return path.isEmpty() ? GetProgramFolder() / "Salaries"
                        : std::filesystem::path(path.toStdString());
}

// The personnel program, beside this one.
std::filesystem::path StaffProgramPath() {
  return GetProgramFolder() / "Staff";
}

// The menus of the main window.  The settings under "Система" and the entry
// by payment items under "Редактиране" are submenus.
const std::vector<MenuDef>& Menus() {
  static const std::vector<MenuDef> menus = {
      {"NSystem",
       "Система"_cp,
       {{">", "Настройки"_cp},
        {"NCalc", "Пресмятания..."_cp},
        {"NNetwork", "Мрежа..."_cp, true},
        {"CmWinWord", "Директория на WORD..."_cp},
        {"<"},
        {"-"},
        {"NPrintConfig", "Настройки на печата..."_cp},
        {"NZip", "Архивиране..."_cp},
        {"NUnzip", "Разархивиране..."_cp},
        {"NMonthEnd", "Приключване на месеца..."_cp},
        {"NMonthBackward", "Връщане с месец назад..."_cp},
        {"N12", "Изтриване на ведомост..."_cp, true},
        {"NUsers", "Достъп до системата..."_cp},
        {"NAbout", "За продукта..."_cp},
        {"-"},
        {"CmStartStaff", "Стартиране на модул \"Персонал\""_cp},
        {"NExit", "Край на работата"_cp}}},
      {"NMainEdit",
       "Редактиране"_cp,
       {{"NFind", "Търсене..."_cp},
        {"NNew", "Нов запис..."_cp},
        {"NEdit", "Редактиране..."_cp},
        {"NDelete", "Изтриване..."_cp},
        {"-"},
        {">NEditByPay", "Въвеждане на данни по пера"_cp},
        {"NDeficit", "Начисления"_cp},
        {"NStoppages", "Удръжки"_cp},
        {"NAdvance", "Аванси"_cp},
        {"NSecureEmployee", "Осигурителни проценти (служител)"_cp},
        {"NSecureEmployer", "Осигурителни проценти (работодател)"_cp},
        {"<"},
        {"NLektHours", "Лекторски часове..."_cp},
        {"CmExtraHours", "Извънреден труд..."_cp}}},
      {"NStaff",
       "Изглед"_cp,
       {{"CmVisibleCols", "Видими колони..."_cp},
        {"CmWidths", "Естествени ширини"_cp},
        {"NSort", "Сортиране..."_cp},
        {"NChoice", "Подбор..."_cp},
        {"-"},
        {"NPrintTable", "Отпечатване на текущата таблица..."_cp},
        {"CmSendTableToExcel", "Експорт на текущата таблица в Excel..."_cp},
        {"CmSendTableToWord", "Експорт на таблицата в Word"_cp, true}}},
      {"NCards",
       "Фишове"_cp,
       {{"NForm", "Фишове..."_cp},
        {"NFormPrint", "Отпечатване на фишовете..."_cp},
        {"NSickCalcs", "Отпечатване на справка за болнични..."_cp, true},
        {"NPrintCongForm", "Настройка на отпечатването..."_cp},
        {"N30", "Рекапитулации..."_cp},
        {"NBaseSum", "Суми от минали месеци..."_cp}}},
      {"NPayRoll",
       "Ведомости"_cp,
       {{"NPayRollAdvance", "Аванс..."_cp},
        {"NPayrollSalaries", "Заплати..."_cp},
        {"NPayroll24May", "24 май..."_cp},
        {"NPayroll15Sept", "15 септември..."_cp},
        {"CmPayroll0111", "1-ви ноември..."_cp},
        {"NPayrollChristmas", "Коледа..."_cp},
        {"NNPayroll13Salary", "13-та заплата (до 2023 г.)..."_cp},
        {"CmDiferentPay", "Диференцирано заплащане (до 2023 г.)..."_cp},
        {"CmPayrollSal13", "13-та заплата..."_cp},
        {"CmPayrollDifPay", "ДТВ за постигнати резултати..."_cp},
        {"-"},
        {"CmVerticalPayroll", "Обобщена..."_cp},
        {"NKids", "Семейни помощи..."_cp, true},
        {"NConf", "Настройки..."_cp},
        {"CmShowExtraPayments", "Въвеждане на суми..."_cp}}},
      {"N5",
       "Корекции"_cp,
       {{"NCorr", "Коригиране на фишовете за минали месеци..."_cp},
        {"NPayCors", "Преглед на корекциите във фишовете..."_cp, true},
        {"NBalCorr", "Преглед на корекциите в рекапитулацията..."_cp, true},
        {"CmCorrectCorrections", "Технически корекции - фишове..."_cp},
        {"CmCorrectBalanceCorrections", "Технически корекции - рекапитулация..."_cp},
        {"CmChildrenTaxes", "Данъчни облекчения за деца за 2022 г. ..."_cp, true},
        {"CmMainTax", "Годишно изравняване на данъка по ЗДДФЛ..."_cp}}},
      {"N6",
       "Експорт на данни"_cp,
       {{"CmNAPDocNo1", "За НАП Декларация No 1..."_cp},
        {"CmNAPDocNo6", "За НАП Декларация No 6..."_cp},
        {"CmNAPReport73", "За НАП Справка по чл. 73, ал. 6..."_cp},
        {"CmNOI", "За НАП Декларация No 1 (2005, 2006 г.)..."_cp, true},
        {"N8", "За банка..."_cp},
        {"CmFinalExport", "Експорт за друга система"_cp, true}}},
      {"N17",
       "Справки"_cp,
       {{"NIncomeReport", "Доходи на служител..."_cp},
        {"CmEmployeeBruto", "Брутно възнаграждение..."_cp},
        {"NSecureIncomeEmployee", "Осигурителен доход на служител..."_cp},
        {"CmMonthIncome", "Служебна бележка (месечен доход)..."_cp, true},
        {"CmTaxNotice1", "Служебна бележка (основно трудово правоотношение)..."_cp},
        {"CmTaxNotice2", "Служебна бележка (прекратено/неосн. тр. правоотношение)..."_cp},
        {"CmTaxNotice3", "Служебна бележка (необлагаеми доходи)..."_cp},
        {"CmFireNotice", "Удостоверение при напускане..."_cp},
        {"CmPaymentReport", "Справка за пера по избор..."_cp},
        {"CmNewReport", "Базови суми за обезщетения..."_cp, true},
        {"NSecureIn", "Осигурителни доходи (общо)..."_cp},
        {"NCorrRep", "Корекции..."_cp, true},
        {"CmEmployerInsurancePayments", "Осигурителни вноски от работодателя..."_cp},
        {"CmBothDeclarations", "Сравнение на сумите от Декларации 1 и 6..."_cp},
        {"CmKordelin", "Справка общини"_cp, true}}},
      {"NHelp", "Помощ"_cp, {{"NIndex", "Помощ"_cp, true}}, true},
  };
  return menus;
}

QKeySequence ShortcutOf(std::string_view name) {
  if (name == "NExit") return QKeySequence(Qt::ALT | Qt::Key_F4);
  if (name == "NFind") return QKeySequence(Qt::CTRL | Qt::Key_F);
  if (name == "NSort") return QKeySequence(Qt::CTRL | Qt::Key_S);
  if (name == "NForm") return QKeySequence(Qt::Key_F7);
  if (name == "NFormPrint") return QKeySequence(Qt::CTRL | Qt::Key_P);
  if (name == "NIndex") return QKeySequence(Qt::Key_F1);
  return {};
}

TFFind* g_findDialog = nullptr;
std::unique_ptr<TableFormsManager> g_tableForms;

}  // namespace

std::filesystem::path& RestartProgramPath() {
  static std::filesystem::path path;
  return path;
}

TFMain* FMain() {
  return g_mainWindow;
}

TableFormsManager* TableForms() {
  return g_tableForms.get();
}

void CloseAuxiliaryFiles() {
  CloseStaffHolidayBases();
  CloseStaffExchangeFiles();
  FreeOtherEmployersTable();
  CloseExtraPayments();
  CloseExtraPaymentsFile();
}

void ReopenAuxiliaryFiles() {
  OpenStaffHolidayBases();
  OpenExtraPayments();
}

// The find dialog lives from the start of the program to its end; the tree
// hands it the grid whenever the table on show changes.
TFFind* FindDialog() {
  return g_findDialog;
}
void CreateFindDialog(QWidget* owner) {
  if (!g_findDialog) g_findDialog = new TFFind(owner);
}

TFMain::TFMain(QWidget* parent) : QMainWindow(parent) {
  g_mainWindow = this;
  setObjectName("FMain");
  setWindowTitle(FromCp1251(" ЗЕЛТО Заплати"_cp));
  SetMainForm(this);
  eventSink_ = std::make_unique<MainWindowEventSink>(this, [this] { OnDataEvent(); });

  BuildMenus();
  BuildTopPanel();

  const TreeGridArea area = BuildTreeGridArea(*this, topPanel_, "TVSalaries");
  tree_ = area.tree;
  grid_ = area.grid;

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { TVSalariesChange(); });
  grid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  grid_->OnSelectCell = [this](int, int row, bool&) {
    selectedRow_ = row;
    grid_->viewport()->update();
  };
  fitColumns_ = new QTimer(this);
  fitColumns_->setObjectName("FitColumnsTimer");
  fitColumns_->setSingleShot(true);
  fitColumns_->setInterval(kFitColumnsDelay);
  connect(fitColumns_, &QTimer::timeout, this, [this] { AutoSizeGridColumns(*grid_); });
  // The month another program stores is followed.
  settingsTimer_ = AddSettingsTimer(*this, [this] { FollowSystemSettings(); });
  grid_->viewport()->installEventFilter(this);
  grid_->installEventFilter(this);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    int col = 0, row = 0;
    if (grid_->CellAt(pos, col, row) && col != 0 && row != 0)
      popup_->popup(grid_->viewport()->mapToGlobal(pos));
  });

  // The constructor's own steps.
  Action("NMonthBackward")->setEnabled(false);
  for (const char* name : {"SpBtnTest", "SpBtnRepair"}) {
    auto* button = topPanel_->findChild<QToolButton*>(name);
    button->setEnabled(false);
    button->setVisible(false);
  }
  setWindowState(Qt::WindowMaximized);
}

TFMain::~TFMain() {
  // A window that was never closed takes the engine and the tables down now.
  engine_.reset();
  registry_.reset();
  SetTableEventSink(nullptr);
  if (g_findDialog && g_findDialog->parent() == this) g_findDialog = nullptr;
  if (g_mainWindow == this) g_mainWindow = nullptr;
  if (MainForm() == this) {
    SetMainForm(nullptr);
    SetCommandLook(nullptr);
    SetPayslipWait(nullptr);
  }
}

QAction* TFMain::Action(std::string_view name) const {
  return FindAction(*this, name);
}

void TFMain::BuildMenus() {
  BuildMenuBar(*this, Menus(), ShortcutOf);
  // The popup menu of the grid.
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu");
  const auto add = [this](QMenu* menu, const char* name, std::string_view caption) {
    AddMenuAction(*this, menu, name, caption, ShortcutOf);
  };
  add(popup_, "PMFind", "Търсене..."_cp);
  add(popup_, "PMNew", "Нов запис..."_cp);
  add(popup_, "PMEdit", "Редактиране..."_cp);
  add(popup_, "PMDelete", "Изтриване..."_cp);
  QMenu* editBy = popup_->addMenu(FromCp1251("Въвеждане на данни по пера"_cp));
  editBy->menuAction()->setObjectName("PMEditBy");
  add(editBy, "PMDeficit", "Начисления"_cp);
  add(editBy, "PMStoppages", "Удръжки"_cp);
  add(editBy, "PMAdvance", "Аванси"_cp);
  add(editBy, "PMSecureEmployee", "Осигурителни проценти (служител)"_cp);
  add(editBy, "PMSecureEmployer", "Осигурителни проценти (работодател)"_cp);
  add(popup_, "PMForm", "Фишове..."_cp);

  // Every command sees the month System.cfg holds now: its look comes
  // before the command's own handler.  A command that reads the payslips
  // waits for the pass itself (AwaitPayslips).
  for (QAction* item : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    connect(item, &QAction::triggered, this, [this] { LookBeforeCommand(); });
  // What the menu items do.  The commands of the record editors are here;
  // the rest of the menus come with their own screens.
  const auto on = [this](const char* name, auto handler) {
    connect(Action(name), &QAction::triggered, this, handler);
  };
  for (const char* name : {"NNew", "PMNew"}) on(name, [this] { NNewClick(); });
  for (const char* name : {"NEdit", "PMEdit"}) on(name, [this] { NEditClick(); });
  for (const char* name : {"NDelete", "PMDelete"}) on(name, [this] { NDeleteClick(); });
  on("CmStartStaff", [this] { CmStartStaffClick(); });
  on("NMonthEnd", [this] { NMonthEndClick(); });
  on("NExit", [this] { NExitClick(); });
  for (const char* name : {"NFind", "PMFind"}) {
    on(name, [] {
      if (!FindDialog() || !FMain()) return;
      FindDialog()->SetGrid(FMain()->Grid());
      FindDialog()->show();
      FindDialog()->raise();
    });
  }
  on("CmWidths", [this] { AutoSizeGridColumns(*grid_); });
  on("NAbout", [this] { ShowAbout(this); });
  on("NIndex", [this] {
    // A help file that cannot be opened is said to the user there.
    (void)ShowHelpFile(this, GetProgramFolder() / "Salaries_Screenhelp.chm");
  });
  // PrnSet.cfg and Salaries.cfg lie in the data folder.
  on("NPrintConfig", [this] {
    TFPrnCfg form(this, SystemPrinters());
    const RecordEditorScope writesOnOk;
    form.ShowModal();
  });
  on("NFormPrint", [this] { NFormPrintClick(); });
  on("NPrintCongForm", [this] { NPrintCongFormClick(); });
  on("NPrintTable", [this] { NPrintTableClick(); });
  // The backup is packed in a scratch folder of the data folder.
  on("NZip", [this] {
    const RecordEditorScope writesOnOk;
    NZipClick();
  });
  on("NUnzip", [this] { NUnzipClick(); });
  on("NCalc", [this] { NCalcClick(); });
  on("NNetwork", [this] {
    TFConfig form(this);
    const RecordEditorScope writesOnOk;
    form.ShowModal();
  });
  on("N30", [this] { ShowRecapitulation(this); });
  std::vector<std::string_view> wired = {
      "NNew",         "PMNew",    "NEdit",      "PMEdit",         "NDelete",  "PMDelete",
      "CmStartStaff", "NExit",    "NFind",      "PMFind",         "CmWidths", "NAbout",
      "NPrintConfig", "NNetwork", "NFormPrint", "NPrintCongForm", "NCalc",    "NMonthEnd",
      "NPrintTable",  "NZip",     "NUnzip",     "N30"};
  ConnectMenuCommands(wired);
  wired.push_back("NIndex");
  ConnectEntryCommands(*this, wired);
  ConnectUnavailableCommands(*this, wired);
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
  };
  const Button buttons[] = {
      {"SBFind", "NFind", QStyle::SP_FileDialogContentsView},
      {"SBNew", "NNew", QStyle::SP_FileIcon},
      {"SBEdit", "NEdit", QStyle::SP_FileDialogDetailedView},
      {"SBDelete", "NDelete", QStyle::SP_TrashIcon},
      {"SpBtnVisibleCols", "CmVisibleCols", QStyle::SP_FileDialogListView},
      {"SpBtnWidths", "CmWidths", QStyle::SP_ArrowRight},
      {"SpBtnPrint", "NPrintTable", QStyle::SP_DialogSaveButton},
      {"SpBtnStartStaff", "CmStartStaff", QStyle::SP_ComputerIcon},
      {"SpBtnTest", nullptr, QStyle::SP_MessageBoxQuestion},
      {"SpBtnRepair", nullptr, QStyle::SP_BrowserReload},
  };
  for (const Button& b : buttons) {
    auto* button = MakeControl<QToolButton>(topPanel_, b.name);
    button->setAutoRaise(true);
    if (b.action) {
      // The button takes its command and its enabled state from the item.
      QAction* item = Action(b.action);
      item->setIcon(style()->standardIcon(b.icon));
      button->setDefaultAction(item);
    } else {
      button->setText(b.name + 6);  // "Test", "Repair"
      button->setIcon(style()->standardIcon(b.icon));
    }
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(button);
  }
  lblMonth_ = AddMonthLabel(topPanel_, layout);
}

void TFMain::FormCreate() {
  registry_ = std::make_unique<TableRegistryScope>();
  engine_ = std::make_unique<PayrollEngineScope>();
  // A restore, a backup or a month close cut off half-way is dealt with
  // before anything is loaded; when it is not, the program ends writing
  // nothing.
  bool whole = CheckUnfinishedRestore(this);
  if (whole) {
    CheckUnfinishedBackup(this);
    whole = CheckUnfinishedMonthClose(this);
  }
  if (!whole) {
    startRefused_ = true;
    closed_ = true;  // nothing is saved at the end
    return;
  }
  grid_->Canvas().font = grid_->font();
  // What the engine cannot use or write is told to the user.
  const auto tell = [this](const std::string& message) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, message);
  };
  SetMasterCorrectionsMessageSink(tell);
  SetArchiveWriteFailureSink(tell);
  // A data folder the program may not write is shown as it is: nothing is
  // converted or saved, and the payslips are recalculated in memory only.
  const bool readOnly = IsReadOnlyRun();
  if (!readOnly) UpgradePayrollMasterCorrections();
  SetDateInputDefaults(0, 2003, 1900, 2100);
  g_tableForms = std::make_unique<TableFormsManager>();
  SetTableEventSink(eventSink_.get());

  int registered = 0;
  for (const TableFileName& table : kSalariesTables) {
    const std::string path = std::string("./") + table.fileName;
    if (!RegisterTable(table.id, path))
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът"_cp,
                       PathToCp1251(ExpandDataPath(path)), "не е зареден."_cp);
    if (++registered == 26) {
      // Payroll.dat: the program cannot work without it.
      const std::filesystem::path path = ExpandDataPath("./Payroll.dat");
      if (!FileExists(path))
        ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът"_cp, PathToCp1251(path),
                         "не е открит."_cp, "Системата не може да работи."_cp);
    }
  }

  LoadSalariesConfig();
  LoadCalcSettings();
  LoadPrinterSettings(SystemPrinters());
  KeepPrinterSettings();
  // The page this machine's printer gives the print layouts, and the layouts
  // held to what the pages can print, are worked out at each print
  // (PrintedLayout), never put into the record: they are no change of this
  // copy's to store.
  SalariesConfig& config = CurrentSalariesConfig();
  if (config.firstStartYear == 0) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    config.firstStartYear = std::uint16_t(local.tm_year + 1900);
    if (!readOnly) (void)SaveSalariesConfig();  // a failure is told by the settings' sink
  }
  OpenAbsencesTable();
  (void)ExportStaffAbsenceFiles();  // a failure is told when the window shows
  OpenStaffCalendarsTable();
  MigrateRecordAbsences();
  OpenExtraPayments();
  if (!readOnly) BackfillExtraPaymentsPaid();
  if (CheckExtraPaymentsDuplicates())
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Открити са грешки във файла"_cp,
                     PathToCp1251(ExtraPaymentsPath()),
                     "Свържете се със Велтар преди да продължите работа."_cp);
  StartTableSync(config.serverPort, config.serverHost.str());
  StartRecalcThread();
  ApplyCalcOptions();
}

namespace {

// The first line of a kept file's fault, and the file with why it could
// not be read.
MessageText KeptFileFaultLine(const KeptFileFault& fault) {
  return fault.error == 0 ? MessageText("Файлът не е намерен:"_cp)
                          : MessageText("Файлът не може да бъде прочетен:"_cp);
}
std::string KeptFileFaultFile(const KeptFileFault& fault) {
  std::string file = PathToCp1251(fault.path);
  if (fault.error != 0) file += " (" + FileErrorText(fault.error) + ")";
  return file;
}

// A file of what the program keeps that is gone or cannot be read is told
// once while it lasts: the payslips computed from it stay as they were
// stored until it is back and read.
void TellKeptFileFaults(QWidget* owner) {
  for (const KeptFileFault& fault : TakeUntoldKeptFileFaults()) {
    std::string kept = "Фишовете за заплати, които зависят от него,"_cp;
    kept += " не се преизчисляват и остават такива, каквито са записани."_cp;
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, KeptFileFaultLine(fault),
                     KeptFileFaultFile(fault), kept);
  }
}

}  // namespace

void TFMain::FormShow() {
  for (const char* name : {"CmCorrectCorrections", "CmCorrectBalanceCorrections"}) {
    Action(name)->setEnabled(false);
    Action(name)->setVisible(false);
  }
  tag_ = kTableStaff;
  // The table events of the creation wait for what the start has to say:
  // the upkeep and the recalculation they start must not write a table
  // whose damaged file the user has not answered for yet.
  eventSink_->Hold();
  if (TakeTableErrorsLogged()) {
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                     TableErrorsWarningText(TakeErrorsLogWriteError()));
    // Data the program may not write keep their damaged files as they are.
    if (!IsReadOnlyRun()) AskToReleaseProtectedTables(this, kSalariesTables);
  }
  if (TakeStaffAbsenceExportWarning())
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr, StaffAbsenceExportWarningText());
  if (const std::string unreadable = UnreadableFilesWarningText(); !unreadable.empty())
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr, unreadable);
  // After the events of the creation: the engine knows its month only once
  // the staff table's registration has been handled.
  eventSink_->PostCall([this] { WarnOfLevaStatutoryAmounts(); });
  eventSink_->PostCall([this] { OnCheckWinWord(); });
  eventSink_->Release();
  FollowSystemSettings();
  settingsTimer_->start();
  // A dialog's command computes from what the files hold when it runs; one
  // that reads the payslips reads those the pass makes of them.
  SetCommandLook([this] {
    if (!shown_ || closed_ || startRefused_ || recalcHeld_) return;
    SystemSettingsWatch::CheckFiles();
    // The grid a dialog's command uses (the export's) as the events of what
    // the look took up fill it again.
    eventSink_->DeliverQueued();
  });
  SetPayslipWait([this](QWidget* owner) { return WaitForThePass(owner); });
}

bool TFMain::WaitForThePass(QWidget* owner) {
  // Within another command's wait (a timer's work), nothing starts.
  if (waitingForThePass_) return false;
  // A pass the look started (or one under way) ends first: the payslips a
  // command reads are never those of before a change the look took up.
  // The main thread holds nothing the pass needs: the engine lock is free
  // here, and the events the pass posts are handled as the wait goes on.
  // The events still queued (the look's, the last of the pass's) are
  // delivered before the command reads: the grid shows what the files and
  // the pass hold, and a pass one of them starts is waited for too.
  for (;;) {
    eventSink_->DeliverQueued();
    if (!IsRecalcBusy()) break;
    const auto line = [] {
      if (FolderWorkUnderWay(GetProgramFolder()))
        return std::string("Изчакване на друга програма, която работи с данните..."_cp);
      return std::string("Преизчисляване на фишовете..."_cp);
    };
    waitingForThePass_ = true;
    const bool passOver =
        WaitInWaitWindow(owner, line(), [&line]() -> std::optional<std::string> {
          if (RecalcIdle()) return std::nullopt;
          return line();
        });
    waitingForThePass_ = false;
    if (!passOver) return false;
  }
  // Payslips the pass could not calculate again are not read as if they
  // were up to date.
  if (const std::optional<KeptFileFault> fault = KeptPieceFault("payslips")) {
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, KeptFileFaultLine(fault.value()),
                     KeptFileFaultFile(fault.value()));
    return false;
  }
  // The look filled the open windows before the pass had calculated what it
  // took up: they show, and the command prints or files, the payslips as
  // they are now.
  RefillOpenWindows();
  return true;
}

void TFMain::FollowSystemSettings() {
  if (!shown_ || closed_ || startRefused_ || recalcHeld_) return;
  // The look builds again what is kept from the files another program
  // changed (its absences too), and the payslips' pass follows; it goes on
  // while a dialog is open, which keeps the month it was opened in.
  if (QApplication::activeModalWidget())
    SystemSettingsWatch::CheckFiles();
  else
    (void)settingsWatch_.Check();
  TellKeptFileFaults(this);
}

void TFMain::LookBeforeCommand() {
  FollowSystemSettings();
  eventSink_->DeliverQueued();
}

void TFMain::CmStartStaffClick() {
  // Salaries closes only when Staff can take over: a user left with neither
  // program would have to start one again by hand.
  if (!CanStartProgram(this, StaffProgramPath())) return;
  startStaffOnClose_ = true;
  close();
}

void TFMain::NPrintTableClick() {
  const std::filesystem::path job = GetProgramFolder() / "Report.stf";
  if (!WriteGridPrintJob(job, "", "", *grid_, CurrentPrinterSettings(), false)) {
    const int error = LastFileError();
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът не може да бъде записан:"_cp,
                     PathToCp1251(job), error != 0 ? MessageText(FileErrorText(error)) : nullptr);
    return;
  }
  (void)LaunchProgram(PrintProgramPath(), job.string(), "");  // a failure is told in its own box
}

void TFMain::NExitClick() {
  close();
}

void TFMain::FormClose() {
  if (closed_) return;
  closed_ = true;
  settingsTimer_->stop();
  SetCommandLook(nullptr);
  SetPayslipWait(nullptr);
  // After a restore the settings files on disk are the restored ones.
  if (!IsReadOnlyRun() && !restartOnClose_)
    (void)SaveSalariesConfig();  // a failure is told by the settings' sink
  // The engine's thread reads the staff order and the tables: the engine ends
  // first.
  engine_.reset();
  tree_->clear();
  registry_.reset();
  g_tableForms.reset();
  if (startStaffOnClose_) {
    // Staff passes its own instance check only once this process has let go.
    CloseInstanceMutex();
    const std::filesystem::path staff = StaffProgramPath();
    if (!RunWithArgs(staff))
      ShowMessageLines(nullptr, MB_OK | MB_ICONERROR, nullptr,
                       "Грешка при опит за стартиране на"_cp, PathToCp1251(staff));
  } else if (restartOnClose_) {
    // So does the new instance of this program.
    CloseInstanceMutex();
    const std::filesystem::path own = OwnProgramPath();
    if (!RunWithArgs(own))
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
