/*
 * Builds the level-clear screen, runs it while it is open, and holds the text and score helpers
 * shared with the continue screen. The build functions create the canvas and store its nodes in
 * the screen's fields; Awake then hides the canvas, so building has to come first. EnableObj(true)
 * refills the labels from the saved level and the running score, writes the best score back to the
 * settings and starts the pop-in animations. The button handlers hide the screen, clear the tower,
 * then ask FlowRequests for the next game and choose what is displayed over it.
 */
#include "screens/level_clear_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "platform/services/services.h"
#include "presentation/audio_manager.h"
#include "presentation/hud_manager.h"
#include "presentation/ui_look.h"
#include "screens/cannon_selection_screen.h"
#include "screens/countinue_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "screens/screen_state.h"
#include "services/custom_idn.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "tower/stack_manager.h"

using sf::Color;
using sf::Node;
using sf::RectSpec;
using sf::Vector2;

LevelClearScreen* LevelClearScreen::instance = nullptr;

// ---- shared pieces ------------------------------------------------------------

namespace LevelEnd {

std::string Text(std::string_view key) { return LocalizationManager::Lookup(key); }

// Scans once from left to right: a match copies the number and skips two characters, anything else
// copies one. Matching is on characters, not whole numbers, so with level 7 "LEVEL 10" gives
// "LEVEL 7" but "LEVEL 100" would give "LEVEL 70". A template without "10" comes back unchanged.
std::string ReplaceLevelNumber(std::string_view levelTemplate, int level) {
  const std::string number = std::to_string(level);
  std::string out;
  out.reserve(levelTemplate.size() + number.size());
  for (size_t i = 0; i < levelTemplate.size();) {
    // On the last character compare sees only one character, which can't equal "10", so the scan
    // never reads past the end.
    if (levelTemplate.compare(i, 2, "10") == 0) {
      out += number;
      i += 2;
    } else {
      out += levelTemplate[i++];
    }
  }
  return out;
}

int64_t ReadBestScore() {
  const std::string text = SavedKeys::BestScore.Get();
  int64_t best = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, best);
  // Both tests are needed: ec catches empty, non-numeric or out-of-range text, while ptr catches a
  // number with something after it. "12x" parses as 12 without an error but stops before the end,
  // so it is rejected too.
  if (ec != std::errc() || ptr != end) {
    sf::Log::Error("saved setting \"BestScore\" holds \"" + text +
                   "\", not a whole number in the 64-bit range; it counts as 0");
    return 0;
  }
  return best;
}

// The saved value is read before it is compared, so the label shows the best including this run:
// with 120 saved, a score of 150 stores and shows 150, and a score of 90 leaves 120. Unreadable
// saved text counts as 0, so a score of 0 or more replaces it with a valid number.
void ShowScores(int64_t score, sf::Text* scoreText, sf::Text* bestScoreText) {
  if (scoreText) scoreText->text = std::to_string(score);
  int64_t best = ReadBestScore();
  if (score >= best) {
    best = score;
    SavedKeys::BestScore.Set(std::to_string(score));
  }
  if (bestScoreText) bestScoreText->text = Text("BEST") + " : " + std::to_string(best);
}

int64_t RunningScore() {
  GameState* gm = Game();
  return gm ? gm->score : 0;
}

}  // namespace LevelEnd

// ---- the screen ---------------------------------------------------------------

namespace {

constexpr float kCardPopSeconds = 0.35f;
constexpr float kStarPopSeconds = 0.3f;
constexpr float kStarStagger = 0.12f;  // seconds between the stars' pop-ins

// Does nothing without a game state or while isV17_FSAds is set; both exit buttons go through
// here, so the condition lives in one place.
void RequestInterstitial() {
  GameState* gm = Game();
  if (gm && !gm->isV17_FSAds) FlowRequests::ShowInterstitial();
}

void ClearTower() {
  if (StackManager::instance) StackManager::instance->ClearStack();
}

void ShowMenu(bool show) {
  if (Menu::instance) Menu::instance->EnableObj(show);
}

}  // namespace

