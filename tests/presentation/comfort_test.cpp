// Comfort: a full-screen flash never comes more than three times a second;
// the "reduce motion" setting (off by default, saved with the settings and
// switched in the settings panel) takes out shakes and flashes and shortens
// the glides, without changing what the shared generator gives the game.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/render/mesh_renderer.h"
#include "flow/game_manager.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/comfort.h"
#include "presentation/shake_effect.h"
#include "presentation/theme_manager.h"
#include "screens/menu.h"
#include "services/prefs_keys.h"
#include "shooting/ball_templates.h"
#include "shooting/balls_manager.h"
#include "tests/support/color_vision.h"
#include "tests/support/test_game.h"

namespace {

ShakeEffect* CameraShake() { return CameraManager::instance->node()->GetComponent<ShakeEffect>(); }

TEST(Comfort, AFlashAskedForEveryFrameShowsAtMostThreeTimesASecond) {
  TestGame game;
  game.StartAndInitiate();
  BlinkEffect& blink = *BlinkEffect::instance;
  std::deque<double> starts;
  int shown = 0;
  for (int frame = 0; frame < 3 * 120; ++frame) {
    const int before = blink.flashes;
    blink.ActivateBlinkEffect(sf::Color::white());
    if (blink.flashes != before) {
      starts.push_back(sf::Time::timeAsDouble());
      ++shown;
    }
    while (!starts.empty() && starts.back() - starts.front() > 1.0) starts.pop_front();
    ASSERT_LE(starts.size(), 3u) << "at " << sf::Time::timeAsDouble() << " s";
    game.Step(1);
  }
  EXPECT_GE(shown, 8) << "the flashes still come, only spaced";
}

TEST(Comfort, ReducedMotionIsOffByDefaultAndSwitchedInTheSettings) {
  TestGame game;
  game.StartAndInitiate();
  EXPECT_FALSE(Comfort::ReduceMotion());
  EXPECT_FLOAT_EQ(Comfort::GlideSeconds(1.0f), 1.0f);
  game.Call("Menu.SettingsBtn");
  game.Wait(1.0);
  // Whichever panel the layout shows carries the switch and its cross.
  std::vector<sf::Node*> crosses;
  for (sf::Node* panel : {Menu::instance->SettingsPanel.get(), Menu::instance->SettingsPanelAB.get()})
    if (panel) crosses.push_back(panel->Find("MotionBtn/Cross"));
  ASSERT_EQ(crosses.size(), 2u);
  auto shown = [&](bool on) {
    for (sf::Node* c : crosses) {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->activeSelf(), on);
    }
  };
  shown(false);
  game.Call("Menu.MotionBtn");
  EXPECT_EQ(SavedKeys::ReduceMotion.Get(), 1);
  shown(true);
  EXPECT_FLOAT_EQ(Comfort::GlideSeconds(1.0f), Comfort::kGlideFactor);
  game.Call("Menu.MotionBtn");
  EXPECT_EQ(SavedKeys::ReduceMotion.Get(), 0);
  shown(false);
}

TEST(Comfort, ReducedMotionTakesOutShakesAndFlashes) {
  for (int reduce : {0, 1}) {
    SCOPED_TRACE(reduce);
    TestGame game;
    SavedKeys::ReduceMotion.Set(reduce);
    game.StartAndInitiate();
    game.Wait(1.0);
    const int flashes = BlinkEffect::instance->flashes;
    CameraShake()->EnableShake();
    BlinkEffect::instance->ActivateBlinkEffect(sf::Color::white());
    EXPECT_EQ(CameraShake()->canShake, reduce == 0);
    EXPECT_EQ(BlinkEffect::instance->flashes, flashes + (reduce == 0 ? 1 : 0));
  }
}

// The menu's camera move into play: shorter with reduced motion.
TEST(Comfort, ReducedMotionShortensTheGlides) {
  for (int reduce : {0, 1}) {
    SCOPED_TRACE(reduce);
    TestGame game;
    SavedKeys::ReduceMotion.Set(reduce);
    game.StartAndInitiate();
    game.Wait(1.0);
    game.Call("Menu.PlayBtn");
    game.Wait(0.45);
    const sf::Vector3 at = CameraManager::instance->node()->localPosition();
    const float left = (at - CameraManager::instance->finalPos).magnitude();
    if (reduce)
      EXPECT_LT(left, 1e-3f);
    else
      EXPECT_GT(left, 0.05f);
  }
}

// What the shared generator gives after a fail (shake, flash, sound) is the
// same whether the effects were shown or left out.
TEST(Comfort, LeavingEffectsOutDrawsNothingFromTheSharedGenerator) {
  float draws[2] = {};
  for (int reduce : {0, 1}) {
    TestGame game;
    SavedKeys::ReduceMotion.Set(reduce);
    game.StartAndInitiate();
    game.Wait(1.0);
    game.Call("Menu.PlayBtn");
    game.Wait(1.0);
    sf::Random::InitState(1234);
    GameManager::instance->LevelFail();
    BlinkEffect::instance->ActivateBlinkEffect(sf::Color::white());
    game.Wait(1.0);
    draws[reduce] = sf::Random::value();
  }
  EXPECT_EQ(draws[0], draws[1]);
}

}  // namespace

namespace {

// Balls read on every ground: the dot carries a dark rim (a back-face shell
// just larger than the ball), far from each world's base colour, which the
// white ball alone is not on snow and sand.
TEST(Comfort, BallsCarryADarkRimThatStandsOutOnEveryGround) {
  TestGame game;
  game.StartAndInitiate();
  sf::Node* dot = BallsManager::instance->dotPrefab.get();
  ASSERT_NE(dot, nullptr);
  sf::Node* rim = dot->Find(kBallRimName);
  ASSERT_NE(rim, nullptr);
  auto* r = rim->GetComponent<sf::MeshRenderer>();
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->sharedMaterial, nullptr);
  EXPECT_TRUE(r->sharedMaterial->cullFront);
  EXPECT_FALSE(r->sharedMaterial->lit);
  using sf::testing_support::Rgb;
  const sf::Color c = r->sharedMaterial->color;
  const Rgb rimColour{c.r, c.g, c.b};
  for (WorldTheme w : {WorldTheme::kSea, WorldTheme::kChocolate, WorldTheme::kIce, WorldTheme::kDesert,
                       WorldTheme::kForest, WorldTheme::kSuperBowl, WorldTheme::kGreen}) {
    const sf::Color g = ColorsOfWorld(w).base;
    const Rgb ground{g.r, g.g, g.b};
    const Rgb white{1, 1, 1};
    EXPECT_GE(sf::testing_support::SeenDistance(sf::testing_support::Vision::kNormal, rimColour, ground), 40)
        << ThemeName(w);
    // The reason for the rim: on the palest grounds the white ball alone is close.
    if (w == WorldTheme::kIce) {
      EXPECT_LT(sf::testing_support::SeenDistance(sf::testing_support::Vision::kNormal, white, ground), 10);
    }
  }
}

}  // namespace
