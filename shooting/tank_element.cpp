/*
 * Animates one skin by tweens on its node, or on FireNozzle for the recoil of a plain cannon.
 * TankDefaultPos, captured once, is the rest place the motions return to. Driving hops and idle
 * hops are chains: SquashStep starts the next step when one ends, and the chain closes on itself,
 * so it runs until the node's tweens are killed. JumpAndTurn plays one hop into a pose and then
 * ends that chain. The fever pulse runs apart from these, under its own tween id.
 */
#include "shooting/tank_element.h"

#include <cstdint>
#include <iterator>

#include "engine/tween/tween.h"
#include "flow/game_state.h"
#include "presentation/custom_haptic.h"
#include "screens/screen_state.h"
#include "shooting/balls_manager.h"

using sf::Ease;
using sf::Vector3;

namespace {

constexpr float kFlyLift = 0.3f;            // units (× multiplier) a flyer bobs up
constexpr float kDriveFlySeconds = 0.345f;  // × multiplier, half a bob while driving
constexpr float kDriveFlySecondsFast = 0.23f;
constexpr float kHopSeconds = 0.5f;  // one hop while driving, and the jump-and-turn
constexpr float kHopSecondsFast = 0.335f;
// Two halves must add up to one hop, 0.25 + 0.25 = 0.5 s and 0.1675 + 0.1675 = 0.335 s, because
// the end of the second half starts the next hop.
constexpr float kHopSquashSeconds = 0.25f;  // each half of a hop's squash
constexpr float kHopSquashSecondsFast = 0.1675f;
constexpr float kRecoilSeconds = 0.05f;  // each way
constexpr float kRecoilDistance = 0.3f;  // barrel travel back, units
constexpr float kIdleFlySeconds = 0.4f;
// Equal to kIdleSquashSeconds, so the idle hop leaves the ground as the crouch ends; two
// kIdleStretchSeconds then fill its 0.5 s in the air.
constexpr float kIdleJumpDelay = 0.18f;  // the squash before an idle hop
constexpr float kIdleJumpSeconds = 0.5f;
constexpr float kIdleSquashSeconds = 0.18f;  // in and out of the crouch
constexpr float kIdleStretchSeconds = 0.25f;
constexpr double kIdlePause = 1.0;  // seconds between idle hops
constexpr float kFeverSeconds = 0.08f;
constexpr float kReturnSeconds = 0.2f;    // back to the rest place after a drag
constexpr float kDragLimit = 0.7f;        // units either side
constexpr Vector3 kPlayEuler{0, 180, 0};  // facing the root's forward
constexpr Vector3 kRestEuler{0, -60, 0};  // turned three-quarters toward the menu camera

bool AnimalSkins() {
  GameState* gm = Game();
  return gm && gm->isV17_AnimalSkins;
}

bool Faster() {
  GameState* gm = Game();
  return gm && gm->isV110_MovementFaster;
}

void MediumHaptic() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Medium();
}

}  // namespace

void TankElement::Awake() { SetUpOnce(); }

void TankElement::SetUpOnce() {
  // Later calls return here, so a pose requested in the middle of a hop cannot store the raised
  // position as the rest place.
  if (isStartCalled) return;
  isStartCalled = true;
  if (FireNozzle) TankDefaultPos = FireNozzle->localPosition();
  // Replaces the barrel's position for an animated animal skin, whose whole node moves in the
  // recoil's place and in the hops.
  if (AnimalSkins() && isAnimated) TankDefaultPos = node()->localPosition();
}

Vector3 TankElement::Squash(float a, float b) const {
  const float m = static_cast<float>(multiplier);
  return {m * a, m * b, m};
}

void TankElement::SquashStep(Vector3 from, Vector3 to, float seconds, Ease ease,
                             void (TankElement::*next)()) {
  // Only tweens with this id stop, so the hop's DOLocalJump, which is given no id, goes on while
  // the scale moves to its next step.
  sf::DOTween::Kill(myNumber);
  node()->SetLocalScale(from);
  // The callback holds the id and the step's number: a Ref and a member
  // pointer (24 bytes, not trivially copyable) would not fit std::function's
  // own storage, and every hop of the idle loop would allocate.
  static constexpr void (TankElement::*kSteps[])() = {
      &TankElement::JumpScaleOver,     &TankElement::StartJumping, &TankElement::JumpScaleIdle,
      &TankElement::JumpScaleOverIdle, &TankElement::UnSquizIdle,  &TankElement::CallIdleAgain};
  // Finds the index of `next`, for example 0 for JumpScaleOver. A member not in kSteps gives 6,
  // the callback then does nothing and the chain stops, so a new step must also be added to the
  // table.
  uint8_t step = 0;
  while (step < std::size(kSteps) && kSteps[step] != next) ++step;
  const sf::ObjectId self = id();
  node()->DOScale(to, seconds).SetEase(ease).SetId(myNumber).OnComplete([self, step] {
    auto* tank = static_cast<TankElement*>(sf::Object::Resolve(self));
    if (tank && step < std::size(kSteps)) (tank->*kSteps[step])();
  });
}

