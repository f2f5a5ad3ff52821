#include "payroll/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/declarations/forms/declaration1_screen.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "payroll/entry/lecture_hours.h"
#include "payroll/entry/record_editors_entry.h"
#include "payroll/entry/report_items.h"
#include "payroll/entry/staff_payroll_editor.h"
#include "payroll/main/column_map.h"
#include "payroll/main/company_fixture.h"
#include "payroll/main/conf_calc.h"
#include "payroll/main/corrections_screen.h"
#include "payroll/main/entry_commands.h"
#include "payroll/main/main_window_fixture.h"
#include "payroll/main/payslip_screen.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/print_conf_form.h"
#include "payroll/main/recap_form.h"
#include "payroll/main/record_editors.h"
#include "payroll/main/startup.h"
#include "payroll/reports/document_fixture.h"
#include "payroll/reports/gross_certificate.h"
#include "payroll/reports/insurable_certificate.h"
#include "payroll/reports/leaving_certificate.h"
#include "payroll/reports/tax_notice.h"
#include "payroll/sample/sample_company.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/docs/print_job.h"
#include "shared/records/kept_data.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/form.h"
#include "shared/ui/network_config.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/wait_window.h"
#include "shared/ui/users_forms.h"
#include "shared/zip/info_zip.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/failing_opens.h"
#include "testsupport/file_system_time.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/other_process.h"
#include "testsupport/pdf_words.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/restricted_access.h"
#include "testsupport/scoped_env.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/untouched_forms.h"
#include "testsupport/started_programs.h"

namespace {

// The messages said, one a line, for a failure's report.
std::string Said(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "\n" + cp1251::ToUtf8(text);
  return all;
}

class MainWindowTest : public MainWindowFixture {
 protected:
  // The start of the program after its checks: the main form's creation,
  // the splash and the login, the main form on show.  False when the login
  // was refused.
  bool StartAsTheProgram() {
    window_ = std::make_unique<TFMain>();
    window_->EventSink().Hold();
    window_->FormCreate();
    if (!ShowSplashAndLogin(std::chrono::milliseconds(0))) return false;
    window_->show();
    Pump();
    return true;
  }
  // Starts as the program on a data folder with a damaged table file,
  // message boxes running the event loop as real ones do: the start-up
  // warning is answered, the question about the file gets the answer, and
  // the recalculation the start began is let finish.  What was said, and
  // that the warning and the question about the file came first.
  std::vector<std::string> StartWithDamagedFile(const char* file, int answer) {
    // A box's loop takes what is due meanwhile; the deliveries already
    // under way wait for the box to close, as they do in the program.
    presenter.WhileMessageShown([] {
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    presenter.AnswerMessage(answer);
    EXPECT_TRUE(StartAsTheProgram());
    WaitRecalcIdle();
    Pump();
    const std::vector<std::string> texts = presenter.MessageTexts();
    if (texts.size() < 2) {
      ADD_FAILURE() << texts.size() << " messages";
      return texts;
    }
    EXPECT_NE(texts[0].find("открити грешки"_cp.view()), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(file), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("Да се запази ли повреденият файл"_cp.view()), std::string::npos);
    return texts;
  }
  // The sample company of 03.2025 on show.
  TFMain& StartSampleCompany() {
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    EXPECT_TRUE(WriteSampleCompany(options));
    return Start();
  }
  // Keeps a picture of the window under the build folder for a person to
  // look at.
  static void SaveScreenshot(QWidget& window, const char* name) {
    const std::filesystem::path png =
        std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / name;
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(window.grab().save(QString::fromStdString(png.string()), "PNG"));
  }

  bool Enabled(const char* action) const { return window_->Action(action)->isEnabled(); }
};

}  // namespace

TEST_F(MainWindowTest, StartsOnTheCompanyWithItsStaffOnShow) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();

  EXPECT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();
  EXPECT_TRUE(w.Grid()->isVisibleTo(&w));
  EXPECT_EQ(w.Tag(), kTableStaff);
  EXPECT_EQ(ToCp1251(w.MonthLabel()->text()), "Март 2025 г."_cp.view());
  // In staff order: by division, then by number.
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Иван"_cp, "Иван"_cp, "Мария"_cp}));
  // The division column reads the division's name through its link, and the
  // salary caption comes without its currency.
  EXPECT_EQ(Column(4)[2], "Производство"_cp.view());
  EXPECT_EQ(Headers()[5], "Заплата"_cp.view());
  EXPECT_EQ(w.Grid()->ColWidth(w.Grid()->ColCount() - 1), -1);

  // One employer: the staff node carries it and lists its divisions.
  QTreeWidget* tree = w.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 7);
  EXPECT_EQ(ToCp1251(tree->topLevelItem(0)->text(0)), "Персонал"_cp.view());
  EXPECT_EQ(NodeData(tree->topLevelItem(0)).employer, 1);
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(NodeData(tree->topLevelItem(0)->child(1)).filter, 2);
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 3);

  // The start-up upkeep: the banks table follows the catalogue, the payroll
  // record of a missing employee went aside.
  EXPECT_EQ(TableRecordCount(kTableBanks), 27);
  EXPECT_EQ(TableIndexOfId(kTablePayrollData, 9), -1);
}

TEST_F(MainWindowTest, NodesChooseTheTableTheFilterAndTheCommands) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();

  EXPECT_FALSE(Enabled("NNew"));
  EXPECT_FALSE(Enabled("NDelete"));
  EXPECT_TRUE(Enabled("NSort"));
  EXPECT_FALSE(w.Action("PMNew")->isVisible());

  ChooseNode(kTableStaff, 2);  // the division "Производство"
  EXPECT_EQ(Ids(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(w.CurrentKind(), 2);

  ChooseNode(kTableMinSal);
  EXPECT_EQ(w.Tag(), kTableMinSal);
  EXPECT_EQ(Headers(),
            (std::vector<std::string>{"", "От дата"_cp, "Мин. запл."_cp, "Мин. ОД"_cp,
                                      "Макс. ОД"_cp, "За дете до 2 г."_cp, "Нощен труд"_cp, "ID"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"01.01.2025", "01.01.2024"}));
  EXPECT_TRUE(Enabled("NNew"));
  EXPECT_TRUE(Enabled("NDelete"));
  EXPECT_FALSE(Enabled("NSort"));
  EXPECT_TRUE(w.Action("PMNew")->isVisible());
  EXPECT_EQ(ColumnSortType(1), 31);
  EXPECT_EQ(ColumnSortType(2), 12);

  ChooseNode(kTableBanks);
  EXPECT_EQ(Ids().size(), 27u);
  EXPECT_EQ(Column(2)[6], std::string(GetBankName(7)));  // the catalogue's name on show
  EXPECT_FALSE(Enabled("NNew"));

  ChooseNode(kTableRecapGroups);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Администрация"_cp}));
}

TEST_F(MainWindowTest, AnEmptyTableShowsOneEmptyRow) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  ChooseNode(kTableTaxAnnual);
  EXPECT_EQ(w.Grid()->RowCount(), 2);
  EXPECT_EQ(GetGridRecord(*w.Grid()), 0u);
}

TEST_F(MainWindowTest, HeaderClicksSortOneWayThenTheOther) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  w.resize(1100, 600);
  w.show();
  Pump();
  StringGrid& grid = *w.Grid();
  const auto clickHeader = [&](int col) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(col, 0).center());
    Pump();
  };
  clickHeader(3);  // family names
  EXPECT_EQ(Column(3), (std::vector<std::string>{"Георгиева"_cp, "Петров"_cp, "Петров"_cp}));
  clickHeader(3);
  EXPECT_EQ(Column(3).front(), "Петров"_cp.view());
  clickHeader(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(MainWindowTest, AChangedEmployeeRefreshesHisRow) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  SelectRowById(*w.Grid(), 2);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 2, record));
  SetFieldText(record, FieldTag{110}, "Мариана"_cp, kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
  EXPECT_EQ(Column(2)[2], "Мария"_cp.view());  // not before the event is handled
  Pump();
  EXPECT_EQ(Column(2)[2], "Мариана"_cp.view());
}

// Another program stores a value of the employee the user chose just before
// he opens his editor, by every path: the menu's item, the popup menu's, a
// double click on his row.  The grid is filled again in the order the user
// sorted it, on the employee he chose, and the editor shows him with the
// value stored.
TEST_F(MainWindowTest, TheEditorOpensOnTheChosenEmployeeWithWhatAnotherProgramStoredJustBefore) {
  WriteSmallCompany(dir.path());
  InstallPayrollRecordEditors();
  struct Uninstall {
    ~Uninstall() { InstalledEntryCommands() = {}; }
  } const uninstall;
  TFMain& w = Start();
  ASSERT_TRUE(LoginAtStart(&w));
  w.show();
  Pump();
  ChooseNode(kTableStaff);
  StringGrid& grid = *w.Grid();
  // Sorted by the family names, the second employee chosen.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(3, 0).center());
  Pump();
  const std::vector<std::string> order = Column(grid.ColCount() - 1);
  int salary = 1500;
  for (const char* path : {"NEdit", "PMEdit", "GridDoubleClick"}) {
    SCOPED_TRACE(path);
    SelectRowById(grid, 2);
    const std::string stored = StrPrintf("%d.00", salary += 111);
    ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 2, kStaffFieldSalary.Number(),
                                          stored));
    PassFileSystemTime(dir / "Staff.dat");
    std::string shown;
    presenter.AnswerForm([&shown](QDialog& form) {
      shown = ControlTextOf(&form, "EEmployeeSalary");
      form.reject();
    });
    ItemTrigger(w, grid, path)();
    Pump();
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(GetGridRecord(grid), 2u);
    EXPECT_EQ(Column(grid.ColCount() - 1), order);
  }
}

TEST_F(MainWindowTest, EventsAreHandledOneADeliveryInOrder) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  std::vector<int> seen;
  MainWindowEventSink sink(&w, [&] {
    TableEvent e;
    if (PopTableEvent(e)) seen.push_back(e.argument);
  });
  SetTableEventSink(&sink);
  sink.Hold();
  std::thread worker([] {
    for (int i = 1; i <= 50; ++i) EXPECT_TRUE(PostTableEvent(kEventColumnAdded, TableId{1}, i));
  });
  worker.join();
  Pump();
  EXPECT_TRUE(seen.empty());  // held
  sink.Release();
  EXPECT_TRUE(PostTableEvent(kEventColumnAdded, TableId{1}, 51));
  QCoreApplication::processEvents();
  Pump();
  SetTableEventSink(&w.EventSink());
  ASSERT_EQ(seen.size(), 51u);
  for (int i = 0; i < 51; ++i) EXPECT_EQ(seen[std::size_t(i)], i + 1);
}

TEST_F(MainWindowTest, DeliveriesComeInTurnsWithTheLoopRunningBetween) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  std::vector<std::string> seen;
  // Turns of no length: one delivery each.
  MainWindowEventSink sink(
      &w,
      [&] {
        TableEvent e;
        if (PopTableEvent(e)) seen.push_back(std::to_string(e.argument));
      },
      std::chrono::milliseconds(0));
  SetTableEventSink(&sink);
  EXPECT_TRUE(PostTableEvent(kEventColumnAdded, TableId{1}, 1));
  // What the first turn posts to the loop (a paint, say) comes before the
  // next delivery.
  sink.PostCall([&] {
    seen.push_back("call");
    QMetaObject::invokeMethod(
        &w, [&] { seen.push_back("loop"); }, Qt::QueuedConnection);
  });
  EXPECT_TRUE(PostTableEvent(kEventColumnAdded, TableId{1}, 2));
  while (!sink.Idle()) QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "call", "loop", "2"}));

  // A burst from another thread, calls between the events: all of them, in
  // order, one handler call per event.
  seen.clear();
  std::vector<std::string> expected;
  for (int i = 1; i <= 600; ++i) {
    expected.push_back(std::to_string(i));
    if (i % 100 == 0) expected.push_back("after " + std::to_string(i));
  }
  std::thread worker([&] {
    for (int i = 1; i <= 600; ++i) {
      EXPECT_TRUE(PostTableEvent(kEventColumnAdded, TableId{1}, i));
      if (i % 100 == 0) sink.PostCall([&, i] { seen.push_back("after " + std::to_string(i)); });
    }
  });
  while (seen.size() < expected.size()) QCoreApplication::processEvents();
  worker.join();
  SetTableEventSink(&w.EventSink());
  EXPECT_EQ(seen, expected);
  TableEvent left;
  EXPECT_FALSE(PopTableEvent(left));
}

TEST_F(MainWindowTest, RefreshedRowsFitTheColumnsOnceTheRefreshesPause) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  auto* fit = w.findChild<QTimer*>("FitColumnsTimer");
  ASSERT_NE(fit, nullptr);
  fit->setInterval(std::numeric_limits<int>::max());  // the pause comes when the test says
  SelectRowById(*w.Grid(), 2);
  const int row = w.Grid()->Row();
  const int width = w.Grid()->ColWidth(2);
  const std::string name = "Мария-Магдалена Александрова-Константинова"_cp;
  for (const std::string& text : {name.substr(0, 20), name}) {
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 2, record));
    SetFieldText(record, FieldTag{110}, text, kRecordBufferSize);
    ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
  }
  Pump();
  EXPECT_EQ(w.Grid()->Cell(2, row), name);
  EXPECT_EQ(w.Grid()->ColWidth(2), width);  // not at each refresh
  ASSERT_TRUE(fit->isActive());

  fit->start(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fit->isActive(); }));
  EXPECT_EQ(w.Grid()->ColWidth(2), w.Grid()->Canvas().TextWidth(name) + 10);
}

TEST_F(MainWindowTest, AFailedWriteIsShownWithItsTableAndOperation) {
  WriteSmallCompany(dir.path());
  std::filesystem::remove(dir / "BalanceGroups.dat");  // the table loads empty, without a file
  Start();
  presenter.Clear();
  for (int i = 0; i < 2; ++i) {
    RecordBuffer record{};
    TableNewRecordHeader(kTableRecapGroups, record);
    SetFieldText(record, FieldTag{2}, "Нова"_cp, kRecordBufferSize);
    EXPECT_FALSE(TableWriteRecord(kTableRecapGroups, record));
  }
  Pump();
  const auto texts = presenter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);  // told once, not for every failure
  EXPECT_NE(texts[0].find("BalanceGroups.dat"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("съхраняване на запис"_cp.view()), std::string::npos) << texts[0];
}

TEST_F(MainWindowTest, AMissingSettingsFileIsCreatedOnlyWhenTheUserAgrees) {
  WriteSmallCompany(dir.path());
  std::filesystem::remove(dir / "System.cfg");
  presenter.AnswerMessage(IDCANCEL);
  Start();
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_NE(presenter.MessageTexts()[0].find("Липсващ или нечетлив"_cp.view()), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "System.cfg"));
  window_->FormClose();
  window_.reset();
  CloseAllTables();

  presenter.AnswerMessage(IDOK);
  Start();
  EXPECT_TRUE(std::filesystem::exists(dir / "System.cfg"));
  EXPECT_EQ(GetSystemSettings().Marker(), 1);
}

TEST_F(MainWindowTest, TaxRowsAreRemovedFromTheEndOnly) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  ChooseNode(kTableTaxMonthly);
  ASSERT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
  w.Grid()->SetRow(1);
  w.NDeleteClick();
  EXPECT_TRUE(presenter.MessageTexts().empty());  // nothing asked on another row
  w.Grid()->SetRow(2);
  presenter.AnswerMessage(IDOK);
  w.NDeleteClick();
  Pump();
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1"}));
}

TEST_F(MainWindowTest, ARemovedStatutoryRowLeavesTheEngineToo) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  LoadMinSalTable();
  ASSERT_EQ(GetStatutoryRows().size(), 2u);
  ChooseNode(kTableMinSal);
  w.Grid()->SetRow(1);
  presenter.AnswerMessage(IDOK);
  w.NDeleteClick();
  Pump();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"2"}));
  ASSERT_EQ(GetStatutoryRows().size(), 1u);
  EXPECT_EQ(GetStatutoryRows()[0].year, 2024);
}

