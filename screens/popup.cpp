/*
 * Shows one of two cards, a boss notice or a cross-promotion, on a single shared canvas and passes
 * their button presses on to the flow, the cannon selection and the publisher SDK. BuildPopup
 * creates the nodes and stores them in the Popup component, which must already be in the scene.
 * EnableObj then resets both cards before turning on the requested one. The boss notice closes at
 * once through Hide, while the cross-promotion closes in two steps, DisableCrossPromoPopup and
 * then HideVelmoraCrossPromo, because the SDK's view has to go as well.
 */
#include "screens/popup.h"

#include "presentation/ui_look.h"
#include "screens/cannon_selection_screen.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node_active.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "flow/flow_requests.h"
#include "platform/services/services.h"
#include "services/localization_manager.h"

using sf::Color;
using sf::Node;
using sf::Vector2;

Popup* Popup::instance = nullptr;

namespace {

constexpr double kHideCrossPromoDelay = 0.01;  // seconds
// The SDK view inside the frame, and parked at the right edge afterwards.
constexpr Vector2 kShownAnchor{0.5f, 0.5f};
constexpr Vector2 kShownPosition{0, 20};  // centred, between the message and GET
constexpr Vector2 kParkedAnchor{1, 0.5f};
constexpr Vector2 kParkedPosition{-412, 65};

// The cannon selection's back button is dead while the cross-promotion is up.
void BlockSelectionBack(bool block) {
  // Without a cannon selection there is nothing to block and the call does nothing.
  if (CannonSelectionScreen* selection = CannonSelectionScreen::Instance())
    sf::SetActiveIfPresent(selection->BackbtnBlockObj, block);
}

// Both anchors go to the same point, so the position is an offset from that one point of the
// parent: parked means 412 units left of the right edge and 65 above its middle.
void PlaceSdkView(Node* view, Vector2 anchor, Vector2 position) {
  auto* rect = view ? view->GetComponent<sf::UIRect>() : nullptr;
  if (!rect) return;
  rect->anchorMin = rect->anchorMax = anchor;
  rect->SetAnchoredPosition(position);
}

}  // namespace

void Popup::Awake() {
  if (!instance) instance = this;
  sf::SetActiveIfPresent(CanvasObj, false);
}

// Destroying a later duplicate must not clear the pointer to the first Popup.
void Popup::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// False until BuildPopup has assigned the canvas.
bool Popup::IsShown() const { return CanvasObj && CanvasObj->activeSelf(); }

// Every call first turns off both cards and the back-button block, so switching kinds never leaves
// the earlier card up. popUpEnum records the last kind passed in, even when hiding, and Hide does
// not clear it; ask IsShown whether a pop-up is up. With None the canvas shows without a card.
void Popup::EnableObj(bool _isEnable, PopUpEnum _popupEnum) {
  sf::SetActiveIfPresent(CanvasObj, _isEnable);
  popUpEnum = _popupEnum;
  sf::SetActiveIfPresent(ReadyBossObj, false);
  // CrossPromoObj is the content inside the card; the card itself, which has to be switched, is
  // its parent.
  Node* frame = CrossPromoObj ? CrossPromoObj->parent() : nullptr;
  if (frame) frame->SetActive(false);
  BlockSelectionBack(false);  // goes with the frame: never left behind a hidden pop-up
  if (!_isEnable) return;
  sf::PublisherSdk& sdk = sf::Services::Get().sdk;
  if (_popupEnum == PopUpEnum::ReadyForBossLevel) {
    sf::SetActiveIfPresent(ReadyBossObj, true);
    // Switching here straight from a cross-promotion skips that one's closing steps, so the SDK's
    // view is hidden now.
    sdk.HideCrossPromo();
  } else if (_popupEnum == PopUpEnum::CrossPromo) {
    if (frame) frame->SetActive(true);
    sdk.ShowCrossPromo();
    PlaceSdkView(velmoraCrossPromo_Obj.get(), kShownAnchor, kShownPosition);
    BlockSelectionBack(true);
  }
}

void Popup::DisableObj() { Hide(); }

void Popup::OkBtn() { Hide(); }

void Popup::BossLevelBtnClick() {
  Hide();
  FlowRequests::ShowInterstitial();
}

