/*
 * Shows the level map as a strip of worlds along z whose bases stand as flags for passed levels
 * and towers for the rest. EnableScreen lays out the strip around one level and swaps the play
 * camera, light and fog for the map's; DeactivateMapScreen swaps them back. While a finger drags,
 * the camera's raycast tells ChangeMap which world it touches, and a world from one end of the
 * strip moves to the other. A cleared level runs as a chain: ActivateLevelClearEffect, a delay,
 * the base's tweens, MoveCamera, then EnableMenu, with animating_ blocking the drag meanwhile.
 */
#include "screens/map_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/scene_render.h"
#include "engine/tween/tween.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "presentation/audio_manager.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/comfort.h"
#include "presentation/hud_manager.h"
#include "presentation/particles_manager.h"
#include "presentation/theme_manager.h"
#include "screens/menu.h"
#include "screens/screen_state.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"

using sf::Node;
using sf::Vector3;

MapScreen* MapScreen::instance = nullptr;
MapCamera* MapCamera::instance = nullptr;

namespace {

constexpr int kBasesPerWorld = kLevelsPerWorld;                     // a base per level
constexpr float kCameraX = 499, kCameraY = 21, kCameraBehind = 10;  // world units
constexpr double kFogDelay = 0.05;                                  // seconds after opening
constexpr double kClearEffectDelay = 1.0;
constexpr float kCameraGlideSeconds = 1.0f;
constexpr float kCloudGlideSeconds = 1.0f, kCloudGlideDelay = 1.0f;
constexpr float kCloudBehind = 20, kCloudBehindDesert = 27;
constexpr float kParticleDrop = 0.05f;

// Rounds toward minus infinity, where plain integer division rounds toward zero: FloorDiv(-1, 7)
// is -1, not 0. That keeps it in step with Mod for numbers below zero.
int FloorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }
// For a positive b the result lies in 0 to b - 1 even when a is negative, so it can index an
// array: Mod(-1, 7) is (-1 + 7) % 7 = 6.
int Mod(int a, int b) { return ((a % b) + b) % b; }

void KillTweens(const sf::Ref<Node>& n) {
  if (n) sf::DOTween::Kill(n.get());
}

void SetLocalY(Node* n, float y) {
  Vector3 p = n->localPosition();
  p.y = y;
  n->SetLocalPosition(p);
}

void SetLocalZ(Node* n, float z) {
  Vector3 p = n->localPosition();
  p.z = z;
  n->SetLocalPosition(p);
}

// A missing node, material or renderer is skipped without a word, so callers can pass optional
// parts unchecked.
void SetRendererMaterial(Node* n, const sf::MaterialPtr& m) {
  if (!n || !m) return;
  if (auto* r = n->GetComponent<sf::MeshRenderer>()) r->sharedMaterial = m;
}

MapScreen* Map() { return MapScreen::instance; }

// Critically damped approach of current toward target (the usual
// second-order smoothing): velocity is the state carried between frames.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
  // The floor keeps the division for omega away from zero.
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  float output = target + (change + temp) * exp;
  // Never overshoot the target.
  if ((target - current > 0.0f) == (output > target)) {
    // With output set to the target, the velocity below works out to zero, so the next frame does
    // not start with speed that carries it past.
    output = target;
    velocity = deltaTime > 0 ? (output - target) / deltaTime : 0.0f;
  }
  return output;
}

}  // namespace

// ---- bases ----------------------------------------------------------------------------

void MapScreen_BaseElement::Reflect(sf::Reflector& r) {
  r.Field("TowerObj", TowerObj);
  r.Field("RingsObjsArray", RingsObjsArray);
  r.Field("Flag", Flag);
  r.Field("GreenCircle", GreenCircle);
  r.Field("Base", Base);
  r.Field("levelNumber", levelNumber);
  r.Field("clearing", clearing);
  r.Call("SetLevel", [this](const sf::CallArgs& a) { SetLevel(a.Int(0)); });
  r.Call("ClearLevelEffect", [this] { ClearLevelEffect(); });
  r.Call("DoKillEverything", [this] { DoKillEverything(); });
}

// L is the level to play now. With L = 10, base 9 shows a flag in colour, base 10 a tower in
// colour, and base 11 a tower in BlackWhiteMat.
void MapScreen_BaseElement::SetLevel(int L) {
  if (levelNumber < L)
    StartFlagAnimation();
  else
    StartTowerAnimation();
  if (L < levelNumber)
    AssignBlackWhiteMats();
  else
    AssignColorMats();
}

// Paints the tower and the direct children of Base with the body material; the Base node itself is
// not touched.
void MapScreen_BaseElement::SetMaterials(const sf::MaterialPtr& body, const sf::MaterialPtr& rings) {
  SetRendererMaterial(TowerObj.get(), body);
  if (Base) {
    for (const auto& part : Base->children()) SetRendererMaterial(part.get(), body);
  }
  for (const auto& ring : RingsObjsArray) SetRendererMaterial(ring.get(), rings);
}

void MapScreen_BaseElement::AssignColorMats() {
  if (MapScreen* map = Map()) SetMaterials(map->NormalColorMat, map->RingNormalMat);
}

