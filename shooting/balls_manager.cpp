#include "shooting/balls_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_module.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "presentation/custom_haptic.h"
#include "presentation/hud_manager.h"
#include "presentation/particles_manager.h"
#include "presentation/shake_effect.h"
#include "presentation/theme_manager.h"
#include "rewards/base_manager.h"
#include "services/prefs_keys.h"
#include "shooting/ball_element.h"
#include "shooting/shooting_requests.h"
#include "shooting/tank_animation.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

using sf::Vector3;

BallsManager* BallsManager::instance = nullptr;

namespace {

constexpr int kBossBallCount = 400;        // a boss sub-level's ample supply
// Shot intervals are counted in frames, not seconds, so they follow the frame rate: 4 frames
// between shots means 15 shots a second at 60 frames per second and 7.5 at 30.
constexpr float kStartInterval = 5.0f;     // frames between shots at the start of a hold
constexpr float kPlainInterval = 4.0f;     // frames, without the accelerating rate
constexpr float kIntervalStep = 0.1f;      // frames taken off after every shot
constexpr float kShortestInterval = 3.0f;  // frames
// An empty bar needs about 100 held frames to fill (1 / 0.01), and a nearly full one drains in
// about 300 free frames (1 / 0.0033), so a pause costs a third of what the same time of holding
// gains.
constexpr float kEnergyPerTouchFrame = 0.01f;
constexpr float kEnergyLossPerFreeFrame = 0.0033f;
constexpr float kAimHeight = -1.8f;  // both ends of the aiming path
constexpr float kAimRadius = 0.1f;
constexpr float kAimDistance = 10.0f;
constexpr float kDragDepth = 10.0f;              // world units in front of the main camera
const Vector3 kParkedPosition{0, -50, -10};      // out of sight below the holder
const Vector3 kBehindCannonPosition{0, 0, -10};  // where refilled balls wait

TankElement* CurrentTank() {
  return TankAnimation::instance ? TankAnimation::instance->CurrentTank.get() : nullptr;
}

Base* CurrentBase() {
  BaseManager* bm = BaseManager::instance;
  LevelPlan* lm = Plan();
  if (!bm || !lm) return nullptr;
  const int i = lm->currentPatternNo;
  if (i < 0 || i >= static_cast<int>(bm->BaseArray.size())) return nullptr;
  return bm->BaseArray[static_cast<size_t>(i)].get();
}

// A screen point (pixels, top-left origin) at `depth` in front of the camera.
Vector3 ScreenToWorld(const sf::Camera& camera, sf::Vector2 p, float depth) {
  const sf::Engine::Device& d = sf::Engine::Get().device;
  // At least 1, so a screen size of 0 cannot cause a division by zero below.
  const float w = static_cast<float>(std::max(1, d.screenWidth));
  const float h = static_cast<float>(std::max(1, d.screenHeight));
  const sf::CameraView view = camera.View();
  // Half of the view's height at this depth, which scales the -1 to 1 screen coordinates. With a
  // 60 degree view at depth 10 it is tan(30°) × 10 ≈ 5.77, and on a 1080 × 1920 screen the right
  // edge then lands at x ≈ 5.77 × 0.5625 ≈ 3.25.
  const float halfHeight = std::tan(view.fieldOfView * 0.5f * sf::kDeg2Rad) * depth;
  const float x = (2.0f * p.x / w - 1.0f) * halfHeight * (w / h);
  // Pixels count downward from the top while the camera's y points up, hence the reversed sign.
  const float y = (1.0f - 2.0f * p.y / h) * halfHeight;
  return view.position + view.rotation * Vector3{x, y, depth};
}

}  // namespace

// ---- creation ---------------------------------------------------------------

void BallsManager::Awake() {
  if (!instance) instance = this;
  layerMask = sf::LayerMask::GetMask({"Ignore Raycast"});

  sf::Node* barRoot = nullptr;
  if (AnyBarFlag()) {
    if (V16Canvas) V16Canvas->SetActive(true);
    if (V15Canvas) V15Canvas->SetActive(false);
    barRoot = V16Canvas.get();
  } else {
    if (V16Canvas) V16Canvas->SetActive(false);
    if (V15Canvas) {
      V15Canvas->SetActive(true);
      if (TankElement* tank = CurrentTank(); tank && tank->FireNozzle)
        V15Canvas->SetParent(tank->FireNozzle.get(), false);
    }
    barRoot = V15Canvas.get();
  }
  // The fill sits inside the bar's track, not directly under the canvas.
  if (barRoot) {
    sf::Node* bar = barRoot->Find("Bar");
    if (!bar) bar = barRoot->Find("Track/Bar");
    if (bar) BarImage = bar->GetComponent<sf::Image>();
  }

  if (Flags().isV112_NoFever) {
    if (V15Canvas) V15Canvas->SetActive(false);
    if (V16Canvas) V16Canvas->SetActive(false);
  }
}

void BallsManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BallsManager::Update() {
  if (thisUpdate) (this->*thisUpdate)();
}

bool BallsManager::AnyBarFlag() const {
  GameState* gm = Game();
  if (!gm) return false;
  return gm->isV17_AnimalSkins || gm->isV17_FeverMode_Auto || gm->isV17_FeverMode_Trigger ||
         gm->isV17_FeverMode_AutoExtended || gm->isV18_SingleFireTrigger_Tap_Btn ||
         gm->isV18_SingleFireTrigger_Instant || gm->isV18_SingleFireTrigger_Tap ||
         gm->isV18_SingleFireTrigger_Instant_Auto || gm->isV110_FeverMode_GoldenBall ||
         gm->isV110_FeverMode_GoldenBallFixedCount;
}

// ---- ball supply ------------------------------------------------------------

void BallsManager::AddBall(Vector3 localPosition) {
  const bool stadium = ThemeManager::instance && ThemeManager::instance->isSuperBowl;
  // The stadium falls back to the plain ball when no rugby template is set.
  const sf::Node* prefab = stadium && RugbyPrefab ? RugbyPrefab.get() : dotPrefab.get();
  if (!prefab) {
    // No entry is appended here, so BallsList ends up shorter than the count asked for. The firing
    // code compares counter with the real list size, not with the planned count.
    sf::Log::Error("BallsManager: no ball template set, no ball created");
    return;
  }
  // The ball becomes a child of the manager's own node, the holder that ClearBalls and the
  // continue refill walk through.
  sf::Node* ball = sf::Instantiate(prefab, node());
  ball->SetLocalPosition(localPosition);
  BallsList.emplace_back(ball);
}

void BallsManager::GenerateBalls() {
  ClearBalls();
  counter = 0;
  perfectCount = 0;

  GameState* gm = Game();
  LevelPlan* lm = Plan();
  int count = 0;
  if (gm && gm->IsBossVariantOn() && gm->is_BossLevelAtSubLevel) {
    count = kBossBallCount;
  } else if (lm) {
    const size_t i = static_cast<size_t>(std::max(0, lm->currentPatternNo));
    if (i < lm->HitValuesArray.size()) count += lm->HitValuesArray[i];
    if (i < lm->RewardHitValuesArray.size()) count += lm->RewardHitValuesArray[i];
  }
  for (int b = 0; b < count; ++b) AddBall(kParkedPosition);

  fireRateDecrease = Flags().isV15_FireRate ? kStartInterval : kPlainInterval;
}

void BallsManager::GenerateBalls_Continue() {
  if (Flags().is_BossLevelAtSubLevel) {
    GenerateBalls();
    return;
  }
  counter = static_cast<int32_t>(BallsList.size());

  // Everything the holder still has goes, except scene objects on layer 8.
  sf::Node* holder = node();
  for (int c = holder->childCount() - 1; c >= 0; --c) {
    sf::Node* child = holder->GetChild(c);
    if (child->layer == sf::Layers::kSceneObjects) continue;
    const sf::Ref<sf::Node> ref(child);
    std::erase_if(BallsList, [&](const sf::Ref<sf::Node>& b) { return b.Same(ref); });
    sf::Destroy(child);
  }

  // The list now holds only dead entries of consumed balls, one per hit
  // already taken, so old length − hits left is the first new ball's index.
  const int h = HUD_Manager::instance ? HUD_Manager::instance->hitCount : 0;
  // 64-bit: counter and hits are plain fields a test or script may set anywhere.
  counter = static_cast<int32_t>(std::clamp<int64_t>(int64_t{counter} - h, 0, INT32_MAX));
  for (int b = 0; b < h; ++b) AddBall(kBehindCannonPosition);
}

// Takes balls from the firing end of the supply without shooting them. The entries stay in the
// list and counter steps over them; an entry that is already dead still uses up one of the number
// asked for.
void BallsManager::RemoveBalls(int _numberOfBalls) {
  for (int n = 0; n < _numberOfBalls; ++n) {
    // Past the end of the supply there is nothing left to take.
    if (counter < 0 || counter >= static_cast<int32_t>(BallsList.size())) return;
    if (sf::Node* ball = BallsList[static_cast<size_t>(counter)].get()) sf::Destroy(ball);
    counter += 1;
  }
}

