/*
 * Gives every saved setting one typed descriptor, a key name plus a default, and forwards its
 * reads and writes to sf::PlayerPrefs under that name. The descriptors hold no value themselves,
 * so each call goes to the store and two descriptors with the same name share one entry. Fixed
 * keys are global constants, while per-cannon keys are built on demand by the functions at the
 * end.
 */
#include "services/prefs_keys.h"

#include "engine/store/prefs.h"

namespace SavedKeys {

using sf::PlayerPrefs;

int IntKey::Get() const { return PlayerPrefs::GetInt(name, defaultValue); }
void IntKey::Set(int value) const { PlayerPrefs::SetInt(name, value); }
// Reads, adds, then writes back, with an absent key counting as its default: CurrentLevel.Add(1)
// on a fresh store reads 1, then stores and returns 2.
int IntKey::Add(int delta) const {
  int v = Get() + delta;
  Set(v);
  return v;
}
bool IntKey::Exists() const { return PlayerPrefs::HasKey(name); }
void IntKey::Delete() const { PlayerPrefs::DeleteKey(name); }

std::string StringKey::Get() const { return PlayerPrefs::GetString(name, defaultValue); }
void StringKey::Set(std::string_view value) const { PlayerPrefs::SetString(name, value); }
bool StringKey::Exists() const { return PlayerPrefs::HasKey(name); }
void StringKey::Delete() const { PlayerPrefs::DeleteKey(name); }

// These globals hold std::string members and are constructed at program start, in an order not
// fixed relative to other source files, so another file's global initialiser must not read them.
const IntKey CurrentLevel{"CurrentLevel", 1};
const IntKey Gem{"Gem", 0};
const IntKey FirstTimer_Gem{"FirstTimer_Gem", 0};
const IntKey Lives{"Lives", 0};
const StringKey BestScore{"BestScore", "0"};
const IntKey Sound{"Sound", 1};
const IntKey Haptic{"Haptic", 1};
const IntKey ReduceMotion{"ReduceMotion", 0};
const IntKey HapticStatus{"HapticStatus", 0};
const IntKey QualityControl{"QualityControl", 0};
const StringKey SelectedCannon{"SelectedCannon", "DefaultSkin"};
const IntKey SkinSet{"SkinSet", 0};
const IntKey FirstTimeGameOpen{"FirstTimeGameOpen", 0};
const StringKey LastDateTime{"LastDateTime", ""};
const IntKey PlayDaysInRow{"PlayDaysInRow", 1};
const IntKey NearMissCounter{"NearMissCounter", 0};
const IntKey GetDestroyedCounter{"GetDestroyedCounter", 0};
const IntKey ReviveCounter{"ReviveCounter", 0};
const IntKey HomeBtnToggle{"HomeBtnToggle", 0};
const IntKey AsMainMenuToggle{"AsMainMenuToggle", 0};
const IntKey CloudAnimToggle{"CloudAnimToggle", 0};
const IntKey FirstWorldToggle{"FirstWorldToggle", 0};
const IntKey NewSkinsToggle{"NewSkinsToggle", 0};
const IntKey ABTestChangedSwitches{"ABTestChangedSwitches", 0};
const IntKey Number{"Number", 0};
const IntKey is_add{"is_add", 1};
const IntKey is_ad_based_on_time{"is_ad_based_on_time", 1};
const IntKey game_count_for_ad{"game_count_for_ad", 100};
const IntKey game_time_for_ad{"game_time_for_ad", 500};

// The view is copied into a std::string because a string literal and a string_view cannot be
// joined with +.
IntKey UnlockCannon(std::string_view myName) { return {"Unlock_Cannon_" + std::string(myName), 0}; }
IntKey SelectedOnce(std::string_view myName) { return {"SelectedOnce_" + std::string(myName), 0}; }
// Shares its prefix with UnlockCannon: number 3 gives "Unlock_Cannon_3", the same entry as a
// cannon whose myName is "3".
IntKey UnlockCannonNumbered(int number) { return {"Unlock_Cannon_" + std::to_string(number), 0}; }

}  // namespace SavedKeys
