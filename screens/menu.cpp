#include "screens/menu.h"

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node_active.h"
#include "engine/input/input.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "platform/services/services.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/hud_manager.h"
#include "presentation/ui_look.h"
#include "screens/ab_test_screen.h"
#include "screens/back_key.h"
#include "screens/cannon_selection_screen.h"
#include "screens/coming_soon_screen.h"
#include "screens/map_screen.h"
#include "screens/menu_dates.h"
#include "screens/popup.h"
#include "screens/screen_state.h"
#include "screens/skin_screen.h"
#include "services/custom_idn.h"
#include "services/leaderboard.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "shooting/tank_animation.h"

using sf::Color;
using sf::Node;
using sf::Vector2;

Menu* Menu::instance = nullptr;

namespace {

constexpr int kMenuSortingOrder = 20;  // above the HUD and the world map
constexpr int kFreeGemsReward = 50;
constexpr double kBannerDelay = 1.0;  // seconds after creation
// Settings panel: children open one after another, 40 panel units apart.
constexpr float kPanelStep = 40.0f;
constexpr int kPanelColumn = 4;  // switches one above another before a second column
constexpr float kPanelScaleSeconds = 0.15f;
constexpr float kPanelStagger = 0.08f;  // seconds between children
// Panel units are drawn this many canvas units large, so a 36-unit switch is
// a 122-unit tap target and the 40-unit step leaves a small gap.
constexpr float kPanelUnit = 3.4f;

// Where the menu's parts sit on a tall canvas and on a wide one, reference
// pixels from the top edge. A tall canvas keeps the top right corner for the
// settings button (centre 212 down) and the HUD's gem counter (287..383
// down), so the title and the settings column start below the counter; a
// wide one has room for the title beside them, and opens the column beside
// the counter instead of down over the buttons on the right edge.
// Without the world map under the menu, the HUD's level label takes the top
// row's middle, and a wide canvas's title goes below it.
constexpr float kTitleDownTall = 540, kTitleDownWide = 205, kTitleDownWideUnderLabel = 410;
constexpr float kSettingsRowDown = 212;       // the settings button's centre
constexpr float kSettingsSize = 140;          // above the gem counter, under the top 6 %
constexpr float kFirstSwitchDownTall = 485;   // clear of the gem counter
constexpr float kSwitchesAsideWide = 381;     // column centre from the side edge
constexpr float kSwitchesUnderTall = 120;     // under the settings button
constexpr float kFreeGemsHeightTall = 0.5f;   // anchor, fraction of the height
constexpr float kFreeGemsHeightWide = 0.58f;  // clear of the skins button below

void FadeFromBlack() {
  if (BlinkEffect::instance) BlinkEffect::instance->ActivateBlinkEffect();
}

// The moved-buttons variant: its own copies of the settings and GDPR buttons.
bool MovedButtons() {
  GameState* gm = Game();
  return gm && gm->isV110_PositionsOfButton;
}

sf::PublisherSdk& Sdk() { return sf::Services::Get().sdk; }

}  // namespace

Menu* Menu::Instance() {
  if (!instance && sf::Engine::instance) instance = sf::Engine::Get().FindObjectOfType<Menu>();
  return instance;
}

// ---- creation -------------------------------------------------------------------

void Menu::Awake() {
  AssignInstance();
  RecordLaunch();
  SetVolumeBtn();
  SetHapticBtn();
  SetMotionBtn();

  sf::Ref<Menu> self(this);
  Sdk().RequestGdprApplicability([self](bool applies) {
    if (!self) return;
    sf::SetActiveIfPresent(MovedButtons() ? self->GDPRBtnObjAB : self->GDPRBtnObj, applies);
  });
  Invoke("EnableBanner", kBannerDelay);

  GameState* gm = Game();
  if (gm && gm->isV15_RedoTapStart && PlayBtnObj) {
    // Play on a completed tap instead of the authored press trigger.
    if (auto* button = PlayBtnObj->GetComponent<sf::Button>()) {
      button->onClick.RemoveAllListeners();
      button->onClick.AddListener([] {
        if (Menu::instance) Menu::instance->PlayBtn();
      });
    }
  }
  ApplyLayout();
  PlaceForCanvasShape();
  EnableObj(true);
}

void Menu::RecordLaunch() {
  const MenuDates::TimePoint now = sf::Engine::Get().Now();
  const std::string nowText = MenuDates::FormatIso8601Utc(now);
  if (SavedKeys::FirstTimeGameOpen.Get() == 0) {
    SavedKeys::FirstTimeGameOpen.Set(1);
    SavedKeys::LastDateTime.Set(nowText);
    SavedKeys::Haptic.Set(0);  // vibration starts switched off for new players
  }
  std::optional<MenuDates::TimePoint> last = now;
  if (SavedKeys::LastDateTime.Exists()) {
    const std::string stored = SavedKeys::LastDateTime.Get();
    last = MenuDates::ParseStoredDate(stored);
    if (!last)
      sf::Log::Error("saved setting \"LastDateTime\" holds \"" + stored +
                     "\", not a date; the days-in-a-row count is left as it is");
  }
  const int days = SavedKeys::PlayDaysInRow.Get();
  const int next = MenuDates::NextPlayDaysInRow(days, last, now);
  if (next != days || !SavedKeys::PlayDaysInRow.Exists()) SavedKeys::PlayDaysInRow.Set(next);
  SavedKeys::LastDateTime.Set(nowText);
}

