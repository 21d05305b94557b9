// The tower-shape preview through the real scene: arrows stop at the ends,
// the previewed design never becomes the level's, and Back brings the menu
// back once, 2 s later, with the play area restored.
#include <gtest/gtest.h>

#include "flow/level_manager.h"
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
  // With just two designs, one step right would already reach the last one and hide the right
  // arrow, and the check below that both arrows show would fail.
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
  // Presses on well past the end. With 5 designs that is 8 presses from counter 1: three reach 4
  // and the other five must change nothing.
  for (int i = 0; i < designs + 3; ++i) preview().RightBtn();
  EXPECT_EQ(preview().counter, designs - 1);
  EXPECT_FALSE(preview().RightBtnObj->activeSelf());
  EXPECT_TRUE(preview().LeftBtnObj->activeSelf());
  // Gives the tower time to build. After that burst of presses it must hold the slabs of one
  // preview, not a sum over several.
  game.Wait(2.0);
  EXPECT_EQ(StackManager::instance->currentTowerNumber, SkinScreen::kPreviewSlabs);
  EXPECT_EQ(StackManager::instance->stackSkinsCounter, 0) << "the preview changed the level's design";
}

TEST_F(SkinScreenTest, BackRebuildsTheLevelsTowerAndReturnsToTheMenuOnce) {
  Open();
  preview().RightBtn();
  game.Wait(1.0);
  preview().BackBtn();
  preview().BackBtn();  // ignored while the return is pending
  // An arrow pressed after Back must not bring the arrows back either, so both are expected to be
  // hidden.
  preview().RightBtn();
  EXPECT_FALSE(preview().LeftBtnObj->activeSelf());
  EXPECT_FALSE(preview().RightBtnObj->activeSelf());
  // No time has run since Back, so the level's own slab count must be restored at once, not when
  // the menu returns.
  EXPECT_EQ(
      StackManager::instance->currentTowerNumber,
      LevelManager::instance->HitValuesArray[static_cast<size_t>(LevelManager::instance->currentPatternNo)]);
  // The two waits bracket the 2 s delay: the preview is still up at 1.9 s and gone at 2.1 s.
  game.Wait(1.9);
  EXPECT_TRUE(preview().IsShown());
  game.Wait(0.2);
  EXPECT_FALSE(preview().IsShown());
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_TRUE(RingsManager::instance->node()->activeSelf());
  EXPECT_TRUE(TankAnimation::instance->CurrentTank->node()->activeSelf());
  EXPECT_EQ(StackManager::instance->stackSkinsCounter, 0);
  EXPECT_FALSE(preview().IsInvoking("EnableMenu")) << "a second Back scheduled a second return";
}
