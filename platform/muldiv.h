// MulDiv: a × b / c with a 64-bit intermediate, rounded to the nearest whole
// number with halves away from zero, as the Windows call of that name that
// the page arithmetic, the declarations and the spread amounts are written
// against.  -1 when c is 0 or the result does not fit 32 bits.
#pragma once

#include <cstdint>
#include <limits>

constexpr std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  std::int64_t product = std::int64_t(a) * b;
  std::int64_t divisor = c;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  const std::int64_t half = divisor / 2;
  const std::int64_t result = product < 0 ? (product - half) / divisor : (product + half) / divisor;
  if (result > std::numeric_limits<std::int32_t>::max() ||
      result < std::numeric_limits<std::int32_t>::min())
    return -1;
  return static_cast<std::int32_t>(result);
}
