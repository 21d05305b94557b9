// Section index: the invariants · the screens and the controls · the checker:
// endings, liveness, shots, fever leftovers, screens, labels, controls, the
// back key, what is drawn over the HUD.
//
// Words used throughout:
//   attempt   the stretch in which GameManager.canAcceptCall is true: it
//             begins at StartSubLevel or ContinueGame and ends at the first of
//             SubLevelClear, LevelFail or DirectLevelClear (a skip).
//   ending    seen from outside the guard: the analytics events "progression
//             Fail" (a fail) and "progression Complete" (a level clear, or a
//             skip when "CurrentLevel" rises in the same step), or the guard
//             dropping without either (a sub-level clear).
//   covered   a full-screen screen, a pop-up or the slot machine is up, or
//             the window is hidden: the play area cannot take a finger.
//   finger    touch 0 listed in this game step and neither ended nor
//             cancelled ("held"); a lifted finger is still listed, Ended, in
//             the step it lifts, and the game may fire on it then.
//   step      one game step of 1/120 s: every check below runs after each
//             (GameApp::SetStepObserver), however many a displayed frame runs.
#include "app/explorer_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "app/game_app.h"
#include "app/inspect.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_module.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/services/services.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "presentation/hud_manager.h"
#include "presentation/particles_manager.h"
#include "presentation/progression_bar.h"
#include "presentation/shake_effect.h"
#include "rewards/base_manager.h"
#include "rewards/cash_machine.h"
#include "rewards/gem.h"
#include "screens/ab_test_screen.h"
#include "screens/cannon_selection_screen.h"
#include "screens/coming_soon_screen.h"
#include "screens/countinue_screen.h"
#include "screens/level_clear_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "screens/popup.h"
#include "screens/skin_screen.h"
#include "services/prefs_keys.h"
#include "shooting/ball_element.h"
#include "shooting/balls_manager.h"
#include "tower/ring_element.h"
#include "tower/rings_manager.h"

