// Section index: creation · hits and pay-outs · the chest sequence · the
// boss balloon sequence · reflection.
#include "rewards/gem.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/tween/tween.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "presentation/audio_manager.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "presentation/custom_haptic.h"
#include "presentation/hud_manager.h"
#include "presentation/particles_manager.h"
#include "presentation/shake_effect.h"
#include "rewards/base_manager.h"
#include "rewards/cash_machine.h"
#include "services/prefs_keys.h"
#include "shooting/shooting_requests.h"
#include "tower/stack_manager.h"

using sf::Ease;
using sf::Vector3;

namespace {

// Tween ids.
constexpr int kChestSpinId = 50;
// Ids are looked up across the whole tween system, not per object, so killing one stops the tweens
// of every Gem that carries it. Keep the chest's and the boss's values different.
constexpr int kBossSpinId = 60;

// Chest sequence, seconds (the second value with faster movement).
constexpr float kChestSpin = 1.5f, kChestSpinFast = 1.005f;
// The rise plus the drop must outlast the spin, so that the chest lands with its turn finished:
// 1.47 + 0.05 = 1.52 s against 1.5 s, and 0.9849 + 0.0335 = 1.0184 s against 1.005 s. The fast
// values are the normal ones times 0.67.
constexpr float kChestRise = 1.47f, kChestRiseFast = 0.9849f;
constexpr float kChestDrop = 0.05f, kChestDropFast = 0.0335f;
constexpr float kLidOpen = 0.5f, kLidOpenFast = 0.335f;
constexpr float kChestSpinDegrees = 1695;    // four full turns and 255°
constexpr float kChestLift = 2.5f;           // units
constexpr Vector3 kLidOpenEuler{0, 0, 240};  // reached the short way: 120° back
// Counted from the landing, when the lid starts to turn, so the gems jump out while it is still
// opening (0.5 s, or 0.335 s when fast).
constexpr double kPayOutDelay = 0.3;
constexpr double kSubLevelClearDelay = 1.0;
constexpr int kChestGemsMin = 5, kChestGemsMax = 9;  // inclusive
constexpr float kChestParticleY = -1.2f;
constexpr Vector3 kChestParticleScale{2.1f, 2.1f, 2.1f};
constexpr int kChestParticleAlpha = 200;
constexpr float kHeapJump = 0.9f;  // units the gems inside jump out by
constexpr float kHeapSeconds = 0.35f;

// Boss: spin and balloon sequence.
constexpr float kBossSpinSeconds = 2.0f;
constexpr double kCashMachineDelay = 0.5;
constexpr float kBalloonChestScale = 110;

// Without a game state the normal timings apply.
bool Faster() {
  GameState* gm = Game();
  return gm && gm->isV110_MovementFaster;
}

bool AnyFeverFlag() {
  GameState* gm = Game();
  return gm && (gm->isV16_FeverMode || gm->isV17_FeverMode_AutoExtended || gm->isV17_FeverMode_Auto ||
                gm->isV17_FeverMode_Trigger || gm->isV110_FeverMode_GoldenBall ||
                gm->isV110_FeverMode_GoldenBallFixedCount);
}

float Yaw(const sf::Node* n) { return n->eulerAngles().y; }

void HeavyHaptic() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Heavy();
}

// The camera's light shake.
void CameraLiteShake() {
  if (CameraManager::instance)
    if (auto* shake = CameraManager::instance->node()->GetComponent<ShakeEffect>()) shake->EnableLiteShake();
}

// The mesh of the particle manager's cube, used for the chest's hit bursts.
sf::MeshPtr CubeParticleMesh(const Particles_Manager* pm) {
  // The caller must have checked pm; HitParticles does so before it gets here. A missing cube or
  // renderer gives a null mesh.
  if (sf::Node* n = pm->CubeParticleRef.get())
    if (auto* mr = n->GetComponent<sf::MeshRenderer>()) return mr->mesh;
  return nullptr;
}

void MainLevelClear() {
  if (HUD_Manager::instance && HUD_Manager::instance->currentProgressionBar)
    HUD_Manager::instance->currentProgressionBar->MainLevelClear();
}

