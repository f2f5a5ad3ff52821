// The little-endian image of a settings record: a cursor walks the fields one
// after another, writing them to an image or reading them from one, and
// checks that each lands at its documented offset.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "shared/settings/settings.h"

template <bool Writing>
class ImageCursor {
  using Byte = std::conditional_t<Writing, std::uint8_t, const std::uint8_t>;
  template <class T>
  using Ref = std::conditional_t<Writing, const T&, T&>;

 public:
  explicit ImageCursor(std::span<Byte> image) : image_(image) {}

  ImageCursor& At(std::size_t offset) {
    assert(pos_ == offset);
    (void)offset;
    return *this;
  }
  void U8(Ref<std::uint8_t> v) {
    if constexpr (Writing)
      image_[pos_] = v;
    else
      v = image_[pos_];
    ++pos_;
  }
  void U16(Ref<std::uint16_t> v) { Integer<std::uint16_t>(v); }
  void I32(Ref<std::int32_t> v) { Integer<std::int32_t>(v); }
  template <std::size_t N>
  void Bytes(Ref<std::array<std::uint8_t, N>> bytes) {
    for (auto& b : bytes) U8(b);
  }
  template <std::size_t N>
  void Text(Ref<FixedText<N>> text) {
    for (auto& c : text.bytes) {
      std::uint8_t b = static_cast<std::uint8_t>(c);
      U8(b);
      if constexpr (!Writing) c = static_cast<char>(b);
    }
  }
  void Font(Ref<LayoutFont> f) {
    Text<32>(f.face);
    U16(f.size);
    U8(f.style);
  }

 private:
  template <class T>
  void Integer(Ref<T> v) {
    using U = std::make_unsigned_t<T>;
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

// Margins and page size, common to both layouts.
template <class Io, class Layout>
void PageFields(Io& io, Layout& l) {
  io.I32(l.leftMargin);
  io.I32(l.rightMargin);
  io.I32(l.topMargin);
  io.I32(l.bottomMargin);
  io.I32(l.pageWidth);
  io.I32(l.pageHeight);
}

template <class Io, class Layout>
void PrintLayoutFields(Io& io, Layout& l) {
  io.I32(l.reserved);
  PageFields(io, l);
  io.Font(l.font);
}