namespace slabfall {

namespace {

// ---- the invariants ------------------------------------------------------------------------

constexpr const char* kOneEnding = "one-ending-per-attempt";
constexpr const char* kSkipOwnLevel = "skip-ends-its-own-level";
constexpr const char* kLevelUpOnce = "level-rises-once-per-clear";
constexpr const char* kCanEnd = "attempt-can-end";
constexpr const char* kFeverEnds = "fever-ends-with-attempt";
constexpr const char* kShakeEnds = "shake-ends-with-attempt";
constexpr const char* kHeldFires = "held-finger-fires";
constexpr const char* kNoFingerNoBall = "no-ball-without-finger";
constexpr const char* kOneScreen = "one-full-screen";
constexpr const char* kTopTakesInput = "top-screen-takes-input";
constexpr const char* kBackClosesTop = "back-closes-top";
constexpr const char* kRewardStands = "reward-stands-while-owed";
constexpr const char* kHitsNotNegative = "hit-counts-never-negative";
constexpr const char* kGemLabel = "gem-label-is-stored-gem";
constexpr const char* kLevelLabel = "level-label-is-stored-level";
constexpr const char* kNoStaleOverlap = "nothing-stale-over-hud";

const std::vector<InvariantInfo> kInvariants = {
    {kOneEnding, "no attempt ends twice, and no ending happens outside an attempt"},
    {kSkipOwnLevel, "a skip ends the level its video was asked for on, never a later one"},
    {kLevelUpOnce, "\"CurrentLevel\" rises by one within 2 s of each level clear, and never otherwise"},
    {kCanEnd, "an uncovered attempt never goes 15 s with no handler taking input and no ending"},
    {kFeverEnds, "from 1.5 s after an ending until input opens again, nothing of a fever is left"},
    {kShakeEnds, "from 1.5 s after an ending until input opens again, the camera's shake is at rest"},
    {kHeldFires, "input open and a finger held for 10 steps: a ball leaves"},
    {kNoFingerNoBall,
     "no ball leaves in a step without a finger listed (not cancelled) or a fever of the attempt"},
    {kOneScreen, "at most one full-screen screen is up (the menu over the map counts as one)"},
    {kTopTakesInput,
     "under a full-screen screen only it (or a pop-up over it) can be tapped; shooting is off"},
    {kBackClosesTop, "back closes the pop-up or closable screen on top, and only that"},
    {kRewardStands, "while an attempt still needs hits, the current base's reward object stands"},
    {kHitsNotNegative, "the hits still needed (HUD and reward object) never go below 0"},
    {kGemLabel, "the HUD's gem label shows the stored \"Gem\""},
    {kLevelLabel, "the HUD's level labels show the stored \"CurrentLevel\" (and the next)"},
    {kNoStaleOverlap, "nothing of a screen that is not up is drawn over the HUD's labels"},
};

// Seconds an ending has to put its fever away (the fireball bar slides out in 0.3 s).
constexpr double kFeverGrace = 1.5;
// Game seconds within which a level clear raises "CurrentLevel" (the clear
// screen comes 1 s after the last reward hit).
constexpr double kLevelUpWithin = 2.0;
// Game seconds an uncovered attempt may spend with nothing taking input: the
// tower rising, the camera's glide, a gather and a fever stream fit well inside.
constexpr double kStuckSeconds = 15.0;
// Game steps a held finger may wait for a shot (the slowest pace is 5).
constexpr int kHeldSteps = 10;
// Game seconds a full-screen screen has been on top before its controls are
// judged: what it replaced may still be sliding away.
constexpr double kScreenSettle = 0.5;
// Game seconds a label may lag behind the store (a count-up, a fade).
constexpr double kLabelGrace = 0.5;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// `get` of a node's activity, by its path from the root.
std::string NodeActive(const sf::Node* n) { return "get node:" + n->path() + ".active"; }

bool Active(const sf::Ref<sf::Node>& n) { return n && n->activeInHierarchy(); }
template <class T>
bool Active(const sf::Ref<T>& c) {
  return c && c->node() && c->node()->activeInHierarchy();
}

// The first ancestor-or-self node that is one of the screens' own nodes.
ScreenId OwnerOf(const sf::Node* n) {
  const sf::Node* hud = HUD_Manager::instance ? HUD_Manager::instance->ScreenObj.get() : nullptr;
  for (const sf::Node* p = n; p; p = p->parent()) {
    if (hud && p == hud) return ScreenId::kHud;
    if (Menu::instance && p == Menu::instance->node()) return ScreenId::kMain;
    if (MapScreen::instance && p == MapScreen::instance->node()) return ScreenId::kMain;
    if (SkinScreen::instance && p == SkinScreen::instance->node()) return ScreenId::kSkin;
    if (CannonSelectionScreen::instance && p == CannonSelectionScreen::instance->node())
      return ScreenId::kCannon;
    if (ABTestScreen::instance && p == ABTestScreen::instance->node()) return ScreenId::kABTest;
    if (LevelClearScreen::instance && p == LevelClearScreen::instance->node()) return ScreenId::kLevelClear;
    if (CountinueScreen::instance && p == CountinueScreen::instance->node()) return ScreenId::kCountinue;
    if (Popup::instance && p == Popup::instance->node()) return ScreenId::kPopup;
    if (ComingSoonScreen::instance && p == ComingSoonScreen::instance->node()) return ScreenId::kComingSoon;
    if (CashMachine::instance && p == CashMachine::instance->node()) return ScreenId::kCashMachine;
  }
  return ScreenId::kNone;
}

// The selectable (button or switch) on a node, when it is one.
sf::Selectable* SelectableOn(sf::Node* n) {
  if (auto* b = n->GetComponent<sf::Button>()) return b;
  if (auto* t = n->GetComponent<sf::Toggle>()) return t;
  return nullptr;
}

// Depth first in child order over the active live scene, as `press` searches it.
void ForEachActive(const std::function<void(sf::Node*)>& visit) {
  std::vector<sf::Node*> stack;
  const auto& roots = sf::Engine::Get().roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    sf::Node* n = stack.back();
    stack.pop_back();
    if (!n->activeSelf() || n->destroyQueued()) continue;
    visit(n);
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
  }
}

bool FeverHandler(const BallsManager& b) {
  return b.thisUpdate == &BallsManager::LiftFinger_FireBall ||
         b.thisUpdate == &BallsManager::StartFiring_Fever ||
         b.thisUpdate == &BallsManager::PowerBallsFire_Auto;
}

bool Gathering() {
  std::string v, e;
  return GetPath("BallsManager.isGathering", &v, &e) && v == "true";
}

// The camera's shake, on the camera manager's node.
ShakeEffect* CameraShake() {
  return CameraManager::instance ? CameraManager::instance->node()->GetComponent<ShakeEffect>() : nullptr;
}

// Fever's recolouring: the current scheme's base or ring colour differs from
// the level's authored one (and equals the boost theme's).
bool BoostColours() {
  ColorManager* cm = ColorManager::instance;
  const ColorClass* authored = cm ? cm->AuthoredScheme() : nullptr;
  if (!authored) return false;
  const ColorClass& now = cm->CurrentColorObj;
  const bool base = !(now.BaseColor == authored->BaseColor) && now.BaseColor == cm->BoostTheme.BaseColor;
  const bool rings = !(now.ColliderParentColor == authored->ColliderParentColor) &&
                     now.ColliderParentColor == cm->BoostTheme.ColliderParentColor;
  return base || rings;
}

// An arc of the rings still in the golden fever's glass material.
bool GoldenArcs() {
  RingsManager* rm = RingsManager::instance;
  if (!rm || !rm->ColliderGlassMat) return false;
  for (const auto& ring : rm->node()->children()) {
    if (!ring->GetComponent<RingElement>()) continue;
    for (const auto& arc : ring->children())
      if (auto* mr = arc->GetComponent<sf::MeshRenderer>(); mr && mr->sharedMaterial == rm->ColliderGlassMat)
        return true;
  }
  return false;
}

bool FingerHeld() {
  if (sf::Input::touchCount() == 0) return false;
  const sf::TouchPhase p = sf::Input::GetTouch(0).phase;
  return p != sf::TouchPhase::Ended && p != sf::TouchPhase::Canceled;
}

bool FingerOverUI() {
  return sf::Input::touchCount() > 0 && sf::UI::IsPointerOverUI(sf::Input::GetTouch(0).fingerId);
}

// The whole number a label shows ("LEVEL 12" → 12), or −1.
long NumberIn(const std::string& text) {
  size_t i = text.find_first_of("0123456789");
  if (i == std::string::npos) return -1;
  return std::strtol(text.c_str() + i, nullptr, 10);
}

// The HUD is on screen and not faded out behind a level-end screen.
bool HudVisible() {
  HUD_Manager* hud = HUD_Manager::instance;
  if (!hud || !Active(hud->ScreenObj)) return false;
  const auto* group = hud->ScreenObj->GetComponent<sf::CanvasGroup>();
  return !group || group->alpha > 0.01f;
}

// Alpha of a graphic as drawn: its colour's, times every canvas group above it.
float DrawnAlpha(const sf::Graphic& g) {
  float a = g.color.a;
  for (const sf::Node* p = g.node(); p; p = p->parent())
    if (const auto* group = p->GetComponent<sf::CanvasGroup>(); group && group->enabled()) a *= group->alpha;
  return a;
}

// A driver line that prints whether the screen is up.
std::string ScreenEvidence(ScreenId id) {
  switch (id) {
    case ScreenId::kMain:
      return "get MapScreen.shown";
    case ScreenId::kSkin:
      return "get SkinScreen.isShown";
    case ScreenId::kCannon:
      return "get CannonSelectionScreen.isShown";
    case ScreenId::kABTest:
      return "get node:ABTestCanvas.active";
    case ScreenId::kLevelClear:
      return "get node:LevelClearCanvas.active";
    case ScreenId::kCountinue:
      return "get node:CountinueCanvas.active";
    case ScreenId::kPopup:
      return "get node:PopupCanvas.active";
    case ScreenId::kComingSoon:
      return "get node:ComingSoonCanvas.active";
    case ScreenId::kCashMachine:
      return "get CashMachine.isShown";
    case ScreenId::kHud:
    case ScreenId::kNone:
      break;
  }
  return "get GameManager.canAcceptCall";
}

// Evidence lines for every screen that is up.
std::vector<std::string> ScreensEvidence(const ScreensUp& s) {
  std::vector<std::string> out;
  for (ScreenId id : {ScreenId::kMain, ScreenId::kSkin, ScreenId::kCannon, ScreenId::kABTest,
                      ScreenId::kLevelClear, ScreenId::kCountinue, ScreenId::kPopup, ScreenId::kComingSoon})
    if (s.Shown(id)) out.push_back(ScreenEvidence(id));
  if (s.menu) out.push_back("get node:MenuCanvas.active");
  return out;
}

bool Overlaps(const sf::Rect& a, const sf::Rect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.xMax() && b.x < a.xMax() &&
         a.y < b.yMax() && b.y < a.yMax();
}

}  // namespace