void MapScreen_BaseElement::AssignBlackWhiteMats() {
  if (MapScreen* map = Map()) SetMaterials(map->BlackWhiteMat, map->BlackWhiteMat);
}

// The green circle is switched off but stays in place: EnableScreen, MoveCamera and the level
// particle still read its position to find this base.
void MapScreen_BaseElement::StartTowerAnimation() {
  if (GreenCircle) GreenCircle->SetActive(false);
  if (Flag) Flag->SetActive(false);
  RaiseRings();
  RaiseTower();
}

void MapScreen_BaseElement::StartFlagAnimation() {
  RaiseFlag();
  ReduceTower();
  ReduceRings();
}

// The three parts start together but end apart: rings are down after 0.4 s, the tower after 0.5 s
// with confetti, and the flag, delayed by 1 s, is up at 1.5 s. The flag's end is what starts the
// camera glide, so clearing stays true until then.
void MapScreen_BaseElement::ClearLevelEffect() {
  clearing = true;
  ReduceTower_Animated();
  ReduceRings_Animated();
  RaiseFlag_Animation();
}

// Resets clearing here because the flag tween that would have led to MoveCamera, where it is
// normally reset, has just been killed.
void MapScreen_BaseElement::DoKillEverything() {
  KillTweens(TowerObj);
  KillTweens(Flag);
  for (const auto& ring : RingsObjsArray) KillTweens(ring);
  clearing = false;
}

void MapScreen_BaseElement::RaiseRings() {
  MapScreen* map = Map();
  for (const auto& ring : RingsObjsArray) {
    if (!ring) continue;
    // SetLevel can run again on the same base when its world is reused, and the spin below loops
    // forever. Without this kill, old and new tweens would drive the same ring together.
    KillTweens(ring);
    SetLocalY(ring.get(), 0.62f);
    ring->DOLocalMoveY(0.85f, 0.5f).SetEase(sf::Ease::OutSine);
    ring->SetLocalEulerAngles({0, 0, 0});
    sf::RandomGenerator& rnd = map ? map->random : sf::Engine::Get().random;
    // The upper bound is excluded, so the draw is 0 or 1: a coin toss between turning one way and
    // the other.
    const float turn = rnd.Range(0, 2) == 0 ? 360.0f : -360.0f;
    const float seconds = static_cast<float>(rnd.Range(20, 60)) / 10.0f;  // 2.0, 2.1 … 5.9
    // A full turn ends at the angle it began with, so the restart of the loop shows no jump.
    // FastBeyond360 is needed because the short way from 0 to 360 degrees is no turn at all.
    ring->DOLocalRotate({0, turn, 0}, seconds, sf::RotateMode::FastBeyond360)
        .SetEase(sf::Ease::Linear)
        .SetLoops(-1, sf::LoopType::Restart);
  }
}

// Lifts the tower from -4 to 0.64 while it turns twice in half a second. The end of that spin, not
// of the lift, hands over to the endless idle turn.
void MapScreen_BaseElement::RaiseTower() {
  if (!TowerObj) return;
  KillTweens(TowerObj);
  SetLocalY(TowerObj.get(), -4);
  TowerObj->DOLocalMoveY(0.64f, 0.5f).SetEase(sf::Ease::OutSine);
  TowerObj->SetLocalEulerAngles({0, 0, 0});
  sf::Ref<MapScreen_BaseElement> self(this);
  TowerObj->DOLocalRotate({0, 720, 0}, 0.5f, sf::RotateMode::FastBeyond360)
      .SetEase(sf::Ease::OutSine)
      .OnComplete([self] {
        if (self) self->RotateIdleTower();
      });
}

// Starts from angle zero, which looks the same as the 720 degrees RaiseTower ends on, then makes
// one turn every 4 seconds until the tweens are killed.
void MapScreen_BaseElement::RotateIdleTower() {
  if (!TowerObj) return;
  TowerObj->SetLocalEulerAngles({0, 0, 0});
  TowerObj->DOLocalRotate({0, 360, 0}, 4, sf::RotateMode::FastBeyond360)
      .SetEase(sf::Ease::Linear)
      .SetLoops(-1, sf::LoopType::Restart);
}

// The flag is switched on and dropped to -1 at once, and the circle appears at once as well; the
// delay holds back just the rise. With thenMoveCamera the end of the rise goes on to the camera
// glide.
void MapScreen_BaseElement::RaiseFlagAfter(float delay, bool thenMoveCamera) {
  if (!Flag) return;
  KillTweens(Flag);
  Flag->SetActive(true);
  SetLocalY(Flag.get(), -1);
  if (GreenCircle) GreenCircle->SetActive(true);
  sf::Tween t = Flag->DOLocalMoveY(1.8f, 0.5f).SetEase(sf::Ease::OutSine).SetDelay(delay);
  if (thenMoveCamera) {
    sf::Ref<MapScreen_BaseElement> self(this);
    t.OnComplete([self] {
      if (self) self->MoveCamera();
    });
  }
}

void MapScreen_BaseElement::RaiseFlag() { RaiseFlagAfter(0.5f, false); }

