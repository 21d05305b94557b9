// An in-memory saved-settings store that remembers how writes were grouped
// into saved changes: each entry of changes() is the keys one change wrote,
// in order. For tests that check that the game writes keys belonging
// together (a purchase, an unlock and its selection) as one change.
//
//   auto* store = InstallChangeRecordingStore();   // before the game starts
//   ... play ...
//   EXPECT_TRUE(store->HasChangeWith({"Gem", "SelectedCannon", "Unlock_Cannon_Pony"}));
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/prefs.h"

namespace sf::testing_support {

class ChangeRecordingStore final : public CachedPrefsStore {
 public:
  const std::vector<std::vector<std::string>>& changes() const { return changes_; }
  void Forget() { changes_.clear(); }

  // The one change that wrote any of these keys, if exactly one did and it
  // wrote all of them; else a test failure message in *why.
  bool OneChangeWrote(const std::vector<std::string>& keys, std::string* why) const {
    const std::vector<std::string>* found = nullptr;
    for (const auto& change : changes_) {
      bool any = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
        return std::find(change.begin(), change.end(), k) != change.end();
      });
      if (!any) continue;
      if (found) {
        *why = "more than one change wrote them: " + Describe();
        return false;
      }
      found = &change;
    }
    if (!found) {
      *why = "no change wrote them: " + Describe();
      return false;
    }
    for (const std::string& k : keys) {
      if (std::find(found->begin(), found->end(), k) == found->end()) {
        *why = "\"" + k + "\" was written apart from the others: " + Describe();
        return false;
      }
    }
    return true;
  }

  std::string Describe() const {
    std::string text;
    for (const auto& change : changes_) {
      text += "{";
      for (size_t i = 0; i < change.size(); ++i) text += (i ? " " : "") + change[i];
      text += "} ";
    }
    return text;
  }

 protected:
  void PersistSet(std::string_view key, const PrefsValue&) override { pending_.emplace_back(key); }
  void PersistDelete(std::string_view key) override { pending_.emplace_back(key); }
  void PersistDeleteAll() override { pending_.emplace_back("*"); }
  void PersistEndChange() override {
    changes_.push_back(std::move(pending_));
    pending_.clear();
  }

 private:
  std::vector<std::string> pending_;
  std::vector<std::vector<std::string>> changes_;
};

// Replaces the active store with a recording one holding the same values
// (their copying is not recorded) and returns it.
inline ChangeRecordingStore* InstallChangeRecordingStore() {
  auto store = std::make_unique<ChangeRecordingStore>();
  for (const std::string& key : PlayerPrefs::Store().Keys())
    if (auto value = PlayerPrefs::Store().Get(key)) store->Set(key, *value);
  store->Forget();
  ChangeRecordingStore* raw = store.get();
  PlayerPrefs::SetStore(std::move(store));
  return raw;
}

}  // namespace sf::testing_support