// Makes no exception for scene objects on layer 8, unlike the continue refill, so whatever hangs
// under the holder goes with the balls.
void BallsManager::ClearBalls() {
  sf::Node* holder = node();
  for (int c = 0; c < holder->childCount(); ++c) sf::Destroy(holder->GetChild(c));
  BallsList.clear();
}

// ---- input switch -----------------------------------------------------------

void BallsManager::StartInput() {
  // Replaces whatever handler was running, so a fever stream ends here as well. The bar's energy
  // and the shot timer are kept as they are.
  thisUpdate = &BallsManager::GetInput;
  if (AnyBarFlag()) ActivateBarImage(true);
  if (HUD_Manager::instance) HUD_Manager::instance->EnableSkipLevelButton(true);
}

// Switches shooting off and cleans up a gather that was still running. The energy itself is not
// reset; callers that want an empty bar do that on their own.
void BallsManager::StopInput() {
  thisUpdate = nullptr;
  if (gathering_) AbortGather();
  if (AnyBarFlag()) {
    ActivateBarImage(false);
    if (Particles_Manager::instance) Particles_Manager::instance->PlayGatherFeverPaticles(false);
    if (TankAnimation::instance) TankAnimation::instance->StopFever_GameOver();
  }
  if (HUD_Manager::instance) HUD_Manager::instance->EnableSkipLevelButton(false);
}

void BallsManager::StopAllBalls() {
  // CollideAndBack may destroy nothing but tweens; the list stays as it is.
  for (const sf::Ref<sf::Node>& ref : BallsList)
    if (sf::Node* ball = ref.get())
      if (auto* element = ball->GetComponent<BallElement>()) element->CollideAndBack();
}

// ---- energy bar -------------------------------------------------------------

void BallsManager::ShowEnergy(float value) {
  // The value may be above 1, since barCounter keeps growing past a full bar, so the label works
  // from a clamped amount, or from what the image reports when there is one.
  float fill = std::clamp(value, 0.0f, 1.0f);
  if (BarImage) {
    BarImage->SetFillAmount(value);
    fill = BarImage->fillAmount();
  }
  if (PercentageText)
    PercentageText->text = std::to_string(static_cast<int>(std::floor(fill * 100.0f))) + "%";
}

void BallsManager::ResetBar() {
  barCounter = 0;
  ShowEnergy(0);
}

void BallsManager::ActivateBarImage(bool _isActivate) {
  // Only the fill is switched; its track and label stay as the canvas has them.
  if (BarImage && BarImage->node()) BarImage->node()->SetActive(_isActivate);
}

void BallsManager::ActivateFireBtn(bool _isEnable, bool _isGameOver) {
  GameState* gm = Game();
  if (!gm || gm->isV112_NoFever || _isEnable == isPrevEnable) return;
  isPrevEnable = _isEnable;

  const bool buttonVariant = !(gm->isV16_FeverMode || gm->isV17_FeverMode_AutoExtended ||
                               gm->isV17_FeverMode_Auto || gm->isV18_SingleFireTrigger_Tap ||
                               gm->isV18_SingleFireTrigger_Instant_Auto || gm->isV110_FeverMode_GoldenBall ||
                               gm->isV110_FeverMode_GoldenBallFixedCount || gm->isV112_SwallowFever);
  sf::Node* button = FireBallBtnImage ? FireBallBtnImage->node() : nullptr;
  if (buttonVariant) {
    if (HUD_Manager::instance) HUD_Manager::instance->SetFireBallBarObj(_isEnable);
    if (button) {
      button->SetLocalScale({1, 1, 1});
      button->DOKill();
    }
  }

  if (_isEnable) {
    if (gm->isV16_FeverMode || gm->isV17_FeverMode_AutoExtended || gm->isV17_FeverMode_Auto ||
        gm->isV18_SingleFireTrigger_Tap || gm->isV18_SingleFireTrigger_Instant_Auto) {
      StartGatherEnergy();
    } else if (gm->isV112_SwallowFever) {
      SwallowFire();
    } else if (gm->isV110_FeverMode_GoldenBall || gm->isV110_FeverMode_GoldenBallFixedCount) {
      barCounter = 0;
      gathering_ = true;  // no gather to wait for: straight to the stream
      GatherEnergyFinish();
    } else if (button) {
      button->DOScale(1.2f, 0.4f).SetEase(sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Yoyo);
    }
    return;
  }

  const bool feverEnds = gm->isV16_FeverMode || gm->isV17_FeverMode_AutoExtended ||
                         gm->isV17_FeverMode_Auto || gm->isV17_FeverMode_Trigger ||
                         gm->isV110_FeverMode_GoldenBall || gm->isV110_FeverMode_GoldenBallFixedCount ||
                         gm->isV112_SwallowFever;
  if (!feverEnds) return;
  if (gm->isV17_FeverMode_AutoExtended) isFeverExtended = false;
  if (_isGameOver) {
    thisUpdate = nullptr;
    if (gm->isV17_FeverMode_AutoExtended) isFeverExtended = true;
  } else {
    StartInput();
  }
  if ((gm->isV110_FeverMode_GoldenBall || gm->isV110_FeverMode_GoldenBallFixedCount) &&
      RingsManager::instance)
    RingsManager::instance->StopFever();
  if (Particles_Manager::instance) Particles_Manager::instance->PlayBoostEffect(false);
  if (ColorManager::instance) ColorManager::instance->DeactivateBoostMode();
  if (HUD_Manager::instance) HUD_Manager::instance->ActivateFeverText(false);
  if (Particles_Manager::instance) Particles_Manager::instance->PlayGatherFeverPaticles(false);
  if (TankAnimation::instance) TankAnimation::instance->StopFever_GameOver();
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Heavy();
}

