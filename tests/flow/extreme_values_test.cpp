// Values at the ends of their types, from a damaged or edited store or from
// the driver, through the real game: every sum, product and cast they reach
// stops at the type's end (the sanitizer build fails on any overflow), and
// the driver refuses values a field cannot use.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/inspect.h"
#include "engine/core/saturate.h"
#include "engine/store/prefs.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

// A short play that passes the map, shooting (hits, near misses, the
// perfect-sound pitch), a fail, a continue and a level clear.
void PlayAround(TestGame& game) {
  game.Call("Menu.MapScreenBtn");
  game.Wait(0.5);
  game.Call("MapScreen.DeactivateMapScreen");
  game.Call("Menu.PlayBtn");
  game.Wait(1.2);
  game.Hold(240);
  game.Call("GameManager.LevelFail");
  game.Wait(2.2);
  game.Call("GameManager.ContinueGame");
  game.Hold(60);
  game.Call("GameManager.DirectLevelClear");
  game.Wait(1.5);
}

TEST(ExtremeValues, StoredValuesAtTheEndsOfIntPlayWithoutOverflow) {
  const struct {
    const char* key;
    int value;
  } cases[] = {
      {"CurrentLevel", INT_MIN},  {"CurrentLevel", 0},
      {"CurrentLevel", INT_MAX},  {"Gem", INT_MAX},
      {"Lives", INT_MIN},         {"NearMissCounter", INT_MAX},
      {"ReviveCounter", INT_MAX}, {"GetDestroyedCounter", INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
    TestGame game;
    SavedKeys::FirstTimer_Gem.Set(1);  // no first-start grant over the value under test
    sf::PlayerPrefs::SetInt(c.key, c.value);
    game.StartAndInitiate();
    PlayAround(game);
    if (c.value == INT_MAX && std::string(c.key) != "Gem") {
      // Counters only count up: they stay at the end instead of wrapping.
      EXPECT_EQ(sf::PlayerPrefs::GetInt(c.key), INT_MAX);
    }
    EXPECT_GE(SavedKeys::Gem.Get(), c.value == INT_MAX && std::string(c.key) == "Gem" ? INT_MAX : 0);
  }
}

TEST(ExtremeValues, DriverSetCountersAtTheEndsPlayWithoutOverflow) {
  const struct {
    const char* path;
    const char* value;
  } cases[] = {
      {"BallsManager.perfectCount", "2147483647"},
      {"BallsManager.perfectCount", "-2147483648"},
      {"BallsManager.frameCount", "2147483647"},
      {"AudioManager_Pitch.playCount", "2147483647"},
      {"LevelManager.subLevelCount", "-2147483648"},
      {"GameManager.score", "9223372036854775807"},
      {"HUD_Manager.hitCount", "2147483647"},
      {"node:StackManager/GemPrefab.Gem.hitCount", "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.value);
    TestGame game;
    game.StartAndInitiate();
    game.Set(c.path, c.value);
    PlayAround(game);
  }
  // A radius no ring can have: the side count saturates, the mesh is built.
  TestGame game;
  game.StartAndInitiate();
  game.Call("Menu.PlayBtn");
  game.Wait(1.2);
  game.Call("RingObject.baseObjects", {"1", "3e38", "0"});
  game.Call("RingObject.baseObjects", {"1", "-3e38", "0"});
  game.Step(2);
}

TEST(ExtremeValues, TheDriverRefusesAFieldValueItsComponentCannotUse) {
  TestGame game;
  game.StartAndInitiate();
  const std::string pool = game.Get("Particles_Manager.Ball_RightHit_Particles_Array.length");
  const std::string last = std::to_string(std::stoi(pool) - 1);
  for (const char* value : {"-2", "-2147483648", "2147483647"}) {
    std::string error;
    EXPECT_FALSE(slabfall::SetPath("Particles_Manager.rightHit_Counter", value, &error)) << value;
    std::string expected = "'";  // appended: GCC 12 warns falsely on a chain of + here
    expected += value;
    expected += "' does not fit Particles_Manager.rightHit_Counter (it takes 0 to " + last + ")";
    EXPECT_EQ(error, expected);
  }
  game.Set("Particles_Manager.rightHit_Counter", last);
  game.Call("Menu.PlayBtn");
  game.Wait(1.2);
  game.Hold(120);  // hits use the pool from its last entry round to the first
  EXPECT_EQ(game.Get("Particles_Manager.rightHit_Counter").front() == '-', false);
}

TEST(ExtremeValues, SaturatingArithmeticStopsAtTheEnds) {
  EXPECT_EQ(sf::SaturatingAdd(INT_MAX, 1), INT_MAX);
  EXPECT_EQ(sf::SaturatingAdd(INT_MIN, -1), INT_MIN);
  EXPECT_EQ(sf::SaturatingAdd(40, 2), 42);
  EXPECT_EQ(sf::SaturatingSub(INT_MIN, 1), INT_MIN);
  EXPECT_EQ(sf::SaturatingSub(INT_MAX, -1), INT_MAX);
  EXPECT_EQ(sf::SaturatingMul(INT_MIN, 10), INT_MIN);
  EXPECT_EQ(sf::SaturatingMul(INT_MIN, -1), INT_MAX);
  EXPECT_EQ(sf::SaturatingMul(-7, 6), -42);
  EXPECT_EQ(sf::SaturatingAdd<int64_t>(INT64_MAX, 5), INT64_MAX);
  EXPECT_EQ(sf::SaturatingToInt(1e30), INT_MAX);
  EXPECT_EQ(sf::SaturatingToInt(-1e30), INT_MIN);
  EXPECT_EQ(sf::SaturatingToInt(std::nan("")), 0);
  EXPECT_EQ(sf::SaturatingToInt(-2.9), -2);

  TestGame game;
  SavedKeys::Gem.Set(INT_MAX);
  EXPECT_EQ(SavedKeys::Gem.Add(1), INT_MAX);
  SavedKeys::Lives.Set(INT_MIN);
  EXPECT_EQ(SavedKeys::Lives.Add(-1), INT_MIN);
}

}  // namespace
