// UTF-8 decoding for text layout. Malformed sequences decode to U+FFFD one
// byte at a time, so broken strings still lay out instead of stopping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sf {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point starting at text[i] and advances i past it.
// Precondition: i < text.size().
char32_t NextCodepoint(std::string_view text, size_t& i);
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace sf