// A second screen does not take over instance but still hides its own canvas. The leaderboard
// button is created active, and this is where it is switched off.
void LevelClearScreen::Awake() {
  if (!instance) instance = this;
  EnableObj(false);
  if (RateBtn) RateBtn->SetActive(true);
  if (LeaderboardBtn) LeaderboardBtn->SetActive(false);
}

// The check keeps a duplicate's destruction from clearing the pointer to the screen that is still
// registered.
void LevelClearScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void LevelClearScreen::Reflect(sf::Reflector& r) {
  r.Computed("isShown", [this] { return std::string(IsShown() ? "true" : "false"); });
  r.Field("LevelClearText", LevelClearText);
  r.Field("scoreText", scoreText);
  r.Field("BestScoreText", BestScoreText);
  r.Field("RateBtn", RateBtn);
  r.Field("LeaderboardBtn", LeaderboardBtn);
  r.Field("CanvasObj", CanvasObj);
  r.Field("CardObj", CardObj);
  r.Field("StarObjs", StarObjs);
  r.Call("EnableObj", [this](const sf::CallArgs& a) { EnableObj(a.Bool(0)); });
  r.Call("NextLevelBtn", [this] { NextLevelBtn(); });
  r.Call("RateBtnClick", [this] { RateBtnClick(); });
  r.Call("MainMenuBtn", [this] { MainMenuBtn(); });
}

// Reads the canvas's own active flag, not that of its parents; a screen with no canvas built
// counts as hidden.
bool LevelClearScreen::IsShown() const { return CanvasObj && CanvasObj->activeSelf(); }

// Hiding only deactivates the canvas. Showing recomputes the labels each time, since the level and
// score differ from one clear to the next.
void LevelClearScreen::EnableObj(bool _isEnable) {
  if (CanvasObj) CanvasObj->SetActive(_isEnable);
  if (!_isEnable) return;

  if (LevelClearText)
    LevelClearText->text =
        LevelEnd::ReplaceLevelNumber(LevelEnd::Text("LEVELCLEARED"), SavedKeys::CurrentLevel.Get());
  LevelEnd::ShowScores(LevelEnd::RunningScore(), scoreText.get(), BestScoreText.get());

  UiLook::FadeIn(CanvasObj.get());
  if (AudioManager::instance) AudioManager::instance->PlayLevelClearJingle();
  if (CardObj) {
    // Ends a tween still running from an earlier showing, so two of them don't drive the scale at
    // once; the start scale is then set again by hand.
    CardObj->DOKill();
    CardObj->SetLocalScale({0.8f, 0.8f, 1});
    CardObj->DOScale(sf::Vector3{1, 1, 1}, kCardPopSeconds).SetEase(sf::Ease::OutBack);
  }
  for (size_t i = 0; i < StarObjs.size(); ++i) {
    Node* star = StarObjs[i].get();
    if (!star) continue;
    star->DOKill();
    star->SetLocalScale({0, 0, 1});
    // The delay grows with the index: the three stars start at 0.1, 0.22 and 0.34 s, and the last
    // one settles at 0.64 s. A null entry is skipped but keeps its time slot.
    star->DOScale(sf::Vector3{1, 1, 1}, kStarPopSeconds)
        .SetEase(sf::Ease::OutBack)
        .SetDelay(0.1f + kStarStagger * static_cast<float>(i));
  }
}

// isLevelCleared is set before InitiateGame is requested, so the flow already sees the win when it
// runs. Without a game state no new game is requested, but the menu fallback at the end still
// applies.
void LevelClearScreen::NextLevelBtn() {
  GameState* gm = Game();
  if (gm) gm->isLevelCleared = true;
  EnableObj(false);
  ClearTower();
  RequestInterstitial();
  if (gm && !gm->isV112_NewSkins) {
    if (gm->isV112_MapScreen_AsMainMenu) {
      // The world map takes over and brings the menu back after its animation.
      ShowMenu(false);
      if (HUD_Manager::instance) HUD_Manager::instance->EnableScreen(false);
    } else {
      ShowMenu(true);
    }
  } else if (gm && SavedKeys::CurrentLevel.Get() == 2) {
    // The first level is won: the menu's skins button opens the cannon
    // selection (or, with the animal skins off, the coming-soon notice).
    if (Menu* menu = Menu::Instance()) menu->BallSkinBtn();
  }
  if (gm) FlowRequests::InitiateGame();
  // Whatever shows after a clear (the world map, the cannon selection), the
  // player must be able to start the next level: with nothing on screen the
  // main menu and its play button come back.
  const bool mapShown = MapScreen::instance && MapScreen::instance->IsShown();
  const CannonSelectionScreen* selection = CannonSelectionScreen::Instance();
  const bool selectionShown = selection && selection->IsShown();
  // This must follow InitiateGame, because that call may change which screens are open. Example:
  // with isV112_NewSkins set and level 5 saved, neither branch above opens anything, so the menu
  // is shown here unless the map or the cannon selection is up.
  if (Menu::instance && !Menu::instance->IsShown() && !mapShown && !selectionShown) ShowMenu(true);
}

