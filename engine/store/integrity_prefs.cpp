#include "engine/store/integrity_prefs.h"

#ifdef __EMSCRIPTEN__
#include "engine/store/sodium_compat.h"  // no libsodium in the browser build
#else
#include <sodium.h>
#endif

#include <array>
#include <cctype>
#include <optional>
#include <set>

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

// Written (bound form) once this build has stored anything: from then on the
// unbound form of earlier builds is no longer accepted for this store.
constexpr std::string_view kBoundMarker = "integrity_key_bound";

struct Keys {
  std::string privateKey;
  std::vector<std::string> secretKeys;
  bool sodiumReady = false;
  // The store the unbound-form decision below was taken for (reset with the keys).
  const PrefsStore* decidedFor = nullptr;
  bool acceptUnbound = false;
  std::set<std::string, std::less<>> reported;  // keys already logged as rejected
};

Keys& State() {
  static Keys keys;
  return keys;
}

std::string DigestKey(std::string_view key) { return std::string(key) + kDigestSuffix; }
std::string IndexKey(std::string_view key) { return std::string(key) + kKeyIndexSuffix; }

// HMAC-SHA256(privateKey "_" secretKey, message). The message binds the value
// to its key: "int_" value "_" key. A value has no "_", so no two (key, value)
// pairs share a message. Saves of earlier builds digest "int_" value alone
// (the unbound form); those are accepted during one run only (AcceptUnbound).
std::array<unsigned char, crypto_auth_hmacsha256_BYTES> Digest(size_t keyIndex, int value,
                                                               std::optional<std::string_view> boundKey) {
  const Keys& keys = State();
  std::string hmacKey = keys.privateKey + "_" + keys.secretKeys[keyIndex];
  std::string message = "int_" + std::to_string(value);
  if (boundKey) {
    message += '_';
    message += *boundKey;
  }
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(hmacKey.data()), hmacKey.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  sodium_memzero(hmacKey.data(), hmacKey.size());
  return out;
}

enum class Check { kAbsent, kBound, kUnbound, kRejected };

// Looks at KEY's record without changing anything. *value is set for kBound
// and kUnbound.
Check Verify(std::string_view key, int* value) {
  const Keys& keys = State();
  PrefsStore& store = PlayerPrefs::Store();
  std::optional<PrefsValue> stored = store.Get(key);
  if (!stored) return Check::kAbsent;
  std::optional<PrefsValue> index = store.Get(IndexKey(key));
  std::optional<PrefsValue> digest = store.Get(DigestKey(key));
  const int* v = std::get_if<int>(&*stored);
  const int* i = index ? std::get_if<int>(&*index) : nullptr;
  const std::string* hex = digest ? std::get_if<std::string>(&*digest) : nullptr;
  if (!v || !i || !hex) return Check::kRejected;
  if (*i < 0 || static_cast<size_t>(*i) >= keys.secretKeys.size()) return Check::kRejected;

  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> given{};
  size_t givenLength = 0;
  const char* hexEnd = nullptr;
  if (hex->size() != 2 * given.size() ||
      sodium_hex2bin(given.data(), given.size(), hex->data(), hex->size(), nullptr, &givenLength, &hexEnd) !=
          0 ||
      givenLength != given.size()) {
    return Check::kRejected;
  }
  *value = *v;
  auto bound = Digest(static_cast<size_t>(*i), *v, key);
  if (sodium_memcmp(given.data(), bound.data(), bound.size()) == 0) return Check::kBound;
  auto unbound = Digest(static_cast<size_t>(*i), *v, std::nullopt);
  if (sodium_memcmp(given.data(), unbound.data(), unbound.size()) == 0) return Check::kUnbound;
  return Check::kRejected;
}

// Writes value, digest (bound form) and key index.
void WriteRecord(std::string_view key, int value) {
  const Keys& keys = State();
  uint32_t index = randombytes_uniform(static_cast<uint32_t>(keys.secretKeys.size()));
  auto digest = Digest(index, value, key);
  char hex[2 * crypto_auth_hmacsha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());

  // The value and its digest are one change: apart, a crash between them
  // would leave a value that no longer checks.
  PlayerPrefs::Change record;
  PrefsStore& store = PlayerPrefs::Store();
  store.SetInt(key, value);
  store.SetString(DigestKey(key), hex);
  store.SetInt(IndexKey(key), static_cast<int>(index));
}

// Whether any record in the store carries this build's bound digest: then
// this build has written here, whether or not its marker is still there.
bool AnyBoundRecord(PrefsStore& store) {
  for (const std::string& name : store.Keys()) {
    if (name.size() <= std::string_view(kDigestSuffix).size() || !name.ends_with(kDigestSuffix)) continue;
    int ignored = 0;
    if (Verify(std::string_view(name).substr(0, name.size() - std::string_view(kDigestSuffix).size()),
               &ignored) == Check::kBound)
      return true;
  }
  return false;
}

// Unbound digests are accepted only in the first run of this build on a
// store, the one that finds no marker and no record in the bound form: that
// run rewrites each one it reads in the bound form. Later runs reject them,
// so an old pair copied to another key does not pass either, and deleting
// the marker does not bring the old form back while any bound record is left.
bool AcceptUnbound() {
  Keys& keys = State();
  PrefsStore* store = &PlayerPrefs::Store();
  if (keys.decidedFor != store) {
    keys.decidedFor = store;
    int ignored = 0;
    keys.acceptUnbound = Verify(kBoundMarker, &ignored) != Check::kBound && !AnyBoundRecord(*store);
    keys.reported.clear();
  }
  return keys.acceptUnbound;
}

void MarkBound() {
  int ignored = 0;
  if (Verify(kBoundMarker, &ignored) != Check::kBound) WriteRecord(kBoundMarker, 1);
}

// One line per rejected key and run; the line names the key, never a secret.
void ReportRejected(std::string_view key) {
  Keys& keys = State();
  if (keys.reported.count(key)) return;
  keys.reported.emplace(key);
  Log::Warning("IntegrityPrefs: \"" + std::string(key) +
               "\" does not match its integrity check (edited or copied); reading the default");
}

// The stored value when its record checks out.
std::optional<int> ReadChecked(std::string_view key) {
  if (State().secretKeys.empty()) return std::nullopt;
  bool acceptUnbound = AcceptUnbound();
  int value = 0;
  switch (Verify(key, &value)) {
    case Check::kAbsent:
      return std::nullopt;
    case Check::kBound:
      return value;
    case Check::kUnbound:
      if (!acceptUnbound) break;
      WriteRecord(key, value);
      MarkBound();
      Log::Info("IntegrityPrefs: \"" + std::string(key) + "\" rewritten with a digest bound to its key");
      return value;
    case Check::kRejected:
      break;
  }
  ReportRejected(key);
  return std::nullopt;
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
  keys.decidedFor = nullptr;
}

bool IntegrityPrefs::HasKeys() { return !State().secretKeys.empty(); }

void IntegrityPrefs::SetInt(std::string_view key, int value) {
  if (State().secretKeys.empty()) {
    Log::Error("IntegrityPrefs: no keys installed, \"" + std::string(key) + "\" not saved");
    return;
  }
  AcceptUnbound();  // decided before this run's marker can exist
  WriteRecord(key, value);
  MarkBound();
}

int IntegrityPrefs::GetInt(std::string_view key, int defaultValue) {
  return ReadChecked(key).value_or(defaultValue);
}

bool IntegrityPrefs::HasKey(std::string_view key) { return ReadChecked(key).has_value(); }

void IntegrityPrefs::DeleteKey(std::string_view key) {
  PlayerPrefs::Change record;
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