void BallsManager::FireBtnClick() {
  GameState* gm = Game();
  if (!gm || thisUpdate != &BallsManager::GetInput || barCounter < 1) return;
  if (gm->isV17_FeverMode_Trigger || gm->isV18_SingleFireTrigger_Tap_Btn ||
      gm->isV18_SingleFireTrigger_Instant) {
    StartGatherEnergy();
    if (HUD_Manager::instance) HUD_Manager::instance->SetFireBallBarObj(false);
    if (FireBallBtnImage && FireBallBtnImage->node()) {
      FireBallBtnImage->node()->SetLocalScale({1, 1, 1});
      FireBallBtnImage->node()->DOKill();
    }
  } else {
    TriggerFireBall();
  }
}

void BallsManager::DeactivateFireBtn() {
  if (!Flags().isV17_FeverMode_Trigger) ActivateFireBtn(false, false);
}

// ---- the fire loop ----------------------------------------------------------

void BallsManager::GetInput() {
  GameState* gm = Game();
  if (!gm) return;
  timer -= 1;
  frameCount += 1;
  if (gm->isV110_ShowPath && frameCount % 2 == 0) AimingPath();

  // A touch the system took away (a hidden window lifts every finger) is no
  // finger: it reports once as cancelled and fires nothing.
  const bool fingerDown =
      sf::Input::touchCount() > 0 && sf::Input::GetTouch(0).phase != sf::TouchPhase::Canceled;
  if (!fingerDown) {
    if (barCounter < 1) {
      barCounter = std::max(0.0f, barCounter - kEnergyLossPerFreeFrame);
      ShowEnergy(barCounter);
    }
    if (gm->isV15_FireRate) fireRateDecrease = kStartInterval;
    if (gm->isV110_CharacterMove) {
      currentWorldPos = prevWorldPos = Vector3{};
      prevMousePosition = sf::Input::mousePosition();
    }
    perfectCount = 0;
    return;
  }

  if (sf::UI::IsPointerOverUI(sf::Input::GetTouch(0).fingerId)) {
    sf::Log::Info("In over GUI ");
    return;
  }
  if (gm->isV17_FeverMode_AutoExtended && isFeverExtended) barCounter = 2;
  barCounter += kEnergyPerTouchFrame;
  ShowEnergy(barCounter);

  const int32_t length = static_cast<int32_t>(BallsList.size());
  if (barCounter >= 1) {
    LevelPlan* lm = Plan();
    const bool lastSubLevel = lm && lm->currentPatternNo >= lm->subLevelCount - 1;
    // Only the balls meant for the reward object are left.
    const bool rewardOnly = lastSubLevel ? counter >= length - 20 : counter >= length - 1;
    ActivateFireBtn(gm->isV110_NoFeverChest ? !rewardOnly : counter < length, false);
    // A fever that took the handler over has switched normal shooting off.
    if (thisUpdate != &BallsManager::GetInput) return;
    const bool automaticFever = gm->isV17_FeverMode_Auto || gm->isV17_FeverMode_AutoExtended ||
                                gm->isV18_SingleFireTrigger_Tap || gm->isV18_SingleFireTrigger_Instant_Auto ||
                                gm->isV110_FeverMode_GoldenBall || gm->isV110_FeverMode_GoldenBallFixedCount;
    if (automaticFever && !rewardOnly) return;
  }

  if (timer <= 0) {
    timer = fireRateDecrease;
    if (counter >= 0 && counter < length) {
      sf::Node* ball = BallsList[static_cast<size_t>(counter)].get();
      if (BallElement* element = ball ? ball->GetComponent<BallElement>() : nullptr)
        element->Fire(perfectCount);
      counter += 1;
      if (TankAnimation::instance) TankAnimation::instance->TankAnim_Start();
      perfectCount += 1;
      if (gm->isV15_FireRate)
        fireRateDecrease = std::max(kShortestInterval, fireRateDecrease - kIntervalStep);
      else
        fireRateDecrease = kPlainInterval;
    }
  }

  if (gm->isV110_CharacterMove) Drag();
}

