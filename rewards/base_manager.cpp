/*
 * Lays out a level's route of bases, gives each a reward and answers requests about them by index.
 * SetAllBase rebuilds the route from the level plan: it drops the old rewards, places the bases in
 * order and calls GenerateGem for each one in use. GemList is read by the same index as BaseArray,
 * and the plan's current pattern number decides which entry is the active one. The RewardRequests
 * functions reach all this through BaseManager::instance and tolerate its absence.
 */
#include "rewards/base_manager.h"

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/material.h"
#include "engine/ui/text.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "presentation/rock_manager.h"
#include "rewards/gem.h"
#include "rewards/reward_requests.h"

using sf::Vector3;

BaseManager* BaseManager::instance = nullptr;

namespace {

constexpr float kBaseHeight = -2.5f;         // world y of every base
constexpr float kBaseDistance = 4.8f;        // from the previous tower centre
constexpr int kTurnMin = 10, kTurnMax = 39;  // degrees, inclusive
constexpr float kRewardDrop = 0.55f;         // into the tower's top slab

int CurrentSubLevel() { return Plan() ? Plan()->currentPatternNo : 0; }

bool BossOnLastBase() {
  GameState* gm = Game();
  return gm && gm->IsBossVariantOn() && gm->isThemesLastLevel;
}

}  // namespace

void BaseManager::Awake() {
  if (!instance) instance = this;
}

void BaseManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

Vector3 BaseManager::RandomCircle(Vector3 center, float radius, float _ang) {
  const float a = _ang * sf::kDeg2Rad;
  return {center.x + std::sin(a) * radius, center.y, center.z + std::cos(a) * radius};
}

// Walks the bases in index order, because each is placed from the previous one's tower centre,
// which is final only once that base has been placed. Bases past the plan's count are switched
// off.
void BaseManager::SetAllBase() {
  const int n = Plan() ? Plan()->subLevelCount : 0;
  if (n > static_cast<int>(BaseArray.size()))
    sf::Log::Error("BaseManager.SetAllBase: " + std::to_string(n) + " sub-levels but only " +
                   std::to_string(BaseArray.size()) + " bases");
  ClearAllGems();
  for (int i = 0; i < static_cast<int>(BaseArray.size()); ++i) {
    Base* base = BaseArray[static_cast<size_t>(i)].get();
    if (!base) continue;
    sf::Node* node = base->node();
    if (i >= n) {
      node->SetActive(false);
      continue;
    }
    node->SetActive(true);
    if (RockManager::instance) RockManager::instance->PickAndSetRock(node);
    if (base->HitText) base->HitText->text = std::to_string(0);  // (a literal trips a GCC 12 false warning)
    Base* prev = i > 0 ? BaseArray[static_cast<size_t>(i - 1)].get() : nullptr;
    if (prev && prev->StackPos) {
      // The + 1 lets 39 come up, since Range leaves out its upper bound. Odd bases then turn
      // toward −x and even ones toward +x.
      int a = sf::Random::Range(kTurnMin, kTurnMax + 1);
      if (i % 2 == 1) a = -a;
      const Vector3 p = prev->StackPos->position();
      Vector3 at = RandomCircle(p, kBaseDistance, static_cast<float>(a));
      at.y = kBaseHeight;
      node->SetPosition(at);
      // The height difference is dropped so the base stays level and turns about the vertical
      // only.
      Vector3 facing = at - p;
      facing.y = 0;
      node->SetRotation(sf::Quaternion::LookRotation(facing));
    }
    // Comes after the move, since the reward is placed at this base's StackPos.
    GenerateGem(i);
  }
  ShowBossLevelLabels(worldCovered_);
  if (RockManager::instance) RockManager::instance->SetEnvironmentRocks();
}

void BaseManager::ShowBossLevelLabels(bool worldCovered) {
  worldCovered_ = worldCovered;
  const int n = Plan() ? Plan()->subLevelCount : 0;
  const int current = CurrentSubLevel();
  const bool boss = BossOnLastBase();
  for (int i = 0; i < static_cast<int>(BaseArray.size()); ++i) {
    Base* base = BaseArray[static_cast<size_t>(i)].get();
    if (!base || !base->BossLevelText) continue;
    sf::Node* text = base->BossLevelText->node();
    // Two switches: the text node marks the last base of a boss level, and its parent shows or
    // hides the whole label. With 3 bases and the cannon at base 0, only base 2's text is on; once
    // the cannon is at base 2, the parent there goes off.
    text->SetActive(i + 1 == n && boss);
    // At the boss it would stand over the count and the cannon.
    if (sf::Node* label = text->parent()) label->SetActive(!worldCovered && i != current);
  }
}

