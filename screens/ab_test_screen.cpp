/*
 * Builds the A/B test panel, saves what a tester sets on it and applies those choices to the
 * game's flags at the next start. One table of switches drives all of it: the builder creates a
 * row per entry, opening the panel loads the toggles from saved keys and remembers what was shown,
 * and saving compares against that memory. Saving records the differences as bits, writes the keys
 * and asks for a scene reload; a later start reads bits and keys back into GameState. The panel
 * must therefore be built before it is opened, and opened before it is saved.
 */
#include "screens/ab_test_screen.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_state.h"
#include "presentation/ui_look.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"

using sf::Color;
using sf::Node;

ABTestScreen* ABTestScreen::instance = nullptr;
CreativeTestApp* CreativeTestApp::instance = nullptr;

namespace {

// Above every other screen: the panel is opened from the main menu.
constexpr int kSortingOrder = 40;
constexpr sf::Vector2 kCardSize{920, 1080};
constexpr sf::Vector2 kSwitchSize{190, 100};
constexpr Color kCardColor = Color::FromBytes(250, 251, 255);
constexpr Color kTitleColor = Color::FromBytes(60, 52, 120);
constexpr Color kRowColor = Color::FromBytes(70, 72, 96);
constexpr Color kTrackColor = Color::FromBytes(196, 200, 216);
constexpr Color kOnColor = Color::FromBytes(76, 196, 110);
constexpr Color kSaveColor = Color::FromBytes(255, 150, 40);
constexpr Color kSaveOutline = Color::FromBytes(170, 80, 10, 200);

// One switch: its key, its localised caption, the toggle field it fills and
// the game flag a saved value overrides.
struct Switch {
  const SavedKeys::IntKey* key;
  const char* caption;
  // Pointers to members let one constant table serve whichever screen or GameState is at hand,
  // through this->*s.toggle and game.*s.flag.
  sf::Ref<sf::Toggle> ABTestScreen::*toggle;
  bool GameState::*flag;
};
// Screen order, top to bottom.
const Switch kSwitches[] = {
    {&SavedKeys::HomeBtnToggle, "ABTEST_HOMEBTN", &ABTestScreen::HomeBtnToggle,
     &GameState::isV112_MapScreen_HomeBtn},
    {&SavedKeys::AsMainMenuToggle, "ABTEST_ASMAINMENU", &ABTestScreen::AsMainMenuToggle,
     &GameState::isV112_MapScreen_AsMainMenu},
    {&SavedKeys::CloudAnimToggle, "ABTEST_CLOUDANIM", &ABTestScreen::CloudAnimToggle,
     &GameState::isV112_MapScreen_WorldOver_CloundAnimation},
    {&SavedKeys::FirstWorldToggle, "ABTEST_FIRSTWORLD", &ABTestScreen::FirstWorldToggle,
     &GameState::isV112_MapScreen_CompleteFirstWorld},
    {&SavedKeys::NewSkinsToggle, "ABTEST_NEWSKINS", &ABTestScreen::NewSkinsToggle,
     &GameState::isV112_NewSkins},
};

void SetFromKey(sf::Toggle* t, const SavedKeys::IntKey& key) {
  // Only a stored 1 means on; any other number shows the switch as off.
  if (t) t->SetIsOn(key.Get() == 1);
}
void WriteToKey(const sf::Toggle* t, const SavedKeys::IntKey& key) {
  // A toggle that is missing leaves its saved key as it was.
  if (t) key.Set(t->isOn() ? 1 : 0);
}

// Slides a switch's knob to the side its toggle shows.
class SwitchKnob : public sf::Behaviour<SwitchKnob> {
 public:
  const char* TypeName() const override { return "SwitchKnob"; }
  void Update() override {
    if (!toggle || !knob) return;
    // The knob's centre travels half of width minus height to either side: (190 − 100) × 0.5 gives
    // x = 45 when on and −45 when off.
    const float x = (toggle->isOn() ? 1.0f : -1.0f) * (kSwitchSize.x - kSwitchSize.y) * 0.5f;
    if (knob->localPosition().x != x) knob->SetLocalPosition({x, 0, 0});
  }
  sf::Ref<sf::Toggle> toggle;
  sf::Ref<Node> knob;
};

// The rect's size has to be kSwitchSize, because SwitchKnob works out the knob's travel from that
// constant and not from the rect.
sf::Toggle* CreateSwitch(std::string name, Node* parent, const sf::RectSpec& rect) {
  Node* n = sf::UI::CreateNode(std::move(name), parent, rect);
  auto* track = n->AddComponent<sf::Panel>();
  track->color = kTrackColor;
  track->cornerRadius = rect.size.y / 2;
  Node* fill = sf::UI::CreateNode("On", n);
  fill->GetComponent<sf::UIRect>()->Stretch();
  auto* on = fill->AddComponent<sf::Panel>();
  on->color = kOnColor;
  on->cornerRadius = rect.size.y / 2;
  on->raycastTarget = false;
  // 8 units of track show above and below the knob: a height of 100 gives a diameter of 84.
  const float d = rect.size.y - 16;
  Node* knobNode = sf::UI::CreateNode("Knob", n, {.size = {d, d}});
  auto* knob = knobNode->AddComponent<sf::Image>();
  knob->sprite = sf::SpriteKind::kCircle;
  knob->shadow = true;
  knob->shadowOffset = {0, -4};
  knob->shadowSoftness = 8;
  knob->raycastTarget = false;
  auto* t = n->AddComponent<sf::Toggle>();
  t->targetGraphic = track;
  t->graphic = on;
  auto* slide = n->AddComponent<SwitchKnob>();
  slide->toggle = t;
  slide->knob = knobNode;
  return t;
}

}  // namespace

