// Section index: start-up and the design list · building a tower · entrance
// and turning · knocking slabs out · driver names.
#include "tower/stack_manager.h"

#include <algorithm>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "presentation/color_manager.h"
#include "presentation/hud_manager.h"
#include "presentation/particles_manager.h"
#include "rewards/reward_requests.h"
#include "tower/shuffle_manager.h"
#include "tower/stack_element.h"

using sf::Node;
using sf::Vector3;

StackManager* StackManager::instance = nullptr;

namespace {

constexpr float kLiftAtStart = 0.5f;        // units the sunken tower jumps up before it rises
constexpr float kRiseSeconds = 2.0f;        // one turn while rising
constexpr float kRiseSecondsFaster = 1.5f;  // with isV110_MovementFaster
constexpr float kSlowTurnSeconds = 18.0f;   // per full turn once risen
constexpr float kSinkSeconds = 1.0f;        // a tower with slabs left sinking away
constexpr float kDropSeconds = 0.12f;       // the tower sliding down after a hit
constexpr float kShrinkSeconds = 0.25f;     // a knocked-out slab shrinking away
// Longer than kShrinkSeconds, so the shrink tween ends before its slab is destroyed.
constexpr float kSlabLifetime = 0.3f;       // seconds until a knocked-out slab is destroyed
constexpr float kSwallowLifetime = 1.0f;    // seconds until a swallowed slab is destroyed
constexpr float kHitParticleY = -1.9f;      // world height of the hit burst (the ball height)
constexpr float kFireballParticleLift = 0.1f;
constexpr float kFireballParticleGrow = 0.35f;  // added to each axis of the shape's scale
constexpr float kRandomSizeMin = 0.5f, kRandomSizeMax = 1.25f;
constexpr Vector3 kSquashedScale{0.9f, 1.0f, 0.9f};  // after several slabs go at once
constexpr int kSinkTweenId = 1;

}  // namespace

// ---- Start-up and the design list ---------------------------------------------

void StackManager::Awake() {
  if (!instance) instance = this;
}

void StackManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void StackManager::Start() {
  // GenerateStack and the drops move the node, so its resting place is recorded first. The start,
  // sinking and drop heights are counted from defaultPos.
  defaultPos = node()->localPosition();
  StackTowerArray = ChooseTowerList();
}

// Has to run before Start: it sets StackTowerArray to an unshuffled list, while Start replaces
// that field with the chosen play order.
void StackManager::SetTowerLists(const TowerLists& lists) {
  CircleStackTower = lists.CircleStackTower;
  StackTowerArray = lists.StackTowerArray;
  StackTowerArrayV15AB = lists.StackTowerArrayV15AB;
  StackTowerFruitsArrayV17AB = lists.StackTowerFruitsArrayV17AB;
  StackTowerOtherArrayV17AB = lists.StackTowerOtherArrayV17AB;
  StackTowerSharpArrayV17AB = lists.StackTowerSharpArrayV17AB;
}

std::vector<StackTower> StackManager::ChooseTowerList() const {
  auto join = [](std::initializer_list<const std::vector<StackTower>*> parts) {
    std::vector<StackTower> all;
    for (const auto* p : parts) all.insert(all.end(), p->begin(), p->end());
    return all;
  };
  const bool fruit = Flags().isV17_FruitShapes;
  const bool other = Flags().isV17_OtherShapes;
  const bool sharp = Flags().isV17_SharpShapes;
  std::vector<StackTower> list;
  int seed = 0;
  if (Flags().isV15_3DShapes) {
    list = StackTowerArrayV15AB;
  } else if (fruit && other && sharp) {
    list = join({&StackTowerFruitsArrayV17AB, &StackTowerOtherArrayV17AB, &StackTowerSharpArrayV17AB});
  } else if (fruit && other) {
    list = join({&StackTowerFruitsArrayV17AB, &StackTowerOtherArrayV17AB});
  } else if (sharp && other) {
    list = join({&StackTowerSharpArrayV17AB, &StackTowerOtherArrayV17AB});
    seed = 4;
  } else if (fruit) {
    list = StackTowerFruitsArrayV17AB;
  } else if (sharp) {
    list = StackTowerSharpArrayV17AB;
  } else if (other) {
    list = StackTowerOtherArrayV17AB;
  } else {
    list = StackTowerArray;
    seed = 14;
  }
  // Reseeding the shared generator gives the same flags and lists the same order on each start;
  // later draws from that generator follow on from this seed as well.
  sf::Random::InitState(seed);
  // Shuffling comes before entry 0 is overwritten, so the design that lands there drops out: of
  // five designs, four remain beside the round tower.
  ShuffleManager::ShuffleShared(list);
  // An empty list still plays the round tower rather than leave the game
  // without a design.
  if (list.empty())
    list.push_back(CircleStackTower);
  else
    list[0] = CircleStackTower;
  return list;
}

