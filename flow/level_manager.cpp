/*
 * Composes a level from its saved number and then tracks progress through it. CreateNewLevel seeds
 * the shared generator, CreateSubLevelCount discards the previous copies and settles the count,
 * and SetPatterns sizes three parallel arrays by that count and fills them, so these steps must
 * run in that order. The tier getters copy a template and then overwrite its rotation type and
 * slab count. Because every draw comes from one seeded sequence, adding, removing or reordering a
 * draw changes everything composed after it.
 */
#include "flow/level_manager.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/saturate.h"
#include "flow/game_manager.h"
#include "flow/level_plan.h"
#include "services/prefs_keys.h"

LevelManager* LevelManager::instance = nullptr;

namespace {

// Inclusive integer range [a, b] of the shared generator.
int Draw(int a, int b) { return sf::Random::Range(a, b + 1); }

// Replaces the type the template carried. In a fallback chain the outermost tier calls this last,
// so its type wins.
void SetRotationType(PresetPattern* p, int32_t type) {
  for (Parts& ring : p->RingList) ring.rotationType = type;
}

// Faster rings for a pattern promoted to a harder tier.
void ScaleDurations(PresetPattern* p, float factor) {
  // Truncation happens at each step of a chain: 250 becomes 237 at 0.95, then 228 at 0.965, then
  // 223 at 0.98.
  for (Parts& ring : p->RingList)
    ring.rotationDuration = static_cast<int32_t>(static_cast<float>(ring.rotationDuration) * factor);
}

GameManager* Flow() { return GameManager::Instance(); }
// Taking a pointer to member lets one null check serve every flag; without a flow, each reads as
// false.
bool Flag(bool GameManager::*flag) {
  GameManager* gm = Flow();
  return gm && gm->*flag;
}

}  // namespace

void LevelManager::Awake() {
  if (!instance) instance = this;
}

void LevelManager::OnDestroy() {
  // Destroying a second LevelManager must not unregister the first, hence the comparison.
  if (instance == this) instance = nullptr;
}

void LevelManager::CreateNewLevel() {
  sf::Random::InitState(SavedKeys::CurrentLevel.Get());
  CreateSubLevelCount();
  SetPatterns();
}

void LevelManager::CreateSubLevelCount() {
  // SelectedPatterns is a reflected field, so it can name patterns that were not copied here. Its
  // entries are replaced only by SetPatterns, which therefore has to follow before anyone reads
  // the plan.
  for (const auto& copy : SelectedPatterns)
    if (copy) sf::Destroy(copy->node());
  for (const auto& copy : ownedCopies_)
    if (copy) sf::Destroy(copy.get());
  ownedCopies_.clear();
  currentPatternNo = 0;
  int n = SavedKeys::CurrentLevel.Get();
  if (Flag(&GameManager::isV15_Progression)) {
    // This branch draws nothing, while the plain one draws above level 10, so the flag also
    // changes which patterns the same seed yields. Level 20 gives 3 sub-levels and level 21 gives
    // 4.
    subLevelCount = n <= 5 ? 2 : n <= 20 ? 3 : n <= 40 ? 4 : 5;
  } else if (n <= 10) {
    subLevelCount = 2;
  } else if (n <= 30) {
    subLevelCount = Draw(2, 3);
  } else {
    subLevelCount = Draw(2, 4);
  }
}

