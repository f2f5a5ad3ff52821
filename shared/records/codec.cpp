#include "shared/records/codec.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>

namespace {

std::atomic<ScrambleMode> g_scrambleMode{ScrambleMode::Salaries};

struct FieldPos {
  std::size_t offset = 0;  // of the length byte
  std::size_t length = 0;  // data bytes
  bool found = false;
};

// Calls visit(offset of the length byte, data length, tag) for each field
// of the list while it returns true.  Returns where the walk stopped: the
// offset of the end byte (or the span's end when a damaged record has none,
// a field cut by the buffer counting as the end).
template <class Visit>
std::size_t ForEachField(ConstRecordSpan record, Visit&& visit) {
  std::size_t pos = kRecordHeaderSize;
  while (pos < record.size() && record[pos] != 0) {
    const std::size_t len = record[pos];
    if (pos + 3 + len > record.size()) break;
    if (!visit(pos, len, FieldTag(ReadI16(&record[pos + 1])))) break;
    pos += 3 + len;
  }
  return std::min(pos, record.size());
}

// Walks the field list.  Returns the offset of the end byte (or the span's
// end when a damaged record has none) and, when tag is given, the first or
// last field with it.
std::size_t WalkFields(ConstRecordSpan record, FieldTag tag, FieldPos* first, FieldPos* last) {
  return ForEachField(record, [&](std::size_t pos, std::size_t len, FieldTag at) {
    if (at == tag) {
      if (first && !first->found) *first = {pos, len, true};
      if (last) *last = {pos, len, true};
    }
    return true;
  });
}

}  // namespace

void SetScrambleMode(ScrambleMode mode) {
  g_scrambleMode = mode;
}
ScrambleMode GetScrambleMode() {
  return g_scrambleMode;
}

std::uint32_t GetRecordId(ConstRecordSpan record) {
  return record.size() >= kRecordHeaderSize ? ReadU32(&record[2]) : 0;
}

std::uint32_t SetRecordId(std::uint32_t id, RecordSpan record) {
  if (record.size() >= kRecordHeaderSize) WriteU32(&record[2], id);
  return id;
}

std::size_t MeasureRecord(ConstRecordSpan record) {
  if (record.size() <= kRecordHeaderSize) return record.size();
  const std::size_t end = WalkFields(record, kNoField, nullptr, nullptr);
  return std::min(end + 1, record.size());
}

FieldListCheck CheckFieldList(ConstRecordSpan slot) {
  FieldListCheck check;
  if (slot.size() <= kRecordHeaderSize) return {false, slot.size()};
  std::size_t pos = kRecordHeaderSize;
  while (slot[pos] != 0) {
    const std::size_t len = slot[pos];
    // The field and the end byte after it must lie within the slot.
    if (pos + 3 + len >= slot.size() || FieldTag(ReadI16(&slot[pos + 1])).IsNone())
      return {false, pos};
    pos += 3 + len;
  }
  check.soundEnd = pos;
  check.sound = std::all_of(slot.begin() + std::ptrdiff_t(pos) + 1, slot.end(),
                            [](std::uint8_t b) { return b == 0; });
  return check;
}

std::size_t GetRecordLength(RecordSpan record, std::size_t limit) {
  RecordReadScope::Changing(record);
  if (limit == 0 || record.size() <= kRecordHeaderSize) return MeasureRecord(record);
  limit = std::min(limit, record.size());
  if (limit <= kRecordHeaderSize) return MeasureRecord(record);
  std::size_t pos = kRecordHeaderSize;
  while (pos < record.size() && record[pos] != 0) {
    const std::size_t len = record[pos];
    if (pos + len + 4 > limit) break;
    pos += 3 + len;
  }
  if (pos >= limit) pos = limit - 1;
  record[pos] = 0;
  return pos + 1;
}