// ---- Building a tower -------------------------------------------------------

void StackManager::AssignCurrentTower(int _index, int _number) {
  // Stored first because the sinking path below reads it only when its tween completes.
  currentTowerNumber = _number;
  if (_index >= 0 && _index < static_cast<int>(StackTowerArray.size()))
    CurrentTower = StackTowerArray[static_cast<size_t>(_index)];
  else
    sf::Log::Error("StackManager.AssignCurrentTower: no tower design " + std::to_string(_index) + " of " +
                   std::to_string(StackTowerArray.size()) + "; keeping '" + CurrentTower.name + "'");
  // With slabs left the old tower sinks first and its completion calls GenerateStack; an empty one
  // is replaced at once.
  if (!stackList.empty())
    StartDownEffect();
  else
    GenerateStack(_number);
}

void StackManager::GenerateStack(int _number) {
  if (Flags().is_BossLevelAtSubLevel) {
    StartEffect();
    return;
  }
  // Both directions are +1 or −1. The second draw decides whether the slabs twist the way the
  // tower turns (1) or against it (2).
  stackRotateDir = sf::Random::Range(0, 2) == 1 ? -1 : 1;
  stackAngleDir = sf::Random::Range(1, 3) == 1 ? stackRotateDir : -stackRotateDir;

  stackList.clear();
  ClearStack();
  // Stays false until StartInput runs at the end of the rise.
  isStackOut = false;

  Node* tower = node();
  // A tower still moving (a drop, the sinking of the previous design) must
  // not pull the new one away from its start.
  tower->DOKill();
  // The squash of a multi-slab hit belongs to the tower it happened to.
  tower->SetLocalScale(Vector3::one());
  // A composed tower has tens of slabs; a script or test may ask for any
  // count, and one beyond this would only exhaust memory.
  constexpr int kMaxSlabs = 100000;
  if (_number > kMaxSlabs)
    sf::Log::Error("StackManager.GenerateStack: " + std::to_string(_number) + " slabs asked for; building " +
                   std::to_string(kMaxSlabs));
  const int count = std::clamp(_number, 0, kMaxSlabs);
  // Places the tower one spacing deeper than its slab count: with a spacing of 0.5 and 20 slabs it
  // starts 10.5 below defaultPos, and StartEffect raises it from there.
  tower->SetLocalPosition(
      {defaultPos.x, defaultPos.y - spaceDiffInHeight * static_cast<float>(count + 1), defaultPos.z});
  // The target the drops count down from; without the reset the first hit would slide the new
  // tower to the old one's depth.
  newPos = defaultPos;

  StackMaterials = MakeSlabMaterials();

  tower->SetLocalEulerAngles({});
  RewardRequests::AssignParent(tower);
  // The last base's reward object takes the slab materials (only a chest uses them).
  RewardRequests::AssignRewardMaterials(Plan() ? Plan()->subLevelCount - 1 : -1, StackMaterials);

  if (!StackPrefab && count > 0)
    sf::Log::Error("StackManager.GenerateStack: StackPrefab is not set, no slabs built");
  // Slabs enter stackList from the bottom up, which TakeLowest relies on when it takes the front
  // entry.
  PlaceSlabs(tower, CurrentTower, count, stackAngleDir, StackMaterials, Flags().isV110_RandomTowerSize,
             &stackList);
  // Comes last because it moves the tower from the position set above and reads the slab count
  // from stackList.
  StartEffect();
}