void Popup::CrossPromoBtnClick() {
  // Only the cannon selection offers this pop-up: the skin in its centre is
  // the one the promotion unlocks.
  CannonSelectionScreen* selection = CannonSelectionScreen::instance;
  // Returning here leaves the pop-up open, so the player can still use its close button.
  if (!selection || !selection->IsShown()) {
    sf::Log::Info("Popup: no cannon selection shown; the cross-promotion unlocks nothing");
    return;
  }
  selection->UnlockParticularCharacter();
  DisableCrossPromoPopup();
}

// First step of closing: the view is moved away now and everything else follows 0.01 s later.
// Until then IsShown stays true and the selection's back button stays blocked. The method's name
// is passed as text, so a rename must change it here too.
void Popup::DisableCrossPromoPopup() {
  PlaceSdkView(velmoraCrossPromo_Obj.get(), kParkedAnchor, kParkedPosition);
  Invoke("HideVelmoraCrossPromo", kHideCrossPromoDelay);
}

void Popup::HideVelmoraCrossPromo() {
  sf::Services::Get().sdk.HideCrossPromo();
  BlockSelectionBack(false);
  if (Node* frame = CrossPromoObj ? CrossPromoObj->parent() : nullptr) frame->SetActive(false);
  sf::SetActiveIfPresent(CanvasObj, false);
}

// Leaves the cards' own active flags and the SDK alone; the next EnableObj resets the cards.
void Popup::Hide() {
  sf::SetActiveIfPresent(CanvasObj, false);
  // A pop-up hidden on any path takes the cross-promotion's block with it, or
  // the selection's back button would stay dead.
  BlockSelectionBack(false);
}

void Popup::Reflect(sf::Reflector& r) {
  r.Computed("isShown", [this] { return std::string(IsShown() ? "true" : "false"); });
  r.Field("popUpEnum", popUpEnum);
  r.Field("CanvasObj", CanvasObj);
  r.Field("ReadyBossObj", ReadyBossObj);
  r.Field("CrossPromoObj", CrossPromoObj);
  r.Field("velmoraCrossPromo_Obj", velmoraCrossPromo_Obj);
  // The second argument is the enum's number: (true, 1) opens the cross-promotion and (true, 2)
  // the boss notice.
  r.Call("EnableObj",
         [this](const sf::CallArgs& a) { EnableObj(a.Bool(0), static_cast<PopUpEnum>(a.Int(1))); });
  r.Call("DisableObj", [this] { DisableObj(); });
  r.Call("OkBtn", [this] { OkBtn(); });
  r.Call("BossLevelBtnClick", [this] { BossLevelBtnClick(); });
  r.Call("CrossPromoBtnClick", [this] { CrossPromoBtnClick(); });
  r.Call("DisableCrossPromoPopup", [this] { DisableCrossPromoPopup(); });
  r.Call("HideVelmoraCrossPromo", [this] { HideVelmoraCrossPromo(); });
}

// ---- the authored pop-up ---------------------------------------------------------

namespace {

constexpr int kPopupSortingOrder = 40;                     // above every screen
const Color kCardColor = Color::FromBytes(255, 255, 255);  // opaque: nothing shows through
const Color kBossColor = Color::FromBytes(235, 60, 70);
const Color kOkColor = Color::FromBytes(88, 204, 72);
const Color kOkOutline{0.08f, 0.3f, 0.05f, 0.7f};
const Color kInk = Color::FromBytes(50, 44, 90);

// Offsets count from the parent's middle with y upwards, so the boss title sits at 240 and its
// button at -250.
sf::RectSpec Centre(Vector2 size, Vector2 offset = {}) {
  return {.anchorMin = {0.5f, 0.5f}, .anchorMax = {0.5f, 0.5f}, .position = offset, .size = size};
}

// The card is returned active; BuildPopup hides it once it is filled.
Node* Card(const char* name, Node* parent, Vector2 size) {
  Node* card = sf::UI::CreateNode(name, parent, Centre(size));
  auto* face = card->AddComponent<sf::Panel>();
  face->color = kCardColor;
  face->cornerRadius = 60;
  face->shadow = true;
  face->shadowOffset = {0, -18};
  face->shadowSoftness = 30;
  return card;
}

// A sentence wraps onto more lines before it shrinks much: best fit alone
// would shrink a text without spaces (Japanese, Chinese) onto one small line.
void KeepReadable(Node* label) {
  // The floor is 70% of the authored size: the boss message at 60 may shrink to 42.
  auto* text = label->GetComponent<sf::Text>();
  text->minFontSize = text->fontSize * 0.7f;
}

// The listener holds a Ref instead of the raw pointer and checks it, so a click after the Popup is
// gone does nothing.
template <class F>
void OnClick(sf::Button* b, Popup* popup, F handler) {
  sf::Ref<Popup> self(popup);
  b->onClick.AddListener([self, handler] {
    if (self) (self.get()->*handler)();
  });
}

}  // namespace

