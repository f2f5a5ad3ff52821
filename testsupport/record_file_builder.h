// Builds record files for tests: header, column descriptors and scrambled
// records, from a list written in code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/codec.h"

struct TestColumn {
  std::int16_t tag = 0;
  std::uint8_t type = 0;
  std::uint8_t length = 0;
  std::string codeName;  // 1251 bytes, at most 16
  std::string caption;   // 1251 bytes, at most 30
};

class TestRecord {
 public:
  explicit TestRecord(std::uint32_t id, std::uint8_t key = 77);
  TestRecord& Text(FieldTag tag, std::string_view bytes);
  TestRecord& Int(FieldTag tag, std::int32_t value, int size = 4);
  TestRecord& Raw(FieldTag tag, std::vector<std::uint8_t> bytes);
  // The same by the field's number, as fixtures written out by hand give it.
  TestRecord& Text(std::int16_t tag, std::string_view bytes) { return Text(FieldTag(tag), bytes); }
  TestRecord& Int(std::int16_t tag, std::int32_t value, int size = 4) {
    return Int(FieldTag(tag), value, size);
  }
  TestRecord& Raw(std::int16_t tag, std::vector<std::uint8_t> bytes) {
    return Raw(FieldTag(tag), std::move(bytes));
  }
  TestRecord& Deleted(bool deleted = true);

  // The record image, its used length being MeasureRecord of it.
  const RecordBuffer& Image() const { return image_; }
  std::size_t UsedLength() const;

 private:
  RecordBuffer image_{};
};

class RecordFileBuilder {
 public:
  RecordFileBuilder& Column(TestColumn column);
  RecordFileBuilder& Add(const TestRecord& record);
  // Slot size; by default the longest record's used length.
  RecordFileBuilder& RecordSize(std::uint16_t size);
  // Header values written as given instead of the true ones (for damaged
  // fixtures).
  RecordFileBuilder& HeaderCount(std::uint32_t count);
  RecordFileBuilder& NextId(std::uint32_t nextId);
  // Bytes appended after the last slot.
  RecordFileBuilder& Tail(std::vector<std::uint8_t> bytes);

  std::vector<std::uint8_t> Bytes() const;
  void WriteTo(const std::filesystem::path& path) const;

  std::uint16_t SlotSize() const;
  std::uint16_t HeaderSize() const;

 private:
  std::vector<TestColumn> columns_;
  std::vector<TestRecord> records_;
  std::optional<std::uint16_t> recordSize_;
  std::optional<std::uint32_t> headerCount_;
  std::optional<std::uint32_t> nextId_;
  std::vector<std::uint8_t> tail_;
};

// Damages the field list of the record with the id in a record file as a
// stray write would: the length byte of its second field (of its first when
// it has one) becomes 0, which ends the list before the fields that follow.
// The file's bytes after the damage.
std::vector<std::uint8_t> DamageRecordFieldList(const std::filesystem::path& file,
                                                std::uint32_t id);