void Menu::ApplyLayout() {
  GameState* gm = Game();
  const bool ab = gm && gm->isV110_PositionsOfButton;
  const bool newUi = gm && gm->isV114_MainMenuUI;
  sf::SetActiveIfPresent(LeaderboardBtnObj, false);
  sf::SetActiveIfPresent(LeaderboardBtnObjAB, false);
  sf::SetActiveIfPresent(SkinsBtnObj, !ab);
  sf::SetActiveIfPresent(SkinsBtnObjAB, ab);
  Node* skins = ab ? SkinsBtnObjAB.get() : SkinsBtnObj.get();
  ExclimationObj = skins ? skins->Find("ExclamationMark") : nullptr;

  sf::SetActiveIfPresent(OldUIPlayBtnObj, !newUi);
  sf::SetActiveIfPresent(OldUISettingsBtnObj, !newUi);
  sf::SetActiveIfPresent(OldUISkinBtnObj, !newUi);
  sf::SetActiveIfPresent(NewUIPlayBtnObj, newUi);
  sf::SetActiveIfPresent(NewUISettingsBtnObj, newUi);
  sf::SetActiveIfPresent(NewUISkinBtnObj, newUi);
  sf::SetActiveIfPresent(WhiteGradientObj, newUi);
  if (newUi && NewUISkinBtnObj) ExclimationObj = NewUISkinBtnObj->Find("ExclamationMark");
  PlayBtnObj = newUi ? NewUIPlayBtnObj : OldUIPlayBtnObj;
  AssignSkinsButtonRoles();

  sf::SetActiveIfPresent(ABTestBtn, applicationIdentifier != kReleaseIdentifier);
  sf::SetActiveIfPresent(
      MapBtn, gm && (gm->isV112_MapScreen_HomeBtn || gm->isV112_MapScreen_WorldOver_CloundAnimation));
}

bool Menu::IsCanvasWide() const {
  const sf::Engine::Device& d = sf::Engine::Get().device;
  return d.screenWidth > d.screenHeight;
}

int Menu::CanvasShape() const {
  GameState* gm = Game();
  const bool mapUnder = gm && gm->isV112_MapScreen_AsMainMenu;
  return (IsCanvasWide() ? 1 : 0) | (mapUnder ? 2 : 0);
}

void Menu::PlaceForCanvasShape() {
  placedShape_ = CanvasShape();
  const bool wide = (placedShape_ & 1) != 0;
  const bool mapUnder = (placedShape_ & 2) != 0;
  const float titleDown = !wide ? kTitleDownTall : mapUnder ? kTitleDownWide : kTitleDownWideUnderLabel;
  for (Node* n : {TitleObj.get(), WhiteGradientObj.get()}) {
    if (auto* rect = n ? n->GetComponent<sf::UIRect>() : nullptr) rect->SetAnchoredPosition({0, -titleDown});
  }
  if (auto* rect = FreeGemsBtnObj ? FreeGemsBtnObj->GetComponent<sf::UIRect>() : nullptr) {
    rect->anchorMin.y = rect->anchorMax.y = wide ? kFreeGemsHeightWide : kFreeGemsHeightTall;
  }
  for (Node* panel :
       {SettingsPanel.get(), SettingsPanelAB.get(), NewUISettingsPanel.get(), NewUISettingsPanelAB.get()})
    PlaceSettingsPanel(panel);
}

// The switches stand kPanelStep apart in the panel's own units, the first one
// step below its origin; the origin goes where that puts them clear of the
// top corner's button and counter.
void Menu::PlaceSettingsPanel(Node* panel) const {
  auto* rect = panel ? panel->GetComponent<sf::UIRect>() : nullptr;
  if (!rect) return;
  const float inward = rect->anchorMin.x > 0.5f ? -1.0f : 1.0f;  // away from the panel's edge
  const float step = kPanelStep * kPanelUnit;
  if (IsCanvasWide())
    rect->SetAnchoredPosition({inward * kSwitchesAsideWide, -kSettingsRowDown + step});
  else
    rect->SetAnchoredPosition({inward * kSwitchesUnderTall, -kFirstSwitchDownTall + step});
}

void Menu::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Menu::AssignInstance() {
  if (!instance) instance = this;
}

// ---- showing ----------------------------------------------------------------------

