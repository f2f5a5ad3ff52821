// Salaries on the sample company, as a user starts it: the main window with
// the data-entry screens installed, for the tests of those screens.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTreeWidget>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/recalc.h"
#include "payroll/entry/record_editors_entry.h"
#include "payroll/main/entry_commands.h"
#include "payroll/main/main_window.h"
#include "payroll/main/record_editors.h"
#include "payroll/sample/sample_company.h"
#include "shared/core/files.h"
#include "shared/records/table_registry.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/qt_text.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

// Salaries on the sample company of 03.2025 with the editors installed, as
// the program starts.
class SalariesWindowTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    CloseAllTables();
    InstallPayrollRecordEditors();
    ASSERT_TRUE(WriteSampleCompany(Options()));
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    Pump();
  }
  // The sample company written: 03.2025 unless a test asks for more.
  virtual SampleCompanyOptions Options() const {
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    return options;
  }
  void TearDown() override {
    if (window_) window_->FormClose();
    window_.reset();
    InstalledRecordEditors() = {};
    InstalledEntryCommands() = {};
    FreePaymentKindCatalogue();
    CloseAllTables();
  }
  void Pump() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (window_ && !window_->EventSink().Idle())
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // The background pass done and its events handled.
  void Settle() {
    Pump();
    WaitRecalcIdle();
    Pump();
  }
  // The bytes of a file of the program folder.
  static std::string FileBytes(const char* name) {
    std::ifstream in(GetProgramFolder() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void ChooseNode(TableId table, std::int32_t filter = 0) {
    ASSERT_TRUE(window_->SelectNode(table, filter));
    Pump();
  }
  std::string NodeText() const { return ToCp1251(window_->Tree()->currentItem()->text(0)); }
  bool GridHas(std::string_view text) const {
    const StringGrid& grid = *window_->Grid();
    for (int row = 1; row < grid.RowCount(); ++row)
      for (int col = 0; col < grid.ColCount(); ++col)
        if (grid.Cell(col, row) == text) return true;
    return false;
  }
  static PayrollRecord Payslip(std::uint32_t id) {
    RecordBuffer record{};
    PayrollRecord payslip;
    if (TableReadRecord(kTablePayslips, id, record)) UnpackPayroll(payslip, record);
    return payslip;
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  std::unique_ptr<TFMain> window_;
};