// Sinks the tower to -4, the height RaiseTower starts from. The kill comes first because the idle
// spin never ends by itself and would compete with the new rotation.
void MapScreen_BaseElement::ReduceTowerThen(bool withParticle) {
  if (!TowerObj) return;
  KillTweens(TowerObj);
  TowerObj->DOLocalMoveY(-4, 0.5f).SetEase(sf::Ease::OutSine);
  // The two turns are added to the angle the idle spin had reached, so the tower speeds up from
  // where it is instead of snapping to zero first.
  const Vector3 e = TowerObj->localEulerAngles();
  sf::Tween spin = TowerObj->DOLocalRotate({e.x, e.y + 720, e.z}, 0.5f, sf::RotateMode::FastBeyond360)
                       .SetEase(sf::Ease::InSine);
  if (withParticle) {
    sf::Ref<MapScreen_BaseElement> self(this);
    spin.OnComplete([self] {
      if (self) self->PlayParticle();
    });
  }
}

void MapScreen_BaseElement::ReduceTower() { ReduceTowerThen(false); }

// The kill also ends the endless spin, so each ring sinks while keeping the angle it had.
void MapScreen_BaseElement::ReduceRings() {
  for (const auto& ring : RingsObjsArray) {
    if (!ring) continue;
    KillTweens(ring);
    ring->DOLocalMoveY(0.62f, 0.4f).SetEase(sf::Ease::InSine);
  }
}

void MapScreen_BaseElement::ReduceTower_Animated() { ReduceTowerThen(true); }

void MapScreen_BaseElement::ReduceRings_Animated() { ReduceRings(); }

void MapScreen_BaseElement::RaiseFlag_Animation() { RaiseFlagAfter(1.0f, true); }

void MapScreen_BaseElement::PlayParticle() {
  if (AudioManager::instance) AudioManager::instance->PlayMapLevelClearSound();
  if (Particles_Manager::instance && GreenCircle)
    Particles_Manager::instance->Play_SingleConffetiParticle(GreenCircle.get());
}

// Runs when the flag of a cleared level is up: this base is finished, and the map takes over to
// glide to the next one.
void MapScreen_BaseElement::MoveCamera() {
  clearing = false;
  if (MapScreen* map = Map()) map->MoveCamera();
}

// ---- worlds ------------------------------------------------------------------------------

void MapScreen_World::Reflect(sf::Reflector& r) {
  r.Field("AllBase", AllBase);
  r.Field("myNumber", myNumber);
  r.Field("myDifferenceInZ", myDifferenceInZ);
  r.Field("themeName", themeName);
  r.Field("LevelThemeNumber", LevelThemeNumber);
  r.Call("SetTheme", [this](const sf::CallArgs& a) { SetTheme(a.Int(0)); });
  r.Call("KillEverythingInWorld", [this] { KillEverythingInWorld(); });
}

void MapScreen_World::SetTheme(int L) {
  for (size_t i = 0; i < AllBase.size(); ++i) {
    if (!AllBase[i]) continue;
    // Must be set before SetLevel, which compares against it. With seven bases per world, world 2
    // numbers its bases 2 * 7 + 0 + 1 = 15 up to 21, and world -1 gets -6 to 0.
    AllBase[i]->levelNumber = LevelThemeNumber * kBasesPerWorld + static_cast<int>(i) + 1;
    AllBase[i]->SetLevel(L);
  }
}

void MapScreen_World::ClearLevelEffect(int _baseIndex) {
  if (_baseIndex < 0 || _baseIndex >= static_cast<int>(AllBase.size()) || !AllBase[_baseIndex]) return;
  AllBase[_baseIndex]->ClearLevelEffect();
}

void MapScreen_World::KillEverythingInWorld() {
  for (const auto& b : AllBase)
    if (b) b->DoKillEverything();
}

// ---- camera ----------------------------------------------------------------------------------

void MapCamera::Awake() {
  // The first camera to wake keeps the slot, and OnDestroy gives it up only if it is the holder,
  // so destroying a second one leaves the first in place.
  if (!instance) instance = this;
  if (!thisCamera) thisCamera = node()->GetComponent<sf::Camera>();
}

void MapCamera::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void MapCamera::Reflect(sf::Reflector& r) {
  r.Field("thisCamera", thisCamera);
  r.Field("CurrentPoint", CurrentPoint);
  r.Field("PrevCurrentPoint", PrevCurrentPoint);
  r.Field("targetPosition", targetPosition);
  r.Field("smoothTime", smoothTime);
  r.Field("velocity", velocity);
  r.Field("hitPoint", hitPoint);
}

namespace {
// Compares by distance, not equality: anything within about 0.00001 units of the marker counts as
// no point.
bool IsNoPoint(Vector3 p) { return (p - MapCamera::kNoPoint).sqrMagnitude() < 1e-10f; }
}  // namespace

