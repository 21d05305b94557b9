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
// score, button look), used by the continue screen too.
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
inline constexpr int kSortingOrder = 30;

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

// A label for a number or one line of text that may grow long (a 19-digit
// score): kept on one line, shrunk to fit its rect.
void FitOnOneLine(sf::Text* label);

// Building blocks with the game's UI look.
sf::Text* AddLabel(sf::Node* node, std::string text, float fontSize, sf::Color color = sf::Color::white(),
                   sf::Color outline = {0.12f, 0.1f, 0.25f, 0.6f}, float outlineWidth = -1);
sf::Node* CreateLabel(std::string name, sf::Node* parent, const sf::RectSpec& rect, std::string text,
                      float fontSize, sf::Color color = sf::Color::white(),
                      sf::Color outline = {0.12f, 0.1f, 0.25f, 0.6f}, float outlineWidth = -1);
// The two button looks the screens share: a face and its caption's outline.
inline constexpr sf::Color kOrangeFace = sf::Color::FromBytes(255, 184, 28);
inline constexpr sf::Color kOrangeOutline{0.45f, 0.2f, 0.0f, 0.7f};
inline constexpr sf::Color kBlueFace = sf::Color::FromBytes(64, 150, 255);
inline constexpr sf::Color kBlueOutline{0.05f, 0.15f, 0.4f, 0.7f};
// A rounded button with a drop shadow and a centred caption (empty: none);
// cornerRadius < 0 makes a pill.
sf::Button* CreateButton(std::string name, sf::Node* parent, const sf::RectSpec& rect, sf::Color face,
                         std::string caption, float fontSize, sf::Color captionOutline,
                         float cornerRadius = -1);
// A heart drawn from two circles and a turned square, centred in a size ×
// size box; the returned root image is transparent (the icon's handle).
sf::Image* CreateHeart(std::string name, sf::Node* parent, sf::Vector2 position, float size, sf::Color color);
// A full-screen dimming layer that also keeps touches off the play area.
sf::Node* CreateBackdrop(sf::Node* canvas);
// The screen's canvas under owner, hidden until shown.
sf::Node* CreateScreenCanvas(std::string name, sf::Node* owner);
// Fades the canvas in over a short time.
void FadeIn(sf::Node* canvas);

// A block of a level-end screen drawn as one piece of the portrait column
// (1080 × 2280 reference pixels): a portrait canvas keeps the blocks at
// their heights down the column, a landscape one sets the head blocks in its
// left half and the others in its right half, each half centred on the
// canvas height. Both shrink everything alike until it fits. Pieces are
// placed in a block with At, at the height they have in the column.
struct ColumnBlock {
  sf::Node* node = nullptr;
  float centre = 0;  // reference pixels above the column's bottom
  // A piece at anchorY × 2280 of the column, offset and sized as given.
  sf::RectSpec At(float anchorY, sf::Vector2 size, sf::Vector2 offset = {}) const;
};
// The block covering the column from `bottom` to `top` (fractions of its
// height), `width` wide; `head` blocks go left in landscape.
ColumnBlock CreateColumnBlock(std::string name, sf::Node* canvas, float bottom, float top, float width,
                              bool head);

}  // namespace LevelEnd