// Started as the program starts (the table events, and with them the
// engine's month, come only after the window shows), on the first start and
// again on the next one.
TEST_F(MainWindowTest, AMonthInEuroWithoutItsStatutoryRowIsToldOnce) {
  WriteSmallCompany(dir.path());
  WriteSystemSettings(1, 2026);
  for (const char* start : {"first start", "second start"}) {
    SCOPED_TRACE(start);
    presenter.Clear();
    ASSERT_TRUE(StartAsTheProgram());
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    const std::string text = presenter.MessageTexts()[0];
    EXPECT_NE(text.find("01.01.2025"), std::string::npos) << cp1251::ToUtf8(text);
    EXPECT_NE(text.find("1077.00"), std::string::npos);
    EXPECT_NE(text.find("550.66"), std::string::npos);
    EXPECT_EQ(GetMinimumWage(1, 2026), 550.66);
    // The amounts loaded again after a change of the table: not told again.
    ChooseNode(kTableMinSal);
    RecordBuffer row{};
    ASSERT_TRUE(TableReadRecord(kTableMinSal, 2, row));
    SetFieldText(row, FieldTag{2}, "940.00", row.size());
    ASSERT_TRUE(TableReplaceRecord(kTableMinSal, row));
    Pump();
    EXPECT_EQ(GetMinimumWage(6, 2024), 940.00);
    EXPECT_EQ(presenter.MessageTexts().size(), 1u);
    window_->FormClose();
    window_.reset();
    CloseAllTables();
  }
}

TEST_F(MainWindowTest, PaymentItemsOfTheProgramAreKept) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  ChooseNode(kTablePaymentKinds);
  struct Case {
    std::uint32_t code;
    int answer;
    bool message;
    bool deleted;
  };
  const Case cases[] = {
      {11012, 0, false, false},    // a kind number of the program's own: no question
      {11001, IDNO, true, false},  // the user says no
      {16000, IDYES, true, true},
  };
  for (const Case& c : cases) {
    presenter.Clear();
    SelectRowById(*w.Grid(), c.code);
    ASSERT_EQ(GetGridRecord(*w.Grid()), c.code);
    if (c.message) presenter.AnswerMessage(c.answer);
    w.NDeleteClick();
    Pump();
    EXPECT_EQ(!presenter.MessageTexts().empty(), c.message) << c.code;
    EXPECT_EQ(TableIsDeleted(kTablePaymentKinds, c.code), c.deleted) << c.code;
  }
}

TEST_F(MainWindowTest, DeletingAnItemDropsItsInputFieldsFromEveryEmployee) {
  WriteSmallCompany(dir.path());
  RecordBuffer salData{};
  TFMain& w = Start();
  ASSERT_TRUE(TableReadRecord(kTablePayrollData, 1, salData));
  SetFieldText(salData, FieldTag{15001}, "25.00", kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTablePayrollData, salData));
  Pump();
  ChooseNode(kTablePaymentKinds);
  SelectRowById(*w.Grid(), 15000);
  presenter.AnswerMessage(IDYES);
  w.NDeleteClick();
  Pump();
  ASSERT_TRUE(TableReadRecord(kTablePayrollData, 1, salData));
  EXPECT_TRUE(GetFieldText(salData, FieldTag{15001}).empty());
  EXPECT_EQ(GetFieldText(salData, FieldTag{14000}), "1");
}

TEST_F(MainWindowTest, NewAndEditOpenTheEditorsAndWriteOnOk) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  RecordEditors& editors = InstalledRecordEditors();

  // Without its editor a command says so and writes nothing.
  ChooseNode(kTableRecapGroups);
  w.NNewClick();
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(TableRecordCount(kTableRecapGroups), 1);

  int accrualEditorRuns = 0;
  editors.accrualItem = [&](QWidget*, RecordSpan record) {
    ++accrualEditorRuns;
    SetFieldText(record, FieldTag{6}, "Синдикат"_cp, kRecordBufferSize);
    return true;
  };
  editors.recapGroup = [](QWidget*, RecordSpan record) {
    SetFieldText(record, FieldTag{2}, "Цех"_cp, kRecordBufferSize);
    return true;
  };
  w.NNewClick();
  Pump();
  EXPECT_EQ(TableRecordCount(kTableRecapGroups), 2);

  BuildPaymentKindCatalogue();  // the program's own kinds are in place
  Pump();
  ChooseNode(kTablePaymentKinds, 1);  // "Начисления": the accrual editor at once
  w.NNewClick();
  Pump();
  EXPECT_EQ(accrualEditorRuns, 1);
  std::array<char, 64> name{};
  TableGetFieldString(kTablePaymentKinds, 11013, FieldTag{6}, name);
  EXPECT_STREQ(name.data(), "Синдикат"_cp.c_str());
  EXPECT_EQ(GetGridRecord(*w.Grid()), 11013u);  // the new item's row is chosen

  // An employee without SalData and BankData records gets both on OK.
  editors.staffPayrollData = [](QWidget*, RecordSpan, RecordSpan salData, RecordSpan bankData) {
    SetFieldText(salData, FieldTag{14001}, "1", kRecordBufferSize);
    SetFieldInt(bankData, FieldTag{100}, 4, 4, kRecordBufferSize);
    return true;
  };
  ChooseNode(kTableStaff);
  SelectRowById(*w.Grid(), 3);
  ASSERT_EQ(TableIndexOfId(kTablePayrollData, 3), -1);
  w.NEditClick();
  Pump();
  EXPECT_GE(TableIndexOfId(kTablePayrollData, 3), 0);
  EXPECT_EQ(TableGetFieldInt(kTableBankData, 3, FieldTag{100}, 4), 4);
}

// The personnel program changes an employee's last name while the payroll
// editor is open on that employee; the editor's salary is stored and the
// new last name stays.
TEST_F(MainWindowTest, TheEditorsSaveKeepsWhatThePersonnelProgramStoredMeanwhile) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  RecordEditors& editors = InstalledRecordEditors();
  editors.staffPayrollData = [this](QWidget*, RecordSpan staff, RecordSpan, RecordSpan) {
    TableDataContainer other;  // the other program's own load of the file
    EXPECT_TRUE(other.Open(dir / "Staff.dat"));
    RecordBuffer theirs{};
    EXPECT_TRUE(other.ReadRecordAt(other.IndexOf(3), theirs));
    SetFieldText(theirs, kStaffFieldLastName, "Новаков"_cp, kRecordBufferSize);
    EXPECT_TRUE(other.ReplaceRecord(std::span(theirs.data(), MeasureRecord(theirs)), true));
    SetFieldText(staff, kStaffFieldSalary, "2400.00", kRecordBufferSize);
    return true;
  };
  ChooseNode(kTableStaff);
  SelectRowById(*w.Grid(), 3);
  w.NEditClick();
  Pump();
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(3), stored));
  EXPECT_EQ(GetFieldText(stored, kStaffFieldLastName), "Новаков"_cp.c_str());
  EXPECT_EQ(GetFieldText(stored, kStaffFieldSalary), "2400.00");
}

TEST_F(MainWindowTest, StartingStaffClosesEverythingFirst) {
  WriteSmallCompany(dir.path());
  // "Staff" notes that it was started.
  WriteFileText(dir / "Staff",
                "#!/bin/sh\necho started > \"" + (dir / "started.txt").string() + "\"\n");
  std::filesystem::permissions(dir / "Staff", std::filesystem::perms::owner_all);
  MakeNamedPipe(dir / "started.txt");
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", dir.path().string());
  ASSERT_EQ(CreateInstanceMutex(), InstanceLock::Acquired);
  TFMain& w = Start();
  std::filesystem::remove(dir / "Salaries.cfg");

  w.CmStartStaffClick();
  EXPECT_TRUE(w.StartStaffOnClose());
  EXPECT_TRUE(std::filesystem::exists(dir / "Salaries.cfg"));  // the settings were saved
  EXPECT_TRUE(GetRegisteredTables().empty());                  // every table closed
  EXPECT_FALSE(InstanceMutexHeld());
  EXPECT_EQ(ReadPipeUntilClosed(dir / "started.txt"), "started\n");
}

TEST_F(MainWindowTest, StaffThatCannotStartLeavesSalariesOpen) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  const std::string staff = PathToCp1251(dir / "Staff");

  w.CmStartStaffClick();  // no Staff in the program folder
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0], std::string("Липсващ файл\r\n"_cp) + staff);

  WriteFileText(dir / "Staff", "not a program");
  std::filesystem::permissions(
      dir / "Staff", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  w.CmStartStaffClick();
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_EQ(presenter.MessageTexts()[1],
            std::string("Грешка 13 при опит за стартиране на\r\n"_cp) + staff);

  EXPECT_FALSE(w.StartStaffOnClose());
  EXPECT_FALSE(GetRegisteredTables().empty());  // still at work
  EXPECT_EQ(TableRecordCount(kTableStaff), 3);
}

TEST_F(MainWindowTest, TheStaffGridIsPrintedThroughThePrintProgram) {
  TFMain& w = StartSampleCompany();
  // The print program of the folder hands the job to Tolvex for a PDF and
  // then says it is done.
  const std::filesystem::path pdf = dir / "staff.pdf";
  WriteFileText(dir / "Tolvex",
                "#!/bin/sh\n\"" + std::string(TOLVEX_PROGRAM) + "\" \"$1\" \"$2\" --pdf \"" +
                    pdf.string() + "\"\necho $? > \"" + (dir / "done.tmp").string() + "\"\nmv \"" +
                    (dir / "done.tmp").string() + "\" \"" + (dir / "done").string() + "\"\n");
  std::filesystem::permissions(dir / "Tolvex", std::filesystem::perms::owner_all);

  w.Action("NPrintTable")->trigger();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(dir / "done") && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  ASSERT_EQ(ReadFileText(dir / "done"), "0\n");

  // Every employee's row, with the columns of the grid.
  const PrintJobReadResult job = ReadPrintJob(dir / "Report.stf");
  ASSERT_TRUE(job.job) << job.error;
  const StringGrid& grid = *w.Grid();
  ASSERT_EQ(job.job->rows.size(), std::size_t(grid.RowCount() - 1));
  ASSERT_GE(job.job->rows.size(), 12u);
  std::multiset<std::string> words;
  for (const PdfPage& page : ReadPdfPages(pdf))
    for (const PdfWord& word : page.words) words.insert(word.text);
  for (int row = 1; row < grid.RowCount(); ++row) {
    for (int col = 1; col < grid.ColCount(); ++col) {
      if (grid.ColWidth(col) <= 0 || grid.Cell(col, 0) != "Име"_cp.view()) continue;
      EXPECT_TRUE(words.contains(cp1251::ToUtf8(grid.Cell(col, row)))) << row;
    }
  }
  const std::filesystem::path png =
      std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / "staff_printed.png";
  std::filesystem::create_directories(png.parent_path());
  EXPECT_TRUE(RenderPdfPage(pdf, 1, 100, png));
}

TEST_F(MainWindowTest, ARestoreEndsTheProgramWithoutSavingAndStartsItAgain) {
  WriteSmallCompany(dir.path());
  // The backup holds settings of its own.
  const std::filesystem::path from = dir / "from";
  std::filesystem::create_directories(from);
  WriteFileText(from / "Salaries.cfg", "restored settings");
  {
    CInfoZip zip;
    zip.LoadZipDll();
    ASSERT_TRUE(ZipOneFile(&zip, from / "Data.zip", from / "Salaries.cfg"));
  }
  std::filesystem::remove(from / "Salaries.cfg");
  // The program started again notes that it was, and whether it could have
  // taken the single-instance lock.
  WriteFileText(dir / "Restarted", "#!/bin/sh\necho started > \"" +
                                       (dir / "restarted.tmp").string() + "\"\nmv \"" +
                                       (dir / "restarted.tmp").string() + "\" \"" +
                                       (dir / "restarted.txt").string() + "\"\n");
  std::filesystem::permissions(dir / "Restarted", std::filesystem::perms::owner_all);
  RestartProgramPath() = dir / "Restarted";
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", dir.path().string());
  ASSERT_EQ(CreateInstanceMutex(), InstanceLock::Acquired);
  TFMain& w = Start();
  w.show();
  Pump();

  presenter.AnswerFolder(from.string());
  presenter.AnswerMessage(IDOK);
  w.Action("NUnzip")->trigger();
  Pump();
  EXPECT_TRUE(w.RestartOnClose());
  EXPECT_TRUE(GetRegisteredTables().empty());  // closed
  EXPECT_FALSE(InstanceMutexHeld());
  EXPECT_EQ(ReadFileText(dir / "Salaries.cfg"), "restored settings");  // not saved over
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(dir / "restarted.txt") &&
         std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents();
  EXPECT_EQ(ReadFileText(dir / "restarted.txt"), "started\n");
}

TEST_F(MainWindowTest, ACancelledRestoreGoesOnWithTheSideFilesOpen) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  w.Action("NUnzip")->trigger();  // no folder chosen
  Pump();
  EXPECT_FALSE(w.RestartOnClose());
  EXPECT_FALSE(GetRegisteredTables().empty());
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // The archiving dialog packs the data into the folder chosen.
  presenter.AnswerMessage(IDOK);  // the folder is made
  presenter.AnswerForm([&](QDialog& form) {
    SetControlText(form.findChild<QComboBox*>("CmbZipDirectory"), (dir / "out").string());
    // No past year has archives.
    ClickControl(&form, "CheckArchives");
    ClickControl(&form, "BtnOk");
  });
  w.Action("NZip")->trigger();
  Pump();
  EXPECT_TRUE(std::filesystem::exists(dir / "out/Data.zip"));
  EXPECT_FALSE(std::filesystem::exists(dir / "TempZipFiles"));
  EXPECT_EQ(TableRecordCount(kTableStaff), 3);
}

TEST_F(MainWindowTest, PrinterSettingsSaveWithTheSystemsPrinters) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  // Whatever printers the machine has, the PDF file printer is among them,
  // so the default choice saves with a change of the user's (the dialog
  // left as shown writes nothing).
  presenter.AnswerForm([](QDialog& form) {
    auto* manual = form.findChild<QCheckBox*>("CheckManual");
    ASSERT_NE(manual, nullptr);
    manual->setChecked(!manual->isChecked());
    ClickControl(&form, "BtnOk");
  });
  w.Action("NPrintConfig")->trigger();
  EXPECT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();
  PrinterSettings saved;
  ASSERT_TRUE(ReadPrinterSettingsFile(dir / "PrnSet.cfg", saved));
  EXPECT_EQ(saved.target, kPrintToDefaultPrinter);
  EXPECT_EQ(saved.printerName.str(), SystemPrinters().DefaultPrinter());
}

// The corrections screen opens on the employee of the grid and the month
// before the current one, after the background recalculation.
TEST_F(MainWindowTest, CorrectionsOpenOnTheChosenEmployee) {
  TFMain& w = StartSampleCompany();
  SelectRowById(*w.Grid(), 2);
  std::uint32_t staff = 0;
  int month = 0, year = 0;
  bool idle = false;
  presenter.AnswerForm([&](QDialog& form) {
    auto& corrections = dynamic_cast<TFCorrs&>(form);
    staff = corrections.ShownStaff();
    month = corrections.ShownMonth();
    year = corrections.ShownYear();
    idle = !IsRecalcBusy();
    form.reject();
  });
  w.Action("NCorr")->trigger();
  EXPECT_EQ(staff, 2u);
  EXPECT_EQ(month, 2);
  EXPECT_EQ(year, 2025);
  EXPECT_TRUE(idle);
}

