// Every key the game keeps in the saved-settings store, with its type and the
// default each reader passes when the key is absent. Integers are 32-bit;
// flags are ints 0/1 (the store has no booleans); the best score is the
// decimal text of a 64-bit integer. Per-cannon keys append the cannon's
// `myName` to a fixed prefix ("Unlock_Cannon_" + "Pony").
//
// Readers and writers go through these descriptors so that a key's spelling
// and default live in one place:
//   SavedKeys::CurrentLevel.Get()      // 1 on a fresh store
//   SavedKeys::UnlockCannon("Whale").Set(1);
#pragma once

#include <string>
#include <string_view>

namespace SavedKeys {

struct IntKey {
  std::string name;
  int defaultValue = 0;
  int Get() const;
  void Set(int value) const;
  // value (or the default) + delta, written back; returns the new value.
  int Add(int delta) const;
  bool Exists() const;
  void Delete() const;
};

struct StringKey {
  std::string name;
  std::string defaultValue;
  std::string Get() const;
  void Set(std::string_view value) const;
  bool Exists() const;
  void Delete() const;
};

// Progress.
extern const IntKey CurrentLevel;    // 1-based level the player is on
extern const IntKey Gem;             // gem balance
extern const IntKey FirstTimer_Gem;  // flag: the one-time 100-gem grant was given
extern const IntKey Lives;           // spare lives for the continue screen
extern const StringKey BestScore;    // decimal text of a 64-bit score, "0"
// Settings.
extern const IntKey Sound;           // flag, 1
extern const IntKey Haptic;          // flag, 1; the player's choice (a slow device pauses pulses per launch)
extern const IntKey HapticStatus;    // read once by the haptics component; its own default
extern const IntKey QualityControl;  // written 1 (slow device) or 2 (fast); never read
extern const IntKey ReduceMotion;    // flag, 0: no camera shake, no flash, shorter glides
// Cannons.
extern const StringKey SelectedCannon;         // `myName` of the cannon in use, "DefaultSkin"
extern const IntKey SkinSet;                   // flag: the numbered-key migration has run
IntKey UnlockCannon(std::string_view myName);  // "Unlock_Cannon_" + name, flag
IntKey SelectedOnce(std::string_view myName);  // "SelectedOnce_" + name, flag
IntKey UnlockCannonNumbered(int number);       // "Unlock_Cannon_0" … "_5", old scheme, read once
// Launch history.
extern const IntKey FirstTimeGameOpen;  // flag
extern const StringKey LastDateTime;    // locale date-time text; readers default to now
extern const IntKey PlayDaysInRow;      // 1
// Counters (also achievement goals).
extern const IntKey NearMissCounter;
extern const IntKey GetDestroyedCounter;  // failed attempts, all time
extern const IntKey ReviveCounter;        // continues, all time
// Feature-test screen switches.
extern const IntKey HomeBtnToggle;
extern const IntKey AsMainMenuToggle;
extern const IntKey CloudAnimToggle;
extern const IntKey FirstWorldToggle;
extern const IntKey NewSkinsToggle;
// Bits of the test screen's switches a tester changed (1 HomeBtn … 16 NewSkins).
extern const IntKey ABTestChangedSwitches;
// Pattern editor: running number of saved presets.
extern const IntKey Number;

// The integrity-checked store keeps these beside a digest; the digest lives in
// the ordinary store under KEY + kDigestSuffix, the secret-key index under
// KEY + kKeyIndexSuffix.
inline constexpr std::string_view kDigestSuffix = "_encryption_check";
inline constexpr std::string_view kKeyIndexSuffix = "_used_key";
extern const IntKey is_add;               // 1
extern const IntKey is_ad_based_on_time;  // 1
extern const IntKey game_count_for_ad;    // 100
extern const IntKey game_time_for_ad;     // 500 seconds

// The skin names of the old numbered scheme, by number 0 … 5.
inline constexpr std::string_view kNumberedSkinNames[6] = {"DefaultSkin", "Pony", "Whale",
                                                           "Octopus",     "Pig",  "Seahorse"};

}  // namespace SavedKeys
