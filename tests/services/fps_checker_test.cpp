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
      // 5 ms and 45 ms frames: 40 frames a second, although the mean of the
      // per-frame rates (200 and 22) is 111.
      {"uneven, 40 fps", {0.005f, 0.045f}, 1, true},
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

TEST(PerformanceMonitor, AverageIsFramesOverElapsedTime) {
  TestGame game;
  game.Start();
  FPSChecker* checker = FPSChecker::instance;
  ASSERT_NE(checker, nullptr);
  checker->StartChecking();
  // Zero-length frames (a stalled clock) count as frames but cannot make the
  // figure infinite.
  checker->AddFrames(3, 0.0f);
  EXPECT_TRUE(checker->isSampling());
  for (int i = 0; i < 40; ++i) checker->AddFrames(1, 0.05f);  // 2.0 s: not past the window yet
  EXPECT_TRUE(checker->isSampling());
  checker->AddFrames(1, 0.05f);  // crosses the window and is counted
  EXPECT_FALSE(checker->isSampling());
  EXPECT_TRUE(std::isfinite(checker->lastAverage));
  EXPECT_NEAR(checker->lastAverage, 44.0f / 2.05f, 0.01f);
  for (float f : checker->FPSList) EXPECT_TRUE(std::isfinite(f));

  // Displayed frames fed in bulk: 90 frames over 3 s of unscaled time.
  checker->StartChecking();
  checker->AddFrames(90, 3.0f);
  EXPECT_FALSE(checker->isSampling());
  EXPECT_NEAR(checker->lastAverage, 30.0f, 1e-4f);
  EXPECT_EQ(sf::PlayerPrefs::GetInt("QualityControl", 0), 1);
}
