// Level-clear screen: shown over the play area once the last base of a level
// is won. It names the cleared level, shows the running score and the best
// score, and hands control back to the flow through its buttons:
//
//   NextLevelBtn  → tower cleared, interstitial requested, next level built
//   MainMenuBtn   → same level number, main menu shown
//   RateBtn       → the store page, through the URL opener
//
// The screen never starts a level itself; GameManager.InitiateGame does.
//
// Below the class: the pieces both level-end screens share (texts, best
// score), used by the continue screen too; the button look is presentation/ui_look.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "presentation/ui_look.h"

class LevelClearScreen : public sf::Behaviour<LevelClearScreen> {
 public:
  static LevelClearScreen* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "LevelClearScreen"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Text> LevelClearText;  // "LEVEL n CLEARED!"
  sf::Ref<sf::Text> scoreText;       // the running score
  sf::Ref<sf::Text> BestScoreText;   // "BEST : n"
  sf::Ref<sf::Node> RateBtn;         // opens the store page
  sf::Ref<sf::Node> LeaderboardBtn;  // hidden at creation, never shown

  sf::Ref<sf::Node> CanvasObj;  // the screen's canvas: shown = active
  sf::Ref<sf::Node> CardObj;    // the score card, popped in on show
  std::vector<sf::Ref<sf::Node>> StarObjs;

  // Shows (filling the labels, updating the best score) or hides the screen.
  void EnableObj(bool _isEnable);
  void NextLevelBtn();
  void RateBtnClick();
  void MainMenuBtn();
  bool IsShown() const;
};

// Builds both level-end screens' canvases and buttons under the scene's
// LevelClearScreen and CountinueScreen nodes, before they wake.
void BuildLevelEndScreens();
void BuildLevelClearScreen();

// ---- shared by the level-end screens ----------------------------------------

namespace LevelEnd {

// Sorting order of both screens' canvases: above the HUD and the main menu.
inline constexpr int kSortingOrder = UiLook::kScreenSortingOrder;

// The screens' texts by key ("LEVELCLEARED", "BEST", "USE", and the button
// captions). English for now; every string of both screens lives in one
// table in level_clear_screen.cpp. An unknown key gives kMissingText.
std::string Text(std::string_view key);
inline constexpr std::string_view kMissingText = "[missing text]";

// Every non-overlapping "10" in the template, left to right, replaced by the
// level number ("LEVEL 10" → "LEVEL 7"; the inserted digits are not rescanned).
std::string ReplaceLevelNumber(std::string_view levelTemplate, int level);

// "BestScore" as a 64-bit integer; text that is not one is logged and read as 0.
int64_t ReadBestScore();
// Shows the score, raises "BestScore" to it when it is at least as high
// (equal counts), and shows "BEST : best". Null labels are skipped.
void ShowScores(int64_t score, sf::Text* scoreText, sf::Text* bestScoreText);
// GameManager.score, or 0 without a flow.
int64_t RunningScore();

}  // namespace LevelEnd