const std::vector<InvariantInfo>& Invariants() { return kInvariants; }

const char* ReachedName(unsigned bit) {
  static const char* const kNames[kReachedCount] = {"fever stream",
                                                    "fever gather",
                                                    "swallow",
                                                    "boss sub-level",
                                                    "slot machine",
                                                    "sub-level clear",
                                                    "level clear",
                                                    "skip",
                                                    "fail",
                                                    "continue",
                                                    "cannon selection",
                                                    "tower preview",
                                                    "A/B test screen",
                                                    "pop-up",
                                                    "hidden window",
                                                    "restart"};
  for (unsigned i = 0; i < kReachedCount; ++i)
    if (bit == 1u << i) return kNames[i];
  return "?";
}

bool IsInvariant(std::string_view name) {
  return std::any_of(kInvariants.begin(), kInvariants.end(),
                     [&](const InvariantInfo& i) { return name == i.name; });
}

// ---- the screens and the controls ------------------------------------------------------------

const char* ScreenName(ScreenId id) {
  switch (id) {
    case ScreenId::kNone:
      return "none";
    case ScreenId::kMain:
      return "main menu / map";
    case ScreenId::kSkin:
      return "tower preview";
    case ScreenId::kCannon:
      return "cannon selection";
    case ScreenId::kABTest:
      return "A/B test screen";
    case ScreenId::kLevelClear:
      return "level-clear screen";
    case ScreenId::kCountinue:
      return "continue screen";
    case ScreenId::kPopup:
      return "pop-up";
    case ScreenId::kComingSoon:
      return "coming-soon notice";
    case ScreenId::kCashMachine:
      return "slot machine";
    case ScreenId::kHud:
      return "HUD";
  }
  return "?";
}

// A screen is up when it is drawn: its canvas active and not silenced by a
// screen that covers the world (DisableCanvases), and for the world map its
// camera drawing. A screen that only believes itself shown while another
// covers it (the menu under the cannon selection) is not up.
namespace {

bool CanvasDrawn(const sf::Ref<sf::Node>& n) {
  if (!Active(n)) return false;
  const auto* c = n->GetComponent<sf::Canvas>();
  return !c || c->enabled();
}

bool MapDrawn() {
  MapScreen* map = MapScreen::instance;
  if (!map || !map->IsShown()) return false;
  MapCamera* cam = MapCamera::instance;
  if (!cam || !cam->thisCamera) return true;
  const sf::Camera& c = *cam->thisCamera;
  return c.isActiveAndEnabled() && c.cullingMask != 0;
}

}  // namespace

ScreensUp ReadScreens() {
  ScreensUp s;
  if (Menu* menu = Menu::instance) {
    s.menu = menu->IsShown() && (!menu->CanvasObj || CanvasDrawn(menu->CanvasObj));
    s.settings = s.menu && menu->IsSettingsOpen();
  }
  s.map = MapDrawn();
  s.skin = SkinScreen::instance && SkinScreen::instance->IsShown();
  s.cannon = CannonSelectionScreen::instance && CannonSelectionScreen::instance->IsShown();
  s.abTest = ABTestScreen::instance && ABTestScreen::instance->IsShown();
  s.levelClear = LevelClearScreen::instance && LevelClearScreen::instance->IsShown();
  s.countinue = CountinueScreen::instance && CountinueScreen::instance->IsShown();
  s.popup = Popup::instance && Popup::instance->IsShown();
  s.comingSoon = ComingSoonScreen::instance && ComingSoonScreen::instance->IsShown();
  s.cashMachine = CashMachine::instance && CashMachine::instance->IsShown();
  return s;
}

int ScreensUp::FullCount() const { return (menu || map) + skin + cannon + abTest + levelClear + countinue; }

// In drawing order, lowest first: map 15, menu 20, preview 24, selection 25,
// level end 30, test screen 40.
ScreenId ScreensUp::TopFull() const {
  if (abTest) return ScreenId::kABTest;
  if (countinue) return ScreenId::kCountinue;
  if (levelClear) return ScreenId::kLevelClear;
  if (cannon) return ScreenId::kCannon;
  if (skin) return ScreenId::kSkin;
  if (menu || map) return ScreenId::kMain;
  return ScreenId::kNone;
}

bool ScreensUp::Shown(ScreenId id) const {
  switch (id) {
    case ScreenId::kMain:
      return menu || map;
    case ScreenId::kSkin:
      return skin;
    case ScreenId::kCannon:
      return cannon;
    case ScreenId::kABTest:
      return abTest;
    case ScreenId::kLevelClear:
      return levelClear;
    case ScreenId::kCountinue:
      return countinue;
    case ScreenId::kPopup:
      return popup;
    case ScreenId::kComingSoon:
      return comingSoon;
    case ScreenId::kCashMachine:
      return cashMachine;
    case ScreenId::kHud:
      return HudVisible();
    case ScreenId::kNone:
      return false;
  }
  return false;
}

std::string ScreensUp::Describe() const {
  std::string s;
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!s.empty()) s += ", ";
    s += name;
  };
  add(map, "map");
  add(menu, "menu");
  add(settings, "settings panel");
  add(skin, "tower preview");
  add(cannon, "cannon selection");
  add(abTest, "A/B test screen");
  add(levelClear, "level-clear screen");
  add(countinue, "continue screen");
  add(popup, "pop-up");
  add(comingSoon, "coming-soon notice");
  add(cashMachine, "slot machine");
  return s.empty() ? "nothing" : s;
}

std::vector<Control> TappableControls() {
  std::vector<Control> out;
  sf::UIModule* ui = sf::UI::FindModule();
  if (!ui || !sf::Engine::instance) return out;
  const auto& d = sf::Engine::Get().device;
  std::vector<std::string> seen;  // names `press` already resolves to an earlier node
  ForEachActive([&](sf::Node* n) {
    sf::Selectable* s = SelectableOn(n);
    if (!s || !s->isActiveAndEnabled()) return;
    const bool first = std::find(seen.begin(), seen.end(), n->name()) == seen.end();
    if (first) seen.push_back(n->name());
    if (!s->IsInteractable()) return;
    const auto* rect = n->GetComponent<sf::UIRect>();
    if (!rect) return;
    const sf::Vector2 c = rect->ScreenCenter();
    if (!(c.x >= 0 && c.y >= 0 && c.x < static_cast<float>(d.screenWidth) &&
          c.y < static_cast<float>(d.screenHeight)))
      return;
    if (ui->SelectableAt(c) != s) return;
    out.push_back({n, n->name(), c, first, OwnerOf(n)});
  });
  return out;
}

