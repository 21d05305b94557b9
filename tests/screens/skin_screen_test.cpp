// The tower-shape preview through the real scene: arrows stop at the ends,
// the preview never touches the level (its tower, its reward, the shared
// generator), and Back brings the menu back once, with the play area and the
// map restored; the level is then played as if the preview had never opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "flow/level_manager.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "screens/skin_screen.h"
#include "shooting/tank_animation.h"
#include "tests/support/test_game.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

// Each test gets its own game, started and run for a second before the body. preview()
// dereferences the screen's instance, so it can be used only once SetUp has started the scene.
class SkinScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.StartAndInitiate();
    game.Wait(1.0);
  }
  SkinScreen& preview() { return *SkinScreen::instance; }
  void Open() {
    Menu::instance->EnableObj(false);  // as the menu's skins button does
    preview().EnableScreen(true);
  }
  TestGame game;
};

TEST_F(SkinScreenTest, ArrowsStepThroughTheDesignsAndStopAtTheEnds) {
  const int designs = static_cast<int>(StackManager::instance->StackTowerArray.size());
  ASSERT_GT(designs, 2);
  Open();
  EXPECT_TRUE(preview().IsShown());
  EXPECT_EQ(preview().counter, 0);
  EXPECT_FALSE(preview().LeftBtnObj->activeSelf());
  EXPECT_TRUE(preview().RightBtnObj->activeSelf());
  EXPECT_FALSE(RingsManager::instance->node()->activeSelf());
  EXPECT_FALSE(TankAnimation::instance->CurrentTank->node()->activeSelf());
  EXPECT_TRUE(TankAnimation::instance->node()->activeSelf()) << "the camera rides on the cannon's root";

  preview().LeftBtn();  // already at the first
  EXPECT_EQ(preview().counter, 0);
  preview().RightBtn();
  EXPECT_EQ(preview().counter, 1);
  EXPECT_TRUE(preview().LeftBtnObj->activeSelf());
  EXPECT_TRUE(preview().RightBtnObj->activeSelf());
  for (int i = 0; i < designs + 3; ++i) preview().RightBtn();
  EXPECT_EQ(preview().counter, designs - 1);
  EXPECT_FALSE(preview().RightBtnObj->activeSelf());
  EXPECT_TRUE(preview().LeftBtnObj->activeSelf());
  game.Wait(2.0);
  EXPECT_EQ(preview().TowerObj->childCount(), SkinScreen::kPreviewSlabs) << "the previewed tower is whole";
  EXPECT_EQ(StackManager::instance->stackSkinsCounter, 0) << "the preview changed the level's design";
}

TEST_F(SkinScreenTest, BackReturnsToTheMenuOnceWithTheLevelAsItWas) {
  StackManager* stack = StackManager::instance;
  const std::vector<sf::Ref<sf::Node>> slabs = stack->stackList;
  const int tower = stack->currentTowerNumber;
  const std::string gems = game.Get("BaseManager.GemList");
  ASSERT_TRUE(MapScreen::instance->IsShown()) << "the map is the main menu here";
  Open();
  EXPECT_FALSE(MapScreen::instance->IsShown()) << "the map would draw over the preview";
  preview().RightBtn();
  game.Wait(1.0);
  preview().BackBtn();
  preview().BackBtn();  // ignored while the return is pending
  preview().RightBtn();
  EXPECT_FALSE(preview().LeftBtnObj->activeSelf());
  EXPECT_FALSE(preview().RightBtnObj->activeSelf());
  game.Wait(SkinScreen::kMenuReturnDelay - 0.1);
  EXPECT_TRUE(preview().IsShown());
  game.Wait(0.2);
  EXPECT_FALSE(preview().IsShown());
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_TRUE(MapScreen::instance->IsShown()) << "the map under the menu came back";
  EXPECT_TRUE(RingsManager::instance->node()->activeSelf());
  EXPECT_TRUE(TankAnimation::instance->CurrentTank->node()->activeSelf());
  EXPECT_EQ(StackManager::instance->stackSkinsCounter, 0);
  EXPECT_FALSE(preview().IsInvoking("EnableMenu")) << "a second Back scheduled a second return";
  // The level's tower and reward are the ones it had.
  EXPECT_EQ(stack->currentTowerNumber, tower);
  ASSERT_EQ(stack->stackList.size(), slabs.size());
  for (size_t i = 0; i < slabs.size(); ++i) EXPECT_TRUE(stack->stackList[i].Same(slabs[i]) && slabs[i]) << i;
  EXPECT_EQ(game.Get("BaseManager.GemList"), gems) << "the preview destroyed the level's reward";
}

// After a look at the towers the level plays as ever: the first base's gem
// is there to be won, so clearing the tower ends the sub-level.
TEST_F(SkinScreenTest, TheLevelAfterAPreviewCanBeWon) {
  Open();
  game.Wait(0.5);
  preview().BackBtn();
  game.Wait(1.0);
  game.Call("Menu.PlayBtn");
  game.Wait(3.0);
  ASSERT_EQ(game.Get("BallsManager.thisUpdate"), "\"GetInput\"");
  game.Call("RingsManager.ClearRings");
  const sf::Vector2 at{game.engine().device.screenWidth * 0.5f, game.engine().device.screenHeight * 0.7f};
  sf::Input::Queue({sf::PointerInput::Kind::Down, 0, at});
  for (int f = 0; f < 120 * 20 && LevelManager::instance->currentPatternNo == 0; ++f) game.Step(1);
  sf::Input::Queue({sf::PointerInput::Kind::Up, 0, at});
  EXPECT_EQ(LevelManager::instance->currentPatternNo, 1) << "the first sub-level could not be won";
  EXPECT_EQ(game.Get("CountinueScreen.isShown"), "false");
}