void MapCamera::Update() {
  MapScreen* map = Map();
  // The map only scrolls while it is shown and not gliding to the next level.
  if (!map || !map->IsShown() || map->IsAnimating()) return;
  // Only the first finger scrolls. A resting or lifted finger changes nothing, so the camera stops
  // with the finger and does not coast.
  if (sf::Input::touchCount() < 1) return;
  const sf::Touch t = sf::Input::GetTouch(0);
  if (t.phase == sf::TouchPhase::Began)
    MouseDown(t.position);
  else if (t.phase == sf::TouchPhase::Moved)
    MouseOn(t.position);
}

void MapCamera::MouseDown(sf::Vector2 _pos) {
  // Both points start equal, so the first move is measured from where the finger landed. The
  // lookup also reports the touched world to ChangeMap.
  CurrentPoint = PrevCurrentPoint = GetColliderWorldPos(_pos);
  velocity = {};
}

void MapCamera::MouseOn(sf::Vector2 _pos) {
  PrevCurrentPoint = CurrentPoint;
  CurrentPoint = GetColliderWorldPos(_pos);
  if (IsNoPoint(CurrentPoint)) return;
  // Back on the map after leaving it: this point starts a new drag instead
  // of measuring a jump from the off-map marker.
  if (IsNoPoint(PrevCurrentPoint)) return;
  const float dt = std::max(sf::Time::smoothDeltaTime(), 1e-4f);
  Vector3 pos = node()->position();
  // The drag since the last point is divided by the frame time to make a target well ahead of the
  // camera, and SmoothDamp covers a part of it this frame. A point moving from z 5 to 4.9 at 0.02
  // s gives an offset of +5: the camera moves against the finger, so the map follows it.
  targetPosition = pos + Vector3{0, 0, (PrevCurrentPoint.z - CurrentPoint.z) / dt};
  pos.z = SmoothDamp(pos.z, targetPosition.z, velocity.z, smoothTime, sf::Time::deltaTime());
  node()->SetPosition(pos);
  ClampToWindow();
}

// Limits the camera according to the world under the finger, which the raycast has just stored in
// currentMap. In the middle of the allowed range neither test applies and the position stays as it
// is.
void MapCamera::ClampToWindow() {
  MapScreen* map = Map();
  if (!map || !map->currentMap) return;
  MapScreen_World* w = map->currentMap.get();
  Vector3 pos = node()->position();
  // Zero also stands for no lower bound found; the upper clamp then falls back to -10000.
  float lower = 0;
  // The first world's bound holds for a finger on any world before it too:
  // a drag that starts on the world before the first would otherwise carry
  // the camera past it without end.
  if (w->LevelThemeNumber <= 0) {
    if (MapScreen_World* first = map->RepositionedObject(0)) {
      // The sign is flipped between a world's local z and the camera's. A first world at -168 with
      // a spacing of -56 gives -(-168 + 56) = 112.
      lower = -(first->node()->localPosition().z + std::fabs(w->myDifferenceInZ));
      pos.z = std::clamp(pos.z, lower, 10000.0f);
    }
  }
  // The camera may go as far as the world after currentPartNumber, less 20 units. If next is at
  // local z -224, the limit is 224 - 20 = 204.
  if (w->LevelThemeNumber >= map->currentPartNumber) {
    if (MapScreen_World* next = map->RepositionedObject(map->currentPartNumber + 1)) {
      const float upper = std::fabs(next->node()->localPosition().z) - 20;
      const float low = lower != 0 ? lower : -10000.0f;
      // std::clamp needs its low bound not to exceed the high one, so the low bound is cut to
      // upper. When the two limits cross, the upper one wins.
      pos.z = std::clamp(pos.z, std::min(low, upper), upper);
    }
  }
  node()->SetPosition(pos);
}

// Finds the map point under a pixel, or kNoPoint when the ray hits nothing or something not tagged
// BackgroundMap. It is more than a query: a hit also calls ChangeMap, which can shift the strip.
Vector3 MapCamera::GetColliderWorldPos(sf::Vector2 _mousePos) {
  hitPoint = kNoPoint;
  if (!thisCamera) return kNoPoint;
  const sf::Engine::Device& d = sf::Engine::Get().device;
  // At least 1, so a screen size of zero cannot cause a division by zero below.
  const float w = static_cast<float>(std::max(d.screenWidth, 1));
  const float h = static_cast<float>(std::max(d.screenHeight, 1));
  // A ray through the pixel, in the camera's frame (forward +z, y up).
  const float tanHalf = std::tan(thisCamera->fieldOfView * 0.5f * sf::kDeg2Rad);
  // Maps pixels to -1 to 1 across the view, then scales by the lens. At 60 degrees on 1080 x 1920,
  // tanHalf is 0.577 and the left edge gives -0.577 * 0.5625 = -0.325. The y line is reversed
  // because pixel rows count downward.
  const float nx = (2 * _mousePos.x / w - 1) * tanHalf * (w / h);
  const float ny = (1 - 2 * _mousePos.y / h) * tanHalf;
  const Vector3 dir = (node()->rotation() * Vector3{nx, ny, 1}).normalized();
  sf::RaycastHit hit;
  if (!sf::Physics::Raycast(node()->position(), dir, &hit)) return kNoPoint;
  Node* n = hit.node();
  if (!n || n->tag != "BackgroundMap") return kNoPoint;
  if (MapScreen* map = Map()) map->ChangeMap(n);
  hitPoint = hit.point;
  return hit.point;
}