// ---- recoil ---------------------------------------------------------------

void TankElement::TankAnim_Start() {
  sf::Ref<TankElement> self(this);
  if (AnimalSkins() && isAnimated) {
    // Stopping the node's tweens and setting the scale to one makes each shot's squash begin from
    // the same shape, even when the previous recoil has not finished.
    node()->DOKill();
    node()->SetLocalScale(Vector3::one());
    node()->DOScale({1.1f, 0.8f, 1.0f}, kRecoilSeconds).SetEase(Ease::Linear).OnComplete([self] {
      if (self) self->TankAnim_Back();
    });
    return;
  }
  if (!FireNozzle) return;
  // The same reset for the barrel: without it, quick shots would start from a partly recoiled
  // position. From a rest z of 0.5 the barrel goes to 0.2 and back, 0.05 s each way.
  FireNozzle->DOKill();
  FireNozzle->SetLocalPosition(TankDefaultPos);
  FireNozzle->DOLocalMove(TankDefaultPos - Vector3{0, 0, kRecoilDistance}, kRecoilSeconds)
      .SetEase(Ease::Linear)
      .OnComplete([self] {
        if (self) self->TankAnim_Back();
      });
}

void TankElement::TankAnim_Back() {
  if (AnimalSkins() && isAnimated) {
    node()->DOScale(Vector3::one(), kRecoilSeconds).SetEase(Ease::Linear);
  } else if (FireNozzle) {
    FireNozzle->DOLocalMove(TankDefaultPos, kRecoilSeconds).SetEase(Ease::Linear);
  }
}

// ---- hops while driving ---------------------------------------------------

void TankElement::StartJumping() {
  const float m = static_cast<float>(multiplier);
  switch (_characterBehaviour) {
    case CharacterBehaviour::Flying:
      // The time grows with the multiplier like the lift, so the speed stays the same: 0.3 units
      // in 0.345 s for 1, 0.6 units in 0.69 s for 2. The -1 loops run until killed.
      node()
          ->DOLocalMove(TankDefaultPos + Vector3{0, m * kFlyLift, 0},
                        m * (Faster() ? kDriveFlySecondsFast : kDriveFlySeconds))
          .SetEase(Ease::InOutSine)
          .SetLoops(-1, sf::LoopType::Yoyo);
      break;
    case CharacterBehaviour::Jumping:
      // The target is the rest place, so this is a hop on the spot. JumpScale runs beside it, and
      // the end of its second half calls StartJumping for the next hop.
      node()
          ->DOLocalJump(TankDefaultPos, m, 1, Faster() ? kHopSecondsFast : kHopSeconds)
          .SetEase(Ease::InOutSine);
      JumpScale();
      break;
    case CharacterBehaviour::NoMovement:
      break;
  }
}

void TankElement::JumpScale() {
  SquashStep(Squash(1.1f, 0.9f), Squash(0.9f, 1.1f), Faster() ? kHopSquashSecondsFast : kHopSquashSeconds,
             Ease::InSine, &TankElement::JumpScaleOver);
}

void TankElement::JumpScaleOver() {
  SquashStep(Squash(0.9f, 1.1f), Squash(1.1f, 0.9f), Faster() ? kHopSquashSecondsFast : kHopSquashSeconds,
             Ease::OutSine, &TankElement::StartJumping);
  // Felt about halfway through the hop, when the stretch is complete, not at the landing.
  MediumHaptic();
}

void TankElement::ReachFinalDestination() {
  if (!(AnimalSkins() && isAnimated)) return;
  // Comes first, because a live hop or squash tween would write over the position and scale set
  // below.
  node()->DOKill();
  node()->SetLocalPosition(TankDefaultPos);
  node()->SetLocalScale(Vector3::one());
}

// ---- rest pose and idle loop ----------------------------------------------

void TankElement::PoseCharacter() {
  SetUpOnce();
  DoKillEverything();
  node()->SetLocalPosition(TankDefaultPos);
  node()->SetLocalEulerAngles(kRestEuler);
  if (isAnimated) StartJumpingIdle();
}

