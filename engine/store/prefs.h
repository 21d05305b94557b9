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
//
// Several writes that belong together (a purchase: the gems, the unlock and
// the selection) are made inside one PlayerPrefs::Change: each is still seen
// by the next read at once, but they are kept as one change, so a crash or a
// full disk leaves all of them or none.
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
  // Clean shutdown: saves what can still be saved and stops. False, with
  // *error saying what was not kept (and where it still is, if anywhere),
  // when some changes are not saved. The store may only be destroyed after.
  virtual bool Close(std::string* error) { return Flush(error); }

  // Writes between BeginChange and the matching EndChange are kept as one
  // change; pairs may nest (the outermost pair counts). Use PlayerPrefs::Change.
  virtual void BeginChange() {}
  virtual void EndChange() {}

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
  void BeginChange() override { ++changeDepth_; }
  void EndChange() override;

 protected:
  // Called after the cached value changed / before a present key or every
  // key is removed. Then, once the change they belong to is whole (at once
  // outside a PlayerPrefs::Change, at its end inside one), PersistEndChange:
  // the operations since the previous PersistEndChange are one change.
  virtual void PersistSet(std::string_view /*key*/, const PrefsValue& /*value*/) {}
  virtual void PersistDelete(std::string_view /*key*/) {}
  virtual void PersistDeleteAll() {}
  virtual void PersistEndChange() {}
  // Fill and change the cache while loading, without persisting.
  void Load(std::string key, PrefsValue value) { values_.insert_or_assign(std::move(key), std::move(value)); }
  void Unload(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  }
  void UnloadAll() { values_.clear(); }
  size_t size() const { return values_.size(); }

 private:
  void Persisted();
  std::map<std::string, PrefsValue, std::less<>> values_;
  int changeDepth_ = 0;
  bool changePending_ = false;  // operations persisted since the last PersistEndChange
};

class PlayerPrefs {
 public:
  // While one lives, the active store's writes are kept as one change (see
  // the top of this file). Scoped; may nest; must end before the store is
  // replaced or closed.
  //   { PlayerPrefs::Change purchase; Gem.Add(-price); UnlockCannon(name).Set(1); }
  class Change {
   public:
    Change();
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    PrefsStore* store_;
  };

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
struct SqliteStoreOptions {
  // How long a second process waits for the first to close the store before
  // it plays from memory instead (see below). Milliseconds.
  int instanceWaitMs = 2000;
};

// Opens (creating if needed) an SQLite store file; see sqlite_prefs_store.cpp
// for what a write costs and what survives a crash. A file that is not a
// usable store (not a database, damaged, another schema, not a regular file)
// is renamed aside, as it was, to PATH + ".corrupt-<timestamp>" (with its
// -wal/-shm) with one Log::Warning line naming both paths, then a fresh store
// is created at PATH. A read-only file is loaded and its changes are kept for
// the run only, said in one warning. One process writes a store at a time:
// while another holds it, the store's values are loaded and the run plays
// from memory, said in one warning. When PATH cannot be read at all (no
// permission, locked by a program that keeps even readers out) the error,
// with its real cause, is logged and an in-memory store is returned so the
// game still runs; the file is untouched. Either way Close then reports the
// changes that were not kept.
std::unique_ptr<PrefsStore> OpenSqliteStore(const std::string& path, const SqliteStoreOptions& options = {});
#endif

// $XDG_DATA_HOME/slabfall, else ~/.local/share/slabfall; created if missing.
std::string DefaultUserDataDir();
// DefaultUserDataDir() + "/prefs.db".
std::string DefaultPrefsPath();

}  // namespace sf
