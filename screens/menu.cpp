#include "screens/menu.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "platform/services/services.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/hud_manager.h"
#include "screens/map_screen.h"
#include "services/localization_manager.h"
#include "shooting/tank_animation.h"

Menu* Menu::instance = nullptr;

namespace {

constexpr int kMenuSortingOrder = 20;  // above the HUD and the world map
// The play button: wide, tall and low on the screen, under the character's close-up.
constexpr sf::Vector2 kPlaySize{640, 230};
constexpr sf::Vector2 kPlayAnchor{0.5f, 0.2f};
constexpr sf::Color kPlayColor = sf::Color::FromBytes(255, 184, 28);

void FadeFromBlack() {
  if (BlinkEffect::instance) BlinkEffect::instance->ActivateBlinkEffect();
}

}  // namespace

void Menu::Awake() {
  AssignInstance();
  EnableObj(true);
}

void Menu::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Menu::AssignInstance() {
  if (!instance) instance = this;
}

void Menu::EnableObj(bool isEnable) {
  shown_ = isEnable;
  if (CanvasObj) CanvasObj->SetActive(isEnable);
  sf::PublisherSdk& sdk = sf::Services::Get().sdk;
  if (isEnable)
    sdk.ShowCrossPromo();
  else
    sdk.HideCrossPromo();
}

bool Menu::IsShown() { return shown_; }

void Menu::CloseSettingsBtn() {
  // No settings panel yet: nothing to close.
}

void Menu::PlayBtn() {
  GameManager* gm = GameManager::Instance();
  if (gm && gm->isV112_MapScreen_AsMainMenu) {
    FadeFromBlack();
    if (MapScreen::instance) MapScreen::instance->DeactivateMapScreen();
  }
  EnableObj(false);
  CloseSettingsBtn();
  if (gm && gm->isV17_AnimalSkins) {
    if (CameraManager::instance) CameraManager::instance->StartMovement();
    if (TankAnimation::instance) TankAnimation::instance->AllignedToPerfectPos();
  }
  if (HUD_Manager::instance) HUD_Manager::instance->PlayMenuBtn();
  if (gm) gm->StartGameFromMenu();
}

void Menu::Reflect(sf::Reflector& r) {
  r.Field("PlayBtnObj", PlayBtnObj);
  r.Field("CanvasObj", CanvasObj);
  r.Call("EnableObj", [this](const sf::CallArgs& a) { EnableObj(a.Bool(0)); });
  r.Call("PlayBtn", [this] { PlayBtn(); });
  r.Call("CloseSettingsBtn", [this] { CloseSettingsBtn(); });
  r.Call("AssignInstance", [this] { AssignInstance(); });
}

void BuildMenu() {
  auto* menu = sf::Engine::Get().FindObjectOfType<Menu>();
  if (!menu) {
    sf::Log::Error("BuildMenu: no Menu in the scene; no play button built");
    return;
  }
  sf::Node* canvas = sf::Node::Create("MenuCanvas", menu->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kMenuSortingOrder;
  menu->CanvasObj = canvas;

  sf::Node* play = sf::UI::CreateNode(
      "PlayBtn", canvas, {.anchorMin = kPlayAnchor, .anchorMax = kPlayAnchor, .size = kPlaySize});
  auto* face = play->AddComponent<sf::Panel>();
  face->color = kPlayColor;
  face->cornerRadius = kPlaySize.y / 2;
  face->shadow = true;
  face->shadowOffset = {0, -16};
  face->shadowSoftness = 26;
  auto* button = play->AddComponent<sf::Button>();
  button->targetGraphic = face;
  sf::Ref<Menu> self(menu);
  button->onClick.AddListener([self] {
    if (self) self->PlayBtn();
  });
  menu->PlayBtnObj = play;

  sf::Node* label = sf::UI::CreateNode("Label", play);
  label->GetComponent<sf::UIRect>()->Stretch();
  auto* text = label->AddComponent<sf::Text>();
  text->text = LocalizationManager::Lookup("PLAY");
  text->fontSize = 118;
  text->color = sf::Color::white();
  text->outlineColor = {0.45f, 0.2f, 0.0f, 0.7f};
  text->outlineWidth = 9;
  text->outlineSoftness = 3;
}