void Menu::EnableObj(bool isEnable) {
  shown_ = isEnable;
  if (CanvasObj) CanvasObj->SetActive(isEnable);
  GameState* gm = Game();
  if (gm && gm->isV114_MainMenuUI) {
    // The new-style panels carry their own crosses.
    auto cross = [](Node* panel, const char* path) -> Node* { return panel ? panel->Find(path) : nullptr; };
    SettingsPanel = NewUISettingsPanel;
    SettingsPanelAB = NewUISettingsPanelAB;
    VolumeCross = cross(SettingsPanel.get(), "SoundBtn/Cross");
    VolumeCrossAB = cross(SettingsPanelAB.get(), "SoundBtn/Cross");
    HapticCross = cross(SettingsPanel.get(), "HapticBtn/Cross");
    HapticCrossAB = cross(SettingsPanelAB.get(), "HapticBtn/Cross");
    SetVolumeBtn();
    SetHapticBtn();
    SetMotionBtn();
  }
  sf::SetActiveIfPresent(ExclimationObj, false);
  if (AnySkinUnlockable()) sf::SetActiveIfPresent(ExclimationObj, true);
  if (isEnable)
    Sdk().ShowCrossPromo();
  else
    Sdk().HideCrossPromo();
}

bool Menu::AnySkinUnlockable() {
  // The cannon selection answers this, and may unlock achievement skins while
  // asking.
  CannonSelectionScreen* selection = CannonSelectionScreen::Instance();
  if (!selection) return false;
  for (bool unlockable : selection->CheckForUnlock())
    if (unlockable) return true;
  return false;
}

bool Menu::IsShown() { return shown_; }

// ---- play ---------------------------------------------------------------------------

void Menu::PlayBtn() {
  GameState* gm = Game();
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
  if (gm) FlowRequests::StartGameFromMenu();
}

// ---- settings -------------------------------------------------------------------------

Node* Menu::ActiveSettingsPanel() const {
  GameState* gm = Game();
  return (gm && gm->isV110_PositionsOfButton) ? SettingsPanelAB.get() : SettingsPanel.get();
}

bool Menu::IsSettingsOpen() const {
  Node* p = ActiveSettingsPanel();
  return p && p->activeSelf();
}

void Menu::SettingsBtn() {
  Node* p = ActiveSettingsPanel();
  if (!p) return;
  if (p->activeSelf()) {
    CloseSettingsBtn();
    return;
  }
  PlaceSettingsPanel(p);
  p->SetActive(true);
  // A column holds kPanelColumn switches (more would reach the buttons under
  // the panel on a tall screen); the next ones fill a column further inward,
  // from its bottom up (its top would meet the top row's backdrop).
  const auto* panelRect = p->GetComponent<sf::UIRect>();
  const float inward = panelRect && panelRect->anchorMin.x > 0.5f ? -1.0f : 1.0f;
  int placed = 0;
  for (size_t i = 0; i < p->children().size(); ++i) {
    Node* child = p->children()[i].get();
    sf::DOTween::Kill(child);
    child->DOScale(sf::Vector3::one(), kPanelScaleSeconds)
        .SetDelay(kPanelStagger * static_cast<float>(i))
        .SetEase(sf::Ease::Linear);
    if (!child->activeSelf()) continue;  // keeps its place and its delay slot
    const int column = placed / kPanelColumn, row = placed % kPanelColumn;
    const sf::Vector2 at{inward * kPanelStep * static_cast<float>(column),
                         -kPanelStep * static_cast<float>(column == 0 ? row + 1 : kPanelColumn - row)};
    if (auto* rect = child->GetComponent<sf::UIRect>())
      rect->SetAnchoredPosition(at);
    else
      child->SetLocalPosition({at.x, at.y, 0});
    ++placed;
  }
}

void Menu::CloseSettingsBtn() {
  Node* p = ActiveSettingsPanel();
  if (!p) return;
  p->SetActive(false);
  for (const auto& child : p->children()) {
    sf::DOTween::Kill(child.get());
    child->SetLocalScale(sf::Vector3::zero());
  }
}

void Menu::VolumeBtn() {
  SavedKeys::Sound.Set(SavedKeys::Sound.Get() == 1 ? 0 : 1);
  SetVolumeBtn();
}

void Menu::SetVolumeBtn() {
  sf::SetActiveIfPresent(MovedButtons() ? VolumeCrossAB : VolumeCross, SavedKeys::Sound.Get() != 1);
}

void Menu::HapticBtn() {
  SavedKeys::Haptic.Set(SavedKeys::Haptic.Get() == 1 ? 0 : 1);
  SetHapticBtn();
}

void Menu::SetHapticBtn() {
  sf::SetActiveIfPresent(MovedButtons() ? HapticCrossAB : HapticCross, SavedKeys::Haptic.Get() != 1);
}

void Menu::MotionBtn() {
  SavedKeys::ReduceMotion.Set(SavedKeys::ReduceMotion.Get() == 0 ? 1 : 0);
  SetMotionBtn();
}

void Menu::SetMotionBtn() {
  for (Node* panel :
       {SettingsPanel.get(), SettingsPanelAB.get(), NewUISettingsPanel.get(), NewUISettingsPanelAB.get()})
    if (Node* cross = panel ? panel->Find("MotionBtn/Cross") : nullptr)
      cross->SetActive(SavedKeys::ReduceMotion.Get() != 0);
}