void BallsManager::AimingPath() {
  TankElement* tank = CurrentTank();
  Base* base = CurrentBase();
  if (!tank || !tank->FirePos || !base || !base->StaticCollider) return;
  firePos = tank->FirePos->position();
  baseColliderPos = base->StaticCollider->position();
  // Both ends get the same height, which keeps the cast level whatever the heights of the cannon
  // and the base.
  firePos.y = baseColliderPos.y = kAimHeight;
  Vector3 d = firePos - baseColliderPos;
  d.y = 0;
  // Coinciding points give a zero vector instead of a division by zero.
  d = d.magnitude() > 1e-5f ? d.normalized() : Vector3{};
  hit = {};
  // d points from the base to the cannon, so it is turned around for the cast: a cannon at z 0 and
  // a base at z 8 give d = (0, 0, -1) and a cast along (0, 0, 1).
  const bool blocked = sf::Physics::SphereCast(firePos, kAimRadius, d * -1.0f, &hit, kAimDistance, layerMask);
  base->ChangeColorOfArrow(!blocked);
}

void BallsManager::Drag() {
  const sf::Vector2 pointer = sf::Input::mousePosition();
  if (sf::Camera* camera = sf::Camera::main()) {
    // Both pointer positions are projected at the same depth with the current camera, so dx holds
    // the finger's movement alone, in world units, even if the camera has moved since the last
    // frame.
    currentWorldPos = ScreenToWorld(*camera, pointer, kDragDepth);
    prevWorldPos = ScreenToWorld(*camera, prevMousePosition, kDragDepth);
    const float dx = currentWorldPos.x - prevWorldPos.x;
    if (dx != 0 && TankAnimation::instance) TankAnimation::instance->MoveTankParent(dx);
  }
  prevMousePosition = pointer;
}

// ---- fever -------------------------------------------------------------------
// A full bar starts one of the variants (ActivateFireBtn): gathering (the
// cannon squeezes, the camera shakes) ends after 1 s or at a releasing press,
// the cannon's release calls GatherEnergyFinish, which fires one fireball or
// switches to the stream. gathering_ marks the stretch from the start of a
// gather to its finish, so a release that lands after the attempt ended (a
// fail, a skip) starts nothing.

namespace {

constexpr float kGatherSeconds = 1.0f;
constexpr float kTapReleaseTimeout = 3.0f;  // seconds a tap variant waits for its releasing press
constexpr float kFeverShotInterval = 4.0f;  // frames between stream shots
constexpr int32_t kGoldenFixedCount = 15;
constexpr int kSwallowMostSlabs = 8;
constexpr double kSwallowSeconds = 1.0;

ShakeEffect* CameraShake() {
  if (!CameraManager::instance) return nullptr;
  return CameraManager::instance->node()->GetComponent<ShakeEffect>();
}

void HeavyHaptic() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Heavy();
}

void FeverLook(bool on) {
  if (ColorManager* cm = ColorManager::instance) {
    if (on)
      cm->ActivateBoostMode();
    else
      cm->DeactivateBoostMode();
  }
  if (Particles_Manager::instance) Particles_Manager::instance->PlayBoostEffect(on);
  if (HUD_Manager::instance) HUD_Manager::instance->ActivateFeverText(on);
}

bool TapVariant(const GameState& gm) {
  return gm.isV18_SingleFireTrigger_Tap_Btn || gm.isV18_SingleFireTrigger_Tap;
}
bool GoldenVariant(const GameState& gm) {
  return gm.isV110_FeverMode_GoldenBall || gm.isV110_FeverMode_GoldenBallFixedCount;
}
bool SingleFireVariant(const GameState& gm) {
  return gm.isV18_SingleFireTrigger_Instant || gm.isV18_SingleFireTrigger_Tap_Btn ||
         gm.isV18_SingleFireTrigger_Tap || gm.isV18_SingleFireTrigger_Instant_Auto;
}

}  // namespace

