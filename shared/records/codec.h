// The record image of every record file and the functions that read and
// change a record in a caller's buffer.
//
// A record: u8 flags (1 = deleted), u8 scramble key, u32 RecordId, then
// fields of u8 length (1-255), i16 tag and the data scrambled with the key,
// ended by a zero length byte.  All integers are little-endian.
//
// Every function takes the record as a span and never reads or writes past
// it; a damaged record without its end byte is read up to the span's end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/field_tag.h"

inline constexpr std::size_t kRecordBufferSize = 8192;
inline constexpr std::size_t kRecordHeaderSize = 6;
inline constexpr std::uint8_t kRecordDeleted = 1;
inline constexpr std::uint32_t kMaxRecordId = 999999;

using RecordBuffer = std::array<std::uint8_t, kRecordBufferSize>;
using RecordSpan = std::span<std::uint8_t>;
using ConstRecordSpan = std::span<const std::uint8_t>;

// How a key byte of 0 scrambles: the payroll program stores such records
// plain; the personnel program XORs byte i with i even then.
enum class ScrambleMode { Salaries, Staff };
void SetScrambleMode(ScrambleMode mode);
ScrambleMode GetScrambleMode();

std::uint32_t GetRecordId(ConstRecordSpan record);
std::uint32_t SetRecordId(std::uint32_t id, RecordSpan record);
// The used length.  With limit 0 it only measures; with a limit it also cuts
// the field list at the first field that would reach past the limit.
std::size_t GetRecordLength(RecordSpan record, std::size_t limit);
std::size_t MeasureRecord(ConstRecordSpan record);
// How far the field list of a stored slot holds together.  A sound slot has
// every field, tag and data, before its end byte within the slot, no field
// without a tag (0), and zeros after the end byte.  `soundEnd` is where the
// list's sound part ends: the offset of its end byte, or of the first field
// that runs past the slot, has no tag or lies after the end byte's place.
struct FieldListCheck {
  bool sound = true;
  std::size_t soundEnd = kRecordHeaderSize;
};
FieldListCheck CheckFieldList(ConstRecordSpan slot);
std::uint8_t MakeRecordKey();
void ScrambleField(std::uint8_t* bytes, std::size_t count, std::uint8_t key);
bool RecordHasFlag(ConstRecordSpan record, std::uint8_t mask);
// Whether the two records hold the same: the same used length within the
// limit (0: the whole spans), flag byte, key byte and bytes from offset 6 to
// the end; the RecordIds are not compared.
bool RecordsEqualIgnoringId(ConstRecordSpan a, ConstRecordSpan b, std::size_t limit);

// Copies the first field with the tag into out, unscrambled; returns the
// bytes copied.  At most out.size() bytes are copied, and at most outSize
// when it is above 0, so an empty out takes nothing.  An absent tag
// zero-fills outSize bytes (within out) and returns 0.
std::size_t GetField(ConstRecordSpan record, FieldTag tag, std::span<std::uint8_t> out,
                     std::size_t outSize = 0);
// GetField, then a NUL after the bytes copied (out keeps one byte for it).
std::size_t GetFieldString(ConstRecordSpan record, FieldTag tag, std::span<char> out,
                           std::size_t outSize = 0);
// The field as a string (up to 255 bytes); empty when absent.
std::string GetFieldText(ConstRecordSpan record, FieldTag tag);
// Inserts, replaces or deletes (length 0) the field; returns the new used
// length.  With a limit above 0 a change past the limit is refused and the
// old used length returned.  The record span bounds every change too.
std::size_t SetField(RecordSpan record, FieldTag tag, const void* data, std::size_t length,
                     std::size_t limit);
std::size_t SetFieldText(RecordSpan record, FieldTag tag, std::string_view text, std::size_t limit);
std::int32_t GetFieldInt(ConstRecordSpan record, FieldTag tag, int size);
std::size_t SetFieldInt(RecordSpan record, FieldTag tag, std::int32_t value, int size,
                        std::size_t limit);

// The tags of the record's fields, in the order it holds them.
std::vector<FieldTag> TagsInFieldList(ConstRecordSpan record);

// Puts into stored the changes that edited made to base: each field whose
// value edited changed (added, altered or taken out) and the flag byte when
// edited changed it; stored keeps everything else.  False when a field does
// not fit into stored's span.
bool MergeRecordEdit(ConstRecordSpan base, ConstRecordSpan edited, RecordSpan stored);

// The highest tag within [from, to] that the record holds, found in one
// walk; kNoField when it holds none.
FieldTag HighestFieldTagIn(ConstRecordSpan record, FieldTag from, FieldTag to);

// A record's fields found in one walk, for a reader that looks up many of
// them: each lookup gives what GetField gives, without walking the record
// again.  The record must not change while the index is used.
class RecordFieldIndex {
 public:
  explicit RecordFieldIndex(ConstRecordSpan record);
  // As GetField(record, tag, out, outSize).
  std::size_t Get(FieldTag tag, std::span<std::uint8_t> out, std::size_t outSize = 0) const;
  // The field as a string (up to 255 bytes); empty when absent.
  std::string Text(FieldTag tag) const;
  // The field's stored (scrambled) bytes; nothing when absent.
  std::optional<ConstRecordSpan> Find(FieldTag tag) const;

 private:
  struct Spot {
    std::int16_t tag;
    std::uint16_t offset;  // of the length byte
  };
  ConstRecordSpan record_;
  std::vector<Spot> spots_;  // the first field of each tag, by tag

  friend class RecordReadScope;
};

// A record that a calculation reads many times: while the object lives,
// every GetField on this thread of exactly that record (the same bytes at the
// same place and length), and every reader built on it, finds the field
// through an index made in one walk.  The record must not change meanwhile
// other than through SetField and the setters built on it, which make the
// readers walk it again.  Scopes nest.
class RecordReadScope {
 public:
  explicit RecordReadScope(ConstRecordSpan record);
  ~RecordReadScope();
  RecordReadScope(const RecordReadScope&) = delete;
  RecordReadScope& operator=(const RecordReadScope&) = delete;

  // The scope of this thread that reads exactly this record, or none.
  static const RecordFieldIndex* IndexOf(ConstRecordSpan record);
  // The record's bytes are changing: no scope reads them through an index.
  static void Changing(ConstRecordSpan bytes);

 private:
  RecordFieldIndex index_;
  bool valid_ = true;
  RecordReadScope* outer_;
};

// Little-endian helpers shared by the file formats.
inline std::uint16_t ReadU16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::int16_t ReadI16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(ReadU16(p));
}
inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
inline std::int32_t ReadI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(ReadU32(p));
}
inline void WriteU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void WriteU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