std::vector<sf::MaterialPtr> StackManager::MakeSlabMaterials() const {
  // The working scheme's slab colours; without a colour manager, or with a
  // scheme that has none, the default ones (every slab needs a material).
  std::vector<sf::Color> colors;
  if (ColorManager::instance) colors = ColorManager::instance->CurrentColorObj.StackArray;
  if (colors.empty()) colors.assign(std::begin(kDefaultSlabColors), std::end(kDefaultSlabColors));
  std::vector<sf::MaterialPtr> materials;
  for (size_t i = 0; i < colors.size(); ++i) {
    // Each material is a new object, so setting its colour leaves SourceMat and the previous
    // tower's materials as they were.
    auto m = SourceMat ? std::make_shared<sf::Material>(*SourceMat) : sf::MakeLitMaterial(colors[i]);
    m->color = colors[i];
    m->name = "StackMat_" + std::to_string(i);
    materials.push_back(std::move(m));
  }
  return materials;
}

void StackManager::PlaceSlabs(Node* parent, const StackTower& design, int count, int angleDir,
                              const std::vector<sf::MaterialPtr>& materials, bool randomSize,
                              std::vector<sf::Ref<Node>>* slabs) const {
  const Node* prefab = StackPrefab.get();
  if (!prefab || materials.empty()) return;
  const int shapeChildren = prefab->childCount();
  const int shape =
      static_cast<int>(design.StackType) < shapeChildren ? static_cast<int>(design.StackType) : 0;
  const auto& offsets = design.PositionArray;
  const auto& scales = design.ScaleArray;
  for (int j = 0; j < count; ++j) {
    const auto uj = static_cast<size_t>(j);
    Node* slab = sf::Instantiate(prefab, parent);
    if (slabs) slabs->push_back(slab);
    // Offsets and scales repeat: with three offsets slab 4 takes entry 1. The offset's y is
    // ignored, as height comes from j alone.
    const Vector3 p = offsets.empty() ? Vector3{} : offsets[uj % offsets.size()];
    slab->SetLocalPosition({p.x, spaceDiffInHeight * static_cast<float>(j), p.z});
    Vector3 s = scales.empty() ? Vector3::one() : scales[uj % scales.size()];
    // One draw serves both axes, so the slab is as wide as it is deep in scale and keeps its
    // design height.
    if (randomSize) s.x = s.z = sf::Random::Range(kRandomSizeMin, kRandomSizeMax);
    slab->SetLocalScale(s);
    // The twist grows with height: AngleY 10 with angleDir −1 turns slab 3 by −30 degrees.
    slab->SetLocalEulerAngles({0, design.AngleY * static_cast<float>(j * angleDir), 0});
    if (auto* e = slab->GetComponent<StackElement>())
      e->SetMatColors(shape, materials[uj % materials.size()]);
  }
}

void StackManager::BuildPreviewTower(Node* parent, int designIndex, int count) const {
  // The fixed direction, the design's own sizes and the null list mean that a preview makes no
  // random draws here and leaves the stackList of the tower in play alone.
  if (!parent || designIndex < 0 || designIndex >= static_cast<int>(StackTowerArray.size())) return;
  PlaceSlabs(parent, StackTowerArray[static_cast<size_t>(designIndex)], count, 1, MakeSlabMaterials(), false,
             nullptr);
}

void StackManager::ClearStack() {
  // Takes every child of the node, so slabs that were knocked out but are still shrinking go too,
  // though stackList no longer holds them.
  for (const auto& child : node()->children()) sf::Destroy(child.get());
  stackList.clear();
}

// ---- Entrance and turning ---------------------------------------------------

