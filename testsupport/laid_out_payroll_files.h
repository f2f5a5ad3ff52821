// Fixtures built in code: payroll side files laid out in the data folder as a
// test needs them before it runs what it tests.  No program writes these
// whole: its forms store only what their users changed, over the file as it
// holds it (Store...MasterCorrectionChanges, StoreArchivedPayslipChanges),
// so these are the tests' own writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payslip.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/codec.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"

namespace laid_out {

// The employee's entries of a master-corrections file replaced by those of
// the array, which must all carry the RecordId (an empty array removes
// them); the other employees' entries keep their order.  False, the file
// unchanged, when the file cannot be read whole or written, its size is not
// a multiple of the entry size, the RecordId is 0 or an item is of another
// size or another employee.
inline bool SaveEntries(const std::filesystem::path& path, std::uint32_t recordId,
                        std::size_t entrySize, const StructuredArray& entries) {
  if (recordId == 0 || std::size_t(entries.ItemSize()) != entrySize) return false;
  const std::span<const std::uint8_t> own(entries.Items(),
                                          entrySize * std::size_t(entries.Count()));
  for (int i = 0; i < entries.Count(); ++i)
    if (ReadU32(entries.Item(i)) != recordId) return false;
  if (!FileExists(path)) return own.empty() || WriteFileAtomic(path, own);
  const auto old = LoadFileToGlobal(path);
  if (!old || old->size() % entrySize != 0) return false;
  std::vector<std::uint8_t> out;
  bool written = false;
  for (std::size_t offset = 0; offset < old->size(); offset += entrySize) {
    const std::uint8_t* entry = old->data() + offset;
    const std::uint32_t id = ReadU32(entry);
    if (id >= recordId && !written) {
      out.insert(out.end(), own.begin(), own.end());
      written = true;
    }
    if (id != recordId) out.insert(out.end(), entry, entry + entrySize);
  }
  if (!written) out.insert(out.end(), own.begin(), own.end());
  return WriteFileAtomic(path, std::span<const std::uint8_t>(out));
}

}  // namespace laid_out

// The employee's entries of PayrollMasterCorrections.bin (158-byte items) or
// BalanceMasterCorrections.bin (256-byte items) replaced whole
// (laid_out::SaveEntries).
[[nodiscard]] inline bool SavePayrollMasterCorrections(std::uint32_t recordId,
                                                       const StructuredArray& entries) {
  return laid_out::SaveEntries(GetPayrollMasterCorrectionsPath(), recordId,
                               kPayrollMasterCorrectionSize, entries);
}
[[nodiscard]] inline bool SaveBalanceMasterCorrections(std::uint32_t recordId,
                                                       const StructuredArray& entries) {
  return laid_out::SaveEntries(GetBalanceMasterCorrectionsPath(), recordId,
                               kBalanceMasterCorrectionSize, entries);
}

// The payslip stored whole in the month's P_ archive in place of the
// employee's record there (a file that is there must load whole; a missing
// one is made), and the month's base sums built from it with the month-close
// Staff record (none counts as an empty one) and no cap on the gross, under
// the engine lock.  False, with nothing else done, when the payslip could
// not be stored.
[[nodiscard]] inline bool SaveArchivedPayroll(int month, int year, const PayrollRecord& payslip) {
  RecordBuffer record{};
  TableFreshRecord(kTablePayslips, payslip.employeeId, record);
  PackPayroll(payslip, record);
  const std::filesystem::path path = GetArchiveFilePath(kTablePayslips, month, year);
  TableDataContainer table;
  if (FileExists(path)) {
    if (!table.Open(path) || table.IsWriteProtected()) return false;
  } else {
    if (!CreatePath(path)) return false;
    table.SetPath(path);
  }
  if (!table.StoreRecord(record, true)) return false;
  SaveArchivedBaseSums(month, year, payslip);
  return true;
}
