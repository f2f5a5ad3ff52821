// Two copies of the payroll program store their changes of one file at the
// same moment: each store holds the file (or, while it is not there yet, the
// folder's lock of new files) from its read to its write, so in whatever
// order the two stores' steps come, the second reads what the first wrote
// and both changes are in the file, item by item.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "payroll/engine/extra_pay.h"
#include "payroll/engine/master_corrections.h"
#include "shared/core/memory.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/scoped_env.h"

namespace {

constexpr std::uint32_t kEmployee = 7;

// One copy: the lines that make its change in memory, then the line that
// stores it; its state in the order the test gives the steps.
class Copy {
 public:
  enum class State { kIdle, kHeld, kWaiting, kStored };

  Copy(const std::vector<std::string>& argv, std::vector<std::string> lines)
      : process_(argv), lines_(std::move(lines)) {}

  bool Ready() { return process_.ReadLine() == "ready"; }
  State state() const { return state_; }

  // Its store begins: it holds the file, or waits for the other's lock.
  void Read() {
    for (const std::string& line : lines_) ASSERT_TRUE(process_.Send(line));
    Next();
  }
  // It goes on from where it stopped.
  void Go() {
    ASSERT_TRUE(process_.Send("go"));
    Next();
  }

 private:
  void Next() {
    const std::optional<std::string> line = process_.ReadLine();
    ASSERT_TRUE(line);
    if (*line == "held")
      state_ = State::kHeld;
    else if (*line == "waiting")
      state_ = State::kWaiting;
    else if (*line == "stored")
      state_ = State::kStored;
    else
      FAIL() << *line;
  }

  ChildProcess process_;
  std::vector<std::string> lines_;
  State state_ = State::kIdle;
};

// Plays the order of the two copies' steps, "ABBA" being A's read, B's
// read, B's write, A's write.  A read that finds the other holding the file
// waits; its copy's write then comes once the other wrote.
void Play(const std::string& order, Copy& a, Copy& b) {
  std::array<int, 2> seen{};
  for (const char step : order) {
    Copy& copy = step == 'A' ? a : b;
    Copy& other = step == 'A' ? b : a;
    if (seen[step == 'A' ? 0 : 1]++ == 0) {
      ASSERT_NO_FATAL_FAILURE(copy.Read());
      continue;
    }
    while (copy.state() != Copy::State::kStored) {
      if (copy.state() == Copy::State::kWaiting) {
        // The lock is the other's: its write comes first.
        while (other.state() == Copy::State::kHeld) ASSERT_NO_FATAL_FAILURE(other.Go());
        ASSERT_NE(other.state(), Copy::State::kWaiting) << "both copies wait";
      }
      ASSERT_NO_FATAL_FAILURE(copy.Go());
    }
  }
  // A copy that waited on behind a write the order put first.
  for (Copy* copy : {&a, &b})
    while (copy->state() != Copy::State::kStored) ASSERT_NO_FATAL_FAILURE(copy->Go());
}

std::vector<std::string> PayrollCopy() {
  return {DataWriterProgram().string(), "settings-copy", GetProgramFolder().string()};
}

std::vector<std::string> CorrectionsScreen(const char* kind) {
  return {DataWriterProgram().string(), "corrections", GetProgramFolder().string(), kind,
          std::to_string(kEmployee)};
}

PayrollMasterCorrection PayrollEntryOfMarch() {
  StructuredArray entries(nullptr, nullptr, int(kPayrollMasterCorrectionSize));
  EXPECT_EQ(LoadPayrollMasterCorrections(kEmployee, entries), 1);
  if (entries.Count() != 1) return {};
  return ParsePayrollMasterCorrection(std::span<const std::uint8_t, kPayrollMasterCorrectionSize>(
      entries.Item(0), kPayrollMasterCorrectionSize));
}

BalanceMasterCorrection BalanceEntryOfMarch() {
  StructuredArray entries(nullptr, nullptr, int(kBalanceMasterCorrectionSize));
  EXPECT_EQ(LoadBalanceMasterCorrections(kEmployee, entries, 0, 0), 1);
  if (entries.Count() != 1) return {};
  return ParseBalanceMasterCorrection(std::span<const std::uint8_t, kBalanceMasterCorrectionSize>(
      entries.Item(0), kBalanceMasterCorrectionSize));
}

// The base of each fund of a balance entry, by its code.
std::map<int, std::int32_t> BasesOfFunds(const BalanceMasterCorrection& entry) {
  std::map<int, std::int32_t> bases;
  for (std::size_t i = 0; i < entry.funds.size() && entry.funds[i] != 0; ++i)
    bases.emplace(entry.funds[i], entry.bases[i]);
  return bases;
}

// The entry of 03.2025 of the employee as another copy stored it before.
void StoreMarchEntry(bool payroll) {
  const int size = int(payroll ? kPayrollMasterCorrectionSize : kBalanceMasterCorrectionSize);
  StructuredArray none(nullptr, nullptr, size);
  StructuredArray entries(nullptr, nullptr, size);
  std::vector<std::uint8_t> bytes(std::size_t(size), 0);
  if (payroll) {
    PayrollMasterCorrection entry;
    entry.recordId = kEmployee;
    entry.payslip.month = entry.collected.month = 3;
    entry.payslip.year = entry.collected.year = 2025;
    entry.collected.wageFund = 100;
    StorePayrollMasterCorrection(
        entry, std::span<std::uint8_t, kPayrollMasterCorrectionSize>(bytes.data(), bytes.size()));
  } else {
    BalanceMasterCorrection entry;
    entry.recordId = kEmployee;
    entry.month = 3;
    entry.year = 2025;
    entry.funds[0] = 1;
    entry.rates[0] = 1000;
    entry.bases[0] = 100;
    StoreBalanceMasterCorrection(
        entry, std::span<std::uint8_t, kBalanceMasterCorrectionSize>(bytes.data(), bytes.size()));
  }
  ASSERT_TRUE(entries.Add(bytes.data()));
  ASSERT_EQ(payroll ? StorePayrollMasterCorrectionChanges(kEmployee, none, entries)
                    : StoreBalanceMasterCorrectionChanges(kEmployee, none, entries),
            MasterCorrectionStore::kStored);
}

struct FileCase {
  const char* what;
  std::function<void()> layOut;  // the file before both copies read it; none: not there
  std::function<std::vector<std::string>()> argv;
  std::vector<std::string> a;
  std::vector<std::string> b;
  std::function<void()> expectBoth;
};

}  // namespace

