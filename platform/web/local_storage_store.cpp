#include "platform/web/local_storage_store.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace {

// localStorage is shared by all pages of an origin, so the prefix marks which items belong to this
// store.
constexpr const char* kPrefix = "slabfall.";

// 1 when localStorage can be read and written.
EM_JS(int, sf_local_storage_usable, (), {
  try {
    // A real write is tried because storage can exist and still refuse it. The probe key carries
    // the store's prefix, so it is removed before the dump could pick it up.
    var probe = "slabfall.__probe__";
    window.localStorage.setItem(probe, "1");
    window.localStorage.removeItem(probe);
    return 1;
  } catch (e) {
    return 0;
  }
});

// Every item whose key starts with prefix, as a JSON object of the keys
// without the prefix; malloc'd, the caller frees it. NULL when unreadable.
EM_JS(char*, sf_local_storage_dump, (const char* prefixPtr), {
  try {
    var prefix = UTF8ToString(prefixPtr);
    var store = window.localStorage;
    var out = {};
    for (var i = 0; i < store.length; i++) {
      var k = store.key(i);
      // lastIndexOf with position 0 tests only the start of the key: "slabfall.volume" is taken
      // and stored as "volume".
      if (k != null && k.lastIndexOf(prefix, 0) == 0) out[k.substring(prefix.length)] = store.getItem(k);
    }
    var text = JSON.stringify(out);
    // lengthBytesUTF8 leaves out the terminating NUL, hence the extra byte.
    var size = lengthBytesUTF8(text) + 1;
    var p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
  } catch (e) {
    return 0;
  }
});

