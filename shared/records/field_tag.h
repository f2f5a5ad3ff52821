// A field tag: the number of a field in a record (i16, as the record stores
// it).  A type of its own, so that a call can never take a tag for a table
// id, a record id or a field size.  The tags the code reads are named in one
// catalogue per table (shared/records/*_fields.h).
#pragma once

#include <compare>
#include <cstdint>

class FieldTag {
 public:
  constexpr FieldTag() = default;
  constexpr explicit FieldTag(std::int16_t number) : number_(number) {}

  constexpr std::int16_t Number() const { return number_; }
  constexpr bool IsNone() const { return number_ == 0; }

  // The tag n places after this one, for fields numbered in a run (the days
  // of a month, the items of a payslip).
  constexpr FieldTag operator+(int n) const { return FieldTag(std::int16_t(number_ + n)); }
  constexpr FieldTag& operator++() {
    ++number_;
    return *this;
  }
  // How many places this tag lies after the other.
  constexpr int operator-(FieldTag other) const { return number_ - other.number_; }

  friend constexpr bool operator==(FieldTag, FieldTag) = default;
  friend constexpr auto operator<=>(FieldTag, FieldTag) = default;

 private:
  std::int16_t number_ = 0;
};

// A tag shows as its number (in test messages and logs).
template <class Stream>
auto operator<<(Stream& out, FieldTag tag) -> decltype(out << tag.Number()) {
  return out << tag.Number();
}

// No tag: field 0 is never stored.
inline constexpr FieldTag kNoField{};
