#include "screens/skin_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node_active.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/scene_render.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "flow/level_plan.h"
#include "presentation/hud_manager.h"
#include "presentation/ui_look.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "services/localization_manager.h"
#include "shooting/tank_animation.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

SkinScreen* SkinScreen::instance = nullptr;

namespace {

constexpr int kSortingOrder = 24;  // over the HUD and the menu
const sf::Color kBackColor = sf::Color::FromBytes(52, 150, 255);
const sf::Color kCaptionOutline{0.12f, 0.1f, 0.25f, 0.45f};

// The stage stands far below the play area and the map, beyond every other
// camera's far plane, so its camera sees the previewed tower alone.
constexpr sf::Vector3 kStagePosition{0, -2000, 0};
constexpr float kStageFieldOfView = 38;  // degrees, vertical
constexpr float kStagePitch = 14;        // degrees the camera looks down
constexpr float kTowerRadius = 3.0f;     // units: the widest slab design, turning
constexpr float kFrameMargin = 1.45f;    // the tower fills at most 1/1.45 of the frame
constexpr float kRiseDepth = 6;          // units a new tower rises from below
constexpr float kRiseSeconds = 0.45f;
constexpr float kTurnSeconds = 12;  // one turn of the turntable
const sf::Color kStageSky = sf::Color::FromBytes(150, 206, 245);

}  // namespace

void SkinScreen::Awake() {
  if (!instance) instance = this;
  sf::SetActiveIfPresent(ScreenObj, false);
}

void SkinScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

bool SkinScreen::IsShown() const { return ScreenObj && ScreenObj->activeSelf(); }

void SkinScreen::EnableScreen(bool _isEnable) {
  if (_isEnable && IsShown()) return;  // already up: keep the design being looked at
  // The character in play (the cannon's root carries the camera and stays) and
  // the HUD, as they are when the preview opens.
  if (_isEnable) {
    if (TankAnimation::instance && TankAnimation::instance->CurrentTank)
      TankObj = TankAnimation::instance->CurrentTank->node();
    if (!HudManager && HUD_Manager::instance) HudManager = HUD_Manager::instance->ScreenObj;
    // The world map under the menu, its caption and buttons, would draw over
    // the stage: hidden while the preview is up, shown again as they were.
    mapHidden_.clear();
    if (MapScreen* map = MapScreen::instance)
      for (const sf::Ref<sf::Node>& n : {map->MapRoot, map->MapCanvas})
        if (n && n->activeSelf()) mapHidden_.push_back(n);
  }
  sf::SetActiveIfPresent(ScreenObj, _isEnable);
  sf::SetActiveIfPresent(StageObj, _isEnable);
  for (const sf::Ref<sf::Node>* n : {&RingObj, &CanvasObj, &TankObj, &HudManager})
    sf::SetActiveIfPresent(*n, !_isEnable);
  for (const sf::Ref<sf::Node>& n : mapHidden_) sf::SetActiveIfPresent(n, !_isEnable);
  if (!_isEnable) {
    CancelInvoke("EnableMenu");
    returning_ = false;
    mapHidden_.clear();
    if (TowerObj) {
      sf::DOTween::Kill(TowerObj.get());
      for (const auto& slab : TowerObj->children()) sf::Destroy(slab.get());
    }
    if (TowerObj && TowerObj->parent()) sf::DOTween::Kill(TowerObj->parent());
    return;
  }
  returning_ = false;
  if (StackManager::instance) counter = StackManager::instance->stackSkinsCounter;
  SetLeftRightBtn();
  framedAspect_ = 0;
  FrameTower();
  // The stage melts into the scheme's sky as the play area does into its fog.
  if (sf::Node* camNode = StageObj ? StageObj->Find("PreviewCamera") : nullptr)
    if (auto* cam = camNode->GetComponent<sf::Camera>()) {
      const sf::RenderSettings& look = sf::GetRenderSettings();
      cam->backgroundColor = look.fog ? look.fogColor : kStageSky;
    }
  if (TowerObj && TowerObj->parent()) {
    sf::Node* turntable = TowerObj->parent();
    sf::DOTween::Kill(turntable);
    turntable->SetLocalEulerAngles({});
    turntable->DOLocalRotate({0, 360, 0}, kTurnSeconds, sf::RotateMode::FastBeyond360)
        .SetEase(sf::Ease::Linear)
        .SetLoops(-1, sf::LoopType::Restart);
  }
  GenerateSelectedTower();
}

void SkinScreen::Update() {
  if (IsShown()) FrameTower();  // the window may change shape while it is up
}

