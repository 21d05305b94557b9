// Level composition: how many sub-levels (bases) a level has, which obstacle
// pattern guards each sub-level's tower, its slab count and its reward's hit
// count. Everything follows from the level number: the shared random
// generator is seeded with it before any draw, and the draws happen in a
// fixed order, so a replayed level is composed identically.
//
// Difficulty tiers: easy, medium, hard, expert. A harder slot falls back (one
// time in three) to a copy from the next easier tier with its ring durations
// scaled down (0.95, 0.965, 0.98, each product formed in 32-bit float and
// truncated toward zero), so a chain compounds.
//
// The composer owns its copies: each is a node under the composer's node,
// destroyed when the next level is composed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "flow/level_plan.h"
#include "tower/preset_pattern.h"

class LevelManager : public sf::Behaviour<LevelManager>, public LevelPlan {
 public:
  static LevelManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "LevelManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // Pattern templates by tier. Easy needs at least 10 (levels 1 and 2 take
  // entries 0-9 by index), the others at least one each.
  std::vector<sf::Ref<PresetPattern>> EasyPatterns;
  std::vector<sf::Ref<PresetPattern>> MediumPatterns;
  std::vector<sf::Ref<PresetPattern>> HardPatterns;
  std::vector<sf::Ref<PresetPattern>> ExpertPatterns;

  void CreateNewLevel();
  void CreateSubLevelCount();
  void SetPatterns();
  // levelNumber -1: a random easy template; otherwise that index.
  PresetPattern* GetEasyPattern(int levelNumber);
  PresetPattern* GetMediumPattern();
  PresetPattern* GetHardPattern();
  PresetPattern* GetExpertPattern();
  // True on the last sub-level; otherwise advances currentPatternNo.
  bool CheckLevelClear();

 private:
  // A fresh copy of tier[index] under this node (an empty pattern when the
  // tier has no such entry, which is logged).
  PresetPattern* Copy(const std::vector<sf::Ref<PresetPattern>>& tier, int index, const char* tierName);
  PresetPattern* RandomFrom(const std::vector<sf::Ref<PresetPattern>>& tier, const char* tierName);
  bool BossVariantOnLastLevelOfWorld() const;

  // Every copy made, also those asked for outside SetPatterns (driver calls),
  // so none outlives the level.
  std::vector<sf::Ref<sf::Node>> ownedCopies_;
};
