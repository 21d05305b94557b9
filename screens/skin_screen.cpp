#include "screens/skin_screen.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node_active.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "flow/level_plan.h"
#include "presentation/hud_manager.h"
#include "presentation/ui_look.h"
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
  // The character in play (the cannon's root carries the camera and stays) and
  // the HUD, as they are when the preview opens.
  if (_isEnable) {
    if (TankAnimation::instance && TankAnimation::instance->CurrentTank)
      TankObj = TankAnimation::instance->CurrentTank->node();
    if (!HudManager && HUD_Manager::instance) HudManager = HUD_Manager::instance->ScreenObj;
  }
  sf::SetActiveIfPresent(ScreenObj, _isEnable);
  for (const sf::Ref<sf::Node>* n : {&RingObj, &CanvasObj, &TankObj, &HudManager})
    sf::SetActiveIfPresent(*n, !_isEnable);
  if (!_isEnable) return;
  returning_ = false;
  if (StackManager::instance) counter = StackManager::instance->stackSkinsCounter;
  SetLeftRightBtn();
  GenerateSelectedTower();
}

void SkinScreen::LeftBtn() {
  if (returning_) return;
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

void SkinScreen::SetLeftRightBtn() {
  const int last =
      StackManager::instance ? static_cast<int>(StackManager::instance->StackTowerArray.size()) - 1 : 0;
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
  if (StackManager::instance && !StackManager::instance->StackTowerArray.empty())
    StackManager::instance->AssignCurrentTower(counter, kPreviewSlabs);
}

void SkinScreen::BackBtn() {
  if (returning_) return;
  returning_ = true;
  sf::SetActiveIfPresent(LeftBtnObj, false);
  sf::SetActiveIfPresent(RightBtnObj, false);
  StackManager* sm = StackManager::instance;
  if (sm && !sm->StackTowerArray.empty()) {
    // The level's own tower: its design and the current sub-level's slab count
    // (none when the composition has no entry for it).
    int slabs = 0;
    if (LevelPlan* lm = Plan()) {
      const int i = lm->currentPatternNo;
      if (i >= 0 && i < static_cast<int>(lm->HitValuesArray.size()))
        slabs = lm->HitValuesArray[static_cast<size_t>(i)];
    }
    sm->AssignCurrentTower(sm->stackSkinsCounter, slabs);
  }
  Invoke("EnableMenu", kMenuReturnDelay);
}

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
}