void SkinScreen::FrameTower() {
  sf::Node* camNode = StageObj ? StageObj->Find("PreviewCamera") : nullptr;
  const auto& d = sf::Engine::Get().device;
  if (!camNode || d.screenWidth <= 0 || d.screenHeight <= 0) return;
  const float aspect = static_cast<float>(d.screenWidth) / static_cast<float>(d.screenHeight);
  if (aspect == framedAspect_) return;
  framedAspect_ = aspect;
  const float height =
      StackManager::instance ? StackManager::instance->spaceDiffInHeight * kPreviewSlabs : 5.5f;
  // Far enough that the tower's height fits the vertical field of view and
  // its width (turning: a circle of kTowerRadius) the horizontal one.
  const float halfV = kStageFieldOfView * 0.5f * sf::kDeg2Rad;
  const float halfH = std::atan(std::tan(halfV) * aspect);
  const float distance =
      kFrameMargin * std::max(height * 0.5f / std::tan(halfV), kTowerRadius / std::tan(halfH)) + kTowerRadius;
  // The camera looks the way the play light travels (across the ground),
  // so the faces it sees are the lit ones.
  sf::Vector3 across{0, 0, 1};
  if (const sf::Light* light = sf::Engine::Get().FindObjectOfType<sf::Light>()) {
    const sf::Vector3 d = light->direction();
    if (d.x * d.x + d.z * d.z > 1e-4f) across = sf::Vector3{d.x, 0, d.z}.normalized();
  }
  const float pitch = kStagePitch * sf::kDeg2Rad;
  const sf::Vector3 forward{across.x * std::cos(pitch), -std::sin(pitch), across.z * std::cos(pitch)};
  const sf::Vector3 centre = StageObj->position() + sf::Vector3{0, height * 0.5f, 0};
  camNode->SetPosition(centre - forward * distance);
  camNode->SetRotation(sf::Quaternion::LookRotation(forward));
}

void SkinScreen::LeftBtn() {
  if (returning_) return;
  // May drop to -1 for a moment. SetLeftRightBtn has to run before GenerateSelectedTower, because
  // counter is passed on as the design index.
  counter -= 1;
  SetLeftRightBtn();
  GenerateSelectedTower();
}

void SkinScreen::RightBtn() {
  if (returning_) return;
  counter += 1;
  SetLeftRightBtn();
  GenerateSelectedTower();
}

// Clamps counter to 0..last and shows only the arrows that lead somewhere; the ends stop rather
// than wrap around. With four designs last is 3: stepping right from 3 gives 4, which is set back
// to 3 with the right arrow hidden.
void SkinScreen::SetLeftRightBtn() {
  // The size is cast to int before the subtraction, so an empty list gives -1 instead of a huge
  // unsigned number.
  const int last =
      StackManager::instance ? static_cast<int>(StackManager::instance->StackTowerArray.size()) - 1 : 0;
  // Also taken with no design or just one, where both arrows end up hidden.
  if (counter <= 0 || last <= 0) {
    counter = 0;
    sf::SetActiveIfPresent(LeftBtnObj, false);
    sf::SetActiveIfPresent(RightBtnObj, last > 0);
  } else if (counter < last) {
    sf::SetActiveIfPresent(LeftBtnObj, true);
    sf::SetActiveIfPresent(RightBtnObj, true);
  } else {
    counter = last;
    sf::SetActiveIfPresent(RightBtnObj, false);
    sf::SetActiveIfPresent(LeftBtnObj, true);
  }
}

void SkinScreen::GenerateSelectedTower() {
  if (!TowerObj || !StackManager::instance) return;
  sf::Node* tower = TowerObj.get();
  sf::DOTween::Kill(tower);
  for (const auto& slab : tower->children()) sf::Destroy(slab.get());
  StackManager::instance->BuildPreviewTower(tower, counter, kPreviewSlabs);
  tower->SetLocalPosition({0, -kRiseDepth, 0});
  tower->DOLocalMove({}, kRiseSeconds).SetEase(sf::Ease::OutBack);
}

void SkinScreen::BackBtn() {
  if (returning_) return;
  returning_ = true;
  sf::SetActiveIfPresent(LeftBtnObj, false);
  sf::SetActiveIfPresent(RightBtnObj, false);
  // The level's own tower was never touched: only the previewed one goes.
  if (TowerObj) {
    sf::DOTween::Kill(TowerObj.get());
    TowerObj->DOLocalMove({0, -kRiseDepth, 0}, static_cast<float>(kMenuReturnDelay))
        .SetEase(sf::Ease::InSine);
  }
  Invoke("EnableMenu", kMenuReturnDelay);
}

// Closing the preview reactivates the play objects even when there is no Menu to bring up.
void SkinScreen::EnableMenu() {
  returning_ = false;
  EnableScreen(false);
  if (Menu::instance) Menu::instance->EnableObj(true);
}