void LevelManager::SetPatterns() {
  const int c = subLevelCount;
  const int n = SavedKeys::CurrentLevel.Get();
  SelectedPatterns.assign(static_cast<size_t>(c), nullptr);
  HitValuesArray.assign(static_cast<size_t>(c), 0);
  RewardHitValuesArray.assign(static_cast<size_t>(c), 0);

  // The arguments are cut points on a draw of 0 to 9: (5, 8) gives medium for 0-4, hard for 5-7
  // and expert for 8-9, that is 50, 30 and 20 percent.
  auto tieredDraw = [this](int mediumBelow, int hardBelow) -> PresetPattern* {
    int r = Draw(0, 9);
    if (r < mediumBelow) return GetMediumPattern();
    if (r < hardBelow) return GetHardPattern();
    return GetExpertPattern();
  };
  for (int i = 0; i < c; ++i) {
    PresetPattern* p = nullptr;
    // The branches are tested in order and each relies on the earlier ones having failed. Level 1
    // takes fixed templates, so only its slab counts are drawn.
    if (n <= 1) {
      p = i == 0 ? GetEasyPattern(0) : i == 1 ? GetEasyPattern(1) : GetEasyPattern(-1);
    } else if (n == 2) {
      p = i == 0 ? GetEasyPattern(Draw(1, 2)) : i == 1 ? GetEasyPattern(Draw(2, 9)) : GetEasyPattern(-1);
    } else if (i == 0) {
      // From level 3 on, the opening sub-level is easy however high the level is.
      p = GetEasyPattern(-1);
    } else if (n <= 9) {
      p = GetEasyPattern(-1);
    } else if (n <= 19) {
      p = i == 1 ? GetEasyPattern(-1) : GetMediumPattern();
    } else if (n <= 29) {
      p = Draw(0, 1) == 1 ? GetMediumPattern() : GetEasyPattern(-1);
    } else if (i == 1) {
      // From level 30 the second sub-level is medium, so harder tiers start at the third; a level
      // of two sub-levels is just easy, then medium.
      p = GetMediumPattern();
    } else if (n <= 39) {
      p = GetHardPattern();
    } else if (n <= 49) {
      p = tieredDraw(5, 8);
    } else if (n <= 59) {
      p = tieredDraw(4, 8);
    } else {
      p = tieredDraw(4, 7);
    }
    SelectedPatterns[static_cast<size_t>(i)] = p;
  }

  const bool boss = BossVariantOnLastLevelOfWorld();
  for (int i = 0; i < c; ++i) {
    bool last = i == c - 1;
    // A boss sub-level still has a pattern drawn for it, but no slabs. Three sub-levels get reward
    // hits 1, 1, 20, or 1, 1, 8 with a boss. The dereference relies on Copy returning a
    // placeholder instead of null.
    HitValuesArray[static_cast<size_t>(i)] =
        last && boss ? 0 : SelectedPatterns[static_cast<size_t>(i)]->HitCounter;
    RewardHitValuesArray[static_cast<size_t>(i)] = !last ? 1 : boss ? 8 : 20;
  }
}

// Reads isThemesLastLevel from the flow instead of deriving it from the level number, so that flag
// must be current before SetPatterns runs.
bool LevelManager::BossVariantOnLastLevelOfWorld() const {
  GameManager* gm = Flow();
  return gm && (gm->isV118_BossLevel || gm->isV118_BossLevelWithObstacle) && gm->isThemesLastLevel;
}

PresetPattern* LevelManager::Copy(const std::vector<sf::Ref<PresetPattern>>& tier, int index,
                                  const char* tierName) {
  const PresetPattern* source =
      index >= 0 && index < static_cast<int>(tier.size()) ? tier[static_cast<size_t>(index)].get() : nullptr;
  if (!source) {
    sf::Log::Error(std::string("LevelManager: no ") + tierName + " pattern at index " +
                   std::to_string(index) + " (" + std::to_string(tier.size()) +
                   " loaded); using a pattern without rings");
    // The placeholder keeps callers free of null checks: they go on to set its type and slab count
    // like any other copy's.
    sf::Node* empty = sf::Node::Create("MissingPattern", node());
    ownedCopies_.emplace_back(empty);
    return empty->AddComponent<PresetPattern>();
  }
  sf::Node* copy = sf::Instantiate(source->node(), node());
  copy->SetName(source->node()->name());
  ownedCopies_.emplace_back(copy);
  return copy->GetComponent<PresetPattern>();
}

PresetPattern* LevelManager::RandomFrom(const std::vector<sf::Ref<PresetPattern>>& tier,
                                        const char* tierName) {
  // The upper bound is exclusive. For an empty tier no index can pass the bounds check in Copy, so
  // the placeholder results.
  return Copy(tier, sf::Random::Range(0, static_cast<int>(tier.size())), tierName);
}