// "Рекапитулации..." opens the recapitulation of the current month, after
// the background recalculation.
TEST_F(MainWindowTest, TheRecapitulationOpensOnTheCurrentMonth) {
  StartSampleCompany();
  std::string label;
  bool idle = false;
  presenter.AnswerForm([&](QDialog& form) {
    auto& recap = dynamic_cast<TFRecapit&>(form);
    label = recap.Table().RowCount() > 0 ? recap.Table().RowLabel(0) : std::string();
    idle = !IsRecalcBusy();
    form.reject();
  });
  presenter.Clear();
  window_->Action("N30")->trigger();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(presenter.shown()[0].form, "FRecapit");
  EXPECT_TRUE(idle);
  EXPECT_TRUE(label.starts_with("Рекапитулация за Март 2025 г."_cp.view())) << label;
}

TEST_F(MainWindowTest, AWordProcessorThatIsGoneIsAskedForOnceShown) {
  WriteSmallCompany(dir.path());
  SetDefaultSalariesConfig();
  CurrentSalariesConfig().wordPath.assign((dir / "removed" / "WinWord.exe").string());
  EXPECT_TRUE(SaveSalariesConfig());
  TFMain& w = Start();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  presenter.AnswerMessage(IDCANCEL);
  w.show();
  Pump();
  ASSERT_GE(presenter.MessageTexts().size(), 1u);
  EXPECT_NE(presenter.MessageTexts()[0].find("removed"), std::string::npos);
  SetDefaultSalariesConfig();
}

TEST_F(MainWindowTest, RowColoursTellSecondContractsAndHandMadePayslips) {
  WriteSmallCompany(dir.path());
  RecordFileBuilder().Add(TestRecord(2).Int(101, 1, 1)).WriteTo(dir / "Payroll.dat");
  TFMain& w = Start();
  w.show();
  Pump();
  StringGrid& grid = *w.Grid();
  ASSERT_EQ(Ids(), (std::vector<std::string>{"1", "3", "2"}));
  const QImage image = grid.viewport()->grab().toImage();
  const auto background = [&](int row) {
    const QRect rect = grid.CellRect(1, row);
    return QColor(image.pixel(rect.right() - 2, rect.bottom() - 1));
  };
  EXPECT_EQ(background(2), QColor(Qt::yellow));  // employee 3, a second contract
  EXPECT_EQ(background(3),
            grid.palette().toolTipBase().color());  // employee 2, payslip made by hand
  EXPECT_TRUE(IsManualPayslip(2));
  EXPECT_FALSE(IsManualPayslip(1));
  EXPECT_FALSE(IsManualPayslip(0));
}

TEST_F(MainWindowTest, TwoEmployersEachListTheirDivisions) {
  WriteSmallCompany(dir.path());
  RecordFileBuilder()
      .Add(TestRecord(1).Text(60, "Пример ООД"_cp))
      .Add(TestRecord(2).Text(60, "Втора ЕООД"_cp))
      .Add(TestRecord(3).Text(60, "Закрита АД"_cp).Deleted())
      .WriteTo(dir / "Employer.dat");
  RecordFileBuilder()
      .Add(TestRecord(1).Text(2, "Администрация"_cp).Int(3, 1))
      .Add(TestRecord(2).Text(2, "Склад"_cp).Int(3, 2))
      .WriteTo(dir / "Division.dat");
  TFMain& w = Start();
  QTreeWidgetItem* staff = w.Tree()->topLevelItem(0);
  EXPECT_EQ(NodeData(staff).employer, 0);
  ASSERT_EQ(staff->childCount(), 2);
  EXPECT_EQ(ToCp1251(staff->child(1)->text(0)), "Втора ЕООД"_cp.view());
  ASSERT_EQ(staff->child(1)->childCount(), 1);
  EXPECT_EQ(ToCp1251(staff->child(1)->child(0)->text(0)), "Склад"_cp.view());

  ASSERT_TRUE(w.SelectNode(kTableStaff, 2));
  Pump();
  EXPECT_EQ(w.CurrentEmployer(), 2);
  std::int32_t employer = 0;
  EXPECT_EQ(GetSelectedStaff(w.Tree(), *w.Grid(), employer), 0u);  // nobody works there
  EXPECT_EQ(employer, 2);
}

TEST_F(MainWindowTest, SideFilesCloseAndOpenAgainAroundArchiving) {
  WriteSmallCompany(dir.path());
  Start();
  EXPECT_TRUE(StaffHolidayBasesOpen());
  CloseAuxiliaryFiles();
  EXPECT_FALSE(StaffHolidayBasesOpen());
  ReopenAuxiliaryFiles();
  EXPECT_TRUE(StaffHolidayBasesOpen());
}

TEST_F(MainWindowTest, LookupListsForTheEmployeeEditor) {
  WriteSmallCompany(dir.path());
  RecordFileBuilder()
      .Add(TestRecord(1).Text(1, "10").Text(2, "Администрация"_cp).Int(3, 1))
      .Add(TestRecord(2).Text(1, "20").Text(2, "Склад"_cp).Int(3, 2))
      .WriteTo(dir / "Division.dat");
  TFMain& w = Start();
  ASSERT_EQ(w.CurrentEmployer(), 1);
  QComboBox coded;
  FillCodedLookupList(&coded, kTableDivisions, FieldTag{2}, FieldTag{1}, w.CurrentEmployer());
  ASSERT_EQ(coded.count(), 2);  // the current employer's division, then the empty item
  EXPECT_EQ(ToCp1251(coded.itemText(0)), "10 Администрация"_cp.view());
  EXPECT_EQ(ItemObject(&coded, 0), 1);
  EXPECT_EQ(ItemObject(&coded, 1), 0);

  QComboBox plain;
  FillLookupList(&plain, kTableDivisions, FieldTag{2});
  ASSERT_EQ(plain.count(), 3);
  EXPECT_EQ(ToCp1251(plain.itemText(1)), "Склад"_cp.view());
  EXPECT_EQ(ItemObject(&plain, 1), 2);
}

TEST_F(MainWindowTest, TheSampleCompanyWithItsPayslipsAndAnEditThatLasts) {
  TFMain& w = StartSampleCompany();
  EXPECT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();

  // Every employee on show, in staff order, with his names.
  std::vector<std::string> ids = Ids();
  ASSERT_EQ(ids.size(), 12u);
  const auto order = GetStaffOrder();
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], std::to_string(order[i]));
  int nameColumn = 0, salaryColumn = 0;
  for (int k = 1; k < w.Grid()->ColCount() - 1; ++k) {
    if (ColumnMap()[std::size_t(k)].tag == FieldTag{110}) nameColumn = k;
    if (ColumnMap()[std::size_t(k)].tag == FieldTag{350}) salaryColumn = k;
  }
  ASSERT_GT(nameColumn, 0);
  ASSERT_GT(salaryColumn, 0);
  for (const std::string& name : Column(nameColumn)) EXPECT_FALSE(name.empty());

  // The first pass writes every payslip.
  WaitRecalcIdle();
  Pump();
  EXPECT_EQ(TableRecordCount(kTablePayslips), 12);
  const auto totalOf = [](std::uint32_t id) {
    RecordBuffer record{};
    PayrollRecord payslip;
    if (TableReadRecord(kTablePayslips, id, record)) UnpackPayroll(payslip, record);
    return payslip.totalAccruals;
  };
  const double before = totalOf(1);
  EXPECT_GT(before, 0);

  w.resize(1200, 700);
  w.show();
  Pump();
  SaveScreenshot(w, "salaries-sample-company.png");

  // A raise through the accessors: the payslip is rebuilt at once and the
  // row shows the new salary.
  SelectRowById(*w.Grid(), 1);
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  const double salary = TextToNumber(GetFieldText(staff, FieldTag{350}));
  const std::string raised = FormatFixed(salary + 100, 2);
  SetFieldText(staff, FieldTag{350}, raised, kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, staff));
  Pump();
  EXPECT_NEAR(totalOf(1), before + 100, 0.005);
  EXPECT_EQ(w.Grid()->Cell(salaryColumn, w.Grid()->Row()), raised);

  // Closed and started again, the change is there.
  window_->FormClose();
  window_.reset();
  Start();
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  EXPECT_EQ(GetFieldText(staff, FieldTag{350}), raised);
  WaitRecalcIdle();
  EXPECT_NEAR(totalOf(1), before + 100, 0.005);
}

TEST_F(MainWindowTest, EveryNodeOfTheSampleCompanyShowsNamedColumnsAndRows) {
  TFMain& w = StartSampleCompany();
  w.resize(1200, 700);
  w.show();  // as the user sees it: shown before any node is chosen
  Pump();
  const StringGrid& grid = *w.Grid();
  int nodes = 0;
  for (QTreeWidgetItemIterator it(w.Tree()); *it; ++it, ++nodes) {
    w.Tree()->setCurrentItem(*it);
    Pump();
    SCOPED_TRACE(ToCp1251((*it)->text(0)));
    ASSERT_GE(grid.ColCount(), 3);
    for (int col = 1; col < grid.ColCount() - 1; ++col) {
      if (grid.ColWidth(col) > 0) {
        EXPECT_FALSE(grid.Cell(col, 0).empty()) << "column " << col;
      }
    }
    EXPECT_NE(GetGridRecord(grid), 0u);
    EXPECT_FALSE(grid.Cell(1, 1).empty());
  }
  EXPECT_EQ(nodes, 10);

  ChooseNode(kTableBanks);
  EXPECT_EQ(Headers(),
            (std::vector<std::string>{"No", "Номер"_cp, "Банка"_cp, "Код на държавата"_cp,
                                      "Код на банката"_cp, "Код на клона"_cp, "ID"}));
  EXPECT_EQ(Ids().size(), 27u);
  EXPECT_EQ(Column(1)[2], "03");
  EXPECT_EQ(Column(2)[2], std::string(GetBankName(3)));
  SaveScreenshot(w, "salaries-sample-banks.png");

  for (TableId table : {kTableTaxMonthly, kTableTaxAnnual}) {
    ChooseNode(table);
    EXPECT_EQ(Headers(), (std::vector<std::string>{"No", "От (сума)"_cp, "До (сума)"_cp,
                                                   "Данък (сума)"_cp, "Данък (процент)"_cp, "ID"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"0.00"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{""}));  // open
    EXPECT_EQ(Column(4), (std::vector<std::string>{"10.00"}));
  }
  ChooseNode(kTableRecapGroups);
  EXPECT_EQ(Headers(), (std::vector<std::string>{"No", "Номер"_cp, "Име"_cp, "ID"}));
  EXPECT_EQ(Column(2),
            (std::vector<std::string>{"Администрация"_cp, "Производство"_cp, "Търговия"_cp}));
}

TEST_F(MainWindowTest, ARefusedLoginEndsTheRecalculationFirst) {
  WriteSmallCompany(dir.path());
  SetDefaultSalariesConfig();
  CurrentSalariesConfig().passwordAccess = 1;
  EXPECT_TRUE(SaveSalariesConfig());
  const auto start = [&] {
    window_ = std::make_unique<TFMain>();
    window_->EventSink().Hold();
    window_->FormCreate();
    return ShowSplashAndLogin(std::chrono::milliseconds(0));
  };
  const auto recalculationRuns = [] {
    EngineLock lock;  // the thread cannot end a pass meanwhile
    RestartRecalcPass();
    return IsRecalcBusy();
  };

  EXPECT_FALSE(start());  // the login dialog closed without a login
  EXPECT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_FALSE(recalculationRuns());
  EXPECT_TRUE(std::filesystem::exists(dir / "Format.cfg"));
  window_.reset();
  CloseAllTables();

  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EUser", "PELKO");
    FillControl(&form, "EPassword", "5903");
    ClickControl(&form, "BOk");
  });
  EXPECT_TRUE(start());
  EXPECT_TRUE(recalculationRuns());
  SetDefaultSalariesConfig();
}

// One stray byte at the end of Staff.dat: the program starts, warns, and asks
// whether to keep the damaged file as a copy and write the table from what
// loaded.  "Yes" keeps the file beside it and the table takes edits again;
// "No" leaves the table unwritten for the run.
TEST_F(MainWindowTest, ADamagedStaffTableIsWrittenAgainOnlyWhenTheUserAgrees) {
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    WriteSmallCompany(dir.path());
    std::filesystem::remove(dir / "Staff.dat.bak");
    std::vector<std::uint8_t> damaged = ReadFileBytes(dir / "Staff.dat");
    damaged.push_back(0x1A);
    ASSERT_TRUE(WriteWholeFile(dir / "Staff.dat", damaged));
    TFMain& w = Start();
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    presenter.AnswerMessage(answer);
    w.show();
    Pump();
    const auto texts = presenter.MessageTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts[0].find("открити грешки"_cp.view()), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("Staff.dat"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("Да се запази ли повреденият файл"_cp.view()), std::string::npos);

    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 2, record));
    SetFieldText(record, FieldTag{130}, "Иванова"_cp, 0);
    const std::span<const std::uint8_t> changed(record.data(), MeasureRecord(record));
    if (answer == IDYES) {
      EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), damaged);
      EXPECT_TRUE(GetWriteProtectedTables().empty());
      EXPECT_TRUE(TableReplaceRecord(kTableStaff, changed));
      TableDataContainer file;
      ASSERT_TRUE(file.Open(dir / "Staff.dat"));
      EXPECT_FALSE(file.IsWriteProtected());
      EXPECT_EQ(file.GetRecordCount(), 3);
      std::array<std::uint8_t, 32> out{};
      const std::size_t n = file.GetField(2, FieldTag{130}, out);
      EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(out.data()), n),
                "Иванова"_cp.view());
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "Staff.dat.bak"));
      EXPECT_EQ(GetWriteProtectedTables(), std::vector<TableId>{kTableStaff});
      EXPECT_FALSE(TableReplaceRecord(kTableStaff, changed));
      EXPECT_EQ(ReadFileBytes(dir / "Staff.dat"), damaged);
    }
    window_->FormClose();
    window_.reset();
    CloseAllTables();
  }
}

// A record of Staff.dat whose field list no longer holds together, started
// as the program starts (the message boxes run the event loop, as real ones
// do): the start-up warning and its question come first and name it, and
// nothing else is said on either answer; the employee stays in the grid, no
// payroll record of his is taken for an orphan, and Staff.dat is not
// written until the user agrees; then the damaged file is kept as
// "Staff.dat.bak" first.
TEST_F(MainWindowTest, ADamagedStaffRecordIsNamedAndNothingIsWrittenUntilTheUserAgrees) {
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    WriteSmallCompany(dir.path());
    std::filesystem::remove(dir / "Staff.dat.bak");
    std::filesystem::remove(dir / "Errors.log");
    const std::vector<std::uint8_t> damaged = DamageRecordFieldList(dir / "Staff.dat", 3);
    const auto texts = StartWithDamagedFile("Staff.dat", answer);
    ASSERT_EQ(texts.size(), answer == IDYES ? 3u : 2u) << Said(texts);
    EXPECT_NE(texts[1].find("Повредени записи, RecordId: 3."_cp.view()), std::string::npos)
        << texts[1];
    if (answer == IDYES) {
      EXPECT_EQ(texts[2], std::string("Повреденият файл е запазен като"_cp) + "\r\n" +
                              PathToCp1251(dir / "Staff.dat.bak"));
    }
    EXPECT_NE(ReadFileText(dir / "Errors.log").find("RecordId = 3  "), std::string::npos);
    // The damaged record's order fields are unreadable: it comes last.  Mended
    // on "Yes", it keeps the fields before the damage only, so without its
    // employer it leaves the employer's list.
    EXPECT_EQ(Ids(), answer == IDYES ? (std::vector<std::string>{"1", "2"})
                                     : (std::vector<std::string>{"1", "2", "3"}));
    // No payroll record was taken for an orphan.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".orphans-"), std::string::npos);
    if (answer == IDYES) {
      EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), damaged);
      TableDataContainer file;
      ASSERT_TRUE(file.Open(dir / "Staff.dat"));
      EXPECT_FALSE(file.IsWriteProtected());
      EXPECT_EQ(file.GetRecordCount(), 3);
      // The start's upkeep came after the answer and reached the file.
      std::array<std::uint8_t, 32> out{};
      const std::size_t n = file.GetField(1, kStaffFieldSalaryWithBonus, out);
      EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(out.data()), n), "1500.00");
    } else {
      EXPECT_EQ(ReadFileBytes(dir / "Staff.dat"), damaged);
      EXPECT_FALSE(std::filesystem::exists(dir / "Staff.dat.bak"));
      EXPECT_EQ(GetWriteProtectedTables(), std::vector<TableId>{kTableStaff});
    }
    window_->FormClose();
    window_.reset();
    CloseAllTables();
  }
}