// ---- other buttons -----------------------------------------------------------------------

void Menu::GDPRBtn() {
  Sdk().HideCrossPromo();
  Sdk().ShowGDPRSettings([] { sf::Services::Get().sdk.ShowCrossPromo(); });
}

void Menu::BallSkinBtn() {
  GameState* gm = Game();
  CannonSelectionScreen* selection = CannonSelectionScreen::Instance();
  if (gm && gm->isV17_AnimalSkins && selection) {
    if (CanvasObj) CanvasObj->SetActive(false);
    selection->ActivateCannonSelection(true);
  } else if (ComingSoonScreen* soon = ComingSoonScreen::Instance()) {
    soon->EnableScreen(true);
  }
  Sdk().HideCrossPromo();
}

// The exclamation mark tells that a cannon skin can be had, so the button
// that carries it in the active layout opens the cannon selection and says
// so; the other skins button on screen opens the tower preview.
void Menu::AssignSkinsButtonRoles() {
  const Node* marked = ExclimationObj ? ExclimationObj->parent() : nullptr;
  const std::string skins = LocalizationManager::Lookup("SKINS");
  const std::string towers = LocalizationManager::Lookup("TOWERS");
  for (Node* b : {SkinsBtnObj.get(), SkinsBtnObjAB.get(), OldUISkinBtnObj.get(), NewUISkinBtnObj.get()}) {
    if (!b) continue;
    if (Node* label = b->Find("Label"))
      if (auto* text = label->GetComponent<sf::Text>()) text->text = b == marked ? skins : towers;
  }
}

void Menu::SkinsButtonClick(const Node* pressed) {
  const Node* marked = ExclimationObj ? ExclimationObj->parent() : nullptr;
  if (pressed && pressed == marked)
    BallSkinBtn();
  else
    SkinBtn();
}

void Menu::SkinBtn() {
  EnableObj(false);
  if (SkinScreen::instance) SkinScreen::instance->EnableScreen(true);
}

void Menu::LeaderboardBtn() {
  if (Leaderboard::instance) Leaderboard::instance->ShowLeaderboard();
}

void Menu::RateBtn() { sf::Services::Get().urls.OpenUrl(Custom_IDN::GooglePlay_Store_Link); }

void Menu::ReplayBtn() { sf::Services::Get().bugReport.SaveReplay(); }

void Menu::EnableBanner() {
  Sdk().ShowBanner([](float) { sf::Log::Info("Banner Displayed"); });
}

void Menu::ShowRewardedVideoAdForGems() {
  sf::Ref<Menu> self(this);
  Sdk().ShowRewardedVideo([self](bool success) {
    if (self) self->SuccessRewardedVideoAd(success);
  });
}

void Menu::SuccessRewardedVideoAd(bool _isSuccess) {
  if (!_isSuccess) return;
  SavedKeys::Gem.Add(kFreeGemsReward);
  if (HUD_Manager::instance) HUD_Manager::instance->UpdateGemText();
}

void Menu::MapScreenBtn() {
  EnableObj(false);
  if (HUD_Manager::instance) HUD_Manager::instance->EnableScreen(false);
  if (MapScreen::instance) MapScreen::instance->EnableScreen(SavedKeys::CurrentLevel.Get());
}

void Menu::RightBtnClick() {
  SavedKeys::CurrentLevel.Add(1);
  FlowRequests::InitiateGame();
}

void Menu::LeftBtnClick() {
  // Never below level 1: level 0 has no world part and no base on the map.
  const int level = SavedKeys::CurrentLevel.Get();
  if (level <= 1) return;
  SavedKeys::CurrentLevel.Set(level - 1);
  FlowRequests::InitiateGame();
}

void Menu::ABTestBtnClick() {
  Sdk().HideCrossPromo();
  if (ABTestScreen::instance) ABTestScreen::instance->EnableScreen(true);
}

// ---- back -------------------------------------------------------------------------------

bool Menu::BackBtn() { return BackKey::Press(); }

void Menu::Update() {
  if (placedShape_ != CanvasShape()) PlaceForCanvasShape();
  if (sf::Input::backPressed()) BackBtn();
}

