// The browser build's SHA-256 / HMAC-SHA256 and the libsodium stand-ins the
// integrity store uses there, checked on the desktop against the published
// test vectors and against libsodium itself. The stand-ins share libsodium's
// names, so libsodium is always called as ::name here.
#include "engine/store/hmac_sha256.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>
#include <vector>

#include "engine/store/sodium_compat.h"

namespace {

// Writes two lowercase digits per byte, high half first, so 0x0f becomes "0f" and the result
// compares directly with the published digests.
std::string Hex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Takes the arrays returned by Final() and Mac(). N is deduced, so the length can't disagree with
// the data.
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& d) {
  return Hex(d.data(), d.size());
}

// Takes ints so that plain numbers can be listed in braces; a list of char would need a cast for
// each one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

class WebHmacSha256 : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test. sodium_init returns 1 if the library was already
  // initialised and -1 on failure, so anything from 0 up is fine.
  static void SetUpTestSuite() { ASSERT_GE(::sodium_init(), 0); }
};

TEST_F(WebHmacSha256, Sha256MatchesFips180Examples) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The 56-byte message is the padding edge: with the 0x80 byte and the 8-byte length it needs 65
  // bytes, one more than a block holds, so a second block is hashed. The million-byte message runs
  // through many blocks.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    sf::Sha256 h;
    h.Update(c.message.data(), c.message.size());
    EXPECT_EQ(Hex(h.Final()), c.digest) << "message of " << c.message.size() << " bytes";
  }
}

TEST_F(WebHmacSha256, MatchesRfc4231TestCases) {
  struct Case {
    std::string key, data;
    const char* mac;  // case 5 publishes only the first 128 bits
  };
  const std::string key4 =
      Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25});
  // Keep the rows in the RFC's order, because the failure message takes the case number from the
  // position.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {key4, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
       "to "
       "be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  int n = 1;
  for (const Case& c : cases) {
    std::string mac = Hex(sf::HmacSha256::Mac(c.key.data(), c.key.size(), c.data.data(), c.data.size()));
    std::string expected = c.mac;
    // Compares only as many digits as the row gives: 32 for the truncated case 5, all 64 for the
    // others.
    EXPECT_EQ(mac.substr(0, expected.size()), expected) << "RFC 4231 test case " << n;
    ++n;
  }
}

// Key lengths around the 64-byte block, messages around the padding edges
// (55/56/64 bytes), fed in uneven pieces: the same MAC as libsodium.
TEST_F(WebHmacSha256, MatchesLibsodiumForAnyKeyMessageAndSplit) {
  // A fixed seed repeats the same keys, messages and splits on every run, so a failure can be
  // reproduced. Adding a size to either list changes the random data of the combinations after it.
  std::mt19937 rng(7);
  const size_t keySizes[] = {0, 1, 31, 32, 63, 64, 65, 127, 128, 200};
  // 55 bytes plus 9 bytes of padding fill one 64-byte block exactly, while 56 spill into another;
  // 119 and 120 do the same one block later. HMAC hashes a full 64-byte key block first, which
  // leaves these edges where they are.
  const size_t messageSizes[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000};
  for (size_t ks : keySizes) {
    for (size_t ms : messageSizes) {
      // One spare byte so an empty key or message still has a valid pointer
      // (libsodium declares its pointer arguments non-null).
      std::vector<unsigned char> keyBuf(ks + 1), msgBuf(ms + 1);
      for (auto& b : keyBuf) b = static_cast<unsigned char>(rng());
      for (auto& b : msgBuf) b = static_cast<unsigned char>(rng());
      // Carries the real length without the spare byte, so an empty key or message is passed as a
      // valid pointer with size 0. It does not own the bytes; the two vectors must outlive it.
      struct View {
        unsigned char* p;
        size_t n;
        unsigned char* data() const { return p; }
        size_t size() const { return n; }
      } key{keyBuf.data(), ks}, msg{msgBuf.data(), ms};

      unsigned char expected[crypto_auth_hmacsha256_BYTES];
      ::crypto_auth_hmacsha256_state ref;
      ::crypto_auth_hmacsha256_init(&ref, key.data(), key.size());
      ::crypto_auth_hmacsha256_update(&ref, msg.data(), msg.size());
      ::crypto_auth_hmacsha256_final(&ref, expected);

      sf::HmacSha256 mine(key.data(), key.size());
      // Pieces are 0 to 69 bytes long, so some are empty and some are longer than a block. An
      // empty piece leaves the position alone and the loop draws again. For a 65-byte message,
      // draws of 50 and 30 give pieces of 50 and 15. An empty message gets no Update call at all.
      for (size_t at = 0; at < ms;) {
        size_t piece = std::min<size_t>(ms - at, rng() % 70);
        mine.Update(msg.data() + at, piece);
        at += piece;
      }
      EXPECT_EQ(Hex(mine.Final()), Hex(expected, sizeof expected))
          << "key " << ks << " bytes, message " << ms;
    }
  }
}