// The other tables the start-up upkeep and the first recalculation write,
// each with a stray byte at the end of its file: the warning and the
// question only, and on "No" the file stays as it is.
TEST_F(MainWindowTest, ADamagedTableTheStartWritesIsAskedForBeforeItIsWritten) {
  for (const char* file : {"Staff.dat", "Banks.dat", "Payroll.dat", "SalData.dat", "BasSum1.dat",
                           "Payments.dat", "NOIData.dat"}) {
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(std::string(file) + (answer == IDYES ? " yes" : " no"));
      WriteSmallCompany(dir.path());
      std::filesystem::remove(dir / (std::string(file) + ".bak"));
      std::vector<std::uint8_t> damaged = ReadFileBytes(dir / file);
      damaged.push_back(0x1A);
      ASSERT_TRUE(WriteWholeFile(dir / file, damaged));
      const auto texts = StartWithDamagedFile(file, answer);
      ASSERT_EQ(texts.size(), answer == IDYES ? 3u : 2u) << Said(texts);
      if (answer == IDNO) {
        EXPECT_EQ(ReadFileBytes(dir / file), damaged);
      }
      window_->FormClose();
      window_.reset();
      CloseAllTables();
    }
  }
}

// Another program on the data folder removes an employee.  A change of him
// here fails and says why; the table takes up the other program's version and
// the grid on show follows it.
TEST_F(MainWindowTest, AnEmployeeAnotherProgramRemovedLeavesTheGridAndRefusesChanges) {
  WriteSmallCompany(dir.path());
  Start();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "3", "2"}));
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 2, record));
  {
    ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "remove", "2"});
    ASSERT_EQ(other.ReadLine(), "ok");
    ASSERT_EQ(other.Wait(), 0);
  }
  presenter.Clear();
  SetFieldText(record, FieldTag{130}, "Петрова"_cp, 0);
  EXPECT_FALSE(TableReplaceRecord(kTableStaff, std::span(record.data(), MeasureRecord(record))));
  Pump();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(TableIndexOfId(kTableStaff, 2), -1);
  const auto texts = presenter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("промяна на запис"_cp.view()), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Записът е премахнат от друга програма."_cp.view()), std::string::npos)
      << texts[0];
}

// Another program removes the employee's payroll data while the editor is
// open on him, and this program's look takes in the removal before the
// editor's OK: the data are not stored again, and the window says why.
TEST_F(MainWindowTest, PayrollDataAnotherProgramRemovedWhileTheEditorWasOpenAreNotStoredAgain) {
  WriteSmallCompany(dir.path());
  TFMain& w = Start();
  InstalledRecordEditors().staffPayrollData = [this](QWidget*, RecordSpan, RecordSpan salData,
                                                     RecordSpan) {
    {
      ChildProcess other(
          {DataWriterProgram().string(), "table-serve", dir.path().string(), "SalData.dat"});
      EXPECT_EQ(other.ReadLine(), "ready");
      EXPECT_TRUE(other.Send("remove 1"));
      EXPECT_EQ(other.ReadLine(), "ok");
    }
    EXPECT_EQ(FollowTableFiles(), 1);
    SetFieldText(salData, FieldTag{14001}, "1", kRecordBufferSize);
    return true;
  };
  ChooseNode(kTableStaff);
  SelectRowById(*w.Grid(), 1);
  presenter.Clear();
  w.NEditClick();
  Pump();
  EXPECT_EQ(TableIndexOfId(kTablePayrollData, 1), -1);
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "SalData.dat"));
  EXPECT_EQ(file.IndexOf(1), -1);
  const auto texts = presenter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("съхраняване на запис"_cp.view()), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Записът е премахнат от друга програма."_cp.view()), std::string::npos)
      << texts[0];
}

// The window's tables start from nothing: one registered before it under
// another file is not kept, and its own registrations are not refused.
TEST_F(MainWindowTest, ATableRegisteredBeforeTheWindowGivesWayToTheWindowsOwn) {
  WriteSmallCompany(dir.path());
  ASSERT_TRUE(RegisterTable(kTableProfessions, "./Other.dat"));
  Start();
  EXPECT_TRUE(presenter.MessageTexts().empty());
  const TableDataContainer* table = FindTable(kTableProfessions);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Path().filename(), "Proffs.dat");
}

TEST_F(MainWindowTest, TheCardSwitchOfTheCalculationSettingsChangesTheCardHoldersPayslipsOnly) {
  SampleCompanyOptions options;
  options.employees = 24;
  ASSERT_TRUE(WriteSampleCompany(options));
  TFMain& w = Start();
  WaitRecalcIdle();
  Pump();
  // The stored payslip of every employee, and the employees whose payslips
  // differ between two such sets.
  const auto payslips = [] {
    std::map<std::uint32_t, PackedPayroll> all;
    for (int n = 0, count = TableRecordCount(kTableStaff); n < count; ++n) {
      const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
      RecordBuffer record{};
      if (TableReadRecord(kTablePayslips, id, record)) UnpackPayrollItems(all[id], record);
    }
    return all;
  };
  using Payslips = std::map<std::uint32_t, PackedPayroll>;
  const auto changed = [](const Payslips& a, const Payslips& b) {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, payslip] : b)
      if (!a.contains(id) || !(a.at(id) == payslip)) ids.push_back(id);
    return ids;
  };
  // The menu command, the dialog answered with the switch and the button.
  const auto command = [&](const char* card, const char* button) {
    presenter.AnswerForm([=](QDialog& form) {
      FillControl(&form, "CBCalc", card);
      ClickControl(&form, button);
    });
    w.Action("NCalc")->trigger();
    WaitRecalcIdle();
    Pump();
  };

  // A new program's settings book the net pay to the card.
  ASSERT_EQ(GetCardTransferOption(), 1);
  const Payslips zeroed = payslips();
  ASSERT_EQ(zeroed.size(), 24u);
  std::vector<std::uint32_t> cardHolders;
  for (std::uint32_t id = 1; id <= 24; ++id)
    if (SampleCaseOf(id, 24) == SampleCase::Extras) cardHolders.push_back(id);
  ASSERT_EQ(cardHolders.size(), 2u);
  for (std::uint32_t id : cardHolders) {
    EXPECT_EQ(zeroed.at(id).deductionSum, zeroed.at(id).accrualSum) << "nothing to pay out";
    EXPECT_GT(zeroed.at(id).accrualSum, 0);
  }

  command("Не"_cp.c_str(), "BtnOk");
  EXPECT_EQ(GetCardTransferOption(), 0);
  const auto stored = ReadFileBytes(dir / "Salaries.cfg");
  ASSERT_EQ(stored.size(), SalariesConfig::kSize);
  EXPECT_EQ(ReadI32(&stored[814]), 0);
  const Payslips paidOut = payslips();
  EXPECT_EQ(changed(zeroed, paidOut), cardHolders);
  for (std::uint32_t id : cardHolders)
    EXPECT_LT(paidOut.at(id).deductionSum, paidOut.at(id).accrualSum);

  // Cancelled, nothing changes; back to "yes", the payslips are as before.
  command("Да"_cp.c_str(), "BtnCancel");
  EXPECT_EQ(GetCardTransferOption(), 0);
  EXPECT_TRUE(changed(paidOut, payslips()).empty());
  command("Да"_cp.c_str(), "BtnOk");
  EXPECT_EQ(GetCardTransferOption(), 1);
  EXPECT_TRUE(changed(zeroed, payslips()).empty());
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

// ---- data that may not be read or written ------------------------------------

namespace {

// Every file below the folder with its bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    files[entry.path().lexically_relative(folder).string()] =
        entry.is_regular_file() ? ReadFileText(entry.path()) : "<folder>";
  return files;
}

void WriteSampleFolder() {
  SampleCompanyOptions options;
  options.month = 3;
  options.year = 2025;
  ASSERT_TRUE(WriteSampleCompany(options));
  ASSERT_TRUE(WriteDataFormatMarker());
}

}  // namespace

TEST_F(MainWindowTest, ADataFolderThatMayNotBeWrittenIsShownAsItIsAndSaidOnce) {
  WriteSampleFolder();
  std::filesystem::create_directory(dir / "StaffAbsences");
  const auto before = FolderFiles(dir.path());
  {
    // The folders may not be written; the files in them could be, but are
    // not.
    RestrictedAccess access(dir.path());
    access.DenyWrite(dir / "StaffAbsences");
    access.DenyWrite(dir.path());
    ASSERT_FALSE(CheckDataFolderWritable());
    EXPECT_TRUE(IsReadOnlyRun());
    ShowReadOnlyDataFolderMessage();
    ASSERT_TRUE(StartAsTheProgram());

    ASSERT_EQ(presenter.MessageTexts().size(), 1u) << presenter.MessageTexts().back();
    const std::string message = presenter.MessageTexts()[0];
    EXPECT_NE(message.find(PathToCp1251(dir.path())), std::string::npos);
    EXPECT_NE(message.find("няма права за достъп"_cp.view()), std::string::npos);
    EXPECT_NE(message.find("няма да записва промени"_cp.view()), std::string::npos);
    // The data are on show, their payslips are calculated in memory only
    // (the folder stays as it was, below), and no record can be added or
    // deleted.
    EXPECT_EQ(Ids().size(), std::size_t(kSampleCaseCount));
    WaitRecalcIdle();
    Pump();
    ChooseNode(kTablePaymentKinds);
    EXPECT_GT(Ids().size(), 0u);
    EXPECT_FALSE(Enabled("NNew"));
    EXPECT_FALSE(Enabled("NDelete"));
    EXPECT_TRUE(Enabled("NEdit"));
    EXPECT_FALSE(Enabled("NMonthEnd"));
    window_->FormClose();
    window_.reset();
    SetReadOnlyFolder({});
  }
  EXPECT_EQ(FolderFiles(dir.path()), before);
  EXPECT_TRUE(presenter.MessageTexts().size() == 1u);
}

namespace {

// The payslips of the staff, as the program holds them now.
std::map<std::uint32_t, PayrollRecord> HeldPayslips() {
  std::map<std::uint32_t, PayrollRecord> payslips;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    RecordBuffer record{};
    if (TableReadRecord(kTablePayslips, id, record)) UnpackPayroll(payslips[id], record);
  }
  return payslips;
}

// The quantity and amount of the payslip's accrual of the code; none when it
// has none.
std::optional<std::pair<float, double>> Accrual(const PayrollRecord& payslip, std::uint16_t code) {
  for (int i = 0; i < payslip.accrualCount; ++i)
    if (payslip.accrualCodes[std::size_t(i)] == code)
      return std::pair{payslip.accrualQuantities[std::size_t(i)],
                       payslip.accrualAmounts[std::size_t(i)]};
  return std::nullopt;
}

}  // namespace

// On data the program may not write, the payslips on show are those a run
// that may write calculates from the same data, also where the personnel
// program changed an employee's absences since the payslips were stored;
// nothing is written, and no failure is told.
TEST_F(MainWindowTest, AReadOnlyRunShowsThePayslipsARunThatMayWriteCalculates) {
  SampleCompanyOptions options;
  options.month = 12;
  options.year = 2026;
  ASSERT_TRUE(WriteSampleCompany(options));
  ASSERT_TRUE(WriteDataFormatMarker());
  // Every run waits for its pass and closes.
  const auto run = [this] {
    EXPECT_TRUE(StartAsTheProgram());
    WaitRecalcIdle();
    Pump();
    const auto payslips = HeldPayslips();
    window_->FormClose();
    window_.reset();
    return payslips;
  };
  const auto stored = run();
  ASSERT_EQ(stored.size(), std::size_t(kSampleCaseCount));
  EXPECT_EQ(Accrual(stored.at(1), 10000), (std::pair{20.0f, 1100.0}));

  // The personnel program adds two days of paid leave for employee 1.
  OpenAbsencesTable();
  AbsenceItem leave;
  leave.SetKind(12000);
  leave.SetFirst({7, 12, 2026});
  leave.SetLast({8, 12, 2026});
  ASSERT_TRUE(LayOutAbsences(1, std::span(&leave, 1)));
  CloseAbsencesTable();

  const auto files = FolderFiles(dir.path());
  std::map<std::uint32_t, PayrollRecord> shown;
  {
    RestrictedAccess access(dir.path());
    access.DenyWrite(dir / "StaffAbsences");
    access.DenyWrite(dir.path());
    ASSERT_FALSE(CheckDataFolderWritable());
    shown = run();
    SetReadOnlyFolder({});
  }
  EXPECT_EQ(FolderFiles(dir.path()), files);
  EXPECT_TRUE(presenter.MessageTexts().empty()) << Said(presenter.MessageTexts());

  const auto calculated = run();
  ASSERT_EQ(shown.size(), calculated.size());
  for (const auto& [id, payslip] : calculated) EXPECT_TRUE(shown.at(id) == payslip) << id;
  EXPECT_EQ(Accrual(shown.at(1), 10000), (std::pair{18.0f, 990.0}));
  EXPECT_EQ(Accrual(shown.at(1), 12000), (std::pair{2.0f, 110.0}));
}

TEST_F(MainWindowTest, FilesThatCannotBeReadAreNamedAndTheirPayslipsKept) {
  struct Case {
    const char* file;
    bool readable;  // read-only, or not even readable
  };
  const Case cases[] = {
      {"Absences.stdf", true},
      {"Absences.stdf", false},
      {"Calendar.dat", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.readable ? " read-only" : " unreadable"));
    CloseAllTables();
    WriteSampleFolder();
    const auto payrollBefore = ReadFileText(dir / "Payroll.dat");
    presenter.Clear();
    {
      RestrictedAccess access(dir.path());
      if (c.readable)
        access.DenyWrite(dir / c.file);
      else
        access.DenyRead(dir / c.file);
      ASSERT_TRUE(CheckDataFolderWritable());
      ASSERT_TRUE(StartAsTheProgram());
      WaitRecalcIdle();
      window_->FormClose();
      window_.reset();
    }
    if (c.readable) {
      EXPECT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();
      EXPECT_NE(ReadFileText(dir / "Payroll.dat"), payrollBefore);
    } else {
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      const std::string message = presenter.MessageTexts()[0];
      EXPECT_NE(
          message.find(PathToCp1251(dir / c.file) + " (" + std::string("няма права за достъп)"_cp)),
          std::string::npos)
          << message;
      EXPECT_NE(message.find("не се преизчисляват"_cp.view()), std::string::npos);
      EXPECT_EQ(ReadFileText(dir / "Payroll.dat"), payrollBefore);
    }
    std::filesystem::remove_all(dir / "StaffAbsences");
  }
}

// ---- the month another program stores --------------------------------------------

