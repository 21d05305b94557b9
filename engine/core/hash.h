// Small non-cryptographic hashes: FNV-1a over bytes (state hashes, file
// checksums, names of saved fuzz inputs) and the home slot of a key in an
// open-addressing table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sf {

constexpr uint64_t kFnv1aOffset = 1469598103934665603ull;

// 64-bit FNV-1a of bytes, continuing from h (chain calls to hash pieces).
inline uint64_t Fnv1a(std::string_view bytes, uint64_t h = kFnv1aOffset) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Home slot of a 64-bit key in an open-addressing table of mask + 1 (a power
// of two) slots: Fibonacci hashing, taking the product's high bits.
inline size_t HashSlot(uint64_t key, size_t mask) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

}  // namespace sf