// ---- the map ----------------------------------------------------------------------------------

void MapScreen::Awake() {
  if (!instance) instance = this;
  random.InitState(sf::Engine::Get().ClockSeed());
  // MapCameraComponent returns null until MapCamera has woken, so the field of view here, and the
  // switch-off below, take effect only if that Awake ran earlier.
  if (sf::Camera* cam = MapCameraComponent()) {
    const sf::Engine::Device& d = sf::Engine::Get().device;
    const float aspect = static_cast<float>(d.screenHeight) / static_cast<float>(std::max(d.screenWidth, 1));
    // Tall screens get a wider view: 2400 / 1080 = 2.22 gives 70 degrees, 1920 / 1080 = 1.78 gives
    // 60.
    cam->fieldOfView = aspect > 1.9f ? 70.0f : 60.0f;
  }
  if (MapRoot) MapRoot->SetActive(false);
  if (MapCanvas) MapCanvas->SetActive(false);
  if (sf::Camera* cam = MapCameraComponent()) cam->SetEnabled(false);
  RepositionedWorldsArray = AllWorldsArray;
  for (size_t i = 0; i < AllWorldsArray.size(); ++i) {
    MapScreen_World* w = AllWorldsArray[i].get();
    if (!w) continue;
    w->myNumber = static_cast<int>(i);
    // Records each world's step from the one before it while the worlds still stand where the
    // scene put them; EnableScreen and ChangeMap later rebuild positions from these steps. The
    // first world has no predecessor and gets a fixed step.
    w->myDifferenceInZ =
        i == 0 ? -56.0f : w->node()->localPosition().z - AllWorldsArray[i - 1]->node()->localPosition().z;
  }
}

void MapScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

sf::Camera* MapScreen::MapCameraComponent() const {
  return MapCamera::instance ? MapCamera::instance->thisCamera.get() : nullptr;
}

int MapScreen::GetThemeNumber(int _currentLevelNumber) {
  return Mod(WorldPartOf(_currentLevelNumber), kThemeCount);
}

bool MapScreen::IsShown() { return MapRoot && MapRoot->activeSelf(); }

// Returns null when the world is missing or has too few bases. Parts wrap over the worlds
// available. For level 7 the base is index 6 of its part; with nextBase it is part 1, index 0, the
// base of level 8.
MapScreen_BaseElement* MapScreen::BaseFor(int level, bool nextBase) const {
  // nextBase: the base after `level` (index level mod 7 of part floor(level / 7)).
  const int part = nextBase ? FloorDiv(level, kBasesPerWorld) : WorldPartOf(level);
  const int index = nextBase ? Mod(level, kBasesPerWorld) : Mod(level - 1, kBasesPerWorld);
  if (AllWorldsArray.empty()) return nullptr;
  MapScreen_World* w =
      AllWorldsArray[static_cast<size_t>(Mod(part, static_cast<int>(AllWorldsArray.size())))].get();
  if (!w || index >= static_cast<int>(w->AllBase.size())) return nullptr;
  return w->AllBase[static_cast<size_t>(index)].get();
}

void MapScreen::PlaceCamera(float zc) {
  if (MapCamera* cam = MapCamera::instance) {
    // A glide still running would overwrite the new position on its next step, and leftover drag
    // speed would push the camera off it.
    sf::DOTween::Kill(cam->node());
    cam->node()->SetPosition({kCameraX, kCameraY, zc - kCameraBehind});
    cam->velocity = {};
  }
}

