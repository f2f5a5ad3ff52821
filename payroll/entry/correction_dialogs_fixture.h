// For the tests of the two screens of technical corrections: the sample
// company of a month with the archives of the months before, its staff
// index built, and a scripted presenter; the master corrections of an
// employee written and read back.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <array>
#include <string>
#include <vector>

#include "payroll/engine/master_corrections.h"
#include "payroll/entry/correction_grids.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/records/staff_order.h"
#include "shared/ui/form.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_payroll_files.h"
#include "testsupport/scripted_presenter.h"

class CorrectionDialogsTest : public ::testing::Test, public WithQtApplication {
 protected:
  explicit CorrectionDialogsTest(int month = 4, int year = 2025)
      : sample_(ArchivedSample(month, year)) {
    if (sample_.ok()) BuildStaffIndex();
  }
  ~CorrectionDialogsTest() override { FreeStaffIndex(); }

  bool ready() const { return sample_.ok(); }
  // The texts of the message boxes, as UTF-8.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const std::string& m : presenter.MessageTexts()) texts.push_back(cp1251::ToUtf8(m));
    return texts;
  }
  // Chooses the period by its months.
  static void ChoosePeriod(FormBase& form, int fromMonth, int fromYear, int toMonth, int toYear) {
    auto* to = form.Control<QComboBox>("CmbTo");
    auto* from = form.Control<QComboBox>("CmbFrom");
    to->setCurrentIndex(FindCorrectionMonth(to, toMonth, toYear));
    from->setCurrentIndex(FindCorrectionMonth(from, fromMonth, fromYear));
  }
  // The first row of the month in a grid whose column 0 and 1 carry the
  // year and month; -1 when the month is not shown.
  static int FirstRowOf(const StringGrid& grid, int month, int year) {
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
      if (grid.Object(0, row) == year && grid.Object(1, row) == month) return row;
    return -1;
  }
  static std::string Utf8Cell(const StringGrid& grid, int col, int row) {
    return cp1251::ToUtf8(grid.Cell(col, row));
  }

  static std::vector<PayrollMasterCorrection> PayrollEntries(std::uint32_t id) {
    StructuredArray array(nullptr, nullptr, kPayrollMasterCorrectionSize);
    LoadPayrollMasterCorrections(id, array);
    std::vector<PayrollMasterCorrection> out;
    for (int i = 0; i < array.Count(); ++i)
      out.push_back(ParsePayrollMasterCorrection(array.ItemBytes<kPayrollMasterCorrectionSize>(i)));
    return out;
  }
  static bool SavePayrollEntries(std::uint32_t id, const std::vector<PayrollMasterCorrection>& v) {
    StructuredArray array(nullptr, nullptr, kPayrollMasterCorrectionSize);
    for (const PayrollMasterCorrection& e : v) {
      std::array<std::uint8_t, kPayrollMasterCorrectionSize> bytes{};
      StorePayrollMasterCorrection(e, bytes);
      if (!array.Add(bytes.data())) return false;
    }
    return SavePayrollMasterCorrections(id, array);
  }
  static std::vector<BalanceMasterCorrection> BalanceEntries(std::uint32_t id) {
    StructuredArray array(nullptr, nullptr, kBalanceMasterCorrectionSize);
    LoadBalanceMasterCorrections(id, array, 0, 0);
    std::vector<BalanceMasterCorrection> out;
    for (int i = 0; i < array.Count(); ++i)
      out.push_back(ParseBalanceMasterCorrection(array.ItemBytes<kBalanceMasterCorrectionSize>(i)));
    return out;
  }
  static bool SaveBalanceEntries(std::uint32_t id, const std::vector<BalanceMasterCorrection>& v) {
    StructuredArray array(nullptr, nullptr, kBalanceMasterCorrectionSize);
    for (const BalanceMasterCorrection& e : v) {
      std::array<std::uint8_t, kBalanceMasterCorrectionSize> bytes{};
      StoreBalanceMasterCorrection(e, bytes);
      if (!array.Add(bytes.data())) return false;
    }
    return SaveBalanceMasterCorrections(id, array);
  }

  SampleFolder sample_;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};