namespace {

class FollowsSystemFileTest : public MainWindowTest {
 protected:
  // The sample company in March 2025.
  static void WriteSampleCompanyOfMarch(int employees = 4) {
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    options.employees = employees;
    ASSERT_TRUE(WriteSampleCompany(options));
  }
  // The settings a copy started before leaves in Salaries.cfg.
  static SalariesConfig StartedSettings() {
    SetDefaultSalariesConfig();
    SalariesConfig settings = CurrentSalariesConfig();
    settings.firstStartYear = 2024;
    return settings;
  }
  void StartSampleCompanyShown(int employees = 4) {
    WriteSampleCompanyOfMarch(employees);
    ASSERT_TRUE(StartAsTheProgram());
    ASSERT_EQ(MonthLabel(), "Март 2025 г."_cp.view());
  }
  // The personnel program's month dialog stores the month.
  void StoreAsTheOtherProgram(int month, int year) {
    ASSERT_TRUE(StoreSettingsAsTheOtherProgram(
        dir.path(), {"month", std::to_string(month), std::to_string(year)}));
  }
  void TimerFires() {
    auto* timer = window_->findChild<QTimer*>("SettingsTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    Pump();
  }
  std::string MonthLabel() const { return ToCp1251(window_->MonthLabel()->text()); }
  // The salary file of bank 3 made by the bank file's dialog into `file`,
  // `whileOpen` run with the dialog open; the file's bytes.
  std::string SalaryBankFile(const std::filesystem::path& file,
                             const std::function<void()>& whileOpen) {
    presenter.AnswerForm([&](QDialog& form) {
      auto* bank = form.findChild<QComboBox*>("CBBank");
      ASSERT_NE(bank, nullptr);
      bank->setCurrentIndex(FindItemObject(bank, 3));
      FillControl(&form, "CBFileType", "Изплащане на заплата"_cp);
      FillControl(&form, "CmbFileName", file.string());
      whileOpen();
      ClickControl(&form, "BBSave");
      form.reject();
    });
    window_->Action("N8")->trigger();
    Pump();
    return ReadFileText(file);
  }
  static PayrollRecord PayslipOf(std::uint32_t id) {
    RecordBuffer record{};
    EXPECT_TRUE(TableReadRecord(kTablePayslips, id, record));
    PayrollRecord payslip;
    UnpackPayroll(payslip, record);
    return payslip;
  }
};

}  // namespace

// The month the other program stores reaches the label and the engine at
// the next look of the timer, when the program becomes active, and before
// a command.
TEST_F(FollowsSystemFileTest, TheProgramFollowsTheMonthTheOtherProgramStored) {
  StartSampleCompanyShown();
  StoreAsTheOtherProgram(4, 2025);
  TimerFires();
  EXPECT_EQ(MonthLabel(), "Април 2025 г."_cp.view());
  EXPECT_EQ(GetEngineMonth(), 4);
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 4);

  StoreAsTheOtherProgram(5, 2025);
  ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "applicationStateChanged",
                                        Q_ARG(Qt::ApplicationState, Qt::ApplicationActive)));
  Pump();
  EXPECT_EQ(MonthLabel(), "Май 2025 г."_cp.view());
  EXPECT_EQ(GetEngineMonth(), 5);

  // The month close asks first; it asks of the month stored now.
  StoreAsTheOtherProgram(6, 2025);
  presenter.AnswerMessage(IDCANCEL);
  window_->Action("NMonthEnd")->trigger();
  Pump();
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 6);
  EXPECT_EQ(MonthLabel(), "Юни 2025 г."_cp.view());
  EXPECT_EQ(ReadSystemSettingsFile(dir / "System.cfg")->CurrentMonth(), 6);
}

// A salary the other program stores in Staff.dat is taken up at the next
// look, by the timer, when the program becomes active and before a command:
// the grid shows it and the payslip is calculated from it.
TEST_F(FollowsSystemFileTest, TheProgramTakesUpATableTheOtherProgramChanged) {
  StartSampleCompanyShown();
  const struct {
    const char* look;
    std::function<void()> run;
  } looks[] = {
      {"the timer", [this] { TimerFires(); }},
      {"the program becoming active",
       [this] {
         ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "applicationStateChanged",
                                               Q_ARG(Qt::ApplicationState, Qt::ApplicationActive)));
         Pump();
       }},
      {"a command",
       [this] {
         presenter.AnswerMessage(IDCANCEL);
         window_->Action("NMonthEnd")->trigger();
         Pump();
       }},
  };
  int salary = 3000;
  for (const auto& look : looks) {
    SCOPED_TRACE(look.look);
    WaitRecalcIdle();
    Pump();
    const std::string text = std::to_string(++salary) + ".00";
    ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set", "1",
                        std::to_string(kStaffFieldSalary.Number()), text});
    ASSERT_EQ(other.ReadLine(), "ok");
    ASSERT_EQ(other.Wait(), 0);

    look.run();
    WaitRecalcIdle();
    Pump();
    bool shown = false;
    for (int col = 0; col < window_->Grid()->ColCount(); ++col) {
      const std::vector<std::string> cells = Column(col);
      shown = shown || std::find(cells.begin(), cells.end(), text) != cells.end();
    }
    EXPECT_TRUE(shown) << text;
    RecordBuffer record{};
    ASSERT_TRUE(TableReadRecord(kTablePayslips, 1, record));
    PayrollRecord payslip;
    UnpackPayroll(payslip, record);
    const auto accruals = std::span(payslip.accrualAmounts).first(payslip.accrualCount);
    EXPECT_TRUE(std::find(accruals.begin(), accruals.end(), double(salary)) != accruals.end());
  }
}

// Leave the other program stores for an employee while this one is idle is
// taken up at the next look: his absence file and his payslip follow.
TEST_F(FollowsSystemFileTest, TheProgramTakesUpAbsencesTheOtherProgramStored) {
  StartSampleCompanyShown();
  WaitRecalcIdle();
  Pump();
  const PayrollRecord before = PayslipOf(1);
  const std::string leave = "1;12000;10.03.2025;11.03.2025";
  ChildProcess other({DataWriterProgram().string(), "text-key",
                      (dir.path() / "Absences.stdf").string(), "1", leave});
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);

  TimerFires();
  WaitRecalcIdle();
  Pump();
  EXPECT_EQ(ReadFileText(dir.path() / "StaffAbsences" / "000001.txt"), leave + "\r\n");
  EXPECT_FALSE(PayslipOf(1) == before);
}

// What the program keeps from files that only the window reads, each
// changed by another copy of the program on the same data folder, is taken
// up at the next look: the card transfers switched off in Salaries.cfg, a
// holiday-pay base of StaffHolidayBases.bin, the month the past months'
// recalculation starts from, the font of PrnSet.cfg, the staff order of
// Staff.ndx.
TEST_F(FollowsSystemFileTest, WhatTheWindowKeepsFromItsFilesFollowsAnotherCopy) {
  StartSampleCompanyShown(12);
  const auto put = [this](const char* name, std::span<const std::uint8_t> bytes) {
    std::string hex;
    for (const std::uint8_t b : bytes) hex += StrPrintf("%02x", b);
    ChildProcess other({DataWriterProgram().string(), "put", (dir / name).string(), hex});
    EXPECT_EQ(other.ReadLine(), "ok");
    EXPECT_EQ(other.Wait(), 0);
  };
  const auto cardTransfer = [&] {
    const PayrollRecord payslip = PayslipOf(10);
    const auto codes = std::span(payslip.deductionCodes).first(payslip.deductionCount);
    return std::any_of(codes.begin(), codes.end(), IsCardTransferKind);
  };
  const PayrollRecord leave = PayslipOf(3);
  const struct {
    const char* kept;
    std::function<void()> change;
    std::function<bool()> takenUp;
  } changes[] = {
      {"calculation switches",
       [&] {
         SalariesConfig config = CurrentSalariesConfig();
         config.cardZeroingFlag = 0;
         put("Salaries.cfg", EncodeSalariesConfig(config));
       },
       [&] { return !cardTransfer(); }},
      {"payslips",
       [&] {
         std::string bytes = ReadFileText(dir / "StaffHolidayBases.bin");
         for (std::size_t at = 0; at + kStaffHolidayBaseSize <= bytes.size();
              at += kStaffHolidayBaseSize) {
           const auto item = std::span<std::uint8_t, kStaffHolidayBaseSize>(
               reinterpret_cast<std::uint8_t*>(bytes.data() + at), kStaffHolidayBaseSize);
           StaffHolidayBase base = ParseStaffHolidayBase(item);
           if (base.recordId != 3 || base.year != 2025) continue;
           base.bases[1] += 50000;
           StoreStaffHolidayBase(base, item);
         }
         put("StaffHolidayBases.bin",
             std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
       },
       [&] { return !(PayslipOf(3) == leave); }},
      {"calculation settings",
       [&] {
         std::array<std::uint8_t, kCalcSettingsSize> bytes{};
         bytes[8] = 1;
         bytes[9] = 5;
         bytes[10] = 2024 & 0xff;
         bytes[11] = 2024 >> 8;
         put("PayrollCalculationSettings.cfg", bytes);
       },
       [] { return GetCalcSettings() == CalcSettings{1, 5, 2024}; }},
      {"printer settings",
       [&] {
         PrinterSettings printer = CurrentPrinterSettings();
         printer.fontSize = 120;
         put("PrnSet.cfg", EncodePrinterSettings(printer));
       },
       [] { return CurrentPrinterSettings().fontSize == 120; }},
      {"staff order",
       [&] {
         std::vector<std::uint32_t> order = GetStaffOrder();
         std::reverse(order.begin(), order.end());
         std::vector<std::uint8_t> bytes(order.size() * 4);
         for (std::size_t i = 0; i < order.size(); ++i) WriteU32(&bytes[i * 4], order[i]);
         put("Staff.ndx", bytes);
       },
       [] { return GetStaffOrder().front() > GetStaffOrder().back(); }},
  };
  WaitRecalcIdle();
  Pump();
  ASSERT_TRUE(cardTransfer());
  for (const auto& c : changes) {
    SCOPED_TRACE(c.kept);
    const std::vector<std::string> keepers = RegisteredKeepers();
    ASSERT_NE(std::find(keepers.begin(), keepers.end(), c.kept), keepers.end());
    ASSERT_FALSE(c.takenUp());
    c.change();
    TimerFires();
    WaitRecalcIdle();
    Pump();
    EXPECT_TRUE(c.takenUp());
  }
}

// While a dialog is open, another copy of the program writes Salaries.cfg
// again (with a switch changed, or with the same bytes, as every copy does
// when it ends) and the personnel program stores two days of leave: the
// pass a command of the dialog waits for ends, and the leave reaches
// Payroll.dat.
TEST_F(FollowsSystemFileTest, ThePassEndsWithADialogOpenAfterAnotherCopyWroteTheSettings) {
  StartSampleCompanyShown();
  WaitRecalcIdle();
  Pump();
  // A pass that never ends is stopped, so that the test fails rather than
  // hangs.
  constexpr int kTooManySteps = 2000;
  std::atomic<int> steps{0};
  std::thread stopper;
  SetRecalcStepHook([&](int) {
    if (++steps == kTooManySteps) stopper = std::thread([] { StopRecalcThread(); });
  });
  const auto stored = [this](std::uint32_t id) {
    TableDataContainer file;
    EXPECT_TRUE(file.Open(dir / "Payroll.dat"));
    RecordBuffer record{};
    EXPECT_TRUE(file.ReadRecordAt(file.IndexOf(id), record));
    PayrollRecord payslip;
    UnpackPayroll(payslip, record);
    return payslip;
  };
  const struct {
    bool sameBytes;
    const char* leave;
  } rewrites[] = {{false, "1;12000;10.03.2025;11.03.2025"},
                  {true, "1;12000;17.03.2025;19.03.2025"}};
  for (const auto& rewrite : rewrites) {
    SCOPED_TRACE(rewrite.sameBytes ? "the same bytes" : "a switch changed");
    const PayrollRecord before = stored(1);
    bool answered = false;
    presenter.AnswerForm([&](QDialog& form) {
      std::string bytes = ReadFileText(dir / "Salaries.cfg");
      if (!rewrite.sameBytes) {
        SalariesConfig config = CurrentSalariesConfig();
        config.cardZeroingFlag = config.cardZeroingFlag == 0 ? 1 : 0;
        const auto image = EncodeSalariesConfig(config);
        bytes.assign(image.begin(), image.end());
      }
      std::string hex;
      for (const char b : bytes) hex += StrPrintf("%02x", std::uint8_t(b));
      ChildProcess copy({DataWriterProgram().string(), "put", (dir / "Salaries.cfg").string(), hex});
      EXPECT_EQ(copy.ReadLine(), "ok");
      EXPECT_EQ(copy.Wait(), 0);
      ChildProcess staff({DataWriterProgram().string(), "text-key",
                          (dir / "Absences.stdf").string(), "1", rewrite.leave});
      EXPECT_EQ(staff.ReadLine(), "ok");
      EXPECT_EQ(staff.Wait(), 0);
      // The dialog's command waits for the pass.
      RestartRecalcPass();
      WaitRecalcIdle();
      EXPECT_LT(steps.load(), kTooManySteps);
      answered = true;
      form.reject();
    });
    auto dialog = std::make_unique<FormBase>(window_.get(), "FTest", "Test");
    (void)dialog->ShowModal();
    ASSERT_TRUE(answered);
    EXPECT_EQ(ReadFileText(dir / "StaffAbsences" / "000001.txt"),
              std::string(rewrite.leave) + "\r\n");
    EXPECT_FALSE(stored(1) == before);
  }
  SetRecalcStepHook(nullptr);
  if (stopper.joinable()) stopper.join();
}

// Another copy of the program changes the settings both copies use in
// Salaries.cfg (the lecturer rates, the login switch, a calculation switch)
// and clears one (the word processor); this copy's user changes a choice
// of his own, and the copy ends.  In every order of their steps the file
// and the record keep both copies' changes, and the cleared field stays
// cleared.
TEST_F(FollowsSystemFileTest, AnotherCopysSettingsSurviveThisCopysSavesAndItsEnd) {
  const struct {
    const char* order;
    bool otherFirst;  // the other copy stores before this copy's save
    bool look;        // this copy's look comes between
  } orders[] = {
      {"the other copy first, no look between", true, false},
      {"the other copy first, a look between", true, true},
      {"this copy first", false, false},
  };
  WriteSampleCompanyOfMarch();
  for (const auto& order : orders) {
    SCOPED_TRACE(order.order);
    SalariesConfig start = StartedSettings();
    start.wordPath.assign("/usr/bin/word");
    ASSERT_TRUE(WriteFileAtomic(dir / "Salaries.cfg", EncodeSalariesConfig(start)));
    ASSERT_TRUE(StartAsTheProgram());
    ASSERT_EQ(CurrentSalariesConfig().wordPath.str(), "/usr/bin/word");
    ChildProcess other({DataWriterProgram().string(), "settings-copy", dir.path().string()});
    ASSERT_EQ(other.ReadLine(), "ready");
    const auto otherStores = [&] {
      for (const char* change : {"rates 3.68 3.07 2.76 3.68", "login 1", "card 0", "word"})
        ASSERT_TRUE(other.Send(change));
      ASSERT_TRUE(other.Send("save"));
      ASSERT_EQ(other.ReadLine(), "stored");
    };
    if (order.otherFirst) otherStores();
    if (order.look) TimerFires();
    // A choice of this copy's own, saved as the menu commands save it.
    CurrentSalariesConfig().payslipSortMode = 2;
    ASSERT_TRUE(SaveSalariesConfig());
    if (!order.otherFirst) otherStores();
    CurrentSalariesConfig().recapView = 5;
    window_->FormClose();
    std::array<std::uint8_t, SalariesConfig::kSize> bytes{};
    ASSERT_EQ(ReadFilePrefix(dir / "Salaries.cfg", bytes), bytes.size());
    const SalariesConfig file = DecodeSalariesConfig(bytes);
    EXPECT_EQ(file.lecturerRates[0].str(), "3.68");
    EXPECT_EQ(file.lecturerRates[2].str(), "2.76");
    EXPECT_EQ(file.passwordAccess, 1);
    EXPECT_EQ(file.cardZeroingFlag, 0);
    EXPECT_EQ(file.wordPath.str(), "");
    EXPECT_EQ(file.payslipSortMode, 2);
    EXPECT_EQ(file.recapView, 5);
    EXPECT_EQ(EncodeSalariesConfig(CurrentSalariesConfig()), bytes);
  }
}

// Another copy closes the month into euro and its converter writes the euro
// lecturer rates; this copy follows at its next look: its lecturer-hours
// dialog offers the euro rates, and neither the dialog's OK (the user changes
// the fifth rate only) nor this copy's end puts the leva rates back.
TEST_F(FollowsSystemFileTest, AfterAnotherCopysCloseIntoEuroTheLecturerDialogOffersTheEuroRates) {
  StartSampleCompanyShown();
  ASSERT_EQ(CurrentSalariesConfig().lecturerRates[0].str(), "7.20");
  SalariesConfig euro = CurrentSalariesConfig();
  for (const auto& [n, rate] : {std::pair{0, "3.68"}, {1, "3.07"}, {2, "2.76"}, {3, "3.68"}})
    euro.lecturerRates[std::size_t(n)].assign(rate);
  std::string hex;
  for (const std::uint8_t b : EncodeSalariesConfig(euro)) hex += StrPrintf("%02x", b);
  ChildProcess converter({DataWriterProgram().string(), "put", (dir / "Salaries.cfg").string(), hex});
  ASSERT_EQ(converter.ReadLine(), "ok");
  ASSERT_EQ(converter.Wait(), 0);

  TimerFires();
  {
    TFLektHours form(window_.get(), kLecturerMode);
    form.show();
    EXPECT_EQ(ControlText(form.Control<QLineEdit>("ESumm1")), "3.68");
    EXPECT_EQ(ControlText(form.Control<QLineEdit>("ESumm3")), "2.76");
    SetControlText(form.Control<QLineEdit>("ESumm5"), "1.50");
    ClickControl(&form, "BtnOk");
  }
  window_->FormClose();
  std::array<std::uint8_t, SalariesConfig::kSize> bytes{};
  ASSERT_EQ(ReadFilePrefix(dir / "Salaries.cfg", bytes), bytes.size());
  const SalariesConfig file = DecodeSalariesConfig(bytes);
  for (const auto& [n, rate] :
       {std::pair{0, "3.68"}, {1, "3.07"}, {2, "2.76"}, {3, "3.68"}, {4, "1.50"}})
    EXPECT_EQ(file.lecturerRates[std::size_t(n)].str(), rate) << n;
}

// While a form of this copy that shows settings of Salaries.cfg is open,
// another copy stores its own (the lecturer rates, the login switch, a
// calculation switch, the payslips' sort mode, the print layouts' margin and
// page, the sync server, the editor's page) and this copy takes them up;
// this copy's user confirms the form without changing anything, and the
// copy ends: the file holds exactly what the other copy left.  The page this
// machine's printer gives the layouts at the start, and a stored grouping
// out of range the recapitulation shows as another, are no change of this
// copy's either.
TEST_F(FollowsSystemFileTest, AnotherCopysSettingsSurviveAFormOfThisCopyConfirmedUnchanged) {
  // The employee the payroll editor shows, read when it opens.
  RecordBuffer staff{}, salData{}, bankData{};
  std::vector<OtherEmployerIncome> others;
  const struct {
    const char* form;
    std::function<std::unique_ptr<QDialog>(TFMain&)> open;  // none: the start only
    const char* confirm;  // the button that confirms it; none: it is closed
  } cases[] = {
      {"none: the start", nullptr, nullptr},
      {"Настройка на отпечатването на фишове",
       [](TFMain& main) { return std::make_unique<TFPrintConfForm>(&main, kPayslipLayoutTag); },
       "BtnOk"},
      {"Настройка на отпечатването на рекапитулации",
       [](TFMain& main) { return std::make_unique<TFPrintConfForm>(&main, kRecapLayoutTag); },
       "BtnOk"},
      {"Настройка на пресмятанията",
       [](TFMain& main) { return std::make_unique<TFConfCalc>(&main); }, "BtnOk"},
      {"Достъп до системата",
       [](TFMain& main) {
         return std::make_unique<TFUsers>(&main, CurrentSalariesConfig().passwordAccess);
       },
       "BClose"},
      {"Настройка за мрежова работа",
       [](TFMain& main) { return std::make_unique<TFConfig>(&main); }, "BSave"},
      {"the payslip screen", [](TFMain& main) { return std::make_unique<TFForm>(&main, 1); },
       nullptr},
      {"the declaration-1 screen",
       [](TFMain& main) { return std::make_unique<TFNAPDocNo1>(&main, 1); }, nullptr},
      {"Рекапитулации", [](TFMain& main) { return std::make_unique<TFRecapit>(&main); }, nullptr},
      {"the employee's payroll data",
       [&](TFMain& main) {
         TableReadOrNewRecord(kTableStaff, 1, staff);
         TableReadOrNewRecord(kTablePayrollData, 1, salData);
         TableReadOrNewRecord(kTableBankData, 1, bankData);
         others = LoadOtherEmployers(1);
         return std::make_unique<TFEditStaff>(&main, RecordSpan(staff), RecordSpan(salData),
                                              RecordSpan(bankData), others);
       },
       "BtnCancel"},
  };
  WriteSampleCompanyOfMarch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    // The settings as a copy that once confirmed the calculation dialog
    // leaves them, with a sync server and a grouping out of range.
    SalariesConfig start = StartedSettings();
    start.absenceBaseFlag = 0;
    start.serverHost.assign("sync.local");
    start.serverPort = 8080;
    start.recapView = 0;
    ASSERT_TRUE(WriteFileAtomic(dir / "Salaries.cfg", EncodeSalariesConfig(start)));
    ASSERT_TRUE(StartAsTheProgram());
    std::unique_ptr<QDialog> form = c.open ? c.open(*window_) : nullptr;
    if (form) form->show();
    {
      ChildProcess other({DataWriterProgram().string(), "settings-copy", dir.path().string()});
      ASSERT_EQ(other.ReadLine(), "ready");
      for (const char* change : {"rates 3.68 3.07 2.76 3.68", "login 1", "card 0", "sort 2",
                                 "layout 5 96 66", "host sync.other", "editor-page 3", "save"})
        ASSERT_TRUE(other.Send(change));
      ASSERT_EQ(other.ReadLine(), "stored");
      ASSERT_EQ(other.Wait(), 0);
    }
    const std::vector<std::uint8_t> left = ReadFileBytes(dir / "Salaries.cfg");
    TimerFires();
    EXPECT_EQ(CurrentSalariesConfig().cardZeroingFlag, 0);
    if (form && c.confirm)
      ClickControl(form.get(), c.confirm);
    else if (form)
      form->reject();
    form.reset();
    window_->FormClose();
    ASSERT_EQ(left.size(), SalariesConfig::kSize);
    const std::vector<std::uint8_t> file = ReadFileBytes(dir / "Salaries.cfg");
    ASSERT_EQ(file.size(), SalariesConfig::kSize);
    const SalariesConfig filed = DecodeSalariesConfig(
        std::span<const std::uint8_t, SalariesConfig::kSize>(file.data(), file.size()));
    EXPECT_EQ(filed.lecturerRates[0].str(), "3.68");
    EXPECT_EQ(filed.passwordAccess, 1);
    EXPECT_EQ(filed.cardZeroingFlag, 0);
    EXPECT_EQ(filed.payslipSortMode, 2);
    EXPECT_EQ(filed.payslipLayout.pageWidth, 96);
    EXPECT_EQ(filed.recapLayout.leftMargin, 5);
    EXPECT_EQ(filed.serverHost.str(), "sync.other");
    EXPECT_EQ(filed.payrollEditorPage, 3);
    EXPECT_EQ(filed.recapView, 0);
    EXPECT_TRUE(file == left) << "the file holds what the other copy left";
  }
}

