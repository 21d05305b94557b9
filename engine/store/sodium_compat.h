// The handful of libsodium calls the integrity-checked store makes, for the
// browser build where libsodium is not available: HMAC-SHA256 over our own
// SHA-256, hex conversion with libsodium's contract, constant-time compare,
// wiping, and uniform random numbers from the browser's crypto source
// (std::random_device reads crypto.getRandomValues under Emscripten).
//
// The functions live in sf::sodium_compat and are made visible to the
// including file by a using-directive, so a desktop test can include this
// next to <sodium.h> and compare the two by qualified name.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "engine/store/hmac_sha256.h"

#ifndef crypto_auth_hmacsha256_BYTES
#define crypto_auth_hmacsha256_BYTES 32U
#endif

namespace sf::sodium_compat {

struct crypto_auth_hmacsha256_state {
  HmacSha256 mac{nullptr, 0};
};

inline int sodium_init() { return 0; }

inline int crypto_auth_hmacsha256_init(crypto_auth_hmacsha256_state* state, const unsigned char* key,
                                       size_t keylen) {
  state->mac = HmacSha256(key, keylen);
  return 0;
}

inline int crypto_auth_hmacsha256_update(crypto_auth_hmacsha256_state* state, const unsigned char* in,
                                         unsigned long long inlen) {
  state->mac.Update(in, static_cast<size_t>(inlen));
  return 0;
}

inline int crypto_auth_hmacsha256_final(crypto_auth_hmacsha256_state* state, unsigned char* out) {
  HmacSha256::Digest d = state->mac.Final();
  for (size_t i = 0; i < d.size(); ++i) out[i] = d[i];
  return 0;
}

inline void sodium_memzero(void* pnt, size_t len) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(pnt);
  for (size_t i = 0; i < len; ++i) p[i] = 0;
}

// 0 when equal, -1 otherwise; the time taken does not depend on where they differ.
inline int sodium_memcmp(const void* b1, const void* b2, size_t len) {
  const auto* a = static_cast<const volatile unsigned char*>(b1);
  const auto* b = static_cast<const volatile unsigned char*>(b2);
  unsigned char diff = 0;
  for (size_t i = 0; i < len; ++i) diff |= a[i] ^ b[i];
  return diff == 0 ? 0 : -1;
}

// Lower-case hex with a terminating NUL; hex_maxlen must be at least 2 * bin_len + 1.
inline char* sodium_bin2hex(char* hex, size_t hex_maxlen, const unsigned char* bin, size_t bin_len) {
  static const char kDigits[] = "0123456789abcdef";
  if (hex_maxlen < 1 || (hex_maxlen - 1) / 2 < bin_len) {
    if (hex_maxlen > 0) hex[0] = 0;
    return hex;
  }
  for (size_t i = 0; i < bin_len; ++i) {
    hex[2 * i] = kDigits[bin[i] >> 4];
    hex[2 * i + 1] = kDigits[bin[i] & 15];
  }
  hex[2 * bin_len] = 0;
  return hex;
}

// Parses hex digits (either case) up to the first other character; characters
// in `ignore` are skipped between pairs. Returns -1 when the output would not
// fit, a pair is left incomplete, or (without hex_end) not all input was used.
inline int sodium_hex2bin(unsigned char* bin, size_t bin_maxlen, const char* hex, size_t hex_len,
                          const char* ignore, size_t* bin_len, const char** hex_end) {
  size_t binPos = 0, hexPos = 0;
  int ret = 0;
  bool high = true;
  unsigned char acc = 0;
  while (hexPos < hex_len) {
    char c = hex[hexPos];
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) {
      // strchr also matches the terminator, so a NUL byte is skipped too, as libsodium does.
      if (!ignore || !high || std::strchr(ignore, c) == nullptr) break;
      ++hexPos;
      continue;
    }
    if (binPos >= bin_maxlen) {
      ret = -1;
      errno = ERANGE;
      break;
    }
    if (high) {
      acc = static_cast<unsigned char>(v << 4);
    } else {
      bin[binPos++] = static_cast<unsigned char>(acc | v);
    }
    high = !high;
    ++hexPos;
  }
  if (!high) {
    --hexPos;
    errno = EINVAL;
    ret = -1;
  }
  if (ret != 0) binPos = 0;
  if (hex_end) {
    *hex_end = hex + hexPos;
  } else if (hexPos != hex_len) {
    errno = EINVAL;
    ret = -1;
  }
  if (bin_len) *bin_len = binPos;
  return ret;
}

// Uniform in [0, upper_bound); 0 when upper_bound < 2.
inline uint32_t randombytes_uniform(uint32_t upper_bound) {
  if (upper_bound < 2) return 0;
  static std::random_device device;
  return std::uniform_int_distribution<uint32_t>(0, upper_bound - 1)(device);
}

}  // namespace sf::sodium_compat

using namespace sf::sodium_compat;  // NOLINT: stands in for <sodium.h>'s global names
