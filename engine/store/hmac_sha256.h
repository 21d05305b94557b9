// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104) for the browser build,
// which has no libsodium. Header-only so the desktop test suite can check it
// against libsodium without building the web sources.
//
// Both are streaming: any number of Update calls, then one Final. Final
// leaves the object spent; construct a new one for the next message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sf {

// Hashes a message fed in pieces, and builds a keyed digest from two such hashes. Bytes are copied
// to block_ only to start or complete a partial block; whole blocks are compressed straight from
// the caller's memory into state_, and Final pads the rest and reads the digest out of state_.
// HmacSha256 primes two Sha256 objects with one key-derived block each: the message then goes to
// inner_, whose digest becomes the last input of outer_.
class Sha256 {
 public:
  static constexpr size_t kDigestBytes = 32;
  static constexpr size_t kBlockBytes = 64;
  using Digest = std::array<uint8_t, kDigestBytes>;

  Sha256() = default;

  void Update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    totalBytes_ += size;
    if (fill_ > 0) {
      // With 60 bytes waiting and 10 arriving, take is 4: the block is compressed and the other 6
      // bytes end up at the start of block_.
      size_t take = kBlockBytes - fill_ < size ? kBlockBytes - fill_ : size;
      std::memcpy(block_ + fill_, p, take);
      fill_ += take;
      p += take;
      size -= take;
      // All input is used up here. Falling through would set fill_ to 0 and lose the waiting
      // bytes.
      if (fill_ < kBlockBytes) return;
      Compress(block_);
      fill_ = 0;
    }
    for (; size >= kBlockBytes; p += kBlockBytes, size -= kBlockBytes) Compress(p);
    std::memcpy(block_, p, size);
    fill_ = size;
  }

  Digest Final() {
    // Padding: 0x80, zeros up to 56 mod 64, then the message length in bits, big-endian.
    uint64_t bits = totalBytes_ * 8;
    // Update leaves fill_ below 64, so there is room for this byte.
    block_[fill_++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes waiting, fill_ is now 56 and it fits; with
    // 56 it is 57, so this block is closed and the length goes into an extra one.
    if (fill_ > kBlockBytes - 8) {
      std::memset(block_ + fill_, 0, kBlockBytes - fill_);
      Compress(block_);
      fill_ = 0;
    }
    std::memset(block_ + fill_, 0, kBlockBytes - 8 - fill_);
    for (int i = 0; i < 8; ++i) block_[kBlockBytes - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    Compress(block_);
    Digest out{};
    for (size_t i = 0; i < 8; ++i)
      for (size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
    // Must follow the copy into out, since it zeroes state_. It does not restore the starting
    // values, fill_ or totalBytes_.
    Wipe();
    return out;
  }

  // Clears the message-dependent state.
  void Wipe() {
    // Writes through volatile are kept even though nothing reads the memory again; a plain memset
    // could be optimised away.
    volatile uint8_t* b = block_;
    for (size_t i = 0; i < kBlockBytes; ++i) b[i] = 0;
    volatile uint32_t* s = state_;
    for (size_t i = 0; i < 8; ++i) s[i] = 0;
  }

 private:
  // n must be 1 to 31: at 0 the left shift would be by 32, which is undefined.
  static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void Compress(const uint8_t* chunk) {
    static constexpr uint32_t kRound[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t w[64];
    // Building words from single bytes gives the same result on any host byte order and needs no
    // alignment of chunk.
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<uint32_t>(chunk[4 * i]) << 24 | static_cast<uint32_t>(chunk[4 * i + 1]) << 16 |
             static_cast<uint32_t>(chunk[4 * i + 2]) << 8 | static_cast<uint32_t>(chunk[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      // t1 and t2 are taken from the old a to h, so both come before the shift below, which runs
      // from h down so that each variable is read before it is overwritten.
      uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding to the previous state chains the blocks; the unsigned sums wrap modulo 2^32 as the
    // algorithm requires.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }

  uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block_[kBlockBytes] = {};
  size_t fill_ = 0;  // bytes waiting in block_
  // Counts compressed bytes too, because the padding holds the length of the whole message.
  uint64_t totalBytes_ = 0;
};

class HmacSha256 {
 public:
  static constexpr size_t kBytes = Sha256::kDigestBytes;
  using Digest = Sha256::Digest;

  // Keys longer than a block are hashed first, shorter ones zero-padded.
  HmacSha256(const void* key, size_t keySize) {
    uint8_t padded[Sha256::kBlockBytes] = {};
    // A 64-byte key is used as it is; a 65-byte key becomes its 32-byte digest followed by 32
    // zeros.
    if (keySize > Sha256::kBlockBytes) {
      Sha256 k;
      k.Update(key, keySize);
      Sha256::Digest d = k.Final();
      std::memcpy(padded, d.data(), d.size());
    } else if (keySize > 0) {
      std::memcpy(padded, key, keySize);
    }
    uint8_t pad[Sha256::kBlockBytes];
    // Each pad is exactly one block, so Update compresses it at once and the key itself is not
    // needed after construction.
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = padded[i] ^ 0x36;
    inner_.Update(pad, sizeof pad);
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = padded[i] ^ 0x5c;
    outer_.Update(pad, sizeof pad);
    volatile uint8_t* v = padded;
    for (size_t i = 0; i < sizeof padded; ++i) v[i] = 0;
    v = pad;
    for (size_t i = 0; i < sizeof pad; ++i) v[i] = 0;
  }

  void Update(const void* data, size_t size) { inner_.Update(data, size); }

  Digest Final() {
    Digest innerDigest = inner_.Final();
    // outer_ already holds its pad, so it hashes 64 + 32 = 96 bytes whatever the message length.
    outer_.Update(innerDigest.data(), innerDigest.size());
    return outer_.Final();
  }

  // One-shot convenience.
  static Digest Mac(const void* key, size_t keySize, const void* data, size_t size) {
    HmacSha256 h(key, keySize);
    h.Update(data, size);
    return h.Final();
  }

 private:
  Sha256 inner_, outer_;
};

}  // namespace sf
