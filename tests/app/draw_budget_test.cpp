// A gameplay frame draws at most 36 calls: a tower with rings, a boss
// sub-level, the continue screen and the level-clear screen, each rendered
// through the real scene offscreen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/input/input.h"
#include "engine/render/render_stats.h"
#include "flow/game_manager.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {
constexpr int kDrawBudget = 36;

// Draw calls of the frame as it stands, or -1 when no GL context is available.
int DrawCallsNow(TestGame& game) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("slabfall_draws_" + std::to_string(::getpid()) + ".png"))
          .string();
  std::string error;
  if (!game.app().Screenshot(path, &error)) return -1;
  std::filesystem::remove(path);
  return sf::RenderStats::drawCalls;
}
}  // namespace

TEST(DrawBudget, GameplayFramesAndLevelEndScreensStayWithinBudget) {
  struct Moment {
    const char* name;
    std::function<void(TestGame&)> reach;
  };
  const Moment moments[] = {
      {"firing at the first tower",
       [](TestGame& g) {
         g.Hold(120, {540, 1140});
       }},
      {"the boss sub-level",
       [](TestGame& g) {
         GameManager::instance->SubLevelClear();
         g.Wait(3);
       }},
      {"the continue screen",
       [](TestGame& g) {
         GameManager::instance->LevelFail();
         g.Wait(2.5);
       }},
      {"the level-clear screen",
       [](TestGame& g) {
         GameManager::instance->LevelClear();
         g.Wait(3);
       }},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    TestGame game;
    SavedKeys::CurrentLevel.Set(7);  // a tower with a ring, then a boss
    game.StartAndInitiate();
    game.Wait(0.4);
    game.Call("Menu.PlayBtn");
    game.Wait(1);
    m.reach(game);
    const int draws = DrawCallsNow(game);
    if (draws < 0) GTEST_SKIP() << "no GL context for offscreen rendering";
    EXPECT_GT(draws, 5);
    EXPECT_LE(draws, kDrawBudget);
  }
}
