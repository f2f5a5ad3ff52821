// The main window on a data folder of a test: its creation, the table events
// handled, the grid read back, and the presenter that answers for the user.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "payroll/main/main_window.h"
#include "payroll/main/record_editors.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "shared/ui/event_sink.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

class MainWindowFixture : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    InstalledRecordEditors() = {};
    // A restart never starts this test program again.
    RestartProgramPath() = dir / "NoSuchProgram";
  }
  void TearDown() override {
    if (window_) window_->FormClose();
    window_.reset();
    RestartProgramPath().clear();
    InstalledRecordEditors() = {};
  }

  // Creates the main window on the data folder and lets it handle the
  // events of its creation.
  TFMain& Start() {
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    Pump();
    return *window_;
  }

  // The table events reach the window in turns of the event loop: runs it
  // until no delivery waits.
  void Pump() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (window_ && !window_->EventSink().Idle())
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  std::vector<std::string> Column(int col) const {
    std::vector<std::string> cells;
    const StringGrid& grid = *window_->Grid();
    for (int row = 1; row < grid.RowCount(); ++row) cells.push_back(grid.Cell(col, row));
    return cells;
  }
  std::vector<std::string> Ids() const { return Column(window_->Grid()->ColCount() - 1); }
  std::vector<std::string> Headers() const {
    std::vector<std::string> cells;
    const StringGrid& grid = *window_->Grid();
    for (int col = 0; col < grid.ColCount(); ++col) cells.push_back(grid.Cell(col, 0));
    return cells;
  }
  void ChooseNode(TableId table, std::int32_t filter = 0) {
    ASSERT_TRUE(window_->SelectNode(table, filter));
    Pump();
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  std::unique_ptr<TFMain> window_;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};