void UpdateGemText() {
  if (HUD_Manager::instance) HUD_Manager::instance->UpdateGemText();
}

// The base the player is at, or null when a manager is missing or the pattern number is outside
// BaseArray: with 5 bases, 0 to 4 are valid and 5 gives null. Callers must test the result.
Base* CurrentBase() {
  BaseManager* bm = BaseManager::instance;
  LevelPlan* lm = Plan();
  if (!bm || !lm) return nullptr;
  const int i = lm->currentPatternNo;
  if (i < 0 || i >= static_cast<int>(bm->BaseArray.size())) return nullptr;
  return bm->BaseArray[static_cast<size_t>(i)].get();
}

}  // namespace

// ---- creation ---------------------------------------------------------------

void Gem::Awake() {
  if (gemType == GemType::Boss) {
    // The integer Range leaves out its upper bound, so this draws 0 or 1 and the boss turns either
    // way with equal chance.
    const float turn = sf::Random::Range(0, 2) == 0 ? 360.0f : -360.0f;
    // A full turn ends in the pose it began in, so the linear restart shows no seam. It needs
    // FastBeyond360, because the shortest way to 360° is no movement at all. The loop has no end
    // of its own; StartBalloonSequence kills it by id.
    node()
        ->DOLocalRotate({0, turn, 0}, kBossSpinSeconds, sf::RotateMode::FastBeyond360)
        .SetEase(Ease::Linear)
        .SetLoops(-1, sf::LoopType::Restart)
        .SetId(kBossSpinId);
  } else if (gemType == GemType::Chest) {
    // The list is rebuilt from the current colours whatever it held before. With no ColorManager
    // it stays empty, and HitParticles then shows no burst for the chest.
    particleColorArray.clear();
    std::vector<sf::Color> colors;
    if (ColorManager::instance) colors = ColorManager::instance->CurrentColorObj.StackArray;
    for (sf::Color c : colors) {
      c.a = kChestParticleAlpha / 255.0f;
      particleColorArray.push_back(c);
    }
  }
}

void Gem::AssignMat(const std::vector<sf::MaterialPtr>& _matArray) {
  // Both materials are required before either is applied, so a short array leaves the chest as it
  // was instead of half painted.
  if (gemType != GemType::Chest || _matArray.size() < 2) return;
  for (const auto& part : {DoorSkeleton, BodySkeleton})
    if (part) part->SetMaterial(_matArray[0]);
  for (const auto& part : {DoorMiddle, DoorInside, BodyMiddle})
    if (part) part->SetMaterial(_matArray[1]);
}

// ---- hits and pay-outs --------------------------------------------------------

void Gem::Hit() {
  if (isDown_) return;  // its pay-out has run: nothing is left to hit
  // A count of 3 pays on the third hit. A count left at 0 drops to -1 and pays on the first.
  hitCount -= 1;
  // Runs before the count is tested, so the last hit gets its burst too, and a gem still has its
  // node and mesh to draw it from.
  HitParticles();
  if (hitCount >= 1) return;
  // Set before the pay-out starts: the chest and boss sequences run on for a while after this
  // call, and a ball arriving meanwhile must not start them again.
  isDown_ = true;
  if (StackManager::instance) StackManager::instance->StopRotation();
  switch (gemType) {
    case GemType::Gem:
      PayGem();
      break;
    case GemType::Chest:
      StartChestSequence();
      // The progress bar is told as the sequence starts; the sub-level itself ends only after the
      // pay-out.
      MainLevelClear();
      ShootingRequests::StopInput();
      ShootingRequests::ActivateFireBtn(false, true);
      break;
    case GemType::Boss:
      StartBalloonSequence();
      MainLevelClear();
      ShootingRequests::StopInput();
      ShootingRequests::ActivateFireBtn(false, true);
      break;
  }
}