bool RecordsEqualIgnoringId(ConstRecordSpan a, ConstRecordSpan b, std::size_t limit) {
  if (limit > 0) {
    a = a.first(std::min(limit, a.size()));
    b = b.first(std::min(limit, b.size()));
  }
  const std::size_t length = MeasureRecord(a);
  if (length != MeasureRecord(b) || length < kRecordHeaderSize) return false;
  return a[0] == b[0] && a[1] == b[1] &&
         std::equal(a.begin() + kRecordHeaderSize, a.begin() + std::ptrdiff_t(length),
                    b.begin() + kRecordHeaderSize);
}

std::uint8_t MakeRecordKey() {
  // The milliseconds of the clock, folded into 32..232.
  using namespace std::chrono;
  const auto ms =
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 1000;
  return static_cast<std::uint8_t>(32 + ms % 201);
}

void ScrambleField(std::uint8_t* bytes, std::size_t count, std::uint8_t key) {
  if (!bytes || count == 0) return;
  if (key == 0 && g_scrambleMode == ScrambleMode::Salaries) return;
  for (std::size_t i = 0; i < count; ++i) bytes[i] ^= static_cast<std::uint8_t>(key + i);
}

bool RecordHasFlag(ConstRecordSpan record, std::uint8_t mask) {
  return !record.empty() && (record[0] & mask) != 0;
}

namespace {

// The stored (scrambled) bytes of the first field with the tag, through the
// read scope's index when there is one; nothing when absent.
std::optional<ConstRecordSpan> FindFieldBytes(ConstRecordSpan record, FieldTag tag) {
  if (const RecordFieldIndex* index = RecordReadScope::IndexOf(record)) return index->Find(tag);
  FieldPos field;
  if (record.size() > kRecordHeaderSize) WalkFields(record, tag, &field, nullptr);
  if (!field.found) return std::nullopt;
  return record.subspan(field.offset + 3, field.length);
}

std::size_t CopyField(std::optional<ConstRecordSpan> field, std::uint8_t key,
                      std::span<std::uint8_t> out, std::size_t outSize) {
  const std::size_t cap = outSize > 0 ? std::min(outSize, out.size()) : out.size();
  if (!field) {
    if (outSize > 0) std::fill_n(out.begin(), cap, std::uint8_t{0});
    return 0;
  }
  const std::size_t n = std::min(field->size(), cap);
  if (n == 0) return 0;  // an empty buffer may have no address at all
  std::memcpy(out.data(), field->data(), n);
  ScrambleField(out.data(), n, key);
  return n;
}

std::string FieldText(std::optional<ConstRecordSpan> field, std::uint8_t key) {
  if (!field || field->empty()) return {};
  std::string text(reinterpret_cast<const char*>(field->data()), field->size());
  ScrambleField(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), key);
  return text;
}

}  // namespace

std::size_t GetField(ConstRecordSpan record, FieldTag tag, std::span<std::uint8_t> out,
                     std::size_t outSize) {
  return CopyField(FindFieldBytes(record, tag), record.size() > 1 ? record[1] : 0, out, outSize);
}