void StackManager::StartEffect() {
  HUD_Manager* hud = HUD_Manager::instance;
  if (Flags().is_BossLevelAtSubLevel) {
    if (hud) hud->UpdateHitText();
    StartInput();
    return;
  }
  if (hud) hud->StartHitLabelAnim(static_cast<int>(stackList.size()));

  Node* tower = node();
  tower->SetLocalPosition(tower->localPosition() + Vector3{0, kLiftAtStart, 0});
  // Shared by the move and the turn so that both end together: the move opens input, the turn
  // hands over to StartSlowRotate.
  const float seconds = Flags().isV110_MovementFaster ? kRiseSecondsFaster : kRiseSeconds;
  sf::Ref<StackManager> self(this);
  tower->DOLocalMove(defaultPos, seconds).SetEase(sf::Ease::InOutQuad).SetId("Stack_1").OnComplete([self] {
    if (self) self->StartInput();
  });
  // In the opposite-turning mode slabs carry this id as well, so the kill reaches them and not
  // just the tower node.
  sf::DOTween::Kill("Stack_2");
  tower
      ->DOLocalRotate({0, 360.0f * static_cast<float>(stackRotateDir), 0}, seconds,
                      sf::RotateMode::FastBeyond360)
      .SetEase(sf::Ease::InOutSine)
      .SetId("Stack_2")
      .OnComplete([self] {
        if (self) self->StartSlowRotate();
      });
}

void StackManager::StartInput() {
  isStackOut = true;
  FlowRequests::StartGameFromMenu();
}

void StackManager::StartSlowRotate() {
  sf::DOTween::Kill("Stack_2");
  Node* tower = node();
  // The rise ended at a full turn, which looks the same as zero, so the reset does not show.
  tower->SetLocalEulerAngles({});
  const float turn = 360.0f * static_cast<float>(stackRotateDir);
  if (!Flags().isV110_TowerDifferentDir) {
    // A whole turn at constant speed, 20 degrees a second, makes the jump back at each restart
    // invisible.
    tower->DOLocalRotate({0, turn, 0}, kSlowTurnSeconds, sf::RotateMode::FastBeyond360)
        .SetEase(sf::Ease::Linear)
        .SetLoops(-1, sf::LoopType::Restart)
        .SetId("Stack_2");
    return;
  }
  // Neighbouring slabs turn opposite ways, each about its own axis.
  for (size_t c = 0; c < stackList.size(); ++c) {
    Node* slab = stackList[c].get();
    if (!slab) continue;
    // LocalAxisAdd turns each slab on from its own twist instead of towards a fixed angle, which
    // would lose the design's AngleY offsets.
    slab->DOLocalRotate({0, c % 2 == 0 ? turn : -turn, 0}, kSlowTurnSeconds, sf::RotateMode::LocalAxisAdd)
        .SetEase(sf::Ease::Linear)
        .SetLoops(-1, sf::LoopType::Restart)
        .SetId("Stack_2");
  }
}

void StackManager::StopRotation() {
  // One tween on the node turns the whole tower here, and DOKill also ends a rise or drop in
  // progress. In the other mode only the slabs' tweens end, and the slabs keep the angles they
  // have reached.
  if (!Flags().isV110_TowerDifferentDir) {
    node()->DOKill();
    node()->SetLocalEulerAngles({});
    return;
  }
  for (const auto& slab : stackList)
    if (slab) slab->DOKill();
}

void StackManager::StartDownEffect() {
  Node* tower = node();
  // The sinking replaces every move and turn of the tower in progress (the
  // endless slow turn included), so no two tweens fight over the node.
  sf::DOTween::Kill(kSinkTweenId);
  sf::DOTween::Kill("Stack_1");
  sf::DOTween::Kill("Stack_2");
  // Sinks by the same rule as the start depth in GenerateStack: with 3 slabs left and a spacing of
  // 0.5 it goes to 2.0 below defaultPos.
  const float left = static_cast<float>(stackList.size());
  sf::Ref<StackManager> self(this);
  tower
      ->DOLocalMove({defaultPos.x, defaultPos.y - spaceDiffInHeight * (left + 1), defaultPos.z}, kSinkSeconds)
      .SetEase(sf::Ease::OutSine)
      .SetId(kSinkTweenId)
      .OnComplete([self] {
        // Reads the number now rather than when the sinking began, so an AssignCurrentTower call
        // made meanwhile decides what is built.
        if (self) self->GenerateStack(self->currentTowerNumber);
      });
  tower
      ->DOLocalRotate({0, 360.0f * static_cast<float>(stackRotateDir), 0}, kSinkSeconds,
                      sf::RotateMode::FastBeyond360)
      .SetEase(sf::Ease::Linear)
      .SetId("Stack_2");
}