void BaseManager::GenerateGem(int _index) {
  LevelPlan* lm = Plan();
  GameState* gm = Game();
  const int n = lm ? lm->subLevelCount : 0;
  if (_index < 0 || _index >= static_cast<int>(BaseArray.size()) || !BaseArray[static_cast<size_t>(_index)])
    return;
  Base* base = BaseArray[static_cast<size_t>(_index)].get();

  sf::Node* prefab = GemPrefab.get();
  // The last base swaps the gem for a chest, or for the boss on a theme's last level with either
  // boss flag on; in a 3-base plan that is index 2.
  if (_index == n - 1) {
    const bool bossVariant = gm && (gm->isV118_BossLevelWithObstacle || gm->isV118_BossLevel);
    prefab = bossVariant && gm->isThemesLastLevel ? BossPrefab.get() : ChestPrefab.get();
  }
  if (!prefab) {
    sf::Log::Error("BaseManager.GenerateGem: no reward template for base " + std::to_string(_index));
    return;
  }
  const Vector3 at = base->StackPos ? base->StackPos->position() : base->node()->position();
  sf::Node* copy = sf::Instantiate(prefab, at, prefab->rotation(), node());
  Gem* gem = copy->GetComponent<Gem>();
  if (!gem) {
    sf::Log::Error("BaseManager.GenerateGem: the reward template '" + prefab->name() + "' has no Gem");
    return;
  }
  // Without a plan value for this index the copy keeps the hit count of its template.
  if (lm && _index < static_cast<int>(lm->RewardHitValuesArray.size()))
    gem->hitCount = lm->RewardHitValuesArray[static_cast<size_t>(_index)];
  // Later lookups use the base index on this list, so rewards must be generated from base 0 upward
  // onto an emptied list.
  GemList.push_back(gem);
}

void BaseManager::ClearAllGems() {
  for (const auto& gem : GemList)
    if (gem) sf::Destroy(gem->node());
  GemList.clear();
}

void BaseManager::SetStaticCollider() {
  const int current = CurrentSubLevel();
  for (int i = 0; i < static_cast<int>(BaseArray.size()); ++i) {
    Base* base = BaseArray[static_cast<size_t>(i)].get();
    if (base && base->StaticCollider) base->StaticCollider->SetActive(i == current);
  }
}

void BaseManager::AssignParent(sf::Node* _parent) {
  const int i = CurrentSubLevel();
  if (!_parent || i < 0 || i >= static_cast<int>(GemList.size())) return;
  Gem* gem = GemList[static_cast<size_t>(i)].get();
  if (!gem) return;
  sf::Node* reward = gem->node();
  reward->SetParent(_parent, true);
  Vector3 p = reward->localPosition();
  // Lowered after re-parenting, so the 0.55 is measured in the new parent's frame.
  p.y -= kRewardDrop;
  reward->SetLocalPosition(p);
}

void BaseManager::Reflect(sf::Reflector& r) {
  r.Field("BaseArray", BaseArray);
  r.Field("GemPrefab", GemPrefab);
  r.Field("ChestPrefab", ChestPrefab);
  r.Field("BossPrefab", BossPrefab);
  r.Field("GemList", GemList);
  r.Call("SetAllBase", [this] { SetAllBase(); });
  r.Call("GenerateGem", [this](const sf::CallArgs& a) { GenerateGem(a.Int(0)); });
  r.Call("ClearAllGems", [this] { ClearAllGems(); });
  r.Call("SetStaticCollider", [this] { SetStaticCollider(); });
}

// ---- what the layers below ask of the bases ---------------------------------------

namespace RewardRequests {

namespace {

Base* BaseAt(int i) {
  BaseManager* bm = BaseManager::instance;
  if (!bm || i < 0 || i >= static_cast<int>(bm->BaseArray.size())) return nullptr;
  return bm->BaseArray[static_cast<size_t>(i)].get();
}

}  // namespace

int BaseCount() {
  return BaseManager::instance ? static_cast<int>(BaseManager::instance->BaseArray.size()) : -1;
}

sf::Node* BaseNode(int i) {
  Base* base = BaseAt(i);
  return base ? base->node() : nullptr;
}
sf::Node* StackPos(int i) {
  Base* base = BaseAt(i);
  return base ? base->StackPos.get() : nullptr;
}
sf::Text* HitText(int i) {
  Base* base = BaseAt(i);
  return base ? base->HitText.get() : nullptr;
}
// The pointer leads into the Base's own vector, so it must not be kept past that base's life.
const std::vector<sf::Ref<sf::Node>>* ConfettiPoints(int i) {
  Base* base = BaseAt(i);
  return base ? &base->ConfettiParticlePos : nullptr;
}

void AssignParent(sf::Node* _parent) {
  if (BaseManager::instance) BaseManager::instance->AssignParent(_parent);
}
void AssignRewardMaterials(int i, const std::vector<std::shared_ptr<sf::Material>>& materials) {
  BaseManager* bm = BaseManager::instance;
  if (!bm || i < 0 || i >= static_cast<int>(bm->GemList.size())) return;
  if (Gem* gem = bm->GemList[static_cast<size_t>(i)].get()) gem->AssignMat(materials);
}
void ShowBossLevelLabels(bool worldCovered) {
  if (BaseManager::instance) BaseManager::instance->ShowBossLevelLabels(worldCovered);
}

}  // namespace RewardRequests
