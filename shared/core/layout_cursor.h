// Fixed byte layouts: every structure kept at fixed offsets, little-endian,
// in a file or in a field of a record, is described once, by a layout: a
// generic lambda that walks its fields with a cursor.  The one description
// both reads and writes the structure:
//
//   constexpr auto kEntryLayout = [](auto& io, auto& e) {
//     io.At(0).U32(e.employee);
//     io.At(4).U16(e.year);
//     io.At(6).Zero(2);  // unused
//     io.End();
//   };
//
//   void StoreEntry(const Entry& e, std::span<std::uint8_t, 8> bytes) {
//     WriteLayout(kEntryLayout, e, bytes);
//   }
//   Entry ParseEntry(std::span<const std::uint8_t, 8> bytes) {
//     return ReadLayout<Entry>(kEntryLayout, bytes);
//   }
//
// Writing, the cursor stores each field of a const structure; reading, it
// fills them.  The fields follow one another: At(offset) states where the
// next one lies and End() that the layout covers the whole image, so a layout
// that disagrees with its documented offsets fails its tests (assertions of
// the debug build).  The image is a fixed-size span, so its size is part of
// the API; the cursor never reaches past it.  A structure nested in another
// is walked by its own layout on Sub(size).
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A zero-terminated Windows-1251 text of fixed width, kept byte for byte
// (bytes after the terminator survive a load and a save).
template <std::size_t N>
struct FixedText {
  std::array<char, N> bytes{};

  // The text up to the first zero byte.
  std::string str() const {
    std::size_t n = 0;
    while (n < N && bytes[n] != 0) ++n;
    return std::string(bytes.data(), n);
  }
  // Zero-fills the field and copies at most N - 1 bytes of the text.
  void assign(std::string_view text) {
    bytes.fill(0);
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) bytes[i] = text[i];
  }
  bool operator==(const FixedText&) const = default;
};

template <bool Writing>
class LayoutCursor {
 public:
  using Byte = std::conditional_t<Writing, std::uint8_t, const std::uint8_t>;
  // A field of the structure: read from when writing, written to when
  // reading.
  template <class T>
  using Field = std::conditional_t<Writing, const T&, T&>;

  template <std::size_t N>
  explicit LayoutCursor(std::span<Byte, N> image) : image_(image) {
    static_assert(N != std::dynamic_extent, "a layout has a fixed size");
  }
  template <std::size_t N>
  requires Writing explicit LayoutCursor(std::array<std::uint8_t, N>& image) : image_(image) {}
  template <std::size_t N>
  requires(!Writing) explicit LayoutCursor(const std::array<std::uint8_t, N>& image)
      : image_(image) {}

  // The next field lies at the offset.
  LayoutCursor& At([[maybe_unused]] std::size_t offset) {
    assert(pos_ == offset);
    return *this;
  }
  // Every byte of the image has been walked.
  void End() const { assert(pos_ == image_.size()); }
  std::size_t Offset() const { return pos_; }

  void U8(Field<std::uint8_t> v) { Integer<std::uint8_t>(v); }
  // A byte whose bits are switches of their own.
  void Flags(Field<std::uint8_t> v) { Integer<std::uint8_t>(v); }
  void U16(Field<std::uint16_t> v) { Integer<std::uint16_t>(v); }
  void I16(Field<std::int16_t> v) { Integer<std::int16_t>(v); }
  void U32(Field<std::uint32_t> v) { Integer<std::uint32_t>(v); }
  void I32(Field<std::int32_t> v) { Integer<std::int32_t>(v); }
  // IEEE single precision, as its 32 bits.
  void F32(Field<float> v) {
    std::uint32_t bits = 0;
    if constexpr (Writing) bits = std::bit_cast<std::uint32_t>(v);
    Integer<std::uint32_t>(bits);
    if constexpr (!Writing) v = std::bit_cast<float>(bits);
  }
  // IEEE double precision, as its 64 bits.
  void F64(Field<double> v) {
    std::uint64_t bits = 0;
    if constexpr (Writing) bits = std::bit_cast<std::uint64_t>(v);
    Integer<std::uint64_t>(bits);
    if constexpr (!Writing) v = std::bit_cast<double>(bits);
  }
  // Bytes kept as they are (a std::array<std::uint8_t, N>).
  template <class Array>
  void Bytes(Array& bytes) {
    static_assert(std::is_same_v<std::remove_const_t<typename Array::value_type>, std::uint8_t>);
    for (auto& b : bytes) U8(b);
  }
  // A FixedText<N>.
  template <class Fixed>
  void Text(Fixed& text) {
    for (auto& c : text.bytes) {
      auto b = static_cast<std::uint8_t>(c);
      U8(b);
      if constexpr (!Writing) c = static_cast<char>(b);
    }
  }
  // Unused bytes: written as zeros, passed over when read.
  void Zero(std::size_t count) {
    Reach(count);
    if constexpr (Writing)
      for (std::size_t i = 0; i < count; ++i) image_[pos_ + i] = 0;
    pos_ += count;
  }
  // The next size bytes as an image of their own, for a structure nested in
  // this one; the cursor moves past them.
  LayoutCursor Sub(std::size_t size) {
    Reach(size);
    LayoutCursor sub(image_.subspan(pos_, size));
    pos_ += size;
    return sub;
  }

