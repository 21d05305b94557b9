// Back through the real scene: on every screen it closes exactly the screen
// on top, and nothing under it; on the bare menu and in play it does nothing.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine/input/input.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "screens/back_key.h"
#include "screens/menu.h"
#include "tests/support/test_game.h"

namespace {

struct BackCase {
  const char* name;
  std::function<void(TestGame&)> open;  // from the menu, 1 s after start
  std::string onTop;                    // the entry Back acts on ("" for none)
  std::string shownPath;                // a driver path that reads "true" while it is up
  std::string underPath;                // a screen under it that Back must leave up ("" for none)
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

const BackCase kCases[] = {
    {"ComingSoon", [](TestGame& g) { g.Call("ComingSoonScreen.EnableScreen", {"true"}); }, "ComingSoonScreen",
     "ComingSoonScreen.isShown", "MapScreen.shown"},
    {"Popup",
     [](TestGame& g) {
       g.Call("Popup.EnableObj", {"true", "2"});
     },
     "Popup", "Popup.isShown", "MapScreen.shown"},
    {"ABTest", [](TestGame& g) { g.Call("Menu.ABTestBtnClick"); }, "ABTestScreen", "ABTestScreen.isShown",
     "MapScreen.shown"},
    {"CannonSelection", [](TestGame& g) { g.Call("Menu.BallSkinBtn"); }, "CannonSelectionScreen",
     "CannonSelectionScreen.isShown", ""},
    {"TowerPreview", [](TestGame& g) { g.Call("Menu.SkinBtn"); }, "SkinScreen", "SkinScreen.isShown",
     "MapScreen.shown"},
    {"Settings", [](TestGame& g) { g.Call("Menu.SettingsBtn"); }, "SettingsPanel",
     "node:NewUISettingsPanelAB.active", "MapScreen.shown"},
    {"MapOverAHiddenMenu", [](TestGame& g) { g.Call("Menu.MapScreenBtn"); }, "MapScreen", "MapScreen.shown",
     ""},
    {"BareMenu", [](TestGame&) {}, "", "MapScreen.shown", ""},
    {"Play",
     [](TestGame& g) {
       g.Call("Menu.PlayBtn");
       g.Wait(3);
     },
     "", "GameManager.canAcceptCall", ""},
};

class BackKeyTest : public ::testing::TestWithParam<BackCase> {
 protected:
  void Back() {
    sf::Input::QueueBack();
    game.Step(1);
  }
  TestGame game;
};

TEST_P(BackKeyTest, ClosesExactlyTheScreenOnTop) {
  const BackCase& c = GetParam();
  game.StartAndInitiate();
  game.Wait(1.0);
  const std::string under = c.underPath.empty() ? "" : game.Get(c.underPath);
  c.open(game);
  game.Wait(0.3);  // the coming-soon notice closes by itself after a while
  ASSERT_EQ(game.Get(c.shownPath), "true") << "the screen did not open";
  EXPECT_EQ(std::string(BackKey::OnTop()), c.onTop);
  Back();
  game.Wait(1.0);
  if (c.onTop.empty()) {
    EXPECT_EQ(game.Get(c.shownPath), "true") << "Back changed a screen with nothing to close";
  } else {
    EXPECT_EQ(game.Get(c.shownPath), "false") << "Back left the screen on top up";
  }
  if (!c.underPath.empty()) {
    EXPECT_EQ(game.Get(c.underPath), under) << "Back reached under the top screen";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, BackKeyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BackCase>& info) {
                           return std::string(info.param.name);
                         });

// The screens of an attempt's end: the continue screen gives up (its NO,
// THANKS), the level-clear screen goes to the menu; neither reaches the play
// area under it.
TEST(BackKeyEnds, ContinueScreenGivesUpAndLevelClearGoesToTheMenu) {
  TestGame game;
  game.StartAndInitiate();
  game.Wait(1.0);
  game.Call("Menu.PlayBtn");
  game.Wait(3.0);
  game.Call("GameManager.LevelFail");
  game.Wait(2.5);
  ASSERT_EQ(game.Get("CountinueScreen.isShown"), "true");
  EXPECT_EQ(std::string(BackKey::OnTop()), "CountinueScreen");
  sf::Input::QueueBack();
  game.Step(1);
  EXPECT_EQ(game.Get("CountinueScreen.isShown"), "false");
  EXPECT_TRUE(Menu::instance->IsShown()) << "giving up brings the menu";

  game.Call("Menu.PlayBtn");
  game.Wait(3.0);
  LevelManager::instance->currentPatternNo = LevelManager::instance->subLevelCount - 1;
  GameManager::instance->SubLevelClear();
  game.Wait(1.5);
  ASSERT_EQ(game.Get("LevelClearScreen.isShown"), "true");
  EXPECT_EQ(std::string(BackKey::OnTop()), "LevelClearScreen");
  sf::Input::QueueBack();
  game.Step(1);
  EXPECT_EQ(game.Get("LevelClearScreen.isShown"), "false");
  EXPECT_TRUE(Menu::instance->IsShown());
}

}  // namespace
