// The autoplay bot on the real game: it clears level 1 without help, writes
// one line per level, gives up when held back, and carries on from the store.
#include "app/autoplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/game_app.h"
#include "app/scene_builder.h"
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/store/prefs.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "presentation/display_settings.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"

namespace {

using slabfall::AutoplayLimits;
using slabfall::GameApp;
using slabfall::RunConfig;

class Autoplay : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    DisplaySettings::Reset();
    sf::Log::Clear();
  }
  static RunConfig Config(const std::string& prefsPath = {}) {
    RunConfig config = slabfall::FreshHeadlessConfig();
    config.fresh = prefsPath.empty();
    config.prefsPath = prefsPath;
    config.language = "English";
    return config;
  }
  // Runs the bot for `levels` levels on a new app; returns its output.
  static std::string Play(const RunConfig& config, int levels, int* status,
                          const AutoplayLimits& limits = {}) {
    GameApp app(config);
    std::ostringstream out;
    *status = slabfall::RunAutoplay(app, levels, out, limits);
    return out.str();
  }
};

// "level N: cleared, B sub-levels, F fails, T s game time, score S\n", the
// whole output; read with sscanf (GCC 12 warns inside <regex> under the
// sanitizers).
struct ClearedLine {
  int level = 0, bases = 0, fails = 0;
  long long score = 0;
};
bool ParseClearedLine(const std::string& out, ClearedLine* l) {
  char bases[16] = {}, fails[16] = {};
  double seconds = 0;
  int end = -1;
  const int n = std::sscanf(out.c_str(),
                            "level %d: cleared, %d %15[a-z-], %d %15[a-z], %lf s game time, score %lld\n%n",
                            &l->level, &l->bases, bases, &l->fails, fails, &seconds, &l->score, &end);
  const std::string b = bases, f = fails;
  return n == 7 && end == static_cast<int>(out.size()) && out.back() == '\n' &&
         (b == "sub-level" || b == "sub-levels") && (f == "fail" || f == "fails");
}

TEST_F(Autoplay, ClearsLevelOne) {
  int status = -1;
  const std::string out = Play(Config(), 1, &status);
  ClearedLine line;
  ASSERT_TRUE(ParseClearedLine(out, &line)) << out;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(line.level, 1);
  EXPECT_EQ(line.bases, 2);  // level 1 has two bases
  EXPECT_GT(line.score, 0);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 2);
}

TEST_F(Autoplay, GivesUpALevelItCannotFinishInTime) {
  int status = -1;
  AutoplayLimits limits;
  limits.maxLevelSeconds = 3.0;  // not even the first tower
  const std::string out = Play(Config(), 1, &status, limits);
  EXPECT_EQ(out, "level 1: given up (out of time)\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 1);
}

TEST_F(Autoplay, CarriesOnFromTheStoredLevel) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("slabfall_autoplay_" + std::to_string(::getpid()) + ".db"))
          .string();
  std::filesystem::remove(path);
  int status = -1;
  const std::string first = Play(Config(path), 1, &status);
  EXPECT_EQ(first.rfind("level 1: cleared", 0), 0u) << first;
  Reset();
  const std::string second = Play(Config(path), 1, &status);
  EXPECT_EQ(second.rfind("level 2: cleared", 0), 0u) << second;
  EXPECT_EQ(status, 0);
  Reset();
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
}

// Takes a few balls from every new sub-level's supply, so that the supply
// runs out with hits still needed and the attempt fails (once per
// sub-level: the continue refills it).
class BallThief : public sf::Behaviour<BallThief> {
 public:
  const char* TypeName() const override { return "BallThief"; }
  void Update() override {
    BallsManager* bm = BallsManager::instance;
    LevelManager* lm = LevelManager::instance;
    if (!bm || !lm || bm->BallsList.empty() || bm->counter != 0) return;
    const int key = SavedKeys::CurrentLevel.Get() * 100 + lm->currentPatternNo;
    if (key == robbed_) return;
    robbed_ = key;
    bm->RemoveBalls(3);
  }

 private:
  int robbed_ = -1;
};

// The fails the bot reports are the game's own count, level by level.
TEST_F(Autoplay, ReportedFailsAreTheGamesOwnCount) {
  GameApp app(Config());
  app.SetSceneBuilder([] {
    BuildGameScene();
    sf::Node::Create("BallThief")->AddComponent<BallThief>();
  });
  std::ostringstream out;
  int reported = 0;
  slabfall::AutoplayOptions options;
  options.onLevel = [&](int, bool, int fails) { reported += fails; };
  app.OpenStore();
  const int before = SavedKeys::GetDestroyedCounter.Get();
  const int status = slabfall::RunAutoplay(app, 2, out, {}, options);
  EXPECT_EQ(status, 0) << out.str();
  const int counted = SavedKeys::GetDestroyedCounter.Get() - before;
  EXPECT_GE(counted, 4) << "a fail in each of the four sub-levels: " << out.str();
  EXPECT_EQ(reported, counted) << out.str();
  int printed = 0;
  for (const std::string& line : {out.str()}) {
    for (size_t at = 0; (at = line.find("sub-levels, ", at)) != std::string::npos; ++at)
      printed += std::atoi(line.c_str() + at + 12);
  }
  EXPECT_EQ(printed, counted) << out.str();
}

}  // namespace
