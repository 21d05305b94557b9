// The real scene for the bases and rewards: a level built behind the menu,
// helpers to reach a sub-level, to find its reward object and to wait for the
// flow's reaction.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "rewards/base_manager.h"
#include "rewards/gem.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

class RewardsTest : public ::testing::Test {
 protected:
  void StartLevel(int level, std::string_view sceneValues = {}) {
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate(sceneValues);
  }

  // Frames until `done` holds, at most `seconds`; the frames taken, or -1.
  int StepUntil(const std::function<bool()>& done, double seconds) {
    const int limit = static_cast<int>(seconds / TestGame::kFrame) + 1;
    for (int f = 0; f < limit; ++f) {
      if (done()) return f;
      game.Step(1);
    }
    return done() ? limit : -1;
  }

  // Clears sub-levels (the cannon drives on each time) until the last one is
  // being played.
  void ReachLastSubLevel() {
    while (levels()->currentPatternNo < levels()->subLevelCount - 1) {
      const int next = levels()->currentPatternNo + 1;
      flow()->SubLevelClear();
      ASSERT_GE(StepUntil([&] { return flow()->canAcceptCall && levels()->currentPatternNo == next; }, 6.0),
                0)
          << "the cannon never arrived at base " << next;
    }
  }

  Gem* Reward(int base) {
    auto& list = BaseManager::instance->GemList;
    return base < static_cast<int>(list.size()) ? list[static_cast<size_t>(base)].get() : nullptr;
  }

  static GameManager* flow() { return GameManager::instance; }
  static LevelManager* levels() { return LevelManager::instance; }
  static BaseManager* bases() { return BaseManager::instance; }

  TestGame game;
};