 private:
  explicit LayoutCursor(std::span<Byte> image) : image_(image) {}

  void Reach([[maybe_unused]] std::size_t count) const { assert(pos_ + count <= image_.size()); }
  template <class T>
  void Integer(Field<T> v) {
    using U = std::make_unsigned_t<T>;
    Reach(sizeof(T));
    if constexpr (Writing) {
      const auto u = static_cast<U>(v);
      for (std::size_t i = 0; i < sizeof(T); ++i)
        image_[pos_ + i] = static_cast<std::uint8_t>(u >> (8 * i));
    } else {
      U u = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i)
        u = static_cast<U>(u | (U(image_[pos_ + i]) << (8 * i)));
      v = static_cast<T>(u);
    }
    pos_ += sizeof(T);
  }

  std::span<Byte> image_;
  std::size_t pos_ = 0;
};

// Walks a layout to learn where its fields lie, each as [begin, end): a
// number, a text or an array of bytes is one field.  For a write that puts
// the fields its writer changed over those of the file as it is.
class LayoutFieldSpans {
 public:
  using Span = std::pair<std::size_t, std::size_t>;

  LayoutFieldSpans& At([[maybe_unused]] std::size_t offset) {
    assert(pos_ == offset);
    return *this;
  }
  void End() const {}
  std::size_t Offset() const { return pos_; }
  template <class T>
  void U8(const T&) {
    Add(1);
  }
  // A byte of switches: one field, each bit its own unit of a merge.
  template <class T>
  void Flags(const T&) {
    flagBytes_.push_back(pos_);
    Add(1);
  }
  template <class T>
  void U16(const T&) {
    Add(2);
  }
  template <class T>
  void I16(const T&) {
    Add(2);
  }
  template <class T>
  void U32(const T&) {
    Add(4);
  }
  template <class T>
  void I32(const T&) {
    Add(4);
  }
  template <class T>
  void F32(const T&) {
    Add(4);
  }
  template <class T>
  void F64(const T&) {
    Add(8);
  }
  template <class Array>
  void Bytes(const Array& bytes) {
    Add(bytes.size());
  }
  template <class Fixed>
  void Text(const Fixed& text) {
    Add(text.bytes.size());
  }
  void Zero(std::size_t count) { Add(count); }

  const std::vector<Span>& Spans() const { return spans_; }
  const std::vector<std::size_t>& FlagBytes() const { return flagBytes_; }

 private:
  void Add(std::size_t size) {
    spans_.emplace_back(pos_, pos_ + size);
    pos_ += size;
  }
  std::size_t pos_ = 0;
  std::vector<Span> spans_;
  std::vector<std::size_t> flagBytes_;
};

// The layout of a structure walked for where its fields lie.
template <class T, class Layout>
LayoutFieldSpans LayoutFieldsOf(const Layout& layout) {
  LayoutFieldSpans io;
  T value{};
  layout(io, value);
  return io;
}

// The fields of a structure's layout, in order.
template <class T, class Layout>
std::vector<LayoutFieldSpans::Span> FieldSpansOf(const Layout& layout) {
  return LayoutFieldsOf<T>(layout).Spans();
}

// The offsets of the layout's bytes of switches (Flags), in order.
template <class T, class Layout>
std::vector<std::size_t> FlagBytesOf(const Layout& layout) {
  return LayoutFieldsOf<T>(layout).FlagBytes();
}

using LayoutReader = LayoutCursor<false>;
using LayoutWriter = LayoutCursor<true>;

// The N bytes at the offset of a longer buffer (a vector, an array, a span)
// as a fixed-size span, for one structure among several; the buffer holds
// them.
template <std::size_t N, class Buffer>
auto SpanAt(Buffer& buffer, std::size_t offset) {
  const auto all = std::span(buffer);
  assert(offset <= all.size() && N <= all.size() - offset);
  return all.subspan(offset).template first<N>();
}

// Stores the value into the image (a fixed-size span or array) by its
// layout.
template <class Layout, class T, class Image>
void WriteLayout(const Layout& layout, const T& value, Image&& image) {
  LayoutWriter io{std::span(image)};
  layout(io, value);
}

// The value read from the image (a fixed-size span or array) by its layout;
// the fields the layout does not walk keep their defaults.
template <class T, class Layout, class Image>
T ReadLayout(const Layout& layout, const Image& image) {
  T value{};
  LayoutReader io{std::span(image)};
  layout(io, value);
  return value;
}
