/*
 * Builds the obstacle rings of the current sub-level under this node and passes movement and fever
 * commands on to them. GenerateRings empties the holder, picks the pattern from the level plan and
 * calls BuildRing for each entry; BuildRing makes the track, cuts the solid cells into runs and
 * has BuildArc add a mesh and triggers for each run. The cells are consumed on the way, so
 * anything that needs them must come before BuildRing. One explosive flag travels by reference
 * through all rings, which limits a build to one explosive.
 */
#include "tower/rings_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "services/prefs_keys.h"
#include "tower/preset_pattern.h"
#include "tower/ring_element.h"
#include "tower/ring_object.h"

RingsManager* RingsManager::instance = nullptr;

namespace {

constexpr int kCells = Parts::kCellCount;
constexpr float kCellDegrees = 10.0f;
constexpr float kBandWidth = kRingBandWidth;
constexpr float kStartY = -0.1f;  // ring node before it rises
constexpr float kColliderHeight = kRingColliderHeight;
constexpr float kObstacleOffset = kRingObstacleOffset;
constexpr float kNearMissOffset = kRingNearMissOffset;
constexpr float kRiseDelay = 1.5f;       // seconds
constexpr int kExplosiveFromLevel = 10;  // explosives from the level after this

// C++ keeps the sign in %, hence the second step: -1 gives -1 + 36 = 35, and 36 gives 0.
int Wrap(int k) { return ((k % kCells) + kCells) % kCells; }

// Takes only RotateRing_Editor members. A pointer to a RingElement member does not convert to that
// type, so GoDown, StartFever and StopFever run their own loops.
void ForEachRing(sf::Node* holder, void (RotateRing_Editor::*op)()) {
  for (const auto& ring : holder->children())
    if (auto* e = ring->GetComponent<RingElement>()) (e->*op)();
}

}  // namespace

// Removes the circular run of solid cells around k and returns its first cell and length. Cell k
// must be solid, as it is counted unchecked. With 35, 0 and 1 solid and k = 0, the backward walk
// takes 35 and the forward walk takes 1, giving start 35 and count 3.
RingRun TakeRingRun(std::vector<int32_t>& cells, int k) {
  // Cleared before the walks so that they stop on a fully solid ring: from k = 0 the backward walk
  // takes 35 cells and ends here, giving start 1 and count 36.
  cells[static_cast<size_t>(k)] = 0;
  int count = 1;
  int back = 0;
  for (int c = Wrap(k - 1); cells[static_cast<size_t>(c)] == 1; c = Wrap(c - 1)) {
    cells[static_cast<size_t>(c)] = 0;
    ++count;
    ++back;
  }
  for (int c = Wrap(k + 1); cells[static_cast<size_t>(c)] == 1; c = Wrap(c + 1)) {
    cells[static_cast<size_t>(c)] = 0;
    ++count;
  }
  return {Wrap(k - back), count};
}

// Opens the last cell of each run of three or more; shorter runs stay whole. A run with start 35
// and count 3 loses cell Wrap(37) = 1.
void ReduceRingObstacles(std::vector<int32_t>& cells) {
  // TakeRingRun clears what it finds, so searching `cells` directly would erase every obstacle.
  std::vector<int32_t> scan = cells;  // runs are found here, cells removed from `cells`
  for (int k = 0; k < kCells; ++k) {
    if (scan[static_cast<size_t>(k)] != 1) continue;
    RingRun run = TakeRingRun(scan, k);
    if (run.count >= 3) cells[static_cast<size_t>(Wrap(run.start + run.count - 1))] = 0;
  }
}

// Gives 3.9, 4.5 and 5.1 for the first three rings.
float RingInnerRadius(int i) { return 3.9f + 0.6f * static_cast<float>(i); }

// Same rule as RingObject::baseObjects: ten segments per unit of outer radius, plus 60.
int32_t RingSides(int i) { return static_cast<int32_t>(10.0f * (RingInnerRadius(i) + kBandWidth)) + 60; }