void BallsManager::StartGatherEnergy() {
  GameState* gm = Game();
  if (!gm) return;
  barCounter = 0;
  ShowEnergy(0);
  gathering_ = true;
  tapWait_ = 0;
  if (Particles_Manager::instance) Particles_Manager::instance->PlayGatherFeverPaticles(true);
  HeavyHaptic();
  if (TankAnimation::instance) TankAnimation::instance->StartFever();
  powerGatherTimer = kGatherSeconds;
  thisUpdate =
      gm->isV18_SingleFireTrigger_Tap ? &BallsManager::LiftFinger_FireBall : &BallsManager::StartFiring_Fever;
  if (ShakeEffect* shake = CameraShake()) {
    if (TapVariant(*gm))
      shake->ShakeUnlimited();
    else
      shake->ShakeForSomeTime();
  }
  if (gm->isV17_FeverMode_Trigger && RingsManager::instance) RingsManager::instance->SlowMovement();
}

// A gather cut short by the end of the attempt (a fail, a skip, the reward
// gone): nothing of it may outlive the attempt — not the endless shake of
// the tap variants, not the slowed rings, and the bar may offer the next
// fever once it is full again.
void BallsManager::AbortGather() {
  gathering_ = false;
  isPrevEnable = false;
  if (ShakeEffect* shake = CameraShake(); shake && shake->shakeUnlimited) shake->StopShake();
  GameState* gm = Game();
  if (gm && gm->isV17_FeverMode_Trigger && RingsManager::instance) RingsManager::instance->RegularMovement();
}

void BallsManager::LiftFinger_FireBall() {
  // The hold that filled the bar has to end first. A finger that is already
  // gone (lifted in the frame the gather started, or a mouse) counts as lifted.
  bool lifted = sf::Input::touchCount() == 0;
  if (!lifted) {
    const sf::TouchPhase phase = sf::Input::GetTouch(0).phase;
    lifted = phase == sf::TouchPhase::Ended || phase == sf::TouchPhase::Canceled;
  }
  if (lifted) thisUpdate = &BallsManager::StartFiring_Fever;
}

void BallsManager::StartFiring_Fever() {
  GameState* gm = Game();
  if (!gm) return;
  if (!TapVariant(*gm)) {
    powerGatherTimer -= sf::Time::smoothDeltaTime();
    if (powerGatherTimer <= 0) {
      thisUpdate = nullptr;
      if (TankAnimation::instance) TankAnimation::instance->StopFever();
    }
    return;
  }
  // The tap variants release on the next press away from the controls; a
  // player who never presses again is not left in the gather for ever.
  tapWait_ += sf::Time::deltaTime();
  const bool pressed = sf::Input::GetMouseButtonDown(0);
  if (!pressed && tapWait_ < kTapReleaseTimeout) return;
  if (pressed && sf::Input::touchCount() > 0 && sf::UI::IsPointerOverUI(sf::Input::GetTouch(0).fingerId)) {
    sf::Log::Info("In over GUI ");
    return;
  }
  if (ShakeEffect* shake = CameraShake()) shake->StopShake();
  thisUpdate = nullptr;
  if (TankAnimation::instance) TankAnimation::instance->StopFever();
  if (gm->isV18_SingleFireTrigger_Tap) ActivateFireBtn(false, false);
}

void BallsManager::GatherEnergyFinish() {
  GameState* gm = Game();
  if (!gm || !gathering_) return;
  gathering_ = false;
  if (!gm->canAcceptCall) return;  // the attempt ended while the cannon let go

  if (BlinkEffect::instance) BlinkEffect::instance->ActivateBlinkEffect(sf::Color::white());
  if (ShakeEffect* shake = CameraShake()) shake->EnableLiteShake();
  timer = 0;
  if (Particles_Manager::instance) Particles_Manager::instance->PlayGatherFeverPaticles(false);
  HeavyHaptic();

  if (SingleFireVariant(*gm)) {
    TriggerFireBall();
    // One fireball is the whole reward: the bar may offer the next one.
    isPrevEnable = false;
    if (gm->isV18_SingleFireTrigger_Instant_Auto) ActivateFireBtn(false, false);
    return;
  }

  fireRateDecrease = kFeverShotInterval;
  feverEndCount_ = perfectCount < kGoldenFixedCount ? kGoldenFixedCount : perfectCount + kGoldenFixedCount;
  thisUpdate = &BallsManager::PowerBallsFire_Auto;
  FeverLook(true);
  if (gm->isV17_FeverMode_Trigger && RingsManager::instance) RingsManager::instance->RegularMovement();
  if (GoldenVariant(*gm) && RingsManager::instance) RingsManager::instance->StartFever();
}