// 1 when stored; 0 when refused (quota full, storage gone).
EM_JS(int, sf_local_storage_set, (const char* keyPtr, const char* valuePtr, int valueSize), {
  try {
    window.localStorage.setItem(UTF8ToString(keyPtr), UTF8ToString(valuePtr, valueSize));
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, sf_local_storage_remove, (const char* keyPtr), {
  try {
    window.localStorage.removeItem(UTF8ToString(keyPtr));
  } catch (e) {
  }
});

// The item's text, malloc'd (the caller frees it); NULL when absent.
EM_JS(char*, sf_local_storage_get, (const char* keyPtr), {
  try {
    var text = window.localStorage.getItem(UTF8ToString(keyPtr));
    if (text == null) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
  } catch (e) {
    return 0;
  }
});

// Takes the saves for this tab unless another live tab holds them: 1 taken,
// 0 held elsewhere. The tab id lives in sessionStorage, so a reload is the
// same tab. The heartbeat is renewed every second while the hold is ours,
// and the hold is given up when the page goes away.
EM_JS(int, sf_local_storage_take_hold, (), {
  var key = "slabfall~owner";
  try {
    var tab = window.sessionStorage.getItem("slabfall~tab");
    if (!tab) {
      tab = Date.now().toString(36) + Math.random().toString(36).slice(2);
      window.sessionStorage.setItem("slabfall~tab", tab);
    }
    Module.slabfallTab = tab;
    var held = window.localStorage.getItem(key);
    if (held) {
      var parts = held.split("|");
      if (parts[0] != tab && Date.now() - Number(parts[1]) < 5000) return 0;
    }
    var beat = function() {
      var now = window.localStorage.getItem(key);
      if (now && now.split("|")[0] != tab) return false;
      window.localStorage.setItem(key, tab + "|" + Date.now());
      return true;
    };
    beat();
    var timer = setInterval(
        function() {
          try {
            if (!beat()) clearInterval(timer);
          } catch (e) {
          }
        },
        1000);
    window.addEventListener(
        "pagehide", function() {
          try {
            var now = window.localStorage.getItem(key);
            if (now && now.split("|")[0] == tab) window.localStorage.removeItem(key);
          } catch (e) {
          }
        });
    return 1;
  } catch (e) {
    return 1;  // no sessionStorage: one tab is all there can be
  }
});

// 1 while the hold taken above is still this tab's.
EM_JS(int, sf_local_storage_still_held, (), {
  try {
    var now = window.localStorage.getItem("slabfall~owner");
    return !now || now.split("|")[0] == Module.slabfallTab ? 1 : 0;
  } catch (e) {
    return 1;
  }
});

// Well-formed UTF-8 without NUL bytes: text that survives the trip through a
// JavaScript string unchanged.
bool IsUtf8Text(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte gives the number of continuation bytes. It stays 0 for a stray continuation
    // byte or for 0xF8 and above, which the next line rejects along with a sequence cut off by the
    // end of the string.
    size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || i + extra >= s.size()) return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // continuation bytes.
    uint32_t cp = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past the Unicode range and surrogates. For example, C0 80
    // decodes to 0, below the two-byte minimum of 0x80.
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  // Taking each byte as unsigned keeps c >> 4 within 0 to 15; a negative char would index outside
  // the table.
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool Unhex(const std::string& hex, std::string* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    std::string pair = hex.substr(i, 2);
    long v = std::strtol(pair.c_str(), &end, 16);
    if (*end) return false;
    *out += static_cast<char>(v);
  }
  return true;
}

// "i:42", "f:0.5", "s:text"; strings that are not plain UTF-8 text (a NUL
// byte, a broken sequence) go as "x:" and hex so they come back byte-exact.
std::string Encode(const sf::PrefsValue& value) {
  if (const int* i = std::get_if<int>(&value)) return "i:" + std::to_string(*i);
  if (std::get_if<float>(&value)) return "f:" + sf::FormatPrefsValue(value);
  const std::string& s = std::get<std::string>(value);
  // The bytes 00 ff, for instance, become "x:00ff".
  return IsUtf8Text(s) ? "s:" + s : "x:" + Hex(s);
}

bool Decode(const std::string& text, sf::PrefsValue* value) {
  // A bare "s:" passes and decodes to an empty string; the other tags check their own body.
  if (text.size() < 2 || text[1] != ':') return false;
  std::string body = text.substr(2);
  switch (text[0]) {
    case 'i': {
      char* end = nullptr;
      errno = 0;
      long v = std::strtol(body.c_str(), &end, 10);
      // Where long is 32 bits, an oversized number shows up only as ERANGE; where it is wider, the
      // explicit limits catch it. *end rejects trailing text such as "42a".
      if (body.empty() || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
      *value = static_cast<int>(v);
      return true;
    }
    case 'f': {
      char* end = nullptr;
      float v = std::strtof(body.c_str(), &end);
      if (body.empty() || *end) return false;
      *value = v;
      return true;
    }
    case 's':
      *value = std::move(body);
      return true;
    case 'x': {
      std::string bytes;
      if (!Unhex(body, &bytes)) return false;
      *value = std::move(bytes);
      return true;
    }
  }
  return false;
}

constexpr const char* kChangeItem = "slabfall~change";  // outside the settings' "slabfall." items

class LocalStorageStore final : public sf::CachedPrefsStore {
 public:
  LocalStorageStore() {
    persistent_ = sf_local_storage_usable() != 0;
    if (!persistent_) {
      sf::Log::Warning("Prefs: localStorage is not available; settings last until the page closes");
      return;
    }
    if (sf_local_storage_take_hold() == 0) {
      persistent_ = false;
      heldElsewhere_ = true;
    }
    char* dump = sf_local_storage_dump(kPrefix);
    if (!dump) {
      sf::Log::Warning("Prefs: localStorage could not be read; starting from empty settings");
      return;
    }
    std::string text = dump;
    std::free(dump);
    nlohmann::json items = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!items.is_object()) {
      sf::Log::Warning("Prefs: localStorage items are not readable text; starting from empty settings");
      return;
    }
    for (auto it = items.begin(); it != items.end(); ++it) {
      sf::PrefsValue value;
      if (!it.value().is_string() || !Decode(it.value().get<std::string>(), &value)) {
        sf::Log::Warning("Prefs: localStorage item \"" + std::string(kPrefix) + it.key() +
                         "\" is not a saved setting (expected i:, f:, s: or x: and a value); ignored");
        continue;
      }
      Load(it.key(), std::move(value));
    }
    if (persistent_) FinishLeftChange();
    if (heldElsewhere_) {
      sf::Log::Warning("Prefs: another tab of the game is using these saves; this tab plays from its " +
                       std::to_string(size()) +
                       " saved settings as they are now, and nothing it changes is saved");
      return;
    }
    sf::Log::Info("Prefs: " + std::to_string(size()) + " settings read from localStorage");
  }

  // The operations of a change are gathered and written at its end.
  void PersistSet(std::string_view key, const sf::PrefsValue& value) override {
    pending_.push_back({Op::kSet, std::string(key), Encode(value)});
  }
  void PersistDelete(std::string_view key) override {
    pending_.push_back({Op::kDelete, std::string(key), ""});
  }
  void PersistDeleteAll() override {
    // Every item of ours, those that were not readable as settings too.
    pending_.push_back({Op::kDeleteAll, "", ""});
    for (const std::string& key : Keys()) pending_.push_back({Op::kDelete, key, ""});
  }

  // Also removes an item that was in localStorage but not readable as a setting.
  void DeleteKey(std::string_view key) override {
    if (HasKey(key)) {
      sf::CachedPrefsStore::DeleteKey(key);
    } else if (persistent_) {
      sf_local_storage_remove(StorageKey(key).c_str());
      refused_.erase(std::string(key));
    }
  }

  void PersistEndChange() override {
    std::vector<Pending> ops;
    ops.swap(pending_);
    if (ops.empty()) return;
    if (persistent_ && sf_local_storage_still_held() == 0) {
      persistent_ = false;
      tookOver_ = true;
      sf::Log::Warning(
          "Prefs: another tab of the game has taken over these saves; this tab's changes are no "
          "longer saved");
    }
    if (!persistent_) {
      changedInMemory_ = true;
      return;
    }
    // One write keeps a change of several keys whole: the change item first.
    const bool several = ops.size() > 1;
    if (several) {
      nlohmann::json change = nlohmann::json::array();
      for (const Pending& p : ops) change.push_back({static_cast<int>(p.op), p.key, p.encoded});
      std::string text = change.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (!sf_local_storage_set(kChangeItem, text.c_str(), static_cast<int>(text.size()))) {
        for (const Pending& p : ops)
          if (p.op == Op::kSet) Refuse(p.key);
        return;
      }
    }
    for (const Pending& p : ops) Write(p);
    if (several) sf_local_storage_remove(kChangeItem);
    RetryRefused();
  }

  bool Flush(std::string* error) override {
    RetryRefused();
    if (!persistent_ && changedInMemory_) {
      if (error)
        *error = heldElsewhere_ || tookOver_
                     ? "settings changed in this run were not saved: another tab of the game is using them"
                     : "settings changed in this run were not saved: localStorage is not available";
      return false;
    }
    if (!refused_.empty()) {
      if (error) {
        *error = "localStorage refused " + std::to_string(refused_.size()) +
                 " changed settings (storage full?); they are lost when the page closes";
      }
      return false;
    }
    return true;
  }

 private:
  static std::string StorageKey(std::string_view key) { return kPrefix + std::string(key); }

  bool Store(std::string_view key, const sf::PrefsValue& value) {
    std::string encoded = Encode(value);
    return sf_local_storage_set(StorageKey(key).c_str(), encoded.c_str(), static_cast<int>(encoded.size())) !=
           0;
  }

  enum class Op { kSet = 1, kDelete = 2, kDeleteAll = 3 };
  struct Pending {
    Op op;
    std::string key;
    std::string encoded;  // kSet: the item's text
  };

  void Refuse(const std::string& key) {
    if (refused_.empty()) {
      sf::Log::Warning("Prefs: localStorage refused \"" + key +
                       "\" (storage full?); it is kept in memory and saving is retried");
    }
    refused_.insert(key);
  }

  void Write(const Pending& p) {
    switch (p.op) {
      case Op::kSet:
        if (!sf_local_storage_set(StorageKey(p.key).c_str(), p.encoded.c_str(),
                                  static_cast<int>(p.encoded.size()))) {
          Refuse(p.key);
          return;
        }
        refused_.erase(p.key);
        break;
      case Op::kDelete:
        sf_local_storage_remove(StorageKey(p.key).c_str());
        refused_.erase(p.key);
        break;
      case Op::kDeleteAll:
        refused_.clear();
        break;
    }
  }

  // A change the page did not finish writing (it closed between the change
  // item and its keys' items): applied now, over what was read.
  void FinishLeftChange() {
    char* text = sf_local_storage_get(kChangeItem);
    if (!text) return;
    nlohmann::json change = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    std::free(text);
    size_t applied = 0;
    if (change.is_array()) {
      for (const auto& item : change) {
        if (!item.is_array() || item.size() != 3 || !item[0].is_number_integer() || !item[1].is_string() ||
            !item[2].is_string())
          continue;
        Pending p{static_cast<Op>(item[0].get<int>()), item[1].get<std::string>(),
                  item[2].get<std::string>()};
        sf::PrefsValue value;
        if (p.op == Op::kSet && Decode(p.encoded, &value)) {
          Load(p.key, std::move(value));
        } else if (p.op == Op::kDelete) {
          Unload(p.key);
        } else if (p.op == Op::kDeleteAll) {
          UnloadAll();
        } else {
          continue;
        }
        Write(p);
        ++applied;
      }
    }
    sf_local_storage_remove(kChangeItem);
    sf::Log::Info("Prefs: finished a change of " + std::to_string(applied) +
                  " settings that the page had not finished saving");
  }

  // Saves again the settings a full storage refused, now that a write passed.
  void RetryRefused() {
    // Goes in key order and stops at the first refusal, leaving that key and those after it for
    // the next attempt. A key that no longer has a value is dropped without a write.
    for (auto it = refused_.begin(); it != refused_.end();) {
      std::optional<sf::PrefsValue> value = Get(*it);
      if (value && !Store(*it, *value)) return;  // still full
      it = refused_.erase(it);
      if (refused_.empty()) sf::Log::Info("Prefs: localStorage accepts writes again; every setting is saved");
    }
  }

  bool persistent_ = false;
  bool heldElsewhere_ = false;     // another tab held the saves when this one opened
  bool tookOver_ = false;          // another tab took them over since
  bool changedInMemory_ = false;   // without localStorage, or without the hold
  std::vector<Pending> pending_;   // the operations of the change being made
  // Holds names, not values: a retry reads the current value through Get, so several refused
  // changes to one key end in a single write of the latest.
  std::set<std::string> refused_;  // keys whose latest value localStorage refused
};

}  // namespace

namespace sf {

// The class is in an unnamed namespace, so other files reach it only through this function, as a
// PrefsStore.
std::unique_ptr<PrefsStore> OpenLocalStorageStore() { return std::make_unique<LocalStorageStore>(); }

}  // namespace sf
