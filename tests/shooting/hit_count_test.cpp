// The HUD's hit counting through the real scene: the count per sub-level,
// when the rings are told to stop, and the base label's count-up.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/text.h"
#include "presentation/hud_manager.h"
#include "rewards/base_manager.h"
#include "tests/shooting/shooting_fixture.h"
#include "tower/rings_manager.h"

namespace {

class HitCount : public ShootingTest {
 protected:
  HUD_Manager* hud() { return HUD_Manager::instance; }
  // StopRings sinks the rings, which then go: count the ones still turning.
  int RingsLeftAfterSinking() {
    game.Wait(1.0);
    return RingsManager::instance->node()->childCount();
  }
  std::string Shown() { return hud()->hitCountText->text; }
};

TEST_F(HitCount, TowerAndGemCountDownAndTheRingsStopAtTheReward) {
  Ready();
  Supply(12, 1);
  EXPECT_EQ(hud()->hitCount, 13);
  EXPECT_EQ(hud()->rewardHitCount, 1);
  EXPECT_EQ(hud()->GetHitCount(), 13);
  const int rings = RingsManager::instance->node()->childCount();
  ASSERT_GT(rings, 0);

  for (int i = 0; i < 11; ++i) hud()->BallHit(1);
  EXPECT_EQ(hud()->hitCount, 2);
  EXPECT_EQ(Shown(), "2");
  // The count is shown on the base; the screen's counter stays out of the way.
  sf::Text* label = BaseManager::instance->BaseArray[0]->HitText.get();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, "2");
  EXPECT_FALSE(hud()->hitCountText->node()->activeSelf());
  EXPECT_EQ(RingsLeftAfterSinking(), rings);

  hud()->BallHit(1);  // the last slab: only the gem is left
  EXPECT_EQ(hud()->hitCount, 1);
  EXPECT_EQ(RingsLeftAfterSinking(), 0);
  hud()->BallHit(1);  // the gem
  EXPECT_EQ(hud()->hitCount, 0);
  EXPECT_EQ(Shown(), "0");
}

TEST_F(HitCount, BossStopsTheRingsOnlyAtTheEighthHit) {
  Ready();
  flow()->is_BossLevelAtSubLevel = true;
  Supply(0, 8);
  EXPECT_EQ(hud()->hitCount, 8);
  const int rings = RingsManager::instance->node()->childCount();
  ASSERT_GT(rings, 0);
  for (int i = 0; i < 7; ++i) hud()->BallHit(1);
  EXPECT_EQ(RingsLeftAfterSinking(), rings);
  hud()->BallHit(1);
  EXPECT_EQ(hud()->hitCount, 0);
  EXPECT_EQ(RingsLeftAfterSinking(), 0);
}

TEST_F(HitCount, AMultiHitThatJumpsPastTheRewardShareStillStopsTheRings) {
  Ready();
  Supply(3, 1);
  hud()->BallHit(1);
  const int rings = RingsManager::instance->node()->childCount();
  ASSERT_GT(rings, 0);
  hud()->BallHit(3);  // 3 → 0 with a reward share of 1
  EXPECT_EQ(RingsLeftAfterSinking(), 0);
}

TEST_F(HitCount, LabelCountsUpToTheTotalInTwoSeconds) {
  Ready();
  Supply(19, 1);
  hud()->StartHitLabelAnim(0);
  EXPECT_EQ(Shown(), "0");
  game.Wait(0.1 + 1e-3);
  EXPECT_EQ(Shown(), "1");
  game.Wait(1.0);
  EXPECT_EQ(Shown(), "11");
  game.Wait(1.0);
  EXPECT_EQ(Shown(), "20");
  EXPECT_FALSE(hud()->IsInvoking("HitLabelAnimStep"));
  game.Wait(0.5);
  EXPECT_EQ(Shown(), "20");
  EXPECT_EQ(hud()->hitAnimCounter, 20);
}

TEST_F(HitCount, LabelOfAnEmptyTotalShowsZeroAndSetsNoTimer) {
  Ready();
  Supply(0, 0);
  hud()->StartHitLabelAnim(0);
  EXPECT_EQ(Shown(), "0");
  EXPECT_FALSE(hud()->IsInvoking("HitLabelAnimStep"));
}

}  // namespace