void RingsManager::Awake() {
  // The first manager to wake keeps the slot; OnDestroy clears it only for that one.
  if (!instance) instance = this;
}

void RingsManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RingsManager::Reflect(sf::Reflector& r) {
  auto materialName = [](const sf::MaterialPtr& m) {
    return m ? "\"" + m->name + "\"" : std::string("null");
  };
  r.Field("BorderPartPrefab", BorderPartPrefab);
  r.Field("ColliderPrefab", ColliderPrefab);
  r.Computed("RingParentMat", [this, materialName] { return materialName(RingParentMat); });
  r.Field("TNTPrefab", TNTPrefab);
  r.Field("isNoRingsInEditor", isNoRingsInEditor);
  r.Computed("ColliderMat", [this, materialName] { return materialName(ColliderMat); });
  r.Computed("ColliderGlassMat", [this, materialName] { return materialName(ColliderGlassMat); });

  r.Call("GenerateRings", [this] { GenerateRings(); });
  r.Call("ClearRings", [this] { ClearRings(); });
  r.Call("ClearParts", [this] { ClearParts(); });
  r.Call("ScaleUpRing", [this] { ScaleUpRing(); });
  r.Call("SlowMovement", [this] { SlowMovement(); });
  r.Call("RegularMovement", [this] { RegularMovement(); });
  r.Call("StopRingsRotation", [this] { StopRingsRotation(); });
  r.Call("UnpauseRingsRotation", [this] { UnpauseRingsRotation(); });
  r.Call("GoDown", [this] { GoDown(); });
  r.Call("StartFever", [this] { StartFever(); });
  r.Call("StopFever", [this] { StopFever(); });
}

// Unparenting takes the node out of its parent's child list before Destroy is called. ClearRings
// loops on the child count and relies on that.
void RingsManager::Discard(sf::Node* n) {
  n->SetActive(false);
  n->SetParent(nullptr, false);
  sf::Destroy(n);
}

void RingsManager::ClearRings() {
  while (node()->childCount() > 0) Discard(node()->GetChild(0));
}

void RingsManager::ClearParts() {
  if (node()->childCount() > 0) Discard(node()->GetChild(0));
}

void RingsManager::ScaleUpRing() {
  sf::Node* n = node();
  n->DOKill();
  n->SetLocalScale({0.1f, 0.1f, 1});
  n->DOScale(sf::Vector3{1, 1, 1}, 0.5f).SetEase(sf::Ease::OutBack);
  if (n->childCount() > 0) n->GetChild(0)->SetActive(true);
}

void RingsManager::SlowMovement() { ForEachRing(node(), &RotateRing_Editor::SlowRotation); }
void RingsManager::RegularMovement() { ForEachRing(node(), &RotateRing_Editor::RegularRotation); }
void RingsManager::StopRingsRotation() { ForEachRing(node(), &RotateRing_Editor::PauseRotation); }
void RingsManager::UnpauseRingsRotation() { ForEachRing(node(), &RotateRing_Editor::UnpauseRotation); }

void RingsManager::GoDown() {
  // GoDown destroys rings only when their sink ends, so the list is stable.
  for (const auto& ring : node()->children())
    if (auto* e = ring->GetComponent<RingElement>()) e->GoDown();
}

void RingsManager::StartFever() {
  for (const auto& ring : node()->children())
    if (auto* e = ring->GetComponent<RingElement>()) e->StartFever();
}

void RingsManager::StopFever() {
  for (const auto& ring : node()->children())
    if (auto* e = ring->GetComponent<RingElement>()) e->StopFever();
}

