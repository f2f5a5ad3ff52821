// The personnel program's main window started on a sample company as the
// program starts it, offscreen, with a scripted presenter; the tree and grid
// read by captions and ids.
#pragma once

#include "personnel/records/staff_window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "payroll/sample/sample_company.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_startup.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_index.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/qt_text.h"
#include "shared/users/users.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"

using personnel::TFMain;

// Runs the real main window on a temporary data folder and lets tests drive it by captions, action
// names and record ids instead of widget pointers. A test writes a sample company, queues the
// presenter's answers, starts the window, then selects a node or triggers an action and reads the
// tree and grid back. Commands and table changes reach the widgets through the event loop, so Pump
// has to run between an act and its check. Tables, settings, user and dialog hooks are
// process-wide, which is why SetUp resets them and TearDown closes the window before the tables.
class StaffWindowTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    savedStarter_ = personnel::RestartStarter();
    personnel::CurrentRecordDialogs() = {};
    CloseAllTables();
    CurrentStaffSettings() = DefaultStaffSettings();
    CurrentUser() = {};
  }
  void TearDown() override {
    // A test may have closed the window and kept it, in which case FormClose runs a second time
    // here, or have reset it, hence the null check.
    if (window_) window_->FormClose();
    window_.reset();
    CloseAllTables();
    FreeTableEvents();
    CurrentStaffSettings() = DefaultStaffSettings();
    personnel::CurrentRecordDialogs() = {};
    personnel::RestartStarter() = savedStarter_;
  }

  // The start of the program after its checks: the main form's creation,
  // the splash and the login, the main form on show.  False when the start
  // or the login was refused.
  bool StartAsTheProgram() {
    window_ = std::make_unique<TFMain>();
    window_->EventSink().Hold();
    window_->FormCreate();
    // The refused window stays in window_, so that a test can still ask it why nothing was shown.
    if (window_->StartRefused()) return false;
    if (!personnel::ShowSplashAndLogin(std::chrono::milliseconds(0))) return false;
    window_->show();
    Pump();
    return true;
  }
  // The sample company of 03.2025 with that many employees, on show.
  TFMain& StartSampleCompany(int employees = 24) {
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    options.employees = employees;
    // EXPECT, because ASSERT returns no value and cannot stand in a function returning a
    // reference. window_ is set even when the start is refused, so the dereference below holds.
    EXPECT_TRUE(WriteSampleCompany(options));
    EXPECT_TRUE(StartAsTheProgram());
    return *window_;
  }

  // The sample company of the default options, its System.cfg changed.
  void WriteSampleCompanyWith(const std::function<void(SystemSettings&)>& change) {
    SampleCompanyOptions options;
    ASSERT_TRUE(WriteSampleCompany(options));
    SystemSettings settings = *ReadSystemSettingsFile(dir / "System.cfg");
    change(settings);
    SetSystemSettings(settings);
    ASSERT_TRUE(SaveSystemSettings());
  }

  void Pump() {
    // One pass may post events for the next, hence several; the loop after it polls until the
    // event sink has nothing left.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (window_ && !window_->EventSink().Idle())
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  QTreeWidgetItem* Node(std::string_view path) {
    // "Персонал/Втори запис": captions from the root down.
    QTreeWidgetItem* node = nullptr;
    // "A/B" looks for A among the top-level items, then for B among A's children. The first match
    // wins, and a missing caption at either level gives null.
    for (const std::string& caption : SplitText(path, '/')) {
      QTreeWidgetItem* found = nullptr;
      const int count = node ? node->childCount() : window_->Tree()->topLevelItemCount();
      for (int i = 0; i < count && !found; ++i) {
        QTreeWidgetItem* child = node ? node->child(i) : window_->Tree()->topLevelItem(i);
        if (ToCp1251(child->text(0)) == caption) found = child;
      }
      if (!found) return nullptr;
      node = found;
    }
    return node;
  }
  void Select(std::string_view path) {
    QTreeWidgetItem* node = Node(path);
    // A failed ASSERT leaves only this method; the test runs on with the former node still
    // current.
    ASSERT_NE(node, nullptr) << path;
    window_->Tree()->setCurrentItem(node);
  }
  // A null parent means the top level, so a path that Node does not find yields the root captions,
  // not an empty list.
  std::vector<std::string> Captions(QTreeWidgetItem* parent) const {
    std::vector<std::string> captions;
    const int count = parent ? parent->childCount() : window_->Tree()->topLevelItemCount();
    for (int i = 0; i < count; ++i)
      captions.push_back(
          ToCp1251((parent ? parent->child(i) : window_->Tree()->topLevelItem(i))->text(0)));
    return captions;
  }
  std::vector<std::uint32_t> Ids() const {
    std::vector<std::uint32_t> ids;
    const StringGrid& grid = *window_->Grid();
    // Row 0 is the header and the last column holds the record id. An empty list still has one
    // blank row, which is skipped.
    for (int row = 1; row < grid.RowCount(); ++row)
      if (!grid.Cell(grid.ColCount() - 1, row).empty())
        ids.push_back(std::uint32_t(ParseInt64(grid.Cell(grid.ColCount() - 1, row)).value_or(0)));
    return ids;
  }
  // The column that shows a staff field.
  int ColumnOf(FieldTag tag) const {
    // Grid column 0 has no entry in Columns(), so entry 0 is shown in grid column 1.
    const auto& columns = window_->Columns();
    for (std::size_t k = 0; k < columns.size(); ++k)
      if (columns[k].tableId == kTableStaff && columns[k].tag == tag) return int(k) + 1;
    return -1;
  }
  QColor CellColour(int col, int row) {
    StringGrid& grid = *window_->Grid();
    const QImage image = grid.viewport()->grab().toImage();
    const QRect cell = grid.CellRect(col, row);
    // QRect::right() is the last pixel inside: a cell over x 100 to 179 is sampled at 177. The
    // cell must lie within the visible viewport, as only that is grabbed.
    return image.pixelColor(cell.right() - 2, cell.bottom() - 2);
  }
  static void SaveScreenshot(QWidget& window, const char* name) {
    const std::filesystem::path png =
        std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / name;
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(window.grab().save(QString::fromStdString(png.string()), "PNG"));
  }
  bool Enabled(const char* name) const { return window_->Action(name)->isEnabled(); }
  // The grid row of the record; -1 when it is not shown.
  int RowOf(std::uint32_t id) const {
    const StringGrid& grid = *window_->Grid();
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Cell(grid.ColCount() - 1, row) == std::to_string(id)) return row;
    return -1;
  }
  void SelectRow(std::uint32_t id) {
    const int row = RowOf(id);
    ASSERT_GT(row, 0) << id;
    window_->Grid()->SetRow(row);
  }
  // Chooses the command and lets the table events it queued reach the window.
  void Choose(const char* name) {
    // A disabled action ignores trigger(), and a dialog's answer must be queued beforehand.
    window_->Action(name)->trigger();
    Pump();
  }

  // Declared first because the initialiser of runtime reads its path.
  ScopedDataFolder dir;
  ScopedEnvironment runtime{"XDG_RUNTIME_DIR", dir.path().string()};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  std::unique_ptr<TFMain> window_;
  personnel::ProgramStarter savedStarter_;
};