PresetPattern* LevelManager::GetEasyPattern(int levelNumber) {
  PresetPattern* p;
  if (levelNumber == -1) {
    p = RandomFrom(EasyPatterns, "easy");
    SetRotationType(p, 1);
  } else {
    p = Copy(EasyPatterns, levelNumber, "easy");
    SetRotationType(p, 0);
  }
  p->HitCounter = Draw(38, 44);
  if (Flag(&GameManager::isV110_DiffTowerLength)) p->HitCounter += Draw(9, 17);
  return p;
}

PresetPattern* LevelManager::GetMediumPattern() {
  PresetPattern* p;
  if (Draw(0, 2) != 0) {
    p = RandomFrom(MediumPatterns, "medium");
  } else {
    // The easy getter has already set type 1 and drawn a slab count. Both are overwritten below,
    // yet its draws still advance the generator.
    p = GetEasyPattern(-1);
    ScaleDurations(p, 0.95f);
  }
  SetRotationType(p, 2);
  p->HitCounter = Draw(32, 41);
  if (Flag(&GameManager::isV110_DiffTowerLength)) p->HitCounter += Draw(6, 11);
  return p;
}

PresetPattern* LevelManager::GetHardPattern() {
  PresetPattern* p;
  if (Draw(0, 2) != 0) {
    p = RandomFrom(HardPatterns, "hard");
  } else {
    p = GetMediumPattern();
    ScaleDurations(p, 0.965f);
  }
  SetRotationType(p, 3);
  p->HitCounter = Draw(25, 34);
  // The extra draw happens only with the flag on, and widens the range from 25-34 to 29-42.
  if (Flag(&GameManager::isV110_DiffTowerLength)) p->HitCounter += Draw(4, 8);
  return p;
}

PresetPattern* LevelManager::GetExpertPattern() {
  PresetPattern* p;
  if (Draw(0, 2) != 0) {
    p = RandomFrom(ExpertPatterns, "expert");
  } else {
    p = GetHardPattern();
    ScaleDurations(p, 0.98f);
  }
  SetRotationType(p, 4);
  p->HitCounter = Draw(22, 30);
  if (Flag(&GameManager::isV110_DiffTowerLength)) p->HitCounter += Draw(3, 6);
  return p;
}

bool LevelManager::CheckLevelClear() {
  // With three sub-levels, calls at index 0 and 1 advance and return false; at index 2 the call
  // returns true and leaves the index alone. A count of 0 also returns true.
  if (currentPatternNo >= sf::SaturatingSub(subLevelCount, 1)) return true;
  ++currentPatternNo;
  return false;
}

void LevelManager::Reflect(sf::Reflector& r) {
  r.Field("EasyPatterns", EasyPatterns);
  r.Field("MediumPatterns", MediumPatterns);
  r.Field("HardPatterns", HardPatterns);
  r.Field("ExpertPatterns", ExpertPatterns);
  r.Field("SelectedPatterns", SelectedPatterns);
  r.Field("HitValuesArray", HitValuesArray);
  r.Field("RewardHitValuesArray", RewardHitValuesArray);
  r.Field("subLevelCount", subLevelCount);
  r.Field("currentPatternNo", currentPatternNo);
  r.Call("CreateNewLevel", [this] { CreateNewLevel(); });
  r.Call("CreateSubLevelCount", [this] { CreateSubLevelCount(); });
  r.Call("SetPatterns", [this] { SetPatterns(); });
  // Called without an argument, this picks a random easy template.
  r.Call("GetEasyPattern", [this](const sf::CallArgs& a) { GetEasyPattern(a.Int(0, -1)); });
  r.Call("GetMediumPattern", [this] { GetMediumPattern(); });
  r.Call("GetHardPattern", [this] { GetHardPattern(); });
  r.Call("GetExpertPattern", [this] { GetExpertPattern(); });
  r.Call("CheckLevelClear", [this] { CheckLevelClear(); });
}

LevelPlan* Plan() { return LevelManager::instance; }
