// The lane model read off the real scene: the triggers laid out from a
// pattern's cells are the ones RingsManager built, the standard shot the
// editor judges with is the scene's first shot, and what the model calls
// open and closed is what the balls do.
#include "app/lane_probe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/autoplay.h"
#include "flow/level_manager.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "tests/support/test_game.h"
#include "tower/rings_manager.h"

namespace {

using slabfall::LiveLane;

bool Near(sf::Vector3 a, sf::Vector3 b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}

// Level `level` built and shooting on (its first sub-level's rings up).
void StartShooting(TestGame& game, int level) {
  SavedKeys::CurrentLevel.Set(level);
  game.StartAndInitiate();
  game.Call("Menu.PlayBtn");
  for (int i = 0; i < 600 && BallsManager::instance->HandlerName() != "GetInput"; ++i) game.Step();
  ASSERT_EQ(BallsManager::instance->HandlerName(), "GetInput");
}

}  // namespace

TEST(LaneProbe, TriggersFromCellsAreTheBuiltOnesAndTheStandardShotIsTheScenes) {
  TestGame game;
  StartShooting(game, 1);
  LiveLane lane;
  ASSERT_TRUE(slabfall::UpdateLiveLane(&lane));
  // Level 1, sub-level 0: the first easy template, taken by index.
  const PresetPattern& pattern = *LevelManager::instance->EasyPatterns[0];
  ASSERT_EQ(lane.model->rings().size(), pattern.RingList.size());
  for (size_t i = 0; i < pattern.RingList.size(); ++i) {
    SCOPED_TRACE(i);
    const LaneRing built = lane.model->rings()[i];
    const LaneRing laid = LaneRingFromCells(static_cast<int>(i), pattern.RingList[i].partArray, built.motion);
    ASSERT_EQ(built.triggers.size(), laid.triggers.size());
    for (size_t t = 0; t < built.triggers.size(); ++t)
      for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Near(built.triggers[t].inRing.c[c], laid.triggers[t].inRing.c[c], 1e-5f));
  }
  const LaneShot standard = StandardLaneShot();
  for (int c = 0; c < 4; ++c) {
    EXPECT_TRUE(Near(lane.shot.rings.c[c], standard.rings.c[c], 1e-4f)) << c;
    EXPECT_TRUE(Near(lane.shot.holder.c[c], standard.holder.c[c], 1e-4f)) << c;
  }
  EXPECT_TRUE(Near(lane.shot.start, standard.start, 1e-4f))
      << lane.shot.start.x << " " << lane.shot.start.y << " " << lane.shot.start.z;
  EXPECT_FLOAT_EQ(lane.shot.radius, standard.radius);
  EXPECT_FLOAT_EQ(lane.shot.speed, standard.speed);
}