// Each settings and correction file, not there yet or (the corrections)
// holding the month's entry, stored by two copies that change different
// fields or items in each order of their reads and writes: nothing is lost.
TEST(TwoCopiesStoreTest, BothCopiesChangesOfOneFileSurviveInEveryOrderOfTheirSteps) {
  const std::vector<FileCase> files = {
      {"Salaries.cfg", {}, PayrollCopy, {"login 1", "save"}, {"card 7", "save"},
       [] {
         LoadSalariesConfig();
         EXPECT_EQ(CurrentSalariesConfig().passwordAccess, 1);
         EXPECT_EQ(CurrentSalariesConfig().cardZeroingFlag, 7);
       }},
      {"PrnSet.cfg", {}, PayrollCopy, {"printer width 21111"}, {"printer height 29999"},
       [] {
         PrinterSettings file;
         ASSERT_TRUE(ReadPrinterSettingsFile(GetPrinterSettingsPath(), file));
         EXPECT_EQ(file.pageWidth, 21111);
         EXPECT_EQ(file.pageHeight, 29999);
       }},
      {"ExtraPay.cfg", {}, PayrollCopy, {"extra-pay 3 2025 1 0"}, {"extra-pay 3 2025 2 4"},
       [] {
         LoadExtraPayRows();
         EXPECT_EQ(GetExtraPayRows(), (std::vector<ExtraPayMonth>{{3, 2025, 3, 4}}));
       }},
      {"PayrollMasterCorrections.bin", {}, [] { return CorrectionsScreen("payroll"); },
       {"put 3 2025 500", "save"}, {"put 3 2025 700 income-tax", "save"},
       [] {
         const PayrollMasterCorrection entry = PayrollEntryOfMarch();
         EXPECT_EQ(entry.collected.wageFund, 500);
         EXPECT_EQ(entry.collected.incomeTax, 700);
       }},
      {"PayrollMasterCorrections.bin holding the month", [] { StoreMarchEntry(true); },
       [] { return CorrectionsScreen("payroll"); }, {"put 3 2025 500", "save"},
       {"put 3 2025 700 income-tax", "save"},
       [] {
         const PayrollMasterCorrection entry = PayrollEntryOfMarch();
         EXPECT_EQ(entry.collected.wageFund, 500);
         EXPECT_EQ(entry.collected.incomeTax, 700);
       }},
      {"BalanceMasterCorrections.bin", {}, [] { return CorrectionsScreen("balance"); },
       {"put 3 2025 500", "save"}, {"put 3 2025 700 2", "save"},
       [] {
         EXPECT_EQ(BasesOfFunds(BalanceEntryOfMarch()),
                   (std::map<int, std::int32_t>{{1, 500}, {2, 700}}));
       }},
      {"BalanceMasterCorrections.bin holding the month", [] { StoreMarchEntry(false); },
       [] { return CorrectionsScreen("balance"); }, {"put 3 2025 500", "save"},
       {"put 3 2025 700 2", "save"},
       [] {
         EXPECT_EQ(BasesOfFunds(BalanceEntryOfMarch()),
                   (std::map<int, std::int32_t>{{1, 500}, {2, 700}}));
       }},
  };
  const ScopedEnvironment steps("DATA_WRITER_STEPS", "1");
  for (const FileCase& file : files) {
    for (const char* order : {"AABB", "ABAB", "ABBA", "BAAB", "BABA", "BBAA"}) {
      SCOPED_TRACE(std::string(file.what) + ", steps " + order);
      const ScopedDataFolder folder;
      if (file.layOut) {
        ASSERT_NO_FATAL_FAILURE(file.layOut());
      }
      Copy a(file.argv(), file.a);
      Copy b(file.argv(), file.b);
      ASSERT_TRUE(a.Ready());
      ASSERT_TRUE(b.Ready());
      ASSERT_NO_FATAL_FAILURE(Play(order, a, b));
      file.expectBoth();
    }
  }
}