void Menu::Reflect(sf::Reflector& r) {
  r.Field("PlayBtnObj", PlayBtnObj);
  r.Field("CanvasObj", CanvasObj);
  r.Field("ExclimationObj", ExclimationObj);
  r.Field("SettingsPanel", SettingsPanel);
  r.Field("SettingsPanelAB", SettingsPanelAB);
  r.Field("VolumeCross", VolumeCross);
  r.Field("VolumeCrossAB", VolumeCrossAB);
  r.Field("HapticCross", HapticCross);
  r.Field("HapticCrossAB", HapticCrossAB);
  r.Field("GDPRBtnObj", GDPRBtnObj);
  r.Field("GDPRBtnObjAB", GDPRBtnObjAB);
  r.Field("LeaderboardBtnObj", LeaderboardBtnObj);
  r.Field("LeaderboardBtnObjAB", LeaderboardBtnObjAB);
  r.Field("SkinsBtnObj", SkinsBtnObj);
  r.Field("SkinsBtnObjAB", SkinsBtnObjAB);
  r.Field("ABTestBtn", ABTestBtn);
  r.Field("MapBtn", MapBtn);
  r.Field("OldUIPlayBtnObj", OldUIPlayBtnObj);
  r.Field("OldUISettingsBtnObj", OldUISettingsBtnObj);
  r.Field("OldUISkinBtnObj", OldUISkinBtnObj);
  r.Field("NewUIPlayBtnObj", NewUIPlayBtnObj);
  r.Field("NewUISettingsBtnObj", NewUISettingsBtnObj);
  r.Field("NewUISkinBtnObj", NewUISkinBtnObj);
  r.Field("NewUISettingsPanel", NewUISettingsPanel);
  r.Field("NewUISettingsPanelAB", NewUISettingsPanelAB);
  r.Field("WhiteGradientObj", WhiteGradientObj);
  r.Field("FreeGemsBtnObj", FreeGemsBtnObj);
  r.Field("applicationIdentifier", applicationIdentifier);
  r.Call("EnableObj", [this](const sf::CallArgs& a) { EnableObj(a.Bool(0)); });
  r.Call("PlayBtn", [this] { PlayBtn(); });
  r.Call("SettingsBtn", [this] { SettingsBtn(); });
  r.Call("CloseSettingsBtn", [this] { CloseSettingsBtn(); });
  r.Call("VolumeBtn", [this] { VolumeBtn(); });
  r.Call("SetVolumeBtn", [this] { SetVolumeBtn(); });
  r.Call("HapticBtn", [this] { HapticBtn(); });
  r.Call("SetHapticBtn", [this] { SetHapticBtn(); });
  r.Call("MotionBtn", [this] { MotionBtn(); });
  r.Call("SkinBtn", [this] { SkinBtn(); });
  r.Call("BallSkinBtn", [this] { BallSkinBtn(); });
  r.Call("LeaderboardBtn", [this] { LeaderboardBtn(); });
  r.Call("RateBtn", [this] { RateBtn(); });
  r.Call("ReplayBtn", [this] { ReplayBtn(); });
  r.Call("GDPRBtn", [this] { GDPRBtn(); });
  r.Call("EnableBanner", [this] { EnableBanner(); });
  r.Call("ShowRewardedVideoAdForGems", [this] { ShowRewardedVideoAdForGems(); });
  r.Call("SuccessRewardedVideoAd", [this](const sf::CallArgs& a) { SuccessRewardedVideoAd(a.Bool(0)); });
  r.Call("MapScreenBtn", [this] { MapScreenBtn(); });
  r.Call("RightBtnClick", [this] { RightBtnClick(); });
  r.Call("LeftBtnClick", [this] { LeftBtnClick(); });
  r.Call("ABTestBtnClick", [this] { ABTestBtnClick(); });
  r.Call("AssignInstance", [this] { AssignInstance(); });
  r.Call("BackBtn", [this] { BackBtn(); });
  r.Computed("backOnTop", [] {
    std::string quoted = "\"";  // appended piece by piece: GCC 12 misreports the + chain (-Wrestrict)
    quoted += BackKey::OnTop();
    quoted += '"';
    return quoted;
  });
}

// ---- the authored menu ---------------------------------------------------------------------