// Gem and chest have their own bursts; a boss falls through both branches and shows none here.
void Gem::HitParticles() {
  Particles_Manager* pm = Particles_Manager::instance;
  sf::Node* n = node();
  if (gemType == GemType::Gem) {
    sf::MeshPtr mesh;
    if (auto* mr = n->GetComponentInChildren<sf::MeshRenderer>(true)) mesh = mr->mesh;
    if (pm)
      pm->Play_RightHit_Particle(mesh, sf::Color::FromBytes(0, 255, 255, 255), Yaw(n), n->position(),
                                 n->localScale());
  } else if (gemType == GemType::Chest) {
    if (particleColorArray.empty()) return;
    // The counter is a reflected field and the palette can change in size, so it is brought back
    // into range before it is used as an index.
    if (colorCounter < 0 || colorCounter >= static_cast<int32_t>(particleColorArray.size())) colorCounter = 0;
    // The burst follows the chest in x and z but keeps a fixed world height.
    const Vector3 p = n->position();
    if (pm)
      pm->Play_RightHit_Particle(CubeParticleMesh(pm), particleColorArray[static_cast<size_t>(colorCounter)],
                                 Yaw(n), {p.x, kChestParticleY, p.z}, kChestParticleScale);
    // Steps through the palette one colour per hit and wraps: with 3 colours, 0, 1, 2, 0.
    colorCounter = (colorCounter + 1) % static_cast<int32_t>(particleColorArray.size());
  }
}

void Gem::PayGem() {
  SavedKeys::Gem.Add(1);
  UpdateGemText();
  // Nothing after this line reads a member of this Gem; keep it so, since its node is being
  // destroyed.
  sf::Destroy(node());
  FlowRequests::SubLevelClear();
  if (AnyFeverFlag()) ShootingRequests::ActivateFireBtn(false, true);
}

// ---- the chest sequence -------------------------------------------------------

void Gem::StartChestSequence() {
  sf::Node* chest = node();
  const bool fast = Faster();
  sf::DOTween::Kill(kChestSpinId);
  // Starting from zero makes the 1695° spin end at a yaw of 255° whichever way the chest faced
  // before.
  chest->SetLocalRotation(sf::Quaternion::identity());
  chest
      ->DOLocalRotate({0, kChestSpinDegrees, 0}, fast ? kChestSpinFast : kChestSpin,
                      sf::RotateMode::FastBeyond360)
      .SetEase(Ease::InSine)
      .SetId(kChestSpinId);
  // The callbacks hold this reference and test it, because the Gem may be gone by the time a tween
  // completes.
  sf::Ref<Gem> self(this);
  // Both moves are relative and equal in size, so the chest comes back to the height it started
  // from.
  chest->DOLocalMove({0, kChestLift, 0}, fast ? kChestRiseFast : kChestRise)
      .SetRelative()
      .SetEase(Ease::InSine)
      .OnComplete([self, fast] {
        if (!self) return;
        self->node()
            ->DOLocalMove({0, -kChestLift, 0}, fast ? kChestDropFast : kChestDrop)
            .SetRelative()
            .SetEase(Ease::InSine)
            .OnComplete([self] {
              if (self) self->ChestLanded();
            });
      });
}

void Gem::ChestLanded() {
  HeavyHaptic();
  CameraLiteShake();
  if (DoorSkeleton)
    DoorSkeleton->node()
        ->DOLocalRotate(kLidOpenEuler, Faster() ? kLidOpenFast : kLidOpen)
        .SetEase(Ease::OutSine);
  Invoke("ChestPayOut", kPayOutDelay);
}