namespace {

// The entry of 03.2025 with funds 1 and 2 (bases 100 and 200).
void StoreMarchFunds() {
  StructuredArray none(nullptr, nullptr, int(kBalanceMasterCorrectionSize));
  StructuredArray entries(nullptr, nullptr, int(kBalanceMasterCorrectionSize));
  BalanceMasterCorrection entry;
  entry.recordId = kEmployee;
  entry.month = 3;
  entry.year = 2025;
  for (std::size_t n = 0; n < 2; ++n) {
    entry.funds[n] = std::uint8_t(n + 1);
    entry.rates[n] = 1000;
    entry.bases[n] = std::int32_t(100 * (n + 1));
  }
  std::array<std::uint8_t, kBalanceMasterCorrectionSize> bytes{};
  StoreBalanceMasterCorrection(entry, bytes);
  ASSERT_TRUE(entries.Add(bytes.data()));
  ASSERT_EQ(StoreBalanceMasterCorrectionChanges(kEmployee, none, entries),
            MasterCorrectionStore::kStored);
}

struct RefusedCase {
  const char* what;
  std::function<void()> layOut;
  const char* kind;
  std::vector<std::string> first;   // the other copy's change, stored first
  std::vector<std::string> second;  // this copy's, of what the other changed
  std::function<void()> expectFirsts;
};

}  // namespace

// Both copies read the employee's entries; one changes or takes away a
// month or a fund and stores; the other's change or taking away of that
// month or fund is refused, and the file holds the first copy's store.
TEST(TwoCopiesStoreTest, AChangeOfAnItemTheOtherCopyChangedOrTookAwayIsRefused) {
  const std::vector<RefusedCase> cases = {
      {"a month taken away that the other copy changed", [] { StoreMarchEntry(true); }, "payroll",
       {"put 3 2025 700 income-tax", "save"}, {"remove 3 2025", "save"},
       [] {
         const PayrollMasterCorrection entry = PayrollEntryOfMarch();
         EXPECT_EQ(entry.collected.wageFund, 100);
         EXPECT_EQ(entry.collected.incomeTax, 700);
       }},
      {"a fund changed that the other copy took away", StoreMarchFunds, "balance",
       {"put 3 2025 700", "save"}, {"put 3 2025 500 2", "save"},
       [] {
         EXPECT_EQ(BasesOfFunds(BalanceEntryOfMarch()), (std::map<int, std::int32_t>{{1, 700}}));
       }},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(c.layOut());
    ChildProcess first(CorrectionsScreen(c.kind));
    ChildProcess second(CorrectionsScreen(c.kind));
    ASSERT_EQ(first.ReadLine(), "ready");
    ASSERT_EQ(second.ReadLine(), "ready");
    for (const std::string& line : c.first) ASSERT_TRUE(first.Send(line));
    ASSERT_EQ(first.ReadLine(), "stored");
    for (const std::string& line : c.second) ASSERT_TRUE(second.Send(line));
    EXPECT_EQ(second.ReadLine(), "refused");
    c.expectFirsts();
  }
}