void TankElement::StartJumpingIdle() {
  const float m = static_cast<float>(multiplier);
  switch (_characterBehaviour) {
    case CharacterBehaviour::Flying:
      node()
          ->DOLocalMove(TankDefaultPos + Vector3{0, m * kFlyLift, 0}, kIdleFlySeconds)
          .SetEase(Ease::InOutSine)
          .SetLoops(-1, sf::LoopType::Yoyo);
      break;
    case CharacterBehaviour::Jumping:
      // One idle cycle is a 0.18 s crouch, 0.25 s stretch, 0.25 s squash, 0.18 s recovery and 1 s
      // pause, 1.86 s in all. The jump and the spin wait out the crouch by their delay.
      node()
          ->DOLocalJump(TankDefaultPos, m, 1, kIdleJumpSeconds)
          .SetDelay(kIdleJumpDelay)
          .SetEase(Ease::InOutSine);
      // A relative turn of -360 ends at the facing it began with; FastBeyond360 is needed because
      // a shortest-way rotation would find no angle to cover.
      node()
          ->DOLocalRotate({0, -360, 0}, kIdleJumpSeconds, sf::RotateMode::FastBeyond360)
          .SetRelative()
          .SetDelay(kIdleJumpDelay);
      SquizCharacter();
      break;
    case CharacterBehaviour::NoMovement:
      break;
  }
}

void TankElement::SquizCharacter() {
  SquashStep(Squash(1, 1), Squash(1.1f, 0.9f), kIdleSquashSeconds, Ease::OutSine,
             &TankElement::JumpScaleIdle);
}

void TankElement::JumpScaleIdle() {
  SquashStep(Squash(1.1f, 0.9f), Squash(0.9f, 1.1f), kIdleStretchSeconds, Ease::InSine,
             &TankElement::JumpScaleOverIdle);
}

void TankElement::JumpScaleOverIdle() {
  SquashStep(Squash(0.9f, 1.1f), Squash(1.1f, 0.9f), kIdleStretchSeconds, Ease::OutSine,
             &TankElement::UnSquizIdle);
  if (!ScreenState::MapShown()) MediumHaptic();
}

void TankElement::UnSquizIdle() {
  SquashStep(Squash(1.1f, 0.9f), Squash(1, 1), kIdleSquashSeconds, Ease::InSine, &TankElement::CallIdleAgain);
}

void TankElement::CallIdleAgain() { Invoke("StartJumpingIdle", kIdlePause); }

// ---- jump-and-turn --------------------------------------------------------

void TankElement::JumpAndTurn(float seconds, Vector3 euler, void (TankElement::*done)()) {
  DoKillEverything();
  sf::Ref<TankElement> self(this);
  node()
      ->DOLocalJump(TankDefaultPos, static_cast<float>(multiplier), 1, seconds)
      .SetEase(Ease::InOutSine)
      .OnComplete([self, done] {
        if (self) (self.get()->*done)();
      });
  node()->DOLocalRotate(euler, seconds);
  // The squash chain leads on to StartJumping, so `done` has to kill everything; otherwise the
  // skin would go on moving after the turn.
  JumpScale();
}

void TankElement::AllignedToPerfectPos() {
  JumpAndTurn(Faster() ? kHopSecondsFast : kHopSeconds, kPlayEuler, &TankElement::AllginedComplete);
}

void TankElement::AllginedComplete() {
  DoKillEverything();
  node()->SetLocalPosition(TankDefaultPos);
  node()->SetLocalScale(Squash(1, 1));
  node()->SetLocalEulerAngles(kPlayEuler);
}

void TankElement::AllignedToPerfectPos_CharacterScreen() {
  if (!isAnimated) return;
  JumpAndTurn(kHopSeconds, kRestEuler, &TankElement::AllginedComplete_CharacterScreen);
}

void TankElement::AllginedComplete_CharacterScreen() {
  DoKillEverything();
  node()->SetLocalPosition(TankDefaultPos);
  node()->SetLocalScale(Squash(1, 1));
  node()->SetLocalEulerAngles(kRestEuler);
}

void TankElement::DoKillEverything() {
  // Both calls are needed: DOKill ends running tweens, while an idle loop in its pause exists only
  // as a delayed call that would start it again.
  CancelInvoke("StartJumpingIdle");
  node()->DOKill();
}

// ---- fever pulse ----------------------------------------------------------

void TankElement::StartFever() {
  sf::DOTween::Kill("Fever");
  node()->SetLocalScale(Squash(1, 1));
  const float m = static_cast<float>(multiplier);
  sf::Ref<TankElement> self(this);
  // This lead-in goes once from rest to (1.2, 0.8); the endless pulse then swings between that
  // shape and (0.8, 1.2), 0.08 s each way.
  node()
      ->DOScale({m * 1.2f, m * 0.8f, m}, kFeverSeconds)
      .SetEase(Ease::OutSine)
      .SetId("Fever")
      .OnComplete([self] {
        if (self) self->SquizCharacter_Fever();
      });
}