void RingsManager::GenerateRings() {
  // Comes before every early return, so a boss stage or a failed lookup leaves no rings of the
  // previous sub-level.
  ClearRings();
  GameState* gm = Game();
  LevelPlan* lm = Plan();
  if (!lm) {
    sf::Log::Error("RingsManager.GenerateRings: no LevelManager in the scene, no rings built");
    return;
  }
  if (gm && gm->isV118_BossLevel && gm->is_BossLevelAtSubLevel) return;  // the boss stands alone
  // True on the last sub-level: with a count of 5 that is pattern number 4.
  if (gm && gm->isV15_NoBarrier_Boss && lm->subLevelCount == lm->currentPatternNo + 1) return;

  const int no = lm->currentPatternNo;
  PresetPattern* pattern = no >= 0 && no < static_cast<int>(lm->SelectedPatterns.size())
                               ? lm->SelectedPatterns[static_cast<size_t>(no)].get()
                               : nullptr;
  if (!pattern) {
    sf::Log::Error("RingsManager.GenerateRings: no pattern for sub-level " + std::to_string(no) +
                   ", no rings built");
    return;
  }
  if (!BorderPartPrefab || !ColliderPrefab) {
    sf::Log::Error("RingsManager.GenerateRings: BorderPartPrefab or ColliderPrefab not set, no rings built");
    return;
  }

  // One chance in three of an explosive, from a generator of its own so the
  // level's seeded sequence is left alone.
  bool hasExplosive = false;
  // The comparison is strict, so level 11 is the first that can have one.
  if (gm && gm->isV17_TNT && SavedKeys::CurrentLevel.Get() > kExplosiveFromLevel) {
    sf::RandomGenerator clock(sf::Engine::Get().ClockSeed());
    hasExplosive = clock.Range(0, 3) == 0;
  }

  // Must precede the build, which resets the solid cells to 0. The change is made in the pattern's
  // own rings.
  if (gm && gm->isV112_ReduceObstacle)
    for (Parts& ring : pattern->RingList) ReduceRingObstacles(ring.partArray);

  const std::string name = pattern->node() ? pattern->node()->name() : std::string("Pattern");
  for (size_t i = 0; i < pattern->RingList.size(); ++i) {
    Parts& ring = pattern->RingList[i];
    // BuildRing indexes all 36 cells, so a shorter list is filled up with open cells and a longer
    // one is cut.
    if (ring.partArray.size() != static_cast<size_t>(kCells)) ring.partArray.resize(kCells, 0);
    BuildRing(name, static_cast<int>(i), ring.partArray, ring.rotationType, ring.rotationDuration,
              hasExplosive);
  }
}

void RingsManager::BuildRing(const std::string& name, int i, std::vector<int32_t>& cells, int rotationType,
                             int rotationDuration, bool& hasExplosive) {
  const float r0 = RingInnerRadius(i);
  sf::Node* ring = sf::Instantiate(BorderPartPrefab.get(), node());
  ring->SetName(name);
  ring->SetLocalPosition({0, kStartY, 0});
  if (auto* ro = ring->GetComponent<RingObject>()) {
    ro->radius0 = r0;
    ro->radius1 = r0 + kBandWidth;
    // Height 0 and slice 0 turn the arc template into a flat, closed track.
    ro->height = 0;
    ro->sides = RingSides(i);
    ro->UpdateMesh_New(0);
  }
  // The template wears the arc material, so the track has to replace it.
  if (auto* mr = ring->GetComponent<sf::MeshRenderer>()) mr->sharedMaterial = RingParentMat;

  for (int k = 0; k < kCells; ++k) {
    if (cells[static_cast<size_t>(k)] != 1) continue;
    // TakeRingRun clears the whole run, so the loop meets each run once. A run across cell 0 is
    // taken complete at k = 0 and is not split at the end of the list.
    BuildArc(ring, i, TakeRingRun(cells, k), hasExplosive);
  }

  GameState* gm = Game();
  auto* element = ring->AddComponent<RingElement>();
  // GoUp kills the node's tweens, so it runs before StartRotatation; in the other order it would
  // also end any tween the rotation had started there.
  element->GoUp(gm && gm->isV118_BossLevelWithObstacle ? 0.0f : kRiseDelay);
  element->StartRotatation(rotationType, rotationDuration);
}

