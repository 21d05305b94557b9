// Floating-point std::to_chars for the browser build. The libc++ that ships
// with Debian's Emscripten has only the integer overloads, so a float argument
// converts to bool and hits the deleted bool overload. The web build
// force-includes this header (see CMakeLists.txt); it adds the plain
// (shortest round-trip) float and double overloads with the standard's
// result: the fewest significant digits that read back to the same value,
// printed in fixed or scientific form, whichever is shorter (fixed on a tie),
// as printf's %f / %e would print those digits. ShortestToChars is built on
// every target so desktop tests can hold it against the native to_chars.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace sf::compat {

// Shortest round-trip text of value (finite or not) into [first, last).
template <typename T>
std::to_chars_result ShortestToChars(char* first, char* last, T value) {
  char text[400];
  int length = 0;
  if (std::isnan(value)) {
    length = std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-nan" : "nan");
  } else if (std::isinf(value)) {
    length = std::snprintf(text, sizeof text, "%s", value < 0 ? "-inf" : "inf");
  } else {
    // The shortest significant digits that read back exactly.
    char sci[48];
    constexpr int kMaxDigits = std::numeric_limits<T>::max_digits10;
    for (int digits = 1; digits <= kMaxDigits; ++digits) {
      std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(value));
      T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(sci, nullptr))
                                          : static_cast<T>(std::strtod(sci, nullptr));
      if (back == value) break;
    }
    // sci is "[-]d[.ddd]e±XX": split it into sign, digit string and exponent.
    const char* p = sci;
    bool negative = *p == '-';
    if (negative) ++p;
    char mantissa[32];
    int count = 0;
    for (; *p && *p != 'e'; ++p)
      if (*p != '.') mantissa[count++] = *p;
    mantissa[count] = 0;
    int exponent = std::atoi(p + 1);
    while (count > 1 && mantissa[count - 1] == '0') mantissa[--count] = 0;

    // Scientific: d[.ddd]e±XX with at least two exponent digits.
    char scientific[48];
    int s = 0;
    if (negative) scientific[s++] = '-';
    scientific[s++] = mantissa[0];
    if (count > 1) {
      scientific[s++] = '.';
      for (int i = 1; i < count; ++i) scientific[s++] = mantissa[i];
    }
    s += std::snprintf(scientific + s, sizeof scientific - static_cast<size_t>(s), "e%c%02d",
                       exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);

    // Fixed: an integral value prints exactly (as %.0f would), otherwise the
    // same digits with the point moved and zeros filled in.
    char fixed[400];
    int f = 0;
    if (exponent >= count - 1) {
      f = std::snprintf(fixed, sizeof fixed, "%.0f", static_cast<double>(value));
    } else {
      if (negative) fixed[f++] = '-';
      if (exponent < 0) {
        fixed[f++] = '0';
        fixed[f++] = '.';
        for (int i = 0; i < -exponent - 1; ++i) fixed[f++] = '0';
        for (int i = 0; i < count; ++i) fixed[f++] = mantissa[i];
      } else {
        for (int i = 0; i < count; ++i) {
          if (i == exponent + 1) fixed[f++] = '.';
          fixed[f++] = mantissa[i];
        }
      }
      fixed[f] = 0;
    }
    const char* chosen = f <= s ? fixed : scientific;
    length = static_cast<int>(std::strlen(chosen));
    std::memcpy(text, chosen, static_cast<size_t>(length) + 1);
  }
  if (length > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<size_t>(length));
  return {first + length, std::errc()};
}

}  // namespace sf::compat

#ifdef __EMSCRIPTEN__
namespace std {
inline to_chars_result to_chars(char* first, char* last, float value) {
  return ::sf::compat::ShortestToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return ::sf::compat::ShortestToChars(first, last, value);
}
}  // namespace std

#endif