// ---- Knocking slabs out -----------------------------------------------------

Node* StackManager::TakeLowest() {
  if (stackList.empty()) return nullptr;
  // Null when the slab's node is already gone; the entry is removed even so, and callers still
  // count it in the drop. The node itself stays a child of the tower until it is destroyed.
  Node* slab = stackList.front().get();
  stackList.erase(stackList.begin());
  return slab;
}

namespace {

// The shown shape's node and mesh on a slab.
struct ShownShape {
  // Any of the three may stay null; for a missing element or node the callers use white and a
  // scale of one.
  const StackElement* element = nullptr;
  Node* node = nullptr;
  sf::MeshPtr mesh;
};

ShownShape ShapeOf(Node* slab) {
  ShownShape s;
  s.element = slab->GetComponent<StackElement>();
  if (s.element) s.node = s.element->CurrentActiveChild.get();
  if (s.node)
    if (auto* mr = s.node->GetComponent<sf::MeshRenderer>()) s.mesh = mr->mesh;
  return s;
}

void ShrinkAndDestroy(Node* slab) {
  // Still a child of the tower while it shrinks, so it slides down along with the rest.
  slab->DOScale(0.0f, kShrinkSeconds).SetEase(sf::Ease::Linear);
  sf::Destroy(slab, kSlabLifetime);
}

}  // namespace

void StackManager::RemoveLast() {
  if (stackList.empty()) return;
  Node* slab = TakeLowest();
  if (slab) {
    ShownShape shape = ShapeOf(slab);
    const Vector3 at = node()->position();
    if (Particles_Manager* pm = Particles_Manager::instance)
      pm->Play_RightHit_Particle(shape.mesh, shape.element ? shape.element->myColor : sf::Color::white(),
                                 slab->eulerAngles().y, {at.x, kHitParticleY, at.z},
                                 shape.node ? shape.node->localScale() : Vector3::one());
  }
  sf::DOTween::Kill("Stack_1");
  // newPos adds up the drops instead of reading the node, which may be in mid-slide: two quick
  // hits at a spacing of 0.5 end 1.0 lower though the first slide was cut off.
  newPos.y -= spaceDiffInHeight;
  node()->DOLocalMove(newPos, kDropSeconds).SetEase(sf::Ease::InOutSine).SetId("Stack_1");
  if (slab) ShrinkAndDestroy(slab);
}

void StackManager::Remove_FireBallEffect(int _destroyNumber) {
  // Asking for 5 with 3 left takes 3. Zero or a negative number leaves before DropBy, so the tower
  // is not squashed for nothing.
  const int n = std::clamp(_destroyNumber, 0, static_cast<int>(stackList.size()));
  if (n == 0) return;
  Particles_Manager* pm = Particles_Manager::instance;
  for (int k = 0; k < n; ++k) {
    Node* slab = TakeLowest();
    sf::DOTween::Kill("Stack_1");
    if (!slab) continue;
    ShownShape shape = ShapeOf(slab);
    const Vector3 grow{kFireballParticleGrow, kFireballParticleGrow, kFireballParticleGrow};
    if (pm)
      pm->Play_RightHit_Particle(shape.mesh, shape.element ? shape.element->myColor : sf::Color::white(),
                                 slab->eulerAngles().y,
                                 slab->position() + Vector3{0, kFireballParticleLift, 0},
                                 (shape.node ? shape.node->localScale() : Vector3::one()) + grow);
    ShrinkAndDestroy(slab);
  }
  // One drop for the whole batch; slabs whose node was missing count too, as their place in the
  // tower is also gone.
  DropBy(n);
}

void StackManager::SwallowEffect(int _destroyNumber) {
  const int n = std::clamp(_destroyNumber, 0, static_cast<int>(stackList.size()));
  if (n == 0) return;
  for (int k = 0; k < n; ++k) {
    Node* slab = TakeLowest();
    sf::DOTween::Kill("Stack_1");
    if (slab) sf::Destroy(slab, kSwallowLifetime);
  }
  DropBy(n);
}

