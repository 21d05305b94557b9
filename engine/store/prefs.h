// Saved settings: a flat, persistent map from string keys to 32-bit ints,
// floats or strings. Game code goes through the static PlayerPrefs facade;
// the facade forwards to one active backend (PrefsStore).
//
// Backends: in memory (tests, --fresh, the default until one is installed),
// SQLite on desktop (OpenSqliteStore). A web build adds its own backend over
// localStorage and installs it with PlayerPrefs::SetStore; nothing else here
// depends on SQLite.
//
// Every read passes the default that applies when the key is absent; a key
// stored with another type also reads as that default. Writes are visible to
// the next read at once; reads never touch the disk. Call from the game
// thread only (a backend may persist on a thread of its own).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sf {

// The stored type of a value. The numbers are persisted; never renumber.
enum class PrefsType : int { Int = 1, Float = 2, String = 3 };

// Alternative order matches PrefsType (index + 1).
using PrefsValue = std::variant<int, float, std::string>;

PrefsType TypeOf(const PrefsValue& value);
const char* PrefsTypeName(PrefsType type);  // "int", "float", "string"
// The value as text: ints in decimal, floats in the shortest form that reads
// back exactly, strings as they are.
std::string FormatPrefsValue(const PrefsValue& value);

struct PrefsEntry {
  std::string key;
  PrefsType type = PrefsType::Int;
  std::string value;  // FormatPrefsValue of the stored value
};

class PrefsStore {
 public:
  virtual ~PrefsStore() = default;

  virtual bool HasKey(std::string_view key) = 0;
  // The stored value, whatever its type; nullopt when the key is absent.
  virtual std::optional<PrefsValue> Get(std::string_view key) = 0;
  // Stores the value, replacing any previous value and type of the key.
  virtual void Set(std::string_view key, PrefsValue value) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  // Every key, sorted bytewise.
  virtual std::vector<std::string> Keys() = 0;
  // Waits until every change made so far is kept where the store keeps it
  // (committed to its file). False, with *error a one-line reason, when some
  // are not and may be lost: the game reports that instead of ending as if all
  // was saved. Stores that persist nothing have nothing to wait for.
  virtual bool Flush(std::string* /*error*/) { return true; }

  // Typed access over Get/Set.
  int GetInt(std::string_view key, int defaultValue = 0);
  float GetFloat(std::string_view key, float defaultValue = 0.0f);
  std::string GetString(std::string_view key, std::string_view defaultValue = "");
  void SetInt(std::string_view key, int value) { Set(key, PrefsValue(value)); }
  void SetFloat(std::string_view key, float value) { Set(key, PrefsValue(value)); }
  void SetString(std::string_view key, std::string_view value) { Set(key, PrefsValue(std::string(value))); }
};

// A store whose values are held in memory, sorted by key; backends that
// persist (SQLite, localStorage) derive from it and write each change through
// the Persist* hooks, so reads never touch the disk.
class CachedPrefsStore : public PrefsStore {
 public:
  bool HasKey(std::string_view key) override;
  std::optional<PrefsValue> Get(std::string_view key) override;
  void Set(std::string_view key, PrefsValue value) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  std::vector<std::string> Keys() override;

 protected:
  // Called after the cached value changed / before a present key or every key is removed.
  virtual void PersistSet(std::string_view /*key*/, const PrefsValue& /*value*/) {}
  virtual void PersistDelete(std::string_view /*key*/) {}
  virtual void PersistDeleteAll() {}
  // Fill and change the cache while loading, without persisting.
  void Load(std::string key, PrefsValue value) { values_.insert_or_assign(std::move(key), std::move(value)); }
  void Unload(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  }
  void UnloadAll() { values_.clear(); }
  size_t size() const { return values_.size(); }

 private:
  std::map<std::string, PrefsValue, std::less<>> values_;
};

class PlayerPrefs {
 public:
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetFloat(std::string_view key, float value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Replaces the active backend (the previous one is closed). nullptr installs
  // a fresh, empty in-memory store.
  static void SetStore(std::unique_ptr<PrefsStore> store);
  // Clean shutdown: flushes and closes the active backend (a fresh in-memory
  // store takes its place). False, with *error, when changes were not kept.
  static bool Close(std::string* error);
  // The active backend: an in-memory store until SetStore is called.
  static PrefsStore& Store();
  // Every key with its type and printed value, sorted by key.
  static std::vector<PrefsEntry> Entries();
};

std::unique_ptr<PrefsStore> MakeMemoryStore();

#ifndef __EMSCRIPTEN__
// Opens (creating if needed) an SQLite store file; see sqlite_prefs_store.cpp
// for what a write costs and what survives a crash. A file that is not a
// usable store (not a database, damaged, or another schema) is renamed aside,
// as it was, to PATH + ".corrupt-<timestamp>" (with its -wal/-shm) with one
// Log::Warning line naming both paths, then a fresh store is created at PATH.
// A read-only file is loaded and its changes are kept for the run only, said
// in one warning. When PATH cannot be opened at all (no permission, locked by
// another process) the error is logged and an in-memory store is returned so
// the game still runs; the file is untouched. Either way Flush then reports
// the changes that were not kept.
std::unique_ptr<PrefsStore> OpenSqliteStore(const std::string& path);
#endif

// $XDG_DATA_HOME/slabfall, else ~/.local/share/slabfall; created if missing.
std::string DefaultUserDataDir();
// DefaultUserDataDir() + "/prefs.db".
std::string DefaultPrefsPath();

}  // namespace sf