// Every piece of data the program keeps from a file of the data folder is
// held by a holder of the register, with its row; every row of the
// program's pieces has its holder, and its keeper is registered.
TEST_F(MainWindowTest, EveryPieceOfDataTheProgramKeepsIsInTheRegister) {
  StartSampleCompany();
  EXPECT_EQ(UnlistedKeepers(), std::vector<std::string>{});
  const std::vector<std::string> keepers = RegisteredKeepers();
  const std::vector<std::string> holders = KeptPieceHolders();
  for (const KeptDataRow& row : KeptDataRows()) {
    if ((row.keptBy & kKeptBySalaries) == 0) continue;
    EXPECT_NE(std::find(holders.begin(), holders.end(), row.name), holders.end()) << row.name;
    EXPECT_NE(std::find(keepers.begin(), keepers.end(), row.name), keepers.end()) << row.name;
  }
  for (const std::string& holder : holders)
    EXPECT_NE(FindKeptDataRow(holder), nullptr) << holder;
}

// A dialog open works in the month it was opened in; the look goes on
// under it: a table another program changed is taken up at the timer's
// look, and before every command of the dialog.
TEST_F(FollowsSystemFileTest, ADialogKeepsItsMonthWhileTheLookGoesOn) {
  StartSampleCompanyShown();
  const auto salary = [] {
    RecordBuffer record{};
    EXPECT_TRUE(TableReadRecord(kTableStaff, 1, record));
    return GetFieldText(record, kStaffFieldSalary);
  };
  const auto storeSalary = [&](const char* text) {
    ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set", "1",
                        std::to_string(kStaffFieldSalary.Number()), text});
    EXPECT_EQ(other.ReadLine(), "ok");
    EXPECT_EQ(other.Wait(), 0);
  };
  bool answered = false;
  std::string pressedSaw;
  presenter.AnswerForm([&](QDialog& form) {
    form.hide();
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    StoreAsTheOtherProgram(4, 2025);
    storeSalary("3111.00");
    TimerFires();
    EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
    EXPECT_EQ(GetEngineMonth(), 3);
    EXPECT_EQ(salary(), "3111.00");
    storeSalary("3222.00");
    ClickControl(&form, "BtnCommand");
    EXPECT_EQ(pressedSaw, "3222.00");
    EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
    answered = true;
    form.reject();
  });
  auto dialog = std::make_unique<FormBase>(window_.get(), "FTest", "Test");
  auto* command = MakeControl<QPushButton>(dialog.get(), "BtnCommand", "Command");
  QObject::connect(command, &QPushButton::clicked, [&] { pressedSaw = salary(); });
  (void)dialog->ShowModal();
  ASSERT_TRUE(answered);
  TimerFires();
  EXPECT_EQ(MonthLabel(), "Април 2025 г."_cp.view());
  EXPECT_EQ(GetEngineMonth(), 4);
}

// Holds the payslips' pass before each of its steps, no lock held, until a
// thread waits for the pass (WaitRecalcIdle, as the look of every command
// does).  A command that reads the payslips without waiting for the pass
// reads them as they were before a change; one that waits reads what the
// pass made of it.
class PassHeldUntilAwaited {
 public:
  PassHeldUntilAwaited() {
    SetRecalcWaitHook([this] { Release(); });
    SetRecalcStepGate([this] {
      std::unique_lock lock(mutex_);
      awaited_.wait(lock, [this] { return released_; });
    });
  }
  ~PassHeldUntilAwaited() {
    Release();
    SetRecalcStepGate(nullptr);
    SetRecalcWaitHook(nullptr);
  }
  PassHeldUntilAwaited(const PassHeldUntilAwaited&) = delete;
  PassHeldUntilAwaited& operator=(const PassHeldUntilAwaited&) = delete;

 private:
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    awaited_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable awaited_;
  bool released_ = false;
};

namespace {
// The tax equalisation's window computes the year up to the open month.
void ComputeTaxEqualisationOfTheYear(QDialog& form) {
  for (const auto& [name, month] : {std::pair{"CmbFromMonth", 1}, {"CmbToMonth", 3}}) {
    auto* combo = form.findChild<QComboBox*>(name);
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(FindItemObject(combo, (2025 - 2000) * 256 + month));
  }
  ClickControl(&form, "BtnPeriod");
}
}  // namespace

// Every command that reads the payslips reads those the pass made of what
// another program stored while its dialog was open (or, for a command of
// the main window, just before it), with the pass held until the command
// waits for it: what it makes then is what the same command makes once the
// pass is over, and not what it made before the change.
TEST_F(FollowsSystemFileTest, EveryCommandReadsThePayslipsThePassMadeOfAnotherProgramsStore) {
  StartSampleCompanyShown(12);
  WaitRecalcIdle();
  Pump();
  CurrentPrinterSettings().target = kPrintToOtherPrinter;
  CurrentPrinterSettings().printerName.assign("Няма такъв принтер"_cp);
  // What a command makes; `whileOpen` runs where the other program stores,
  // `run` names the files of each run apart.
  using Command = std::function<std::string(const std::function<void()>& whileOpen, int run)>;
  const auto words = [](const std::filesystem::path& pdf) {
    std::string all;
    for (const PdfPage& page : ReadPdfPages(pdf))
      for (const PdfWord& w : page.words) all += w.text + " ";
    return all;
  };
  struct Case {
    const char* name;
    std::uint32_t employee;  // whose salary the other program stores
    Command command;
    // The personnel program stores two days of leave of his instead: a
    // change that comes with no event of a table.
    bool leave = false;
  };
  const Case cases[] = {
      {"the bank file", 10,
       [&](const std::function<void()>& whileOpen, int run) {
         return SalaryBankFile(dir / StrPrintf("Bank%d.txt", run), whileOpen);
       }},
      {"the print of all payslips", 12,
       [&](const std::function<void()>& whileOpen, int run) {
         const std::filesystem::path pdf = dir / StrPrintf("all%d.pdf", run);
         presenter.AnswerForm([&](QDialog& form) { ClickControl(&form, "BtnOk"); });
         PrintDialogRequest answer;
         answer.outputFile = PathToCp1251(pdf);
         presenter.AnswerPrint(answer);
         presenter.WhilePrintShown(whileOpen);
         window_->Action("NFormPrint")->trigger();
         presenter.WhilePrintShown(nullptr);
         Pump();
         return words(pdf);
       },
       true},
      {"declaration 6", 12,
       [&](const std::function<void()>& whileOpen, int) {
         std::string amounts;
         presenter.AnswerForm([&](QDialog& form) {
           // The open month's column.
           auto* month = form.findChild<QComboBox*>("CmbMonth1");
           EXPECT_NE(month, nullptr);
           if (month) month->setCurrentIndex(FindItemObject(month, 2025 * 32 + 3));
           whileOpen();
           ClickControl(&form, "BtnFillIn1");
           for (const char* name : {"EditDOO1", "EditUPF1", "EditDZPO11", "EditDZPO12", "EditZO1",
                                    "EditFGVRS1", "EditTax11", "EditTax12"})
             amounts += ControlTextOf(&form, name) + ";";
           form.reject();
         });
         window_->Action("CmNAPDocNo6")->trigger();
         Pump();
         return amounts;
       }},
      {"the tax equalisation's OK", 12,
       [&](const std::function<void()>& whileOpen, int) {
         std::string rows;
         presenter.AnswerForm([&](QDialog& form) {
           // Nothing stored for the payslips to take up, so that every run
           // computes from the same payslips.
           ComputeTaxEqualisationOfTheYear(form);
           form.findChild<QCheckBox*>("CheckInclude")->setChecked(false);
           whileOpen();
           ClickControl(&form, "BtnOk");
           const auto* grid = form.findChild<StringGrid*>("StringGrid");
           for (int row = 0; row < grid->RowCount(); ++row)
             for (int col = 0; col < grid->ColCount(); ++col) rows += grid->Cell(col, row) + ";";
         });
         window_->Action("CmMainTax")->trigger();
         Pump();
         return rows;
       }},
      {"the declaration-1 file of the open month", 12,
       [&](const std::function<void()>& whileOpen, int run) {
         const std::filesystem::path file = dir / StrPrintf("Empl%d.txt", run);
         presenter.AnswerForm([&](QDialog& screen) {
           presenter.AnswerForm([](QDialog& picker) {
             auto* list = picker.findChild<QListWidget*>("CLBMonths");
             for (int n = 0; list && n < list->count(); ++n)
               if (list->item(n)->text().startsWith(QString::fromUtf8("Март 2025")))
                 list->item(n)->setCheckState(Qt::Checked);
             ClickControl(&picker, "BtnOk");
           });
           presenter.AnswerMessage(IDOK);  // the months the same for everybody
           ChooseMenuItem(&screen, "CmPeriod");
           whileOpen();
           presenter.AnswerForm([&file](QDialog& picker) {
             FillControl(&picker, "CmbFileName", file.string());
             ClickControl(&picker, "BtnOk");
           });
           ChooseMenuItem(&screen, "CmFile");
           screen.reject();
         });
         window_->Action("CmNAPDocNo1")->trigger();
         Pump();
         return ReadFileText(file);
       }},
      {"a payout sheet of the main window", 12,
       [&](const std::function<void()>& whileOpen, int) {
         whileOpen();
         window_->Action("NPayrollSalaries")->trigger();
         Pump();
         return ReadFileText(GetProgramFolder() / "DataFile.txt");
       }},
  };
  // Under the most insurable income: the contributions follow it too.
  int salary = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    const std::string before = c.command([] {}, 0);
    std::string told;
    for (const std::string& text : presenter.MessageTexts()) told += text + "\n";
    ASSERT_FALSE(before.empty()) << told;
    const std::string stored = StrPrintf("%d.00", salary += 111);
    std::string during;
    {
      // Held from the store on: a wait of the dialog's opening does not
      // let the pass go.
      std::optional<PassHeldUntilAwaited> held;
      during = c.command(
          [&] {
            held.emplace();
            if (c.leave) {
              ChildProcess staff({DataWriterProgram().string(), "text-key",
                                  (dir / "Absences.stdf").string(), std::to_string(c.employee),
                                  "1;12000;10.03.2025;11.03.2025"});
              EXPECT_EQ(staff.ReadLine(), "ok");
              EXPECT_EQ(staff.Wait(), 0);
            } else {
              EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", c.employee,
                                                    kStaffFieldSalary.Number(), stored));
            }
          },
          1);
      EXPECT_TRUE(held.has_value());
    }
    WaitRecalcIdle();
    Pump();
    const std::string after = c.command([] {}, 2);
    EXPECT_NE(before, after);
    EXPECT_EQ(during, after);
  }
}