void StackManager::DropBy(int removed) {
  sf::DOTween::Kill("Stack_1");
  newPos.y -= spaceDiffInHeight * static_cast<float>(removed);
  // The squash is set at once and not tweened back; it lasts until GenerateStack restores the
  // scale.
  node()->SetLocalScale(kSquashedScale);
  node()->DOLocalMove(newPos, kDropSeconds).SetEase(sf::Ease::InOutSine).SetId("Stack_1");
}

// ---- Driver names -------------------------------------------------------------

namespace {

// A design prints as its name.
sf::FieldHandle TowerName(const StackTower* t) {
  // The name is read through the pointer when the value is printed, so a new CurrentTower shows
  // without registering again.
  return sf::ScalarAccess{[t] { return "\"" + t->name + "\""; }, {}};
}

sf::FieldHandle TowerList(const std::vector<StackTower>* list) {
  auto la = std::make_shared<sf::ListAccess>();
  la->size = [list] { return list->size(); };
  // The handle points into the vector's storage, so it must not be kept across a change of the
  // list's size.
  la->at = [list](size_t i) { return TowerName(&(*list)[i]); };
  return la;
}

// Materials print as their colours.
sf::FieldHandle MaterialColors(std::vector<sf::MaterialPtr>* list) {
  auto la = std::make_shared<sf::ListAccess>();
  la->size = [list] { return list->size(); };
  // Hands out the address of the colour inside the shared material, so a write through it would
  // recolour each slab using that material.
  la->at = [list](size_t i) -> sf::FieldHandle { return &(*list)[i]->color; };
  return la;
}

}  // namespace

void StackManager::Reflect(sf::Reflector& r) {
  r.Field("StackPrefab", StackPrefab);
  r.Field("stackList", stackList);
  r.Field("defaultPos", defaultPos);
  r.Field("newPos", newPos);
  r.Visit("StackMaterials", MaterialColors(&StackMaterials));
  r.Field("spaceDiffInHeight", spaceDiffInHeight);
  r.Field("stackSkinsCounter", stackSkinsCounter);
  r.Visit("StackTowerArray", TowerList(&StackTowerArray));
  r.Visit("CurrentTower", TowerName(&CurrentTower));
  r.Field("currentTowerNumber", currentTowerNumber);
  r.Field("isStackOut", isStackOut);
  r.Visit("CircleStackTower", TowerName(&CircleStackTower));
  r.Field("stackRotateDir", stackRotateDir);
  r.Field("stackAngleDir", stackAngleDir);
  r.Visit("StackTowerArrayV15AB", TowerList(&StackTowerArrayV15AB));
  r.Visit("StackTowerFruitsArrayV17AB", TowerList(&StackTowerFruitsArrayV17AB));
  r.Visit("StackTowerOtherArrayV17AB", TowerList(&StackTowerOtherArrayV17AB));
  r.Visit("StackTowerSharpArrayV17AB", TowerList(&StackTowerSharpArrayV17AB));

  // Design index first, then the number of slabs.
  r.Call("AssignCurrentTower", [this](const sf::CallArgs& a) { AssignCurrentTower(a.Int(0), a.Int(1)); });
  r.Call("GenerateStack", [this](const sf::CallArgs& a) { GenerateStack(a.Int(0)); });
  r.Call("ClearStack", [this] { ClearStack(); });
  r.Call("RemoveLast", [this] { RemoveLast(); });
  r.Call("Remove_FireBallEffect", [this](const sf::CallArgs& a) { Remove_FireBallEffect(a.Int(0)); });
  r.Call("SwallowEffect", [this](const sf::CallArgs& a) { SwallowEffect(a.Int(0)); });
  r.Call("StartEffect", [this] { StartEffect(); });
  r.Call("StartSlowRotate", [this] { StartSlowRotate(); });
  r.Call("StopRotation", [this] { StopRotation(); });
  r.Call("StartDownEffect", [this] { StartDownEffect(); });
  r.Call("StartInput", [this] { StartInput(); });
}
