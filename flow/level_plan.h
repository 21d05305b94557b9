// What every layer reads of the current level's composition, without
// including the composer: per sub-level the pattern copy, the tower's slab
// count and the reward's hit count, and which sub-level is being played.
// LevelManager derives from LevelPlan, so the driver names these fields as
// LevelManager's ("LevelManager.currentPatternNo"). Below it, the arithmetic
// of levels and worlds that the flow, the themes and the map share.
//
// A leaf header: it includes nothing of the game.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"

class PresetPattern;

struct LevelPlan {
  // Per sub-level of the current level: the pattern copy, the tower's slab
  // count (0 on a boss sub-level) and the reward object's hit count.
  std::vector<sf::Ref<PresetPattern>> SelectedPatterns;
  std::vector<int32_t> HitValuesArray;
  std::vector<int32_t> RewardHitValuesArray;
  int32_t subLevelCount = 0;
  int32_t currentPatternNo = 0;  // 0-based; only ever raised during a level
};

// The composer's plan of the current level, or null before the composer exists.
LevelPlan* Plan();

// ---- levels and worlds ------------------------------------------------------

// Levels are numbered from 1; every 7 make a world, whose last level ends
// with the boss (when that variant is on) and after which the theme changes.
inline constexpr int kLevelsPerWorld = 7;
inline constexpr int kThemeCount = 6;  // the world themes, repeated in turn
inline constexpr int kBaseCount = 5;   // the most sub-levels a level can have: a base each

// The world a level belongs to, from 0: floor((level − 1) / 7), rounding
// down below level 1 as well.
constexpr int WorldPartOf(int level) {
  const long long n = static_cast<long long>(level) - 1;  // wide: level may be INT_MIN
  return static_cast<int>(n >= 0 ? n / kLevelsPerWorld : (n + 1) / kLevelsPerWorld - 1);
}
// True for the last level of its world (7, 14, …).
constexpr bool IsLastLevelOfWorld(int level) { return level % kLevelsPerWorld == 0; }