void BallsManager::PowerBallsFire_Auto() {
  GameState* gm = Game();
  if (!gm) return;
  timer -= 1;
  ShowEnergy(barCounter);
  if (timer > 0) return;
  timer = fireRateDecrease;
  if (counter >= static_cast<int32_t>(BallsList.size())) return;

  FireNextAsFireBall(!GoldenVariant(*gm));
  perfectCount += 1;
  // The count of the hold goes on from where the bar filled, often past 15
  // already; the stream then ends 15 balls later instead of never.
  if (gm->isV110_FeverMode_GoldenBallFixedCount && perfectCount >= feverEndCount_)
    ActivateFireBtn(false, false);
}

// Fires the ball at `counter` as a fireball and moves on to the next one; the
// caller has checked that one is left.
void BallsManager::FireNextAsFireBall(bool withParticle) {
  sf::Node* ball = BallsList[static_cast<size_t>(counter)].get();
  if (BallElement* element = ball ? ball->GetComponent<BallElement>() : nullptr) {
    // Set before Fire, so the ball is already a fireball when it starts its flight.
    element->isFireBall = true;
    if (withParticle && Particles_Manager::instance) Particles_Manager::instance->PlayFireBallParticle(ball);
    element->Fire(perfectCount);
  }
  counter += 1;
  if (TankAnimation::instance) TankAnimation::instance->TankAnim_Start();
}

void BallsManager::TriggerFireBall() {
  // With no ball left it returns before touching anything, so the bar stays full and input stays
  // on.
  if (counter >= static_cast<int32_t>(BallsList.size())) return;
  barCounter = 0;
  ShowEnergy(0);
  FireNextAsFireBall(true);
  // Input stays off after the single fireball until StartInput is called again.
  StopInput();
}

void BallsManager::SwallowFire() {
  sf::Log::Info("Swallow Fire called");
  barCounter = 0;
  ShowEnergy(0);
  StopInput();
  if (BlinkEffect::instance) BlinkEffect::instance->ActivateBlinkEffect(sf::Color::white());
  if (ShakeEffect* shake = CameraShake()) shake->EnableLiteShake();
  timer = 0;
  HeavyHaptic();
  FeverLook(true);

  int d = StackManager::instance ? static_cast<int>(StackManager::instance->stackList.size()) : 0;
  int f = 0;
  for (const sf::Ref<sf::Node>& ref : BallsList) {
    sf::Node* ball = ref.get();
    BallElement* element = ball ? ball->GetComponent<BallElement>() : nullptr;
    if (!element || !element->isBallFired || !element->canAcceptCall) continue;
    element->canAcceptCall = false;
    ball->DOKill();
    sf::Destroy(ball);
    f += 1;
  }
  d = std::min(d, kSwallowMostSlabs);
  if (HUD_Manager::instance) HUD_Manager::instance->BallHit(d);
  if (d - f - 1 > 0) RemoveBalls(d - f - 1);
  if (StackManager::instance) StackManager::instance->SwallowEffect(d);
  if (GameState* gm = Game()) gm->score += static_cast<int64_t>(d) * SavedKeys::CurrentLevel.Get();
  if (HUD_Manager::instance) HUD_Manager::instance->UpdateScoreText();
  Invoke("SwallowOver", kSwallowSeconds);
}

void BallsManager::SwallowOver() {
  // A skip or a level end during the swallow must not switch shooting back on.
  GameState* gm = Game();
  ActivateFireBtn(false, !(gm && gm->canAcceptCall));
}

void BallsManager::EndFeverWithAttempt() {
  CancelInvoke("SwallowOver");
  const bool gather = gathering_;
  if (!isPrevEnable && !gather) return;
  if (gather) {
    AbortGather();
    if (ShakeEffect* shake = CameraShake()) shake->StopShake();
  }
  // The switch is on from the full bar to the fever's end (a gather's abort
  // has just cleared it): switching it off as at a fail ends the label, the
  // emitters, the boost colours, the golden arcs, the cannon's pose and the
  // fireball button and bar.
  isPrevEnable = true;
  ActivateFireBtn(false, true);
  thisUpdate = nullptr;
}

// ---- reflection -------------------------------------------------------------

