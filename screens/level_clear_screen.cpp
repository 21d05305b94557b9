#include "screens/level_clear_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "flow/game_manager.h"
#include "platform/services/services.h"
#include "presentation/hud_manager.h"
#include "screens/cannon_selection_screen.h"
#include "screens/countinue_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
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

namespace {

constexpr float kFadeInSeconds = 0.2f;
const Color kShadow{0.05f, 0.04f, 0.2f, 0.35f};

}  // namespace

std::string Text(std::string_view key) { return LocalizationManager::Lookup(key); }

std::string ReplaceLevelNumber(std::string_view levelTemplate, int level) {
  const std::string number = std::to_string(level);
  std::string out;
  out.reserve(levelTemplate.size() + number.size());
  for (size_t i = 0; i < levelTemplate.size();) {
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
  if (ec != std::errc() || ptr != end) {
    sf::Log::Error("saved setting \"BestScore\" holds \"" + text +
                   "\", not a whole number in the 64-bit range; it counts as 0");
    return 0;
  }
  return best;
}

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
  GameManager* gm = GameManager::Instance();
  return gm ? gm->score : 0;
}

sf::Text* AddLabel(Node* node, std::string text, float fontSize, Color color, Color outline,
                   float outlineWidth) {
  auto* label = node->AddComponent<sf::Text>();
  label->text = std::move(text);
  label->fontSize = fontSize;
  label->color = color;
  label->outlineColor = outline;
  label->outlineWidth = outlineWidth >= 0 ? outlineWidth : std::round(fontSize * 0.08f);
  label->outlineSoftness = std::min(3.0f, label->outlineWidth * 0.35f);
  label->wrap = true;
  return label;
}

void FitOnOneLine(sf::Text* label) {
  label->wrap = false;
  label->bestFit = true;
  label->minFontSize = label->fontSize * 0.3f;
}

Node* CreateLabel(std::string name, Node* parent, const RectSpec& rect, std::string text, float fontSize,
                  Color color, Color outline, float outlineWidth) {
  Node* n = sf::UI::CreateNode(std::move(name), parent, rect);
  AddLabel(n, std::move(text), fontSize, color, outline, outlineWidth);
  return n;
}

sf::Button* CreateButton(std::string name, Node* parent, const RectSpec& rect, Color face,
                         std::string caption, float fontSize, Color captionOutline, float cornerRadius) {
  Node* n = sf::UI::CreateNode(std::move(name), parent, rect);
  auto* panel = n->AddComponent<sf::Panel>();
  panel->color = face;
  panel->cornerRadius = cornerRadius >= 0 ? cornerRadius : std::min(rect.size.x, rect.size.y) / 2;
  panel->shadow = true;
  panel->shadowColor = kShadow;
  panel->shadowOffset = {0, -std::round(rect.size.y * 0.08f)};
  panel->shadowSoftness = std::round(rect.size.y * 0.12f);
  auto* button = n->AddComponent<sf::Button>();
  button->targetGraphic = panel;
  if (!caption.empty()) {
    // The caption keeps clear of the rounded ends, where it would look cut.
    const float inset = std::round(panel->cornerRadius * 0.4f);
    Node* label = sf::UI::CreateNode("Label", n);
    label->GetComponent<sf::UIRect>()->Stretch({inset, 0}, {-inset, 0});
    AddLabel(label, std::move(caption), fontSize, Color::white(), captionOutline);
  }
  return button;
}

sf::Image* CreateHeart(std::string name, Node* parent, Vector2 position, float size, Color color) {
  Node* root = sf::UI::CreateNode(std::move(name), parent, {.position = position, .size = {size, size}});
  auto* handle = root->AddComponent<sf::Image>();
  handle->color = Color::clear();
  handle->raycastTarget = false;
  // A square of side a turned 45° with circles of diameter a on its two upper
  // edges: 1.707 a wide, 1.561 a tall, its box centre 0.073 a above the square's.
  const float a = size / 1.7071f;
  const float lift = -0.0732f * a;
  const float lobe = a * 0.35355f;
  auto part = [&](const char* partName, Vector2 at, float side, sf::SpriteKind kind, float turn) {
    Node* p = sf::UI::CreateNode(partName, root, {.position = at, .size = {side, side}});
    if (turn != 0) p->SetLocalEulerAngles({0, 0, turn});
    auto* img = p->AddComponent<sf::Image>();
    img->sprite = kind;
    img->color = color;
    img->raycastTarget = false;
  };
  part("Point", {0, lift}, a, sf::SpriteKind::kSolid, 45);
  part("LeftLobe", {-lobe, lift + lobe}, a, sf::SpriteKind::kCircle, 0);
  part("RightLobe", {lobe, lift + lobe}, a, sf::SpriteKind::kCircle, 0);
  return handle;
}

