/*
 * Carries one ball from firing to its outcome. Fire puts it at the muzzle and starts a straight
 * tween; from then on trigger contacts drive everything, each passed by collider tag to one
 * handler. Handlers that use the ball up go through Consume, whose canAcceptCall flag lets a
 * single contact resolve, and then update score, HUD, tower, sound and particles through shared
 * singletons. A normal ball that hits an obstacle stays alive with the flag cleared, and
 * CollideAndBack later reads that flag to tell it from balls still in flight. The fever flags and
 * isFireBall together decide how much a hit is worth and whether input must be restarted.
 */
#include "shooting/ball_element.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "presentation/audio_manager.h"
#include "presentation/camera_manager.h"
#include "presentation/custom_haptic.h"
#include "presentation/hud_manager.h"
#include "presentation/particles_manager.h"
#include "presentation/shake_effect.h"
#include "presentation/theme_manager.h"
#include "rewards/base.h"
#include "rewards/base_manager.h"
#include "rewards/gem.h"
#include "services/prefs_keys.h"
#include "shooting/ball_templates.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

using sf::Node;
using sf::Vector3;

namespace {

constexpr float kFireBallRadius = 0.75f;
constexpr float kJumpBackPower = 3.0f;
constexpr float kExplosiveReach = 1.0f;  // arcs with a collider this close go with the explosive
constexpr int64_t kNearMissPoints = 10;  // × level
const Vector3 kFlightEnd{0, 0, 11};      // under the holder: 10 ahead of the cannon
const Vector3 kBehindCannon{0, 0, -10};

// False when there is no game state. Together with isFireBall it separates a fever ball, worth one
// slab at double score, from a single fireball, which takes up to five slabs and has to restart
// input.
bool AnyFeverFlag() {
  GameState* gm = Game();
  return gm && (gm->isV16_FeverMode || gm->isV17_FeverMode_AutoExtended || gm->isV17_FeverMode_Auto ||
                gm->isV17_FeverMode_Trigger || gm->isV110_FeverMode_GoldenBall ||
                gm->isV110_FeverMode_GoldenBallFixedCount);
}

bool BossSubLevel() {
  GameState* gm = Game();
  return gm && gm->IsBossVariantOn() && gm->is_BossLevelAtSubLevel;
}

void PlayFireSound(int perfectCounter) {
  if (AudioManager::instance) AudioManager::instance->PlayFireSound(perfectCounter);
}
void PlayLevelFailSound() {
  if (AudioManager::instance) AudioManager::instance->PlayLevelFailSound();
}
void CameraLiteShake() {
  if (CameraManager::instance)
    if (auto* shake = CameraManager::instance->node()->GetComponent<ShakeEffect>()) shake->EnableLiteShake();
}
// Small reward, chest and boss all take hits through a Gem component, so this serves all three; a
// null node or one without a Gem is ignored.
void HitReward(Node* n) {
  if (Gem* gem = n ? n->GetComponent<Gem>() : nullptr) gem->Hit();
}

void HapticLight() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Light();
}
void HapticMedium() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Medium();
}
void HapticHeavy() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Heavy();
}
void BallHit(int n) {
  if (HUD_Manager::instance) HUD_Manager::instance->BallHit(n);
}

// A reward object that has taken all its hits (its pay-out has run): balls
// that reach it afterwards neither count nor pay again.
bool RewardIsDown(Node* n) {
  const Gem* gem = n ? n->GetComponent<Gem>() : nullptr;
  return gem && gem->IsDown();
}

// Climbs the parent chain and yields null when it is shorter than asked; BreakPiece, HitReward and
// RewardIsDown accept that null.
Node* Ancestor(Node* n, int levels) {
  for (int i = 0; i < levels && n; ++i) n = n->parent();
  return n;
}