// ---- ABTestScreen -------------------------------------------------------------

void ABTestScreen::Awake() {
  if (!instance) instance = this;
  if (CanvasObj) CanvasObj->SetActive(false);
}

void ABTestScreen::OnDestroy() {
  // A duplicate screen that is destroyed must not clear the registered one.
  if (instance == this) instance = nullptr;
}

bool ABTestScreen::IsShown() const { return CanvasObj && CanvasObj->activeSelf(); }

namespace {

// A switch's bit in "ABTestChangedSwitches": its place in screen order.
int SwitchBit(const Switch& s) { return 1 << static_cast<int>(&s - kSwitches); }

// A missing toggle reads as off both when shown and when saved, so it is never marked as changed.
bool IsOn(const sf::Toggle* t) { return t && t->isOn(); }

}  // namespace

// Hiding through here also reloads the toggles from their keys, so unsaved turns are dropped.
void ABTestScreen::EnableScreen(bool _isEnable) {
  if (CanvasObj) CanvasObj->SetActive(_isEnable);
  shownOn_ = 0;
  for (const Switch& s : kSwitches) {
    SetFromKey((this->*s.toggle).get(), *s.key);
    if (IsOn((this->*s.toggle).get())) shownOn_ |= SwitchBit(s);
  }
}

void ABTestScreen::SaveBtnClick() {
  if (CanvasObj) CanvasObj->SetActive(false);
  // Starts from the marks of earlier saves and only adds bits, so a switch that is turned back
  // later stays marked and its saved value still applies.
  int changed = SavedKeys::ABTestChangedSwitches.Get();
  for (const Switch& s : kSwitches) {
    const sf::Toggle* t = (this->*s.toggle).get();
    // Example: the second switch was shown on, so shownOn_ is 2. If the fifth is now on as well,
    // only that one differs and 16 is added to the marks.
    if (IsOn(t) != ((shownOn_ & SwitchBit(s)) != 0)) changed |= SwitchBit(s);
  }
  for (const Switch& s : kSwitches) WriteToKey((this->*s.toggle).get(), *s.key);
  SavedKeys::ABTestChangedSwitches.Set(changed);
  // The reload runs after this frame: nothing of the old scene is touched
  // while its handlers are still on the stack.
  sf::Engine::Get().RequestSceneReload();
}

// Needs both the changed bit and an existing key, otherwise the flag keeps its value. With changed
// at 16 and a saved 0 for the fifth switch, isV112_NewSkins becomes false and the other four flags
// stay as they were.
void ABTestScreen::ApplySavedSwitches(GameState& game) {
  const int changed = SavedKeys::ABTestChangedSwitches.Get();
  for (const Switch& s : kSwitches)
    if ((changed & SwitchBit(s)) && s.key->Exists()) game.*s.flag = s.key->Get() == 1;
}

void ABTestScreen::Reflect(sf::Reflector& r) {
  // Computed on request, since the shown state lives in the canvas node and not in a field.
  r.Computed("isShown", [this] { return std::string(IsShown() ? "true" : "false"); });
  r.Field("HomeBtnToggle", HomeBtnToggle);
  r.Field("AsMainMenuToggle", AsMainMenuToggle);
  r.Field("CloudAnimToggle", CloudAnimToggle);
  r.Field("FirstWorldToggle", FirstWorldToggle);
  r.Field("NewSkinsToggle", NewSkinsToggle);
  r.Field("CanvasObj", CanvasObj);
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Bool(0)); });
  r.Call("SaveBtnClick", [this] { SaveBtnClick(); });
}

