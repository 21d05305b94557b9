// What the HUD draws stays whole and apart in play, on phones and in
// landscape windows: the level numbers inside the small circles of the bar
// designs, the fever energy bar and its percentage clear of the top row and
// the fever label, and the fireball button inside the left edge while it
// pulses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/text.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "presentation/hud_manager.h"
#include "presentation/progression_bar.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "tests/support/test_game.h"
#include "tower/stack_manager.h"

namespace {

using Type = ProgressionBarTypes;

struct Size {
  int w, h;
};

std::string Name(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

sf::Rect RectOf(const sf::Node* n) { return n->GetComponent<sf::UIRect>()->ScreenRect(); }

bool Overlap(const sf::Rect& a, const sf::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Inside(const sf::Rect& inner, const sf::Rect& outer) {
  return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
         inner.x + inner.width <= outer.x + outer.width + 0.5f &&
         inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

// The glyph quads of a label as drawn: at the size best fit chooses in its
// box on this screen.
std::vector<sf::Quad2D> DrawnGlyphs(const sf::Text& text) {
  std::vector<sf::Quad2D> quads;
  auto* rect = text.node()->GetComponent<sf::UIRect>();
  sf::Font* font = text.ResolvedFont();
  if (!rect || !font) return quads;
  const sf::Rect box = rect->ScreenRect();
  const float k = box.height / rect->rect().height;  // screen pixels per canvas unit here
  sf::TextStyle style = text.StyleAt(k);
  if (text.bestFit) {
    const float floor =
        (text.minFontSize > 0 ? text.minFontSize : text.fontSize * sf::Text::kDefaultFloor) * k;
    style.size = sf::FitTextSize(*font, text.text, style, text.FitBox(box, k), floor);
  }
  sf::AppendText(*font, text.text, style, box, quads);
  return quads;
}

class HudFit : public ::testing::TestWithParam<Size> {
 protected:
  void Play(int level) {
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    game.Call("Menu.PlayBtn");
    for (int f = 0; f < 600 && !StackManager::instance->isStackOut; ++f) game.Step(1);
    game.Wait(0.3);
  }
  // The bar of design t, chosen and laid out as the bar flags pick it.
  void Choose(Type t) {
    const std::string letters = "?ABCDEF";
    for (char flag : std::string("ABCEF"))
      game.Set(std::string("GameManager.isV114_ProgressionBar_") + flag,
               letters[static_cast<size_t>(t)] == flag ? "true" : "false");
    game.Call("HUD_Manager.ChooseProgressionBar");
  }
  static HUD_Manager* hud() { return HUD_Manager::instance; }
  static GameManager* flow() { return GameManager::instance; }

  TestGame game{{.screenWidth = GetParam().w, .screenHeight = GetParam().h}};
};

// Numbers of one to four digits in the first and last round of each design
// that shows them: the glyph boxes (outline included) stay inside the
// round's light rim across its middle (a little in from the edge of a round
// without a rim), and no taller than that.
TEST_P(HudFit, LevelNumbersStayInsideTheirCircles) {
  Play(3);
  for (Type t : {Type::A, Type::B, Type::C, Type::F}) {
    Choose(t);
    ProgressionBar* bar = hud()->currentProgressionBar.get();
    ASSERT_EQ(bar->progressionBarType, t);
    for (int level : {7, 33, 128, 1000}) {
      SavedKeys::CurrentLevel.Set(level);
      bar->SetLevelText();
      for (const sf::Ref<sf::Text>& label : {bar->LevelText, bar->NextLevelText}) {
        if (!label) continue;
        SCOPED_TRACE("design " + std::to_string(static_cast<int>(t)) + " \"" + label->text + "\"");
        sf::Node* holder = label->node()->parent();
        const sf::Rect round = RectOf(holder);
        const float r = round.width / 2;
        const sf::Vector2 c{round.x + r, round.y + round.height / 2};
        // Inside the light rim where the round has one, else a little in from its edge.
        float room = r * 0.92f;
        if (sf::Node* rim = holder->Find("Rim")) {
          const float pixels = RectOf(rim).width / rim->GetComponent<sf::UIRect>()->rect().width;
          room = r - rim->GetComponent<sf::Image>()->ringWidth * pixels;
        }
        const std::vector<sf::Quad2D> glyphs = DrawnGlyphs(*label);
        ASSERT_FALSE(glyphs.empty());
        float left = c.x, right = c.x, top = c.y, bottom = c.y;
        for (const sf::Quad2D& q : glyphs) {
          left = std::min(left, q.rect.x), right = std::max(right, q.rect.x + q.rect.width);
          top = std::min(top, q.rect.y), bottom = std::max(bottom, q.rect.y + q.rect.height);
        }
        // The glyph boxes (with their outline) across the middle, and their height.
        EXPECT_LE(right - c.x, room) << "the number runs into the round's right side";
        EXPECT_LE(c.x - left, room) << "the number runs into the round's left side";
        EXPECT_LE(bottom - top, 2 * room) << "the number is taller than its round";
      }
    }
  }
}

// The fever energy bar (shown by every bar variant): on screen, its
// percentage inside its track, and the track clear of the top row (dots,
// circles and their pill, score, gem counter, skip button), the fireball
// button and the fever label while it pulses, with the widest row (five
// sub-levels) of each design.
TEST_P(HudFit, EnergyBarStaysClearOfTheTopRowAndTheFeverLabel) {
  Play(3);
  BallsManager* balls = BallsManager::instance;
  flow()->isV112_NoFever = false;
  flow()->isV17_FeverMode_Trigger = true;
  balls->V16Canvas->SetActive(true);
  balls->barCounter = 1;
  balls->ActivateFireBtn(true, false);  // the fireball button slides in
  hud()->ActivateFeverText(true);
  ASSERT_TRUE(hud()->SkipLevelBtn->activeInHierarchy()) << "the skip button is up in play";
  sf::Node* track = balls->V16Canvas->Find("Track");
  ASSERT_NE(track, nullptr);
  const sf::Rect screen{0, 0, static_cast<float>(GetParam().w), static_cast<float>(GetParam().h)};
  game.Set("LevelManager.subLevelCount", "5");
  for (Type t : {Type::B, Type::C, Type::E, Type::F}) {
    SCOPED_TRACE("design " + std::to_string(static_cast<int>(t)));
    Choose(t);
    ProgressionBar* bar = hud()->currentProgressionBar.get();
    std::vector<sf::Node*> others = {bar->BackingObj.get(),     hud()->scoreText->node(),
                                     hud()->SkipLevelBtn.get(), hud()->FireBallBarObj.get(),
                                     hud()->FeverText->node(),  hud()->gemText->node()->parent()};
    for (const auto& dot : bar->DotsList) others.push_back(dot.get());
    for (const auto& circle : bar->CirclesList) others.push_back(circle.get());
    // The fever label's pulse, and the button's slide and pulse.
    for (int frame = 0; frame < 60; frame += 6) {
      game.Step(6);
      const sf::Rect r = RectOf(track);
      EXPECT_TRUE(Inside(r, screen)) << "the bar runs off the screen, frame " << frame;
      EXPECT_TRUE(Inside(RectOf(balls->PercentageText->node()), r)) << "the percentage leaves the bar";
      std::string covering;
      for (sf::Node* n : others)
        if (n && n->activeInHierarchy() && Overlap(r, RectOf(n))) covering += " " + n->name();
      EXPECT_EQ(covering, "") << "over the bar, frame " << frame;
    }
  }
}

// The fireball button slid in stays inside the screen's left edge through
// the whole of its pulse.
TEST_P(HudFit, FireballButtonStaysOnScreenWhilePulsing) {
  Play(3);
  BallsManager* balls = BallsManager::instance;
  flow()->isV112_NoFever = false;
  flow()->isV17_FeverMode_Trigger = true;
  balls->barCounter = 1;
  balls->ActivateFireBtn(true, false);
  game.Wait(0.35);  // slid in (0.3 s)
  const sf::Node* button = balls->FireBallBtnImage->node();
  float widest = 0;
  for (int frame = 0; frame < 120; frame += 4) {  // a pulse is 0.4 s out, 0.4 s back
    game.Step(4);
    const sf::Rect r = RectOf(button);
    widest = std::max(widest, r.width);
    EXPECT_GE(r.x, 0.0f) << "cut by the left edge, frame " << frame;
    EXPECT_LE(r.x + r.width, static_cast<float>(GetParam().w));
  }
  EXPECT_GT(widest, RectOf(hud()->FireBallBarObj.get()).width * 1.15f) << "the pulse was seen";
}

INSTANTIATE_TEST_SUITE_P(Screens, HudFit,
                         ::testing::Values(Size{1080, 2280}, Size{1080, 1920}, Size{1600, 900},
                                           Size{2280, 1080}),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