bool PressReachesTappable(std::string_view name) {
  for (const Control& c : TappableControls())
    if (c.name == name) return c.pressable;
  return false;
}

// ---- the checker --------------------------------------------------------------------------

Checker::Checker(GameApp& app, std::set<std::string> off) : app_(app), off_(std::move(off)) {}

bool Checker::On(const char* invariant) const { return !violation_ && !off_.count(invariant); }

void Checker::Fail(const char* invariant, std::string detail, std::vector<std::string> evidence) {
  if (violation_) return;
  std::string kind;
  for (char c : detail)
    if (c < '0' || c > '9') kind += c;
  violation_ = Violation{invariant, std::move(detail), std::move(kind), app_.engine().time.frameCount,
                         std::move(evidence)};
}

double Checker::Now() const { return app_.engine().time.time; }

void Checker::Reset() {
  sceneLoads_ = app_.sceneLoads();
  wasLive_ = false;
  feverAttempt_ = -1;
  events_ = sf::Services::IsInstalled() ? sf::Services::Get().events.All().size() : 0;
  videoEvents_ = begins_ = events_;
  level_ = SavedKeys::CurrentLevel.Get();
  levelUpsDue_.clear();
  skipsAsked_.clear();
  lastEnding_ = -1;
  feverWindow_ = false;
  prevCounter_ = BallsManager::instance ? BallsManager::instance->counter : 0;
  prevBalls_ = BallsManager::instance ? BallsManager::instance->BallsList.size() : 0;
  prevFever_ = false;
  heldFrames_ = 0;
  stuckSince_ = -1;
  gemWrongSince_ = levelWrongSince_ = -1;
  topScreen_ = ScreenId::kNone;
  topSince_ = 0;
  backPending_ = false;
}

void Checker::BeforeLine(std::string_view line) {
  const bool back = line == "back";
  // A back is judged once the waits after it have given the screens their
  // time; anything else done meanwhile leaves it unjudged.
  if (!back && !line.starts_with("wait") && !line.starts_with("step")) backPending_ = false;
  if (!back || !app_.started()) return;
  const ScreensUp s = ReadScreens();
  // The order the back key is owed: the notice, a pop-up, the settings panel,
  // then a closable full-screen screen on top.
  ScreenId target = ScreenId::kNone;
  if (s.comingSoon)
    target = ScreenId::kComingSoon;
  else if (s.popup)
    target = ScreenId::kPopup;
  else if (s.FullCount() > 0 && (s.TopFull() == ScreenId::kSkin || s.TopFull() == ScreenId::kCannon ||
                                 s.TopFull() == ScreenId::kABTest))
    target = s.TopFull();
  backPending_ = target != ScreenId::kNone;
  backTarget_ = target;
  backBefore_ = s;
  backAt_ = app_.paused() ? app_.engine().clock.now() : Now();
}

// A rewarded video asked for with the skip button on screen is the skip's;
// its level (the one shown) is the one it may skip. Read after every
// line (a press asks at once) and every step (a tap asks in the input stage,
// the answer comes a step later at the earliest).
void Checker::NoteSkipVideos() {
  const auto& all = sf::Services::Get().events.All();
  for (; videoEvents_ < all.size(); ++videoEvents_) {
    if (all[videoEvents_] != "sdk ShowRewardedVideo") continue;
    HUD_Manager* hud = HUD_Manager::instance;
    if (!hud || !Active(hud->SkipLevelBtn)) continue;
    skipsAsked_.push_back(SavedKeys::CurrentLevel.Get());
    if (skipsAsked_.size() > 16) skipsAsked_.erase(skipsAsked_.begin());
  }
}

void Checker::AfterLine(std::string_view line) {
  if (!app_.started() || violation_) return;
  if (started_ && sceneLoads_ == app_.sceneLoads()) NoteSkipVideos();
  if (line == "restart") reached_ |= kReachedRestart;
  if (app_.paused()) reached_ |= kReachedHidden;
  if (line == "start" || line == "restart" || sceneLoads_ != app_.sceneLoads()) {
    Reset();
    started_ = true;
    return;
  }
  // A press is a finger's tap: what it fires at once is its own.
  if (line.starts_with("press ") && BallsManager::instance) {
    prevCounter_ = BallsManager::instance->counter;
    prevBalls_ = BallsManager::instance->BallsList.size();
  }
  CheckControls();
  CheckOverlap();
  CheckBack();
}

void Checker::AfterStep() {
  if (!started_ || violation_) return;
  if (sceneLoads_ != app_.sceneLoads()) {  // the test screen's save reloads the scene
    Reset();
    return;
  }
  NoteSkipVideos();
  CheckEndings();
  CheckLiveness();
  CheckShots();
  CheckFeverLeftovers();
  CheckRewards();
  CheckScreens();
  CheckLabels();
  wasLive_ = GameManager::instance && GameManager::instance->canAcceptCall;
  level_ = SavedKeys::CurrentLevel.Get();
}

