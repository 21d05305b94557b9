// The feature-test screen through the real scene: switches shown from the
// store, saved back, the scene rebuilt in the same process, and the saved
// switches in force after the restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/store/prefs.h"
#include "engine/ui/button.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "screens/ab_test_screen.h"
#include "screens/map_screen.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

const char* const kSwitches[] = {"HomeBtnToggle", "AsMainMenuToggle", "CloudAnimToggle", "FirstWorldToggle",
                                 "NewSkinsToggle"};

size_t LiveComponents(sf::Engine& e) {
  size_t n = 0;
  for (sf::Component* c : e.components())
    if (c) ++n;
  return n;
}

}  // namespace

TEST(ABTestScreen, OpensHiddenAndShowsTheSavedSwitches) {
  TestGame game;
  SavedKeys::CloudAnimToggle.Set(1);
  SavedKeys::NewSkinsToggle.Set(2);  // only 1 means on
  game.StartAndInitiate();
  ASSERT_NE(ABTestScreen::instance, nullptr);
  EXPECT_FALSE(ABTestScreen::instance->IsShown());
  EXPECT_EQ(game.Get("node:CreativeTestApp.active"), "false");
  EXPECT_EQ(game.Get("CreativeTestApp.cameraDefaultPos"), "(0, 8.9, -16.84)");

  game.Call("ABTestScreen.EnableScreen", {"true"});
  EXPECT_TRUE(ABTestScreen::instance->IsShown());
  for (const char* name : kSwitches)
    EXPECT_EQ(game.Get(std::string("node:") + name + ".Toggle.isOn"),
              std::string(name) == "CloudAnimToggle" ? "true" : "false")
        << name;
}

TEST(ABTestScreen, FreshInstallShowsEverySwitchOffAndKeepsTheReleaseFlags) {
  TestGame game;
  game.StartAndInitiate();
  game.Call("ABTestScreen.EnableScreen", {"true"});
  for (const char* name : kSwitches)
    EXPECT_EQ(game.Get(std::string("node:") + name + ".Toggle.isOn"), "false");
  // Nobody saved the screen: the flow's forced values stand.
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_AsMainMenu"), "true");
  EXPECT_EQ(game.Get("GameManager.isV112_NewSkins"), "true");
}

TEST(ABTestScreen, SaveStoresTheSwitchesAndRestartsWithThemInForce) {
  TestGame game;
  SavedKeys::CurrentLevel.Set(4);
  game.StartAndInitiate();
  sf::Ref<GameManager> before(GameManager::instance);
  sf::Ref<LevelManager> levelsBefore(LevelManager::instance);
  game.Call("ABTestScreen.EnableScreen", {"true"});
  ABTestScreen* screen = ABTestScreen::instance;
  screen->FirstWorldToggle->Click();
  screen->CloudAnimToggle->Click();
  screen->CloudAnimToggle->Click();  // on and off again
  screen->HomeBtnToggle->Click();
  sf::Node* save = game.engine().FindNode("ABTestSaveBtn");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->GetComponent<sf::Button>()->Click());
  EXPECT_FALSE(ABTestScreen::instance->IsShown());
  game.Step(1);  // the reload runs after the frame

  EXPECT_FALSE(before) << "the old scene's handles are dead";
  EXPECT_FALSE(levelsBefore);
  ASSERT_NE(GameManager::instance, nullptr);

  EXPECT_EQ(SavedKeys::NewSkinsToggle.Get(), 0);
  EXPECT_EQ(SavedKeys::HomeBtnToggle.Get(), 1);
  EXPECT_EQ(SavedKeys::CloudAnimToggle.Get(), 0);
  EXPECT_EQ(SavedKeys::AsMainMenuToggle.Get(), 0);
  EXPECT_EQ(SavedKeys::FirstWorldToggle.Get(), 1);
  EXPECT_EQ(game.Get("GameManager.isV112_NewSkins"), "true") << "untouched: as the flow forced it";
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_CompleteFirstWorld"), "true") << "changed: in force";

  game.Wait(0.2);  // the new scene runs at the stored level
  // The switches change what the map builds, so the size is compared with a
  // second restart under the same switches: the same scene again, nothing kept.
  const size_t roots = game.engine().roots().size();
  const size_t components = LiveComponents(game.engine());
  game.Call("ABTestScreen.EnableScreen", {"true"});  // shows the saved switches, saved again unchanged
  game.Call("ABTestScreen.SaveBtnClick");
  game.Step(1);
  game.Wait(0.2);
  EXPECT_EQ(game.engine().roots().size(), roots);
  EXPECT_EQ(LiveComponents(game.engine()), components);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 4);
  // Level 4 lies in the first world: the home button instead of the map as main menu.
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_HomeBtn"), "true");
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_AsMainMenu"), "false");
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 4);
  ASSERT_NE(MapScreen::instance, nullptr);
  EXPECT_FALSE(MapScreen::instance->IsShown());
}

// A fresh install shows every switch off while the flow forces two flags
// on: saving the screen untouched must not turn them off. A switch the
// tester does change is in force from then on, session after session.
TEST(ABTestScreen, OnlyTheSwitchesTheTesterChangedApply) {
  TestGame game;
  game.StartAndInitiate();
  game.Call("ABTestScreen.EnableScreen", {"true"});
  game.Call("ABTestScreen.SaveBtnClick");
  game.Step(1);
  EXPECT_EQ(SavedKeys::AsMainMenuToggle.Get(), 0) << "the switches are stored as shown";
  EXPECT_EQ(SavedKeys::NewSkinsToggle.Get(), 0);
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_AsMainMenu"), "true");
  EXPECT_EQ(game.Get("GameManager.isV112_NewSkins"), "true");

  // On, saved; then off again in a later session, saved: off in force.
  game.Call("ABTestScreen.EnableScreen", {"true"});
  ABTestScreen::instance->AsMainMenuToggle->Click();
  game.Call("ABTestScreen.SaveBtnClick");
  game.Step(1);
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_AsMainMenu"), "true");
  game.Call("ABTestScreen.EnableScreen", {"true"});
  EXPECT_EQ(game.Get("node:AsMainMenuToggle.Toggle.isOn"), "true");
  ABTestScreen::instance->AsMainMenuToggle->Click();
  game.Call("ABTestScreen.SaveBtnClick");
  game.Step(1);
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_AsMainMenu"), "false");
  // Untouched saves after that keep it so; the other forced flag still stands.
  game.Call("ABTestScreen.EnableScreen", {"true"});
  game.Call("ABTestScreen.SaveBtnClick");
  game.Step(1);
  EXPECT_EQ(game.Get("GameManager.isV112_MapScreen_AsMainMenu"), "false");
  EXPECT_EQ(game.Get("GameManager.isV112_NewSkins"), "true");
}

TEST(ABTestScreen, HundredRestartsLeaveTheSceneTheSameSize) {
  TestGame game;
  game.StartAndInitiate();
  game.Call("ABTestScreen.SaveBtnClick");
  game.Step(1);
  game.Wait(0.2);
  const size_t roots = game.engine().roots().size();
  const size_t components = LiveComponents(game.engine());
  const size_t timers = game.engine().pendingTimerCount();
  for (int i = 0; i < 100; ++i) {
    game.Call("ABTestScreen.SaveBtnClick");
    game.Step(1);
    ASSERT_NE(ABTestScreen::instance, nullptr);
  }
  game.Wait(0.2);
  EXPECT_EQ(game.engine().roots().size(), roots);
  EXPECT_EQ(LiveComponents(game.engine()), components);
  EXPECT_LE(game.engine().pendingTimerCount(), timers + 2);
}