Node* CreateBackdrop(Node* canvas) {
  Node* n = sf::UI::CreateNode("Backdrop", canvas);
  n->GetComponent<sf::UIRect>()->Stretch();
  auto* dim = n->AddComponent<sf::Image>();
  dim->color = Color::FromBytes(18, 20, 48, 175);
  return n;
}

Node* CreateScreenCanvas(std::string name, Node* owner) {
  Node* canvas = Node::Create(std::move(name), owner);
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kSortingOrder;
  canvas->AddComponent<sf::CanvasGroup>();
  canvas->SetActive(false);
  return canvas;
}

namespace {

constexpr float kColumnHeight = sf::Canvas::kReferenceResolution.y;
constexpr float kLandscapeFill = 0.94f;  // share of a landscape half's height and width the blocks may use

// Lays the blocks out for the canvas's shape whenever that changes.
class ColumnLayout : public sf::Behaviour<ColumnLayout> {
 public:
  struct Block {
    sf::Ref<Node> node;
    float bottom, top, width;  // reference pixels in the portrait column
    bool head;
  };
  std::vector<Block> blocks;

  const char* TypeName() const override { return "LevelEndColumnLayout"; }
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply() {
    auto* canvas = node()->GetComponent<sf::Canvas>();
    if (!canvas) return;
    const sf::Rect r = canvas->rect();
    if (r.width == width_ && r.height == height_) return;
    width_ = r.width;
    height_ = r.height;
    if (r.height >= r.width) {
      float widest = 0;
      for (const Block& b : blocks) widest = std::max(widest, b.width);
      const float s = std::min({1.0f, r.height / kColumnHeight, widest > 0 ? r.width / widest : 1.0f});
      for (const Block& b : blocks) Place(b, 0.5f, ((b.bottom + b.top) / 2 - kColumnHeight / 2) * s, s);
      return;
    }
    // Landscape: each half's blocks keep their spacing, centred on the canvas height.
    float low[2] = {kColumnHeight, kColumnHeight}, high[2] = {0, 0}, widest[2] = {0, 0};
    for (const Block& b : blocks) {
      const int side = b.head ? 0 : 1;
      low[side] = std::min(low[side], b.bottom);
      high[side] = std::max(high[side], b.top);
      widest[side] = std::max(widest[side], b.width);
    }
    float s = 1.0f;
    for (int side = 0; side < 2; ++side) {
      if (high[side] <= low[side]) continue;
      s = std::min(s, r.height * kLandscapeFill / (high[side] - low[side]));
      if (widest[side] > 0) s = std::min(s, r.width * 0.5f * kLandscapeFill / widest[side]);
    }
    for (const Block& b : blocks) {
      const int side = b.head ? 0 : 1;
      const float middle = (low[side] + high[side]) / 2;
      Place(b, b.head ? 0.25f : 0.75f, ((b.bottom + b.top) / 2 - middle) * s, s);
    }
  }

  static void Place(const Block& b, float anchorX, float y, float scale) {
    if (!b.node) return;
    auto* rect = b.node->GetComponent<sf::UIRect>();
    rect->anchorMin = rect->anchorMax = {anchorX, 0.5f};
    rect->SetAnchoredPosition({0, y});
    b.node->SetLocalScale({scale, scale, 1});
  }

  float width_ = -1, height_ = -1;
};

}  // namespace

RectSpec ColumnBlock::At(float anchorY, Vector2 size, Vector2 offset) const {
  return {.position = {offset.x, offset.y + anchorY * kColumnHeight - centre}, .size = size};
}

