// The camera shake and the full-screen flash through the real scene.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/graphic.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/shake_effect.h"
#include "tests/shooting/shooting_fixture.h"

namespace {

// Adds the camera's rest position to the shooting fixture; the shakes are measured from it and
// must return to it exactly.
class Effects : public ShootingTest {
 protected:
  // Level built, play pressed, the camera arrived at its play view.
  void ReadyCamera() {
    Ready();
    game.Wait(1.0);
    // Read after the wait, because a position taken while the camera still travels would make that
    // travel look like shake.
    rest = Camera()->localPosition();
  }
  sf::Node* Camera() { return CameraManager::instance->node(); }
  ShakeEffect* Shake() { return Camera()->GetComponent<ShakeEffect>(); }
  // Largest distance from the rest position over `seconds`.
  float LargestOffset(double seconds) {
    // Steps one frame at a time and keeps the peak, since any single frame may lie close to the
    // rest.
    float most = 0;
    for (int f = 0; f < static_cast<int>(seconds / TestGame::kFrame); ++f) {
      game.Step(1);
      most = std::max(most, sf::Vector3::Distance(Camera()->localPosition(), rest));
    }
    return most;
  }
  sf::Vector3 rest;
};

struct Preset {
  const char* name;
  void (ShakeEffect::*start)();
  // Largest allowed distance from the rest; `seconds` is how long the shake lasts.
  float amount;
  double seconds;
};

TEST_F(Effects, EachPresetShakesWithinItsRadiusForItsTimeAndEndsExactlyAtRest) {
  ReadyCamera();
  for (const Preset& p : {Preset{"lite", &ShakeEffect::EnableLiteShake, 0.08f, 0.2},
                          Preset{"some time", &ShakeEffect::ShakeForSomeTime, 0.08f, 1.0},
                          Preset{"small", &ShakeEffect::EnableShake_Small, 5.0f, 0.2}}) {
    SCOPED_TRACE(p.name);
    (Shake()->*p.start)();
    // Stops 0.05 s before the end, where the shake must still be on. The 0.1 s wait below then
    // passes the end by 0.05 s: for 0.2 s the checks fall at 0.15 s and 0.25 s.
    const float most = LargestOffset(p.seconds - 0.05);
    EXPECT_GT(most, 0.0f);
    EXPECT_LE(most, p.amount + 1e-4f);
    EXPECT_TRUE(Shake()->enabled()) << "ended early";
    game.Wait(0.1);
    EXPECT_FALSE(Shake()->enabled()) << "still shaking";
    EXPECT_EQ(Camera()->localPosition(), rest);
  }
}

TEST_F(Effects, UnlimitedShakeRunsUntilStoppedAndANewPresetKeepsTheRest) {
  ReadyCamera();
  Shake()->ShakeUnlimited();
  // Well beyond the longest timed preset, which lasts 1 s.
  game.Wait(3.0);
  EXPECT_TRUE(Shake()->enabled());
  EXPECT_NE(Camera()->localPosition(), rest);
  // Another preset while shaking: the rest is the one before any shake,
  // not wherever this frame's offset had put the camera.
  Shake()->EnableLiteShake();
  Shake()->StopShake();
  EXPECT_EQ(Camera()->localPosition(), rest);
  EXPECT_FALSE(Shake()->enabled());
  EXPECT_FALSE(Shake()->shakeUnlimited);
  Shake()->ShakeForSomeTime();
  game.Wait(0.5);
  Shake()->EnableLiteShake();
  // The new preset's time replaces the old one: 0.5 s and 0.3 s make 0.8 s, when the first shake's
  // full second would still be running.
  game.Wait(0.3);
  EXPECT_EQ(Camera()->localPosition(), rest);
}

TEST_F(Effects, AnObstacleFailShakesTheCameraAndPutsItBackExactly) {
  ReadyCamera();
  Supply(10);
  PlaceTrigger("Border", 4, 0.4f);
  Ball(0)->Fire(0);
  float most = 0;
  // Waits at most 120 frames for the hit; canAcceptCall turning false marks the fail.
  for (int f = 0; f < 120 && flow()->canAcceptCall; ++f) game.Step(1);
  ASSERT_FALSE(flow()->canAcceptCall) << "the ball never met the arc";
  most = LargestOffset(0.15);
  EXPECT_GT(most, 0.0f) << "the camera did not shake";
  game.Wait(0.3);
  EXPECT_EQ(Camera()->localPosition(), rest);
}

TEST_F(Effects, BlinkStartsInItsColourAndIsTransparentAndHiddenAfterASecond) {
  ReadyCamera();
  BlinkEffect* blink = BlinkEffect::instance;
  sf::Image* bg = blink->BG.get();
  for (const sf::Color start : {sf::Color::black(), sf::Color::white()}) {
    // Black goes through the call without an argument, so this also checks the default colour.
    if (start == sf::Color::black())
      blink->ActivateBlinkEffect();
    else
      blink->ActivateBlinkEffect(start);
    EXPECT_TRUE(bg->node()->activeInHierarchy());
    EXPECT_EQ(bg->color, start);
    game.Step(1);
    EXPECT_LT(bg->color.a, 1.0f);
    game.Wait(1.0);
    EXPECT_EQ(bg->color.a, 0.0f);
    EXPECT_FALSE(bg->node()->activeInHierarchy());
  }
}

}  // namespace