std::size_t GetFieldString(ConstRecordSpan record, FieldTag tag, std::span<char> out,
                           std::size_t outSize) {
  if (out.empty()) return 0;
  const auto bytes = std::as_writable_bytes(out.first(out.size() - 1));
  const std::span<std::uint8_t> dest(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  const std::size_t n = GetField(record, tag, dest, outSize);
  out[n] = '\0';
  return n;
}

std::string GetFieldText(ConstRecordSpan record, FieldTag tag) {
  return FieldText(FindFieldBytes(record, tag), record.size() > 1 ? record[1] : 0);
}

std::size_t SetField(RecordSpan record, FieldTag tag, const void* data, std::size_t length,
                     std::size_t limit) {
  if (record.size() <= kRecordHeaderSize) return record.size();
  RecordReadScope::Changing(record);
  if (length > 255) length = 255;
  if (!data) length = 0;
  // Never grow past the buffer, whatever the caller's limit.
  const std::size_t bound = limit > 0 ? std::min(limit, record.size()) : record.size();
  FieldPos field;
  const std::size_t end = WalkFields(record, tag, nullptr, &field);
  if (end >= record.size()) return record.size();  // no room even for the end byte: damaged
  const std::size_t used = end + 1;
  const std::uint8_t key = record[1];
  auto* bytes = record.data();

  if (!field.found) {
    if (length == 0) return used;
    if (used + length + 3 > bound) return used;
    bytes[end] = static_cast<std::uint8_t>(length);
    WriteU16(&bytes[end + 1], static_cast<std::uint16_t>(tag.Number()));
    std::memcpy(&bytes[end + 3], data, length);
    ScrambleField(&bytes[end + 3], length, key);
    bytes[end + 3 + length] = 0;
    return used + length + 3;
  }

  const std::size_t fieldEnd = field.offset + 3 + field.length;
  if (length == 0) {
    const std::size_t removed = field.length + 3;
    std::memmove(&bytes[field.offset], &bytes[fieldEnd], used - fieldEnd);
    std::memset(&bytes[used - removed], 0, removed);
    return used - removed;
  }
  if (length == field.length) {
    std::memcpy(&bytes[field.offset + 3], data, length);
    ScrambleField(&bytes[field.offset + 3], length, key);
    return used;
  }
  if (length > field.length && used + (length - field.length) > bound) return used;
  const std::size_t newFieldEnd = field.offset + 3 + length;
  std::memmove(&bytes[newFieldEnd], &bytes[fieldEnd], used - fieldEnd);
  bytes[field.offset] = static_cast<std::uint8_t>(length);
  std::memcpy(&bytes[field.offset + 3], data, length);
  ScrambleField(&bytes[field.offset + 3], length, key);
  return used + length - field.length;
}

std::vector<FieldTag> TagsInFieldList(ConstRecordSpan record) {
  std::vector<FieldTag> tags;
  ForEachField(record, [&](std::size_t, std::size_t, FieldTag tag) {
    tags.push_back(tag);
    return true;
  });
  return tags;
}

bool MergeRecordEdit(ConstRecordSpan base, ConstRecordSpan edited, RecordSpan stored) {
  if (base.size() <= kRecordHeaderSize || edited.size() <= kRecordHeaderSize ||
      stored.size() <= kRecordHeaderSize)
    return false;
  std::vector<FieldTag> tags = TagsInFieldList(base);
  for (const FieldTag tag : TagsInFieldList(edited))
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  for (const FieldTag tag : tags) {
    std::array<std::uint8_t, 255> was{}, now{}, put{};
    const std::size_t wasLength = GetField(base, tag, was);
    const std::size_t nowLength = GetField(edited, tag, now);
    if (wasLength == nowLength && std::equal(was.begin(), was.begin() + wasLength, now.begin()))
      continue;
    SetField(stored, tag, nowLength > 0 ? now.data() : nullptr, nowLength, 0);
    if (GetField(stored, tag, put) != nowLength ||
        !std::equal(put.begin(), put.begin() + nowLength, now.begin()))
      return false;
  }
  if (base[0] != edited[0]) stored[0] = edited[0];
  return true;
}

std::size_t SetFieldText(RecordSpan record, FieldTag tag, std::string_view text,
                         std::size_t limit) {
  return SetField(record, tag, text.data(), text.size(), limit);
}

std::int32_t GetFieldInt(ConstRecordSpan record, FieldTag tag, int size) {
  if (size != 1 && size != 2 && size != 4) return 0;
  std::array<std::uint8_t, 4> buf{};
  // Read up to five bytes so a longer field is told from one of exactly size.
  std::array<std::uint8_t, 5> probe{};
  const std::size_t n = GetField(record, tag, probe);
  std::copy_n(probe.begin(), 4, buf.begin());
  if (size == 4 && n >= 4) return ReadI32(buf.data());
  if (n != static_cast<std::size_t>(size)) return 0;
  return size == 1 ? buf[0] : ReadU16(buf.data());
}

std::size_t SetFieldInt(RecordSpan record, FieldTag tag, std::int32_t value, int size,
                        std::size_t limit) {
  if (value == 0 || (size != 1 && size != 2 && size != 4))
    return SetField(record, tag, nullptr, 0, limit);
  std::array<std::uint8_t, 4> buf{};
  WriteU32(buf.data(), static_cast<std::uint32_t>(value));
  return SetField(record, tag, buf.data(), static_cast<std::size_t>(size), limit);
}

FieldTag HighestFieldTagIn(ConstRecordSpan record, FieldTag from, FieldTag to) {
  FieldTag highest = kNoField;
  std::size_t pos = kRecordHeaderSize;
  while (pos < record.size() && record[pos] != 0) {
    const std::size_t len = record[pos];
    if (pos + 3 + len > record.size()) break;
    const FieldTag tag(ReadI16(&record[pos + 1]));
    if (tag >= from && tag <= to && (highest == kNoField || tag > highest)) highest = tag;
    pos += 3 + len;
  }
  return highest;
}

RecordFieldIndex::RecordFieldIndex(ConstRecordSpan record) : record_(record) {
  spots_.reserve(64);
  ForEachField(record, [&](std::size_t pos, std::size_t, FieldTag tag) {
    if (pos > UINT16_MAX) return false;  // no record is that long
    spots_.push_back({tag.Number(), std::uint16_t(pos)});
    return true;
  });
  // The first field of a tag is the one GetField finds.
  std::stable_sort(spots_.begin(), spots_.end(),
                   [](const Spot& a, const Spot& b) { return a.tag < b.tag; });
  spots_.erase(std::unique(spots_.begin(), spots_.end(),
                           [](const Spot& a, const Spot& b) { return a.tag == b.tag; }),
               spots_.end());
}

std::optional<ConstRecordSpan> RecordFieldIndex::Find(FieldTag tag) const {
  const auto it = std::lower_bound(spots_.begin(), spots_.end(), tag.Number(),
                                   [](const Spot& s, int t) { return s.tag < t; });
  if (it == spots_.end() || it->tag != tag.Number()) return std::nullopt;
  return record_.subspan(it->offset + 3u, record_[it->offset]);
}

std::size_t RecordFieldIndex::Get(FieldTag tag, std::span<std::uint8_t> out,
                                  std::size_t outSize) const {
  return CopyField(Find(tag), record_[1], out, outSize);
}

std::string RecordFieldIndex::Text(FieldTag tag) const {
  return FieldText(Find(tag), record_[1]);
}

namespace {

thread_local RecordReadScope* t_readScope = nullptr;

}  // namespace

RecordReadScope::RecordReadScope(ConstRecordSpan record) : index_(record), outer_(t_readScope) {
  t_readScope = this;
}

RecordReadScope::~RecordReadScope() {
  t_readScope = outer_;
}

const RecordFieldIndex* RecordReadScope::IndexOf(ConstRecordSpan record) {
  for (const RecordReadScope* scope = t_readScope; scope; scope = scope->outer_) {
    const ConstRecordSpan read = scope->index_.record_;
    if (scope->valid_ && read.data() == record.data() && read.size() == record.size())
      return &scope->index_;
  }
  return nullptr;
}

void RecordReadScope::Changing(ConstRecordSpan bytes) {
  for (RecordReadScope* scope = t_readScope; scope; scope = scope->outer_) {
    const auto at = [](ConstRecordSpan span) {
      return reinterpret_cast<std::uintptr_t>(span.data());
    };
    const ConstRecordSpan read = scope->index_.record_;
    if (at(bytes) < at(read) + read.size() && at(read) < at(bytes) + bytes.size())
      scope->valid_ = false;
  }
}
