// The authored unlock rules of the cannon skins (content/skins.json):
//
//   {"cellWidth": 175,
//    "achievementTextKeys": ["ACHV_VIDEO", …],     // goal texts by AchvmentArrayNumber
//    "skins": [{"name": "Pony", "unlock": [{"lockBase": "GemBased", "GemCount": 50,
//               "ABTestName": "", "AchvmentArrayNumber": 0, "AchvmentValue": 0,
//               "isActivate": true}, …]}, …]}
//
// Checked at load: every authored skin has exactly one entry with at least one
// rule, names are authored skins, lockBase names a kind, prices and goal
// values are not negative, gem kinds have a price, and every rule that shows
// a goal text has an index into achievementTextKeys. An error names the file,
// the entry (JSON pointer) and what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a skin is unlocked; stored as a 32-bit integer.
enum class LockBased : int32_t {
  GemBased = 0,
  AchievementBased = 1,
  AlwaysUnlocked = 2,
  GemOrAchievement = 3,
  WatchVideo = 4,
  CrossPromo = 5,
};

struct UnlockValues {
  bool isActivate = true;           // authored, not read
  std::string ABTestName;           // the publisher cohort this rule is for
  int32_t GemCount = 0;             // gem price
  int32_t AchvmentArrayNumber = 0;  // kind of goal; index into the goal texts
  int32_t AchvmentValue = 0;        // goal value
  LockBased lockBase = LockBased::GemBased;
};

struct SkinUnlocks {
  std::string name;
  std::vector<UnlockValues> rules;
};

struct SkinUnlockContent {
  float cellWidth = 175.0f;
  std::vector<std::string> achievementTextKeys;
  std::vector<SkinUnlocks> skins;  // in the order of `skinNames`
};

// Whether a rule of this kind shows the goal text under the carousel.
bool ShowsGoalText(LockBased kind);
std::string_view LockBasedName(LockBased kind);

// Parses and checks the rules for the authored skins `skinNames`. On failure
// returns false, sets *error and leaves *out untouched.
bool ParseSkinUnlocks(std::string_view text, const std::string& file,
                      const std::vector<std::string_view>& skinNames, SkinUnlockContent* out,
                      std::string* error);
bool LoadSkinUnlocks(const std::string& path, const std::vector<std::string_view>& skinNames,
                     SkinUnlockContent* out, std::string* error);
// What the game uses when the file is unusable: the first skin free, every
// other one behind a goal that is never reached (unlocks already saved stay).
SkinUnlockContent FallbackSkinUnlocks(const std::vector<std::string_view>& skinNames);