namespace {

const Color kNewPlayColor = Color::FromBytes(88, 204, 72);
const Color kNewPlayOutline{0.08f, 0.3f, 0.05f, 0.7f};
const Color kSkinColor = Color::FromBytes(178, 92, 240);
const Color kGemColor = Color::FromBytes(40, 200, 220);
const Color kCrossColor = Color::FromBytes(235, 40, 50);
const Color kTestColor = Color::FromBytes(90, 90, 110, 200);

sf::RectSpec At(Vector2 anchor, Vector2 size, Vector2 offset = {}) {
  return {.anchorMin = anchor, .anchorMax = anchor, .position = offset, .size = size};
}

template <class F>
sf::Button* Button(const char* name, Node* parent, const sf::RectSpec& rect, Color face, std::string caption,
                   float fontSize, Color outline, Menu* menu, F handler, float radius = -1) {
  sf::Button* b =
      UiLook::CreateButton(name, parent, rect, face, std::move(caption), fontSize, outline, radius);
  sf::Ref<Menu> self(menu);
  b->onClick.AddListener([self, handler] {
    if (self) (self.get()->*handler)();
  });
  return b;
}

// The red badge with "!" on a skins button, hidden until a skin can be had.
void AddExclamation(Node* button, Vector2 size) {
  const float d = size.y * 0.42f;
  Node* mark = sf::UI::CreateNode(
      "ExclamationMark", button,
      {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .position = {-d * 0.25f, -d * 0.25f}, .size = {d, d}});
  auto* dot = mark->AddComponent<sf::Image>();
  dot->sprite = sf::SpriteKind::kCircle;
  dot->color = kCrossColor;
  dot->raycastTarget = false;
  Node* label = sf::UI::CreateNode("Label", mark);
  label->GetComponent<sf::UIRect>()->Stretch();
  UiLook::AddLabel(label, "!", d * 0.8f);
  mark->SetActive(false);
}

// What a switch shows while it is off: its icon dimmed under a veil of the
// button's face and a red badge with a cross on the lower right corner of the
// round button (36 units), outside the icon's box (the vibration icon's
// shake marks reach 11.5 out and 7.5 down), so the icon stays whole.
Node* AddCross(Node* button, Color face) {
  Node* cross = sf::UI::CreateNode("Cross", button);
  cross->GetComponent<sf::UIRect>()->Stretch();
  Node* veil = sf::UI::CreateNode("Veil", cross);
  veil->GetComponent<sf::UIRect>()->Stretch();
  auto* dim = veil->AddComponent<sf::Image>();
  dim->sprite = sf::SpriteKind::kCircle;
  dim->color = Color{face.r, face.g, face.b, 0.5f};
  dim->raycastTarget = false;
  Node* badge = sf::UI::CreateNode("Badge", cross, At({0.5f, 0.5f}, {14, 14}, {14.5f, -14.5f}));
  auto* disc = badge->AddComponent<sf::Image>();
  disc->sprite = sf::SpriteKind::kCircle;
  disc->color = kCrossColor;
  disc->raycastTarget = false;
  Node* rim = sf::UI::CreateNode("Rim", badge);
  rim->GetComponent<sf::UIRect>()->Stretch();
  auto* ring = rim->AddComponent<sf::Image>();
  ring->sprite = sf::SpriteKind::kRing;
  ring->ringWidth = 1.5f;
  ring->color = Color::white();
  ring->raycastTarget = false;
  Node* mark = sf::UI::CreateNode("Mark", badge);
  mark->GetComponent<sf::UIRect>()->Stretch();
  UiLook::AddLabel(mark, "\u2715", 9, Color::white(), Color::clear(), 0)->bestFit = false;
  cross->SetActive(false);
  return cross;
}

struct PanelParts {
  Node* panel = nullptr;
  Node* volumeCross = nullptr;
  Node* hapticCross = nullptr;
};

// A settings panel under a settings button: its children (sound, vibration,
// rate) are drawn kPanelUnit times their size and open downwards.
PanelParts BuildPanel(const char* name, Node* canvas, Vector2 anchor, Vector2 offset, Color face,
                      Menu* menu) {
  PanelParts parts;
  Node* panel = sf::UI::CreateNode(name, canvas, At(anchor, {0, 0}, offset));
  panel->SetLocalScale({kPanelUnit, kPanelUnit, 1});
  auto child = [&](const char* childName, const char* glyph, void (Menu::*handler)()) {
    sf::Button* b = Button(childName, panel, At({0.5f, 0.5f}, {36, 36}), face, glyph, 19,
                           {0.05f, 0.1f, 0.3f, 0.7f}, menu, handler);
    b->node()->SetLocalScale(sf::Vector3::zero());
    if (auto* label = b->node()->Find("Label")) {
      if (auto* text = label->GetComponent<sf::Text>()) text->outlineWidth = 1.5f;
    }
    return b->node();
  };
  parts.volumeCross = AddCross(child("SoundBtn", "\u266B", &Menu::VolumeBtn), face);
  // Vibration: a small phone between two pairs of shake marks.
  Node* haptic = child("HapticBtn", "", &Menu::HapticBtn);
  // Drawn inside the round button's inner circle (radius 13 of 18) so the
  // shake marks never touch its rim.
  Node* phone = sf::UI::CreateNode("Phone", haptic, At({0.5f, 0.5f}, {9, 15}));
  auto* body = phone->AddComponent<sf::Panel>();
  body->color = Color::white();
  body->cornerRadius = 2;
  body->raycastTarget = false;
  Node* screen = sf::UI::CreateNode("Screen", phone, At({0.5f, 0.5f}, {6, 10}));
  auto* glass = screen->AddComponent<sf::Image>();
  glass->color = face;
  glass->raycastTarget = false;
  for (float side : {-1.0f, 1.0f}) {
    Node* marks = sf::UI::CreateNode(side < 0 ? "ShakeLeft" : "ShakeRight", haptic,
                                     At({0.5f, 0.5f}, {6, 15}, {side * 8.5f, 0}));
    sf::Text* t =
        UiLook::AddLabel(marks, side < 0 ? "(" : ")", 11, Color::white(), {0.05f, 0.1f, 0.3f, 0.7f}, 1);
    t->bestFit = false;
  }
  parts.hapticCross = AddCross(haptic, face);
  // Motion: a wave arrow, crossed out while motion is reduced.
  AddCross(child("MotionBtn", "\u219D", &Menu::MotionBtn), face);
  child("RateBtn", "\u2605", &Menu::RateBtn);
  if (sf::Services::Get().bugReport.CanSaveReplay()) child("ReplayBtn", "\u2B07", &Menu::ReplayBtn);
  // Sound and vibration are switches: they click as switches do.
  for (const char* toggle : {"SoundBtn", "HapticBtn", "MotionBtn"})
    if (Node* n = panel->Find(toggle))
      if (auto* b = n->GetComponent<sf::Button>()) b->clickSound = sf::ClickSound::kToggle;
  panel->SetActive(false);
  parts.panel = panel;
  return parts;
}

}  // namespace

