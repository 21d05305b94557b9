#include "engine/store/integrity_prefs.h"

#ifdef __EMSCRIPTEN__
#include "platform/web/sodium_compat.h"  // no libsodium in the browser build
#else
#include <sodium.h>
#endif

#include <array>
#include <cctype>
#include <optional>

#include "engine/content/json.h"
#include "engine/core/log.h"
#include "engine/store/prefs.h"

namespace sf {

namespace {

constexpr const char* kDigestSuffix = "_encryption_check";
constexpr const char* kKeyIndexSuffix = "_used_key";
constexpr size_t kSecretKeyCount = 5;
constexpr size_t kSecretKeyLength = 8;
constexpr size_t kMinPrivateKeyLength = 16;

struct Keys {
  std::string privateKey;
  std::vector<std::string> secretKeys;
  bool sodiumReady = false;
};

Keys& State() {
  static Keys keys;
  return keys;
}

std::string DigestKey(std::string_view key) { return std::string(key) + kDigestSuffix; }
std::string IndexKey(std::string_view key) { return std::string(key) + kKeyIndexSuffix; }

// HMAC-SHA256(privateKey "_" secretKey, "int_" value).
std::array<unsigned char, crypto_auth_hmacsha256_BYTES> Digest(size_t keyIndex, int value) {
  const Keys& keys = State();
  std::string hmacKey = keys.privateKey + "_" + keys.secretKeys[keyIndex];
  std::string message = "int_" + std::to_string(value);
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(hmacKey.data()), hmacKey.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  sodium_memzero(hmacKey.data(), hmacKey.size());
  return out;
}

// The stored value when its record checks out.
std::optional<int> ReadChecked(std::string_view key) {
  const Keys& keys = State();
  if (keys.secretKeys.empty()) return std::nullopt;
  PrefsStore& store = PlayerPrefs::Store();

  std::optional<PrefsValue> value = store.Get(key);
  std::optional<PrefsValue> index = store.Get(IndexKey(key));
  std::optional<PrefsValue> digest = store.Get(DigestKey(key));
  if (!value || !index || !digest) return std::nullopt;
  const int* v = std::get_if<int>(&*value);
  const int* i = std::get_if<int>(&*index);
  const std::string* hex = std::get_if<std::string>(&*digest);
  if (!v || !i || !hex) return std::nullopt;
  if (*i < 0 || static_cast<size_t>(*i) >= keys.secretKeys.size()) return std::nullopt;

  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> stored{};
  size_t storedLength = 0;
  const char* hexEnd = nullptr;
  if (hex->size() != 2 * stored.size() ||
      sodium_hex2bin(stored.data(), stored.size(), hex->data(), hex->size(), nullptr, &storedLength,
                     &hexEnd) != 0 ||
      storedLength != stored.size()) {
    return std::nullopt;
  }
  auto expected = Digest(static_cast<size_t>(*i), *v);
  if (sodium_memcmp(stored.data(), expected.data(), expected.size()) != 0) return std::nullopt;
  return *v;
}

bool IsAlphanumeric(const std::string& s) {
  for (unsigned char c : s) {
    if (!std::isalnum(c) || c > 127) return false;
  }
  return true;
}

}  // namespace

void IntegrityPrefs::SetKeys(std::string privateKey, std::vector<std::string> secretKeys) {
  Keys& keys = State();
  if (!keys.sodiumReady) {
    if (sodium_init() < 0) {
      Log::Error("IntegrityPrefs: libsodium failed to initialise; checked values cannot be used");
      return;
    }
    keys.sodiumReady = true;
  }
  if (!keys.privateKey.empty()) sodium_memzero(keys.privateKey.data(), keys.privateKey.size());
  keys.privateKey = std::move(privateKey);
  keys.secretKeys = std::move(secretKeys);
}

bool IntegrityPrefs::HasKeys() { return !State().secretKeys.empty(); }

void IntegrityPrefs::SetInt(std::string_view key, int value) {
  const Keys& keys = State();
  if (keys.secretKeys.empty()) {
    Log::Error("IntegrityPrefs: no keys installed, \"" + std::string(key) + "\" not saved");
    return;
  }
  uint32_t index = randombytes_uniform(static_cast<uint32_t>(keys.secretKeys.size()));
  auto digest = Digest(index, value);
  char hex[2 * crypto_auth_hmacsha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());

  PrefsStore& store = PlayerPrefs::Store();
  store.SetInt(key, value);
  store.SetString(DigestKey(key), hex);
  store.SetInt(IndexKey(key), static_cast<int>(index));
}

int IntegrityPrefs::GetInt(std::string_view key, int defaultValue) {
  return ReadChecked(key).value_or(defaultValue);
}

bool IntegrityPrefs::HasKey(std::string_view key) { return ReadChecked(key).has_value(); }

void IntegrityPrefs::DeleteKey(std::string_view key) {
  PrefsStore& store = PlayerPrefs::Store();
  store.DeleteKey(key);
  store.DeleteKey(DigestKey(key));
  store.DeleteKey(IndexKey(key));
}

bool LoadIntegrityKeys(const std::string& path, std::string* error) {
  std::string privateKey;
  std::vector<std::string> secretKeys;
  try {
    nlohmann::json json = LoadJsonFile(path);
    JsonReader root(json, path);
    root.CheckFields({"privateKey", "secretKeys"});
    privateKey = root.String("privateKey");
    if (privateKey.size() < kMinPrivateKeyLength) {
      root.Fail("privateKey", "expected at least " + std::to_string(kMinPrivateKeyLength) + " characters");
    }
    JsonReader list = root.Array("secretKeys");
    if (list.Size() != kSecretKeyCount) {
      list.Fail("expected " + std::to_string(kSecretKeyCount) + " keys, found " +
                std::to_string(list.Size()));
    }
    for (size_t i = 0; i < list.Size(); ++i) {
      JsonReader item = list.At(i);
      std::string secret = item.AsString();
      if (secret.size() != kSecretKeyLength || !IsAlphanumeric(secret)) {
        item.Fail("expected " + std::to_string(kSecretKeyLength) + " ASCII letters or digits");
      }
      secretKeys.push_back(std::move(secret));
    }
  } catch (const ContentError& e) {
    // A JSON syntax message quotes the text around the error, which here is
    // key material: keep only where it is.
    if (error) *error = e.IsSyntaxError() ? e.File() + ": " + e.Where() + ": not valid JSON" : e.what();
    if (!privateKey.empty()) sodium_memzero(privateKey.data(), privateKey.size());
    return false;
  }
  IntegrityPrefs::SetKeys(std::move(privateKey), std::move(secretKeys));
  if (!IntegrityPrefs::HasKeys()) {
    if (error) *error = path + ": keys could not be installed (libsodium unavailable)";
    return false;
  }
  return true;
}

}  // namespace sf
