/*
 * Routes settings calls to one active store and holds the in-memory half of such a store. A
 * PlayerPrefs call goes through Store() to the backend; the typed getters unwrap what Get returns,
 * while a write lands in CachedPrefsStore's map and then reaches a Persist hook. Writes share a
 * depth count and a pending flag with BeginChange and EndChange, so a group of them ends in a
 * single PersistEndChange. The last functions choose, and create, the directory for the store
 * file.
 */
#include "engine/store/prefs.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#ifndef __EMSCRIPTEN__
#include <pwd.h>
#include <unistd.h>
#endif

#include "engine/core/log.h"

namespace sf {

// Relies on the variant's order: a float is alternative 1, so it gives 2, PrefsType::Float.
PrefsType TypeOf(const PrefsValue& value) { return static_cast<PrefsType>(value.index() + 1); }

const char* PrefsTypeName(PrefsType type) {
  switch (type) {
    case PrefsType::Int:
      return "int";
    case PrefsType::Float:
      return "float";
    case PrefsType::String:
      return "string";
  }
  // Reached only by a number outside the enum, such as one cast from an int.
  return "?";
}

std::string FormatPrefsValue(const PrefsValue& value) {
  if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&value)) {
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, *f);  // shortest exact form
    // to_chars writes no terminating NUL, so the length comes from result.ptr; 32 bytes hold any
    // float's shortest form.
    return std::string(buf, result.ptr);
  }
  return std::get<std::string>(value);
}

// ---- typed access ----------------------------------------------------------

int PrefsStore::GetInt(std::string_view key, int defaultValue) {
  std::optional<PrefsValue> v = Get(key);
  // Types are not converted: with 2.0f stored, GetInt(key, 7) gives 7. The pointer looks into v,
  // so v must outlive it.
  const int* i = v ? std::get_if<int>(&*v) : nullptr;
  return i ? *i : defaultValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) {
  std::optional<PrefsValue> v = Get(key);
  const float* f = v ? std::get_if<float>(&*v) : nullptr;
  return f ? *f : defaultValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) {
  std::optional<PrefsValue> v = Get(key);
  std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
  return s ? std::move(*s) : std::string(defaultValue);
}

// ---- in memory -------------------------------------------------------------

bool CachedPrefsStore::HasKey(std::string_view key) { return values_.find(key) != values_.end(); }

std::optional<PrefsValue> CachedPrefsStore::Get(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void CachedPrefsStore::Set(std::string_view key, PrefsValue value) {
  auto it = values_.find(key);
  // The lookup takes the string_view as it is; a std::string is built only for a new key.
  if (it == values_.end()) it = values_.emplace(std::string(key), PrefsValue{}).first;
  it->second = std::move(value);
  PersistSet(key, it->second);
  Persisted();
}

void CachedPrefsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  PersistDelete(key);
  Persisted();
}

void CachedPrefsStore::DeleteAll() {
  // Runs even when the map is empty, because a backend may hold rows it did not load, as the
  // SQLite store does for values that do not match their type.
  PersistDeleteAll();
  values_.clear();
  Persisted();
}

void CachedPrefsStore::Persisted() {
  // Two writes inside one Change only set the flag here; the EndChange that brings the depth from
  // 1 to 0 then ends them together.
  if (changeDepth_ > 0) {
    changePending_ = true;
    return;
  }
  PersistEndChange();
}

void CachedPrefsStore::EndChange() {
  if (changeDepth_ == 0) return;  // unmatched: nothing is open
  // The depth drops first, whether or not anything was written; an inner end (2 to 1) or a change
  // without writes persists nothing.
  if (--changeDepth_ > 0 || !changePending_) return;
  changePending_ = false;
  PersistEndChange();
}

std::vector<std::string> CachedPrefsStore::Keys() {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& [key, value] : values_) keys.push_back(key);
  return keys;  // std::map keeps them sorted bytewise
}

namespace {

// Nothing to persist: the cache is the store.
class MemoryPrefsStore final : public CachedPrefsStore {};

std::unique_ptr<PrefsStore>& ActiveStore() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}

}  // namespace

std::unique_ptr<PrefsStore> MakeMemoryStore() { return std::make_unique<MemoryPrefsStore>(); }

// ---- facade ----------------------------------------------------------------

PlayerPrefs::Change::Change() : store_(&PlayerPrefs::Store()) { store_->BeginChange(); }
// Uses the pointer taken at construction, so begin and end count on the same store.
PlayerPrefs::Change::~Change() { store_->EndChange(); }

PrefsStore& PlayerPrefs::Store() {
  std::unique_ptr<PrefsStore>& store = ActiveStore();
  // Also covers the time after Close, which leaves no store: the next access starts an empty one
  // in memory.
  if (!store) store = MakeMemoryStore();
  return *store;
}

void PlayerPrefs::SetStore(std::unique_ptr<PrefsStore> store) {
  // The old backend is closed before the new one is installed, so a store
  // reopened on the same file never sees two live connections of ours.
  ActiveStore().reset();
  ActiveStore() = store ? std::move(store) : MakeMemoryStore();
}

bool PlayerPrefs::Close(std::string* error) {
  std::unique_ptr<PrefsStore>& store = ActiveStore();
  std::string reason;
  // Asks the pointer, not Store(), so closing with no store creates none and counts as kept.
  bool kept = !store || store->Close(&reason);
  if (!kept && error) *error = reason;
  // The store goes even when its Close failed, so a second call returns true.
  store.reset();
  return kept;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) { return Store().GetInt(key, defaultValue); }
void PlayerPrefs::SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
  return Store().GetFloat(key, defaultValue);
}
void PlayerPrefs::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  return Store().GetString(key, defaultValue);
}
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
void PlayerPrefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void PlayerPrefs::DeleteAll() { Store().DeleteAll(); }

std::vector<PrefsEntry> PlayerPrefs::Entries() {
  PrefsStore& store = Store();
  std::vector<std::string> keys = store.Keys();
  std::sort(keys.begin(), keys.end());
  std::vector<PrefsEntry> entries;
  entries.reserve(keys.size());
  for (std::string& key : keys) {
    std::optional<PrefsValue> value = store.Get(key);
    if (!value) continue;
    // The key can be moved out because Get has already used it.
    entries.push_back({std::move(key), TypeOf(*value), FormatPrefsValue(*value)});
  }
  return entries;
}

// ---- user data directory ---------------------------------------------------

std::string DefaultUserDataDir() {
  std::string base;
  // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The test for a leading slash also rejects an empty value.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string homeDir = home && home[0] ? home : "";
#ifndef __EMSCRIPTEN__
    if (homeDir.empty()) {
      if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
    }
#endif
    // With HOME=/home/u this gives /home/u/.local/share; with no home found, a path under the
    // working directory.
    base = (homeDir.empty() ? std::string(".") : homeDir) + "/.local/share";
  }
  std::string dir = base + "/slabfall";
  std::error_code ec;
  // The error_code form does not throw, and a directory that already exists is no error.
  std::filesystem::create_directories(dir, ec);
  if (ec) Log::Warning("Could not create the user data directory " + dir + ": " + ec.message());
  return dir;
}

std::string DefaultPrefsPath() { return DefaultUserDataDir() + "/prefs.db"; }

}  // namespace sf