std::string BallsManager::HandlerName() const {
  struct Named {
    Handler handler;
    const char* name;
  };
  // A new handler needs an entry here, or it is reported as an empty name, just like input that is
  // off.
  static const Named kHandlers[] = {{&BallsManager::GetInput, "GetInput"},
                                    {&BallsManager::LiftFinger_FireBall, "LiftFinger_FireBall"},
                                    {&BallsManager::StartFiring_Fever, "StartFiring_Fever"},
                                    {&BallsManager::PowerBallsFire_Auto, "PowerBallsFire_Auto"}};
  for (const Named& n : kHandlers)
    if (thisUpdate == n.handler) return n.name;
  return "";
}

void BallsManager::Reflect(sf::Reflector& r) {
  r.Field("dotPrefab", dotPrefab);
  r.Field("RugbyPrefab", RugbyPrefab);
  r.Field("counter", counter);
  r.Field("BallsList", BallsList);
  r.Computed("thisUpdate", [this] {
    // The quotes mark the value as a string; with no handler the result is an empty pair of
    // quotes.
    std::string quoted(1, '"');
    quoted += HandlerName();
    quoted += '"';
    return quoted;
  });
  r.Field("timer", timer);
  r.Field("BarImage", BarImage);
  r.Field("barCounter", barCounter);
  r.Field("V15Canvas", V15Canvas);
  r.Field("V16Canvas", V16Canvas);
  r.Field("FireBallBtnImage", FireBallBtnImage);
  r.Field("PercentageText", PercentageText);
  r.Field("perfectCount", perfectCount);
  r.Field("fireRateDecrease", fireRateDecrease);
  r.Field("prevMousePosition", prevMousePosition);
  r.Field("currentWorldPos", currentWorldPos);
  r.Field("prevWorldPos", prevWorldPos);
  r.Field("hit.point", hit.point);
  r.Field("hit.normal", hit.normal);
  r.Field("hit.distance", hit.distance);
  r.Field("frameCount", frameCount);
  r.Field("firePos", firePos);
  r.Field("baseColliderPos", baseColliderPos);
  r.Field("layerMask", layerMask);
  r.Field("isPrevEnable", isPrevEnable);
  r.Field("powerGatherTimer", powerGatherTimer);
  r.Field("isFeverExtended", isFeverExtended);
  r.Field("isGathering", gathering_);
  r.Field("feverEndCount", feverEndCount_);

  // These entries run the same methods as the game does, with their conditions intact:
  // GatherEnergyFinish still needs a running gather, and ActivateFireBtn still ignores a repeated
  // value.
  r.Call("GenerateBalls", [this] { GenerateBalls(); });
  r.Call("GenerateBalls_Continue", [this] { GenerateBalls_Continue(); });
  r.Call("RemoveBalls", [this](const sf::CallArgs& a) { RemoveBalls(a.Int(0)); });
  r.Call("ClearBalls", [this] { ClearBalls(); });
  r.Call("StartInput", [this] { StartInput(); });
  r.Call("StopInput", [this] { StopInput(); });
  r.Call("StopAllBalls", [this] { StopAllBalls(); });
  r.Call("ResetBar", [this] { ResetBar(); });
  r.Call("ActivateBarImage", [this](const sf::CallArgs& a) { ActivateBarImage(a.Bool(0)); });
  r.Call("ActivateFireBtn", [this](const sf::CallArgs& a) { ActivateFireBtn(a.Bool(0), a.Bool(1)); });
  r.Call("FireBtnClick", [this] { FireBtnClick(); });
  r.Call("DeactivateFireBtn", [this] { DeactivateFireBtn(); });
  r.Call("GetInput", [this] { GetInput(); });
  r.Call("StartGatherEnergy", [this] { StartGatherEnergy(); });
  r.Call("GatherEnergyFinish", [this] { GatherEnergyFinish(); });
  r.Call("TriggerFireBall", [this] { TriggerFireBall(); });
  r.Call("SwallowFire", [this] { SwallowFire(); });
  r.Call("SwallowOver", [this] { SwallowOver(); });
}

// ---- what the layers below ask of the ball supply ---------------------------------

namespace ShootingRequests {

bool InputOpen() {
  return BallsManager::instance && BallsManager::instance->thisUpdate == &BallsManager::GetInput;
}
void StopInput() {
  if (BallsManager::instance) BallsManager::instance->StopInput();
}
void ActivateFireBtn(bool _isEnable, bool _isGameOver) {
  if (BallsManager::instance) BallsManager::instance->ActivateFireBtn(_isEnable, _isGameOver);
}
void FireBtnClick() {
  if (BallsManager::instance) BallsManager::instance->FireBtnClick();
}
void OfferFireBallButton(sf::Image* image) {
  if (BallsManager::instance && !BallsManager::instance->FireBallBtnImage)
    BallsManager::instance->FireBallBtnImage = image;
}

}  // namespace ShootingRequests