// Unlike NextLevelBtn, this leaves isLevelCleared untouched. The menu is shown after the game is
// requested, so it ends up visible whatever that request did to it.
void LevelClearScreen::MainMenuBtn() {
  EnableObj(false);
  ClearTower();
  FlowRequests::InitiateGame();
  ShowMenu(true);
  RequestInterstitial();
}

void LevelClearScreen::RateBtnClick() { sf::Services::Get().urls.OpenUrl(Custom_IDN::GooglePlay_Store_Link); }

// ---- construction -------------------------------------------------------------

namespace {

const Color kTitleOutline{0.35f, 0.15f, 0.05f, 0.7f};
const Color kNextColor = Color::FromBytes(72, 200, 96);
const Color kNextOutline{0.05f, 0.3f, 0.1f, 0.7f};
const Color kBoardColor = Color::FromBytes(160, 96, 240);
const Color kStarColor = Color::FromBytes(255, 206, 48);
const Color kCardColor = Color::FromBytes(255, 255, 255, 245);
const Color kCardCaption = Color::FromBytes(140, 146, 190);
const Color kCardNumber = Color::FromBytes(44, 50, 98);
const Color kBestColor = Color::FromBytes(255, 150, 30);

}  // namespace

// Captions such as NEXT and MENU are looked up once, here, while the title and the best-score line
// are looked up on each showing. The fractions passed to At lie within the range of their column
// block, so a moved element should stay between its block's two limits.
void BuildLevelClearScreen() {
  auto* screen = sf::Engine::Get().FindObjectOfType<LevelClearScreen>();
  if (!screen) {
    sf::Log::Error("BuildLevelClearScreen: no LevelClearScreen in the scene; no level-clear screen built");
    return;
  }
  Node* canvas = UiLook::CreateScreenCanvas("LevelClearCanvas", screen->node());
  screen->CanvasObj = canvas;
  UiLook::CreateBackdrop(canvas);
  // The stars and the title; the score card and the buttons.
  const UiLook::ColumnBlock head = UiLook::CreateColumnBlock("Head", canvas, 0.655f, 0.93f, 960, true);
  const UiLook::ColumnBlock body = UiLook::CreateColumnBlock("Body", canvas, 0.105f, 0.597f, 800, false);

  // Three stars over the title, the middle one larger and higher.
  const struct { float x, y, size; } stars[] = {{-210, -20, 150}, {0, 30, 200}, {210, -20, 150}};
  // Emptied first so that building again doesn't leave earlier stars in the list EnableObj
  // animates.
  screen->StarObjs.clear();
  for (int i = 0; i < 3; ++i) {
    Node* star = UiLook::CreateLabel(
        "Star_" + std::to_string(i), head.node,
        head.At(0.86f, {stars[i].size * 1.3f, stars[i].size * 1.3f}, {stars[i].x, stars[i].y}), "\u2605",
        stars[i].size, kStarColor, kTitleOutline, 8);
    screen->StarObjs.push_back(star);
  }

  // Created empty, because the level number is only filled in when the screen is shown.
  Node* title = UiLook::CreateLabel("LevelClearText", head.node, head.At(0.725f, {960, 320}), "", 130,
                                    Color::white(), kTitleOutline, 11);
  screen->LevelClearText = title->GetComponent<sf::Text>();
  screen->LevelClearText->bestFit = true;  // a longer level line shrinks rather than spills
  screen->LevelClearText->minFontSize = 60;

  // The score card.
  Node* card = sf::UI::CreateNode("ScoreCard", body.node, body.At(0.5f, {800, 440}));
  auto* cardFace = card->AddComponent<sf::Panel>();
  cardFace->color = kCardColor;
  cardFace->cornerRadius = 60;
  cardFace->shadow = true;
  cardFace->shadowColor = {0.05f, 0.04f, 0.2f, 0.35f};
  cardFace->shadowOffset = {0, -18};
  cardFace->shadowSoftness = 36;
  screen->CardObj = card;
  UiLook::CreateLabel("ScoreCaption", card, {.position = {0, 140}, .size = {700, 70}},
                      LevelEnd::Text("SCORE"), 54, kCardCaption, {}, 0);
  Node* score = UiLook::CreateLabel("ClearScoreText", card, {.position = {0, 30}, .size = {740, 150}}, "0",
                                    130, kCardNumber, {}, 0);
  screen->scoreText = score->GetComponent<sf::Text>();
  UiLook::FitOnOneLine(screen->scoreText.get());
  Node* rule = sf::UI::CreateNode("Divider", card, {.position = {0, -75}, .size = {620, 6}});
  auto* ruleFace = rule->AddComponent<sf::Panel>();
  ruleFace->color = Color::FromBytes(226, 229, 244);
  ruleFace->cornerRadius = 3;
  // The divider is decoration, so it is kept out of pointer hit tests.
  ruleFace->raycastTarget = false;
  Node* best = UiLook::CreateLabel("ClearBestScoreText", card, {.position = {0, -145}, .size = {740, 90}}, "",
                                   66, kBestColor, {}, 0);
  screen->BestScoreText = best->GetComponent<sf::Text>();
  UiLook::FitOnOneLine(screen->BestScoreText.get());

  // The listeners hold this reference rather than a raw pointer and test it on each click, so a
  // click after the screen is gone does nothing.
  sf::Ref<LevelClearScreen> self(screen);
  sf::Button* next = UiLook::CreateButton("NextLevelBtn", body.node, body.At(0.27f, {640, 210}), kNextColor,
                                          LevelEnd::Text("NEXT"), 110, kNextOutline);
  next->onClick.AddListener([self] {
    if (self) self->NextLevelBtn();
  });

  // Shares a row with the rate button: centres at -170 and 170 with widths of 300 leave a gap of
  // 40 units.
  sf::Button* menu =
      UiLook::CreateButton("MainMenuBtn", body.node, body.At(0.14f, {300, 150}, {-170, 0}), UiLook::kBlueFace,
                           LevelEnd::Text("MENU"), 66, UiLook::kBlueOutline);
  menu->onClick.AddListener([self] {
    if (self) self->MainMenuBtn();
  });

  sf::Button* rate =
      UiLook::CreateButton("RateBtn", body.node, body.At(0.14f, {300, 150}, {170, 0}), UiLook::kOrangeFace,
                           LevelEnd::Text("RATE") + " \u2605", 66, UiLook::kOrangeOutline);
  rate->onClick.AddListener([self] {
    if (self) self->RateBtnClick();
  });
  // Awake activates this node through the screen's field, so it has to be stored before the screen
  // wakes.
  screen->RateBtn = rate->node();

  // The leaderboard button is part of the screen but never offered.
  sf::Button* board =
      UiLook::CreateButton("LeaderboardBtn", body.node, body.At(0.14f, {300, 150}, {0, -190}), kBoardColor,
                           LevelEnd::Text("LEADERBOARD"), 66, UiLook::kBlueOutline);
  screen->LeaderboardBtn = board->node();
}

void BuildLevelEndScreens() {
  BuildLevelClearScreen();
  BuildCountinueScreen();
}

// A screen whose instance is null counts as not shown, so this can be asked before either screen
// exists or after it is destroyed.
bool ScreenState::LevelEndShown() {
  return (LevelClearScreen::instance && LevelClearScreen::instance->IsShown()) ||
         (CountinueScreen::instance && CountinueScreen::instance->IsShown());
}
