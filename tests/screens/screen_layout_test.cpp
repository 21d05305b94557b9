// The level-end screens and the HUD in play laid out on a tall phone, a
// short phone and landscape windows: every piece is on screen and no two
// overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "presentation/hud_manager.h"
#include "presentation/near_miss_effect.h"
#include "screens/coming_soon_screen.h"
#include "screens/countinue_screen.h"
#include "screens/level_clear_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

// Starts a game at one of several window sizes, opens a screen, lets time run so its animations
// settle, then reads rectangles from the live nodes and compares them with the window and with one
// another. Nodes are mostly found by name through the engine's roots, so a game has to be started
// and its screen opened before anything is measured. Hidden nodes are left out of the checks,
// which is why some tests first assert that a piece is showing.
struct Size {
  int w, h;
};

// Walks the trees depth first with its own stack. The last node pushed is visited first, so when
// names repeat, the match under the later root or sibling wins. Inactive nodes are returned too,
// so callers check activity themselves.
sf::Node* FindNode(const std::string& name) {
  std::vector<sf::Node*> stack;
  for (const auto& r : sf::Engine::Get().roots()) stack.push_back(r.get());
  while (!stack.empty()) {
    sf::Node* n = stack.back();
    stack.pop_back();
    if (n->name() == name) return n;
    for (const auto& c : n->children()) stack.push_back(c.get());
  }
  return nullptr;
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: with a
// spanning x 0 to 10 and b starting at x 10, 10 < 10 is false.
bool Overlap(const sf::Rect& a, const sf::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Pieces that share a group (the three stars) may touch each other.
struct Piece {
  std::string name;
  int group;
};

// A name that is not found ends this helper at once, but not the test that called it. An inactive
// piece must exist yet is checked neither against the edges nor against the others.
void ExpectLaidOut(const std::vector<Piece>& pieces, Size screen) {
  std::vector<std::pair<const Piece*, sf::Rect>> shown;
  for (const Piece& p : pieces) {
    sf::Node* n = FindNode(p.name);
    ASSERT_NE(n, nullptr) << p.name;
    if (!n->activeInHierarchy()) continue;
    const sf::Rect r = n->GetComponent<sf::UIRect>()->ScreenRect();
    // Half a pixel of slack absorbs rounding in the layout: on a 1080 wide window a right edge at
    // 1080.5 still passes.
    EXPECT_GE(r.x, -0.5f) << p.name << " runs off the left";
    EXPECT_GE(r.y, -0.5f) << p.name << " runs off the top";
    EXPECT_LE(r.x + r.width, screen.w + 0.5f) << p.name << " runs off the right";
    EXPECT_LE(r.y + r.height, screen.h + 0.5f) << p.name << " runs off the bottom";
    // Only a pointer to the piece is kept, which stays valid because the caller's vector outlives
    // this call.
    shown.emplace_back(&p, r);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a piece with itself.
    for (size_t j = i + 1; j < shown.size(); ++j) {
      if (shown[i].first->group == shown[j].first->group) continue;
      EXPECT_FALSE(Overlap(shown[i].second, shown[j].second))
          << shown[i].first->name << " overlaps " << shown[j].first->name;
    }
  }
}

// Holds no game of its own; each test builds one from GetParam(), so no state is carried between
// sizes.
class ScreenLayout : public ::testing::TestWithParam<Size> {};

TEST_P(ScreenLayout, ClearScreenFitsWithoutOverlaps) {
  TestGame game({.screenWidth = GetParam().w, .screenHeight = GetParam().h});
  game.StartAndInitiate();
  LevelClearScreen::instance->EnableObj(true);
  game.Wait(1.0);  // the card and the stars have popped in
  ExpectLaidOut({{"Star_0", 0},
                 {"Star_1", 0},
                 {"Star_2", 0},
                 {"LevelClearText", 1},
                 {"ScoreCard", 2},
                 {"NextLevelBtn", 3},
                 {"MainMenuBtn", 4},
                 {"RateBtn", 5}},
                GetParam());
}

TEST_P(ScreenLayout, ContinueScreenFitsWithoutOverlaps) {
  TestGame game({.screenWidth = GetParam().w, .screenHeight = GetParam().h});
  game.StartAndInitiate();
  CountinueScreen::instance->EnablePopup(true);
  game.Wait(0.5);
  ExpectLaidOut({{"CountinueTitle", 0},
                 {"CountinueScoreText", 1},
                 {"CountinueBestScoreText", 2},
                 {"Countdown", 3},
                 {"CountinueBtn", 4},
                 {"CountinueLivesBtn", 5},
                 {"CloseBtn", 6}},
                GetParam());
}

TEST_P(ScreenLayout, HudInPlayKeepsItsLabelsApartAndTheHintOnScreen) {
  TestGame game({.screenWidth = GetParam().w, .screenHeight = GetParam().h});
  game.StartAndInitiate();
  game.Call("Menu.PlayBtn");
  game.Wait(0.5);
  HUD_Manager* hud = HUD_Manager::instance;
  hud->ActivateFeverText(true);
  game.Wait(0.2);
  // Without this check a hidden hint would be skipped by ExpectLaidOut and the test would pass
  // without measuring it.
  ASSERT_TRUE(hud->HoldHintObj->activeInHierarchy()) << "the first level shows the hint";
  std::vector<Piece> pieces = {{"FeverText", 0}, {"ScoreText", 1}, {"GemCounter", 2},
                               {"Hand", 3},      {"TouchRing", 3}, {"Label", 4}};
  for (const auto& dot : hud->currentProgressionBar->DotsList)
    if (dot) pieces.push_back({dot->name(), 5});
  ExpectLaidOut(pieces, GetParam());
}

// A near miss in fever: the fever label, the near-miss label (as it rises
// until it fades) and the bar's dots never cover one another.
TEST_P(ScreenLayout, FeverAndNearMissLabelsStayApartWhileTheNearMissRises) {
  TestGame game({.screenWidth = GetParam().w, .screenHeight = GetParam().h});
  SavedKeys::CurrentLevel.Set(3);
  game.StartAndInitiate();
  game.Call("Menu.PlayBtn");
  game.Wait(0.5);
  HUD_Manager* hud = HUD_Manager::instance;
  hud->ActivateFeverText(true);
  hud->GenerateNearMissObj(0, 0, 0, 30);
  const NearMissEffect* nearMiss = hud->NearMissPool[0].get();
  ASSERT_TRUE(nearMiss->isShown);
  auto rectOf = [](const sf::Node* n) { return n->GetComponent<sf::UIRect>()->ScreenRect(); };
  // Until the fade is under way (1 s in): the pulse and the rise both run.
  for (int frame = 0; frame < 120; frame += 4) {
    // Stepping comes before measuring, so the pass labelled frame 0 sees the layout after 4 steps
    // and the last, frame 116, after 120.
    game.Step(4);
    // Measured anew on every pass, since the pulse changes the label's rectangle over time.
    const sf::Rect fever = rectOf(hud->FeverText->node());
    EXPECT_GE(fever.y, -0.5f) << "the fever label runs off the top";
    for (const sf::Node* part : {nearMiss->text->node(), nearMiss->scoreText->node()})
      EXPECT_FALSE(Overlap(fever, rectOf(part))) << part->name() << " under the fever label, frame " << frame;
    for (const auto& dot : hud->currentProgressionBar->DotsList) {
      if (!dot || !dot->activeInHierarchy()) continue;
      EXPECT_FALSE(Overlap(fever, rectOf(dot.get()))) << dot->name() << " under the fever label";
    }
  }
}

// Where the map's 3D base of the current level lies on screen: the rims of
// its platform's round meshes (top and bottom of their boxes), seen through
// the map camera.
sf::Rect MapBaseOnScreen(const MapScreen& map, int level, Size screen) {
  // Levels count from 1 and the map holds its bases in sevens: level 1 gives index 0, level 7
  // gives 6 and level 8 is back at 0.
  const MapScreen_BaseElement* base = map.currentMap->AllBase[static_cast<size_t>((level - 1) % 7)].get();
  // The box starts inside out, so the first projected point replaces all four limits.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const sf::Node* part : {base->Base->Find("Top"), base->Base->Find("Side")}) {
    const sf::MeshBounds& b = part->GetComponent<sf::MeshRenderer>()->mesh->bounds;
    // 32 angles are walked twice: k 0 to 31 follows the bottom rim, k 32 to 63 the top one. For
    // example, k = 8 and k = 40 both give a quarter turn, at the two heights.
    for (int k = 0; k < 64; ++k) {
      const float a = static_cast<float>(k % 32) * (6.2831853f / 32);
      // The extents are half sizes and so serve as the rim's radii. Points on the rim fit a round
      // mesh closer than the box corners, which stick out past it and could report a false
      // overlap.
      const sf::Vector3 local{b.center.x + b.extents.x * std::cos(a), k < 32 ? b.min().y : b.max().y,
                              b.center.z + b.extents.z * std::sin(a)};
      // Goes from the part's local space to world space and then to pixels of this window, so the
      // result can be compared with the UI rectangles.
      const sf::Vector3 p = MapCamera::instance->thisCamera->WorldToScreenPoint(part->TransformPoint(local),
                                                                                screen.w, screen.h);
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// The coming-soon notice over the menu on the world map covers neither the
// map's current base nor any button of the menu.
TEST_P(ScreenLayout, ComingSoonNoticeLeavesTheMapsBaseAndTheButtonsFree) {
  const Size size = GetParam();
  TestGame game({.screenWidth = size.w, .screenHeight = size.h});
  game.StartAndInitiate();
  game.Wait(1.0);
  ASSERT_TRUE(MapScreen::instance->IsShown());
  ComingSoonScreen::instance->EnableScreen(true);
  game.Wait(0.3);
  const sf::Rect card = FindNode("ComingSoonCanvas")->Find("Card")->GetComponent<sf::UIRect>()->ScreenRect();
  EXPECT_GE(card.x, 0.0f);
  EXPECT_LE(card.x + card.width, static_cast<float>(size.w));
  const sf::Rect base = MapBaseOnScreen(*MapScreen::instance, 1, size);
  // Guards the overlap check below: a box that no point had filled would have a negative width and
  // could pass as not overlapping.
  ASSERT_GT(base.width, 0.0f);
  EXPECT_FALSE(Overlap(card, base)) << "the notice covers the map's base: card y " << card.y << ".."
                                    << card.y + card.height << ", base y " << base.y << ".."
                                    << base.y + base.height;
  int buttons = 0;
  // Goes through all the engine's components and keeps active buttons on the same canvas as the
  // play button, so buttons of other canvases do not count.
  for (sf::Component* c : game.engine().components()) {
    auto* b = dynamic_cast<sf::Button*>(c);
    if (!b || !b->node()->activeInHierarchy() ||
        sf::Canvas::Of(b->node()) != sf::Canvas::Of(Menu::instance->PlayBtnObj.get()))
      continue;
    ++buttons;
    EXPECT_FALSE(Overlap(card, b->node()->GetComponent<sf::UIRect>()->ScreenRect()))
        << "the notice covers " << b->node()->name();
  }
  // Keeps the loop from passing merely because its filter matched nothing.
  EXPECT_GE(buttons, 4) << "the menu's buttons were not found";
}

// Every TEST_P of the fixture runs once per size: two portrait windows and two landscape ones.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout,
                         ::testing::Values(Size{1080, 2280}, Size{1080, 1920}, Size{1600, 900},
                                           Size{2280, 1080}),
                         [](const auto& info) {
                           // Yields names such as 1080x2280. GoogleTest needs them unique within
                           // the suite, so listing the same size twice would clash.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