void RingsManager::BuildArc(sf::Node* ring, int i, RingRun run, bool& hasExplosive) {
  const float r0 = RingInnerRadius(i);
  const int j = run.count;
  sf::Node* arc = sf::Instantiate(BorderPartPrefab.get(), ring);
  arc->SetLocalPosition({0, 0, 0});
  // A negative yaw turns local +x towards +z, the direction in which arcs grow. A run starting at
  // cell 3 gets yaw -35 and so begins at 35°.
  arc->SetLocalEulerAngles({0, -kCellDegrees * static_cast<float>(run.start) - 5.0f, 0});
  if (auto* ro = arc->GetComponent<RingObject>()) {
    ro->radius0 = r0;
    ro->radius1 = r0 + kBandWidth;
    ro->sides = RingSides(i);
    // The slice is the part cut away: three cells give 360 - 30 = 330, which leaves 30°.
    ro->UpdateMesh_New(360.0f - kCellDegrees * static_cast<float>(j));
  }

  // The copy sits on the ring's axis and only turns; its child is pushed out along local x, so the
  // yaw alone decides where on the arc the trigger lands.
  auto makeCollider = [&](float yaw) -> sf::Node* {
    sf::Node* c = sf::Instantiate(ColliderPrefab.get(), arc);
    c->SetLocalPosition({0, 0, 0});
    c->SetLocalEulerAngles({0, yaw, 0});
    if (c->childCount() > 0) {
      sf::Node* trigger = c->GetChild(0);
      trigger->SetLocalPosition({r0 + kObstacleOffset, kColliderHeight, 0});
      trigger->layer = sf::Layers::kIgnoreRaycast;
    }
    return c;
  };

  GameState* gm = Game();
  if (!(gm && gm->isV15_NearMiss)) {
    // One trigger in the middle of each cell: three cells give yaws -5, -15 and -25 on an arc that
    // spans 0 to -30.
    for (int m = 0; m < j; ++m) makeCollider(-(kCellDegrees * static_cast<float>(m) + 5.0f));
    return;
  }

  // Near-miss layout: j + 2 slots from yaw +5 in steps of −10; the first and
  // the last lie 5° beyond the arc's ends.
  for (int q = 0; q < j + 2; ++q) {
    sf::Node* c = makeCollider(5.0f - kCellDegrees * static_cast<float>(q));
    const bool first = q == 0, last = q == j + 1;
    if (!first && !last) continue;
    bool placeExplosive = false;
    // The first end slot takes a pending explosive on a random draw, and the last takes it without
    // one. With TNTPrefab set, it therefore always lands on the first arc built.
    if (hasExplosive) placeExplosive = last || sf::Random::Range(0, 2) == 1;
    if (placeExplosive && TNTPrefab) {
      // The ordinary trigger goes first, so the explosive is the slot's only child.
      if (c->childCount() > 0) Discard(c->GetChild(0));
      sf::Node* tnt = sf::Instantiate(TNTPrefab.get(), c);
      tnt->SetLocalPosition({r0 + kObstacleOffset, kColliderHeight, 0});
      tnt->SetLocalRotation(sf::Quaternion::identity());
      // Clears the caller's flag too, so later arcs and rings get no explosive.
      hasExplosive = false;
      continue;
    }
    // An end slot without an explosive becomes a near-miss zone: slot and trigger are both
    // retagged, and the trigger moves to the near-miss radius.
    c->tag = "NearMissPart";
    if (c->childCount() > 0) {
      sf::Node* trigger = c->GetChild(0);
      trigger->tag = "NearMissPart";
      trigger->SetLocalPosition({r0 + kNearMissOffset, kColliderHeight, 0});
    }
  }
}