// one-ending-per-attempt, skip-ends-its-own-level, level-rises-once-per-clear.
// Reads GameManager.canAcceptCall before and after the step, the step's
// service events ("progression Fail|Complete Level_N", "sdk TrackCustomEvent
// CountinueBtnPress", "sdk ShowRewardedVideo" with HUD_Manager.SkipLevelBtn
// active) and "CurrentLevel" before and after the step.
void Checker::CheckEndings() {
  GameManager* gm = GameManager::instance;
  if (!gm) return;
  const bool live = gm->canAcceptCall;
  const int level = SavedKeys::CurrentLevel.Get();
  const auto& all = sf::Services::Get().events.All();
  int fails = 0, completes = 0;
  for (; events_ < all.size(); ++events_) {
    const std::string& e = all[events_];
    if (e.starts_with("progression Fail ")) ++fails;
    if (e.starts_with("progression Complete ")) ++completes;
  }

  int continues = 0;
  for (; begins_ < events_; ++begins_)
    if (all[begins_] == "sdk TrackCustomEvent CountinueBtnPress") ++continues;
  // A skip raises the level at once and builds the next level, whose first
  // attempt begins in the same step; a level clear raises it a second later.
  const int skips = std::min(completes, std::max(0, level - level_));
  const int endings = fails + completes;
  const bool guardDropped = wasLive_ && !live;
  if (endings + guardDropped > 0) {
    lastEnding_ = Now();
    endedAttempt_ = attempt_;
  }
  // Attempts that could end in this step: the one running before it, one per
  // continue (ContinueGame reports "CountinueBtnPress") and one per skip's
  // next level. A sub-level's start on the cannon's arrival reports nothing,
  // but never comes in the step of an ending.
  const int endable = (wasLive_ ? 1 : 0) + continues + skips;
  if (On(kOneEnding) && endings > endable)
    Fail(kOneEnding,
         std::to_string(fails) + " fail(s) and " + std::to_string(completes) +
             " level clear(s) in one step, with " + std::to_string(endable) + " attempt(s) that could end" +
             (endable == 0 ? " (none was running)" : ""),
         {"events", "get GameManager.canAcceptCall"});
  if ((!wasLive_ && live) || continues > 0 || (endings > 0 && live)) ++attempt_;

  if (skips > 0 && On(kSkipOwnLevel)) {
    // Each skip ends the level it was asked for on: the levels from level_ up.
    for (int k = 0; k < skips && !violation_; ++k) {
      const int skipped = level_ + k;
      auto asked = std::find(skipsAsked_.begin(), skipsAsked_.end(), skipped);
      if (asked != skipsAsked_.end()) {
        skipsAsked_.erase(asked);
        continue;
      }
      std::string levels;
      for (int l : skipsAsked_) levels += (levels.empty() ? "" : ", ") + std::to_string(l);
      Fail(kSkipOwnLevel,
           "level " + std::to_string(skipped) + " was skipped, but no skip video was asked for on it (" +
               (levels.empty() ? std::string("none outstanding") : "asked on level(s) " + levels) + ")",
           {"events", "prefs get CurrentLevel int 0"});
    }
  }
  for (int k = skips; k < completes; ++k) levelUpsDue_.push_back(Now() + kLevelUpWithin);
  if (fails) reached_ |= kReachedFail;
  if (continues) reached_ |= kReachedContinue;
  if (skips) reached_ |= kReachedSkip;
  if (completes > skips) reached_ |= kReachedLevelClear;
  if (guardDropped && endings == 0) reached_ |= kReachedSubLevelClear;

  if (!On(kLevelUpOnce)) return;
  if (level != level_) {
    const int rise = level - level_;
    const int owed = static_cast<int>(levelUpsDue_.size()) + skips;
    if (rise < 0 || rise > owed) {
      Fail(kLevelUpOnce,
           "\"CurrentLevel\" went from " + std::to_string(level_) + " to " + std::to_string(level) +
               " with " + std::to_string(owed) + " level clear(s) owed",
           {"prefs get CurrentLevel int 0", "events"});
      return;
    }
    const int paid = rise - skips;
    levelUpsDue_.erase(levelUpsDue_.begin(), levelUpsDue_.begin() + paid);
  }
  if (!levelUpsDue_.empty() && Now() > levelUpsDue_.front())
    Fail(kLevelUpOnce,
         "level " + std::to_string(level) + " was cleared but \"CurrentLevel\" did not rise within " +
             std::to_string(static_cast<int>(kLevelUpWithin)) + " s",
         {"prefs get CurrentLevel int 0", "get node:LevelClearCanvas.active"});
}

// attempt-can-end. Reads GameManager.canAcceptCall, BallsManager.thisUpdate,
// .counter and .BallsList, HUD_Manager.hitCount, the screens and the window:
// an attempt that is live and uncovered must, within kStuckSeconds, have a
// handler taking input (normal or fever), unless its supply is spent with
// hits left and nothing ends it (the out-of-balls fail is owed in 1.2 s).
void Checker::CheckLiveness() {
  GameManager* gm = GameManager::instance;
  BallsManager* balls = BallsManager::instance;
  HUD_Manager* hud = HUD_Manager::instance;
  if (!gm || !balls || !hud || !On(kCanEnd)) return;
  const ScreensUp s = ReadScreens();
  const bool covered = app_.paused() || s.FullCount() > 0 || s.popup || s.comingSoon || s.cashMachine;
  const bool spent = balls->counter >= static_cast<int32_t>(balls->BallsList.size()) && hud->hitCount > 0;
  const bool noWayOn =
      balls->thisUpdate == nullptr || (balls->thisUpdate == &BallsManager::GetInput && spent);
  if (!gm->canAcceptCall || covered || !noWayOn) {
    stuckSince_ = -1;
    return;
  }
  if (stuckSince_ < 0) stuckSince_ = Now();
  if (Now() - stuckSince_ >= kStuckSeconds)
    Fail(kCanEnd,
         "the attempt has run " + std::to_string(static_cast<int>(kStuckSeconds)) + " s uncovered with " +
             (spent ? "its supply spent" : "no handler taking input") + " and no ending",
         {"get GameManager.canAcceptCall", "get BallsManager.thisUpdate", "get BallsManager.counter",
          "get BallsManager.BallsList.length", "get HUD_Manager.hitCount"});
}