void BuildPopup() {
  auto* popup = sf::Engine::Get().FindObjectOfType<Popup>();
  if (!popup) {
    sf::Log::Error("BuildPopup: no Popup in the scene; no pop-up built");
    return;
  }
  Node* canvas = Node::Create("PopupCanvas", popup->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kPopupSortingOrder;
  UiLook::CreateBackdrop(canvas);
  popup->CanvasObj = canvas;

  // Boss notice.
  Node* boss = Card("ReadyBoss", canvas, {860, 820});
  Node* badge =
      UiLook::CreateLabel("Title", boss, Centre({700, 200}, {0, 240}),
                          LocalizationManager::Lookup("BOSSLEVEL"), 110, kBossColor, {1, 1, 1, 0.9f}, 6);
  badge->GetComponent<sf::Text>()->wrap = false;
  Node* message = UiLook::CreateLabel("Message", boss, Centre({760, 260}, {0, 20}),
                                      LocalizationManager::Lookup("BOSSREADY"), 60, kInk, {0, 0, 0, 0}, 0);
  KeepReadable(message);
  // Despite the node's name this runs BossLevelBtnClick, not Popup::OkBtn, which would hide the
  // notice without asking for the interstitial.
  OnClick(UiLook::CreateButton("OkBtn", boss, Centre({420, 170}, {0, -250}), kOkColor,
                               LocalizationManager::Lookup("OK"), 84, kOkOutline),
          popup, &Popup::BossLevelBtnClick);
  popup->ReadyBossObj = boss;
  boss->SetActive(false);

  // Cross-promotion frame: the SDK draws its view into the rectangle.
  Node* frame = Card("CrossPromoFrame", canvas, {900, 1000});
  Node* content = sf::UI::CreateNode("CrossPromo", frame);
  // Filling the whole card makes the anchors below relative to the card, so {1, 1} is its top
  // right corner.
  content->GetComponent<sf::UIRect>()->Stretch();
  // Clear of the close button in the top right corner and of the card's edges.
  KeepReadable(UiLook::CreateLabel("Title", content, Centre({760, 200}, {0, 310}),
                                   LocalizationManager::Lookup("CROSSPROMO"), 76, kInk, {0, 0, 0, 0}, 0));
  // EnableObj places the view anew for each cross-promotion, so this position holds only until the
  // first one.
  Node* view = sf::UI::CreateNode("SdkCrossPromoView", content, Centre({430, 300}, kParkedPosition));
  view->AddComponent<sf::Image>()->color = Color::FromBytes(210, 220, 240);
  OnClick(UiLook::CreateButton("CrossPromoBtn", content, Centre({460, 170}, {0, -330}), kOkColor,
                               LocalizationManager::Lookup("GET"), 80, kOkOutline),
          popup, &Popup::CrossPromoBtnClick);
  // Takes the delayed close rather than Hide, which would not tell the SDK to hide its view.
  OnClick(UiLook::CreateButton(
              "CloseBtn", content,
              {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .position = {-20, -20}, .size = {130, 130}},
              kBossColor, "\u2715", 70, {0.3f, 0.0f, 0.0f, 0.7f}),
          popup, &Popup::DisableCrossPromoPopup);
  // Must stay a direct child of the frame, since the Popup methods find the frame through
  // parent().
  popup->CrossPromoObj = content;
  popup->velmoraCrossPromo_Obj = view;
  frame->SetActive(false);
  // Switched off here as well, because Awake can only hide a canvas that was assigned before it
  // ran.
  canvas->SetActive(false);
}