void SkinScreen::Reflect(sf::Reflector& r) {
  r.Field("RingObj", RingObj);
  r.Field("CanvasObj", CanvasObj);
  r.Field("TankObj", TankObj);
  r.Field("HudManager", HudManager);
  r.Field("LeftBtnObj", LeftBtnObj);
  r.Field("RightBtnObj", RightBtnObj);
  r.Field("ScreenObj", ScreenObj);
  r.Field("StageObj", StageObj);
  r.Field("TowerObj", TowerObj);
  r.Field("counter", counter);
  r.Computed("isShown", [this] { return std::string(IsShown() ? "true" : "false"); });
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Bool(0)); });
  r.Call("LeftBtn", [this] { LeftBtn(); });
  r.Call("RightBtn", [this] { RightBtn(); });
  r.Call("BackBtn", [this] { BackBtn(); });
  r.Call("SetLeftRightBtn", [this] { SetLeftRightBtn(); });
  r.Call("GenerateSelectedTower", [this] { GenerateSelectedTower(); });
  r.Call("EnableMenu", [this] { EnableMenu(); });
}

void BuildSkinScreen() {
  auto* screen = sf::Engine::Get().FindObjectOfType<SkinScreen>();
  if (!screen) {
    sf::Log::Error("BuildSkinScreen: no SkinScreen in the scene; no tower preview built");
    return;
  }
  if (RingsManager::instance)
    screen->RingObj = RingsManager::instance->node();
  else if (auto* rings = sf::Engine::Get().FindObjectOfType<RingsManager>())
    screen->RingObj = rings->node();
  if (auto* hud = sf::Engine::Get().FindObjectOfType<HUD_Manager>()) screen->HudManager = hud->ScreenObj;
  if (auto* menu = sf::Engine::Get().FindObjectOfType<Menu>()) screen->CanvasObj = menu->CanvasObj;

  sf::Node* canvas = sf::Node::Create("SkinScreenCanvas", screen->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kSortingOrder;
  screen->ScreenObj = canvas;
  sf::Ref<SkinScreen> self(screen);
  auto at = [](sf::Vector2 anchor, sf::Vector2 size) {
    return sf::RectSpec{.anchorMin = anchor, .anchorMax = anchor, .size = size};
  };
  sf::Node* title = UiLook::CreateLabel("Title", canvas, at({0.5f, 0.87f}, {1000, 140}),
                                        LocalizationManager::Lookup("TOWERS"), 100);
  if (auto* t = title->GetComponent<sf::Text>()) UiLook::FitOnOneLine(t);
  sf::Button* back = UiLook::CreateButton("BackBtn", canvas, at({0.13f, 0.935f}, {230, 120}), kBackColor,
                                          LocalizationManager::Lookup("BACK"), 50, kCaptionOutline);
  if (auto* t = back->node()->GetComponentInChildren<sf::Text>()) UiLook::FitOnOneLine(t);
  back->onClick.AddListener([self] {
    if (self) self->BackBtn();
  });
  sf::Button* left = UiLook::CreateButton("LeftBtn", canvas, at({0.15f, 0.2f}, {190, 190}),
                                          UiLook::kOrangeFace, "<", 110, kCaptionOutline);
  left->onClick.AddListener([self] {
    if (self) self->LeftBtn();
  });
  screen->LeftBtnObj = left->node();
  sf::Button* right = UiLook::CreateButton("RightBtn", canvas, at({0.85f, 0.2f}, {190, 190}),
                                           UiLook::kOrangeFace, ">", 110, kCaptionOutline);
  right->onClick.AddListener([self] {
    if (self) self->RightBtn();
  });
  screen->RightBtnObj = right->node();
  canvas->SetActive(false);

  // The stage: its own camera over everything the other cameras drew, a
  // turntable and the previewed tower on it.
  sf::Node* stage = sf::Node::Create("TowerPreviewStage", screen->node());
  stage->SetPosition(kStagePosition);
  sf::Node* camNode = sf::Node::Create("PreviewCamera", stage);
  auto* cam = camNode->AddComponent<sf::Camera>();
  cam->fieldOfView = kStageFieldOfView;
  cam->backgroundColor = kStageSky;
  cam->nearClipPlane = 0.5f;
  cam->farClipPlane = 80;
  cam->depth = 5;  // after the play and map cameras
  cam->cullingMask = ~(1 << sf::Layers::kUI);
  sf::Node* turntable = sf::Node::Create("Turntable", stage);
  screen->TowerObj = sf::Node::Create("PreviewTower", turntable);
  screen->StageObj = stage;
  stage->SetActive(false);
}