void TankElement::SquizCharacter_Fever() {
  sf::DOTween::Kill("Fever");
  const float m = static_cast<float>(multiplier);
  node()
      ->DOScale({m * 0.8f, m * 1.2f, m}, kFeverSeconds)
      .SetEase(Ease::InOutSine)
      .SetLoops(-1, sf::LoopType::Yoyo)
      .SetId("Fever");
}

void TankElement::StopFever() {
  sf::DOTween::Kill("Fever");
  // GatherEnergyFinish waits until the scale has settled, 0.08 s later. StopFever_GameOver settles
  // the same way but does not notify BallsManager.
  node()->DOScale(Squash(1, 1), kFeverSeconds).SetEase(Ease::InSine).SetId("Fever").OnComplete([] {
    if (BallsManager::instance) BallsManager::instance->GatherEnergyFinish();
  });
}

void TankElement::StopFever_GameOver() {
  sf::DOTween::Kill("Fever");
  node()->DOScale(Squash(1, 1), kFeverSeconds).SetEase(Ease::InSine).SetId("Fever");
}

// ---- drag -----------------------------------------------------------------

void TankElement::MoveTankParent(float _distance) {
  Vector3 p = node()->localPosition();
  // The limit applies to the resulting place, not to the step: 0.5 + 0.4 = 0.9 becomes 0.7. Only x
  // changes; y and z stay as they are.
  const float x = p.x + _distance;
  if (x >= kDragLimit)
    p.x = kDragLimit;
  else if (x <= -kDragLimit)
    p.x = -kDragLimit;
  else
    p.x = x;
  node()->SetLocalPosition(p);
}

void TankElement::SetDefaultPos_EverySubLevelClear() {
  sf::Ref<TankElement> self(this);
  node()->DOLocalMove(TankDefaultPos, kReturnSeconds).SetEase(Ease::InOutSine).OnComplete([self] {
    if (self) self->SetFinalPos();
  });
}

void TankElement::SetFinalPos() { node()->SetLocalPosition(TankDefaultPos); }

// ---- reflection -----------------------------------------------------------

void TankElement::Reflect(sf::Reflector& r) {
  r.Field("FireNozzle", FireNozzle);
  r.Field("FirePos", FirePos);
  r.Field("WheelsArray", WheelsArray);
  r.Field("TankDefaultPos", TankDefaultPos);
  r.Field("multiplier", multiplier);
  r.Field("myNumber", myNumber);
  r.Field("isAnimated", isAnimated);
  r.Field("isStartCalled", isStartCalled);
  r.Field("MyColor", MyColor);
  r.Field("myName", myName);
  r.Field("_characterBehaviour", _characterBehaviour);

  // A step run by name continues its chain: JumpScale goes on to JumpScaleOver and StartJumping,
  // and a Jumping skin then keeps hopping until its tweens are killed.
  r.Call("TankAnim_Start", [this] { TankAnim_Start(); });
  r.Call("TankAnim_Back", [this] { TankAnim_Back(); });
  r.Call("StartJumping", [this] { StartJumping(); });
  r.Call("JumpScale", [this] { JumpScale(); });
  r.Call("JumpScaleOver", [this] { JumpScaleOver(); });
  r.Call("ReachFinalDestination", [this] { ReachFinalDestination(); });
  r.Call("PoseCharacter", [this] { PoseCharacter(); });
  r.Call("StartJumpingIdle", [this] { StartJumpingIdle(); });
  r.Call("SquizCharacter", [this] { SquizCharacter(); });
  r.Call("JumpScaleIdle", [this] { JumpScaleIdle(); });
  r.Call("JumpScaleOverIdle", [this] { JumpScaleOverIdle(); });
  r.Call("UnSquizIdle", [this] { UnSquizIdle(); });
  r.Call("CallIdleAgain", [this] { CallIdleAgain(); });
  r.Call("AllignedToPerfectPos", [this] { AllignedToPerfectPos(); });
  r.Call("AllginedComplete", [this] { AllginedComplete(); });
  r.Call("AllignedToPerfectPos_CharacterScreen", [this] { AllignedToPerfectPos_CharacterScreen(); });
  r.Call("AllginedComplete_CharacterScreen", [this] { AllginedComplete_CharacterScreen(); });
  r.Call("DoKillEverything", [this] { DoKillEverything(); });
  r.Call("StartFever", [this] { StartFever(); });
  r.Call("SquizCharacter_Fever", [this] { SquizCharacter_Fever(); });
  r.Call("StopFever", [this] { StopFever(); });
  r.Call("StopFever_GameOver", [this] { StopFever_GameOver(); });
  r.Call("MoveTankParent", [this](const sf::CallArgs& a) { MoveTankParent(a.Float(0)); });
  r.Call("SetDefaultPos_EverySubLevelClear", [this] { SetDefaultPos_EverySubLevelClear(); });
  r.Call("SetFinalPos", [this] { SetFinalPos(); });
}