ColumnBlock CreateColumnBlock(std::string name, Node* canvas, float bottom, float top, float width,
                              bool head) {
  const float low = bottom * kColumnHeight, high = top * kColumnHeight;
  Node* n = sf::UI::CreateNode(std::move(name), canvas, {.size = {width, high - low}});
  auto* layout = canvas->GetComponent<ColumnLayout>();
  if (!layout) layout = canvas->AddComponent<ColumnLayout>();
  layout->blocks.push_back({n, low, high, width, head});
  return {n, (low + high) / 2};
}

void FadeIn(Node* canvas) {
  auto* group = canvas ? canvas->GetComponent<sf::CanvasGroup>() : nullptr;
  if (!group) return;
  sf::DOTween::Kill(group);
  group->alpha = 0;
  group->DOFade(1, kFadeInSeconds).SetEase(sf::Ease::OutQuad);
}

}  // namespace LevelEnd

// ---- the screen ---------------------------------------------------------------

namespace {

constexpr float kCardPopSeconds = 0.35f;
constexpr float kStarPopSeconds = 0.3f;
constexpr float kStarStagger = 0.12f;  // seconds between the stars' pop-ins

void RequestInterstitial() {
  GameManager* gm = GameManager::Instance();
  if (gm && !gm->isV17_FSAds) gm->ShowInterstitial();
}

void ClearTower() {
  if (StackManager::instance) StackManager::instance->ClearStack();
}

void ShowMenu(bool show) {
  if (Menu::instance) Menu::instance->EnableObj(show);
}

}  // namespace

void LevelClearScreen::Awake() {
  if (!instance) instance = this;
  EnableObj(false);
  if (RateBtn) RateBtn->SetActive(true);
  if (LeaderboardBtn) LeaderboardBtn->SetActive(false);
}

void LevelClearScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void LevelClearScreen::Reflect(sf::Reflector& r) {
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

bool LevelClearScreen::IsShown() const { return CanvasObj && CanvasObj->activeSelf(); }

void LevelClearScreen::EnableObj(bool _isEnable) {
  if (CanvasObj) CanvasObj->SetActive(_isEnable);
  if (!_isEnable) return;

  if (LevelClearText)
    LevelClearText->text =
        LevelEnd::ReplaceLevelNumber(LevelEnd::Text("LEVELCLEARED"), SavedKeys::CurrentLevel.Get());
  LevelEnd::ShowScores(LevelEnd::RunningScore(), scoreText.get(), BestScoreText.get());

  LevelEnd::FadeIn(CanvasObj.get());
  if (CardObj) {
    CardObj->DOKill();
    CardObj->SetLocalScale({0.8f, 0.8f, 1});
    CardObj->DOScale(sf::Vector3{1, 1, 1}, kCardPopSeconds).SetEase(sf::Ease::OutBack);
  }
  for (size_t i = 0; i < StarObjs.size(); ++i) {
    Node* star = StarObjs[i].get();
    if (!star) continue;
    star->DOKill();
    star->SetLocalScale({0, 0, 1});
    star->DOScale(sf::Vector3{1, 1, 1}, kStarPopSeconds)
        .SetEase(sf::Ease::OutBack)
        .SetDelay(0.1f + kStarStagger * static_cast<float>(i));
  }
}

void LevelClearScreen::NextLevelBtn() {
  GameManager* gm = GameManager::Instance();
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
  if (gm) gm->InitiateGame();
  // Whatever shows after a clear (the world map, the cannon selection), the
  // player must be able to start the next level: with nothing on screen the
  // main menu and its play button come back.
  const bool mapShown = MapScreen::instance && MapScreen::instance->IsShown();
  const CannonSelectionScreen* selection = CannonSelectionScreen::Instance();
  const bool selectionShown = selection && selection->IsShown();
  if (Menu::instance && !Menu::instance->IsShown() && !mapShown && !selectionShown) ShowMenu(true);
}

void LevelClearScreen::MainMenuBtn() {
  EnableObj(false);
  ClearTower();
  if (GameManager* gm = GameManager::Instance()) gm->InitiateGame();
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

void BuildLevelClearScreen() {
  auto* screen = sf::Engine::Get().FindObjectOfType<LevelClearScreen>();
  if (!screen) {
    sf::Log::Error("BuildLevelClearScreen: no LevelClearScreen in the scene; no level-clear screen built");
    return;
  }
  Node* canvas = LevelEnd::CreateScreenCanvas("LevelClearCanvas", screen->node());
  screen->CanvasObj = canvas;
  LevelEnd::CreateBackdrop(canvas);
  // The stars and the title; the score card and the buttons.
  const LevelEnd::ColumnBlock head = LevelEnd::CreateColumnBlock("Head", canvas, 0.655f, 0.93f, 960, true);
  const LevelEnd::ColumnBlock body = LevelEnd::CreateColumnBlock("Body", canvas, 0.105f, 0.597f, 800, false);

  // Three stars over the title, the middle one larger and higher.
  const struct { float x, y, size; } stars[] = {{-210, -20, 150}, {0, 30, 200}, {210, -20, 150}};
  screen->StarObjs.clear();
  for (int i = 0; i < 3; ++i) {
    Node* star = LevelEnd::CreateLabel(
        "Star_" + std::to_string(i), head.node,
        head.At(0.86f, {stars[i].size * 1.3f, stars[i].size * 1.3f}, {stars[i].x, stars[i].y}), "\u2605",
        stars[i].size, kStarColor, kTitleOutline, 8);
    screen->StarObjs.push_back(star);
  }

  Node* title = LevelEnd::CreateLabel("LevelClearText", head.node, head.At(0.725f, {960, 320}), "", 130,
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
  LevelEnd::CreateLabel("ScoreCaption", card, {.position = {0, 140}, .size = {700, 70}},
                        LevelEnd::Text("SCORE"), 54, kCardCaption, {}, 0);
  Node* score = LevelEnd::CreateLabel("ClearScoreText", card, {.position = {0, 30}, .size = {740, 150}}, "0",
                                      130, kCardNumber, {}, 0);
  screen->scoreText = score->GetComponent<sf::Text>();
  LevelEnd::FitOnOneLine(screen->scoreText.get());
  Node* rule = sf::UI::CreateNode("Divider", card, {.position = {0, -75}, .size = {620, 6}});
  auto* ruleFace = rule->AddComponent<sf::Panel>();
  ruleFace->color = Color::FromBytes(226, 229, 244);
  ruleFace->cornerRadius = 3;
  ruleFace->raycastTarget = false;
  Node* best = LevelEnd::CreateLabel("ClearBestScoreText", card, {.position = {0, -145}, .size = {740, 90}},
                                     "", 66, kBestColor, {}, 0);
  screen->BestScoreText = best->GetComponent<sf::Text>();
  LevelEnd::FitOnOneLine(screen->BestScoreText.get());

  sf::Ref<LevelClearScreen> self(screen);
  sf::Button* next = LevelEnd::CreateButton("NextLevelBtn", body.node, body.At(0.27f, {640, 210}), kNextColor,
                                            LevelEnd::Text("NEXT"), 110, kNextOutline);
  next->onClick.AddListener([self] {
    if (self) self->NextLevelBtn();
  });

  sf::Button* menu =
      LevelEnd::CreateButton("MainMenuBtn", body.node, body.At(0.14f, {300, 150}, {-170, 0}),
                             LevelEnd::kBlueFace, LevelEnd::Text("MENU"), 66, LevelEnd::kBlueOutline);
  menu->onClick.AddListener([self] {
    if (self) self->MainMenuBtn();
  });

  sf::Button* rate = LevelEnd::CreateButton("RateBtn", body.node, body.At(0.14f, {300, 150}, {170, 0}),
                                            LevelEnd::kOrangeFace, LevelEnd::Text("RATE") + " \u2605", 66,
                                            LevelEnd::kOrangeOutline);
  rate->onClick.AddListener([self] {
    if (self) self->RateBtnClick();
  });
  screen->RateBtn = rate->node();

  // The leaderboard button is part of the screen but never offered.
  sf::Button* board =
      LevelEnd::CreateButton("LeaderboardBtn", body.node, body.At(0.14f, {300, 150}, {0, -190}), kBoardColor,
                             LevelEnd::Text("LEADERBOARD"), 66, LevelEnd::kBlueOutline);
  screen->LeaderboardBtn = board->node();
}

void BuildLevelEndScreens() {
  BuildLevelClearScreen();
  BuildCountinueScreen();
}