void Gem::ChestPayOut() {
  // The heap jumps out of the open chest and shrinks away as the gems fly to
  // the balance on the screen.
  if (!GemsForAnimArray.empty() && GemsForAnimArray[0] && GemsForAnimArray[0]->parent()) {
    // The gems share one parent, so moving and shrinking that node handles the whole heap; only
    // the first entry is looked at.
    sf::Node* heap = GemsForAnimArray[0]->parent();
    heap->DOKill();
    sf::Ref<sf::Node> ref(heap);
    heap->DOLocalMove({0, kHeapJump, 0}, kHeapSeconds).SetRelative().SetEase(Ease::OutQuad);
    // InBack swells the heap slightly before it shrinks. The node is hidden once it reaches zero
    // scale.
    heap->DOScale(0.0f, kHeapSeconds).SetEase(Ease::InBack).OnComplete([ref] {
      if (ref) ref->SetActive(false);
    });
  }
  // The upper bound is exclusive, hence the + 1: Range(5, 10) gives 5 to 9.
  const int paid = sf::Random::Range(kChestGemsMin, kChestGemsMax + 1);
  // The gems are added to the balance before the flight is shown, so the payment does not depend
  // on the animation finishing.
  SavedKeys::Gem.Add(paid);
  UpdateGemText();
  if (HUD_Manager::instance)
    HUD_Manager::instance->FlyGemsToLabel(node()->position() + Vector3{0, 1, 0}, paid);
  // At normal speed this falls 1.52 + 0.3 + 1.0 = 2.82 s after the last hit.
  FlowRequests::SubLevelClearAfter(kSubLevelClearDelay);
  if (auto* box = node()->GetComponent<sf::BoxCollider>()) box->SetEnabled(false);
  Particles_Manager* pm = Particles_Manager::instance;
  if (pm) {
    pm->Play_DiamondCollect(node()->position() + Vector3{0, 1, 0});
    if (Base* b = CurrentBase()) pm->Play_ConfettiParticles(b->ConfettiParticlePos, false);
  }
  if (AudioManager::instance) AudioManager::instance->PlayLevelClearSound();
}

// ---- the boss balloon sequence ------------------------------------------------
// Moves are local to the balloon's parent; the squash acts on the balloon's
// height, its y scale (its model is y-up, authored at scale 100). With the
// last pillar gone the platform falls to the base, carrying the chest and the
// balloon tied to it.

namespace {

constexpr float kPlatformRest = 0.12f;  // the platform's height on the base once fallen
constexpr float kPlatformFallSeconds = 0.35f;

// The target is counted from the scale at the moment of the call. The three stages add -15, +25
// and -10, which cancel out: from 100 they aim for 85, 110 and 100.
sf::Tween BalloonSquash(sf::Node* balloon, float delta, float seconds, Ease ease) {
  return balloon->DOScaleY(balloon->localScale().y + delta, seconds).SetEase(ease);
}

}  // namespace

void Gem::StartBalloonSequence() {
  sf::DOTween::Kill(kBossSpinId);
  sf::Node* balloon = BalloonObj.get();
  if (sf::Node* platform = ChestPlatform.get()) {
    // Must come before the move below, so that the balloon rides down with the platform. The fall
    // takes 0.35 s, within the balloon's first 0.4 s move, so the platform is at rest when
    // BalloonDrop runs.
    if (balloon) balloon->SetParent(platform, true);
    platform->DOLocalMoveY(kPlatformRest, kPlatformFallSeconds).SetEase(Ease::OutBounce);
  }
  // With no balloon there is nothing to animate, so the sequence skips to the chest's pop and
  // still reaches the slot machine.
  if (!balloon) {
    BalloonChestOpened();
    return;
  }
  sf::Ref<Gem> self(this);
  balloon->DOLocalMove({0, 1, 0}, 0.4f).SetRelative().SetEase(Ease::OutSine).OnComplete([self] {
    if (self) self->BalloonDrop();
  });
  BalloonSquash(balloon, -15, 0.4f, Ease::OutSine);
}

void Gem::BalloonDrop() {
  sf::Node* balloon = BalloonObj.get();
  if (!balloon) return;
  sf::Ref<Gem> self(this);
  // The balloon's three moves, +1, -1.5 and +0.5, add up to zero, so it flies off from its
  // starting height above the platform.
  balloon->DOLocalMove({0, -1.5f, 0}, 0.12f).SetRelative().SetEase(Ease::InSine).OnComplete([self] {
    if (self) self->BalloonBounce();
  });
  BalloonSquash(balloon, 25, 0.12f, Ease::InSine);
}