// Every print and file of these commands is made from what the files hold
// once its last dialog (the print dialog, the file's name, the matrix
// printer's pages, the command's own button) is confirmed, and every
// window that shows what is printed shows it so: another program stores a
// salary while that dialog is up (or, for the print of the main grid, just
// before the command), and what the command makes equals what the same
// command makes when started after the store, not what it made before.
// The rows are the window's items that print or write a file; the bank
// file, declaration 1's files, declaration 6's "Попълване" and the tax
// equalisation are rows of EveryCommandReadsThePayslipsThePassMadeOfAnother-
// ProgramsStore.  No row: the advances' payout sheet (the other sheets'
// command by kind; the sample pays no advance to show); the items hidden
// and shut in the menu (NSickCalcs, NKids, NCorrRep, CmKordelin,
// CmSendTableToWord, CmNOI, CmFinalExport, CmMonthIncome, CmNewReport,
// NPayCors, NBalCorr, CmChildrenTaxes); the comparison of declarations 1
// and 6, which only shows.  The art. 73 statement is of the year before,
// its payslips closed: the other program switches the foreigner's mark of
// the employee instead.
TEST_F(FollowsSystemFileTest, EveryPrintAndFileIsMadeFromWhatTheFilesHoldAtItsLastDialog) {
  StartSampleCompanyShown(12);
  WaitRecalcIdle();
  Pump();
  const std::filesystem::path savedDevice = MatrixPrinterDevice();
  const std::int32_t savedTarget = CurrentPrinterSettings().target;
  CurrentPrinterSettings().printerName.assign("Няма такъв принтер"_cp);
  const auto words = [](const std::filesystem::path& pdf) {
    std::string all;
    for (const PdfPage& page : ReadPdfPages(pdf))
      for (const PdfWord& w : page.words) all += w.text + " ";
    return all;
  };
  // The matrix printer's pages of a report: every page confirmed, `whileOpen`
  // run while the range dialog is up.
  const auto matrixPages = [&](const std::function<void()>& whileOpen, int run) {
    const std::filesystem::path device = dir / StrPrintf("lpt%d", run);
    WriteFileText(device, "");
    SetMatrixPrinterDevice(device);
    presenter.AnswerForm([&](QDialog& pages) {
      const int count = std::atoi(ControlTextOf(&pages, "EditTo").c_str());
      for (int n = 0; n < count; ++n)
        presenter.AnswerForm([](QDialog& confirm) { ClickControl(&confirm, "BOk"); });
      whileOpen();
      ClickControl(&pages, "BPrint");
    });
  };
  // A report window's grid printed through the print program: its job.
  const auto gridReport = [&](const char* action, const char* job) {
    return [&, action, job](const std::function<void()>& whileOpen, int) {
      std::filesystem::remove(GetProgramFolder() / job);
      presenter.AnswerForm([&](QDialog& form) {
        whileOpen();
        ClickControl(&form, "BtnPrint");
        form.reject();
      });
      window_->Action(action)->trigger();
      Pump();
      return ReadFileText(GetProgramFolder() / job);
    };
  };
  // A window of one employee shows employee 12, as the user chooses him.
  const auto showTwelve = [](QDialog& form) {
    auto* staff = form.findChild<QComboBox*>("CBStaff");
    if (!staff) staff = form.findChild<QComboBox*>("CmbStaff");
    ASSERT_NE(staff, nullptr);
    const int index = FindItemObject(staff, 12);
    ASSERT_GE(index, 0);
    staff->setCurrentIndex(index);
    Q_EMIT staff->activated(index);
  };
  using Command = std::function<std::string(const std::function<void()>& whileOpen, int run)>;
  // A document of employee 12 filled from its template (each of the names
  // given, its body the same) and opened in the word processor: the one of
  // the settings is gone, so the user is asked for it and picks the
  // stand-in, a recorder of its start; `whileOpen` runs while the file
  // picker is up.  The document's text.
  StartedPrograms started(dir.path());
  const std::filesystem::path writer = dir / "writer";
  started.WriteRecorder(writer);
  const auto document = [&](const char* action, std::vector<std::string> templates,
                            std::string_view body, const char* made) -> Command {
    return [&, action, templates, body = std::string(body), made](const std::function<void()>& whileOpen, int) {
      for (const std::string& name : templates) WriteDocumentTemplate(dir.path(), name, body);
      CurrentSalariesConfig().wordPath.assign(PathToCp1251(dir / "Gone" / "writer"));
      const std::filesystem::path path = TemplateDocumentPath(made);
      std::filesystem::remove(path);
      presenter.AnswerMessage(IDOK);  // the word processor is looked for
      presenter.AnswerOpen(PathToCp1251(writer));
      presenter.AnswerForm([&](QDialog& form) {
        // A tax notice of the current year.
        if (auto* year = form.findChild<QComboBox*>("CmbYear")) {
          const int index = FindItemObject(year, 1);
          year->setCurrentIndex(index);
          Q_EMIT year->activated(index);
        }
        showTwelve(form);
        presenter.WhileOpenShown(whileOpen);
        ClickControl(&form, "BtnPrint");
        presenter.WhileOpenShown(nullptr);
        form.reject();
      });
      window_->Action(action)->trigger();
      Pump();
      if (!std::filesystem::exists(path)) return std::string();
      EXPECT_EQ(started.StartedWith(), path.string() + "\n");
      return WordProcessorText(path);
    };
  };
  // A grid written by the export dialog (TFExportTable) into a file of the
  // run, `whileOpen` run before its OK; `open` shows the dialog.
  const auto exported = [&](const std::function<void()>& open) {
    return [&, open](const std::function<void()>& whileOpen, int run) {
      const std::filesystem::path file = dir / StrPrintf("Table%d.txt", run);
      presenter.AnswerForm([&](QDialog& form) {
        FillControl(&form, "EditFileName", PathToCp1251(file));
        form.findChild<QCheckBox*>("ChkStartProgram")->setChecked(false);
        whileOpen();
        ClickControl(&form, "BtnOk");
      });
      open();
      Pump();
      return ReadFileText(file);
    };
  };
  // A print through the print dialog into a PDF of the run, `whileOpen` run
  // while the dialog is up; `print` runs the command.  The PDF's words.
  const auto printed = [&](const std::function<void()>& print) {
    return [&, print](const std::function<void()>& whileOpen, int run) {
      const std::filesystem::path pdf = dir / StrPrintf("print%d.pdf", run);
      PrintDialogRequest answer;
      answer.outputFile = PathToCp1251(pdf);
      presenter.AnswerPrint(answer);
      presenter.WhilePrintShown(whileOpen);
      print();
      presenter.WhilePrintShown(nullptr);
      Pump();
      return words(pdf);
    };
  };
  // A declaration's file, written by the window's "Файл" into a file of the
  // run named in its picker, `whileOpen` run before the picker's OK;
  // `fill` prepares the window first.
  const auto napFile = [&](const char* action, const char* prefix,
                           std::function<void(QDialog&)> fill) -> Command {
    return [&, action, prefix, fill](const std::function<void()>& whileOpen, int run) {
      const std::filesystem::path file = dir / (prefix + std::to_string(run) + ".txt");
      presenter.AnswerForm([&](QDialog& form) {
        fill(form);
        presenter.AnswerForm([&](QDialog& picker) {
          FillControl(&picker, "CmbFileName", file.string());
          whileOpen();
          ClickControl(&picker, "BtnOk");
        });
        ClickControl(&form, "BtnFile");
        form.reject();
      });
      window_->Action(action)->trigger();
      Pump();
      return ReadFileText(file);
    };
  };
  // The report of payment items, every item chosen: `script` runs on it.
  InstallPayrollRecordEditors();
  struct Uninstall {
    ~Uninstall() {
      InstalledEntryCommands() = {};
      InstalledPaymentsReport() = {};
    }
  } const uninstall;
  const auto paymentsReport = [&](const std::function<void(QDialog&)>& script) {
    presenter.AnswerForm([&](QDialog& choice) {
      ClickControl(&choice, "ImageCheck");
      presenter.AnswerForm([&](QDialog& report) {
        script(report);
        report.reject();
      });
      ClickControl(&choice, "BtnOk");
      choice.reject();
    });
    window_->Action("CmPaymentReport")->trigger();
    Pump();
  };
  // A payout sheet of the menu "Ведомости": no dialog, the store just
  // before the command.
  const auto payoutSheet = [&](const char* action) {
    return [&, action](const std::function<void()>& whileOpen, int) {
      std::filesystem::remove(GetProgramFolder() / "DataFile.txt");
      whileOpen();
      window_->Action(action)->trigger();
      Pump();
      return ReadFileText(GetProgramFolder() / "DataFile.txt");
    };
  };
  struct Case {
    const char* name;
    std::uint32_t employee;  // whose salary the other program stores
    std::int32_t target;     // the printer of the settings
    Command command;
    // The other program stores the employee's last name instead.
    bool lastName = false;
    // What the other program stores instead, when set.
    std::function<void()> store;
  };
  const auto switchForeigner = [&] {
    const bool foreigner = !TableGetFieldText(kTableStaff, 12, kStaffFieldForeigner).empty();
    EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 12,
                                          kStaffFieldForeigner.Number(), foreigner ? "" : "1"));
  };
  const Case cases[] = {
      {"the payslip screen's print", 12, kPrintToOtherPrinter,
       [&](const std::function<void()>& whileOpen, int run) {
         const std::filesystem::path pdf = dir / StrPrintf("payslip%d.pdf", run);
         presenter.AnswerForm([&](QDialog& form) {
           showTwelve(form);
           PrintDialogRequest answer;
           answer.outputFile = PathToCp1251(pdf);
           presenter.AnswerPrint(answer);
           presenter.WhilePrintShown(whileOpen);
           ClickControl(&form, "SBPrint");
           presenter.WhilePrintShown(nullptr);
           form.reject();
         });
         window_->Action("NForm")->trigger();
         Pump();
         return words(pdf);
       }},
      {"the recapitulation on the matrix printer", 12, kPrintToMatrixPrinter,
       [&](const std::function<void()>& whileOpen, int run) {
         presenter.AnswerForm([&](QDialog& form) {
           matrixPages(whileOpen, run);
           form.findChild<QAction*>("NPrint")->trigger();
           form.reject();
         });
         window_->Action("N30")->trigger();
         Pump();
         return ReadFileText(dir / StrPrintf("lpt%d", run));
       }},
      {"the income statement on the matrix printer", 12, kPrintToMatrixPrinter,
       [&](const std::function<void()>& whileOpen, int run) {
         presenter.AnswerForm([&](QDialog& form) {
           showTwelve(form);
           matrixPages(whileOpen, run);
           ClickControl(&form, "BtnPrint");
           form.reject();
         });
         window_->Action("NIncomeReport")->trigger();
         Pump();
         return ReadFileText(dir / StrPrintf("lpt%d", run));
       }},
      {"the summary payroll", 12, kPrintToOtherPrinter,
       gridReport("CmVerticalPayroll", "VerticalPayroll.stf")},
      {"the insurable incomes", 12, kPrintToOtherPrinter, gridReport("NSecureIn", "Report.stf")},
      {"the employer's contributions", 12, kPrintToOtherPrinter,
       gridReport("CmEmployerInsurancePayments", "Report.stf")},
      {"the print of the main grid", 1, kPrintToOtherPrinter,
       [&](const std::function<void()>& whileOpen, int) {
         whileOpen();
         window_->Action("NPrintTable")->trigger();
         const std::string job = ReadFileText(GetProgramFolder() / "Report.stf");
         Pump();
         return job;
       },
       true},
      {"the gross pay certificate", 12, kPrintToOtherPrinter,
       document("CmEmployeeBruto", {GrossCertificateTemplate(true), GrossCertificateTemplate(false)},
                "<БТВ_ОБЩО>|<ОД, ФАМИЛИЯ>"_cp, "B12.rtf"),
       true},
      {"the insurable income certificate", 12, kPrintToOtherPrinter,
       document("NSecureIncomeEmployee",
                {InsurableCertificateTemplate(true), InsurableCertificateTemplate(false)},
                "<ОД, ФАМИЛИЯ>"_cp, "B12.rtf"),
       true},
      {"the leaving certificate", 12, kPrintToOtherPrinter,
       document("CmFireNotice",
                {LeavingCertificateTemplate(true), LeavingCertificateTemplate(false)},
                "<ОД, ФАМИЛИЯ>"_cp, "Udostoverenie.rtf"),
       true},
      {"the tax notice of the main contract", 12, kPrintToOtherPrinter,
       document("CmTaxNotice1", {TaxNoticeTemplate(1)}, "<ОБЛД>|<ДАНЪК>|<ОД, ФАМИЛИЯ>"_cp, "B12.rtf")},
      {"the tax notice of another contract", 12, kPrintToOtherPrinter,
       document("CmTaxNotice2", {TaxNoticeTemplate(2)}, "<ОБЛД>|<ДАНЪК>|<ОД, ФАМИЛИЯ>"_cp, "B12.rtf")},
      {"the tax notice of non-taxable incomes", 12, kPrintToOtherPrinter,
       document("CmTaxNotice3", {TaxNoticeTemplate(3)}, "<ОБЛД>|<ДАНЪК>|<ОД, ФАМИЛИЯ>"_cp, "B12.rtf")},
      {"the export of the main grid", 1, kPrintToOtherPrinter,
       exported([&] { window_->Action("CmSendTableToExcel")->trigger(); }), true},
      {"the payments report's print", 12, kPrintToOtherPrinter,
       [&](const std::function<void()>& whileOpen, int) {
         std::filesystem::remove(GetProgramFolder() / "Report.stf");
         paymentsReport([&](QDialog& form) {
           whileOpen();
           ClickControl(&form, "BtnPrint");
         });
         return ReadFileText(GetProgramFolder() / "Report.stf");
       }},
      {"the payments report's export", 12, kPrintToOtherPrinter,
       [&](const std::function<void()>& whileOpen, int run) {
         std::string file;
         paymentsReport([&](QDialog& form) {
           file = exported([&] { ClickControl(&form, "BtnExport"); })(whileOpen, run);
         });
         return file;
       }},
      {"the recapitulation on the system printer", 12, kPrintToOtherPrinter,
       printed([&] {
         presenter.AnswerForm([&](QDialog& form) {
           form.findChild<QAction*>("NPrint")->trigger();
           form.reject();
         });
         window_->Action("N30")->trigger();
       })},
      {"the recapitulation's export", 12, kPrintToOtherPrinter,
       [&](const std::function<void()>& whileOpen, int run) {
         const std::filesystem::path file = dir / StrPrintf("Balance%d.txt", run);
         presenter.AnswerSave(PathToCp1251(file));
         presenter.WhileSaveShown(whileOpen);
         presenter.AnswerForm([&](QDialog& form) {
           form.findChild<QAction*>("NExport")->trigger();
           form.reject();
         });
         window_->Action("N30")->trigger();
         presenter.WhileSaveShown(nullptr);
         Pump();
         return ReadFileText(file);
       }},
      {"the income statement on the system printer", 12, kPrintToOtherPrinter,
       printed([&] {
         presenter.AnswerForm([&](QDialog& form) {
           showTwelve(form);
           ClickControl(&form, "BtnPrint");
           form.reject();
         });
         window_->Action("NIncomeReport")->trigger();
       })},
      {"the print of all payslips", 12, kPrintToOtherPrinter,
       printed([&] {
         presenter.AnswerForm([&](QDialog& form) { ClickControl(&form, "BtnOk"); });
         window_->Action("NFormPrint")->trigger();
       })},
      {"declaration 6's file", 12, kPrintToOtherPrinter,
       napFile("CmNAPDocNo6", "Decl6_",
               [](QDialog& form) {
                 auto* month = form.findChild<QComboBox*>("CmbMonth1");
                 ASSERT_NE(month, nullptr);
                 month->setCurrentIndex(FindItemObject(month, 2025 * 32 + 3));
                 ClickControl(&form, "BtnFillIn1");
                 FillControl(&form, "EditPayDate1", "25.03.2025");
               })},
      {"the art. 73 statement's file", 12, kPrintToOtherPrinter,
       napFile("CmNAPReport73", "Spr73_", [](QDialog&) {}), false, switchForeigner},
      {"the art. 73 statement's print", 12, kPrintToOtherPrinter,
       gridReport("CmNAPReport73", "Report.stf"), false, switchForeigner},
      {"the tax equalisation's print", 12, kPrintToOtherPrinter,
       [&](const std::function<void()>& whileOpen, int) {
         std::filesystem::remove(GetProgramFolder() / "Report1.stf");
         presenter.AnswerForm([&](QDialog& form) {
           ComputeTaxEqualisationOfTheYear(form);
           whileOpen();
           ClickControl(&form, "BtnPrint");
           form.reject();
         });
         window_->Action("CmMainTax")->trigger();
         Pump();
         return ReadFileText(GetProgramFolder() / "Report1.stf");
       }},
      {"the payout sheet of the salaries", 12, kPrintToOtherPrinter,
       payoutSheet("NPayrollSalaries"), true},
      {"the payout sheet of 24 May", 12, kPrintToOtherPrinter, payoutSheet("NPayroll24May"), true},
      {"the payout sheet of 15 September", 12, kPrintToOtherPrinter,
       payoutSheet("NPayroll15Sept"), true},
      {"the payout sheet of 1 November", 12, kPrintToOtherPrinter, payoutSheet("CmPayroll0111"),
       true},
      {"the payout sheet of Christmas", 12, kPrintToOtherPrinter,
       payoutSheet("NPayrollChristmas"), true},
      {"the payout sheet of the 13th salary up to 2023", 12, kPrintToOtherPrinter,
       payoutSheet("NNPayroll13Salary"), true},
      {"the payout sheet of the differentiated pay", 12, kPrintToOtherPrinter,
       payoutSheet("CmDiferentPay"), true},
      {"the payout sheet of the 13th salary", 12, kPrintToOtherPrinter,
       payoutSheet("CmPayrollSal13"), true},
      {"the payout sheet of the pay for results", 12, kPrintToOtherPrinter,
       payoutSheet("CmPayrollDifPay"), true},
  };
  int salary = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentPrinterSettings().target = c.target;
    presenter.Clear();
    const std::string before = c.command([] {}, 0);
    EXPECT_FALSE(before.empty()) << Said(presenter.MessageTexts());
    if (before.empty()) continue;
    const std::string stored = StrPrintf("%d.00", salary += 111);
    const std::string during = c.command(
        [&] {
          if (c.store)
            c.store();
          else if (c.lastName)
            EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", c.employee,
                                                  kStaffFieldLastName.Number(),
                                                  std::string("Петров"_cp) + stored));
          else
            EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", c.employee,
                                                  kStaffFieldSalary.Number(), stored));
        },
        1);
    WaitRecalcIdle();
    Pump();
    const std::string after = c.command([] {}, 2);
    EXPECT_NE(before, after);
    EXPECT_EQ(during, after);
  }
  SetMatrixPrinterDevice(savedDevice);
  CurrentPrinterSettings().target = savedTarget;
}