// The stand-ins keep libsodium's contracts, which the integrity store relies on.
TEST_F(WebHmacSha256, SodiumStandInsBehaveAsLibsodium) {
  const std::string key = "private-key-material_ABCDEFGH", message = "int_12345";
  unsigned char a[crypto_auth_hmacsha256_BYTES], b[crypto_auth_hmacsha256_BYTES];
  ::crypto_auth_hmacsha256_state ref;
  ::crypto_auth_hmacsha256_init(&ref, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  ::crypto_auth_hmacsha256_update(&ref, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
  ::crypto_auth_hmacsha256_final(&ref, a);
  sf::sodium_compat::crypto_auth_hmacsha256_state st;
  sf::sodium_compat::crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()),
                                                 key.size());
  sf::sodium_compat::crypto_auth_hmacsha256_update(
      &st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  sf::sodium_compat::crypto_auth_hmacsha256_final(&st, b);
  EXPECT_EQ(Hex(a, sizeof a), Hex(b, sizeof b));

  // Two digits per byte and the terminating zero: 65 characters for a 32-byte MAC. The string
  // comparison below relies on that terminator.
  char refHex[2 * sizeof a + 1], myHex[2 * sizeof a + 1];
  ::sodium_bin2hex(refHex, sizeof refHex, a, sizeof a);
  sf::sodium_compat::sodium_bin2hex(myHex, sizeof myHex, a, sizeof a);
  EXPECT_STREQ(refHex, myHex);

  EXPECT_EQ(sf::sodium_compat::sodium_memcmp(a, b, sizeof a), 0);
  // Changes one bit in the last byte, which a comparison that stopped short of the full length
  // would miss. sodium_memcmp reports a difference as -1 whichever side is larger, unlike memcmp.
  b[31] ^= 1;
  EXPECT_EQ(sf::sodium_compat::sodium_memcmp(a, b, sizeof a), -1);

  // hex2bin: result, bytes written and where parsing stopped, for inputs the
  // store can meet in a tampered file.
  struct Case {
    // A std::string, so that a row can hold a zero byte: "00\0ff" is built with its length of 5,
    // since a plain literal would end after "00".
    std::string hex;
    size_t capacity;
    const char* ignore;
    // Decides how trailing junk is treated. Given an end pointer, libsodium stops at the first bad
    // character and succeeds, so "00zz" yields one byte and an end offset of 2. Without one, the
    // same input is an error.
    bool withEnd;
  };
  const Case cases[] = {
      {"00ff10Ab", 4, nullptr, true},
      {"00ff10Ab", 4, nullptr, false},
      {"00ff1", 4, nullptr, true},
      {"00ff1", 4, nullptr, false},
      {"00zz", 4, nullptr, true},
      {"00zz", 4, nullptr, false},
      {"00ff10ab", 3, nullptr, true},
      {"00:ff:10", 4, ":", true},
      {"00:f:f", 4, ":", true},
      {"", 4, nullptr, false},
      {std::string("00\0ff", 5), 4, "", true},
      {std::string(64, 'g'), 32, nullptr, true},
  };
  for (const Case& c : cases) {
    unsigned char refBin[8] = {}, myBin[8] = {};
    // No row decodes to 99 bytes, so if only one of the two functions sets the length, the
    // comparison shows it.
    size_t refLen = 99, myLen = 99;
    const char *refEnd = nullptr, *myEnd = nullptr;
    int refRet = ::sodium_hex2bin(refBin, c.capacity, c.hex.data(), c.hex.size(), c.ignore, &refLen,
                                  c.withEnd ? &refEnd : nullptr);
    int myRet = sf::sodium_compat::sodium_hex2bin(myBin, c.capacity, c.hex.data(), c.hex.size(), c.ignore,
                                                  &myLen, c.withEnd ? &myEnd : nullptr);
    SCOPED_TRACE("hex \"" + c.hex + "\" capacity " + std::to_string(c.capacity));
    EXPECT_EQ(myRet, refRet);
    EXPECT_EQ(myLen, refLen);
    // After a failure the buffer contents are left out of the comparison; only the return value,
    // length and stopping point have to agree.
    if (refRet == 0) {
      EXPECT_EQ(Hex(myBin, myLen), Hex(refBin, refLen));
    }
    if (c.withEnd) {
      EXPECT_EQ(myEnd - c.hex.data(), refEnd - c.hex.data());
    }
  }

  // Uniform draws stay below the bound and reach every value.
  std::vector<int> seen(5, 0);
  // Each of the five values is expected about 400 times, so the chance of one never appearing by
  // luck is negligible.
  for (int i = 0; i < 2000; ++i) {
    uint32_t v = sf::sodium_compat::randombytes_uniform(5);
    // Has to stop the test on failure, because v is used as an index into the five counters on the
    // next line.
    ASSERT_LT(v, 5u);
    ++seen[v];
  }
  for (int count : seen) EXPECT_GT(count, 0);
  // Zero is the only value below a bound of 1.
  EXPECT_EQ(sf::sodium_compat::randombytes_uniform(1), 0u);
}

}  // namespace
