#include "testsupport/record_file_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "shared/records/raw_file.h"

TestRecord::TestRecord(std::uint32_t id, std::uint8_t key) {
  image_[1] = key;
  SetRecordId(id, image_);
}

TestRecord& TestRecord::Text(FieldTag tag, std::string_view bytes) {
  SetField(image_, tag, bytes.data(), bytes.size(), 0);
  return *this;
}

TestRecord& TestRecord::Int(FieldTag tag, std::int32_t value, int size) {
  SetFieldInt(image_, tag, value, size, 0);
  return *this;
}

TestRecord& TestRecord::Raw(FieldTag tag, std::vector<std::uint8_t> bytes) {
  SetField(image_, tag, bytes.data(), bytes.size(), 0);
  return *this;
}

TestRecord& TestRecord::Deleted(bool deleted) {
  image_[0] = deleted ? kRecordDeleted : 0;
  return *this;
}

std::size_t TestRecord::UsedLength() const {
  return MeasureRecord(image_);
}

RecordFileBuilder& RecordFileBuilder::Column(TestColumn column) {
  columns_.push_back(std::move(column));
  return *this;
}

RecordFileBuilder& RecordFileBuilder::Add(const TestRecord& record) {
  records_.push_back(record);
  return *this;
}

RecordFileBuilder& RecordFileBuilder::RecordSize(std::uint16_t size) {
  recordSize_ = size;
  return *this;
}

RecordFileBuilder& RecordFileBuilder::HeaderCount(std::uint32_t count) {
  headerCount_ = count;
  return *this;
}

RecordFileBuilder& RecordFileBuilder::NextId(std::uint32_t nextId) {
  nextId_ = nextId;
  return *this;
}

RecordFileBuilder& RecordFileBuilder::Tail(std::vector<std::uint8_t> bytes) {
  tail_ = std::move(bytes);
  return *this;
}

std::uint16_t RecordFileBuilder::SlotSize() const {
  if (recordSize_) return *recordSize_;
  std::size_t longest = records_.empty() ? 0 : 7;
  for (const auto& r : records_) longest = std::max(longest, r.UsedLength());
  return static_cast<std::uint16_t>(longest);
}

std::uint16_t RecordFileBuilder::HeaderSize() const {
  return static_cast<std::uint16_t>(kFixedHeaderSize + 62 * columns_.size());
}

std::vector<std::uint8_t> RecordFileBuilder::Bytes() const {
  const std::uint16_t slot = SlotSize();
  std::vector<std::uint8_t> out(HeaderSize() + std::size_t(slot) * records_.size(), 0);

  RawTableHeader h;
  h.HeaderSize = HeaderSize();
  h.RecordSize = slot;
  h.RecordsCount = headerCount_.value_or(static_cast<std::uint32_t>(records_.size()));
  h.ColumnsCount = static_cast<std::uint16_t>(columns_.size());
  std::uint32_t maxId = 0;
  for (const auto& r : records_) maxId = std::max(maxId, GetRecordId(r.Image()));
  h.NextId = nextId_.value_or(maxId + 1);
  h.StoreFront(out);

  std::uint8_t* d = out.data() + kFixedHeaderSize;
  for (const auto& c : columns_) {
    WriteU16(d, static_cast<std::uint16_t>(c.tag));
    d[2] = c.type;
    d[3] = c.length;
    d[4] = 1;
    std::memcpy(d + 12, c.codeName.data(), std::min<std::size_t>(c.codeName.size(), 16));
    std::memcpy(d + 29, c.caption.data(), std::min<std::size_t>(c.caption.size(), 30));
    d += 62;
  }
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const auto& img = records_[i].Image();
    const std::size_t n = std::min<std::size_t>(slot, records_[i].UsedLength());
    std::memcpy(out.data() + HeaderSize() + i * slot, img.data(), n);
  }
  out.insert(out.end(), tail_.begin(), tail_.end());
  return out;
}

void RecordFileBuilder::WriteTo(const std::filesystem::path& path) const {
  const auto bytes = Bytes();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write fixture " + path.string());
}

std::vector<std::uint8_t> DamageRecordFieldList(const std::filesystem::path& file,
                                                std::uint32_t id) {
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const RawTableHeader h = RawTableHeader::ParseFront(bytes);
  bool found = false;
  for (std::uint32_t n = 0; n < h.RecordsCount && !found; ++n) {
    std::uint8_t* slot = &bytes[h.HeaderSize + std::size_t(n) * h.RecordSize];
    if (ReadU32(slot + 2) != id) continue;
    std::size_t at = kRecordHeaderSize;
    if (slot[at] != 0 && slot[at + 3 + slot[at]] != 0) at += 3 + slot[at];
    if (slot[at] == 0) throw std::runtime_error("the record holds no field to damage");
    slot[at] = 0;
    found = true;
  }
  if (!found) throw std::runtime_error("no record " + std::to_string(id) + " in " + file.string());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return bytes;
}
