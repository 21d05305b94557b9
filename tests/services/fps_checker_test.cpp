// The performance monitor through the real scene: frames of a chosen length
// are run after start-up and the quality level it leads to is read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/store/prefs.h"
#include "services/fps_checker.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

// Runs frames of the given lengths, cycling through them, for `seconds`.
void RunFrames(TestGame& game, std::initializer_list<float> pattern, double seconds) {
  const double until = game.engine().time.time + seconds;
  while (game.engine().time.time < until)
    for (float dt : pattern) game.DisplayFrame(dt);  // displayed frames, as a window shows them
}

}  // namespace

TEST(PerformanceMonitor, FrameRateAfterStartUpPicksTheQualityLevel) {
  struct Case {
    const char* what;
    std::initializer_list<float> frames;
    int quality;  // 1 low, 2 high
    bool hapticsPaused;
  };
  const Case cases[] = {
      {"steady 120 fps", {1.0f / 120}, 2, false},
      {"steady 60 fps", {1.0f / 60}, 2, false},
      {"steady 30 fps", {1.0f / 30}, 1, true},
      {"steady 50 fps: exactly 50, which counts as slow", {0.02f}, 1, true},
      // 5 ms and 45 ms frames: the mean of the per-frame rates (200 and 22)
      // is 111, although 40 frames a second were drawn.
      {"uneven, a mean of 111", {0.005f, 0.045f}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame game;
    SavedKeys::FirstTimeGameOpen.Set(1);  // a returning player, vibration on
    game.Start();
    RunFrames(game, c.frames, 2.9);
    EXPECT_FALSE(sf::PlayerPrefs::HasKey("QualityControl")) << "measured before the 3 s start delay";
    RunFrames(game, c.frames, 2.3);
    EXPECT_EQ(sf::PlayerPrefs::GetInt("QualityControl", 0), c.quality);
    EXPECT_EQ(game.engine().device.qualityLevel, c.quality);
    EXPECT_EQ(game.Get("CustomHaptic.slowDevice"), c.hapticsPaused ? "true" : "false");
    EXPECT_TRUE(sf::PlayerPrefs::GetInt("Haptic", 1) == 1) << "the player's setting is kept";
    game.Events();
    game.Call("CustomHaptic.Trigger_Heavy");
    bool pulsed = false;
    for (const std::string& e : game.Events()) pulsed = pulsed || e.rfind("haptic", 0) == 0;
    EXPECT_EQ(pulsed, !c.hapticsPaused);
  }
}

TEST(PerformanceMonitor, MeasuresOnceAndThenCostsNothing) {
  TestGame game;
  game.Start();
  RunFrames(game, {1.0f / 120}, 5.2);
  FPSChecker* checker = FPSChecker::instance;
  ASSERT_NE(checker, nullptr);
  EXPECT_FALSE(checker->isSampling());
  EXPECT_NEAR(checker->lastAverage, 120.0f, 0.5f);
  sf::PlayerPrefs::DeleteKey("QualityControl");
  RunFrames(game, {1.0f / 20}, 6);  // a slow spell later in play changes nothing
  EXPECT_FALSE(sf::PlayerPrefs::HasKey("QualityControl"));
  EXPECT_EQ(game.engine().device.qualityLevel, 2);
}

TEST(PerformanceMonitor, AverageIsTheMeanOfThePerFrameRates) {
  TestGame game;
  game.Start();
  FPSChecker* checker = FPSChecker::instance;
  ASSERT_NE(checker, nullptr);
  // Steady 50 fps: every rate is 1 / 0.02 = 50 in float, so the mean is 50
  // exactly, not a hair over.
  checker->StartChecking();
  for (int i = 0; i < 101; ++i) checker->AddFrames(1, 0.02f);
  ASSERT_FALSE(checker->isSampling());
  EXPECT_EQ(checker->lastAverage, 50.0f);
  EXPECT_EQ(sf::PlayerPrefs::GetInt("QualityControl", 0), 1);

  // One 1.2 s stall among 120 fps frames: one low sample, a mean of about
  // 119, the high quality level (frames over time would read 49.3).
  checker->StartChecking();
  checker->AddFrames(1, 1.2f);
  int frames = 1;
  while (checker->isSampling()) {
    checker->AddFrames(1, 1.0f / 120);
    ++frames;
  }
  EXPECT_EQ(frames, 98);
  EXPECT_NEAR(checker->lastAverage, (97 * 120.0 + 1 / 1.2) / 98, 1e-3);
  EXPECT_GT(checker->lastAverage, 118.0f);
  EXPECT_EQ(sf::PlayerPrefs::GetInt("QualityControl", 0), 2);

  // Zero-length frames (a stalled clock) have no rate: neither sampled nor
  // able to make the figure infinite.
  checker->StartChecking();
  checker->AddFrames(3, 0.0f);
  EXPECT_EQ(checker->frameCounter, 0);
  for (int i = 0; i < 41; ++i) checker->AddFrames(1, 0.05f);  // crosses the window and is sampled
  EXPECT_FALSE(checker->isSampling());
  EXPECT_EQ(checker->frameCounter, 41);
  EXPECT_NEAR(checker->lastAverage, 20.0f, 1e-4f);
  for (float f : checker->FPSList) EXPECT_TRUE(std::isfinite(f));

  // Displayed frames fed in bulk: 90 frames over 3 s, each at 30 fps.
  checker->StartChecking();
  checker->AddFrames(90, 3.0f);
  EXPECT_FALSE(checker->isSampling());
  EXPECT_NEAR(checker->lastAverage, 30.0f, 1e-4f);
  EXPECT_EQ(sf::PlayerPrefs::GetInt("QualityControl", 0), 1);
}

// Frames shown while the game is hidden (a minimised window) are no
// measure of the device: a hidden stretch at 10 fps inside the window leaves
// the figure at the visible 120.
TEST(PerformanceMonitor, HiddenFramesDoNotCount) {
  TestGame game;
  game.Start();
  RunFrames(game, {1.0f / 120}, 3.5);
  FPSChecker* checker = FPSChecker::instance;
  ASSERT_TRUE(checker->isSampling());
  game.app().SetPaused(true);
  for (int i = 0; i < 20; ++i) game.DisplayFrame(0.1);
  game.app().SetPaused(false);
  RunFrames(game, {1.0f / 120}, 2.0);
  ASSERT_FALSE(checker->isSampling());
  EXPECT_NEAR(checker->lastAverage, 120.0f, 0.01f);
  EXPECT_EQ(sf::PlayerPrefs::GetInt("QualityControl", 0), 2);
}