void Gem::BalloonBounce() {
  sf::Node* balloon = BalloonObj.get();
  if (!balloon) return;
  sf::Ref<Gem> self(this);
  balloon->DOLocalMove({0, 0.5f, 0}, 0.12f).SetRelative().SetEase(Ease::OutSine).OnComplete([self] {
    if (self) self->BalloonFlyAway();
  });
  BalloonSquash(balloon, -10, 0.12f, Ease::OutSine);
  if (Particles_Manager::instance) Particles_Manager::instance->Play_SingleConffetiParticleBombs(balloon);
  if (AudioManager::instance) AudioManager::instance->PlayMapLevelClearSound();
}

void Gem::BalloonFlyAway() {
  if (sf::Node* balloon = BalloonObj.get()) {
    // Off the platform before it is hidden.
    if (node()->childCount() > 0) balloon->SetParent(node()->GetChild(0), true);
    // Nothing waits for this 2 s flight. The chest below drives the next stage, and the slot
    // machine is called after 0.2 + 0.5 = 0.7 s, with the balloon still rising.
    balloon->DOLocalMove({0, 10, 0}, 2.0f).SetRelative().SetEase(Ease::InSine);
  }
  sf::Node* chest = BalloonChestObj.get();
  if (!chest) {
    BalloonChestOpened();
    return;
  }
  // The chest has to leave the platform before the next line switches the platform off, or it
  // would vanish with it.
  if (node()->childCount() > 0) chest->SetParent(node()->GetChild(0), true);
  if (ChestPlatform) ChestPlatform->SetActive(false);
  chest->DOScale(kBalloonChestScale, 0.2f).SetEase(Ease::OutSine);
  // Read after the change of parent, so x and z are in the same space as the move's target. The
  // height of 2 is absolute there, unlike the balloon's relative moves.
  const Vector3 p = chest->localPosition();
  sf::Ref<Gem> self(this);
  chest->DOLocalMove({p.x, 2, p.z}, 0.2f).SetEase(Ease::OutSine).OnComplete([self] {
    if (self) self->BalloonChestOpened();
  });
  HeavyHaptic();
}

void Gem::BalloonChestOpened() {
  if (sf::Node* chest = BalloonChestObj.get()) {
    // The confetti takes its place from the chest, so it is started before the chest is hidden.
    if (Particles_Manager::instance) Particles_Manager::instance->Play_SingleConffetiParticle(chest);
    chest->SetActive(false);
  }
  Invoke("EnterCashMachine", kCashMachineDelay);
}

void Gem::EnterCashMachine() {
  // The chest is hidden by now but not destroyed, so it still gives the point the machine grows
  // from. Without one, the boss's own position serves.
  const Vector3 at = BalloonChestObj ? BalloonChestObj->position() : node()->position();
  if (CashMachine::instance) CashMachine::instance->EnableCashMachine(at);
  HeavyHaptic();
}

// ---- reflection ---------------------------------------------------------------

void Gem::Reflect(sf::Reflector& r) {
  r.Field("gemType", gemType);
  r.Field("DoorSkeleton", DoorSkeleton);
  r.Field("DoorMiddle", DoorMiddle);
  r.Field("DoorInside", DoorInside);
  r.Field("BodySkeleton", BodySkeleton);
  r.Field("BodyMiddle", BodyMiddle);
  r.Field("hitCount", hitCount);
  r.Field("GemsForAnimArray", GemsForAnimArray);
  r.Field("particleColorArray", particleColorArray);
  r.Field("colorCounter", colorCounter);
  r.Field("BalloonChestObj", BalloonChestObj);
  r.Field("BalloonObj", BalloonObj);
  r.Field("ChestPlatform", ChestPlatform);
  // ChestPayOut and EnterCashMachine are also started through Invoke with these same strings, so a
  // rename has to change both places.
  r.Call("Hit", [this] { Hit(); });
  r.Call("ChestLanded", [this] { ChestLanded(); });
  r.Call("ChestPayOut", [this] { ChestPayOut(); });
  r.Call("BalloonDrop", [this] { BalloonDrop(); });
  r.Call("BalloonBounce", [this] { BalloonBounce(); });
  r.Call("BalloonFlyAway", [this] { BalloonFlyAway(); });
  r.Call("BalloonChestOpened", [this] { BalloonChestOpened(); });
  r.Call("EnterCashMachine", [this] { EnterCashMachine(); });
}