void MapScreen::EnableScreen(int L) {
  // The map fades in from black, opened from the menu's button as well as under the menu.
  if (BlinkEffect::instance) BlinkEffect::instance->ActivateBlinkEffect();
  const int part = WorldPartOf(L);
  currentPartNumber = scrollingPartNumber = part;
  const int n = static_cast<int>(AllWorldsArray.size());
  if (n == 0) return;
  RepositionedWorldsArray.assign(static_cast<size_t>(n), nullptr);
  int t = Mod(part, n);
  // Slot 3 holds the world of the current level, with later worlds after it and three earlier ones
  // in slots 0 to 2. With seven worlds and part 9, t starts at 2: slots 3 to 6 take worlds 2 to 5
  // as parts 9 to 12, then slots 0 to 2 take worlds 6, 0 and 1 as parts 6 to 8.
  auto take = [&](int slot) {
    MapScreen_World* w = AllWorldsArray[static_cast<size_t>(t)].get();
    w->LevelThemeNumber = part + slot - 3;
    RepositionedWorldsArray[static_cast<size_t>(slot)] = w;
    t = (t + 1) % n;
  };
  for (int k = 3; k < n; ++k) take(k);
  for (int k = 0; k < std::min(3, n); ++k) take(k);
  // The drag tells forward from back by comparing slots; numbering by slot
  // here keeps that true across the seam between the last and first theme.
  for (int k = 0; k < n; ++k) RepositionedWorldsArray[static_cast<size_t>(k)]->myNumber = k;
  float z = 0;
  for (int k = 0; k < n; ++k) {
    MapScreen_World* w = RepositionedWorldsArray[static_cast<size_t>(k)].get();
    // Slot 0 sits at 0 and each later slot adds its own step from its predecessor: steps of -56
    // and -50 give 0, -56, -106.
    if (k > 0) z += w->myDifferenceInZ;
    SetLocalZ(w->node(), z);
  }
  // The slots have just been renumbered, so a background remembered from before would make the
  // next touch look like a crossing. Cleared, the first touch merely records where it is.
  prevTouchBG = nullptr;
  currentMap = RepositionedWorldsArray[3 % n];
  // Comes after the part numbers are set, since the level of each base is worked out from them.
  for (const auto& w : RepositionedWorldsArray) w->SetTheme(L);

  // The circle moves with its world, so the camera can be placed only after the layout above.
  if (MapScreen_BaseElement* b = BaseFor(L, false); b && b->GreenCircle)
    PlaceCamera(b->GreenCircle->position().z);

  GameState* gm = Game();
  if (MapScreen_HomeBtnObj) MapScreen_HomeBtnObj->SetActive(false);
  if (MapScreen_MainMenuObj) MapScreen_MainMenuObj->SetActive(false);
  if (gm && (gm->isV112_MapScreen_HomeBtn || gm->isV112_MapScreen_WorldOver_CloundAnimation)) {
    if (MapScreen_HomeBtnObj) MapScreen_HomeBtnObj->SetActive(true);
  } else if (gm && gm->isV112_MapScreen_AsMainMenu && !gm->isLevelCleared) {
    if (MapScreen_MainMenuObj) MapScreen_MainMenuObj->SetActive(true);
  }
  if (CurrentLevelText)
    CurrentLevelText->text =
        LocalizationManager::Lookup("LEVEL") + " " + std::to_string(SavedKeys::CurrentLevel.Get());

  if (CameraManager* cm = CameraManager::instance; cm && cm->MainCamera)
    cm->MainCamera->node()->SetActive(false);
  if (DefaultLight) DefaultLight->node()->SetActive(false);
  if (MapLight) MapLight->node()->SetActive(true);
  CancelInvoke("ChangeFogColor");
  Invoke("ChangeFogColor", kFogDelay);
  SetCloud();
  // SetCloud has already put the cloud at the current theme. After a theme change RemoveCloud
  // moves it back to the previous one and glides it forward, and resetting the flag makes that
  // play once.
  if (isThemeChanged) {
    RemoveCloud();
    isThemeChanged = false;
  }
  ActivateCurrentLevelParticle();
  if (HUD_Manager::instance) HUD_Manager::instance->EnableSkipLevelButton(false);
  if (MapRoot) MapRoot->SetActive(true);
  if (MapCanvas) MapCanvas->SetActive(true);
  if (sf::Camera* cam = MapCameraComponent()) cam->SetEnabled(true);
}

void MapScreen::ActivateLevelClearEffect(int n) {
  if (CurrentLevelParticleObj) CurrentLevelParticleObj->SetActive(false);
  levelNumberOnEffect = n;
  // Set before the delay, not when the tweens start, so a drag cannot move the camera while the
  // effect is pending. EnableMenu or DeactivateMapScreen clears it.
  animating_ = true;
  Invoke("DelayLevelClearEffect", kClearEffectDelay);
}

void MapScreen::DelayLevelClearEffect() {
  const int n = levelNumberOnEffect;
  if (AllWorldsArray.empty()) return;
  MapScreen_World* w =
      AllWorldsArray[static_cast<size_t>(Mod(WorldPartOf(n), static_cast<int>(AllWorldsArray.size())))].get();
  if (w) w->ClearLevelEffect(Mod(n - 1, kBasesPerWorld));
}

void MapScreen::MoveCamera() {
  MapScreen_BaseElement* b = BaseFor(levelNumberOnEffect, true);
  MapCamera* cam = MapCamera::instance;
  // With nowhere to glide to, the chain still has to end in EnableMenu, or animating_ would stay
  // set and the map would no longer scroll.
  if (!b || !b->GreenCircle || !cam) {
    EnableMenu();
    return;
  }
  sf::DOTween::Kill(cam->node());
  sf::Ref<MapScreen> self(this);
  cam->node()
      ->DOMove({kCameraX, kCameraY, b->GreenCircle->position().z - kCameraBehind},
               Comfort::GlideSeconds(kCameraGlideSeconds))
      .SetEase(sf::Ease::InOutSine)
      .OnComplete([self] {
        if (self) self->EnableMenu();
      });
}

void MapScreen::EnableMenu() {
  // Comes before the early return, so dragging works again even when the map does not serve as the
  // main menu.
  animating_ = false;
  GameState* gm = Game();
  if (!gm || !gm->isV112_MapScreen_AsMainMenu) return;
  if (HUD_Manager::instance) HUD_Manager::instance->EnableScreen(true);
  if (Menu* menu = Menu::Instance()) menu->EnableObj(true);
  // The next level's base may still wear BlackWhiteMat from a strip built for the cleared level;
  // now that it is reached it gets its colours.
  if (MapScreen_BaseElement* b = BaseFor(levelNumberOnEffect, true)) b->AssignColorMats();
  ActivateCurrentLevelParticle();
  // The menu over the map names the level to play next, as after a fresh start.
  if (CurrentLevelText)
    CurrentLevelText->text =
        LocalizationManager::Lookup("LEVEL") + " " + std::to_string(SavedKeys::CurrentLevel.Get());
  if (MapScreen_MainMenuObj && !(MapScreen_HomeBtnObj && MapScreen_HomeBtnObj->activeSelf()))
    MapScreen_MainMenuObj->SetActive(true);
}

