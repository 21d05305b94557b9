// No frame reaches a screen before the scene's first step: until then the
// creation hooks have run but not the first Starts, and every authored
// cannon skin still stands in the same place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shooting/tank_animation.h"
#include "shooting/tank_element.h"
#include "tests/support/test_game.h"

namespace {

int ShownSkins() {
  std::vector<TankElement*> skins;
  TankAnimation::instance->node()->GetComponentsInChildren<TankElement>(skins, /*includeInactive=*/false);
  return static_cast<int>(skins.size());
}

TEST(FirstFrame, ShownOnlyOnceTheFirstStepHasSetTheScene) {
  TestGame game;
  game.Start();
  ASSERT_NE(TankAnimation::instance, nullptr);
  EXPECT_FALSE(game.app().FirstStateReached());
  EXPECT_GT(ShownSkins(), 1) << "before the first step the scene is not in its first state";
  EXPECT_EQ(game.DisplayFrame(0.0), 0) << "a launch's first frame may owe no step";
  EXPECT_FALSE(game.app().FirstStateReached());
  game.Step(1);
  EXPECT_TRUE(game.app().FirstStateReached());
  EXPECT_EQ(ShownSkins(), 1);

  game.app().ReloadScene();
  EXPECT_FALSE(game.app().FirstStateReached()) << "a reloaded scene waits for its own first step";
  game.Step(1);
  EXPECT_TRUE(game.app().FirstStateReached());
}

// A headless screenshot straight after start takes that first step itself.
TEST(FirstFrame, AScreenshotBeforeAnyStepTakesTheFirstStep) {
  TestGame game;
  game.Start();
  std::string error;
  game.app().Screenshot(testing::TempDir() + "first_frame.png", &error);  // may fail without offscreen GL
  EXPECT_TRUE(game.app().FirstStateReached());
  EXPECT_EQ(game.engine().time.frameCount, 1);
  EXPECT_EQ(ShownSkins(), 1);
}

}  // namespace