// held-finger-fires and no-ball-without-finger; top-screen-takes-input's
// "no ball leaves and shooting is off under a full-screen screen". A ball fired by a press of a
// control (the fireball button) belongs to that tap: AfterLine takes it in.
// Reads BallsManager.counter and .BallsList (a ball leaves when the counter
// passes it with the list kept and it is flying: BallElement.isBallFired),
// the touch list (finger held, over a control),
// BallsManager.thisUpdate and .isGathering, the swallow's "SwallowOver"
// timer, GameManager.canAcceptCall, the screens and the window.
void Checker::CheckShots() {
  GameManager* gm = GameManager::instance;
  BallsManager* balls = BallsManager::instance;
  if (!gm || !balls) return;
  const int counter = balls->counter;
  const size_t size = balls->BallsList.size();
  const bool finger = FingerHeld();
  // What the game may fire on: a finger listed this step, lifting included;
  // a touch cancelled by a hidden window is no finger.
  const bool touched =
      sf::Input::touchCount() > 0 && sf::Input::GetTouch(0).phase != sf::TouchPhase::Canceled;
  const bool fever =
      FeverHandler(*balls) || balls->IsInvoking("SwallowOver") || (gm->canAcceptCall && Gathering());
  if (fever && gm->canAcceptCall && feverAttempt_ != attempt_ && !prevFever_) feverAttempt_ = attempt_;
  const bool rebuilt = size != prevBalls_ || counter < prevCounter_;
  // Balls that left in this step: those the counter passed that are flying.
  // The counter also passes balls a fireball's multi-hit takes out of the
  // supply (RemoveBalls destroys them): those never left.
  int shots = 0;
  if (!rebuilt)
    for (int i = std::max(0, prevCounter_); i < counter && i < static_cast<int>(size); ++i)
      if (const sf::Node* ball = balls->BallsList[static_cast<size_t>(i)].get())
        if (const auto* e = ball->GetComponent<BallElement>(); e && e->isBallFired) ++shots;
  const bool shot = shots > 0;
  const ScreensUp s = ReadScreens();
  if (balls->thisUpdate == &BallsManager::PowerBallsFire_Auto) reached_ |= kReachedFeverStream;
  if (balls->thisUpdate == &BallsManager::StartFiring_Fever ||
      balls->thisUpdate == &BallsManager::LiftFinger_FireBall)
    reached_ |= kReachedGather;
  if (balls->IsInvoking("SwallowOver")) reached_ |= kReachedSwallow;
  if (gm->is_BossLevelAtSubLevel && gm->canAcceptCall) reached_ |= kReachedBoss;
  if (s.cashMachine) reached_ |= kReachedSlotMachine;
  if (s.cannon) reached_ |= kReachedCannonSelection;
  if (s.skin) reached_ |= kReachedTowerPreview;
  if (s.abTest) reached_ |= kReachedTestScreen;
  if (s.popup || s.comingSoon) reached_ |= kReachedPopup;

  if (shot && On(kNoFingerNoBall) && !touched) {
    const bool ownFever = (fever || prevFever_) && feverAttempt_ == attempt_;
    if (!ownFever)
      Fail(kNoFingerNoBall,
           std::to_string(shots) + " ball(s) left with no finger down" +
               ((fever || prevFever_) ? " during a fever begun in an earlier attempt" : ""),
           {"get BallsManager.counter", "get BallsManager.thisUpdate", "get GameManager.canAcceptCall"});
  }
  if (shot && On(kTopTakesInput) && s.FullCount() > 0)
    Fail(kTopTakesInput, "a ball left while the " + s.Describe() + " was up",
         {"get BallsManager.counter", "get BallsManager.thisUpdate", ScreenEvidence(s.TopFull())});
  if (On(kTopTakesInput) && s.FullCount() > 0 && balls->thisUpdate == &BallsManager::GetInput &&
      !app_.paused())
    Fail(kTopTakesInput, "shooting is on (BallsManager.thisUpdate \"GetInput\") under the " + s.Describe(),
         {"get BallsManager.thisUpdate", ScreenEvidence(s.TopFull())});

  // A shot is owed to a finger held on the play area while normal input is open.
  const bool owed = !app_.paused() && gm->canAcceptCall && balls->thisUpdate == &BallsManager::GetInput &&
                    finger && !FingerOverUI() && counter < static_cast<int32_t>(size) && s.FullCount() == 0 &&
                    !s.popup && !s.comingSoon && !s.cashMachine;
  const int step = app_.engine().time.frameCount;
  if (!owed || shot || rebuilt) {
    heldFrames_ = 0;
  } else {
    if (heldFrames_ == 0) heldSinceStep_ = step - 1;
    heldFrames_ = step - heldSinceStep_;
    if (heldFrames_ >= kHeldSteps && On(kHeldFires))
      Fail(kHeldFires,
           "a finger has been held on the play area for " + std::to_string(heldFrames_) +
               " steps with input open and balls left, and no ball left",
           {"get BallsManager.thisUpdate", "get BallsManager.counter", "get BallsManager.barCounter",
            "get BallsManager.isPrevEnable"});
  }
  prevCounter_ = counter;
  prevBalls_ = size;
  prevFever_ = fever;
}

// fever-ends-with-attempt. From kFeverGrace after the latest ending until a
// live attempt has GetInput again (or a later attempt has begun a fever of
// its own), none of:
// a fever handler or a gather (BallsManager.thisUpdate, .isGathering),
// BallsManager.isPrevEnable, the "SwallowOver" timer, the "FEVER!" label
// (HUD_Manager.FeverText active) or a tween on it, the fireball bar
// (HUD_Manager.FireBallBarObj active) or a tween on the fireball button, the
// fever particles (Particles_Manager.FeverModeParticle, .RingBoostParticle,
// .FeverModeGatherParticle active), the boost colours (ColorManager's
// current base or ring colour the boost theme's), golden arcs (an arc in
// RingsManager.ColliderGlassMat).
void Checker::CheckFeverLeftovers() {
  GameManager* gm = GameManager::instance;
  BallsManager* balls = BallsManager::instance;
  HUD_Manager* hud = HUD_Manager::instance;
  if (!gm || !balls || !hud || (!On(kFeverEnds) && !On(kShakeEnds))) return;
  // The window closes in the step input opens again: in that very step the
  // new attempt may offer a fireball or start a gather of its own (a finger
  // held through a continue on a full bar), so what is left was judged in
  // the steps before. Input never opens within the grace in play (the
  // cannon's drive, the continue screen take longer).
  const bool inputBack = gm->canAcceptCall && balls->thisUpdate == &BallsManager::GetInput;
  // A fever begun by a later attempt than the one that ended (a continue
  // opens input at once, and a full bar under a held finger starts the next
  // fever in that very step) is that attempt's own.
  const bool laterFever = feverAttempt_ == attempt_ && attempt_ != endedAttempt_;
  if (inputBack || laterFever) {
    feverWindow_ = false;
    lastEnding_ = -1;
    return;
  }
  if (lastEnding_ >= 0 && Now() - lastEnding_ >= kFeverGrace) {
    feverWindow_ = true;
    lastEnding_ = -1;
  }
  if (!feverWindow_) return;
  std::string left;
  std::vector<std::string> evidence;
  auto leftover = [&](bool on, const std::string& what, std::string get) {
    if (!on) return;
    if (!left.empty()) left += ", ";
    left += what;
    evidence.push_back(std::move(get));
  };
  leftover(FeverHandler(*balls), "the fever handler " + Quote(balls->HandlerName()),
           "get BallsManager.thisUpdate");
  leftover(Gathering(), "a gather", "get BallsManager.isGathering");
  leftover(balls->isPrevEnable, "the fever switch (isPrevEnable)", "get BallsManager.isPrevEnable");
  leftover(balls->IsInvoking("SwallowOver"), "the swallow's timer", "get BallsManager.thisUpdate");
  if (hud->FeverText) {
    leftover(Active(hud->FeverText), "the \"FEVER!\" label", NodeActive(hud->FeverText->node()));
    leftover(sf::DOTween::IsTweening(hud->FeverText.get()) || sf::DOTween::IsTweening(hud->FeverText->node()),
             "the \"FEVER!\" label's pulse", NodeActive(hud->FeverText->node()));
  }
  if (hud->FireBallBarObj)
    leftover(Active(hud->FireBallBarObj), "the fireball bar", NodeActive(hud->FireBallBarObj.get()));
  if (balls->FireBallBtnImage && balls->FireBallBtnImage->node())
    leftover(sf::DOTween::IsTweening(balls->FireBallBtnImage->node()), "the fireball button's pulse",
             NodeActive(balls->FireBallBtnImage->node()));
  if (Particles_Manager* pm = Particles_Manager::instance) {
    if (pm->FeverModeParticle)
      leftover(Active(pm->FeverModeParticle), "the fever particles", NodeActive(pm->FeverModeParticle.get()));
    if (pm->RingBoostParticle)
      leftover(Active(pm->RingBoostParticle), "the rings' boost particles",
               NodeActive(pm->RingBoostParticle->node()));
    if (pm->FeverModeGatherParticle)
      leftover(Active(pm->FeverModeGatherParticle), "the gather sparks",
               NodeActive(pm->FeverModeGatherParticle.get()));
  }
  leftover(BoostColours(), "the boost colours", "get ColorManager.CurrentColorObj.BaseColor");
  leftover(GoldenArcs(), "golden arcs", "get BallsManager.thisUpdate");
  if (!left.empty() && On(kFeverEnds)) Fail(kFeverEnds, "an attempt ended with " + left + " left", evidence);
  // shake-ends-with-attempt: ShakeEffect.canShake and .shakeUnlimited of the
  // camera's shake, in the same window: a shake left running (or frozen on a
  // rig that is switched off) resumes in the next attempt.
  if (ShakeEffect* shake = CameraShake();
      shake && On(kShakeEnds) && (shake->canShake || shake->shakeUnlimited))
    Fail(kShakeEnds,
         std::string("an attempt ended with the camera's shake ") +
             (shake->shakeUnlimited ? "held unlimited" : "running") +
             (CameraManager::instance->node()->activeInHierarchy() ? ""
                                                                   : " on a camera rig that is switched off"),
         {"get node:" + CameraManager::instance->node()->path() + ".ShakeEffect.canShake",
          "get node:" + CameraManager::instance->node()->path() + ".active"});
}