void BuildMenu() {
  auto* menu = sf::Engine::Get().FindObjectOfType<Menu>();
  if (!menu) {
    sf::Log::Error("BuildMenu: no Menu in the scene; no menu built");
    return;
  }
  Node* canvas = Node::Create("MenuCanvas", menu->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kMenuSortingOrder;
  menu->CanvasObj = canvas;

  // New-style backdrop: a soft white card behind the title.
  // Narrow enough to stay clear of the settings column under the top right
  // button on a tall canvas.
  Node* gradient =
      sf::UI::CreateNode("WhiteGradient", canvas, At({0.5f, 1}, {680, 250}, {0, -kTitleDownTall}));
  auto* glow = gradient->AddComponent<sf::Panel>();
  glow->color = Color{1, 1, 1, 0.35f};
  glow->cornerRadius = 110;
  glow->shadow = true;
  glow->shadowColor = Color{1, 1, 1, 0.3f};
  glow->shadowOffset = {0, 0};
  glow->shadowSoftness = 60;
  glow->raycastTarget = false;
  menu->WhiteGradientObj = gradient;

  Node* title = UiLook::CreateLabel("Title", canvas, At({0.5f, 1}, {600, 200}, {0, -kTitleDownTall}),
                                    "SLABFALL", 150, Color::white(), {0.12f, 0.1f, 0.35f, 0.75f}, 12);
  title->GetComponent<sf::Text>()->wrap = false;
  menu->TitleObj = title;

  const std::string play = LocalizationManager::Lookup("PLAY");
  menu->OldUIPlayBtnObj = Button("PlayBtn", canvas, At({0.5f, 0.2f}, {640, 230}), UiLook::kOrangeFace, play,
                                 118, UiLook::kOrangeOutline, menu, &Menu::PlayBtn)
                              ->node();
  menu->NewUIPlayBtnObj = Button("PlayBtn", canvas, At({0.5f, 0.17f}, {720, 240}), kNewPlayColor,
                                 "\u25B6 " + play, 112, kNewPlayOutline, menu, &Menu::PlayBtn, 60)
                              ->node();

  // Settings: classic round button top left, new-style square top right.
  menu->OldUISettingsBtnObj =
      Button("SettingsBtn", canvas, At({0, 1}, {kSettingsSize, kSettingsSize}, {120, -kSettingsRowDown}),
             UiLook::kBlueFace, "\u2699", 96, UiLook::kBlueOutline, menu, &Menu::SettingsBtn)
          ->node();
  menu->NewUISettingsBtnObj =
      Button("SettingsBtn", canvas, At({1, 1}, {kSettingsSize, kSettingsSize}, {-120, -kSettingsRowDown}),
             UiLook::kBlueFace, "\u2699", 96, UiLook::kBlueOutline, menu, &Menu::SettingsBtn, 40)
          ->node();
  PanelParts classic = BuildPanel("SettingsPanel", canvas, {0, 1}, {120, -230}, UiLook::kBlueFace, menu);
  PanelParts classicAB = BuildPanel("SettingsPanelAB", canvas, {0, 1}, {120, -230}, kSkinColor, menu);
  PanelParts fresh = BuildPanel("NewUISettingsPanel", canvas, {1, 1}, {-120, -230}, UiLook::kBlueFace, menu);
  PanelParts freshAB = BuildPanel("NewUISettingsPanelAB", canvas, {1, 1}, {-120, -230}, kSkinColor, menu);
  menu->SettingsPanel = classic.panel;
  menu->SettingsPanelAB = classicAB.panel;
  menu->VolumeCross = classic.volumeCross;
  menu->HapticCross = classic.hapticCross;
  menu->VolumeCrossAB = classicAB.volumeCross;
  menu->HapticCrossAB = classicAB.hapticCross;
  menu->NewUISettingsPanel = fresh.panel;
  menu->NewUISettingsPanelAB = freshAB.panel;

  // Skins: the layout's cannon button on the left edge (classic) or the right
  // edge (AB); the style's tower-skin button beside play.
  const std::string skins = LocalizationManager::Lookup("SKINS");
  const Vector2 skinSize{240, 170};
  const std::string towers = LocalizationManager::Lookup("TOWERS");
  auto skinButton = [&](const char* name, const sf::RectSpec& rect, void (Menu::*handler)(), Color face) {
    sf::Button* b = UiLook::CreateButton(name, canvas, rect, face, handler == &Menu::SkinBtn ? towers : skins,
                                         54, UiLook::kBlueOutline, 44);
    Node* n = b->node();
    sf::Ref<Menu> self(menu);
    sf::Ref<Node> pressed(n);
    b->onClick.AddListener([self, pressed] {
      if (self) self.get()->SkinsButtonClick(pressed.get());
    });
    if (auto* label = n->Find("Label")) label->GetComponent<sf::UIRect>()->Stretch({14, 10}, {-14, -10});
    AddExclamation(n, skinSize);
    return n;
  };
  menu->SkinsBtnObj =
      skinButton("SkinsBtn", At({0, 0.36f}, skinSize, {150, 0}), &Menu::BallSkinBtn, kSkinColor);
  menu->SkinsBtnObjAB =
      skinButton("SkinsBtnAB", At({1, 0.36f}, skinSize, {-150, 0}), &Menu::BallSkinBtn, kSkinColor);
  menu->OldUISkinBtnObj =
      skinButton("TowerSkinBtn", At({0, 0.5f}, skinSize, {150, 0}), &Menu::SkinBtn, UiLook::kBlueFace);
  menu->NewUISkinBtnObj =
      skinButton("TowerSkinBtnNew", At({0, 0.36f}, skinSize, {150, 0}), &Menu::SkinBtn, UiLook::kBlueFace);
  // With the new style the tower skins take the left edge: the AB cannon
  // button already sits on the right; the classic one moves up to make room.
  menu->SkinsBtnObj->GetComponent<sf::UIRect>()->anchorMin.y = 0.5f;
  menu->SkinsBtnObj->GetComponent<sf::UIRect>()->anchorMax.y = 0.5f;

  // Free gems: a video for 50 gems.
  Node* gems = Button("FreeGemsBtn", canvas, At({1, 0.5f}, {240, 170}, {-150, 0}), kGemColor,
                      LocalizationManager::Lookup("FREE") + "\n+50 \u25C6", 48, {0.0f, 0.25f, 0.35f, 0.7f},
                      menu, &Menu::ShowRewardedVideoAdForGems, 44)
                   ->node();
  if (auto* label = gems->Find("Label")) label->GetComponent<sf::UIRect>()->Stretch({12, 8}, {-12, -8});
  menu->FreeGemsBtnObj = gems;

  // Privacy (shown only when the rules apply), leaderboard (never shown), map.
  menu->GDPRBtnObj = Button("GDPRBtn", canvas, At({0, 0}, {120, 120}, {100, 150}), kTestColor, "i", 70,
                            UiLook::kBlueOutline, menu, &Menu::GDPRBtn)
                         ->node();
  menu->GDPRBtnObjAB = Button("GDPRBtnAB", canvas, At({1, 0}, {120, 120}, {-100, 150}), kTestColor, "i", 70,
                              UiLook::kBlueOutline, menu, &Menu::GDPRBtn)
                           ->node();
  menu->GDPRBtnObj->SetActive(false);
  menu->GDPRBtnObjAB->SetActive(false);
  menu->LeaderboardBtnObj = Button("LeaderboardBtn", canvas, At({1, 0.64f}, {170, 170}, {-150, 0}),
                                   UiLook::kBlueFace, LocalizationManager::Lookup("LEADERBOARD"), 50,
                                   UiLook::kBlueOutline, menu, &Menu::LeaderboardBtn)
                                ->node();
  menu->LeaderboardBtnObjAB = Button("LeaderboardBtnAB", canvas, At({0, 0.64f}, {170, 170}, {150, 0}),
                                     UiLook::kBlueFace, LocalizationManager::Lookup("LEADERBOARD"), 50,
                                     UiLook::kBlueOutline, menu, &Menu::LeaderboardBtn)
                                  ->node();
  menu->MapBtn = Button("MapBtn", canvas, At({1, 0.64f}, {240, 170}, {-150, 0}), kNewPlayColor,
                        "\u2691 " + LocalizationManager::Lookup("MAP"), 54, kNewPlayOutline, menu,
                        &Menu::MapScreenBtn, 44)
                     ->node();

  // Test buttons of a non-release build: previous and next level, the test screen.
  Node* tests = Button("ABTestBtn", canvas, At({0.5f, 0}, {150, 100}, {0, 70}), kTestColor, "A/B", 44,
                       UiLook::kBlueOutline, menu, &Menu::ABTestBtnClick, 30)
                    ->node();
  Button("LeftBtn", tests, At({0.5f, 0.5f}, {110, 100}, {-150, 0}), kTestColor, "\u25C0", 50,
         UiLook::kBlueOutline, menu, &Menu::LeftBtnClick, 30);
  Button("RightBtn", tests, At({0.5f, 0.5f}, {110, 100}, {150, 0}), kTestColor, "\u25B6", 50,
         UiLook::kBlueOutline, menu, &Menu::RightBtnClick, 30);
  menu->ABTestBtn = tests;

  // The open settings panel draws over every other button.
  for (Node* panel : {classic.panel, classicAB.panel, fresh.panel, freshAB.panel}) panel->SetAsLastSibling();
}

bool ScreenState::MenuShown() { return Menu::instance && Menu::instance->IsShown(); }
