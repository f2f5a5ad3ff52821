// Payments.dat fixtures for the engine's tests: a data folder of its own with
// the payment-kind table registered from records written in code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "payroll/engine/payment_kinds.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

// A kind record with its class and names.
inline TestRecord KindRecord(std::uint32_t code, std::string_view kind,
                             std::string_view name = {}) {
  TestRecord r(code);
  if (!kind.empty()) r.Text(kKindFieldClass, kind);
  if (!name.empty()) r.Text(kKindFieldFullName, name).Text(kKindFieldShortName, name);
  return r;
}

inline void WriteRecordFile(const std::filesystem::path& path, std::vector<TestRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const TestRecord& a, const TestRecord& b) {
    return GetRecordId(a.Image()) < GetRecordId(b.Image());
  });
  RecordFileBuilder builder;
  for (const auto& r : records) builder.Add(r);
  builder.WriteTo(path);
}

class PaymentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAllTables();
    FreePaymentKindCatalogue();
  }
  void TearDown() override {
    FreePaymentKindCatalogue();
    CloseAllTables();
  }

  // Writes Payments.dat and registers it as table 10100.
  void RegisterPayments(std::vector<TestRecord> records) {
    WriteRecordFile(dir / "Payments.dat", std::move(records));
    ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
  }

  static bool HasKind(std::uint32_t code) { return TableIndexOfId(kTablePaymentKinds, code) >= 0; }
  static std::string Field(std::uint32_t code, FieldTag tag) {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePaymentKinds, code, record)) return "<none>";
    return GetFieldText(record, tag);
  }
  static bool HasField(std::uint32_t code, FieldTag tag) {
    RecordBuffer record{};
    std::array<std::uint8_t, 256> out{};
    return TableReadRecord(kTablePaymentKinds, code, record) && GetField(record, tag, out) > 0;
  }

  ScopedDataFolder dir;
};