// reward-stands-while-owed: while GameManager.canAcceptCall and
// HUD_Manager.hitCount > 0, BaseManager.GemList[LevelManager.currentPatternNo]
// is a live reward object (a gem, chest or boss that the last hits can reach).
// hit-counts-never-negative: HUD_Manager.hitCount >= 0, and the current
// reward object's Gem.hitCount >= 0.
void Checker::CheckRewards() {
  GameManager* gm = GameManager::instance;
  HUD_Manager* hud = HUD_Manager::instance;
  BaseManager* bases = BaseManager::instance;
  LevelManager* lm = LevelManager::instance;
  if (!gm || !hud || !bases || !lm) return;
  const int i = lm->currentPatternNo;
  const bool listed = i >= 0 && i < static_cast<int>(bases->GemList.size());
  const Gem* reward = listed ? bases->GemList[static_cast<size_t>(i)].get() : nullptr;
  const std::string at = "get BaseManager.GemList";
  if (On(kRewardStands) && gm->canAcceptCall && hud->hitCount > 0 && !reward)
    Fail(kRewardStands,
         "base " + std::to_string(i) + "'s reward object is gone with " + std::to_string(hud->hitCount) +
             " hit(s) still needed",
         {at, "get HUD_Manager.hitCount"});
  if (!On(kHitsNotNegative)) return;
  if (hud->hitCount < 0)
    Fail(kHitsNotNegative, "the HUD counts " + std::to_string(hud->hitCount) + " hits still needed",
         {"get HUD_Manager.hitCount"});
  else if (reward && reward->hitCount < 0)
    Fail(kHitsNotNegative,
         "the reward object counts " + std::to_string(reward->hitCount) + " hits still needed",
         {"get node:" + reward->node()->path() + ".Gem.hitCount"});
}

// one-full-screen: ReadScreens().FullCount() <= 1.
void Checker::CheckScreens() {
  if (!On(kOneScreen)) return;
  const ScreensUp s = ReadScreens();
  if (s.FullCount() > 1)
    Fail(kOneScreen, "full-screen screens up together: " + s.Describe(), ScreensEvidence(s));
}

// gem-label-is-stored-gem: HUD_Manager.gemText.text, while its node is active
// and the HUD visible, against "Gem". level-label-is-stored-level: the bar's
// LevelText (and NextLevelText, the level after), and
// HUD_Manager.NewUILevelNumberText, while active and the HUD visible with no
// full-screen screen up, against "CurrentLevel". Each may lag kLabelGrace.
void Checker::CheckLabels() {
  HUD_Manager* hud = HUD_Manager::instance;
  if (!hud) return;
  const bool visible = HudVisible();
  if (On(kGemLabel)) {
    const int gem = SavedKeys::Gem.Get();
    const bool wrong = visible && Active(hud->gemText) && hud->gemText->text != std::to_string(gem);
    if (!wrong) {
      gemWrongSince_ = -1;
    } else {
      if (gemWrongSince_ < 0) gemWrongSince_ = Now();
      if (Now() - gemWrongSince_ > kLabelGrace)
        Fail(kGemLabel,
             "the gem label shows " + Quote(hud->gemText->text) + ", the store holds " + std::to_string(gem),
             {"get HUD_Manager.gemText.text", "prefs get Gem int 0"});
    }
  }
  if (On(kLevelLabel)) {
    const int level = SavedKeys::CurrentLevel.Get();
    std::string wrongText, wrongPath;
    if (visible && ReadScreens().FullCount() == 0) {
      auto check = [&](const sf::Ref<sf::Text>& label, int expected) {
        if (!Active(label) || !wrongText.empty()) return;
        const long shown = NumberIn(label->text);
        if (shown >= 0 && shown != expected) {
          wrongText = label->text;
          wrongPath = "get node:" + label->node()->path() + ".Text.text";
        }
      };
      if (ProgressionBar* bar = hud->currentProgressionBar.get()) {
        check(bar->LevelText, level);
        check(bar->NextLevelText, level + 1);
      }
      check(hud->NewUILevelNumberText, level);
    }
    if (wrongText.empty()) {
      levelWrongSince_ = -1;
    } else {
      if (levelWrongSince_ < 0) levelWrongSince_ = Now();
      if (Now() - levelWrongSince_ > kLabelGrace)
        Fail(kLevelLabel,
             "a level label shows " + Quote(wrongText) + ", the store holds " + std::to_string(level),
             {wrongPath, "prefs get CurrentLevel int 0"});
    }
  }
}

