// Arithmetic for numbers that come from outside the game's control (a saved
// value, a driver command, authored content) and may sit at the ends of
// their type: each result is the exact one when it fits and the nearest end
// of the type when it does not, never undefined behaviour.
//   SaturatingAdd(INT_MAX, 1) == INT_MAX      SaturatingSub(INT_MIN, 1) == INT_MIN
//   SaturatingToInt(1e30f) == INT_MAX         SaturatingToInt(NaN) == 0
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace sf {

template <typename T>
constexpr T SaturatingAdd(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T out{};
  if (!__builtin_add_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>)
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  return std::numeric_limits<T>::max();
}

template <typename T>
constexpr T SaturatingSub(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T out{};
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>)
    return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  return std::numeric_limits<T>::min();
}

template <typename T>
constexpr T SaturatingMul(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T out{};
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>)
    return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  return std::numeric_limits<T>::max();
}

// The float truncated toward zero, as static_cast<int> does where it is
// defined; the nearest end of int beyond it, and 0 for NaN.
inline int SaturatingToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace sf