// The look of the export's OK takes up another program's store, and the pass
// it starts has ended before the command waits for it: the grid the export
// writes is filled again by the events of that look all the same.
TEST_F(FollowsSystemFileTest, TheGridsExportCarriesAStoreWhosePassEndedBeforeItsOk) {
  StartSampleCompanyShown();
  WaitRecalcIdle();
  Pump();
  const std::filesystem::path file = dir / "Table.txt";
  const std::string name = "Петровски"_cp;
  presenter.AnswerForm([&](QDialog& form) {
    FillControl(&form, "EditFileName", PathToCp1251(file));
    form.findChild<QCheckBox*>("ChkStartProgram")->setChecked(false);
    ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 1,
                                          kStaffFieldLastName.Number(), name));
    RunCommandLook();
    WaitRecalcIdle();
    ClickControl(&form, "BtnOk");
  });
  window_->Action("CmSendTableToExcel")->trigger();
  Pump();
  const std::string text = ReadFileText(file);
  EXPECT_NE(text.find(name), std::string::npos) << cp1251::ToUtf8(text);
}

// Another program holds the data folder for its whole-folder work (a month
// close) while this copy's pass waits it out.  A command that reads no
// payslips is answered at once; a command that reads them waits in the
// wait window, which says what it waits for, with the window alive: given
// up (its button, or Escape), the command does nothing; left to wait, it
// goes on once the folder is free and makes what it makes with the folder
// free.  A wait without the window (on a thread that takes no events) is
// the fault: the folder is let go then, so that the test ends.
TEST_F(FollowsSystemFileTest, OnlyAPayslipCommandWaitsForThePassInTheWaitWindowAndMayBeGivenUp) {
  StartSampleCompanyShown(12);
  WaitRecalcIdle();
  Pump();
  const std::string free = SalaryBankFile(dir / "Free.txt", [] {});
  ASSERT_FALSE(free.empty());
  presenter.Clear();

  std::optional<ChildProcess> other;
  bool held = false, waitedWithoutWindow = false;
  const auto letGo = [&] {
    if (!held) return;
    held = false;
    EXPECT_TRUE(other->Send("release"));
    EXPECT_EQ(other->ReadLine(), "released");
  };
  const auto holdTheFolder = [&] {
    other.emplace(std::vector<std::string>{DataWriterProgram().string(), "hold-folder-work",
                                           dir.path().string(), std::string(kMonthCloseJournal)});
    ASSERT_EQ(other->ReadLine(), "held");
    held = true;
    // The pass begins again and waits the work out.
    std::atomic<bool> waitsOut{false};
    SetRecalcFolderWorkHook([&waitsOut] { waitsOut = true; });
    RestartRecalcPass();
    while (!waitsOut) std::this_thread::yield();
    SetRecalcFolderWorkHook(nullptr);
    ASSERT_TRUE(IsRecalcBusy());
  };
  SetRecalcWaitHook([&] {
    if (WaitWindow()) return;
    waitedWithoutWindow = true;
    letGo();
  });
  struct Cleanup {
    ~Cleanup() { SetRecalcWaitHook(nullptr); }
  } const cleanup;

  // Commands that read no payslips: a form's button, Escape on a form.
  holdTheFolder();
  const struct {
    const char* name;
    const char* action;
    std::function<void(QDialog&)> answer;
  } others[] = {
      {"the About box's OK", "NAbout", [](QDialog& form) { ClickControl(&form, "BtnOk"); }},
      {"Escape on the visible columns", "CmVisibleCols",
       [](QDialog& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    bool answered = false;
    presenter.AnswerForm([&](QDialog& form) {
      answered = true;
      c.answer(form);
    });
    window_->Action(c.action)->trigger();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(waitedWithoutWindow);
    EXPECT_TRUE(IsRecalcBusy());  // the folder still held: nothing waited for the pass
  }

  // A payslip command: the bank file.  What the wait window shows, and what
  // the test does once it shows.
  struct Seen {
    bool shown = false;
    bool modal = false;
    std::string line;
  };
  const auto whileTheWindowShows = [&](Seen& seen, std::function<void(TFWait&)> step) {
    auto watch = std::make_unique<QTimer>();
    QTimer* timer = watch.get();
    QObject::connect(timer, &QTimer::timeout, timer, [&seen, step = std::move(step), timer] {
      TFWait* wait = WaitWindow();
      if (!wait || !wait->isVisible()) return;
      timer->stop();
      seen.shown = true;
      seen.modal = wait->windowModality() == Qt::ApplicationModal;
      seen.line = ControlTextOf(wait, "LblText1");
      step(*wait);
    });
    timer->start(0);
    return watch;
  };
  const std::string waitsForTheFolder =
      "Изчакване на друга програма, която работи с данните..."_cp.c_str();
  const struct {
    const char* name;
    std::function<void(TFWait&)> giveUp;
  } givingUp[] = {
      {"its button", [](TFWait& wait) { ClickControl(&wait, "BtnCancel"); }},
      {"Escape", [](TFWait& wait) { QTest::keyClick(&wait, Qt::Key_Escape); }},
  };
  for (const auto& c : givingUp) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    Seen seen;
    const auto watch = whileTheWindowShows(seen, c.giveUp);
    // No script for the screen: a screen shown is recorded, and makes nothing.
    window_->Action("N8")->trigger();
    Pump();
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.line, waitsForTheFolder);
    EXPECT_FALSE(waitedWithoutWindow);
    EXPECT_EQ(WaitWindow(), nullptr);
    // The command did nothing: its screen was not shown.
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
    EXPECT_TRUE(IsRecalcBusy());
  }

  // Left to wait: the folder is let go while the window shows.
  presenter.Clear();
  Seen seen;
  const auto watch = whileTheWindowShows(seen, [&](TFWait&) { letGo(); });
  const std::string made = SalaryBankFile(dir / "Waited.txt", [] {});
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.line, waitsForTheFolder);
  EXPECT_FALSE(waitedWithoutWindow);
  EXPECT_EQ(WaitWindow(), nullptr);
  EXPECT_FALSE(IsRecalcBusy());
  EXPECT_EQ(made, free);
  letGo();
}

// A table another program changed that this copy then cannot read leaves
// the payslips as they were stored: every command that reads them stops
// before it shows anything of its own or makes anything, naming the file,
// as the month close does.
TEST_F(FollowsSystemFileTest, APayslipCommandStopsNamingATableThePassCannotRead) {
  StartSampleCompanyShown(12);
  WaitRecalcIdle();
  Pump();
  ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 12, kStaffFieldSalary.Number(),
                                        "3456.00"));
  const FailingOpens failing([](const std::filesystem::path& path, int flags) {
    return path.filename() == "Staff.dat" && (flags & O_ACCMODE) == O_RDONLY ? EACCES : 0;
  });
  TimerFires();  // the look finds the change and cannot read the table
  ASSERT_TRUE(KeptPieceFault("payslips").has_value());
  const std::filesystem::path payout = GetProgramFolder() / "DataFile.txt";
  const std::string staffFile = PathToCp1251(dir / "Staff.dat");
  const struct {
    const char* name;
    const char* action;
    std::filesystem::path output;  // a file the command would make
  } commands[] = {
      {"the bank file", "N8", {}},
      {"the print of all payslips", "NFormPrint", {}},
      {"declaration 1", "CmNAPDocNo1", {}},
      {"declaration 6", "CmNAPDocNo6", {}},
      {"the art. 73 statement", "CmNAPReport73", {}},
      {"the tax equalisation", "CmMainTax", {}},
      {"a payout sheet", "NPayrollSalaries", payout},
      {"the summary payroll", "CmVerticalPayroll", {}},
      {"the recapitulation", "N30", {}},
      {"the payslips screen", "NForm", {}},
      {"the insurable incomes", "NSecureIn", {}},
      {"the month close", "NMonthEnd", {}},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    if (!c.output.empty()) std::filesystem::remove(c.output, ignored);
    presenter.Clear();
    presenter.AnswerMessage(IDOK);  // the close's question
    window_->Action(c.action)->trigger();
    Pump();
    int stops = 0;
    for (const ScriptedPresenter::Shown& shown : presenter.shown())
      if (shown.kind == ScriptedPresenter::Kind::Message &&
          (shown.message.type & MB_ICONMASK) == MB_ICONERROR &&
          shown.message.text.find("Файлът не може да бъде прочетен:"_cp.c_str()) !=
              std::string::npos &&
          shown.message.text.find(staffFile) != std::string::npos)
        ++stops;
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Print), nullptr);
    if (!c.output.empty()) {
      EXPECT_FALSE(FileExists(c.output));
    }
  }
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
  EXPECT_FALSE(FileExists(GetArchiveFilePath(kTablePayslips, 3, 2025)));
}

// 1 200 employees, the pass as it runs: the salary another program stores
// while the bank file's dialog is open is paid at once, as the same command
// pays it once the pass is over.
TEST_F(FollowsSystemFileTest, TheBankFileOfManyEmployeesPaysTheSalaryStoredWhileItsDialogWasOpen) {
  StartSampleCompanyShown(1200);
  WaitRecalcIdle();
  Pump();
  const std::string before = SalaryBankFile(dir / "Before.txt", [] {});
  presenter.Clear();
  const std::string during = SalaryBankFile(dir / "During.txt", [&] {
    EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 1198,
                                          kStaffFieldSalary.Number(), "9999.00"));
  });
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0].rfind("Успешно създаване на файл"_cp.view(), 0), 0u);
  WaitRecalcIdle();
  Pump();
  const std::string after = SalaryBankFile(dir / "After.txt", [] {});
  EXPECT_NE(before, after);
  EXPECT_EQ(during, after);
}

// The bank file made while its dialog has been open pays what another
// program stored meanwhile: the advance of the employee paid by card.
TEST_F(FollowsSystemFileTest, TheBankFileCarriesWhatAnotherProgramStoredWhileItsDialogWasOpen) {
  StartSampleCompanyShown(12);
  WaitRecalcIdle();
  Pump();
  presenter.Clear();  // what the start said
  const std::filesystem::path file = dir / "Bank.txt";
  presenter.AnswerForm([&](QDialog& form) {
    form.hide();
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    auto* bank = form.findChild<QComboBox*>("CBBank");
    ASSERT_NE(bank, nullptr);
    bank->setCurrentIndex(FindItemObject(bank, 3));
    FillControl(&form, "CBFileType", "Изплащане на аванс"_cp);
    FillControl(&form, "CmbFileName", file.string());
    EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "SalData.dat", 10,
                                          kSalDataFieldNextAdvance.Number(), "250.00"));
    ClickControl(&form, "BBSave");
    form.reject();
  });
  window_->Action("N8")->trigger();
  Pump();
  std::string told;
  for (const std::string& text : presenter.MessageTexts()) told += text + "\n";
  ASSERT_EQ(presenter.MessageTexts().size(), 1u) << told;
  EXPECT_EQ(presenter.MessageTexts()[0].rfind("Успешно създаване на файл"_cp.view(), 0), 0u)
      << presenter.MessageTexts()[0];
  const std::string bytes = ReadFileText(file);
  EXPECT_NE(bytes.find("250"), std::string::npos) << bytes;
}
