#include "platform/muldiv.h"

#include <gtest/gtest.h>

namespace {

struct MulDivCase {
  std::int32_t a, b, c, expected;
};

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  const MulDivCase cases[] = {
      {10, 300, 72, 42},      // 41.67: a 10-point font at 300 dpi
      {2540, 100, 600, 423},  // 423.33
      {1, 1, 2, 1},           // 0.5
      {-1, 1, 2, -1},         // -0.5
      {1, -1, 2, -1},
      {1, 1, -2, -1},
      {-1, -1, -2, -1},
      {3, 1, 2, 2},  // 1.5
      {5, 1, 4, 1},  // 1.25
      {7, 1, 4, 2},  // 1.75
      {0, -5, 3, 0},
      {960, 210, 254, 794},            // a screen sheet of 210 mm
      {2147483647, 2, 2, 2147483647},  // the intermediate needs 64 bits
  };
  for (const auto& k : cases)
    EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << " * " << k.b << " / " << k.c;
}

TEST(MulDiv, ZeroDivisorAndOverflowGiveMinusOne) {
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
  EXPECT_EQ(MulDiv(2147483647, 2, 1), -1);
  EXPECT_EQ(MulDiv(-2147483647, 3, 1), -1);
}

static_assert(MulDiv(10, 300, 72) == 42);

}  // namespace
