#include "screens/coming_soon_screen.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"
#include "platform/services/services.h"
#include "screens/level_clear_screen.h"
#include "services/localization_manager.h"

ComingSoonScreen* ComingSoonScreen::instance = nullptr;

namespace {
constexpr double kShownSeconds = 1.0;
constexpr int kSortingOrder = 45;  // over the pop-ups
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
}

void ComingSoonScreen::DeactivateObj() {
  CancelInvoke("DeactivateObj");
  if (CanvasObj) CanvasObj->SetActive(false);
  sf::Services::Get().sdk.ShowCrossPromo();
}

void ComingSoonScreen::Reflect(sf::Reflector& r) {
  r.Field("CanvasObj", CanvasObj);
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
  // A short notice just above the play button, between the menu's side
  // buttons, so it covers neither the title nor any button; opaque, so what
  // lies under it does not show through as ghost text.
  sf::Node* card = sf::UI::CreateNode(
      "Card", canvas,
      {.anchorMin = {0.5f, 0.2f}, .anchorMax = {0.5f, 0.2f}, .position = {0, 220}, .size = {500, 170}});
  auto* face = card->AddComponent<sf::Panel>();
  face->color = sf::Color::FromBytes(50, 44, 90);
  face->cornerRadius = 50;
  sf::Node* label = sf::UI::CreateNode("Label", card);
  label->GetComponent<sf::UIRect>()->Stretch({40, 20}, {-40, -20});
  LevelEnd::AddLabel(label, LocalizationManager::Lookup("COMINGSOON"), 84);
  screen->CanvasObj = canvas;
  canvas->SetActive(false);
}