// A material channel as a byte: clamped to 0..1, times 255, nearest with ties to even.
int ChannelByte(float c) { return static_cast<int>(std::nearbyint(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// The break effect of an arc (or a ring) that goes: its mesh, colour, yaw,
// position and scale are what the particles copy.
void BreakPiece(Node* piece) {
  if (!piece) return;
  if (Particles_Manager* pm = Particles_Manager::instance) {
    // A piece without a renderer still gets the effect, with a null mesh and white; one without a
    // material keeps its mesh and uses white.
    sf::MeshPtr mesh;
    sf::Color c = sf::Color::white();
    if (auto* mr = piece->GetComponent<sf::MeshRenderer>()) {
      mesh = mr->mesh;
      if (mr->sharedMaterial) c = mr->sharedMaterial->color;
    }
    pm->Play_RightHit_Particle(
        mesh, sf::Color::FromBytes(ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b), ChannelByte(c.a)),
        piece->eulerAngles().y, piece->position(), piece->localScale());
  }
  // Comes last because the effect above reads the piece's yaw, position and scale.
  sf::Destroy(piece);
}

}  // namespace

void BallElement::Awake() { GetCircleCol(); }

// Caches the sibling components. Fire, Consume and ObstacleHit call it again while circleCol is
// unset, so they also work on a ball whose Awake has not run; a missing component stays null and
// is checked at use.
void BallElement::GetCircleCol() {
  circleCol = node()->GetComponent<sf::SphereCollider>();
  trailRenderer = node()->GetComponent<BallTrail>();
  rigidBody2D = node()->GetComponent<sf::Rigidbody>();
}

// The order matters: looks and collider first, then the move to the muzzle, then the trail reset,
// and last the tween, which starts from wherever the ball stands at that point.
void BallElement::Fire(int _perfectCouner) {
  if (!circleCol) GetCircleCol();
  perfectCounter = _perfectCouner;
  GameState* gm = Game();
  Node* self = node();

  if (isFireBall) {
    if (circleCol) circleCol->radius = kFireBallRadius;
    auto* renderer = self->GetComponent<sf::MeshRenderer>();
    // Golden-ball modes keep the mesh visible, in GoldenMat when one is set and at scale 0.65; in
    // other modes a fireball's own mesh and rim are hidden.
    if (gm && (gm->isV110_FeverMode_GoldenBall || gm->isV110_FeverMode_GoldenBallFixedCount)) {
      if (renderer && GoldenMat) renderer->SetMaterial(GoldenMat);
      self->SetLocalScale({kBiggerBallScale, kBiggerBallScale, kBiggerBallScale});
    } else if (renderer) {
      renderer->SetEnabled(false);  // the fire particle shows it
      if (Node* rim = self->Find(kBallRimName))
        if (auto* r = rim->GetComponent<sf::MeshRenderer>()) r->SetEnabled(false);
    }
  }
  if (circleCol) circleCol->SetEnabled(true);

  if (TankAnimation* cannon = TankAnimation::instance) {
    const Vector3 forward = cannon->node()->forward();
    // A direction of almost zero length gives LookRotation nothing to aim along, so the ball then
    // keeps its rotation.
    if (forward.magnitude() > 1e-5f) self->SetRotation(sf::Quaternion::LookRotation(forward));
    TankElement* tank = cannon->CurrentTank.get();
    // Without a current tank or a FirePos on it, the ball starts from the cannon node itself.
    self->SetPosition(tank && tank->FirePos ? tank->FirePos->position() : cannon->node()->position());
  }
  // Cleared after the jump to the muzzle, so the trail does not draw a streak from the ball's
  // waiting place.
  if (trailRenderer) trailRenderer->Clear();

  // With SetSpeedBased the second argument is units per second, not a duration: a muzzle at local
  // (0, 0, 2) leaves 9 units to fly, which takes 0.3 s at speed 30.
  self->DOLocalMove(kFlightEnd, kSpeed).SetSpeedBased(true).SetEase(sf::Ease::Linear);
  isBallFired = true;

  // The stadium theme skips only this enlargement; the golden-ball scale set above stays.
  const bool stadium = ThemeManager::instance && ThemeManager::instance->isSuperBowl;
  if (gm && gm->isV110_BiggerBalls && !stadium)
    self->SetLocalScale({kBiggerBallScale, kBiggerBallScale, kBiggerBallScale});
}

void BallElement::OnTriggerEnter(sf::Collider& other) { CheckCollistion(other); }

// Tags are compared as exact text. A collider with any other tag is ignored and the ball flies on.
void BallElement::CheckCollistion(sf::Collider& collideWith) {
  const std::string& tag = collideWith.node()->tag;
  if (tag == "Base")
    TowerHit();
  else if (tag == "Border")
    ObstacleHit(collideWith);
  else if (tag == "NearMissPart")
    NearMiss(collideWith);
  else if (tag == "Gem")
    RewardHit(collideWith);
  else if (tag == "BossPillar")
    BossPillarHit(collideWith);
  else if (tag == "TreasureBox")
    ChestHit(collideWith);
  else if (tag == "TNT")
    ExplosiveHit(collideWith);
}

// The collider goes off even when the result is false. The tween is killed before the node is
// destroyed so that it does not go on driving it.
bool BallElement::Consume() {
  if (!circleCol) GetCircleCol();
  if (circleCol) circleCol->SetEnabled(false);
  if (!canAcceptCall) return false;
  canAcceptCall = false;
  node()->DOKill();
  // Callers still use node() for positions and particles after a true result, so they depend on
  // the node outliving this call.
  sf::Destroy(node());
  return true;
}

// Adds k times the current level, multiplied in 64 bits: k = 2 on level 7 adds 14. The level is
// read from the saved settings on every hit.
void BallElement::ScoreStep(int64_t k) {
  if (GameState* gm = Game()) gm->score += k * SavedKeys::CurrentLevel.Get();
  if (HUD_Manager::instance) HUD_Manager::instance->UpdateScoreText();
}

void BallElement::SplashStep() {
  GameState* gm = Game();
  if (!gm || !(gm->isV17_Splash || gm->isV17_Splash_StayLonger)) return;
  Particles_Manager* pm = Particles_Manager::instance;
  BaseManager* bm = BaseManager::instance;
  LevelPlan* lm = Plan();
  // currentPatternNo indexes BaseArray, so a negative number or one past the end shows no splash;
  // an empty slot in the array is skipped as well.
  if (!pm || !bm || !lm || lm->currentPatternNo < 0 ||
      lm->currentPatternNo >= static_cast<int>(bm->BaseArray.size()))
    return;
  if (Base* base = bm->BaseArray[static_cast<size_t>(lm->currentPatternNo)].get())
    pm->PlaySplashParticle(node()->position(), base->node()->forward());
}

// Consumes first, so a second contact of the same ball changes nothing. Off the boss sub-level
// there are three cases: a normal ball takes one slab for 1 × level, a fever fireball one slab for
// 2 × level, and a single fireball up to five slabs at 1 × level each.
void BallElement::TowerHit() {
  if (!Consume()) return;
  if (BossSubLevel()) {
    HapticLight();  // on a boss sub-level tower contacts only use up balls
    // A single fireball stopped input until it landed; the boss still stands.
    if (isFireBall && !AnyFeverFlag() && BallsManager::instance) BallsManager::instance->StartInput();
    return;
  }
  HapticLight();
  PlayFireSound(perfectCounter);
  StackManager* stack = StackManager::instance;
  if (!isFireBall) {
    BallHit(1);
    if (stack) stack->RemoveLast();
    ScoreStep(1);
  } else if (AnyFeverFlag()) {
    BallHit(1);
    if (stack) stack->RemoveLast();
    ScoreStep(2);
    if (Particles_Manager::instance) Particles_Manager::instance->PlayFireExplosionParticle(node());
  } else {
    // The slab count is taken before any are removed. With 3 slabs left n is 3: the HUD counts 3
    // hits, 2 further balls are removed beside this one, and the score grows by 3 × level. With 8
    // slabs n stops at 5.
    const int slabs = stack ? static_cast<int>(stack->stackList.size()) : 0;
    const int n = std::min(5, slabs);
    BallHit(n);
    if (BallsManager::instance) BallsManager::instance->RemoveBalls(n - 1);
    if (stack) stack->Remove_FireBallEffect(n);
    ScoreStep(n);
    if (BallsManager::instance) BallsManager::instance->StartInput();
  }
  SplashStep();
}

// Does not use Consume, because the ball has to survive: a normal one is sent back and a fireball
// goes on flying.
void BallElement::ObstacleHit(sf::Collider& collideWith) {
  if (!circleCol) GetCircleCol();
  if (circleCol) circleCol->SetEnabled(false);
  if (!canAcceptCall) return;
  // Must be cleared before LevelFail stops the balls: with isV15_ExplodeCannon on, CollideAndBack
  // puts away a fired ball that still has the flag set and makes only one without it jump at the
  // cannon.
  canAcceptCall = false;

  GameState* gm = Game();
  if (!isFireBall) {
    if (BallsManager::instance) BallsManager::instance->ActivateFireBtn(false, true);
    HapticHeavy();
    CameraLiteShake();
    // LevelFail stops every ball; this one, no longer accepting contacts,
    // jumps back to the cannon.
    if (gm) FlowRequests::LevelFail();
    PlayLevelFailSound();
    return;
  }
  // The fixed-count golden mode leaves the fire button as it is.
  if (BallsManager::instance && !(gm && gm->isV110_FeverMode_GoldenBallFixedCount))
    BallsManager::instance->ActivateFireBtn(false, false);
  HapticMedium();
  // The touched collider sits in a slot and the slot in an arc, so two levels up is the whole arc;
  // ExplosiveHit walks the same nesting from the top down.
  BreakPiece(Ancestor(collideWith.node(), 2));
  canAcceptCall = true;  // the fireball flies on through further arcs
  if (circleCol) circleCol->SetEnabled(true);
}

// Leaves canAcceptCall and the flight alone, so the same ball can still hit the tower or an arc
// afterwards. On level 7 the score and the pop-up both show 70 more points.
void BallElement::NearMiss(sf::Collider& collideWith) {
  if (isFireBall) return;
  ScoreStep(kNearMissPoints);
  const Vector3 p = collideWith.node()->position();
  if (HUD_Manager::instance)
    HUD_Manager::instance->GenerateNearMissObj(
        p.x, p.y, p.z, static_cast<int>(kNearMissPoints) * SavedKeys::CurrentLevel.Get());
  SavedKeys::NearMissCounter.Add(1);
}

void BallElement::RewardHit(sf::Collider& collideWith) {
  // Has to come before Consume, which would use up the ball on a reward that no longer pays.
  if (RewardIsDown(collideWith.node())) return;  // collected already: the ball flies on
  if (!Consume()) return;
  HapticLight();
  PlayFireSound(perfectCounter);
  BallHit(1);
  HitReward(collideWith.node());
  SplashStep();
}

void BallElement::BossPillarHit(sf::Collider& collideWith) {
  // A pillar another ball knocked out this frame, or one of a boss already
  // down, is no longer there to hit: the ball flies on.
  Node* pillar = collideWith.node();
  // The boss node, which carries the Gem counting its hits, is three levels above each pillar.
  Node* bossNode = Ancestor(pillar, 3);
  // A destroyed pillar can still be touched within the frame, so the queued mark keeps a second
  // ball from scoring on it.
  if (pillar->destroyQueued() || RewardIsDown(bossNode)) return;
  if (!Consume()) return;
  HapticLight();
  PlayFireSound(perfectCounter);
  BallHit(1);
  // A single fireball stopped input until it landed; restarted before the
  // hit, so a hit that brings the boss down stops it again for good.
  if (isFireBall && !AnyFeverFlag() && BallsManager::instance) BallsManager::instance->StartInput();
  HitReward(bossNode);
  sf::Destroy(pillar);
  if (Particles_Manager::instance)
    Particles_Manager::instance->Play_DestoryBossSingleObject(node()->position(), sf::Color::white());
  SplashStep();
}

void BallElement::ChestHit(sf::Collider& collideWith) {
  if (RewardIsDown(collideWith.node())) return;  // opened already: the ball flies on
  if (!Consume()) return;
  HapticLight();
  PlayFireSound(perfectCounter);
  BallHit(1);
  HitReward(collideWith.node());
  // In a fever mode the explosion shows for whichever ball struck the chest; outside one, a single
  // fireball restarts the input it had stopped.
  if (AnyFeverFlag()) {
    if (Particles_Manager::instance) Particles_Manager::instance->PlayFireExplosionParticle(node());
  } else if (isFireBall && BallsManager::instance) {
    BallsManager::instance->StartInput();
  }
  SplashStep();
}

// Reads canAcceptCall but never clears it, so the ball passes through the explosive and can still
// resolve a later contact.
void BallElement::ExplosiveHit(sf::Collider& collideWith) {
  if (!canAcceptCall) return;
  HapticMedium();
  if (Particles_Manager::instance) Particles_Manager::instance->Play_TNTParticle(node()->position());
  Node* explosive = collideWith.node();
  Node* own = Ancestor(explosive, 3);
  const Vector3 at = explosive->position();

  // At most one arc per ring: the first whose collider stands within reach.
  std::vector<Node*> blast;
  if (RingsManager* rings = RingsManager::instance) {
    for (const auto& ring : rings->node()->children()) {
      bool taken = false;
      for (const auto& arc : ring->children()) {
        // The explosive's own arc is left out of the search because it is added once at the end;
        // its ring can still lose one further arc. Arcs without slots have nothing to measure.
        if (arc.get() == own || arc->childCount() == 0) continue;
        for (const auto& slot : arc->children()) {
          if (slot->childCount() == 0) continue;
          // Measured to the first child of each slot, limit included: a collider 0.8 away takes
          // its arc along, one 1.2 away does not.
          if (Vector3::Distance(at, slot->GetChild(0)->position()) <= kExplosiveReach) {
            blast.push_back(arc.get());
            taken = true;
            break;
          }
        }
        if (taken) break;
      }
    }
  }
  if (own) blast.push_back(own);
  // Pieces are broken only after the search, so the child lists are not changed while the loops
  // walk them.
  for (Node* piece : blast) BreakPiece(piece);
  SplashStep();
}

// Sends the ball away when play stops. Without isV15_ExplodeCannon every ball outside the
// scene-objects layer drifts back past the cannon; with it, the outcome depends on whether the
// ball was fired and whether its contact was resolved.
void BallElement::CollideAndBack() {
  Node* self = node();
  if (self->layer == sf::Layers::kSceneObjects) return;
  GameState* gm = Game();
  if (!(gm && gm->isV15_ExplodeCannon)) {
    self->DOKill();
    const int a = sf::Random::Range(15, 30);
    const int s = sf::Random::Range(0, 2);
    // a sets the sideways distance in tenths and s the side: a = 20 gives 2.0 units to the right
    // when s is 0 and -2.0 when s is 1.
    const float side = static_cast<float>(a) * 0.1f * (s == 1 ? -1.0f : 1.0f);
    self->DOLocalMove({side, 0, -10}, kBackSpeed).SetSpeedBased(true).SetEase(sf::Ease::Linear);
    return;
  }
  // In this mode balls still waiting to be fired stay where they are.
  if (!isBallFired) return;
  self->DOKill();
  if (canAcceptCall) {
    self->SetLocalPosition(kBehindCannon);  // still in flight: put away behind the cannon
    return;
  }
  // The ball that hit the obstacle flies back and blows the cannon up.
  TankAnimation* cannon = TankAnimation::instance;
  // Aims at the current tank, else at the cannon node; with no cannon the ball jumps on the spot.
  Vector3 target = self->position();
  if (cannon) {
    TankElement* tank = cannon->CurrentTank.get();
    target = tank ? tank->node()->position() : cannon->node()->position();
  }
  // The callback runs when the jump ends, by which time the ball may be gone, so it holds a Ref
  // and tests it instead of capturing this.
  sf::Ref<BallElement> ref(this);
  self->DOJump(target, kJumpBackPower, 1, kJumpBackSeconds).SetEase(sf::Ease::Linear).OnComplete([ref] {
    if (!ref) return;
    if (TankAnimation::instance) TankAnimation::instance->DestroyTankParticle();
    ref->node()->SetLocalPosition(kBehindCannon);
  });
}

void BallElement::StopBall() { CollideAndBack(); }

void BallElement::Reflect(sf::Reflector& r) {
  r.Field("canAcceptCall", canAcceptCall);
  r.Field("circleCol", circleCol);
  r.Field("trailRenderer", trailRenderer);
  r.Field("rigidBody2D", rigidBody2D);
  r.Field("isFireBall", isFireBall);
  r.Field("perfectCounter", perfectCounter);
  r.Field("isBallFired", isBallFired);
  // A material has no plain value to show, so its quoted name stands in, or null when none is set.
  r.Computed("GoldenMat", [this] { return GoldenMat ? "\"" + GoldenMat->name + "\"" : std::string("null"); });
  r.Call("GetCircleCol", [this] { GetCircleCol(); });
  r.Call("Fire", [this](const sf::CallArgs& a) { Fire(a.Int(0)); });
  r.Call("CollideAndBack", [this] { CollideAndBack(); });
  r.Call("StopBall", [this] { StopBall(); });
}
