#include "screens/coming_soon_screen.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"
#include "platform/services/services.h"
#include "presentation/ui_look.h"
#include "screens/menu.h"
#include "services/localization_manager.h"

ComingSoonScreen* ComingSoonScreen::instance = nullptr;

namespace {
constexpr double kShownSeconds = 1.0;
constexpr int kSortingOrder = 45;  // over the pop-ups
constexpr float kGap = 20;         // canvas units between the card and the play button
constexpr float kEdgeMargin = 30;  // canvas units kept from the canvas's side
}  // namespace

ComingSoonScreen* ComingSoonScreen::Instance() {
  if (!instance && sf::Engine::instance) instance = sf::Engine::Get().FindObjectOfType<ComingSoonScreen>();
  return instance;
}

void ComingSoonScreen::Awake() {
  if (!instance) instance = this;
  if (CanvasObj) CanvasObj->SetActive(false);
}

void ComingSoonScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

bool ComingSoonScreen::IsShown() const { return CanvasObj && CanvasObj->activeSelf(); }

void ComingSoonScreen::EnableScreen(bool _isEnable) {
  if (CanvasObj) CanvasObj->SetActive(_isEnable);
  if (!_isEnable) return;
  CancelInvoke("DeactivateObj");  // a second press keeps it one second from now
  Invoke("DeactivateObj", kShownSeconds);
  PlaceCard();
}

void ComingSoonScreen::Update() {
  // A window turned or resized while the notice is up.
  if (!IsShown()) return;
  const sf::Engine::Device& d = sf::Engine::Get().device;
  if ((d.screenWidth > d.screenHeight ? 1 : 0) != placedShape_) PlaceCard();
}

void ComingSoonScreen::PlaceCard() {
  const sf::Engine::Device& d = sf::Engine::Get().device;
  placedShape_ = d.screenWidth > d.screenHeight ? 1 : 0;
  auto* card = CardObj ? CardObj->GetComponent<sf::UIRect>() : nullptr;
  const Menu* menu = Menu::Instance();
  const sf::Node* playNode = menu ? menu->PlayBtnObj.get() : nullptr;
  const auto* play = playNode ? playNode->GetComponent<sf::UIRect>() : nullptr;
  const auto* canvas = CanvasObj ? CanvasObj->GetComponent<sf::Canvas>() : nullptr;
  if (!card || !play || !canvas) return;  // no play button: the card keeps its built place
  // Both canvases share the reference resolution, so the card takes the play
  // button's anchor and offsets from its anchored position.
  const sf::Vector2 at = play->anchoredPosition(), playSize = play->sizeDelta, size = card->sizeDelta;
  card->anchorMin = play->anchorMin;
  card->anchorMax = play->anchorMax;
  const float halfWidth = canvas->rect().width * 0.5f;
  const float besideX = at.x - (playSize.x + size.x) * 0.5f - kGap;
  const float anchorX = (play->anchorMin.x - 0.5f) * canvas->rect().width;  // from the centre
  if (placedShape_ == 1 && anchorX + besideX - size.x * 0.5f >= -halfWidth + kEdgeMargin)
    card->SetAnchoredPosition({besideX, at.y});
  else
    card->SetAnchoredPosition({at.x, at.y + (playSize.y + size.y) * 0.5f + kGap});
}

void ComingSoonScreen::DeactivateObj() {
  CancelInvoke("DeactivateObj");
  if (CanvasObj) CanvasObj->SetActive(false);
  sf::Services::Get().sdk.ShowCrossPromo();
}

void ComingSoonScreen::Reflect(sf::Reflector& r) {
  r.Computed("isShown", [this] { return std::string(IsShown() ? "true" : "false"); });
  r.Field("CanvasObj", CanvasObj);
  r.Field("CardObj", CardObj);
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Bool(0)); });
  r.Call("DeactivateObj", [this] { DeactivateObj(); });
}

void BuildComingSoonScreen() {
  auto* screen = sf::Engine::Get().FindObjectOfType<ComingSoonScreen>();
  if (!screen) {
    sf::Log::Error("BuildComingSoonScreen: no ComingSoonScreen in the scene; no notice built");
    return;
  }
  sf::Node* canvas = sf::Node::Create("ComingSoonCanvas", screen->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kSortingOrder;
  // A short notice by the play button (placed on showing), so it covers
  // neither the title, the map's base nor any button; opaque, so what lies
  // under it does not show through as ghost text.
  sf::Node* card = sf::UI::CreateNode(
      "Card", canvas,
      {.anchorMin = {0.5f, 0.2f}, .anchorMax = {0.5f, 0.2f}, .position = {0, 220}, .size = {500, 150}});
  auto* face = card->AddComponent<sf::Panel>();
  face->color = sf::Color::FromBytes(50, 44, 90);
  face->cornerRadius = 50;
  sf::Node* label = sf::UI::CreateNode("Label", card);
  label->GetComponent<sf::UIRect>()->Stretch({40, 16}, {-40, -16});
  UiLook::AddLabel(label, LocalizationManager::Lookup("COMINGSOON"), 84);
  screen->CanvasObj = canvas;
  screen->CardObj = card;
  canvas->SetActive(false);
}
