#include "shared/core/layout_cursor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

struct Inner {
  std::uint16_t a = 0;
  std::uint8_t b = 0;
  bool operator==(const Inner&) const = default;
};

struct Sample {
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::int16_t i16 = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  float f32 = 0;
  std::array<std::uint8_t, 2> raw{};
  FixedText<5> text;
  Inner inner;
  bool operator==(const Sample&) const = default;
};

constexpr auto kInnerLayout = [](auto& io, auto& v) {
  io.At(0).U16(v.a);
  io.At(2).U8(v.b);
  io.End();
};

constexpr auto kSampleLayout = [](auto& io, auto& s) {
  io.At(0).U8(s.u8);
  io.At(1).U16(s.u16);
  io.At(3).I16(s.i16);
  io.At(5).U32(s.u32);
  io.At(9).I32(s.i32);
  io.At(13).F32(s.f32);
  io.At(17).Bytes(s.raw);
  io.At(19).Zero(2);
  io.At(21).Text(s.text);
  auto inner = io.At(26).Sub(3);
  kInnerLayout(inner, s.inner);
  io.End();
};

constexpr std::size_t kSampleSize = 29;

Sample Filled() {
  Sample s;
  s.u8 = 0xA1;
  s.u16 = 0x0302;
  s.i16 = -2;
  s.u32 = 0x07060504;
  s.i32 = -100000;
  s.f32 = 1.5f;
  s.raw = {0x11, 0x22};
  s.text.bytes = {'A', 'b', 0, 'x', 'y'};  // bytes after the terminator are kept
  s.inner = {0x0908, 0x0A};
  return s;
}

TEST(LayoutCursor, WritesEachFieldLittleEndianAtItsOffset) {
  std::array<std::uint8_t, kSampleSize> bytes;
  bytes.fill(0xEE);
  WriteLayout(kSampleLayout, Filled(), bytes);
  const std::array<std::uint8_t, kSampleSize> expected = {
      0xA1, 0x02, 0x03, 0xFE, 0xFF, 0x04, 0x05, 0x06, 0x07, 0x60, 0x79, 0xFE, 0xFF, 0x00, 0x00,
      0xC0, 0x3F, 0x11, 0x22, 0x00, 0x00, 'A',  'b',  0x00, 'x',  'y',  0x08, 0x09, 0x0A};
  EXPECT_EQ(bytes, expected);
}

TEST(LayoutCursor, ReadsBackWhatItWrote) {
  std::array<std::uint8_t, kSampleSize> bytes{};
  WriteLayout(kSampleLayout, Filled(), bytes);
  EXPECT_EQ(ReadLayout<Sample>(kSampleLayout, bytes), Filled());
  EXPECT_EQ(ReadLayout<Sample>(kSampleLayout, std::span<const std::uint8_t, kSampleSize>(bytes)),
            Filled());
}

TEST(LayoutCursor, UnusedBytesAreWrittenAsZerosAndPassedOverWhenRead) {
  std::array<std::uint8_t, kSampleSize> bytes{};
  WriteLayout(kSampleLayout, Filled(), bytes);
  bytes[19] = 0x55;
  bytes[20] = 0x66;
  EXPECT_EQ(ReadLayout<Sample>(kSampleLayout, bytes), Filled());
}

TEST(LayoutCursor, SpanAtTakesOneStructureOfSeveral) {
  std::vector<std::uint8_t> buffer(2 * kSampleSize);
  Sample second = Filled();
  second.u32 = 42;
  WriteLayout(kSampleLayout, Filled(), SpanAt<kSampleSize>(buffer, 0));
  WriteLayout(kSampleLayout, second, SpanAt<kSampleSize>(buffer, kSampleSize));
  const std::vector<std::uint8_t>& file = buffer;
  EXPECT_EQ(ReadLayout<Sample>(kSampleLayout, SpanAt<kSampleSize>(file, 0)), Filled());
  EXPECT_EQ(ReadLayout<Sample>(kSampleLayout, SpanAt<kSampleSize>(file, kSampleSize)), second);
}

}  // namespace