void MapScreen::ActivateCurrentLevelParticle() {
  MapScreen_BaseElement* b = BaseFor(SavedKeys::CurrentLevel.Get(), false);
  if (!CurrentLevelParticleObj || !b || !b->GreenCircle) return;
  CurrentLevelParticleObj->SetPosition(b->GreenCircle->position() - Vector3{0, kParticleDrop, 0});
  CurrentLevelParticleObj->SetActive(true);
}

namespace {
uint8_t ToByte(float c) { return static_cast<uint8_t>(std::nearbyint(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

void MapScreen::ChangeFogColor() {
  sf::RenderSettings& rs = sf::GetRenderSettings();
  const sf::Color c = rs.fogColor;
  // Opened again while its fog is still on: the saved colour is the play
  // area's, keep it.
  if (fogChanged_ && c == MapFogColor) return;
  // Must be saved before the map's colour goes on. It is rounded to 8 bits per channel, so the
  // colour restored later may differ slightly from the exact one.
  prevFogColor = sf::Color::FromBytes(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
  rs.fogColor = MapFogColor;
  fogChanged_ = true;
}

// Stops everything that could still act on a hidden map before switching it off: base tweens, the
// pending clear effect, and the camera glide whose end would open the menu.
void MapScreen::DeactivateMapScreen() {
  for (const auto& w : AllWorldsArray)
    if (w) w->KillEverythingInWorld();
  animating_ = false;
  CancelInvoke("DelayLevelClearEffect");
  if (MapCamera::instance) sf::DOTween::Kill(MapCamera::instance->node());
  if (CameraManager* cm = CameraManager::instance; cm && cm->MainCamera)
    cm->MainCamera->node()->SetActive(true);
  if (MapScreen_HomeBtnObj) MapScreen_HomeBtnObj->SetActive(false);
  if (MapScreen_MainMenuObj) MapScreen_MainMenuObj->SetActive(false);
  if (MapRoot) MapRoot->SetActive(false);
  if (MapCanvas) MapCanvas->SetActive(false);
  if (sf::Camera* cam = MapCameraComponent()) cam->SetEnabled(false);
  // Closing before the map's fog went on: cancel it, there is nothing to restore.
  CancelInvoke("ChangeFogColor");
  if (fogChanged_) {
    sf::GetRenderSettings().fogColor = prevFogColor;
    fogChanged_ = false;
  }
  if (MapLight) MapLight->node()->SetActive(false);
  if (DefaultLight) DefaultLight->node()->SetActive(true);
}

void MapScreen::BackBtnClick() {
  if (HUD_Manager::instance) HUD_Manager::instance->EnableScreen(true);
  DeactivateMapScreen();
  if (Menu* menu = Menu::Instance()) menu->EnableObj(true);
}

MapScreen_World* MapScreen::RepositionedObject(int _levelNumber) {
  for (const auto& w : RepositionedWorldsArray)
    if (w && w->LevelThemeNumber == _levelNumber) return w.get();
  return nullptr;
}

// Called for each touch that hits a background. currentMap is updated every time, but the strip
// shifts only when the finger has passed from one world's background to another's.
void MapScreen::ChangeMap(Node* B) {
  if (!B || !B->parent()) return;
  MapScreen_World* world = B->parent()->GetComponent<MapScreen_World>();
  if (!world) return;
  currentMap = world;
  if (!prevTouchBG) prevTouchBG = B;
  if (prevTouchBG.get() == B) return;
  MapScreen_World* P =
      prevTouchBG->parent() ? prevTouchBG->parent()->GetComponent<MapScreen_World>() : nullptr;
  auto& win = RepositionedWorldsArray;
  const size_t n = win.size();
  if (!P || n < 2) {
    prevTouchBG = B;
    return;
  }
  MapScreen_World* moved = nullptr;
  // Forward: the first world goes to the far end and its part grows by the number of worlds. With
  // parts 6 to 12 in seven slots, part 6 becomes 13, which wraps to the same world, so its look
  // still fits.
  if (P->myNumber < currentMap->myNumber) {
    std::rotate(win.begin(), win.begin() + 1, win.end());
    for (size_t k = 0; k < n; ++k) win[k]->myNumber = static_cast<int>(k);
    moved = win[n - 1].get();
    SetLocalZ(moved->node(), win[n - 2]->node()->localPosition().z + moved->myDifferenceInZ);
    moved->LevelThemeNumber += static_cast<int>(n);
  } else {
    // Rotating through reverse iterators shifts right by one: the last world comes to the front,
    // and its part drops by the number of worlds.
    std::rotate(win.rbegin(), win.rbegin() + 1, win.rend());
    for (size_t k = 0; k < n; ++k) win[k]->myNumber = static_cast<int>(k);
    moved = win[0].get();
    // A step is measured from the world before, so the place ahead of slot 1 is found by taking
    // off slot 1's own step: -56 - (-56) = 0.
    SetLocalZ(moved->node(), win[1]->node()->localPosition().z - win[1]->myDifferenceInZ);
    moved->LevelThemeNumber -= static_cast<int>(n);
  }
  // The moved world alone has new level numbers; the others keep theirs and their running
  // animations.
  moved->SetTheme(SavedKeys::CurrentLevel.Get());
  prevTouchBG = B;
}

void MapScreen::SetCloud() {
  GameState* gm = Game();
  const int c = gm ? gm->currentTheme : 0;
  if (!CloudObj || c < 0 || c >= static_cast<int>(AllWorldsArray.size())) return;
  MapScreen_World* w = AllWorldsArray[static_cast<size_t>(c)].get();
  sf::DOTween::Kill(CloudObj.get());
  // For a world at -56 the cloud lands at -76, or at -83 for DesertTheme. A theme outside the
  // array leaves the cloud where it was.
  SetLocalZ(CloudObj.get(), w->node()->localPosition().z -
                                (w->themeName == "DesertTheme" ? kCloudBehindDesert : kCloudBehind));
}

void MapScreen::RemoveCloud() {
  GameState* gm = Game();
  if (!CloudObj || !gm) return;
  // Same distances as SetCloud, but a theme outside the array gives 0 instead of leaving the cloud
  // alone.
  auto cloudZ = [this](int c) -> float {
    if (c < 0 || c >= static_cast<int>(AllWorldsArray.size())) return 0;
    MapScreen_World* w = AllWorldsArray[static_cast<size_t>(c)].get();
    return w->node()->localPosition().z - (w->themeName == "DesertTheme" ? kCloudBehindDesert : kCloudBehind);
  };
  sf::DOTween::Kill(CloudObj.get());
  SetLocalZ(CloudObj.get(), cloudZ(gm->prevTheme));
  CloudObj->DOLocalMoveZ(cloudZ(gm->currentTheme), Comfort::GlideSeconds(kCloudGlideSeconds))
      .SetEase(sf::Ease::InOutSine)
      .SetDelay(Comfort::GlideSeconds(kCloudGlideDelay));
  // Moves the limit in ClampToWindow on by one world. EnableScreen calls this after laying out the
  // strip, so the layout still uses the old number; each further call adds one more.
  currentPartNumber += 1;
}

void MapScreen::Reflect(sf::Reflector& r) {
  r.Field("AllWorldsArray", AllWorldsArray);
  r.Field("RepositionedWorldsArray", RepositionedWorldsArray);
  r.Field("MapRoot", MapRoot);
  r.Field("MapScreen_HomeBtnObj", MapScreen_HomeBtnObj);
  r.Field("MapScreen_MainMenuObj", MapScreen_MainMenuObj);
  r.Field("CurrentLevelText", CurrentLevelText);
  r.Field("prevTouchBG", prevTouchBG);
  r.Field("currentMap", currentMap);
  r.Field("CloudObj", CloudObj);
  r.Field("currentPartNumber", currentPartNumber);
  r.Field("scrollingPartNumber", scrollingPartNumber);
  r.Field("CurrentLevelParticleObj", CurrentLevelParticleObj);
  r.Field("isThemeChanged", isThemeChanged);
  r.Field("MapFogColor", MapFogColor);
  r.Field("prevFogColor", prevFogColor);
  r.Field("levelNumberOnEffect", levelNumberOnEffect);
  // Worked out on request: shown has no field behind it and follows whether MapRoot is active.
  r.Computed("shown", [this] { return IsShown() ? std::string("true") : std::string("false"); });
  r.Computed("animating", [this] { return animating_ ? std::string("true") : std::string("false"); });
  r.Call("GetThemeNumber", [](const sf::CallArgs& a) { GetThemeNumber(a.Int(0)); });
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Int(0)); });
  r.Call("ActivateLevelClearEffect", [this](const sf::CallArgs& a) { ActivateLevelClearEffect(a.Int(0)); });
  r.Call("DelayLevelClearEffect", [this] { DelayLevelClearEffect(); });
  r.Call("MoveCamera", [this] { MoveCamera(); });
  r.Call("EnableMenu", [this] { EnableMenu(); });
  r.Call("ChangeFogColor", [this] { ChangeFogColor(); });
  r.Call("DeactivateMapScreen", [this] { DeactivateMapScreen(); });
  r.Call("BackBtnClick", [this] { BackBtnClick(); });
  r.Call("SetCloud", [this] { SetCloud(); });
  r.Call("RemoveCloud", [this] { RemoveCloud(); });
  r.Call("ActivateCurrentLevelParticle", [this] { ActivateCurrentLevelParticle(); });
}

// Gives false, not a crash, when no map exists.
bool ScreenState::MapShown() { return MapScreen::instance && MapScreen::instance->IsShown(); }