// ---- CreativeTestApp ----------------------------------------------------------

void CreativeTestApp::Awake() {
  if (!instance) instance = this;
  // Runs for a duplicate too, so each instance hides its own node.
  node()->SetActive(false);
}

void CreativeTestApp::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CreativeTestApp::Reflect(sf::Reflector& r) {
  r.Field("isCreativeWorkOn", isCreativeWorkOn);
  r.Field("isNewColorSet", isNewColorSet);
  r.Field("cameraDefaultPos", cameraDefaultPos);
  r.Field("cameraDefaultRot", cameraDefaultRot);
  r.Field("towerCounter", towerCounter);
  r.Field("themeCounter", themeCounter);
  r.Field("isCameraMoved", isCameraMoved);
  r.Field("subLevelCount", subLevelCount);
  r.Field("mainCamera", mainCamera);
}

// ---- building -----------------------------------------------------------------

void BuildTestScreens() {
  auto* screen = sf::Engine::Get().FindObjectOfType<ABTestScreen>();
  if (!screen) {
    sf::Log::Error("BuildTestScreens: no ABTestScreen in the scene");
    // Leaving here also skips the camera hookup for CreativeTestApp at the end.
    return;
  }
  Node* canvas = Node::Create("ABTestCanvas", screen->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kSortingOrder;
  screen->CanvasObj = canvas;
  UiLook::CreateBackdrop(canvas);

  Node* card = sf::UI::CreateNode("ABTestCard", canvas, {.size = kCardSize});
  auto* face = card->AddComponent<sf::Panel>();
  face->color = kCardColor;
  face->cornerRadius = 56;
  face->shadow = true;
  face->shadowOffset = {0, -16};
  face->shadowSoftness = 32;

  // Positions are measured from the card's centre, so its top edge is at 540.
  const float top = kCardSize.y / 2;
  sf::Text* title = UiLook::AddLabel(
      sf::UI::CreateNode("ABTestTitle", card, {.position = {0, top - 110}, .size = {800, 130}}),
      LocalizationManager::Lookup("ABTEST_TITLE"), 84, kTitleColor, {}, 0);
  UiLook::FitOnOneLine(title);

  const float rowHeight = 140;
  for (size_t i = 0; i < std::size(kSwitches); ++i) {
    const Switch& s = kSwitches[i];
    // Rows fall at y = 270, 130, −10, −150 and −290. A sixth would land at −430, on top of the
    // save button at −420, so a new switch needs a taller card or tighter rows.
    const float y = top - 270 - rowHeight * static_cast<float>(i);
    const std::string name = s.key->name;
    sf::Text* label = UiLook::AddLabel(
        sf::UI::CreateNode(name + "Label", card, {.position = {-110, y}, .size = {580, rowHeight - 20}}),
        LocalizationManager::Lookup(s.caption), 50, kRowColor, {}, 0);
    label->alignment = sf::TextAnchor::kMiddleLeft;
    UiLook::FitOnOneLine(label);  // a long caption shrinks rather than breaks
    // Fills the screen's own toggle field, which EnableScreen and SaveBtnClick later read through
    // the same table entry.
    screen->*s.toggle = CreateSwitch(name, card, {.position = {300, y}, .size = kSwitchSize});
  }

  // The click handler holds a Ref and tests it, so a click does nothing once the screen is gone.
  sf::Ref<ABTestScreen> self(screen);
  sf::Button* save =
      UiLook::CreateButton("ABTestSaveBtn", card, {.position = {0, -top + 120}, .size = {740, 150}},
                           kSaveColor, LocalizationManager::Lookup("ABTEST_SAVE"), 64, kSaveOutline);
  if (Node* caption = save->node()->Find("Label")) {
    // Keeps the caption 44 units clear of both button ends before it is fitted to one line.
    caption->GetComponent<sf::UIRect>()->Stretch({44, 0}, {-44, 0});
    UiLook::FitOnOneLine(caption->GetComponent<sf::Text>());
  }
  save->onClick.AddListener([self] {
    if (self) self->SaveBtnClick();
  });
  canvas->SetActive(false);

  // Optional: without a CreativeTestApp or a camera in the scene, mainCamera is simply left unset.
  if (auto* creative = sf::Engine::Get().FindObjectOfType<CreativeTestApp>())
    if (auto* cam = sf::Engine::Get().FindObjectOfType<sf::Camera>()) creative->mainCamera = cam->node();
}