// top-screen-takes-input: with a full-screen screen on top for kScreenSettle,
// every control a finger could tap (TappableControls) belongs to that screen,
// to a pop-up or notice over it, or to no screen at all — never to the HUD or
// to a screen under it. Checked after every line.
void Checker::CheckControls() {
  if (!On(kTopTakesInput) || app_.paused()) return;
  const ScreensUp s = ReadScreens();
  const ScreenId top = s.TopFull();
  // A screen that has just come up is judged once what it replaced has gone
  // (a fireball bar slides out in 0.3 s).
  if (top != topScreen_) {
    topScreen_ = top;
    topSince_ = Now();
  }
  if (top == ScreenId::kNone || Now() - topSince_ < kScreenSettle) return;
  for (const Control& c : TappableControls()) {
    if (c.owner == top || c.owner == ScreenId::kPopup || c.owner == ScreenId::kComingSoon ||
        c.owner == ScreenId::kNone)
      continue;
    Fail(kTopTakesInput,
         std::string("the ") + ScreenName(top) + " is on top, yet " + ScreenName(c.owner) + "'s " + c.name +
             " can be tapped",
         {"tree node:" + c.node->path() + " 0"});
    return;
  }
}

// back-closes-top: a back taken with a notice, a pop-up or a closable
// full-screen screen (tower preview, cannon selection, test screen) on top
// has, 0.9 s later, closed it and nothing else that was up. Reads the screens
// before the back and after the waits that follow it.
void Checker::CheckBack() {
  if (!backPending_) return;
  const double now = app_.paused() ? app_.engine().clock.now() : Now();
  if (now - backAt_ < 0.9) return;
  backPending_ = false;
  if (!On(kBackClosesTop)) return;
  const ScreensUp after = ReadScreens();
  if (after.Shown(backTarget_)) {
    Fail(kBackClosesTop,
         std::string("back left the ") + ScreenName(backTarget_) + " up (before: " + backBefore_.Describe() +
             "; after: " + after.Describe() + ")",
         ScreensEvidence(after));
    return;
  }
  const ScreenId others[] = {ScreenId::kMain,   ScreenId::kSkin,       ScreenId::kCannon,
                             ScreenId::kABTest, ScreenId::kLevelClear, ScreenId::kCountinue,
                             ScreenId::kPopup,  ScreenId::kComingSoon};
  for (ScreenId id : others) {
    if (id == backTarget_ || !backBefore_.Shown(id) || after.Shown(id)) continue;
    Fail(kBackClosesTop,
         std::string("back on the ") + ScreenName(backTarget_) + " also closed the " + ScreenName(id) +
             " under it (before: " + backBefore_.Describe() + "; after: " + after.Describe() + ")",
         ScreensEvidence(after));
    return;
  }
}

// nothing-stale-over-hud: while the HUD is visible with no full-screen screen
// up, no drawn graphic (active, enabled, alpha > 0.05 after its canvas groups)
// under an overlay canvas sorted above the HUD's overlaps the screen
// rectangle of a shown HUD label (gems, score, level, next level) unless it
// belongs to a screen, pop-up or notice that is up. Checked after every action.
void Checker::CheckOverlap() {
  HUD_Manager* hud = HUD_Manager::instance;
  if (!hud || !On(kNoStaleOverlap) || !HudVisible()) return;
  const ScreensUp s = ReadScreens();
  if (s.FullCount() > 0) return;
  const sf::Canvas* hudCanvas = hud->ScreenObj->GetComponent<sf::Canvas>();
  if (!hudCanvas) return;
  std::vector<std::pair<sf::Rect, const sf::Text*>> labels;
  auto add = [&](const sf::Ref<sf::Text>& t) {
    if (!Active(t)) return;
    if (const auto* r = t->node()->GetComponent<sf::UIRect>()) labels.emplace_back(r->ScreenRect(), t.get());
  };
  add(hud->gemText);
  add(hud->scoreText);
  if (ProgressionBar* bar = hud->currentProgressionBar.get()) {
    add(bar->LevelText);
    add(bar->NextLevelText);
  }
  if (labels.empty()) return;
  for (const auto& root : sf::Engine::Get().roots()) {
    const sf::Canvas* canvas = root->GetComponent<sf::Canvas>();
    // Canvases may also sit under a manager's node: look one level down too.
    std::vector<const sf::Node*> canvasNodes;
    if (canvas) canvasNodes.push_back(root.get());
    for (const auto& ch : root->children())
      if (ch->GetComponent<sf::Canvas>()) canvasNodes.push_back(ch.get());
    for (const sf::Node* cn : canvasNodes) {
      const sf::Canvas* c = cn->GetComponent<sf::Canvas>();
      if (!c->isActiveAndEnabled() || c->renderMode != sf::CanvasRenderMode::kScreenSpaceOverlay ||
          c->sortingOrder <= hudCanvas->sortingOrder || cn == hud->ScreenObj.get())
        continue;
      const ScreenId owner = OwnerOf(cn);
      if (owner == ScreenId::kNone || s.Shown(owner)) continue;
      std::string hit;
      std::vector<const sf::Node*> stack = {cn};
      while (!stack.empty() && hit.empty()) {
        const sf::Node* n = stack.back();
        stack.pop_back();
        if (!n->activeSelf()) continue;
        const auto* g = n->GetComponent<sf::Graphic>();
        const auto* r = n->GetComponent<sf::UIRect>();
        if (g && r && g->enabled() && DrawnAlpha(*g) > 0.05f) {
          const sf::Rect box = r->ScreenRect();
          for (const auto& [labelBox, label] : labels)
            if (Overlaps(box, labelBox)) hit = n->path() + " over " + Quote(label->text);
        }
        for (const auto& ch : n->children()) stack.push_back(ch.get());
      }
      if (!hit.empty()) {
        Fail(kNoStaleOverlap, std::string("the ") + ScreenName(owner) + " is not up, yet " + hit,
             {"tree node:" + cn->path() + " 1"});
        return;
      }
    }
  }
}

}  // namespace slabfall
