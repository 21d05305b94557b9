// The browser build's floating-point to_chars (its libc++ has none), held
// against the native one: the same shortest round-trip text for every value.
#include "platform/web/compat/float_to_chars.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The native to_chars supplies the expected text, so no strings are written out by hand. Neither
// function ends its output with a null, which is why the strings are built from the returned end
// pointers.
template <typename T>
void ExpectSameText(T value) {
  char native[512], mine[512];
  auto a = std::to_chars(native, native + sizeof native, value);
  auto b = sf::compat::ShortestToChars(mine, mine + sizeof mine, value);
  ASSERT_EQ(a.ec, std::errc());
  ASSERT_EQ(b.ec, std::errc());
  EXPECT_EQ(std::string(mine, b.ptr), std::string(native, a.ptr));
}

TEST(WebFloatToChars, EdgeValuesPrintAsNativeToChars) {
  using F = std::numeric_limits<float>;
  using D = std::numeric_limits<double>;
  // Shortest text switches between notations by length: 0.001 takes five characters either way and
  // stays fixed, while 0.0001 needs six and becomes 1e-04.
  for (float f : {0.0f,     -0.0f,           1.0f,     -1.5f,       0.1f,          0.25f,         1e6f,
                  1e7f,     1e-4f,           1e-5f,    123456.0f,   100.0f,        0.001f,        16777216.0f,
                  F::min(), F::denorm_min(), F::max(), F::lowest(), F::infinity(), -F::infinity()})
    ExpectSameText(f);
  for (double d : {0.0, 0.1, 1e21, 1e22, 123456789012345678.0, 5e-324, D::min(), D::max(), -D::infinity()})
    ExpectSameText(d);
}

TEST(WebFloatToChars, RandomBitPatternsPrintAsNativeToChars) {
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    uint32_t u = static_cast<uint32_t>(rng());
    float f;
    // Copying bits instead of converting a number spreads the values over the whole exponent
    // range, including subnormals and infinities.
    std::memcpy(&f, &u, sizeof f);
    if (f != f) continue;  // NaN spelling is left to the implementation
    ExpectSameText(f);
    uint64_t w = rng();
    double d;
    std::memcpy(&d, &w, sizeof d);
    if (d != d) continue;
    ExpectSameText(d);
  }
}

TEST(WebFloatToChars, ReportsATooSmallBuffer) {
  char buf[4];
  auto r = sf::compat::ShortestToChars(buf, buf + sizeof buf, 0.125f);  // "0.125" needs 5
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  // As with std::to_chars, a failed call returns the end of the buffer.
  EXPECT_EQ(r.ptr, buf + sizeof buf);
}

}  // namespace
